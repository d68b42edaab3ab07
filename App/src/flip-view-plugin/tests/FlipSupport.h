// What the page-flip tests share: test documents of coloured pages, a
// listener that counts what it is told, and a model over a document.
#pragma once

#include <atomic>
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
