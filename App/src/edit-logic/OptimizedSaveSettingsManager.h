// The optimized-save settings manager: one record, guarded so that any
// thread may set it and a reader never sees half of a change.
#pragma once

#include <mutex>

#include "bl/OptimizedSaveSettings.h"

namespace edit_logic {

class OptimizedSaveSettingsManagerImpl
    : public SOImpl::CppBLOptimizedSaveSettingsManagerBase<OptimizedSaveSettingsManagerImpl> {
 public:
  int32_t SetByQuality(PDOptSaveQuality level);
  int32_t GetData(PDOptSaveSettings* out);
  int32_t SetData(const PDOptSaveSettings* in);

 private:
  std::mutex mutex_;
  BL::OptimizedSaveSettings settings_;
};

}  // namespace edit_logic

// A new manager, all fields 0, with one reference for the caller.
SODetails::BasicServiceObjectPtr<BLOptimizedSaveSettingsManager> CreateOptimizedSaveSettingsManager();
