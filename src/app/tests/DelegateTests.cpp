// The delegate's parts in-process on the offscreen platform, over real main
// windows: the store's ids, lookups and signals, the quit that asks every
// window, the main menu from menu-bar.so following the main window's
// commands, the menu module's keeper, and the texts a failed step writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AppCore.h"
#include "AppDelegate.h"
#include "MainMenuKeeper.h"
#include "WindowKitTestSupport.h"
#include "menu-bar/MainAppMenu.h"
#include "pk/PanelTestDriver.h"
#include "pk/Controls.h"
#include "pk/Panels.h"
#include "pk/TestDriver.h"
#include "ui/ModuleKeepers.h"
#include "ui/PasswordSheet.h"
#include "support-proxy/atoms.h"

namespace {

using Controller = UI::MainWindowController;

// The delegate with its store and first window, as launch leaves them.
struct Delegate {
  Delegate() {
    app.SetLastWindowClosed([this] { ++lastClosed; });
    app.OpenWindowStore();
  }
  UI::MainWindowControllersStore* store() const { return app.Store(); }
  Controller* Open(const std::string& file) {
    return app.ApplicationOpenFile(nullptr, file) ? store()->WindowControllerByFilePath(file, false) : nullptr;
  }
  static void Close(Controller* c) {
    c->getMainWindow()->PerformClose();
    pk::test::RunUntilIdle();
  }
  AppDelegate app;
  int lastClosed = 0;
};

// A file the reader repairs on opening, so that its document is changed.
std::string RepairedPdf(const std::string& name) {
  std::string pdf = wkt::ColourPdf(300, 200, 0.8, 0.1, 0.1);
  pdf.insert(pdf.find("1 0 obj"), "          ");
  return wkt::WriteFile(name, pdf);
}

TEST(WindowStore, IdsCountUpLookupsAreExactAndTheSignalsFire) {
  const std::string a = wkt::WriteFile("store-a.pdf", wkt::ColourPdf(300, 200, 1, 0, 0));
  const std::string b = wkt::WriteFile("store-b.pdf", wkt::ColourPdf(300, 200, 0, 0, 1));
  Delegate d;
  ASSERT_EQ(d.store()->WindowIds(), (std::vector<uint32_t>{1}));
  Controller* first = d.store()->WindowControllerById(1);
  std::vector<std::pair<Controller*, Controller*>> changes;
  std::vector<Controller*> closing;
  auto changed = d.store()->SubscribeOnCurrentWindowChanged(
      [&changes](Controller* old, Controller* now) { changes.emplace_back(old, now); });
  auto willClose = d.store()->SubscribeOnWindowWillClose([&closing](Controller* c) { closing.push_back(c); });

  // The empty first window takes the first file; the next gets a window.
  EXPECT_EQ(d.Open(a), first);
  Controller* second = d.Open(b);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(d.store()->WindowIds(), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(d.store()->CurrentWindow(), second);
  // A file open already raises its window and opens nothing.
  changes.clear();
  EXPECT_EQ(d.Open(a), first);
  EXPECT_EQ(d.store()->WindowCount(), 2u);
  EXPECT_TRUE(first->getMainWindow()->IsKeyWindow());
  EXPECT_EQ(d.store()->WindowControllerByFilePath("", true), nullptr);
  EXPECT_EQ(d.store()->WindowControllerByFilePath(a + "x", true), nullptr);
  EXPECT_TRUE(d.app.appIsFileOpened(b));
  // The modules that do not link the window kit see the current window.
  UI::StoreWindow* seen = d.app.mainWindowStore()->currentWindow();
  ASSERT_NE(seen, nullptr);
  ASSERT_NE(seen->getPDFDocumentViewController(), nullptr);
  EXPECT_TRUE(seen->getPDFDocumentViewController()->isDocumentLoaded());

  changes.clear();
  d.store()->SetCurrentWindow(second);
  d.store()->SetCurrentWindow(second);
  d.store()->SetCurrentWindow(first);
  EXPECT_EQ(changes, (std::vector<std::pair<Controller*, Controller*>>{{first, second}, {second, first}}));

  // Closing the current window clears it without a signal; the window the
  // desktop makes main next becomes current with (nil, it).
  changes.clear();
  Delegate::Close(first);
  EXPECT_EQ(closing, (std::vector<Controller*>{first}));
  EXPECT_EQ(d.store()->WindowIds(), (std::vector<uint32_t>{2}));
  for (const auto& [old, now] : changes) EXPECT_EQ(old, nullptr);
  EXPECT_EQ(d.lastClosed, 0);

  // The colour panel stays while a window does; the last window takes it.
  pk::ColorPanel::Shared()->OrderFront();
  ASSERT_TRUE(pk::ColorPanel::Shared()->IsVisible());
  Delegate::Close(second);
  EXPECT_FALSE(pk::ColorPanel::Shared()->IsVisible());
  EXPECT_TRUE(d.store()->WindowIds().empty());
  EXPECT_EQ(d.store()->WindowControllerById(2), nullptr);
  EXPECT_EQ(d.store()->CurrentWindow(), nullptr);
  EXPECT_EQ(d.lastClosed, 1) << "the last window's close ends the program";

  // Ids never repeat within a run.
  d.store()->CreateWindowController(&d.app);
  EXPECT_EQ(d.store()->WindowIds(), (std::vector<uint32_t>{3}));
}

// With a document in the current window, the empty window of the lowest id
// takes the next file before a new window is made; paths compare exactly,
// so a name that differs in letter case only gets a window of its own.
TEST(WindowStore, AnEmptyWindowIsUsedBeforeANewOneAndPathsCompareExactly) {
  const std::string a = wkt::WriteFile("empty-a.pdf", wkt::ColourPdf(300, 200, 1, 0, 0));
  const std::string b = wkt::WriteFile("empty-b.pdf", wkt::ColourPdf(300, 200, 0, 1, 0));
  const std::string c = wkt::WriteFile("empty-c.pdf", wkt::ColourPdf(300, 200, 0, 0, 1));
  const std::string upper = wkt::WriteFile("EMPTY-c.pdf", wkt::ColourPdf(300, 200, 1, 1, 0));
  Delegate d;
  Controller* first = d.Open(a);
  Controller* second = d.Open(b);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(first->PDFViewController()->closeDocumentSync(), 0);
  Controller* third = d.store()->CreateWindowController(&d.app);
  d.store()->SetCurrentWindow(second);
  ASSERT_EQ(d.store()->CurrentWindow(), second);
  ASSERT_EQ(d.store()->WindowIds(), (std::vector<uint32_t>{1, 2, 3}));

  EXPECT_EQ(d.Open(c), first) << "the empty window of the lowest id";
  EXPECT_EQ(d.store()->WindowCount(), 3u);
  EXPECT_EQ(d.Open(upper), third);
  EXPECT_EQ(d.store()->WindowControllerByFilePath(c, false), first);
  EXPECT_EQ(d.store()->WindowCount(), 3u);
}

// Without a path the open panel asks for one: a cancel opens nothing and
// answers nil, a chosen file opens in the empty window.
TEST(Entry, ANilPathAsksForAFileAndACancelOpensNothing) {
  const std::string a = wkt::WriteFile("chosen-a.pdf", wkt::ColourPdf(300, 200, 1, 0, 0));
  // The open panel is a command of the global manager, which launch fills.
  UI::CommandManagerMac* global = UI::GetGlobalCommandManager();
  ASSERT_NE(global, nullptr);
  uint32_t choose = 0;
  ASSERT_EQ(SLGetAtomFromString("CommandChooseFileToOpen", &choose), 0);
  const bool filled = global->CommandByClassName(choose) != nullptr;
  if (!filled) global->InitializeWithContext(nullptr);
  Delegate d;
  Controller* first = d.store()->WindowControllerById(1);
  ASSERT_NE(first, nullptr);
  int asked = 0;
  pk::test::AnswerFilePanel([&asked](pk::SavePanel* panel) {
    ++asked;
    panel->Cancel();
  });
  EXPECT_EQ(d.app.openDocumentByPath(nullptr), nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(d.store()->WindowCount(), 1u);
  EXPECT_FALSE(first->PDFViewController()->isDocumentLoaded());

  pk::test::AnswerFilePanel([&asked, &a](pk::SavePanel* panel) {
    ++asked;
    auto* open = dynamic_cast<pk::OpenPanel*>(panel);
    if (!open) return panel->Cancel();
    open->SetChosenPaths({a});
    if (!open->Ok()) panel->Cancel();
  });
  EXPECT_EQ(d.app.openDocumentByPath(nullptr), static_cast<ui::Object*>(first));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(d.store()->WindowControllerByFilePath(a, false), first);
  // An empty path given as such opens nothing and asks nothing.
  EXPECT_EQ(d.app.appOpenDocumentByPath("", false), nullptr);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(pk::test::PendingPanelAnswers(), 0);
  if (!filled) global->ReleaseAllCommands();
}

// A file that fails in a window made for it closes that window; the empty
// window that was there stays.
TEST(WindowStore, AFailedOpenClosesOnlyTheWindowMadeForIt) {
  const std::string a = wkt::WriteFile("fail-a.pdf", wkt::ColourPdf(300, 200, 1, 0, 0));
  const std::string bad = wkt::WriteFile("fail-bad.pdf", "%PDF-1.4 nothing else\n");
  Delegate d;
  pk::test::AnswerModal("Orlo PDF", [](pk::Window* w) { pk::test::PressButtonTitled(w, "OK"); });
  testing::internal::CaptureStderr();
  EXPECT_FALSE(d.app.ApplicationOpenFile(nullptr, bad));
  EXPECT_EQ(d.store()->WindowCount(), 1u) << "the empty first window stays";
  ASSERT_NE(d.Open(a), nullptr);
  pk::test::AnswerModal("Orlo PDF", [](pk::Window* w) { pk::test::PressButtonTitled(w, "OK"); });
  EXPECT_FALSE(d.app.ApplicationOpenFile(nullptr, bad));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(d.store()->WindowCount(), 1u) << "the window made for the file went again";
  EXPECT_NE(err.find(bad), std::string::npos) << err;
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
  EXPECT_EQ(d.app.ExitStatus(), AppDelegate::kExitFailed);
}

// Quitting asks the current window first, then the others by id: the
// unmodified window closes, the changed one asks and is told Cancel, the
// quit is cancelled and the program runs on.
TEST(Quit, EveryWindowIsAskedAndARefusalCancels) {
  const std::string plain = wkt::WriteFile("quit-plain.pdf", wkt::ColourPdf(300, 200, 0, 1, 0));
  {
    Delegate d;
    Controller* repaired = d.Open(RepairedPdf("quit-repaired.pdf"));
    Controller* unchanged = d.Open(plain);
    ASSERT_NE(repaired, nullptr);
    ASSERT_NE(unchanged, nullptr);
    ASSERT_EQ(d.store()->CurrentWindow(), unchanged);
    // The changed window asks whether to save it; Cancel refuses.
    pk::test::AnswerAlert(UI::ProductWindowTitle(), "Cancel");
    EXPECT_EQ(d.app.ApplicationShouldTerminate(pk::Application::Shared()), pk::TerminateReply::Cancel);
    EXPECT_EQ(pk::test::PendingModalAnswers(), 0) << "the prompt showed";
    pk::test::ClearModalAnswers();
    EXPECT_FALSE(d.app.ShutDownInProgress());
    EXPECT_EQ(d.store()->WindowCount(), 1u);
    EXPECT_EQ(d.store()->WindowControllerByFilePath(plain, false), nullptr) << "the first window closed";
    EXPECT_EQ(d.lastClosed, 0);
  }
  {
    // A window that is not current is asked too, and closes.
    Delegate d;
    Controller* a = d.Open(plain);
    Controller* b = d.Open(wkt::WriteFile("quit-b.pdf", wkt::ColourPdf(300, 200, 0, 0, 1)));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(d.app.ApplicationShouldTerminate(pk::Application::Shared()), pk::TerminateReply::Now);
    EXPECT_EQ(d.store()->WindowCount(), 0u);
    EXPECT_EQ(d.lastClosed, 0) << "a quit does not end the program a second time";
  }
  AppDelegate none;
  EXPECT_EQ(none.ApplicationShouldTerminate(pk::Application::Shared()), pk::TerminateReply::Now);
}

// A quit asked while a window's password prompt runs: the window that is
// opening is left to finish its open, and nothing crashes or leaks.
TEST(Quit, AQuitDuringAPasswordPromptLeavesTheOpeningWindow) {
  const std::string locked = wkt::kSecurityFixtures + "r3-user.pdf";
  Delegate d;
  pk::TerminateReply reply = pk::TerminateReply::Now;
  size_t windowsDuringPrompt = 0;
  pk::test::AnswerModal(UI::ProductWindowTitle(), [&](pk::Window* w) {
    reply = d.app.ApplicationShouldTerminate(pk::Application::Shared());
    windowsDuringPrompt = d.store()->WindowCount();
    pk::test::PressButtonTitled(w, "Cancel");
  });
  EXPECT_FALSE(d.app.ApplicationOpenFile(nullptr, locked));
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0) << "the prompt showed";
  pk::test::ClearModalAnswers();
  EXPECT_EQ(reply, pk::TerminateReply::Cancel);
  EXPECT_EQ(windowsDuringPrompt, 1u);
  EXPECT_FALSE(d.app.ShutDownInProgress());
  EXPECT_EQ(d.store()->WindowCount(), 1u) << "the empty window stays after the cancelled password";
  EXPECT_EQ(d.lastClosed, 0);
  // Once the open is over, the quit goes through.
  EXPECT_EQ(d.app.ApplicationShouldTerminate(pk::Application::Shared()), pk::TerminateReply::Now);
  EXPECT_EQ(d.store()->WindowCount(), 0u);
}

// menu-bar.so's menu, installed once, follows the command manager of the
// window that became main, and is let go unbound.
TEST(MainMenu, InstalledOnceAndBoundToTheMainWindowsCommands) {
  const std::string a = wkt::WriteFile("menu-a.pdf", wkt::ColourPdf(300, 200, 1, 0, 0));
  const std::string b = wkt::WriteFile("menu-b.pdf", wkt::ColourPdf(300, 200, 0, 0, 1));
  Delegate d;
  ASSERT_TRUE(d.app._initMainAppMenu());
  UI::MainAppMenu* menu = d.app.mainAppMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(d.app._initMainAppMenu()) << "a second install changes nothing";
  EXPECT_EQ(d.app.mainAppMenu(), menu);
  pk::Application* app = pk::Application::Shared();
  EXPECT_EQ(app->MainMenu(), menu);
  ASSERT_EQ(menu->NumberOfItems(), 8);
  uint32_t help = 0;
  ASSERT_EQ(SLGetAtomFromString("ApplicationMenu_Help", &help), 0);
  EXPECT_EQ(app->HelpMenu(), menu->getMenuByAtom(help));

  Controller* first = d.Open(a);
  Controller* second = d.Open(b);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  d.app.windowControllerDidBecomeMain(first);
  EXPECT_TRUE(menu->isSubscribed());
  EXPECT_TRUE(d.app._isMainCmdMan(first));
  EXPECT_EQ(d.store()->CurrentWindow(), first);
  d.app.windowControllerDidBecomeMain(second);
  EXPECT_TRUE(d.app._isMainCmdMan(second));
  EXPECT_FALSE(d.app._isMainCmdMan(first));
  EXPECT_EQ(d.store()->CurrentWindow(), second);

  Delegate::Close(second);
  if (Controller* current = d.store()->CurrentWindow()) {
    EXPECT_TRUE(d.app._isMainCmdMan(current)) << "bound to the window that became current";
  }
  Delegate::Close(first);
  EXPECT_FALSE(menu->isSubscribed()) << "no window: nothing bound";

  d.app._releaseMainAppMenu();
  EXPECT_EQ(d.app.mainAppMenu(), nullptr);
  EXPECT_EQ(app->MainMenu(), nullptr);
  EXPECT_EQ(app->HelpMenu(), nullptr);
}

// The bridge's menu functions answer for the installed menu only.
TEST(MainMenu, TheBridgesMenuFunctionsAnswerWhileTheMenuIsThere) {
  AppDelegate d;
  d._initUiBridge();
  const IUiBridge* bridge = d.uiBridge();
  ASSERT_NE(bridge, nullptr);
  EXPECT_NE(bridge->registerCommandClass, nullptr);
  EXPECT_NE(bridge->getToolbarRegistrationProtocol, nullptr);
  uint32_t edit = 0;
  ASSERT_EQ(SLGetAtomFromString("ApplicationMenu_Edit", &edit), 0);
  EXPECT_EQ(bridge->menuByAtom(edit), nullptr);
  EXPECT_EQ(bridge->menuItemCreator(), nullptr);
  ASSERT_TRUE(d._initMainAppMenu());
  EXPECT_EQ(bridge->menuByAtom(edit), d.mainAppMenu()->getMenuByAtom(edit));
  EXPECT_NE(bridge->menuByAtom(edit), nullptr);
  EXPECT_EQ(bridge->menuItemCreator(), static_cast<ui::Object*>(d.mainAppMenu()->getMenuItemCreator()));
  EXPECT_NE(bridge->menuCreator(), nullptr);
  d._releaseMainAppMenu();
  EXPECT_EQ(bridge->menuByAtom(edit), nullptr);
  EXPECT_EQ(bridge->menuCreator(), nullptr);
  d._releaseUiBridge();
  EXPECT_EQ(d.uiBridge(), nullptr);
}

TEST(MainMenuKeeper, AMissingModuleOrExportGivesNoMenu) {
  UI::DllModuleKeeper::MainMenuDllKeeper missing("no-such-menu-bar.so");
  EXPECT_FALSE(missing._LazyLoad());
  EXPECT_EQ(missing._CreateMenuBar(), nullptr);
  missing._ReleaseMenuBar(nullptr);
  // A module without the menu's exports loads, yields no menu and lets go
  // of nothing.
  UI::DllModuleKeeper::MainMenuDllKeeper other(std::string(ORLO_STAGE_DIR) + "/tests/fixtures/test-plugin-good.so");
  other._ReleaseMenuBar(nullptr);
  EXPECT_TRUE(other.IsLoaded()) << "releasing first loads the module";
  EXPECT_EQ(other._CreateMenuBar(), nullptr);
}

// A module that makes the menu but cannot let it go still gives the menu;
// releasing it then calls nothing.
TEST(MainMenuKeeper, AModuleWithoutTheReleaseStillGivesItsMenu) {
  UI::DllModuleKeeper::MainMenuDllKeeper keeper(std::string(ORLO_STAGE_DIR) +
                                                "/tests/fixtures/menu-bar-without-release.so");
  UI::MainAppMenu* menu = keeper._CreateMenuBar();
  EXPECT_NE(menu, nullptr);
  keeper._ReleaseMenuBar(menu);
  EXPECT_TRUE(keeper.IsLoaded());
  EXPECT_EQ(keeper._CreateMenuBar(), menu);
}

// A failed step writes the innermost error of a nested chain, a standard
// exception's text, or the text for anything else; the step answers false.
TEST(StartUpTexts, EachKindOfFailureHasItsText) {
  ServiceObjectException inner(3, L"the innermost");
  ServiceObjectException middle(2, L"middle", {}, {}, 0, &inner);
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&middle] { throw ServiceObjectException(1, L"outer", {}, {}, 0, &middle); },
       "\n\nApplication initialization is failed. Reason: exception catched, description: [ the innermost ];\n\n"},
      {[] { throw std::runtime_error("a standard one"); },
       "\n\nApplication initialization is failed. Reason: exception catched, description: [ a standard one ];\n\n"},
      {[] { throw 7; }, "\n\nApplication initialization is failed. Reason: undefined exception catched\n\n"},
  };
  for (const auto& [step, text] : cases) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(UI::RunReportingFailures("initialization", step));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), text);
  }
  testing::internal::CaptureStderr();
  EXPECT_TRUE(UI::RunReportingFailures("deinitialization", [] {}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(UI::UndefinedFailureText("deinitialization"),
            "\n\nApplication deinitialization is failed. Reason: undefined exception catched\n\n");
}

}  // namespace
