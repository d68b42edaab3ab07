// The user-interface provider.
#include "ServiceProviderImpl.h"

namespace SPImpl {

extern const ServiceProviderAPI kOwnApi;

namespace {
const char kUiTable[] = R"(
  UiLocalizer              UiLocalizer              ui-locale.so   single;
  UiLocalizeListener       UiLocalizeListener       ui-locale.so   multiple;
  ContextMenuRegistration  ContextMenuRegistration  window-kit.so  single;
)";
}  // namespace

ServiceProviderImplBase& Provider() {
  // Never destroyed: at exit, the modules that made its objects may already
  // be finalised, so the objects are left to the end of the process.
  static ServiceProviderImplBase* provider = new ServiceProviderImplBase(
      ProviderTraits{"logic-registry.so", "UISP_OnServiceModuleLoading", kUiTable, false, &kOwnApi});
  return *provider;
}

}  // namespace SPImpl
