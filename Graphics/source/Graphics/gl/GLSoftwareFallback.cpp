/*
 * Paints a brush on the CPU and hands it back as a GL texture: a software target fills a rectangle
 * the size of the bounds into a bitmap, which is then uploaded. The brush is borrowed, its
 * transform shifted for the painting and put back afterwards, so it must not be used elsewhere
 * meanwhile.
 */
#include <Graphics/GLDevice.h>
#include <Graphics/GLSoftwareFallback.h>
#include <Graphics/GLVidMemTexture.h>
#include <Graphics/SwRenderTarget.h>

#include <cmath>

namespace Graphics {

namespace {

constexpr float kFallbackDpi = 96.0f;
constexpr float kLargestSide = float(1 << 16);

// Puts the brush's transform back however the painting ends.
class TransformRestore {
public:
    // Keeps a reference to the brush, which therefore has to outlive this object.
    explicit TransformRestore(Brush& b) : brush(b), saved(b.GetTransform()) {}
    ~TransformRestore() { brush.SetTransform(saved); }
    TransformRestore(const TransformRestore&) = delete;
    TransformRestore& operator=(const TransformRestore&) = delete;
    const Matrix& Saved() const { return saved; }

private:
    Brush& brush;
    Matrix saved;
};

}  // namespace

std::shared_ptr<GLVidMemTexture> GLSoftwareFallback::FillTextureForColorSource(
    const std::shared_ptr<GLDevice>& device, const Rect<float>& bounds, const std::shared_ptr<Brush>& brush) {
    const float width = bounds.right - bounds.left;
    const float height = bounds.bottom - bounds.top;
    // Bounds come clipped to a target; anything else paints no texel.
    auto side = [](float v) { return v >= 0.0f && v <= kLargestSide ? int(std::trunc(v)) : 0; };
    // Fractions are cut off: a width of 10.7 gives 10 texels. Negative sizes, sizes above 65536
    // and NaN fail the comparisons and give 0.
    const Size<int> size(side(width), side(height));
    auto bitmap = std::make_shared<SysMemBitmap>(size, PixelFormat::ARGB8p, kFallbackDpi, kFallbackDpi);
    {
        auto target = std::make_shared<SwRenderTarget>(std::make_shared<GLSwFallbackSurface>(bitmap));
        TransformRestore restore(*brush);
        const Matrix& t = restore.Saved();
        // Moves the corner of the bounds to the bitmap's origin: with bounds.left at 30, a dx of
        // 50 becomes 20.
        brush->SetTransform(Matrix(t.m11, t.m12, t.m21, t.m22, t.dx - bounds.left, t.dy - bounds.top));
        auto rectangle = std::make_shared<Geometry>();
        rectangle->Rectangle(Rect<float>(0, 0, width, height));
        target->BeginPaint();
        // A translucent brush blends with what lies beneath, so the bitmap is cleared first.
        target->Clear(Color(0u));
        target->FillGeometry(rectangle, brush);
        // Painting has to end before the bitmap is read for the upload.
        target->EndPaint();
    }
    auto texture = std::make_shared<GLVidMemTexture>(device, size, PixelFormat::ARGB8p, kFallbackDpi, kFallbackDpi, true);
    texture->CopyFromBitmap(nullptr, bitmap, nullptr);
    return texture;
}

}  // namespace Graphics
