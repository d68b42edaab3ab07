// The default tool's pointer moves over a page of 10,000 annotations in a
// real document view: each move hit-tests the page's annotations in order,
// the worst case (nothing under the pointer) all of them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestDocument.h"
#include "ViewSupport.h"
#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"
#include "main-queue/MainQueue.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"

namespace {

constexpr int kGrid = 100;  // 100 x 100 annotations
constexpr int kCell = 5;
constexpr int kPageSize = 600;
// Outside the grid: no annotation there.
constexpr float kEmptyA = 560, kEmptyB = 580;

std::string ManyAnnotsPdf() {
  std::vector<std::string> objects;
  std::string refs;
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j) {
      const int x = i * kCell, y = j * kCell;
      objects.push_back("<< /Type /Annot /Subtype /Square /Rect [" + std::to_string(x) + " " + std::to_string(y) +
                        " " + std::to_string(x + kCell - 1) + " " + std::to_string(y + kCell - 1) + "] >>");
      refs += std::to_string(5 + objects.size() - 1) + " 0 R ";
    }
  const std::string box = "0 0 " + std::to_string(kPageSize) + " " + std::to_string(kPageSize);
  return dt::OnePagePdf("", "<<>>", objects, box, "/Annots [" + refs + "]");
}

struct Scene {
  Scene() {
    // The view's resting tool beneath the default one.
    tst::RegisterHand();
    doc = dt::TestDocument::FromText(ManyAnnotsPdf());
    auto views = SP::GetServiceAs<BLViewService>("BLViewService");
    if (!views || !doc || !doc->ok()) return;
    BLDocumentView* raw = nullptr;
    views->CreateDocumentView(nullptr, doc.get(), &raw);
    view = dt::Ptr<BLDocumentView>::Attach(raw);
    if (!view) return;
    SLSizeI size{800, 800};
    view->InitialUpdate(&size);
    view->ZoomTo(kBLZoomCustom, 1.0f, nullptr);
    tst::Pump();
    uint32_t root = 0;
    SLGetAtomFromString("Root", &root);
    view->SetActiveTool(root, nullptr);
  }
  SLPointI At(float x, float y) const {
    const SLPointF p{x, y};
    SLPointI out{0, 0};
    view->MapPointToDevice(0, &p, &out);
    return out;
  }
  dt::Ptr<dt::TestDocument> doc;
  dt::Ptr<BLDocumentView> view;
};

Scene& TheScene() {
  // Kept to the end of the process: renderings may still read the page.
  static Scene* scene = [] {
    try {
      return new Scene;
    } catch (const ServiceObjectException& e) {
      std::fprintf(stderr, "no scene: %ls (%s)\n", e.GetMessage().c_str(), e.GetFunction().c_str());
      return static_cast<Scene*>(nullptr);
    }
  }();
  return *scene;
}

void Move(Scene& s, const SLPointI& p) {
  const BLInputEvent e{kBLInputPointerMove, 0, p.x, p.y, 0};
  s.view->DispatchEvent(&e);
}

void BM_PointerMoveOverNoAnnotation(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.view) {
    state.SkipWithError("no view");
    return;
  }
  const SLPointI a = s.At(kEmptyA, kEmptyA), b = s.At(kEmptyB, kEmptyB);
  bool flip = false;
  for (auto _ : state) {
    Move(s, flip ? a : b);
    flip = !flip;
  }
  state.counters["annotations"] = kGrid * kGrid;
}
BENCHMARK(BM_PointerMoveOverNoAnnotation);

// Over the last annotation of the page: all the others are tested first.
void BM_PointerMoveOverTheLastAnnotation(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.view) {
    state.SkipWithError("no view");
    return;
  }
  constexpr float kLast = (kGrid - 1) * kCell + 1;
  const SLPointI a = s.At(kLast, kLast), b = s.At(kLast + 2, kLast + 2);
  bool flip = false;
  for (auto _ : state) {
    Move(s, flip ? a : b);
    flip = !flip;
  }
}
BENCHMARK(BM_PointerMoveOverTheLastAnnotation);

}  // namespace
