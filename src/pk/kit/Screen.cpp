/*
 * Reads the primary screen's size, resolution and scale from Qt and passes them to the drawing
 * library and to registered callbacks. The connected Qt signals lead to Announce, which reads the
 * screen afresh and updates Graphics before it calls the observers, so a callback that draws finds
 * the new figures in place. The observer list lasts as long as the process and entries are not
 * taken out, so a callback must not refer to anything shorter-lived.
 */
#include "pk/Screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <Graphics/SystemPreferences.h>

#include "KitInternal.h"
#include "pk/Responder.h"
#include "pk/UserDefaults.h"

namespace pk {

// One non-empty variable is enough, and an empty one counts as unset. No display is opened, so
// true says only that the environment names one.
bool HasDesktop() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// 1920 points across 508 mm are 20 inches, which gives 96 per inch. A result outside the limits is
// replaced by the fallback, not clamped to the nearer limit.
double ResolutionFrom(double points, double millimetres) {
  if (!std::isfinite(points) || !std::isfinite(millimetres) || points <= 0 || millimetres <= 0)
    return kFallbackResolution;
  const double r = points / (millimetres / kMillimetresPerInch);
  return r < kMinResolution || r > kMaxResolution ? kFallbackResolution : r;
}

namespace {

// The primary screen as Qt reports it, in points; Qt's application must exist.
ScreenInfo ReadMainScreen() {
  ScreenInfo info;
  const QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return info;
  const QRect g = s->geometry();
  const QSizeF mm = s->physicalSize();
  info.width = g.width();
  info.height = g.height();
  info.resolutionX = ResolutionFrom(info.width, mm.width());
  info.resolutionY = ResolutionFrom(info.height, mm.height());
  // Millimetres that agree with the resolution used.
  info.widthMillimetres = info.width / info.resolutionX * kMillimetresPerInch;
  info.heightMillimetres = info.height / info.resolutionY * kMillimetresPerInch;
  info.backingScaleFactor = s->devicePixelRatio();
  return info;
}

// The drawing library's screen preferences (one copy for every module that
// draws, in the shared Graphics library).
void HandToGraphics(const ScreenInfo& info) {
  Graphics::SystemPreferences::Display::Screen screen;
  screen.width = float(info.width);
  screen.height = float(info.height);
  screen.widthMillimetres = float(info.widthMillimetres);
  screen.heightMillimetres = float(info.heightMillimetres);
  screen.resolutionX = float(info.resolutionX);
  screen.resolutionY = float(info.resolutionY);
  Graphics::SystemPreferences::Display::SetScreen(screen);
}

std::vector<std::function<void(const ScreenInfo&)>>& Observers() {
  static std::vector<std::function<void(const ScreenInfo&)>> o;
  return o;
}
void Announce() {
  const ScreenInfo info = ReadMainScreen();
  HandToGraphics(info);
  for (const auto& fn : Observers()) fn(info);
}
void Watch(QScreen* s) {
  if (!s) return;
  QObject::connect(s, &QScreen::geometryChanged, qApp, [] { Announce(); });
  QObject::connect(s, &QScreen::physicalSizeChanged, qApp, [] { Announce(); });
}
}  // namespace

void WatchMainScreen() {
  static const bool watching = [] {
    Watch(QGuiApplication::primaryScreen());
    QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, qApp, [](QScreen* s) {
      Watch(s);
      Announce();
    });
    // This runs while Application::Shared is still initialising its static, so it must not use
    // MainScreen, which would enter Shared again.
    HandToGraphics(ReadMainScreen());
    HandScrollerPagingBehavior(UserDefaults::Standard());
    return true;
  }();
  (void)watching;
}

void HandScrollerPagingBehavior(UserDefaults& defaults) {
  Graphics::SystemPreferences::Scroll::SetPagingBehavior(defaults.Bool(kScrollerPagingBehaviorDefault).value_or(false));
}

ScreenInfo MainScreen() {
  Application::Shared();
  return ReadMainScreen();
}

// The callback gets the current values at once, so a caller needs no first read of its own.
void OnMainScreenChange(std::function<void(const ScreenInfo&)> fn) {
  if (!fn) return;
  Application::Shared();
  Observers().push_back(fn);
  fn(ReadMainScreen());
}

}  // namespace pk
