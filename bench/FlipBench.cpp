// Frames of the page-flip view in the middle of a turn at 1920 x 1080 on the
// software back end, the pages' bitmaps already cached: the cost of the
// book's painting (stacks, shades, curl, flap) per frame.
#include <benchmark/benchmark.h>

#include "FlipSupport.h"
#include "FlipperView.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

void BM_FlipMidTurnFrame(benchmark::State& state) {
  lt::RendererScope renderer;
  ft::Book book(ft::TestDocument::Open(ft::Fixture("book8.pdf")));
  if (!book.ok()) {
    state.SkipWithError("the fixture does not open");
    return;
  }
  Flipper& f = *book.flipper;
  // Fitted as a view of 1920 x 1080 fits it.
  f.SetZoom(float(kHeight - 4) / f.m_MaxPageSize.height);
  f.JumpToPage(1);
  const FlipSize e = f.GetExtent();
  f.PickPage({e.width, e.height}, 1);
  f.PullTo({e.width * 0.3f, e.height * 0.2f});
  dt::Canvas canvas(kWidth, kHeight);
  ft::DrawSettled(book, canvas);
  for (auto _ : state) {
    canvas.target->Clear(0xFFFFFFFFu);
    f.Draw(canvas.target, 0);
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FlipMidTurnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
