// The conversion plug-in: its description, the bring-up of creator-logic,
// whose initialisation service enters this module's conversion service and
// the conversion task, and the image-to-PDF command of the global manager.

#include "ImageFilesToPdf.h"
#include "plugin-host/FeatureShell.h"

namespace {

const PluginEntry::ModuleDescription kDescription(L"Converter Plugin",
                                                  L"PDF Creator plug-in allows you to print any document to PDF file.");

class ConverterPlugin : public PluginEntry::FeatureShell {
 public:
  using FeatureShell::FeatureShell;
  int32_t Init() override {
    const int32_t rc = FeatureShell::Init();
    if (rc != 0) return rc;
    // Without the user interface (a tool, a test of the services) there is
    // no command manager to give the command to, and nobody to convert for:
    // the plug-in's services still start.
    converter::RegisterImageCommand();
    return rc;
  }
  int32_t DeInit() override {
    converter::UnregisterImageCommand();
    return FeatureShell::DeInit();
  }
};

}  // namespace

std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() {
  return MakeShell<ConverterPlugin>(kDescription, {{"BLInitCreator", ModuleFile("creator-logic")}});
}
