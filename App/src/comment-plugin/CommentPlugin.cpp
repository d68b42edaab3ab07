// The review feature's plug-in: brings up the review module.
#include "plugin-host/FeatureShell.h"

namespace {

const PluginEntry::ModuleDescription kDescription(
    L"Comment Plugin", L"Comment plugins allows you to add markup annotations to PDF document.");

class CommentPlugin : public PluginEntry::FeatureShell {
 public:
  using FeatureShell::FeatureShell;
};

}  // namespace

std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() {
  return MakeShell<CommentPlugin>(kDescription, {{"BLInitReview", ModuleFile("review-logic")}});
}
