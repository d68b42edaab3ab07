#pragma once

#include <Graphics/Bitmap.h>
#include <Graphics/BitmapSource.h>
#include <Graphics/Types.h>

#include <cstdint>
#include <memory>

namespace Graphics {

// What a software render target paints on: a bitmap per paint bracket,
// and the delivery of the result afterwards.
class SwSurface {
public:
    virtual ~SwSurface();
    virtual PixelFormat::Enum GetPixelFormat() const = 0;
    virtual Size<int> GetSize() const = 0;
    virtual float GetDpiX() const = 0;
    virtual float GetDpiY() const = 0;
    virtual std::shared_ptr<BitmapBase> BeginPaint() = 0;
    virtual void EndPaint() = 0;
    virtual void Present() = 0;

    static std::shared_ptr<BitmapBase> GetCompatibleBitmap(const std::shared_ptr<Bitmap>& bitmap);
    static std::shared_ptr<BitmapBase> GetCompatibleBitmap(const std::shared_ptr<BitmapBase>& bitmap);
    static void UpdateBitmap(const std::shared_ptr<Bitmap>& bitmap);
    static void UpdateBitmap(const std::shared_ptr<BitmapBase>& bitmap);
    static void ClearCachedBitmap(const std::shared_ptr<Bitmap>& bitmap);
    static void ClearCachedBitmap(const std::shared_ptr<BitmapBase>& bitmap);
    // ARGB8p and XRGB8 are painted directly; others through a working copy.
    static bool IsSupportedFormat(PixelFormat::Enum format);
    static PixelFormat::Enum GetCompatibleFormat(unsigned int bitsPerPixel);

    // A bitmap's pixels made ready for a screen of the given depth: 8 and
    // 16 bits are converted from XRGB words, other depths exposed as they are.
    class BitmapHolder {
    public:
        BitmapHolder(const std::shared_ptr<BitmapBase>& bitmap, unsigned int depth);
        ~BitmapHolder();
        BitmapHolder(const BitmapHolder&) = delete;
        BitmapHolder& operator=(const BitmapHolder&) = delete;

        static bool IsNeedConvert(unsigned int depth) { return depth == 8 || depth == 16; }
        static int32_t ComputeAlignWidth(int32_t stride, unsigned int depth);
        static uint16_t Pack555(unsigned red, unsigned green, unsigned blue);
        static uint8_t Pack332(unsigned red, unsigned green, unsigned blue);
        static void XRGBToRGB555(const Size<int>& size, const uint8_t* src, int32_t srcStride, uint8_t* dst,
                                 int32_t dstStride);
        static void XRGBToRGB332(const Size<int>& size, const uint8_t* src, int32_t srcStride, uint8_t* dst,
                                 int32_t dstStride);
        static void LineXRGBToRGB555(const uint8_t* src, uint8_t* dst, int count);
        static void LineXRGBToRGB332(const uint8_t* src, uint8_t* dst, int count);

        const Size<int>& GetSize() const { return size; }
        int32_t GetAlignWidth() const { return alignWidth; }
        const void* GetPixels() const { return pixels; }
        unsigned int GetDepth() const { return depth; }

    private:
        void InternalConvert(const LockedData& locked);

        Size<int> size;
        std::shared_ptr<BitmapBase> bitmap;
        std::shared_ptr<PixelBuffer> converted;
        unsigned int depth;
        int32_t alignWidth = 0;
        const void* pixels = nullptr;
    };
};

// Paints into a caller's bitmap of any format.
class SwBitmapSurface : public SwSurface {
public:
    explicit SwBitmapSurface(std::shared_ptr<Bitmap> bitmap) : bitmap(std::move(bitmap)) {}
    PixelFormat::Enum GetPixelFormat() const override { return bitmap->GetPixelFormat(); }
    Size<int> GetSize() const override { return bitmap->GetSize(); }
    float GetDpiX() const override { return bitmap->GetDpiX(); }
    float GetDpiY() const override { return bitmap->GetDpiY(); }
    std::shared_ptr<BitmapBase> BeginPaint() override { return GetCompatibleBitmap(bitmap); }
    void EndPaint() override {}
    void Present() override;

private:
    std::shared_ptr<Bitmap> bitmap;
};

// A window area the renderer can show its pixels in.
class GRAPHICS_API SwView {
public:
    virtual ~SwView();
    // Origin and extent in points.
    virtual void GetFrame(float* x, float* y, float* width, float* height) const = 0;
    // Shows premultiplied ARGB words at the view's origin, unscaled.
    virtual void PresentImage(const uint8_t* pixels, int32_t stride, const Size<int>& size) = 0;
    // The same for pixels that stay where they are: `keeper` holds them
    // alive, and they change only while their surface paints, which
    // presents them again when it ends. A view may show them in place
    // instead of keeping a copy; one that does not copies them.
    virtual void PresentKept(std::shared_ptr<const void> keeper, const uint8_t* pixels, int32_t stride,
                             const Size<int>& size) {
        (void)keeper;
        PresentImage(pixels, stride, size);
    }
};

// Paints into a bitmap of its own and shows it in a view.
class SwNSViewSurface : public SwSurface {
public:
    explicit SwNSViewSurface(SwView* view);
    PixelFormat::Enum GetPixelFormat() const override { return PixelFormat::ARGB8p; }
    Size<int> GetSize() const override { return Size<int>(frame.Width(), frame.Height()); }
    float GetDpiX() const override { return dpiX; }
    float GetDpiY() const override { return dpiY; }
    std::shared_ptr<BitmapBase> BeginPaint() override;
    void EndPaint() override {}
    void Present() override;

    const Rect<int>& GetFrame() const { return frame; }

private:
    SwView* view;  // not owned
    Rect<int> frame;
    float dpiX, dpiY;
    std::shared_ptr<BitmapBase> paintBitmap;
};

}  // namespace Graphics
