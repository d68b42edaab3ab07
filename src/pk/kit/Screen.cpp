#include "pk/Screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <vector>

#include "pk/Responder.h"

namespace pk {

double ResolutionFrom(double points, double millimetres) {
  if (!std::isfinite(points) || !std::isfinite(millimetres) || points <= 0 || millimetres <= 0)
    return kFallbackResolution;
  const double r = points / (millimetres / kMillimetresPerInch);
  return r < kMinResolution || r > kMaxResolution ? kFallbackResolution : r;
}

ScreenInfo MainScreen() {
  ScreenInfo info;
  Application::Shared();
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

namespace {
std::vector<std::function<void(const ScreenInfo&)>>& Observers() {
  static std::vector<std::function<void(const ScreenInfo&)>> o;
  return o;
}
void Announce() {
  const ScreenInfo info = MainScreen();
  for (const auto& fn : Observers()) fn(info);
}
void Watch(QScreen* s) {
  if (!s) return;
  QObject::connect(s, &QScreen::geometryChanged, qApp, [] { Announce(); });
  QObject::connect(s, &QScreen::physicalSizeChanged, qApp, [] { Announce(); });
}
}  // namespace

void OnMainScreenChange(std::function<void(const ScreenInfo&)> fn) {
  if (!fn) return;
  Application::Shared();
  static const bool watching = [] {
    Watch(QGuiApplication::primaryScreen());
    QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, qApp, [](QScreen* s) {
      Watch(s);
      Announce();
    });
    return true;
  }();
  (void)watching;
  Observers().push_back(fn);
  fn(MainScreen());
}

}  // namespace pk
