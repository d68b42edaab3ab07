// Observing an asynchronous run: futures bound to the run's promise, and the
// handler told once the run has ended.
#pragma once

#include "service-common/so_declare.h"
#include "service-common/task.h"

SO_INTERFACE_BEGIN(Future)
  // 0 or 1 after a run that did not fail; a failure (13 for a cancelled
  // task) is raised. No time limit.
  SO_METHOD(0, Wait, ())
  SO_METHOD(1, Cancel, ())
  SO_METHOD(2, GetResult, (void*))
  // Not supported (1): the task's own IsCanceled answers.
  SO_METHOD(3, IsCanceled, (unsigned int*))
SO_INTERFACE_END(Future)

SO_INTERFACE_BEGIN(CompletionHandler)
  SO_METHOD(0, Completed, (Task*))
SO_INTERFACE_END(CompletionHandler)

SO_CHECK_METHOD_POSITION(Future, Wait, 0);
SO_CHECK_METHOD_POSITION(Future, Cancel, 1);
SO_CHECK_METHOD_POSITION(Future, GetResult, 2);
SO_CHECK_METHOD_POSITION(Future, IsCanceled, 3);
SO_CHECK_METHOD_POSITION(CompletionHandler, Completed, 0);
