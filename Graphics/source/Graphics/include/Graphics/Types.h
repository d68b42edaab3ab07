#pragma once

#include <Graphics/Export.h>

namespace Graphics {

template <typename T>
struct Point {
    T x{};
    T y{};

    Point() = default;
    Point(T x_, T y_) : x(x_), y(y_) {}
    bool operator==(const Point&) const = default;
};

template <typename T>
struct Size {
    T width{};
    T height{};

    Size() = default;
    Size(T w, T h) : width(w), height(h) {}
    bool operator==(const Size&) const = default;
};

// Edges, not origin and extent; nothing ever normalises a rectangle behind
// the caller's back.
template <typename T>
struct Rect {
    T left{};
    T top{};
    T right{};
    T bottom{};

    Rect() = default;
    Rect(T l, T t, T r, T b) : left(l), top(t), right(r), bottom(b) {}
    T Width() const { return right - left; }
    T Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// Maps (x, y) to (m11·x + m21·y + dx, m12·x + m22·y + dy).
struct GRAPHICS_API Matrix {
    float m11 = 1.0f;
    float m12 = 0.0f;
    float m21 = 0.0f;
    float m22 = 1.0f;
    float dx = 0.0f;
    float dy = 0.0f;

    Matrix() = default;
    Matrix(float a11, float a12, float a21, float a22, float tx, float ty)
        : m11(a11), m12(a12), m21(a21), m22(a22), dx(tx), dy(ty) {}

    static Matrix Identity() { return Matrix(); }
    static Matrix Translation(float tx, float ty) { return Matrix(1, 0, 0, 1, tx, ty); }
    static Matrix Scale(float sx, float sy) { return Matrix(sx, 0, 0, sy, 0, 0); }

    // Exact comparison with (1, 0, 0, 1, 0, 0): a matrix that is only
    // nearly the identity still goes through the transforming paths.
    bool IsIdentity() const;

    // This matrix first, then `then`.
    Matrix Then(const Matrix& then) const;

    Point<float> TransformPoint(const Point<float>& p) const;

    // The identity hands the rectangle back untouched (even a reversed one);
    // any other matrix gives the bound of the four mapped corners.
    Rect<float> TransformRect(const Rect<float>& r) const;

    bool operator==(const Matrix&) const = default;
};

}  // namespace Graphics
