// Scenes drawn through a mode-0 view target (the OpenGL back end) and
// through the software back end must agree: within 3 a channel on 99.5 % of
// the pixels (4 with blend modes, layers or masks) and 16 everywhere.
#include "DrawingSupport.h"
#include "FontTestSupport.h"
#include "GLTestSupport.h"

#include <Graphics/Bitmap.h>
#include <Graphics/BitmapBrush.h>
#include <Graphics/Font.h>
#include <Graphics/Gradient.h>
#include <Graphics/GLRenderTarget.h>
#include <Graphics/SwTriMesh.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace Graphics;
using GLDrawTest::Scene;

namespace {

// The scenes and the ramp mask write 300 and 200 out as literals, so a change here has to be
// carried into them too.
constexpr int kWidth = 300;
constexpr int kHeight = 200;
constexpr float kPi = 3.14159265f;

// Takes alpha in the top byte and colour that is not premultiplied: 0x802060E0 has a blue above
// its alpha. The words written straight into bitmaps below are premultiplied instead.
std::shared_ptr<Brush> Solid(uint32_t argb) { return std::make_shared<SolidBrush>(argb); }

std::shared_ptr<Geometry> Ellipse(float l, float t, float r, float b) {
    auto g = std::make_shared<Geometry>();
    g->Ellipse(Graphics::Rect<float>(l, t, r, b));
    return g;
}

std::shared_ptr<Geometry> Star(float cx, float cy, float r) {
    auto g = std::make_shared<Geometry>();
    for (int i = 0; i < 5; ++i) {
        // Each step turns 144 degrees, two fifths of a circle, so the outline joins every second
        // point and crosses itself. The fill rule therefore matters in the middle. The first point
        // is straight above the centre: Star(220, 100, 70) starts at (220, 30).
        const float a = float(i) * 4.0f * kPi / 5.0f - kPi / 2;
        const Point<float> p(cx + r * std::cos(a), cy + r * std::sin(a));
        if (i == 0)
            g->BeginFigure(p);
        else
            g->LineTo(p);
    }
    g->EndFigureClose();
    return g;
}

// A bitmap of coloured squares with a translucent corner.
std::shared_ptr<Bitmap> Checker(int w, int h, int cell) {
    auto bitmap = std::make_shared<Bitmap>(Size<int>(w, h), PixelFormat::ARGB8p, 96.0f, 96.0f);
    const LockedData locked = bitmap->Lock(nullptr, LockMode::Write);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(locked.data + ptrdiff_t(y) * locked.stride);
        for (int x = 0; x < w; ++x) {
            // Cells alternate by the parity of column plus row. For 24 by 16 with cells of 4, the
            // pixel (8, 0) is in cell (2, 0), which is even and yellow, while (12, 0) is in cell
            // (3, 0) and blue. The corner below replaces x under 6 and y under 4, so its edge cuts
            // through a cell.
            const bool odd = ((x / cell) + (y / cell)) % 2 != 0;
            uint32_t v = odd ? 0xFF2060C0u : 0xFFE0C040u;
            if (x < w / 4 && y < h / 4)
                v = 0x80400000u;  // premultiplied translucent red
            row[x] = v;
        }
    }
    bitmap->Unlock();
    return bitmap;
}

// A grey ramp with alpha: luminosity and alpha masks.
std::shared_ptr<Bitmap> MaskBitmap(int w, int h, bool opaque) {
    auto bitmap = std::make_shared<Bitmap>(Size<int>(w, h), PixelFormat::ARGB8p, 96.0f, 96.0f);
    const LockedData locked = bitmap->Lock(nullptr, LockMode::Write);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(locked.data + ptrdiff_t(y) * locked.stride);
        for (int x = 0; x < w; ++x) {
            // Unless opaque, alpha rises from 0 in the top row to 255 in the bottom one. The max
            // keeps a bitmap one pixel high or wide from dividing by zero.
            const uint32_t a = opaque ? 255u : uint32_t(255 * y / std::max(1, h - 1));
            // Grey rises from left to right and is scaled by alpha, since the format is
            // premultiplied and no channel may exceed its alpha. In a 50 by 50 bitmap, row 24 has
            // alpha 124, and its pixel at x = 24 gets 124 * 124 / 255 = 60.
            const uint32_t g = uint32_t(255 * x / std::max(1, w - 1)) * a / 255u;
            row[x] = (a << 24) | (g << 16) | (g << 8) | g;
        }
    }
    bitmap->Unlock();
    return bitmap;
}

// Uses one extend mode for both axes. The matrix takes bitmap positions to the scene, so Matrix(4,
// 0, 0, 4, 20, 45) puts the bitmap's corner at (20, 45) and draws each texel 4 units wide.
std::shared_ptr<BitmapBrush> BitmapFill(const std::shared_ptr<Bitmap>& bitmap, ExtendMode::Enum extend,
                                        InterpolationMode::Enum interpolation, const Matrix& m) {
    auto brush = std::make_shared<BitmapBrush>(bitmap, extend, extend, interpolation);
    brush->SetTransform(m);
    return brush;
}

// The middle stop is half transparent, so the ramp tests the interpolation of alpha as well as of
// colour and lets what lies beneath show through.
std::shared_ptr<Brush> Linear(float x0, float y0, float x1, float y1, bool extend) {
    const GradientStop stops[] = {{0.0f, 0xFFFF0000u}, {0.5f, 0x8000FF00u}, {1.0f, 0xFF0000FFu}};
    auto g = std::make_shared<LinearGradient>(stops, 3, Point<float>(x0, y0), Point<float>(x1, y1));
    g->SetExtendStart(extend);
    g->SetExtendEnd(extend);
    return std::make_shared<GradientBrush>(g);
}

std::shared_ptr<Brush> Radial(bool extend) {
    const GradientStop stops[] = {{0.0f, 0xFFFFFF00u}, {1.0f, 0xFF8000C0u}};
    // The first circle lies wholly inside the second (centres 10 apart, radii 10 and 130). The
    // second spans x from 20 to 280, so a fill across the full width goes beyond it on both sides,
    // and there the extend flag decides what is seen.
    auto g = std::make_shared<RadialGradient>(stops, 2, Point<float>(140, 100), 10.0f, Point<float>(150, 100), 130.0f);
    g->SetExtendStart(extend);
    g->SetExtendEnd(extend);
    return std::make_shared<GradientBrush>(g);
}

// The scene is run once for each back end, so it must draw the same thing every time. The name
// labels the failure and forms the image file names, so it has to be unique and fit for a path.
struct Case {
    std::string name;
    Scene scene;
    bool composed;  // blend modes, layers or masks: 4 a channel
};

// A linear ramp without extended ends shows its last (and first) texel up
// to two pixels beyond the end, where the software back end is already
// transparent: the ramp holds trunc(length + 1) + 1 texels sampled nearest.
void UnextendedLinear(RenderTarget& t) { t.FillRectangle(Graphics::Rect<float>(0, 0, 300, 200), Linear(40, 60, 260, 90, false)); }

// Marks the pixels near either end of the ramp for Compare to ignore. dx, dy and the start (40,
// 60) have to match the points given in UnextendedLinear.
std::vector<bool> UnextendedLinearEnds() {
    const float dx = 220, dy = 30;
    const float length = std::sqrt(dx * dx + dy * dy);
    std::vector<bool> ends(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The distance of the pixel centre from the start, measured along the axis, whose
            // length is about 222. Pixel (39, 60) gives (-0.5 * 220 + 0.5 * 30) / 222, about -0.4,
            // and is marked; pixel (36, 60) gives about -3.4 and is not.
            const float d = ((float(x) + 0.5f - 40) * dx + (float(y) + 0.5f - 60) * dy) / length;
            ends[size_t(y) * kWidth + size_t(x)] = (d > -3.0f && d < 1.0f) || (d > length - 1.0f && d < length + 3.0f);
        }
    return ends;
}

void Fills(RenderTarget& t) {
    t.FillRectangle(Graphics::Rect<float>(10, 10, 110, 60), Solid(0xFFC02020u));
    t.FillGeometry(Ellipse(60.3f, 30.7f, 190.2f, 150.9f), Solid(0x802060E0u));
    t.FillGeometry(Star(220, 100, 70), Solid(0xC020A040u));
    // The edges fall inside pixels, so coverage is compared too: rows 170 and 180 are covered by
    // three quarters, and the first and last columns by half.
    t.FillRectangle(Graphics::Rect<float>(0.5f, 170.25f, 299.5f, 180.75f), Solid(0x40000000u));
    // Comes last because nothing restores the transform, and the shapes above are meant to stay
    // unturned.
    t.RotateTransform(0.3f);
    t.FillRectangle(Graphics::Rect<float>(150, 0, 200, 40), Solid(0xFF102030u));
}

void Strokes(RenderTarget& t) {
    const LineCap::Enum caps[] = {LineCap::Flat, LineCap::Square, LineCap::Round};
    const LineJoin::Enum joins[] = {LineJoin::Miter, LineJoin::Round, LineJoin::Bevel};
    for (int i = 0; i < 3; ++i) {
        StrokeParameters p;
        p.lineCap = caps[i];
        p.lineJoin = joins[i];
        auto g = std::make_shared<Geometry>();
        g->BeginFigure(Point<float>(20.0f + 90 * float(i), 30));
        g->LineTo(Point<float>(70.0f + 90 * float(i), 60));
        g->LineTo(Point<float>(30.0f + 90 * float(i), 90));
        // Leaves the figure open, so that its two ends show the cap being tried.
        g->EndFigure();
        t.StrokeGeometry(g, Solid(0xFF3050A0u), 9.0f, p);
        // Set after the open figure has been stroked, so the dashes apply to the ellipse alone.
        // The offset grows with i, which starts each column's pattern at another place.
        p.dashes = {3.0f, 2.0f};
        p.dashOffset = float(i);
        t.StrokeEllipse(Graphics::Rect<float>(15.0f + 90 * float(i), 110, 80.0f + 90 * float(i), 180),
                        Solid(0xC0A03000u), 2.5f, p);
    }
    // A width of zero is an edge case of its own, and the slope makes the line cross pixel rows.
    t.StrokeLine(Point<float>(5, 195), Point<float>(295, 150), Solid(0xFF000000u), 0.0f, StrokeParameters());
}

// Runs for each back end in turn, so UseTestFonts is called repeatedly in one process. The
// translations add up to (10, 120) before the scale, and the scale takes the 28-unit font to 42
// for the second string.
void Text(RenderTarget& t) {
    FontTest::UseTestFonts();
    auto font = std::make_shared<Font>(L"DejaVuSans", FontStyle::Regular, 28.0f);
    t.TranslateTransform(10, 60);
    t.FillText(font, L"OpenGL text, gradients", Solid(0xFF202020u));
    t.TranslateTransform(0, 60);
    t.ScaleTransform(1.5f, 1.5f);
    t.FillText(font, L"Ag&%", Solid(0xA0C02040u));
}

void Clips(RenderTarget& t) {
    t.PushState();
    t.ClipEllipse(Graphics::Rect<float>(20, 20, 180, 180));
    t.FillRectangle(Graphics::Rect<float>(0, 0, 300, 200), Solid(0xFF40A0E0u));
    t.PushState();
    // Turning before clipping makes the clip rectangle slanted, so it cannot be treated as a plain
    // box along the axes.
    t.RotateTransform(0.4f, Point<float>(100, 100));
    t.ClipRectangle(Graphics::Rect<float>(60, 60, 200, 140));
    t.FillRectangle(Graphics::Rect<float>(0, 0, 300, 200), Solid(0xC0E04020u));
    // Drops the rotation and the rectangle but keeps the ellipse clip, which still bounds the star
    // drawn next.
    t.PopState();
    t.FillGeometry(Star(100, 100, 90), Solid(0x8020C020u));
    // The ellipse has to go before the last clip: it ends at x = 180, while the star around (230,
    // 100) begins near x = 173, so together they would leave hardly anything to fill.
    t.PopState();
    t.ClipGeometry(Star(230, 100, 60));
    t.FillRectangle(Graphics::Rect<float>(150, 0, 300, 200), Solid(0xFF800080u));
}

void NestedLayers(RenderTarget& t, bool outerIsolated, bool outerKnockout, bool innerIsolated, bool innerKnockout) {
    // Gives a backdrop to the upper half alone. Layers that are not isolated can then differ from
    // isolated ones above y = 100, and the rest is drawn over transparency.
    t.FillRectangle(Graphics::Rect<float>(0, 0, 300, 100), Solid(0xFF80C0FFu));
    LayerParameters outer;
    outer.bounds = Graphics::Rect<float>(10, 10, 290, 190);
    outer.opacity = 0.8f;
    outer.isolated = outerIsolated;
    outer.knockout = outerKnockout;
    t.BeginLayer(outer);
    t.FillGeometry(Ellipse(20, 20, 180, 180), Solid(0xA0FF4000u));
    t.FillGeometry(Ellipse(100, 40, 260, 180), Solid(0xA00040FFu));
    LayerParameters inner;
    // The left and top bounds lie in the middle of a pixel, and both rectangles drawn inside reach
    // past the bounds, so the cut at the layer's edge is compared as well.
    inner.bounds = Graphics::Rect<float>(60.5f, 60.5f, 240, 170);
    inner.opacity = 0.6f;
    inner.isolated = innerIsolated;
    inner.knockout = innerKnockout;
    t.BeginLayer(inner);
    t.SetBlendMode(BlendMode::Multiply);
    // The two rectangles overlap from (120, 90) to (200, 150), which is where knockout makes a
    // difference. The ellipses of the outer layer overlap for the same reason.
    t.FillRectangle(Graphics::Rect<float>(50, 50, 200, 150), Solid(0xC000A000u));
    t.FillRectangle(Graphics::Rect<float>(120, 90, 250, 180), Solid(0x80A000A0u));
    t.EndLayer();
    t.EndLayer();
}

void Masks(RenderTarget& t) {
    t.FillRectangle(Graphics::Rect<float>(0, 0, 300, 200), Solid(0xFFFFFFFFu));
    // Each mask sits in its own state, so that it is gone before the next one is set.
    t.PushState();
    auto luminosity = std::make_shared<BitmapBrush>(MaskBitmap(64, 32, true), ExtendMode::Clamp, ExtendMode::Clamp,
                                                    InterpolationMode::Nearest);
    // The 64 by 32 mask covers x from 10 to 138 and y from 10 to 106. The fill runs on to 140 and
    // 110, so its last columns and rows depend on the clamped edge.
    luminosity->SetTransform(Matrix(2, 0, 0, 3, 10, 10));
    t.SetOpacityMask(luminosity, SoftMaskType::Luminosity);
    t.FillRectangle(Graphics::Rect<float>(10, 10, 140, 110), Solid(0xFF2040C0u));
    t.PopState();
    t.PushState();
    auto alpha = std::make_shared<BitmapBrush>(MaskBitmap(50, 50, false), ExtendMode::Clamp, ExtendMode::Clamp,
                                               InterpolationMode::Nearest);
    // Twice 50 texels from (150, 20) meets the filled rectangle exactly. The grey ramp in this
    // bitmap should not matter, because an alpha mask reads the alpha that rises downwards.
    alpha->SetTransform(Matrix(2, 0, 0, 2, 150, 20));
    t.SetShapeMask(alpha, SoftMaskType::Alpha);
    t.FillRectangle(Graphics::Rect<float>(150, 20, 250, 120), Solid(0xFFC04020u));
    t.PopState();
    t.PushState();
    auto inverse = std::make_shared<BitmapBrush>(MaskBitmap(40, 40, true), ExtendMode::Clamp, ExtendMode::Clamp,
                                                 InterpolationMode::Nearest);
    inverse->SetTransform(Matrix(2, 0, 0, 2, 40, 120));
    t.SetOpacityMask(inverse, SoftMaskType::InverseLuminosity);
    t.FillRectangle(Graphics::Rect<float>(40, 120, 120, 200), Solid(0xFF208020u));
    t.PopState();
}

void Bitmaps(RenderTarget& t, InterpolationMode::Enum interpolation) {
    auto bitmap = Checker(24, 16, 4);
    const ExtendMode::Enum extends[] = {ExtendMode::Clamp, ExtendMode::Wrap, ExtendMode::Mirror};
    for (int i = 0; i < 3; ++i) {
        const float x = 10.0f + 95.0f * float(i);
        // pixel-aligned, then magnified 4 times
        t.FillRectangle(Graphics::Rect<float>(x, 5, x + 80, 30),
                        BitmapFill(bitmap, extends[i], interpolation, Matrix(1, 0, 0, 1, x, 5)));
        // The bitmap starts 10 to the right of the rectangle and 5 below its top, and at 4 times
        // its size it ends at y = 109. The extend mode thus shows on the left, above and below.
        t.FillRectangle(Graphics::Rect<float>(x, 40, x + 85, 120),
                        BitmapFill(bitmap, extends[i], interpolation, Matrix(4, 0, 0, 4, x + 10, 45)));
    }
    // A turn of 30 degrees combined with a scale of 2. Samples then fall at uneven places within
    // the texels, some of them very near an edge, which is why the nearest-sampled test treats
    // these rows apart.
    const float c = std::cos(kPi / 6), s = std::sin(kPi / 6);
    t.FillRectangle(Graphics::Rect<float>(10, 125, 290, 198),
                    BitmapFill(bitmap, ExtendMode::Wrap, interpolation, Matrix(2 * c, 2 * s, -2 * s, 2 * c, 60, 130)));
}

void Gradients(RenderTarget& t) {
    // Runs 10 units past the ramp at either side, so the extended end colours are drawn too.
    t.FillRectangle(Graphics::Rect<float>(0, 0, 300, 60), Linear(10, 0, 290, 0, true));
    t.FillRectangle(Graphics::Rect<float>(0, 90, 300, 200), Radial(true));
}

void RadialWithoutExtend(RenderTarget& t) { t.FillEllipse(Graphics::Rect<float>(0, 0, 300, 200), Radial(false)); }

void Meshes(RenderTarget& t) {
    const Vertex v[] = {{Point<float>(10, 10), 0xFFFF0000u},  {Point<float>(150, 20), 0xFF00FF00u},
                        {Point<float>(40, 180), 0xFF0000FFu}, {Point<float>(200, 170), 0xFFFFFF00u},
                        {Point<float>(290, 30), 0xFF00FFFFu}};
    auto mesh = std::make_shared<TriMeshGradient>(v, 5);
    // The rectangle is larger than the area spanned by the five points, so pixels outside the mesh
    // are compared as well.
    t.FillRectangle(Graphics::Rect<float>(0, 0, 300, 200), std::make_shared<GradientBrush>(mesh));
}

void Blend(RenderTarget& t, BlendMode::Enum mode) {
    // Drawn before the mode is set, to serve as backdrop. Right of the ellipse the ramp is partly
    // transparent, with alpha near 170 at x = 200, so each mode meets both opaque and translucent
    // pixels beneath it.
    t.FillRectangle(Graphics::Rect<float>(0, 0, 300, 200), Linear(0, 0, 300, 0, true));
    t.FillGeometry(Ellipse(20, 20, 200, 180), Solid(0xFF40C080u));
    t.SetBlendMode(mode);
    t.FillRectangle(Graphics::Rect<float>(60, 40, 280, 160), Solid(0xC0C08020u));
    t.FillGeometry(Star(150, 100, 80), Solid(0xFF2040E0u));
}

void ClearScene(RenderTarget& t) {
    t.FillRectangle(Graphics::Rect<float>(0, 0, 300, 200), Solid(0xFFFF0000u));
    // The red beneath tells a clear that replaces pixels from one that blends, as the clear colour
    // is half transparent.
    t.Clear(Color(0.2f, 0.4f, 0.6f, 0.5f));
    t.FillRectangle(Graphics::Rect<float>(50, 50, 100, 100), Solid(0xFF00FF00u));
    LayerParameters layer;
    layer.bounds = Graphics::Rect<float>(120, 20, 280, 180);
    layer.isolated = true;
    t.BeginLayer(layer);
    t.FillRectangle(Graphics::Rect<float>(120, 20, 280, 180), Solid(0xFF0000FFu));
    // Clears inside an open layer. The green square outside the layer's bounds shows whether the
    // clear stays within them.
    t.Clear(Color(1, 1, 0, 1));
    t.FillRectangle(Graphics::Rect<float>(150, 50, 200, 100), Solid(0xFFFF00FFu));
    t.EndLayer();
}

void LayerUnderClipWithTwoMasks(RenderTarget& t) {
    t.FillRectangle(Graphics::Rect<float>(0, 0, 300, 200), Solid(0xFFE0E0E0u));
    // The clip and both masks are already in force when the outer layer begins, so they have to be
    // combined with a layer and not just with a single fill. Both masks are scaled to exactly 300
    // by 200.
    t.ClipEllipse(Graphics::Rect<float>(10, 10, 290, 190));
    auto luminosity = std::make_shared<BitmapBrush>(MaskBitmap(60, 40, true), ExtendMode::Clamp, ExtendMode::Clamp,
                                                    InterpolationMode::Nearest);
    luminosity->SetTransform(Matrix(5, 0, 0, 5, 0, 0));
    t.SetOpacityMask(luminosity, SoftMaskType::Luminosity);
    auto alpha = std::make_shared<BitmapBrush>(MaskBitmap(30, 20, false), ExtendMode::Clamp, ExtendMode::Clamp,
                                               InterpolationMode::Nearest);
    alpha->SetTransform(Matrix(10, 0, 0, 10, 0, 0));
    t.SetShapeMask(alpha, SoftMaskType::Alpha);
    LayerParameters outer;
    outer.bounds = Graphics::Rect<float>(0, 0, 300, 200);
    t.BeginLayer(outer);
    LayerParameters inner;
    inner.bounds = Graphics::Rect<float>(20, 20, 280, 180);
    inner.opacity = 0.9f;
    t.BeginLayer(inner);
    t.FillRectangle(Graphics::Rect<float>(0, 0, 300, 200),
                    BitmapFill(Checker(24, 16, 4), ExtendMode::Wrap, InterpolationMode::Nearest,
                               Matrix(3, 0, 0, 3, 0, 0)));
    t.EndLayer();
    t.EndLayer();
}

void WideBitmap(RenderTarget& t) {
    // One texel wider than 2048. The offset of -20 brings texels 20 to 319 into view, and the 8
    // rows, drawn 10 high, fill y from 20 to 100 exactly.
    auto wide = Checker(2049, 8, 2);
    t.FillRectangle(Graphics::Rect<float>(0, 20, 300, 100),
                    BitmapFill(wide, ExtendMode::Clamp, InterpolationMode::Nearest, Matrix(1, 0, 0, 10, -20, 20)));
}

void LongGradient(RenderTarget& t) {
    // The axis is 5000 long, but only its part from 0.48 to 0.54 is visible, with the middle stop
    // at x = 100. Colours change very slowly here, so a coarse ramp would show as steps.
    t.FillRectangle(Graphics::Rect<float>(0, 0, 300, 200), Linear(-2400, 0, 2600, 0, true));
}

// Builds 45 cases: the 13 listed, 16 combinations of layer flags and 16 blend modes.
std::vector<Case> Cases() {
    std::vector<Case> cases = {
        {"fills", Fills, false},
        {"strokes", Strokes, false},
        {"text", Text, false},
        {"clips", Clips, false},
        {"masks", Masks, true},
        {"bitmaps-linear", [](RenderTarget& t) { Bitmaps(t, InterpolationMode::Linear); }, false},
        {"gradients", Gradients, false},
        {"radial-unextended", RadialWithoutExtend, false},
        {"meshes", Meshes, false},
        {"clear", ClearScene, true},
        {"layer-under-clip-two-masks", LayerUnderClipWithTwoMasks, true},
        {"bitmap-2049", WideBitmap, false},
        {"gradient-5000", LongGradient, false},
    };
    const bool flags[] = {false, true};
    for (bool oi : flags)
        for (bool ok : flags)
            for (bool ii : flags)
                for (bool ik : flags) {
                    // Spells the four flags in order, outer before inner: an isolated outer layer
                    // without knockout around a non-isolated inner one with knockout is
                    // "layers-i-nk".
                    const std::string name = std::string("layers-") + (oi ? "i" : "n") + (ok ? "k" : "-") +
                                             (ii ? "i" : "n") + (ik ? "k" : "-");
                    cases.push_back({name,
                                     [=](RenderTarget& t) { NestedLayers(t, oi, ok, ii, ik); }, true});
                }
    // The index is cast to BlendMode::Enum below, so the order has to follow that enumeration. A
    // mismatch would mislabel failures without changing what is drawn.
    static const char* const modeNames[16] = {"normal",     "multiply",   "screen",    "overlay",
                                              "darken",     "lighten",    "colorburn", "colordodge",
                                              "hardlight",  "softlight",  "difference", "exclusion",
                                              "hue",        "saturation", "color",     "luminosity"};
    for (int m = 0; m < 16; ++m)
        cases.push_back({modeNames[m], [m](RenderTarget& t) { Blend(t, BlendMode::Enum(m)); }, true});
    return cases;
}

}  // namespace

TEST(GLDrawing, ScenesMatchTheSoftwareBackEnd) {
    GL_TEST_DEVICE(device);
    // Has to live through the whole loop, as every hardware target in it relies on the installed
    // factory.
    GLDrawTest::HardwareScope hardware;
    ASSERT_TRUE(hardware.Ok());
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const auto gl = GLDrawTest::DrawScene(c.scene, kWidth, kHeight, RuntimeMode::Hardware);
        const auto sw = GLDrawTest::DrawSoftware(c.scene, kWidth, kHeight);
        GLDrawTest::Tolerance tolerance;
        if (c.composed)
            tolerance.closeDelta = 4;
        // An expectation and not an assertion, so one failing scene does not keep the others from
        // running.
        EXPECT_EQ("", GLDrawTest::Compare(c.name, gl, sw, kWidth, kHeight, tolerance));
        // Checked after each scene, so that a pending error is reported under the scene's own
        // trace.
        EXPECT_EQ(0u, GLTest::GLErrorsPending());
    }
}

// Turned nearest-sampled bitmaps may pick the other texel where a sample
// point lies on a texel edge; those pixels alone are let off the worst-case
// bound.
TEST(GLDrawing, UnextendedLinearGradientMatchesButAtItsEnds) {
    GL_TEST_DEVICE(device);
    GLDrawTest::HardwareScope hardware;
    ASSERT_TRUE(hardware.Ok());
    const auto gl = GLDrawTest::DrawScene(UnextendedLinear, kWidth, kHeight, RuntimeMode::Hardware);
    const auto sw = GLDrawTest::DrawSoftware(UnextendedLinear, kWidth, kHeight);
    const std::vector<bool> ends = UnextendedLinearEnds();
    // The ramp's one texel more than the length also stretches it by a
    // texel: a few units of colour along the axis.
    GLDrawTest::Tolerance inside;
    inside.closeShare = 0.97;
    inside.worstDelta = 8;
    EXPECT_EQ("", GLDrawTest::Compare("linear-unextended", gl, sw, kWidth, kHeight, inside, &ends));
    // Everywhere, the ends included, most pixels still agree.
    GLDrawTest::Tolerance all;
    // The two marked bands hold roughly 1600 of the 60000 pixels, or 2.7 %, which fits into the 4
    // % allowed here. A worst delta of 255 switches that bound off.
    all.closeShare = 0.96;
    all.worstDelta = 255;
    EXPECT_EQ("", GLDrawTest::Compare("linear-unextended-all", gl, sw, kWidth, kHeight, all));
}

TEST(GLDrawing, NearestBitmapsMatchButForTexelTies) {
    GL_TEST_DEVICE(device);
    GLDrawTest::HardwareScope hardware;
    ASSERT_TRUE(hardware.Ok());
    const Scene scene = [](RenderTarget& t) { Bitmaps(t, InterpolationMode::Nearest); };
    const auto gl = GLDrawTest::DrawScene(scene, kWidth, kHeight, RuntimeMode::Hardware);
    const auto sw = GLDrawTest::DrawSoftware(scene, kWidth, kHeight);
    // The turned fill covers rows 125 to 198.
    std::vector<bool> ties(size_t(kWidth) * kHeight, false);
    // Starts one row above the turned fill and marks whole rows, 76 in all. The first comparison
    // then judges the 37200 pixels above them by the default tolerance.
    for (int y = 124; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ties[size_t(y) * kWidth + size_t(x)] = true;
    GLDrawTest::Tolerance whole;
    EXPECT_EQ("", GLDrawTest::Compare("bitmaps-nearest", gl, sw, kWidth, kHeight, whole, &ties));
    GLDrawTest::Tolerance turned;
    turned.worstDelta = 255;
    // Counts the whole image, so up to 1200 pixels may take the other texel, by any amount.
    turned.closeShare = 0.98;
    EXPECT_EQ("", GLDrawTest::Compare("bitmaps-nearest-turned", gl, sw, kWidth, kHeight, turned));
}
