// The view surface: bounds from the frame, the render texture it paints
// into, and what EndPaint hands to the view.
#include "GLTestSupport.h"

#include <Graphics/GLNSViewSurface.h>
#include <Graphics/SwSurface.h>
#include <Graphics/SystemPreferences.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace Graphics;

namespace {

// A view with a fixed frame that keeps a copy of the last image shown and counts how often it was
// asked to show one.
class TestView : public SwView {
public:
    TestView(float x, float y, float w, float h) : x(x), y(y), w(w), h(h) {}
    void GetFrame(float* ox, float* oy, float* ow, float* oh) const override {
        *ox = x;
        *oy = y;
        *ow = w;
        *oh = h;
    }
    void PresentImage(const uint8_t* pixels, int32_t stride, const Size<int>& size) override {
        presented = size;
        words.assign(size_t(size.width) * size_t(size.height), 0);
        // Rows are copied one at a time because the stride may be larger than the width times 4.
        // The offset is computed as ptrdiff_t, so a negative stride works too.
        for (int row = 0; row < size.height; ++row)
            std::memcpy(&words[size_t(row) * size_t(size.width)], pixels + ptrdiff_t(row) * stride,
                        size_t(size.width) * 4);
        ++presents;
    }
    float x, y, w, h;
    Size<int> presented;
    std::vector<uint32_t> words;
    int presents = 0;
};

}  // namespace

TEST(GLNSViewSurface, FrameCornersAreTruncatedSeparately) {
    // The right edge is 0.7 + 10.9 = 11.6, cut to 11, and the bottom 0.2 + 5.5 = 5.7, cut to 5.
    // Truncating the width by itself would give 10.
    EXPECT_EQ(Rect<int>(0, 0, 11, 5), _NSRect2RectI(0.7f, 0.2f, 10.9f, 5.5f));
    // Truncation goes towards zero, so -1.5 becomes -1 and not -2; the right edge is -1.5 + 4.6 =
    // 3.1, cut to 3.
    EXPECT_EQ(Rect<int>(-1, 2, 3, 4), _NSRect2RectI(-1.5f, 2.9f, 4.6f, 1.2f));
    GL_TEST_DEVICE(device);
    TestView view(0.7f, 0.2f, 10.9f, 5.5f);
    GLNSViewSurface surface(device, &view);
    EXPECT_EQ(Rect<int>(0, 0, 11, 5), surface.GetBounds());
    EXPECT_EQ(Size<int>(11, 5), surface.GetSize());
    EXPECT_EQ(PixelFormat::XRGB8, surface.GetPixelFormat());
    const auto dpi = SystemPreferences::Display::GetCurrentDPI();
    EXPECT_EQ(dpi.first, surface.GetDpiX());
    EXPECT_EQ(dpi.second, surface.GetDpiY());
    EXPECT_TRUE(surface.IsResourceValid());
}

TEST(GLNSViewSurface, AFilledTextureReachesTheViewTopRowFirst) {
    GL_TEST_DEVICE(device);
    TestView view(0, 0, 6, 4);
    GLNSViewSurface surface(device, &view);
    auto texture = surface.BeginPaint();
    ASSERT_TRUE(texture);
    EXPECT_EQ(Size<int>(6, 4), texture->GetSize());
    EXPECT_EQ(PixelFormat::ARGB8p, texture->GetPixelFormat());
    // The same texture for every paint of the surface.
    EXPECT_EQ(texture, surface.BeginPaint());
    texture->ColorFill(nullptr, Color(0, 0, 1, 1));
    const Rect<int> top(0, 0, 6, 1);
    // A single red row makes the image asymmetric from top to bottom. GL reads its bottom row
    // first, so a missing or doubled flip would put the red in the last row.
    texture->ColorFill(&top, Color(1, 0, 0, 1));
    EXPECT_TRUE(surface.EndPaint());
    surface.Present();
    EXPECT_EQ(1, view.presents);
    EXPECT_EQ(Size<int>(6, 4), view.presented);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(y == 0 ? 0xFFFF0000u : 0xFF0000FFu, view.words[size_t(y * 6 + x)]) << x << "," << y;
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
}

TEST(GLNSViewSurface, NoViewOrNoTargetShowsNothing) {
    GL_TEST_DEVICE(device);
    GLNSViewSurface none(device, nullptr);
    // Without a view the surface is empty and invalid, yet BeginPaint and EndPaint can still be
    // called; EndPaint reports the failure.
    EXPECT_EQ(Size<int>(0, 0), none.GetSize());
    EXPECT_FALSE(none.IsResourceValid());
    none.BeginPaint();
    EXPECT_FALSE(none.EndPaint());

    TestView view(0, 0, 3, 3);
    GLNSViewSurface unpainted(device, &view);
    // No paint yet: no render texture to copy.
    EXPECT_FALSE(unpainted.EndPaint());
    // A failed EndPaint must not reach the view.
    EXPECT_EQ(0, view.presents);
    // The main context is current and usable afterwards.
    auto texture = GLTest::MakeTexture(device, 1, 1);
    // A fill and a read-back need a current context, so they show that the failed calls left it in
    // place.
    texture->ColorFill(nullptr, Color(0, 1, 0, 1));
    EXPECT_EQ(0xFF00FF00u, GLTest::ReadWords(*texture)[0]);
}
