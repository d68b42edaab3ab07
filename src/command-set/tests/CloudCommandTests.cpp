// Opening documents of the cloud store over a folder-backed store on the
// virtual clock: at once when present, after the download otherwise, never
// after a stall, nothing with the preference off; the spinner over the
// command's view.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CloudCommands.h"
#include "FolderCloudStore.h"
#include "WindowKitTestSupport.h"
#include "pk/Controls.h"
#include "pk/PanelTestDriver.h"
#include "pk/Panels.h"
#include "pk/Responder.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "pk/UserDefaults.h"
#include "support-proxy/atom_of.h"
#include "ui/AppDocuments.h"
#include "ui/CommandManagerMac.h"
#include "ui/ModuleKeepers.h"
#include "ui/iCloudHelper.h"

namespace {

namespace fs = std::filesystem;
using orlo_test::FolderCloudStore;

constexpr uint64_t kNsPerSecond = 1000000000ull;
// Taken from the helper itself, so that RunFor(kStall + 1) and RunFor(kStall - 1) stay on either
// side of the time-out if its value changes.
constexpr double kStall = UI::iCloudHelper::kDownloadTimeOutSeconds;
// Bounds WaitFor by passes, not by the virtual clock: 500 passes with 1 ms of real sleep each, so
// a condition that stays false costs at least half a second of real time.
constexpr int kMostWaitSteps = 500;
// The origin is not zero, which gives the centring check its force: the centre is (100, 50) in the
// view's own coordinates but (110, 70) in its superview's.
constexpr pk::Rect kViewFrame{{10, 20}, {200, 100}};

// Records each open request as a string, in order of arrival, and makes no document. The tests
// compare the whole list, so an extra, missing or misordered open shows up.
class OpeningDelegate : public pk::Responder, public pk::ApplicationDelegate, public UI::AppDocumentsOwner {
 public:
  // A null path is kept as "(ask)", so a request that names no file still counts in the list.
  ui::Object* openDocumentByPath(const std::string* path) override {
    opened.push_back(path ? *path : "(ask)");
    return nullptr;
  }
  // The flag is folded into the string, so one comparison checks both the path and whether it was
  // opened as recent.
  ui::Object* openDocumentByPath(const std::string& path, bool isRecent) override {
    opened.push_back(path + (isRecent ? " (recent)" : ""));
    return nullptr;
  }
  // No path ever counts as already open, so opening the same document twice gives two entries.
  bool isFileOpened(const std::string&) const override { return false; }
  std::vector<std::string> opened;
};

// Made on the first call and kept for the life of the process, so commands built directly with new
// can hold the pointer without owning it.
const ui::Class* ViewCommandClass() {
  static const ui::Class* cls = new ui::Class("CloudOpenWithView", UI::CommandBaseMac::BaseClass(), {});
  return cls;
}

class CloudCommands : public ::testing::Test {
 protected:
  // Runs once for each suite, and so again for CloudCommandsInAView, which inherits it. RunFor
  // depends on this clock to get past the time-out.
  static void SetUpTestSuite() { pk::RunLoop::Main().UseVirtualClock(kNsPerSecond); }

  // The order matters: the store is installed before the shared helper and handler are fetched,
  // and the query is started only once the container path is known. A failed assertion here skips
  // the test body, but TearDown still runs.
  void SetUp() override {
    // The counter goes up before use, so the tests of one run get "cloud-1", "cloud-2" and so on,
    // and no test finds the files of another.
    container = (fs::path(wkt::WorkFolder()) / ("cloud-" + std::to_string(++serial))).string();
    store = std::make_shared<FolderCloudStore>(container);
    UI::InstallCloudStore(store);
    UI::iCloudHelper::setUserPreferenceUsediCloud(true);
    helper = UI::iCloudHelper::sharediCloudHelperInstance();
    handler = UI::iCloudDataHandler::sharediCloudDataHandlerInstance();
    // Observing starts before the load, so the handler is in place to hear the result that the
    // next wait reads from it.
    helper->addObserver(handler);
    helper->loadUbiquityContainerIdentity();
    ASSERT_TRUE(WaitFor([&] { return !handler->getiCloudPath().empty(); }));
    helper->setUserWantToUseiCloud(true);
    helper->setupAndStartQuery();
    ASSERT_TRUE(WaitFor([&] { return store->IsQueryStarted(); }));
    // The first gathering is empty, so each test starts with no known items and adds its own.
    ASSERT_TRUE(store->PushGathering({}));
    pk::Application::Shared()->SetDelegate(&delegate);
    UI::GetGlobalCommandManager()->InitializeWithContext(nullptr);
  }

  // Undoes SetUp from the outside in. The delegate is a member of the fixture, so the application
  // must let go of it first, and the handler stops observing while it and the helper both still
  // exist.
  void TearDown() override {
    pk::Application::Shared()->SetDelegate(nullptr);
    helper->removeObserver(handler);
    UI::iCloudHelper::releaseSharediCloudHelperInstance();
    UI::iCloudDataHandler::releaseSharediCloudDataHandlerInstance();
    // Work still queued runs here, before the store is taken away and before the fixture's members
    // are destroyed.
    pk::test::RunUntilIdle();
    UI::InstallCloudStore(nullptr);
    // The standard defaults outlive the fixture, so the key is removed lest one test's choice
    // reach the next.
    pk::UserDefaults::Standard().Remove(UI::CloudDefaultsKey(UI::kWantToUseKeySuffix));
  }

  // The condition is tested before each pass and once more at the end, so one that becomes true in
  // the last pass still counts. The real sleep gives other threads a chance to post their results,
  // which the virtual clock alone would not.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < kMostWaitSteps && !done(); ++i) {
      pk::test::RunUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // The end is fixed once, before the loop. RunMode may return earlier, for example after handling
  // an event, so it is called again until the clock has reached that end.
  static void RunFor(double seconds) {
    const pk::TimePoint end = pk::After(seconds);
    while (pk::Now() < end) pk::RunLoop::Main().RunMode(pk::kDefaultMode, end);
  }
  // The answer the command gives, read as the open panel reads it.
  static bool Open(std::string path) {
    const ui::Ref<ui::Object> answer =
        UI::GetGlobalCommandManager()->ExecuteCommandByClassName(SL::AtomOf("CommandOpenDocumentFromiCloud"), &path);
    // No answer, an answer of another type and a false flag all read as false.
    const auto* flag = dynamic_cast<const UI::FlagAnswer*>(answer.get());
    return flag && *flag->Flag();
  }
  // Names the same file as AddItem("Documents/" + name), but as a plain path, where AddItem
  // returns the item's URL.
  std::string Path(const std::string& name) const { return container + "/Documents/" + name; }
  std::string Recent(const std::string& name) const { return Path(name) + " (recent)"; }
  // The item is marked as downloaded before the update is pushed, so whoever handles the update
  // already finds it complete. The idle run then delivers whatever was queued.
  void FinishDownload(const std::string& url) {
    store->SetDownloaded(url, true);
    store->PushUpdate({url});
    pk::test::RunUntilIdle();
  }

  static inline int serial = 0;
  std::string container;
  std::shared_ptr<FolderCloudStore> store;
  // Neither pointer is owned here: both are good only until the matching release call, so a test
  // that releases the helper must fetch it again.
  UI::iCloudHelper* helper = nullptr;
  UI::iCloudDataHandler* handler = nullptr;
  OpeningDelegate delegate;
};

TEST_F(CloudCommands, ADocumentPresentLocallyOpensAtOnceAsRecentAndIsRefreshed) {
  const std::string url = store->AddItem("Documents/here.pdf");
  EXPECT_TRUE(Open(Path("here.pdf")));
  EXPECT_EQ(delegate.opened, std::vector<std::string>{Recent("here.pdf")});
  // The document opens from the local copy, yet one download is still requested for it.
  EXPECT_EQ(store->downloadRequests, std::vector<std::string>{url});
  EXPECT_TRUE(handler->downloadingItemsAtURL().empty()) << "a refresh is not watched";
  // A file URL does as well as a path.
  EXPECT_TRUE(Open(url));
  EXPECT_EQ(delegate.opened.size(), 2u);
}

TEST_F(CloudCommands, ADocumentNotDownloadedOpensAfterItsDownloadAndNeverAfterAStall) {
  const std::string url = store->AddItem("Documents/away.pdf", {.downloaded = false});
  // True means that the command took the request, not that the document is open: the list is still
  // empty on the next line.
  EXPECT_TRUE(Open(Path("away.pdf")));
  EXPECT_TRUE(delegate.opened.empty());
  store->PushUpdate({url});
  FinishDownload(url);
  EXPECT_EQ(delegate.opened, std::vector<std::string>{Recent("away.pdf")});

  const std::string slow = store->AddItem("Documents/slow.pdf", {.downloaded = false});
  EXPECT_TRUE(Open(Path("slow.pdf")));
  store->PushUpdate({slow});
  // One second past the time-out, with no further update for the item in that time.
  RunFor(kStall + 1);
  // Finished after the stall: it reaches no command.
  FinishDownload(slow);
  // The one entry is away.pdf from the first half, so slow.pdf added nothing.
  EXPECT_EQ(delegate.opened.size(), 1u);
  EXPECT_TRUE(handler->downloadingItemsAtURL().empty());
}

TEST_F(CloudCommands, WithThePreferenceOffOrNoFileTheCommandAnswersFalseAndOpensNothing) {
  store->AddItem("Documents/inside.pdf");
  UI::iCloudHelper::setUserPreferenceUsediCloud(false);
  EXPECT_FALSE(Open(Path("inside.pdf")));
  // Back on before the bad paths are tried, so that each is refused for its own sake and not
  // because of the preference.
  UI::iCloudHelper::setUserPreferenceUsediCloud(true);
  // In order: nothing at all, a URL that is not a file URL, a path that is not absolute, and a
  // file URL without a path.
  for (const std::string& bad : {std::string(), std::string("http://host/inside.pdf"), std::string("relative.pdf"),
                                 std::string("file://")})
    EXPECT_FALSE(Open(bad)) << bad;
  // Open passes the address of a string every time, so the case of no parameter at all has to call
  // the manager itself.
  const ui::Ref<ui::Object> none =
      UI::GetGlobalCommandManager()->ExecuteCommandByClassName(SL::AtomOf("CommandOpenDocumentFromiCloud"), nullptr);
  EXPECT_FALSE(*dynamic_cast<const UI::FlagAnswer*>(none.get())->Flag());
  EXPECT_TRUE(delegate.opened.empty());
  // Refused requests must stop before the store is asked for anything, inside.pdf included,
  // although that item exists.
  EXPECT_TRUE(store->downloadRequests.empty());
  EXPECT_TRUE(handler->downloadingItemsAtURL().empty());
}

TEST_F(CloudCommands, WithThePlatformsStoreTheCommandAnswersFalseAndWritesNothing) {
  // The helper made in SetUp has already worked with the folder store, so it is released and a new
  // one is fetched after the store is replaced. The handler stays and is moved from the old helper
  // to the new one.
  helper->removeObserver(handler);
  UI::iCloudHelper::releaseSharediCloudHelperInstance();
  UI::InstallCloudStore(nullptr);
  // Cleared before the new helper is made, so if the key is there at the end, something in this
  // test wrote it.
  pk::UserDefaults::Standard().Remove(UI::CloudDefaultsKey(UI::kWantToUseKeySuffix));
  helper = UI::iCloudHelper::sharediCloudHelperInstance();
  helper->addObserver(handler);
  helper->loadUbiquityContainerIdentity();
  // This condition can't come true, so the call uses up all 500 passes. That gives the identity
  // load its time before the test checks that nothing was enabled.
  WaitFor([] { return false; });
  EXPECT_FALSE(helper->isEnabled());
  EXPECT_FALSE(Open(Path("any.pdf")));
  EXPECT_TRUE(delegate.opened.empty());
  EXPECT_FALSE(pk::UserDefaults::Standard().Has(UI::CloudDefaultsKey(UI::kWantToUseKeySuffix)));
}

TEST_F(CloudCommands, ADownloadThatCannotStartOpensNothing) {
  store->AddItem("Documents/stuck.pdf", {.downloaded = false});
  store->downloadsStart = false;
  // A download that fails to start does not change the immediate answer. It shows only in that
  // nothing opens and no watch is left after the time-out.
  EXPECT_TRUE(Open(Path("stuck.pdf")));
  RunFor(kStall + 1);
  EXPECT_TRUE(delegate.opened.empty());
  EXPECT_TRUE(handler->downloadingItemsAtURL().empty());
}

TEST_F(CloudCommands, OpenWithThePreferenceOnChoosesSeveralFilesAndSendsCloudOnesToTheCloudCommand) {
  const std::string cloud = store->AddItem("Documents/cloud.pdf");
  const std::string local = wkt::WriteFile("local-choice.pdf", "%PDF-1.4\n");
  bool multiple = false;
  // The callback writes to a local of the test, which waits for both opens before it reads the
  // value. A panel of another kind, or a choice that Ok does not accept, is cancelled.
  pk::test::AnswerFilePanel([&](pk::SavePanel* panel) {
    auto* open = dynamic_cast<pk::OpenPanel*>(panel);
    if (!open) return panel->Cancel();
    multiple = open->AllowsMultipleSelection();
    open->SetChosenPaths({local, Path("cloud.pdf")});
    if (!open->Ok()) panel->Cancel();
  });
  UI::GetGlobalCommandManager()->ExecuteCommandByClassName(SL::AtomOf("CommandChooseFileToOpen"), nullptr);
  ASSERT_TRUE(WaitFor([&] { return delegate.opened.size() == 2; }));
  EXPECT_TRUE(multiple) << "the document controller's panel";
  // The local file comes without "(recent)" and the cloud file with it, which shows that they took
  // different routes. The order is that of the chosen paths.
  EXPECT_EQ(delegate.opened, (std::vector<std::string>{local, Recent("cloud.pdf")}));
  EXPECT_EQ(store->downloadRequests, std::vector<std::string>{cloud});
}

class CloudCommandsInAView : public CloudCommands {
 protected:
  void SetUp() override {
    CloudCommands::SetUp();
    view = ui::Ref<pk::View>::Adopt(new pk::View(kViewFrame));
    command = ui::Ref<UI::CommandOpenDocumentFromiCloud>::Adopt(
        new UI::CommandOpenDocumentFromiCloud(ViewCommandClass(), view.get()));
  }
  // The command was given a bare pointer to the view, so it goes first. Both go before the base
  // class releases the helper and the handler.
  void TearDown() override {
    command = {};
    view = {};
    CloudCommands::TearDown();
  }
  // Calls the command directly instead of through the global manager, so the test holds the very
  // instance whose download and spinner it inspects.
  bool Run(std::string path) {
    const ui::Ref<ui::Object> answer = command->ExecuteCommandWithParam(&path);
    return *dynamic_cast<const UI::FlagAnswer*>(answer.get())->Flag();
  }
  // Null when the command has no download under way, so callers can use it before and after a
  // finish.
  pk::ProgressIndicator* Spinner() const {
    UI::CommandDownloadDocumentFromiCloud* download = command->downloadHelper();
    return download ? download->spinningProgress()->Indicator() : nullptr;
  }

  ui::Ref<pk::View> view;
  ui::Ref<UI::CommandOpenDocumentFromiCloud> command;
};

TEST_F(CloudCommandsInAView, TheSpinnerShowsOverTheViewAndStopsOnFinishAndOnStall) {
  const std::string url = store->AddItem("Documents/a.pdf", {.downloaded = false});
  ASSERT_TRUE(Run(Path("a.pdf")));
  // The test keeps its own reference, because the command drops its download at the finish and the
  // spinner is still examined after that.
  ui::Ref<pk::ProgressIndicator> spinner(Spinner());
  ASSERT_TRUE(spinner);
  EXPECT_EQ(spinner->Superview(), view.get());
  EXPECT_TRUE(spinner->IsAnimating());
  const pk::Rect frame = spinner->Frame();
  EXPECT_DOUBLE_EQ(frame.origin.x + frame.size.width / 2, kViewFrame.size.width / 2);
  EXPECT_DOUBLE_EQ(frame.origin.y + frame.size.height / 2, kViewFrame.size.height / 2);
  FinishDownload(url);
  EXPECT_FALSE(spinner->IsAnimating());
  EXPECT_EQ(spinner->Superview(), nullptr);
  EXPECT_EQ(delegate.opened, std::vector<std::string>{Recent("a.pdf")});
  EXPECT_EQ(command->downloadHelper(), nullptr);

  const std::string slow = store->AddItem("Documents/b.pdf", {.downloaded = false});
  ASSERT_TRUE(Run(Path("b.pdf")));
  spinner = Spinner();
  store->PushUpdate({slow});
  // One second short of the time-out the spinner still turns. The two seconds that follow end one
  // second past it, so the stop is pinned to that interval.
  RunFor(kStall - 1);
  EXPECT_TRUE(spinner->IsAnimating());
  RunFor(2);
  EXPECT_FALSE(spinner->IsAnimating());
  EXPECT_EQ(spinner->Superview(), nullptr);
  EXPECT_EQ(command->downloadHelper(), nullptr);
}

TEST_F(CloudCommandsInAView, AFinishForAnotherItemKeepsTheWatch) {
  const std::string mine = store->AddItem("Documents/mine.pdf", {.downloaded = false});
  const std::string other = store->AddItem("Documents/other.pdf", {.downloaded = false});
  ASSERT_TRUE(Run(Path("mine.pdf")));
  // Started through the helper and not by the command, so the finish that follows belongs to an
  // item the command never asked for.
  ASSERT_TRUE(helper->startDownload(other));
  FinishDownload(other);
  ASSERT_NE(command->downloadHelper(), nullptr);
  EXPECT_TRUE(command->downloadHelper()->IsWatching());
  EXPECT_TRUE(Spinner()->IsAnimating());
  EXPECT_TRUE(delegate.opened.empty());
  FinishDownload(mine);
  EXPECT_EQ(delegate.opened, std::vector<std::string>{Recent("mine.pdf")});
}

TEST_F(CloudCommandsInAView, AFinishAfterTheCommandWentReachesNothing) {
  const std::string url = store->AddItem("Documents/late.pdf", {.downloaded = false});
  ASSERT_TRUE(Run(Path("late.pdf")));
  ui::Ref<pk::ProgressIndicator> spinner(Spinner());
  // Dropping the command in mid-download must itself stop the spinner and take it out of the view,
  // with no run of the loop in between.
  command = {};
  EXPECT_FALSE(spinner->IsAnimating());
  EXPECT_EQ(spinner->Superview(), nullptr);
  // The finish is told while the update is handled and reaches the
  // helper's queued hand-over after the command went.
  store->SetDownloaded(url, true);
  store->PushUpdate({url});
  pk::test::RunUntilIdle();
  EXPECT_TRUE(delegate.opened.empty());

  // Heard by the download, whose hand-over to the command is still queued
  // when the command goes.
  const std::string next = store->AddItem("Documents/next.pdf", {.downloaded = false});
  command = ui::Ref<UI::CommandOpenDocumentFromiCloud>::Adopt(
      new UI::CommandOpenDocumentFromiCloud(ViewCommandClass(), view.get()));
  ASSERT_TRUE(Run(Path("next.pdf")));
  // Tells the download of the finish directly, without a store update, and the command is dropped
  // before the loop is next run.
  command->downloadHelper()->finishedDownloadItemAtURL(next);
  command = {};
  pk::test::RunUntilIdle();
  EXPECT_TRUE(delegate.opened.empty());
}

}  // namespace
