#pragma once

#include <Graphics/BitmapBrush.h>
#include <Graphics/SwBitmapSampler.h>
#include <Graphics/SwColorSource.h>

#include <memory>

namespace Graphics {

// Everything drawn from a bitmap: span pixels are sampled at their centres.
class SwBitmapColorSource : public SwColorSource {
public:
    // The brush transform maps bitmap pixels into surface space, toTarget
    // span coordinates into surface space.
    SwBitmapColorSource(const std::shared_ptr<BitmapBrush>& brush, const Matrix& toTarget);
    // `placement` maps bitmap pixels into span space; clamped, nearest.
    SwBitmapColorSource(const std::shared_ptr<BitmapSource>& source, const Matrix& placement, float opacity);

    void FillSpan(int x0, int x1, int y, uint8_t* out) const override;

    const std::shared_ptr<SwBitmapSampler>& GetSampler() const { return m_sampler; }

    // Span point to bitmap space, integers at pixel centres.
    static Matrix BrushSamplingMatrix(const Matrix& brushTransform, const Matrix& toTarget);
    static Matrix PlacedSamplingMatrix(const Matrix& placement);

private:
    std::shared_ptr<SwBitmapSampler> m_sampler;
};

}  // namespace Graphics
