#pragma once

#include <Graphics/Export.h>
#include <Graphics/PixelConversion.h>
#include <Graphics/PixelFormat.h>
#include <Graphics/Runtime.h>
#include <Graphics/Types.h>

#include <memory>
#include <vector>

namespace Graphics {

// Anything that can be drawn as an image. Rectangles are passed by pointer,
// null meaning the whole source; right and bottom are exclusive.
class GRAPHICS_API BitmapSource : public CacheHolder {
public:
    ~BitmapSource() override;

    virtual PixelFormat::Enum GetPixelFormat() const = 0;
    virtual Size<int> GetSize() const = 0;
    virtual float GetDpiX() const = 0;
    virtual float GetDpiY() const = 0;
    virtual std::shared_ptr<Palette> GetPalette() const = 0;
    // Row i of the rectangle goes to dst + i × stride, in the source's own
    // format; no row receives more than rowBytes bytes.
    virtual void CopyToMemory(const Rect<int>* rect, uint8_t* dst, int32_t stride, int32_t rowBytes) const = 0;
    virtual bool IsOffscreenPainting() const;

    // Whoever changes the pixels behind the source's back calls this, so
    // that no back end keeps drawing a stale converted copy.
    void NotifyChange();
};

template <typename T>
class GRAPHICS_API ImplementationHolder {
public:
    ImplementationHolder() = default;
    explicit ImplementationHolder(std::shared_ptr<T> impl) : m_impl(std::move(impl)) {}

    const std::shared_ptr<T>& GetImplementation() const { return m_impl; }

protected:
    std::shared_ptr<T> m_impl;
};

class GRAPHICS_API BitmapBase : public BitmapSource {
public:
    BitmapBase(const Size<int>& size, PixelFormat::Enum format, float dpiX, float dpiY);

    PixelFormat::Enum GetPixelFormat() const override { return format; }
    Size<int> GetSize() const override { return size; }
    float GetDpiX() const override { return dpiX; }
    float GetDpiY() const override { return dpiY; }
    void CopyToMemory(const Rect<int>* rect, uint8_t* dst, int32_t stride, int32_t rowBytes) const override;

    virtual void SetPalette(std::shared_ptr<Palette> palette) = 0;
    virtual LockedData Lock(const Rect<int>* rect, LockMode::Enum mode) const = 0;
    virtual void Unlock() const = 0;
    virtual void ColorFill(const Rect<int>* rect, const Color& color);
    virtual void CopyWithSameFormat(const Point<int>* point, const std::shared_ptr<BitmapSource>& source,
                                    const Rect<int>* rect);

    void CopyFromBitmap(const Point<int>* point, const std::shared_ptr<BitmapSource>& source,
                        const Rect<int>* rect);
    // Only the part of the rectangle inside the bitmap is written; the
    // memory is read as if it covered the whole rectangle.
    void CopyFromMemory(const Rect<int>* rect, const uint8_t* src, int32_t stride, int32_t rowBytes);

    static void CopyLockedDataInternal(const LockedData& src, const LockedData& dst, int32_t rows);

    // A page is drawn on transparent and put on white paper afterwards; in
    // between most of its rows are never drawn into. A bitmap may put off
    // clearing itself to transparent until a row is drawn into: every Lock
    // clears all the rows still put off first, so a reader or writer that
    // knows nothing of this sees the cleared bitmap. Only a drawer that names
    // its rows to PrepareRows beforehand and writes nowhere else takes
    // LockPrepared, which leaves the others put off. Bitmaps that cannot put
    // it off clear at once.
    virtual void ClearToTransparent();
    // Rows [top, bottom) cleared now if their clear was put off.
    virtual void PrepareRows(int top, int bottom) const;
    // Only the pixels [left, right) of those rows, for a drawer that writes
    // nowhere else in them: a line of glyphs leaves the page's margins, and
    // most of a row's width on the lines of a diagram, as they were.
    virtual void PrepareSpan(int top, int bottom, int left, int right) const;
    virtual LockedData LockPrepared(LockMode::Enum mode) const;
    // A premultiplied ARGB bitmap composited over opaque white in place.
    // Rows whose clear is still put off become white unread; a bitmap that
    // puts off its clear may keep them put off, standing for white, until a
    // lock or a PrepareRows needs them written.
    virtual void PutOnWhite();

protected:
    Size<int> size;
    PixelFormat::Enum format;
    float dpiX;
    float dpiY;
};

// Pairs a Lock with exactly one Unlock on every way out, a failed draw
// included: other bitmap kinds hold resources while locked.
class BitmapLock {
public:
    struct Prepared {};
    BitmapLock(const BitmapBase& bitmap, const Rect<int>* rect, LockMode::Enum mode)
        : m_bitmap(bitmap), m_data(bitmap.Lock(rect, mode)) {}
    BitmapLock(const BitmapBase& bitmap, LockMode::Enum mode) : BitmapLock(bitmap, nullptr, mode) {}
    // Only after PrepareRows has named every row the holder writes.
    BitmapLock(const BitmapBase& bitmap, Prepared, LockMode::Enum mode)
        : m_bitmap(bitmap), m_data(bitmap.LockPrepared(mode)) {}
    ~BitmapLock() { m_bitmap.Unlock(); }
    BitmapLock(const BitmapLock&) = delete;
    BitmapLock& operator=(const BitmapLock&) = delete;

    const LockedData& Data() const { return m_data; }
    uint8_t* Row(int y) const { return m_data.data + static_cast<ptrdiff_t>(y) * m_data.stride; }

private:
    const BitmapBase& m_bitmap;
    LockedData m_data;
};

class GRAPHICS_API SysMemBitmap : public BitmapBase {
public:
    SysMemBitmap(const Size<int>& size, PixelFormat::Enum format, float dpiX, float dpiY);
    ~SysMemBitmap() override;

    std::shared_ptr<Palette> GetPalette() const override;
    void SetPalette(std::shared_ptr<Palette> palette) override;
    // The rectangle is taken as given: callers clip it to the bitmap.
    LockedData Lock(const Rect<int>* rect, LockMode::Enum mode) const override;
    void Unlock() const override;
    void ClearToTransparent() override;
    void PrepareRows(int top, int bottom) const override;
    void PrepareSpan(int top, int bottom, int left, int right) const override;
    LockedData LockPrepared(LockMode::Enum mode) const override;
    void PutOnWhite() override;
    void CopyToMemory(const Rect<int>* rect, uint8_t* dst, int32_t stride, int32_t rowBytes) const override;
    // How many rows are still put off: not yet written with the transparent
    // of the clear, or after PutOnWhite the white it made of them.
    int32_t RowsClearPutOff() const { return putOffCount; }

    // How many rows are written only in part: a span of each drawn, the
    // rest of the row still put off.
    int32_t RowsPartlyPutOff() const { return partRows; }

private:
    void ClearPutOffRows(int top, int bottom) const;
    // The row's pixels [from, to) written with what the rows put off stand for.
    void FillPutOff(int y, int from, int to) const;

    PixelBuffer buffer;
    std::shared_ptr<Palette> palette;
    // The pixels [left, right) of a row that hold their own values; the rest
    // of the row has its clear to transparent put off. Empty while the whole
    // row is put off, the whole width once all of it was written. A bitmap is
    // drawn by one thread at a time, as its locks assume.
    struct Written {
        int32_t left = 0, right = 0;
    };
    mutable std::vector<Written> written;
    // Rows nothing of which was written, and rows written in part.
    mutable int32_t putOffCount = 0;
    mutable int32_t partRows = 0;
    // Set while LockPrepared locks: the rows put off stay so.
    mutable bool lockingPrepared = false;
    // The pixel every row put off stands for: transparent after the clear,
    // white once the bitmap is put on white.
    uint32_t putOffPixel = 0;
};

class GRAPHICS_API SolidColorBitmapSource : public BitmapSource {
public:
    SolidColorBitmapSource(const Size<int>& size, PixelFormat::Enum format, const Color& color);

    PixelFormat::Enum GetPixelFormat() const override { return format; }
    Size<int> GetSize() const override { return size; }
    float GetDpiX() const override { return 96.0f; }
    float GetDpiY() const override { return 96.0f; }
    std::shared_ptr<Palette> GetPalette() const override { return {}; }
    void CopyToMemory(const Rect<int>* rect, uint8_t* dst, int32_t stride, int32_t rowBytes) const override;

private:
    Size<int> size;
    PixelFormat::Enum format;
    PixelBuffer pixel;
};

// Presents any source in another format, converting row by row.
class GRAPHICS_API PixelFormatConverter : public BitmapSource {
public:
    PixelFormatConverter(std::shared_ptr<BitmapSource> source, PixelFormat::Enum target);

    PixelFormat::Enum GetPixelFormat() const override { return targetFormat; }
    Size<int> GetSize() const override { return source->GetSize(); }
    float GetDpiX() const override { return source->GetDpiX(); }
    float GetDpiY() const override { return source->GetDpiY(); }
    std::shared_ptr<Palette> GetPalette() const override { return source->GetPalette(); }
    bool IsOffscreenPainting() const override { return false; }
    // The part of the rectangle inside the source is written, its first row
    // and column at dst; rows are cut to rowBytes.
    void CopyToMemory(const Rect<int>* rect, uint8_t* dst, int32_t stride, int32_t rowBytes) const override;

    void CopyFromBitmapToMemory(const Rect<int>* rect, uint8_t* dst, int32_t stride) const;
    void CopyFromBitmapSourceToMemory(const Rect<int>* rect, uint8_t* dst, int32_t stride) const;
    void CopyFromBitmapToMemoryP(const Rect<int>* rect, uint8_t* dst, int32_t stride) const;
    void CopyFromBitmapSourceToMemoryP(const Rect<int>* rect, uint8_t* dst, int32_t stride) const;

    using ExpandProc = void (*)(const uint8_t* src, const std::shared_ptr<Palette>& palette, uint8_t* dst,
                                int32_t count);
    static ExpandProc SelectConvertProc(PixelFormat::Enum format);
    // Fail with "Bad palette" when the palette is missing or has no entry
    // for an index of the row.
    static void Convert_P1_ARGB8(const uint8_t* src, const std::shared_ptr<Palette>& palette, uint8_t* dst,
                                 int32_t count);
    static void Convert_P8_ARGB8(const uint8_t* src, const std::shared_ptr<Palette>& palette, uint8_t* dst,
                                 int32_t count);

private:
    struct Area;
    bool ClipToSource(const Rect<int>* rect, int32_t rowBytes, Area& area) const;
    void CopyRows(const Area& area, uint8_t* dst, int32_t stride, bool indexed, bool fromBitmap) const;

    std::shared_ptr<BitmapSource> source;
    PixelFormat::Enum sourceFormat;
    PixelFormat::Enum targetFormat;
    std::shared_ptr<BitmapBase> sourceBitmap;
};

struct GRAPHICS_API Box2x2Downsampling {
    // Destination pixel x of row y of the half-size image; `srcRow` points
    // at source row 2y.
    static void Downsample_8bpp(const uint8_t* srcRow, const Size<int>& srcSize, int32_t srcStride, int x, int y,
                                uint8_t* dstRow);
    static void Downsample_24bpp(const uint8_t* srcRow, const Size<int>& srcSize, int32_t srcStride, int x, int y,
                                 uint8_t* dstRow);
    static void Downsample_32bpp(const uint8_t* srcRow, const Size<int>& srcSize, int32_t srcStride, int x, int y,
                                 uint8_t* dstRow);
    [[noreturn]] static void ThrowBadFormat();
};

}  // namespace Graphics
