/*
 * Inverts affine matrices and tests them for infinite or NaN entries.
 */
#include <Graphics/SwTypes.h>

#include <cmath>

namespace Graphics {

Matrix InverseMatrix(const Matrix& m) {
    // A zero determinant is not caught here: the divisions then give infinities or NaN, which
    // IsFiniteMatrix detects.
    const float det = m.m11 * m.m22 - m.m12 * m.m21;
    return Matrix(m.m22 / det, -m.m12 / det, -m.m21 / det, m.m11 / det, (m.m21 * m.dy - m.m22 * m.dx) / det,
                  (m.m12 * m.dx - m.m11 * m.dy) / det);
}

bool IsFiniteMatrix(const Matrix& m) {
    return std::isfinite(m.m11) && std::isfinite(m.m12) && std::isfinite(m.m21) && std::isfinite(m.m22) &&
           std::isfinite(m.dx) && std::isfinite(m.dy);
}

}  // namespace Graphics
