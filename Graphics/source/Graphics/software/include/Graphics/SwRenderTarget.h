#pragma once

#include <Graphics/RenderTargetBase.h>
#include <Graphics/SwSubTarget.h>
#include <Graphics/SwSurface.h>

#include <memory>

namespace Graphics {

// The software back end: one basic sub-target per paint bracket on the
// bitmap the surface hands out. State set outside a bracket is kept and
// applied at the next BeginPaint. Drawing, clip, mask and layer calls
// outside a bracket do nothing.
class SwRenderTarget : public RenderTargetBase {
public:
    explicit SwRenderTarget(std::shared_ptr<SwSurface> surface);
    ~SwRenderTarget() override;

    PixelFormat::Enum GetPixelFormat() const override { return surface->GetPixelFormat(); }
    Size<int> GetSize() const override { return surface->GetSize(); }
    float GetDpiX() const override { return surface->GetDpiX(); }
    float GetDpiY() const override { return surface->GetDpiY(); }
    Matrix GetTransform() const override;
    void SetTransform(const Matrix& m) override;
    BlendMode::Enum GetBlendMode() const override;
    void SetBlendMode(BlendMode::Enum mode) override;
    InterpolationMode::Enum GetInterpolationMode() const override;
    void SetInterpolationMode(InterpolationMode::Enum mode) override;
    bool GetStrokeAdjustment() const override;
    void SetStrokeAdjustment(bool adjust) override;
    void BeginPaint() override;
    bool EndPaint() override;
    void Flush() override;
    void PushState() override;
    void PopState() override;
    void BeginLayer(const LayerParameters& parameters) override;
    void EndLayer() override;
    void Clear(const Color& color) override;
    void SetOpacityMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) override;
    void SetShapeMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) override;
    void ClipGeometry(const std::shared_ptr<Geometry>& geometry) override;
    void FillGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<Brush>& brush) override;
    void FillTextGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<Brush>& brush) override;
    void FillGlyphs(const std::vector<GlyphItem>& glyphs, const std::shared_ptr<Brush>& brush) override;
    bool SetDeviceOrigin(const Point<int>& origin) override;
    Point<int> GetDeviceOrigin() const override { return deviceOrigin; }

    // Ends the surface's paint and presents it, touching nothing else.
    void Present();

    const std::shared_ptr<SwSubTarget>& GetSubTarget() const { return subTarget; }
    const std::shared_ptr<BitmapBase>& GetPaintBitmap() const { return paintBitmap; }

private:
    Matrix transform;
    BlendMode::Enum blendMode = BlendMode::Normal;
    InterpolationMode::Enum interpolationMode = InterpolationMode::Nearest;
    bool strokeAdjustment = true;
    Point<int> deviceOrigin;
    std::shared_ptr<SwSubTarget> subTarget;
    std::shared_ptr<SwSurface> surface;
    std::shared_ptr<BitmapBase> paintBitmap;
};

}  // namespace Graphics
