// The progress manager over the real task executer: conversion tasks of the
// test's own run on threads of their own while the main thread runs the
// main queue; windows and message boxes are recorders.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ConvertProgress.h"
#include "Gate.h"
#include "pk/RunLoop.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "task/TaskController.h"
#include "task/TaskExecuter.h"

namespace {

using converter::ConvertProgressWindow;
using converter::UIOnlineConvertServiceManager;
template <class T>
using Ptr = SODetails::BasicServiceObjectPtr<T>;

using SL::AtomOf;

// What every window was asked, in order.
struct WindowLog {
  // The index is the window's place in creation order: calls[i] and tasks[i] belong to the same
  // window. The window factory in SetUp grows both lists together, and they outlast the windows,
  // so a released window's calls can still be read.
  std::vector<std::vector<std::string>> calls;
  std::vector<Task*> tasks;
  // Raised by a window's constructor and lowered by its destructor; zero after a run means no
  // window was kept.
  int alive = 0;
};

// Writes each call into the log at its own index. It holds the log by reference, so the log must
// outlive the window: even the destructor adds an entry.
class RecordingWindow : public ConvertProgressWindow {
 public:
  RecordingWindow(WindowLog& log, size_t index) : log_(log), index_(index) { ++log_.alive; }
  ~RecordingWindow() override {
    --log_.alive;
    Add("released");
  }
  // The task goes to the log's own list and not among the calls, so the expected call lists need
  // not name a pointer.
  void setTask(Task* task) override {
    task_ = task;
    log_.tasks[index_] = task;
  }
  Task* task() const override { return task_; }
  // Narrows character by character, which is enough for the ASCII names these tests use.
  void setConvertingFileName(const std::wstring& name) override { Add("name " + std::string(name.begin(), name.end())); }
  void showWindow() override {
    shown_ = true;
    Add("show");
  }
  bool isShow() const override { return shown_; }
  bool windowShouldClose() override {
    Add("close");
    shown_ = false;
    return true;
  }
  void setProgressStatus(uint32_t state) override { Add("state " + std::to_string(state)); }
  // std::to_string prints a double with six decimals, so 50 is recorded as "progress 50.000000".
  void setProgress(double value) override { Add("progress " + std::to_string(value)); }
  void setCurrentStatusText(const std::wstring& text) override {
    Add("text " + std::string(text.begin(), text.end()));
  }

 private:
  void Add(std::string call) { log_.calls[index_].push_back(std::move(call)); }
  WindowLog& log_;
  size_t index_;
  Task* task_ = nullptr;
  bool shown_ = false;
};

// One message box as the manager asked for it.
struct Box {
  std::wstring text;
  int32_t icon, buttons;
};

using Gate = orlo_test::Gate;

// The record a conversion task's user data points at: the path first.
struct Record {
  // The task carries the address of this record as a number, so the record must stay alive until
  // the task's run has ended.
  const wchar_t* path;
};

class ProgressManager : public ::testing::Test {
 protected:
  void SetUp() override {
    pk::RunLoop::Main();
    executer_ = SP::GetServiceAs<TaskExecuter>("TaskExecuter");
    ASSERT_TRUE(executer_);
    // Both callbacks capture the fixture and write into its log and boxes. The factory appends the
    // empty entries first and then gives the window the last index: the first window gets 0, the
    // second 1.
    manager_ = UIOnlineConvertServiceManager::Create(
        [this]() -> std::unique_ptr<ConvertProgressWindow> {
          log_.calls.emplace_back();
          log_.tasks.push_back(nullptr);
          return std::make_unique<RecordingWindow>(log_, log_.calls.size() - 1);
        },
        [this](const std::wstring& text, int32_t icon, int32_t buttons) {
          boxes_.push_back({text, icon, buttons});
          return 1;
        });
    ASSERT_TRUE(manager_);
  }
  // The threads are joined first, since they use the executer and destroying a joinable
  // std::thread ends the program. The manager is reset here and not left to the destructor: log_
  // is declared after manager_ and would be destroyed before it, while a window still open writes
  // "released" into the log.
  void TearDown() override {
    for (auto& t : threads_) t.join();
    manager_.reset();
  }

  // A null record becomes kNoUserData, which is a different case from a record whose path is null.
  // Detach gives up the new object's reference and Attach takes it over, so the count stays
  // balanced.
  static Ptr<Task> MakeTask(const char* name, const Record* record, TaskImpl::Body body) {
    return Ptr<Task>::Attach(static_cast<Task*>(
        TaskImpl::CreateInstance(std::move(body), AtomOf(name),
                                 record ? reinterpret_cast<unsigned long>(record) : TaskImpl::kNoUserData)
            .Detach()));
  }
  // Runs the task synchronously on a thread of its own; `done` is set when
  // the run returned.
  void Start(Ptr<Task> task, std::atomic<bool>& done) {
    // The lambda copies the task pointer, so the task is held for the whole run even when the
    // caller passed a temporary. The flag is captured by reference and must outlive the thread's
    // last write to it.
    threads_.emplace_back([this, task, &done] {
      try {
        executer_->ExecuteTask(task.get());
      } catch (const ServiceObjectException&) {
        // The failure reached the notices; the code is the test's.
      }
      done = true;
    });
  }
  // The main queue runs until the condition holds.
  static void RunUntil(const std::function<bool()>& done) {
    // Running the loop in short turns, instead of blocking, lets work queued for the main thread
    // proceed while the task threads run. The wait is bounded: 2000 turns of at most 0.01 seconds
    // make about 20 seconds, after which the condition is asserted.
    for (int i = 0; i < 2000 && !done(); ++i) pk::RunLoop::Main().RunMode(pk::kDefaultMode, pk::After(0.01));
    ASSERT_TRUE(done());
  }

  Ptr<TaskExecuter> executer_;
  std::unique_ptr<UIOnlineConvertServiceManager> manager_;
  WindowLog log_;
  std::vector<Box> boxes_;
  std::vector<std::thread> threads_;
};

// Answers null when the controller hands out no progress controller. Otherwise the result carries
// a reference, which the callers take over with Attach.
ProgressNotificationController* Progress(TaskController* controller) {
  ProgressNotificationController* progress = nullptr;
  controller->GetProgressController(&progress);
  return progress;
}

// Reports what the conversion service reports, then ends as `end` says: a
// state switched off reaches no window; a state the window does not know
// is the window's to ignore.
TaskImpl::Body Reporting(std::function<int()> end) {
  // The body outlives this function, so it holds a copy of `end`.
  return [end](TaskController* controller) {
    auto progress = Ptr<ProgressNotificationController>::Attach(Progress(controller));
    if (progress) {
      progress->SetProgressState(converter::kStateUploading, true);
      // Progress is given in percent: 0.5 times 100 reaches the window as 50.
      progress->SetProgress(0.5f * 100.0f);
      progress->SetProgressState(converter::kStateUploading, false);
      progress->SetProgressState(77, true);
      progress->SetProgressText(L"Converting");
      progress->SetProgressAction(L"{}");
    }
    return end();
  };
}

TEST_F(ProgressManager, AConversionTaskHasAWindowThatFollowsItAndGoesAtItsEnd) {
  // lastCalls is what the window sees after the common reports, messages the texts of the boxes
  // expected.
  struct Case {
    const char* what;
    std::function<int()> end;
    std::vector<std::string> lastCalls;
    std::vector<std::wstring> messages;
  };
  const std::vector<Case> cases = {
      {"ends", [] { return 0; }, {"close", "released"}, {}},
      {"cancelled", [] { return int(converter::kCancelledCode); }, {"close", "released"}, {}},
      {"fails", [] () -> int { throw ServiceObjectException(5, L"The server refused", "Convert", __FILE__, __LINE__); },
       {"close", "released"}, {L"The server refused"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptying the log between cases relies on the previous case's window being gone, as the alive
    // count below checks; a window left over would write to an index that no longer exists.
    log_ = {};
    boxes_.clear();
    const Record record{L"/tmp/in/Report.docx"};
    std::atomic<bool> done{false};
    Start(MakeTask("OnlineServicesConvertFileTask", &record, Reporting(c.end)), done);
    // The flag is set after ExecuteTask has returned or thrown, so the checks below look at a
    // finished run.
    RunUntil([&] { return done.load(); });
    ASSERT_EQ(log_.calls.size(), 1u);
    // From "/tmp/in/Report.docx" the window gets the last path component. Reporting makes six
    // calls and four appear here: switching the upload state off leaves no entry, and neither does
    // the progress action.
    std::vector<std::string> expected = {"name Report.docx", "show", "state 128", "progress 50.000000",
                                         "state 77", "text Converting"};
    expected.insert(expected.end(), c.lastCalls.begin(), c.lastCalls.end());
    EXPECT_EQ(log_.calls[0], expected);
    EXPECT_EQ(log_.alive, 0);
    EXPECT_EQ(manager_->WindowCount(), 0u);
    // Asserted and not merely expected, because the loop below uses the same index in both lists.
    ASSERT_EQ(boxes_.size(), c.messages.size());
    for (size_t i = 0; i < boxes_.size(); ++i) {
      EXPECT_EQ(boxes_[i].text, c.messages[i]);
      EXPECT_EQ(boxes_[i].icon, converter::kErrorIcon);
      EXPECT_EQ(boxes_[i].buttons, converter::kOkButton);
    }
  }
}

// Other tasks of the executer, and conversion tasks without a path, get
// no window; only the conversion task's failure is shown.
TEST_F(ProgressManager, OtherTasksAndTasksWithoutAPathGetNoWindow) {
  const Record noPath{nullptr};
  const Record path{L"/tmp/in/Other.docx"};
  // Every case fails with the same exception, so the number of boxes depends on the task's name:
  // none for the save task, although its record has a path, and one for each conversion task,
  // although neither has a window.
  const struct {
    const char* what;
    const char* name;
    const Record* record;
    size_t messages;
  } cases[] = {{"another task", "SaveDocumentTask", &path, 0},
               {"no user data", "OnlineServicesConvertFileTask", nullptr, 1},
               {"no path", "OnlineServicesConvertFileTask", &noPath, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log_ = {};
    boxes_.clear();
    std::atomic<bool> done{false};
    Start(MakeTask(c.name, c.record, Reporting([]() -> int {
            throw ServiceObjectException(5, L"Broken", "Convert", __FILE__, __LINE__);
          })),
          done);
    RunUntil([&] { return done.load(); });
    EXPECT_TRUE(log_.calls.empty());
    EXPECT_EQ(boxes_.size(), c.messages);
  }
}

// The second conversion of a file is refused as it begins; its end leaves
// the first one's window, which goes on following the first task.
TEST_F(ProgressManager, ARefusedSecondConversionLeavesTheFirstWindowWithItsTask) {
  // Two separate records with the same path text: the refusal goes by the path and not by the
  // record's address.
  const Record first{L"/tmp/in/Same.docx"};
  const Record second{L"/tmp/in/Same.docx"};
  // Holds the first task inside its body, so its window is still open when the second conversion
  // begins.
  Gate proceed;
  std::atomic<bool> firstDone{false}, secondDone{false};
  // Kept in a variable because the window's task is compared with it later. The body captures the
  // test's locals by reference; they remain valid since the test waits for firstDone.
  Ptr<Task> a = MakeTask("OnlineServicesConvertFileTask", &first, [&](TaskController* controller) {
    proceed.Wait();
    auto progress = Ptr<ProgressNotificationController>::Attach(Progress(controller));
    progress->SetProgress(75.0f);
    return 0;
  });
  Start(a, firstDone);
  // The second task may start only once the first has its window; otherwise either of them could
  // be the one refused.
  RunUntil([&] { return manager_->WindowCount() == 1; });
  std::atomic<bool> secondRan{false};
  Start(MakeTask("OnlineServicesConvertFileTask", &second, Reporting([&] {
          secondRan = true;
          return 0;
        })),
        secondDone);
  RunUntil([&] { return secondDone.load(); });
  // The refused task's body was never entered, and the refusal, unlike a failure, shows no message
  // box.
  EXPECT_FALSE(secondRan);
  ASSERT_EQ(log_.calls.size(), 1u);
  EXPECT_EQ(log_.tasks[0], a.get());
  EXPECT_EQ(manager_->WindowCount(), 1u);
  EXPECT_TRUE(boxes_.empty());
  proceed.Open();
  RunUntil([&] { return firstDone.load(); });
  // The 75 percent was reported after the second task had ended, so its place before "close" shows
  // that the window still followed the first task.
  EXPECT_EQ(log_.calls[0], (std::vector<std::string>{"name Same.docx", "show", "progress 75.000000", "close",
                                                     "released"}));
}

// Two texts naming one file are two keys: two windows.
TEST_F(ProgressManager, TwoSpellingsOfOnePathMakeTwoWindows) {
  // Both paths lead to the same file, but they are compared as text, without resolving the "."
  // component.
  const Record plain{L"/tmp/in/Twice.docx"};
  const Record dotted{L"/tmp/in/./Twice.docx"};
  Gate proceed;
  std::atomic<bool> d1{false}, d2{false};
  auto waiting = [&](TaskController*) {
    proceed.Wait();
    return 0;
  };
  Start(MakeTask("OnlineServicesConvertFileTask", &plain, waiting), d1);
  Start(MakeTask("OnlineServicesConvertFileTask", &dotted, waiting), d2);
  // Both bodies wait at the gate, so neither window can go before the two are counted together.
  RunUntil([&] { return manager_->WindowCount() == 2; });
  proceed.Open();
  RunUntil([&] { return d1 && d2; });
  EXPECT_EQ(manager_->WindowCount(), 0u);
}

TEST_F(ProgressManager, ReleasingTheManagerReleasesOpenWindowsWithoutACloseRequest) {
  const Record record{L"/tmp/in/Open.docx"};
  Gate proceed;
  std::atomic<bool> done{false};
  Start(MakeTask("OnlineServicesConvertFileTask", &record,
                 [&](TaskController*) {
                   proceed.Wait();
                   return 0;
                 }),
        done);
  RunUntil([&] { return manager_->WindowCount() == 1; });
  manager_.reset();
  // A normal end records "close" before "released"; here the window is destroyed without being
  // asked. The log belongs to the fixture, so it can be read after the manager has gone.
  EXPECT_EQ(log_.calls[0], (std::vector<std::string>{"name Open.docx", "show", "released"}));
  // The task's end finds nobody listening.
  proceed.Open();
  RunUntil([&] { return done.load(); });
}

TEST_F(ProgressManager, MessagesTooLongForTheBoxAreCut) {
  // The longest text shown whole has kMessageLimit - 1 characters. One of exactly kMessageLimit
  // loses its last character, and one of 1048576 is cut to the same length.
  const struct {
    size_t length;
    size_t shown;
  } cases[] = {{converter::kMessageLimit - 1, converter::kMessageLimit - 1},
               {converter::kMessageLimit, converter::kMessageLimit - 1},
               {1 << 20, converter::kMessageLimit - 1}};
  for (const auto& c : cases) {
    boxes_.clear();
    // A character outside ASCII shows that the limit counts wide characters and not encoded bytes.
    const std::wstring text(c.length, L'\u00e9');
    manager_->showErrMessageBoxW(text.c_str());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, std::wstring(c.shown, L'\u00e9'));
  }
}

// Works without the fixture, whose manager comes from Create and is not the shared one. A second
// create answers true and keeps the same object; a second release, with nothing left, must do no
// harm.
TEST(ProgressManagerShared, CreatedOnceAndReleased) {
  pk::RunLoop::Main();
  EXPECT_EQ(UIOnlineConvertServiceManager::getSharedInstance(), nullptr);
  ASSERT_TRUE(UIOnlineConvertServiceManager::createSharedUIOnlineConvertServiceManager());
  UIOnlineConvertServiceManager* first = UIOnlineConvertServiceManager::getSharedInstance();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(UIOnlineConvertServiceManager::createSharedUIOnlineConvertServiceManager());
  EXPECT_EQ(UIOnlineConvertServiceManager::getSharedInstance(), first);
  UIOnlineConvertServiceManager::releaseSharedUIOnlineConvertServiceManager();
  EXPECT_EQ(UIOnlineConvertServiceManager::getSharedInstance(), nullptr);
  UIOnlineConvertServiceManager::releaseSharedUIOnlineConvertServiceManager();
}

}  // namespace
