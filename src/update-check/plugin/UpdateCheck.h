// The update-check plug-in: the command "CommandCheckUpdates", its Help-menu
// item after Support, its toolbar button before Support in the Help group,
// and the completion that offers a newer version or tells the outcome.
#pragma once

#include <cstdint>

#include "notice-hub/ObjectModel.h"
#include "ui/UiBridge.h"
#include "updater/Updater.h"

namespace update_check {

// The command's parameter: both flags non-zero when null.
struct CheckForUpdateContext {
  uint8_t async;
  uint8_t interactive;
};

// Registration results.
inline constexpr int32_t kRegistered = 0;
inline constexpr int32_t kNoBridge = 2;
inline constexpr int32_t kNoPlace = 8;
inline constexpr int32_t kFailed = 19;

class UpdateCheckPlugin {
 public:
  explicit UpdateCheckPlugin(IUiBridge* bridge) : bridge_(bridge) {}
  // Registers the command, the menu item and the button, stopping at the
  // first failure; a failure after the command's registration withdraws it.
  int32_t InitPlugin();
  // Withdraws the command and ends the checks still running: the module
  // goes away next.
  int32_t DeInitPlugin();

  int32_t _RegCommands();
  int32_t _Reg2Menu();
  int32_t _Reg2Toolbar();

 private:
  void Withdraw();
  IUiBridge* bridge_;
  bool commandRegistered_ = false;
};

const ui::Class* CommandCheckUpdatesClass();

// The updater's completion callback; the user context is the check's
// one-byte copy of its interactive flag, which this frees.
void _CompletionHandler(const UpdateInfo* info, void* userContext);

// Frees the contexts of checks whose completion will not come (after
// updater::EndRunningChecks).
void DropPendingContexts();

}  // namespace update_check
