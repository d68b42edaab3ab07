/*
 * Shows a strip of tabs along the top of a panel with the selected tab's toolbar beneath it, and
 * rolls the panel up to the strip when the selected tab is picked again. Tab buttons pass their
 * mouse events to the panel, which moves the selection, swaps the toolbars and tells its
 * delegates. tabs_ holds the tabs from left to right; the last collapsed_ of them don't fit and
 * are listed in the menu button instead. Each frame change fits the tabs anew. The panel's
 * initialize sets the sizes and makes the menu button, so it has to run before tabs are added.
 */
#include "ui/TabBarPanel.h"

#include <algorithm>

#include "pk/Graphics.h"
#include "pk/Text.h"
#include "ui/LocalizedControls.h"

namespace UI {

namespace {

constexpr double kMenuButtonInset = 2;
constexpr double kTitleGrey = 0.1333;
constexpr pk::Color kTitleShadow{0.8784, 0.898, 0.9176, 1};
constexpr pk::Size kTitleShadowOffset{0, -1};
// Fills index 0 of the menu, which never stands for a tab. Items for collapsed tabs start at index
// 1, and the loops and index sums below count on that.
constexpr const char16_t* kFirstMenuItem = u"non";
constexpr const char* kTabsMenuAction = "_tabsMenuItemAction:";
constexpr unsigned kTabTracking =
    pk::kTrackingMouseEnteredAndExited | pk::kTrackingMouseMoved | pk::kTrackingActiveInKeyWindow;
constexpr double kHalf = 0.5;

// Takes a counted reference, so the button keeps its images alive although they are passed in as
// plain const pointers.
ui::Ref<pk::Image> Hold(const pk::Image* image) { return ui::Ref<pk::Image>(const_cast<pk::Image*>(image)); }

void DrawImageIn(const pk::Image* image, pk::Rect rect) {
  pk::GraphicsContext* context = pk::GraphicsContext::Current();
  if (!image || !context) return;
  // The whole image is drawn into the rectangle and so stretched to its size.
  const pk::Size size = image->GetSize();
  context->DrawImage(image, rect, {{0, 0}, size}, pk::CompositingOperation::SourceOver, 1);
}

}  // namespace

TabBarPanelDelegate::~TabBarPanelDelegate() = default;

// ---- TabBarButton ----

TabBarButton::TabBarButton(pk::Rect frame) : pk::Button(frame) {}
TabBarButton::~TabBarButton() {
  // The tracking area was made with this button as its owner and must not outlast it.
  if (tracking_) RemoveTrackingArea(tracking_.get());
}

void TabBarButton::initialize() {
  selected_ = hover_ = pressed_ = false;
  SetBordered(false);
  UpdateTrackingAreas();
}

void TabBarButton::UpdateTrackingAreas() {
  if (tracking_) RemoveTrackingArea(tracking_.get());
  // An area is made for the bounds of the moment, so a change of size needs a new one in place of
  // the old.
  tracking_ = ui::Ref<pk::TrackingArea>::Adopt(new pk::TrackingArea(Bounds(), kTabTracking, this));
  AddTrackingArea(tracking_.get());
}

void TabBarButton::setIsSelected(bool selected) {
  selected_ = selected;
  SetNeedsDisplay(true);
}

void TabBarButton::SetBackgrounds(const pk::Image* active, const pk::Image* inactive, const pk::Image* hover,
                                  const pk::Image* pressed) {
  active_ = Hold(active);
  inactive_ = Hold(inactive);
  hoverImage_ = Hold(hover);
  pressedImage_ = Hold(pressed);
}

const pk::Image* TabBarButton::ChosenBackground() const {
  // A selected tab shows the active image, or none while pressed. Otherwise the pointer decides:
  // away gives the inactive image, over gives the hover image, and pressed gives the pressed image
  // if the tab is enabled or the hover image if not. Only that last case falls back to the
  // inactive image when its choice is null.
  if (selected_) return pressed_ ? nullptr : active_.get();
  if (!hover_) return inactive_.get();
  if (!pressed_) return hoverImage_.get();
  const pk::Image* chosen = IsEnabled() ? pressedImage_.get() : hoverImage_.get();
  return chosen ? chosen : inactive_.get();
}

void TabBarButton::MouseEntered(const pk::Event&) {
  hover_ = true;
  SetNeedsDisplay(true);
}

void TabBarButton::MouseExited(const pk::Event&) {
  hover_ = false;
  // Leaving the tab ends the pressed look even if the mouse button is still down.
  pressed_ = false;
  SetNeedsDisplay(true);
}

void TabBarButton::MouseDown(const pk::Event&) {
  pressed_ = true;
  // A press starts inside the tab even before the pointer's first move.
  hover_ = true;
  SetNeedsDisplay(true);
  if (owner_) owner_->onTabBarButtonMouseDown(this);
}

void TabBarButton::MouseUp(const pk::Event& e) {
  // Up outside the tab: the pointer has left it.
  const pk::Point at = ConvertPointFromView(e.locationInWindow, nullptr);
  // The right and top limits are exclusive: in a tab 80 wide, x = 80 is already outside.
  if (!(at.x >= 0 && at.y >= 0 && at.x < Bounds().size.width && at.y < Bounds().size.height)) hover_ = false;
  // The owner's handler selects tabs and calls delegates, which may drop this tab. The extra
  // reference keeps it alive for the lines after the call.
  ui::Ref<TabBarButton> hold(this);
  if (owner_) owner_->onTabBarButtonMouseUp(this);
  pressed_ = false;
  SetNeedsDisplay(true);
}

void TabBarButton::DrawRect(const pk::Rect& dirty) {
  // The background goes first because the base class then draws the icon and title over it.
  DrawImageIn(ChosenBackground(), Bounds());
  pk::Button::DrawRect(dirty);
}

pk::Rect TabBarButton::ImageFrame(pk::Rect frame, pk::Size image) const {
  if (GetImagePosition() != pk::ImagePosition::ImageLeft) return frame;
  const double titleWidth = pk::MeasureText(Title(), TitleAttributes()).width;
  // Puts the icon just left of the centred title with a gap of 1. In a tab 100 wide with a title
  // of 40 and an icon of 16, x is 30 - 16 - 1 = 13, so the icon ends at 29 and the title starts at
  // 30.
  frame.origin.x = (Bounds().size.width - titleWidth) * kHalf - image.width - 1;
  return frame;
}

void TabBarButton::DrawButtonImage(const pk::Image* image, pk::Rect frame) {
  if (image) frame = ImageFrame(frame, frame.size);
  pk::Button::DrawButtonImage(image, frame);
}

// ---- TabBarPanel ----

TabBarPanel::TabBarPanel(pk::Rect frame) : pk::View(frame) {}

TabBarPanel::~TabBarPanel() {
  if (observing_) pk::NotificationCenter::Default().RemoveObserver(frameToken_);
  // A tab may live on through a reference held elsewhere, so its bare pointer back to the panel is
  // cleared.
  for (auto& tab : tabs_) tab->SetOwner(nullptr);
}

void TabBarPanel::initialize() {
  collapsed_ = 0;
  tabs_.clear();
  SetPostsFrameChangedNotifications(true);
  // Guards against a second registration if initialize is called again.
  if (!observing_) {
    frameToken_ = pk::NotificationCenter::Default().AddObserver(pk::kViewFrameDidChangeNotification, this,
                                                                [this](const pk::Notification&) { ArrangeTabs(); });
    observing_ = true;
  }
  font_ = pk::Font::BoldSystemFont(fontSize_);
  barHeight_ = 22;
  startOffset_ = 10;
  tabOffset_ = 1;
  tabWidthOffset_ = 30;
  toolbarBorderOffset_ = 2;
  const double side = barHeight_ - kMenuButtonInset;
  menuButton_ = ui::Ref<pk::PopUpButton>::Adopt(new pk::PopUpButton({{0, 0}, {side, side}}, true));
  // The button's side is 22 - 2 = 20, so a margin of 1 is left above, below and to its right.
  menuButton_->SetFrameOrigin({Frame().size.width - side - 1, StripY() + 1});
  menuButton_->SetAutoresizingMask(pk::kViewMinXMargin | pk::kViewMinYMargin);
  // Stays hidden until the first tab collapses.
  menuButton_->SetHidden(true);
  pk::PopUpMenuItem first;
  first.title = kFirstMenuItem;
  menuButton_->AddItem(first);
  menuButton_->SetTarget(this);
  menuButton_->SetAction(ui::Selector(kTabsMenuAction));
  AddSubview(menuButton_.get());
}

void TabBarPanel::deinitialize() {}

// The strip lies at the upper end of the bounds, with y growing upwards: for a height of 120 it
// starts at 98.
double TabBarPanel::StripY() const { return Bounds().origin.y + Bounds().size.height - barHeight_; }

double TabBarPanel::Limit() const {
  // The menu button's width is set aside even while it is hidden, so its appearing doesn't change
  // which tabs fit.
  const double button = menuButton_ ? menuButton_->Frame().size.width : 0;
  return Bounds().origin.x + Bounds().size.width - button;
}

void TabBarPanel::StyleTitle(TabBarButton* tab) {
  pk::TextAttributes a;
  a.font = font_.get();
  a.color = {kTitleGrey, kTitleGrey, kTitleGrey, 1};
  a.alignment = pk::TextAlignment::Center;
  a.shadowColor = kTitleShadow;
  a.shadowOffset = kTitleShadowOffset;
  a.wrap = false;
  // The text is looked up from the caption ID on each call, so styling a tab again also picks up a
  // changed translation.
  tab->SetAttributedTitle(LocalizedText(tab->tabCaptionID()), a);
}

TabBarButton* TabBarPanel::addTabBarButtonWithCaptionID(const std::string& key, const pk::Image* image,
                                                        pk::View* toolbar) {
  // Tells AddMenuItemToTop that a tab going into the menu is the newest one and belongs at its
  // end.
  adding_ = true;
  auto tab = ui::Ref<TabBarButton>::Adopt(new TabBarButton({{0, 0}, {tabWidthOffset_, barHeight_}}));
  tab->setTabCaptionID(key);
  tab->SetImage(image);
  tab->setToolbar(toolbar);
  const double b = toolbarBorderOffset_;
  if (toolbar) {
    // The toolbar takes the space below the strip less the border on each side. A panel of 400 by
    // 120 gives it 396 by 94 at (2, 2).
    toolbar->SetFrame({{b, b}, {Frame().size.width - 2 * b, Frame().size.height - barHeight_ - 2 * b}});
    toolbar->SetHidden(true);
  }
  tab->SetAutoresizingMask(pk::kViewMinYMargin);
  tab->SetImagePosition(pk::ImagePosition::ImageLeft);
  if (toolbar) AddSubview(toolbar);
  tab->SetBackgrounds(activeBg_.get(), inactiveBg_.get(), hoverBg_.get(), pressedBg_.get());
  tab->initialize();
  tab->SetOwner(this);
  StyleTitle(tab.get());
  tab->SizeToFit();
  // A first tab starts at 10. If it is 80 wide the next one starts at 10 + 80 + 1 = 91.
  const double x = tabs_.empty() ? startOffset_ : tabs_.back()->Frame().origin.x + tabs_.back()->Frame().size.width +
                                                      tabOffset_;
  tab->SetFrame({{x, StripY()}, {tab->Frame().size.width + tabWidthOffset_, barHeight_}});
  tabs_.push_back(tab);
  // Once tabs are collapsed, a new one joins them without being tried on the strip. This keeps the
  // visible tabs an unbroken run from the left.
  if (collapsed_ > 0) {
    ++collapsed_;
    UpdateTabsMenu();
  } else {
    AddSubview(tab.get());
    ArrangeTabs();
  }
  // The first tab is selected on its own, which also tells the delegates.
  if (tabs_.size() == 1) selectTab(tab.get());
  adding_ = false;
  return tab.get();
}

TabBarButton* TabBarPanel::addTabBarButtonWithCaptionID(const std::string& key, const pk::Image* image,
                                                        pk::View* toolbar, const std::string& toolTipKey) {
  TabBarButton* tab = addTabBarButtonWithCaptionID(key, image, toolbar);
  if (!toolTipKey.empty()) tab->setTabToolTipCaptionID(toolTipKey);
  return tab;
}

pk::View* TabBarPanel::HeightView() {
  // In full screen the superview is resized in the panel's place, so rolling up and down has to
  // measure and set that view.
  return inFullScreen_ && Superview() ? Superview() : static_cast<pk::View*>(this);
}

bool TabBarPanel::isToolbarRolledUp() const {
  const pk::View* v = inFullScreen_ && Superview() ? Superview() : static_cast<const pk::View*>(this);
  // An exact comparison works because RollUp sets the height from this same expression.
  return v->Frame().size.height == barHeight_ - 1;
}

void TabBarPanel::setTabBarPanelHeight(double height) {
  // RollUp acts only on a view of exactly this height, so the full height has to be changed
  // through this method.
  panelHeight_ = height;
  SetFrameSize({Frame().size.width, height});
}

void TabBarPanel::Tell(void (*what)(TabBarPanelDelegate*, TabBarPanel*, pk::View*), pk::View* arg) {
  // Goes through a copy, since a delegate may add or remove delegates while being told. Each is
  // looked up in the live list first, so one removed meanwhile is not called; one added meanwhile
  // waits for the next round.
  const auto delegates = delegates_;
  for (TabBarPanelDelegate* d : delegates)
    if (std::find(delegates_.begin(), delegates_.end(), d) != delegates_.end()) what(d, this, arg);
}

void TabBarPanel::AddDelegate(TabBarPanelDelegate* delegate) {
  // Null and repeated delegates are ignored. The list doesn't own its entries, so a delegate has
  // to be removed before it is destroyed.
  if (delegate && std::find(delegates_.begin(), delegates_.end(), delegate) == delegates_.end())
    delegates_.push_back(delegate);
}

void TabBarPanel::RemoveDelegate(TabBarPanelDelegate* delegate) {
  delegates_.erase(std::remove(delegates_.begin(), delegates_.end(), delegate), delegates_.end());
}

// The new frame is given at once: the platform's frame animation moves
// nothing, which would leave a deselected tab's toolbar at full height.
void TabBarPanel::RollUp() {
  pk::View* v = HeightView();
  const pk::Rect f = v->Frame();
  if (f.size.height != panelHeight_) return;
  // The top edge stays where it is. With y 100, height 120 and a bar of 22 the new frame has y 199
  // and height 21, and both end at 220.
  v->SetFrame({{f.origin.x, f.origin.y + f.size.height - barHeight_ + 1}, {f.size.width, barHeight_ - 1}});
  Tell([](TabBarPanelDelegate* d, TabBarPanel* p, pk::View*) { d->tabBarPanelWillHideToolBar(p); }, nullptr);
}

void TabBarPanel::RollDown() {
  // All toolbars are hidden before the panel grows; selectTab then shows the one that is wanted.
  for (auto& tab : tabs_)
    if (tab->toolbar() && !tab->toolbar()->IsHidden()) tab->toolbar()->SetHidden(true);
  pk::View* v = HeightView();
  const pk::Rect f = v->Frame();
  if (f.size.height != barHeight_ - 1) return;
  // Reverses RollUp's step: y 199 and height 21 go back to 199 - (120 - 21) = 100 and height 120.
  v->SetFrame({{f.origin.x, f.origin.y - (panelHeight_ - f.size.height)}, {f.size.width, panelHeight_}});
  Tell([](TabBarPanelDelegate* d, TabBarPanel* p, pk::View*) { d->tabBarPanelWillHideToolBar(p); }, nullptr);
}

void TabBarPanel::selectTab(TabBarButton* tab) {
  if (!tab) return;
  if (tab == selected_) {
    // Picking the selected tab again leaves none selected. Its toolbar is not hidden here;
    // RollDown does that when the panel is next opened.
    RollUp();
    tab->setIsSelected(false);
    selected_ = nullptr;
  } else {
    // Comes before the new toolbar is shown, because RollDown hides every toolbar.
    if (HeightView()->Frame().size.height != panelHeight_) RollDown();
    if (selected_) {
      selected_->setIsSelected(false);
      if (selected_->toolbar()) selected_->toolbar()->SetHidden(true);
    }
    selected_ = tab;
    tab->setIsSelected(true);
    if (tab->toolbar()) tab->toolbar()->SetHidden(false);
    SetNeedsDisplay(true);
    UpdateTabsMenu();
  }
  // Read after the selection has changed; delegates get null when no tab is selected or the tab
  // has no toolbar.
  pk::View* shown = selectedTabBarToolbar();
  Tell([](TabBarPanelDelegate* d, TabBarPanel*, pk::View* v) { d->selectedToolbarChanged(v); }, shown);
}

pk::View* TabBarPanel::selectedTabBarToolbar() const { return selected_ ? selected_->toolbar() : nullptr; }

void TabBarPanel::selectTabWithToolbar(pk::View* toolbar) {
  // Loops over a copy because selectTab calls delegates, which could change tabs_ during the loop.
  const auto tabs = tabs_;
  for (const auto& tab : tabs)
    if (tab->toolbar() == toolbar) selectTab(tab.get());
}

void TabBarPanel::onTabBarButtonMouseUp(TabBarButton* tab) {
  if (!tab || !tab->canBeSelected()) return;
  tab->setIsSelected(true);
  selectTab(tab);
}

void TabBarPanel::onCommandStateChangedEventHandler() {
  while (collapsed_ > 0) {
    --collapsed_;
    // Puts the collapsed tabs back from left to right. With 5 tabs and 2 collapsed, the count
    // drops to 1 and gives index 3, then to 0 and gives index 4.
    AddSubview(tabs_[tabs_.size() - 1 - collapsed_].get());
  }
  while (menuButton_ && menuButton_->NumberOfItems() > 1) menuButton_->RemoveItemAtIndex(1);
  if (menuButton_) menuButton_->SetHidden(true);
  initializeToolbars();
  // New captions can have other widths, so all tabs are placed again from the start before
  // ArrangeTabs decides which of them fit.
  double x = startOffset_;
  for (auto& tab : tabs_) {
    StyleTitle(tab.get());
    tab->SizeToFit();
    tab->SetFrame({{x, StripY()}, {tab->Frame().size.width + tabWidthOffset_, barHeight_}});
    x += tab->Frame().size.width + tabOffset_;
  }
  ArrangeTabs();
}

void TabBarPanel::initializeToolbars() {}

void TabBarPanel::ArrangeTabs() {
  // Tabs are brought back only if none had to go, so a single pass never does both.
  if (!CompressTabs()) UncompressTabs();
  SetNeedsDisplay(true);
}

bool TabBarPanel::CompressTabs() {
  bool changed = false;
  while (VisibleCount() > 0) {
    TabBarButton* last = tabs_[VisibleCount() - 1].get();
    // A tab whose right edge is exactly at the limit still fits.
    if (last->Frame().origin.x + last->Frame().size.width <= Limit()) break;
    // The count goes up before the menu is updated, since UpdateTabsMenu adds items to match it
    // and finds this tab through VisibleCount.
    ++collapsed_;
    last->RemoveFromSuperview();
    if (collapsed_ == 1 && menuButton_) menuButton_->SetHidden(false);
    UpdateTabsMenu();
    changed = true;
  }
  return changed;
}

bool TabBarPanel::UncompressTabs() {
  bool changed = false;
  while (collapsed_ > 0) {
    TabBarButton* next = tabs_[VisibleCount()].get();
    // With no visible tab the strip starts at the first tab's place.
    const double right = VisibleCount() > 0 ? tabs_[VisibleCount() - 1]->Frame().origin.x +
                                                  tabs_[VisibleCount() - 1]->Frame().size.width
                                            : startOffset_ - tabOffset_;
    // Asks for slightly more room than CompressTabs does, so a tab at the edge doesn't flip back
    // and forth. With a limit of 280, a right edge of 200 and an offset of 1, a tab 78 wide stays
    // in the menu and one 77 wide returns.
    if (!(Limit() > right + next->Frame().size.width + 2 * tabOffset_)) break;
    // The tab still has the frame it was given before it collapsed, so it returns to its old place
    // in the strip.
    AddSubview(next);
    --collapsed_;
    UpdateTabsMenu();
    changed = true;
    if (collapsed_ == 0) {
      if (menuButton_) menuButton_->SetHidden(true);
      break;
    }
  }
  return changed;
}

void TabBarPanel::UpdateTabsMenu() {
  if (!menuButton_) return;
  // One item per collapsed tab, whatever the change was.
  while (menuButton_->NumberOfItems() - 1 != collapsed_) {
    // Item 0 is left out of the count. Surplus items go from index 1, which belongs to the
    // leftmost collapsed tab, the first to return to the strip.
    const int n = menuButton_->NumberOfItems() - 1;
    if (n > collapsed_)
      menuButton_->RemoveItemAtIndex(1);
    else
      AddMenuItemToTop();
  }
  UpdateMenuItemsState();
}

void TabBarPanel::AddMenuItemToTop() {
  // Outside of adding, the tab that has just collapsed is the leftmost of the collapsed ones, so
  // its item goes in front at index 1. A newly added tab goes last.
  TabBarButton* tab = adding_ ? tabs_.back().get() : tabs_[VisibleCount()].get();
  pk::PopUpMenuItem item;
  item.title = tab->Title();
  item.state = tab == selected_ ? pk::kOnState : pk::kOffState;
  if (adding_)
    menuButton_->AddItem(item);
  else
    menuButton_->InsertItem(item, 1);
}

void TabBarPanel::UpdateMenuItemsState() {
  for (int i = 1; i < menuButton_->NumberOfItems(); ++i) {
    // Turns a menu index into a tab index. With 5 tabs and 2 collapsed, item 1 gives 5 - 2 - 1 + 1
    // = 3 and item 2 gives 4.
    const int index = int(tabs_.size()) - collapsed_ - 1 + i;
    if (index < 0 || index >= int(tabs_.size())) continue;
    menuButton_->ItemAtIndex(i)->state = tabs_[index].get() == selected_ ? pk::kOnState : pk::kOffState;
  }
}

void TabBarPanel::_tabsMenuItemAction(int i) {
  // Also turns away item 0 and the -1 that TryToPerform passes when there is no menu button.
  if (!menuButton_ || i < 1 || i >= menuButton_->NumberOfItems()) return;
  pk::PopUpMenuItem* item = menuButton_->ItemAtIndex(i);
  // The marks follow selectTab's toggling: choosing the marked item clears its mark, and choosing
  // another moves the mark there.
  if (item->state == pk::kOnState) {
    item->state = pk::kOffState;
  } else {
    for (int k = 1; k < menuButton_->NumberOfItems(); ++k) menuButton_->ItemAtIndex(k)->state = pk::kOffState;
    menuButton_->ItemAtIndex(i)->state = pk::kOnState;
  }
  const int index = int(tabs_.size()) - collapsed_ - 1 + i;
  if (index >= 0 && index < int(tabs_.size())) selectTab(tabs_[index].get());
}

bool TabBarPanel::RespondsToAction(const ui::Selector& action) const {
  return action.Name() == kTabsMenuAction || pk::View::RespondsToAction(action);
}

bool TabBarPanel::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  if (action.Name() == kTabsMenuAction) {
    _tabsMenuItemAction(menuButton_ ? menuButton_->IndexOfSelectedItem() : -1);
    return true;
  }
  return pk::View::TryToPerform(action, sender);
}

// The width stops following the superview here; didEnterFullScreen sets it outright.
void TabBarPanel::willEnterFullScreen() { SetAutoresizingMask(AutoresizingMask() & ~pk::kViewWidthSizable); }
void TabBarPanel::willExitFullScreen() { SetAutoresizingMask(AutoresizingMask() | pk::kViewWidthSizable); }

void TabBarPanel::didEnterFullScreen() {
  if (pk::View* super = Superview()) {
    const pk::Rect f = Frame();
    SetFrame({f.origin, {super->Frame().size.width, f.size.height}});
    // Runs before inFullScreen_ changes, so by the time HeightView starts to return the superview,
    // that view has taken over the rolled-up height.
    MoveRolledUpState(this, super);
  }
  inFullScreen_ = true;
}

void TabBarPanel::didExitFullScreen() {
  if (pk::View* super = Superview()) {
    MoveRolledUpState(super, this);
    super->SetFrameOrigin({super->Frame().origin.x, super->Frame().origin.y + 1});
  }
  inFullScreen_ = false;
}

void TabBarPanel::MoveRolledUpState(pk::View* a, pk::View* b) {
  const pk::Rect fa = a->Frame();
  // At full height there is no rolled-up state to hand over. Otherwise b shrinks to the strip and
  // a grows to the full height, each keeping its top edge.
  if (fa.size.height == panelHeight_) return;
  const pk::Rect fb = b->Frame();
  b->SetFrame({{fb.origin.x, fb.origin.y + fb.size.height - barHeight_ + 1}, {fb.size.width, barHeight_ - 1}});
  a->SetFrame({{fa.origin.x, fa.origin.y - (panelHeight_ - fa.size.height)}, {fa.size.width, panelHeight_}});
}

std::vector<TabBarPanel::Border> TabBarPanel::Borders() const {
  std::vector<Border> out;
  if (!activeBorder_ || !inactiveBorder_) return out;
  // With no tab on the strip a single inactive border marks its left end.
  if (VisibleCount() <= 0) {
    out.push_back({0, false});
    return out;
  }
  bool afterSelected = false;
  for (int i = 0; i < VisibleCount(); ++i) {
    const TabBarButton* tab = tabs_[i].get();
    const double x = tab->Frame().origin.x - tabOffset_;
    // The borders on both sides of the selected tab are active. With the second of three tabs
    // selected, the flags run inactive, active, active, and the closing border is inactive. If the
    // last tab is selected, the closing border is active.
    if (!afterSelected && !tab->isSelected()) {
      out.push_back({x, false});
    } else {
      out.push_back({x, true});
      afterSelected = !afterSelected;
    }
  }
  const TabBarButton* last = tabs_[VisibleCount() - 1].get();
  out.push_back({last->Frame().origin.x + last->Frame().size.width, afterSelected});
  return out;
}

void TabBarPanel::DrawRect(const pk::Rect&) {
  if (panelBg_) DrawImageIn(panelBg_.get(), Bounds());
  if (barBg_) DrawImageIn(barBg_.get(), {{0, StripY()}, {Frame().size.width, barHeight_}});
  // Each border is as wide as the gap between two tabs, so it fills the gap without covering
  // either tab.
  for (const Border& border : Borders())
    DrawImageIn(border.active ? activeBorder_.get() : inactiveBorder_.get(),
                {{border.x, StripY()}, {tabOffset_, barHeight_}});
}

}  // namespace UI
