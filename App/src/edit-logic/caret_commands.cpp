#include "caret_commands.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "CaretCommandPageRange.h"
#include "CaretSavers.h"
#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "service-common/so_result.h"
#include "support-proxy/SL/Geometry.h"
#include "task/TaskController.h"

namespace edit_logic {

int32_t CaretCommandResultHolder::GetResult(void* result) {
  if (!result) return SOResult::kInvalidArgument;
  auto* out = static_cast<CaretCommandResult*>(result);
  out->first = result_.first;
  out->second = result_.second;
  out->fontFallback = result_.fontFallback;
  return SOResult::kOk;
}

int32_t CharRangeResultHolder::GetResult(void* result) {
  if (!result) return SOResult::kInvalidArgument;
  auto* out = static_cast<ZUVI::CharRange*>(result);
  out->Begin() = range_.Begin();
  out->End() = range_.End();
  return SOResult::kOk;
}

void RegisterCommands() {
  _AutoReg::Runtime<_AutoReg_Command::Registrator>::_Do(
      &_AutoReg::FactoryItem<_AutoReg_Command::Registrator>::Register, false, true);
}

void UnregisterCommands() {
  _AutoReg::Runtime<_AutoReg_Command::Registrator>::_Do(
      &_AutoReg::FactoryItem<_AutoReg_Command::Registrator>::Unregister, true, false);
}

}  // namespace edit_logic

