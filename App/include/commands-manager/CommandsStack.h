// A document's undo history, and the gate through which its commands and
// the tasks that work on it pass one at a time.
#pragma once

#include <cstdint>

#include "commands-manager/Command.h"
#include "service-common/so_declare.h"
#include "service-common/task.h"
#include "task/Future.h"
#include "task/TaskController.h"

// Declares the interface through which commands are done, undone and redone and tasks are run. Do
// and ExecuteTask take a number and an untyped argument, while Execute takes a Task object; each
// of the three has a form that hands back a Future and another that also takes a
// CompletionHandler. The events around a command pass one of these action values, so one handler
// can serve do, undo and redo. The checks at the end tie the declaration order to fixed positions.
enum StackCommandActionType : uint32_t {
  StackCommandDo = 0,
  StackCommandUndo = 1,
  StackCommandRedo = 2,
};

// The first number in an entry counts declarations, not positions: the two agree up to 16 and part
// after the first event. BeginCommandTransaction and EndCommandTransaction carry no token, so the
// caller has to pair them.
SO_INTERFACE_BEGIN(CommandsStack)
  SO_METHOD(0, Do, (uint32_t, void*, ResultHolder**))
  SO_METHOD(1, DoAsync, (uint32_t, void*, Future**))
  SO_METHOD(2, DoAsyncEx, (uint32_t, void*, CompletionHandler*, Future**))
  SO_METHOD(3, BeginCommandTransaction, ())
  SO_METHOD(4, EndCommandTransaction, ())
  SO_METHOD(5, Undo, ())
  SO_METHOD(6, Redo, ())
  SO_METHOD(7, ExecuteTask, (uint32_t, void*, ResultHolder**))
  SO_METHOD(8, ExecuteTaskAsync, (uint32_t, void*, Future**))
  SO_METHOD(9, ExecuteTaskAsyncWithCompletionHandler, (uint32_t, void*, CompletionHandler*, Future**))
  SO_METHOD(10, Execute, (Task*))
  SO_METHOD(11, ExecuteAsync, (Task*, Future**))
  SO_METHOD(12, ExecuteAsyncEx, (Task*, CompletionHandler*, Future**))
  SO_METHOD(13, Clear, ())
  SO_METHOD(14, GetExecuteNotification, (ExecuteNotification**))
  SO_METHOD(15, GetProgressNotification, (ProgressNotification**))
  SO_EVENT(16, OnBeforeCommand, (StackCommandActionType, Command*, Task*))
  SO_EVENT(17, OnAfterCommand, (StackCommandActionType, Command*, Task*))
  SO_EVENT(18, OnSizeChanged, (unsigned int, unsigned int))
  SO_METHOD(19, GetStackSize, (unsigned int*, unsigned int*))
SO_INTERFACE_END(CommandsStack)

SO_CHECK_METHOD_POSITION(CommandsStack, Do, 0);
SO_CHECK_METHOD_POSITION(CommandsStack, DoAsync, 1);
SO_CHECK_METHOD_POSITION(CommandsStack, DoAsyncEx, 2);
SO_CHECK_METHOD_POSITION(CommandsStack, BeginCommandTransaction, 3);
SO_CHECK_METHOD_POSITION(CommandsStack, EndCommandTransaction, 4);
SO_CHECK_METHOD_POSITION(CommandsStack, Undo, 5);
SO_CHECK_METHOD_POSITION(CommandsStack, Redo, 6);
SO_CHECK_METHOD_POSITION(CommandsStack, ExecuteTask, 7);
SO_CHECK_METHOD_POSITION(CommandsStack, ExecuteTaskAsync, 8);
SO_CHECK_METHOD_POSITION(CommandsStack, ExecuteTaskAsyncWithCompletionHandler, 9);
SO_CHECK_METHOD_POSITION(CommandsStack, Execute, 10);
SO_CHECK_METHOD_POSITION(CommandsStack, ExecuteAsync, 11);
SO_CHECK_METHOD_POSITION(CommandsStack, ExecuteAsyncEx, 12);
SO_CHECK_METHOD_POSITION(CommandsStack, Clear, 13);
SO_CHECK_METHOD_POSITION(CommandsStack, GetExecuteNotification, 14);
SO_CHECK_METHOD_POSITION(CommandsStack, GetProgressNotification, 15);
SO_CHECK_EVENT_POSITION(CommandsStack, OnBeforeCommand, 16);
// An event takes up three positions where a method takes one: OnBeforeCommand starts at 16, so
// this one starts at 16 + 3 = 19 although it is declared as number 17.
SO_CHECK_EVENT_POSITION(CommandsStack, OnAfterCommand, 19);
SO_CHECK_EVENT_POSITION(CommandsStack, OnSizeChanged, 22);
// Three events from 16 on fill 16 to 24, which puts this method, declared as 19, at 25.
SO_CHECK_METHOD_POSITION(CommandsStack, GetStackSize, 25);
