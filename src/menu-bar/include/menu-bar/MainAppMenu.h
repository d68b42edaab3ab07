// The application's main menu bar, built once in code: every title a
// localisation key, every command item naming its command by class-name
// atom, the eight top-level menus addressable by atom for other modules,
// and the command items rebound to the manager of whichever main window is
// current. Its methods are virtual so that a program that loaded the library
// by file name runs the library's code. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "menu-bar/MenuItems.h"
#include "ui/UiLocale.h"

namespace UI {

class UiLocalizeListenerProxy;
class MenuWithStamps;

inline constexpr const char* kApplicationMenuNames[] = {
    "ApplicationMenu_Main", "ApplicationMenu_File",   "ApplicationMenu_Edit", "ApplicationMenu_Insert",
    "ApplicationMenu_View", "ApplicationMenu_Tools",  "ApplicationMenu_Window", "ApplicationMenu_Help"};

class MainAppMenu : public pk::Menu, public LocalizeDelegate {
 public:
  static ui::Ref<MainAppMenu> Create();

  virtual MenuItemCreator* getMenuItemCreator() const { return itemCreator_.get(); }
  virtual MenuCreator* getMenuCreator() const { return menuCreator_.get(); }
  // Null for an atom that is not one of the eight.
  virtual pk::Menu* getMenuByAtom(uint32_t atom) const;
  // Builds the bar; nothing when already built.
  virtual void initializeOnlyOnce();
  virtual void updateLocalizedTitle();
  // Re-titles one menu when it answers updateLocalizedTitle; a program
  // that loaded the library reaches the menus' classes through this.
  virtual void updateLocalizedTitleOf(pk::Menu* menu);
  // Unbinds every item and lets go of what the object owns.
  virtual void deinitialize();
  virtual void subscribeWithCommandManager(CommandManagerMac* manager);
  virtual void unsubscribe();
  virtual bool isSubscribed() const { return subscribed_; }
  void localize() override;
  virtual void onCommandStateChangedEventHandler(ui::Object*) { updateLocalizedTitle(); }

 protected:
  MainAppMenu();
  ~MainAppMenu() override;

 private:
  void initialize();
  void BuildApplicationMenu();
  void BuildFile();
  void BuildEdit();
  void BuildView();
  void BuildInsert();
  void BuildTools();
  void BuildWindow();
  void BuildHelp();
  // A top-level menu under its own key, stored under the atom.
  void AddTopLevel(MenuWithLocalizedTitle* menu, const char* atomName);
  // A submenu item titled by the key; the creator's class goes back to
  // MenuItemWithLocalizedTitle.
  void AddSubmenu(pk::Menu* parent, const std::string& key, pk::Menu* submenu);
  // Each gives the item it added (held by the menu), or null.
  pk::MenuItem* AddCommand(pk::Menu* menu, const char* itemClass, const std::string& key, const char* command,
                           const std::u16string& keyEquivalent = u"", uint32_t mask = kMenuMaskCommand);
  pk::MenuItem* AddShowHide(pk::Menu* menu, const std::string& showKey, const std::string& hideKey, const char* command,
                   const std::u16string& keyEquivalent, uint32_t mask);
  void AddAction(pk::Menu* menu, const std::string& key, const char* action, const std::u16string& keyEquivalent = u"",
                 uint32_t mask = kMenuMaskCommand);

  ui::Ref<MenuItemCreator> itemCreator_;
  ui::Ref<MenuCreator> menuCreator_;
  ui::Ref<pk::MenuItem> applicationItem_;
  std::map<uint32_t, pk::Menu*> menuStore_;
  bool subscribed_ = false;
  // Insert > Stamp, made anew as the stamp library changes.
  ui::Ref<MenuWithStamps> stamps_;
  std::unique_ptr<UiLocalizeListenerProxy> listenerProxy_;
};

}  // namespace UI

// menu-bar.so's exports.
extern "C" {
using CreateMenuBarProc = UI::MainAppMenu* (*)();
using ReleaseMenuBarProc = void (*)(UI::MainAppMenu* menu);
}
