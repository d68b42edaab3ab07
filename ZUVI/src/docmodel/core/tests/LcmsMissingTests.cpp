// Without Little CMS (this program names a file that is not there): the
// start succeeds, grey still draws through the build's table, CMYK through
// its complement, and profiles that cannot be made give invalid transforms
// rather than stopping the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec-libraries/CodecLibraries.h"
#include "core/PDFCore.h"
#include "resources/ColorSpace.h"
#include "resources/IccProfile.h"
#include "util/TextConversion.h"

namespace CodecLibraries {
const char* const kLcmsFile = "liborlo-missing-lcms2.so";
}  // namespace CodecLibraries

namespace Core {
namespace {

const std::string kStagedResources = std::string(ORLO_STAGE_DIR) + "/Resources/Core";

TEST(LcmsMissing, ColoursFallBackAsWithoutTheirProfiles) {
  ASSERT_TRUE(PDFCore::Init({Utf8ToWideChar(kStagedResources), std::wstring(), std::wstring()}));

  const unsigned char levels[2] = {0, 128};
  unsigned char grey[6] = {};
  ColorSpaceDeviceGray().TransformBufferToRgb(levels, 2, RenderingIntent_RelativeColorimetric, grey);
  EXPECT_EQ(std::vector<int>(grey, grey + 6), std::vector<int>({0, 0, 0, 128, 128, 128}));

  ::testing::internal::CaptureStderr();
  const unsigned char cyan[4] = {255, 0, 0, 0};
  unsigned char rgb[3] = {};
  ColorSpaceDeviceCmyk().TransformBufferToRgb(cyan, 1, RenderingIntent_RelativeColorimetric, rgb);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::vector<int>(rgb, rgb + 3), std::vector<int>({0, 255, 255}));
  EXPECT_NE(log.find("USWebCoatedSWOP.icc is missing or unreadable"), std::string::npos) << log;

  ::testing::internal::CaptureStderr();
  const auto output = ColorSpaceDeviceRgb::DefaultRgbProfile();
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(output, nullptr);
  EXPECT_FALSE(output->IsValid());
  const auto calRgb = IccProfile::CreateCieRgbProfile({0.9505f, 1.0f, 1.089f}, {0, 0, 0}, 2.2f, 2.2f, 2.2f, {});
  EXPECT_FALSE(calRgb->IsValid());
  const IccTransform toRgb(calRgb, {3, 0, false}, output, {3, 0, false}, RenderingIntent_Perceptual);
  EXPECT_FALSE(toRgb.IsValid());
  const unsigned char in[3] = {10, 20, 30};
  unsigned char out[3] = {};
  toRgb.ApplyTransform(in, out, 1);
  EXPECT_EQ(std::vector<int>(out, out + 3), std::vector<int>({255, 255, 255}));
  PDFCore::DeInit();
}

}  // namespace
}  // namespace Core
