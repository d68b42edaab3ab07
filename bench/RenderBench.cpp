// The same scenes painted into a view on the OpenGL back end (headless EGL)
// and on the software back end, read back into the view each time.
#include <Graphics/GLDevice.h>
#include <Graphics/GLRenderTargetFactory.h>
#include <Graphics/Gradient.h>
#include <Graphics/NSViewRenderTarget.h>
#include <Graphics/SwGlyphCache.h>
#include <Graphics/SwRenderTarget.h>
#include <Graphics/SwSurface.h>
#include <Graphics/Bitmap.h>

#include "HwModule.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace Graphics;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

class BenchView : public SwView {
public:
    void GetFrame(float* x, float* y, float* w, float* h) const override {
        *x = 0;
        *y = 0;
        *w = float(kWidth);
        *h = float(kHeight);
    }
    void PresentImage(const uint8_t* pixels, int32_t, const Size<int>&) override { last = pixels[0]; }
    uint8_t last = 0;
};

// Installs the OpenGL factory once for the process; false without EGL.
bool Hardware() {
    static const bool ok = [] {
        try {
            auto device = GLDevice::Create();
            HwModule::Initialize();
            HwModule::SetFactoryCreator(
                [device]() -> std::shared_ptr<HwRenderTargetFactory> { return std::make_shared<GLRenderTargetFactory>(device); });
            HwModule::Instance()->SetupHwRenderTargetFactory();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }();
    return ok;
}

void ManyRectangles(RenderTarget& t) {
    for (int i = 0; i < 2000; ++i) {
        const float x = float((i * 37) % kWidth), y = float((i * 91) % kHeight);
        t.FillRectangle(Rect<float>(x, y, x + 40.5f, y + 30.25f), std::make_shared<SolidBrush>(0x80000000u | uint32_t(i * 7919)));
    }
}

void Shapes(RenderTarget& t) {
    for (int i = 0; i < 200; ++i) {
        t.PushState();
        t.RotateTransform(float(i) * 0.05f, Point<float>(512, 384));
        t.FillEllipse(Rect<float>(100.0f + float(i), 100, 500.0f + float(i), 300), std::make_shared<SolidBrush>(0x40204080u));
        t.PopState();
    }
}

void GradientsAndLayers(RenderTarget& t) {
    auto g = std::make_shared<LinearGradient>(Color(1, 0, 0, 1), Color(0, 0, 1, 1), Point<float>(0, 0), Point<float>(1024, 0));
    t.FillRectangle(Rect<float>(0, 0, kWidth, kHeight), std::make_shared<GradientBrush>(g));
    for (int i = 0; i < 20; ++i) {
        LayerParameters layer;
        layer.bounds = Rect<float>(float(i * 20), float(i * 10), float(i * 20 + 400), float(i * 10 + 300));
        layer.opacity = 0.5f;
        t.BeginLayer(layer);
        t.SetBlendMode(BlendMode::Multiply);
        t.FillEllipse(layer.bounds, std::make_shared<SolidBrush>(0xC0FFA000u));
        t.EndLayer();
    }
}

// Thin slanted bands reaching 30,000 pixels past both sides of the view, as
// a path drawn at a huge zoom or a broken file gives: what each row costs
// beyond the view's columns.
void FarPastTheView(RenderTarget& t) {
    const auto brush = std::make_shared<SolidBrush>(0xFF204080u);
    for (int i = 0; i < 100; ++i) {
        const float y = float(i * 7 % kHeight);
        auto band = std::make_shared<Geometry>();
        band->BeginFigure(Point<float>(-30000.0f, y));
        band->LineTo(Point<float>(30000.0f, y + 40.0f));
        band->LineTo(Point<float>(30000.0f, y + 43.5f));
        band->LineTo(Point<float>(-30000.0f, y + 3.5f));
        band->EndFigureClose();
        t.FillGeometry(band, brush);
    }
}

// A 640 x 480 picture of bands and noise, as image pixels come.
std::shared_ptr<Bitmap> Picture(PixelFormat::Enum format) {
    auto bitmap = std::make_shared<Bitmap>(Size<int>(640, 480), format, 72.0f, 72.0f);
    const LockedData d = bitmap->Lock(nullptr, LockMode::Write);
    const int bytes = PixelFormat::GetBitsPerPixel(format) / 8;
    uint32_t noise = 1;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640 * bytes; ++x) {
            noise = noise * 1103515245u + 12345u;
            d.data[ptrdiff_t(y) * d.stride + x] = uint8_t((x / 7 + y / 5) * 3 + (noise >> 28));
        }
    bitmap->Unlock();
    return bitmap;
}

// Images as pages show them: enlarged and smoothed, reduced through the
// area filter, and placed on whole pixels (a layer put back).
void Images(RenderTarget& t) {
    static const std::shared_ptr<Bitmap> photo = Picture(PixelFormat::RGB8);
    static const std::shared_ptr<Bitmap> layer = Picture(PixelFormat::ARGB8p);
    t.SetInterpolationMode(InterpolationMode::HighQuality);
    t.SetTransform(Matrix::Scale(1.55f, 1.55f));
    t.DrawBitmap(photo, 1.0f);
    t.SetTransform(Matrix(0.45f, 0, 0, 0.45f, 600.0f, 500.0f));
    t.DrawBitmap(photo, 1.0f);
    t.SetInterpolationMode(InterpolationMode::Nearest);
    t.SetTransform(Matrix::Translation(300.0f, 200.0f));
    t.DrawBitmap(layer, 1.0f);
    t.SetTransform(Matrix());
}

void Paint(benchmark::State& state, RuntimeMode::Enum mode, void (*scene)(RenderTarget&)) {
    if (mode == RuntimeMode::Hardware && !Hardware()) {
        state.SkipWithError("no EGL context");
        return;
    }
    BenchView view;
    NSViewRenderTarget target(&view, mode);
    for (auto _ : state) {
        target.BeginPaint();
        target.Clear(Color(1, 1, 1, 1));
        scene(target);
        benchmark::DoNotOptimize(target.EndPaint());
    }
}

}  // namespace

BENCHMARK_CAPTURE(Paint, RectanglesGL, RuntimeMode::Hardware, ManyRectangles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Paint, RectanglesSoftware, RuntimeMode::Software, ManyRectangles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Paint, ShapesGL, RuntimeMode::Hardware, Shapes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Paint, ShapesSoftware, RuntimeMode::Software, Shapes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Paint, GradientsAndLayersGL, RuntimeMode::Hardware, GradientsAndLayers)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Paint, GradientsAndLayersSoftware, RuntimeMode::Software, GradientsAndLayers)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Paint, FarPastTheViewSoftware, RuntimeMode::Software, FarPastTheView)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Paint, ImagesSoftware, RuntimeMode::Software, Images)->Unit(benchmark::kMillisecond);

namespace {

// A page of text in software: 60 lines of 80 glyphs from a 40-glyph
// alphabet of ring outlines of distinct shapes, at 11 pixels to the em on
// quarter-pixel origins, drawn as glyph runs; with the glyph masks (argument
// 1) or from outlines (0). Reports the masks' hit rate.
void GlyphPage(benchmark::State& state) {
    constexpr int kLines = 60, kPerLine = 80, kAlphabet = 40;
    constexpr float kSize = 11.0f, kEm = 1000.0f;
    std::vector<std::shared_ptr<Geometry>> alphabet;
    for (int g = 0; g < kAlphabet; ++g) {
        auto outline = std::make_shared<Geometry>();
        outline->Ellipse(Rect<float>(40.0f, 0.0f, 300.0f + 8.0f * float(g), 520.0f));
        outline->Rectangle(Rect<float>(120.0f, 140.0f, 200.0f + 4.0f * float(g), 380.0f));
        alphabet.push_back(outline);
    }
    std::vector<std::vector<GlyphItem>> lines(kLines);
    for (int l = 0; l < kLines; ++l)
        for (int k = 0; k < kPerLine; ++k) {
            const float s = kSize / kEm;
            lines[l].push_back(GlyphItem{alphabet[(l * 7 + k * 3) % kAlphabet],
                                         Matrix(s, 0, 0, -s, 4.0f + 6.25f * float(k), 14.0f + 12.0f * float(l))});
        }
    SwGlyphCache& cache = SwGlyphCache::Instance();
    cache.SetBudget(state.range(0) ? SwGlyphCache::kDefaultBudget : 0);
    cache.Purge();
    const SwGlyphCache::Stats before = cache.GetStats();
    auto bitmap = std::make_shared<Bitmap>(Size<int>(kWidth, kHeight), PixelFormat::ARGB8p, 72.0f, 72.0f);
    SwRenderTarget target(std::make_shared<SwBitmapSurface>(bitmap));
    const auto brush = std::make_shared<SolidBrush>(0xFF000000u);
    for (auto _ : state) {
        target.BeginPaint();
        target.Clear(Color(1, 1, 1, 1));
        for (const auto& line : lines)
            target.FillGlyphs(line, brush);
        target.EndPaint();
    }
    const SwGlyphCache::Stats after = cache.GetStats();
    const double lookups = double(after.hits - before.hits + after.misses - before.misses);
    // Each thread of a threaded run reports the rate of the whole cache: the
    // average of theirs is that rate.
    state.counters["hit_rate"] = benchmark::Counter(
        lookups > 0 ? double(after.hits - before.hits) / lookups : 0.0, benchmark::Counter::kAvgThreads);
    cache.SetBudget(SwGlyphCache::kDefaultBudget);
}

}  // namespace

BENCHMARK(GlyphPage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
// Eight threads drawing the same letters at once, each into a page of its own.
BENCHMARK(GlyphPage)->Arg(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

// A diagram in software, as plots and drawn figures give: 400 stroked
// curves and 200 filled wedges crossing one another, opaque (argument 1:
// composited straight into the page) or translucent (0: through the
// pipeline's operations), into a bitmap as a page is drawn.
void Diagram(benchmark::State& state) {
    constexpr int kCurves = 400, kWedges = 200;
    const bool opaque = state.range(0) != 0;
    std::vector<std::shared_ptr<Geometry>> curves, wedges;
    for (int i = 0; i < kCurves; ++i) {
        auto curve = std::make_shared<Geometry>();
        const float y = 20.0f + float((i * 53) % (kHeight - 40));
        curve->BeginFigure(Point<float>(10.0f, y));
        curve->CurveTo(Point<float>(300.0f, y - 200.0f + float(i % 7) * 60.0f),
                       Point<float>(700.0f, y + 180.0f - float(i % 5) * 70.0f), Point<float>(kWidth - 10.0f, y + 15.0f));
        curve->EndFigure();
        curves.push_back(curve);
    }
    for (int i = 0; i < kWedges; ++i) {
        auto wedge = std::make_shared<Geometry>();
        const float x = float((i * 97) % kWidth), y = float((i * 61) % kHeight);
        wedge->BeginFigure(Point<float>(x, y));
        wedge->LineTo(Point<float>(x + 120.0f, y + 15.5f));
        wedge->CurveTo(Point<float>(x + 140.0f, y + 60.0f), Point<float>(x + 90.0f, y + 110.0f),
                       Point<float>(x + 20.25f, y + 95.0f));
        wedge->EndFigureClose();
        wedges.push_back(wedge);
    }
    const uint32_t alpha = opaque ? 0xFF000000u : 0x80000000u;
    auto bitmap = std::make_shared<Bitmap>(Size<int>(kWidth, kHeight), PixelFormat::ARGB8p, 72.0f, 72.0f);
    RenderTarget target(std::make_shared<SwRenderTarget>(std::make_shared<SwBitmapSurface>(bitmap)));
    StrokeParameters stroke;
    for (auto _ : state) {
        target.BeginPaint();
        target.Clear(Color(1, 1, 1, 1));
        for (int i = 0; i < kWedges; ++i)
            target.FillGeometry(wedges[size_t(i)], std::make_shared<SolidBrush>(alpha | uint32_t(i * 7919 % 0xFFFFFF)));
        for (int i = 0; i < kCurves; ++i)
            target.StrokeGeometry(curves[size_t(i)], std::make_shared<SolidBrush>(alpha | uint32_t(i * 104729 % 0xFFFFFF)),
                                  0.5f + float(i % 4), stroke);
        target.EndPaint();
    }
}

}  // namespace

BENCHMARK(Diagram)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
