// The default profiles library start-up sets, for the image tests: sRGB for
// RGB, and a gray profile with sRGB's tone curve, so that gray samples come
// out as the same RGB levels and the tests see the coder, not a gamma.
#pragma once

#include <gtest/gtest.h>
#include <lcms2.h>

#include <memory>
#include <string>

#include "resources/ColorSpace.h"

namespace Core::testing {

class ImageTestProfiles : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string dir = std::string(ORLO_STAGE_DIR) + "/Resources/Core/Color/";
    ColorSpaceDeviceRgb::SetDefaultRgbProfile(std::make_shared<IccProfile>(dir + "sRGB Color Space Profile.icm"));
    ASSERT_TRUE(ColorSpaceDeviceRgb::m_DefaultRgbProfile->IsValid());
    ColorSpaceDeviceGray::SetDefaultGrayProfile(SrgbGray());
  }

 private:
  static std::shared_ptr<IccProfile> SrgbGray() {
    const double srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsHPROFILE gray = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(gray, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(gray, bytes.data(), &size);
    cmsCloseProfile(gray);
    return std::make_shared<IccProfile>(bytes.data(), bytes.size());
  }
};

}  // namespace Core::testing
