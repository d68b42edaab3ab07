// The main window and its controller on the offscreen platform: bring-up
// and tear-down without the side modules, the title, the full-screen
// preference and the toolbar across full screen, the close chain through
// the command set, the file of the document going away on disk, and the
// older systems' zoom.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "WindowKitTestSupport.h"
#include "ZUVI/TableClient.h"
#include "pk/Alert.h"
#include "pk/Foundation.h"
#include "pk/TestDriver.h"
#include "ui/PasswordSheet.h"
#include "pk/TextEditing.h"
#include "pk/Toolbar.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"
#include "support/FileSystem.h"
#include "ui/MainWindowController.h"
#include "ui/WindowKitSupport.h"

namespace {

namespace fs = std::filesystem;
using UI::MainWindow;
using UI::MainWindowController;

// What OpenDocument returns on success.
constexpr int kOpened = 0;
// The code carried by the exception when the controller has no document.
constexpr int kNotInitialized = 2;
// Seconds for one turn of the main loop. 200 turns of 0.05 make a wait of up to ten seconds for a
// sheet to appear.
constexpr double kWatchPoll = 0.05;
constexpr int kWatchRounds = 200;

// The window store: counts what it is told.
struct Store : UI::MainWindowProtocol {
  // Tells a close by the user, which is reported, from a tear-down, which isn't.
  int willClose = 0;
  int becameMain = 0;
  void windowControllerWillClose(MainWindowController*) override { ++willClose; }
  void windowControllerDidBecomeMain(MainWindowController*) override { ++becameMain; }
};

// The options' full-screen flag for one test, then back.
decltype(auto) FullScreenFlag() { return (__TypeSettingOptions::Instance()->Layout.Fullscreen); }

// Writing works because FullScreenFlag returns a reference: the parentheses around its expression
// make decltype(auto) deduce one and not a copy. old is read before the body writes the new value.
struct FullScreenSetting {
  explicit FullScreenSetting(bool on) : old(FullScreenFlag().Value()) { FullScreenFlag().Value(on); }
  // Needed even when a test doesn't touch the flag itself, since a window that leaves full screen
  // writes it too.
  ~FullScreenSetting() { FullScreenFlag().Value(old); }
  bool old;
};

// The store is passed as a plain pointer, so the tests declare it before the controller. Without a
// file, the window comes up with no document.
ui::Ref<MainWindowController> BringUp(Store* store) {
  auto controller = MainWindowController::initWithProtocol(store);
  controller->initialize();
  return controller;
}

ui::Ref<MainWindowController> BringUpWith(Store* store, const std::string& file) {
  auto controller = BringUp(store);
  // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a function
  // that returns one.
  EXPECT_EQ(controller->OpenDocument(file), kOpened);
  controller->getMainWindow()->MakeKeyAndOrderFront();
  // Lets queued work finish, so that callers can check the title and the document straight away.
  pk::test::RunUntilIdle();
  return controller;
}

// Without a document the answer is false, the same as for an unmodified one.
bool Modified(MainWindowController* c) {
  bool modified = false;
  if (auto doc = c->getPDFDocumentViewController()->GetDocumentWeak()) doc->IsModified(&modified);
  return modified;
}

// The document's own call only ever sets the flag: clearing it takes the
// document table.
void SetModified(MainWindowController* c, bool modified) {
  // A failed ASSERT in here leaves this helper and not the test that called it.
  auto doc = c->getPDFDocumentViewController()->GetDocumentWeak();
  ASSERT_TRUE(doc);
  _PDDocRec* pd = nullptr;
  doc->GetPDDoc(&pd);
  ASSERT_NE(pd, nullptr);
  ASSERT_EQ(ZUVI_DOC(PDDocSetModified)(pd, modified ? 1 : 0), 0);
}

int SaveAs(BLDocument* doc, const std::string& path) {
  auto service = SP::GetServiceAs<SLFileSystemService>("FileSystemService");
  SLFileSystem* raw = nullptr;
  if (service) service->GetDefaultFileSystem(&raw);
  const auto fileSystem = SODetails::BasicServiceObjectPtr<ServiceObject>::Attach(raw);
  // Kept in a variable because params holds plain pointers to this text and to the file system
  // object. Both must live until Save returns.
  const std::wstring wide = fs::path(path).wstring();
  // The record starts with its own size.
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), 0, fileSystem.get(), wide.c_str(), nullptr, nullptr,
                                   nullptr};
  return doc->Save(&params);
}

TEST(MainWindowBringUp, WithTheStagedModulesTheWindowWorksAndGoesCleanly) {
  Store store;
  auto c = BringUp(&store);
  ASSERT_TRUE(c->isInitialized());
  MainWindow* window = c->getMainWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(c->getMainSplitView(), nullptr);
  EXPECT_EQ(window->ContentView(), c->getMainSplitView());
  // side-tabs.so is staged: both bars exist, folded.
  ASSERT_NE(c->getLeftSideTabBar(), nullptr);
  ASSERT_NE(c->getRightSideTabBar(), nullptr);
  // Existing and being visible are separate here: the bars are there from the start but folded.
  EXPECT_FALSE(c->getMainSplitView()->isSideTabBarVisible(UI::MainSplitView::kLeft));
  EXPECT_FALSE(c->getMainSplitView()->isSideTabBarVisible(UI::MainSplitView::kRight));
  // The toolstrip is staged in the bundle: its toolbar sits above the
  // document area.
  ASSERT_NE(c->toolbar(), nullptr);
  EXPECT_EQ(window->GetToolbar(), c->toolbar()->PlatformToolbar());
  EXPECT_EQ(c->PropertyInspector(), nullptr);
  ASSERT_NE(c->getCommandManager(), nullptr) << "command-set.so is staged beside the window kit";
  EXPECT_TRUE(window->AcceptsMouseMovedEvents());
  // The green button's place is taken by full screen, so the zoom is reached through performZoom
  // instead.
  EXPECT_EQ(window->ZoomButtonAction().Name(), "toggleFullScreen:");
  EXPECT_EQ(window->Title(), "Orlo PDF");

  // The document area fills the centre, and follows the window's size.
  pk::View* centre = c->getMainSplitView()->getSubView(UI::MainSplitView::kCentre);
  ASSERT_NE(centre, nullptr);
  // A size chosen by the test, so that the widths and heights below can be worked out from it.
  window->SetContentSize({640, 480});
  pk::test::RunUntilIdle();
  // Beside the two folded bars' dividers, below the toolbar.
  const double dividers = 2 * c->getMainSplitView()->DividerThickness();
  const double area = 480 - window->GetToolbar()->BarHeight();
  // A folded bar takes no width but its divider does, hence 640 less two dividers. The heights
  // below are compared with a tolerance of 1.
  EXPECT_EQ(centre->Frame().size.width, 640 - dividers);
  EXPECT_NEAR(centre->Frame().size.height, area, 1);
  EXPECT_EQ(c->DocumentScrollView()->Frame().size.width, 640 - dividers);
  EXPECT_NEAR(c->DocumentScrollView()->Frame().size.height, area, 1);

  c->deinitialize();
  EXPECT_FALSE(c->isInitialized());
  // The raw pointer is still read after the tear-down, so the window object must not go away
  // inside deinitialize.
  EXPECT_TRUE(window->IsClosed());
  EXPECT_EQ(c->getCommandManager(), nullptr);
  // A second call must do no harm, since a controller can be torn down by hand and then released.
  c->deinitialize();
  EXPECT_EQ(store.willClose, 0) << "tear-down is not a user's close";
}

TEST(MainWindowBringUp, ReleasingAnInitializedControllerTearsItDown) {
  Store store;
  const std::string file = wkt::WriteFile("released.pdf", wkt::ColourPdf(200, 200, 0, 0, 1));
  // Held outside the block, so that the window can still be asked after its controller has gone.
  ui::Ref<MainWindow> window;
  {
    auto c = BringUpWith(&store, file);
    window = ui::Ref<MainWindow>(c->getMainWindow());
  }
  // Nobody called deinitialize. Releasing the last reference had to do it.
  EXPECT_TRUE(window->IsClosed());
}

TEST(MainWindowBringUp, AWindowTellsWhetherItShowsADocument) {
  Store store;
  auto empty = BringUp(&store);
  EXPECT_FALSE(empty->isDocumentLoaded());
  // Both windows share one store, yet the answer belongs to each window: opening a document here
  // leaves the first one empty.
  auto showing = BringUpWith(&store, wkt::WriteFile("shown.pdf", wkt::ColourPdf(200, 200, 1, 1, 1)));
  EXPECT_TRUE(showing->isDocumentLoaded());
  showing->deinitialize();
  empty->deinitialize();
}

TEST(MainWindowTitle, FollowsTheDocumentItsSaveUnderAnotherNameAndAWorkerThread) {
  Store store;
  const std::string file = wkt::WriteFile("report.pdf", wkt::ColourPdf(200, 200, 1, 0, 0));
  auto c = BringUpWith(&store, file);
  MainWindow* window = c->getMainWindow();
  EXPECT_EQ(window->Title(), "Orlo PDF : report");

  auto doc = c->getPDFDocumentViewController()->GetDocumentWeak();
  ASSERT_TRUE(doc);
  const std::string moved = wkt::WorkFolder() + "/summary.pdf";
  // After this save the document goes by the new file, and the window must follow without being
  // told by the test.
  ASSERT_EQ(SaveAs(doc.get(), moved), 0);
  pk::test::RunUntilIdle();
  const wchar_t* title = nullptr;
  doc->GetTitle(&title);
  ASSERT_NE(title, nullptr);
  // The document's own title keeps the extension, "summary.pdf", while the window shows "summary".
  EXPECT_EQ(fs::path(title).string(), "summary.pdf");
  // The window names the document after the file's stem, as it did on
  // opening.
  EXPECT_EQ(window->Title(), "Orlo PDF : summary");

  // A marker that no real title equals, so the loop below can tell when the worker's title has
  // arrived.
  window->SetTitle("stale");
  std::thread worker([&] { c->SetWindowTitle(doc.get(), false); });
  while (window->Title() == "stale") pk::test::RunUntilIdle();
  // Joined after the loop, because the main thread has to keep running its loop while the title
  // set by the worker is on its way.
  worker.join();
  EXPECT_EQ(window->Title(), "Orlo PDF : summary");

  // Closes the document and not the window, whose title goes back to the bare product name.
  c->getPDFDocumentViewController()->CloseDocument(false);
  pk::test::RunUntilIdle();
  EXPECT_EQ(window->Title(), "Orlo PDF");
  c->deinitialize();
}

TEST(MainWindowFullScreen, ThePreferenceOpensFullScreenAndLeavingItTurnsItOff) {
  // Set before BringUp, because the window takes the preference while it is being initialized.
  FullScreenSetting on(true);
  Store store;
  auto first = BringUp(&store);
  EXPECT_TRUE(first->getMainWindow()->isFullScreenMode());
  EXPECT_EQ(first->WindowWillUseFullScreenPresentationOptions(first->getMainWindow(), 0),
            MainWindowController::kFullScreenPresentationOptions);
  EXPECT_EQ(MainWindowController::kFullScreenPresentationOptions, 2u + 4u + 1024u + 2048u);

  first->getMainWindow()->toggleFullScreen(nullptr);
  EXPECT_FALSE(first->getMainWindow()->isFullScreenMode());
  EXPECT_TRUE(FullScreenFlag().Value()) << "written when the window becomes main";
  // Called by hand. Leaving full screen changes the window at once, but the preference is written
  // here, when the window becomes main.
  first->WindowDidBecomeMain(first->getMainWindow());
  EXPECT_FALSE(FullScreenFlag().Value());
  EXPECT_EQ(store.becameMain, 1);

  // The preference is off by now, so a new window opens in its normal size although the first one
  // began in full screen.
  auto second = BringUp(&store);
  EXPECT_FALSE(second->getMainWindow()->isFullScreenMode());
  // Toggled many times the window ends where it started.
  for (int i = 0; i < 100; ++i)
    second->getCommandManager()->ExecuteCommandByClassName(SL::AtomOf("CommandSetFullScreenDocumentView"), nullptr);
  // 100 is even, so the toggles cancel out. A single lost or doubled toggle would leave the window
  // in full screen.
  EXPECT_FALSE(second->getMainWindow()->isFullScreenMode());
  second->deinitialize();
  first->deinitialize();
}

TEST(MainWindowFullScreen, TheToolbarToggleFollowsTheUsersChoice) {
  // (toolbar shown, user hid it outside full screen) -> pending toggles.
  struct Case {
    // One row traced, the second: the toolbar is hidden, entering asks for one toggle to show it,
    // and leaving asks for one more to hide it again.
    bool hideFirst;
    bool toggleOnEnter;
    bool hiddenInside;
    bool toggleOnLeave;
  };
  const Case cases[] = {
      {false, false, false, false},  // shown throughout: nothing to do
      {true, true, true, true},      // hidden by the user stays hidden after
  };
  for (const Case& k : cases) {
    Store store;
    auto c = BringUp(&store);
    MainWindow* window = c->getMainWindow();
    auto toolbar = pk::Toolbar::Create("main-window-test");
    window->SetToolbar(toolbar.get());
    // Takes the toolbar's present state as the starting point, so that later toggles by the user
    // are measured from here.
    window->setToggledToolbarStates();
    EXPECT_FALSE(window->ToolbarToggled());
    // Done outside full screen, so this counts as the user's choice and must outlast the
    // full-screen phase.
    if (k.hideFirst) window->toggleToolbarShown(nullptr);
    EXPECT_EQ(window->ToolbarToggled(), k.hideFirst);
    window->toggleFullScreen(nullptr);
    ASSERT_TRUE(window->isFullScreenMode());
    // Entering changes nothing on the toolbar itself; it notes that a toggle is due, and
    // toggleToolbarShownIfNeed carries it out and clears the note.
    EXPECT_EQ(window->ToolbarToggleNeeded(), k.toggleOnEnter);
    window->toggleToolbarShownIfNeed();
    EXPECT_TRUE(toolbar->IsVisible()) << "shown in full screen";
    EXPECT_FALSE(window->ToolbarToggleNeeded());
    // Toggling inside full screen leaves the user's choice alone.
    if (k.hiddenInside) {
      // Two toggles bring the toolbar back to where it was, so what remains to be seen is whether
      // they changed the remembered choice.
      window->toggleToolbarShown(nullptr);
      window->toggleToolbarShown(nullptr);
    }
    EXPECT_EQ(window->ToolbarToggled(), k.hideFirst);
    window->toggleFullScreen(nullptr);
    EXPECT_EQ(window->ToolbarToggleNeeded(), k.toggleOnLeave);
    window->toggleToolbarShownIfNeed();
    EXPECT_EQ(toolbar->IsVisible(), !k.hideFirst);
    // The test's own toolbar is taken off the window before the controller is torn down.
    window->SetToolbar(nullptr);
    c->deinitialize();
  }
}

TEST(MainWindowClose, AnUnmodifiedWindowGoesAModifiedOneAsks) {
  Store store;
  const std::string file = wkt::WriteFile("close.pdf", wkt::ColourPdf(200, 200, 0, 1, 0));
  auto kept = BringUpWith(&store, file);
  SetModified(kept.get(), true);
  // The window asks whether to save; Cancel keeps it.
  pk::test::AnswerAlert(UI::ProductWindowTitle(), "Cancel");
  // The answer had to be queued before this call, because the prompt is modal and the test can't
  // act while it is up.
  kept->getMainWindow()->PerformClose();
  pk::test::RunUntilIdle();
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0) << "the prompt showed";
  // Drops an answer that was never used, so that it can't reach a later prompt.
  pk::test::ClearModalAnswers();
  EXPECT_FALSE(kept->getMainWindow()->IsClosed());
  EXPECT_TRUE(kept->getPDFDocumentViewController()->IsDocumenOpen());
  EXPECT_TRUE(Modified(kept.get()));
  EXPECT_EQ(store.willClose, 0);

  // The same window again, now unmodified. No answer is queued this time, since no prompt is
  // expected.
  SetModified(kept.get(), false);
  kept->getMainWindow()->PerformClose();
  pk::test::RunUntilIdle();
  EXPECT_TRUE(kept->getMainWindow()->IsClosed());
  EXPECT_FALSE(kept->getPDFDocumentViewController()->IsDocumenOpen());
  // Still 0 after the cancelled attempt and 1 now: the store hears of a close that goes through
  // and not of one that is refused.
  EXPECT_EQ(store.willClose, 1);
  kept->deinitialize();
}

TEST(MainWindowClose, AFullScreenWindowLeavesFullScreenOnceAtClosing) {
  FullScreenSetting on(true);
  Store store;
  auto c = BringUp(&store);
  ASSERT_TRUE(c->getMainWindow()->isFullScreenMode());
  c->getMainWindow()->PerformClose();
  pk::test::RunUntilIdle();
  EXPECT_TRUE(c->getMainWindow()->IsClosed());
  // Leaving full screen on the way out must not report the close twice.
  EXPECT_EQ(store.willClose, 1);
  // Closing has also recorded that full screen was left, so the next window would open in its
  // normal size.
  EXPECT_FALSE(FullScreenFlag().Value());
  c->deinitialize();
}

TEST(MainWindowClose, SaveAsOnlyMarksModifiedAndSwitchesTheSaveCommands) {
  Store store;
  const std::string file = wkt::WriteFile("save-as-only.pdf", wkt::ColourPdf(200, 200, 0, 1, 1));
  auto c = BringUpWith(&store, file);
  UI::CommandManagerMac* commands = c->getCommandManager();
  ASSERT_NE(commands, nullptr);
  UI::CommandMac* saveAs = commands->CommandByClassName(SL::AtomOf("CommandSaveAsDocument"));
  UI::CommandMac* save = commands->CommandByClassName(SL::AtomOf("CommandSaveDocument"));
  ASSERT_TRUE(saveAs && save);
  // Switched off first, so that finding it enabled below proves that the call did it.
  saveAs->SetIsEnabled(false);
  c->needAllowCommandSaveAs();
  EXPECT_TRUE(Modified(c.get()));
  EXPECT_TRUE(saveAs->IsEnabled());
  // The two commands change places: the document now counts as modified, but saving under its own
  // name is not offered.
  EXPECT_FALSE(save->IsEnabled());
  EXPECT_TRUE(UI::IsCommandClassRegistred(SL::AtomOf("CommandPrepareAndTryToCloseDocument")));
  EXPECT_FALSE(UI::IsCommandClassRegistred(SL::AtomOf("CommandNobodyRegistered")));
  // An unknown command gives null here, so a caller must check before using the result.
  EXPECT_EQ(commands->CommandByClassName(SL::AtomOf("CommandNobodyRegistered")), nullptr);
  c->deinitialize();
}

// The texts an alert sheet shows.
void CollectTexts(pk::View* v, std::string* out) {
  // Each text goes on a line of its own, so that two fields can't join into a match.
  if (auto* field = dynamic_cast<pk::TextField*>(v)) *out += pk::UTF8(field->StringValue()) + "\n";
  // Goes down through all levels, because a sheet may nest its texts in inner views.
  for (const auto& sub : v->Subviews()) CollectTexts(sub.get(), out);
}

// Runs the main loop between the looks, since the sheet appears through it. Stops as soon as a
// sheet is attached and returns false when the rounds run out.
bool WaitForSheet(pk::Window* w) {
  for (int i = 0; i < kWatchRounds && !w->AttachedSheet(); ++i)
    pk::RunLoop::Main().RunMode(pk::kDefaultMode, pk::After(kWatchPoll));
  return w->AttachedSheet() != nullptr;
}

TEST(MainWindowFileGone, TheAlertClosesAnUnmodifiedWindowAndKeepsAnEditedOne) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    std::vector<std::string> (*command)(const std::string& file);
  };
  // The first two ways leave nothing at the path. The third puts another file there, so a check
  // that the path exists would miss it; the alert is expected all the same.
  const Case ways[] = {
      {"rm", [](const std::string& f) { return std::vector<std::string>{"rm", f}; }},
      {"mv away", [](const std::string& f) { return std::vector<std::string>{"mv", f, f + ".moved"}; }},
      {"mv over", [](const std::string& f) {
         const std::string other = wkt::WriteFile("other-" + fs::path(f).filename().string(),
                                                  wkt::ColourPdf(100, 100, 0, 0, 0));
         return std::vector<std::string>{"mv", other, f};
       }},
  };
  // Gives every round a file name of its own, so that no round meets what an earlier one left
  // behind.
  int n = 0;
  for (const Case& way : ways) {
    for (bool edited : {false, true}) {
      SCOPED_TRACE(std::string(way.name) + (edited ? " edited" : " unmodified"));
      Store store;
      const std::string file = wkt::WriteFile("gone-" + std::to_string(n++) + ".pdf", wkt::ColourPdf(200, 200, 1, 1, 0));
      auto c = BringUpWith(&store, file);
      if (edited) SetModified(c.get(), true);
      MainWindow* window = c->getMainWindow();
      // Another process changes the file.
      ASSERT_EQ(pk::test::RunTool(way.command(file)), 0);
      // The change comes from another process, so the notice takes its own time and has to be
      // waited for.
      ASSERT_TRUE(WaitForSheet(window));
      std::string texts;
      CollectTexts(window->AttachedSheet()->ContentView(), &texts);
      EXPECT_NE(texts.find(pk::UTF8(UI::WindowKitText("SourceFileHasBeenDeletedMessage"))), std::string::npos)
          << texts;
      // The edited window asks whether to save: Cancel keeps it.
      if (edited) pk::test::AnswerAlert(UI::ProductWindowTitle(), "Cancel");
      // In the edited case OK leads on to the save prompt, so its answer has to be queued before
      // the button is pressed.
      ASSERT_TRUE(pk::test::PressButtonTitled(window->AttachedSheet(), "OK"));
      // 200 / 10 = 20 turns of 0.05, about a second. A fixed wait, because in the edited case the
      // right outcome is that the window stays open, which no event announces.
      for (int i = 0; i < kWatchRounds / 10; ++i) pk::RunLoop::Main().RunMode(pk::kDefaultMode, pk::After(kWatchPoll));
      EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
      pk::test::ClearModalAnswers();
      // Unmodified windows close and tell the store once. Edited ones stay, and the store hears
      // nothing.
      EXPECT_EQ(window->IsClosed(), !edited);
      EXPECT_EQ(store.willClose, edited ? 0 : 1);
      if (edited) {
        EXPECT_TRUE(Modified(c.get())) << "the edits are kept";
        SetModified(c.get(), false);
      }
      c->deinitialize();
    }
  }
}

TEST(MainWindowFileGone, TwoWindowsAtOnceAndAWindowTornDownMeanwhile) {
  Store store;
  const std::string a = wkt::WriteFile("both-a.pdf", wkt::ColourPdf(200, 200, 1, 0, 0));
  const std::string b = wkt::WriteFile("both-b.pdf", wkt::ColourPdf(200, 200, 0, 1, 0));
  const std::string c = wkt::WriteFile("torn-down.pdf", wkt::ColourPdf(200, 200, 0, 0, 1));
  auto first = BringUpWith(&store, a);
  auto second = BringUpWith(&store, b);
  auto third = BringUpWith(&store, c);
  // All three files go before the main loop runs again, so the third window can be torn down while
  // its notice is still on the way.
  ASSERT_EQ(pk::test::RunTool({"rm", a, b, c}), 0);
  // Gone before its file's notice arrives: nothing is shown for it.
  third->deinitialize();
  // Both sheets are up at the same time. Each belongs to its own window, so one alert doesn't hold
  // back the other.
  ASSERT_TRUE(WaitForSheet(first->getMainWindow()));
  ASSERT_TRUE(WaitForSheet(second->getMainWindow()));
  for (auto* w : {first.get(), second.get()})
    ASSERT_TRUE(pk::test::PressButtonTitled(w->getMainWindow()->AttachedSheet(), "OK"));
  for (int i = 0; i < kWatchRounds / 10; ++i) pk::RunLoop::Main().RunMode(pk::kDefaultMode, pk::After(kWatchPoll));
  EXPECT_TRUE(first->getMainWindow()->IsClosed());
  EXPECT_TRUE(second->getMainWindow()->IsClosed());
  // The third window was torn down and not closed by a user, so it doesn't count: 2 and not 3.
  EXPECT_EQ(store.willClose, 2);
  first->deinitialize();
  second->deinitialize();
}

TEST(MainWindowFileGone, WithoutADocumentItRaisesNotInitialized) {
  Store store;
  auto c = BringUp(&store);
  try {
    // Called directly, since without a document there is no file whose removal could set it off.
    c->onHostFileRemoveOrRename();
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), kNotInitialized);
  }
  // The exception must come before anything is shown.
  EXPECT_EQ(c->getMainWindow()->AttachedSheet(), nullptr);
  c->deinitialize();
}

TEST(MainWindowZoom, PerformZoomKeepsTheStoredFrameWhileAWindowIsZoomed) {
  // The stored frame belongs to the class and is shared by all windows. Emptying it keeps an
  // earlier test's zoom from deciding the first case.
  MainWindow::SetPreZoomRect({});
  Store store;
  auto a = BringUp(&store);
  auto b = BringUp(&store);
  MainWindow* wa = a->getMainWindow();
  MainWindow* wb = b->getMainWindow();
  wa->MakeKeyAndOrderFront();
  wb->MakeKeyAndOrderFront();
  const pk::Rect startA{{100, 100}, {500, 400}};
  wa->SetFrame(startA, false);
  // Differs from the first window's frame in origin and size, so the checks can tell whose frame
  // is stored.
  wb->SetFrame({{140, 120}, {520, 420}}, false);
  pk::test::RunUntilIdle();
  // Read back and not taken from startA, so the comparison holds even if the platform adjusted the
  // frame.
  const pk::Rect frameA = wa->Frame();
  EXPECT_FALSE(wa->_isZoomed());

  // P empty, not zoomed: P takes the frame, the window the visible frame.
  wa->performZoom(nullptr);
  EXPECT_TRUE(wa->_isZoomed());
  EXPECT_EQ(MainWindow::PreZoomRect().size.width, frameA.size.width);
  // P set, not zoomed: the second window zooms, P stays.
  wb->performZoom(nullptr);
  EXPECT_TRUE(wb->_isZoomed());
  // The origin is still that of the first window, at 100 if unadjusted, and not the 140 asked for
  // the second.
  EXPECT_EQ(MainWindow::PreZoomRect().origin.x, frameA.origin.x);
  // P set, zoomed: back to P; P survives while the other is zoomed.
  wa->performZoom(nullptr);
  EXPECT_FALSE(wa->_isZoomed());
  EXPECT_EQ(wa->Frame().size.width, frameA.size.width);
  EXPECT_EQ(wa->Frame().size.height, frameA.size.height);
  EXPECT_GT(MainWindow::PreZoomRect().size.width, 0);
  wb->performZoom(nullptr);
  // A question to the class and not to one window: whether any zoomed window is left. Once none
  // is, the stored frame has served its purpose and is emptied.
  EXPECT_FALSE(MainWindow::_isLeftZoomedWindow());
  EXPECT_EQ(MainWindow::PreZoomRect().size.width, 0) << "cleared with the last zoomed window";

  // P empty, zoomed: the least size.
  wa->SetMinSize({300, 200});
  // Filling the screen through SetFrame goes round performZoom, so the window counts as zoomed
  // while the stored frame stays empty.
  wa->SetFrame(wa->VisibleFrame(), false);
  ASSERT_TRUE(wa->_isZoomed());
  wa->performZoom(nullptr);
  // With no frame to go back to, the content takes the minimum of 300 by 200 set above.
  EXPECT_EQ(wa->ContentRect().size.width, 300);
  EXPECT_EQ(wa->ContentRect().size.height, 200);
  a->deinitialize();
  b->deinitialize();
}

}  // namespace
