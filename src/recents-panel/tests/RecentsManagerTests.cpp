// The manager over a fake list: previews, when a notice rebuilds the store
// and when it only fills previews, missing files, failing lists, opening by
// extension, the open-recent submenu, and clearing while a rebuild runs.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "RecentsTestSupport.h"

namespace {

using rpt::Entry;
using UI::UIRecentDocumentsManager;

std::vector<std::string> PathsOf(const UIRecentDocumentsManager& manager) {
  std::vector<std::string> out;
  // One copy serves the whole loop, so the count and the nodes come from the same store even if a
  // rebuild ends in between.
  auto store = manager._getStore();
  for (unsigned i = 0; i < store->GetCount(); ++i) out.push_back(store->GetNodeByIndex(i).GetPath());
  return out;
}

// The submenu as lines: titles, "---" for the separator, "[x]" for a
// disabled item.
std::vector<std::string> MenuLines(pk::MenuItem* openRecent) {
  std::vector<std::string> out;
  // A missing item and an item without a submenu both end in the one line "<no submenu>", so a
  // comparison fails with readable text instead of following a null pointer.
  pk::Menu* submenu = openRecent ? openRecent->Submenu() : nullptr;
  if (!submenu) return {"<no submenu>"};
  for (const auto& item : submenu->Items())
    out.push_back(item->IsSeparatorItem() ? "---" : (item->IsEnabled() ? "" : "[x]") + pk::UTF8(item->Title()));
  return out;
}

// Fixture with a fake bridge, list and command recorder that its managers point into. The managers
// go first, in the destructor, while these objects still exist.
struct RecentManager : testing::Test {
  RecentManager() { bridge.BuildMenus(true); }
  // Rebuilds still queued run while their manager is there.
  ~RecentManager() override {
    rpt::DrainRebuilds();
    made.clear();
  }
  // The test environment only queues background work, so a new manager's store is empty until the
  // drain has run the first rebuild on this thread. The manager stays in made until the fixture
  // ends; a test that calls this twice has two managers on the same list and menus.
  UIRecentDocumentsManager* Make() {
    made.push_back(std::make_unique<UIRecentDocumentsManager>(rpt::TestEnvironment(bridge, list, &commands)));
    rpt::DrainRebuilds();
    return made.back().get();
  }
  // The list's change notice and the rebuild it queues.
  void Notice() {
    list->Announce();
    rpt::DrainRebuilds();
  }
  rpt::Bridge bridge;
  rpt::List list;
  rpt::RecordingCommands commands;
  std::vector<std::unique_ptr<UIRecentDocumentsManager>> made;
};

// The longer side is cut to 185 and the other side keeps the ratio, without its fraction in these
// cases: 300 x 200 gives 200 * 185 / 300 = 123.3, so 123, and 185 x 300 gives 114.08, so 114. A
// picture within 185 on both sides, such as 150 x 100, is not enlarged.
TEST(RecentPreview, ThumbnailsAreScaledToAtMost185OnTheLongerSide) {
  struct Case {
    uint32_t w, h, wantW, wantH;
  };
  for (const Case& c : {Case{300, 200, 185, 123}, Case{256, 256, 185, 185}, Case{185, 300, 114, 185},
                        Case{150, 100, 150, 100}, Case{186, 186, 185, 185}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    EXPECT_EQ(UI::ScaledPreviewSize(c.w, c.h), (UI::PreviewSize{c.wantW, c.wantH}));
    // The same image bytes serve every case, so the preview's expected size can follow only from
    // the width and height the item states.
    _RecentItem item{};
    item.thumbnail = rpt::SmallPng().data();
    item.thumbnailSize = uint32_t(rpt::SmallPng().size());
    item.thumbnailWidth = int32_t(c.w);
    item.thumbnailHeight = int32_t(c.h);
    ui::Ref<pk::Image> preview = UI::PreviewOfRecentItem(item);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->PixelWidth(), int(c.wantW));
    EXPECT_EQ(preview->PixelHeight(), int(c.wantH));
  }
}

TEST(RecentPreview, NoBytesGarbageOrADegenerateSizeGiveNoPreview) {
  const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  _RecentItem item{};
  item.thumbnailWidth = 300;
  item.thumbnailHeight = 200;
  EXPECT_FALSE(UI::PreviewOfRecentItem(item)) << "no bytes";
  // From here the bytes are good and only their count is wrong, which shows that a non-null
  // pointer alone is not enough.
  item.thumbnail = rpt::SmallPng().data();
  item.thumbnailSize = 0;
  EXPECT_FALSE(UI::PreviewOfRecentItem(item)) << "a byte count of 0";
  item.thumbnail = garbage.data();
  item.thumbnailSize = uint32_t(garbage.size());
  EXPECT_FALSE(UI::PreviewOfRecentItem(item)) << "bytes that are no image";
  // 100,000 x 1 scales to a height of nothing.
  item.thumbnail = rpt::SmallPng().data();
  // The count has to be set back along with the pointer, since the step before left the garbage's
  // length here. Only the size is then at fault.
  item.thumbnailSize = uint32_t(rpt::SmallPng().size());
  // The longer side becomes 185 and the shorter 1 * 185 / 100000 = 0.00185, which leaves 0 whole
  // pixels.
  item.thumbnailWidth = 100000;
  item.thumbnailHeight = 1;
  EXPECT_FALSE(UI::PreviewOfRecentItem(item));
}

TEST_F(RecentManager, StartingSetsTheCapacityAndTheFirstRebuildTakesTheExistingDocumentsInListOrder) {
  // The false makes sure that b.pdf is not on disk, so the list names three documents of which two
  // exist.
  const std::string a = rpt::TestFile("order/a.pdf"), b = rpt::TestFile("order/b.pdf", false),
                    c = rpt::TestFile("order/c.pdf");
  list->Set({Entry{a, rpt::SmallPng(), 300, 200}, Entry{b}, Entry{c}});
  auto manager = Make();
  EXPECT_EQ(list->capacity, UI::kRecentCapacity);
  EXPECT_EQ(PathsOf(*manager), (std::vector<std::string>{a, c}));
  auto store = manager->_getStore();
  ASSERT_TRUE(store->GetNodeByIndex(0).GetPreviewImage());
  EXPECT_EQ(store->GetNodeByIndex(0).GetPreviewImage().get()->PixelWidth(), 185);
  EXPECT_FALSE(store->GetNodeByIndex(1).GetPreviewImage());
  EXPECT_THROW(store->GetNodeByIndex(2), std::out_of_range);
  // The copy has images of its own.
  EXPECT_NE(store->GetNodeByIndex(0).GetPreviewImage().get(), manager->_getStore()->GetNodeByIndex(0).GetPreviewImage().get());
  // The list still counts three: every later notice rebuilds the store.
  EXPECT_TRUE(manager->_checkIsRefreshRecentDocumentList(list.get()));
  // Earlier rebuilds have read items too, so only the difference counts. It is 3 and not 2 because
  // b is read as well: its path has to be known before its file can be looked for.
  const int before = list->reads;
  Notice();
  EXPECT_EQ(list->reads - before, 3) << "a rebuild reads every item";
  EXPECT_EQ(PathsOf(*manager), (std::vector<std::string>{a, c}));
}

// The application frees its bridge record while quitting; the documents
// closing then still change the list.
TEST_F(RecentManager, ARebuildAfterTheBridgeRecordIsFreedStillMakesTheSubmenu) {
  const std::string a = rpt::TestFile("freed/a.pdf"), b = rpt::TestFile("freed/b.pdf");
  list->Set({Entry{a}});
  // The manager gets a heap copy of the record that can be freed on its own. The menus belong to
  // the fixture's bridge and outlive it, so a rebuild that went back to the record for them would
  // read freed memory.
  auto record = std::make_unique<IUiBridge>(bridge.record);
  auto env = rpt::TestEnvironment(bridge, list, &commands);
  env.bridge = record.get();
  made.push_back(std::make_unique<UIRecentDocumentsManager>(std::move(env)));
  rpt::DrainRebuilds();
  EXPECT_EQ(MenuLines(bridge.OpenRecent()), (std::vector<std::string>{"a.pdf", "---", "Clear Menu"}));
  record.reset();
  // Both the count and the newest document change, so the notice leads to a full rebuild with a
  // new submenu and not just to filling previews.
  list->Set({Entry{b}, Entry{a}});
  Notice();
  EXPECT_EQ(MenuLines(bridge.OpenRecent()), (std::vector<std::string>{"b.pdf", "a.pdf", "---", "Clear Menu"}));
}

// A result of true means that the store must be rebuilt, false that it can stay and only lacks
// previews at most.
TEST_F(RecentManager, TheStoreIsKeptOnlyWhileTheListHasItsCountAndTheSameExistingNewestDocument) {
  const std::string a = rpt::TestFile("stale/a.pdf"), b = rpt::TestFile("stale/b.pdf"),
                    other = rpt::TestFile("stale/other.pdf");
  EXPECT_TRUE(Make()->_checkIsRefreshRecentDocumentList(list.get())) << "an empty store";
  list->Set({Entry{a}, Entry{b}});
  auto manager = Make();
  EXPECT_TRUE(manager->_checkIsRefreshRecentDocumentList(nullptr)) << "no list";
  EXPECT_FALSE(manager->_checkIsRefreshRecentDocumentList(list.get())) << "the same list";
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // Each change breaks one condition. The failing count still reports two entries, so only its
  // result differs; the last case also keeps two entries, so only the newest path differs.
  const std::vector<Case> cases = {
      {"a failing count", [&] { list->countResult = 1; }},
      {"a count of 0", [&] { list->Set({}); }},
      {"another count", [&] { list->Set({Entry{a}}); }},
      {"a newest document that is gone", [&] { rpt::TestFile("stale/a.pdf", false); }},
      {"another newest document", [&] { list->Set({Entry{other}, Entry{b}}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier case deletes a.pdf and another makes the count fail, so both are put back before
    // each case. The assertion below proves that the store matches again, and a later true is then
    // due to the change alone.
    rpt::TestFile("stale/a.pdf");
    list->countResult = 0;
    list->Set({Entry{a}, Entry{b}});
    ASSERT_FALSE(manager->_checkIsRefreshRecentDocumentList(list.get()));
    c.change();
    EXPECT_TRUE(manager->_checkIsRefreshRecentDocumentList(list.get()));
  }
}

TEST_F(RecentManager, AnUnchangedListOnlyFillsMissingPreviewsAndLeavesTheSubmenu) {
  const std::string a = rpt::TestFile("fill/a.pdf"), b = rpt::TestFile("fill/b.pdf");
  list->Set({Entry{a}, Entry{b}});
  auto manager = Make();
  ASSERT_EQ(PathsOf(*manager).size(), 2u);
  EXPECT_FALSE(manager->_getStore()->GetNodeByIndex(1).GetPreviewImage());
  int signals = 0;
  auto connection = manager->subscribe2OnRecentDocumentsDictCreated([&] { ++signals; });
  // The pointer is kept for its identity: a rebuild that made the submenu again would put another
  // object in its place, even with the same titles.
  pk::Menu* submenu = bridge.OpenRecent()->Submenu();
  // The count stays 2 and a.pdf stays the newest, so the store is kept. Only b gains a thumbnail,
  // which at 150 x 100 needs no scaling.
  list->Set({Entry{a}, Entry{b, rpt::SmallPng(), 150, 100}});
  Notice();
  EXPECT_EQ(signals, 1);
  EXPECT_EQ(bridge.OpenRecent()->Submenu(), submenu) << "no new submenu";
  auto store = manager->_getStore();
  ASSERT_TRUE(store->GetNodeByIndex(1).GetPreviewImage());
  EXPECT_EQ(store->GetNodeByIndex(1).GetPreviewImage().get()->PixelWidth(), 150);
  // The manager lives on in the fixture after this body ends, while the slot refers to the local
  // counter. Left connected, a rebuild drained by the fixture's destructor could write to a dead
  // variable.
  connection.disconnect();
}

TEST_F(RecentManager, AnEmptyListOrAFailingCountEmptiesTheStoreAndLeavesOnlyTheDisabledClearItem) {
  const std::string a = rpt::TestFile("empty/a.pdf");
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "failing count" : "empty list");
    list->countResult = 0;
    list->Set({Entry{a}});
    auto manager = Make();
    ASSERT_EQ(PathsOf(*manager).size(), 1u);
    int signals = 0;
    auto connection = manager->subscribe2OnRecentDocumentsDictCreated([&] { ++signals; });
    // In the failing pass the list still holds a.pdf and only the result of the count is an error,
    // so an error has to empty the store just as a count of 0 does.
    if (failing)
      list->countResult = 1;
    else
      list->Set({});
    Notice();
    EXPECT_TRUE(PathsOf(*manager).empty());
    EXPECT_EQ(signals, 1);
    EXPECT_EQ(MenuLines(bridge.OpenRecent()), std::vector<std::string>{"[x]Clear Menu"});
    connection.disconnect();
  }
}

TEST_F(RecentManager, TheSubmenuListsTheDocumentsNewestFirstThenASeparatorAndTheClearItem) {
  const std::string a = rpt::TestFile("menu/a.pdf"), b = rpt::TestFile("menu/b.pdf"),
                    c = rpt::TestFile("menu/c.pdf");
  list->Set({Entry{c}, Entry{b}, Entry{a}});
  auto manager = Make();
  EXPECT_EQ(MenuLines(bridge.OpenRecent()), (std::vector<std::string>{"c.pdf", "b.pdf", "a.pdf", "---", "Clear Menu"}));
  // Choosing an entry opens its path.
  pk::Menu* submenu = bridge.OpenRecent()->Submenu();
  // The documents take the positions 0 to 2, the separator 3 and the clear item 4, so 1 is b.pdf.
  ASSERT_TRUE(submenu->PerformActionForItemAtIndex(1));
  ASSERT_EQ(commands.calls.size(), 1u);
  EXPECT_EQ(commands.calls[0].path, b);
  // The clear item empties the list and then the submenu.
  ASSERT_TRUE(submenu->PerformActionForItemAtIndex(4));
  // The submenu is first made again from the store as it was.
  EXPECT_EQ(MenuLines(bridge.OpenRecent()).size(), 5u);
  // The drain runs the queued clear, whose own change notice queues another rebuild. The drain
  // goes on until nothing is queued, so that second rebuild has emptied the submenu when it
  // returns.
  rpt::DrainRebuilds();
  EXPECT_EQ(list->clears, 1);
  EXPECT_TRUE(PathsOf(*manager).empty());
  EXPECT_EQ(MenuLines(bridge.OpenRecent()), std::vector<std::string>{"[x]Clear Menu"});
  EXPECT_FALSE(bridge.OpenRecent()->Submenu()->PerformActionForItemAtIndex(0)) << "a disabled clear does nothing";
  // Draining once more would bring out a clear that had been queued in spite of the refused
  // action.
  rpt::DrainRebuilds();
  EXPECT_EQ(list->clears, 1);
}

// Both items have the same title, so the path to open cannot be found by title; each item has to
// lead to its own.
TEST_F(RecentManager, TwoFilesOfOneNameGiveTwoEntriesEachOpeningItsOwnPath) {
  const std::string one = rpt::TestFile("twins/one/report.pdf"), two = rpt::TestFile("twins/two/report.pdf");
  list->Set({Entry{one}, Entry{two}});
  Make();
  EXPECT_EQ(MenuLines(bridge.OpenRecent()), (std::vector<std::string>{"report.pdf", "report.pdf", "---", "Clear Menu"}));
  pk::Menu* submenu = bridge.OpenRecent()->Submenu();
  submenu->PerformActionForItemAtIndex(0);
  submenu->PerformActionForItemAtIndex(1);
  ASSERT_EQ(commands.calls.size(), 2u);
  EXPECT_EQ(commands.calls[0].path, one);
  EXPECT_EQ(commands.calls[1].path, two);
}

TEST_F(RecentManager, OddPathsAreKeptWhenTheFileIsThereAndDroppedWhenItCannotBe) {
  const std::string newline = rpt::TestFile("odd/two\nlines.pdf");
  // A single name of 4095 characters is far beyond the 255 that common file systems allow, so no
  // such file can exist.
  const std::string tooLong = "/" + std::string(4095, 'x');
  list->Set({Entry{tooLong}, Entry{newline}, Entry{""}});
  Make();
  EXPECT_EQ(MenuLines(bridge.OpenRecent()), (std::vector<std::string>{"two\nlines.pdf", "---", "Clear Menu"}));
  // The two dropped entries leave no gap: the document that was second in the list is item 0 of
  // the submenu.
  bridge.OpenRecent()->Submenu()->PerformActionForItemAtIndex(0);
  ASSERT_EQ(commands.calls.size(), 1u);
  EXPECT_EQ(commands.calls[0].path, newline);
}

// The extension is compared without regard to case, and only cbz and cbr lead to the comic
// command; cbt and a name without an extension take the ordinary one. None of these files is made
// here, so opening doesn't depend on the file being there.
TEST_F(RecentManager, OpeningChoosesTheCommandByExtension) {
  auto manager = Make();
  const uint32_t comic = rpt::AtomOf("CommandCreatePDFFromComicBookFile");
  const uint32_t open = rpt::AtomOf("CommandAppOpenDocumentByPath");
  struct Case {
    std::string path;
    uint32_t atom;
  };
  const std::vector<Case> cases = {{"/x/Book.CBZ", comic}, {"/x/book.cbr", comic}, {"/x/a.pdf", open},
                                   {"/x/a.cbt", open},     {"/x/noext", open},     {"/gone/vanished.pdf", open}};
  for (const Case& c : cases) manager->openRecentDocument(c.path);
  manager->openRecentDocument("");
  // Checked before the loop, which would otherwise read past the end of the recorded calls.
  ASSERT_EQ(commands.calls.size(), cases.size()) << "the empty path opens nothing";
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(commands.calls[i].atom, cases[i].atom) << cases[i].path;
    EXPECT_EQ(commands.calls[i].path, cases[i].path);
  }
}

TEST(RecentManagerStart, WithoutABridgeOrAListTheManagerIsNotMade) {
  rpt::Bridge bridge;
  rpt::List list;
  auto env = rpt::TestEnvironment(bridge, list, nullptr);
  env.bridge = nullptr;
  EXPECT_THROW(UIRecentDocumentsManager{env}, ServiceObjectException);
  // A new environment brings the bridge back, and its own flag for making the list once, so the
  // second failure comes from the missing list alone.
  env = rpt::TestEnvironment(bridge, list, nullptr);
  env.recentList = [] { return UIRecentDocumentsManager::SOList(); };
  EXPECT_THROW(UIRecentDocumentsManager{env}, ServiceObjectException);
  // Neither failed construction may leave a half-made manager behind as the shared instance.
  EXPECT_FALSE(UIRecentDocumentsManager::hasSharedInstance());
  EXPECT_THROW(UIRecentDocumentsManager::recentDocumentManagerSharedInstance(), ServiceObjectException);
}

// Rebuilds on threads of their own, as the global queue runs them.
struct RecentManagerThreads : RecentManager {
  // Unlike Make, this hands the manager to the test and doesn't wait for the first rebuild, which
  // may already be running on its thread. Work for the main thread is dropped, so the tests here
  // look at the store and the signals, not at the menu.
  std::unique_ptr<UIRecentDocumentsManager> MakeThreaded() {
    auto env = rpt::TestEnvironment(bridge, list, &commands);
    env.background = [this](std::function<void()> work) {
      // Notices come from several threads, for example from the one that clears the list, so
      // adding a thread needs the lock.
      std::lock_guard<std::mutex> hold(threadsLock);
      threads.emplace_back(std::move(work));
    };
    env.mainThread = [](std::function<void()>) {};
    return std::make_unique<UIRecentDocumentsManager>(env);
  }
  void Join() {
    // Takes one thread at a time until none is left, since a job being joined may itself cause a
    // notice that adds another thread.
    for (;;) {
      std::thread next;
      {
        std::lock_guard<std::mutex> hold(threadsLock);
        if (threads.empty()) return;
        next = std::move(threads.back());
        threads.pop_back();
      }
      // Joined outside the lock: a running job that queues more work needs the same lock, and
      // holding it here would stop both for good.
      next.join();
    }
  }
  // Destroying a std::thread that can still be joined ends the program, so the threads must be
  // finished before the vector goes.
  ~RecentManagerThreads() override { Join(); }
  std::mutex threadsLock;
  std::vector<std::thread> threads;
};

TEST_F(RecentManagerThreads, ThreadClearWaitsForARunningRebuildAndTheNextRebuildFindsNothing) {
  const std::string a = rpt::TestFile("clear/a.pdf"), b = rpt::TestFile("clear/b.pdf");
  list->Set({Entry{a}, Entry{b}});
  {
    std::lock_guard<std::mutex> hold(list->lock);
    // Closed before the manager is made, because its construction already starts the rebuild that
    // is to stop in GetItem.
    list->gateClosed = true;
  }
  auto manager = MakeThreaded();
  {
    std::unique_lock<std::mutex> hold(list->lock);
    // Makes sure that the rebuild is in the middle of its reading; without this wait the clear
    // might simply run first.
    list->gate.wait(hold, [&] { return list->atGate; });
  }
  std::thread clearer([&] { manager->_clearRecentDocuments(); });
  // Leaves the clearer time to get to the manager, where it has to wait as long as the gate keeps
  // the rebuild in GetItem.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(list->clears, 0) << "the clear went ahead of the running rebuild";
  {
    std::lock_guard<std::mutex> hold(list->lock);
    list->gateClosed = false;
  }
  list->gate.notify_all();
  clearer.join();
  EXPECT_EQ(list->clears, 1);
  // The clear's own notice starts a further rebuild, which must have ended before the store is
  // looked at.
  Join();
  manager->waitForQueuedRebuilds();
  EXPECT_TRUE(PathsOf(*manager).empty());
}

TEST_F(RecentManagerThreads, ThreadABurstOfNoticesWhileTheListChangesEndsWithTheLastList) {
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) paths.push_back(rpt::TestFile("burst/" + std::to_string(i) + ".pdf"));
  list->Set({Entry{paths[0]}, Entry{paths[1]}, Entry{paths[2]}, Entry{paths[3]}});
  auto manager = MakeThreaded();
  // Atomic because the slot runs on the rebuild threads, possibly on several at once.
  std::atomic<int> signals{0};
  auto connection = manager->subscribe2OnRecentDocumentsDictCreated([&] { ++signals; });
  // Copies the store again and again while rebuilds replace it, so that readers and writers really
  // overlap.
  std::thread reader([&] {
    for (int i = 0; i < 100; ++i) manager->_getStore();
  });
  // A rebuild that counted four entries and then meets the list of one asks for index 1, and the
  // fake throws.
  for (int i = 0; i < 100; ++i) {
    // Shrinking under a rebuild makes its reads fail; the store then stays.
    if (i % 2)
      list->Set({Entry{paths[i % 4]}});
    else
      list->Set({Entry{paths[0]}, Entry{paths[1]}, Entry{paths[2]}, Entry{paths[3]}});
    list->Announce();
  }
  // Two entries match neither list of the loop, and their order, 3 before 2, tells this list from
  // a leftover one.
  list->Set({Entry{paths[3]}, Entry{paths[2]}});
  list->Announce();
  reader.join();
  Join();
  manager->waitForQueuedRebuilds();
  // The last notice's rebuild runs after the list's last change, in whatever
  // order the threads ran: one more makes sure.
  list->Announce();
  Join();
  EXPECT_EQ(PathsOf(*manager), (std::vector<std::string>{paths[3], paths[2]}));
  EXPECT_GT(signals, 0);
  // The counter is declared after the manager and so is destroyed before it; the slot must be gone
  // by then.
  connection.disconnect();
}

}  // namespace
