#include "InitReview.h"

#include "LineAnnotEditSelection.h"
#include "StampAnnotEditSelection.h"
#include "StampFolders.h"
#include "bl/AnnotEditService.h"
#include "bl/AutoReg.h"
#include "bl/BLService.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"

namespace {

constexpr const char* kModuleFile = "review-logic.so";
constexpr const char* kInstancing = "single";
constexpr int kNoForceLoad = 0;
// Entered in this order, withdrawn in the same order.
constexpr const char* kServices[] = {"BLAnnotService", "BLStampAnnotationStore"};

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
  for (const char* name : kServices) ServiceProviderRegService(name, name, kModuleFile, kInstancing, kNoForceLoad);
  ApplyLists(false, true);
  const auto hub = Hub();
  if (!hub) return SOResult::kFailed;
  hub->InitSharedEditModules();
  RegisterAnnotEditFactories(*hub);
  return SOResult::kOk;
}

int32_t BLInitReviewServiceImpl::DeInit() {
  const auto hub = Hub();
  if (!hub) return SOResult::kFailed;
  UnregisterAnnotEditFactories(*hub);
  hub->DoneSharedEditModules();
  ApplyLists(true, false);
  for (const char* name : kServices) ServiceProviderUnregService(name, name, kModuleFile, kInstancing);
  return SOResult::kOk;
}

namespace {

const uint32_t kLineSubtype = SL::AtomOf("Line");
const uint32_t kStampSubtype = SL::AtomOf("Stamp");

SODetails::BasicServiceObjectPtr<BLAnnotEditService> AnnotEditService(BLService& hub) {
  BLAnnotEditService* raw = nullptr;
  hub.GetAnnotEditService(&raw);
  return SODetails::BasicServiceObjectPtr<BLAnnotEditService>::Attach(raw);
}

}  // namespace

void BLInitReviewServiceImpl::RegisterAnnotEditFactories(BLService& hub) {
  const auto service = AnnotEditService(hub);
  if (!service) return;
  lineFactory_ = CreateLineAnnotEditSelectFactory();
  service->RegisterFactory(kLineSubtype, lineFactory_.get());
  stampFactory_ = CreateStampAnnotEditSelectFactory();
  service->RegisterFactory(kStampSubtype, stampFactory_.get());
}

void BLInitReviewServiceImpl::UnregisterAnnotEditFactories(BLService& hub) {
  const auto service = AnnotEditService(hub);
  if (lineFactory_ && service) service->UnregisterFactory(kLineSubtype, lineFactory_.get());
  lineFactory_ = nullptr;
  if (stampFactory_ && service) service->UnregisterFactory(kStampSubtype, stampFactory_.get());
  stampFactory_ = nullptr;
}
