// Replacing a file on disk so that readers see either the old bytes or the
// complete new ones, never a mix: the new bytes go into a new file beside the
// destination, which is flushed, checked and renamed over it, and the folder
// is flushed after the rename. Used by every save of the document model.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "io/CoreFile.h"

namespace Core {

class FileReplacement {
 public:
  // The points of a replacement that tests stop a saving process at.
  enum class Stage { Created, Written, BeforeRename, Renamed };
  using StageObserver = std::function<void(Stage)>;
  // Only for tests: called at each stage of every replacement in the process.
  static void SetStageObserver(StageObserver observer);

  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Resolves destination (symbolic links followed; a regular file or nothing
  // yet, in a folder the user may write), removes what killed saves left
  // beside it and creates the new file there. False when the destination
  // can't take a save.
  bool Begin(const std::wstring& destination);
  CCore_File& File() { return file_; }
  // The destination with its links followed.
  const std::string& Target() const { return target_; }
  const std::string& Sibling() const { return sibling_; }
  bool TargetExists() const { return exists_; }

  // Flushes the new file and closes it: false when the bytes did not reach
  // the disk.
  bool Finish();
  // Gives the new file the destination's permission bits (and group, where
  // allowed) and renames it over the destination. False leaves the
  // destination as it was.
  bool Commit();
  // Removes the new file; the destination stays as it was.
  void Abandon();

  static void Notify(Stage stage);

 private:
  std::string target_;
  std::string sibling_;
  CCore_File file_;
  int lock_ = -1;
  bool exists_ = false;
  mode_t mode_ = 0;
  gid_t group_ = 0;
  bool committed_ = false;
};

// What a save must not lose: reads the file at path back as a reader would
// and answers an empty text when it holds a catalog and at least pages pages,
// else what is missing. A file that opens only with a password nobody gave
// is left to the caller (answers empty, secured set). objects, when given,
// receives the count of objects in use.
std::string CheckSavedFile(const std::wstring& path, int64_t pages, const std::wstring& password, bool& secured,
                           size_t* objects = nullptr);

}  // namespace Core
