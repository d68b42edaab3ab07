// The main menu's module, loaded by file name the first time the menu is
// needed; its two exports are looked up once each.
#pragma once

#include <string>

#include "support-proxy/dll_module.h"

namespace UI {
class MainAppMenu;
}  // namespace UI

namespace UI::DllModuleKeeper {

inline constexpr const char* kModuleSuffix = ".so";
inline constexpr const char* kMainMenuModuleName = "menu-bar";

class MainMenuDllKeeper : public DllModule {
 public:
  // The process's keeper, made on first use.
  static MainMenuDllKeeper& Instance();
  // For tests: another module file (a '/' loads it as given).
  explicit MainMenuDllKeeper(std::string file = std::string(kMainMenuModuleName) + kModuleSuffix);
  ~MainMenuDllKeeper() override;

  bool _LazyLoad();
  // Null when the module or its export is missing.
  MainAppMenu* _CreateMenuBar();
  void _ReleaseMenuBar(MainAppMenu* menu);

 private:
  using CreateProc = MainAppMenu* (*)();
  using ReleaseProc = void (*)(MainAppMenu*);
  std::string file_;
  CreateProc create_ = nullptr;
  ReleaseProc release_ = nullptr;
};

}  // namespace UI::DllModuleKeeper
