// Render threads draw annotations through the annotation service's handlers
// while the main thread registers and withdraws a handler: the handler
// table must stay consistent (this program also runs under the thread
// sanitizer).
#include <atomic>
#include <thread>
#include <memory>
#include <utility>

#include "ControllerTestSupport.h"
#include "support-proxy/atom_of.h"

namespace {

using ct::Ptr;
using ct::TestDocument;
using AnnotW = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

constexpr int kRenderThreads = 8;
constexpr int kRegistrations = 10000;

TEST(ControllerThreads, DrawingThroughHandlersWhileAHandlerComesAndGoes) {
  const std::string form = "0 0 1 rg 0 0 m 10 0 l 10 20 l f";
  // The extra objects are numbered from 5 in the order given: the annotation is 5, named in
  // /Annots, and its appearance form is 6, named in /AP. Reordering them breaks both references.
  auto doc = TestDocument::FromText(dt::OnePagePdf(
      "", "<<>>",
      {"<< /Type /Annot /Subtype /Square /Rect [10 10 60 60] /AP << /N 6 0 R >> >>",
       "<< /Type /XObject /Subtype /Form /BBox [0 0 10 20] /Length " + std::to_string(form.size()) + " >>\nstream\n" +
           form + "\nendstream"},
      "0 0 200 200", "/Annots [5 0 R]"));
  ASSERT_TRUE(doc && doc->ok());
  _PDPageRec* rawPage = nullptr;
  ASSERT_EQ(doc->GetPage(0, &rawPage), 0);
  const ZUVI::Page page(rawPage, true);
  _PDAnnotRec* rawAnnot = nullptr;
  ASSERT_EQ(dt::DocFn<PDPageGetAnnot_Proc>(PDPageGetAnnot_Slot)(page.get(), 0, &rawAnnot), 0);
  const AnnotW annot(rawAnnot, true);
  auto service = ct::Service<BLPDAnnotService>("BLPDAnnotService");
  ASSERT_TRUE(service);
  const uint32_t square = SL::AtomOf("Square");
  const uint32_t widget = SL::AtomOf("Widget");
  BLPDAnnotHandler* rawFallback = nullptr;
  // The handler returned for 0xFFFFFFFF is the one registered for Widget below.
  ASSERT_EQ(service->GetPDAnnotHandler(0xFFFFFFFFu, &rawFallback), 0);
  const auto fallback = Ptr<BLPDAnnotHandler>::Attach(rawFallback);

  std::atomic<bool> done{false};
  std::atomic<int> draws{0};
  std::atomic<int> failures{0};
  // Counts threads that have finished a first pass, not draws in progress.
  std::atomic<int> drawing{0};
  // Each thread has a target of its own, made here.
  std::vector<std::unique_ptr<dt::Canvas>> canvases;
  for (int t = 0; t < kRenderThreads; ++t) canvases.push_back(std::make_unique<dt::Canvas>(64, 64));
  std::vector<std::thread> threads;
  for (int t = 0; t < kRenderThreads; ++t) {
    // `t` is copied because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      dt::Canvas& canvas = *canvases[t];
      const PageRenderParams params{canvas.target.get(), SLRectI{0, 0, 64, 64}, nullptr, nullptr,
                                    {nullptr, nullptr, nullptr}};
      bool first = true;
      while (!done.load()) {
        for (uint32_t subtype : {square, widget}) {
          BLPDAnnotHandler* raw = nullptr;
          // A kind without a handler answers 0 with a null pointer, so Widget between
          // registrations is skipped, not counted as a failure.
          if (service->GetPDAnnotHandler(subtype, &raw) != 0) ++failures;
          // Owning a reference keeps the handler alive through Draw even if the main thread
          // withdraws it meanwhile.
          const auto handler = Ptr<BLPDAnnotHandler>::Attach(raw);
          if (!handler) continue;
          canvas.target->PushState();
          if (handler->Draw(annot.get(), &params, 1.0f, 0, 0) != 0) ++failures;
          canvas.target->PopState();
          ++draws;
        }
        // The exchange yields true just once per thread, so `drawing` stops at kRenderThreads.
        if (std::exchange(first, false)) ++drawing;
      }
    });
  }
  // Every render thread draws before the table starts changing.
  while (drawing.load() < kRenderThreads) std::this_thread::yield();
  // Every round ends with Widget withdrawn, so the next registration finds the kind free.
  for (int k = 0; k < kRegistrations; ++k) {
    EXPECT_EQ(service->RegisterPDAnnotHandler(widget, fallback.get()), 0);
    EXPECT_EQ(service->UnregisterPDAnnotHandler(widget), 0);
  }
  done = true;
  // Joining comes before the counters are read and before the locals the threads captured by
  // reference are destroyed.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GT(draws.load(), 0);
  BLPDAnnotHandler* gone = nullptr;
  EXPECT_EQ(service->GetPDAnnotHandler(widget, &gone), 0);
  EXPECT_EQ(gone, nullptr);
}

}  // namespace
