/*
 * Lets a later start of the program pass its file paths to the instance already running, over a
 * Unix socket in the user's runtime folder. Claim takes a file lock and tries HandOver; when
 * nobody listens it binds the socket through Listen and reports itself as the first. From then on
 * Qt socket notifiers drive the work: AcceptAll takes connections, ReadFrom gathers bytes until
 * Complete, ParseMessage splits them and Deliver opens the files. The shared state is gServer,
 * null until Listen succeeds and again after Release, which is why the callbacks test it first.
 */
#include "pk/SingleInstance.h"

#include <QSocketNotifier>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "pk/Foundation.h"
#include "pk/Responder.h"

namespace pk {

namespace {

constexpr const char kSocketName[] = "orlopdf.socket";
// Held while a start looks for the running instance and binds the socket.
constexpr const char kClaimLockName[] = "orlopdf.lock";
// A message: this line, then each path followed by a NUL, then one more NUL.
constexpr const char kHeader[] = "ORLOPDF-OPEN 1\n";
constexpr const char kAccepted[] = "OK\n";
// The size without the terminating NUL: sent along, that NUL would read as the end of a path.
constexpr size_t kHeaderBytes = sizeof kHeader - 1;
constexpr size_t kAcceptedBytes = sizeof kAccepted - 1;
// How long a second start waits for the first to answer.
constexpr int kAnswerWaitMs = 5000;
constexpr mode_t kSocketMode = 0600;
constexpr mode_t kPrivateFolderMode = 0700;

struct Connection {
  int fd = -1;
  std::unique_ptr<QSocketNotifier> notifier;
  std::string received;
};

struct Server {
  int fd = -1;
  std::string path;
  std::unique_ptr<QSocketNotifier> notifier;
  // Keyed by descriptor. Drop must remove an entry when it closes its descriptor, because the
  // system soon hands out the same number again.
  std::map<int, std::unique_ptr<Connection>> connections;
};
Server* gServer = nullptr;

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // The path must leave room for a closing NUL. With the 108 bytes of sun_path on Linux, 107 is
  // the longest that passes.
  if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.data(), path.size());
  return true;
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a vanished peer into an
// error return instead of a SIGPIPE that would end the process.
bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The peer must be this user.
bool PeerIsUs(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

void Drop(int fd) {
  if (!gServer) return;
  auto it = gServer->connections.find(fd);
  if (it == gServer->connections.end()) return;
  it->second->notifier->setEnabled(false);
  // The notifier is deleted later: this runs inside its own signal.
  it->second->notifier.release()->deleteLater();
  close(fd);
  gServer->connections.erase(it);
}

// Parses a whole message; false when it is not one.
bool ParseMessage(const std::string& m, std::vector<std::string>* paths) {
  if (m.compare(0, kHeaderBytes, kHeader) != 0) return false;
  size_t at = kHeaderBytes;
  while (at < m.size()) {
    const size_t end = m.find('\0', at);
    if (end == std::string::npos) return false;
    if (end == at) return end + 1 == m.size();  // the closing NUL ends the message
    if (end - at > kMaxForwardedPathBytes || paths->size() >= kMaxForwardedPaths) return false;
    paths->push_back(m.substr(at, end - at));
    at = end + 1;
  }
  return false;
}

// Two NULs at the end close a message, or a single one straight after the header. A lone NUL after
// a path only ends that path, so reading goes on.
bool Complete(const std::string& m) {
  return m.size() > kHeaderBytes && m.back() == '\0' &&
         (m.size() == kHeaderBytes + 1 || m[m.size() - 2] == '\0');
}

void Deliver(const std::vector<std::string>& paths) {
  Application* app = Application::Shared();
  for (const auto& path : paths) {
    struct stat st {};
    if (path.empty() || path[0] != '/') {
      Log("pk: a forwarded path that is not absolute is ignored");
      continue;
    }
    if (stat(path.c_str(), &st) != 0) {
      Log("pk: a forwarded file that does not exist is ignored");
      continue;
    }
    app->OpenFile(path);
  }
}

// Runs when the descriptor has data and reads until the message is complete, the peer is gone or
// nothing is left for now. What came so far stays in the connection for the next signal. Drop
// destroys the connection, so c must not be touched after it.
void ReadFrom(int fd) {
  if (!gServer) return;
  auto it = gServer->connections.find(fd);
  if (it == gServer->connections.end()) return;
  Connection& c = *it->second;
  char buf[8192];
  for (;;) {
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      if (c.received.size() + size_t(n) > kMaxForwardedMessageBytes) {
        Log("pk: a forwarding message larger than 1 MiB is ignored");
        Drop(fd);
        return;
      }
      c.received.append(buf, size_t(n));
      if (Complete(c.received)) {
        std::vector<std::string> paths;
        const bool ok = ParseMessage(c.received, &paths);
        if (ok) SendAll(fd, kAccepted);
        // The answer goes out and the connection closes before any file opens, so the other start
        // does not spend its waiting time on our loading.
        Drop(fd);
        if (ok)
          Deliver(paths);
        else
          Log("pk: a malformed forwarding message is ignored");
        return;
      }
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    // The peer went before the message ended.
    if (!c.received.empty()) Log("pk: a truncated forwarding message is ignored");
    Drop(fd);
    return;
  }
}

void AcceptAll() {
  if (!gServer) return;
  // One signal can stand for several waiting connections. The listening socket does not block, so
  // accept4 fails once the queue is empty and the loop ends.
  for (;;) {
    const int fd = accept4(gServer->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (!PeerIsUs(fd)) {
      Log("pk: a forwarding connection of another user is refused");
      close(fd);
      continue;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    // Captures the number, not the Connection: ReadFrom looks it up again and finds nothing if it
    // was dropped meanwhile.
    QObject::connect(c->notifier.get(), &QSocketNotifier::activated, [fd] { ReadFrom(fd); });
    gServer->connections[fd] = std::move(c);
  }
}

// The runtime folder must be ours and private, or nobody listens there.
std::string RuntimeFolder() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || dir[0] != '/') return {};
  struct stat st {};
  if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 0777) != kPrivateFolderMode)
    return {};
  return dir;
}

// Hands the paths to the instance listening on the path: true once it said
// it took them.
bool HandOver(const std::string& path, const std::vector<std::string>& paths, bool* refused) {
  *refused = false;
  sockaddr_un addr{};
  if (!FillAddress(path, &addr)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    *refused = errno == ECONNREFUSED || errno == ENOENT;
    close(fd);
    return false;
  }
  std::string message(kHeader);
  for (const auto& p : paths) {
    std::error_code ec;
    // Made absolute here because the running instance may have another working folder, and Deliver
    // ignores relative paths. From /tmp, "x/../a.pdf" is sent as "/tmp/a.pdf".
    std::string full = std::filesystem::absolute(p, ec).lexically_normal().string();
    if (ec || full.empty() || full.find('\0') != std::string::npos) continue;
    message += full;
    message += '\0';
  }
  message += '\0';
  bool ok = SendAll(fd, message);
  std::string answer;
  while (ok && answer.size() < kAcceptedBytes) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kAnswerWaitMs) <= 0) break;
    char buf[8];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, size_t(n));
  }
  close(fd);
  return ok && answer.compare(0, kAcceptedBytes, kAccepted) == 0;
}

// Sets gServer only once bind, chmod and listen have all succeeded, so a non-null gServer means
// the socket is listening.
bool Listen(const std::string& path) {
  sockaddr_un addr{};
  if (!FillAddress(path, &addr)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || chmod(path.c_str(), kSocketMode) != 0 ||
      listen(fd, SOMAXCONN) != 0) {
    close(fd);
    return false;
  }
  gServer = new Server();
  gServer->fd = fd;
  gServer->path = path;
  gServer->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(gServer->notifier.get(), &QSocketNotifier::activated, [] { AcceptAll(); });
  return true;
}

}  // namespace

std::string SingleInstance::SocketPath() {
  const std::string dir = RuntimeFolder();
  return dir.empty() ? std::string() : dir + "/" + kSocketName;
}

bool SingleInstance::Listening() { return gServer != nullptr; }

// First leaves the paths for the caller to open; HandedOver means the running instance has
// confirmed them. First is also the answer when no socket can be used, so a failure here does not
// keep the program from starting.
InstanceClaim SingleInstance::Claim(const std::vector<std::string>& paths) {
  if (gServer) return InstanceClaim::First;
  Application::Shared();
  const std::string path = SocketPath();
  if (path.empty()) {
    Log("pk: no private XDG_RUNTIME_DIR: this instance runs alone");
    return InstanceClaim::First;
  }
  // Starts at the same moment take turns: otherwise one could find the
  // other's socket bound but not yet listening, take it for a crashed
  // instance's and remove it, and both would run.
  struct ClaimLock {
    int fd;
    explicit ClaimLock(const std::string& file) : fd(open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kSocketMode)) {
      if (fd >= 0) {
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
      }
    }
    ~ClaimLock() {
      if (fd >= 0) close(fd);
    }
  } lock(RuntimeFolder() + "/" + kClaimLockName);
  // Two tries: a start racing this one may bind between our look and ours.
  constexpr int kTries = 2;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    bool refused = false;
    if (HandOver(path, paths, &refused)) return InstanceClaim::HandedOver;
    struct stat st {};
    // Only a refused connection lets the file go, and only if it is a socket. An instance that
    // accepted but stayed silent keeps its socket.
    if (refused && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      // Nobody listens: the socket of an instance that crashed.
      unlink(path.c_str());
    } else if (!refused && lstat(path.c_str(), &st) == 0) {
      Log("pk: the running instance did not answer: this instance runs alone");
      return InstanceClaim::First;
    }
    if (Listen(path)) return InstanceClaim::First;
  }
  Log("pk: cannot listen on the instance socket: this instance runs alone");
  return InstanceClaim::First;
}

void SingleInstance::Release() {
  if (!gServer) return;
  std::vector<int> fds;
  // The descriptors are copied first because Drop erases from the map this loop walks.
  for (const auto& [fd, c] : gServer->connections) fds.push_back(fd);
  for (int fd : fds) Drop(fd);
  gServer->notifier.reset();
  close(gServer->fd);
  unlink(gServer->path.c_str());
  delete gServer;
  gServer = nullptr;
}

}  // namespace pk
