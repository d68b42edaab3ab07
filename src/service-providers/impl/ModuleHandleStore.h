// The provider library's own image and the libraries it opened by path.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

namespace SPImpl {

class ModuleHandleStore {
 public:
  // Throws ServiceObjectException (2, "Not initialized") when the loader
  // cannot tell which image this code lives in.
  static ModuleHandleStore& Instance();

  // The handle of the library at path: one already loaded is used as it is
  // (not owned); otherwise it is opened here (owned). Throws when it cannot
  // be opened.
  void* AddAndGet(const std::string& path, uint32_t atom);
  // Closes the libraries this store opened that are still loaded, and forgets all.
  void Done();

  void* ImageBase();
  const std::string& FileName() const { return file_name_; }

 private:
  ModuleHandleStore();
  struct Entry {
    std::atomic<void*> handle{nullptr};
    uint8_t owned = 0;
  };
  class Lock;

  std::string image_path_;
  void* image_base_ = nullptr;
  std::string symbol_name_;
  void* symbol_address_ = nullptr;
  std::string file_name_;
  std::map<uint32_t, Entry> modules_;
  std::atomic<uint32_t> lock_{0};
};

}  // namespace SPImpl
