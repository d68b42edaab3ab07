// The plug-in of a feature whose code lives in logic modules: it registers
// each module's initialisation service in the logic-layer provider, looks
// it up (which loads the module) and initialises it; at de-initialisation it
// takes the modules down in the reverse order and removes the registrations.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin-host/PluginEntry.h"

namespace PluginEntry {

// The file suffix of a loadable module on this platform.
inline constexpr const char* kModuleSuffix = ".so";
// The plug-in type of the feature shells.
inline constexpr uint32_t kFeatureShellType = 3;

// One module a shell brings up: its initialisation service (also the class
// name its factory list is keyed by) and its file name.
struct ShellModule {
  const char* service;
  std::string file;
};

// "stem" plus the platform's module suffix.
std::string ModuleFile(const char* stem);

class FeatureShell : public DescribedPlugin {
 public:
  FeatureShell(const PluginApi::CppPluginDescription& description, std::vector<ShellModule> modules)
      : DescribedPlugin(kFeatureShellType, description), modules_(std::move(modules)) {}

  // 0, or 2 as soon as a module's service cannot be found (later modules
  // are left alone). A failing Init of a module leaves as its exception;
  // nothing done before is rolled back.
  int32_t Init() override;
  // Always 0: every module is looked up and de-initialised when found, and
  // every registration is removed, whatever fails on the way.
  int32_t DeInit() override;

  const std::vector<ShellModule>& Modules() const { return modules_; }

 private:
  std::vector<ShellModule> modules_;
};

// The plug-in object of a shell class over the module's description; none
// when the description could not be built.
template <class Shell>
std::unique_ptr<Plugin> MakeShell(const ModuleDescription& description, std::vector<ShellModule> modules) {
  if (!description.Get()) return nullptr;
  return std::make_unique<Shell>(*description.Get(), std::move(modules));
}

}  // namespace PluginEntry
