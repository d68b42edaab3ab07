#pragma once

#include <Graphics/SolidBrush.h>
#include <Graphics/SwSurface.h>

#include <memory>

namespace Graphics {

class GLDevice;
class GLVidMemTexture;

// The bitmap the software renderer paints a brush on.
class GLSwFallbackSurface : public SwSurface {
public:
    explicit GLSwFallbackSurface(std::shared_ptr<BitmapBase> bitmap) : bitmap(std::move(bitmap)) {}
    PixelFormat::Enum GetPixelFormat() const override { return bitmap->GetPixelFormat(); }
    Size<int> GetSize() const override { return bitmap->GetSize(); }
    float GetDpiX() const override { return bitmap->GetDpiX(); }
    float GetDpiY() const override { return bitmap->GetDpiY(); }
    std::shared_ptr<BitmapBase> BeginPaint() override { return bitmap; }
    void EndPaint() override {}
    void Present() override {}

private:
    std::shared_ptr<BitmapBase> bitmap;
};

struct GLSoftwareFallback {
    // A texture of the bounds' size whose texel (i, j) shows the brush,
    // opacity included, at surface point (left + i, top + j). The brush
    // gets its own transform back, also when painting throws.
    static std::shared_ptr<GLVidMemTexture> FillTextureForColorSource(const std::shared_ptr<GLDevice>& device,
                                                                      const Rect<float>& bounds,
                                                                      const std::shared_ptr<Brush>& brush);
};

}  // namespace Graphics
