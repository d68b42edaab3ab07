// menu-bar.so loaded by file name, as the application loads it: built once,
// installed as the main menu with its help menu, bound to the manager of
// each real main window that becomes main, re-titled by the interface
// language, and released before the windows go.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "CommandTestSupport.h"
#include "menu-bar/MainAppMenu.h"
#include "pk/Responder.h"
#include "service-common/ServiceProviderClient.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atoms.h"
#include "ui/LocalizedControls.h"
#include "ui/MainWindowController.h"
#include "ui/UiLocale.h"

namespace {

using cst::Atom;

struct Module {
  explicit Module(const std::string& name) : handle(dlopen((std::string(ORLO_STAGE_DIR) + "/Frameworks/" + name).c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle) return;
    create = reinterpret_cast<CreateMenuBarProc>(dlsym(handle, "CreateMenuBar"));
    release = reinterpret_cast<ReleaseMenuBarProc>(dlsym(handle, "ReleaseMenuBar"));
  }
  // Kept loaded: the registered classes live as long as the program.
  void* handle;
  CreateMenuBarProc create = nullptr;
  ReleaseMenuBarProc release = nullptr;
};

UI::LocalizationProtocol* Localizer() {
  auto service = SP::GetServiceAs<UiLocalizer>("UiLocalizer");
  UI::LocalizationProtocol* l = nullptr;
  if (service) service->GetObjectiveCObjectHandle(&l);
  return l;
}

TEST(MenuBarModule, AMissingModuleLoadsNothing) {
  Module missing("no-such-menu-bar.so");
  EXPECT_EQ(missing.handle, nullptr);
}

TEST(MenuBarModule, TheApplicationsMenuOverTwoMainWindows) {
  Module module("menu-bar.so");
  ASSERT_NE(module.handle, nullptr) << dlerror();
  ASSERT_NE(module.create, nullptr);
  ASSERT_NE(module.release, nullptr);
  module.release(nullptr);

  UI::MainAppMenu* menu = module.create();
  ASSERT_NE(menu, nullptr);
  menu->initializeOnlyOnce();
  menu->initializeOnlyOnce();
  pk::Application* app = pk::Application::Shared();
  app->SetMainMenu(menu);
  pk::Menu* edit = menu->getMenuByAtom(Atom("ApplicationMenu_Edit"));
  ASSERT_NE(edit, nullptr);
  menu->updateLocalizedTitle();
  app->SetHelpMenu(menu->getMenuByAtom(Atom("ApplicationMenu_Help")));
  ASSERT_EQ(menu->NumberOfItems(), 8);
  EXPECT_EQ(menu->ItemAtIndex(1)->Title(), u"File");
  EXPECT_EQ(menu->ItemAtIndex(2)->Title(), u"Edit");
  EXPECT_EQ(app->HelpMenu(), menu->ItemAtIndex(7)->Submenu());

  auto first = UI::MainWindowController::initWithProtocol(nullptr);
  auto second = UI::MainWindowController::initWithProtocol(nullptr);
  first->initialize();
  second->initialize();
  UI::CommandManagerMac* managers[] = {first->getCommandManager(), second->getCommandManager()};
  pk::MenuItem* save = menu->getMenuByAtom(Atom("ApplicationMenu_File"))->ItemAtIndex(6);
  ASSERT_EQ(save->Title(), u"Save");
  auto enable = [&](int window, bool on) {
    UI::CommandMac* command = managers[window]->CommandByClassName(Atom("CommandSaveDocument"));
    ASSERT_NE(command, nullptr);
    command->SetIsEnabled(on);
    command->NotifySubscribersOnStateChange(nullptr);
  };

  // Each window that becomes main: unbind the old, bind the new.
  menu->subscribeWithCommandManager(managers[0]);
  enable(0, true);
  EXPECT_TRUE(pk::ValidateMenuItemAction(save));
  menu->unsubscribe();
  menu->subscribeWithCommandManager(managers[1]);
  enable(1, false);
  EXPECT_FALSE(pk::ValidateMenuItemAction(save)) << "follows the second window";
  enable(1, true);
  EXPECT_TRUE(pk::ValidateMenuItemAction(save));
  enable(0, false);
  EXPECT_TRUE(pk::ValidateMenuItemAction(save)) << "the first window's notices no longer count";

  // A language switch as the locale manager announces it.
  UI::LocalizationProtocol* localizer = Localizer();
  ASSERT_NE(localizer, nullptr);
  localizer->setCurrentLocalization("Deutsch");
  uint32_t changed = 0;
  ASSERT_EQ(SLGetAtomFromString("LocaleManager_Notification_Locale_Changed", &changed), 0);
  ns::Notify(changed);
  EXPECT_EQ(menu->ItemAtIndex(1)->Title(), u"Ablage");
  EXPECT_EQ(save->Title(), u"Sichern");
  EXPECT_EQ(menu->ItemAtIndex(2)->Title(), u"Edit") << "the bar's Edit keeps its title";
  localizer->setCurrentLocalization("English");
  ns::Notify(changed);
  EXPECT_EQ(menu->ItemAtIndex(1)->Title(), u"File");

  // Released before the windows and their commands go.
  menu->unsubscribe();
  app->SetHelpMenu(nullptr);
  app->SetMainMenu(nullptr);
  module.release(menu);
  first->deinitialize();
  second->deinitialize();
  ns::Notify(changed);  // ASan: no listener calls a released menu
}

}  // namespace
