/*
 * Affine matrix arithmetic for row vectors: a point stands to the left of the matrix, so a.Then(b)
 * applies a first and b second.
 */
#include <Graphics/Types.h>

#include <algorithm>

namespace Graphics {

bool Matrix::IsIdentity() const {
    return m11 == 1.0f && m12 == 0.0f && m21 == 0.0f && m22 == 1.0f && dx == 0.0f && dy == 0.0f;
}

// Scaling by 2, then moving by 10, takes x = 3 to 16; the other order gives 26.
Matrix Matrix::Then(const Matrix& b) const {
    return Matrix(m11 * b.m11 + m12 * b.m21, m11 * b.m12 + m12 * b.m22, m21 * b.m11 + m22 * b.m21,
                  m21 * b.m12 + m22 * b.m22, dx * b.m11 + dy * b.m21 + b.dx, dx * b.m12 + dy * b.m22 + b.dy);
}

Point<float> Matrix::TransformPoint(const Point<float>& p) const {
    return Point<float>(m11 * p.x + m21 * p.y + dx, m12 * p.x + m22 * p.y + dy);
}

Rect<float> Matrix::TransformRect(const Rect<float>& r) const {
    // An identity returns the rectangle untouched, even with its edges reversed; the path below
    // puts them in order and gives the upright box around the four mapped corners.
    if (IsIdentity())
        return r;
    const Point<float> corners[4] = {TransformPoint({r.left, r.top}), TransformPoint({r.right, r.top}),
                                     TransformPoint({r.right, r.bottom}), TransformPoint({r.left, r.bottom})};
    Rect<float> out(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
    for (const auto& c : corners) {
        out.left = std::min(out.left, c.x);
        out.top = std::min(out.top, c.y);
        out.right = std::max(out.right, c.x);
        out.bottom = std::max(out.bottom, c.y);
    }
    return out;
}

}  // namespace Graphics
