// Glyph runs drawn from the process's glyph masks against the same glyphs
// filled as one outline geometry; the cache's budget, eviction and threads.
#include "RenderTestSupport.h"

#include <Graphics/SwGlyphCache.h>
#include <Graphics/SwPipeLine.h>
#include <Graphics/SwSubTarget.h>
#include <Graphics/SwRenderTarget.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <vector>

using namespace Graphics;
using namespace RenderTest;

namespace {

constexpr float kEm = 1000.0f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kHalfBlue = 0x802050C0u;
// One of the rasteriser's 64 samples of a pixel, in 8-bit channel levels.
constexpr int kOneSample = 4;

// Glyph-like outlines in a 1000-unit em, y up: a ring of curves (an 'o'),
// a crossbar letter of lines (a 'T') and a triangle with a counter (an 'A').
// As in a font, every outer contour winds one way (clockwise) and every
// counter the other.
std::shared_ptr<Geometry> Ring() {
    auto g = std::make_shared<Geometry>();
    const float k = 0.5523f;
    auto ellipse = [&](float cx, float cy, float rx, float ry, bool reverse) {
        const float s = reverse ? -1.0f : 1.0f;
        g->BeginFigure(Point<float>(cx + rx, cy));
        g->CurveTo(Point<float>(cx + rx, cy + s * k * ry), Point<float>(cx + k * rx, cy + s * ry),
                   Point<float>(cx, cy + s * ry));
        g->CurveTo(Point<float>(cx - k * rx, cy + s * ry), Point<float>(cx - rx, cy + s * k * ry),
                   Point<float>(cx - rx, cy));
        g->CurveTo(Point<float>(cx - rx, cy - s * k * ry), Point<float>(cx - k * rx, cy - s * ry),
                   Point<float>(cx, cy - s * ry));
        g->CurveTo(Point<float>(cx + k * rx, cy - s * ry), Point<float>(cx + rx, cy - s * k * ry),
                   Point<float>(cx + rx, cy));
        g->EndFigureClose();
    };
    ellipse(280, 250, 250, 262, true);
    ellipse(280, 250, 160, 190, false);
    return g;
}

std::shared_ptr<Geometry> Tee() {
    auto g = std::make_shared<Geometry>();
    const Point<float> p[] = {{20, 662}, {590, 662}, {590, 580}, {352, 580}, {352, 0}, {258, 0}, {258, 580}, {20, 580}};
    g->BeginFigure(p[0]);
    for (int i = 1; i < 8; ++i)
        g->LineTo(p[i]);
    g->EndFigureClose();
    return g;
}

std::shared_ptr<Geometry> Triangle() {
    auto g = std::make_shared<Geometry>();
    g->BeginFigure(Point<float>(0, 0));
    g->LineTo(Point<float>(330, 674));
    g->LineTo(Point<float>(660, 0));
    g->EndFigureClose();
    g->BeginFigure(Point<float>(220, 200));
    g->LineTo(Point<float>(440, 200));
    g->LineTo(Point<float>(330, 440));
    g->EndFigureClose();
    return g;
}

// A line of text: the three glyphs repeated, `size` pixels to the em, each
// origin on the quarter-pixel grid as the page renderer places upright text.
std::vector<GlyphItem> Line(float size, float x, float y, int count = 12) {
    const std::shared_ptr<Geometry> shapes[] = {Ring(), Tee(), Triangle()};
    std::vector<GlyphItem> run;
    float pen = x;
    for (int i = 0; i < count; ++i) {
        const float s = size / kEm;
        // y up in glyph space, down on the device.
        run.push_back(GlyphItem{shapes[i % 3], Matrix(s, 0, 0, -s, pen, y)});
        pen += std::round(0.62f * size * 4.0f) / 4.0f + 0.25f * static_cast<float>(i % 4);
    }
    return run;
}

// A letter of one triangle, told from the others by its two free corners.
std::shared_ptr<Geometry> Letter(float top, float right) {
    auto glyph = std::make_shared<Geometry>();
    glyph->BeginFigure(Point<float>(0, 0));
    glyph->LineTo(Point<float>(top, 600));
    glyph->LineTo(Point<float>(600, right));
    glyph->EndFigureClose();
    return glyph;
}

Image Draw(const std::vector<GlyphItem>& run, uint32_t colour, bool asRun, const Matrix& ctm = Matrix(),
           int w = 360, int h = 80) {
    auto bitmap = MakeBitmap(Image(w, h, kWhite));
    SwRenderTarget target(std::make_shared<SwBitmapSurface>(bitmap));
    target.BeginPaint();
    target.SetTransform(ctm);
    if (asRun)
        target.FillGlyphs(run, Solid(colour));
    else
        target.FillTextGeometry(GlyphRunOutline(run), Solid(colour));
    target.EndPaint();
    return Pixels(bitmap);
}

struct Difference {
    int largest = 0;
    size_t differing = 0;  // pixels with any channel off
    size_t inked = 0;      // pixels the outline fill touched
};

Difference Compare(const Image& a, const Image& b) {
    Difference d;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        int largest = 0;
        for (int shift = 0; shift < 32; shift += 8)
            largest = std::max(largest, std::abs(int((a.pixels[i] >> shift) & 0xFF) - int((b.pixels[i] >> shift) & 0xFF)));
        d.largest = std::max(d.largest, largest);
        d.differing += largest > 0;
        d.inked += b.pixels[i] != kWhite;
    }
    return d;
}

// Restores the process's cache after a test changed its budget.
struct CacheScope {
    CacheScope() { SwGlyphCache::Instance().Purge(); }
    ~CacheScope() {
        SwGlyphCache::Instance().SetBudget(SwGlyphCache::kDefaultBudget);
        SwGlyphCache::Instance().Purge();
    }
};

TEST(GlyphCache, RunsDrawWhatTheirOutlinesDraw) {
    CacheScope scope;
    struct Case {
        float size, x, y;
        uint32_t colour;
    };
    const Case cases[] = {
        {7.0f, 3.0f, 20.0f, kBlack},   {10.5f, 3.25f, 30.0f, kBlack},     {13.0f, 2.5f, 40.0f, kHalfBlue},
        {16.0f, 4.75f, 50.0f, kBlack}, {23.0f, 1.0f, 60.0f, kHalfBlue},   {40.0f, 6.0f, 70.0f, kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " at " << c.x);
        const std::vector<GlyphItem> run = Line(c.size, c.x, c.y);
        const Image outline = Draw(run, c.colour, false);
        const uint64_t before = SwGlyphCache::Instance().GetStats().hits;
        const Image first = Draw(run, c.colour, true);
        const Image second = Draw(run, c.colour, true);
        // The repeated glyphs and the second drawing come from the cache.
        EXPECT_GT(SwGlyphCache::Instance().GetStats().hits, before + run.size());
        EXPECT_EQ(second.pixels, first.pixels);
        const Difference d = Compare(first, outline);
        ASSERT_GT(d.inked, 0u);
        // Only float rounding of a glyph's points on the page against the
        // same points at its phase may move an edge by one sample, rarely.
        EXPECT_LE(d.largest, kOneSample);
        EXPECT_LE(d.differing * 100, d.inked) << d.differing << " of " << d.inked;
    }
}

// A run of one solid colour is composited in place, without a pipeline,
// only where the pipeline its fill would make composites in place too, and
// then inside the pixels that pipeline would touch: clips of every kind,
// masks, blend modes, a bitmap smaller than the target.
TEST(GlyphCache, RunsCompositedInPlaceTakeThePipelinesConditionsAndClip) {
    auto rectangle = [](float l, float t, float r, float b) {
        auto g = std::make_shared<Geometry>();
        g->Rectangle(Rect<float>(l, t, r, b));
        return g;
    };
    struct Case {
        const char* name;
        uint32_t colour;
        Size<int> bitmap;
        std::function<void(SwBasicSubTarget&)> setUp;
        bool inPlace;
    };
    const Size<int> whole(40, 30), smaller(25, 18);
    const Case cases[] = {
        {"no clip", kBlack, whole, [](SwBasicSubTarget&) {}, true},
        {"translucent colour", kHalfBlue, whole, [](SwBasicSubTarget&) {}, true},
        {"clip inside", kBlack, whole, [&](SwBasicSubTarget& t) { t.ClipGeometry(rectangle(5, 4, 30, 20)); }, true},
        {"clip across an edge", kBlack, whole,
         [&](SwBasicSubTarget& t) { t.ClipGeometry(rectangle(-10, -10, 20, 50)); }, true},
        {"clip outside", kBlack, whole, [&](SwBasicSubTarget& t) { t.ClipGeometry(rectangle(100, 100, 120, 120)); },
         true},
        {"two clips", kBlack, whole,
         [&](SwBasicSubTarget& t) {
             t.ClipGeometry(rectangle(2, 3, 30, 25));
             t.ClipGeometry(rectangle(10, 0, 38, 20));
         },
         true},
        {"bitmap smaller than the target", kBlack, smaller, [](SwBasicSubTarget&) {}, true},
        {"clip of part pixels", kBlack, whole,
         [&](SwBasicSubTarget& t) { t.ClipGeometry(rectangle(5.5f, 4.25f, 30.5f, 20.75f)); }, false},
        {"elliptic clip", kBlack, whole,
         [](SwBasicSubTarget& t) {
             auto g = std::make_shared<Geometry>();
             g->Ellipse(Rect<float>(2, 2, 35, 25));
             t.ClipGeometry(g);
         },
         false},
        {"blend mode", kBlack, whole, [](SwBasicSubTarget& t) { t.SetBlendMode(BlendMode::Multiply); }, false},
        {"shape mask", kBlack, whole,
         [](SwBasicSubTarget& t) { t.SetShapeMask(Solid(kHalfBlue), SoftMaskType::Alpha); }, false},
        {"opacity mask", kBlack, whole,
         [](SwBasicSubTarget& t) { t.SetOpacityMask(Solid(kHalfBlue), SoftMaskType::Alpha); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerParameters parameters;
        parameters.bounds = Rect<float>(0, 0, static_cast<float>(whole.width), static_cast<float>(whole.height));
        SwBasicSubTarget target(Rect<int>(0, 0, whole.width, whole.height), parameters, Matrix(), 96.0f, 96.0f);
        target.InitLayer(ColourTest::ToBitmap(Image(c.bitmap.width, c.bitmap.height, kWhite)));
        c.setUp(target);
        target.PreEvent();
        const std::shared_ptr<Brush> brush = Solid(c.colour);
        uint32_t pixel = 0;
        Rect<int> clip;
        const bool inPlace = target.PlainSolidFill(*brush, pixel, clip);
        const std::shared_ptr<SwColorSource> source = SwColorSource::CreateFromBrush(brush, parameters.bounds, Matrix());
        const std::shared_ptr<SwPipeLine> pipe = target.PrepareFill(nullptr, source, target.InnerTransform());
        EXPECT_EQ(inPlace, c.inPlace);
        // No parts: the pipeline only says whether it would composite in place.
        EXPECT_EQ(pipe->FillSolidCoverage(nullptr, 0), inPlace);
        if (inPlace) {
            const Rect<int>& expected = pipe->GetClipRect();
            EXPECT_EQ(clip.left, expected.left);
            EXPECT_EQ(clip.top, expected.top);
            EXPECT_EQ(clip.right, expected.right);
            EXPECT_EQ(clip.bottom, expected.bottom);
            EXPECT_EQ(pixel, std::static_pointer_cast<SwSolidColorSource>(source)->GetPixel());
        }
    }
}

// A run over several lines is summed and filled band by band: lines apart,
// lines touching, one cut by the top edge and one by the bottom.
TEST(GlyphCache, RunsOfSeveralLinesDrawWhatTheirOutlinesDraw) {
    CacheScope scope;
    std::vector<GlyphItem> run;
    for (const std::vector<GlyphItem>& line :
         {Line(12.0f, 3.0f, 4.0f, 8), Line(12.0f, 3.25f, 40.0f), Line(12.0f, 60.5f, 50.0f, 6), Line(9.0f, 100.0f, 82.0f)})
        run.insert(run.end(), line.begin(), line.end());
    const Image outline = Draw(run, kBlack, false);
    const Image first = Draw(run, kBlack, true);
    EXPECT_EQ(Draw(run, kBlack, true).pixels, first.pixels);
    const Difference d = Compare(first, outline);
    ASSERT_GT(d.inked, 0u);
    EXPECT_LE(d.largest, kOneSample);
    EXPECT_LE(d.differing * 100, d.inked) << d.differing << " of " << d.inked;
}

// A geometry remembers its content key; one changed after its mask was made
// must be known by its new content, never drawn from the old mask.
TEST(GlyphCache, AGeometryChangedAfterItsMaskDrawsItsNewShape) {
    CacheScope scope;
    const std::shared_ptr<Geometry> glyph = Tee();
    const std::vector<GlyphItem> run{GlyphItem{glyph, Matrix(0.03f, 0, 0, -0.03f, 10.0f, 40.0f)}};
    const Image tee = Draw(run, kBlack, true);
    const Geometry::ContentKey key = glyph->ContentKeyOf();
    EXPECT_EQ(&glyph->ContentKeyOf(), &glyph->ContentKeyOf());  // kept while unchanged
    // Every kind of change: a figure more, a fill rule.
    // Wound as the bar is, so that where they overlap the two rules differ.
    glyph->BeginFigure(Point<float>(100, 100));
    glyph->LineTo(Point<float>(300, 400));
    glyph->LineTo(Point<float>(500, 100));
    glyph->EndFigureClose();
    EXPECT_FALSE(glyph->ContentKeyOf().SameContent(key));
    const Image changed = Draw(run, kBlack, true);
    EXPECT_NE(changed.pixels, tee.pixels);
    EXPECT_EQ(changed.pixels, Draw(run, kBlack, true).pixels);
    const Difference d = Compare(changed, Draw(run, kBlack, false));
    EXPECT_LE(d.largest, kOneSample);
    const Geometry::ContentKey beforeRule = glyph->ContentKeyOf();
    glyph->SetFillRule(FillRule::EvenOdd);
    EXPECT_FALSE(glyph->ContentKeyOf().SameContent(beforeRule));
    const Image evenOdd = Draw(run, kBlack, true);
    EXPECT_NE(evenOdd.pixels, changed.pixels);
    // The same outline made anew, its mask rasterised afresh.
    auto fresh = std::make_shared<Geometry>();
    glyph->SendToSink(fresh);
    SwGlyphCache::Instance().Purge();
    EXPECT_EQ(Draw({GlyphItem{fresh, run[0].matrix}}, kBlack, true).pixels, evenOdd.pixels);
}

// What a glyph drawn again reads from its key (whether it has figures,
// where they lie) follows the geometry: one drawn empty, then given figures,
// draws them; one moved off the target and back draws again.
TEST(GlyphCache, AGlyphsEmptinessAndBoundFollowItsGeometry) {
    CacheScope scope;
    auto glyph = std::make_shared<Geometry>();
    const Matrix place(0.03f, 0, 0, -0.03f, 10.0f, 40.0f);
    const std::vector<GlyphItem> run{GlyphItem{glyph, place}};
    const Image blank(360, 80, kWhite);
    EXPECT_EQ(Draw(run, kBlack, true).pixels, blank.pixels);
    Tee()->SendToSink(glyph);
    const Image tee = Draw(run, kBlack, true);
    EXPECT_NE(tee.pixels, blank.pixels);
    EXPECT_EQ(tee.pixels, Draw({GlyphItem{Tee(), place}}, kBlack, true).pixels);
    // The same figures far off the target, then a figure back on it.
    auto moved = std::make_shared<Geometry>();
    Tee()->Transform(Matrix::Translation(0, 4000), moved);
    const std::vector<GlyphItem> away{GlyphItem{moved, place}};
    EXPECT_EQ(Draw(away, kBlack, true).pixels, blank.pixels);
    Tee()->SendToSink(moved);
    EXPECT_EQ(Draw(away, kBlack, true).pixels, Draw(away, kBlack, false).pixels);
    EXPECT_NE(Draw(away, kBlack, true).pixels, blank.pixels);
}

// A mask's ink is the least box around its pixels with coverage, whatever
// the width of its rows and wherever the ink lies in them: at either end, in
// the middle, a single pixel, or none at all. Only the ink's coverage is
// kept, each of its edge rows and columns holding some.
TEST(GlyphCache, AMaskKeepsTheBoxAroundItsCoverage) {
    struct Case {
        Rect<float> box;  // filled; an empty one for no ink
        float extraWidth;  // a second, far square that widens the mask
    };
    const Case cases[] = {
        {Rect<float>(0.0f, 0.0f, 1.0f, 1.0f), 0.0f},      {Rect<float>(0.25f, 0.5f, 0.75f, 3.0f), 0.0f},
        {Rect<float>(2.0f, 1.0f, 11.0f, 2.5f), 0.0f},     {Rect<float>(0.5f, 0.0f, 29.5f, 4.0f), 0.0f},
        {Rect<float>(3.0f, 0.0f, 4.0f, 9.0f), 17.0f},     {Rect<float>(8.0f, 2.0f, 9.0f, 3.0f), 23.0f},
        {Rect<float>(0.0f, 0.0f, 7.75f, 1.0f), 40.0f},    {Rect<float>(5.0f, 5.0f, 5.0f, 5.0f), 0.0f},
    };
    constexpr float kExtraTop = 0.5f, kExtraBottom = 1.0f, kExtraSide = 0.5f;
    for (const Case& c : cases) {
        auto glyph = std::make_shared<Geometry>();
        glyph->Rectangle(c.box);
        if (c.extraWidth > 0.0f)
            glyph->Rectangle(Rect<float>(c.extraWidth, kExtraTop, c.extraWidth + kExtraSide, kExtraBottom));
        const std::shared_ptr<GlyphMask> mask = SwGlyphCache::Rasterize(*glyph, Matrix());
        ASSERT_TRUE(mask);
        SCOPED_TRACE(testing::Message() << c.box.left << "," << c.box.top << " width " << mask->width);
        // The pixels the squares overlap, from the box's corner.
        int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
        auto cover = [&](float l, float t, float r, float b) {
            if (!(r > l && b > t))
                return;
            left = std::min(left, static_cast<int32_t>(std::floor(l)) - mask->left);
            top = std::min(top, static_cast<int32_t>(std::floor(t)) - mask->top);
            right = std::max(right, static_cast<int32_t>(std::ceil(r)) - mask->left);
            bottom = std::max(bottom, static_cast<int32_t>(std::ceil(b)) - mask->top);
        };
        cover(c.box.left, c.box.top, c.box.right, c.box.bottom);
        if (c.extraWidth > 0.0f)
            cover(c.extraWidth, kExtraTop, c.extraWidth + kExtraSide, kExtraBottom);
        if (right <= left)
            left = right = top = bottom = 0;
        EXPECT_EQ(mask->inkLeft, left);
        EXPECT_EQ(mask->inkRight, right);
        EXPECT_EQ(mask->inkTop, top);
        EXPECT_EQ(mask->inkBottom, bottom);
        const int32_t width = mask->InkWidth(), height = mask->inkBottom - mask->inkTop;
        ASSERT_EQ(mask->coverage.size(), size_t(width) * size_t(height));
        if (width == 0)
            continue;
        auto at = [&](int32_t x, int32_t y) { return mask->coverage[size_t(y) * size_t(width) + size_t(x)]; };
        bool firstRow = false, lastRow = false, firstColumn = false, lastColumn = false;
        for (int32_t x = 0; x < width; ++x) {
            firstRow = firstRow || at(x, 0) != 0;
            lastRow = lastRow || at(x, height - 1) != 0;
        }
        for (int32_t y = 0; y < height; ++y) {
            firstColumn = firstColumn || at(0, y) != 0;
            lastColumn = lastColumn || at(width - 1, y) != 0;
        }
        EXPECT_TRUE(firstRow && lastRow && firstColumn && lastColumn);
    }
}

TEST(GlyphCache, TakesTheOutlinePathWhereAMaskCannotStandIn) {
    CacheScope scope;
    const float turn = 0.5f;  // radians
    struct Case {
        const char* what;
        Matrix ctm;
        float x;
        size_t budget;
    };
    const Case cases[] = {
        {"turned", Matrix(std::cos(turn), std::sin(turn), -std::sin(turn), std::cos(turn), 40, -60), 3.0f,
         SwGlyphCache::kDefaultBudget},
        {"skewed", Matrix(1, 0, 0.3f, 1, 0, 0), 3.0f, SwGlyphCache::kDefaultBudget},
        {"off the quarter-pixel grid", Matrix(), 3.1f, SwGlyphCache::kDefaultBudget},
        {"cache off", Matrix(), 3.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwGlyphCache::Instance().SetBudget(c.budget);
        const std::vector<GlyphItem> run = Line(14.0f, c.x, 40.0f);
        const SwGlyphCache::Stats before = SwGlyphCache::Instance().GetStats();
        const Image outline = Draw(run, kBlack, false, c.ctm);
        const Image glyphs = Draw(run, kBlack, true, c.ctm);
        EXPECT_EQ(glyphs.pixels, outline.pixels);
        const SwGlyphCache::Stats after = SwGlyphCache::Instance().GetStats();
        EXPECT_EQ(after.entries, before.entries);
        EXPECT_NE(std::count(outline.pixels.begin(), outline.pixels.end(), kWhite), ptrdiff_t(outline.pixels.size()));
    }
}

TEST(GlyphCache, OverlappingGlyphsAreFilledAsTheirUnion) {
    CacheScope scope;
    // A glyph struck twice, a quarter pixel apart: masks would add up where
    // the outlines' union covers a pixel once.
    const float s = 20.0f / kEm;
    const std::vector<GlyphItem> run{GlyphItem{Tee(), Matrix(s, 0, 0, -s, 10.0f, 40.0f)},
                                     GlyphItem{Tee(), Matrix(s, 0, 0, -s, 10.25f, 40.0f)}};
    EXPECT_EQ(Draw(run, kHalfBlue, true).pixels, Draw(run, kHalfBlue, false).pixels);
}

TEST(GlyphCache, HugeGlyphsAndChangingTransformsKeepMemoryBounded) {
    CacheScope scope;
    // 10,000 pixels to the em: far beyond a mask, drawn from its outline.
    const std::vector<GlyphItem> huge{GlyphItem{Ring(), Matrix(10.0f, 0, 0, -10.0f, -2000.0f, 5000.0f)}};
    EXPECT_EQ(Draw(huge, kBlack, true, Matrix(), 64, 64).pixels, Draw(huge, kBlack, false, Matrix(), 64, 64).pixels);
    EXPECT_EQ(SwGlyphCache::Instance().GetStats().entries, 0u);
    // A transform that changes with every glyph: every glyph a new mask, the
    // budget holding.
    const size_t budget = size_t(256) << 10;
    SwGlyphCache::Instance().SetBudget(budget);
    std::vector<GlyphItem> run;
    for (int i = 0; i < 2000; ++i) {
        const float s = (8.0f + 0.01f * static_cast<float>(i)) / kEm;
        run.push_back(GlyphItem{Ring(), Matrix(s, 0, 0, -s, 2.0f + static_cast<float>(i % 30) * 10.0f, 20.0f)});
    }
    Draw(run, kBlack, true);
    const SwGlyphCache::Stats stats = SwGlyphCache::Instance().GetStats();
    EXPECT_LE(stats.bytes, budget);
    EXPECT_GT(stats.entries, 0u);
}

// A run that starts with glyphs the thread's table of recent masks holds,
// then brings more new masks than the table holds, under a budget that
// keeps only a few: the table starts afresh during the run and the cache
// lets go of the first glyphs' masks, which the run still composites from,
// as it does with the cache keeping them all.
TEST(GlyphCache, ARunKeepsTheMasksItsThreadsTableLetGo) {
    CacheScope scope;
    constexpr int kColumns = 36, kRows = 24, kCell = 60, kKnown = 3;
    const std::shared_ptr<Geometry> ring = Ring();
    std::vector<GlyphItem> run;
    for (int i = 0; i < kColumns * kRows; ++i) {
        // About 56 pixels to the ring, a little larger each glyph: every
        // glyph a mask of its own, each in a cell of its own.
        const float s = (100.0f + 0.01f * static_cast<float>(i)) / kEm;
        run.push_back(GlyphItem{ring, Matrix(s, 0, 0, -s, 2.0f + static_cast<float>(i % kColumns * kCell),
                                             56.0f + static_cast<float>(i / kColumns * kCell))});
    }
    const std::vector<GlyphItem> known(run.begin(), run.begin() + kKnown);
    auto draw = [&](const std::vector<GlyphItem>& glyphs) {
        return Draw(glyphs, kBlack, true, Matrix(), kColumns * kCell, kRows * kCell);
    };
    draw(known);
    const Image kept = draw(run);
    ASSERT_GE(SwGlyphCache::Instance().GetStats().entries, run.size());
    SwGlyphCache::Instance().Purge();
    // Two masks of this size a shard.
    const size_t budget = size_t(128) << 10;
    SwGlyphCache::Instance().SetBudget(budget);
    draw(known);
    const Image letGo = draw(run);
    EXPECT_LE(SwGlyphCache::Instance().GetStats().bytes, budget);
    EXPECT_EQ(std::count(letGo.pixels.begin(), letGo.pixels.end(), kWhite),
              std::count(kept.pixels.begin(), kept.pixels.end(), kWhite));
    EXPECT_TRUE(letGo.pixels == kept.pixels);
}

// A mask kept costs its coverage, not its outline: a triangle drawn with its
// edges cut into thousands of points takes the room of the plain one. The
// outline made again from the same points is known for it; one point moved
// by a float's last bit is another glyph.
TEST(GlyphCache, AKeptMaskCostsItsCoverageNotItsOutline) {
    auto triangle = [](int cuts, float nudge) {
        auto glyph = std::make_shared<Geometry>();
        const Point<float> corners[] = {Point<float>(0, 0), Point<float>(600, 0), Point<float>(300, 600)};
        glyph->BeginFigure(corners[0]);
        for (int edge = 0; edge < 3; ++edge) {
            const Point<float> a = corners[edge], b = corners[(edge + 1) % 3];
            for (int i = 1; i <= cuts; ++i) {
                const float t = static_cast<float>(i) / static_cast<float>(cuts);
                glyph->LineTo(Point<float>(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t));
            }
        }
        glyph->LineTo(Point<float>(std::nextafter(300.0f, 400.0f) * nudge + 300.0f * (1.0f - nudge), 300));
        glyph->EndFigureClose();
        return glyph;
    };
    const Matrix size(0.02f, 0, 0, -0.02f, 0, 0);
    constexpr int kFewCuts = 1, kManyCuts = 4000;
    size_t cost[2] = {};
    for (const int cuts : {kFewCuts, kManyCuts}) {
        SwGlyphCache cache;
        const auto glyph = triangle(cuts, 0.0f);
        ASSERT_NE(cache.Get(*glyph, size), nullptr);
        cost[cuts == kManyCuts] = cache.GetStats().bytes;
        ASSERT_NE(cache.Get(*triangle(cuts, 0.0f), size), nullptr);
        EXPECT_EQ(cache.GetStats().hits, 1u) << cuts;
        ASSERT_NE(cache.Get(*triangle(cuts, 1.0f), size), nullptr);
        EXPECT_EQ(cache.GetStats().misses, 2u) << cuts;
    }
    EXPECT_GT(cost[0], 0u);
    EXPECT_EQ(cost[1], cost[0]);
}

// A mask outlives the geometry it was drawn from (a glyph's outline is let
// go long before its masks are) and keeps none of it, yet the same outline
// built again, at either the thread's table or its shard, is known for it.
TEST(GlyphCache, AnOutlineBuiltAgainFindsTheMaskOfOneThatWent) {
    SwGlyphCache cache;
    const Matrix size(0.03f, 0, 0, -0.03f, 0.25f, 0);
    const std::shared_ptr<const GlyphMask> first = cache.Get(*Ring(), size);
    ASSERT_NE(first, nullptr);
    // Again from this thread's table; and, in another cache, from its shard
    // on a thread whose table never held it.
    const std::shared_ptr<Geometry> again = Ring();
    EXPECT_EQ(cache.Get(*again, size), first);
    EXPECT_EQ(cache.Get(*Ring(), size), first);
    EXPECT_EQ(cache.GetStats().hits, 2u);
    EXPECT_EQ(cache.GetStats().misses, 1u);
    SwGlyphCache other;
    const auto elsewhere = other.Get(*Ring(), size);
    std::thread([&] { EXPECT_EQ(other.Get(*Ring(), size), elsewhere); }).join();
    EXPECT_EQ(other.GetStats().hits, 1u);
}

TEST(GlyphCache, BudgetBoundsMemoryAndEvictsTheLeastRecentlyUsed) {
    SwGlyphCache cache;
    const std::shared_ptr<Geometry> hot = Ring();
    const Matrix hotSize(0.012f, 0, 0, -0.012f, 0, 0);
    // A font of 65,535 glyphs drawn once each, with room for a few hundred.
    const size_t budget = size_t(64) << 10;
    cache.SetBudget(budget);
    constexpr int kGlyphs = 65535;
    uint64_t hotUses = 0;
    for (int i = 0; i < kGlyphs; ++i) {
        auto glyph = std::make_shared<Geometry>();
        glyph->BeginFigure(Point<float>(0, 0));
        glyph->LineTo(Point<float>(static_cast<float>(i % 500), 600));
        glyph->LineTo(Point<float>(600, static_cast<float>(i / 500)));
        glyph->EndFigureClose();
        ASSERT_NE(cache.Get(*glyph, Matrix(0.008f, 0, 0, -0.008f, 0.25f, 0)), nullptr);
        // The glyph in use all along stays, however many come and go.
        if (i % 8 == 0) {
            ASSERT_NE(cache.Get(*hot, hotSize), nullptr);
            ++hotUses;
        }
        ASSERT_LE(cache.GetStats().bytes, budget);
    }
    const SwGlyphCache::Stats stats = cache.GetStats();
    EXPECT_EQ(stats.hits, hotUses - 1);
    EXPECT_EQ(stats.misses, uint64_t(kGlyphs) + 1);
    // A budget of one byte keeps nothing and still gives masks; 0 as well.
    for (const size_t tiny : {size_t(1), size_t(0)}) {
        cache.SetBudget(tiny);
        EXPECT_EQ(cache.GetStats().entries, 0u);
        const auto mask = cache.Get(*hot, hotSize);
        ASSERT_NE(mask, nullptr);
        EXPECT_GT(mask->width * mask->height, 0);
        EXPECT_EQ(cache.GetStats().bytes, 0u);
    }
}

// The masks kept follow the pages being drawn: a letter the last pages
// did not draw goes however much budget is left, one drawn on every page
// stays, and a letter that comes back is drawn again.
TEST(GlyphCache, KeepsTheMasksOfThePagesBegunLast) {
    SwGlyphCache cache;
    const std::shared_ptr<Geometry> everyPage = Ring();
    const Matrix size(0.012f, 0, 0, -0.012f, 0, 0);
    auto letter = [](int i) {
        auto glyph = std::make_shared<Geometry>();
        glyph->BeginFigure(Point<float>(0, 0));
        glyph->LineTo(Point<float>(static_cast<float>(10 + i), 600));
        glyph->LineTo(Point<float>(600, 0));
        glyph->EndFigureClose();
        return glyph;
    };
    constexpr int kFirstPageLetters = 50;
    std::vector<std::shared_ptr<Geometry>> firstPage;
    cache.PageBegun();
    for (int i = 0; i < kFirstPageLetters; ++i) {
        firstPage.push_back(letter(i));
        ASSERT_NE(cache.Get(*firstPage.back(), size), nullptr);
    }
    ASSERT_NE(cache.Get(*everyPage, size), nullptr);
    // Each later page draws the common letter and one of its own, until
    // the first page is past the pages kept, the lag a mark may have and a
    // whole round after them.
    constexpr int kLaterPages =
        static_cast<int>(SwGlyphCache::kPagesKept + SwGlyphCache::kMarkSlack + SwGlyphCache::kAgingRound);
    for (int page = 0; page < kLaterPages; ++page) {
        cache.PageBegun();
        ASSERT_NE(cache.Get(*everyPage, size), nullptr);
        ASSERT_NE(cache.Get(*letter(kFirstPageLetters + page), size), nullptr);
    }
    const SwGlyphCache::Stats kept = cache.GetStats();
    // The common letter and at least the letters of the pages kept stay;
    // of the first page nothing does.
    EXPECT_GE(kept.entries, size_t(SwGlyphCache::kPagesKept) + 1);
    EXPECT_LE(kept.entries, size_t(kLaterPages) + 1);
    EXPECT_EQ(kept.hits, uint64_t(kLaterPages));
    EXPECT_LT(kept.bytes, cache.GetBudget());
    // Drawn again on a thread of its own (whose recent masks are none of
    // this one's), every letter of the first page is a miss, the common
    // letter a hit.
    std::thread([&] {
        for (const auto& glyph : firstPage)
            ASSERT_NE(cache.Get(*glyph, size), nullptr);
        ASSERT_NE(cache.Get(*everyPage, size), nullptr);
    }).join();
    EXPECT_EQ(cache.GetStats().misses, kept.misses + kFirstPageLetters);
    EXPECT_EQ(cache.GetStats().hits, kept.hits + 1);
}

// Thousands of letters kept, every other one then left undrawn until it
// ages out: each shard's index lets go of entries all through its clusters
// of keys while it keeps growing, and every letter still kept is found by a
// thread of its own, every letter gone is drawn anew, and what the cache
// says it keeps is the kept half.
TEST(GlyphCache, MasksLeftInTheMiddleOfTheIndexAreAllFoundAfterOthersAge) {
    SwGlyphCache cache;
    const Matrix size(0.012f, 0, 0, -0.012f, 0, 0);
    constexpr int kLetters = 6000;
    std::vector<std::shared_ptr<Geometry>> letters;
    for (int i = 0; i < kLetters; ++i)
        letters.push_back(Letter(static_cast<float>(10 + i % 400), static_cast<float>(i / 400)));
    cache.PageBegun();
    for (const auto& glyph : letters)
        ASSERT_NE(cache.Get(*glyph, size), nullptr);
    constexpr int kLaterPages =
        static_cast<int>(SwGlyphCache::kPagesKept + SwGlyphCache::kMarkSlack + SwGlyphCache::kAgingRound);
    for (int page = 0; page < kLaterPages; ++page) {
        cache.PageBegun();
        for (int i = 0; i < kLetters; i += 2)
            ASSERT_NE(cache.Get(*letters[size_t(i)], size), nullptr);
    }
    const SwGlyphCache::Stats before = cache.GetStats();
    ASSERT_EQ(before.misses, uint64_t(kLetters));
    EXPECT_EQ(before.entries, size_t(kLetters / 2));
    std::thread([&] {
        for (const auto& glyph : letters)
            ASSERT_NE(cache.Get(*glyph, size), nullptr);
    }).join();
    const SwGlyphCache::Stats after = cache.GetStats();
    EXPECT_EQ(after.hits, before.hits + kLetters / 2);
    EXPECT_EQ(after.misses, before.misses + kLetters / 2);
    EXPECT_EQ(after.entries, size_t(kLetters));
}

// A letter drawn once and then not again goes from the thread's recent
// masks as it goes from the cache, though no other glyph came to its place
// there: nothing holds its mask once the pages it idled through are past.
// A mask handed out inside a held run stays whole to the run's end however
// many pages are begun meanwhile.
TEST(GlyphCache, AThreadsRecentMasksLetGoOfLettersItNoLongerDraws) {
    SwGlyphCache cache;
    const Matrix size(0.012f, 0, 0, -0.012f, 0, 0);
    const std::shared_ptr<Geometry> once = Ring(), everyPage = Tee();
    cache.PageBegun();
    std::weak_ptr<const GlyphMask> onceMask = cache.Get(*once, size);
    ASSERT_FALSE(onceMask.expired());
    constexpr int kLaterPages = static_cast<int>(SwGlyphCache::kFrontPagesIdle + SwGlyphCache::kAgingRound);
    for (int page = 0; page < kLaterPages; ++page) {
        cache.PageBegun();
        ASSERT_NE(cache.Get(*everyPage, size), nullptr);
    }
    EXPECT_TRUE(onceMask.expired());
    EXPECT_EQ(cache.GetStats().hits, uint64_t(kLaterPages - 1));

    const std::shared_ptr<const GlyphMask> expected = SwGlyphCache::Rasterize(*once, size);
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(cache.Get(*once, size), nullptr);
    {
        SwGlyphCache::HeldRun run;
        std::shared_ptr<const GlyphMask> keep;
        const GlyphMask* held = cache.GetHeld(*once, size, keep);
        ASSERT_NE(held, nullptr);
        for (int page = 0; page < kLaterPages; ++page) {
            cache.PageBegun();
            std::shared_ptr<const GlyphMask> other;
            ASSERT_NE(cache.GetHeld(*everyPage, size, other), nullptr);
        }
        EXPECT_TRUE(held->coverage == expected->coverage);
    }
}

// A mask's mark of its last page moves only once it lags far enough, yet a
// letter drawn on any of the last kPagesKept pages stays: letters drawn on
// the first page and again a few pages later (their marks still at the
// first) are all found by another thread kPagesKept - 1 pages after that.
TEST(GlyphCache, ALetterDrawnOnAnyOfThePagesKeptStaysThoughItsMarkLags) {
    SwGlyphCache cache;
    const Matrix size(0.012f, 0, 0, -0.012f, 0, 0);
    // Enough letters that every shard holds some, whichever page ages it.
    constexpr int kLetters = 64;
    std::vector<std::shared_ptr<Geometry>> letters;
    for (int i = 0; i < kLetters; ++i)
        letters.push_back(Letter(static_cast<float>(10 + i), 0));
    auto drawAll = [&] {
        for (const auto& glyph : letters)
            ASSERT_NE(cache.Get(*glyph, size), nullptr);
    };
    cache.PageBegun();
    drawAll();
    for (uint32_t page = 1; page < SwGlyphCache::kMarkSlack; ++page)
        cache.PageBegun();
    drawAll();
    for (uint32_t page = 1; page < SwGlyphCache::kPagesKept; ++page)
        cache.PageBegun();
    const SwGlyphCache::Stats before = cache.GetStats();
    ASSERT_EQ(before.misses, uint64_t(kLetters));
    std::thread(drawAll).join();
    EXPECT_EQ(cache.GetStats().misses, before.misses);
    EXPECT_EQ(cache.GetStats().hits, before.hits + kLetters);
}

// What a thread looked up last answers again only for its own cache and
// only until that cache is purged or its budget set: each case counts where
// a lookup came from.
TEST(GlyphCache, AThreadsRecentMasksAnswerForTheirCacheUntilItIsPurged) {
    const std::shared_ptr<Geometry> ring = Ring();
    const Matrix m(0.012f, 0, 0, -0.012f, 0.25f, 0);
    std::optional<SwGlyphCache> a(std::in_place);
    SwGlyphCache b;
    auto counts = [](const SwGlyphCache& c) { return std::make_pair(c.GetStats().hits, c.GetStats().misses); };
    ASSERT_NE(a->Get(*ring, m), nullptr);
    ASSERT_NE(a->Get(*ring, m), nullptr);
    EXPECT_EQ(counts(*a), std::make_pair(uint64_t(1), uint64_t(1)));
    // Another cache has not got it, whatever this thread drew.
    ASSERT_NE(b.Get(*ring, m), nullptr);
    EXPECT_EQ(counts(b), std::make_pair(uint64_t(0), uint64_t(1)));
    a->Purge();
    ASSERT_NE(a->Get(*ring, m), nullptr);
    EXPECT_EQ(counts(*a), std::make_pair(uint64_t(1), uint64_t(2)));
    // A budget too small for this mask keeps it nowhere, in the shards or
    // in front, though lookups still count.
    a->SetBudget(1024);
    ASSERT_NE(a->Get(*ring, m), nullptr);
    ASSERT_NE(a->Get(*ring, m), nullptr);
    EXPECT_EQ(counts(*a), std::make_pair(uint64_t(1), uint64_t(4)));
    // A cache made where an old one was starts empty.
    a.reset();
    a.emplace();
    ASSERT_NE(a->Get(*ring, m), nullptr);
    EXPECT_EQ(counts(*a), std::make_pair(uint64_t(0), uint64_t(1)));
}

TEST(GlyphCacheThreads, EveryLookupOfEightThreadsIsCountedOnceAndGivesTheSameMask) {
    SwGlyphCache cache;
    const std::vector<GlyphItem> run = Line(11.0f, 2.25f, 40.0f, 24);
    // The glyph's size and shape with its origin's phase, as a run looks it up.
    auto phased = [](const Matrix& f) {
        return Matrix(f.m11, f.m12, f.m21, f.m22, f.dx - std::floor(f.dx), f.dy - std::floor(f.dy));
    };
    std::vector<std::shared_ptr<GlyphMask>> expected;
    for (const GlyphItem& g : run)
        expected.push_back(SwGlyphCache::Rasterize(*g.outline, phased(g.matrix)));
    constexpr int kThreads = 8, kRounds = 300;
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r)
                for (size_t i = 0; i < run.size(); ++i) {
                    const auto mask = cache.Get(*run[i].outline, phased(run[i].matrix));
                    if (!mask || mask->coverage != expected[i]->coverage || mask->left != expected[i]->left ||
                        mask->top != expected[i]->top)
                        ++wrong;
                }
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(wrong.load(), 0);
    const SwGlyphCache::Stats stats = cache.GetStats();
    EXPECT_EQ(stats.hits + stats.misses, uint64_t(kThreads) * kRounds * run.size());
    // Each distinct glyph is drawn at most once by each thread.
    EXPECT_LE(stats.misses, uint64_t(kThreads) * run.size());
    EXPECT_GT(stats.hits, 0u);
}

// Threads drawing the same letter share its mask but not its count: a count
// every drawing thread writes at each hit costs more than the lookup itself.
// A mask handed out stays whole while it is held, through a purge.
TEST(GlyphCacheThreads, HitsOfTwoThreadsShareTheMaskButNotItsCount) {
    SwGlyphCache cache;
    const std::shared_ptr<Geometry> ring = Ring();
    const Matrix m(0.012f, 0, 0, -0.012f, 0.25f, 0);
    const std::shared_ptr<GlyphMask> expected = SwGlyphCache::Rasterize(*ring, m);
    auto hitTwice = [&] {
        cache.Get(*ring, m);
        return cache.Get(*ring, m);
    };
    const std::shared_ptr<const GlyphMask> here = hitTwice();
    std::shared_ptr<const GlyphMask> there;
    std::thread([&] { there = hitTwice(); }).join();
    ASSERT_NE(here, nullptr);
    ASSERT_NE(there, nullptr);
    EXPECT_EQ(here.get(), there.get());
    const bool sameCount = !here.owner_before(there) && !there.owner_before(here);
    EXPECT_FALSE(sameCount);
    EXPECT_EQ(cache.GetStats().hits, 3u);
    cache.Purge();
    const std::shared_ptr<const GlyphMask> again = cache.Get(*ring, m);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(here->coverage, expected->coverage);
    EXPECT_EQ(there->coverage, expected->coverage);
    EXPECT_EQ(again->coverage, expected->coverage);
}

TEST(GlyphCacheThreads, EightThreadsWithPurgesDrawWhatOneDraws) {
    CacheScope scope;
    const std::vector<GlyphItem> run = Line(11.0f, 2.25f, 40.0f, 24);
    const Image reference = Draw(run, kBlack, true);
    std::atomic<bool> done{false};
    std::thread purger([&] {
        std::minstd_rand random(7);
        while (!done) {
            switch (random() % 3) {
                case 0: SwGlyphCache::Instance().Purge(); break;
                case 1: SwGlyphCache::Instance().SetBudget(1); break;
                default: SwGlyphCache::Instance().SetBudget(SwGlyphCache::kDefaultBudget); break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
        }
    });
    constexpr int kThreads = 8, kRounds = 20;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r)
                if (Draw(run, kBlack, true).pixels != reference.pixels)
                    ++mismatches;
        });
    for (auto& w : workers)
        w.join();
    done = true;
    purger.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Lookups that miss their thread's recent masks take the shards' locks,
// shared for hits and exclusive for insertions, while purges and budget
// changes hold every shard in turn for their whole eviction: a waiter that
// slept through its holder's release would hang here, and a lock that let a
// reader in beside a writer would hand out masks freed under it.
TEST(GlyphCacheThreads, ContendedShardsHandOutWhatOneThreadRasterises) {
    SwGlyphCache cache;
    const std::shared_ptr<Geometry> shapes[] = {Ring(), Tee(), Triangle()};
    // More sizes and phases than a thread's recent masks hold for long.
    constexpr int kSizes = 40, kPhases = 4;
    struct Case {
        std::shared_ptr<Geometry> outline;
        Matrix m;
        std::shared_ptr<GlyphMask> expected;
    };
    std::vector<Case> cases;
    for (int size = 0; size < kSizes; ++size)
        for (int phase = 0; phase < kPhases; ++phase)
            for (const auto& shape : shapes) {
                const float s = (6.0f + 0.5f * static_cast<float>(size)) / kEm;
                const Matrix m(s, 0, 0, -s, 0.25f * static_cast<float>(phase), 0);
                cases.push_back({shape, m, SwGlyphCache::Rasterize(*shape, m)});
            }
    std::atomic<bool> done{false};
    std::atomic<int> purges{0};
    std::thread purger([&] {
        std::minstd_rand random(11);
        while (!done) {
            if (random() % 2)
                cache.Purge();
            else
                cache.SetBudget(random() % 3 ? SwGlyphCache::kDefaultBudget : 4096);
            ++purges;
        }
    });
    constexpr int kThreads = 8, kRounds = 6;
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r)
                for (size_t i = 0; i < cases.size(); ++i) {
                    // Each thread walks the cases from its own place.
                    const Case& c = cases[(i * 7 + static_cast<size_t>(t) * 31) % cases.size()];
                    const auto mask = cache.Get(*c.outline, c.m);
                    if (!mask || mask->coverage != c.expected->coverage || mask->left != c.expected->left ||
                        mask->top != c.expected->top)
                        ++wrong;
                }
        });
    for (auto& w : workers)
        w.join();
    done = true;
    purger.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(purges.load(), 0);
    const SwGlyphCache::Stats stats = cache.GetStats();
    EXPECT_EQ(stats.hits + stats.misses, uint64_t(kThreads) * kRounds * cases.size());
}

}  // namespace
