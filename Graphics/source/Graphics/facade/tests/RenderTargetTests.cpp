// The facade on a bitmap render target: transforms, snapping, strokes,
// bitmaps, gradients, masks, inversion, text and their bad input.
#include "FontTestSupport.h"
#include "RenderTestSupport.h"

#include <Graphics/RenderTarget.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Graphics;
using ColourTest::Image;

namespace {

constexpr float kPi = 3.14159265358979f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A bitmap and a target painting into it. Painting begins in the constructor and is not ended
// here, so the tests read pixels while it is still open.
struct Canvas {
    explicit Canvas(int w, int h, uint32_t fill = 0)
        : bitmap(RenderTest::MakeBitmap(Image(w, h, fill))), target(std::make_shared<BitmapRenderTarget>(bitmap)) {
        target->BeginPaint();
    }
    Image Pixels() const { return RenderTest::Pixels(bitmap); }
    // Must stay ahead of the target: members are initialised in declaration order, and the target
    // is built from this one.
    std::shared_ptr<Bitmap> bitmap;
    std::shared_ptr<BitmapRenderTarget> target;
};

// Opaque black on a transparent canvas makes a pixel's alpha equal to its coverage, which is what
// the tests below measure.
std::shared_ptr<Brush> Black() { return RenderTest::Solid(0xFF000000u); }

int Alpha(const Image& image, int x, int y) { return int(image.At(x, y) >> 24); }

// Pixels fully covered where `inside` says, untouched elsewhere.
::testing::AssertionResult Exactly(const Image& image, const std::function<bool(int, int)>& inside) {
    // Stops at the first mismatch and allows no tolerance, so a single antialiased edge pixel with
    // alpha 128 fails whichever answer the predicate gives. Colour is not compared.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const int want = inside(x, y) ? 255 : 0;
            if (Alpha(image, x, y) != want)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") has alpha " << Alpha(image, x, y) << ", not " << want;
        }
    return ::testing::AssertionSuccess();
}

// The translation terms get a hundred times the tolerance of the linear ones. A NaN in either
// matrix makes its comparison false, so such a matrix is never near another.
bool Near(const Matrix& a, const Matrix& b, float eps = 1e-6f) {
    return std::fabs(a.m11 - b.m11) <= eps && std::fabs(a.m12 - b.m12) <= eps && std::fabs(a.m21 - b.m21) <= eps &&
           std::fabs(a.m22 - b.m22) <= eps && std::fabs(a.dx - b.dx) <= eps * 100 && std::fabs(a.dy - b.dy) <= eps * 100;
}

TEST(RenderTargetTransform, OperationsApplyTheirMatrixBeforeTheCurrentOne) {
    Canvas c(4, 4);
    RenderTarget& t = *c.target;
    t.RotateTransform(kPi / 2);
    EXPECT_TRUE(Near(Matrix(0, 1, -1, 0, 0, 0), t.GetTransform()));

    t.SetTransform(Matrix());
    // A full turn plus 0.1 must end where 0.1 alone does. Near 6.38 a float resolves only about
    // 5e-7, so the comparison allows 1e-5 instead of the default 1e-6.
    t.RotateTransform(2 * kPi + 0.1f);
    const Matrix reduced = t.GetTransform();
    t.SetTransform(Matrix());
    t.RotateTransform(0.1f);
    EXPECT_TRUE(Near(t.GetTransform(), reduced, 1e-5f));

    // Negative angles are not reduced, but need no reduction either.
    t.SetTransform(Matrix());
    t.RotateTransform(-kPi / 2);
    EXPECT_TRUE(Near(Matrix(0, -1, 1, 0, 0, 0), t.GetTransform()));

    // Shear, unequal scales and a translation together make the order of multiplication visible.
    // With a plain scale here, the scale and reflection checks below would pass either way round.
    const Matrix base(2, 0.5f, -0.25f, 3, 7, -4);
    // Starts again from the base matrix for every operation, so the checks do not build on one
    // another. The operation has to act on t itself, whose transform is then read back.
    auto apply = [&](auto op, Point<float> p) {
        t.SetTransform(base);
        op();
        return t.GetTransform().TransformPoint(p);
    };
    auto near = [](Point<float> a, Point<float> b) { return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f; };

    // The centre of a scale or rotation stays where it was.
    EXPECT_TRUE(near(base.TransformPoint({10, 10}), apply([&] { t.ScaleTransform(2, 2, {10, 10}); }, {10, 10})));
    EXPECT_TRUE(near(base.TransformPoint({3, -5}), apply([&] { t.RotateTransform(1.1f, {3, -5}); }, {3, -5})));
    // A point goes through the operation's matrix, then the old transform.
    const Matrix m(0.5f, 1, 2, -1, 3, 4);
    const Point<float> p(1.5f, -2.5f);
    EXPECT_TRUE(near(base.TransformPoint(m.TransformPoint(p)), apply([&] { t.MultiplyTransform(m); }, p)));
    EXPECT_TRUE(near(base.TransformPoint({p.x + 5, p.y - 6}), apply([&] { t.TranslateTransform(5, -6); }, p)));
    EXPECT_TRUE(near(base.TransformPoint({p.x * 3, p.y * -2}), apply([&] { t.ScaleTransform(3, -2); }, p)));
    // The X reflection negates x and the Y reflection negates y: (1.5, -2.5) becomes (-1.5, -2.5)
    // and (1.5, 2.5) before the base matrix is applied.
    EXPECT_TRUE(near(base.TransformPoint({-p.x, p.y}), apply([&] { t.ReflectXTransform(); }, p)));
    EXPECT_TRUE(near(base.TransformPoint({p.x, -p.y}), apply([&] { t.ReflectYTransform(); }, p)));

    // The product is formed even for an identity operation: an infinite
    // term meets the zeros of the operation's matrix.
    t.SetTransform(Matrix(std::numeric_limits<float>::infinity(), 0, 0, 1, 0, 0));
    t.TranslateTransform(0, 0);
    // The term is 0 * infinity + 1 * 0, which is NaN. Returning early for a zero translation would
    // leave it at 0 and fail here.
    EXPECT_TRUE(std::isnan(t.GetTransform().m21));
}

TEST(RenderTargetSnapping, AdjustRectKeepsTheRoundedUpSizeOnWholePixels) {
    struct Row {
        Rect<float> in, out;
    };
    // Apart from the reversed row, each result is the rounded left or top edge plus the size
    // rounded up, with a least size of 1. For 10.3 to 20.6 the edge goes to 10 and the size from
    // 10.3 to 11, giving 21. For 3.2 to 3.2 the size 0 becomes 1, giving 3 to 4.
    const Row rows[] = {
        {{0.4f, 0, 10.4f, 1}, {0, 0, 10, 1}},
        {{0.6f, 0, 10.6f, 1}, {1, 0, 11, 1}},
        {{0.5f, 0, 10.5f, 1}, {0, 0, 10, 1}},  // a tie moves the right edge
        {{3.2f, 5, 3.2f, 5.5f}, {3, 5, 4, 6}},
        {{10.3f, 10.3f, 20.6f, 20.6f}, {10, 10, 21, 21}},
        {{0, 0.4f, 1, 10.4f}, {0, 0, 1, 10}},
        {{0, 0.6f, 1, 10.6f}, {0, 1, 1, 11}},
        {{2, 2, 2, 2}, {2, 2, 3, 3}},
        {{-1.5f, -1.5f, -0.5f, -0.5f}, {-2, -2, -1, -1}},
        {{5, 5, 1, 1}, {5, 5, 1, 1}},  // reversed: taken as one pixel wide, edges kept
    };
    for (const Row& r : rows) {
        const Rect<float> got = RenderTarget::AdjustRect(r.in);
        EXPECT_EQ(r.out, got) << r.in.left << " " << r.in.top << " " << r.in.right << " " << r.in.bottom << " -> "
                              << got.left << " " << got.top << " " << got.right << " " << got.bottom;
    }
    // NaN and values past the integer range give finite edges, no undefined conversion.
    for (const Rect<float>& bad : {Rect<float>(kNaN, 0, 5, kNaN), Rect<float>(-1e30f, -1e30f, 1e30f, 1e30f)}) {
        // Only finiteness is checked; which edges such input ends up with is left open.
        const Rect<float> got = RenderTarget::AdjustRect(bad);
        EXPECT_TRUE(std::isfinite(got.left) && std::isfinite(got.top) && std::isfinite(got.right) &&
                    std::isfinite(got.bottom));
    }
}

TEST(RenderTargetSnapping, FillsAndClipsOfAxisAlignedRectanglesLandOnWholePixels) {
    {
        Canvas c(16, 16);
        // The size of 10 is kept and both edges move by 0.4, so pixels 0 to 9 are full and nothing
        // spills into pixel 10.
        c.target->FillRectangle({0.4f, 0.4f, 10.4f, 10.4f}, Black());
        EXPECT_TRUE(Exactly(c.Pixels(), [](int x, int y) { return x <= 9 && y <= 9; }));
    }
    {
        Canvas c(16, 16);
        c.target->SetStrokeAdjustment(false);
        c.target->FillRectangle({0.4f, 0.4f, 10.4f, 10.4f}, Black());
        // Unsnapped, column 0 is about 0.6 covered and column 10 about 0.4. The checks ask only
        // for partial alpha, so they do not depend on how finely the rasteriser samples.
        const Image p = c.Pixels();
        EXPECT_EQ(255, Alpha(p, 5, 5));
        EXPECT_GT(Alpha(p, 0, 5), 0);
        EXPECT_LT(Alpha(p, 0, 5), 255);
        EXPECT_GT(Alpha(p, 10, 5), 0);
        EXPECT_LT(Alpha(p, 10, 5), 255);
    }
    {
        // A page-sized fill under a fractional rectangular clip.
        Canvas c(32, 32);
        // The clip edges snap as those of a fill do: 10.3 to 20.6 becomes 10 to 21, so pixel 20 is
        // the last one painted.
        c.target->ClipRectangle({10.3f, 10.3f, 20.6f, 20.6f});
        c.target->FillRectangle({0, 0, 32, 32}, Black());
        EXPECT_TRUE(Exactly(c.Pixels(), [](int x, int y) { return x >= 10 && x <= 20 && y >= 10 && y <= 20; }));
    }
    {
        // Under a scale the device rectangle is snapped.
        Canvas c(32, 32);
        c.target->ScaleTransform(2, 2);
        // Scaled by 2 the rectangle is 2.2 to 10.2 across and 4.4 to 12.4 down, which snaps to 2
        // to 10 and 4 to 12.
        c.target->FillRectangle({1.1f, 2.2f, 5.1f, 6.2f}, Black());
        EXPECT_TRUE(Exactly(c.Pixels(), [](int x, int y) { return x >= 2 && x < 10 && y >= 4 && y < 12; }));
        // Snapping must not leak into the transform the caller set.
        EXPECT_EQ(Matrix(2, 0, 0, 2, 0, 0), c.target->GetTransform());
    }
    {
        // A clip of zero width changes nothing.
        Canvas c(8, 8);
        // Each of these clips is ignored rather than treated as empty, so the fill still reaches
        // all 64 pixels. If the rectangle were snapped first, it would be one pixel wide and only
        // column 3 would survive.
        c.target->ClipRectangle({3, 0, 3, 8});
        c.target->ClipEllipse({0, 3, 8, 3});
        c.target->ClipRoundRectangle({2, 2, 2, 6}, 1, 1);
        c.target->FillRectangle({0, 0, 8, 8}, Black());
        EXPECT_TRUE(Exactly(c.Pixels(), [](int, int) { return true; }));
    }
    {
        // Without snapping a rectangle of zero width covers nothing; the
        // other shapes of zero extent are not even built.
        Canvas c(8, 8);
        c.target->SetStrokeAdjustment(false);
        c.target->FillRectangle({3, 0, 3, 8}, Black());
        c.target->FillEllipse({0, 3, 8, 3}, Black());
        c.target->FillRoundRectangle({2, 2, 2, 6}, 1, 1, Black());
        c.target->FillCircle({4, 4}, 0, Black());
        EXPECT_TRUE(Exactly(c.Pixels(), [](int, int) { return false; }));
    }
    {
        // Snapped, it is one pixel wide: the snapping's least width.
        Canvas c(8, 8);
        c.target->FillRectangle({3.2f, 0, 3.2f, 8}, Black());
        EXPECT_TRUE(Exactly(c.Pixels(), [](int x, int) { return x == 3; }));
    }
}

TEST(RenderTargetStroke, HairlinesAreThreeQuartersOfADevicePixelUnderAnyTransform) {
    // The line's coordinates are divided by the scale, so all three passes ask for the same device
    // line and a difference in thickness could come only from the transform.
    for (float scale : {1.0f, 10.0f, 0.1f}) {
        Canvas c(64, 16);
        c.target->SetStrokeAdjustment(false);
        c.target->ScaleTransform(scale, scale);
        // A horizontal line through device row 8, from x = 4 to x = 60.
        c.target->StrokeLine({4 / scale, 8.5f / scale}, {60 / scale, 8.5f / scale}, Black(), 0.0f, {});
        const Image p = c.Pixels();
        // Adding up the alpha down one column gives the thickness in units of 255, however the
        // coverage is split between rows. For a hairline that is 0.75 * 255, about 191.
        int column = 0;
        for (int y = 0; y < 16; ++y)
            column += Alpha(p, 30, y);
        EXPECT_NEAR(0.75 * 255, column, 4) << scale;
        EXPECT_EQ(Matrix(scale, 0, 0, scale, 0, 0), c.target->GetTransform());
    }
    // A stroke that is not a hairline keeps its width in user space, and is
    // never thinner than 0.3 device pixels: moved across the rows in steps
    // that fall between the sample grid's, a far thinner line covers 0.3 of
    // a column on average.
    {
        Canvas c(64, 32);
        c.target->SetStrokeAdjustment(false);
        c.target->ScaleTransform(4, 4);
        // In device space this runs from x = 4 to x = 60 at y = 16 and is 1.5 * 4 = 6 pixels
        // thick, so a column adds up to 6 * 255 = 1530.
        c.target->StrokeLine({1, 4}, {15, 4}, Black(), 1.5f, {});
        int column = 0;
        for (int y = 0; y < 32; ++y)
            column += Alpha(c.Pixels(), 30, y);
        EXPECT_NEAR(6 * 255, column, 4);
    }
    {
        constexpr int kPhases = 40;
        int column = 0;
        for (int phase = 0; phase < kPhases; ++phase) {
            Canvas c(64, 16);
            c.target->SetStrokeAdjustment(false);
            // The position goes from 8.0 to 8.975 in steps of 0.025, one whole pixel of phase, so
            // the average does not favour a position that happens to hit or miss the samples.
            const float y = 8.0f + float(phase) / kPhases;
            c.target->StrokeLine({4, y}, {60, y}, Black(), 0.01f, {});
            for (int row = 0; row < 16; ++row)
                column += Alpha(c.Pixels(), 30, row);
        }
        EXPECT_NEAR(0.3 * 255, double(column) / kPhases, 4);
    }
}

TEST(RenderTargetStroke, OnePixelRectangleStrokesCoverOneRowOrColumnPerSide) {
    Canvas c(16, 16);
    // The sides are moved to the pixel centres 0.5 and 10.5, so the outline spans 11 pixels, 0 to
    // 10, and leaves the inside empty.
    c.target->StrokeRectangle({0, 0, 10, 10}, Black(), 1.0f, {});
    EXPECT_TRUE(Exactly(c.Pixels(), [](int x, int y) {
        return x <= 10 && y <= 10 && (x == 0 || x == 10 || y == 0 || y == 10);
    }));
    // Under a fractional translation the edges still go to pixel centres.
    Canvas d(16, 16);
    d.target->TranslateTransform(2.3f, 1.7f);
    // The translated edges lie at 2.3 and 12.3 across, 1.7 and 11.7 down. They go to the centres
    // 2.5, 12.5, 1.5 and 11.5, which are columns 2 and 12 and rows 1 and 11.
    d.target->StrokeRectangle({0, 0, 10, 10}, Black(), 1.0f, {});
    EXPECT_TRUE(Exactly(d.Pixels(), [](int x, int y) {
        return x >= 2 && x <= 12 && y >= 1 && y <= 11 && (x == 2 || x == 12 || y == 1 || y == 11);
    }));
    // Without stroke adjustment the same stroke straddles pixel edges.
    Canvas e(16, 16);
    e.target->SetStrokeAdjustment(false);
    e.target->StrokeRectangle({0, 0, 10, 10}, Black(), 1.0f, {});
    // The top side covers y from -0.5 to 0.5 and so half of row 0; the bottom side covers 9.5 to
    // 10.5 and so half of row 9.
    EXPECT_NEAR(128, Alpha(e.Pixels(), 5, 0), 1);
    EXPECT_NEAR(128, Alpha(e.Pixels(), 5, 9), 1);
}

TEST(RenderTargetStroke, SingularAndNaNTransformsDrawNoWideStroke) {
    const StrokeParameters parameters;
    const Matrix singular(1, 0, 0, 0, 0, 8);  // every point onto device row 8
    {
        Canvas c(32, 16);
        c.target->SetTransform(singular);
        // The matrix has determinant 1 * 0 - 0 * 0 = 0 and cannot be inverted. Strokes with a real
        // width are dropped under it, while the transform itself has to stay as it was set.
        c.target->StrokeLine({2, 3}, {30, 9}, Black(), 2.0f, parameters);
        c.target->StrokeRectangle({2, 2, 20, 20}, Black(), 1.0f, parameters);
        c.target->StrokeEllipse({2, 2, 20, 20}, Black(), 3.0f, parameters);
        EXPECT_TRUE(Exactly(c.Pixels(), [](int, int) { return false; }));
        EXPECT_EQ(singular, c.target->GetTransform());
    }
    {
        // A hairline keeps its rule: the collapsed line is still drawn.
        Canvas c(32, 16);
        c.target->SetStrokeAdjustment(false);
        c.target->SetTransform(singular);
        // The line collapses onto y = 8, the border between rows 7 and 8, so its 0.75 is shared by
        // two rows and only the sum over the column shows it.
        c.target->StrokeLine({2, 3}, {30, 9}, Black(), 0.0f, parameters);
        int column = 0;
        for (int y = 0; y < 16; ++y)
            column += Alpha(c.Pixels(), 16, y);
        EXPECT_NEAR(0.75 * 255, column, 4);
    }
    // Unlike the singular matrix, a transform with a term that is not finite suppresses hairlines
    // as well, hence both widths in the inner loop.
    for (const Matrix& bad : {Matrix(kNaN, 0, 0, 1, 0, 0), Matrix(1, 0, 0, 1, kNaN, 0),
                              Matrix(std::numeric_limits<float>::infinity(), 0, 0, 1, 0, 0)}) {
        Canvas c(32, 16);
        c.target->SetTransform(bad);
        for (float width : {0.0f, 1.0f})
            c.target->StrokeLine({2, 3}, {30, 9}, Black(), width, parameters);
        c.target->StrokeRectangle({2, 2, 20, 20}, Black(), 1.0f, parameters);
        EXPECT_TRUE(Exactly(c.Pixels(), [](int, int) { return false; }));
    }
    {
        Canvas c(32, 16);
        // The transform is valid here and the arguments are at fault: a NaN width, a null
        // geometry, a geometry without content and a null brush.
        c.target->StrokeLine({2, 3}, {30, 9}, Black(), kNaN, parameters);
        c.target->StrokeGeometry(nullptr, Black(), 1.0f, parameters);
        c.target->StrokeGeometry(std::make_shared<Geometry>(), Black(), 1.0f, parameters);
        c.target->StrokeLine({2, 3}, {30, 9}, nullptr, 1.0f, parameters);
        EXPECT_TRUE(Exactly(c.Pixels(), [](int, int) { return false; }));
    }
}

// A 4 x 3 bitmap of distinct opaque colours.
std::shared_ptr<Bitmap> Tiles() {
    // Every call builds a new bitmap. Red is at most 180 and green at most 200, so neither spills
    // into the next channel, and each colour identifies its position: (2, 1) is 0xFF786440.
    Image image(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            image.At(x, y) = 0xFF000000u | uint32_t(x * 60) << 16 | uint32_t(y * 100) << 8 | 0x40u;
    return RenderTest::MakeBitmap(image);
}

TEST(RenderTargetBitmap, OpacitiesThatAreNotPositiveAndNullBitmapsDrawNothing) {
    Canvas c(8, 8);
    // NaN needs its own case: a test written as opacity <= 0 is false for it and would let it
    // through to the drawing code.
    for (float opacity : {0.0f, -1.0f, kNaN, -std::numeric_limits<float>::infinity()}) {
        c.target->DrawBitmap(Tiles(), opacity);
        c.target->DrawGradient(std::make_shared<LinearGradient>(Color(0xFFFF0000u), Color(0xFF0000FFu),
                                                                Point<float>(0, 0), Point<float>(8, 0)),
                               opacity);
    }
    c.target->DrawBitmap(nullptr, 1.0f);
    c.target->DrawGradient(nullptr, 1.0f);
    c.target->FillMask(nullptr, Black());
    c.target->FillMask(Tiles(), nullptr);
    c.target->FillRectangle({1, 1, 5, 5}, nullptr);
    c.target->FillGeometry(nullptr, Black());
    c.target->ClipGeometry(nullptr);
    c.target->FillTextGeometry(std::make_shared<Geometry>(), Black());
    FontTest::UseTestFonts();
    // The font is usable and the text is not empty, which leaves the null brush as the reason for
    // drawing nothing.
    c.target->FillText(std::make_shared<Font>(L"DejaVu Sans", FontStyle::Regular, 8.0f), L"Hi", nullptr);
    // One check covers every call above, so a failure gives the pixel but not the call that
    // painted it.
    EXPECT_TRUE(Exactly(c.Pixels(), [](int, int) { return false; }));
}

TEST(RenderTargetBitmap, SnappingLeavesBitmapsWhereTheTransformPutsThem) {
    // With stroke adjustment on and off, a bitmap at x + 0.5 is drawn there:
    // its first column half covers device column 2.
    Image pictures[2];
    for (int adjust = 0; adjust < 2; ++adjust) {
        Canvas c(8, 6);
        c.target->SetStrokeAdjustment(adjust == 1);
        c.target->SetInterpolationMode(InterpolationMode::Nearest);
        c.target->TranslateTransform(2.5f, 1.0f);
        c.target->DrawBitmap(Tiles(), 1.0f);
        pictures[adjust] = c.Pixels();
        EXPECT_EQ(Matrix(1, 0, 0, 1, 2.5f, 1.0f), c.target->GetTransform());
    }
    EXPECT_EQ(pictures[0].pixels, pictures[1].pixels);
    // The bitmap spans x from 2.5 to 6.5: columns 2 and 6 are half covered, columns 3 to 5 fully.
    // It starts at y = 1, so row 0 stays clear.
    EXPECT_NEAR(128, Alpha(pictures[1], 2, 1), 1);
    EXPECT_EQ(255, Alpha(pictures[1], 3, 1));
    EXPECT_NEAR(128, Alpha(pictures[1], 6, 1), 1);
    EXPECT_EQ(0, Alpha(pictures[1], 2, 0));
    EXPECT_EQ(Tiles()->GetSize(), Size<int>(4, 3));
    // On whole pixels the bitmap is copied exactly.
    Canvas c(8, 6);
    c.target->SetInterpolationMode(InterpolationMode::Nearest);
    c.target->TranslateTransform(2, 1);
    c.target->DrawBitmap(Tiles(), 1.0f);
    const Image tiles = RenderTest::Pixels(Tiles());
    const Image p = c.Pixels();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(tiles.At(x, y), p.At(x + 2, y + 1));
}

TEST(RenderTargetInvert, InvertingTwiceRestoresOpaquePixels) {
    Image image(12, 10);
    // The product wraps modulo 2^32 and the shift leaves 24 bits, so the colours vary while alpha
    // stays 255. The round trip below is checked for opaque pixels only.
    for (int i = 0; i < 120; ++i)
        image.pixels[size_t(i)] = 0xFF000000u | (uint32_t(i) * 2654435761u >> 8);
    Canvas c(12, 10);
    c.target->DrawBitmap(RenderTest::MakeBitmap(image), 1.0f);
    // A mode other than the one inversion needs must neither change its result nor be lost, so it
    // is set before the first inversion and read back after it.
    c.target->SetBlendMode(BlendMode::Multiply);
    c.target->InvertRectangle({2, 3, 9, 8});
    EXPECT_EQ(BlendMode::Multiply, c.target->GetBlendMode());
    const Image once = c.Pixels();
    // Subtracting the whole colour from 0xFFFFFF inverts each channel by itself, since no byte can
    // exceed 0xFF and borrow from the next.
    EXPECT_EQ(0xFFFFFFu - (image.At(4, 4) & 0xFFFFFFu), once.At(4, 4) & 0xFFFFFFu);
    EXPECT_EQ(image.At(1, 1), once.At(1, 1));
    c.target->InvertRectangle({2, 3, 9, 8});
    EXPECT_EQ(image.pixels, c.Pixels().pixels);
}

TEST(RenderTargetText, EmptyTextAndFacelessFontsDrawNothingAndKeepTheTransform) {
    FontTest::UseTestFonts();
    Canvas c(32, 32);
    const Matrix m(1, 0, 0, 1, 4, 20);
    c.target->SetTransform(m);
    // Each call has one reason to draw nothing: empty text, an unknown family, a NaN size, a font
    // around a null base, and a null font.
    c.target->FillText(std::make_shared<Font>(L"DejaVu Sans", FontStyle::Regular, 16.0f), L"", Black());
    c.target->FillText(std::make_shared<Font>(L"No Such Family", FontStyle::Regular, 16.0f), L"Hx", Black());
    c.target->FillText(std::make_shared<Font>(L"DejaVu Sans", FontStyle::Regular, kNaN), L"Hx", Black());
    c.target->FillText(std::make_shared<Font>(std::shared_ptr<FontBase>()), L"Hx", Black());
    c.target->FillText(nullptr, L"Hx", Black());
    EXPECT_EQ(m, c.target->GetTransform());
    EXPECT_TRUE(Exactly(c.Pixels(), [](int, int) { return false; }));
    // The same call with a face draws, and still restores the transform.
    c.target->FillText(std::make_shared<Font>(L"DejaVu Sans", FontStyle::Regular, 16.0f), L"Hx", Black());
    EXPECT_EQ(m, c.target->GetTransform());
    int covered = 0;
    // Any pixel that is not zero counts, faint edges included. The bound of 40 is a floor, not an
    // expected amount of ink.
    for (uint32_t px : c.Pixels().pixels)
        covered += px != 0;
    EXPECT_GT(covered, 40);
}

TEST(BitmapRenderTarget, DrawsIntoItsBitmapAndPassesStateThrough) {
    Canvas c(6, 4);
    EXPECT_EQ(c.bitmap, c.target->GetBitmap());
    EXPECT_EQ(PixelFormat::ARGB8p, c.target->GetPixelFormat());
    EXPECT_EQ(Size<int>(6, 4), c.target->GetSize());
    c.target->SetInterpolationMode(InterpolationMode::HighQuality);
    EXPECT_EQ(InterpolationMode::HighQuality, c.target->GetInterpolationMode());
    c.target->Clear(0xFF336699u);
    EXPECT_EQ(0xFF336699u, c.Pixels().At(5, 3));
    // Clearing replaces pixels instead of blending over them; blending a transparent colour would
    // leave the previous one in place.
    c.target->Clear(Color(0, 0, 0, 0));
    EXPECT_EQ(0u, c.Pixels().At(5, 3));
    EXPECT_TRUE(c.target->EndPaint());
    // A null here throws at construction, unlike the null arguments of drawing calls, which are
    // ignored.
    EXPECT_THROW(BitmapRenderTarget(nullptr), Exception);
    EXPECT_THROW(RenderTarget(nullptr), Exception);
}

}  // namespace
