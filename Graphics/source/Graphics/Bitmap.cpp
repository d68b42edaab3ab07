/*
 * Forwards pixel access, size, format and palette requests to a shared BitmapBase and decides when
 * the caches of this object must go. Copies into the bitmap, a palette change, PutOnWhite and the
 * end of a write lock do their work first and release the caches afterwards, so that nothing built
 * from the earlier content stays in use.
 */
#include <Graphics/Bitmap.h>

namespace Graphics {

// The base takes ownership before the check, so a null implementation throws and no Bitmap without
// one is created.
Bitmap::Bitmap(std::shared_ptr<BitmapBase> impl) : ImplementationHolder<BitmapBase>(std::move(impl)) {
    if (!m_impl)
        GRAPHICS_THROW("Bitmap", "No bitmap implementation");
}

// Allocates system memory storage for the pixels.
Bitmap::Bitmap(const Size<int>& size, PixelFormat::Enum format, float dpiX, float dpiY)
    : ImplementationHolder<BitmapBase>(std::shared_ptr<BitmapBase>(new SysMemBitmap(size, format, dpiX, dpiY))) {}

Bitmap::~Bitmap() { ReleaseAllCaches(); }

PixelFormat::Enum Bitmap::GetPixelFormat() const { return m_impl->GetPixelFormat(); }
Size<int> Bitmap::GetSize() const { return m_impl->GetSize(); }
float Bitmap::GetDpiX() const { return m_impl->GetDpiX(); }
float Bitmap::GetDpiY() const { return m_impl->GetDpiY(); }
std::shared_ptr<Palette> Bitmap::GetPalette() const { return m_impl->GetPalette(); }

void Bitmap::CopyToMemory(const Rect<int>* rect, uint8_t* dst, int32_t stride, int32_t rowBytes) const {
    m_impl->CopyToMemory(rect, dst, stride, rowBytes);
}

bool Bitmap::IsOffscreenPainting() const { return offscreenPainting; }
void Bitmap::SetOffscreenPainting(bool value) { offscreenPainting = value; }

void Bitmap::SetPalette(std::shared_ptr<Palette> palette) {
    m_impl->SetPalette(std::move(palette));
    ReleaseAllCaches();
}

LockedData Bitmap::Lock(const Rect<int>* rect, LockMode::Enum mode) {
    // Unlock receives no mode, so it's remembered here.
    lastLockMode = mode;
    return m_impl->Lock(rect, mode);
}

void Bitmap::Unlock() {
    m_impl->Unlock();
    // A lock taken for reading leaves the caches valid.
    if (lastLockMode == LockMode::Write)
        ReleaseAllCaches();
}

void Bitmap::CopyFromBitmap(const Point<int>* point, const std::shared_ptr<BitmapSource>& source,
                            const Rect<int>* rect) {
    // A null source is ignored and the caches survive.
    if (!source)
        return;
    m_impl->CopyFromBitmap(point, source, rect);
    ReleaseAllCaches();
}

void Bitmap::CopyFromMemory(const Rect<int>* rect, const uint8_t* src, int32_t stride, int32_t rowBytes) {
    m_impl->CopyFromMemory(rect, src, stride, rowBytes);
    ReleaseAllCaches();
}

void Bitmap::ColorFill(const Rect<int>* rect, const Color& color) { m_impl->ColorFill(rect, color); }

void Bitmap::PutOnWhite() {
    m_impl->PutOnWhite();
    ReleaseAllCaches();
}

// Throws on every call.
void Bitmap::CopyFromRenderTarget(const Point<int>*, const std::shared_ptr<RenderTarget>&, const Rect<int>*) {
    GRAPHICS_THROW("CopyFromRenderTarget", "Not implemented");
}

}  // namespace Graphics
