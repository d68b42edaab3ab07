// A handle on one operating-system file. Copies of a handle share the
// descriptor, the file position and the lock; the descriptor closes with the
// last of them. Every operation reports failure by its result.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace Core {

// The folder for temporary files when a caller names none. Until the library
// start-up sets one, the system's temporary folder.
std::wstring GetLibraryTempFolder();
void SetLibraryTempFolder(const std::wstring& folder);

// Makes folder (and any missing parent) for temporary files, readable by the
// user alone, where nothing is there yet; a folder already there is used when
// it is the user's own, or a shared one of the system's (sticky and root's,
// as /tmp). False for anything else at that name: a link, a file, or another
// user's folder, which could read or swap what is written into it.
bool MakeTempFolder(const std::wstring& folder);

class CCore_File {
 public:
  class Impl;

  CCore_File();

  bool Create(const std::wstring& path);
  // Creates path only when nothing is there yet (no file, no symbolic link),
  // readable and writable by the user alone.
  bool CreateExclusive(const std::wstring& path);
  bool Open(const std::wstring& path, bool readOnly);
  bool Re_Open(bool readOnly);
  void Close();
  bool Valid() const;

  // Reads up to size bytes at the current position; a short count only at the
  // end of the file.
  bool Read(void* buffer, uint64_t size, uint64_t& count);
  bool Read(void* buffer, uint64_t size);
  // Reads at offset without moving the current position; threads may read
  // at once (a file that cannot seek, such as a pipe, fails).
  bool Read_From(void* buffer, uint64_t size, int64_t offset, uint64_t& count);
  bool Write(const void* data, uint64_t size, uint64_t& count);
  // True only when all size bytes were written.
  bool Write(const void* data, uint64_t size);
  // The raw 32-bit code units, in machine byte order.
  bool Write(const std::wstring& text);
  // Copies bytes [start, end) of source into this file at offset.
  bool Write(int64_t offset, CCore_File& source, int64_t start, int64_t end);
  bool Set_File_Pos(int64_t offset);

  // As the file system reports it for the stored path; 0 when unknown.
  int64_t Size() const;
  // Truncates the file at the current position.
  bool Shrink_File();
  // Waits until the bytes written are on the storage device.
  bool Sync();
  bool CopyFrom(CCore_File& source);
  // Fails when destPath exists, unless it is this very file.
  bool Copy(const std::wstring& destPath) const;
  void Swap(CCore_File& other);

  const std::wstring& GetFilePath() const;
  tm GetCreationDate() const;
  tm GetModificationDate() const;

  static bool Delete(const std::wstring& path);
  // A fresh random name with the extension in folder (the library's temporary
  // folder when empty). Creates nothing.
  static std::wstring GetUniqueTempFilePath(const std::wstring& extension,
                                            const std::wstring& folder);

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace Core
