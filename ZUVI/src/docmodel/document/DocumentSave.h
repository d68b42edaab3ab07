// The pieces of a document save that live outside the document: the
// temporary file the new bytes are written into first, and the results a
// save hands back.
#pragma once

#include <string>

#include "io/CoreFile.h"

namespace Core {

// The results of Document::Save, SaveCopy and CommitObjectChanges.
enum SaveResult : int {
  kSaveOK = 0,
  // The destination can't be created or written.
  kSaveCantCreate = 1,
  kSaveNoTempFile = 2,
  // Cancelled; from SaveCopy also any failure while writing.
  kSaveCancelled = 3,
  // Writing the temporary file failed, or incremental and optimised at once.
  kSaveWriteFailed = 4,
  // Copying the new bytes into the destination failed.
  kSaveCopyFailed = 5,
  kSaveNoPages = 6,
  // The replaced file can't be opened for reading again (the top bit alone).
  kSaveReopenFailed = int(0x80000000u),
};

// A temporary file that exists for one save, in the library's temporary
// folder under a fresh name; it is closed and deleted with the object.
class _TempFile {
 public:
  _TempFile();
  ~_TempFile();
  _TempFile(const _TempFile&) = delete;
  _TempFile& operator=(const _TempFile&) = delete;

  // Only when the file was created.
  bool Valid() const { return handle_.Valid(); }
  CCore_File& GetHandle() { return handle_; }
  const std::wstring& GetPath() const { return path_; }

 private:
  std::wstring path_;
  CCore_File handle_;
};

}  // namespace Core
