// The deferred renderer's pool: a fixed set of workers over one priority
// queue (larger first, equal priorities in posting order). Start, stop and
// posting are guarded, so a post that races a stop is refused instead of
// reaching a renderer being destroyed.
#include "pdview/DeferredRenderer.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "support-proxy/typed-settings/Options.h"

namespace pdview {

namespace {
constexpr int kMinThreads = 1;
constexpr int kMaxThreads = 8;
}  // namespace

class RenderPool {
 public:
  explicit RenderPool(int threads) {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~RenderPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    for (auto& w : workers_) w.join();
  }

  void Queue(std::shared_ptr<IDeferredRenderTask> task, int priority) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push(Job{priority, next_++, std::move(task)});
    }
    cv_.notify_one();
  }

 private:
  struct Job {
    int priority;
    uint64_t order;
    std::shared_ptr<IDeferredRenderTask> task;
  };
  struct Later {
    bool operator()(const Job& a, const Job& b) const {
      return a.priority != b.priority ? a.priority < b.priority : a.order > b.order;
    }
  };

  // Workers leave only once the queue is empty, so every queued job runs.
  void Work() {
    for (;;) {
      std::shared_ptr<IDeferredRenderTask> task;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        task = jobs_.top().task;
        jobs_.pop();
      }
      DeferredRenderer::_RenderClient(task);
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::priority_queue<Job, std::vector<Job>, Later> jobs_;
  uint64_t next_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

DeferredRenderer::DeferredRenderer() {
  auto& setting = __TypeSettingOptions::Instance()->Graphics.NumDeferredRenderThreads;
  const int asked = setting.Value();
  threadCount_ = asked < kMinThreads ? kMinThreads : asked > kMaxThreads ? kMaxThreads : asked;
  // Only in memory: the next save of the options writes it.
  if (threadCount_ != asked) setting.Value(threadCount_);
  pool_ = std::make_unique<RenderPool>(threadCount_);
}

DeferredRenderer::~DeferredRenderer() = default;

bool DeferredRenderer::Schedule(std::shared_ptr<IDeferredRenderTask> task, int priority) {
  pool_->Queue(std::move(task), priority);
  return true;
}

// Platform objects made while rendering need no pool of their own here; the
// job keeps its task alive until it has run.
void DeferredRenderer::_RenderClient(const std::shared_ptr<IDeferredRenderTask>& task) {
  if (task) task->OnRender();
}

namespace {
std::mutex gRendererMutex;
DeferredRenderer* theRenderer = nullptr;
}  // namespace

void StartDeferredRenderer() {
  std::lock_guard lock(gRendererMutex);
  if (theRenderer) return;
  theRenderer = new DeferredRenderer();
}

void StopDeferredRenderer() {
  DeferredRenderer* stopping;
  {
    std::lock_guard lock(gRendererMutex);
    stopping = theRenderer;
    theRenderer = nullptr;
  }
  // Outside the lock: jobs still running may post, and are refused.
  delete stopping;
}

bool PostRenderTask(std::shared_ptr<IDeferredRenderTask> task, int priority) {
  std::lock_guard lock(gRendererMutex);
  if (!theRenderer) return false;
  return theRenderer->Schedule(std::move(task), priority);
}

int DeferredRendererThreadCount() {
  std::lock_guard lock(gRendererMutex);
  return theRenderer ? theRenderer->ThreadCount() : 0;
}

}  // namespace pdview
