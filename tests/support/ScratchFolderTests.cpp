// The folder of a test process: removed with what it holds, never by a
// forked child that exits, and shared with a death test's fresh child.
#include "ScratchFolder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Entries(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
  return out;
}

TEST(ScratchFolder, GoesWithWhatItHoldsWhenTheObjectGoes) {
  fs::path made;
  {
    const orlo_test::ScratchFolder folder("scratch-test");
    made = folder.path();
    EXPECT_EQ(made.parent_path(), fs::temp_directory_path());
    EXPECT_EQ(made.filename().string().rfind("scratch-test-", 0), 0u) << made;
    fs::create_directories(made / "a" / "b");
    std::ofstream(made / "a" / "b" / "c.txt") << "x";
    ASSERT_TRUE(fs::exists(made / "a" / "b" / "c.txt"));
  }
  EXPECT_FALSE(fs::exists(made));
}

const fs::path& ForkedFolder() {
  static const orlo_test::ScratchFolder folder("scratch-fork-test");
  return folder.path();
}

TEST(ScratchFolder, AForkedChildThatExitsLeavesItsParentsFolder) {
  const fs::path dir = ForkedFolder();
  std::ofstream(dir / "parent.txt") << "x";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) std::exit(0);  // runs the exit handlers of the copy
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(fs::exists(dir / "parent.txt"));
}

const fs::path& DeathTestFolder() {
  static const orlo_test::ScratchFolder folder("scratch-death-test");
  return folder.path();
}

TEST(ScratchFolderDeathTest, AFreshChildMakesItsFolderInsideItsParents) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In the child, which runs this test afresh, this is its own folder.
  const fs::path dir = DeathTestFolder();
  EXPECT_EXIT(
      {
        std::ofstream(dir / "child.txt") << "x";
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  const auto inside = Entries(dir);
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside[0].filename().string().rfind("scratch-death-test-", 0), 0u) << inside[0];
  EXPECT_TRUE(fs::exists(inside[0] / "child.txt"));
}

}  // namespace
