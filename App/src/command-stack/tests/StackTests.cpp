// The command stack through the real providers, over a model document: a
// list of values that the test commands append to and take back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Gate.h"
#include "ServiceFailure.h"
#include "commands-manager/CommandsManager.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "task/TaskController.h"
#include "task/TasksRepository.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

using Gate = orlo_test::Gate;

struct Model {
  std::mutex m;
  std::vector<int> values;
  void Push(int v) {
    std::lock_guard lock(m);
    values.push_back(v);
  }
  // Takes back one value: the last one equal to it.
  void Remove(int v) {
    std::lock_guard lock(m);
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
      if (*it != v) continue;
      values.erase(std::next(it).base());
      return;
    }
  }
  std::vector<int> Get() {
    std::lock_guard lock(m);
    return values;
  }
};

std::atomic<int> liveCommands{0};

// Appends its value on do, takes it back on undo. The hooks run inside the
// tasks; a code other than 0 from them is the task's code.
struct AppendParams {
  Model* model;
  int value;
  std::function<int()> onDo;
  std::function<int()> onUndo;
};

class AppendCommand : public SOImpl::CppCommandBase<AppendCommand> {
 public:
  explicit AppendCommand(const CommandParams* p) : params_(*static_cast<const AppendParams*>(p->params)) {
    ++liveCommands;
  }
  ~AppendCommand() { --liveCommands; }
  int32_t GetUniqueCommandID(unsigned int*) { return SOResult::kNotPresent; }
  int32_t GetCommandName(unsigned int*) { return SOResult::kNotPresent; }
  int32_t GetCommandTask(CommandTaskType type, Task** task) {
    if (!task) return SOResult::kInvalidArgument;
    if (type != CommandTaskDo && type != CommandTaskUndo) return SOResult::kNotPresent;
    const bool undo = type == CommandTaskUndo;
    *task = static_cast<Task*>(TaskImpl::CreateInstance([this, undo](TaskController*) {
                                 const auto& hook = undo ? params_.onUndo : params_.onDo;
                                 const int code = hook ? hook() : 0;
                                 if (code != 0) return code;
                                 if (undo)
                                   params_.model->Remove(params_.value);
                                 else
                                   params_.model->Push(params_.value);
                                 return 0;
                               }).Detach());
    return SOResult::kOk;
  }

 private:
  AppendParams params_;
};

class AppendFactory : public SOImpl::CppCommandFactoryBase<AppendFactory> {
 public:
  int32_t CreateCommand(uint32_t, const CommandParams* p, Command** out) {
    *out = static_cast<Command*>(AppendCommand::CreateInstance(p).Detach());
    return SOResult::kOk;
  }
};

// Registered on each use: the application's clean-up, sent by another test
// of this program, drops every factory.
uint32_t AppendAtom() {
  static const uint32_t atom = SL::AtomOf("StackTestAppend");
  static const auto factory =
      Ptr<CommandFactory>::Attach(static_cast<CommandFactory*>(AppendFactory::CreateInstance().Detach()));
  auto manager = SP::GetServiceAs<CommandsManager>("CommandsManager");
  try {
    manager->RegisterCommandFactory(atom, factory.get());
  } catch (const ServiceObjectException&) {
    // Registered already.
  }
  return atom;
}

const char* ActionName(StackCommandActionType a) {
  return a == StackCommandDo ? "do" : a == StackCommandUndo ? "undo" : "redo";
}

// A stack with everything its events say, in order.
struct Stack {
  Stack() {
    auto manager = SP::GetServiceAs<CommandsManager>("CommandsManager");
    CommandsStack* raw = nullptr;
    manager->CreateCommandsStack(&raw);
    stack = Ptr<CommandsStack>::Attach(raw);
    subs += stack->SubscribeEvent_OnBeforeCommand(
        [this](StackCommandActionType a, Command*, Task*) { Add(std::string("before ") + ActionName(a)); });
    subs += stack->SubscribeEvent_OnAfterCommand(
        [this](StackCommandActionType a, Command*, Task*) { Add(std::string("after ") + ActionName(a)); });
    subs += stack->SubscribeEvent_OnSizeChanged([this](unsigned int u, unsigned int r) {
      Add("size " + std::to_string(u) + " " + std::to_string(r));
    });
  }
  void Add(std::string e) {
    std::lock_guard lock(m);
    events.push_back(std::move(e));
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(m);
    return std::exchange(events, {});
  }
  void Do(AppendParams& p) { stack->Do(AppendAtom(), &p, nullptr); }
  std::pair<unsigned, unsigned> Size() {
    unsigned int u = 99, r = 99;
    stack->GetStackSize(&u, &r);
    return {u, r};
  }

  std::mutex m;
  std::vector<std::string> events;
  Ptr<CommandsStack> stack;
  SOEvent::Subscriptions subs;
};

using Events = std::vector<std::string>;

using orlo_test::Failure;
using orlo_test::FailureOf;

TEST(CommandStack, DoUndoDoDropsTheRedoSide) {
  Model model;
  {
    Stack s;
    AppendParams a{&model, 1, {}, {}}, b{&model, 2, {}, {}}, c{&model, 3, {}, {}};
    s.Do(a);
    s.Do(b);
    s.stack->Undo();
    s.Do(c);
    EXPECT_EQ(model.Get(), (std::vector<int>{1, 3}));
    EXPECT_EQ(s.Take(), (Events{"before do", "size 1 0", "after do", "before do", "size 2 0", "after do",
                                "before undo", "after undo", "size 1 1", "before do", "size 2 0", "after do"}));
    EXPECT_EQ(s.Size(), std::make_pair(2u, 0u));
    EXPECT_EQ(liveCommands.load(), 2);
    // Nothing to undo on a new stack, nothing to redo at the top: no event.
    s.stack->Redo();
    EXPECT_TRUE(s.Take().empty());
  }
  EXPECT_EQ(liveCommands.load(), 0);
  Stack fresh;
  EXPECT_EQ(fresh.stack->Undo(), 0);
  EXPECT_TRUE(fresh.Take().empty());
}

TEST(CommandStack, ADoThatIsNotDoneRecordsNothing) {
  Model model;
  Stack s;
  // Code 1 on the caller's thread.
  AppendParams one{&model, 1, [] { return 1; }, {}};
  s.Do(one);
  EXPECT_EQ(s.Take(), (Events{"before do", "after do"}));
  // Code 13 on the pool.
  AppendParams cancelled{&model, 2, [] { return 13; }, {}};
  Future* raw = nullptr;
  s.stack->DoAsync(AppendAtom(), &cancelled, &raw);
  EXPECT_EQ(FailureOf([&] { Ptr<Future>::Attach(raw)->Wait(); }).code, 13);
  EXPECT_EQ(s.Take(), (Events{"before do", "after do"}));
  EXPECT_EQ(s.Size(), std::make_pair(0u, 0u));
  EXPECT_TRUE(model.Get().empty());
  EXPECT_EQ(FailureOf([&] { s.stack->Do(AppendAtom(), nullptr, nullptr); }).code, 3);
}

TEST(CommandStack, AFailedUndoCanBeTriedAgain) {
  Model model;
  Stack s;
  std::atomic<int> failuresLeft{1};
  AppendParams a{&model, 7, {}, [&] { return failuresLeft-- > 0 ? 1 : 0; }};
  s.Do(a);
  s.Take();
  s.stack->Undo();
  EXPECT_EQ(s.Take(), (Events{"before undo", "after undo"}));
  EXPECT_EQ(model.Get(), (std::vector<int>{7}));
  s.stack->Undo();
  EXPECT_EQ(s.Take(), (Events{"before undo", "after undo", "size 0 1"}));
  EXPECT_TRUE(model.Get().empty());
  s.stack->Redo();
  EXPECT_EQ(model.Get(), (std::vector<int>{7}));
}

TEST(CommandStack, ReentryAndOtherThreadsAreRefusedAsBusy) {
  Model model;
  Stack s;
  Failure fromSubscriber, fromSize, fromOtherThread;
  SOEvent::Subscriptions subs;
  AppendParams inner{&model, 9, {}, {}};
  subs += s.stack->SubscribeEvent_OnAfterCommand([&](StackCommandActionType, Command*, Task*) {
    fromSubscriber = FailureOf([&] { s.stack->Do(AppendAtom(), &inner, nullptr); });
  });
  subs += s.stack->SubscribeEvent_OnSizeChanged([&](unsigned, unsigned) {
    fromSize = FailureOf([&] { s.Size(); });
  });
  AppendParams a{&model, 1, [&] {
                   // Another thread during a synchronous step fails at once.
                   std::thread other([&] { fromOtherThread = FailureOf([&] { s.Size(); }); });
                   other.join();
                   return 0;
                 },
                 {}};
  s.Do(a);
  for (const Failure* f : {&fromSubscriber, &fromSize, &fromOtherThread}) {
    EXPECT_EQ(f->code, 11);
    EXPECT_EQ(f->message, L"Command stack is busy");
    EXPECT_EQ(f->function, "TryLockQueue");
  }
  EXPECT_EQ(model.Get(), (std::vector<int>{1}));
}

TEST(CommandStack, AnAsynchronousDoHoldsTheStackUntilItsFutureIsDone) {
  Model model;
  Stack s;
  Gate release;
  AppendParams a{&model, 1, [&] {
                   release.Wait();
                   return 0;
                 },
                 {}};
  Future* raw = nullptr;
  ASSERT_EQ(s.stack->DoAsync(AppendAtom(), &a, &raw), 0);
  auto future = Ptr<Future>::Attach(raw);
  EXPECT_EQ(FailureOf([&] { s.Size(); }).code, 11);
  Failure other;
  std::thread t([&] { other = FailureOf([&] { s.Size(); }); });
  t.join();
  EXPECT_EQ(other.code, 11);
  // Clearing from other threads waits for the operation, and happens once.
  std::thread c1([&] { s.stack->Clear(); });
  c1.join();
  std::thread c2([&] { s.stack->Clear(); });
  c2.join();
  release.Open();
  EXPECT_EQ(future->Wait(), 0);
  EXPECT_EQ(s.Size(), std::make_pair(0u, 0u));
  EXPECT_EQ(s.Take(), (Events{"before do", "size 1 0", "after do", "size 0 0"}));
}

TEST(CommandStack, AThrowingAsynchronousDoStillCompletesAndFreesTheStack) {
  Model model;
  Stack s;
  AppendParams a{&model, 1, []() -> int { throw std::runtime_error("disk gone"); }, {}};
  std::atomic<int> handled{0};
  class Handler : public SOImpl::CppCompletionHandlerBase<Handler> {
   public:
    explicit Handler(std::atomic<int>& n) : n_(n) {}
    int32_t Completed(Task*) {
      ++n_;
      return 0;
    }
    std::atomic<int>& n_;
  };
  auto handler =
      Ptr<CompletionHandler>::Attach(static_cast<CompletionHandler*>(Handler::CreateInstance(handled).Detach()));
  Future* raw = nullptr;
  s.stack->DoAsyncEx(AppendAtom(), &a, handler.get(), &raw);
  EXPECT_EQ(FailureOf([&] { Ptr<Future>::Attach(raw)->Wait(); }).code, 19);
  EXPECT_EQ(handled.load(), 1);
  EXPECT_EQ(s.Take(), (Events{"before do", "after do"}));
  EXPECT_EQ(s.Size(), std::make_pair(0u, 0u));
}

TEST(CommandStack, AStackDroppedDuringItsAsynchronousDoLivesUntilTheCompletion) {
  Model model;
  Gate release;
  AppendParams a{&model, 4, [&] {
                   release.Wait();
                   return 0;
                 },
                 {}};
  Ptr<Future> future;
  {
    Stack s;
    Future* raw = nullptr;
    s.stack->DoAsync(AppendAtom(), &a, &raw);
    future = Ptr<Future>::Attach(raw);
  }
  release.Open();
  EXPECT_EQ(future->Wait(), 0);
  EXPECT_EQ(model.Get(), (std::vector<int>{4}));
}

TEST(CommandTransactions, ATransactionUndoesAndRedoesAsOneStep) {
  Model model;
  Stack s;
  AppendParams a{&model, 1, {}, {}}, b{&model, 2, {}, {}};
  s.stack->BeginCommandTransaction();
  s.Do(a);
  s.Do(b);
  EXPECT_EQ(s.Take(), (Events{"before do", "after do", "before do", "after do"}));
  s.stack->EndCommandTransaction();
  EXPECT_EQ(s.Take(), (Events{"size 1 0"}));
  s.stack->Undo();
  EXPECT_TRUE(model.Get().empty());
  EXPECT_EQ(s.Take(), (Events{"before undo", "before undo", "after undo", "before undo", "after undo", "after undo",
                              "size 0 1"}));
  s.stack->Redo();
  EXPECT_EQ(model.Get(), (std::vector<int>{1, 2}));
  EXPECT_EQ(s.Take(), (Events{"before redo", "before redo", "after redo", "before redo", "after redo", "after redo",
                              "size 1 0"}));
  // An asynchronous command is refused inside a transaction, which stays open.
  s.stack->BeginCommandTransaction();
  const Failure f = FailureOf([&] { s.stack->DoAsync(AppendAtom(), &a, nullptr); });
  EXPECT_EQ(f.code, 11);
  EXPECT_EQ(f.message, L"Can't use async commands while in a transaction");
  s.stack->EndCommandTransaction();
  // End without Begin records an empty step, whose undo succeeds.
  s.stack->EndCommandTransaction();
  EXPECT_EQ(s.Size(), std::make_pair(3u, 0u));
  s.stack->Undo();
  s.stack->Undo();
  EXPECT_EQ(s.Size(), std::make_pair(1u, 2u));
  EXPECT_EQ(model.Get(), (std::vector<int>{1, 2}));
}

TEST(CommandTransactions, AStepThatFailsInsideTheRedoIsCompensated) {
  Model model;
  Stack s;
  std::atomic<bool> failB{false};
  AppendParams a{&model, 1, {}, {}}, c{&model, 3, {}, {}};
  AppendParams b{&model, 2, [&]() -> int {
                   if (failB) throw ServiceObjectException(5, L"b broke", "Do");
                   return 0;
                 },
                 {}};
  s.stack->BeginCommandTransaction();
  s.Do(a);
  s.Do(b);
  s.Do(c);
  s.stack->EndCommandTransaction();
  s.stack->Undo();
  ASSERT_TRUE(model.Get().empty());
  failB = true;
  EXPECT_EQ(FailureOf([&] { s.stack->Redo(); }).code, 5);
  EXPECT_TRUE(model.Get().empty());
  EXPECT_EQ(s.Size(), std::make_pair(0u, 1u));
  // A code instead of an exception: compensated too, and the step stays.
  failB = false;
  std::atomic<int> undoCode{0};
  AppendParams d{&model, 4, {}, [&] { return undoCode.load(); }};
  s.stack->Redo();
  ASSERT_EQ(model.Get(), (std::vector<int>{1, 2, 3}));
  s.stack->BeginCommandTransaction();
  s.Do(d);
  s.Do(a);
  s.stack->EndCommandTransaction();
  undoCode = 1;
  s.stack->Undo();
  EXPECT_EQ(model.Get(), (std::vector<int>{1, 2, 3, 4, 1}));
  EXPECT_EQ(s.Size(), std::make_pair(2u, 0u));
}

// A task that another thread's clearing interrupts: the clearing applies
// when the task's operation ends, never at the end of the next command.
class ClearingTaskFactory : public SOImpl::CppTaskFactoryBase<ClearingTaskFactory> {
 public:
  int32_t CreateTask(uint32_t, void* params, Task** out) {
    auto* stack = static_cast<CommandsStack*>(params);
    *out = static_cast<Task*>(TaskImpl::CreateInstance([stack](TaskController*) {
                                std::thread other([stack] { stack->Clear(); });
                                other.join();
                                return 0;
                              }).Detach());
    return SOResult::kOk;
  }
};

TEST(CommandStack, AClearingPutOffDuringATaskAppliesWhenTheTaskEnds) {
  Model model;
  Stack s;
  const uint32_t taskAtom = SL::AtomOf("StackTestClearingTask");
  auto repository = SP::GetServiceAs<TasksRepository>("TasksRepository");
  ASSERT_TRUE(repository);
  auto factory =
      Ptr<TaskFactory>::Attach(static_cast<TaskFactory*>(ClearingTaskFactory::CreateInstance().Detach()));
  repository->RegisterTaskFactory(taskAtom, factory.get());
  AppendParams a{&model, 1, {}, {}}, b{&model, 2, {}, {}};
  s.Do(a);
  s.Take();
  s.stack->ExecuteTask(taskAtom, s.stack.get(), nullptr);
  EXPECT_EQ(s.Take(), (Events{"size 0 0"}));
  s.Do(b);
  EXPECT_EQ(s.Size(), std::make_pair(1u, 0u));
  EXPECT_EQ(s.Take(), (Events{"before do", "size 1 0", "after do"}));
  repository->UnRegisterTaskFactory(taskAtom);
}

TEST(CommandStack, ASaveThatClearsOnSuccessEmptiesTheHistoryAtItsCompletion) {
  for (const bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds ? "save succeeds" : "save fails");
    Model model;
    Stack s;
    AppendParams a{&model, 1, {}, {}};
    s.Do(a);
    s.Take();
    Gate release;
    CommandsStack* stack = s.stack.get();
    auto save = Ptr<Task>::Attach(static_cast<Task*>(TaskImpl::CreateInstance([&, stack](TaskController*) {
                                                       release.Wait();
                                                       if (!succeeds) return 5;
                                                       stack->Clear();
                                                       return 0;
                                                     }).Detach()));
    Future* raw = nullptr;
    s.stack->ExecuteAsync(save.get(), &raw);
    auto future = Ptr<Future>::Attach(raw);
    EXPECT_EQ(FailureOf([&] { s.Do(a); }).code, 11);
    EXPECT_EQ(FailureOf([&] { s.stack->Undo(); }).code, 11);
    EXPECT_EQ(model.Get(), (std::vector<int>{1}));
    release.Open();
    EXPECT_EQ(FailureOf([&] { future->Wait(); }).code, succeeds ? -1 : 5);
    EXPECT_EQ(s.Size(), succeeds ? std::make_pair(0u, 0u) : std::make_pair(1u, 0u));
    EXPECT_EQ(s.Take(), succeeds ? Events{"size 0 0"} : Events{});
  }
}

}  // namespace

namespace {

// Threads doing, undoing and redoing on one stack, on the caller's thread
// and on the pool, with refused, failing and throwing steps: every call is
// either done or refused as busy, and the model holds exactly one value per
// command on the undo side.
TEST(StackThreads, ManyThreadsKeepTheModelAndTheHistoryInStep) {
  constexpr int kThreads = 6;
  constexpr int kSteps = 400;
  Model model;
  Stack s;
  std::atomic<int> unexpected{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      uint32_t seed = 2654435761u * static_cast<uint32_t>(t + 1);
      auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
      };
      for (int i = 0; i < kSteps; ++i) {
        const int value = static_cast<int>(next() % 1000);
        AppendParams p{&model, value,
                       [value]() -> int {
                         if (value % 11 == 0) throw ServiceObjectException(5, L"injected", "Do");
                         return value % 7 == 0 ? 1 : 0;
                       },
                       [value] { return value % 5 == 0 ? 1 : 0; }};
        try {
          switch (next() % 5) {
            case 0:
              s.stack->Do(AppendAtom(), &p, nullptr);
              break;
            case 1: {
              Future* raw = nullptr;
              s.stack->DoAsync(AppendAtom(), &p, &raw);
              auto future = Ptr<Future>::Attach(raw);
              try {
                future->Wait();
              } catch (const ServiceObjectException&) {
                // The injected failure of the do task itself.
              }
              break;
            }
            case 2:
              s.stack->Undo();
              break;
            case 3:
              s.stack->Redo();
              break;
            default:
              s.Size();
              break;
          }
        } catch (const ServiceObjectException& e) {
          if (e.GetCode() != 11 && !(e.GetCode() == 5 && e.GetMessage() == L"injected")) ++unexpected;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  // An asynchronous undo or redo may still hold the stack.
  std::pair<unsigned, unsigned> size;
  for (;;) {
    try {
      size = s.Size();
      break;
    } catch (const ServiceObjectException&) {
      std::this_thread::yield();
    }
  }
  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_EQ(model.Get().size(), size.first);
}

}  // namespace

namespace {

// Commands that hand out their tasks wrongly.
class OddCommand : public SOImpl::CppCommandBase<OddCommand> {
 public:
  explicit OddCommand(const CommandParams* p) : mode_(*static_cast<const int*>(p->params)) {}
  int32_t GetUniqueCommandID(unsigned int*) { return SOResult::kNotPresent; }
  int32_t GetCommandName(unsigned int*) { return SOResult::kNotPresent; }
  int32_t GetCommandTask(CommandTaskType, Task**) {
    if (mode_ == 0) return SOResult::kOk;           // no task
    if (mode_ == 1) return SOResult::kNotPresent;   // not supported
    throw ServiceObjectException(6, L"no task for you", "GetCommandTask");
  }

 private:
  int mode_;
};

class OddFactory : public SOImpl::CppCommandFactoryBase<OddFactory> {
 public:
  int32_t CreateCommand(uint32_t, const CommandParams* p, Command** out) {
    *out = static_cast<Command*>(OddCommand::CreateInstance(p).Detach());
    return SOResult::kOk;
  }
};

TEST(CommandStack, CommandsThatGiveNoTaskFailTheStepBeforeAnythingRuns) {
  const uint32_t atom = SL::AtomOf("StackTestOdd");
  auto manager = SP::GetServiceAs<CommandsManager>("CommandsManager");
  auto factory = Ptr<CommandFactory>::Attach(static_cast<CommandFactory*>(OddFactory::CreateInstance().Detach()));
  manager->RegisterCommandFactory(atom, factory.get());
  Stack s;
  struct Row {
    int mode;
    int code;
    std::wstring message;
  };
  for (const Row& row : {Row{0, 2, L"Not initialized"}, Row{1, 1, L"Can't get task from command"},
                         Row{2, 6, L"no task for you"}}) {
    int mode = row.mode;
    const Failure f = FailureOf([&] { s.stack->Do(atom, &mode, nullptr); });
    EXPECT_EQ(f.code, row.code) << row.mode;
    EXPECT_EQ(f.message, row.message);
  }
  EXPECT_TRUE(s.Take().empty());
  EXPECT_EQ(s.Size(), std::make_pair(0u, 0u));
  manager->UnRegisterCommandFactory(atom);
}

TEST(CommandStack, TasksMayClearTheirOwnStackButNotCallItOtherwise) {
  Model model;
  Stack s;
  Failure inner;
  AppendParams a{&model, 1, {}, {}};
  s.Do(a);
  AppendParams b{&model, 2, [&] {
                   inner = FailureOf([&] { s.Size(); });
                   s.stack->Clear();
                   return 0;
                 },
                 {}};
  s.Do(b);
  EXPECT_EQ(inner.code, 11);
  // The clearing ran inside the step; the step's own command is recorded after it.
  EXPECT_EQ(s.Size(), std::make_pair(1u, 0u));
  EXPECT_EQ(model.Get(), (std::vector<int>{1, 2}));
}

TEST(CommandStack, TwoStacksAreIndependentAndAHundredThousandCommandsFit) {
  Model model;
  Stack one, two;
  AppendParams a{&model, 1, {}, {}};
  one.Do(a);
  EXPECT_EQ(one.Size(), std::make_pair(1u, 0u));
  EXPECT_EQ(two.Size(), std::make_pair(0u, 0u));
  constexpr unsigned kMany = 100000;
  for (unsigned i = 0; i < kMany; ++i) two.stack->Do(AppendAtom(), &a, nullptr);
  EXPECT_EQ(two.Size(), std::make_pair(kMany, 0u));
  two.stack->Clear();
  EXPECT_EQ(two.Size(), std::make_pair(0u, 0u));
  EXPECT_EQ(liveCommands.load(), 1);
}

TEST(CommandTransactions, EdgesOfATransaction) {
  Model model;
  Stack s;
  AppendParams before{&model, 1, {}, {}}, a{&model, 2, {}, {}};
  s.Do(before);
  // Begin twice: the first End closes it; a second End records an empty step.
  s.stack->BeginCommandTransaction();
  s.stack->BeginCommandTransaction();
  // Undo inside acts on what was recorded before the transaction.
  s.stack->Undo();
  EXPECT_TRUE(model.Get().empty());
  s.Do(a);
  // Other threads are refused while it is open.
  Failure other;
  std::thread t([&] { other = FailureOf([&] { s.stack->EndCommandTransaction(); }); });
  t.join();
  EXPECT_EQ(other.code, 11);
  s.stack->EndCommandTransaction();
  s.stack->EndCommandTransaction();
  EXPECT_EQ(s.Size(), std::make_pair(2u, 0u));
  s.stack->Undo();  // the empty step
  EXPECT_EQ(model.Get(), (std::vector<int>{2}));
  s.stack->Undo();  // the transaction of a
  EXPECT_TRUE(model.Get().empty());
  EXPECT_EQ(s.Size(), std::make_pair(0u, 2u));
}

TEST(CommandTransactions, AStackThatGoesWithATransactionOpenReleasesEverything) {
  Model model;
  {
    Stack s;
    AppendParams a{&model, 1, {}, {}};
    s.stack->BeginCommandTransaction();
    s.Do(a);
  }
  EXPECT_EQ(liveCommands.load(), 0);
}

TEST(CommandTransactions, ACompensationThatFailsRaisesItsOwnFailure) {
  Model model;
  Stack s;
  std::atomic<bool> breakA{false}, breakB{false};
  AppendParams a{&model, 1, {}, [&]() -> int {
                   if (breakA) throw ServiceObjectException(8, L"a broke", "Undo");
                   return 0;
                 }};
  AppendParams b{&model, 2, [&]() -> int {
                   if (breakB) throw ServiceObjectException(9, L"b broke", "Do");
                   return 0;
                 },
                 {}};
  s.stack->BeginCommandTransaction();
  s.Do(a);
  s.Do(b);
  s.stack->EndCommandTransaction();
  s.stack->Undo();
  // Redo: a is redone, b throws; undoing a again throws too.
  breakA = true;
  breakB = true;
  const Failure f = FailureOf([&] { s.stack->Redo(); });
  EXPECT_EQ(f.code, 8);
  EXPECT_EQ(f.message, L"a broke");
  EXPECT_EQ(s.Size(), std::make_pair(0u, 1u));
}

}  // namespace

namespace {

// Seeded random steps on one stack against a reference: the document must
// always be what was frozen by the last clearing followed by the values of
// the commands on the undo side.
// Threads that run the calls handed to them one at a time, each on a thread
// of its own, so that one seeded sequence of steps comes from several threads.
class Workers {
 public:
  explicit Workers(int count) {
    for (int i = 0; i < count; ++i) threads_.emplace_back([this, i] { Loop(i); });
  }
  ~Workers() {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  // Runs `f` on worker `index` and waits for it; none but the main thread
  // hands out work, so one call runs at a time.
  void Run(int index, const std::function<void()>& f) {
    std::unique_lock lock(m_);
    job_ = &f;
    target_ = index;
    cv_.notify_all();
    cv_.wait(lock, [this] { return job_ == nullptr; });
  }

 private:
  void Loop(int index) {
    std::unique_lock lock(m_);
    for (;;) {
      cv_.wait(lock, [&] { return stop_ || (job_ && target_ == index); });
      if (stop_) return;
      const auto* job = job_;
      lock.unlock();
      (*job)();
      lock.lock();
      job_ = nullptr;
      cv_.notify_all();
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  const std::function<void()>* job_ = nullptr;
  int target_ = -1;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// Seeded steps against a reference replay of the undo side. With more than
// one thread each step's calls come from a thread picked by the seed; while a
// transaction is open the stack is its thread's, and a step from any other
// thread is refused as busy and changes nothing.
void RunSeededFuzz(int threadCount) {
  constexpr int kSteps = 10000;
  Model model;
  Stack s;
  std::unique_ptr<Workers> workers;
  if (threadCount > 1) workers = std::make_unique<Workers>(threadCount);
  int caller = 0;
  int owner = -1;  // the transaction's thread
  auto on = [&](int thread, const std::function<void()>& f) {
    if (workers)
      workers->Run(thread, f);
    else
      f();
  };
  struct Item {
    std::vector<int> values;
  };
  std::vector<Item> items;
  std::size_t position = 0;
  bool inTransaction = false;
  std::vector<int> collected;
  std::vector<int> frozen;
  std::set<int> pendingUndoFaults;  // commands whose first undo will fail
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // The stack's sizes once it is free, asked on the thread it belongs to.
  auto waitFree = [&](int thread) {
    std::pair<unsigned, unsigned> size;
    on(thread, [&] {
      for (;;) {
        try {
          size = s.Size();
          return;
        } catch (const ServiceObjectException&) {
          std::this_thread::yield();
        }
      }
    });
    return size;
  };
  auto trivial = Ptr<Task>::Attach(static_cast<Task*>(TaskImpl::CreateInstance([](TaskController*) { return 0; }).Detach()));
  for (int step = 0; step < kSteps; ++step) {
    const unsigned op = next() % 9;
    if (workers) caller = static_cast<int>(next() % static_cast<uint32_t>(threadCount));
    // Another thread's step while a transaction is open: refused.
    const bool refused = inTransaction && caller != owner;
    const int value = step;
    // A do may fail once, the first time it runs, never on a redo.
    const unsigned fault = next() % 8;  // 0: code 1, 1: code 5, 2: code 13, 3: exception, else none
    auto first = std::make_shared<bool>(true);
    // An undo may fail once too, the first time it runs.
    const unsigned undoFault = next() % 10;  // 0: code 1, 1: code 5, 2: code 13, 3: exception, else none
    auto firstUndo = std::make_shared<bool>(true);
    auto inject = [](unsigned f) -> int {
      if (f == 3) throw ServiceObjectException(5, L"injected", "Task");
      return f == 0 ? 1 : f == 1 ? 5 : f == 2 ? 13 : 0;
    };
    AppendParams p{&model, value,
                   [fault, first, inject]() -> int { return std::exchange(*first, false) ? inject(fault) : 0; },
                   [undoFault, firstUndo, inject]() -> int {
                     return std::exchange(*firstUndo, false) ? inject(undoFault) : 0;
                   }};
    const bool doSucceeds = fault > 3;
    bool cleared = false;
    if (undoFault <= 3) pendingUndoFaults.insert(value);
    auto record = [&](std::vector<int> values) {
      if (inTransaction) {
        collected.insert(collected.end(), values.begin(), values.end());
        return;
      }
      items.resize(position);
      items.push_back({std::move(values)});
      position = items.size();
    };
    // The step's call to the stack; a failure goes to the caller.
    auto call = [&] {
      switch (op) {
        case 0:
        case 1:
          s.stack->Do(AppendAtom(), &p, nullptr);
          break;
        case 2:
          if (inTransaction) {
            s.stack->DoAsync(AppendAtom(), &p, nullptr);
          } else {
            Future* raw = nullptr;
            s.stack->DoAsync(AppendAtom(), &p, &raw);
            FailureOf([&] { Ptr<Future>::Attach(raw)->Wait(); });
          }
          break;
        case 3:
          s.stack->Undo();
          break;
        case 4:
          s.stack->Redo();
          break;
        case 5:
          s.stack->BeginCommandTransaction();
          break;
        case 6:
          s.stack->EndCommandTransaction();
          break;
        case 7:
          // A clearing from another thread would only wait for the
          // transaction, so a refused step never clears.
          cleared = !refused && next() % 4 == 0;
          if (cleared) s.stack->Clear();
          break;
        default:
          s.stack->Execute(trivial.get());
          break;
      }
    };
    const std::vector<int> before = model.Get();
    Failure failure;
    on(caller, [&] { failure = FailureOf(call); });
    if (refused) {
      if (op != 7) {
        ASSERT_EQ(failure.code, 11) << "step " << step << " op " << op;
      }
      ASSERT_EQ(model.Get(), before) << "step " << step << " op " << op;
      if (undoFault <= 3) pendingUndoFaults.erase(value);
      continue;
    }
    // Any other failure is an injected one; the reference below says what
    // stays.
    if (op == 2 && inTransaction) {
      ASSERT_EQ(failure.code, 11) << "step " << step;
    }
    if (op == 3 || op == 4) waitFree(caller);
    // The reference's own step.
    switch (op) {
      case 0:
      case 1:
        if (doSucceeds) record({value});
        break;
      case 2:
        if (doSucceeds && !inTransaction) record({value});
        break;
      case 3:
        if (position > 0) {
          // The step fails at the first command (in undo order) whose
          // first undo fails; the ones before it are redone again.
          bool failed = false;
          const auto& values = items[position - 1].values;
          for (auto it = values.rbegin(); it != values.rend(); ++it) {
            if (pendingUndoFaults.erase(*it)) {
              failed = true;
              break;
            }
          }
          if (!failed) --position;
        }
        break;
      case 4:
        if (position < items.size()) ++position;
        break;
      case 5:
        if (!inTransaction) owner = caller;
        inTransaction = true;
        break;
      case 6: {
        const bool was = inTransaction;
        inTransaction = false;
        record(was ? std::exchange(collected, {}) : std::vector<int>{});
        break;
      }
      case 7:
        break;
      default:
        break;
    }
    if (cleared) {
      // On this thread the clearing runs at once: what the document holds,
      // but for the open transaction's commands, stays as it is.
      items.clear();
      position = 0;
      frozen.clear();
      for (int v : model.Get())
        if (std::find(collected.begin(), collected.end(), v) == collected.end() || !inTransaction) frozen.push_back(v);
    }
    std::vector<int> expected = frozen;
    for (std::size_t i = 0; i < position; ++i)
      expected.insert(expected.end(), items[i].values.begin(), items[i].values.end());
    if (inTransaction) expected.insert(expected.end(), collected.begin(), collected.end());
    // Which commands are applied, once each; a redo inside a transaction
    // appends after the collected ones, so the order is not compared.
    auto actual = model.Get();
    std::sort(actual.begin(), actual.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(actual, expected) << "step " << step << " op " << op;
    ASSERT_EQ(waitFree(inTransaction ? owner : caller),
              std::make_pair(static_cast<unsigned>(position), static_cast<unsigned>(items.size() - position)))
        << "step " << step;
  }
}

TEST(StackFuzz, SeededStepsMatchTheReplayOfTheUndoSide) { RunSeededFuzz(1); }

TEST(StackFuzzThreads, SeededStepsFromFourThreadsMatchTheReplayOfTheUndoSide) { RunSeededFuzz(4); }

}  // namespace

namespace {

TEST(CommandTransactions, ATransactionCommandKeptPastItsStackRunsNothing) {
  Model model;
  Ptr<Command> kept;
  {
    Stack s;
    AppendParams a{&model, 1, {}, {}};
    s.stack->BeginCommandTransaction();
    s.Do(a);
    s.stack->EndCommandTransaction();
    SOEvent::Subscriptions subs;
    subs += s.stack->SubscribeEvent_OnBeforeCommand([&](StackCommandActionType, Command* c, Task*) {
      if (!kept) kept = c;
    });
    s.stack->Undo();
    s.stack->Redo();
  }
  ASSERT_TRUE(kept);
  Task* raw = nullptr;
  ASSERT_EQ(kept->GetCommandTask(CommandTaskUndo, &raw), 0);
  auto task = Ptr<Task>::Attach(raw);
  auto* controller = reinterpret_cast<TaskController*>(&model);
  EXPECT_EQ(FailureOf([&] { task->Execute(controller); }).code, 2);
  EXPECT_EQ(model.Get(), (std::vector<int>{1}));
}

}  // namespace

namespace {

TEST(CommandStack, ThrowingSubscribersEndTheStepAndLeaveTheStackFree) {
  Model model;
  Stack s;
  std::atomic<int> mode{0};  // 1: before-event throws, 2: after-event throws
  SOEvent::Subscriptions subs;
  subs += s.stack->SubscribeEvent_OnBeforeCommand([&](StackCommandActionType, Command*, Task*) {
    if (mode == 1) throw ServiceObjectException(4, L"before broke", "OnBeforeCommand");
  });
  subs += s.stack->SubscribeEvent_OnAfterCommand([&](StackCommandActionType, Command*, Task*) {
    if (mode == 2) throw std::runtime_error("after broke");
  });
  AppendParams a{&model, 1, {}, {}};
  mode = 1;
  EXPECT_EQ(FailureOf([&] { s.Do(a); }).code, 4);
  EXPECT_TRUE(model.Get().empty());
  EXPECT_EQ(s.Size(), std::make_pair(0u, 0u));
  // On the pool: the step is recorded before the after-event, and the stack
  // is free once the run has ended.
  mode = 2;
  Future* raw = nullptr;
  s.stack->DoAsync(AppendAtom(), &a, &raw);
  EXPECT_EQ(Ptr<Future>::Attach(raw)->Wait(), 0);
  mode = 0;
  for (;;) {
    try {
      EXPECT_EQ(s.Size(), std::make_pair(1u, 0u));
      break;
    } catch (const ServiceObjectException&) {
      std::this_thread::yield();
    }
  }
  EXPECT_EQ(model.Get(), (std::vector<int>{1}));
}

}  // namespace
