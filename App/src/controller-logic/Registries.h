// The input-handler and selection services: each turns a name's atom into
// a new object through the first factory registered under it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "Common.h"
#include "bl/BLInputService.h"
#include "bl/BLSelectionService.h"
#include "signal-service/Notifications.h"

namespace controller_logic {

// A table of factories by atom where the first registration stays. It is
// used on the main thread only.
template <class Factory>
class FactoryTable {
 public:
  // 0 stored, 1 refused because the atom has a factory already, 3 for the
  // atom kNoAtom or no factory.
  int32_t Register(uint32_t atom, Factory* factory) {
    if (atom == kNoAtom || !factory) return SOResult::kInvalidArgument;
    if (factories_.count(atom)) return SOResult::kNotPresent;
    factories_.emplace(atom, Ptr<Factory>(factory));
    return SOResult::kOk;
  }
  int32_t Unregister(uint32_t atom) {
    if (atom == kNoAtom) return SOResult::kInvalidArgument;
    auto it = factories_.find(atom);
    if (it == factories_.end()) return SOResult::kNotFound;
    // Released after the entry is gone: a factory's destructor may call back.
    Ptr<Factory> gone = std::move(it->second);
    factories_.erase(it);
    return SOResult::kOk;
  }
  Ptr<Factory> Find(uint32_t atom) const {
    auto it = factories_.find(atom);
    return it == factories_.end() ? Ptr<Factory>() : it->second;
  }
  void Clear() {
    auto gone = std::move(factories_);
    factories_.clear();
  }

 private:
  std::map<uint32_t, Ptr<Factory>> factories_;
};

// Empties a table when "AppIsCleaningUp" arrives.
std::unique_ptr<ns::DirectResponder<>> CleaningUpResponder(std::function<void()> clear);

class BLInputServiceImpl : public SOImpl::CppBLInputServiceBase<BLInputServiceImpl> {
 public:
  BLInputServiceImpl();
  ~BLInputServiceImpl();
  int32_t RegisterInputHandlerFactory(uint32_t tool, BLInputHandlerFactory* factory);
  int32_t UnregisterInputHandlerFactory(uint32_t tool);
  int32_t CreateInputHandler(uint32_t tool, BLInputHandler** out);

 private:
  FactoryTable<BLInputHandlerFactory> table_;
  std::unique_ptr<ns::DirectResponder<>> responder_;
};

class BLSelectionServiceImpl : public SOImpl::CppBLSelectionServiceBase<BLSelectionServiceImpl> {
 public:
  BLSelectionServiceImpl();
  ~BLSelectionServiceImpl();
  int32_t RegisterSelectionFactory(uint32_t type, BLSelectionFactory* factory);
  int32_t UnregisterSelectionFactory(uint32_t type);
  int32_t CreateSelection(uint32_t type, BLSelection** out);

 private:
  std::unique_ptr<ns::DirectResponder<>> responder_;
  FactoryTable<BLSelectionFactory> table_;
};

// Registers the module's commands once, whichever service comes first.
void ApplyCommandList();

}  // namespace controller_logic
