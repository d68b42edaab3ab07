#pragma once

#include <Graphics/Gradient.h>
#include <Graphics/SwColorSource.h>
#include <Graphics/SwTriMesh.h>

#include <cstdint>
#include <memory>

namespace Graphics {

// Gradient brushes on the software back end. The gradient's space reaches
// span space through the brush transform, then the inverse of toTarget.
struct SwGradientColorSource {
    // Linear, radial or tri-mesh by the gradient's kind; other kinds fail
    // with "Not implemented".
    static std::shared_ptr<SwColorSource> Factory(const std::shared_ptr<GradientBrush>& brush,
                                                  const Rect<float>& bounds, const Matrix& toTarget);
};

// Evaluated at pixel corners: t is a linear function of the span point,
// worked out for each pixel from its own device x.
class SwLinearGradientColorSource : public SwColorSource {
public:
    SwLinearGradientColorSource(const std::shared_ptr<GradientBrush>& brush, const Matrix& toTarget);

    void FillSpan(int x0, int x1, int y, uint8_t* out) const override;

    // Span point to (t, distance across the axis in axis lengths).
    const Matrix& GetProjection() const { return m_projection; }
    bool IsDegenerate() const { return m_degenerate; }

private:
    std::shared_ptr<GradientBrush> m_brush;
    std::shared_ptr<GradientSampler> m_sampler;
    bool m_degenerate = false;
    uint32_t m_opacityFactor = 256;
    uint32_t m_before = 0;
    uint32_t m_after = 0;
    Matrix m_projection;
};

class SwRadialGradientColorSource : public SwColorSource {
public:
    SwRadialGradientColorSource(const std::shared_ptr<GradientBrush>& brush, const Matrix& toTarget);

    void FillSpan(int x0, int x1, int y, uint8_t* out) const override;

private:
    std::shared_ptr<RadialGradientFiller> m_filler;
};

// Renders a mesh once into a transparent ARGB8p bitmap covering `bounds`.
class SwTriMeshGradientGenerator {
public:
    void Set(const std::shared_ptr<TriMeshGradient>& mesh, const Matrix& meshToSpan, const Rect<float>& bounds);
    // Empty when the bounds are under half a pixel wide or high.
    std::shared_ptr<BitmapBase> GetBitmap() const { return m_bitmap; }
    // Bitmap pixels to span space.
    Matrix GetTransform() const { return m_transform; }

private:
    std::shared_ptr<BitmapBase> m_bitmap;
    Matrix m_transform;
};

// A placed, nearest, clamped bitmap source over the rendered mesh; a
// transparent source when the bounds hold no pixel.
std::shared_ptr<SwColorSource> CreateTriMeshGradientColorSource(const std::shared_ptr<GradientBrush>& brush,
                                                                const Rect<float>& bounds, const Matrix& toTarget);

}  // namespace Graphics
