#include "Registries.h"

#include "bl/AutoReg.h"
#include "logger/Logger.h"

namespace controller_logic {

namespace {

uint32_t CleaningUpAtom() {
  static const uint32_t atom = AtomOf("AppIsCleaningUp");
  return atom;
}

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

}  // namespace

std::unique_ptr<ns::DirectResponder<>> CleaningUpResponder(std::function<void()> clear) {
  if (CleaningUpAtom() == kNoAtom) return nullptr;
  try {
    return std::make_unique<ns::DirectResponder<>>(
        CleaningUpAtom(),
        [clear = std::move(clear)](SODetails::BasicServiceObjectPtr<ServiceObject>, void*, bool*) { clear(); });
  } catch (const ServiceObjectException& e) {
    ORLO_LOG(2) << L"A registry of the controller logic cannot listen for the clean-up: " << e.GetMessage();
    return nullptr;
  }
}

void ApplyCommandList() {
  using Item = _AutoReg::FactoryItem<_AutoReg_Command::Registrator>;
  _AutoReg::Runtime<_AutoReg_Command::Registrator>::_Do(&Item::Register, false, true);
}

BLInputServiceImpl::BLInputServiceImpl() {
  responder_ = CleaningUpResponder([this] { table_.Clear(); });
  ApplyCommandList();
  ApplyOwnList<_AutoReg_BLInputHandler::Registrator>(
      [this](uint32_t atom, BLInputHandlerFactory* factory) { return RegisterInputHandlerFactory(atom, factory); });
}

BLInputServiceImpl::~BLInputServiceImpl() {
  responder_.reset();
  table_.Clear();
}

int32_t BLInputServiceImpl::RegisterInputHandlerFactory(uint32_t tool, BLInputHandlerFactory* factory) {
  return table_.Register(tool, factory);
}

int32_t BLInputServiceImpl::UnregisterInputHandlerFactory(uint32_t tool) { return table_.Unregister(tool); }

int32_t BLInputServiceImpl::CreateInputHandler(uint32_t tool, BLInputHandler** out) {
  if (!out) return SOResult::kInvalidArgument;
  auto factory = table_.Find(tool);
  // The factory's own code is not passed on; its stored failure is raised
  // by its client wrapper.
  if (factory) factory->CreateInputHandler(out);
  return SOResult::kOk;
}

BLSelectionServiceImpl::BLSelectionServiceImpl() {
  responder_ = CleaningUpResponder([this] { table_.Clear(); });
  ApplyOwnList<_AutoReg_BLSelection::Registrator>(
      [this](uint32_t atom, BLSelectionFactory* factory) { return RegisterSelectionFactory(atom, factory); });
}

BLSelectionServiceImpl::~BLSelectionServiceImpl() {
  table_.Clear();
  responder_.reset();
}

int32_t BLSelectionServiceImpl::RegisterSelectionFactory(uint32_t type, BLSelectionFactory* factory) {
  return table_.Register(type, factory);
}

int32_t BLSelectionServiceImpl::UnregisterSelectionFactory(uint32_t type) { return table_.Unregister(type); }

int32_t BLSelectionServiceImpl::CreateSelection(uint32_t type, BLSelection** out) {
  if (!out) return SOResult::kInvalidArgument;
  auto factory = table_.Find(type);
  if (factory) factory->CreateSelection(out);
  return SOResult::kOk;
}

}  // namespace controller_logic
