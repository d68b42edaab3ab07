// Tasks by name: one factory per task atom, dropped all at once when the
// application cleans up.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "service-common/factory_table.h"
#include "service-common/so_declare.h"
#include "task/TasksRepository.h"

namespace task_catalog {

class TasksRepositoryImpl {
 public:
  TasksRepositoryImpl();
  TasksRepositoryImpl(const TasksRepositoryImpl&) = delete;
  TasksRepositoryImpl& operator=(const TasksRepositoryImpl&) = delete;

  // Raises 12 when the atom has a factory already; that one stays.
  void RegisterTaskFactory(uint32_t atom, TaskFactory* factory);
  void UnRegisterTaskFactory(uint32_t atom);
  // A new task with one reference for the caller; raises 8 for an atom
  // without factory and 2 for a factory that made nothing.
  SODetails::BasicServiceObjectPtr<Task> CreateTask(uint32_t atom, void* params);
  void Cleanup();

 private:
  SODetails::BasicServiceObjectPtr<Task> MakeTask(uint32_t atom, void* params);

  // Held while a factory runs: the factory may call back on the same thread.
  std::recursive_mutex lock_;
  SODetails::FactoryTable<TaskFactory> factories_{SODetails::FactoryTable<TaskFactory>::Again::kKeepFirst};
};

class TasksRepositoryServiceObject : public SOImpl::CppTasksRepositoryBase<TasksRepositoryServiceObject> {
 public:
  TasksRepositoryServiceObject();

  int32_t RegisterTaskFactory(uint32_t atom, TaskFactory* factory);
  int32_t UnRegisterTaskFactory(uint32_t atom);
  int32_t CreateTask(uint32_t atom, void* params, Task** task);

 private:
  std::shared_ptr<TasksRepositoryImpl> impl_;
};

}  // namespace task_catalog
