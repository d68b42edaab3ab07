// Windows on a real X server (Xvfb with openbox, started by the test): the
// class the desktop knows us by, full screen, maximised and iconified as
// the window manager's states, and a panel transient for the main window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pk/TestDriver.h"
#include "pk/Window.h"

using namespace pk;

namespace {

class WindowsOnX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No session bus: the platform's accessibility bridge stays off.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orlo-tests-use-no-session-bus", 1);
    server = new test::XServer();
    ASSERT_TRUE(server->Start()) << server->Error();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Application::Shared();
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void TearDown() override {
    if (panel) panel->Close();
    if (window) window->Close();
    test::ProcessUntil([] { return false; }, 20);
  }
  static std::string Prop(const std::string& id, const std::string& name) {
    std::string out;
    test::RunTool({"xprop", "-id", id, name}, &out);
    return out;
  }
  // Shows the window until the server reports it viewable (a window
  // manager just started can lose the first map request).
  static bool Map(Window* w, bool key) {
    const std::string id = std::to_string(test::NativeWindowId(w));
    constexpr int kShowAttempts = 3;
    for (int attempt = 0; attempt < kShowAttempts; ++attempt) {
      w->OrderOut();
      if (key)
        w->MakeKeyAndOrderFront();
      else
        w->OrderFront();
      if (test::ProcessUntil([&] {
            std::string info;
            return test::RunTool({"xwininfo", "-id", id}, &info) == 0 && info.find("IsViewable") != std::string::npos;
          }, 300))
        return true;
    }
    return false;
  }
  bool WaitForProp(const std::string& id, const std::string& name, const std::string& text, bool present = true) {
    return test::ProcessUntil([&] { return (Prop(id, name).find(text) != std::string::npos) == present; }, 400);
  }
  void MakeWindow() {
    window = Window::Create({{100, 100}, {300, 200}});
    window->SetTitle("pk-x11-windows");
    ASSERT_TRUE(Map(window.get(), true));
    id = std::to_string(test::NativeWindowId(window.get()));
  }
  static test::XServer* server;
  ui::Ref<Window> window;
  ui::Ref<Panel> panel;
  std::string id;
};
test::XServer* WindowsOnX11::server = nullptr;

TEST_F(WindowsOnX11, TheDesktopKnowsUsAsOrlopdf) {
  ASSERT_NO_FATAL_FAILURE(MakeWindow());
  std::string found;
  ASSERT_EQ(test::RunTool({"xdotool", "search", "--class", "orlopdf"}, &found), 0);
  EXPECT_NE(found.find(id), std::string::npos) << found;
  EXPECT_NE(Prop(id, "WM_CLASS").find("\"orlopdf\", \"orlopdf\""), std::string::npos) << Prop(id, "WM_CLASS");
  EXPECT_NE(Prop(id, "WM_NAME").find("pk-x11-windows"), std::string::npos);
}

TEST_F(WindowsOnX11, FullScreenMaximisedAndIconifiedAreWindowManagerStates) {
  ASSERT_NO_FATAL_FAILURE(MakeWindow());
  window->ToggleFullScreen();
  EXPECT_TRUE(WaitForProp(id, "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN")) << Prop(id, "_NET_WM_STATE");
  window->ToggleFullScreen();
  EXPECT_TRUE(WaitForProp(id, "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", false)) << Prop(id, "_NET_WM_STATE");

  window->Zoom();
  EXPECT_TRUE(WaitForProp(id, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT")) << Prop(id, "_NET_WM_STATE");
  EXPECT_NE(Prop(id, "_NET_WM_STATE").find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos);
  EXPECT_TRUE(test::ProcessUntil([&] { return window->IsZoomed(); }, 400));
  window->Zoom();
  EXPECT_TRUE(WaitForProp(id, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT", false));

  window->Miniaturize();
  EXPECT_TRUE(WaitForProp(id, "WM_STATE", "Iconic")) << Prop(id, "WM_STATE");
  EXPECT_TRUE(WaitForProp(id, "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN")) << Prop(id, "_NET_WM_STATE");
  EXPECT_TRUE(test::ProcessUntil([&] { return window->IsMiniaturized(); }, 400));
  window->Deminiaturize();
  EXPECT_TRUE(WaitForProp(id, "WM_STATE", "Normal")) << Prop(id, "WM_STATE");
}

TEST_F(WindowsOnX11, APanelIsTransientForTheMainWindow) {
  ASSERT_NO_FATAL_FAILURE(MakeWindow());
  ASSERT_TRUE(window->IsMainWindow());
  panel = Panel::Create({{450, 100}, {150, 120}});
  panel->SetTitle("pk-x11-panel");
  ASSERT_TRUE(Map(panel.get(), false));
  const std::string panelId = std::to_string(test::NativeWindowId(panel.get()));
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", test::NativeWindowId(window.get()));
  EXPECT_NE(Prop(panelId, "WM_TRANSIENT_FOR").find(hex), std::string::npos) << Prop(panelId, "WM_TRANSIENT_FOR");
  EXPECT_NE(Prop(panelId, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos)
      << Prop(panelId, "_NET_WM_WINDOW_TYPE");
  EXPECT_TRUE(window->IsMainWindow());
}

}  // namespace
