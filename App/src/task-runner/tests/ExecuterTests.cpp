// The executer through the real providers, and cores of the tests' own where
// a test needs a pool of a known size or a clean-up of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "TaskTestSupport.h"
#include "WorkerPool.h"
#include "main-queue/MainQueue.h"
#include "support-proxy/AtomSingletonHolder.h"
#include "support-proxy/dll_module.h"

using namespace tasktest;
using task_runner::TaskExecuterImpl;

namespace {

// --- the task contract held through the executer ---

TEST(ExecuterTaskContract, ACancelledTaskEndsWithThirteenWithoutItsBody) {
  auto executer = NewExecuter();
  Recorder notices;
  notices.Attach(ExecuteNotices(executer.get()).get());
  bool ran = false;
  auto task = MakeTask([&](TaskController*) {
    ran = true;
    return 0;
  });
  // Asked to cancel before the run is handed in. The begin notice is still sent and is closed by a
  // failure notice, so subscribers see a complete pair although the body never started.
  task->Cancel();
  EXPECT_EQ(CodeOf([&] { executer->ExecuteTask(task.get()); }), TaskCodes::kCancelled);
  EXPECT_FALSE(ran);
  bool cancelled = false;
  task->IsCanceled(&cancelled);
  EXPECT_TRUE(cancelled);
  // The code stays with the task, so asking after the run raises the same 13.
  EXPECT_EQ(CodeOf([&] { task->HasError(); }), TaskCodes::kCancelled);
  EXPECT_EQ(notices.Events(),
            (std::vector<std::string>{"begin no-future sync", "fail 13 Task::Execute() failed, code: 13"}));
}

TEST(ExecuterTaskContract, BodyOutcomesAsTheTaskKeepsThem) {
  // Static because the thrown exception keeps only a pointer to it, and because a lambda without
  // captures can then name it. The address is compared after the body has gone.
  static ServiceObjectException inner(42, L"inner text", "Inner");
  struct Row {
    const char* what;
    std::function<int(TaskController*)> body;
    uint32_t code;        // the task's code afterwards
    std::string notice;   // the end or failure notice
    int raised;           // the caller's ServiceObjectException code; 0 none, -2 a standard one
  };
  // A returned 1 stays on the task as its code but counts as an end, not a failure. Exceptions of
  // other types than ServiceObjectException become 19 for the task and the notice, while the
  // caller still catches the original type.
  const std::vector<Row> rows = {
      {"one is no failure", [](TaskController*) { return 1; }, 1, "end sync", 0},
      {"nested failure",
       [](TaskController*) -> int { throw ServiceObjectException(7, L"outer text", "Outer", "", 0, &inner); }, 42,
       "fail 42 inner text", 42},
      {"standard exception", [](TaskController*) -> int { throw std::runtime_error("disk gone"); }, 19,
       "fail 19 disk gone", -2},
      {"no exception type", [](TaskController*) -> int { throw 5; }, 19, "fail 19 Unknown error!", -3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto executer = NewExecuter();
    Recorder notices;
    notices.Attach(ExecuteNotices(executer.get()).get());
    auto task = MakeTask(row.body);
    int raised = 0;
    try {
      executer->ExecuteTask(task.get());
    } catch (const ServiceObjectException& e) {
      // GetCode looks through to the nested record: the outer exception was built with 7, but the
      // caller, the task and the notice all see 42.
      raised = e.GetCode();
      // The caller receives the outer record unchanged.
      if (row.raised == 42) {
        EXPECT_EQ(e.GetNested(), &inner);
      }
    } catch (const std::runtime_error&) {
      raised = -2;
    } catch (...) {
      // A thrown int matches neither handler above. It carries no text either, so the notice falls
      // back on a fixed one.
      raised = -3;
    }
    EXPECT_EQ(raised, row.raised);
    unsigned int code = 0;
    task->GetErrorCode(&code);
    EXPECT_EQ(code, row.code);
    EXPECT_EQ(notices.Events(), (std::vector<std::string>{"begin no-future sync", row.notice}));
  }
}

TEST(ExecuterTaskContract, ASynchronousFailureCodeReachesTheNoticeAndTheCaller) {
  auto executer = SharedExecuter();
  Recorder notices;
  notices.Attach(ExecuteNotices(executer.get()).get());
  // A returned code brings no text of its own, so the notice's text is put together from the
  // failed call's name and the 5.
  auto task = MakeTask([](TaskController*) { return 5; });
  EXPECT_EQ(CodeOf([&] { executer->ExecuteTask(task.get()); }), 5);
  EXPECT_EQ(notices.Events(),
            (std::vector<std::string>{"begin no-future sync", "fail 5 Task::Execute() failed, code: 5"}));
}

TEST(ExecuterTaskContract, NullArgumentsAreRefusedWithThree) {
  auto executer = NewExecuter();
  auto task = MakeTask([](TaskController*) { return 0; });
  EXPECT_EQ(CodeOf([&] { executer->ExecuteTask(nullptr); }), 3);
  EXPECT_EQ(CodeOf([&] { executer->ExecuteTaskWithTaskController(task.get(), nullptr); }), 3);
  // The future may be null, and so may the handler, notice and progress arguments in the calls
  // below; it is the null task that is refused.
  EXPECT_EQ(CodeOf([&] { executer->ExecuteTaskAsync(nullptr, nullptr); }), 3);
  EXPECT_EQ(CodeOf([&] { executer->ExecuteTaskAsyncWithCompletionHandler(nullptr, nullptr, nullptr); }), 3);
  EXPECT_EQ(CodeOf([&] { executer->ExecuteTaskWithNotice(nullptr, nullptr, nullptr); }), 3);
  EXPECT_EQ(CodeOf([&] { executer->ExecuteTaskAsyncWithNotice(nullptr, nullptr, nullptr, nullptr); }), 3);
  EXPECT_EQ(CodeOf([&] { executer->GetExecuteNotification(nullptr); }), 3);
  EXPECT_EQ(CodeOf([&] { executer->GetProgressNotification(nullptr); }), 3);
  auto factory = SP::GetServiceAs<TaskExecuterFactory>("TaskExecuterFactory");
  ASSERT_TRUE(factory);
  EXPECT_EQ(CodeOf([&] { factory->CreateExecuter(nullptr); }), 3);
}

// --- futures ---

TEST(ExecuterFutures, TwoFuturesOfOneRunWakeWithTheSameCode) {
  auto executer = NewExecuter();
  Gate release;
  Countdown inBody(1);
  Ptr<Future> second;
  SOEvent::Subscriptions subscriptions;
  subscriptions += ExecuteNotices(executer.get())->SubscribeEvent_OnTaskBegin([&](Task*, Future* f, bool) {
    // Kept in a Ptr so that the future outlives the notice that brought it.
    second = f;
  });
  auto task = MakeTask([&](TaskController*) {
    inBody.Arrive();
    // The run cannot end before the test opens the gate, so both futures are known and unfinished
    // when the two threads set out to wait.
    release.Wait();
    return 1;
  });
  Future* raw = nullptr;
  ASSERT_EQ(executer->ExecuteTaskAsync(task.get(), &raw), 0);
  auto first = Ptr<Future>::Attach(raw);
  ASSERT_TRUE(first);
  // The begin notice came before the body: the run's second future is known.
  inBody.Wait();
  ASSERT_TRUE(second);
  EXPECT_NE(second.get(), first.get());
  int a = -1, b = -1;
  Countdown waiting(2);
  std::thread wa([&] {
    waiting.Arrive();
    a = first->Wait();
  });
  std::thread wb([&] {
    waiting.Arrive();
    b = second->Wait();
  });
  // Each thread is now at its Wait or just before it. Both cases must give 1, since a Wait that
  // comes after the end returns the same code.
  waiting.Wait();
  release.Open();
  wa.join();
  wb.join();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  // After the end, Wait returns at once, as often as asked.
  EXPECT_EQ(first->Wait(), 1);
  // The run's code comes back as the return value and the argument is not written, so null is
  // accepted here and the 77 below survives.
  EXPECT_EQ(first->IsCanceled(nullptr), 1);
  unsigned int answer = 77;
  EXPECT_EQ(first->IsCanceled(&answer), 1);
  EXPECT_EQ(answer, 77u);
  // Cancel after the end changes nothing that Wait reports.
  EXPECT_EQ(first->Cancel(), 0);
  EXPECT_EQ(first->Wait(), 1);
}

TEST(ExecuterFutures, GetResultReadsTheHolderOrReturnsZeroWithoutOne) {
  auto executer = NewExecuter();
  auto with = MakeTask([](TaskController* c) {
    // The holder's only other reference goes with this statement; the 314 read later shows that
    // the task kept it.
    c->SetResult(MakeHolder(314).get());
    return 0;
  });
  auto without = MakeTask([](TaskController*) { return 0; });
  Future* raw = nullptr;
  executer->ExecuteTaskAsync(with.get(), &raw);
  auto f1 = Ptr<Future>::Attach(raw);
  // `raw` can be used again because Attach has already taken the first future over.
  executer->ExecuteTaskAsync(without.get(), &raw);
  auto f2 = Ptr<Future>::Attach(raw);
  int value = 0;
  EXPECT_EQ(f1->GetResult(&value), 0);
  EXPECT_EQ(value, 314);
  // A marker that must survive: without a holder the call gives 0 and leaves the caller's value
  // alone.
  value = -5;
  EXPECT_EQ(f2->GetResult(&value), 0);
  EXPECT_EQ(value, -5);
  // A future refuses null with 2, unlike the executer's own methods, which answer 3.
  EXPECT_EQ(CodeOf([&] { f2->GetResult(nullptr); }), 2);
}

TEST(ExecuterFutures, AFailedRunRaisesFromWaitAndGetResult) {
  auto executer = NewExecuter();
  auto task = MakeTask([](TaskController*) -> int { throw ServiceObjectException(21, L"broken", "Body"); });
  Future* raw = nullptr;
  executer->ExecuteTaskAsync(task.get(), &raw);
  auto future = Ptr<Future>::Attach(raw);
  try {
    future->Wait();
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 21);
    EXPECT_EQ(e.GetMessage(), L"broken");
    // Wait raises a record of its own: the code and text come from the body's exception, the
    // function name does not, and nothing is nested in it.
    EXPECT_EQ(e.GetFunction(), "Wait");
    EXPECT_EQ(e.GetNested(), nullptr);
  }
  int value = 0;
  // The failure is not used up by the first call that raised it.
  EXPECT_EQ(CodeOf([&] { future->GetResult(&value); }), 21);
}

TEST(ExecuterFutures, AFutureOutlivesItsExecuter) {
  Ptr<Future> future;
  {
    // The executer and the test's hold on the task both go at the end of this scope, perhaps while
    // the job is still queued, so the run has to keep all it needs by itself.
    auto executer = NewExecuter();
    auto task = MakeTask([](TaskController*) { return 0; });
    Future* raw = nullptr;
    executer->ExecuteTaskAsync(task.get(), &raw);
    future = Ptr<Future>::Attach(raw);
  }
  EXPECT_EQ(future->Wait(), 0);
}

TEST(ExecuterFutures, ANullFuturePointerStillRunsTheTask) {
  auto executer = NewExecuter();
  // With no future to wait on, this gate is the only sign that the body ran.
  Gate ran;
  auto task = MakeTask([&](TaskController*) {
    ran.Open();
    return 0;
  });
  EXPECT_EQ(executer->ExecuteTaskAsync(task.get(), nullptr), 0);
  ran.Wait();
}

// Records the thread on which the object that owns it went.
struct GoneOn {
  std::mutex m;
  bool gone = false;
  std::thread::id thread;
  // A shared_ptr over null still calls its deleter when the last copy goes. A lambda that captures
  // the token therefore reports where and when it was destroyed. The GoneOn must outlive its
  // tokens, as the deleter writes to it.
  std::shared_ptr<void> Token() {
    return std::shared_ptr<void>(nullptr, [this](void*) {
      std::lock_guard lock(m);
      gone = true;
      thread = std::this_thread::get_id();
    });
  }
  // True only when the object went on the thread that asks.
  bool GoneHere() {
    std::lock_guard lock(m);
    return gone && thread == std::this_thread::get_id();
  }
  bool Gone() {
    std::lock_guard lock(m);
    return gone;
  }
};

// The hook is a plain function pointer and cannot capture, so it finds the gate here. The pointer
// must be set before the hook is installed.
Gate* g_jobReturnedGate = nullptr;

// A waiter may drop its last hold as soon as it is told; the worker is held
// after the job returns, so what the job still kept would outlive that hold.
TEST(ExecuterFutures, TheJobLetsGoOfTheRunBeforeItsWaitersAreTold) {
  auto core = LocalCore(0);
  Gate release;
  g_jobReturnedGate = &release;
  task_runner::SetJobReturnedHook([] { g_jobReturnedGate->Wait(); });
  GoneOn taskGone, handlerGone;
  auto notices = NewExecuteNotices();
  // The token sits in the body's lambda and goes when the task lets go of its body.
  auto task = MakeTask([token = taskGone.Token()](TaskController*) { return 0; });
  auto handler = MakeHandler([token = handlerGone.Token()](Task*) {});
  auto run = RunOn(*core, task.get(), notices.get(), handler.get());
  // Drops the test's own shares one by one, so that only the job and the future can still hold
  // anything of the run.
  run.promise.reset();
  task.reset();
  handler.reset();
  EXPECT_EQ(run.future->Wait(), 0);
  // The notice and its completion handler went with the job.
  EXPECT_TRUE(handlerGone.Gone());
  // The future still holds the task, which is why it must not be gone yet.
  EXPECT_FALSE(taskGone.Gone());
  // The last hold, so the task has to go inside this call and on this thread. If the job still
  // kept a reference, the task would go later, on the held worker.
  run.future.reset();
  EXPECT_TRUE(taskGone.GoneHere());
  // Opened before the clean-up, which waits for the worker that stands at this gate. Once the
  // clean-up has returned, no worker can call the hook any more and it can be removed.
  release.Open();
  core->CleanupThreadPool();
  task_runner::SetJobReturnedHook(nullptr);
}

// --- pool and order ---

TEST(ExecuterPool, WorkerCountIsAtLeastFour) {
  // Pairs of reported threads and expected workers: 2 is raised to 4, 8 stays 8, and 0, for no
  // report, also gives 4.
  for (auto [hardware, workers] : std::vector<std::pair<unsigned, std::size_t>>{{2, 4}, {8, 8}, {0, 4}}) {
    auto core = LocalCore(hardware);
    EXPECT_EQ(core->WorkerCount(), workers) << hardware;
  }
  EXPECT_EQ(task_runner::PoolSizeFor(16), 16u);
}

TEST(ExecuterPool, JobsStartInTheOrderHandedInWhenAWorkerFrees) {
  auto core = LocalCore(2);
  ASSERT_EQ(core->WorkerCount(), 4u);
  auto notices = NewExecuteNotices();
  std::mutex m;
  std::condition_variable changed;
  std::vector<int> begun;
  auto waitBegun = [&](std::size_t n) {
    std::unique_lock lock(m);
    // The count is read under the lock that guards the pushes, so a notification between the check
    // and the sleep cannot be missed.
    changed.wait(lock, [&] { return begun.size() >= n; });
  };
  Gate gates[8];
  std::vector<Ptr<Task>> tasks;
  std::vector<LocalRun> runs;
  for (int i = 0; i < 8; ++i) {
    tasks.push_back(MakeTask([&, i](TaskController*) {
      {
        std::lock_guard lock(m);
        begun.push_back(i);
      }
      changed.notify_all();
      gates[i].Wait();
      return 0;
    }));
  }
  for (int i = 0; i < 4; ++i) runs.push_back(RunOn(*core, tasks[i].get(), notices.get()));
  // All four workers must be taken before more is handed in, or a later task could start right
  // away and the queue order would not be tested.
  waitBegun(4);
  for (int i = 4; i < 8; ++i) runs.push_back(RunOn(*core, tasks[i].get(), notices.get()));
  {
    std::lock_guard lock(m);
    EXPECT_EQ(begun.size(), 4u) << "a fifth job started while four ran";
  }
  // Each run that ends frees one worker, which takes the oldest job.
  for (std::size_t step = 0; step < 4; ++step) {
    int next;
    {
      std::lock_guard lock(m);
      // The first four may begin in any order, so each step takes whichever began at that place.
      // Step 0 opens one gate and waits for a fifth entry, step 3 for an eighth. Freeing one
      // worker at a time keeps the order of the entries certain.
      next = begun[step];
    }
    gates[next].Open();
    waitBegun(5 + step);
  }
  // Tasks 4 to 7 still stand at their gates, and the waits below would not end without this.
  for (auto& gate : gates) gate.Open();
  for (auto& run : runs) EXPECT_EQ(run.future->Wait(), 0);
  std::lock_guard lock(m);
  ASSERT_EQ(begun.size(), 8u);
  // Only the later four are compared, as the pool promises nothing about which of the first four
  // records itself first.
  EXPECT_EQ(std::vector<int>(begun.begin() + 4, begun.end()), (std::vector<int>{4, 5, 6, 7}));
}

TEST(ExecuterPool, OneRunGoesInOrderOnOneWorker) {
  auto core = LocalCore(0);
  auto notices = NewExecuteNotices();
  Recorder recorder;
  recorder.Attach(notices.get());
  std::shared_ptr<task_runner::PromiseImpl> promise;
  Gate started;
  // Declared before it is assigned, because the body asks the core about the very task it belongs
  // to.
  Ptr<Task> task;
  task = MakeTask([&](TaskController*) {
    started.Wait();
    recorder.Add(std::string("body running-set ") + (core->IsRunning(task.get()) ? "yes" : "no"));
    return 0;
  });
  auto handler = MakeHandler([&](Task*) {
    // Expected to be no: the promise is fulfilled only after the handler has returned, so whoever
    // waits on the future finds the handler's work finished.
    recorder.Add(std::string("handler promise-done ") + (promise->IsDone() ? "yes" : "no"));
  });
  auto run = RunOn(*core, task.get(), notices.get(), handler.get());
  promise = run.promise;
  // Opened only after `promise` has been set. The handler reads it on the worker and comes after
  // the body, which waits here.
  started.Open();
  EXPECT_EQ(run.future->Wait(), 0);
  core->CleanupThreadPool();
  EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"begin future async", "body running-set yes", "end async",
                                                         "handler promise-done no"}));
  const auto threads = recorder.Threads();
  // Begin, body, end and handler all carry the same thread's id, and it is not the test's own.
  for (const auto& id : threads) EXPECT_EQ(id, threads.front());
  EXPECT_NE(threads.front(), std::this_thread::get_id());
  EXPECT_EQ(core->RunningCount(), 0u);
}

TEST(ExecuterPool, AStandardExceptionOnThePoolGivesNineteenWithItsText) {
  auto executer = NewExecuter();
  Recorder recorder;
  recorder.Attach(ExecuteNotices(executer.get()).get());
  auto task = MakeTask([](TaskController*) -> int { throw std::runtime_error("no room"); });
  // The handler is told of a failure too, and after the failure notice, as the recorded order
  // shows.
  auto handler = MakeHandler([&](Task*) { recorder.Add("handler"); });
  Future* raw = nullptr;
  executer->ExecuteTaskAsyncWithCompletionHandler(task.get(), handler.get(), &raw);
  auto future = Ptr<Future>::Attach(raw);
  EXPECT_EQ(CodeOf([&] { future->Wait(); }), 19);
  EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"begin future async", "fail 19 no room", "handler"}));
}

TEST(ExecuterPool, CancelOfAQueuedTaskEndsItWithThirteenWithoutItsBody) {
  auto core = LocalCore(0);
  auto notices = NewExecuteNotices();
  Recorder recorder;
  recorder.Attach(notices.get());
  Gate release;
  // One for each of the four workers that a report of 0 gives. With all of them held, the task
  // handed in next has to stay in the queue.
  Countdown busy(4);
  std::vector<Ptr<Task>> blockers;
  std::vector<LocalRun> runs;
  for (int i = 0; i < 4; ++i) {
    blockers.push_back(MakeTask([&](TaskController*) {
      busy.Arrive();
      release.Wait();
      return 0;
    }));
    runs.push_back(RunOn(*core, blockers.back().get(), notices.get()));
  }
  busy.Wait();
  bool ran = false;
  auto queued = MakeTask([&](TaskController*) {
    ran = true;
    return 0;
  });
  int handled = 0;
  auto handler = MakeHandler([&](Task*) { ++handled; });
  auto run = RunOn(*core, queued.get(), notices.get(), handler.get());
  // The request is made while the job is still queued. The job is not taken out: a worker picks it
  // up after the release, and it ends with 13, with its notices and handler but without its body.
  EXPECT_EQ(run.future->Cancel(), 0);
  release.Open();
  try {
    run.future->Wait();
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 13);
    EXPECT_EQ(e.GetFunction(), "Wait");
    EXPECT_EQ(e.GetNested(), nullptr);
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(handled, 1);
  for (auto& r : runs) EXPECT_EQ(r.future->Wait(), 0);
  const auto events = recorder.Events();
  // The four blockers end normally, so the one failure belongs to the queued run.
  EXPECT_EQ(std::count(events.begin(), events.end(), "fail 13 Task::Execute() failed, code: 13"), 1);
}

TEST(ExecuterPool, CleanupCancelsTheRunningRunsTheQueuedAndWaitsForAll) {
  auto core = LocalCore(0);
  auto notices = NewExecuteNotices();
  Countdown busy(4);
  std::vector<Ptr<Task>> tasks;
  std::vector<LocalRun> runs;
  for (int i = 0; i < 4; ++i) {
    // Running: ends only once asked to cancel.
    tasks.push_back(MakeTask([&](TaskController* c) {
      busy.Arrive();
      return UntilCancelled(c);
    }));
    runs.push_back(RunOn(*core, tasks.back().get(), notices.get()));
  }
  // All four workers must be inside their bodies first, so that the three tasks below are queued
  // and not running when the clean-up begins.
  busy.Wait();
  Gate releaseQueued;
  Countdown queuedIn(3);
  std::atomic<int> queuedDone{0};
  for (int i = 0; i < 3; ++i) {
    tasks.push_back(MakeTask([&](TaskController*) {
      queuedIn.Arrive();
      releaseQueued.Wait();
      ++queuedDone;
      return 0;
    }));
    runs.push_back(RunOn(*core, tasks.back().get(), notices.get()));
  }
  std::atomic<bool> returned{false};
  // Needs a thread of its own: the clean-up waits for the queued bodies, and those wait for this
  // thread to open their gate.
  std::thread cleanup([&] {
    core->CleanupThreadPool();
    returned = true;
  });
  // The queued jobs run once the cancelled ones have made room.
  queuedIn.Wait();
  // The three bodies are inside and still shut in, so a clean-up that had returned by now would
  // not have waited for every job.
  EXPECT_FALSE(returned.load());
  releaseQueued.Open();
  cleanup.join();
  EXPECT_EQ(queuedDone.load(), 3);
  EXPECT_FALSE(core->HasPool());
  // Runs 0 to 3 were executing when the clean-up asked, and end with 13. Runs 4 to 6 were still
  // queued and end normally.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(CodeOf([&] { runs[i].future->Wait(); }), 13);
  for (int i = 4; i < 7; ++i) EXPECT_EQ(runs[i].future->Wait(), 0);
  for (int i = 4; i < 7; ++i) {
    // Starts as true, so the expected false must come from the task.
    bool asked = true;
    tasks[i]->IsCancel(&asked);
    EXPECT_FALSE(asked) << "a queued task was asked to cancel";
  }
}

// A job whose end waits for the main thread (a notice's subscriber doing
// its part there) while the main thread cleans up: the clean-up runs the
// main thread's queue as it waits, so both finish. Without that each waits
// for the other; the watchdog then fails the test instead of hanging it.
TEST(ExecuterPool, CleanupOnTheMainThreadRunsWhatAJobWaitsForThere) {
  ASSERT_NE(MainQueueIsCurrent(), 0) << "the test runs on the main thread";
  auto core = LocalCore(0);
  auto notices = NewExecuteNotices();
  Countdown started(1);
  std::atomic<bool> ranOnMain{false};
  auto task = MakeTask([&](TaskController*) {
    started.Arrive();
    // The lambda has no captures, so the flag goes in through the pointer. It records whether the
    // function ran on the main thread, not just that it ran.
    MainQueuePostAndWait([](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(MainQueueIsCurrent() != 0); },
                         &ranOnMain);
    return 0;
  });
  LocalRun run = RunOn(*core, task.get(), notices.get());
  // The body has begun, so the clean-up below meets a job that will need the main thread before it
  // can end.
  started.Wait();
  Gate finished;
  std::thread watchdog([&] {
    constexpr auto kLongest = std::chrono::seconds(120);
    // WaitFor is false when the time runs out. The main thread is then stuck inside the clean-up
    // and could not report anything, so the whole process is ended from here.
    if (!finished.WaitFor(kLongest)) {
      std::fprintf(stderr, "the clean-up and the job wait for each other\n");
      std::abort();
    }
  });
  core->CleanupThreadPool();
  finished.Open();
  watchdog.join();
  EXPECT_TRUE(ranOnMain.load());
  EXPECT_EQ(run.future->Wait(), 0);
  EXPECT_FALSE(core->HasPool());
}

TEST(ExecuterPool, CleanupFromATaskBodyOnlyAsksToCancelAndReturns) {
  auto core = LocalCore(0);
  auto notices = NewExecuteNotices();
  Gate holdOther;
  Countdown otherIn(1);
  auto other = MakeTask([&](TaskController*) {
    otherIn.Arrive();
    // The body waits at the gate and never looks at the cancel request, so the pool keeps a
    // running job throughout the clean-up made by the other task.
    holdOther.Wait();
    return 0;
  });
  auto otherRun = RunOn(*core, other.get(), notices.get());
  otherIn.Wait();
  auto cleaner = MakeTask([&](TaskController*) {
    // Waiting here would mean waiting for the job that makes the call, so the pool has to be left
    // in place.
    core->CleanupThreadPool();
    return 0;
  });
  auto run = RunOn(*core, cleaner.get(), notices.get());
  EXPECT_EQ(run.future->Wait(), 0);
  EXPECT_TRUE(core->HasPool());
  bool asked = false;
  other->IsCancel(&asked);
  EXPECT_TRUE(asked);
  holdOther.Open();
  // Ends normally although it was asked to cancel: the request is only a question, and this body
  // did not ask.
  EXPECT_EQ(otherRun.future->Wait(), 0);
  // Twice more from the test's thread: the second finds no pool.
  core->CleanupThreadPool();
  core->CleanupThreadPool();
  EXPECT_FALSE(core->HasPool());
}

TEST(ExecuterPool, ARunHandedInAfterTheCleanupEndsAtOnceAsCancelled) {
  auto core = LocalCore(0);
  core->CleanupThreadPool();
  ASSERT_FALSE(core->HasPool());
  auto notices = NewExecuteNotices();
  Recorder recorder;
  recorder.Attach(notices.get());
  bool ran = false;
  auto task = MakeTask([&](TaskController*) {
    ran = true;
    return 0;
  });
  auto handler = MakeHandler([&](Task*) { recorder.Add("handler"); });
  // With no pool left the run is over before this returns: the promise is already done, and the
  // notices and the handler were called on this thread.
  auto run = RunOn(*core, task.get(), notices.get(), handler.get());
  EXPECT_TRUE(run.promise->IsDone());
  EXPECT_EQ(CodeOf([&] { run.future->Wait(); }), 13);
  EXPECT_FALSE(ran);
  EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"begin future async",
                                                         "fail 13 Task::Execute() failed, code: 13", "handler"}));
  const auto threads = recorder.Threads();
  EXPECT_EQ(threads.front(), std::this_thread::get_id());
}

TEST(ExecuterPool, OneTaskHandedInTwiceIsHeldOnceInTheRunningSet) {
  auto core = LocalCore(0);
  auto notices = NewExecuteNotices();
  std::atomic<int> entered{0};
  Countdown bothIn(2);
  Gate gates[2];
  auto task = MakeTask([&](TaskController*) {
    // Numbers the two entries 0 and 1, so each run waits at its own gate whichever starts first.
    const int mine = entered++;
    bothIn.Arrive();
    gates[mine].Wait();
    return 0;
  });
  auto first = RunOn(*core, task.get(), notices.get());
  auto second = RunOn(*core, task.get(), notices.get());
  // Both runs must be inside the body before the set is counted; with only one in, a count of 1
  // would prove nothing.
  bothIn.Wait();
  // The set goes by task, not by run, so two runs give one entry.
  EXPECT_EQ(core->RunningCount(), 1u);
  EXPECT_TRUE(core->IsRunning(task.get()));
  gates[0].Open();
  // The first run to end takes it out, while the second still runs. It
  // leaves the set before it tells its waiters.
  while (core->IsRunning(task.get())) std::this_thread::yield();
  while (!first.promise->IsDone() && !second.promise->IsDone()) std::this_thread::yield();
  // Exactly one is done, since the other body still stands at gates[1]. Which of the two runs got
  // number 0 is left open.
  EXPECT_NE(first.promise->IsDone(), second.promise->IsDone());
  gates[1].Open();
  EXPECT_EQ(first.future->Wait(), 0);
  EXPECT_EQ(second.future->Wait(), 0);
}

TEST(ExecuterPool, RunsOfAFactoryExecuterReachOnlyItsOwnSubscribers) {
  auto shared = SharedExecuter();
  auto own = NewExecuter();
  Recorder sharedNotices, ownNotices;
  sharedNotices.Attach(ExecuteNotices(shared.get()).get());
  ownNotices.Attach(ExecuteNotices(own.get()).get());
  auto task = MakeTask([](TaskController*) { return 0; });
  Future* raw = nullptr;
  own->ExecuteTaskAsync(task.get(), &raw);
  EXPECT_EQ(Ptr<Future>::Attach(raw)->Wait(), 0);
  // A synchronous run reports to the same subscribers as the asynchronous one before it, which
  // gives four notices in all.
  own->ExecuteTask(MakeTask([](TaskController*) { return 0; }).get());
  EXPECT_TRUE(sharedNotices.Events().empty());
  EXPECT_EQ(ownNotices.Events(), (std::vector<std::string>{"begin future async", "end async",
                                                           "begin no-future sync", "end sync"}));
  shared->ExecuteTask(MakeTask([](TaskController*) { return 0; }).get());
  // Still the four from before: the run on the shared executer added none here.
  EXPECT_EQ(ownNotices.Events().size(), 4u);
  EXPECT_EQ(sharedNotices.Events(), (std::vector<std::string>{"begin no-future sync", "end sync"}));
}

// The storage frees the entry's room after the destroy step. Off the pool the
// step ends the runs first: the running ones are asked to cancel and the
// queued ones end cancelled without their bodies. On a worker, which cannot
// wait for its own job, it leaves the workers the core's state, never the room.
TEST(ExecuterCore, TheDestroyStepEndsTheRunsFirstOrOnAWorkerLeavesThemItsState) {
  auto notices = NewExecuteNotices();
  // Raw memory of the core's size and alignment plays the storage's part, so the test can build,
  // destroy and overwrite the entry itself.
  alignas(TaskExecuterImpl) unsigned char room[sizeof(TaskExecuterImpl)];
  task_runner::SetHardwareThreadsHook([] { return 0u; });
  TaskExecuterImpl::Slot::_Construct(room);
  // The hook is read while a core is being made, so the platform's answer can come back as soon as
  // the construction is over.
  task_runner::SetHardwareThreadsHook(nullptr);
  auto* core = reinterpret_cast<TaskExecuterImpl*>(room);
  ASSERT_EQ(core->WorkerCount(), 4u);
  Countdown busy(4);
  std::atomic<int> queuedBodies{0};
  std::vector<Ptr<Task>> tasks;
  std::vector<LocalRun> runs;
  for (int i = 0; i < 6; ++i) {
    // Tasks 0 to 3 take the four workers, while 4 and 5 have to wait in the queue.
    const bool queued = i >= 4;
    tasks.push_back(MakeTask([&, queued](TaskController* c) {
      if (queued) {
        ++queuedBodies;
        return 0;
      }
      busy.Arrive();
      return UntilCancelled(c);
    }));
    runs.push_back(RunOn(*core, tasks.back().get(), notices.get()));
    // Holds back the last two until the first four are in their bodies, so that neither of them
    // can take a free worker.
    if (i == 3) busy.Wait();
  }
  TaskExecuterImpl::Slot::_Destruct(room);
  // Overwrites the room as a later user of the memory might. Whatever still read the core from
  // here would now find nonsense.
  std::memset(room, 0xAB, sizeof room);
  // Checked before any Wait: the destroy step itself must have ended all six runs.
  for (auto& run : runs) EXPECT_TRUE(run.promise->IsDone());
  // A step that left them running fails the test instead of hanging it.
  for (auto& task : tasks) task->Cancel();
  for (auto& run : runs) EXPECT_EQ(CodeOf([&] { run.future->Wait(); }), 13);
  // Here the destroy step differs from CleanupThreadPool, which lets the queued jobs run their
  // bodies.
  EXPECT_EQ(queuedBodies.load(), 0);

  alignas(TaskExecuterImpl) unsigned char pooled[sizeof(TaskExecuterImpl)];
  // Made without the hook, but a core has at least 4 workers on any machine, enough for the two
  // runs below to be in their bodies together.
  TaskExecuterImpl::Slot::_Construct(pooled);
  auto* kept = reinterpret_cast<TaskExecuterImpl*>(pooled);
  Gate release;
  Countdown inBody(1);
  auto other = MakeTask([&](TaskController*) {
    inBody.Arrive();
    release.Wait();
    return 0;
  });
  auto otherRun = RunOn(*kept, other.get(), notices.get());
  inBody.Wait();
  auto destroyer = MakeTask([&](TaskController*) {
    // Runs on one of the core's own workers while the other task is still in its body on another.
    TaskExecuterImpl::Slot::_Destruct(pooled);
    return 0;
  });
  EXPECT_EQ(RunOn(*kept, destroyer.get(), notices.get()).future->Wait(), 0);
  // The other job is still running, so it must find the core's state outside this room.
  std::memset(pooled, 0xAB, sizeof pooled);
  bool asked = true;
  other->IsCancel(&asked);
  // On a worker the destroy step leaves the other runs alone, whereas CleanupThreadPool called
  // from a body asks them to cancel.
  EXPECT_FALSE(asked);
  release.Open();
  EXPECT_EQ(otherRun.future->Wait(), 0);

  // Without a pool the destroy step frees the core itself.
  alignas(TaskExecuterImpl) unsigned char second[sizeof(TaskExecuterImpl)];
  TaskExecuterImpl::Slot::_Construct(second);
  auto* stopped = reinterpret_cast<TaskExecuterImpl*>(second);
  // Off the pool this waits for the workers to end, so the destroy step below finds none that
  // could still use the state.
  stopped->CleanupThreadPool();
  ASSERT_FALSE(stopped->HasPool());
  TaskExecuterImpl::Slot::_Destruct(second);
}

// --- the one core of the process ---

extern "C" {
typedef void* (*CoreAddressProc)();
}

TEST(ExecuterCore, EveryModuleReachesTheOneCoreInTheStorage) {
  auto executer = SharedExecuter();
  // A run makes sure that the core exists before the storage is asked for its entry.
  executer->ExecuteTask(MakeTask([](TaskController*) { return 0; }).get());
  using Front = SL::details::SingletonStorageFront;
  void* block = nullptr;
  ASSERT_EQ(Front::Get(TaskExecuterImpl::Slot::kId, sizeof(TaskExecuterImpl), &block), 0);
  EXPECT_EQ(block, &TaskExecuterImpl::Instance());
  // A size one byte larger than the entry's is refused with 6, so a module with another idea of
  // the core's size cannot get hold of it.
  EXPECT_EQ(Front::Get(TaskExecuterImpl::Slot::kId, sizeof(TaskExecuterImpl) + 1, &block), 6);
  // The first letter goes into the lowest byte. Modules find the core by this number, so its
  // layout must not change.
  EXPECT_EQ(TaskExecuterImpl::Slot::kId, static_cast<uint32_t>('T' | 'E' << 8 | 'X' << 16 | 'I' << 24));

  // Kept loaded: its going would take the core's entry out of the storage.
  static auto* fixture = new DllModule(std::string(ORLO_STAGE_DIR) + "/tests/fixtures/task-core-fixture.so");
  ASSERT_TRUE(fixture->IsLoaded());
  auto address = fixture->GetProcAs<CoreAddressProc>("TaskCoreFixtureAddress");
  ASSERT_TRUE(address);
  // The address is found by the loaded module's own code, so equality means that both modules
  // reach one object and not a copy each.
  EXPECT_EQ(address(), &TaskExecuterImpl::Instance());
  EXPECT_TRUE(TaskExecuterImpl::Instance().HasPool());
}

}  // namespace
