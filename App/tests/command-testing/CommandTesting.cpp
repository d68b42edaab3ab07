#include "CommandTesting.h"

#include <atomic>
#include <exception>
#include <stdexcept>
#include <utility>

#include "commands-manager/CommandsManager.h"
#include "service-common/ServiceProviderClient.h"
#include "task/TaskController.h"

namespace command_testing {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

enum class Injection { kNone, kCancelBeforeBody, kThrowAtProgress, kCancelAtProgress };
enum class Step { kDo, kUndo, kRedo };

const char* NameOf(Injection i) {
  switch (i) {
    case Injection::kCancelBeforeBody:
      return "cancelled before its body";
    case Injection::kThrowAtProgress:
      return "an exception at its first progress report";
    case Injection::kCancelAtProgress:
      return "cancelled at its first progress report";
    default:
      return "no failure";
  }
}

const char* NameOf(Step s) { return s == Step::kDo ? "do" : s == Step::kUndo ? "undo" : "redo"; }

// One stack with its injector; the injection applies to the next task only.
class Rig {
 public:
  explicit Rig(const Kind& kind) : kind_(kind) {
    auto manager = SP::GetServiceAs<CommandsManager>("CommandsManager");
    if (!manager) throw std::runtime_error("no CommandsManager service");
    CommandsStack* raw = nullptr;
    manager->CreateCommandsStack(&raw);
    stack_ = Ptr<CommandsStack>::Attach(raw);
    subs_ += stack_->SubscribeEvent_OnBeforeCommand([this](StackCommandActionType, Command*, Task* task) {
      if (injection_ == Injection::kCancelBeforeBody && !fired_.exchange(true)) task->Cancel();
    });
    ProgressNotification* progress = nullptr;
    stack_->GetProgressNotification(&progress);
    progress_ = Ptr<ProgressNotification>::Attach(progress);
    subs_ += progress_->SubscribeEvent_OnProgressChanged([this](Task* t, float) { AtProgress(t); });
    subs_ += progress_->SubscribeEvent_OnProgressTextChanged([this](Task* t, const wchar_t*) { AtProgress(t); });
    subs_ += progress_->SubscribeEvent_OnProgressActionChanged([this](Task* t, const wchar_t*) { AtProgress(t); });
    subs_ += progress_->SubscribeEvent_OnProgressStateChanged([this](Task* t, unsigned, bool) { AtProgress(t); });
  }

  void Arm(Injection i) {
    fired_ = false;
    injection_ = i;
  }
  bool Fired() const { return fired_; }
  void Disarm() { injection_ = Injection::kNone; }

  // Runs one step; a failure it raises is the injected one.
  void Run(Step step) {
    try {
      if (step == Step::kDo) {
        stack_->Do(kind_.command, kind_.params(), nullptr);
      } else if (step == Step::kUndo) {
        stack_->Undo();
      } else {
        stack_->Redo();
      }
    } catch (const ServiceObjectException&) {
    } catch (const std::exception&) {
    }
  }

  std::pair<unsigned, unsigned> Size() {
    unsigned int u = 0, r = 0;
    stack_->GetStackSize(&u, &r);
    return {u, r};
  }

 private:
  void AtProgress(Task* task) {
    if (fired_) return;
    if (injection_ == Injection::kThrowAtProgress && !fired_.exchange(true))
      throw std::runtime_error("injected failure");
    if (injection_ == Injection::kCancelAtProgress && !fired_.exchange(true)) task->Cancel();
  }

  const Kind& kind_;
  Ptr<CommandsStack> stack_;
  Ptr<ProgressNotification> progress_;
  std::atomic<Injection> injection_{Injection::kNone};
  std::atomic<bool> fired_{false};
  SOEvent::Subscriptions subs_;
};

std::string SizeText(std::pair<unsigned, unsigned> s) {
  return "(" + std::to_string(s.first) + ", " + std::to_string(s.second) + ")";
}

}  // namespace

Report Check(const Kind& kind) {
  Report report;
  auto problem = [&](std::string text) { report.problems.push_back(std::move(text)); };

  {
    Rig rig(kind);
    const std::string start = kind.snapshot();
    rig.Run(Step::kDo);
    const std::string done = kind.snapshot();
    if (rig.Size() != std::make_pair(1u, 0u)) problem("do was not recorded: stack " + SizeText(rig.Size()));
    rig.Run(Step::kUndo);
    if (kind.snapshot() != start) problem("undo does not give back the document before the do");
    if (rig.Size() != std::make_pair(0u, 1u)) problem("undo did not move the command: stack " + SizeText(rig.Size()));
    rig.Run(Step::kRedo);
    if (kind.snapshot() != done) problem("redo does not give the document of the first do");
    if (rig.Size() != std::make_pair(1u, 0u)) problem("redo did not move the command: stack " + SizeText(rig.Size()));
    rig.Run(Step::kUndo);
  }
  if (!report.ok()) return report;

  for (Step step : {Step::kDo, Step::kUndo, Step::kRedo}) {
    for (Injection injection :
         {Injection::kCancelBeforeBody, Injection::kThrowAtProgress, Injection::kCancelAtProgress}) {
      Rig rig(kind);
      if (step != Step::kDo) rig.Run(Step::kDo);
      if (step == Step::kRedo) rig.Run(Step::kUndo);
      const std::string before = kind.snapshot();
      const auto size = rig.Size();
      rig.Arm(injection);
      rig.Run(step);
      rig.Disarm();
      const std::string what = std::string(NameOf(step)) + " " + NameOf(injection);
      if (!rig.Fired()) {
        report.notReached.push_back(what);
        continue;
      }
      // A cancelled task may still have finished its work before it looked.
      const bool moved = rig.Size() != size;
      const std::string after = kind.snapshot();
      if (!moved && after != before) problem(what + ": the document changed but the stack did not");
      if (moved && injection == Injection::kThrowAtProgress) problem(what + ": the stack moved past a failed task");
      // Back towards the start for the next round, as far as this stack can.
      for (unsigned i = rig.Size().first; i > 0; --i) rig.Run(Step::kUndo);
    }
  }
  return report;
}

}  // namespace command_testing
