#include "OptimizedSaveSettingsManager.h"

#include "service-common/so_result.h"

namespace BL {

namespace {

struct Preset {
  uint32_t flags;
  uint32_t resolution;
};

constexpr uint32_t kScreen = 96;
constexpr uint32_t kEbook = 150;
constexpr uint32_t kPrint = 300;
using S = OptimizedSaveSettings;
// By level: each level keeps one more part of the document.
constexpr Preset kPresets[] = {
    {S::kDropMetadata | S::kDropOutline | S::kDropEmbeddedFiles | S::kDropStructure | S::kDownsampleImages, kScreen},
    {S::kDropMetadata | S::kDropEmbeddedFiles | S::kDropStructure | S::kDownsampleImages, kScreen},
    {S::kDropMetadata | S::kDropStructure | S::kDownsampleImages, kEbook},
    {S::kDropMetadata | S::kDownsampleImages, kPrint},
    {S::kDownsampleImages, kPrint},
};
constexpr PDOptSaveQuality kLevels = sizeof kPresets / sizeof kPresets[0];

}  // namespace

void OptimizedSaveSettings::SetByQuality(PDOptSaveQuality level) {
  quality = level;
  flags = kDownsampleImages;
  if (level >= kLevels) return;
  flags = kPresets[level].flags;
  resolution = kPresets[level].resolution;
}

}  // namespace BL

namespace edit_logic {

int32_t OptimizedSaveSettingsManagerImpl::SetByQuality(PDOptSaveQuality level) {
  const std::lock_guard<std::mutex> lock(mutex_);
  settings_.SetByQuality(level);
  return SOResult::kOk;
}

int32_t OptimizedSaveSettingsManagerImpl::GetData(PDOptSaveSettings* out) {
  if (!out) return SOResult::kInvalidArgument;
  const std::lock_guard<std::mutex> lock(mutex_);
  *out = settings_;
  return SOResult::kOk;
}

int32_t OptimizedSaveSettingsManagerImpl::SetData(const PDOptSaveSettings* in) {
  if (!in) return SOResult::kInvalidArgument;
  const std::lock_guard<std::mutex> lock(mutex_);
  static_cast<PDOptSaveSettings&>(settings_) = *in;
  return SOResult::kOk;
}

}  // namespace edit_logic

SODetails::BasicServiceObjectPtr<BLOptimizedSaveSettingsManager> CreateOptimizedSaveSettingsManager() {
  auto made = edit_logic::OptimizedSaveSettingsManagerImpl::CreateInstance();
  return SODetails::BasicServiceObjectPtr<BLOptimizedSaveSettingsManager>::Attach(
      static_cast<BLOptimizedSaveSettingsManager*>(made.Detach()));
}
