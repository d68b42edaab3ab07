// Tasks by name: the factories that create them.
#pragma once

#include "service-common/so_declare.h"
#include "service-common/task.h"

SO_INTERFACE_BEGIN(TaskFactory)
SO_METHOD(0, CreateTask, (uint32_t, void*, Task**))
SO_INTERFACE_END(TaskFactory)

SO_INTERFACE_BEGIN(TasksRepository)
SO_METHOD(0, RegisterTaskFactory, (uint32_t, TaskFactory*))
SO_METHOD(1, UnRegisterTaskFactory, (uint32_t))
SO_METHOD(2, CreateTask, (uint32_t, void*, Task**))
SO_INTERFACE_END(TasksRepository)

SO_CHECK_METHOD_POSITION(TaskFactory, CreateTask, 0);
SO_CHECK_METHOD_POSITION(TasksRepository, RegisterTaskFactory, 0);
SO_CHECK_METHOD_POSITION(TasksRepository, UnRegisterTaskFactory, 1);
SO_CHECK_METHOD_POSITION(TasksRepository, CreateTask, 2);
