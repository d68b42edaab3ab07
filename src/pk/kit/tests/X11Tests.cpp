// The kit on a real X server (Xvfb with openbox, started by the test):
// xdotool's clicks and keys, a layout switch, and xwd's pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pk/Graphics.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"

using namespace pk;

namespace {

constexpr uint32_t kFill = 0xFF8C929Bu;

struct FilledRecorder : test::RecordingView {
  using RecordingView::RecordingView;
  void DrawRect(const Rect&) override {
    GraphicsContext::Current()->SetFillColor(Color::FromARGB(kFill));
    GraphicsContext::Current()->FillRect(Bounds());
  }
};

class X11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A failure here would leave every test of the suite reported as
    // skipped; each test fails in SetUp instead.
    server = new test::XServer();
    if (!server->StartKit()) {
      startError = server->Error();
      delete server;
      server = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(server, nullptr) << "no X server: " << startError;
    window = Window::Create({{100, 100}, {200, 150}});
    window->SetTitle("pk-x11-test");
    view = ui::Ref<FilledRecorder>::Adopt(new FilledRecorder({{0, 0}, {200, 150}}));
    window->SetContentView(view.get());
    ASSERT_TRUE(window->MakeFirstResponder(view.get()));
    id = std::to_string(test::NativeWindowId(window.get()));
    // Mapped by the window manager, as the server itself sees it. A window
    // manager still starting up can lose the first map request: show the
    // window again then (a few times at most).
    constexpr int kShowAttempts = 3;
    bool viewable = false;
    for (int attempt = 0; attempt < kShowAttempts && !viewable; ++attempt) {
      window->OrderOut();
      window->MakeKeyAndOrderFront();
      viewable = test::ProcessUntil([&] { return test::IsViewable(id); }, 300);
    }
    ASSERT_TRUE(viewable);
    ASSERT_EQ(test::RunTool({"timeout", test::kSyncSeconds, "xdotool", "windowactivate", "--sync", id}), 0);
    test::ProcessUntil([] { return false; }, 20);
  }
  void TearDown() override {
    if (window) window->Close();
  }
  bool WaitForEvents(size_t n) {
    return test::ProcessUntil([&] { return view->events.size() >= n; });
  }
  static test::XServer* server;
  inline static std::string startError;
  ui::Ref<Window> window;
  ui::Ref<FilledRecorder> view;
  std::string id;
};
test::XServer* X11::server = nullptr;

TEST_F(X11, ClicksGiveButtonsCountsAndBottomLeftLocations) {
  ASSERT_EQ(test::RunTool({"xdotool", "mousemove", "--window", id, "20", "30", "click", "--repeat", "2", "1"}), 0);
  ASSERT_TRUE(WaitForEvents(4));
  EXPECT_EQ(view->events[0].type, EventType::LeftMouseDown);
  EXPECT_EQ(view->events[0].locationInWindow, (Point{20, 120}));
  EXPECT_EQ(view->events[0].clickCount, 1);
  EXPECT_EQ(view->events[2].clickCount, 2);
  view->events.clear();
  ASSERT_EQ(test::RunTool({"xdotool", "click", "3"}), 0);
  ASSERT_TRUE(WaitForEvents(2));
  EXPECT_EQ(view->events[0].type, EventType::RightMouseDown);
  EXPECT_EQ(view->events[0].buttonNumber, 1);
}

TEST_F(X11, KeysUnderUsAndThenGerman) {
  ASSERT_EQ(test::RunTool({"setxkbmap", "us"}), 0);
  ASSERT_EQ(test::RunTool({"xdotool", "key", "a", "Return", "Up"}), 0);
  ASSERT_TRUE(WaitForEvents(6));
  EXPECT_EQ(view->events[0].keyCode, keys::kA);
  EXPECT_EQ(view->events[0].characters, u"a");
  EXPECT_EQ(view->events[2].keyCode, keys::kReturn);
  EXPECT_EQ(view->events[4].keyCode, keys::kUpArrow);
  EXPECT_EQ(view->events[4].modifierFlags & (kFunctionKeyMask | kNumericPadKeyMask),
            kFunctionKeyMask | kNumericPadKeyMask);
  view->events.clear();
  ASSERT_EQ(test::RunTool({"setxkbmap", "de"}), 0);
  // The application takes the new keymap a while after setxkbmap returns:
  // the key labelled z is typed until it comes as "z".
  constexpr int kKeymapTries = 50;
  bool german = false;
  for (int i = 0; i < kKeymapTries && !german; ++i) {
    view->events.clear();
    ASSERT_EQ(test::RunTool({"xdotool", "key", "z"}), 0);
    ASSERT_TRUE(WaitForEvents(2));
    german = view->events[0].characters == u"z";
  }
  ASSERT_TRUE(german) << "the German keymap never reached the application";
  view->events.clear();
  // The keys labelled z and y under the German layout.
  ASSERT_EQ(test::RunTool({"xdotool", "key", "z", "y"}), 0);
  ASSERT_TRUE(WaitForEvents(4));
  EXPECT_EQ(view->events[0].keyCode, keys::kY);
  EXPECT_EQ(view->events[0].characters, u"z");
  EXPECT_EQ(view->events[2].keyCode, keys::kZ);
  EXPECT_EQ(view->events[2].characters, u"y");
  ASSERT_EQ(test::RunTool({"setxkbmap", "us"}), 0);
}

TEST_F(X11, TheWindowShowsTheFillColour) {
  window->Display();
  test::ProcessUntil([] { return false; }, 20);
  const std::string file = ::testing::TempDir() + "pk-x11-window.xwd";
  ASSERT_EQ(test::RunTool({"xwd", "-silent", "-id", id, "-out", file}), 0);
  std::string text;
  ASSERT_EQ(test::RunTool({"convert", "xwd:" + file, "-crop", "1x1+50+50", "txt:-"}, &text), 0);
  EXPECT_NE(text.find("#8C929B"), std::string::npos) << text;
  std::remove(file.c_str());
}

}  // namespace
