// The inserting feature's plug-in: brings up the insert module.
#include "plugin-host/FeatureShell.h"

namespace {

const PluginEntry::ModuleDescription kDescription(L"Inserting Plugin",
                                                  L"Inserting plugin allows you to insert content to PDF documents.");

// Adds nothing to FeatureShell; the inherited constructors let MakeShell create this type from the
// shell's own arguments.
class InsertPlugin : public PluginEntry::FeatureShell {
 public:
  using FeatureShell::FeatureShell;
};

}  // namespace

std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() {
  // The caller owns the returned plug-in through the unique_ptr.
  return MakeShell<InsertPlugin>(kDescription, {{"BLInitInsert", ModuleFile("insert-logic")}});
}
