// Presets for an optimised save: a quality level turned into the record the
// document model's save takes, and the small service object that keeps the
// current record for whoever saves next.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "service-common/so_declare.h"

// Preset level, 0 (smallest file) to 4.
typedef uint32_t PDOptSaveQuality;

namespace BL {

// The three fields of PDOptSaveSettings with the presets.
struct OptimizedSaveSettings : PDOptSaveSettings {
  // Optimisation flags, as the save reads them.
  static constexpr uint32_t kDropMetadata = 1;
  static constexpr uint32_t kDropOutline = 2;
  static constexpr uint32_t kDropEmbeddedFiles = 4;
  static constexpr uint32_t kDropStructure = 8;
  static constexpr uint32_t kDownsampleImages = 16;

  OptimizedSaveSettings() : PDOptSaveSettings{0, 0, 0} {}

  // Flags and resolution of the level; a level above 4 downsamples only and
  // keeps the resolution it had.
  void SetByQuality(PDOptSaveQuality level);
};

}  // namespace BL

SO_INTERFACE_BEGIN(BLOptimizedSaveSettingsManager)
// Fills the held record from the preset of the level.
SO_METHOD(0, SetByQuality, (PDOptSaveQuality))
// Copies the held record out; 3 for a null pointer.
SO_METHOD(1, GetData, (PDOptSaveSettings*))
// Copies a whole record in, its quality too; 3 for a null pointer.
SO_METHOD(2, SetData, (const PDOptSaveSettings*))
SO_INTERFACE_END(BLOptimizedSaveSettingsManager)

SO_CHECK_METHOD_POSITION(BLOptimizedSaveSettingsManager, SetByQuality, 0);
SO_CHECK_METHOD_POSITION(BLOptimizedSaveSettingsManager, SetData, 2);
