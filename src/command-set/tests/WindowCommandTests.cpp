// The view rotation and ruler commands over real documents, and the window,
// toolbar, preferences and main-menu commands over real main windows on the
// offscreen platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "StoreFixture.h"
#include "bl/BLDocumentView.h"
#include "pk/Menu.h"
#include "pk/Responder.h"
#include "pk/TestDriver.h"
#include "pk/Toolbar.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"
#include "ui/MainWindowController.h"
#include "ui/PreferencesWindow.h"

namespace {


// One real main window per test, shown by the constructor and torn down by the destructor.
// Commands go through the controller's manager, and each helper that changes something runs the
// event loop until idle before it returns, so a test can read the outcome on its next line.
// Rotation() and Rulers() ask the document's view, so the tests call them only after Open().
class Window {
 public:
  Window() {
    // The options sit behind one shared instance, so a full-screen value from an earlier test
    // would still be there. Every window starts from false.
    __TypeSettingOptions::Instance()->Layout.Fullscreen.Value(false);
    controller = UI::MainWindowController::initWithProtocol(nullptr);
    controller->initialize();
    controller->getMainWindow()->MakeKeyAndOrderFront();
    // Lets the work queued by initialising and showing the window finish before a test reads its
    // first state.
    pk::test::RunUntilIdle();
  }
  ~Window() {
    if (controller) controller->deinitialize();
  }
  // The destructor deinitialises the controller, so a copy would do it a second time on the same
  // one.
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The page count is part of the file name, so documents of different lengths don't share a file:
  // Open(2) uses window-2.pdf. ASSERT_EQ needs a void function and, on failure, returns from this
  // helper alone.
  void Open(int pages) {
    ASSERT_EQ(controller->OpenDocument(cst::PagesPdf("window-" + std::to_string(pages) + ".pdf", pages)), 0);
    pk::test::RunUntilIdle();
  }
  void Close() {
    controller->PDFViewController()->closeDocumentSync();
    pk::test::RunUntilIdle();
  }
  UI::CommandManagerMac* Manager() const { return controller->getCommandManager(); }
  UI::CommandMac* Command(const char* name) const { return Manager()->CommandByClassName(SL::AtomOf(name)); }
  // The name has to be that of an on/off command, because the result of the cast is used straight
  // away.
  bool On(const char* name) const { return dynamic_cast<UI::CommandOnOffMac*>(Command(name))->IsOnState(); }
  void Run(const char* name, void* param = nullptr) {
    Manager()->ExecuteCommandByClassName(SL::AtomOf(name), param);
    pk::test::RunUntilIdle();
  }
  // Runs without waiting for the view to settle in between.
  void RunTimes(const char* name, int times) {
    for (int i = 0; i < times; ++i) Manager()->ExecuteCommandByClassName(SL::AtomOf(name), nullptr);
    pk::test::RunUntilIdle();
  }
  SODetails::BasicServiceObjectPtr<BLDocumentView> View() const {
    return controller->PDFViewController()->getDocumentViewWeak();
  }
  PDRotate Rotation() const {
    // -1 is no angle that a test expects, so a call that writes nothing shows up as a mismatch and
    // not as an upright page.
    PDRotate rotation = -1;
    View()->GetPagesRotation(&rotation);
    return rotation;
  }
  bool Rulers() const {
    bool on = false;
    View()->IsRulersEnabled(&on);
    return on;
  }
  UI::MainWindow* Main() const { return controller->getMainWindow(); }

  ui::Ref<UI::MainWindowController> controller;
};

// Each turn adds or subtracts 90 and the sum is taken modulo 360. RRRL gives 270 - 90 = 180, and a
// single L from 0 gives -90, which reads as 270.
TEST(RotateView, QuarterTurnsAddUpModuloAFullTurn) {
  struct Case {
    const char* what;
    std::string turns;  // R right, L left
    PDRotate expected;
  };
  const Case cases[] = {
      {"one right", "R", 90},
      {"one left from upright", "L", 270},
      {"three right and one left", "RRRL", 180},
      {"four right", "RRRR", 0},
      {"left undoes right", "RL", 0},
  };
  Window w;
  w.Open(1);
  for (const Case& c : cases) {
    // All cases share one open document, so the angle is put back to 0 or the last case's turns
    // would count in this one.
    w.View()->SetPagesRotation(0);
    for (char turn : c.turns) w.RunTimes(turn == 'R' ? "CommandRotateViewRight" : "CommandRotateViewLeft", 1);
    EXPECT_EQ(w.Rotation(), c.expected) << c.what;
  }
  w.View()->SetPagesRotation(0);
  // 1000 turns are 250 full circles, so the angle must come back to 0. They are issued back to
  // back, so a turn computed from an angle not yet updated would be lost and show here.
  w.RunTimes("CommandRotateViewRight", 1000);
  EXPECT_EQ(w.Rotation(), 0) << "a thousand right";
  // 999 is 249 full circles and three turns more. Three turns left from 0 are -270, which reads as
  // 90.
  w.RunTimes("CommandRotateViewLeft", 999);
  EXPECT_EQ(w.Rotation(), 90) << "nine hundred ninety-nine left";
}

TEST(RotateView, AManyPageDocumentTurnsAndNoDocumentDoesNothing) {
  Window w;
  // No document: neither command fails nor leaves a turn behind.
  w.Run("CommandRotateViewRight");
  w.Run("CommandRotateViewLeft");
  w.Open(10000);
  EXPECT_EQ(w.Rotation(), 0);
  // A single run is enough whatever the page count: the angle is one value read from the view, not
  // one per page.
  w.Run("CommandRotateViewRight");
  EXPECT_EQ(w.Rotation(), 90);
  EXPECT_FALSE(w.Command("CommandRotateViewRight")->IsDominating());
}

TEST(RotateView, TheDocumentWindowTakesTheKeyboardBackFromAPopUp) {
  Window w;
  w.Open(1);
  // Separates the two window roles: the pop-up takes the keyboard, then the document window
  // becomes main without becoming key. The two ASSERTs confirm that start, since otherwise the
  // last check could hold without the command having done anything.
  auto popup = pk::Window::Create({{10, 10}, {100, 80}}, pk::kTitledWindowMask);
  popup->MakeKeyAndOrderFront();
  w.Main()->MakeMainWindow();
  pk::test::RunUntilIdle();
  ASSERT_TRUE(w.Main()->IsMainWindow());
  ASSERT_FALSE(w.Main()->IsKeyWindow());
  w.Run("CommandRotateViewRight");
  EXPECT_TRUE(w.Main()->IsKeyWindow());
  popup->Close();
}

// Takes one command through no document, an open one, a change made behind its back, a close and a
// second document. The same command pointer is read throughout, so its state has to follow the
// documents as they come and go.
TEST(ShowHideRuler, TogglesAgainstTheViewsOwnStateAndFollowsEachDocument) {
  Window w;
  UI::CommandMac* ruler = w.Command("CommandShowHideRuler");
  ASSERT_NE(ruler, nullptr);
  EXPECT_FALSE(ruler->IsDominating());
  w.Run("CommandShowHideRuler");  // no document: nothing to toggle
  EXPECT_FALSE(w.On("CommandShowHideRuler"));

  w.Open(2);
  EXPECT_TRUE(ruler->IsEnabled());
  EXPECT_FALSE(w.On("CommandShowHideRuler"));
  w.Run("CommandShowHideRuler");
  EXPECT_TRUE(w.Rulers());
  EXPECT_TRUE(w.On("CommandShowHideRuler"));
  w.Run("CommandShowHideRuler");
  EXPECT_FALSE(w.Rulers());

  // Switched on elsewhere: the check mark still says off, yet a run
  // switches the rulers off rather than on again.
  w.View()->SetRulersEnabled(true);
  w.Run("CommandShowHideRuler");
  EXPECT_FALSE(w.Rulers());
  EXPECT_FALSE(w.On("CommandShowHideRuler"));

  // The rulers are switched on again so that the close has something to clear. With the mark
  // already off, the check after Close() would prove nothing.
  w.Run("CommandShowHideRuler");
  ASSERT_TRUE(w.On("CommandShowHideRuler"));
  auto observer = cst::Observer::Make(false);
  ASSERT_TRUE(w.Manager()->AddObserver(observer.get(), SL::AtomOf("CommandShowHideRuler")));
  w.Close();
  EXPECT_FALSE(w.On("CommandShowHideRuler"));
  EXPECT_FALSE(ruler->IsEnabled());
  // Asks for at least one notice and leaves open how many a close sends.
  EXPECT_GT(observer->NullStates(), 0u);
  w.Manager()->RemoveObserver(observer.get(), SL::AtomOf("CommandShowHideRuler"));

  // The next document's view has its rulers off: so has the check mark.
  w.Open(1);
  EXPECT_TRUE(ruler->IsEnabled());
  EXPECT_FALSE(w.On("CommandShowHideRuler"));
  EXPECT_FALSE(w.Rulers());
  w.Run("CommandShowHideRuler");
  EXPECT_TRUE(w.Rulers());
}

// The toolbar is hidden or shown by three routes: the command, the responder action and a direct
// SetVisible. After each the mark must agree with the toolbar, so it can't be a flag that only the
// command flips.
TEST(ShowHideToolbar, TheCheckMarkFollowsTheToolbarWhoeverHidesIt) {
  Window w;
  pk::Toolbar* toolbar = w.Main()->GetToolbar();
  ASSERT_NE(toolbar, nullptr);
  ASSERT_TRUE(toolbar->IsVisible());
  EXPECT_TRUE(w.Command("CommandShowHideToolbar")->IsEnabled());
  EXPECT_TRUE(w.On("CommandShowHideToolbar"));
  w.Run("CommandShowHideToolbar");
  EXPECT_FALSE(toolbar->IsVisible());
  EXPECT_FALSE(w.On("CommandShowHideToolbar"));
  EXPECT_TRUE(w.Main()->ToolbarToggled()) << "the main window remembers the user hid it";
  // The toolbar's own menu goes through the window's responder.
  w.Main()->TryToPerform(ui::Selector(pk::kToggleToolbarShownAction), nullptr);
  EXPECT_TRUE(toolbar->IsVisible());
  EXPECT_TRUE(w.On("CommandShowHideToolbar"));
  // Changes the toolbar with no command and no idle run before the check, so the mark must be
  // right at once.
  toolbar->SetVisible(false);
  EXPECT_FALSE(w.On("CommandShowHideToolbar"));
  w.Run("CommandShowHideToolbar");
  EXPECT_TRUE(toolbar->IsVisible());
}

TEST(CustomizeToolbar, OpensTheToolbarsSheetOnItsWindow) {
  Window w;
  pk::Toolbar* toolbar = w.Main()->GetToolbar();
  ASSERT_NE(toolbar, nullptr);
  EXPECT_TRUE(w.Command("CommandCustomizeToolbar")->IsEnabled());
  w.Run("CommandCustomizeToolbar");
  pk::Window* sheet = toolbar->CustomizationSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->IsVisible());
  // Visibility alone would not tell a sheet from a free-standing window, so the test also checks
  // that it is attached to this main window.
  EXPECT_EQ(w.Main()->AttachedSheet(), sheet);
  // Ends the sheet so that the window isn't torn down with it still attached.
  w.Main()->EndSheet(sheet);
}

TEST(FullScreen, TheCheckMarkIsTheWindowsStyleBitAndAHundredTogglesEndWhereTheyStarted) {
  Window w;
  EXPECT_FALSE(w.On("CommandSetFullScreenDocumentView"));
  w.Run("CommandSetFullScreenDocumentView");
  EXPECT_TRUE(w.Main()->StyleMask() & pk::kFullScreenWindowMask);
  EXPECT_TRUE(w.On("CommandSetFullScreenDocumentView"));
  // One toggle has already switched full screen on. A hundred more is an even number and leaves it
  // on, and the single run after the loop switches it off.
  for (int i = 0; i < 100; ++i) w.Run("CommandSetFullScreenDocumentView");
  EXPECT_TRUE(w.On("CommandSetFullScreenDocumentView"));
  w.Run("CommandSetFullScreenDocumentView");
  EXPECT_FALSE(w.On("CommandSetFullScreenDocumentView"));
  EXPECT_FALSE(w.Main()->isFullScreenMode());
}

class CurrentWindow : public testing::Test {
 protected:
  // Runs after the test body has returned and its windows and stores are destroyed. What their
  // teardown queued is handled here and not in the next test.
  void TearDown() override { pk::test::RunUntilIdle(); }
  bool Enabled(const Window& w, const char* name) const { return w.Command(name)->IsEnabled(); }
};

TEST_F(CurrentWindow, ZoomAndMiniaturiseNeedAnOrdinaryCurrentMainWindow) {
  Window w;
  cst::FixtureStore store;
  {
    // Installs no store at all for this block. The closing brace ends that before the real store
    // is installed.
    cst::StoreScope none(nullptr);
    EXPECT_FALSE(Enabled(w, "CommandPerformZoomMainWindow")) << "no store";
    EXPECT_FALSE(Enabled(w, "CommandPerformMiniaturizeMainWindow")) << "no store";
    w.Run("CommandPerformZoomMainWindow");
    w.Run("CommandPerformMiniaturizeMainWindow");
    EXPECT_FALSE(w.Main()->IsMiniaturized());
  }
  // Declared after the store, so it is destroyed first and the store is never left installed after
  // its own end. The window created next goes before both.
  cst::StoreScope scope(&store);
  Window later;  // its commands subscribe to the installed store
  EXPECT_FALSE(Enabled(later, "CommandPerformZoomMainWindow")) << "no current window";
  // Items keep what they last heard: a new current window is told.
  auto observer = cst::Observer::Make(false);
  ASSERT_TRUE(later.Manager()->AddObserver(observer.get(), SL::AtomOf("CommandPerformMiniaturizeMainWindow")));
  store.windows[1] = w.controller.get();
  // MakeCurrent is called here, where the tests further down assign `current` directly, because
  // the observer has to hear of the change. Exactly one notice is expected.
  store.MakeCurrent(w.controller.get());
  EXPECT_EQ(observer->NullStates(), 1u);
  later.Manager()->RemoveObserver(observer.get(), SL::AtomOf("CommandPerformMiniaturizeMainWindow"));
  EXPECT_TRUE(Enabled(later, "CommandPerformZoomMainWindow"));
  // This window was built before the store was installed, and its commands answer from it all the
  // same, so the enabled state doesn't hang on a subscription made at construction.
  EXPECT_TRUE(Enabled(w, "CommandPerformZoomMainWindow"));
  EXPECT_TRUE(Enabled(w, "CommandPerformMiniaturizeMainWindow"));
  EXPECT_EQ(w.Command("CommandPerformZoomMainWindow")->GetViewStateMode(), UI::kViewStateNormal);

  w.Run("CommandSetFullScreenDocumentView");
  // The state itself is asserted first, so that the disabled checks after it can be put down to
  // full screen.
  ASSERT_TRUE(w.Main()->isFullScreenMode());
  EXPECT_FALSE(Enabled(w, "CommandPerformZoomMainWindow")) << "full screen";
  EXPECT_FALSE(Enabled(w, "CommandPerformMiniaturizeMainWindow")) << "full screen";
  w.Run("CommandSetFullScreenDocumentView");
  ASSERT_FALSE(w.Main()->isFullScreenMode());

  w.Run("CommandPerformMiniaturizeMainWindow");
  ASSERT_TRUE(w.Main()->IsMiniaturized());
  EXPECT_FALSE(Enabled(w, "CommandPerformZoomMainWindow")) << "miniaturised";
  EXPECT_FALSE(Enabled(w, "CommandPerformMiniaturizeMainWindow")) << "miniaturised";
  w.Main()->Deminiaturize();
  pk::test::RunUntilIdle();
  EXPECT_TRUE(Enabled(w, "CommandPerformZoomMainWindow"));
}

TEST_F(CurrentWindow, ZoomFillsTheVisibleFrameThenGivesTheFormerFrameBack) {
  // The remembered rectangle is static and shared by all main windows. It is emptied so that the
  // second zoom can't give back a frame saved by an earlier test.
  UI::MainWindow::SetPreZoomRect(pk::Rect{});
  Window w;
  Window other;
  const pk::Rect before{{40, 60}, {500, 400}};
  w.Main()->SetFrame(before, false);
  const pk::Rect otherBefore = other.Main()->Frame();
  cst::FixtureStore store;
  store.windows[1] = w.controller.get();
  store.windows[2] = other.controller.get();
  store.current = w.controller.get();
  cst::StoreScope scope(&store);
  // Run through the other window's manager: it still zooms the current one.
  other.Run("CommandPerformZoomMainWindow");
  EXPECT_EQ(w.Main()->Frame(), w.Main()->VisibleFrame());
  EXPECT_EQ(other.Main()->Frame(), otherBefore);
  other.Run("CommandPerformZoomMainWindow");
  EXPECT_EQ(w.Main()->Frame(), before);
}

TEST(MainMenuCommands, DisablingAndEnablingTheMenuRestoresEveryTopLevelItem) {
  UI::CommandManagerMac* global = UI::GetGlobalCommandManager();
  // The global manager is shared by the tests and belongs to no window, hence the null context.
  global->InitializeWithContext(nullptr);
  pk::Application* app = pk::Application::Shared();
  // Holds a reference to the present menu while another takes its place, so that it can be put
  // back at the end.
  ui::Ref<pk::Menu> before(app->MainMenu());
  auto menu = pk::Menu::Create(u"Main");
  for (const char16_t* title : {u"File", u"Edit", u"View", u"Window"}) {
    auto item = pk::MenuItem::Create(title);
    item->SetSubmenu(pk::Menu::Create(title).get());
    menu->AddItem(item.get());
  }
  app->SetMainMenu(menu.get());
  // Reads the items anew at each call, in menu order, so every comparison sees the state after the
  // latest command. The four values stand for File, Edit, View and Window.
  auto enabled = [&] {
    std::vector<bool> states;
    for (const auto& item : menu->Items()) states.push_back(item->IsEnabled());
    return states;
  };
  const std::vector<bool> allOn(4, true), allOff(4, false);
  bool off = false, on = true;
  // The parameter is the address of a bool, and its value says whether the items are to be
  // enabled.
  global->ExecuteCommandByClassName(SL::AtomOf("CommandSetEnabledMainMenu"), &off);
  EXPECT_EQ(enabled(), allOff);
  global->ExecuteCommandByClassName(SL::AtomOf("CommandSetEnabledMainMenu"), nullptr);
  EXPECT_EQ(enabled(), allOff) << "a null parameter changes nothing";
  global->ExecuteCommandByClassName(SL::AtomOf("CommandSetEnabledMainMenu"), &on);
  EXPECT_EQ(enabled(), allOn);
  app->SetMainMenu(nullptr);
  global->ExecuteCommandByClassName(SL::AtomOf("CommandSetEnabledMainMenu"), &off);  // no menu at all
  app->SetMainMenu(before.get());
}

TEST(MainMenuCommands, TheActiveControllerIsTheStoresCurrentOne) {
  UI::CommandManagerMac* global = UI::GetGlobalCommandManager();
  global->InitializeWithContext(nullptr);
  const uint32_t atom = SL::AtomOf("CommandGetActiveMainWindowController");
  {
    cst::StoreScope none(nullptr);
    EXPECT_FALSE(global->ExecuteCommandByClassName(atom, nullptr).get());
  }
  cst::FixtureStore store;
  cst::StoreScope scope(&store);
  EXPECT_FALSE(global->ExecuteCommandByClassName(atom, nullptr).get()) << "no window open";
  Window first, second;
  store.windows = {{1, first.controller.get()}, {2, second.controller.get()}};
  store.current = second.controller.get();
  // The result comes back as a ui::Object, so the controller is converted to that base before the
  // addresses are compared. The second window is current first and the first one afterwards, so
  // neither a fixed position in the map nor a remembered answer would pass both checks.
  EXPECT_EQ(global->ExecuteCommandByClassName(atom, nullptr).get(), static_cast<ui::Object*>(second.controller.get()));
  store.current = first.controller.get();
  EXPECT_EQ(global->ExecuteCommandByClassName(atom, nullptr).get(), static_cast<ui::Object*>(first.controller.get()));
}

// A preferences window of the tests' own: counts what it is asked.
class FixturePreferences : public UI::PreferencesWindowControllerProtocol {
 public:
  void showWindow(ui::Object*) override { ++shown; }
  int shown = 0;
};

TEST(PreferencesCommand, ShowsTheOneSharedWindowEachTimeAndNothingWithoutOne) {
  UI::CommandManagerMac* global = UI::GetGlobalCommandManager();
  global->InitializeWithContext(nullptr);
  const uint32_t atom = SL::AtomOf("CommandShowPreferencesWindow");
  // An empty provider means there is no preferences window. The command still reports itself
  // enabled, and running it gives an empty result.
  UI::SetPreferencesWindowProvider({});
  EXPECT_TRUE(global->CommandByClassName(atom)->IsEnabled());
  EXPECT_FALSE(global->ExecuteCommandByClassName(atom, nullptr).get()) << "no preferences window: nothing";

  FixturePreferences* made = nullptr;
  int makes = 0, releases = 0;
  // The first function makes the window on first use and hands the same one back later; the second
  // deletes it. Both capture the test's locals by reference, so the provider is replaced by an
  // empty one before the test returns.
  UI::SetPreferencesWindowProvider({[&]() -> UI::PreferencesWindowControllerProtocol* {
                                      if (!made) {
                                        made = new FixturePreferences;
                                        ++makes;
                                      }
                                      return made;
                                    },
                                    [&] {
                                      ++releases;
                                      delete made;
                                      made = nullptr;
                                    }});
  global->ExecuteCommandByClassName(atom, nullptr);
  global->ExecuteCommandByClassName(atom, nullptr);
  ASSERT_NE(made, nullptr);
  // Two runs show the window twice but create it once.
  EXPECT_EQ(made->shown, 2);
  EXPECT_EQ(makes, 1);
  // Deinitialising the command is what calls the release function, which deletes the window and
  // sets the pointer to null.
  global->CommandByClassName(atom)->Deinitialize();
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(made, nullptr);
  UI::SetPreferencesWindowProvider({});
}

}  // namespace
