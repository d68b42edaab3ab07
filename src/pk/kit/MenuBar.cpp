// The main menu drawn as a bar at the top of each main window: the titles
// of its top-level items, a click opening an item's submenu below its title
// (validated and shown as any menu of the kit), the bar redrawn when the
// main menu changes.
#include <algorithm>

#include "KitInternal.h"
#include "MenuInternal.h"
#include "pk/Accessible.h"
#include "pk/Menu.h"
#include "pk/Text.h"
#include "pk/Window.h"

namespace pk {

namespace {

constexpr double kBarSidePadding = 4;
constexpr double kTitlePadding = 8;
constexpr uint32_t kBarBackground = 0xFFEDEDEDu;
constexpr uint32_t kBarEdge = 0xFFC8C8C8u;
constexpr double kDisabledTitleAlpha = 0.4;

// The main menu the bars show (not held: the application holds it).
Menu* gBarMenu = nullptr;

const TextAttributes& TitleAttributes() {
  static TextAttributes a = [] {
    TextAttributes t;
    t.wrap = false;
    return t;
  }();
  return a;
}

class MenuBarView : public View, public AccessibleDrawing {
 public:
  MenuBarView() : View(Rect{}) { SetIdentifier(kMenuBarIdentifier); }

  struct Slot {
    MenuItem* item;
    Rect rect;
  };
  // The visible top-level items and their places, read from the menu now.
  std::vector<Slot> Slots() const {
    std::vector<Slot> out;
    if (!gBarMenu) return out;
    const double h = Bounds().size.height;
    double x = kBarSidePadding;
    for (const auto& item : gBarMenu->Items()) {
      if (item->IsHidden() || item->IsSeparatorItem()) continue;
      const double w = MeasureText(item->Title(), TitleAttributes()).width + 2 * kTitlePadding;
      out.push_back({item.get(), {{x, 0}, {w, h}}});
      x += w;
    }
    return out;
  }

  void DrawRect(const Rect&) override {
    GraphicsContext* g = GraphicsContext::Current();
    if (!g) return;
    const Rect b = Bounds();
    g->SetFillColor(Color::FromARGB(kBarBackground));
    g->FillRect(b);
    g->SetFillColor(Color::FromARGB(kBarEdge));
    g->FillRect({{0, 0}, {b.size.width, 1}});
    const double lineHeight = MeasureText(u"Xg", TitleAttributes()).height;
    for (const Slot& s : Slots()) {
      TextAttributes a = TitleAttributes();
      if (s.item == open_.get()) {
        g->SetFillColor(Color::SelectedTextBackground());
        g->FillRect(s.rect);
      }
      if (!s.item->IsEnabled()) a.color.alpha = kDisabledTitleAlpha;
      const double top = (s.rect.size.height - lineHeight) / 2;
      DrawText(s.item->Title(), a,
               {{s.rect.origin.x + kTitlePadding, top}, {s.rect.size.width - 2 * kTitlePadding, lineHeight}});
    }
  }

  void MouseDown(const Event& e) override {
    // While a window is modal the main menu's items act on nothing behind
    // it: the bar opens nothing (its keys are held back likewise).
    if (Application::Shared()->ModalWindow()) {
      Application::Shared()->Beep();
      return;
    }
    const Point at = ConvertPointFromView(e.locationInWindow, nullptr);
    for (const Slot& s : Slots()) {
      if (!PointInRect(at, s.rect)) continue;
      if (!s.item->IsEnabled()) return;
      ui::Ref<MenuItem> item(s.item);
      Menu* sub = item->Submenu();
      if (!sub) {
        // A top-level item of its own acts as it is clicked.
        SendMenuItemAction(item.get(), nullptr);
        return;
      }
      open_ = item;
      SetNeedsDisplay(true);
      ui::Ref<MenuBarView> self(this);
      const Point below = ConvertPointToView(s.rect.origin, nullptr);
      const bool shown = ShowMenu(sub, this, below, nullptr, [self, item] {
        if (self->open_.get() != item.get()) return;
        self->open_ = nullptr;
        self->SetNeedsDisplay(true);
      });
      if (!shown) {
        open_ = nullptr;
        SetNeedsDisplay(true);
      }
      return;
    }
  }

  std::string AccessibilityRole() const override { return "menu bar"; }
  std::u16string AccessibilityTitle() const override {
    return gBarMenu && !gBarMenu->Title().empty() ? gBarMenu->Title() : u"Menu Bar";
  }
  std::vector<AccessibleElement> AccessibilityElements() const override {
    std::vector<AccessibleElement> out;
    for (const Slot& s : Slots()) out.push_back({"menu item", s.item->Title(), s.rect});
    return out;
  }

 private:
  // The item whose submenu is shown now.
  ui::Ref<MenuItem> open_;
};

}  // namespace

ui::Ref<View> MakeMenuBarView() { return ui::Ref<View>::Adopt(new MenuBarView()); }

void SetMenuBarMenu(Menu* menu) { gBarMenu = menu; }

void MenuModelChanged(Menu* menu) {
  if (!gBarMenu || !menu) return;
  Menu* root = menu;
  while (root->Supermenu()) root = root->Supermenu();
  if (root != gBarMenu) return;
  for (const auto& w : Application::Shared()->Windows())
    if (View* bar = w->MenuBar()) bar->SetNeedsDisplay(true);
}

}  // namespace pk
