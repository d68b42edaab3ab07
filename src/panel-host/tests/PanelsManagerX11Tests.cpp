// A floating panel of the manager on an X server of the test's own (Xvfb,
// openbox): shown, it stands centred on the screen under its title and is
// listed in the Window menu; a click on the frame's close button hides it,
// and the manager counts it as hidden.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "PanelsManager.h"
#include "WindowKitTestSupport.h"
#include "pk/Menu.h"
#include "pk/Responder.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"

namespace {

constexpr const char* kKey = "ButtonAttachmentsCaption";
constexpr pk::Rect kFrame{{0, 0}, {400, 300}};
constexpr int kScreenWidth = 1024, kScreenHeight = 768;
// The desktop's frame adds a title bar and a border of a few pixels.
constexpr int kCentreSlack = 12;
// Openbox's close button: the last one at the title bar's right end.
constexpr int kCloseFromRight = 10, kCloseFromTop = 10;

pk::test::XServer* gServer = nullptr;

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// The number after "label" in a tool's output, 0 when it is not there.
int Field(const std::string& out, const std::string& label) {
  const auto at = out.find(label);
  return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + label.size());
}

// The window's frame on the screen, the desktop's title bar and border
// included (xwininfo's client position, widened by _NET_FRAME_EXTENTS).
Geometry FrameGeometry(const std::string& id) {
  std::string info, extents;
  pk::test::RunToolServing({"xwininfo", "-id", id}, &info);
  pk::test::RunToolServing({"xprop", "-id", id, "_NET_FRAME_EXTENTS"}, &extents);
  int left = 0, right = 0, top = 0, bottom = 0;
  const auto eq = extents.find('=');
  if (eq != std::string::npos)
    std::sscanf(extents.c_str() + eq + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom);
  Geometry g;
  g.x = Field(info, "Absolute upper-left X:") - left;
  g.y = Field(info, "Absolute upper-left Y:") - top;
  g.width = Field(info, "Width:") + left + right;
  g.height = Field(info, "Height:") + top + bottom;
  return g;
}

// The shown window of that exact title, "" when there is none.
std::string ShownWindow(const std::string& title) {
  std::string out;
  pk::test::RunToolServing({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, &out);
  return out.substr(0, out.find('\n'));
}

TEST(FloatingPanelOnX11, IsCentredListedAndHiddenByItsCloseButton) {
  ASSERT_NE(gServer, nullptr) << "no X server";
  ui::Ref<pk::Menu> windows = pk::Menu::Create(u"Window");
  pk::Application::Shared()->SetWindowsMenu(windows.get());
  UI::PanelsManager* manager = UI::PanelsManager::createSharedPanelsManager();
  ui::Ref<UI::PanelSeparateWindowBase> panel = manager->createPanel(kKey, kFrame);
  ASSERT_TRUE(manager->addPanel(panel.get(), kKey));

  manager->showPanel(kKey);
  std::string id;
  ASSERT_TRUE(pk::test::ProcessUntil([&] { return !(id = ShownWindow("Attachments")).empty(); }))
      << "the panel never showed under its title";
  ASSERT_TRUE(pk::test::ProcessUntil([&] { return FrameGeometry(id).width > 0; }));
  const Geometry g = FrameGeometry(id);
  // Centred across; down, a third of the free height above it.
  EXPECT_NEAR(g.x + g.width / 2, kScreenWidth / 2, kCentreSlack);
  EXPECT_NEAR(g.y, (kScreenHeight - g.height) / 3, kCentreSlack);

  pk::Application::Shared()->UpdateWindowsMenu();
  int listed = 0;
  for (int i = 0; i < windows->NumberOfItems(); ++i) listed += windows->ItemAtIndex(i)->Title() == u"Attachments";
  EXPECT_EQ(listed, 1);

  // The frame's close button, as a user clicks it.
  const std::string x = std::to_string(g.x + g.width - kCloseFromRight);
  const std::string y = std::to_string(g.y + kCloseFromTop);
  ASSERT_EQ(pk::test::RunToolServing({"xdotool", "mousemove", "--sync", x, y, "click", "1"}, nullptr), 0);
  EXPECT_TRUE(pk::test::ProcessUntil([&] { return !panel->isShown() && !panel->IsVisible(); }))
      << "the close button left the panel shown";
  EXPECT_TRUE(pk::test::ProcessUntil([&] { return ShownWindow("Attachments").empty(); }))
      << "the desktop still shows the panel";
  EXPECT_TRUE(manager->isHasPanelForKey(kKey)) << "closing forgot the panel";

  UI::PanelsManager::releaseSharedPanelsManager();
  pk::Application::Shared()->SetWindowsMenu(nullptr);
  pk::test::RunUntilIdle();
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The kit on the test's own X server before the environment would pick
  // the offscreen platform.
  pk::test::XServer server;
  server.SetScreenSize(kScreenWidth, kScreenHeight);
  if (server.StartKit()) gServer = &server;
  wkt::InstallEnvironment();
  const int result = RUN_ALL_TESTS();
  gServer = nullptr;
  return result;
}
