// The cairo context itself: bad input through the print target, and what
// a drawing leaves in an image context.
#include "PrintSceneSupport.h"

#include <Graphics/Bitmap.h>
#include <Graphics/Gradient.h>
#include <Graphics/PatternBrush.h>
#include <Graphics/SwTriMesh.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

using namespace Graphics;
using namespace PrintSceneTest;

namespace {

constexpr int kSide = 40;

uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * kSide + x]; }

std::shared_ptr<SolidBrush> Solid(uint32_t argb) { return std::make_shared<SolidBrush>(argb); }

// Draws on an image context through the print target.
std::vector<uint32_t> DrawOnImage(const Scene& scene) {
    std::unique_ptr<CairoVectorContext> context = CairoVectorContext::CreateImage(kSide, kSide);
    CaptureView view(kSide, kSide);
    {
        CurrentVectorContextScope current(context.get());
        NSViewRenderTarget target(static_cast<SwView*>(&view), RuntimeMode::Print);
        target.BeginPaint();
        scene(target);
        target.EndPaint();
    }
    EXPECT_FALSE(context->InErrorState());
    return context->ImagePixels();
}

bool CairoLoaded() { return dlopen("libcairo.so.2", RTLD_NOW | RTLD_NOLOAD) != nullptr; }

// First in the file: a test run before it in the same process may have
// opened the library already.
TEST(CairoContext, TheCairoLibraryComesWithTheFirstContext) {
    EXPECT_FALSE(CairoLoaded());
    // Refused before cairo is asked for anything.
    EXPECT_EQ(CairoVectorContext::CreateImage(0, kSide), nullptr);
    EXPECT_FALSE(CairoLoaded());
    std::unique_ptr<CairoVectorContext> context = CairoVectorContext::CreateImage(kSide, kSide);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(CairoLoaded());
    EXPECT_FALSE(context->InErrorState());
}

TEST(CairoContext, DrawsAtTheViewsTopLeftInPremultipliedWords) {
    std::vector<uint32_t> pixels = DrawOnImage([](RenderTarget& t) {
        t.FillRectangle(Rect<float>(0, 0, 10, 10), std::make_shared<SolidBrush>(0xFFFF0000u));
        t.FillRectangle(Rect<float>(20, 20, 30, 30), std::make_shared<SolidBrush>(0x800000FFu));
    });
    EXPECT_EQ(At(pixels, 5, 5), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 5, 35), 0u);
    EXPECT_NEAR(double(At(pixels, 25, 25) >> 24), 128.0, 1.0);
    EXPECT_NEAR(double(At(pixels, 25, 25) & 0xFFu), 128.0, 1.0);
}

// Every kind of bad input, then a green square from (10, 10) to (30, 30).
void BadInput(RenderTarget& t) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    {
        auto red = std::make_shared<SolidBrush>(0xFFFF0000u);
        auto nanGeometry = std::make_shared<Geometry>();
        nanGeometry->Rectangle(Rect<float>(nan, 0, 10, 10));
        for (const Matrix& bad : {Matrix(0, 0, 0, 0, 1, 1), Matrix(nan, 0, 0, 1, 0, 0), Matrix(1, 0, 0, 1, nan, 0)}) {
            t.PushState();
            t.SetTransform(bad);
            t.FillRectangle(Rect<float>(0, 0, 40, 40), red);
            t.ClipRectangle(Rect<float>(0, 0, 5, 5));
            t.SetOpacityMask(std::make_shared<BitmapBrush>(std::make_shared<Bitmap>(Size<int>(2, 2), PixelFormat::A8,
                                                                                    72.0f, 72.0f)),
                             SoftMaskType::Alpha);
            LayerParameters layer;
            layer.bounds = Rect<float>(0, 0, 40, 40);
            t.BeginLayer(layer);
            t.FillRectangle(Rect<float>(0, 0, 40, 40), red);
            t.EndLayer();
            t.DrawBitmap(std::make_shared<Bitmap>(Size<int>(3, 3), PixelFormat::L8, 72.0f, 72.0f), 1.0f);
            t.PopState();
        }
        t.FillGeometry(nanGeometry, red);
        LayerParameters empty;
        empty.bounds = Rect<float>(5, 5, 5, 5);
        t.BeginLayer(empty);
        t.FillRectangle(Rect<float>(0, 0, 40, 40), red);
        t.EndLayer();
        t.DrawBitmap(std::make_shared<Bitmap>(Size<int>(0, 0), PixelFormat::ARGB8p, 72.0f, 72.0f), 1.0f);
        t.DrawBitmap(std::make_shared<Bitmap>(Size<int>(3, 3), PixelFormat::P8, 72.0f, 72.0f), 1.0f);
        t.DrawBitmap(std::make_shared<Bitmap>(Size<int>(5, 1), PixelFormat::L1, 72.0f, 72.0f), 1.0f);
        t.FillRectangle(Rect<float>(0, 0, 40, 40), std::make_shared<PatternBrush>(nullptr));
        for (unsigned long n = 0; n < 3; ++n) {
            const Vertex v[] = {{Point<float>(0, 0), 0xFFFF0000u}, {Point<float>(40, 0), 0xFFFF0000u}};
            t.FillRectangle(Rect<float>(0, 0, 40, 40),
                            std::make_shared<GradientBrush>(std::make_shared<TriMeshGradient>(n ? v : nullptr, n > 2 ? 2 : n)));
        }
        for (std::shared_ptr<Brush> mask :
             {std::shared_ptr<Brush>(), std::shared_ptr<Brush>(std::make_shared<SolidBrush>(0u)),
              std::shared_ptr<Brush>(std::make_shared<PatternBrush>(nullptr))})
            t.SetOpacityMask(mask, SoftMaskType::Alpha);
        t.SetBlendMode(static_cast<BlendMode::Enum>(16));
        t.SetInterpolationMode(static_cast<InterpolationMode::Enum>(3));
        // Drawing after it all is whole.
        t.FillRectangle(Rect<float>(10, 10, 30, 30), std::make_shared<SolidBrush>(0xFF00FF00u));
    }
}

TEST(CairoContext, BadInputDrawsNothingAndLeavesLaterDrawingIntact) {
    std::vector<uint32_t> pixels = DrawOnImage(BadInput);
    // The L1 bitmap painted its one opaque grey row; the rest is the final
    // green square and nothing else.
    const uint32_t row = At(pixels, 2, 0);
    EXPECT_EQ(row >> 24, 0xFFu);
    EXPECT_EQ((row >> 16) & 0xFFu, row & 0xFFu);
    EXPECT_EQ(At(pixels, 20, 20), 0xFF00FF00u);
    for (int y = 2; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (x < 10 || x >= 30 || y < 10 || y >= 30) {
                ASSERT_EQ(At(pixels, x, y), 0u) << x << "," << y;
            }
}

TEST(CairoContext, AMaskPaintsWhereItsDecodedSampleIs0) {
    auto mask = std::make_shared<Bitmap>(Size<int>(2, 1), PixelFormat::A8, 72.0f, 72.0f);
    const uint8_t samples[] = {255, 0};
    mask->CopyFromMemory(nullptr, samples, 2, 2);
    for (SoftMaskType::Enum type : {SoftMaskType::Alpha, SoftMaskType::InverseAlpha}) {
        std::vector<uint32_t> pixels = DrawOnImage([&](RenderTarget& t) {
            auto brush = std::make_shared<BitmapBrush>(mask);
            brush->SetTransform(Matrix(20, 0, 0, 40, 0, 0));
            t.SetOpacityMask(brush, type);
            t.FillRectangle(Rect<float>(0, 0, 40, 40), std::make_shared<SolidBrush>(0xFF0000FFu));
        });
        const bool inverted = type == SoftMaskType::InverseAlpha;
        EXPECT_EQ(At(pixels, 5, 20), inverted ? 0u : 0xFF0000FFu);
        EXPECT_EQ(At(pixels, 35, 20), inverted ? 0xFF0000FFu : 0u);
    }
}

TEST(CairoContext, BadInputLeavesSoundFilesOfEveryPage) {
    for (Format format : {Format::Pdf, Format::PostScript}) {
        const std::string path = TempPath(format == Format::Pdf ? "bad-input.pdf" : "bad-input.ps");
        std::unique_ptr<CairoVectorContext> context = format == Format::Pdf
                                                          ? CairoVectorContext::CreatePdf(path, kSide, kSide)
                                                          : CairoVectorContext::CreatePostScript(path, kSide, kSide);
        ASSERT_TRUE(context);
        CaptureView view(kSide, kSide);
        for (int page = 0; page < 2; ++page) {
            CurrentVectorContextScope current(context.get());
            NSViewRenderTarget target(static_cast<SwView*>(&view), RuntimeMode::Print);
            target.BeginPaint();
            BadInput(target);
            // States and layers left open end with the page.
            target.PushState();
            target.BeginLayer(LayerParameters{Rect<float>(0, 0, 40, 40), 0.5f, true, false});
            target.EndPaint();
            context->ShowPage();
        }
        ASSERT_TRUE(context->Finish());
        if (format == Format::Pdf) {
            std::string output;
            EXPECT_EQ(PrintSceneTest::Run({"qpdf", "--check", path}, &output), 0) << output;
            EXPECT_EQ(PrintSceneTest::Run({"qpdf", "--show-npages", path}, &output), 0);
            EXPECT_EQ(output, "2\n");
        }
        // The reader sees the green square on the last page.
        const Image printed = format == Format::Pdf ? RenderPdftoppm(path, 72) : RenderGhostscript(path, 72);
        ASSERT_EQ(printed.width, kSide) << path;
        EXPECT_EQ(printed.rgb[size_t(20) * kSide + 20], 0x00FF00u) << path;
        EXPECT_EQ(printed.rgb[size_t(35) * kSide + 35], 0xFFFFFFu) << path;
    }
}

// A bar of 500 × 700 glyph units standing on the baseline, 600 wide.
std::shared_ptr<Geometry> Bar() {
    auto bar = std::make_shared<Geometry>();
    bar->Rectangle(Rect<float>(0, 0, 500, 700));
    return bar;
}

// Glyphs of 20 points per 1000 units on a baseline at y in the view (y down).
GlyphItem BarAt(float x, float y, uint32_t unicode) {
    return GlyphItem{Bar(), Matrix(0.02f, 0, 0, -0.02f, x, y), unicode, Point<float>(600, 0)};
}

struct TextWord {
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

std::vector<TextWord> WordsOf(const std::string& pdf) {
    std::string output;
    std::vector<TextWord> words;
    if (PrintSceneTest::Run({"pdftotext", "-bbox", pdf, "-"}, &output) != 0)
        return words;
    size_t at = 0;
    while ((at = output.find("<word ", at)) != std::string::npos) {
        TextWord w;
        char text[64] = {};
        if (std::sscanf(output.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%63[^<]",
                        &w.xMin, &w.yMin, &w.xMax, &w.yMax, text) == 5) {
            w.text = text;
            words.push_back(w);
        }
        ++at;
    }
    return words;
}

// A solid run becomes text a reader extracts, each glyph where its matrix
// puts it; a glyph without a character still draws, one under a singular
// matrix draws nothing and harms nothing; a gradient run is drawn as
// outlines alone.
TEST(CairoContext, GlyphRunsPrintAsTextAtTheirPlaces) {
    constexpr int kW = 120, kH = 60;
    const std::string path = TempPath("glyphs.pdf");
    const Scene scene = [](RenderTarget& t) {
        t.FillGlyphs({BarAt(10, 30, 'O'), BarAt(22, 30, 0xFB01), BarAt(50, 30, 0),
                      GlyphItem{Bar(), Matrix(0, 0, 0, 0, 70, 30), 'X', Point<float>(600, 0)}},
                     Solid(0xFF000000u));
        const GradientStop stops[] = {{0.0f, 0xFF0000FFu}, {1.0f, 0xFF0000FFu}};
        auto gradient = std::make_shared<LinearGradient>(stops, 2, Point<float>(0, 0), Point<float>(kW, 0));
        gradient->SetExtendStart(true);
        gradient->SetExtendEnd(true);
        t.FillGlyphs({BarAt(90, 30, 'G')}, std::make_shared<GradientBrush>(gradient));
    };
    ASSERT_TRUE(Print(scene, kW, kH, Format::Pdf, path));
    std::string output;
    EXPECT_EQ(PrintSceneTest::Run({"qpdf", "--check", path}, &output), 0) << output;
    const std::vector<TextWord> words = WordsOf(path);
    ASSERT_EQ(words.size(), 1u);
    // The ligature is written as its letters.
    EXPECT_EQ(words[0].text, "Ofi");
    EXPECT_NEAR(words[0].xMin, 10, 0.5);
    EXPECT_NEAR(words[0].xMax, 22 + 600 * 0.02, 0.5);
    EXPECT_LT(words[0].yMin, 30);
    EXPECT_GT(words[0].yMax, 30);
    const Image printed = RenderPdftoppm(path, 72);
    ASSERT_EQ(printed.width, kW);
    auto pixel = [&](int x, int y) { return printed.rgb[size_t(y) * kW + x]; };
    // Inside each bar, 10 wide and 14 tall above its baseline.
    EXPECT_EQ(pixel(15, 23), 0x000000u);
    EXPECT_EQ(pixel(27, 23), 0x000000u);
    EXPECT_EQ(pixel(55, 23), 0x000000u);
    EXPECT_EQ(pixel(95, 23), 0x0000FFu);
    // Between the bars and above them: paper.
    EXPECT_EQ(pixel(21, 23), 0xFFFFFFu);
    EXPECT_EQ(pixel(15, 12), 0xFFFFFFu);
    EXPECT_EQ(pixel(75, 23), 0xFFFFFFu);
}

// A run that makes no marks (a scan's recognised text) is still text a
// reader finds at its place, and the paper under it stays as it was.
TEST(CairoContext, GlyphRunsOfNoOpacityPrintAsTextWithoutInk) {
    constexpr int kW = 120, kH = 60;
    const std::string path = TempPath("unmarked.pdf");
    const Scene scene = [](RenderTarget& t) {
        t.FillRectangle(Rect<float>(0, 0, 60, kH), Solid(0xFF0000FFu));
        t.FillGlyphs({BarAt(10, 30, 'S'), BarAt(22, 30, 'e'), BarAt(34, 30, 'e'), BarAt(46, 30, 'n')},
                     Solid(0x00000000u));
        t.FillGlyphs({BarAt(80, 30, 'X')}, Solid(0xFF000000u));
    };
    ASSERT_TRUE(Print(scene, kW, kH, Format::Pdf, path));
    std::string output;
    EXPECT_EQ(PrintSceneTest::Run({"qpdf", "--check", path}, &output), 0) << output;
    const std::vector<TextWord> words = WordsOf(path);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text, "Seen");
    EXPECT_NEAR(words[0].xMin, 10, 0.5);
    EXPECT_NEAR(words[0].xMax, 46 + 600 * 0.02, 0.5);
    EXPECT_EQ(words[1].text, "X");
    const Image printed = RenderPdftoppm(path, 72);
    ASSERT_EQ(printed.width, kW);
    auto pixel = [&](int x, int y) { return printed.rgb[size_t(y) * kW + x]; };
    // The blue under the unmarked bars and the paper beside them are whole;
    // the opaque run after them draws.
    for (int x : {15, 27, 39, 51})
        EXPECT_EQ(pixel(x, 23), 0x0000FFu) << x;
    EXPECT_EQ(pixel(15, 45), 0x0000FFu);
    EXPECT_EQ(pixel(70, 23), 0xFFFFFFu);
    EXPECT_EQ(pixel(85, 23), 0x000000u);
}

// An image keeps pixels alone: its glyphs are filled outlines.
TEST(CairoContext, GlyphRunsOnAnImageAreFilledOutlines) {
    std::vector<uint32_t> pixels =
        DrawOnImage([](RenderTarget& t) { t.FillGlyphs({BarAt(10, 30, 'O')}, Solid(0xFF000000u)); });
    EXPECT_EQ(At(pixels, 15, 23), 0xFF000000u);
    EXPECT_EQ(At(pixels, 25, 23), 0u);
}

TEST(CairoContext, SurfacesThatCannotBeMadeAreRefused) {
    EXPECT_FALSE(CairoVectorContext::CreatePdf("/nonexistent-folder/x.pdf", 100, 100));
    EXPECT_FALSE(CairoVectorContext::CreatePdf(TempPath("zero.pdf"), 0, 100));
    EXPECT_FALSE(CairoVectorContext::CreatePostScript(TempPath("nan.ps"), std::numeric_limits<double>::quiet_NaN(), 1));
    EXPECT_FALSE(CairoVectorContext::CreateImage(0, 5));
}

}  // namespace
