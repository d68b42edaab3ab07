// A helper module that the document model opens by name at the first call
// that needs it, rather than linking its libraries into every process: the
// module is looked up where every module is (Frameworks, then PlugIns) and
// held to the end of the process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support-proxy/dll_module.h"
#include "util/ByteString.h"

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

  // The table the module's entry returns, a function taking nothing, where
  // the table starts with its size as the module was built; null when the
  // module or entry is missing or the table is smaller than this build's.
  template <class Table>
  const Table* GetTable() const {
    const auto get = Entry<const Table* (*)()>();
    const Table* table = get ? get() : nullptr;
    return table && table->size >= sizeof(Table) ? table : nullptr;
  }

 private:
  DllModule module_;
  void* entry_ = nullptr;
};

// A module's byte sink writing into the ByteString its context points to.
void AppendToByteString(void* byteString, const uint8_t* bytes, size_t length);

}  // namespace Core
