// The logic-layer provider: views, input, documents and scripting.
#include "ServiceProviderImpl.h"

namespace SPImpl {

extern const ServiceProviderAPI kOwnApi;

namespace {
const char kLogicTable[] = R"(
  BLDrawingService        BLDrawingService        view-logic.so        single  force-load;
  BLViewService           BLViewService           view-logic.so        single;
  BLInputService          BLInputService          controller-logic.so  single  force-load;
  BLSelectionService      BLSelectionService      controller-logic.so  single;
  BLTextSelectionService  BLTextSelectionService  controller-logic.so  single;
  BLPDActionService       BLPDActionService       controller-logic.so  single;
  BLPDAnnotService        BLPDAnnotService        controller-logic.so  single;
  BLPropertiesContext     BLPropertiesContext     controller-logic.so  multiple;
  DocManager              DocManager              model-logic.so       single  force-load;
  BLCursor                BLCursor                model-logic.so       single;
  JSService               JSService               script-logic.so      single;
  ScriptLogicService      ScriptLogicService      script-logic.so      single;
)";

// The modules of the table that the build makes: only their records are
// registered, so that a lookup of any other service goes on to the root
// instead of failing on a module that does not exist. A module joins this
// list with its target; the provider tests check that the two agree.
const char* const kBuiltModules[] = {"view-logic.so", "script-logic.so", "model-logic.so", "controller-logic.so",
                                     nullptr};
}  // namespace

ServiceProviderImplBase& Provider() {
  // Never destroyed: at exit, the modules that made its objects may already
  // be finalised, so the objects are left to the end of the process.
  static ServiceProviderImplBase* provider = new ServiceProviderImplBase(
      ProviderTraits{"root-registry.so", "BLSP_OnServiceModuleLoading", kLogicTable, false, &kOwnApi, kBuiltModules});
  return *provider;
}

}  // namespace SPImpl
