// The commands that act on windows rather than on the document: a main
// window's toolbar, its customisation sheet and full screen; zoom and
// miniaturise of the current main window; the preferences window; the main
// menu as a whole; and the current main window controller.
#include <boost/signals2/connection.hpp>

#include <memory>

#include "pk/Menu.h"
#include "pk/Responder.h"
#include "pk/Toolbar.h"
#include "pk/Window.h"
#include "support-proxy/atoms.h"
#include "ui-command-base/CommandBase.h"
#include "ui/MainWindowController.h"
#include "ui/PreferencesWindow.h"
#include "ui/ViewCommandState.h"

namespace UI {

namespace {

constexpr const char* kToggleFullScreenAction = "toggleFullScreen:";
constexpr const char* kPerformZoomAction = "performZoom:";
// The view-state store never restricts the window-level commands.
constexpr int32_t kAlwaysNormalViewState = kViewStateNormal;

uint32_t ResetPopUpsAtom() {
  static const uint32_t atom = [] {
    uint32_t a = 0;
    SLGetAtomFromString("CommandResetPopUps", &a);
    return a;
  }();
  return atom;
}
[[maybe_unused]] const uint32_t kResetPopUpsAtLoad = ResetPopUpsAtom();

// A pop-up such as a note editor gives the keyboard back to the document
// window before a window-level action.
void ResetPopUps(CommandMac& command) {
  if (CommandManagerMac* manager = command.GetParentCommandManager())
    manager->ExecuteCommandByClassName(ResetPopUpsAtom(), nullptr);
}

MainWindowControllerProtocol* _getCurrentWindowController() {
  MainWindowStoreProtocol* store = GetMainWindowStore();
  return store ? store->currentWindow() : nullptr;
}

pk::Window* WindowOfController(PDFDocumentViewController* controller) {
  PDFDocumentScrollView* view = controller ? controller->getPDFDocumentView() : nullptr;
  pk::Window* window = view ? view->GetWindow() : nullptr;
  return window && !window->IsClosed() ? window : nullptr;
}

pk::Window* _getCurrentWindow() {
  MainWindowControllerProtocol* current = _getCurrentWindowController();
  if (!current) return nullptr;
  if (auto* main = dynamic_cast<MainWindowController*>(current)) {
    pk::Window* window = main->getMainWindow();
    return window && !window->IsClosed() ? window : nullptr;
  }
  return WindowOfController(current->PDFViewController());
}

// The toolbar, customisation and full-screen commands act on the window of
// their own controller's view.
class WindowOnOffCommand : public CommandOnOffBaseMac {
 public:
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls = new ui::Class("WindowOnOffCommand", CommandOnOffBaseMac::BaseClass(), {});
    return cls;
  }
  using CommandOnOffBaseMac::CommandOnOffBaseMac;
  void Initialize() override {
    CommandOnOffBaseMac::Initialize();
    SetIsEnabled(true);
  }
  bool IsDominating() const override { return false; }

 protected:
  pk::Window* _getParentWindow() const { return WindowOfController(pdfViewControllerProtocol()); }
  // Runs the window's action, or the platform's own step when the window
  // does not answer it.
  template <class Fallback>
  void Perform(const char* action, Fallback fallback) {
    pk::Window* window = _getParentWindow();
    if (!window) return;
    ResetPopUps(*this);
    if (window->IsClosed()) return;
    if (!window->TryToPerform(ui::Selector(action), nullptr)) fallback(*window);
  }
};

// The check mark is read from the toolbar itself, so a toolbar hidden from
// its own context menu shows as hidden here too.
class CommandShowHideToolbar : public WindowOnOffCommand {
 public:
  using WindowOnOffCommand::WindowOnOffCommand;
  bool IsOnState() const override {
    pk::Window* window = _getParentWindow();
    pk::Toolbar* toolbar = window ? window->GetToolbar() : nullptr;
    return toolbar && toolbar->IsVisible();
  }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    Perform(pk::kToggleToolbarShownAction, [](pk::Window& w) { w.ToggleToolbarShown(nullptr); });
    return {};
  }
};

class CommandCustomizeToolbar : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;
  void Initialize() override {
    CommandBaseRespondToController::Initialize();
    SetIsEnabled(true);
  }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    pk::Window* window = WindowOfController(pdfViewControllerProtocol());
    if (!window) return {};
    ResetPopUps(*this);
    if (window->IsClosed()) return {};
    if (!window->TryToPerform(ui::Selector(pk::kRunToolbarCustomizationAction), nullptr))
      window->RunToolbarCustomizationPalette(nullptr);
    return {};
  }
};

class CommandSetFullScreenDocumentView : public WindowOnOffCommand {
 public:
  using WindowOnOffCommand::WindowOnOffCommand;
  bool IsOnState() const override {
    pk::Window* window = _getParentWindow();
    return window && (window->StyleMask() & pk::kFullScreenWindowMask) != 0;
  }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    // The main window's own step keeps its toolbar state across the change.
    Perform(kToggleFullScreenAction, [](pk::Window& w) { w.ToggleFullScreen(); });
    return {};
  }
};

// Zoom and miniaturise act on the current main window, whichever window's
// manager runs them; neither makes sense in full screen or once the window
// is in the dock.
class CurrentWindowCommand : public CommandOnOffBaseMac {
 public:
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls = new ui::Class("CurrentWindowCommand", CommandOnOffBaseMac::BaseClass(), {});
    return cls;
  }
  using CommandOnOffBaseMac::CommandOnOffBaseMac;
  // Items bound to the command keep the state they last heard: they hear
  // again whenever another window becomes current.
  void Initialize() override {
    CommandOnOffBaseMac::Initialize();
    currentChanged_.disconnect();
    if (MainWindowStoreProtocol* store = GetMainWindowStore()) {
      std::weak_ptr<bool> alive = alive_;
      currentChanged_ = store->subscribeOnCurrentWindowChanged(
          [this, alive](MainWindowControllerProtocol*, MainWindowControllerProtocol*) {
            if (alive.lock()) NotifySubscribersOnStateChange(nullptr);
          });
    }
  }
  void Deinitialize() override {
    currentChanged_.disconnect();
    CommandOnOffBaseMac::Deinitialize();
  }
  bool IsEnabled() const override {
    pk::Window* window = _getCurrentWindow();
    return window && !window->IsMiniaturized() && (window->StyleMask() & pk::kFullScreenWindowMask) == 0;
  }
  bool IsDominating() const override { return false; }
  int32_t GetViewStateMode() const override { return kAlwaysNormalViewState; }
  void OnCommandExecutingFinished(CommandMac*) override {}
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    if (!_getCurrentWindow()) return {};
    ResetPopUps(*this);
    // The reset may have changed which window is current.
    if (pk::Window* window = _getCurrentWindow()) Act(*window);
    return {};
  }

 protected:
  virtual void Act(pk::Window& window) = 0;

 private:
  boost::signals2::scoped_connection currentChanged_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class CommandPerformZoomMainWindow : public CurrentWindowCommand {
 public:
  using CurrentWindowCommand::CurrentWindowCommand;

 protected:
  void Act(pk::Window& window) override {
    if (!window.TryToPerform(ui::Selector(kPerformZoomAction), nullptr)) window.Zoom();
  }
};

class CommandPerformMiniaturizeMainWindow : public CurrentWindowCommand {
 public:
  using CurrentWindowCommand::CurrentWindowCommand;

 protected:
  void Act(pk::Window& window) override { window.Miniaturize(); }
};

class CommandShowPreferencesWindow : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  bool IsDominating() const override { return false; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    if (PreferencesWindowControllerProtocol* shared = PreferencesWindowSharedController()) shared->showWindow(nullptr);
    return {};
  }
  void OnCommandExecutingFinished(CommandMac*) override {}
  void Deinitialize() override {
    CommandBaseMac::Deinitialize();
    ReleasePreferencesWindowSharedController();
  }

 protected:
  ~CommandShowPreferencesWindow() override { ReleasePreferencesWindowSharedController(); }
};

class CommandSetEnabledMainMenu : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  bool IsDominating() const override { return false; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    if (!param) return {};
    const bool enabled = *static_cast<const bool*>(param);
    pk::Menu* menu = pk::Application::Shared()->MainMenu();
    if (!menu) return {};
    for (const ui::Ref<pk::MenuItem>& item : menu->Items())
      if (item) item->SetEnabled(enabled);
    return {};
  }
};

class CommandGetActiveMainWindowController : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  bool IsDominating() const override { return false; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    return ui::Ref<ui::Object>(dynamic_cast<ui::Object*>(_getCurrentWindowController()));
  }
};

ORLO_COMMAND_CLASS(CommandShowHideToolbar, WindowOnOffCommand);
ORLO_COMMAND_CLASS(CommandCustomizeToolbar, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandSetFullScreenDocumentView, WindowOnOffCommand);
ORLO_COMMAND_CLASS(CommandPerformZoomMainWindow, CurrentWindowCommand);
ORLO_COMMAND_CLASS(CommandPerformMiniaturizeMainWindow, CurrentWindowCommand);
ORLO_COMMAND_CLASS(CommandShowPreferencesWindow, CommandBaseMac);
ORLO_COMMAND_CLASS(CommandSetEnabledMainMenu, CommandBaseMac);
ORLO_COMMAND_CLASS(CommandGetActiveMainWindowController, CommandBaseMac);

}  // namespace

}  // namespace UI
