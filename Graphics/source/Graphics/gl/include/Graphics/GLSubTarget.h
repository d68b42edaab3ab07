/*
 * Collects fills in one pending batch with one vertex buffer and leaves the drawing of that batch
 * to two subclasses, one for a plain target and one for an open transparency group. The base class
 * keeps the state, its stack and the batch; the subclasses answer through protected virtuals
 * whether a fill may join, which colour its vertices get and how the batch is drawn. Setters write
 * straight into the current state or target and flush nothing, so the order of changes and flushes
 * matters.
 */
#pragma once

#include <Graphics/GLState.h>
#include <Graphics/RenderTargetBase.h>
#include <Graphics/Runtime.h>

#include <functional>
#include <memory>
#include <vector>

namespace Graphics {

class GLClipping;
class GLDevice;
class GLPipeline;
class GLRenderTexture;
class GLTexture;
class GLVertexBuffer;
struct GLColorSource;
struct GLMaskSource;

// One drawing target of the OpenGL back end (the surface texture, or an
// open layer): the drawing state and its stack, and the pending fills,
// collected as one triangle strip and drawn in as few passes as the blend
// mode, masks and clip allow.
class GLSubTarget {
public:
    // Has its own blend mode but shares the mask, clipping and source objects by pointer: a later
    // SetBlendMode leaves the batch alone, while a change made inside a shared object shows here
    // too.
    struct Batch {
        BlendMode::Enum blendMode = BlendMode::Normal;
        std::shared_ptr<GLMaskSource> opacityMask;
        std::shared_ptr<GLMaskSource> shapeMask;
        std::shared_ptr<GLClipping> clipping;
        std::shared_ptr<GLColorSource> colorSource;
        std::shared_ptr<GLMaskSource> fillMask;
        std::shared_ptr<GLMaskSource> clipMask;
        // Kept one by one because a single enclosing rectangle cannot tell gaps from fills: with
        // fills at x 0 to 10 and 20 to 30, a rectangle at x 12 to 18 overlaps neither.
        std::vector<Rect<float>, Allocator<Rect<float>>> fillBounds;
        Rect<float> bound;

        void Reset(const GLState& state, std::shared_ptr<GLColorSource> source, std::shared_ptr<GLMaskSource> mask);
        bool CanContinueWithState(const GLState& state) const;
        // Not const, unlike SendToPipeline, which cannot assign clipMask itself; the clip source
        // therefore has to be in place before the batch is sent.
        void UpdateClipSource(const std::shared_ptr<GLTexture>& target);
        // m maps the pass's vertex positions to this target's pixels.
        void SendToPipeline(GLPipeline& pipeline, const Matrix& m) const;
        // Whether b overlaps a fill of the batch (touching edges do not).
        bool OverlapsFill(const Rect<float>& b) const;
    };

    // As one strip this is 16386 vertices, since a strip has two more vertices than triangles, or
    // 196632 bytes at 12 bytes a vertex.
    static constexpr uint32_t kMaxBatchTriangles = 16384;

    explicit GLSubTarget(std::shared_ptr<GLDevice> device);
    virtual ~GLSubTarget();
    // A copy would share the state object and the vertex buffer, so setters and fills on one
    // target would show up in the other.
    GLSubTarget(const GLSubTarget&) = delete;
    GLSubTarget& operator=(const GLSubTarget&) = delete;

    virtual void BeginPaint();
    virtual void EndPaint();
    virtual void FlushLayer(const std::shared_ptr<GLSubTarget>& layer);

    BlendMode::Enum GetBlendMode() const { return state->blendMode; }
    // Changes the current state object in place, as the other state setters do, so everyone
    // holding that object sees the new value; the pending batch keeps the mode it has.
    void SetBlendMode(BlendMode::Enum mode) { state->blendMode = mode; }
    InterpolationMode::Enum GetInterpolationMode() const { return state->interpolationMode; }
    void SetInterpolationMode(InterpolationMode::Enum mode) { state->interpolationMode = mode; }
    bool GetStrokeAdjustment() const { return state->strokeAdjustment; }
    void SetStrokeAdjustment(bool adjust) { state->strokeAdjustment = adjust; }
    bool GetGlyphGrid() const { return state->glyphGrid; }
    void SetGlyphGrid(bool glyphs) { state->glyphGrid = glyphs; }
    Matrix GetTransform() const;
    void SetTransform(const Matrix& m);
    Matrix GetLocalTransform() const;
    Matrix GetParentTransform() const;
    // Puts a new object into `state`; a pointer copied from GetState before the call still refers
    // to the earlier one.
    void PushState();
    void PopState();

    void FlushBatch();
    bool HasVerticesToFlush() const;

    void Clear(const Color& color);
    void SetOpacityMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type);
    void SetShapeMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type);
    void ClipGeometry(const std::shared_ptr<Geometry>& geometry);
    void FillGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<Brush>& brush);
    void ProcessGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<GLColorSource>& source,
                         const std::shared_ptr<GLMaskSource>& fillMask);
    Rect<float> GetVisibleBound() const;

    // Empty when the layer covers no pixel of this target.
    std::shared_ptr<GLSubTarget> CreateLayer(const LayerParameters& parameters);

    // Swaps the pointer only. Fills still pending are not drawn first, so a caller who wants them
    // on the old texture must flush before this call.
    void SetColorTarget(std::shared_ptr<GLTexture> target) { colorTarget = std::move(target); }
    const std::shared_ptr<GLTexture>& GetColorTarget() const { return colorTarget; }
    void SetPlacement(const Matrix& m) { placement = m; }
    const Matrix& GetPlacement() const { return placement; }
    void SetOrigin(const Point<int>& p) { origin = p; }
    const Point<int>& GetOrigin() const { return origin; }
    void SetVisibleRect(const Rect<int>& r) { visibleRect = r; }
    // Returns a reference to the member, which follows PushState and PopState; copy the pointer to
    // hold on to one particular state.
    const std::shared_ptr<GLState>& GetState() const { return state; }
    const Batch& GetBatch() const { return batch; }
    const std::shared_ptr<GLVertexBuffer>& GetVertexBuffer() const { return vertexBuffer; }

    // Test hook: each batch a sub-target draws (FlushBatchInternal).
    using BatchHook = std::function<void(const GLSubTarget& target)>;
    // Static, so one hook serves the sub-targets of both kinds; a test that sets it has to reset
    // it afterwards.
    static void SetBatchHook(BatchHook hook);

protected:
    // Const, so asking whether a fill fits cannot alter the pending batch.
    virtual bool CanContinueBatch(const std::shared_ptr<GLColorSource>& source, const Rect<float>& bounds) const = 0;
    virtual void FlushBatchInternal() = 0;
    // The colour goes into the vertices rather than into a constant of the pass, which lets fills
    // of different colours share one strip.
    virtual Color GetColorForNextBatch(const std::shared_ptr<GLColorSource>& source) = 0;

    std::shared_ptr<GLRenderTexture> CreateIntermediateTarget(const Size<int>& size, PixelFormat::Enum format) const;
    std::shared_ptr<GLVertexBuffer> CreateRectVertexSource(const Rect<int>& rect) const;
    std::shared_ptr<GLRenderTexture> CreateShapeMaskFromBatchedVertices(const Matrix& m, const Size<int>& size);
    void UpdateClipSource(const std::shared_ptr<GLClipping>& clipping);
    uint32_t GetBatchTriangles() const;

    std::shared_ptr<GLDevice> device;
    std::shared_ptr<GLState> state;
    std::vector<std::shared_ptr<GLState>> savedStates;  // top last
    std::shared_ptr<GLTexture> colorTarget;
    Matrix placement;
    Point<int> origin;
    Rect<int> visibleRect;
    Batch batch;
    std::shared_ptr<GLVertexBuffer> vertexBuffer;
};

// The drawing target of a paint bracket outside layers.
class GLBasicSubTarget : public GLSubTarget {
public:
    using GLSubTarget::GLSubTarget;

protected:
    bool CanContinueBatch(const std::shared_ptr<GLColorSource>& source, const Rect<float>& bounds) const override;
    void FlushBatchInternal() override;
    Color GetColorForNextBatch(const std::shared_ptr<GLColorSource>& source) override;
};

// An open transparency group: its colour, its shape and (not isolated)
// the backdrop it started from.
class GLLayerSubTarget : public GLSubTarget {
public:
    // The parameters are kept by value, so the caller may reassign or drop its own object while
    // the layer is open.
    GLLayerSubTarget(std::shared_ptr<GLDevice> device, const LayerParameters& parameters);

    // The one paint bracket method a layer overrides; BeginPaint and FlushLayer are the base
    // class's.
    void EndPaint() override;

    const LayerParameters& GetParameters() const { return parameters; }
    void SetShape(std::shared_ptr<GLTexture> texture) { shape = std::move(texture); }
    const std::shared_ptr<GLTexture>& GetShape() const { return shape; }
    void SetBackdrop(std::shared_ptr<GLTexture> texture) { backdrop = std::move(texture); }
    const std::shared_ptr<GLTexture>& GetBackdrop() const { return backdrop; }
    // The knockout group's own backdrop, seen by a non-isolated layer
    // opened inside it.
    void SetKnockoutBackdrop(std::shared_ptr<GLTexture> texture) { knockoutBackdrop = std::move(texture); }
    const std::shared_ptr<GLTexture>& GetKnockoutBackdrop() const { return knockoutBackdrop; }

protected:
    bool CanContinueBatch(const std::shared_ptr<GLColorSource>& source, const Rect<float>& bounds) const override;
    void FlushBatchInternal() override;
    Color GetColorForNextBatch(const std::shared_ptr<GLColorSource>& source) override;

private:
    LayerParameters parameters;
    // This and the two textures below are null until their setters run.
    std::shared_ptr<GLTexture> shape;
    std::shared_ptr<GLTexture> backdrop;
    std::shared_ptr<GLTexture> knockoutBackdrop;
};

}  // namespace Graphics
