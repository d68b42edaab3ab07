/*
 * Strokes small figures and checks the resulting outlines: caps, joins, miter limits, dots, dash
 * patterns and unusable numbers. Most tests go through the Stroke helper, which builds a geometry,
 * widens it and hands back a Recorder holding the outline's figures, text and closed flags. The
 * measuring helpers then reduce those figures to bounds, areas or the reach from a corner, since
 * exact point lists would depend on how arcs are divided. Some tests rasterize the outline
 * instead, and the last one wires a Dasher to a Pen by hand to lower its piece guard.
 */
#include "TestSupport.h"

#include <Graphics/Stroke.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Graphics;
using GeometryTest::P;
using GeometryTest::Recorder;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Every figure needs at least one point, because f[0] starts it. The curve tolerance is fixed at
// 0.1, the value the disc area check relies on.
std::shared_ptr<Recorder> Stroke(const std::vector<std::vector<P>>& figures, float width, StrokeParameters sp,
                                 bool close = false) {
    Geometry g;
    for (const auto& f : figures) {
        g.BeginFigure(f[0]);
        for (size_t i = 1; i < f.size(); ++i)
            g.LineTo(f[i]);
        if (close)
            g.EndFigureClose();
        else
            g.EndFigure();
    }
    auto rec = std::make_shared<Recorder>();
    g.Widen(width, sp, 0.1f, rec);
    return rec;
}

StrokeParameters Params(LineCap::Enum cap, LineJoin::Enum join = LineJoin::Miter, float limit = 10.0f,
                        std::vector<float> dashes = {}, float offset = 0.0f) {
    StrokeParameters sp;
    sp.lineCap = cap;
    sp.lineJoin = join;
    sp.miterLimit = limit;
    sp.dashes = std::move(dashes);
    sp.dashOffset = offset;
    return sp;
}

// Starts from the first point, so the list must not be empty.
Rect<float> Bound(const std::vector<P>& pts) {
    Rect<float> r(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
    for (const P& p : pts) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

// How far the outline reaches from a corner, looking only near it.
float FarthestFrom(const std::vector<std::vector<P>>& figures, const P& c) {
    float d = 0;
    for (const auto& f : figures)
        for (const P& p : f) {
            const float r = std::hypot(p.x - c.x, p.y - c.y);
            // With a half width of 1 and miters reaching at most 2, the join's points lie within 3
            // of the corner, while the stroke's far ends are about 10 away and drop out.
            if (r < 3.0f)
                d = std::max(d, r);
        }
    return d;
}

// A polygon standing for a disc of radius r drawn within the tolerance.
void ExpectDiscArea(double area, double r, int count) {
    // A polygon with its corners on the circle never exceeds the disc, and with chords at most 0.1
    // off it still holds a disc of radius r - 0.1. For r = 1 the area must lie between about 2.54
    // and 3.14; the small addition allows for float rounding.
    EXPECT_LE(area, count * M_PI * r * r + 1e-3);
    EXPECT_GE(area, count * M_PI * (r - 0.1) * (r - 0.1));
}

// Takes the absolute value per figure, so that figures running in opposite directions add up
// instead of cancelling. Overlaps count twice.
double TotalArea(const Recorder& r) {
    double a = 0;
    for (const auto& f : r.figures)
        a += std::fabs(GeometryTest::PolygonArea(f));
    return a;
}

}  // namespace

TEST(Pen, SegmentWithEachCap) {
    auto flat = Stroke({{P(0, 0), P(10, 0)}}, 2, Params(LineCap::Flat));
    EXPECT_EQ(flat->text, "M10,-1 L0,-1 L0,1 L10,1 Z");

    auto square = Stroke({{P(0, 0), P(10, 0)}}, 2, Params(LineCap::Square));
    ASSERT_EQ(square->figures.size(), 1u);
    EXPECT_EQ(Bound(square->figures[0]), Rect<float>(-1, -1, 11, 1));
    // The caps add half the width at both ends, making a 12 by 2 rectangle.
    EXPECT_NEAR(std::fabs(GeometryTest::PolygonArea(square->figures[0])), 24.0, 1e-4);

    auto round = Stroke({{P(0, 0), P(10, 0)}}, 2, Params(LineCap::Round));
    ASSERT_EQ(round->figures.size(), 1u);
    const Rect<float> b = Bound(round->figures[0]);
    EXPECT_NEAR(b.left, -1, 1e-4);
    EXPECT_NEAR(b.right, 11, 1e-4);
    EXPECT_GE(round->figures[0].size(), 4u + 2 * 3);  // at least two steps per half circle
    // Taking away the 10 by 2 body leaves two half discs, together one disc of radius 1.
    ExpectDiscArea(std::fabs(GeometryTest::PolygonArea(round->figures[0])) - 20, 1, 1);

    // A cap value outside the enumeration ends the line like a flat cap: the bound stops at 0 and
    // 10.
    auto none = Stroke({{P(0, 0), P(10, 0)}}, 2, Params(LineCap::Enum(7)));
    EXPECT_EQ(Bound(none->figures[0]), Rect<float>(0, -1, 10, 1));
}

TEST(Pen, MiterLimitTable) {
    const P corner(10, 0);
    // Ten units from the corner and 60 degrees off the way back along the first line. The miter
    // ratio is 1 / sin(30 degrees) = 2, against 1 / sin(45 degrees) = sqrt(2) for the right-angled
    // case.
    const P sixty(10 - 10 * std::cos(float(M_PI) / 3), 10 * std::sin(float(M_PI) / 3));
    struct Case {
        P end;
        float limit;
        float reach;  // farthest outline point from the corner
    };
    const float sqrt2 = std::sqrt(2.0f);
    // With a half width of 1 the reach equals the ratio when the miter is kept, and drops to 1
    // when the corner is bevelled. A miter is kept only while its ratio is below the limit; a NaN
    // limit bevels.
    const Case cases[] = {
        {P(10, 10), 1.5f, sqrt2},  // ratio sqrt(2): kept
        {sixty, 1.5f, 1.0f},       // ratio 2: bevelled
        {sixty, 2.0f, 1.0f},       // equality bevels
        {sixty, 2.01f, 2.0f},
        {P(10, 10), 0.5f, 1.0f},   // below 1: always bevelled
        {P(10, 10), kNaN, 1.0f},
    };
    for (const auto& c : cases) {
        auto r = Stroke({{P(0, 0), corner, c.end}}, 2, Params(LineCap::Flat, LineJoin::Miter, c.limit));
        EXPECT_NEAR(FarthestFrom(r->figures, corner), c.reach, 1e-3) << c.limit;
    }
}

TEST(Pen, JoinsOnlyAtRealCornersAndOnTheOuterSide) {
    auto straight = Stroke({{P(0, 0), P(5, 0), P(10, 0)}}, 2, Params(LineCap::Flat, LineJoin::Round));
    ASSERT_EQ(straight->figures.size(), 1u);
    // Three path points with one offset point on either side make six; an arc at the middle point
    // would add more.
    EXPECT_EQ(straight->figures[0].size(), 6u);
    for (const P& p : straight->figures[0])
        EXPECT_FLOAT_EQ(std::fabs(p.y), 1.0f);

    // A round join adds an arc on the outer side only: the stroke's area is
    // the two rectangles plus a quarter disc.
    auto round = Stroke({{P(0, 0), P(10, 0), P(10, 10)}}, 2, Params(LineCap::Flat, LineJoin::Round));
    auto outline = std::make_shared<Geometry>();
    Geometry g;
    g.BeginFigure(P(0, 0));
    g.LineTo(P(10, 0));
    g.LineTo(P(10, 10));
    g.EndFigure();
    g.Widen(2, Params(LineCap::Flat, LineJoin::Round), 0.1f, outline);
    auto img = GeometryTest::Rasterize(outline, 32, 32, false, Matrix::Translation(8, 8));
    // The rectangles overlap in the unit square inside the corner, hence the -1, and the arc fills
    // a quarter disc outside it. The sum is about 39.79. The shift by 8 brings the outline's
    // negative coordinates onto the canvas.
    EXPECT_NEAR(img->Area(), 10 * 2 + 10 * 2 - 1 + M_PI / 4, 0.3);
    EXPECT_EQ(round->figures.size(), 1u);
}

TEST(Pen, CurveMeetingALineGetsTheJoin) {
    Geometry g;
    g.BeginFigure(P(0, 0));
    g.LineTo(P(10, 0));
    // The first control point lies straight below (10, 0), so the curve leaves at a right angle to
    // the line. The miter ratio sqrt(2) is under the limit of 4, and the miter is kept.
    g.CurveTo(P(10, 5), P(10, 10), P(10, 20));
    g.EndFigure();
    auto rec = std::make_shared<Recorder>();
    g.Widen(2, Params(LineCap::Flat, LineJoin::Miter, 4), 0.1f, rec);
    // Above the corner only the line's sides and the join reach: the mitre
    // point lies sqrt(2) from the corner, the sides 1. (Below it the curve's
    // first pieces have corners of their own.)
    std::vector<std::vector<P>> above;
    for (const auto& f : rec->figures) {
        above.emplace_back();
        for (const P& p : f)
            if (p.y <= 0.0f)
                above.back().push_back(p);
    }
    EXPECT_NEAR(FarthestFrom(above, P(10, 0)), std::sqrt(2.0f), 1e-3);
}

TEST(Pen, ClosedFiguresAndDots) {
    auto ring = Stroke({{P(10, 10), P(40, 10), P(40, 40), P(10, 40)}}, 2, Params(LineCap::Flat), true);
    ASSERT_EQ(ring->figures.size(), 2u);
    EXPECT_TRUE(ring->closed[0] && ring->closed[1]);
    // The signed areas have opposite signs, so the two rings run in opposite directions and a
    // non-zero fill leaves the middle open.
    EXPECT_LT(GeometryTest::PolygonArea(ring->figures[0]) * GeometryTest::PolygonArea(ring->figures[1]), 0);
    Geometry sq;
    sq.Rectangle(Rect<float>(10, 10, 40, 40));
    auto outline = GeometryTest::Outline(sq, 2, Params(LineCap::Flat));
    auto img = GeometryTest::Rasterize(outline, 50, 50);
    EXPECT_EQ(img->At(25, 25), 0);
    // The left side of the stroke covers x 9 to 11, so this pixel is fully covered, which reads as
    // 64.
    EXPECT_EQ(img->At(10, 25), 64);
    EXPECT_EQ(img->At(9, 9), 64);  // mitred corner

    for (bool close : {false, true}) {
        // The second end point is only 0.0005 away and must be treated like a segment of no
        // length. Width 4 then gives a disc of radius 2 or a 4 by 4 square, and nothing with flat
        // caps, whether the figure is closed or not.
        for (const P& end : {P(5, 5), P(5.0005f, 5)}) {
            ExpectDiscArea(TotalArea(*Stroke({{P(5, 5), end}}, 4, Params(LineCap::Round), close)), 2, 1);
            EXPECT_NEAR(TotalArea(*Stroke({{P(5, 5), end}}, 4, Params(LineCap::Square), close)), 16, 1e-3);
            EXPECT_TRUE(Stroke({{P(5, 5), end}}, 4, Params(LineCap::Flat), close)->figures.empty());
        }
    }
}

TEST(Pen, BadNumbersGiveDefinedOutput) {
    for (LineJoin::Enum j : {LineJoin::Miter, LineJoin::Round, LineJoin::Bevel})
        for (LineCap::Enum c : {LineCap::Flat, LineCap::Round, LineCap::Square}) {
            auto r = Stroke({{P(0, 0), P(kNaN, 3), P(10, 10), P(std::numeric_limits<float>::infinity(), 0)}}, 2,
                            Params(c, j));
            EXPECT_FALSE(r->figures.empty());
            auto wide = Stroke({{P(0, 0), P(10, 0), P(10, 10)}}, 1e30f, Params(c, j));
            // A radius this large would need a vast number of arc steps to stay within 0.1, so the
            // count of points has to be capped.
            EXPECT_LE(wide->figures[0].size(), 4000u);
            auto neg = Stroke({{P(0, 0), P(10, 0), P(10, 10)}}, -3, Params(c, j));
            EXPECT_EQ(neg->figures.size(), 1u);
        }
}

TEST(Dasher, PatternTable) {
    struct Case {
        std::vector<float> dashes;
        float offset;
        float length;
        std::vector<std::pair<float, float>> spans;
    };
    // In the first row, offset 1 leaves 2 of the first dash, then come a gap of 2, the dash 4-7,
    // another gap and a dash cut off at 10. An odd list repeats with dash and gap swapped, so {3}
    // means 3 on, 3 off. Offset -1 starts at 4 in the period of 5, in the gap, with 1 left of it.
    // A gap of zero still separates the dashes 0-2 and 2-3.
    const Case cases[] = {
        {{3, 2}, 1, 10, {{0, 2}, {4, 7}, {9, 10}}},
        {{3}, 0, 10, {{0, 3}, {6, 9}}},
        {{3, 2}, -1, 10, {{1, 4}, {6, 9}}},
        {{3, 2}, 11, 10, {{0, 2}, {4, 7}, {9, 10}}},  // offsets wrap by the period
        {{2, 0, 1, 1}, 0, 7, {{0, 2}, {2, 3}, {4, 6}, {6, 7}}},
    };
    for (const auto& c : cases) {
        auto r = Stroke({{P(0, 0), P(c.length, 0)}}, 2, Params(LineCap::Flat, LineJoin::Miter, 10, c.dashes, c.offset));
        ASSERT_EQ(r->figures.size(), c.spans.size()) << c.offset << " " << r->text;
        for (size_t i = 0; i < c.spans.size(); ++i) {
            // Flat caps add no length, so the left and right of the bound are the ends of the dash
            // itself.
            const Rect<float> b = Bound(r->figures[i]);
            EXPECT_NEAR(b.left, c.spans[i].first, 1e-4) << i;
            EXPECT_NEAR(b.right, c.spans[i].second, 1e-4) << i;
        }
    }
}

TEST(Dasher, EachSubpathStartsThePatternAfresh) {
    auto r = Stroke({{P(0, 0), P(10, 0)}, {P(0, 10), P(10, 10)}}, 2,
                    Params(LineCap::Flat, LineJoin::Miter, 10, {3, 2}, 1));
    // Either line yields the three dashes 0-2, 4-7 and 9-10, and the second line's figures follow
    // the first's.
    ASSERT_EQ(r->figures.size(), 6u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(Bound(r->figures[3 * i]).right, 2, 1e-4);
        EXPECT_NEAR(Bound(r->figures[3 * i + 1]).left, 4, 1e-4);
    }
}

TEST(Dasher, DashesTurnCornersAndClosedFiguresDashOpen) {
    auto corner = Stroke({{P(0, 0), P(4, 0), P(4, 4)}}, 2, Params(LineCap::Flat, LineJoin::Miter, 10, {6, 10}));
    // The path is 8 long: the dash of 6 runs 4 to the corner and 2 down, and the gap takes the
    // rest. It stays one figure with a join in it, not two pieces.
    ASSERT_EQ(corner->figures.size(), 1u);
    bool mitred = false;  // the corner's miter point is in the outline
    for (const P& p : corner->figures[0])
        mitred = mitred || (std::fabs(p.x - 5) < 1e-4f && std::fabs(p.y + 1) < 1e-4f);
    EXPECT_TRUE(mitred);

    // A closed square of perimeter 40 dashed (5, 5): four dashes, none closed
    // over the start (so the first dash starts flat at the start point).
    auto closed = Stroke({{P(0, 0), P(10, 0), P(10, 10), P(0, 10)}}, 2,
                         Params(LineCap::Flat, LineJoin::Miter, 10, {5, 5}), true);
    // The pattern's period of 10 equals a side, so a dash starts at each corner and the last gap
    // ends back at the start point.
    EXPECT_EQ(closed->figures.size(), 4u);
    EXPECT_NEAR(Bound(closed->figures[0]).left, 0, 1e-4);
}

TEST(Dasher, ZeroLengthDashesMakeDots) {
    auto round = Stroke({{P(0, 0), P(12, 0)}}, 2, Params(LineCap::Round, LineJoin::Miter, 10, {0, 5}));
    // Dots fall at 0, 5 and 10 along the line of 12. The caps alone give them their shape, which
    // is why flat caps below leave nothing.
    ASSERT_EQ(round->figures.size(), 3u);
    ExpectDiscArea(TotalArea(*round), 1, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(Bound(round->figures[i]).left, 5 * i - 1, 1e-3);
    auto square = Stroke({{P(0, 0), P(12, 0)}}, 2, Params(LineCap::Square, LineJoin::Miter, 10, {0, 5}));
    EXPECT_NEAR(TotalArea(*square), 3 * 4.0, 1e-3);
    EXPECT_TRUE(Stroke({{P(0, 0), P(12, 0)}}, 2, Params(LineCap::Flat, LineJoin::Miter, 10, {0, 5}))->figures.empty());
    // Square dots follow the path's direction.
    auto diag = Stroke({{P(0, 0), P(12, 12)}}, 2, Params(LineCap::Square, LineJoin::Miter, 10, {0, 100}));
    ASSERT_EQ(diag->figures.size(), 1u);
    // The dot is a 2 by 2 square turned by 45 degrees, so it reaches half its diagonal, sqrt(2),
    // to the right.
    EXPECT_NEAR(Bound(diag->figures[0]).right, std::sqrt(2.0f), 1e-3);
}

TEST(Dasher, UnusablePatternsStrokeSolid) {
    // No entries, a zero sum, negative entries, NaN, and finite entries whose sum of 4e38
    // overflows a float.
    const std::vector<float> bad[] = {{}, {0, 0}, {-1, 3}, {3, -1, 2}, {kNaN, 2}, {1e38f, 1e38f, 1e38f, 1e38f}};
    for (const auto& d : bad) {
        // An empty list just means no dashing, so only the other patterns are expected to throw.
        // Widen still has to draw them as a solid line.
        if (!d.empty()) {
            EXPECT_THROW(Dasher::Sequence(d, 0), Exception);
        }
        auto r = Stroke({{P(0, 0), P(10, 0)}}, 2, Params(LineCap::Flat, LineJoin::Miter, 10, d));
        ASSERT_EQ(r->figures.size(), 1u);
        EXPECT_EQ(Bound(r->figures[0]), Rect<float>(0, -1, 10, 1));
    }
    for (float offset : {kNaN, std::numeric_limits<float>::infinity(), -1e30f}) {
        auto r = Stroke({{P(0, 0), P(10, 0)}}, 2, Params(LineCap::Flat, LineJoin::Miter, 10, {3, 2}, offset));
        EXPECT_GE(r->figures.size(), 1u);
    }
}

TEST(Dasher, PatternsFarFinerThanThePathStrokeSolid) {
    for (float len : {1e-6f, 1e-30f}) {
        auto r = Stroke({{P(0, 0), P(1000, 0)}}, 2, Params(LineCap::Round, LineJoin::Miter, 10, {len, len}));
        ASSERT_EQ(r->figures.size(), 1u);
        // The one figure reaches the line's end plus the round cap's radius of 1, so the whole
        // path was stroked.
        EXPECT_NEAR(Bound(r->figures[0]).right, 1001, 1e-3);
    }
    // Past the piece guard the rest of the path is one solid dash.
    auto rec = std::make_shared<Recorder>();
    auto pen = std::make_shared<Pen>(0.1f, 2.0f, LineCap::Flat, LineJoin::Miter, 10.0f, rec);
    Dasher dasher(0.1f, {1, 1}, 0, pen);
    // Pieces are 1 long, dashes and gaps alike. Ten of them reach x = 10 and yield five dashes;
    // the rest, from 10 to 100, is the sixth figure.
    dasher.maxPieces = 10;
    dasher.BeginFigure(P(0, 0));
    dasher.LineTo(P(100, 0));
    dasher.EndFigure();
    ASSERT_EQ(rec->figures.size(), 6u);
    EXPECT_NEAR(Bound(rec->figures.back()).left, 10, 1e-3);
    EXPECT_NEAR(Bound(rec->figures.back()).right, 100, 1e-3);
}
