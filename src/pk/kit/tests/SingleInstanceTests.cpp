// One instance per user: a second start (pk-demo windows FILE…) hands its
// files to this process over the private socket; damaged, foreign and
// oversized messages are ignored.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "pk/Foundation.h"
#include "pk/Responder.h"
#include "pk/SingleInstance.h"
#include "pk/TestDriver.h"

namespace fs = std::filesystem;
using namespace pk;

namespace {

// Makes the test process the first instance in a private runtime directory, plays the other starts
// against it, and checks which files come out. Bytes arrive on a Unix socket, through the real
// demo tool or SendRaw, the run loop reads them, and the paths accepted reach this delegate, which
// records them in order and checks that it is called on the main thread. The claim, the log sink
// and the directory belong to the whole process and outlast a single test. A test that needs the
// socket for itself must therefore release the claim first.
struct Opener : Responder, ApplicationDelegate {
  std::vector<std::string> opened;
  bool ApplicationOpenFile(Application*, const std::string& path) override {
    EXPECT_TRUE(IsMainThread());
    opened.push_back(path);
    return true;
  }
};

// Lines caught by the log sink. It is global because the sink is set once for the suite, while
// fixture objects come and go with the tests.
std::vector<std::string> gLog;

class Instance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::UseOffscreenPlatform();
    // The process id keeps test processes running at the same time out of each other's sockets.
    runtime = fs::path(::testing::TempDir()) / ("pk-instance-" + std::to_string(getpid()));
    fs::remove_all(runtime);
    fs::create_directories(runtime);
    // The XDG rules ask for a runtime directory that its owner alone can enter.
    fs::permissions(runtime, fs::perms::owner_all);
    // Set before the first claim. Child processes inherit it, so the demo tool looks for the
    // socket in the same directory.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    SetLogSink([](const std::string& line) { gLog.push_back(line); });
  }
  static void TearDownTestSuite() {
    // The claim is given up while its directory still exists; the directory goes afterwards.
    SingleInstance::Release();
    SetLogSink(nullptr);
    fs::remove_all(runtime);
  }
  void SetUp() override {
    Application::Shared()->SetDelegate(&opener);
    gLog.clear();
    // The files have to exist on disk, since a path to a missing file is not opened.
    for (const char* name : {"one.pdf", "two words.pdf"}) std::ofstream(runtime / name) << "%PDF-1.4\n";
  }
  void TearDown() override { Application::Shared()->SetDelegate(nullptr); }

  // Sends raw bytes as a client would, letting the loop serve meanwhile.
  static void SendRaw(const std::string& bytes, bool closeAfter = true) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = SingleInstance::SocketPath();
    // The address was zeroed, so the copied path stays terminated as long as it is shorter than
    // sun_path.
    std::memcpy(addr.sun_path, path.data(), path.size());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    size_t done = 0;
    while (done < bytes.size()) {
      // This same thread runs the loop that reads the other end, so a blocking send of a large
      // message could wait for ever once the socket's buffer is full. MSG_NOSIGNAL turns a
      // connection closed early into an error instead of a SIGPIPE that ends the process.
      const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) done += size_t(n);
      else if (n < 0 && errno != EAGAIN) break;
      test::ProcessUntil([] { return true; }, 1);
      test::RunUntilIdle();
    }
    // The condition is never true, so the loop runs for the whole wait. It does so once before the
    // close, to read the bytes, and once after it, because a message cut short is known only by
    // the end of the stream.
    test::ProcessUntil([] { return false; }, 20);
    if (closeAfter) close(fd);
    test::ProcessUntil([] { return false; }, 20);
  }
  static std::string Demo() { return (fs::canonical("/proc/self/exe").parent_path() / "../bin/pk-demo").string(); }

  static fs::path runtime;
  Opener opener;
};
fs::path Instance::runtime;

TEST_F(Instance, ASecondStartHandsItsFilesOverInOrder) {
  // A socket left by a crashed instance: bound, never listened on.
  const std::string path = (runtime / "orlopdf.socket").string();
  {
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    // Binding creates the socket file and closing does not remove it. A later bind to the same
    // path fails until the file is unlinked, which the claim below has to cope with.
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(stale);
  }
  ASSERT_EQ(SingleInstance::Claim({}), InstanceClaim::First);
  ASSERT_TRUE(SingleInstance::Listening());
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // Access for the owner alone keeps other users from connecting.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Relative names are made absolute by the second start, in its folder.
  const std::string oldCwd = fs::current_path();
  fs::current_path(runtime);
  std::string out;
  // The tool talks to this very process, so the loop must keep serving while the tool runs.
  const int rc = test::RunToolServing({Demo(), "windows", "two words.pdf", (runtime / "one.pdf").string()}, &out);
  fs::current_path(oldCwd);
  EXPECT_EQ(rc, 0) << out;
  ASSERT_TRUE(test::ProcessUntil([&] { return opener.opened.size() >= 2; }, 400));
  EXPECT_EQ(opener.opened,
            (std::vector<std::string>{(runtime / "two words.pdf").string(), (runtime / "one.pdf").string()}));
}

// Another start that has bound the socket and not yet listened on it: this
// start waits for that one's claim to end and hands its files over, rather
// than take the socket for a crashed instance's and run as well.
TEST_F(Instance, AStartRacingAnotherThatHasBoundButNotListenedHandsOver) {
  // An earlier test may have left this process as the first instance; here it has to be the later
  // start.
  SingleInstance::Release();
  const std::string path = (runtime / "orlopdf.socket").string();
  const int lock = open((runtime / "orlopdf.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  // A flock belongs to the open file description, so it also holds off a claim in this same
  // process that opens the lock file for itself.
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  const int other = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  const std::string file = (runtime / "one.pdf").string();
  // The claim blocks until the other side answers, so it runs on its own thread while this one
  // plays the other instance.
  auto claim = std::async(std::launch::async, [&file] { return SingleInstance::Claim({file}); });
  // The racing start is still at its look when the other one listens.
  ASSERT_EQ(claim.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // Listening comes before the lock is dropped, so that the waiting start finds a live socket as
  // soon as it gets on.
  ASSERT_EQ(listen(other, 1), 0);
  close(lock);
  pollfd waiting{other, POLLIN, 0};
  constexpr int kConnectWaitMs = 10000;
  // The bounded wait makes a start that fails to connect a test failure instead of a hang in
  // accept.
  ASSERT_EQ(poll(&waiting, 1, kConnectWaitMs), 1) << "the racing start never connected";
  const int peer = accept(other, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  std::string message;
  char buf[256];
  // Each path ends in a zero byte and one more ends the list, so two in a row mark the end. A
  // stream may deliver the message in pieces, hence the loop.
  while (message.size() < 2 || message.compare(message.size() - 2, 2, std::string(2, '\0')) != 0) {
    const ssize_t n = recv(peer, buf, sizeof buf, 0);
    if (n <= 0) break;
    message.append(buf, size_t(n));
  }
  // The claim counts its files as handed over once it has this answer.
  send(peer, "OK\n", 3, MSG_NOSIGNAL);
  EXPECT_EQ(claim.get(), InstanceClaim::HandedOver);
  EXPECT_NE(message.find(file), std::string::npos);
  EXPECT_FALSE(SingleInstance::Listening());
  close(peer);
  close(other);
  unlink(path.c_str());
}

TEST_F(Instance, BadMessagesAreIgnoredWithOneLogLine) {
  // Claims again, as the test before this one released the socket; it also lets this test run
  // alone.
  ASSERT_EQ(SingleInstance::Claim({}), InstanceClaim::First);
  const std::string header = "ORLOPDF-OPEN 1\n";
  const std::string good = (runtime / "one.pdf").string();
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> opened;
  };
  // A bad path costs only itself: in the first case the relative name is dropped and the absolute
  // one after it still opens. A missing end, a foreign header or a size over the limits opens
  // nothing.
  const std::vector<Case> cases = {
      {"relative", header + "one.pdf" + std::string(1, '\0') + good + std::string(2, '\0'), {good}},
      {"missing", header + (runtime / "gone.pdf").string() + std::string(2, '\0'), {}},
      {"truncated", header + good, {}},
      {"not ours", "GET / HTTP/1.0\r\n" + std::string(2, '\0'), {}},
      {"huge", header + std::string(kMaxForwardedMessageBytes + 10, 'x'), {}},
      {"long path", header + "/" + std::string(kMaxForwardedPathBytes + 1, 'p') + std::string(2, '\0'), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    opener.opened.clear();
    gLog.clear();
    SendRaw(c.bytes);
    EXPECT_EQ(opener.opened, c.opened);
    // One line for each message, also where part of it was accepted.
    EXPECT_EQ(gLog.size(), 1u);
  }
  // The listener is still there for a good message.
  opener.opened.clear();
  SendRaw(header + good + std::string(2, '\0'));
  EXPECT_EQ(opener.opened, (std::vector<std::string>{good}));
}

}  // namespace
