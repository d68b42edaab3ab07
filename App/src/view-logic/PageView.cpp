// BLPageView, a thin shell over one render core, and BLPageViewService, the
// factory of one document's page views.
#include "pdview/PageView.h"

#include <mutex>
#include <utility>
#include <vector>

#include "ZUVI/Page.h"
#include "pdview/PageViewPrivate.h"
#include "service-common/so_declare.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

class BLPageViewImpl : public SOImpl::CppBLPageViewBase<BLPageViewImpl> {
 public:
  // The core's passes are told to this object through it; it is detached
  // before the object goes, so no event reaches a page view being destroyed.
  class RenderMonitor final : public pdview::IRenderMonitor {
   public:
    explicit RenderMonitor(BLPageViewImpl* owner) : owner_(owner) {}
    void OnRenderStarted() override { owner_->FireStarted(); }
    void OnRenderUpdated() override {}
    void OnRenderCompleted() override { owner_->FireCompleted(); }

   private:
    BLPageViewImpl* owner_;
  };

  // The page is the core's alone to hold: it lets go of it while kept.
  BLPageViewImpl(_PDPageRec* page, _PDOCConfigRec* ocConfig, PageRenderContext* context)
      : core_(std::make_shared<pdview::PageViewPrivate>(ZUVI::Page(page, false), ocConfig, context)),
        monitor_(std::make_shared<RenderMonitor>(this)) {
    // Attached only once both members exist, since the core may announce to the monitor from
    // another thread. The core has to live in a shared_ptr: it queues its passes through
    // weak_from_this and would stay idle without one.
    core_->AttachRenderMonitor(monitor_);
  }
  ~BLPageViewImpl() {
    // The core announces with its monitor lock held, and detaching takes the same lock, so an
    // announcement under way ends before this returns. The call after it only requests a cancel
    // and does not wait for the drawing; the core can outlive this object.
    core_->DetachRenderMonitor(monitor_);
    core_->NotifyParentDestroyed();
  }

  int32_t SetViewParams(const SLRectI* viewport, float zoom, PDRotate rotate) {
    if (!viewport) return SOResult::kInvalidArgument;
    const SLRectI copy = *viewport;
    core_->SetViewParams(copy, zoom, rotate);
    return SOResult::kOk;
  }
  // Gives the area the core renders, not the viewport passed to SetViewParams. At device scale 1,
  // a page of 800 by 1000 with a viewport of 300 by 300 answers with the whole page, as the core
  // cuts to the viewport only above 2048 pixels a side.
  int32_t GetViewport(SLRectI* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = core_->GetRenderArea();
    return SOResult::kOk;
  }
  int32_t GetZoom(float* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = core_->GetZoom();
    return SOResult::kOk;
  }
  int32_t GetRotate(PDRotate* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = core_->GetRotate();
    return SOResult::kOk;
  }
  int32_t GetViewSize(SLSizeI* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = core_->GetViewSize();
    return SOResult::kOk;
  }
  int32_t GetPageToViewMatrix(SLMatrix* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = core_->GetPageToViewMatrix();
    return SOResult::kOk;
  }
  int32_t InvalidatePageSpaceRects(const SLRectF* rects, unsigned long count) {
    if (!rects) return SOResult::kInvalidArgument;
    if (count == 0) return SOResult::kOk;
    const SL::Matrix m = core_->GetPageToViewMatrix();
    std::vector<SLRectI> view;
    view.reserve(count);
    for (unsigned long i = 0; i < count; ++i) {
      // Rounded outwards so that partly touched pixels are drawn again: 10.2 to 20.1 becomes 10 to
      // 21. Bottom is the smaller y after mapping and so becomes the top of the view rectangle.
      const SL::RectF mapped = m.MapRect(SL::RectF(rects[i]));
      view.push_back(SLRectI{SL::Math::Floor(mapped.Left()), SL::Math::Floor(mapped.Bottom()),
                             SL::Math::Ceil(mapped.Right()), SL::Math::Ceil(mapped.Top())});
    }
    core_->InvalidateRects(view.data(), count);
    return SOResult::kOk;
  }
  int32_t InvalidateRects(const SLRectI* rects, unsigned long count) {
    if (!rects) return SOResult::kInvalidArgument;
    core_->InvalidateRects(rects, count);
    return SOResult::kOk;
  }
  int32_t Invalidate() {
    core_->Invalidate();
    return SOResult::kOk;
  }
  int32_t SetRenditionPriority(int priority) {
    // Takes effect when the next pass is queued; one already queued keeps the priority it was
    // posted with.
    core_->SetPriority(priority);
    return SOResult::kOk;
  }
  int32_t Draw(GRenderTarget* target, bool snapToPixels) {
    if (!target) return SOResult::kInvalidArgument;
    try {
      core_->Draw(target, snapToPixels);
    } catch (const ServiceObjectException& e) {
      return e.GetCode();
    }
    return SOResult::kOk;
  }
  int32_t DrawAnnots(GRenderTarget* target, unsigned char flags) {
    if (!target) return SOResult::kInvalidArgument;
    try {
      // Success does not mean that annotations were drawn: while the page's content is not loaded,
      // the core asks for it to be loaded and draws nothing.
      core_->DrawAnnots(target, flags);
    } catch (const ServiceObjectException& e) {
      return e.GetCode();
    }
    return SOResult::kOk;
  }

  int32_t Suspend() {
    core_->Suspend();
    return SOResult::kOk;
  }
  int32_t GetBitmapBytes(uint64_t* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = core_->BitmapBytes();
    return SOResult::kOk;
  }

  const std::shared_ptr<pdview::PageViewPrivate>& Core() const { return core_; }

 private:
  // Both events are fired on the pass's thread with the core's state and monitor locks held. A
  // handler run directly from here must not call back into this page view, as even GetZoom would
  // wait for the state lock.
  void FireStarted() { SO_FIRE_EVENT(BLPageView, OnRenderStarted); }
  void FireCompleted() { SO_FIRE_EVENT(BLPageView, OnRenderCompleted); }

  std::shared_ptr<pdview::PageViewPrivate> core_;
  std::shared_ptr<RenderMonitor> monitor_;
};

class BLPageViewServiceImpl : public SOImpl::CppBLPageViewServiceBase<BLPageViewServiceImpl> {
 public:
  explicit BLPageViewServiceImpl(Ptr<BLDocument> document) : document_(std::move(document)) {}

  int32_t CreatePageView(_PDPageRec* page, BLPageView** out) {
    if (!page || !out || !document_) return SOResult::kInvalidArgument;
    PageRenderContext* rawContext = nullptr;
    document_->GetRenderSharedData(&rawContext);
    const auto context = Ptr<PageRenderContext>::Attach(rawContext);
    _PDOCConfigRec* rawConfig = nullptr;
    document_->GetOCConfig(&rawConfig);
    const ZUVI::_Detail::WrapperBase<_PDOCConfigRec*, ZUVI::_Detail::PDOCConfigTraits> config(rawConfig, true);
    try {
      auto view = BLPageView_Create(page, config.get(), context.get());
      // The cast relies on BLPageView_Create making only BLPageViewImpl objects.
      const auto& core = static_cast<BLPageViewImpl*>(static_cast<BLPageView*>(view.get()))->Core();
      // A kept page is found again through the document by its index.
      core->SetPageSource([document = document_](int32_t index) {
        // The core calls this with its state lock held, so nothing here may ask the page view
        // anything. The captured pointer keeps the document reachable for as long as the core has
        // its page source.
        _PDPageRec* raw = nullptr;
        if (index < 0 || document->GetPage(unsigned(index), &raw) != SOResult::kOk) return ZUVI::Page();
        return ZUVI::Page(raw, true);
      });
      Remember(core);
      *out = static_cast<BLPageView*>(view.Detach());
    } catch (const ServiceObjectException& e) {
      // A page view without its render services cannot be made.
      return e.GetCode();
    }
    return SOResult::kOk;
  }

  // The render cores of the page views made here that still exist.
  std::vector<std::shared_ptr<pdview::PageViewPrivate>> Cores() {
    // The strong references are taken under the lock but used after it, so a caller can wait for a
    // drawing without holding up CreatePageView.
    std::lock_guard lock(coresMutex_);
    std::vector<std::shared_ptr<pdview::PageViewPrivate>> out;
    for (const auto& weak : cores_)
      if (auto core = weak.lock()) out.push_back(std::move(core));
    return out;
  }

 private:
  void Remember(const std::shared_ptr<pdview::PageViewPrivate>& core) {
    std::lock_guard lock(coresMutex_);
    // Cores that went are dropped as new ones come, so the list stays as
    // long as the page views alive.
    std::erase_if(cores_, [](const std::weak_ptr<pdview::PageViewPrivate>& w) { return w.expired(); });
    cores_.push_back(core);
  }

  Ptr<BLDocument> document_;
  std::mutex coresMutex_;
  std::vector<std::weak_ptr<pdview::PageViewPrivate>> cores_;
};

}  // namespace

SODetails::BasicServiceObjectPtr<ServiceObject> BLPageViewService_Create(
    SODetails::BasicServiceObjectPtr<BLDocument> document) {
  return BLPageViewServiceImpl::CreateInstance(std::move(document));
}

SODetails::BasicServiceObjectPtr<ServiceObject> BLPageView_Create(_PDPageRec* page, _PDOCConfigRec* ocConfig,
                                                                  PageRenderContext* context) {
  return BLPageViewImpl::CreateInstance(page, ocConfig, context);
}

namespace pdview {
std::shared_ptr<PageViewPrivate> CoreOf(BLPageView* view) {
  // The view must be one made in this file; for any other implementation of BLPageView the cast is
  // undefined.
  return view ? static_cast<BLPageViewImpl*>(view)->Core() : nullptr;
}

std::vector<std::shared_ptr<PageViewPrivate>> PageViewCoresOf(BLPageViewService* service) {
  return service ? static_cast<BLPageViewServiceImpl*>(service)->Cores()
                 : std::vector<std::shared_ptr<PageViewPrivate>>{};
}

void StopPageViewDrawings(BLPageViewService* service) {
  // Cores are stopped one after another. A drawing under way is waited for, unless this runs on
  // that pass's own thread; a queued pass is only marked cancelled and ends when its turn comes.
  // Nothing here keeps a later invalidation from queuing a new pass.
  for (const auto& core : PageViewCoresOf(service)) core->CancelAndWaitForDrawing();
}
}  // namespace pdview
