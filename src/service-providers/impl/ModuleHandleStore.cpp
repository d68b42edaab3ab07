#include "ModuleHandleStore.h"

#include <dlfcn.h>

#include "service-common/service_object.h"
#include "support-proxy/atoms.h"

namespace SPImpl {

namespace {
constexpr const char* kStoreFile = __FILE__;
}

class ModuleHandleStore::Lock {
 public:
  explicit Lock(std::atomic<uint32_t>& word) : word_(word) {
    while (word_.exchange(1, std::memory_order_acquire) != 0) {
    }
  }
  ~Lock() { word_.store(0, std::memory_order_release); }

 private:
  std::atomic<uint32_t>& word_;
};

ModuleHandleStore::ModuleHandleStore() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleHandleStore::Instance), &info) == 0 || !info.dli_fbase)
    throw ServiceObjectException(2, L"Not initialized", "TryInitCurrentModuleInfo", kStoreFile, __LINE__);
  image_path_ = info.dli_fname ? info.dli_fname : "";
  image_base_ = info.dli_fbase;
  symbol_name_ = info.dli_sname ? info.dli_sname : "";
  symbol_address_ = info.dli_saddr;
  const auto slash = image_path_.find_last_of('/');
  file_name_ = slash == std::string::npos ? image_path_ : image_path_.substr(slash + 1);
}

ModuleHandleStore& ModuleHandleStore::Instance() {
  static ModuleHandleStore* store = new ModuleHandleStore;
  return *store;
}

void* ModuleHandleStore::ImageBase() {
  Lock lock(lock_);
  return image_base_;
}

void* ModuleHandleStore::AddAndGet(const std::string& path, uint32_t atom) {
  if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    // Already loaded elsewhere: used as it is; the reference dlopen just took
    // is given back, since this store does not own it.
    dlclose(handle);
    Lock lock(lock_);
    Entry& e = modules_[atom];
    e.handle.store(handle);
    e.owned = 0;
    return handle;
  }
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) throw ServiceObjectException(2, L"Not initialized", "AddAndGet", kStoreFile, __LINE__);
  Lock lock(lock_);
  Entry& e = modules_[atom];
  e.handle.store(handle);
  e.owned = 1;
  return handle;
}

void ModuleHandleStore::Done() {
  Lock lock(lock_);
  for (auto& [atom, entry] : modules_) {
    void* handle = entry.handle.load();
    if (!handle || !entry.owned) continue;
    const char* name = nullptr;
    if (SLGetStringFromAtom(atom, &name) == 0 && name) {
      // Only a library that is still loaded is closed.
      if (void* still = dlopen(name, RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(still);
        dlclose(handle);
      }
    }
  }
  modules_.clear();
  image_path_.clear();
  image_base_ = nullptr;
  symbol_name_.clear();
  symbol_address_ = nullptr;
}

}  // namespace SPImpl
