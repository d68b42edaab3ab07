// The conversion plug-in: its description, and the bring-up of creator-logic,
// whose initialisation service enters this module's conversion service and
// the conversion task.
#include "plugin-host/FeatureShell.h"

namespace {

const PluginEntry::ModuleDescription kDescription(L"Converter Plugin",
                                                  L"PDF Creator plug-in allows you to print any document to PDF file.");

class ConverterPlugin : public PluginEntry::FeatureShell {
 public:
  using FeatureShell::FeatureShell;
};

}  // namespace

std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() {
  return MakeShell<ConverterPlugin>(kDescription, {{"BLInitCreator", ModuleFile("creator-logic")}});
}
