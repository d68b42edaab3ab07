// Software surfaces: bitmaps painted in place or through working copies,
// the view surface over an offscreen view, the screen-depth holder.
#include "RenderTestSupport.h"
#include "tests/TestSupport.h"

#include <Graphics/Runtime.h>
#include <Graphics/SwBitmapCache.h>
#include <Graphics/SwSurface.h>
#include <Graphics/SystemPreferences.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Graphics;
using namespace RenderTest;

namespace {

// Keeps what was presented to it.
class OffscreenView : public SwView {
public:
    OffscreenView(float x, float y, float w, float h) : x(x), y(y), w(w), h(h) {}
    void GetFrame(float* ox, float* oy, float* ow, float* oh) const override {
        *ox = x;
        *oy = y;
        *ow = w;
        *oh = h;
    }
    // The copy goes row by row because the incoming stride may be wider than the image. Pixels are
    // copied rather than pointed to, so tests can read them after the surface has reused its
    // buffer.
    void PresentImage(const uint8_t* pixels, int32_t stride, const Size<int>& size) override {
        presented = Image(size.width, size.height);
        for (int row = 0; row < size.height; ++row)
            std::memcpy(&presented.At(0, row), pixels + row * stride, size_t(size.width) * 4);
        ++presents;
    }
    float x, y, w, h;
    Image presented;
    int presents = 0;
};

// Returns the message of a thrown Graphics Exception, or an empty string when f finishes. Other
// exception types pass through and fail the test.
std::string Thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(SwSurface, DirectFormatsPaintInPlace) {
    for (PixelFormat::Enum f : {PixelFormat::XRGB8, PixelFormat::ARGB8p}) {
        auto bitmap = std::make_shared<Bitmap>(Size<int>(8, 8), f, 96, 96);
        bitmap->ColorFill(nullptr, Color(1, 1, 1, 1));
        auto surface = std::make_shared<SwBitmapSurface>(bitmap);
        SwRenderTarget t(surface);
        t.BeginPaint();
        // Comparing pointers, not pixels, is what proves that no copy was made.
        EXPECT_EQ(t.GetPaintBitmap(), bitmap->GetImplementation());
        // The cache entry exists just between BeginPaint and EndPaint; it must be gone again
        // afterwards, in place or not.
        EXPECT_TRUE(SwBitmapCache::IsCached(bitmap));
        t.FillGeometry(RectGeometry(0, 0, 4, 8), Solid(0xFF0000FFu));
        t.EndPaint();
        EXPECT_FALSE(SwBitmapCache::IsCached(bitmap));
        // The mask drops the top byte, so one expectation serves both formats. The fill covers
        // columns 0 to 3: column 1 turns blue, column 6 keeps the white it was cleared to.
        EXPECT_EQ(Pixels(bitmap).At(1, 1) & 0xFFFFFFu, 0x0000FFu);
        EXPECT_EQ(Pixels(bitmap).At(6, 1) & 0xFFFFFFu, 0xFFFFFFu);
    }
}

TEST(SwSurface, OtherFormatsPaintThroughAWorkingCopy) {
    for (PixelFormat::Enum f : {PixelFormat::RGB8, PixelFormat::A8}) {
        SCOPED_TRACE(f);
        auto bitmap = std::make_shared<Bitmap>(Size<int>(8, 8), f, 96, 96);
        bitmap->ColorFill(nullptr, Color(0, 0, 0, 0));
        SwRenderTarget t(std::make_shared<SwBitmapSurface>(bitmap));
        t.BeginPaint();
        ASSERT_TRUE(t.GetPaintBitmap());
        // Painting happens in a premultiplied copy, and EndPaint must convert it back, or the
        // reads below would still find the cleared bitmap.
        EXPECT_EQ(t.GetPaintBitmap()->GetPixelFormat(), PixelFormat::ARGB8p);
        EXPECT_NE(t.GetPaintBitmap(), bitmap->GetImplementation());
        t.FillGeometry(RectGeometry(0, 0, 4, 8), Solid(0xFFFF8000u));
        t.EndPaint();
        EXPECT_FALSE(SwBitmapCache::IsCached(bitmap));
        // 24 bytes hold one RGB8 row of 8 pixels; an A8 row uses just the first 8 of them.
        std::vector<uint8_t> row(8 * 3);
        const Rect<int> r(0, 0, 8, 1);
        bitmap->CopyToMemory(&r, row.data(), int32_t(row.size()), int32_t(row.size()));
        // 0xFFFF8000 is stored blue first: 00, 80, FF. Byte 7 * 3 + 2 = 23 is the red of the last
        // pixel, outside the painted half.
        if (f == PixelFormat::RGB8) {
            EXPECT_EQ(row[0], 0x00);  // blue
            EXPECT_EQ(row[1], 0x80);
            EXPECT_EQ(row[2], 0xFF);
            EXPECT_EQ(row[7 * 3 + 2], 0x00);
        } else {
            // A8 keeps the alpha alone: 0xFF where the opaque brush painted, 0 elsewhere.
            EXPECT_EQ(row[0], 0xFF);
            EXPECT_EQ(row[7], 0x00);
        }
    }
}

TEST(SwSurface, StaticOperationsAndTheirFailures) {
    auto rgb = std::make_shared<Bitmap>(Size<int>(4, 4), PixelFormat::RGB8, 96, 96);
    GraphicsTest::ExpectLibraryError([&] { SwSurface::UpdateBitmap(rgb); }, "Bitmap is not cached", "UpdateBitmap");
    // The same refusal must come when the bitmap is passed as its base type instead of as the
    // public handle.
    auto rgbBase = std::make_shared<SysMemBitmap>(Size<int>(4, 4), PixelFormat::RGB8, 96, 96);
    GraphicsTest::ExpectLibraryError(
        [&] { SwSurface::UpdateBitmap(std::static_pointer_cast<BitmapBase>(rgbBase)); }, "Bitmap is not cached",
        "UpdateBitmap");
    auto xrgb = std::make_shared<Bitmap>(Size<int>(4, 4), PixelFormat::XRGB8, 96, 96);
    // A format painted in place has no working copy to write back, so updating it without a cache
    // entry is no error.
    EXPECT_EQ(Thrown([&] { SwSurface::UpdateBitmap(xrgb); }), "");

    struct Depth {
        unsigned bits;
        PixelFormat::Enum format;
    };
    // Depths of 8 and 16 bits also paint in XRGB8; the reduction to packed screen pixels is the
    // holder's work, tested below.
    for (const Depth d : {Depth{1, PixelFormat::L1}, Depth{8, PixelFormat::XRGB8}, Depth{16, PixelFormat::XRGB8},
                          Depth{24, PixelFormat::RGB8}, Depth{32, PixelFormat::XRGB8}})
        EXPECT_EQ(SwSurface::GetCompatibleFormat(d.bits), d.format) << d.bits;
    for (unsigned bits : {0u, 4u, 64u})
        GraphicsTest::ExpectLibraryError([&] { SwSurface::GetCompatibleFormat(bits); }, "Unsupported pixel format.",
                                         "GetCompatibleFormat");
    EXPECT_TRUE(SwSurface::IsSupportedFormat(PixelFormat::ARGB8p));
    EXPECT_TRUE(SwSurface::IsSupportedFormat(PixelFormat::XRGB8));
    // Straight alpha is refused although its pixels are as large as those of ARGB8p.
    EXPECT_FALSE(SwSurface::IsSupportedFormat(PixelFormat::ARGB8));
}

TEST(SwSurface, PackedScreenPixels) {
    using H = SwSurface::BitmapHolder;
    EXPECT_EQ(H::Pack555(255, 255, 255), 0x7FFF);
    // Each channel keeps its top five bits: 0xF8 >> 3 = 31, and 31 << 10 = 0x7C00.
    EXPECT_EQ(H::Pack555(0xF8, 0, 0), 0x7C00);
    EXPECT_EQ(H::Pack332(255, 255, 255), 0xFF);
    // Three bits of red, three of green, two of blue: 0x80 gives 100, 100 and 10, together
    // 10010010 = 0x92.
    EXPECT_EQ(H::Pack332(0x80, 0x80, 0x80), 0x92);
    EXPECT_EQ(H::Pack332(0, 0, 0xC0), 0x03);

    Image image(3, 2, 0xFF000000u);
    image.At(0, 0) = 0xFFFFFFFFu;
    image.At(1, 0) = 0xFF808080u;
    image.At(2, 1) = 0xFFF80000u;
    auto bitmap = ColourTest::ToBitmap(image);
    {
        H holder(bitmap, 8);
        const auto* p = static_cast<const uint8_t*>(holder.GetPixels());
        EXPECT_EQ(p[0], 0xFF);
        EXPECT_EQ(p[1], 0x92);
        // GetAlignWidth counts pixels, not bytes, so it indexes rows in the typed pointer at 8 and
        // 16 bits alike. Here it reaches pixel (2, 1), whose red 0xF8 packs to 111 000 00 = 0xE0.
        EXPECT_EQ(p[holder.GetAlignWidth() + 2], 0xE0);
    }
    {
        H holder(bitmap, 16);
        const auto* p = static_cast<const uint16_t*>(holder.GetPixels());
        EXPECT_EQ(p[0], 0x7FFF);
        EXPECT_EQ(p[holder.GetAlignWidth() + 2], 0x7C00);
    }
    {
        H holder(bitmap, 32);
        EXPECT_GE(holder.GetAlignWidth(), 3);
        EXPECT_EQ(*static_cast<const uint32_t*>(holder.GetPixels()), 0xFFFFFFFFu);
    }
    {
        // Only XRGB words convert; an A8 bitmap shows black.
        auto a8 = std::make_shared<SysMemBitmap>(Size<int>(3, 2), PixelFormat::A8, 96, 96);
        // Filled with full alpha, so the zeros below cannot be source bytes that were passed
        // along.
        a8->ColorFill(nullptr, Color(1, 1, 1, 1));
        H holder(a8, 8);
        const auto* p = static_cast<const uint8_t*>(holder.GetPixels());
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[holder.GetAlignWidth() + 2], 0);
    }
    // The holder unlocked the bitmap: it can be written again.
    EXPECT_NO_THROW(bitmap->ColorFill(nullptr, Color(0, 0, 0, 1)));
}

TEST(SwSurface, ViewSurfacePresentsItsBitmap) {
    OffscreenView view(2.7f, 3.2f, 20.9f, 10.5f);
    auto surface = std::make_shared<SwNSViewSurface>(&view);
    // The edges are rounded down after the sum, not the size: 2.7 + 20.9 = 23.6 gives 23, so the
    // width is 23 - 2 = 21 and not 20.
    EXPECT_EQ(surface->GetFrame(), Rect<int>(2, 3, 23, 13));
    EXPECT_EQ(surface->GetSize(), Size<int>(21, 10));
    EXPECT_EQ(surface->GetPixelFormat(), PixelFormat::ARGB8p);
    EXPECT_FLOAT_EQ(surface->GetDpiX(), 96.0f);
    surface->Present();  // nothing painted yet
    EXPECT_EQ(view.presents, 0);
    auto first = surface->BeginPaint();
    // A second BeginPaint without an EndPaint returns the same bitmap instead of a fresh one.
    EXPECT_EQ(surface->BeginPaint(), first);

    SwRenderTarget t(surface);
    t.BeginPaint();
    t.Clear(Color(1, 1, 1, 1));
    t.FillGeometry(RectGeometry(0, 0, 5, 10), Solid(0xFF00FF00u));
    t.EndPaint();
    // The two bare BeginPaint calls above add no presentation; the finished paint through the
    // target adds exactly one.
    ASSERT_EQ(view.presents, 1);
    EXPECT_EQ(view.presented.width, 21);
    EXPECT_EQ(view.presented.At(2, 5), 0xFF00FF00u);
    EXPECT_EQ(view.presented.At(10, 5), 0xFFFFFFFFu);

    // A negative width counts as zero and leaves the height alone.
    OffscreenView backwards(10, 10, -5, 4);
    EXPECT_EQ(SwNSViewSurface(&backwards).GetSize(), Size<int>(0, 4));

    // Without a view the surface is empty, and presenting it must do nothing.
    SwNSViewSurface none(nullptr);
    EXPECT_EQ(none.GetSize(), Size<int>(0, 0));
    none.Present();
}

TEST(SystemPreferences, AbsentDefaultsAndTheScreenStandIn) {
    EXPECT_EQ(SystemPreferences::Scroll::GetShowMode(), SystemPreferences::Scroll::Always);
    EXPECT_FALSE(SystemPreferences::Scroll::GetPagingBehavior());
    EXPECT_TRUE(SystemPreferences::Mouse::GetDirection());
    // The screen is shared static state, so it is put back at the end. The checks between are
    // EXPECTs, which carry on after a failure and so still reach the restore.
    const auto saved = SystemPreferences::Display::GetScreen();
    EXPECT_NEAR(SystemPreferences::Display::GetCurrentDPI().first, 96.0f, 1e-3f);
    SystemPreferences::Display::Screen screen;
    screen.width = 2000;
    // 254 mm are 10 inches, so 2000 pixels across make 200 DPI.
    screen.widthMillimetres = 254;
    screen.heightMillimetres = 0;  // a display that reports no size
    SystemPreferences::Display::SetScreen(screen);
    EXPECT_NEAR(SystemPreferences::Display::GetCurrentDPI().first, 200.0f, 1e-3f);
    // Without a physical height there is nothing to divide by, and that axis alone falls back to
    // 96.
    EXPECT_FLOAT_EQ(SystemPreferences::Display::GetCurrentDPI().second, 96.0f);
    EXPECT_EQ(SystemPreferences::Display::GetDeviceSize().first, 2000.0f);
    SystemPreferences::Display::SetScreen(saved);
}
