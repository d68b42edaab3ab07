#include <Graphics/Robust.h>

#include <boost/multiprecision/cpp_int.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Graphics;
using Robust::Intersection;
using Robust::LineSegment;
using Q = boost::multiprecision::cpp_rational;

namespace {

using PD = Point<double>;

struct QPoint {
    Q x, y;
};

int Sgn(const Q& v) { return v.sign(); }

// The crossing of the two lines, solved from the geometry itself.
QPoint Crossing(const LineSegment& a, const LineSegment& b) {
    const Q ax(a.x0), ay(a.y0), ux = Q(a.x1) - ax, uy = Q(a.y1) - ay;
    const Q bx(b.x0), by(b.y0), vx = Q(b.x1) - bx, vy = Q(b.y1) - by;
    const Q den = ux * vy - uy * vx;
    const Q t = ((bx - ax) * vy - (by - ay) * vx) / den;
    return {ax + t * ux, ay + t * uy};
}

int Order(const QPoint& p, const QPoint& q) {
    if (p.y != q.y)
        return p.y < q.y ? -1 : 1;
    if (p.x != q.x)
        return p.x < q.x ? -1 : 1;
    return 0;
}

// -1 left, 1 right, as seen walking the line with y pointing down the sweep.
int SideOf(const LineSegment& l, const QPoint& p) {
    const Q c = (Q(l.x1) - Q(l.x0)) * (p.y - Q(l.y0)) - (Q(l.y1) - Q(l.y0)) * (p.x - Q(l.x0));
    return -Sgn(c);
}

QPoint QP(const PD& p) { return {Q(p.x), Q(p.y)}; }

LineSegment Seg(double x0, double y0, double x1, double y1) { return LineSegment{x0, y0, x1, y1}; }

// Segments crossing properly, built so that the crossing sits near `at`.
struct Generator {
    std::mt19937_64 rng{12345};

    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

    double Scale() {
        static const double scales[] = {1e-6, 1e-3, 1.0, 1e3, 1e6};
        return scales[rng() % 5];
    }

    // A point almost on the line through a and b (rounded from it).
    PD NearlyOn(const PD& a, const PD& b) {
        const double t = Uniform(-0.5, 1.5);
        PD p(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
        const int nudge = int(rng() % 3) - 1;
        p.x = std::nextafter(p.x, nudge > 0 ? INFINITY : -INFINITY);
        return p;
    }

    // A pair of segments that cross near a vertex of the first.
    std::pair<LineSegment, LineSegment> CrossingNearVertex(double s) {
        const PD a0(Uniform(0, s), Uniform(0, s)), a1(a0.x + Uniform(0.1, 1) * s, a0.y + Uniform(0.1, 1) * s);
        const double eps = 1e-12 * s * Uniform(-1, 1);
        const PD c(a1.x + eps, a1.y - eps);
        const PD d(Uniform(-1, 1) * s, Uniform(-1, 1) * s);
        return {Seg(a0.x, a0.y, a1.x, a1.y), Seg(c.x - d.x, c.y - d.y, c.x + d.x, c.y + d.y)};
    }
};

}  // namespace

TEST(RobustPredicates, EdgeCases) {
    Intersection i;
    // Shared end point: touching counts as crossing, with t = 0 or d.
    ASSERT_TRUE(Robust::Intersect(Seg(0, 0, 4, 4), Seg(0, 0, 4, 0), &i));
    EXPECT_EQ(i.tNum, 0);
    ASSERT_TRUE(Robust::Intersect(Seg(0, 0, 4, 4), Seg(4, 4, 8, 0), &i));
    EXPECT_EQ(i.tNum, i.d);
    // Parallel and collinear overlapping segments do not.
    EXPECT_FALSE(Robust::Intersect(Seg(0, 0, 4, 4), Seg(1, 0, 5, 4), &i));
    EXPECT_FALSE(Robust::Intersect(Seg(0, 0, 4, 4), Seg(2, 2, 6, 6), &i));
    EXPECT_FALSE(Robust::Intersect(Seg(0, 0, 4, 4), Seg(0, 0, 4, 4), nullptr));
    EXPECT_FALSE(Robust::Intersect(Seg(0, 0, 4, 4), Seg(5, 0, 9, 1), &i));  // lines cross outside
    // A crossing exactly at a point compares equal, whatever its rounding:
    // 1/3 and 2/3 have no double.
    ASSERT_TRUE(Robust::Intersect(Seg(0, 0, 3, 3), Seg(0, 2, 3, 1), &i));
    Intersection k;
    ASSERT_TRUE(Robust::Intersect(Seg(0, 0, 3, 3), Seg(0, 1.5, 3, 1.5), &k));
    EXPECT_EQ(Robust::CompareIntersectionAndPoint(k, PD(1.5, 1.5)), 0);
    EXPECT_EQ(Robust::CompareIntersectionAndPoint(k, PD(1.5, std::nextafter(1.5, 2.0))), -1);
    EXPECT_EQ(Robust::CompareIntersectionAndPoint(k, PD(std::nextafter(1.5, 0.0), 1.5)), 1);
    Intersection i2;
    ASSERT_TRUE(Robust::Intersect(Seg(1.5, 0, 1.5, 3), Seg(0, 3, 3, 0), &i2));  // also (1.5, 1.5)
    EXPECT_EQ(Robust::CompareIntersections(k, i2), 0);
    // Crossings of horizontal segments at one height compare by x.
    Intersection h1, h2;
    ASSERT_TRUE(Robust::Intersect(Seg(0, 1, 10, 1), Seg(2, 0, 3, 2), &h1));
    ASSERT_TRUE(Robust::Intersect(Seg(0, 1, 10, 1), Seg(6, 0, 5, 2), &h2));
    EXPECT_EQ(Robust::CompareIntersections(h1, h2), -1);
    EXPECT_EQ(Robust::CompareIntersections(h2, h1), 1);
    // Lines, not segments: a point on the extension is on the line.
    EXPECT_EQ(Robust::LocatePointByLine(Seg(0, 0, 1, 1), PD(5, 5)), 0);
    EXPECT_EQ(Robust::LocatePointByLine(Seg(0, 0, 0, 1), PD(-1, 0.5)), -1);
    EXPECT_EQ(Robust::LocatePointByLine(Seg(0, 0, 0, 1), PD(1, 0.5)), 1);
    EXPECT_EQ(Robust::LocatePointByLine(Seg(0, 0, 1, 0), PD(0.5, 1)), -1);  // later in the sweep: left
    // A crossing whose segment A has one end on L takes the side of the other.
    Intersection c;
    ASSERT_TRUE(Robust::Intersect(Seg(0, 0, 2, 2), Seg(0, 2, 2, 0), &c));
    EXPECT_EQ(Robust::LocateIntersectionByLine(Seg(0, 0, 0, 5), c), 1);
    EXPECT_EQ(Robust::LocateIntersectionByLine(Seg(1, 0, 1, 5), c), 0);
    EXPECT_EQ(Robust::ComparePoints(PD(1, 2), PD(0, 3)), -1);
    EXPECT_EQ(Robust::ComparePoints(PD(1, 2), PD(0, 2)), 1);
    EXPECT_EQ(Robust::ComparePoints(PD(1, 2), PD(1, 2)), 0);
}

TEST(RobustPredicates, AgreeWithRationalOracle) {
    Generator g;
    int naiveWrong = 0, checked = 0;
    for (int n = 0; n < 4000; ++n) {
        const double s = g.Scale();
        // Nearly collinear points.
        const PD a(g.Uniform(0, s), g.Uniform(0, s)), b(g.Uniform(0, s), g.Uniform(0, s));
        const PD p = g.NearlyOn(a, b);
        const LineSegment l = Seg(a.x, a.y, b.x, b.y);
        const int side = Robust::LocatePointByLine(l, p);
        ASSERT_EQ(side, SideOf(l, QP(p))) << n;
        const double naive = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        naiveWrong += (naive > 0 ? -1 : naive < 0 ? 1 : 0) != side;

        // A crossing within 1e-12 of a vertex, against that vertex, the line
        // through it and other crossings.
        const auto [sa, sb] = g.CrossingNearVertex(s);
        Intersection i;
        const bool crosses = Robust::Intersect(sa, sb, &i);
        const QPoint x = Crossing(sa, sb);
        const Q t = (x.x - Q(sa.x0)) / (Q(sa.x1) - Q(sa.x0));
        const Q u = sb.x1 != sb.x0 ? (x.x - Q(sb.x0)) / (Q(sb.x1) - Q(sb.x0)) : (x.y - Q(sb.y0)) / (Q(sb.y1) - Q(sb.y0));
        ASSERT_EQ(crosses, t >= 0 && t <= 1 && u >= 0 && u <= 1) << n;
        if (!crosses)
            continue;
        ++checked;
        const PD vertex(sa.x1, sa.y1);
        const int order = Robust::CompareIntersectionAndPoint(i, vertex);
        ASSERT_EQ(order, Order(x, QP(vertex))) << n;
        const PD approx = Robust::IntersectionPoint(i);
        naiveWrong += Robust::ComparePoints(approx, vertex) != order;
        const LineSegment through = Seg(vertex.x - s, vertex.y + s * 0.5, vertex.x + s, vertex.y - s * 0.5);
        ASSERT_EQ(Robust::LocateIntersectionByLine(through, i), SideOf(through, x)) << n;
        const PD q = g.NearlyOn(PD(sa.x0, sa.y0), vertex);
        const LineSegment other = Seg(q.x, q.y, q.x + s, q.y + s * 0.25);
        ASSERT_EQ(Robust::LocateIntersectionByLine(other, i), SideOf(other, x)) << n;

        // A second crossing on the same first segment, very near the first.
        LineSegment sc = sb;
        sc.x0 = std::nextafter(sc.x0, INFINITY);
        sc.y1 = std::nextafter(sc.y1, -INFINITY);
        Intersection j;
        if (Robust::Intersect(sa, sc, &j)) {
            ASSERT_EQ(Robust::CompareIntersections(i, j), Order(x, Crossing(sa, sc))) << n;
            ASSERT_EQ(Robust::CompareIntersections(j, i), Order(Crossing(sa, sc), x)) << n;
        }
        // Three crossings, orientation of one against the line of two.
        Robust::Position pi{approx, &i}, pj{Robust::IntersectionPoint(j), &j}, pv{vertex, nullptr};
        if (Robust::Intersect(sa, sc, &j)) {
            const QPoint y = Crossing(sa, sc);
            const Q c = (y.x - x.x) * (Q(vertex.y) - x.y) - (y.y - x.y) * (Q(vertex.x) - x.x);
            ASSERT_EQ(Robust::OrientPositions(pi, pj, pv), -Sgn(c)) << n;
        }
    }
    EXPECT_GT(checked, 1000);
    // The inputs are hard enough that plain doubles get some signs wrong.
    EXPECT_GT(naiveWrong, 0);
}

TEST(RobustPredicates, RandomInputs) {
    Generator g;
    for (int n = 0; n < 3000; ++n) {
        const double s = g.Scale();
        auto pt = [&] { return PD(g.Uniform(0, s), g.Uniform(0, s)); };
        const PD a0 = pt(), a1 = pt(), b0 = pt(), b1 = pt(), p = pt();
        const LineSegment sa = Seg(a0.x, a0.y, a1.x, a1.y), sb = Seg(b0.x, b0.y, b1.x, b1.y);
        ASSERT_EQ(Robust::LocatePointByLine(sa, p), SideOf(sa, QP(p)));
        Intersection i;
        if (!Robust::Intersect(sa, sb, &i))
            continue;
        const QPoint x = Crossing(sa, sb);
        ASSERT_EQ(Robust::CompareIntersectionAndPoint(i, p), Order(x, QP(p)));
        const LineSegment l = Seg(p.x, p.y, b1.x, b1.y);
        ASSERT_EQ(Robust::LocateIntersectionByLine(l, i), SideOf(l, x));
    }
}
