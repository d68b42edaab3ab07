/*
 * Routes drawing calls to the current sub-target, which is either the root one bound to the
 * surface's texture or the innermost open layer. BeginPaint creates the root; EndPaint closes it
 * and presents the surface. In between, BeginLayer and EndLayer swap the current sub-target while
 * layerStack keeps the enclosing ones, innermost at the front. Transform, blend mode, masks and
 * clip belong to the sub-target, so they go when it goes. A layer that can't be created is counted
 * instead of opened, which keeps begin and end calls paired.
 */
#include <Graphics/GLDevice.h>
#include <Graphics/GLRenderTarget.h>
#include <Graphics/GLRenderTexture.h>
#include <Graphics/GLSubTarget.h>
#include <Graphics/GLSurface.h>

namespace Graphics {

GLRenderTarget::GLRenderTarget(std::shared_ptr<GLDevice> d, std::shared_ptr<GLSurface> s)
    : device(std::move(d)), surface(std::move(s)) {}

// Lets go of the texture before the surface that handed it out, and of the enclosing sub-targets
// before the current one.
GLRenderTarget::~GLRenderTarget() {
    surfaceTexture.reset();
    surface.reset();
    layerStack.clear();
    currentTarget.reset();
}

PixelFormat::Enum GLRenderTarget::GetPixelFormat() const { return surface->GetPixelFormat(); }
Size<int> GLRenderTarget::GetSize() const { return surface->GetSize(); }
float GLRenderTarget::GetDpiX() const { return surface->GetDpiX(); }
float GLRenderTarget::GetDpiY() const { return surface->GetDpiY(); }

// Outside a paint bracket the getters report a fresh state and the setters
// do nothing: there is no drawing target to hold them.
Matrix GLRenderTarget::GetTransform() const { return currentTarget ? currentTarget->GetTransform() : Matrix(); }

void GLRenderTarget::SetTransform(const Matrix& m) {
    if (!Guarded())
        currentTarget->SetTransform(m);
}

BlendMode::Enum GLRenderTarget::GetBlendMode() const {
    return currentTarget ? currentTarget->GetBlendMode() : BlendMode::Normal;
}

void GLRenderTarget::SetBlendMode(BlendMode::Enum mode) {
    if (!Guarded())
        currentTarget->SetBlendMode(mode);
}

InterpolationMode::Enum GLRenderTarget::GetInterpolationMode() const {
    return currentTarget ? currentTarget->GetInterpolationMode() : InterpolationMode::Nearest;
}

void GLRenderTarget::SetInterpolationMode(InterpolationMode::Enum mode) {
    if (!Guarded())
        currentTarget->SetInterpolationMode(mode);
}

bool GLRenderTarget::GetStrokeAdjustment() const { return currentTarget ? currentTarget->GetStrokeAdjustment() : true; }

void GLRenderTarget::SetStrokeAdjustment(bool adjust) {
    if (!Guarded())
        currentTarget->SetStrokeAdjustment(adjust);
}

// Brackets don't nest: a second call while one is open changes nothing, and a single EndPaint
// closes it.
void GLRenderTarget::BeginPaint() {
    if (!currentTarget)
        BeginPaintInternal();
}

void GLRenderTarget::BeginPaintInternal() {
    surfaceTexture = surface->BeginPaint();
    auto root = std::make_shared<GLBasicSubTarget>(device);
    // The colour target has to be in place before painting starts, because visible bounds and
    // flushing depend on it.
    root->SetColorTarget(surfaceTexture);
    currentTarget = root;
    currentTarget->BeginPaint();
}

void GLRenderTarget::EndPaintInternal() {
    // Layers still open are dropped uncomposited, so the next bracket
    // starts on the surface again.
    while (!layerStack.empty()) {
        // The front is the nearest parent, so the last one taken is the root. With layers A and B
        // open, current is B and the stack holds A, root; the loop ends on root.
        currentTarget = layerStack.front();
        layerStack.pop_front();
    }
    // A count left over from this bracket would swallow the first layers' EndLayer calls in the
    // next one.
    skippedLayers = 0;
    // Flushes the root's pending batch, so it must run while the surface texture is still held.
    currentTarget->EndPaint();
    currentTarget.reset();
    surfaceTexture.reset();
}

// Without an open bracket this just presents again. If the surface fails to end its paint, nothing
// is presented, but the bracket is already closed and a new BeginPaint can follow.
bool GLRenderTarget::EndPaint() {
    if (currentTarget) {
        EndPaintInternal();
        if (!surface->EndPaint())
            return false;
    }
    surface->Present();
    return surface->IsResourceValid();
}

void GLRenderTarget::Flush() {
    if (currentTarget)
        currentTarget->FlushBatch();
}

void GLRenderTarget::PushState() {
    if (currentTarget)
        currentTarget->PushState();
}

void GLRenderTarget::PopState() {
    if (currentTarget)
        currentTarget->PopState();
}

void GLRenderTarget::BeginLayer(const LayerParameters& parameters) {
    if (!currentTarget)
        return;
    // Layers inside a skipped one are skipped too, and counted so that each EndLayer finds its
    // partner. A failed layer with one nested inside counts to 2; two EndLayer calls bring it back
    // to 0, and the next one closes a real layer.
    if (skippedLayers > 0) {
        ++skippedLayers;
        return;
    }
    if (!CreateAndPushLayer(parameters))
        ++skippedLayers;
}

// Returns false with the stack and the current sub-target untouched when no layer comes back; the
// caller then counts it as skipped.
bool GLRenderTarget::CreateAndPushLayer(const LayerParameters& parameters) {
    std::shared_ptr<GLSubTarget> layer = currentTarget->CreateLayer(parameters);
    if (!layer)
        return false;
    layerStack.push_front(currentTarget);
    currentTarget = layer;
    currentTarget->BeginPaint();
    return true;
}

void GLRenderTarget::EndLayer() {
    if (skippedLayers > 0) {
        --skippedLayers;
        return;
    }
    // Without an open layer there is nothing to close.
    if (!currentTarget || layerStack.empty())
        return;
    // Flushes the layer's own batch first, so that its texture is complete when the parent
    // composites it.
    currentTarget->EndPaint();
    PopLayer();
}

// Makes the parent current again before compositing. The local pointer keeps the layer alive until
// FlushLayer has used it.
void GLRenderTarget::PopLayer() {
    std::shared_ptr<GLSubTarget> layer = currentTarget;
    std::shared_ptr<GLSubTarget> parent = layerStack.front();
    layerStack.pop_front();
    currentTarget = parent;
    parent->FlushLayer(layer);
}

void GLRenderTarget::Clear(const Color& color) {
    if (!Guarded())
        currentTarget->Clear(color);
}

void GLRenderTarget::SetOpacityMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) {
    if (!Guarded())
        currentTarget->SetOpacityMask(brush, type);
}

void GLRenderTarget::SetShapeMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) {
    if (!Guarded())
        currentTarget->SetShapeMask(brush, type);
}

void GLRenderTarget::ClipGeometry(const std::shared_ptr<Geometry>& geometry) {
    if (!Guarded())
        currentTarget->ClipGeometry(geometry);
}

void GLRenderTarget::FillGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<Brush>& brush) {
    if (!Guarded())
        currentTarget->FillGeometry(geometry, brush);
}

void GLRenderTarget::FillTextGeometry(const std::shared_ptr<Geometry>& geometry,
                                      const std::shared_ptr<Brush>& brush) {
    if (Guarded())
        return;
    // Text is filled with stroke adjustment off and the glyph grid on. Both former values are kept
    // here and put back on the normal and the throwing path, so later fills don't inherit them.
    const bool adjust = GetStrokeAdjustment();
    SetStrokeAdjustment(false);
    // Holds on to this sub-target, so the grid flag is restored on the very object it was changed
    // on.
    const std::shared_ptr<GLSubTarget> target = currentTarget;
    const bool glyphs = target->GetGlyphGrid();
    target->SetGlyphGrid(true);
    try {
        target->FillGeometry(geometry, brush);
    } catch (...) {
        target->SetGlyphGrid(glyphs);
        SetStrokeAdjustment(adjust);
        throw;
    }
    target->SetGlyphGrid(glyphs);
    SetStrokeAdjustment(adjust);
}

}  // namespace Graphics
