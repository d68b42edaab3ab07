// A file in the temporary folder, made with a name no other file has and
// readable by the user only; removed when its owner ends, however it ends.
#pragma once

#include <boost/filesystem.hpp>
#include <cstdint>
#include <string>

namespace edit {

class UniqueTempFile {
 public:
  // The folder is made when `makeFolder` says so (a failure raises with the
  // function name given); no file (empty path) when the folder is not there
  // or takes no new file. `seed` starts the name, a serial number ends it.
  UniqueTempFile(uintptr_t seed, bool makeFolder, const char* function);
  ~UniqueTempFile();
  UniqueTempFile(const UniqueTempFile&) = delete;
  UniqueTempFile& operator=(const UniqueTempFile&) = delete;
  const boost::filesystem::path& path() const { return path_; }
  std::wstring widePath() const;

 private:
  boost::filesystem::path path_;
};

}  // namespace edit
