/*
 * Turns bitmaps into textures and stores them with the bitmap itself, under a token generated for
 * this cache object. Both lookups hold the bitmap's cache lock from the search to the store, so
 * two threads don't upload the same bitmap twice. They share the one token, which lets GetTexture
 * also return a render texture stored by GetRenderTexture.
 */
#include <Graphics/GLBitmapCache.h>
#include <Graphics/GLDevice.h>
#include <Graphics/GLRenderTexture.h>
#include <Graphics/GLVidMemTexture.h>

namespace Graphics {

namespace {

// Holds the bitmap's cache lock for a whole lookup-and-store.
class CacheLock {
public:
    explicit CacheLock(const BitmapSource& b) : bitmap(b) { bitmap.LockCaches(); }
    // Unlocking here covers the early returns on a hit as well as the throw for an oversized
    // bitmap.
    ~CacheLock() { bitmap.UnlockCaches(); }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

private:
    const BitmapSource& bitmap;
};

bool FitsDevice(const GLDevice& device, const Size<int>& size) {
    const Size<int> max = device.GetMaxTextureSize();
    return size.width <= max.width && size.height <= max.height;
}

}  // namespace

GLTexCacheEntry::~GLTexCacheEntry() = default;

GLBitmapCache::GLBitmapCache(const std::shared_ptr<GLDevice>& device)
    : device(device), token(CacheHolder::GenerateUniqueToken()) {}

// Formats not listed pass through unchanged. For the others the texture's format differs from the
// bitmap's, which CopyFromBitmap has to bridge.
PixelFormat::Enum GLBitmapCache::TextureFormat(PixelFormat::Enum format) {
    switch (format) {
    case PixelFormat::RGB8:
        return PixelFormat::XRGB8;
    case PixelFormat::P8:
    case PixelFormat::P1:
        return PixelFormat::ARGB8;
    case PixelFormat::A1:
        return PixelFormat::A8;
    case PixelFormat::L1:
        return PixelFormat::L8;
    default:
        return format;
    }
}

// The flag matters only on a miss; a cached texture is returned as it was made.
std::shared_ptr<GLTexture> GLBitmapCache::GetTexture(const std::shared_ptr<BitmapSource>& bitmap, bool flag) {
    // The device is held weakly, so the cache doesn't keep it alive, and once it is gone the
    // result is null.
    std::shared_ptr<GLDevice> owner = device.lock();
    if (!owner || !bitmap)
        return {};
    CacheLock lock(*bitmap);
    if (auto entry = std::dynamic_pointer_cast<GLTexCacheEntry>(bitmap->GetCache(token)))
        if (entry->GetTexture())
            return entry->GetTexture();
    const Size<int> size = bitmap->GetSize();
    if (!FitsDevice(*owner, size))
        GRAPHICS_THROW("GetTexture", "Texture is too big");
    auto texture = std::make_shared<GLVidMemTexture>(owner, size, TextureFormat(bitmap->GetPixelFormat()),
                                                     bitmap->GetDpiX(), bitmap->GetDpiY(), flag);
    // The upload comes before the store, so an exception in it leaves no unfilled texture in the
    // cache.
    texture->CopyFromBitmap(nullptr, bitmap, nullptr);
    bitmap->SetCache(token, std::make_shared<GLVidMemTexCacheEntry>(texture));
    return texture;
}

std::shared_ptr<GLRenderTexture> GLBitmapCache::GetRenderTexture(const std::shared_ptr<BitmapSource>& bitmap) {
    std::shared_ptr<GLDevice> owner = device.lock();
    if (!owner || !bitmap)
        return {};
    CacheLock lock(*bitmap);
    if (auto entry = std::dynamic_pointer_cast<GLTexCacheEntry>(bitmap->GetCache(token)))
        if (entry->GetType() == GLRenderTexCacheEntry::Type)
            if (auto texture = std::dynamic_pointer_cast<GLRenderTexture>(entry->GetTexture()))
                return texture;
    const Size<int> size = bitmap->GetSize();
    if (!FitsDevice(*owner, size))
        GRAPHICS_THROW("GetRenderTexture", "Texture is too big");
    auto texture =
        std::make_shared<GLRenderTexture>(owner, size, PixelFormat::ARGB8p, bitmap->GetDpiX(), bitmap->GetDpiY());
    texture->CopyFromBitmap(nullptr, bitmap, nullptr);
    bitmap->SetCache(token, std::make_shared<GLRenderTexCacheEntry>(texture));
    return texture;
}

}  // namespace Graphics
