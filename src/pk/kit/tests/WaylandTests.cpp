// A window on Wayland: weston 10 headless at scale 2, started by the test
// with a runtime folder of its own; the window maps at ratio 2 and the
// compositor's screenshot shows its colour over twice its size in points.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pk/Graphics.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"

extern char** environ;
namespace fs = std::filesystem;
using namespace pk;

namespace {

constexpr uint32_t kFill = 0xFF8C929Bu;
constexpr int kScale = 2;
constexpr Size kContent{100, 60};
constexpr int kStartWaitRounds = 1000;
constexpr useconds_t kStartPause = 5000;

struct Filled : View {
  using View::View;
  void DrawRect(const Rect&) override {
    GraphicsContext::Current()->SetFillColor(Color::FromARGB(kFill));
    GraphicsContext::Current()->FillRect(Bounds());
  }
};

pid_t gWeston = -1;
fs::path gRuntime;

class Wayland : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("DBUS_SESSION_BUS_ADDRESS", pk::test::kNoSessionBus, 1);
    gRuntime = fs::path(::testing::TempDir()) / ("pk-weston-" + std::to_string(getpid()));
    fs::remove_all(gRuntime);
    fs::create_directories(gRuntime);
    fs::permissions(gRuntime, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", gRuntime.c_str(), 1);
    // No map or start-up animations: the screenshot shows the window as drawn.
    const fs::path ini = gRuntime / "weston.ini";
    {
      FILE* f = std::fopen(ini.c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fputs("[shell]\nanimation=none\nstartup-animation=none\nclose-animation=none\n", f);
      std::fclose(f);
    }
    const std::vector<std::string> argv = {"weston", "--backend=headless-backend.so", "--use-pixman", "--debug",
                                           "--scale=2", "--width=400", "--height=300", "--socket=pk-test",
                                           "--idle-time=0", "--config=" + ini.string()};
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&gWeston, "weston", nullptr, nullptr, args.data(), environ), 0) << "weston did not start";
    bool up = false;
    for (int i = 0; i < kStartWaitRounds && !up; ++i) {
      up = fs::exists(gRuntime / "pk-test");
      if (!up) usleep(kStartPause);
    }
    ASSERT_TRUE(up) << "weston made no socket";
    setenv("WAYLAND_DISPLAY", "pk-test", 1);
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    Application::Shared();
  }

};

TEST_F(Wayland, AWindowMapsAtRatioTwoAndTheCompositorShowsItsColour) {
  auto window = Window::Create({{50, 50}, kContent}, kBorderlessWindowMask);
  auto view = ui::Ref<Filled>::Adopt(new Filled({{0, 0}, kContent}));
  window->SetContentView(view.get());
  window->MakeKeyAndOrderFront();
  ASSERT_TRUE(test::ProcessUntil([&] { return test::IsExposed(window.get()); }));
  EXPECT_EQ(window->BackingScaleFactor(), kScale);
  window->Display();
  test::ProcessUntil([] { return false; }, 40);

  const fs::path before = fs::current_path();
  fs::current_path(gRuntime);
  const int rc = test::RunToolServing({"weston-screenshooter"}, nullptr);
  fs::current_path(before);
  ASSERT_EQ(rc, 0);
  fs::path shot;
  for (const auto& e : fs::directory_iterator(gRuntime))
    if (e.path().extension() == ".png") shot = e.path();
  ASSERT_FALSE(shot.empty());
  const QImage image(QString::fromStdString(shot.string()));
  ASSERT_FALSE(image.isNull());
  long covered = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) | 0xFF000000u) == kFill) ++covered;
  EXPECT_EQ(covered, long(kContent.width * kScale * kContent.height * kScale));
  window->Close();
}

}  // namespace

// The compositor ends after the program: Qt's connection to it stays open
// until the program ends, and Qt's own thread ends a program (status 1) as
// soon as it sees its compositor go, so a watcher process stops the
// compositor once this one has gone.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  std::fflush(stdout);
  std::fflush(stderr);
  std::error_code ec;
  fs::remove_all(gRuntime, ec);
  if (gWeston > 0) {
    const pid_t self = getpid();
    const pid_t watcher = fork();
    if (watcher == 0) {
      // Only async-signal-safe calls in the child of a threaded process.
      constexpr useconds_t kPollMicroseconds = 10000;
      while (getppid() == self) usleep(kPollMicroseconds);
      kill(gWeston, SIGTERM);
      _exit(0);
    }
    if (watcher < 0) kill(gWeston, SIGTERM);
  }
  _exit(status);
}
