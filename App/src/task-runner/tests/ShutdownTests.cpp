// The application's clean-up notice reaching the process-wide core.
#include <gtest/gtest.h>

#include "TaskTestSupport.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atom_of.h"

using namespace tasktest;
using task_runner::TaskExecuterImpl;

namespace {

TEST(ExecuterShutdown, TheCleanupNoticeStopsThePoolAndLaterRunsEndCancelled) {
  auto executer = SharedExecuter();
  ASSERT_TRUE(executer);
  // A run that is going on when the notice comes is asked to cancel, and the
  // notice returns only once it has ended.
  Countdown inBody(1);
  auto running = MakeTask([&](TaskController* c) {
    inBody.Arrive();
    return UntilCancelled(c);
  });
  Future* raw = nullptr;
  executer->ExecuteTaskAsync(running.get(), &raw);
  auto runningFuture = Ptr<Future>::Attach(raw);
  inBody.Wait();
  ASSERT_TRUE(TaskExecuterImpl::Instance().HasPool());

  ns::Notify(SL::AtomOf("UIAppIsCleaningUp"));
  EXPECT_FALSE(TaskExecuterImpl::Instance().HasPool());
  EXPECT_EQ(CodeOf([&] { runningFuture->Wait(); }), 13);
  // Twice: the second finds no pool and does nothing more.
  ns::Notify(SL::AtomOf("UIAppIsCleaningUp"));

  // A run handed in now ends at once on this thread, its body not run.
  Recorder recorder;
  recorder.Attach(ExecuteNotices(executer.get()).get());
  bool ran = false;
  auto late = MakeTask([&](TaskController*) {
    ran = true;
    return 0;
  });
  int handled = 0;
  auto handler = MakeHandler([&](Task*) { ++handled; });
  executer->ExecuteTaskAsyncWithCompletionHandler(late.get(), handler.get(), &raw);
  auto lateFuture = Ptr<Future>::Attach(raw);
  EXPECT_EQ(CodeOf([&] { lateFuture->Wait(); }), 13);
  EXPECT_FALSE(ran);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"begin future async",
                                                         "fail 13 Task::Execute() failed, code: 13"}));
  // Synchronous runs go on as before.
  EXPECT_EQ(executer->ExecuteTask(MakeTask([](TaskController*) { return 0; }).get()), 0);
}

}  // namespace
