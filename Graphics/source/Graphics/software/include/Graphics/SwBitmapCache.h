#pragma once

#include <Graphics/BitmapSource.h>

#include <cstdint>
#include <memory>

namespace Graphics {

// The system-memory bitmap that stands for a source in the software back
// end, kept in the source's own cache slots.
class SwBitmapCacheEntry : public CacheBase {
public:
    explicit SwBitmapCacheEntry(std::shared_ptr<BitmapBase> b) : bitmap(std::move(b)) {}
    std::shared_ptr<BitmapBase> bitmap;
};

// Every operation holds the source's cache lock for its whole length, copy
// included. A slot holding an empty value counts as no entry.
class SwBitmapCache {
public:
    static std::shared_ptr<BitmapBase> GetCachedBitmap(const std::shared_ptr<BitmapSource>& source);
    // The earlier bitmap wins when there is one.
    static std::shared_ptr<BitmapBase> SetCachedBitmap(const std::shared_ptr<BitmapSource>& source,
                                                       const std::shared_ptr<BitmapBase>& bitmap);
    // A copy in `format` unless something is cached already, in any format.
    static std::shared_ptr<BitmapBase> SetCachedBitmap(const std::shared_ptr<BitmapSource>& source,
                                                       PixelFormat::Enum format);
    static void ClearCachedBitmap(const std::shared_ptr<BitmapSource>& source);
    static bool IsCached(const std::shared_ptr<BitmapSource>& source);

    static uint32_t GetToken() { return m_Token; }

private:
    static const uint32_t m_Token;
};

// The bitmap to read a source's pixels from: a cached copy when there is
// one, else the source itself (or the bitmap behind a public Bitmap), else a
// new cached copy.
std::shared_ptr<BitmapBase> DeriveBitmapFromSource(const std::shared_ptr<BitmapSource>& source);

}  // namespace Graphics
