// Fills and strokes compared with cairo's rendering of the same paths.
#include "TestSupport.h"

#include <Graphics/Stroke.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

using namespace Graphics;
using GeometryTest::P;

namespace {

constexpr int kSize = 64;
// How far an edge pixel of ours may be from cairo's, by what the case draws
// (interior pixels must be equal). Each case names its own; the worst
// difference seen is beside each case.
//
// Every edge on a multiple of 1/8 pixel: the 8 x 8 sample grid counts the
// coverage exactly, and only rounding 64 levels to 255 remains.
constexpr int kOnSampleGrid = 2;
// Straight edges anywhere, corners inside pixels: each of a pixel's eight
// sub-rows counts whole eighths, at most one sample row or column off
// (255 / 8) against cairo's finer grid.
constexpr int kStraightEdges = 32;
// Curved fills: as straight edges, and fills flatten curves within 0.25
// pixel, where a chord strays at most 6/8 of that (0.19 pixel, 48 of 255)
// inside the curve; cairo flattens far finer.
constexpr int kCurvedEdges = kStraightEdges + 48;
// Strokes: outlines are flattened within 0.05 pixel here (13 of 255 at
// most, inside the sample row), so round caps and joins are held as
// straight edges are.
constexpr int kStrokeEdges = kStraightEdges;

struct FillCase {
    const char* name;
    std::function<void(Geometry&)> build;
    int edgeTolerance;
};

struct StrokeCase {
    std::string name;
    std::function<void(Geometry&)> build;
    float width;
    StrokeParameters parameters;
    int edgeTolerance = kStrokeEdges;
};

StrokeParameters Params(LineCap::Enum cap, LineJoin::Enum join, float limit = 10.0f, std::vector<float> dashes = {},
                        float offset = 0.0f) {
    StrokeParameters sp;
    sp.lineCap = cap;
    sp.lineJoin = join;
    sp.miterLimit = limit;
    sp.dashes = std::move(dashes);
    sp.dashOffset = offset;
    return sp;
}

void Zigzag(Geometry& g) {
    g.BeginFigure(P(8, 50));
    g.LineTo(P(20, 12));
    g.LineTo(P(32, 50));
    g.LineTo(P(44, 14));
    g.LineTo(P(56, 52));
    g.EndFigure();
}

void Wave(Geometry& g) {
    g.BeginFigure(P(6, 32));
    g.CurveTo(P(16, 0), P(28, 64), P(40, 30));
    g.CurveTo(P(44, 20), P(56, 10), P(58, 40));
    g.EndFigure();
}

void LineThenCurve(Geometry& g) {
    g.BeginFigure(P(8, 8));
    g.LineTo(P(40, 10));
    g.CurveTo(P(44, 30), P(30, 50), P(10, 56));
    g.EndFigure();
}

void Triangle(Geometry& g) {
    g.BeginFigure(P(12, 10));
    g.LineTo(P(54, 24));
    g.LineTo(P(20, 54));
    g.EndFigureClose();
}

void Star(Geometry& g, FillRule::Enum rule) {
    g.SetFillRule(rule);
    for (int i = 0; i < 5; ++i) {
        const double a = -M_PI / 2 + i * 4 * M_PI / 5;
        const P p(float(32 + 28 * std::cos(a)), float(33 + 28 * std::sin(a)));
        if (i == 0)
            g.BeginFigure(p);
        else
            g.LineTo(p);
    }
    g.EndFigureClose();
}

void Dots(Geometry& g) {
    g.BeginFigure(P(10.3f, 10.7f));
    g.LineTo(P(10.3f, 10.7f));
    g.EndFigure();
    g.BeginFigure(P(40, 40));
    g.EndFigureClose();
}

}  // namespace

TEST(ReferenceRender, FillsMatchCairo) {
    const FillCase cases[] = {
        {"rect-half-pixels", [](Geometry& g) { g.Rectangle(Rect<float>(3.5f, 4.25f, 50.75f, 41.5f)); },
         kOnSampleGrid},  // seen: 1
        {"triangle", [](Geometry& g) { Triangle(g); }, kStraightEdges},  // seen: 24
        {"ellipse", [](Geometry& g) { g.Ellipse(Rect<float>(5.2f, 9.7f, 59.1f, 50.3f)); }, kCurvedEdges},  // seen: 31
        {"round-rect", [](Geometry& g) { g.RoundRectangle(Rect<float>(4, 6, 60, 58), 12, 7); }, kCurvedEdges},  // seen: 38
        {"bezier-blob",
         [](Geometry& g) {
             g.BeginFigure(P(10, 30));
             g.CurveTo(P(10, -5), P(60, 5), P(54, 30));
             g.CurveTo(P(50, 70), P(20, 40), P(10, 30));
             g.EndFigureClose();
         },
         kCurvedEdges},  // seen: 38
        {"star-nonzero", [](Geometry& g) { Star(g, FillRule::NonZero); }, kStraightEdges},  // seen: 17
        {"star-evenodd", [](Geometry& g) { Star(g, FillRule::EvenOdd); }, kStraightEdges},  // seen: 17
        {"nested-evenodd",
         [](Geometry& g) {
             g.SetFillRule(FillRule::EvenOdd);
             g.Rectangle(Rect<float>(4, 4, 60, 60));
             g.Ellipse(Rect<float>(14, 14, 50, 50));
         },
         kCurvedEdges},  // seen: 22
        {"thin-slivers",
         [](Geometry& g) {
             g.Rectangle(Rect<float>(10.2f, 5, 10.5f, 55));
             g.Rectangle(Rect<float>(20, 30.1f, 58, 30.3f));
             g.BeginFigure(P(30, 5));
             g.LineTo(P(60, 25));
             g.LineTo(P(60, 25.4f));
             g.EndFigureClose();
         },
         kStraightEdges},  // seen: 19
        {"open-figure", [](Geometry& g) { LineThenCurve(g); }, kCurvedEdges},  // seen: 51
    };
    for (const auto& c : cases) {
        auto g = std::make_shared<Geometry>();
        c.build(*g);
        auto ours = GeometryTest::Rasterize(g, kSize, kSize, false);
        EXPECT_LE(ours->maxCoverage, 64);
        const auto cmp = GeometryTest::CompareWithCairo(std::string("fill-") + c.name, ours->ToBytes(),
                                                        GeometryTest::CairoFill(*g, kSize, kSize), kSize, kSize,
                                                        c.edgeTolerance);
        EXPECT_TRUE(cmp.ok) << cmp.message;
    }
}

// Every stroke case is held to kStrokeEdges; the worst seen among them is 22
// (curve-after-line), the zigzags 6 to 18, the dashes 7 to 16.
TEST(ReferenceRender, StrokesMatchCairo) {
    std::vector<StrokeCase> cases;
    const std::pair<LineJoin::Enum, const char*> joins[] = {
        {LineJoin::Miter, "miter"}, {LineJoin::Round, "round"}, {LineJoin::Bevel, "bevel"}};
    const std::pair<LineCap::Enum, const char*> caps[] = {
        {LineCap::Flat, "butt"}, {LineCap::Round, "round"}, {LineCap::Square, "square"}};
    for (auto [join, jn] : joins)
        for (auto [cap, cn] : caps)
            cases.push_back({std::string("zigzag-") + jn + "-" + cn, Zigzag, 5.0f, Params(cap, join)});
    cases.push_back({"zigzag-miter-limit", Zigzag, 5.0f, Params(LineCap::Flat, LineJoin::Miter, 2.0f)});
    cases.push_back({"wave-round", Wave, 4.0f, Params(LineCap::Round, LineJoin::Round)});
    cases.push_back({"curve-after-line-miter", LineThenCurve, 6.0f, Params(LineCap::Flat, LineJoin::Miter)});
    cases.push_back({"curve-after-line-round", LineThenCurve, 6.0f, Params(LineCap::Square, LineJoin::Round)});
    cases.push_back({"triangle-closed-miter", Triangle, 4.0f, Params(LineCap::Flat, LineJoin::Miter)});
    cases.push_back({"triangle-closed-bevel", Triangle, 3.0f, Params(LineCap::Round, LineJoin::Bevel)});
    cases.push_back({"ellipse-thin", [](Geometry& g) { g.Ellipse(Rect<float>(6, 10, 58, 54)); }, 1.0f,
                     Params(LineCap::Flat, LineJoin::Miter)});
    cases.push_back({"dash-offset", Zigzag, 3.0f, Params(LineCap::Flat, LineJoin::Miter, 10, {7, 3}, 2.5f)});
    cases.push_back({"dash-odd-round", Wave, 3.0f, Params(LineCap::Round, LineJoin::Round, 10, {5}, -1.0f)});
    cases.push_back({"dash-dots-round", Zigzag, 4.0f, Params(LineCap::Round, LineJoin::Round, 10, {0, 7})});
    cases.push_back({"dash-square-curve", LineThenCurve, 3.0f,
                     Params(LineCap::Square, LineJoin::Bevel, 10, {4, 6, 1, 6}, 3.0f)});
    cases.push_back({"two-subpaths-dashed",
                     [](Geometry& g) {
                         g.BeginFigure(P(6, 12));
                         g.LineTo(P(58, 12));
                         g.EndFigure();
                         g.BeginFigure(P(6, 40));
                         g.LineTo(P(58, 46));
                         g.EndFigure();
                     },
                     3.0f, Params(LineCap::Flat, LineJoin::Miter, 10, {6, 4}, 1.0f)});
    cases.push_back({"degenerate-round", Dots, 8.0f, Params(LineCap::Round, LineJoin::Miter)});
    // cairo draws no square for a lone point (its orientation is open), so
    // only dots cut by the dasher, which follow the path, compare.
    cases.push_back({"dash-dots-square", Zigzag, 4.0f, Params(LineCap::Square, LineJoin::Round, 10, {0, 9})});
    cases.push_back({"hairline", Zigzag, 0.5f, Params(LineCap::Flat, LineJoin::Bevel)});
    // Sharp turns and a path turning straight back, where the round join
    // overlaps the stroke itself.
    for (auto [join, jn] : joins)
        cases.push_back({std::string("sharp-turns-") + jn,
                         [](Geometry& g) {
                             g.BeginFigure(P(8, 28));
                             g.LineTo(P(56, 24));
                             g.LineTo(P(10, 20));
                             g.LineTo(P(50, 44));
                             g.LineTo(P(30, 44));
                             g.LineTo(P(54, 44));
                             // back across the first corner's join
                             g.LineTo(P(58, 31));
                             g.LineTo(P(58, 12));
                             g.EndFigure();
                         },
                         6.0f, Params(LineCap::Flat, join, 4.0f)});
    cases.push_back({"there-and-back-round",
                     [](Geometry& g) {
                         g.BeginFigure(P(10, 20));
                         g.LineTo(P(52, 20));
                         g.EndFigureClose();
                         g.BeginFigure(P(12, 44));
                         g.LineTo(P(50, 40));
                         g.LineTo(P(20, 43.15789f));
                         g.EndFigure();
                     },
                     7.0f, Params(LineCap::Flat, LineJoin::Round)});
    for (const auto& c : cases) {
        Geometry g;
        c.build(g);
        auto outline = GeometryTest::Outline(g, c.width, c.parameters, 0.05f);
        auto ours = GeometryTest::Rasterize(outline, kSize, kSize, false);
        EXPECT_LE(ours->maxCoverage, 64);
        const auto cmp = GeometryTest::CompareWithCairo(
            "stroke-" + c.name, ours->ToBytes(),
            GeometryTest::CairoStroke(g, kSize, kSize, c.width, c.parameters), kSize, kSize, c.edgeTolerance);
        EXPECT_TRUE(cmp.ok) << cmp.message;
    }
}

TEST(ReferenceRender, RandomPathsAgreeWithCairoInArea) {
    std::mt19937 rng(20261219);
    std::uniform_real_distribution<float> coord(-8.0f, 72.0f);
    std::uniform_int_distribution<int> segments(2, 7), kind(0, 2);
    double worst = 0.0;
    for (int i = 0; i < 3000; ++i) {
        auto g = std::make_shared<Geometry>();
        g->SetFillRule(i % 2 ? FillRule::EvenOdd : FillRule::NonZero);
        const int figures = 1 + i % 3;
        for (int f = 0; f < figures; ++f) {
            g->BeginFigure(P(coord(rng), coord(rng)));
            for (int s = segments(rng); s > 0; --s) {
                if (kind(rng) == 0)
                    g->CurveTo(P(coord(rng), coord(rng)), P(coord(rng), coord(rng)), P(coord(rng), coord(rng)));
                else
                    g->LineTo(P(coord(rng), coord(rng)));
            }
            g->EndFigureClose();
        }
        auto ours = GeometryTest::Rasterize(g, kSize, kSize);
        ASSERT_LE(ours->maxCoverage, 64) << i;
        ASSERT_GE(ours->minCoverage, 0) << i;
        const auto ref = GeometryTest::CairoFill(*g, kSize, kSize);
        double refArea = 0;
        for (uint8_t v : ref)
            refArea += v / 255.0;
        const double diff = std::fabs(ours->Area() - refArea);
        // Within 1.5% of the area plus one pixel for sampling at 8 x 8.
        EXPECT_LE(diff, 0.015 * refArea + 1.0) << "path " << i;
        worst = std::max(worst, diff / (refArea + 1.0));
    }
    RecordProperty("worstRelativeAreaDifference", std::to_string(worst));
}

namespace {

// The miter ratio at every corner of a polyline (curves by their end
// tangents), to keep random tests away from ratios at the limit, where
// rounding in either renderer decides between miter and bevel.
bool NearMiterLimit(const std::vector<std::pair<P, P>>& corners, float limit) {
    for (const auto& [in, out] : corners) {
        const double a = std::hypot(in.x, in.y), b = std::hypot(out.x, out.y);
        if (a == 0 || b == 0)
            continue;
        const double cosTurn = (in.x * out.x + in.y * out.y) / (a * b);
        const double interior = M_PI - std::acos(std::clamp(cosTurn, -1.0, 1.0));
        const double ratio = 1.0 / std::sin(interior / 2);
        if (std::fabs(ratio - limit) < 0.02 * limit)
            return true;
    }
    return false;
}

}  // namespace

TEST(ReferenceRender, RandomStrokesAgreeWithCairoInArea) {
    std::mt19937 rng(4711);
    std::uniform_real_distribution<float> coord(4.0f, 60.0f), width(0.5f, 7.0f);
    std::uniform_int_distribution<int> segments(1, 5), kind(0, 3), style(0, 2);
    int compared = 0;
    for (int i = 0; i < 600; ++i) {
        Geometry g;
        const bool closed = i % 3 == 0;
        std::vector<std::pair<P, P>> corners;  // incoming and outgoing direction
        P start(coord(rng), coord(rng)), at = start, lastDir, firstDir;
        auto turn = [&](const P& in, const P& out) {
            if (lastDir.x != 0 || lastDir.y != 0)
                corners.emplace_back(lastDir, in);
            else
                firstDir = in;
            lastDir = out;
        };
        g.BeginFigure(start);
        for (int s = segments(rng); s > 0; --s) {
            if (kind(rng) == 0) {
                const P c1(coord(rng), coord(rng)), c2(coord(rng), coord(rng)), p(coord(rng), coord(rng));
                g.CurveTo(c1, c2, p);
                turn(P(c1.x - at.x, c1.y - at.y), P(p.x - c2.x, p.y - c2.y));
                at = p;
            } else {
                const P p(coord(rng), coord(rng));
                g.LineTo(p);
                turn(P(p.x - at.x, p.y - at.y), P(p.x - at.x, p.y - at.y));
                at = p;
            }
        }
        if (closed) {
            g.EndFigureClose();
            turn(P(start.x - at.x, start.y - at.y), P(start.x - at.x, start.y - at.y));
            corners.emplace_back(lastDir, firstDir);
        } else {
            g.EndFigure();
        }
        // A closed figure is dashed as an open one that returns to its start
        // (its first and last dash both get caps), where cairo joins them;
        // dashes are compared on open figures only.
        const float limit = i % 2 ? 4.0f : 1.5f;
        const StrokeParameters sp = Params(LineCap::Enum(style(rng)), LineJoin::Enum(style(rng)), limit,
                                           i % 4 == 1 && !closed ? std::vector<float>{6, 3} : std::vector<float>{},
                                           1.0f);
        const float w = width(rng);
        if (sp.lineJoin == LineJoin::Miter && NearMiterLimit(corners, limit))
            continue;
        ++compared;
        auto ours = GeometryTest::Rasterize(GeometryTest::Outline(g, w, sp, 0.05f), kSize, kSize);
        ASSERT_LE(ours->maxCoverage, 64) << i;
        const auto ref = GeometryTest::CairoStroke(g, kSize, kSize, w, sp);
        double refArea = 0;
        for (uint8_t v : ref)
            refArea += v / 255.0;
        // 3% for the coarser round parts and 8 x 8 sampling, plus two pixels.
        EXPECT_LE(std::fabs(ours->Area() - refArea), 0.03 * refArea + 2.0) << "stroke " << i;
    }
    EXPECT_GT(compared, 550);
}
