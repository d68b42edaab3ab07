// A plug-in of the stage's PlugIns folder entered as the application's host
// enters it: loaded, hand-shaken with provider callbacks over the stage's
// own service providers, registered and initialised; de-initialised,
// cleaned up and unloaded again when the holder goes.
#pragma once

#include <cstdint>
#include <string>

#include "plugin-host/PluginApi.h"

namespace driver {

class StagedPlugin {
 public:
  // `file` is the module's file name in PlugIns, beside the program's
  // folder (its folder's parent holds PlugIns and Frameworks).
  explicit StagedPlugin(const std::string& file);
  ~StagedPlugin();
  StagedPlugin(const StagedPlugin&) = delete;
  StagedPlugin& operator=(const StagedPlugin&) = delete;

  // Whether every step up to the initialisation answered 0; otherwise
  // Error() says which did not.
  bool Ready() const { return initialised_; }
  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& message);

  void* handle_ = nullptr;
  PluginCallbacks table_{};
  bool handshaken_ = false;
  bool initialised_ = false;
  std::string error_;
};

}  // namespace driver
