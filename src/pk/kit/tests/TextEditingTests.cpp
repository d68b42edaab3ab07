// Text fields edited through the window's field editor: typing, undo, the
// clipboard, the end of editing and its movement, formatters, secure
// fields, the input method's pre-edit, and the text view's commands.
#include <QClipboard>
#include <QGuiApplication>
#include <stdexcept>

#include "ControlsTestSupport.h"
#include "pk/NotificationCenter.h"
#include "pk/TextEditing.h"

using namespace pk;
using controls_test::ControlsWindow;
using controls_test::Make;

namespace {

// xkb keycodes of the US keys the tests press.
constexpr uint32_t kXkbA = 38, kXkbB = 56, kXkbC = 54, kXkbV = 55, kXkbX = 53, kXkbZ = 52, kXkb1 = 10, kXkb2 = 11;
// These are the kernel's key codes plus 8, the usual xkb offset: Return is 28 + 8 and Tab 15 + 8.
constexpr uint32_t kXkbReturn = 36, kXkbTab = 23;

// Goes to the application's Qt clipboard, the same one the editor's cut, copy and paste use, so a
// test can plant text there and look at what was copied.
void SetClipboard(const std::u16string& text) { QGuiApplication::clipboard()->setText(QString::fromStdU16String(text)); }
std::u16string Clipboard() { return QGuiApplication::clipboard()->text().toStdU16String(); }

// Two fields that name each other as the next key view, so Tab and Shift-Tab go round between
// them. The fixture also records the text notifications and the movement that ended each edit, in
// the order they were posted.
struct Fields : ControlsWindow {
  void SetUp() override {
    ControlsWindow::SetUp();
    first = Make<TextField>(Rect{{20, 240}, {200, 24}});
    second = Make<TextField>(Rect{{20, 200}, {200, 24}});
    content->AddSubview(first.get());
    content->AddSubview(second.get());
    first->SetNextKeyView(second.get());
    second->SetNextKeyView(first.get());
    token = NotificationCenter::Default().AddObserver("", nullptr, [this](const Notification& n) {
      // The observer also hears notifications about other things; those with this prefix are the
      // ones the tests count.
      if (n.Name().rfind("NSControlText", 0) != 0) return;
      notices.push_back(n.Name());
      // The end notice carries how the editing ended. A notice without the key is recorded as -1,
      // so it shows up as a mismatch instead of vanishing.
      if (n.Name() == kControlTextDidEndEditingNotification && n.UserInfo())
        movements.push_back(int(n.UserInfo()->Integer(kTextMovementKey).value_or(-1)));
    });
  }
  void TearDown() override {
    // The observer's lambda captures this fixture, so it must be gone before the fixture is.
    NotificationCenter::Default().RemoveObserver(token);
    ControlsWindow::TearDown();
  }
  // Presses the keys one after another with the same modifiers. A failed ASSERT leaves this helper
  // alone, and the calling test carries on.
  void Type(std::initializer_list<uint32_t> keys, ModifierFlags f = 0) {
    for (uint32_t k : keys) ASSERT_TRUE(test::PressKey(window.get(), "us", k, f));
  }
  size_t Count(const char* name) const { return size_t(std::count(notices.begin(), notices.end(), name)); }
  ui::Ref<TextField> first, second;
  NotificationCenter::Token token = 0;
  std::vector<std::string> notices;
  std::vector<int> movements;
};

TEST_F(Fields, TypingGoesThroughTheFieldEditorWithUndoAndTheClipboardActions) {
  ASSERT_TRUE(window->MakeFirstResponder(first.get()));
  // While a field is edited, the window's field editor sits inside it and is the first responder
  // in its place. A field without a current editor is not being edited.
  TextView* editor = first->CurrentEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(window->FirstResponder(), editor);
  EXPECT_EQ(editor, window->FieldEditor(false));
  EXPECT_TRUE(editor->IsDescendantOf(first.get()));
  EXPECT_FALSE(editor->GetUndoManager()->CanUndo());
  Type({kXkbA, kXkbB, kXkbC});
  EXPECT_EQ(first->StringValue(), u"abc");
  EXPECT_EQ(editor->SelectedRange(), (Range{3, 0}));
  EXPECT_TRUE(editor->GetUndoManager()->CanUndo());
  EXPECT_FALSE(editor->GetUndoManager()->CanRedo());
  EXPECT_EQ(Count(kControlTextDidBeginEditingNotification), 1u);
  // One notice for each key, against a single one for the beginning of the edit.
  EXPECT_EQ(Count(kControlTextDidChangeNotification), 3u);
  // undo: to the first responder takes the whole typing run back.
  EXPECT_TRUE(SendAction(ui::Selector("undo:"), nullptr, nullptr));
  // The three letters form one undo step, so a single undo empties the field and leaves nothing
  // more to undo.
  EXPECT_EQ(first->StringValue(), u"");
  EXPECT_FALSE(editor->GetUndoManager()->CanUndo());
  EXPECT_TRUE(editor->GetUndoManager()->CanRedo());
  EXPECT_TRUE(SendAction(ui::Selector("redo:"), nullptr, nullptr));
  EXPECT_EQ(first->StringValue(), u"abc");
  // Select all, cut, paste twice, copy.
  SetClipboard(u"before");
  EXPECT_TRUE(SendAction(ui::Selector("selectAll:"), nullptr, nullptr));
  EXPECT_EQ(editor->SelectedRange(), (Range{0, 3}));
  EXPECT_TRUE(SendAction(ui::Selector("cut:"), nullptr, nullptr));
  EXPECT_EQ(first->StringValue(), u"");
  EXPECT_EQ(Clipboard(), u"abc");
  EXPECT_TRUE(SendAction(ui::Selector("paste:"), nullptr, nullptr));
  EXPECT_TRUE(SendAction(ui::Selector("paste:"), nullptr, nullptr));
  // The first paste leaves the caret behind the pasted text, so the second one adds to it.
  EXPECT_EQ(first->StringValue(), u"abcabc");
  // A range is a start and a length: {1, 2} in abcabc selects the letters bc.
  editor->SetSelectedRange({1, 2});
  // Overwrites the abc from the cut, so the check below can pass only if copy really wrote.
  SetClipboard(u"other");
  EXPECT_TRUE(SendAction(ui::Selector("copy:"), nullptr, nullptr));
  EXPECT_EQ(Clipboard(), u"bc");
  // The second paste undoes by itself.
  EXPECT_TRUE(SendAction(ui::Selector("undo:"), nullptr, nullptr));
  // One undo takes back the last paste alone; the copy in between added no step of its own.
  EXPECT_EQ(first->StringValue(), u"abc");
}

TEST_F(Fields, CommandKeysTypedReachTheEditorAsActions) {
  ASSERT_TRUE(window->MakeFirstResponder(first.get()));
  Type({kXkbA, kXkbB});
  SetClipboard(u"");
  // The letter itself is not inserted: with Command held, the key becomes the select-all action.
  Type({kXkbA}, kCommandKeyMask);
  EXPECT_EQ(first->CurrentEditor()->SelectedRange(), (Range{0, 2}));
  Type({kXkbC}, kCommandKeyMask);
  EXPECT_EQ(Clipboard(), u"ab");
  Type({kXkbX}, kCommandKeyMask);
  EXPECT_EQ(first->StringValue(), u"");
  Type({kXkbV}, kCommandKeyMask);
  EXPECT_EQ(first->StringValue(), u"ab");
  // The last change was the paste, so undo goes back to the empty text the cut had left, and the
  // same key with Shift puts the paste back.
  Type({kXkbZ}, kCommandKeyMask);
  EXPECT_EQ(first->StringValue(), u"");
  Type({kXkbZ}, kCommandKeyMask | kShiftKeyMask);
  EXPECT_EQ(first->StringValue(), u"ab");
}

// Sees key equivalents before the field editor does.
class WatchingField : public TextField {
 public:
  using TextField::TextField;
  // Codes of the Command keys seen, in order, whether or not they were then swallowed.
  std::vector<uint16_t> codes;
  bool swallow = false;
  bool PerformKeyEquivalent(const Event& e) override {
    if (e.type == EventType::KeyDown && (e.modifierFlags & kCommandKeyMask)) codes.push_back(e.keyCode);
    // False passes the key on to the editor; true ends its way here.
    return swallow;
  }
};

TEST_F(Fields, AFieldSeesCommandZXCVAsCodesSixToNineBeforeItsEditor) {
  auto field = Make<WatchingField>(Rect{{20, 100}, {200, 24}});
  content->AddSubview(field.get());
  ASSERT_TRUE(window->MakeFirstResponder(field.get()));
  Type({kXkbA, kXkbB});
  Type({kXkbZ, kXkbX, kXkbC, kXkbV}, kCommandKeyMask);
  // The plain letters typed first are missing, because the field records keys with Command held
  // and no others.
  EXPECT_EQ(field->codes, (std::vector<uint16_t>{keys::kZ, keys::kX, keys::kC, keys::kV}));
  // Handled there, the editor never sees it.
  field->swallow = true;
  Type({kXkbA}, kCommandKeyMask);
  // A select-all that got through would have selected text, so an empty selection shows that the
  // editor was passed over.
  EXPECT_EQ(field->CurrentEditor()->SelectedRange().length, 0u);
}

TEST_F(Fields, ReturnTabBacktabAndAClickElsewhereEndEditingWithTheirMovements) {
  struct Case {
    uint32_t key;
    ModifierFlags flags;
    int movement;
    TextField* nextFirst;  // the field editing afterwards
  };
  ASSERT_TRUE(window->MakeFirstResponder(first.get()));
  Type({kXkbA});
  Type({kXkbTab});
  EXPECT_EQ(movements.back(), int(TextMovement::Tab));
  EXPECT_EQ(first->StringValue(), u"a");
  // Tab both ends the edit, which stores the text in the field, and moves the editor to the next
  // key view.
  EXPECT_EQ(first->CurrentEditor(), nullptr);
  ASSERT_NE(second->CurrentEditor(), nullptr);
  Type({kXkbB});
  Type({kXkbTab}, kShiftKeyMask);
  EXPECT_EQ(movements.back(), int(TextMovement::Backtab));
  EXPECT_EQ(second->StringValue(), u"b");
  ASSERT_NE(first->CurrentEditor(), nullptr);
  // A click in the other field ends this one with no movement.
  ClickIn(second.get(), {100, 12});
  EXPECT_EQ(movements.back(), int(TextMovement::Other));
  ASSERT_NE(second->CurrentEditor(), nullptr);
  // Set only now, so the earlier edits, ended by Tab and by a click, cannot add to the count.
  second->SetTarget(target.get());
  second->SetAction(ui::Selector("changed:"));
  Type({kXkbReturn});
  EXPECT_EQ(movements.back(), int(TextMovement::Return));
  // Return ends the edit without starting one in the other field.
  EXPECT_EQ(second->CurrentEditor(), nullptr);
  EXPECT_EQ(target->Count("changed:"), 1u);  // Return sends the action, once
  // The whole order once more as numbers: Tab 17, Backtab 18, the click 0 and Return 16.
  EXPECT_EQ(movements, (std::vector<int>{17, 18, 0, 16}));
}

// Digits only; a value is the number.
class DigitsFormatter : public Formatter {
 public:
  // Makes the three methods below throw, to stand for a formatter that fails in the middle of
  // editing.
  bool throws = false;
  bool answersNothing = false;
  std::optional<std::u16string> StringForObjectValue(const std::any& v) override {
    if (answersNothing) return std::nullopt;
    if (throws) throw std::runtime_error("no text");
    return QString::number(std::any_cast<int>(v)).toStdU16String();
  }
  // Sets the value only when the whole text is a number that fits an int; otherwise it reports
  // failure and leaves the value alone.
  bool GetObjectValue(std::any* v, const std::u16string& text, std::u16string*) override {
    if (throws) throw std::runtime_error("no value");
    bool ok = false;
    const int n = QString::fromStdU16String(text).toInt(&ok);
    if (ok) *v = n;
    return ok;
  }
  bool IsPartialStringValid(const std::u16string& text, std::u16string*, std::u16string*) override {
    if (throws) throw std::runtime_error("no answer");
    // Empty text has no character to refuse and passes, so a field can be emptied while it is
    // edited.
    for (char16_t c : text)
      if (c < u'0' || c > u'9') return false;
    return true;
  }
};

TEST_F(Fields, AFormatterRefusingAPartialStringBeepsAndKeepsTheText) {
  auto f = Make<DigitsFormatter>();
  first->SetFormatter(f.get());
  ASSERT_TRUE(window->MakeFirstResponder(first.get()));
  // The count belongs to the shared application and runs on from test to test, so it is compared
  // with its value at the start.
  const unsigned beeps = Application::Shared()->BeepCount();
  // The middle key would make 1a, which the formatter refuses with one beep. The text stays 1 and
  // the next key makes it 12.
  Type({kXkb1, kXkbA, kXkb2});
  EXPECT_EQ(first->StringValue(), u"12");
  EXPECT_EQ(Application::Shared()->BeepCount(), beeps + 1);
  Type({kXkbReturn});
  EXPECT_EQ(std::any_cast<int>(first->ObjectValue()), 12);
  // A formatter that throws refuses; one that answers nothing shows nothing.
  f->throws = true;
  ASSERT_TRUE(window->MakeFirstResponder(first.get()));
  Type({kXkb1});
  // An exception while a partial string is checked counts as a refusal, so the key changes
  // nothing.
  EXPECT_EQ(first->StringValue(), u"12");
  Type({kXkbReturn});
  // On Return the conversion throws as well. The field then has no object value but keeps the text
  // the user sees.
  EXPECT_FALSE(first->ObjectValue().has_value());
  EXPECT_EQ(first->StringValue(), u"12");
  f->throws = false;
  f->answersNothing = true;
  first->SetObjectValue(std::any(5));
  // No text from the formatter empties the field; the old 12 does not stay behind as if it
  // belonged to the new value.
  EXPECT_EQ(first->StringValue(), u"");
}

TEST_F(Fields, ASecureFieldPostsEveryChangeAndNeverCopiesOut) {
  auto secure = Make<SecureTextField>(Rect{{20, 100}, {200, 24}});
  content->AddSubview(secure.get());
  EXPECT_EQ(secure->AccessibilityRole(), "password text");
  ASSERT_TRUE(window->MakeFirstResponder(secure.get()));
  Type({kXkbA, kXkbB, kXkbC});
  EXPECT_EQ(Count(kControlTextDidChangeNotification), 3u);
  EXPECT_EQ(secure->StringValue(), u"abc");
  SetClipboard(u"untouched");
  EXPECT_TRUE(SendAction(ui::Selector("selectAll:"), nullptr, nullptr));
  EXPECT_TRUE(SendAction(ui::Selector("copy:"), nullptr, nullptr));
  // Copy and cut are accepted as actions and yet do nothing: the clipboard keeps its text, and cut
  // does not delete the selection either. The Command keys below try the same by their other
  // route.
  EXPECT_TRUE(SendAction(ui::Selector("cut:"), nullptr, nullptr));
  Type({kXkbC, kXkbX}, kCommandKeyMask);
  EXPECT_EQ(Clipboard(), u"untouched");
  EXPECT_EQ(secure->StringValue(), u"abc");
}

TEST_F(Fields, APreeditShowsButIsNotTheValueUntilCommitted) {
  ASSERT_TRUE(window->MakeFirstResponder(first.get()));
  Type({kXkbA});
  int w = 0, h = 0;
  // Pixels taken before the pre-edit, to show further down that it is drawn although it is not yet
  // part of the value.
  const auto before = window->GrabPixels(&w, &h);
  // The input method's candidates go by the caret, inside the field.
  const Rect caret = first->CurrentEditor()->CaretRectInWindow();
  // Converting to no view gives window coordinates, the same ones the caret's rectangle is in.
  const Rect field = first->ConvertRectToView(first->Bounds(), nullptr);
  EXPECT_GT(caret.origin.x, field.origin.x);
  EXPECT_LT(caret.origin.x, field.origin.x + field.size.width);
  EXPECT_GE(caret.origin.y, field.origin.y);
  EXPECT_LE(caret.origin.y + caret.size.height, field.origin.y + field.size.height);
  // The accent of a dead key stands for unfinished input. It shows as marked text and pushes the
  // caret along, while the field's value stays a.
  test::PreeditText(window.get(), u"\u00b4");
  EXPECT_GT(first->CurrentEditor()->CaretRectInWindow().origin.x, caret.origin.x);
  EXPECT_EQ(first->CurrentEditor()->MarkedText(), u"\u00b4");
  EXPECT_EQ(first->StringValue(), u"a");
  EXPECT_NE(window->GrabPixels(&w, &h), before);
  // The committed letter takes the place of the marked accent and does not follow it, so the value
  // is two characters long.
  test::CommitText(window.get(), u"\u00e9");
  EXPECT_EQ(first->StringValue(), u"a\u00e9");
  EXPECT_FALSE(first->CurrentEditor()->HasMarkedText());
}

TEST_F(Fields, ATenMegabytePasteLandsWhole) {
  ASSERT_TRUE(window->MakeFirstResponder(first.get()));
  // 10 × 1,048,576 characters, at two bytes each in UTF-16.
  constexpr size_t kTenMegabytes = 10u << 20;
  SetClipboard(std::u16string(kTenMegabytes, u'x'));
  EXPECT_TRUE(SendAction(ui::Selector("paste:"), nullptr, nullptr));
  EXPECT_EQ(first->StringValue().size(), kTenMegabytes);
  // Painted once with the editor in place and again after Return, when the field draws the text
  // itself, so both have to cope with the length.
  window->Display();
  Type({kXkbReturn});
  EXPECT_EQ(first->StringValue().size(), kTenMegabytes);
  window->Display();
}

TEST_F(Fields, ALabelTakesNoEditingAndTruncatesItsTail) {
  auto label = TextField::Label(u"A rather long label that does not fit", {{20, 60}, {80, 20}});
  content->AddSubview(label.get());
  // Refusing to be first responder keeps the field editor away from a label.
  EXPECT_FALSE(window->MakeFirstResponder(label.get()));
  EXPECT_EQ(label->AccessibilityRole(), "label");
  EXPECT_EQ(label->AccessibilityName(), u"A rather long label that does not fit");
  label->SetLineBreakMode(LineBreakMode::TruncatingTail);
  const std::u16string cut = label->TruncatedText(60);
  // Taking the last character of an empty string is undefined, so the test stops here if nothing
  // is left.
  ASSERT_FALSE(cut.empty());
  // The ellipsis is one character put at the end that was cut; the head mode below moves it to the
  // front.
  EXPECT_EQ(cut.back(), u'\u2026');
  EXPECT_LT(cut.size(), label->StringValue().size());
  label->SetLineBreakMode(LineBreakMode::TruncatingHead);
  EXPECT_EQ(label->TruncatedText(60).front(), u'\u2026');
}

TEST_F(Fields, ASearchFieldSendsOnReturnAndItsCancelButtonEmptiesIt) {
  auto search = Make<SearchField>(Rect{{20, 100}, {200, 24}});
  content->AddSubview(search.get());
  // With this set, typing sends nothing, and the action waits for Return.
  search->SetSendsWholeSearchString(true);
  search->SetTarget(target.get());
  search->SetAction(ui::Selector("changed:"));
  ASSERT_TRUE(window->MakeFirstResponder(search.get()));
  Type({kXkbA, kXkbB});
  EXPECT_TRUE(target->sent.empty());
  Type({kXkbReturn});
  EXPECT_EQ(target->Count("changed:"), 1u);
  const Rect cancel = search->CancelButtonRect();
  // A button without width could not be hit, so the click below would prove nothing.
  ASSERT_GT(cancel.size.width, 0);
  ClickIn(search.get(), {cancel.origin.x + 8, cancel.origin.y + 8});
  EXPECT_EQ(search->StringValue(), u"");
  // Emptying the field by the button sends the action as well, a second time after Return's.
  EXPECT_EQ(target->Count("changed:"), 2u);
}

// Records the commands it is asked; handles those it is told to.
struct CommandDelegate : TextViewDelegate {
  std::vector<std::string> commands;
  // The answer given to the text view: true means the command is done and the view must not act on
  // it, false lets it go on.
  bool handle = false;
  bool TextViewDoCommandBySelector(TextView*, const ui::Selector& s) override {
    commands.push_back(s.Name());
    return handle;
  }
};

TEST_F(ControlsWindow, ATextViewsDelegateSeesNewlineAndTabCommandsFirst) {
  auto tv = Make<TextView>(Rect{{10, 10}, {300, 200}});
  content->AddSubview(tv.get());
  CommandDelegate d;
  tv->SetDelegate(&d);
  ASSERT_TRUE(window->MakeFirstResponder(tv.get()));
  d.handle = true;
  // Return, Tab and Option-Return become three different commands, and the delegate sees their
  // names in the order of the keys.
  for (auto [key, flags] : {std::pair{kXkbReturn, ModifierFlags(0)}, std::pair{kXkbTab, ModifierFlags(0)},
                            std::pair{kXkbReturn, kAlternateKeyMask}})
    ASSERT_TRUE(test::PressKey(window.get(), "us", key, flags));
  EXPECT_EQ(d.commands, (std::vector<std::string>{"insertNewline:", "insertTab:", "insertNewlineIgnoringFieldEditor:"}));
  EXPECT_EQ(tv->String(), u"");  // handled: nothing inserted
  d.handle = false;
  ASSERT_TRUE(test::PressKey(window.get(), "us", kXkbA));
  ASSERT_TRUE(test::PressKey(window.get(), "us", kXkbReturn));
  ASSERT_TRUE(test::PressKey(window.get(), "us", kXkbTab));
  // With the delegate declining, the view carries out the commands itself and inserts a newline
  // and a tab.
  EXPECT_EQ(tv->String(), u"a\n\t");
  EXPECT_TRUE(tv->GetUndoManager()->CanUndo());
  // The delegate is a local and the view may outlive it in the window, so the pointer is cleared
  // first.
  tv->SetDelegate(nullptr);
}

}  // namespace

namespace {

TEST_F(ControlsWindow, ATextViewsContextMenuCutsCopiesAndPastes) {
  auto tv = Make<TextView>(Rect{{10, 10}, {300, 200}});
  content->AddSubview(tv.get());
  tv->SetString(u"hello world");
  ASSERT_TRUE(window->MakeFirstResponder(tv.get()));
  tv->SetSelectedRange({0, 5});
  SetClipboard(u"");
  // Button 1 opens the context menu. The press leaves the selection alone, or Cut would have
  // nothing to take.
  test::MouseDown(window.get(), InWindow(tv.get(), {50, 20}), 1);
  test::MouseUp(window.get(), InWindow(tv.get(), {50, 20}), 1);
  test::RunUntilIdle();
  // Brackets mark a disabled item; there is nothing on the clipboard to paste yet.
  EXPECT_EQ(test::ShownMenuItems(), (std::vector<std::string>{"Cut", "Copy", "[Paste]", "Select All"}));
  ASSERT_TRUE(test::ChooseShownMenuItem("Cut"));
  EXPECT_EQ(tv->String(), u" world");
  EXPECT_EQ(Clipboard(), u"hello");
  test::MouseDown(window.get(), InWindow(tv.get(), {50, 20}), 1);
  test::MouseUp(window.get(), InWindow(tv.get(), {50, 20}), 1);
  test::RunUntilIdle();
  // A disabled item cannot be chosen and the menu stays open, which is why Paste can be chosen
  // next without another click.
  EXPECT_FALSE(test::ChooseShownMenuItem("Copy"));  // nothing selected now
  ASSERT_TRUE(test::ChooseShownMenuItem("Paste"));
  // The cut left the caret at the start and the second menu click did not move it, so the paste
  // restores the text.
  EXPECT_EQ(tv->String(), u"hello world");
  EXPECT_TRUE(test::ShownMenuItems().empty());
}

TEST_F(ControlsWindow, APopUpButtonsClickShowsItsItemsAndAChoiceSendsTheAction) {
  auto p = Make<PopUpButton>(Rect{{20, 200}, {150, 24}});
  content->AddSubview(p.get());
  p->SetTarget(target.get());
  p->SetAction(ui::Selector("changed:"));
  p->AddItemWithTitle(u"One");
  p->AddItemWithTitle(u"Two");
  p->ItemAtIndex(1)->enabled = false;
  p->AddItemWithTitle(u"Three");
  ClickIn(p.get(), {20, 12});
  test::RunUntilIdle();
  EXPECT_EQ(test::ShownMenuItems(), (std::vector<std::string>{"One", "[Two]", "Three"}));
  // Refused because the item is disabled; the menu is still up for the choice that follows.
  EXPECT_FALSE(test::ChooseShownMenuItem("Two"));
  ASSERT_TRUE(test::ChooseShownMenuItem("Three"));
  // Indexes count disabled items too, so the third title is 2.
  EXPECT_EQ(p->IndexOfSelectedItem(), 2);
  EXPECT_EQ(target->Count("changed:"), 1u);
  p->SetEnabled(false);
  ClickIn(p.get(), {20, 12});
  test::RunUntilIdle();
  EXPECT_TRUE(test::ShownMenuItems().empty());
}

}  // namespace

namespace {

// Records the delegate calls in order and refuses to begin editing until told otherwise. The end
// entry carries the movement's number.
struct Refusing : TextFieldDelegate {
  bool allowBegin = false;
  std::vector<std::string> calls;
  bool ControlTextShouldBeginEditing(TextField*) override {
    calls.push_back("shouldBegin");
    return allowBegin;
  }
  void ControlTextDidBeginEditing(TextField*) override { calls.push_back("didBegin"); }
  void ControlTextDidChange(TextField*) override { calls.push_back("didChange"); }
  void ControlTextDidEndEditing(TextField*, TextMovement m) override {
    calls.push_back("didEnd " + std::to_string(int(m)));
  }
};

TEST_F(Fields, ADelegateRefusingToBeginKeepsTheTextAndBeeps) {
  Refusing d;
  first->SetDelegate(&d);
  first->SetStringValue(u"kept");
  // Taking focus selects the whole text, so the first key allowed later replaces it.
  ASSERT_TRUE(window->MakeFirstResponder(first.get()));
  const unsigned beeps = Application::Shared()->BeepCount();
  Type({kXkbA});
  EXPECT_EQ(first->StringValue(), u"kept");
  EXPECT_EQ(Application::Shared()->BeepCount(), beeps + 1);
  // A refused key leaves no trace of an edit: no begin notice and no change, just the beep.
  EXPECT_EQ(Count(kControlTextDidBeginEditingNotification), 0u);
  d.allowBegin = true;
  // The refusal is not remembered, so this first key asks again. Once allowed, the second key
  // belongs to the same edit and asks nothing.
  Type({kXkbA, kXkbB});
  Type({kXkbReturn});
  EXPECT_EQ(first->StringValue(), u"ab");  // typing replaced the selected text
  // Two questions, one refused and one allowed, then a single begin ahead of the first change, one
  // change for each letter, and the end with 16 for Return.
  EXPECT_EQ(d.calls, (std::vector<std::string>{"shouldBegin", "shouldBegin", "didBegin", "didChange", "didChange",
                                               "didEnd 16"}));
  // The field belongs to the fixture and outlives this local delegate, so it must not keep the
  // pointer.
  first->SetDelegate(nullptr);
}

}  // namespace
