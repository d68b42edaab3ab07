// One pointer move of a drag over a page of 1,000 object rectangles: the
// snapping engine's SnapMove with the grid off and on.
#include <benchmark/benchmark.h>

#include "SnapData.h"

namespace {

void SnapMoveOverRects(benchmark::State& state) {
  const bool grid = state.range(0) != 0;
  auto data = CreateSnapData();
  const SLRectF page{0, 792, 612, 0};
  data->SetPageBox(&page);
  for (int i = 0; i < 1000; ++i) {
    const float x = float(i % 25) * 24.0f;
    const float y = float(i / 25) * 19.0f;
    const SLRectF r{x, y, x + 17.0f, y + 11.0f};
    data->AddRect(&r, false);
  }
  const BLSnapParams params{1.0f, grid};
  const SLRectF moving{301.5f, 402.5f, 330.5f, 420.5f};
  SLPointF offset{0.5f, 0.5f};
  for (auto _ : state) {
    SLPointF snapped{};
    BLSnapInfo* info = nullptr;
    data->SnapMove(&moving, &offset, &params, &snapped, &info);
    benchmark::DoNotOptimize(snapped);
    SODetails::BasicServiceObjectPtr<BLSnapInfo>::Attach(info);
  }
}
BENCHMARK(SnapMoveOverRects)->Arg(0)->Arg(1)->ArgNames({"grid"});

}  // namespace
