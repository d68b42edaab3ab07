// The delegate's cloud glue in-process over a folder-backed store: the
// identity load that turns the preference on and starts the query, none
// without a container, and the reopen request for an open document that
// changed or went in the store.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "AppDelegate.h"
#include "FolderCloudStore.h"
#include "WindowKitTestSupport.h"
#include "pk/Responder.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "pk/UserDefaults.h"
#include "ui/LocalizedControls.h"
#include "ui/ModuleKeepers.h"
#include "ui/WindowKitSupport.h"
#include "ui/iCloudHelper.h"

namespace {

namespace fs = std::filesystem;
using orlo_test::FolderCloudStore;
// Each step sleeps at least one millisecond, so a condition that never holds keeps a test here for
// three seconds or more.
constexpr int kMostWaitSteps = 3000;

// Runs the event loop on the calling thread between short sleeps, so work that other threads hand
// to that loop can finish. The condition is evaluated repeatedly, and once more at the end, so it
// must bear being called again.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < kMostWaitSteps && !done(); ++i) {
    pk::test::RunUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Asks whether the key is present, not what it holds: a stored "no" would count as written too.
bool PreferenceWritten() { return pk::UserDefaults::Standard().Has(UI::CloudDefaultsKey(UI::kWantToUseKeySuffix)); }

class CloudGlue : public ::testing::Test {
 protected:
  void SetUp() override {
    // The defaults are shared by the whole process, so a value left by an earlier test would hide
    // whether the identity load wrote one.
    pk::UserDefaults::Standard().Remove(UI::CloudDefaultsKey(UI::kWantToUseKeySuffix));
    container = wkt::WorkFolder() + "/cloud-" + std::to_string(++serial);
    store = std::make_shared<FolderCloudStore>(container);
    UI::InstallCloudStore(store);
    UI::GetGlobalCommandManager()->InitializeWithContext(nullptr);
    app.OpenWindowStore();
    // The open commands reach the program's documents through it.
    pk::Application::Shared()->SetDelegate(&app);
  }
  void TearDown() override {
    // The application outlives the fixture, so its pointer to the delegate is cleared before that
    // member is destroyed.
    pk::Application::Shared()->SetDelegate(nullptr);
    // The glue stops while its store is still installed; the store is taken out only after the
    // windows and the shared data handler are gone.
    app._deinitializeiCloud();
    app.CloseWindowStore();
    UI::iCloudDataHandler::releaseSharediCloudDataHandlerInstance();
    pk::test::RunUntilIdle();
    UI::InstallCloudStore(nullptr);
    pk::UserDefaults::Standard().Remove(UI::CloudDefaultsKey(UI::kWantToUseKeySuffix));
  }
  // The glue started and the query's first (empty) results in.
  void Start() {
    app._initializeiCloud();
    // A failed assertion here returns from this helper only; the calling test carries on after it.
    ASSERT_TRUE(WaitFor([&] { return store->IsQueryStarted(); }));
    ASSERT_TRUE(store->PushGathering({}));
  }
  // Puts the file on disk, then lists it in the store, then opens it. A refused open gives null,
  // so callers check the result before using it.
  UI::MainWindowController* OpenInStore(const std::string& name) {
    const std::string path = container + "/Documents/" + name;
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // open reads the file.
    std::ofstream(path, std::ios::binary) << wkt::ColourPdf(300, 200, 0, 0, 1);
    store->AddItem("Documents/" + name, {}, false);
    return app.ApplicationOpenFile(nullptr, path) ? app.Store()->WindowControllerByFilePath(path, false) : nullptr;
  }
  static std::string Question() { return pk::UTF8(UI::LocalizedText("AlertViewMessageReopenFileFromiCloud")); }
  static std::string Deleted() { return pk::UTF8(UI::LocalizedText("AlertViewMessageFileBeenDeletedWhenItIsOpening")); }

  // Counted across the tests of one run, so the first gets the folder cloud-1, the next cloud-2,
  // and none finds another's files.
  static inline int serial = 0;
  std::string container;
  std::shared_ptr<FolderCloudStore> store;
  // Declared last and therefore destroyed first, while the fixture still holds the store.
  AppDelegate app;
};

TEST_F(CloudGlue, ASuccessfulIdentityLoadSetsThePreferenceAndStartsTheQuery) {
  EXPECT_FALSE(PreferenceWritten());
  Start();
  EXPECT_TRUE(UI::iCloudHelper::getUserPreferenceUsediCloud());
  EXPECT_TRUE(UI::iCloudHelper::sharediCloudHelperInstance()->isEnabled());
  // TearDown makes this call again, so stopping has to work when the glue is already stopped.
  app._deinitializeiCloud();
  EXPECT_TRUE(UI::iCloudHelper::sharediCloudHelperInstanceIsNULL());
  EXPECT_FALSE(store->IsQueryStarted());
}

TEST_F(CloudGlue, WithoutAContainerNothingIsWrittenAndNoQueryStarts) {
  store->SetContainer("");
  app._initializeiCloud();
  // Seeing the helper exist first proves that the glue ran; otherwise the checks for absence below
  // could pass because nothing had begun.
  ASSERT_TRUE(WaitFor([] { return !UI::iCloudHelper::sharediCloudHelperInstanceIsNULL(); }));
  // Give the load its time to come back.
  WaitFor([] { return false; });
  EXPECT_FALSE(PreferenceWritten());
  EXPECT_EQ(store->queryStarts, 0);
}

TEST_F(CloudGlue, AReopenRequestForAFileNoWindowShowsDoesNothing) {
  Start();
  // An answer waits for a message that never shows.
  pk::test::AnswerModal("", [](pk::Window* w) { pk::test::PressButtonTitled(w, "OK"); });
  app.needReopenFileAtURL(UI::FileUrlFromPath(container + "/Documents/nowhere.pdf"));
  app.needReopenFileAtURL("");
  app.needReopenFileAtURL("http://host/nowhere.pdf");
  // The one queued answer is still there, so none of the three requests showed a box.
  EXPECT_EQ(pk::test::PendingModalAnswers(), 1);
  pk::test::ClearModalAnswers();
}

TEST_F(CloudGlue, AFileDeletedMeanwhileIsSaidAndItsDocumentCloses) {
  Start();
  UI::MainWindowController* controller = OpenInStore("gone.pdf");
  ASSERT_NE(controller, nullptr);
  ASSERT_TRUE(controller->isDocumentLoaded());
  const std::string path = container + "/Documents/gone.pdf";
  fs::remove(path);
  std::string shown;
  pk::test::AnswerModal("", [&shown](pk::Window* w) {
    shown = w->Title();
    pk::test::PressButtonTitled(w, "OK");
  });
  app.needReopenFileAtURL(UI::FileUrlFromPath(path));
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0) << "the message showed";
  pk::test::ClearModalAnswers();
  pk::test::RunUntilIdle();
  // Read through the same controller: the document closes but its window has to stay.
  EXPECT_FALSE(controller->isDocumentLoaded());
}

TEST_F(CloudGlue, NoKeepsTheDocumentAndYesReopensItThroughTheCloudCommand) {
  Start();
  UI::MainWindowController* controller = OpenInStore("changed.pdf");
  ASSERT_NE(controller, nullptr);
  const std::string url = UI::FileUrlFromPath(container + "/Documents/changed.pdf");

  // The answer is queued before the request, because the question is shown and answered inside
  // that call.
  pk::test::AnswerAlert("", "No");
  app.needReopenFileAtURL(url);
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0) << "the question showed";
  EXPECT_TRUE(controller->isDocumentLoaded());
  EXPECT_TRUE(store->downloadRequests.empty());

  pk::test::AnswerAlert("", "Yes");
  app.needReopenFileAtURL(url);
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
  pk::test::RunUntilIdle();
  // Present locally: refreshed and opened again at once.
  EXPECT_EQ(store->downloadRequests, std::vector<std::string>{url});
  // Looked up afresh by path, since the reopened document need not be in the earlier controller.
  UI::MainWindowController* again = app.Store()->WindowControllerByFilePath(container + "/Documents/changed.pdf", false);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->isDocumentLoaded());
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}
