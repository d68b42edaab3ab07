/*
 * Checks how pixels are stored, clipped, converted and copied between memory bitmaps, raw memory
 * and generated sources, down to the exact bytes. The helpers write words that encode their own
 * position and read them back under a lock, so a misplaced pixel betrays where it came from. Most
 * copy tests first fill the destination with a marker value, then look both at what was written
 * and at what had to stay. One source that cannot be locked covers the copy path through
 * CopyToMemory. The last tests go through the public Bitmap handle and follow which operations
 * drop the caches attached to it.
 */
#include "TestSupport.h"

#include <Graphics/Bitmap.h>
#include <Graphics/BitmapSource.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

using namespace Graphics;
using GraphicsTest::ExpectLibraryError;

namespace {

using F = PixelFormat;

std::shared_ptr<SysMemBitmap> MakeBitmap(int w, int h, F::Enum format) {
    return std::shared_ptr<SysMemBitmap>(new SysMemBitmap(Size<int>(w, h), format, 96, 96));
}

// For formats of 32 bits per pixel, as x advances by 4 bytes; coordinates are not checked. The
// whole bitmap is locked so that data points at pixel (0, 0), and memcpy reads the word without
// alignment or aliasing trouble.
uint32_t Word(const BitmapBase& b, int x, int y) {
    const LockedData d = b.Lock(nullptr, LockMode::Read);
    const uint8_t* p = d.data + ptrdiff_t(y) * d.stride + x * 4;
    uint32_t w;
    std::memcpy(&w, p, 4);
    b.Unlock();
    return w;
}

// Here x is a byte offset within the row, not a pixel: the second RGB8 pixel starts at 3, and byte
// 1 of a one-bit row holds pixels 8 to 15.
uint8_t Byte(const BitmapBase& b, int x, int y) {
    const LockedData d = b.Lock(nullptr, LockMode::Read);
    const uint8_t v = d.data[ptrdiff_t(y) * d.stride + x];
    b.Unlock();
    return v;
}

// Needs 32 bits per pixel, like Word. The generator is a plain function pointer, so a lambda
// passed here cannot capture.
void FillWords(BitmapBase& b, uint32_t (*f)(int x, int y)) {
    const LockedData d = b.Lock(nullptr, LockMode::Write);
    for (int y = 0; y < b.GetSize().height; ++y)
        for (int x = 0; x < b.GetSize().width; ++x) {
            const uint32_t w = f(x, y);
            std::memcpy(d.data + ptrdiff_t(y) * d.stride + x * 4, &w, 4);
        }
    b.Unlock();
}

// Distinct opaque pixels, identifiable by position.
uint32_t Pattern(int x, int y) { return 0xFF000000u | uint32_t(x << 8) | uint32_t(y); }

// A source that cannot be locked: serves the pattern through CopyToMemory
// and counts out-of-bounds requests.
class PatternSource : public BitmapSource {
public:
    explicit PatternSource(Size<int> s) : size(s) {}
    PixelFormat::Enum GetPixelFormat() const override { return F::XRGB8; }
    Size<int> GetSize() const override { return size; }
    // Differs from the 96 used by MakeBitmap, so a converter that reports its source's resolution
    // can be told from one with a default.
    float GetDpiX() const override { return 72; }
    float GetDpiY() const override { return 72; }
    std::shared_ptr<Palette> GetPalette() const override { return {}; }
    // A null rectangle means the whole source. A request beyond the bounds is counted but still
    // served. A row stops before the first pixel that does not fit whole: 5 row bytes give one
    // pixel.
    void CopyToMemory(const Rect<int>* r, uint8_t* dst, int32_t stride, int32_t rowBytes) const override {
        const Rect<int> rect = r ? *r : Rect<int>(0, 0, size.width, size.height);
        if (rect.left < 0 || rect.top < 0 || rect.right > size.width || rect.bottom > size.height)
            ++outside;
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right && (x - rect.left + 1) * 4 <= rowBytes; ++x) {
                // A test that finds the full Pattern value after a copy therefore also shows that
                // the conversion filled in an opaque alpha.
                const uint32_t w = Pattern(x, y) & 0x00FFFFFF;  // the top byte carries nothing
                std::memcpy(dst + ptrdiff_t(y - rect.top) * stride + (x - rect.left) * 4, &w, 4);
            }
    }
    Size<int> size;
    // Mutable because CopyToMemory is const.
    mutable int outside = 0;
};

TEST(SysMemBitmap, LockReachesFromTheLeftEdgeToTheRowEnd) {
    auto b = MakeBitmap(100, 4, F::ARGB8);
    const Rect<int> r(10, 2, 20, 3);
    const LockedData whole = b->Lock(nullptr, LockMode::Read);
    const LockedData part = b->Lock(&r, LockMode::Write);
    // The row runs from the rectangle's left edge to the end of the bitmap's row, (100 - 10) * 4 =
    // 360, not just across the rectangle's own 40 bytes. A caller that copies whole locked rows
    // must limit the width itself.
    EXPECT_EQ(360, part.rowBytes);
    EXPECT_EQ(whole.data + 2 * whole.stride + 40, part.data);
    EXPECT_EQ(400, whole.rowBytes);
    auto bits = MakeBitmap(20, 1, F::A1);
    // With one bit per pixel the address is that of the byte holding the left edge: pixel 9 lies
    // in byte 1. Of the 3 bytes that 20 pixels need, 2 remain.
    const Rect<int> r9(9, 0, 12, 1);
    EXPECT_EQ(bits->Lock(nullptr, LockMode::Read).data + 1, bits->Lock(&r9, LockMode::Read).data);
    EXPECT_EQ(2, bits->Lock(&r9, LockMode::Read).rowBytes);
}

TEST(SysMemBitmap, CopyLockedDataTakesTheShorterRow) {
    auto a = MakeBitmap(4, 2, F::XRGB8);
    auto b = MakeBitmap(2, 2, F::XRGB8);
    FillWords(*a, Pattern);
    FillWords(*b, [](int, int) { return 0u; });
    // The source rows have 16 bytes and the destination rows 8. Copying the longer length would
    // run past the end of the destination; the check in row 1 shows that both sides step by their
    // own stride.
    BitmapBase::CopyLockedDataInternal(a->Lock(nullptr, LockMode::Read), b->Lock(nullptr, LockMode::Write), 2);
    EXPECT_EQ(Pattern(1, 1), Word(*b, 1, 1));
    EXPECT_EQ(Pattern(0, 1), Word(*b, 0, 1));
}

TEST(BitmapCopy, ConvertingCopyIsClippedToTheDestination) {
    auto src = MakeBitmap(4, 4, F::ARGB8);
    // Premultiplying by alpha 0x80 halves the channels: FF, 80, 40 become 80, 40, 20, which gives
    // the 0x80804020 expected below.
    FillWords(*src, [](int, int) { return 0x80FF8040u; });
    struct Row {
        Point<int> at;
        Rect<int> written;  // in the destination
    };
    // A negative coordinate shortens the copied area by that amount: at (-2, -1) a 4 × 4 source
    // leaves 4 - 2 = 2 columns and 4 - 1 = 3 rows. At -4 no column is left.
    const Row rows[] = {
        {{6, 6}, {6, 6, 8, 8}},  // partly outside: only the 2 × 2 overlap
        {{8, 0}, {0, 0, 0, 0}},  // wholly outside: nothing
        {{0, 9}, {0, 0, 0, 0}},
        {{-4, 0}, {0, 0, 0, 0}},
        {{-2, -1}, {0, 0, 2, 3}},  // left and above: shifted in, not cut
    };
    for (const Row& r : rows) {
        auto dst = MakeBitmap(8, 8, F::ARGB8p);
        // A fresh marker for each row of the table, so pixels written by an earlier case cannot
        // hide a miss.
        FillWords(*dst, [](int, int) { return 0x11111111u; });
        dst->CopyFromBitmap(&r.at, src, nullptr);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= r.written.left && x < r.written.right && y >= r.written.top &&
                                    y < r.written.bottom;
                EXPECT_EQ(inside ? 0x80804020u : 0x11111111u, Word(*dst, x, y))
                    << "at (" << r.at.x << ", " << r.at.y << ") pixel " << x << "," << y;
            }
    }
}

// The uniform source above cannot show which source pixels arrive; the pattern can. Cutting would
// put Pattern(2, 0) at the origin, whereas Pattern(0, 0) is expected there.
TEST(BitmapCopy, NegativePointShiftsTheSourceRatherThanCuttingIt) {
    auto src = MakeBitmap(4, 4, F::XRGB8);
    FillWords(*src, Pattern);
    auto dst = MakeBitmap(4, 4, F::XRGB8);
    FillWords(*dst, [](int, int) { return 0u; });
    const Point<int> at(-2, 0);
    dst->CopyFromBitmap(&at, src, nullptr);
    EXPECT_EQ(Pattern(0, 0), Word(*dst, 0, 0));
    EXPECT_EQ(Pattern(1, 3), Word(*dst, 1, 3));
    // The shift by 2 leaves two columns to write, so column 2 keeps its zero.
    EXPECT_EQ(0u, Word(*dst, 2, 0));
}

TEST(BitmapCopy, SameFormatRectangleWritesOnlyItsOwnColumns) {
    auto src = MakeBitmap(4, 4, F::XRGB8);
    FillWords(*src, Pattern);
    auto dst = MakeBitmap(8, 8, F::XRGB8);
    FillWords(*dst, [](int, int) { return 0u; });
    // Point and rectangle share the corner (1, 1), so a copied pixel keeps its coordinates and
    // Pattern(x, y) is the expected value as it stands.
    const Point<int> at(1, 1);
    const Rect<int> rect(1, 1, 3, 3);
    dst->CopyFromBitmap(&at, src, &rect);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Locked rows reach to the end of the bitmap's row, so a plain row copy without the
            // rectangle's width would also write the columns to the right.
            const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
            EXPECT_EQ(inside ? Pattern(x, y) : 0u, Word(*dst, x, y)) << x << "," << y;
        }
}

TEST(BitmapCopy, EmptyAndOutsideRectanglesCopyNothing) {
    auto src = MakeBitmap(4, 4, F::XRGB8);
    FillWords(*src, Pattern);
    auto dst = MakeBitmap(4, 4, F::XRGB8);
    FillWords(*dst, [](int, int) { return 7u; });
    // No width, no height, and both edges reversed.
    const Rect<int> empties[] = {{1, 1, 1, 3}, {1, 1, 3, 1}, {3, 3, 1, 1}};
    for (const Rect<int>& r : empties)
        dst->CopyFromBitmap(nullptr, src, &r);
    // A null source is accepted and changes nothing; it does not throw.
    dst->CopyFromBitmap(nullptr, nullptr, nullptr);
    // A source rectangle beyond the source gives no pixels either.
    const Rect<int> beyond(10, 10, 14, 14);
    dst->CopyFromBitmap(nullptr, src, &beyond);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(7u, Word(*dst, x, y));
}

TEST(BitmapCopy, ExtremeRectanglesAndPointsStayInsideBothBitmaps) {
    const int lo = std::numeric_limits<int>::min();
    const int hi = std::numeric_limits<int>::max();
    auto src = MakeBitmap(3, 3, F::XRGB8);
    FillWords(*src, Pattern);
    auto dst = MakeBitmap(3, 3, F::ARGB8);
    // The width hi - lo does not fit in an int, so edges have to be clipped before they are
    // subtracted. The fill must still cover the bitmap.
    const Rect<int> huge(lo, lo, hi, hi);
    dst->ColorFill(&huge, Color(0xFF0000FFu));
    EXPECT_EQ(0xFF0000FFu, Word(*dst, 2, 2));
    // Adding the source's size to this point would overflow; the copy has to end up empty instead
    // of wrapping round to a valid position.
    const Point<int> far(hi, hi);
    dst->CopyFromBitmap(&far, src, &huge);
    // The opposite extreme: the shift takes away far more than the source's three columns and
    // rows, and negating lo would itself overflow.
    const Point<int> before(lo, lo);
    dst->CopyFromBitmap(&before, src, nullptr);
    EXPECT_EQ(0xFF0000FFu, Word(*dst, 0, 0));
    // The source area starts at the rectangle's corner, far outside the source.
    dst->CopyFromBitmap(nullptr, src, &huge);
    EXPECT_EQ(0xFF0000FFu, Word(*dst, 0, 0));
    std::vector<uint32_t> out(9, 0);
    // CopyToMemory treats the same rectangle differently from CopyFromBitmap: it intersects it
    // with the bitmap, so output starts at pixel (0, 0) and word 8 is pixel (2, 2).
    src->CopyToMemory(&huge, reinterpret_cast<uint8_t*>(out.data()), 12, 12);
    EXPECT_EQ(Pattern(2, 2), out[8]);
}

TEST(BitmapCopy, CopyToMemoryClipsAndHonoursRowBytes) {
    auto src = MakeBitmap(4, 4, F::XRGB8);
    FillWords(*src, Pattern);
    std::vector<uint32_t> out(16, 0xDEADBEEF);
    // A byte view of the same buffer. It stays valid through the std::fill below, which does not
    // reallocate.
    const auto* bytes = reinterpret_cast<uint8_t*>(out.data());

    // Starts exactly at the right edge, the first column that no longer exists.
    const Rect<int> outside(4, 0, 8, 4);
    src->CopyToMemory(&outside, reinterpret_cast<uint8_t*>(out.data()), 16, 16);
    EXPECT_EQ(std::vector<uint32_t>(16, 0xDEADBEEF), out);

    // Partly outside: the clipped rectangle's top row lands at the start.
    const Rect<int> partly(-1, 2, 2, 6);
    src->CopyToMemory(&partly, reinterpret_cast<uint8_t*>(out.data()), 16, 16);
    EXPECT_EQ(Pattern(0, 2), out[0]);
    EXPECT_EQ(Pattern(1, 2), out[1]);
    EXPECT_EQ(0xDEADBEEFu, out[2]) << "a row holds only the rectangle's pixels";
    EXPECT_EQ(Pattern(0, 3), out[4]);
    EXPECT_EQ(0xDEADBEEFu, out[8]);

    // Row bytes cut every row.
    std::fill(out.begin(), out.end(), 0xDEADBEEF);
    // 5 row bytes are one whole pixel and the first byte of the next, so unlike PatternSource a
    // bitmap does cut inside a pixel. Byte 5 keeps the second-lowest byte of the marker, as words
    // are stored low byte first.
    src->CopyToMemory(nullptr, reinterpret_cast<uint8_t*>(out.data()), 16, 5);
    EXPECT_EQ(Pattern(0, 0), out[0]);
    EXPECT_EQ(uint8_t(Pattern(1, 0)), bytes[4]);
    EXPECT_EQ(0xBE, bytes[5]) << "byte 5 is beyond the row bytes";
    EXPECT_EQ(Pattern(0, 1), out[4]);
}

TEST(BitmapCopy, SourcesThatCannotBeLockedAreFetchedRowByRowInsideTheirBounds) {
    auto source = std::make_shared<PatternSource>(Size<int>(3, 3));
    auto dst = MakeBitmap(5, 5, F::ARGB8);
    FillWords(*dst, [](int, int) { return 0u; });
    // From x = 3 the destination has room for two columns, and the column left of the source takes
    // one of them away. The point's y = -1 takes one of the three rows. What is left is source
    // column 0, rows 0 and 1, landing at (3, 0) and (3, 1).
    const Point<int> at(3, -1);
    const Rect<int> rect(-1, 0, 3, 3);  // partly outside the source as well
    dst->CopyFromBitmap(&at, source, &rect);
    // The area is clipped before the source is asked, so the source itself need not cope with bad
    // rectangles.
    EXPECT_EQ(0, source->outside);
    EXPECT_EQ(Pattern(0, 0), Word(*dst, 3, 0));
    EXPECT_EQ(Pattern(0, 1), Word(*dst, 3, 1));
    EXPECT_EQ(0u, Word(*dst, 4, 1)) << "the source's missing column is not invented";
    EXPECT_EQ(0u, Word(*dst, 2, 0));
    EXPECT_EQ(0u, Word(*dst, 3, 2));

    PixelFormatConverter converter(source, F::ARGB8p);
    // The resolution comes from the wrapped source.
    EXPECT_EQ(72.0f, converter.GetDpiX());
    std::vector<uint32_t> out(9, 0);
    converter.CopyFromBitmapSourceToMemory(nullptr, reinterpret_cast<uint8_t*>(out.data()), 12);
    // The pattern turns opaque on conversion, and premultiplying by full alpha leaves the colours
    // alone.
    EXPECT_EQ(Pattern(2, 2), out[8]);
}

TEST(BitmapCopy, CopyFromMemoryWritesOnlyInsideTheBitmap) {
    auto dst = MakeBitmap(4, 4, F::XRGB8);
    FillWords(*dst, [](int, int) { return 0u; });
    std::vector<uint32_t> mem(16);
    for (int i = 0; i < 16; ++i)
        mem[i] = 0xFF000000u + uint32_t(i);
    const auto* bytes = reinterpret_cast<const uint8_t*>(mem.data());
    // Unlike a negative point in CopyFromBitmap, a negative edge here skips memory instead of
    // shifting it: memory row 0 falls above the bitmap, so pixel (2, 0) gets word 4, and (3, 2)
    // gets word 3 * 4 + 1 = 13.
    const Rect<int> partly(2, -1, 6, 3);  // 4 × 4 of memory, 2 × 3 of it inside
    dst->CopyFromMemory(&partly, bytes, 16, 16);
    EXPECT_EQ(0xFF000004u, Word(*dst, 2, 0));  // memory row 1, column 0
    EXPECT_EQ(0xFF000005u, Word(*dst, 3, 0));
    EXPECT_EQ(0xFF00000Du, Word(*dst, 3, 2));
    EXPECT_EQ(0u, Word(*dst, 1, 0));
    EXPECT_EQ(0u, Word(*dst, 2, 3));
    const Rect<int> outside(-8, 0, -4, 4);
    dst->CopyFromMemory(&outside, bytes, 16, 16);
    // The same on the left side: words 0 and 1 are skipped, word 2 lands in column 0.
    const Rect<int> leftEdge(-2, 3, 2, 4);
    dst->CopyFromMemory(&leftEdge, bytes, 16, 16);
    EXPECT_EQ(0xFF000002u, Word(*dst, 0, 3));
    EXPECT_EQ(0u, Word(*dst, 2, 3));
}

TEST(BitmapFill, StoresTheColourConvertedToTheFormat) {
    // Channels are cut, not rounded: 0.5 * 255 = 127.5 gives 0x7F. The premultiplied green is 0.25
    // * 255 = 63.75, stored as 0x3F.
    const Color c(1.0f, 0.5f, 0.0f, 0.5f);
    auto p = MakeBitmap(3, 2, F::ARGB8p);
    p->ColorFill(nullptr, c);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(0x7F7F3F00u, Word(*p, x, y));
    auto x8 = MakeBitmap(2, 1, F::XRGB8);
    x8->ColorFill(nullptr, c);
    // XRGB8 ignores the alpha: the colour is stored unmultiplied and the top byte is set to 0xFF.
    EXPECT_EQ(0xFFFF7F00u, Word(*x8, 1, 0));
    auto a8 = MakeBitmap(2, 1, F::A8);
    a8->ColorFill(nullptr, c);
    EXPECT_EQ(0x7F, Byte(*a8, 1, 0));
    auto l8 = MakeBitmap(2, 1, F::L8);
    l8->ColorFill(nullptr, c);
    // The weighted sum uses straight channels too: 38812 >> 8 = 151. Blue is 0 and adds nothing.
    EXPECT_EQ((77 * 255 + 151 * 127) >> 8, Byte(*l8, 0, 0));
    auto rgb = MakeBitmap(2, 1, F::RGB8);
    rgb->ColorFill(nullptr, c);
    // Bytes 3 to 5 are the second pixel, in the order blue, green, red.
    EXPECT_EQ(0x00, Byte(*rgb, 3, 0));
    EXPECT_EQ(0x7F, Byte(*rgb, 4, 0));
    EXPECT_EQ(0xFF, Byte(*rgb, 5, 0));

    // One-bit luminance and the palette formats have no conversion from a colour, so a fill has to
    // throw.
    for (F::Enum f : {F::L1, F::P8, F::P1})
        ExpectLibraryError([&] { MakeBitmap(4, 4, f)->ColorFill(nullptr, c); }, "Bad format conversion",
                           "ThrowBadConversion");
}

TEST(BitmapFill, RectanglesAreClippedAndOneBitFillsWholeBytes) {
    auto b = MakeBitmap(4, 4, F::XRGB8);
    b->ColorFill(nullptr, Color(0xFF000000u));
    // Of this rectangle just (2, 3) and (3, 3) lie inside the bitmap.
    const Rect<int> partly(2, 3, 9, 9);
    b->ColorFill(&partly, Color(0xFFFFFFFFu));
    const Rect<int> outside(-9, -9, -1, -1);
    b->ColorFill(&outside, Color(0xFF00FF00u));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(x >= 2 && y == 3 ? 0xFFFFFFFFu : 0xFF000000u, Word(*b, x, y)) << x << "," << y;

    auto bits = MakeBitmap(16, 1, F::A1);
    bits->ColorFill(nullptr, Color(0x00000000u));
    const Rect<int> from3(3, 0, 5, 1);
    bits->ColorFill(&from3, Color(0xFF000000u));
    EXPECT_EQ(0xFF, Byte(*bits, 0, 0));  // pixels 0 to 2 of that byte as well
    EXPECT_EQ(0x00, Byte(*bits, 1, 0));
}

TEST(BitmapCopy, PaletteExpansion) {
    const uint32_t colours[3] = {0xFF0000FF, 0x80FF0000, 0x00000000};
    auto p8 = MakeBitmap(3, 1, F::P8);
    {
        const LockedData d = p8->Lock(nullptr, LockMode::Write);
        // One index per byte, each naming a different entry of the palette set afterwards.
        d.data[0] = 0, d.data[1] = 1, d.data[2] = 2;
    }
    p8->SetPalette(std::shared_ptr<Palette>(new Palette(colours, 3)));
    auto dst = MakeBitmap(3, 1, F::ARGB8p);
    dst->CopyFromBitmap(nullptr, p8, nullptr);
    EXPECT_EQ(0xFF0000FFu, Word(*dst, 0, 0));
    EXPECT_EQ(0x80800000u, Word(*dst, 1, 0));  // premultiplied on the way
    EXPECT_EQ(0x00000000u, Word(*dst, 2, 0));

    auto p1 = MakeBitmap(10, 1, F::P1);
    {
        const LockedData d = p1->Lock(nullptr, LockMode::Write);
        // The highest bit is the leftmost pixel. Ten pixels need a second byte, where 0x40 sets
        // pixel 9, so the check there proves the step from one byte to the next.
        d.data[0] = 0xA0, d.data[1] = 0x40;  // 1 0 1 0 0 0 0 0 | 0 1
    }
    p1->SetPalette(std::shared_ptr<Palette>(new Palette(colours, 2)));
    auto wide = MakeBitmap(10, 1, F::ARGB8);
    wide->CopyFromBitmap(nullptr, p1, nullptr);
    // The target has straight alpha, so the half-transparent red arrives unchanged, unlike in the
    // ARGB8p copy above.
    EXPECT_EQ(0x80FF0000u, Word(*wide, 0, 0));
    EXPECT_EQ(0xFF0000FFu, Word(*wide, 1, 0));
    EXPECT_EQ(0x80FF0000u, Word(*wide, 9, 0));

    // Expansion happens before the conversion, so ARGB8 must reach the target.
    ExpectLibraryError([&] { MakeBitmap(3, 1, F::L1)->CopyFromBitmap(nullptr, p8, nullptr); },
                       "Bad format conversion", "ThrowBadConversion");
}

TEST(BitmapCopy, MissingOrShortPalettesFailClearly) {
    auto p8 = MakeBitmap(2, 1, F::P8);
    {
        const LockedData d = p8->Lock(nullptr, LockMode::Write);
        // Index 1 is within the four entries set below, index 200 is not. The copy must fail both
        // without a palette and with the short one.
        d.data[0] = 1, d.data[1] = 200;
    }
    auto dst = MakeBitmap(2, 1, F::ARGB8);
    FillWords(*dst, [](int, int) { return 5u; });
    ExpectLibraryError([&] { dst->CopyFromBitmap(nullptr, p8, nullptr); }, "Bad palette", "Convert_P8_ARGB8");
    const uint32_t few[4] = {1, 2, 3, 4};
    p8->SetPalette(std::shared_ptr<Palette>(new Palette(few, 4)));
    ExpectLibraryError([&] { dst->CopyFromBitmap(nullptr, p8, nullptr); }, "Bad palette", "Convert_P8_ARGB8");
    // The first pixel had a usable index, yet its marker is still there: the failure left no
    // half-converted row in the destination.
    EXPECT_EQ(5u, Word(*dst, 0, 0));

    auto p1 = MakeBitmap(2, 1, F::P1);
    {
        const LockedData d = p1->Lock(nullptr, LockMode::Write);
        // The bits 0 and 1: the second pixel asks for entry 1 of a palette that has entry 0 alone.
        d.data[0] = 0x40;
    }
    p1->SetPalette(std::shared_ptr<Palette>(new Palette(few, 1)));
    ExpectLibraryError([&] { dst->CopyFromBitmap(nullptr, p1, nullptr); }, "Bad palette", "Convert_P1_ARGB8");
}

TEST(SolidColorSource, RowsHonourRowBytesAndSize) {
    SolidColorBitmapSource solid(Size<int>(5, 2), F::ARGB8, Color(0x80FF0000u));
    EXPECT_EQ(96.0f, solid.GetDpiX());
    EXPECT_EQ(nullptr, solid.GetPalette());
    std::vector<uint32_t> out(12, 0);
    // 8 row bytes hold two of the five pixels. The stride of 24 bytes starts the second row at
    // word 6.
    solid.CopyToMemory(nullptr, reinterpret_cast<uint8_t*>(out.data()), 24, 8);
    EXPECT_EQ(0x80FF0000u, out[0]);
    EXPECT_EQ(0x80FF0000u, out[1]);
    EXPECT_EQ(0u, out[2]);
    EXPECT_EQ(0x80FF0000u, out[6]);
    // Right is less than left, which counts as empty and leaves the buffer as it was.
    const Rect<int> reversed(3, 0, 1, 2);
    std::vector<uint32_t> none(12, 0);
    solid.CopyToMemory(&reversed, reinterpret_cast<uint8_t*>(none.data()), 24, 24);
    EXPECT_EQ(std::vector<uint32_t>(12, 0), none);
}

// Every row gets the colour's bytes in order up to its width or its row
// bytes, whichever is less, even where that cuts a pixel; nothing after.
TEST(SolidColorSource, RowsOfEveryLengthRepeatThePixelBytes) {
    struct Row {
        F::Enum format;
        uint32_t colour;
        // The pixel's bytes as they lie in memory, lowest byte of the colour word first, the alpha
        // last or left out.
        std::vector<uint8_t> pixel;
    };
    const Row rows[] = {
        {F::RGB8, 0x80FF8000u, {0x00, 0x80, 0xFF}},
        {F::ARGB8, 0x80FF8001u, {0x01, 0x80, 0xFF, 0x80}},
        {F::ARGB8, 0x00000000u, {0x00, 0x00, 0x00, 0x00}},
        {F::A8, 0x7F000000u, {0x7F}},
    };
    // The widest row, 75 pixels of 4 bytes, is 300 bytes long, so even an uncut row leaves a tail
    // in which stray writes show.
    constexpr int kStride = 320, kHeight = 3;
    // Occurs in none of the pixels above, so a written byte cannot pass for an untouched one.
    constexpr uint8_t kUntouched = 0xEE;
    std::vector<int> widths = {32, 33, 70, 75};
    for (int width = 1; width <= 13; ++width)
        widths.push_back(width);
    for (const Row& r : rows)
        for (const int width : widths)
            for (const int rowBytes : {kStride, 5, 7, 131}) {
                // Row bytes of 320 cut nothing, while 5, 7 and 131 end inside a pixel of 3 or 4
                // bytes when the row is long enough. The trace names the combination that failed.
                SCOPED_TRACE(testing::Message() << "format " << r.format << " width " << width << " row bytes "
                                                << rowBytes);
                const SolidColorBitmapSource solid(Size<int>(width, kHeight), r.format, Color(r.colour));
                std::vector<uint8_t> out(size_t(kStride) * kHeight, kUntouched);
                solid.CopyToMemory(nullptr, out.data(), kStride, rowBytes);
                // For RGB8 at width 3 and 7 row bytes this is min(7, 9) = 7: two whole pixels and
                // the first byte of a third.
                const int filled = std::min(rowBytes, width * int(r.pixel.size()));
                for (int y = 0; y < kHeight; ++y)
                    for (int i = 0; i < kStride; ++i)
                        ASSERT_EQ(i < filled ? r.pixel[size_t(i) % r.pixel.size()] : kUntouched,
                                  out[size_t(y) * kStride + size_t(i)])
                            << "row " << y << " byte " << i;
            }
}

TEST(SizeZero, BitmapsOfNoPixelsCopyNothing) {
    // One bitmap without columns and one without rows; either alone makes the area empty, as
    // source or as destination.
    auto empty = MakeBitmap(0, 3, F::ARGB8);
    auto flat = MakeBitmap(3, 0, F::ARGB8);
    auto dst = MakeBitmap(2, 2, F::ARGB8);
    FillWords(*dst, [](int, int) { return 9u; });
    dst->CopyFromBitmap(nullptr, empty, nullptr);
    dst->CopyFromBitmap(nullptr, flat, nullptr);
    empty->ColorFill(nullptr, Color(0xFFFFFFFFu));
    empty->CopyFromBitmap(nullptr, dst, nullptr);
    // A single word as the target: the copy is told it may write 4 bytes and must still leave them
    // alone.
    uint32_t sink = 1;
    empty->CopyToMemory(nullptr, reinterpret_cast<uint8_t*>(&sink), 4, 4);
    EXPECT_EQ(1u, sink);
    EXPECT_EQ(9u, Word(*dst, 1, 1));
}

TEST(Downsampling, TwoByTwoBoxesWithEdgeRepeat) {
    const uint8_t img[3][3] = {{10, 20, 30}, {40, 51, 60}, {70, 80, 90}};
    const Size<int> s(3, 3);
    uint8_t row[2] = {};
    // The source pointer is the first of the two rows to average, and the box's column also
    // selects the output element. The sum 121 is shifted, so 30.25 becomes 30.
    Box2x2Downsampling::Downsample_8bpp(&img[0][0], s, 3, 0, 0, row);
    EXPECT_EQ((10 + 20 + 40 + 51) >> 2, row[0]);
    // Box (1, 1) starts at pixel (2, 2), the last corner. Its right and lower neighbours do not
    // exist, so 90 is taken four times. The pointer already stands on row 2, and the box row tells
    // the function that no row follows.
    Box2x2Downsampling::Downsample_8bpp(&img[2][0], s, 3, 1, 1, row);
    EXPECT_EQ(90, row[1]);
    // Here the lower row exists but the right column does not, so 30 and 60 each count twice.
    Box2x2Downsampling::Downsample_8bpp(&img[0][0], s, 3, 1, 0, row);
    EXPECT_EQ((30 + 30 + 60 + 60) >> 2, row[1]);

    // Channels are averaged apart from each other: (0 + 4 + 8 + 12) >> 2 = 6, and 510 >> 2 = 127
    // for the third.
    const uint8_t rgb[2][6] = {{0, 10, 255, 4, 20, 255}, {8, 30, 0, 12, 41, 0}};
    uint8_t out3[3] = {};
    Box2x2Downsampling::Downsample_24bpp(&rgb[0][0], Size<int>(2, 2), 6, 0, 0, out3);
    EXPECT_EQ(6, out3[0]);
    EXPECT_EQ((10 + 20 + 30 + 41) >> 2, out3[1]);
    EXPECT_EQ(127, out3[2]);

    const uint32_t argb[1][3] = {{0xFF000000, 0x01020304, 0x80808080}};
    uint8_t out4[8] = {};
    Box2x2Downsampling::Downsample_32bpp(reinterpret_cast<const uint8_t*>(argb), Size<int>(3, 1), 12, 1, 0, out4);
    uint32_t w;
    // Box 1 writes the second output word, hence the offset of 4 bytes.
    std::memcpy(&w, out4 + 4, 4);
    EXPECT_EQ(0x80808080u, w);  // the last column and the only row repeat

    ExpectLibraryError([] { Box2x2Downsampling::ThrowBadFormat(); }, "Bad format for downsampling", "ThrowBadFormat");
}

// ---- The public handle ----

struct Cache : CacheBase {};

std::shared_ptr<Bitmap> Handle(int w, int h, F::Enum f) {
    return std::shared_ptr<Bitmap>(new Bitmap(Size<int>(w, h), f, 96, 96));
}

TEST(BitmapHandle, ReportsItsImplementation) {
    // Two different resolutions, so swapped axes would show.
    Bitmap b(Size<int>(100, 50), F::ARGB8p, 72, 144);
    EXPECT_EQ(Size<int>(100, 50), b.GetSize());
    EXPECT_EQ(F::ARGB8p, b.GetPixelFormat());
    EXPECT_EQ(72.0f, b.GetDpiX());
    EXPECT_EQ(144.0f, b.GetDpiY());
    EXPECT_FALSE(b.IsOffscreenPainting());
    EXPECT_EQ(LockMode::None, b.GetLastLockMode());
    b.SetOffscreenPainting(true);
    EXPECT_TRUE(b.IsOffscreenPainting());

    ExpectLibraryError([] { Bitmap(Size<int>(4, 4), static_cast<F::Enum>(0), 96, 96); }, "Bad pixel format",
                       "PixelBuffer");
    // 2^29 pixels of 4 bytes make a row of 2^31 bytes, one more than an int can hold. The
    // constructor has to report this rather than allocate a wrapped size.
    ExpectLibraryError([] { Bitmap(Size<int>(1 << 29, 8), F::ARGB8, 96, 96); }, "Not enough memory", "AllocBuffer");
}

TEST(BitmapHandle, ChangesThroughTheHandleDropItsCaches) {
    auto b = Handle(4, 4, F::ARGB8);
    auto src = Handle(4, 4, F::XRGB8);
    src->ColorFill(nullptr, Color(0xFF102030u));
    // The token is the key under which the cache entry is stored and looked up; the same one
    // serves for both bitmaps further down.
    const uint32_t token = CacheHolder::GenerateUniqueToken();
    auto cached = [&] { return b->GetCache(token) != nullptr; };
    auto put = [&] { b->SetCache(token, std::make_shared<Cache>()); };

    put();
    b->Lock(nullptr, LockMode::Read);
    b->Unlock();
    EXPECT_TRUE(cached());
    // A ReadWrite lock keeps the caches, just as a Read lock does. Of the lock modes tried here,
    // Write is the one that drops them.
    b->Lock(nullptr, LockMode::ReadWrite);
    b->Unlock();
    EXPECT_TRUE(cached());
    b->Lock(nullptr, LockMode::Write);
    EXPECT_EQ(LockMode::Write, b->GetLastLockMode());
    b->Unlock();
    EXPECT_FALSE(cached());

    put();
    // No source means no change, so the caches stay.
    b->CopyFromBitmap(nullptr, nullptr, nullptr);
    EXPECT_TRUE(cached());
    b->CopyFromBitmap(nullptr, src, nullptr);  // through the handle, converted
    EXPECT_FALSE(cached());
    EXPECT_EQ(0xFF102030u, Word(*b->GetImplementation(), 3, 3));

    put();
    // ColorFill by itself keeps the caches even though the pixels change. Code that caches
    // something derived from them has to call NotifyChange after a fill.
    b->ColorFill(nullptr, Color(0xFF000000u));
    EXPECT_TRUE(cached());
    b->NotifyChange();
    EXPECT_FALSE(cached());

    put();
    const uint32_t pixel = 0xFFABCDEF;
    const Rect<int> one(1, 1, 2, 2);
    // The source is a single word, so the stride and the row bytes are both 4.
    b->CopyFromMemory(&one, reinterpret_cast<const uint8_t*>(&pixel), 4, 4);
    EXPECT_FALSE(cached());
    EXPECT_EQ(pixel, Word(*b->GetImplementation(), 1, 1));

    put();
    // A palette change alters what the stored indices mean, so it drops the caches even without
    // touching a pixel.
    b->SetPalette(nullptr);
    EXPECT_FALSE(cached());

    // A failed copy leaves the caches.
    put();
    auto p8 = Handle(4, 4, F::P8);
    EXPECT_THROW(p8->CopyFromBitmap(nullptr, b, nullptr), Exception);
    // The entry is put in before the second attempt, so its survival shows that caches are dropped
    // after a successful copy and not ahead of it.
    p8->SetCache(token, std::make_shared<Cache>());
    EXPECT_THROW(p8->CopyFromBitmap(nullptr, b, nullptr), Exception);
    EXPECT_NE(nullptr, p8->GetCache(token));
}

TEST(BitmapHandle, CopyFromRenderTargetIsNotImplemented) {
    auto b = Handle(2, 2, F::ARGB8);
    // The call throws whatever it is given; null arguments are enough to see it.
    ExpectLibraryError([&] { b->CopyFromRenderTarget(nullptr, nullptr, nullptr); }, "Not implemented",
                       "CopyFromRenderTarget");
}

}  // namespace
