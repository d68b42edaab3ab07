// The document view's implementation class, shared by the files that
// define it: the interface and its state (DocumentView.cpp), input and
// tools (DocumentViewInput.cpp), the document's scripts
// (DocumentViewScripts.cpp), and the events it relays from the document,
// the layout and the search (DocumentViewEvents.cpp).
#pragma once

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
#include "support-proxy/atom_of.h"
#include "support-proxy/locale/LocaleManager.h"
#include "support-proxy/typed-settings/Options.h"
#include "support/ScriptServices.h"
#include "ui/UIInvokeWrapper.h"

namespace document_view {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr uint32_t kNoPage = 0xFFFFFFFFu;
constexpr uint32_t kNoAtom = 0xFFFFFFFFu;
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kDefaultBackground = 0xFFFCFCFCu;
constexpr int kRulerBand = pdview::RulersView::kThickness;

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

using SL::AtomOf;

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

inline const Atoms& A() {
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

inline SLPointI Origin(const SLRectI& r) { return {std::min(r.left, r.right), std::min(r.top, r.bottom)}; }
inline SLSizeI SizeOf(const SLRectI& r) { return {std::abs(r.right - r.left), std::abs(r.bottom - r.top)}; }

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
  BLDocumentViewImpl(Ptr<BLDocument> document, Ptr<BLUIGateway> gateway);
  ~BLDocumentViewImpl();

  // --- creation and first update -------------------------------------------

  int32_t InitialUpdate(const SLSizeI* size);
  int32_t GetDocument(BLDocument** out);

  // --- layout switching -------------------------------------------------------

  int32_t SetLayout(unsigned int id);
  int32_t GetLayout(unsigned int* out);

  // --- navigation, zoom, rotation, mapping -----------------------------------

  int32_t SetBackgroundColor(unsigned int color);
  int32_t SetVisible(bool);
  int32_t ResizeView(const SLSizeI* size);
  int32_t GetViewSize(SLSizeI* out);
  int32_t ProcessScrollEvent(BLScrollBarType bar, BLScrollEvent action, int position);
  int32_t GetNumPages(unsigned int* out);
  int32_t GetFocusPage(unsigned int* out);
  int32_t SetFocusPage(unsigned int page);
  int32_t GoToPageRect(unsigned int page, const SLRectF* rect, unsigned char flags);
  int32_t GoToPrevPage();
  int32_t GoToNextPage();
  int32_t GoToDestination(_PDDestRec* dest);
  int32_t GetVisibleRange(_BLPageRange* out);
  int32_t IsUsingVisibleRangeNavigation(bool* out);
  int32_t GetPageAtPoint(const SLPointI* point, unsigned int* out);
  int32_t MapPointToPage(unsigned int page, const SLPointI* in, SLPointF* out);
  int32_t MapPointToDevice(unsigned int page, const SLPointF* in, SLPointI* out);
  int32_t MapRectToPage(unsigned int page, const SLRectI* in, SLRectF* out);
  int32_t MapRectToDevice(unsigned int page, const SLRectF* in, SLRectI* out);
  int32_t SetPagesRotation(PDRotate rotation);
  int32_t GetPagesRotation(PDRotate* out);
  int32_t ZoomTo(BLZoomType type, float factor, const SLPointI* anchor);
  int32_t GetZoomType(BLZoomType* out);
  int32_t GetZoom(float* out);

  // --- selection, highlight, caret --------------------------------------------

  int32_t SetSelectionNamed(unsigned int type, void* data);
  int32_t SetSelectionAndTool(unsigned int type, void* data, BLInputHandler** out);
  int32_t ResetSelection();
  int32_t SetSelection(BLSelection* selection);
  int32_t GetSelection(BLSelection** out);
  int32_t GoToSelection();
  int32_t SetHighlightNamed(unsigned int type, void* data);
  int32_t SetHighlight(BLSelection* highlight);

  // --- user-interface requests and view state ---------------------------------

  int32_t ShowUserNotification(const wchar_t* text, unsigned long length);
  int32_t ShowContextMenu(unsigned int menu, const SLPointI* point, unsigned int flags);
  int32_t ShowPopupAnnotation(PopupAnnotationContext* context);
  int32_t RequestPermissions(BLPermReqObj object, BLPermReqOp operation, bool prompt, bool* granted);
  int32_t GetLockedState(unsigned int* out);
  int32_t GetAvailableOperations(unsigned int* out);
  int32_t GetViewState(unsigned int* out);
  int32_t SetViewState(unsigned int set, unsigned int clear);
  int32_t SignSignature(unsigned int page, _PDAnnotRec* widget);
  int32_t VerifySignature(_AFPDFieldRec* field);
  int32_t ShowAlert(const wchar_t* text, const wchar_t* caption, UIAlertIcon icon, UIAlertButtons buttons,
                    UIChoice* choice);
  int32_t ShowTooltip(const SLRectI* rect, const wchar_t* text);
  int32_t GetUIGateway(BLUIGateway** out);

  // --- input: pointer forwarding, tools, dispatch ------------------------------

  int32_t PointerPressed(const SLPointI* point);
  int32_t PointerReleased(const SLPointI* point);
  int32_t PointerMoved(const SLPointI* point);
  int32_t PointerWheel(const SLPointI* point, float delta);
  int32_t DispatchEvent(const BLInputEvent* event);
  int32_t PushInputHandler(unsigned int tool, BLInputHandler* handler);
  int32_t SetActiveTool(unsigned int tool, void* data);
  int32_t GetActiveTool(unsigned int* out);
  int32_t GetActiveToolName(unsigned int* out);

  // --- drawing and annotation focus -------------------------------------------

  int32_t FocusAnnot(unsigned int page, _PDAnnotRec* annot);
  int32_t InputHandleFocusAnnot(unsigned int page, _PDAnnotRec* annot);
  int32_t Draw(GRenderTarget* target);
  int32_t Invalidate();

  // --- search ------------------------------------------------------------------

  int32_t Search(const wchar_t* pattern, unsigned long length, bool matchCase, SearchDirection direction);
  int32_t SearchReset();

  // --- rulers, grid, guides ----------------------------------------------------

  int32_t SetRulersEnabled(bool on);
  int32_t IsRulersEnabled(bool* out);
  int32_t SetGridEnabled(bool on);
  int32_t IsGridEnabled(bool* out);
  int32_t GetNumHorzGuides(unsigned int* out);
  int32_t GetHorzGuideCoords(float* out);
  int32_t GetNumVertGuides(unsigned int* out);
  int32_t GetVertGuideCoords(float* out);

 private:
  struct Entry {
    uint32_t tool;
    Ptr<BLInputHandler> handler;
  };
  static BLDocumentViewImpl* FromObject(ServiceObject* object);
  bool NeedInvoke() const;
  void Post(std::function<void(BLDocumentViewImpl*)> work);
  void FireDrawUpdated();
  void FireAvailableOperations(unsigned ops);
  void FireUserNotification(const wchar_t* text, unsigned long length);
  SLPointI ToViewport(const SLPointI& p) const;

  template <class F>
  int32_t Forward(const SLPointI* point, F&& call) {
    if (!point) return SOResult::kInvalidArgument;
    if (!currentLayout_) return SOResult::kOk;
    const Ptr<BLLayout> layout = currentLayout_;
    const SLPointI p = ToViewport(*point);
    call(layout.get(), &p);
    return SOResult::kOk;
  }

  void UpdateLayoutRect();
  void UpdateCaret();

  // --- tools ---

  void AnnounceTool(const Ptr<BLInputHandler>& handler);
  void PopTop(bool terminate);
  Ptr<BLInputHandler> CreateInputHandlerForTool(uint32_t tool);
  Ptr<BLSelection> MakeSelection(const Ptr<BLSelectionService>& service, uint32_t type, void* data);
  void HandleUnhandledEvent(const BLInputEvent* event);
  void HandleKey(uint32_t key, uint32_t flags);

  // --- first update ---

  uint32_t GetPreferredLayout() const;
  bool SetPreferredLayout(uint32_t id);
  void ExecuteDocumentOpenAction();
  void OfferFontsPackNotice();
  void SetupJSContext();
  void ForgetScripts() noexcept;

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

  void SubscribeDocumentEvents();
  void OnDocumentOnUndoRedo();
  void OnDocumentOCConfigChanged();
  void OnDocumentPageLoaded();
  void OnDocumentLockedStateChanged(unsigned state);
  void OnDocumentPagesChanged(PDPageOperation op, const _PDPageRange* range);
  void KeepFocusArea(PDPageOperation op, const _PDPageRange* range);
  void OnDocumentAnnotChanged(PDAnnotOperation op, unsigned page, _PDAnnotRec* annot);
  void OnDocumentAnnotChangedImpl(PDAnnotOperation op, unsigned page, _PDAnnotRec* annot);

  // --- layout events ---

  void SubscribeLayoutEvents();
  void DrawOverPage(unsigned page, GRenderTarget* target);

  // --- search ---

  void InitSearchController();
  unsigned GetStartPageNumberForSearch();
  void SubscribeSearchControllerEvents();

 public:
  // The relays fire the view's events from outside its members.
  template <class Meta, class... Args>
  void FireFromRelay(Args&&... args) {
    this->template FireEvent<Meta>(std::forward<Args>(args)...);
  }

 private:
  // A test's reader of the page views the view's factory made.
  friend struct DocumentViewProbe;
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

}  // namespace document_view
