#pragma once

#include <Graphics/BitmapSource.h>
#include <Graphics/Geometry.h>
#include <Graphics/Rasterizer.h>
#include <Graphics/SwColorSource.h>
#include <Graphics/SwOperation.h>
#include <Graphics/SwSoftMask.h>
#include <Graphics/SwTypes.h>

#include <memory>
#include <set>
#include <vector>

namespace Graphics {

class SwClipping;

// ---- the small operations that locate targets and fill the buffers ----

class SwTargetColorOp : public SwOperation {
public:
    explicit SwTargetColorOp(std::shared_ptr<BitmapBase> target)
        : SwOperation(OperationStage::Prepare), target(std::move(target)) {}
    void operator()(OperationContext& context) override;
    std::shared_ptr<BitmapBase> target;
};

// Holds its bitmap locked for writing for the pipeline's life.
class SwTargetShapeOp : public SwOperation {
public:
    explicit SwTargetShapeOp(std::shared_ptr<BitmapBase> target);
    ~SwTargetShapeOp() override;
    void operator()(OperationContext& context) override;
    std::shared_ptr<BitmapBase> target;
    LockedData locked;
};

class SwTargetAlphaOp : public SwOperation {
public:
    explicit SwTargetAlphaOp(std::shared_ptr<BitmapBase> target);
    ~SwTargetAlphaOp() override;
    void operator()(OperationContext& context) override;
    std::shared_ptr<BitmapBase> target;
    LockedData locked;
};

class SwSourceShapeOp : public SwOperation {
public:
    SwSourceShapeOp() : SwOperation(OperationStage::Prepare) {}
    void operator()(OperationContext& context) override;
};

class SwSourceColorOp : public SwOperation {
public:
    explicit SwSourceColorOp(std::shared_ptr<SwColorSource> source)
        : SwOperation(OperationStage::SourceColor), source(std::move(source)) {}
    void operator()(OperationContext& context) override;
    std::shared_ptr<SwColorSource> source;
};

// Holds its bitmap locked for reading for the pipeline's life.
class SwGetBackdropColorOp : public SwOperation {
public:
    explicit SwGetBackdropColorOp(std::shared_ptr<BitmapBase> backdrop);
    ~SwGetBackdropColorOp() override;
    void operator()(OperationContext& context) override;
    std::shared_ptr<BitmapBase> backdrop;
    LockedData locked;
};

// Writes the coverage itself into the shape target (clip masks).
class ShapeFilleOp : public SwOperation {
public:
    ShapeFilleOp() : SwOperation(OperationStage::Composite) {}
    void operator()(OperationContext& context) override;
};

// One fill: the geometry is scan-converted with the pipeline as the sink,
// and every covered run goes through the operations in stage order.
// Must be owned by a shared pointer when executed.
class SwPipeLine : public RasterizationSink, public std::enable_shared_from_this<SwPipeLine> {
public:
    // Only the rectangle's size counts: spans are relative to its corner.
    SwPipeLine(std::shared_ptr<Geometry> geometry, const Rect<int>& rect);
    ~SwPipeLine() override;

    void AddCoverage(int y, const std::shared_ptr<CoverageBuffer>& coverage) override;
    void AddRectangle(int left, int top, int right, int bottom) override;
    bool CanAcceptTrapezoids() const override { return false; }
    void AddTrapezoid(float, float, float, float, float, float, float, float) override {}
    virtual void Execute();

    void SetTransform2D(const Matrix& m) { transform = m; }
    // The pixel of the transform's space that is the targets' first (see
    // RasterizeGeometryAt).
    void SetOrigin(const Point<int>& corner) { origin = corner; }
    void SetBlendMode(BlendMode::Enum mode);
    void SetAdjustRectangles(bool adjust) { adjustRectangles = adjust; }
    void SetGridShift(int32_t shift) { gridShift = shift; }
    // An empty pointer is ignored. A target smaller than the rectangle
    // narrows the pixels that may be touched to its own.
    void SetColorTarget(const std::shared_ptr<BitmapBase>& target);
    void SetShapeTarget(const std::shared_ptr<BitmapBase>& target);
    void SetAlphaTarget(const std::shared_ptr<BitmapBase>& target);
    void SetBackdropColor(const std::shared_ptr<BitmapBase>& backdrop);
    void SetColorSource(const std::shared_ptr<SwColorSource>& source);
    void SetSoftMaskShape(const std::shared_ptr<SwSoftMask>& mask);
    void SetSoftMaskOpacity(const std::shared_ptr<SwSoftMask>& mask);
    // Narrows the pixels to the clip's bound and adds its mask, if any.
    void SetClipping(const std::shared_ptr<SwClipping>& clipping);
    // Spans are kept inside `rect` too; pixels inside keep their coverage.
    void NarrowClip(const Rect<int>& rect);
    void AddShapeFiller();
    // Look at the blend mode set at the moment of the call.
    void SetBasicComposite();
    void SetLayerComposite(bool knockout, bool isolated);

    // One span inside the clip rectangle, as one run of AddCoverage.
    void FillSpan(const Params& params);
    // Many, with the colour target locked once.
    void FillSpans(const Params* spans, size_t count);
    // Rows of coverage from 0 to 64 per pixel (8 x 8 samples), `width`
    // pixels each, the first pixel at (left, top): each run of one value is
    // a span. A solid colour composited normally with no mask, the fill of
    // nearly every line of text, is composited in place, pixel by pixel,
    // with the arithmetic its operations would use.
    void FillCoverage(const uint8_t* coverage, int width, int height, int left, int top);
    // Rectangles of such coverage, none sharing a pixel with another, for a
    // solid colour composited normally with no mask; false (nothing drawn)
    // for any other fill.
    struct CoveragePart {
        const uint8_t* coverage;  // the pixel (left, top)
        size_t stride;            // bytes from one row to the next
        int left, top, right, bottom;
    };
    bool FillSolidCoverage(const CoveragePart* parts, size_t count);
    // What FillSolidCoverage does for such a fill, without a pipeline: the
    // premultiplied colour composited normally straight into `target`,
    // inside `clip`.
    static void CompositeSolid(const BitmapBase& target, const Rect<int>& clip, uint32_t pixel,
                               const CoveragePart* parts, size_t count);
    // What Execute does for such a fill (the premultiplied `pixel`, clip
    // rectangle `clip`), without a pipeline: the geometry scan-converted
    // straight into `target`, whose first pixel is the pixel `origin` of
    // m's space.
    static void FillSolidGeometry(const std::shared_ptr<Geometry>& geometry, const Matrix& m, bool adjustRectangles,
                                  int32_t gridShift, const std::shared_ptr<BitmapBase>& target, const Rect<int>& clip,
                                  uint32_t pixel, const Point<int>& origin = Point<int>());

    const Rect<int>& GetClipRect() const { return clipRect; }
    BlendMode::Enum GetBlendMode() const { return blendMode; }
    // In running order.
    std::vector<std::shared_ptr<SwOperation>> GetOperations() const;

private:
    struct StageOrder {
        bool operator()(const std::shared_ptr<SwOperation>& a, const std::shared_ptr<SwOperation>& b) const {
            return a->stage < b->stage;
        }
    };

    void AddOperation(std::shared_ptr<SwOperation> operation);
    void NarrowTo(const BitmapBase& bitmap);
    void RunOperations(const Params& params);
    // The row buffers start cleared before the first operation runs, not
    // when the pipeline is made: a fill composited in place (FillCoverage's
    // solid runs) or clipped away never needs them.
    void ClearRows();
    // The colour target's rows [top, bottom) are about to be composited into.
    void PrepareColorRows(int top, int bottom);
    void LockColorTarget();
    void UnlockColorTarget();
    // The solid colour of a fill whose operations are only those of a plain
    // normal composite into the colour target; false for any other.
    bool IsPlainSolidFill(uint32_t& pixel) const;
    // IsPlainSolidFill remembered until an operation or the blend mode
    // changes: asked once for every row the fill covers.
    bool PlainSolidPixel(uint32_t& pixel);
    enum class Plain : int8_t { Unknown, No, Yes };
    Plain plain = Plain::Unknown;
    uint32_t plainPixel = 0;

    OperationContext context;
    std::vector<uint8_t> shapeBuffer;
    std::vector<uint32_t> colorBuffer;
    size_t rowWidth = 0;
    bool rowsCleared = false;
    Rect<int> clipRect;
    Matrix transform;
    Point<int> origin;
    bool adjustRectangles = false;
    int32_t gridShift = kStandardGridShift;
    BlendMode::Enum blendMode = BlendMode::Normal;
    std::shared_ptr<Geometry> geometry;
    // multiset keeps equal stages in insertion order.
    std::multiset<std::shared_ptr<SwOperation>, StageOrder> operations;
    // The operations in running order, rebuilt after one is added.
    std::vector<SwOperation*> running;
    std::shared_ptr<BitmapBase> colorTarget, shapeTarget, alphaTarget, backdrop;
};

}  // namespace Graphics
