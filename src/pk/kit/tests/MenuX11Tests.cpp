// Menu keys and modal alerts on a real X server (Xvfb with openbox,
// started by the test): xdotool's Ctrl+S and Ctrl+Shift+S, the same under
// a Russian layout, Ctrl with a bracket, and a modal alert's place on the
// desktop.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "pk/Alert.h"
#include "pk/Menu.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"

// Qt's font database keeps fontconfig's patterns until the program ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

using namespace pk;

namespace {

// Records the actions it answers and the events it gets.
class SavingView : public test::RecordingView {
 public:
  using RecordingView::RecordingView;
  std::vector<std::string> performed;
  bool RespondsToAction(const ui::Selector& a) const override {
    return a.Name() == "save:" || a.Name() == "saveAs:" || a.Name() == "bigger:" || a.Name() == "smaller:";
  }
  bool TryToPerform(const ui::Selector& a, ui::Object* sender) override {
    if (!RespondsToAction(a)) return RecordingView::TryToPerform(a, sender);
    performed.push_back(a.Name());
    return true;
  }
};

class MenuKeysOnX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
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
    ASSERT_EQ(test::RunTool({"setxkbmap", "-display", server->Display(), "us"}), 0);
    // Wider than an alert, so that a click at its left edge misses one.
    window = Window::Create({{100, 100}, {640, 300}});
    window->SetTitle("pk-x11-menus");
    view = ui::Ref<SavingView>::Adopt(new SavingView({{0, 0}, {640, 300}}));
    window->SetContentView(view.get());
    ui::Ref<Menu> main = Menu::Create();
    ui::Ref<Menu> file = Menu::Create(u"File");
    file->AddItemWithTitle(u"Save", ui::Selector("save:"), u"s");
    file->AddItemWithTitle(u"Save As…", ui::Selector("saveAs:"), u"S");
    main->AddItemWithTitle(u"File", {}, u"")->SetSubmenu(file.get());
    ui::Ref<Menu> text = Menu::Create(u"Text");
    text->AddItemWithTitle(u"Bigger", ui::Selector("bigger:"), u"]");
    text->AddItemWithTitle(u"Smaller", ui::Selector("smaller:"), u"[");
    main->AddItemWithTitle(u"Text", {}, u"")->SetSubmenu(text.get());
    Application::Shared()->SetMainMenu(main.get());
    ASSERT_TRUE(Focus());
    ASSERT_TRUE(window->MakeFirstResponder(view.get()));
  }
  void TearDown() override {
    test::ClearModalAnswers();
    Application::Shared()->SetMainMenu(nullptr);
    if (window) window->Close();
    test::ProcessUntil([] { return false; }, 20);
  }
  std::string Id(Window* w) { return std::to_string(test::NativeWindowId(w)); }
  // Maps the window and waits until it has the keyboard focus.
  bool Focus() {
    const std::string id = Id(window.get());
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      window->OrderOut();
      window->MakeKeyAndOrderFront();
      if (!test::ProcessUntil([&] { return test::IsExposed(window.get()); }, 300)) continue;
      test::RunTool({"timeout", test::kSyncSeconds, "xdotool", "windowfocus", "--sync", id});
      if (test::ProcessUntil([&] {
            std::string out;
            return test::RunTool({"xdotool", "getwindowfocus"}, &out) == 0 && std::stoul("0" + out) == std::stoul(id);
          }, 300))
        return true;
    }
    return false;
  }
  bool Key(const std::string& key) { return test::RunTool({"xdotool", "key", "--clearmodifiers", key}) == 0; }
  bool WaitForActions(const std::vector<std::string>& want) {
    return test::ProcessUntil([&] { return view->performed == want; }, 400);
  }
  bool Typed(const std::string& text) {
    for (const auto& e : view->events)
      if (e.type == EventType::KeyDown && UTF8(e.characters) == text) return true;
    return false;
  }
  static test::XServer* server;
  static std::string startError;
  ui::Ref<Window> window;
  ui::Ref<SavingView> view;
};
test::XServer* MenuKeysOnX11::server = nullptr;
std::string MenuKeysOnX11::startError;

TEST_F(MenuKeysOnX11, CtrlSAndCtrlShiftSRunSaveAndSaveAs) {
  ASSERT_TRUE(Key("ctrl+s"));
  EXPECT_TRUE(WaitForActions({"save:"}));
  ASSERT_TRUE(Key("ctrl+shift+s"));
  EXPECT_TRUE(WaitForActions({"save:", "saveAs:"}));
  // Neither reached the view as typing.
  EXPECT_FALSE(Typed("s") || Typed("S"));
}

// Qt gives Ctrl with a bracket as a control character, and the brackets
// come after the letters in its key order.
TEST_F(MenuKeysOnX11, CtrlWithABracketRunsItsItem) {
  ASSERT_TRUE(Key("ctrl+bracketright"));
  EXPECT_TRUE(WaitForActions({"bigger:"}));
  ASSERT_TRUE(Key("ctrl+bracketleft"));
  EXPECT_TRUE(WaitForActions({"bigger:", "smaller:"}));
}

TEST_F(MenuKeysOnX11, AClickOnTheMenuBarsFileTitleOpensTheFileMenu) {
  // The bar is the window's top row; File is its first title.
  ASSERT_NE(window->MenuBar(), nullptr);
  constexpr int kTitleX = 14, kBarMiddle = int(kMenuBarHeight / 2);
  ASSERT_EQ(test::RunTool({"xdotool", "mousemove", "--window", Id(window.get()), std::to_string(kTitleX),
                           std::to_string(kBarMiddle), "click", "1"}),
            0);
  EXPECT_TRUE(test::ProcessUntil([] { return !test::ShownMenuItems().empty(); }, 400));
  EXPECT_EQ(test::ShownMenuItems(), (std::vector<std::string>{"Save", "Save As…"}));
  ASSERT_TRUE(test::ChooseShownMenuItem("Save"));
  EXPECT_TRUE(WaitForActions({"save:"}));
}

TEST_F(MenuKeysOnX11, UnderARussianLayoutCtrlSStillRunsSave) {
  ASSERT_EQ(test::RunTool({"setxkbmap", "-display", server->Display(), "ru"}), 0);
  // Qt takes the new keymap some time after setxkbmap returns: the key
  // where US keyboards have S is typed until it comes as the Russian letter.
  constexpr int kMaxTries = 50;
  bool russian = false;
  for (int i = 0; i < kMaxTries && !russian; ++i) {
    ASSERT_TRUE(Key("Cyrillic_yeru"));
    russian = test::ProcessUntil([&] { return Typed("\xD1\x8B"); }, 20);
  }
  ASSERT_TRUE(russian) << "the Russian layout never reached the application";
  ASSERT_TRUE(Key("ctrl+Cyrillic_yeru"));
  EXPECT_TRUE(WaitForActions({"save:"}));
  ASSERT_TRUE(Key("ctrl+shift+Cyrillic_yeru"));
  EXPECT_TRUE(WaitForActions({"save:", "saveAs:"}));
}

TEST_F(MenuKeysOnX11, AModalAlertIsTransientForItsWindowAndAClickOnTheWindowIsDropped) {
  ui::Ref<Alert> alert = Alert::Create();
  alert->SetMessageText(u"Replace the file?");
  alert->AddButtonWithTitle(u"Replace");
  alert->AddButtonWithTitle(u"Cancel");
  std::string transient;
  bool clickSeen = true;
  test::AnswerModal("Replace the file?", [&](Window* w) {
    ASSERT_TRUE(test::ProcessUntil([&] { return test::IsExposed(w); }, 300));
    test::RunTool({"xprop", "-id", Id(w), "WM_TRANSIENT_FOR"}, &transient);
    view->events.clear();
    test::RunTool({"xdotool", "mousemove", "--window", Id(window.get()), "12", "150", "click", "1"});
    test::ProcessUntil([] { return false; }, 40);
    clickSeen = false;
    for (const auto& e : view->events)
      if (e.type == EventType::LeftMouseDown) clickSeen = true;
    test::PressButtonTitled(w, "Cancel");
  });
  EXPECT_EQ(alert->RunModal(), kAlertSecondButtonReturn);
  char parent[32];
  std::snprintf(parent, sizeof parent, "0x%lx", test::NativeWindowId(window.get()));
  EXPECT_NE(transient.find(std::string("window id # ") + parent), std::string::npos) << transient;
  EXPECT_FALSE(clickSeen);
  // Afterwards the window takes clicks again.
  view->events.clear();
  ASSERT_TRUE(Focus());
  test::RunTool({"xdotool", "mousemove", "--window", Id(window.get()), "12", "150", "click", "1"});
  EXPECT_TRUE(test::ProcessUntil([&] {
    for (const auto& e : view->events)
      if (e.type == EventType::LeftMouseDown) return true;
    return false;
  }, 400));
}

}  // namespace
