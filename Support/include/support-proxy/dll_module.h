// Loader of dynamic libraries. A path is tried as given when it holds a '/';
// otherwise, and when that fails, the file name is tried in the application's
// Frameworks folder, then in its PlugIns folder. The system library path is
// never searched, so a module name cannot pick up a foreign library.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace DllModuleDetail {
// Loader modes as the callers state them; mapped to the platform's flags.
enum : unsigned long {
  kLoadLazy = 0x1,        // resolve symbols on first use
  kLoadNow = 0x2,         // resolve every symbol as the library loads
  kLoadLocal = 0x4,       // keep symbols local to the library
  kLoadOnlyIfLoaded = 0x10,  // succeed only when the library is mapped already
};
int ToPlatformFlags(unsigned long flags);
}  // namespace DllModuleDetail

class DllModule {
 public:
  DllModule() = default;
  // An empty path loads nothing.
  explicit DllModule(const std::string& path, unsigned long flags = DllModuleDetail::kLoadLocal);
  DllModule(const DllModule& other);
  DllModule& operator=(const DllModule& other);
  virtual ~DllModule();

  bool Load(const std::string& path, unsigned long flags = DllModuleDetail::kLoadLocal);
  bool Load(const std::wstring& path);
  void Free();

  bool IsLoaded() const { return handle_ != nullptr; }
  void* Handle() const { return handle_; }
  unsigned long Flags() const { return flags_; }
  const std::wstring& Path() const { return path_; }
  // Address of an exported symbol, or null.
  void* GetProc(const char* name) const;

  template <class F>
  F GetProcAs(const char* name) const { return reinterpret_cast<F>(GetProc(name)); }

 private:
  void* handle_ = nullptr;
  unsigned long flags_ = 0;
  std::wstring path_;
};

namespace DllModuleDetail::Mac {
// The search of a library: as given, then by its file name among those the
// process holds under a Frameworks folder, then Frameworks, then PlugIns.
struct ModuleLoader {
  static void* Load(const std::string& path, unsigned long flags);
};
}  // namespace DllModuleDetail::Mac

// The module's reference on the atom-table library, loaded on first use.
class AtomTableModuleHolder {
 public:
  static std::shared_ptr<DllModule> Get();
  // The library when it is held already; never loads (for exit handlers).
  static std::shared_ptr<DllModule> Peek();
  static void Done();
};
