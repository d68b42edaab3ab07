#pragma once

#include <Graphics/BitmapSource.h>
#include <Graphics/SolidBrush.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace Graphics {

// How a bitmap or gradient continues past its edges.
struct ExtendMode {
    enum Enum : int32_t {
        Clamp = 0,
        Wrap = 1,
        Mirror = 2,
    };
};

// How bitmaps are sampled when drawn.
struct InterpolationMode {
    enum Enum : int32_t {
        Nearest = 0,
        Linear = 1,
        HighQuality = 2,
    };
};

// Paints a bitmap; the brush transform maps bitmap pixels into surface space.
// Built with linear interpolation and clamped edges.
class GRAPHICS_API BitmapBrush : public Brush {
public:
    explicit BitmapBrush(std::shared_ptr<BitmapSource> bitmap,
                         ExtendMode::Enum extendX = ExtendMode::Clamp, ExtendMode::Enum extendY = ExtendMode::Clamp,
                         InterpolationMode::Enum interpolation = InterpolationMode::Linear)
        : m_bitmap(std::move(bitmap)), m_extendX(extendX), m_extendY(extendY), m_interpolation(interpolation) {}

    int32_t GetType() const override { return BitmapBrushType; }

    std::shared_ptr<BitmapSource> GetBitmap() const { return m_bitmap; }
    void SetBitmap(std::shared_ptr<BitmapSource> bitmap) { m_bitmap = std::move(bitmap); }
    ExtendMode::Enum GetExtendModeX() const { return m_extendX; }
    void SetExtendModeX(ExtendMode::Enum mode) { m_extendX = mode; }
    ExtendMode::Enum GetExtendModeY() const { return m_extendY; }
    void SetExtendModeY(ExtendMode::Enum mode) { m_extendY = mode; }
    InterpolationMode::Enum GetInterpolationMode() const { return m_interpolation; }
    void SetInterpolationMode(InterpolationMode::Enum mode) { m_interpolation = mode; }

private:
    std::shared_ptr<BitmapSource> m_bitmap;
    ExtendMode::Enum m_extendX;
    ExtendMode::Enum m_extendY;
    InterpolationMode::Enum m_interpolation;
};

}  // namespace Graphics
