// Single-precision plane geometry shared by every module: points, rectangles
// given by two opposite corners in any order, quadrilaterals and 2-D affine
// matrices. Value types and pure functions only; nothing allocates or fails.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "support-proxy/SL/GeometryTypes.h"

namespace SL {

struct PointF : SLPointF {
  constexpr PointF() : SLPointF{0.0f, 0.0f} {}
  constexpr PointF(float px, float py) : SLPointF{px, py} {}
  constexpr PointF(const SLPointF& p) : SLPointF(p) {}

  // Distance from this point to the segment a-b (to the nearer end beyond it).
  float DistanceToEdge(const PointF& a, const PointF& b) const;

  bool operator==(const PointF& o) const { return x == o.x && y == o.y; }
};

struct RectF : SLRectF {
  constexpr RectF() : SLRectF{0.0f, 0.0f, 0.0f, 0.0f} {}
  constexpr RectF(float ax1, float ay1, float ax2, float ay2) : SLRectF{ax1, ay1, ax2, ay2} {}
  constexpr RectF(const SLRectF& r) : SLRectF(r) {}
  // Bounding rectangle of count points, stored ordered; (0, 0, 0, 0) for none.
  RectF(const SLPointF* points, unsigned count);

  float Left() const { return x1 < x2 ? x1 : x2; }
  float Right() const { return x1 < x2 ? x2 : x1; }
  float Bottom() const { return y1 < y2 ? y1 : y2; }
  float Top() const { return y1 < y2 ? y2 : y1; }

  // Both keep the corner order of a.
  static RectF Union(const RectF& a, const RectF& b);
  static RectF Intersect(const RectF& a, const RectF& b);

  // Strict overlap: rectangles that only touch along an edge do not intersect.
  bool HasIntersection(const RectF& other) const;
  // Edges included.
  bool Contains(const RectF& r) const;
  bool Contains(const PointF& p) const;
  // Grows by dx on the left and right and by dy at the bottom and top.
  void Inflate(float dx, float dy);
  // Grows to take in the point, keeping the corner order; of two equal
  // coordinates the first corner takes the smaller value.
  void Extend(const PointF& p);

  // Equal normalised edges, compared exactly.
  bool operator==(const RectF& other) const;
  bool operator!=(const RectF& other) const { return !(*this == other); }
};

struct PointI : SLPointI {
  constexpr PointI() : SLPointI{0, 0} {}
  constexpr PointI(int32_t px, int32_t py) : SLPointI{px, py} {}
  constexpr PointI(const SLPointI& p) : SLPointI(p) {}
};

// Whole-pixel rectangle given by two opposite corners in any order.
struct RectI : SLRectI {
  constexpr RectI() : SLRectI{0, 0, 0, 0} {}
  constexpr RectI(int32_t l, int32_t t, int32_t r, int32_t b) : SLRectI{l, t, r, b} {}
  constexpr RectI(const SLRectI& r) : SLRectI(r) {}
  // As RectF::Extend: left and top are the first corner.
  void Extend(const SLPointI& p);
};

struct Quad {
  PointF p1;
  PointF p2;
  PointF p3;
  PointF p4;

  constexpr Quad() = default;
  constexpr Quad(const PointF& a, const PointF& b, const PointF& c, const PointF& d)
      : p1(a), p2(b), p3(c), p4(d) {}
  Quad(const SLQuad& q) : p1(q.p1), p2(q.p2), p3(q.p3), p4(q.p4) {}
  operator SLQuad() const { return SLQuad{p1, p2, p3, p4}; }

  bool IsRect() const;
  // Inside or on the boundary (within 0.0001).
  bool Contains(const PointF& p) const;
  // Whether an edge of the quad touches the rectangle or a corner lies in it.
  bool HasIntersection(const RectF& r) const;
};

struct Matrix : SLMatrix {
  constexpr Matrix() : SLMatrix{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f} {}
  constexpr Matrix(float ma, float mb, float mc, float md, float mh, float mv)
      : SLMatrix{ma, mb, mc, md, mh, mv} {}
  constexpr Matrix(const SLMatrix& m) : SLMatrix(m) {}

  // Equal within 0.0001 per element.
  bool operator==(const Matrix& other) const;
  bool operator!=(const Matrix& other) const { return !(*this == other); }
  // This matrix followed by other.
  Matrix operator*(const Matrix& other) const;
  // False when the matrix is singular; out is then untouched. A null out only
  // asks whether the matrix can be inverted; out may be this matrix.
  bool Invert(Matrix* out) const;

  PointF MapPoint(const PointF& p) const;
  RectF MapRect(const RectF& r) const;
  Quad MapQuad(const Quad& q) const;
};

// Whole pixels from coordinates: NaN gives 0, values beyond int the nearest
// limit, so a damaged box never becomes an undefined conversion.
namespace Math {
namespace detail {
inline int ClampToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return int(v);
}
}  // namespace detail

inline int Floor(float value) { return detail::ClampToInt(std::floor(double(value))); }
inline int Ceil(float value) { return detail::ClampToInt(std::ceil(double(value))); }
// Toward zero.
inline int Trunc(float value) { return detail::ClampToInt(std::trunc(double(value))); }
}  // namespace Math

}  // namespace SL
