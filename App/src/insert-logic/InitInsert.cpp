// "BLInitInsert": brings the module's tools, selections, service, edit
// hooks, tasks and commands up in that order and takes them down again.
#include "GraphicEditObjectImpl.h"
#include "InsertLogicServiceImpl.h"
#include "bl/AutoReg.h"
#include "bl/BLService.h"
#include "bl/detail/CompositeEditObjectFactory.h"
#include "bl/detail/EditCoreService.h"
#include "bl/detail/EditObjectPickerFactory.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"

namespace insert {

namespace {

constexpr const char* kServiceName = "InsertLogicService";
constexpr const char* kModule = "insert-logic.so";
constexpr const char* kInstancing = "single";
constexpr int kNoForceLoad = 0;

// Building the struct interns each name once, so the lookups and registrations below pass numbers
// and never repeat the strings.
struct Atoms {
  uint32_t transform = AtomOf("Transform");
  uint32_t clipCreate = AtomOf("ClipCreate");
  uint32_t clipEdit = AtomOf("ClipEdit");
  uint32_t imageCrop = AtomOf("ImageCrop");
  uint32_t hub = AtomOf("BLService");
  uint32_t tasks = AtomOf("TasksRepository");
  uint32_t editService = AtomOf("EditCoreService");
  uint32_t picker = AtomOf("EditCoreObjectPickerFactory");
  uint32_t composite = AtomOf("BLCompositeEditObjectFactory");
};
// The function-local static is built by the first call, whichever initialiser or method makes it,
// so no caller can see it half filled.
const Atoms& Names() {
  static const Atoms atoms;
  return atoms;
}
// Makes that first call happen during this unit's static initialisation; the comma operator drops
// the reference and yields true for the constant.
const bool kAtomsInterned = (Names(), true);

// Moves one registrator family between its two states: `to` selects the member function to run, so
// (false, true) registers the family's items and (true, false) unregisters them.
template <class R>
void Apply(bool from, bool to) {
  using Item = _AutoReg::FactoryItem<R>;
  _AutoReg::Runtime<R>::_Do(to ? &Item::Register : &Item::Unregister, from, to);
}

// The cast is unchecked, so `I` must be the interface that the atom's service implements. A
// missing service gives an empty pointer, which callers test before use.
template <class I>
Ptr<I> Lookup(uint32_t atom) {
  return Ptr<I>(static_cast<I*>(SP::GetService(atom).get()));
}

// The hub counts the holders of the shared edit module; this module holds
// it once at most, so that a repeated start cannot keep it up for ever and
// a repeated stop cannot take it from the modules still using it.
bool gHoldsSharedEdit = false;

}  // namespace

// A missing hub ends the start with kFailed before any edit hook, task or command is registered.
int32_t BLInitInsertModuleServiceImpl::Init() {
  Apply<_AutoReg_BLInputHandler::Registrator>(false, true);
  Apply<_AutoReg_BLSelection::Registrator>(false, true);
  ServiceProviderRegService(kServiceName, kServiceName, kModule, kInstancing, kNoForceLoad);
  const auto hub = Lookup<BLService>(Names().hub);
  if (!hub) return SOResult::kFailed;
  // The edit service lives in the shared edit module: up before the hooks.
  if (!gHoldsSharedEdit) {
    // The flag follows the module's hold: Init, Init, DeInit makes one InitSharedEditModules call
    // and one DoneSharedEditModules call.
    hub->InitSharedEditModules();
    gHoldsSharedEdit = true;
  }
  RegisterEditObjects();
  Apply<_AutoReg_Task::Registrator>(false, true);
  Apply<_AutoReg_Command::Registrator>(false, true);
  return SOResult::kOk;
}

int32_t BLInitInsertModuleServiceImpl::DeInit() {
  Apply<_AutoReg_Task::Registrator>(true, false);
  Apply<_AutoReg_Command::Registrator>(true, false);
  // Has to run before the shared edit module is given up below, because it looks up the edit
  // service that lives there.
  UnregisterEditObjects();
  const auto hub = Lookup<BLService>(Names().hub);
  if (!hub) return SOResult::kFailed;
  if (gHoldsSharedEdit) {
    hub->DoneSharedEditModules();
    gHoldsSharedEdit = false;
  }
  ServiceProviderUnregService(kServiceName, kServiceName, kModule, kInstancing);
  Apply<_AutoReg_BLInputHandler::Registrator>(true, false);
  Apply<_AutoReg_BLSelection::Registrator>(true, false);
  return SOResult::kOk;
}

// All three registrations share the "Transform" atom as their key, and UnregisterEditObjects
// removes them by it. The first missing service ends the sequence, and registrations already made
// stay in place.
int32_t BLInitInsertModuleServiceImpl::RegisterEditObjects() {
  const uint32_t type = Names().transform;
  const auto edit = Lookup<EditCoreService>(Names().editService);
  if (!edit) return SOResult::kFailed;
  // The temporary pointer lets go at the end of the statement, so nothing in this module keeps the
  // new object for later.
  edit->RegisterSelectEditObjectService(type, Create_BLSelectEditObjectService_InsertModule().get());
  const auto picker = Lookup<EditCoreObjectPickerFactory>(Names().picker);
  if (!picker) return SOResult::kFailed;
  picker->RegisterFactory(type, CreateBLGraphicsEditObjectFactory().get());
  const auto composite = Lookup<BLCompositeEditObjectFactory>(Names().composite);
  if (!composite) return SOResult::kFailed;
  composite->RegisterFactory(type, CreateBLCompositeEditObjectFactoryItemGraphics().get());
  return SOResult::kOk;
}

// Removal needs the type alone, which is why registration keeps no pointers. It goes in the same
// order as registration and stops at the first missing service.
int32_t BLInitInsertModuleServiceImpl::UnregisterEditObjects() {
  const uint32_t type = Names().transform;
  const auto edit = Lookup<EditCoreService>(Names().editService);
  if (!edit) return SOResult::kFailed;
  edit->UnregisterSelectEditObjectService(type);
  const auto picker = Lookup<EditCoreObjectPickerFactory>(Names().picker);
  if (!picker) return SOResult::kFailed;
  picker->UnregisterFactory(type);
  const auto composite = Lookup<BLCompositeEditObjectFactory>(Names().composite);
  if (!composite) return SOResult::kFailed;
  composite->UnregisterFactory(type);
  return SOResult::kOk;
}

}  // namespace insert
