#include "MainMenuKeeper.h"

namespace UI::DllModuleKeeper {

namespace {

// Never destroyed: the module registers its classes in the kit's class
// registry, which outlives every exit handler that could close it.
MainMenuDllKeeper*& Slot() {
  static MainMenuDllKeeper* keeper = nullptr;
  return keeper;
}

}  // namespace

MainMenuDllKeeper& MainMenuDllKeeper::Instance() {
  if (!Slot()) Slot() = new MainMenuDllKeeper();
  return *Slot();
}

MainMenuDllKeeper::MainMenuDllKeeper(std::string file) : file_(std::move(file)) {}

MainMenuDllKeeper::~MainMenuDllKeeper() = default;

bool MainMenuDllKeeper::_LazyLoad() {
  if (IsLoaded()) return true;
  return Load(file_, DllModuleDetail::kLoadLocal);
}

MainAppMenu* MainMenuDllKeeper::_CreateMenuBar() {
  if (!_LazyLoad()) return nullptr;
  if (!create_) create_ = GetProcAs<CreateProc>("CreateMenuBar");
  return create_ ? create_() : nullptr;
}

void MainMenuDllKeeper::_ReleaseMenuBar(MainAppMenu* menu) {
  if (!_LazyLoad()) return;
  if (!release_) release_ = GetProcAs<ReleaseProc>("ReleaseMenuBar");
  if (release_) release_(menu);
}

}  // namespace UI::DllModuleKeeper
