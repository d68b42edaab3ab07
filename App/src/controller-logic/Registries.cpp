#include "Registries.h"

#include "bl/AutoReg.h"
#include "logger/Logger.h"

namespace controller_logic {

namespace {

// Enters every item of this module's list of kind R that is not entered yet
// into `enter`, once per process: a second instance of a service finds the
// list applied. An item that is refused stays unregistered.
template <class R, class Enter>
void ApplyOwnList(Enter&& enter) {
  auto& list = _AutoReg::FactoriesList<R>::Instance();
  if (list.registered) return;
  for (auto* item = list.head; item; item = item->next) {
    if (item->registered) continue;
    const uint32_t atom = item->GetID();
    auto factory = item->factory;
    item->registered = enter(atom, factory.get()) == SOResult::kOk;
  }
  list.registered = true;
}

// The services' answers: the atom kNoAtom names nothing, and a second
// factory for an atom is refused with 1 while the first stays.
template <class F>
int32_t Register(SODetails::FactoryTable<F>& table, uint32_t atom, F* factory) {
  if (atom == kNoAtom) return SOResult::kInvalidArgument;
  const int32_t rc = table.Register(atom, factory);
  return rc == SOResult::kAlreadyPresent ? SOResult::kNotPresent : rc;
}

}  // namespace

void ApplyCommandList() {
  using Item = _AutoReg::FactoryItem<_AutoReg_Command::Registrator>;
  _AutoReg::Runtime<_AutoReg_Command::Registrator>::_Do(&Item::Register, false, true);
}

BLInputServiceImpl::BLInputServiceImpl() {
  table_.ClearOnCleanUp(L"The input service");
  ApplyCommandList();
  ApplyOwnList<_AutoReg_BLInputHandler::Registrator>(
      [this](uint32_t atom, BLInputHandlerFactory* factory) { return RegisterInputHandlerFactory(atom, factory); });
}

BLInputServiceImpl::~BLInputServiceImpl() = default;

int32_t BLInputServiceImpl::RegisterInputHandlerFactory(uint32_t tool, BLInputHandlerFactory* factory) {
  return Register(table_, tool, factory);
}

int32_t BLInputServiceImpl::UnregisterInputHandlerFactory(uint32_t tool) {
  return tool == kNoAtom ? SOResult::kInvalidArgument : table_.Unregister(tool);
}

int32_t BLInputServiceImpl::CreateInputHandler(uint32_t tool, BLInputHandler** out) {
  if (!out) return SOResult::kInvalidArgument;
  auto factory = table_.Find(tool);
  // The factory's own code is not passed on; its stored failure is raised
  // by its client wrapper.
  if (factory) factory->CreateInputHandler(out);
  return SOResult::kOk;
}

BLSelectionServiceImpl::BLSelectionServiceImpl() {
  table_.ClearOnCleanUp(L"The selection service");
  ApplyOwnList<_AutoReg_BLSelection::Registrator>(
      [this](uint32_t atom, BLSelectionFactory* factory) { return RegisterSelectionFactory(atom, factory); });
}

BLSelectionServiceImpl::~BLSelectionServiceImpl() = default;

int32_t BLSelectionServiceImpl::RegisterSelectionFactory(uint32_t type, BLSelectionFactory* factory) {
  return Register(table_, type, factory);
}

int32_t BLSelectionServiceImpl::UnregisterSelectionFactory(uint32_t type) {
  return type == kNoAtom ? SOResult::kInvalidArgument : table_.Unregister(type);
}

int32_t BLSelectionServiceImpl::CreateSelection(uint32_t type, BLSelection** out) {
  if (!out) return SOResult::kInvalidArgument;
  auto factory = table_.Find(type);
  if (factory) factory->CreateSelection(out);
  return SOResult::kOk;
}

}  // namespace controller_logic
