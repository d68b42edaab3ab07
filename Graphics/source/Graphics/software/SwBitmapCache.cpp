/*
 * Keeps one bitmap per bitmap source in that source's own cache, under a single token, so that
 * software drawing need not convert the pixels again. Each cache operation holds the source's
 * cache lock throughout, so looking an entry up and storing one cannot interleave with another
 * call. The first bitmap stored stays until it is cleared, whatever format later callers ask for.
 */
#include <Graphics/Bitmap.h>
#include <Graphics/SwBitmapCache.h>

namespace Graphics {

// Taken while the library loads, before anything else asks for a token.
const uint32_t SwBitmapCache::m_Token = CacheHolder::GenerateUniqueToken();

namespace {

class CacheLock {
public:
    explicit CacheLock(const BitmapSource& source) : m_source(source) { m_source.LockCaches(); }
    ~CacheLock() { m_source.UnlockCaches(); }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

private:
    // A plain reference: the caller's source must outlive the lock.
    const BitmapSource& m_source;
};

std::shared_ptr<BitmapBase> CachedBitmap(const BitmapSource& source, uint32_t token) {
    // A missing entry and one of another type both come out null here.
    auto entry = std::dynamic_pointer_cast<SwBitmapCacheEntry>(source.GetCache(token));
    return entry ? entry->bitmap : nullptr;
}

// Called with the lock held; nothing is stored when the copy fails.
std::shared_ptr<BitmapBase> MakeCopy(const std::shared_ptr<BitmapSource>& source, PixelFormat::Enum format,
                                     uint32_t token) {
    auto bitmap = std::make_shared<SysMemBitmap>(source->GetSize(), format, source->GetDpiX(), source->GetDpiY());
    bitmap->CopyFromBitmap(nullptr, source, nullptr);
    source->SetCache(token, std::make_shared<SwBitmapCacheEntry>(bitmap));
    return bitmap;
}

}  // namespace

std::shared_ptr<BitmapBase> SwBitmapCache::GetCachedBitmap(const std::shared_ptr<BitmapSource>& source) {
    CacheLock lock(*source);
    if (auto bitmap = CachedBitmap(*source, m_Token))
        return bitmap;
    return MakeCopy(source, source->GetPixelFormat(), m_Token);
}

std::shared_ptr<BitmapBase> SwBitmapCache::SetCachedBitmap(const std::shared_ptr<BitmapSource>& source,
                                                           const std::shared_ptr<BitmapBase>& bitmap) {
    CacheLock lock(*source);
    // An earlier entry wins and the bitmap passed in is not stored, so callers must go on with the
    // returned one.
    if (auto cached = CachedBitmap(*source, m_Token))
        return cached;
    source->SetCache(m_Token, std::make_shared<SwBitmapCacheEntry>(bitmap));
    return bitmap;
}

std::shared_ptr<BitmapBase> SwBitmapCache::SetCachedBitmap(const std::shared_ptr<BitmapSource>& source,
                                                           PixelFormat::Enum format) {
    CacheLock lock(*source);
    if (auto cached = CachedBitmap(*source, m_Token))
        return cached;
    return MakeCopy(source, format, m_Token);
}

void SwBitmapCache::ClearCachedBitmap(const std::shared_ptr<BitmapSource>& source) {
    CacheLock lock(*source);
    if (CachedBitmap(*source, m_Token))
        source->SetCache(m_Token, nullptr);
}

bool SwBitmapCache::IsCached(const std::shared_ptr<BitmapSource>& source) {
    CacheLock lock(*source);
    return CachedBitmap(*source, m_Token) != nullptr;
}

std::shared_ptr<BitmapBase> DeriveBitmapFromSource(const std::shared_ptr<BitmapSource>& source) {
    // The cached bitmap goes first, even when the source is itself a bitmap, so that a copy set in
    // another format is the one read. The lock is released between the two calls: if the entry is
    // cleared meanwhile, GetCachedBitmap makes a new copy.
    if (SwBitmapCache::IsCached(source))
        return SwBitmapCache::GetCachedBitmap(source);
    if (auto base = std::dynamic_pointer_cast<BitmapBase>(source))
        return base;
    if (auto bitmap = std::dynamic_pointer_cast<Bitmap>(source))
        return bitmap->GetImplementation();
    return SwBitmapCache::GetCachedBitmap(source);
}

}  // namespace Graphics
