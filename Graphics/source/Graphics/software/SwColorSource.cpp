/*
 * Picks a color source by the brush's type and implements the solid one, which works out its
 * premultiplied pixel once, at construction, and then repeats it along each span.
 */
#include <Graphics/SwBitmapColorSource.h>
#include <Graphics/SwColorSource.h>
#include <Graphics/SwGradientColorSource.h>

#include <cmath>

namespace Graphics {

namespace SwPixel {

// Gives 1 to 256, so that multiplying a byte by it and shifting right by 8 keeps the byte at 256
// and clears it at 1: 0.5 truncates 127.5 to 127 and gives 128.
uint32_t OpacityFactor(float opacity) {
    // !(o > 0) also catches NaN.
    const float o = !(opacity > 0.0f) ? 0.0f : (opacity > 1.0f ? 1.0f : opacity);
    return (static_cast<uint32_t>(o * 255.0f) & 0xFFu) + 1;
}

}  // namespace SwPixel

SwColorSource::~SwColorSource() = default;

std::shared_ptr<SwColorSource> SwColorSource::CreateFromBrush(const std::shared_ptr<Brush>& brush,
                                                              const Rect<float>& bounds,
                                                              const Matrix& toTarget) {
    switch (brush->GetType()) {
    case Brush::SolidBrushType:
        if (auto solid = std::dynamic_pointer_cast<SolidBrush>(brush))
            return std::make_shared<SwSolidColorSource>(solid);
        // A type tag that disagrees with the brush's class ends in the throw below.
        break;
    case Brush::BitmapBrushType:
        if (auto bitmap = std::dynamic_pointer_cast<BitmapBrush>(brush))
            return std::make_shared<SwBitmapColorSource>(bitmap, toTarget);
        break;
    case Brush::GradientBrushType:
        if (auto gradient = std::dynamic_pointer_cast<GradientBrush>(brush))
            return SwGradientColorSource::Factory(gradient, bounds, toTarget);
        break;
    default:
        break;
    }
    // Patterns are drawn by the caller as bitmaps.
    GRAPHICS_THROW("CreateFromBrush", "Not implemented");
}

SwSolidColorSource::SwSolidColorSource(const std::shared_ptr<SolidBrush>& brush) : m_pixel(PixelOf(*brush)) {}

uint32_t SwSolidColorSource::PixelOf(const SolidBrush& brush) {
    Color color = brush.GetColor();
    const float opacity = brush.GetOpacity();
    color.a *= !(opacity > 0.0f) ? 0.0f : (opacity > 1.0f ? 1.0f : opacity);
    // Opacity has to be in the alpha by now, since premultiplying scales the color channels by it.
    return SwPixel::Premultiply(color.ToARGB());
}

// out points at the pixel of x0, not at the row's start: x0 = 3, x1 = 5 writes 8 bytes.
void SwSolidColorSource::FillSpan(int x0, int x1, int /*y*/, uint8_t* out) const {
    uint32_t* words = reinterpret_cast<uint32_t*>(out);
    for (int x = x0; x < x1; ++x)
        *words++ = m_pixel;
}

}  // namespace Graphics
