/*
 * Checks how raw input becomes kit events. Click counting, wheel angles and key codes are first
 * tested as plain calls. The window tests then send made-up clicks, wheel turns, key presses and
 * input-method text to the fixture's window and read back what its view recorded in view->events.
 * That list grows until it is cleared, so tests with several steps clear it before each one to
 * keep the indexes meaningful. The last test, on screen resolution, needs no window.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KitTestSupport.h"
#include "pk/Event.h"

using namespace pk;
using kit_test::WindowFixture;

namespace {

TEST(KitClicks, CountsRestartPastTheIntervalOrTheSlop) {
  // t is in seconds and count is the click count expected from this press.
  struct Step {
    double t;
    Point at;
    int button;
    int count;
  };
  // The interval runs from the previous press, not the first: the press at 0.9 comes 900 ms after
  // the first and still counts 4, while the one at 1.5 comes 600 ms after its predecessor and
  // starts again. The press at 1.6 is only 100 ms later, so distance alone restarts it.
  const Step steps[] = {
      {0.0, {10, 10}, 0, 1},  {0.3, {10, 10}, 0, 2},  {0.6, {13, 12}, 0, 3},  {0.9, {14, 14}, 0, 4},
      {1.5, {14, 14}, 0, 1},  // past 500 ms
      {1.6, {19, 14}, 0, 1},  // 5 points away
      {1.7, {19, 14}, 1, 1},  // another button
      {1.8, {19, 14}, 1, 2},
  };
  // One counter takes all the steps in order, since each expected count depends on the presses
  // before it.
  ClickCounter c;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.t);
    EXPECT_EQ(c.Press(s.t, s.at, s.button), s.count);
  }
}

TEST(KitWheel, NotchesAndFractions) {
  EXPECT_DOUBLE_EQ(WheelDeltaFromAngle(120), 1.0);
  EXPECT_DOUBLE_EQ(WheelDeltaFromAngle(-120), -1.0);
  // 5 / 120 is 0.0417 and -7 / 120 is -0.0583; the tolerance accepts either the exact fraction or
  // one rounded to hundredths.
  EXPECT_NEAR(WheelDeltaFromAngle(5), 0.04, 0.005);
  EXPECT_NEAR(WheelDeltaFromAngle(-7), -0.06, 0.005);
  EXPECT_EQ(WheelDeltaFromAngle(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(WheelDeltaFromAngle(std::numeric_limits<double>::infinity()), 0);
  // The event drops non-finite deltas itself, so values that never went through
  // WheelDeltaFromAngle cannot carry NaN or infinity into scrolling sums.
  const Event e = Event::ScrollEvent({1, 1}, 0, 0, nullptr, std::nan(""), -INFINITY);
  EXPECT_EQ(e.deltaX, 0);
  EXPECT_EQ(e.deltaY, 0);
}

TEST(KitKeyCodes, UnknownKeysAreNotA) {
  // The code of A is 0, so 0 cannot stand for "no such key"; a lookup that defaulted to zero would
  // type A for unknown keys.
  EXPECT_EQ(MacKeyCodeFromXkb(38), keys::kA);
  // The large codes catch a lookup that narrows to a byte: 70000 would become 112, which is a key
  // in the table below.
  for (const uint32_t code : {0u, 1u, 8u, 78u, 255u, 256u, 70000u}) EXPECT_EQ(MacKeyCodeFromXkb(code), kUnknownKeyCode) << code;
}

TEST_F(WindowFixture, MouseEventsCarryButtonsClicksLocationsAndModifiers) {
  test::Click(window.get(), {20, 30}, 0);
  test::Click(window.get(), {21, 31}, 0, kShiftKeyMask | kCommandKeyMask);
  test::Click(window.get(), {50, 60}, 1);
  test::Click(window.get(), {50, 60}, 2);
  // Each click gives a down and an up, so the four downs sit at indexes 0, 2, 4 and 6.
  ASSERT_EQ(view->events.size(), 8u);
  const Event& first = view->events[0];
  EXPECT_EQ(first.type, EventType::LeftMouseDown);
  EXPECT_EQ(first.locationInWindow, (Point{20, 30}));  // bottom left origin
  EXPECT_EQ(first.buttonNumber, 0);
  EXPECT_EQ(first.clickCount, 1);
  EXPECT_EQ(first.GetWindow(), window.get());
  EXPECT_EQ(view->events[1].type, EventType::LeftMouseUp);
  const Event& second = view->events[2];
  // One point away and straight after the first click, so it counts as a double click even though
  // the modifiers differ.
  EXPECT_EQ(second.clickCount, 2);
  EXPECT_EQ(second.modifierFlags & (kShiftKeyMask | kCommandKeyMask), kShiftKeyMask | kCommandKeyMask);
  EXPECT_EQ(second.modifierFlags & (kAlternateKeyMask | kControlKeyMask), 0u);
  EXPECT_EQ(view->events[4].type, EventType::RightMouseDown);
  EXPECT_EQ(view->events[4].buttonNumber, 1);
  EXPECT_EQ(view->events[4].clickCount, 1);  // another button starts again
  EXPECT_EQ(view->events[6].type, EventType::OtherMouseDown);
  EXPECT_EQ(view->events[6].buttonNumber, 2);
}

TEST_F(WindowFixture, WheelTurnsArriveInNotches) {
  test::Wheel(window.get(), {10, 10}, 0, 120);
  test::Wheel(window.get(), {10, 10}, 0, -120);
  // Both axes move in one turn and must arrive in a single event, hence three events in all.
  test::Wheel(window.get(), {10, 10}, 5, -7);
  ASSERT_EQ(view->events.size(), 3u);
  EXPECT_DOUBLE_EQ(view->events[0].deltaY, 1.0);
  EXPECT_DOUBLE_EQ(view->events[1].deltaY, -1.0);
  EXPECT_NEAR(view->events[2].deltaX, 0.04, 0.005);
  EXPECT_NEAR(view->events[2].deltaY, -0.06, 0.005);
}

struct KeyCase {
  uint32_t xkb;
  uint16_t mac;
  // The function and keypad bits expected, compared exactly: 0 means neither may be set.
  ModifierFlags keyBits;
  std::u16string us;
};

TEST_F(WindowFixture, KeyTableUnderThreeLayouts) {
  // The arrows follow each other from here: up +0, down +1, left +2, right +3, so key 113 (left)
  // types 0xF702.
  constexpr char16_t kUp = 0xF700;
  const KeyCase cases[] = {
      {38, 0, 0, u"a"},
      {52, 6, 0, u"z"},
      {54, 8, 0, u"c"},
      {55, 9, 0, u"v"},
      {36, 36, 0, u"\r"},
      {23, 48, 0, u"\t"},
      {65, 49, 0, u" "},
      {22, 51, 0, u"\x7f"},
      {9, 53, 0, u"\x1b"},
      {110, 115, kFunctionKeyMask, {char16_t(0xF729)}},
      {112, 116, kFunctionKeyMask, {char16_t(0xF72C)}},
      {119, 117, kFunctionKeyMask, {char16_t(0xF728)}},
      {115, 119, kFunctionKeyMask, {char16_t(0xF72B)}},
      {117, 121, kFunctionKeyMask, {char16_t(0xF72D)}},
      {113, 123, kFunctionKeyMask | kNumericPadKeyMask, {char16_t(kUp + 2)}},
      {114, 124, kFunctionKeyMask | kNumericPadKeyMask, {char16_t(kUp + 3)}},
      {116, 125, kFunctionKeyMask | kNumericPadKeyMask, {char16_t(kUp + 1)}},
      {111, 126, kFunctionKeyMask | kNumericPadKeyMask, {kUp}},
  };
  for (const char* layout : {"us", "de", "fr"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(layout) + " " + std::to_string(c.xkb));
      view->events.clear();
      ASSERT_TRUE(test::PressKey(window.get(), layout, c.xkb));
      ASSERT_EQ(view->events.size(), 2u);
      const Event& down = view->events[0];
      EXPECT_EQ(down.type, EventType::KeyDown);
      EXPECT_EQ(view->events[1].type, EventType::KeyUp);
      EXPECT_EQ(down.keyCode, c.mac);
      EXPECT_EQ(down.modifierFlags & (kFunctionKeyMask | kNumericPadKeyMask), c.keyBits);
      // The letters follow the layout; the rest type the same everywhere.
      const bool letter = c.xkb == 38 || c.xkb == 52 || c.xkb == 54 || c.xkb == 55;
      // Under "de" and "fr" the letters are checked here for code and flags only; their text is
      // covered by the next table.
      if (!letter || std::string(layout) == "us") {
        EXPECT_EQ(down.characters, c.us);
      }
    }
  }
  // The physical key keeps its code; the layout says what it types.
  const struct {
    const char* layout;
    uint32_t xkb;
    uint16_t mac;
    std::u16string text;
  } placed[] = {{"de", 52, keys::kZ, u"y"}, {"de", 29, keys::kY, u"z"}, {"fr", 38, keys::kA, u"q"},
                {"fr", 24, keys::kQ, u"a"}, {"us", 52, keys::kZ, u"z"}, {"ru", 38, keys::kA, u"ф"}};
  for (const auto& p : placed) {
    SCOPED_TRACE(std::string(p.layout) + " " + std::to_string(p.xkb));
    view->events.clear();
    ASSERT_TRUE(test::PressKey(window.get(), p.layout, p.xkb));
    ASSERT_FALSE(view->events.empty());
    EXPECT_EQ(view->events[0].keyCode, p.mac);
    EXPECT_EQ(view->events[0].characters, p.text);
  }
  // Shift and Command bits ride along; Command keeps the key's character.
  view->events.clear();
  ASSERT_TRUE(test::PressKey(window.get(), "us", 54, kCommandKeyMask));
  ASSERT_FALSE(view->events.empty());
  EXPECT_EQ(view->events[0].modifierFlags & kCommandKeyMask, kCommandKeyMask);
  EXPECT_EQ(view->events[0].charactersIgnoringModifiers, u"c");
  view->events.clear();
  ASSERT_TRUE(test::PressKey(window.get(), "us", 38, kShiftKeyMask));
  ASSERT_FALSE(view->events.empty());
  EXPECT_EQ(view->events[0].characters, u"A");
  EXPECT_EQ(view->events[0].modifierFlags & kShiftKeyMask, kShiftKeyMask);
  // A modifier key by itself changes the flags and types nothing.
  view->events.clear();
  // Press and release of the modifier each send an event, so two arrive although nothing is typed.
  ASSERT_TRUE(test::PressKey(window.get(), "us", 50, kShiftKeyMask));
  ASSERT_EQ(view->events.size(), 2u);
  EXPECT_EQ(view->events[0].type, EventType::FlagsChanged);
  EXPECT_EQ(view->events[0].keyCode, 56);
  EXPECT_TRUE(view->events[0].characters.empty());
  // A key outside the table: no code, nothing made up.
  view->events.clear();
  ASSERT_TRUE(test::PressKey(window.get(), "us", 250));
  ASSERT_FALSE(view->events.empty());
  EXPECT_EQ(view->events[0].keyCode, kUnknownKeyCode);
}

TEST_F(WindowFixture, InputMethodCommitsArriveOneKeyDownPerCharacter) {
  // Text still being composed must not reach the view as key events; only the commit does.
  test::PreeditText(window.get(), u"に");
  EXPECT_TRUE(view->events.empty());
  test::CommitText(window.get(), u"日本");
  // Exactly two events for two characters: committed text brings no KeyUp.
  ASSERT_EQ(view->events.size(), 2u);
  EXPECT_EQ(view->events[0].characters, u"日");
  EXPECT_EQ(view->events[1].characters, u"本");
  EXPECT_EQ(view->events[0].type, EventType::KeyDown);
  view->events.clear();
  // A dead key then e: the input method commits one character.
  test::CommitText(window.get(), u"é");
  ASSERT_EQ(view->events.size(), 1u);
  EXPECT_EQ(view->events[0].characters, u"é");
  view->events.clear();
  // A letter beyond U+FFFF stays one character; a high surrogate without its
  // low half goes alone, not taking the character after it along.
  test::CommitText(window.get(), u"a\U0001D400\xD835x\xDC00");
  // U+1D400 is itself the pair D835 DC00, so the six code units must split into five events: the
  // pair joined, and the same two halves alone once x stands between them.
  const std::vector<std::u16string> wanted = {u"a", u"\U0001D400", u"\xD835", u"x", u"\xDC00"};
  ASSERT_EQ(view->events.size(), wanted.size());
  for (size_t k = 0; k < wanted.size(); ++k) EXPECT_EQ(view->events[k].characters, wanted[k]) << k;
}

TEST_F(WindowFixture, EventsForAClosedWindowAreDropped) {
  // Built while the window is still open, so that the event refers to it and closing has something
  // to cut off.
  const Event e = Event::MouseEvent(EventType::LeftMouseDown, {10, 10}, 0, 0, window.get(), 1);
  window->Close();
  Application::Shared()->SendEvent(e);
  test::Click(window.get(), {10, 10});
  EXPECT_TRUE(view->events.empty());
  // Closing is enough to make the event's window null, even though the fixture still holds the
  // window.
  EXPECT_EQ(e.GetWindow(), nullptr);
}

}  // namespace

#include <memory>

#include "pk/Screen.h"

namespace {

TEST(KitScreen, ResolutionFallsBackOutsideSaneValues) {
  // The second argument is the width in millimetres: 1920 pixels over 19.2 inches gives 100 per
  // inch.
  EXPECT_DOUBLE_EQ(ResolutionFrom(1920, 1920 / 100.0 * kMillimetresPerInch), 100);  // as Xvfb reports
  // Zero, negative and NaN widths give no usable quotient, so the fallback is returned instead.
  EXPECT_EQ(ResolutionFrom(1920, 0), kFallbackResolution);
  EXPECT_EQ(ResolutionFrom(1920, -3), kFallbackResolution);
  EXPECT_EQ(ResolutionFrom(1920, std::nan("")), kFallbackResolution);
  EXPECT_EQ(ResolutionFrom(1920, 1920 / 40.0 * kMillimetresPerInch), kFallbackResolution);   // 40 per inch
  EXPECT_EQ(ResolutionFrom(1920, 1920 / 700.0 * kMillimetresPerInch), kFallbackResolution);  // 700 per inch
  // 600 per inch is still accepted, so the upper limit lies from there to below 700.
  EXPECT_NEAR(ResolutionFrom(1920, 1920 / 600.0 * kMillimetresPerInch), 600, 1e-9);
}

}  // namespace
