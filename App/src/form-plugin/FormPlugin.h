// The form filling plug-in's object.
#pragma once

#include <cstdint>

#include "plugin-host/PluginEntry.h"

namespace form_plugin {

// The identifier under which the host and the features table know the
// forms plug-in.
inline constexpr uint32_t kFormPluginType = 3;
// The name the features table looks the plug-in up by.
inline constexpr const wchar_t* kDisplayName = L"Form Filling Plugin";

const PluginEntry::ModuleDescription& ModuleDescription();

class AcroFormPlugin : public PluginEntry::DescribedPlugin {
 public:
  explicit AcroFormPlugin(const PluginApi::CppPluginDescription& d) : DescribedPlugin(kFormPluginType, d) {}

  // Registers the widget handler, the two menu factories, the module's
  // lists and the form service, in this order; a failing service call ends
  // the registration there. Always 0.
  int32_t Init() override;
  // Withdraws all of it. Always 0.
  int32_t DeInit() override;
};

}  // namespace form_plugin
