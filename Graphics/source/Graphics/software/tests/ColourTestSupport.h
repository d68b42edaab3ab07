#pragma once

#include <Graphics/BitmapSource.h>
#include <Graphics/SwTypes.h>

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ColourTest {

// Premultiplied 0xAARRGGBB pixels, the layout of ARGB8p and of cairo's ARGB32.
struct Image {
    Image() = default;
    Image(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    uint32_t& At(int x, int y) { return pixels[size_t(y) * width + x]; }
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }

    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

std::shared_ptr<Graphics::SysMemBitmap> ToBitmap(const Image& image);
Image FromBitmap(const Graphics::BitmapBase& bitmap);

// cairo image surfaces (ARGB32) holding the same words; the caller destroys
// the surface.
cairo_surface_t* ToCairoSurface(const Image& image);
Image FromCairoSurface(cairo_surface_t* surface);

// The cairo operator of a PDF blend mode.
cairo_operator_t CairoOperator(Graphics::BlendMode::Enum mode);

// A picture seen over white, for the eye: straight 0xFFRRGGBB.
Image OverWhite(const Image& image);

struct Comparison {
    bool ok = true;
    double fractionWithin = 1.0;  // of the pixels compared
    int worst = 0;
    std::string message;
};

// Every channel of every pixel within `tolerance`, on at least `minFraction`
// of the pixels; `skip(x, y, channel)` leaves single channels out (channel 0
// blue to 3 alpha). On failure ours, cairo's and their difference are
// written over white as PNG files named after `name`.
Comparison Compare(const std::string& name, const Image& ours, const Image& theirs, int tolerance,
                   double minFraction = 1.0,
                   const std::function<bool(int x, int y, int channel)>& skip = nullptr);

inline int ChannelOf(uint32_t w, int channel) { return int((w >> (8 * channel)) & 0xFF); }

}  // namespace ColourTest
