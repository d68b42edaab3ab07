#pragma once

#include <Graphics/GLSurface.h>

namespace Graphics {

class GLRenderTexture;
class SwView;

// The integer rectangle of a frame, each corner truncated toward zero.
Rect<int> _NSRect2RectI(float x, float y, float width, float height);

// A view painted through the device's main context: the back end draws
// into a render texture, and EndPaint reads it back, rows top-down, and
// hands the premultiplied pixels to the view. No per-view context is needed
// on this platform. The view is not owned.
class GLNSViewSurface : public GLSurface {
public:
    GLNSViewSurface(std::shared_ptr<GLDevice> device, SwView* view);
    ~GLNSViewSurface() override;

    bool IsResourceValid() const override { return view != nullptr; }
    PixelFormat::Enum GetPixelFormat() const override { return PixelFormat::XRGB8; }
    Size<int> GetSize() const override { return Size<int>(bounds.Width(), bounds.Height()); }
    float GetDpiX() const override { return dpiX; }
    float GetDpiY() const override { return dpiY; }

    void EnsureTarget();
    std::shared_ptr<GLRenderTexture> BeginPaint() override;
    bool EndPaint() override;
    void Present() override {}

    const Rect<int>& GetBounds() const { return bounds; }

private:
    bool CopyTargetToView();

    SwView* view;
    Rect<int> bounds;
    float dpiX = 0;
    float dpiY = 0;
    std::shared_ptr<GLRenderTexture> target;
};

}  // namespace Graphics
