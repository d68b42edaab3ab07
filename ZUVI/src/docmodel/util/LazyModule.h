// A helper module that the document model opens by name at the first call
// that needs it, rather than linking its libraries into every process: the
// module is looked up where every module is (Frameworks, then PlugIns) and
// held to the end of the process.
#pragma once

#include "support-proxy/dll_module.h"

namespace Core {

class LazyModule {
 public:
  // Opens the module and finds its entry; Entry() is null when either is
  // missing.
  LazyModule(const char* module, const char* entry);
  LazyModule(const LazyModule&) = delete;
  LazyModule& operator=(const LazyModule&) = delete;

  template <class F>
  F Entry() const {
    return reinterpret_cast<F>(entry_);
  }

 private:
  DllModule module_;
  void* entry_ = nullptr;
};

}  // namespace Core
