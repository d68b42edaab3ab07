// The editing feature's plug-in: brings up the edit module.
#include "plugin-host/FeatureShell.h"

namespace {

const PluginEntry::ModuleDescription kDescription(L"Editing Plugin",
                                                  L"Editing plugin allows you to edit content of PDF documents.");

class EditPlugin : public PluginEntry::FeatureShell {
 public:
  using FeatureShell::FeatureShell;
};

}  // namespace

// EditPlugin adds nothing to FeatureShell but the inherited constructors. What sets this plug-in
// apart is the entry name and module file paired here, along with its description.
std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() {
  return MakeShell<EditPlugin>(kDescription, {{"BLInitEditModule", ModuleFile("edit-logic")}});
}
