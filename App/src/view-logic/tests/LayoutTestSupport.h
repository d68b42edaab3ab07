// What the layout tests share: hand-made PDFs of given page boxes, the
// deferred renderer for a test's length, and a layout over a test document
// with the events it fires recorded in order.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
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

// A layout over a document, with the events it fires recorded in order.
struct Shown {
  using Probe = pdview::LayoutSnapshot (*)(BLLayout*);
  explicit Shown(const std::string& pdf, SLSizeI viewport = {1000, 800}, const std::string& name = "Continuous",
                 Probe probe = &pdview::ContinuousSnapshotForTest)
      : Shown(TestDocument::FromText(pdf), viewport, name, probe) {}
  Shown(Ptr<TestDocument> opened, SLSizeI viewport, const std::string& name, Probe probe)
      : probe(probe), doc(std::move(opened)) {
    if (!doc || !doc->ok()) return;
    auto made = BLPageViewService_Create(Ptr<BLDocument>(doc.get()));
    views = Ptr<BLPageViewService>::Attach(static_cast<BLPageViewService*>(made.Detach()));
    layout = MakeLayout(name);
    if (!layout) return;
    subs += layout->SubscribeEvent_OnZoomChanged([this](BLZoomType t, float z) {
      Log("zoom " + std::to_string(t));
      zooms.push_back(z);
    });
    subs += layout->SubscribeEvent_OnFocusPageChanged([this](unsigned p) { Log("focus " + std::to_string(p)); });
    subs += layout->SubscribeEvent_OnScrollVisibilityChanged(
        [this](BLScrollBarType b, bool v) { Log("visible " + std::to_string(b) + " " + std::to_string(v)); });
    subs += layout->SubscribeEvent_OnScrollPositionChanged(
        [this](BLScrollBarType b, int p) { Log("pos " + std::to_string(b) + " " + std::to_string(p)); });
    subs += layout->SubscribeEvent_OnVisibleRangeChanged([this](const _BLPageRange* r) {
      Log("range " + std::to_string(int(r->first)) + " " + std::to_string(r->last));
    });
    subs += layout->SubscribeEvent_OnDrawUpdated([this] { Log("draw"); });
    subs += layout->SubscribeEvent_OnScrollRangeChanged(
        [this](BLScrollBarType b, int v) { Log("extent " + std::to_string(b) + " " + std::to_string(v)); });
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
    EXPECT_EQ(animOutOfOrder, 0);
  }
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
      const pdview::LayoutSnapshot now = Snap();
      if (now.rendering == 0) {
        bool idle = true;
        for (const auto& node : now.nodes) {
          const auto st = pdview::CoreOf(node.view.get())->State();
          if (st == pdview::RenderState::Queued || st == pdview::RenderState::Rendering) idle = false;
        }
        std::lock_guard lock(mutex);
        if (idle && !animating) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // What never settled.
    const pdview::LayoutSnapshot now = Snap();
    std::string states;
    for (const auto& node : now.nodes)
      states += " " + std::to_string(node.page) + ":" +
                std::to_string(int(pdview::CoreOf(node.view.get())->State()));
    std::lock_guard lock(mutex);
    ADD_FAILURE() << "not settled: rendering " << now.rendering << ", animating " << animating << ", nodes" << states;
    return false;
  }
  pdview::LayoutSnapshot Snap() { return probe(layout.get()); }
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

  Probe probe;

  Ptr<TestDocument> doc;
  Ptr<BLPageViewService> views;
  Ptr<BLLayout> layout;
  SOEvent::Subscriptions subs;
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<float> zooms;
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

inline bool SameRect(const SLRectI& a, const SLRectI& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace lt
