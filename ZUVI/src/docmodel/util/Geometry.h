// Plane geometry of the document model in PDF user space (y grows upwards):
// single-precision value types, no heap, no errors. Division by zero is not
// guarded: a singular matrix inverts to non-finite values.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "support-proxy/SL/Geometry.h"
#include "support-proxy/SL/GeometryTypes.h"

namespace Math {

// ------------------------------------------------------------ free functions

// std::fmin and std::fmax on floats as the C library answers them, inline: a
// call into it each otherwise, eight for every box a phrase of text is
// bounded by. A NaN gives the other value; of two equal values (zeros of
// either sign) the first.
inline float LesserOf(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b < a ? b : a;
}
inline float GreaterOf(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b > a ? b : a;
}

// Half away from zero, to `decimals` places (none for decimals <= 0).
inline float Round(float value, int decimals) {
  double factor = 1.0;
  for (int i = 0; i < decimals; ++i) factor *= 10.0;
  const double v = double(value) * factor;
  const double r = v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
  return float(r / factor);
}

// Saturating: NaN gives 0, values beyond int the nearest limit.
using ::SL::Math::Ceil;
using ::SL::Math::Floor;

// Both bounds strict.
inline bool Equal(float a, float b, float tolerance) { return b - tolerance < a && a < b + tolerance; }
inline bool Less(float a, float b, float tolerance) { return a < b - tolerance; }
inline bool Great(float a, float b, float tolerance) { return a > b + tolerance; }

// Exact at multiples of 90 degrees, so quarter turns stay exact.
inline void SinCos(float angle, float& sine, float& cosine) {
  const double a = angle;
  float r = float(a - 360.0 * std::floor(a / 360.0));
  if (!(r < 360.0f)) r = 0.0f;  // a tiny negative angle rounds up to 360
  if (r == 0.0f) { sine = 0.0f; cosine = 1.0f; return; }
  if (r == 90.0f) { sine = 1.0f; cosine = 0.0f; return; }
  if (r == 180.0f) { sine = 0.0f; cosine = -1.0f; return; }
  if (r == 270.0f) { sine = -1.0f; cosine = 0.0f; return; }
  const float rad = r * 0.017453292f;
  sine = std::sin(rad);
  cosine = std::cos(rad);
}

// Tolerances of the types below.
inline constexpr float kMatrixTolerance = 0.01f;
inline constexpr float kEmptyTolerance = 0.0001f;

// ------------------------------------------------------------------- Point

struct Point {
  float x = 0.0f;
  float y = 0.0f;

  Point() = default;
  Point(float px, float py) : x(px), y(py) {}
  void Set(float px, float py) { x = px; y = py; }
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
  bool operator!=(const Point& o) const { return !(*this == o); }
  Point& operator-=(const Point& o) { x -= o.x; y -= o.y; return *this; }
  Point operator+(const Point& o) const { return Point(x + o.x, y + o.y); }
  Point operator-(const Point& o) const { return Point(x - o.x, y - o.y); }
  Point operator*(float k) const { return Point(x * k, y * k); }
  Point operator/(float k) const { return Point(x / k, y / k); }
  float Distance(const Point& o) const { return std::hypot(x - o.x, y - o.y); }

  // To the segment p1-p2, or to its nearer end beyond it.
  float DistanceToSegment(const Point& p1, const Point& p2) const {
    const float dx = p2.x - p1.x, dy = p2.y - p1.y;
    const float g = dx * (x - p1.x) + dy * (y - p1.y);
    const float len2 = dx * dx + dy * dy;
    if (g <= 0) return Distance(p1);
    if (g >= len2) return Distance(p2);
    const double t = double(g) / double(len2);
    return Distance(Point(float(p1.x + dx * t), float(p1.y + dy * t)));
  }
};

inline Point operator*(float k, const Point& p) { return p * k; }

// -------------------------------------------------------------------- Size

struct Size {
  float width = 0.0f;
  float height = 0.0f;

  Size() = default;
  Size(float w, float h) : width(w), height(h) {}
  void Set(float w, float h) { width = w; height = h; }
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
  bool operator!=(const Size& o) const { return !(*this == o); }
  // Scale in place and answer this size.
  Size& operator*(int k) { width *= float(k); height *= float(k); return *this; }
  Size& operator*(float k) { width *= k; height *= k; return *this; }
  Size& operator/(int k) { width /= float(k); height /= float(k); return *this; }
  Size& operator/(float k) { width /= k; height /= k; return *this; }
  bool IsEmpty() const { return width == 0.0f && height == 0.0f; }
};

// ------------------------------------------------------------------ Vector

class Vector {
 public:
  Vector(float x, float y) : end_(x, y) {}
  explicit Vector(const Point& p) : end_(p) {}
  Vector(const Point& start, const Point& end) : start_(start), end_(end) {}

  Point& Start() { return start_; }
  Point& End() { return end_; }
  const Point& Start() const { return start_; }
  const Point& End() const { return end_; }
  float X() const { return end_.x - start_.x; }
  float Y() const { return end_.y - start_.y; }
  float ScalarProduct(const Vector& o) const { return X() * o.X() + Y() * o.Y(); }
  float Length() const { return std::hypot(X(), Y()); }
  // In radians, not reduced to any range.
  float CrossVectorAngle(const Vector& o) const { return std::atan2(o.Y(), o.X()) - std::atan2(Y(), X()); }

  // From the origin, of length 1; a zero vector becomes all zeros.
  Vector& Normalize() {
    const float len = Length();
    if (len != 0) {
      const float nx = X() / len, ny = Y() / len;
      start_ = Point();
      end_ = Point(nx, ny);
    } else {
      start_ = end_ = Point();
    }
    return *this;
  }
  static Vector Normalize(const Vector& v) {
    Vector copy = v;
    return copy.Normalize();
  }
  // Starts at p, same components.
  void Move(const Point& p) {
    const float dx = X(), dy = Y();
    start_ = p;
    end_ = Point(p.x + dx, p.y + dy);
  }
  Vector operator-() const { return Vector(Point(-start_.x, -start_.y), Point(-end_.x, -end_.y)); }
  Vector& operator*=(float k) {
    end_ = Point(start_.x + X() * k, start_.y + Y() * k);
    return *this;
  }
  Vector operator*(float k) const {
    Vector copy = *this;
    return copy *= k;
  }
  operator Point() const { return Point(X(), Y()); }

 private:
  Point start_;
  Point end_;
};

class Tetragon;

// --------------------------------------------------------------- Rectangle

// Stored as a PDF rectangle array: left, bottom, right, top. The four-float
// constructor and Set take them as left, top, right, bottom. Either vertical
// orientation may be held: y-up (top above bottom) or y-down.
class Rectangle {
 public:
  Rectangle() = default;
  Rectangle(float l, float t, float r, float b) : left_(l), bottom_(b), right_(r), top_(t) {}
  Rectangle(const Point& corner1, const Point& corner2)
      : left_(corner1.x), bottom_(corner2.y), right_(corner2.x), top_(corner1.y) {}
  // y-down: top 0, bottom the height.
  explicit Rectangle(const Math::Size& s) : Rectangle(0.0f, 0.0f, s.width, s.height) {}
  Rectangle(float width, float height) : Rectangle(0.0f, 0.0f, width, height) {}
  Rectangle(unsigned width, unsigned height) : Rectangle(0.0f, 0.0f, float(width), float(height)) {}
  // The y-up bounding box; all zeros for no points.
  explicit Rectangle(const std::vector<Point>& points) {
    if (points.empty()) return;
    left_ = right_ = points[0].x;
    bottom_ = top_ = points[0].y;
    for (const Point& p : points) {
      left_ = std::fmin(left_, p.x);
      right_ = std::fmax(right_, p.x);
      bottom_ = std::fmin(bottom_, p.y);
      top_ = std::fmax(top_, p.y);
    }
  }

  void Set(float l, float t, float r, float b) { left_ = l; top_ = t; right_ = r; bottom_ = b; }
  void SetEmpty() { left_ = bottom_ = right_ = top_ = 0.0f; }

  float Left() const { return left_; }
  float Bottom() const { return bottom_; }
  float Right() const { return right_; }
  float Top() const { return top_; }

  // Exact, bit for bit (0 and -0 differ).
  bool operator==(const Rectangle& o) const {
    return Same(left_, o.left_) && Same(bottom_, o.bottom_) && Same(right_, o.right_) && Same(top_, o.top_);
  }
  bool operator!=(const Rectangle& o) const { return !(*this == o); }
  Rectangle& operator/=(float k) { left_ /= k; bottom_ /= k; right_ /= k; top_ /= k; return *this; }
  Rectangle& operator-=(const Point& p) { left_ -= p.x; right_ -= p.x; bottom_ -= p.y; top_ -= p.y; return *this; }
  void OffsetRect(float dx, float dy) { left_ += dx; right_ += dx; bottom_ += dy; top_ += dy; }

  bool IsEmpty() const {
    return std::fabs(right_ - left_) < kEmptyTolerance || std::fabs(top_ - bottom_) < kEmptyTolerance;
  }
  float Width() const { return std::fabs(right_ - left_); }
  float Height() const { return std::fabs(top_ - bottom_); }
  float Square() const { return std::fabs((right_ - left_) * (top_ - bottom_)); }
  Math::Size Size() const { return Math::Size(Width(), Height()); }
  Point Center() const { return Point((left_ + right_) * 0.5f, (bottom_ + top_) * 0.5f); }
  Point LeftTop() const { return Point(left_, top_); }
  Point RightTop() const { return Point(right_, top_); }
  Point LeftBottom() const { return Point(left_, bottom_); }
  Point RightBottom() const { return Point(right_, bottom_); }
  // (left, top), (right, top), (right, bottom), (left, bottom).
  void GetPoints(Point* four) const {
    if (!four) return;
    four[0] = LeftTop();
    four[1] = RightTop();
    four[2] = RightBottom();
    four[3] = LeftBottom();
  }

  Rectangle& Normalize() {
    if (left_ > right_) std::swap(left_, right_);
    if (bottom_ > top_) std::swap(bottom_, top_);
    return *this;
  }

  // Outwards to whole numbers.
  Rectangle& Round() {
    left_ = float(Floor(left_));
    right_ = float(Ceil(right_));
    if (bottom_ > top_) {
      top_ = float(Floor(top_));
      bottom_ = float(Ceil(bottom_));
    } else {
      top_ = float(Ceil(top_));
      bottom_ = float(Floor(bottom_));
    }
    return *this;
  }

  // Each side moves inwards by its amount.
  void Deflate(float l, float t, float r, float b) {
    left_ += l;
    right_ -= r;
    if (bottom_ > top_) {
      top_ += t;
      bottom_ -= b;
    } else {
      top_ -= t;
      bottom_ += b;
    }
  }
  void Deflate(float amount) { Deflate(amount, amount, amount, amount); }

  // Edges included.
  bool Inside(const Rectangle& o) const {
    if (!(left_ <= o.left_ && right_ >= o.right_)) return false;
    if (top_ > bottom_) return top_ >= o.top_ && bottom_ <= o.bottom_;
    return top_ <= o.top_ && bottom_ >= o.bottom_;
  }
  bool Inside(const Point& p) const {
    if (!(left_ <= p.x && p.x <= right_)) return false;
    if (top_ > bottom_) return bottom_ <= p.y && p.y <= top_;
    return top_ <= p.y && p.y <= bottom_;
  }
  inline bool Inside(const Tetragon& t) const;

  // Replaces this by the intersection; answers whether it is not empty.
  bool Intersect(const Rectangle& o) {
    const bool flipped = bottom_ > top_;
    float low = flipped ? top_ : bottom_;
    float high = flipped ? bottom_ : top_;
    const float o_low = std::fmin(o.bottom_, o.top_), o_high = std::fmax(o.bottom_, o.top_);
    left_ = std::fmax(left_, o.left_);
    right_ = std::fmin(right_, o.right_);
    high = std::fmin(high, o_high);
    low = std::fmax(low, o_low);
    if (left_ > right_) left_ = right_;
    if (flipped) { top_ = low; bottom_ = high; } else { bottom_ = low; top_ = high; }
    if (low > high) top_ = bottom_;
    return !IsEmpty();
  }
  bool IsIntersect(const Rectangle& o) const {
    Rectangle copy = *this;
    return copy.Intersect(o);
  }

  // The box of both; an empty side counts as nothing.
  Rectangle& Union(const Rectangle& o) {
    if (IsEmpty()) { *this = o; return *this; }
    if (o.IsEmpty()) return *this;
    const bool flipped = bottom_ > top_;
    float low = flipped ? top_ : bottom_;
    float high = flipped ? bottom_ : top_;
    left_ = LesserOf(left_, o.left_);
    right_ = GreaterOf(right_, o.right_);
    high = GreaterOf(high, GreaterOf(o.bottom_, o.top_));
    low = LesserOf(low, LesserOf(o.bottom_, o.top_));
    if (flipped) { top_ = low; bottom_ = high; } else { bottom_ = low; top_ = high; }
    if (left_ >= right_ || low >= high) SetEmpty();
    return *this;
  }
  // The plain box of both (smallest left and bottom, largest right and top),
  // zero-size rectangles included.
  Rectangle& UnionImpl(const Rectangle& o) {
    left_ = std::fmin(left_, o.left_);
    bottom_ = std::fmin(bottom_, o.bottom_);
    right_ = std::fmax(right_, o.right_);
    top_ = std::fmax(top_, o.top_);
    return *this;
  }
  static Rectangle UnionImpl(const Rectangle& a, const Rectangle& b) {
    Rectangle r = a;
    return r.UnionImpl(b);
  }

  // y-up boxes of several; all zeros for none.
  static Rectangle GetBound(const std::vector<Rectangle>& rects) {
    if (rects.empty()) return Rectangle();
    Rectangle r = rects[0];
    for (std::size_t i = 1; i < rects.size(); ++i) r.UnionImpl(rects[i]);
    return r;
  }
  static inline Rectangle GetBound(const std::vector<Tetragon>& tetragons);

  // Fits `inner` into this rectangle keeping its proportions, centred on the
  // long side; answers the scale.
  float Inscribe(Rectangle& inner) const {
    const float W = Width(), H = Height(), w = inner.Width(), h = inner.Height();
    const float ry = H / h, rx = W / w;
    float scale, nw, nh, ox, oy;
    if (ry > rx) {
      scale = rx; nw = W; nh = h * rx; ox = 0; oy = (H - h * rx) * 0.5f;
    } else {
      scale = ry; nw = w * ry; nh = H; ox = (W - w * ry) * 0.5f; oy = 0;
    }
    inner.left_ = left_ + ox;
    inner.right_ = inner.left_ + nw;
    if (top_ > bottom_) {
      inner.bottom_ = bottom_ + oy;
      inner.top_ = inner.bottom_ + nh;
    } else {
      inner.top_ = top_ + oy;
      inner.bottom_ = inner.top_ + nh;
    }
    return scale;
  }

 private:
  friend class Matrix;
  static bool Same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

  float left_ = 0.0f;
  float bottom_ = 0.0f;
  float right_ = 0.0f;
  float top_ = 0.0f;
};

// ---------------------------------------------------------------- Tetragon

class Matrix;

// Corners stored bottom-left, top-left, top-right, bottom-right (0 to 3).
class Tetragon {
 public:
  Tetragon() = default;
  Tetragon(float w, float h) : p_{Point(0, 0), Point(0, h), Point(w, h), Point(w, 0)} {}
  explicit Tetragon(const Size& s) : Tetragon(s.width, s.height) {}
  Tetragon(const Rectangle& r) { *this = r; }
  Tetragon(const Point& bl, const Point& tl, const Point& tr, const Point& br) : p_{bl, tl, tr, br} {}
  Tetragon& operator=(const Rectangle& r) {
    p_[0] = Point(r.Left(), r.Bottom());
    p_[1] = Point(r.Left(), r.Top());
    p_[2] = Point(r.Right(), r.Top());
    p_[3] = Point(r.Right(), r.Bottom());
    return *this;
  }

  Point& BottomLeft() { return p_[0]; }
  Point& TopLeft() { return p_[1]; }
  Point& TopRight() { return p_[2]; }
  Point& BottomRight() { return p_[3]; }
  const Point& BottomLeft() const { return p_[0]; }
  const Point& TopLeft() const { return p_[1]; }
  const Point& TopRight() const { return p_[2]; }
  const Point& BottomRight() const { return p_[3]; }
  Point& operator[](uint8_t i) { return p_[i]; }
  const Point& operator[](uint8_t i) const { return p_[i]; }

  float VertexDistance(uint8_t i, uint8_t j) const { return p_[i].Distance(p_[j]); }

  Rectangle Bound() const {
    float l = p_[0].x, r = p_[0].x, b = p_[0].y, t = p_[0].y;
    for (const Point& p : p_) {
      l = LesserOf(l, p.x);
      r = GreaterOf(r, p.x);
      b = LesserOf(b, p.y);
      t = GreaterOf(t, p.y);
    }
    return Rectangle(l, t, r, b);
  }
  Point Center() const { return Point((TopLeft().x + BottomRight().x) * 0.5f, (TopLeft().y + BottomRight().y) * 0.5f); }
  // Not normalised.
  Rectangle As_Rectangle() const { return Rectangle(TopLeft().x, TopLeft().y, BottomRight().x, BottomRight().y); }

  // Strictly inside; points on an edge are outside.
  bool PointInRect(const Point& p) const {
    const std::pair<const Point*, const Point*> edges[4] = {
        {&TopRight(), &TopLeft()}, {&BottomRight(), &TopRight()},
        {&BottomLeft(), &BottomRight()}, {&TopLeft(), &BottomLeft()}};
    for (const auto& [s, e] : edges) {
      const float ux = e->x - s->x, uy = e->y - s->y;
      const float dot = (p.x - s->x) * ux + (p.y - s->y) * uy;
      if (!(dot > 0 && dot < ux * ux + uy * uy)) return false;
    }
    return true;
  }

  bool IsRectIntersectRect(const Tetragon& o) const {
    for (const Point& p : p_)
      if (o.PointInRect(p)) return true;
    for (const Point& p : o.p_)
      if (PointInRect(p)) return true;
    return false;
  }

  float Distance(const Point& p) const {
    float d = p.DistanceToSegment(TopLeft(), TopRight());
    d = std::fmin(d, p.DistanceToSegment(TopRight(), BottomRight()));
    d = std::fmin(d, p.DistanceToSegment(BottomRight(), BottomLeft()));
    return std::fmin(d, p.DistanceToSegment(BottomLeft(), TopLeft()));
  }

  void Offset(float dx, float dy) {
    for (Point& p : p_) {
      p.x += dx;
      p.y += dy;
    }
  }

  static inline Tetragon Create_Line_Bound(const Point& p1, const Point& p2, float margin);
  static inline Tetragon Extend(float dx, float dy, const Matrix& m);

 private:
  Point p_[4];
};

inline bool Rectangle::Inside(const Tetragon& t) const {
  return Inside(t.BottomLeft()) && Inside(t.TopLeft()) && Inside(t.TopRight()) && Inside(t.BottomRight());
}

inline Rectangle Rectangle::GetBound(const std::vector<Tetragon>& tetragons) {
  if (tetragons.empty()) return Rectangle();
  Rectangle r = tetragons[0].Bound();
  for (std::size_t i = 1; i < tetragons.size(); ++i) r.UnionImpl(tetragons[i].Bound());
  return r;
}

// ------------------------------------------------------------- NLTransform

// The linear part of a matrix; all zeros by default.
class NLTransform {
 public:
  NLTransform() = default;
  NLTransform(float a, float b, float c, float d) : m_{a, b, c, d} {}
  explicit NLTransform(const float* four) : m_{four[0], four[1], four[2], four[3]} {}
  void GetElements(float* four) const {
    for (int i = 0; i < 4; ++i) four[i] = m_[i];
  }
  float A() const { return m_[0]; }
  float B() const { return m_[1]; }
  float C() const { return m_[2]; }
  float D() const { return m_[3]; }
  bool operator!=(const NLTransform& o) const {
    for (int i = 0; i < 4; ++i)
      if (!Equal(m_[i], o.m_[i], kEmptyTolerance)) return true;
    return false;
  }
  bool operator==(const NLTransform& o) const { return !(*this != o); }

 private:
  float m_[4] = {0, 0, 0, 0};
};

struct MatrixDecomposition {
  float scaleX = 0;
  float scaleY = 0;
  float shear = 0;
  float angle = 0;  // degrees
  bool mirrored = false;
};

// ------------------------------------------------------------------ Matrix

// A 2-D affine transform: (x, y) maps to (a*x + c*y + e, b*x + d*y + f).
// The operations that compose take `prepend`: true applies the new step
// first (in the matrix's source space), false last.
class Matrix {
 public:
  Matrix() = default;
  Matrix(float a, float b, float c, float d, float e, float f) : m_{a, b, c, d, e, f} {}
  explicit Matrix(const float* six) : m_{six[0], six[1], six[2], six[3], six[4], six[5]} {}
  explicit Matrix(const NLTransform& t) : m_{t.A(), t.B(), t.C(), t.D(), 0, 0} {}

  Matrix& Set(float a, float b, float c, float d, float e, float f) {
    *this = Matrix(a, b, c, d, e, f);
    return *this;
  }
  Matrix& Identity() { return Set(1, 0, 0, 1, 0, 0); }

  float A() const { return m_[0]; }
  float B() const { return m_[1]; }
  float C() const { return m_[2]; }
  float D() const { return m_[3]; }
  float E() const { return m_[4]; }
  float F() const { return m_[5]; }
  void GetElements(float* six) const {
    for (int i = 0; i < 6; ++i) six[i] = m_[i];
  }
  NLTransform GetNonLinerTransform() const { return NLTransform(A(), B(), C(), D()); }
  Matrix GetTranslate() const { return Matrix(1, 0, 0, 1, E(), F()); }

  Matrix GetInverse() const {
    const float k = 1.0f / (A() * D() - B() * C());
    return Matrix(D() * k, -B() * k, -C() * k, A() * k, C() * k * F() - E() * D() * k, B() * k * E() - F() * A() * k);
  }
  Matrix& operator~() {
    *this = GetInverse();
    return *this;
  }

  bool operator==(const Matrix& o) const {
    for (int i = 0; i < 6; ++i)
      if (!Equal(m_[i], o.m_[i], kMatrixTolerance)) return false;
    return true;
  }
  bool operator!=(const Matrix& o) const { return !(*this == o); }
  bool IsIdentity() const { return *this == Matrix(); }
  bool IsScaleAndRotateEqual(const Matrix& o) const {
    return A() == o.A() && B() == o.B() && C() == o.C() && D() == o.D();
  }
  bool HasScaleOrRotate() const { return A() != 1 || B() != 0 || C() != 0 || D() != 1; }

  Matrix& operator+=(const Matrix& o) {
    for (int i = 0; i < 6; ++i) m_[i] += o.m_[i];
    return *this;
  }
  Matrix& operator-=(const Matrix& o) {
    for (int i = 0; i < 6; ++i) m_[i] -= o.m_[i];
    return *this;
  }
  Matrix operator+(const Matrix& o) const { Matrix r = *this; return r += o; }
  Matrix operator-(const Matrix& o) const { Matrix r = *this; return r -= o; }
  Matrix& operator*=(float k) {
    for (float& v : m_) v *= k;
    return *this;
  }
  Matrix operator*(float k) const { Matrix r = *this; return r *= k; }

  // This transform first, then o.
  Matrix operator*(const Matrix& o) const {
    Matrix out;
    Multiply(*this, o, out);
    return out;
  }
  Matrix& operator*=(const Matrix& o) {
    Multiply(*this, o, *this);
    return *this;
  }
  // out = m1 x m2 (m1 first); out may be an input.
  static void Multiply(const Matrix& m1, const Matrix& m2, Matrix& out) {
    const Matrix a = m1, b = m2;
    out = Matrix(a.A() * b.A() + a.B() * b.C(), a.A() * b.B() + a.B() * b.D(), a.C() * b.A() + a.D() * b.C(),
                 a.C() * b.B() + a.D() * b.D(), a.E() * b.A() + a.F() * b.C() + b.E(),
                 a.E() * b.B() + a.F() * b.D() + b.F());
  }

  Matrix& Translate(float tx, float ty, bool prepend) { return Compose(Matrix(1, 0, 0, 1, tx, ty), prepend); }
  Matrix& Translate(const Point& p, bool prepend) { return Translate(p.x, p.y, prepend); }
  Matrix& Translate(const Size& s, bool prepend) { return Translate(s.width, s.height, prepend); }

  Matrix& Rotate(float angle, bool prepend) {
    float s, c;
    SinCos(angle, s, c);
    return Compose(Matrix(c, s, -s, c, 0, 0), prepend);
  }
  // About the point p.
  Matrix& Rotate(float angle, const Point& p, bool prepend) {
    float s, c;
    SinCos(angle, s, c);
    return Compose(Matrix(c, s, -s, c, (1 - c) * p.x + s * p.y, (1 - c) * p.y - s * p.x), prepend);
  }
  // By the negative angle about the rectangle's centre, moved back so that
  // at quarter turns the box keeps the rectangle's left and lower (y-up) or
  // upper (y-down) edge.
  Matrix& Rotate(float angle, const Rectangle& r, bool prepend) {
    float s, c;
    SinCos(angle, s, c);
    const Point ctr = r.Center();
    Matrix q(c, -s, s, c, (1 - c) * ctr.x - s * ctr.y, s * ctr.x + (1 - c) * ctr.y);
    Rectangle moved = r;
    q.Apply(moved);
    const float dx = r.Left() - moved.Left();
    const float dy = r.Top() > r.Bottom() ? r.Bottom() - moved.Bottom() : r.Top() - moved.Top();
    q.m_[4] += dx;
    q.m_[5] += dy;
    return Compose(q, prepend);
  }

  // Factors in percent.
  Matrix& Scale(float sx, float sy, bool prepend) { return Compose(Matrix(sx / 100, 0, 0, sy / 100, 0, 0), prepend); }
  Matrix& Scale(float s, bool prepend) { return Scale(s, s, prepend); }
  Matrix& Scale(float sx, float sy, const Point& p, bool prepend) {
    const float kx = sx / 100, ky = sy / 100;
    return Compose(Matrix(kx, 0, 0, ky, (1 - kx) * p.x, (1 - ky) * p.y), prepend);
  }
  // x' = x + shx*y, y' = shy*x + y.
  Matrix& Shear(float shx, float shy, bool prepend) { return Compose(Matrix(1, shy, shx, 1, 0, 0), prepend); }
  Matrix& Reflect(bool flip_x, bool flip_y, bool prepend) {
    return Compose(Matrix(flip_x ? -1.0f : 1.0f, 0, 0, flip_y ? -1.0f : 1.0f, 0, 0), prepend);
  }
  Matrix& PointReflect(bool flip_x, bool flip_y, const Point& p, bool prepend) {
    const float sx = flip_x ? -1.0f : 1.0f, sy = flip_y ? -1.0f : 1.0f;
    return Compose(Matrix(sx, 0, 0, sy, (1 - sx) * p.x, (1 - sy) * p.y), prepend);
  }

  // In place.
  void Apply(Point& p) const {
    const float x = p.x, y = p.y;
    p.x = A() * x + C() * y + E();
    p.y = B() * x + D() * y + F();
  }
  // The linear part only, as absolute values.
  void Apply(float& x, float& y) const {
    const float ox = x, oy = y;
    x = std::fabs(A() * ox + C() * oy);
    y = std::fabs(B() * ox + D() * oy);
  }
  void Apply(Size& s) const { Apply(s.width, s.height); }
  void Apply(Tetragon& t) const {
    for (uint8_t i = 0; i < 4; ++i) Apply(t[i]);
  }
  // Maps the corners (left, top) and (right, bottom) only and keeps the
  // rectangle's orientation: exact for scales, translations and quarter
  // turns, not a bounding box for other rotations.
  void Apply(Rectangle& r) const {
    const bool y_up = r.top_ > r.bottom_;
    Point lt(r.left_, r.top_), rb(r.right_, r.bottom_);
    Apply(lt);
    Apply(rb);
    r.left_ = lt.x;
    r.top_ = lt.y;
    r.right_ = rb.x;
    r.bottom_ = rb.y;
    if (r.left_ > r.right_) std::swap(r.left_, r.right_);
    if (y_up ? r.bottom_ > r.top_ : r.top_ > r.bottom_) std::swap(r.top_, r.bottom_);
  }

  MatrixDecomposition Decompose() const {
    MatrixDecomposition d;
    d.scaleX = std::sqrt(A() * A() + B() * B());
    const float ca = A() / d.scaleX, sa = B() / d.scaleX;
    d.angle = std::atan2(sa, ca) * 180.0f / 3.1415927f;
    const float s = ca * D() - sa * C();
    d.shear = (ca + sa) * ((C() + D() - (ca - sa) * s) / s);
    d.mirrored = s < 0;
    d.scaleY = d.mirrored ? -s : s;
    return d;
  }

 private:
  Matrix& Compose(const Matrix& n, bool prepend) {
    if (prepend)
      Multiply(n, *this, *this);
    else
      Multiply(*this, n, *this);
    return *this;
  }

  float m_[6] = {1, 0, 0, 1, 0, 0};
};

// The quadrilateral around p1-p2, lengthened by the margin at both ends and
// widened by it on both sides.
inline Tetragon Tetragon::Create_Line_Bound(const Point& p1, const Point& p2, float margin) {
  const float angle = std::atan2(p2.y - p1.y, p2.x - p1.x) * 180.0f / 3.1415927f;
  // Into the segment's frame: p1 at the origin, the segment along +x.
  Matrix to_frame;
  to_frame.Translate(-p1.x, -p1.y, false).Rotate(-angle, false);
  Point end = p2;
  to_frame.Apply(end);
  Tetragon t(Point(-margin, margin), Point(-margin, -margin), Point(end.x + margin, -margin),
             Point(end.x + margin, margin));
  ~to_frame;
  to_frame.Apply(t);
  return t;
}

// The unit square grown by dx, dy in the matrix's target units, mapped by it.
inline Tetragon Tetragon::Extend(float dx, float dy, const Matrix& m) {
  const MatrixDecomposition d = m.Decompose();
  const float mx = dx / d.scaleX, my = dy / d.scaleY;
  Tetragon t(Rectangle(Point(-mx, -my), Point(1 + mx, 1 + my)));
  m.Apply(t);
  return t;
}

// ---------------------------------------------- the C records of the tables

// Any two opposite corners in any order; the result is normalised.
inline Rectangle FromSL(const SLRectF& r) { return Rectangle(r.x1, r.y1, r.x2, r.y2).Normalize(); }
// Normalised, as (left, top, right, bottom): x1 <= x2, y1 >= y2.
inline SLRectF ToSL(const Rectangle& rect) {
  Rectangle r = rect;
  r.Normalize();
  return SLRectF{r.Left(), r.Top(), r.Right(), r.Bottom()};
}
inline Point FromSL(const SLPointF& p) { return Point(p.x, p.y); }
inline SLPointF ToSL(const Point& p) { return SLPointF{p.x, p.y}; }
// QuadPoints order: top-left, top-right, bottom-left, bottom-right.
inline Tetragon FromSL(const SLQuad& q) {
  Tetragon t;
  t.TopLeft() = FromSL(q.p1);
  t.TopRight() = FromSL(q.p2);
  t.BottomLeft() = FromSL(q.p3);
  t.BottomRight() = FromSL(q.p4);
  return t;
}
inline SLQuad ToSL(const Tetragon& t) {
  return SLQuad{ToSL(t.TopLeft()), ToSL(t.TopRight()), ToSL(t.BottomLeft()), ToSL(t.BottomRight())};
}
inline Matrix FromSL(const SLMatrix& m) { return Matrix(m.a, m.b, m.c, m.d, m.h, m.v); }
// An optional matrix: null stands for the identity.
inline Matrix FromSL(const SLMatrix* m) { return m ? FromSL(*m) : Matrix(); }
inline SLMatrix ToSL(const Matrix& m) { return SLMatrix{m.A(), m.B(), m.C(), m.D(), m.E(), m.F()}; }

}  // namespace Math
