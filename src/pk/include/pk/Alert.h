// Alerts: a message with informative text, buttons answering 1000, 1001, …
// in the order they were added, an optional accessory view; run
// application-modal or as a sheet on a window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "notice-hub/ObjectModel.h"
#include "pk/Api.h"
#include "pk/Controls.h"
#include "pk/Window.h"

namespace pk {

enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

inline constexpr int kAlertFirstButtonReturn = 1000;
inline constexpr int kAlertSecondButtonReturn = 1001;
inline constexpr int kAlertThirdButtonReturn = 1002;

class PK_API Alert : public ui::Object {
 public:
  static ui::Ref<Alert> Create();

  AlertStyle Style() const { return style_; }
  void SetAlertStyle(AlertStyle style) { style_ = style; }
  const std::u16string& MessageText() const { return message_; }
  void SetMessageText(const std::u16string& text) { message_ = text; }
  const std::u16string& InformativeText() const { return informative_; }
  void SetInformativeText(const std::u16string& text) { informative_ = text; }
  const std::string& WindowTitle() const { return title_; }
  void SetWindowTitle(const std::string& title) { title_ = title; }

  // The new button answers kAlertFirstButtonReturn plus its position.
  // Return presses the first button while it is enabled; Escape the button
  // titled CancelButtonTitle(). Without any button the alert shows one
  // "OK" answering kAlertFirstButtonReturn.
  Button* AddButtonWithTitle(const std::u16string& title);
  const std::vector<ui::Ref<Button>>& Buttons() const { return buttons_; }
  // Held; placed between the texts and the buttons.
  View* AccessoryView() const { return accessory_.get(); }
  void SetAccessoryView(View* view) { accessory_ = ui::Ref<View>(view); }

  // The interface language's word for "Cancel" (the application sets it,
  // and again when the language changes); "Cancel" until then.
  static std::u16string CancelButtonTitle();
  static void SetCancelButtonTitle(const std::u16string& title);

  // Shows the alert application-modal and answers the button's code
  // (kModalResponseAbort when the run was aborted or refused).
  int RunModal();
  // Shows the alert as a sheet on window and returns at once; completion
  // runs once on the main thread with the button's code.
  void BeginSheetModalForWindow(Window* window, std::function<void(int)> completion);
  // The alert's window (made when first shown; null before).
  Window* GetWindow() const { return window_.get(); }
  // Presses the button as a click would (tests, accessibility).
  void ButtonPressed(Button* button);

 protected:
  Alert();
  ~Alert() override;

 private:
  void Build();
  static View* FirstTakingTyping(View* view);
  AlertStyle style_ = AlertStyle::Warning;
  std::u16string message_;
  std::u16string informative_;
  std::string title_;
  std::vector<ui::Ref<Button>> buttons_;
  ui::Ref<View> accessory_;
  ui::Ref<Window> window_;
  Window* sheetOn_ = nullptr;
  bool modal_ = false;
};

}  // namespace pk
