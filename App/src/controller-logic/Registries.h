// The input-handler and selection services: each turns a name's atom into
// a new object through the first factory registered under it. Both are used
// on the main thread only.
#pragma once

#include <cstdint>

#include "Common.h"
#include "bl/BLInputService.h"
#include "bl/BLSelectionService.h"
#include "service-common/factory_table.h"

namespace controller_logic {

class BLInputServiceImpl : public SOImpl::CppBLInputServiceBase<BLInputServiceImpl> {
 public:
  BLInputServiceImpl();
  ~BLInputServiceImpl();
  int32_t RegisterInputHandlerFactory(uint32_t tool, BLInputHandlerFactory* factory);
  int32_t UnregisterInputHandlerFactory(uint32_t tool);
  int32_t CreateInputHandler(uint32_t tool, BLInputHandler** out);

 private:
  SODetails::FactoryTable<BLInputHandlerFactory> table_{SODetails::FactoryTable<BLInputHandlerFactory>::Again::kKeepFirst};
};

class BLSelectionServiceImpl : public SOImpl::CppBLSelectionServiceBase<BLSelectionServiceImpl> {
 public:
  BLSelectionServiceImpl();
  ~BLSelectionServiceImpl();
  int32_t RegisterSelectionFactory(uint32_t type, BLSelectionFactory* factory);
  int32_t UnregisterSelectionFactory(uint32_t type);
  int32_t CreateSelection(uint32_t type, BLSelection** out);

 private:
  SODetails::FactoryTable<BLSelectionFactory> table_{SODetails::FactoryTable<BLSelectionFactory>::Again::kKeepFirst};
};

// Registers the module's commands once, whichever service comes first.
void ApplyCommandList();

}  // namespace controller_logic
