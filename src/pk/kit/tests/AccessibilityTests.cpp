// The demo's controls as an assistive technology finds them: pyatspi on a
// private session bus with the accessibility bus launcher, on an X server
// of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pk/TestDriver.h"

namespace {

TEST(AccessibleControls, ThePyatspiTreeHoldsTheDemosButtonsAndFieldsByTitleAndRole) {
  pk::test::XServer server;
  ASSERT_TRUE(server.Start()) << server.Error();
  // dbus-run-session gives the session bus; Qt's bridge then finds the
  // accessibility bus through it.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  const std::string script = std::string(ORLO_SOURCE_DIR) + "/src/pk/kit/tests/find-accessible-controls.py";
  const std::string demo = std::string(ORLO_STAGE_DIR) + "/bin/pk-demo";
  std::string out;
  // Debian's python3, which has pyatspi.
  const std::string session = std::string(ORLO_SOURCE_DIR) + "/tests/support/window-session";
  const int status = pk::test::RunTool({session, "/usr/bin/python3", script, demo}, &out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("found:"), std::string::npos) << out;
}

TEST(AccessibleControls, TheMenusDemosWindowHasAMenuBarWithTheMainMenusTitles) {
  pk::test::XServer server;
  ASSERT_TRUE(server.Start()) << server.Error();
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  const std::string script = std::string(ORLO_SOURCE_DIR) + "/src/pk/kit/tests/find-accessible-menubar.py";
  const std::string demo = std::string(ORLO_STAGE_DIR) + "/bin/pk-demo";
  std::string out;
  const std::string session = std::string(ORLO_SOURCE_DIR) + "/tests/support/window-session";
  const int status = pk::test::RunTool({session, "/usr/bin/python3", script, demo}, &out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("found:"), std::string::npos) << out;
}

}  // namespace
