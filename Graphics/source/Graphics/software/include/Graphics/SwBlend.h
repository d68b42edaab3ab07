#pragma once

#include <Graphics/PixelFormat.h>
#include <Graphics/SwTypes.h>

#include <cstdint>

namespace Graphics {

// The PDF blend functions B(cb, cs) on un-premultiplied colours: bytes 0
// (blue), 1 (green) and 2 (red) of the backdrop and the source; bytes 0 to 2
// of the output are written, byte 3 never.
class SwBlend {
public:
    using Func = void (*)(const uint8_t* cb, const uint8_t* cs, uint8_t* out);

    explicit SwBlend(BlendMode::Enum mode) : m_func(GetBlendFunc(mode)) {}
    void SetMode(BlendMode::Enum mode) { m_func = GetBlendFunc(mode); }
    Func GetFunc() const { return m_func; }

    // Any value outside 0 to 15 selects Normal.
    static Func GetBlendFunc(BlendMode::Enum mode);

    static void Normal(const uint8_t* cb, const uint8_t* cs, uint8_t* out);
    static void Compatible(const uint8_t* cb, const uint8_t* cs, uint8_t* out);
    static void Multiply(const uint8_t* cb, const uint8_t* cs, uint8_t* out);
    static void Screen(const uint8_t* cb, const uint8_t* cs, uint8_t* out);
    static void Overlay(const uint8_t* cb, const uint8_t* cs, uint8_t* out);
    static void Darken(const uint8_t* cb, const uint8_t* cs, uint8_t* out);
    static void Lighten(const uint8_t* cb, const uint8_t* cs, uint8_t* out);
    static void ColorBurn(const uint8_t* cb, const uint8_t* cs, uint8_t* out);
    static void ColorDodge(const uint8_t* cb, const uint8_t* cs, uint8_t* out);
    static void HardLight(const uint8_t* cb, const uint8_t* cs, uint8_t* out);
    static void SoftLight(const uint8_t* cb, const uint8_t* cs, uint8_t* out);
    static void Difference(const uint8_t* cb, const uint8_t* cs, uint8_t* out);
    static void Exclusion(const uint8_t* cb, const uint8_t* cs, uint8_t* out);
    static void Hue(const uint8_t* cb, const uint8_t* cs, uint8_t* out);
    static void Saturation(const uint8_t* cb, const uint8_t* cs, uint8_t* out);
    static void ColorBlend(const uint8_t* cb, const uint8_t* cs, uint8_t* out);
    static void Luminosity(const uint8_t* cb, const uint8_t* cs, uint8_t* out);

    // The helpers of the non-separable modes; a float colour is r, g, b of
    // a Color.
    static float Lum(const uint8_t* c);
    static float Lum(const Color& c);
    static float Sat(const uint8_t* c);
    static void RGBColorToColor(const uint8_t* c, Color& out);
    static void ColorToRGBColor(const Color& c, uint8_t* out);
    static void GetPosition(Color& c, float** largest, float** middle, float** smallest);
    static void SetSat(const uint8_t* c, float s, Color& out);
    static void ClipColor(Color& c);
    static void SetLum(Color c, float l, uint8_t* out);
    // The SoftLight curve D(x) of ISO 32000-1 on bytes.
    static uint32_t D(uint32_t x);

private:
    Func m_func;
};

}  // namespace Graphics
