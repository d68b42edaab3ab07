// The default profiles library start-up sets, for the image tests: sRGB for
// RGB, and the default gray profile (sRGB's tone curve), so that gray samples
// come out as the same RGB levels and the tests see the coder, not a gamma.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "resources/ColorSpace.h"

namespace Core::testing {

class ImageTestProfiles : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string dir = std::string(ORLO_STAGE_DIR) + "/Resources/Core/Color/";
    ColorSpaceDeviceRgb::SetDefaultRgbProfile(std::make_shared<IccProfile>(dir + "sRGB Color Space Profile.icm"));
    ASSERT_TRUE(ColorSpaceDeviceRgb::DefaultRgbProfile()->IsValid());
    ColorSpaceDeviceGray::SetDefaultGrayProfile(IccProfile::CreateDefaultGrayProfile());
  }
};

}  // namespace Core::testing
