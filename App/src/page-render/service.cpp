// "PageRenderService" and the render contexts it makes.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "Calls.h"
#include "GlyphOutlines.h"
#include "pdview/PageRender.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/module_entry.h"
#include "support-proxy/atoms.h"

namespace {

uint32_t RenderServiceAtom() {
  static const uint32_t atom = [] {
    uint32_t a = static_cast<uint32_t>(-1);
    SLGetAtomFromString("RenderService", &a);
    return a;
  }();
  return atom;
}

pdview::Ptr<RenderService> FindRenderService() {
  pdview::Ptr<RenderService> service;
  service = SP::GetService(RenderServiceAtom());
  return service;
}

}  // namespace

class PageRenderContextImpl : public SOImpl::CppPageRenderContextBase<PageRenderContextImpl> {
 public:
  // The render service is looked up once for the context's calls: a lookup
  // takes the provider's lock, which every drawing thread would take again
  // for every page. It is the one instance the provider keeps.
  PageRenderContextImpl() : cache_(std::make_shared<pdview::ImagesCache>()), service_(FindRenderService()) {}

  pdview::Ptr<RenderService> Service() const { return service_ ? service_ : FindRenderService(); }

  int32_t PurgeCaches() {
    auto fresh = std::make_shared<pdview::ImagesCache>();
    std::shared_ptr<pdview::ImagesCache> old;
    std::vector<IdleGlyphs> oldGlyphs;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      old = std::exchange(cache_, std::move(fresh));
      oldGlyphs.swap(idleGlyphs_);
      ++glyphsGeneration_;
    }
    // The old caches go with their last holders, outside the lock.
    return SOResult::kOk;
  }

  int32_t PageBegun() {
    Cache()->PageBegun();
    pagesBegun_.fetch_add(1, std::memory_order_relaxed);
    return SOResult::kOk;
  }

  std::shared_ptr<pdview::ImagesCache> Cache() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cache_;
  }

  // Each drawing call draws with outlines no other call uses meanwhile: a
  // thread's glyph lookups take no lock. A thread gets back the outlines it
  // gave back last where they are idle: their blocks came from its own heap,
  // and another thread that dropped them would free each into that heap under
  // the heap's lock, against the allocations of the thread that owns it. A
  // thread with none of its own takes the ones idle longest.
  GlyphOutlinesLoan LendGlyphs() {
    GlyphOutlinesLoan loan;
    const std::thread::id self = std::this_thread::get_id();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      loan.generation = glyphsGeneration_;
      if (!idleGlyphs_.empty()) {
        auto taken = std::find_if(idleGlyphs_.rbegin(), idleGlyphs_.rend(),
                                  [self](const IdleGlyphs& idle) { return idle.lastUser == self; });
        const auto at = taken != idleGlyphs_.rend() ? std::prev(taken.base()) : idleGlyphs_.begin();
        loan.glyphs = std::move(at->glyphs);
        idleGlyphs_.erase(at);
      }
    }
    if (!loan.glyphs) loan.glyphs = std::make_shared<pdview::GlyphOutlines>();
    loan.glyphs->SetPagesBegun(pagesBegun_.load(std::memory_order_relaxed));
    return loan;
  }

  void TakeBackGlyphs(GlyphOutlinesLoan loan) {
    const std::thread::id self = std::this_thread::get_id();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (loan.generation != glyphsGeneration_ || idleGlyphs_.size() >= kIdleGlyphOutlines) return;
      idleGlyphs_.push_back(IdleGlyphs{std::move(loan.glyphs), self});
    }
  }

 private:
  // More than drawing threads ever draw at once: outlines that come back
  // beyond these go.
  static constexpr size_t kIdleGlyphOutlines = 16;

  struct IdleGlyphs {
    std::shared_ptr<pdview::GlyphOutlines> glyphs;
    std::thread::id lastUser;
  };

  std::mutex mutex_;
  std::shared_ptr<pdview::ImagesCache> cache_;
  // Given back oldest first.
  std::vector<IdleGlyphs> idleGlyphs_;
  uint64_t glyphsGeneration_ = 0;
  // Pages begun on any thread: outlines age by them.
  std::atomic<uint64_t> pagesBegun_{0};
  const pdview::Ptr<RenderService> service_;
};

pdview::Ptr<PageRenderContext> PageRenderContext_Create() {
  pdview::Ptr<PageRenderContext> context;
  context = PageRenderContextImpl::CreateInstance();
  return context;
}

namespace {

// Only this module makes render contexts, so the object is ours.
PageRenderContextImpl* ImplOf(PageRenderContext* context) {
  return static_cast<SODetails::ServiceObjectCppTheConcrete<PageRenderContextImpl>*>(context);
}

int32_t PageBegunByName(ServiceObject* context, va_list*) {
  return ImplOf(static_cast<PageRenderContext*>(context))->PageBegun();
}

// Bound by name: the interface's record stays as it is.
const bool kPageBegunRegistered = [] {
  static SODetails::ImplBase::SOMethodMetaDataListItem item{};
  item.hash = SODetails::HashName(kPageRenderContextPageBegun);
  item.vstaticF = &PageBegunByName;
  item.classKey = &SODetails::ClassKey<PageRenderContextImpl>::tag;
  SODetails::ImplBase::RegisterMethod(&item);
  return true;
}();

}  // namespace

std::shared_ptr<pdview::ImagesCache> PageRenderContext_GetImagesCache(PageRenderContext* context) {
  if (!context) return {};
  return ImplOf(context)->Cache();
}

GlyphOutlinesLoan PageRenderContext_LendGlyphOutlines(PageRenderContext* context) {
  if (!context) return {};
  return ImplOf(context)->LendGlyphs();
}

namespace {

pdview::Ptr<RenderService> RenderServiceFor(PageRenderContext* context) {
  return context ? ImplOf(context)->Service() : FindRenderService();
}

}  // namespace

void PageRenderContext_GiveBackGlyphOutlines(PageRenderContext* context, GlyphOutlinesLoan loan) {
  if (context && loan.glyphs) ImplOf(context)->TakeBackGlyphs(std::move(loan));
}

class PageRenderServiceImpl : public SOImpl::CppPageRenderServiceBase<PageRenderServiceImpl> {
 public:
  int32_t CreateRenderContext(PageRenderContext** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = PageRenderContext_Create().Detach();
    return SOResult::kOk;
  }

  int32_t DrawContent(_PDEContentRec* content, const PageRenderParams* params) {
    if (!content || !params || !params->target) return SOResult::kInvalidArgument;
    Call call(*params);
    const pdview::ContentW wrapped(content, false);
    pdview::ContentView::Draw(call.context, wrapped, call.cache.get(), &call.monitor);
    return SOResult::kOk;
  }

  int32_t DrawFormXObject(_PDEXObjectRec* xobject, const PageRenderParams* params) {
    if (!xobject) return SOResult::kInvalidArgument;
    int32_t type = -1;
    if (ZUVI_TRY_READ(PDEXObjectGetType, xobject, &type) != PDResultOK || type != pdview::kXObjectForm)
      return kPageRenderWrongHandleKind;
    if (!params || !params->target) return SOResult::kInvalidArgument;
    Call call(*params);
    const pdview::XObjectW wrapped(xobject, false);
    pdview::FormXObjectView::Draw(call.context, wrapped, 1.0f, call.cache.get(), &call.monitor);
    return SOResult::kOk;
  }

  int32_t ConvertPathToGeometry(_PDEElementRec* element, GGeometry** out) {
    if (!element || !out) return SOResult::kInvalidArgument;
    if (TypeOf(element) != pdview::kElementPath) return kPageRenderWrongHandleKind;
    const pdview::ElementW wrapped(element, false);
    *out = pdview::DrawUtils::CreateGeometryFromPath(FindRenderService(), wrapped).Detach();
    return SOResult::kOk;
  }

  int32_t ConvertPathToPaintGeometry(_PDEElementRec* element, GGeometry** out) {
    if (!element || !out) return SOResult::kInvalidArgument;
    if (TypeOf(element) != pdview::kElementPath) return kPageRenderWrongHandleKind;
    uint8_t op = 0;
    if (ZUVI_TRY_READ(PDEPathGetPaintOp, element, &op) != PDResultOK) op = 0;
    if (op == 0) {
      *out = nullptr;
      return SOResult::kOk;
    }
    const pdview::ElementW wrapped(element, false);
    pdview::Ptr<GGeometry> geometry = pdview::DrawUtils::CreateGeometryFromPath(FindRenderService(), wrapped);
    if (op == pdview::kPaintStroke && geometry) {
      _PDEGStateRec* rawState = nullptr;
      if (ZUVI_TRY_READ(PDEElementGetGState, element, &rawState) != PDResultOK) rawState = nullptr;
      const pdview::GStateW gstate(rawState, true);
      const pdview::LineState line = pdview::DrawUtils::ReadLineState(gstate, pdview::LineState());
      GGeometry* widened = nullptr;
      geometry->Widen(line.width, &line.params, 0.75f, &widened);
      geometry = pdview::Ptr<GGeometry>::Attach(widened);
    }
    *out = geometry.Detach();
    return SOResult::kOk;
  }

  int32_t ConvertTextToGeometry(_PDEElementRec* element, GGeometry** out) {
    if (!element || !out) return SOResult::kInvalidArgument;
    if (TypeOf(element) != pdview::kElementText) return kPageRenderWrongHandleKind;
    const pdview::ElementW wrapped(element, false);
    *out = pdview::DrawUtils::CreateGeometryFromText(FindRenderService(), wrapped).Detach();
    return SOResult::kOk;
  }

  // Decoded without a cache; the caller owns the one reference. An image
  // that cannot be decoded answers kNotPresent with a null bitmap.
  int32_t DecodeInlineImage(_PDEElementRec* element, GBitmap** out) {
    if (!element || !out) return SOResult::kInvalidArgument;
    *out = nullptr;
    if (TypeOf(element) != pdview::kElementInlineImage) return kPageRenderWrongHandleKind;
    const pdview::ElementW wrapped(element, false);
    *out = pdview::ImageDecoder::DecodeInlineImage(FindRenderService(), wrapped, nullptr).Detach();
    return *out ? SOResult::kOk : SOResult::kNotPresent;
  }

  int32_t DecodeImageXObject(_PDEXObjectRec* xobject, GBitmap** out) {
    if (!xobject || !out) return SOResult::kInvalidArgument;
    *out = nullptr;
    int32_t type = -1;
    if (ZUVI_TRY_READ(PDEXObjectGetType, xobject, &type) != PDResultOK || type != pdview::kXObjectImage)
      return kPageRenderWrongHandleKind;
    const pdview::XObjectW wrapped(xobject, false);
    *out = pdview::ImageDecoder::DecodeImageXObject(FindRenderService(), wrapped, nullptr).Detach();
    return *out ? SOResult::kOk : SOResult::kNotPresent;
  }

 private:
  // The render context's glyph outlines for one call, given back once the
  // call's draw context has let them go.
  struct GlyphsOnLoan {
    explicit GlyphsOnLoan(PageRenderContext* renderContext)
        : renderContext(renderContext), loan(PageRenderContext_LendGlyphOutlines(renderContext)) {}
    ~GlyphsOnLoan() { PageRenderContext_GiveBackGlyphOutlines(renderContext, std::move(loan)); }
    GlyphsOnLoan(const GlyphsOnLoan&) = delete;
    GlyphsOnLoan& operator=(const GlyphsOnLoan&) = delete;
    PageRenderContext* renderContext;
    GlyphOutlinesLoan loan;
  };

  // What one drawing call holds until it returns; released in reverse order.
  struct Call {
    explicit Call(const PageRenderParams& params)
        : monitor{params.monitor.renderCancelled, params.monitor.renderUpdated, params.monitor.userData},
          cache(PageRenderContext_GetImagesCache(params.renderContext)),
          glyphs(params.renderContext),
          service(RenderServiceFor(params.renderContext)),
          context(service, pdview::Ptr<GRenderTarget>(params.target), pdview::OCConfigW(params.ocConfig, false),
                  &params.bounds) {
      context.UseGlyphs(glyphs.loan.glyphs);
    }
    pdview::RenderMonitor monitor;
    std::shared_ptr<pdview::ImagesCache> cache;
    GlyphsOnLoan glyphs;
    pdview::Ptr<RenderService> service;
    pdview::DrawContext context;
  };

  static int32_t TypeOf(_PDEElementRec* element) {
    int32_t type = -1;
    if (ZUVI_TRY_READ(PDEElementGetType, element, &type) != PDResultOK) return -1;
    return type;
  }
};

SO_REGISTER_CLASS(PageRenderServiceImpl, "PageRenderService");
