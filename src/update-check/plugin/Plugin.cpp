// The module's plug-in object: the bridge taken at the handshake, the
// registrations at init, their withdrawal at de-init.
#include <memory>

#include "UpdateCheck.h"
#include "plugin-host/PluginEntry.h"
#include "ui/UiBridgeClient.h"

namespace {

constexpr uint32_t kUpdateCheckPluginType = 3;
constexpr uint32_t kUpdateCheckVersion = 0x01000001;
constexpr uint32_t kUpdateCheckApiVersion = 0x01000001;
constexpr int32_t kNoBridge = 2;

const PluginEntry::ModuleDescription kDescription(
    L"Update Check Plugin",
    L"Update Check Plugin allows you to store a variety of files as well as edit the uploaded files within the "
    L"cloud services.");

class UpdateCheckPluginObject : public PluginEntry::DescribedPlugin {
 public:
  explicit UpdateCheckPluginObject(const PluginApi::CppPluginDescription& description)
      : DescribedPlugin(kUpdateCheckPluginType, description, kUpdateCheckVersion, kUpdateCheckApiVersion) {}
  // GetIUiBridge may throw a ServiceObjectException or give null. Both end as kNoBridge with
  // plugin_ left empty, so Init and DeInit then answer 2 as well.
  int32_t Startup() override {
    IUiBridge* bridge = nullptr;
    try {
      bridge = UI::GetIUiBridge();
    } catch (const ServiceObjectException&) {
      bridge = nullptr;
    }
    if (!bridge) return kNoBridge;
    plugin_ = std::make_unique<update_check::UpdateCheckPlugin>(bridge);
    return PluginApi::kOk;
  }
  int32_t Init() override { return plugin_ ? plugin_->InitPlugin() : kNoBridge; }
  int32_t DeInit() override { return plugin_ ? plugin_->DeInitPlugin() : kNoBridge; }

 private:
  // Empty until Startup has succeeded, which is why Startup must come before Init. DeInit leaves
  // the object in place; it goes with this one.
  std::unique_ptr<update_check::UpdateCheckPlugin> plugin_;
};

}  // namespace

std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() {
  // A description that yields nothing gives no plug-in at all. The test comes first because the
  // next line dereferences the pointer.
  if (!kDescription.Get()) return nullptr;
  return std::make_unique<UpdateCheckPluginObject>(*kDescription.Get());
}
