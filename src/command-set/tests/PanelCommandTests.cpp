// The attachments panel and comments list commands over real main windows,
// the real panels manager and side tab bars, with attachments and comments
// list views of the tests' own that record what they are asked.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CommandTestSupport.h"
#include "StoreFixture.h"
#include "bl/BLDocument.h"
#include "pk/TestDriver.h"
#include "pk/View.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"
#include "ui/MainWindowController.h"
#include "ui/PanelContents.h"
#include "ui/PanelSeparateWindow.h"

namespace {


// The attachments caption is the panel's key in the panels manager; the comments caption is the id
// of the page in the left side tab bar.
constexpr const char* kAttachmentsKey = "ButtonAttachmentsCaption";
constexpr const char* kCommentsKey = "ButtonCommentsListCaption";
// Every document opened here has at least one page, so 0 can stand for a list that shows nothing.
constexpr unsigned kNoPages = 0;

// Lists a document as its page count: enough to tell whose it shows.
class FixtureAttachments : public pk::View, public UI::AttachmentsContentView {
 public:
  explicit FixtureAttachments(pk::Rect frame) : pk::View(frame) {}
  // Resets pages as well as counting, so a test can tell a list that was emptied from one that was
  // merely left alone.
  void clearContent() override {
    ++clears;
    pages = kNoPages;
  }
  // The lock keeps the document alive while its pages are counted. The count is reset first, so a
  // reference that no longer locks leaves 0 and not the former document's number. The cast relies
  // on the reference being to a BLDocument.
  void updateContentFor(const SODetails::ServiceObjectWeakReference& document) override {
    ++updates;
    const auto object = document.Lock();
    auto* doc = static_cast<BLDocument*>(object.get());
    pages = kNoPages;
    if (doc) doc->GetNumPages(&pages);
  }
  unsigned pages = kNoPages;
  int clears = 0, updates = 0;
};

// Builds its tree on a thread of its own. What updateListDataTreeInBackground writes is atomic,
// because it runs on the worker while the main thread reads; the other members are plain and
// belong to the main thread.
class FixtureOutline : public UI::CommentsListOutlineViewProtocol {
 public:
  // Destroying a joinable std::thread ends the process, and the worker uses this object, so it is
  // joined before the members go.
  ~FixtureOutline() override {
    if (worker.joinable()) worker.join();
  }
  bool inUpdateProgressing() const override { return building; }
  bool isListCreated() const override { return created; }
  // From here on isListCreated answers true for good. The counter shows whether a caller sets the
  // source again, and the two pointers are kept only to be compared.
  void setCommentsListOutlineViewDataSourceWithPdfViewController(UI::PDFDocumentViewController* c,
                                                                ui::Object* o) override {
    ++dataSourcesSet;
    controller = c;
    observer = o;
    created = true;
  }
  // The flag is cleared last: whoever sees building as false also sees the raised build count.
  void updateListDataTreeInBackground() override {
    builtOnMain = pk::IsMainThread();
    ++builds;
    building = false;
  }
  void performUpdateListDataTreeInBackground() override {
    // Assigning to a thread that is still joinable would end the process, so an earlier build is
    // waited for here, on the caller's thread.
    if (worker.joinable()) worker.join();
    // Set before the thread starts. The other way round, a quick worker could clear the flag first
    // and leave it true with no build running.
    building = true;
    worker = std::thread([this] { updateListDataTreeInBackground(); });
  }
  void _commentsListAction() override { ++actions; }
  // To be called before an exact build count is checked. With no thread to join it returns at
  // once, so calling it twice does no harm.
  void Wait() {
    if (worker.joinable()) worker.join();
  }

  std::atomic<bool> building{false};
  std::atomic<int> builds{0};
  std::atomic<bool> builtOnMain{false};
  bool created = false;
  int dataSourcesSet = 0, actions = 0;
  UI::PDFDocumentViewController* controller = nullptr;
  ui::Object* observer = nullptr;
  std::thread worker;
};

class FixtureCommentsList : public pk::View, public UI::CommentsListViewProtocol {
 public:
  FixtureCommentsList() : pk::View(pk::Rect{{0, 0}, {200, 300}}) {}
  UI::CommentsListOutlineViewProtocol* commentsListOutlineView() override { return &outline; }
  void clearContent() override { ++clears; }
  // The only place that changes followed, since clearContent just counts. For followed to be empty
  // after a close, this must have been called with an empty pointer.
  void subscribeOnDocumentLockedStateChanged(SODetails::BasicServiceObjectPtr<BLDocument> document) override {
    followed = document;
  }
  FixtureOutline outline;
  int clears = 0;
  SODetails::BasicServiceObjectPtr<BLDocument> followed;
};

// One main window for the life of a scope, with the main loop run until idle after each step so
// that posted work is done before a test looks. Copying is off because two copies would
// deinitialize the same controller.
struct Win {
  Win() {
    // Written before the controller is made, so that no fullscreen value left by an earlier test
    // is there when the window is set up.
    __TypeSettingOptions::Instance()->Layout.Fullscreen.Value(false);
    c = UI::MainWindowController::initWithProtocol(nullptr);
    c->initialize();
    c->getMainWindow()->MakeKeyAndOrderFront();
    pk::test::RunUntilIdle();
  }
  ~Win() {
    if (c) c->deinitialize();
    pk::test::RunUntilIdle();
  }
  Win(const Win&) = delete;
  Win& operator=(const Win&) = delete;
  // A failed assertion leaves only this function, and the calling test goes on. The page count is
  // part of the file name, so documents of different lengths get different names.
  void Open(int pages) {
    ASSERT_EQ(c->OpenDocument(cst::PagesPdf("panel-" + std::to_string(pages) + ".pdf", pages)), 0);
    pk::test::RunUntilIdle();
  }
  void Close() {
    c->PDFViewController()->closeDocumentSync();
    pk::test::RunUntilIdle();
  }
  void Run(const char* name) {
    c->getCommandManager()->ExecuteCommandByClassName(SL::AtomOf(name), nullptr);
    pk::test::RunUntilIdle();
  }
  // The name must be that of an on/off command registered with this window, since the cast's
  // result is used without a check.
  bool On(const char* name) const {
    return dynamic_cast<UI::CommandOnOffMac*>(c->getCommandManager()->CommandByClassName(SL::AtomOf(name)))->IsOnState();
  }
  // What the app does when the user activates the window.
  void Activate(cst::FixtureStore& store) {
    c->getMainWindow()->MakeKeyAndOrderFront();
    // The notice is delivered by hand, and before the store changes, so the store's subscribers
    // run after the window has handled it.
    c->WindowDidBecomeMain(c->getMainWindow());
    store.MakeCurrent(c.get());
    pk::test::RunUntilIdle();
  }
  // Null when the window's attachments view is not the fixture's, as when no maker was installed
  // before the window was created.
  FixtureAttachments* Attachments() const { return dynamic_cast<FixtureAttachments*>(c->attachmentsView()); }
  ui::Ref<UI::MainWindowController> c;
};

// Each test gets a panels manager of its own. Windows are locals of the test body, so they are
// gone before TearDown releases the manager.
class PanelCommands : public testing::Test {
 protected:
  void SetUp() override {
    // Windows make the kit's own attachments view unless told otherwise;
    // these cases install a fixture view where they want one.
    UI::MainWindowController::SetAttachmentsViewMaker({});
    manager = dynamic_cast<UI::PanelsManagerProtocol*>(UI::CreatePanelsManager());
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    UI::MainWindowController::SetAttachmentsViewMaker({});
    UI::ReleasePanelsManager();
    pk::test::RunUntilIdle();
  }
  static void InstallAttachmentsView() {
    UI::MainWindowController::SetAttachmentsViewMaker([](UI::PDFDocumentViewController*, pk::Rect frame) {
      return ui::Ref<pk::View>(ui::Ref<FixtureAttachments>::Adopt(new FixtureAttachments(frame)).get());
    });
  }
  // Null covers three cases: no panel under the key, a panel without a content view, and a content
  // view with no subviews. Otherwise the result is the first subview, which tests compare by
  // address with a window's own list.
  pk::View* PanelContent() const {
    UI::PanelSeparateWindowBase* panel = manager->getPanel(kAttachmentsKey);
    pk::View* content = panel ? panel->ContentView() : nullptr;
    return content && !content->Subviews().empty() ? content->Subviews().front().get() : nullptr;
  }
  UI::PanelsManagerProtocol* manager = nullptr;
};

// No view maker is installed here, so opening a document puts no panel under the key. The command
// is enabled all the same, and running it leaves it off.
TEST_F(PanelCommands, WithoutAnAttachmentsPanelTheCommandIsOffAndAsksForOneInVain) {
  Win w;
  w.Open(2);
  ASSERT_FALSE(manager->isHasPanelForKey(kAttachmentsKey));
  UI::CommandMac* command = w.c->getCommandManager()->CommandByClassName(SL::AtomOf("CommandShowHideAttachmentsSeparatePanel"));
  ASSERT_NE(command, nullptr);
  EXPECT_TRUE(command->IsEnabled());
  EXPECT_FALSE(w.On("CommandShowHideAttachmentsSeparatePanel"));
  w.Run("CommandShowHideAttachmentsSeparatePanel");
  EXPECT_FALSE(w.On("CommandShowHideAttachmentsSeparatePanel"));
  // A panel that turns up later under the key is what a run shows.
  auto panel = manager->createPanel(kAttachmentsKey, {{0, 0}, {300, 200}});
  // The window was opened before this panel existed, so the command has to look the key up when it
  // runs.
  ASSERT_TRUE(manager->addPanel(panel.get(), kAttachmentsKey));
  w.Run("CommandShowHideAttachmentsSeparatePanel");
  EXPECT_TRUE(panel->isShown());
  EXPECT_TRUE(w.On("CommandShowHideAttachmentsSeparatePanel"));
  w.Run("CommandShowHideAttachmentsSeparatePanel");
  EXPECT_FALSE(panel->isShown());
}

TEST_F(PanelCommands, TheSharedPanelFollowsTheCurrentWindowAndEmptiesWhenItsDocumentCloses) {
  InstallAttachmentsView();
  // Store and scope are declared before the windows: locals are destroyed in reverse order, so the
  // windows close while this store is still installed.
  cst::FixtureStore store;
  cst::StoreScope scope(&store);
  Win a, b, empty;
  store.windows = {{1, a.c.get()}, {2, b.c.get()}, {3, empty.c.get()}};
  a.Open(2);
  b.Open(3);
  ASSERT_TRUE(manager->isHasPanelForKey(kAttachmentsKey));
  ASSERT_NE(a.Attachments(), nullptr);
  // Needed because b opened its document last; the first run below must happen with a as the
  // current window.
  a.Activate(store);
  auto observer = cst::Observer::Make(false);
  UI::CommandManagerMac* am = a.c->getCommandManager();
  ASSERT_TRUE(am->AddObserver(observer.get(), SL::AtomOf("CommandShowHideAttachmentsSeparatePanel")));

  // First show after the open fills the panel with this window's list.
  a.Run("CommandShowHideAttachmentsSeparatePanel");
  EXPECT_TRUE(a.On("CommandShowHideAttachmentsSeparatePanel"));
  EXPECT_GT(observer->NullStates(), 0u) << "the panel's show reaches the item";
  EXPECT_EQ(PanelContent(), a.Attachments());
  EXPECT_EQ(a.Attachments()->pages, 2u);
  am->RemoveObserver(observer.get(), SL::AtomOf("CommandShowHideAttachmentsSeparatePanel"));

  b.Activate(store);
  // Nothing was run in b: activating it is enough to swap the panel's content from a's list to
  // b's.
  EXPECT_EQ(PanelContent(), b.Attachments());
  EXPECT_EQ(b.Attachments()->pages, 3u);
  EXPECT_TRUE(b.On("CommandShowHideAttachmentsSeparatePanel")) << "one panel for every window";

  // A window without a document refills nothing.
  const int updates = b.Attachments()->updates;
  empty.Activate(store);
  // An unchanged counter shows more than the page count could, since a needless refill with the
  // same document would also leave 3.
  EXPECT_EQ(b.Attachments()->updates, updates);
  EXPECT_EQ(b.Attachments()->pages, 3u);
  EXPECT_EQ(empty.Attachments()->updates, 0);

  // Back to a, whose document then closes: its list goes.
  a.Activate(store);
  EXPECT_EQ(PanelContent(), a.Attachments());
  EXPECT_EQ(a.Attachments()->pages, 2u);
  a.Close();
  EXPECT_EQ(a.Attachments()->pages, kNoPages);
  // The page count alone would also be 0 after an update with a dead reference; the counter shows
  // that clearContent was called.
  EXPECT_GT(a.Attachments()->clears, 0);

  // A document opened while the panel shows is listed at once.
  a.Open(4);
  EXPECT_EQ(a.Attachments()->pages, 4u);
}

TEST_F(PanelCommands, AClosedWindowLeavesNothingOfItsOwnInTheSharedPanel) {
  InstallAttachmentsView();
  cst::FixtureStore store;
  cst::StoreScope scope(&store);
  Win a;
  // Held by pointer so that this window can be destroyed in the middle of the test while a lives
  // on.
  auto b = std::make_unique<Win>();
  store.windows = {{1, a.c.get()}, {2, b->c.get()}};
  a.Open(1);
  b->Open(2);
  b->Activate(store);
  b->Run("CommandShowHideAttachmentsSeparatePanel");
  ASSERT_EQ(PanelContent(), b->Attachments());
  b->c->getMainWindow()->Miniaturize();  // miniaturised with the panel up
  pk::test::RunUntilIdle();
  // The store is emptied of b before b goes, so it never hands out a destroyed controller. Setting
  // current directly, not through MakeCurrent, sends the subscribers no notice.
  store.windows.erase(2);
  store.current = nullptr;
  b.reset();
  EXPECT_EQ(PanelContent(), nullptr) << "no stale list of a closed window";
  UI::PanelSeparateWindowBase* panel = manager->getPanel(kAttachmentsKey);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->panelSeparateWindowBaseDelegate(), nullptr) << "the gone command is not the panel's delegate";
  a.Activate(store);
  EXPECT_EQ(PanelContent(), a.Attachments());
  EXPECT_EQ(a.Attachments()->pages, 1u);
  EXPECT_NE(panel->panelSeparateWindowBaseDelegate(), nullptr);
  a.Run("CommandShowHideAttachmentsSeparatePanel");
  // The panel stayed up after b closed, so a single run from a hides it.
  EXPECT_FALSE(panel->isShown());
}

TEST_F(PanelCommands, TheCommentsListCommandSwitchesToItsPageBuildsOnceAndEmptiesOnClose) {
  Win w;
  auto list = ui::Ref<FixtureCommentsList>::Adopt(new FixtureCommentsList);
  UI::SideTabBar* left = w.c->getLeftSideTabBar();
  ASSERT_NE(left, nullptr);
  left->AddSideBar(list.get(), kCommentsKey);
  UI::MainSplitView* split = w.c->getMainSplitView();
  auto other = ui::Ref<pk::View>::Adopt(new pk::View(pk::Rect{{0, 0}, {200, 300}}));
  const char* preview = "OtherPageCaption";
  left->AddSideBar(other.get(), preview);

  // No document: only the bar toggles, nothing is built.
  w.Run("CommandShowHideCommentsListPanel");
  EXPECT_TRUE(split->isSideTabBarVisible(0));
  EXPECT_EQ(left->GetSelectedSideBarId(), kCommentsKey);
  EXPECT_EQ(list->outline.dataSourcesSet, 0);
  w.Run("CommandShowHideCommentsListPanel");
  EXPECT_FALSE(split->isSideTabBarVisible(0));

  w.Open(3);
  // The count below is exact, so the worker must have finished before it is read.
  list->outline.Wait();
  EXPECT_TRUE(list->followed) << "the list follows the document's lock state";
  EXPECT_EQ(list->outline.builds.load(), 1) << "the view came up with the comments page selected";
  EXPECT_EQ(list->outline.dataSourcesSet, 1);
  // The bar shows another page: the command switches, keeps the bar, builds.
  left->SelectSideBar(preview);
  // The bar was left hidden by the second run above, so this toggle shows it, now on the other
  // page.
  split->toggleSideTabBar(0);
  ASSERT_TRUE(split->isSideTabBarVisible(0));
  const int actions = list->outline.actions;
  w.Run("CommandShowHideCommentsListPanel");
  list->outline.Wait();
  EXPECT_TRUE(split->isSideTabBarVisible(0));
  EXPECT_EQ(left->GetSelectedSideBarId(), kCommentsKey);
  // Still 1 after the page switch, because the outline already reports its list as created.
  EXPECT_EQ(list->outline.dataSourcesSet, 1);
  EXPECT_EQ(list->outline.controller, w.c->PDFViewController());
  EXPECT_EQ(list->outline.observer, static_cast<ui::Object*>(list.get()));
  EXPECT_EQ(list->outline.builds.load(), 2);
  EXPECT_FALSE(list->outline.builtOnMain.load()) << "the build runs off the main thread";
  EXPECT_EQ(list->outline.actions, actions + 1) << "the row action once the page shows";

  // Run again on its own page: the data source stays, the tree is
  // refreshed, the bar hides.
  w.Run("CommandShowHideCommentsListPanel");
  list->outline.Wait();
  EXPECT_FALSE(split->isSideTabBarVisible(0));
  EXPECT_EQ(list->outline.dataSourcesSet, 1);
  EXPECT_EQ(list->outline.builds.load(), 3);

  // Closed while a build may still run: the list is emptied, the view
  // waits for its own thread.
  w.Run("CommandShowHideCommentsListPanel");
  w.Close();
  list->outline.Wait();
  EXPECT_GT(list->clears, 0);
  EXPECT_FALSE(list->followed);
  left->SelectSideBar(preview);
}

}  // namespace
