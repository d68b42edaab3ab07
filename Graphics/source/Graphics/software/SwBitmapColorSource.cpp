/*
 * Turns a bitmap brush, or a bitmap source with a placement, into a sampler whose matrix runs
 * backwards, from span pixels to bitmap pixels, and passes each span on to it.
 */
#include <Graphics/SwBitmapColorSource.h>
#include <Graphics/SwTypes.h>

namespace Graphics {

namespace {

const Matrix kHalfPixel = Matrix::Translation(0.5f, 0.5f);

}  // namespace

Matrix SwBitmapColorSource::BrushSamplingMatrix(const Matrix& brushTransform, const Matrix& toTarget) {
    Matrix b = kHalfPixel.Then(brushTransform);
    // Entered inverted, so that the inverse below applies toTarget itself, before undoing the
    // brush transform.
    if (!toTarget.IsIdentity())
        b = b.Then(InverseMatrix(toTarget));
    // Pixel centres lie half a unit past their index: the shift is added on the span side and,
    // being part of b, taken off on the bitmap side. With a brush scaled by 2 and no toTarget,
    // span pixel 3 lands at 3.5 / 2 - 0.5 = 1.25.
    return kHalfPixel.Then(InverseMatrix(b));
}

Matrix SwBitmapColorSource::PlacedSamplingMatrix(const Matrix& placement) {
    return kHalfPixel.Then(InverseMatrix(kHalfPixel.Then(placement)));
}

SwBitmapColorSource::SwBitmapColorSource(const std::shared_ptr<BitmapBrush>& brush, const Matrix& toTarget)
    : m_sampler(std::make_shared<SwBitmapSampler>(brush->GetBitmap(), brush->GetExtendModeX(),
                                                  brush->GetExtendModeY(), brush->GetInterpolationMode(),
                                                  brush->GetOpacity(),
                                                  BrushSamplingMatrix(brush->GetTransform(), toTarget))) {}

SwBitmapColorSource::SwBitmapColorSource(const std::shared_ptr<BitmapSource>& source, const Matrix& placement,
                                         float opacity)
    : m_sampler(std::make_shared<SwBitmapSampler>(source, ExtendMode::Clamp, ExtendMode::Clamp,
                                                  InterpolationMode::Nearest, opacity,
                                                  PlacedSamplingMatrix(placement))) {}

void SwBitmapColorSource::FillSpan(int x0, int x1, int y, uint8_t* out) const { m_sampler->FillSpan(x0, x1, y, out); }

}  // namespace Graphics
