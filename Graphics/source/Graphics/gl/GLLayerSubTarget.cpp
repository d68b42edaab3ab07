/*
 * Paints a group into textures of its own and brings the result back to the parent. CreateLayer
 * cuts the group to the parent's pixels and prepares colour, shape and, unless isolated, a copy of
 * the backdrop. Inside the layer, FlushBatchInternal composes a batch into small intermediate
 * targets and copies colour and shape back together. EndPaint then turns the gathered colour into
 * the group's result, which FlushLayer paints on the parent through the shape, so EndPaint has to
 * come before FlushLayer.
 */
#include <Graphics/GLColorSource.h>
#include <Graphics/GLDevice.h>
#include <Graphics/GLPipeline.h>
#include <Graphics/GLRenderTexture.h>
#include <Graphics/GLSubTarget.h>
#include <Graphics/GLVertexBuffer.h>

#include <algorithm>

namespace Graphics {

namespace {

// Touching an edge is no overlap: in a target 100 wide, a left side of 100 fails. NaN bounds fail
// too.
bool OverlapsTarget(const Rect<float>& b, const Size<int>& size) {
    return b.Width() != 0 && b.Height() != 0 && b.left < float(size.width) && b.top < float(size.height) &&
           0 < b.right && 0 < b.bottom;
}

// Takes 0 to -1 and the full size to 1, with row 0 at -1. The size must not be zero.
Matrix ToClip(const Size<int>& size) {
    return Matrix(2.0f / float(size.width), 0, 0, 2.0f / float(size.height), -1.0f, -1.0f);
}

Matrix ToUnit(const Size<int>& size) { return Matrix::Scale(1.0f / float(size.width), 1.0f / float(size.height)); }

float ClampedOpacity(float o) {
    if (!(o > 0.0f))
        return 0.0f;
    return o < 1.0f ? o : 1.0f;
}

}  // namespace

// ------------------------------------------------------- layer creation

std::shared_ptr<GLSubTarget> GLSubTarget::CreateLayer(const LayerParameters& parameters) {
    // Pending drawing must reach the colour target first, or a backdrop copied from it below would
    // lack it.
    FlushBatch();
    if (!colorTarget)
        return {};
    const Size<int> parentSize = colorTarget->GetSize();
    const AxisAlignedPlacement placed = ComputeAxisAlignedPlacement(parentSize, parameters.bounds, GetLocalTransform());
    const Rect<int> r = placed.bounds;
    // No layer is made when the group covers no pixel of the parent. FlushLayer accepts the empty
    // pointer and does nothing.
    if (r.Width() <= 0 || r.Height() <= 0 || !IsFiniteMatrix(placed.transform))
        return {};
    const Size<int> size(r.Width(), r.Height());
    auto layer = std::make_shared<GLLayerSubTarget>(device, parameters);
    layer->SetPlacement(placed.transform);
    // Origins add up through nested layers: a parent at 100 with a group starting at its pixel 20
    // gives 120. FlushLayer subtracts the parent's origin to get 20 back.
    layer->SetOrigin(Point<int>(origin.x + r.left, origin.y + r.top));
    layer->SetVisibleRect(Rect<int>(0, 0, size.width, size.height));

    const float dpiX = colorTarget->GetDpiX(), dpiY = colorTarget->GetDpiY();
    auto color = std::make_shared<GLRenderTexture>(device, size, PixelFormat::ARGB8p, dpiX, dpiY);
    if (parameters.isolated) {
        color->ColorFill(nullptr, Color(0, 0, 0, 0));
    } else {
        // Inside a knockout group every object meets the group's own
        // backdrop, a layer opened there included.
        std::shared_ptr<GLTexture> below = colorTarget;
        bool transparent = false;
        if (auto parent = dynamic_cast<GLLayerSubTarget*>(this); parent && parent->GetParameters().knockout) {
            // An isolated knockout parent has no backdrop, so the new layer starts on transparent
            // black. Otherwise the backdrop has the size of the parent's colour target, and r is
            // valid in both.
            below = parent->GetBackdrop();
            transparent = !below;
        }
        auto backdrop = std::make_shared<GLRenderTexture>(device, size, PixelFormat::ARGB8p, dpiX, dpiY);
        if (transparent)
            backdrop->ColorFill(nullptr, Color(0, 0, 0, 0));
        else
            backdrop->CopyFromTexture(nullptr, below, &r);
        // The colour starts from the backdrop and changes with painting. The separate copy keeps
        // the untouched backdrop for composing batches and for EndPaint.
        color->CopyFromTexture(nullptr, backdrop, nullptr);
        layer->SetBackdrop(backdrop);
    }
    layer->SetColorTarget(color);
    auto shape = std::make_shared<GLRenderTexture>(device, size, PixelFormat::ARGB8, dpiX, dpiY);
    // Zero shape means that nothing has been painted yet.
    shape->ColorFill(nullptr, Color(0, 0, 0, 0));
    layer->SetShape(shape);
    return layer;
}

void GLSubTarget::FlushLayer(const std::shared_ptr<GLSubTarget>& ended) {
    auto layer = std::dynamic_pointer_cast<GLLayerSubTarget>(ended);
    if (!layer || !layer->GetColorTarget() || !layer->GetShape())
        return;
    const Size<int> size = layer->GetColorTarget()->GetSize();
    const float dx = float(layer->GetOrigin().x - origin.x), dy = float(layer->GetOrigin().y - origin.y);
    // From parent pixels to the layer's 0..1 range: with an offset of 20 and a layer 40 wide, x =
    // 30 gives 0.25.
    const Matrix toLayer = GLThen(Matrix::Translation(-dx, -dy), ToUnit(size));
    const float o = ClampedOpacity(layer->GetParameters().opacity);
    auto colorSource = std::make_shared<GLColorSource>();
    colorSource->color = Color(o, o, o, o);
    colorSource->texture = layer->GetColorTarget();
    colorSource->transform = toLayer;
    auto shapeSource = std::make_shared<GLColorSource>();
    shapeSource->texture = layer->GetShape();
    shapeSource->transform = toLayer;
    // The shape's colour channels, read as luminosity, weight the group, while its opacity is
    // already in the colour source.
    auto fillMask = std::make_shared<GLMaskSource>(shapeSource, SoftMaskType::Luminosity);
    auto rectangle = std::make_shared<Geometry>();
    rectangle->Rectangle(layer->GetParameters().bounds);
    const bool adjust = GetStrokeAdjustment();
    // Switched off for this one rectangle; the caller's setting is put back afterwards.
    SetStrokeAdjustment(false);
    ProcessGeometry(rectangle, colorSource, fillMask);
    SetStrokeAdjustment(adjust);
}

// ------------------------------------------------------------- the layer

GLLayerSubTarget::GLLayerSubTarget(std::shared_ptr<GLDevice> device, const LayerParameters& parameters)
    : GLSubTarget(std::move(device)), parameters(parameters) {}

// A batch is composed in one step from one coverage mask, so a fill that overlaps it must start
// another batch to be composed over the first. Sources are compared by pointer, and a batch with a
// fill mask takes no more triangles.
bool GLLayerSubTarget::CanContinueBatch(const std::shared_ptr<GLColorSource>& source, const Rect<float>& b) const {
    return GetBatchTriangles() < kMaxBatchTriangles && !batch.fillMask && batch.CanContinueWithState(*state) &&
           batch.colorSource == source && !batch.OverlapsFill(b);
}

// White for any source: the paint comes from the batch's colour source, and the vertices serve to
// build the coverage.
Color GLLayerSubTarget::GetColorForNextBatch(const std::shared_ptr<GLColorSource>&) { return Color(1, 1, 1, 1); }

void GLLayerSubTarget::FlushBatchInternal() {
    const Size<int> size = colorTarget->GetSize();
    const Rect<float> b = batch.bound;
    if (!OverlapsTarget(b, size))
        return;
    // The batch's bound is already in layer pixels, hence the identity matrix.
    const AxisAlignedPlacement placed = ComputeAxisAlignedPlacement(size, b, Matrix());
    const Rect<int> r = placed.bounds;
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    const Size<int> part(r.Width(), r.Height());
    const std::shared_ptr<GLRenderTexture> coverage = CreateShapeMaskFromBatchedVertices(placed.transform, part);
    // The pipeline samples the layer's colour and shape, and reading a texture while drawing into
    // it is undefined in GL, so the output goes to separate targets. They begin as copies, so
    // pixels left alone return unchanged.
    const std::shared_ptr<GLRenderTexture> newColor = CreateIntermediateTarget(part, PixelFormat::ARGB8p);
    newColor->CopyFromTexture(nullptr, colorTarget, &r);
    const std::shared_ptr<GLRenderTexture> newShape = CreateIntermediateTarget(part, PixelFormat::ARGB8);
    newShape->CopyFromTexture(nullptr, shape, &r);

    // Takes a pixel of the part to the layer's 0..1 range: with r.left at 20 and a layer 100 wide,
    // x = 5 gives 0.25.
    const Matrix partToUnit =
        GLThen(Matrix::Translation(float(r.left), float(r.top)), ToUnit(size));
    GLPipeline::Composition composition;
    if (parameters.isolated) {
        composition.kind = parameters.knockout ? CompositionKind::IsolatedKnockoutLayer : CompositionKind::IsolatedLayer;
    } else {
        composition.kind = parameters.knockout ? CompositionKind::KnockoutLayer : CompositionKind::Layer;
        composition.backdrop = backdrop;
        composition.backdropTransform = partToUnit;
    }
    composition.groupColor = colorTarget;
    composition.groupShape = shape;
    composition.groupTransform = partToUnit;

    GLPipeline pipeline(device);
    pipeline.SetupComposition(composition);
    pipeline.SetColorTarget(newColor);
    pipeline.SetShapeTarget(newShape);
    pipeline.SetTransform(ToClip(part));
    pipeline.MultiplyShape(std::make_shared<GLMaskSource>(coverage, SoftMaskType::Alpha), ToUnit(part));
    // The translation leads from part pixels back to layer pixels, the space in which the batch
    // was recorded.
    batch.SendToPipeline(pipeline, Matrix::Translation(float(r.left), float(r.top)));
    pipeline.SetVertexSource(CreateRectVertexSource(Rect<int>(0, 0, part.width, part.height)));
    pipeline.Execute();
    const Point<int> at(r.left, r.top);
    // Colour and shape are copied back as a pair, because the next batch reads both and they must
    // describe the same painting.
    colorTarget->CopyFromTexture(&at, newColor, nullptr);
    shape->CopyFromTexture(&at, newShape, nullptr);
}

// Meant to run once per layer: the result replaces the gathered colour, and a second run would
// take that result for its input.
void GLLayerSubTarget::EndPaint() {
    GLSubTarget::EndPaint();
    const Size<int> size = colorTarget->GetSize();
    const std::shared_ptr<GLRenderTexture> result = CreateIntermediateTarget(size, PixelFormat::ARGB8p);
    result->ColorFill(nullptr, Color(0, 0, 0, 0));
    GLPipeline::Composition composition;
    if (parameters.isolated) {
        composition.kind = CompositionKind::IsolatedLayerResult;
    } else {
        composition.kind = CompositionKind::LayerResult;
        composition.backdrop = backdrop;
        composition.backdropTransform = ToUnit(size);
    }
    composition.groupColor = colorTarget;
    composition.groupShape = shape;
    composition.groupTransform = ToUnit(size);
    GLPipeline pipeline(device);
    pipeline.SetupComposition(composition);
    pipeline.SetColorTarget(result);
    pipeline.SetBlendMode(BlendMode::Normal);
    pipeline.SetTransform(ToClip(size));
    pipeline.SetVertexSource(CreateRectVertexSource(Rect<int>(0, 0, size.width, size.height)));
    pipeline.Execute();
    // Copied into the existing texture and not swapped in, so whoever already holds the colour
    // target sees the result.
    colorTarget->CopyFromTexture(nullptr, result, nullptr);
}

}  // namespace Graphics
