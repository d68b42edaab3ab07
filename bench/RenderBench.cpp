// The same scenes painted into a view on the OpenGL back end (headless EGL)
// and on the software back end, read back into the view each time.
#include <Graphics/GLDevice.h>
#include <Graphics/GLRenderTargetFactory.h>
#include <Graphics/Gradient.h>
#include <Graphics/NSViewRenderTarget.h>
#include <Graphics/SwSurface.h>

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
