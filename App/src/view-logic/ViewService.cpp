// "BLViewService": document views, the layouts registered by name, page
// thumbnails, and the life of the module's deferred renderer.
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <Graphics/PixelFormat.h>

#include "ZUVI/Wrappers.h"
#include "ZUVI/ZUVI.h"
#include "bl/AutoReg.h"
#include "bl/BLDocumentView.h"
#include "graphics/internal/BitmapCache.h"
#include "logger/Logger.h"
#include "pdview/DeferredRenderer.h"
#include "pdview/DocumentView.h"
#include "pdview/PageRenderService.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/factory_table.h"
#include "service-common/module_entry.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr uint32_t kNoId = 0xFFFFFFFFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

using SL::AtomOf;

// Freed bitmap blocks go straight back to the system. The page views keep
// what they drew under their own budget; a block kept for the next bitmap
// of its size is memory counted nowhere, a page bitmap or more at the
// peak while paging, and one of a size never asked for again stays for
// good. Mapping a page bitmap afresh costs a small part of its drawing.
constexpr size_t kRecycledRoom = 0;

// The bitmap cache holds the page views' bitmaps beside decoded images and
// evicts the least recently used of either once its quota is reached. The
// page bitmaps are held to their budget by the layouts, so the cache gets
// that budget beside its own quota for images: a page bitmap the budget
// keeps is never evicted for an image. Once a process: a view service made
// again would raise the quota again.
void FitMemoryToPageBudget() {
  static std::once_flag fitted;
  std::call_once(fitted, [] {
    Graphics::PixelBuffer::SetRecycledRoom(kRecycledRoom);
    const int budget = __TypeSettingOptions::Instance()->Graphics.PageBitmapBytes.Value();
    const auto cache = SP::GetServiceAs<GBitmapCache>("BitmapCache");
    unsigned long quota = 0;
    if (!cache || budget <= 0 || cache->GetMemoryQuota(&quota) != 0) return;
    const unsigned long room = static_cast<unsigned long>(budget);
    const unsigned long most = std::numeric_limits<unsigned long>::max();
    cache->SetMemoryQuota(quota > most - room ? most : quota + room);
  });
}

class BLViewServiceImpl : public SOImpl::CppBLViewServiceBase<BLViewServiceImpl> {
 public:
  BLViewServiceImpl() {
    registry_.ClearOnCleanUp(L"The view service", [] { pdview::StopDeferredRenderer(); });
    for (auto* item = _AutoReg::FactoriesList<_AutoReg_BLLayout::Registrator>::Instance().head; item;
         item = item->next)
      RegisterLayout(item->GetID(), item->factory.get());
    pdview::StartDeferredRenderer();
    FitMemoryToPageBudget();
  }

  ~BLViewServiceImpl() {
    registry_.StopClearingOnCleanUp();
    pdview::StopDeferredRenderer();
    registry_.Clear();
  }

  int32_t CreateDocumentView(BLUIGateway* gateway, BLDocument* document, BLDocumentView** out) {
    if (!document || !out) return SOResult::kInvalidArgument;
    auto view = BLDocumentView_Create(Ptr<BLDocument>(document), Ptr<BLUIGateway>(gateway));
    *out = view.Detach();
    return SOResult::kOk;
  }

  int32_t RegisterLayout(unsigned int id, BLLayoutFactory* factory) {
    if (!factory || id == kNoId) return SOResult::kInvalidArgument;
    return registry_.Register(id, factory);
  }

  int32_t UnregisterLayout(unsigned int id) {
    if (id == kNoId) return SOResult::kInvalidArgument;
    // An id without a layout is gone already.
    registry_.Unregister(id);
    return SOResult::kOk;
  }

  int32_t EnumRegisteredLayouts(BLEnumLayoutsProc callback, void* context) {
    if (!callback) return SOResult::kInvalidArgument;
    for (const uint32_t id : registry_.Atoms()) callback(context, id);
    return SOResult::kOk;
  }

  int32_t CreateLayout(unsigned int id, BLLayout** out) {
    if (!out) return SOResult::kInvalidArgument;
    const Ptr<BLLayoutFactory> factory = registry_.Find(id);
    if (!factory) return SOResult::kNotFound;
    return factory->CreateLayout(out);
  }

  int32_t CreatePageThumbnail(BLDocument* document, unsigned int page, const SLSizeI* size, GBitmap** out) {
    if (!document || !size || !out) return SOResult::kInvalidArgument;
    static const uint32_t drawingAtom = AtomOf("BLDrawingService");
    SP::ServiceObjectPtr object = SP::GetService(drawingAtom);
    if (!object) return SOResult::kFailed;
    auto* drawing = static_cast<BLDrawingService*>(object.get());
    _PDPageRec* rawPage = nullptr;
    document->GetPage(page, &rawPage);
    const ZUVI::_Detail::WrapperBase<_PDPageRec*, ZUVI::_Detail::PDPageTraits> held(rawPage, true);
    PageRenderContext* rawContext = nullptr;
    document->GetRenderSharedData(&rawContext);
    const auto context = Ptr<PageRenderContext>::Attach(rawContext);
    _PDOCConfigRec* rawConfig = nullptr;
    document->GetOCConfig(&rawConfig);
    const ZUVI::_Detail::WrapperBase<_PDOCConfigRec*, ZUVI::_Detail::PDOCConfigTraits> config(rawConfig, true);
    const BLThumbParams params{size->width, size->height, kWhite, rawConfig};
    return drawing->CreatePageThumbnail(rawPage, context.get(), &params, nullptr, out);
  }

 private:
  SODetails::FactoryTable<BLLayoutFactory> registry_{SODetails::FactoryTable<BLLayoutFactory>::Again::kReplace};
};

SO_REGISTER_CLASS(BLViewServiceImpl, "BLViewService");

}  // namespace
