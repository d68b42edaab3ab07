#include "TestSupport.h"

#include <Graphics/Rasterizer.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <thread>
#include <vector>

// The sanitizer's allocator, which stands in for the heap's, counts its own
// bytes.
extern "C" size_t __sanitizer_get_current_allocated_bytes();

using namespace Graphics;
using GeometryTest::CoverageImage;
using GeometryTest::P;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

std::shared_ptr<Geometry> Polygon(const std::vector<P>& pts, FillRule::Enum rule = FillRule::NonZero,
                                  bool close = true) {
    auto g = std::make_shared<Geometry>();
    g->SetFillRule(rule);
    g->BeginFigure(pts[0]);
    for (size_t i = 1; i < pts.size(); ++i)
        g->LineTo(pts[i]);
    if (close)
        g->EndFigureClose();
    else
        g->EndFigure();
    return g;
}

std::shared_ptr<Geometry> Rectangle(float l, float t, float r, float b) {
    auto g = std::make_shared<Geometry>();
    g->Rectangle(Rect<float>(l, t, r, b));
    return g;
}

}  // namespace

TEST(CoverageBuffer, InsertSpanTable) {
    struct Case {
        std::vector<std::pair<int, int>> spans;
        std::vector<std::pair<int, int>> expected;  // pixel, coverage (non-zero ones)
    };
    const Case cases[] = {
        {{{3, 21}}, {{0, 5}, {1, 8}, {2, 5}}},
        {{{9, 12}}, {{1, 3}}},
        {{{0, 16}}, {{0, 8}, {1, 8}}},
        {{{-5, 3}}, {{-1, 5}, {0, 3}}},
        {{{3, 21}, {9, 12}, {0, 24}}, {{0, 13}, {1, 19}, {2, 13}}},
    };
    for (const auto& c : cases) {
        CoverageBuffer buffer;
        for (auto [a, b] : c.spans)
            buffer.InsertSpan(a, b);
        std::vector<std::pair<int, int>> got;
        const auto* head = buffer.GetHead();
        EXPECT_EQ(head->x, std::numeric_limits<int32_t>::min());
        for (const auto* n = head; n->next; n = n->next)
            for (int x = std::max(n->x, -100); x < std::min(n->next->x, 100); ++x)
                if (n->coverage)
                    got.emplace_back(x, n->coverage);
        EXPECT_EQ(got, c.expected);
    }
    CoverageBuffer empty;
    EXPECT_EQ(empty.GetHead()->next->x, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(empty.GetHead()->next->next, nullptr);
}

// Rows of random spans, narrow and wide, left of zero and right of it, one
// row after another in the same buffer: each pixel's coverage is the number
// of its samples the spans cover, the runs come in order, and a row starts
// empty after a reset.
TEST(CoverageBuffer, RowsGiveEachPixelTheSamplesItsSpansCover) {
    std::mt19937 random(7);
    constexpr int32_t shift = kStandardGridShift, one = 1 << shift;
    CoverageBuffer buffer;
    for (int row = 0; row < 200; ++row) {
        // Rows far apart make the cells move and grow.
        const int32_t base = (row % 7 == 0 ? 30000 : row % 5 == 0 ? -2000 : 0) * one;
        const int32_t width = row % 11 == 0 ? 3000 * one : 40 * one;
        std::map<int32_t, int64_t> expected;
        const int spans = 1 + int(random() % 6);
        for (int k = 0; k < spans; ++k) {
            const int32_t a = base + int32_t(random() % uint32_t(width)) - width / 4;
            const int32_t b = a + 1 + int32_t(random() % uint32_t(row % 3 == 0 ? 3 : width / 2));
            buffer.InsertSpan(a, b);
            for (int32_t p = a >> shift; p <= (b - 1) >> shift; ++p)
                expected[p] += std::min(b, (p + 1) * one) - std::max(a, p * one);
        }
        std::map<int32_t, int64_t> got;
        const auto* n = buffer.GetHead();
        ASSERT_EQ(n->x, std::numeric_limits<int32_t>::min());
        ASSERT_EQ(n->coverage, 0);
        for (; n->next; n = n->next) {
            ASSERT_LT(n->x, n->next->x);
            if (n->coverage)
                for (int32_t p = n->x; p < n->next->x; ++p)
                    got[p] = n->coverage;
        }
        EXPECT_EQ(n->x, std::numeric_limits<int32_t>::max());
        EXPECT_EQ(n->coverage, 0);
        std::erase_if(expected, [](const auto& e) { return e.second == 0; });
        ASSERT_EQ(got, expected) << "row " << row;
        buffer.Reset();
        EXPECT_EQ(buffer.GetHead()->next->x, std::numeric_limits<int32_t>::max());
    }
}

TEST(Rasterizer, FixedPointRoundsDown) {
    const std::pair<float, int32_t> cases[] = {{-0.3f, -39}, {0.3f, 38}, {1.0f, 128}, {-1.0f, -128},
                                               {kNaN, 0},     {kInf, 1 << 24}, {-kInf, -(1 << 24)},
                                               {1e30f, 1 << 24}};
    for (auto [v, fixed] : cases)
        EXPECT_EQ(TransformToFixed(v), fixed) << v;
}

TEST(Rasterizer, HalfPixelRectangleRowsAndAdjustment) {
    auto g = Rectangle(0.5f, 0.5f, 10.5f, 10.5f);
    auto adjusted = GeometryTest::Rasterize(g, 16, 16, true);
    ASSERT_EQ(adjusted->rectangles.size(), 1u);
    EXPECT_EQ(adjusted->rectangles[0], Rect<int>(0, 0, 10, 10));
    EXPECT_TRUE(adjusted->rowsSeen.empty());

    auto img = GeometryTest::Rasterize(g, 16, 16, false);
    EXPECT_TRUE(img->rectangles.empty());
    std::vector<int> rows;
    for (int y = 0; y <= 10; ++y)
        rows.push_back(y);
    EXPECT_EQ(img->rowsSeen, rows);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool edgeX = x == 0 || x == 10, edgeY = y == 0 || y == 10;
            int expected = 64;
            if (x > 10 || y > 10)
                expected = 0;
            else if (edgeX && edgeY)
                expected = 16;
            else if (edgeX || edgeY)
                expected = 32;
            EXPECT_EQ(img->At(x, y), expected) << x << "," << y;
        }
}

TEST(Rasterizer, RectangleAdjustmentTable) {
    struct Case {
        Rect<float> r;
        Rect<int> expected;
    };
    const Case cases[] = {
        {Rect<float>(2.3f, 1, 2.4f, 5), Rect<int>(2, 1, 3, 5)},      // 0.1 wide: one pixel
        {Rect<float>(1, 3.15f, 6, 3.25f), Rect<int>(1, 3, 6, 4)},    // thin the other way
        {Rect<float>(4, 4, 4, 9), Rect<int>(4, 4, 5, 9)},            // zero width: still one pixel
        {Rect<float>(-3.5f, -2, 2.5f, 2), Rect<int>(-4, 0, 2, 2)},  // beyond the left and top edges: rows clip, columns do not
    };
    for (const auto& c : cases) {
        auto img = GeometryTest::Rasterize(Rectangle(c.r.left, c.r.top, c.r.right, c.r.bottom), 16, 16, true);
        ASSERT_EQ(img->rectangles.size(), 1u);
        EXPECT_EQ(img->rectangles[0], c.expected);
    }
    // A rotated square has sloped edges and is scan-converted normally.
    auto img = GeometryTest::Rasterize(Rectangle(2, 2, 6, 6), 16, 16, true, Matrix(0.8f, 0.6f, -0.6f, 0.8f, 8, 0));
    EXPECT_TRUE(img->rectangles.empty());
    EXPECT_NEAR(img->Area(), 16.0, 0.3);
}

TEST(Rasterizer, FillRulesOnSelfIntersectingPaths) {
    // Two overlapping squares in one figure, the same direction: the middle
    // is wound twice.
    const std::vector<P> pts = {P(2, 2), P(12, 2), P(12, 12), P(2, 12), P(2, 2),
                                P(6, 6), P(16, 6), P(16, 16), P(6, 16), P(6, 6)};
    auto nonzero = GeometryTest::Rasterize(Polygon(pts, FillRule::NonZero), 20, 20);
    auto evenodd = GeometryTest::Rasterize(Polygon(pts, FillRule::EvenOdd), 20, 20);
    EXPECT_EQ(nonzero->At(9, 9), 64);
    EXPECT_EQ(evenodd->At(9, 9), 0);
    EXPECT_EQ(nonzero->At(3, 3), 64);
    EXPECT_EQ(evenodd->At(3, 3), 64);
    // A star: the pentagon in its middle.
    std::vector<P> star;
    for (int i = 0; i < 5; ++i) {
        const double a = -M_PI / 2 + i * 4 * M_PI / 5;
        star.emplace_back(float(20 + 15 * std::cos(a)), float(20 + 15 * std::sin(a)));
    }
    EXPECT_EQ(GeometryTest::Rasterize(Polygon(star, FillRule::NonZero), 40, 40)->At(20, 20), 64);
    EXPECT_EQ(GeometryTest::Rasterize(Polygon(star, FillRule::EvenOdd), 40, 40)->At(20, 20), 0);
}

TEST(Rasterizer, OpenFiguresFillAsClosedAndEmptyGeometriesDrawNothing) {
    auto open = GeometryTest::Rasterize(Polygon({P(0, 0), P(10, 0), P(10, 10)}, FillRule::NonZero, false), 12, 12);
    auto closed = GeometryTest::Rasterize(Polygon({P(0, 0), P(10, 0), P(10, 10)}), 12, 12);
    EXPECT_EQ(open->coverage, closed->coverage);
    EXPECT_NEAR(open->Area(), 50.0, 1.0);  // samples on the diagonal count once

    auto empty = GeometryTest::Rasterize(std::make_shared<Geometry>(), 8, 8);
    EXPECT_TRUE(empty->rowsSeen.empty() && empty->rectangles.empty());
    auto flat = GeometryTest::Rasterize(Polygon({P(0, 3), P(10, 3)}), 8, 8);
    EXPECT_TRUE(flat->rowsSeen.empty());
}

TEST(Rasterizer, RowsOutsideTheClipAreNotSent) {
    auto img = std::make_shared<CoverageImage>(10, 10);
    RasterizeGeometry(Rectangle(0, -20, 10, 30), Matrix(), Rect<float>(0, 2, 10, 5), false, img);
    EXPECT_EQ(img->rowsSeen, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(img->At(9, 3), 64);
}

namespace {

// The columns each row's runs reach, besides the coverage.
class ColumnsSeen : public CoverageImage {
public:
    using CoverageImage::CoverageImage;
    void AddCoverage(int y, const std::shared_ptr<CoverageBuffer>& buffer) override {
        CoverageImage::AddCoverage(y, buffer);
        const CoverageBuffer::Node* head = buffer->GetHead();
        if (!head->next->next)
            return;
        least = std::min(least, head->next->x);
        for (const auto* n = head->next; n->next; n = n->next)
            if (n->next->next)
                most = std::max(most, n->next->x);
    }
    int least = std::numeric_limits<int>::max();
    int most = std::numeric_limits<int>::min();
};

}  // namespace

// A path reaching tens of thousands of pixels past both sides of the clip:
// the rows handed on stay within the clip's pixel columns (a row costs what
// it covers of the clip), and every pixel inside them is what a clip wide
// enough for the whole path gives.
TEST(Rasterizer, SpansAreCutToTheClipsColumns) {
    auto slanted = Polygon({P(-30000, 1), P(30000, 2.5f), P(29000, 13.7f), P(-31000, 12.2f)});
    auto curved = std::make_shared<Geometry>();
    curved->BeginFigure(P(-25000, 3.3f));
    curved->CurveTo(P(0, -8), P(4, 30), P(31000, 9.1f));
    curved->LineTo(P(6.4f, 15.2f));
    curved->EndFigureClose();
    // Two overlapping bands wound the same way and the other: the rules differ.
    auto bands = Polygon({P(-28000, 2), P(27000, 2), P(27000, 9), P(-28000, 9), P(-28000, 5.5f), P(26000, 5.5f),
                          P(26000, 12.6f), P(-28000, 12.6f)});
    const float kWide = 40000.0f;
    const Rect<float> clips[] = {Rect<float>(0, 0, 16, 16), Rect<float>(2.5f, 0.5f, 13.3f, 15.25f)};
    for (const auto& g : {slanted, curved, bands})
        for (FillRule::Enum rule : {FillRule::NonZero, FillRule::EvenOdd})
            for (int32_t grid : {kStandardGridShift, kGlyphGridShift})
                for (const Rect<float>& clip : clips) {
                    SCOPED_TRACE(testing::Message() << "rule " << rule << " grid " << grid << " clip " << clip.left);
                    g->SetFillRule(rule);
                    auto cut = std::make_shared<ColumnsSeen>(16, 16);
                    auto whole = std::make_shared<CoverageImage>(16, 16);
                    RasterizeGeometry(g, Matrix(), clip, false, cut, grid);
                    RasterizeGeometry(g, Matrix(), Rect<float>(-kWide, clip.top, kWide, clip.bottom), false, whole,
                                      grid);
                    const int left = int(std::floor(clip.left)), right = int(std::ceil(clip.right));
                    ASSERT_FALSE(cut->rowsSeen.empty());
                    EXPECT_GE(cut->least, left);
                    EXPECT_LE(cut->most, right);
                    for (int y = 0; y < 16; ++y)
                        for (int x = left; x < right; ++x)
                            ASSERT_EQ(cut->At(x, y), whole->At(x, y)) << x << "," << y;
                    EXPECT_GT(cut->Area(), 20.0);
                }
}

TEST(Rasterizer, EdgesBesideTheClipStillWind) {
    // A comb whose teeth reach far left of the clip: inside the clip the
    // fill is the same as for the plain band.
    std::vector<P> comb = {P(-50, 2), P(12, 2), P(12, 14), P(-50, 14)};
    for (int i = 0; i < 6; ++i) {
        comb.emplace_back(-50 + i * 5, 14 - i * 2);
        comb.emplace_back(-48 + i * 5, 13 - i * 2);
    }
    for (FillRule::Enum rule : {FillRule::NonZero, FillRule::EvenOdd}) {
        auto img = std::make_shared<CoverageImage>(16, 16);
        RasterizeGeometry(Polygon(comb, rule), Matrix(), Rect<float>(4, 0, 16, 16), false, img);
        for (int y = 2; y < 14; ++y)
            for (int x = 4; x < 12; ++x)
                EXPECT_EQ(img->At(x, y), 64) << x << "," << y;
        EXPECT_EQ(img->At(12, 8), 0);
    }
}

TEST(Rasterizer, AliasedRectilinearPath) {
    // An L shape of vertical and horizontal edges comes out as whole-pixel
    // rectangles of its region.
    auto l = Polygon({P(1, 1), P(5, 1), P(5, 3), P(3, 3), P(3, 6), P(1, 6)});
    auto img = std::make_shared<CoverageImage>(8, 8);
    Rasterizer r(Rect<float>(0, 0, 8, 8), 0.25f, false, img);
    r.BeginGeometry();
    l->SendToSink(std::shared_ptr<GeometrySink>(&r, [](GeometrySink*) {}));
    r.RasterizeAliased();
    EXPECT_EQ(img->rectangles, (std::vector<Rect<int>>{{1, 1, 5, 3}, {1, 3, 3, 6}}));
    EXPECT_TRUE(img->rowsSeen.empty());
}

TEST(Rasterizer, HugeCoordinatesAreStripClipped) {
    // A band from x = -40000 to 40000: inside the image it is fully covered,
    // and no coordinate beyond the strip reaches the rasteriser.
    auto band = Rectangle(-40000, 2, 40000, 6);
    auto img = GeometryTest::Rasterize(band, 32, 8);
    for (int x = 0; x < 32; ++x)
        EXPECT_EQ(img->At(x, 3), 64);
    auto tall = Rectangle(3, -1e9f, 5, 1e9f);
    auto img2 = GeometryTest::Rasterize(tall, 8, 8);
    EXPECT_EQ(img2->At(4, 7), 64);
    EXPECT_EQ(img2->At(2, 7), 0);
    // Beyond the strip both ways through a transform.
    auto img3 = GeometryTest::Rasterize(Rectangle(0, 0, 1, 1), 8, 8, false, Matrix(1e6f, 0, 0, 1e6f, -5e5f, -5e5f));
    for (int c : img3->coverage)
        EXPECT_EQ(c, 64);
}

TEST(Rasterizer, TrapezoidsForSinksThatTakeThem) {
    // A tall isosceles triangle: apex at the top, base 40 wide, 100 high.
    auto tri = Polygon({P(50, 0), P(70, 100), P(30, 100)});
    auto sink = std::make_shared<CoverageImage>(100, 100, true);
    RasterizeGeometry(tri, Matrix(), Rect<float>(0, 0, 100, 100), false, sink);
    ASSERT_FALSE(sink->trapezoids.empty());
    ASSERT_FALSE(sink->rowsSeen.empty());
    // Rows near the apex are scan-converted; the wide part comes as
    // trapezoids, and no row is both.
    EXPECT_EQ(sink->rowsSeen.front(), 0);
    float covered = sink->trapezoids.front().top;
    for (const auto& t : sink->trapezoids) {
        EXPECT_EQ(t.top, covered);  // contiguous runs of whole rows
        EXPECT_EQ(t.top, std::floor(t.top));
        EXPECT_EQ(t.bottom, std::floor(t.bottom));
        EXPECT_GT(t.bottom, t.top);
        EXPECT_NEAR(t.leftRamp, 0.2f * 0.5f + 0.5f, 1e-5);
        EXPECT_NEAR(t.rightRamp, 0.2f * 0.5f + 0.5f, 1e-5);
        EXPECT_NEAR(t.leftTop, 50 - t.top * 0.2f, 1e-3);
        EXPECT_NEAR(t.rightBottom, 50 + t.bottom * 0.2f, 1e-3);
        covered = t.bottom;
    }
    for (int y : sink->rowsSeen)
        for (const auto& t : sink->trapezoids)
            EXPECT_FALSE(y >= t.top && y < t.bottom) << y;
    EXPECT_GT(sink->trapezoids.front().top, 0.0f);  // the apex is too narrow for trapezoids
    EXPECT_EQ(sink->rowsSeen.size(), size_t(sink->trapezoids.front().top));
    EXPECT_NEAR(sink->Area(), 2000.0, 2.0);

    // The software pipeline's kind of sink gets rows only, with the same area.
    auto rows = GeometryTest::Rasterize(tri, 100, 100);
    EXPECT_NEAR(rows->Area(), sink->Area(), 1.0);
    EXPECT_EQ(rows->rowsSeen.size(), 100u);

    // Neighbouring edges of one direction (a doubly wound area) make no
    // trapezoids under NonZero.
    auto twice = std::make_shared<Geometry>();
    twice->Rectangle(Rect<float>(10, 0, 60, 80));
    twice->Rectangle(Rect<float>(10, 0, 60, 80));
    auto nz = std::make_shared<CoverageImage>(100, 100, true);
    RasterizeGeometry(twice, Matrix(), Rect<float>(0, 0, 100, 100), false, nz);
    EXPECT_TRUE(nz->trapezoids.empty());
    EXPECT_NEAR(nz->Area(), 4000, 1);
}

TEST(Rasterizer, BadCoordinatesGiveDefinedOutput) {
    const float bad[] = {kNaN, kInf, -kInf, 3e38f, -3e38f, 40000.0f};
    for (float v : bad) {
        for (int shape = 0; shape < 3; ++shape) {
            auto g = std::make_shared<Geometry>();
            g->BeginFigure(P(1, 1));
            if (shape == 0)
                g->LineTo(P(v, 5));
            else if (shape == 1)
                g->CurveTo(P(v, v), P(3, v), P(6, 6));
            else
                g->CurveTo(P(2, 2), P(3, 3), P(v, 9));
            g->LineTo(P(8, 2));
            g->LineTo(P(8, 2));  // zero-length segment
            g->CurveTo(P(8, 2), P(8, 2), P(8, 2));  // degenerate curve
            g->EndFigureClose();
            auto img = GeometryTest::Rasterize(g, 16, 16);
            EXPECT_LE(img->maxCoverage, 64);
            EXPECT_GE(img->minCoverage, 0);
            auto img2 = GeometryTest::Rasterize(g, 16, 16, true, Matrix(v, 0, 0, 1, 0, 0));
            EXPECT_LE(img2->maxCoverage, 64);
            auto outline = GeometryTest::Outline(*g, 2, StrokeParameters());
            EXPECT_LE(GeometryTest::Rasterize(outline, 16, 16)->maxCoverage, 64);
        }
    }
}

// Edges at fractions of a pixel: the glyph grid puts a pixel's coverage
// within 2 of its area (0-64), where the standard grid counts whole eighths
// (up to 4 off); both hand the sink 0-64.
TEST(Rasterizer, GlyphGridEdgesNearTheirArea) {
    int fineError = 0, standardError = 0;
    for (const float fraction : {0.03f, 0.2f, 0.3f, 0.47f, 0.55f, 0.71f, 0.9f}) {
        SCOPED_TRACE(fraction);
        const float x = 10.0f + fraction, y = 4.0f + fraction;
        const int want = int(std::lround(64.0f * (1.0f - fraction)));
        GeometryTest::CoverageImage fine(40, 40), standard(40, 40);
        const auto rect = Rectangle(x, y, 30.0f, 30.0f);
        RasterizeGeometry(rect, Matrix(), Rect<float>(0, 0, 40, 40), false,
                          std::shared_ptr<RasterizationSink>(&fine, [](RasterizationSink*) {}), kGlyphGridShift);
        RasterizeGeometry(rect, Matrix(), Rect<float>(0, 0, 40, 40), false,
                          std::shared_ptr<RasterizationSink>(&standard, [](RasterizationSink*) {}));
        EXPECT_NEAR(fine.At(10, 20), want, 2) << "left edge";
        EXPECT_NEAR(fine.At(20, 4), want, 2) << "top edge";
        EXPECT_EQ(fine.At(20, 20), 64);
        EXPECT_LE(fine.maxCoverage, 64);
        EXPECT_EQ(standard.At(10, 20) % 8, 0) << "the standard grid counts eighths";
        EXPECT_NEAR(fine.Area(), (30.0 - x) * (30.0 - y), 1.5);
        fineError += std::abs(fine.At(10, 20) - want);
        standardError += std::abs(standard.At(10, 20) - want);
    }
    EXPECT_LT(fineError, standardError);
    // A sloped edge and a curve: the two grids agree within a step of the
    // coarse one, and both come near the shape's area: the glyph grid cuts
    // its curve into the chords glyphs are drawn with, the standard grid
    // flattens within a tenth of a pixel (within a quarter, its chords cut
    // off more than a pixel and a half).
    auto g = std::make_shared<Geometry>();
    g->BeginFigure(P(3.3f, 2.1f));
    g->LineTo(P(27.6f, 9.4f));
    g->CurveTo(P(30.0f, 20.0f), P(12.0f, 30.0f), P(5.2f, 26.7f));
    g->EndFigureClose();
    GeometryTest::CoverageImage fine(40, 40), standard(40, 40);
    RasterizeGeometry(g, Matrix(), Rect<float>(0, 0, 40, 40), false,
                      std::shared_ptr<RasterizationSink>(&fine, [](RasterizationSink*) {}), kGlyphGridShift);
    RasterizeGeometry(g, Matrix(), Rect<float>(0, 0, 40, 40), false,
                      std::shared_ptr<RasterizationSink>(&standard, [](RasterizationSink*) {}));
    for (int yy = 0; yy < 40; ++yy)
        for (int xx = 0; xx < 40; ++xx)
            ASSERT_NEAR(fine.At(xx, yy), standard.At(xx, yy), 12) << xx << "," << yy;
    // The shape's area, the curve integrated in 200,000 steps.
    const double exactArea = 423.487;
    EXPECT_NEAR(fine.Area(), exactArea, 1.5);
    EXPECT_NEAR(standard.Area(), exactArea, 1.0);
}

// A horizontal stem thinner than a pixel, both its edges inside one pixel
// row, as the stems of small text lie: on the glyph grid the row's coverage
// is the stem's thickness to within one of 64, wherever the stem sits. (On a
// grid of 32 sub-rows a stem came out up to 1.2 of 64 off, which with the
// peers' own rounding put strokes of dense text past the tolerance.)
TEST(Rasterizer, GlyphGridThinStemsCoverTheirThickness) {
    for (const float thickness : {0.3f, 0.45f, 0.55f, 0.7f}) {
        for (const float top : {0.05f, 0.13f, 0.21f, 0.29f}) {
            SCOPED_TRACE(testing::Message() << "thickness " << thickness << ", top " << top);
            const float y0 = 6.0f + top, y1 = y0 + thickness;
            GeometryTest::CoverageImage image(40, 20);
            RasterizeGeometry(Polygon({P(4.0f, y0), P(36.0f, y0), P(36.0f, y1), P(4.0f, y1)}), Matrix(),
                              Rect<float>(0, 0, 40, 20), false,
                              std::shared_ptr<RasterizationSink>(&image, [](RasterizationSink*) {}), kGlyphGridShift);
            const float want = 64.0f * thickness;
            for (const int x : {10, 20, 30})
                EXPECT_LT(std::abs(float(image.At(x, 6)) - want), 1.0f) << "at x " << x << ": " << image.At(x, 6);
            EXPECT_EQ(image.At(20, 5), 0);
            EXPECT_EQ(image.At(20, 7), 0);
        }
    }
}

namespace {

// What a pixel's coverage is by definition: sub-scanline k samples y = d k +
// d / 2 (1/128 pixel, d the samples' spacing), an edge from a down to b
// crosses it where a.y <= y < b.y at the sub-pixel column ceil((x - d / 2) /
// d), and a sample column c is inside where the directions of the edges
// crossing at or left of c add up to what the rule fills. Counted sample by
// sample within the clip's pixels, without the rasteriser's stepping, order
// or accumulation.
std::vector<int> SampledCoverage(const std::vector<std::vector<Point<int32_t>>>& figures, FillRule::Enum rule,
                                 int width, int height) {
    const int64_t d = int64_t(1) << (7 - kStandardGridShift), samples = int64_t(1) << kStandardGridShift;
    std::vector<int> counts(size_t(width) * size_t(height), 0);
    std::vector<std::pair<int64_t, int>> crossings;
    for (int64_t k = 0; k < int64_t(height) * samples; ++k) {
        const int64_t sy = d * k + d / 2;
        crossings.clear();
        for (const auto& f : figures)
            for (size_t i = 0; i < f.size(); ++i) {
                Point<int32_t> a = f[i], b = f[(i + 1) % f.size()];
                int direction = 1;
                if (b.y < a.y) {
                    std::swap(a, b);
                    direction = -1;
                }
                if (!(a.y <= sy && sy < b.y))
                    continue;
                const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
                const int64_t n = (a.x - d / 2) * dy + (sy - a.y) * dx, m = d * dy;
                const int64_t x = n >= 0 ? (n + m - 1) / m : -((-n) / m);
                crossings.emplace_back(x, direction);
            }
        std::sort(crossings.begin(), crossings.end());
        size_t next = 0;
        int winding = 0;
        for (int64_t c = 0; c < int64_t(width) * samples; ++c) {
            while (next < crossings.size() && crossings[next].first <= c)
                winding += crossings[next++].second;
            const bool inside = rule == FillRule::EvenOdd ? (winding & 1) != 0 : winding != 0;
            if (inside)
                ++counts[size_t(k / samples) * size_t(width) + size_t(c / samples)];
        }
    }
    return counts;
}

// What a glyph-grid pixel's coverage is by definition: the integral over the
// pixel of the winding number (counted from the left), folded by the rule
// and brought to 0..64. Worked out per pixel and edge in closed form: an
// edge adds its direction times the part of the pixel's width right of it,
// integrated over the edge's height in the pixel's row, a clamped linear
// function integrated piece by piece between the heights where the edge
// crosses the pixel's sides.
std::vector<int> AreaCoverage(const std::vector<std::vector<Point<int32_t>>>& figures, FillRule::Enum rule,
                              int width, int height) {
    std::vector<int> coverage(size_t(width) * size_t(height), 0);
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            double winding = 0.0;
            for (const auto& f : figures)
                for (size_t i = 0; i < f.size(); ++i) {
                    Point<int32_t> a = f[i], b = f[(i + 1) % f.size()];
                    if (a.y == b.y)
                        continue;
                    const double direction = b.y > a.y ? 1.0 : -1.0;
                    if (b.y < a.y)
                        std::swap(a, b);
                    const double ax = a.x / 128.0, ay = a.y / 128.0, bx = b.x / 128.0, by = b.y / 128.0;
                    const double lo = std::max(ay, double(py)), hi = std::min(by, double(py + 1));
                    if (lo >= hi)
                        continue;
                    auto xAt = [&](double y) { return ax + (y - ay) * (bx - ax) / (by - ay); };
                    auto right = [&](double y) { return std::clamp(px + 1.0 - xAt(y), 0.0, 1.0); };
                    std::vector<double> cuts = {lo, hi};
                    if (bx != ax)
                        for (const double side : {double(px), double(px + 1)}) {
                            const double y = ay + (side - ax) * (by - ay) / (bx - ax);
                            if (y > lo && y < hi)
                                cuts.push_back(y);
                        }
                    std::sort(cuts.begin(), cuts.end());
                    for (size_t k = 0; k + 1 < cuts.size(); ++k)
                        winding += direction * (cuts[k + 1] - cuts[k]) * 0.5 * (right(cuts[k]) + right(cuts[k + 1]));
                }
            double a = std::fabs(winding);
            if (rule == FillRule::EvenOdd) {
                a = std::fmod(a, 2.0);
                if (a > 1.0)
                    a = 2.0 - a;
            } else {
                a = std::min(a, 1.0);
            }
            coverage[size_t(py) * size_t(width) + size_t(px)] = int(std::lround(a * 64.0));
        }
    return coverage;
}

}  // namespace

// Polygons whose edges cross, overlap wound both ways, stand vertical, lie
// along sample rows and columns, touch the clip's sides or reach past them,
// under both rules: on the standard grid every pixel is the count of the
// samples it holds, whichever way the rows were accumulated; on the glyph
// grid it is the area its winding covers, within the rounding of where the
// edges cross its sides.
TEST(Rasterizer, EveryPixelCountsTheSamplesInsideIt) {
    constexpr int kSize = 12;
    std::mt19937 random(20261230);
    // Coordinates in 1/128 pixel, from a little beyond the clip on each side.
    std::uniform_int_distribution<int32_t> coordinate(-3 * 128, (kSize + 3) * 128);
    std::uniform_int_distribution<int> vertices(3, 9), columns(1, 4), pick(0, 3), figuresOf(1, 3);
    std::vector<std::vector<std::vector<Point<int32_t>>>> shapes;
    // A star (its edges cross in every row of its middle), a square wound
    // twice, and a square inside a square wound the other way.
    shapes.push_back(
        {{{6 * 128, 0}, {10 * 128 + 17, 11 * 128}, {64, 4 * 128 + 5}, {12 * 128, 4 * 128 + 5}, {173, 11 * 128}}});
    shapes.push_back({{{256, 256}, {1280, 256}, {1280, 1280}, {256, 1280}},
                      {{640, 640}, {1408, 640}, {1408, 1408}, {640, 1408}}});
    shapes.push_back({{{128, 128}, {1408, 128}, {1408, 1408}, {128, 1408}},
                      {{512, 512}, {512, 1024}, {1024, 1024}, {1024, 512}}});
    // A thin sliver, and a band whose sides lie on the clip's columns.
    shapes.push_back({{{300, 100}, {304, 100}, {1200, 1500}, {1196, 1500}}});
    shapes.push_back({{{0, 200}, {kSize * 128, 200}, {kSize * 128, 1300}, {0, 1300}}});
    for (int s = 0; s < 60; ++s) {
        // Few distinct columns, so that many edges are vertical.
        std::vector<int32_t> xs(size_t(columns(random)));
        for (int32_t& x : xs)
            x = coordinate(random);
        std::vector<std::vector<Point<int32_t>>> figures(size_t(figuresOf(random)));
        for (auto& f : figures)
            for (int v = vertices(random); v > 0; --v)
                f.emplace_back(s % 2 ? xs[size_t(pick(random)) % xs.size()] : coordinate(random), coordinate(random));
        shapes.push_back(figures);
    }
    const Rect<float> clips[] = {Rect<float>(0, 0, kSize, kSize), Rect<float>(2.5f, 1.25f, 9.75f, 10.5f)};
    for (size_t s = 0; s < shapes.size(); ++s) {
        auto g = std::make_shared<Geometry>();
        for (const auto& f : shapes[s]) {
            g->BeginFigure(P(float(f[0].x) / 128.0f, float(f[0].y) / 128.0f));
            for (size_t i = 1; i < f.size(); ++i)
                g->LineTo(P(float(f[i].x) / 128.0f, float(f[i].y) / 128.0f));
            g->EndFigureClose();
        }
        for (FillRule::Enum rule : {FillRule::NonZero, FillRule::EvenOdd})
            for (int32_t grid : {kStandardGridShift, kGlyphGridShift}) {
                g->SetFillRule(rule);
                const bool area = grid == kGlyphGridShift;
                const std::vector<int> want = area ? AreaCoverage(shapes[s], rule, kSize, kSize)
                                                   : SampledCoverage(shapes[s], rule, kSize, kSize);
                for (const Rect<float>& clip : clips) {
                    SCOPED_TRACE(testing::Message() << "shape " << s << " rule " << rule << " grid " << grid
                                                    << " clip " << clip.left);
                    auto img = std::make_shared<CoverageImage>(kSize, kSize);
                    RasterizeGeometry(g, Matrix(), clip, false, img, grid);
                    // The pixels wholly inside the clip: in a pixel the clip
                    // cuts, runs of points beside it may stand for their path.
                    const int left = int(std::ceil(clip.left)), right = int(std::floor(clip.right));
                    const int top = int(std::ceil(clip.top)), bottom = int(std::floor(clip.bottom));
                    for (int y = top; y < bottom; ++y)
                        for (int x = left; x < right; ++x)
                            ASSERT_NEAR(img->At(x, y), want[size_t(y) * kSize + size_t(x)], area ? 1 : 0)
                                << x << "," << y;
                    // And nothing at all beside the clip's pixels.
                    for (int y = 0; y < kSize; ++y)
                        for (int x = 0; x < kSize; ++x)
                            if (x < int(std::floor(clip.left)) || x >= int(std::ceil(clip.right))) {
                                ASSERT_EQ(img->At(x, y), 0) << x << "," << y;
                            }
                }
            }
    }
}

// The edges are sorted before they are scanned: the figures of a path, in
// whatever order they come, cover the same samples. Both sizes of path, a
// few figures and more edges than the sort packs into single keys, on both
// grids (the glyph grid sorts only the first edge of each run).
namespace {

// Bytes the general heap has handed out and not had back.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

class DiscardingSink : public RasterizationSink {
public:
    void AddCoverage(int, const std::shared_ptr<CoverageBuffer>&) override {}
    void AddRectangle(int, int, int, int) override {}
    bool CanAcceptTrapezoids() const override { return false; }
    void AddTrapezoid(float, float, float, float, float, float, float, float) override {}
};

}  // namespace

// What a thread keeps between fills is sized for ordinary paths: after one
// large path (a page-wide ornament of thousands of edges) it holds no more
// than it held before, since every later fill would otherwise sit on that
// path's memory.
TEST(Rasterizer, AThreadKeepsNoneOfALargePathsRoomAfterIt) {
    constexpr int kTeeth = 10000;
    constexpr size_t kEdgeBytes = sizeof(Rasterizer::Edge);
    std::vector<P> comb;
    for (int i = 0; i < kTeeth; ++i) {
        comb.push_back(P(float(i) * 0.2f, 2.0f));
        comb.push_back(P(float(i) * 0.2f + 0.1f, 90.0f));
    }
    comb.push_back(P(float(kTeeth) * 0.2f, 95.0f));
    comb.push_back(P(0.0f, 95.0f));
    const std::shared_ptr<Geometry> large = Polygon(comb);
    const std::shared_ptr<Geometry> small = Polygon({P(1, 1), P(30, 4), P(12, 40)});
    const auto sink = std::make_shared<DiscardingSink>();
    const Rect<float> clip(0.0f, 0.0f, 2100.0f, 100.0f);
    size_t held = 0;
    std::thread([&] {
        RasterizeGeometry(small, Matrix(), clip, false, sink);
        const size_t before = HeapInUse();
        RasterizeGeometry(large, Matrix(), clip, false, sink);
        RasterizeGeometry(small, Matrix(), clip, false, sink);
        const size_t after = HeapInUse();
        held = after > before ? after - before : 0;
    }).join();
    // The large path's edges alone took 2 * kTeeth * kEdgeBytes.
    EXPECT_LT(held, kTeeth * kEdgeBytes / 8) << "bytes kept after the large path";
}

TEST(Rasterizer, FiguresInAnyOrderFillAlike) {
    struct Case {
        const char* name;
        int figures;
        int width, height;
    };
    const Case cases[] = {{"few figures", 60, 40, 40}, {"many figures", 50000, 48, 1500}};
    for (const Case& c : cases) {
        for (const int32_t grid : {kStandardGridShift, kGlyphGridShift}) {
            SCOPED_TRACE(testing::Message() << c.name << " grid " << grid);
            std::mt19937 rng(7);
            std::uniform_real_distribution<float> x(-2.0f, float(c.width) + 2.0f), y(0.0f, float(c.height));
            std::uniform_real_distribution<float> step(-2.5f, 2.5f);
            // Small triangles, some sharing their top row with others.
            std::vector<std::vector<P>> triangles;
            for (int i = 0; i < c.figures; ++i) {
                const P top(x(rng), i % 3 == 0 && !triangles.empty() ? triangles.back()[0].y : y(rng));
                triangles.push_back({top, P(top.x + step(rng), top.y + 2.0f), P(top.x + step(rng), top.y + 1.5f)});
            }
            auto fill = [&](const std::vector<size_t>& order) {
                auto g = std::make_shared<Geometry>();
                for (const size_t i : order) {
                    g->BeginFigure(triangles[i][0]);
                    g->LineTo(triangles[i][1]);
                    g->LineTo(triangles[i][2]);
                    g->EndFigureClose();
                }
                auto image = std::make_shared<CoverageImage>(c.width, c.height);
                RasterizeGeometry(g, Matrix(), Rect<float>(0, 0, float(c.width), float(c.height)), false, image, grid);
                return image->coverage;
            };
            std::vector<size_t> order(triangles.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            const std::vector<int> forward = fill(order);
            ASSERT_GT(*std::max_element(forward.begin(), forward.end()), 0);
            std::reverse(order.begin(), order.end());
            EXPECT_EQ(fill(order), forward);
            std::shuffle(order.begin(), order.end(), rng);
            EXPECT_EQ(fill(order), forward);
        }
    }
}

// On the glyph grid a curve is drawn as its chord when its control points
// stray from the chord's trisection points by at most half a pixel (three
// times the distance), a quadratic raised to a cubic by at most a quarter;
// beyond that it is cut into pieces and its bulge shows.
TEST(Rasterizer, GlyphCurvesAreChordsOnlyWhenFlatEnough) {
    // Three times the strays of the first and second control points; alike
    // they make a quadratic, otherwise a cubic.
    struct Case {
        float nearStart, nearEnd;
        bool chord;
    };
    const Case cases[] = {
        {0.2f, 0.2f, true}, {0.2f, -0.2f, true}, {0.4f, 0.4f, false}, {0.4f, -0.4f, true}, {0.7f, 0.0f, false},
    };
    const float y = 10.25f;
    auto draw = [&](const Case* c) {
        auto g = std::make_shared<Geometry>();
        g->BeginFigure(P(5.0f, y));
        if (c)
            g->CurveTo(P(15.0f, y - c->nearStart / 3.0f), P(25.0f, y - c->nearEnd / 3.0f), P(35.0f, y));
        else
            g->LineTo(P(35.0f, y));
        g->LineTo(P(35.0f, 20.0f));
        g->LineTo(P(5.0f, 20.0f));
        g->EndFigureClose();
        GeometryTest::CoverageImage image(40, 24);
        RasterizeGeometry(g, Matrix(), Rect<float>(0, 0, 40, 24), false,
                          std::shared_ptr<RasterizationSink>(&image, [](RasterizationSink*) {}), kGlyphGridShift);
        return image.coverage;
    };
    const std::vector<int> chord = draw(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "strays " << c.nearStart << " " << c.nearEnd);
        EXPECT_EQ(draw(&c) == chord, c.chord);
    }
}

// A row of random spans, each over every sub-row of the pixel row, reads
// the same through its runs, ForEachRun under any cut, MaxInto and
// DrainInto, up to the cap; a row drained is empty.
TEST(CoverageBuffer, RowsReadAlikeEveryWay) {
    constexpr int32_t kPixels = 24, kSub = 1 << kStandardGridShift, kCap = 64;
    std::mt19937 rng(5);
    auto overlap = [](int32_t x0, int32_t x1, int32_t p) {
        return std::max(0, std::min(x1, (p + 1) * kSub) - std::max(x0, p * kSub));
    };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        CoverageBuffer row;
        std::vector<int32_t> want(kPixels, 0);
        for (int k = 0; k < 1 + round % 6; ++k) {
            const int32_t a = int32_t(rng() % (kPixels * kSub)), b = int32_t(rng() % (kPixels * kSub));
            if (a == b)
                continue;
            for (int32_t sub = 0; sub < kSub; ++sub)
                row.InsertSpan(std::min(a, b), std::max(a, b));
            for (int32_t p = 0; p < kPixels; ++p)
                want[size_t(p)] += kSub * overlap(std::min(a, b), std::max(a, b), p);
        }
        std::vector<int32_t> runs(kPixels, 0);
        for (const CoverageBuffer::Node* n = row.GetHead(); n->next; n = n->next)
            for (int32_t p = std::max(n->x, 0); p < std::min(n->next->x, kPixels); ++p)
                runs[size_t(p)] = n->coverage;
        EXPECT_EQ(runs, want);
        // Cut at both ends, at neither, inside a span, and to nothing: the
        // runs come in order, each with coverage, none touching the next of
        // the same coverage (GetHead's runs, not pieces of them), and cover
        // the cut's pixels as the row does.
        const int32_t cuts[][2] = {{-5, kPixels + 5}, {0, kPixels}, {3, 17}, {int32_t(rng() % kPixels), kPixels},
                                   {7, 8}, {9, 9}, {12, 4}};
        for (const auto& cut : cuts) {
            SCOPED_TRACE(testing::Message() << "cut " << cut[0] << " " << cut[1]);
            std::vector<int32_t> seen(kPixels, 0), expected(kPixels, 0);
            for (int32_t p = std::max(cut[0], 0); p < std::min(cut[1], kPixels); ++p)
                expected[size_t(p)] = want[size_t(p)];
            int32_t end = std::numeric_limits<int32_t>::min(), endCoverage = 0;
            row.ForEachRun(cut[0], cut[1], [&](int32_t x0, int32_t x1, int32_t c) {
                EXPECT_LT(x0, x1);
                EXPECT_GE(x0, std::max(end, cut[0]));
                EXPECT_LE(x1, cut[1]);
                EXPECT_NE(c, 0);
                EXPECT_FALSE(x0 == end && c == endCoverage) << x0;
                for (int32_t p = std::max(x0, 0); p < std::min(x1, kPixels); ++p)
                    seen[size_t(p)] = c;
                end = x1;
                endCoverage = c;
            });
            EXPECT_EQ(seen, expected);
        }
        std::vector<uint8_t> most(kPixels, 0), drained(kPixels, 0), capped(kPixels, 0);
        row.MaxInto(most.data(), kPixels, kCap);
        row.DrainInto(drained.data(), kPixels, kCap);
        for (int32_t p = 0; p < kPixels; ++p)
            capped[size_t(p)] = static_cast<uint8_t>(std::min(want[size_t(p)], kCap));
        EXPECT_EQ(most, capped);
        EXPECT_EQ(drained, capped);
        // Drained: no runs, and the next row starts from nothing.
        EXPECT_EQ(row.GetHead()->next->next, nullptr);
        row.InsertSpan(3 * kSub, 4 * kSub);
        std::vector<uint8_t> next(kPixels, 0);
        row.MaxInto(next.data(), kPixels, kCap);
        for (int32_t p = 0; p < kPixels; ++p)
            EXPECT_EQ(next[size_t(p)], p == 3 ? kSub : 0) << p;
    }
}

// A row drained into a narrower row than its spans reach: the pixels left
// of 0 still carry their whole pixels on, nothing is written past the
// width, what is there is only raised, and every cell touched on either
// side starts the next row empty.
// Rows of bytes of 0 to 64, `rowWidth` wide, for rows [0, height): taken
// straight from the area rasteriser (direct), or drained from its coverage
// as a sink without rows of its own is sent it.
class ByteRows : public RasterizationSink {
public:
    ByteRows(int rowWidth, int height, bool direct)
        : rowWidth(rowWidth), height(height), direct(direct), bytes(size_t(rowWidth) * size_t(height), 0) {}
    void AddCoverage(int y, const std::shared_ptr<CoverageBuffer>& coverage) override {
        if (y < 0 || y >= height)
            return;
        ++drained;
        coverage->DrainInto(Row(y), rowWidth, 64);
    }
    uint8_t* CoverageRow(int y, int32_t& width) override {
        if (!direct || y < 0 || y >= height)
            return nullptr;
        ++taken;
        width = rowWidth;
        return Row(y);
    }
    void AddRectangle(int left, int top, int right, int bottom) override {
        for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
            for (int x = std::max(left, 0); x < std::min(right, rowWidth); ++x)
                Row(y)[x] = 64;
    }
    bool CanAcceptTrapezoids() const override { return false; }
    void AddTrapezoid(float, float, float, float, float, float, float, float) override {}
    uint8_t* Row(int y) { return bytes.data() + size_t(y) * size_t(rowWidth); }

    int rowWidth, height;
    bool direct;
    std::vector<uint8_t> bytes;
    int drained = 0, taken = 0;
};

// A sink that takes its rows straight gets the bytes draining the coverage
// gives, to the last one: shapes cut by the clip on every side, both fill
// rules, a row narrower than the clip, and a shape of several bands.
TEST(Rasterizer, RowsTakenStraightHoldWhatTheCoverageDrainsInto) {
    auto curve = std::make_shared<Geometry>();
    curve->BeginFigure(P(3.3f, 2.1f));
    curve->LineTo(P(27.6f, 9.4f));
    curve->CurveTo(P(30.0f, 20.0f), P(12.0f, 30.0f), P(5.2f, 26.7f));
    curve->EndFigureClose();
    const std::vector<P> star = {P(20.1f, 1.3f), P(31.7f, 36.2f), P(1.6f, 14.4f), P(38.4f, 14.9f), P(8.2f, 36.7f)};
    auto disc = std::make_shared<Geometry>();
    disc->BeginFigure(P(150.3f, 2.2f));
    disc->CurveTo(P(250.0f, 2.2f), P(298.1f, 60.0f), P(298.1f, 150.4f));
    disc->CurveTo(P(298.1f, 250.0f), P(240.0f, 298.6f), P(150.3f, 298.6f));
    disc->CurveTo(P(60.0f, 298.6f), P(1.7f, 240.0f), P(1.7f, 150.4f));
    disc->CurveTo(P(1.7f, 60.0f), P(60.0f, 2.2f), P(150.3f, 2.2f));
    disc->EndFigureClose();
    struct Case {
        const char* name;
        std::shared_ptr<Geometry> shape;
        int clipWidth, clipHeight, rowWidth;
    };
    const Case cases[] = {
        {"curve", curve, 40, 40, 40},
        {"non-zero star", Polygon(star), 40, 40, 40},
        {"even-odd star", Polygon(star, FillRule::EvenOdd), 40, 40, 40},
        {"cut on every side", Polygon({P(-6.3f, 4.2f), P(52.5f, -3.1f), P(47.2f, 49.8f), P(-2.4f, 33.3f)}), 40, 40, 40},
        {"row narrower than the clip", curve, 40, 40, 17},
        {"several bands", disc, 300, 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteRows straight(c.rowWidth, c.clipHeight, true), drained(c.rowWidth, c.clipHeight, false);
        for (ByteRows* sink : {&straight, &drained})
            RasterizeGeometry(c.shape, Matrix(), Rect<float>(0, 0, float(c.clipWidth), float(c.clipHeight)), false,
                              std::shared_ptr<RasterizationSink>(sink, [](RasterizationSink*) {}), kGlyphGridShift);
        EXPECT_GT(straight.taken, 0);
        EXPECT_EQ(straight.drained, 0);
        ASSERT_GT(std::count_if(drained.bytes.begin(), drained.bytes.end(), [](uint8_t b) { return b > 0; }), 0);
        for (int y = 0; y < c.clipHeight; ++y)
            for (int x = 0; x < c.rowWidth; ++x)
                ASSERT_EQ(int(straight.Row(y)[x]), int(drained.Row(y)[x])) << x << "," << y;
    }
}

TEST(CoverageBuffer, DrainIntoANarrowRowKeepsTheRestAndEmptiesTheCells) {
    constexpr int32_t kWidth = 10, kGuard = 4;
    constexpr uint8_t kGuardByte = 0xEE;
    constexpr int32_t sub = 1 << kStandardGridShift;
    CoverageBuffer row;
    // From left of the row into it, wholly inside, and out past its end,
    // each at every sub-row of the pixel row.
    for (int32_t k = 0; k < sub; ++k) {
        row.InsertSpan(-3 * sub, 2 * sub + sub / 2);
        row.InsertSpan(4 * sub + sub / 4, 6 * sub);
        row.InsertSpan(8 * sub, 14 * sub);
    }
    std::vector<uint8_t> backdrop(kWidth + kGuard, kGuardByte);
    for (int32_t p = 0; p < kWidth; ++p)
        backdrop[size_t(p)] = static_cast<uint8_t>((p * 23) % 70);
    std::vector<uint8_t> most = backdrop, drained = backdrop;
    row.MaxInto(most.data(), kWidth, 64);
    row.DrainInto(drained.data(), kWidth, 64);
    EXPECT_EQ(drained, most);
    for (int32_t p = kWidth; p < kWidth + kGuard; ++p)
        EXPECT_EQ(drained[size_t(p)], kGuardByte) << p;
    // Pixels 0..1 and 8..9 whole, 2 half, 4 three quarters, 5 whole:
    // each the larger of that and what was there.
    const int32_t want[kWidth] = {64, 64, 32, 0, 48, 64, 0, 0, 64, 64};
    for (int32_t p = 0; p < kWidth; ++p)
        EXPECT_EQ(drained[size_t(p)], std::max<int>(want[p], backdrop[size_t(p)])) << p;
    // One sub-row over the cells touched on both sides: a whole pixel's
    // width of samples where it lies in the row. Read wider than before, so
    // that the cells past the old width show.
    constexpr int32_t kNextWidth = 16;
    row.InsertSpan(-4 * sub, 3 * sub);
    row.InsertSpan(5 * sub, kNextWidth * sub);
    std::vector<uint8_t> next(kNextWidth, 0);
    row.MaxInto(next.data(), kNextWidth, 64);
    for (int32_t p = 0; p < kNextWidth; ++p)
        EXPECT_EQ(next[size_t(p)], p < 3 || p >= 5 ? sub : 0) << p;
}

// A part of a fill drawn on its own, into an image whose corner is a whole
// pixel of the whole (a band of rows, a tile), the geometry moved by that
// many pixels: every pixel of the part is the whole's. Points above and
// left of the part lie at negative coordinates there; a ring of a stroke
// that the part's rows cut to two sides is not the lone rectangle it looks
// like, which would be snapped to whole pixels.
TEST(Rasterizer, PartsStartingAtAnyWholePixelCoverAsTheWhole) {
    constexpr int kSize = 40;
    std::mt19937 random(20270104);
    // On a grid of 1/1024 pixel: moved by whole pixels, a point stays exact.
    std::uniform_int_distribution<int> coordinate(-3 * 1024, (kSize + 3) * 1024);
    auto at = [&] { return float(coordinate(random)) / 1024.0f; };
    std::vector<std::pair<std::shared_ptr<Geometry>, bool>> shapes;
    for (int s = 0; s < 12; ++s) {
        std::vector<P> pts;
        for (int v = 0; v < 7; ++v)
            pts.push_back(P(at(), at()));
        shapes.push_back({Polygon(pts, s % 2 ? FillRule::EvenOdd : FillRule::NonZero), false});
    }
    // The outline of a stroked rectangle (outer and inner side), and a lone
    // rectangle off the pixel grid, both under rectangle adjustment.
    auto ring = std::make_shared<Geometry>();
    ring->Rectangle(Rect<float>(7.5f, 3.5f, 33.5f, 29.5f));
    ring->Rectangle(Rect<float>(12.5f, 8.5f, 28.5f, 24.5f));
    ring->SetFillRule(FillRule::EvenOdd);
    shapes.push_back({ring, true});
    shapes.push_back({Rectangle(3.25f, 5.75f, 30.5f, 17.375f), true});
    const struct {
        int width, height;
    } parts[] = {{kSize, 7}, {kSize, 10}, {13, 13}};
    for (size_t s = 0; s < shapes.size(); ++s)
        for (int32_t grid : {kStandardGridShift, kGlyphGridShift}) {
            const auto& [g, adjust] = shapes[s];
            auto whole = std::make_shared<CoverageImage>(kSize, kSize);
            RasterizeGeometry(g, Matrix(), Rect<float>(0, 0, kSize, kSize), adjust, whole, grid);
            // Under a matrix off every grid the part's corner is given as
            // its origin, not folded into the matrix.
            const Matrix placed(1.3f, 0.1f, -0.2f, 0.9f, 3.37f, 1.61f);
            auto wholePlaced = std::make_shared<CoverageImage>(kSize, kSize);
            RasterizeGeometry(g, placed, Rect<float>(0, 0, kSize, kSize), adjust, wholePlaced, grid);
            for (const auto& p : parts) {
                // A lone rectangle reaching past a tile's right side is not
                // snapped there on the glyph grid: bands only.
                if (adjust && p.width < kSize)
                    continue;
                for (int top = 0; top < kSize; top += p.height)
                    for (int left = 0; left < kSize; left += p.width) {
                        SCOPED_TRACE(testing::Message() << "shape " << s << " grid " << grid << " part " << left
                                                        << "," << top);
                        const int w = std::min(p.width, kSize - left), h = std::min(p.height, kSize - top);
                        auto part = std::make_shared<CoverageImage>(w, h);
                        RasterizeGeometry(g, Matrix::Translation(-float(left), -float(top)),
                                          Rect<float>(0, 0, float(w), float(h)), adjust, part, grid);
                        auto placedPart = std::make_shared<CoverageImage>(w, h);
                        RasterizeGeometryAt(g, placed, Rect<float>(0, 0, float(w), float(h)), adjust, placedPart,
                                            grid, Point<int>(left, top));
                        for (int y = 0; y < h; ++y)
                            for (int x = 0; x < w; ++x) {
                                ASSERT_EQ(part->At(x, y), whole->At(left + x, top + y)) << left + x << "," << top + y;
                                ASSERT_EQ(placedPart->At(x, y), wholePlaced->At(left + x, top + y))
                                    << "at an origin " << left + x << "," << top + y;
                            }
                    }
            }
        }
}
