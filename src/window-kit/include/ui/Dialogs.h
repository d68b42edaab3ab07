// The window kit's small classes that dialogs, interface builders and
// commands use by name: cells and columns titled by their identifiers, the
// context-menu base, the page-number formatter, the modal dialog
// controller, a document class that stores nothing, the view-state mode
// value; the dialog windows (a plain message, a yes/no question, a
// question with a text answer, the default-application prompt) with the
// text fields they use; the default-application helper.
#pragma once

#include <any>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pk/Controls.h"
#include "pk/Foundation.h"
#include "pk/Menu.h"
#include "pk/TableView.h"
#include "pk/TextEditing.h"
#include "pk/Window.h"
#include "pk/WindowController.h"
#include "ui/WindowKitApi.h"

namespace UI {

// The names of the dialog windows' interfaces.
inline constexpr const char* kMessageBoxInterface = "CustomMessageBoxWindow";
inline constexpr const char* kYesNoBoxInterface = "CustomMessageBoxYesNoWindow";
inline constexpr const char* kTextBoxInterface = "CustomMessageBoxWithTextField";
inline constexpr const char* kDefaultAppInterface = "AllowOrloAsDefaultToOpenPDFWindow";
inline constexpr const char* kPagesSheetInterface = "PagesSheetWindow";
inline constexpr const char* kMessageBoxCaptionKey = "CustomMessageBoxWindowCaption";
inline constexpr const char* kDefaultAppCaptionKey = "MakeDefaultMessageBoxWindowCaption";

// The localizer's text for an identifier's key: the identifier cut before
// its first "_duplicate". "" for an empty identifier, a key without text,
// or a pk::Exception from the localizer; other exceptions pass on.
WINDOW_KIT_API std::u16string LocalizingTextForIdentifier(const std::string& identifier);

// ---- Cells and columns that take their titles from their identifiers ----

class WINDOW_KIT_API CustomNSButtonCell : public pk::Button {
 public:
  // As an interface file makes it: a button with an identifier keeps the
  // identifier's text as its title.
  static ui::Ref<CustomNSButtonCell> FromInterface(pk::Rect frame, const std::string& identifier,
                                                   const std::u16string& title);
  std::u16string getLocalizingIdentifier() const { return LocalizingTextForIdentifier(Identifier()); }

 protected:
  explicit CustomNSButtonCell(pk::Rect frame);
  ~CustomNSButtonCell() override;
};

class WINDOW_KIT_API CustomNSTableColumn : public pk::TableColumn {
 public:
  static ui::Ref<CustomNSTableColumn> FromInterface(const std::string& identifier, const std::u16string& headerTitle);
  std::u16string getLocalizingIdentifier() const { return LocalizingTextForIdentifier(Identifier()); }
  // A column with an identifier takes its text as the header title.
  void localize();

 protected:
  explicit CustomNSTableColumn(std::string identifier);
  ~CustomNSTableColumn() override;
};

// ---- Context menus ----

class WINDOW_KIT_API ContextMenu : public pk::Menu, public pk::MenuDelegate {
 public:
  static ui::Ref<ContextMenu> Create();
  // Empties the menu, lets the subclass add its items and becomes its own
  // delegate.
  void initialize();
  // Removes the item titled with the key's text, when there is one.
  void deleteMenuItemWithTitle(const std::string& key);
  // Finds the item titled with the key's text; adds nothing.
  void addMenuItemWithLocalizingKey(const std::string& key, const ui::Selector& action,
                                    const std::string& keyEquivalent, const ui::Class* commandClass);
  // Where the menu shows on screen while open; empty otherwise.
  pk::Rect frameInScreen() const { return frame_; }
  void MenuWillOpen(pk::Menu* menu) override;
  void MenuDidClose(pk::Menu* menu) override;

 protected:
  ContextMenu() = default;
  ~ContextMenu() override;
  virtual void _initializeCommands() {}
  // The pointer in screen points.
  virtual pk::Point MouseLocationInScreen() const;

 private:
  pk::Rect frame_{};
};

// The description of one context-menu item.
class WINDOW_KIT_API ContextMenuUpdatingObject : public ui::Object {
 public:
  static ui::Ref<ContextMenuUpdatingObject> objectWith(std::string localizingKey, ui::Selector action,
                                                       std::string keyEquivalent, const ui::Class* commandClass);
  const std::string& localizingKey() const { return key_; }
  void setLocalizingKey(std::string key) { key_ = std::move(key); }
  const ui::Selector& action() const { return action_; }
  void setAction(ui::Selector action) { action_ = std::move(action); }
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(std::string key) { keyEquivalent_ = std::move(key); }
  const ui::Class* commandClass() const { return commandClass_; }
  void setCommandClass(const ui::Class* cls) { commandClass_ = cls; }

 private:
  ContextMenuUpdatingObject() = default;
  std::string key_;
  ui::Selector action_;
  std::string keyEquivalent_;
  const ui::Class* commandClass_ = nullptr;
};

// ---- Page-number fields ----

// Whole page numbers; the value is an int. "0" and anything that is not
// one integer are refused with a beep.
class WINDOW_KIT_API _PNTF_Formatter : public pk::Formatter {
 public:
  static ui::Ref<_PNTF_Formatter> Create();
  // "%u" of a number's unsigned value; none for anything else.
  std::optional<std::u16string> StringForObjectValue(const std::any& value) override;
  // An empty text is accepted and leaves the value as it is.
  bool GetObjectValue(std::any* value, const std::u16string& text, std::u16string* error) override;
  bool IsPartialStringValid(const std::u16string& partial, std::u16string* replacement,
                            std::u16string* error) override;
  static bool _ExtractValueFromString(const std::u16string& text, int* value);

 protected:
  _PNTF_Formatter() = default;
  ~_PNTF_Formatter() override;

 private:
  static void _OnError(std::u16string* error, const std::u16string& text);
};

// ---- Documents and view states ----

// Reads and writes nothing: both calls report "not implemented".
class WINDOW_KIT_API BlankFlangeNSDocument : public pk::Document {
 public:
  static ui::Ref<BlankFlangeNSDocument> Create();
  std::optional<std::vector<uint8_t>> DataOfType(const std::string& type, ui::Ref<pk::Error>* error) override;
  bool ReadFromData(const std::vector<uint8_t>& data, const std::string& type, ui::Ref<pk::Error>* error) override;

 protected:
  BlankFlangeNSDocument() = default;
  ~BlankFlangeNSDocument() override;
};

class WINDOW_KIT_API ViewStateMode : public ui::Object {
 public:
  static ui::Ref<ViewStateMode> initWithMode(int mode);
  int getMode() const { return mode_; }
  void setMode(int mode) { mode_ = mode; }

 private:
  explicit ViewStateMode(int mode) : mode_(mode) {}
  int mode_;
};

// ---- Dialog windows ----

// Runs its window as the application's modal window.
class WINDOW_KIT_API CustomDialogWindowController : public pk::WindowController {
 public:
  // The dialog interfaces of this kit are known by name from the first
  // controller on.
  static ui::Ref<CustomDialogWindowController> initWithWindowNibName(const std::string& name);
  static ui::Ref<CustomDialogWindowController> initWithWindow(pk::Window* window);
  // Brings the main window front, runs the dialog until closeDialog: (or
  // the dialog's own end), then ends its sheet and orders it out.
  void showModalDialog(ui::Object* sender);
  void closeDialog(ui::Object* sender);
  pk::TextField* mikk() const { return mikk_; }
  void setMikk(pk::TextField* field) { mikk_ = field; }
  void WindowWillLoad() override {}
  void WindowDidLoad() override {}
  bool RespondsToAction(const ui::Selector& action) const override;
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;

 protected:
  explicit CustomDialogWindowController(std::string name) : pk::WindowController(std::move(name)) {}
  ~CustomDialogWindowController() override;

 private:
  pk::TextField* mikk_ = nullptr;
};

// A window titled by a caption key that ends the modal run when it closes.
// A panel of the kit's, so that the desktop keeps it with the main window.
class WINDOW_KIT_API CustomDialogWindow : public pk::Panel, public pk::WindowDelegate {
 public:
  // The caption key; none keeps the title.
  virtual std::optional<std::string> getInentifierForLocalization() const { return std::nullopt; }
  void localize();
  // Stops the modal run; the window may close.
  bool WindowShouldClose(pk::Window*) override;
  void onOkButtonClick(ui::Object*) {}
  bool RespondsToAction(const ui::Selector& action) const override;
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;

 protected:
  CustomDialogWindow();
  ~CustomDialogWindow() override;
  // Built with the content rectangle as a titled, closable window, then
  // localised.
  void InitDialog(pk::Rect contentRect);
  template <class W>
  static ui::Ref<W> Made(W* made, pk::Rect contentRect) {
    auto w = ui::Ref<W>::Adopt(made);
    w->InitDialog(contentRect);
    return w;
  }
  // The subclass's button actions; false for a name it has none for.
  virtual bool PerformDialogAction(const std::string& name, ui::Object* sender);
  virtual bool HasDialogAction(const std::string& name) const;
  void EndDialog() { WindowShouldClose(this); }
};

class WINDOW_KIT_API CustomMessageBoxWindow : public CustomDialogWindow {
 public:
  static ui::Ref<CustomMessageBoxWindow> Create(pk::Rect contentRect);
  std::optional<std::string> getInentifierForLocalization() const override { return kMessageBoxCaptionKey; }
  // A missing message leaves the label empty.
  void initilizeWithValue(const std::u16string* message);
  void onPressButtonOk(ui::Object*) { EndDialog(); }
  pk::TextField* messageLabel() const { return label_; }
  void setMessageLabel(pk::TextField* label) { label_ = label; }

 protected:
  CustomMessageBoxWindow() = default;
  ~CustomMessageBoxWindow() override;
  bool PerformDialogAction(const std::string& name, ui::Object* sender) override;
  bool HasDialogAction(const std::string& name) const override;

 private:
  pk::TextField* label_ = nullptr;
};

class WINDOW_KIT_API CustomMessageBoxYesNoWindow : public CustomDialogWindow {
 public:
  static ui::Ref<CustomMessageBoxYesNoWindow> Create(pk::Rect contentRect);
  std::optional<std::string> getInentifierForLocalization() const override { return kMessageBoxCaptionKey; }
  void initilizeWithValue(const std::u16string* message);
  void onPressButtonYes(ui::Object*);
  void onPressButtonNo(ui::Object*);
  bool isPressYes() const { return yes_; }
  void setIsPressYes(bool yes) { yes_ = yes; }
  pk::TextField* messageLabel() const { return label_; }
  void setMessageLabel(pk::TextField* label) { label_ = label; }

 protected:
  CustomMessageBoxYesNoWindow() = default;
  ~CustomMessageBoxYesNoWindow() override;
  bool PerformDialogAction(const std::string& name, ui::Object* sender) override;
  bool HasDialogAction(const std::string& name) const override;

 private:
  pk::TextField* label_ = nullptr;
  bool yes_ = false;
};

class WINDOW_KIT_API CustomMessageBoxWithTextField : public CustomDialogWindow {
 public:
  static ui::Ref<CustomMessageBoxWithTextField> Create(pk::Rect contentRect);
  std::optional<std::string> getInentifierForLocalization() const override { return kMessageBoxCaptionKey; }
  // The field shows the initial text ("" when none); the answer is "".
  void initilizeWithMessage(const std::u16string* message, const std::u16string* value);
  void onPressButtonOk(ui::Object*);
  void onPressButtonNo(ui::Object*);
  const std::u16string& getInpuText() const { return inputText_; }
  pk::TextField* messageLabel() const { return label_; }
  void setMessageLabel(pk::TextField* label) { label_ = label; }
  pk::TextField* inputTextField() const { return input_; }
  void setInputTextField(pk::TextField* field) { input_ = field; }

 protected:
  CustomMessageBoxWithTextField() = default;
  ~CustomMessageBoxWithTextField() override;
  bool PerformDialogAction(const std::string& name, ui::Object* sender) override;
  bool HasDialogAction(const std::string& name) const override;

 private:
  pk::TextField* label_ = nullptr;
  pk::TextField* input_ = nullptr;
  std::u16string inputText_;
};

// The page operations' sheet: an operation pop-up, the pages to work on,
// one argument, the form and place of page numbers, and for the tasks that
// write new files their folder (typed or chosen), the image format and
// whether to open the folder afterwards. The caller names the operations
// and the choices.
class WINDOW_KIT_API PagesSheetWindow : public CustomDialogWindow {
 public:
  static ui::Ref<PagesSheetWindow> Create(pk::Rect contentRect);
  std::optional<std::string> getInentifierForLocalization() const override { return "PagesSheetCaption"; }
  // The pop-up offers the titles in order, the first one chosen; both
  // fields start empty.
  void initilizeWithOperations(const std::vector<std::u16string>& titles);
  // The page-number pop-ups offer these, the first one chosen.
  void initilizeNumberChoices(const std::vector<std::u16string>& formats, const std::vector<std::u16string>& positions);
  // The image formats, the first one chosen; the folder field starts
  // empty and the open-folder box clear.
  void initilizeTaskChoices(const std::vector<std::u16string>& imageFormats);
  void onPressButtonOk(ui::Object*);
  void onPressButtonNo(ui::Object*);
  // An open panel for one folder; its choice goes into the folder field.
  void onChooseFolder(ui::Object*);
  // After the run: whether OK ended it, and what was chosen and typed.
  bool isAccepted() const { return accepted_; }
  int chosenOperation() const { return operation_; }
  const std::u16string& pagesText() const { return pages_; }
  const std::u16string& argumentText() const { return argument_; }
  int chosenNumberFormat() const { return numberFormat_; }
  int chosenNumberPosition() const { return numberPosition_; }
  const std::u16string& folderText() const { return folder_; }
  int chosenImageFormat() const { return imageFormat_; }
  bool opensFolder() const { return openFolder_; }
  void setControls(pk::PopUpButton* operation, pk::TextField* pages, pk::TextField* argument) {
    operationButton_ = operation;
    pagesField_ = pages;
    argumentField_ = argument;
  }
  void setNumberControls(pk::PopUpButton* format, pk::PopUpButton* position) {
    numberFormatButton_ = format;
    numberPositionButton_ = position;
  }
  void setTaskControls(pk::TextField* folder, pk::PopUpButton* imageFormat, pk::Button* openFolder) {
    folderField_ = folder;
    imageFormatButton_ = imageFormat;
    openFolderBox_ = openFolder;
  }

 protected:
  PagesSheetWindow() = default;
  ~PagesSheetWindow() override;
  bool PerformDialogAction(const std::string& name, ui::Object* sender) override;
  bool HasDialogAction(const std::string& name) const override;

 private:
  pk::PopUpButton* operationButton_ = nullptr;
  pk::TextField* pagesField_ = nullptr;
  pk::TextField* argumentField_ = nullptr;
  pk::PopUpButton* numberFormatButton_ = nullptr;
  pk::PopUpButton* numberPositionButton_ = nullptr;
  pk::TextField* folderField_ = nullptr;
  pk::PopUpButton* imageFormatButton_ = nullptr;
  pk::Button* openFolderBox_ = nullptr;
  bool accepted_ = false;
  int operation_ = -1;
  int numberFormat_ = -1;
  int numberPosition_ = -1;
  int imageFormat_ = -1;
  bool openFolder_ = false;
  std::u16string pages_;
  std::u16string argument_;
  std::u16string folder_;
};

// A text field whose cell title is its identifier's text.
class WINDOW_KIT_API CustomNSTextField : public pk::TextField {
 public:
  static ui::Ref<CustomNSTextField> FromInterface(pk::Rect frame, const std::string& identifier);
  void localize();
  std::u16string getLocalizingIdentifier() const { return LocalizingTextForIdentifier(Identifier()); }
  // The title the field's cell carries.
  const std::u16string& CellTitle() const { return cellTitle_; }

 protected:
  explicit CustomNSTextField(pk::Rect frame) : pk::TextField(frame) {}
  ~CustomNSTextField() override;

 private:
  std::u16string cellTitle_;
};

// Takes Command-Z, X, C and V itself while its window's field editor
// edits, before any menu sees them.
class WINDOW_KIT_API CopyPasteNSTextField : public pk::TextField {
 public:
  explicit CopyPasteNSTextField(pk::Rect frame = {}) : pk::TextField(frame) {}
  bool PerformKeyEquivalent(const pk::Event& event) override;

 protected:
  ~CopyPasteNSTextField() override;
};

// ---- The default-application prompt ----

// Filled by the prompt's buttons; the caller's.
struct DefaultAppDialogAnswer {
  bool showAgain = true;
  bool makeDefault = false;
};

class WINDOW_KIT_API AllowOrloAsDefaultToOpenPDFWindow : public CustomDialogWindow {
 public:
  static ui::Ref<AllowOrloAsDefaultToOpenPDFWindow> Create(pk::Rect contentRect);
  std::optional<std::string> getInentifierForLocalization() const override { return kDefaultAppCaptionKey; }
  // Unchecks the box and keeps where the answer goes (not owned).
  void initilizeWithValue(DefaultAppDialogAnswer* answer);
  void _onCheck(ui::Object*) { checked_ = !checked_; }
  void onPressButtonYes(ui::Object*);
  void onPressButtonNo(ui::Object*);
  pk::View* mainView() const { return mainView_; }
  void setMainView(pk::View* view) { mainView_ = view; }
  pk::TextField* messageLabel() const { return label_; }
  void setMessageLabel(pk::TextField* label) { label_ = label; }
  pk::Button* checkBoxButton() const { return checkBox_; }
  void setCheckBoxButton(pk::Button* button) { checkBox_ = button; }

 protected:
  AllowOrloAsDefaultToOpenPDFWindow() = default;
  ~AllowOrloAsDefaultToOpenPDFWindow() override;
  bool PerformDialogAction(const std::string& name, ui::Object* sender) override;
  bool HasDialogAction(const std::string& name) const override;

 private:
  void Answer(bool makeDefault);
  pk::View* mainView_ = nullptr;
  pk::TextField* label_ = nullptr;
  pk::Button* checkBox_ = nullptr;
  DefaultAppDialogAnswer* answer_ = nullptr;
  bool checked_ = false;
};

// The desktop's default application of file name extensions. Applications
// are named by identifier: ours is orlopdf.desktop, "com.apple.preview"
// the desktop's own default.
class WINDOW_KIT_API LaunchServicesHelper : public ui::Object {
 public:
  static LaunchServicesHelper* sharedLaunchServicesHelper();
  static void releaseSharedLaunchServicesHelper();
  // The extension's MIME type; "" when the database knows none.
  std::string utiForFileExtension(const std::string& extension) const;
  // None for an extension without a type or a type without a default.
  std::optional<std::string> getAppAsDefaultApplicationForFileExtension(const std::string& extension) const;
  bool isAppSetAsDefaultApplicationForFileExtension(const std::string& identifier, const std::string& extension) const;
  bool setAppAsDefaultApplicationForFileExtension(const std::string& identifier, const std::string& extension);
  bool isOrloPDFSetAsDefaultApplicationForFileExtension(const std::string& extension) const;
  bool setOrloPDFAsDefaultApplicationForFileExtension(const std::string& extension);
  void _refreshFinder() {}
  static std::string OwnIdentifier();

 private:
  LaunchServicesHelper() = default;
};

}  // namespace UI
