// The OpenGL drawing pieces one by one: batches and passes counted through
// the hooks, the clip mask, the sink's vertices, gradient and fallback
// textures, the bitmap cache, bad input, and the back-end choice.
#include "DrawingSupport.h"
#include "GLTestSupport.h"

#include <Graphics/Bitmap.h>
#include <Graphics/BitmapBrush.h>
#include <Graphics/CGRenderTarget.h>
#include <Graphics/GLBitmapCache.h>
#include <Graphics/GLClipping.h>
#include <Graphics/GLColorSource.h>
#include <Graphics/GLGradientGenerator.h>
#include <Graphics/GLNSViewSurface.h>
#include <Graphics/GLPipeline.h>
#include <Graphics/GLRasterizationSink.h>
#include <Graphics/GLRenderTarget.h>
#include <Graphics/GLRenderTargetFactory.h>
#include <Graphics/GLRenderTexture.h>
#include <Graphics/GLSoftwareFallback.h>
#include <Graphics/GLSubTarget.h>
#include <Graphics/GLVertexBuffer.h>
#include <Graphics/GLVidMemTexture.h>
#include <Graphics/Gradient.h>
#include <Graphics/PatternBrush.h>
#include <Graphics/SwRenderTarget.h>
#include <Graphics/SwTriMesh.h>

#include "HwModule.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

// The process environment, which RunStartupChild copies for the child.
extern char** environ;

using namespace Graphics;

namespace {

std::shared_ptr<Brush> Solid(uint32_t argb) { return std::make_shared<SolidBrush>(argb); }

std::shared_ptr<Geometry> RectGeometry(float l, float t, float r, float b) {
    auto g = std::make_shared<Geometry>();
    g->Rectangle(Rect<float>(l, t, r, b));
    return g;
}

// A GL render target on a captured view, with the hooks counting.
struct Counted {
    // Both hooks are static and capture this object, so two of these must not be alive at once:
    // the second would take over the first one's hooks, and whichever died first would clear them
    // for both.
    explicit Counted(const std::shared_ptr<GLDevice>& device, int w = 100, int h = 80) : view(w, h) {
        auto surface = std::make_shared<GLNSViewSurface>(device, &view);
        target = std::make_shared<GLRenderTarget>(device, surface);
        GLSubTarget::SetBatchHook([this](const GLSubTarget&) { ++batches; });
        GLPipeline::SetPassHook([this](const GLPipeline& pass) {
            ++passes;
            // The size is noted at the time of the pass, so a test can check how large an area
            // each pass wrote, not just how many passes ran.
            targetSizes.push_back(pass.GetColorTarget()->GetSize());
        });
    }
    // Clearing the hooks here keeps a later draw from calling into a destroyed object.
    ~Counted() {
        GLSubTarget::SetBatchHook({});
        GLPipeline::SetPassHook({});
    }
    // Tests call this after BeginPaint, and after any set-up drawing, so that the counts cover
    // just the fills under test.
    void Reset() {
        batches = 0;
        passes = 0;
        targetSizes.clear();
    }

    // Declared before the target, so it is destroyed after it; the surface inside the target was
    // given a pointer to this view.
    GLDrawTest::CaptureView view;
    std::shared_ptr<GLRenderTarget> target;
    int batches = 0;
    int passes = 0;
    std::vector<Size<int>> targetSizes;
};

// Pixels are stored row by row: in a picture 100 wide, (39, 40) is index 40 * 100 + 39 = 4039.
// Coordinates are not checked.
uint32_t At(const std::vector<uint32_t>& pixels, int w, int x, int y) { return pixels[size_t(y) * size_t(w) + size_t(x)]; }

}  // namespace

// ---------------------------------------------------------------- batching

TEST(GLBatching, HundredNormalFillsOfDifferentColoursAreOnePass) {
    GL_TEST_DEVICE(device);
    Counted c(device);
    c.target->BeginPaint();
    c.Reset();
    // Rectangles of 12 × 10 on a grid of 9 × 7 overlap their neighbours by 3 pixels both ways, so
    // one batch must keep the fill order. For i = 37 the rectangle is (63, 21, 75, 31). The
    // largest colour term, 99 * 2563 = 253737, stays below the alpha byte.
    for (int i = 0; i < 100; ++i)
        c.target->FillGeometry(RectGeometry(float(i % 10) * 9, float(i / 10) * 7, float(i % 10) * 9 + 12, float(i / 10) * 7 + 10),
                               Solid(0xFF000000u | uint32_t(i * 2563)));
    c.target->EndPaint();
    EXPECT_EQ(1, c.batches);
    EXPECT_EQ(1, c.passes);
}

TEST(GLBatching, MultiplyFillsShareABatchUnlessTheyOverlap) {
    GL_TEST_DEVICE(device);
    struct Row {
        Rect<float> second;
        int batches;
    };
    // The first fill is (10, 10, 30, 30); the same colour source object.
    const Row rows[] = {{Rect<float>(20, 20, 40, 40), 2}, {Rect<float>(30, 10, 50, 30), 1}, {Rect<float>(60, 10, 80, 30), 1}};
    // Only the first row overlaps the first fill and needs a second batch. The second row touches
    // it along x = 30 without sharing a pixel, and must still stay in the same batch; the third is
    // well apart.
    for (const Row& row : rows) {
        Counted c(device);
        c.target->BeginPaint();
        c.target->SetBlendMode(BlendMode::Multiply);
        auto source = std::make_shared<GLColorSource>();
        source->color = Color(0.5f, 0.25f, 0.25f, 1.0f);
        // The sub-target is driven directly so that both fills carry the very same colour source
        // object, which leaves the overlap as the one thing that differs between rows.
        auto& sub = *c.target->GetCurrentTarget();
        c.Reset();
        sub.ProcessGeometry(RectGeometry(10, 10, 30, 30), source, nullptr);
        sub.ProcessGeometry(std::make_shared<Geometry>(*RectGeometry(row.second.left, row.second.top, row.second.right,
                                                                     row.second.bottom)),
                            source, nullptr);
        c.target->EndPaint();
        EXPECT_EQ(row.batches, c.batches) << row.second.left << "," << row.second.top;
    }
}

TEST(GLBatching, ABatchOf16384TrianglesIsDrawnBeforeTheNextFill) {
    GL_TEST_DEVICE(device);
    Counted c(device, 256, 256);
    c.target->BeginPaint();
    auto& sub = *c.target->GetCurrentTarget();
    c.Reset();
    // Thin ellipses: many coverage spans each.
    int fills = 0;
    // Fills go on until the pending batch holds at least kMaxBatchTriangles. The number of fills
    // this takes depends on how many spans an ellipse yields, so the loop asks the vertex buffer
    // and not a fixed count.
    while (sub.GetVertexBuffer()->GetPrimitiveCount() < GLSubTarget::kMaxBatchTriangles) {
        // A geometry without figures, in another colour, goes between the ellipses; the zero
        // batches counted after the loop show that it does not cut the batch.
        c.target->FillGeometry(std::make_shared<Geometry>(), Solid(0xFF0000FFu));
        auto e = std::make_shared<Geometry>();
        // The fractional edges give partly covered pixels, and thus more spans. The modulo keeps
        // the shape inside the 256-pixel target: the top is at most 199.2 and the bottom 239.6.
        e->Ellipse(Rect<float>(0.3f, float(fills % 200) + 0.2f, 255.7f, float(fills % 200) + 40.6f));
        c.target->FillGeometry(e, Solid(0x80FF0000u));
        ++fills;
        // Ends the test if the triangle count stops growing, where the loop would otherwise run
        // forever.
        ASSERT_LT(fills, 10000);
    }
    // Reaching the limit does not draw by itself; it is the next fill that first flushes the full
    // batch and then starts a new one.
    EXPECT_EQ(0, c.batches);
    c.target->FillGeometry(RectGeometry(1, 1, 5, 5), Solid(0xFF00FF00u));
    EXPECT_EQ(1, c.batches);
    // The buffer now holds just the small rectangle, which shows that the fill went in after the
    // flush and not before it.
    EXPECT_LT(sub.GetVertexBuffer()->GetPrimitiveCount(), 20u);
    c.target->EndPaint();
    // EndPaint draws the batch still pending, here the one with the small rectangle.
    EXPECT_EQ(2, c.batches);
}

TEST(GLBatching, AScreenFillReadsAndWritesOnlyItsArea) {
    GL_TEST_DEVICE(device);
    Counted c(device);
    c.target->BeginPaint();
    c.target->Clear(Color(0.5f, 0.5f, 0.5f, 1.0f));
    c.target->SetBlendMode(BlendMode::Screen);
    // The grey clear comes before the reset, so its own work is not counted among the two passes
    // expected below.
    c.Reset();
    c.target->FillGeometry(RectGeometry(40, 30, 70, 50), Solid(0xFF204080u));
    c.target->EndPaint();
    // The coverage pass and the composed pass, both 30 × 20.
    ASSERT_EQ(2, c.passes);
    for (const Size<int>& s : c.targetSizes)
        EXPECT_EQ(Size<int>(30, 20), s);
    const auto& p = c.view.shown;
    ASSERT_EQ(size_t(100 * 80), p.size());
    const uint32_t grey = At(p, 100, 0, 0);
    // 0.5 * 255 = 127.5, which is stored as 128, or 0x80, in each colour channel.
    EXPECT_EQ(0xFF808080u, grey);
    // These four pixels lie one step outside the rectangle on the left, right, top and bottom.
    // Right and bottom edges are exclusive, so x = 70 and y = 50 are already outside.
    EXPECT_EQ(grey, At(p, 100, 39, 40));
    EXPECT_EQ(grey, At(p, 100, 70, 40));
    EXPECT_EQ(grey, At(p, 100, 50, 29));
    EXPECT_EQ(grey, At(p, 100, 50, 50));
    // The first and the last pixel inside, (40, 30) and (69, 49), must both have changed; with the
    // four above they pin down the written area to the pixel.
    EXPECT_NE(grey, At(p, 100, 40, 30));
    EXPECT_NE(grey, At(p, 100, 69, 49));
}

// The two fills differ in colour and have a PopState and a PushState between them, and must still
// be drawn as one batch.
TEST(GLBatching, AClipSetAgainWithTheSameGeometryContinuesTheBatch) {
    GL_TEST_DEVICE(device);
    Counted c(device);
    c.target->BeginPaint();
    auto clip = RectGeometry(0, 0, 50, 50);
    c.target->ClipGeometry(clip);
    c.Reset();
    c.target->FillGeometry(RectGeometry(1, 1, 10, 10), Solid(0xFF0000FFu));
    c.target->PopState();
    c.target->PushState();
    c.target->FillGeometry(RectGeometry(11, 1, 20, 10), Solid(0xFF00FF00u));
    c.target->EndPaint();
    EXPECT_EQ(1, c.batches);
}

// ---------------------------------------------------------------- clipping

TEST(GLClip, ARectangleGivesATwelveByTwelveMaskWithATransparentRing) {
    GL_TEST_DEVICE(device);
    GLClipping clipping(device);
    // The mask covers the 10 × 10 pixels of the clip and one more on each side, hence 12 × 12, and
    // not the whole 100 × 50 target.
    clipping.AddGeometry(Matrix(), RectGeometry(10, 10, 20, 20));
    const auto mask = clipping.GetMaskSource(Size<int>(100, 50), 96, 96);
    ASSERT_TRUE(mask && mask->colorSource->texture);
    const auto& texture = *mask->colorSource->texture;
    ASSERT_EQ(Size<int>(12, 12), texture.GetSize());
    const auto words = GLTest::ReadWords(texture);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // The transparent border matters when the mask is sampled beyond its edge: clamped
            // coordinates then repeat a zero and hide what lies outside the clip.
            const bool ring = x == 0 || y == 0 || x == 11 || y == 11;
            EXPECT_EQ(ring ? 0u : 255u, words[size_t(y) * 12 + size_t(x)] >> 24) << x << "," << y;
        }
    // Target pixel (10, 10) reads texel (1, 1).
    const Matrix& t = mask->colorSource->transform;
    // The mask starts at target pixel 9, so the pixel centre 10.5 falls on the texel centre 10.5 -
    // 9 = 1.5, divided by the width 12 = 0.125.
    EXPECT_FLOAT_EQ(1.5f / 12, t.m11 * 10.5f + t.dx);
    // An unchanged clip and target size give the same object back, so it can be compared by
    // pointer; another size gives a new one.
    EXPECT_EQ(mask, clipping.GetMaskSource(Size<int>(100, 50), 96, 96));
    EXPECT_NE(mask, clipping.GetMaskSource(Size<int>(80, 50), 96, 96));
}

TEST(GLClip, NothingLeftGivesTheConstantZeroMaskWithoutATexture) {
    GL_TEST_DEVICE(device);
    struct Row {
        const char* what;
        std::vector<std::shared_ptr<Geometry>> clips;
    };
    auto nan = std::numeric_limits<float>::quiet_NaN();
    // Four ways to end up with no visible area: off the target, two clips that do not meet, a
    // geometry without figures, and a left edge that is not a number.
    const Row rows[] = {{"outside", {RectGeometry(200, 200, 300, 300)}},
                        {"disjoint", {RectGeometry(0, 0, 10, 10), RectGeometry(20, 20, 30, 30)}},
                        {"empty", {std::make_shared<Geometry>()}},
                        {"nan", {RectGeometry(nan, 0, 10, 10)}}};
    for (const Row& row : rows) {
        GLClipping clipping(device);
        for (const auto& g : row.clips)
            clipping.AddGeometry(Matrix(), g);
        const auto mask = clipping.GetMaskSource(Size<int>(100, 50), 96, 96);
        ASSERT_TRUE(mask) << row.what;
        // No texture and alpha 0 still make a valid mask: it hides everything without any texture
        // being allocated.
        EXPECT_FALSE(mask->colorSource->texture) << row.what;
        EXPECT_EQ(0.0f, mask->colorSource->color.a) << row.what;
    }
    // With no clip added the result is null, which callers must keep apart from the zero mask
    // above.
    GLClipping none(device);
    EXPECT_FALSE(none.GetMaskSource(Size<int>(100, 50), 96, 96));
}

TEST(GLClip, EqualityGoesByMatrixAndGeometry) {
    GL_TEST_DEVICE(device);
    auto g = RectGeometry(0, 0, 5, 5);
    auto a = std::make_shared<GLClipping>(device), b = std::make_shared<GLClipping>(device);
    // Both share the geometry object and have equal matrices, so they are equal although they are
    // separate clip objects.
    a->AddGeometry(Matrix(2, 0, 0, 2, 1, 1), g);
    b->AddGeometry(Matrix(2, 0, 0, 2, 1, 1), g);
    EXPECT_TRUE(a->IsEqual(b));
    auto c = std::make_shared<GLClipping>(device);
    // Only the last matrix entry differs, 1.5 against 1, and that is enough to make the two
    // unequal.
    c->AddGeometry(Matrix(2, 0, 0, 2, 1, 1.5f), g);
    EXPECT_FALSE(a->IsEqual(c));
    EXPECT_TRUE(a->Clone()->IsEqual(a));
}

// ------------------------------------------------------------------- sink

TEST(GLSink, SpansRectanglesAndTrapezoidsGiveTheirVertices) {
    GL_TEST_DEVICE(device);
    auto vertices = std::make_shared<GLVertexBuffer>(device);
    GLRasterizationSink sink(vertices, 0xFFFFFFFFu, 0.5f);
    auto coverage = std::make_shared<CoverageBuffer>();
    // Positions are in eighths of a pixel, so this is pixels 3 up to 7. With the seven inserts
    // below the span is entered eight times, which is full coverage.
    coverage->InsertSpan(3 * 8, 7 * 8);
    for (int i = 0; i < 7; ++i)
        coverage->InsertSpan(3 * 8, 7 * 8);
    sink.AddCoverage(2, coverage);
    // A reference, so the checks further down see the buffer as it is after each later call and
    // each Clear.
    const auto& v = vertices->GetVertices();
    ASSERT_EQ(5u, v.size());
    // One thin triangle per span, its first and last points repeated so that spans join in a strip
    // through triangles of no area. It runs from x = 2.667 to 6.667 around the row's centre line y
    // = 2.5, and so takes in the pixel centres 3.5, 4.5, 5.5 and 6.5: exactly pixels 3 to 6.
    const float expected[5][2] = {{2.6666667f, 2.5f}, {2.6666667f, 2.5f}, {6.6666665f, 3.0f}, {6.6666665f, 2.0f}, {6.6666665f, 2.0f}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(expected[i][0], v[i].x) << i;
        EXPECT_FLOAT_EQ(expected[i][1], v[i].y) << i;
        EXPECT_EQ(0xFFFFFFFFu, v[i].color);
    }
    // The next span uses the other half-height; half coverage halves each
    // channel.
    auto half = std::make_shared<CoverageBuffer>();
    for (int i = 0; i < 4; ++i)
        half->InsertSpan(0, 8);
    sink.AddCoverage(5, half);
    ASSERT_EQ(10u, v.size());
    // Vertex 7 is the third of the second span. On row 5 it lies at 5.5 - 0.5 = 5.0, while the
    // same corner of the first span lay at 2.5 + 0.5 = 3.0.
    EXPECT_FLOAT_EQ(5.0f, v[7].y);
    // Four inserts out of eight give 255 * 4 / 8 = 127.5, cut to 127, or 0x7F, in alpha as well as
    // colour.
    EXPECT_EQ(0x7F7F7F7Fu, v[5].color);
    // A buffer without spans must add nothing, not even the repeated joining vertices.
    auto none = std::make_shared<CoverageBuffer>();
    sink.AddCoverage(6, none);
    EXPECT_EQ(10u, v.size());

    vertices->Clear();
    // With the last two arguments zero a trapezoid takes six vertices, the same number as the
    // plain rectangle below.
    sink.AddTrapezoid(0, 1, 5, 2, 1, 5, 0, 0);
    EXPECT_EQ(6u, v.size());
    vertices->Clear();
    // With 0.75 for the last two arguments there are ten vertices. Six have colour zero, so the
    // edges fade out, and four keep the sink's colour.
    sink.AddTrapezoid(0, 1, 5, 2, 2, 6, 0.75f, 0.75f);
    ASSERT_EQ(10u, v.size());
    int transparent = 0;
    for (const auto& vertex : v)
        transparent += vertex.color == 0;
    EXPECT_EQ(6, transparent);
    vertices->Clear();
    sink.AddRectangle(0, 0, 1, 1);
    EXPECT_EQ(6u, v.size());
}

TEST(GLSink, ARectangleCoversExactlyOnePixel) {
    GL_TEST_DEVICE(device);
    auto target = GLTest::MakeTexture(device, 4, 4);
    // The texture is cleared first because the check below expects zero in the 15 pixels that the
    // rectangle does not touch.
    target->ColorFill(nullptr, Color(0, 0, 0, 0));
    auto vertices = std::make_shared<GLVertexBuffer>(device);
    // The sink is a temporary; its vertices stay in the shared buffer, which the pass then draws.
    GLRasterizationSink(vertices, 0xFFFFFFFFu, 0.5f).AddRectangle(1, 2, 2, 3);
    GLPipeline pass(device);
    pass.SetColorTarget(target);
    pass.SetTransform(GLTest::PixelsToClip(4, 4));
    pass.SetVertexSource(vertices);
    pass.Execute();
    const auto words = GLTest::ReadWords(*target);
    // The rectangle from (1, 2) to (2, 3) is pixel x = 1, y = 2, index 2 * 4 + 1 = 9 of the 16.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i == 2 * 4 + 1 ? 0xFFFFFFFFu : 0u, words[size_t(i)]) << i;
}

// ------------------------------------------------------- colour sources

TEST(GLColorSources, BrushesGiveTheirRecords) {
    GL_TEST_DEVICE(device);
    const Rect<float> bounds(0, 0, 50, 50);
    auto half = Solid(0xFFFFFFFFu);
    half->SetOpacity(0.0f);
    // Zero opacity still gives a source, with alpha 0, and not null.
    EXPECT_EQ(0.0f, GLColorSourceFactory::Create(device, Matrix(), bounds, half)->color.a);
    struct Row {
        float opacity;
        float expected;
    };
    // Opacity is clamped to 0..1, and NaN, which fails every ordered comparison, must come out as
    // 0.
    for (const Row& row : {Row{0.5f, 0.5f}, Row{1.5f, 1.0f}, Row{-1.0f, 0.0f}, Row{std::nanf(""), 0.0f}}) {
        auto brush = Solid(0xFFFFFFFFu);
        brush->SetOpacity(row.opacity);
        const auto source = GLColorSourceFactory::Create(device, Matrix(), bounds, brush);
        ASSERT_TRUE(source);
        EXPECT_EQ(row.expected, source->color.a) << row.opacity;
        // The brush is white, so red equal to alpha shows that the colour is premultiplied by the
        // opacity.
        EXPECT_EQ(row.expected, source->color.r) << row.opacity;
    }
    auto bitmap = std::make_shared<Bitmap>(Size<int>(8, 8), PixelFormat::ARGB8p, 96.0f, 96.0f);
    auto bitmapBrush = std::make_shared<BitmapBrush>(bitmap, ExtendMode::Wrap, ExtendMode::Mirror, InterpolationMode::Linear);
    bitmapBrush->SetOpacity(0.5f);
    const auto b = GLColorSourceFactory::Create(device, Matrix(), bounds, bitmapBrush);
    ASSERT_TRUE(b && b->texture);
    // For a bitmap the opacity goes into the source's colour, which scales the texture; the extend
    // and interpolation modes are passed on from the brush.
    EXPECT_EQ(0.5f, b->color.r);
    EXPECT_EQ(ExtendMode::Wrap, b->extendModeX);
    EXPECT_EQ(ExtendMode::Mirror, b->extendModeY);
    EXPECT_EQ(InterpolationMode::Linear, b->interpolationMode);

    // Nothing to draw: a pattern (one record), kind 7, a singular
    // transform, no bitmap, a gradient without stops over no area.
    auto log = GLTest::LogCapture::Attach();
    EXPECT_FALSE(GLColorSourceFactory::Create(device, Matrix(), bounds, std::make_shared<PatternBrush>(nullptr)));
    log->Detach();
    ASSERT_EQ(1u, log->Records().size());
    EXPECT_NE(std::string::npos, log->Records()[0].find("Not implemented"));
    // Local classes that report a type number with no matching brush or gradient class; the
    // factory must answer with null and not cast to a wrong class.
    struct Kind7 : Brush {
        int32_t GetType() const override { return 7; }
    };
    EXPECT_FALSE(GLColorSourceFactory::Create(device, Matrix(), bounds, std::make_shared<Kind7>()));
    auto singular = std::make_shared<BitmapBrush>(bitmap);
    // All four scale and skew entries are zero, so the matrix has no inverse and a pixel cannot be
    // traced back to the bitmap.
    singular->SetTransform(Matrix(0, 0, 0, 0, 1, 1));
    EXPECT_FALSE(GLColorSourceFactory::Create(device, Matrix(), bounds, singular));
    EXPECT_FALSE(GLColorSourceFactory::Create(device, Matrix(), bounds, std::make_shared<BitmapBrush>(nullptr)));
    auto nanBrush = std::make_shared<BitmapBrush>(bitmap);
    nanBrush->SetTransform(Matrix(std::nanf(""), 0, 0, 1, 0, 0));
    EXPECT_FALSE(GLColorSourceFactory::Create(device, Matrix(), bounds, nanBrush));
    struct Kind5 : Gradient {
        int32_t GetType() const override { return 5; }
    };
    EXPECT_FALSE(GLColorSourceFactory::Create(device, Matrix(), bounds, std::make_shared<GradientBrush>(std::make_shared<Kind5>())));
    auto singularGradient = std::make_shared<GradientBrush>(
        std::make_shared<LinearGradient>(Color(1, 0, 0, 1), Color(0, 0, 1, 1), Point<float>(0, 0), Point<float>(10, 0)));
    // The determinant is 1 * 1 - 1 * 1 = 0, so this one is singular although no entry of its
    // linear part is zero.
    singularGradient->SetTransform(Matrix(1, 1, 1, 1, 0, 0));
    EXPECT_FALSE(GLColorSourceFactory::Create(device, Matrix(), bounds, singularGradient));
    // The same brush with the identity gives a source, so the null above came from the transform.
    // The next call shows that a singular target transform is refused as well.
    singularGradient->SetTransform(Matrix());
    EXPECT_TRUE(GLColorSourceFactory::Create(device, Matrix(), bounds, singularGradient));
    EXPECT_FALSE(GLColorSourceFactory::Create(device, Matrix(0, 0, 0, 0, 0, 0), bounds, singularGradient));
    auto noStops = std::make_shared<GradientBrush>(
        std::make_shared<LinearGradient>(nullptr, 0, Point<float>(0, 0), Point<float>(10, 0)));
    // A gradient with no stops is not refused: it still gets a ramp texture, read clamped and with
    // nearest sampling.
    const auto ramp = GLColorSourceFactory::Create(device, Matrix(), bounds, noStops);
    ASSERT_TRUE(ramp && ramp->texture);
    EXPECT_EQ(ExtendMode::Clamp, ramp->extendModeX);
    EXPECT_EQ(InterpolationMode::Nearest, ramp->interpolationMode);
}

TEST(GLColorSources, LargeBitmapsArePaintedInSoftwareIntoTheBounds) {
    GL_TEST_DEVICE(device);
    auto solid = Solid(0xFFFF0000u);
    solid->SetOpacity(0.5f);
    // The brush has a transform of its own, so that the check below can tell whether the fallback
    // leaves it as it was.
    solid->SetTransform(Matrix(1, 0, 0, 1, 3, 4));
    const auto texture = GLSoftwareFallback::FillTextureForColorSource(device, Rect<float>(10.5f, 20.25f, 110.0f, 70.75f), solid);
    ASSERT_TRUE(texture);
    // Fractions of the size are cut off: 110 - 10.5 = 99.5 gives 99, and 70.75 - 20.25 = 50.5
    // gives 50.
    EXPECT_EQ(Size<int>(99, 50), texture->GetSize());
    const auto words = GLTest::ReadWords(*texture);
    // Half opacity is 127.5 of 255, so 127 as well as 128 would be right; the tolerance of 1
    // allows for either rounding.
    EXPECT_NEAR(128, int(words[size_t(10) * 99 + 10] >> 24), 1);
    EXPECT_EQ(Matrix(1, 0, 0, 1, 3, 4), solid->GetTransform());

    // Bounds that are not a clipped area paint nothing.
    GLTest::Thrown([&] {
        const auto none = GLSoftwareFallback::FillTextureForColorSource(
            device, Rect<float>(0, 0, std::nanf(""), 1e30f), solid);
        if (none) {
            EXPECT_EQ(Size<int>(0, 0), none->GetSize());
        }
    });

    // A brush the software back end refuses still gets its transform back.
    auto pattern = std::make_shared<PatternBrush>(nullptr);
    pattern->SetTransform(Matrix(2, 0, 0, 2, 7, 8));
    EXPECT_NE("", GLTest::Thrown([&] {
        GLSoftwareFallback::FillTextureForColorSource(device, Rect<float>(0, 0, 10, 10), pattern);
    }));
    EXPECT_EQ(Matrix(2, 0, 0, 2, 7, 8), pattern->GetTransform());

    // 2049 wide: through the fallback, clamped and nearest whatever the brush.
    auto wide = std::make_shared<Bitmap>(Size<int>(2049, 1), PixelFormat::ARGB8p, 96.0f, 96.0f);
    auto brush = std::make_shared<BitmapBrush>(wide, ExtendMode::Wrap, ExtendMode::Wrap, InterpolationMode::Linear);
    const auto source = GLColorSourceFactory::Create(device, Matrix(), Rect<float>(0, 0, 40, 30), brush);
    ASSERT_TRUE(source && source->texture);
    // The texture has the size of the bounds and not of the bitmap, so a bitmap over the 2048
    // limit can still be drawn.
    EXPECT_EQ(Size<int>(40, 30), source->texture->GetSize());
    EXPECT_EQ(ExtendMode::Clamp, source->extendModeX);
    EXPECT_EQ(InterpolationMode::Nearest, source->interpolationMode);
    EXPECT_EQ(1.0f, source->color.a);
}

// -------------------------------------------------------- gradient textures

TEST(GLGradients, TextureSizes) {
    GL_TEST_DEVICE(device);
    struct Row {
        const char* what;
        std::shared_ptr<Gradient> gradient;
        Size<int> size;
    };
    // Builds a horizontal red to blue gradient. Both ends are extended or both are not, and x0 may
    // equal or exceed x1.
    auto linear = [](float x0, float x1, bool extend) {
        auto g = std::make_shared<LinearGradient>(Color(1, 0, 0, 1), Color(0, 0, 1, 1), Point<float>(x0, 0), Point<float>(x1, 0));
        g->SetExtendStart(extend);
        g->SetExtendEnd(extend);
        return g;
    };
    auto radial = std::make_shared<RadialGradient>(Color(1, 0, 0, 1), Color(0, 0, 1, 1), Point<float>(50, 25), 20.0f);
    const Vertex v[] = {{Point<float>(0, 0), 0xFFFF0000u}, {Point<float>(50, 0), 0xFF00FF00u}, {Point<float>(0, 20), 0xFF0000FFu}};
    auto mesh = std::make_shared<TriMeshGradient>(v, 3);
    const Rect<float> bounds(3.0f, 4.0f, 103.7f, 54.2f);
    // An extended ramp of 10 pixels needs 11 texels, one at each whole step from 0 to 10. Length 0
    // still gives one texel and length 5000 is capped at 2048. Radial and mesh gradients are
    // painted over the bounds, 100.7 × 50.2 cut to 100 × 50.
    const Row rows[] = {{"extended", linear(0, 10, true), Size<int>(11, 1)},
                        {"unextended", linear(0, 10, false), Size<int>(14, 1)},
                        {"point", linear(5, 5, true), Size<int>(1, 1)},
                        {"left", linear(10, 0, false), Size<int>(14, 1)},
                        {"long", linear(0, 5000, true), Size<int>(2048, 1)},
                        {"radial", radial, Size<int>(100, 50)},
                        {"mesh", mesh, Size<int>(100, 50)}};
    for (const Row& row : rows) {
        GLGradientGenerator generator(device);
        generator.Set(row.gradient, Matrix(), bounds);
        ASSERT_TRUE(generator.GetTexture()) << row.what;
        EXPECT_EQ(row.size, generator.GetTexture()->GetSize()) << row.what;
    }
    // Texel i of the extended ramp holds t = i / 10; the transform is the
    // identity. Unextended, pixel x is texel x + 1 and the ends transparent.
    GLGradientGenerator extended(device);
    extended.Set(linear(0, 10, true), Matrix(), bounds);
    EXPECT_EQ(Matrix(), extended.GetTransform());
    const auto words = GLTest::ReadWords(*extended.GetTexture());
    // The sampler gives the expected colours from an equal gradient, so the texels are compared
    // exactly, without rounding done by hand in the test.
    const GradientSampler sampler(std::static_pointer_cast<LinearGradientBase>(linear(0, 10, true)));
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(sampler.GetColor(float(i) / 10.0f), words[size_t(i)]) << i;
    GLGradientGenerator unextended(device);
    unextended.Set(linear(0, 10, false), Matrix(), bounds);
    const auto ends = GLTest::ReadWords(*unextended.GetTexture());
    // The first and last texels are zero, so clamped reads past either end of an unextended
    // gradient draw nothing.
    EXPECT_EQ(0u, ends.front());
    EXPECT_EQ(0u, ends.back());
    EXPECT_FLOAT_EQ(-1.0f, unextended.GetTransform().dx);
    // The 5000-pixel ramp is stretched over the whole gradient.
    GLGradientGenerator longRamp(device);
    longRamp.Set(linear(0, 5000, true), Matrix(), bounds);
    const Matrix& t = longRamp.GetTransform();
    // The transform goes from texel to pixel: about 2.44 pixels per texel, which takes the last
    // texel, 2047, close to 5000.
    EXPECT_NEAR(5000.0f, t.m11 * 2047.0f, 3.0f);
    // A tri-mesh that does not cover the bounds leaves the rest transparent.
    GLGradientGenerator meshGenerator(device);
    // The translation equals the corner of the bounds, so the triangle starts at texel (0, 0).
    // Texel (1, 1), index 101, lies inside it and the last one far outside.
    meshGenerator.Set(mesh, Matrix(1, 0, 0, 1, 3, 4), bounds);
    const auto meshWords = GLTest::ReadWords(*meshGenerator.GetTexture());
    EXPECT_EQ(0u, meshWords.back());
    EXPECT_EQ(0xFFu, meshWords[size_t(1) * 100 + 1] >> 24);
    // Bounds of no area still give one texel.
    GLGradientGenerator flat(device);
    flat.Set(radial, Matrix(), Rect<float>(5, 5, 5, 5));
    ASSERT_TRUE(flat.GetTexture());
    EXPECT_EQ(Size<int>(1, 1), flat.GetTexture()->GetSize());
}

// ------------------------------------------------------------ bitmap cache

TEST(GLBitmapCacheTest, TexturesAreMadeOnceAndSizesChecked) {
    GL_TEST_DEVICE(device);
    auto cache = device->GetBitmapCache();
    auto bitmap = std::make_shared<Bitmap>(Size<int>(16, 8), PixelFormat::ARGB8p, 96.0f, 96.0f);
    const auto first = cache->GetTexture(bitmap, true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, cache->GetTexture(bitmap, true));
    // Asking for a render texture replaces the plain one already cached for this bitmap. From then
    // on GetTexture returns the render texture too, so both kinds of caller share one picture.
    const auto render = cache->GetRenderTexture(bitmap);
    ASSERT_TRUE(render);
    EXPECT_NE(first, std::static_pointer_cast<GLTexture>(render));
    EXPECT_EQ(std::static_pointer_cast<GLTexture>(render), cache->GetTexture(bitmap, true));

    auto log = GLTest::LogCapture::Attach();
    // One pixel over the limit in width alone is enough to be refused.
    auto tooWide = std::make_shared<Bitmap>(Size<int>(2049, 10), PixelFormat::ARGB8p, 96.0f, 96.0f);
    EXPECT_EQ("Texture is too big", GLTest::Thrown([&] { cache->GetTexture(tooWide, true); }));
    EXPECT_EQ("Texture is too big", GLTest::Thrown([&] { cache->GetRenderTexture(tooWide); }));
    log->Detach();
    // One record for each of the two exceptions thrown.
    EXPECT_EQ(2u, log->Records().size());
    // A refused bitmap must not be left with a cache entry, or a later lookup could find a texture
    // that was not made.
    EXPECT_FALSE(tooWide->GetCache(cache->GetToken()));
    // The limit is inclusive: 2048 each way still works.
    auto largest = std::make_shared<Bitmap>(Size<int>(2048, 2048), PixelFormat::ARGB8p, 96.0f, 96.0f);
    EXPECT_TRUE(cache->GetTexture(largest, true));

    struct Row {
        PixelFormat::Enum bitmap, texture;
    };
    // Palette, one-bit and 24-bit formats are widened to a format with whole bytes or words per
    // pixel.
    for (const Row& row : {Row{PixelFormat::P8, PixelFormat::ARGB8}, Row{PixelFormat::A1, PixelFormat::A8},
                           Row{PixelFormat::L1, PixelFormat::L8}, Row{PixelFormat::RGB8, PixelFormat::XRGB8}})
        EXPECT_EQ(row.texture, GLBitmapCache::TextureFormat(row.bitmap));

    // After this statement nothing but the cache could still hold the device. Both calls must
    // return null without throwing, even though the bitmap already has a texture from the other
    // cache.
    auto orphan = std::make_shared<GLBitmapCache>(std::make_shared<GLDevice>());
    EXPECT_FALSE(orphan->GetTexture(bitmap, true));
    EXPECT_FALSE(orphan->GetRenderTexture(bitmap));
}

// --------------------------------------------------------------- bad input

TEST(GLBadInput, NothingCrashesAndNoErrorIsLeftPending) {
    GL_TEST_DEVICE(device);
    Counted c(device);
    auto& t = *c.target;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    t.BeginPaint();
    t.BeginPaint();  // keeps the first root target
    // A layer wholly outside: everything up to its EndLayer is skipped, a
    // nested layer too; states stay balanced.
    LayerParameters outside;
    // The view is 100 × 80, so these bounds do not meet it at all.
    outside.bounds = Rect<float>(500, 500, 600, 600);
    t.BeginLayer(outside);
    EXPECT_EQ(1, t.GetSkippedLayers());
    // Pushed and popped inside the skipped layer: state calls must still pair up there, or the
    // pops later in the test would take off the wrong state.
    t.PushState();
    t.FillGeometry(RectGeometry(0, 0, 100, 80), Solid(0xFFFF0000u));
    t.Clear(Color(1, 0, 0, 1));
    t.BeginLayer(LayerParameters{Rect<float>(0, 0, 10, 10), 1.0f, false, false});
    EXPECT_EQ(2, t.GetSkippedLayers());
    // Ends just the nested skipped layer and takes the count from 2 to 1; the second EndLayer
    // brings it to 0, and drawing resumes.
    t.EndLayer();
    t.PopState();
    t.EndLayer();
    EXPECT_EQ(0, t.GetSkippedLayers());
    t.EndLayer();  // unmatched: nothing
    // Singular and NaN transforms at fills, layers and masks.
    t.PushState();
    // This state collects bad transforms, masks and clips one on top of the other; the PopState at
    // its end removes them all for the calls that follow.
    t.SetTransform(Matrix(0, 0, 0, 0, 5, 5));
    t.FillGeometry(RectGeometry(0, 0, 10, 10), Solid(0xFFFF0000u));
    t.BeginLayer(LayerParameters{Rect<float>(0, 0, 10, 10), 1.0f, false, false});
    t.EndLayer();
    t.SetTransform(Matrix(nan, 0, 0, 1, 0, 0));
    t.FillGeometry(RectGeometry(0, 0, 10, 10), Solid(0xFFFF0000u));
    t.SetOpacityMask(Solid(0x80FFFFFFu), SoftMaskType::Luminosity);
    t.ClipGeometry(RectGeometry(0, 0, 10, 10));
    t.ClipGeometry(std::make_shared<Geometry>());
    t.BeginLayer(LayerParameters{Rect<float>(0, 0, 10, 10), nan, true, true});
    t.EndLayer();
    t.PopState();
    // Null and solid mask brushes; a NaN clip; a zero-size fill.
    t.PushState();
    t.SetShapeMask(nullptr, SoftMaskType::Alpha);
    t.SetOpacityMask(Solid(0x80FFFFFFu), SoftMaskType::Alpha);
    t.SetOpacityMask(nullptr, SoftMaskType::Alpha);
    t.ClipGeometry(RectGeometry(nan, nan, 10, 10));
    t.FillGeometry(RectGeometry(0, 0, 100, 80), Solid(0xFFFF0000u));
    t.PopState();
    // Left and right are both 5, so the rectangle has height but no width.
    t.FillGeometry(RectGeometry(5, 5, 5, 50), Solid(0xFFFF0000u));
    // 10,000 nested states.
    for (int i = 0; i < 10000; ++i)
        t.PushState();
    for (int i = 0; i < 10000; ++i)
        t.PopState();
    t.PopState();  // nothing to pop
    // Bitmaps of no pixels and of 100,000 rows.
    auto empty = std::make_shared<Bitmap>(Size<int>(0, 0), PixelFormat::ARGB8p, 96.0f, 96.0f);
    t.FillGeometry(RectGeometry(0, 0, 50, 50), std::make_shared<BitmapBrush>(empty));
    // Far over the 2048 limit in height.
    auto tall = std::make_shared<Bitmap>(Size<int>(1, 100000), PixelFormat::ARGB8p, 96.0f, 96.0f);
    t.FillGeometry(RectGeometry(0, 0, 50, 50), std::make_shared<BitmapBrush>(tall));
    // A clear with a batch pending replaces the batch's fills too.
    t.FillGeometry(RectGeometry(0, 0, 100, 80), Solid(0xFFFF0000u));
    t.Clear(Color(0, 0, 1, 1));
    // A pattern brush draws nothing, with one record.
    auto log = GLTest::LogCapture::Attach();
    t.FillGeometry(RectGeometry(0, 0, 100, 80), std::make_shared<PatternBrush>(nullptr));
    log->Detach();
    EXPECT_EQ(1u, log->Records().size());
    // A layer left open is dropped at EndPaint.
    t.BeginLayer(LayerParameters{Rect<float>(0, 0, 50, 50), 1.0f, true, false});
    t.FillGeometry(RectGeometry(0, 0, 100, 80), Solid(0xFF00FF00u));
    EXPECT_TRUE(t.EndPaint());
    EXPECT_EQ(0u, t.GetOpenLayers());
    // Covers the whole sequence above, since GL keeps an error flag set until it is read.
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
    ASSERT_EQ(size_t(100 * 80), c.view.shown.size());
    // Blue proves three things at once: the clear won over the red fill pending before it, the
    // pattern brush drew nothing, and the green of the open layer was not composed.
    EXPECT_EQ(0xFF0000FFu, At(c.view.shown, 100, 10, 10));
    // The next bracket starts on the surface again.
    t.BeginPaint();
    t.FillGeometry(RectGeometry(0, 0, 100, 80), Solid(0xFF00FF00u));
    EXPECT_TRUE(t.EndPaint());
    EXPECT_EQ(0xFF00FF00u, At(c.view.shown, 100, 10, 10));
}

TEST(GLRenderTargetTest, TransformsInLayersAndTextWithoutStrokeAdjustment) {
    GL_TEST_DEVICE(device);
    Counted c(device);
    auto& t = *c.target;
    t.BeginPaint();
    // A pure rotation, as 0.8² + 0.6² = 1, followed by a move; it shows up entries that are
    // swapped or lose their sign.
    const Matrix turned(0.8f, 0.6f, -0.6f, 0.8f, 30, 10);
    t.SetTransform(turned);
    t.BeginLayer(LayerParameters{Rect<float>(0, 0, 20, 20), 1.0f, false, false});
    // Inside a layer the caller must still see the transform as it was set outside, whatever
    // offset the layer's own texture has. The comparison is approximate to allow for rounding.
    const Matrix inside = t.GetTransform();
    EXPECT_NEAR(turned.m11, inside.m11, 1e-5);
    EXPECT_NEAR(turned.dx, inside.dx, 1e-4);
    EXPECT_NEAR(turned.dy, inside.dy, 1e-4);
    // Setting a transform inside the layer must read back the same way, in the coordinates of the
    // outer target.
    t.SetTransform(Matrix(1, 0, 0, 1, 3, 4));
    EXPECT_NEAR(3.0f, t.GetTransform().dx, 1e-4);
    EXPECT_NEAR(4.0f, t.GetTransform().dy, 1e-4);
    // Text is filled between two reads of the flag, which must be on both before and after the
    // call.
    EXPECT_TRUE(t.GetStrokeAdjustment());
    t.FillTextGeometry(RectGeometry(0, 0, 5, 5), Solid(0xFF000000u));
    EXPECT_TRUE(t.GetStrokeAdjustment());
    t.EndLayer();
    EXPECT_TRUE(t.EndPaint());
}

// ---------------------------------------------------------- back-end choice

namespace {

// A factory whose targets are counted.
class CountingFactory : public HwRenderTargetFactory {
public:
    std::shared_ptr<RenderTargetBase> CreateNSViewTarget(void* view) override {
        // Counted before the call is passed on, so an attempt that ends in an exception counts
        // too.
        ++calls;
        return inner->CreateNSViewTarget(view);
    }
    // Must be set before the first call; CreateNSViewTarget uses it without a check.
    std::shared_ptr<GLRenderTargetFactory> inner;
    int calls = 0;
};

// Runs this program again as a start-up child with extra environment
// entries and returns its output lines.
std::vector<std::string> RunStartupChild(const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env{"ORLO_GL_STARTUP_CHILD=1"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ORLO_GL_STARTUP_CHILD=", 22) != 0)
            env.push_back(*e);
    for (const std::string& e : extraEnv)
        env.push_back(e);
    // These pointers lead into the strings of env, so env must be complete by now and must outlive
    // the spawn call.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    // posix_spawn finds the end of the list by this null pointer.
    envp.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes its standard output into the pipe, and closes its copy of the read end,
    // which it does not need.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // On Linux this link names the running program itself, so the child is the same test binary.
    // It gets no arguments, so it is told what to do through the environment.
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end before it reads; with that end open, read would wait
    // forever and not report the end of the output.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Reading comes before waitpid: a child that filled the pipe would block on its write, and the
    // parent would wait for an exit that could not come.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    // Without a child there is no process to wait for.
    if (rc != 0)
        return {};
    int status = 0;
    // Collects the child so that it does not stay behind as a zombie; its exit status is not
    // looked at, just its output.
    waitpid(pid, &status, 0);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace

TEST(GLBackEndChoice, StartUpWithoutAnEGLVendorRunsInSoftwareSilently) {
    // The EGL loader reads its vendor list from this variable. A path that does not exist leaves
    // it without a driver, even on a machine that has one.
    const auto lines = RunStartupChild({"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/orlo-no-vendor.json"});
    // Exactly two lines: a log record or message printed on the way to the software back end would
    // be a third and fail the test.
    ASSERT_EQ(2u, lines.size()) << (lines.empty() ? "" : lines[0]);
    EXPECT_EQ("mode: 1", lines[0]);
    EXPECT_EQ("target: software", lines[1]);
}

TEST(GLBackEndChoice, StartUpWithEGLGivesOpenGLViewTargets) {
    // The device is wanted here just for its skip: where this process gets no context, the child
    // would not get one either.
    GL_TEST_DEVICE(device);
    const auto lines = RunStartupChild({});
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("mode: 0", lines[0]);
    EXPECT_EQ("target: gl", lines[1]);
}

TEST(GLBackEndChoice, ModesAndFailuresEndInTheRightBackEnd) {
    GL_TEST_DEVICE(device);
    auto factory = std::make_shared<CountingFactory>();
    factory->inner = std::make_shared<GLRenderTargetFactory>(device);
    HwModule::Initialize();
    // The creator has to be in place before SetupHwRenderTargetFactory runs, so that the module
    // takes the counting factory.
    HwModule::SetFactoryCreator([factory]() -> std::shared_ptr<HwRenderTargetFactory> { return factory; });
    HwModule::Instance()->SetupHwRenderTargetFactory();
    GLDrawTest::CaptureView view(10, 10);
    // Makes a view target for the mode and names its back end by the class found behind it. The
    // target is gone again when the call returns, so each check starts afresh.
    auto kind = [&](RuntimeMode::Enum mode) {
        NSViewRenderTarget target(static_cast<SwView*>(&view), mode);
        return dynamic_cast<GLRenderTarget*>(target.GetBackEnd().get())   ? std::string("gl")
               : dynamic_cast<SwRenderTarget*>(target.GetBackEnd().get()) ? std::string("software")
               : dynamic_cast<CGRenderTarget*>(target.GetBackEnd().get()) ? std::string("print")
                                                                          : std::string("other");
    };
    EXPECT_EQ("gl", kind(RuntimeMode::Hardware));
    EXPECT_EQ(1, factory->calls);
    EXPECT_EQ("software", kind(RuntimeMode::Software));
    // A mode value outside the named ones tested here must end in software and not in hardware.
    EXPECT_EQ("software", kind(RuntimeMode::Enum(3)));
    EXPECT_EQ("print", kind(RuntimeMode::Print));
    // Still 1: software and print targets are made without asking the hardware factory.
    EXPECT_EQ(1, factory->calls);
    // A view surface that fails, with a Graphics exception or any other.
    GLRenderTargetFactory::SetSurfaceHook([] { GRAPHICS_THROW("CreateNSViewTarget", "no pixel format"); });
    EXPECT_EQ("software", kind(RuntimeMode::Hardware));
    GLRenderTargetFactory::SetSurfaceHook([] { throw std::runtime_error("boom"); });
    EXPECT_EQ("software", kind(RuntimeMode::Hardware));
    GLRenderTargetFactory::SetSurfaceHook({});
    // One success and two failures: the factory is asked again each time, and a failure does not
    // switch hardware off for later targets.
    EXPECT_EQ(3, factory->calls);
    HwModule::SetFactoryCreator({});
    HwModule::Terminate();
    // With the module terminated, a request for hardware must still give a working target, in
    // software.
    EXPECT_EQ("software", kind(RuntimeMode::Hardware));
}
