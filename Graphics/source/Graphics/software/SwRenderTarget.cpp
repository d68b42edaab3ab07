/*
 * Forwards drawing to a sub target that paints into the surface's bitmap; the sub target lives
 * from BeginPaint to EndPaint, and outside that pair drawing calls silently do nothing. Transform,
 * blend mode, interpolation and stroke adjustment are also kept here, so values set before
 * BeginPaint reach the sub target it makes. Getters ask the sub target while there is one, since
 * layers and PopState change its current state.
 */
#include <Graphics/Runtime.h>
#include <Graphics/SwRenderTarget.h>

namespace Graphics {

SwRenderTarget::SwRenderTarget(std::shared_ptr<SwSurface> surface) : surface(std::move(surface)) {}

SwRenderTarget::~SwRenderTarget() = default;

Matrix SwRenderTarget::GetTransform() const { return subTarget ? subTarget->GetTransform() : transform; }

void SwRenderTarget::SetTransform(const Matrix& m) {
    if (subTarget)
        subTarget->SetTransform(m);
    // The copy takes m even where the sub target refuses it, as it does inside a layer whose
    // matrix has no inverse; GetTransform then still reports the old one.
    transform = m;
}

BlendMode::Enum SwRenderTarget::GetBlendMode() const { return subTarget ? subTarget->GetBlendMode() : blendMode; }

void SwRenderTarget::SetBlendMode(BlendMode::Enum mode) {
    if (subTarget)
        subTarget->SetBlendMode(mode);
    blendMode = mode;
}

InterpolationMode::Enum SwRenderTarget::GetInterpolationMode() const {
    return subTarget ? subTarget->GetInterpolationMode() : interpolationMode;
}

void SwRenderTarget::SetInterpolationMode(InterpolationMode::Enum mode) {
    if (subTarget)
        subTarget->SetInterpolationMode(mode);
    interpolationMode = mode;
}

bool SwRenderTarget::GetStrokeAdjustment() const {
    return subTarget ? subTarget->GetStrokeAdjustment() : strokeAdjustment;
}

void SwRenderTarget::SetStrokeAdjustment(bool adjust) {
    if (subTarget)
        subTarget->SetStrokeAdjustment(adjust);
    strokeAdjustment = adjust;
}

void SwRenderTarget::BeginPaint() {
    const Size<int> size = GetSize();
    paintBitmap = surface->BeginPaint();
    const PixelFormat::Enum format = paintBitmap ? paintBitmap->GetPixelFormat() : PixelFormat::Enum(0);
    if (format != PixelFormat::ARGB8p && format != PixelFormat::XRGB8)
        GRAPHICS_THROW("BeginPaint", "Unsuported pixel format");
    LayerParameters parameters;
    parameters.bounds = Rect<float>(0.0f, 0.0f, static_cast<float>(size.width), static_cast<float>(size.height));
    auto basic = std::make_shared<SwBasicSubTarget>(Rect<int>(0, 0, size.width, size.height), parameters, Matrix(),
                                                    surface->GetDpiX(), surface->GetDpiY());
    // Goes before any clip or PushState: it reaches the clipping of the states that exist, and
    // later states copy theirs.
    basic->SetDeviceOrigin(deviceOrigin);
    basic->SetBlendMode(blendMode);
    basic->SetTransform(transform);
    basic->SetInterpolationMode(interpolationMode);
    basic->SetStrokeAdjustment(strokeAdjustment);
    // Only stores the bitmap as the colour target; its pixels are not cleared here.
    basic->InitLayer(paintBitmap);
    subTarget = std::move(basic);
}

bool SwRenderTarget::EndPaint() {
    surface->EndPaint();
    surface->Present();
    // Layers still open are dropped without being composited, so EndLayer must come first.
    // deviceOrigin is not reset and serves the next BeginPaint too.
    subTarget.reset();
    transform = Matrix();
    blendMode = BlendMode::Normal;
    interpolationMode = InterpolationMode::Nearest;
    strokeAdjustment = true;
    return true;
}

bool SwRenderTarget::SetDeviceOrigin(const Point<int>& origin) {
    deviceOrigin = origin;
    return true;
}

void SwRenderTarget::Flush() { surface->Present(); }

void SwRenderTarget::PushState() {
    if (subTarget)
        subTarget->PushState();
}

void SwRenderTarget::PopState() {
    if (!subTarget)
        return;
    subTarget->PopState();
    blendMode = subTarget->GetBlendMode();
    transform = subTarget->GetTransform();
    interpolationMode = subTarget->GetInterpolationMode();
    strokeAdjustment = subTarget->GetStrokeAdjustment();
}

void SwRenderTarget::BeginLayer(const LayerParameters& parameters) {
    if (subTarget)
        subTarget->BeginLayer(parameters);
}

// Composites the innermost layer with its parent's blend mode and clip. The sub target refreshes
// the clip itself, so no PreEvent is needed; with no layer open nothing happens.
void SwRenderTarget::EndLayer() {
    if (subTarget)
        subTarget->EndLayer();
}

void SwRenderTarget::Clear(const Color& color) {
    if (subTarget)
        subTarget->Clear(color);
}

void SwRenderTarget::SetOpacityMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) {
    if (subTarget)
        subTarget->SetOpacityMask(brush, type);
}

void SwRenderTarget::SetShapeMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) {
    if (subTarget)
        subTarget->SetShapeMask(brush, type);
}

void SwRenderTarget::ClipGeometry(const std::shared_ptr<Geometry>& geometry) {
    if (subTarget)
        subTarget->ClipGeometry(geometry);
}

void SwRenderTarget::FillGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<Brush>& brush) {
    if (!subTarget)
        return;
    // Fills clip by the clipping PreEvent last noted, not by the current state's: without this
    // call, a fill after PopState would still use the popped state's clip.
    subTarget->PreEvent();
    subTarget->FillGeometry(geometry, brush);
}

namespace {

// Text fills: no stroke adjustment, and the glyph grid; both put back after.
class TextFillScope {
public:
    explicit TextFillScope(SwSubTarget& target)
        : target_(target), adjust_(target.GetStrokeAdjustment()), glyphs_(target.GetGlyphGrid()) {
        target_.SetStrokeAdjustment(false);
        target_.SetGlyphGrid(true);
    }
    // Runs also when a fill throws. The setters reach the innermost layer's current state, so
    // layers and states must not be opened or closed within the scope.
    ~TextFillScope() {
        target_.SetStrokeAdjustment(adjust_);
        target_.SetGlyphGrid(glyphs_);
    }
    TextFillScope(const TextFillScope&) = delete;
    TextFillScope& operator=(const TextFillScope&) = delete;

private:
    SwSubTarget& target_;
    bool adjust_;
    bool glyphs_;
};

}  // namespace

void SwRenderTarget::FillTextGeometry(const std::shared_ptr<Geometry>& geometry,
                                      const std::shared_ptr<Brush>& brush) {
    if (!subTarget)
        return;
    subTarget->PreEvent();
    const TextFillScope scope(*subTarget);
    subTarget->FillGeometry(geometry, brush);
}

void SwRenderTarget::FillGlyphs(const std::vector<GlyphItem>& glyphs, const std::shared_ptr<Brush>& brush) {
    if (!subTarget)
        return;
    subTarget->PreEvent();
    const TextFillScope scope(*subTarget);
    // False means nothing was drawn yet, so the outline can be filled without painting twice. It
    // happens for rotated text, overlapping glyphs or origins off the quarter-pixel grid: x =
    // 10.25 is on it, 10.3 is not.
    if (!subTarget->FillGlyphs(glyphs, brush)) {
        const std::shared_ptr<Geometry> outline = GlyphRunOutline(glyphs);
        if (!outline->IsEmpty())
            subTarget->FillGeometry(outline, brush);
    }
}

void SwRenderTarget::Present() {
    surface->EndPaint();
    surface->Present();
}

}  // namespace Graphics
