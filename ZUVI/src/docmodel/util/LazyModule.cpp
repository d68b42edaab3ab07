/*
 * Opens a helper module and looks up one entry in it, leaving the entry null when the load fails.
 */
#include "util/LazyModule.h"

namespace Core {

LazyModule::LazyModule(const char* module, const char* entry) {
  if (module_.Load(module, DllModuleDetail::kLoadLocal)) entry_ = module_.GetProc(entry);
}

void AppendToByteString(void* byteString, const uint8_t* bytes, size_t length) {
  static_cast<ByteString*>(byteString)->append(bytes, length);
}

}  // namespace Core
