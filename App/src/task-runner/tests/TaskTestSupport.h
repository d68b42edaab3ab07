// What the executer tests share: tasks over bodies, gates instead of sleeps,
// a recorder of notices, and the objects of a run made by hand for a core
// of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Controllers.h"
#include "Gate.h"
#include "PromiseImpl.h"
#include "TaskExecuterImpl.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/task.h"
#include "support-proxy/conv.h"
#include "task/TaskExecuter.h"

namespace tasktest {

using task_runner::As;
using task_runner::Ptr;

// The body is moved into the task, so whatever its lambda captured by value lives as long as the
// task keeps the body.
inline Ptr<Task> MakeTask(TaskImpl::Body body, uint32_t name = TaskImpl::kNoName) {
  return As<Task>(TaskImpl::CreateInstance(std::move(body), name));
}

using Gate = orlo_test::Gate;

// A body that runs until its run is asked to cancel.
inline int UntilCancelled(TaskController* controller) {
  bool cancel = false;
  while (!cancel) {
    controller->IsCancel(&cancel);
    // Giving up the time slice between polls lets the cancelling thread run even when cores are
    // scarce.
    std::this_thread::yield();
  }
  return static_cast<int>(TaskCodes::kCancelled);
}

// Counts down to zero; Wait blocks until then.
class Countdown {
 public:
  explicit Countdown(int n) : left_(n) {}
  void Arrive() {
    std::lock_guard lock(m_);
    // With a start of 2 the first call leaves 1 and wakes nobody, and the second leaves 0 and
    // wakes every waiter. Further arrivals go below zero, which still counts as open.
    if (--left_ <= 0) cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(m_);
    // The condition is tested before sleeping, so arrivals that came before the wait are not lost.
    cv_.wait(lock, [this] { return left_ <= 0; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int left_;
};

class Handler : public SOImpl::CppCompletionHandlerBase<Handler> {
 public:
  explicit Handler(std::function<void(Task*)> f) : f_(std::move(f)) {}
  int32_t Completed(Task* task) {
    f_(task);
    return SOResult::kOk;
  }

 private:
  std::function<void(Task*)> f_;
};

inline Ptr<CompletionHandler> MakeHandler(std::function<void(Task*)> f) {
  return As<CompletionHandler>(Handler::CreateInstance(std::move(f)));
}

class IntHolder : public SOImpl::CppResultHolderBase<IntHolder> {
 public:
  explicit IntHolder(int value) : value_(value) {}
  // The buffer is written as an int without a check, so a reader of this result must pass the
  // address of an int.
  int32_t GetResult(void* buffer) {
    *static_cast<int*>(buffer) = value_;
    return SOResult::kOk;
  }

 private:
  int value_;
};

inline Ptr<ResultHolder> MakeHolder(int value) { return As<ResultHolder>(IntHolder::CreateInstance(value)); }

// A null text is recorded as "(null)", which keeps it apart from an empty one in the expected
// strings.
inline std::string Narrow(const wchar_t* text) { return text ? conv::w2a(text) : std::string("(null)"); }

// Everything the execute notices of one notification object say, in order,
// with the thread each came on.
class Recorder {
 public:
  // Both lists grow under one lock, so entry i of the threads belongs to entry i of the events.
  void Add(std::string event) {
    std::lock_guard lock(m_);
    events_.push_back(std::move(event));
    threads_.push_back(std::this_thread::get_id());
  }
  std::vector<std::string> Events() {
    std::lock_guard lock(m_);
    return events_;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard lock(m_);
    return threads_;
  }
  // The callbacks capture this recorder, so it must stay alive and in place while subscribed. A
  // synchronous run that gets no future is recorded as "begin no-future sync", then "end sync".
  void Attach(ExecuteNotification* n) {
    subs_ += n->SubscribeEvent_OnTaskBegin([this](Task*, Future* f, bool async) {
      Add(std::string("begin") + (f ? " future" : " no-future") + (async ? " async" : " sync"));
    });
    subs_ += n->SubscribeEvent_OnTaskEnd([this](Task*, bool async) { Add(async ? "end async" : "end sync"); });
    subs_ += n->SubscribeEvent_OnTaskFail([this](Task*, bool, int code, const wchar_t* text) {
      Add("fail " + std::to_string(code) + " " + Narrow(text));
    });
  }

 private:
  std::mutex m_;
  std::vector<std::string> events_;
  std::vector<std::thread::id> threads_;
  // Declared last and so destroyed first: the subscriptions go before the lists and the mutex
  // their callbacks use.
  SOEvent::Subscriptions subs_;
};

inline Ptr<TaskExecuter> SharedExecuter() {
  auto executer = SP::GetServiceAs<TaskExecuter>("TaskExecuter");
  EXPECT_TRUE(executer);
  return executer;
}

// Without a factory the expectation fails but the test goes on, and the caller gets an empty
// pointer. Attach takes over the reference that CreateExecuter handed out.
inline Ptr<TaskExecuter> NewExecuter() {
  auto factory = SP::GetServiceAs<TaskExecuterFactory>("TaskExecuterFactory");
  EXPECT_TRUE(factory);
  TaskExecuter* raw = nullptr;
  if (factory) factory->CreateExecuter(&raw);
  return Ptr<TaskExecuter>::Attach(raw);
}

inline Ptr<ExecuteNotification> ExecuteNotices(TaskExecuter* executer) {
  ExecuteNotification* raw = nullptr;
  executer->GetExecuteNotification(&raw);
  return Ptr<ExecuteNotification>::Attach(raw);
}

inline Ptr<ProgressNotification> ProgressNotices(TaskExecuter* executer) {
  ProgressNotification* raw = nullptr;
  executer->GetProgressNotification(&raw);
  return Ptr<ProgressNotification>::Attach(raw);
}

// A core of the test's own, with the pool size the hook gives.
inline std::unique_ptr<task_runner::TaskExecuterImpl> LocalCore(unsigned hardwareThreads) {
  // Static, so that the hook's lambda can read it without a capture. Calls must not overlap,
  // because the number and the hook are shared.
  static std::atomic<unsigned> answer{0};
  answer = hardwareThreads;
  task_runner::SetHardwareThreadsHook([] { return answer.load(); });
  auto core = std::make_unique<task_runner::TaskExecuterImpl>();
  // The hook is needed just while the core is constructed; clearing it keeps the chosen size from
  // later cores.
  task_runner::SetHardwareThreadsHook(nullptr);
  return core;
}

struct LocalRun {
  Ptr<Future> future;
  std::shared_ptr<task_runner::PromiseImpl> promise;
};

// An asynchronous run on `core`, made as the executer objects make one.
inline LocalRun RunOn(task_runner::TaskExecuterImpl& core, Task* task, ExecuteNotification* notices,
                      CompletionHandler* handler = nullptr) {
  using namespace task_runner;
  Future* raw = nullptr;
  auto promise = core.GetPromise(task, &raw);
  // The notices get a future of their own, apart from the one that goes back to the caller through
  // `raw`.
  auto second = promise->GetFuture();
  auto notice = As<ExecuteNotificationController>(
      ExecuteNotificationControllerImpl::CreateInstance(task, second.get(), handler, notices));
  auto progressNotices = As<ProgressNotification>(ProgressNotificationImpl::CreateInstance());
  auto progress =
      As<ProgressNotificationController>(ProgressNotificationControllerImpl::CreateInstance(task, progressNotices.get()));
  auto controller = As<TaskController>(TaskControllerImpl::CreateInstance(task, true, progress.get()));
  // The promise is passed as a copy of the shared pointer, because the caller also gets it back to
  // inspect the run.
  core.ExecuteTaskAsync(task, controller.get(), notice.get(), promise);
  return {Ptr<Future>::Attach(raw), promise};
}

inline Ptr<ExecuteNotification> NewExecuteNotices() {
  return As<ExecuteNotification>(task_runner::ExecuteNotificationImpl::CreateInstance());
}

// The code of a ServiceObjectException that `f` raises; -1 when none.
template <class F>
int CodeOf(F&& f) {
  // Exceptions of other types pass through and fail the test instead of being reported as a code.
  try {
    f();
  } catch (const ServiceObjectException& e) {
    return e.GetCode();
  }
  return -1;
}

}  // namespace tasktest
