// The render window's state, shared by the files that define it: the
// interface and the window's state (PageRenderWindow.cpp), painting
// (PageRenderWindowPainting.cpp) and document opening
// (PageRenderWindowOpening.cpp).
#pragma once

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
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/typed-settings/Options.h"
#include "task/TaskExecuter.h"
#include "ui/BLUIGateway.h"
#include "ui/ModuleKeepers.h"
#include "ui/PasswordSheet.h"
#include "ui/SignSheet.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace render_window {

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
constexpr float kPixelMiddle = 0.5f;
constexpr const wchar_t* kProductName = L"Orlo PDF";

// Each file that throws names itself (its Raise passes its own path).
[[noreturn]] inline void RaiseIn(const char* file, int code, const char* function, uint32_t line) {
  throw ServiceObjectException(code, code == kBadParam ? L"Bad param" : L"Not initialized", function, file, line);
}

using SL::AtomOf;

inline Ptr<BLService> Hub() {
  auto hub = SP::GetServiceAs<BLService>("BLService");
  if (!hub) RaiseIn(__FILE__, kNotInitialized, "_BLService", __LINE__);
  return hub;
}

inline Ptr<BLDocManager> DocManagerService() {
  BLDocManager* raw = nullptr;
  Hub()->GetDocManager(&raw);
  auto manager = Ptr<BLDocManager>::Attach(raw);
  if (!manager) RaiseIn(__FILE__, kNotInitialized, "_DocManager", __LINE__);
  return manager;
}

inline Ptr<BLViewService> ViewService() {
  BLViewService* raw = nullptr;
  Hub()->GetViewService(&raw);
  auto views = Ptr<BLViewService>::Attach(raw);
  if (!views) RaiseIn(__FILE__, kNotInitialized, "_BLViewService", __LINE__);
  return views;
}

inline std::string FileStem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// The document-view command of a "View State" value; the page-flip view
// only while its command class is there.
inline uint32_t DocViewStateCommandAtom(int state) {
  static const char* const kCommands[] = {"CommandSetSingleDocumentView", "CommandSetFacingDocumentView",
                                          "CommandSetContinuousDocumentView",
                                          "CommandSetFacingContinuousDocumentView", "CommandSet3DFlipperDocumentView"};
  constexpr int kFlipper = 4;
  if (state < 0 || state > kFlipper) return kNoAtom;
  const uint32_t atom = AtomOf(kCommands[state]);
  if (state == kFlipper && !IsCommandClassRegistred(atom)) return kNoAtom;
  return atom;
}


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
    if (!isOpen || !currentPath) RaiseIn(__FILE__, kNotInitialized, "Push", __LINE__);
    if (!controller) RaiseIn(__FILE__, kBadParam, "Push", __LINE__);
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

}  // namespace render_window

using namespace render_window;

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
  static void GiveBackOrphan(const std::shared_ptr<PendingOpen>& p);
  int lastResult = kOk;
  void Unsubscribe();
  ~Impl();
  void FireDestroyed();
  void Clean();
  void DropPending();
  void OnMain(void (Impl::*fn)());
  void InvalidateView();
  void InvalidateQuietly();
  void AnimationStarted();
  void AnimationCompleted();
  DrawContext GetDrawContext();
  static SLSizeI PaintSize(const DrawContext& c);
  void SizeUpdate(const SLSizeI& size);
  void CompleteRenderTarget(const DrawContext& c);
  void ResetTransform();
  void FillBackground();
  void Paint(const DrawContext& c, bool content);
  void DrawView(bool content);
  void DrawCaret();
  void ResetCaret();
  void CaretMoved(const SLPointI* start, const SLPointI* end);
  void UserNotification(const wchar_t* text, unsigned long length);
  void PrepareToDraw();
  int CreateView(BLDocument* document);
  void PasswordRequested(Ptr<ServiceObject> sender, void* data, bool* handled);
  void GiveBack(const Ptr<BLDocument>& document);
  int InnerOpen(const std::string& narrow, uint32_t extraFlags);
  int PostOpen(const Ptr<BLDocument>& document);
  void EndOpen(int result, const std::string& narrow);
  void StartPending(const std::string& narrow, const std::wstring& wide);
  static void Ended(const std::weak_ptr<Impl>& weak, const std::shared_ptr<PendingOpen>& p);
  void FinishPending();
  void Watch(const std::string& narrow);
  void FileGone(const std::string& gone);
  void PathChanged(const wchar_t* wide);
  void AnnotChanged(PDAnnotOperation op, unsigned page, _PDAnnotRec* annot);
  void SignRequested(unsigned page, _PDAnnotRec* widget);
  int Close();
};

}  // namespace UI
