#include "TaskExecuterImpl.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <utility>

#include "WorkerPool.h"
#include "logger/Logger.h"
#include "main-queue/MainQueue.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "support-proxy/locale/Translate.h"

namespace task_runner {

namespace {

constexpr unsigned kMinimumWorkers = 4;
constexpr auto kCleanupWaitLimit = std::chrono::seconds(1000);
// How long the main thread waits for the pool between two runs of its own
// queue during the clean-up.
constexpr auto kMainQueueTurn = std::chrono::milliseconds(20);

unsigned PlatformHardwareThreads() { return std::thread::hardware_concurrency(); }

std::atomic<HardwareThreadsHook> g_hardwareThreads{&PlatformHardwareThreads};

uint32_t CleaningUpAtom() {
  static const uint32_t atom = [] {
    uint32_t a = SL::kNoAtom;
    SLGetAtomFromString("UIAppIsCleaningUp", &a);
    return a;
  }();
  return atom;
}

struct ByAddress {
  bool operator()(const SODetails::BasicServiceObjectPtr<Task>& a,
                  const SODetails::BasicServiceObjectPtr<Task>& b) const {
    return std::less<Task*>()(a.get(), b.get());
  }
};

}  // namespace

void SetHardwareThreadsHook(HardwareThreadsHook hook) {
  g_hardwareThreads.store(hook ? hook : &PlatformHardwareThreads);
}

std::size_t PoolSizeFor(unsigned hardwareThreads) { return std::max(kMinimumWorkers, hardwareThreads); }

struct TaskExecuterImpl::Shared {
  // Made with the shared state and never replaced; `active` is null once
  // the clean-up took the pool out. The pool itself lives as long as this.
  std::unique_ptr<WorkerPool> pool;
  std::atomic<WorkerPool*> active{nullptr};

  mutable std::mutex lock;  // the running set and `ending`
  std::set<SODetails::BasicServiceObjectPtr<Task>, ByAddress> running;
  // The storage is letting the core go: a job that starts from now on runs
  // its task cancelled, so its body is not run.
  bool ending = false;

  std::unique_ptr<ns::DirectResponder<>> responder;

  void Cleanup();
  void End();

 private:
  void AwaitIdle(WorkerPool& current);
};

void TaskExecuterImpl::Shared::Cleanup() {
  {
    std::lock_guard guard(lock);
    for (const auto& task : running) task->Cancel();
  }
  WorkerPool* current = active.load();
  if (!current) return;
  // A worker waiting for the pool to go idle would wait for its own job.
  if (current->IsWorkerThread()) return;
  AwaitIdle(*current);
  active.compare_exchange_strong(current, nullptr);
  pool->Stop();
}

// A program that ends without the clean-up notice (a test program, a driver)
// lets the core go with its workers still there; what they run would go on
// while the statics it uses, and with the module the workers' own code, are
// torn down. Off the pool the workers are stopped first: no run is taken any
// more, the running ones are asked to cancel and the queued ones end
// cancelled. On a worker, which cannot wait for its own job, nothing changes.
void TaskExecuterImpl::Shared::End() {
  WorkerPool* current = active.load();
  if (!current || current->IsWorkerThread()) return;
  if (!active.compare_exchange_strong(current, nullptr)) return;  // a clean-up took the pool out meanwhile
  {
    std::lock_guard guard(lock);
    ending = true;
    for (const auto& task : running) task->Cancel();
  }
  AwaitIdle(*current);
  pool->Stop();
}

void TaskExecuterImpl::Shared::AwaitIdle(WorkerPool& current) {
  const auto deadline = WorkerPool::Clock::now() + kCleanupWaitLimit;
  if (MainQueueIsCurrent()) {
    // A job may be waiting for the main thread (a notice's subscriber that
    // runs its part there and waits for it): the main thread keeps running
    // its queue while it waits for the pool, or each would wait for the
    // other for ever.
    while (!current.WaitIdle(std::min(deadline, WorkerPool::Clock::now() + kMainQueueTurn)) &&
           WorkerPool::Clock::now() < deadline)
      MainQueueRunDue();
  } else {
    current.WaitIdle(deadline);
  }
}

namespace {

// The noticed run; a job calls it with nothing of the core but its state.
int32_t RunNoticed(Task* task, TaskController* controller, ExecuteNotificationController* notice) {
  // Every begin notice is followed by exactly one end or failure notice:
  // subscribers pair them (a document holds its write lock from one to the
  // other). What fails after the end notice is logged, and a synchronous
  // caller still receives it.
  bool ended = false;
  try {
    notice->TaskBegin();
    task->Execute(controller);
    ended = true;
    return notice->TaskEnd();
  } catch (const ServiceObjectException& e) {
    if (ended) {
      ORLO_LOG(1) << L"Task failed after its end notice, code: " << e.GetCode() << L", " << e.GetMessage();
    } else {
      notice->TaskFail(static_cast<unsigned int>(e.GetCode()), e.GetMessage().c_str());
    }
    throw;
  } catch (const std::exception& e) {
    if (ended) {
      ORLO_LOG(1) << L"Task failed after its end notice: " << conv::a2w(e.what());
    } else {
      notice->TaskFail(TaskCodes::kNotCompleted, conv::a2w(e.what()).c_str());
    }
    throw;
  } catch (...) {
    if (ended) {
      ORLO_LOG(1) << L"Task failed after its end notice";
    } else {
      notice->TaskFail(TaskCodes::kNotCompleted, localization::Translate(L"Unknown error!").c_str());
    }
    throw;
  }
}

}  // namespace

namespace {
// Cores whose workers were still there when the storage let them go.
std::mutex g_abandonedLock;
std::vector<TaskExecuterImpl::Shared*>* g_abandoned = nullptr;
}  // namespace

const uint32_t TaskExecuterImpl::Slot::kSize = sizeof(TaskExecuterImpl);

void TaskExecuterImpl::Slot::_Construct(void* block) {
  if (block) new (block) TaskExecuterImpl();
}

void TaskExecuterImpl::Slot::_Destruct(void* block) {
  if (!block) return;
  auto* core = static_cast<TaskExecuterImpl*>(block);
  if (core->shared_) core->shared_->End();
  if (core->HasPool())
    core->Abandon();
  else
    core->~TaskExecuterImpl();
}

TaskExecuterImpl& TaskExecuterImpl::Instance() {
  return *static_cast<TaskExecuterImpl*>(AtomSingletonHolder<Slot>::Instance());
}

TaskExecuterImpl::TaskExecuterImpl() : shared_(new Shared) {
  const unsigned hardware = g_hardwareThreads.load()();
  shared_->pool = std::make_unique<WorkerPool>(PoolSizeFor(hardware));
  shared_->active.store(shared_->pool.get());
  if (CleaningUpAtom() == SL::kNoAtom) return;
  try {
    // The state, not the core: an abandoned state still hears the notice.
    Shared* shared = shared_;
    shared_->responder = std::make_unique<ns::DirectResponder<>>(
        CleaningUpAtom(),
        [shared](SODetails::BasicServiceObjectPtr<ServiceObject>, void*, bool*) { shared->Cleanup(); });
  } catch (const ServiceObjectException& e) {
    // Without the signal service nothing could send the notice anyway.
    ORLO_LOG(2) << L"Task executer cannot listen for the clean-up: " << e.GetMessage();
  }
}

TaskExecuterImpl::~TaskExecuterImpl() {
  if (!shared_) return;
  try {
    CleanupThreadPool();
  } catch (const ServiceObjectException& e) {
    ORLO_LOG(1) << L"Task executer clean-up failed, code: " << e.GetCode() << L", " << e.GetMessage();
  } catch (const std::exception& e) {
    ORLO_LOG(1) << L"Task executer clean-up failed: " << conv::a2w(e.what());
  } catch (...) {
    ORLO_LOG(1) << L"Task executer clean-up failed";
  }
  if (HasPool()) {
    // Only a clean-up on a worker leaves the pool: its jobs still need us.
    Abandon();
    return;
  }
  Shared* shared = std::exchange(shared_, nullptr);
  shared->responder.reset();
  {
    std::lock_guard lock(shared->lock);
    shared->running.clear();
  }
  delete shared;
}

void TaskExecuterImpl::Abandon() {
  Shared* shared = std::exchange(shared_, nullptr);
  if (!shared) return;
  std::lock_guard lock(g_abandonedLock);
  if (!g_abandoned) g_abandoned = new std::vector<Shared*>;
  g_abandoned->push_back(shared);
}

bool TaskExecuterImpl::HasPool() const { return shared_ && shared_->active.load() != nullptr; }

std::size_t TaskExecuterImpl::WorkerCount() const {
  WorkerPool* pool = shared_ ? shared_->active.load() : nullptr;
  return pool ? pool->Size() : 0;
}

bool TaskExecuterImpl::IsRunning(Task* task) const {
  std::lock_guard lock(shared_->lock);
  return shared_->running.count(SODetails::BasicServiceObjectPtr<Task>(task)) != 0;
}

std::size_t TaskExecuterImpl::RunningCount() const {
  std::lock_guard lock(shared_->lock);
  return shared_->running.size();
}

int32_t TaskExecuterImpl::ExecuteTask(Task* task, TaskController* controller) { return task->Execute(controller); }

int32_t TaskExecuterImpl::ExecuteTask(Task* task, TaskController* controller, ExecuteNotificationController* notice) {
  return RunNoticed(task, controller, notice);
}

void TaskExecuterImpl::ExecuteTaskAsync(Task* task, TaskController* controller,
                                        ExecuteNotificationController* notice, std::shared_ptr<PromiseImpl> promise) {
  using TaskPtr = SODetails::BasicServiceObjectPtr<Task>;
  using ControllerPtr = SODetails::BasicServiceObjectPtr<TaskController>;
  using NoticePtr = SODetails::BasicServiceObjectPtr<ExecuteNotificationController>;
  Shared* shared = shared_;
  // The futures keep the promise, and with it the task; the job keeps only
  // the run's end.
  auto job = [shared, t = TaskPtr(task), c = ControllerPtr(controller), n = NoticePtr(notice),
              end = promise->End()]() mutable {
    bool ending = false;
    {
      std::lock_guard lock(shared->lock);
      shared->running.insert(t);
      ending = shared->ending;
    }
    try {
      if (ending) t->Cancel();
      RunNoticed(t.get(), c.get(), n.get());
    } catch (...) {
      // The outcome stays with the task; futures and notices report it.
    }
    {
      std::lock_guard lock(shared->lock);
      shared->running.erase(t);
    }
    // A waiter that is told may drop its last hold at once: the job's own go
    // first, or the task and its document would end on this worker, possibly
    // while the process is already ending.
    n.reset();
    c.reset();
    t.reset();
    end->Set();
  };
  WorkerPool* pool = shared->active.load();
  if (pool && pool->Schedule(std::move(job))) return;
  // The pool is gone: nothing would ever run the job, and a waiter would
  // wait for ever. The run ends here as cancelled, its body not run.
  try {
    task->Cancel();
    RunNoticed(task, controller, notice);
  } catch (...) {
  }
  promise->Done();
}

std::shared_ptr<PromiseImpl> TaskExecuterImpl::GetPromise(Task* task, Future** future) {
  auto promise = std::make_shared<PromiseImpl>(task);
  if (future) *future = promise->GetFuture().Detach();
  return promise;
}

void TaskExecuterImpl::CleanupThreadPool() { shared_->Cleanup(); }

}  // namespace task_runner
