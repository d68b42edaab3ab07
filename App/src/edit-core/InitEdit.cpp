#include "InitEdit.h"

#include "bl/AutoReg.h"
#include "service-common/ServiceProvider.h"

namespace {

constexpr const char* kModule = "edit-core.so";
constexpr const char* kInstancing = "single";
constexpr int kForceLoad = 0;

// Registered in this order, each under its own name as class name.
constexpr const char* kServices[] = {"BLCompositeEditObjectFactory", "EditCoreObjectPickerFactory",
                                     "EditCoreService", "BLAnnotEditService"};

template <class R>
void Apply(bool from, bool to) {
  using Item = _AutoReg::FactoryItem<R>;
  _AutoReg::Runtime<R>::_Do(to ? &Item::Register : &Item::Unregister, from, to);
}

// Tasks, commands, tools, selections. A failing registration leaves its
// list and every later one unregistered; what was entered stays, and the
// next call enters only the rest.
void ApplyLists(bool from, bool to) {
  Apply<_AutoReg_Task::Registrator>(from, to);
  Apply<_AutoReg_Command::Registrator>(from, to);
  Apply<_AutoReg_BLInputHandler::Registrator>(from, to);
  Apply<_AutoReg_BLSelection::Registrator>(from, to);
}

}  // namespace

int32_t BLInitEditServiceImpl::Init() {
  if (initialised_) return SOResult::kOk;
  ApplyLists(false, true);
  for (const char* service : kServices) ServiceProviderRegService(service, service, kModule, kInstancing, kForceLoad);
  initialised_ = true;
  return SOResult::kOk;
}

int32_t BLInitEditServiceImpl::DeInit() {
  if (!initialised_) return SOResult::kOk;
  ApplyLists(true, false);
  for (const char* service : kServices) ServiceProviderUnregService(service, service, kModule, kInstancing);
  initialised_ = false;
  return SOResult::kOk;
}
