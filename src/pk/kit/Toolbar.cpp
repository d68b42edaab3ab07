/*
 * Runs a window's toolbar from its list of items to their places on screen, and fits the bar into
 * the window's frame between the menu bar and the content view. A Toolbar loads its items once,
 * when first needed, from a loaded toolbar with the same identifier, from the saved defaults or
 * from its delegate. Its bar view gives an item a cell holding either a button or the item's own
 * view. Changes to the arrangement or the modes rebuild the cells, lay the window out again and go
 * on to the other live toolbars of the identifier, under one shared flag that stops echoes and
 * extra saving. A click runs from the button through a forwarder to the toolbar, which may move
 * the selection and then sends the item's action.
 */
#include "pk/Toolbar.h"

#include <algorithm>
#include <cstdio>

#include "KitInternal.h"
#include "MenuInternal.h"
#include "ToolbarInternal.h"
#include "pk/NotificationCenter.h"
#include "pk/Text.h"
#include "pk/UserDefaults.h"
#include "pk/Window.h"

namespace pk {

namespace {

// kBarPadding counts at both ends of the bar and kItemHorizontalPadding on both sides of a button,
// so a change to either alters the width by twice as much.
constexpr double kBarPadding = 8;
constexpr double kItemGap = 8;
constexpr double kBarVerticalPadding = 4;
constexpr double kLabelGap = 2;
constexpr double kItemHorizontalPadding = 4;
constexpr double kSeparatorWidth = 12;
constexpr double kOverflowButtonWidth = 22;
constexpr double kLabelFontSize = kSmallSystemFontSize;
// Labels longer than this are cut when measured, so one absurd label
// cannot make an item wider than any window.
constexpr double kMaxLabelWidth = 160;
constexpr const char* kItemClickedAction = "toolbarItemClicked:";
constexpr const char* kItemsKeyPrefix = "NSToolbar Configuration ";
constexpr const char* kItemsKeySuffix = " Items";
constexpr const char* kDisplayModeKey = "TB Display Mode";
constexpr const char* kSizeModeKey = "TB Size Mode";
constexpr const char* kIsShownKey = "TB Is Shown";

// Null stands for the standard defaults. The object is not owned here, so it has to stay alive for
// as long as toolbars may load or save.
UserDefaults* gDefaults = nullptr;
UserDefaults& Defaults() { return gDefaults ? *gDefaults : UserDefaults::Standard(); }

// Every live toolbar, for the ones sharing an identifier.
std::vector<Toolbar*>& LiveToolbars() {
  // A function-local static is built on first use, so the list exists even for a toolbar made
  // during static initialization. The pointers are bare: the constructor adds them and the
  // destructor takes them out.
  static std::vector<Toolbar*> all;
  return all;
}
// Set while a change is passed on to the other toolbars of an identifier.
bool gSyncing = false;

// These three are made without asking the delegate and may stand in one bar several times. Other
// identifiers are reduced to one copy when a saved list is loaded.
bool IsPlatformIdentifier(const std::string& id) {
  return id == kToolbarSpaceItemIdentifier || id == kToolbarFlexibleSpaceItemIdentifier ||
         id == kToolbarSeparatorItemIdentifier;
}

// Shared by measuring and drawing, so a label is drawn with the same attributes its width was
// worked out from.
const TextAttributes& LabelAttributes() {
  static ui::Ref<Font> font = Font::SystemFont(kLabelFontSize);
  static TextAttributes a = [] {
    TextAttributes t;
    t.font = font.get();
    t.alignment = TextAlignment::Center;
    t.wrap = false;
    return t;
  }();
  return a;
}
// Measured once from a sample with a capital and a descender, which gives labels one common height
// whatever their text is.
double LabelHeight() {
  static const double h = MeasureText(u"Xg", LabelAttributes()).height;
  return h;
}
// An empty label asks for no width, so the image or the view alone then decides how wide the item
// is.
double LabelWidth(const std::u16string& label) {
  if (label.empty()) return 0;
  return std::min(kMaxLabelWidth, MeasureText(label, LabelAttributes()).width);
}

// A target object for buttons inside the bar and the sheet: it forwards its
// one action to a function (buttons do not hold their targets, so whoever
// holds the button holds this too).
class Forwarder : public ui::Object {
 public:
  explicit Forwarder(std::function<void(ui::Object*)> fn) : ui::Object(ForwarderClass()), fn_(std::move(fn)) {}
  static const ui::Class* ForwarderClass() {
    static const ui::Class cls("PKToolbarForwarder", ui::Object::RootClass(),
                               {{ui::Selector(kItemClickedAction), "v@:@", &Fire}});
    return &cls;
  }
  // After this a click that still arrives does nothing. Owners call it from their destructors,
  // because the function they gave captures a bare pointer to them.
  void Clear() { fn_ = nullptr; }

 private:
  // Argument 2 is the sender, after the receiver and the selector, as the signature "v@:@" lays
  // them out. The any_cast needs the stored type to be exactly ui::Object*, or it throws.
  static void Fire(ui::Object* self, ui::Invocation& inv) {
    auto* f = static_cast<Forwarder*>(self);
    // The function may release whoever holds this forwarder, so it holds itself until the call is
    // over.
    ui::Ref<ui::Object> hold(self);
    if (f->fn_) f->fn_(std::any_cast<ui::Object*>(inv.GetArgument(2)));
  }
  std::function<void(ui::Object*)> fn_;
};

}  // namespace

// Returned as a plain ui::Object because the class is local to this file; holders empty it through
// ClearToolbarForwarder.
ui::Ref<ui::Object> MakeToolbarForwarder(std::function<void(ui::Object*)> fn) {
  return ui::Ref<ui::Object>::Adopt(new Forwarder(std::move(fn)));
}
void ClearToolbarForwarder(ui::Object* forwarder) {
  // The dynamic_cast turns a null pointer, or an object of another class, into a call that does
  // nothing.
  if (auto* f = dynamic_cast<Forwarder*>(forwarder)) f->Clear();
}
ui::Selector ToolbarForwarderAction() { return ui::Selector(kItemClickedAction); }

// ---- ToolbarItem ----

ToolbarItemValidation::~ToolbarItemValidation() = default;
ToolbarDelegate::~ToolbarDelegate() = default;

ToolbarItem::ToolbarItem(std::string identifier) : identifier_(std::move(identifier)) {}
ToolbarItem::~ToolbarItem() = default;

ui::Ref<ToolbarItem> ToolbarItem::Create(const std::string& identifier) {
  return ui::Ref<ToolbarItem>::Adopt(new ToolbarItem(identifier));
}

bool ToolbarItem::IsSpace() const { return identifier_ == kToolbarSpaceItemIdentifier; }
bool ToolbarItem::IsFlexibleSpace() const { return identifier_ == kToolbarFlexibleSpaceItemIdentifier; }
bool ToolbarItem::IsSeparator() const { return identifier_ == kToolbarSeparatorItemIdentifier; }

// toolbar_ is null until the item is placed in a bar, so a delegate can set up a new item without
// causing a layout for each property.
void ToolbarItem::Changed() {
  if (toolbar_) toolbar_->Relayout();
}
void ToolbarItem::SetLabel(const std::u16string& label) {
  label_ = label;
  Changed();
}
// The button receives its tip in the cell's Build, so even this change, which alters no size, has
// to go through a rebuild.
void ToolbarItem::SetToolTip(const std::string& tip) {
  toolTip_ = tip;
  Changed();
}
void ToolbarItem::SetImage(Image* image) {
  image_ = ui::Ref<Image>(image);
  Changed();
}
void ToolbarItem::SetView(View* view) {
  if (view_.get() == view) return;
  // Without this the old view would stay in the cell beside the new one, since Build only adds the
  // current view.
  if (view_) view_->RemoveFromSuperview();
  view_ = ui::Ref<View>(view);
  Changed();
}
namespace {
// Infinities and NaN become 0, which the cell code reads as "no size given"; for example {-5, NaN}
// becomes {0, 0}. The layout can therefore add and compare these sizes without checking them
// again.
Size SaneSize(Size s) {
  const auto f = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, View::kMaxViewExtent) : 0.0; };
  return {f(s.width), f(s.height)};
}
}  // namespace
void ToolbarItem::SetMinSize(Size size) {
  minSize_ = SaneSize(size);
  Changed();
}
void ToolbarItem::SetMaxSize(Size size) {
  maxSize_ = SaneSize(size);
  Changed();
}
void ToolbarItem::SetEnabled(bool enabled) {
  // Validate calls this on each pass, and without the early return every pass would rebuild the
  // whole bar.
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed();
}

// An item is enabled when some object answers its action, unless that object implements
// ToolbarItemValidation, whose answer then decides. Items with their own view, spaces, separators
// and items with autovalidation off keep the state they have.
void ToolbarItem::Validate() {
  if (!autovalidates_ || view_ || IsSpace() || IsFlexibleSpace() || IsSeparator()) return;
  ui::Object* to = TargetForAction(action_, target_);
  bool enabled = to != nullptr;
  if (auto* v = dynamic_cast<ToolbarItemValidation*>(to)) enabled = v->ValidateToolbarItem(this);
  SetEnabled(enabled);
}

// Returns false without sending anything when the item is disabled or has no action. The item is
// held because the receiver may take it out of its bar, and that could drop the last reference.
bool ToolbarItem::PerformAction() {
  if (!enabled_ || action_.IsNull()) return false;
  ui::Ref<ToolbarItem> hold(this);
  return SendAction(action_, target_, this);
}

// ---- The bar's view ----

// An item's button: images larger than the size mode's icon are drawn
// scaled down to it, so one image serves both sizes.
class ToolbarButton : public Button {
 public:
  ToolbarButton() : Button(Rect{}) {}
  // Refreshed by the cell in Build whenever the size mode may have changed.
  double icon = kToolbarRegularIconSide;
  void DrawButtonImage(const Image* image, Rect frame) override {
    const double longest = std::max(frame.size.width, frame.size.height);
    // Images are only ever shrunk; one whose longer side already fits is drawn in the frame the
    // button chose.
    if (longest <= icon || longest <= 0) return Button::DrawButtonImage(image, frame);
    // Scaling by the longer side keeps the proportions. With icon at 32, a frame of 64 by 48 gives
    // k = 0.5 and an image of 32 by 24.
    const double k = icon / longest;
    const Size s{frame.size.width * k, frame.size.height * k};
    // y grows upwards here. With the label beneath, the smaller image keeps the top edge of its
    // frame; in the other positions it is centred in height.
    const double top = frame.origin.y + frame.size.height;
    const bool above = GetImagePosition() == ImagePosition::ImageAbove;
    const Rect into{{frame.origin.x + (frame.size.width - s.width) / 2,
                     above ? top - s.height : frame.origin.y + (frame.size.height - s.height) / 2},
                    s};
    Button::DrawButtonImage(image, into);
  }
};

// One item's place in the bar: the item's own view, or a button showing its
// image and label; a space shows nothing, a separator a line.
class ToolbarItemCell : public View {
 public:
  ToolbarItemCell(Toolbar* toolbar, ToolbarItem* item) : View(Rect{}), toolbar_(toolbar), item_(item) {
    forwarder_ = MakeToolbarForwarder([this](ui::Object*) {
      if (toolbar_) toolbar_->ItemClicked(item_.get());
    });
  }
  // The forwarder's function captures this cell, so it is emptied in case a running click still
  // holds the forwarder.
  ~ToolbarItemCell() override { ClearToolbarForwarder(forwarder_.get()); }
  ToolbarItem* Item() const { return item_.get(); }
  Button* GetButton() const { return button_.get(); }

  // Puts the item's view or button in place for the toolbar's modes.
  void Build(ToolbarDisplayMode mode, double icon) {
    // MinWidth, MaxWidth and Place read these later, so Build has to run before the bar measures
    // the cells.
    mode_ = mode;
    icon_ = icon;
    ToolbarItem* it = item_.get();
    if (it->GetView()) {
      // The item may have been given a view after its button was made; the button then makes room
      // for it.
      if (button_) {
        button_->RemoveFromSuperview();
        button_ = nullptr;
      }
      if (it->GetView()->Superview() != this) AddSubview(it->GetView());
      // An image-only control is read out by the label drawn below it.
      if (auto* control = dynamic_cast<Control*>(it->GetView())) control->SetAccessibilityLabel(it->Label());
      return;
    }
    // These have no contents to build. A separator's line is painted in DrawRect.
    if (it->IsSpace() || it->IsFlexibleSpace() || it->IsSeparator()) return;
    // Made once and kept across rebuilds; the lines after this block copy the item's current state
    // into it.
    if (!button_) {
      button_ = ui::Ref<ToolbarButton>::Adopt(new ToolbarButton());
      button_->SetBordered(false);
      button_->SetButtonType(ButtonType::MomentaryChange);
      button_->SetTarget(forwarder_.get());
      button_->SetAction(ToolbarForwarderAction());
      AddSubview(button_.get());
    }
    // An item without an image shows its label even in icon-only mode, so that something stands
    // for it. MinWidth and Height make the same choice and have to change together with this one,
    // or the button would not fit its cell.
    const bool image = it->GetImage() && mode != ToolbarDisplayMode::LabelOnly;
    const bool label = mode != ToolbarDisplayMode::IconOnly || !it->GetImage();
    button_->SetImage(image ? it->GetImage() : nullptr);
    button_->SetTitle(label ? it->Label() : u"");
    button_->SetImagePosition(image ? (label ? ImagePosition::ImageAbove : ImagePosition::ImageOnly)
                                    : ImagePosition::NoImage);
    button_->SetFont(Font::SystemFont(kLabelFontSize).get());
    button_->SetToolTip(it->ToolTip());
    button_->SetEnabled(it->IsEnabled());
    button_->SetTag(it->Tag());
    button_->SetIdentifier(it->ItemIdentifier());
    button_->icon = icon;
  }

  // A button draws its own label, so the cell draws one only under an item's own view.
  bool ShowsLabelBelowView() const { return item_->GetView() && mode_ != ToolbarDisplayMode::IconOnly; }

  // The width the cell needs at least, and at most (flexible cells).
  double MinWidth() const {
    ToolbarItem* it = item_.get();
    if (it->IsFlexibleSpace()) return 0;
    if (it->IsSpace()) return icon_;
    if (it->IsSeparator()) return kSeparatorWidth;
    if (View* v = it->GetView()) {
      // A minimum width of 0 means none was set, and the view's present frame width is used in its
      // place.
      const double w = it->MinSize().width > 0 ? it->MinSize().width : v->Frame().size.width;
      return std::max(w, ShowsLabelBelowView() ? LabelWidth(it->Label()) : 0.0);
    }
    const bool image = it->GetImage() && mode_ != ToolbarDisplayMode::LabelOnly;
    const bool label = mode_ != ToolbarDisplayMode::IconOnly || !it->GetImage();
    // An icon of 32 over a label 40 wide needs max(32, 40) + 2 * 4 = 48.
    return std::max(image ? icon_ : 0.0, label ? LabelWidth(it->Label()) : 0.0) + 2 * kItemHorizontalPadding;
  }
  // A view can stretch only when its maximum is above MinWidth. For a fixed cell the result equals
  // MinWidth, which is how Layout knows to give it no spare width.
  double MaxWidth() const {
    ToolbarItem* it = item_.get();
    if (it->IsFlexibleSpace()) return View::kMaxViewExtent;
    if (it->GetView() && it->MaxSize().width > MinWidth()) return it->MaxSize().width;
    return MinWidth();
  }
  double ViewHeight() const { return ViewHeight(item_.get()); }
  static double ViewHeight(const ToolbarItem* it) {
    View* v = it->GetView();
    if (!v) return 0;
    double h = it->MinSize().height > 0 ? it->MinSize().height : v->Frame().size.height;
    if (it->MaxSize().height > 0) h = std::min(std::max(h, it->MinSize().height), std::max(it->MaxSize().height, h));
    return h;
  }
  // Static and based on the item alone, so the bar's wanted height does not depend on cells having
  // been made. Spaces and separators return 0 and so never raise the bar. With an icon of 32 and a
  // label height of 14, an item showing both needs 32 + 2 + 14 = 48.
  static double Height(const ToolbarItem* it, double icon, ToolbarDisplayMode mode) {
    const bool labels = mode != ToolbarDisplayMode::IconOnly;
    if (it->IsSpace() || it->IsFlexibleSpace() || it->IsSeparator()) return 0;
    if (it->GetView()) return ViewHeight(it) + (labels ? kLabelGap + LabelHeight() : 0);
    const bool image = it->GetImage() && mode != ToolbarDisplayMode::LabelOnly;
    const bool label = labels || !it->GetImage();
    return (image ? icon : 0) + (image && label ? kLabelGap : 0) + (label ? LabelHeight() : 0);
  }

  // Places the contents in the cell's bounds.
  void Place() {
    const Rect b = Bounds();
    if (button_) button_->SetFrame(b);
    if (View* v = item_->GetView()) {
      // The label takes a strip at the bottom of the cell, where DrawRect paints it, and the view
      // is centred in the height above.
      const double labelRoom = ShowsLabelBelowView() ? kLabelGap + LabelHeight() : 0;
      double w = item_->MinSize().width > 0 ? item_->MinSize().width : v->Frame().size.width;
      // A stretchable view fills the cell. A fixed one keeps its width and is centred, which shows
      // when its label is wider: a view of 50 in a cell of 80 starts at x = 15.
      if (MaxWidth() > MinWidth()) w = b.size.width;
      w = std::min(w, b.size.width);
      const double h = std::min(ViewHeight(), std::max(0.0, b.size.height - labelRoom));
      v->SetFrame({{(b.size.width - w) / 2, labelRoom + (b.size.height - labelRoom - h) / 2}, {w, h}});
    }
  }

  void DrawRect(const Rect&) override {
    GraphicsContext* g = GraphicsContext::Current();
    if (!g) return;
    const Rect b = Bounds();
    // An empty identifier is ruled out first, since it would match a toolbar that has nothing
    // selected.
    if (toolbar_ && !item_->ItemIdentifier().empty() && toolbar_->SelectedItemIdentifier() == item_->ItemIdentifier()) {
      g->SetFillColor(Color{0, 0, 0, 0.12});
      g->FillRect(b);
    }
    if (item_->IsSeparator()) {
      g->SetFillColor(Color{0, 0, 0, 0.3});
      g->FillRect({{b.size.width / 2, 2}, {1, std::max(0.0, b.size.height - 4)}});
    }
    if (ShowsLabelBelowView()) DrawText(item_->Label(), LabelAttributes(), {{0, 0}, {b.size.width, LabelHeight()}});
  }

  // Run when the toolbar or the bar view goes, or when the item leaves the bar. The cell may live
  // on in other hands, so its click handler and its drawing both test for null.
  void Detach() { toolbar_ = nullptr; }

 private:
  // Not owned, and null once Detach has run.
  Toolbar* toolbar_;
  ui::Ref<ToolbarItem> item_;
  ui::Ref<ToolbarButton> button_;
  ui::Ref<ui::Object> forwarder_;
  ToolbarDisplayMode mode_ = ToolbarDisplayMode::IconAndLabel;
  double icon_ = kToolbarRegularIconSide;
};

class ToolbarBarView : public View {
 public:
  // The overflow button lives as long as the bar view; Layout only shows, hides and places it.
  explicit ToolbarBarView(Toolbar* toolbar) : View(Rect{}), toolbar_(toolbar) {
    SetIdentifier("NSToolbarView");
    overflowTarget_ = MakeToolbarForwarder([this](ui::Object*) { ShowOverflow(); });
    overflow_ = ui::Ref<Button>::Adopt(new Button(Rect{}));
    overflow_->SetTitle(u"\u00BB");
    overflow_->SetBordered(false);
    overflow_->SetIdentifier(kToolbarOverflowButtonIdentifier);
    overflow_->SetToolTip("More toolbar items");
    overflow_->SetTarget(overflowTarget_.get());
    overflow_->SetAction(ToolbarForwarderAction());
    overflow_->SetHidden(true);
    AddSubview(overflow_.get());
    // A change of the bar's frame runs Layout again, which is how a resized window moves items
    // into and out of the overflow menu. The token is kept because the observer captures this and
    // has to be removed in the destructor.
    frameToken_ = NotificationCenter::Default().AddObserver(kViewFrameDidChangeNotification, this,
                                                             [this](const Notification&) { Layout(); });
    SetMenu(MakeContextMenu().get());
  }
  ~ToolbarBarView() override {
    NotificationCenter::Default().RemoveObserver(frameToken_);
    ClearToolbarForwarder(overflowTarget_.get());
    for (auto& c : cells_) c->Detach();
  }
  // The view can outlive its toolbar. With the pointer cleared, Rebuild, Layout and the overflow
  // menu do nothing, and actions go to the base class.
  void Detach() {
    toolbar_ = nullptr;
    for (auto& c : cells_) c->Detach();
  }

  // The three display entries share one action and differ by tag. TryToPerform and
  // ValidateMenuItem cast that tag straight to ToolbarDisplayMode, so the tag constants must keep
  // the same numbers as the modes.
  static ui::Ref<Menu> MakeContextMenu() {
    ui::Ref<Menu> m = Menu::Create();
    const auto add = [&](const char16_t* title, const char* action, int tag) {
      ui::Ref<MenuItem> it = m->AddItemWithTitle(title, ui::Selector(action), u"");
      it->SetTag(tag);
    };
    add(u"Icon and Text", kChangeToolbarDisplayModeAction, kToolbarIconAndLabelTag);
    add(u"Icon Only", kChangeToolbarDisplayModeAction, kToolbarIconOnlyTag);
    add(u"Text Only", kChangeToolbarDisplayModeAction, kToolbarLabelOnlyTag);
    m->AddItem(MenuItem::SeparatorItem().get());
    add(u"Customize Toolbar\u2026", kRunToolbarCustomizationAction, 0);
    add(u"Use Small Size", kToggleSmallToolbarIconsAction, 0);
    m->AddItem(MenuItem::SeparatorItem().get());
    add(u"Hide Toolbar", kToggleToolbarShownAction, 0);
    return m;
  }

  // These names have to match the ones TryToPerform handles; an action added to one belongs in the
  // other too.
  bool RespondsToAction(const ui::Selector& a) const override {
    const std::string& n = a.Name();
    return n == kChangeToolbarDisplayModeAction || n == kToggleSmallToolbarIconsAction ||
           n == kRunToolbarCustomizationAction || n == kToggleToolbarShownAction || View::RespondsToAction(a);
  }
  bool TryToPerform(const ui::Selector& a, ui::Object* sender) override {
    if (!toolbar_) return View::TryToPerform(a, sender);
    // The calls below run layout and delegate code that could release the toolbar, and toolbar_
    // itself does not keep it alive.
    ui::Ref<Toolbar> hold(toolbar_);
    const std::string& n = a.Name();
    if (n == kChangeToolbarDisplayModeAction) {
      const int tag = sender ? (dynamic_cast<MenuItem*>(sender) ? static_cast<MenuItem*>(sender)->Tag() : 0) : 0;
      // The tag is checked before the cast so that a number outside the menu's range never becomes
      // a mode. The action counts as handled either way.
      if (tag >= kToolbarIconAndLabelTag && tag <= kToolbarLabelOnlyTag) toolbar_->SetDisplayMode(ToolbarDisplayMode(tag));
      return true;
    }
    if (n == kToggleSmallToolbarIconsAction) {
      toolbar_->SetSizeMode(toolbar_->SizeMode() == ToolbarSizeMode::Small ? ToolbarSizeMode::Regular
                                                                            : ToolbarSizeMode::Small);
      return true;
    }
    if (n == kRunToolbarCustomizationAction) {
      toolbar_->RunCustomizationPalette(sender);
      return true;
    }
    if (n == kToggleToolbarShownAction) {
      toolbar_->SetVisible(!toolbar_->IsVisible());
      return true;
    }
    return View::TryToPerform(a, sender);
  }
  // Validation also sets the check marks. Customizing is refused while its sheet is already open
  // or when the toolbar does not allow it.
  bool ValidateMenuItem(MenuItem* item) override {
    if (!toolbar_) return false;
    const std::string& n = item->Action().Name();
    if (n == kChangeToolbarDisplayModeAction) {
      item->SetState(EffectiveDisplayMode(toolbar_) == ToolbarDisplayMode(item->Tag()) ? kMenuItemStateOn
                                                                                      : kMenuItemStateOff);
      return true;
    }
    if (n == kToggleSmallToolbarIconsAction) {
      item->SetState(toolbar_->SizeMode() == ToolbarSizeMode::Small ? kMenuItemStateOn : kMenuItemStateOff);
      return true;
    }
    if (n == kRunToolbarCustomizationAction)
      return toolbar_->AllowsUserCustomization() && !toolbar_->CustomizationPaletteIsRunning();
    return true;
  }

  // Default is not a look of its own: it is shown as icon and label, and the context menu puts its
  // mark there too.
  static ToolbarDisplayMode EffectiveDisplayMode(const Toolbar* t) {
    return t->DisplayMode() == ToolbarDisplayMode::Default ? ToolbarDisplayMode::IconAndLabel : t->DisplayMode();
  }
  // Only Small selects the small icon; Default and Regular share the larger one.
  static double IconSide(const Toolbar* t) {
    return t->SizeMode() == ToolbarSizeMode::Small ? kToolbarSmallIconSide : kToolbarRegularIconSide;
  }

  // Makes a cell for each item (keeping the cells of items that stay) and
  // places them; items past the width go to the overflow menu.
  void Rebuild() {
    if (!toolbar_) return;
    const ToolbarDisplayMode mode = EffectiveDisplayMode(toolbar_);
    const double icon = IconSide(toolbar_);
    std::vector<ui::Ref<ToolbarItemCell>> next;
    // Cells are matched by item pointer, so an item that stays keeps its cell, and with it its
    // button, through moves and mode changes. next follows the order of the items, not that of the
    // old cells.
    for (const auto& item : toolbar_->items_) {
      ui::Ref<ToolbarItemCell> cell;
      for (auto& c : cells_)
        if (c && c->Item() == item.get()) cell = c;
      if (!cell) cell = ui::Ref<ToolbarItemCell>::Adopt(new ToolbarItemCell(toolbar_, item.get()));
      next.push_back(cell);
    }
    // This compares the old cells with next, so it has to run before cells_ is replaced. A dropped
    // cell loses its toolbar pointer first, as someone may still hold it, and then leaves the view
    // tree.
    for (auto& c : cells_) {
      const bool kept = std::any_of(next.begin(), next.end(), [&](const auto& n) { return n.get() == c.get(); });
      if (!kept) {
        c->Detach();
        c->RemoveFromSuperview();
      }
    }
    cells_ = next;
    for (auto& c : cells_) {
      c->Build(mode, icon);
      if (c->Superview() != this) AddSubview(c.get());
    }
    // Comes last because the widths depend on the mode and icon size that Build has just stored in
    // the cells.
    Layout();
  }

  double WantedHeight() const {
    if (!toolbar_) return 0;
    const ToolbarDisplayMode mode = EffectiveDisplayMode(toolbar_);
    const double icon = IconSide(toolbar_);
    // Starting from the mode's own height keeps a bar with no items, or with spaces only, as tall
    // as a filled one. With an icon of 32 and a label height of 14, icon and label need 32 + 2 +
    // 14, plus 2 * 4 of padding, or 56.
    double h = mode == ToolbarDisplayMode::LabelOnly ? LabelHeight() : icon;
    if (mode == ToolbarDisplayMode::IconAndLabel) h += kLabelGap + LabelHeight();
    for (const auto& item : toolbar_->items_) h = std::max(h, ToolbarItemCell::Height(item.get(), icon, mode));
    return h + 2 * kBarVerticalPadding;
  }

  void Layout() {
    // laying_ stops a nested pass, which would change the cells while this one is still placing
    // them.
    if (!toolbar_ || laying_) return;
    laying_ = true;
    const Rect b = Bounds();
    const double avail = std::max(0.0, b.size.width - 2 * kBarPadding);
    const size_t n = cells_.size();
    std::vector<double> widths(n);
    double total = 0;
    for (size_t i = 0; i < n; ++i) {
      // Gaps stand only between cells, so n cells have n - 1 of them and the first adds none.
      widths[i] = cells_[i]->MinWidth();
      total += widths[i] + (i ? kItemGap : 0);
    }
    size_t shown = n;
    if (total > avail) {
      // Leading items stay while they fit beside the overflow button.
      const double room = avail - kOverflowButtonWidth - kItemGap;
      // With avail at 200 and three items of 80, the total of 256 is too wide and room is 200 - 22
      // - 8 = 170. Two items take 80 + 8 + 80 = 168, so the third goes to the overflow. The loop
      // stops at the first item that does not fit, and the narrower ones after it go too, which
      // keeps the order. If room is negative, no item is shown.
      double used = 0;
      shown = 0;
      while (shown < n && used + widths[shown] + (shown ? kItemGap : 0) <= room) {
        used += widths[shown] + (shown ? kItemGap : 0);
        ++shown;
      }
      total = used;
    } else {
      // The spare width goes to flexible spaces and stretchable views in
      // equal shares, each up to its maximum.
      double spare = avail - total;
      // A cell that reaches its maximum leaves part of its share over, so the rest is shared out
      // again. With 100 to spare and two cells, one of which can grow by only 20, the first round
      // adds 20 and 50 and the second gives the remaining 30 to the other. Half a unit or less is
      // left unused, and the round limit bounds the loop.
      for (int round = 0; round < 8 && spare > 0.5; ++round) {
        std::vector<size_t> flex;
        for (size_t i = 0; i < n; ++i)
          if (cells_[i]->MaxWidth() > widths[i] + 0.5) flex.push_back(i);
        if (flex.empty()) break;
        const double share = spare / double(flex.size());
        for (size_t i : flex) {
          const double add = std::min(share, cells_[i]->MaxWidth() - widths[i]);
          widths[i] += add;
          spare -= add;
        }
      }
    }
    hidden_.clear();
    double x = kBarPadding;
    const double inner = std::max(0.0, b.size.height - 2 * kBarVerticalPadding);
    for (size_t i = 0; i < n; ++i) {
      ToolbarItemCell* c = cells_[i].get();
      if (i >= shown) {
        // The cell stays in the view tree with its old frame, ready to come back when the bar
        // grows.
        c->SetHidden(true);
        hidden_.push_back(c->Item());
        continue;
      }
      c->SetHidden(false);
      c->SetFrame({{x, kBarVerticalPadding}, {widths[i], inner}});
      c->Place();
      x += widths[i] + kItemGap;
    }
    // The button appears exactly when at least one item was cut off, and takes the room set aside
    // for it at the right end.
    overflow_->SetHidden(shown == n);
    overflow_->SetFrame({{b.size.width - kBarPadding - kOverflowButtonWidth, kBarVerticalPadding},
                         {kOverflowButtonWidth, inner}});
    SetNeedsDisplay(true);
    laying_ = false;
  }

  const std::vector<ToolbarItem*>& Hidden() const { return hidden_; }
  // Relies on the hidden flags set by the last Layout. Spaces and separators that fit are in the
  // list as well.
  std::vector<ToolbarItem*> Shown() const {
    std::vector<ToolbarItem*> out;
    for (const auto& c : cells_)
      if (!c->IsHidden()) out.push_back(c->Item());
    return out;
  }
  Button* Overflow() const { return overflow_.get(); }

  void ShowOverflow() {
    if (!toolbar_) return;
    // Made afresh for each click, so the entries follow the present state of the items.
    ui::Ref<Menu> m = toolbar_->MakeOverflowMenu();
    const Rect r = overflow_->ConvertRectToView(overflow_->Bounds(), nullptr);
    ShowMenu(m.get(), this, r.origin, nullptr);
  }

  void DrawRect(const Rect&) override {
    GraphicsContext* g = GraphicsContext::Current();
    if (!g) return;
    const Rect b = Bounds();
    g->SetFillColor(Color{0.93, 0.93, 0.93, 1});
    g->FillRect(b);
    // Drawn after the background, as a line one unit high along the bottom edge.
    g->SetFillColor(Color{0.7, 0.7, 0.7, 1});
    g->FillRect({{0, 0}, {b.size.width, 1}});
  }

  // The selection mark is painted by the cells, so they have to be redrawn along with the bar
  // itself.
  void Redisplay() {
    for (auto& c : cells_) c->SetNeedsDisplay(true);
    SetNeedsDisplay(true);
  }

  // Brings the buttons up to date without a rebuild. Items with their own view have no button and
  // are passed over.
  void SyncEnabled() {
    for (auto& c : cells_)
      if (Button* btn = c->GetButton()) btn->SetEnabled(c->Item()->IsEnabled());
  }

 private:
  Toolbar* toolbar_;
  std::vector<ui::Ref<ToolbarItemCell>> cells_;
  // Bare pointers, kept valid by the cells, which hold their items; Layout refills the list on
  // each pass.
  std::vector<ToolbarItem*> hidden_;
  ui::Ref<Button> overflow_;
  ui::Ref<ui::Object> overflowTarget_;
  NotificationCenter::Token frameToken_ = 0;
  bool laying_ = false;
};

// ---- Toolbar ----

Toolbar::Toolbar(std::string identifier) : identifier_(std::move(identifier)) { LiveToolbars().push_back(this); }

// The bar view and the items can outlive the toolbar, so their pointers back to it are cleared. A
// later setter on such an item then changes the item alone.
Toolbar::~Toolbar() {
  auto& all = LiveToolbars();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  if (auto* v = static_cast<ToolbarBarView*>(view_.get())) v->Detach();
  for (auto& it : items_) it->toolbar_ = nullptr;
}

ui::Ref<Toolbar> Toolbar::Create(const std::string& identifier) {
  return ui::Ref<Toolbar>::Adopt(new Toolbar(identifier));
}

// Applies to every toolbar and accepts null to go back to the standard defaults. Items and modes
// already loaded are not read again.
void Toolbar::SetConfigurationDefaults(UserDefaults* defaults) { gDefaults = defaults; }
// For the identifier "Main" the items go under "NSToolbar Configuration Main Items" and the modes
// under "NSToolbar Configuration Main".
std::string Toolbar::ItemsDefaultsKey(const std::string& identifier) {
  return kItemsKeyPrefix + identifier + kItemsKeySuffix;
}
std::string Toolbar::ModesDefaultsKey(const std::string& identifier) { return kItemsKeyPrefix + identifier; }

// Each distinct text is printed once per toolbar, because the same delegate or the same saved list
// can raise it again on every build.
void Toolbar::LogOnce(const std::string& what) {
  if (std::find(logged_.begin(), logged_.end(), what) != logged_.end()) return;
  logged_.push_back(what);
  std::fprintf(stderr, "pk: toolbar: %s\n", what.c_str());
}

void Toolbar::SetDelegate(ToolbarDelegate* delegate) {
  delegate_ = delegate;
  if (window_ && visible_) MakeViewIfNeeded();
}

std::vector<std::string> Toolbar::AllowedIdentifiers() {
  return delegate_ ? delegate_->ToolbarAllowedItemIdentifiers(this) : std::vector<std::string>{};
}

// Callers have to test the result. It is null when there is no delegate for an identifier that is
// not a platform one, when the delegate gives nothing, and when an item meant for insertion
// already sits in a toolbar.
ui::Ref<ToolbarItem> Toolbar::MakeItem(const std::string& id, bool willBeInserted) {
  ui::Ref<ToolbarItem> item;
  if (IsPlatformIdentifier(id)) {
    item = ToolbarItem::Create(id);
    item->SetPaletteLabel(id == kToolbarSpaceItemIdentifier           ? u"Space"
                          : id == kToolbarFlexibleSpaceItemIdentifier ? u"Flexible Space"
                                                                      : u"Separator");
    return item;
  }
  if (!delegate_) return item;
  item = delegate_->ToolbarItemForIdentifier(this, id, willBeInserted);
  if (!item) {
    LogOnce("the delegate gave no item for an identifier (" + id.substr(0, 64) + ")");
    return item;
  }
  // An item has one toolbar pointer and at most one view, so it can stand in one bar at a time. An
  // item that is not going to be inserted is allowed to belong to a bar already.
  if (willBeInserted && item->toolbar_) {
    LogOnce("the delegate gave an item that is already in a toolbar (" + id.substr(0, 64) + ")");
    return {};
  }
  return item;
}

void Toolbar::EnsureItems() {
  // Without a delegate nothing is marked as loaded, so a later call can still fill the bar.
  if (loaded_ || !delegate_) return;
  // Set before the work starts, because a delegate called below may ask for the toolbar's items
  // and so come back here.
  loaded_ = true;
  if (autosaves_) LoadModes();
  std::vector<std::string> ids;
  bool fromSaved = false;
  // A loaded toolbar with the same identifier comes before the saved list, so both show one
  // arrangement, and its modes replace those just read. If several match, the last one in the list
  // is taken.
  Toolbar* peer = nullptr;
  for (Toolbar* t : LiveToolbars())
    if (t != this && t->identifier_ == identifier_ && t->loaded_) peer = t;
  if (peer) {
    ids = peer->ItemIdentifiers();
    ApplyModes(peer->displayMode_, peer->sizeMode_);
  } else if (autosaves_ && Defaults().Has(ItemsDefaultsKey(identifier_))) {
    if (auto saved = Defaults().StringArray(ItemsDefaultsKey(identifier_))) {
      ids = *saved;
      fromSaved = true;
    } else {
      LogOnce("the saved arrangement is not a list; the default set is shown");
      ids = delegate_->ToolbarDefaultItemIdentifiers(this);
    }
  } else {
    ids = delegate_->ToolbarDefaultItemIdentifiers(this);
  }
  // Only a saved list is filtered; the delegate's default set and a peer's list are used as they
  // are.
  if (fromSaved) {
    // What is no longer allowed, and second copies of an item, are dropped.
    const std::vector<std::string> allowed = AllowedIdentifiers();
    // If A is allowed, a saved list of A, space, A, space becomes A, space, space: only platform
    // items may repeat.
    std::vector<std::string> kept;
    for (const auto& id : ids) {
      if (std::find(allowed.begin(), allowed.end(), id) == allowed.end()) {
        LogOnce("a saved identifier is no longer allowed and was dropped");
        continue;
      }
      if (!IsPlatformIdentifier(id) && std::find(kept.begin(), kept.end(), id) != kept.end()) {
        LogOnce("a saved identifier appears twice; the second was dropped");
        continue;
      }
      kept.push_back(id);
    }
    ids = kept;
  }
  SetIdentifiers(ids, peer != nullptr);
}

// Replaces the whole arrangement. The old items are let go and reported before the first new one
// is asked for, so a delegate may hand the same objects back: their toolbar_ is null by then, and
// MakeItem accepts them.
void Toolbar::SetIdentifiers(const std::vector<std::string>& ids, bool /*fromPeer*/) {
  ui::Ref<Toolbar> hold(this);
  // Keeps the removed items alive while the delegate is told about them.
  auto old = items_;
  items_.clear();
  for (auto& it : old) {
    it->toolbar_ = nullptr;
    if (delegate_) delegate_->ToolbarDidRemoveItem(this, it.get());
  }
  for (const auto& id : ids) {
    ui::Ref<ToolbarItem> item = MakeItem(id, true);
    if (!item) continue;
    if (std::any_of(items_.begin(), items_.end(), [&](const auto& r) { return r.get() == item.get(); })) {
      LogOnce("the delegate gave the same item twice");
      continue;
    }
    // The delegate hears of the item before toolbar_ is set, so changes it makes to the item here
    // cause no layout of their own; the Relayout at the end covers them.
    if (delegate_) delegate_->ToolbarWillAddItem(this, item.get());
    item->toolbar_ = this;
    items_.push_back(item);
  }
  Relayout();
}

// Loads the items on first use. The reference is to the live list, so inserting or removing items
// invalidates iterators into it.
const std::vector<ui::Ref<ToolbarItem>>& Toolbar::Items() {
  EnsureItems();
  return items_;
}

std::vector<std::string> Toolbar::ItemIdentifiers() {
  EnsureItems();
  std::vector<std::string> ids;
  for (const auto& it : items_) ids.push_back(it->ItemIdentifier());
  return ids;
}

// The answer comes from the last layout, so it is empty while the bar has no view or is switched
// off.
std::vector<ToolbarItem*> Toolbar::VisibleItems() {
  EnsureItems();
  if (auto* v = static_cast<ToolbarBarView*>(view_.get()); v && visible_) return v->Shown();
  return {};
}

std::vector<ToolbarItem*> Toolbar::OverflowItems() {
  EnsureItems();
  if (auto* v = static_cast<ToolbarBarView*>(view_.get()); v && visible_) return v->Hidden();
  return {};
}

namespace {
// Repeats a change on the other live toolbars of an identifier. A peer runs the same public
// method, but with gSyncing set its own ForPeers returns at once, so the change does not bounce
// back, and ArrangementChanged and ModesChanged leave out the saving.
template <class F>
void ForPeers(Toolbar* self, const std::string& identifier, F f) {
  if (gSyncing) return;
  gSyncing = true;
  // A copy, because f runs delegate code that may create a toolbar, and adding to the list during
  // the loop would invalidate its iterators.
  const auto all = LiveToolbars();
  for (Toolbar* t : all) {
    if (t == self || t->Identifier() != identifier) continue;
    ui::Ref<Toolbar> hold(t);
    f(t);
  }
  gSyncing = false;
}
}  // namespace

void Toolbar::InsertItemWithItemIdentifier(const std::string& identifier, int index) {
  EnsureItems();
  ui::Ref<ToolbarItem> item = MakeItem(identifier, true);
  if (!item) return;
  if (std::any_of(items_.begin(), items_.end(), [&](const auto& r) { return r.get() == item.get(); })) {
    LogOnce("the delegate gave the same item twice");
    return;
  }
  // An index out of range goes to the nearest end: with 3 items, 10 becomes 3 and -1 becomes 0.
  // Peers receive the corrected index.
  index = std::clamp(index, 0, int(items_.size()));
  if (delegate_) delegate_->ToolbarWillAddItem(this, item.get());
  item->toolbar_ = this;
  items_.insert(items_.begin() + index, item);
  ArrangementChanged();
  ForPeers(this, identifier_, [&](Toolbar* t) {
    // A peer that has not loaded yet is left out, since it copies the arrangement when it does
    // load.
    if (t->loaded_) t->InsertItemWithItemIdentifier(identifier, index);
  });
}

void Toolbar::RemoveItemAtIndex(int index) {
  EnsureItems();
  // Unlike insertion, a bad index is ignored here and not moved to the nearest end.
  if (index < 0 || index >= int(items_.size())) return;
  ui::Ref<ToolbarItem> item = items_[size_t(index)];
  items_.erase(items_.begin() + index);
  // The item is free of this bar before the delegate hears of its removal, so the delegate may put
  // it to use elsewhere at once.
  item->toolbar_ = nullptr;
  if (View* v = item->GetView()) v->RemoveFromSuperview();
  if (delegate_) delegate_->ToolbarDidRemoveItem(this, item.get());
  ArrangementChanged();
  ForPeers(this, identifier_, [&](Toolbar* t) {
    if (t->loaded_) t->RemoveItemAtIndex(index);
  });
}

// The target index counts in the list after the item has been taken out: moving 0 to 2 in A, B, C
// gives B, C, A. The delegate is not told about moves.
void Toolbar::MoveItem(int from, int to) {
  EnsureItems();
  const int n = int(items_.size());
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  ui::Ref<ToolbarItem> item = items_[size_t(from)];
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, item);
  ArrangementChanged();
  ForPeers(this, identifier_, [&](Toolbar* t) {
    if (t->loaded_) t->MoveItem(from, to);
  });
}

void Toolbar::ResetToDefaultItems() {
  if (!delegate_) return;
  // Lets Save work, which does nothing for a toolbar that is not loaded, and keeps a later
  // EnsureItems from replacing this set.
  loaded_ = true;
  SetIdentifiers(delegate_->ToolbarDefaultItemIdentifiers(this), false);
  // SetIdentifiers only lays the bar out, so the new list has to be saved here.
  Save();
  ForPeers(this, identifier_, [&](Toolbar* t) {
    if (t->loaded_) t->ResetToDefaultItems();
  });
}

// When the change comes from a peer, the toolbar where it began does the saving, as both share the
// same keys.
void Toolbar::ArrangementChanged() {
  Relayout();
  if (!gSyncing) Save();
}

void Toolbar::SetDisplayMode(ToolbarDisplayMode mode) {
  // Callers may cast plain numbers to the mode, so values outside the enum's range are ignored.
  if (int(mode) < int(ToolbarDisplayMode::Default) || int(mode) > int(ToolbarDisplayMode::LabelOnly)) return;
  if (displayMode_ == mode) return;
  displayMode_ = mode;
  ModesChanged();
  ForPeers(this, identifier_, [&](Toolbar* t) { t->SetDisplayMode(mode); });
}

void Toolbar::SetSizeMode(ToolbarSizeMode mode) {
  if (int(mode) < int(ToolbarSizeMode::Default) || int(mode) > int(ToolbarSizeMode::Small)) return;
  if (sizeMode_ == mode) return;
  sizeMode_ = mode;
  ModesChanged();
  ForPeers(this, identifier_, [&](Toolbar* t) { t->SetSizeMode(mode); });
}

// Takes on a peer's modes without saving them or passing them on. The former flag is put back, not
// simply cleared, because this may run while another toolbar is still passing a change on.
void Toolbar::ApplyModes(ToolbarDisplayMode display, ToolbarSizeMode size) {
  const bool was = gSyncing;
  gSyncing = true;
  SetDisplayMode(display);
  SetSizeMode(size);
  gSyncing = was;
}

// Modes can change the height of the bar, so the window is laid out again as well as the cells.
void Toolbar::ModesChanged() {
  if (auto* v = static_cast<ToolbarBarView*>(view_.get())) v->Rebuild();
  if (window_) window_->LayOutFrame();
  if (!gSyncing) Save();
}

// Visibility is saved with the modes but not passed on to other toolbars of the identifier. The
// view may have to be made at this point, since MakeViewIfNeeded declines while the bar is hidden.
void Toolbar::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (visible_) MakeViewIfNeeded();
  if (window_) window_->LayOutFrame();
  Save();
}

// The identifier is not checked against the items; one that matches no item simply leaves no cell
// marked.
void Toolbar::SetSelectedItemIdentifier(const std::string& identifier) {
  selected_ = identifier;
  if (auto* v = static_cast<ToolbarBarView*>(view_.get())) v->Redisplay();
}

// Saved modes and visibility are read at once, while the items wait for EnsureItems. Turning
// autosaving off leaves what is already stored in place.
void Toolbar::SetAutosavesConfiguration(bool on) {
  autosaves_ = on;
  if (on && !loaded_) LoadModes();
}

void Toolbar::LoadModes() {
  if (modesLoaded_) return;
  // The stored modes are read once per toolbar; a second reading would undo changes made since.
  modesLoaded_ = true;
  ui::Ref<Dictionary> d = Defaults().DictionaryValue(ModesDefaultsKey(identifier_));
  if (!d) return;
  const bool was = gSyncing;
  // Without the flag the setters would save again, while part of the values is still unread, and
  // pass them on to peers.
  gSyncing = true;
  // Stored numbers are clamped before the cast, so a display mode of 9 becomes 3. A key without a
  // value leaves the current mode alone.
  if (auto m = d->Integer(kDisplayModeKey)) SetDisplayMode(ToolbarDisplayMode(int(std::clamp(*m, 0LL, 3LL))));
  if (auto m = d->Integer(kSizeModeKey)) SetSizeMode(ToolbarSizeMode(int(std::clamp(*m, 0LL, 2LL))));
  if (auto shown = d->Bool(kIsShownKey)) visible_ = *shown;
  gSyncing = was;
}

void Toolbar::Save() {
  // Before the items are loaded the list is empty, and saving it would overwrite the stored
  // arrangement.
  if (!autosaves_ || !loaded_) return;
  std::vector<std::string> ids;
  for (const auto& it : items_) ids.push_back(it->ItemIdentifier());
  Defaults().SetStringArray(ItemsDefaultsKey(identifier_), ids);
  ui::Ref<Dictionary> d = Dictionary::Create();
  d->Set(kDisplayModeKey, (long long)displayMode_);
  d->Set(kSizeModeKey, (long long)sizeMode_);
  d->Set(kIsShownKey, visible_);
  Defaults().SetDictionary(ModesDefaultsKey(identifier_), *d);
}

// The view exists only once the toolbar has a window and is visible. Hiding the bar later keeps
// the view, so a second call returns at once.
void Toolbar::MakeViewIfNeeded() {
  if (view_ || !window_ || !visible_) return;
  // The items come first because Rebuild makes its cells from them.
  EnsureItems();
  view_ = ui::Ref<View>::Adopt(new ToolbarBarView(this));
  static_cast<ToolbarBarView*>(view_.get())->Rebuild();
  // Puts the new view into the window's frame and gives it a real width; until then its bounds are
  // empty and nothing can be fitted.
  window_->LayOutFrame();
  ToolbarViewCreated(view_.get());
}

// Items can change the bar's height, so the window follows the rebuild. A toolbar with no view or
// no window skips that step.
void Toolbar::Relayout() {
  if (auto* v = static_cast<ToolbarBarView*>(view_.get())) v->Rebuild();
  if (window_) window_->LayOutFrame();
}

// Zero until there is a view. Visibility plays no part here; LayOutFrame accounts for it.
double Toolbar::BarHeight() const {
  if (auto* v = static_cast<ToolbarBarView*>(view_.get())) return v->WantedHeight();
  return 0;
}

View* Toolbar::ToolbarView() const { return view_.get(); }
Menu* Toolbar::ContextMenu() const { return view_ ? view_->GetMenu() : nullptr; }

void Toolbar::ValidateVisibleItems() {
  if (!view_ || !visible_) return;
  ui::Ref<Toolbar> hold(this);
  auto* v = static_cast<ToolbarBarView*>(view_.get());
  // Shown returns a copy, so a rebuild set off by SetEnabled does not disturb this loop.
  for (ToolbarItem* it : v->Shown()) {
    ui::Ref<ToolbarItem> keep(it);
    it->Validate();
  }
  v->SyncEnabled();
}

// The selection moves before the action is sent, so the receiver already sees the new one. An item
// that is not selectable still performs its action.
void Toolbar::ItemClicked(ToolbarItem* item) {
  if (!item) return;
  ui::Ref<Toolbar> hold(this);
  ui::Ref<ToolbarItem> keep(item);
  if (delegate_) {
    if (auto selectable = delegate_->ToolbarSelectableItemIdentifiers(this)) {
      if (std::find(selectable->begin(), selectable->end(), item->ItemIdentifier()) != selectable->end())
        SetSelectedItemIdentifier(item->ItemIdentifier());
    }
  }
  item->PerformAction();
}

ui::Ref<Menu> Toolbar::MakeOverflowMenu() {
  ui::Ref<Menu> m = Menu::Create();
  // The enabled state is worked out below from the items, and automatic enabling would replace it.
  m->SetAutoenablesItems(false);
  for (ToolbarItem* it : OverflowItems()) {
    if (it->IsSpace() || it->IsFlexibleSpace() || it->IsSeparator()) continue;
    ui::Ref<MenuItem> entry;
    if (MenuItem* form = it->MenuFormRepresentation()) {
      // A menu form answers to its own target's validation; a plain entry
      // follows the item.
      entry = form->Copy();
      if (entry && !entry->IsSeparatorItem()) entry->SetEnabled(it->IsEnabled() && ValidateMenuItemAction(entry.get()));
      // A group's form keeps its entries: brought up to date as its own
      // opening would, then copied, since a menu hangs from one item only.
      if (entry && form->Submenu()) {
        ui::Ref<Menu> sub(form->Submenu());
        sub->WillOpen();
        sub->DidClose();
        entry->SetSubmenu(sub->Copy().get());
      }
    } else {
      // A plain entry sends the item's action straight to its target and does not pass through
      // ItemClicked, so choosing it leaves the selection as it was. The receiver gets the menu
      // entry as sender, which is why the tag is copied.
      entry = MenuItem::Create(it->Label(), it->Action());
      entry->SetTarget(it->Target());
      entry->SetTag(it->Tag());
      entry->SetEnabled(it->IsEnabled());
      if (it->GetImage()) entry->SetImage(it->GetImage());
    }
    if (entry) m->AddItem(entry.get());
  }
  return m;
}

void Toolbar::AttachToWindow(Window* window) {
  // Set first, because MakeViewIfNeeded does nothing without a window. The items are loaded even
  // when the bar is hidden.
  window_ = window;
  EnsureItems();
  MakeViewIfNeeded();
}

void Toolbar::DetachFromWindow() {
  // The sheet is ended while window_ is still known, and its caller gets the abort response.
  if (sheet_ && window_) window_->EndSheet(sheet_.get(), kModalResponseAbort);
  sheet_ = nullptr;
  if (view_) {
    // The old view may still be held elsewhere, so its way back to the toolbar is cut before it is
    // let go.
    static_cast<ToolbarBarView*>(view_.get())->Detach();
    view_->RemoveFromSuperview();
    // The items keep their own views. Taking these out of the old cells leaves them free for the
    // cells of the next bar.
    for (auto& it : items_)
      if (it->GetView()) it->GetView()->RemoveFromSuperview();
  }
  view_ = nullptr;
  window_ = nullptr;
}

bool Toolbar::CustomizationPaletteIsRunning() const { return sheet_.get() != nullptr; }
Window* Toolbar::CustomizationSheet() const { return sheet_.get(); }

// ---- The window's side ----

void ValidateToolbarNow(Window* w) {
  if (w && !w->IsClosed() && w->GetToolbar()) w->GetToolbar()->ValidateVisibleItems();
}

Toolbar* Window::GetToolbar() const { return toolbar_.get(); }

void Window::SetToolbar(Toolbar* toolbar) {
  if (toolbar_.get() == toolbar) return;
  // Detaching from either window may drop the last other reference to this toolbar.
  ui::Ref<Toolbar> hold(toolbar);
  DetachToolbar();
  if (!toolbar) return;
  // A toolbar serves one window at a time. The former window has to let go before the attach
  // below, since detaching clears the toolbar's window pointer.
  if (Window* other = toolbar->GetWindow()) other->SetToolbar(nullptr);
  toolbar_ = hold;
  toolbar->AttachToWindow(this);
  LayOutFrame();
}

void Window::DetachToolbar() {
  if (!toolbar_) return;
  ui::Ref<Toolbar> old = toolbar_;
  // Cleared before the toolbar is detached, so a layout that runs meanwhile already sees a window
  // without one.
  toolbar_ = nullptr;
  old->DetachFromWindow();
  LayOutFrame();
}

// Worked out anew on each call, so a change of main menu, style or full screen state takes effect
// at the next LayOutFrame.
bool Window::WantsMenuBar() const {
  const Application* app = Application::Shared();
  // In full screen the bar hides as the presentation options say.
  const bool hidden = IsFullScreen() && (app->PresentationOptions() & (kPresentationAutoHideMenuBar | kPresentationHideMenuBar));
  return host_ && !closing_ && !overlay_ && !IsPanel() && !IsSheet() && (style_ & kTitledWindowMask) &&
         app->MainMenu() != nullptr && !hidden;
}

void Window::DropFrameView() {
  if (!frameView_) return;
  // Holds the frame view while it is taken apart, as the member may have had the last reference.
  ui::Ref<View> frame = frameView_;
  frameView_ = nullptr;
  // The content view leaves the frame and comes back to the window: its
  // first responder stays what it was.
  auto* responder = dynamic_cast<View*>(firstResponder_);
  // Noted before the content view is moved, because leaving its superview may reset the first
  // responder.
  const bool keep = responder && content_ && responder->IsDescendantOf(content_.get());
  if (content_ && content_->Superview() == frame.get()) content_->RemoveFromSuperview();
  frame->SetWindowRecursive(nullptr);
  frame->SetNextResponder(nullptr);
  // Without a host there is no size to give the content view, and it is left detached from the
  // window.
  if (content_ && host_) {
    content_->SetNextResponder(this);
    content_->SetWindowRecursive(this);
    content_->SetFrame({{0, 0}, {double(host_->width()), double(host_->height())}});
    content_->SetNeedsDisplay(true);
    if (keep) firstResponder_ = responder;
  }
}

// The content view hangs from an extra frame view only while there is a menu bar or a toolbar;
// with neither, DropFrameView returns it to the window. This may run after any change, since views
// already in place are not added twice.
void Window::LayOutFrame() {
  const bool bar = WantsMenuBar();
  if (!bar && menuBar_) {
    menuBar_->RemoveFromSuperview();
    menuBar_ = nullptr;
  }
  if (!host_ || (!toolbar_ && !bar)) {
    DropFrameView();
    return;
  }
  if (bar && !menuBar_) menuBar_ = MakeMenuBarView();
  const Size size{double(host_->width()), double(host_->height())};
  if (!frameView_) {
    frameView_ = ui::Ref<View>::Adopt(new View({{0, 0}, size}));
    frameView_->SetNextResponder(this);
    frameView_->SetWindowRecursive(this);
    // Same window: the first responder inside the content view stays.
    if (content_) frameView_->AddSubview(content_.get());
  }
  frameView_->SetFrame({{0, 0}, size});
  // Top down: the menu bar, the toolbar, the content view in what is left.
  double top = size.height;
  if (menuBar_) {
    const double h = std::min(top, kMenuBarHeight);
    if (menuBar_->Superview() != frameView_.get()) frameView_->AddSubview(menuBar_.get());
    // Full width with a flexible lower margin keeps the bar at the top if the frame view is
    // resized before the next LayOutFrame.
    menuBar_->SetAutoresizingMask(kViewWidthSizable | kViewMinYMargin);
    menuBar_->SetFrame({{0, top - h}, {size.width, h}});
    menuBar_->SetNeedsDisplay(true);
    top -= h;
  }
  View* tb = toolbar_ ? toolbar_->ToolbarView() : nullptr;
  const bool shown = tb && toolbar_->IsVisible();
  // Cut to the height that is left, so the content view's height never goes below 0 in a very low
  // window. With 600 left and a bar of 56, the bar starts at y = 544 and the content view gets 0
  // to 544.
  const double h = shown ? std::min(top, toolbar_->BarHeight()) : 0;
  if (tb) {
    if (tb->Superview() != frameView_.get()) frameView_->AddSubview(tb);
    // A toolbar that is switched off stays in the frame view, hidden and with no height, and can
    // be shown again without being rebuilt.
    tb->SetHidden(!shown);
    tb->SetAutoresizingMask(kViewWidthSizable | kViewMinYMargin);
    tb->SetFrame({{0, top - h}, {size.width, h}});
  }
  if (content_) {
    content_->SetAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
    content_->SetFrame({{0, 0}, {size.width, top - h}});
  }
  frameView_->SetNeedsDisplay(true);
}

void Window::ToggleToolbarShown(ui::Object*) {
  if (toolbar_) toolbar_->SetVisible(!toolbar_->IsVisible());
}

void Window::RunToolbarCustomizationPalette(ui::Object* sender) {
  if (toolbar_) toolbar_->RunCustomizationPalette(sender);
}

// Claims the two toolbar actions only while a toolbar is set, in step with TryToPerform, which
// otherwise hands them to the base class.
bool Window::RespondsToAction(const ui::Selector& action) const {
  if (action.Name() == kToggleToolbarShownAction || action.Name() == kRunToolbarCustomizationAction)
    return toolbar_.get() != nullptr;
  return Responder::RespondsToAction(action);
}

bool Window::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  if (toolbar_ && action.Name() == kToggleToolbarShownAction) {
    ToggleToolbarShown(sender);
    return true;
  }
  if (toolbar_ && action.Name() == kRunToolbarCustomizationAction) {
    RunToolbarCustomizationPalette(sender);
    return true;
  }
  return Responder::TryToPerform(action, sender);
}

// Only the customization entry is decided here, by the same conditions as in the bar's own context
// menu; other entries go to the base class.
bool Window::ValidateMenuItem(MenuItem* item) {
  if (item && item->Action().Name() == kRunToolbarCustomizationAction)
    return toolbar_ && toolbar_->AllowsUserCustomization() && !toolbar_->CustomizationPaletteIsRunning();
  return Responder::ValidateMenuItem(item);
}

}  // namespace pk
