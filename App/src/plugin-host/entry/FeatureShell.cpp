#include "plugin-host/FeatureShell.h"

#include <exception>

#include "bl/InitService.h"

namespace PluginEntry {

namespace {

constexpr const char* kSingle = "single";
constexpr int kNoForceLoad = 0;

SODetails::BasicServiceObjectPtr<InitService> LookUp(const ShellModule& m) {
  SODetails::BasicServiceObjectPtr<ServiceObject> object = ServiceProvider::GetService(kSPTypeLogic, m.service);
  return SODetails::BasicServiceObjectPtr<InitService>::Attach(static_cast<InitService*>(object.Detach()));
}

}  // namespace

std::string ModuleFile(const char* stem) { return std::string(stem) + kModuleSuffix; }

int32_t FeatureShell::Init() {
  for (const ShellModule& m : modules_) {
    // The class name is the service name: each logic module keys its
    // factory list by its initialisation service's name.
    Host::AddService(kSPTypeLogic, m.service, m.service, m.file.c_str(), kSingle, kNoForceLoad);
    auto service = LookUp(m);
    if (!service) return SOResult::kFailed;
    // 0, 1 and 10 all count as initialised; anything else has become the
    // wrapper's exception.
    service->Init();
  }
  return SOResult::kOk;
}

int32_t FeatureShell::DeInit() {
  for (auto m = modules_.rbegin(); m != modules_.rend(); ++m) {
    try {
      auto service = LookUp(*m);
      if (service) service->DeInit();
    } catch (const ServiceObjectException&) {
    } catch (const std::exception&) {
    }
    try {
      Host::RemoveService(kSPTypeLogic, m->service, m->service, m->file.c_str(), kSingle);
    } catch (const ServiceObjectException&) {
    } catch (const std::exception&) {
    }
  }
  return SOResult::kOk;
}

}  // namespace PluginEntry
