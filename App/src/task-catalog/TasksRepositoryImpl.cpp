#include "TasksRepositoryImpl.h"

#include "logger/Logger.h"
#include "support-proxy/atoms.h"

namespace task_catalog {

namespace {

constexpr const char* kRepositoryFile = __FILE__;

uint32_t CleaningUpAtom() {
  static const uint32_t atom = [] {
    uint32_t a = SL::kNoAtom;
    SLGetAtomFromString("AppIsCleaningUp", &a);
    return a;
  }();
  return atom;
}

}  // namespace

TasksRepositoryImpl::TasksRepositoryImpl() {
  if (CleaningUpAtom() == SL::kNoAtom) return;
  try {
    responder_ = std::make_unique<ns::DirectResponder<>>(
        CleaningUpAtom(), [this](SODetails::BasicServiceObjectPtr<ServiceObject>, void*, bool*) { Cleanup(); });
  } catch (const ServiceObjectException& e) {
    ORLO_LOG(2) << L"Tasks repository cannot listen for the clean-up: " << e.GetMessage();
  }
}

void TasksRepositoryImpl::RegisterTaskFactory(uint32_t atom, TaskFactory* factory) {
  std::lock_guard lock(lock_);
  if (factories_.count(atom))
    throw ServiceObjectException(SOResult::kAlreadyPresent, L"Task factory already exists", "RegisterTaskFactory",
                                 kRepositoryFile, __LINE__);
  factories_.emplace(atom, SODetails::BasicServiceObjectPtr<TaskFactory>(factory));
}

void TasksRepositoryImpl::UnRegisterTaskFactory(uint32_t atom) {
  SODetails::BasicServiceObjectPtr<TaskFactory> gone;
  std::lock_guard lock(lock_);
  auto it = factories_.find(atom);
  if (it == factories_.end()) return;
  // Released after the map is consistent again: its end may call back.
  gone = std::move(it->second);
  factories_.erase(it);
}

SODetails::BasicServiceObjectPtr<Task> TasksRepositoryImpl::CreateTask(uint32_t atom, void* params) {
  std::lock_guard lock(lock_);
  return MakeTask(atom, params);
}

SODetails::BasicServiceObjectPtr<Task> TasksRepositoryImpl::MakeTask(uint32_t atom, void* params) {
  std::lock_guard lock(lock_);
  auto it = factories_.find(atom);
  if (it == factories_.end())
    throw ServiceObjectException(SOResult::kNotFound, L"Task not found", "CreateTask", kRepositoryFile, __LINE__);
  // The factory may unregister itself while it runs: it is kept until it returns.
  SODetails::BasicServiceObjectPtr<TaskFactory> factory = it->second;
  Task* raw = nullptr;
  factory->CreateTask(atom, params, &raw);
  auto task = SODetails::BasicServiceObjectPtr<Task>::Attach(raw);
  if (!task)
    throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "CreateTask", kRepositoryFile, __LINE__);
  return task;
}

void TasksRepositoryImpl::Cleanup() {
  std::map<uint32_t, SODetails::BasicServiceObjectPtr<TaskFactory>> gone;
  std::lock_guard lock(lock_);
  gone.swap(factories_);
}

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
