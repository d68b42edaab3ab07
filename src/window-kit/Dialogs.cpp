/*
 * Builds the application's modal dialog windows and carries their answers back. A controller
 * registers the window builders, gets a window by interface name and runs it modally. A button
 * press then travels as an action name through TryToPerform and PerformDialogAction to a handler,
 * which stores the answer in the window before it ends the dialog. The initilize methods reset the
 * earlier answer, so they belong before each showing, and the answer is read after the modal run
 * returns. Control captions are looked up by identifier in the UI localizer. Around this sit a
 * context menu base, a number formatter, text fields with editing shortcuts and a lock-guarded
 * shared helper for default applications.
 */
#include "ui/Dialogs.h"

#include <cstdint>
#include <string_view>

#include "pk/DefaultHandler.h"
#include "pk/Event.h"
#include "pk/Panels.h"
#include "pk/Responder.h"
#include "ui/LocalizedControls.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

// Two controls can share one caption key while keeping distinct identifiers: the text from this
// mark onward is cut off before the look-up.
constexpr const char* kDuplicateMark = "_duplicate";
constexpr const char16_t* kParseErrorHead = u"Couldn\u2019t convert string [";
constexpr const char16_t* kParseErrorTail = u"] to unsigned integer";
constexpr const char16_t* kLonePageZero = u"0";

// The mac virtual key codes the editing shortcuts use (ANSI layout).
constexpr uint16_t kKeyZ = 6;
constexpr uint16_t kKeyX = 7;
constexpr uint16_t kKeyC = 8;
constexpr uint16_t kKeyV = 9;

// The button actions of the dialog windows.
constexpr const char* kOkAction = "onPressButtonOk:";
constexpr const char* kYesAction = "onPressButtonYes:";
constexpr const char* kNoAction = "onPressButtonNo:";
// Handled by the base dialog window, so a subclass gets it by passing names it does not know up to
// CustomDialogWindow.
constexpr const char* kOkClickAction = "onOkButtonClick:";
constexpr const char* kCheckAction = "_onCheck:";
constexpr const char* kChooseFolderAction = "onChooseFolder:";
// This action and the next are answered by the window controller, not by the dialog windows.
constexpr const char* kShowModalAction = "showModalDialog:";
constexpr const char* kCloseDialogAction = "closeDialog:";

// What the interface builders lay out: a message across the top, the
// answer field below it, the buttons along the bottom.
constexpr pk::Rect kBoxContent{{0, 0}, {420, 150}};
// The y axis runs upward. In the 150 high box the buttons cover 12 to 40, the input field 50 to 74
// and the message 80 to 130, so they do not overlap. The check box takes the input field's place,
// at 48 to 70.
constexpr pk::Rect kMessageFrame{{20, 80}, {380, 50}};
constexpr pk::Rect kInputFrame{{20, 50}, {380, 24}};
constexpr pk::Rect kCheckFrame{{20, 48}, {380, 22}};
constexpr pk::Rect kFirstButton{{300, 12}, {100, 28}};
// Ends at x 290, which leaves a gap of 10 before the first button at 300.
constexpr pk::Rect kSecondButton{{190, 12}, {100, 28}};
constexpr pk::Rect kPagesContent{{0, 0}, {420, 340}};
constexpr double kPagesLabelX = 20, kPagesLabelWidth = 110, kPagesControlX = 140, kPagesControlWidth = 260;
// Row k starts at 296 - 34 * k: row 0 at 296, row 7 at 58. Rows are 24 high, so neighbours are 10
// apart, and the last row stays clear of the buttons, whose top edge is at 40. One more row would
// start at 24 and run into them.
constexpr double kPagesRowHeight = 24, kPagesFirstRowY = 296, kPagesRowStep = 34;
// The folder field leaves room for its Choose… button on the right.
constexpr double kPagesChooseWidth = 90, kPagesChooseGap = 6;
// Also the length of the label table in the pages sheet builder, so a new row needs an entry there
// too, null if it has no label.
constexpr int kPagesRows = 8;
// The rows of the tasks that write new files.
constexpr int kPagesFolderRow = 5, kPagesImageFormatRow = 6, kPagesOpenFolderRow = 7;
constexpr const char16_t* kReturnKey = u"\r";
constexpr const char16_t* kEscapeKey = u"\x1b";
constexpr unsigned kDialogStyle = pk::kTitledWindowMask | pk::kClosableWindowMask;

// Lets the initilize methods take a null message or value and show it as empty text.
std::u16string TextOrEmpty(const std::u16string* text) { return text ? *text : std::u16string(); }

}  // namespace

// Turns a control's identifier into its caption. For example "ButtonOKCaption_duplicate2" is cut
// to "ButtonOKCaption" and looked up under that key. An empty identifier gives empty text without
// asking the localizer.
std::u16string LocalizingTextForIdentifier(const std::string& identifier) {
  if (identifier.empty()) return {};
  std::string key = identifier;
  const auto mark = key.find(kDuplicateMark);
  if (mark != std::string::npos) key.resize(mark);
  // A key without an entry and a look-up that throws pk::Exception both end as empty text, so
  // building a window does not fail over a caption, and the caller cannot tell the two cases
  // apart.
  try {
    return GetUiLocalizer()->localizingNameForKey(key).value_or(std::u16string());
  } catch (const pk::Exception&) {
    return {};
  }
}

// ---- CustomNSButtonCell, CustomNSTableColumn ----

CustomNSButtonCell::CustomNSButtonCell(pk::Rect frame) : pk::Button(frame) {}
CustomNSButtonCell::~CustomNSButtonCell() = default;

ui::Ref<CustomNSButtonCell> CustomNSButtonCell::FromInterface(pk::Rect frame, const std::string& identifier,
                                                              const std::u16string& title) {
  auto cell = ui::Ref<CustomNSButtonCell>::Adopt(new CustomNSButtonCell(frame));
  cell->SetIdentifier(identifier);
  cell->SetTitle(title);
  // A non-empty identifier wins over the title passed in, even when its look-up yields empty text.
  // The title argument therefore shows only on buttons without an identifier.
  if (!identifier.empty()) cell->SetTitle(cell->getLocalizingIdentifier());
  return cell;
}

CustomNSTableColumn::CustomNSTableColumn(std::string identifier) : pk::TableColumn(std::move(identifier)) {}
CustomNSTableColumn::~CustomNSTableColumn() = default;

ui::Ref<CustomNSTableColumn> CustomNSTableColumn::FromInterface(const std::string& identifier,
                                                                const std::u16string& headerTitle) {
  auto column = ui::Ref<CustomNSTableColumn>::Adopt(new CustomNSTableColumn(identifier));
  column->SetHeaderTitle(headerTitle);
  // Must follow SetHeaderTitle: localize replaces the header for a column with an identifier and
  // leaves the given title for one without.
  column->localize();
  return column;
}

void CustomNSTableColumn::localize() {
  if (Identifier().empty()) return;
  SetHeaderTitle(getLocalizingIdentifier());
}

// ---- ContextMenu ----

ui::Ref<ContextMenu> ContextMenu::Create() { return ui::Ref<ContextMenu>::Adopt(new ContextMenu()); }

ContextMenu::~ContextMenu() {
  // initialize makes the menu its own delegate, so that pointer has to go before the base part is
  // destroyed. A delegate set by someone else is left alone.
  if (Delegate() == this) SetDelegate(nullptr);
}

// Starts from an empty menu, so a second call rebuilds the items instead of doubling them. Being
// its own delegate is what brings MenuWillOpen and MenuDidClose to this object.
void ContextMenu::initialize() {
  RemoveAllItems();
  _initializeCommands();
  SetDelegate(this);
}

// The item is found by its visible title, so the key has to translate to the same text the item
// was added with. If nothing matches, the menu stays as it is.
void ContextMenu::deleteMenuItemWithTitle(const std::string& key) {
  if (pk::MenuItem* item = ItemWithTitle(LocalizedText(key))) RemoveItem(item);
}

void ContextMenu::addMenuItemWithLocalizingKey(const std::string& key, const ui::Selector&, const std::string&,
                                               const ui::Class*) {
  // Nothing calls this to build a menu; the look-up is all it does.
  (void)ItemWithTitle(LocalizedText(key));
}

pk::Point ContextMenu::MouseLocationInScreen() const { return pk::Event::MouseLocation(); }

void ContextMenu::MenuWillOpen(pk::Menu* menu) {
  const pk::Point mouse = MouseLocationInScreen();
  const pk::Size size = (menu ? menu : this)->GetSize();
  // The menu hangs down from the mouse while screen y grows upward, so the origin is the lower
  // left corner. With the mouse at (500, 400) and a size of 120 by 200, the frame starts at (500,
  // 200).
  frame_ = {{mouse.x, mouse.y - size.height}, size};
}

// An empty frame stands for a closed menu; MenuWillOpen computes a fresh one at the next opening.
void ContextMenu::MenuDidClose(pk::Menu*) { frame_ = {}; }

ui::Ref<ContextMenuUpdatingObject> ContextMenuUpdatingObject::objectWith(std::string localizingKey,
                                                                         ui::Selector action,
                                                                         std::string keyEquivalent,
                                                                         const ui::Class* commandClass) {
  auto o = ui::Ref<ContextMenuUpdatingObject>::Adopt(new ContextMenuUpdatingObject());
  o->key_ = std::move(localizingKey);
  o->action_ = std::move(action);
  o->keyEquivalent_ = std::move(keyEquivalent);
  o->commandClass_ = commandClass;
  return o;
}

// ---- _PNTF_Formatter ----

ui::Ref<_PNTF_Formatter> _PNTF_Formatter::Create() { return ui::Ref<_PNTF_Formatter>::Adopt(new _PNTF_Formatter()); }
_PNTF_Formatter::~_PNTF_Formatter() = default;

std::optional<std::u16string> _PNTF_Formatter::StringForObjectValue(const std::any& value) {
  unsigned number = 0;
  // any_cast matches the exact stored type, so int, unsigned and long each need their own test. A
  // value of another type, such as a string or a short, falls through to nullopt.
  if (const int* i = std::any_cast<int>(&value)) {
    number = static_cast<unsigned>(*i);
  } else if (const unsigned* u = std::any_cast<unsigned>(&value)) {
    number = *u;
  } else if (const long* l = std::any_cast<long>(&value)) {
    number = static_cast<unsigned>(*l);
  } else {
    return std::nullopt;
  }
  const std::string text = std::to_string(number);
  // Decimal digits are plain ASCII, so widening char by char gives correct UTF-16.
  return std::u16string(text.begin(), text.end());
}

// The whole text has to be one integer: for "12a" the scanner reads 12 but is not at the end, so
// the text is refused. The text "0" is turned down before scanning. The value is written only on
// success.
bool _PNTF_Formatter::_ExtractValueFromString(const std::u16string& text, int* value) {
  if (text == kLonePageZero) return false;
  pk::Scanner scanner(pk::UTF8(text));
  int scanned = 0;
  if (!scanner.ScanInt(&scanned) || !scanner.IsAtEnd()) return false;
  *value = scanned;
  return true;
}

// The error text is optional, the beep is not. For "12a" the message reads: Couldn't convert
// string [12a] to unsigned integer.
void _PNTF_Formatter::_OnError(std::u16string* error, const std::u16string& text) {
  if (error) *error = kParseErrorHead + text + kParseErrorTail;
  pk::Application::Shared()->Beep();
}

bool _PNTF_Formatter::GetObjectValue(std::any* value, const std::u16string& text, std::u16string* error) {
  // An emptied field is accepted without touching the value, so the caller has to start from a
  // value that can stand for "nothing entered".
  if (text.empty()) return true;
  int parsed = 0;
  if (_ExtractValueFromString(text, &parsed)) {
    // Stored as an int, which is the first type StringForObjectValue tries when it turns the value
    // back into text.
    if (value) *value = parsed;
    return true;
  }
  _OnError(error, text);
  return false;
}

// Applies the parser of GetObjectValue to text that is still being typed and drops the number. No
// corrected text is offered: the second parameter is ignored.
bool _PNTF_Formatter::IsPartialStringValid(const std::u16string& partial, std::u16string*, std::u16string* error) {
  int parsed = 0;
  if (_ExtractValueFromString(partial, &parsed)) return true;
  _OnError(error, partial);
  return false;
}

// ---- BlankFlangeNSDocument, ViewStateMode ----

ui::Ref<BlankFlangeNSDocument> BlankFlangeNSDocument::Create() {
  return ui::Ref<BlankFlangeNSDocument>::Adopt(new BlankFlangeNSDocument());
}
BlankFlangeNSDocument::~BlankFlangeNSDocument() = default;

namespace {
ui::Ref<pk::Error> NotImplemented() {
  return pk::Error::Create(pk::kOSStatusErrorDomain, pk::kUnimplementedErrorCode, "Not implemented");
}
}  // namespace

// The document has no data form to write, so the result is nullopt, with an "unimplemented" error
// for callers that pass a place for it.
std::optional<std::vector<uint8_t>> BlankFlangeNSDocument::DataOfType(const std::string&, ui::Ref<pk::Error>* error) {
  if (error) *error = NotImplemented();
  return std::nullopt;
}

bool BlankFlangeNSDocument::ReadFromData(const std::vector<uint8_t>&, const std::string&, ui::Ref<pk::Error>* error) {
  if (error) *error = NotImplemented();
  return true;
}

ui::Ref<ViewStateMode> ViewStateMode::initWithMode(int mode) {
  return ui::Ref<ViewStateMode>::Adopt(new ViewStateMode(mode));
}

// ---- Interfaces of the dialog windows ----

namespace {

// The label starts out empty. Its text comes later, either from the window's initilize method or
// from the builder that called this.
ui::Ref<pk::TextField> AddLabel(pk::View* content, pk::Rect frame, const std::string& identifier) {
  ui::Ref<pk::TextField> label = pk::TextField::Label(u"", frame);
  label->SetIdentifier(identifier);
  label->SetLineBreakMode(pk::LineBreakMode::WordWrapping);
  content->AddSubview(label.get());
  return label;
}

// A button of the window kit's dialogs: titled from its identifier, its
// action sent to the window.
void AddButton(pk::View* content, pk::Window* target, pk::Rect frame, const std::string& identifier,
               const char* action, const char16_t* key) {
  // The empty title is only a placeholder: the identifier is not empty, so FromInterface replaces
  // it with the caption found for it.
  ui::Ref<CustomNSButtonCell> button = CustomNSButtonCell::FromInterface(frame, identifier, u"");
  // The window receives the press and looks the action up by name, so an action string passed here
  // needs a branch in that window's HasDialogAction and PerformDialogAction.
  button->SetTarget(target);
  button->SetAction(ui::Selector(action));
  // A null key leaves the button without a keyboard shortcut, as for the folder button of the
  // pages sheet.
  if (key) button->SetKeyEquivalent(key);
  content->AddSubview(button.get());
}

// Gives the builders one common return type. The new reference is taken while the builder's own
// one still exists, so the window survives the end of the lambda.
template <class W>
ui::Ref<pk::Window> Built(const ui::Ref<W>& window) {
  return ui::Ref<pk::Window>(window.get());
}

void RegisterDialogInterfaces() {
  // A function-local static is initialised once, even when several threads arrive together, so the
  // builders are registered on the first call and later calls pass straight through. Each builder
  // makes a new window whenever it runs.
  static const bool registered = [] {
    pk::RegisterWindowInterface(kMessageBoxInterface, [](pk::WindowController&) {
      auto w = CustomMessageBoxWindow::Create(kBoxContent);
      w->setMessageLabel(AddLabel(w->ContentView(), kMessageFrame, "messageLabel").get());
      AddButton(w->ContentView(), w.get(), kFirstButton, "ButtonOKCaption", kOkAction, kReturnKey);
      return Built(w);
    });
    pk::RegisterWindowInterface(kYesNoBoxInterface, [](pk::WindowController&) {
      auto w = CustomMessageBoxYesNoWindow::Create(kBoxContent);
      w->setMessageLabel(AddLabel(w->ContentView(), kMessageFrame, "messageLabel").get());
      AddButton(w->ContentView(), w.get(), kFirstButton, "ButtonYesCaption", kYesAction, kReturnKey);
      AddButton(w->ContentView(), w.get(), kSecondButton, "ButtonNoCaption", kNoAction, kEscapeKey);
      return Built(w);
    });
    pk::RegisterWindowInterface(kTextBoxInterface, [](pk::WindowController&) {
      auto w = CustomMessageBoxWithTextField::Create(kBoxContent);
      w->setMessageLabel(AddLabel(w->ContentView(), kMessageFrame, "messageLabel").get());
      // This field type handles the Command shortcuts for undo, cut, copy and paste itself, in
      // PerformKeyEquivalent.
      auto input = ui::Ref<CopyPasteNSTextField>::Adopt(new CopyPasteNSTextField(kInputFrame));
      input->SetIdentifier("inputTextField");
      w->ContentView()->AddSubview(input.get());
      w->setInputTextField(input.get());
      AddButton(w->ContentView(), w.get(), kFirstButton, "ButtonOKCaption", kOkAction, kReturnKey);
      // Cancel shares the action name of the No button; the window class decides what it means,
      // here clearing the entered text.
      AddButton(w->ContentView(), w.get(), kSecondButton, "ButtonCancelCaption", kNoAction, kEscapeKey);
      return Built(w);
    });
    pk::RegisterWindowInterface(kPagesSheetInterface, [](pk::WindowController&) {
      auto w = PagesSheetWindow::Create(kPagesContent);
      pk::View* content = w->ContentView();
      auto row = [](int k, double x, double width) {
        return pk::Rect{{x, kPagesFirstRowY - k * kPagesRowStep}, {width, kPagesRowHeight}};
      };
      const char* labels[kPagesRows] = {"PagesSheetOperationLabel",     "PagesSheetPagesLabel",
                                        "PagesSheetArgumentLabel",      "PagesSheetNumberFormatLabel",
                                        "PagesSheetNumberPositionLabel", "PagesSheetFolderLabel",
                                        "PagesSheetImageFormatLabel",   nullptr};
      // The last row has a null label because its check box carries its own caption.
      for (int k = 0; k < kPagesRows; ++k)
        if (labels[k]) AddLabel(content, row(k, kPagesLabelX, kPagesLabelWidth), labels[k])->SetStringValue(LocalizedText(labels[k]));
      auto operation = ui::Ref<pk::PopUpButton>::Adopt(new pk::PopUpButton(row(0, kPagesControlX, kPagesControlWidth)));
      operation->SetIdentifier("pagesOperation");
      content->AddSubview(operation.get());
      ui::Ref<CopyPasteNSTextField> fields[2];
      const char* names[] = {"pagesRange", "pagesArgument"};
      // The fields take rows 1 and 2, below the operation list in row 0. This order has to match
      // the label table above.
      for (int k = 0; k < 2; ++k) {
        fields[k] = ui::Ref<CopyPasteNSTextField>::Adopt(
            new CopyPasteNSTextField(row(k + 1, kPagesControlX, kPagesControlWidth)));
        fields[k]->SetIdentifier(names[k]);
        content->AddSubview(fields[k].get());
      }
      w->setControls(operation.get(), fields[0].get(), fields[1].get());
      ui::Ref<pk::PopUpButton> numberChoices[2];
      const char* choiceNames[] = {"pagesNumberFormat", "pagesNumberPosition"};
      // The two number lists continue with rows 3 and 4, hence k + 3.
      for (int k = 0; k < 2; ++k) {
        numberChoices[k] =
            ui::Ref<pk::PopUpButton>::Adopt(new pk::PopUpButton(row(k + 3, kPagesControlX, kPagesControlWidth)));
        numberChoices[k]->SetIdentifier(choiceNames[k]);
        content->AddSubview(numberChoices[k].get());
      }
      w->setNumberControls(numberChoices[0].get(), numberChoices[1].get());
      // 260 - 90 - 6 leaves 164 for the field, from x 140 to 304. The button then runs from 310 to
      // 400, flush with the right edge of the controls above.
      const double folderWidth = kPagesControlWidth - kPagesChooseWidth - kPagesChooseGap;
      auto folder = ui::Ref<CopyPasteNSTextField>::Adopt(
          new CopyPasteNSTextField(row(kPagesFolderRow, kPagesControlX, folderWidth)));
      folder->SetIdentifier("pagesFolder");
      content->AddSubview(folder.get());
      AddButton(content, w.get(),
                row(kPagesFolderRow, kPagesControlX + folderWidth + kPagesChooseGap, kPagesChooseWidth),
                "PagesSheetChooseFolderButton", kChooseFolderAction, nullptr);
      auto imageFormat =
          ui::Ref<pk::PopUpButton>::Adopt(new pk::PopUpButton(row(kPagesImageFormatRow, kPagesControlX, kPagesControlWidth)));
      imageFormat->SetIdentifier("pagesImageFormat");
      content->AddSubview(imageFormat.get());
      // Built without AddButton because the box has no action of its own: its state is read once,
      // when OK is pressed.
      ui::Ref<CustomNSButtonCell> openFolder = CustomNSButtonCell::FromInterface(
          row(kPagesOpenFolderRow, kPagesControlX, kPagesControlWidth), "PagesSheetOpenFolderCheck", u"");
      openFolder->SetButtonType(pk::ButtonType::Switch);
      content->AddSubview(openFolder.get());
      w->setTaskControls(folder.get(), imageFormat.get(), openFolder.get());
      AddButton(content, w.get(), kFirstButton, "ButtonOKCaption", kOkAction, kReturnKey);
      AddButton(content, w.get(), kSecondButton, "ButtonCancelCaption", kNoAction, kEscapeKey);
      return Built(w);
    });
    pk::RegisterWindowInterface(kDefaultAppInterface, [](pk::WindowController&) {
      auto w = AllowOrloAsDefaultToOpenPDFWindow::Create(kBoxContent);
      w->setMainView(w->ContentView());
      auto label = AddLabel(w->ContentView(), kMessageFrame, "messageLabel");
      // The message is fixed when the window is built, since this window's initilizeWithValue
      // takes a place for the answer and no text.
      label->SetStringValue(LocalizedText("MakeDefaultMessageBoxWindowMessage"));
      w->setMessageLabel(label.get());
      ui::Ref<CustomNSButtonCell> check =
          CustomNSButtonCell::FromInterface(kCheckFrame, "MakeDefaultDoNotShowAgain", u"");
      check->SetButtonType(pk::ButtonType::Switch);
      w->ContentView()->AddSubview(check.get());
      // The box gets its target and action later, in initilizeWithValue.
      w->setCheckBoxButton(check.get());
      AddButton(w->ContentView(), w.get(), kFirstButton, "ButtonYesCaption", kYesAction, kReturnKey);
      AddButton(w->ContentView(), w.get(), kSecondButton, "ButtonNoCaption", kNoAction, kEscapeKey);
      return Built(w);
    });
    return true;
  }();
  (void)registered;
}

}  // namespace

// ---- CustomDialogWindowController ----

ui::Ref<CustomDialogWindowController> CustomDialogWindowController::initWithWindowNibName(const std::string& name) {
  // Has to come before GetWindow, because the window is made by the builder registered under the
  // given name.
  RegisterDialogInterfaces();
  auto c = ui::Ref<CustomDialogWindowController>::Adopt(new CustomDialogWindowController(name));
  // Fetching the window here has its content marked for drawing before the first showing. A
  // controller that finds no window is still returned, and showModalDialog then does nothing.
  if (pk::Window* w = c->GetWindow())
    if (pk::View* content = w->ContentView()) content->SetNeedsDisplay(true);
  return c;
}

ui::Ref<CustomDialogWindowController> CustomDialogWindowController::initWithWindow(pk::Window* window) {
  // The empty name means that no registered interface is involved: the window comes from the
  // caller.
  auto c = ui::Ref<CustomDialogWindowController>::Adopt(new CustomDialogWindowController(std::string()));
  c->SetWindow(window);
  return c;
}

CustomDialogWindowController::~CustomDialogWindowController() = default;

// Blocks until something calls StopModal, then hides the window. The window object is kept, so the
// caller can read the answer from it afterwards.
void CustomDialogWindowController::showModalDialog(ui::Object*) {
  pk::Window* w = GetWindow();
  if (!w) return;
  pk::Application* app = pk::Application::Shared();
  // The main window comes forward first, so that the dialog, shown after it, ends up in front.
  if (pk::Window* main = app->MainWindow()) main->MakeKeyAndOrderFront();
  // Handlers run inside the modal loop and may drop the last outside reference to this controller;
  // this one keeps it alive until the method returns.
  ui::Ref<CustomDialogWindowController> hold(this);
  app->RunModalForWindow(w);
  // A sheet still attached to the dialog is ended before its parent window goes off screen.
  if (pk::Window* sheet = w->AttachedSheet()) w->EndSheet(sheet);
  w->OrderOut();
}

// Only stops the modal loop. Hiding the window is left to showModalDialog, which carries on once
// the loop has returned.
void CustomDialogWindowController::closeDialog(ui::Object*) { pk::Application::Shared()->StopModal(); }

// Lists the same two names that TryToPerform handles; a new action has to be added in both places,
// or the two answers disagree.
bool CustomDialogWindowController::RespondsToAction(const ui::Selector& action) const {
  return action.Name() == kShowModalAction || action.Name() == kCloseDialogAction ||
         pk::WindowController::RespondsToAction(action);
}

bool CustomDialogWindowController::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  if (action.Name() == kShowModalAction) {
    showModalDialog(sender);
    return true;
  }
  if (action.Name() == kCloseDialogAction) {
    closeDialog(sender);
    return true;
  }
  return pk::WindowController::TryToPerform(action, sender);
}

// ---- CustomDialogWindow ----

CustomDialogWindow::CustomDialogWindow() = default;
CustomDialogWindow::~CustomDialogWindow() = default;

// Init sets up the window itself, so it precedes the delegate and the title. As its own delegate
// the window receives WindowShouldClose.
void CustomDialogWindow::InitDialog(pk::Rect contentRect) {
  Init(contentRect, kDialogStyle);
  SetDelegate(this);
  localize();
}

// Without a key the present title stays. With a key that has no text, or whose look-up throws
// pk::Exception, the title becomes empty.
void CustomDialogWindow::localize() {
  const std::optional<std::string> key = getInentifierForLocalization();
  if (!key) return;
  std::optional<std::u16string> text;
  try {
    text = GetUiLocalizer()->localizingNameForKey(*key);
  } catch (const pk::Exception&) {
    text.reset();
  }
  SetTitle(pk::UTF8(text.value_or(std::u16string())));
}

bool CustomDialogWindow::WindowShouldClose(pk::Window*) {
  // The close button of the title bar has to end the modal loop as well, or the application would
  // stay modal for a window that is gone. No answer is stored on this path, so the values set by
  // the initilize methods stand.
  pk::Application::Shared()->StopModal();
  return true;
}

// Pairs with PerformDialogAction: a subclass adds its names to both and hands the rest to its
// base. If a name is in only one of them, RespondsToAction and TryToPerform contradict each other.
bool CustomDialogWindow::HasDialogAction(const std::string& name) const { return name == kOkClickAction; }

bool CustomDialogWindow::PerformDialogAction(const std::string& name, ui::Object* sender) {
  if (name != kOkClickAction) return false;
  onOkButtonClick(sender);
  return true;
}

bool CustomDialogWindow::RespondsToAction(const ui::Selector& action) const {
  return HasDialogAction(action.Name()) || pk::Panel::RespondsToAction(action);
}

bool CustomDialogWindow::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  // A handler can end the dialog and so lead to the release of the window; the extra reference
  // keeps it valid until this call is over.
  ui::Ref<CustomDialogWindow> hold(this);
  if (PerformDialogAction(action.Name(), sender)) return true;
  return pk::Panel::TryToPerform(action, sender);
}

// ---- The message boxes ----

ui::Ref<CustomMessageBoxWindow> CustomMessageBoxWindow::Create(pk::Rect contentRect) {
  return Made(new CustomMessageBoxWindow(), contentRect);
}
CustomMessageBoxWindow::~CustomMessageBoxWindow() = default;

void CustomMessageBoxWindow::initilizeWithValue(const std::u16string* message) {
  if (label_) label_->SetStringValue(TextOrEmpty(message));
}

bool CustomMessageBoxWindow::HasDialogAction(const std::string& name) const {
  return name == kOkAction || CustomDialogWindow::HasDialogAction(name);
}

bool CustomMessageBoxWindow::PerformDialogAction(const std::string& name, ui::Object* sender) {
  if (name != kOkAction) return CustomDialogWindow::PerformDialogAction(name, sender);
  onPressButtonOk(sender);
  return true;
}

ui::Ref<CustomMessageBoxYesNoWindow> CustomMessageBoxYesNoWindow::Create(pk::Rect contentRect) {
  return Made(new CustomMessageBoxYesNoWindow(), contentRect);
}
CustomMessageBoxYesNoWindow::~CustomMessageBoxYesNoWindow() = default;

void CustomMessageBoxYesNoWindow::initilizeWithValue(const std::u16string* message) {
  // Starts as "no", so a reused window does not carry over an earlier yes, and closing it by the
  // title bar counts as no.
  yes_ = false;
  if (label_) label_->SetStringValue(TextOrEmpty(message));
}

void CustomMessageBoxYesNoWindow::onPressButtonYes(ui::Object*) {
  // The answer is set before EndDialog so that it is in place when the code waiting on the dialog
  // goes on.
  yes_ = true;
  EndDialog();
}

void CustomMessageBoxYesNoWindow::onPressButtonNo(ui::Object*) {
  yes_ = false;
  EndDialog();
}

bool CustomMessageBoxYesNoWindow::HasDialogAction(const std::string& name) const {
  return name == kYesAction || name == kNoAction || CustomDialogWindow::HasDialogAction(name);
}

bool CustomMessageBoxYesNoWindow::PerformDialogAction(const std::string& name, ui::Object* sender) {
  if (name == kYesAction) {
    onPressButtonYes(sender);
  } else if (name == kNoAction) {
    onPressButtonNo(sender);
  } else {
    return CustomDialogWindow::PerformDialogAction(name, sender);
  }
  return true;
}

ui::Ref<CustomMessageBoxWithTextField> CustomMessageBoxWithTextField::Create(pk::Rect contentRect) {
  return Made(new CustomMessageBoxWithTextField(), contentRect);
}
CustomMessageBoxWithTextField::~CustomMessageBoxWithTextField() = default;

// The proposed value goes into the field only. The stored result stays empty until OK is pressed,
// so closing the window returns none of it.
void CustomMessageBoxWithTextField::initilizeWithMessage(const std::u16string* message, const std::u16string* value) {
  if (input_) input_->SetStringValue(TextOrEmpty(value));
  inputText_.clear();
  if (label_) label_->SetStringValue(TextOrEmpty(message));
}

void CustomMessageBoxWithTextField::onPressButtonOk(ui::Object*) {
  inputText_ = input_ ? input_->StringValue() : std::u16string();
  EndDialog();
}

// Cancelling leaves an empty result, the same as pressing OK on an empty field.
void CustomMessageBoxWithTextField::onPressButtonNo(ui::Object*) {
  inputText_.clear();
  EndDialog();
}

bool CustomMessageBoxWithTextField::HasDialogAction(const std::string& name) const {
  return name == kOkAction || name == kNoAction || CustomDialogWindow::HasDialogAction(name);
}

bool CustomMessageBoxWithTextField::PerformDialogAction(const std::string& name, ui::Object* sender) {
  if (name == kOkAction) {
    onPressButtonOk(sender);
  } else if (name == kNoAction) {
    onPressButtonNo(sender);
  } else {
    return CustomDialogWindow::PerformDialogAction(name, sender);
  }
  return true;
}

// ---- PagesSheetWindow ----

ui::Ref<PagesSheetWindow> PagesSheetWindow::Create(pk::Rect contentRect) {
  return Made(new PagesSheetWindow(), contentRect);
}
PagesSheetWindow::~PagesSheetWindow() = default;

// Fills the operation list and clears the previous answer. It works on the controls handed over by
// setControls, so it has to run after that, and controls that were not set are skipped.
void PagesSheetWindow::initilizeWithOperations(const std::vector<std::u16string>& titles) {
  if (operationButton_) {
    operationButton_->RemoveAllItems();
    for (const std::u16string& title : titles) operationButton_->AddItemWithTitle(title);
    if (!titles.empty()) operationButton_->SelectItemAtIndex(0);
  }
  for (pk::TextField* field : {pagesField_, argumentField_})
    if (field) field->SetStringValue(u"");
  accepted_ = false;
  // -1 stands for no choice. The list may already show its first entry, but the index is stored
  // only when OK is pressed.
  operation_ = -1;
  pages_.clear();
  argument_.clear();
  // The pages are what a user types first.
  if (pagesField_) MakeFirstResponder(pagesField_);
}

void PagesSheetWindow::initilizeNumberChoices(const std::vector<std::u16string>& formats,
                                              const std::vector<std::u16string>& positions) {
  const std::pair<pk::PopUpButton*, const std::vector<std::u16string>*> choices[] = {
      {numberFormatButton_, &formats}, {numberPositionButton_, &positions}};
  // Treats both lists alike: old titles out, new ones in, first one selected. An empty title list
  // leaves its button empty, with nothing selected.
  for (const auto& [button, titles] : choices) {
    if (!button) continue;
    button->RemoveAllItems();
    for (const std::u16string& title : *titles) button->AddItemWithTitle(title);
    if (!titles->empty()) button->SelectItemAtIndex(0);
  }
  numberFormat_ = numberPosition_ = -1;
}

// Resets the controls for tasks that write files, together with their stored answers, so that a
// folder or a ticked box from an earlier showing does not return.
void PagesSheetWindow::initilizeTaskChoices(const std::vector<std::u16string>& imageFormats) {
  if (imageFormatButton_) {
    imageFormatButton_->RemoveAllItems();
    for (const std::u16string& title : imageFormats) imageFormatButton_->AddItemWithTitle(title);
    if (!imageFormats.empty()) imageFormatButton_->SelectItemAtIndex(0);
  }
  if (folderField_) folderField_->SetStringValue(u"");
  if (openFolderBox_) openFolderBox_->SetState(0);
  imageFormat_ = -1;
  openFolder_ = false;
  folder_.clear();
}

void PagesSheetWindow::onChooseFolder(ui::Object*) {
  auto panel = pk::OpenPanel::Create();
  panel->SetCanChooseFiles(false);
  panel->SetCanChooseDirectories(true);
  panel->SetAllowsMultipleSelection(false);
  panel->SetCanCreateDirectories(true);
  // Cancelling the panel keeps whatever path was already typed. The sheet itself stays open in
  // either case, since EndDialog is not called here.
  if (panel->RunModal() != pk::kFileHandlingPanelOKButton || !folderField_) return;
  folderField_->SetStringValue(WindowKitUtf16(panel->Path()));
}

// Copies the state of the controls into the members before ending the dialog. A control that was
// not set yields -1, empty text or false. Texts are taken as typed, without checks, so the caller
// has to validate them.
void PagesSheetWindow::onPressButtonOk(ui::Object*) {
  accepted_ = true;
  operation_ = operationButton_ ? operationButton_->IndexOfSelectedItem() : -1;
  numberFormat_ = numberFormatButton_ ? numberFormatButton_->IndexOfSelectedItem() : -1;
  numberPosition_ = numberPositionButton_ ? numberPositionButton_->IndexOfSelectedItem() : -1;
  pages_ = pagesField_ ? pagesField_->StringValue() : std::u16string();
  argument_ = argumentField_ ? argumentField_->StringValue() : std::u16string();
  folder_ = folderField_ ? folderField_->StringValue() : std::u16string();
  imageFormat_ = imageFormatButton_ ? imageFormatButton_->IndexOfSelectedItem() : -1;
  openFolder_ = openFolderBox_ && openFolderBox_->State() != 0;
  EndDialog();
}

// Only the accepted flag is changed, so callers have to look at it before they use the other
// answers.
void PagesSheetWindow::onPressButtonNo(ui::Object*) {
  accepted_ = false;
  EndDialog();
}

bool PagesSheetWindow::HasDialogAction(const std::string& name) const {
  return name == kOkAction || name == kNoAction || name == kChooseFolderAction ||
         CustomDialogWindow::HasDialogAction(name);
}

bool PagesSheetWindow::PerformDialogAction(const std::string& name, ui::Object* sender) {
  if (name == kOkAction) {
    onPressButtonOk(sender);
  } else if (name == kNoAction) {
    onPressButtonNo(sender);
  } else if (name == kChooseFolderAction) {
    onChooseFolder(sender);
  } else {
    return CustomDialogWindow::PerformDialogAction(name, sender);
  }
  return true;
}

// ---- Text fields ----

ui::Ref<CustomNSTextField> CustomNSTextField::FromInterface(pk::Rect frame, const std::string& identifier) {
  auto field = ui::Ref<CustomNSTextField>::Adopt(new CustomNSTextField(frame));
  field->SetIdentifier(identifier);
  field->localize();
  return field;
}
CustomNSTextField::~CustomNSTextField() = default;

void CustomNSTextField::localize() {
  if (Identifier().empty()) return;
  // The caption is kept in the cell title as well as shown, so it is still known after the user
  // changes the field's text.
  cellTitle_ = getLocalizingIdentifier();
  SetStringValue(cellTitle_);
}

CopyPasteNSTextField::~CopyPasteNSTextField() = default;

// Returning false means the key was not used here and may go on to other handlers; true means it
// was consumed.
bool CopyPasteNSTextField::PerformKeyEquivalent(const pk::Event& event) {
  if (event.type != pk::EventType::KeyDown || !(event.modifierFlags & pk::kCommandKeyMask)) return false;
  pk::Window* w = GetWindow();
  // While text is being edited the first responder is the text view that does the editing, not the
  // field, so the commands go to that view. If the first responder is something else, the key is
  // not handled.
  auto* editor = w ? dynamic_cast<pk::TextView*>(w->FirstResponder()) : nullptr;
  if (!editor) return false;
  // Undo, cut and paste change text and can set off further handlers, so the field holds itself
  // until the switch is done.
  ui::Ref<CopyPasteNSTextField> hold(this);
  // Compares key positions, not characters, so the shortcuts stay on the same physical keys in
  // other keyboard layouts.
  switch (event.keyCode) {
    case kKeyZ: {
      pk::UndoManager* undo = editor->GetUndoManager();
      if (!undo || !undo->CanUndo()) return false;
      undo->Undo();
      return true;
    }
    case kKeyX:
    case kKeyC:
      // With nothing selected there is nothing to cut or copy, and the key is passed on.
      if (editor->SelectedRange().length == 0) return false;
      if (event.keyCode == kKeyX) {
        editor->Cut();
      } else {
        editor->Copy();
      }
      return true;
    case kKeyV:
      editor->Paste();
      return true;
    default:
      return false;
  }
}

// ---- AllowOrloAsDefaultToOpenPDFWindow ----

ui::Ref<AllowOrloAsDefaultToOpenPDFWindow> AllowOrloAsDefaultToOpenPDFWindow::Create(pk::Rect contentRect) {
  return Made(new AllowOrloAsDefaultToOpenPDFWindow(), contentRect);
}
AllowOrloAsDefaultToOpenPDFWindow::~AllowOrloAsDefaultToOpenPDFWindow() = default;

// The answer pointer is kept, not copied from, so its target has to stay valid until the dialog
// has ended. Null is allowed and simply stores no answer.
void AllowOrloAsDefaultToOpenPDFWindow::initilizeWithValue(DefaultAppDialogAnswer* answer) {
  checked_ = false;
  if (checkBox_) {
    checkBox_->SetState(0);
    checkBox_->SetTarget(this);
    // A click on the box comes back to this window as an action name and reaches _onCheck through
    // PerformDialogAction.
    checkBox_->SetAction(ui::Selector(kCheckAction));
  }
  answer_ = answer;
}

void AllowOrloAsDefaultToOpenPDFWindow::Answer(bool makeDefault) {
  // The first member is the inverse of the check box, whose caption asks not to be shown again: a
  // ticked box and Yes give {false, true}. Closing by the title bar does not get here, so the
  // caller should set a default answer beforehand.
  if (answer_) *answer_ = {!checked_, makeDefault};
  EndDialog();
}

void AllowOrloAsDefaultToOpenPDFWindow::onPressButtonYes(ui::Object*) { Answer(true); }
void AllowOrloAsDefaultToOpenPDFWindow::onPressButtonNo(ui::Object*) { Answer(false); }

bool AllowOrloAsDefaultToOpenPDFWindow::HasDialogAction(const std::string& name) const {
  return name == kYesAction || name == kNoAction || name == kCheckAction || CustomDialogWindow::HasDialogAction(name);
}

bool AllowOrloAsDefaultToOpenPDFWindow::PerformDialogAction(const std::string& name, ui::Object* sender) {
  if (name == kYesAction) {
    onPressButtonYes(sender);
  } else if (name == kNoAction) {
    onPressButtonNo(sender);
  } else if (name == kCheckAction) {
    _onCheck(sender);
  } else {
    return CustomDialogWindow::PerformDialogAction(name, sender);
  }
  return true;
}

// ---- LaunchServicesHelper ----

namespace {
// The lock and the pointer below are function-local statics, created on first use, so they work
// even when called during the start-up of other static objects.
std::mutex& HelperLock() {
  static std::mutex lock;
  return lock;
}
LaunchServicesHelper*& SharedHelper() {
  static LaunchServicesHelper* helper = nullptr;
  return helper;
}
}  // namespace

// Creates the helper on first use, under the lock that also guards its release. The returned
// pointer is borrowed: it carries no extra reference for the caller and should not be used after
// releaseSharedLaunchServicesHelper.
LaunchServicesHelper* LaunchServicesHelper::sharedLaunchServicesHelper() {
  std::lock_guard<std::mutex> guard(HelperLock());
  if (!SharedHelper()) SharedHelper() = new LaunchServicesHelper();
  return SharedHelper();
}

void LaunchServicesHelper::releaseSharedLaunchServicesHelper() {
  std::lock_guard<std::mutex> guard(HelperLock());
  if (SharedHelper()) SharedHelper()->Release();
  // Cleared under the same lock, so a second release does nothing and the next request creates a
  // new helper.
  SharedHelper() = nullptr;
}

// Lowers the letters A to Z and leaves other characters alone, for example "Sample.App" to
// "sample.app". It matters because isAppSetAsDefaultApplicationForFileExtension compares
// identifiers exactly.
std::string LaunchServicesHelper::OwnIdentifier() {
  std::string id = pk::Application::BundleIdentifier();
  for (char& c : id)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return id;
}

std::string LaunchServicesHelper::utiForFileExtension(const std::string& extension) const {
  // The result is a MIME type; an empty one is taken below to mean that the extension is unknown.
  return pk::MimeTypeForExtension(extension);
}

// Gives nullopt both for an extension without a type and for a type without a default application,
// so an empty string is not returned as an application.
std::optional<std::string> LaunchServicesHelper::getAppAsDefaultApplicationForFileExtension(
    const std::string& extension) const {
  if (utiForFileExtension(extension).empty()) return std::nullopt;
  std::string app = pk::DefaultApplicationForExtension(extension);
  if (app.empty()) return std::nullopt;
  return app;
}

bool LaunchServicesHelper::isAppSetAsDefaultApplicationForFileExtension(const std::string& identifier,
                                                                        const std::string& extension) const {
  const std::optional<std::string> app = getAppAsDefaultApplicationForFileExtension(extension);
  // An extension without a default application counts as "not set". The comparison is
  // case-sensitive.
  return app && *app == identifier;
}

bool LaunchServicesHelper::setAppAsDefaultApplicationForFileExtension(const std::string& identifier,
                                                                      const std::string& extension) {
  // The result is saved first because the Finder refresh runs whether or not the change succeeded;
  // the return value speaks only for the change.
  const bool done = pk::SetDefaultApplicationForExtension(identifier, extension);
  _refreshFinder();
  return done;
}

bool LaunchServicesHelper::isOrloPDFSetAsDefaultApplicationForFileExtension(const std::string& extension) const {
  return isAppSetAsDefaultApplicationForFileExtension(OwnIdentifier(), extension);
}

bool LaunchServicesHelper::setOrloPDFAsDefaultApplicationForFileExtension(const std::string& extension) {
  return setAppAsDefaultApplicationForFileExtension(OwnIdentifier(), extension);
}

}  // namespace UI
