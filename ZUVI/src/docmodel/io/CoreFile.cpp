/*
 * Reads, writes, copies and creates files through POSIX descriptors, and makes owner-only
 * temporary folders and unique temporary paths. Each CCore_File works through an Impl that holds
 * one descriptor and the path in wide and narrow form. Opening or creating stores the path first;
 * Size, Copy, Re_Open and the date calls work from that path, while reads and writes use the
 * descriptor. Read, Write and Set_File_Pos share the descriptor's position and so take the mutex,
 * whereas Read_From carries its own offset and does not.
 */
#include "io/CoreFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>

#include "support-proxy/conv.h"
#include "util/FileDates.h"
#include "util/TextConversion.h"

namespace Core {

namespace {

// Guards g_tempFolder, which stays empty until a folder is set; an empty value selects the
// system's temporary folder.
std::mutex g_tempFolderMutex;
std::wstring g_tempFolder;

constexpr uint64_t kCopyBlock = 4096;
constexpr mode_t kOwnerOnly = S_IRWXU;

// A read may deliver less than asked before the end of the file, or be cut
// short by a signal: readSome(to, want, done) is asked again until size bytes
// are in, the file ends or it fails.
template <typename ReadSome>
bool ReadWhole(void* buffer, uint64_t size, uint64_t& count, ReadSome readSome) {
  // Reading continues from the caller's count, which must start at 0 for a fresh buffer. The end
  // of the file is a success with a smaller count: asking for 10 bytes with 6 left returns true
  // and 6. After a failure, count still tells how many bytes arrived.
  auto* p = static_cast<uint8_t*>(buffer);
  while (count < size) {
    const ssize_t n = readSome(p + count, size - count, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    count += uint64_t(n);
  }
  return true;
}

}  // namespace

std::wstring GetLibraryTempFolder() {
  {
    std::lock_guard<std::mutex> lock(g_tempFolderMutex);
    if (!g_tempFolder.empty()) return g_tempFolder;
  }
  std::error_code ec;
  const auto tmp = std::filesystem::temp_directory_path(ec);
  return ec ? std::wstring(L"/tmp") : MultiByteToWideCharWrapper(tmp.string());
}

void SetLibraryTempFolder(const std::wstring& folder) {
  std::lock_guard<std::mutex> lock(g_tempFolderMutex);
  g_tempFolder = folder;
}

bool MakeTempFolder(const std::wstring& folder) {
  if (folder.empty()) return false;
  const std::filesystem::path path(WideCharToMultiByteWrapper(folder));
  // mkdir tells a folder made by this call from one that was already there, and the two cases are
  // treated differently below.
  int made = ::mkdir(path.c_str(), kOwnerOnly);
  // Missing parents are created with ordinary permissions; only the last folder is restricted to
  // its owner.
  if (made != 0 && errno == ENOENT && path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (!ec) made = ::mkdir(path.c_str(), kOwnerOnly);
  }
  // The umask may have taken the owner's bits as well.
  if (made == 0) return ::chmod(path.c_str(), kOwnerOnly) == 0;
  if (errno != EEXIST) return false;
  struct stat st {};
  // lstat does not follow links, so a symbolic link at this path is refused even if it leads to a
  // folder.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // An existing folder is accepted if it belongs to the effective user, or to root with the sticky
  // bit set, as /tmp usually is: there, users cannot remove or rename each other's entries.
  return st.st_uid == ::geteuid() || (st.st_uid == 0 && (st.st_mode & S_ISVTX));
}

// The path in the platform's form and the operations of the handle.
class _CoreFileImplBase {
 public:
  virtual ~_CoreFileImplBase() = default;
  virtual bool _Read(void* buffer, uint64_t size, uint64_t& count) = 0;
  virtual bool _Write(const void* data, uint64_t size, uint64_t& count) = 0;
  virtual bool _Set_File_Pos(int64_t offset) = 0;
  virtual bool _Create() = 0;
  virtual bool _Open(bool readOnly) = 0;
  virtual bool _Re_Open(bool readOnly) = 0;
  virtual bool _Close(bool) = 0;

  void SetPath(const std::wstring& path) {
    widePath = path;
    path_ = WideCharToMultiByteWrapper(path);
  }

  std::wstring widePath;
  std::string path_;
};

// One POSIX descriptor per implementation.
class _AppleCoreFileImpl : public _CoreFileImplBase {
 public:
  ~_AppleCoreFileImpl() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool _Read(void* buffer, uint64_t size, uint64_t& count) override {
    count = 0;
    if (fd_ < 0) return false;
    return ReadWhole(buffer, size, count,
                     [this](uint8_t* to, uint64_t want, uint64_t) { return ::read(fd_, to, want); });
  }

  bool _Write(const void* data, uint64_t size, uint64_t& count) override {
    count = 0;
    if (fd_ < 0) return false;
    auto* p = static_cast<const uint8_t*>(data);
    while (count < size) {
      const ssize_t n = ::write(fd_, p + count, size - count);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // Zero bytes written counts as a failure, because repeating the call could loop forever.
      if (n == 0) return false;
      count += uint64_t(n);
    }
    return true;
  }

  bool _Set_File_Pos(int64_t offset) override {
    return fd_ >= 0 && offset >= 0 && ::lseek(fd_, off_t(offset), SEEK_SET) == off_t(offset);
  }

  // An existing file keeps its content, as O_TRUNC is not used: writing 3 bytes over a 10-byte
  // file leaves the last 7 until Shrink_File cuts them. Writable opens come through here too.
  bool _Create() override {
    _Close(false);  // a descriptor still open would leak
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    open_ = fd_ >= 0;
    return open_;
  }

  bool _CreateExclusive() {
    _Close(false);
    // O_EXCL makes the call fail if anything already has this name, so on success the file is new,
    // and readable and writable by its owner alone.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    open_ = fd_ >= 0;
    return open_;
  }

  bool _Open(bool readOnly) override {
    // Opening for writing therefore also creates a missing file.
    if (!readOnly) return _Create();
    _Close(false);
    fd_ = ::open(path_.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    // Only these two errors lead to a second attempt, each with different flags; any other, such
    // as a missing file, fails at once.
    if (fd_ < 0 && errno == EEXIST) fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    else if (fd_ < 0 && errno == EAGAIN) fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    open_ = fd_ >= 0;
    return open_;
  }

  // Opens the stored path again, which puts the position back at the start of the file.
  bool _Re_Open(bool readOnly) override {
    if (path_.empty()) return false;
    _Close(false);
    return _Open(readOnly);
  }

  bool _Close(bool) override {
    const bool ok = fd_ < 0 || ::close(fd_) == 0;
    // The descriptor is forgotten even when close reports an error, because its number may already
    // belong to another file. Closing an unopened file succeeds.
    fd_ = -1;
    open_ = false;
    return ok;
  }

  int fd_ = -1;
  bool open_ = false;
};

class CCore_File::Impl : public _AppleCoreFileImpl {
 public:
  // The underscored methods do not lock. These wrappers do, and code that already holds the mutex
  // calls the underscored ones directly.
  bool Read(void* buffer, uint64_t size, uint64_t& count) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return _Read(buffer, size, count);
  }
  // Positioned reads leave the shared position alone and so need no lock:
  // threads reading one document's file never queue behind each other's
  // read (which may sleep on a page fault or the disk).
  bool Read_From(void* buffer, uint64_t size, int64_t offset, uint64_t& count) {
    count = 0;
    if (fd_ < 0 || offset < 0) return false;
    // pread does not advance a position, so the bytes already read are added to the offset: after
    // 30 bytes from offset 100, the next request starts at 130.
    return ReadWhole(buffer, size, count, [this, offset](uint8_t* to, uint64_t want, uint64_t done) {
      return ::pread(fd_, to, want, off_t(offset) + off_t(done));
    });
  }
  bool Write(const void* data, uint64_t size, uint64_t& count) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return _Write(data, size, count);
  }
  bool Set_File_Pos(int64_t offset) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return _Set_File_Pos(offset);
  }

  std::recursive_mutex mutex;
};

CCore_File::CCore_File() : impl_(std::make_shared<Impl>()) {}

bool CCore_File::Create(const std::wstring& path) {
  impl_->SetPath(path);
  return impl_->_Create();
}

bool CCore_File::CreateExclusive(const std::wstring& path) {
  impl_->SetPath(path);
  return impl_->_CreateExclusive();
}

// The path is kept even if opening fails, so GetFilePath and Size then refer to the new path.
bool CCore_File::Open(const std::wstring& path, bool readOnly) {
  impl_->SetPath(path);
  return impl_->_Open(readOnly);
}

bool CCore_File::Re_Open(bool readOnly) { return impl_->_Re_Open(readOnly); }

void CCore_File::Close() { impl_->_Close(true); }

bool CCore_File::Valid() const { return impl_->open_ && impl_->fd_ >= 0; }

// Reaching the end of the file is not a failure, so a caller that needs all the bytes must compare
// count with size.
bool CCore_File::Read(void* buffer, uint64_t size, uint64_t& count) {
  return impl_->Read(buffer, size, count);
}

bool CCore_File::Read(void* buffer, uint64_t size) {
  uint64_t count = 0;
  return impl_->Read(buffer, size, count);
}

bool CCore_File::Read_From(void* buffer, uint64_t size, int64_t offset, uint64_t& count) {
  return impl_->Read_From(buffer, size, offset, count);
}

bool CCore_File::Write(const void* data, uint64_t size, uint64_t& count) {
  return impl_->Write(data, size, count);
}

bool CCore_File::Write(const void* data, uint64_t size) {
  uint64_t count = 0;
  return impl_->Write(data, size, count) && count == size;
}

// Writes the characters as they lie in memory, with no encoding conversion or terminator: with a
// 4-byte wchar_t, three characters make 12 bytes.
bool CCore_File::Write(const std::wstring& text) {
  return Write(text.data(), text.size() * sizeof(wchar_t));
}

// Copies the bytes from start up to but not including end to the given offset. The source is read
// with Read_From, so its own position does not move. An empty range succeeds without writing.
bool CCore_File::Write(int64_t offset, CCore_File& source, int64_t start, int64_t end) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  if (!impl_->_Set_File_Pos(offset)) return false;
  uint8_t block[kCopyBlock];
  while (start != end) {
    if (start > end) return false;
    uint64_t got = 0;
    if (!source.Read_From(block, kCopyBlock, start, got)) return false;
    // The source ended before end was reached; without this check the loop would never finish.
    if (got == 0) return false;
    // The last block is cut to the range: for 0 to 5000, the second pass writes 904 bytes even if
    // 4096 were read.
    if (int64_t(got) > end - start) got = uint64_t(end - start);
    uint64_t written = 0;
    if (!impl_->_Write(block, got, written) || written != got) return false;
    start += int64_t(got);
  }
  return true;
}

bool CCore_File::Set_File_Pos(int64_t offset) { return impl_->Set_File_Pos(offset); }

// Asks the file system by path, so the file need not be open. A missing file gives 0, just like an
// empty one.
int64_t CCore_File::Size() const {
  struct stat st {};
  if (impl_->path_.empty() || ::stat(impl_->path_.c_str(), &st) != 0) return 0;
  return int64_t(st.st_size);
}

// The current position becomes the file's length. After 3 bytes are written from the start of a
// 10-byte file, this leaves 3.
bool CCore_File::Shrink_File() {
  const int fd = impl_->fd_;
  if (fd < 0) return false;
  const off_t pos = ::lseek(fd, 0, SEEK_CUR);
  return pos >= 0 && ::ftruncate(fd, pos) == 0;
}

bool CCore_File::Sync() { return impl_->fd_ >= 0 && ::fsync(impl_->fd_) == 0; }

bool CCore_File::CopyFrom(CCore_File& source) {
  // Both positions move: readers of either handle wait, as they do for any
  // positioned read.
  std::scoped_lock lock(source.impl_->mutex, impl_->mutex);
  const int src = source.impl_->fd_;
  const int dst = impl_->fd_;
  if (src < 0 || dst < 0) return false;
  // The length is found by seeking to the end, with the source's position put back afterwards.
  // After a successful copy both positions stand at the end.
  const off_t here = ::lseek(src, 0, SEEK_CUR);
  if (here < 0) return false;
  const off_t begin = ::lseek(src, 0, SEEK_SET);
  const off_t end = ::lseek(src, 0, SEEK_END);
  if (begin < 0 || end < 0 || ::lseek(src, here, SEEK_SET) < 0) return false;
  const uint64_t length = uint64_t(end - begin);
  // Setting the length first drops any longer old content of the destination.
  if (::ftruncate(dst, off_t(length)) != 0) return false;
  if (::lseek(dst, 0, SEEK_SET) != 0 || ::lseek(src, 0, SEEK_SET) != 0) return false;
  uint8_t block[kCopyBlock];
  for (uint64_t done = 0; done < length;) {
    const uint64_t want = std::min<uint64_t>(kCopyBlock, length - done);
    uint64_t got = 0, put = 0;
    // Less than the measured length means the source shrank during the copy, which is treated as a
    // failure.
    if (!source.impl_->_Read(block, want, got) || got != want) return false;
    if (!impl_->_Write(block, got, put) || put != got) return false;
    done += got;
  }
  return true;
}

bool CCore_File::Copy(const std::wstring& destPath) const {
  try {
    const std::filesystem::path from(impl_->path_);
    const std::filesystem::path to(WideCharToMultiByteWrapper(destPath));
    std::error_code ec;
    // Copying a file onto itself counts as done. Any other existing destination is left untouched:
    // copy_file throws for it, and the result is false.
    if (std::filesystem::equivalent(from, to, ec) && !ec) return true;
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::none);
  } catch (const std::exception&) {
    return false;
  }
}

// Descriptor, paths and mutex change hands together, so open files stay open under the other
// object.
void CCore_File::Swap(CCore_File& other) { impl_.swap(other.impl_); }

const std::wstring& CCore_File::GetFilePath() const { return impl_->widePath; }

tm CCore_File::GetCreationDate() const {
  tm out {};
  if (!_GetFileCreationDate(impl_->path_, out)) out = tm{};
  return out;
}

tm CCore_File::GetModificationDate() const {
  tm out {};
  try {
    _GetFileModificationDate(impl_->path_, out);
  } catch (const std::exception&) {
    out = tm{};
  }
  return out;
}

// A path that does not exist gives false, although the file system reports no error for it.
bool CCore_File::Delete(const std::wstring& path) {
  std::error_code ec;
  return std::filesystem::remove(std::filesystem::path(WideCharToMultiByteWrapper(path)), ec) && !ec;
}

// Only composes a name and creates nothing; CreateExclusive can then claim it. The extension may
// come with or without its dot: "tmp" and ".tmp" give the same ending.
std::wstring CCore_File::GetUniqueTempFilePath(const std::wstring& extension,
                                               const std::wstring& folder) {
  std::wstring path = folder.empty() ? GetLibraryTempFolder() : folder;
  if (path.empty() || path.back() != L'/') path += L'/';
  path += SLGuid::_GenerateW();
  if (!extension.empty()) {
    if (extension.front() != L'.') path += L'.';
    path += extension;
  }
  return path;
}

}  // namespace Core
