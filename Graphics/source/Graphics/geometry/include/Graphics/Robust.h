#pragma once

#include <Graphics/Export.h>
#include <Graphics/Types.h>

namespace Graphics {
namespace Robust {

// Oriented in sweep order by the scanner: start before end.
struct LineSegment {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The crossing of two segments A and B, kept as the segments themselves so
// that every comparison can be made on the exact crossing point. d, tNum,
// uNum, yMin and yMax are double approximations (the bounds are exact) for
// placing the point and for quick rejections; no predicate trusts them.
struct Intersection {
    double ax0 = 0, ay0 = 0, ax1 = 0, ay1 = 0;
    double bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    double d = 0;
    double tNum = 0;
    double uNum = 0;
    double yMin = 0;
    double yMax = 0;
};

// A scanner position: a point, or the crossing of an Intersection when
// intersection is set.
struct Position {
    Point<double> point;
    const Intersection* intersection = nullptr;
};

// Every answer is the sign of the exact value of the expression: a
// floating-point evaluation with a running error bound decides when it can,
// big-integer arithmetic otherwise.

// Sweep order: -1 when a comes first (smaller y, then smaller x), 0 same, 1.
GRAPHICS_API int ComparePoints(const Point<double>& a, const Point<double>& b);
GRAPHICS_API int CompareIntersectionAndPoint(const Intersection& i, const Point<double>& p);
GRAPHICS_API int CompareIntersections(const Intersection& i, const Intersection& j);
GRAPHICS_API int ComparePositions(const Position& a, const Position& b);

// Side of a point against the line through L: -1 left (smaller x for a line
// going down the sweep), 1 right, 0 on the line.
GRAPHICS_API int LocatePointByLine(const LineSegment& l, const Point<double>& p);
GRAPHICS_API int LocateIntersectionByLine(const LineSegment& l, const Intersection& i);
GRAPHICS_API int LocatePositionByLine(const LineSegment& l, const Position& p);
// Side of c against the line from a to b, with the convention of
// LocatePointByLine; any of the three may be a crossing.
GRAPHICS_API int OrientPositions(const Position& a, const Position& b, const Position& c);

// True when the closed segments meet at one point (end points included);
// parallel, collinear and degenerate segments never do. Fills *out.
GRAPHICS_API bool Intersect(const LineSegment& a, const LineSegment& b, Intersection* out);

// The double approximation of the crossing point.
GRAPHICS_API Point<double> IntersectionPoint(const Intersection& i);

}  // namespace Robust
}  // namespace Graphics
