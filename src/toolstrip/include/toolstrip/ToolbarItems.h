// The toolbar's items: single buttons bound to a command (plain, on/off,
// show/hide, or with a view from a view controller), the groups that open a
// menu of command entries (image groups, the switching image group, a text
// pull-down, the zoom control, the mixed group) and the entries of those
// menus. Each item finds its command by class-name atom, observes it,
// enables itself from its state and runs it when chosen. Items hold their
// command, so that a manager released before its toolbar leaves no item
// pointing at a freed command. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pk/Controls.h"
#include "pk/Menu.h"
#include "pk/Toolbar.h"
#include "ui/CommandManagerMac.h"
#include "ui/ToolbarRegistration.h"

namespace pk {
class ViewController;
}  // namespace pk

namespace UI {

// The selector every item and entry runs when clicked or chosen.
inline constexpr const char* kToolbarItemAction = "onAction:";
// A mixed group's command tells its observers which part to show.
inline constexpr const char* kChangeGroupItemViewEventHandler = "changeGroupItemViewEventHandler:";
// The protocol a mixed group's command declares on its notification centre.
const ui::Protocol* ToolbarMixedGroupItemDelegateProtocol();

// The command of that atom: the global manager's, else the given one's;
// null for the no-command atom or a class neither has.
CommandMac* ToolbarCommandFor(uint32_t atom, CommandManagerMac* manager);
// The zoom control's preset texts ("5 %" ... "6400 %"), made once; each
// preset entry's parameter is one of these pointers.
const std::vector<const char*>& ToolbarZoomPresets();
// The preset text a parameter points to; none for any other parameter.
std::optional<std::string> ToolbarZoomPresetText(void* parameter);
// The notice value read as a whole number: 0 for no value, NaN or a value
// outside the int range.
int ToolbarIntValue(ui::Object* value);
// A title key that is a format with one string argument ("%@" or "%s"),
// filled with the argument; a key without such a specifier stays as it is.
std::string ToolbarFormatKey(const std::string& format, const std::string& argument);

// The object that carries an item's action, its command's notices and the
// menus' validation to the item; the item clears it when it goes.
class ToolbarItemPeerOwner {
 public:
  virtual ~ToolbarItemPeerOwner() = default;
  virtual void peerAction() = 0;
  virtual void peerStateChanged(ui::Object* value) = 0;
  virtual void peerChangeGroupItemView(ui::Object*) {}
  virtual bool peerValidate() = 0;
};
ui::Ref<ui::Object> MakeToolbarItemPeer(ToolbarItemPeerOwner* owner);
void ClearToolbarItemPeer(ui::Object* peer);

// Observation of a command through its notification centre.
void ObserveCommand(CommandMac* command, ui::Object* observer);
void StopObservingCommand(CommandMac* command, ui::Object* observer);

class ToolbarButton : public pk::Button {
 public:
  static constexpr double kWidth = 28;
  static constexpr double kHeight = 24;
  // Whatever frame is given, the button is 28 by 24 points at the origin.
  explicit ToolbarButton(pk::Rect ignored = {});
};

class ToolbarItemBase : public pk::ToolbarItem, public pk::ToolbarItemValidation, public ToolbarItemPeerOwner {
 public:
  explicit ToolbarItemBase(const ToolbarItemCreateCtx& ctx);

  bool isActivated() const { return activated_; }
  // Stores whether the command allows the item, and enables it as much.
  void setActivated(bool activated);
  // The platform's enabling: never enables an item its command disables.
  virtual void setEnabled(bool enabled);
  // Null clears the key.
  void setLocalizedTitle(const char* key);
  void setLocalizedTooltipKey(const char* key);
  const std::optional<std::string>& localizedTitleKey() const { return titleKey_; }
  const std::optional<std::string>& localizedTooltipKey() const { return tooltipKey_; }
  void setImageByName(const char* name);
  virtual void localize();
  virtual bool validateMenuItem(pk::MenuItem*) { return IsEnabled(); }
  virtual void onAction() {}
  virtual void onCommandStateChangedEventHandler(ui::Object*) {}
  virtual void deinitialize();

  bool ValidateToolbarItem(pk::ToolbarItem*) override { return activated_; }
  void peerAction() override { onAction(); }
  void peerStateChanged(ui::Object* value) override { onCommandStateChangedEventHandler(value); }
  bool peerValidate() override { return validateMenuItem(nullptr); }
  ui::Object* peer() const { return peer_.get(); }

 protected:
  ~ToolbarItemBase() override;
  // Sets the enabled flag of the item and of its view's controls.
  void SetPlatformEnabled(bool enabled);

 private:
  ui::Ref<ui::Object> peer_;
  std::optional<std::string> titleKey_;
  std::optional<std::string> tooltipKey_;
  bool activated_ = false;
};

class ToolbarImageItem : public ToolbarItemBase {
 public:
  ToolbarImageItem(const ToolbarItemCreateCtx& ctx, CommandManagerMac* manager);
  void setCommand(CommandMac* command);
  CommandMac* itemCommand() const { return command_.get(); }
  void onCommandStateChangedEventHandler(ui::Object* value) override;
  void onAction() override;
  void deinitialize() override;

 protected:
  ~ToolbarImageItem() override;
  pk::Button* ViewButton() const;

 private:
  ui::Ref<CommandMac> command_;
};

class ToolbarImageItemWithCmdOnOff : public ToolbarImageItem {
 public:
  ToolbarImageItemWithCmdOnOff(const ToolbarItemCreateCtx& ctx, CommandManagerMac* manager);
  void onCommandStateChangedEventHandler(ui::Object* value) override;

 private:
  void FollowOnState();
};

class ToolbarImageItemShowHideWithCmdOnOff : public ToolbarImageItem {
 public:
  ToolbarImageItemShowHideWithCmdOnOff(const ToolbarItemCreateCtx& ctx, CommandManagerMac* manager);
  void setHideLocalizedTitleKey(const std::string& key) { hideKey_ = key; }
  const std::string& hideLocalizedTitleKey() const { return hideKey_; }
  void localize() override;
  void onCommandStateChangedEventHandler(ui::Object* value) override;
  bool StateIsOn() const;

 private:
  void RefreshLabel();
  std::string hideKey_;
};

class ToolbarItemCustomButtonView : public ToolbarImageItem {
 public:
  ToolbarItemCustomButtonView(const ToolbarItemCreateExtendedCtx& ctx, CommandManagerMac* manager);
  ui::Object* viewController() const { return controller_.get(); }
  bool validateMenuItem(pk::MenuItem*) override { return false; }
  void deinitialize() override;

 protected:
  ~ToolbarItemCustomButtonView() override;

 private:
  ui::Ref<ui::Object> controller_;
};

// ---- Menus and their entries ----

class ToolbarMenuItemBase;

class ToolbarMenuItemBaseDelegate {
 public:
  virtual ~ToolbarMenuItemBaseDelegate() = default;
  virtual void onToolbarMenuItemStateChangedEventHandler(ToolbarMenuItemBase* entry) = 0;
};

// Its entries re-read their commands' state each time it opens.
class MenuWithUpdateState : public pk::Menu, public pk::MenuDelegate {
 public:
  static ui::Ref<MenuWithUpdateState> Create();
  int NumberOfItemsInMenu(pk::Menu*) override { return NumberOfItems(); }
  bool MenuUpdateItem(pk::Menu*, pk::MenuItem* item, int index, bool shouldCancel) override;

 protected:
  MenuWithUpdateState();
};

class ToolbarMenuItemBase : public pk::MenuItem, public ToolbarItemPeerOwner {
 public:
  static ui::Ref<ToolbarMenuItemBase> Create(const ToolbarItemCreateCtx& ctx, CommandManagerMac* manager);

  void setCommand(CommandMac* command);
  CommandMac* itemCommand() const { return command_.get(); }
  void subscribe();
  void unsubscribe();
  bool isSubscribed() const { return subscribed_; }
  bool isActivated() const { return IsEnabled(); }
  void setActivated(bool activated) { SetEnabled(activated); }
  virtual void updateState();
  virtual void onCommandStateChangedEventHandler(ui::Object* value);
  virtual void localize();
  void onAction();
  void* parameter() const { return parameter_; }
  void _setParameter(void* parameter) { parameter_ = parameter; }
  void setToolbarMenuItemBaseDelegate(ToolbarMenuItemBaseDelegate* delegate) { delegate_ = delegate; }
  ToolbarMenuItemBaseDelegate* toolbarMenuItemBaseDelegate() const { return delegate_; }
  const std::string& localizedTitleKey() const { return titleKey_; }
  void setLocalizedTitleKey(const std::string& key) { titleKey_ = key; }
  virtual void deinitialize();
  ui::Ref<pk::MenuItem> Copy() const override;

  void peerAction() override { onAction(); }
  void peerStateChanged(ui::Object* value) override { onCommandStateChangedEventHandler(value); }
  bool peerValidate() override { return IsEnabled(); }

 protected:
  ToolbarMenuItemBase();
  ~ToolbarMenuItemBase() override;
  void Setup(const ToolbarItemCreateCtx& ctx, CommandManagerMac* manager);
  virtual ui::Ref<ToolbarMenuItemBase> MakeBlank() const;
  ui::Object* Peer() const { return peer_.get(); }

 private:
  ui::Ref<ui::Object> peer_;
  ui::Ref<CommandMac> command_;
  void* parameter_ = nullptr;
  std::string titleKey_;
  ToolbarMenuItemBaseDelegate* delegate_ = nullptr;
  bool subscribed_ = false;
};

class ToolbarItemShowHideWithCmdOnOff : public ToolbarMenuItemBase {
 public:
  static ui::Ref<ToolbarItemShowHideWithCmdOnOff> Create(const ToolbarItemCreateCtx& ctx,
                                                         CommandManagerMac* manager);
  const std::string& hideLocalizedTitleKey() const { return hideKey_; }
  void localize() override;
  void updateState() override;
  bool StateIsOn() const;

 protected:
  ToolbarItemShowHideWithCmdOnOff() = default;
  ui::Ref<ToolbarMenuItemBase> MakeBlank() const override;

 private:
  void RefreshTitle();
  std::string hideKey_;
};

// ---- Groups ----

// How a pop-up cell treats control-size requests.
class ToolbarPopUpButtonCell {
 public:
  static constexpr int kPassThrough = 6;
  static constexpr int kAlwaysSmall = 4;
  static constexpr int kAlwaysRegular = 2;
  explicit ToolbarPopUpButtonCell(pk::Control* control = nullptr) : control_(control) {}
  int controlSizeMode() const { return mode_; }
  void setControlSizeMode(int mode) { mode_ = mode; }
  void setControlSize(pk::ControlSize size);
  pk::ControlSize controlSize() const { return size_; }

 private:
  pk::Control* control_;
  int mode_ = kPassThrough;
  pk::ControlSize size_ = pk::ControlSize::Regular;
};

// A group's view: a pull-down button whose menu the group pops at the
// pointer.
class ToolbarPullDownButton : public pk::Button {
 public:
  explicit ToolbarPullDownButton(pk::Rect frame);
  ToolbarPopUpButtonCell& cell() { return cell_; }
  bool PullsDown() const { return true; }
  pk::Menu* PullDownMenu() const { return menu_.get(); }
  void SetPullDownMenu(pk::Menu* menu) { menu_ = ui::Ref<pk::Menu>(menu); }
  std::string AccessibilityRole() const override { return "combo box"; }

 private:
  ToolbarPopUpButtonCell cell_{this};
  ui::Ref<pk::Menu> menu_;
};

class ToolbarGroupBase : public ToolbarItemBase {
 public:
  ToolbarGroupBase(const ToolbarItemCreateCtx& ctx, pk::Rect rect);
  ToolbarPullDownButton* button() const { return button_.get(); }
  pk::Menu* groupMenu() const;
  virtual void addItem(pk::MenuItem* item);
  pk::MenuItem* isBaseMenuItem(pk::MenuItem* item) const;
  void localize() override;
  void onAction() override;
  void deinitialize() override;

 protected:
  ~ToolbarGroupBase() override;

 private:
  ui::Ref<ToolbarPullDownButton> button_;
};

class ToolbarImageGroup : public ToolbarGroupBase {
 public:
  static constexpr double kWidth = 36;
  static constexpr double kHeight = 32;
  explicit ToolbarImageGroup(const ToolbarItemCreateCtx& ctx);
  void setImage(pk::Image* image);
};

class ToolbarSwitchImageGroup : public ToolbarImageGroup, public ToolbarMenuItemBaseDelegate {
 public:
  using ToolbarImageGroup::ToolbarImageGroup;
  void addItem(pk::MenuItem* item) override;
  void onToolbarMenuItemStateChangedEventHandler(ToolbarMenuItemBase* entry) override;
};

class ToolbarCombobox : public ToolbarGroupBase {
 public:
  static constexpr double kWidth = 75;
  static constexpr double kHeight = 32;
  explicit ToolbarCombobox(const ToolbarItemCreateCtx& ctx);
  // Null clears the key.
  void setLocalizedText(const char* key);
  void localize() override;

 protected:
  ToolbarCombobox(const ToolbarItemCreateCtx& ctx, pk::Rect rect) : ToolbarGroupBase(ctx, rect) {}
  void RefreshText();

 private:
  std::optional<std::string> textKey_;
};

class ToolbarZoom : public ToolbarCombobox {
 public:
  static constexpr double kWidth = 85;
  static constexpr double kHeight = 32;
  ToolbarZoom(const ToolbarItemCreateCtx& ctx, CommandManagerMac* manager);
  CommandMac* itemCommand() const { return command_.get(); }
  void onCommandStateChangedEventHandler(ui::Object* value) override;
  void setZoom(int percent);
  void deinitialize() override;

 protected:
  ~ToolbarZoom() override;

 private:
  bool FitPage() const;
  bool FitWidth() const;
  ui::Ref<CommandMac> command_;
};

class ToolbarMixedGroupItem : public ToolbarItemBase {
 public:
  static constexpr int kShowsGroup = 0;
  static constexpr int kShowsButton = 1;
  explicit ToolbarMixedGroupItem(const ToolbarItemCreateCtx& ctx);
  void setToolbarImageItem(ToolbarImageItem* item);
  void setToolbarImageGroup(ToolbarImageGroup* group);
  ToolbarImageItem* toolbarImageItem() const { return item_.get(); }
  ToolbarImageGroup* toolbarImageGroup() const { return group_.get(); }
  void changeGroupItemView(int type);
  void changeGroupItemViewEventHandler(ui::Object* number);
  int getCurrentItemViewType() const { return viewType_; }
  void addSelfToNotificationOnToolbarMixedGroupItemDelegate(uint32_t atom, CommandManagerMac* manager);
  void addItem(pk::MenuItem* item);
  void localize() override;
  void setEnabled(bool enabled) override;
  void deinitialize() override;
  void peerChangeGroupItemView(ui::Object* number) override { changeGroupItemViewEventHandler(number); }

 protected:
  ~ToolbarMixedGroupItem() override;

 private:
  ToolbarItemBase* Shown() const;
  void Show(ToolbarItemBase* part);
  ui::Ref<ToolbarImageGroup> group_;
  ui::Ref<ToolbarImageItem> item_;
  int viewType_ = kShowsGroup;
  ui::Ref<CommandMac> driver_;
};

}  // namespace UI
