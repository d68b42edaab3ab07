// Task controllers, progress reports and the notices of a run.
#include <gtest/gtest.h>

#include <stdexcept>

#include "TaskTestSupport.h"

using namespace tasktest;
using namespace task_runner;

namespace {

// A task that only counts what it is asked.
class ProbeTask : public SOImpl::CppTaskBase<ProbeTask> {
 public:
  int32_t GetTaskName(unsigned int*) { return SOResult::kNotPresent; }
  int32_t GetTaskUserData(unsigned long*) { return SOResult::kNotPresent; }
  int32_t Execute(TaskController*) { return SOResult::kOk; }
  int32_t Cancel() { return SOResult::kOk; }
  int32_t IsCancel(bool* cancel) {
    ++isCancelCalls;
    // Answers no, so a flag that a test set to true beforehand shows whether the question got
    // here.
    if (cancel) *cancel = false;
    return SOResult::kOk;
  }
  int32_t IsCanceled(bool*) { return SOResult::kOk; }
  int32_t SetResultHolder(ResultHolder*) {
    ++setHolderCalls;
    return SOResult::kOk;
  }
  int32_t GetResultHolder(ResultHolder**) { return SOResult::kOk; }
  int32_t GetResult(void*) { return SOResult::kOk; }
  int32_t HasError() { return SOResult::kOk; }
  int32_t GetErrorCode(unsigned int*) { return SOResult::kOk; }

  int isCancelCalls = 0;
  int setHolderCalls = 0;
};

// Keeps the task alive and gives access to the counters behind its interface; the pointer from
// impl is good only as long as `task` holds the object.
struct Probe {
  Ptr<Task> task = As<Task>(ProbeTask::CreateInstance());
  ProbeTask* impl() { return static_cast<ProbeTask*>(task.get()); }
};

Ptr<ProgressNotificationController> NewProgress(Task* task, ProgressNotification* n) {
  return As<ProgressNotificationController>(ProgressNotificationControllerImpl::CreateInstance(task, n));
}

TEST(TaskControllers, NullOutArgumentsGiveThreeWithoutAskingTheTask) {
  // The null check must come before the task is asked, which is why both counters are still 0
  // after the four refused calls. The first valid call then raises the cancel counter to 1.
  Probe probe;
  auto notices = As<ProgressNotification>(ProgressNotificationImpl::CreateInstance());
  auto progress = NewProgress(probe.task.get(), notices.get());
  auto controller = As<TaskController>(TaskControllerImpl::CreateInstance(probe.task.get(), false, progress.get()));
  // Caught by hand because CodeOf gives only the code, and here the text with the method's name
  // matters too.
  try {
    controller->IsCancel(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 3);
    EXPECT_EQ(e.GetMessage(), L"TaskController::IsCancel() failed, code: 3");
  }
  EXPECT_EQ(CodeOf([&] { controller->IsAsync(nullptr); }), 3);
  EXPECT_EQ(CodeOf([&] { controller->SetResult(nullptr); }), 3);
  EXPECT_EQ(CodeOf([&] { controller->GetProgressController(nullptr); }), 3);
  EXPECT_EQ(probe.impl()->isCancelCalls, 0);
  EXPECT_EQ(probe.impl()->setHolderCalls, 0);

  // Starts as true, so the false expected below must have been written by the call; `async` is set
  // up the same way.
  bool cancel = true;
  EXPECT_EQ(controller->IsCancel(&cancel), 0);
  EXPECT_FALSE(cancel);
  EXPECT_EQ(probe.impl()->isCancelCalls, 1);
  bool async = true;
  EXPECT_EQ(controller->IsAsync(&async), 0);
  EXPECT_FALSE(async);

  // A controller without a task answers 2.
  auto empty = As<TaskController>(TaskControllerImpl::CreateInstance(nullptr, true, progress.get()));
  bool flag = false;
  EXPECT_EQ(CodeOf([&] { empty->IsCancel(&flag); }), 2);
  EXPECT_EQ(CodeOf([&] { empty->SetResult(MakeHolder(1).get()); }), 2);
  ProgressNotificationController* out = nullptr;
  EXPECT_EQ(CodeOf([&] { empty->GetProgressController(&out); }), 2);

  // Each progress controller handed out is one more reference.
  const int before = progress->so_RefCount(progress.get());
  ASSERT_EQ(controller->GetProgressController(&out), 0);
  EXPECT_EQ(out, progress.get());
  EXPECT_EQ(progress->so_RefCount(progress.get()), before + 1);
  // Gives back the reference that GetProgressController added.
  out->so_Release(out);
}

TEST(TaskControllers, AProxyAnswersAsItsOuterControllerAndKeepsTheResultOnItsOwnTask) {
  auto executer = NewExecuter();
  Recorder notices;
  notices.Attach(ExecuteNotices(executer.get()).get());
  Probe outerTask;
  auto outerNotices = As<ProgressNotification>(ProgressNotificationImpl::CreateInstance());
  auto outerProgress = NewProgress(outerTask.task.get(), outerNotices.get());
  // The outer controller says asynchronous although the run below is synchronous, so a true from
  // IsAsync in the body can only be the outer controller's answer.
  auto outer =
      As<TaskController>(TaskControllerImpl::CreateInstance(outerTask.task.get(), true, outerProgress.get()));
  bool async = false;
  ProgressNotificationController* seenProgress = nullptr;
  auto task = MakeTask([&](TaskController* c) {
    c->IsAsync(&async);
    c->GetProgressController(&seenProgress);
    bool cancel = true;
    c->IsCancel(&cancel);
    // The temporary holder loses this reference at the end of the statement, so the task must hold
    // on to it for the GetResult after the run.
    c->SetResult(MakeHolder(9).get());
    return 0;
  });
  ASSERT_EQ(executer->ExecuteTaskWithTaskController(task.get(), outer.get()), 0);
  EXPECT_TRUE(async);
  EXPECT_EQ(seenProgress, outerProgress.get());
  // The body kept the pointer without releasing it, so its reference is given back here.
  if (seenProgress) seenProgress->so_Release(seenProgress);
  // The cancel question went through to the outer task, but the result did not: the outer task's
  // holder was never set, and the 9 is read from the task that ran.
  EXPECT_EQ(outerTask.impl()->isCancelCalls, 1);
  EXPECT_EQ(outerTask.impl()->setHolderCalls, 0);
  int value = 0;
  EXPECT_EQ(task->GetResult(&value), 0);
  EXPECT_EQ(value, 9);
  // A run under the caller's controller fires no execute notices.
  EXPECT_TRUE(notices.Events().empty());
}

TEST(TaskControllers, ProgressReportsArriveUnchanged) {
  auto executer = NewExecuter();
  auto notices = ProgressNotices(executer.get());
  std::vector<std::string> seen;
  Task* seenTask = nullptr;
  // A subscription ends when its object goes, so `subs` has to live through the run.
  SOEvent::Subscriptions subs;
  subs += notices->SubscribeEvent_OnProgressChanged([&](Task* t, float v) {
    seenTask = t;
    // to_string writes six decimals, which is why 150 is expected as 150.000000.
    seen.push_back("value " + std::to_string(v));
  });
  subs += notices->SubscribeEvent_OnProgressTextChanged(
      [&](Task*, const wchar_t* text) { seen.push_back("text " + Narrow(text)); });
  subs += notices->SubscribeEvent_OnProgressActionChanged(
      [&](Task*, const wchar_t* text) { seen.push_back("action " + Narrow(text)); });
  subs += notices->SubscribeEvent_OnProgressStateChanged([&](Task*, unsigned int flags, bool set) {
    seen.push_back("state " + std::to_string(flags) + (set ? " set" : " clear"));
  });
  auto task = MakeTask([](TaskController* c) {
    ProgressNotificationController* raw = nullptr;
    c->GetProgressController(&raw);
    // GetProgressController handed out a reference; Attach takes it over, and it goes at the end
    // of the body.
    auto progress = Ptr<ProgressNotificationController>::Attach(raw);
    // Neither value is clamped on the way: 150 and -1 reach the subscriber as they are.
    progress->SetProgress(150.0f);
    progress->SetProgress(-1.0f);
    progress->SetProgressText(L"Saving");
    progress->SetProgressAction(L"Page 3");
    // A flag word of 0 is still reported rather than skipped as a change of nothing.
    progress->SetProgressState(0, true);
    // The two flags together make the 12 of the last expected entry.
    progress->SetProgressState(ProgressState::kEnded | ProgressState::kText, false);
    return 0;
  });
  executer->ExecuteTask(task.get());
  EXPECT_EQ(seen, (std::vector<std::string>{"value 150.000000", "value -1.000000", "text Saving", "action Page 3",
                                            "state 0 set", "state 12 clear"}));
  EXPECT_EQ(seenTask, task.get());
}

TEST(TaskControllers, TaskFailWithoutATextFiresNothingAndTellsNoHandler) {
  auto task = MakeTask([](TaskController*) { return 0; });
  auto notices = NewExecuteNotices();
  Recorder recorder;
  recorder.Attach(notices.get());
  int handled = 0;
  auto handler = MakeHandler([&](Task*) { ++handled; });
  // Built by hand with a handler but no future, so that TaskFail can be called without a run
  // around it.
  auto notice = As<ExecuteNotificationController>(
      ExecuteNotificationControllerImpl::CreateInstance(task.get(), nullptr, handler.get(), notices.get()));
  // The missing text is refused before anyone is told. The refusal does not use the controller up:
  // the next call, with a text, reaches the subscriber and the handler once each.
  EXPECT_EQ(CodeOf([&] { notice->TaskFail(5, nullptr); }), 3);
  EXPECT_TRUE(recorder.Events().empty());
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(notice->TaskFail(5, L"gone"), 0);
  EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"fail 5 gone"}));
  EXPECT_EQ(handled, 1);
}

TEST(TaskControllers, ASubscriberThatThrowsStopsOnlyThatNoticesLaterSubscribers) {
  auto executer = NewExecuter();
  auto notices = ExecuteNotices(executer.get());
  std::vector<std::string> seen;
  SOEvent::Subscriptions subs;
  subs += notices->SubscribeEvent_OnTaskBegin([&](Task*, Future*, bool) { seen.push_back("begin 1"); });
  // Subscribers are called in the order they subscribed, so this one stands between the two that
  // record. Its exception keeps "begin 3" from being called, but the run goes on: the body
  // executes, both end subscribers hear it, and no failure notice is sent.
  subs += notices->SubscribeEvent_OnTaskBegin(
      [&](Task*, Future*, bool) { throw ServiceObjectException(4, L"refused", "Subscriber"); });
  subs += notices->SubscribeEvent_OnTaskBegin([&](Task*, Future*, bool) { seen.push_back("begin 3"); });
  subs += notices->SubscribeEvent_OnTaskEnd([&](Task*, bool) { seen.push_back("end 1"); });
  subs += notices->SubscribeEvent_OnTaskEnd([&](Task*, bool) { seen.push_back("end 2"); });
  subs += notices->SubscribeEvent_OnTaskFail([&](Task*, bool, int, const wchar_t*) { seen.push_back("fail"); });
  bool ran = false;
  auto task = MakeTask([&](TaskController*) {
    ran = true;
    return 0;
  });
  EXPECT_EQ(executer->ExecuteTask(task.get()), 0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(seen, (std::vector<std::string>{"begin 1", "end 1", "end 2"}));
}

TEST(TaskControllers, ASubscriberMayUnsubscribeItselfWhileNotified) {
  auto executer = NewExecuter();
  auto notices = ExecuteNotices(executer.get());
  int calls = 0;
  // Declared ahead of the subscription so that the callback can reach the very object that keeps
  // it subscribed.
  std::shared_ptr<SOEvent::SubscriptionBase> self;
  self = notices->SubscribeEvent_OnTaskEnd([&](Task*, bool) {
    ++calls;
    // Drops the subscription while its own callback is being delivered, so the notifier must not
    // depend on it after the call.
    self.reset();
  });
  executer->ExecuteTask(MakeTask([](TaskController*) { return 0; }).get());
  // The second run finds no subscriber left, so the count stays at 1.
  executer->ExecuteTask(MakeTask([](TaskController*) { return 0; }).get());
  EXPECT_EQ(calls, 1);
}

// Every begin notice is followed by exactly one end or failure notice.
TEST(TaskControllers, AFailureAfterTheEndNoticeGivesNoSecondNotice) {
  // One run for each row. The begin notice has its counterpart before the handler or the end
  // subscriber throws, and the row lists what may still be heard after that: nothing more.
  struct Row {
    const char* what;
    bool async;
    int bodyCode;
    std::function<void()> handlerFault;  // null: no handler
    std::function<void()> endFault;      // thrown by an end subscriber
    std::vector<std::string> notices;
    int handlerCalls;
    int raised;  // for a synchronous run: the caller's ServiceObjectException code, -2 a standard one
  };
  auto soe = [] { throw ServiceObjectException(31, L"handler broke", "Completed"); };
  auto std_error = [] { throw std::runtime_error("subscriber broke"); };
  const std::vector<Row> rows = {
      {"failing handler after an end", true, 0, soe, nullptr, {"begin future async", "end async"}, 1, 0},
      {"failing handler after a failure", true, 5, soe, nullptr,
       {"begin future async", "fail 5 Task::Execute() failed, code: 5"}, 1, 0},
      {"end subscriber with ServiceObjectException", true, 0, [] {},
       [] { throw ServiceObjectException(6, L"end broke", "OnTaskEnd"); }, {"begin future async", "end async"}, 1,
       0},
      {"handler with an exception of no standard type", true, 0, [] { throw 42; }, nullptr,
       {"begin future async", "end async"}, 1, 0},
      {"end subscriber with a standard exception, synchronous", false, 0, nullptr, std_error,
       {"begin no-future sync", "end sync"}, 0, -2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto executer = NewExecuter();
    auto notices = ExecuteNotices(executer.get());
    Recorder recorder;
    // The recorder subscribes before the faulty subscriber and is therefore called first; the
    // other way round, the throw would keep the end notice from it.
    recorder.Attach(notices.get());
    SOEvent::Subscriptions subs;
    if (row.endFault) subs += notices->SubscribeEvent_OnTaskEnd([&](Task*, bool) { row.endFault(); });
    // Raised on a worker and read on this thread. The handler returns before the promise is done,
    // so the count is final once Wait is over.
    std::atomic<int> handlerCalls{0};
    Ptr<CompletionHandler> handler;
    if (row.handlerFault) handler = MakeHandler([&](Task*) {
      // Counted before the fault, so that a handler which throws is still seen to have been
      // called.
      ++handlerCalls;
      row.handlerFault();
    });
    // A copy for the body to hold, so it needs nothing from the row.
    const int bodyCode = row.bodyCode;
    auto task = MakeTask([bodyCode](TaskController*) { return bodyCode; });
    int raised = 0;
    if (row.async) {
      Future* raw = nullptr;
      executer->ExecuteTaskAsyncWithCompletionHandler(task.get(), handler.get(), &raw);
      auto future = Ptr<Future>::Attach(raw);
      // CodeOf gives -1 when nothing was raised. The future tells only how the body ended: the
      // second row gives 5, and the handler's 31 or the end subscriber's 6 never shows up here.
      EXPECT_EQ(CodeOf([&] { future->Wait(); }), bodyCode == 0 ? -1 : bodyCode);
    } else {
      try {
        executer->ExecuteTask(task.get());
      } catch (const ServiceObjectException& e) {
        raised = e.GetCode();
      } catch (const std::runtime_error&) {
        // The body succeeded and the end notice was sent, yet a standard exception from the end
        // subscriber still reaches the caller of a synchronous run.
        raised = -2;
      }
    }
    EXPECT_EQ(raised, row.raised);
    EXPECT_EQ(recorder.Events(), row.notices);
    EXPECT_EQ(handlerCalls.load(), row.handlerCalls);
  }
}

TEST(TaskControllers, ASynchronousRunCarriesANullFuture) {
  auto notices = NewExecuteNotices();
  Recorder recorder;
  recorder.Attach(notices.get());
  auto task = MakeTask([](TaskController*) { return 0; });
  // The form without a future and a handler is the one for synchronous runs: the begin notice then
  // carries a null future, and both notices say sync.
  auto notice =
      As<ExecuteNotificationController>(ExecuteNotificationControllerImpl::CreateInstance(task.get(), notices.get()));
  EXPECT_EQ(notice->TaskBegin(), 0);
  EXPECT_EQ(notice->TaskEnd(), 0);
  EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"begin no-future sync", "end sync"}));
}

}  // namespace
