// flip-view-plugin.so: its description and the plug-in object that enters
// the page-flip layout, its command, menu item and toolbar button.
#include <dlfcn.h>

#include "flip-view-plugin/FlipViewPlugin.h"

namespace {

const PluginEntry::ModuleDescription kDescription(
    L"Flip View Plugin",
    L"The Flip View plug-in provides an amazing 3D view capability and allows you to view magazines and booklets in "
    L"the usual way.");

// The windows' command managers make their commands from the class this
// module registered; once it is in, the code stays mapped to the end of
// the process.
void KeepModuleMapped() {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&KeepModuleMapped), &self) && self.dli_fname)
    dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

class FlipViewPlugin : public UI3DViewLayoutPlugin {
 public:
  using UI3DViewLayoutPlugin::UI3DViewLayoutPlugin;
  int32_t Init() override {
    const int32_t result = InitPlugin();
    if (result == UI::kFlipRegistered) KeepModuleMapped();
    return result;
  }
};

}  // namespace

std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() {
  if (!kDescription.Get()) return nullptr;
  return std::make_unique<FlipViewPlugin>(*kDescription.Get(), nullptr);
}
