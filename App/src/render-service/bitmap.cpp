// GBitmap and GPalette: thin wrappers of the library's bitmap and palette.
#include <Graphics/Bitmap.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Internal.h"
#include "service-common/so_declare.h"

namespace {

// Passes the four edges on in the same order and does no clipping itself. Whether a rectangle fits
// the bitmap is a separate question, which Lock puts to LiesInside first.
Graphics::Rect<int> ToRect(const SLRectI& r) { return Graphics::Rect<int>(r.left, r.top, r.right, r.bottom); }

// The library's lock hands out the rectangle unclipped, so a rectangle it
// would have to clip is refused before any pointer leaves the bitmap.
bool LiesInside(const SLRectI& r, const Graphics::Size<int>& size) {
  // The right and bottom edges are exclusive, so they may equal the size: on a 100 by 50 bitmap
  // {0, 0, 100, 50} passes and {0, 0, 101, 50} fails. An empty rectangle such as {100, 50, 100,
  // 50} passes too. Left and top need no upper test of their own, because left <= right <= width
  // already bounds them.
  return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right <= size.width &&
         r.bottom <= size.height;
}

}  // namespace

// Shares ownership of the library's palette, so the colour table lives as long as this handle or
// another holder of the pointer does. The methods use the palette without testing it, so a handle
// has to be made over a real one.
class GPaletteImpl : public SOImpl::CppGPaletteBase<GPaletteImpl> {
 public:
  explicit GPaletteImpl(std::shared_ptr<Graphics::Palette> palette) : palette(std::move(palette)) {}

  int32_t GetNumColors(unsigned long* count) {
    if (!count) return SOResult::kInvalidArgument;
    *count = palette->GetCount();
    return SOResult::kOk;
  }
  int32_t GetColor(unsigned long index, unsigned int* argb) {
    if (!argb) return SOResult::kInvalidArgument;
    // The last valid index is the count less one: with 16 colours 15 is read and 16 is refused,
    // and a refusal leaves the caller's value untouched.
    if (index >= palette->GetCount()) return SOResult::kIndexOutOfRange;
    *argb = palette->GetColor(index);
    return SOResult::kOk;
  }
  // Hands out a pointer into the palette's own storage, not a copy. The caller must not free it or
  // keep it longer than the palette, and takes the length from GetNumColors.
  int32_t GetColors(const unsigned int** colors) {
    if (!colors) return SOResult::kInvalidArgument;
    *colors = palette->colors.data();
    return SOResult::kOk;
  }

  std::shared_ptr<Graphics::Palette> palette;
};

// A handle over a shared library bitmap: what is drawn or copied through it shows for whoever else
// holds the same bitmap. The methods test their out-pointers, translate the records and then call
// the library. None of them catches a library exception, so kOk is returned only after the call
// came back normally.
class GBitmapImpl : public SOImpl::CppGBitmapBase<GBitmapImpl> {
 public:
  explicit GBitmapImpl(std::shared_ptr<Graphics::Bitmap> bitmap) : bitmap(std::move(bitmap)) {}

  // The cast carries the number over unchanged, so both format enumerations have to agree value
  // for value. GBitmapCreateInstance relies on the same match in the other direction.
  int32_t GetPixelFormat(GPixelFormat* format) {
    if (!format) return SOResult::kInvalidArgument;
    *format = static_cast<GPixelFormat>(bitmap->GetPixelFormat());
    return SOResult::kOk;
  }
  int32_t GetSize(SLSizeI* size) {
    if (!size) return SOResult::kInvalidArgument;
    const Graphics::Size<int> s = bitmap->GetSize();
    *size = SLSizeI{s.width, s.height};
    return SOResult::kOk;
  }
  int32_t GetDpiX(float* dpi) {
    if (!dpi) return SOResult::kInvalidArgument;
    *dpi = bitmap->GetDpiX();
    return SOResult::kOk;
  }
  int32_t GetDpiY(float* dpi) {
    if (!dpi) return SOResult::kInvalidArgument;
    *dpi = bitmap->GetDpiY();
    return SOResult::kOk;
  }
  // Null is a valid argument here and hands the library a null palette. Otherwise the bitmap
  // receives the very table the handle holds, so the two share it.
  int32_t SetPalette(GPalette* palette) {
    const Ptr<GPalette> held(palette);
    bitmap->SetPalette(held ? GPaletteGetInternalPalette(held) : nullptr);
    return SOResult::kOk;
  }
  // A bitmap without a palette is not an error: the result is kOk and the out-pointer null, so a
  // caller has to test the pointer as well. With a palette, each call makes a new handle over the
  // same table, and Detach leaves its reference to the caller.
  int32_t GetPalette(GPalette** palette) {
    if (!palette) return SOResult::kInvalidArgument;
    std::shared_ptr<Graphics::Palette> table = bitmap->GetPalette();
    *palette = table ? GPaletteCreateInstance(std::move(table)).Detach() : nullptr;
    return SOResult::kOk;
  }
  // The record is filled only after the library's lock has returned, so a refused rectangle leaves
  // it as it was. What it receives describes the bitmap's own memory, which the caller uses until
  // it calls Unlock.
  int32_t Lock(const SLRectI* rect, GLockMode mode, GLockedData* data) {
    if (!data) return SOResult::kInvalidArgument;
    // Declared outside the branch because its address goes into the lock call below and has to be
    // valid there.
    Graphics::Rect<int> area;
    if (rect) {
      if (!LiesInside(*rect, bitmap->GetSize())) return SOResult::kInvalidArgument;
      area = ToRect(*rect);
    }
    const Graphics::LockedData locked = bitmap->Lock(rect ? &area : nullptr, static_cast<Graphics::LockMode::Enum>(mode));
    data->bits = locked.data;
    data->rowBytes = locked.rowBytes;
    data->stride = locked.stride;
    return SOResult::kOk;
  }
  int32_t Unlock() {
    bitmap->Unlock();
    return SOResult::kOk;
  }
  int32_t CopyFromBitmap(const SLPointI* at, GBitmap* source, const SLRectI* sourceRect) {
    // This test has to come before the unwrapping below: GBitmapGetInternalBitmap reads through
    // the handle without looking.
    if (!source) return SOResult::kInvalidArgument;
    const Ptr<GBitmap> held(source);
    const Graphics::Point<int> point = at ? Graphics::Point<int>(at->x, at->y) : Graphics::Point<int>();
    const Graphics::Rect<int> area = sourceRect ? ToRect(*sourceRect) : Graphics::Rect<int>();
    // The point is passed in either case, default-constructed when the caller gave none, while a
    // missing source rectangle is passed on as null.
    bitmap->CopyFromBitmap(&point, GBitmapGetInternalBitmap(held), sourceRect ? &area : nullptr);
    return SOResult::kOk;
  }
  int32_t CopyFromMemory(const SLRectI* rect, const GLockedData* data) {
    // A record without memory would be read through null.
    if (!data || !data->bits) return SOResult::kInvalidArgument;
    // The default rectangle only fills the variable. With no rectangle given the library receives
    // null, not the address of this one.
    const Graphics::Rect<int> area = rect ? ToRect(*rect) : Graphics::Rect<int>();
    // The stride goes before the row bytes here, the reverse of the order in which Lock fills them
    // in.
    bitmap->CopyFromMemory(rect ? &area : nullptr, data->bits, data->stride, data->rowBytes);
    return SOResult::kOk;
  }
  // The record is const but the memory behind its bits is written. Unlike with Lock, the caller
  // supplies both the buffer and the numbers that describe its layout.
  int32_t CopyToMemory(const SLRectI* rect, const GLockedData* data) {
    if (!data || !data->bits) return SOResult::kInvalidArgument;
    const Graphics::Rect<int> area = rect ? ToRect(*rect) : Graphics::Rect<int>();
    bitmap->CopyToMemory(rect ? &area : nullptr, data->bits, data->stride, data->rowBytes);
    return SOResult::kOk;
  }
  int32_t ColorFill(const SLRectI* rect, unsigned int argb) {
    const Graphics::Rect<int> area = rect ? ToRect(*rect) : Graphics::Rect<int>();
    bitmap->ColorFill(rect ? &area : nullptr, Graphics::Color(argb));
    return SOResult::kOk;
  }
  int32_t SaveToFile(const wchar_t* path) {
    if (!path) return SOResult::kInvalidArgument;
    bitmap->SaveToFile(std::wstring(path));
    return SOResult::kOk;
  }
  int32_t NotifyChanged() {
    bitmap->NotifyChange();
    return SOResult::kOk;
  }
  int32_t SetOffscreenPainting(bool offscreen) {
    bitmap->SetOffscreenPainting(offscreen);
    return SOResult::kOk;
  }

  std::shared_ptr<Graphics::Bitmap> bitmap;
};

namespace {

// A loader that hands back nothing: the bitmap cannot be made.
std::shared_ptr<Graphics::Bitmap> Loaded(std::shared_ptr<Graphics::Bitmap> bitmap, uint32_t line) {
  // The line number comes from the caller, so the exception points at the loader that failed and
  // not at this shared check.
  if (!bitmap) throw ServiceObjectException(SOResult::kFailed, L"An error occured while loading an image", "GBitmapImpl", __FILE__, line);
  return bitmap;
}

}  // namespace

// The attributes are read without a test. CreateBitmap in the service has refused a null record,
// an unknown format and negative sizes before it calls this.
Ptr<GBitmap> GBitmapCreateInstance(const GBitmapAttrs* attrs) {
  return GBitmapCreateInstance(std::shared_ptr<Graphics::Bitmap>(
      new Graphics::Bitmap(Graphics::Size<int>(attrs->width, attrs->height),
                           static_cast<Graphics::PixelFormat::Enum>(attrs->format), attrs->dpiX, attrs->dpiY)));
}

Ptr<GBitmap> GBitmapCreateInstance(const std::wstring& path) {
  return GBitmapCreateInstance(Loaded(Graphics::Bitmap::LoadFromFile(path), __LINE__));
}

Ptr<GBitmap> GBitmapCreateInstance(const void* data, unsigned long size) {
  return GBitmapCreateInstance(Loaded(Graphics::Bitmap::LoadFromMemory(data, size), __LINE__));
}

// The overload the other three end in, and the one place where a bitmap handle is made. It takes
// over the shared pointer it is given.
Ptr<GBitmap> GBitmapCreateInstance(std::shared_ptr<Graphics::Bitmap> bitmap) {
  return RenderServiceModule::Typed<GBitmap>(GBitmapImpl::CreateInstance(std::move(bitmap)));
}

// The downcast is unchecked: it holds for handles made by GBitmapCreateInstance, and the caller
// must have ruled out null. The result is a shared pointer, so the library's bitmap may outlive
// the handle it came from.
std::shared_ptr<Graphics::Bitmap> GBitmapGetInternalBitmap(const Ptr<GBitmap>& bitmap) {
  return static_cast<GBitmapImpl*>(bitmap.get())->bitmap;
}

Ptr<GPalette> GPaletteCreateInstance(const unsigned int* colors, unsigned long count) {
  return GPaletteCreateInstance(std::shared_ptr<Graphics::Palette>(new Graphics::Palette(colors, count)));
}

Ptr<GPalette> GPaletteCreateInstance(std::shared_ptr<Graphics::Palette> palette) {
  return RenderServiceModule::Typed<GPalette>(GPaletteImpl::CreateInstance(std::move(palette)));
}

// The same unchecked downcast as for bitmaps. SetPalette tests its handle before it calls this,
// because a null one would be read through.
std::shared_ptr<Graphics::Palette> GPaletteGetInternalPalette(const Ptr<GPalette>& palette) {
  return static_cast<GPaletteImpl*>(palette.get())->palette;
}
