// A strip of tabs along the top edge of a panel, with one toolbar view per
// tab below it: selecting a tab shows its toolbar, selecting it again rolls
// the panel up to its strip, and tabs that do not fit move into a pull-down
// menu at the strip's right end. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "pk/Controls.h"
#include "pk/NotificationCenter.h"
#include "pk/View.h"
#include "ui/WindowKitApi.h"

namespace UI {

class TabBarPanel;
class TabBarButton;

// What the panel tells its observers (not held).
class WINDOW_KIT_API TabBarPanelDelegate {
 public:
  virtual ~TabBarPanelDelegate();
  virtual void tabBarPanelWillHideToolBar(TabBarPanel*) {}
  // The selected tab's toolbar; null after a deselection.
  virtual void selectedToolbarChanged(pk::View*) {}
};

// One tab: a push button whose background follows its state.
class WINDOW_KIT_API TabBarButton : public pk::Button {
 public:
  explicit TabBarButton(pk::Rect frame);
  void initialize();
  void SetOwner(TabBarPanel* owner) { owner_ = owner; }

  const std::string& tabCaptionID() const { return captionId_; }
  void setTabCaptionID(const std::string& key) { captionId_ = key; }
  // Tool tips are not shown: the key is dropped.
  void setTabToolTipCaptionID(const std::string&) {}
  const std::string& tabToolTipCaptionID() const { return toolTipId_; }
  pk::View* toolbar() const { return toolbar_; }
  void setToolbar(pk::View* toolbar) { toolbar_ = toolbar; }
  bool isSelected() const { return selected_; }
  void setIsSelected(bool selected);
  bool IsHover() const { return hover_; }
  bool IsPressed() const { return pressed_; }
  // The mouse went down in the tab and is inside it.
  bool canBeSelected() const { return hover_ && pressed_; }

  void SetBackgrounds(const pk::Image* active, const pk::Image* inactive, const pk::Image* hover,
                      const pk::Image* pressed);
  // The background the tab draws now; null for none.
  const pk::Image* ChosenBackground() const;

  void UpdateTrackingAreas() override;
  void MouseEntered(const pk::Event& e) override;
  void MouseExited(const pk::Event& e) override;
  void MouseDown(const pk::Event& e) override;
  void MouseUp(const pk::Event& e) override;
  void DrawRect(const pk::Rect& dirty) override;
  // Where the image goes, beside the centred title.
  pk::Rect ImageFrame(pk::Rect frame, pk::Size image) const;

 protected:
  ~TabBarButton() override;
  void DrawButtonImage(const pk::Image* image, pk::Rect frame) override;

 private:
  std::string captionId_;
  std::string toolTipId_;
  pk::View* toolbar_ = nullptr;
  bool selected_ = false, hover_ = false, pressed_ = false;
  ui::Ref<pk::Image> active_, inactive_, hoverImage_, pressedImage_;
  ui::Ref<pk::TrackingArea> tracking_;
  TabBarPanel* owner_ = nullptr;
};

class WINDOW_KIT_API TabBarPanel : public pk::View {
 public:
  explicit TabBarPanel(pk::Rect frame);
  void initialize();
  void deinitialize();

  TabBarButton* addTabBarButtonWithCaptionID(const std::string& key, const pk::Image* image, pk::View* toolbar);
  TabBarButton* addTabBarButtonWithCaptionID(const std::string& key, const pk::Image* image, pk::View* toolbar,
                                             const std::string& toolTipKey);
  void selectTab(TabBarButton* tab);
  pk::View* selectedTabBarToolbar() const;
  void selectTabWithToolbar(pk::View* toolbar);
  // The watched command's state changed: titles again, every tab back.
  void onCommandStateChangedEventHandler();
  void initializeToolbars();

  void setTabBarPanelHeight(double height);
  double tabBarPanelHeight() const { return panelHeight_; }
  double rollUpHeight() const { return panelHeight_ - barHeight_ + 1; }
  bool isToolbarRolledUp() const;
  double tabBarHeight() const { return barHeight_; }
  void setTabBarHeight(double h) { barHeight_ = h; }
  double tabOffset() const { return tabOffset_; }
  void setTabOffset(double o) { tabOffset_ = o; }
  double startOffset() const { return startOffset_; }
  void setStartOffset(double o) { startOffset_ = o; }

  void willEnterFullScreen();
  void didEnterFullScreen();
  void willExitFullScreen();
  void didExitFullScreen();

  void onTabBarButtonMouseDown(TabBarButton*) {}
  void onTabBarButtonMouseUp(TabBarButton* tab);
  // A tabs-menu item (1 and after) was chosen.
  void _tabsMenuItemAction(int index);

  void AddDelegate(TabBarPanelDelegate* delegate);
  void RemoveDelegate(TabBarPanelDelegate* delegate);

  void setActiveButtonBackground(const pk::Image* i) { activeBg_ = ui::Ref<pk::Image>(const_cast<pk::Image*>(i)); }
  void setInactiveButtonBackground(const pk::Image* i) { inactiveBg_ = ui::Ref<pk::Image>(const_cast<pk::Image*>(i)); }
  void setHoverButtonBackground(const pk::Image* i) { hoverBg_ = ui::Ref<pk::Image>(const_cast<pk::Image*>(i)); }
  void setPressedButtonBackground(const pk::Image* i) { pressedBg_ = ui::Ref<pk::Image>(const_cast<pk::Image*>(i)); }
  void setActiveButtonBorder(const pk::Image* i) { activeBorder_ = ui::Ref<pk::Image>(const_cast<pk::Image*>(i)); }
  void setInactiveButtonBorder(const pk::Image* i) { inactiveBorder_ = ui::Ref<pk::Image>(const_cast<pk::Image*>(i)); }
  void setTabBarBackground(const pk::Image* i) { barBg_ = ui::Ref<pk::Image>(const_cast<pk::Image*>(i)); }
  void setTabBarPanelBackground(const pk::Image* i) { panelBg_ = ui::Ref<pk::Image>(const_cast<pk::Image*>(i)); }

  const std::vector<ui::Ref<TabBarButton>>& Tabs() const { return tabs_; }
  int CollapsedCount() const { return collapsed_; }
  pk::PopUpButton* TabsMenuButton() const { return menuButton_.get(); }
  TabBarButton* SelectedTab() const { return selected_; }

  // A border the panel draws: x and whether it is the active image.
  struct Border {
    double x;
    bool active;
  };
  std::vector<Border> Borders() const;

  void DrawRect(const pk::Rect& dirty) override;
  bool RespondsToAction(const ui::Selector& action) const override;
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;

 protected:
  ~TabBarPanel() override;

 private:
  double StripY() const;
  void StyleTitle(TabBarButton* tab);
  void ArrangeTabs();
  bool CompressTabs();
  bool UncompressTabs();
  void UpdateTabsMenu();
  void AddMenuItemToTop();
  void UpdateMenuItemsState();
  int VisibleCount() const { return int(tabs_.size()) - collapsed_; }
  double Limit() const;
  pk::View* HeightView();
  void RollUp();
  void RollDown();
  void MoveRolledUpState(pk::View* a, pk::View* b);
  void Tell(void (*what)(TabBarPanelDelegate*, TabBarPanel*, pk::View*), pk::View* arg);

  ui::Ref<pk::Font> font_;
  double fontSize_ = 11;
  double barHeight_ = 22;
  double panelHeight_ = 0;
  double startOffset_ = 10;
  double tabOffset_ = 1;
  double tabWidthOffset_ = 30;
  int toolbarBorderOffset_ = 2;
  ui::Ref<pk::Image> barBg_, panelBg_, activeBg_, inactiveBg_, hoverBg_, pressedBg_, activeBorder_, inactiveBorder_;
  std::vector<ui::Ref<TabBarButton>> tabs_;
  int collapsed_ = 0;
  bool adding_ = false;
  TabBarButton* selected_ = nullptr;
  ui::Ref<pk::PopUpButton> menuButton_;
  std::vector<TabBarPanelDelegate*> delegates_;
  pk::NotificationCenter::Token frameToken_{};
  bool observing_ = false;
  bool inFullScreen_ = false;
};

}  // namespace UI
