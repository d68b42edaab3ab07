// The default profiles that library start-up sets, set once for every test of
// this program.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "resources/tests/ResourceTestSupport.h"

namespace Core {
namespace {

class DefaultProfiles : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string colorDir = std::string(ORLO_STAGE_DIR) + "/Resources/Core/Color/";
    ColorSpaceDeviceGray::SetDefaultGrayProfile(IccProfile::CreateDefaultGrayProfile());
    ColorSpaceDeviceRgb::SetDefaultRgbProfile(std::make_shared<IccProfile>(colorDir + "sRGB Color Space Profile.icm"));
    ColorSpaceDeviceCmyk::SetDefaultCmykProfile(std::make_shared<IccProfile>(colorDir + "USWebCoatedSWOP.icc"));
    ASSERT_TRUE(ColorSpaceDeviceRgb::DefaultRgbProfile()->IsValid());
    ASSERT_TRUE(ColorSpaceDeviceCmyk::DefaultCmykProfile()->IsValid());
  }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new DefaultProfiles);

}  // namespace
}  // namespace Core
