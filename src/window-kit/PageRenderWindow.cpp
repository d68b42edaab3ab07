#include "ui/PageRenderWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "bl/BLPDAction.h"
#include "bl/BLService.h"
#include "bl/BLTextSelection.h"
#include "bl/DocManager.h"
#include "bl/DocManagerNotifications.h"
#include "bl/DocumentPassword.h"
#include "graphics/internal/PlatformView.h"
#include "graphics/internal/RenderService.h"
#include "pk/Foundation.h"
#include "pk/RunLoop.h"
#include "service-common/ServiceProviderClient.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "support-proxy/typed-settings/Options.h"
#include "task/TaskExecuter.h"
#include "ui/BLUIGateway.h"
#include "ui/ModuleKeepers.h"
#include "ui/PasswordSheet.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr uint32_t kNoId = 0xFFFFFFFFu;
constexpr uint32_t kNoAtom = 0xFFFFFFFFu;
constexpr int kOk = 0;
constexpr int kAsyncCloseUnsupported = 1;
constexpr int kWrongState = 2;
constexpr int kWrongPassword = 11;
constexpr int kCancelled = 13;
constexpr int kUnexpected = 0x20004;
// The inner open's word for an asynchronous open handed to the task pool;
// the caller is told 0.
constexpr int kUnderWay = -1;
constexpr const char* kOpenTaskName = "Task_OpenDocument";
constexpr int kPresentFailed = 0x30002;
constexpr int kNotInitialized = 2;
constexpr int kBadParam = 3;
constexpr unsigned kLockForView = 1;
// A window's opens are announced and registered.
constexpr uint32_t kOpenFlags = BLDocOpen_Notify | BLDocOpen_Register;
constexpr int kLargestPageViewType = 3;
// A freshly made target that cannot present either is not tried forever.
constexpr int kMostPresentRetries = 2;
constexpr uint32_t kAnimationMilliseconds = 20;
constexpr uint32_t kCaretMilliseconds = 500;
// The timers tick straight from the main run loop in every common mode, so
// the caret and the frames go on while a menu or a drag tracks.
constexpr bool kTicksFromTheRunLoop = false;
constexpr int kTileSide = 3;
constexpr float kTileDpi = 96.0f;
constexpr uint32_t kBackground = 0xFF8C929Bu;
constexpr uint32_t kCaretColour = 0xFFFFFFFFu;
constexpr float kCaretWidth = 1.0f;
constexpr const char* kSourceFile = __FILE__;
constexpr const wchar_t* kProductName = L"Orlo PDF";

[[noreturn]] void Raise(int code, const char* function, uint32_t line) {
  throw ServiceObjectException(code, code == kBadParam ? L"Bad param" : L"Not initialized", function, kSourceFile,
                               line);
}

uint32_t AtomOf(const char* name) {
  uint32_t atom = kNoAtom;
  SLGetAtomFromString(name, &atom);
  return atom;
}

Ptr<BLService> Hub() {
  auto hub = SP::GetServiceAs<BLService>("BLService");
  if (!hub) Raise(kNotInitialized, "_BLService", __LINE__);
  return hub;
}

Ptr<BLDocManager> DocManagerService() {
  BLDocManager* raw = nullptr;
  Hub()->GetDocManager(&raw);
  auto manager = Ptr<BLDocManager>::Attach(raw);
  if (!manager) Raise(kNotInitialized, "_DocManager", __LINE__);
  return manager;
}

Ptr<BLViewService> ViewService() {
  BLViewService* raw = nullptr;
  Hub()->GetViewService(&raw);
  auto views = Ptr<BLViewService>::Attach(raw);
  if (!views) Raise(kNotInitialized, "_BLViewService", __LINE__);
  return views;
}

std::string FileStem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// The document-view command of a "View State" value; the page-flip view
// only while its command class is there.
uint32_t DocViewStateCommandAtom(int state) {
  static const char* const kCommands[] = {"CommandSetSingleDocumentView", "CommandSetFacingDocumentView",
                                          "CommandSetContinuousDocumentView",
                                          "CommandSetFacingContinuousDocumentView", "CommandSet3DFlipperDocumentView"};
  constexpr int kFlipper = 4;
  if (state < 0 || state > kFlipper) return kNoAtom;
  const uint32_t atom = AtomOf(kCommands[state]);
  if (state == kFlipper && !IsCommandClassRegistred(atom)) return kNoAtom;
  return atom;
}

}  // namespace

uint32_t _WideStringHash(const std::wstring& text) { return pk::StringHash(std::wstring_view(text)); }

namespace {

// Keeps the lifetime controllers informed of the document manager's
// notices about the window's own document.
//
// The notices of an asynchronous open come on the task pool's threads; the
// controllers are the user interface's, so those notices are handed to the
// main thread, where the controllers are always told.
class DocumentLifetimeResponder : public std::enable_shared_from_this<DocumentLifetimeResponder> {
 public:
  std::function<bool()> isOpen;
  std::function<std::wstring()> currentPath;

  void Push(std::shared_ptr<IDocumentLifetimeController> controller) {
    if (!isOpen || !currentPath) Raise(kNotInitialized, "Push", __LINE__);
    if (!controller) Raise(kBadParam, "Push", __LINE__);
    if (isOpen()) controller->KeepTrackOf(currentPath());
    controllers_.push_back(std::move(controller));
  }
  void KeepTrackOf(const std::wstring& path) {
    if (_IsI(path)) return;
    for (auto& c : Copy()) c->KeepTrackOf(path);
  }
  bool Subscribed() const { return subscribed_; }
  void Subscribe() {
    struct Row {
      const char* name;
      bool documentRequired;
      void (*tell)(IDocumentLifetimeController&, BLDocManagerNotification&);
    };
    static const Row rows[] = {
        {kDocumentPrepareToOpenNotification, false,
         [](IDocumentLifetimeController& c, BLDocManagerNotification&) { c.OnPrepareToOpen(); }},
        {kDocumentOpenNotification, true,
         [](IDocumentLifetimeController& c, BLDocManagerNotification& n) {
           BLDocument* raw = nullptr;
           n.GetDocument(&raw);
           c.OnOpend(Ptr<BLDocument>::Attach(raw));
         }},
        {kDocumentPrepareToCloseNotification, false,
         [](IDocumentLifetimeController& c, BLDocManagerNotification&) { c.OnPrepareToClose(); }},
        {kDocumentCloseNotification, false,
         [](IDocumentLifetimeController& c, BLDocManagerNotification&) { c.OnClosed(); }},
        {kDocumentSaveNotification, true,
         [](IDocumentLifetimeController& c, BLDocManagerNotification&) { c.OnSaved(); }},
    };
    std::weak_ptr<DocumentLifetimeResponder> weak = weak_from_this();
    for (const Row& row : rows) {
      const Row* r = &row;
      holder_.Push(AtomOf(row.name), [weak, r](Ptr<ServiceObject> sender, void*, bool*) {
        Ptr<BLDocManagerNotification> n;
        n = std::move(sender);
        auto respond = [weak, r, n] {
          auto self = weak.lock();
          if (!self || !self->subscribed_ || !self->Prepare2RespondSuccess(n, r->documentRequired)) return;
          for (auto& c : self->Copy()) r->tell(*c, *n);
        };
        if (pk::IsMainThread()) {
          respond();
        } else {
          pk::PostToMainThread(respond);
        }
      });
    }
    subscribed_ = true;
  }
  void UnSubscribeAndNoTrack() {
    holder_.Clear();
    subscribed_ = false;
    for (auto& c : Copy()) c->NoTrack();
  }

 private:
  std::vector<std::shared_ptr<IDocumentLifetimeController>> Copy() const { return controllers_; }
  bool _IsI(const std::wstring& path) {
    const uint32_t hash = _WideStringHash(path);
    for (auto& c : Copy())
      if (!c->ItI(hash)) return false;
    return true;
  }
  bool Prepare2RespondSuccess(const Ptr<BLDocManagerNotification>& n, bool documentRequired) {
    if (!n) return false;
    try {
      const wchar_t* path = nullptr;
      n->GetDocumentPath(&path);
      if (!path || !*path || !_IsI(path)) return false;
      // A failed open's notice carries the error and no document: the
      // error is told before a document is asked for.
      bool error = false;
      n->HaveError(&error);
      if (error) {
        ServiceObjectErrorInfo info{};
        n->GetError(&info);
        for (auto& c : Copy()) c->OnError(info);
        return false;
      }
      bool have = false;
      if (documentRequired && (n->HaveDocument(&have), !have)) return false;
      return true;
    } catch (const ServiceObjectException&) {
    }
    return false;
  }

  std::vector<std::shared_ptr<IDocumentLifetimeController>> controllers_;
  ns::RespondersHolder<> holder_;
  bool subscribed_ = false;
};

}  // namespace

struct PageRenderWindow::Impl {
  std::weak_ptr<Impl> self;
  bool drawing = false;
  bool viewInitialised = false;
  std::unique_ptr<IViewDrawer::ViewDrawerInitializeParams> drawer;
  BLZoomType pageViewType = kBLZoomFitWidth;
  uint32_t layout = kNoAtom;
  Ptr<BLDocumentView> view;
  SOEvent::Subscriptions viewSubscriptions;
  Ptr<RenderService> render;
  Ptr<GRenderTarget> target;
  float targetRatio = 1.0f;
  Ptr<GBitmap> background;
  std::unique_ptr<AppleTimerCppController> animation;
  Ptr<BLPDActionService> actions;
  std::vector<std::function<void()>> viewCreated;
  std::vector<std::function<void()>> viewDestroyed;
  uint32_t documentId = kNoId;
  std::unique_ptr<PasswordSheet> sheet;
  SOEvent::Subscriptions documentSubscriptions;
  FileExistingController watcher{[this](const std::string& gone) { FileGone(gone); }};
  SLPointI caretStart{0, 0};
  SLPointI caretEnd{0, 0};
  bool caret = false;
  std::unique_ptr<AppleTimerCppController> caretTimer;
  FileGoneHandler fileGone;
  std::wstring lastMessage;
  std::string path;
  std::shared_ptr<DocumentLifetimeResponder> responder;

  // An asynchronous open under way: the prompt for its password, the
  // manager's open notice and the end of the task that runs it. The id of
  // the open is the window's document id.
  struct PendingOpen {
    std::string path;
    uint32_t id = kNoId;
    // Without the executer's task notices the open notice ends the open.
    bool endsWithNotice = true;
    Ptr<BLDocManagerNotification> notice;
    std::unique_ptr<ns::DirectResponder<>> prompt;
    std::unique_ptr<ns::DirectResponder<>> opened;
    SOEvent::Subscriptions taskEvents;
  };
  std::shared_ptr<PendingOpen> pending;

  // Opens whose window went while they ran, kept (main thread only) until
  // their task ends, so that a document they bring goes back to the
  // manager instead of staying open for nobody.
  static std::set<std::shared_ptr<PendingOpen>>& Orphans() {
    static auto* orphans = new std::set<std::shared_ptr<PendingOpen>>;
    return *orphans;
  }
  static void GiveBackOrphan(const std::shared_ptr<PendingOpen>& p) {
    Orphans().erase(p);
    // Its listeners may still be on their way out on the pool's thread.
    pk::PostToMainThread([p] {});
    const Ptr<BLDocManagerNotification> n = p->notice;
    if (!n) return;
    try {
      bool have = false;
      n->HaveDocument(&have);
      BLDocument* raw = nullptr;
      if (have) n->GetDocument(&raw);
      const auto document = Ptr<BLDocument>::Attach(raw);
      if (document) DocManagerService()->CloseDocument(false, document.get());
    } catch (const ServiceObjectException&) {
    }
  }
  int lastResult = kOk;

  void Unsubscribe() {
    if (responder) responder->UnSubscribeAndNoTrack();
  }

  ~Impl() { Clean(); }

  void FireDestroyed() {
    for (auto& fn : viewDestroyed)
      if (fn) fn();
  }

  void Clean() {
    drawing = viewInitialised = false;
    drawer.reset();
    responder.reset();
    viewSubscriptions.Cleanup();
    render = Ptr<RenderService>();
    target = Ptr<GRenderTarget>();
    background = Ptr<GBitmap>();
    const bool hadView = static_cast<bool>(view);
    view = Ptr<BLDocumentView>();
    if (hadView) FireDestroyed();
    animation.reset();
    ResetCaret();
    actions = Ptr<BLPDActionService>();
    viewCreated.clear();
    documentId = kNoId;
    if (pending) Orphans().insert(std::move(pending));
    sheet.reset();
    documentSubscriptions.Cleanup();
    watcher.Reset();
  }

  // The responders of an open that ended may still be on their way out on
  // the thread that called them: they go on a later turn of the main loop.
  void DropPending() {
    if (!pending) return;
    std::shared_ptr<PendingOpen> gone(std::move(pending));
    if (!pk::PostToMainThread([gone] {})) gone.reset();
  }

  // Runs fn on the main thread with the state still alive; posted when
  // called elsewhere (page renders report on the renderer's threads).
  void OnMain(void (Impl::*fn)()) {
    if (pk::IsMainThread()) {
      (this->*fn)();
      return;
    }
    std::weak_ptr<Impl> weak = self;
    pk::PostToMainThread([weak, fn] {
      if (auto s = weak.lock()) (s.get()->*fn)();
    });
  }

  void InvalidateView() {
    if (!drawer || !drawer->invalidate) Raise(kNotInitialized, "InvalidateView", __LINE__);
    drawer->invalidate();
  }
  void InvalidateQuietly() {
    try {
      InvalidateView();
    } catch (const ServiceObjectException&) {
    }
  }
  // The document view announces one rendering pass at a time and its last
  // word counts: a second start before a completion is the same pass, and
  // a completion ends it.
  void AnimationStarted() {
    if (animation && animation->Count() == 0) animation->OnStart();
  }
  void AnimationCompleted() {
    if (!animation) return;
    while (animation->Count() > 0) animation->OnEnd();
    InvalidateQuietly();
  }

  DrawContext GetDrawContext() {
    if (!drawer || !drawer->drawContext) Raise(kNotInitialized, "GetDrawContext", __LINE__);
    return drawer->drawContext();
  }

  static SLSizeI PaintSize(const DrawContext& c) {
    return SLSizeI{std::abs(c.frame.right - c.frame.left), std::abs(c.frame.bottom - c.frame.top)};
  }

  void SizeUpdate(const SLSizeI& size) {
    if (!view || size.width == 0 || size.height == 0) return;
    if (!viewInitialised) {
      view->InitialUpdate(&size);
      viewInitialised = true;
      return;
    }
    SLSizeI now{0, 0};
    view->GetViewSize(&now);
    if (now.width != size.width || now.height != size.height) view->ResizeView(&size);
  }

  void CompleteRenderTarget(const DrawContext& c) {
    // A target draws at the screen scale the view had when it was made: a
    // window that reached a screen of another scale (as it maps) needs a
    // new one.
    const float ratio = c.view ? c.view->GetBackingScale() : 1.0f;
    if (target && ratio == targetRatio) return;
    target = Ptr<GRenderTarget>();
    GRenderTarget* raw = nullptr;
    render->CreateNSViewRenderTarget(c.view, GRuntimeMode_Hardware, &raw);
    targetRatio = ratio;
    target = Ptr<GRenderTarget>::Attach(raw);
    if (!target) Raise(kNotInitialized, "CompleteRenderTarget", __LINE__);
  }

  // Where the drawing resets the transformation, it goes back to what the
  // view target's pass starts with: the identity in view points (the
  // screen's scale on a device-sized target), whatever the back end.
  void ResetTransform() {
    SLMatrix start{1, 0, 0, 1, 0, 0};
    target->GetCTM(&start);
    target->SetCTM(&start);
  }

  void FillBackground() {
    if (!background) {
      const GBitmapAttrs attrs{kTileSide, kTileSide, GPixelFormat_ARGB8, kTileDpi, kTileDpi};
      GBitmap* raw = nullptr;
      render->CreateBitmap(&attrs, &raw);
      auto tile = Ptr<GBitmap>::Attach(raw);
      if (!tile) Raise(kNotInitialized, "ScopedBitmapLocker", __LINE__);
      const SLRectI all{0, 0, kTileSide, kTileSide};
      GLockedData data{};
      tile->Lock(&all, GLockMode_Write, &data);
      for (int y = 0; y < kTileSide; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data.bits + static_cast<std::ptrdiff_t>(y) * data.stride);
        for (int x = 0; x < kTileSide; ++x) row[x] = kBackground;
      }
      tile->Unlock();
      background = tile;
    }
    const GBitmapBrushAttrs attrs{GInterpolationMode_Nearest, GExtendMode_Repeat, GExtendMode_Repeat};
    GBrush* raw = nullptr;
    render->CreateBitmapBrush(background.get(), 1.0f, &attrs, nullptr, &raw);
    const auto brush = Ptr<GBrush>::Attach(raw);
    SLSizeI size{0, 0};
    target->GetSize(&size);
    // The size is in device pixels and the fill in view points: at any
    // scale of one or more it covers the whole target.
    const SLRectF rect{0, 0, static_cast<float>(size.width), static_cast<float>(size.height)};
    target->FillRect(&rect, brush.get());
  }

  void Paint(const DrawContext& c, bool content) {
    for (int attempt = 0;; ++attempt) {
      CompleteRenderTarget(c);
      try {
        target->BeginPaint();
        ResetTransform();
        FillBackground();
        if (content && view && target) view->Draw(target.get());
        target->EndPaint();
        if (caret) DrawCaret();
        return;
      } catch (const ServiceObjectException& e) {
        if (e.GetCode() != kPresentFailed || attempt >= kMostPresentRetries) return;
        target = Ptr<GRenderTarget>();
      }
    }
  }

  void DrawView(bool content) {
    if (!viewInitialised || drawing) return;
    if (!view && content) return;
    drawing = true;
    try {
      const DrawContext c = GetDrawContext();
      SizeUpdate(PaintSize(c));
      Paint(c, content);
    } catch (...) {
    }
    drawing = false;
  }

  void DrawCaret() {
    if (caretStart.x == caretEnd.x && caretStart.y == caretEnd.y) return;
    const bool wasDrawing = drawing;
    drawing = true;
    try {
      const DrawContext c = GetDrawContext();
      CompleteRenderTarget(c);
      target->BeginPaint();
      ResetTransform();
      GBrush* raw = nullptr;
      render->CreateSolidBrushARGB(kCaretColour, &raw);
      const auto pen = Ptr<GBrush>::Attach(raw);
      if (!pen) Raise(kNotInitialized, "operator()", __LINE__);
      target->SetBlendMode(GBlendMode_Difference);
      const SLPointF a{static_cast<float>(caretStart.x), static_cast<float>(caretStart.y)};
      const SLPointF b{static_cast<float>(caretEnd.x), static_cast<float>(caretEnd.y)};
      target->StrokeLine(&a, &b, pen.get(), kCaretWidth, nullptr);
      caret = !caret;
      target->EndPaint();
    } catch (...) {
      // A tick that cannot draw ends quietly; the next one tries again.
    }
    drawing = wasDrawing;
  }

  void ResetCaret() {
    if (caretTimer) caretTimer->OnEnd();
    caretTimer.reset();
    caretStart = caretEnd = SLPointI{0, 0};
    caret = false;
  }

  void CaretMoved(const SLPointI* start, const SLPointI* end) {
    if (!start || !end) Raise(kBadParam, "OnCaretPositionChanged", __LINE__);
    if (start->x == caretStart.x && start->y == caretStart.y && end->x == caretEnd.x && end->y == caretEnd.y) return;
    caretStart = *start;
    caretEnd = *end;
    if (!caretTimer) {
      std::weak_ptr<Impl> weak = self;
      caretTimer = std::make_unique<AppleTimerCppController>(
          [weak] {
            if (auto s = weak.lock()) s->DrawCaret();
          },
          kCaretMilliseconds, kTicksFromTheRunLoop);
    }
    caretTimer->OnEnd();
    caretTimer->OnStart();
    if (start->x != end->x || start->y != end->y) caret = true;
  }

  void UserNotification(const wchar_t* text, unsigned long length) {
    auto gateway = SP::GetServiceAs<BLUIGateway>("BLUIGateway");
    if (!gateway || !text) return;
    const std::wstring message(text, length);
    UIChoice choice = kUIChoiceNone;
    try {
      gateway->ShowMessageBox(message.c_str(), kProductName, kUIAlertWarning, kUIButtonsOK, &choice);
    } catch (const ServiceObjectException&) {
    }
  }

  void PrepareToDraw() {
    if (render || !view || animation) Raise(kNotInitialized, "PrepareToDraw", __LINE__);
    const DrawContext c = GetDrawContext();
    render = SP::GetServiceAs<RenderService>("RenderService");
    if (!render) Raise(kNotInitialized, "PrepareToDraw", __LINE__);
    std::weak_ptr<Impl> weak = self;
    animation = std::make_unique<AppleTimerCppController>(
        [weak] {
          if (auto s = weak.lock()) s->InvalidateQuietly();
        },
        kAnimationMilliseconds, kTicksFromTheRunLoop);
    viewSubscriptions += view->SubscribeEvent_OnAnimationStarted([weak] {
      if (auto s = weak.lock()) s->OnMain(&Impl::AnimationStarted);
    });
    viewSubscriptions += view->SubscribeEvent_OnAnimationCompleted([weak] {
      if (auto s = weak.lock()) s->OnMain(&Impl::AnimationCompleted);
    });
    viewSubscriptions += view->SubscribeEvent_OnDrawUpdated([weak] {
      if (auto s = weak.lock()) s->OnMain(&Impl::InvalidateQuietly);
    });
    viewSubscriptions += view->SubscribeEvent_OnZoomChanged([weak](BLZoomType type, float) {
      if (auto s = weak.lock()) {
        s->pageViewType = type;
        s->ResetCaret();
      }
    });
    viewSubscriptions += view->SubscribeEvent_OnLayoutChanged([weak](unsigned atom) {
      if (auto s = weak.lock()) s->layout = atom;
    });
    viewSubscriptions += view->SubscribeEvent_OnCaretPositionChanged([weak](const SLPointI* a, const SLPointI* b) {
      if (auto s = weak.lock()) s->CaretMoved(a, b);
    });
    viewSubscriptions += view->SubscribeEvent_OnShowUserNotification([weak](const wchar_t* text, unsigned long n) {
      if (auto s = weak.lock()) s->UserNotification(text, n);
    });
    try {
      view->SetActiveTool(AtomOf("Root"), nullptr);
    } catch (const ServiceObjectException&) {
      // Without the default tool the view still shows the document.
    }
    SizeUpdate(PaintSize(c));
    view->ZoomTo(pageViewType, 1.0f, nullptr);
  }

  int CreateView(BLDocument* document) {
    auto views = ViewService();
    auto gateway = SP::GetServiceAs<BLUIGateway>("BLUIGateway");
    BLDocumentView* raw = nullptr;
    views->CreateDocumentView(gateway.get(), document, &raw);
    view = Ptr<BLDocumentView>::Attach(raw);
    if (!view) return kWrongState;
    for (auto& fn : viewCreated)
      if (fn) fn();
    PrepareToDraw();
    return kOk;
  }

  // The prompt of the document that opens; at most three per open, all
  // through the sheet the first one made.
  void PasswordRequested(Ptr<ServiceObject> sender, void* data, bool* handled) {
    // The sheet is the main thread's; a request on another thread belongs
    // to an asynchronous open, whose own prompt brings it here.
    if (!data || !handled || !pk::IsMainThread()) return;
    Ptr<BLDocumentPassword> password;
    password = std::move(sender);
    if (!password) return;
    if (!sheet) {
      const std::wstring wide(static_cast<const wchar_t*>(data));
      sheet = PasswordSheet::initWithDocumentPath(conv::details::w2utf_conv(wide).str());
    }
    // Without the sheet's texts nobody can be asked: the open fails as a
    // refused password would.
    if (!sheet) return;
    std::optional<std::wstring> answer = sheet->queryPassword();
    if (!answer) {
      *handled = true;
      return;
    }
    if (!answer->empty()) {
      password->SetPassword(answer->c_str());
      *handled = true;
    }
    answer->assign(answer->size(), L'\0');
  }

  // A document that came back from the manager but that the window cannot
  // show is closed again, so that the window stays able to open.
  void GiveBack(const Ptr<BLDocument>& document) {
    viewSubscriptions.Cleanup();
    render = Ptr<RenderService>();
    animation.reset();
    const bool hadView = static_cast<bool>(view);
    view = Ptr<BLDocumentView>();
    if (hadView) FireDestroyed();
    viewInitialised = false;
    if (document) {
      try {
        DocManagerService()->CloseDocument(false, document.get());
      } catch (const ServiceObjectException&) {
      }
    }
    documentId = kNoId;
  }

  int InnerOpen(const std::string& narrow, uint32_t extraFlags) {
    if (view || documentId != kNoId) return kWrongState;
    std::weak_ptr<Impl> weak = self;
    ns::DirectResponder<> prompt(AtomOf(kShowPasswordDialogEvent),
                                 [weak](Ptr<ServiceObject> sender, void* data, bool* handled) {
                                   if (auto s = weak.lock()) s->PasswordRequested(std::move(sender), data, handled);
                                 });
    const std::wstring path = conv::details::utf2w_conv(narrow).str();
    const std::wstring title = conv::details::utf2w_conv(FileStem(narrow)).str();
    const bool async = (extraFlags & BLDocOpen_Async) != 0;
    if (async) StartPending(narrow, path);
    BLDocument* raw = nullptr;
    const uint32_t remembered = documentId;
    const _BLDocManagerOpenDocumentExCtx ctx{path.c_str(), title.c_str(), kOpenFlags | extraFlags, nullptr, nullptr, &raw,
                                             &documentId};
    try {
      DocManagerService()->OpenDocumentEx(&ctx);
    } catch (const ServiceObjectException&) {
      documentId = remembered;
      DropPending();
      throw;
    }
    const auto document = Ptr<BLDocument>::Attach(raw);
    // The task pool runs the open: the document comes with the manager's
    // notice, and the task's end finishes the open (FinishPending).
    if (async && documentId != kNoId && !document) {
      pending->id = documentId;
      return kUnderWay;
    }
    DropPending();
    if (documentId == kNoId || !document) {
      GiveBack(document);
      return kWrongState;
    }
    return PostOpen(document);
  }

  // The document the manager opened gets its view; one the window cannot
  // show goes back to the manager.
  int PostOpen(const Ptr<BLDocument>& document) {
    int result = kOk;
    try {
      if (render || view) {
        result = kWrongState;
      } else {
        document->LockDocument(kLockForView);
        viewInitialised = false;
        result = CreateView(document.get());
      }
    } catch (const ServiceObjectException& e) {
      result = e.GetCode() == kCancelled ? kOk : e.GetCode();
      if (result != kOk) lastMessage = e.GetMessage();
    }
    if (result != kOk) {
      GiveBack(document);
      return result;
    }
    std::weak_ptr<Impl> weak = self;
    documentSubscriptions += document->SubscribeEvent_OnPathChanged([weak](const wchar_t* p) {
      // A save task moves the path on its own thread: the file watcher is
      // the main thread's.
      if (pk::IsMainThread()) {
        if (auto s = weak.lock()) s->PathChanged(p);
        return;
      }
      constexpr std::size_t kMostLooked = 1024;
      std::wstring copy;
      for (std::size_t n = 0; p && n < kMostLooked && p[n]; ++n) copy.push_back(p[n]);
      pk::PostToMainThread([weak, copy] {
        if (auto s = weak.lock()) s->PathChanged(copy.c_str());
      });
    });
    documentSubscriptions +=
        document->SubscribeEvent_OnAnnotChanged([weak](PDAnnotOperation op, unsigned page, _PDAnnotRec* annot) {
          if (auto s = weak.lock()) s->AnnotChanged(op, page, annot);
        });
    return kOk;
  }

  // The end of every open road: what a failure undoes and a success
  // starts.
  void EndOpen(int result, const std::string& narrow) {
    lastResult = result;
    if (result != kOk) Unsubscribe();
    if (result == kWrongPassword) PasswordSheet::wrongPasswordAlert();
    sheet.reset();
    if (result == kOk) {
      path = narrow;
      Watch(narrow);
    }
  }

  // Listens, before the open is handed over, for what the task pool will
  // say of it. Everything is taken to the main thread, in the order the
  // pool's thread said it: the open notice before the task's end.
  void StartPending(const std::string& narrow, const std::wstring& wide) {
    pending = std::make_shared<PendingOpen>();
    pending->path = narrow;
    std::weak_ptr<Impl> weak = self;
    std::weak_ptr<PendingOpen> mine = pending;
    pending->prompt = std::make_unique<ns::DirectResponder<>>(
        AtomOf(kShowPasswordDialogEvent), [weak, mine, wide](Ptr<ServiceObject> sender, void* data, bool* handled) {
          // Another document's request is not this open's.
          if (!data || !handled || wide != static_cast<const wchar_t*>(data)) return;
          // The opening thread waits for the user's answer.
          pk::RunOnMainThread([&] {
            auto s = weak.lock();
            if (s && s->pending && s->pending == mine.lock()) s->PasswordRequested(sender, data, handled);
          });
        });
    pending->opened = std::make_unique<ns::DirectResponder<>>(
        AtomOf(kDocumentOpenNotification), [weak, mine](Ptr<ServiceObject> sender, void*, bool*) {
          Ptr<BLDocManagerNotification> n;
          n = std::move(sender);
          if (!n) return;
          pk::PostToMainThread([weak, mine, n] {
            uint32_t id = kNoId;
            n->GetDocumentID(&id);
            auto p = mine.lock();
            if (!p || id != p->id) return;
            p->notice = n;
            if (p->endsWithNotice) Ended(weak, p);
          });
        });
    auto executer = SP::GetServiceAs<TaskExecuter>("TaskExecuter");
    if (!executer) return;
    ExecuteNotification* rawNotice = nullptr;
    executer->GetExecuteNotification(&rawNotice);
    const auto notice = Ptr<ExecuteNotification>::Attach(rawNotice);
    if (!notice) return;
    const uint32_t openTask = AtomOf(kOpenTaskName);
    auto ended = [weak, mine, openTask](Task* task) {
      unsigned name = 0;
      unsigned long id = 0;
      if (!task) return;
      task->GetTaskName(&name);
      if (name != openTask) return;
      task->GetTaskUserData(&id);
      pk::PostToMainThread([weak, mine, id] {
        auto p = mine.lock();
        if (p && p->id == static_cast<uint32_t>(id)) Ended(weak, p);
      });
    };
    pending->taskEvents += notice->SubscribeEvent_OnTaskEnd([ended](Task* task, bool) { ended(task); });
    pending->taskEvents +=
        notice->SubscribeEvent_OnTaskFail([ended](Task* task, bool, int, const wchar_t*) { ended(task); });
    pending->endsWithNotice = false;
  }

  // The open p ended: its window finishes it, or, when the window went, a
  // document that came goes back.
  static void Ended(const std::weak_ptr<Impl>& weak, const std::shared_ptr<PendingOpen>& p) {
    auto s = weak.lock();
    if (s && s->pending == p) {
      s->FinishPending();
    } else if (Orphans().count(p)) {
      GiveBackOrphan(p);
    }
  }

  // The task of the window's asynchronous open ended. A failed, cancelled
  // or refused open leaves the window empty and able to open again.
  void FinishPending() {
    if (!pending) return;
    const Ptr<BLDocManagerNotification> n = pending->notice;
    const std::string narrow = pending->path;
    DropPending();
    // A task that ended without a notice was cancelled before it ran.
    int result = kCancelled;
    Ptr<BLDocument> document;
    if (n) {
      try {
        bool error = false;
        n->HaveError(&error);
        if (error) {
          ServiceObjectErrorInfo info{};
          n->GetError(&info);
          result = info.code != kOk ? info.code : kWrongState;
          if (info.message) lastMessage = info.message;
        } else {
          bool have = false;
          n->HaveDocument(&have);
          BLDocument* raw = nullptr;
          if (have) n->GetDocument(&raw);
          document = Ptr<BLDocument>::Attach(raw);
          result = document ? kOk : kWrongState;
        }
      } catch (const ServiceObjectException& e) {
        result = e.GetCode();
      }
    }
    if (document) {
      result = PostOpen(document);
    } else {
      documentId = kNoId;
    }
    EndOpen(result, narrow);
  }

  void Watch(const std::string& narrow) { watcher.SetObservableFile(narrow, true); }

  // The window stays while its handler runs, whatever the handler closes.
  void FileGone(const std::string& gone) {
    auto s = self.lock();
    if (!s || gone.empty()) return;
    if (s->fileGone) s->fileGone(gone);
  }

  void PathChanged(const wchar_t* wide) {
    constexpr std::size_t kMostLooked = 1024;
    if (!wide || !*wide) return;
    std::size_t n = 0;
    while (n < kMostLooked && wide[n]) ++n;
    const std::string narrow = conv::details::w2utf_conv(std::wstring(wide, n)).str();
    if (responder) responder->KeepTrackOf(std::wstring(wide, n));
    path = narrow;
    if (watcher.Observed() && watcher.GetObservedPath() != narrow) {
      watcher.Reset();
      Watch(narrow);
    }
  }

  void AnnotChanged(PDAnnotOperation op, unsigned page, _PDAnnotRec* annot) {
    constexpr int kInserted = 0, kDeleted = 1, kChanged = 2;
    constexpr unsigned kNoPage = 0xFFFFFFFFu;
    if (!view) Raise(kNotInitialized, "OnAnnotChanged", __LINE__);
    if (op == kInserted || op == kChanged) {
      view->FocusAnnot(page, annot);
    } else if (op == kDeleted) {
      view->FocusAnnot(kNoPage, nullptr);
    }
  }

  int Close() {
    if (!view || !render) return kWrongState;
    try {
      watcher.Reset();
      Ptr<BLDocument> document;
      BLDocument* raw = nullptr;
      view->GetDocument(&raw);
      document = Ptr<BLDocument>::Attach(raw);
      DocManagerService()->CloseDocument(false, document.get());
      animation.reset();
      ResetCaret();
      DrawView(false);
      viewSubscriptions.Cleanup();
      render = Ptr<RenderService>();
      documentSubscriptions.Cleanup();
      target = Ptr<GRenderTarget>();
      background = Ptr<GBitmap>();
      view = Ptr<BLDocumentView>();
      viewInitialised = false;
      FireDestroyed();
      documentId = kNoId;
      path.clear();
      Unsubscribe();
      return kOk;
    } catch (const ServiceObjectException& e) {
      return e.GetCode();
    } catch (...) {
      return kWrongState;
    }
  }
};

PageRenderWindow::PageRenderWindow() : impl_(std::make_shared<Impl>()) {
  impl_->self = impl_;
  // The zoom type of a new view is the "Page View" setting's; the layout
  // of the "View State" setting is the document view's own start.
  const int pageView = __TypeSettingOptions::Instance()->Layout.PageView.Value();
  impl_->pageViewType = static_cast<BLZoomType>(std::clamp(pageView, 0, kLargestPageViewType));
  impl_->layout = DocViewStateCommandAtom(__TypeSettingOptions::Instance()->Layout.ViewState.Value());
}

PageRenderWindow::~PageRenderWindow() {
  if (impl_->view) impl_->Close();
  impl_->Clean();
}

Ptr<BLDocument> PageRenderWindow::GetDocumentWeak() const {
  if (!impl_->view) return Ptr<BLDocument>();
  BLDocument* raw = nullptr;
  impl_->view->GetDocument(&raw);
  return Ptr<BLDocument>::Attach(raw);
}

int PageRenderWindow::OpenDocumentSync(const std::string& path) { return Open(path, 0); }

// An open from the recent-documents list leaves the list as it is.
int PageRenderWindow::OpenRecentDocumentSync(const std::string& path) { return Open(path, BLDocOpen_NoRecent); }

int PageRenderWindow::OpenDocumentAsync(const std::string& path) { return Open(path, BLDocOpen_Async); }

int PageRenderWindow::Open(const std::string& path, uint32_t extraFlags) {
  impl_->watcher.Reset();
  impl_->lastMessage.clear();
  int result = kOk;
  try {
    if (impl_->responder) {
      impl_->responder->KeepTrackOf(conv::details::utf2w_conv(path).str());
      if (!impl_->responder->Subscribed()) impl_->responder->Subscribe();
    }
    result = impl_->InnerOpen(path, extraFlags);
  } catch (const ServiceObjectException& e) {
    result = e.GetCode();
    impl_->lastMessage = e.GetMessage();
  } catch (...) {
    result = kUnexpected;
  }
  if (result == kUnderWay) return kOk;
  impl_->EndOpen(result, path);
  return result;
}

bool PageRenderWindow::IsDocumenOpen() const { return static_cast<bool>(impl_->view); }

int PageRenderWindow::CloseDocument(bool async) {
  if (async) return kAsyncCloseUnsupported;
  return impl_->Close();
}

void PageRenderWindow::AttachDocumentLifetimeController(std::shared_ptr<IDocumentLifetimeController> controller) {
  if (!controller) return;
  if (!impl_->responder) {
    auto responder = std::make_shared<DocumentLifetimeResponder>();
    std::weak_ptr<Impl> weak = impl_;
    responder->isOpen = [weak] {
      auto s = weak.lock();
      return s && static_cast<bool>(s->view);
    };
    responder->currentPath = [weak] {
      auto s = weak.lock();
      return s ? conv::details::utf2w_conv(s->path).str() : std::wstring();
    };
    responder->Push(std::move(controller));
    impl_->responder = std::move(responder);
    return;
  }
  impl_->responder->Push(std::move(controller));
}

unsigned PageRenderWindow::GetDocumentPageCount() const {
  unsigned count = 0;
  if (impl_->view) impl_->view->GetNumPages(&count);
  return count;
}

unsigned PageRenderWindow::GetFocusPage() const {
  unsigned page = 0;
  if (impl_->view) impl_->view->GetFocusPage(&page);
  return page;
}

std::wstring PageRenderWindow::GetFilePath() const {
  return impl_->view ? conv::details::utf2w_conv(impl_->path).str() : std::wstring();
}

void PageRenderWindow::InitializeViewDrawer(std::unique_ptr<ViewDrawerInitializeParams> params) {
  impl_->drawer = std::move(params);
}

void PageRenderWindow::DrawView(const SLRectI&) { impl_->DrawView(true); }

void PageRenderWindow::OnViewSizeChanged(const SLSizeI& size) {
  // The target that paints now stays until its paint ended.
  if (!impl_->view || impl_->drawing) return;
  impl_->target = Ptr<GRenderTarget>();
  impl_->background = Ptr<GBitmap>();
  impl_->SizeUpdate(size);
  impl_->view->Invalidate();
}

void PageRenderWindow::UpdateBackground() {
  if (!impl_->view || impl_->drawing) return;
  impl_->target = Ptr<GRenderTarget>();
  impl_->background = Ptr<GBitmap>();
  impl_->view->Invalidate();
}

void PageRenderWindow::SetPageViewType(BLZoomType type) {
  impl_->pageViewType = type;
  if (impl_->view) impl_->view->ZoomTo(type, 1.0f, nullptr);
}

void PageRenderWindow::SetZoom(float zoom, const SLPointI* about) {
  if (!impl_->view || !std::isfinite(zoom) || zoom <= 0) return;
  impl_->view->ZoomTo(kBLZoomCustom, zoom, about);
}

float PageRenderWindow::ScaleFactor() const {
  float zoom = 1.0f;
  if (impl_->view) impl_->view->GetZoom(&zoom);
  return zoom;
}

BLZoomType PageRenderWindow::PageViewType() const { return impl_->pageViewType; }

void PageRenderWindow::SetViewLayout(uint32_t layout) {
  impl_->layout = layout;
  if (impl_->view) impl_->view->SetLayout(layout);
}

uint32_t PageRenderWindow::GetViewLayout() const { return impl_->layout; }

void PageRenderWindow::ExecuteAction(_PDActionRec* action) {
  // The handlers act on a view: without one there is nothing to act on.
  if (!impl_->view) return;
  if (!impl_->actions) {
    BLPDActionService* raw = nullptr;
    Hub()->GetPDActionService(&raw);
    impl_->actions = Ptr<BLPDActionService>::Attach(raw);
  }
  if (!impl_->actions) return;
  impl_->actions->Execute(impl_->view.get(), action);
}

void PageRenderWindow::GoToDestination(_PDDestRec* destination) {
  if (impl_->view) impl_->view->GoToDestination(destination);
}

bool PageRenderWindow::IsDocumentModified() const {
  bool modified = false;
  if (auto document = GetDocumentWeak()) document->IsModified(&modified);
  return modified;
}

void PageRenderWindow::SetDocumentModified(bool modified) {
  if (auto document = GetDocumentWeak()) document->SetModified(modified);
}

Ptr<BLDocumentView> PageRenderWindow::GetDocumentViewWeak() const { return impl_->view; }
uint32_t PageRenderWindow::GetDocumentId() const { return impl_->documentId; }

Ptr<BLSelection> PageRenderWindow::GetSelection() const {
  if (!impl_->view) return Ptr<BLSelection>();
  BLSelection* raw = nullptr;
  impl_->view->GetSelection(&raw);
  return Ptr<BLSelection>::Attach(raw);
}

void PageRenderWindow::ResetSelection() {
  if (impl_->view) impl_->view->ResetSelection();
}

void PageRenderWindow::SetHighlight(BLSelection* selection) {
  if (impl_->view) impl_->view->SetHighlight(selection);
}

void PageRenderWindow::SetSelection(BLSelection* selection) {
  if (impl_->view) impl_->view->SetSelection(selection);
}

void PageRenderWindow::GoToSelection() {
  if (impl_->view) impl_->view->GoToSelection();
}

void PageRenderWindow::ProcessScrollEvent(BLScrollBarType bar, BLScrollEvent event, int position) {
  if (!impl_->view) return;
  try {
    impl_->view->ProcessScrollEvent(bar, event, position);
  } catch (const ServiceObjectException&) {
  }
}

void PageRenderWindow::DispatchEvent(const BLInputEvent& event) {
  if (!impl_->view) return;
  try {
    impl_->view->DispatchEvent(&event);
  } catch (const ServiceObjectException&) {
  }
}

void PageRenderWindow::SetFileGoneHandler(FileGoneHandler handler) { impl_->fileGone = std::move(handler); }
void PageRenderWindow::Subscribe2OnDocumentViewCreated(std::function<void()> fn) {
  impl_->viewCreated.push_back(std::move(fn));
}
void PageRenderWindow::Subscribe2OnDocumentViewDestroyed(std::function<void()> fn) {
  impl_->viewDestroyed.push_back(std::move(fn));
}
std::wstring PageRenderWindow::LastOpenMessage() const { return impl_->lastMessage; }
bool PageRenderWindow::IsOpening() const { return static_cast<bool>(impl_->pending); }
int PageRenderWindow::LastOpenResult() const { return impl_->lastResult; }
bool PageRenderWindow::CaretShown() const { return impl_->caret; }
bool PageRenderWindow::IsAnimating() const { return impl_->animation && impl_->animation->Count() > 0; }

}  // namespace UI
