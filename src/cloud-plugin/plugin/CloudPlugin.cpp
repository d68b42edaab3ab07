// The cloud plug-in: carries the user service's client and registers the
// web-link service "LinkStore" in the user-interface provider while it is
// initialised.
#include "plugin-host/FeatureShell.h"
#include "plugin-host/PluginEntry.h"
#include "user-service/UserService.h"

namespace {

constexpr uint32_t kCloudPluginType = 3;
constexpr const char* kLinkStore = "LinkStore";
constexpr const char* kSingle = "single";
constexpr int kNotForceLoaded = 0;

const PluginEntry::ModuleDescription kDescription(
    L"Cloud Plugin",
    L"Cloud Plugin allows you to store a variety of files as well as edit the uploaded files within the cloud "
    L"services.");

class CloudPlugin : public PluginEntry::DescribedPlugin {
 public:
  using DescribedPlugin::DescribedPlugin;
  int32_t Init() override {
    const std::string module = PluginEntry::ModuleFile("link-store");
    const int32_t rc =
        PluginEntry::Host::AddService(kSPTypeUI, kLinkStore, kLinkStore, module.c_str(), kSingle, kNotForceLoaded);
    registered_ = rc == PluginApi::kOk;
    return rc;
  }
  int32_t DeInit() override {
    if (!registered_) return PluginApi::kOk;
    const std::string module = PluginEntry::ModuleFile("link-store");
    PluginEntry::Host::RemoveService(kSPTypeUI, kLinkStore, kLinkStore, module.c_str(), kSingle);
    registered_ = false;
    return PluginApi::kOk;
  }

 private:
  bool registered_ = false;
};

}  // namespace

std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() {
  if (!kDescription.Get()) return nullptr;
  return std::make_unique<CloudPlugin>(kCloudPluginType, *kDescription.Get());
}
