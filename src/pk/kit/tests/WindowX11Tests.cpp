// Windows on a real X server (Xvfb with openbox, started by the test): the
// class the desktop knows us by, full screen, maximised and iconified as
// the window manager's states, a panel transient for the main window, an
// overlay keeping the key when its window activates, an overlay taken out
// and closed while another window is active, and the clipboard as
// other programs (xclip) see it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>
#include <string>

#include "ClipboardTestSupport.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support/HostServices.h"

using namespace pk;

namespace {

class WindowsOnX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A failure here would leave every test of the suite reported as
    // skipped; each test fails in SetUp instead.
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
  void SetUp() override { ASSERT_NE(server, nullptr) << "no X server: " << startError; }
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
      if (test::ProcessUntil([&] { return test::IsViewable(id); }, 300))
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
  inline static std::string startError;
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

// Counts the key status a window gives up.
struct ResignCount : WindowDelegate {
  void WindowDidResignKey(Window*) override { ++resigned; }
  int resigned = 0;
};

// An overlay made key while another desktop window is active keeps the
// key when its own window then gets the activation: the activation hands
// the keys to the window as a whole, and the overlay is part of it.
TEST_F(WindowsOnX11, AnOverlayMadeKeyWhileAnotherWindowIsActiveStaysKeyWhenItsWindowActivates) {
  ASSERT_NO_FATAL_FAILURE(MakeWindow());
  const auto other = Window::Create({{500, 100}, {200, 150}});
  other->SetTitle("pk-x11-other");
  ASSERT_TRUE(Map(other.get(), true));
  const std::string otherId = std::to_string(test::NativeWindowId(other.get()));
  test::RunTool({"timeout", test::kSyncSeconds, "xdotool", "windowactivate", "--sync", otherId});
  ASSERT_TRUE(test::ProcessUntil([&] { return other->IsKeyWindow(); }, 300));
  // The activation's focus events may trail it on a busy machine.
  test::ProcessUntil([] { return false; }, 100);
  ASSERT_TRUE(other->IsKeyWindow());
  const auto overlay = Window::Create({{150, 150}, {100, 80}}, kBorderlessWindowMask);
  window->AddChildWindow(overlay.get());
  ASSERT_TRUE(overlay->IsOverlay());
  overlay->MakeKeyAndOrderFront();
  ASSERT_TRUE(overlay->IsKeyWindow());
  ResignCount count;
  overlay->SetDelegate(&count);
  test::RunTool({"timeout", test::kSyncSeconds, "xdotool", "windowactivate", "--sync", id});
  test::ProcessUntil([] { return false; }, 100);
  EXPECT_TRUE(overlay->IsKeyWindow());
  EXPECT_EQ(count.resigned, 0) << "the overlay gave up the key on its window's activation";
  overlay->SetDelegate(nullptr);
  window->RemoveChildWindow(overlay.get());
  overlay->Close();
  other->Close();
}

constexpr double kSettleSeconds = 0.5;

// An overlay that had the keys, taken out of its window while another
// window is active and then closed, leaves its window nothing of it: the
// window activates again afterwards (Qt kept the overlay as the window's
// focus child past its deletion and read it on the next activation).
TEST_F(WindowsOnX11, AnOverlayTakenOutAndClosedWhileAnotherWindowIsActiveLeavesItsWindowActivatable) {
  ASSERT_NO_FATAL_FAILURE(MakeWindow());
  ASSERT_TRUE(test::ProcessUntil([&] { return window->IsKeyWindow(); }, 300));
  auto overlay = Window::Create({{150, 150}, {100, 80}}, kBorderlessWindowMask);
  window->AddChildWindow(overlay.get());
  ASSERT_TRUE(overlay->IsOverlay());
  overlay->MakeKeyAndOrderFront();
  ASSERT_TRUE(overlay->IsKeyWindow());
  test::ProcessUntil([] { return false; }, 20);

  const auto other = Window::Create({{500, 100}, {200, 150}});
  other->SetTitle("pk-x11-other");
  ASSERT_TRUE(Map(other.get(), true));
  const std::string otherId = std::to_string(test::NativeWindowId(other.get()));
  test::RunTool({"timeout", test::kSyncSeconds, "xdotool", "windowactivate", "--sync", otherId});
  ASSERT_TRUE(test::ProcessUntil([&] { return other->IsKeyWindow(); }, 300));
  test::ProcessUntil([] { return false; }, 100);

  window->RemoveChildWindow(overlay.get());
  overlay->OrderOut();
  overlay->Close();
  overlay = nullptr;
  // The overlay's desktop side goes with the next turn of the run loop.
  RunLoop::Main().RunMode(kDefaultMode, After(kSettleSeconds));
  test::ProcessUntil([] { return false; }, 100);

  test::RunTool({"timeout", test::kSyncSeconds, "xdotool", "windowactivate", "--sync", id});
  EXPECT_TRUE(test::ProcessUntil([&] { return window->IsKeyWindow(); }, 300));
  other->Close();
}

}  // namespace

namespace {

using pk::test::Ptr;

using pk::test::NewClipboard;

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

TEST_F(WindowsOnX11, TheClipboardIsTheDesktops) {
  ASSERT_NO_FATAL_FAILURE(MakeWindow());
  auto clipboard = NewClipboard();
  int updates = 0;
  auto subscription = clipboard->SubscribeEvent_OnUpdated([&] { ++updates; });

  const std::wstring text = L"caf\u00E9 " + std::wstring(1, wchar_t(0x1F600));
  ASSERT_EQ(clipboard->PutUnicodeText(text.data(), text.size()), 0);
  std::string out;
  ASSERT_EQ(test::RunToolServing({"xclip", "-selection", "clipboard", "-o"}, &out), 0);
  EXPECT_EQ(out, "caf\xC3\xA9 \xF0\x9F\x98\x80");
  out.clear();
  ASSERT_EQ(test::RunToolServing({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}, &out), 0);
  EXPECT_NE(out.find("UTF8_STRING"), std::string::npos) << out;

  const uint32_t annot = SL::AtomOf("EditCoreAnnotData");
  ASSERT_EQ(clipboard->RegisterFormat(annot), 0);
  const uint32_t bitmap = SL::AtomOf(kPasteboardBitmapType);
  ASSERT_EQ(clipboard->RegisterFormat(bitmap), 0);
  // Each put replaces the content: first a bitmap, then a private item.
  const std::string png = std::string(kPngSignature, 8) + "rest of a PNG file";
  ASSERT_EQ(clipboard->PutData(bitmap, png.data(), png.size()), 0);
  out.clear();
  ASSERT_EQ(test::RunToolServing({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, &out), 0);
  EXPECT_EQ(out, png);
  ASSERT_EQ(clipboard->PutData(annot, "\x01\x02private", 9), 0);
  out.clear();
  ASSERT_EQ(test::RunToolServing({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}, &out), 0);
  EXPECT_NE(out.find("EditCoreAnnotData"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(test::RunToolServing({"xclip", "-selection", "clipboard", "-t", "EditCoreAnnotData", "-o"}, &out), 0);
  EXPECT_EQ(out, std::string("\x01\x02private", 9));

  // Text another program puts reads back here, and OnUpdated is fired.
  updates = 0;
  const std::string theirs = "from xclip \xE2\x82\xAC";
  ASSERT_EQ(test::RunToolServing({"xclip", "-selection", "clipboard", "-i"}, nullptr, &theirs), 0);
  std::wstring back;
  ASSERT_TRUE(test::ProcessUntil([&] {
    // While xclip takes the clipboard over it may hold no text for a
    // moment, which the call wrapper raises: wait on.
    try {
      unsigned long needed = 0;
      if (clipboard->GetUnicodeText(nullptr, 0, &needed) != 10 || needed == 0) return false;
      back.assign(needed, L'\0');
      return clipboard->GetUnicodeText(back.data(), needed, &needed) == 0 && back == L"from xclip \u20AC";
    } catch (const ServiceObjectException&) {
      return false;
    }
  }, 400));
  EXPECT_TRUE(test::ProcessUntil([&] { return updates > 0; }, 400));
}

}  // namespace

namespace {

TEST_F(WindowsOnX11, TheDemoMapsItsWindowsUnderOurClass) {
  // The demo with a runtime folder of its own, ended by its process id.
  const std::string runtime = ::testing::TempDir() + "pk-demo-run-" + std::to_string(getpid());
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  const std::string demo = (std::filesystem::canonical("/proc/self/exe").parent_path() / "../bin/pk-demo").string();
  std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime, "DISPLAY=" + server->Display(), "QT_QPA_PLATFORM=xcb",
                                  std::string("DBUS_SESSION_BUS_ADDRESS=") + pk::test::kNoSessionBus,
                                  "ASAN_OPTIONS=detect_leaks=0", "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char arg0[] = "pk-demo", arg1[] = "windows";
  char* argv[] = {arg0, arg1, nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, demo.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  std::string found;
  const bool mapped = test::ProcessUntil([&] {
    found.clear();
    return test::RunTool({"xdotool", "search", "--onlyvisible", "--class", "orlopdf"}, &found) == 0 &&
           found.find('\n') != found.rfind('\n');  // the main window and the panel
  }, 1000);
  std::string classes;
  if (mapped) {
    const std::string first = found.substr(0, found.find('\n'));
    classes = Prop(first, "WM_CLASS");
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::filesystem::remove_all(runtime);
  ASSERT_TRUE(mapped) << found;
  EXPECT_NE(classes.find("\"orlopdf\", \"orlopdf\""), std::string::npos) << classes;
}

}  // namespace
