// What the layout tests share: hand-made PDFs of given page boxes, the
// deferred renderer for a test's length, and a layout over a test document
// with the events it fires recorded in order, read only through what the
// layout reports and the page views it asks for.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MinimalPdf.h"
#include "PageViewProbe.h"
#include "DrawingTestSupport.h"
#include "TestDocument.h"
#include "ZUVI/Page.h"
#include "bl/AutoReg.h"
#include "pdview/DeferredRenderer.h"
#include "pdview/LayoutPages.h"
#include "pdview/PageView.h"
#include "pdview/PageViewPrivate.h"
#include "support-proxy/typed-settings/Options.h"

namespace lt {


using dt::TestDocument;
template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr unsigned kNoPage = 0xFFFFFFFFu;
constexpr int kMaxPolls = 6000;  // of 20 ms: a render that never ends fails the test

// Pages of the given boxes ("x0 y0 x1 y1"), each with an optional extra
// page entry (a /Rotate, a /UserUnit) and the same content; the catalog
// may carry more entries (a /PageLayout, /ViewerPreferences).
inline std::string PagesPdf(const std::vector<std::string>& boxes, const std::vector<std::string>& extras = {},
                     const std::string& content = "",
                     const std::string& resources = "<< /ExtGState << /G0 << /BM /Difference >> >> >>",
                     const std::string& catalogExtra = "") {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>", ""};
  std::string kids;
  const size_t contentObj = 3;
  objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  for (size_t i = 0; i < boxes.size(); ++i) {
    const size_t number = objects.size() + 1;
    kids += std::to_string(number) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + boxes[i] + "] /Contents " +
                      std::to_string(contentObj) + " 0 R /Resources " + resources + " " + (i < extras.size() ? extras[i] : "") +
                      " >>");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(boxes.size()) + " >>";
  const std::string out = testpdf::MinimalPdf(objects);
  return out;
}

inline std::vector<std::string> Letters(size_t n) { return std::vector<std::string>(n, "0 0 612 792"); }

class RendererScope {
 public:
  explicit RendererScope(int threads = 2) {
    dt::Render();
    __TypeSettingOptions::Instance()->Graphics.NumDeferredRenderThreads.Value(threads);
    pdview::StartDeferredRenderer();
  }
  ~RendererScope() { pdview::StopDeferredRenderer(); }
};

inline Ptr<BLLayout> MakeLayout(const std::string& name) {
  for (auto* item = _AutoReg::FactoriesList<_AutoReg_BLLayout::Registrator>::Instance().head; item;
       item = item->next) {
    if (item->name != name) continue;
    BLLayout* out = nullptr;
    if (item->factory->CreateLayout(&out) != 0) return {};
    return Ptr<BLLayout>::Attach(out);
  }
  return {};
}

// The rectangles the page views of one layout drew, by page and by the
// zoom the test last set (an epoch it counts up), told by the page views'
// hooks; a drawing that its pass stopped is marked so.
struct DrawLog : std::enable_shared_from_this<DrawLog> {
  struct Drawn {
    unsigned page;
    int epoch;
    SLRectI rect;
    bool stopped;
  };
  std::mutex mutex;
  std::atomic<int> epoch{0};
  std::vector<Drawn> drawn;
  // Run on the renderer thread before a page's drawing (a test's gate).
  std::function<void(unsigned page)> whileDrawing;

  void Watch(pdview::PageViewPrivate& core, unsigned page) {
    pdview::PageViewPrivate::Hooks hooks;
    pdview::PageViewPrivate* at = &core;
    // A pass may outlive the test's layout: the hooks hold the log.
    const auto self = shared_from_this();
    hooks.renderRect = [self, page](const SLRectI& r) {
      std::lock_guard lock(self->mutex);
      self->drawn.push_back({page, self->epoch.load(), r, false});
    };
    hooks.whileDrawing = [self, page] {
      if (self->whileDrawing) self->whileDrawing(page);
    };
    hooks.afterDrawing = [self, page, at] {
      if (!pdview::PageViewProbe::StopAsked(*at)) return;
      std::lock_guard lock(self->mutex);
      auto& drawn = self->drawn;
      for (auto it = drawn.rbegin(); it != drawn.rend(); ++it)
        if (it->page == page) {
          it->stopped = true;
          break;
        }
    };
    pdview::PageViewProbe::SetHooks(core, std::move(hooks));
  }
  // Pixels a page drew again at one zoom, one line per pair of finished
  // drawings that overlap.
  std::vector<std::string> Twice() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (size_t i = 0; i < drawn.size(); ++i)
      for (size_t j = i + 1; j < drawn.size(); ++j) {
        const Drawn& a = drawn[i];
        const Drawn& b = drawn[j];
        if (a.stopped || b.stopped || a.page != b.page || a.epoch != b.epoch) continue;
        if (pdview::Overlaps(a.rect, b.rect))
          out.push_back("page " + std::to_string(a.page) + " at epoch " + std::to_string(a.epoch));
      }
    return out;
  }
  // The finished drawings of a page at an epoch.
  size_t Finished(unsigned page, int at) {
    std::lock_guard lock(mutex);
    return size_t(std::count_if(drawn.begin(), drawn.end(),
                                [&](const Drawn& d) { return d.page == page && d.epoch == at && !d.stopped; }));
  }
};

// A page-view service over the real one that keeps a weak reference to
// each page view it hands out, with the page it was made for: the views
// still alive are the ones the layout holds (and any a test still holds
// through a Seen it kept).
class TrackingPageViews : public SOImpl::CppBLPageViewServiceBase<TrackingPageViews> {
 public:
  TrackingPageViews(Ptr<TestDocument> doc, Ptr<BLPageViewService> real) : doc_(std::move(doc)), real_(std::move(real)) {}

  int32_t CreatePageView(_PDPageRec* page, BLPageView** out) {
    const int32_t rc = real_->CreatePageView(page, out);
    if (rc == 0 && out && *out) {
      std::lock_guard lock(mutex_);
      made_.push_back({doc_->LastPageAsked(), SODetails::ServiceObjectWeakReference(*out)});
      if (log) log->Watch(*pdview::CoreOf(*out), doc_->LastPageAsked());
    }
    return rc;
  }

  // The page views alive, by page (a page appears once per live view).
  std::vector<std::pair<unsigned, Ptr<BLPageView>>> Alive() {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<unsigned, Ptr<BLPageView>>> out;
    std::erase_if(made_, [](const Made& m) { return !m.view.IsAlive(); });
    for (const auto& m : made_) {
      auto held = m.view.Lock();
      if (held) out.emplace_back(m.page, Ptr<BLPageView>::Attach(static_cast<BLPageView*>(held.Detach())));
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
  }

 private:
  struct Made {
    unsigned page;
    SODetails::ServiceObjectWeakReference view;
  };
  Ptr<TestDocument> doc_;
  Ptr<BLPageViewService> real_;
  std::mutex mutex_;
  std::vector<Made> made_;

 public:
  // Set before the layout makes page views.
  std::shared_ptr<DrawLog> log;
};

inline bool SameRect(const SLRectI& a, const SLRectI& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// What a page the layout does not show maps to.
constexpr SLRectI kUnmapped{-1, -1, -1, -1};

// What a layout shows, as its interface tells it: the scroll bars as last
// reported (a hidden bar reads kHidden), the pages whose page views the
// layout holds with their rectangles in view pixels, and whether any of
// them renders.
constexpr int32_t kHidden = std::numeric_limits<int32_t>::min();
struct Seen {
  struct Node {
    unsigned page;
    SLRectI rect;
    Ptr<BLPageView> view;
  };
  SLSizeI extent{kHidden, kHidden};
  SLPointI scroll{kHidden, kHidden};
  std::vector<Node> nodes;
  bool rendering = false;
};

// A layout over a document, with the events it fires recorded in order.
struct Shown {
  explicit Shown(const std::string& pdf, SLSizeI viewport = {1000, 800}, const std::string& name = "Continuous")
      : Shown(TestDocument::FromText(pdf), viewport, name) {}
  Shown(Ptr<TestDocument> opened, SLSizeI viewport, const std::string& name) : doc(std::move(opened)) {
    // The page views a layout holds are the ones near its view unless a
    // test gives the layout a budget to keep others' bitmaps in.
    Budget().Value(0);
    if (!doc || !doc->ok()) return;
    auto made = BLPageViewService_Create(Ptr<BLDocument>(doc.get()));
    auto real = Ptr<BLPageViewService>::Attach(static_cast<BLPageViewService*>(made.Detach()));
    auto tracking = TrackingPageViews::CreateInstance(doc, std::move(real));
    tracker = static_cast<TrackingPageViews*>(static_cast<BLPageViewService*>(tracking.get()));
    tracker->log = draws;
    views = Ptr<BLPageViewService>::Attach(static_cast<BLPageViewService*>(tracking.Detach()));
    layout = MakeLayout(name);
    if (!layout) return;
    subs += layout->SubscribeEvent_OnZoomChanged([this](BLZoomType t, float z) {
      Log("zoom " + std::to_string(t));
      zooms.push_back(z);
    });
    subs += layout->SubscribeEvent_OnFocusPageChanged([this](unsigned p) { Log("focus " + std::to_string(p)); });
    subs += layout->SubscribeEvent_OnScrollVisibilityChanged([this](BLScrollBarType b, bool v) {
      Log("visible " + std::to_string(b) + " " + std::to_string(v));
      std::lock_guard lock(mutex);
      Bar(b).shown = v;
    });
    subs += layout->SubscribeEvent_OnScrollPositionChanged([this](BLScrollBarType b, int p) {
      Log("pos " + std::to_string(b) + " " + std::to_string(p));
      std::lock_guard lock(mutex);
      Bar(b).position = p;
    });
    subs += layout->SubscribeEvent_OnVisibleRangeChanged([this](const _BLPageRange* r) {
      Log("range " + std::to_string(int(r->first)) + " " + std::to_string(r->last));
    });
    subs += layout->SubscribeEvent_OnDrawUpdated([this] { Log("draw"); });
    subs += layout->SubscribeEvent_OnScrollRangeChanged([this](BLScrollBarType b, int v) {
      Log("extent " + std::to_string(b) + " " + std::to_string(v));
      std::lock_guard lock(mutex);
      Bar(b).range = v;
    });
    subs += layout->SubscribeEvent_OnScrollSizeChanged(
        [this](BLScrollBarType b, int v) { Log("size " + std::to_string(b) + " " + std::to_string(v)); });
    subs += layout->SubscribeEvent_OnAnimationStarted([this] { Anim(true); });
    subs += layout->SubscribeEvent_OnAnimationCompleted([this] { Anim(false); });
    EXPECT_EQ(layout->Initialize(doc.get(), views.get()), 0);
    if (viewport.width || viewport.height) {
      EXPECT_EQ(layout->ResizeView(&viewport), 0);
    }
  }
  ~Shown() {
    layout.reset();
    subs.Cleanup();
    Budget().Value(savedBudget);
    EXPECT_EQ(animOutOfOrder, 0);
  }
  static decltype(__TypeSettingOptions::Instance()->Graphics.PageBitmapBytes)& Budget() {
    return __TypeSettingOptions::Instance()->Graphics.PageBitmapBytes;
  }
  const int savedBudget = Budget().Value();
  const std::shared_ptr<DrawLog> draws = std::make_shared<DrawLog>();
  bool ok() const { return layout.get() != nullptr; }
  void Log(const std::string& s) {
    std::lock_guard lock(mutex);
    events.push_back(s);
  }
  void Anim(bool started) {
    std::lock_guard lock(mutex);
    if (started == animating) ++animOutOfOrder;
    animating = started;
    started ? ++animStarts : ++animEnds;
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex);
    auto out = std::move(events);
    events.clear();
    return out;
  }
  bool Settle() {
    for (int i = 0; i < kMaxPolls; ++i) {
      const Seen now = Snap();
      if (!now.rendering) {
        bool idle = true;
        for (const auto& node : now.nodes) {
          const auto st = pdview::CoreOf(node.view.get())->State();
          if (st == pdview::RenderState::Queued || st == pdview::RenderState::Rendering) idle = false;
        }
        if (idle) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // What never settled.
    const Seen now = Snap();
    std::string states;
    for (const auto& node : now.nodes)
      states += " " + std::to_string(node.page) + ":" +
                std::to_string(int(pdview::CoreOf(node.view.get())->State()));
    ADD_FAILURE() << "not settled: rendering " << now.rendering << ", nodes" << states;
    return false;
  }
  // The page's box in view pixels, as the layout maps it.
  SLRectI PageRect(unsigned page) {
    SLRectI out{0, 0, 0, 0};
    _PDPageRec* raw = nullptr;
    if (doc->GetPage(page, &raw) != 0 || !raw) return out;
    const ZUVI::Page handle(raw, true);
    const SLRectF box = handle.GetPageBox();
    layout->MapRectToDevice(page, &box, &out);
    return out;
  }
  // Every page's rectangle in view pixels (a page the layout does not show
  // maps to -1s).
  std::vector<SLRectI> Pages() {
    unsigned count = 0;
    doc->GetNumPages(&count);
    std::vector<SLRectI> out;
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i) out.push_back(PageRect(i));
    return out;
  }
  Seen Snap() {
    Seen out;
    {
      std::lock_guard lock(mutex);
      if (bars[kBLScrollBarHorizontal].shown) {
        out.extent.width = bars[kBLScrollBarHorizontal].range;
        out.scroll.x = bars[kBLScrollBarHorizontal].position;
      }
      if (bars[kBLScrollBarVertical].shown) {
        out.extent.height = bars[kBLScrollBarVertical].range;
        out.scroll.y = bars[kBLScrollBarVertical].position;
      }
      out.rendering = animating;
    }
    for (auto& [page, view] : tracker->Alive()) out.nodes.push_back({page, PageRect(page), std::move(view)});
    return out;
  }
  // The pages in the layout's own space and its extent, read in a view of
  // one pixel where both bars show and report the scroll position; the
  // view stays at that size. A page the layout does not show stays at -1s.
  struct Laying {
    std::vector<SLRectI> pages;
    SLSizeI extent;
  };
  Laying Laid() {
    const SLSizeI tiny{1, 1};
    EXPECT_EQ(layout->ResizeView(&tiny), 0);
    const Seen now = Snap();
    EXPECT_NE(now.scroll.x, kHidden);
    EXPECT_NE(now.scroll.y, kHidden);
    Laying out{{}, now.extent};
    for (const SLRectI& r : Pages())
      out.pages.push_back(SameRect(r, kUnmapped) ? r
                                                 : SLRectI{r.left + now.scroll.x, r.top + now.scroll.y,
                                                           r.right + now.scroll.x, r.bottom + now.scroll.y});
    return out;
  }
  unsigned Focus() {
    unsigned f = kNoPage;
    layout->GetFocusPage(&f);
    return f;
  }
  std::pair<unsigned, unsigned> Range() {
    _BLPageRange r{};
    layout->GetVisibleRange(&r);
    return {r.first, r.last};
  }
  SLPointI Scroll() { return Snap().scroll; }
  // The pages that hold nodes, with their page views' priorities.
  std::vector<std::pair<unsigned, int>> Priorities() {
    std::vector<std::pair<unsigned, int>> out;
    for (const auto& node : Snap().nodes)
      out.emplace_back(node.page, pdview::PageViewProbe::Priority(*pdview::CoreOf(node.view.get())));
    return out;
  }

  struct BarState {
    bool shown = false;
    int range = 0, position = 0;
  };
  // The caller holds the mutex.
  BarState& Bar(BLScrollBarType b) {
    return bars[b == kBLScrollBarVertical ? kBLScrollBarVertical : kBLScrollBarHorizontal];
  }

  Ptr<TestDocument> doc;
  Ptr<BLPageViewService> views;
  TrackingPageViews* tracker = nullptr;
  Ptr<BLLayout> layout;
  SOEvent::Subscriptions subs;
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<float> zooms;
  BarState bars[2];
  bool animating = false;
  int animStarts = 0, animEnds = 0, animOutOfOrder = 0;
};

// The result of a slot; the client wrappers raise for some codes.
template <class F>
inline int Code(F&& call) {
  try {
    return int(call());
  } catch (const ServiceObjectException& e) {
    return int(e.GetCode());
  }
}

}  // namespace lt
