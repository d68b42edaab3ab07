/*
 * Carries the application through launch, main loop and termination, and keeps its windows in
 * front-to-back order. Run() launches first and then stays in the main run loop until Terminate()
 * stops it. The flags launched_, running_ and terminated_ tie these together, so that repeated or
 * nested calls do no step twice.
 */
#include <QApplication>
#include <QWidget>
#include <algorithm>

#include "KitInternal.h"
#include "pk/Clipboard.h"
#include "pk/Responder.h"
#include "pk/SingleInstance.h"
#include "pk/RunLoop.h"
#include "pk/Window.h"

namespace pk {

ApplicationDelegate::~ApplicationDelegate() = default;

// Null when there is no delegate or it is of another type, so callers test the result.
ApplicationDelegate* Application::AppDelegate() const { return dynamic_cast<ApplicationDelegate*>(delegate_); }

std::vector<Window*> Application::OrderedWindows() const { return order_; }

namespace {
// Floating raises a window to the floating level at least but never lowers a higher one.
int EffectiveLevel(const Window* w, bool floating) { return std::max(w->Level(), floating ? kFloatingWindowLevel : 0); }
}  // namespace

void Application::WindowOrderedFront(Window* w) {
  // Taken out first, so that the window is listed once and is not compared with itself.
  order_.erase(std::remove(order_.begin(), order_.end(), w), order_.end());
  // In front of the windows of its level, behind those of higher levels.
  const int level = EffectiveLevel(w, w->floating_);
  // With levels 3, 0, 0 in the list, a window of level 0 goes in at index 1.
  auto at = std::find_if(order_.begin(), order_.end(),
                         [&](const Window* other) { return EffectiveLevel(other, other->floating_) <= level; });
  order_.insert(at, w);
}

void Application::WindowOrderedOut(Window* w) {
  order_.erase(std::remove(order_.begin(), order_.end(), w), order_.end());
}

void Application::FinishLaunching() {
  if (launched_) return;
  // Set before the delegate is called, so a nested call returns at once.
  launched_ = true;
  ui::Ref<Application> hold(this);
  if (ApplicationDelegate* d = AppDelegate()) d->ApplicationWillFinishLaunching(this);
  if (ApplicationDelegate* d = AppDelegate()) d->ApplicationDidFinishLaunching(this);
}

void Application::Run() {
  FinishLaunching();
  // The delegate may terminate during launch, when no loop is running yet to be stopped.
  if (terminated_) return;
  running_ = true;
  RunLoop::Main().Run(kDefaultMode);
  running_ = false;
}

bool Application::Terminate() {
  if (terminated_) return true;
  if (ApplicationDelegate* d = AppDelegate()) {
    // A refusal leaves everything as it was, and a later call asks again.
    if (d->ApplicationShouldTerminate(this) == TerminateReply::Cancel) return false;
    d->ApplicationWillTerminate(this);
  }
  terminated_ = true;
  RemoveDesktopClipboard();
  SingleInstance::Release();
  AbortAllModalSessions();
  if (running_) RunLoop::Main().Stop();
  return true;
}

bool Application::OpenFile(const std::string& path) {
  ApplicationDelegate* d = AppDelegate();
  return d && d->ApplicationOpenFile(this, path);
}

void Application::Activate(bool) {
  Window* w = key_ ? key_ : (order_.empty() ? nullptr : order_.front());
  if (w && w->Host()) w->Host()->activateWindow();
}

bool Application::IsActive() const {
  return key_ != nullptr || QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void Application::Beep() {
  ++beeps_;
  QApplication::beep();
}

std::string Application::BundleIdentifier() { return ORLO_BUNDLE_IDENTIFIER; }
std::string Application::BundleName() { return ORLO_BUNDLE_NAME; }
std::string Application::BundleVersion() { return ORLO_BUNDLE_VERSION; }

}  // namespace pk
