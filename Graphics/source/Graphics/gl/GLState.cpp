/*
 * Copies a sub-target's drawing state for saving and restoring, and gathers clip geometry in a
 * clipping object made on first use.
 */
#include <Graphics/GLClipping.h>
#include <Graphics/GLState.h>

namespace Graphics {

std::shared_ptr<GLState> GLState::Clone() const {
    auto copy = std::make_shared<GLState>(device);
    copy->blendMode = blendMode;
    copy->transform = transform;
    copy->interpolationMode = interpolationMode;
    copy->strokeAdjustment = strokeAdjustment;
    copy->glyphGrid = glyphGrid;
    // Clipping is copied in depth because ClipGeometry adds to it in place, which would alter
    // saved states. The masks can be shared.
    if (clipping)
        copy->clipping = clipping->Clone();
    copy->opacityMask = opacityMask;
    copy->shapeMask = shapeMask;
    return copy;
}

// Combines the state's transform with m, the transform being applied first. A scale by 2 followed
// by a shift of 5 takes x = 3 to 11.
Matrix GLState::ClipMatrix(const Matrix& m) const {
    const Matrix& s = transform;
    return Matrix(s.m11 * m.m11 + s.m12 * m.m21, s.m11 * m.m12 + s.m12 * m.m22, s.m21 * m.m11 + s.m22 * m.m21,
                  s.m21 * m.m12 + s.m22 * m.m22, s.dx * m.m11 + s.dy * m.m21 + m.dx,
                  s.dx * m.m12 + s.dy * m.m22 + m.dy);
}

void GLState::ClipGeometry(const std::shared_ptr<Geometry>& geometry, const Matrix& m) {
    if (!clipping)
        clipping = std::make_shared<GLClipping>(device);
    clipping->AddGeometry(ClipMatrix(m), geometry);
}

}  // namespace Graphics
