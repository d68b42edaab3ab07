// print-plugin.so: its description, and at initialisation the print
// command, its File-menu item and its toolbar button.
#include <dlfcn.h>

#include "plugin-host/PluginEntry.h"
#include "print-plugin/Printing.h"

namespace {

constexpr uint32_t kPrintPluginType = 1;

const PluginEntry::ModuleDescription kDescription(L"Printing Plugin",
                                                  L"The Print plug-in makes it possible to send documents to printers.");

// The command's class stays in the class registry and in the window
// managers to the end of the process: so does this module's code.
void KeepModuleMapped() {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&KeepModuleMapped), &self) && self.dli_fname)
    dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

class PrintPlugin : public PluginEntry::DescribedPlugin {
 public:
  explicit PrintPlugin(const PluginApi::CppPluginDescription& d) : DescribedPlugin(kPrintPluginType, d) {}
  int32_t Init() override {
    KeepModuleMapped();
    return RegisterUIPrintComponents();
  }
};

}  // namespace

std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() {
  if (!kDescription.Get()) return nullptr;
  return std::make_unique<PrintPlugin>(*kDescription.Get());
}
