/*
 * Carries out the main window's zoom, toolbar and full-screen actions, which arrive by name in
 * TryToPerform. One saved rectangle and one list of living windows are shared by all main windows,
 * so zooming one window changes what the next zoom does in another. Switching full screen first
 * works out whether the toolbar must flip, and toggleToolbarShownIfNeed carries that out later.
 */
#include <algorithm>
#include <vector>

#include "pk/Toolbar.h"
#include "ui/MainWindowController.h"

namespace UI {

namespace {

constexpr double kCentred = 0.5;

pk::Rect& SharedPreZoomRect() {
  static pk::Rect rect{};
  return rect;
}

std::vector<MainWindow*>& OpenMainWindows() {
  static std::vector<MainWindow*> windows;
  return windows;
}

bool IsEmpty(const pk::Rect& r) { return r.size.width <= 0 || r.size.height <= 0; }

bool SameRect(const pk::Rect& a, const pk::Rect& b) {
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}

constexpr const char* kToggleFullScreenAction = "toggleFullScreen:";
constexpr const char* kToggleToolbarShownAction = "toggleToolbarShown:";
constexpr const char* kPerformZoomAction = "performZoom:";

}  // namespace

ui::Ref<MainWindow> MainWindow::Create(pk::Rect contentRect) {
  auto window = ui::Ref<MainWindow>::Adopt(new MainWindow());
  window->Init(contentRect, pk::kStandardWindowMask);
  return window;
}

MainWindow::MainWindow() { OpenMainWindows().push_back(this); }

MainWindow::~MainWindow() {
  auto& open = OpenMainWindows();
  // Must happen before the window is gone, because _isLeftZoomedWindow calls into each listed
  // window.
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

pk::Rect MainWindow::PreZoomRect() { return SharedPreZoomRect(); }
void MainWindow::SetPreZoomRect(pk::Rect rect) { SharedPreZoomRect() = rect; }

bool MainWindow::_isZoomed() const { return !IsClosed() && SameRect(Frame(), VisibleFrame()); }

bool MainWindow::_isLeftZoomedWindow() {
  for (MainWindow* w : OpenMainWindows())
    if (w->_isZoomed()) return true;
  return false;
}

void MainWindow::performZoom(ui::Object*) {
  if (IsClosed()) return;
  // A saved rectangle means some window was zoomed before. Then a zoomed window returns to it, and
  // an unzoomed one grows without overwriting it.
  const pk::Rect stored = PreZoomRect();
  const bool zoomed = _isZoomed();
  if (!IsEmpty(stored)) {
    if (zoomed) {
      SetFrame(stored, true);
      // Asked after SetFrame, so this window counts with its new frame; the rectangle is kept
      // while another window may still need it.
      if (!_isLeftZoomedWindow()) SetPreZoomRect(pk::Rect{});
    } else {
      SetFrame(VisibleFrame(), true);
    }
    return;
  }
  if (zoomed) {
    const pk::Rect frame = Frame();
    const pk::Size least = MinSize();
    // Zoomed with nothing saved to return to, the window shrinks to its minimum size. A 1440 by
    // 900 frame with a 600 by 400 minimum gives the origin (420, 250).
    SetFrame({{(frame.size.width - least.width) * kCentred, (frame.size.height - least.height) * kCentred}, least},
             true);
  } else {
    SetPreZoomRect(Frame());
    SetFrame(VisibleFrame(), true);
  }
}

bool MainWindow::ToolbarVisible() const {
  pk::Toolbar* toolbar = GetToolbar();
  return toolbar && toolbar->IsVisible();
}

bool MainWindow::isFullScreenMode() const { return (StyleMask() & pk::kFullScreenWindowMask) != 0; }

void MainWindow::toggleToolbarShown(ui::Object* sender) {
  pk::Window::ToggleToolbarShown(sender);
  // toolbarToggled_ means that the bar is hidden outside full screen; toggles made in full screen
  // do not touch it.
  if (!isFullScreenMode()) toolbarToggled_ = !ToolbarVisible();
}

void MainWindow::setToggledToolbarStates() { toolbarToggled_ = !ToolbarVisible(); }

void MainWindow::toggleFullScreen(ui::Object*) {
  if (IsClosed()) return;
  // Read before the switch. A bar hidden outside is shown on entering; on leaving, visible and
  // toolbarToggled_ are both true, so it is hidden again.
  const bool visible = ToolbarVisible();
  // Leaving: the bar must come back as the user left it outside full
  // screen. Entering: a hidden bar is shown while in full screen.
  toolbarToggleNeeded_ = isFullScreenMode() ? visible == toolbarToggled_ : !visible;
  ToggleFullScreen();
}

void MainWindow::toggleToolbarShownIfNeed() {
  if (!toolbarToggleNeeded_) return;
  // Cleared first, so one switch flips the bar at most once. The base method is called directly to
  // leave toolbarToggled_ alone.
  toolbarToggleNeeded_ = false;
  pk::Window::ToggleToolbarShown(nullptr);
}

bool MainWindow::RespondsToAction(const ui::Selector& action) const {
  const std::string& name = action.Name();
  if (name == kToggleFullScreenAction || name == kPerformZoomAction) return true;
  return pk::Window::RespondsToAction(action);
}

bool MainWindow::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  const std::string& name = action.Name();
  if (name == kToggleFullScreenAction) {
    toggleFullScreen(sender);
    return true;
  }
  if (name == kPerformZoomAction) {
    performZoom(sender);
    return true;
  }
  // Without a toolbar the action falls through to the base window.
  if (name == kToggleToolbarShownAction && GetToolbar()) {
    toggleToolbarShown(sender);
    return true;
  }
  return pk::Window::TryToPerform(action, sender);
}

}  // namespace UI
