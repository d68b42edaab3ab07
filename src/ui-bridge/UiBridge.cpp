// "UiBridge": holds the application's IUiBridge record for every module
// that asks for it later. The record is written on the main thread at
// start-up and shutdown and only read in between, so nothing is locked.
#include "ui/UiBridge.h"

#include "service-common/module_entry.h"
#include "service-common/so_result.h"

namespace {

class UiBridgeSoImpl : public SOImpl::CppUiBridgeBase<UiBridgeSoImpl> {
 public:
  int32_t StartUiBridge(IUiBridge* bridge) {
    if (bridge_) return SOResult::kAlreadyPresent;
    if (!bridge) return SOResult::kInvalidArgument;
    bridge_ = bridge;
    return SOResult::kOk;
  }
  int32_t DoneUiBridge() {
    bridge_ = nullptr;
    return SOResult::kOk;
  }
  int32_t GetIUiBridge(IUiBridge** out) {
    if (!out) return SOResult::kInvalidArgument;
    if (!bridge_) return SOResult::kFailed;
    *out = bridge_;
    return SOResult::kOk;
  }

 private:
  IUiBridge* bridge_ = nullptr;
};

SO_REGISTER_CLASS(UiBridgeSoImpl, "UiBridge");

}  // namespace
