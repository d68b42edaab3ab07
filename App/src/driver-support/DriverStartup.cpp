#include "DriverStartup.h"

#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <filesystem>
#include <string>
#include <system_error>

#include "DriverArgs.h"
#include "ZUVI/TableClient.h"
#include "ZUVI/TryCall.h"
#include "support-proxy/conv.h"

namespace driver {

namespace fs = std::filesystem;

namespace {

// The sanitizers check the heap and the threads as the process exits.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Random bytes of the work folder's name: enough that nobody else can guess
// it before the library makes the folder.
constexpr std::size_t kNameBytes = 12;

// The work folder with what it holds, where the library made one: a folder
// of another user's at that name is left alone.
void RemoveWorkFolder(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
  std::error_code ec;
  fs::remove_all(path, ec);
}

// A new name under the temporary folder, nothing made there yet; empty when
// the system gives no random bytes.
std::string NewWorkFolderName(const char* program) {
  unsigned char bytes[kNameBytes];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::string();
    }
    filled += static_cast<std::size_t>(got);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string name = std::string(program) + "-";
  for (const unsigned char b : bytes) {
    name += kHex[b >> 4];
    name += kHex[b & 0xF];
  }
  return name;
}

// Removes the work folder on every way out.
class WorkFolder {
 public:
  explicit WorkFolder(fs::path path) : path_(std::move(path)) {}
  ~WorkFolder() { RemoveWorkFolder(path_); }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Stops the library on every way out, before the work folder goes.
class StartedLibrary {
 public:
  StartedLibrary() = default;
  ~StartedLibrary() { ZUVI_TRY_DOC(PDDone); }
  StartedLibrary(const StartedLibrary&) = delete;
  StartedLibrary& operator=(const StartedLibrary&) = delete;
};

int Started(const char* program, const fs::path& work, const std::function<int()>& body, Ending ending) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  const std::wstring resources = conv::PathToWide(exe.parent_path().parent_path() / "Resources" / "Core");
  // The library makes its temporary folder, readable by the user alone, at
  // its first temporary file (a save's): a driver that only reads makes none.
  // Making and removing a folder on every run cost a few milliseconds where
  // the file system discards freed blocks at once.
  const std::wstring temp = conv::PathToWide(work);
  const std::wstring user = conv::PathToWide(work / "user");
  _PDInitParamsRec init{sizeof init, nullptr, resources.c_str(), temp.c_str(), user.c_str()};
  if (ZUVI_DOC(PDInit)(&init) != 0) {
    std::fprintf(stderr, "%s: the document library did not start\n", program);
    return kExitUnusable;
  }
  const StartedLibrary library;
  const int result = body();
  if (ending == Ending::kQuick && QuickEndingTaken()) EndNow(work, result);
  return result;
}

}  // namespace

bool QuickEndingTaken() { return !kSanitized; }

void EndNow(const fs::path& work, int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  RemoveWorkFolder(work);
  _exit(status);
}

int RunWithDocumentLibrary(const char* program, const std::function<int()>& body, Ending ending) {
  if (!g_DocmodelHFT || !g_PDEReadHFT) {
    std::fprintf(stderr, "%s: the document model is not available\n", program);
    return kExitUnusable;
  }
  std::error_code ec;
  const fs::path temporary = fs::temp_directory_path(ec);
  const std::string name = NewWorkFolderName(program);
  if (ec || name.empty()) {
    std::fprintf(stderr, "%s: no temporary folder\n", program);
    return kExitUnusable;
  }
  const WorkFolder work{temporary / name};
  return Started(program, work.Path(), body, ending);
}

}  // namespace driver
