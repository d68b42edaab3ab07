#include <QApplication>
#include <algorithm>

#include "KitInternal.h"
#include "pk/Clipboard.h"
#include "pk/Menu.h"
#include "pk/Responder.h"
#include "pk/RunLoop.h"
#include "pk/Window.h"

namespace pk {

Responder::Responder() = default;
Responder::~Responder() = default;

bool Responder::PerformKeyEquivalent(const Event&) { return false; }

#define PK_PASS_ON(Name)                 \
  void Responder::Name(const Event& e) { \
    if (next_)                           \
      next_->Name(e);                    \
    else                                 \
      NoResponderFor(e);                 \
  }
PK_PASS_ON(MouseDown)
PK_PASS_ON(MouseUp)
PK_PASS_ON(MouseDragged)
PK_PASS_ON(MouseMoved)
PK_PASS_ON(MouseEntered)
PK_PASS_ON(MouseExited)
PK_PASS_ON(RightMouseDown)
PK_PASS_ON(RightMouseUp)
PK_PASS_ON(RightMouseDragged)
PK_PASS_ON(OtherMouseDown)
PK_PASS_ON(OtherMouseUp)
PK_PASS_ON(OtherMouseDragged)
PK_PASS_ON(ScrollWheel)
PK_PASS_ON(KeyDown)
PK_PASS_ON(KeyUp)
PK_PASS_ON(FlagsChanged)
PK_PASS_ON(CursorUpdate)
#undef PK_PASS_ON

void Responder::NoResponderFor(const Event&) {}

bool Responder::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  if (action.IsNull() || !RespondsToSelector(action)) return false;
  ui::Ref<ui::Invocation> inv = ui::Invocation::WithTarget(this, action);
  if (!inv) return false;
  if (inv->Signature().NumberOfArguments() > 2) inv->SetArgument(std::any(sender), 2);
  inv->Invoke();
  return true;
}

namespace {
int gArgc = 1;
// The desktop knows us by this name: X11's WM_CLASS (instance and class),
// Wayland's app id and the desktop entry's file name.
char gArg0[] = "orlopdf";
char* gArgv[] = {gArg0, nullptr};
}  // namespace

Application::Application() = default;

Application* Application::Shared() {
  static Application* app = [] {
    QCoreApplication::setApplicationName(QString::fromLatin1(gArg0));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(gArg0));
    if (!QCoreApplication::instance()) new QApplication(gArgc, gArgv);
    // After the application's own factory, so that ours is asked first.
    InstallAccessibility();
    WatchMainScreen();
    // The run loop finds the application in place and uses it.
    RunLoop::Main();
    InstallDesktopClipboard();
    return new Application();
  }();
  return app;
}

Window* Application::KeyWindow() const { return key_; }

Window* Application::WindowWithNumber(int number) const {
  for (const auto& w : windows_)
    if (w->WindowNumber() == number) return w.get();
  return nullptr;
}

void Application::SendEvent(const Event& e) {
  // An event whose window closed meanwhile has nowhere to go.
  if (Window* w = e.GetWindow()) {
    ui::Ref<Window> hold(w);
    w->SendEvent(e);
  }
}

}  // namespace pk
