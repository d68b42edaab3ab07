// The signing module. Its certificates and stores are made by the module's
// own functions, not by the providers; the classes that the providers create
// by name register here. "BLInitSign" enters the module's services into the
// logic layer's provider when the protection plug-in starts.
#include <iterator>
#include <string>

#include "SignAppearanceFactory.h"
#include "SignServiceImpl.h"
#include "bl/AutoReg.h"
#include "bl/InitService.h"
#include "service-common/ServiceProvider.h"
#include "service-common/module_entry.h"

namespace {

// The platform's suffix of a loadable module.
constexpr const char* kModuleSuffix = ".so";
constexpr const char* kRunType = "single";
constexpr int kNoForceLoad = 0;

std::string ModuleFile() { return std::string("signing-logic") + kModuleSuffix; }

// In the order they are entered; withdrawn the other way round. Two of the
// names have no class: the providers refuse them, and callers get stores
// from the signing service.
constexpr const char* kServices[] = {"SigningLogicService", "SigningLogicCertificateFactory",
                                     "SigningLogicCertificateStore", "SigningLogicAppearanceFactory"};

class SigningLogicInitServiceImpl : public SOImpl::CppInitServiceBase<SigningLogicInitServiceImpl> {
 public:
  int32_t Init() {
    try {
      _AutoReg::ApplyModuleLists(true);
    } catch (const ServiceObjectException&) {
      // Without the logic layer's hub there is no input service to take the
      // signature tool; the signing service itself still serves.
    }
    const std::string module = ModuleFile();
    for (const char* name : kServices) ServiceProviderRegService(name, name, module.c_str(), kRunType, kNoForceLoad);
    return SOResult::kOk;
  }
  int32_t DeInit() {
    const std::string module = ModuleFile();
    for (auto it = std::rbegin(kServices); it != std::rend(kServices); ++it)
      ServiceProviderUnregService(*it, *it, module.c_str(), kRunType);
    try {
      _AutoReg::ApplyModuleLists(false);
    } catch (const ServiceObjectException&) {
      // The hub went first: nothing of the tool is left to withdraw.
    }
    return SOResult::kOk;
  }
};

using signing::SignAppearanceFactory;
using signing::SignServiceImpl;

SO_REGISTER_CLASS(SigningLogicInitServiceImpl, "BLInitSign");
SO_REGISTER_CLASS(SignServiceImpl, "SigningLogicService");
SO_REGISTER_CLASS(SignAppearanceFactory, "SigningLogicAppearanceFactory");

}  // namespace
