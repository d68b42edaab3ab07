#include "support-proxy/SL/Geometry.h"

#include <algorithm>
#include <cmath>

namespace SL {

namespace {

float Distance(float ax, float ay, float bx, float by) {
  float dx = ax - bx;
  float dy = ay - by;
  return std::sqrt(dx * dx + dy * dy);
}

// Writes normalised edges into r without changing which corner holds which
// side: the low values go where r keeps its low values now, the high values
// go into the slots that are then the higher ones.
void StoreEdges(RectF& r, float left, float bottom, float right, float top) {
  (r.x2 >= r.x1 ? r.x1 : r.x2) = left;
  (r.y2 >= r.y1 ? r.y1 : r.y2) = bottom;
  (r.x1 > r.x2 ? r.x1 : r.x2) = right;
  (r.y1 > r.y2 ? r.y1 : r.y2) = top;
}

}  // namespace

float PointF::DistanceToEdge(const PointF& a, const PointF& b) const {
  float dx = b.x - a.x;
  float dy = b.y - a.y;
  float len2 = dx * dx + dy * dy;
  if (len2 == 0.0f) return Distance(x, y, a.x, a.y);
  float t = ((y - a.y) * dy + (x - a.x) * dx) / len2;
  if (t < 0.0f) return Distance(x, y, a.x, a.y);
  if (t > 1.0f) return Distance(x, y, b.x, b.y);
  return Distance(x, y, a.x + dx * t, a.y + dy * t);
}

RectF::RectF(const SLPointF* points, unsigned count) : RectF() {
  // No points would have to read one that is not there; the empty rectangle is safe.
  if (points == nullptr || count == 0) return;
  x1 = x2 = points[0].x;
  y1 = y2 = points[0].y;
  for (unsigned i = 1; i < count; ++i) {
    x1 = std::min(x1, points[i].x);
    y1 = std::min(y1, points[i].y);
    x2 = std::max(x2, points[i].x);
    y2 = std::max(y2, points[i].y);
  }
}

RectF RectF::Union(const RectF& a, const RectF& b) {
  RectF r = a;
  StoreEdges(r, std::min(std::min(a.x1, a.x2), std::min(b.x1, b.x2)),
             std::min(std::min(a.y1, a.y2), std::min(b.y1, b.y2)),
             std::max(std::max(a.x1, a.x2), std::max(b.x1, b.x2)),
             std::max(std::max(a.y1, a.y2), std::max(b.y1, b.y2)));
  return r;
}

RectF RectF::Intersect(const RectF& a, const RectF& b) {
  if (!a.HasIntersection(b)) return RectF();
  RectF r = a;
  StoreEdges(r, std::max(a.Left(), b.Left()), std::max(a.Bottom(), b.Bottom()), std::min(a.Right(), b.Right()),
             std::min(a.Top(), b.Top()));
  return r;
}

bool RectF::HasIntersection(const RectF& o) const {
  return o.Right() > Left() && o.Top() > Bottom() && Right() > o.Left() && Top() > o.Bottom();
}

bool RectF::Contains(const RectF& r) const {
  return r.Left() >= Left() && Right() >= r.Right() && r.Bottom() >= Bottom() && Top() >= r.Top();
}

bool RectF::Contains(const PointF& p) const {
  return Left() <= p.x && p.x <= Right() && Bottom() <= p.y && p.y <= Top();
}

void RectF::Inflate(float dx, float dy) {
  (x2 >= x1 ? x1 : x2) -= dx;
  (y2 >= y1 ? y1 : y2) -= dy;
  (x1 > x2 ? x1 : x2) += dx;
  (y1 > y2 ? y1 : y2) += dy;
}

namespace {
// One axis of Extend: the lower of the two coordinates takes in v from below,
// the higher from above; equal ones split, the first going down.
template <class T>
void ExtendAxis(T& first, T& second, T v) {
  T& low = second < first ? second : first;
  T& high = second < first ? first : second;
  if (v < low) low = v;
  if (high < v) high = v;
}
}  // namespace

void RectF::Extend(const PointF& p) {
  ExtendAxis(x1, x2, p.x);
  ExtendAxis(y1, y2, p.y);
}

void RectI::Extend(const SLPointI& p) {
  ExtendAxis(left, right, p.x);
  ExtendAxis(top, bottom, p.y);
}

bool RectF::operator==(const RectF& o) const {
  if (this == &o) return true;
  // min and max would let a NaN corner vanish; a NaN never compares equal.
  if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2) || std::isnan(o.x1) ||
      std::isnan(o.y1) || std::isnan(o.x2) || std::isnan(o.y2))
    return false;
  return Left() == o.Left() && Right() == o.Right() && Bottom() == o.Bottom() && Top() == o.Top();
}

bool Quad::IsRect() const {
  const SLPointF d1[2] = {p1, p4};
  const SLPointF d2[2] = {p2, p3};
  return RectF(d1, 2) == RectF(d2, 2);
}

bool Quad::Contains(const PointF& p) const {
  const SLPointF pts[4] = {p1, p2, p3, p4};
  if (!RectF(pts, 4).Contains(p)) return false;
  if (p == p1 || p == p2 || p == p3 || p == p4) return true;
  // Boundary order: p1, p2, p4, p3.
  const PointF* ring[4] = {&p1, &p2, &p4, &p3};
  for (int i = 0; i < 4; ++i) {
    float d = p.DistanceToEdge(*ring[i], *ring[(i + 1) % 4]);
    if (-0.0001f + d <= 0.0f && d + 0.0001f >= 0.0f) return true;
  }
  bool inside = false;
  for (int i = 0; i < 4; ++i) {
    const PointF& a = *ring[i];
    const PointF& b = *ring[(i + 1) % 4];
    if ((a.y > p.y) != (b.y > p.y)) {
      float cx = (p.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x;
      if (cx > p.x) inside = !inside;
    }
  }
  return inside;
}

bool Quad::HasIntersection(const RectF& r) const {
  if (r.Contains(p1) || r.Contains(p2) || r.Contains(p3) || r.Contains(p4)) return true;
  const PointF* ring[4] = {&p1, &p2, &p4, &p3};
  // Sides of r from its stored corners, as they stand.
  const PointF side[4][2] = {{{r.x1, r.y1}, {r.x2, r.y1}},
                             {{r.x2, r.y1}, {r.x2, r.y2}},
                             {{r.x2, r.y2}, {r.x1, r.y2}},
                             {{r.x1, r.y2}, {r.x1, r.y1}}};
  for (int i = 0; i < 4; ++i) {
    const PointF& a = *ring[i];
    const PointF& b = *ring[(i + 1) % 4];
    if (r.Contains(a) || r.Contains(b)) return true;
    float dx = b.x - a.x;
    float dy = b.y - a.y;
    for (const auto& s : side) {
      float ex = s[1].x - s[0].x;
      float ey = s[1].y - s[0].y;
      float den = dx * ey - dy * ex;
      if (den == 0.0f) continue;
      float tn = ex * (a.y - s[0].y) - (a.x - s[0].x) * ey;
      double t = static_cast<double>(tn) / static_cast<double>(den);
      if (t < 0.0 || t > 1.0) continue;
      float un = (a.y - s[0].y) * dx - (a.x - s[0].x) * dy;
      double u = static_cast<double>(un) / static_cast<double>(den);
      if (u >= 0.0 && u <= 1.0) return true;
    }
  }
  return false;
}

bool Matrix::operator==(const Matrix& o) const {
  if (this == &o) return true;
  const float mine[6] = {a, b, c, d, h, v};
  const float theirs[6] = {o.a, o.b, o.c, o.d, o.h, o.v};
  for (int i = 0; i < 6; ++i) {
    if (!(mine[i] >= theirs[i] - 0.0001f && theirs[i] + 0.0001f >= mine[i])) return false;
  }
  return true;
}

Matrix Matrix::operator*(const Matrix& o) const {
  const double A = o.a, B = o.b, C = o.c, D = o.d, H = o.h, V = o.v;
  return Matrix(static_cast<float>(a * A + b * C), static_cast<float>(a * B + b * D),
                static_cast<float>(c * A + d * C), static_cast<float>(c * B + d * D),
                static_cast<float>(h * A + v * C + H), static_cast<float>(h * B + v * D + V));
}

bool Matrix::Invert(Matrix* out) const {
  float det = a * d - b * c;
  if (-1.1920929e-7f < det && det < 1.1920929e-7f) return false;
  if (out == nullptr) return true;
  double r = 1.0 / static_cast<double>(det);
  Matrix inv(static_cast<float>(d * r), static_cast<float>(-b * r), static_cast<float>(-c * r),
             static_cast<float>(a * r), static_cast<float>(c * r * v - d * r * h),
             static_cast<float>(b * r * h - a * r * v));
  *out = inv;
  return true;
}

PointF Matrix::MapPoint(const PointF& p) const {
  const double px = p.x, py = p.y;
  return PointF(static_cast<float>((a * px + c * py) + h), static_cast<float>((b * px + d * py) + v));
}

RectF Matrix::MapRect(const RectF& r) const {
  const SLPointF corners[4] = {MapPoint({r.x1, r.y1}), MapPoint({r.x2, r.y1}), MapPoint({r.x2, r.y2}),
                               MapPoint({r.x1, r.y2})};
  return RectF(corners, 4);
}

Quad Matrix::MapQuad(const Quad& q) const {
  return Quad(MapPoint(q.p1), MapPoint(q.p2), MapPoint(q.p3), MapPoint(q.p4));
}

}  // namespace SL
