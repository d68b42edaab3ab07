// The password question of a document that opens, and the toolbar's
// go-to-page control: a page-number field with an "of N" label that follows
// the go-to-page command and runs it when editing ends with Return.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "notice-hub/ObjectModel.h"
#include "pk/Alert.h"
#include "pk/NotificationCenter.h"
#include "pk/TextEditing.h"
#include "pk/WindowController.h"
#include "ui/WindowKitApi.h"

namespace UI {

class CommandMac;
class _PNTF_Formatter;

// Told of every change of the password field's text.
class WINDOW_KIT_API _PasswordTextFieldObserver {
 public:
  virtual ~_PasswordTextFieldObserver();
  virtual void onPasswordChanged(const std::u16string& text) = 0;
};

// The secure field of the question. While its window's field editor edits,
// it takes Ctrl+Z (undo, else redo), X, C and V itself, before any menu
// does; the secure editor lets nothing out by cut or copy.
class WINDOW_KIT_API _PasswordTextField : public pk::SecureTextField {
 public:
  static constexpr const char* kIdentifier = "password";
  static ui::Ref<_PasswordTextField> Create(pk::Rect frame, _PasswordTextFieldObserver* observer);
  void setObserver(_PasswordTextFieldObserver* observer) { observer_ = observer; }
  void TextDidChange(pk::TextView* editor) override;
  // Return while OK is off ends nothing: the field keeps the keyboard, so
  // that what the user types next still lands in it.
  void TextDidEndEditing(pk::TextView* editor, pk::TextMovement movement) override;
  bool PerformKeyEquivalent(const pk::Event& event) override;

 protected:
  _PasswordTextField(pk::Rect frame, _PasswordTextFieldObserver* observer);
  ~_PasswordTextField() override;

 private:
  _PasswordTextFieldObserver* observer_;
};

// The modal question for a document's password, titled with the product
// name. OK is enabled only while the field holds text. The typed text is
// never logged, and the field is emptied after every run, so one sheet can
// ask again.
class WINDOW_KIT_API PasswordSheet {
 public:
  // Null for an empty path, or when the interface texts are not there.
  static std::unique_ptr<PasswordSheet> initWithDocumentPath(const std::string& documentPath);
  ~PasswordSheet();
  PasswordSheet(const PasswordSheet&) = delete;
  PasswordSheet& operator=(const PasswordSheet&) = delete;

  // The typed password when OK was pressed; nothing otherwise.
  std::optional<std::wstring> queryPassword();
  // The separate warning that the typed password was not the right one.
  static void wrongPasswordAlert();

  pk::Alert* alert() const;
  _PasswordTextField* passwordField() const;
  pk::Button* okButton() const;

  class Impl;

 private:
  explicit PasswordSheet(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The product name that titles the window kit's alerts (the brand's, read
// once per process).
WINDOW_KIT_API const std::string& ProductWindowTitle();

// Page numbers from 1 to the page count. Editing that ends with Return on
// a page number in range asks for that page; anything else (Tab, a click
// elsewhere, 0, a number past the count, text that is not a number) shows
// the current page again and asks for nothing.
class WINDOW_KIT_API PageNumberTextField : public pk::TextField {
 public:
  static ui::Ref<PageNumberTextField> Create(pk::Rect frame = {});

  uint32_t maxValue() const { return maxValue_; }
  void setMaxValue(uint32_t value) { maxValue_ = value; }
  uint32_t preferredValue() const { return preferredValue_; }
  void setPreferredValue(uint32_t value) { preferredValue_ = value; }
  uint32_t currentValue() const { return currentValue_; }
  void setCurrentValue(uint32_t value) { currentValue_ = value; }
  bool shouldExecuteCommand() const { return shouldExecuteCommand_; }
  void setShouldExecuteCommand(bool on) { shouldExecuteCommand_ = on; }

  bool BecomeFirstResponder() override;
  bool TextShouldBeginEditing(pk::TextView* editor) override;
  void TextDidEndEditing(pk::TextView* editor, pk::TextMovement movement) override;

  // The page number a text reads as: its leading whole number, 0 for none
  // or a negative one, the largest value for one too large.
  static uint32_t PageNumberOfText(const std::u16string& text);

 protected:
  explicit PageNumberTextField(pk::Rect frame);
  ~PageNumberTextField() override;

 private:
  void _SetUpToCurrentValue(pk::TextView* editor);
  uint32_t maxValue_ = 0;
  uint32_t preferredValue_ = 0;
  uint32_t currentValue_ = 0;
  bool shouldExecuteCommand_ = false;
  ui::Ref<_PNTF_Formatter> formatter_;
};

// The controller of view "Go2Page": the page field and its "of N" label,
// following one command at a time through the command's notification
// centre. Registered by class name for the toolbar.
class WINDOW_KIT_API Go2PageController : public pk::ViewController {
 public:
  static constexpr const char* kViewName = "Go2Page";
  static constexpr const char* kClassName = "Go2PageController";
  static ui::Ref<Go2PageController> Create();
  static const ui::Class* Cls();

  // Not held: the command's manager keeps it.
  void setCommand(CommandMac* command);
  CommandMac* command() const { return itemCommand_; }
  void unsubscribe();
  // A range value: its location is the page shown, its length the count.
  void onCommandStateChangedEventHandler(ui::Object* value);
  void textDidEndEditing(const pk::Notification& notice);

  PageNumberTextField* pageNumberTextField() const { return pageNumberTextField_.get(); }
  pk::TextField* textLabel() const { return textLabel_.get(); }
  void LoadView() override;

 protected:
  Go2PageController();
  ~Go2PageController() override;

 private:
  ui::Ref<PageNumberTextField> pageNumberTextField_;
  ui::Ref<pk::TextField> textLabel_;
  CommandMac* itemCommand_ = nullptr;
  pk::NotificationCenter::Token endEditing_ = 0;
};

}  // namespace UI
