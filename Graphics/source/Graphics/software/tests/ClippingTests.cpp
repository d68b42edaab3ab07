// Clips: the bound and mask of SwClipping, and clipped fills against cairo.
#include "RenderTestSupport.h"

#include <Graphics/SwClipping.h>
#include <Graphics/SwPipeLine.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace Graphics;
using namespace RenderTest;

namespace {

// Reads a clip's coverage at a pixel of the target. The mask covers only the clip's bound, so
// pixels beyond it read as 0, and so does a clip that has no mask. This does not make the mask:
// callers ask for GetMaskSource first.
uint8_t MaskByte(SwClipping& clip, int x, int y) {
    const auto& mask = clip.GetMask();
    const Matrix& m = clip.GetMaskMatrix();
    // The mask matrix holds the mask's corner in the target. With the corner at (30, 30), target
    // pixel (50, 50) is mask pixel (20, 20).
    const int mx = x - int(m.dx), my = y - int(m.dy);
    if (!mask || mx < 0 || my < 0 || mx >= mask->GetSize().width || my >= mask->GetSize().height)
        return 0;
    const LockedData d = mask->Lock(nullptr, LockMode::Read);
    const uint8_t v = d.data[my * d.stride + mx];
    mask->Unlock();
    return v;
}

}  // namespace

TEST(SwClipping, RectanglesClipExactly) {
    struct Case {
        const char* name;
        std::vector<Rect<float>> rects;
        Rect<int> bound;
        bool mask;
    };
    // Bounds round outwards, 10.5 down to 10 and 19.5 up to 20, and a mask is expected only where
    // an edge cuts through pixels. Right and bottom edges are exclusive, so two rectangles that
    // share the edge x = 20 have nothing in common. A clip that leaves nothing has the zero
    // rectangle as its bound.
    const Case cases[] = {
        {"whole pixels", {{10, 10, 20, 20}}, {10, 10, 20, 20}, false},
        {"half pixels", {{10.5f, 10.5f, 19.5f, 19.5f}}, {10, 10, 20, 20}, true},
        {"apart", {{10, 10, 20, 20}, {30, 30, 40, 40}}, {0, 0, 0, 0}, false},
        {"touching", {{10, 10, 20, 20}, {20, 10, 30, 20}}, {0, 0, 0, 0}, false},
        {"past the edge", {{-5, 90, 20, 120}}, {0, 90, 20, 100}, false},
        {"off the target", {{200, 200, 300, 300}}, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwClipping clip(Size<int>(100, 100), 96, 96);
        for (const auto& r : c.rects)
            clip.AddGeometry(RectGeometry(r.left, r.top, r.right, r.bottom), Matrix());
        EXPECT_EQ(clip.GetBound(), c.bound);
        // Rectangles are not kept in the geometry list, not even the half-pixel one that needs a
        // mask.
        EXPECT_TRUE(clip.GetGeometries().empty());
        EXPECT_EQ(clip.GetMaskSource() != nullptr, c.mask);
    }
    // The half-pixel rectangle keeps half of its edge pixels, a quarter of
    // its corners, all of its inside.
    SwClipping clip(Size<int>(100, 100), 96, 96);
    clip.AddGeometry(RectGeometry(10.5f, 10.5f, 19.5f, 19.5f), Matrix());
    ASSERT_TRUE(clip.GetMaskSource());
    // The corner pixel is half covered in both directions: 255 / 4 = 63.75 is rounded to 64. Along
    // an edge, 127.5 becomes 128.
    EXPECT_EQ(MaskByte(clip, 10, 10), 64);
    EXPECT_EQ(MaskByte(clip, 10, 15), 128);
    EXPECT_EQ(MaskByte(clip, 19, 15), 128);
    EXPECT_EQ(MaskByte(clip, 15, 15), 255);
}

TEST(SwClipping, EmptyAndNaNGeometriesLeaveNothingVisible) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SwClipping empty(Size<int>(50, 50), 96, 96);
    // A geometry without figures encloses nothing, so it clips everything away; it must not be
    // taken for the absence of a clip.
    empty.AddGeometry(std::make_shared<Geometry>(), Matrix());
    EXPECT_EQ(empty.GetBound(), Rect<int>());
    SwClipping nanRect(Size<int>(50, 50), 96, 96);
    nanRect.AddGeometry(RectGeometry(nan, 0, 10, 10), Matrix());
    EXPECT_EQ(nanRect.GetBound(), Rect<int>());
    SwClipping nanMatrix(Size<int>(50, 50), 96, 96);
    // Here the shape is well formed and the NaN comes in through the matrix. The bound must still
    // end up empty, with no mask made.
    nanMatrix.AddGeometry(EllipseGeometry(0, 0, 10, 10), Matrix(nan, 0, 0, 1, 0, 0));
    EXPECT_EQ(nanMatrix.GetBound(), Rect<int>());
    EXPECT_FALSE(nanMatrix.GetMaskSource());
}

TEST(SwClipping, GeometriesMakeAMaskOnce) {
    SwClipping clip(Size<int>(100, 100), 96, 96);
    auto square = RotatedSquare(50, 50, 20, 0);  // a diamond
    clip.AddGeometry(square, Matrix());
    ASSERT_EQ(clip.GetGeometries().size(), 1u);
    EXPECT_TRUE(clip.IsNeedMask());
    // Adding a geometry only records it; the mask is drawn when GetMaskSource first asks for it.
    EXPECT_FALSE(clip.GetMask());
    ASSERT_TRUE(clip.GetMaskSource());
    auto mask = clip.GetMask();
    ASSERT_TRUE(mask);
    // The diamond's corners lie 20 from its centre (50, 50), so the bound runs from 30 to 70 on
    // both axes and the mask is 40 by 40.
    EXPECT_EQ(clip.GetBound(), Rect<int>(30, 30, 70, 70));
    EXPECT_EQ(mask->GetSize(), Size<int>(40, 40));
    EXPECT_EQ(MaskByte(clip, 50, 50), 255);
    EXPECT_EQ(MaskByte(clip, 31, 31), 0);  // outside the diamond, inside its bound
    EXPECT_EQ(MaskByte(clip, 68, 68), 0);
    clip.GetMaskSource();
    EXPECT_EQ(clip.GetMask(), mask) << "made once";

    // A copy shares the mask until one of them adds a geometry.
    SwClipping copy(clip);
    EXPECT_EQ(copy.GetMask(), mask);
    EXPECT_TRUE(copy.IsEqual(std::make_shared<SwClipping>(clip)));
    copy.AddGeometry(EllipseGeometry(30, 30, 60, 60), Matrix());
    // The added geometry makes the copy let go of the shared mask. The original keeps its own, so
    // a change to one clip never shows in the other.
    EXPECT_FALSE(copy.GetMask());
    EXPECT_EQ(clip.GetMask(), mask);
    ASSERT_TRUE(copy.GetMaskSource());
    EXPECT_NE(copy.GetMask(), mask);
    // The product: inside the diamond but outside the circle is 0.
    EXPECT_EQ(MaskByte(clip, 50, 33), 255);
    EXPECT_EQ(MaskByte(copy, 58, 33), 0);
    // Well inside both shapes, where full coverage times full coverage stays 255.
    EXPECT_EQ(MaskByte(copy, 45, 45), 255);
    EXPECT_FALSE(copy.IsEqual(std::make_shared<SwClipping>(clip)));
}

// A clip's mask placed from a band's bound (the band clipped first, as a
// paint's rectangle is) gives each pixel of the band the coverage the mask
// of the whole target gives it: the mask's corner is a whole pixel of the
// target, taken off on the rasteriser's grid, not folded into the matrix.
TEST(SwClipping, MasksOfABandCoverAsTheWholeTargetsMask) {
    // Far from the target's corner, where a float's steps are coarse.
    constexpr int kSize = 700;
    // The flip in y, the skew and the uneven offsets keep the shapes' edges off the pixel grid,
    // where a difference in rounding would show.
    const Matrix placed(150.0f / 72, 0.0f, 0.3f, -150.0f / 72, 403.37f, 690.61f);
    std::vector<std::shared_ptr<Geometry>> shapes = {EllipseGeometry(3.3f, 7.7f, 85.9f, 91.2f),
                                                     RotatedSquare(47.3f, 41.9f, 37.1f, 17.0f)};
    // Thousands of small triangles, as a clip of small text has: many edges
    // off every grid, some of which the float matrix would round across a
    // sub-pixel step were the mask's corner folded into it.
    std::mt19937 random(104);
    std::uniform_real_distribution<float> coordinate(-5.0f, 100.0f), step(-0.7f, 0.7f);
    auto dust = std::make_shared<Geometry>();
    for (int n = 0; n < 3000; ++n) {
        const Point<float> at(coordinate(random), coordinate(random));
        dust->BeginFigure(at);
        dust->LineTo(Point<float>(at.x + step(random), at.y + 1.0f));
        dust->LineTo(Point<float>(at.x + 1.0f, at.y + step(random)));
        dust->EndFigureClose();
    }
    shapes.push_back(dust);
    for (size_t s = 0; s < shapes.size(); ++s) {
        // The reference: the shape clipped against the whole target, with no band, made once for
        // each shape.
        SwClipping whole(Size<int>(kSize, kSize), 96, 96);
        whole.AddGeometry(shapes[s], placed);
        ASSERT_TRUE(whole.GetMaskSource());
        // Both heights divide 700, giving 100 thin bands and 7 thick ones, so masks start at many
        // different rows.
        for (const int band : {7, 100})
            for (int top = 0; top < kSize; top += band) {
                SCOPED_TRACE(testing::Message() << "shape " << s << " band " << band << " from " << top);
                SwClipping part(Size<int>(kSize, kSize), 96, 96);
                // The band's edges fall on whole pixels, so it narrows the bound without adding
                // partial coverage of its own that would upset the comparison.
                part.AddGeometry(RectGeometry(0, float(top), kSize, float(std::min(kSize, top + band))), Matrix());
                part.AddGeometry(shapes[s], placed);
                // The result is not asserted, since a shape may miss a band altogether. MaskByte
                // then reads 0, which is what the whole mask has to hold there too.
                part.GetMaskSource();
                for (int y = top; y < std::min(kSize, top + band); ++y)
                    for (int x = 0; x < kSize; ++x)
                        ASSERT_EQ(MaskByte(part, x, y), MaskByte(whole, x, y)) << x << "," << y;
            }
    }
}

// Clips made from one another (a drawing state's, nested or side by side)
// share the coverage their geometries were drawn with. Each mask must be
// the one the same geometries make in a clip of its own: reused coverage
// drawn over a larger area lines up with the smaller bound, an equal path
// of another object is found, and neither a path under another matrix nor
// one drawn for a smaller area is taken.
TEST(SwClipping, ClipsSharingCoverageMakeTheMasksOfClipsAlone) {
    constexpr int kSize = 160;
    const Matrix placed(1.3f, 0.0f, 0.2f, -1.3f, 10.37f, 130.61f);
    // The same scale and skew as placed, shifted by 60.25 and -3.41. A lookup that compared the
    // path but not the offsets would wrongly take the coverage drawn under placed.
    const Matrix moved(1.3f, 0.0f, 0.2f, -1.3f, 70.62f, 127.2f);
    auto circle = EllipseGeometry(5.3f, 4.1f, 90.2f, 88.7f);
    auto diamond = RotatedSquare(52.4f, 47.9f, 28.3f, 11.0f);
    // One clip to build: that of an earlier step, or the bare root, with one geometry added. Clips
    // are made in table order, so from has to be smaller than the step's own index.
    struct Step {
        const char* name;
        int from;  // the step whose clip this one nests in; -1 for none
        std::shared_ptr<Geometry> geometry;
        Matrix matrix;
    };
    auto ellipse = EllipseGeometry(20.6f, 30.2f, 70.9f, 60.4f);
    // The order matters, because a step can only find coverage drawn by those before it. The
    // ellipse is first drawn inside the small square, for instance, so the last step, which needs
    // all of it, must not be given that smaller piece.
    const Step steps[] = {
        {"circle", -1, circle, placed},
        {"diamond inside the circle: a smaller bound", 0, diamond, placed},
        {"the circle again, another object", 1, EllipseGeometry(5.3f, 4.1f, 90.2f, 88.7f), placed},
        {"a band of rows and columns", 2, RectGeometry(41.5f, 50.25f, 97.0f, 83.0f), Matrix()},
        {"the diamond alone, beside them", -1, diamond, placed},
        {"the circle in it: its coverage drawn for a larger bound", 4, circle, placed},
        {"the circle moved, in the diamond", 4, circle, moved},
        {"a small square", -1, RectGeometry(60.5f, 60.5f, 70.5f, 70.5f), Matrix()},
        {"an ellipse in the square: drawn for the square", 7, ellipse, placed},
        {"the ellipse alone", -1, ellipse, placed},
    };
    std::vector<std::vector<const Step*>> paths;
    std::vector<SwClipping> shared;
    // With room for all the steps, the vector never reallocates and so never moves the clips that
    // later steps copy.
    shared.reserve(std::size(steps));
    const SwClipping root(Size<int>(kSize, kSize), 96, 96);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Nesting starts from a copy of the parent, mask included, so the parent stays as it was
        // for other steps that name it.
        shared.push_back(step.from < 0 ? root : shared[size_t(step.from)]);
        paths.push_back(step.from < 0 ? std::vector<const Step*>() : paths[size_t(step.from)]);
        // Holds the whole chain from the root, so that the separate clip can add the same
        // geometries in the same order. The band of rows and columns, for example, gets steps 0,
        // 1, 2 and then itself.
        paths.back().push_back(&step);
        SwClipping& clip = shared.back();
        clip.AddGeometry(step.geometry, step.matrix);
        ASSERT_TRUE(clip.GetMaskSource());
        SwClipping alone(Size<int>(kSize, kSize), 96, 96);
        for (const Step* s : paths.back())
            alone.AddGeometry(s->geometry, s->matrix);
        ASSERT_TRUE(alone.GetMaskSource());
        ASSERT_EQ(clip.GetBound(), alone.GetBound());
        int partial = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const uint8_t v = MaskByte(clip, x, y);
                ASSERT_EQ(v, MaskByte(alone, x, y)) << x << "," << y;
                // Counts the pixels that are neither empty nor full. Two masks without such pixels
                // could agree even if their edges had been drawn at different sub-pixel positions.
                partial += v != 0 && v != 255;
            }
        EXPECT_GT(partial, 0) << "an edge crosses the mask";
    }
    // A path changed after its clip went is drawn again.
    auto changing = RotatedSquare(50.0f, 50.0f, 30.0f, 0.0f);
    SwClipping before(root), after(root);
    before.AddGeometry(changing, Matrix());
    ASSERT_TRUE(before.GetMaskSource());
    EXPECT_EQ(MaskByte(before, 50, 50), 255);
    // The same object is altered after its coverage was drawn, so recognising a path by its
    // address alone would bring back the solid square. Under even-odd the inner figure, 45 to 55,
    // becomes a hole around pixel (50, 50).
    changing->SetFillRule(FillRule::EvenOdd);
    changing->BeginFigure(Point<float>(45.0f, 45.0f));
    changing->LineTo(Point<float>(55.0f, 45.0f));
    changing->LineTo(Point<float>(55.0f, 55.0f));
    changing->LineTo(Point<float>(45.0f, 55.0f));
    changing->EndFigureClose();
    after.AddGeometry(changing, Matrix());
    ASSERT_TRUE(after.GetMaskSource());
    EXPECT_EQ(MaskByte(after, 50, 50), 0) << "the square within, taken out by even-odd";
}

TEST(SwClipping, EqualityComparesBoundAndGeometries) {
    // The targets differ in size and resolution and the rectangles are added in opposite order,
    // yet the clips count as equal: both come down to the bound 10 to 50.
    SwClipping a(Size<int>(100, 100), 96, 96), b(Size<int>(60, 60), 72, 72);
    a.AddGeometry(RectGeometry(0, 0, 50, 50), Matrix());
    a.AddGeometry(RectGeometry(10, 10, 60, 60), Matrix());
    b.AddGeometry(RectGeometry(10, 10, 60, 60), Matrix());
    b.AddGeometry(RectGeometry(0, 0, 50, 50), Matrix());
    EXPECT_TRUE(a.IsEqual(std::make_shared<SwClipping>(b)));
    auto e1 = EllipseGeometry(0, 0, 20, 20), e2 = EllipseGeometry(0, 0, 20, 20);
    a.AddGeometry(e1, Matrix());
    EXPECT_FALSE(a.IsEqual(std::make_shared<SwClipping>(b)));
    b.AddGeometry(e2, Matrix());
    EXPECT_TRUE(a.IsEqual(std::make_shared<SwClipping>(b))) << "equal geometries, different objects";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SwClipping n1(Size<int>(10, 10), 96, 96);
    n1.AddGeometry(e1, Matrix(1, 0, 0, 1, nan, 0));
    // NaN does not equal itself, so a clip with one in its matrix is not equal even to its own
    // copy.
    EXPECT_FALSE(n1.IsEqual(std::make_shared<SwClipping>(n1)));
    EXPECT_FALSE(a.IsEqual(nullptr));
}

namespace {

constexpr int kW = 80, kH = 60;

// One clip set up twice, through the render target and through cairo. The tolerance goes to the
// comparison of the whole picture: 1 to 3 for upright rectangles, but 40 and 88 where slanted or
// curved edges are involved.
struct ClipScene {
    const char* name;
    std::function<void(RenderTargetBase&)> ours;
    std::function<void(cairo_t*)> theirs;  // adds the clip path, then clips
    int tolerance;
};

// Paints one colour through the clip onto white. The fill reaches past every side of the bitmap,
// also under the transform one scene leaves set, so any edge in the picture is the clip's and not
// the fill's.
Image OursClipped(const ClipScene& s, uint32_t colour) {
    auto bitmap = MakeBitmap(Image(kW, kH, 0xFFFFFFFFu));
    SwRenderTarget t(std::make_shared<SwBitmapSurface>(bitmap));
    t.BeginPaint();
    s.ours(t);
    t.FillGeometry(RectGeometry(-10, -10, kW + 10, kH + 10), Solid(colour));
    t.EndPaint();
    return Pixels(bitmap);
}

Image CairoClipped(const ClipScene& s, uint32_t colour) {
    cairo_surface_t* surface = ColourTest::ToCairoSurface(Image(kW, kH, 0xFFFFFFFFu));
    cairo_t* cr = cairo_create(surface);
    s.theirs(cr);
    CairoColour(cr, colour);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The pixels have to be read before the surface that owns them is destroyed.
    Image out = ColourTest::FromCairoSurface(surface);
    cairo_surface_destroy(surface);
    return out;
}

}  // namespace

TEST(SwClipping, ClippedFillsMatchCairo) {
    const ClipScene scenes[] = {
        {"whole-pixel rectangle", [](RenderTargetBase& t) { t.ClipGeometry(RectGeometry(10, 10, 20, 20)); },
         [](cairo_t* cr) { CairoRect(cr, 10, 10, 20, 20); cairo_clip(cr); }, 1},
        {"fractional rectangle", [](RenderTargetBase& t) { t.ClipGeometry(RectGeometry(10.5f, 10.25f, 40.3f, 30.75f)); },
         [](cairo_t* cr) { CairoRect(cr, 10.5f, 10.25f, 40.3f, 30.75f); cairo_clip(cr); }, 3},
        {"scaled rectangle",
         [](RenderTargetBase& t) {
             // The transform is set before the clip and applies to it: 7 and 30 times 1.5 give
             // 10.5 and 45, 9 and 33 times 1.25 give 11.25 and 41.25, the numbers cairo is given
             // directly.
             t.SetTransform(Matrix::Scale(1.5f, 1.25f));
             t.ClipGeometry(RectGeometry(7, 9, 30, 33));
         },
         [](cairo_t* cr) { CairoRect(cr, 10.5f, 11.25f, 45, 41.25f); cairo_clip(cr); }, 3},
        {"rotated square", [](RenderTargetBase& t) { t.ClipGeometry(RotatedSquare(40, 30, 22, 30)); },
         [](cairo_t* cr) { CairoRotatedSquare(cr, 40, 30, 22, 30); cairo_clip(cr); }, 40},
        {"ellipse", [](RenderTargetBase& t) { t.ClipGeometry(EllipseGeometry(12.3f, 8.6f, 70.2f, 50.1f)); },
         [](cairo_t* cr) { CairoEllipse(cr, 12.3f, 8.6f, 70.2f, 50.1f); cairo_clip(cr); }, 88},
        {"ellipse in a fractional rectangle",
         [](RenderTargetBase& t) {
             t.ClipGeometry(RectGeometry(20.5f, 0, 60.5f, 60));
             t.ClipGeometry(EllipseGeometry(10, 10, 70, 50));
         },
         [](cairo_t* cr) {
             CairoRect(cr, 20.5f, 0, 60.5f, 60);
             // cairo_clip narrows the clip already in force and clears the current path, so the
             // ellipse that follows starts a path of its own.
             cairo_clip(cr);
             CairoEllipse(cr, 10, 10, 70, 50);
             cairo_clip(cr);
         },
         88},
        {"stack across states",
         [](RenderTargetBase& t) {
             t.ClipGeometry(RectGeometry(5, 5, 60, 50));
             t.PushState();
             t.ClipGeometry(EllipseGeometry(0, 0, 30, 30));
             t.PushState();
             t.ClipGeometry(RectGeometry(0, 0, 10, 10));
             // Each PopState brings back the clip from before its PushState. The ellipse and the
             // small rectangle are gone after the two pops, which is why cairo's side has only the
             // outer rectangle and the square.
             t.PopState();
             t.PopState();
             // This state is left open, so the square still clips when OursClipped fills.
             t.PushState();
             t.ClipGeometry(RotatedSquare(40, 30, 25, 10));
         },
         [](cairo_t* cr) {
             CairoRect(cr, 5, 5, 60, 50);
             cairo_clip(cr);
             CairoRotatedSquare(cr, 40, 30, 25, 10);
             cairo_clip(cr);
         },
         40},
    };
    for (const ClipScene& s : scenes) {
        SCOPED_TRACE(s.name);
        // One opaque and one half-transparent colour, so that coverage is also combined with the
        // source's own alpha.
        for (uint32_t colour : {0xFF000000u, 0x80103080u}) {
            const Image ours = OursClipped(s, colour);
            const Image theirs = CairoClipped(s, colour);
            auto c = ColourTest::Compare(std::string("clip-") + s.name, ours, theirs, s.tolerance);
            EXPECT_TRUE(c.ok) << c.message;
            // Edges aside, equal.
            auto inner = ColourTest::Compare(std::string("clip-inner-") + s.name, ours, theirs, 1, 0.95);
            EXPECT_TRUE(inner.ok) << inner.message;
        }
    }
}

TEST(SwClipping, PageSizedFillChangesNothingOutsideTheClip) {
    for (const Rect<float> r : {Rect<float>(10, 10, 20, 20), Rect<float>(10.5f, 10.5f, 19.5f, 19.5f)}) {
        auto bitmap = MakeBitmap(Image(kW, kH, 0xFFFFFFFFu));
        SwRenderTarget t(std::make_shared<SwBitmapSurface>(bitmap));
        t.BeginPaint();
        t.ClipGeometry(RectGeometry(r.left, r.top, r.right, r.bottom));
        t.FillGeometry(RectGeometry(0, 0, kW, kH), Solid(0xFF000000));
        t.EndPaint();
        const Image out = Pixels(bitmap);
        int changed = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
                if (!inside)
                    EXPECT_EQ(out.At(x, y), 0xFFFFFFFFu) << x << "," << y;
                else
                    changed += out.At(x, y) != 0xFFFFFFFFu;
            }
        // Both rectangles touch the same block of 10 by 10 pixels. Even a corner with a quarter of
        // its area covered darkens under black, so exactly 100 pixels change in either case.
        EXPECT_EQ(changed, 100);
    }
}

TEST(SwPipeLine, SetClippingNarrowsAndAddsTheMask) {
    auto geometry = RectGeometry(0, 0, 100, 100);
    auto pipe = std::make_shared<SwPipeLine>(geometry, Rect<int>(0, 0, 100, 100));
    // No clip at all leaves the rectangle the pipeline was made with.
    pipe->SetClipping(nullptr);
    EXPECT_EQ(pipe->GetClipRect(), Rect<int>(0, 0, 100, 100));
    auto clip = std::make_shared<SwClipping>(Size<int>(100, 100), 96, 96);
    clip->AddGeometry(RectGeometry(10, 20, 30, 40), Matrix());
    pipe->SetClipping(clip);
    EXPECT_EQ(pipe->GetClipRect(), Rect<int>(10, 20, 30, 40));
    // A clip on whole pixels is fully expressed by the narrower rectangle, so no masking step is
    // added.
    EXPECT_EQ(pipe->GetOperations().size(), 0u);
    clip->AddGeometry(EllipseGeometry(10, 20, 30, 40), Matrix());
    pipe->SetClipping(clip);
    // The ellipse fills the same rectangle, so the bound stays put, but its curved edge needs a
    // mask, which comes in as one operation.
    EXPECT_EQ(pipe->GetOperations().size(), 1u);
    auto off = std::make_shared<SwClipping>(Size<int>(100, 100), 96, 96);
    off->AddGeometry(RectGeometry(50, 50, 60, 60), Matrix());
    pipe->SetClipping(off);
    // SetClipping narrows what earlier calls left and does not start afresh. The new clip lies
    // inside the pipeline's first rectangle, but 50 to 60 does not meet the 10 to 30 left over in
    // x, so nothing remains.
    EXPECT_EQ(pipe->GetClipRect(), Rect<int>());
}
