/*
 * Works out the folders and file names the program uses, starting from the executable's own path
 * and the home folder. PathStore derives the plain path strings once, when Store is first called.
 * The getters return references into that store, and those that need a folder on disk create it at
 * their first request through Lazy. The temporary-path functions join a generated name to the
 * temporary folder and look for a path where nothing exists. References handed out end when
 * FreeStore runs at module unload.
 */
#include "support-proxy/path_helper.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <iostream>
#include <vector>

#include "support-proxy/conv.h"

namespace fs = std::filesystem;

namespace PathHelper {
namespace Details {

namespace {

std::wstring W(const std::string& s) { return conv::a2w(s); }
std::string A(const std::wstring& s) { return conv::w2a(s); }

// The names joined are relative (fixed folder names and generated file
// names), so a separator between the two is all a path would add: every
// module builds its store at its first path, and going through a path object
// there cost it more than the rest of the store together.
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + '/' + name;
}

std::string ParentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  // The parent of "/app" is the root itself; cutting at the slash would give an empty string,
  // which here means no folder.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Keeps the slash, so a name can be appended directly: "/opt/x/bin" gives "/opt/x/".
std::string UpToLastSlash(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::optional<std::string> DoGetExecutablePath() {
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    // readlink neither ends the text with a null nor reports that it was cut, so a full buffer may
    // hold part of a path. A 300-byte path fills the first 256 bytes, the buffer doubles to 512,
    // and the second call returns 300.
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    // Ends the doubling at 1 MiB, so the loop cannot grow without bound.
    if (buf.size() >= (1u << 20)) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

std::string DoGetHome() {
  // A HOME that is set but empty counts as unset, and the password database is asked instead.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  // pw_dir points into buf, so it is copied into the returned string before buf goes away.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return std::string();
}

// The documents folder as the desktop's user-dirs file names it, else
// ~/Documents; empty without a home folder.
std::string DoGetDocuments(const std::string& home) {
  if (home.empty()) return std::string();
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    config = xdg;
  else
    config = home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    // The key must stand at the very start of the line, which also passes over commented-out
    // entries.
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // With home "/home/u", the quoted value "$HOME/Papers" has lost its quotes by now and becomes
    // "/home/u/Papers".
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    // "$HOME/" alone means the desktop has no separate documents folder.
    if (!value.empty() && value[0] == '/' && fs::path(value).lexically_normal() != fs::path(home + "/").lexically_normal())
      return value;
    // The first line with the key decides; if its value was not usable, the default below is
    // taken.
    break;
  }
  return home + "/Documents";
}

}  // namespace

// Creates the folder with its missing parents when nothing exists at the path;
// an existing entry of any kind is left alone and failures are dropped.
const std::string& _CreateIfNotExistsImpl(const std::string& path, bool private_to_user) {
  // The result refers to the argument itself, so a caller that passes a temporary must convert or
  // copy the result within the same expression.
  if (path.empty()) return path;
  std::error_code ec;
  // Links are not followed, so a dangling link counts as an existing entry. A status that cannot
  // be read is not not_found either, and nothing is created.
  if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) return path;
  fs::create_directories(path, ec);
  // Only the last folder gets owner-only access; parents made along the way keep the default
  // permissions.
  if (!ec && private_to_user) fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, ec);
  return path;
}

// Members are initialised in the order they are declared, and many are built from earlier ones:
// exe, exe_a, app_a, contents_a and so on. Moving one above its source would read a string that
// does not exist yet.
struct PathStore {
  std::optional<std::string> exe = DoGetExecutablePath();
  std::string exe_a = exe.value_or(std::string());
  std::string app_a = ParentOf(exe_a);
  std::string contents_a = ParentOf(app_a);
  std::string home_a = DoGetHome();
  std::string resources_a = Join(contents_a, "Resources");
  std::string user_data_a = Join(home_a, ".orlopdf");
  std::string temporary_a = Join(user_data_a, "Temporary PDF Files");

  std::wstring app = W(app_a);
  // Folders are created, and the documents folder looked up, on first request only.
  std::optional<std::wstring> resources;
  std::optional<std::wstring> core_resources;
  std::wstring home = W(home_a);
  std::optional<std::wstring> documents;
  std::optional<std::wstring> user_data;
  std::optional<std::wstring> temporary;
  std::optional<std::wstring> online;
  std::wstring plugins_config = W(Join(user_data_a, "plugins_config.json"));
  std::optional<std::string> font_cache;
  // "/opt/x/bin/app" gives "/opt/x/bin/../Frameworks", while the next line gives "/opt/x/PlugIns".
  // Without an executable path this stays empty, and the module loader then opens nothing from it.
  std::string frameworks = exe ? UpToLastSlash(exe_a) + "../Frameworks" : std::string();
  std::string plugins = UpToLastSlash(app_a) + "PlugIns";
  unsigned counter = 0;
};

// Made on first request and freed when the module is unloaded.
PathStore* g_store = nullptr;

PathStore& Store() {
  // FreeStore does not reset this flag, so after it call_once makes nothing and the null test
  // below builds the new store.
  static std::once_flag once;
  std::call_once(once, [] { g_store = new PathStore; });
  if (!g_store) g_store = new PathStore;  // asked again during the module's own exit
  return *g_store;
}

// Runs when the module is unloaded or the process exits; setting the pointer to null is what lets
// Store notice that the old store is gone.
__attribute__((destructor)) static void FreeStore() {
  delete g_store;
  g_store = nullptr;
}

std::wstring _TempFileFiledName() { return L"TempFile"; }
// Gives "0", "1", "2" and so on from the counter in the store, so each retry of the search gets a
// different name.
std::wstring _IdBasedFiledName() { return std::to_wstring(Store().counter++); }

template <class Generator>
std::wstring _GenerateTempName(const std::wstring& suffix, Generator gen) {
  std::wstring name = SLGuid::_GenerateW();
  // gen is a fallback, asked only when no GUID could be made.
  if (name.empty()) name = gen();
  return name + suffix;
}

template <class Generator>
std::wstring _GenerateTempPath(const std::wstring& suffix, Generator gen) {
  // Stays empty if something throws before the first candidate is built; GenerateTempFolder tests
  // for that.
  std::wstring result;
  try {
    const std::string folder = A(GetTemporaryDirectory());
    // The folder may have been cleared since this module first asked for it.
    _CreateIfNotExistsImpl(folder, true);
    for (;;) {
      const std::string candidate = Join(folder, A(_GenerateTempName(suffix, gen)));
      result = W(candidate);
      // Only a path with no entry at all is accepted, and nothing is created there: making the
      // file is left to the caller.
      if (fs::symlink_status(candidate).type() == fs::file_type::not_found) break;
    }
  } catch (...) {
  }
  return result;
}

}  // namespace Details

using Details::Store;

namespace {
template <class T, class Make>
const T& Lazy(std::optional<T>& value, Make make) {
  // make runs once per value; later calls return the stored result even if the folder has since
  // been removed.
  if (!value) value = make();
  return *value;
}
}  // namespace

const std::optional<std::string>& GetExecutablePath() { return Store().exe; }
const std::wstring& GetAppDirectory() { return Store().app; }
const std::wstring& GetResourcesDirectory() {
  auto& s = Store();
  return Lazy(s.resources, [&] { return Details::W(Details::_CreateIfNotExistsImpl(s.resources_a, false)); });
}
const std::wstring& GetUiResourcesDirectory() { return GetResourcesDirectory(); }
const std::wstring& GetTemplatesFolderPath() { return GetResourcesDirectory(); }
const std::wstring& GetCoreResourcesDirectory() {
  auto& s = Store();
  return Lazy(s.core_resources,
              [&] { return Details::W(Details::_CreateIfNotExistsImpl(Details::Join(s.resources_a, "Core"), false)); });
}
const std::wstring& GetHomeDirectory() { return Store().home; }
const std::wstring& GetDataDirectory() { return Store().home; }
const std::wstring& GetDocumentsDirectory() {
  auto& s = Store();
  return Lazy(s.documents, [&] { return Details::W(Details::DoGetDocuments(s.home_a)); });
}
const std::wstring& GetUserDataDirectory() {
  auto& s = Store();
  return Lazy(s.user_data, [&] { return Details::W(Details::_CreateIfNotExistsImpl(s.user_data_a, true)); });
}

const std::wstring& GetTemporaryDirectory() {
  auto& s = Store();
  // The parent is asked for first so that it is created by itself with owner-only access. Were it
  // made as a missing parent of the temporary folder, it would keep default permissions and later
  // be left alone as an existing entry.
  GetUserDataDirectory();
  return Lazy(s.temporary, [&] { return Details::W(Details::_CreateIfNotExistsImpl(s.temporary_a, true)); });
}

const std::wstring& GetOnlineServicesDirectory() {
  auto& s = Store();
  GetUserDataDirectory();
  return Lazy(s.online,
              [&] { return Details::W(Details::_CreateIfNotExistsImpl(Details::Join(s.user_data_a, "OnlineServices"), true)); });
}

const std::wstring& GetPluginsConfigPath() { return Store().plugins_config; }

const std::string& GetSystemFontCacheDirectory() {
  auto& s = Store();
  GetUserDataDirectory();
  // The lambda returns a string by value, so the path is copied before the joined temporary it
  // refers to is destroyed.
  return Lazy(s.font_cache,
              [&] { return Details::_CreateIfNotExistsImpl(Details::Join(s.user_data_a, "SystemFontCache"), true); });
}

const std::string& GetFrameworksDirectory() { return Store().frameworks; }
const std::string& GetPluginsDirectory() { return Store().plugins; }

std::wstring GetUniqueName() {
  std::wstring s = SLGuid::_GenerateW();
  std::erase(s, L'{');
  std::erase(s, L'}');
  return s;
}

std::string GetUniqueNameA() {
  std::string s = SLGuid::_Generate();
  std::erase(s, '{');
  std::erase(s, '}');
  return s;
}

std::wstring GenerateTempFileName(const std::wstring& suffix) {
  return Details::_GenerateTempName(suffix, &Details::_TempFileFiledName);
}

std::wstring GenerateTempFilePath(const std::wstring& suffix) {
  return Details::_GenerateTempPath(suffix, &Details::_TempFileFiledName);
}

std::string GenerateTempFolder() {
  const std::string path = Details::A(Details::_GenerateTempPath(std::wstring(), &Details::_IdBasedFiledName));
  if (path.empty()) return path;
  // mkdir fails if an entry has appeared at the path since it was checked, so a returned folder is
  // one this call made.
  if (::mkdir(path.c_str(), 0700) != 0) return std::string();
  return path;
}

bool ClearTemporaryDirectory() {
  try {
    const std::string path = Details::A(GetTemporaryDirectory());
    // Removes the folder along with its contents. The stored path remains, which is why
    // _GenerateTempPath creates the folder again before using it.
    if (!path.empty()) fs::remove_all(path);
    return true;
  } catch (...) {
    std::cerr << "\n\nFailed to clear Temporary Directory :(\n\n";
    return false;
  }
}

}  // namespace PathHelper
