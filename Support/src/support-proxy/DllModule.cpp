#include "support-proxy/dll_module.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include "support-proxy/conv.h"
#include "support-proxy/path_helper.h"

namespace DllModuleDetail {

// The callers' modes are those of the original platform's loader; they are
// mapped here, never passed through (0 is refused by glibc, and 4 would mean
// "no load"). Binding is lazy unless a caller asks for it at once: a
// library's functions are bound as they are first called, so a process binds
// what it calls, not every entry of every library a module brings with it
// (a one-page drawing bound about 5,000 entries at load, most never called).
int ToPlatformFlags(unsigned long flags) {
  int mode = (flags & kLoadNow) && !(flags & kLoadLazy) ? RTLD_NOW : RTLD_LAZY;
  mode |= (flags & 0x8) ? RTLD_GLOBAL : RTLD_LOCAL;
  if (flags & kLoadOnlyIfLoaded) mode |= RTLD_NOLOAD;
  if (flags & 0x80) mode |= RTLD_NODELETE;
  return mode;
}

namespace Mac {

namespace {
// name is a file name alone. Joined as text: every module's loads pass
// here at start-up, where splitting both into path parts cost more than the
// join.
std::string _FullLibPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.empty()) return std::string();
  return folder.back() == '/' ? folder + name : folder + '/' + name;
}

void* Open(const std::string& path, int mode) { return path.empty() ? nullptr : dlopen(path.c_str(), mode); }

// The path under which the process already holds a library of the bundle's
// Frameworks folder by this file name, else empty. Every module asks for the
// atom table (and other libraries of ours) by file name as it starts, nearly
// always once another module has loaded it: working out the Frameworks folder
// first would build this module's path store, whose reading of
// /proc/self/exe cost each module a system call. Opened by the path the
// loader holds, the library is handed back from memory.
std::string _LoadedFrameworksPath(const std::string& name) {
  struct Search {
    std::string suffix;
    std::string found;
  } search{"/Frameworks/" + name, std::string()};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& s = *static_cast<Search*>(data);
        const char* loaded = info->dlpi_name;
        const size_t length = loaded ? std::strlen(loaded) : 0;
        if (length <= s.suffix.size() || s.suffix.compare(0, std::string::npos, loaded + length - s.suffix.size()) != 0)
          return 0;
        s.found.assign(loaded, length);
        return 1;
      },
      &search);
  return search.found;
}

void* _LoadFromFrameworks(const std::string& name, int mode) {
  const std::string loaded = _LoadedFrameworksPath(name);
  if (!loaded.empty())
    if (void* h = Open(loaded, mode)) return h;
  return Open(_FullLibPath(PathHelper::GetFrameworksDirectory(), name), mode);
}

void* _LoadFromPluggins(const std::string& name, int mode) {
  return Open(_FullLibPath(PathHelper::GetPluginsDirectory(), name), mode);
}
}  // namespace

void* ModuleLoader::Load(const std::string& path, unsigned long flags) {
  if (path.empty()) return nullptr;
  const int mode = ToPlatformFlags(flags);
  // Only a path with a folder is opened as given: a bare name must never
  // reach the system's library search path.
  const auto slash = path.find_last_of('/');
  if (slash != std::string::npos)
    if (void* h = Open(path, mode)) return h;
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return nullptr;
  if (void* h = _LoadFromFrameworks(name, mode)) return h;
  return _LoadFromPluggins(name, mode);
}

}  // namespace Mac
}  // namespace DllModuleDetail

DllModule::DllModule(const std::string& path, unsigned long flags) {
  if (!path.empty()) Load(path, flags);
}

DllModule::DllModule(const DllModule& other) {
  if (other.handle_) Load(conv::w2a(other.path_), other.flags_);
}

DllModule& DllModule::operator=(const DllModule& other) {
  if (this != &other) {
    DllModule copy(other);
    std::swap(handle_, copy.handle_);
    std::swap(flags_, copy.flags_);
    std::swap(path_, copy.path_);
  }
  return *this;
}

DllModule::~DllModule() { Free(); }

void DllModule::Free() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  flags_ = 0;
  path_.clear();
}

bool DllModule::Load(const std::string& path, unsigned long flags) {
  Free();
  handle_ = DllModuleDetail::Mac::ModuleLoader::Load(path, flags);
  if (handle_) {
    flags_ = flags;
    path_ = conv::a2w(path);
  }
  return handle_ != nullptr;
}

bool DllModule::Load(const std::wstring& path) { return Load(conv::w2a(path), 0); }

void* DllModule::GetProc(const char* name) const {
  if (!handle_ || !name) return nullptr;
  return dlsym(handle_, name);
}
