/*
 * Switches the module's registration lists and its widget editing on and off in the shared hub
 * service. Init applies the lists first, then looks up the hub, starts the shared edit modules and
 * registers the widget factory with the annotation edit service. DeInit withdraws the lists, then
 * the factory, and only then ends the shared modules. Without a hub either call returns kFailed,
 * though the lists have already been switched by then.
 */
#include "InitForms.h"

#include "WidgetEditSelection.h"
#include "bl/AnnotEditService.h"

#include "bl/AutoReg.h"
#include "bl/BLService.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"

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

// The result codes are not looked at: a service that could not be had shows as a null pointer,
// which Init and DeInit test.
SODetails::BasicServiceObjectPtr<BLService> Hub() {
  int result = 0;
  unsigned extra = 0;
  SP::ServiceObjectPtr object = SP::GetService_NoThrow(_AutoReg_Hub::HubAtom(), &result, &extra);
  return SODetails::BasicServiceObjectPtr<BLService>(static_cast<BLService*>(object.get()));
}

const uint32_t kWidgetSubtype = [] {
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString("Widget", &atom);
  return atom;
}();

SODetails::BasicServiceObjectPtr<BLAnnotEditService> AnnotEditService(BLService& hub) {
  BLAnnotEditService* raw = nullptr;
  hub.GetAnnotEditService(&raw);
  return SODetails::BasicServiceObjectPtr<BLAnnotEditService>::Attach(raw);
}

}  // namespace

int32_t BLFieldsPluginInitServiceImpl::Init() {
  ApplyLists(false, true);
  const auto hub = Hub();
  if (!hub) return SOResult::kFailed;
  hub->InitSharedEditModules();
  RegisterWidgetFactory(*hub);
  return SOResult::kOk;
}

int32_t BLFieldsPluginInitServiceImpl::DeInit() {
  ApplyLists(true, false);
  const auto hub = Hub();
  if (!hub) return SOResult::kFailed;
  UnregisterWidgetFactory(*hub);
  hub->DoneSharedEditModules();
  return SOResult::kOk;
}

// A second Init keeps the factory it registered.
void BLFieldsPluginInitServiceImpl::RegisterWidgetFactory(BLService& hub) {
  const auto service = AnnotEditService(hub);
  if (!service) return;
  if (!widgetFactory_) widgetFactory_ = CreateWidgetEditSelectFactory();
  service->RegisterFactory(kWidgetSubtype, widgetFactory_.get());
}

// A null factory means nothing is registered, so a repeated DeInit does nothing here. The pointer
// is dropped even when the edit service is gone, and the next Init then creates a new factory.
void BLFieldsPluginInitServiceImpl::UnregisterWidgetFactory(BLService& hub) {
  if (!widgetFactory_) return;
  if (const auto service = AnnotEditService(hub)) service->UnregisterFactory(kWidgetSubtype, widgetFactory_.get());
  widgetFactory_ = nullptr;
}
