// The frame of an undoable command of a logic module: a class X with
//   int Do(TaskController*);  int Undo(TaskController*);
// and a constructor from the commands manager's block becomes a `Command`
// service object that hands out a new task for either member.
//
//   class MyCommand : public BLBasicCommandImpl<MyCommand> {
//    public:
//     explicit MyCommand(const CommandParams* params);
//     int Do(TaskController*);
//     int Undo(TaskController*);
//   };
//   ORLO_AUTOREG_COMMAND(MyCommand, "MyCommand");
#pragma once

#include <cstdint>
#include <utility>

#include "bl/AutoReg.h"
#include "commands-manager/Command.h"
#include "commands-manager/CommandsManager.h"
#include "service-common/so_result.h"
#include "service-common/task.h"

template <class X>
class BLBasicCommandImpl : public SOImpl::CppCommandBase<X> {
 public:
  // The block is copied whole; its record pointer is for the constructor
  // only, the sender owns the record.
  explicit BLBasicCommandImpl(const CommandParams* params) : params_(params ? *params : CommandParams{}) {}

  int32_t GetUniqueCommandID(unsigned int* id) {
    if (!id) return SOResult::kInvalidArgument;
    *id = params_.uniqueId;
    return SOResult::kOk;
  }
  int32_t GetCommandName(unsigned int* name) {
    if (!name) return SOResult::kInvalidArgument;
    *name = params_.commandAtom;
    return SOResult::kOk;
  }
  // The task does not hold the command: whoever runs it (the command stack)
  // keeps the command alive meanwhile.
  int32_t GetCommandTask(CommandTaskType type, Task** task) {
    if (!task) return SOResult::kInvalidArgument;
    X* self = static_cast<X*>(this);
    TaskImpl::Body body;
    if (type == CommandTaskDo)
      body = [self](TaskController* controller) { return self->Do(controller); };
    else if (type == CommandTaskUndo)
      body = [self](TaskController* controller) { return self->Undo(controller); };
    else
      return SOResult::kNotPresent;
    *task = static_cast<Task*>(TaskImpl::CreateInstance(std::move(body)).Detach());
    return SOResult::kOk;
  }

 protected:
  const CommandParams& Params() const { return params_; }

 private:
  CommandParams params_;
};

namespace _AutoReg_Command {
template <class C>
SODetails::BasicServiceObjectPtr<CommandFactory> MakeFactory() {
  auto made = Factory<C>::CreateInstance();
  return SODetails::BasicServiceObjectPtr<CommandFactory>::Attach(static_cast<CommandFactory*>(made.Detach()));
}
}  // namespace _AutoReg_Command

// The static item that puts the command's factory on the module's command
// list under its name.
#define ORLO_AUTOREG_COMMAND(CommandClass, NameLiteral) \
  ORLO_AUTOREG_ITEM(_AutoReg_Command, CommandClass, NameLiteral, ::_AutoReg_Command::MakeFactory<CommandClass>())
