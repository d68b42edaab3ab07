// Plane geometry of the document model in PDF user space (y grows upwards):
// single-precision value types, no heap, no errors.
#pragma once

#include <cmath>

namespace Math {

struct Point {
  float x = 0.0f;
  float y = 0.0f;

  Point() = default;
  Point(float px, float py) : x(px), y(py) {}
  void Set(float px, float py) { x = px; y = py; }
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
  bool operator!=(const Point& o) const { return !(*this == o); }
  float Distance(const Point& o) const { return std::hypot(x - o.x, y - o.y); }
};

struct Size {
  float width = 0.0f;
  float height = 0.0f;

  Size() = default;
  Size(float w, float h) : width(w), height(h) {}
  void Set(float w, float h) { width = w; height = h; }
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
  bool operator!=(const Size& o) const { return !(*this == o); }
  bool IsEmpty() const { return width == 0.0f && height == 0.0f; }
};

// Stored as a PDF rectangle array: left, bottom, right, top. The four-float
// constructor takes them as left, top, right, bottom.
class Rectangle {
 public:
  Rectangle() = default;
  Rectangle(float l, float t, float r, float b) : left_(l), bottom_(b), right_(r), top_(t) {}
  Rectangle(unsigned width, unsigned height)
      : left_(0), bottom_(float(height)), right_(float(width)), top_(0) {}

  void Set(float l, float t, float r, float b) { left_ = l; top_ = t; right_ = r; bottom_ = b; }

  float Left() const { return left_; }
  float Bottom() const { return bottom_; }
  float Right() const { return right_; }
  float Top() const { return top_; }

  float Width() const { return std::fabs(right_ - left_); }
  float Height() const { return std::fabs(top_ - bottom_); }
  Math::Size Size() const { return Math::Size(Width(), Height()); }
  bool IsEmpty() const { return Width() < 0.0001f || Height() < 0.0001f; }
  Point Center() const { return Point((left_ + right_) * 0.5f, (bottom_ + top_) * 0.5f); }

  Rectangle& Normalize() {
    if (left_ > right_) std::swap(left_, right_);
    if (bottom_ > top_) std::swap(bottom_, top_);
    return *this;
  }

  // Exact, bit for bit.
  bool operator==(const Rectangle& o) const {
    return Same(left_, o.left_) && Same(bottom_, o.bottom_) && Same(right_, o.right_) &&
           Same(top_, o.top_);
  }
  bool operator!=(const Rectangle& o) const { return !(*this == o); }

 private:
  static bool Same(float a, float b) { return std::signbit(a) == std::signbit(b) && a == b; }

  float left_ = 0.0f;
  float bottom_ = 0.0f;
  float right_ = 0.0f;
  float top_ = 0.0f;
};

// A 2-D affine transform: (x, y) maps to (a*x + c*y + e, b*x + d*y + f).
class Matrix {
 public:
  Matrix() = default;
  Matrix(float a, float b, float c, float d, float e, float f) : m_{a, b, c, d, e, f} {}
  explicit Matrix(const float* six) : m_{six[0], six[1], six[2], six[3], six[4], six[5]} {}

  float A() const { return m_[0]; }
  float B() const { return m_[1]; }
  float C() const { return m_[2]; }
  float D() const { return m_[3]; }
  float E() const { return m_[4]; }
  float F() const { return m_[5]; }
  void GetElements(float* six) const {
    for (int i = 0; i < 6; ++i) six[i] = m_[i];
  }

  // This transform first, then o.
  Matrix operator*(const Matrix& o) const {
    return Matrix(A() * o.A() + B() * o.C(), A() * o.B() + B() * o.D(),
                  C() * o.A() + D() * o.C(), C() * o.B() + D() * o.D(),
                  E() * o.A() + F() * o.C() + o.E(), E() * o.B() + F() * o.D() + o.F());
  }

  Point Apply(const Point& p) const {
    return Point(A() * p.x + C() * p.y + E(), B() * p.x + D() * p.y + F());
  }

 private:
  float m_[6] = {1, 0, 0, 1, 0, 0};
};

}  // namespace Math
