#include "InitForms.h"

#include "bl/AutoReg.h"
#include "bl/BLService.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"

namespace {

template <class R>
void Apply(bool from, bool to) {
  using Item = _AutoReg::FactoryItem<R>;
  _AutoReg::Runtime<R>::_Do(to ? &Item::Register : &Item::Unregister, from, to);
}

// Tasks, commands, tools, selections; each list keeps its own applied state,
// so a second call in the same direction enters or removes nothing. The
// module registers no tasks.
void ApplyLists(bool from, bool to) {
  Apply<_AutoReg_Command::Registrator>(from, to);
  Apply<_AutoReg_BLInputHandler::Registrator>(from, to);
  Apply<_AutoReg_BLSelection::Registrator>(from, to);
}

SODetails::BasicServiceObjectPtr<BLService> Hub() {
  int result = 0;
  unsigned extra = 0;
  SP::ServiceObjectPtr object = SP::GetService_NoThrow(_AutoReg_Hub::HubAtom(), &result, &extra);
  return SODetails::BasicServiceObjectPtr<BLService>(static_cast<BLService*>(object.get()));
}

}  // namespace

int32_t BLFieldsPluginInitServiceImpl::Init() {
  ApplyLists(false, true);
  const auto hub = Hub();
  if (!hub) return SOResult::kFailed;
  hub->InitSharedEditModules();
  return SOResult::kOk;
}

int32_t BLFieldsPluginInitServiceImpl::DeInit() {
  ApplyLists(true, false);
  const auto hub = Hub();
  if (!hub) return SOResult::kFailed;
  hub->DoneSharedEditModules();
  return SOResult::kOk;
}
