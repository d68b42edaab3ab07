// Toolbars: a window's strip of items that a delegate names by identifier
// and builds on demand; display and size modes; the items that do not fit in
// an overflow menu; the context menu and the customisation sheet; the
// arrangement kept in the user defaults and shared by every toolbar with the
// same identifier.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "notice-hub/ObjectModel.h"
#include "pk/Api.h"
#include "pk/Controls.h"
#include "pk/Geometry.h"
#include "pk/Menu.h"
#include "pk/View.h"

namespace pk {

class Toolbar;
class UserDefaults;
class Window;

// The platform's own item identifiers, as AppKit's.
inline constexpr const char* kToolbarSpaceItemIdentifier = "NSToolbarSpaceItem";
inline constexpr const char* kToolbarFlexibleSpaceItemIdentifier = "NSToolbarFlexibleSpaceItem";
inline constexpr const char* kToolbarSeparatorItemIdentifier = "NSToolbarSeparatorItem";
// The identifier of the overflow button's view.
inline constexpr const char* kToolbarOverflowButtonIdentifier = "NSToolbarClippedItemsIndicator";
// The customisation sheet's class name.
inline constexpr const char* kToolbarConfigPanelClassName = "NSToolbarConfigPanel";

enum class ToolbarDisplayMode { Default = 0, IconAndLabel = 1, IconOnly = 2, LabelOnly = 3 };
enum class ToolbarSizeMode { Default = 0, Regular = 1, Small = 2 };

// The context menu's display-mode entries carry their mode as their tag.
inline constexpr int kToolbarIconAndLabelTag = int(ToolbarDisplayMode::IconAndLabel);
inline constexpr int kToolbarIconOnlyTag = int(ToolbarDisplayMode::IconOnly);
inline constexpr int kToolbarLabelOnlyTag = int(ToolbarDisplayMode::LabelOnly);

// Icon sides of image items in each size (points).
inline constexpr double kToolbarRegularIconSide = 32;
inline constexpr double kToolbarSmallIconSide = 24;

// The actions of the context menu and the window.
inline constexpr const char* kChangeToolbarDisplayModeAction = "changeToolbarDisplayMode:";
inline constexpr const char* kToggleSmallToolbarIconsAction = "toggleUsingSmallToolbarIcons:";
inline constexpr const char* kRunToolbarCustomizationAction = "runToolbarCustomizationPalette:";
inline constexpr const char* kToggleToolbarShownAction = "toggleToolbarShown:";

class PK_API ToolbarItem : public ui::Object {
 public:
  static ui::Ref<ToolbarItem> Create(const std::string& identifier);

  const std::string& ItemIdentifier() const { return identifier_; }
  Toolbar* GetToolbar() const { return toolbar_; }

  const std::u16string& Label() const { return label_; }
  void SetLabel(const std::u16string& label);
  // The name in the customisation palette (the label when empty).
  const std::u16string& PaletteLabel() const { return paletteLabel_.empty() ? label_ : paletteLabel_; }
  void SetPaletteLabel(const std::u16string& label) { paletteLabel_ = label; }
  const std::string& ToolTip() const { return toolTip_; }
  void SetToolTip(const std::string& tip);
  Image* GetImage() const { return image_.get(); }
  void SetImage(Image* image);

  // A custom view (held) instead of the image button. Its size runs from
  // the minimum to the maximum size; unset sizes take the view's frame.
  View* GetView() const { return view_.get(); }
  void SetView(View* view);
  Size MinSize() const { return minSize_; }
  void SetMinSize(Size size);
  Size MaxSize() const { return maxSize_; }
  void SetMaxSize(Size size);

  // The target is not held.
  ui::Object* Target() const { return target_; }
  void SetTarget(ui::Object* target) { target_ = target; }
  const ui::Selector& Action() const { return action_; }
  void SetAction(const ui::Selector& action) { action_ = action; }
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  // On: Validate asks the action's target (or the chain) on every update.
  bool Autovalidates() const { return autovalidates_; }
  void SetAutovalidates(bool on) { autovalidates_ = on; }

  // The item's form in the overflow menu (held); null: a plain item with
  // the label, action and target.
  MenuItem* MenuFormRepresentation() const { return menuForm_.get(); }
  void SetMenuFormRepresentation(MenuItem* item) { menuForm_ = ui::Ref<MenuItem>(item); }

  // Enables the item as its target decides: a target that is a
  // ToolbarItemValidation answers, any other answers yes when it takes the
  // action; no target at all disables it. Items with a custom view are not
  // validated.
  virtual void Validate();
  // Sends the action with the item as the sender.
  bool PerformAction();

  // The platform's spaces and separator.
  bool IsSpace() const;
  bool IsFlexibleSpace() const;
  bool IsSeparator() const;

 protected:
  explicit ToolbarItem(std::string identifier);
  ~ToolbarItem() override;

 private:
  friend class Toolbar;
  friend class ToolbarBarView;
  void Changed();
  std::string identifier_;
  Toolbar* toolbar_ = nullptr;
  std::u16string label_;
  std::u16string paletteLabel_;
  std::string toolTip_;
  ui::Ref<Image> image_;
  ui::Ref<View> view_;
  Size minSize_{};
  Size maxSize_{};
  ui::Object* target_ = nullptr;
  ui::Selector action_;
  bool enabled_ = true;
  int tag_ = 0;
  bool autovalidates_ = true;
  ui::Ref<MenuItem> menuForm_;
};

// What a target answers for an item (validateToolbarItem:).
class PK_API ToolbarItemValidation {
 public:
  virtual ~ToolbarItemValidation();
  virtual bool ValidateToolbarItem(ToolbarItem* item) = 0;
};

// What a toolbar asks its delegate (not held).
class PK_API ToolbarDelegate {
 public:
  virtual ~ToolbarDelegate();
  virtual std::vector<std::string> ToolbarAllowedItemIdentifiers(Toolbar*) = 0;
  virtual std::vector<std::string> ToolbarDefaultItemIdentifiers(Toolbar*) = 0;
  // None: no item is ever selected; a list: clicking an item with one of
  // these identifiers selects it.
  virtual std::optional<std::vector<std::string>> ToolbarSelectableItemIdentifiers(Toolbar*) { return std::nullopt; }
  // A new item each time; willBeInserted is false for the palette's items.
  virtual ui::Ref<ToolbarItem> ToolbarItemForIdentifier(Toolbar*, const std::string& identifier,
                                                        bool willBeInserted) = 0;
  virtual void ToolbarWillAddItem(Toolbar*, ToolbarItem*) {}
  virtual void ToolbarDidRemoveItem(Toolbar*, ToolbarItem*) {}
};

class PK_API Toolbar : public ui::Object {
 public:
  static ui::Ref<Toolbar> Create(const std::string& identifier);

  // The defaults toolbars keep their arrangements in (the standard ones
  // when none is set; not held).
  static void SetConfigurationDefaults(UserDefaults* defaults);
  // The defaults key of an identifier's arrangement (a list of item
  // identifiers) and of its modes (a dictionary).
  static std::string ItemsDefaultsKey(const std::string& identifier);
  static std::string ModesDefaultsKey(const std::string& identifier);

  const std::string& Identifier() const { return identifier_; }
  ToolbarDelegate* Delegate() const { return delegate_; }
  void SetDelegate(ToolbarDelegate* delegate);
  Window* GetWindow() const { return window_; }

  // The items, built from the delegate on first use: the arrangement
  // another toolbar of this identifier shows, else the saved one, else the
  // default set.
  const std::vector<ui::Ref<ToolbarItem>>& Items();
  // The items shown in the bar now (the rest are in the overflow menu).
  std::vector<ToolbarItem*> VisibleItems();
  std::vector<ToolbarItem*> OverflowItems();
  std::vector<std::string> ItemIdentifiers();
  // Both change every toolbar of this identifier, and save.
  void InsertItemWithItemIdentifier(const std::string& identifier, int index);
  void RemoveItemAtIndex(int index);
  void MoveItem(int from, int to);
  // Back to the default set (every toolbar of this identifier).
  void ResetToDefaultItems();

  ToolbarDisplayMode DisplayMode() const { return displayMode_; }
  virtual void SetDisplayMode(ToolbarDisplayMode mode);
  ToolbarSizeMode SizeMode() const { return sizeMode_; }
  virtual void SetSizeMode(ToolbarSizeMode mode);
  bool IsVisible() const { return visible_; }
  void SetVisible(bool visible);
  const std::string& SelectedItemIdentifier() const { return selected_; }
  void SetSelectedItemIdentifier(const std::string& identifier);
  bool AllowsUserCustomization() const { return allowsCustomization_; }
  void SetAllowsUserCustomization(bool on) { allowsCustomization_ = on; }
  bool AutosavesConfiguration() const { return autosaves_; }
  void SetAutosavesConfiguration(bool on);

  // Validates the shown items (the window calls it after each event and
  // first-responder change).
  void ValidateVisibleItems();

  // The customisation sheet on the window (nothing without a window, while
  // one runs, or when customisation is not allowed).
  virtual void RunCustomizationPalette(ui::Object* sender);
  bool CustomizationPaletteIsRunning() const;
  Window* CustomizationSheet() const;

  // The view in the window, made when the toolbar first shows; null before.
  View* ToolbarView() const;
  // The context menu of the bar (the toolbar view's menu).
  Menu* ContextMenu() const;
  // The overflow menu as the » button shows it now: the hidden items' menu
  // forms, copied.
  ui::Ref<Menu> MakeOverflowMenu();
  // The height the bar takes while shown.
  double BarHeight() const;

 protected:
  explicit Toolbar(std::string identifier);
  ~Toolbar() override;
  // Called once the toolbar's view is made (its context menu in place).
  virtual void ToolbarViewCreated(View*) {}

 private:
  friend class Window;
  friend class ToolbarBarView;
  friend class ToolbarConfigPanel;
  friend class ToolbarItem;
  friend class ToolbarItemCell;
  struct Shared;
  void AttachToWindow(Window* window);
  void DetachFromWindow();
  void EnsureItems();
  ui::Ref<ToolbarItem> MakeItem(const std::string& identifier, bool willBeInserted);
  void SetIdentifiers(const std::vector<std::string>& ids, bool fromPeer);
  void ArrangementChanged();
  void ModesChanged();
  void ApplyModes(ToolbarDisplayMode display, ToolbarSizeMode size);
  void Save();
  void LoadModes();
  void MakeViewIfNeeded();
  void Relayout();
  void ItemClicked(ToolbarItem* item);
  std::vector<std::string> AllowedIdentifiers();
  void LogOnce(const std::string& what);

  std::string identifier_;
  ToolbarDelegate* delegate_ = nullptr;
  Window* window_ = nullptr;
  std::vector<ui::Ref<ToolbarItem>> items_;
  bool loaded_ = false;
  ToolbarDisplayMode displayMode_ = ToolbarDisplayMode::Default;
  ToolbarSizeMode sizeMode_ = ToolbarSizeMode::Default;
  bool visible_ = true;
  std::string selected_;
  bool allowsCustomization_ = false;
  bool autosaves_ = false;
  bool modesLoaded_ = false;
  ui::Ref<View> view_;
  ui::Ref<Window> sheet_;
  std::vector<std::string> logged_;
};

}  // namespace pk
