#pragma once

#include <Graphics/SolidBrush.h>
#include <Graphics/Types.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace Graphics {

// Premultiplied 0xAARRGGBB words, two channels per 32-bit multiplication
// (red with blue, alpha with green) so that no channel carries into the next.
namespace SwPixel {

// Each channel x becomes (x * k) >> 8 for k from 0 to 256.
inline uint32_t Scale(uint32_t c, uint32_t k) {
    if (k == 256)
        return c;
    const uint32_t rb = (((c & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
    const uint32_t ag = (((c >> 8) & 0x00FF00FFu) * k) & 0xFF00FF00u;
    return rb | ag;
}

// A straight word to a premultiplied one: colour channels times (A + 1) >> 8.
inline uint32_t Premultiply(uint32_t c) {
    const uint32_t a = c >> 24;
    if (a == 255)
        return c;
    const uint32_t k = a + 1;
    const uint32_t rb = (((c & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
    const uint32_t g = (((c & 0x0000FF00u) * k) >> 8) & 0x0000FF00u;
    return (c & 0xFF000000u) | rb | g;
}

// 257 - w on the first operand: two channels of 255 stay 255 for every w.
inline uint32_t Lerp(uint32_t p, uint32_t q, uint32_t w) {
    const uint32_t kp = 257 - w, kq = w;
    const uint32_t rb = ((((p & 0x00FF00FFu) * kp) >> 8) & 0x00FF00FFu) + ((((q & 0x00FF00FFu) * kq) >> 8) & 0x00FF00FFu);
    const uint32_t ag = ((((p >> 8) & 0x00FF00FFu) * kp) & 0xFF00FF00u) + ((((q >> 8) & 0x00FF00FFu) * kq) & 0xFF00FF00u);
    return rb | ag;
}

// (low 8 bits of trunc(o * 255)) + 1, from 1 to 256, with the opacity
// clamped to 0..1 first (NaN counts as 0): an opacity just above 1 would
// otherwise wrap to factor 1 and draw nothing.
uint32_t OpacityFactor(float opacity);

}  // namespace SwPixel

// Colours one span at a time: FillSpan writes x1 - x0 premultiplied words,
// word i for pixel (x0 + i, y). Nothing is written when x1 <= x0.
class SwColorSource {
public:
    virtual ~SwColorSource();
    virtual void FillSpan(int x0, int x1, int y, uint8_t* out) const = 0;

    // `bounds` is the span-space rectangle the drawing covers; `toTarget`
    // maps span coordinates into surface space. Unknown brush kinds fail
    // with "Not implemented".
    static std::shared_ptr<SwColorSource> CreateFromBrush(const std::shared_ptr<Brush>& brush,
                                                          const Rect<float>& bounds, const Matrix& toTarget);
};

// A source of a larger space read from a part of it that starts at a whole
// pixel: span pixel (x, y) is the source's (x + offset.x, y + offset.y), so
// that the part gets the very colours the whole gets there.
class SwShiftedColorSource : public SwColorSource {
public:
    SwShiftedColorSource(std::shared_ptr<SwColorSource> source, const Point<int>& offset)
        : m_source(std::move(source)), m_offset(offset) {}

    void FillSpan(int x0, int x1, int y, uint8_t* out) const override {
        m_source->FillSpan(x0 + m_offset.x, x1 + m_offset.x, y + m_offset.y, out);
    }

private:
    std::shared_ptr<SwColorSource> m_source;
    Point<int> m_offset;
};

class SwSolidColorSource : public SwColorSource {
public:
    explicit SwSolidColorSource(const std::shared_ptr<SolidBrush>& brush);
    explicit SwSolidColorSource(uint32_t premultiplied) : m_pixel(premultiplied) {}

    void FillSpan(int x0, int x1, int y, uint8_t* out) const override;
    uint32_t GetPixel() const { return m_pixel; }
    // The premultiplied word such a source of `brush` fills with.
    static uint32_t PixelOf(const SolidBrush& brush);

private:
    uint32_t m_pixel;
};

}  // namespace Graphics
