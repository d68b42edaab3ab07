// Scenes printed on cairo PDF and PostScript pages, read back by the
// readers, against the software back end.
#include "FontTestSupport.h"
#include "PrintSceneSupport.h"

#include <Graphics/Bitmap.h>
#include <Graphics/Font.h>
#include <Graphics/Gradient.h>
#include <Graphics/SwTriMesh.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Graphics;
using namespace PrintSceneTest;

namespace {

constexpr int kPage = 72;  // pdftoppm and gs resolution: one pixel a point

// The colour is 0xAARRGGBB and not premultiplied by the caller: 0x80E04010 is an orange at about
// half alpha.
std::shared_ptr<SolidBrush> Solid(uint32_t argb) { return std::make_shared<SolidBrush>(argb); }

// Overlaps opaque and translucent shapes, with translucency given in both ways, through the
// colour's alpha and through the brush's opacity.
void Fills(RenderTarget& t) {
    t.FillRectangle(Rect<float>(10, 10, 140, 90), Solid(0xFF2060C0u));
    t.FillEllipse(Rect<float>(80, 40, 220, 180), Solid(0x80E04010u));
    auto translucent = Solid(0xFF10A040u);
    translucent->SetOpacity(0.4f);
    t.FillRoundRectangle(Rect<float>(160, 20, 290, 120), 15, 15, translucent);
    StrokeParameters p;
    t.StrokeEllipse(Rect<float>(20, 110, 150, 190), Solid(0xC0302080u), 6.0f, p);
    // Both fill rules on one self-overlapping figure.
    for (int rule = 0; rule < 2; ++rule) {
        auto star = std::make_shared<Geometry>();
        star->SetFillRule(rule ? FillRule::EvenOdd : FillRule::NonZero);
        // The two stars stand side by side, centred at x 200 and 260.
        const float cx = 200.0f + 60 * float(rule), cy = 155;
        for (int i = 0; i < 5; ++i) {
            // Each step turns 4π/5, or 144 degrees, so the line skips a corner and crosses itself;
            // five steps make two full turns. The middle therefore has winding number 2, which
            // NonZero fills and EvenOdd leaves empty. The -π/2 puts the first point at the top.
            const float a = float(i) * 4.0f * 3.14159265f / 5.0f - 1.5707963f;
            Point<float> q(cx + 28 * std::cos(a), cy + 28 * std::sin(a));
            if (i == 0)
                star->BeginFigure(q);
            else
                star->LineTo(q);
        }
        star->EndFigureClose();
        t.FillGeometry(star, Solid(0xFF602090u));
    }
}

// Nests clips of three kinds and then undoes them step by step, with a fill after each PopState to
// show which clip is still in force.
void Clips(RenderTarget& t) {
    t.PushState();
    t.ClipEllipse(Rect<float>(20, 20, 200, 180));
    t.FillRectangle(Rect<float>(0, 0, 300, 200), Solid(0xFF40A0E0u));
    t.PushState();
    // Adds to the ellipse rather than replacing it: the fill below shows only where both overlap.
    t.ClipRectangle(Rect<float>(60, 40, 260, 120));
    t.FillRectangle(Rect<float>(0, 0, 300, 200), Solid(0xFFE0A020u));
    auto ring = std::make_shared<Geometry>();
    // With even-odd, the inner rectangle is a hole, so the dark fill must leave x 130 to 210, y 65
    // to 95 alone.
    ring->SetFillRule(FillRule::EvenOdd);
    ring->Rectangle(Rect<float>(100, 50, 240, 110));
    ring->Rectangle(Rect<float>(130, 65, 210, 95));
    t.ClipGeometry(ring);
    t.FillRectangle(Rect<float>(0, 0, 300, 200), Solid(0xA0202020u));
    t.PopState();
    // The rectangle and the ring are gone, the ellipse is not: the bar spans the page but must be
    // cut at the ellipse.
    t.FillRectangle(Rect<float>(0, 130, 300, 140), Solid(0xFF000000u));
    t.PopState();
    // Lies wholly right of the ellipse, which ends at x 200, so it appears only if the last clip
    // was really removed.
    t.FillRectangle(Rect<float>(250, 150, 290, 190), Solid(0xFF00A000u));
}

void Layers(RenderTarget& t) {
    t.FillRectangle(Rect<float>(0, 0, 300, 200), Solid(0xFFF0E0C0u));
    LayerParameters layer;
    layer.bounds = Rect<float>(0, 0, 300, 200);
    // The opacity applies to the finished group. Where the two opaque rectangles overlap, only the
    // second may show through at half strength; fading each by itself would mix both.
    layer.opacity = 0.5f;
    layer.isolated = true;
    t.BeginLayer(layer);
    t.FillRectangle(Rect<float>(20, 20, 160, 140), Solid(0xFF2040C0u));
    t.FillRectangle(Rect<float>(100, 60, 240, 180), Solid(0xFFC02040u));
    LayerParameters inner = layer;
    // The first ellipse below reaches 10 units past these bounds on every side, so the comparison
    // covers how the back ends treat a layer's bounds.
    inner.bounds = Rect<float>(150, 10, 290, 100);
    inner.opacity = 0.6f;
    t.BeginLayer(inner);
    t.FillEllipse(Rect<float>(140, 0, 300, 110), Solid(0xFF10A010u));
    t.FillEllipse(Rect<float>(200, 30, 280, 90), Solid(0xFF000000u));
    // The inner group joins the outer at 0.6, and the outer then joins the page at 0.5, so the
    // inner colours end up at 0.3.
    t.EndLayer();
    t.EndLayer();
}

// Each tile: a backdrop of two colours, then a source of two colours in the
// mode. The backdrops avoid black and white, where the readers differ.
void BlendTiles(RenderTarget& t, const std::vector<int>& modes) {
    for (int mode : modes) {
        // The mode's number alone places its tile, eight to a row: mode 11 goes to x 120, y 50.
        // Modes 0 to 15 fill 320 x 100, the page size both blend scenes use.
        const float x = float(mode % 8) * 40.0f, y = float(mode / 8) * 50.0f;
        // The previous tile left its own mode set, and the backdrop must be painted plainly.
        t.SetBlendMode(BlendMode::Normal);
        t.FillRectangle(Rect<float>(x, y, x + 40, y + 25), Solid(0xFF3080C0u));
        t.FillRectangle(Rect<float>(x, y + 25, x + 40, y + 50), Solid(0xFFD0A040u));
        t.SetBlendMode(static_cast<BlendMode::Enum>(mode));
        // The sources run across both backdrop halves, so each tile holds four pairs of colours,
        // with a rim of bare backdrop.
        t.FillRectangle(Rect<float>(x + 5, y + 5, x + 20, y + 45), Solid(0xFFA03070u));
        t.FillRectangle(Rect<float>(x + 20, y + 5, x + 35, y + 45), Solid(0xFF60C090u));
    }
    t.SetBlendMode(BlendMode::Normal);
}

// pdftoppm's Hue and Saturation differ from ISO 32000's formulas (by up
// to 73, measured; mutool draw agrees with the software back end), so
// they are read by mutool.
void BlendModes(RenderTarget& t) { BlendTiles(t, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15}); }
// The two modes the list above leaves out, so that the two scenes together cover 0 to 15.
void HueSaturation(RenderTarget& t) { BlendTiles(t, {12, 13}); }

// Builds a small square bitmap with a fixed pattern in the given format, so both back ends start
// from the same bytes on each call.
std::shared_ptr<Bitmap> FormatBitmap(PixelFormat::Enum format, int side) {
    auto bitmap = std::make_shared<Bitmap>(Size<int>(side, side), format, 72.0f, 72.0f);
    const int bits = PixelFormat::GetBitsPerPixel(format);
    // Rows are rounded up to whole bytes: a side of 4 takes 1 byte at 1 bit a pixel and 12 at 24.
    const int stride = (side * bits + 7) / 8;
    std::vector<uint8_t> bytes(size_t(stride) * side, 0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Kept modulo 256, which scatters the values: x 3, y 3 gives 441, stored as 185.
            const uint8_t v = uint8_t(37 * x + 71 * y + 13 * x * y);
            uint8_t* row = &bytes[size_t(y) * stride];
            switch (bits) {
            case 1:
                // The leftmost pixel is the highest bit. The first row of a side of 4 sets x 0 and
                // 3, which is 0x90.
                if ((x + y) % 3 == 0)
                    row[x / 8] |= uint8_t(0x80u >> (x % 8));
                break;
            // Palette indexes must stay below the four entries set further down; L8 takes the
            // value itself as its grey.
            case 8: row[x] = format == PixelFormat::P8 ? uint8_t((x + 2 * y) % 4) : v; break;
            case 24:
                row[3 * x] = v;
                row[3 * x + 1] = uint8_t(255 - v);
                row[3 * x + 2] = uint8_t(v * 3);
                break;
            case 32: {
                // Alpha alternates like a chessboard between 128 and 255, except in XRGB8, which
                // is opaque throughout.
                const uint8_t a = format == PixelFormat::XRGB8 ? 255 : uint8_t(128 + 127 * ((x + y) % 2));
                uint8_t r = uint8_t(v * 3), g = uint8_t(255 - v), b = v;
                // The premultiplied format stores colours already scaled by alpha: 200 at alpha
                // 128 becomes 100. A channel above its alpha would not be a valid premultiplied
                // pixel.
                if (format == PixelFormat::ARGB8p) {
                    r = uint8_t(r * a / 255);
                    g = uint8_t(g * a / 255);
                    b = uint8_t(b * a / 255);
                }
                row[4 * x] = b;
                row[4 * x + 1] = g;
                row[4 * x + 2] = r;
                row[4 * x + 3] = a;
                break;
            }
            }
        }
    bitmap->CopyFromMemory(nullptr, bytes.data(), stride, stride);
    // Only the indexed formats get a palette; P1 can reach just its first two colours.
    if (format == PixelFormat::P8 || format == PixelFormat::P1) {
        const uint32_t colours[] = {0xFFC02020u, 0xFF20A040u, 0xFF2040C0u, 0xFFE0C020u};
        bitmap->SetPalette(std::make_shared<Palette>(colours, 4));
    }
    return bitmap;
}

const PixelFormat::Enum kImageFormats[] = {PixelFormat::RGB8, PixelFormat::ARGB8p, PixelFormat::ARGB8,
                                           PixelFormat::XRGB8, PixelFormat::P8,     PixelFormat::L8,
                                           PixelFormat::P1,   PixelFormat::L1};

void Bitmaps(RenderTarget& t) {
    // Nearest sampling keeps enlarged pixels as flat squares. At scale 8, each has a 4 x 4 core
    // beyond NearEdges' reach, where the strict inner bar applies; smoothing would leave no such
    // core.
    t.SetInterpolationMode(InterpolationMode::Nearest);
    int column = 0;
    for (PixelFormat::Enum format : kImageFormats) {
        auto bitmap = FormatBitmap(format, 4);
        const float x = 6.0f + 40.0f * float(column++);
        const float scales[] = {1, 4, 8};
        float y = 6;
        for (float scale : scales) {
            t.PushState();
            t.TranslateTransform(x, y);
            t.ScaleTransform(scale, scale);
            t.DrawBitmap(bitmap, 1.0f);
            t.PopState();
            // Each row starts 6 below the last: y is 6, 16 and 38 for the three scales, and 76 for
            // the translucent copy. At 8 columns of 40, the drawing ends at x 318, inside the
            // scene's 330.
            y += 4 * scale + 6;
        }
        // Translucent: drawn at an opacity.
        t.PushState();
        t.TranslateTransform(x, y);
        t.ScaleTransform(8, 8);
        t.DrawBitmap(bitmap, 0.5f);
        t.PopState();
    }
}

// The flags say whether the end colours go on beyond a and b.
std::shared_ptr<LinearGradient> Ramp(Point<float> a, Point<float> b, bool start, bool end) {
    const GradientStop stops[] = {{0.0f, 0xFF2030C0u}, {0.5f, 0xFFE0E020u}, {1.0f, 0xFFC02060u}};
    auto g = std::make_shared<LinearGradient>(stops, 3, a, b);
    g->SetExtendStart(start);
    g->SetExtendEnd(end);
    return g;
}

void LinearGradients(RenderTarget& t) {
    for (int i = 0; i < 4; ++i) {
        const float y = 5.0f + 48.0f * float(i);
        // The bits of i run through the four cases: neither end, start only, end only, both. The
        // ramp covers x 20 to 280 of a band 300 wide, so the 20 at each side show the difference.
        auto g = Ramp(Point<float>(20, 0), Point<float>(280, 0), i & 1, i & 2);
        t.PushState();
        t.ClipRectangle(Rect<float>(0, y, 300, y + 40));
        auto brush = std::make_shared<GradientBrush>(g);
        // The brush needs the target's transform given to it. Under DrawSoftware's scale of 2, the
        // ramp's ends then fall at 40 and 560, in step with the rectangle.
        brush->SetTransform(t.GetTransform());
        t.FillRectangle(Rect<float>(0, y, 300, y + 40), brush);
        t.PopState();
    }
}

void RadialGradients(RenderTarget& t) {
    const GradientStop stops[] = {{0.0f, 0xFFFFF0A0u}, {1.0f, 0xFF3010A0u}};
    // Neither end, the end only, the start only, both.
    for (int i = 0; i < 4; ++i) {
        const float x = 150.0f * float(i);
        // The centres are about 18 apart and the radii differ by 125, so the small circle lies
        // wholly inside the large one. Extending the start fills the small disc, and extending the
        // end fills what lies outside the large one, such as the strip below y 230.
        auto g = std::make_shared<RadialGradient>(stops, 2, Point<float>(x + 60, 90), 5.0f, Point<float>(x + 75, 100),
                                                  130.0f);
        g->SetExtendStart(i >= 2);
        g->SetExtendEnd(i == 1 || i == 3);
        auto brush = std::make_shared<GradientBrush>(g);
        brush->SetTransform(t.GetTransform());
        t.FillRectangle(Rect<float>(x, 0, x + 150, 280), brush);
    }
}

void Meshes(RenderTarget& t) {
    const Vertex vertices[] = {{Point<float>(10, 10), 0xFFFF2020u},
                               {Point<float>(280, 20), 0xFF20FF20u},
                               {Point<float>(20, 180), 0xFF2020FFu},
                               {Point<float>(270, 190), 0xFFFFFF20u}};
    auto mesh = std::make_shared<TriMeshGradient>(vertices, 4);
    auto brush = std::make_shared<GradientBrush>(mesh);
    brush->SetTransform(t.GetTransform());
    // The rectangle reaches past the vertices on every side, so the mesh's own outline is part of
    // the comparison; kMeshEdgeShare allows for it.
    t.FillRectangle(Rect<float>(0, 0, 300, 200), brush);
}

std::shared_ptr<Bitmap> MaskBitmap(PixelFormat::Enum format) {
    auto bitmap = std::make_shared<Bitmap>(Size<int>(60, 40), format, 72.0f, 72.0f);
    std::vector<uint8_t> bytes(60 * 40);
    // Rises by 4 a column, with 15 more in every second band of 8 rows. The largest value is 59 *
    // 4 + 15 = 251, so nothing wraps around.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            bytes[size_t(y) * 60 + x] = uint8_t(x * 4 + ((y / 8) % 2) * 15);
    bitmap->CopyFromMemory(nullptr, bytes.data(), 60, 60);
    return bitmap;
}

void Masks(RenderTarget& t) {
    t.FillRectangle(Rect<float>(0, 0, 300, 200), Solid(0xFFF0F0D0u));
    struct Mask {
        PixelFormat::Enum format;
        SoftMaskType::Enum type;
        float x;
    } masks[] = {{PixelFormat::A8, SoftMaskType::Alpha, 10}, {PixelFormat::L8, SoftMaskType::Luminosity, 150}};
    for (const Mask& m : masks) {
        // Sampled nearest, as the print context samples masks.
        auto brush = std::make_shared<BitmapBrush>(MaskBitmap(m.format), ExtendMode::Clamp, ExtendMode::Clamp,
                                                   InterpolationMode::Nearest);
        // Doubles the 60 x 40 mask and moves it to (m.x, 20), so it covers exactly the 120 x 80
        // rectangle filled below; the target's transform comes last, so that the mask follows a
        // scaled drawing.
        brush->SetTransform(Matrix(2, 0, 0, 2, m.x, 20).Then(t.GetTransform()));
        // The mask belongs to the saved state and ends with PopState, so the second mask does not
        // act on top of the first.
        t.PushState();
        t.SetOpacityMask(brush, m.type);
        t.FillRectangle(Rect<float>(m.x, 20, m.x + 120, 100), Solid(0xFF204080u));
        t.FillEllipse(Rect<float>(m.x + 20, 50, m.x + 100, 95), Solid(0x80C02020u));
        t.PopState();
    }
}

// ISO 32000-2: ColorDodge of a black backdrop is black, ColorBurn of a
// white one white, whatever the source; the sources hold the channel
// values (1 and 0) where ISO 32000-1 says otherwise.
void DodgeAndBurnExtremes(RenderTarget& t) {
    t.FillRectangle(Rect<float>(0, 0, 100, 60), Solid(0xFF000000u));
    t.FillRectangle(Rect<float>(100, 0, 200, 60), Solid(0xFFFFFFFFu));
    // The squares below reach from y 10 to 90, so each mode also meets a mid-grey backdrop, where
    // the result does depend on the source.
    t.FillRectangle(Rect<float>(0, 60, 200, 100), Solid(0xFF808080u));
    t.SetBlendMode(BlendMode::ColorDodge);
    t.FillRectangle(Rect<float>(10, 10, 90, 90), Solid(0xFFFF8000u));
    t.SetBlendMode(BlendMode::ColorBurn);
    t.FillRectangle(Rect<float>(110, 10, 190, 90), Solid(0xFF0080FFu));
    t.SetBlendMode(BlendMode::Normal);
}

void Text(RenderTarget& t) {
    // Must come before the font is made, so that its name is looked up among the test fonts.
    FontTest::UseTestFonts();
    auto font = std::make_shared<Font>(L"DejaVu Sans", FontStyle::Regular, 28.0f);
    // Without glyphs, both back ends could draw nothing and still agree.
    EXPECT_FALSE(font->GetGlyphIndexes(L"Ag").empty());
    t.TranslateTransform(10, 60);
    t.FillText(font, L"Printed text, 0123", Solid(0xFF202020u));
    // Transforms add up: the second line starts at (10, 120), and the scale makes its 28 unit font
    // 42 high. Nothing is restored, as each drawing of a scene gets a fresh target.
    t.TranslateTransform(0, 60);
    t.ScaleTransform(1.5f, 1.5f);
    t.FillText(font, L"Ag&%", Solid(0xA0C02040u));
}

enum class Reader { Pdftoppm, Mutool };

// Width and height are points on the page and pixels in the software image, which match at kPage.
// The name becomes part of file names, so it must be unique.
struct SceneCase {
    const char* name;
    Scene scene;
    int width, height;
    Tolerance tolerance;
    Reader reader = Reader::Pdftoppm;
};

// Sets the two bars that vary between scenes and keeps the default edgeDelta of 48.
Tolerance Inner(int inner, double edgeShare = 0.97) {
    Tolerance t;
    t.inner = inner;
    t.edgeShare = edgeShare;
    return t;
}

// The software back end paints mesh triangles where their pixel centres
// lie, without anti-aliasing; the readers anti-alias the patches' edges.
// Measured with mutool draw: 92.6 % of the pixels within 2 of an edge
// within 48 (1x and 2x).
constexpr double kMeshEdgeShare = 0.90;
// gs clips without anti-aliasing and keeps 4 bits of coverage: 96.8 % of
// the edge pixels of the clip scene within 48, measured.
constexpr double kPostScriptEdgeShare = 0.95;

std::vector<SceneCase> Scenes() {
    return {
        {"fills", Fills, 300, 200, Inner(3)},
        {"clips", Clips, 300, 200, Inner(3)},
        {"layers", Layers, 300, 200, Inner(3)},
        {"blend-modes", BlendModes, 320, 100, Inner(3)},
        {"hue-saturation", HueSaturation, 320, 100, Inner(3), Reader::Mutool},
        {"dodge-burn-extremes", DodgeAndBurnExtremes, 200, 100, Inner(3), Reader::Mutool},
        {"bitmaps", Bitmaps, 330, 160, Inner(3)},
        {"linear-gradients", LinearGradients, 300, 200, Inner(4)},
        {"radial-gradients", RadialGradients, 600, 280, Inner(4)},
        // pdftoppm subdivides the patches coarser: inner worst 5 (6 at 2x),
        // measured; mutool draw is within 2.
        {"meshes", Meshes, 300, 200, Inner(4, kMeshEdgeShare), Reader::Mutool},
        {"masks", Masks, 300, 120, Inner(3)},
        {"text", Text, 400, 160, Inner(3)},
    };
}

void ExpectQpdfCheck(const std::string& pdf) {
    std::string output;
    // A missing qpdf gives status 127 and fails here too. The failure does not stop the test, so
    // the comparison still runs.
    EXPECT_EQ(Run({"qpdf", "--check", pdf}, &output), 0) << pdf << "\n" << output;
}

TEST(PrintScenes, PdfReadByPdftoppmEqualsSoftware) {
    for (const SceneCase& c : Scenes()) {
        const std::string pdf = TempPath(std::string(c.name) + ".pdf");
        // ASSERT ends the whole test, later scenes included, since without a file there is nothing
        // to read; a mere difference below lets the loop go on.
        ASSERT_TRUE(Print(c.scene, c.width, c.height, Format::Pdf, pdf)) << c.name;
        ExpectQpdfCheck(pdf);
        Measure m;
        const Image printed = c.reader == Reader::Mutool ? RenderMutool(pdf, kPage) : RenderPdftoppm(pdf, kPage);
        std::string problem =
            Compare(std::string(c.name) + "-pdf", printed, DrawSoftware(c.scene, c.width, c.height), c.tolerance, &m);
        EXPECT_TRUE(problem.empty()) << problem;
        // Printed for passing scenes too, which shows how close each one is to its bars.
        std::printf("%-18s pdf  inner worst %3d, edge worst %3d, edge within %d: %.2f%% of %zu\n", c.name,
                    m.innerWorst, m.edgeWorst, c.tolerance.edgeDelta, m.edgeWithin * 100, m.edgePixels);
    }
}

TEST(PrintScenes, PdfAtTwiceTheResolutionEqualsSoftwareUnderTwiceTheScale) {
    for (const SceneCase& c : Scenes()) {
        const std::string pdf = TempPath(std::string(c.name) + "-2x.pdf");
        ASSERT_TRUE(Print(c.scene, c.width, c.height, Format::Pdf, pdf)) << c.name;
        Measure m;
        // The page keeps its size in points and only the reader's resolution doubles, so 300 x 200
        // gives 600 x 400 on both sides. Content flattened to pixels at the page's own resolution
        // would show up as a difference here.
        const Image printed =
            c.reader == Reader::Mutool ? RenderMutool(pdf, 2 * kPage) : RenderPdftoppm(pdf, 2 * kPage);
        std::string problem = Compare(std::string(c.name) + "-2x", printed,
                                      DrawSoftware(c.scene, c.width, c.height, 2.0f), c.tolerance, &m);
        EXPECT_TRUE(problem.empty()) << problem;
        std::printf("%-18s 2x   inner worst %3d, edge worst %3d, edge within %d: %.2f%% of %zu\n", c.name,
                    m.innerWorst, m.edgeWorst, c.tolerance.edgeDelta, m.edgeWithin * 100, m.edgePixels);
    }
}

TEST(PrintScenes, OpaqueScenesOnPostScriptReadByGhostscriptEqualSoftware) {
    // Picked by name, so renaming a scene in Scenes needs the same change here. The list leaves
    // out layers, blend modes, meshes and masks, though some scenes in it, such as fills, do use
    // translucent colours.
    const char* opaque[] = {"fills", "clips", "bitmaps", "linear-gradients", "radial-gradients", "text"};
    for (const SceneCase& c : Scenes()) {
        // Compared as strings, because two equal literals need not share an address.
        if (std::find_if(std::begin(opaque), std::end(opaque), [&](const char* n) { return std::string(n) == c.name; }) ==
            std::end(opaque))
            continue;
        const std::string ps = TempPath(std::string(c.name) + ".ps");
        ASSERT_TRUE(Print(c.scene, c.width, c.height, Format::PostScript, ps)) << c.name;
        Measure m;
        Tolerance tolerance = c.tolerance;
        // Only ever loosens the bar: 0.97 becomes 0.95, while a scene with a lower share would
        // keep its own.
        tolerance.edgeShare = std::min(tolerance.edgeShare, kPostScriptEdgeShare);
        std::string problem = Compare(std::string(c.name) + "-ps", RenderGhostscript(ps, kPage),
                                      DrawSoftware(c.scene, c.width, c.height), tolerance, &m);
        EXPECT_TRUE(problem.empty()) << problem;
        std::printf("%-18s ps   inner worst %3d, edge worst %3d, edge within %d: %.2f%% of %zu\n", c.name,
                    m.innerWorst, m.edgeWorst, c.tolerance.edgeDelta, m.edgeWithin * 100, m.edgePixels);
    }
}

TEST(PrintScenes, DodgeAndBurnExtremesReadByGhostscriptAreIso32000Part2s) {
    const std::string pdf = TempPath("dodge-burn-gs.pdf");
    ASSERT_TRUE(Print(DodgeAndBurnExtremes, 200, 100, Format::Pdf, pdf));
    const Image software = DrawSoftware(DodgeAndBurnExtremes, 200, 100);
    // Black stays black, white stays white.
    EXPECT_EQ(software.rgb[size_t(30) * 200 + 50], 0x000000u);
    // Row 30 lies above the grey strip. Columns 50 and 150 fall inside the dodge and burn squares,
    // so these pixels are blended ones and not bare backdrop. This pins down the software result
    // itself before gs is measured against it.
    EXPECT_EQ(software.rgb[size_t(30) * 200 + 150], 0xFFFFFFu);
    std::string problem = Compare("dodge-burn-gs", RenderGhostscript(pdf, kPage), software, Inner(3));
    EXPECT_TRUE(problem.empty()) << problem;
}

}  // namespace
