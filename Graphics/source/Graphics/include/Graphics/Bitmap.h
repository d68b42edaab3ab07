#pragma once

#include <Graphics/BitmapSource.h>
#include <Graphics/Export.h>

#include <memory>
#include <string>

namespace Graphics {

class RenderTarget;

// "jpeg", "png", "bmp" or "tiff" for the usual lower-case extensions; any
// other extension comes back unchanged, the whole name when it has no dot.
GRAPHICS_API std::wstring GetTypeFromFilename(const std::wstring& fileName);

// The handle users of the library hold: it drops the back ends' caches of
// itself whenever its pixels change through it.
class GRAPHICS_API Bitmap : public GraphicsBase, public ImplementationHolder<BitmapBase>, public BitmapSource {
public:
    explicit Bitmap(std::shared_ptr<BitmapBase> impl);
    Bitmap(const Size<int>& size, PixelFormat::Enum format, float dpiX, float dpiY);
    ~Bitmap() override;

    PixelFormat::Enum GetPixelFormat() const override;
    Size<int> GetSize() const override;
    float GetDpiX() const override;
    float GetDpiY() const override;
    std::shared_ptr<Palette> GetPalette() const override;
    void CopyToMemory(const Rect<int>* rect, uint8_t* dst, int32_t stride, int32_t rowBytes) const override;
    bool IsOffscreenPainting() const override;
    void SetOffscreenPainting(bool value);

    void SetPalette(std::shared_ptr<Palette> palette);
    LockedData Lock(const Rect<int>* rect, LockMode::Enum mode);
    void Unlock();
    void CopyFromBitmap(const Point<int>* point, const std::shared_ptr<BitmapSource>& source, const Rect<int>* rect);
    void CopyFromMemory(const Rect<int>* rect, const uint8_t* src, int32_t stride, int32_t rowBytes);
    void ColorFill(const Rect<int>* rect, const Color& color);
    // See BitmapBase::PutOnWhite.
    void PutOnWhite();
    void CopyFromRenderTarget(const Point<int>* point, const std::shared_ptr<RenderTarget>& target,
                              const Rect<int>* rect);

    LockMode::Enum GetLastLockMode() const { return lastLockMode; }

    void SaveToFile(const std::wstring& fileName);
    void SaveToFile(const std::wstring& fileName, const std::wstring& type);
    static std::shared_ptr<Bitmap> LoadFromFile(const std::wstring& fileName);
    static std::shared_ptr<Bitmap> LoadFromMemory(const void* data, size_t size);

private:
    LockMode::Enum lastLockMode = LockMode::None;
    bool offscreenPainting = false;
};

}  // namespace Graphics
