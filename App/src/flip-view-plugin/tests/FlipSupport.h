// What the page-flip tests share: test documents of coloured pages, a
// listener that counts what it is told, and a model over a document.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Flipper.h"
#include "LayoutTestSupport.h"

namespace ft {

using lt::Ptr;
using lt::TestDocument;

const std::string kRightToLeft = "/ViewerPreferences << /Direction /R2L >>";

// Pages of the given boxes (points), each filled with its own colour.
inline std::string ColouredPages(const std::vector<std::string>& boxes, const std::string& catalog = "") {
  std::string content = "0.2 0.6 0.9 rg -10000 -10000 20000 20000 re f";
  return lt::PagesPdf(boxes, {}, content, "<< >>", catalog);
}

// Pages of 150 x 75 points: 200 x 100 book units each.
inline std::vector<std::string> Small(size_t n) { return std::vector<std::string>(n, "0 0 150 75"); }

class CountingListener : public IEventListener {
 public:
  void OnDrawPageView(unsigned page, GRenderTarget*) override {
    std::lock_guard lock(mutex);
    drawn.push_back(page);
  }
  void OnPageRenderStarted() override {
    ++outstanding;
    ++starts;
  }
  void OnPageRenderCompleted() override {
    --outstanding;
    ++completions;
    if (outstanding < 0) ++underflows;
  }
  void OnRenderUpdated() override { ++updates; }
  void OnFocusPageChanged(unsigned page) override {
    std::lock_guard lock(mutex);
    focus.push_back(page);
  }
  void OnVisibleRangeChanged(const _BLPageRange* range) override {
    std::lock_guard lock(mutex);
    ranges.emplace_back(range->first, range->last);
  }
  void OnZoomChanged(BLZoomType type, float zoom) override {
    std::lock_guard lock(mutex);
    zooms.emplace_back(type, zoom);
  }

  std::atomic<int> outstanding{0}, starts{0}, completions{0}, updates{0}, underflows{0};
  std::mutex mutex;
  std::vector<unsigned> drawn, focus;
  std::vector<std::pair<unsigned, unsigned>> ranges;
  std::vector<std::pair<BLZoomType, float>> zooms;
};

// A document, its page views and a model; the listener outlives the model.
struct Book {
  explicit Book(const std::string& pdf) : Book(TestDocument::FromText(pdf)) {}
  explicit Book(Ptr<TestDocument> opened) : doc(std::move(opened)) {
    if (!doc || !doc->ok()) return;
    auto made = BLPageViewService_Create(Ptr<BLDocument>(doc.get()));
    views = Ptr<BLPageViewService>::Attach(static_cast<BLPageViewService*>(made.Detach()));
    flipper = std::make_unique<Flipper>(Ptr<BLDocument>(doc.get()), views, &listener);
  }
  ~Book() {
    flipper.reset();
    if (views) pdview::StopPageViewDrawings(views.get());
  }
  bool ok() const { return flipper != nullptr; }
  std::vector<int32_t> Nodes() {
    std::lock_guard lock(flipper->m_PageNodesLock);
    std::vector<int32_t> out;
    for (const auto& [page, node] : flipper->m_PageNodes) out.push_back(page);
    return out;
  }
  std::pair<int32_t, int32_t> Spread() const { return {flipper->m_LeftPage, flipper->m_RightPage}; }

  CountingListener listener;
  Ptr<TestDocument> doc;
  Ptr<BLPageViewService> views;
  std::unique_ptr<Flipper> flipper;
};

}  // namespace ft

namespace ft {

// The committed fixtures: eight pages of 300 x 150 points (400 x 200 book
// units), each filled with its own colour with its number in black; the
// same book read right to left; four pages of mixed sizes.
inline std::filesystem::path Fixture(const std::string& name) {
  return std::filesystem::path(ORLO_SOURCE_DIR) / "App/src/flip-view-plugin/tests/data" / name;
}
// The fill colour of page i of the eight-page fixtures.
inline uint32_t PageColour(int i) {
  static const uint32_t colours[] = {0xFFFF0000, 0xFF009900, 0xFF0000FF, 0xFFFFCC00,
                                     0xFF9900CC, 0xFF00CCCC, 0xFFFF7F00, 0xFF7F7F7F};
  return colours[i % 8];
}

// Waits until no page view of the model renders (or fails the test).
inline bool Settle(Book& book) {
  for (int i = 0; i < lt::kMaxPolls; ++i) {
    bool idle = book.listener.outstanding.load() == 0;
    {
      std::lock_guard lock(book.flipper->m_PageNodesLock);
      for (const auto& [page, node] : book.flipper->m_PageNodes) {
        const auto st = pdview::CoreOf(node->m_PageView.get())->State();
        if (st == pdview::RenderState::Queued || st == pdview::RenderState::Rendering) idle = false;
      }
    }
    if (idle) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "page views never settled";
  return false;
}

// Draws the book twice (the first frame queues what the second shows) on a
// white canvas, its top-left corner at the margin.
inline void DrawSettled(Book& book, dt::Canvas& canvas, SL::PointF margin = {0, 0}) {
  for (int pass = 0; pass < 2; ++pass) {
    Settle(book);
    canvas.target->Clear(0xFFFFFFFFu);
    canvas.target->PushState();
    canvas.target->TranslateCTM(margin.x, margin.y);
    book.flipper->Draw(canvas.target, 0);
    canvas.target->PopState();
  }
}

}  // namespace ft
