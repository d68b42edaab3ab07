// A bridge record of a test's own, as the application hands it to a module
// that registers itself: one application menu of the test's (found by its
// atom), the menu library's item and menu creators and a fake toolbar
// registry; the command classes the module registers are recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FakeToolbarRegistry.h"
#include "menu-bar/MenuItems.h"
#include "pk/Menu.h"
#include "support-proxy/atoms.h"
#include "ui/ToolbarRegistration.h"
#include "ui/UiBridge.h"

namespace orlo_test {

class FakeUiBridge {
 public:
  static uint32_t AtomOf(const char* name) {
    uint32_t atom = 0;
    SLGetAtomFromString(name, &atom);
    return atom;
  }

  // MENU_ATOM names the menu ("ApplicationMenu_View", ...) the bridge hands
  // out; every other menu is missing.
  FakeUiBridge(const char* menuAtom, const std::u16string& title)
      : menu(pk::Menu::Create(title)), menuAtom_(AtomOf(menuAtom)) {
    current_ = this;
    bridge.registerCommandClass = [](const ui::Class*, unsigned atom, UI::CommandManagerIdType type) {
      current_->registered.push_back(atom);
      current_->managerTypes.push_back(type);
    };
    bridge.menuByAtom = [](uint32_t atom) -> pk::Menu* {
      return atom == current_->menuAtom_ ? current_->menu.get() : nullptr;
    };
    bridge.menuItemCreator = []() -> ui::Object* { return current_->items.get(); };
    bridge.menuCreator = []() -> ui::Object* { return current_->menus.get(); };
    bridge.getToolbarRegistrationProtocol = []() -> ui::Object* {
      return current_->withRegistry ? current_->registry.get() : nullptr;
    };
    bridge.createToolbarRegistrationItemProtocol = &FakeToolbarItem::Create;
  }
  ~FakeUiBridge() { current_ = nullptr; }
  FakeUiBridge(const FakeUiBridge&) = delete;
  FakeUiBridge& operator=(const FakeUiBridge&) = delete;

  void AddToolbarItem(UI::ToolbarItemTypes type, const char* identifier) { registry->Add(type, identifier); }

  std::vector<uint32_t> registered;
  std::vector<UI::CommandManagerIdType> managerTypes;
  ui::Ref<pk::Menu> menu;
  ui::Ref<UI::MenuItemCreator> items = ui::Ref<UI::MenuItemCreator>::Adopt(new UI::MenuItemCreator());
  ui::Ref<UI::MenuCreator> menus = ui::Ref<UI::MenuCreator>::Adopt(new UI::MenuCreator());
  ui::Ref<FakeToolbarRegistry> registry = ui::Ref<FakeToolbarRegistry>::Adopt(new FakeToolbarRegistry());
  bool withRegistry = true;
  IUiBridge bridge;

 private:
  static inline FakeUiBridge* current_ = nullptr;
  uint32_t menuAtom_;
};

}  // namespace orlo_test
