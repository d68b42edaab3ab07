#include <Graphics/BitmapSource.h>
#include <Graphics/Runtime.h>

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace Graphics {

namespace {

inline uint8_t* RowAt(uint8_t* base, int32_t stride, int i) { return base + static_cast<ptrdiff_t>(i) * stride; }
inline const uint8_t* RowAt(const uint8_t* base, int32_t stride, int i) {
    return base + static_cast<ptrdiff_t>(i) * stride;
}

// Bytes that hold `width` pixels.
inline int64_t RowBytesFor(int64_t width, int32_t bitsPerPixel) { return (width * bitsPerPixel + 7) / 8; }

inline int32_t ClampToInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The part of `r` inside (0, 0, size); false when nothing is left, which
// includes reversed rectangles.
bool ClipTo(const Rect<int>& r, const Size<int>& size, Rect<int>& out) {
    out = Rect<int>(std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, size.width),
                    std::min(r.bottom, size.height));
    return out.left < out.right && out.top < out.bottom;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ORLO_FILL_AVX2 1
// 128 bytes a step where the processor has AVX2; answers how many bytes it
// stored, the rest is left to the caller.
__attribute__((target("avx2"))) size_t FillWordsWide(uint8_t* row, size_t n, uint32_t pattern) {
    const __m256i v = _mm256_set1_epi32(static_cast<int>(pattern));
    constexpr size_t kStep = 4 * sizeof v;
    size_t i = 0;
    for (; i + kStep <= n; i += kStep) {
        auto* at = reinterpret_cast<__m256i*>(row + i);
        _mm256_storeu_si256(at, v);
        _mm256_storeu_si256(at + 1, v);
        _mm256_storeu_si256(at + 2, v);
        _mm256_storeu_si256(at + 3, v);
    }
    return i;
}
#endif

// n bytes of a pattern that repeats every four bytes. Stored in wide steps
// rather than through memset, which fills a long row with a string
// instruction: no faster on the page bitmaps here, and counted byte by byte
// by the instruction profilers the renderer is measured with.
void FillWords(uint8_t* row, size_t n, uint32_t pattern) {
    size_t i = 0;
#if defined(ORLO_FILL_AVX2)
    if (ProcessorHasAvx2())
        i = FillWordsWide(row, n, pattern);
#endif
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int>(pattern));
    for (; i + sizeof v <= n; i += sizeof v)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), v);
    // Rows of whole words end with one store that overlaps the last.
    if (i < n && n >= sizeof v && n % sizeof pattern == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + n - sizeof v), v);
        return;
    }
#endif
    // The last few bytes, the pattern's in turn.
    uint8_t bytes[sizeof pattern];
    std::memcpy(bytes, &pattern, sizeof pattern);
    for (; i < n; ++i)
        row[i] = bytes[i % sizeof pattern];
}

Rect<int> WholeOf(const Size<int>& size) { return Rect<int>(0, 0, size.width, size.height); }

constexpr uint32_t kTransparent = 0x00000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

#if defined(ORLO_FILL_AVX2)
// Eight pixels over white at a time where the processor has AVX2. The
// uncovered share 255 - alpha is the alpha byte of the pixel's complement,
// spread over all four bytes by one shuffle; added to the alpha itself it
// gives 255, so the pixel comes out opaque without a mask.
__attribute__((target("avx2"))) inline __m256i OnWhite(__m256i p, __m256i ones, __m256i alphaBytes) {
    const __m256i uncovered = _mm256_shuffle_epi8(_mm256_xor_si256(p, ones), alphaBytes);
    return _mm256_adds_epu8(p, uncovered);
}

// Answers how many pixels it did; the rest is left to the caller.
__attribute__((target("avx2"))) int PutRowOnWhiteWide(uint32_t* row, int width) {
    const __m256i ones = _mm256_set1_epi32(-1);
    // Byte 3 of each pixel into its four bytes, in both lanes.
    const __m256i alphaBytes = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15,  //
                                                3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    constexpr int kStep = 16;
    constexpr int kHalf = 8;
    int x = 0;
    for (; x + kStep <= width; x += kStep) {
        auto* at = reinterpret_cast<__m256i*>(row + x);
        const __m256i a = _mm256_loadu_si256(at);
        const __m256i b = _mm256_loadu_si256(at + 1);
        _mm256_storeu_si256(at, OnWhite(a, ones, alphaBytes));
        _mm256_storeu_si256(at + 1, OnWhite(b, ones, alphaBytes));
    }
    for (; x + kHalf <= width; x += kHalf) {
        auto* at = reinterpret_cast<__m256i*>(row + x);
        _mm256_storeu_si256(at, OnWhite(_mm256_loadu_si256(at), ones, alphaBytes));
    }
    return x;
}
#endif

// One row of premultiplied pixels over white: every channel gains what the
// pixel's alpha leaves uncovered, and the pixel becomes opaque.
void PutRowOnWhite(uint32_t* row, int width) {
    int x = 0;
#if defined(ORLO_FILL_AVX2)
    if (ProcessorHasAvx2())
        x = PutRowOnWhiteWide(row, width);
#endif
#if defined(__SSE2__)
    // Four pixels at a time: the uncovered share spread over the colour
    // bytes, added with byte saturation, alpha set opaque.
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    constexpr int kStep = 4;
    for (; x + kStep <= width; x += kStep) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i uncovered = _mm_xor_si128(_mm_srli_epi32(p, 24), lowByte);
        const __m128i spread =
            _mm_or_si128(uncovered, _mm_or_si128(_mm_slli_epi32(uncovered, 8), _mm_slli_epi32(uncovered, 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_or_si128(_mm_adds_epu8(p, spread), opaque));
    }
#endif
    for (; x < width; ++x) {
        const uint32_t p = row[x];
        const uint32_t uncovered = 255 - (p >> 24);
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
            out |= std::min<uint32_t>(255, ((p >> shift) & 0xFF) + uncovered) << shift;
        row[x] = out;
    }
}

void RequirePremultiplied(PixelFormat::Enum format) {
    if (format != PixelFormat::ARGB8p)
        GRAPHICS_THROW("PutOnWhite", "Bad pixel format");
}

// Extents of caller rectangles, which may span more than an int holds.
inline int64_t WidthOf(const Rect<int>& r) { return int64_t(r.right) - r.left; }
inline int64_t HeightOf(const Rect<int>& r) { return int64_t(r.bottom) - r.top; }

}  // namespace

// ---- BitmapSource ----

BitmapSource::~BitmapSource() = default;

bool BitmapSource::IsOffscreenPainting() const { return false; }

void BitmapSource::NotifyChange() { ReleaseAllCaches(); }

// ---- BitmapBase ----

BitmapBase::BitmapBase(const Size<int>& s, PixelFormat::Enum f, float dx, float dy)
    : size(s), format(f), dpiX(dx), dpiY(dy) {}

void BitmapBase::CopyToMemory(const Rect<int>* rect, uint8_t* dst, int32_t stride, int32_t rowBytes) const {
    Rect<int> clipped;
    if (!ClipTo(rect ? *rect : WholeOf(size), size, clipped))
        return;
    BitmapLock lock(*this, &clipped, LockMode::Read);
    // A row gets the rectangle's own bytes, never the rest of the bitmap row.
    const int64_t n = std::min<int64_t>({rowBytes, lock.Data().rowBytes,
                                         RowBytesFor(clipped.Width(), PixelFormat::GetBitsPerPixel(format))});
    if (n <= 0)
        return;
    for (int i = 0; i < clipped.Height(); ++i)
        std::memmove(RowAt(dst, stride, i), lock.Row(i), size_t(n));
}

void BitmapBase::CopyFromBitmap(const Point<int>* point, const std::shared_ptr<BitmapSource>& source,
                                const Rect<int>* rect) {
    if (!source)
        return;
    if (source->GetPixelFormat() != format) {
        std::shared_ptr<BitmapSource> converter(new PixelFormatConverter(source, format));
        CopyWithSameFormat(point, converter, rect);
    } else {
        CopyWithSameFormat(point, source, rect);
    }
}

void BitmapBase::CopyWithSameFormat(const Point<int>* point, const std::shared_ptr<BitmapSource>& source,
                                    const Rect<int>* rect) {
    if (!source)
        return;
    const Size<int> whole = source->GetSize();
    const int64_t w = rect ? WidthOf(*rect) : whole.width;
    const int64_t h = rect ? HeightOf(*rect) : whole.height;
    if (w <= 0 || h <= 0)
        return;
    const int64_t x = point ? point->x : 0;
    const int64_t y = point ? point->y : 0;
    // A point left of or above the bitmap shifts the image in: the source's
    // first row and column land on the clipped rectangle's first ones.
    const Rect<int> target(ClampToInt(x), ClampToInt(y), ClampToInt(x + w), ClampToInt(y + h));
    Rect<int> clipped;
    if (!ClipTo(target, size, clipped))
        return;
    BitmapLock lock(*this, &clipped, LockMode::Write);
    const int left = rect ? rect->left : 0;
    const int top = rect ? rect->top : 0;
    const Rect<int> from(left, top, ClampToInt(int64_t(left) + clipped.Width()),
                         ClampToInt(int64_t(top) + clipped.Height()));
    source->CopyToMemory(&from, lock.Data().data, lock.Data().stride, lock.Data().rowBytes);
}

void BitmapBase::CopyFromMemory(const Rect<int>* rect, const uint8_t* src, int32_t stride, int32_t rowBytes) {
    const Rect<int> whole = rect ? *rect : WholeOf(size);
    Rect<int> clipped;
    if (!src || !ClipTo(whole, size, clipped))
        return;
    const int32_t bits = PixelFormat::GetBitsPerPixel(format);
    // The memory covers the whole rectangle: skip the rows and columns that
    // fell outside the bitmap.
    const int64_t skipBytes = (int64_t(clipped.left) - whole.left) * bits / 8;
    const uint8_t* first = src + (int64_t(clipped.top) - whole.top) * stride + skipBytes;
    BitmapLock lock(*this, &clipped, LockMode::Write);
    const int64_t n = std::min<int64_t>(
        {int64_t(rowBytes) - skipBytes, lock.Data().rowBytes, RowBytesFor(clipped.Width(), bits)});
    if (n <= 0)
        return;
    for (int i = 0; i < clipped.Height(); ++i)
        std::memmove(lock.Row(i), RowAt(first, stride, i), size_t(n));
}

void BitmapBase::ColorFill(const Rect<int>* rect, const Color& color) {
    // The colour is converted first: a format it cannot be stored in fails
    // whatever the rectangle.
    const SolidColorBitmapSource solid(size, format, color);
    Rect<int> clipped;
    if (!ClipTo(rect ? *rect : WholeOf(size), size, clipped))
        return;
    BitmapLock lock(*this, &clipped, LockMode::Write);
    solid.CopyToMemory(&clipped, lock.Data().data, lock.Data().stride, lock.Data().rowBytes);
}

void BitmapBase::ClearToTransparent() { ColorFill(nullptr, Color(kTransparent)); }

void BitmapBase::PrepareRows(int, int) const {}

void BitmapBase::PrepareSpan(int top, int bottom, int, int) const { PrepareRows(top, bottom); }

LockedData BitmapBase::LockPrepared(LockMode::Enum mode) const { return Lock(nullptr, mode); }

void BitmapBase::PutOnWhite() {
    RequirePremultiplied(format);
    if (size.width <= 0 || size.height <= 0)
        return;
    const Rect<int> whole = WholeOf(size);
    BitmapLock lock(*this, &whole, LockMode::ReadWrite);
    for (int y = 0; y < size.height; ++y)
        PutRowOnWhite(reinterpret_cast<uint32_t*>(lock.Row(y)), size.width);
}

void BitmapBase::CopyLockedDataInternal(const LockedData& src, const LockedData& dst, int32_t rows) {
    const int32_t n = std::min(src.rowBytes, dst.rowBytes);
    if (n <= 0)
        return;
    for (int32_t i = 0; i < rows; ++i)
        std::memmove(RowAt(dst.data, dst.stride, i), RowAt(src.data, src.stride, i), size_t(n));
}

// ---- SysMemBitmap ----

SysMemBitmap::SysMemBitmap(const Size<int>& s, PixelFormat::Enum f, float dx, float dy)
    : BitmapBase(s, f, dx, dy), buffer(s, f) {}

SysMemBitmap::~SysMemBitmap() { ReleaseAllCaches(); }

std::shared_ptr<Palette> SysMemBitmap::GetPalette() const { return palette; }

void SysMemBitmap::SetPalette(std::shared_ptr<Palette> p) { palette = std::move(p); }

LockedData SysMemBitmap::Lock(const Rect<int>* rect, LockMode::Enum) const {
    if ((putOffCount > 0 || partRows > 0) && !lockingPrepared)
        ClearPutOffRows(0, size.height);
    const int left = rect ? rect->left : 0;
    const int top = rect ? rect->top : 0;
    LockedData locked;
    locked.data = buffer.GetPointer(left, top);
    locked.stride = buffer.GetStride();
    locked.rowBytes = ClampToInt(RowBytesFor(int64_t(size.width) - left, buffer.GetBitsPerPixel()));
    return locked;
}

void SysMemBitmap::Unlock() const {}

// Only a premultiplied bitmap puts its clear off: transparent is all zero
// bytes there, and PutOnWhite knows what a row still put off stands for.
void SysMemBitmap::ClearToTransparent() {
    if (format != PixelFormat::ARGB8p || size.width <= 0 || size.height <= 0) {
        BitmapBase::ClearToTransparent();
        return;
    }
    // Cleared again: a bitmap drawn into page after page, whose rows only
    // some pages write (the paper's white stands in the rest). On huge
    // pages all of it stays resident; in small ones, what any page wrote.
    // Every row is put off here, so what the block held may go.
    if (!written.empty())
        buffer.GiveBackHugePages();
    written.assign(static_cast<size_t>(size.height), Written{});
    putOffCount = size.height;
    partRows = 0;
    putOffPixel = kTransparent;
}

// Written even where the block is fresh from the system and already zero:
// a composite reads a pixel before it writes it, and a page first read maps
// the system's shared zero page, which the write then replaces with a copy,
// flushing the page's translation on every core the process runs on (with
// eight drawing threads, an interrupt to seven other cores per page of the
// bitmap). A page first written is simply handed out.
void SysMemBitmap::FillPutOff(int y, int from, int to) const {
    if (from >= to)
        return;
    constexpr size_t kPixelBytes = sizeof(uint32_t);
    FillWords(buffer.GetPointer(from, y), size_t(to - from) * kPixelBytes, putOffPixel);
}

void SysMemBitmap::ClearPutOffRows(int top, int bottom) const {
    PrepareSpan(top, bottom, 0, size.width);
}

void SysMemBitmap::PrepareRows(int top, int bottom) const {
    if (putOffCount > 0 || partRows > 0)
        PrepareSpan(top, bottom, 0, size.width);
}

// Only a premultiplied bitmap puts rows off, so a pixel is one word here.
constexpr int kSpanBlock = 128;  // pixels: 512 bytes, eight cache lines
void SysMemBitmap::PrepareSpan(int top, int bottom, int left, int right) const {
    if (putOffCount == 0 && partRows == 0)
        return;
    top = std::max(top, 0);
    bottom = std::min(bottom, size.height);
    if (std::max(left, 0) >= std::min(right, size.width))
        return;
    // Spans grow by whole blocks of pixels: a line of glyphs written one
    // glyph at a time then grows its rows' spans a few times, not once a
    // glyph, each growth a fill of its own.
    left = std::max(left & ~(kSpanBlock - 1), 0);
    right = std::min(right > size.width - kSpanBlock ? size.width : (right + kSpanBlock - 1) & ~(kSpanBlock - 1),
                     size.width);
    const bool whole = left == 0 && right == size.width;
    for (int y = top; y < bottom; ++y) {
        Written& w = written[size_t(y)];
        if (w.left <= left && w.right >= right && w.left < w.right)
            continue;
        const bool wasEmpty = w.left >= w.right;
        const bool wasWhole = !wasEmpty && w.left == 0 && w.right == size.width;
        if (wasWhole)
            continue;
        if (wasEmpty) {
            FillPutOff(y, left, right);
            w.left = left;
            w.right = right;
            --putOffCount;
            if (!whole)
                ++partRows;
            continue;
        }
        // The span grows to take the new pixels in, the gap between them
        // and the old span too, so that what is written stays one span.
        if (left < w.left) {
            FillPutOff(y, left, w.left);
            w.left = left;
        }
        if (right > w.right) {
            FillPutOff(y, w.right, right);
            w.right = right;
        }
        if (w.left == 0 && w.right == size.width)
            --partRows;
    }
}

// Through Lock all the same, which a bitmap deriving from this one may
// watch; only the rows put off stay as they are.
LockedData SysMemBitmap::LockPrepared(LockMode::Enum mode) const {
    struct Prepared {
        explicit Prepared(bool& flag) : flag(flag), saved(flag) { flag = true; }
        ~Prepared() { flag = saved; }
        Prepared(const Prepared&) = delete;
        Prepared& operator=(const Prepared&) = delete;
        bool& flag;
        bool saved;
    } prepared(lockingPrepared);
    return Lock(nullptr, mode);
}

// Rows still put off stay so, standing for white from now on: a page that
// is only looked at through CopyToMemory has them written once, into the
// reader's memory, and never into its own.
void SysMemBitmap::PutOnWhite() {
    RequirePremultiplied(format);
    if (size.width <= 0 || size.height <= 0)
        return;
    const LockedData whole = LockPrepared(LockMode::ReadWrite);
    const bool allWritten = putOffCount == 0 && partRows == 0;
    for (int y = 0; y < size.height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(RowAt(whole.data, whole.stride, y));
        if (allWritten) {
            PutRowOnWhite(row, size.width);
            continue;
        }
        // What is put off stands for white from now on, unread.
        const Written& w = written[size_t(y)];
        if (w.left < w.right)
            PutRowOnWhite(row + w.left, w.right - w.left);
    }
    putOffPixel = kWhite;
    Unlock();
}

// Rows put off are filled in the reader's memory with what they stand for;
// the bitmap's own stay put off.
void SysMemBitmap::CopyToMemory(const Rect<int>* rect, uint8_t* dst, int32_t stride, int32_t rowBytes) const {
    if (putOffCount == 0 && partRows == 0) {
        BitmapBase::CopyToMemory(rect, dst, stride, rowBytes);
        return;
    }
    Rect<int> clipped;
    if (!ClipTo(rect ? *rect : WholeOf(size), size, clipped))
        return;
    const int32_t bits = buffer.GetBitsPerPixel();
    const int64_t n = std::min<int64_t>(rowBytes, RowBytesFor(clipped.Width(), bits));
    if (n <= 0)
        return;
    const LockedData whole = LockPrepared(LockMode::Read);
    const ptrdiff_t left = static_cast<ptrdiff_t>(clipped.left) * bits / 8;
    for (int i = 0; i < clipped.Height(); ++i) {
        const int y = clipped.top + i;
        uint8_t* to = RowAt(dst, stride, i);
        const Written& w = written[size_t(y)];
        // The row's written span within the copy, in bytes from its left;
        // the rest of the copy is what the rows put off stand for.
        const int64_t from = std::clamp<int64_t>(RowBytesFor(int64_t(w.left) - clipped.left, bits), 0, n);
        const int64_t to_ = std::clamp<int64_t>(RowBytesFor(int64_t(w.right) - clipped.left, bits), from, n);
        if (from > 0)
            FillWords(to, size_t(from), putOffPixel);
        if (to_ > from)
            std::memmove(to + from, RowAt(whole.data, whole.stride, y) + left + from, size_t(to_ - from));
        if (to_ < n)
            FillWords(to + to_, size_t(n - to_), putOffPixel);
    }
    Unlock();
}

// ---- SolidColorBitmapSource ----

SolidColorBitmapSource::SolidColorBitmapSource(const Size<int>& s, PixelFormat::Enum f, const Color& color)
    : size(s), format(f), pixel(Size<int>(1, 1), f) {
    const uint32_t word = color.ToARGB();
    const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    pixel.GetPointer()[0] = 0;
    PixelConverter(PixelFormat::ARGB8, format).Convert(bytes, pixel.GetPointer(), 1);
}

void SolidColorBitmapSource::CopyToMemory(const Rect<int>* rect, uint8_t* dst, int32_t stride,
                                          int32_t rowBytes) const {
    const int64_t w64 = rect ? WidthOf(*rect) : size.width;
    const int64_t h64 = rect ? HeightOf(*rect) : size.height;
    if (w64 <= 0 || h64 <= 0)
        return;
    const int w = ClampToInt(w64);
    const int h = ClampToInt(h64);
    const int32_t bits = pixel.GetBitsPerPixel();
    const int64_t n = std::min<int64_t>(rowBytes, RowBytesFor(w, bits));
    if (n <= 0)
        return;
    // Pixels of less than a byte fill whole bytes with their one bit.
    const uint8_t bit = (pixel.GetPointer()[0] & 0x80) ? 0xFF : 0x00;
    const uint8_t* word = bits >= 8 ? pixel.GetPointer() : &bit;
    const int bytesPerPixel = bits >= 8 ? bits / 8 : 1;
    // A colour of one byte value (clear, white, black) or of four bytes is a
    // plain fill of words.
    bool oneByte = true;
    for (int b = 1; b < bytesPerPixel; ++b)
        oneByte = oneByte && word[b] == word[0];
    if (oneByte || bytesPerPixel == 4) {
        uint32_t pattern = word[0] * 0x01010101u;
        if (!oneByte)
            std::memcpy(&pattern, word, sizeof pattern);
        for (int i = 0; i < h; ++i)
            FillWords(RowAt(dst, stride, i), size_t(n), pattern);
        return;
    }
    // The first row is laid out by doubling what it holds, the others copy
    // it (moved: a caller's rows may overlap).
    uint8_t* first = dst;
    const size_t length = size_t(n);
    size_t done = std::min(length, size_t(bytesPerPixel));
    std::memcpy(first, word, done);
    while (done < length) {
        const size_t more = std::min(done, length - done);
        std::memcpy(first + done, first, more);
        done += more;
    }
    for (int i = 1; i < h; ++i)
        std::memmove(RowAt(dst, stride, i), first, length);
}

// ---- PixelFormatConverter ----

struct PixelFormatConverter::Area {
    Rect<int> rect;  // inside the source; its width already cut to the row bytes
};

PixelFormatConverter::PixelFormatConverter(std::shared_ptr<BitmapSource> s, PixelFormat::Enum target)
    : source(std::move(s)), targetFormat(target) {
    if (!source)
        GRAPHICS_THROW("PixelFormatConverter", "No bitmap source");
    sourceFormat = source->GetPixelFormat();
    sourceBitmap = std::dynamic_pointer_cast<BitmapBase>(source);
    if (!sourceBitmap) {
        if (auto* holder = dynamic_cast<ImplementationHolder<BitmapBase>*>(source.get()))
            sourceBitmap = holder->GetImplementation();
    }
}

bool PixelFormatConverter::ClipToSource(const Rect<int>* rect, int32_t rowBytes, Area& area) const {
    const Size<int> extent = source->GetSize();
    if (!ClipTo(rect ? *rect : WholeOf(extent), extent, area.rect))
        return false;
    const int32_t bits = PixelFormat::GetBitsPerPixel(targetFormat);
    if (bits > 0) {
        const int64_t fits = int64_t(std::max(rowBytes, 0)) * 8 / bits;
        if (fits < area.rect.Width())
            area.rect.right = area.rect.left + static_cast<int>(fits);
    }
    return area.rect.left < area.rect.right;
}

void PixelFormatConverter::CopyToMemory(const Rect<int>* rect, uint8_t* dst, int32_t stride,
                                        int32_t rowBytes) const {
    Area area;
    if (ClipToSource(rect, rowBytes, area))
        CopyRows(area, dst, stride, PixelFormat::IsIndexed(sourceFormat), sourceBitmap != nullptr);
}

void PixelFormatConverter::CopyFromBitmapToMemory(const Rect<int>* rect, uint8_t* dst, int32_t stride) const {
    Area area;
    if (sourceBitmap && ClipToSource(rect, std::numeric_limits<int32_t>::max(), area))
        CopyRows(area, dst, stride, false, true);
}

void PixelFormatConverter::CopyFromBitmapSourceToMemory(const Rect<int>* rect, uint8_t* dst, int32_t stride) const {
    Area area;
    if (ClipToSource(rect, std::numeric_limits<int32_t>::max(), area))
        CopyRows(area, dst, stride, false, false);
}

void PixelFormatConverter::CopyFromBitmapToMemoryP(const Rect<int>* rect, uint8_t* dst, int32_t stride) const {
    Area area;
    if (sourceBitmap && ClipToSource(rect, std::numeric_limits<int32_t>::max(), area))
        CopyRows(area, dst, stride, true, true);
}

void PixelFormatConverter::CopyFromBitmapSourceToMemoryP(const Rect<int>* rect, uint8_t* dst,
                                                         int32_t stride) const {
    Area area;
    if (ClipToSource(rect, std::numeric_limits<int32_t>::max(), area))
        CopyRows(area, dst, stride, true, false);
}

void PixelFormatConverter::CopyRows(const Area& area, uint8_t* dst, int32_t stride, bool indexed,
                                    bool fromBitmap) const {
    const Rect<int>& r = area.rect;
    const int w = r.Width();
    // Indexed rows are first expanded through the palette into ARGB8.
    const PixelConverter converter(indexed ? PixelFormat::ARGB8 : sourceFormat, targetFormat);
    const ExpandProc expand = indexed ? SelectConvertProc(sourceFormat) : nullptr;
    const std::shared_ptr<Palette> palette = indexed ? source->GetPalette() : nullptr;
    std::unique_ptr<PixelBuffer> expanded;
    if (indexed)
        expanded.reset(new PixelBuffer(Size<int>(w, 1), PixelFormat::ARGB8));

    auto emit = [&](const uint8_t* row, int i) {
        if (indexed) {
            expand(row, palette, expanded->GetPointer(), w);
            row = expanded->GetPointer();
        }
        converter.Convert(row, RowAt(dst, stride, i), w);
    };

    if (fromBitmap) {
        BitmapLock lock(*sourceBitmap, &r, LockMode::Read);
        for (int i = 0; i < r.Height(); ++i)
            emit(lock.Row(i), i);
        return;
    }
    // A source that cannot be locked is fetched one row at a time.
    PixelBuffer fetched(Size<int>(w, 1), sourceFormat);
    for (int i = 0; i < r.Height(); ++i) {
        const Rect<int> one(r.left, r.top + i, r.right, r.top + i + 1);
        source->CopyToMemory(&one, fetched.GetPointer(), fetched.GetStride(), fetched.GetStride());
        emit(fetched.GetPointer(), i);
    }
}

PixelFormatConverter::ExpandProc PixelFormatConverter::SelectConvertProc(PixelFormat::Enum f) {
    if (f == PixelFormat::P1)
        return &Convert_P1_ARGB8;
    if (f == PixelFormat::P8)
        return &Convert_P8_ARGB8;
    return nullptr;
}

namespace {

void ExpandIndices(const std::shared_ptr<Palette>& palette, uint8_t* dst, int32_t count, const char* operation,
                   const auto& indexAt) {
    if (count <= 0)
        return;
    const unsigned long entries = palette ? palette->GetCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        const unsigned long index = indexAt(i);
        if (index >= entries)
            GRAPHICS_THROW(operation, "Bad palette");
        const uint32_t c = palette->colors[index];
        uint8_t* p = dst + ptrdiff_t(i) * 4;
        p[0] = uint8_t(c);
        p[1] = uint8_t(c >> 8);
        p[2] = uint8_t(c >> 16);
        p[3] = uint8_t(c >> 24);
    }
}

}  // namespace

void PixelFormatConverter::Convert_P1_ARGB8(const uint8_t* src, const std::shared_ptr<Palette>& palette,
                                            uint8_t* dst, int32_t count) {
    ExpandIndices(palette, dst, count, "Convert_P1_ARGB8",
                  [src](int32_t i) { return (unsigned long)((src[i >> 3] >> (7 - (i & 7))) & 1); });
}

void PixelFormatConverter::Convert_P8_ARGB8(const uint8_t* src, const std::shared_ptr<Palette>& palette,
                                            uint8_t* dst, int32_t count) {
    ExpandIndices(palette, dst, count, "Convert_P8_ARGB8", [src](int32_t i) { return (unsigned long)src[i]; });
}

// ---- Box2x2Downsampling ----

namespace {

void Downsample(const uint8_t* srcRow, const Size<int>& srcSize, int32_t srcStride, int x, int y, uint8_t* dstRow,
                int bytesPerPixel) {
    const uint8_t* row0 = srcRow;
    const uint8_t* row1 = (2 * y + 1 < srcSize.height) ? srcRow + srcStride : srcRow;
    const ptrdiff_t x0 = ptrdiff_t(2 * x) * bytesPerPixel;
    const ptrdiff_t x1 = (2 * x + 1 < srcSize.width) ? x0 + bytesPerPixel : x0;
    uint8_t* out = dstRow + ptrdiff_t(x) * bytesPerPixel;
    for (int c = 0; c < bytesPerPixel; ++c)
        out[c] = uint8_t((unsigned(row0[x0 + c]) + row0[x1 + c] + row1[x0 + c] + row1[x1 + c]) >> 2);
}

}  // namespace

void Box2x2Downsampling::Downsample_8bpp(const uint8_t* srcRow, const Size<int>& srcSize, int32_t srcStride, int x,
                                         int y, uint8_t* dstRow) {
    Downsample(srcRow, srcSize, srcStride, x, y, dstRow, 1);
}

void Box2x2Downsampling::Downsample_24bpp(const uint8_t* srcRow, const Size<int>& srcSize, int32_t srcStride,
                                          int x, int y, uint8_t* dstRow) {
    Downsample(srcRow, srcSize, srcStride, x, y, dstRow, 3);
}

void Box2x2Downsampling::Downsample_32bpp(const uint8_t* srcRow, const Size<int>& srcSize, int32_t srcStride,
                                          int x, int y, uint8_t* dstRow) {
    Downsample(srcRow, srcSize, srcStride, x, y, dstRow, 4);
}

void Box2x2Downsampling::ThrowBadFormat() { GRAPHICS_THROW("ThrowBadFormat", "Bad format for downsampling"); }

}  // namespace Graphics
