// One process-wide pool of render threads: a task posted with a priority
// runs on a worker, the highest priority first.
#pragma once

#include <memory>

#include "support-proxy/SL/GeometryTypes.h"

namespace pdview {

class IDeferredRenderTask {
 public:
  virtual ~IDeferredRenderTask() = default;
  // Renders the task's pending work, on a worker thread; lets no exception out.
  virtual void OnRender() = 0;
  virtual SLSizeI GetViewSize() const = 0;
};

class RenderPool;

class DeferredRenderer {
 public:
  // Threads from the setting "NumDeferredRenderThreads", clamped to 1 ... 8
  // and written back when clamped.
  DeferredRenderer();
  // Waits for every queued and running job.
  ~DeferredRenderer();
  DeferredRenderer(const DeferredRenderer&) = delete;
  DeferredRenderer& operator=(const DeferredRenderer&) = delete;

  bool Schedule(std::shared_ptr<IDeferredRenderTask> task, int priority);
  int ThreadCount() const { return threadCount_; }

  static void _RenderClient(const std::shared_ptr<IDeferredRenderTask>& task);

 private:
  int threadCount_;
  std::unique_ptr<RenderPool> pool_;
};

// A second start while running does nothing.
void StartDeferredRenderer();
// Returns once every job queued before it has run; does nothing when stopped.
// Never from a job.
void StopDeferredRenderer();
// False when no renderer runs (before the start, after or during the stop).
bool PostRenderTask(std::shared_ptr<IDeferredRenderTask> task, int priority);
// The running renderer's thread count, 0 when none runs.
int DeferredRendererThreadCount();

}  // namespace pdview
