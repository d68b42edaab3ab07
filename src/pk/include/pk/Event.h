// Input events in the kit's terms: locations in points with the origin at
// the bottom left, the mac virtual key code of the physical key, modifier
// bits, button numbers, click counts and wheel deltas in notches.
#pragma once

#include <cstdint>
#include <string>

#include "notice-hub/ObjectModel.h"
#include "pk/Api.h"
#include "pk/Geometry.h"

namespace pk {

class Window;

enum class EventType : uint32_t {
  LeftMouseDown = 1,
  LeftMouseUp = 2,
  RightMouseDown = 3,
  RightMouseUp = 4,
  MouseMoved = 5,
  LeftMouseDragged = 6,
  RightMouseDragged = 7,
  MouseEntered = 8,
  MouseExited = 9,
  KeyDown = 10,
  KeyUp = 11,
  FlagsChanged = 12,
  CursorUpdate = 17,
  ScrollWheel = 22,
  OtherMouseDown = 25,
  OtherMouseUp = 26,
  OtherMouseDragged = 27,
};

using ModifierFlags = uint64_t;
inline constexpr ModifierFlags kAlphaShiftKeyMask = 1u << 16;
inline constexpr ModifierFlags kShiftKeyMask = 1u << 17;
inline constexpr ModifierFlags kControlKeyMask = 1u << 18;
inline constexpr ModifierFlags kAlternateKeyMask = 1u << 19;
inline constexpr ModifierFlags kCommandKeyMask = 1u << 20;
inline constexpr ModifierFlags kNumericPadKeyMask = 1u << 21;
inline constexpr ModifierFlags kFunctionKeyMask = 1u << 23;
// The bits a key equivalent compares.
inline constexpr ModifierFlags kDeviceIndependentModifierFlagsMask = 0xFFFF0000u;

// Mac virtual key codes of the keys the kit names; 0 is the A key, so a key
// that has no code is kUnknownKeyCode.
namespace keys {
inline constexpr uint16_t kA = 0;
inline constexpr uint16_t kS = 1;
inline constexpr uint16_t kZ = 6;
inline constexpr uint16_t kX = 7;
inline constexpr uint16_t kC = 8;
inline constexpr uint16_t kV = 9;
inline constexpr uint16_t kQ = 12;
inline constexpr uint16_t kY = 16;
inline constexpr uint16_t kReturn = 36;
inline constexpr uint16_t kTab = 48;
inline constexpr uint16_t kSpace = 49;
inline constexpr uint16_t kDelete = 51;
inline constexpr uint16_t kEscape = 53;
inline constexpr uint16_t kKeypadEnter = 76;
inline constexpr uint16_t kF11 = 103;
inline constexpr uint16_t kF1 = 122;
inline constexpr uint16_t kHelp = 114;
inline constexpr uint16_t kHome = 115;
inline constexpr uint16_t kPageUp = 116;
inline constexpr uint16_t kForwardDelete = 117;
inline constexpr uint16_t kEnd = 119;
inline constexpr uint16_t kPageDown = 121;
inline constexpr uint16_t kLeftArrow = 123;
inline constexpr uint16_t kRightArrow = 124;
inline constexpr uint16_t kDownArrow = 125;
inline constexpr uint16_t kUpArrow = 126;
}  // namespace keys
inline constexpr uint16_t kUnknownKeyCode = 0xFFFF;

// The mac key code of the physical key an xkb keycode names (the evdev code
// plus 8, as X11 and Wayland both report it); kUnknownKeyCode when none.
PK_API uint16_t MacKeyCodeFromXkb(uint32_t xkbKeycode);
// The modifier bits a key carries by itself: the arrows are numeric-pad and
// function keys, the navigation and F keys function keys.
PK_API ModifierFlags KeyCodeModifierFlags(uint16_t macKeyCode);
// The characters AppKit reports for keys whose text is not what they type
// (arrows, function keys, Delete, forward delete); empty for any other key.
PK_API std::u16string KeyCodeCharacters(uint16_t macKeyCode);

// A wheel turn of Qt's eighths of a degree in notches (120 = one notch),
// fractions kept; a delta that is not finite is no turn.
PK_API double WheelDeltaFromAngle(double eighthsOfDegree);
inline constexpr double kEighthsPerNotch = 120;

// Counts clicks: a press within kDoubleClickInterval seconds of the last one
// and within kClickSlop points of it, by the same button, counts one more
// (past two as well); any other press starts again at one.
inline constexpr double kDoubleClickInterval = 0.5;
inline constexpr double kClickSlop = 4;
class PK_API ClickCounter {
 public:
  int Press(double timestamp, Point screenLocation, int buttonNumber);
  void Reset() { count_ = 0; }

 private:
  int count_ = 0;
  double last_ = 0;
  Point where_;
  int button_ = -1;
};

struct PK_API Event {
  EventType type = EventType::MouseMoved;
  Point locationInWindow;
  ModifierFlags modifierFlags = 0;
  // Seconds since the system started.
  double timestamp = 0;
  // The window the event belongs to; not held: a window closed meanwhile
  // leaves the number without a window.
  int windowNumber = 0;
  int buttonNumber = 0;
  int clickCount = 0;
  uint16_t keyCode = kUnknownKeyCode;
  std::u16string characters;
  std::u16string charactersIgnoringModifiers;
  bool isARepeat = false;
  double deltaX = 0;
  double deltaY = 0;
  // Entered and exited events: the tracking area's owner data.
  void* userData = nullptr;
  int trackingNumber = 0;

  Window* GetWindow() const;

  // Events made by code; the window may be null.
  static Event MouseEvent(EventType type, Point location, ModifierFlags flags, double timestamp, Window* window,
                          int clickCount);
  static Event KeyEvent(EventType type, Point location, ModifierFlags flags, double timestamp, Window* window,
                        const std::u16string& characters, const std::u16string& charactersIgnoringModifiers,
                        bool isARepeat, uint16_t keyCode);
  static Event ScrollEvent(Point location, ModifierFlags flags, double timestamp, Window* window, double deltaX,
                           double deltaY);

  // The pointer in screen points (origin at the bottom left of the main
  // screen) and the modifier keys held now.
  static Point MouseLocation();
  static ModifierFlags CurrentModifierFlags();
};

// The button number a mouse event type stands for.
PK_API int ButtonNumberForType(EventType type);
PK_API std::string UTF8(const std::u16string& text);

}  // namespace pk
