// OrloPDF [OPTION]... [FILE]...: the application. --help and --version
// answer without a display. Otherwise the application's delegate brings the
// program up in order, each file opens as the desktop's open-file request
// (in a window of its own; a file that does not open gets a box naming it
// and the reason, also on standard error), and the program runs until it
// quits or its last window closes: exit status 1 when a given file did not
// open or the start failed, else 0; 1 as well without a display. While it
// runs, a second start hands its files to it and ends with 0.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "AppDelegate.h"
#include "CommandLine.h"
#include "pk/Screen.h"
#include "pk/SingleInstance.h"

namespace {

constexpr int kExitFailed = 1;

// Connects fd to the address within the wait; false when that failed.
bool ConnectWithin(int fd, const sockaddr* address, socklen_t length) {
  constexpr int kWaitMs = 3000;
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  if (connect(fd, address, length) == 0) return true;
  if (errno != EINPROGRESS) return false;
  pollfd p{fd, POLLOUT, 0};
  if (poll(&p, 1, kWaitMs) != 1) return false;
  int error = 0;
  socklen_t size = sizeof error;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool ReachUnixSocket(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  if (path.size() + offset >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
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

// Whether the X server that DISPLAY names ([host]:number[.screen]) takes
// connections: the windowing library ends the program without a word it
// can catch when it cannot connect. Displays it reaches another way (a
// platform chosen by QT_QPA_PLATFORM, Wayland) are taken as they come.
bool XDisplayReachable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* display = std::getenv("DISPLAY");
  if ((platform && *platform) || (wayland && *wayland) || !display || !*display) return true;
  constexpr int kFirstTcpPort = 6000;
  constexpr int kLargestDisplay = 65535 - kFirstTcpPort;
  const std::string text = display;
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = text.substr(0, colon);
  int number = -1;
  try {
    std::size_t used = 0;
    number = std::stoi(text.substr(colon + 1), &used);
  } catch (const std::exception&) {
    return false;
  }
  if (number < 0 || number > kLargestDisplay) return false;
  if (host.empty() || host == "unix") {
    const std::string socketPath = "/tmp/.X11-unix/X" + std::to_string(number);
    return ReachUnixSocket(socketPath, true) || ReachUnixSocket(socketPath, false);
  }
  return ReachTcp(host, kFirstTcpPort + number);
}

}  // namespace

int main(int argc, char** argv) {
  const app::CommandLine line = app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case app::CommandLine::Action::kHelp:
      std::fputs(app::UsageText().c_str(), stdout);
      return AppDelegate::kExitOk;
    case app::CommandLine::Action::kVersion:
      std::fputs(app::VersionText().c_str(), stdout);
      return AppDelegate::kExitOk;
    case app::CommandLine::Action::kBadUsage:
      std::fputs(line.error.c_str(), stderr);
      return app::kExitUsage;
    case app::CommandLine::Action::kRun:
      break;
  }
  if (!pk::HasDesktop()) {
    std::fprintf(stderr, "OrloPDF: no display to show windows on (DISPLAY is not set)\n");
    return kExitFailed;
  }
  if (!XDisplayReachable()) {
    std::fprintf(stderr, "OrloPDF: cannot connect to the display \"%s\"\n", std::getenv("DISPLAY"));
    return kExitFailed;
  }
  // A running instance takes the files over; this one has nothing to do.
  if (pk::SingleInstance::Claim(line.files) == pk::InstanceClaim::HandedOver) return AppDelegate::kExitOk;
  pk::Application* shared = pk::Application::Shared();
  AppDelegate delegate;
  shared->SetDelegate(&delegate);
  shared->FinishLaunching();
  if (delegate.LaunchFailed()) {
    // Without a window or a menu nothing could end the program.
    delegate.deinitialize();
    shared->SetDelegate(nullptr);
    return kExitFailed;
  }
  for (const std::string& file : line.files) shared->OpenFile(file);
  shared->Run();
  shared->SetDelegate(nullptr);
  return delegate.ExitStatus();
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt6\nleak:libEGL\nleak:libGLX\nleak:dri\n";
}
