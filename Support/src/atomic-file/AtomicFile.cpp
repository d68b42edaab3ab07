/*
 * Reads files whole and replaces them through a temporary file, using POSIX descriptors directly.
 * WriteAtomically finishes, syncs and closes the new text under the temporary name before the
 * rename puts it at the destination, then syncs the folder. The temporary name has to lie on the
 * same file system as the destination, because rename cannot cross file systems. MoveAside takes a
 * file out of the way by renaming it, trying numbered names until one is free.
 */
#include "atomic-file/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace atomic_file {

namespace {

constexpr int kMaxAsideAttempts = 1000;
constexpr std::size_t kReadChunk = 65536;

// A single write may take only part of the text: of 10 bytes, 6 may go first, and the next round
// starts at offset 6 with 4 left. An interrupted call is repeated, and empty text succeeds without
// a write.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int ReadWholeFile(const std::string& path, std::string* out, std::size_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : (errno ? errno : EINVAL);
    ::close(fd);
    return err;
  }
  out->clear();
  char buf[kReadChunk];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    // The room left is compared, not the sum, so nothing can wrap: this test keeps out->size() at
    // or below maxBytes. With a limit of 100 and 90 bytes held, a read of 10 is accepted and one
    // of 11 gives EFBIG.
    if (static_cast<std::size_t>(n) > maxBytes - out->size()) {
      ::close(fd);
      out->clear();
      return EFBIG;
    }
    out->append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return 0;
}

WriteResult WriteAtomically(const std::string& folder, const std::string& path, const std::string& temporary,
                            const std::string& text) {
  WriteResult result;
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 && errno == ENOENT) ::mkdir(folder.c_str(), 0700);
  // O_EXCL makes an existing temporary file an error. That return comes before the unlink below,
  // so a file this call did not create stays in place.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    result.error = errno;
    result.failedPath = temporary;
    return result;
  }
  // fchmod sets the exact mode whatever the umask is. The sync has to come before the rename, or
  // the new name could reach the disk ahead of its contents.
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  int err = ok ? 0 : errno;
  // A close error counts only when the earlier steps succeeded, so err keeps the first failure.
  if (::close(fd) != 0 && ok) ok = false, err = errno;
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) ok = false, err = errno;
  if (!ok) {
    ::unlink(temporary.c_str());
    result.error = err;
    result.failedPath = path;
    return result;
  }
  // The rename itself reaches the disk with the folder.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  result.ok = true;
  return result;
}

bool MoveAside(const std::string& path, std::string* movedTo) {
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  struct tm tm {};
  if (::gmtime_r(&now, &tm)) std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  for (int n = 0; n < kMaxAsideAttempts; ++n) {
    std::string candidate = path + ".damaged-" + stamp;
    // The first try has no number; if that name is taken, the following ones end in -1, -2 and so
    // on.
    if (n) candidate.append("-").append(std::to_string(n));
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
      *movedTo = std::move(candidate);
      return true;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename.
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) == 0) continue;
    if (::rename(path.c_str(), candidate.c_str()) != 0) return false;
    *movedTo = std::move(candidate);
    return true;
  }
  return false;
}

}  // namespace atomic_file
