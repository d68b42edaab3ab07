// The tasks that a command frame hands out: what a caller reads back after
// each way a run can go, over a body that counts its runs.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bl/BasicCommandImpl.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

TaskController* const kController = reinterpret_cast<TaskController*>(0x10);

// What the counting command's Do does on a run.
struct Behaviour {
  int answer = 0;
  bool throwNested = false;
};

class CountingCommand : public BLBasicCommandImpl<CountingCommand> {
 public:
  CountingCommand(const CommandParams* params, Behaviour* behaviour, int* runs)
      : BLBasicCommandImpl(params), behaviour_(behaviour), runs_(runs) {}

  int Do(TaskController*) {
    ++*runs_;
    if (behaviour_->throwNested) {
      // The innermost record is what the task keeps, two levels down.
      static ServiceObjectException innermost(21, L"disk full", "Write", "writer.cpp", 8);
      static ServiceObjectException middle(4, L"write failed", "Save", "saver.cpp", 9, &innermost);
      throw ServiceObjectException(2, L"save failed", "Do", "cmd.cpp", 10, &middle);
    }
    return behaviour_->answer;
  }
  int Undo(TaskController*) {
    --*runs_;
    return 0;
  }

 private:
  Behaviour* behaviour_;
  int* runs_;
};

Ptr<Command> MakeCommand(const CommandParams* params, Behaviour* behaviour, int* runs) {
  return Ptr<Command>::Attach(
      static_cast<Command*>(CountingCommand::CreateInstance(params, behaviour, runs).Detach()));
}

Ptr<Task> TaskOf(const Ptr<Command>& command, CommandTaskType type) {
  Task* raw = nullptr;
  EXPECT_EQ(command->GetCommandTask(type, &raw), SOResult::kOk);
  return Ptr<Task>::Attach(raw);
}

// The code an interface call throws, or nothing when it returns.
std::optional<int32_t> Thrown(const std::function<void()>& call, std::string* function = nullptr,
                              std::wstring* message = nullptr) {
  try {
    call();
  } catch (const ServiceObjectException& e) {
    if (function) *function = e.GetFunction();
    if (message) *message = e.GetMessage();
    return e.GetCode();
  }
  return std::nullopt;
}

unsigned CodeOf(const Ptr<Task>& task) {
  unsigned code = 0;
  task->GetErrorCode(&code);
  return code;
}

struct Case {
  const char* name;
  Behaviour behaviour;
  bool cancelFirst;
  bool execute;
  int runs;                       // runs of Do after the execution
  std::optional<int32_t> thrownByExecute;  // the innermost code
  unsigned codeAfterRun;
  std::optional<int32_t> thrownByResultHolder;  // nothing: it succeeds
  unsigned codeAfterResultHolder;
  const wchar_t* message;  // kept by the task, read through HasError
};

TEST(CommandTask, EachWayARunEndsReadsBackAsItShould) {
  const std::vector<Case> cases = {
      {"never run", {}, false, false, 0, std::nullopt, TaskCodes::kNotCompleted, TaskCodes::kNotCompleted,
       TaskCodes::kNotCompleted, L""},
      {"cancelled, then its holder collected", {}, true, true, 0, TaskCodes::kCancelled, TaskCodes::kCancelled, std::nullopt,
       SOResult::kOk, nullptr},
      {"body answering not supported", {1, false}, false, true, 1, std::nullopt, SOResult::kNotPresent, std::nullopt,
       SOResult::kOk, nullptr},
      {"body succeeding", {0, false}, false, true, 1, std::nullopt, SOResult::kOk, std::nullopt, SOResult::kOk, nullptr},
      {"body answering an error", {5, false}, false, true, 1, 5, 5, 5, 5, L""},
      {"two nested errors", {0, true}, false, true, 1, 21, 21, 21, 21, L"disk full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Behaviour behaviour = c.behaviour;
    int runs = 0;
    const CommandParams params{};
    auto command = MakeCommand(&params, &behaviour, &runs);
    auto task = TaskOf(command, CommandTaskDo);
    if (c.cancelFirst) task->Cancel();
    std::optional<int32_t> executeThrew;
    if (c.execute) {
      // Through the interface, as the command stack calls it: every code
      // but 0, 1 and 10 reaches the caller as an exception.
      executeThrew = Thrown([&] { task->Execute(kController); });
    }
    EXPECT_EQ(executeThrew, c.thrownByExecute);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(CodeOf(task), c.codeAfterRun);
    if (c.message) {
      std::wstring message;
      EXPECT_TRUE(Thrown([&] { task->HasError(); }, nullptr, &message).has_value());
      EXPECT_EQ(message, c.message);
    }
    std::string function;
    ResultHolder* holder = reinterpret_cast<ResultHolder*>(0x1);
    EXPECT_EQ(Thrown([&] { task->GetResultHolder(&holder); }, &function), c.thrownByResultHolder);
    if (c.thrownByResultHolder)
      EXPECT_EQ(function, "GetResultHolder");
    else
      EXPECT_EQ(holder, nullptr);  // a run without a holder hands out none
    EXPECT_EQ(CodeOf(task), c.codeAfterResultHolder);
    bool cancelled = true;
    task->IsCanceled(&cancelled);
    EXPECT_EQ(cancelled, c.codeAfterResultHolder == TaskCodes::kCancelled);
  }
}

TEST(CommandTask, EachAskMakesANewTaskAndUnknownTypesGetNone) {
  Behaviour behaviour;
  int runs = 0;
  const CommandParams params{};
  auto command = MakeCommand(&params, &behaviour, &runs);
  Task* unknown = reinterpret_cast<Task*>(0x1);
  EXPECT_EQ(command->_GetCommandTask.slot(command.get(), static_cast<CommandTaskType>(2), &unknown),
            SOResult::kNotPresent);
  EXPECT_EQ(unknown, reinterpret_cast<Task*>(0x1));
  EXPECT_EQ(command->_GetCommandTask.slot(command.get(), CommandTaskDo, nullptr), SOResult::kInvalidArgument);

  // Two tasks over one command: separate outcomes, one shared command.
  auto first = TaskOf(command, CommandTaskDo);
  auto second = TaskOf(command, CommandTaskDo);
  EXPECT_NE(first.get(), second.get());
  second->Cancel();
  EXPECT_EQ(first->Execute(kController), SOResult::kOk);
  EXPECT_EQ(second->_Execute.slot(second.get(), kController), static_cast<int32_t>(TaskCodes::kCancelled));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(CodeOf(first), SOResult::kOk);
  EXPECT_EQ(CodeOf(second), TaskCodes::kCancelled);
  EXPECT_EQ(TaskOf(command, CommandTaskUndo)->Execute(kController), SOResult::kOk);
  EXPECT_EQ(runs, 0);
}

}  // namespace
