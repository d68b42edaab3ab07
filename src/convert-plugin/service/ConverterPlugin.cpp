// The conversion plug-in: its description, the bring-up of creator-logic,
// whose initialisation service enters this module's conversion service and
// the conversion task, and the conversion commands with their menu and
// toolbar entries.

#include <dlfcn.h>

#include "PDFCreatorPlugin.h"

namespace {

const PluginEntry::ModuleDescription kDescription(L"Converter Plugin",
                                                  L"PDF Creator plug-in allows you to print any document to PDF file.");

// Managers initialised while the classes were registered keep their
// command objects: once registered, the code stays mapped to the end of
// the process.
void KeepModuleMapped() {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&KeepModuleMapped), &self) && self.dli_fname)
    dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

class ConverterPlugin : public converter::PDFCreatorPlugin {
 public:
  using PDFCreatorPlugin::PDFCreatorPlugin;
  int32_t Init() override {
    const int32_t rc = InitPlugin();
    if (rc == converter::kRegistered) KeepModuleMapped();
    return rc;
  }
};

}  // namespace

std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() {
  if (!kDescription.Get()) return nullptr;
  return std::make_unique<ConverterPlugin>(
      *kDescription.Get(), std::vector<PluginEntry::ShellModule>{{"BLInitCreator", ModuleFile("creator-logic")}});
}
