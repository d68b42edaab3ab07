// Whether the X server of DISPLAY answers, asked before the windowing
// library is started: it ends the program without a word when it cannot
// connect.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "pk/Screen.h"

namespace pk {

namespace {

// Connects fd to the address within the wait; false when that failed.
bool ConnectWithin(int fd, const sockaddr* address, socklen_t length) {
  // The longest wait for one address, so a host with several addresses can take a multiple of it.
  constexpr int kWaitMs = 3000;
  const int flags = fcntl(fd, F_GETFL, 0);
  // Without O_NONBLOCK, connect itself could block far longer than the wait.
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  if (connect(fd, address, length) == 0) return true;
  if (errno != EINPROGRESS) return false;
  pollfd p{fd, POLLOUT, 0};
  if (poll(&p, 1, kWaitMs) != 1) return false;
  int error = 0;
  socklen_t size = sizeof error;
  // poll also reports a refused connection as ready; SO_ERROR tells success from failure.
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool ReachUnixSocket(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  // Leaves room for one extra byte: the leading NUL of an abstract name or the closing NUL of a
  // path.
  if (path.size() + offset >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  // In an abstract name each byte counts, so no closing NUL is included. For display 0 the path
  // has 17 characters: both forms add one byte to it, at the front or at the end.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
  const bool ok = ConnectWithin(fd, reinterpret_cast<const sockaddr*>(&address), length);
  close(fd);
  return ok;
}

bool ReachTcp(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool ok = false;
  for (addrinfo* a = found; a && !ok; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) continue;
    ok = ConnectWithin(fd, a->ai_addr, a->ai_addrlen);
    close(fd);
  }
  freeaddrinfo(found);
  return ok;
}

}  // namespace

bool DisplayReachable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* display = std::getenv("DISPLAY");
  // The question matters just when X would be picked through DISPLAY; otherwise the windowing
  // library is left to decide.
  if ((platform && *platform) || (wayland && *wayland) || !display || !*display) return true;
  constexpr int kFirstTcpPort = 6000;
  constexpr int kLargestDisplay = 65535 - kFirstTcpPort;
  const std::string text = display;
  // The last colon, since a host may itself contain colons, as an IPv6 address does.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = text.substr(0, colon);
  int number = -1;
  try {
    std::size_t used = 0;
    // stoi stops at the first non-digit, so ":0.1" gives display 0 and the screen number is
    // ignored.
    number = std::stoi(text.substr(colon + 1), &used);
  } catch (const std::exception&) {
    return false;
  }
  if (number < 0 || number > kLargestDisplay) return false;
  if (host.empty() || host == "unix") {
    const std::string socketPath = "/tmp/.X11-unix/X" + std::to_string(number);
    return ReachUnixSocket(socketPath, true) || ReachUnixSocket(socketPath, false);
  }
  // "localhost:10.0" leads to port 6010; the limit on number above keeps the sum within 65535.
  return ReachTcp(host, kFirstTcpPort + number);
}

}  // namespace pk
