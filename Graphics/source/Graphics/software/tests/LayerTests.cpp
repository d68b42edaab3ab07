// Transparency groups and soft masks through the software render target,
// against direct drawing and against cairo groups and masks.
#include "RenderTestSupport.h"

#include <Graphics/BitmapBrush.h>
#include <Graphics/SwRenderTarget.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Graphics;
using namespace RenderTest;

namespace {

// Draws small scenes twice by different routes and compares the pixels: through a layer and
// directly, with a layer and with a cairo group, or with one set of layer bounds and another. Draw
// runs a Drawing on a fresh copy of a start image, and InLayer wraps a Drawing in BeginLayer and
// EndLayer, so one piece of content serves both routes. Backdrops come from SoftBackdrop and share
// the kW by kH size with layers, masks and cairo surfaces. Tests that look inside an open layer
// build their own SwRenderTarget and read GetSubTarget()->GetChild() before EndLayer, since the
// open layer is reached that way.
constexpr int kW = 72, kH = 56;

using Drawing = std::function<void(RenderTargetBase&)>;

// Works on a bitmap made from `start`, which stays unchanged, so one backdrop can feed several
// calls. The pixels are read back only after EndPaint, when the drawing has been finished.
Image Draw(const Image& start, const Drawing& drawing) {
    auto bitmap = MakeBitmap(start);
    SwRenderTarget t(std::make_shared<SwBitmapSurface>(bitmap));
    t.BeginPaint();
    drawing(t);
    t.EndPaint();
    return Pixels(bitmap);
}

// The returned Drawing captures by value, so it holds its own copy of `content` and can outlive
// the caller's arguments. The layer has full opacity and knockout off, the last field of
// LayerParameters. The bounds are given before `content` runs, so a transform set by the content
// comes too late to move them.
Drawing InLayer(const Drawing& content, bool isolated, Rect<float> bounds = Rect<float>(0, 0, kW, kH)) {
    return [=](RenderTargetBase& t) {
        t.BeginLayer(LayerParameters{bounds, 1.0f, isolated, false});
        content(t);
        t.EndLayer();
    };
}

// Opaque, channels kept away from 0 and 255.
Image SoftBackdrop(unsigned seed) {
    // A fixed seed gives both sides of a comparison the same backdrop within a build. The
    // distribution's algorithm is left to the standard library, so expected values should be taken
    // from the backdrop and not written as constants.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(20, 235);
    Image image(kW, kH);
    // Alpha is 0xFF, so the premultiplied and straight forms of the colour are the same.
    for (uint32_t& p : image.pixels)
        p = 0xFF000000u | uint32_t(byte(random)) << 16 | uint32_t(byte(random)) << 8 | uint32_t(byte(random));
    return image;
}

// Anti-aliased shapes apart from each other.
void Apart(RenderTargetBase& t, uint32_t a, uint32_t b, uint32_t c) {
    // Fractional edges give partly covered pixels. The two ellipses stay clear of each other: the
    // first ends at y 25.2 and the last starts at y 30.5, so a pixel row between them is untouched
    // by both.
    t.FillGeometry(EllipseGeometry(3.3f, 4.1f, 30.6f, 25.2f), Solid(a));
    t.FillGeometry(RotatedSquare(50, 16, 12, 20), Solid(b));
    t.FillGeometry(EllipseGeometry(20.5f, 30.5f, 66.2f, 53.4f), Solid(c));
}

// The same shapes laid over one another.
void Overlapping(RenderTargetBase& t, uint32_t a, uint32_t b, uint32_t c) {
    // The bounds of the two ellipses share x 25.5 to 50.6 and y 10.5 to 45.2, so translucent
    // colours build up there and the drawing order matters.
    t.FillGeometry(EllipseGeometry(5.3f, 4.1f, 50.6f, 45.2f), Solid(a));
    t.FillGeometry(RotatedSquare(40, 30, 22, 25), Solid(b));
    t.FillGeometry(EllipseGeometry(25.5f, 10.5f, 68.2f, 53.4f), Solid(c));
}

}  // namespace

// Normal blending is associative: compositing the shapes into a transparent group and then the
// group onto the backdrop equals drawing them one by one, apart from rounding. The group's
// intermediate 8-bit values are rounded once more than in direct drawing, hence tolerances instead
// of equality.
TEST(SwLayer, IsolatedNormalLayerEqualsDirectDrawing) {
    const Image backdrop = SoftBackdrop(3);
    struct Case {
        const char* name;
        Drawing content;
        // `tolerance` goes with `fraction` in a strict comparison, and `everywhere` is the looser
        // limit of a second one without a fraction. Overlapping content gets 3 with 0.99 and then
        // 6, because rounding differences add up where shapes cover each other; separate shapes
        // must keep to 2 in both.
        int tolerance;
        double fraction;
        int everywhere;
    };
    const Case cases[] = {
        {"opaque apart", [](RenderTargetBase& t) { Apart(t, 0xFF000000u, 0xFF2040E0u, 0xFFE02010u); }, 2, 1.0, 2},
        {"translucent apart", [](RenderTargetBase& t) { Apart(t, 0x80000000u, 0x602040E0u, 0xC0E02010u); }, 2, 1.0, 2},
        {"translucent overlapping", [](RenderTargetBase& t) { Overlapping(t, 0x80000000u, 0x602040E0u, 0xC0E02010u); },
         3, 0.99, 6},
        {"under a transform",
         [](RenderTargetBase& t) {
             // The matrix has determinant 0.9 * 0.9 + 0.3 * 0.3 = 0.9, so it scales by about 0.95
             // and turns by about 18 degrees, with a fractional offset. In the layered run it is
             // set inside the open layer.
             t.SetTransform(Matrix(0.9f, 0.3f, -0.3f, 0.9f, 12.5f, -4.25f));
             Overlapping(t, 0xA0102030u, 0x90F04000u, 0x7000A0F0u);
         },
         3, 0.99, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image direct = Draw(backdrop, c.content);
        // The second bounds overhang the 72 by 56 bitmap on all four sides and have fractional
        // edges. Neither may change the result, since the drawing is limited by the bitmap anyway.
        for (const Rect<float> bounds : {Rect<float>(0, 0, kW, kH), Rect<float>(-10.5f, -3.2f, 90.3f, 70.7f)}) {
            const Image layered = Draw(backdrop, InLayer(c.content, true, bounds));
            auto within = ColourTest::Compare(std::string("layer-") + c.name, layered, direct, c.tolerance, c.fraction);
            EXPECT_TRUE(within.ok) << within.message;
            auto all = ColourTest::Compare(std::string("layer-all-") + c.name, layered, direct, c.everywhere);
            EXPECT_TRUE(all.ok) << all.message;
        }
    }
}

// A non-isolated layer starts with the backdrop's colour, which must not be counted a second time
// when the layer is composited. Normal blending takes nothing else from the backdrop, so both
// kinds of layer must agree within rounding.
TEST(SwLayer, NonIsolatedEqualsIsolatedForNormalContent) {
    const Image backdrop = SoftBackdrop(5);
    const Drawing contents[] = {
        [](RenderTargetBase& t) { Overlapping(t, 0x80000000u, 0x602040E0u, 0xC0E02010u); },
        [](RenderTargetBase& t) { Apart(t, 0xFF000000u, 0x402040E0u, 0xFFE02010u); },
    };
    for (const Drawing& content : contents) {
        const Image isolated = Draw(backdrop, InLayer(content, true));
        // `knocked` holds the non-isolated result; InLayer leaves knockout off in both runs.
        const Image knocked = Draw(backdrop, InLayer(content, false));
        auto within = ColourTest::Compare("nonisolated", knocked, isolated, 2, 0.99);
        EXPECT_TRUE(within.ok) << within.message;
        auto all = ColourTest::Compare("nonisolated-all", knocked, isolated, 6);
        EXPECT_TRUE(all.ok) << all.message;
    }
}

TEST(SwLayer, EmptyNonIsolatedLayerChangesNothing) {
    const Image backdrop = SoftBackdrop(9);
    // The half opacity matters here: compositing the layer's starting copy of the backdrop, even
    // at 0.5, could shift channels by rounding. The comparison is therefore exact, with no
    // tolerance.
    const Image out = Draw(backdrop, [](RenderTargetBase& t) {
        t.BeginLayer(LayerParameters{Rect<float>(3, 3, 40, 40), 0.5f, false, false});
        t.EndLayer();
    });
    EXPECT_EQ(out.pixels, backdrop.pixels);
}

TEST(SwLayer, LayersStartFromTheRightBackdrop) {
    const Image backdrop = SoftBackdrop(11);
    auto bitmap = MakeBitmap(backdrop);
    SwRenderTarget t(std::make_shared<SwBitmapSurface>(bitmap));
    t.BeginPaint();
    t.BeginLayer(LayerParameters{Rect<float>(0, 0, kW, kH), 1, true, false});
    {
        // Read while the layer is open. The inner braces let go of this shared pointer before
        // EndLayer.
        auto layer = t.GetSubTarget()->GetChild();
        EXPECT_EQ(ColourTest::FromBitmap(*layer->GetColor()).At(5, 5), 0u) << "isolated starts transparent";
    }
    t.EndLayer();
    // A non-isolated knockout group over the backdrop; a red square in it.
    t.BeginLayer(LayerParameters{Rect<float>(0, 0, kW, kH), 1, false, true});
    auto group = t.GetSubTarget()->GetChild();
    // Backdrop channels lie between 20 and 235, so a backdrop pixel can be neither transparent
    // black nor the pure red drawn next. That keeps the three possible answers at (5, 5) distinct.
    EXPECT_EQ(ColourTest::FromBitmap(*group->GetColor()).At(5, 5), backdrop.At(5, 5));
    t.FillGeometry(RectGeometry(0, 0, 20, 20), Solid(0xFFFF0000u));
    EXPECT_EQ(ColourTest::FromBitmap(*group->GetColor()).At(5, 5), 0xFFFF0000u);
    // The inner layer starts from the group's backdrop, not its colour.
    t.BeginLayer(LayerParameters{Rect<float>(0, 0, kW, kH), 1, false, false});
    // The point (5, 5) lies inside the red square, so copying the group's current colour would
    // give red here. In a knockout group an element is composited with the group's initial
    // backdrop, and a nested layer counts as one element.
    auto inner = group->GetChild();
    // An assertion that ends the test, because the next line dereferences `inner`.
    ASSERT_TRUE(inner);
    EXPECT_EQ(ColourTest::FromBitmap(*inner->GetColor()).At(5, 5), backdrop.At(5, 5));
    t.EndLayer();
    t.EndLayer();
}

// In a knockout group a later object replaces earlier ones where it covers them, even when it is
// translucent. The overlap must therefore look like the later rectangle drawn alone on the
// backdrop, with no trace of the first one beneath it.
TEST(SwLayer, KnockoutOverlapShowsOnlyTheLaterObject) {
    const Image backdrop = SoftBackdrop(13);
    const Drawing later = [](RenderTargetBase& t) { t.FillGeometry(RectGeometry(20, 10, 50, 40), Solid(0x802040E0u)); };
    for (bool isolated : {true, false}) {
        SCOPED_TRACE(isolated ? "isolated" : "non-isolated");
        const Image knockout = Draw(backdrop, [&](RenderTargetBase& t) {
            t.BeginLayer(LayerParameters{Rect<float>(0, 0, kW, kH), 1, isolated, true});
            t.FillGeometry(RectGeometry(5, 5, 35, 30), Solid(0x80E02010u));
            later(t);
            t.EndLayer();
        });
        const Image alone = Draw(backdrop, later);
        int checked = 0;
        // The rectangles 5..35 by 5..30 and 20..50 by 10..40 meet in x 20..35 and y 10..30, which
        // is 15 * 20 = 300 pixels. The count checked below must change along with these ranges.
        for (int y = 10; y < 30; ++y)
            for (int x = 20; x < 35; ++x, ++checked)
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_LE(std::abs(ColourTest::ChannelOf(knockout.At(x, y), ch) -
                                       ColourTest::ChannelOf(alone.At(x, y), ch)),
                              2)
                        << x << "," << y;
        EXPECT_EQ(checked, 300);
        // Outside the overlap the first object still shows.
        EXPECT_NE(knockout.At(8, 8), backdrop.At(8, 8));
    }
}

namespace {

// Two pixel-aligned translucent rectangles, as a group painted with `mode`
// at `opacity` over the backdrop.
void LayerContent(RenderTargetBase& t, bool opaque) {
    // Whole-pixel edges leave no partial coverage, so differences between the two renderers come
    // from blending alone. Coordinates and colours are repeated in CairoGroup and must be changed
    // in both places; the overlap is x 24..44 by y 18..36.
    t.FillGeometry(RectGeometry(6, 6, 44, 36), Solid(opaque ? 0xFF30C060u : 0xB030C060u));
    t.FillGeometry(RectGeometry(24, 18, 66, 50), Solid(opaque ? 0xFFD04020u : 0x80D04020u));
}

// Builds the reference for a layer with `mode` and `opacity`. The fills go into a cairo group,
// which starts transparent and so acts as an isolated layer; they use the default operator, and
// `mode` applies once, when the finished group is painted onto the backdrop.
Image CairoGroup(const Image& backdrop, BlendMode::Enum mode, float opacity, bool opaque) {
    cairo_surface_t* surface = ColourTest::ToCairoSurface(backdrop);
    cairo_t* cr = cairo_create(surface);
    cairo_push_group(cr);
    CairoColour(cr, opaque ? 0xFF30C060u : 0xB030C060u);
    CairoRect(cr, 6, 6, 44, 36);
    cairo_fill(cr);
    CairoColour(cr, opaque ? 0xFFD04020u : 0x80D04020u);
    CairoRect(cr, 24, 18, 66, 50);
    cairo_fill(cr);
    cairo_pattern_t* group = cairo_pop_group(cr);
    cairo_surface_t* groupSurface = nullptr;
    // The surface is borrowed from the pattern: it needs no destroy of its own, but must be read
    // before the pattern is destroyed.
    cairo_pattern_get_surface(group, &groupSurface);
    // The group's pixels scaled by the opacity, painted with the operator:
    // paint_with_alpha gives the same for the separable operators.
    Image scaled = ColourTest::FromCairoSurface(groupSurface);
    // All four channels are scaled, alpha included, because the pixels are premultiplied. At
    // opacity 0.6 an alpha of 255 becomes 153, and a channel of 192 becomes 115 (115.2 rounded).
    for (uint32_t& w : scaled.pixels) {
        uint32_t o = 0;
        for (int ch = 0; ch < 4; ++ch)
            o |= uint32_t(std::lround(ColourTest::ChannelOf(w, ch) * opacity)) << (8 * ch);
        w = o;
    }
    cairo_surface_t* source = ColourTest::ToCairoSurface(scaled);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_set_operator(cr, ColourTest::CairoOperator(mode));
    cairo_paint(cr);
    // The context goes before the pixels are read. The surfaces keep their own references and are
    // released at the end.
    cairo_destroy(cr);
    cairo_pattern_destroy(group);
    Image out = ColourTest::FromCairoSurface(surface);
    cairo_surface_destroy(source);
    cairo_surface_destroy(surface);
    return out;
}

}  // namespace

TEST(SwLayer, IsolatedLayersInEveryBlendModeMatchCairoGroups) {
    const Image backdrop = SoftBackdrop(17);
    for (int m = 0; m < 16; ++m) {
        const auto mode = static_cast<BlendMode::Enum>(m);
        // These two modes are compared only with opaque content at full opacity; the other
        // combinations are skipped below.
        const bool opaqueOnly = mode == BlendMode::ColorDodge || mode == BlendMode::ColorBurn;
        for (float opacity : {1.0f, 0.6f}) {
            for (bool opaque : {true, false}) {
                if (opaqueOnly && (opacity != 1.0f || !opaque))
                    continue;
                SCOPED_TRACE(testing::Message() << "mode " << m << " opacity " << opacity << " opaque " << opaque);
                const Image withMode = Draw(backdrop, [&](RenderTargetBase& t) {
                    // The mode is set before the layer opens, so that it belongs to the group as a
                    // whole. The match with CairoGroup depends on the content inside being blended
                    // normally, not with `mode` a second time.
                    t.SetBlendMode(mode);
                    t.BeginLayer(LayerParameters{Rect<float>(0, 0, kW, kH), opacity, true, false});
                    LayerContent(t, opaque);
                    t.EndLayer();
                });
                const Image theirs = CairoGroup(backdrop, mode, opacity, opaque);
                auto c = ColourTest::Compare("group-mode-" + std::to_string(m), withMode, theirs, 4, 0.995);
                EXPECT_TRUE(c.ok) << c.message;
            }
        }
    }
}

namespace {

// A bitmap of kW × kH with a smooth pattern; translucent or opaque.
std::shared_ptr<Bitmap> MaskBitmap(bool translucent) {
    Image image(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Alpha rises from 0 in column 0 to 255 in column 71; dividing by kW - 1 makes the
            // last column reach full value.
            const uint32_t a = translucent ? uint32_t(255 * x / (kW - 1)) : 255u;
            const uint32_t r = uint32_t(255 * y / (kH - 1)), g = uint32_t((x * 7 + y * 3) % 256), b = 128;
            // Colours are premultiplied with truncating division, so no channel exceeds alpha. At
            // x 35, y 55 of the translucent mask: a = 125, r = 255, g = 410 % 256 = 154, b = 128,
            // stored as 125, 125, 75 and 62.
            image.At(x, y) = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
        }
    return MakeBitmap(image);
}

// cairo's mask of a mask image: its alpha, or its luminosity by the PDF
// weights as an A8 surface.
Image CairoMasked(const Image& backdrop, const Image& mask, bool luminosity, uint32_t colour) {
    cairo_surface_t* surface = ColourTest::ToCairoSurface(backdrop);
    cairo_surface_t* maskSurface;
    // The luminosity branch ignores the mask's alpha, so it suits opaque masks, where the stored
    // channels are the plain colours. That is how the test below calls it.
    if (luminosity) {
        maskSurface = cairo_image_surface_create(CAIRO_FORMAT_A8, kW, kH);
        // Direct access to a cairo surface's memory goes between a flush and mark_dirty, so that
        // cairo neither has drawing pending nor uses stale contents.
        cairo_surface_flush(maskSurface);
        unsigned char* data = cairo_image_surface_get_data(maskSurface);
        // Rows are cairo's stride apart, which may be more than kW bytes, so the index uses the
        // stride.
        const int stride = cairo_image_surface_get_stride(maskSurface);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t p = mask.At(x, y);
                // The weights add up to 1, so the sum stays within 255. The mask's top left pixel
                // has r 0, g 0, b 128 and gives 14.08, stored as 14.
                data[y * stride + x] = static_cast<unsigned char>(
                    std::lround(0.3 * ((p >> 16) & 0xFF) + 0.59 * ((p >> 8) & 0xFF) + 0.11 * (p & 0xFF)));
            }
        cairo_surface_mark_dirty(maskSurface);
    } else {
        maskSurface = ColourTest::ToCairoSurface(mask);
    }
    cairo_t* cr = cairo_create(surface);
    // cairo_mask_surface paints wherever the clip allows, so the clip stands in for the rectangle
    // that the test fills. Both use the numbers 4, 4, 68, 52.
    CairoRect(cr, 4, 4, 68, 52);
    cairo_clip(cr);
    CairoColour(cr, colour);
    cairo_mask_surface(cr, maskSurface, 0, 0);
    cairo_destroy(cr);
    Image out = ColourTest::FromCairoSurface(surface);
    cairo_surface_destroy(maskSurface);
    cairo_surface_destroy(surface);
    return out;
}

}  // namespace

// For a single normally blended fill, a shape mask and an opacity mask both scale the fill's
// contribution by the mask value. Both kinds are therefore held to the same cairo image.
TEST(SwLayer, SoftMasksMatchCairoMask) {
    const Image backdrop = SoftBackdrop(19);
    struct Case {
        const char* name;
        bool translucent;
        // Alpha masks use the translucent bitmap, since an opaque one would mask nothing.
        // Luminosity masks use the opaque one, so that only colour decides.
        SoftMaskType::Enum type;
        bool shape;
    };
    const Case cases[] = {
        {"alpha opacity mask", true, SoftMaskType::Alpha, false},
        {"alpha shape mask", true, SoftMaskType::Alpha, true},
        {"luminosity opacity mask", false, SoftMaskType::Luminosity, false},
        {"luminosity shape mask", false, SoftMaskType::Luminosity, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto maskBitmap = MaskBitmap(c.translucent);
        auto brush = std::make_shared<BitmapBrush>(maskBitmap);
        // One opaque and one translucent colour: with the second, the fill's own alpha has to be
        // multiplied by the mask value.
        for (uint32_t colour : {0xFF202080u, 0x90E08000u}) {
            const Image ours = Draw(backdrop, [&](RenderTargetBase& t) {
                if (c.shape)
                    t.SetShapeMask(brush, c.type);
                else
                    t.SetOpacityMask(brush, c.type);
                t.FillGeometry(RectGeometry(4, 4, 68, 52), Solid(colour));
            });
            const Image theirs = CairoMasked(backdrop, Pixels(maskBitmap), c.type == SoftMaskType::Luminosity, colour);
            auto cmp = ColourTest::Compare(std::string("mask-") + c.name, ours, theirs, 3);
            EXPECT_TRUE(cmp.ok) << cmp.message;
        }
    }
}

TEST(SwLayer, MasksLastUntilTheirStateEnds) {
    const Image white(kW, kH, 0xFFFFFFFFu);
    // Alpha is 0 everywhere, so this mask hides a fill completely. In the checks below, white at
    // (5, 5) means the mask was in force and black means it was not.
    auto clear = std::make_shared<BitmapBrush>(MakeBitmap(Image(kW, kH, 0u)));
    const auto fill = [](RenderTargetBase& t) { t.FillGeometry(RectGeometry(0, 0, 10, 10), Solid(0xFF000000u)); };
    // Before the push: still in force after the pop.
    Image out = Draw(white, [&](RenderTargetBase& t) {
        t.SetOpacityMask(clear, SoftMaskType::Alpha);
        t.PushState();
        t.PopState();
        fill(t);
    });
    EXPECT_EQ(out.At(5, 5), 0xFFFFFFFFu);
    // After the push: gone after the pop.
    out = Draw(white, [&](RenderTargetBase& t) {
        t.PushState();
        t.SetShapeMask(clear, SoftMaskType::Alpha);
        t.PopState();
        fill(t);
    });
    EXPECT_EQ(out.At(5, 5), 0xFF000000u);
    // A null brush removes the state's mask.
    out = Draw(white, [&](RenderTargetBase& t) {
        t.SetOpacityMask(clear, SoftMaskType::Alpha);
        t.SetOpacityMask(nullptr, SoftMaskType::Alpha);
        fill(t);
    });
    EXPECT_EQ(out.At(5, 5), 0xFF000000u);
}

// Closing a layer must deliver it to the layer around it, not straight to the bitmap. The bitmap
// stays white until the outer layer closes too.
TEST(SwLayer, NestedLayersCloseInnermostFirst) {
    const Image white(kW, kH, 0xFFFFFFFFu);
    auto bitmap = MakeBitmap(white);
    SwRenderTarget t(std::make_shared<SwBitmapSurface>(bitmap));
    t.BeginPaint();
    t.BeginLayer(LayerParameters{Rect<float>(0, 0, kW, kH), 1, true, false});
    t.BeginLayer(LayerParameters{Rect<float>(10, 10, 30, 30), 1, true, false});
    // The fill covers the whole bitmap, although the inner layer spans only 10..30, so the final
    // check at (5, 5) shows whether the bounds cut it off.
    t.FillGeometry(RectGeometry(0, 0, kW, kH), Solid(0xFF000000u));
    t.EndLayer();
    EXPECT_EQ(Pixels(bitmap).At(15, 15), 0xFFFFFFFFu) << "still in the outer layer";
    // With the inner layer closed, the child is the outer layer again and already holds the black.
    // Its bounds start at (0, 0), so its pixel positions match the bitmap's.
    EXPECT_EQ(ColourTest::FromBitmap(*t.GetSubTarget()->GetChild()->GetColor()).At(15, 15), 0xFF000000u);
    t.EndLayer();
    t.EndPaint();
    const Image out = Pixels(bitmap);
    EXPECT_EQ(out.At(15, 15), 0xFF000000u);
    EXPECT_EQ(out.At(5, 5), 0xFFFFFFFFu) << "the inner layer's bounds limit it";
}

// The area is the smallest rectangle around all shaped pixels, with right and bottom exclusive,
// and a default Rect when there are none. In the third case, pixels (71, 3) and (0, 40) give 0, 3,
// 72, 41: neither row alone supplies both side edges.
TEST(SwLayer, ShapedAreaIsTheRectangleOfPixelsWithShape) {
    struct Case {
        const char* name;
        std::vector<Rect<float>> fills;  // whole pixels of the layer
        Rect<int> expected;
    } cases[] = {
        {"nothing drawn", {}, Rect<int>()},
        {"one rectangle", {Rect<float>(10, 5, 20, 9)}, Rect<int>(10, 5, 20, 9)},
        {"first and last column in different rows", {Rect<float>(kW - 1, 3, kW, 4), Rect<float>(0, 40, 1, 41)},
         Rect<int>(0, 3, kW, 41)},
        {"a pixel past a word of empty bytes", {Rect<float>(9, 0, 10, 1)}, Rect<int>(9, 0, 10, 1)},
        {"the last row", {Rect<float>(30, kH - 1, 33, kH)}, Rect<int>(30, kH - 1, 33, kH)},
        {"outside the layer", {Rect<float>(kW + 4, 0, kW + 9, 5)}, Rect<int>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwRenderTarget t(std::make_shared<SwBitmapSurface>(MakeBitmap(Image(kW, kH))));
        t.BeginPaint();
        t.BeginLayer(LayerParameters{Rect<float>(0, 0, kW, kH), 1, true, false});
        for (const Rect<float>& r : c.fills)
            t.FillGeometry(RectGeometry(r.left, r.top, r.right, r.bottom), Solid(0xFF102030u));
        // Asked while the layer is open, as EndLayer closes the child being examined.
        EXPECT_EQ(t.GetSubTarget()->GetChild()->ShapedArea(), c.expected);
        t.EndLayer();
        t.EndPaint();
    }
}

// A layer is composited over its pixels with shape alone: wherever its
// bounds start, nested or not, what it drew arrives whole.
TEST(SwLayer, LayerBoundsAroundTheDrawingChangeNoPixel) {
    const Image backdrop = SoftBackdrop(13);
    const auto content = [](RenderTargetBase& t) {
        t.FillGeometry(EllipseGeometry(20.3f, 12.6f, 41.2f, 30.9f), Solid(0xC02040E0u));
        t.FillGeometry(RotatedSquare(33, 36, 7, 20), Solid(0x80E02010u));
    };
    // `around` must hold the whole drawing, or the clipped part would differ: the ellipse, for
    // one, spans 20.3 to 41.2 by 12.6 to 30.9. Its origin (16, 8) makes layer positions differ
    // from bitmap positions, which `whole` cannot test.
    const Rect<float> whole(0, 0, kW, kH), around(16, 8, 48, 48);
    for (const bool isolated : {true, false}) {
        for (const float opacity : {1.0f, 0.5f}) {
            SCOPED_TRACE(std::string(isolated ? "isolated" : "non-isolated") + " at " + std::to_string(opacity));
            const auto layer = [&](Rect<float> bounds, bool nested) {
                return Draw(backdrop, [&, bounds, nested](RenderTargetBase& t) {
                    if (nested)
                        t.BeginLayer(LayerParameters{Rect<float>(4, 2, 60, 52), 1.0f, isolated, false});
                    t.BeginLayer(LayerParameters{bounds, opacity, isolated, false});
                    content(t);
                    t.EndLayer();
                    if (nested)
                        t.EndLayer();
                });
            };
            const Image reference = layer(whole, false);
            // Guards against an empty pass: if nothing were drawn, the equalities below would hold
            // for no reason.
            EXPECT_NE(reference.pixels, backdrop.pixels);
            EXPECT_EQ(layer(around, false).pixels, reference.pixels);
            // Nested runs are compared with each other and not with `reference`, because the extra
            // outer layer adds a compositing step with its own rounding, and these checks are
            // exact.
            EXPECT_EQ(layer(around, true).pixels, layer(whole, true).pixels);
        }
    }
}

// A group resolved over its whole area at once gives, pixel for pixel,
// what it gives resolved one column at a time: the rows taken four pixels
// at a time agree with the pixel rule, over full shape, partial shape and
// none, isolated or not, opaque, translucent and overlapping.
TEST(SwLayer, ResolvingWholeRowsMatchesPixelByPixel) {
    // The result read here is the layer's own, taken before it is composited onto the target.
    const Image backdrop = SoftBackdrop(17);
    const auto content = [](RenderTargetBase& t) {
        // The opaque rectangle gives full coverage, the second lays translucent colour partly over
        // it and partly beside it, and the ellipses add partly covered edge pixels.
        t.FillGeometry(RectGeometry(2, 3, 40, 30), Solid(0xFF2040E0u));
        t.FillGeometry(RectGeometry(6, 8, 70, 20), Solid(0x80E02010u));
        Overlapping(t, 0xC0000000u, 0x402040E0u, 0xA0E02010u);
    };
    for (const bool isolated : {true, false}) {
        SCOPED_TRACE(isolated ? "isolated" : "non-isolated");
        const auto resolved = [&](bool byColumns) {
            SwRenderTarget t(std::make_shared<SwBitmapSurface>(MakeBitmap(backdrop)));
            t.BeginPaint();
            t.BeginLayer(LayerParameters{Rect<float>(0, 0, kW, kH), 1.0f, isolated, false});
            content(t);
            // A reference to the target's own pointer, not a copy, so it is used only while the
            // layer is open.
            const std::shared_ptr<SwSubTarget>& layer = t.GetSubTarget()->GetChild();
            std::shared_ptr<BitmapBase> result;
            if (byColumns) {
                // Columns one pixel wide can never fill a step of four pixels, so this route takes
                // the single-pixel rule throughout. Only the last call's bitmap is kept, so the
                // test also relies on successive calls gathering their columns in the same result.
                for (int x = 0; x < kW; ++x)
                    result = layer->GetResult(Rect<int>(x, 0, x + 1, kH));
            } else {
                result = layer->GetResult(Rect<int>(0, 0, kW, kH));
            }
            // The pixels are copied out before EndLayer, while the layer that produced the result
            // is still open.
            const Image pixels = ColourTest::FromBitmap(*result);
            t.EndLayer();
            t.EndPaint();
            return pixels;
        };
        const Image whole = resolved(false);
        EXPECT_NE(whole.pixels, backdrop.pixels);
        EXPECT_EQ(resolved(true).pixels, whole.pixels);
    }
}
