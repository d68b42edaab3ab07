// The window's default tool is not a logic-layer tool: a view asks for
// "Hand" when it comes up, so tests that make views give it one that takes
// no event.
#pragma once

#include "bl/BLInputService.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"

namespace orlo_test {

class IdleTool : public SOImpl::CppBLInputHandlerBase<IdleTool> {
 public:
  int32_t Initialize(BLDocumentView*, void*) { return SOResult::kOk; }
  int32_t Terminate() { return SOResult::kOk; }
  int32_t GetToolName(unsigned* out) {
    SLGetAtomFromString("Hand", out);
    return SOResult::kOk;
  }
  int32_t IsFinished(bool* out) {
    *out = false;
    return SOResult::kOk;
  }
  int32_t HandleEvent(const BLInputEvent*, bool* handled) {
    *handled = false;
    return SOResult::kOk;
  }
  int32_t Removed(bool* out) {
    *out = false;
    return SOResult::kOk;
  }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kOk; }
};

class IdleToolFactory : public SOImpl::CppBLInputHandlerFactoryBase<IdleToolFactory> {
 public:
  int32_t CreateInputHandler(BLInputHandler** out) {
    *out = static_cast<BLInputHandler*>(IdleTool::CreateInstance().Detach());
    return SOResult::kOk;
  }
};

}  // namespace orlo_test
