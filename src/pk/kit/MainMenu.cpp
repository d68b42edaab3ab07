/*
 * Ties the application object to its menus: it stores the main, help and services menus, appends
 * one row per window to the windows menu, and performs four application-level actions itself.
 * UpdateWindowsMenu rebuilds the window rows from two sources, the explicit entries in listed_ and
 * the windows that Listed accepts. windowItems_ records which items this code appended, so a
 * rebuild removes those and leaves the menu's other items alone. Actions outside the four go on to
 * Responder.
 */
#include <algorithm>

#include "KitInternal.h"
#include "MenuInternal.h"
#include "pk/Menu.h"
#include "pk/Printing.h"
#include "pk/Responder.h"
#include "pk/Window.h"

namespace pk {

namespace {
const ui::Selector kHide("hide:");
const ui::Selector kArrangeInFront("arrangeInFront:");
const ui::Selector kTerminate("terminate:");
const ui::Selector kRunPageLayout("runPageLayout:");
const ui::Selector kMakeKeyAndOrderFront("makeKeyAndOrderFront:");

// The windows menu's items reach their window by its number, so an item
// never keeps a closed window alive.
class WindowItemTarget : public ui::Object {
 public:
  explicit WindowItemTarget(int number) : ui::Object(ItemClass()), number(number) {}
  int number;

 private:
  static void Bring(ui::Object* self, ui::Invocation&) {
    if (Window* w = Application::Shared()->WindowWithNumber(static_cast<WindowItemTarget*>(self)->number)) {
      // Held across both calls, so the window still exists for the second one if the first leads
      // to its closing.
      ui::Ref<Window> hold(w);
      if (w->IsMiniaturized()) w->Deminiaturize();
      w->MakeKeyAndOrderFront();
    }
  }
  static const ui::Class* ItemClass() {
    static const ui::Class cls("PKWindowsMenuTarget", ui::Object::RootClass(),
                               {{kMakeKeyAndOrderFront, "v@:@", &Bring}});
    return &cls;
  }
};

// A miniaturized window counts even when it is not visible, so its row remains as a way to bring
// it back.
bool Listed(const Window* w) {
  return !w->IsClosed() && !w->IsPanel() && !w->IsOverlay() && (w->StyleMask() & kTitledWindowMask) &&
         (w->IsVisible() || w->IsMiniaturized());
}

// "/home/a/notes.txt" gives "notes.txt"; a path without a slash comes back whole, and one that
// ends in a slash gives an empty title.
std::u16string BaseName(const std::u16string& path) {
  const size_t slash = path.find_last_of(u'/');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}
}  // namespace

void Application::SetMainMenu(Menu* menu) {
  if (mainMenu_.get() == menu) return;
  mainMenu_ = ui::Ref<Menu>(menu);
  SetMenuBarMenu(menu);
  // Every main window shows the new menu, or loses its bar.
  const auto windows = windows_;
  for (const auto& w : windows) w->LayOutFrame();
}
void Application::SetHelpMenu(Menu* menu) { helpMenu_ = ui::Ref<Menu>(menu); }
void Application::SetServicesMenu(Menu* menu) { servicesMenu_ = ui::Ref<Menu>(menu); }

void Application::SetWindowsMenu(Menu* menu) {
  // The rows must leave the old menu before windowsMenu_ changes, because windowItems_ describes
  // that menu and not the new one.
  if (windowsMenu_)
    for (const auto& item : windowItems_) windowsMenu_->RemoveItem(item.get());
  windowItems_.clear();
  windowsMenu_ = ui::Ref<Menu>(menu);
  UpdateWindowsMenu();
}

void Application::AddWindowsItem(Window* window, const std::u16string& title, bool isFilename) {
  if (!window) return;
  // Dropping an earlier entry first keeps at most one per window. An explicit entry also bypasses
  // Listed, so even a panel gets a row this way.
  RemoveWindowsItem(window);
  listed_.push_back({window, isFilename ? BaseName(title) : title});
  UpdateWindowsMenu();
}

void Application::ChangeWindowsItem(Window* window, const std::u16string& title, bool isFilename) {
  for (auto& l : listed_)
    if (l.window == window) {
      l.title = isFilename ? BaseName(title) : title;
      UpdateWindowsMenu();
      return;
    }
  AddWindowsItem(window, title, isFilename);
}

void Application::RemoveWindowsItem(Window* window) {
  listed_.erase(std::remove_if(listed_.begin(), listed_.end(), [&](const ListedWindow& l) { return l.window == window; }),
                listed_.end());
  UpdateWindowsMenu();
}

void Application::UpdateWindowsMenu() {
  // Closed windows leave the explicit list as well.
  listed_.erase(std::remove_if(listed_.begin(), listed_.end(),
                               [&](const ListedWindow& l) {
                                 // Membership is tested first, so IsClosed is asked only of a
                                 // window that is still in windows_.
                                 return std::none_of(windows_.begin(), windows_.end(),
                                                     [&](const auto& w) { return w.get() == l.window; }) ||
                                        l.window->IsClosed();
                               }),
                listed_.end());
  if (!windowsMenu_) return;
  for (const auto& item : windowItems_) windowsMenu_->RemoveItem(item.get());
  windowItems_.clear();
  std::vector<std::pair<Window*, std::u16string>> rows;
  for (const auto& w : windows_) {
    auto l = std::find_if(listed_.begin(), listed_.end(), [&](const ListedWindow& x) { return x.window == w.get(); });
    // An explicit title wins over the window's own; the order of the rows follows windows_, not
    // listed_.
    if (l != listed_.end())
      rows.push_back({w.get(), l->title});
    else if (Listed(w.get()))
      rows.push_back({w.get(), QString::fromStdString(w->Title()).toStdU16String()});
  }
  if (rows.empty()) return;
  // The separator is recorded with the rows so that the next rebuild removes it too: two own items
  // and two windows make five items, and two again once both windows close.
  if (windowsMenu_->NumberOfItems() > 0) {
    windowItems_.push_back(MenuItem::SeparatorItem());
    windowsMenu_->AddItem(windowItems_.back().get());
  }
  for (const auto& [w, title] : rows) {
    ui::Ref<MenuItem> item = MenuItem::Create(title, kMakeKeyAndOrderFront);
    auto target = ui::Ref<WindowItemTarget>::Adopt(new WindowItemTarget(w->WindowNumber()));
    item->SetTarget(target.get());
    item->SetState(w == key_ ? kMenuItemStateOn : kMenuItemStateOff);
    windowItems_.push_back(item);
    windowsMenu_->AddItem(item.get());
  }
}

void Application::Hide() {
  const auto windows = windows_;
  for (const auto& w : windows)
    if (!w->IsOverlay() && w->IsVisible()) w->Miniaturize();
}

void Application::ArrangeInFront() {
  // Back to front, so that the order among them stays.
  const auto order = order_;
  // With A, B, C from front to back, C is raised first and A last, which leaves A on top again.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    ui::Ref<Window> hold(*it);
    (*it)->OrderFront();
  }
  if (key_) key_->MakeKeyAndOrderFront();
}

bool Application::RespondsToAction(const ui::Selector& action) const {
  // These must be the same four actions that TryToPerform handles: target search and menu
  // validation ask here first, so an action left out would not be routed to the application.
  if (action == kHide || action == kArrangeInFront || action == kTerminate || action == kRunPageLayout) return true;
  return Responder::RespondsToAction(action);
}

bool Application::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  ui::Ref<Application> hold(this);
  if (action == kHide) {
    Hide();
    return true;
  }
  if (action == kArrangeInFront) {
    ArrangeInFront();
    return true;
  }
  if (action == kTerminate) {
    Terminate();
    return true;
  }
  if (action == kRunPageLayout) {
    PageLayout::Create()->RunModalWithPrintInfoOverWindow(PrintInfo::SharedPrintInfo(), KeyWindow());
    return true;
  }
  return Responder::TryToPerform(action, sender);
}

}  // namespace pk
