/*
 * Decides whether a new shape may join the pending batch, and draws that batch into the colour
 * target. Normal blending draws the vertex buffer straight to the target. Any other mode is
 * composed in an intermediate texture the size of the visible area and copied back, and the rules
 * for joining a batch follow from that difference.
 */
#include <Graphics/GLColorSource.h>
#include <Graphics/GLPipeline.h>
#include <Graphics/GLRenderTexture.h>
#include <Graphics/GLSubTarget.h>
#include <Graphics/GLVertexBuffer.h>

namespace Graphics {

namespace {

bool OverlapsTarget(const Rect<float>& b, const Size<int>& size) {
    return b.Width() != 0 && b.Height() != 0 && b.left < float(size.width) && b.top < float(size.height) &&
           0 < b.right && 0 < b.bottom;
}

// Maps target pixels to clip space without flipping y: with a width of 200, x = 0, 100 and 200
// become -1, 0 and 1.
Matrix ToClip(const Size<int>& size) {
    return Matrix(2.0f / float(size.width), 0, 0, 2.0f / float(size.height), -1.0f, -1.0f);
}

}  // namespace

bool GLBasicSubTarget::CanContinueBatch(const std::shared_ptr<GLColorSource>& source, const Rect<float>& b) const {
    if (GetBatchTriangles() >= kMaxBatchTriangles || batch.fillMask || !batch.CanContinueWithState(*state))
        return false;
    if (batch.blendMode == BlendMode::Normal && batch.colorSource && batch.colorSource->SamplesLike(*source))
        return true;
    if (batch.colorSource != source)
        return false;
    // The backdrop is read once for the whole batch, so a shape overlapping an earlier one in it
    // would not blend with that one's result.
    return !batch.OverlapsFill(b);
}

// Only Normal hands out the source's own colour, matching CanContinueBatch, where only Normal
// accepts a different source object that samples alike.
Color GLBasicSubTarget::GetColorForNextBatch(const std::shared_ptr<GLColorSource>& source) {
    return state->blendMode == BlendMode::Normal ? source->color : Color(1, 1, 1, 1);
}

void GLBasicSubTarget::FlushBatchInternal() {
    const Size<int> size = colorTarget->GetSize();
    const Rect<float> b = batch.bound;
    if (!OverlapsTarget(b, size))
        return;
    // Cutting the bound to the target keeps the intermediate textures no larger than the visible
    // part.
    const Rect<float> clipped(std::max(b.left, 0.0f), std::max(b.top, 0.0f), std::min(b.right, float(size.width)),
                              std::min(b.bottom, float(size.height)));
    const AxisAlignedPlacement placed = ComputeAxisAlignedPlacement(size, clipped, Matrix());
    const Rect<int> r = placed.bounds;
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    const Size<int> part(r.Width(), r.Height());

    if (batch.blendMode == BlendMode::Normal) {
        GLPipeline pipeline(device);
        pipeline.SetColorTarget(colorTarget);
        pipeline.SetTransform(ToClip(size));
        batch.SendToPipeline(pipeline, Matrix());
        pipeline.SetVertexSource(vertexBuffer);
        pipeline.Execute();
        return;
    }

    // Other modes read the backdrop, so the batch is composed into a copy
    // of the area it covers and copied back.
    const std::shared_ptr<GLRenderTexture> coverage = CreateShapeMaskFromBatchedVertices(placed.transform, part);
    const std::shared_ptr<GLRenderTexture> composed = CreateIntermediateTarget(part, PixelFormat::ARGB8p);
    // Starting from the target's pixels means that those the shape doesn't touch return unchanged
    // in the final copy.
    composed->CopyFromTexture(nullptr, colorTarget, &r);
    GLPipeline::Composition composition;
    composition.kind = CompositionKind::Basic;
    // Sampling a texture while rendering into it is undefined in GL, hence the drawing into
    // composed while the target is read.
    composition.backdrop = colorTarget;
    // Takes a pixel of the part to the target's texture coordinates: with r.left = 50 and a width
    // of 200, x = 10 becomes 60, then 0.3.
    composition.backdropTransform =
        GLThen(Matrix::Translation(float(r.left), float(r.top)),
               Matrix::Scale(1.0f / float(size.width), 1.0f / float(size.height)));
    GLPipeline pipeline(device);
    pipeline.SetupComposition(composition);
    pipeline.SetColorTarget(composed);
    pipeline.SetTransform(ToClip(part));
    auto coverageSource = std::make_shared<GLMaskSource>(coverage, SoftMaskType::Alpha);
    pipeline.MultiplyShape(coverageSource, Matrix::Scale(1.0f / float(part.width), 1.0f / float(part.height)));
    batch.SendToPipeline(pipeline, Matrix::Translation(float(r.left), float(r.top)));
    pipeline.SetVertexSource(CreateRectVertexSource(Rect<int>(0, 0, part.width, part.height)));
    pipeline.Execute();
    const Point<int> at(r.left, r.top);
    colorTarget->CopyFromTexture(&at, composed, nullptr);
}

}  // namespace Graphics
