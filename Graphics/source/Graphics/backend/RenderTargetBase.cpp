/*
 * Holds the parts of a drawing back end that need no device: glyph runs gathered into one
 * geometry, and transform changes built on the virtual GetTransform and SetTransform. Each change
 * is multiplied in ahead of the current matrix, so it acts in user space.
 */
#include <Graphics/RenderTargetBase.h>

#include <cmath>

namespace Graphics {

RenderTargetBase::~RenderTargetBase() = default;

std::shared_ptr<Geometry> GlyphRunOutline(const std::vector<GlyphItem>& glyphs) {
    auto run = std::make_shared<Geometry>();
    for (const GlyphItem& glyph : glyphs)
        if (glyph.outline)
            glyph.outline->Transform(glyph.matrix, run);
    run->SetFillRule(FillRule::NonZero);
    return run;
}

void RenderTargetBase::FillGlyphs(const std::vector<GlyphItem>& glyphs, const std::shared_ptr<Brush>& brush) {
    const std::shared_ptr<Geometry> run = GlyphRunOutline(glyphs);
    if (!run->IsEmpty())
        FillTextGeometry(run, brush);
}

// Only the origin that the base GetDeviceOrigin already reports is accepted.
bool RenderTargetBase::SetDeviceOrigin(const Point<int>& origin) { return origin.x == 0 && origin.y == 0; }

void RenderTargetBase::MultiplyTransform(const Matrix& m) {
    if (m.IsIdentity())
        return;
    const Matrix t = GetTransform();
    // The same product as m.Then(t).
    SetTransform(Matrix(m.m11 * t.m11 + m.m12 * t.m21, m.m11 * t.m12 + m.m12 * t.m22,
                        m.m21 * t.m11 + m.m22 * t.m21, m.m21 * t.m12 + m.m22 * t.m22,
                        m.dx * t.m11 + m.dy * t.m21 + t.dx, m.dx * t.m12 + m.dy * t.m22 + t.dy));
}

void RenderTargetBase::ScaleTransform(float sx, float sy) {
    if (sx == 1.0f && sy == 1.0f)
        return;
    const Matrix t = GetTransform();
    // dx and dy stay, because scaling leaves the user-space origin where it is.
    SetTransform(Matrix(sx * t.m11, sx * t.m12, sy * t.m21, sy * t.m22, t.dx, t.dy));
}

void RenderTargetBase::TranslateTransform(float tx, float ty) {
    if (tx == 0.0f && ty == 0.0f)
        return;
    const Matrix t = GetTransform();
    // The offset goes through the current matrix: under a scale of 2, a move by 5 adds 10 to dx.
    SetTransform(Matrix(t.m11, t.m12, t.m21, t.m22, tx * t.m11 + ty * t.m21 + t.dx, tx * t.m12 + ty * t.m22 + t.dy));
}

void RenderTargetBase::RotateTransform(float angle) {
    // 2π as a float; only angles at or above it are reduced.
    constexpr float kTwoPi = 6.2831855f;
    // The divisor is the exact value of the float kTwoPi, so one full turn reduces to 0 and
    // returns below as an identity.
    if (angle >= kTwoPi)
        angle = static_cast<float>(std::fmod(static_cast<double>(angle), 6.2831854820251465));
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    if (c == 1.0f && s == 0.0f)
        return;
    const Matrix t = GetTransform();
    SetTransform(Matrix(c * t.m11 + s * t.m21, c * t.m12 + s * t.m22, c * t.m21 - s * t.m11, c * t.m22 - s * t.m12,
                        t.dx, t.dy));
}

}  // namespace Graphics
