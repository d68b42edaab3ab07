// task-exit-probe SCENARIO: starts runs on the shared pool through the
// "TaskExecuter" service and ends without the application's clean-up notice,
// as a test program or a driver does. The program's own state, which the
// runs' bodies and completion handlers use, is a static that goes at exit
// after the executer's module has let its core go; its going reports on
// stdout what the runs had done by then, or ends the process with
// kStillInABody when a body was still running.
//
//   idle     runs that have ended before the program ends
//   running  more looping runs than the pool has workers: some run until
//            asked to cancel, the others wait in the queue
//   worker   a run's body ends the process itself (exit on a worker)
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service-common/ServiceProviderClient.h"
#include "service-common/task.h"
#include "task/TaskExecuter.h"

namespace {

constexpr int kStillInABody = 3;
constexpr int kUsage = 2;
constexpr int kNoExecuter = 4;
// The status a body that ends the process gives.
constexpr int kEndedOnAWorker = 7;
// What a looping body keeps of its work.
constexpr std::size_t kKeptEntries = 256;

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

void Say(const std::string& text) {
  // Not stdio: the probe reports while the process is ending.
  const std::string line = text + "\n";
  if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) std::_Exit(kUsage);
}

struct ProgramState {
  std::mutex lock;
  std::vector<int> work;  // what the bodies write while they run
  std::atomic<int> inBody{0};
  std::atomic<int> bodies{0};
  std::atomic<int> handled{0};
  int runs = 0;

  ~ProgramState() {
    if (inBody.load() != 0) {
      Say("a body still ran when the program's state went: " + std::to_string(inBody.load()));
      std::_Exit(kStillInABody);
    }
    Say("handled " + std::to_string(handled.load()) + " of " + std::to_string(runs) + ", bodies " +
        std::to_string(bodies.load()));
  }
};
ProgramState g_state;

class Handler : public SOImpl::CppCompletionHandlerBase<Handler> {
 public:
  int32_t Completed(Task*) {
    std::lock_guard guard(g_state.lock);
    g_state.work.push_back(-1);
    ++g_state.handled;
    return SOResult::kOk;
  }
};

int LoopUntilCancelled(TaskController* controller) {
  ++g_state.bodies;
  ++g_state.inBody;
  bool cancel = false;
  while (!cancel) {
    {
      std::lock_guard guard(g_state.lock);
      if (g_state.work.size() >= kKeptEntries) g_state.work.clear();
      g_state.work.push_back(1);
    }
    controller->IsCancel(&cancel);
    std::this_thread::yield();
  }
  --g_state.inBody;
  return static_cast<int>(TaskCodes::kCancelled);
}

int ReturnAtOnce(TaskController*) {
  ++g_state.bodies;
  return 0;
}

int EndTheProcess(TaskController*) {
  ++g_state.bodies;
  std::exit(kEndedOnAWorker);
}

Ptr<Future> Start(TaskExecuter* executer, TaskImpl::Body body) {
  auto task = Ptr<Task>::Attach(static_cast<Task*>(TaskImpl::CreateInstance(std::move(body)).Detach()));
  auto handler = Ptr<CompletionHandler>::Attach(static_cast<CompletionHandler*>(Handler::CreateInstance().Detach()));
  Future* raw = nullptr;
  executer->ExecuteTaskAsyncWithCompletionHandler(task.get(), handler.get(), &raw);
  ++g_state.runs;
  return Ptr<Future>::Attach(raw);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: task-exit-probe idle|running|worker\n");
    return kUsage;
  }
  const std::string scenario = argv[1];
  auto executer = SP::GetServiceAs<TaskExecuter>("TaskExecuter");
  if (!executer) return kNoExecuter;
  if (scenario == "idle") {
    for (int i = 0; i < 3; ++i) Start(executer.get(), &ReturnAtOnce)->Wait();
  } else if (scenario == "running") {
    // More than any pool of this machine has workers (it has at least four,
    // and at most one per hardware thread beyond that).
    const int runs = static_cast<int>(std::max(4u, std::thread::hardware_concurrency())) + 4;
    std::vector<Ptr<Future>> futures;
    for (int i = 0; i < runs; ++i) futures.push_back(Start(executer.get(), &LoopUntilCancelled));
    while (g_state.inBody.load() < 4) std::this_thread::yield();
  } else if (scenario == "worker") {
    Ptr<Future> future = Start(executer.get(), &EndTheProcess);
    // The body ends the process while this thread waits.
    future->Wait();
    Say("the body that ends the process returned");
  } else {
    std::fprintf(stderr, "task-exit-probe: unknown scenario %s\n", scenario.c_str());
    return kUsage;
  }
  return 0;
}
