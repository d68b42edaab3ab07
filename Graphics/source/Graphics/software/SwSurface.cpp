/*
 * Gives software drawing a 32-bit bitmap to work on and carries the result back to where it
 * belongs. A bitmap whose format can't be drawn on directly is paired with an ARGB8p one through
 * SwBitmapCache; presenting copies that back and then drops the cache entry. BitmapHolder keeps a
 * bitmap locked for reading while its pixels are in use, either exposing them in place or
 * converting them to a 16-bit or 8-bit buffer. The view surface instead paints into one bitmap of
 * its own, created on first use, and hands it to the view on present.
 */
#include <Graphics/Runtime.h>
#include <Graphics/SwBitmapCache.h>
#include <Graphics/SwSurface.h>
#include <Graphics/SystemPreferences.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Graphics {

namespace {

// Drops the fraction, so 2.9 gives 2 and -2.9 gives -2. The limit is the largest float below 2^31,
// which keeps the cast in int range. The test is negated so that NaN, which fails every
// comparison, also returns 0.
int TruncToInt(float v) {
    if (!(std::fabs(v) < 2147483520.0f))
        return 0;
    return static_cast<int>(std::trunc(v));
}

}  // namespace

SwSurface::~SwSurface() = default;
SwView::~SwView() = default;

bool SwSurface::IsSupportedFormat(PixelFormat::Enum format) {
    return format == PixelFormat::ARGB8p || format == PixelFormat::XRGB8;
}

// Depths 8 and 16 map to a 32-bit format, not to one of their own size; BitmapHolder has the
// matching conversions down to 3-3-2 and 5-5-5 pixels. A depth not listed throws.
PixelFormat::Enum SwSurface::GetCompatibleFormat(unsigned int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1:
        return PixelFormat::L1;
    case 8:
    case 16:
    case 32:
        return PixelFormat::XRGB8;
    case 24:
        return PixelFormat::RGB8;
    default:
        break;
    }
    GRAPHICS_THROW("GetCompatibleFormat", "Unsupported pixel format.");
}

std::shared_ptr<BitmapBase> SwSurface::GetCompatibleBitmap(const std::shared_ptr<Bitmap>& bitmap) {
    // The cache is checked first so that repeated calls for one bitmap get the entry already
    // there, along with whatever has been drawn into it, instead of a new conversion.
    if (SwBitmapCache::IsCached(bitmap))
        return SwBitmapCache::GetCachedBitmap(bitmap);
    if (!IsSupportedFormat(bitmap->GetPixelFormat()))
        return SwBitmapCache::SetCachedBitmap(bitmap, PixelFormat::ARGB8p);
    // A supported format needs no conversion, so the bitmap's own implementation is entered and
    // drawing reaches its pixels directly.
    return SwBitmapCache::SetCachedBitmap(bitmap, bitmap->GetImplementation());
}

std::shared_ptr<BitmapBase> SwSurface::GetCompatibleBitmap(const std::shared_ptr<BitmapBase>& bitmap) {
    if (SwBitmapCache::IsCached(bitmap))
        return SwBitmapCache::GetCachedBitmap(bitmap);
    if (!IsSupportedFormat(bitmap->GetPixelFormat()))
        return SwBitmapCache::SetCachedBitmap(bitmap, PixelFormat::ARGB8p);
    return SwBitmapCache::SetCachedBitmap(bitmap, bitmap);
}

void SwSurface::UpdateBitmap(const std::shared_ptr<Bitmap>& bitmap) {
    // Supported formats were cached as themselves, so there is nothing to copy back. For the rest,
    // a cached bitmap is a precondition, because it is the source of the copy; without one this
    // throws.
    if (IsSupportedFormat(bitmap->GetPixelFormat()))
        return;
    if (!SwBitmapCache::IsCached(bitmap))
        GRAPHICS_THROW("UpdateBitmap", "Bitmap is not cached");
    bitmap->CopyFromBitmap(nullptr, SwBitmapCache::GetCachedBitmap(bitmap), nullptr);
}

void SwSurface::UpdateBitmap(const std::shared_ptr<BitmapBase>& bitmap) {
    if (IsSupportedFormat(bitmap->GetPixelFormat()))
        return;
    if (!SwBitmapCache::IsCached(bitmap))
        GRAPHICS_THROW("UpdateBitmap", "Bitmap is not cached");
    bitmap->CopyFromBitmap(nullptr, SwBitmapCache::GetCachedBitmap(bitmap), nullptr);
}

void SwSurface::ClearCachedBitmap(const std::shared_ptr<Bitmap>& bitmap) {
    SwBitmapCache::ClearCachedBitmap(bitmap);
    bitmap->NotifyChange();
}

void SwSurface::ClearCachedBitmap(const std::shared_ptr<BitmapBase>& bitmap) {
    SwBitmapCache::ClearCachedBitmap(bitmap);
    bitmap->NotifyChange();
}

// The order matters: UpdateBitmap reads from the cache entry that ClearCachedBitmap then drops.
void SwBitmapSurface::Present() {
    UpdateBitmap(bitmap);
    ClearCachedBitmap(bitmap);
}

// --------------------------------------------------------- BitmapHolder

uint16_t SwSurface::BitmapHolder::Pack555(unsigned red, unsigned green, unsigned blue) {
    // Keeps the top five bits of each channel, red highest, with bit 15 left at zero. Red 255,
    // green 128, blue 8 become 31, 16 and 1, which pack to 0x7E01.
    return static_cast<uint16_t>(((red & 0xFF) >> 3) << 10 | ((green & 0xFF) >> 3) << 5 | ((blue & 0xFF) >> 3));
}

uint8_t SwSurface::BitmapHolder::Pack332(unsigned red, unsigned green, unsigned blue) {
    // Red keeps three bits, green three and blue two. Red 255, green 128, blue 64 give 0xE0, 0x10
    // and 0x01, which pack to 0xF1.
    return static_cast<uint8_t>((red & 0xE0) | (((green & 0xFF) >> 3) & 0x1C) | ((blue & 0xFF) >> 6));
}

int32_t SwSurface::BitmapHolder::ComputeAlignWidth(int32_t stride, unsigned int depth) {
    // Turns a row stride in bytes into a width in pixels, padding included: 12 bytes at depth 16
    // give 6. The 64-bit product can't overflow and keeps a negative stride negative despite the
    // unsigned depth.
    return depth == 0 ? 0 : static_cast<int32_t>(static_cast<int64_t>(stride) * 8 / depth);
}

void SwSurface::BitmapHolder::LineXRGBToRGB555(const uint8_t* src, uint8_t* dst, int count) {
    for (int i = 0; i < count; ++i) {
        // Source pixels are stored blue, green, red, unused, so red is at offset 2. The memcpy
        // avoids assuming that dst is aligned for 16-bit writes.
        const uint16_t v = Pack555(src[4 * i + 2], src[4 * i + 1], src[4 * i]);
        std::memcpy(dst + 2 * i, &v, 2);
    }
}

void SwSurface::BitmapHolder::LineXRGBToRGB332(const uint8_t* src, uint8_t* dst, int count) {
    for (int i = 0; i < count; ++i)
        dst[i] = Pack332(src[4 * i + 2], src[4 * i + 1], src[4 * i]);
}

void SwSurface::BitmapHolder::XRGBToRGB555(const Size<int>& size, const uint8_t* src, int32_t srcStride,
                                           uint8_t* dst, int32_t dstStride) {
    // The row offset is computed in ptrdiff_t so that large images don't overflow int on 64-bit
    // targets; a negative stride walks upwards through memory.
    for (int y = 0; y < size.height; ++y)
        LineXRGBToRGB555(src + static_cast<ptrdiff_t>(y) * srcStride, dst + static_cast<ptrdiff_t>(y) * dstStride,
                         size.width);
}

void SwSurface::BitmapHolder::XRGBToRGB332(const Size<int>& size, const uint8_t* src, int32_t srcStride,
                                           uint8_t* dst, int32_t dstStride) {
    for (int y = 0; y < size.height; ++y)
        LineXRGBToRGB332(src + static_cast<ptrdiff_t>(y) * srcStride, dst + static_cast<ptrdiff_t>(y) * dstStride,
                         size.width);
}

// The lock taken here outlives the constructor and is released by the destructor, since pixels may
// point straight into the locked memory.
SwSurface::BitmapHolder::BitmapHolder(const std::shared_ptr<BitmapBase>& bitmap, unsigned int depth)
    : size(bitmap->GetSize()), bitmap(bitmap), depth(depth) {
    const LockedData locked = bitmap->Lock(nullptr, LockMode::Read);
    try {
        if (IsNeedConvert(depth)) {
            InternalConvert(locked);
        } else {
            pixels = locked.data;
            const int32_t bits = PixelFormat::GetBitsPerPixel(bitmap->GetPixelFormat());
            // Uses the bitmap's own bit count, not the requested depth, because these pixels are
            // unconverted. A stride of 40 bytes at 32 bits gives 10 pixels.
            alignWidth = bits > 0 ? static_cast<int32_t>(static_cast<int64_t>(locked.stride) * 8 / bits) : 0;
        }
    } catch (...) {
        // The destructor doesn't run for an object whose constructor throws, so the lock has to be
        // released here.
        bitmap->Unlock();
        throw;
    }
}

SwSurface::BitmapHolder::~BitmapHolder() { bitmap->Unlock(); }

void SwSurface::BitmapHolder::InternalConvert(const LockedData& locked) {
    // The holder owns this buffer, and pixels points into it. Pointer and width are set before the
    // format check, so the early return below still leaves a usable holder.
    converted = std::make_shared<PixelBuffer>(size, depth);
    pixels = converted->GetPointer();
    alignWidth = ComputeAlignWidth(converted->GetStride(), depth);
    // Only 32-bit XRGB-layout words can be converted; others show black.
    if (PixelFormat::GetBitsPerPixel(bitmap->GetPixelFormat()) != 32) {
        std::memset(converted->GetPointer(), 0, converted->GetBlockSize());
        return;
    }
    if (depth == 8)
        XRGBToRGB332(size, locked.data, locked.stride, converted->GetPointer(), converted->GetStride());
    else
        XRGBToRGB555(size, locked.data, locked.stride, converted->GetPointer(), converted->GetStride());
}

// ------------------------------------------------------ SwNSViewSurface

SwNSViewSurface::SwNSViewSurface(SwView* view) : view(view) {
    if (view) {
        float x = 0, y = 0, w = 0, h = 0;
        view->GetFrame(&x, &y, &w, &h);
        // Truncates the edges, not the width: x 10.6 and w 5.6 give left 10 and right 16, six
        // pixels wide, where truncating w alone would give five.
        frame = Rect<int>(TruncToInt(x), TruncToInt(y), TruncToInt(x + w), TruncToInt(y + h));
        // A frame of negative extent has no pixels.
        frame.right = std::max(frame.left, frame.right);
        frame.bottom = std::max(frame.top, frame.bottom);
    }
    const auto dpi = SystemPreferences::Display::GetCurrentDPI();
    dpiX = dpi.first;
    dpiY = dpi.second;
}

std::shared_ptr<BitmapBase> SwNSViewSurface::BeginPaint() {
    // Created once at the current size, then reused, so later passes start with the previous
    // pass's pixels still in place.
    if (!paintBitmap)
        paintBitmap = std::make_shared<SysMemBitmap>(GetSize(), PixelFormat::ARGB8p, dpiX, dpiY);
    return paintBitmap;
}

void SwNSViewSurface::Present() {
    // Without a BeginPaint call or a view there is nothing to show, and the call does nothing.
    if (!paintBitmap || !view)
        return;
    const Size<int> size = paintBitmap->GetSize();
    const LockedData locked = paintBitmap->Lock(nullptr, LockMode::Read);
    try {
        // The bitmap is the surface's for its whole life and is rewritten
        // only inside a pass: the view can show it without a copy.
        view->PresentKept(paintBitmap, locked.data, locked.stride, size);
    } catch (...) {
        // The read lock must be released on the failure path too, or the bitmap would stay locked
        // for the next pass.
        paintBitmap->Unlock();
        throw;
    }
    paintBitmap->Unlock();
}

}  // namespace Graphics
