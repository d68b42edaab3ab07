// The render-target contract's transform helpers and the software render
// target's brackets, kept state and bad calls.
#include "RenderTestSupport.h"
#include "tests/TestSupport.h"

#include <Graphics/Runtime.h>
#include <Graphics/SwRenderTarget.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Graphics;
using namespace RenderTest;

namespace {

// Counts the transform reads and writes of the helpers.
class CountingTarget : public SwRenderTarget {
public:
    using SwRenderTarget::SwRenderTarget;
    // The transform helpers inherited from the base reach the transform through these virtual
    // calls, so the counters show whether a helper touched it. Direct calls from a test count as
    // well. The counter is mutable because this method is const.
    Matrix GetTransform() const override {
        ++gets;
        return SwRenderTarget::GetTransform();
    }
    void SetTransform(const Matrix& m) override {
        ++sets;
        SwRenderTarget::SetTransform(m);
    }
    mutable int gets = 0;
    int sets = 0;
};

// White and opaque unless told otherwise. Each call makes a fresh bitmap, so tests share no
// pixels.
std::shared_ptr<CountingTarget> MakeTarget(int w = 16, int h = 16, uint32_t fill = 0xFFFFFFFFu) {
    return std::make_shared<CountingTarget>(std::make_shared<SwBitmapSurface>(MakeBitmap(Image(w, h, fill))));
}

// Hands out a bitmap of whatever format it was made with.
class FormatSurface : public SwSurface {
public:
    // Takes any format, including ones the render target refuses, which is what the BeginPaint
    // failure test needs.
    explicit FormatSurface(PixelFormat::Enum f) : bitmap(std::make_shared<SysMemBitmap>(Size<int>(8, 8), f, 96, 96)) {}
    PixelFormat::Enum GetPixelFormat() const override { return bitmap->GetPixelFormat(); }
    Size<int> GetSize() const override { return bitmap->GetSize(); }
    float GetDpiX() const override { return 96; }
    float GetDpiY() const override { return 96; }
    // Returns the same bitmap on each call, so a test can compare pointers to see that the target
    // holds this one.
    std::shared_ptr<BitmapBase> BeginPaint() override {
        ++begins;
        return bitmap;
    }
    void EndPaint() override { ++ends; }
    void Present() override { ++presents; }
    std::shared_ptr<SysMemBitmap> bitmap;
    int begins = 0, ends = 0, presents = 0;
};

// With the default tolerance of 0 the elements must be equal. A NaN element fails at any
// tolerance.
void ExpectMatrix(const Matrix& m, float a, float b, float c, float d, float e, float f, float tol = 0) {
    EXPECT_NEAR(m.m11, a, tol);
    EXPECT_NEAR(m.m12, b, tol);
    EXPECT_NEAR(m.m21, c, tol);
    EXPECT_NEAR(m.m22, d, tol);
    EXPECT_NEAR(m.dx, e, tol);
    EXPECT_NEAR(m.dy, f, tol);
}

}  // namespace

TEST(RenderTargetBase, IdentityFormsNeitherReadNorWrite) {
    auto t = MakeTarget();
    // Starts from something other than identity, so that a helper which reset the transform would
    // be noticed at the end.
    t->SetTransform(Matrix(2, 0, 0, 2, 3, 4));
    // The setup call above has already counted one write.
    t->gets = t->sets = 0;
    t->MultiplyTransform(Matrix());
    t->ScaleTransform(1, 1);
    t->TranslateTransform(0, 0);
    t->RotateTransform(0);
    // The float nearest to a full turn, and below it two turns. Both must be recognised as
    // identity although neither is an exact multiple of 2 pi.
    t->RotateTransform(6.2831855f);
    t->RotateTransform(4 * 3.14159265358979f);
    EXPECT_EQ(t->gets, 0);
    EXPECT_EQ(t->sets, 0);
    // Comes after the counter checks because this GetTransform itself adds to gets.
    ExpectMatrix(t->GetTransform(), 2, 0, 0, 2, 3, 4);
}

// A helper's matrix applies before the one already set. A move by 10 under a scale of 2 therefore
// shifts the result by 20, while scaling after a translation leaves dx and dy at 5 and 7.
TEST(RenderTargetBase, HelpersActInUserSpace) {
    struct Case {
        const char* name;
        Matrix start;
        std::function<void(RenderTargetBase&)> op;
        Matrix expected;
    };
    // Taken in double from the float angle and only then rounded, giving about -4.4e-8. The
    // matrices are compared for equality below, so the expected value has to carry this same small
    // remainder.
    const float c90 = static_cast<float>(std::cos(static_cast<double>(1.5707964f)));
    const Case cases[] = {
        {"translate after scale", Matrix::Scale(2, 2), [](RenderTargetBase& t) { t.MultiplyTransform(Matrix::Translation(10, 0)); },
         Matrix(2, 0, 0, 2, 20, 0)},
        {"scale keeps translation", Matrix::Translation(5, 7), [](RenderTargetBase& t) { t.ScaleTransform(2, 3); },
         Matrix(2, 0, 0, 3, 5, 7)},
        {"translate under scale", Matrix::Scale(2, 3), [](RenderTargetBase& t) { t.TranslateTransform(1, 1); },
         Matrix(2, 0, 0, 3, 2, 3)},
        {"quarter turn", Matrix(), [](RenderTargetBase& t) { t.RotateTransform(1.5707964f); },
         Matrix(c90, 1, -1, c90, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = MakeTarget();
        t->SetTransform(c.start);
        c.op(*t);
        EXPECT_EQ(t->GetTransform(), c.expected);
    }
    // The quarter turn's cosine is the float one, not zero.
    EXPECT_NE(c90, 0.0f);
}

// Unlike the positive full turn above, this one goes through as an ordinary rotation with one
// write. The float differs from 2 pi by about 1.7e-7, so the cosine rounds to 1 but the sine stays
// just off zero.
TEST(RenderTargetBase, NegativeFullTurnIsNotReduced) {
    auto t = MakeTarget();
    t->gets = t->sets = 0;
    t->RotateTransform(-6.2831855f);
    EXPECT_EQ(t->sets, 1);
    const Matrix m = t->GetTransform();
    EXPECT_EQ(m.m11, 1.0f);
    EXPECT_NE(m.m12, 0.0f);
    EXPECT_LT(std::fabs(m.m12), 1e-6f);
}

TEST(SwRenderTarget, KeptStateAppliesAtBeginPaintAndResetsAtEndPaint) {
    auto t = MakeTarget();
    // No bracket is open yet, so the target itself has to hold these four values and hand them to
    // the sub-target that BeginPaint creates.
    t->SetTransform(Matrix(1, 0, 0, 1, 4, 0));
    t->SetBlendMode(BlendMode::Multiply);
    t->SetInterpolationMode(InterpolationMode::Linear);
    t->SetStrokeAdjustment(false);
    EXPECT_EQ(t->GetTransform(), Matrix(1, 0, 0, 1, 4, 0));
    t->BeginPaint();
    // ASSERT and not EXPECT, since the lines below dereference the sub-target.
    ASSERT_TRUE(t->GetSubTarget());
    EXPECT_EQ(t->GetSubTarget()->GetTransform(), Matrix(1, 0, 0, 1, 4, 0));
    EXPECT_EQ(t->GetSubTarget()->GetBlendMode(), BlendMode::Multiply);
    EXPECT_EQ(t->GetSubTarget()->GetInterpolationMode(), InterpolationMode::Linear);
    EXPECT_FALSE(t->GetSubTarget()->GetStrokeAdjustment());
    // Changed inside the bracket, so that the check after EndPaint tells a reset to the defaults
    // from a return to the Multiply set before BeginPaint.
    t->SetBlendMode(BlendMode::Screen);
    EXPECT_TRUE(t->EndPaint());
    EXPECT_FALSE(t->GetSubTarget());
    EXPECT_EQ(t->GetTransform(), Matrix());
    EXPECT_EQ(t->GetBlendMode(), BlendMode::Normal);
    EXPECT_EQ(t->GetInterpolationMode(), InterpolationMode::Nearest);
    EXPECT_TRUE(t->GetStrokeAdjustment());
}

TEST(SwRenderTarget, UnsupportedSurfaceFormatsFailBeginPaint) {
    for (PixelFormat::Enum f : {PixelFormat::RGB8, PixelFormat::A8}) {
        auto surface = std::make_shared<FormatSurface>(f);
        SwRenderTarget t(surface);
        GraphicsTest::ExpectLibraryError([&] { t.BeginPaint(); }, "Unsuported pixel format", "BeginPaint");
        // The failure comes after the surface has handed out its bitmap: the target still holds
        // that bitmap but has no sub-target, and the surface gets no EndPaint.
        EXPECT_FALSE(t.GetSubTarget());
        EXPECT_EQ(t.GetPaintBitmap(), surface->bitmap);
        EXPECT_EQ(surface->ends, 0);
        // Nothing is drawn after the failure.
        t.FillGeometry(RectGeometry(0, 0, 8, 8), Solid(0xFF000000));
    }
    for (PixelFormat::Enum f : {PixelFormat::ARGB8p, PixelFormat::XRGB8}) {
        // Only BeginPaint is under test, so the target is destroyed with its bracket still open.
        SwRenderTarget t(std::make_shared<FormatSurface>(f));
        EXPECT_NO_THROW(t.BeginPaint());
    }
}

TEST(SwRenderTarget, FillTextGeometryFillsWithoutStrokeAdjustment) {
    // A half-pixel rectangle: snapped with adjustment, anti-aliased without.
    auto fill = [](bool text) {
        auto bitmap = MakeBitmap(Image(8, 8, 0xFFFFFFFFu));
        SwRenderTarget t(std::make_shared<SwBitmapSurface>(bitmap));
        t.BeginPaint();
        if (text)
            t.FillTextGeometry(RectGeometry(2.5f, 2, 5.5f, 6), Solid(0xFF000000));
        else
            t.FillGeometry(RectGeometry(2.5f, 2, 5.5f, 6), Solid(0xFF000000));
        // Holds after either call: filling text must not leave the adjustment switched off for
        // later drawing.
        EXPECT_TRUE(t.GetStrokeAdjustment());
        t.EndPaint();
        return Pixels(bitmap);
    };
    const Image text = fill(true);
    const Image plain = fill(false);
    // Column 2 is covered from 2.5 to 3, so black over white gives a blue channel near the middle
    // of its range. Only the low byte is looked at, since the pixel is grey.
    EXPECT_NE(text.At(2, 3) & 0xFF, 0u);
    EXPECT_NE(text.At(2, 3) & 0xFF, 0xFFu) << "the half-covered pixel is grey";
    EXPECT_NE(text.pixels, plain.pixels);
}

TEST(SwRenderTarget, CallsOutsideABracketAndUnmatchedCallsDoNothing) {
    auto bitmap = MakeBitmap(Image(8, 8, 0xFFFFFFFFu));
    SwRenderTarget t(std::make_shared<SwBitmapSurface>(bitmap));
    // None of these calls has a sub-target to act on. The bitmap must still be white after the
    // lot, including the Clear and the fill, which would otherwise blacken it.
    t.PushState();
    t.PopState();
    t.EndLayer();
    t.Clear(Color(0, 0, 0, 1));
    t.ClipGeometry(RectGeometry(0, 0, 1, 1));
    t.SetOpacityMask(Solid(0xFF000000), SoftMaskType::Alpha);
    t.BeginLayer(LayerParameters{Rect<float>(0, 0, 8, 8), 1, true, false});
    t.FillGeometry(RectGeometry(0, 0, 8, 8), Solid(0xFF000000));
    EXPECT_EQ(Pixels(bitmap).pixels, Image(8, 8, 0xFFFFFFFFu).pixels);

    t.BeginPaint();
    t.PopState();  // on the last state
    t.EndLayer();  // with no layer open
    // A paint always keeps one state, so popping the last one changes nothing.
    EXPECT_EQ(t.GetSubTarget()->GetStateCount(), 1u);
    for (int i = 0; i < 10000; ++i)
        t.PushState();
    EXPECT_EQ(t.GetSubTarget()->GetStateCount(), 10001u);
    // One pop more than there were pushes: 10000 of them bring the count from 10001 back to 1, and
    // the extra one is ignored.
    for (int i = 0; i < 10001; ++i)
        t.PopState();
    EXPECT_EQ(t.GetSubTarget()->GetStateCount(), 1u);
    // A second BeginPaint drops the open one with its layer.
    t.BeginLayer(LayerParameters{Rect<float>(0, 0, 8, 8), 1, true, false});
    t.BeginPaint();
    EXPECT_FALSE(t.GetSubTarget()->InLayer());
    // EndPaint with a layer open drops it without compositing.
    t.BeginLayer(LayerParameters{Rect<float>(0, 0, 8, 8), 1, true, false});
    // Black over the whole layer, so the bitmap could not stay white if EndPaint composited the
    // open layer.
    t.FillGeometry(RectGeometry(0, 0, 8, 8), Solid(0xFF000000));
    EXPECT_TRUE(t.EndPaint());
    EXPECT_EQ(Pixels(bitmap).pixels, Image(8, 8, 0xFFFFFFFFu).pixels);
}

// Nests two layers and clears in the inner one, then checks the pixels at each level: red in the
// inner layer, white in the outer layer and in the bitmap.
TEST(SwRenderTarget, ClearInALayerTouchesOnlyTheLayer) {
    auto bitmap = MakeBitmap(Image(8, 8, 0xFFFFFFFFu));
    SwRenderTarget t(std::make_shared<SwBitmapSurface>(bitmap));
    t.BeginPaint();
    t.BeginLayer(LayerParameters{Rect<float>(0, 0, 8, 8), 1, false, false});
    t.BeginLayer(LayerParameters{Rect<float>(0, 0, 4, 4), 1, true, false});
    t.Clear(Color(1, 0, 0, 1));
    // Open layers form a chain of children from the sub-target. They have to be looked at here,
    // while both are still open.
    auto outer = t.GetSubTarget()->GetChild();
    auto inner = outer->GetChild();
    EXPECT_EQ(ColourTest::FromBitmap(*inner->GetColor()).At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(ColourTest::FromBitmap(*outer->GetColor()).At(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixels(bitmap).At(0, 0), 0xFFFFFFFFu);
    // A cleared layer composites nothing: nothing was drawn into it.
    t.EndLayer();
    t.EndLayer();
    t.EndPaint();
    EXPECT_EQ(Pixels(bitmap).pixels, Image(8, 8, 0xFFFFFFFFu).pixels);
}

TEST(SwRenderTarget, TransformsInsideARotatedLayerRoundTrip) {
    SwRenderTarget t(std::make_shared<SwBitmapSurface>(MakeBitmap(Image(64, 64))));
    t.BeginPaint();
    // 0.8 and 0.6 are the cosine and sine of one angle (0.64 + 0.36 = 1), so this is a pure
    // rotation with an offset.
    t.SetTransform(Matrix(0.8f, 0.6f, -0.6f, 0.8f, 30, 5));
    t.BeginLayer(LayerParameters{Rect<float>(0, 0, 20, 20), 1, true, false});
    const Matrix m(1.5f, 0.2f, -0.3f, 1.1f, 7, 9);
    t.SetTransform(m);
    const Matrix back = t.GetTransform();
    // Within a layer, setting and reading a transform involves the layer's placement and its
    // inverse, so the matrix may come back with small rounding errors.
    ExpectMatrix(back, m.m11, m.m12, m.m21, m.m22, m.dx, m.dy, 1e-4f);
    t.EndLayer();
    // Compared for equality: the transform from before BeginLayer is restored as it was, not
    // worked out again.
    EXPECT_EQ(t.GetTransform(), Matrix(0.8f, 0.6f, -0.6f, 0.8f, 30, 5));
}

// Such a layer still opens and must be closed by EndLayer, otherwise the caller's Begin and End
// calls would no longer pair up. It is only marked as not needing paint.
TEST(SwRenderTarget, LayersThatMissTheSurfaceOrAreDegenerateDrawNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Matrix transform;
        Rect<float> bounds;
    };
    const Case cases[] = {
        {"off the surface", Matrix(), Rect<float>(100, 100, 120, 120)},
        {"zero size", Matrix(), Rect<float>(4, 4, 4, 9)},
        {"singular", Matrix(0, 0, 0, 0, 3, 3), Rect<float>(0, 0, 8, 8)},
        {"NaN", Matrix(nan, 0, 0, 1, 0, 0), Rect<float>(0, 0, 8, 8)},
        {"NaN bounds", Matrix(), Rect<float>(nan, 0, 8, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bitmap = MakeBitmap(Image(16, 16, 0xFFFFFFFFu));
        SwRenderTarget t(std::make_shared<SwBitmapSurface>(bitmap));
        t.BeginPaint();
        t.SetTransform(c.transform);
        t.BeginLayer(LayerParameters{c.bounds, 1, false, false});
        ASSERT_TRUE(t.GetSubTarget()->InLayer());
        EXPECT_FALSE(t.GetSubTarget()->GetChild()->IsNeedPaint());
        // The state keeps its transform where the placement has no inverse.
        const Matrix before = t.GetTransform();
        t.SetTransform(Matrix(1, 0, 0, 1, 2, 2));
        if (std::string(c.name) == "singular") {
            EXPECT_EQ(t.GetTransform(), before);
        }
        t.ClipGeometry(RectGeometry(0, 0, 4, 4));
        // Drawing into the unpainted layer has to be harmless too: the black fill covers the
        // surface, yet the bitmap must stay white.
        t.FillGeometry(RectGeometry(0, 0, 16, 16), Solid(0xFF000000));
        t.EndLayer();
        t.EndPaint();
        EXPECT_EQ(Pixels(bitmap).pixels, Image(16, 16, 0xFFFFFFFFu).pixels);
    }
}

// The shape rectangle is the union of the filled bounds, each first cut to the 20 by 10 surface.
TEST(SwRenderTarget, FillBoundsAndPaintedBounds) {
    SwRenderTarget t(std::make_shared<SwBitmapSurface>(MakeBitmap(Image(20, 10))));
    t.BeginPaint();
    t.FillGeometry(RectGeometry(20, 0, 30, 5), Solid(0xFF000000));  // touches only the right edge
    // The rectangle starts at x = 20, where the surface ends, so nothing is left after the cut and
    // the union stays empty.
    EXPECT_EQ(t.GetSubTarget()->GetShapeRect(), Rect<float>());
    t.FillGeometry(RectGeometry(-5, 2, 4, 6), Solid(0xFF000000));
    // The left edge is cut from -5 to 0.
    EXPECT_EQ(t.GetSubTarget()->GetShapeRect(), Rect<float>(0, 2, 4, 6));
    t.FillGeometry(RectGeometry(10, 1, 25, 3), Solid(0xFF000000));
    // The fill is cut to (10, 1, 20, 3). Joined with (0, 2, 4, 6) it gives left 0, top 1, right 20
    // and bottom 6, a box that also takes in area no fill touched.
    EXPECT_EQ(t.GetSubTarget()->GetShapeRect(), Rect<float>(0, 1, 20, 6));
}
