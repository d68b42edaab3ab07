#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace signing {

namespace {

constexpr std::size_t kChunk = 65536;

// A descriptor open for reading on a regular file, or -1.
int OpenRegularFile(const std::string& path) {
  if (path.empty()) return -1;
  // O_NONBLOCK: a FIFO would otherwise wait here for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

ReadOutcome ReadRegularFile(const std::string& path, const std::function<bool(const char*, std::size_t)>& take) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return ReadOutcome::kCannotOpen;
  ReadOutcome outcome = ReadOutcome::kRead;
  char buffer[kChunk];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      outcome = ReadOutcome::kReadFailed;
      break;
    }
    if (n == 0) break;
    if (!take(buffer, static_cast<std::size_t>(n))) {
      outcome = ReadOutcome::kStopped;
      break;
    }
  }
  ::close(fd);
  return outcome;
}

}  // namespace signing
