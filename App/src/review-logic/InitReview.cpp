#include "InitReview.h"

#include "StampFolders.h"
#include "bl/AutoReg.h"
#include "bl/BLService.h"
#include "service-common/ServiceProviderClient.h"

namespace {

template <class R>
void Apply(bool from, bool to) {
  using Item = _AutoReg::FactoryItem<R>;
  _AutoReg::Runtime<R>::_Do(to ? &Item::Register : &Item::Unregister, from, to);
}

// The module registers no tasks; each list keeps its own applied state, so
// a second call in the same direction enters or removes nothing.
void ApplyLists(bool from, bool to) {
  Apply<_AutoReg_Command::Registrator>(from, to);
  Apply<_AutoReg_BLInputHandler::Registrator>(from, to);
  Apply<_AutoReg_BLSelection::Registrator>(from, to);
}

SODetails::BasicServiceObjectPtr<BLService> Hub() {
  SP::ServiceObjectPtr object = SP::GetService(_AutoReg_Hub::HubAtom());
  return SODetails::BasicServiceObjectPtr<BLService>(static_cast<BLService*>(object.get()));
}

}  // namespace

int32_t BLInitReviewServiceImpl::Init() {
  review::CreateStampDir();
  ApplyLists(false, true);
  const auto hub = Hub();
  if (!hub) return SOResult::kFailed;
  hub->InitSharedEditModules();
  return SOResult::kOk;
}

int32_t BLInitReviewServiceImpl::DeInit() {
  const auto hub = Hub();
  if (!hub) return SOResult::kFailed;
  hub->DoneSharedEditModules();
  ApplyLists(true, false);
  return SOResult::kOk;
}
