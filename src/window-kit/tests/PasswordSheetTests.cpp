// The password question and the go-to-page control offscreen, with a test
// localizer: the question's texts, layout and OK button across runs, the
// editing keys of its secure field, the wrong-password alert; the page
// field's Return, Tab and refusals; the controller following a recording
// command.
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "notice-hub/NotificationCenter.h"
#include "pk/ClassRegistry.h"
#include "pk/Event.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "pk/Value.h"
#include "ui/CommandManagerMac.h"
#include "ui/LocalizedControls.h"
#include "ui/PasswordSheet.h"

// The tests run windows offscreen and act as the user from inside them. For the password sheet, a
// queued handler types and presses buttons while queryPassword or the alert is running modally,
// and stores what it saw for checks afterwards. For the page field, a fake command sends page
// notices to the controller and records the parameters it is run with, so both directions can be
// checked. Localizers with and without texts are swapped in globally. LeakSanitizer calls the hook
// below by its name and ignores leaks whose stack passes through libfontconfig.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

// These are key codes of physical keys, not characters; PressKey turns them into characters
// through the "us" layout it is given.
constexpr uint32_t kXkbReturn = 36, kXkbTab = 23, kXkbV = 55, kXkbC = 54, kXkbZ = 52, kXkbA = 38;

// Knows just the keys listed and answers nullopt for others, so a text asked for under a different
// key would show up as missing.
struct PasswordTexts : UI::UiLocalizer {
  std::optional<std::u16string> localizingNameForKey(const std::string& key) override {
    static const std::map<std::string, std::u16string> texts{
        {"PasswordSheetButtonOkCaption", u"OK"},
        {"PasswordSheetButtonCancelCaption", u"Cancel"},
        {"PasswordSheetMessageTextPart1", u"The document"},
        {"PasswordSheetMessageTextPart2", u"is protected by a password."},
        {"PasswordSheetLabelText", u"Password:"},
        {"PasswordSheetIncorrectPasswordMessageText", u"The password is not correct."}};
    const auto it = texts.find(key);
    if (it == texts.end()) return std::nullopt;
    return it->second;
  }
};

// Finds no text at all, to reach the paths taken when the interface texts are absent.
struct NoTexts : UI::UiLocalizer {
  std::optional<std::u16string> localizingNameForKey(const std::string&) override { return std::nullopt; }
};

class Password : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pk::test::UseOffscreenPlatform(); }
  void SetUp() override { UI::SetUiLocalizer(&texts); }
  // The global localizer points into this fixture, so it is cleared before the fixture goes.
  // Unused modal answers are dropped too, or they could answer a window of the next test.
  void TearDown() override {
    UI::SetUiLocalizer(nullptr);
    pk::test::ClearModalAnswers();
  }
  PasswordTexts texts;
};

TEST_F(Password, TheQuestionReadsPart1TheQuotedPathPart2AndOkFollowsTheField) {
  const std::string path = "/tmp/some folder/secret.pdf";
  auto sheet = UI::PasswordSheet::initWithDocumentPath(path);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->alert()->WindowTitle(), UI::ProductWindowTitle());
  EXPECT_FALSE(UI::ProductWindowTitle().empty());
  // Shows the joining rule: part 1, a space, the path in double quotes, a space, part 2.
  EXPECT_EQ(sheet->alert()->MessageText(), u"The document \"/tmp/some folder/secret.pdf\" is protected by a password.");
  EXPECT_EQ(sheet->alert()->Style(), pk::AlertStyle::Warning);
  ASSERT_EQ(sheet->alert()->Buttons().size(), 2u);
  // OK is the alert's first button, and the sheet hands out that same object, not a copy.
  EXPECT_EQ(sheet->alert()->Buttons()[0].get(), sheet->okButton());
  EXPECT_EQ(sheet->okButton()->Title(), u"OK");
  EXPECT_EQ(sheet->alert()->Buttons()[1]->Title(), u"Cancel");
  EXPECT_FALSE(sheet->okButton()->IsEnabled());

  // The label, then the field 300 wide, the container just around them.
  UI::_PasswordTextField* field = sheet->passwordField();
  pk::View* container = sheet->alert()->AccessoryView();
  ASSERT_NE(container, nullptr);
  EXPECT_DOUBLE_EQ(field->Frame().size.width, 300);
  EXPECT_GT(field->Frame().origin.x, 5);
  // The container ends 5 past the field's right edge: with the field at x = 80 and 300 wide, it is
  // 385 wide.
  EXPECT_DOUBLE_EQ(container->Frame().size.width, field->Frame().origin.x + 305);
  EXPECT_DOUBLE_EQ(container->Frame().size.height, field->Frame().size.height);

  // Each run: OK disabled until a key is typed, the field empty afterwards.
  struct Case {
    std::u16string typed;
    const char* press;
    std::optional<std::wstring> expected;
  };
  // All rows run on the same sheet, so text or an enabled OK left by one run would spoil the next.
  // The clef in the third row lies outside the basic plane: two units in UTF-16 but one wchar_t
  // where that has 32 bits, so a unit-by-unit conversion would fail here.
  const Case cases[] = {
      {u"user3", "OK", L"user3"},
      {u"typed then cancelled", "Cancel", std::nullopt},
      {u"ünïcödé 𝄞", "OK", L"ünïcödé 𝄞"},
      {u"", "OK", std::nullopt},  // OK is disabled: nothing pressed it, Cancel ends the run
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(pk::UTF8(c.typed));
    bool okBefore = true, okAfter = false, focused = false;
    // Runs inside queryPassword's modal loop. The variables it fills are checked once the call has
    // returned.
    pk::test::AnswerModal(UI::ProductWindowTitle(), [&](pk::Window* w) {
      okBefore = sheet->okButton()->IsEnabled();
      // Typing goes to the field at once.
      focused = w->FirstResponder() == field || (field->CurrentEditor() && w->FirstResponder() == field->CurrentEditor());
      // Return while OK is off neither answers nor takes the keyboard away.
      pk::test::PressKey(w, "us", kXkbReturn);
      if (!c.typed.empty()) pk::test::CommitText(w, c.typed);
      okAfter = sheet->okButton()->IsEnabled();
      // A disabled OK cannot be pressed, and without the Cancel the modal run would have nothing
      // to end it.
      if (!pk::test::PressButtonTitled(w, c.press)) pk::test::PressButtonTitled(w, "Cancel");
    });
    // A cancelled run gives nullopt, which callers can tell apart from a string.
    EXPECT_EQ(sheet->queryPassword(), c.expected);
    EXPECT_FALSE(okBefore);
    EXPECT_TRUE(focused);
    EXPECT_EQ(okAfter, !c.typed.empty());
    // The typed password does not stay in the reusable sheet once the run is over.
    EXPECT_EQ(field->StringValue(), u"");
    EXPECT_FALSE(sheet->okButton()->IsEnabled());
  }
}

TEST_F(Password, NoSheetForAnEmptyPathOrWithoutTexts) {
  EXPECT_FALSE(UI::PasswordSheet::initWithDocumentPath(""));
  // A path that is not UTF-8, and a very long one, still ask.
  auto bad = UI::PasswordSheet::initWithDocumentPath("/tmp/\xff\xfe.pdf");
  ASSERT_TRUE(bad);
  // How the two bad bytes are shown is left open; the check asks only that the text after them,
  // with its closing quote, survives.
  EXPECT_NE(bad->alert()->MessageText().find(u".pdf\" is"), std::u16string::npos);
  const std::string longPath = "/" + std::string(100000, 'x') + ".pdf";
  auto big = UI::PasswordSheet::initWithDocumentPath(longPath);
  ASSERT_TRUE(big);
  // The path is ASCII, so bytes and UTF-16 units agree: 100005 for the path plus 43 for the fixed
  // text with its quotes make 100048, which proves that nothing was shortened.
  EXPECT_EQ(big->alert()->MessageText().size(), longPath.size() + std::u16string(u"The document \"\" is protected by a password.").size());
  NoTexts none;
  // Texts are looked up when a sheet is made, so replacing the localizer now affects the next
  // creation, which must give no sheet.
  UI::SetUiLocalizer(&none);
  EXPECT_FALSE(UI::PasswordSheet::initWithDocumentPath("/tmp/a.pdf"));
}

TEST_F(Password, TheSecureFieldPastesWithCtrlVAndLetsNothingOut) {
  // Something on the clipboard, copied from an ordinary text view.
  auto source = ui::Ref<pk::TextView>::Adopt(new pk::TextView({{0, 0}, {100, 20}}));
  source->SetString(u"from the clipboard");
  source->SelectAll();
  source->Copy();

  auto sheet = UI::PasswordSheet::initWithDocumentPath("/tmp/a.pdf");
  ASSERT_TRUE(sheet);
  std::u16string afterCopy;
  pk::test::AnswerModal(UI::ProductWindowTitle(), [&](pk::Window* w) {
    w->MakeFirstResponder(sheet->passwordField());
    // Pasting has to count as typing, as the next checks show: the text arrives and OK becomes
    // enabled.
    pk::test::PressKey(w, "us", kXkbV, pk::kCommandKeyMask);
    EXPECT_EQ(sheet->passwordField()->StringValue(), u"from the clipboard");
    EXPECT_TRUE(sheet->okButton()->IsEnabled());
    // Typing more, then selecting all and copying: the clipboard keeps
    // what it had.
    pk::test::CommitText(w, u"!");
    pk::test::PressKey(w, "us", kXkbA, pk::kCommandKeyMask);
    pk::test::PressKey(w, "us", kXkbC, pk::kCommandKeyMask);
    // Ctrl+Z takes the typing back.
    pk::test::PressKey(w, "us", kXkbZ, pk::kCommandKeyMask);
    // Undo takes away just the "!", leaving the pasted text in place.
    afterCopy = sheet->passwordField()->StringValue();
    pk::test::PressButtonTitled(w, "OK");
  });
  EXPECT_EQ(sheet->queryPassword(), std::optional<std::wstring>(L"from the clipboard"));
  EXPECT_EQ(afterCopy, u"from the clipboard");
  // A fresh, ordinary view is used to read the clipboard, since pasting into it shows what the
  // clipboard holds after the run.
  auto target = ui::Ref<pk::TextView>::Adopt(new pk::TextView({{0, 0}, {100, 20}}));
  target->Paste();
  EXPECT_EQ(target->String(), u"from the clipboard");
}

TEST_F(Password, AMegabytePasswordComesBackWhole) {
  auto sheet = UI::PasswordSheet::initWithDocumentPath("/tmp/a.pdf");
  ASSERT_TRUE(sheet);
  // 1 << 20 is 1048576 units, each a plain letter, so the wide result must have the same length.
  const std::u16string huge(1u << 20, u'k');
  pk::test::AnswerModal(UI::ProductWindowTitle(), [&](pk::Window* w) {
    w->MakeFirstResponder(sheet->passwordField());
    pk::test::CommitText(w, huge);
    // With text in the field OK is enabled, so Return now answers the sheet, unlike in the runs
    // with an empty field.
    pk::test::PressKey(w, "us", kXkbReturn);
  });
  const auto answer = sheet->queryPassword();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->size(), huge.size());
}

TEST_F(Password, TheWrongPasswordAlertHasItsOwnTextAndOneButton) {
  // The alert is not handed out: its texts are read from the window.
  struct Seen {
    std::string title;
    std::u16string message;
    bool pressed = false;
  };
  // Shows the alert once and returns what its window held. The handler is queued first because
  // wrongPasswordAlert does not return until the alert is ended.
  const auto show = [] {
    Seen seen;
    pk::test::AnswerModal(UI::ProductWindowTitle(), [&seen](pk::Window* w) {
      seen.title = w->Title();
      // Looks the label up by its identifier; if none is found, the message stays empty.
      if (auto* label = dynamic_cast<pk::TextField*>(pk::test::Find(w, "alert-message")))
        seen.message = label->StringValue();
      seen.pressed = pk::test::PressButtonTitled(w, "OK");
      // Without texts there is no button titled OK to press, so Return ends the alert in its
      // place.
      if (!seen.pressed) pk::test::PressKey(w, "us", kXkbReturn);
    });
    UI::PasswordSheet::wrongPasswordAlert();
    EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
    return seen;
  };
  const Seen localized = show();
  EXPECT_EQ(localized.title, UI::ProductWindowTitle());
  EXPECT_EQ(localized.message, u"The password is not correct.");
  EXPECT_TRUE(localized.pressed);
  NoTexts none;
  UI::SetUiLocalizer(&none);
  const Seen bare = show();
  EXPECT_EQ(bare.message, u"");
  // The alert still opens and can be ended without a localizer's texts; it just has no message and
  // no "OK" title.
  EXPECT_FALSE(bare.pressed);
}

// ---- The page field and its controller ----

// A command of the test's own, in a manager of the test's own, recording
// what it runs with.
class RecordingManager;

// Stands at both ends of the controller's traffic: it sends state notices through a centre of its
// own and keeps the parameter of each run. The remaining overrides return fixed values or do
// nothing.
class RecordingCommand : public UI::CommandMac {
 public:
  RecordingCommand() : center_(CreateNotificationCenterWithProtocols(nullptr)) {}
  void InitializeWithContext(const UI::CommandInitializeContext*, UI::CommandManagerMac* parent) override {
    parent_ = parent;
  }
  void Initialize() override {}
  void Deinitialize() override {}
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    // The parameter is read as a pointer to a 32-bit page index. A null pointer is recorded as
    // kNoParam, so a run without a page still shows in the list.
    runs.push_back(param ? *static_cast<uint32_t*>(param) : kNoParam);
    return {};
  }
  void OnCommandExecutingFinished(UI::CommandMac*) override {}
  // Packs the value into an invocation of the state-changed selector and sends it to the observers
  // of that protocol. A null value is passed on as it is, and one test relies on that.
  void NotifySubscribersOnStateChange(ui::Object* value) override {
    auto invocation = ui::Invocation::WithProtocol(UI::CommandBaseMacDelegateProtocol(),
                                                   ui::Selector(UI::kOnCommandStateChanged));
    invocation->SetArgument(value, 2);
    center_->NotifyObserversWith(invocation.get(), UI::CommandBaseMacDelegateProtocol());
  }
  void NotifySubscribersOnViewStateChange(ui::Object*) override {}
  bool IsOnOff() const override { return false; }
  UI::CommandManagerMac* GetParentCommandManager() const override { return parent_; }
  ui::NotificationCenter* GetNotificationCenter() const override { return center_; }
  bool IsEnabled() const override { return enabled; }
  void SetIsEnabled(bool on) override { enabled = on; }
  bool IsDominating() const override { return false; }
  void SetIsDominating(bool) override {}
  int32_t GetViewStateMode() const override { return 1; }
  void SetViewStateMode(int32_t) override {}
  ui::Ref<UI::CommandMac> Copy() const override { return {}; }

  static constexpr uint32_t kNoParam = 0xDEADBEEF;
  std::vector<uint32_t> runs;
  bool enabled = true;

 protected:
  // Releases the centre made in the constructor. Being protected, the destructor keeps outside
  // code from deleting the command directly; the tests hold it in a Ref.
  ~RecordingCommand() override { ReleaseNotificationCenter(center_); }

 private:
  // Borrowed, not owned, and null until InitializeWithContext is called; the test with a second
  // command depends on that null.
  UI::CommandManagerMac* parent_ = nullptr;
  ui::NotificationCenter* center_;
};

// Passes ExecuteCommand straight on to the command, so a run asked for through the manager ends up
// in the command's list. A null command gives an empty result.
class RecordingManager : public UI::CommandManagerMac {
 public:
  void InitializeWithContext(const UI::CommandInitializeContext*) override {}
  ui::Ref<ui::Object> ExecuteCommandByClassName(uint32_t, void*) override { return {}; }
  ui::Ref<ui::Object> ExecuteCommand(UI::CommandMac* command, void* param) override {
    return command ? command->ExecuteCommandWithParam(param) : ui::Ref<ui::Object>();
  }
  void NotifyCommandsOnFinishExecuting(UI::CommandMac*) override {}
  void ReinitializeAllCommands() override {}
  void ReleaseAllCommands() override {}
  UI::CommandMac* CommandByClassName(uint32_t) override { return nullptr; }
  void AddCommand(UI::CommandMac*, uint32_t) override {}
  bool AddObserver(ui::Object*, uint32_t) override { return false; }
  bool RemoveObserver(ui::Object*, uint32_t) override { return false; }
};

// Puts the controller's view in a real window beside a second field, with the manager, command and
// controller joined as in use.
class GoToPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pk::test::UseOffscreenPlatform(); }
  void SetUp() override {
    manager = ui::Ref<RecordingManager>::Adopt(new RecordingManager());
    command = ui::Ref<RecordingCommand>::Adopt(new RecordingCommand());
    // Gives the command its manager; without one, Return in the page field would run nothing.
    command->InitializeWithContext(nullptr, manager.get());
    controller = UI::Go2PageController::Create();
    window = pk::Window::Create({{100, 100}, {300, 100}});
    window->ContentView()->AddSubview(controller->GetView());
    other = pk::TextField::Label(u"elsewhere", {{150, 10}, {100, 22}});
    // The second field must be editable and next in the key view chain, so that Tab has somewhere
    // to move the focus.
    other->SetEditable(true);
    window->ContentView()->AddSubview(other.get());
    controller->pageNumberTextField()->SetNextKeyView(other.get());
    window->MakeKeyAndOrderFront();
    pk::test::RunUntilIdle();
    controller->setCommand(command.get());
  }
  void TearDown() override {
    // Ends the subscription while the command, its centre and the window still exist.
    controller->unsubscribe();
    window->Close();
    pk::test::RunUntilIdle();
  }
  // Types into the page field and ends editing with the key.
  void Type(const std::u16string& text, uint32_t endKey) {
    UI::PageNumberTextField* field = controller->pageNumberTextField();
    window->MakeFirstResponder(field);
    // Selects the old text so that what is committed next replaces it instead of being added to
    // it.
    pk::test::PressKey(window.get(), "us", kXkbA, pk::kCommandKeyMask);
    pk::test::CommitText(window.get(), text);
    pk::test::PressKey(window.get(), "us", endKey);
  }
  // Sends the page and page count as one range, location first: Show(1, 3) puts "1" in the field
  // and "of 3" in the label.
  void Show(uint32_t page, uint32_t count) {
    command->NotifySubscribersOnStateChange(pk::Value::WithRange(pk::Range{page, count}).get());
  }
  ui::Ref<RecordingManager> manager;
  ui::Ref<RecordingCommand> command;
  ui::Ref<UI::Go2PageController> controller;
  ui::Ref<pk::Window> window;
  ui::Ref<pk::TextField> other;
};

TEST_F(GoToPage, ReturnOnAPageInRangeRunsTheCommandAnythingElseShowsThePageAgain) {
  UI::PageNumberTextField* field = controller->pageNumberTextField();
  Show(1, 3);
  EXPECT_EQ(field->StringValue(), u"1");
  EXPECT_EQ(controller->textLabel()->StringValue(), u"of 3");
  EXPECT_EQ(field->maxValue(), 3u);

  struct Case {
    std::u16string typed;
    uint32_t key;
    std::u16string shown;
    std::vector<uint32_t> runs;
  };
  // A lone "0" is refused as it is typed, so the page shown stays in the
  // field and Return asks for it again.
  const Case cases[] = {
      {u"5", kXkbReturn, u"1", {}},
      {u"3", kXkbTab, u"1", {}},
      {u"0", kXkbReturn, u"1", {0}},
      {u"4294967296", kXkbReturn, u"1", {}},
      {u"-1", kXkbReturn, u"1", {}},
      {u"3", kXkbReturn, u"3", {2}},
      {u"1", kXkbReturn, u"1", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(pk::UTF8(c.typed));
    // Each row must see only its own runs.
    command->runs.clear();
    Type(c.typed, c.key);
    EXPECT_EQ(field->StringValue(), c.shown);
    EXPECT_EQ(command->runs, c.runs);
    // Both Return and Tab must finish the editing session, whether the text was accepted or not.
    EXPECT_EQ(field->CurrentEditor(), nullptr);
  }
}

TEST_F(GoToPage, TextsThatAreNoPageNumberReadAsNone) {
  struct Case {
    std::u16string text;
    uint32_t page;
  };
  // Leading spaces are skipped and reading stops at the first character that is no digit, so "3x"
  // gives 3. Text without a leading number gives 0, which is no page. Larger numbers stop at
  // 4294967295 instead of wrapping round, even with a million digits.
  const Case cases[] = {
      {u"7", 7},         {u" 12", 12},   {u"-1", 0},           {u"abc", 0}, {u"", 0},
      {u"4294967295", 4294967295u},       {u"4294967296", 4294967295u},     {u"3x", 3},
      {std::u16string(1u << 20, u'9'), 4294967295u},
  };
  for (const Case& c : cases) EXPECT_EQ(UI::PageNumberTextField::PageNumberOfText(c.text), c.page) << c.page;

  // The same through the field: a page count of 3, page 2 shown.
  Show(2, 3);
  UI::PageNumberTextField* field = controller->pageNumberTextField();
  // Sets the text directly instead of typing it, so the field holds "-1" when Return is pressed.
  // It reads as 0, nothing runs, and the current value 2 is shown again.
  field->SetStringValue(u"-1");
  window->MakeFirstResponder(field);
  field->setCurrentValue(2);
  pk::test::PressKey(window.get(), "us", kXkbReturn);
  EXPECT_EQ(field->StringValue(), u"2");
  EXPECT_TRUE(command->runs.empty());
}

TEST_F(GoToPage, ANoticeWithoutValueEmptiesTheFieldAndTheEnabledStateFollows) {
  UI::PageNumberTextField* field = controller->pageNumberTextField();
  Show(2, 9);
  EXPECT_EQ(field->StringValue(), u"2");
  // Changing the flag tells no one; the controller takes up the new state with the notice sent
  // next.
  command->enabled = false;
  command->NotifySubscribersOnStateChange(nullptr);
  EXPECT_EQ(field->StringValue(), u"");
  // With no count known the label drops the number and its space, keeping the bare "of".
  EXPECT_EQ(controller->textLabel()->StringValue(), u"of");
  EXPECT_FALSE(field->IsEnabled());
  command->enabled = true;
  Show(4, 9);
  EXPECT_TRUE(field->IsEnabled());
  EXPECT_EQ(controller->textLabel()->StringValue(), u"of 9");

  // Another command: the first one's notices no longer reach the field.
  auto second = ui::Ref<RecordingCommand>::Adopt(new RecordingCommand());
  second->enabled = false;
  controller->setCommand(second.get());
  // The enabled state is taken over in setCommand itself, before the new command has sent a
  // notice.
  EXPECT_FALSE(field->IsEnabled());
  Show(7, 9);
  // The field still holds the 4 of the last notice that reached it, not the 7 just sent by the
  // first command.
  EXPECT_EQ(field->StringValue(), u"4");
  EXPECT_EQ(command->GetNotificationCenter()->Observers()->Count(), 0u);
  // Without a manager, Return runs nothing.
  second->enabled = true;
  second->NotifySubscribersOnStateChange(pk::Value::WithRange(pk::Range{1, 5}).get());
  // Page 5 of 5 is in range, so the number itself gives no reason to refuse it; the missing
  // manager does.
  Type(u"5", kXkbReturn);
  EXPECT_TRUE(second->runs.empty());
  controller->unsubscribe();
  // Unsubscribing takes the observer off the centre and also makes the controller forget its
  // command.
  EXPECT_EQ(second->GetNotificationCenter()->Observers()->Count(), 0u);
  EXPECT_EQ(controller->command(), nullptr);
}

TEST(GoToPageRegistry, TheControllerIsMadeByItsClassName) {
  pk::test::UseOffscreenPlatform();
  // The registry returns a plain object, so the cast below proves that the class name leads to the
  // right type.
  ui::Ref<ui::Object> made = pk::ClassRegistry::Shared().Create(UI::Go2PageController::kClassName);
  auto* controller = dynamic_cast<UI::Go2PageController*>(made.get());
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->NibName(), "Go2Page");
  ASSERT_NE(controller->GetView(), nullptr);
  EXPECT_EQ(controller->GetView()->Identifier(), "Go2Page");
  // This is the selector the command's notices carry, so the controller has to answer to it to
  // receive them.
  EXPECT_TRUE(made->RespondsToSelector(ui::Selector(UI::kOnCommandStateChanged)));
}

}  // namespace
