/*
 * Checks Geometry::Combine against independent answers for the same operands. The Combine helper
 * runs two polygon sets through it into a Recorder, and the recorded figures are then judged by
 * sampled points and winding numbers, by areas worked out by hand or by Boost.Geometry, and by
 * pixel masks from cairo. ModeInside states what each mode should keep, and the Boost and cairo
 * comparisons restate that rule in their own terms. Each randomised test seeds one generator and
 * often shares it between shapes and sample points, so changing the number of draws in one place
 * changes every case after it.
 */
#include "ProcessingSupport.h"
#include "TestSupport.h"

#include <Graphics/Boolean.h>
#include <Graphics/Geometry.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <gtest/gtest.h>

#include <random>

using namespace Graphics;
using GeometryTest::Figures;
using GeometryTest::Poly;
using GeometryTest::Recorder;

namespace {

using P = Point<float>;
namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BPolygon = bg::model::polygon<BPoint>;
using BMulti = bg::model::multi_polygon<BPolygon>;

// The tests that try every mode loop over this table. A mode added here also needs a case in
// ModeInside, in BoostArea and in the per-pixel switch of the cairo test, or its expected result
// there is empty.
const CombineMode::Enum kModes[] = {CombineMode::Intersect, CombineMode::Union, CombineMode::Difference,
                                    CombineMode::Exclude, CombineMode::Complement};

// The mode names need care: Difference is the symmetric difference, and Exclude is what is usually
// called a difference, a without b. For a point in both operands only Intersect and Union give
// true; for one in a alone, Union, Difference and Exclude do.
bool ModeInside(CombineMode::Enum mode, bool a, bool b) {
    switch (mode) {
        case CombineMode::Intersect:
            return a && b;
        case CombineMode::Union:
            return a || b;
        case CombineMode::Difference:
            return a != b;
        case CombineMode::Exclude:
            return a && !b;
        case CombineMode::Complement:
            return b && !a;
    }
    // A value outside the five modes keeps nothing, which agrees with Geometry::Combine sending no
    // figures for such values.
    return false;
}

// The default tolerance of 0.25 applies wherever a test passes none, so the margins given to
// CheckPoints have to be read against it.
Figures Combine(const Figures& a, const Figures& b, CombineMode::Enum mode, float tolerance = 0.25f) {
    auto rec = std::make_shared<Recorder>();
    GeometryTest::ToGeometry(a)->Combine(GeometryTest::ToGeometry(b), Matrix(), mode, tolerance, rec);
    Figures out;
    out.polygons = rec->figures;
    // The recorder's figures carry no rule here, so non-zero is set by hand. CheckPoints is
    // stricter than that rule, as it also rejects windings beyond one.
    out.rule = FillRule::NonZero;
    return out;
}

// Adds absolute areas figure by figure, so it equals the filled area only if figures do not
// overlap and holes are part of an outline. A hole sent as a figure of its own would be added
// instead of subtracted.
double Area(const Figures& f) {
    double s = 0;
    for (const Poly& p : f.polygons)
        s += std::fabs(GeometryTest::PolygonArea(p));
    return s;
}

// Every sample point farther than margin from the input edges is inside the
// result exactly when the mode says so; empty when it holds.
std::string CheckPoints(const Figures& a, const Figures& b, CombineMode::Enum mode, const Figures& result,
                        std::mt19937& rng, int points, double margin, double lo = 0, double hi = 1000) {
    std::uniform_real_distribution<double> c(lo, hi);
    for (int i = 0; i < points; ++i) {
        // Two declarators are evaluated in order, x before y; as two arguments of one call the
        // order would be unspecified. Both are drawn before any point is skipped, so skipping does
        // not shift the later points.
        const double x = c(rng), y = c(rng);
        // Close to an input edge the result may fall on either side, since combining moves points
        // slightly. Such samples say nothing and are left out.
        if (GeometryTest::DistanceToEdges(a, x, y) <= margin || GeometryTest::DistanceToEdges(b, x, y) <= margin)
            continue;
        const bool expected = ModeInside(mode, GeometryTest::InsideOracle(a, x, y), GeometryTest::InsideOracle(b, x, y));
        const int w = GeometryTest::WindingNumber(result, x, y);
        // Inside, a winding of 1 or -1 passes, 0 is compared with 1 and fails, and 2 equals itself
        // but fails the second test. Outside, only 0 passes. Output figures that overlap in the
        // same direction are thus caught even though they would fill correctly.
        if (w != (expected ? (w == 0 ? 1 : w) : 0) || std::abs(w) > 1)
            return "mode " + std::to_string(int(mode)) + " point " + std::to_string(x) + "," + std::to_string(y) +
                   " winding " + std::to_string(w) + ", expected inside " + std::to_string(expected);
    }
    return {};
}

// The corners run the same way round for any x0 < x1 and y0 < y1, so nested squares wind twice
// inside under non-zero. A test that wants a hole has to reverse the inner one.
Poly Square(float x0, float y0, float x1, float y1) { return {P(x0, y0), P(x1, y0), P(x1, y1), P(x0, y1)}; }

// Operands whose bounds do not overlap take Combine's shortcuts, which pass
// the figures on with their own fill rules; the Boolean is tested here.
bool BoundsOverlap(const Figures& a, const Figures& b) {
    const Rect<float> ra = GeometryTest::ToGeometry(a)->GetBound(Matrix());
    const Rect<float> rb = GeometryTest::ToGeometry(b)->GetBound(Matrix());
    // Bounds that only touch count as overlapping.
    return ra.left <= rb.right && rb.left <= ra.right && ra.top <= rb.bottom && rb.top <= ra.bottom;
}

// Compares floats exactly, which suits corners and crossings at small whole coordinates but not
// computed points in general.
bool HasVertex(const Figures& f, float x, float y) {
    for (const Poly& p : f.polygons)
        for (const P& q : p)
            if (q.x == x && q.y == y)
                return true;
    return false;
}

BPolygon ToBoost(const Poly& p) {
    BPolygon b;
    for (const P& q : p)
        bg::append(b.outer(), BPoint(q.x, q.y));
    // Boost's default polygon is closed and clockwise. This repeats the first point at the end and
    // reverses the ring if needed; without it the operations could treat the polygon as invalid or
    // give areas of the wrong sign.
    bg::correct(b);
    return b;
}

// Maps each mode to the Boost operation of the same meaning, not the same name: Difference is
// sym_difference, while Exclude and Complement are both difference with the operands swapped.
double BoostArea(const BPolygon& a, const BPolygon& b, CombineMode::Enum mode) {
    BMulti out;
    switch (mode) {
        case CombineMode::Intersect:
            bg::intersection(a, b, out);
            break;
        case CombineMode::Union:
            bg::union_(a, b, out);
            break;
        case CombineMode::Difference:
            bg::sym_difference(a, b, out);
            break;
        case CombineMode::Exclude:
            bg::difference(a, b, out);
            break;
        case CombineMode::Complement:
            bg::difference(b, a, out);
            break;
    }
    return bg::area(out);
}

}  // namespace

TEST(BooleanCombine, TwoSquares) {
    const Figures a{{Square(0, 0, 2, 2)}, FillRule::NonZero}, b{{Square(1, 1, 3, 3)}, FillRule::NonZero};
    std::mt19937 rng(1);
    struct Case {
        CombineMode::Enum mode;
        double area;
        int figures;  // -1: not fixed
    };
    // Each square has area 4 and they share 1, so the union is 4 + 4 - 1 = 7, the symmetric
    // difference 7 - 1 = 6, and each one-sided difference 4 - 1 = 3. Only the intersection has a
    // fixed figure count; the other areas may come cut into several figures.
    const Case cases[] = {{CombineMode::Union, 7, -1},
                          {CombineMode::Intersect, 1, 1},
                          {CombineMode::Difference, 6, -1},
                          {CombineMode::Exclude, 3, -1},
                          {CombineMode::Complement, 3, -1}};
    for (const Case& c : cases) {
        const Figures r = Combine(a, b, c.mode);
        EXPECT_NEAR(Area(r), c.area, 1e-6) << int(c.mode);
        if (c.figures >= 0) {
            EXPECT_EQ(int(r.polygons.size()), c.figures) << int(c.mode);
        }
        // Sampling from -1 to 4 leaves a border around both squares, so points outside the result
        // are tested too. The default range up to 1000 would almost never hit them.
        EXPECT_EQ(CheckPoints(a, b, c.mode, r, rng, 2000, 1e-3, -1, 4), "");
    }
    // The outlines cross at (2, 1) and (1, 2), which must become vertices. (2, 2) is a corner of
    // the first square inside the second, and (1, 1) the reverse, so neither may remain in the
    // union.
    const Figures u = Combine(a, b, CombineMode::Union);
    EXPECT_TRUE(HasVertex(u, 2, 1));
    EXPECT_TRUE(HasVertex(u, 1, 2));
    EXPECT_FALSE(HasVertex(u, 2, 2));
    EXPECT_FALSE(HasVertex(u, 1, 1));
    const Figures i = Combine(a, b, CombineMode::Intersect);
    ASSERT_EQ(i.polygons.size(), 1u);
    for (const P& q : i.polygons[0])
        EXPECT_TRUE((q.x == 1 || q.x == 2) && (q.y == 1 || q.y == 2)) << q.x << "," << q.y;
}

TEST(BooleanCombine, HandCases) {
    std::mt19937 rng(2);
    const Poly outer = Square(100, 100, 900, 900), inner = Square(300, 300, 700, 700);
    // The diagonals cross at (500, 500) and the two lobes wind in opposite directions, 1 and -1.
    // Non-zero fills both, and the result must still wind once in each.
    const Poly bowTie{P(100, 100), P(900, 900), P(900, 100), P(100, 900)};
    struct Case {
        const char* name;
        Figures a, b;
    };
    const Case cases[] = {
        {"ring: square minus inner, non-zero", {{outer}, FillRule::NonZero}, {{inner}, FillRule::NonZero}},
        {"ring: square minus inner, even-odd", {{outer}, FillRule::EvenOdd}, {{inner}, FillRule::EvenOdd}},
        {"nested squares even-odd against a cover",
         {{outer, inner}, FillRule::EvenOdd},
         {{Square(0, 0, 1000, 1000)}, FillRule::NonZero}},
        {"nested squares non-zero against a cover",
         {{outer, inner}, FillRule::NonZero},
         {{Square(0, 0, 1000, 1000)}, FillRule::NonZero}},
        {"nested holes", {{outer, GeometryTest::Reversed(inner), Square(400, 400, 600, 600)}, FillRule::NonZero},
         {{Square(500, 0, 1000, 1000)}, FillRule::EvenOdd}},
        {"coincident edges", {{Square(100, 100, 500, 500)}, FillRule::NonZero},
         {{Square(500, 100, 900, 500)}, FillRule::NonZero}},
        {"partly coincident edges", {{Square(100, 100, 500, 500)}, FillRule::NonZero},
         {{Square(300, 200, 500, 700)}, FillRule::NonZero}},
        {"shared vertex", {{Square(100, 100, 500, 500)}, FillRule::NonZero},
         {{Square(500, 500, 900, 900)}, FillRule::NonZero}},
        {"identical figures", {{outer}, FillRule::NonZero}, {{outer}, FillRule::EvenOdd}},
        {"identical, opposite orientation", {{outer}, FillRule::NonZero},
         {{GeometryTest::Reversed(outer)}, FillRule::NonZero}},
        {"self-crossing", {{bowTie}, FillRule::NonZero}, {{inner}, FillRule::NonZero}},
        {"self-crossing, even-odd star",
         {{{P(500, 50), P(800, 950), P(50, 350), P(950, 350), P(200, 950)}}, FillRule::EvenOdd},
         {{Square(200, 200, 800, 800)}, FillRule::NonZero}},
        // The top of the second hole must be joined to the first hole's
        // bottom, not to the outline's last vertex on the left: that
        // diagonal would cross the first hole.
        {"hole below a merged hole",
         {{{P(0, 0), P(1000, 0), P(1000, 1000), P(0, 1000), P(0, 550)},
           GeometryTest::Reversed(Square(200, 200, 800, 600)),
           GeometryTest::Reversed(Square(850, 650, 950, 750))},
          FillRule::NonZero},
         {{Square(-10, -10, 1010, 1010)}, FillRule::NonZero}},
        {"degenerate figures", {{outer, {P(200, 200), P(600, 600), P(800, 800)}, {P(300, 300)}}, FillRule::NonZero},
         {{inner, {P(300, 300), P(300, 300)}}, FillRule::NonZero}},
    };
    for (const Case& c : cases)
        for (CombineMode::Enum mode : kModes) {
            const Figures r = Combine(c.a, c.b, mode);
            // The margin is far below the 0.25 tolerance given to Combine, so for these straight
            // edges the result must follow the input much more closely than the tolerance alone
            // would ask.
            EXPECT_EQ(CheckPoints(c.a, c.b, mode, r, rng, 4000, 1e-3), "") << c.name;
        }
    // Exclude of a square with a smaller one inside: the ring, either rule.
    for (FillRule::Enum rule : {FillRule::NonZero, FillRule::EvenOdd}) {
        const Figures r = Combine({{outer}, rule}, {{inner}, rule}, CombineMode::Exclude);
        // 800 squared less 400 squared, 480000. As Area adds absolute values, a hole sent as a
        // separate figure would give 800000 and fail.
        EXPECT_NEAR(Area(r), 640000 - 160000, 1e-3);
    }
    // Complement when the first covers the second: nothing.
    EXPECT_TRUE(Combine({{outer}, FillRule::NonZero}, {{inner}, FillRule::NonZero}, CombineMode::Complement)
                    .polygons.empty());
    // Nested squares: even-odd gives the ring, non-zero the whole square.
    const Figures cover{{Square(0, 0, 1000, 1000)}, FillRule::NonZero};
    EXPECT_NEAR(Area(Combine({{outer, inner}, FillRule::EvenOdd}, cover, CombineMode::Intersect)), 480000, 1e-3);
    EXPECT_NEAR(Area(Combine({{outer, inner}, FillRule::NonZero}, cover, CombineMode::Intersect)), 640000, 1e-3);
    // Identical operands: their symmetric difference is empty.
    EXPECT_TRUE(Combine({{outer}, FillRule::NonZero}, {{outer}, FillRule::NonZero}, CombineMode::Difference)
                    .polygons.empty());
}

// The ellipse is a circle of radius 400 around (500, 500) and the square covers everything from x
// = 500 rightwards, so the intersection is the right half of the disc.
TEST(BooleanCombine, CurvesBecomePolylinesWithinTolerance) {
    auto ellipse = std::make_shared<Geometry>();
    ellipse->Ellipse(Rect<float>(100, 100, 900, 900));
    auto square = std::make_shared<Geometry>();
    square->Rectangle(Rect<float>(500, 0, 1000, 1000));
    for (float tolerance : {0.25f, 2.0f}) {
        auto rec = std::make_shared<Recorder>();
        ellipse->Combine(square, Matrix(), CombineMode::Intersect, tolerance, rec);
        EXPECT_EQ(rec->text.find('C'), std::string::npos);  // straight segments only
        double area = 0;
        for (const auto& f : rec->figures) {
            area += std::fabs(GeometryTest::PolygonArea(f));
            for (const P& q : f) {
                const double r = std::hypot(q.x - 500.0, q.y - 500.0);
                // On the circle (within the tolerance) or on the cut.
                EXPECT_TRUE(std::fabs(r - 400) <= tolerance + 0.05 || std::fabs(q.x - 500) < 1e-3)
                    << q.x << "," << q.y << " tolerance " << tolerance;
            }
        }
        // The half circle's arc is 400 * pi long, so shifting it by the tolerance changes the area
        // by about that length times the tolerance: roughly 314 at 0.25, against an area of about
        // 251327.
        EXPECT_NEAR(area, M_PI * 400 * 400 / 2, 400 * M_PI * tolerance);
    }
}

TEST(BooleanCombine, SeededRandomPairsAllModes) {
    std::mt19937 rng(34);
    const float tolerance = 0.25f;
    for (int i = 0; i < 1200; ++i) {
        const Figures a = GeometryTest::RandomFigures(rng, i, 12);
        // The second argument advances on each pass for a but only every sixth pass for b, so the
        // two meet in varied pairs: 5 with 0, then 6 with 1.
        const Figures b = GeometryTest::RandomFigures(rng, i / 6, 12);
        if (!BoundsOverlap(a, b))
            continue;
        for (CombineMode::Enum mode : kModes) {
            const Figures r = Combine(a, b, mode, tolerance);
            // Stops at the first failing pair. Only 12 points are tried for each mode, so coverage
            // comes from the number of pairs.
            ASSERT_EQ(CheckPoints(a, b, mode, r, rng, 12, 2 * tolerance), "") << "pair " << i;
        }
    }
}

TEST(BooleanCombine, SimplePolygonAreasAgreeWithBoostGeometry) {
    std::mt19937 rng(99);
    for (int i = 0; i < 400; ++i) {
        const Poly pa = GeometryTest::StarPolygon(rng, 3 + int(rng() % 12), 450, 450, 50, 400);
        const Poly pb = GeometryTest::StarPolygon(rng, 3 + int(rng() % 12), 550, 550, 50, 400);
        // The polygons do not cross themselves, so both fill rules fill the same area. That lets
        // the operands use different rules while Boost, which is given none, still yields the
        // expected value.
        const Figures a{{pa}, FillRule::NonZero}, b{{pb}, FillRule::EvenOdd};
        const BPolygon ba = ToBoost(pa), bb = ToBoost(pb);
        // Moving an edge by a small distance changes the area by about that distance times its
        // length, so the allowance grows with the outlines: perimeters of 2000 each allow 0.4.
        const double tolerance = 1e-4 * (GeometryTest::Perimeter(a) + GeometryTest::Perimeter(b));
        for (CombineMode::Enum mode : kModes)
            ASSERT_NEAR(Area(Combine(a, b, mode)), BoostArea(ba, bb, mode), tolerance) << i << " mode " << int(mode);
    }
}

TEST(BooleanCombine, CoverageMatchesCairoMasksCombined) {
    std::mt19937 rng(4);
    const int size = 96;
    for (int i = 0; i < 24; ++i) {
        Figures a = GeometryTest::RandomFigures(rng, i), b = GeometryTest::RandomFigures(rng, i + 1);
        for (Figures* f : {&a, &b})
            for (Poly& p : f->polygons)
                for (P& q : p)
                    q = P(q.x * 0.09f + 3, q.y * 0.09f + 3);
        if (!BoundsOverlap(a, b))
            continue;
        const auto ga = GeometryTest::ToGeometry(a), gb = GeometryTest::ToGeometry(b);
        const auto ca = GeometryTest::CairoFill(*ga, size, size), cb = GeometryTest::CairoFill(*gb, size, size);
        for (CombineMode::Enum mode : kModes) {
            auto result = std::make_shared<Geometry>();
            // One unit is now one pixel, so a much finer tolerance than the default keeps
            // flattening from showing up in the coverage.
            ga->Combine(gb, Matrix(), mode, 0.05f, result);
            const auto ours = GeometryTest::Rasterize(result, size, size)->ToBytes();
            std::vector<uint8_t> expected(ca.size());
            for (size_t k = 0; k < ca.size(); ++k) {
                const int x = ca[k], y = cb[k];
                int v = 0;
                // Applies the mode to coverage values from 0 to 255. With x = 255 and y = 100,
                // Intersect gives 100, Union 255, Difference and Exclude 155, and Complement 0.
                // This is exact when either value is 0 or 255.
                switch (mode) {
                    case CombineMode::Intersect:
                        v = std::min(x, y);
                        break;
                    case CombineMode::Union:
                        v = std::max(x, y);
                        break;
                    case CombineMode::Difference:
                        v = std::abs(x - y);
                        break;
                    case CombineMode::Exclude:
                        v = std::max(0, x - y);
                        break;
                    case CombineMode::Complement:
                        v = std::max(0, y - x);
                        break;
                }
                expected[k] = uint8_t(v);
            }
            // Where one input is uniform around a pixel the combined masks
            // are exact up to cairo's anti-aliasing against ours; where both
            // have an edge nearby the per-pixel rule is only an estimate.
            auto uniform = [&](const std::vector<uint8_t>& m, int x, int y) {
                const uint8_t c = m[size_t(y) * size + x];
                if (c != 0 && c != 255)
                    return false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Clamping repeats the border pixels, so the neighbourhood of a pixel at
                        // the mask's edge never reads outside the array.
                        const int nx = std::clamp(x + dx, 0, size - 1), ny = std::clamp(y + dy, 0, size - 1);
                        if (m[size_t(ny) * size + nx] != c)
                            return false;
                    }
                return true;
            };
            int interiorBad = 0, edgeBad = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const bool ua = uniform(ca, x, y), ub = uniform(cb, x, y);
                    const int diff = std::abs(int(ours[size_t(y) * size + x]) - int(expected[size_t(y) * size + x]));
                    // Where both masks are uniform there is no edge nearby and the values must
                    // match exactly. Where only one is, a difference of up to 48 is put down to
                    // anti-aliasing. Where neither is, the pixel is not judged.
                    if (ua && ub && diff != 0)
                        ++interiorBad;
                    else if ((ua || ub) && diff > 48)
                        ++edgeBad;
                }
            EXPECT_EQ(interiorBad, 0) << "case " << i << " mode " << int(mode);
            EXPECT_EQ(edgeBad, 0) << "case " << i << " mode " << int(mode);
        }
    }
}

TEST(BooleanCombine, BadInput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Figures square{{Square(100, 100, 900, 900)}, FillRule::NonZero};
    const Figures other{{Square(500, 500, 1000, 1000)}, FillRule::NonZero};
    // Non-finite figures add nothing; the rest is combined.
    const Figures broken{{Square(500, 500, 1000, 1000), {P(0, 0), P(nan, 1), P(5, 5)}, {P(inf, 0), P(1, 1), P(0, 9)}},
                         FillRule::NonZero};
    // Only the finite square counts; it shares 500 to 900 in both directions with the first, 400 *
    // 400 = 160000.
    EXPECT_NEAR(Area(Combine(square, broken, CombineMode::Intersect)), 160000, 1e-3);
    // Huge coordinates.
    const Figures huge{{{P(-1e30f, -1e30f), P(1e30f, -1e30f), P(0, 1e30f)}}, FillRule::NonZero};
    // The triangle covers the whole square, so the intersection must give back its full 800 * 800
    // area despite the huge coordinates beside it.
    EXPECT_NEAR(Area(Combine(square, huge, CombineMode::Intersect)), 640000, 1e-3);
    EXPECT_FALSE(Combine(square, huge, CombineMode::Union).polygons.empty());
    // Tolerances that cannot map points: no output.
    for (float tolerance : {0.0f, -1.0f, nan})
        for (CombineMode::Enum mode : kModes)
            EXPECT_TRUE(Combine(square, other, mode, tolerance).polygons.empty()) << tolerance;
    // Many edges through one point against a square.
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> c(0, 1000);
    Figures fan;
    fan.rule = FillRule::EvenOdd;
    Poly p;
    for (int i = 0; i < 100; ++i) {
        const float x = c(rng), y = c(rng);
        p.emplace_back(x, y);
        // The mirror image of the point before it through (500, 500), so the edge joining the two
        // passes through that centre. The loop makes 100 such edges, all meeting in one place.
        p.emplace_back(1000 - x, 1000 - y);
    }
    fan.polygons.push_back(p);
    for (CombineMode::Enum mode : kModes)
        EXPECT_EQ(CheckPoints(fan, other, mode, Combine(fan, other, mode), rng, 300, 0.5), "");
}
