/*
 * Tessellates filled figures and checks the triangles by sampling: a random point must be covered
 * once if the fill rule puts it inside and not at all otherwise. Tessellate sends a geometry
 * through the Tessellator into a recorder, and CheckCoverage compares the recorded triangles with
 * an independent inside test. Coverage is decided with the exact predicates of Robust, so the
 * check adds no rounding of its own. Hand-made figures also pin triangle counts and areas; random
 * figures, many edges through one point, and unusable numbers follow.
 */
#include "ProcessingSupport.h"

#include <Graphics/Robust.h>
#include <Graphics/Tessellator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>

using namespace Graphics;
using GeometryTest::Figures;
using GeometryTest::Poly;

namespace {

using P = Point<float>;

struct Triangle {
    P a, b, c;
};

// Keeps the triangles in the order they arrive, so that tests can count them and measure them
// afterwards.
class TriangleRecorder : public TriangleSink {
public:
    void AddTriangle(const P& a, const P& b, const P& c) override { triangles.push_back({a, b, c}); }
    std::vector<Triangle> triangles;
};

std::vector<Triangle> Tessellate(const Figures& f, float unit = 1.0f) {
    auto rec = std::make_shared<TriangleRecorder>();
    auto t = std::make_shared<Tessellator>(unit, rec);
    // The sink calls must come in this order, and the triangles are read only after EndGeometry.
    t->BeginGeometry();
    GeometryTest::ToGeometry(f)->SendToSink(t);
    t->EndGeometry();
    return rec->triangles;
}

// Gives -1 for left, 1 for right and 0 for on the line. Widening float to double loses nothing, so
// the answer holds for the very points that were emitted.
int Side(const P& a, const P& b, double x, double y) {
    return Robust::LocatePointByLine(Robust::LineSegment{a.x, a.y, b.x, b.y}, Point<double>(x, y));
}

// Strictly inside, decided exactly on the output points.
bool InTriangle(const Triangle& t, double x, double y) {
    // The cheap box test rejects most triangles before the exact predicates run. It cannot reject
    // a point that lies strictly inside.
    if (x < std::min({t.a.x, t.b.x, t.c.x}) || x > std::max({t.a.x, t.b.x, t.c.x}) ||
        y < std::min({t.a.y, t.b.y, t.c.y}) || y > std::max({t.a.y, t.b.y, t.c.y}))
        return false;
    const int s1 = Side(t.a, t.b, x, y), s2 = Side(t.b, t.c, x, y), s3 = Side(t.c, t.a, x, y);
    // Equal non-zero sides mean inside for either winding. A point on an edge gives 0 and counts
    // for neither of the triangles that share it.
    return s1 != 0 && s1 == s2 && s2 == s3;
}

// A result of 0 where the figure is filled is a gap, and 2 or more means overlapping triangles.
int CoverCount(const std::vector<Triangle>& tris, double x, double y) {
    int n = 0;
    for (const Triangle& t : tris)
        n += InTriangle(t, x, y) ? 1 : 0;
    return n;
}

double TriangleArea(const Triangle& t) {
    // Half the cross product of two sides. The conversion to double comes before the subtraction,
    // so that thin triangles do not lose their area to float rounding.
    return 0.5 * std::fabs((double(t.b.x) - t.a.x) * (double(t.c.y) - t.a.y) -
                           (double(t.c.x) - t.a.x) * (double(t.b.y) - t.a.y));
}

// Every test point far enough from the input edges is covered once when the
// fill rule puts it inside and never otherwise. Returns a description of the
// first failure, empty when none.
std::string CheckCoverage(const Figures& f, const std::vector<Triangle>& tris, std::mt19937& rng, int points,
                          double margin, double lo = 0, double hi = 1000) {
    std::uniform_real_distribution<double> c(lo, hi);
    for (int i = 0; i < points; ++i) {
        const double x = c(rng), y = c(rng);
        // Output points are floats, so an edge may have moved slightly from where the input put
        // it. Points this close to an edge could fall on either side and are skipped.
        if (GeometryTest::DistanceToEdges(f, x, y) <= margin)
            continue;
        const int expected = GeometryTest::InsideOracle(f, x, y) ? 1 : 0;
        const int got = CoverCount(tris, x, y);
        if (got != expected)
            return "point " + std::to_string(x) + "," + std::to_string(y) + " covered " + std::to_string(got) +
                   " times, expected " + std::to_string(expected);
    }
    // Sampling cannot notice a degenerate triangle, because no point lies strictly inside one, so
    // these are looked for separately.
    for (const Triangle& t : tris)
        if (TriangleArea(t) == 0)
            return "zero-area triangle";
    return {};
}

// Lists the corners around the square in a fixed direction. Wrapped in Reversed, it winds the
// other way and cuts a hole under the non-zero rule.
Poly Square(float x0, float y0, float x1, float y1) { return {P(x0, y0), P(x1, y0), P(x1, y1), P(x0, y1)}; }

}  // namespace

TEST(Tessellator, HandCases) {
    std::mt19937 rng(7);
    Poly octagon;
    for (int i = 0; i < 8; ++i)
        octagon.emplace_back(float(500 + 400 * std::cos(i * M_PI / 4)), float(500 + 400 * std::sin(i * M_PI / 4)));
    struct Case {
        const char* name;
        Figures figures;
        int triangles;  // -1: not fixed
        double area;
    };
    // The large square is 800 by 800 = 640000 and the hole 400 by 400 = 160000. The overlapping
    // squares of 250000 share 200 by 200: non-zero counts the shared part once, even-odd drops it
    // from both. The bow-tie crosses at (500, 500) into two triangles of 800 * 400 / 2. The convex
    // octagon needs its eight vertices less two, six triangles.
    const Case cases[] = {
        {"convex square", {{Square(100, 100, 900, 900)}, FillRule::NonZero}, 2, 640000},
        {"convex octagon", {{octagon}, FillRule::NonZero}, 6, -1},
        {"ring, opposite orientation",
         {{Square(100, 100, 900, 900), GeometryTest::Reversed(Square(300, 300, 700, 700))}, FillRule::NonZero},
         -1,
         640000 - 160000},
        {"ring, even-odd", {{Square(100, 100, 900, 900), Square(300, 300, 700, 700)}, FillRule::EvenOdd}, -1,
         640000 - 160000},
        {"nested squares, same orientation, non-zero",
         {{Square(100, 100, 900, 900), Square(300, 300, 700, 700)}, FillRule::NonZero},
         -1,
         640000},
        {"overlapping squares, non-zero",
         {{Square(100, 100, 600, 600), Square(400, 400, 900, 900)}, FillRule::NonZero},
         -1,
         2 * 250000 - 40000},
        {"overlapping squares, even-odd",
         {{Square(100, 100, 600, 600), Square(400, 400, 900, 900)}, FillRule::EvenOdd},
         -1,
         2 * 250000 - 2 * 40000},
        {"bow-tie", {{{P(100, 100), P(900, 900), P(900, 100), P(100, 900)}}, FillRule::NonZero}, 2, 2 * 160000},
        {"collinear vertices",
         {{{P(100, 100), P(300, 100), P(500, 100), P(900, 100), P(900, 900), P(100, 900), P(100, 500)}},
          FillRule::NonZero},
         -1,
         640000},
        {"hole below a merged hole",
         {{{P(0, 0), P(1000, 0), P(1000, 1000), P(0, 1000), P(0, 550)},
           GeometryTest::Reversed(Square(200, 200, 800, 600)),
           GeometryTest::Reversed(Square(850, 650, 950, 750))},
          FillRule::NonZero},
         -1,
         1000000 - 240000 - 10000},
        {"zero-area figure", {{{P(100, 100), P(500, 500), P(900, 900)}}, FillRule::NonZero}, 0, 0},
        {"single point", {{{P(100, 100)}}, FillRule::NonZero}, 0, 0},
    };
    for (const Case& c : cases) {
        const auto tris = Tessellate(c.figures);
        if (c.triangles >= 0) {
            EXPECT_EQ(int(tris.size()), c.triangles) << c.name;
        }
        double area = 0;
        for (const Triangle& t : tris)
            area += TriangleArea(t);
        // A negative area marks a case without an expected value, like the octagon with its
        // rounded vertices; coverage is still checked.
        if (c.area >= 0) {
            EXPECT_NEAR(area, c.area, 1e-3) << c.name;
        }
        EXPECT_EQ(CheckCoverage(c.figures, tris, rng, 400, 1e-4), "") << c.name;
    }
    // Collinear vertices on the boundary: the square still needs only two.
    Figures line{{{P(100, 100), P(500, 100), P(900, 100), P(900, 900), P(100, 900)}}, FillRule::NonZero};
    // Five vertices less two make three triangles, one more than for the square without the point
    // at (500, 100).
    EXPECT_EQ(Tessellate(line).size(), 3u);
}

TEST(Tessellator, OutputInUserSpace) {
    // A unit of 0.5 maps user 0 to scanner 0.5 and back to exactly 0.
    Figures f{{Square(0, 0, 4, 2)}, FillRule::NonZero};
    // The comparisons below are exact, so the conversion into scanner units and back must not
    // shift these corners at all.
    const auto tris = Tessellate(f, 0.5f);
    ASSERT_EQ(tris.size(), 2u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const Triangle& t : tris)
        for (const P& p : {t.a, t.b, t.c}) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    EXPECT_EQ(minX, 0.0f);
    EXPECT_EQ(minY, 0.0f);
    EXPECT_EQ(maxX, 4.0f);
    EXPECT_EQ(maxY, 2.0f);
}

TEST(Tessellator, CurvesAreFlattened) {
    auto g = std::make_shared<Geometry>();
    g->Ellipse(Rect<float>(100, 100, 900, 900));
    auto rec = std::make_shared<TriangleRecorder>();
    auto t = std::make_shared<Tessellator>(0.25f, rec);
    t->BeginGeometry();
    g->SendToSink(t);
    t->EndGeometry();
    double area = 0;
    for (const Triangle& tr : rec->triangles)
        area += TriangleArea(tr);
    // Flattening may move the outline by up to the unit of 0.25, so the area may be off by the
    // circumference times 0.25, about 628 out of 502655.
    EXPECT_NEAR(area, M_PI * 400 * 400, 400 * 2 * M_PI * 0.25);
}

TEST(Tessellator, SeededRandomAndAdversarialPolygons) {
    // The fixed seed makes the run repeatable.
    std::mt19937 rng(20261219);
    for (int i = 0; i < 10000; ++i) {
        // Fans of up to 24 edges here; the thousand-edge fan has its own test.
        const Figures f = GeometryTest::RandomFigures(rng, i, 24);
        const auto tris = Tessellate(f);
        // The sample points come from the same generator as the figures. Changing their number
        // changes the figures of the later cases, and a failing case cannot be reached by starting
        // at its index.
        const std::string failure = CheckCoverage(f, tris, rng, 24, 1e-4);
        ASSERT_EQ(failure, "") << "case " << i << " kind " << i % 6;
    }
}

TEST(Tessellator, ThousandEdgesThroughOnePoint) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(0, 1000);
    Figures f;
    Poly p;
    for (int i = 0; i < 500; ++i) {
        const float x = coord(rng), y = coord(rng);
        p.emplace_back(x, y);
        // Mirrors the point about (500, 500), for example (200, 300) to (800, 700), so the edge
        // between the two runs through the centre up to rounding. The 500 pairs give 500 such
        // edges; the edges linking one pair to the next add the other half.
        p.emplace_back(1000 - x, 1000 - y);
    }
    f.polygons.push_back(p);
    for (FillRule::Enum rule : {FillRule::NonZero, FillRule::EvenOdd}) {
        f.rule = rule;
        const auto tris = Tessellate(f);
        EXPECT_EQ(CheckCoverage(f, tris, rng, 30, 1e-4), "") << int(rule);
    }
}

TEST(Tessellator, BadInput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Figures f{{Square(100, 100, 900, 900), {P(0, 0), P(nan, 5), P(10, 10)}, {P(0, 0), P(inf, 5), P(10, 10)}},
              FillRule::NonZero};
    std::mt19937 rng(3);
    auto tris = Tessellate(f);
    // The two triangles are those of the square, so a bad figure must not spoil the others in the
    // same geometry.
    EXPECT_EQ(tris.size(), 2u);  // the non-finite figures add nothing
    Figures huge{{{P(-1e30f, -1e30f), P(1e30f, -1e30f), P(0, 1e30f)}}, FillRule::NonZero};
    // Coordinates of 1e30 are finite and still have to give the one triangle that was put in.
    EXPECT_EQ(Tessellate(huge).size(), 1u);
    Figures square{{Square(100, 100, 900, 900)}, FillRule::NonZero};
    // A unit of zero, below zero or NaN cannot scale the input, and the expected result is no
    // triangles.
    for (float unit : {0.0f, -1.0f, nan})
        EXPECT_TRUE(Tessellate(square, unit).empty()) << unit;
}
