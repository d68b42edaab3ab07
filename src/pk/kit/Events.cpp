/*
 * Turns what Qt reports about keys, buttons, wheel and cursor into events with mac key codes,
 * AppKit-style modifier flags and coordinates that grow upwards. A hardware keycode is looked up
 * once to get its mac code, and that code then yields both the extra flags and the fixed character
 * of special keys. KeyEvent and ScrollEvent build on MouseEvent, which cleans the numbers and
 * records the window. Events refer to their window by number and look it up when asked.
 */
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>

#include "KitInternal.h"
#include "pk/Event.h"
#include "pk/Responder.h"

namespace pk {

namespace {

// One row of the table: two numbers for the same physical key, whatever the keyboard layout prints
// on it.
struct KeyPair {
  uint32_t xkb;
  uint16_t mac;
};

// xkb keycodes (evdev + 8) of the physical keys and the mac codes of the
// keys in the same place.
constexpr KeyPair kKeyTable[] = {
    {9, 53},    // Escape
    {10, 18},   {11, 19},  {12, 20},  {13, 21},  {14, 23},  {15, 22},  {16, 26},  {17, 28},  {18, 25},  {19, 29},
    {20, 27},   // minus
    {21, 24},   // equal
    {22, 51},   // BackSpace: Delete
    {23, 48},   // Tab
    {24, 12},   {25, 13},  {26, 14},  {27, 15},  {28, 17},  {29, 16},  {30, 32},  {31, 34},  {32, 31},  {33, 35},
    {34, 33},   {35, 30},  // brackets
    {36, 36},   // Return
    {37, 59},   // left Control
    {38, 0},    {39, 1},   {40, 2},   {41, 3},   {42, 5},   {43, 4},   {44, 38},  {45, 40},  {46, 37},
    {47, 41},   {48, 39},  {49, 50},  // ; ' `
    {50, 56},   // left Shift
    {51, 42},   // backslash
    {52, 6},    {53, 7},   {54, 8},   {55, 9},   {56, 11},  {57, 45},  {58, 46},
    {59, 43},   {60, 47},  {61, 44},  // , . /
    {62, 60},   // right Shift
    {63, 67},   // keypad *
    {64, 58},   // left Alt
    {65, 49},   // Space
    {66, 57},   // Caps Lock
    {67, 122},  {68, 120}, {69, 99},  {70, 118}, {71, 96},  {72, 97},  {73, 98},  {74, 100}, {75, 101}, {76, 109},
    {77, 71},   // Num Lock: keypad clear
    {79, 89},   {80, 91},  {81, 92},  {82, 78},  {83, 86},  {84, 87},  {85, 88},  {86, 69},  {87, 83},  {88, 84},
    {89, 85},   {90, 82},  {91, 65},  // keypad digits, minus, plus, decimal
    {94, 10},   // the ISO key left of Z
    {95, 103},  {96, 111},  // F11 F12
    {104, 76},  // keypad Enter
    {105, 62},  // right Control
    {106, 75},  // keypad /
    {108, 61},  // right Alt
    {110, 115}, {111, 126}, {112, 116}, {113, 123}, {114, 124}, {115, 119}, {116, 125}, {117, 121},
    {118, 114},  // Insert: Help
    {119, 117},  // Delete: forward delete
    {121, 74},  {122, 73}, {123, 72},  // mute, volume
    {125, 81},   // keypad =
    {133, 55},  {134, 54},  // Super: Command's place
    {146, 114},  // Help
    {191, 105}, {192, 107}, {193, 113}, {194, 106}, {195, 64},  {196, 79},  {197, 80},  {198, 90},  // F13..F20
};

// Size of the lookup array. Each xkb value in kKeyTable must stay below it, because MakeLookup
// writes without a check.
constexpr uint32_t kMaxXkbKeycode = 256;

std::array<uint16_t, kMaxXkbKeycode> MakeLookup() {
  std::array<uint16_t, kMaxXkbKeycode> t{};
  // Filled first, so keycodes without a row read as unknown and not as 0, which is the valid code
  // of the key in row 38.
  t.fill(kUnknownKeyCode);
  for (const auto& p : kKeyTable) t[p.xkb] = p.mac;
  return t;
}

// A range test: it relies on the four arrow codes being consecutive, with left lowest and up
// highest.
bool IsArrow(uint16_t code) { return code >= keys::kLeftArrow && code <= keys::kUpArrow; }
// The plain numbers are the same twenty codes as kFKeys in KeyCodeCharacters, so a key added to
// one list belongs in the other.
bool IsFunctionKey(uint16_t code) {
  switch (code) {
    case 122: case 120: case 99: case 118: case 96: case 97: case 98: case 100: case 101: case 109: case 103:
    case 111: case 105: case 107: case 113: case 106: case 64: case 79: case 80: case 90:
    case keys::kHelp: case keys::kHome: case keys::kPageUp: case keys::kForwardDelete: case keys::kEnd:
    case keys::kPageDown:
      return true;
    default:
      return IsArrow(code);
  }
}
// Arrows count as keypad keys as well as function keys, so KeyCodeModifierFlags gives them both
// masks.
bool IsKeypad(uint16_t code) {
  switch (code) {
    case 65: case 67: case 69: case 71: case 75: case 76: case 78: case 81: case 82: case 83: case 84: case 85:
    case 86: case 87: case 88: case 89: case 91: case 92:
      return true;
    default:
      return IsArrow(code);
  }
}

// AppKit's private-use characters of the function keys.
constexpr char16_t kUpArrowFunctionKey = 0xF700;
// The characters for F1 onwards are consecutive, which lets KeyCodeCharacters add an index to this
// one.
constexpr char16_t kF1FunctionKey = 0xF704;
constexpr char16_t kInsertFunctionKey = 0xF727;
constexpr char16_t kDeleteFunctionKey = 0xF728;
constexpr char16_t kHomeFunctionKey = 0xF729;
constexpr char16_t kEndFunctionKey = 0xF72B;
constexpr char16_t kPageUpFunctionKey = 0xF72C;
constexpr char16_t kPageDownFunctionKey = 0xF72D;
constexpr char16_t kDeleteCharacter = 0x7F;

}  // namespace

uint16_t MacKeyCodeFromXkb(uint32_t xkbKeycode) {
  // Built on the first call and shared afterwards; the language makes that first initialisation
  // run once even with several threads.
  static const auto lookup = MakeLookup();
  return xkbKeycode < kMaxXkbKeycode ? lookup[xkbKeycode] : kUnknownKeyCode;
}

ModifierFlags KeyCodeModifierFlags(uint16_t code) {
  ModifierFlags f = 0;
  if (IsFunctionKey(code)) f |= kFunctionKeyMask;
  if (IsKeypad(code)) f |= kNumericPadKeyMask;
  return f;
}

// Gives the characters that do not depend on the keyboard layout. An empty result means the key
// has none, as for letters and digits.
std::u16string KeyCodeCharacters(uint16_t code) {
  // The order is the meaning: position 0 is F1. Code 96 sits at position 4, so it gives 0xF704 + 4
  // = 0xF708, the character of F5.
  static constexpr uint16_t kFKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106,
                                        64, 79, 80, 90};
  switch (code) {
    case keys::kUpArrow: return {kUpArrowFunctionKey};
    case keys::kDownArrow: return {char16_t(kUpArrowFunctionKey + 1)};
    case keys::kLeftArrow: return {char16_t(kUpArrowFunctionKey + 2)};
    case keys::kRightArrow: return {char16_t(kUpArrowFunctionKey + 3)};
    case keys::kHelp: return {kInsertFunctionKey};
    case keys::kForwardDelete: return {kDeleteFunctionKey};
    case keys::kHome: return {kHomeFunctionKey};
    case keys::kEnd: return {kEndFunctionKey};
    case keys::kPageUp: return {kPageUpFunctionKey};
    case keys::kPageDown: return {kPageDownFunctionKey};
    case keys::kDelete: return {kDeleteCharacter};
    case keys::kReturn: return u"\r";
    // Differs from Return's "\r", so the two keys can be told apart by character as well as by
    // code.
    case keys::kKeypadEnter: return {char16_t(3)};
    case keys::kTab: return u"\t";
    case keys::kEscape: return {char16_t(0x1B)};
    default: break;
  }
  for (size_t i = 0; i < std::size(kFKeys); ++i)
    if (kFKeys[i] == code) return {char16_t(kF1FunctionKey + i)};
  return {};
}

// Qt reports wheel turns in eighths of a degree; the result is in notches, with fractions for
// finer wheels and the sign kept.
double WheelDeltaFromAngle(double eighths) {
  if (!std::isfinite(eighths)) return 0;
  return eighths / kEighthsPerNotch;
}

int ClickCounter::Press(double t, Point p, int button) {
  // The slop is checked per axis, so the allowed area is a square around the previous press.
  const bool near = std::fabs(p.x - where_.x) <= kClickSlop && std::fabs(p.y - where_.y) <= kClickSlop;
  // Each press is measured against the one just before it, not the first, so a quick series counts
  // 1, 2, 3 and on. A timestamp that runs backwards starts again at 1.
  if (count_ > 0 && button == button_ && near && t - last_ <= kDoubleClickInterval && t >= last_)
    ++count_;
  else
    count_ = 1;
  last_ = t;
  where_ = p;
  button_ = button;
  return count_;
}

ModifierFlags ModifierFlagsFromQt(Qt::KeyboardModifiers m) {
  ModifierFlags f = 0;
  if (m & Qt::ShiftModifier) f |= kShiftKeyMask;
  // Ctrl takes the part of Command, so shortcuts written for Command answer to Ctrl here; the Meta
  // key in turn becomes Control.
  if (m & Qt::ControlModifier) f |= kCommandKeyMask;
  if (m & Qt::AltModifier) f |= kAlternateKeyMask;
  if (m & Qt::MetaModifier) f |= kControlKeyMask;
  if (m & Qt::KeypadModifier) f |= kNumericPadKeyMask;
  return f;
}

double MainScreenHeight() {
  const QScreen* s = QGuiApplication::primaryScreen();
  // Without a screen the height is 0, and MouseLocation then returns the negated y.
  return s ? s->geometry().height() : 0;
}

int ButtonNumberForType(EventType type) {
  switch (type) {
    case EventType::RightMouseDown: case EventType::RightMouseUp: case EventType::RightMouseDragged: return 1;
    case EventType::OtherMouseDown: case EventType::OtherMouseUp: case EventType::OtherMouseDragged: return 2;
    // Left-button events, and types that are no button events at all, both give 0, so look at the
    // type before trusting this number.
    default: return 0;
  }
}

std::string UTF8(const std::u16string& text) { return QString::fromStdU16String(text).toStdString(); }

Window* Event::GetWindow() const {
  // Number 0 means no window; MouseEvent stores it when it is given a null window.
  return windowNumber ? Application::Shared()->WindowWithNumber(windowNumber) : nullptr;
}

namespace {
// Replaces NaN and infinity by 0, so a bad value from a device cannot spread through later
// arithmetic on the event.
double Finite(double v) { return std::isfinite(v) ? v : 0; }
Point FinitePoint(Point p) { return {Finite(p.x), Finite(p.y)}; }
}  // namespace

Event Event::MouseEvent(EventType type, Point location, ModifierFlags flags, double timestamp, Window* window,
                        int clickCount) {
  Event e;
  e.type = type;
  e.locationInWindow = FinitePoint(location);
  e.modifierFlags = flags;
  e.timestamp = Finite(timestamp);
  e.windowNumber = window ? window->WindowNumber() : 0;
  e.clickCount = clickCount;
  e.buttonNumber = ButtonNumberForType(type);
  return e;
}

Event Event::KeyEvent(EventType type, Point location, ModifierFlags flags, double timestamp, Window* window,
                      const std::u16string& characters, const std::u16string& ignoring, bool isARepeat,
                      uint16_t keyCode) {
  // The flags belonging to the key itself are added here, so callers pass just the held modifiers.
  // The click count is 0, as a key press has none.
  Event e = MouseEvent(type, location, flags | KeyCodeModifierFlags(keyCode), timestamp, window, 0);
  e.characters = characters;
  e.charactersIgnoringModifiers = ignoring;
  e.isARepeat = isARepeat;
  e.keyCode = keyCode;
  return e;
}

Event Event::ScrollEvent(Point location, ModifierFlags flags, double timestamp, Window* window, double dx,
                         double dy) {
  // Goes through MouseEvent for the shared fields; the deltas are cleaned separately because that
  // function does not know them.
  Event e = MouseEvent(EventType::ScrollWheel, location, flags, timestamp, window, 0);
  e.deltaX = Finite(dx);
  e.deltaY = Finite(dy);
  return e;
}

Point Event::MouseLocation() {
  const QPoint p = QCursor::pos();
  // Qt counts y down from the top: on a main screen 1080 high, a cursor at y 100 is reported at
  // 980.
  return {double(p.x()), MainScreenHeight() - p.y()};
}

ModifierFlags Event::CurrentModifierFlags() {
  // Asks the window system for the present state, which may be newer than the last event handled.
  return ModifierFlagsFromQt(QGuiApplication::queryKeyboardModifiers());
}

double Application::Uptime() {
  timespec ts{};
  // The monotonic clock is not moved by changes to the wall time, so differences between two
  // readings stay usable as intervals.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

}  // namespace pk
