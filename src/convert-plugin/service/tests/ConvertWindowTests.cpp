// The conversion's progress window, offscreen: what it shows when it
// loads, the progress bar per state, closing and Cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "OnlineConvertWindow.h"
#include "plugin-host/PluginEntry.h"
#include "pk/RunLoop.h"
#include "pk/TextEditing.h"
#include "pk/Window.h"
#include "ui/LocalizedControls.h"

namespace {

using converter::OnlineConvertWindowController;

ui::Ref<OnlineConvertWindowController> MakeController() {
  // The platform has to be chosen before the application object exists, as Qt reads it on
  // creation. The last argument 0 keeps a value already set outside.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  pk::Application::Shared();
  pk::RunLoop::Main();
  // Adopt takes over the reference that new hands out instead of adding one.
  return ui::Ref<OnlineConvertWindowController>::Adopt(new OnlineConvertWindowController());
}

// Turns the main loop, up to 20 ms a turn, until RunMode answers false, so that work posted to the
// main queue has run before a test counts its effects.
void Drain() {
  while (pk::RunLoop::Main().RunMode(pk::kDefaultMode, pk::After(0.02))) {
  }
}

TEST(ConvertWindow, ShowsTheTitleFileNameAndPreparingStatus) {
  auto controller = MakeController();
  // Set before the window is shown, so the test also covers a name that has to wait for the title
  // label. The umlaut checks the way from wide text to UTF-16.
  controller->setConvertingFileName(L"Bericht \u00fcber 2026.docx");
  controller->showWindow();
  EXPECT_TRUE(controller->isShow());
  pk::Window* window = controller->GetWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Title(), pk::UTF8(UI::LocalizedText("CreatePDFFileTitle")));
  ASSERT_NE(controller->convertingTitle(), nullptr);
  EXPECT_EQ(controller->convertingTitle()->StringValue(),
            UI::LocalizedText("ConvertingCaption") + u" Bericht \u00fcber 2026.docx");
  EXPECT_EQ(controller->currentStatusLabel()->StringValue(),
            UI::LocalizedText("OnlineConvertServicesCurrentStatePrepareToConvertingLabel"));
  ASSERT_NE(controller->progressIndicator(), nullptr);
  EXPECT_TRUE(controller->progressIndicator()->IsAnimating());
  controller->setCurrentStatusText(L"Uploading");
  EXPECT_EQ(controller->currentStatusLabel()->StringValue(), u"Uploading");
  EXPECT_TRUE(controller->windowShouldClose(nullptr));
  // Agreeing to close does not hide the window, so the test takes it off the screen itself.
  window->OrderOut();
}

TEST(ConvertWindow, TheBarFollowsTheProgressStates) {
  // Uploading and downloading restart a measured bar at 0; converting and choosing the target have
  // no measure and run indeterminate at 10. State 77 is none of these and must leave the bar as it
  // was.
  const struct {
    uint32_t state;
    bool indeterminate;
    double value;
  } cases[] = {{converter::kStateUploading, false, 0},     {converter::kStateConverting, true, 10.0},
               {converter::kStateDownloading, false, 0},   {converter::kStateChoosingTarget, true, 10.0},
               {77, false, 42.0}};
  auto controller = MakeController();
  controller->showWindow();
  pk::ProgressIndicator* bar = controller->progressIndicator();
  ASSERT_NE(bar, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // Each round starts from a determinate 42, a value no listed state sets, so an untouched bar
    // can be told from a changed one.
    bar->SetIndeterminate(false);
    bar->SetDoubleValue(42.0);
    controller->setProgressStatus(c.state);
    EXPECT_EQ(bar->IsIndeterminate(), c.indeterminate);
    EXPECT_DOUBLE_EQ(bar->DoubleValue(), c.value);
    EXPECT_DOUBLE_EQ(bar->MaxValue(), 100.0);
  }
  controller->setProgressStatus(converter::kStateUploading);
  // 37.5 is exact in binary, so going through float loses nothing, and it lands unscaled on the
  // bar's range up to 100.
  controller->setProgress(double(37.5f));
  EXPECT_DOUBLE_EQ(bar->DoubleValue(), 37.5);
  controller->windowShouldClose(nullptr);
  controller->GetWindow()->OrderOut();
}

// A task whose Cancel the test counts.
class CancelCounter : public SOImpl::CppTaskBase<CancelCounter, SODetails::ServiceObjectTraits> {
 public:
  int32_t GetTaskName(unsigned int*) { return 0; }
  int32_t GetTaskUserData(unsigned long*) { return 0; }
  int32_t Execute(TaskController*) { return 0; }
  // Only this method does anything; the others answer 0 and leave their out parameters unwritten.
  int32_t Cancel() {
    ++cancels;
    return 0;
  }
  int32_t IsCancel(bool*) { return 0; }
  int32_t IsCanceled(bool*) { return 0; }
  int32_t SetResultHolder(ResultHolder*) { return 0; }
  int32_t GetResultHolder(ResultHolder**) { return 0; }
  int32_t GetResult(void*) { return 0; }
  int32_t HasError() { return 0; }
  int32_t GetErrorCode(unsigned int*) { return 0; }
  // Static because the tests hold the object only as a Task. The count therefore carries over
  // between tests, and each has to set it to 0 first.
  static inline std::atomic<int> cancels{0};
};

TEST(ConvertWindow, CancelAsksOnceAndNotAfterAClose) {
  // Detach gives up the new object's reference and Attach takes it over, so it is counted once.
  // The task is declared before the controllers and so outlives them.
  auto task = SODetails::BasicServiceObjectPtr<Task>::Attach(
      static_cast<Task*>(CancelCounter::CreateInstance().Detach()));
  const struct {
    const char* what;
    bool closeFirst;
    int presses;
    int cancels;
  } cases[] = {{"pressed twice", false, 2, 1}, {"after a close request", true, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CancelCounter::cancels = 0;
    auto controller = MakeController();
    controller->setTask(task.get());
    controller->showWindow();
    if (c.closeFirst) {
      EXPECT_TRUE(controller->windowShouldClose(nullptr));
    }
    // The first press ends the showing state, so a second one asks for nothing: two presses give
    // one cancel. An earlier close request has ended it already, which gives none.
    for (int i = 0; i < c.presses; ++i) controller->onPressCancel(nullptr);
    // The cancel is asked later, on the main queue.
    EXPECT_EQ(CancelCounter::cancels, 0);
    Drain();
    EXPECT_EQ(CancelCounter::cancels, c.cancels);
    EXPECT_FALSE(controller->isShow());
    // After a close request Cancel leaves even the window alone.
    EXPECT_EQ(controller->GetWindow()->IsVisible(), c.closeFirst);
    controller->GetWindow()->OrderOut();
  }
}

TEST(ConvertWindow, ACloseRequestIsRefusedUnlessShownAndNeverCancels) {
  auto task = SODetails::BasicServiceObjectPtr<Task>::Attach(
      static_cast<Task*>(CancelCounter::CreateInstance().Detach()));
  CancelCounter::cancels = 0;
  auto controller = MakeController();
  controller->setTask(task.get());
  // Refused because the window has not been shown yet.
  EXPECT_FALSE(controller->windowShouldClose(nullptr));
  controller->showWindow();
  EXPECT_TRUE(controller->windowShouldClose(nullptr));
  EXPECT_TRUE(controller->isTaskClose());
  // The request just granted ended the showing state, so the same question is now refused.
  EXPECT_FALSE(controller->windowShouldClose(nullptr));
  // A cancel would arrive through the main queue, so the zero below means something only after the
  // queue has run.
  Drain();
  EXPECT_EQ(CancelCounter::cancels, 0);
  controller->GetWindow()->OrderOut();
}

// The cancel reads the task when it runs: a window whose task was taken
// from it in between stops nothing.
TEST(ConvertWindow, ACancelOnItsWayAfterTheTaskWasTakenStopsNothing) {
  auto task = SODetails::BasicServiceObjectPtr<Task>::Attach(
      static_cast<Task*>(CancelCounter::CreateInstance().Detach()));
  CancelCounter::cancels = 0;
  auto controller = MakeController();
  controller->setTask(task.get());
  controller->showWindow();
  controller->onPressCancel(nullptr);
  // Nothing turns the main loop between the press and Drain, so the task is certain to be gone
  // before the posted cancel runs.
  controller->setTask(nullptr);
  Drain();
  EXPECT_EQ(CancelCounter::cancels, 0);
}

}  // namespace

// The plug-in entry linked into this program is never entered.
std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() { return nullptr; }
