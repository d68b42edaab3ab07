// The window kit's dialogs and small classes offscreen, with a two-language
// test localizer: localising cells, the page-number formatter, the context
// menu's frame, the blank document, the modal dialogs and their answers,
// the editing keys of the dialog text field, the default-application
// prompt and helper over XDG folders of the test's own, the separate panel
// windows and the reminder on the run loop's virtual clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "pk/Event.h"
#include "pk/Foundation.h"
#include "pk/Responder.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "ui/Dialogs.h"
#include "ui/LocalizedControls.h"
#include "ui/PanelSeparateWindow.h"
#include "ui/Reminder.h"
#include "ui/UiLocale.h"
#include "XdgFolders.h"

namespace fs = std::filesystem;

// Qt's font database keeps fontconfig's patterns until the program ends;
// everything else must be freed.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // LeakSanitizer finds this hook by its unmangled name, hence the C linkage and the default
  // visibility above. It reads one pattern per line and drops a leak when a frame of its
  // allocation stack matches.
  return "leak:libfontconfig.so\n";
}

namespace {

// Unsigned 64-bit nanoseconds, the unit of pk::Now(). A day is 86,400,000,000,000 of them, far
// beyond 32 bits, so the suffix on this first constant matters to the products below.
constexpr uint64_t kNsPerSecond = 1000000000ull;
constexpr uint64_t kNsPerHour = 3600 * kNsPerSecond;
constexpr uint64_t kNsPerDay = 24 * kNsPerHour;
// Key codes, not characters; CommandKey sends one of these together with the character. A is 0, so
// a zero code is a real key and can't serve as "no key".
constexpr uint16_t kKeyZ = 6, kKeyX = 7, kKeyC = 8, kKeyV = 9, kKeyA = 0;

// English or German; "boom" raises the platform's exception.
struct TwoLanguages : UI::UiLocalizer {
  // Read on every lookup, so a test can switch the language midway and then ask a control to
  // localise itself again.
  bool german = false;
  std::optional<std::u16string> localizingNameForKey(const std::string& key) override {
    // Stands for a lookup that fails inside the platform. The cell test expects this exception to
    // be swallowed and the text to come out empty, whereas a std::runtime_error has to get
    // through.
    if (key == "boom") throw pk::Exception("NSInternalInconsistencyException", "boom");
    // The first text of each pair is English, the second German. The window captions matter beyond
    // display: modal answers are matched to a window by its title, for example "Message".
    static const std::map<std::string, std::pair<std::u16string, std::u16string>> texts{
        {"ButtonOpenCaption", {u"Open", u"Öffnen"}},
        {"Key", {u"Key text", u"Schlüsseltext"}},
        {"ButtonAttachmentsCaption", {u"Attachments", u"Anhänge"}},
        {"CustomMessageBoxWindowCaption", {u"Message", u"Meldung"}},
        {"MakeDefaultMessageBoxWindowCaption", {u"Default application", u"Standardprogramm"}},
        {"MakeDefaultDoNotShowAgain", {u"Do not show again", u"Nicht mehr zeigen"}},
        {"ButtonYesCaption", {u"Yes", u"Ja"}},
        {"ButtonNoCaption", {u"No", u"Nein"}},
        {"ButtonOKCaption", {u"OK", u"OK"}},
        {"ButtonCancelCaption", {u"Cancel", u"Abbrechen"}},
        {"Copy", {u"Copy", u"Kopieren"}},
        {"Paste", {u"Paste", u"Einfügen"}}};
    auto it = texts.find(key);
    // An unknown key is "no text", which differs from a known key whose text happens to be empty.
    if (it == texts.end()) return std::nullopt;
    return german ? it->second.second : it->second.first;
  }
};

// Fixture for all the tests here. It installs a localizer of its own for each test and shares the
// application, the run loop and its virtual clock with the others.
class Dialogs : public ::testing::Test {
 protected:
  // Runs once per suite, and again for the suite of the derived fixture. The virtual clock belongs
  // to the main run loop and isn't set back between tests, so tests must measure from pk::Now()
  // and not assume a starting time.
  static void SetUpTestSuite() {
    pk::test::UseOffscreenPlatform();
    pk::RunLoop::Main().UseVirtualClock(kNsPerSecond);
  }
  // Hands over a bare pointer to a member. Googletest builds a new fixture for each test, so the
  // language is English again at every start.
  void SetUp() override { UI::SetUiLocalizer(&lang); }
  // The localizer pointer is cleared while `lang` still exists. Answers left queued by a failed
  // test are dropped too, or they could answer a dialog of the next one.
  void TearDown() override {
    UI::SetUiLocalizer(nullptr);
    pk::test::ClearModalAnswers();
  }
  TwoLanguages lang;
};

// ---- Localising cells and fields ----

TEST_F(Dialogs, CellsColumnsAndFieldsTakeTheirIdentifiersText) {
  struct Case {
    std::string identifier;
    std::u16string expected;
  };
  const std::string longId(10000, 'k');
  // A "_duplicate" ending, with or without a number, is cut off before the lookup:
  // "Key_duplicate3" asks for "Key". An identifier that finds no text gives an empty title, not
  // the "from file" one, and that holds for over-long and non-UTF-8 identifiers as well.
  const Case cases[] = {
      {"ButtonOpenCaption_duplicate2", u"Open"},
      {"ButtonOpenCaption", u"Open"},
      {"Key_duplicate3", u"Key text"},
      {"NoSuchKey", u""},
      {"boom", u""},
      {longId, u""},
      {"\xff\xfe_duplicate", u""},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters, or the 10,000-character identifier would flood a failure message.
    SCOPED_TRACE(c.identifier.substr(0, 40));
    EXPECT_EQ(UI::CustomNSButtonCell::FromInterface({}, c.identifier, u"from file")->Title(), c.expected);
    EXPECT_EQ(UI::CustomNSTableColumn::FromInterface(c.identifier, u"from file")->HeaderTitle(), c.expected);
    EXPECT_EQ(UI::CustomNSTextField::FromInterface({}, c.identifier)->CellTitle(), c.expected);
  }
  // No identifier: the interface's title stays.
  EXPECT_EQ(UI::CustomNSButtonCell::FromInterface({}, "", u"from file")->Title(), u"from file");
  auto column = UI::CustomNSTableColumn::FromInterface("", u"from file");
  // An explicit call must keep the interface's title too, not just the construction.
  column->localize();
  EXPECT_EQ(column->HeaderTitle(), u"from file");
  // Other exceptions than the platform's pass on.
  struct Failing : UI::UiLocalizer {
    std::optional<std::u16string> localizingNameForKey(const std::string&) override {
      throw std::runtime_error("other");
    }
  } failing;
  // Replaces the fixture's localizer for the rest of this test.
  UI::SetUiLocalizer(&failing);
  EXPECT_THROW(UI::LocalizingTextForIdentifier("ButtonOpenCaption"), std::runtime_error);
}

// ---- The page-number formatter ----

TEST_F(Dialogs, PageNumbersAreWholeNumbersAndRefusalsBeep) {
  // The formatter has two entry points with different rules: GetObjectValue judges finished text,
  // IsPartialStringValid judges text still being typed. Both beep once for each refusal.
  auto f = UI::_PNTF_Formatter::Create();
  pk::Application* app = pk::Application::Shared();
  struct Case {
    std::u16string text;
    bool finished;  // GetObjectValue's answer
    bool partial;   // IsPartialStringValid's answer
    int value;
  };
  // Blanks around a number are accepted, blanks inside it are not, and zero is refused. The lone
  // surrogate checks that malformed UTF-16 is refused like other non-numbers. The row with value
  // -7 is accepted as finished text but stores nothing.
  const Case cases[] = {
      {u"12", true, true, 12}, {u"0", false, false, 0}, {u"12a", false, false, 0},
      {u"", true, false, -7},  {u" 7 ", true, true, 7}, {u"1 2", false, false, 0},
      {u"\xd800", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(pk::UTF8(c.text));
    // A marker the formatter would not produce. If it is still there after a success, the output
    // was left alone.
    std::any value = -7;
    std::u16string error;
    // The count belongs to the shared application and only its change means something, so it is
    // read again before each call that is checked.
    unsigned beeps = app->BeepCount();
    EXPECT_EQ(f->GetObjectValue(&value, c.text, &error), c.finished);
    if (c.finished) {
      ASSERT_NE(std::any_cast<int>(&value), nullptr);
      EXPECT_EQ(std::any_cast<int>(value), c.value);
      EXPECT_EQ(app->BeepCount(), beeps);
    } else {
      EXPECT_EQ(error, u"Couldn\u2019t convert string [" + c.text + u"] to unsigned integer");
      EXPECT_EQ(app->BeepCount(), beeps + 1);
    }
    // Both outputs start afresh here, so that the beep and the error text of the first call can't
    // satisfy the checks on the second.
    beeps = app->BeepCount();
    error.clear();
    EXPECT_EQ(f->IsPartialStringValid(c.text, nullptr, &error), c.partial);
    EXPECT_EQ(app->BeepCount(), beeps + (c.partial ? 0 : 1));
    EXPECT_EQ(error.empty(), c.partial);
  }
  EXPECT_EQ(f->StringForObjectValue(std::any(12)), u"12");
  // The int is printed as an unsigned 32-bit number: -1 becomes 2^32 - 1 = 4294967295.
  EXPECT_EQ(f->StringForObjectValue(std::any(-1)), u"4294967295");
  // A value holding another type than int gives no text, even when its content looks like a
  // number.
  EXPECT_EQ(f->StringForObjectValue(std::any(std::string("12"))), std::nullopt);
  // No error out: the beep still sounds.
  const unsigned beeps = app->BeepCount();
  EXPECT_FALSE(f->GetObjectValue(nullptr, u"x", nullptr));
  EXPECT_EQ(app->BeepCount(), beeps + 1);
}

// ---- Context menus, documents, view states ----

struct PointerAt : UI::ContextMenu {
  // A fixed pointer position in place of the real one, which makes the expected frame computable.
  pk::Point at{500, 400};
  pk::Point MouseLocationInScreen() const override { return at; }
};

// Calls WillOpen and DidClose directly, so the frame bookkeeping is tested without popping a menu
// up.
TEST_F(Dialogs, AnOpenMenuKnowsWhereItIsOnScreen) {
  auto menu = ui::Ref<PointerAt>::Adopt(new PointerAt());
  menu->AddItemWithTitle(u"Stale", ui::Selector("stale:"), u"");
  menu->initialize();
  EXPECT_EQ(menu->NumberOfItems(), 0) << "initialize empties the menu";
  EXPECT_EQ(menu->Delegate(), menu.get());
  menu->AddItemWithTitle(u"Copy", ui::Selector("copy:"), u"");
  menu->AddItemWithTitle(u"Paste", ui::Selector("paste:"), u"");
  // The size is taken after both items are in, because the expected frame is worked out from it.
  const pk::Size size = menu->GetSize();
  // With a height of zero the origin check below would pass even if the height were never
  // subtracted.
  ASSERT_GT(size.height, 0);
  menu->WillOpen();
  const pk::Rect open = menu->frameInScreen();
  EXPECT_EQ(open.origin.x, 500);
  // Screen coordinates grow upwards and the origin is the lower left corner. A menu hanging down
  // from the pointer at y 400 therefore starts at 400 minus its height.
  EXPECT_EQ(open.origin.y, 400 - size.height);
  EXPECT_EQ(open.size.width, size.width);
  EXPECT_EQ(open.size.height, size.height);
  menu->DidClose();
  // A closed menu answers an empty frame, not the last one it had.
  EXPECT_EQ(menu->frameInScreen().size.width, 0);
  EXPECT_EQ(menu->frameInScreen().origin.x, 0);
  // Items go by their key's text; adding by key adds nothing.
  menu->addMenuItemWithLocalizingKey("Copy", ui::Selector("copy:"), "c", nullptr);
  EXPECT_EQ(menu->NumberOfItems(), 2);
  menu->deleteMenuItemWithTitle("Copy");
  // A key without a text must not remove anything: the count goes from 2 to 1 through the "Copy"
  // line alone.
  menu->deleteMenuItemWithTitle("NoSuchKey");
  ASSERT_EQ(menu->NumberOfItems(), 1);
  EXPECT_EQ(menu->ItemAtIndex(0)->Title(), u"Paste");

  auto item = UI::ContextMenuUpdatingObject::objectWith("Copy", ui::Selector("copy:"), "c", nullptr);
  EXPECT_EQ(item->localizingKey(), "Copy");
  EXPECT_EQ(item->action().Name(), "copy:");
  EXPECT_EQ(item->keyEquivalent(), "c");
}

// The two directions differ: writing returns no data, while reading returns true and still fills
// in the error. A caller can't tell from the read result alone that nothing was loaded.
TEST_F(Dialogs, TheBlankDocumentReportsNotImplementedBothWays) {
  auto doc = UI::BlankFlangeNSDocument::Create();
  ui::Ref<pk::Error> error;
  EXPECT_FALSE(doc->DataOfType("pdf", &error).has_value());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Domain(), "NSOSStatusErrorDomain");
  EXPECT_EQ(error->Code(), -4);
  // Emptied so that the error of the write can't stand in for the one the read has to set.
  error = {};
  EXPECT_TRUE(doc->ReadFromData({1, 2}, "pdf", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code(), -4);
  // The error output is optional; null must be accepted.
  EXPECT_TRUE(doc->ReadFromData({}, "pdf", nullptr));
  EXPECT_FALSE(UI::BlankFlangeNSDocument::AutosavesInPlace());
  auto mode = UI::ViewStateMode::initWithMode(1);
  mode->setMode(3);
  EXPECT_EQ(mode->getMode(), 3);
}

// ---- Modal dialogs and message boxes ----

TEST_F(Dialogs, TheDialogControllerRunsModallyUntilCloseDialog) {
  auto w = UI::CustomMessageBoxWindow::Create({{100, 100}, {200, 100}});
  // The title checked next shows that the window has its localised caption before the dialog runs,
  // which AnswerModal needs to find it.
  auto controller = UI::CustomDialogWindowController::initWithWindow(w.get());
  EXPECT_EQ(w->Title(), "Message");
  bool wasModal = false;
  // Queued beforehand because showModalDialog doesn't return until the dialog is closed. The
  // callback runs inside that call, so the locals it captures by reference are still alive.
  pk::test::AnswerModal("Message", [&](pk::Window* shown) {
    wasModal = pk::Application::Shared()->ModalWindow() == shown && shown->IsVisible();
    EXPECT_TRUE(pk::SendAction(ui::Selector("closeDialog:"), controller.get(), nullptr));
  });
  controller->showModalDialog(nullptr);
  // Set only inside the callback, so this also fails when the answer never ran.
  EXPECT_TRUE(wasModal);
  EXPECT_FALSE(w->IsVisible());
  // Zero means the queued answer was used up, so no other dialog can receive it.
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
}

// Keeps the controller alive along with the window, which is only a bare pointer obtained from it.
struct Shown {
  ui::Ref<UI::CustomDialogWindowController> controller;
  pk::Window* window = nullptr;
};

// Creates the controller by interface name and asks for its window at once, so that tests can fill
// the window in before it is shown.
Shown Load(const std::string& interface) {
  Shown s;
  s.controller = UI::CustomDialogWindowController::initWithWindowNibName(interface);
  s.window = s.controller->GetWindow();
  return s;
}

TEST_F(Dialogs, MessageBoxesAnswerTheirButtonsAndTheCloseButton) {
  {
    Shown s = Load(UI::kMessageBoxInterface);
    // The cast checks that the interface builds the intended class and not just some window.
    // Stopping on null keeps the lines below from dereferencing it.
    auto* box = dynamic_cast<UI::CustomMessageBoxWindow*>(s.window);
    ASSERT_NE(box, nullptr);
    box->initilizeWithValue(nullptr);
    EXPECT_EQ(box->messageLabel()->StringValue(), u"") << "a missing message leaves the label empty";
    const std::u16string message = u"Saved.";
    box->initilizeWithValue(&message);
    EXPECT_EQ(box->messageLabel()->StringValue(), message);
    // The answer is found by window title and button title, both localised texts. A changed
    // caption in the test's table has to be changed here as well.
    pk::test::AnswerAlert("Message", "OK");
    s.controller->showModalDialog(nullptr);
    EXPECT_FALSE(box->IsVisible());
    EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
  }
  struct YesNo {
    const char* press;  // a button's title, or null for the close button
    bool expected;
  };
  for (const YesNo& c : {YesNo{"Yes", true}, YesNo{"No", false}, YesNo{nullptr, false}}) {
    SCOPED_TRACE(c.press ? c.press : "close button");
    Shown s = Load(UI::kYesNoBoxInterface);
    auto* box = dynamic_cast<UI::CustomMessageBoxYesNoWindow*>(s.window);
    ASSERT_NE(box, nullptr);
    // Set to true first, so that the false expected after initialising proves a reset and not
    // merely a default.
    box->setIsPressYes(true);
    const std::u16string message = u"Replace it?";
    box->initilizeWithValue(&message);
    EXPECT_FALSE(box->isPressYes());
    if (c.press) {
      pk::test::AnswerAlert("Message", c.press);
    } else {
      // Undoes the reset on purpose. Had the flag stayed false, a close button that wrote "no"
      // would look the same as one that writes nothing.
      box->setIsPressYes(true);
      pk::test::AnswerModal("Message", [](pk::Window* w) { w->PerformClose(); });
    }
    s.controller->showModalDialog(nullptr);
    // For the close button the comparison is with the true set just before the run, not with the
    // row's own value.
    EXPECT_EQ(box->isPressYes(), c.press ? c.expected : true) << "the close button answers nothing itself";
    EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
  }
  struct Text {
    const char* press;
    std::u16string expected;
  };
  for (const Text& c : {Text{"OK", u"typed"}, Text{"Cancel", u""}, Text{nullptr, u""}}) {
    SCOPED_TRACE(c.press ? c.press : "close button");
    Shown s = Load(UI::kTextBoxInterface);
    auto* box = dynamic_cast<UI::CustomMessageBoxWithTextField*>(s.window);
    ASSERT_NE(box, nullptr);
    const std::u16string message = u"Name?";
    // The second argument is null here, and the input field is expected to start empty.
    box->initilizeWithMessage(&message, nullptr);
    EXPECT_EQ(box->inputTextField()->StringValue(), u"");
    pk::test::AnswerModal("Message", [&](pk::Window* w) {
      // Typed in all three cases, so Cancel and the close button have something to discard.
      box->inputTextField()->SetStringValue(u"typed");
      if (c.press) {
        EXPECT_TRUE(pk::test::PressButtonTitled(w, c.press));
      } else {
        w->PerformClose();
      }
    });
    s.controller->showModalDialog(nullptr);
    // This is the accepted input, not the field's content: "typed" comes back after OK, and
    // nothing comes back otherwise.
    EXPECT_EQ(box->getInpuText(), c.expected);
    EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
  }
}

// This localizer answers "no text" for every key, even one the fixture's own table knows, such as
// "Key". The result has to be an empty title and not the raw key.
TEST_F(Dialogs, WithoutALocalizerTitlesAreEmpty) {
  struct None : UI::UiLocalizer {
    std::optional<std::u16string> localizingNameForKey(const std::string&) override { return std::nullopt; }
  } none;
  UI::SetUiLocalizer(&none);
  auto w = UI::CustomMessageBoxYesNoWindow::Create({{0, 0}, {100, 100}});
  EXPECT_EQ(w->Title(), "");
  EXPECT_EQ(UI::CustomNSTextField::FromInterface({}, "Key")->CellTitle(), u"");
}

// Builds a key press with Command held. The same text is passed twice, once as the characters and
// once as the characters without modifiers.
pk::Event CommandKey(pk::Window* w, uint16_t code, const char16_t* ch) {
  return pk::Event::KeyEvent(pk::EventType::KeyDown, {}, pk::kCommandKeyMask, 0, w, ch, ch, false, code);
}

// The field handles shortcuts only through its current editor. The order of steps matters: outside
// editing nothing is taken, SelectText starts editing, and the later checks act on that editor's
// text and undo history.
TEST_F(Dialogs, TheDialogFieldTakesTheEditingKeysWhileItEdits) {
  auto w = pk::Window::Create({{100, 100}, {300, 100}});
  auto field = ui::Ref<UI::CopyPasteNSTextField>::Adopt(new UI::CopyPasteNSTextField({{10, 10}, {200, 24}}));
  w->ContentView()->AddSubview(field.get());
  // The field has to be in a window that takes the keyboard before it can start editing.
  w->MakeKeyAndOrderFront();
  // Not editing: nothing is taken.
  EXPECT_FALSE(field->PerformKeyEquivalent(CommandKey(w.get(), kKeyV, u"v")));

  field->SelectText();
  ASSERT_NE(field->CurrentEditor(), nullptr);
  pk::TextView* editor = field->CurrentEditor();
  // The expected value says whether the field took the key. A refused key is left for others, so
  // false is the right answer when there is nothing to act on.
  struct Case {
    uint16_t code;
    const char16_t* ch;
    bool expected;
  };
  // An empty field: nothing selected, nothing to undo.
  for (const Case& c : {Case{kKeyC, u"c", false}, Case{kKeyX, u"x", false}, Case{kKeyZ, u"z", false},
                        Case{kKeyA, u"a", false}, Case{kKeyV, u"v", true}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(field->PerformKeyEquivalent(CommandKey(w.get(), c.code, c.ch)), c.expected);
  }
  // Without Command, or a key up: never.
  pk::Event plain = CommandKey(w.get(), kKeyV, u"v");
  // Each of these two events differs in a single property from the paste that was accepted above,
  // so only that property can cause the refusal.
  plain.modifierFlags = 0;
  EXPECT_FALSE(field->PerformKeyEquivalent(plain));
  pk::Event up = CommandKey(w.get(), kKeyV, u"v");
  up.type = pk::EventType::KeyUp;
  EXPECT_FALSE(field->PerformKeyEquivalent(up));

  // Text selected: copy and cut go through the clipboard, paste brings
  // it back, and what was done can be undone.
  editor->SetString(u"hello");
  // Start 0 and length 5 cover all of "hello". Setting the string has already replaced whatever
  // the earlier paste left in the field.
  editor->SetSelectedRange({0, 5});
  EXPECT_TRUE(field->PerformKeyEquivalent(CommandKey(w.get(), kKeyC, u"c")));
  EXPECT_EQ(editor->String(), u"hello");
  EXPECT_TRUE(field->PerformKeyEquivalent(CommandKey(w.get(), kKeyX, u"x")));
  EXPECT_EQ(editor->String(), u"");
  // Cut has emptied the field, so two pastes give the word twice. One undo then takes back only
  // the second paste and leaves "hello".
  EXPECT_TRUE(field->PerformKeyEquivalent(CommandKey(w.get(), kKeyV, u"v")));
  EXPECT_TRUE(field->PerformKeyEquivalent(CommandKey(w.get(), kKeyV, u"v")));
  EXPECT_EQ(editor->String(), u"hellohello");
  EXPECT_TRUE(field->PerformKeyEquivalent(CommandKey(w.get(), kKeyZ, u"z")));
  EXPECT_EQ(editor->String(), u"hello");
  w->Close();
}

// ---- The default-application prompt ----

TEST_F(Dialogs, TheDefaultApplicationPromptAnswersItsButtons) {
  struct Case {
    // How often the check box is pressed. Two presses leave it unticked, so the row with 2 expects
    // showAgain true; one press ticks it and gives false.
    int checks;
    const char* press;  // null: the close button
    bool showAgain, makeDefault;
  };
  const Case cases[] = {
      {2, "Yes", true, true}, {1, "No", false, false}, {0, "Yes", true, true},
      {1, "Yes", false, true}, {1, nullptr, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.checks) + (c.press ? c.press : " close"));
    Shown s = Load(UI::kDefaultAppInterface);
    auto* prompt = dynamic_cast<UI::AllowOrloAsDefaultToOpenPDFWindow*>(s.window);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->Title(), "Default application");
    // What the caller had: the close button must leave it.
    UI::DefaultAppDialogAnswer answer{true, false};
    // The dialog writes into this variable through the pointer, so it has to outlive the modal
    // run.
    prompt->initilizeWithValue(&answer);
    pk::test::AnswerModal("Default application", [&](pk::Window* w) {
      // The box is pressed before the answering button, which ends the dialog. In the last row it
      // is ticked and the window then closed, and the tick must have no effect.
      for (int i = 0; i < c.checks; ++i) EXPECT_TRUE(pk::test::PressButtonTitled(w, "Do not show again"));
      if (c.press) {
        EXPECT_TRUE(pk::test::PressButtonTitled(w, c.press));
      } else {
        w->PerformClose();
      }
    });
    s.controller->showModalDialog(nullptr);
    EXPECT_EQ(answer.showAgain, c.showAgain);
    EXPECT_EQ(answer.makeDefault, c.makeDefault);
  }
}

// Adds private XDG folders to the fixture, so that reading and changing default applications stays
// away from the user's own settings.
class DefaultApplication : public Dialogs {
 protected:
  void SetUp() override {
    // The base goes first, and the folders must exist before a test first asks for the shared
    // helper.
    Dialogs::SetUp();
    folders = std::make_unique<wkt::XdgFolders>("wk-xdg");
    config = folders->config;
  }
  void TearDown() override {
    // The helper outlives a single test unless it is released. Dropping it here gives the next
    // test a new one that starts with that test's folders.
    folders.reset();
    UI::LaunchServicesHelper::releaseSharedLaunchServicesHelper();
    Dialogs::TearDown();
  }
  static void Write(const fs::path& p, const std::string& text) { wkt::XdgFolders::Write(p, text); }
  static std::string Read(const fs::path& p) { return wkt::XdgFolders::Read(p); }
  static std::string XdgDefault(const std::string& type) { return wkt::XdgFolders::XdgDefault(type); }
  std::unique_ptr<wkt::XdgFolders> folders;
  fs::path config;
};

TEST_F(DefaultApplication, SettingAndGivingBackTheDefaultOfAnExtension) {
  UI::LaunchServicesHelper* helper = UI::LaunchServicesHelper::sharedLaunchServicesHelper();
  EXPECT_EQ(helper, UI::LaunchServicesHelper::sharedLaunchServicesHelper());
  // The extension is given in capitals here and in small letters further down; both have to lead
  // to the same type.
  EXPECT_EQ(helper->utiForFileExtension("PDF"), "application/pdf");
  EXPECT_FALSE(helper->isOrloPDFSetAsDefaultApplicationForFileExtension("PDF"));
  // An entry for another type, put there so the test can show that setting and removing our own
  // leaves it in place.
  Write(config / "mimeapps.list", "[Default Applications]\ntext/plain=org.example.Editor.desktop\n");

  ASSERT_TRUE(helper->setOrloPDFAsDefaultApplicationForFileExtension("PDF"));
  // Asks through the test support as well as through the helper, so the result doesn't rest on the
  // helper's own reading of what it wrote.
  EXPECT_EQ(XdgDefault("application/pdf"), "orlopdf.desktop");
  EXPECT_TRUE(helper->isOrloPDFSetAsDefaultApplicationForFileExtension("PDF"));
  EXPECT_EQ(helper->getAppAsDefaultApplicationForFileExtension("pdf"), UI::LaunchServicesHelper::OwnIdentifier());

  // Given back to the desktop's own default: our line goes, others stay.
  ASSERT_TRUE(helper->setAppAsDefaultApplicationForFileExtension("com.apple.preview", "PDF"));
  const std::string list = Read(config / "mimeapps.list");
  EXPECT_EQ(list.find("orlopdf.desktop"), std::string::npos) << list;
  EXPECT_NE(list.find("text/plain=org.example.Editor.desktop"), std::string::npos) << list;
  EXPECT_FALSE(helper->isOrloPDFSetAsDefaultApplicationForFileExtension("PDF"));

  // An extension without a type.
  EXPECT_EQ(helper->utiForFileExtension("nosuchextension42"), "");
  EXPECT_EQ(helper->getAppAsDefaultApplicationForFileExtension("nosuchextension42"), std::nullopt);
  EXPECT_FALSE(helper->isOrloPDFSetAsDefaultApplicationForFileExtension("nosuchextension42"));
  // Setting reports failure when there is no type to set a default for.
  EXPECT_FALSE(helper->setOrloPDFAsDefaultApplicationForFileExtension("nosuchextension42"));
}

TEST_F(DefaultApplication, ADamagedListAnswersNoDefault) {
  // An unclosed section header, bytes that aren't UTF-8, empty list entries and embedded zero
  // bytes, all in one file.
  static const char damaged[] = "[Default Applications\napplication/pdf=\xff\xfe;;;\n\0\0garbage";
  // The length is passed because the text contains zero bytes; a string built from the bare
  // pointer would stop at the first. The 1 takes off the literal's own terminator.
  Write(config / "mimeapps.list", std::string(damaged, sizeof damaged - 1));
  UI::LaunchServicesHelper* helper = UI::LaunchServicesHelper::sharedLaunchServicesHelper();
  EXPECT_FALSE(helper->isOrloPDFSetAsDefaultApplicationForFileExtension("PDF"));
  EXPECT_FALSE(helper->isAppSetAsDefaultApplicationForFileExtension("", "PDF"));
}

// ---- Separate panel windows ----

struct ShowStates : UI::PanelSeparateWindowBaseDelegate {
  // Keeps every notification in order, so a missing, doubled or swapped one shows up.
  std::vector<bool> told;
  void showStateChange(bool shown) override { told.push_back(shown); }
};

// A view that counts how often it is told to localise itself.
struct Localizing : pk::View, UI::LocalizeDelegate {
  explicit Localizing(pk::Rect r) : pk::View(r) {}
  int calls = 0;
  void localize() override { ++calls; }
};

// Follows a panel from creation through initialising, a language change and showing, with one
// subview directly in its content view and one a level deeper.
TEST_F(Dialogs, ASeparatePanelTitlesItselfAndTellsItsDelegate) {
  auto panel = UI::PanelSeparateWindowBase::initWithRect({{0, 0}, {750, 300}}, "ButtonAttachmentsCaption");
  EXPECT_TRUE(panel->IsPanel());
  EXPECT_FALSE(panel->BecomesKeyOnlyIfNeeded());
  EXPECT_TRUE(panel->CanBecomeKeyWindow());
  // Masked to two bits, so other style flags don't matter, but both of these must be set.
  EXPECT_EQ(panel->StyleMask() & (pk::kTitledWindowMask | pk::kClosableWindowMask),
            pk::kTitledWindowMask | pk::kClosableWindowMask);
  auto direct = ui::Ref<Localizing>::Adopt(new Localizing({{0, 0}, {10, 10}}));
  auto nested = ui::Ref<Localizing>::Adopt(new Localizing({{0, 0}, {5, 5}}));
  panel->ContentView()->AddSubview(direct.get());
  direct->AddSubview(nested.get());

  // Makes the reset in initialize visible; without this line the false below could be just the
  // starting value.
  panel->_setIsShown(true);
  panel->initialize();
  EXPECT_FALSE(panel->isShown());
  EXPECT_EQ(panel->Title(), "Attachments");
  lang.german = true;
  panel->localize();
  // Window titles are UTF-8, where the "ä" of the German text is the two bytes C3 A4.
  EXPECT_EQ(panel->Title(), "Anh\xc3\xa4nge");
  // The count runs from before initialize, so it covers the first titling and the language change
  // together.
  EXPECT_EQ(direct->calls, 2);
  EXPECT_EQ(nested->calls, 0) << "only direct subviews are re-localised";

  panel->_setIsShown(true);
  EXPECT_TRUE(panel->isShown());
  ShowStates states;
  // Set after the panel was already marked as shown, and that earlier change isn't reported
  // afterwards. The two calls that follow give exactly false, then true.
  panel->setPanelSeparateWindowBaseDelegate(&states);
  panel->_setIsShown(false);
  panel->_setIsShown(true);
  EXPECT_EQ(states.told, (std::vector<bool>{false, true}));
  EXPECT_EQ(UI::PanelsUIHelper::getRectAttachmentsPanel().width, 750);
  EXPECT_EQ(UI::PanelsUIHelper::getRectCommentsPanel().width, 400);
  panel->Close();
}

// RunModalForWindow returns only once the modal run ends. If closing the panel didn't end it, this
// test would hang rather than fail.
TEST_F(Dialogs, APanelClosedWhileModalEndsTheRun) {
  auto panel = UI::PanelSeparateWindowBase::initWithRect({{0, 0}, {300, 200}}, "ButtonAttachmentsCaption");
  // Gives the panel the title "Attachments", by which the queued answer finds it.
  panel->initialize();
  pk::test::AnswerModal("Attachments", [](pk::Window* w) { w->Close(); });
  pk::Application::Shared()->RunModalForWindow(panel.get());
  EXPECT_TRUE(panel->IsClosed());
  EXPECT_EQ(pk::Application::Shared()->ModalWindow(), nullptr);
}

// ---- The reminder ----

// Runs the dates from the run loop's virtual clock: day 0 is `start`.
struct VirtualCalendar {
  explicit VirtualCalendar(std::chrono::year_month_day start) : start_(std::chrono::sys_days(start)) {
    // The clock carries on from earlier tests, so day 0 is whatever time it shows now.
    origin_ = pk::Now();
    UI::Reminder::SetToday([this] {
      // The division rounds down, so the date changes exactly 24 virtual hours after the start and
      // not before.
      const auto days = std::chrono::days(long((pk::Now() - origin_) / kNsPerDay));
      // Adding to a day count and converting back lets the library handle month ends and leap
      // years: 28 February 2028 plus one day is the 29th.
      const std::chrono::year_month_day d{start_ + days};
      return UI::CalendarDate{int(d.year()), int(unsigned(d.month())), int(unsigned(d.day()))};
    });
  }
  // The date callback holds `this`, so it has to be taken out before the object goes.
  ~VirtualCalendar() { UI::Reminder::SetToday({}); }
  // Runs the loop to the given day's noon.
  void RunTo(std::chrono::year_month_day day) {
    // Noon lies half a day from either date change. From 25 March to 1 April that is 7 x 24 + 12 =
    // 180 hours after the start. The loop then repeats because a single run may return before the
    // deadline.
    const uint64_t t = origin_ + uint64_t((std::chrono::sys_days(day) - start_).count()) * kNsPerDay + kNsPerDay / 2;
    while (pk::Now() < t) pk::RunLoop::Main().RunMode(pk::kDefaultMode, t);
  }
  std::chrono::sys_days start_;
  uint64_t origin_;
};

// A command that counts its runs, with a manager that runs it.
struct CountingCommand;
// Only ExecuteCommand does anything here: it passes the call straight to the command. The rest
// exists to satisfy the interface.
struct Manager : UI::CommandManagerMac {
  void InitializeWithContext(const UI::CommandInitializeContext*) override {}
  ui::Ref<ui::Object> ExecuteCommandByClassName(uint32_t, void*) override { return {}; }
  ui::Ref<ui::Object> ExecuteCommand(UI::CommandMac* command, void* param) override {
    return command->ExecuteCommandWithParam(param);
  }
  void NotifyCommandsOnFinishExecuting(UI::CommandMac*) override {}
  void ReinitializeAllCommands() override {}
  void ReleaseAllCommands() override {}
  UI::CommandMac* CommandByClassName(uint32_t) override { return nullptr; }
  void AddCommand(UI::CommandMac*, uint32_t) override {}
  bool AddObserver(ui::Object*, uint32_t) override { return false; }
  bool RemoveObserver(ui::Object*, uint32_t) override { return false; }
};

struct CountingCommand : UI::CommandMac {
  Manager* manager = nullptr;
  // Optional; tests that leave it null skip the question asked during a run. It is a bare pointer,
  // as is the manager, so both must outlive the command's use of them.
  UI::Reminder* reminder = nullptr;
  int runs = 0;
  // Starts as true, so a later false proves that the command ran and found the reminder already
  // disarmed. Asking from inside the run also shows that the reminder can be called back at that
  // moment.
  bool armedWhileRunning = true;
  void InitializeWithContext(const UI::CommandInitializeContext*, UI::CommandManagerMac*) override {}
  void Initialize() override {}
  void Deinitialize() override {}
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    ++runs;
    // The reminder's lock is free again here.
    if (reminder) armedWhileRunning = reminder->needRemind();
    return {};
  }
  void OnCommandExecutingFinished(UI::CommandMac*) override {}
  void NotifySubscribersOnStateChange(ui::Object*) override {}
  void NotifySubscribersOnViewStateChange(ui::Object*) override {}
  bool IsOnOff() const override { return false; }
  // Gives whoever holds the command a way to its manager, and so to ExecuteCommand.
  UI::CommandManagerMac* GetParentCommandManager() const override { return manager; }
  ui::NotificationCenter* GetNotificationCenter() const override { return nullptr; }
  bool IsEnabled() const override { return true; }
  void SetIsEnabled(bool) override {}
  bool IsDominating() const override { return false; }
  void SetIsDominating(bool) override {}
  int32_t GetViewStateMode() const override { return 1; }
  void SetViewStateMode(int32_t) override {}
  ui::Ref<UI::CommandMac> Copy() const override { return {}; }
};

struct RemindObserver : ui::Object {
  static const ui::Class* Cls() {
    // Built once on first use and kept for the whole program. The static pointer still refers to
    // it at exit, so it doesn't count as a leak.
    static const ui::Class* cls = new ui::Class(
        "RemindObserver", ui::Object::RootClass(),
        {{ui::Selector(UI::kOnRemind), "v@:", [](ui::Object* self, ui::Invocation&) {
            ++static_cast<RemindObserver*>(self)->told;
          }}});
    return cls;
  }
  // Passing the class to the base lets a notification sent by selector find the handler above.
  RemindObserver() : ui::Object(Cls()) {}
  int told = 0;
};

using std::chrono::April;
using std::chrono::February;
using std::chrono::January;
using std::chrono::March;
using std::chrono::June;
using std::chrono::year;

TEST_F(Dialogs, TheReminderFiresOnceTheDaysHavePassed) {
  struct Case {
    // quietThrough is the last day without a reminder and fires is the day after it. Testing both
    // sides pins down the exact day.
    std::chrono::year_month_day armed, quietThrough, fires;
  };
  // The period is 7 days and the reminder comes once more than that has passed. From 25 March, 1
  // April is day 7 and quiet, 2 April is day 8 and fires. From 28 February, day 8 is 7 March in
  // 2028 but 8 March in 2027.
  const Case cases[] = {
      {year{2027} / March / 25, year{2027} / April / 1, year{2027} / April / 2},
      // February of a leap year counts 29 days.
      {year{2028} / February / 28, year{2028} / March / 6, year{2028} / March / 7},
      {year{2027} / February / 28, year{2027} / March / 7, year{2027} / March / 8},
      // Counted by the calendar across month ends.
      {year{2027} / January / 25, year{2027} / February / 1, year{2027} / February / 2},
  };
  for (const Case& c : cases) {
    // The date as one number, for example 20270325, to name the failing row.
    SCOPED_TRACE(int(c.armed.year()) * 10000 + int(unsigned(c.armed.month())) * 100 + int(unsigned(c.armed.day())));
    // Must come before the reminder, since arming one takes the current date. Locals are destroyed
    // in reverse order, so the reminder goes before the command, the manager and the calendar.
    VirtualCalendar calendar(c.armed);
    Manager manager;
    auto command = ui::Ref<CountingCommand>::Adopt(new CountingCommand());
    command->manager = &manager;
    auto reminder = UI::Reminder::initWithCommand(command.get(), true);
    command->reminder = reminder.get();
    auto observer = ui::Ref<RemindObserver>::Adopt(new RemindObserver());
    reminder->addObserver(observer.get());
    EXPECT_TRUE(reminder->HasTimer());
    calendar.RunTo(c.quietThrough);
    EXPECT_EQ(command->runs, 0);
    EXPECT_TRUE(reminder->needRemind());
    calendar.RunTo(c.fires);
    EXPECT_EQ(command->runs, 1);
    EXPECT_EQ(observer->told, 1);
    EXPECT_FALSE(command->armedWhileRunning);
    EXPECT_FALSE(reminder->HasTimer());
    // Fired once: later checks do nothing until armed again.
    reminder->checkDate();
    EXPECT_EQ(command->runs, 1);
    reminder->removeObserver(observer.get());
  }
}

// Checks the date directly, without waiting for a timer, on a reminder restored from text.
TEST_F(Dialogs, TheReminderCountsByTheCalendarOnAFirstLateCheck) {
  // Armed 25 January, the first check on 1 March: 35 days.
  VirtualCalendar calendar(year{2027} / March / 1);
  Manager manager;
  auto command = ui::Ref<CountingCommand>::Adopt(new CountingCommand());
  command->manager = &manager;
  // A sign for armed or not, then month and day. The text has no year in it.
  const std::string text = "+_01_25";
  auto reminder = UI::Reminder::initWithString(&text, command.get());
  reminder->checkDate();
  EXPECT_EQ(command->runs, 1);
  // Firing changes only the sign; the date it was armed on remains in the text.
  EXPECT_EQ(reminder->toString(), "-_01_25");
}

// Text goes in, state and text come out, and then one check is made against a fixed today of 1
// June 2027.
TEST_F(Dialogs, ReminderTextsReadBackAndBadOnesNeverFire) {
  VirtualCalendar calendar(year{2027} / June / 1);
  Manager manager;
  auto command = ui::Ref<CountingCommand>::Adopt(new CountingCommand());
  command->manager = &manager;
  EXPECT_FALSE(UI::Reminder::initWithString(nullptr, command.get()));
  struct Case {
    std::string text;
    bool armed, timer;
    std::string back;
    int runs;
  };
  // From 17 May to 1 June is 15 days, more than 7, so that row runs once. Letters in place of
  // numbers leave the reminder armed with a timer and are written back unchanged, but no check
  // fires. A missing day comes back as an empty last part.
  const Case cases[] = {
      {"-_03_25", false, false, "-_03_25", 0},
      {"+_05_17", true, true, "+_05_17", 1},
      {"+_ab_cd", true, true, "+_ab_cd", 0},
      {"+_1", true, true, "+_1_", 0},
      {"", false, false, "-__", 0},
      {"+", true, true, "+__", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // One command serves all rows, so its count starts again for each.
    command->runs = 0;
    auto reminder = UI::Reminder::initWithString(&c.text, command.get());
    ASSERT_TRUE(reminder);
    EXPECT_EQ(reminder->needRemind(), c.armed);
    EXPECT_EQ(reminder->HasTimer(), c.timer);
    EXPECT_EQ(reminder->toString(), c.back);
    // Comes after the state checks, because a check that fires disarms the reminder.
    reminder->checkDate();
    EXPECT_EQ(command->runs, c.runs);
  }
  // Arming takes today; disarming keeps the timer, whose checks do nothing.
  auto reminder = UI::Reminder::initWithCommand(command.get(), false);
  // Never armed, so month and day are still zero.
  EXPECT_EQ(reminder->toString(), "-_00_00");
  EXPECT_FALSE(reminder->HasTimer());
  reminder->setNeedRemind(true);
  EXPECT_EQ(reminder->toString(), "+_06_01");
  reminder->setNeedRemind(false);
  EXPECT_TRUE(reminder->HasTimer());
  EXPECT_EQ(reminder->inDays(), 7);
  EXPECT_EQ(UI::Reminder::daysInMonth(4), 30);
  // No year is passed, so February is 28 here, although the firing test counts 29 days for 2028.
  // Month 13 isn't rejected but answers 31.
  EXPECT_EQ(UI::Reminder::daysInMonth(2), 28);
  EXPECT_EQ(UI::Reminder::daysInMonth(13), 31);
}

// The command outlives the reminder on purpose: a timer that still fired after the release would
// be counted in `runs`.
TEST_F(Dialogs, AReminderReleasedWhileDueNeverRuns) {
  VirtualCalendar calendar(year{2027} / March / 25);
  Manager manager;
  auto command = ui::Ref<CountingCommand>::Adopt(new CountingCommand());
  command->manager = &manager;
  {
    auto reminder = UI::Reminder::initWithCommand(command.get(), true);
    // Day 7, the last quiet day. The reminder is released at the end of this block, still armed.
    calendar.RunTo(year{2027} / April / 1);
  }
  // A reminder still alive would have fired on 2 April, so running past that day gives a leftover
  // timer its chance.
  calendar.RunTo(year{2027} / April / 5);
  EXPECT_EQ(command->runs, 0);
}

}  // namespace
