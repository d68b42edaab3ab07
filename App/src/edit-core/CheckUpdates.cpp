#include "CheckUpdates.h"

#include "bl/AutoReg.h"
#include "bl/detail/UpdaterProxy.h"
#include "service-common/ServiceProviderClient.h"

ORLO_AUTOREG_TASK(CheckUpdatesImpl, "CheckUpdatesTask");

int32_t UpdateAvailableHolder::GetResult(void* buffer) {
  if (!buffer) return SOResult::kInvalidArgument;
  *static_cast<bool*>(buffer) = available_;
  return SOResult::kOk;
}

int32_t CheckUpdatesImpl::ExecuteTask(TaskController* controller) {
  // Not served: the lookup raises the providers' error, which the task keeps.
  SP::ServiceObjectPtr service = SP::GetService("UpdaterProxy");
  bool available = false;
  if (service) static_cast<UpdaterProxy*>(service.get())->IsUpdateAvailable(&available);
  auto made = UpdateAvailableHolder::CreateInstance(available);
  const auto holder = SODetails::BasicServiceObjectPtr<ResultHolder>::Attach(static_cast<ResultHolder*>(made.Detach()));
  controller->SetResult(holder.get());
  return SOResult::kOk;
}
