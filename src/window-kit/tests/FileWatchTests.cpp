// The file watch of an opened document: another process removing, moving
// away, moving over or writing the file, the watch in place kept, a watch
// set up from another thread, and paths that name nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "ui/WindowKitSupport.h"

namespace fs = std::filesystem;

namespace {

// Together these bound one Pump: 40 rounds of 0.025 seconds, about one second. A test that expects
// silence spends all of it.
constexpr int kRounds = 40;
constexpr double kRoundSeconds = 0.025;

// Gives each test a folder of its own, named by process id and test name so that parallel runs do
// not meet, and collects the paths the callbacks report in calls.
class FileWatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pk::test::UseOffscreenPlatform(); }
  void SetUp() override {
    dir = fs::temp_directory_path() / ("orlo-watch-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Make(const std::string& name) {
    const fs::path p = dir / name;
    // The stream is a temporary, so the file is closed and its content written by the end of this
    // statement, before a watch can be set on it.
    std::ofstream(p) << "%PDF-1.4\n";
    return p.string();
  }
  // Another process's doing, finished before the loop looks.
  static void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
  // Runs the loop for a while or until a call came.
  void Pump() {
    // Stops at the first call, and returns at once if calls already holds something. A test that
    // pumps for a further call therefore has to clear the list first.
    for (int i = 0; i < kRounds && calls.empty(); ++i)
      pk::RunLoop::Main().RunMode(pk::kDefaultMode, pk::After(kRoundSeconds));
  }
  fs::path dir;
  std::vector<std::string> calls;
};

TEST_F(FileWatch, RemovalMovesAndAGoneFolderCallBackOnceAndEndTheWatch) {
  struct Case {
    const char* what;
    std::string command;
  };
  const std::string file = (dir / "doc.pdf").string();
  const std::string other = Make("other.pdf");
  const Case cases[] = {
      {"rm", "rm '" + file + "'"},
      {"mv away", "mv '" + file + "' '" + (dir / "moved.pdf").string() + "'"},
      {"mv over", "mv '" + other + "' '" + file + "'"},
      {"folder removed", "rm -rf '" + dir.string() + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each command uses up the files, and the last one the folder too, so all are made anew for
    // each case. After "mv over" a file exists under the watched name again, yet the one that was
    // watched is gone and the call is still expected.
    fs::create_directories(dir);
    Make("doc.pdf");
    Make("other.pdf");
    calls.clear();
    // Lives for one case only, so no watch carries over to the next.
    UI::FileExistingController watch([this](const std::string& p) { calls.push_back(p); });
    watch.SetObservableFile(file, true);
    ASSERT_TRUE(watch.Observed());
    EXPECT_EQ(watch.GetObservedPath(), file);
    Shell(c.command);
    Pump();
    // Nothing more comes after the first call.
    for (int i = 0; i < 4; ++i) pk::RunLoop::Main().RunMode(pk::kDefaultMode, pk::After(kRoundSeconds));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], file);
    EXPECT_FALSE(watch.Observed());
    EXPECT_EQ(watch.GetObservedPath(), "");
  }
}

TEST_F(FileWatch, AWriteSaysNothingAndTheWatchInPlaceIsKept) {
  const std::string file = Make("doc.pdf");
  const std::string second = Make("second.pdf");
  UI::FileExistingController watch([this](const std::string& p) { calls.push_back(p); });
  watch.SetObservableFile(file, true);
  // A second path does not replace the first: a watch in place has to end, by a call or by Reset,
  // before another can start.
  watch.SetObservableFile(second, true);
  EXPECT_EQ(watch.GetObservedPath(), file);
  // Appending changes the same file in place, in contrast to moving another file over its name.
  Shell("echo more >> '" + file + "'");
  Pump();
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(watch.Observed());
  // The second file is not watched: removing it says nothing.
  Shell("rm '" + second + "'");
  Pump();
  EXPECT_TRUE(calls.empty());
  Shell("rm '" + file + "'");
  Pump();
  EXPECT_EQ(calls, std::vector<std::string>{file});
}

TEST_F(FileWatch, TheCallbackMayWatchTheNextFile) {
  const std::string first = Make("first.pdf");
  const std::string next = Make("next.pdf");
  // Set right after the controller is built. The callback runs from the loop, which first turns in
  // Pump, so it finds the pointer filled.
  UI::FileExistingController* self = nullptr;
  UI::FileExistingController watch([&](const std::string& p) {
    calls.push_back(p);
    if (p == first) self->SetObservableFile(next, true);
  });
  self = &watch;
  watch.SetObservableFile(first, true);
  Shell("rm '" + first + "'");
  Pump();
  ASSERT_EQ(calls.size(), 1u);
  // This works only if the finished watch no longer counts as being in place when the callback
  // runs; otherwise the new path would be ignored, as in the test above.
  EXPECT_EQ(watch.GetObservedPath(), next);
  calls.clear();
  Shell("mv '" + next + "' '" + (dir / "elsewhere.pdf").string() + "'");
  Pump();
  EXPECT_EQ(calls, std::vector<std::string>{next});
}

TEST_F(FileWatch, OtherThreadsWatchOnlyThroughTheMainRunLoop) {
  const std::string file = Make("doc.pdf");
  UI::FileExistingController onMain([this](const std::string& p) { calls.push_back(p); });
  UI::FileExistingController own(nullptr);
  // The main thread serves the watch set-up while the other thread waits.
  std::thread worker([&] {
    // With false, a call from this thread sets up no watch; with true, the main run loop does it.
    // The false call comes first, so it has returned by the time onMain is seen to watch.
    own.SetObservableFile(file, false);
    onMain.SetObservableFile(file, true);
  });
  while (!onMain.Observed()) pk::RunLoop::Main().RunMode(pk::kDefaultMode, pk::After(kRoundSeconds));
  // Joining before the loop above had run would deadlock, as the worker waits for the main thread
  // to serve it.
  worker.join();
  EXPECT_FALSE(own.Observed());
  EXPECT_EQ(own.GetObservedPath(), "");
  Shell("rm '" + file + "'");
  Pump();
  EXPECT_EQ(calls, std::vector<std::string>{file});
}

TEST_F(FileWatch, PathsThatNameNoFileWatchNothing) {
  const std::string missing = (dir / "missing.pdf").string();
  // In order: an empty path, a name far longer than the system allows, bytes that are not valid
  // UTF-8, a file that does not exist, and a folder instead of a file.
  const std::string cases[] = {"", std::string(100000, 'a'), "/tmp/\xff\xfe.pdf", missing, dir.string()};
  for (const std::string& path : cases) {
    SCOPED_TRACE(path.substr(0, 40));
    UI::FileExistingController watch([this](const std::string& p) { calls.push_back(p); });
    watch.SetObservableFile(path, true);
    EXPECT_FALSE(watch.Observed());
    EXPECT_EQ(watch.GetObservedPath(), "");
    // A failed try leaves the controller free for a real file.
    const std::string file = Make("real.pdf");
    watch.SetObservableFile(file, true);
    EXPECT_TRUE(watch.Observed());
    // Ends the watch by hand. The callback is not told, which the empty list after the loop
    // confirms.
    watch.Reset();
    EXPECT_FALSE(watch.Observed());
  }
  EXPECT_TRUE(calls.empty());
}

}  // namespace
