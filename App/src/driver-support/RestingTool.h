// The host's resting tool for drivers that show a document view: it takes no
// input, so the view comes up without an input service of its own.
#pragma once

#include "bl/BLInputService.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"

namespace driver {

class RestingTool : public SOImpl::CppBLInputHandlerBase<RestingTool> {
 public:
  int32_t Initialize(BLDocumentView*, void*) { return SOResult::kOk; }
  int32_t Terminate() { return SOResult::kOk; }
  int32_t GetToolName(unsigned* name) {
    if (!name) return SOResult::kInvalidArgument;
    SLGetAtomFromString("Hand", name);
    return SOResult::kOk;
  }
  int32_t IsFinished(bool* finished) {
    if (!finished) return SOResult::kInvalidArgument;
    *finished = false;
    return SOResult::kOk;
  }
  int32_t HandleEvent(const BLInputEvent*, bool* handled) {
    if (!handled) return SOResult::kInvalidArgument;
    *handled = false;
    return SOResult::kOk;
  }
  int32_t Removed(bool*) { return SOResult::kNotPresent; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kOk; }
};

}  // namespace driver
