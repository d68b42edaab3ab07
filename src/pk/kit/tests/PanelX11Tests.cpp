// The real open dialog on an X server of the test's own (Xvfb, openbox):
// xdotool types a path into it and Return makes the run answer OK with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "pk/Panels.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

using namespace pk;

namespace {

class PanelsOnX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new test::XServer();
    if (!server->StartKit()) {
      startError = server->Error();
      delete server;
      server = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(server, nullptr) << "no X server: " << startError;
    ASSERT_EQ(test::RunTool({"setxkbmap", "-display", server->Display(), "us"}), 0);
    char tmpl[] = "/tmp/pk-open-x11-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { test::RunTool({"rm", "-rf", dir}); }
  static inline test::XServer* server = nullptr;
  static inline std::string startError;
  std::string dir;
};

TEST_F(PanelsOnX11, APathTypedIntoTheOpenDialogIsChosen) {
  const std::string typed = dir + "/typed.pdf";
  std::ofstream(typed) << "x";
  std::ofstream(dir + "/other.pdf") << "x";
  auto panel = OpenPanel::Create();
  panel->SetTitle("pk-open-x11");
  panel->SetAllowedFileTypes({"pdf"});
  panel->SetDirectory(dir);
  std::thread typist;
  std::atomic<int> typedStatus{-1};
  const int hook = SavePanel::AddShowHook([&](SavePanel*) {
    typist = std::thread([&] {
      const std::string d = server->Display();
      const int found = test::RunTool({"xdotool", "search", "--sync", "--name", "pk-open-x11", "windowactivate",
                                       "--sync"});
      const int wrote = test::RunTool({"xdotool", "type", "--delay", "15", typed});
      usleep(200000);
      const int pressed = test::RunTool({"xdotool", "key", "Return"});
      typedStatus = found | wrote | pressed;
      // A completion list that took the first Return gives way to a second.
      usleep(1500000);
      if (panel->IsVisible()) test::RunTool({"xdotool", "key", "Return"});
    });
  });
  // A dialog that never takes the keys ends the test instead of hanging it.
  constexpr double kGiveUpSeconds = 30;
  ui::Ref<Timer> giveUp = Timer::Schedule(kGiveUpSeconds, false, [&](Timer&) { panel->Cancel(); }, kCommonModes);
  const int code = panel->RunModal();
  giveUp->Invalidate();
  if (typist.joinable()) typist.join();
  SavePanel::RemoveShowHook(hook);
  EXPECT_EQ(typedStatus, 0);
  EXPECT_EQ(code, kFileHandlingPanelOKButton);
  EXPECT_EQ(panel->Path(), typed);
  ASSERT_EQ(panel->Paths().size(), 1u);
}

}  // namespace
