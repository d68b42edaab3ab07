// The main screen: its size in points and millimetres and its resolution,
// for the drawing code's screen preferences.
#pragma once

#include <functional>

#include "pk/Api.h"

namespace pk {

struct ScreenInfo {
  double width = 0;
  double height = 0;
  double widthMillimetres = 0;
  double heightMillimetres = 0;
  // Points per inch: 96 where the screen reports no physical size or one
  // that gives less than 50 or more than 600.
  double resolutionX = 96;
  double resolutionY = 96;
  double backingScaleFactor = 1;
};

inline constexpr double kFallbackResolution = 96;
inline constexpr double kMinResolution = 50;
inline constexpr double kMaxResolution = 600;
inline constexpr double kMillimetresPerInch = 25.4;

// The resolution a size in points and millimetres gives, with the fallback.
PK_API double ResolutionFrom(double points, double millimetres);
PK_API ScreenInfo MainScreen();
// Whether windows can be shown at all: a display, or a platform chosen by
// hand (offscreen); false before the kit could start.
PK_API bool HasDesktop();
// Whether the X server that DISPLAY names ([host]:number[.screen]) takes
// connections within a few seconds, asked before the kit starts. Displays
// reached another way (a platform chosen by QT_QPA_PLATFORM, Wayland) and
// no DISPLAY at all answer true: HasDesktop tells the latter.
PK_API bool DisplayReachable();
// Called now and whenever the main screen or its geometry changes.
PK_API void OnMainScreenChange(std::function<void(const ScreenInfo&)> fn);

class UserDefaults;
// The user default that makes a click in a scroll bar's track jump to the
// spot clicked rather than page.
inline constexpr const char* kScrollerPagingBehaviorDefault = "AppleScrollerPagingBehavior";
// Hands the drawing code's preferences the paging choice of the defaults
// given (absent: page). The application does it with the standard defaults
// when it starts.
PK_API void HandScrollerPagingBehavior(UserDefaults& defaults);

}  // namespace pk
