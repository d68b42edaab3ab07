// One undoable change: a command hands out the task that does it and the
// task that undoes it.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"
#include "service-common/task.h"

enum CommandTaskType : uint32_t {
  CommandTaskDo = 0,
  CommandTaskUndo = 1,
};

// Built by the commands manager for one creation; valid during the factory
// call only: a command copies what it needs.
struct CommandParams {
  uint32_t uniqueId;
  uint32_t commandAtom;
  void* params;  // the caller's own record, passed through unchanged
};

SO_INTERFACE_BEGIN(Command)
  SO_METHOD(0, GetUniqueCommandID, (unsigned int*))
  SO_METHOD(1, GetCommandName, (unsigned int*))
  // A new task each call; 1 for a type other than do and undo.
  SO_METHOD(2, GetCommandTask, (CommandTaskType, Task**))
SO_INTERFACE_END(Command)

SO_CHECK_METHOD_POSITION(Command, GetUniqueCommandID, 0);
SO_CHECK_METHOD_POSITION(Command, GetCommandName, 1);
SO_CHECK_METHOD_POSITION(Command, GetCommandTask, 2);
