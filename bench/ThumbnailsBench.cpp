// Setting a 2,000-page document on the page thumbnails panel and building its
// column of cells, with the real document library in an offscreen window
// (run from stage/bench); the time per page is the "per_page" counter.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include "DocumentPreview.h"
#include "PreviewTestSupport.h"
#include "pk/Window.h"

namespace {

constexpr int kPages = 2000;
constexpr double kPanelWidth = 220, kPanelHeight = 600;

void BM_SetDocumentAndBuildCells(benchmark::State& state) {
  const std::string file = wkt::WriteFile("bench-pages.pdf", ptest::PagesPdf(ptest::DistinctPages(kPages)));
  wkt::Host host;
  if (host.render->OpenDocumentSync(file) != 0 || !host.Settle()) {
    state.SkipWithError("the document does not open");
    return;
  }
  ui::Ref<pk::Window> window = pk::Window::Create({{700, 100}, {kPanelWidth, kPanelHeight}});
  auto content = ui::Ref<pk::View>::Adopt(new pk::View({{0, 0}, {kPanelWidth, kPanelHeight}}));
  window->SetContentView(content.get());
  ui::Ref<DocumentPreviewController> controller = DocumentPreviewController::Create(host.render.get());
  controller->documentPreview()->SetFrame({{0, 0}, {kPanelWidth, kPanelHeight}});
  content->AddSubview(controller->documentPreview());
  window->MakeKeyAndOrderFront();
  for (auto _ : state) {
    controller->SetDocument(host.render->GetDocumentWeak());
    controller->updateContent();
    state.PauseTiming();
    if (controller->documentPreview()->universalSubviews().size() != size_t(kPages))
      state.SkipWithError("not every page got its cell");
    controller->SetDocument({});
    state.ResumeTiming();
  }
  state.counters["per_page"] =
      benchmark::Counter(double(state.iterations()) * kPages, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  controller = {};
  window->Close();
}
BENCHMARK(BM_SetDocumentAndBuildCells)->Unit(benchmark::kMillisecond)->UseRealTime();

// The benchmarks run inside the test program's environment, which starts
// the document library and the window kit and stops them afterwards.
TEST(ThumbnailsBench, Run) { benchmark::RunSpecifiedBenchmarks(); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  testing::InitGoogleTest(&argc, argv);
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}
