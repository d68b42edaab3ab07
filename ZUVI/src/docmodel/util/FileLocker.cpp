#include "util/FileLocker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/TextConversion.h"

namespace Common {

namespace {
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}
}  // namespace

FileLocker::~FileLocker() { UnLockFiles(); }

bool FileLocker::LockFile(const std::wstring& path) {
  const std::string native = WideCharToMultiByteWrapper(path);
  if (Exists(native) && files_.count(path)) return true;
  auto stream = std::make_shared<std::ifstream>(native, std::ios::in | std::ios::binary);
  if (!stream->is_open()) return false;
  files_[path] = std::move(stream);
  return true;
}

bool FileLocker::CreateFile(const std::wstring& path) {
  {
    std::ofstream out(WideCharToMultiByteWrapper(path),
                      std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return false;
  }
  return LockFile(path);
}

bool FileLocker::IsLock(const std::wstring& path) {
  const std::string native = WideCharToMultiByteWrapper(path);
  if (!Exists(native)) return false;
  // Opened for writing without truncation or creation: the content stays.
  const int fd = ::open(native.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return true;
  ::close(fd);
  return false;
}

bool FileLocker::UnLockFile(const std::wstring& path) {
  auto it = files_.find(path);
  if (it == files_.end()) return false;
  it->second->close();
  files_.erase(it);
  return true;
}

void FileLocker::UnLockFiles() {
  for (auto& [path, stream] : files_) stream->close();
  files_.clear();
}

}  // namespace Common
