/*
 * Checks how the software pipeline turns coverage into pixels: exact words, the order of
 * operations and the number of target locks. Most pipeline tests give a SwPipeLine its targets,
 * source and composite, then feed it coverage or run its geometry; the span tests call the
 * composite operations on plain arrays. The kind of source chooses the route: one derived from
 * SwSolidColorSource can be composited in place, while RecordingSource makes the fill go through
 * spans. Several later tests draw the same thing both ways and take the span route as the
 * reference.
 */
#include "tests/TestSupport.h"

#include <Graphics/SwCompositeOps.h>
#include <Graphics/SwPipeLine.h>
#include <Graphics/SwSoftMask.h>
#include <Graphics/SwSubTarget.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace Graphics;

namespace {

// Counts locks, so that the tests see which runs reach the colour target.
class CountingBitmap : public SysMemBitmap {
public:
    CountingBitmap(int w, int h, PixelFormat::Enum f) : SysMemBitmap(Size<int>(w, h), f, 96, 96) {}
    // Lock is const in the base class, so the counters are mutable. Only calls through this
    // override count; a caller that names SysMemBitmap::Lock outright passes them by.
    LockedData Lock(const Rect<int>* rect, LockMode::Enum mode) const override {
        ++locks;
        lastMode = mode;
        return SysMemBitmap::Lock(rect, mode);
    }
    void Unlock() const override {
        ++unlocks;
        SysMemBitmap::Unlock();
    }
    // Naming the base class's Lock keeps this write out of locks and lastMode, so a test can fill
    // first and still expect a count of exactly 1 afterwards. The value is cut to the pixel size:
    // on an A8 bitmap only one byte of it is copied, so Fill(0x11) makes every pixel 0x11.
    void Fill(uint32_t value) {
        const LockedData d = SysMemBitmap::Lock(nullptr, LockMode::Write);
        const int bytes = PixelFormat::GetBitsPerPixel(GetPixelFormat()) / 8;
        for (int y = 0; y < GetSize().height; ++y)
            for (int x = 0; x < GetSize().width; ++x)
                std::memcpy(d.data + y * d.stride + x * bytes, &value, size_t(bytes));
    }
    // Reads one four-byte pixel without counting a lock. Nothing checks the coordinates or the
    // format, so x and y must lie inside the bitmap and the bitmap must hold 32-bit pixels.
    uint32_t Word(int x, int y) const {
        const LockedData d = SysMemBitmap::Lock(nullptr, LockMode::Read);
        uint32_t w;
        std::memcpy(&w, d.data + y * d.stride + x * 4, 4);
        return w;
    }
    // The counterpart of Word for A8 bitmaps, where the column is itself the byte offset in the
    // row.
    uint8_t Byte(int x, int y) const {
        const LockedData d = SysMemBitmap::Lock(nullptr, LockMode::Read);
        return d.data[y * d.stride + x];
    }

    mutable int locks = 0;
    mutable int unlocks = 0;
    mutable LockMode::Enum lastMode = LockMode::None;
};

// Records every span it is asked for.
class RecordingSource : public SwColorSource {
public:
    explicit RecordingSource(uint32_t w) : word(w) {}
    // The output starts at the span's first pixel, not at column 0 of the row: for a span [7, 12)
    // the word goes to out[0] to out[4]. The word is written as it stands, with no premultiplying,
    // so the caller must pass a finished pixel.
    void FillSpan(int x0, int x1, int y, uint8_t* out) const override {
        calls.push_back({x0, x1, y});
        for (int x = x0; x < x1; ++x)
            reinterpret_cast<uint32_t*>(out)[x - x0] = word;
    }
    struct Call {
        int x0, x1, y;
    };
    uint32_t word;
    // Spans in the order they were asked for. An empty list after a fill shows that no colour was
    // fetched through this source.
    mutable std::vector<Call> calls;
};

// A solid source that counts the spans it is asked for.
class CountingSolid : public SwSolidColorSource {
public:
    explicit CountingSolid(uint32_t w) : SwSolidColorSource(w) {}
    // Produces the same colour as its base class and only adds the count. A fill composited in
    // place never calls it, so a count of zero is the evidence that the span route was not taken.
    void FillSpan(int x0, int x1, int y, uint8_t* out) const override {
        ++spans;
        SwSolidColorSource::FillSpan(x0, x1, y, out);
    }
    mutable int spans = 0;
};

// Picks one channel out of an ARGB word: a shift of 24 gives alpha, 16 red, 8 green and 0 blue.
// ChannelByte(0xFF804020, 16) is 0x80.
uint32_t ChannelByte(uint32_t w, int shift) { return (w >> shift) & 0xFFu; }

std::shared_ptr<Geometry> RectangleGeometry(float l, float t, float r, float b) {
    auto g = std::make_shared<Geometry>();
    g->Rectangle(Rect<float>(l, t, r, b));
    return g;
}

}  // namespace

TEST(SwPipeLine, CoverageRunsBecomeSpansInsideTheClip) {
    auto shape = std::make_shared<CountingBitmap>(12, 4, PixelFormat::A8);
    shape->Fill(0x11);
    auto colour = std::make_shared<CountingBitmap>(12, 4, PixelFormat::ARGB8p);
    auto source = std::make_shared<RecordingSource>(0xFF000000u);
    auto pipeline = std::make_shared<SwPipeLine>(nullptr, Rect<int>(100, 50, 112, 54));
    // The rectangle sits at (100, 50), yet the coverage rows, the bitmaps and the spans below all
    // count from its top left corner: column 0 is its left edge and column 12 is already past its
    // right one. No geometry is given, because the test hands in the coverage itself.
    pipeline->SetShapeTarget(shape);
    pipeline->SetColorTarget(colour);
    pipeline->SetColorSource(source);
    pipeline->AddShapeFiller();
    const int locksBefore = colour->locks;

    // Counts 64, 32, 0 and 8 over [-5, 3), [3, 5), [5, 7), [7, 20).
    auto row = std::make_shared<CoverageBuffer>();
    // Span ends are in eighths of a pixel. One span adds up to 8 samples to a pixel, so eight of
    // them over the same columns reach the full count of 64. This run starts five pixels left of
    // the clip, to be cut there.
    for (int i = 0; i < 8; ++i)
        row->InsertSpan(-5 * 8, 3 * 8);
    for (int i = 0; i < 4; ++i)
        row->InsertSpan(3 * 8, 5 * 8);
    row->InsertSpan(7 * 8, 20 * 8);
    pipeline->AddCoverage(1, row);

    // A count becomes count · 255 / 64, rounded down: 64 gives 255, 32 gives 127 and 8 gives 31.
    // Columns 5 and 6 keep the 0x11 they were filled with, since a run without coverage is skipped
    // rather than written as zero.
    const uint8_t expected[12] = {255, 255, 255, 127, 127, 0x11, 0x11, 31, 31, 31, 31, 31};
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(expected[x], shape->Byte(x, 1)) << x;
    // One span for each covered run, cut to the clip: [-5, 3) arrives as [0, 3), [3, 5) unchanged
    // and [7, 20) as [7, 12).
    ASSERT_EQ(3u, source->calls.size());
    EXPECT_EQ(0, source->calls[0].x0);
    EXPECT_EQ(3, source->calls[0].x1);
    EXPECT_EQ(7, source->calls[2].x0);
    EXPECT_EQ(12, source->calls[2].x1);
    EXPECT_EQ(3, colour->locks - locksBefore);  // once per run, none for the empty one
    EXPECT_EQ(LockMode::ReadWrite, colour->lastMode);
    EXPECT_EQ(colour->locks, colour->unlocks);

    // Rows outside the clip and runs entirely outside it touch nothing.
    auto outside = std::make_shared<CoverageBuffer>();
    for (int i = 0; i < 8; ++i)
        outside->InsertSpan(20 * 8, 30 * 8);
    pipeline->AddCoverage(1, outside);
    // This row does have coverage inside the columns, so only the row number can stop it. The clip
    // is four rows high: 1 was accepted above, while -1 and 4 are the first rows outside on either
    // side.
    pipeline->AddCoverage(-1, row);
    pipeline->AddCoverage(4, row);
    EXPECT_EQ(3u, source->calls.size());
    EXPECT_EQ(3, colour->locks - locksBefore);
}

TEST(SwPipeLine, CoverageCountsMapToBytes) {
    struct Case {
        int count;
        uint8_t coverage;
    };
    // The cases pin the rounding as well as the ends of the range: a single sample gives 255 / 64
    // = 3.98, stored as 3, and full coverage must reach exactly 255, or opaque shapes would come
    // out slightly transparent.
    for (const Case c : {Case{64, 255}, Case{32, 127}, Case{1, 3}, Case{8, 31}}) {
        auto shape = std::make_shared<CountingBitmap>(4, 1, PixelFormat::A8);
        shape->Fill(0);
        auto pipeline = std::make_shared<SwPipeLine>(nullptr, Rect<int>(0, 0, 4, 1));
        pipeline->SetShapeTarget(shape);
        pipeline->AddShapeFiller();
        auto row = std::make_shared<CoverageBuffer>();
        // count/8 whole rows of samples, the rest as eighths of pixel 1.
        for (int i = 0; i < c.count / 8; ++i)
            row->InsertSpan(8, 16);
        // Adds the samples that do not fill a whole span. For a count of 1 the loop above adds
        // nothing and this inserts [8, 9), one sample of pixel 1; for 64, 32 and 8 there is no
        // remainder.
        if (c.count % 8)
            row->InsertSpan(8, 8 + c.count % 8);
        pipeline->AddCoverage(0, row);
        EXPECT_EQ(c.coverage, shape->Byte(1, 0)) << c.count;
        EXPECT_EQ(0, shape->Byte(0, 0));
        EXPECT_EQ(0, shape->Byte(2, 0));
    }
}

TEST(SwPipeLine, RectanglesAreClampedAndLockTheTargetOnce) {
    auto colour = std::make_shared<CountingBitmap>(10, 10, PixelFormat::ARGB8p);
    colour->Fill(0);
    auto source = std::make_shared<RecordingSource>(0xFF336699u);
    auto pipeline = std::make_shared<SwPipeLine>(nullptr, Rect<int>(0, 0, 10, 10));
    pipeline->SetColorTarget(colour);
    pipeline->SetColorSource(source);
    pipeline->SetBasicComposite();
    // Sticks out on the left and below. Cut to the 10 by 10 target it leaves columns 0 to 3 of
    // rows 8 and 9, hence two spans under a single lock. Filling the bitmap beforehand did not
    // count, so the total can be compared with 1 directly.
    pipeline->AddRectangle(-3, 8, 4, 30);
    EXPECT_EQ(1, colour->locks);
    ASSERT_EQ(2u, source->calls.size());
    EXPECT_EQ(0, source->calls[0].x0);
    EXPECT_EQ(4, source->calls[0].x1);
    EXPECT_EQ(8, source->calls[0].y);
    EXPECT_EQ(9, source->calls[1].y);
    EXPECT_EQ(0xFF336699u, colour->Word(3, 9));
    EXPECT_EQ(0u, colour->Word(4, 9));
    EXPECT_EQ(0u, colour->Word(3, 7));
    // Each rectangle misses the target on another side: right of it, above it, below it. Right and
    // bottom edges are exclusive, so one starting at column 10 or ending at row 0 only touches the
    // border and must not cost a lock.
    for (auto r : {Rect<int>(10, 0, 12, 5), Rect<int>(0, -5, 5, 0), Rect<int>(3, 12, 5, 14)})
        pipeline->AddRectangle(r.left, r.top, r.right, r.bottom);
    EXPECT_EQ(1, colour->locks);
    EXPECT_FALSE(pipeline->CanAcceptTrapezoids());
}

TEST(SwPipeLine, WithoutGeometryNothingRuns) {
    auto colour = std::make_shared<CountingBitmap>(8, 8, PixelFormat::ARGB8p);
    auto source = std::make_shared<RecordingSource>(0xFFFFFFFFu);
    auto pipeline = std::make_shared<SwPipeLine>(nullptr, Rect<int>(0, 0, 8, 8));
    pipeline->SetColorTarget(colour);
    pipeline->SetColorSource(source);
    pipeline->SetBasicComposite();
    // A null geometry is allowed: Execute returns without asking for colour or locking the target,
    // although source, target and composite are all set.
    pipeline->Execute();
    EXPECT_TRUE(source->calls.empty());
    EXPECT_EQ(0, colour->locks);
}

TEST(SwPipeLine, ExecuteNeedsSharedOwnership) {
    auto colour = std::make_shared<CountingBitmap>(8, 8, PixelFormat::ARGB8p);
    colour->Fill(0);
    // The pipeline lives on the stack, so no shared_ptr owns it. Execute then fails with
    // std::bad_weak_ptr, the error shared_from_this gives in that state, and it does so before a
    // pixel is written: (1, 1) lies inside the geometry and is still zero. Callers have to create
    // pipelines with std::make_shared.
    SwPipeLine pipeline(RectangleGeometry(0, 0, 4, 4), Rect<int>(0, 0, 8, 8));
    pipeline.SetColorTarget(colour);
    pipeline.SetColorSource(std::make_shared<SwSolidColorSource>(0xFFFFFFFFu));
    pipeline.SetBasicComposite();
    EXPECT_THROW(pipeline.Execute(), std::bad_weak_ptr);
    EXPECT_EQ(0u, colour->Word(1, 1));
}

TEST(SwPipeLine, ExecuteFillsTheGeometry) {
    auto colour = std::make_shared<CountingBitmap>(8, 8, PixelFormat::ARGB8p);
    colour->Fill(0xFF000000u);
    auto pipeline = std::make_shared<SwPipeLine>(RectangleGeometry(1, 1, 3, 3), Rect<int>(0, 0, 8, 8));
    // The transform moves the geometry, not the target: the square [1, 3) goes two pixels right
    // and must cover columns 3 and 4 of rows 1 and 2, while every other pixel keeps the black it
    // was filled with.
    pipeline->SetTransform2D(Matrix::Translation(2, 0));
    pipeline->SetColorTarget(colour);
    pipeline->SetColorSource(std::make_shared<SwSolidColorSource>(0xFFFFFFFFu));
    pipeline->SetBasicComposite();
    pipeline->Execute();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(x >= 3 && x < 5 && y >= 1 && y < 3 ? 0xFFFFFFFFu : 0xFF000000u, colour->Word(x, y))
                << x << "," << y;
}

TEST(SwPipeLine, AShapeTargetAloneGetsCoverageAndNoColourLock) {
    auto shape = std::make_shared<CountingBitmap>(6, 6, PixelFormat::A8);
    shape->Fill(0);
    const int locks = shape->locks;
    {
        // The bottom edge at 5.5 covers half of row 5: 4 of its 8 sample rows, 32 samples, which
        // makes 127. The inner scope matters, because the shape target stays locked until the
        // pipeline is destroyed; only after it can locks and unlocks be equal.
        auto pipeline = std::make_shared<SwPipeLine>(RectangleGeometry(1, 2, 4, 5.5f), Rect<int>(0, 0, 6, 6));
        pipeline->SetShapeTarget(shape);
        pipeline->AddShapeFiller();
        pipeline->Execute();
        EXPECT_EQ(locks + 1, shape->locks);  // once, for the pipeline's life
        EXPECT_EQ(LockMode::Write, shape->lastMode);
    }
    EXPECT_EQ(shape->locks, shape->unlocks);
    EXPECT_EQ(255, shape->Byte(1, 2));
    EXPECT_EQ(255, shape->Byte(3, 4));
    EXPECT_EQ(127, shape->Byte(2, 5));  // half covered
    EXPECT_EQ(0, shape->Byte(4, 2));
    EXPECT_EQ(0, shape->Byte(0, 3));
}

TEST(SwPipeLine, OperationsRunByStageThenInsertionOrder) {
    auto colour = std::make_shared<CountingBitmap>(4, 4, PixelFormat::ARGB8p);
    auto first = std::make_shared<SwSoftMask>(
        SwSoftMask{std::make_shared<SwSolidColorSource>(0xFF000000u), SoftMaskType::Alpha});
    auto second = std::make_shared<SwSoftMask>(SwSoftMask{std::make_shared<SwSolidColorSource>(0u), SoftMaskType::Alpha});
    auto pipeline = std::make_shared<SwPipeLine>(nullptr, Rect<int>(0, 0, 4, 4));
    // The setters are called out of stage order on purpose. The target is set last but belongs to
    // stage 1, so it has to move ahead of the masks, yet stay behind the source shape operation,
    // which has the same stage and was added earlier.
    pipeline->SetBasicComposite();  // source shape (1) and composite (6) first
    pipeline->SetSoftMaskOpacity(first);
    pipeline->SetColorSource(std::make_shared<SwSolidColorSource>(3u));
    pipeline->SetSoftMaskShape(first);
    pipeline->SetSoftMaskShape(second);
    // Null masks add no operation: the nine calls that could add one leave seven operations, two
    // of them from SetBasicComposite.
    pipeline->SetSoftMaskShape(nullptr);
    pipeline->SetSoftMaskOpacity(nullptr);
    pipeline->SetColorTarget(colour);
    const auto ops = pipeline->GetOperations();
    ASSERT_EQ(7u, ops.size());
    EXPECT_TRUE(dynamic_cast<SwSourceShapeOp*>(ops[0].get()));
    EXPECT_TRUE(dynamic_cast<SwTargetColorOp*>(ops[1].get()));
    EXPECT_TRUE(dynamic_cast<SwSoftShapeMaskOp*>(ops[2].get()));
    EXPECT_TRUE(dynamic_cast<SwSoftShapeMaskOp*>(ops[3].get()));
    EXPECT_TRUE(dynamic_cast<SwSourceColorOp*>(ops[4].get()));
    EXPECT_TRUE(dynamic_cast<SwSoftOpacityMaskOp*>(ops[5].get()));
    EXPECT_TRUE(dynamic_cast<SwBasicCompositeNormalOp*>(ops[6].get()));
    // The two shape masks in call order: the first one is opaque.
    auto sourceOf = [](const std::shared_ptr<SwOperation>& op) {
        // Runs one mask operation on a single pixel of full shape, so a one-byte buffer is enough.
        // A mask of alpha 255 leaves the byte at 255 and one of alpha 0 brings it to 0, which
        // tells the two shape masks apart although their types are the same.
        OperationContext context;
        Params p;
        p.x1 = 1;
        context.params = &p;
        uint8_t shape = 255;
        context.shapeBuffer = &shape;
        (*op)(context);
        return shape;
    };
    EXPECT_EQ(255, sourceOf(ops[2]));
    EXPECT_EQ(0, sourceOf(ops[3]));
    std::vector<int> stages;
    for (const auto& op : ops)
        stages.push_back(op->stage);
    EXPECT_EQ((std::vector<int>{1, 1, 2, 2, 3, 5, 6}), stages);
}

TEST(SwPipeLine, TheCompositeFollowsTheBlendMode) {
    struct Case {
        int mode;
        const char* expected;
    };
    // Only mode 0 gets the normal composite. A value such as -1 still ends up with the blending
    // operation, so the choice is normal or everything else, not a lookup that can fail.
    const Case cases[] = {{0, "normal"}, {3, "blend"}, {16, "blend"}, {-1, "blend"}};
    for (const Case& c : cases) {
        auto pipeline = std::make_shared<SwPipeLine>(nullptr, Rect<int>(0, 0, 1, 1));
        pipeline->SetBlendMode(static_cast<BlendMode::Enum>(c.mode));
        pipeline->SetBasicComposite();
        const auto ops = pipeline->GetOperations();
        ASSERT_EQ(2u, ops.size());
        // SetBasicComposite adds two operations, the source shape at index 0 and the composite at
        // index 1. The same index is used for the layer composites below.
        SwOperation* op = ops[1].get();
        const char* kind = dynamic_cast<SwBasicCompositeNormalOp*>(op) ? "normal"
                           : dynamic_cast<SwBasicCompositeOp*>(op)     ? "blend"
                                                                       : "?";
        EXPECT_STREQ(c.expected, kind) << c.mode;
    }
    auto layer = std::make_shared<SwPipeLine>(nullptr, Rect<int>(0, 0, 1, 1));
    // The arguments are knockout, then isolated. Both are plain bools and easy to swap, so the two
    // calls in this test use opposite values and check each field.
    layer->SetLayerComposite(true, false);
    auto normal = std::dynamic_pointer_cast<SwLayerCompositeNormalOp>(layer->GetOperations()[1]);
    ASSERT_TRUE(normal);
    EXPECT_TRUE(normal->knockout);
    EXPECT_FALSE(normal->isolated);
    layer = std::make_shared<SwPipeLine>(nullptr, Rect<int>(0, 0, 1, 1));
    // The blend mode is set before the composite is added, as in the cases above; keep that order
    // when adding cases.
    layer->SetBlendMode(BlendMode::Screen);
    layer->SetLayerComposite(false, true);
    auto blend = std::dynamic_pointer_cast<SwLayerCompositeOp>(layer->GetOperations()[1]);
    ASSERT_TRUE(blend);
    EXPECT_FALSE(blend->knockout);
    EXPECT_TRUE(blend->isolated);
}

TEST(SwPipeLine, ATargetSmallerThanTheRectangleNarrowsTheClip) {
    auto colour = std::make_shared<CountingBitmap>(5, 3, PixelFormat::ARGB8p);
    auto pipeline = std::make_shared<SwPipeLine>(nullptr, Rect<int>(0, 0, 40, 40));
    pipeline->SetColorTarget(colour);
    // The clip is the overlap of the pipeline's rectangle and the target: 40 by 40 against 5 by 3
    // leaves 5 by 3. Without this a fill of the rectangle would run past the end of the bitmap's
    // rows.
    EXPECT_EQ(Rect<int>(0, 0, 5, 3), pipeline->GetClipRect());
    pipeline->SetColorTarget(nullptr);  // ignored
    EXPECT_EQ(1u, pipeline->GetOperations().size());
}

// ---- composites, on one span ----

namespace {

// One run of pixels with everything a composite operation reads or writes, so that an operation
// can be called without a pipeline or bitmaps. The context holds raw pointers to this object's own
// params and vectors: a copied Span would still work on the buffers of the first, so build each
// one where it is used.
struct Span {
    explicit Span(std::vector<uint32_t> source, std::vector<uint8_t> shape, std::vector<uint32_t> target)
        : colour(std::move(source)), shapes(std::move(shape)), pixels(std::move(target)) {
        // The target's length sets the length of the run, so source and shape must hold at least
        // as many entries. The pointers are taken here, after the vectors have been moved into the
        // members, because they have to refer to the members' storage.
        params.x1 = int(pixels.size());
        context.params = &params;
        context.colorBuffer = colour.data();
        context.shapeBuffer = shapes.data();
        context.colorPixels = pixels.data();
    }
    // Adds the buffers that only the layer composites need. The entries must match the run in
    // number, one per pixel. A second call replaces the vectors and refreshes the pointers with
    // them.
    void Layer(std::vector<uint8_t> shape, std::vector<uint8_t> alpha, std::vector<uint32_t> backdrop) {
        shapeTarget = std::move(shape);
        alphaTarget = std::move(alpha);
        backdropPixels = std::move(backdrop);
        context.shapePixels = shapeTarget.data();
        context.alphaPixels = alphaTarget.data();
        context.backdropPixels = backdropPixels.data();
    }
    std::vector<uint32_t> colour;
    std::vector<uint8_t> shapes;
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> shapeTarget, alphaTarget;
    std::vector<uint32_t> backdropPixels;
    Params params;
    OperationContext context;
};

}  // namespace

TEST(SwComposite, NormalPathsEdgeCases) {
    struct Case {
        const char* what;
        uint32_t source;
        uint8_t shape;
        uint32_t target;
        uint32_t expected;
    };
    // Coverage 128 weighs as 129, so white scales to 255 · 129 >> 8 = 128. For the half source
    // over opaque blue, alpha is 128 + (255 · 127 >> 8) = 128 + 126 = 0xFE, and blue is 126 =
    // 0x7E. That loss of one is expected when mixing, but the rows without coverage or colour must
    // keep the target's word exactly.
    const Case cases[] = {
        {"opaque replaces", 0xFF102030u, 255, 0xFF998877u, 0xFF102030u},
        {"transparent target takes the scaled source", 0xFFFFFFFFu, 128, 0, 0x80808080u},
        {"white at coverage 128 over black", 0xFFFFFFFFu, 128, 0xFF000000u, 0xFE808080u},
        {"no coverage", 0xFFFFFFFFu, 0, 0xFF123456u, 0xFF123456u},
        {"transparent source", 0, 255, 0xFF123456u, 0xFF123456u},
        {"half source", 0x80400000u, 255, 0xFF0000FFu, 0xFE40007Eu},
    };
    for (const Case& c : cases) {
        // One pixel takes the one-pixel rule; five, a group of four and a
        // tail of one: where a pixel falls must not change its value.
        for (size_t n : {1u, 5u}) {
            Span span(std::vector<uint32_t>(n, c.source), std::vector<uint8_t>(n, c.shape),
                      std::vector<uint32_t>(n, c.target));
            SwBasicCompositeNormalOp()(span.context);
            for (size_t i = 0; i < n; ++i)
                EXPECT_EQ(c.expected, span.pixels[i]) << c.what << " " << n << " " << i << std::hex << " "
                                                      << span.pixels[i];
        }
    }
}

// The normal composite of a whole span, four pixels at a time, gives what
// the one-pixel rule gives for every pixel: shapes and alphas of 0 among
// others, empty targets, and colours that are not premultiplied (whose
// channels carry into the next one) at every place in the groups of four.
TEST(SwComposite, NormalSpanMatchesThePixelRule) {
    constexpr size_t kPixels = 203;  // groups of four and a tail of three
    const uint32_t colours[] = {0xFF102030u, 0x80402010u, 0x00FFFFFFu, 0x40FFFFFFu, 0x01010101u, 0xFFFFFFFFu};
    const uint8_t shapes[] = {0, 1, 64, 127, 128, 254, 255, 255};
    const uint32_t targets[] = {0, 0xFF998877u, 0x00FF00FFu, 0x80808080u, 0xFFFFFFFFu};
    std::vector<uint32_t> colour, pixels;
    std::vector<uint8_t> shape;
    uint32_t state = 12345u;
    // A fixed seed gives the same pixels on every run, so a failing index can be looked up again.
    // The shift drops the lowest bits, which repeat after very few steps in a generator of this
    // kind and would make the choice from the tables too regular.
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (size_t i = 0; i < kPixels; ++i) {
        // Every third colour, every fifth shape and every seventh target is a raw number, the
        // others come from the tables. The three periods share no factor, so raw and chosen values
        // meet in all combinations and at every place in a group of four.
        colour.push_back(i % 3 == 0 ? next() : colours[next() % std::size(colours)]);
        shape.push_back(i % 5 == 0 ? uint8_t(next()) : shapes[next() % std::size(shapes)]);
        pixels.push_back(i % 7 == 0 ? next() : targets[next() % std::size(targets)]);
    }
    // Four pixels without shape, which the span passes by; four of full
    // shape and opaque colour, which replace the target; four of full shape
    // and one colour half opaque over an opaque target.
    std::fill(shape.begin() + 8, shape.begin() + 12, uint8_t(0));
    std::fill(shape.begin() + 12, shape.begin() + 20, uint8_t(255));
    for (size_t i = 12; i < 20; ++i)
        colour[i] |= 0xFF000000u;
    // Pixel 18 is the third of the group 16 to 19, whose other three are opaque at full shape. A
    // shortcut that replaces the whole group after looking at only some of its pixels would lose
    // the target here.
    colour[18] = 0x80402010u;
    pixels[18] = 0xFF808080u;
    Span span(colour, shape, pixels);
    SwBasicCompositeNormalOp()(span.context);
    for (size_t i = 0; i < kPixels; ++i) {
        Span one({colour[i]}, {shape[i]}, {pixels[i]});
        // Compose works on one pixel at an index and is the rule itself; the operation above may
        // take any faster path as long as its words are the same.
        SwBasicCompositeNormalOp::Compose(one.context, 0);
        EXPECT_EQ(one.pixels[0], span.pixels[i]) << i << std::hex << " colour " << colour[i] << " shape "
                                                 << int(shape[i]) << " target " << pixels[i];
    }
}

// The normal composite inside a group, knockout or not, gives for a whole
// span what it gives pixel by pixel: colour, shape and alpha targets, over
// groups of four without shape, with full shape and opaque colour (over
// any shape, alpha and backdrop), and mixed.
TEST(SwComposite, LayerSpanMatchesThePixelRule) {
    constexpr size_t kPixels = 42;
    std::mt19937 rng(31);
    std::vector<uint32_t> colour(kPixels), target(kPixels), backdrop(kPixels);
    std::vector<uint8_t> shape(kPixels), shapes(kPixels), alphas(kPixels);
    for (size_t i = 0; i < kPixels; ++i) {
        colour[i] = SwPixel::Premultiply(uint32_t(rng()));
        // Full shape is forced about one time in three, as a plain random byte would be 255 only
        // once in 256 and the paths for covered pixels would hardly be met. With 42 pixels the run
        // is ten groups of four and a tail of two.
        shape[i] = uint8_t(rng() % 3 == 0 ? 255 : rng());
        target[i] = SwPixel::Premultiply(uint32_t(rng()));
        backdrop[i] = SwPixel::Premultiply(uint32_t(rng()));
        shapes[i] = uint8_t(rng());
        alphas[i] = uint8_t(rng());
    }
    std::fill(shape.begin(), shape.begin() + 4, uint8_t(0));
    for (size_t i = 4; i < 12; ++i) {
        shape[i] = 255;
        // Raising alpha to 255 after premultiplying keeps the word valid, as no channel can exceed
        // the new alpha. It makes groups 4 to 7 and 8 to 11 opaque, until the next step spoils the
        // second one.
        colour[i] |= 0xFF000000u;
    }
    colour[10] = 0x80402010u;  // one translucent pixel among full shapes
    for (const bool knockout : {false, true}) {
        // The vectors are copied into the span, so the second round, with knockout on, starts from
        // the same target, shape and alpha values as the first and not from its results.
        Span span(colour, shape, target);
        span.Layer(shapes, alphas, backdrop);
        SwLayerCompositeNormalOp op(knockout, false);
        op(span.context);
        for (size_t i = 0; i < kPixels; ++i) {
            Span one({colour[i]}, {shape[i]}, {target[i]});
            one.Layer({shapes[i]}, {alphas[i]}, {backdrop[i]});
            op(one.context);
            EXPECT_EQ(one.pixels[0], span.pixels[i]) << "knockout " << knockout << " at " << i;
            EXPECT_EQ(one.shapeTarget[0], span.shapeTarget[i]) << "knockout " << knockout << " at " << i;
            EXPECT_EQ(one.alphaTarget[0], span.alphaTarget[i]) << "knockout " << knockout << " at " << i;
        }
    }
}

TEST(SwComposite, BlendIntoABitmap) {
    // Three pixels, three cases under one operation. The first by hand: red 0x80 · 0x80 / 255 =
    // 0x40, green 0x40 · 0xFF / 255 = 0x40, blue 0x20 · 0x40 / 255 = 0x08.
    Span span({0xFF804020u, 0xFF804020u, 0x80402010u}, {255, 255, 255}, {0xFF80FF40u, 0, 0xFFFFFFFFu});
    span.context.blendFunc = SwBlend::GetBlendFunc(BlendMode::Multiply);
    SwBasicCompositeOp()(span.context);
    // Multiply of opaque over opaque: b·s/255 per channel, alpha 255.
    EXPECT_EQ(0xFF404008u, span.pixels[0]) << std::hex << span.pixels[0];
    // A transparent target takes the source.
    EXPECT_EQ(0xFF804020u, span.pixels[1]);
    // Half-transparent over opaque white: the source's colour un-premultiplied
    // (0x80, 0x40, 0x20) multiplied with white, mixed half and half with white.
    EXPECT_EQ(0xFFFFFFFFu >> 24, span.pixels[2] >> 24);
    // Red is the source's premultiplied 0x40 plus the share of white that half an alpha lets
    // through, 127: 64 + 127 = 191 = 0xBF.
    EXPECT_EQ(0xBFu, ChannelByte(span.pixels[2], 16));
}

TEST(SwComposite, Layers) {
    // The same opaque object twice with full coverage.
    Span twice({0xFF336699u}, {255}, {0});
    // The layer starts empty: no shape, no alpha, transparent backdrop. The second run meets the
    // results of the first, and the union of 255 with 255 must stay at 255 instead of overflowing
    // the byte.
    twice.Layer({0}, {0}, {0});
    SwLayerCompositeNormalOp op(false, false);
    op(twice.context);
    op(twice.context);
    EXPECT_EQ(255, twice.shapeTarget[0]);
    EXPECT_EQ(255, twice.alphaTarget[0]);
    EXPECT_EQ(0xFF336699u, twice.pixels[0]);

    // Knockout: the second object sees the initial backdrop, not the first.
    Span knockout({0xFF0000FFu}, {255}, {0xFF00FF00u});
    knockout.Layer({255}, {255}, {0x80800000u});
    SwLayerCompositeNormalOp(true, false)(knockout.context);
    EXPECT_EQ(0xFF0000FFu, knockout.pixels[0]);
    // The run goes on with the buffers the first knockout left, so the target now holds opaque
    // blue. None of it may show: red is half of the backdrop's 0x80, that is 0x40, blue is the
    // object's own 0x80, and alpha is 128 + 128 - 64 = 192 = 0xC0.
    knockout.colour[0] = 0x80000080u;  // half-transparent blue over the backdrop
    SwLayerCompositeNormalOp(true, false)(knockout.context);
    // Half the backdrop's red, the blue, none of the first object's blue
    // beyond it; alpha the union of the backdrop's 0x80 and the object's.
    EXPECT_EQ(0xC0400080u, knockout.pixels[0]) << std::hex << knockout.pixels[0];

    // A blend mode over a transparent base gives the source itself.
    Span blend({0x80402010u}, {255}, {0});
    // Nothing lies below, so there is nothing for Difference to work on. Shape and alpha part ways
    // here: full coverage records shape 255, while the alpha target only gets the source's 0x80.
    blend.Layer({0}, {0}, {0});
    blend.context.blendFunc = SwBlend::GetBlendFunc(BlendMode::Difference);
    SwLayerCompositeOp(false, false)(blend.context);
    EXPECT_EQ(0x80402010u, blend.pixels[0]);
    EXPECT_EQ(255, blend.shapeTarget[0]);
    EXPECT_EQ(0x80, blend.alphaTarget[0]);
}

TEST(SwPipeLine, ALayerFillWritesColourShapeAndAlpha) {
    auto colour = std::make_shared<CountingBitmap>(4, 1, PixelFormat::ARGB8p);
    auto backdrop = std::make_shared<CountingBitmap>(4, 1, PixelFormat::ARGB8p);
    auto shape = std::make_shared<CountingBitmap>(4, 1, PixelFormat::A8);
    auto alpha = std::make_shared<CountingBitmap>(4, 1, PixelFormat::A8);
    colour->Fill(0xFFFF0000u);
    backdrop->Fill(0xFFFF0000u);
    shape->Fill(0);
    alpha->Fill(0);
    {
        auto pipeline = std::make_shared<SwPipeLine>(RectangleGeometry(0, 0, 3, 1), Rect<int>(0, 0, 4, 1));
        pipeline->SetColorTarget(colour);
        pipeline->SetShapeTarget(shape);
        pipeline->SetAlphaTarget(alpha);
        pipeline->SetColorSource(std::make_shared<SwSolidColorSource>(0x80000080u));
        pipeline->SetBackdropColor(backdrop);
        pipeline->SetLayerComposite(false, false);
        // Checked before Execute, because SetBackdropColor itself takes the lock. It asks for
        // reading only, and the lock is given back when the pipeline goes out of scope, hence the
        // comparison after the inner block.
        EXPECT_EQ(LockMode::Read, backdrop->lastMode);
        pipeline->Execute();
    }
    EXPECT_EQ(backdrop->locks, backdrop->unlocks);
    for (int x = 0; x < 3; ++x) {
        // Half-transparent blue over opaque red: red 255 · 128 >> 8 = 127 = 0x7F, blue 0x80, alpha
        // 127 + 128 = 255. The shape target records the coverage, the alpha target coverage times
        // the source's alpha, 128. Column 3 lies outside the geometry and keeps its values in all
        // targets that are checked.
        EXPECT_EQ(0xFF7F0080u, colour->Word(x, 0)) << x;
        EXPECT_EQ(255, shape->Byte(x, 0));
        EXPECT_EQ(128, alpha->Byte(x, 0));
    }
    EXPECT_EQ(0xFFFF0000u, colour->Word(3, 0));
    EXPECT_EQ(0, shape->Byte(3, 0));
}

TEST(SwPipeLine, WideSpansPassTheMasksWhole) {
    // The widths are a single pixel, 1024, one more than that, and a span several times as long. A
    // mask applied to only a part of a long span would leave white at 0xFF in the rest. The grey
    // mask has luminosity 0x80, so each white pixel must become 0x80808080.
    for (int width : {1, 1024, 1025, 5000}) {
        auto colour = std::make_shared<CountingBitmap>(width, 2, PixelFormat::ARGB8p);
        colour->Fill(0);
        auto pipeline = std::make_shared<SwPipeLine>(RectangleGeometry(0, 0, float(width), 2), Rect<int>(0, 0, width, 2));
        pipeline->SetColorTarget(colour);
        pipeline->SetColorSource(std::make_shared<SwSolidColorSource>(0xFFFFFFFFu));
        pipeline->SetSoftMaskOpacity(std::make_shared<SwSoftMask>(
            SwSoftMask{std::make_shared<SwSolidColorSource>(0xFF808080u), SoftMaskType::Luminosity}));
        pipeline->SetBasicComposite();
        pipeline->Execute();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(0x80808080u, colour->Word(x, y)) << width << " " << x << "," << y;
    }
}

TEST(SwPipeLine, DegenerateTransformsDrawInsideTheTarget) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Not a number, infinity, coordinates far beyond any integer pixel, and a matrix that
    // collapses the shape to the point (2, 2). Which pixels are drawn is left open; the test asks
    // that Execute returns, that locks are given back and that no write leaves the bitmap.
    for (const Matrix& m : {Matrix(nan, 0, 0, 1, 0, 0), Matrix(1, 0, 0, 1, inf, 0), Matrix(1e30f, 0, 0, 1e30f, 0, 0),
                            Matrix(0, 0, 0, 0, 2, 2)}) {
        auto colour = std::make_shared<CountingBitmap>(6, 6, PixelFormat::ARGB8p);
        colour->Fill(0);
        auto pipeline = std::make_shared<SwPipeLine>(RectangleGeometry(1, 1, 3, 3), Rect<int>(0, 0, 6, 6));
        pipeline->SetTransform2D(m);
        pipeline->SetColorTarget(colour);
        pipeline->SetColorSource(std::make_shared<SwSolidColorSource>(0xFFFFFFFFu));
        pipeline->SetBasicComposite();
        pipeline->Execute();  // ASan sees any write outside the bitmap
        EXPECT_EQ(colour->locks, colour->unlocks);
    }
}

TEST(SwPipeLine, AdjustedRectanglesArriveAsOneBlock) {
    for (bool adjust : {false, true}) {
        auto colour = std::make_shared<CountingBitmap>(8, 8, PixelFormat::ARGB8p);
        colour->Fill(0);
        // No edge lies on a pixel boundary. Unadjusted, pixel (1, 1) is covered for 0.8 of its
        // width and 0.7 of its height and cannot be full white; adjusted, it is a whole pixel.
        // Pixel (3, 3) is well inside and is white either way.
        auto pipeline = std::make_shared<SwPipeLine>(RectangleGeometry(1.2f, 1.3f, 5.7f, 6.4f), Rect<int>(0, 0, 8, 8));
        pipeline->SetAdjustRectangles(adjust);
        pipeline->SetColorTarget(colour);
        pipeline->SetColorSource(std::make_shared<SwSolidColorSource>(0xFFFFFFFFu));
        pipeline->SetBasicComposite();
        pipeline->Execute();
        if (adjust) {
            EXPECT_EQ(1, colour->locks);  // one AddRectangle, whole pixels
            EXPECT_EQ(0xFFFFFFFFu, colour->Word(1, 1));
        } else {
            EXPECT_LT(1, colour->locks);  // runs of partial coverage, row by row
            EXPECT_NE(0xFFFFFFFFu, colour->Word(1, 1));
        }
        EXPECT_EQ(0xFFFFFFFFu, colour->Word(3, 3));
    }
}

TEST(SwComposite, LayersAtPartialCoverage) {
    // White at coverage 128 over opaque black, nothing drawn in the layer yet.
    Span normal({0xFFFFFFFFu}, {128}, {0xFF000000u});
    normal.Layer({0}, {0}, {0xFF000000u});
    SwLayerCompositeNormalOp(false, false)(normal.context);
    // The shape target holds the weight that coverage 128 is given, 129, and the same weight
    // produces the alpha in the next line: 255 · 129 = 32895, and 32895 >> 8 = 128.
    EXPECT_EQ(129, normal.shapeTarget[0]);
    EXPECT_EQ(128, normal.alphaTarget[0]);  // (255 · 129) >> 8
    // Alpha stays at 0xFF here: 128 from the source and 255 · 128 >> 8 = 127 from the target.
    // SwBasicCompositeNormalOp gives 0xFE808080 for the same white, coverage and black, so the two
    // operations round differently and their expected values cannot be exchanged.
    EXPECT_EQ(0xFF808080u, normal.pixels[0]) << std::hex << normal.pixels[0];

    // Multiply of white over grey at coverage 128 keeps the grey.
    Span blend({0xFFFFFFFFu}, {128}, {0xFF808080u});
    blend.Layer({0}, {0}, {0xFF808080u});
    blend.context.blendFunc = SwBlend::GetBlendFunc(BlendMode::Multiply);
    SwLayerCompositeOp(false, false)(blend.context);
    EXPECT_EQ(0xFF808080u, blend.pixels[0]) << std::hex << blend.pixels[0];
    EXPECT_EQ(129, blend.shapeTarget[0]);
    EXPECT_EQ(128, blend.alphaTarget[0]);
}

// Coverage rows of a plain solid fill are composited in place; the same rows
// sent as spans through the operations give the same words, over every kind
// of backdrop, with rows and columns cut by the clip.
TEST(SwPipeLine, CoverageRowsOfASolidFillMatchTheirSpans) {
    // The target's rows are 19 pixels: two blocks of eight and a tail.
    constexpr int kWidth = 23, kHeight = 5, kLeft = -3, kTop = -1, kTarget = 19;
    // The block is 23 by 5 and placed at (-3, -1) on a target of 19 by 3. Coverage columns 3 to 21
    // and rows 1 to 3 land on the target; three columns on the left, one on the right and a row at
    // each end are cut off.
    std::vector<uint8_t> random(size_t(kWidth) * kHeight);
    uint32_t seed = 12345;
    for (uint8_t& c : random) {
        seed = seed * 1103515245u + 12345u;
        // Draws 0 to 79 and folds what exceeds a full count: 65 to 72 become 0 and 73 to 79 become
        // 64. Empty and full pixels thus come up eight or nine times in 80, instead of once in 65,
        // and the rest are partial.
        const uint32_t r = (seed >> 16) % 80;
        c = static_cast<uint8_t>(r > 64 ? (r > 72 ? 64 : 0) : r);
    }
    // Mostly empty, as a run of glyphs is: coverage just after an empty
    // block of eight, at a block's last pixel and in the tail.
    std::vector<uint8_t> sparse(size_t(kWidth) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
        for (const int x : {3 + 8, 3 + 15, 3 + 16, 3 + 18, 3 + 19})
            sparse[size_t(y) * kWidth + size_t(x)] = static_cast<uint8_t>(y % 2 == 0 ? 64 : 17 + x);
    const uint32_t backdrops[] = {0x00000000u, 0xFFFFFFFFu, 0x80402010u, 0xFF123456u};
    const uint32_t colours[] = {0xFF000000u, 0x80102040u, 0xFFC08020u, 0x00000000u};
    for (const std::vector<uint8_t>* rowsOf : {&random, &sparse})
    for (const uint32_t backdrop : backdrops)
        for (const uint32_t colour : colours) {
            const std::vector<uint8_t>& rows = *rowsOf;
            SCOPED_TRACE(testing::Message() << std::hex << "backdrop " << backdrop << " colour " << colour
                                            << (rowsOf == &sparse ? " sparse" : " random"));
            auto direct = std::make_shared<CountingBitmap>(kTarget, 3, PixelFormat::ARGB8p);
            auto spans = std::make_shared<CountingBitmap>(kTarget, 3, PixelFormat::ARGB8p);
            // Draws the same coverage by one of the two routes. Both sources are created each time
            // but only one is attached, so the checks at the end hold for either: the solid source
            // is never asked for a span, and the recording one is asked exactly when it is in use.
            auto fill = [&](const std::shared_ptr<CountingBitmap>& target, bool solid) {
                target->Fill(backdrop);
                auto pipeline = std::make_shared<SwPipeLine>(nullptr, Rect<int>(0, 0, kTarget, 3));
                pipeline->SetColorTarget(target);
                // A source of another kind takes the span path; the solid
                // one is never asked for a span.
                auto plain = std::make_shared<CountingSolid>(colour);
                auto other = std::make_shared<RecordingSource>(colour);
                if (solid)
                    pipeline->SetColorSource(plain);
                else
                    pipeline->SetColorSource(other);
                pipeline->SetBasicComposite();
                pipeline->FillCoverage(rows.data(), kWidth, kHeight, kLeft, kTop);
                EXPECT_EQ(target->locks, target->unlocks);
                EXPECT_EQ(plain->spans, 0);
                EXPECT_EQ(other->calls.empty(), solid);
            };
            fill(direct, true);
            fill(spans, false);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < kTarget; ++x)
                    ASSERT_EQ(spans->Word(x, y), direct->Word(x, y)) << x << ", " << y;
        }
}

namespace {

// Shapes whose rows hold runs of every kind: part-covered edges, whole
// spans, holes, and the whole-pixel rectangles of stroke adjustment.
std::shared_ptr<Geometry> Ellipse(float l, float t, float r, float b) {
    auto g = std::make_shared<Geometry>();
    g->Ellipse(Rect<float>(l, t, r, b));
    return g;
}

std::shared_ptr<Geometry> Frame() {
    auto g = std::make_shared<Geometry>();
    g->Rectangle(Rect<float>(1.3f, 0.6f, 17.7f, 10.2f));
    g->Rectangle(Rect<float>(4.5f, 3.25f, 12.0f, 7.0f));
    // With the even-odd rule the inner rectangle is a hole. Its rows then hold two covered runs
    // with a gap between them, and every outer edge falls inside a pixel.
    g->SetFillRule(FillRule::EvenOdd);
    return g;
}

// A backdrop of transparent, translucent and opaque pixels.
void FillBackdrop(CountingBitmap& target) {
    // Neighbouring pixels differ, and each row is shifted by two against the one above, so a word
    // written one column or row off shows up in the comparison. The lock is the base class's,
    // which leaves the counters at zero for the fill that follows.
    const uint32_t words[] = {0x00000000u, 0xFFFFFFFFu, 0x80402010u, 0xFF123456u, 0x20202020u};
    const LockedData d = target.SysMemBitmap::Lock(nullptr, LockMode::Write);
    for (int y = 0; y < target.GetSize().height; ++y)
        for (int x = 0; x < target.GetSize().width; ++x)
            std::memcpy(d.data + y * d.stride + x * 4, &words[(x + 2 * y) % 5], 4);
}

// Copies the pixels row by row into one vector, so that two bitmaps can be compared with a single
// check and without touching their lock counts.
std::vector<uint32_t> Words(const CountingBitmap& target) {
    std::vector<uint32_t> words;
    for (int y = 0; y < target.GetSize().height; ++y)
        for (int x = 0; x < target.GetSize().width; ++x)
            words.push_back(target.Word(x, y));
    return words;
}

}  // namespace

// A solid colour composited normally goes straight into the target, in the
// pipeline's rows and rectangles and without a pipeline at all: the pixels
// are those the operations give a source of any other kind.
TEST(SwPipeLine, SolidFillsDrawWhatTheOperationsDraw) {
    struct Shape {
        const char* name;
        std::shared_ptr<Geometry> geometry;
        bool adjust;
    };
    // The last shape has its centre near the middle of the bitmap and reaches far past it, so it
    // covers every pixel and each row is cut at both ends.
    const Shape shapes[] = {
        {"ellipse", Ellipse(-2.4f, 1.3f, 15.6f, 11.9f), false},
        {"frame with a hole", Frame(), false},
        {"adjusted rectangle", RectangleGeometry(2.2f, 1.7f, 9.6f, 8.1f), true},
        {"beyond the target", Ellipse(-30.0f, -20.0f, 60.0f, 40.0f), false},
    };
    const uint32_t colours[] = {0xFF000000u, 0x80102040u, 0xFFC08020u, 0x01010101u, 0x00000000u};
    constexpr int kW = 17, kH = 11;
    for (const Shape& shape : shapes)
        for (const uint32_t colour : colours) {
            SCOPED_TRACE(testing::Message() << shape.name << " colour " << std::hex << colour);
            // The pipeline's rectangle is wider than the bitmap: the clip is the bitmap's.
            auto run = [&](const std::shared_ptr<SwColorSource>& source) {
                auto target = std::make_shared<CountingBitmap>(kW, kH, PixelFormat::ARGB8p);
                FillBackdrop(*target);
                auto pipeline = std::make_shared<SwPipeLine>(shape.geometry, Rect<int>(0, 0, kW + 5, kH));
                pipeline->SetAdjustRectangles(shape.adjust);
                pipeline->SetColorTarget(target);
                pipeline->SetColorSource(source);
                pipeline->SetBasicComposite();
                pipeline->Execute();
                EXPECT_EQ(target->locks, target->unlocks);
                return target;
            };
            auto solid = std::make_shared<CountingSolid>(colour);
            const auto inPipeline = run(solid);
            EXPECT_EQ(solid->spans, 0);
            auto recording = std::make_shared<RecordingSource>(colour);
            const auto reference = run(recording);
            // Guards the reference: if the recording source were composited in place as well, both
            // results would come from the same code and their agreement would prove nothing.
            ASSERT_FALSE(recording->calls.empty());

            auto direct = std::make_shared<CountingBitmap>(kW, kH, PixelFormat::ARGB8p);
            FillBackdrop(*direct);
            // The third way to draw, without a pipeline. It gets the bitmap's own size as its
            // clip, takes the target's lock at most once for the whole shape and must still give
            // the words of the span route.
            SwPipeLine::FillSolidGeometry(shape.geometry, Matrix(), shape.adjust, kStandardGridShift, direct,
                                          Rect<int>(0, 0, kW, kH), colour);
            EXPECT_EQ(direct->locks, direct->unlocks);
            EXPECT_LE(direct->locks, 1);

            const std::vector<uint32_t> expected = Words(*reference);
            EXPECT_EQ(Words(*inPipeline), expected);
            EXPECT_EQ(Words(*direct), expected);
        }
}

// A fill of one solid colour skips the pipeline exactly where the pipeline
// it would make composites in place, and then draws the pipeline's pixels:
// the target is locked once for the whole fill instead of once a row.
TEST(SwSubTarget, SolidFillsSkipThePipelineOnlyWhereItWouldCompositeInPlace) {
    constexpr int kW = 30, kH = 22;
    struct Case {
        const char* name;
        uint32_t colour;
        Size<int> bitmap;
        std::function<void(SwBasicSubTarget&)> setUp;
        bool inPlace;
    };
    const Size<int> whole(kW, kH), smaller(19, 13);
    // What decides is whether each pixel of the clip is wholly in or out: a rectangle on whole
    // pixels still allows the fill in place, also when it reaches over the target's edge, while
    // one at 5.5 or an ellipse does not. A blend mode other than normal and either kind of mask
    // rule it out too.
    const Case cases[] = {
        {"no clip", 0xFF000000u, whole, [](SwBasicSubTarget&) {}, true},
        {"translucent colour", 0x802050C0u, whole, [](SwBasicSubTarget&) {}, true},
        {"stroke adjustment", 0xFF000000u, whole, [](SwBasicSubTarget& t) { t.SetStrokeAdjustment(true); }, true},
        {"glyph grid", 0x802050C0u, whole, [](SwBasicSubTarget& t) { t.SetGlyphGrid(true); }, true},
        {"clip inside", 0xFF000000u, whole,
         [](SwBasicSubTarget& t) { t.ClipGeometry(RectangleGeometry(5, 4, 24, 17)); }, true},
        {"clip across an edge", 0x802050C0u, whole,
         [](SwBasicSubTarget& t) { t.ClipGeometry(RectangleGeometry(-10, -10, 20, 50)); }, true},
        {"bitmap smaller than the target", 0x802050C0u, smaller, [](SwBasicSubTarget&) {}, true},
        {"transformed", 0xFF000000u, whole,
         [](SwBasicSubTarget& t) { t.SetTransform(Matrix(0.8f, 0.3f, -0.2f, 1.1f, 3.5f, 1.25f)); }, true},
        {"clip of part pixels", 0xFF000000u, whole,
         [](SwBasicSubTarget& t) { t.ClipGeometry(RectangleGeometry(5.5f, 4.25f, 24.5f, 17.75f)); }, false},
        {"elliptic clip", 0xFF000000u, whole, [](SwBasicSubTarget& t) { t.ClipGeometry(Ellipse(2, 2, 28, 20)); },
         false},
        {"blend mode", 0x802050C0u, whole, [](SwBasicSubTarget& t) { t.SetBlendMode(BlendMode::Multiply); }, false},
        {"shape mask", 0xFF000000u, whole,
         [](SwBasicSubTarget& t) {
             t.SetShapeMask(std::make_shared<SolidBrush>(0x802050C0u), SoftMaskType::Alpha);
         },
         false},
        {"opacity mask", 0xFF000000u, whole,
         [](SwBasicSubTarget& t) {
             t.SetOpacityMask(std::make_shared<SolidBrush>(0x802050C0u), SoftMaskType::Alpha);
         },
         false},
    };
    const std::shared_ptr<Geometry> geometry = Ellipse(-3.3f, 1.6f, 26.2f, 20.7f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Prepares a target in the order the test relies on: the bitmap first, then the state of
        // the case, then PreEvent. The bitmap is handed out through the reference, since the test
        // reads its counters and pixels after drawing.
        auto make = [&](std::shared_ptr<CountingBitmap>& bitmap) {
            LayerParameters parameters;
            parameters.bounds = Rect<float>(0, 0, float(kW), float(kH));
            auto target = std::make_unique<SwBasicSubTarget>(Rect<int>(0, 0, kW, kH), parameters, Matrix(), 96.0f,
                                                             96.0f);
            bitmap = std::make_shared<CountingBitmap>(c.bitmap.width, c.bitmap.height, PixelFormat::ARGB8p);
            FillBackdrop(*bitmap);
            target->InitLayer(bitmap);
            c.setUp(*target);
            target->PreEvent();
            return target;
        };
        std::shared_ptr<CountingBitmap> filled, reference;
        auto target = make(filled);
        uint32_t pixel = 0;
        Rect<int> clip;
        // Asks for the decision separately from the drawing, so that a wrong answer can be told
        // from a wrong pixel. The pixel and the clip it hands back are not compared here.
        EXPECT_EQ(target->PlainSolidFill(SolidBrush(c.colour), pixel, clip), c.inPlace);
        target->FillGeometry(geometry, std::make_shared<SolidBrush>(c.colour));
        // The fill covers many rows: the pipeline locks the target for each.
        EXPECT_EQ(filled->locks == 1, c.inPlace) << filled->locks;
        EXPECT_EQ(filled->locks, filled->unlocks);

        // The pipeline's operations with a source of another kind.
        auto other = make(reference);
        // RecordingSource writes its word unchanged, so it must be given the pixel that PixelOf
        // makes of the brush and not the brush's colour. InnerFillGeometry is called directly
        // because it accepts a source, where FillGeometry takes a brush.
        other->InnerFillGeometry(geometry, std::make_shared<RecordingSource>(SwSolidColorSource::PixelOf(
                                               SolidBrush(c.colour))),
                                 other->InnerTransform());
        EXPECT_EQ(Words(*filled), Words(*reference));
        // The fill has to report the area it painted as well as paint it. The route that skips the
        // pipeline must leave the same rectangle as the pipeline does, down to each edge.
        const Rect<float> painted = target->GetShapeRect(), expected = other->GetShapeRect();
        EXPECT_EQ(painted.left, expected.left);
        EXPECT_EQ(painted.top, expected.top);
        EXPECT_EQ(painted.right, expected.right);
        EXPECT_EQ(painted.bottom, expected.bottom);
    }
}

namespace {

// Composites `coverage` (`width` x `rows` at `left`, 0) in `colour` into a
// target of `area`: through the plain solid fill, or through the spans of the
// operations, the reference.
void CompositeCoverage(const std::shared_ptr<CountingBitmap>& target, const Rect<int>& area, uint32_t colour,
                       bool solid, const uint8_t* coverage, int width, int rows, int left) {
    // The type of the source is the only difference between the two routes. The coverage starts at
    // row 0 of the area, and its count of bytes must be width times rows.
    auto pipeline = std::make_shared<SwPipeLine>(nullptr, area);
    pipeline->SetColorTarget(target);
    if (solid)
        pipeline->SetColorSource(std::make_shared<CountingSolid>(colour));
    else
        pipeline->SetColorSource(std::make_shared<RecordingSource>(colour));
    pipeline->SetBasicComposite();
    pipeline->FillCoverage(coverage, width, rows, left, 0);
}

}  // namespace

// The plain solid fill composites coverage rows in wide steps; the spans
// through the operations are the reference. Every coverage from 0 to 64 meets
// every kind of target (clear, opaque, partly covered, words whose colour
// exceeds their alpha, which carry into the next channel), for colours of
// every alpha; half the rows start with an empty block of 32 pixels, and the
// last pixels of each row are left to the narrow loop.
TEST(SwPipeLine, EveryCoverageOverEveryTargetMatchesTheSpans) {
    constexpr int kCoverages = 65, kWidth = kCoverages + 11, kEmptyBlock = 32;
    const uint32_t backdrops[] = {0x00000000u, 0xFFFFFFFFu, 0xFF123456u, 0x80402010u,
                                  0x01010101u, 0x00FFFFFFu, 0x40FF80C0u};
    // Two rows for each backdrop. The even one has coverage from its first column, the odd one
    // only from column 32.
    constexpr int kRows = 2 * int(std::size(backdrops));
    std::vector<uint8_t> rows(size_t(kWidth) * kRows, 0);
    // In an even row the 65 columns run through every count from 0 to 64 once, starting at a place
    // that moves by 7 with each row. The 11 columns after them stay at zero and must leave the
    // target unchanged.
    for (int y = 0; y < kRows; ++y)
        for (int x = (y % 2) ? kEmptyBlock : 0; x < kCoverages; ++x)
            rows[size_t(y) * kWidth + size_t(x)] = static_cast<uint8_t>((x + 7 * y) % kCoverages);
    std::vector<uint32_t> colours = {0xFFFFFFFFu, 0x80FFFFFFu, 0x01FF00FFu};
    // One colour for each alpha from 1 to 255, with channels that stay at or below it: alpha 128
    // gives 96, 64 and 25, the word 0x80604019. The three words before these include one whose red
    // and blue are far above its alpha.
    for (uint32_t a = 1; a <= 255; ++a)
        colours.push_back((a << 24) | ((a * 3 / 4) << 16) | ((a / 2) << 8) | (a / 5));
    auto fill = [&](uint32_t colour, bool solid) {
        auto target = std::make_shared<CountingBitmap>(kWidth, kRows, PixelFormat::ARGB8p);
        for (int y = 0; y < kRows; ++y) {
            // Goes through the counted Lock, which does no harm, as this test compares pixels and
            // not lock counts.
            const LockedData d = target->Lock(nullptr, LockMode::Write);
            for (int x = 0; x < kWidth; ++x)
                std::memcpy(d.data + y * d.stride + x * 4, &backdrops[y / 2], 4);
            target->Unlock();
        }
        CompositeCoverage(target, Rect<int>(0, 0, kWidth, kRows), colour, solid, rows.data(), kWidth, kRows, 0);
        return target;
    };
    for (const uint32_t colour : colours) {
        const auto direct = fill(colour, true);
        const auto spans = fill(colour, false);
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(spans->Word(x, y), direct->Word(x, y))
                    << std::hex << "colour " << colour << " backdrop " << backdrops[y / 2] << std::dec << " coverage "
                    << int(rows[size_t(y) * kWidth + size_t(x)]) << " at " << x << ", " << y;
    }
}

// Glyph-sized coverage (a few pixels wide, anywhere in a wider target, up to
// its right edge) composited in place draws what the spans draw, and leaves
// every pixel beside it as it was.
TEST(SwPipeLine, NarrowCoverageInAWideTargetMatchesTheSpans) {
    constexpr int kWidth = 48, kRows = 6, kFullCoverage = 64;
    const uint32_t backdrops[] = {0x00000000u, 0xFFFFFFFFu, 0xFF123456u, 0x80402010u, 0x00FFFFFFu, 0x40FF80C0u};
    // The seed is fixed and the sequence of std::mt19937 is laid down by the standard, so the same
    // coverage is tried on every run.
    std::mt19937 rng(11);
    auto fill = [&](uint32_t colour, bool solid, const std::vector<uint8_t>& coverage, int width, int left) {
        auto target = std::make_shared<CountingBitmap>(kWidth, kRows, PixelFormat::ARGB8p);
        const LockedData d = target->Lock(nullptr, LockMode::Write);
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kWidth; ++x)
                std::memcpy(d.data + y * d.stride + x * 4, &backdrops[(x + y) % std::size(backdrops)], 4);
        target->Unlock();
        CompositeCoverage(target, Rect<int>(0, 0, kWidth, kRows), colour, solid, coverage.data(), width, kRows, left);
        return target;
    };
    for (int width = 1; width <= 20; ++width) {
        // The last two positions leave one pixel free at the right edge and none: for a width of
        // 20 they are 27 and 28, ending at 47 and 48. A step wider than the coverage that is left
        // would write into the next pixel or past the row.
        for (const int left : {0, 1, 3, 13, kWidth - width - 1, kWidth - width}) {
            std::vector<uint8_t> coverage(size_t(width) * kRows);
            for (uint8_t& c : coverage)
                c = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng() % (kFullCoverage + 1));
            for (const uint32_t colour : {0xFF000000u, 0x80204060u}) {
                const auto direct = fill(colour, true, coverage, width, left);
                const auto spans = fill(colour, false, coverage, width, left);
                // Compares the whole target and not just the covered columns, so a stray write
                // beside the coverage is found as well.
                for (int y = 0; y < kRows; ++y)
                    for (int x = 0; x < kWidth; ++x)
                        ASSERT_EQ(direct->Word(x, y), spans->Word(x, y))
                            << "width " << width << " at " << left << ", pixel " << x << ", " << y;
            }
        }
    }
}
