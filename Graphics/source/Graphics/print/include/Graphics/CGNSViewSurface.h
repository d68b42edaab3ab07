#pragma once

#include <Graphics/BitmapBrush.h>
#include <Graphics/BlendMode.h>
#include <Graphics/PixelFormat.h>
#include <Graphics/SwSurface.h>
#include <Graphics/Types.h>
#include <Graphics/VectorContext.h>

namespace Graphics {

// The printed view's drawing context, its size, and the blend and
// interpolation settings kept on it. The context is the thread's current
// vector context: the one current when the surface is made, and after each
// paint the one current at the next use. Always owned as itself (no
// virtual destructor), so nothing derives from it.
class GRAPHICS_API CGNSViewSurface final {
public:
    explicit CGNSViewSurface(SwView* view);

    virtual PixelFormat::Enum GetPixelFormat() const { return PixelFormat::XRGB8; }
    virtual Size<int> GetSize() const { return Size<int>(bounds.right - bounds.left, bounds.bottom - bounds.top); }
    virtual float GetDpiX() const { return backingScale * kPointsDpi; }
    virtual float GetDpiY() const { return backingScale * kPointsDpi; }

    // Null when no page is being printed.
    VectorContext* GetContext();
    SwView* GetView() const { return view; }
    // The view's focus: nothing to take on this platform.
    void Lock() {}
    void Unlock() {}
    void BeginPaint() {}
    void EndPaint() { context = nullptr; }

    void SetBlendMode(BlendMode::Enum mode);
    BlendMode::Enum GetBlendMode() const { return blendMode; }
    void SetInterpolationMode(InterpolationMode::Enum mode);
    InterpolationMode::Enum GetInterpolationMode() const;

    static constexpr float kPointsDpi = 96.0f;

    // The context's blend mode for a renderer one; false outside 0 to 15.
    static bool ToVectorBlendMode(BlendMode::Enum mode, VectorBlendMode::Enum* out);

private:
    SwView* view;  // not owned
    float backingScale = 1.0f;
    VectorContext* context = nullptr;
    Rect<int> bounds;
    // Nothing is set on the context at construction; Normal is what a new
    // page's context blends with.
    BlendMode::Enum blendMode = BlendMode::Normal;
};

}  // namespace Graphics
