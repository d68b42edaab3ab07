#include "TasksRepositoryImpl.h"

#include "logger/Logger.h"
#include "support-proxy/atoms.h"

namespace task_catalog {

namespace {

constexpr const char* kRepositoryFile = __FILE__;

}  // namespace

TasksRepositoryImpl::TasksRepositoryImpl() { factories_.ClearOnCleanUp(L"Tasks repository"); }

void TasksRepositoryImpl::RegisterTaskFactory(uint32_t atom, TaskFactory* factory) {
  if (factories_.Register(atom, factory) == SOResult::kAlreadyPresent)
    throw ServiceObjectException(SOResult::kAlreadyPresent, L"Task factory already exists", "RegisterTaskFactory",
                                 kRepositoryFile, __LINE__);
}

void TasksRepositoryImpl::UnRegisterTaskFactory(uint32_t atom) { factories_.Unregister(atom); }

SODetails::BasicServiceObjectPtr<Task> TasksRepositoryImpl::CreateTask(uint32_t atom, void* params) {
  std::lock_guard lock(lock_);
  return MakeTask(atom, params);
}

SODetails::BasicServiceObjectPtr<Task> TasksRepositoryImpl::MakeTask(uint32_t atom, void* params) {
  std::lock_guard lock(lock_);
  // The factory may unregister itself while it runs: it is kept until it returns.
  const SODetails::BasicServiceObjectPtr<TaskFactory> factory = factories_.Find(atom);
  if (!factory)
    throw ServiceObjectException(SOResult::kNotFound, L"Task not found", "CreateTask", kRepositoryFile, __LINE__);
  Task* raw = nullptr;
  factory->CreateTask(atom, params, &raw);
  auto task = SODetails::BasicServiceObjectPtr<Task>::Attach(raw);
  if (!task)
    throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "CreateTask", kRepositoryFile, __LINE__);
  return task;
}

void TasksRepositoryImpl::Cleanup() { factories_.Clear(); }

TasksRepositoryServiceObject::TasksRepositoryServiceObject() : impl_(std::make_shared<TasksRepositoryImpl>()) {}

int32_t TasksRepositoryServiceObject::RegisterTaskFactory(uint32_t atom, TaskFactory* factory) {
  if (!factory) return SOResult::kInvalidArgument;
  impl_->RegisterTaskFactory(atom, factory);
  return SOResult::kOk;
}

int32_t TasksRepositoryServiceObject::UnRegisterTaskFactory(uint32_t atom) {
  impl_->UnRegisterTaskFactory(atom);
  return SOResult::kOk;
}

int32_t TasksRepositoryServiceObject::CreateTask(uint32_t atom, void* params, Task** task) {
  if (!params || !task) return SOResult::kInvalidArgument;
  *task = impl_->CreateTask(atom, params).Detach();
  return SOResult::kOk;
}

}  // namespace task_catalog
