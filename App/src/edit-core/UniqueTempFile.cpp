/*
 * Claims a temporary file name by creating the file itself and removes the file in the destructor;
 * an empty path_ means that nothing was made and nothing is to be removed.
 */
#include "UniqueTempFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "service-common/service_object.h"
#include "service-common/so_result.h"
#include "support-proxy/settings/brand_proxy.h"
#include "support-proxy/conv.h"

namespace edit {

namespace {
// Tries at a free name before the folder is given up as full.
constexpr int kNameTries = 64;
}  // namespace

UniqueTempFile::UniqueTempFile(uintptr_t seed, bool makeFolder, const char* function) {
  // Atomic and shared by the process, so that parallel calls get different numbers.
  static std::atomic<uint32_t> serial{0};
  const boost::filesystem::path folder(conv::WideToPath(KnownFoldersProxy::TempFolder()).string());
  if (makeFolder && !boost::filesystem::is_directory(folder)) {
    boost::system::error_code error;
    boost::filesystem::create_directories(folder, error);
    if (error)
      throw ServiceObjectException(SOResult::kFailed, conv::details::utf2w_conv(error.message()).str().c_str(),
                                   function, __FILE__, __LINE__);
    boost::filesystem::permissions(folder, boost::filesystem::owner_all, error);
  }
  for (int i = 0; i < kNameTries; ++i) {
    char name[64];
    // Seed 0x1A2B with serial 1 gives the name 1A2B.1.
    std::snprintf(name, sizeof name, "%jX.%X", static_cast<uintmax_t>(seed), serial.fetch_add(1) + 1);
    const boost::filesystem::path path = folder / name;
    // O_EXCL tests and creates in one step: a name already taken fails with EEXIST instead of
    // opening the other file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      path_ = path;
      return;
    }
    // Only a taken name is worth another try; a missing folder, for one, would fail the same way
    // again.
    if (errno != EEXIST) return;
  }
}

UniqueTempFile::~UniqueTempFile() {
  if (path_.empty()) return;
  boost::system::error_code ignored;
  // With the error_code overload a failed removal does not throw out of the destructor.
  boost::filesystem::remove(path_, ignored);
}

std::wstring UniqueTempFile::widePath() const { return conv::PathToWide(std::filesystem::path(path_.string())); }

}  // namespace edit
