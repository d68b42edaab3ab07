// The cloud helper and data handler over a folder-backed store, on the run
// loop's virtual clock: the container lookup, the document list and its
// lookups, renames and moves, the download watch with its stall timer, the
// opened files, conflicts, and the preference switched off.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FolderCloudStore.h"
#include "ScratchFolder.h"
#include "notice-hub/NotificationCenter.h"
#include "pk/RunLoop.h"
#include "pk/Responder.h"
#include "pk/TestDriver.h"
#include "pk/UserDefaults.h"
#include "ui/iCloudHelper.h"

namespace {

namespace fs = std::filesystem;
using orlo_test::FolderCloudStore;

constexpr uint64_t kNsPerSecond = 1000000000ull;
// The timing tests subtract from this value, so it has to stay above five seconds or their shorter
// runs would cover no time at all.
constexpr double kStall = UI::iCloudHelper::kDownloadTimeOutSeconds;
// WaitFor sleeps one millisecond a step, so a condition that never comes true costs at least two
// seconds of real time before the test fails.
constexpr int kMostWaitSteps = 2000;
constexpr int kFewWaitSteps = 50;
constexpr size_t kManyItems = 100000;
// Longer than the 255 bytes that common file systems allow for one name, so a rename to it cannot
// succeed, while a lookup for it must simply find nothing.
constexpr size_t kLongName = 4096;

// Built on first use and shared by the whole process. Tests stay apart through the numbered
// folders they make inside it.
orlo_test::ScratchFolder& Scratch() {
  static orlo_test::ScratchFolder folder("orlo-cloud-helper-tests");
  return folder;
}

// Every notice of both protocols, as "selector argument".
class Recorder : public ui::Object {
 public:
  static const ui::Class* Cls() {
    // One class object serves every recorder and is kept for the life of the process. The two
    // document-list notices carry no argument and so give the shorter signature; the rest use
    // Entry's default with one object argument.
    static const ui::Class* cls = new ui::Class("CloudRecorder", ui::Object::RootClass(),
                                                {Entry(UI::kFinishLoadUbiquityContainerIdentity),
                                                 Entry(UI::kMetadataQueryDidFinishGathering),
                                                 Entry(UI::kMetadataQueryDidUpdate), Entry(UI::kFinishedDownloadItemAtURL),
                                                 Entry(UI::kTimerExpiredOfDownloadItemAtURL),
                                                 Entry(UI::kItemHasUnresolvedConflicts),
                                                 Entry(UI::kDidFinishGatheringDocuments, "v@:"),
                                                 Entry(UI::kDidUpdateDocuments, "v@:"), Entry(UI::kNeedReopenFileAtURL)});
    return cls;
  }
  Recorder() : ui::Object(Cls()) {}
  // Nothing clears the list during a test, so this is the total since the fixture was built. To
  // wait for a new notice, take the count first and wait for a higher one.
  int Count(const std::string& selector) const {
    int n = 0;
    for (const auto& [name, argument] : heard)
      if (name == selector) ++n;
    return n;
  }
  // Kept in order of arrival: front() is the first notice of the test and back() the latest.
  std::vector<std::pair<std::string, std::string>> heard;

 private:
  static ui::Method Entry(const char* selector, const char* types = "v@:@") {
    return {ui::Selector(selector), types, [](ui::Object* self, ui::Invocation& inv) {
              std::string argument;
              // Arguments 0 and 1 are the receiver and the selector, so the notice's own argument
              // has index 2. "v@:@" gives three arguments and passes this check; "v@:" gives two
              // and records an empty text.
              if (inv.Signature().NumberOfArguments() > 2) {
                const std::any& value = inv.GetArgument(2);
                // The pointer form of any_cast gives null for another type instead of throwing, so
                // at most one of these three casts matches. An argument of any other type is
                // recorded as empty.
                if (const auto* text = std::any_cast<std::string>(&value)) argument = *text;
                if (const auto* flag = std::any_cast<bool>(&value)) argument = *flag ? "YES" : "NO";
                // A list is recorded by its length only, so a notice with three URLs reads "3".
                if (const auto* list = std::any_cast<std::vector<std::string>>(&value))
                  argument = std::to_string(list->size());
              }
              static_cast<Recorder*>(self)->heard.emplace_back(inv.GetSelector().Name(), argument);
            }};
  }
};

// The helper and the handler are process-wide instances, so each test builds them anew over its
// own store and releases them at the end. The helper's notices reach the handler, which keeps the
// document list and sends notices of its own; one recorder listens at each of the two stages.
class CloudHelper : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The preferences go to the user defaults under HOME.
    const fs::path home = Scratch().path() / "home";
    fs::create_directories(home);
    // The final 1 replaces a HOME that is already set; without it the tests would write into the
    // real user's preferences.
    setenv("HOME", home.c_str(), 1);
    pk::test::UseOffscreenPlatform();
    pk::RunLoop::Main().UseVirtualClock(kNsPerSecond);
  }

  void SetUp() override {
    // The counter rises before use, giving container-1, container-2 and so on, so files left by
    // one test are not found by the next.
    container = (Scratch().path() / ("container-" + std::to_string(++serial))).string();
    store = std::make_shared<FolderCloudStore>(container);
    // The store goes in before the helper is first asked for, and the same order is kept wherever
    // a test swaps the store.
    UI::InstallCloudStore(store);
    UI::iCloudHelper::setUserPreferenceUsediCloud(true);
    helper = UI::iCloudHelper::sharediCloudHelperInstance();
    handler = UI::iCloudDataHandler::sharediCloudDataHandlerInstance();
    // Without this link the handler hears nothing from the helper, and its document list and
    // download tables stay empty.
    helper->addObserver(handler);
    helper->addObserver(&helperNotices);
    handler->notificationCenter()->AddObserver(&handlerNotices);
  }

  void TearDown() override {
    // The recorders are members of the fixture and die with it, so they must be off both observer
    // lists before that.
    helper->removeObserver(&helperNotices);
    helper->removeObserver(handler);
    handler->notificationCenter()->RemoveObserver(&handlerNotices);
    UI::iCloudHelper::releaseSharediCloudHelperInstance();
    UI::iCloudDataHandler::releaseSharediCloudDataHandlerInstance();
    // Work still queued for the main loop runs here, while the store is installed; only then is
    // the store taken away.
    pk::test::RunUntilIdle();
    UI::InstallCloudStore(nullptr);
    // The preference is stored outside the fixture, so a value left by a test that switched it off
    // would otherwise outlive that test.
    pk::UserDefaults::Standard().Remove(UI::CloudDefaultsKey(UI::kWantToUseKeySuffix));
  }

  // Work of background threads comes back through the main queue.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < kMostWaitSteps; ++i) {
      pk::test::RunUntilIdle();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look after the final sleep, without running the loop again.
    return done();
  }
  static void RunFor(double seconds) {
    // The end is fixed once on the loop's clock. RunMode may return before it, for instance after
    // handling one event, so the loop goes on until the full time has passed.
    const pk::TimePoint end = pk::After(seconds);
    while (pk::Now() < end) pk::RunLoop::Main().RunMode(pk::kDefaultMode, end);
  }

  void LoadIdentity() {
    // A second load in the same test finds the first notice already recorded. With one heard
    // before, the wait ends at two, so an old notice cannot pass for the new one.
    const int before = helperNotices.Count(UI::kFinishLoadUbiquityContainerIdentity);
    helper->loadUbiquityContainerIdentity();
    ASSERT_TRUE(WaitFor([&] { return helperNotices.Count(UI::kFinishLoadUbiquityContainerIdentity) > before; }));
  }
  // The identity, then the query with its first results.
  void StartWith(const std::vector<std::string>& urls) {
    // The order matters: the container must be known and the preference on before the query is set
    // up. A failed ASSERT in here ends only this function, not the test that called it.
    LoadIdentity();
    helper->setUserWantToUseiCloud(true);
    helper->setupAndStartQuery();
    // The query does not have to be running when the call above returns, and the store can deliver
    // results only to a started query; a push to a stopped one answers false.
    ASSERT_TRUE(WaitFor([&] { return store->IsQueryStarted(); }));
    ASSERT_TRUE(store->PushGathering(urls));
  }
  // Gives a plain path for checks on disk, whereas the store's AddItem gives the file URL that the
  // helper and the handler work with.
  std::string Docs(const std::string& name) const { return container + "/Documents/" + name; }

  static inline int serial = 0;
  std::string container;
  std::shared_ptr<FolderCloudStore> store;
  // Not owned here. A test that releases the shared instances must fetch them again before it
  // ends, because TearDown calls through both pointers.
  UI::iCloudHelper* helper = nullptr;
  UI::iCloudDataHandler* handler = nullptr;
  Recorder helperNotices;
  Recorder handlerNotices;
};

TEST_F(CloudHelper, TheIdentityLoadFindsTheContainerAndAChangedContainerEmptiesTheList) {
  // The preference is already on at this point, so the answer is no only because no container has
  // been found yet. Being enabled takes both.
  EXPECT_FALSE(helper->isEnabled());
  StartWith({store->AddItem("Documents/a.pdf")});
  EXPECT_EQ(helperNotices.heard.front(), std::make_pair(std::string(UI::kFinishLoadUbiquityContainerIdentity), std::string("YES")));
  EXPECT_TRUE(helper->isEnabled());
  EXPECT_EQ(helper->iCloudURL(), UI::FileUrlFromPath(container));
  EXPECT_EQ(helper->iCloudDocumentsURL(), UI::FileUrlFromPath(container + "/Documents"));
  EXPECT_EQ(handler->documents().size(), 1u);

  // The same container again keeps the list; another one empties it.
  LoadIdentity();
  EXPECT_EQ(handler->documents().size(), 1u);
  // No query result arrives between here and the check, so it is the changed container alone that
  // empties the list.
  store->SetContainer(container + "-moved");
  LoadIdentity();
  EXPECT_TRUE(handler->documents().empty());
  EXPECT_EQ(handler->getiCloudPath(), container + "-moved");

  // The stored preference counts each time it is asked.
  UI::iCloudHelper::setUserPreferenceUsediCloud(false);
  EXPECT_FALSE(helper->isEnabled());
}

TEST_F(CloudHelper, WithoutAContainerTheLoadSaysNoAndNothingElseHappens) {
  // An empty path stands for having no container.
  store->SetContainer("");
  helper->setUserWantToUseiCloud(false);
  LoadIdentity();
  EXPECT_EQ(helperNotices.heard.back().second, "NO");
  EXPECT_FALSE(helper->isEnabled());
  EXPECT_TRUE(helper->iCloudDocumentsURL().empty());
  EXPECT_TRUE(handler->getiCloudPath().empty());
  EXPECT_FALSE(handler->isiCloudPath("/anything"));
  // With the preference off the query never starts.
  helper->setupAndStartQuery();
  // There is no event to wait for when nothing should happen, so the loop is given a fixed fifty
  // turns, about fifty milliseconds or more, in which a wrongly started query would show up.
  for (int i = 0; i < kFewWaitSteps; ++i) {
    pk::test::RunUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(store->queryStarts, 0);
}

TEST_F(CloudHelper, ThePlatformStoreHasNoContainer) {
  UI::iCloudHelper::releaseSharediCloudHelperInstance();
  UI::InstallCloudStore(nullptr);
  helper = UI::iCloudHelper::sharediCloudHelperInstance();
  // Observers belong to one helper instance, so the new one needs both again. The handler was
  // never released and is still the same.
  helper->addObserver(&helperNotices);
  helper->addObserver(handler);
  LoadIdentity();
  EXPECT_EQ(helperNotices.heard.back().second, "NO");
  EXPECT_FALSE(helper->isEnabled());
  EXPECT_FALSE(helper->moveToiCloudItem(UI::FileUrlFromPath(container + "/x.pdf")));
  EXPECT_FALSE(helper->startDownload(UI::FileUrlFromPath(container + "/x.pdf")));
  // The refused download above must leave no entry, or the handler would go on watching for
  // something that never began.
  EXPECT_TRUE(handler->downloadingItemsAtURL().empty());
}

TEST_F(CloudHelper, HiddenItemsAndItemsWithoutAHiddenValueAreLeftOut) {
  const std::string shown = store->AddItem("Documents/shown.pdf");
  const std::string hidden = store->AddItem("Documents/hidden.pdf", {.hidden = true});
  // No value is a third state beside hidden and not hidden, and it is treated like hidden.
  const std::string unknown = store->AddItem("Documents/unknown.pdf", {.hidden = std::nullopt});
  const std::string second = store->AddItem("Documents/second.pdf");
  StartWith({second, hidden, shown, unknown});
  // The list keeps the order of the query's results and does not sort: second came before shown.
  EXPECT_EQ(handler->documents(), (std::vector<std::string>{second, shown}));
  EXPECT_EQ(handlerNotices.Count(UI::kDidFinishGatheringDocuments), 1);
  EXPECT_EQ(helperNotices.Count(UI::kMetadataQueryDidFinishGathering), 1);

  // Later results are updates; a second gathering notice is not listened to.
  ASSERT_TRUE(store->PushUpdate({shown}));
  // An update replaces the whole list. The second item is still in the store, but it was not among
  // these results and so is gone.
  EXPECT_EQ(handler->documents(), (std::vector<std::string>{shown}));
  EXPECT_EQ(handlerNotices.Count(UI::kDidUpdateDocuments), 1);
  // The push answers true because the query is running, yet the list stays at one entry.
  ASSERT_TRUE(store->PushGathering({shown, second}));
  EXPECT_EQ(handler->documents().size(), 1u);

  // A stopped query tells nothing more.
  helper->stopQuery();
  EXPECT_FALSE(store->PushUpdate({}));
}

TEST_F(CloudHelper, NamesAndPrefixesAreComparedAsValues) {
  const std::string docs = UI::FileUrlFromPath(container + "/Documents");
  std::vector<std::string> listed;
  // Each name tests one rule: letter case, a name that is only the tail of another (ba.pdf), a
  // name in a subfolder, and characters that mean something in patterns, quoted strings or format
  // strings.
  for (const char* name : {"report.PDF", "A.PDF", "ba.pdf", "sub/x*y.pdf", "it's.pdf", "%@.pdf", "sub/a.pdf"})
    listed.push_back(store->AddItem(std::string("Documents/") + name, {}, false));
  const std::string star = docs + "/sub/x*y.pdf";
  const std::string quote = docs + "/it's.pdf";
  const std::string percent = docs + "/%@.pdf";
  StartWith(listed);
  ASSERT_EQ(handler->documents(), listed);

  struct Case {
    std::string name;
    std::vector<std::string> found;
  };
  const std::vector<Case> cases = {
      {"report.pdf", {docs + "/report.PDF"}},
      {"a.pdf", {docs + "/A.PDF", docs + "/sub/a.pdf"}},
      {"*", {}},
      {"*.pdf", {}},
      {"?.pdf", {}},
      {"x*y.pdf", {star}},
      {"it's.pdf", {quote}},
      {"%@.pdf", {percent}},
      {"sub/x*y.pdf", {star}},
      {std::string(kLongName, 'n'), {}},
  };
  // A match ignores case and must begin right after a slash. So "a.pdf" finds A.PDF and sub/a.pdf
  // but not ba.pdf, "sub/x*y.pdf" may name its folder too, and "*" is an ordinary character that
  // finds nothing by itself.
  for (const Case& c : cases) {
    // Only the first twenty characters go into a failure message, which keeps the very long name
    // out of the log.
    EXPECT_EQ(handler->getDocumentsForName(c.name), c.found) << c.name.substr(0, 20);
    EXPECT_EQ(handler->isUbiquitousItemAtFileName(c.name), !c.found.empty()) << c.name.substr(0, 20);
  }

  // A container prefix: that folder or one below it; an empty one is none.
  EXPECT_EQ(handler->getFileAtName("a.pdf", docs + "/sub"), docs + "/sub/a.pdf");
  EXPECT_EQ(handler->getFileAtName("a.pdf", docs + "/SUB"), docs + "/sub/a.pdf");
  EXPECT_EQ(handler->getFileAtName("a.pdf", ""), handler->getFileAtName("a.pdf"));
  // Of several matches the first in list order wins, and A.PDF was listed before sub/a.pdf.
  EXPECT_EQ(handler->getFileAtName("a.pdf"), docs + "/A.PDF");
  EXPECT_EQ(handler->getFileAtName("a.pdf", docs + "/other"), "");
  EXPECT_EQ(handler->getFileAtName("a.pdf", "*"), "");
  EXPECT_EQ(handler->getFileAtName("", docs), "");
  // The prefix and the name do not overlap.
  EXPECT_EQ(handler->getFileAtName("a.pdf", docs + "/sub/a.pdf"), "");

  EXPECT_EQ(handler->getFilesForContainer(docs + "/sub"), (std::vector<std::string>{star, docs + "/sub/a.pdf"}));
  EXPECT_EQ(handler->getFilesForContainer(docs + "/su*"), std::vector<std::string>{});
  // Here an empty prefix finds nothing, whereas getFileAtName takes it to mean no restriction.
  EXPECT_EQ(handler->getFilesForContainer(""), std::vector<std::string>{});
}

TEST_F(CloudHelper, ContainerPathsAreFoundAnywhereInAPath) {
  StartWith({});
  EXPECT_TRUE(handler->isiCloudPath(container + "/Documents/a.pdf"));
  EXPECT_TRUE(handler->isiCloudPath("/mnt/copy" + container + "/a.pdf"));
  EXPECT_FALSE(handler->isiCloudPath("/elsewhere/a.pdf"));
  EXPECT_FALSE(handler->isiCloudPath(""));
  // The part after the folder that holds the container.
  const std::string parent = fs::path(container).parent_path().filename().string();
  // For a container /t/scratch/container-9 the parent is "scratch" and the expected answer is
  // /container-9/Documents/a.pdf: the container's own name stays in the result.
  EXPECT_EQ(handler->docPathRelatingToiCloudDirRange(container + "/Documents/a.pdf"),
            container.substr(container.find(parent) + parent.size()) + "/Documents/a.pdf");
  // A path that does not contain that folder comes back whole.
  EXPECT_EQ(handler->docPathRelatingToiCloudDirRange("/unrelated/a.pdf"), "/unrelated/a.pdf");
}

TEST_F(CloudHelper, RenamesKeepOrAddTheSourceExtension) {
  StartWith({});
  struct Case {
    std::string source;
    std::string newName;
    bool answer;
    std::string resultName;  // empty: nothing moved
  };
  // A new name ending in ".pdf" is kept as it is; otherwise the source's extension is added. The
  // comparison minds case, so "notes.PDF" becomes notes.PDF.pdf. Renaming a.pdf to "a" gives a.pdf
  // again, which counts as success with nothing to move.
  const std::vector<Case> cases = {
      {"a.pdf", "b", true, "b.pdf"},
      {"a.pdf", "a.pdf", true, ""},
      {"a.pdf", "a", true, ""},
      {"notes.txt", "x.pdf", true, "x.pdf"},
      {"notes.txt", "x", true, "x.txt"},
      {"n.pdf", "notes", true, "notes.pdf"},
      {"m.pdf", "notes.PDF", true, "notes.PDF.pdf"},
      {"s.pdf", "../escape", false, ""},
      {"t.pdf", "", false, ""},
      {"u.pdf", std::string(kLongName, 'n'), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " -> " + c.newName.substr(0, 20));
    const std::string url = store->AddItem("Documents/" + c.source);
    EXPECT_EQ(helper->renameiCloudItem(url, c.newName), c.answer);
    // The source must still be there exactly when nothing moved, whether the answer was true for
    // an unchanged name or false for a refused one.
    EXPECT_EQ(fs::exists(Docs(c.source)), c.resultName.empty());
    if (!c.resultName.empty()) {
      EXPECT_TRUE(fs::exists(Docs(c.resultName)));
      // Results are removed so that no case meets a file from an earlier one and is refused or
      // answered because of it.
      fs::remove(Docs(c.resultName));
    }
    // After a successful move the source is already gone; remove then just answers false and does
    // not throw.
    fs::remove(Docs(c.source));
  }
  // Joined to the Documents folder, "../escape" would have landed one level up, directly in the
  // container.
  EXPECT_FALSE(fs::exists(container + "/escape.pdf"));

  // A copy keeps the source.
  const std::string url = store->AddItem("Documents/c.pdf");
  EXPECT_TRUE(helper->copyiCloudItem(url, "d"));
  EXPECT_TRUE(fs::exists(Docs("c.pdf")));
  EXPECT_TRUE(fs::exists(Docs("d.pdf")));
  // Not a file URL.
  EXPECT_FALSE(helper->renameiCloudItem("http://host/c.pdf", "e"));
}

TEST_F(CloudHelper, MovingOntoAnExistingCloudItemAnswersTrueWithoutMoving) {
  StartWith({});
  const fs::path local = Scratch().path() / ("local-" + std::to_string(serial));
  fs::create_directories(local);
  std::ofstream(local / "a.pdf") << "local";
  std::ofstream(local / "b.pdf") << "local";
  store->AddItem("Documents/a.pdf");

  // True means that the cloud holds an item of that name, not that this file was moved. A caller
  // must not take it as a sign that the local file is gone.
  EXPECT_TRUE(helper->moveToiCloudItem(UI::FileUrlFromPath((local / "a.pdf").string())));
  EXPECT_TRUE(fs::exists(local / "a.pdf"));

  // Otherwise the file moves into the store, and back out of it.
  EXPECT_TRUE(helper->moveToiCloudItem(UI::FileUrlFromPath((local / "b.pdf").string())));
  EXPECT_FALSE(fs::exists(local / "b.pdf"));
  EXPECT_TRUE(fs::exists(Docs("b.pdf")));
  // The argument is the local destination, not the cloud item; the item to bring back is found by
  // the file name, b.pdf.
  EXPECT_TRUE(helper->moveFromiCloudItem(UI::FileUrlFromPath((local / "b.pdf").string())));
  EXPECT_TRUE(fs::exists(local / "b.pdf"));
  EXPECT_FALSE(fs::exists(Docs("b.pdf")));
  EXPECT_FALSE(helper->moveToiCloudItem("mailto:someone"));
}

TEST_F(CloudHelper, AnUpdateInWhichADownloadFinishedTellsTheFinishNotTheUpdate) {
  const std::string url = store->AddItem("Documents/big.pdf", {.downloaded = false});
  StartWith({url});
  ASSERT_TRUE(helper->startDownload(url));
  EXPECT_EQ(store->downloadRequests, std::vector<std::string>{url});
  // Downloads are kept under the bare file name, not the URL.
  EXPECT_EQ(handler->downloadingItemsAtURL().count("big.pdf"), 1u);

  store->PushUpdate({url});
  EXPECT_EQ(handlerNotices.Count(UI::kDidUpdateDocuments), 1);
  // The item is still not local in this update, so a stall timer now stands under its name.
  EXPECT_EQ(handler->timeOutOfDownloadingItemsAtURL().size(), 1u);

  store->SetDownloaded(url, true);
  store->PushUpdate({url});
  pk::test::RunUntilIdle();
  // The count stays at one: the finish notice took the place of the update notice.
  EXPECT_EQ(handlerNotices.Count(UI::kDidUpdateDocuments), 1);
  ASSERT_EQ(handlerNotices.Count(UI::kFinishedDownloadItemAtURL), 1);
  EXPECT_EQ(handlerNotices.heard.back().second, url);
  EXPECT_TRUE(handler->downloadingItemsAtURL().empty());
  EXPECT_TRUE(handler->timeOutOfDownloadingItemsAtURL().empty());
  // Nothing times out after the finish.
  RunFor(2 * kStall);
  EXPECT_EQ(handlerNotices.Count(UI::kTimerExpiredOfDownloadItemAtURL), 0);
}

TEST_F(CloudHelper, FifteenSecondsWithoutAnUpdateGiveOneStallAndALaterUpdateCanFinish) {
  const std::string url = store->AddItem("Documents/slow.pdf", {.downloaded = false});
  StartWith({url});
  ASSERT_TRUE(helper->startDownload(url));
  store->PushUpdate({url});

  // Each update starts the window again.
  RunFor(kStall - 5);
  store->PushUpdate({url});
  RunFor(kStall - 1);
  EXPECT_EQ(handlerNotices.Count(UI::kTimerExpiredOfDownloadItemAtURL), 0);
  RunFor(2);
  EXPECT_EQ(handlerNotices.Count(UI::kTimerExpiredOfDownloadItemAtURL), 1);
  // Three further windows bring no second notice, so the timer fires once and does not repeat.
  RunFor(3 * kStall);
  EXPECT_EQ(handlerNotices.Count(UI::kTimerExpiredOfDownloadItemAtURL), 1);
  // A stall removes the timer but keeps the download's entry, which is what lets a later update
  // still report the finish.
  EXPECT_EQ(handler->downloadingItemsAtURL().count("slow.pdf"), 1u);
  EXPECT_TRUE(handler->timeOutOfDownloadingItemsAtURL().empty());

  store->SetDownloaded(url, true);
  store->PushUpdate({url});
  pk::test::RunUntilIdle();
  EXPECT_EQ(handlerNotices.Count(UI::kFinishedDownloadItemAtURL), 1);
}

TEST_F(CloudHelper, QuittingWhileADownloadIsWatchedLeavesNothingToFire) {
  const std::string url = store->AddItem("Documents/pending.pdf", {.downloaded = false});
  StartWith({url});
  ASSERT_TRUE(helper->startDownload(url));
  store->PushUpdate({url});
  // Holding a reference keeps the timer object alive after the handler lets go of it, so its state
  // can still be asked for below.
  ui::Ref<pk::Timer> timer(handler->timeOutOfDownloadingItemsAtURL().at("pending.pdf").get());
  helper->removeObserver(&helperNotices);
  helper->removeObserver(handler);
  handler->notificationCenter()->RemoveObserver(&handlerNotices);
  UI::iCloudHelper::releaseSharediCloudHelperInstance();
  UI::iCloudDataHandler::releaseSharediCloudDataHandlerInstance();
  // Checked before the loop runs again: the release itself must stop the timer.
  EXPECT_FALSE(timer->IsValid());
  RunFor(2 * kStall);
  EXPECT_EQ(handlerNotices.Count(UI::kTimerExpiredOfDownloadItemAtURL), 0);
  // What the fixture's end takes down.
  helper = UI::iCloudHelper::sharediCloudHelperInstance();
  handler = UI::iCloudDataHandler::sharediCloudDataHandlerInstance();
}

TEST_F(CloudHelper, SameNamedFilesInTwoFoldersShareOneEntryAndOneTimer) {
  const std::string first = store->AddItem("Documents/one/same.pdf", {.downloaded = false});
  const std::string second = store->AddItem("Documents/two/same.pdf", {.downloaded = false});
  StartWith({first, second});
  ASSERT_TRUE(helper->startDownload(first));
  // The second start answers true, but the entry under same.pdf keeps the first URL.
  ASSERT_TRUE(helper->startDownload(second));
  ASSERT_EQ(handler->downloadingItemsAtURL().size(), 1u);
  EXPECT_EQ(handler->downloadingItemsAtURL().at("same.pdf"), first);
  store->PushUpdate({first, second});
  EXPECT_EQ(handler->timeOutOfDownloadingItemsAtURL().size(), 1u);
  RunFor(kStall + 1);
  EXPECT_EQ(handlerNotices.Count(UI::kTimerExpiredOfDownloadItemAtURL), 1);
}

TEST_F(CloudHelper, OpenedFilesThatStopBeingLocalAreFlaggedOnce) {
  const std::string url = store->AddItem("Documents/open.pdf");
  StartWith({url});
  handler->addOpenedFileAtURL(url);
  store->SetDownloaded(url, false);
  store->PushUpdate({url});
  store->PushUpdate({url});
  // The first update sets the mark and sends the notice; the second finds the mark set and stays
  // silent.
  EXPECT_EQ(handlerNotices.Count(UI::kNeedReopenFileAtURL), 1);
  EXPECT_TRUE(handler->getNeedReopen(url));

  // Opening it again clears the old mark.
  handler->addOpenedFileAtURL(url);
  EXPECT_FALSE(handler->getNeedReopen(url));
  // Local again: the mark goes.
  handler->setNeedReopen(true, url);
  store->SetDownloaded(url, true);
  store->PushUpdate({url});
  EXPECT_FALSE(handler->getNeedReopen(url));
  handler->removeOpenedFileAtURL(url);
  EXPECT_TRUE(handler->openedFileAtURL().empty());
}

TEST_F(CloudHelper, AfterAConflictOnlyTheCurrentVersionRemains) {
  const std::string url = store->AddItem("Documents/both.pdf", {.conflicts = true, .versions = 3});
  StartWith({url});
  EXPECT_EQ(helperNotices.Count(UI::kItemHasUnresolvedConflicts), 1);
  // The extra versions are removed away from the main thread, so the count of three drops to one
  // some time after the conflict notice.
  ASSERT_TRUE(WaitFor([&] { return store->ItemAt(url)->versions == 1; }));
  EXPECT_FALSE(store->ItemAt(url)->conflicts);
  EXPECT_EQ(handler->documents(), std::vector<std::string>{url});
}

TEST_F(CloudHelper, WithThePreferenceOffOnlyTheDownloadQuestionsAnswer) {
  const std::string url = store->AddItem("Documents/a.pdf");
  StartWith({url});
  // Switched off only after the container and the list are in place, so the refusals below come
  // from the preference and not from a missing container.
  helper->setUserWantToUseiCloud(false);
  const fs::path local = Scratch().path() / ("off-" + std::to_string(serial));
  fs::create_directories(local);
  std::ofstream(local / "a.pdf") << "local";
  const std::string localUrl = UI::FileUrlFromPath((local / "a.pdf").string());

  EXPECT_FALSE(helper->moveToiCloudItem(localUrl));
  EXPECT_FALSE(helper->moveFromiCloudItem(localUrl));
  EXPECT_FALSE(helper->copyiCloudItem(url, "b"));
  // With the preference on, renaming an item to its own name answers true; here even that is
  // refused.
  EXPECT_FALSE(helper->renameiCloudItem(url, "a.pdf"));
  EXPECT_FALSE(helper->deleteiCloudItem(url));
  EXPECT_FALSE(helper->evictFile(url));
  EXPECT_FALSE(helper->forceDownload(url));
  EXPECT_FALSE(helper->synchronizeLocalItemWithiCloud(url));
  EXPECT_FALSE(helper->startDownload(url));
  EXPECT_TRUE(handler->downloadingItemsAtURL().empty());
  EXPECT_TRUE(store->downloadRequests.empty());
  EXPECT_TRUE(helper->isDownloaded(url));
  EXPECT_TRUE(fs::exists(Docs("a.pdf")));
  EXPECT_TRUE(fs::exists(local / "a.pdf"));
}

TEST_F(CloudHelper, DownloadsThatCannotStartAreNotWatchedAndEvictionForcesOne) {
  const std::string url = store->AddItem("Documents/a.pdf");
  StartWith({url});
  store->downloadsStart = false;
  EXPECT_FALSE(helper->startDownload(url));
  EXPECT_TRUE(handler->downloadingItemsAtURL().empty());
  store->downloadsStart = true;
  EXPECT_TRUE(helper->forceDownload(url));
  // Forcing a download evicts the local copy first and then starts the download, which is why the
  // item no longer counts as downloaded.
  EXPECT_EQ(store->evictions, std::vector<std::string>{url});
  EXPECT_FALSE(helper->isDownloaded(url));
  EXPECT_EQ(handler->downloadingItemsAtURL().size(), 1u);
  // Deleted meanwhile: never downloaded, stalls as any other.
  EXPECT_TRUE(helper->deleteiCloudItem(url));
  // The timer starts on this update although its results no longer contain the item.
  store->PushUpdate({});
  RunFor(kStall + 1);
  EXPECT_EQ(handlerNotices.Count(UI::kTimerExpiredOfDownloadItemAtURL), 1);
  EXPECT_FALSE(helper->evictFile(UI::FileUrlFromPath(Docs("gone.pdf"))));
}

TEST_F(CloudHelper, AHundredThousandResultsAreListed) {
  std::vector<std::string> urls;
  urls.reserve(kManyItems);
  // The URLs are only built, not added to the store, so all of them are left out at first.
  for (size_t i = 0; i < kManyItems; ++i) urls.push_back(UI::FileUrlFromPath(Docs(std::to_string(i) + ".pdf")));
  StartWith({});
  // Items the store knows nothing of have no hidden value.
  ASSERT_TRUE(store->PushUpdate(urls));
  EXPECT_TRUE(handler->documents().empty());
  // Steps of 10,000 from 0 to 90,000 add ten items, the only ones of the hundred thousand that the
  // next update can list.
  for (size_t i = 0; i < kManyItems; i += kManyItems / 10) store->AddItem("Documents/" + std::to_string(i) + ".pdf", {}, false);
  ASSERT_TRUE(store->PushUpdate(urls));
  EXPECT_EQ(handler->documents().size(), 10u);
}

TEST_F(CloudHelper, PreferencesLiveUnderTheBundlePrefixAndTheTokenIsRemovedForNull) {
  const std::string key = UI::CloudDefaultsKey(UI::kShowedMessageKeySuffix);
  // rfind with position 0 can match only at the very start, so this checks the prefix.
  EXPECT_EQ(key.rfind(pk::Application::BundleIdentifier() + ".", 0), 0u);
  UI::iCloudHelper::setShowedMessageUsediCloudAtFirst(true);
  EXPECT_TRUE(UI::iCloudHelper::getShowedMessageUsediCloudAtFirst());
  EXPECT_EQ(pk::UserDefaults::Standard().Bool(key), true);
  UI::iCloudHelper::setShowedMessageUsediCloudAtFirst(false);
  EXPECT_FALSE(UI::iCloudHelper::getShowedMessageUsediCloudAtFirst());

  const std::string token = "identity";
  const std::string tokenKey = UI::CloudDefaultsKey(UI::kIdentityTokenKeySuffix);
  // The token is passed by pointer so that null can mean there is none. The answer tells whether a
  // token was stored.
  EXPECT_TRUE(helper->_setCurrentiCloudContainerToUserDefaults(&token));
  EXPECT_EQ(pk::UserDefaults::Standard().String(tokenKey), token);
  EXPECT_FALSE(helper->_setCurrentiCloudContainerToUserDefaults(nullptr));
  // The key must be gone altogether, not left with an empty value.
  EXPECT_FALSE(pk::UserDefaults::Standard().Has(tokenKey));
  EXPECT_FALSE(UI::iCloudHelper::sharediCloudHelperInstanceIsNULL());
  EXPECT_TRUE(UI::iCloudHelper::canUseiCloudhelper());
  EXPECT_FALSE(UI::iCloudHelper::isAppKitVersionNumberLower10_8());
}

}  // namespace
