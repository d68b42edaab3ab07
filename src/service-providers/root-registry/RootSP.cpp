// The root provider: the support services, the document model, the renderer
// and the logic layer's shared services.
#include "ServiceProviderImpl.h"

namespace SPImpl {

// A const object at namespace scope has internal linkage by default, so extern is what lets this
// name refer to a definition in another source file. Only its address is used below, when the
// traits are filled.
extern const ServiceProviderAPI kOwnApi;

namespace {
// Columns are service, class, module and run type, with an optional force-load word before the
// semicolon. Service and class may differ: Logger is made by class ConsoleLogger in logger.so. Two
// services may also share a class: SignalService and NSSignaler both name NSSignaler, but
// RTTypeFromString turns "single" into 0 and "multiple" into 1. It matches exactly, so a misspelt
// "single" would also give 1.
const char kRootTable[] = R"(
  LocaleService        LocaleService        support.so          single;
  LocaleManager        LocaleManager        locale-service.so   single  force-load;
  Brand                Brand                brand.so            single  force-load;
  KnownFolders         KnownFolders         brand.so            single;
  FileSystemService    FileSystemService    support.so          single  force-load;
  StreamService        StreamService        support.so          single;
  Logger               ConsoleLogger        logger.so           single;
  SLSettings           SLSettings           settings.so         single  force-load;
  PluginHost           PluginHostService    plugin-host.so      single  force-load;
  CommandsManager      CommandsManager      command-stack.so    single  force-load;
  TaskExecuter         TaskExecuter         task-runner.so      single  force-load;
  TaskExecuterFactory  TaskExecuterFactory  task-runner.so      single;
  TasksRepository      TasksRepository      task-catalog.so     single;
  SignalService        NSSignaler           signal-service.so   single;
  NSSignaler           NSSignaler           signal-service.so   multiple;
  BLService            BLService            logic-core.so       single  force-load;
  DocmodelService      DocmodelService      docmodel.so         single;
  PDEReadService       PDEReadService       docmodel.so         single;
  PDEWriteService      PDEWriteService      docmodel.so         single;
  AcroFormService      AcroFormService      docmodel.so         single;
  RenderService        RenderService        render-service.so   single  force-load;
  BitmapCache          BitmapCache          render-service.so   single;
  BitmapMaker          BitmapMaker          render-service.so   single;
  PageRenderService    PageRenderService    page-render.so      single  force-load;
  BLUIGateway          BLUIGateway          ui-bridge.so        single;
  UiBridge             UiBridge             ui-bridge.so        single  force-load;
  UIService            UIService            ui-bridge.so        single;
  PluginHostService    PluginHostService    plugin-host.so      single  force-load;
  SLMacServices        SLMacServices        host-services.so    single;
)";
}  // namespace

// The first call builds the provider, and the language makes concurrent first calls wait for it.
// The null parent marks the root, and true makes clean-up clear the signal service's responders.
// The initialiser stops before built_modules, which stays null, so no record is filtered out by
// module.
ServiceProviderImplBase& Provider() {
  // Never destroyed: at exit, the modules that made its objects may already
  // be finalised, so the objects are left to the end of the process.
  static ServiceProviderImplBase* provider = new ServiceProviderImplBase(
      ProviderTraits{nullptr, "ROOTSP_OnServiceModuleLoading", kRootTable, true, &kOwnApi});
  // Each call gives the same object, which callers must not delete.
  return *provider;
}

}  // namespace SPImpl
