// The editing feature's plug-in: brings up the edit module.
#include "plugin-host/FeatureShell.h"

namespace {

const PluginEntry::ModuleDescription kDescription(L"Editing Plugin", L"Editing plugin allows you to edit content of PDF documents.");

class EditPlugin : public PluginEntry::FeatureShell {
 public:
  using FeatureShell::FeatureShell;
};

}  // namespace

std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() {
  if (!kDescription.Get()) return nullptr;
  return std::make_unique<EditPlugin>(*kDescription.Get(), std::vector<ShellModule>{{"BLInitEditModule", ModuleFile("edit-logic")}});
}
