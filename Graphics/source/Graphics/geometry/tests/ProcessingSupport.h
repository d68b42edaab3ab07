/*
 * Produces test fills and works out independently what they should cover. A Figures value is the
 * common currency: RandomFigures or a test builds it, ToGeometry turns it into the Geometry to
 * process, and InsideOracle judges single points from the same list. DistanceToEdges tells how far
 * a sample point is from the outline, on which the winding count's reliability depends. The
 * generators draw from the caller's engine, so adding or dropping one draw changes the inputs that
 * follow under the same seed.
 */
#pragma once

// Inputs and oracles for the tessellator and Boolean tests: polygons as
// plain point lists, an independent winding count, and seeded generators.

#include <Graphics/Geometry.h>
#include <Graphics/Robust.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace GeometryTest {

using Poly = std::vector<Graphics::Point<float>>;

// Polygons close implicitly: the oracles join the last point to the first by index modulo size, so
// the first point need not be repeated.
struct Figures {
    std::vector<Poly> polygons;
    Graphics::FillRule::Enum rule = Graphics::FillRule::NonZero;
};

inline std::shared_ptr<Graphics::Geometry> ToGeometry(const Figures& f) {
    auto g = std::make_shared<Graphics::Geometry>();
    g->SetFillRule(f.rule);
    for (const Poly& p : f.polygons) {
        // p[0] needs at least one point; the oracles' loops run zero times for an empty polygon,
        // so both sides ignore it.
        if (p.empty())
            continue;
        g->BeginFigure(p[0]);
        for (size_t i = 1; i < p.size(); ++i)
            g->LineTo(p[i]);
        g->EndFigureClose();
    }
    return g;
}

// Winding number by crossings of a ray towards +x; the test points lie far
// from every edge, so double arithmetic decides every side correctly.
inline int WindingNumber(const Figures& f, double x, double y) {
    int w = 0;
    for (const Poly& p : f.polygons) {
        for (size_t i = 0; i < p.size(); ++i) {
            const double ax = p[i].x, ay = p[i].y;
            const double bx = p[(i + 1) % p.size()].x, by = p[(i + 1) % p.size()].y;
            // A NaN or infinite point takes both edges meeting at it out of the count.
            if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by))
                continue;
            // Positive when the point lies left of a to b with y up. For the edge (10,0) to
            // (10,10) and the point (0,5) it is 100, so the ray meets an upward edge and w gains
            // 1.
            const double isLeft = (bx - ax) * (y - ay) - (x - ax) * (by - ay);
            // Half-open in y: a vertex exactly at the ray's height is not counted twice where an
            // outline passes through it, and horizontal edges never count.
            if (ay <= y) {
                if (by > y && isLeft > 0)
                    ++w;
            } else if (by <= y && isLeft < 0) {
                --w;
            }
        }
    }
    return w;
}

inline bool InsideOracle(const Figures& f, double x, double y) {
    const int w = WindingNumber(f, x, y);
    return f.rule == Graphics::FillRule::EvenOdd ? (w & 1) != 0 : w != 0;
}

inline double DistanceToEdges(const Figures& f, double x, double y) {
    // Stays infinite when there are no edges.
    double best = std::numeric_limits<double>::infinity();
    for (const Poly& p : f.polygons)
        for (size_t i = 0; i < p.size(); ++i) {
            const double ax = p[i].x, ay = p[i].y;
            const double bx = p[(i + 1) % p.size()].x, by = p[(i + 1) % p.size()].y;
            const double dx = bx - ax, dy = by - ay;
            const double len2 = dx * dx + dy * dy;
            // A zero-length edge is measured as its single point, avoiding 0/0.
            double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0.0;
            // Keeps the nearest point on the segment: for (0,0) to (10,0) and the point (13,4), t
            // falls from 1.3 to 1 and the distance is 5.
            t = std::clamp(t, 0.0, 1.0);
            // A NaN distance leaves best as it was, because best is std::min's first argument.
            best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
        }
    return best;
}

inline double Perimeter(const Figures& f) {
    double s = 0;
    for (const Poly& p : f.polygons)
        for (size_t i = 0; i < p.size(); ++i)
            s += std::hypot(double(p[(i + 1) % p.size()].x) - p[i].x, double(p[(i + 1) % p.size()].y) - p[i].y);
    return s;
}

// A simple polygon: random radii around a centre, angles in order.
inline Poly StarPolygon(std::mt19937& rng, int n, double cx, double cy, double rMin, double rMax) {
    std::uniform_real_distribution<double> ang(0, 2 * M_PI), rad(rMin, rMax);
    // Simple only when the centre is inside: no gap between angles of half
    // a turn or more.
    std::vector<double> angles(static_cast<size_t>(std::max(n, 3)));
    for (bool ok = false; !ok;) {
        for (double& a : angles)
            a = ang(rng);
        std::sort(angles.begin(), angles.end());
        // The gap across the turn's end: angles 0.1, 1 and 2 leave about 4.38, more than pi, so
        // all are drawn again.
        ok = angles.front() + 2 * M_PI - angles.back() < M_PI;
        for (size_t i = 1; i < angles.size(); ++i)
            ok = ok && angles[i] - angles[i - 1] < M_PI;
    }
    Poly p;
    for (double a : angles) {
        const double r = rad(rng);
        p.emplace_back(float(cx + r * std::cos(a)), float(cy + r * std::sin(a)));
    }
    return p;
}

// StarPolygon's rising angles wind +1 inside; reversing makes that -1.
inline Poly Reversed(Poly p) {
    std::reverse(p.begin(), p.end());
    return p;
}

// Seeded random and adversarial inputs with coordinates in 0..1000.
inline Figures RandomFigures(std::mt19937& rng, int kind, int fanMax = 60) {
    Figures f;
    f.rule = (rng() & 1) ? Graphics::FillRule::EvenOdd : Graphics::FillRule::NonZero;
    std::uniform_real_distribution<float> coord(0, 1000);
    std::uniform_int_distribution<int> count(3, 9);
    switch (kind % 6) {
        case 0: {  // self-crossing polygons
            const int figures = 1 + int(rng() % 2);
            for (int k = 0; k < figures; ++k) {
                Poly p;
                for (int i = count(rng); i > 0; --i)
                    p.emplace_back(coord(rng), coord(rng));
                f.polygons.push_back(p);
            }
            break;
        }
        case 1: {  // grid points: coincident and collinear edges, repeated points
            std::uniform_int_distribution<int> g(0, 4);
            for (int k = 1 + int(rng() % 3); k > 0; --k) {
                Poly p;
                for (int i = count(rng); i > 0; --i)
                    p.emplace_back(float(g(rng) * 250), float(g(rng) * 250));
                f.polygons.push_back(p);
            }
            break;
        }
        case 2: {  // a polygon with holes, either orientation
            f.polygons.push_back(StarPolygon(rng, count(rng) + 3, 500, 500, 300, 480));
            for (int k = 1 + int(rng() % 2); k > 0; --k) {
                Poly hole = StarPolygon(rng, count(rng), 400 + coord(rng) / 5, 400 + coord(rng) / 5, 20, 150);
                // A hole kept in the outer direction winds to 2, filled under NonZero but empty
                // under EvenOdd; a reversed one winds to 0, empty under both.
                f.polygons.push_back((rng() & 1) ? Reversed(hole) : hole);
            }
            break;
        }
        case 3: {  // duplicated figures
            Poly p;
            for (int i = count(rng); i > 0; --i)
                p.emplace_back(coord(rng), coord(rng));
            f.polygons.push_back(p);
            // A plain copy doubles every winding number, so EvenOdd fills nothing; a reversed copy
            // cancels it to 0 under either rule.
            f.polygons.push_back((rng() & 1) ? Reversed(p) : p);
            break;
        }
        case 4: {  // edges through one point (exactly, as diameters, or nearly)
            const bool exact = rng() & 1;
            // With the default 60 this gives 20 to 59 diameters, two points each. fanMax must be
            // at least 1, or the remainder divides by zero.
            const int n = fanMax / 3 + int(rng() % uint32_t(fanMax - fanMax / 3));
            Poly p;
            std::uniform_real_distribution<float> jitter(-0.01f, 0.01f);
            for (int i = 0; i < n; ++i) {
                const float x = coord(rng), y = coord(rng);
                p.emplace_back(x, y);
                // Mirrors the point through (500,500): (200,700) pairs with (800,300).
                p.emplace_back(1000 - x + (exact ? 0 : jitter(rng)), 1000 - y + (exact ? 0 : jitter(rng)));
            }
            f.polygons.push_back(p);
            break;
        }
        default: {  // simple polygons, overlapping
            for (int k = 1 + int(rng() % 2); k > 0; --k)
                f.polygons.push_back(StarPolygon(rng, count(rng), 300 + coord(rng) / 2.5f, 300 + coord(rng) / 2.5f,
                                                 50, 300));
            break;
        }
    }
    return f;
}

}  // namespace GeometryTest
