// The demo's toolbar through AT-SPI on an X server of the test's own: its
// buttons with their tips; narrowed with xdotool, the overflow button and
// the hidden items in its menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pk/TestDriver.h"

namespace {

TEST(AccessibleToolbar, ButtonsCarryTheirTipsAndANarrowWindowShowsTheOverflowMenu) {
  pk::test::XServer server;
  ASSERT_TRUE(server.Start()) << server.Error();
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  const std::string script = std::string(ORLO_SOURCE_DIR) + "/src/pk/kit/tests/toolbar-accessibility.py";
  const std::string demo = std::string(ORLO_STAGE_DIR) + "/bin/pk-demo";
  std::string out;
  const std::string session = std::string(ORLO_SOURCE_DIR) + "/tests/support/window-session";
  const int status = pk::test::RunTool({session, "/usr/bin/python3", script, demo}, &out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("found:"), std::string::npos) << out;
}

}  // namespace
