// The protection module's initialisation service "BLInitSecure": it connects
// the module's self-registration lists to the logic layer's services and
// disconnects them again.
#include "bl/AutoReg.h"
#include "bl/InitService.h"
#include "service-common/module_entry.h"

namespace {

class ProtectPluginInitServiceImpl : public SOImpl::CppInitServiceBase<ProtectPluginInitServiceImpl> {
 public:
  int32_t Init() {
    _AutoReg::ApplyModuleLists(true);
    return SOResult::kOk;
  }
  int32_t DeInit() {
    _AutoReg::ApplyModuleLists(false);
    return SOResult::kOk;
  }
};

SO_REGISTER_CLASS(ProtectPluginInitServiceImpl, "BLInitSecure");

}  // namespace
