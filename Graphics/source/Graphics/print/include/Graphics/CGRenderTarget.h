#pragma once

#include <Graphics/CGNSViewSurface.h>
#include <Graphics/RenderTargetBase.h>
#include <Graphics/VectorContext.h>

#include <memory>

namespace Graphics {

// The print back end: every call becomes vector drawing on the printed
// view's context. User space is the view's, y down from its top-left
// corner. Without a context nothing is drawn.
class GRAPHICS_API CGRenderTarget : public RenderTargetBase {
public:
    explicit CGRenderTarget(std::shared_ptr<CGNSViewSurface> surface);
    ~CGRenderTarget() override;

    PixelFormat::Enum GetPixelFormat() const override { return surface->GetPixelFormat(); }
    Size<int> GetSize() const override { return surface->GetSize(); }
    float GetDpiX() const override { return surface->GetDpiX(); }
    float GetDpiY() const override { return surface->GetDpiY(); }
    Matrix GetTransform() const override;
    void SetTransform(const Matrix& m) override;
    BlendMode::Enum GetBlendMode() const override { return surface->GetBlendMode(); }
    void SetBlendMode(BlendMode::Enum mode) override { surface->SetBlendMode(mode); }
    InterpolationMode::Enum GetInterpolationMode() const override { return surface->GetInterpolationMode(); }
    void SetInterpolationMode(InterpolationMode::Enum mode) override { surface->SetInterpolationMode(mode); }
    bool GetStrokeAdjustment() const override { return false; }
    void SetStrokeAdjustment(bool) override {}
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
    // A solid run goes to the context as glyphs, so that the printed page
    // keeps its text; other brushes fill the run's outline.
    void FillGlyphs(const std::vector<GlyphItem>& glyphs, const std::shared_ptr<Brush>& brush) override;

    // Paints the brush over the context's current clip.
    void SetBrush(VectorContext* context, const std::shared_ptr<Brush>& brush);
    // The bitmap as an image (or, asMask, as a one-channel image mask);
    // null when it has no pixels or an indexed bitmap has no palette.
    static std::shared_ptr<const VectorImage> createImage(const std::shared_ptr<BitmapSource>& bitmap, bool asMask,
                                                          bool inverted);

    const std::shared_ptr<CGNSViewSurface>& GetSurface() const { return surface; }

private:
    void SetMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type);

    Matrix base;
    std::shared_ptr<CGNSViewSurface> surface;
};

}  // namespace Graphics
