// "BLUIGateway": hands out main-thread invokers. Message boxes and the
// window commands come with the user interface; until then their slots
// answer 1, as a slot that is not there does.
#include "service-common/module_entry.h"
#include "service-common/so_result.h"
#include "ui/BLUIGateway.h"

namespace {

class BLUIGatewayImpl : public SOImpl::CppBLUIGatewayBase<BLUIGatewayImpl> {
 public:
  int32_t GetUIInvoker(UIInvoker** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = CreateUIInvoker().Detach();
    return SOResult::kOk;
  }
  int32_t ShowMessageBox(const wchar_t*, const wchar_t*, UIAlertIcon, UIAlertButtons, UIChoice*) {
    return SOResult::kNotPresent;
  }
  int32_t ShowPrintDialog() { return SOResult::kNotPresent; }
  int32_t ShowSaveAsDialog() { return SOResult::kNotPresent; }
  int32_t ShowMailDialog(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) {
    return SOResult::kNotPresent;
  }
};

SO_REGISTER_CLASS(BLUIGatewayImpl, "BLUIGateway");

}  // namespace
