/*
 * Keeps the main windows' controllers in a map by id and tracks which one is current. Opening a
 * document raises the window that already shows the file, or else takes an empty window, or else
 * makes one. A new window joins the map without becoming current; MakeCurrent switches to another
 * window and tells the subscribers. A close takes the controller out of the map, then signals and
 * shuts it down, then looks for a successor. The concrete store also registers an adapter through
 * which the window kit reaches it.
 */
#include "WindowStore.h"

#include <algorithm>

#include "pk/Controls.h"
#include "support-proxy/conv.h"
#include "ui/ViewCommandState.h"

namespace UI {

namespace {

constexpr double kCascade = 24;
const ui::Selector kReleaseAllPanels("releaseAllPanels");

// The frame of the index-th window: down and to the right of the visible
// area's top left corner by that many steps, back at the corner before a
// step would leave the area, and made to fit a small screen.
pk::Rect CascadedFrame(pk::Window* window, int index) {
  // Here y grows upward: a frame's origin is its bottom left corner, so the top is origin.y plus
  // the height, and a step down subtracts.
  const pk::Rect area = window->VisibleFrame();
  pk::Rect f = window->ConstrainFrameRect({area.origin, window->Frame().size});
  // A place far beyond the top left makes the window pull the frame back to the nearest corner it
  // allows, which is where the cascade starts.
  const pk::Rect fitted = window->ConstrainFrameRect({{-1e9, 1e9}, f.size});
  const double top = fitted.origin.y + fitted.size.height;
  const double room = std::min(area.origin.x + area.size.width - f.size.width - fitted.origin.x,
                               top - f.size.height - area.origin.y);
  // With 100 points of room, int(100 / 24) = 4 gives 5 places, offset by 0 to 96 points; index 5
  // is back at the corner. Negative room still leaves one place, so the modulo below never divides
  // by zero.
  const int steps = 1 + std::max(0, int(room / kCascade));
  const int step = index % steps;
  f.origin = {fitted.origin.x + kCascade * step, top - f.size.height - kCascade * step};
  return window->ConstrainFrameRect(f);
}

// The path as UTF-8, or empty when the controller has no render window.
std::string FilePathOf(const MainWindowController* controller) {
  const auto& render = controller->getPDFDocumentViewController();
  return render ? conv::details::w2utf_conv(render->GetFilePath()).str() : std::string();
}

// The store as the window kit asks it (the view commands of every window).
class WindowKitStoreView : public MainWindowStoreProtocol {
 public:
  explicit WindowKitStoreView(MainWindowControllersStore* store) : store_(store) {}
  size_t windowCount() const override { return store_->WindowCount(); }
  std::vector<uint32_t> windowIdStore() const override { return store_->WindowIds(); }
  MainWindowControllerProtocol* windowControllerById(uint32_t id) const override {
    return store_->WindowControllerById(id);
  }
  MainWindowControllerProtocol* windowControllerByFilePath(const std::string& path, bool needShowIfFound) override {
    return store_->WindowControllerByFilePath(path, needShowIfFound);
  }
  MainWindowControllerProtocol* currentWindow() const override { return store_->CurrentWindow(); }
  boost::signals2::connection subscribeOnCurrentWindowChanged(CurrentWindowChangedSlot slot) override {
    // The wrapper lets a slot written for the kit's protocol type listen to a signal that carries
    // the concrete controllers.
    return store_->SubscribeOnCurrentWindowChanged(
        [slot](MainWindowController* previous, MainWindowController* now) { slot(previous, now); });
  }

 private:
  MainWindowControllersStore* store_;
};

class _MainWindowControllersStore : public MainWindowControllersStore {
 public:
  explicit _MainWindowControllersStore(std::function<void()> hook) : hook_(std::move(hook)), view_(this) {
    SetMainWindowStore(&view_);
  }
  ~_MainWindowControllersStore() override {
    // Withdraws only its own registration, so a store registered after this one stays in place.
    if (GetMainWindowStore() == &view_) SetMainWindowStore(nullptr);
  }

 protected:
  void CloseHook() override {
    if (hook_) hook_();
  }

 private:
  std::function<void()> hook_;
  WindowKitStoreView view_;
};

}  // namespace

MainWindowControllersStore::~MainWindowControllersStore() = default;

std::unique_ptr<MainWindowControllersStore> CreateMainWindowControllersStore(std::function<void()> closeHook) {
  return std::make_unique<_MainWindowControllersStore>(std::move(closeHook));
}

std::vector<uint32_t> MainWindowControllersStore::WindowIds() const {
  std::vector<uint32_t> ids;
  // The map is ordered, so the ids come out ascending, which is also the order in which the
  // windows were made.
  for (const auto& [id, controller] : windows_) ids.push_back(id);
  return ids;
}

MainWindowController* MainWindowControllersStore::WindowControllerById(uint32_t id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

uint32_t MainWindowControllersStore::IdOf(const Controller* controller) const {
  for (const auto& [id, held] : windows_)
    if (held.get() == controller) return id;
  // Ids start at 1, which leaves 0 free to mean "not kept here".
  return 0;
}

boost::signals2::connection MainWindowControllersStore::SubscribeOnCurrentWindowChanged(
    const CurrentWindowChanged::slot_type& slot) {
  return currentWindowChanged_.connect(slot, boost::signals2::at_back);
}

boost::signals2::connection MainWindowControllersStore::SubscribeOnWindowWillClose(
    const WindowWillClose::slot_type& slot) {
  return windowWillClose_.connect(slot, boost::signals2::at_back);
}

MainWindowController* MainWindowControllersStore::CreateWindowController(MainWindowProtocol* owner) {
  pk::Application* app = pk::Application::Shared();
  if (app->PresentationOptions() & pk::kPresentationFullScreen)
    app->SetPresentationOptions(app->PresentationOptions() & ~pk::kPresentationFullScreen);
  ui::Ref<MainWindowController> controller = MainWindowController::initWithProtocol(owner);
  // Leaving here uses up neither an id nor a cascade place.
  if (!controller) return nullptr;
  // Placed before the controller brings the window up: a window the
  // settings show full screen enters it from its place.
  if (pk::Window* window = controller->getMainWindow()) window->SetFrame(CascadedFrame(window, placed_++), false);
  controller->initialize();
  if (pk::Window* window = controller->getMainWindow()) {
    window->MakeKeyAndOrderFront();
    window->MakeFirstResponder(nullptr);
  }
  // Entered in the map only after the window is up. A SetCurrentWindow call for this controller
  // during the steps above finds no id and changes nothing.
  const uint32_t id = ++lastId_;
  windows_.emplace(id, controller);
  _UpdatePageViewCmdStateDefault(controller.get());
  _UpdateDocViewCmdStateDefault(controller.get());
  _UpdateDocZoomCmdStateDefault(controller.get());
  return controller.get();
}

MainWindowController* MainWindowControllersStore::FindEmptyWindow() const {
  // Among several empty windows the one with the lowest id, the oldest, is taken.
  for (const auto& [id, controller] : windows_)
    if (controller->PDFViewController() && !controller->PDFViewController()->isDocumentLoaded())
      return controller.get();
  return nullptr;
}

MainWindowController* MainWindowControllersStore::FindWindowByFilePath(const std::string& path) const {
  if (path.empty()) return nullptr;
  for (const auto& [id, controller] : windows_) {
    PDFDocumentViewController* view = controller->PDFViewController();
    // The strings must match exactly: no path is normalized here, so callers pass the path as the
    // render window reports it.
    if (view && view->isDocumentLoaded() && FilePathOf(controller.get()) == path) return controller.get();
  }
  return nullptr;
}

MainWindowController* MainWindowControllersStore::WindowControllerByFilePath(const std::string& path, bool show) {
  if (windows_.empty()) return nullptr;
  Controller* found = FindWindowByFilePath(path);
  if (found && show) ActivateWindow(found);
  return found;
}

MainWindowController* MainWindowControllersStore::GetWindowForOpening(MainWindowProtocol* owner) {
  // The current window comes first, so that a document opens where the user is, even when an older
  // window is empty too.
  if (current_ && current_->PDFViewController() && !current_->PDFViewController()->isDocumentLoaded())
    return current_;
  if (Controller* empty = FindEmptyWindow()) return empty;
  return CreateWindowController(owner);
}

void MainWindowControllersStore::ActivateWindow(Controller* controller) {
  pk::Window* window = controller ? controller->getMainWindow() : nullptr;
  if (!window || window->IsClosed()) return;
  window->Display();
  // Ordered front and key, with the desktop asked to activate it.
  window->MakeKeyAndOrderFront();
  window->MakeFirstResponder(nullptr);
  window->MakeMainWindow();
  if (PDFDocumentScrollView* scroll = controller->DocumentScrollView()) scroll->SetNeedsDisplay(true);
}

// The new window is already current when subscribers run, so CurrentWindow() agrees with the
// signal's second argument. The first argument is null when no window was current. The controller
// must not be null.
void MainWindowControllersStore::MakeCurrent(Controller* controller) {
  Controller* old = current_;
  current_ = controller;
  controller->updateViewStateMode();
  currentWindowChanged_(old, controller);
}

MainWindowController* MainWindowControllersStore::OpenDocumentInWindow(const std::string& path,
                                                                       MainWindowProtocol* owner, bool recent,
                                                                       int* code) {
  if (code) *code = kOpened;
  if (Controller* open = WindowControllerByFilePath(path, true)) return open;
  const size_t before = windows_.size();
  // The reference keeps the controller alive through the open and the cleanup after it, even if
  // the store lets go of it meanwhile.
  ui::Ref<Controller> used(GetWindowForOpening(owner));
  if (!used) return nullptr;
  // GetWindowForOpening does not say whether it made a window; a map that has grown does.
  const bool created = windows_.size() > before;
  PDFDocumentViewController* view = used->PDFViewController();
  int result = kOpenFailedOrCancelled;
  {
    // Counted down also when the open throws.
    struct Opening {
      int& count;
      explicit Opening(int& c) : count(c) { ++count; }
      ~Opening() { --count; }
    } opening(opening_);
    if (view) result = recent ? view->openRecentDocumentSync(path) : view->openDocumentSync(path);
  }
  if (code) *code = result;
  if (result == kOpened) {
    // When the document opened in the current window, MakeCurrent is skipped and no change is
    // signalled, so this call is what refreshes its view state.
    if (current_) current_->updateViewStateMode();
    if (used.get() != current_) MakeCurrent(used.get());
    if (used->DocumentScrollView()) used->DocumentScrollView()->AttachScrollEvents();
    ActivateWindow(current_);
    return used.get();
  }
  // Copied before the close below, which may take the render window and its message away.
  const std::wstring message = used->getPDFDocumentViewController() ? used->getPDFDocumentViewController()->LastOpenMessage()
                                                                    : std::wstring();
  // Only a window made for this file goes again: an empty window that was
  // there before stays, current or not.
  if (created && used.get() != current_ && used->getMainWindow()) used->getMainWindow()->PerformClose();
  // A cancelled open stays silent, and so does a window without a view controller, since result
  // then keeps its starting value.
  if (result != kOpenFailedOrCancelled && reportFailure_) reportFailure_(path, result, message);
  return used.get();
}

void MainWindowControllersStore::SetCurrentWindow(Controller* controller) {
  // Ignores controllers the store does not hold, so a window whose id was removed cannot become
  // current again.
  if (!controller || controller == current_ || !IdOf(controller)) return;
  MakeCurrent(controller);
}

void MainWindowControllersStore::RemoveWindowId(uint32_t id) {
  if (windows_.empty()) return;
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  // Kept until the window's own close has run through.
  closed_.push_back(it->second);
  windows_.erase(it);
  // The shared panels go only with the last window.
  if (!windows_.empty()) return;
  if (pk::ColorPanel::SharedExists()) pk::ColorPanel::Shared()->Close();
  if (auto* panels = dynamic_cast<pk::Responder*>(GetPanelsManager()))
    if (panels->RespondsToAction(kReleaseAllPanels)) panels->TryToPerform(kReleaseAllPanels, nullptr);
}

void MainWindowControllersStore::OnWindowWillClose(Controller* controller) {
  if (!controller) return;
  // Subscribers may drop their references while the signal runs; this one keeps the controller
  // valid to the end.
  ui::Ref<Controller> hold(controller);
  windowWillClose_(controller);
  CloseHook();
  // Cleared after the signal and the hook, so both still see the closing window as current, and
  // before the controller is shut down.
  if (controller == current_) current_ = nullptr;
  if (controller->isInitialized()) controller->deinitialize();
}

void MainWindowControllersStore::UpdateCurrentFromMainWindow() {
  if (windows_.empty()) return;
  pk::Window* main = pk::Application::Shared()->MainWindow();
  // With no main window, or one of another kind, the cast gives null and the current window stays
  // as it is.
  if (!dynamic_cast<MainWindow*>(main)) return;
  for (const auto& [id, controller] : windows_) {
    if (controller->getMainWindow() != main) continue;
    if (controller.get() != current_) MakeCurrent(controller.get());
    return;
  }
}

}  // namespace UI
