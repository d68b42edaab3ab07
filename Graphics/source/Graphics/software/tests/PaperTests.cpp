// A page cleared to transparent, drawn and put on white paper, where the
// clear waits for the rows that are drawn into: against the same drawing on
// a bitmap cleared at once.
#include "RenderTestSupport.h"

#include <Graphics/BitmapBrush.h>
#include <Graphics/Gradient.h>
#include <Graphics/SwRenderTarget.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace Graphics;
using namespace RenderTest;
using ColourTest::OverWhite;

namespace {

constexpr int kW = 80, kH = 64;
// What a bitmap held before the page: a recycled block's last page.
constexpr uint32_t kLeftOver = 0x7F3A5CC1u;

using Drawing = std::function<void(RenderTargetBase&)>;

// The page as drawn before: cleared at once, drawn, every pixel put on white.
Image ClearedAtOnce(const Drawing& drawing, int width = kW) {
    auto bitmap = MakeBitmap(Image(width, kH, kLeftOver));
    bitmap->ColorFill(nullptr, Color(0x00000000u));
    SwRenderTarget t(std::make_shared<SwBitmapSurface>(bitmap));
    t.BeginPaint();
    drawing(t);
    t.EndPaint();
    return OverWhite(Pixels(bitmap));
}

// The page as the viewer draws it now: the target's clear, the drawing, the
// bitmap put on paper.
std::shared_ptr<Bitmap> DrawnOnDemand(const Drawing& drawing, bool onPaper = true, int width = kW) {
    auto bitmap = MakeBitmap(Image(width, kH, kLeftOver));
    {
        SwRenderTarget t(std::make_shared<SwBitmapSurface>(bitmap));
        t.BeginPaint();
        t.Clear(0x00000000u);
        drawing(t);
        t.EndPaint();
    }
    if (onPaper)
        bitmap->PutOnWhite();
    return bitmap;
}

Image ClearedOnDemand(const Drawing& drawing, bool onPaper = true) {
    return Pixels(DrawnOnDemand(drawing, onPaper));
}

int CountDifferent(const Image& a, const Image& b) {
    int n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        n += a.pixels[i] != b.pixels[i];
    return n;
}

std::shared_ptr<Bitmap> TranslucentImage() {
    Image image(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t a = uint32_t(255 * x / (kW - 1));
            image.At(x, y) = a << 24 | (uint32_t(3 * y) * a / 255) << 16 | (uint32_t(x * 2) * a / 255);
        }
    return MakeBitmap(image);
}

std::shared_ptr<Brush> Ramp() {
    auto g = std::make_shared<LinearGradient>(Color(0xC0FF0000u), Color(0x600000FFu), Point<float>(10, 0),
                                              Point<float>(70, 0));
    return std::make_shared<GradientBrush>(g);
}

// Shapes on a band in the middle rows, so that rows above and below are
// never drawn into.
void MiddleShapes(RenderTargetBase& t) {
    t.FillGeometry(EllipseGeometry(6.3f, 20.4f, 40.6f, 38.2f), Solid(0xA0103080u));
    t.FillGeometry(RotatedSquare(50, 30, 9, 20), Solid(0x80E02010u));
}

}  // namespace

// Every way a drawing reaches the page's pixels, each with rows it never
// touches: the solid fills composited in place, fills through the pipeline's
// operations, a blend mode other than normal (which reads the page back),
// groups, masks, images, text and clips.
TEST(SwPaper, ClearOnDemandGivesThePixelsOfAClearAtOnce) {
    struct Case {
        const char* name;
        Drawing drawing;
    };
    const auto glyph = EllipseGeometry(0, 0, 10, 12);
    const Case cases[] = {
        {"nothing drawn", [](RenderTargetBase&) {}},
        {"solid shapes", MiddleShapes},
        {"an opaque rectangle on pixel edges",
         [](RenderTargetBase& t) { t.FillGeometry(RectGeometry(8, 10, 60, 14), Solid(0xFF204060u)); }},
        {"a gradient",
         [](RenderTargetBase& t) { t.FillGeometry(EllipseGeometry(4.5f, 30.2f, 75.1f, 50.7f), Ramp()); }},
        {"an image", [](RenderTargetBase& t) {
             t.FillGeometry(RectGeometry(10.5f, 12.25f, 70, 30), std::make_shared<BitmapBrush>(TranslucentImage()));
         }},
        {"multiply over what is drawn", [](RenderTargetBase& t) {
             MiddleShapes(t);
             t.SetBlendMode(BlendMode::Multiply);
             t.FillGeometry(EllipseGeometry(20.3f, 25.1f, 60.2f, 44.8f), Solid(0xC040C040u));
         }},
        {"multiply alone", [](RenderTargetBase& t) {
             t.SetBlendMode(BlendMode::Multiply);
             t.FillGeometry(EllipseGeometry(20.3f, 25.1f, 60.2f, 44.8f), Solid(0xC040C040u));
         }},
        {"a non-isolated group with a screen blend", [](RenderTargetBase& t) {
             MiddleShapes(t);
             t.BeginLayer(LayerParameters{Rect<float>(0, 16, kW, 48), 0.8f, false, false});
             t.SetBlendMode(BlendMode::Screen);
             t.FillGeometry(RectGeometry(15.5f, 22.5f, 66, 36), Solid(0xB0208040u));
             t.EndLayer();
         }},
        {"an isolated group", [](RenderTargetBase& t) {
             t.BeginLayer(LayerParameters{Rect<float>(0, 16, kW, 48), 0.6f, true, false});
             MiddleShapes(t);
             t.EndLayer();
         }},
        {"a soft mask", [](RenderTargetBase& t) {
             t.SetOpacityMask(std::make_shared<BitmapBrush>(TranslucentImage()), SoftMaskType::Alpha);
             MiddleShapes(t);
         }},
        {"a clip", [](RenderTargetBase& t) {
             t.ClipGeometry(EllipseGeometry(10, 18, 70, 44));
             t.FillGeometry(RectGeometry(0, 0, kW, kH), Solid(0x90306090u));
         }},
        {"text", [&](RenderTargetBase& t) {
             std::vector<GlyphItem> run;
             for (int i = 0; i < 6; ++i)
                 run.push_back(GlyphItem{glyph, Matrix(1, 0, 0, 1, 4.25f + 12.5f * float(i), 26.5f)});
             t.FillGlyphs(run, Solid(0xFF101010u));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image once = ClearedAtOnce(c.drawing);
        const Image onDemand = ClearedOnDemand(c.drawing);
        EXPECT_EQ(CountDifferent(once, onDemand), 0);
        // Nothing of the bitmap's old pixels is left.
        EXPECT_EQ(std::count(onDemand.pixels.begin(), onDemand.pixels.end(), kLeftOver), 0);
    }
}

// Without the paper (a transparent page), whoever reads the bitmap sees it
// cleared: the rows never drawn into are transparent, the others as drawn.
TEST(SwPaper, AReaderSeesTheClearedPage) {
    Image expected = ClearedAtOnce(MiddleShapes);
    Image transparent = ClearedOnDemand(MiddleShapes, false);
    EXPECT_EQ(transparent.At(0, 0), 0u);
    EXPECT_EQ(transparent.At(kW - 1, kH - 1), 0u);
    EXPECT_EQ(CountDifferent(OverWhite(transparent), expected), 0);
}

// A block large enough to be mapped on its own and recycled, last used by a
// page that drew on it.
TEST(SwPaper, ARecycledBlockWrittenBeforeIsCleared) {
    constexpr int kSide = 800;
    {
        SysMemBitmap previous(Size<int>(kSide, kSide), PixelFormat::ARGB8p, 72, 72);
        previous.ColorFill(nullptr, Color(kLeftOver));
    }
    SysMemBitmap page(Size<int>(kSide, kSide), PixelFormat::ARGB8p, 72, 72);
    page.ClearToTransparent();
    EXPECT_EQ(page.RowsClearPutOff(), kSide);
    // A drawer that names its rows clears only those.
    page.PrepareRows(100, 103);
    EXPECT_EQ(page.RowsClearPutOff(), kSide - 3);
    const LockedData prepared = page.LockPrepared(LockMode::ReadWrite);
    const uint8_t* row101 = prepared.data + ptrdiff_t(101) * prepared.stride;
    EXPECT_TRUE(std::all_of(row101, row101 + kSide * 4, [](uint8_t b) { return b == 0; }));
    page.Unlock();
    // Any other lock clears every row first.
    const LockedData locked = page.Lock(nullptr, LockMode::Read);
    EXPECT_EQ(page.RowsClearPutOff(), 0);
    for (int y : {0, 99, 103, kSide - 1}) {
        const uint8_t* row = locked.data + ptrdiff_t(y) * locked.stride;
        EXPECT_TRUE(std::all_of(row, row + kSide * 4, [](uint8_t b) { return b == 0; })) << "row " << y;
    }
    page.Unlock();
}

// A block fresh from the system is zero, but only until it is written: a
// bitmap filled before its clear is cleared all the same. The size is one no
// other test takes, so that no recycled block stands in for a fresh one.
TEST(SwPaper, AFreshBlockWrittenBeforeItsClearIsCleared) {
    constexpr int kSide = 777;
    SysMemBitmap page(Size<int>(kSide, kSide), PixelFormat::ARGB8p, 72, 72);
    page.ColorFill(nullptr, Color(kLeftOver));
    page.ClearToTransparent();
    page.PrepareRows(10, 12);
    const LockedData prepared = page.LockPrepared(LockMode::ReadWrite);
    for (int y : {10, 11}) {
        const uint8_t* row = prepared.data + ptrdiff_t(y) * prepared.stride;
        EXPECT_TRUE(std::all_of(row, row + kSide * 4, [](uint8_t b) { return b == 0; })) << "row " << y;
    }
    page.Unlock();
    page.PutOnWhite();
    const LockedData locked = page.Lock(nullptr, LockMode::Read);
    for (int y : {0, 10, kSide - 1}) {
        const uint8_t* row = locked.data + ptrdiff_t(y) * locked.stride;
        EXPECT_TRUE(std::all_of(row, row + kSide * 4, [](uint8_t b) { return b == 0xFF; })) << "row " << y;
    }
    page.Unlock();
}

namespace {

// The kilobytes of [from, from + bytes) the process holds in memory.
long ResidentKb(const uint8_t* from, size_t bytes) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = uintptr_t(from) & ~(page - 1);
    const size_t pages = (uintptr_t(from) + bytes - start + page - 1) / page;
    std::vector<unsigned char> state(pages);
    if (mincore(reinterpret_cast<void*>(start), pages * page, state.data()) != 0)
        return -1;
    return long(std::count_if(state.begin(), state.end(), [](unsigned char s) { return (s & 1) != 0; }) *
                (page / 1024));
}

// Whether the memory page holding the byte has been handed to the process.
bool Resident(const uint8_t* byte) { return ResidentKb(byte, 1) > 0; }

}  // namespace

// The rows a drawer names are written before it composites there, on a block
// fresh from the system too: a composite reads first, and a page whose first
// touch is a read is mapped to the shared zero page, then copied on the write
// with every core's translation of it flushed. Rows never named stay
// untouched. The size is one no other test takes (a block over 4 MiB, so that
// the last row lies in another huge page than row 100).
TEST(SwPaper, RowsNamedOnAFreshBlockAreWrittenBeforeTheyAreRead) {
    constexpr int kSide = 1111;
    SysMemBitmap page(Size<int>(kSide, kSide), PixelFormat::ARGB8p, 72, 72);
    page.ClearToTransparent();
    const LockedData before = page.LockPrepared(LockMode::Read);
    const uint8_t* row100 = before.data + ptrdiff_t(100) * before.stride;
    const uint8_t* lastRow = before.data + ptrdiff_t(kSide - 1) * before.stride;
    page.Unlock();
    ASSERT_FALSE(Resident(row100)) << "the block is not fresh: another test took its size";
    page.PrepareRows(100, 101);
    EXPECT_TRUE(Resident(row100));
    EXPECT_FALSE(Resident(lastRow));
    const LockedData prepared = page.LockPrepared(LockMode::ReadWrite);
    const uint8_t* row = prepared.data + ptrdiff_t(100) * prepared.stride;
    EXPECT_TRUE(std::all_of(row, row + kSide * 4, [](uint8_t b) { return b == 0; }));
    page.Unlock();
}

namespace {

// Every row of the page written, as a page drawn edge to edge writes them.
void DrawWholePage(SysMemBitmap& page, int height, uint32_t pixel) {
    page.PrepareRows(0, height);
    const LockedData rows = page.LockPrepared(LockMode::ReadWrite);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(rows.data + ptrdiff_t(y) * rows.stride);
        std::fill(row, row + page.GetSize().width, pixel);
    }
    page.Unlock();
}

}  // namespace

// A page bitmap on huge pages is all resident whatever its pages draw. Drawn
// into again, it gives them back and holds in small pages only what the
// later pages write: here a band of rows, the rest standing for white. It
// gives them back once, not at every page, and what it shows is the page
// drawn last.
TEST(SwPaper, APageBitmapDrawnAgainHoldsOnlyTheRowsWritten) {
    constexpr size_t kWholeRoom = size_t(128) << 20;
    constexpr int kPageW = 1275, kPageH = 1650;  // a letter page at 150 dpi
    constexpr int kBand = 100;
    constexpr long kRowKb = kPageW * 4 / 1024 + 1;
    constexpr uint32_t kInk = 0xFF102030u;
    constexpr uint32_t kPaper = 0xFFFFFFFFu;
    // Blocks kept from other tests go back first, the one on huge pages too.
    PixelBuffer::SetRecycledRoom(0);
    PixelBuffer::SetRecycledRoom(kWholeRoom);
    SysMemBitmap page(Size<int>(kPageW, kPageH), PixelFormat::ARGB8p, 150, 150);
    page.ClearToTransparent();
    DrawWholePage(page, kPageH, kInk);
    page.PutOnWhite();
    const LockedData block = page.LockPrepared(LockMode::Read);
    const uint8_t* first = block.data;
    const size_t bytes = size_t(block.stride) * kPageH;
    page.Unlock();
    EXPECT_GE(ResidentKb(first, bytes), long(kPageW) * kPageH * 4 / 1024);

    page.ClearToTransparent();
    EXPECT_LT(ResidentKb(first, bytes), 2 * kRowKb) << "the huge pages were kept";
    // Later pages draw a band; the block is given back the first time only.
    for (int later = 0; later < 2; ++later) {
        SCOPED_TRACE(testing::Message() << "page " << later + 2);
        if (later > 0) {
            page.ClearToTransparent();
            EXPECT_GE(ResidentKb(first, bytes), kBand * kPageW * 4 / 1024) << "given back again";
        }
        page.PrepareRows(0, kBand);
        const LockedData rows = page.LockPrepared(LockMode::ReadWrite);
        for (int y = 0; y < kBand; ++y)
            reinterpret_cast<uint32_t*>(rows.data + ptrdiff_t(y) * rows.stride)[7] = kInk;
        page.Unlock();
        page.PutOnWhite();
        const long resident = ResidentKb(first, bytes);
        EXPECT_GE(resident, kBand * kPageW * 4 / 1024);
        EXPECT_LE(resident, (kBand + 2) * kRowKb);
    }
    std::vector<uint32_t> copy(size_t(kPageW) * kPageH);
    page.CopyToMemory(nullptr, reinterpret_cast<uint8_t*>(copy.data()), kPageW * 4, kPageW * 4);
    EXPECT_EQ(copy[7], kInk);
    EXPECT_EQ(copy[size_t(kBand - 1) * kPageW + 7], kInk);
    EXPECT_EQ(copy[8], kPaper);
    EXPECT_EQ(copy[size_t(kBand) * kPageW + 7], kPaper) << "a row of the first page shows through";
    EXPECT_EQ(copy.back(), kPaper);
}

TEST(SwPaper, OnlyPremultipliedBitmapsGoOnPaper) {
    SysMemBitmap plain(Size<int>(4, 4), PixelFormat::XRGB8, 72, 72);
    plain.ClearToTransparent();
    EXPECT_EQ(plain.RowsClearPutOff(), 0);
    EXPECT_THROW(plain.PutOnWhite(), Graphics::Exception);
}

// Put on white, the rows never drawn into stay put off, standing for white:
// a reader copying out any rectangle gets them white in its own memory, the
// drawn rows as composited, the same as from a bitmap whose rows were all
// written.
TEST(SwPaper, ACopyOfAPageOnPaperHasItsUndrawnRowsWhite) {
    constexpr uint32_t kUnwritten = 0x5A5A5A5Au;
    const Image expected = ClearedAtOnce(MiddleShapes);
    const auto bitmap = DrawnOnDemand(MiddleShapes);
    const auto& page = static_cast<const SysMemBitmap&>(*bitmap->GetImplementation());
    ASSERT_GT(page.RowsClearPutOff(), 0);
    const int putOff = page.RowsClearPutOff();
    struct Area {
        const char* name;
        Rect<int> rect;
    };
    const Area areas[] = {
        {"the whole page", Rect<int>(0, 0, kW, kH)},
        {"across drawn and undrawn rows, off the left edge", Rect<int>(7, 3, 61, 50)},
        {"undrawn rows only", Rect<int>(3, 0, 9, 5)},
        {"past the bitmap", Rect<int>(kW - 5, kH - 6, kW + 20, kH + 20)},
    };
    for (const Area& a : areas) {
        SCOPED_TRACE(a.name);
        const int w = std::min(a.rect.right, kW) - a.rect.left;
        const int h = std::min(a.rect.bottom, kH) - a.rect.top;
        // One pixel more a row than the copy fills: it must stay as it was.
        const int stride = (w + 1) * 4;
        std::vector<uint32_t> copy(size_t(w + 1) * size_t(h), kUnwritten);
        bitmap->CopyToMemory(&a.rect, reinterpret_cast<uint8_t*>(copy.data()), stride, w * 4);
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                wrong += copy[size_t(y) * size_t(w + 1) + size_t(x)] != expected.At(a.rect.left + x, a.rect.top + y);
            wrong += copy[size_t(y) * size_t(w + 1) + size_t(w)] != kUnwritten;
        }
        EXPECT_EQ(wrong, 0);
    }
    // Copying out wrote nothing of the bitmap's own rows.
    EXPECT_EQ(page.RowsClearPutOff(), putOff);
    // A lock writes them: white, as every reader that locks sees them.
    EXPECT_EQ(CountDifferent(Pixels(bitmap), expected), 0);
    EXPECT_EQ(page.RowsClearPutOff(), 0);
}

// Drawing on the page after it went on paper draws over the white of the
// rows that stayed put off, not over transparent.
TEST(SwPaper, DrawingAfterThePaperDrawsOnWhite) {
    const Drawing late = [](RenderTargetBase& t) {
        t.FillGeometry(RectGeometry(4, 2, 40, 8), Solid(0x80000080u));
    };
    const auto bitmap = DrawnOnDemand(MiddleShapes);
    {
        SwRenderTarget t(std::make_shared<SwBitmapSurface>(bitmap));
        t.BeginPaint();
        late(t);
        t.EndPaint();
    }
    auto reference = MakeBitmap(ClearedAtOnce(MiddleShapes));
    {
        SwRenderTarget t(std::make_shared<SwBitmapSurface>(reference));
        t.BeginPaint();
        late(t);
        t.EndPaint();
    }
    EXPECT_EQ(CountDifferent(Pixels(bitmap), Pixels(reference)), 0);
}

// A row drawn only in part is written only there and around it: a line of
// glyphs leaves the margins of a wide page put off. Glyphs, a solid path
// beside them, a rectangle past a gap, then more to the left, and a fill
// through the pipeline over a row written in part: every reader sees the
// pixels of a page cleared at once, locked or copied out, on paper or not.
TEST(SwPaper, RowsDrawnInPartGiveThePixelsOfAClearAtOnce) {
    constexpr int kWide = 700;
    const auto glyph = EllipseGeometry(0, 0, 10, 12);
    const auto glyphsAt = [glyph](float x) {
        return [glyph, x](RenderTargetBase& t) {
            std::vector<GlyphItem> run;
            for (int i = 0; i < 6; ++i)
                run.push_back(GlyphItem{glyph, Matrix(1, 0, 0, 1, x + 12.5f * float(i), 26.5f)});
            t.FillGlyphs(run, Solid(0xFF101010u));
        };
    };
    struct Case {
        const char* name;
        Drawing drawing;
        bool partly;  // rows stay written in part
    };
    const Case cases[] = {
        {"glyphs in the middle", glyphsAt(300.25f), true},
        {"glyphs, a rectangle past a gap, glyphs to the left", [&](RenderTargetBase& t) {
             glyphsAt(300.25f)(t);
             t.FillGeometry(RectGeometry(560, 24, 570, 40), Solid(0xFF204060u));
             glyphsAt(8.75f)(t);
         }, true},
        {"glyphs, a solid ellipse right of them", [&](RenderTargetBase& t) {
             glyphsAt(300.25f)(t);
             t.FillGeometry(EllipseGeometry(500.3f, 22.1f, 560.6f, 41.2f), Solid(0xA0103080u));
         }, true},
        {"a rectangle off the right edge",
         [](RenderTargetBase& t) { t.FillGeometry(RectGeometry(650, 20, 720, 30), Solid(0xC0802040u)); }, true},
        {"glyphs, then a gradient across the page", [&](RenderTargetBase& t) {
             glyphsAt(300.25f)(t);
             t.FillGeometry(EllipseGeometry(4.5f, 18.2f, 695.1f, 46.7f), Ramp());
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image once = ClearedAtOnce(c.drawing, kWide);
        for (const bool onPaper : {true, false}) {
            SCOPED_TRACE(onPaper ? "on paper" : "transparent");
            const auto bitmap = DrawnOnDemand(c.drawing, onPaper, kWide);
            const auto& page = static_cast<const SysMemBitmap&>(*bitmap->GetImplementation());
            EXPECT_EQ(page.RowsPartlyPutOff() > 0, c.partly);
            // Copied out across the rows' spans and past the page's edge.
            const Rect<int> area(5, 10, kWide + 9, 45);
            const int w = kWide - area.left, h = area.bottom - area.top;
            std::vector<uint32_t> copy(size_t(w) * size_t(h), kLeftOver);
            bitmap->CopyToMemory(&area, reinterpret_cast<uint8_t*>(copy.data()), w * 4, w * 4);
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint32_t p = copy[size_t(y) * size_t(w) + size_t(x)];
                    wrong += (onPaper ? p : OverWhite(Image(1, 1, p)).At(0, 0)) != once.At(area.left + x, area.top + y);
                }
            EXPECT_EQ(wrong, 0);
            const Image locked = Pixels(bitmap);
            EXPECT_EQ(CountDifferent(onPaper ? locked : OverWhite(locked), once), 0);
            EXPECT_EQ(page.RowsPartlyPutOff(), 0);
        }
    }
}
