#include "util/LazyModule.h"

namespace Core {

LazyModule::LazyModule(const char* module, const char* entry) {
  if (module_.Load(module, DllModuleDetail::kLoadLocal)) entry_ = module_.GetProc(entry);
}

}  // namespace Core
