// The window kit's dialogs on a real X server (Xvfb with openbox, started
// by the test): modal over the main window, answered by clicks and Return
// through xdotool, and the text box's editing keys moving text through the
// desktop clipboard as xclip sees it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "pk/Clipboard.h"
#include "pk/Controls.h"
#include "pk/Event.h"
#include "pk/Responder.h"
#include "pk/TestDriver.h"
#include "pk/TextEditing.h"
#include "pk/Window.h"
#include "ui/Dialogs.h"
#include "ui/LocalizedControls.h"

// Qt's font database keeps fontconfig's patterns until the program ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

// A window comes up in well under a second, but a machine running the whole
// suite at once has taken more than ten (2,000 rounds).
constexpr int kExposeRounds = 6000;

using pk::test::RunTool;

// Supplies fixed captions once SetUp hands it to UI::SetUiLocalizer. The tests look up the box by
// "Box caption" and its buttons by "Yes", "No" or "OK", so a changed text here must change there
// too.
struct Texts : UI::UiLocalizer {
  std::optional<std::u16string> localizingNameForKey(const std::string& key) override {
    static const std::map<std::string, std::u16string> texts{{"CustomMessageBoxWindowCaption", u"Box caption"},
                                                             {"ButtonYesCaption", u"Yes"},
                                                             {"ButtonNoCaption", u"No"},
                                                             {"ButtonOKCaption", u"OK"},
                                                             {"ButtonCancelCaption", u"Cancel"}};
    // A key outside the table yields nullopt, not an empty string, so the caller can tell "no
    // text" from "empty text".
    auto it = texts.find(key);
    if (it == texts.end()) return std::nullopt;
    return it->second;
  }
};

// One X server is shared by the suite, while the localizer, the main window and its recording view
// belong to each test. Modal boxes are answered from a callback that runs while showModalDialog is
// still on the stack, so the helpers below drive the event loop themselves with ProcessUntil.
class DialogsOnX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new pk::test::XServer();
    if (!server->StartKit()) {
      // The error text is copied out before the server is deleted. The null pointer then makes
      // each SetUp stop at its first assertion with that text.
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
    // Fixes the keyboard layout, so that the key names sent later (Return, ctrl+v, ctrl+c, ctrl+x)
    // do not depend on the server's default map.
    ASSERT_EQ(RunTool({"setxkbmap", "-display", server->Display(), "us"}), 0);
    // The kit is given the address of a fixture member, which is why TearDown sets the localizer
    // back to null before the fixture is destroyed.
    UI::SetUiLocalizer(&texts);
    pk::InstallDesktopClipboard();
    window = pk::Window::Create({{100, 100}, {640, 400}});
    window->SetTitle("wk-x11-main");
    view = ui::Ref<pk::test::RecordingView>::Adopt(new pk::test::RecordingView({{0, 0}, {640, 400}}));
    window->SetContentView(view.get());
    window->MakeKeyAndOrderFront();
    window->MakeMainWindow();
    // Gives up after a number of rounds instead of hanging. On failure the X server's own account
    // of the window goes into the message, since the kit's state alone would not show whether it
    // was mapped.
    if (!pk::test::ProcessUntil([&] { return pk::test::IsExposed(window.get()); }, kExposeRounds)) {
      std::string info, properties;
      RunTool({"xwininfo", "-id", Id(window.get())}, &info);
      RunTool({"xprop", "-id", Id(window.get())}, &properties);
      FAIL() << "the main window never showed:\n" << info << properties;
    }
  }
  void TearDown() override {
    // Drops an answer whose dialog was never shown, for instance after a failed assertion, so that
    // it cannot meet the next test's box with the same caption.
    pk::test::ClearModalAnswers();
    UI::SetUiLocalizer(nullptr);
    // gtest runs TearDown even when SetUp stopped at a fatal assertion, so the window may not
    // exist yet.
    if (window) window->Close();
    // A condition that is never true spends all the rounds given, here 20, which lets the loop
    // handle what the close has queued. The tests use the same form wherever they must wait
    // without a visible result.
    pk::test::ProcessUntil([] { return false; }, 20);
  }
  static std::string Id(pk::Window* w) { return std::to_string(pk::test::NativeWindowId(w)); }
  // Shows w and gives it the keyboard.
  static bool Focus(pk::Window* w) {
    // X refuses the input focus to a window that is not viewable, so exposure has to come before
    // windowfocus.
    if (!pk::test::ProcessUntil([&] { return pk::test::IsExposed(w); }, kExposeRounds)) return false;
    const std::string id = Id(w);
    // With --sync xdotool waits until the focus has changed; timeout bounds that wait if it never
    // does.
    RunTool({"timeout", pk::test::kSyncSeconds, "xdotool", "windowfocus", "--sync", id});
    // Asks the server who holds the focus, and keeps the kit's loop running between the questions.
    // The "0" put in front lets empty output parse as 0, where std::stoul would throw; for real
    // output such as "4194311" the extra zero changes nothing, because the base is ten.
    return pk::test::ProcessUntil([&] {
      std::string out;
      return RunTool({"xdotool", "getwindowfocus"}, &out) == 0 && std::stoul("0" + out) == std::stoul(id);
    }, 300);
  }
  // Clicks the centre of a view of w as the desktop sees it.
  static bool ClickView(pk::Window* w, pk::View* v) {
    // Views measure from the bottom left and xdotool from the window's top left, so y is flipped
    // against the content height. In a content area 400 high, a button at y 20 with height 30 has
    // its centre at 35 and is clicked at 400 - 35 = 365. The frame is used without further
    // conversion, so v has to be a direct child of the content view.
    const pk::Rect f = v->Frame();
    const pk::Rect content = w->ContentRect();
    const int x = int(f.origin.x + f.size.width / 2);
    const int y = int(content.size.height - (f.origin.y + f.size.height / 2));
    return RunTool({"xdotool", "mousemove", "--window", Id(w), std::to_string(x), std::to_string(y), "click", "1"}) == 0;
  }
  // Looks through the direct children of the content view and takes the first button whose title
  // is equal. These are the views for which ClickView's arithmetic holds.
  static pk::View* ButtonTitled(pk::Window* w, const std::u16string& title) {
    for (const auto& v : w->ContentView()->Subviews())
      if (auto* b = dynamic_cast<pk::Button*>(v.get()); b && b->Title() == title) return b;
    return nullptr;
  }
  Texts texts;
  // Static because gtest runs SetUpTestSuite before any fixture object exists.
  static pk::test::XServer* server;
  static std::string startError;
  ui::Ref<pk::Window> window;
  ui::Ref<pk::test::RecordingView> view;
};
pk::test::XServer* DialogsOnX11::server = nullptr;
std::string DialogsOnX11::startError;

TEST_F(DialogsOnX11, TheYesNoBoxIsModalOverTheMainWindowAndAnswersClicksAndReturn) {
  struct Case {
    const char* how;
    bool expected;
  };
  // Return is expected to give the same answer as a click on Yes, so the default button is checked
  // along with the two clicks.
  for (const Case& c : {Case{"click Yes", true}, Case{"click No", false}, Case{"Return", true}}) {
    SCOPED_TRACE(c.how);
    auto controller = UI::CustomDialogWindowController::initWithWindowNibName(UI::kYesNoBoxInterface);
    auto* box = dynamic_cast<UI::CustomMessageBoxYesNoWindow*>(controller->GetWindow());
    ASSERT_NE(box, nullptr);
    const std::u16string message = u"Replace it?";
    box->initilizeWithValue(&message);
    std::string transient;
    // Starts as true so that the check at the end fails if the callback leaves early or never
    // runs. It becomes false only after the main window has really been clicked.
    bool clickSeen = true;
    bool acted = false;
    // Has to be registered before the dialog is shown, because showModalDialog does not return
    // until the modal run is over. The locals captured by reference are still alive then, as this
    // scope waits for that return.
    pk::test::AnswerModal("Box caption", [&](pk::Window* w) {
      if (!Focus(w)) {
        ADD_FAILURE() << "the box never took the keyboard";
        // Ends the modal run, so that showModalDialog returns and the test fails instead of
        // hanging.
        pk::Application::Shared()->AbortModal();
        return;
      }
      RunTool({"xprop", "-id", Id(w), "WM_TRANSIENT_FOR"}, &transient);
      // Forgets earlier events, so that a mouse press found below can only come from the click
      // that follows.
      view->events.clear();
      RunTool({"xdotool", "mousemove", "--window", Id(window.get()), "20", "200", "click", "1"});
      // A blocked click leaves nothing to wait for, so the loop gets 40 rounds in which a wrongly
      // delivered one could still arrive.
      pk::test::ProcessUntil([] { return false; }, 40);
      clickSeen = false;
      for (const auto& e : view->events)
        if (e.type == pk::EventType::LeftMouseDown) clickSeen = true;
      if (std::string(c.how) == "Return") {
        acted = RunTool({"xdotool", "key", "--clearmodifiers", "Return"}) == 0;
      } else {
        acted = ClickView(w, ButtonTitled(w, std::string(c.how) == "click Yes" ? u"Yes" : u"No"));
      }
      // The answer ends the run; a box nobody answered is ended here.
      if (!pk::test::ProcessUntil([&] { return !w->IsVisible() || pk::Application::Shared()->ModalWindow() != w; },
                                  400))
        pk::Application::Shared()->AbortModal();
    });
    controller->showModalDialog(nullptr);
    EXPECT_TRUE(acted);
    EXPECT_EQ(box->isPressYes(), c.expected);
    char parent[32];
    // xprop prints the property as "window id # 0x..." in lower-case hex, so the main window's id
    // is written the same way before it is searched for.
    std::snprintf(parent, sizeof parent, "0x%lx", pk::test::NativeWindowId(window.get()));
    EXPECT_NE(transient.find(std::string("window id # ") + parent), std::string::npos) << transient;
    EXPECT_FALSE(clickSeen) << "the main window took a click while the box was modal";
  }
}

TEST_F(DialogsOnX11, TheTextBoxCutsCopiesAndPastesThroughTheDesktopClipboard) {
  auto controller = UI::CustomDialogWindowController::initWithWindowNibName(UI::kTextBoxInterface);
  auto* box = dynamic_cast<UI::CustomMessageBoxWithTextField*>(controller->GetWindow());
  ASSERT_NE(box, nullptr);
  const std::u16string message = u"Name?";
  box->initilizeWithMessage(&message, nullptr);
  std::string copied, cut;
  pk::test::AnswerModal("Box caption", [&](pk::Window* w) {
    pk::TextField* field = box->inputTextField();
    // The three steps depend on each other: the field needs the keyboard focus to become first
    // responder with effect, and its editor is used below to set the selections.
    if (!Focus(w) || !w->MakeFirstResponder(field) || !field->CurrentEditor()) {
      ADD_FAILURE() << "the field never edited";
      pk::Application::Shared()->AbortModal();
      return;
    }
    const std::string text = "from-xclip";
    // printf %s adds no newline, so the pasted text can be compared exactly. The quotes belong to
    // the shell, so the text itself must hold no single quote.
    RunTool({"sh", "-c", "printf %s '" + text + "' | xclip -selection clipboard -i"});
    RunTool({"xdotool", "key", "--clearmodifiers", "ctrl+v"});
    pk::test::ProcessUntil([&] { return field->StringValue() == u"from-xclip"; }, 400);
    EXPECT_EQ(field->StringValue(), u"from-xclip");

    // The range is a start and a length: {0, 4} covers "from" in the ten characters of
    // "from-xclip", and {4, 6} further down covers the remaining "-xclip".
    field->CurrentEditor()->SetSelectedRange({0, 4});
    RunTool({"xdotool", "key", "--clearmodifiers", "ctrl+c"});
    // Copying changes nothing in the field that could be waited for, unlike the paste and the cut,
    // so a fixed number of rounds is spent.
    pk::test::ProcessUntil([] { return false; }, 40);
    // An X selection is not stored in the server: its owner must answer each request for it. After
    // the copy the owner is this process, so its loop has to run while xclip asks.
    pk::test::RunToolServing({"xclip", "-selection", "clipboard", "-o"}, &copied);

    field->CurrentEditor()->SetSelectedRange({4, 6});
    RunTool({"xdotool", "key", "--clearmodifiers", "ctrl+x"});
    pk::test::ProcessUntil([&] { return field->StringValue() == u"from"; }, 400);
    EXPECT_EQ(field->StringValue(), u"from");
    pk::test::RunToolServing({"xclip", "-selection", "clipboard", "-o"}, &cut);
    // Closing with OK comes last, since the text is read once more from the box after the modal
    // run and must still be "from".
    ClickView(w, ButtonTitled(w, u"OK"));
    if (!pk::test::ProcessUntil([&] { return pk::Application::Shared()->ModalWindow() != w; }, 400))
      pk::Application::Shared()->AbortModal();
  });
  controller->showModalDialog(nullptr);
  EXPECT_EQ(copied, "from");
  EXPECT_EQ(cut, "-xclip");
  EXPECT_EQ(box->getInpuText(), u"from");
}

TEST_F(DialogsOnX11, AContextMenuOpensWhereThePointerIs) {
  // The screen is 768 points high: the pointer at (500, 400) from its
  // bottom left is 368 pixels from its top.
  ASSERT_EQ(RunTool({"xdotool", "mousemove", "500", "368"}), 0);
  // xdotool returning does not mean that the kit has seen the move, so this waits until it reports
  // the new position.
  ASSERT_TRUE(pk::test::ProcessUntil([] { return pk::Event::MouseLocation().x == 500; }, 400));
  auto menu = UI::ContextMenu::Create();
  menu->initialize();
  menu->AddItemWithTitle(u"Copy", ui::Selector("copy:"), u"");
  menu->AddItemWithTitle(u"Paste", ui::Selector("paste:"), u"");
  // Taken before the menu opens, to be compared with the frame it gets on the screen.
  const pk::Size size = menu->GetSize();
  menu->WillOpen();
  const pk::Rect open = menu->frameInScreen();
  EXPECT_EQ(open.origin.x, 500);
  // The menu hangs down from the pointer. As y counts upwards, its top edge lies at 400 and its
  // origin one menu height lower: a menu 50 high would start at 350.
  EXPECT_EQ(open.origin.y, 400 - size.height);
  EXPECT_EQ(open.size.width, size.width);
  EXPECT_EQ(open.size.height, size.height);
  menu->DidClose();
  // A closed menu reports a frame without height, so the earlier placement must not linger after
  // DidClose.
  EXPECT_EQ(menu->frameInScreen().size.height, 0);
}

}  // namespace
