// The forms feature's plug-in: brings up the forms module.
#include "plugin-host/FeatureShell.h"

namespace {

const PluginEntry::ModuleDescription kDescription(L"Fields Plugin",
                                                  L"Fields plugin allows you to create and edit PDF forms.");

class FieldsPlugin : public PluginEntry::FeatureShell {
 public:
  using FeatureShell::FeatureShell;
};

}  // namespace

// The pair names the entry function and the module file it belongs to; the class itself adds no
// behaviour, so the feature's work is done in that module.
std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() {
  return MakeShell<FieldsPlugin>(kDescription, {{"BLInitForms", ModuleFile("forms-logic")}});
}
