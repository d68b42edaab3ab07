/*
 * Moves test pictures between the plain Image type, the library's bitmaps and cairo surfaces, and
 * judges how closely two pictures agree. All three hold the same premultiplied 32-bit words, so
 * conversion is a row-by-row copy with no change of pixel values. A comparison that falls short
 * flattens both pictures and their difference over white and saves them as PNG files for
 * inspection.
 */
#include "ColourTestSupport.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace ColourTest {

std::shared_ptr<Graphics::SysMemBitmap> ToBitmap(const Image& image) {
    auto bitmap = std::make_shared<Graphics::SysMemBitmap>(Graphics::Size<int>(image.width, image.height),
                                                           Graphics::PixelFormat::ARGB8p, 96.0f, 96.0f);
    // Rows are copied one at a time because the bitmap's stride may be larger than width * 4,
    // while Image rows are packed without gaps. The locked pointer is used only between Lock and
    // Unlock.
    const Graphics::LockedData locked = bitmap->Lock(nullptr, Graphics::LockMode::Write);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(locked.data + size_t(y) * locked.stride, &image.pixels[size_t(y) * image.width],
                    size_t(image.width) * 4);
    bitmap->Unlock();
    return bitmap;
}

Image FromBitmap(const Graphics::BitmapBase& bitmap) {
    const Graphics::Size<int> size = bitmap.GetSize();
    Image image(size.width, size.height);
    const Graphics::LockedData locked = bitmap.Lock(nullptr, Graphics::LockMode::Read);
    for (int y = 0; y < size.height; ++y)
        std::memcpy(&image.pixels[size_t(y) * size.width], locked.data + size_t(y) * locked.stride,
                    size_t(size.width) * 4);
    bitmap.Unlock();
    return image;
}

cairo_surface_t* ToCairoSurface(const Image& image) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards;
    // without the latter it may go on using cached contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(data + size_t(y) * stride, &image.pixels[size_t(y) * image.width], size_t(image.width) * 4);
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Only reads the surface; the caller still owns it and has to destroy it.
Image FromCairoSurface(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    Image image(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(&image.pixels[size_t(y) * image.width], data + size_t(y) * stride, size_t(image.width) * 4);
    return image;
}

// Modes without a case here, the normal one included, fall back to plain OVER, so a newly added
// blend mode would be compared against OVER until it gets its own line.
cairo_operator_t CairoOperator(Graphics::BlendMode::Enum mode) {
    using Graphics::BlendMode;
    switch (mode) {
    case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::Exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::Hue: return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::Saturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::Color: return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::Luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    default: return CAIRO_OPERATOR_OVER;
    }
}

// With premultiplied channels, white shows through by 255 - alpha, which is simply added.
// 0x7F7F3F00 has alpha 127, so 128 is added to each colour: red 255, green 191, blue 128, giving
// 0xFFFFBF80. The clamp matters only for a word whose colour exceeds its alpha, which would
// otherwise carry into the next channel.
Image OverWhite(const Image& image) {
    Image out(image.width, image.height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint32_t w = image.pixels[i];
        const int a = ChannelOf(w, 3);
        uint32_t result = 0xFF000000u;
        for (int c = 0; c < 3; ++c)
            result |= uint32_t(std::min(255, ChannelOf(w, c) + 255 - a)) << (8 * c);
        out.pixels[i] = result;
    }
    return out;
}

namespace {

// Owns the temporary surface and frees it after writing. An opaque picture, such as the difference
// image, passes through the flattening unchanged.
void WritePng(const std::string& path, const Image& image) {
    cairo_surface_t* surface = ToCairoSurface(OverWhite(image));
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

}  // namespace

Comparison Compare(const std::string& name, const Image& ours, const Image& theirs, int tolerance,
                   double minFraction, const std::function<bool(int, int, int)>& skip) {
    Comparison result;
    // Checked first because the loop below indexes both pictures with the same coordinates; no
    // pictures are written in this case.
    if (ours.width != theirs.width || ours.height != theirs.height) {
        result.ok = false;
        result.message = name + ": the pictures differ in size";
        return result;
    }
    Image difference(ours.width, ours.height, 0xFF000000u);
    size_t compared = 0, within = 0;
    for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width; ++x) {
            // A pixel is judged by its worst channel that was not skipped, so one channel out of
            // tolerance makes the whole pixel count as outside.
            int worstHere = 0;
            bool any = false;
            for (int c = 0; c < 4; ++c) {
                if (skip && skip(x, y, c))
                    continue;
                any = true;
                worstHere = std::max(worstHere, std::abs(ChannelOf(ours.At(x, y), c) - ChannelOf(theirs.At(x, y), c)));
            }
            // A pixel with every channel skipped counts neither for nor against the result, and
            // stays black in the difference picture.
            if (!any)
                continue;
            ++compared;
            if (worstHere <= tolerance)
                ++within;
            // Tracks the largest difference even when it lies within the tolerance.
            result.worst = std::max(result.worst, worstHere);
            // Black where equal, red growing with the difference.
            const uint32_t level = uint32_t(std::min(255, worstHere * 32));
            // A difference of 3 gives level 96, or 0xFF600000; from 8 upwards the red is full, so
            // small errors are visible to the eye.
            difference.At(x, y) = 0xFF000000u | (level << 16);
        }
    // If nothing was compared the fraction is 1.0, which avoids dividing by zero and lets the
    // comparison pass.
    result.fractionWithin = compared ? double(within) / double(compared) : 1.0;
    result.ok = result.fractionWithin >= minFraction;
    if (!result.ok) {
        const std::filesystem::path dir = std::filesystem::path(ORLO_STAGE_DIR) / "test-output" / "software";
        // Cairo does not create missing folders, so the output directory has to exist before the
        // first picture is written.
        std::filesystem::create_directories(dir);
        const std::string base = (dir / name).string();
        WritePng(base + "-ours.png", ours);
        WritePng(base + "-cairo.png", theirs);
        WritePng(base + "-difference.png", difference);
        result.message = name + ": " + std::to_string(100.0 * result.fractionWithin) + "% of pixels within " +
                         std::to_string(tolerance) + " (worst " + std::to_string(result.worst) + "); see " + base +
                         "-{ours,cairo,difference}.png";
    }
    return result;
}

}  // namespace ColourTest
