/*
 * Turns fills into batches of triangles and draws a batch when the next fill can't join it.
 * FillGeometry makes a colour source from the brush, ProcessGeometry extends or replaces the batch
 * and rasterises into the vertex buffer, and FlushBatch draws what has gathered and empties the
 * buffer. The batch keeps its own copy of the state it needs, so setters can change the current
 * state while triangles are pending. Painting runs between BeginPaint and EndPaint, which also
 * open and close a device frame.
 */
#include <Graphics/GLClipping.h>
#include <Graphics/GLColorSource.h>
#include <Graphics/GLDevice.h>
#include <Graphics/GLPipeline.h>
#include <Graphics/GLRasterizationSink.h>
#include <Graphics/GLRenderTexture.h>
#include <Graphics/GLSubTarget.h>
#include <Graphics/GLVertexBuffer.h>
#include <Graphics/Rasterizer.h>
#include <Graphics/SwTypes.h>

#include <algorithm>
#include <mutex>

namespace Graphics {

namespace {

// The default visible rectangle runs from -32768 to 32767 on both axes, so in practice the colour
// target's size sets the limit.
constexpr int32_t kVisibleLimit = 32767;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr float kHalfHeight = 0.5f;

std::mutex& HookMutex() {
    static std::mutex mutex;
    return mutex;
}

GLSubTarget::BatchHook& Hook() {
    static GLSubTarget::BatchHook hook;
    return hook;
}

bool Overlap(const Rect<float>& a, const Rect<float>& b) {
    // The comparisons are strict: rectangles that merely share an edge, such as 0 to 10 and 10 to
    // 20, don't overlap.
    return a.left < b.right && a.top < b.bottom && b.left < a.right && b.top < a.bottom;
}

bool SameClipping(const std::shared_ptr<GLClipping>& a, const std::shared_ptr<GLClipping>& b) {
    // Covers the same object and two nulls; with a single null the clippings differ.
    if (a == b)
        return true;
    return a && b && a->IsEqual(b);
}

}  // namespace

void GLSubTarget::SetBatchHook(BatchHook hook) {
    std::lock_guard<std::mutex> lock(HookMutex());
    Hook() = std::move(hook);
}

// ------------------------------------------------------------------- Batch

void GLSubTarget::Batch::Reset(const GLState& state, std::shared_ptr<GLColorSource> source,
                               std::shared_ptr<GLMaskSource> mask) {
    // The bound means nothing until fillBounds has an entry.
    bound = Rect<float>(0, 0, 0, 0);
    fillBounds.clear();
    colorSource = std::move(source);
    fillMask = std::move(mask);
    blendMode = state.blendMode;
    // An equal clipping is kept. Otherwise it is cloned, since the state's own object may gain
    // geometry while this batch still waits to be drawn.
    if (!(clipping && state.clipping && clipping->IsEqual(state.clipping)))
        clipping = state.clipping ? state.clipping->Clone() : nullptr;
    opacityMask = state.opacityMask;
    shapeMask = state.shapeMask;
}

// Masks are compared by pointer, so setting the same brush as a mask again ends the batch, while
// clippings are compared by content.
bool GLSubTarget::Batch::CanContinueWithState(const GLState& state) const {
    return blendMode == state.blendMode && opacityMask == state.opacityMask && shapeMask == state.shapeMask &&
           SameClipping(clipping, state.clipping);
}

// The mask depends on the target's size and resolution, so it is fetched at flush time and not in
// Reset.
void GLSubTarget::Batch::UpdateClipSource(const std::shared_ptr<GLTexture>& target) {
    clipMask = clipping ? clipping->GetMaskSource(target->GetSize(), target->GetDpiX(), target->GetDpiY()) : nullptr;
}

// Absent sources are skipped and so don't limit the result. Fill, clip and shape masks all go into
// the shape, the opacity mask into the opacity.
void GLSubTarget::Batch::SendToPipeline(GLPipeline& pipeline, const Matrix& m) const {
    pipeline.SetBlendMode(blendMode);
    if (colorSource)
        pipeline.MultiplyColor(colorSource, m);
    if (fillMask)
        pipeline.MultiplyShape(fillMask, m);
    if (clipMask)
        pipeline.MultiplyShape(clipMask, m);
    if (shapeMask)
        pipeline.MultiplyShape(shapeMask, m);
    if (opacityMask)
        pipeline.MultiplyOpacity(opacityMask, m);
}

// The joint bound is a quick way out; as it also spans gaps, the single fills decide. With fills
// at 0 to 10 and 90 to 100, one at 50 to 60 lies within the bound but overlaps neither.
bool GLSubTarget::Batch::OverlapsFill(const Rect<float>& b) const {
    if (fillBounds.empty() || !Overlap(bound, b))
        return false;
    return std::any_of(fillBounds.begin(), fillBounds.end(), [&b](const Rect<float>& r) { return Overlap(r, b); });
}

// --------------------------------------------------------------- GLSubTarget

GLSubTarget::GLSubTarget(std::shared_ptr<GLDevice> d)
    : device(std::move(d)),
      state(std::make_shared<GLState>(device)),
      visibleRect(-kVisibleLimit - 1, -kVisibleLimit - 1, kVisibleLimit, kVisibleLimit),
      vertexBuffer(std::make_shared<GLVertexBuffer>(device)) {}

GLSubTarget::~GLSubTarget() = default;

// Maps geometry to this target's own pixels: the state's transform first, then the placement.
Matrix GLSubTarget::GetLocalTransform() const {
    return placement.IsIdentity() ? state->transform : GLThen(state->transform, placement);
}

// The part of the mapping that callers don't set: the placement, then the shift by this target's
// origin.
Matrix GLSubTarget::GetParentTransform() const {
    return GLThen(placement, Matrix::Translation(float(origin.x), float(origin.y)));
}

Matrix GLSubTarget::GetTransform() const {
    return GLThen(GetLocalTransform(), Matrix::Translation(float(origin.x), float(origin.y)));
}

// Takes out the placement and origin that GetTransform adds, so a getter returns what was set.
// With an origin of (100, 50) and no placement, a shift to (130, 60) is stored as (30, 10). The
// placement must be invertible.
void GLSubTarget::SetTransform(const Matrix& m) { state->transform = GLThen(m, InverseMatrix(GetParentTransform())); }

// Saves a clone, because the setters go on changing the current object.
void GLSubTarget::PushState() { savedStates.push_back(state->Clone()); }

void GLSubTarget::PopState() {
    // A pop without a matching push is ignored. No flush is needed when the state changes, as the
    // next fill is checked against the batch.
    if (savedStates.empty())
        return;
    state = savedStates.back();
    savedStates.pop_back();
}

void GLSubTarget::BeginPaint() {
    state = std::make_shared<GLState>(device);
    device->StartFrame();
}

void GLSubTarget::EndPaint() {
    // Pending triangles have to be drawn while the device frame is still open.
    FlushBatch();
    device->EndFrame();
    savedStates.clear();
    state = std::make_shared<GLState>(device);
}

uint32_t GLSubTarget::GetBatchTriangles() const { return vertexBuffer ? vertexBuffer->GetPrimitiveCount() : 0; }

bool GLSubTarget::HasVerticesToFlush() const { return GetBatchTriangles() > 0; }

void GLSubTarget::FlushBatch() {
    // Drawing takes triangles, at least one fill with an area, and a target to draw on.
    if (HasVerticesToFlush() && !batch.fillBounds.empty() && colorTarget) {
        try {
            // Must precede the drawing, as SendToPipeline reads the clip mask set here.
            batch.UpdateClipSource(colorTarget);
            {
                std::lock_guard<std::mutex> lock(HookMutex());
                if (Hook())
                    Hook()(*this);
            }
            FlushBatchInternal();
        } catch (const Exception&) {
            // The batch is lost; painting goes on.
        }
    }
    // Vertices of fills that bounded nothing must not join the next batch.
    if (vertexBuffer)
        vertexBuffer->Clear();
    // Reached with an empty batch too, and after a failed one.
    device->AdvanceFrame();
}

// Cuts the visible rectangle to the colour target. A target of 800 by 600 with the default
// rectangle gives 0, 0, 800, 600; no target or no common area gives an empty rectangle.
Rect<float> GLSubTarget::GetVisibleBound() const {
    const Size<int> size = colorTarget ? colorTarget->GetSize() : Size<int>(0, 0);
    const int w = size.width, h = size.height;
    const Rect<int>& v = visibleRect;
    if (v.right <= 0 || v.bottom <= 0 || v.left >= w || v.top >= h)
        return Rect<float>(0, 0, 0, 0);
    return Rect<float>(float(std::max(v.left, 0)), float(std::max(v.top, 0)), float(std::min(v.right, w)),
                       float(std::min(v.bottom, h)));
}

void GLSubTarget::Clear(const Color& color) {
    // A clear replaces what was drawn before it, as on the software back end.
    FlushBatch();
    if (!colorTarget)
        return;
    device->AcquireExclusiveAccess();
    try {
        // Targets hold premultiplied colour: (1, 0.5, 0) at alpha 0.5 is stored as (0.5, 0.25, 0,
        // 0.5).
        colorTarget->ColorFill(nullptr, Color(color.r * color.a, color.g * color.a, color.b * color.a, color.a));
        // A cleared group has no shape yet, as on the software back end.
        if (auto layer = dynamic_cast<GLLayerSubTarget*>(this); layer && layer->GetShape())
            layer->GetShape()->ColorFill(nullptr, Color(0, 0, 0, 0));
    } catch (...) {
        // Exclusive access has to be given back on this path too before the exception goes on.
        device->ReleaseExclusiveAccess();
        throw;
    }
    device->ReleaseExclusiveAccess();
}

void GLSubTarget::SetOpacityMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) {
    if (!brush) {
        state->opacityMask.reset();
        return;
    }
    const Matrix toSurface = Matrix::Translation(float(origin.x), float(origin.y));
    // The source spans the whole visible area because the fills it will mask aren't known yet. The
    // new mask object also makes the next fill start a new batch.
    if (auto source = GLColorSourceFactory::Create(device, toSurface, GetVisibleBound(), brush))
        state->opacityMask = std::make_shared<GLMaskSource>(source, type);
}

void GLSubTarget::SetShapeMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) {
    if (!brush) {
        state->shapeMask.reset();
        return;
    }
    const Matrix toSurface = Matrix::Translation(float(origin.x), float(origin.y));
    if (auto source = GLColorSourceFactory::Create(device, toSurface, GetVisibleBound(), brush))
        state->shapeMask = std::make_shared<GLMaskSource>(source, type);
}

void GLSubTarget::ClipGeometry(const std::shared_ptr<Geometry>& geometry) {
    // The current transform is worked into the clip now, so a later SetTransform doesn't move it.
    if (geometry)
        state->ClipGeometry(geometry, placement);
}

void GLSubTarget::FillGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<Brush>& brush) {
    if (!geometry || !brush)
        return;
    const Rect<float> b = geometry->GetBound(GetLocalTransform());
    const Rect<float> v = GetVisibleBound();
    if (!Overlap(b, v))
        return;
    // Limits the colour source to the visible part: a bound from -20 to 50 on a target starting at
    // 0 asks for 0 to 50.
    const Rect<float> r(std::max(b.left, v.left), std::max(b.top, v.top), std::min(b.right, v.right),
                        std::min(b.bottom, v.bottom));
    const Matrix toSurface = Matrix::Translation(float(origin.x), float(origin.y));
    if (auto source = GLColorSourceFactory::Create(device, toSurface, r, brush))
        ProcessGeometry(geometry, source, nullptr);
}

void GLSubTarget::ProcessGeometry(const std::shared_ptr<Geometry>& geometry,
                                  const std::shared_ptr<GLColorSource>& source,
                                  const std::shared_ptr<GLMaskSource>& fillMask) {
    const Matrix m = GetLocalTransform();
    const Rect<float> b = geometry->GetBound(m);
    const Rect<float> v = GetVisibleBound();
    if (!Overlap(b, v))
        return;
    // The order matters: the waiting triangles need the old source, masks and blend mode, so they
    // are flushed before Reset replaces these.
    if (!CanContinueBatch(source, b)) {
        FlushBatch();
        batch.Reset(*state, source, fillMask);
    }
    // A fill without width or height leaves no bound; a batch made of such fills alone is
    // discarded by FlushBatch.
    if (b.Width() != 0 && b.Height() != 0) {
        // The first fill sets the bound instead of joining it with the zero rectangle from Reset;
        // otherwise a fill at 40 to 60 would give 0 to 60.
        if (batch.fillBounds.empty())
            batch.bound = b;
        else
            batch.bound = Rect<float>(std::min(batch.bound.left, b.left), std::min(batch.bound.top, b.top),
                                      std::max(batch.bound.right, b.right), std::max(batch.bound.bottom, b.bottom));
        batch.fillBounds.push_back(b);
    }
    // Asked for after a possible Reset, so that the colour suits the batch these vertices join.
    const uint32_t color = GetColorForNextBatch(source).ToABGR();
    RasterizeGeometry(geometry, m, v, state->strokeAdjustment,
                      std::make_shared<GLRasterizationSink>(vertexBuffer, color, kHalfHeight),
                      state->glyphGrid ? kGlyphGridShift : kStandardGridShift);
}

// Takes its resolution from the colour target, which must therefore be set.
std::shared_ptr<GLRenderTexture> GLSubTarget::CreateIntermediateTarget(const Size<int>& size,
                                                                       PixelFormat::Enum format) const {
    return std::make_shared<GLRenderTexture>(device, size, format, colorTarget->GetDpiX(), colorTarget->GetDpiY());
}

std::shared_ptr<GLVertexBuffer> GLSubTarget::CreateRectVertexSource(const Rect<int>& r) const {
    auto vertices = std::make_shared<GLVertexBuffer>(device);
    // Opaque white is neutral when multiplied, so the vertices don't tint what is drawn through
    // them. The corners go left to right, top row first.
    vertices->AddVertex(Point<float>(float(r.left), float(r.top)), kOpaqueWhite);
    vertices->AddVertex(Point<float>(float(r.right), float(r.top)), kOpaqueWhite);
    vertices->AddVertex(Point<float>(float(r.left), float(r.bottom)), kOpaqueWhite);
    vertices->AddVertex(Point<float>(float(r.right), float(r.bottom)), kOpaqueWhite);
    return vertices;
}

std::shared_ptr<GLRenderTexture> GLSubTarget::CreateShapeMaskFromBatchedVertices(const Matrix& m,
                                                                                 const Size<int>& size) {
    auto shape = CreateIntermediateTarget(size, PixelFormat::ARGB8);
    // A new texture's contents are undefined, and the triangles may cover just part of it.
    shape->ColorFill(nullptr, Color(0, 0, 0, 0));
    GLPipeline pipeline(device);
    pipeline.SetColorTarget(shape);
    // Maps pixels to the GL's -1 to 1 range after m: for a width of 200, x = 0 gives -1, 100 gives
    // 0 and 200 gives 1. Neither side of the size may be zero.
    pipeline.SetTransform(
        GLThen(m, Matrix(2.0f / float(size.width), 0, 0, 2.0f / float(size.height), -1.0f, -1.0f)));
    // The batch's vertices are used but not cleared, so they can be drawn again afterwards.
    pipeline.SetVertexSource(vertexBuffer);
    pipeline.SetBlendMode(BlendMode::Normal);
    pipeline.Execute();
    return shape;
}

// Does what the batch's own method does, but for a clipping passed in, and needs a colour target
// if that clipping isn't null.
void GLSubTarget::UpdateClipSource(const std::shared_ptr<GLClipping>& clipping) {
    batch.clipMask = clipping ? clipping->GetMaskSource(colorTarget->GetSize(), colorTarget->GetDpiX(),
                                                        colorTarget->GetDpiY())
                              : nullptr;
}

}  // namespace Graphics
