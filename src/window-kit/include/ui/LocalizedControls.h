// The user-interface localizer and the controls that translate themselves
// by their identifiers: CustomNSButton (its identifier; a "_duplicate"
// suffix shares the key before it), CustomNSToolbarItem (its item
// identifier, whole) and LinkTextField, a text field that looks and acts
// like a link.
#pragma once

#include <optional>
#include <string>

#include "pk/Controls.h"
#include "pk/TextEditing.h"
#include "pk/Toolbar.h"
#include "ui/WindowKitApi.h"

namespace UI {

class WINDOW_KIT_API UiLocalizer {
 public:
  virtual ~UiLocalizer();
  // The key's text in the interface language; none when it has no text.
  virtual std::optional<std::u16string> localizingNameForKey(const std::string& key) = 0;
};

// The localizer in use: ui-locale's (English until the application sets a
// language) unless one was set (not held; null goes back to ui-locale's).
WINDOW_KIT_API UiLocalizer* GetUiLocalizer();
WINDOW_KIT_API void SetUiLocalizer(UiLocalizer* localizer);
// The localizer's text for the key, else the key itself.
WINDOW_KIT_API std::u16string LocalizedText(const std::string& key);

class WINDOW_KIT_API CustomNSButton : public pk::Button {
 public:
  // A button as an interface file gives it: built, then translated once.
  static ui::Ref<CustomNSButton> FromInterface(pk::Rect frame, const std::string& identifier,
                                               const std::u16string& title);
  explicit CustomNSButton(pk::Rect frame = {});
  // The title becomes the key's text; a button without identifier, or
  // whose key has no text, keeps its title; a pk::Exception from the
  // localizer empties it.
  void localize();
  // The key's text, or "" (also when the localizer raises pk::Exception).
  std::u16string getLocalizingIdentifier() const;

 protected:
  ~CustomNSButton() override;

 private:
  std::optional<std::u16string> Text() const;
};

class WINDOW_KIT_API CustomNSToolbarItem : public pk::ToolbarItem {
 public:
  static ui::Ref<CustomNSToolbarItem> FromInterface(const std::string& itemIdentifier);
  // The label becomes the item identifier's text; a pk::Exception on the
  // way leaves the label as it was.
  void localize();

 protected:
  explicit CustomNSToolbarItem(std::string itemIdentifier);
  ~CustomNSToolbarItem() override;
};

class WINDOW_KIT_API LinkTextField : public pk::TextField {
 public:
  explicit LinkTextField(pk::Rect frame = {});
  bool AcceptsFirstResponder() const override { return true; }
  bool AcceptsFirstMouse(const pk::Event&) const override { return true; }
  // A pointing hand over the field, kept by its superview.
  void ResetCursorRects() override;
  // Sends the action to the target with the target as its argument.
  void MouseUp(const pk::Event& e) override;
  // The text becomes the identifier's text, underlined from then on.
  void localize();
  bool IsUnderlined() const { return underlined_; }
  ui::Object* LinkDelegate() const { return delegate_; }
  void SetLinkDelegate(ui::Object* delegate) { delegate_ = delegate; }
  void DrawRect(const pk::Rect& dirty) override;

 protected:
  ~LinkTextField() override;

 private:
  bool underlined_ = false;
  ui::Object* delegate_ = nullptr;
};

}  // namespace UI
