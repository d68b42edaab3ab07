// Keeps files open for reading so that they stay in place while held.
#pragma once

#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace Common {

class FileLocker {
 public:
  FileLocker() = default;
  FileLocker(const FileLocker&) = delete;
  FileLocker& operator=(const FileLocker&) = delete;
  virtual ~FileLocker();

  bool LockFile(const std::wstring& path);
  // Creates or empties the file, then holds it.
  bool CreateFile(const std::wstring& path);
  // Whether an existing file can't be opened for writing. Never changes it.
  static bool IsLock(const std::wstring& path);
  bool UnLockFile(const std::wstring& path);
  void UnLockFiles();

 private:
  std::map<std::wstring, std::shared_ptr<std::ifstream>> files_;
};

}  // namespace Common
