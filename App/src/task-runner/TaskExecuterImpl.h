// The executer core: one per process, in the atom table's singleton storage,
// so that every executer object of every module schedules onto one pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "PromiseImpl.h"
#include "service-common/so_declare.h"
#include "service-common/task.h"
#include "support-proxy/AtomSingletonHolder.h"
#include "task/Future.h"
#include "task/TaskController.h"

namespace task_runner {

// The platform's count of hardware threads; 0 when it reports none.
using HardwareThreadsHook = unsigned (*)();
// Tests replace the platform's answer; null restores it. Read when a core is made.
void SetHardwareThreadsHook(HardwareThreadsHook hook);
// max(4, hardware threads).
std::size_t PoolSizeFor(unsigned hardwareThreads);

class TaskExecuterImpl {
 public:
  // The process-wide core, made on first use; raises std::runtime_error when
  // the singleton storage cannot give one.
  static TaskExecuterImpl& Instance();

  // A core of its own (the process-wide one is made the same way).
  TaskExecuterImpl();
  // Runs the clean-up (an error there is logged) and releases everything.
  ~TaskExecuterImpl();
  TaskExecuterImpl(const TaskExecuterImpl&) = delete;
  TaskExecuterImpl& operator=(const TaskExecuterImpl&) = delete;

  // On the calling thread, without notices: the task's Execute code.
  int32_t ExecuteTask(Task* task, TaskController* controller);
  // On the calling thread, with begin and end or failure notices; a failure
  // reaches the caller after its notice.
  int32_t ExecuteTask(Task* task, TaskController* controller, ExecuteNotificationController* notice);
  // Schedules the noticed run on the pool and returns at once. Without a
  // pool the run ends here at once as cancelled, with its notices.
  void ExecuteTaskAsync(Task* task, TaskController* controller, ExecuteNotificationController* notice,
                        std::shared_ptr<PromiseImpl> promise);
  // A new promise of the task; `future`, when given, gets a future of it.
  std::shared_ptr<PromiseImpl> GetPromise(Task* task, Future** future);
  // Asks the running tasks to cancel, waits for every job and stops the
  // pool. On a pool thread it only asks the running tasks to cancel.
  void CleanupThreadPool();

  bool HasPool() const;
  std::size_t WorkerCount() const;
  // Whether the task's asynchronous job is executing now.
  bool IsRunning(Task* task) const;
  std::size_t RunningCount() const;

  struct Shared;

  // The singleton storage's view of the core. Its destroy step ends the
  // pool's runs and workers before it frees the core; on a worker, which
  // cannot wait for its own job, it leaves the workers the core's state.
  struct Slot {
    static constexpr uint32_t kId = SLSingletonId('T', 'E', 'X', 'I');
    static const uint32_t kSize;
    static void _Construct(void* block);
    static void _Destruct(void* block);
  };

 private:
  // Workers may still run jobs that touch the shared state: it is left to
  // the end of the process instead of being freed.
  void Abandon();

  // On the heap: the storage frees the entry's room after its destroy step,
  // while a worker may still be inside a job.
  Shared* shared_;
};

}  // namespace task_runner
