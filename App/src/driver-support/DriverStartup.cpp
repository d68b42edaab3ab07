#include "DriverStartup.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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

constexpr mode_t kOwnerOnly = S_IRWXU;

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

// Removes the work folder on every way out.
class WorkFolder {
 public:
  explicit WorkFolder(fs::path path) : path_(std::move(path)) {}
  ~WorkFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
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
  const std::wstring temp = conv::PathToWide(work / "temp");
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
  std::error_code ec;
  fs::remove_all(work, ec);
  _exit(status);
}

int RunWithDocumentLibrary(const char* program, const std::function<int()>& body, Ending ending) {
  if (!g_DocmodelHFT || !g_PDEReadHFT) {
    std::fprintf(stderr, "%s: the document model is not available\n", program);
    return kExitUnusable;
  }
  // mkdtemp makes the folder readable by the user alone; the mode is set
  // again in case a file system gives it more.
  std::string pattern = (fs::temp_directory_path() / (std::string(program) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data()) || chmod(pattern.c_str(), kOwnerOnly) != 0) {
    std::fprintf(stderr, "%s: no temporary folder\n", program);
    return kExitUnusable;
  }
  const WorkFolder work{fs::path(pattern)};
  return Started(program, work.Path(), body, ending);
}

}  // namespace driver
