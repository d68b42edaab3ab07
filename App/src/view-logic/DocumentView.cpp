#include "pdview/DocumentView.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZUVI/Wrappers.h"
#include "ZUVI/ZUVI.h"
#include "bl/BLInputService.h"
#include "bl/BLSelectionService.h"
#include "bl/BLTextSelection.h"
#include "bl/SearchController.h"
#include "graphics/internal/RenderTarget.h"
#include "pdview/PageView.h"
#include "pdview/RulersView.h"
#include "pdview/SearchController.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"
#include "support-proxy/locale/LocaleManager.h"
#include "support-proxy/typed-settings/Options.h"
#include "support/ScriptServices.h"
#include "ui/UIInvokeWrapper.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr uint32_t kNoPage = 0xFFFFFFFFu;
constexpr uint32_t kNoAtom = 0xFFFFFFFFu;
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kDefaultBackground = 0xFFFCFCFCu;
constexpr int kRulerBand = pdview::RulersView::kThickness;
constexpr const char* kSourceFile = __FILE__;

// The document's page layouts (the catalogue's /PageLayout).
constexpr int32_t kPageLayoutNone = 0;
constexpr int32_t kPageLayoutSingle = 1;
constexpr int32_t kPageLayoutOneColumn = 2;
constexpr int32_t kPageLayoutTwoColumnLeft = 3;
constexpr int32_t kPageLayoutTwoColumnRight = 4;
constexpr int32_t kPageLayoutTwoPageLeft = 5;
constexpr int32_t kPageLayoutTwoPageRight = 6;
// The "View State" setting's layouts.
constexpr int kViewStateSingle = 0;
constexpr int kViewStateFacing = 1;
constexpr int kViewStateContinuous = 2;
constexpr int kViewStateFacingContinuous = 3;
constexpr int kViewStatePageFlip = 4;
// The "Page View" setting's zooms.
constexpr int kPageViewActualSize = 0;
constexpr int kPageViewFitPage = 1;

// Destination kinds as the document model reports them.
constexpr int32_t kDestXYZ = 1;
constexpr int32_t kDestFit = 2;
constexpr int32_t kDestFitH = 3;
constexpr int32_t kDestFitV = 4;
constexpr int32_t kDestFitBV = 8;

// The page operations of the document's page events.
constexpr PDPageOperation kPagesInserted = 0;
constexpr PDPageOperation kPagesDeleted = 1;
constexpr PDPageOperation kPagesMoved = 2;
constexpr PDPageOperation kPagesOtherFirst = 3;
constexpr PDPageOperation kPagesOtherLast = 4;

// The view's draw flags: the two lowest view-state bits, moved to the
// layout's annotation flags.
constexpr uint32_t kViewStateDrawBits = 3;
constexpr int kViewStateDrawShift = 3;

// The flag of GoToPageRect that leaves a wholly visible rectangle alone, and
// the one that aligns bottom edges.
constexpr unsigned char kGoToAlignBottom = 1;
constexpr unsigned char kGoToIfNotVisible = 4;

// The fallback's keys (platform virtual key codes).
constexpr uint32_t kKeyG = 5;
constexpr uint32_t kKeyR = 15;
constexpr uint32_t kKeyHome = 115;
constexpr uint32_t kKeyPageUp = 116;
constexpr uint32_t kKeyEnd = 119;
constexpr uint32_t kKeyPageDown = 121;
constexpr uint32_t kKeyLeft = 123;
constexpr uint32_t kKeyRight = 124;
constexpr uint32_t kKeyDown = 125;
constexpr uint32_t kKeyUp = 126;
// A key event's flags travel in its third word.
constexpr float kWheelZoomPerStep = 1.5f / 10.0f;

// The internal fields of the script objects that reach the view.
constexpr int kPrototypeViewField = 1;
constexpr int kAppViewField = 0;

constexpr const wchar_t* kFontsPackNotice =
    L"Please install the Asian and Extended Font Package to view this document.";

uint32_t AtomOf(const char* name) {
  uint32_t atom = kNoAtom;
  SLGetAtomFromString(name, &atom);
  return atom;
}

// The module's atoms, asked for once.
struct Atoms {
  uint32_t single = AtomOf("Single");
  uint32_t continuous = AtomOf("Continuous");
  uint32_t facing = AtomOf("Facing");
  uint32_t facingContinuous = AtomOf("FacingContinuous");
  uint32_t pageFlip = AtomOf("3DViewLayout");
  uint32_t hand = AtomOf("Hand");
  uint32_t root = AtomOf("Root");
  uint32_t undo = AtomOf("Undo");
  uint32_t redo = AtomOf("Redo");
  uint32_t actionService = AtomOf("BLPDActionService");
  uint32_t viewService = AtomOf("BLViewService");
  uint32_t selectionService = AtomOf("BLSelectionService");
  uint32_t inputService = AtomOf("BLInputService");
  uint32_t annotService = AtomOf("BLPDAnnotService");
};

const Atoms& A() {
  static const Atoms atoms;
  return atoms;
}

template <class Proc>
Proc Doc(int slot) {
  return ZUVI::_Detail::TableFunction<Proc>(g_DocmodelHFT, slot);
}

template <class I>
Ptr<I> ServiceAs(uint32_t atom) {
  SP::ServiceObjectPtr object = SP::GetService(atom);
  return Ptr<I>(static_cast<I*>(object.get()));
}

template <class I>
Ptr<I> ServiceAs(const char* name) {
  SP::ServiceObjectPtr object = SP::GetService(name);
  return Ptr<I>(static_cast<I*>(object.get()));
}

template <class I>
Ptr<I> Adopt(I* raw) {
  return Ptr<I>::Attach(raw);
}

SLPointI Origin(const SLRectI& r) { return {std::min(r.left, r.right), std::min(r.top, r.bottom)}; }
SLSizeI SizeOf(const SLRectI& r) { return {std::abs(r.right - r.left), std::abs(r.bottom - r.top)}; }

class BLDocumentViewImpl;

// Fires an event of the view from a relay, which holds the view as `v`.
#define SO_FIRE_EVENT_OF(v, Name, ...) (v)->template FireFromRelay<BLDocumentView::_SOMeta_##Name>(__VA_ARGS__)

// What the view's subscribers on other threads reach it through: the
// destructor clears the view first, waiting for deliveries running on other
// threads, so that a late event never touches a view being destroyed. No
// lock is held while a delivery runs: a renderer thread delivers while it
// holds its page's render state, and the main thread, delivering a document
// event, may drop page nodes, which takes that state; a lock held across
// both deliveries would order the two threads against each other.
struct Relay {
  std::mutex mutex;
  std::condition_variable done;
  BLDocumentViewImpl* view = nullptr;
  // The threads whose deliveries are running, once per delivery.
  std::vector<std::thread::id> running;

  template <class F>
  void Run(F&& f) {
    BLDocumentViewImpl* target = nullptr;
    {
      std::lock_guard lock(mutex);
      if (!view) return;
      target = view;
      running.push_back(std::this_thread::get_id());
    }
    struct Leave {
      Relay* relay;
      ~Leave() {
        std::lock_guard lock(relay->mutex);
        auto& r = relay->running;
        r.erase(std::find(r.begin(), r.end(), std::this_thread::get_id()));
        relay->done.notify_all();
      }
    } leave{this};
    f(target);
  }
  // A delivery on the closing thread itself (the view released inside its
  // own event) is not waited for.
  void Close() {
    std::unique_lock lock(mutex);
    view = nullptr;
    const auto self = std::this_thread::get_id();
    done.wait(lock, [&] {
      return std::all_of(running.begin(), running.end(), [&](std::thread::id id) { return id == self; });
    });
  }
};

class BLDocumentViewImpl : public SOImpl::CppBLDocumentViewBase<BLDocumentViewImpl> {
 public:
  BLDocumentViewImpl(Ptr<BLDocument> document, Ptr<BLUIGateway> gateway)
      : home_(pthread_self()), uiGateway_(std::move(gateway)), document_(std::move(document)) {
    auto made = BLPageViewService_Create(document_);
    pageViewService_ = Adopt(static_cast<BLPageViewService*>(made.Detach()));
    relay_->view = this;
    SubscribeDocumentEvents();
    rulersView_ = std::make_unique<pdview::RulersView>(this);
    if (uiGateway_) {
      UIInvoker* raw = nullptr;
      uiGateway_->GetUIInvoker(&raw);
      if (auto invoker = Adopt(raw)) invoker_ = std::make_unique<UI::Invoker>(std::move(invoker));
    }
  }

  ~BLDocumentViewImpl() {
    // Nothing reaches the view from here on, neither late events nor jobs.
    relay_->Close();
    invoker_.reset();
    ForgetScripts();
    documentSubscriptions_.Cleanup();
    layoutSubscriptions_.Cleanup();
    searchSubscriptions_.Cleanup();
    rulersView_.reset();
    searchController_.reset();
    highlight_.reset();
    selectionSubscriptions_.Cleanup();
    selection_.reset();
    handlerStack_.clear();
    currentLayout_.reset();
    // The renderer's threads may still be drawing pages of this view: they
    // stop before the view's document and services go.
    pdview::StopPageViewDrawings(pageViewService_.get());
    pageViewService_.reset();
    document_.reset();
    uiGateway_.reset();
  }

  BLPageViewService* PageViewServiceForTest() const { return pageViewService_.get(); }

  // --- creation and first update -------------------------------------------

  int32_t InitialUpdate(const SLSizeI* size) {
    if (!size) return SOResult::kInvalidArgument;
    SetupJSContext();
    ResizeView(size);
    const uint32_t preferred = GetPreferredLayout();
    if (!SetPreferredLayout(preferred) && preferred != A().continuous) SetPreferredLayout(A().continuous);
    const int pageView = __TypeSettingOptions::Instance()->Layout.PageView.Value();
    if (pageView == kPageViewActualSize) {
      ZoomTo(kBLZoomCustom, 1.0f, nullptr);
    } else if (pageView == kPageViewFitPage) {
      ZoomTo(kBLZoomFitPage, 0.0f, nullptr);
    } else {
      ZoomTo(kBLZoomFitWidth, 0.0f, nullptr);
    }
    if (currentLayout_) currentLayout_->GoToPageRect(0u, nullptr, static_cast<unsigned char>(0));
    ExecuteDocumentOpenAction();
    if (handlerStack_.empty() || handlerStack_.front().tool == kNoAtom) SetActiveTool(A().hand, nullptr);
    OfferFontsPackNotice();
    return SOResult::kOk;
  }

  int32_t GetDocument(BLDocument** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = Ptr<BLDocument>(document_).Detach();
    return SOResult::kOk;
  }

  // --- layout switching -------------------------------------------------------

  int32_t SetLayout(unsigned int id) {
    if (id == layoutId_) return SOResult::kOk;
    auto service = ServiceAs<BLViewService>(A().viewService);
    if (!service) return SOResult::kNotFound;
    BLLayout* raw = nullptr;
    service->CreateLayout(id, &raw);
    auto layout = Adopt(raw);
    if (!layout) return SOResult::kNotFound;
    // The id changes only once a layout came: a failed switch keeps
    // reporting the layout that is still current.
    layoutId_ = id;
    unsigned focus = kNoPage;
    SLRectF carried{0, 0, 0, 0};
    if (currentLayout_) {
      currentLayout_->GetFocusPage(&focus);
      if (focus != kNoPage) {
        const SLSizeI s = SizeOf(layoutRect_);
        const SLRectI whole{0, 0, s.width, s.height};
        currentLayout_->MapRectToPage(focus, &whole, &carried);
      }
      layoutSubscriptions_.Cleanup();
    }
    currentLayout_ = layout;
    SubscribeLayoutEvents();
    layout->Initialize(document_.get(), pageViewService_.get());
    if (focus != kNoPage) layout->GoToPageRect(focus, &carried, static_cast<unsigned char>(0));
    const SLSizeI s = SizeOf(layoutRect_);
    layout->ResizeView(&s);
    layout->ZoomTo(zoomType_, zoomFactor_, nullptr);
    layout->SetPagesRotation(pagesRotation_);
    SO_FIRE_EVENT(BLDocumentView, OnLayoutChanged, layoutId_);
    return SOResult::kOk;
  }

  int32_t GetLayout(unsigned int* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = layoutId_;
    return SOResult::kOk;
  }

  // --- navigation, zoom, rotation, mapping -----------------------------------

  int32_t SetBackgroundColor(unsigned int color) {
    const uint32_t opaque = color | kOpaque;
    if (opaque == backgroundColor_) return SOResult::kOk;
    backgroundColor_ = opaque;
    FireDrawUpdated();
    return SOResult::kOk;
  }
  int32_t SetVisible(bool) { return SOResult::kOk; }

  int32_t ResizeView(const SLSizeI* size) {
    if (!size) return SOResult::kInvalidArgument;
    if (size->width == viewSize_.width && size->height == viewSize_.height) return SOResult::kOk;
    viewSize_ = *size;
    UpdateLayoutRect();
    return SOResult::kOk;
  }
  int32_t GetViewSize(SLSizeI* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = viewSize_;
    return SOResult::kOk;
  }
  int32_t ProcessScrollEvent(BLScrollBarType bar, BLScrollEvent action, int position) {
    if (currentLayout_) currentLayout_->ProcessScrollEvent(bar, action, position);
    return SOResult::kOk;
  }
  int32_t GetNumPages(unsigned int* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = 0;
    document_->GetNumPages(out);
    return SOResult::kOk;
  }
  int32_t GetFocusPage(unsigned int* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = kNoPage;
    return currentLayout_ ? currentLayout_->GetFocusPage(out) : SOResult::kOk;
  }
  int32_t SetFocusPage(unsigned int page) {
    if (!currentLayout_) return SOResult::kOk;
    currentLayout_->SetFocusPage(page);
    FireDrawUpdated();
    return SOResult::kOk;
  }
  int32_t GoToPageRect(unsigned int page, const SLRectF* rect, unsigned char flags) {
    return currentLayout_ ? currentLayout_->GoToPageRect(page, rect, flags) : SOResult::kOk;
  }
  int32_t GoToPrevPage() { return currentLayout_ ? currentLayout_->GoToPrevPage() : SOResult::kOk; }
  int32_t GoToNextPage() { return currentLayout_ ? currentLayout_->GoToNextPage() : SOResult::kOk; }

  int32_t GoToDestination(_PDDestRec* dest) {
    if (!dest) return SOResult::kInvalidArgument;
    _PDDocRec* doc = nullptr;
    document_->GetPDDoc(&doc);
    if (!doc) return SOResult::kFailed;
    const auto getPage = Doc<PDDestGetPageIndex_Proc>(PDDestGetPageIndex_Slot);
    const auto getType = Doc<PDDestGetType_Proc>(PDDestGetType_Slot);
    const auto getParams = Doc<PDDestGetParams_Proc>(PDDestGetParams_Slot);
    const auto acquire = Doc<PDDocAcquirePage_Proc>(PDDocAcquirePage_Slot);
    const auto mediaBox = Doc<PDPageGetMediaBox_Proc>(PDPageGetMediaBox_Slot);
    if (!getPage || !getType || !getParams || !acquire || !mediaBox) return SOResult::kFailed;
    int32_t page = -1;
    if (int32_t rc = getPage(doc, dest, &page)) return rc;
    if (page == -1) return SOResult::kFailed;
    int32_t kind = 0;
    if (int32_t rc = getType(dest, &kind)) return rc;
    SLRectF params{0, 0, 0, 0};
    if (int32_t rc = getParams(dest, &params)) return rc;
    _PDPageRec* rawPage = nullptr;
    if (int32_t rc = acquire(doc, page, &rawPage)) return rc;
    const ZUVI::_Detail::WrapperBase<_PDPageRec*, ZUVI::_Detail::PDPageTraits> held(rawPage, true);
    SLRectF box{0, 0, 0, 0};
    if (int32_t rc = mediaBox(rawPage, &box)) return rc;
    // The parameters as the model fills them: XYZ gives left, top and zoom.
    const float left = params.x1, top = params.y1, zoom = params.x2;
    // NaN compares false: a parameter that is not a number is not used.
    switch (kind) {
      case kDestXYZ:
        if (zoom > 0) ZoomTo(kBLZoomCustom, zoom, nullptr);
        if (left > 0) box.x1 = box.x2 = left;
        if (top > 0) box.y1 = box.y2 = top;
        break;
      case kDestFit:
        ZoomTo(kBLZoomFitPage, 0.0f, nullptr);
        break;
      case kDestFitH:
        ZoomTo(kBLZoomFitWidth, 0.0f, nullptr);
        break;
      default:
        if (kind < kDestFitV || kind > kDestFitBV) return SOResult::kOk;
        break;
    }
    if (currentLayout_) currentLayout_->GoToPageRect(static_cast<unsigned>(page), &box, static_cast<unsigned char>(0));
    return SOResult::kOk;
  }

  int32_t GetVisibleRange(_BLPageRange* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = {kNoPage, kNoPage};
    return currentLayout_ ? currentLayout_->GetVisibleRange(out) : SOResult::kOk;
  }
  int32_t IsUsingVisibleRangeNavigation(bool* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = false;
    return currentLayout_ ? currentLayout_->IsUsingVisibleRangeNavigation(out) : SOResult::kOk;
  }
  int32_t GetPageAtPoint(const SLPointI* point, unsigned int* out) {
    if (!point || !out) return SOResult::kInvalidArgument;
    *out = kNoPage;
    if (!currentLayout_) return SOResult::kOk;
    const SLPointI p = ToViewport(*point);
    return currentLayout_->GetPageAtPoint(&p, out);
  }
  int32_t MapPointToPage(unsigned int page, const SLPointI* in, SLPointF* out) {
    if (!in || !out) return SOResult::kInvalidArgument;
    *out = {0, 0};
    if (!currentLayout_) return SOResult::kOk;
    const SLPointI p = ToViewport(*in);
    currentLayout_->MapPointToPage(page, &p, out);
    return SOResult::kOk;
  }
  int32_t MapPointToDevice(unsigned int page, const SLPointF* in, SLPointI* out) {
    if (!in || !out) return SOResult::kInvalidArgument;
    *out = {0, 0};
    if (!currentLayout_) return SOResult::kOk;
    currentLayout_->MapPointToDevice(page, in, out);
    const SLPointI o = Origin(layoutRect_);
    out->x += o.x;
    out->y += o.y;
    return SOResult::kOk;
  }
  int32_t MapRectToPage(unsigned int page, const SLRectI* in, SLRectF* out) {
    if (!in || !out) return SOResult::kInvalidArgument;
    *out = {0, 0, 0, 0};
    if (!currentLayout_) return SOResult::kOk;
    const SLPointI o = Origin(layoutRect_);
    const SLRectI r{in->left - o.x, in->top - o.y, in->right - o.x, in->bottom - o.y};
    currentLayout_->MapRectToPage(page, &r, out);
    return SOResult::kOk;
  }
  int32_t MapRectToDevice(unsigned int page, const SLRectF* in, SLRectI* out) {
    if (!in || !out) return SOResult::kInvalidArgument;
    *out = {0, 0, 0, 0};
    if (!currentLayout_) return SOResult::kOk;
    currentLayout_->MapRectToDevice(page, in, out);
    const SLPointI o = Origin(layoutRect_);
    *out = {out->left + o.x, out->top + o.y, out->right + o.x, out->bottom + o.y};
    return SOResult::kOk;
  }
  int32_t SetPagesRotation(PDRotate rotation) {
    if (rotation == pagesRotation_) return SOResult::kOk;
    pagesRotation_ = rotation;
    if (currentLayout_) currentLayout_->SetPagesRotation(rotation);
    return SOResult::kOk;
  }
  int32_t GetPagesRotation(PDRotate* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = pagesRotation_;
    return SOResult::kOk;
  }
  int32_t ZoomTo(BLZoomType type, float factor, const SLPointI* anchor) {
    if (type == zoomType_ && (type != kBLZoomCustom || factor == zoomFactor_)) return SOResult::kOk;
    zoomType_ = type;
    zoomFactor_ = factor;
    if (!currentLayout_) return SOResult::kOk;
    if (anchor) {
      const SLPointI p = ToViewport(*anchor);
      currentLayout_->ZoomTo(type, factor, &p);
    } else {
      currentLayout_->ZoomTo(type, factor, static_cast<const SLPointI*>(nullptr));
    }
    return SOResult::kOk;
  }
  int32_t GetZoomType(BLZoomType* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = zoomType_;
    return SOResult::kOk;
  }
  int32_t GetZoom(float* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = zoomFactor_;
    return SOResult::kOk;
  }

  // --- selection, highlight, caret --------------------------------------------

  int32_t SetSelectionNamed(unsigned int type, void* data) {
    auto selection = MakeSelection(ServiceAs<BLSelectionService>(A().selectionService), type, data);
    if (!selection) return SOResult::kFailed;
    return SetSelection(selection.get());
  }

  int32_t SetSelectionAndTool(unsigned int type, void* data, BLInputHandler** out) {
    auto selection = MakeSelection(ServiceAs<BLSelectionService>(A().selectionService), type, data);
    if (!selection) return SOResult::kFailed;
    auto input = ServiceAs<BLInputService>(A().inputService);
    if (!input) return SOResult::kFailed;
    BLInputHandler* raw = nullptr;
    input->CreateInputHandler(type, &raw);
    auto handler = Adopt(raw);
    if (!handler) return SOResult::kFailed;
    handler->Initialize(this, data);
    PushInputHandler(type, handler.get());
    SetSelection(selection.get());
    if (out) *out = handler.Detach();
    return SOResult::kOk;
  }

  int32_t ResetSelection() {
    handlerStackReset_ = true;
    while (handlerStack_.size() >= 2) PopTop(true);
    SetSelection(nullptr);
    if (!handlerStack_.empty()) AnnounceTool(handlerStack_.front().handler);
    FireDrawUpdated();
    return SOResult::kOk;
  }

  int32_t SetSelection(BLSelection* selection) {
    if (selection == selection_.get()) return SOResult::kOk;
    selectionSubscriptions_.Cleanup();
    caretPosition_.page = kNoPage;
    UpdateCaret();
    selection_ = Ptr<BLSelection>(selection);
    if (selection) {
      auto relay = relay_;
      selectionSubscriptions_ += selection->SubscribeEvent_OnCaretPositionChanged(
          [relay](const BLTextCaretPosition* caret) {
            relay->Run([caret](BLDocumentViewImpl* v) {
              if (caret) v->caretPosition_ = *caret;
              v->UpdateCaret();
            });
          });
      selectionSubscriptions_ += selection->SubscribeEvent_OnAvailableOperationsChanged([relay](unsigned ops) {
        relay->Run([ops](BLDocumentViewImpl* v) {
          v->availableOperations_ = ops;
          v->FireAvailableOperations(ops);
        });
      });
      selectionSubscriptions_ += selection->SubscribeEvent_OnShowUserNotification(
          [relay](const wchar_t* text, unsigned long length) {
            relay->Run([&](BLDocumentViewImpl* v) { v->FireUserNotification(text, length); });
          });
    } else {
      availableOperations_ = 0;
      FireAvailableOperations(0);
    }
    FireDrawUpdated();
    SO_FIRE_EVENT(BLDocumentView, OnSelectionChanged, selection);
    return SOResult::kOk;
  }

  int32_t GetSelection(BLSelection** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = Ptr<BLSelection>(selection_).Detach();
    return SOResult::kOk;
  }

  int32_t GoToSelection() {
    if (!selection_) return SOResult::kOk;
    unsigned page = kNoPage;
    SLRectF rect{0, 0, 0, 0};
    selection_->GetDestination(&page, &rect);
    if (!currentLayout_) return SOResult::kOk;
    return currentLayout_->GoToPageRect(page, &rect, kGoToIfNotVisible);
  }

  int32_t SetHighlightNamed(unsigned int type, void* data) {
    auto highlight = MakeSelection(ServiceAs<BLSelectionService>("BLSelectionService"), type, data);
    if (!highlight) return SOResult::kFailed;
    return SetHighlight(highlight.get());
  }

  int32_t SetHighlight(BLSelection* highlight) {
    if (highlight == highlight_.get()) return SOResult::kOk;
    highlight_ = Ptr<BLSelection>(highlight);
    FireDrawUpdated();
    return SOResult::kOk;
  }

  // --- user-interface requests and view state ---------------------------------

  int32_t ShowUserNotification(const wchar_t* text, unsigned long length) {
    if (!text || !length) return SOResult::kInvalidArgument;
    FireUserNotification(text, length);
    return SOResult::kOk;
  }
  int32_t ShowContextMenu(unsigned int menu, const SLPointI* point, unsigned int flags) {
    if (menu == kNoAtom || !point) return SOResult::kInvalidArgument;
    SO_FIRE_EVENT(BLDocumentView, OnShowContextMenu, menu, point, flags);
    return SOResult::kOk;
  }
  int32_t ShowPopupAnnotation(PopupAnnotationContext* context) {
    if (!context) return SOResult::kInvalidArgument;
    SO_FIRE_EVENT(BLDocumentView, OnShowPopupAnnotation, context);
    return SOResult::kOk;
  }
  int32_t RequestPermissions(BLPermReqObj object, BLPermReqOp operation, bool prompt, bool* granted) {
    if (!granted) return SOResult::kInvalidArgument;
    if (!document_) return SOResult::kFailed;
    bool answer = false;
    document_->RequestPermissions(object, operation, &answer);
    if (!answer && prompt) SO_FIRE_EVENT(BLDocumentView, OnShowPermissionsDialog, object, operation);
    *granted = answer;
    return SOResult::kOk;
  }
  int32_t GetLockedState(unsigned int* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = 0;
    document_->GetLockedState(out);
    return SOResult::kOk;
  }
  int32_t GetAvailableOperations(unsigned int* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = availableOperations_;
    return SOResult::kOk;
  }
  int32_t GetViewState(unsigned int* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = viewState_;
    return SOResult::kOk;
  }
  int32_t SetViewState(unsigned int set, unsigned int clear) {
    viewState_ = (viewState_ | set) & ~clear;
    SO_FIRE_EVENT(BLDocumentView, OnViewStateChanged, viewState_);
    return SOResult::kOk;
  }
  int32_t SignSignature(unsigned int page, _PDAnnotRec* widget) {
    if (page == kNoPage || !widget) return SOResult::kInvalidArgument;
    SO_FIRE_EVENT(BLDocumentView, OnSignSignature, page, widget);
    return SOResult::kOk;
  }
  int32_t VerifySignature(_AFPDFieldRec* field) {
    if (!field) return SOResult::kInvalidArgument;
    SigningLogicTrustInfo* raw = nullptr;
    document_->VerifySignature(field, &raw);
    auto trust = Adopt(raw);
    SO_FIRE_EVENT(BLDocumentView, OnShowSignVerificationUI, trust.get());
    return SOResult::kOk;
  }
  int32_t ShowAlert(const wchar_t* text, const wchar_t* caption, UIAlertIcon icon, UIAlertButtons buttons,
                    UIChoice* choice) {
    if (!uiGateway_) return SOResult::kInvalidArgument;
    uiGateway_->ShowMessageBox(text, caption, icon, buttons, choice);
    return SOResult::kOk;
  }
  int32_t ShowTooltip(const SLRectI* rect, const wchar_t* text) {
    if (!rect || !text) return SOResult::kInvalidArgument;
    SO_FIRE_EVENT(BLDocumentView, OnShowTooltip, rect, text);
    return SOResult::kOk;
  }
  int32_t GetUIGateway(BLUIGateway** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = Ptr<BLUIGateway>(uiGateway_).Detach();
    return SOResult::kOk;
  }

  // --- input: pointer forwarding, tools, dispatch ------------------------------

  int32_t PointerPressed(const SLPointI* point) {
    return Forward(point, [](BLLayout* l, const SLPointI* p) { l->PointerPressed(p); });
  }
  int32_t PointerReleased(const SLPointI* point) {
    return Forward(point, [](BLLayout* l, const SLPointI* p) { l->PointerReleased(p); });
  }
  int32_t PointerMoved(const SLPointI* point) {
    return Forward(point, [](BLLayout* l, const SLPointI* p) { l->PointerMoved(p); });
  }
  int32_t PointerWheel(const SLPointI* point, float delta) {
    return Forward(point, [delta](BLLayout* l, const SLPointI* p) { l->PointerWheel(p, delta); });
  }

  int32_t DispatchEvent(const BLInputEvent* event) {
    if (!event) return SOResult::kInvalidArgument;
    // A handler may drop the last outside reference while it runs.
    const Ptr<BLDocumentView> self(this);
    if (rulersEnabled_ && rulersView_->HandleEvent(event)) return SOResult::kOk;
    bool handled = false;
    handlerStackReset_ = false;
    auto it = handlerStack_.begin();
    while (it != handlerStack_.end()) {
      const Ptr<BLInputHandler> handler = it->handler;
      const uint64_t generation = stackGeneration_;
      handler->HandleEvent(event, &handled);
      if (handlerStackReset_) return SOResult::kOk;
      // A handler that changed the stack under the walk ends the dispatch:
      // its entry may be gone.
      if (generation != stackGeneration_) return SOResult::kOk;
      bool finished = false;
      handler->IsFinished(&finished);
      if (finished) {
        handler->Terminate();
        if (handlerStackReset_ || generation != stackGeneration_) return SOResult::kOk;
        it = handlerStack_.erase(it);
        ++stackGeneration_;
        if (handlerStack_.empty()) return SOResult::kInvalidArgument;
        // A finished bottom handler has none beneath it: the walk ends.
        if (it == handlerStack_.end()) break;
        const Ptr<BLInputHandler> next = it->handler;
        const uint64_t before = stackGeneration_;
        AnnounceTool(next);
        next->RestoreSelection();
        if (handlerStackReset_ || before != stackGeneration_) return SOResult::kOk;
      } else {
        ++it;
      }
      if (handled) return SOResult::kOk;
    }
    if (!handled) HandleUnhandledEvent(event);
    return SOResult::kOk;
  }

  int32_t PushInputHandler(unsigned int tool, BLInputHandler* handler) {
    if (!handler) return SOResult::kInvalidArgument;
    const Ptr<BLInputHandler> held(handler);
    if (!handlerStack_.empty()) {
      const Ptr<BLInputHandler> top = handlerStack_.front().handler;
      bool remove = false;
      top->Removed(&remove);
      if (remove && !handlerStack_.empty() && handlerStack_.front().handler.get() == top.get()) PopTop(true);
    }
    handlerStack_.push_front(Entry{tool, held});
    ++stackGeneration_;
    AnnounceTool(held);
    return SOResult::kOk;
  }

  int32_t SetActiveTool(unsigned int tool, void* data) {
    const uint32_t current = handlerStack_.empty() ? kNoAtom : handlerStack_.front().tool;
    if (current == tool) return SOResult::kOk;
    const Ptr<BLDocumentView> self(this);
    auto handler = CreateInputHandlerForTool(tool);
    if (!handler)
      throw ServiceObjectException(SOResult::kNotFound, L"An error occured while changing the active tool",
                                   "SetActiveTool", kSourceFile, __LINE__);
    if (tool == A().root) {
      SetHighlight(nullptr);
      SetSelection(nullptr);
      handlerStackReset_ = true;
      while (!handlerStack_.empty()) PopTop(true);
      FireDrawUpdated();
    }
    handler->Initialize(this, data);
    return PushInputHandler(tool, handler.get());
  }

  int32_t GetActiveTool(unsigned int* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = handlerStack_.empty() ? kNoAtom : handlerStack_.front().tool;
    return SOResult::kOk;
  }
  int32_t GetActiveToolName(unsigned int* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = kNoAtom;
    if (!handlerStack_.empty()) {
      const Ptr<BLInputHandler> top = handlerStack_.front().handler;
      top->GetToolName(out);
    }
    return SOResult::kOk;
  }

  // --- drawing and annotation focus -------------------------------------------

  int32_t FocusAnnot(unsigned int page, _PDAnnotRec* annot) {
    const Ptr<BLDocumentView> self(this);
    bool handled = false;
    // A copy: a handler may change the stack while it takes the focus.
    std::vector<Ptr<BLInputHandler>> handlers;
    for (const auto& e : handlerStack_) handlers.push_back(e.handler);
    for (const auto& h : handlers) {
      h->FocusAnnot(page, annot, &handled);
      if (handled) break;
    }
    return SOResult::kOk;
  }
  int32_t InputHandleFocusAnnot(unsigned int page, _PDAnnotRec* annot) {
    SO_FIRE_EVENT(BLDocumentView, OnInputHandleFocusAnnot, page, annot);
    return SOResult::kOk;
  }

  int32_t Draw(GRenderTarget* target) {
    if (!target) return SOResult::kInvalidArgument;
    if (currentLayout_) {
      const auto flags = static_cast<unsigned char>((viewState_ & kViewStateDrawBits) << kViewStateDrawShift);
      const Ptr<BLLayout> layout = currentLayout_;
      if (rulersEnabled_) {
        target->PushState();
        const SLRectF clip{static_cast<float>(layoutRect_.left), static_cast<float>(layoutRect_.top),
                           static_cast<float>(layoutRect_.right), static_cast<float>(layoutRect_.bottom)};
        target->ClipRect(&clip);
        const SLPointI o = Origin(layoutRect_);
        target->TranslateCTM(static_cast<float>(o.x), static_cast<float>(o.y));
        layout->Draw(target, flags);
        target->PopState();
        rulersView_->Draw(Ptr<GRenderTarget>(target));
      } else {
        layout->Draw(target, flags);
      }
    }
    SO_FIRE_EVENT(BLDocumentView, OnDraw, target);
    UpdateCaret();
    return SOResult::kOk;
  }

  int32_t Invalidate() {
    FireDrawUpdated();
    return SOResult::kOk;
  }

  // --- search ------------------------------------------------------------------

  int32_t Search(const wchar_t* pattern, unsigned long length, bool matchCase, SearchDirection direction) {
    if (!pattern || !length) return SOResult::kInvalidArgument;
    InitSearchController();
    const unsigned start = GetStartPageNumberForSearch();
    return searchController_->Search(pattern, length, matchCase, direction, start);
  }

  int32_t SearchReset() {
    if (!searchController_) return SOResult::kOk;
    searchController_->SearchReset();
    ResetSelection();
    return SOResult::kOk;
  }

  // --- rulers, grid, guides ----------------------------------------------------

  int32_t SetRulersEnabled(bool on) {
    if (on == rulersEnabled_) return SOResult::kOk;
    rulersEnabled_ = on;
    UpdateLayoutRect();
    FireDrawUpdated();
    SO_FIRE_EVENT(BLDocumentView, OnViewRulerStateChanged, on);
    return SOResult::kOk;
  }
  int32_t IsRulersEnabled(bool* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = rulersEnabled_;
    return SOResult::kOk;
  }
  int32_t SetGridEnabled(bool on) {
    if (on == gridEnabled_) return SOResult::kOk;
    gridEnabled_ = on;
    UpdateLayoutRect();
    FireDrawUpdated();
    SO_FIRE_EVENT(BLDocumentView, OnViewGridStateChanged, on);
    return SOResult::kOk;
  }
  int32_t IsGridEnabled(bool* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = gridEnabled_;
    return SOResult::kOk;
  }
  int32_t GetNumHorzGuides(unsigned int* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = static_cast<unsigned>(rulersView_->HorzGuides().size());
    return SOResult::kOk;
  }
  int32_t GetHorzGuideCoords(float* out) {
    if (!out) return SOResult::kInvalidArgument;
    std::copy(rulersView_->HorzGuides().begin(), rulersView_->HorzGuides().end(), out);
    return SOResult::kOk;
  }
  int32_t GetNumVertGuides(unsigned int* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = static_cast<unsigned>(rulersView_->VertGuides().size());
    return SOResult::kOk;
  }
  int32_t GetVertGuideCoords(float* out) {
    if (!out) return SOResult::kInvalidArgument;
    std::copy(rulersView_->VertGuides().begin(), rulersView_->VertGuides().end(), out);
    return SOResult::kOk;
  }

 private:
  struct Entry {
    uint32_t tool;
    Ptr<BLInputHandler> handler;
  };

  static BLDocumentViewImpl* FromObject(ServiceObject* object) {
    return static_cast<BLDocumentViewImpl*>(static_cast<BLDocumentView*>(object));
  }

  bool NeedInvoke() const { return !pthread_equal(pthread_self(), home_); }

  // Runs `work` later on the main thread if the view still lives then; the
  // job holds the view weakly. Without an invoker the work is dropped.
  void Post(std::function<void(BLDocumentViewImpl*)> work) {
    if (!invoker_) return;
    SODetails::ServiceObjectWeakReference weak(static_cast<BLDocumentView*>(this));
    invoker_->UIInvokeAsync([weak, work = std::move(work)] {
      const auto held = weak.Lock();
      if (held) work(FromObject(held.get()));
    });
  }

  void FireDrawUpdated() { SO_FIRE_EVENT(BLDocumentView, OnDrawUpdated); }
  void FireAvailableOperations(unsigned ops) { SO_FIRE_EVENT(BLDocumentView, OnAvailableOperationsChanged, ops); }
  void FireUserNotification(const wchar_t* text, unsigned long length) {
    SO_FIRE_EVENT(BLDocumentView, OnShowUserNotification, text, length);
  }

  SLPointI ToViewport(const SLPointI& p) const {
    const SLPointI o = Origin(layoutRect_);
    return {p.x - o.x, p.y - o.y};
  }

  template <class F>
  int32_t Forward(const SLPointI* point, F&& call) {
    if (!point) return SOResult::kInvalidArgument;
    if (!currentLayout_) return SOResult::kOk;
    const Ptr<BLLayout> layout = currentLayout_;
    const SLPointI p = ToViewport(*point);
    call(layout.get(), &p);
    return SOResult::kOk;
  }

  void UpdateLayoutRect() {
    const int offset = rulersEnabled_ ? kRulerBand : 0;
    layoutRect_ = {offset, offset, viewSize_.width, viewSize_.height};
    if (!currentLayout_) return;
    const SLSizeI s{std::abs(viewSize_.width - offset), std::abs(viewSize_.height - offset)};
    currentLayout_->ResizeView(&s);
    rulersView_->Update();
  }

  void UpdateCaret() {
    SLPointI top{0, 0}, bottom{0, 0};
    if (caretPosition_.page != kNoPage) {
      MapPointToDevice(caretPosition_.page, &caretPosition_.top, &top);
      MapPointToDevice(caretPosition_.page, &caretPosition_.bottom, &bottom);
    }
    SO_FIRE_EVENT(BLDocumentView, OnCaretPositionChanged, &top, &bottom);
  }

  // --- tools ---

  void AnnounceTool(const Ptr<BLInputHandler>& handler) {
    unsigned name = kNoAtom;
    handler->GetToolName(&name);
    SO_FIRE_EVENT(BLDocumentView, OnActiveToolChanged, name);
  }

  // Removes the top entry, telling its handler first when asked.
  void PopTop(bool terminate) {
    const Ptr<BLInputHandler> top = handlerStack_.front().handler;
    handlerStack_.pop_front();
    ++stackGeneration_;
    if (terminate) top->Terminate();
  }

  Ptr<BLInputHandler> CreateInputHandlerForTool(uint32_t tool) {
    auto service = ServiceAs<BLInputService>("BLInputService");
    if (!service) return {};
    BLInputHandler* raw = nullptr;
    service->CreateInputHandler(tool, &raw);
    return Adopt(raw);
  }

  Ptr<BLSelection> MakeSelection(const Ptr<BLSelectionService>& service, uint32_t type, void* data) {
    if (!service) return {};
    BLSelection* raw = nullptr;
    service->CreateSelection(type, &raw);
    auto selection = Adopt(raw);
    if (!selection) return {};
    selection->Init(document_.get(), data);
    return selection;
  }

  void HandleUnhandledEvent(const BLInputEvent* event) {
    const SLPointI point{event->x, event->y};
    switch (event->type) {
      case kBLInputCommand:
        if (event->button == A().undo) {
          document_->Undo();
        } else if (event->button == A().redo) {
          document_->Redo();
        }
        break;
      case kBLInputButtonDown:
        if (event->button == kBLInputLeftButton) PointerPressed(&point);
        break;
      case kBLInputButtonUp:
        if (event->button == kBLInputLeftButton) PointerReleased(&point);
        break;
      case kBLInputPointerMove:
        PointerMoved(&point);
        break;
      case kBLInputWheel: {
        float delta = 0;
        static_assert(sizeof delta == sizeof event->button, "the delta travels in word 1");
        std::memcpy(&delta, &event->button, sizeof delta);
        if (event->flags & kBLInputFlagCommand) {
          ZoomTo(kBLZoomCustom, (delta * kWheelZoomPerStep + 1.0f) * zoomFactor_, &point);
        } else {
          PointerWheel(&point, delta);
        }
        break;
      }
      case kBLInputKeyDown:
        HandleKey(event->button, static_cast<uint32_t>(event->x));
        break;
      default:
        break;
    }
  }

  void HandleKey(uint32_t key, uint32_t flags) {
    const bool command = (flags & kBLInputFlagCommand) != 0;
    if (key == kKeyG) {
      if (command) SetGridEnabled(!gridEnabled_);
      return;
    }
    if (key == kKeyR) {
      if (command) SetRulersEnabled(!rulersEnabled_);
      return;
    }
    if (!currentLayout_) return;
    const Ptr<BLLayout> layout = currentLayout_;
    switch (key) {
      case kKeyHome:
        layout->GoToPageRect(0u, nullptr, static_cast<unsigned char>(0));
        break;
      case kKeyEnd: {
        unsigned n = 0;
        document_->GetNumPages(&n);
        if (n) layout->GoToPageRect(n - 1, nullptr, kGoToAlignBottom);
        break;
      }
      case kKeyPageUp:
        layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollPageBack, 0);
        break;
      case kKeyPageDown:
        layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollPageForward, 0);
        break;
      case kKeyLeft:
        layout->ProcessScrollEvent(kBLScrollBarHorizontal, kBLScrollLineBack, 0);
        break;
      case kKeyRight:
        layout->ProcessScrollEvent(kBLScrollBarHorizontal, kBLScrollLineForward, 0);
        break;
      case kKeyDown:
        layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollLineForward, 0);
        break;
      case kKeyUp:
        layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollLineBack, 0);
        break;
      default:
        break;
    }
  }

  // --- first update ---

  uint32_t GetPreferredLayout() const {
    int32_t pageLayout = kPageLayoutNone;
    _PDDocRec* doc = nullptr;
    document_->GetPDDoc(&doc);
    if (doc) {
      if (auto fn = Doc<PDDocGetPageLayout_Proc>(PDDocGetPageLayout_Slot)) fn(doc, &pageLayout);
    }
    switch (pageLayout) {
      case kPageLayoutSingle:
        return A().single;
      case kPageLayoutOneColumn:
        return A().continuous;
      case kPageLayoutTwoColumnLeft:
      case kPageLayoutTwoColumnRight:
        return A().facingContinuous;
      case kPageLayoutTwoPageLeft:
      case kPageLayoutTwoPageRight:
        return A().facing;
      case kPageLayoutNone:
        break;
      default:
        return A().continuous;
    }
    switch (__TypeSettingOptions::Instance()->Layout.ViewState.Value()) {
      case kViewStateSingle:
        return A().single;
      case kViewStateFacing:
        return A().facing;
      case kViewStateContinuous:
        return A().continuous;
      case kViewStateFacingContinuous:
        return A().facingContinuous;
      case kViewStatePageFlip:
        return A().pageFlip;
      default:
        return A().continuous;
    }
  }

  // False when no module registers the layout; other failures pass.
  bool SetPreferredLayout(uint32_t id) {
    try {
      return SetLayout(id) == SOResult::kOk;
    } catch (const ServiceObjectException& e) {
      if (e.GetCode() != SOResult::kNotFound) throw;
      return false;
    }
  }

  void ExecuteDocumentOpenAction() {
    _PDDocRec* doc = nullptr;
    document_->GetPDDoc(&doc);
    if (!doc) return;
    _PDDestRec* rawDest = nullptr;
    const auto getDest = Doc<PDDocGetOpenDestination_Proc>(PDDocGetOpenDestination_Slot);
    if (getDest && getDest(doc, &rawDest) == 0 && rawDest) {
      const ZUVI::_Detail::WrapperBase<_PDDestRec*, ZUVI::_Detail::PDDestinationTraits> dest(rawDest, true);
      GoToDestination(rawDest);
      return;
    }
    _PDActionRec* rawAction = nullptr;
    const auto getAction = Doc<PDDocGetOpenAction_Proc>(PDDocGetOpenAction_Slot);
    if (!getAction || getAction(doc, &rawAction) != 0 || !rawAction) return;
    const ZUVI::_Detail::WrapperBase<_PDActionRec*, ZUVI::_Detail::PDActionTraits> action(rawAction, true);
    auto service = ServiceAs<BLPDActionService>(A().actionService);
    if (!service) return;
    const Ptr<BLDocumentView> self(this);
    service->Execute(self.get(), rawAction);
  }

  void OfferFontsPackNotice() {
    _PDDocRec* doc = nullptr;
    document_->GetPDDoc(&doc);
    if (!doc) return;
    uint8_t needs = 0;
    const auto fn = Doc<PDDocNeedsExtendedFontsPack_Proc>(PDDocNeedsExtendedFontsPack_Slot);
    if (!fn || fn(doc, &needs) != 0 || !needs) return;
    std::wstring text = kFontsPackNotice;
    if (auto locale = SP::GetServiceAs<LocaleManager>("LocaleManager")) {
      const wchar_t* translated = nullptr;
      if (locale->TranslateW1(&translated, kFontsPackNotice) == SOResult::kOk && translated) text = translated;
    }
    if (!text.empty()) FireUserNotification(text.c_str(), text.size());
  }

  // The script side reaches this view through two internal fields while the
  // document's scripts run; they carry no reference.
  void SetupJSContext() {
    JSContext* rawContext = nullptr;
    document_->GetJavaScriptContext(&rawContext);
    auto context = Adopt(rawContext);
    if (!context) return;
    WithScriptObjects(context, [this](const Ptr<JSObject>& prototype, const Ptr<JSObject>& app) {
      if (prototype) prototype->SetInternalField(kPrototypeViewField, static_cast<BLDocumentView*>(this));
      if (app) app->SetInternalField(kAppViewField, static_cast<BLDocumentView*>(this));
    });
    scriptsSetUp_ = true;
  }

  // The document and its script context outlive the view (a second window,
  // a closed one): fields that still hold this view are cleared, so that a
  // later script never reaches freed memory.
  void ForgetScripts() noexcept {
    if (!scriptsSetUp_ || !document_) return;
    try {
      JSContext* rawContext = nullptr;
      document_->GetJavaScriptContext(&rawContext);
      auto context = Adopt(rawContext);
      if (!context) return;
      void* const self = static_cast<BLDocumentView*>(this);
      WithScriptObjects(context, [self](const Ptr<JSObject>& prototype, const Ptr<JSObject>& app) {
        auto clear = [self](const Ptr<JSObject>& object, int field) {
          if (!object) return;
          void* held = nullptr;
          if (object->GetInternalField(field, &held) == SOResult::kOk && held == self)
            object->SetInternalField(field, nullptr);
        };
        clear(prototype, kPrototypeViewField);
        clear(app, kAppViewField);
      });
    } catch (...) {
      // A destructor lets nothing out; the fields then stay as they are.
    }
  }

  // Runs `f` with the global prototype and "app" under the engine's lock,
  // inside the context.
  template <class F>
  static void WithScriptObjects(const Ptr<JSContext>& context, F&& f) {
    auto js = ServiceAs<JSService>("JSService");
    if (!js) return;
    _JSLockRec* lock = nullptr;
    js->Lock(&lock);
    struct Unlock {
      JSService* js;
      _JSLockRec* lock;
      ~Unlock() {
        try {
          js->Unlock(lock);
        } catch (...) {
        }
      }
    } unlock{js.get(), lock};
    context->Enter();
    struct Exit {
      JSContext* c;
      ~Exit() {
        try {
          c->Exit();
        } catch (...) {
        }
      }
    } exit{context.get()};
    JSObject* rawGlobal = nullptr;
    context->GetGlobal(&rawGlobal);
    auto global = Adopt(rawGlobal);
    if (!global) return;
    Ptr<JSObject> prototype, app;
    JSValue* rawValue = nullptr;
    global->GetPrototype(&rawValue);
    if (auto value = Adopt(rawValue)) {
      JSObject* raw = nullptr;
      value->ToObject(&raw);
      prototype = Adopt(raw);
    }
    rawValue = nullptr;
    global->Get(L"app", &rawValue);
    if (auto value = Adopt(rawValue)) {
      JSObject* raw = nullptr;
      value->ToObject(&raw);
      app = Adopt(raw);
    }
    f(prototype, app);
  }

  // --- document events ---

  void SubscribeDocumentEvents() {
    auto relay = relay_;
    documentSubscriptions_ += document_->SubscribeEvent_OnLockedStateChanged([relay](unsigned state) {
      relay->Run([state](BLDocumentViewImpl* v) { v->OnDocumentLockedStateChanged(state); });
    });
    documentSubscriptions_ +=
        document_->SubscribeEvent_OnPagesChanged([relay](PDPageOperation op, const _PDPageRange* range) {
          relay->Run([&](BLDocumentViewImpl* v) { v->OnDocumentPagesChanged(op, range); });
        });
    documentSubscriptions_ += document_->SubscribeEvent_OnPageLoaded([relay](unsigned) {
      relay->Run([](BLDocumentViewImpl* v) { v->OnDocumentPageLoaded(); });
    });
    documentSubscriptions_ += document_->SubscribeEvent_OnOCConfigChanged([relay] {
      relay->Run([](BLDocumentViewImpl* v) { v->OnDocumentOCConfigChanged(); });
    });
    documentSubscriptions_ += document_->SubscribeEvent_OnUndoRedo([relay](bool) {
      relay->Run([](BLDocumentViewImpl* v) { v->OnDocumentOnUndoRedo(); });
    });
    documentSubscriptions_ +=
        document_->SubscribeEvent_OnAnnotChanged([relay](PDAnnotOperation op, unsigned page, _PDAnnotRec* annot) {
          relay->Run([&](BLDocumentViewImpl* v) { v->OnDocumentAnnotChanged(op, page, annot); });
        });
  }

  void OnDocumentOnUndoRedo() {
    if (NeedInvoke()) return Post([](BLDocumentViewImpl* v) { v->OnDocumentOnUndoRedo(); });
    SetHighlight(nullptr);
    ResetSelection();
    FireDrawUpdated();
  }
  void OnDocumentOCConfigChanged() {
    if (NeedInvoke()) return Post([](BLDocumentViewImpl* v) { v->OnDocumentOCConfigChanged(); });
    SetHighlight(nullptr);
    ResetSelection();
    FireDrawUpdated();
  }
  void OnDocumentPageLoaded() {
    if (NeedInvoke()) return Post([](BLDocumentViewImpl* v) { v->OnDocumentPageLoaded(); });
    FireDrawUpdated();
  }
  void OnDocumentLockedStateChanged(unsigned state) {
    if (NeedInvoke()) return Post([state](BLDocumentViewImpl* v) { v->OnDocumentLockedStateChanged(state); });
    SO_FIRE_EVENT(BLDocumentView, OnLockedStateChanged, state);
  }
  void OnDocumentPagesChanged(PDPageOperation op, const _PDPageRange* range) {
    if (NeedInvoke()) {
      // The range belongs to the sender: the job keeps a copy.
      std::vector<uint32_t> pages;
      if (range && range->indexes) pages.assign(range->indexes, range->indexes + range->count);
      const bool hadRange = range != nullptr;
      return Post([op, pages, hadRange](BLDocumentViewImpl* v) {
        _PDPageRange copy{const_cast<uint32_t*>(pages.data()), static_cast<uint32_t>(pages.size())};
        v->OnDocumentPagesChanged(op, hadRange ? &copy : nullptr);
      });
    }
    KeepFocusArea(op, range);
    SO_FIRE_EVENT(BLDocumentView, OnPagesChanged, op, range);
  }

  void KeepFocusArea(PDPageOperation op, const _PDPageRange* range) {
    if (!currentLayout_) return;
    const Ptr<BLLayout> layout = currentLayout_;
    unsigned focus = kNoPage;
    layout->GetFocusPage(&focus);
    if (focus == kNoPage) return;
    SLRectF seen{0, 0, 0, 0};
    MapRectToPage(focus, &layoutRect_, &seen);
    int64_t f = focus;
    const uint32_t n = range && range->indexes ? range->count : 0;
    const uint32_t* p = n ? range->indexes : nullptr;
    if (op == kPagesInserted) {
      for (uint32_t i = 0; i < n; ++i)
        if (static_cast<int64_t>(p[i]) <= f) ++f;
    } else if (op == kPagesDeleted) {
      for (uint32_t i = n; i-- > 0;)
        if (static_cast<int64_t>(p[i]) <= f) --f;
    } else if (op == kPagesMoved && n >= 2) {
      const int64_t target = p[0];
      int64_t below = 0;
      for (uint32_t i = 1; i < n; ++i)
        if (static_cast<int64_t>(p[i]) < target) ++below;
      const int64_t targetAfter = target - below;
      int64_t k = 0;
      for (uint32_t i = 1; i < n; ++i)
        if (static_cast<int64_t>(p[i]) == f) k = i;
      if (k) {
        f = targetAfter + k;
      } else {
        int64_t movedBelow = 0;
        for (uint32_t i = 1; i < n; ++i)
          if (static_cast<int64_t>(p[i]) < f) ++movedBelow;
        f -= movedBelow;
        if (f > targetAfter) f += n - 1;
      }
    }
    layout->UpdatePages();
    unsigned count = 0;
    document_->GetNumPages(&count);
    f = std::min<int64_t>(f, static_cast<int64_t>(count) - 1);
    f = std::max<int64_t>(f, 0);
    layout->GoToPageRect(static_cast<unsigned>(f), &seen, static_cast<unsigned char>(0));
  }

  void OnDocumentAnnotChanged(PDAnnotOperation op, unsigned page, _PDAnnotRec* annot) {
    // Always later: the handler runs after the changing call has returned.
    auto held = std::make_shared<ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>>(annot, false);
    Post([op, page, held](BLDocumentViewImpl* v) { v->OnDocumentAnnotChangedImpl(op, page, held->get()); });
  }

  void OnDocumentAnnotChangedImpl(PDAnnotOperation op, unsigned page, _PDAnnotRec* annot) {
    auto service = ServiceAs<BLPDAnnotService>(A().annotService);
    if (!service || !annot) return;
    uint32_t subtype = kNoAtom;
    const auto fn = Doc<PDAnnotGetSubtype_Proc>(PDAnnotGetSubtype_Slot);
    if (!fn || fn(annot, &subtype) != 0) return;
    BLPDAnnotHandler* raw = nullptr;
    service->GetPDAnnotHandler(subtype, &raw);
    auto handler = Adopt(raw);
    if (!handler) return;
    handler->NotifyChanged(this, op, page, annot);
  }

  // --- layout events ---

  void SubscribeLayoutEvents() {
    if (!currentLayout_) return;
    auto relay = relay_;
    BLLayout* l = currentLayout_.get();
    // The animation events come from the renderer's threads.
    layoutSubscriptions_ += l->SubscribeEvent_OnAnimationStarted(
        [relay] { relay->Run([](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnAnimationStarted); }); });
    layoutSubscriptions_ += l->SubscribeEvent_OnAnimationCompleted(
        [relay] { relay->Run([](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnAnimationCompleted); }); });
    layoutSubscriptions_ += l->SubscribeEvent_OnDrawUpdated(
        [relay] { relay->Run([](BLDocumentViewImpl* v) { v->FireDrawUpdated(); }); });
    layoutSubscriptions_ += l->SubscribeEvent_OnDrawPageView([relay](unsigned page, GRenderTarget* target) {
      relay->Run([&](BLDocumentViewImpl* v) { v->DrawOverPage(page, target); });
    });
    layoutSubscriptions_ += l->SubscribeEvent_OnScrollVisibilityChanged([relay](BLScrollBarType bar, bool visible) {
      relay->Run([&](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnScrollVisibilityChanged, bar, visible); });
    });
    layoutSubscriptions_ += l->SubscribeEvent_OnScrollRangeChanged([relay](BLScrollBarType bar, int range) {
      relay->Run([&](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnScrollRangeChanged, bar, range); });
    });
    layoutSubscriptions_ += l->SubscribeEvent_OnScrollSizeChanged([relay](BLScrollBarType bar, int size) {
      relay->Run([&](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnScrollSizeChanged, bar, size); });
    });
    layoutSubscriptions_ += l->SubscribeEvent_OnScrollPositionChanged([relay](BLScrollBarType bar, int position) {
      relay->Run([&](BLDocumentViewImpl* v) {
        v->rulersView_->Update();
        SO_FIRE_EVENT_OF(v, OnScrollPositionChanged, bar, position);
      });
    });
    layoutSubscriptions_ += l->SubscribeEvent_OnZoomChanged([relay](BLZoomType type, float factor) {
      relay->Run([&](BLDocumentViewImpl* v) {
        v->zoomType_ = type;
        v->zoomFactor_ = factor;
        v->rulersView_->Update();
        SO_FIRE_EVENT_OF(v, OnZoomChanged, type, factor);
      });
    });
    layoutSubscriptions_ += l->SubscribeEvent_OnFocusPageChanged([relay](unsigned page) {
      relay->Run([&](BLDocumentViewImpl* v) {
        v->rulersView_->Update();
        SO_FIRE_EVENT_OF(v, OnFocusPageChanged, page);
      });
    });
    layoutSubscriptions_ += l->SubscribeEvent_OnVisibleRangeChanged([relay](const _BLPageRange* range) {
      relay->Run([&](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnVisibleRangeChanged, range); });
    });
  }

  // What the view draws over each page the layout drew, before the tools.
  void DrawOverPage(unsigned page, GRenderTarget* target) {
    if (gridEnabled_ && target) rulersView_->DrawGridOnPage(Ptr<GRenderTarget>(target), page);
    if (highlight_) {
      const Ptr<BLSelection> h = highlight_;
      h->DrawHighlight(target, page);
    }
    if (selection_) {
      const Ptr<BLSelection> s = selection_;
      s->Draw(target, page);
    }
    SO_FIRE_EVENT(BLDocumentView, OnDrawPageView, page, target);
  }

  // --- search ---

  void InitSearchController() {
    if (searchController_) return;
    auto notReady = [](const char* function) {
      return ServiceObjectException(SOResult::kFailed, L"Not initialized", function, kSourceFile, __LINE__);
    };
    BLSearchEngine* rawEngine = nullptr;
    document_->GetSearchEngine(&rawEngine);
    auto engine = Adopt(rawEngine);
    if (!engine) throw notReady("InitSearchController");
    if (!uiGateway_) throw notReady("InitSearchController");
    UIInvoker* rawInvoker = nullptr;
    uiGateway_->GetUIInvoker(&rawInvoker);
    auto invoker = Adopt(rawInvoker);
    if (!invoker) throw notReady("InitSearchController");
    auto controller = pdview::CreateSearchController(invoker, document_, engine);
    if (!controller) throw notReady("InitSearchController");
    searchController_ = controller;
    SubscribeSearchControllerEvents();
  }

  unsigned GetStartPageNumberForSearch() {
    unsigned focus = kNoPage;
    if (currentLayout_) currentLayout_->GetFocusPage(&focus);
    if (focus == kNoPage)
      throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "GetStartPageNumberForSearch", kSourceFile,
                                   __LINE__);
    return focus;
  }

  void SubscribeSearchControllerEvents() {
    if (!searchController_) return;
    auto relay = relay_;
    BLSearchController* c = searchController_.get();
    searchSubscriptions_ += c->SubscribeEvent_OnMatchesFound([relay](unsigned count) {
      relay->Run([&](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnSearchMatchesFound, count); });
    });
    searchSubscriptions_ += c->SubscribeEvent_OnSearchMatchFound([relay](BLSearchMatch* match) {
      relay->Run([&](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnSearchMatchFound, match); });
    });
    searchSubscriptions_ += c->SubscribeEvent_OnSearchStarted(
        [relay] { relay->Run([](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnSearchStarted); }); });
    searchSubscriptions_ += c->SubscribeEvent_OnSearchBuildCompleted(
        [relay] { relay->Run([](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnSearchBuildCompleted); }); });
    searchSubscriptions_ += c->SubscribeEvent_OnSearchCancelled(
        [relay] { relay->Run([](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnSearchCancelled); }); });
    searchSubscriptions_ += c->SubscribeEvent_OnSearchPageComplete([relay](unsigned page) {
      relay->Run([&](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnSearchPageComplete, page); });
    });
    searchSubscriptions_ += c->SubscribeEvent_OnNeedSelection([relay](BLSelection* selection) {
      relay->Run([&](BLDocumentViewImpl* v) {
        v->SetSelection(selection);
        v->GoToSelection();
      });
    });
    searchSubscriptions_ += c->SubscribeEvent_OnSearchRebuild([relay](const _BLPageRange* pages) {
      relay->Run([&](BLDocumentViewImpl* v) { SO_FIRE_EVENT_OF(v, OnSearchRebuild, pages); });
    });
    // The document may change pages on another thread: the controller
    // serialises these itself.
    const Ptr<BLSearchController> controller = searchController_;
    const SODetails::ServiceObjectWeakReference weak(controller.get());
    searchSubscriptions_ +=
        document_->SubscribeEvent_OnPageContentChanged([weak](unsigned page, const SLRectF*, unsigned long) {
          if (auto held = weak.Lock()) static_cast<BLSearchController*>(held.get())->NeedResearch(page);
        });
    searchSubscriptions_ += document_->SubscribeEvent_OnPagesChanged([weak](PDPageOperation op, const _PDPageRange*) {
      if (op == kPagesOtherFirst || op == kPagesOtherLast) return;
      if (auto held = weak.Lock()) static_cast<BLSearchController*>(held.get())->NeedResearch(kNoPage);
    });
  }

 public:
  // The relays fire the view's events from outside its members.
  template <class Meta, class... Args>
  void FireFromRelay(Args&&... args) {
    this->template FireEvent<Meta>(std::forward<Args>(args)...);
  }

 private:
  const pthread_t home_;
  std::unique_ptr<UI::Invoker> invoker_;
  Ptr<BLUIGateway> uiGateway_;
  Ptr<BLDocument> document_;
  SLSizeI viewSize_{0, 0};
  SLRectI layoutRect_{0, 0, 0, 0};
  BLZoomType zoomType_ = kBLZoomCustom;
  float zoomFactor_ = 1.0f;
  PDRotate pagesRotation_ = 0;
  Ptr<BLPageViewService> pageViewService_;
  Ptr<BLLayout> currentLayout_;
  uint32_t layoutId_ = kNoAtom;
  SOEvent::Subscriptions layoutSubscriptions_;
  uint32_t backgroundColor_ = kDefaultBackground;
  std::list<Entry> handlerStack_;
  uint64_t stackGeneration_ = 0;
  Ptr<BLSelection> selection_;
  SOEvent::Subscriptions selectionSubscriptions_;
  Ptr<BLSelection> highlight_;
  Ptr<BLSearchController> searchController_;
  SOEvent::Subscriptions searchSubscriptions_;
  SOEvent::Subscriptions documentSubscriptions_;
  BLTextCaretPosition caretPosition_{kNoPage, {0, 0}, {0, 0}};
  uint32_t availableOperations_ = 0;
  uint32_t viewState_ = 0;
  bool rulersEnabled_ = false;
  bool gridEnabled_ = false;
  std::unique_ptr<pdview::RulersView> rulersView_;
  bool handlerStackReset_ = false;
  bool scriptsSetUp_ = false;
  std::shared_ptr<Relay> relay_ = std::make_shared<Relay>();
};

}  // namespace

namespace pdview {
std::vector<std::shared_ptr<PageViewPrivate>> PageViewCoresOfForTest(BLDocumentView* view) {
  return view ? PageViewCoresOf(static_cast<BLDocumentViewImpl*>(view)->PageViewServiceForTest())
              : std::vector<std::shared_ptr<PageViewPrivate>>{};
}
}  // namespace pdview

SODetails::BasicServiceObjectPtr<BLDocumentView> BLDocumentView_Create(
    SODetails::BasicServiceObjectPtr<BLDocument> document, SODetails::BasicServiceObjectPtr<BLUIGateway> gateway) {
  if (!document) return {};
  auto made = BLDocumentViewImpl::CreateInstance(std::move(document), std::move(gateway));
  return SODetails::BasicServiceObjectPtr<BLDocumentView>::Attach(static_cast<BLDocumentView*>(made.Detach()));
}
