// The protection feature's plug-in: the protection module first, then the signing module.
#include "plugin-host/FeatureShell.h"

namespace {

const PluginEntry::ModuleDescription kDescription(
    L"Protect Plugin", L"Protect plugin allows you to work with security capabilities of PDF documents.");

class ProtectPlugin : public PluginEntry::FeatureShell {
 public:
  using FeatureShell::FeatureShell;
};

}  // namespace

std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() {
  return MakeShell<ProtectPlugin>(
      kDescription, {{"BLInitSecure", ModuleFile("protect-logic")}, {"BLInitSign", ModuleFile("signing-logic")}});
}
