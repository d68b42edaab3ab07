// Scenes drawn through the software render target and through cairo.
#pragma once

#include "ColourTestSupport.h"

#include <Graphics/Bitmap.h>
#include <Graphics/SwRenderTarget.h>

#include <cairo.h>

#include <cmath>
#include <memory>

namespace RenderTest {

using ColourTest::Image;

// Wraps the bitmap made from the image in the Bitmap type that SwBitmapSurface takes. Keep the
// returned pointer to read the result with Pixels after drawing.
inline std::shared_ptr<Graphics::Bitmap> MakeBitmap(const Image& image) {
    return std::make_shared<Graphics::Bitmap>(ColourTest::ToBitmap(image));
}

inline Image Pixels(const std::shared_ptr<Graphics::Bitmap>& bitmap) {
    return ColourTest::FromBitmap(*bitmap->GetImplementation());
}

inline std::shared_ptr<Graphics::Geometry> RectGeometry(float l, float t, float r, float b) {
    auto g = std::make_shared<Graphics::Geometry>();
    g->Rectangle(Graphics::Rect<float>(l, t, r, b));
    return g;
}

inline std::shared_ptr<Graphics::Geometry> EllipseGeometry(float l, float t, float r, float b) {
    auto g = std::make_shared<Graphics::Geometry>();
    g->Ellipse(Graphics::Rect<float>(l, t, r, b));
    return g;
}

// A square of half-diagonal `radius` around (cx, cy), turned by `degrees`.
inline std::shared_ptr<Graphics::Geometry> RotatedSquare(float cx, float cy, float radius, float degrees) {
    auto g = std::make_shared<Graphics::Geometry>();
    // At 0 degrees the corners come in the order (cx + radius, cy), (cx, cy + radius), (cx -
    // radius, cy), (cx, cy - radius).
    const double a = degrees * 3.14159265358979 / 180.0;
    for (int i = 0; i < 4; ++i) {
        const double t = a + i * 3.14159265358979 / 2;
        // Worked out in double and rounded to float last. CairoRotatedSquare does the same, so
        // both renderers get identical corners; change the two together.
        const Graphics::Point<float> p(float(cx + radius * std::cos(t)), float(cy + radius * std::sin(t)));
        if (i == 0)
            g->BeginFigure(p);
        else
            g->LineTo(p);
    }
    g->EndFigureClose();
    return g;
}

// Takes edges like RectGeometry, where cairo wants a width and height.
inline void CairoRect(cairo_t* cr, float l, float t, float r, float b) { cairo_rectangle(cr, l, t, r - l, b - t); }

inline void CairoEllipse(cairo_t* cr, float l, float t, float r, float b) {
    // Draws a unit circle under a scaled matrix: edges 2 and 10 give centre 6 and scale 4. Width
    // and height must not be zero, since cairo rejects a scale of 0.
    cairo_save(cr);
    cairo_translate(cr, (l + r) / 2, (t + b) / 2);
    cairo_scale(cr, (r - l) / 2, (b - t) / 2);
    // Keeps cairo from joining an earlier current point to the start of the arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * 3.14159265358979);
    cairo_close_path(cr);
    // The path keeps its transformed points, while a later stroke uses an unscaled pen.
    cairo_restore(cr);
}

inline void CairoRotatedSquare(cairo_t* cr, float cx, float cy, float radius, float degrees) {
    const double a = degrees * 3.14159265358979 / 180.0;
    for (int i = 0; i < 4; ++i) {
        const double t = a + i * 3.14159265358979 / 2;
        const float x = float(cx + radius * std::cos(t)), y = float(cy + radius * std::sin(t));
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

// Straight 0xAARRGGBB into cairo's source colour.
inline void CairoColour(cairo_t* cr, uint32_t argb) {
    // Cairo expects straight channels from 0 to 1 and premultiplies them itself.
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
}

inline std::shared_ptr<Graphics::Brush> Solid(uint32_t argb) { return std::make_shared<Graphics::SolidBrush>(argb); }

}  // namespace RenderTest
