// The task "CheckUpdatesTask": asks "UpdaterProxy" whether an update is
// available and hands the answer back as its result, one bool.
#pragma once

#include "task/BLTaskBasic.h"

class UpdateAvailableHolder : public SOImpl::CppResultHolderBase<UpdateAvailableHolder> {
 public:
  explicit UpdateAvailableHolder(bool available) : available_(available) {}
  int32_t GetResult(void* buffer);

 private:
  bool available_;
};

class CheckUpdatesImpl : public BLTaskBasic<CheckUpdatesImpl> {
 public:
  // The creation parameters are not read.
  explicit CheckUpdatesImpl(void*) {}
  int32_t ExecuteTask(TaskController* controller);
};
