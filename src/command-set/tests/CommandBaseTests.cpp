// The command bases on main windows with real documents: a window
// command's five states, the view events after a second open, copies,
// view-state notices, the side-bar switch, side-bar commands that outlive
// their window and the selection calls.
#include <gtest/gtest.h>

#include <map>

#include "CommandTestSupport.h"
#include "WindowKitTestSupport.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "support-proxy/atom_of.h"
#include "ui/MainWindowController.h"
#include "ui/ModuleKeepers.h"

namespace {


// A window command that counts what reaches it.
class Watcher : public UI::CommandBaseRespondToController {
 public:
  using UI::CommandBaseRespondToController::CommandBaseRespondToController;
  // Counts first and then passes the call on, so the base class still does its own release. The
  // first test expects exactly one call over the command's life.
  void Deinitialize() override {
    ++deinitialized;
    CommandBaseRespondToController::Deinitialize();
  }
  void OnDocumentViewCreated() override { ++viewsCreated; }
  void OnZoomChanged(int32_t, float zoom) override { zooms.push_back(zoom); }
  // Passed on to the base class as well, since a command that has heard the close is expected to
  // be no longer enabled.
  void onDocumentClosed() override {
    ++closed;
    CommandBaseRespondToController::onDocumentClosed();
  }
  int deinitialized = 0, viewsCreated = 0, closed = 0;
  std::vector<float> zooms;
};

// A side-bar command on page "pageB" of the left bar.
class SideBarCommand : public UI::CommandShowHideSideBarPanel {
 public:
  using UI::CommandShowHideSideBarPanel::CommandShowHideSideBarPanel;
  // The base class goes first, so the page and the bar chosen here are set on an initialized
  // command and are not overwritten by it.
  void Initialize() override {
    CommandShowHideSideBarPanel::Initialize();
    setSelectedSideBarId("pageB");
    setSubViewId(UI::MainSplitView::kLeft);
  }
};

// The tests use WatcherClass() and SideBarCommandClass() to register these with a manager, and the
// names "Watcher" and "SideBarCommand" to create them through pk::ClassRegistry.
ORLO_COMMAND_CLASS(Watcher, UI::CommandBaseRespondToController);
ORLO_COMMAND_CLASS(SideBarCommand, UI::CommandShowHideSideBarPanel);

// A side tab bar with two pages.
class Bar : public UI::SideTabBar {
 public:
  Bar() : UI::SideTabBar(pk::Rect{{0, 0}, {150, 300}}) {}
  void Initialize() override {}
  void Deinitialize() override {}
  void SetBackgroundColor(pk::Color) override {}
  void SetTextColor(pk::Color) override {}
  void SetBorderColor(pk::Color) override {}
  // The map takes its own reference to the panel, so a caller may pass a temporary one and let go
  // of it at once.
  void AddSideBar(pk::View* panel, const std::string& key) override {
    pages[key] = ui::Ref<pk::View>(panel);
    AddSubview(panel);
  }
  // Only records the key; no view is shown or hidden. A test can therefore set the selection and
  // read it back as plain data.
  void SelectSideBar(const std::string& key) override { selected = key; }
  // Uses find and not the index operator, so asking for an unknown page gives null and adds no
  // empty entry.
  pk::View* GetSideBarForId(const std::string& key) override {
    auto it = pages.find(key);
    return it == pages.end() ? nullptr : it->second.get();
  }
  std::string GetSelectedSideBarId() const override { return selected; }
  void InitializeToolbars() override {}
  void SetMinWidth(float) override {}
  void SetMaxWidth(float) override {}
  void Localize() override {}
  std::map<std::string, ui::Ref<pk::View>> pages;
  std::string selected;
};

// The window store's part in a close the user asks for: told that the
// window goes, it takes the window down there and then.
struct ClosingStore : UI::MainWindowProtocol {
  // Takes the controller down inside its own notice, while the close is still in progress. The
  // caller's reference keeps the controller object itself alive through this.
  void windowControllerWillClose(UI::MainWindowController* controller) override {
    ++willClose;
    controller->deinitialize();
  }
  void windowControllerDidBecomeMain(UI::MainWindowController*) override {}
  int willClose = 0;
};

// A window brought up for the store.
ui::Ref<UI::MainWindowController> BringUp(ClosingStore* store) {
  // The controller is given a bare pointer to the store, so the store must outlive it. The tests
  // declare the store first, which destroys it last.
  auto controller = UI::MainWindowController::initWithProtocol(store);
  controller->initialize();
  controller->getMainWindow()->MakeKeyAndOrderFront();
  pk::test::RunUntilIdle();
  return controller;
}

// The close button's path: the window asks its commands whether it may
// close, then tells the store.
void CloseAsTheUserDoes(ui::Ref<UI::MainWindowController>& controller, const ClosingStore& store) {
  // A fatal failure in this helper ends only the helper and not the test that called it. The store
  // must have been told once, no more and no less, so each store serves a single close.
  controller->getMainWindow()->PerformClose();
  ASSERT_TRUE(controller->getMainWindow()->IsClosed());
  ASSERT_EQ(store.willClose, 1);
}

// What a side-bar command answers once its window has gone: no bar, no
// page, nothing shown; a run (under the sanitizer) touches nothing gone.
void ExpectWindowless(UI::CommandShowHideSideBarPanel* command, const std::string& what) {
  EXPECT_EQ(command->getMainSplitView(), nullptr) << what;
  EXPECT_EQ(command->getBaseSideTabBarPanel(), nullptr) << what;
  EXPECT_FALSE(command->isSideBarVisible()) << what;
  EXPECT_FALSE(command->getIsPanelVisible()) << what;
  EXPECT_FALSE(command->_isSelected()) << what;
  EXPECT_EQ(command->_getPanelView(), nullptr) << what;
  // Run while nothing is bound: the check is that the call comes back, since there is no page left
  // whose state could be compared.
  command->ExecuteCommandWithParam(nullptr);
  // Asks for the bar afresh, so the null on the next line is not just the value left over from
  // before.
  command->setSideTabBarPanel();
  EXPECT_EQ(command->getBaseSideTabBarPanel(), nullptr) << what << ": no split view to take a bar from";
}

// A window with no store behind it, brought up and taken down with the scope. The destructor also
// runs when an assertion leaves the test early.
struct Window {
  Window() : controller(UI::MainWindowController::initWithProtocol(nullptr)) {
    controller->initialize();
    controller->getMainWindow()->MakeKeyAndOrderFront();
  }
  ~Window() { controller->deinitialize(); }
  UI::CommandManagerMac* Manager() const { return controller->getCommandManager(); }
  UI::PDFDocumentViewController* View() const { return controller->PDFViewController(); }
  ui::Ref<UI::MainWindowController> controller;
};

class CommandBase : public testing::Test {
 protected:
  // Registered for window managers before any test makes a window, so each window's manager in
  // this suite can supply a Watcher by name.
  static void SetUpTestSuite() {
    UI::RegisterCommandClass(WatcherClass(), SL::AtomOf("Watcher"), UI::kWindowCommandManager);
  }
  static void TearDownTestSuite() { UI::UnregisterCommandClass(SL::AtomOf("Watcher")); }
};

TEST_F(CommandBase, AWindowCommandGoesThroughItsFiveStatesAndASecondOpenSubscribesOnce) {
  const std::string one = cst::PagesPdf("base-one.pdf", 2), two = cst::PagesPdf("base-two.pdf", 3);
  Window w;
  auto* watcher = dynamic_cast<Watcher*>(w.Manager()->CommandByClassName(SL::AtomOf("Watcher")));
  ASSERT_NE(watcher, nullptr);
  auto observer = cst::Observer::Make(false);
  ASSERT_TRUE(w.Manager()->AddObserver(observer.get(), SL::AtomOf("Watcher")));
  // 1: made, bound, not enabled, not dominating.
  EXPECT_TRUE(watcher->IsAttachedToController());
  EXPECT_FALSE(watcher->IsEnabled());
  EXPECT_FALSE(watcher->IsDominating());
  EXPECT_EQ(watcher->pdfViewControllerProtocol(), w.View());
  // The second round is the real check: an observer left over from the first open would double the
  // counts, which one open alone can't show.
  for (int round = 1; round <= 2; ++round) {
    // 2 and 3: opened, enabled, the view made once and its events heard
    // once each.
    ASSERT_EQ(w.controller->OpenDocument(round == 1 ? one : two), 0);
    pk::test::RunUntilIdle();
    EXPECT_TRUE(watcher->IsEnabled());
    // One creation per open, so 1 and then 2. A command subscribed a second time at the second
    // open would reach 3.
    EXPECT_EQ(watcher->viewsCreated, round);
    // At least 1 notice after the first open and 3 after the second: one for each open and one for
    // the close between them. More are allowed.
    EXPECT_GE(observer->NullStates(), size_t(2 * round - 1));
    // Opening a document may report zooms of its own, so the list is emptied to leave only the
    // change made on the next line.
    watcher->zooms.clear();
    w.View()->setZoom(1.5f);
    pk::test::RunUntilIdle();
    // Heard twice, the change would give {1.5, 1.5}. The value 1.5 is exact in a float, so plain
    // equality is enough.
    EXPECT_EQ(watcher->zooms, std::vector<float>{1.5f}) << "round " << round;
    // 4: closed, not enabled, no more view events.
    w.View()->closeDocumentSync();
    pk::test::RunUntilIdle();
    EXPECT_FALSE(watcher->IsEnabled());
    EXPECT_EQ(watcher->closed, round);
  }
  // 5: released with the manager.
  EXPECT_TRUE(w.Manager()->RemoveObserver(observer.get(), SL::AtomOf("Watcher")));
  // The manager gives up its reference in the next step. Without this one the checks after it
  // would read a destroyed command.
  ui::Ref<UI::CommandMac> keep(watcher);
  // The window's destructor calls this again at the end of the scope, so the count of one is
  // checked before that second call.
  w.controller->deinitialize();
  EXPECT_EQ(watcher->deinitialized, 1);
  EXPECT_FALSE(watcher->IsAttachedToController());
}

TEST_F(CommandBase, ACopyNeverAttachesItselfToTheController) {
  Window w;
  auto* watcher = w.Manager()->CommandByClassName(SL::AtomOf("Watcher"));
  ASSERT_NE(watcher, nullptr);
  ui::Ref<UI::CommandMac> copy = watcher->Copy();
  ASSERT_TRUE(copy);
  UI::CommandInitializeContext context;
  context.pdfViewController = w.View();
  // The copy gets the same live view controller that would bind an original, so only its being a
  // copy keeps it from attaching.
  copy->InitializeWithContext(&context, w.Manager());
  auto* copied = dynamic_cast<Watcher*>(copy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_FALSE(copied->IsAttachedToController());
  ASSERT_EQ(w.controller->OpenDocument(cst::PagesPdf("base-copy.pdf", 1)), 0);
  pk::test::RunUntilIdle();
  EXPECT_TRUE(watcher->IsEnabled());
  EXPECT_FALSE(copied->IsEnabled()) << "no lifetime notice reaches a copy";
  EXPECT_EQ(copied->viewsCreated, 0);
}

// The controller keeps no reference on its lifetime observers: commands
// released before their window leave its list, and a later open reaches
// none of them.
TEST_F(CommandBase, CommandsReleasedBeforeTheirWindowHearNoLaterOpen) {
  Window w;
  UI::CommandInitializeContext context;
  context.pdfViewController = w.View();
  // A second manager on the same window: its commands come and go while the window and its
  // controller stay.
  UI::CommandManagerMac* extra = UI::CreateCommandManager();
  extra->InitializeWithContext(&context);
  // Asking by name makes sure that the manager really holds a command for this window before it is
  // released.
  ASSERT_NE(extra->CommandByClassName(SL::AtomOf("CommandZoomInDocument")), nullptr);
  UI::ReleaseCommandManager(&extra);
  // The open is the test itself: a released command still on the controller's list would be called
  // here, after its memory was given back.
  ASSERT_EQ(w.controller->OpenDocument(cst::PagesPdf("base-after-release.pdf", 2)), 0);
  pk::test::RunUntilIdle();
  w.View()->closeDocumentSync();
  EXPECT_TRUE(w.Manager()->CommandByClassName(SL::AtomOf("Watcher")) != nullptr);
}

TEST_F(CommandBase, ViewStateNoticesGoOnlyToObserversThatTakeThemAndOnlyOnAChange) {
  Window w;
  UI::CommandMac* watcher = w.Manager()->CommandByClassName(SL::AtomOf("Watcher"));
  ASSERT_NE(watcher, nullptr);
  auto stateOnly = cst::Observer::Make(false), both = cst::Observer::Make(true);
  ASSERT_TRUE(w.Manager()->AddObserver(stateOnly.get(), SL::AtomOf("Watcher")));
  ASSERT_TRUE(w.Manager()->AddObserver(both.get(), SL::AtomOf("Watcher")));
  constexpr int kRestricted = 3;
  watcher->SetViewStateMode(kRestricted);
  // The same value again must send nothing, so the list below holds a single 3 and not two.
  watcher->SetViewStateMode(kRestricted);
  EXPECT_EQ(both->viewStates, std::vector<double>{kRestricted});
  EXPECT_TRUE(stateOnly->viewStates.empty());
  EXPECT_TRUE(stateOnly->states.empty()) << "a view-state notice is not a state notice";
  // Going back to normal is a change like any other, and the notice carries the new value.
  watcher->SetViewStateMode(UI::kViewStateNormal);
  EXPECT_EQ(both->viewStates, (std::vector<double>{kRestricted, UI::kViewStateNormal}));
  w.Manager()->RemoveObserver(stateOnly.get(), SL::AtomOf("Watcher"));
  w.Manager()->RemoveObserver(both.get(), SL::AtomOf("Watcher"));
}

TEST_F(CommandBase, TheSideBarCommandShowsSwitchesOrHidesItsPage) {
  auto split = ui::Ref<UI::MainSplitView>::Adopt(new UI::MainSplitView(pk::Rect{{0, 0}, {600, 300}}));
  auto bar = ui::Ref<Bar>::Adopt(new Bar());
  // The bar keeps each page through its own map, so the temporary references made here may end
  // with the statement.
  for (const char* key : {"pageA", "pageB"}) bar->AddSideBar(ui::Ref<pk::View>::Adopt(new pk::View(pk::Rect{})).get(), key);
  auto centre = ui::Ref<pk::View>::Adopt(new pk::View(pk::Rect{}));
  split->setContentView(bar.get(), UI::MainSplitView::kLeft);
  split->setContentView(centre.get(), UI::MainSplitView::kCentre);
  auto made = pk::ClassRegistry::Shared().Create("SideBarCommand");
  auto* command = dynamic_cast<SideBarCommand*>(made.get());
  ASSERT_NE(command, nullptr);
  UI::CommandInitializeContext context;
  // The context has a split view and no view controller, and the command is also given no manager,
  // so what it does here rests on the split view alone.
  context.mainSplitView = split.get();
  command->InitializeWithContext(&context, nullptr);
  // Takes the bar from the split view's left slot, the one named in Initialize, so the slot has to
  // be filled beforehand.
  command->setSideTabBarPanel();
  ASSERT_EQ(command->getBaseSideTabBarPanel(), bar.get());
  EXPECT_TRUE(command->IsEnabled());
  EXPECT_TRUE(command->IsDominating());
  struct Row {
    const char* what;
    bool visibleBefore;
    const char* selectedBefore;
    bool visibleAfter;
    const char* selectedAfter;
  };
  const Row rows[] = {
      {"hidden: shown on its page", false, "pageA", true, "pageB"},
      {"visible on another page: switched", true, "pageA", true, "pageB"},
      {"visible on its page: hidden", true, "pageB", false, "pageB"},
  };
  for (const Row& r : rows) {
    // Toggles only when the state differs from the row's start, so each row sets up its own case
    // and does not depend on how the one before it ended.
    if (split->isSideTabBarVisible(UI::MainSplitView::kLeft) != r.visibleBefore)
      split->toggleSideTabBar(UI::MainSplitView::kLeft);
    // Written straight into the bar, so the command under test has no part in setting up the
    // starting page.
    bar->selected = r.selectedBefore;
    ASSERT_EQ(command->isSideBarVisible(), r.visibleBefore) << r.what;
    command->ExecuteCommandWithParam(nullptr);
    EXPECT_EQ(command->isSideBarVisible(), r.visibleAfter) << r.what;
    EXPECT_EQ(bar->selected, r.selectedAfter) << r.what;
    // Bar visibility and panel visibility agree in all three rows because the bar ends on the
    // command's own page each time.
    EXPECT_EQ(command->getIsPanelVisible(), r.visibleAfter) << r.what;
  }
  // The right slot was never given a view, and the query has to answer false for it.
  EXPECT_FALSE(split->isSideTabBarVisible(UI::MainSplitView::kRight)) << "an empty slot";
}

// The window's manager gives its commands up as the window closes; one
// still held (by a menu item, a queued run) must not reach the split view
// or the side tab bar that went with the window.
TEST_F(CommandBase, ASideBarCommandThatOutlivesItsWindowDoesNothing) {
  // Registered before the window is made, so the window's manager knows the class when it is asked
  // for the command.
  UI::RegisterCommandClass(SideBarCommandClass(), SL::AtomOf("SideBarCommand"), UI::kWindowCommandManager);
  // Unregisters on every way out, failed assertions included. Declared before the store and the
  // controller, it runs after both are gone.
  struct Unregister {
    ~Unregister() { UI::UnregisterCommandClass(SL::AtomOf("SideBarCommand")); }
  } unregister;
  ClosingStore store;
  auto controller = BringUp(&store);
  ASSERT_EQ(controller->OpenDocument(cst::PagesPdf("base-side-bar.pdf", 2)), 0);
  pk::test::RunUntilIdle();
  UI::SideTabBar* left = controller->getLeftSideTabBar();
  ASSERT_NE(left, nullptr);
  // The command shows the page called "pageB", so the window's own bar needs one before the
  // command is run.
  left->AddSideBar(ui::Ref<pk::View>::Adopt(new pk::View(pk::Rect{{0, 0}, {150, 300}})).get(), "pageB");
  // This reference stands for the outside holder: it keeps the command alive after the manager has
  // let go.
  ui::Ref<UI::CommandMac> held(controller->getCommandManager()->CommandByClassName(SL::AtomOf("SideBarCommand")));
  auto* command = dynamic_cast<SideBarCommand*>(held.get());
  ASSERT_NE(command, nullptr);
  command->setSideTabBarPanel();
  ASSERT_EQ(command->getMainSplitView(), controller->getMainSplitView());
  ASSERT_EQ(command->getBaseSideTabBarPanel(), left);
  command->ExecuteCommandWithParam(nullptr);
  ASSERT_TRUE(command->getIsPanelVisible()) << "bound to the window, it shows its page";

  // A run queued before the close fires after the window has gone.
  bool queuedRan = false;
  // The closure has a reference of its own, so the command lives until the queued run whatever the
  // test does with the other one. The flag proves that the run took place.
  pk::PostToMainThread([held, &queuedRan] {
    held->ExecuteCommandWithParam(nullptr);
    queuedRan = true;
  });
  CloseAsTheUserDoes(controller, store);
  pk::test::RunUntilIdle();
  EXPECT_TRUE(queuedRan);
  ExpectWindowless(command, "window closed");
  // The first check had the controller taken down but still in memory. This drops the test's
  // reference, so the second check covers a command that may no longer reach even the controller.
  controller = nullptr;
  ExpectWindowless(command, "window controller gone");
}

// The same for the panels' own commands a window is made with.
TEST_F(CommandBase, TheWindowsPanelCommandsOutlivingItsCloseDoNothing) {
  ClosingStore store;
  auto controller = BringUp(&store);
  ASSERT_EQ(controller->OpenDocument(cst::PagesPdf("base-panels.pdf", 3)), 0);
  pk::test::RunUntilIdle();
  std::vector<std::pair<std::string, ui::Ref<UI::CommandMac>>> held;
  for (const char* name : {"CommandShowHideRotatePanel", "CommandShowHideCommentsListPanel"}) {
    ui::Ref<UI::CommandMac> command(controller->getCommandManager()->CommandByClassName(SL::AtomOf(name)));
    auto* side = dynamic_cast<UI::CommandShowHideSideBarPanel*>(command.get());
    ASSERT_NE(side, nullptr) << name;
    // Unlike the test above, nothing here calls setSideTabBarPanel: these commands must have found
    // the bar by themselves.
    ASSERT_NE(side->getBaseSideTabBarPanel(), nullptr) << name << " took its window's bar";
    controller->getCommandManager()->ExecuteCommandByClassName(SL::AtomOf(name), nullptr);
    ASSERT_TRUE(side->isSideBarVisible()) << name;
    held.emplace_back(name, command);
  }
  int queuedRan = 0;
  for (const auto& [name, command] : held)
    pk::PostToMainThread([command = command, &queuedRan] {
      command->ExecuteCommandWithParam(nullptr);
      ++queuedRan;
    });
  CloseAsTheUserDoes(controller, store);
  // Dropped before the loop runs, so the queued runs come after the test has let go of the
  // controller. In the test above they ran while it was still held.
  controller = nullptr;
  pk::test::RunUntilIdle();
  EXPECT_EQ(queuedRan, static_cast<int>(held.size()));
  for (const auto& [name, command] : held)
    ExpectWindowless(dynamic_cast<UI::CommandShowHideSideBarPanel*>(command.get()), name);
}

TEST_F(CommandBase, ClearingTheSelectionWithoutASelectionControllerIsNotInitialized) {
  auto made = pk::ClassRegistry::Shared().Create("Watcher");
  auto* unbound = dynamic_cast<Watcher*>(made.get());
  ASSERT_NE(unbound, nullptr);
  // A context with nothing filled in, unlike the null context at the end of this test: the command
  // is initialized but has no controller to turn to.
  UI::CommandInitializeContext empty;
  unbound->InitializeWithContext(&empty, nullptr);
  // Caught by hand and not with EXPECT_THROW, because the code, the message and the function name
  // are all part of what is checked.
  try {
    unbound->_clearSelection();
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 2);
    EXPECT_EQ(e.GetMessage(), L"Not initialized");
    EXPECT_EQ(e.GetFunction(), "-[CommandBaseRespondToController _clearSelection]");
  }
  // Asking about a selection does not throw where clearing one does; with nothing to ask, the
  // answer is simply no.
  EXPECT_FALSE(unbound->_selectionExists());
  EXPECT_TRUE(unbound->_isBLDocLock()) << "no document";
  // A window's command clears through the window, with or without a
  // selection.
  Window w;
  ASSERT_EQ(w.controller->OpenDocument(cst::PagesPdf("base-selection.pdf", 1)), 0);
  auto* watcher = dynamic_cast<Watcher*>(w.Manager()->CommandByClassName(SL::AtomOf("Watcher")));
  ASSERT_NE(watcher, nullptr);
  EXPECT_NO_THROW(watcher->_clearSelection());
  EXPECT_FALSE(watcher->_selectionExists());
  // A null context leaves a command unbound.
  auto other = pk::ClassRegistry::Shared().Create("Watcher");
  auto* loose = dynamic_cast<Watcher*>(other.get());
  // The manager passed along with the null context must not be kept either, as the check on the
  // next line shows.
  loose->InitializeWithContext(nullptr, w.Manager());
  EXPECT_EQ(loose->GetParentCommandManager(), nullptr);
}

}  // namespace
