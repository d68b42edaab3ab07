// Straight lines a*x + b*y + c = 0 of the book's fold geometry.
#pragma once

#include "support-proxy/SL/Geometry.h"

namespace SL {

struct LineExt {
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
};

// Lines whose determinant lies within this of zero count as parallel.
inline constexpr float kLineParallelEpsilon = 0.0001f;

// False for parallel lines (out untouched); otherwise true, and out, when
// given, receives the crossing point.
inline bool LineIntersect(const LineExt& l1, const LineExt& l2, PointF* out) {
  const float det = l1.a * l2.b - l1.b * l2.a;
  if (det >= -kLineParallelEpsilon && det <= kLineParallelEpsilon) return false;
  if (out) {
    out->x = (l1.b * l2.c - l2.b * l1.c) / det;
    out->y = (l2.a * l1.c - l1.a * l2.c) / det;
  }
  return true;
}

}  // namespace SL
