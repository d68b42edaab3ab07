/*
 * Reduces shapes, strokes, bitmaps, gradients, masks and text to the few fill, clip and state
 * calls of the back end. Shape methods build a Geometry and pass it to FillGeometry, ClipGeometry
 * or StrokeGeometry; a stroke is widened to an outline that goes back through FillGeometry, where
 * rectangles are snapped to pixels. The transform, blend mode and stroke adjustment are held by
 * the back end, so a method that changes one for a single call reads the old value first and puts
 * it back afterwards.
 */
#include <Graphics/RenderTarget.h>

#include <Graphics/SwRenderTarget.h>
#include <Graphics/SwSurface.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Graphics {

namespace {

// floor/ceil results to integers: NaN becomes 0 and values beyond the 32-bit
// range stop at its ends, so no conversion is undefined. The arithmetic that
// follows is done in 64 bits.
int64_t ToPixel(double v) {
    // Tested before the clamp, whose comparisons are false for NaN and would let it through to the
    // cast.
    if (std::isnan(v))
        return 0;
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    return static_cast<int64_t>(std::clamp(v, kMin, kMax));
}

std::shared_ptr<Geometry> RectangleGeometry(const Rect<float>& r) {
    auto g = std::make_shared<Geometry>();
    g->Rectangle(r);
    return g;
}

// Null and empty geometry are treated alike: the fills, clips and strokes below return without
// reaching the back end.
bool IsUsable(const std::shared_ptr<Geometry>& geometry) { return geometry && !geometry->IsEmpty(); }

// Only exactly equal edges count. A rectangle whose edges are swapped is not degenerate and goes
// on to the geometry.
bool IsDegenerate(const Rect<float>& r) { return r.left == r.right || r.top == r.bottom; }

// The factor by which the transform scales areas, negative when it mirrors. At zero the transform
// flattens the plane and has no inverse.
float Determinant(const Matrix& m) { return m.m11 * m.m22 - m.m12 * m.m21; }

// A stroke's tolerance, in device pixels (its curves are followed closer,
// see the pen).
constexpr float kStrokeTolerance = 0.25f;
// No stroke is thinner than this many device pixels, so that the thinnest
// lines still show: about as thin as other renderers draw them (half a pixel
// drew them a good deal heavier).
constexpr float kThinnestStroke = 0.3f;

}  // namespace

RenderTarget::RenderTarget(std::shared_ptr<RenderTargetBase> backEnd) : m_target(std::move(backEnd)) {
    // The member is tested and not the parameter, which the initializer has already moved from and
    // left empty.
    if (!m_target)
        GRAPHICS_THROW("RenderTarget", "No render target back end");
}

RenderTarget::~RenderTarget() = default;

PixelFormat::Enum RenderTarget::GetPixelFormat() const { return m_target->GetPixelFormat(); }
Size<int> RenderTarget::GetSize() const { return m_target->GetSize(); }
Matrix RenderTarget::GetTransform() const { return m_target->GetTransform(); }
void RenderTarget::SetTransform(const Matrix& m) { m_target->SetTransform(m); }
bool RenderTarget::SetDeviceOrigin(const Point<int>& origin) { return m_target->SetDeviceOrigin(origin); }
Point<int> RenderTarget::GetDeviceOrigin() const { return m_target->GetDeviceOrigin(); }
BlendMode::Enum RenderTarget::GetBlendMode() const { return m_target->GetBlendMode(); }
void RenderTarget::SetBlendMode(BlendMode::Enum mode) { m_target->SetBlendMode(mode); }
InterpolationMode::Enum RenderTarget::GetInterpolationMode() const { return m_target->GetInterpolationMode(); }
void RenderTarget::SetInterpolationMode(InterpolationMode::Enum mode) { m_target->SetInterpolationMode(mode); }
bool RenderTarget::GetStrokeAdjustment() const { return m_target->GetStrokeAdjustment(); }
void RenderTarget::SetStrokeAdjustment(bool adjust) { m_target->SetStrokeAdjustment(adjust); }
void RenderTarget::BeginPaint() { m_target->BeginPaint(); }
bool RenderTarget::EndPaint() { return m_target->EndPaint(); }
void RenderTarget::Flush() { m_target->Flush(); }
void RenderTarget::PushState() { m_target->PushState(); }
void RenderTarget::PopState() { m_target->PopState(); }
void RenderTarget::BeginLayer(const LayerParameters& parameters) { m_target->BeginLayer(parameters); }
void RenderTarget::EndLayer() { m_target->EndLayer(); }
void RenderTarget::Clear(const Color& color) { m_target->Clear(color); }
void RenderTarget::Clear(uint32_t argb) { m_target->Clear(Color(argb)); }

void RenderTarget::SetOpacityMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) {
    m_target->SetOpacityMask(brush, type);
}

void RenderTarget::SetShapeMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) {
    m_target->SetShapeMask(brush, type);
}

// --- Transforms: the operation's matrix first, the current one second; the
// whole product is formed even for the trivial cases.

void RenderTarget::MultiplyTransform(const Matrix& m) { SetTransform(m.Then(GetTransform())); }

// Since the operation's matrix comes first, the offset is in user units: under a scale of 2, a
// translation by 10 moves later drawing by 20 device pixels.
void RenderTarget::TranslateTransform(float tx, float ty) { MultiplyTransform(Matrix(1, 0, 0, 1, tx, ty)); }

void RenderTarget::ScaleTransform(float sx, float sy) { MultiplyTransform(Matrix(sx, 0, 0, sy, 0, 0)); }

void RenderTarget::ScaleTransform(float sx, float sy, const Point<float>& centre) {
    // The offset keeps the centre in place. With sx = 2 and centre.x = 10 it is -10, so x = 10
    // goes to 20 - 10 = 10 again.
    MultiplyTransform(Matrix(sx, 0, 0, sy, (1 - sx) * centre.x, (1 - sy) * centre.y));
}

namespace {

// Sine and cosine in double precision, rounded to float. Only angles of a
// full turn or more are reduced (once); negative ones are taken as they are.
void SinCos(float angle, float* s, float* c) {
    constexpr float kTwoPi = 6.2831855f;
    double a = angle;
    // The divisor is the float constant itself, so an angle equal to it reduces to exactly 0 and
    // gives a sine of 0 and a cosine of 1, with no rounding residue.
    if (angle >= kTwoPi)
        a = std::fmod(a, static_cast<double>(kTwoPi));
    *s = static_cast<float>(std::sin(a));
    *c = static_cast<float>(std::cos(a));
}

}  // namespace

void RenderTarget::RotateTransform(float angle) {
    float s, c;
    SinCos(angle, &s, &c);
    // The point (1, 0) goes to (c, s), so a positive angle turns the x axis towards the y axis.
    MultiplyTransform(Matrix(c, s, -s, c, 0, 0));
}

void RenderTarget::RotateTransform(float angle, const Point<float>& p) {
    float s, c;
    SinCos(angle, &s, &c);
    // The offset makes p its own image. A quarter turn about (10, 0) has c = 0 and s = 1 and so
    // the offset (10, -10); the turn takes (10, 0) to (0, 10), and the offset brings it back to
    // (10, 0).
    MultiplyTransform(Matrix(c, s, -s, c, p.x * (1 - c) + s * p.y, p.y * (1 - c) - s * p.x));
}

void RenderTarget::ReflectXTransform() { MultiplyTransform(Matrix(-1, 0, 0, 1, 0, 0)); }
void RenderTarget::ReflectYTransform() { MultiplyTransform(Matrix(1, 0, 0, -1, 0, 0)); }

// --- Snapping

Rect<float> RenderTarget::AdjustRect(const Rect<float>& r) {
    // Edges first move outwards, then the width is corrected. For 0.3 to 2.2 they become 0 and 3,
    // but the width 1.9 rounds up to only 2. The left pixel is uncovered by 0.3 and the right one
    // by 0.8, so the right one is given up and the result is 0 to 2.
    int64_t left = ToPixel(std::floor(r.left));
    int64_t top = ToPixel(std::floor(r.top));
    int64_t right = ToPixel(std::ceil(r.right));
    int64_t bottom = ToPixel(std::ceil(r.bottom));
    // Taken from the unsnapped edges, so that, float rounding apart, a rectangle keeps its size in
    // pixels wherever it is moved. The snapped edges alone would make it a pixel wider at some
    // positions.
    int64_t width = ToPixel(std::ceil(r.right - r.left));
    int64_t height = ToPixel(std::ceil(r.bottom - r.top));
    if (width <= 0) {
        width = 1;
        // A zero width on a whole pixel, 3.0 to 3.0, leaves both edges at 3 and needs the extra
        // pixel. At 3.4 the rounding outwards has already given 3 to 4.
        if (left == right)
            right += 1;
    }
    if (height <= 0) {
        height = 1;
        if (top == bottom)
            bottom += 1;
    }
    // Snapping outwards made it a pixel wider than its own width rounded up:
    // give the pixel back on the side that covers less of it (the right or
    // bottom one on a tie or NaN).
    if (right - left >= width + 1) {
        if ((r.left - static_cast<float>(left)) > (static_cast<float>(right) - r.right))
            left += 1;
        else
            right -= 1;
    }
    if (bottom - top >= height + 1) {
        if ((r.top - static_cast<float>(top)) > (static_cast<float>(bottom) - r.bottom))
            top += 1;
        else
            bottom -= 1;
    }
    return Rect<float>(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                       static_cast<float>(bottom));
}

// --- Fills and clips

void RenderTarget::FillGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<Brush>& brush) {
    if (!IsUsable(geometry))
        return;
    if (GetStrokeAdjustment()) {
        const Matrix c = GetTransform();
        Rect<float> device;
        if (geometry->IsRectangle(c, &device)) {
            // The rectangle is already in device pixels, so the current transform must not be
            // applied to it a second time. The brush is unaffected, as its own transform maps
            // straight to device pixels.
            SetTransform(Matrix());
            m_target->FillGeometry(RectangleGeometry(AdjustRect(device)), brush);
            SetTransform(c);
            return;
        }
    }
    m_target->FillGeometry(geometry, brush);
}

void RenderTarget::ClipGeometry(const std::shared_ptr<Geometry>& geometry) {
    // Null or empty geometry leaves the clip as it was; it does not clip everything away.
    if (!IsUsable(geometry))
        return;
    if (GetStrokeAdjustment()) {
        const Matrix c = GetTransform();
        Rect<float> device;
        if (geometry->IsRectangle(c, &device)) {
            SetTransform(Matrix());
            // Uses the same rounding as FillGeometry, so a clip and a fill of the same rectangle
            // agree on their pixels.
            m_target->ClipGeometry(RectangleGeometry(AdjustRect(device)));
            SetTransform(c);
            return;
        }
    }
    m_target->ClipGeometry(geometry);
}

void RenderTarget::FillTextGeometry(const std::shared_ptr<Geometry>& geometry,
                                    const std::shared_ptr<Brush>& brush) {
    if (!IsUsable(geometry))
        return;
    // Goes straight to the back end without the snapping of FillGeometry, so a glyph that is a
    // plain rectangle, such as a dash, is not moved or resized here.
    m_target->FillTextGeometry(geometry, brush);
}

void RenderTarget::FillGlyphs(const std::vector<GlyphItem>& glyphs, const std::shared_ptr<Brush>& brush) {
    if (glyphs.empty() || !brush)
        return;
    m_target->FillGlyphs(glyphs, brush);
}

void RenderTarget::FillRectangle(const Rect<float>& rect, const std::shared_ptr<Brush>& brush) {
    // Unlike the ellipse and the round rectangle, a zero width or height is not turned away here.
    // FillGeometry decides, and what it snaps is at least one pixel each way.
    FillGeometry(RectangleGeometry(rect), brush);
}

void RenderTarget::FillEllipse(const Rect<float>& rect, const std::shared_ptr<Brush>& brush) {
    if (IsDegenerate(rect))
        return;
    auto g = std::make_shared<Geometry>();
    g->Ellipse(rect);
    FillGeometry(g, brush);
}

void RenderTarget::FillRoundRectangle(const Rect<float>& rect, float rx, float ry,
                                      const std::shared_ptr<Brush>& brush) {
    if (IsDegenerate(rect))
        return;
    auto g = std::make_shared<Geometry>();
    g->RoundRectangle(rect, rx, ry);
    FillGeometry(g, brush);
}

void RenderTarget::FillCircle(const Point<float>& centre, float radius, const std::shared_ptr<Brush>& brush) {
    // A zero radius gives equal edges, which FillEllipse drops.
    FillEllipse(Rect<float>(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius), brush);
}

void RenderTarget::ClipRectangle(const Rect<float>& rect) {
    // Returning here means that later drawing is not confined by this rectangle at all.
    if (IsDegenerate(rect))
        return;
    ClipGeometry(RectangleGeometry(rect));
}

void RenderTarget::ClipEllipse(const Rect<float>& rect) {
    if (IsDegenerate(rect))
        return;
    auto g = std::make_shared<Geometry>();
    g->Ellipse(rect);
    ClipGeometry(g);
}

void RenderTarget::ClipRoundRectangle(const Rect<float>& rect, float rx, float ry) {
    if (IsDegenerate(rect))
        return;
    auto g = std::make_shared<Geometry>();
    g->RoundRectangle(rect, rx, ry);
    ClipGeometry(g);
}

// --- Strokes

void RenderTarget::StrokeGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<Brush>& brush,
                                  float width, const StrokeParameters& parameters) {
    if (!IsUsable(geometry))
        return;
    const Matrix c = GetTransform();
    // A transform with NaN or infinite terms maps the stroke nowhere.
    if (!IsFiniteMatrix(c) || std::isnan(width))
        return;
    if (width != 0.0f) {
        // The tolerance and the least width are in device pixels, converted
        // to user units, which a singular transform has none of: nothing is
        // drawn then.
        const float det = Determinant(c);
        // Written as a negated comparison so that a NaN determinant, which finite but huge terms
        // can produce, returns as well.
        if (!(std::fabs(det) > 0.0f))
            return;
        // The root of the area factor is the mean scale along a line. A uniform scale of 4 has
        // determinant 16, so a device pixel is 0.25 user units, the tolerance 0.0625 and the least
        // width 0.075. An uneven scale gets one value for both directions.
        const float devicePixel = 1.0f / std::sqrt(std::fabs(det));
        if (!std::isfinite(devicePixel))
            return;
        const float tolerance = kStrokeTolerance * devicePixel;
        // A negative width also ends up as the least width.
        const float w = std::max(width, kThinnestStroke * devicePixel);
        auto outline = std::make_shared<Geometry>();
        geometry->Widen(w, parameters, tolerance, outline);
        // The outline is in user space and the transform is still set, so it is mapped once, by
        // the fill. If the outline is itself a rectangle, FillGeometry snaps it while stroke
        // adjustment is on.
        FillGeometry(outline, brush);
        return;
    }
    // A hairline is 0.75 device pixels wide whatever the transform.
    auto device = std::make_shared<Geometry>();
    // Transforming before widening keeps the pen equally wide in every direction under an uneven
    // scale. It also needs no conversion to user units, so there is no determinant test on this
    // path.
    geometry->Transform(c, device);
    auto outline = std::make_shared<Geometry>();
    device->Widen(0.75f, parameters, 0.25f, outline);
    // The outline was built in device pixels and must be filled without the transform.
    SetTransform(Matrix());
    FillGeometry(outline, brush);
    SetTransform(c);
}

void RenderTarget::StrokeRectangle(const Rect<float>& rect, const std::shared_ptr<Brush>& brush, float width,
                                   const StrokeParameters& parameters) {
    if (IsDegenerate(rect))
        return;
    Rect<float> r = rect;
    if (GetStrokeAdjustment()) {
        const Matrix c = GetTransform();
        // Either a scale or mirroring, or the same with a quarter turn: the cases in which the
        // sides stay parallel to the pixel grid.
        const bool axisAligned = (c.m12 == 0.0f && c.m21 == 0.0f) || (c.m11 == 0.0f && c.m22 == 0.0f);
        const float det = Determinant(c);
        // The way back to user space divides by the determinant: without
        // one the rectangle is stroked as given.
        if (axisAligned && std::fabs(det) > 0.0f && IsFiniteMatrix(c)) {
            Rect<float> d = c.TransformRect(rect);
            // Edges go to pixel centres, since a stroke lies half on each side of its path. An
            // edge at 2.3 moves to 2.5, where a line one pixel wide fills 2 to 3 exactly; centred
            // on 2 it would half cover two columns.
            d.left = std::floor(d.left) + 0.5f;
            d.top = std::floor(d.top) + 0.5f;
            d.right = std::floor(d.right) + 0.5f;
            d.bottom = std::floor(d.bottom) + 0.5f;
            // Back to user space, because StrokeGeometry applies the transform again and takes the
            // width in user units.
            r = InverseMatrix(c).TransformRect(d);
        }
    }
    StrokeGeometry(RectangleGeometry(r), brush, width, parameters);
}

void RenderTarget::StrokeEllipse(const Rect<float>& rect, const std::shared_ptr<Brush>& brush, float width,
                                 const StrokeParameters& parameters) {
    if (IsDegenerate(rect))
        return;
    auto g = std::make_shared<Geometry>();
    g->Ellipse(rect);
    StrokeGeometry(g, brush, width, parameters);
}

void RenderTarget::StrokeRoundRectangle(const Rect<float>& rect, float rx, float ry,
                                        const std::shared_ptr<Brush>& brush, float width,
                                        const StrokeParameters& parameters) {
    if (IsDegenerate(rect))
        return;
    auto g = std::make_shared<Geometry>();
    g->RoundRectangle(rect, rx, ry);
    StrokeGeometry(g, brush, width, parameters);
}

void RenderTarget::StrokeCircle(const Point<float>& centre, float radius, const std::shared_ptr<Brush>& brush,
                                float width, const StrokeParameters& parameters) {
    StrokeEllipse(Rect<float>(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius), brush,
                  width, parameters);
}

void RenderTarget::StrokeLine(const Point<float>& start, const Point<float>& end,
                              const std::shared_ptr<Brush>& brush, float width, const StrokeParameters& parameters) {
    // There is no IsDegenerate test, as a horizontal or vertical line rightly has no height or
    // width. The end points are not moved to pixel centres either, unlike the edges in
    // StrokeRectangle.
    auto g = std::make_shared<Geometry>();
    g->BeginFigure(start);
    g->LineTo(end);
    g->EndFigure();
    StrokeGeometry(g, brush, width, parameters);
}

// --- Bitmaps, gradients, masks, inversion

void RenderTarget::DrawBitmap(const std::shared_ptr<BitmapSource>& bitmap, float opacity) {
    // The negated comparison turns away a NaN opacity along with zero and negative ones.
    if (!bitmap || !(opacity > 0.0f))
        return;
    auto brush = std::make_shared<BitmapBrush>(bitmap, ExtendMode::Clamp, ExtendMode::Clamp, GetInterpolationMode());
    brush->SetOpacity(opacity);
    const Size<int> size = bitmap->GetSize();
    const Rect<float> r(0.0f, 0.0f, static_cast<float>(size.width), static_cast<float>(size.height));
    const Matrix c = GetTransform();
    // Brush transforms ignore the target's own, so the bitmap needs the current one to stay
    // aligned with the rectangle being filled.
    brush->SetTransform(c);
    if (GetStrokeAdjustment()) {
        Rect<float> device;
        if (RectangleGeometry(r)->IsRectangle(c, &device)) {
            // Drawn where the transform puts it, not snapped: the back end
            // would snap the rectangle itself while stroke adjustment is on.
            SetTransform(Matrix());
            SetStrokeAdjustment(false);
            m_target->FillGeometry(RectangleGeometry(device), brush);
            // This branch is entered only with stroke adjustment on, so true is the old value.
            SetStrokeAdjustment(true);
            SetTransform(c);
            return;
        }
    }
    // Reached with stroke adjustment off, or when the transform does not leave the rectangle a
    // rectangle. FillGeometry does not snap in either case.
    FillRectangle(r, brush);
}

void RenderTarget::DrawGradient(const std::shared_ptr<Gradient>& gradient, float opacity) {
    if (!gradient || !(opacity > 0.0f))
        return;
    const Matrix c = GetTransform();
    auto brush = std::make_shared<GradientBrush>(gradient);
    // The gradient keeps following user space through its brush, while the area filled is given in
    // device pixels. The transform therefore has to be read before it is reset below.
    brush->SetTransform(c);
    brush->SetOpacity(opacity);
    const Size<int> size = GetSize();
    SetTransform(Matrix());
    FillRectangle(Rect<float>(0.0f, 0.0f, static_cast<float>(size.width), static_cast<float>(size.height)), brush);
    SetTransform(c);
}

void RenderTarget::FillMask(const std::shared_ptr<BitmapSource>& mask, const std::shared_ptr<Brush>& brush) {
    if (!mask || !brush)
        return;
    auto maskBrush = std::make_shared<BitmapBrush>(mask, ExtendMode::Clamp, ExtendMode::Clamp, GetInterpolationMode());
    maskBrush->SetTransform(GetTransform());
    const Size<int> size = mask->GetSize();
    // The state bracket limits the shape mask to this one fill. The mask brush takes the current
    // transform, so mask pixels and the rectangle of the mask's size line up.
    PushState();
    // With the inverse, a mask alpha of 0.25 lets three quarters of the brush through, and a fully
    // opaque mask pixel lets none.
    SetShapeMask(maskBrush, SoftMaskType::InverseAlpha);
    FillRectangle(Rect<float>(0.0f, 0.0f, static_cast<float>(size.width), static_cast<float>(size.height)), brush);
    PopState();
}

void RenderTarget::InvertRectangle(const Rect<float>& rect) {
    const BlendMode::Enum mode = GetBlendMode();
    SetBlendMode(BlendMode::Difference);
    // Difference leaves the distance between backdrop and source. Against white, a channel at 0.2
    // becomes 0.8, and a second call brings it back to 0.2.
    FillRectangle(rect, std::make_shared<SolidBrush>(0xFFFFFFFFu));
    SetBlendMode(mode);
}

// --- Text

void RenderTarget::FillText(const std::shared_ptr<Font>& font, const std::wstring& text,
                            const std::shared_ptr<Brush>& brush) {
    if (!font)
        return;
    // Restored whole at the end instead of undoing each advance, so no rounding from the
    // translations stays in the caller's transform.
    const Matrix saved = GetTransform();
    for (const uint16_t glyph : font->GetGlyphIndexes(text)) {
        auto outline = std::make_shared<Geometry>();
        // ProcessOutline adds to this value, so it starts at zero for each glyph; the running
        // position is kept in the transform.
        Point<float> advance(0.0f, 0.0f);
        font->ProcessOutline(glyph, outline, &advance);
        FillTextGeometry(outline, brush);
        // Each outline has its origin at (0, 0), so moving the transform places the next glyph:
        // after advances of 7 and 5 the third one starts at x = 12. An empty outline draws
        // nothing, but its advance still counts.
        TranslateTransform(advance.x, advance.y);
    }
    SetTransform(saved);
}

// --- Bitmap render target

namespace {

std::shared_ptr<RenderTargetBase> SoftwareBackEnd(const std::shared_ptr<Bitmap>& bitmap) {
    // Tested before the surface is made, so a missing bitmap is reported under the name of the
    // bitmap target.
    if (!bitmap)
        GRAPHICS_THROW("BitmapRenderTarget", "No bitmap");
    return std::make_shared<SwRenderTarget>(std::make_shared<SwBitmapSurface>(bitmap));
}

}  // namespace

// The base is initialized before the member, so SoftwareBackEnd still sees the bitmap, which is
// moved from only afterwards.
BitmapRenderTarget::BitmapRenderTarget(std::shared_ptr<Bitmap> bitmap)
    : RenderTarget(SoftwareBackEnd(bitmap)),
      m_bitmap(std::move(bitmap)) {}

BitmapRenderTarget::~BitmapRenderTarget() = default;

}  // namespace Graphics
