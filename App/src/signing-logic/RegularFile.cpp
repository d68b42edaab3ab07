/*
 * Reads a named file in chunks of up to 65536 bytes and passes each to a callback, once the opened
 * descriptor has proved to be a regular file. The overload that fills a string builds on the
 * callback one and uses the callback's refusal as its size limit.
 */
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support-proxy/conv.h"

namespace signing {

namespace {

constexpr std::size_t kChunk = 65536;
constexpr std::size_t kMaxPathChars = 65535;

// A descriptor open for reading on a regular file, or -1.
int OpenRegularFile(const std::string& path) {
  if (path.empty()) return -1;
  // O_NONBLOCK: a FIFO would otherwise wait here for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  // The check is made on the descriptor, not the path, so the file examined is the one read even
  // if the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string NarrowPath(const std::wstring& path) {
  return conv::details::w2a_conv(path.c_str(), std::min(path.size(), kMaxPathChars)).str();
}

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

ReadOutcome ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string* out) {
  out->clear();
  const ReadOutcome outcome = ReadRegularFile(path, [&](const char* chunk, std::size_t n) {
    // The subtraction cannot wrap, since out never grows past maxBytes: with maxBytes 100000 and
    // 65536 bytes held, a chunk of 34464 still fits and one of 34465 stops the read.
    if (n > maxBytes - out->size()) return false;
    out->append(chunk, n);
    return true;
  });
  if (outcome != ReadOutcome::kRead) out->clear();
  return outcome;
}

}  // namespace signing
