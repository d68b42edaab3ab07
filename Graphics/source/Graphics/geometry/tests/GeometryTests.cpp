#include "TestSupport.h"

#include "ContentDigest.h"

#include <Graphics/Flattening.h>
#include <Graphics/Geometry.h>
#include <Graphics/SolidBrush.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <limits>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace Graphics;
using GeometryTest::P;
using GeometryTest::Recorder;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string Replay(const Geometry& g) {
    auto r = std::make_shared<Recorder>();
    g.SendToSink(r);
    return r->text;
}

std::shared_ptr<Geometry> Square(float x0, float y0, float x1, float y1) {
    auto g = std::make_shared<Geometry>();
    g->Rectangle(Rect<float>(x0, y0, x1, y1));
    return g;
}

}  // namespace

TEST(GeometryBuild, ImplicitBeginsAndOneControlCurves) {
    Geometry g;
    g.LineTo(P(5, 5));
    g.EndFigureClose();
    g.LineTo(P(7, 1));  // after a closed figure: begins at that figure's start
    g.EndFigure();
    EXPECT_EQ(Replay(g), "R0 M0,0 L5,5 Z M0,0 L7,1 E");

    Geometry q;
    q.CurveTo(P(2, 3), P(4, 0));
    q.EndFigure();
    EXPECT_EQ(Replay(q), "R0 M0,0 C2,3 2,3 4,0 E");

    Geometry q2;
    q2.BeginFigure(P(1, 1));
    q2.CurveTo(P(2, 3), P(4, 0));
    q2.EndFigure();
    EXPECT_EQ(Replay(q2), "R0 M1,1 C1,1 2,3 4,0 E");
}

TEST(GeometryBuild, ShapesAndTheirDegenerateForms) {
    Geometry flat;
    flat.Rectangle(Rect<float>(2, 1, 2, 5));
    EXPECT_EQ(Replay(flat), "R0 M2,1 L2,5 Z");

    Geometry e;
    e.BeginFigure(P(1, 1));
    e.LineTo(P(2, 2));
    e.Ellipse(Rect<float>(3, 0, 3, 9));  // nothing, and the active figure stays
    EXPECT_TRUE(e.IsEmpty());
    e.EndFigure();
    EXPECT_EQ(Replay(e), "R0 M1,1 L2,2 E");

    Geometry ell;
    ell.Ellipse(Rect<float>(0, 0, 20, 10));
    const float kx = 10 * 0.5522848f, ky = 5 * 0.5522848f;
    ASSERT_EQ(ell.GetShape().FigureCount(), 1u);
    const FigureView f = ell.GetShape().GetFigure(0);
    ASSERT_EQ(f.points.size(), 13u);
    EXPECT_EQ(f.points[0], P(10, 10));
    EXPECT_EQ(f.points[1], P(10 - kx, 10));
    EXPECT_EQ(f.points[2], P(0, 5 + ky));
    EXPECT_EQ(f.points[3], P(0, 5));
    EXPECT_EQ(f.points[12], P(10, 10));
    EXPECT_TRUE(f.closed);

    // Radii beyond half the size clamp; the straight sides vanish.
    Geometry rr;
    rr.RoundRectangle(Rect<float>(0, 0, 10, 10), 50, 50);
    auto rec = std::make_shared<Recorder>();
    rr.SendToSink(rec);
    EXPECT_EQ(std::count(rec->text.begin(), rec->text.end(), 'C'), 4);
    EXPECT_EQ(std::count(rec->text.begin(), rec->text.end(), 'L'), 0);
}

TEST(GeometryBuild, BoundCoversControlPointsAndActiveFigure) {
    BoundCalculator b;
    b.BeginFigure(P(5, 5));
    b.CurveTo(P(0, 10), P(10, 20), P(5, 5));
    EXPECT_EQ(b.bound, Rect<float>(0, 5, 10, 20));

    Geometry g;
    EXPECT_EQ(g.GetBound(Matrix()), Rect<float>(0, 0, 0, 0));
    g.BeginFigure(P(1, 2));
    g.LineTo(P(3, 4));
    EXPECT_EQ(g.GetBound(Matrix()), Rect<float>(0, 0, 0, 0));  // nothing finished yet
    g.EndFigure();
    EXPECT_EQ(g.GetBound(Matrix::Scale(2, 2)), Rect<float>(2, 4, 6, 8));
}

TEST(Shape, StoresOnlyStartedFigures) {
    Shape s;
    s.LineTo(P(9, 9));
    EXPECT_EQ(s.GetBound(), Rect<float>(0, 0, 0, 0));
    EXPECT_FALSE(s.HasActiveFigure());
    s.BeginFigure(P(1, 1));
    s.LineTo(P(2, 2));
    s.BeginFigure(P(3, 3));  // the first figure ends open
    ASSERT_EQ(s.FigureCount(), 1u);
    EXPECT_FALSE(s.GetFigure(0).closed);
    auto r = std::make_shared<Recorder>();
    Shape only;
    only.BeginFigure(P(0, 0));
    only.SendToSink(r);
    EXPECT_EQ(r->text, "R0");
    Point<float> last;
    EXPECT_FALSE(only.GetLastPoint(nullptr));
    EXPECT_TRUE(only.GetLastPoint(&last));
}

// Figures of every length from a lone start point up, past the room the
// first figure reserves, some closed and some curved: each comes back as it
// went in, however the figures before it ended.
TEST(Shape, ManyFiguresOfManySegmentsReplayAsBuilt) {
    constexpr int kFigures = 40;
    Geometry g;
    std::string want = "R0";
    auto point = [](int f, int k) { return P(float(f), float(k)); };
    auto coords = [](const P& p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); };
    for (int f = 0; f < kFigures; ++f) {
        g.BeginFigure(point(f, 0));
        want += " M" + coords(point(f, 0));
        // Three times f segments, every third a curve.
        for (int k = 1; k <= 3 * f; ++k) {
            if (k % 3 == 0) {
                g.CurveTo(point(f, 10 * k + 1), point(f, 10 * k + 2), point(f, 10 * k + 3));
                want += " C" + coords(point(f, 10 * k + 1)) + " " + coords(point(f, 10 * k + 2)) + " " +
                        coords(point(f, 10 * k + 3));
            } else {
                g.LineTo(point(f, 10 * k));
                want += " L" + coords(point(f, 10 * k));
            }
        }
        if (f % 2 == 0) {
            g.EndFigureClose();
            want += " Z";
        } else {
            g.EndFigure();
            want += " E";
        }
    }
    ASSERT_EQ(g.GetShape().FigureCount(), size_t(kFigures));
    EXPECT_EQ(Replay(g), want);
    const FigureView last = g.GetShape().GetFigure(kFigures - 1);
    EXPECT_EQ(last.segments.size(), size_t(3 * (kFigures - 1)));
    EXPECT_EQ(last.points.size(), size_t(1 + 2 * (kFigures - 1) + 3 * (kFigures - 1)));
    EXPECT_EQ(last.points.front(), point(kFigures - 1, 0));
    // An open figure ends at its last point, a closed one at its start.
    Point<float> end;
    ASSERT_TRUE(g.GetLastPoint(&end));
    EXPECT_EQ(end, last.points.back());
    g.BeginFigure(P(7, 7));
    g.LineTo(P(8, 8));
    g.EndFigureClose();
    ASSERT_TRUE(g.GetLastPoint(&end));
    EXPECT_EQ(end, P(7, 7));
}

// The same points and kinds split between figures in another place make
// another geometry, to the comparison and to the content key alike; a
// figure still being built is not in the key.
TEST(Shape, WhereFiguresSplitIsPartOfTheGeometry) {
    auto early = std::make_shared<Geometry>(), late = std::make_shared<Geometry>();
    early->BeginFigure(P(0, 0));
    early->LineTo(P(1, 0));
    early->EndFigure();
    early->BeginFigure(P(2, 0));
    early->EndFigure();
    late->BeginFigure(P(0, 0));
    late->EndFigure();
    late->BeginFigure(P(1, 0));
    late->LineTo(P(2, 0));
    late->EndFigure();
    EXPECT_FALSE(early->IsEqual(late));
    EXPECT_FALSE(late->IsEqual(early));
    EXPECT_FALSE(early->ContentKeyOf().SameContent(late->ContentKeyOf()));

    auto same = std::make_shared<Geometry>();
    same->BeginFigure(P(0, 0));
    same->LineTo(P(1, 0));
    same->EndFigure();
    same->BeginFigure(P(2, 0));
    same->EndFigure();
    EXPECT_TRUE(early->IsEqual(same));
    same->BeginFigure(P(5, 5));  // active: not part of the key yet
    same->LineTo(P(6, 6));
    EXPECT_TRUE(early->ContentKeyOf().SameContent(same->ContentKeyOf()));
}

// Drawing threads that meet a new outline at once all work its key out; one
// key is published, and every thread is given that one, shared with the
// geometry, however the threads interleave.
TEST(GeometryKey, ThreadsAskingAtOnceAreAllGivenOneKey) {
    constexpr int kThreads = 8;
    constexpr int kSegments = 20000;  // long enough that the threads digest side by side
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        auto g = std::make_shared<Geometry>();
        g->BeginFigure(P(0, 0));
        for (int i = 1; i <= kSegments; ++i)
            g->LineTo(P(float(i), float(i % 7 + round)));
        g->EndFigure();
        std::atomic<int> ready{0};
        std::vector<const Geometry::ContentKey*> keys(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                ++ready;
                while (ready.load() < kThreads) {
                }
                keys[size_t(t)] = &g->ContentKeyOf();
            });
        for (auto& thread : threads)
            thread.join();
        for (int t = 0; t < kThreads; ++t) {
            ASSERT_EQ(keys[size_t(t)], &g->ContentKeyOf()) << "round " << round << " thread " << t;
            ASSERT_TRUE(keys[size_t(t)]->SameContent(*keys[0]));
        }
    }
}

// A copy owns its figures: building on either leaves the other, and the
// key worked out for it, as they were.
TEST(GeometryCopy, FiguresAndKeyStayWithTheirGeometry) {
    Geometry original;
    original.BeginFigure(P(1, 1));
    original.CurveTo(P(2, 3), P(4, 5), P(6, 7));
    original.EndFigureClose();
    original.BeginFigure(P(9, 9));
    original.LineTo(P(10, 9));  // active when copied: the copy leaves it out
    const Geometry::ContentKey keyBefore = original.ContentKeyOf();
    const std::string before = Replay(original);

    Geometry copy(original);
    EXPECT_EQ(Replay(copy), before);
    EXPECT_FALSE(copy.GetShape().HasActiveFigure());
    copy.Rectangle(Rect<float>(0, 0, 2, 2));
    EXPECT_NE(Replay(copy), before);
    EXPECT_EQ(Replay(original), before);
    EXPECT_TRUE(original.ContentKeyOf().SameContent(keyBefore));
    original.EndFigure();
    EXPECT_EQ(Replay(original), before + " M9,9 L10,9 E");
    EXPECT_EQ(Replay(copy), before + " M0,0 L2,0 L2,2 L0,2 Z");
}

// A fitted geometry holds room for its figures and no more, however it
// grew: a lone point (below the first figure's room), a glyph's worth of
// segments that grew the arrays many times, and figures with an active one.
// It draws as before, keeps its key, and grows again as any geometry does.
TEST(GeometryFit, HoldsRoomForItsFiguresOnly) {
    struct Case {
        int figures;
        int segments;  // a figure's, every third a curve
        bool activeAfter;
    } cases[] = {{1, 0, false}, {1, 2, false}, {3, 150, false}, {12, 40, true}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.figures << " figures of " << c.segments);
        Geometry g;
        for (int f = 0; f < c.figures; ++f) {
            g.BeginFigure(P(float(f), 0));
            for (int k = 1; k <= c.segments; ++k) {
                if (k % 3 == 0)
                    g.CurveTo(P(float(f), float(k) + 0.25f), P(float(f), float(k) + 0.5f), P(float(f), float(k)));
                else
                    g.LineTo(P(float(f), float(k)));
            }
            g.EndFigureClose();
        }
        if (c.activeAfter) {
            g.BeginFigure(P(-1, -1));
            g.LineTo(P(-2, -2));
        }
        const std::string before = Replay(g);
        const Geometry::ContentKey* key = &g.ContentKeyOf();
        g.ShrinkToFit();
        EXPECT_EQ(g.GetShape().Bytes(), g.GetShape().UsedBytes());
        EXPECT_EQ(Replay(g), before);
        EXPECT_EQ(&g.ContentKeyOf(), key);
        if (c.activeAfter)
            g.EndFigure();
        g.BeginFigure(P(5, 5));
        for (int k = 0; k < 100; ++k)
            g.LineTo(P(float(k), 6));
        g.EndFigure();
        EXPECT_EQ(Replay(g).rfind(before, 0), 0u);
        EXPECT_EQ(g.GetShape().FigureCount(), size_t(c.figures + (c.activeAfter ? 1 : 0) + 1));
    }
}

// A fitted geometry whose points are all whole numbers of 16 bits keeps
// them packed, and reads back exactly what it was built from: the same
// figures, the same content key as an unfitted twin, equal to it, the same
// last point and rectangle; any other point (a fraction, a negative zero,
// NaN, past 16 bits) keeps the floats. Odd and even counts of points, so
// that points packed two at a time and the one left over both count.
TEST(GeometryFit, PacksWholePointsAndReadsThemBackExactly) {
    const float kNegativeZero = -0.0f;
    struct Case {
        const char* name;
        std::vector<Point<float>> points;  // one closed figure of lines
        bool packed;
    } cases[] = {
        {"whole", {P(121, 296), P(761, 296), P(-813, 363)}, true},
        {"whole, even", {P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, true},
        {"at the ends", {P(-32768, 32767), P(32767, -32768)}, true},
        {"a fraction", {P(1, 2), P(3, 4.5f), P(5, 6)}, false},
        {"a fraction last", {P(1, 2), P(3, 4), P(5, 6.25f)}, false},
        {"negative zero", {P(1, 2), P(kNegativeZero, 4)}, false},
        {"negative zero last", {P(1, 2), P(3, 4), P(5, kNegativeZero)}, false},
        {"past 16 bits", {P(1, 2), P(32768, 4)}, false},
        {"below 16 bits", {P(-32769, 2), P(3, 4), P(5, 6)}, false},
        {"NaN", {P(1, 2), P(kNaN, 4)}, false},
        {"huge", {P(1, 2), P(3e9f, 4)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto build = [&c]() {
            auto g = std::make_shared<Geometry>();
            g->BeginFigure(c.points[0]);
            for (size_t i = 1; i < c.points.size(); ++i)
                g->LineTo(c.points[i]);
            g->EndFigureClose();
            return g;
        };
        const auto fitted = build(), twin = build();
        const size_t bytesBefore = fitted->GetShape().Bytes();
        fitted->ShrinkToFit();
        EXPECT_EQ(fitted->GetShape().IsPacked(), c.packed);
        if (c.packed) {
            EXPECT_LT(fitted->GetShape().Bytes(), bytesBefore);
        }
        EXPECT_EQ(fitted->GetShape().Bytes(), fitted->GetShape().UsedBytes());
        EXPECT_EQ(Replay(*fitted), Replay(*twin));
        EXPECT_TRUE(fitted->ContentKeyOf().SameContent(twin->ContentKeyOf()));
        if (c.name != std::string("NaN")) {
            EXPECT_TRUE(fitted->IsEqual(twin));
            EXPECT_TRUE(twin->IsEqual(fitted));
        }
        Point<float> last, twinLast;
        ASSERT_TRUE(fitted->GetLastPoint(&last));
        ASSERT_TRUE(twin->GetLastPoint(&twinLast));
        EXPECT_EQ(std::bit_cast<uint64_t>(last), std::bit_cast<uint64_t>(twinLast));
        Rect<float> r, twinR;
        EXPECT_EQ(fitted->IsRectangle(Matrix(), &r), twin->IsRectangle(Matrix(), &twinR));
        // Built on, it grows as an unpacked geometry does.
        fitted->BeginFigure(P(7, 8));
        fitted->LineTo(P(9.5f, 10));
        fitted->EndFigure();
        twin->BeginFigure(P(7, 8));
        twin->LineTo(P(9.5f, 10));
        twin->EndFigure();
        EXPECT_FALSE(fitted->GetShape().IsPacked());
        EXPECT_EQ(Replay(*fitted), Replay(*twin));
        EXPECT_TRUE(fitted->ContentKeyOf().SameContent(twin->ContentKeyOf()));
    }
}

// Eight threads read one packed geometry at once, each through its own
// room: every replay is the whole geometry.
TEST(GeometryFit, PackedGeometryReadsTheSameOnManyThreads) {
    auto g = std::make_shared<Geometry>();
    constexpr int kFigures = 9, kPoints = 101, kThreads = 8, kRounds = 200;
    for (int f = 0; f < kFigures; ++f) {
        g->BeginFigure(P(float(f), 0));
        for (int k = 1; k < kPoints; ++k)
            g->LineTo(P(float(f * 100 + k), float(-k)));
        g->EndFigureClose();
    }
    const std::string want = Replay(*g);
    g->ShrinkToFit();
    ASSERT_TRUE(g->GetShape().IsPacked());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round)
                if (Replay(*g) != want)
                    ++wrong;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The two-ended store against the standard double-ended queue, through long
// runs of pushes at either end (growing many times at each), clears that
// keep the block, copies and moves.
TEST(TwoEnded, BehavesAsADequeOfValues) {
    TwoEnded<Point<float>> ours;
    std::deque<Point<float>> want;
    auto same = [&](const TwoEnded<Point<float>>& got, const std::deque<Point<float>>& expected) {
        if (got.size() != expected.size() || got.empty() != expected.empty())
            return false;
        if (!expected.empty() && (got.front() != expected.front() || got.back() != expected.back()))
            return false;
        return std::equal(got.begin(), got.end(), expected.begin());
    };
    struct Step {
        int front;  // pushes at the front
        int back;   // then at the back
        bool clearAfter;
    } steps[] = {{0, 1, false}, {1, 0, false}, {40, 0, false}, {0, 70, false}, {300, 5, false},
                 {3, 900, true}, {17, 0, false}, {0, 0, true},   {0, 33, false}, {500, 500, false}};
    int n = 0;
    for (const Step& s : steps) {
        for (int k = 0; k < s.front; ++k, ++n) {
            ours.push_front(P(float(n), -1));
            want.push_front(P(float(n), -1));
        }
        for (int k = 0; k < s.back; ++k, ++n) {
            ours.push_back(P(float(n), 1));
            want.push_back(P(float(n), 1));
        }
        ASSERT_TRUE(same(ours, want)) << n;
        for (size_t i = 0; i < want.size(); i += 37)
            ASSERT_EQ(ours[i], want[i]) << i;
        if (s.clearAfter) {
            const size_t room = ours.capacity();
            ours.clear();
            want.clear();
            EXPECT_TRUE(ours.empty());
            EXPECT_EQ(ours.capacity(), room);
        }
    }

    TwoEnded<Point<float>> copy = ours;
    EXPECT_TRUE(same(copy, want));
    copy.push_front(P(-5, -5));
    copy.push_back(P(5, 5));
    EXPECT_TRUE(same(ours, want));  // the original is left as it was
    TwoEnded<Point<float>> assigned;
    assigned.push_back(P(1, 2));
    assigned = copy;
    std::deque<Point<float>> copied = want;
    copied.push_front(P(-5, -5));
    copied.push_back(P(5, 5));
    EXPECT_TRUE(same(assigned, copied));
    TwoEnded<Point<float>> small;
    for (int k = 0; k < 3; ++k)
        small.push_front(P(float(k), 0));
    assigned = small;  // fits the block it has
    EXPECT_TRUE(same(assigned, std::deque<Point<float>>{P(2, 0), P(1, 0), P(0, 0)}));
    TwoEnded<Point<float>> moved = std::move(copy);
    EXPECT_TRUE(same(moved, copied));
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from store is empty and usable
    copy.push_front(P(3, 3));
    EXPECT_TRUE(same(copy, std::deque<Point<float>>{P(3, 3)}));
}

TEST(Figure, ReverseBuildingAndJoins) {
    auto a = std::make_shared<Figure>();
    a->StartAt(P(0, 0));
    a->LineTo(P(1, 0));
    a->LineTo(P(1, 0));  // repeated point dropped
    a->CurveToReverse(P(-3, 0), P(-2, 1), P(-1, 1));
    a->LineToReverse(P(-3, 0));  // equals the start: dropped
    auto r = std::make_shared<Recorder>();
    a->SendToSink(r);
    EXPECT_EQ(r->text, "M-3,0 C-2,1 -1,1 0,0 L1,0 E");

    auto b = std::make_shared<Figure>();
    b->StartAt(P(5, 5));
    b->CurveTo(P(6, 5), P(7, 6), P(7, 7));
    b->LineTo(P(8, 8));
    auto joined = std::make_shared<Figure>();
    joined->StartAt(P(0, 0));
    joined->JoinFigure(b);
    auto r2 = std::make_shared<Recorder>();
    joined->SendToSink(r2);
    EXPECT_EQ(r2->text, "M0,0 L5,5 C6,5 7,6 7,7 L8,8 E");

    auto rev = std::make_shared<Figure>();
    rev->StartAt(P(0, 0));
    rev->JoinFigureReverse(b);
    auto r3 = std::make_shared<Recorder>();
    rev->SendToSink(r3);
    EXPECT_EQ(r3->text, "M8,8 L7,7 C7,6 6,5 5,5 L0,0 E");

    // Joined to itself, a figure takes what it was before the join.
    auto self = std::make_shared<Figure>();
    self->StartAt(P(0, 0));
    self->LineTo(P(1, 0));
    self->CurveTo(P(2, 1), P(3, 1), P(4, 0));
    self->JoinFigure(self);
    auto r4 = std::make_shared<Recorder>();
    self->SendToSink(r4);
    EXPECT_EQ(r4->text, "M0,0 L1,0 C2,1 3,1 4,0 L0,0 L1,0 C2,1 3,1 4,0 E");
    auto selfReverse = std::make_shared<Figure>();
    selfReverse->StartAt(P(0, 0));
    selfReverse->LineTo(P(1, 0));
    selfReverse->LineTo(P(1, 1));
    selfReverse->JoinFigureReverse(selfReverse);
    auto r5 = std::make_shared<Recorder>();
    selfReverse->SendToSink(r5);
    EXPECT_EQ(r5->text, "M1,1 L1,0 L0,0 L1,0 L1,1 E");

    Point<float> p;
    a->Close();
    ASSERT_TRUE(a->GetLastPoint(&p));
    EXPECT_EQ(p, P(-3, 0));
}

TEST(Figure, IsRectangleTable) {
    struct Case {
        std::vector<P> points;
        Matrix m;
        bool expected;
    };
    const Matrix rot90(0, 1, -1, 0, 0, 0);
    const float c = std::sqrt(0.5f);
    const Matrix rot45(c, c, -c, c, 0, 0);
    const Case cases[] = {
        {{P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)}, Matrix(), true},
        {{P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, Matrix(), true},
        {{P(0, 0), P(0, 10), P(10, 10), P(10, 0)}, Matrix(), true},
        {{P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0.0001f)}, Matrix(), false},
        {{P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, rot90, true},
        {{P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, rot45, false},
        {{P(0, 0), P(10, 0), P(10, 10)}, Matrix(), false},
        {{P(kNaN, 0), P(10, 0), P(10, 10), P(kNaN, 10)}, Matrix(), false},
    };
    for (const auto& cs : cases) {
        auto f = std::make_shared<Figure>();
        f->StartAt(cs.points[0]);
        for (size_t i = 1; i < cs.points.size(); ++i)
            f->LineTo(cs.points[i]);
        Rect<float> out;
        EXPECT_EQ(f->IsRectangle(cs.m, &out), cs.expected) << cs.points.size();
        if (cs.expected && cs.m.IsIdentity()) {
            EXPECT_EQ(out, Rect<float>(0, 0, 10, 10));
        }
    }
    Geometry two;
    two.Rectangle(Rect<float>(0, 0, 1, 1));
    two.Rectangle(Rect<float>(2, 2, 3, 3));
    EXPECT_FALSE(two.IsRectangle(Matrix(), nullptr));
}

TEST(GeometryCompare, IsEqual) {
    auto a = std::make_shared<Geometry>(), b = std::make_shared<Geometry>();
    b->SetFillRule(FillRule::EvenOdd);
    EXPECT_TRUE(a->IsEqual(b));  // empty ones, whatever their rules
    a->Rectangle(Rect<float>(0, 0, 1, 1));
    EXPECT_FALSE(a->IsEqual(b));
    b->Rectangle(Rect<float>(0, 0, 1, 1));
    EXPECT_FALSE(a->IsEqual(b));
    b->SetFillRule(FillRule::NonZero);
    EXPECT_TRUE(a->IsEqual(b));
    auto n1 = Square(0, 0, kNaN, 1), n2 = Square(0, 0, kNaN, 1);
    EXPECT_FALSE(n1->IsEqual(n2));
}

TEST(Flattening, ForwardDifferencing) {
    BezierFlattener straight(0.01f);
    straight.SetPoints(P(0, 0), P(1, 0), P(2, 0), P(3, 0));
    EXPECT_FALSE(straight.NextPoint(nullptr));

    BezierFlattener dot(0.25f);
    dot.SetPoints(P(4, 4), P(4, 4), P(4, 4), P(4, 4));
    EXPECT_FALSE(dot.NextPoint(nullptr));

    // Quarter circle of radius 100: every point, end point included, within
    // the tolerance of the curve.
    const float k = 100 * 0.5522848f;
    const P p0(100, 0), p1(100, k), p2(k, 100), p3(0, 100);
    BezierFlattener f(0.25f);
    f.SetPoints(p0, p1, p2, p3);
    EXPECT_LE(std::fabs(f.secondDiff.x), 1.5f + 1e-3f);
    std::vector<P> pts{p0};
    P q;
    while (f.NextPoint(&q))
        pts.push_back(q);
    pts.push_back(p3);
    EXPECT_GT(pts.size(), 8u);
    for (size_t i = 0; i < pts.size(); ++i) {
        EXPECT_NEAR(std::hypot(pts[i].x, pts[i].y), 100.0, 0.3) << i;
        if (i) {  // the chord's midpoint stays near the arc too
            const float mx = (pts[i].x + pts[i - 1].x) / 2, my = (pts[i].y + pts[i - 1].y) / 2;
            EXPECT_GT(std::hypot(mx, my), 100.0 - 0.3 - 0.03) << i;
        }
    }
}

TEST(Flattening, NonFiniteAndExtremeCurvesEndQuickly) {
    const P bad[] = {P(kNaN, 0), P(std::numeric_limits<float>::infinity(), 0)};
    for (const P& b : bad) {
        BezierFlattener f(0.25f);
        f.SetPoints(P(0, 0), b, P(3, 3), P(4, 0));
        EXPECT_FALSE(f.NextPoint(nullptr));
    }
    BezierFlattener zero(0.0f);
    EXPECT_GT(zero.tolerance, 0.0f);
    BezierFlattener huge(0.25f);
    huge.SetPoints(P(0, 0), P(1e30f, 0), P(-1e30f, 1), P(0, 2));
    EXPECT_LE(huge.count, 1u << 24);  // bounded by the smallest step
}

TEST(Flattening, FlattenerSinkForwardsLinesOnly) {
    auto rec = std::make_shared<Recorder>();
    auto f = std::make_shared<Flattener>(0.1f, rec);
    Geometry g;
    g.BeginFigure(P(0, 0));
    g.CurveTo(P(0, 10), P(10, 10), P(10, 0));
    g.LineTo(P(20, 0));
    g.EndFigureClose();
    g.SendToSink(f);
    EXPECT_EQ(rec->text.find('C'), std::string::npos);
    EXPECT_NE(rec->text.find("L10,0 L20,0 Z"), std::string::npos);
}

TEST(HitTest, CrossingsAndRules) {
    auto sq = Square(0, 0, 10, 10);
    struct Case {
        P p;
        bool inside;
    };
    const Case cases[] = {{P(0, 5), false}, {P(5, 0), false}, {P(10, 5), true}, {P(5, 10), true},
                          {P(5, 5), true},  {P(10.01f, 5), false}, {P(kNaN, 5), false}};
    for (const auto& c : cases)
        EXPECT_EQ(sq->HitTest(c.p), c.inside) << c.p.x << "," << c.p.y;

    for (FillRule::Enum rule : {FillRule::NonZero, FillRule::EvenOdd}) {
        Geometry nested;
        nested.SetFillRule(rule);
        nested.Rectangle(Rect<float>(0, 0, 10, 10));
        nested.Rectangle(Rect<float>(2, 2, 8, 8));
        EXPECT_EQ(nested.HitTest(P(5, 5)), rule == FillRule::NonZero);
        HitTestProxy proxy(P(5, 5));
        nested.SendToSink(std::shared_ptr<GeometrySink>(&proxy, [](GeometrySink*) {}));
        EXPECT_EQ(std::abs(proxy.crossings), 2);
    }
    Geometry open;
    open.BeginFigure(P(0, 0));
    open.LineTo(P(10, 0));
    open.LineTo(P(10, 10));
    open.EndFigure();
    EXPECT_TRUE(open.HitTest(P(8, 3)));
    EXPECT_FALSE(open.HitTest(P(3, 8)));
}

TEST(PixelHelpers, PixelOffsetAndPlacement) {
    const std::pair<float, float> offsets[] = {{2.5f, -0.5f}, {-2.5f, 0.5f}, {-0.3f, -0.3f}, {7.0f, 0.0f},
                                               {1.75f, -0.25f}, {1e9f, 0.0f}};
    for (auto [v, expected] : offsets)
        EXPECT_FLOAT_EQ(PixelOffset(v), expected) << v;
    EXPECT_TRUE(std::isnan(PixelOffset(kNaN)));

    const Matrix m(1, 0, 0, 1, 3, 4);
    auto left = ComputeAxisAlignedPlacement(Size<int>(100, 100), Rect<float>(-50, 0, -10, 10), m);
    EXPECT_EQ(left.bounds, Rect<int>(0, 0, 0, 0));
    EXPECT_EQ(left.transform, m);
    auto inside = ComputeAxisAlignedPlacement(Size<int>(100, 50), Rect<float>(10.5f, 20.2f, 200, 30.7f), m);
    EXPECT_EQ(inside.bounds, Rect<int>(13, 24, 100, 35));
    EXPECT_EQ(inside.transform, Matrix(1, 0, 0, 1, -10, -20));
    // A rectangle given bottom-up covers the same pixels at the identity as
    // under any other transform.
    auto upward = ComputeAxisAlignedPlacement(Size<int>(100, 100), Rect<float>(20, 80.5f, 60, 30), Matrix());
    EXPECT_EQ(upward.bounds, Rect<int>(20, 30, 60, 81));
    auto downward = ComputeAxisAlignedPlacement(Size<int>(100, 100), Rect<float>(20, 30, 60, 80.5f), Matrix());
    EXPECT_EQ(downward.bounds, upward.bounds);
    auto nan = ComputeAxisAlignedPlacement(Size<int>(10, 10), Rect<float>(kNaN, 0, 5, 5), Matrix());
    EXPECT_EQ(nan.bounds.left, 0);
}

TEST(Transformer, MapsEveryPoint) {
    auto rec = std::make_shared<Recorder>();
    Geometry g;
    g.SetFillRule(FillRule::EvenOdd);
    g.BeginFigure(P(0, 0));
    g.CurveTo(P(1, 2), P(3, 4), P(5, 6));
    g.EndFigure();
    g.Transform(Matrix::Translation(10, 20), rec);
    EXPECT_EQ(rec->text, "R1 M10,20 C11,22 13,24 15,26 E");
    auto rec2 = std::make_shared<Recorder>();
    g.Transform(Matrix(0, 1, -1, 0, 0, 0), rec2);
    EXPECT_EQ(rec2->text, "R1 M0,0 C-2,1 -4,3 -6,5 E");
}

TEST(StripClipper, Table) {
    struct Case {
        std::vector<P> points;
        bool closed;
        std::string expected;
    };
    const Case cases[] = {
        // inside: unchanged, closed, start repeated
        {{P(0, 0), P(5, 0), P(5, 5)}, false, "R0 M0,0 L5,0 L5,5 L0,0 Z"},
        {{P(0, 0), P(5, 0), P(0, 0)}, true, "R0 M0,0 L5,0 L0,0 Z"},
        // wholly outside on one side
        {{P(20, 0), P(30, 0), P(30, 5)}, true, "R0 Z"},
        // one segment across the whole strip gives two border points
        {{P(-20, 0), P(20, 0), P(20, 10), P(-20, 10)}, true, "R0 M-10,0 L10,0 L10,10 L-10,10 Z"},
        // a point on the border is inside
        {{P(10, 0), P(10, 5), P(5, 5)}, true, "R0 M10,0 L10,5 L5,5 L10,0 Z"},
    };
    for (const auto& c : cases) {
        auto rec = std::make_shared<Recorder>();
        for (auto [lo, hi] : {std::pair(-10.0f, 10.0f), std::pair(10.0f, -10.0f)}) {
            rec = std::make_shared<Recorder>();
            StripClipper clip(StripOrientation::Horizontal, lo, hi, 0.25f, rec);
            clip.SetFillRule(FillRule::NonZero);
            clip.BeginFigure(c.points[0]);
            for (size_t i = 1; i < c.points.size(); ++i) {
                clip.LineTo(c.points[i]);
                clip.LineTo(c.points[i]);  // repeats produce nothing
            }
            if (c.closed)
                clip.EndFigureClose();
            else
                clip.EndFigure();
            EXPECT_EQ(rec->text, c.expected);
        }
    }
    // Vertical strips clip y; the filled area inside the strip is kept.
    auto rec = std::make_shared<Recorder>();
    StripClipper v(StripOrientation::Vertical, 0, 10, 0.25f, rec);
    v.BeginFigure(P(0, -40000));
    v.LineTo(P(4, -40000));
    v.LineTo(P(4, 40000));
    v.LineTo(P(0, 40000));
    v.EndFigure();
    ASSERT_EQ(rec->figures.size(), 1u);
    for (const P& p : rec->figures[0])
        EXPECT_TRUE(p.y >= 0 && p.y <= 10);
    EXPECT_NEAR(std::fabs(GeometryTest::PolygonArea(rec->figures[0])), 40.0, 1e-3);
}

TEST(GeometryCombine, SettledCases) {
    auto a = Square(0, 0, 10, 10);
    auto b = Square(20, 0, 30, 10);
    auto empty = std::make_shared<Geometry>();
    const Matrix id;
    struct Case {
        std::shared_ptr<Geometry> self, other;
        CombineMode::Enum mode;
        int figures;  // how many figures reach the sink
    };
    const Case cases[] = {
        {a, nullptr, CombineMode::Union, 1},       {a, nullptr, CombineMode::Difference, 1},
        {a, empty, CombineMode::Exclude, 1},       {a, empty, CombineMode::Intersect, 0},
        {a, empty, CombineMode::Complement, 0},    {empty, a, CombineMode::Union, 1},
        {empty, a, CombineMode::Difference, 1},    {empty, a, CombineMode::Complement, 1},
        {empty, a, CombineMode::Exclude, 0},       {empty, a, CombineMode::Intersect, 0},
        {empty, empty, CombineMode::Union, 0},     {a, b, CombineMode::Intersect, 0},
        {a, b, CombineMode::Union, 2},             {a, b, CombineMode::Difference, 2},
        {a, b, CombineMode::Exclude, 1},           {a, b, CombineMode::Complement, 1},
        {a, b, CombineMode::Enum(7), 0},           {empty, a, CombineMode::Enum(9), 0},
    };
    for (const auto& c : cases) {
        auto rec = std::make_shared<Recorder>();
        c.self->Combine(c.other, id, c.mode, 0.25f, rec);
        EXPECT_EQ(int(rec->figures.size()), c.figures) << int(c.mode);
    }
    // Shortcut results are the figures unchanged; other goes through its
    // transform, and the sink ends with other's rule.
    auto curve = std::make_shared<Geometry>();
    curve->SetFillRule(FillRule::EvenOdd);
    curve->BeginFigure(P(0, 0));
    curve->CurveTo(P(1, 1), P(2, 1), P(3, 0));
    curve->EndFigure();
    auto rec = std::make_shared<Recorder>();
    a->Combine(curve, Matrix::Translation(50, 0), CombineMode::Union, 0.25f, rec);
    EXPECT_EQ(rec->text, "R0 M0,0 L10,0 L10,10 L0,10 Z R1 M50,0 C51,1 52,1 53,0 E");
    // Overlapping operands go through the Boolean combiner: the union of
    // the two squares is one outline through their crossings (10, 5) and
    // (5, 10), without the corners inside the other square.
    auto combined = std::make_shared<Recorder>();
    a->Combine(Square(5, 5, 15, 15), id, CombineMode::Union, 0.25f, combined);
    EXPECT_EQ(combined->text.find('R'), std::string::npos);  // no fill rule is sent
    double area = 0;
    bool crossings[2] = {false, false}, corners = false;
    for (const auto& f : combined->figures) {
        area += std::fabs(GeometryTest::PolygonArea(f));
        for (const P& p : f) {
            crossings[0] = crossings[0] || (p.x == 10 && p.y == 5);
            crossings[1] = crossings[1] || (p.x == 5 && p.y == 10);
            corners = corners || (p.x == 10 && p.y == 10) || (p.x == 5 && p.y == 5);
        }
    }
    EXPECT_NEAR(area, 175.0, 1e-4);
    EXPECT_TRUE(crossings[0] && crossings[1]);
    EXPECT_FALSE(corners);
    EXPECT_EQ(std::count(combined->closed.begin(), combined->closed.end(), true), long(combined->figures.size()));
    // Into a geometry, which fills it the same.
    auto into = std::make_shared<Geometry>();
    a->Combine(Square(5, 5, 15, 15), id, CombineMode::Intersect, 0.25f, into);
    EXPECT_TRUE(into->HitTest(P(7, 7)));
    EXPECT_FALSE(into->HitTest(P(3, 3)));
    EXPECT_FALSE(into->HitTest(P(12, 12)));
    a->Combine(b, id, CombineMode::Union, 0.25f, nullptr);  // null sink: nothing
}

TEST(SolidBrush, ColourAndKind) {
    SolidBrush white(0xFFFFFFFFu);
    EXPECT_EQ(white.GetType(), 0);
    EXPECT_EQ(white.GetColor().r, 1.0f);
    EXPECT_EQ(white.GetColor().a, 1.0f);
    EXPECT_EQ(white.GetOpacity(), 1.0f);
    EXPECT_TRUE(white.GetTransform().IsIdentity());
    white.SetColor(Color(0.5f, 0.25f, 0, 1));
    EXPECT_EQ(white.GetColor().g, 0.25f);
    white.SetColor(0x80FF0000u);
    EXPECT_FLOAT_EQ(white.GetColor().a, 128 / 255.0f);
    EXPECT_EQ(white.GetColor().b, 0.0f);
    auto shared = std::make_shared<SolidBrush>(Color(0, 0, 0, 0));
    EXPECT_EQ(shared->GetColor().a, 0.0f);
}

// Keys come from the system's entropy: every half of every key drawn is its
// own (two equal 64-bit halves by chance: about once in 2^59 here).
TEST(ContentDigest, KeysAreDrawnWholeEachTime) {
    std::vector<uint64_t> halves;
    for (int i = 0; i < 4; ++i) {
        const ContentDigest::Key key = ContentDigest::RandomKey();
        halves.push_back(key.k0);
        halves.push_back(key.k1);
    }
    std::sort(halves.begin(), halves.end());
    EXPECT_EQ(std::adjacent_find(halves.begin(), halves.end()), halves.end());
    EXPECT_NE(halves.front(), 0u);
}

// The outline digest is SipHash-2-4 with its 128-bit output: the reference
// vectors under the key 00 01 .. 0f, for no bytes and for 00 01 .. 07 (two
// words, the first the low half), as bytes of the low then the high word.
TEST(ContentDigest, GivesTheReferenceVectors) {
    constexpr uint64_t kKey0 = 0x0706050403020100ull, kKey1 = 0x0f0e0d0c0b0a0908ull;
    struct Case {
        std::vector<uint32_t> words;
        std::vector<uint8_t> digest;
    };
    const Case cases[] = {
        {{}, {0xa3, 0x81, 0x7f, 0x04, 0xba, 0x25, 0xa8, 0xe6, 0x6d, 0xf6, 0x72, 0x14, 0xc7, 0x55, 0x02, 0x93}},
        {{0x03020100u, 0x07060504u},
         {0x3b, 0x62, 0xa9, 0xba, 0x62, 0x58, 0xf5, 0x61, 0x0f, 0x83, 0xe2, 0x64, 0xf3, 0x14, 0x97, 0xb4}},
    };
    for (const Case& c : cases) {
        ContentDigest digest(kKey0, kKey1);
        for (const uint32_t w : c.words)
            digest.Add(w);
        const ContentDigest::Result r = digest.Finish();
        std::vector<uint8_t> bytes;
        for (const uint64_t half : {r.low, r.high})
            for (int i = 0; i < 8; ++i)
                bytes.push_back(static_cast<uint8_t>(half >> (8 * i)));
        EXPECT_EQ(bytes, c.digest) << c.words.size() << " words";
    }
}
