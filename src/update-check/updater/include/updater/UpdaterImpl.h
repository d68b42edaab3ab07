/*
 * Puts the Updater service interface on top of one controller, held by shared pointer so that a
 * background check can keep it after the updater is gone.
 */
#pragma once

#include <memory>

#include "updater/UpdateServiceController.h"
#include "updater/Updater.h"

class UpdaterImpl : public SOImpl::CppUpdaterBase<UpdaterImpl> {
 public:
  UpdaterImpl() : controller_(std::make_shared<UpdateServiceController>()) {}

  int32_t IsNewVerisonAvalible(bool* out);
  int32_t CheckForUpdatesSync(UpdateCompletionHandler handler, void* userContext);
  int32_t CheckForUpdatesAsync(UpdateCompletionHandler handler, void* userContext);

 private:
  std::shared_ptr<UpdateServiceController> controller_;
};
