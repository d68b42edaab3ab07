// The outline demo through AT-SPI: its rows by title and a drawn view's two
// named targets, on a private session bus and an X server of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pk/TestDriver.h"

namespace {

TEST(AccessibleOutline, ThePyatspiTreeHoldsTheOutlinesRowsAndThePalettesSwatches) {
  pk::test::XServer server;
  ASSERT_TRUE(server.Start()) << server.Error();
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  const std::string script = std::string(ORLO_SOURCE_DIR) + "/src/pk/kit/tests/find-accessible-outline.py";
  const std::string demo = std::string(ORLO_STAGE_DIR) + "/bin/pk-demo";
  std::string out;
  const std::string session = std::string(ORLO_SOURCE_DIR) + "/tests/support/window-session";
  const int status = pk::test::RunTool({session, "/usr/bin/python3", script, demo}, &out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("found:"), std::string::npos) << out;
}

TEST(OutlineDemo, TheSnapshotOpensABranchSelectsARowAndWritesThePixels) {
  const std::string png = testing::TempDir() + "/outline-snapshot.png";
  std::filesystem::remove(png);
  const std::string demo = std::string(ORLO_STAGE_DIR) + "/bin/pk-demo";
  std::string out;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EXPECT_EQ(pk::test::RunTool({demo, "outline", "--snapshot", png}, &out), 0) << out;
  EXPECT_NE(out.find("expanded \"Page 1\""), std::string::npos) << out;
  EXPECT_NE(out.find("outline selection: row 2 level 1 \"Note 2"), std::string::npos) << out;
  EXPECT_NE(out.find("table selection: row 2"), std::string::npos) << out;
  EXPECT_GT(std::filesystem::exists(png) ? std::filesystem::file_size(png) : 0, 0u);
  // A failing run keeps the picture for a person to look at.
  if (!HasFailure()) std::filesystem::remove(png);
}

}  // namespace
