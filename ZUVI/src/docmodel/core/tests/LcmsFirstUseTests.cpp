// Little CMS in a program of its own that does not link it: the start reads
// no profile and opens no library, device RGB and grey (through the build's
// table) never need it, and the first colour that converts through a
// profile opens it.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/PDFCore.h"
#include "resources/ColorSpace.h"
#include "util/TextConversion.h"

namespace Core {
namespace {

constexpr const char* kLcms = "liblcms2.so.2";

bool Mapped(const char* library) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

const std::string kStagedResources = std::string(ORLO_STAGE_DIR) + "/Resources/Core";

TEST(LcmsFirstUse, OpenedByTheFirstColourThatNeedsAProfile) {
  ASSERT_FALSE(Mapped(kLcms)) << "came with the program";
  ASSERT_TRUE(PDFCore::Init({Utf8ToWideChar(kStagedResources), std::wstring(), std::wstring()}));
  EXPECT_FALSE(Mapped(kLcms)) << "opened by the start";

  const float components[3] = {0.2f, 0.4f, 0.6f};
  EXPECT_EQ(ColorSpaceDeviceRgb().TransformToRgb(components, RenderingIntent_RelativeColorimetric), 0xFF336699u);
  const unsigned char bytes[6] = {1, 2, 3, 250, 251, 252};
  unsigned char same[6] = {};
  ColorSpaceDeviceRgb().TransformBufferToRgb(bytes, 2, RenderingIntent_Perceptual, same);
  EXPECT_EQ(std::string(same, same + 6), std::string(bytes, bytes + 6));
  EXPECT_FALSE(Mapped(kLcms)) << "opened by device RGB";

  // Grey goes through the build's table: building the grey transform
  // instead would open the library.
  const unsigned char levels[3] = {0, 128, 255};
  unsigned char grey[9] = {};
  ColorSpaceDeviceGray().TransformBufferToRgb(levels, 3, RenderingIntent_RelativeColorimetric, grey);
  EXPECT_EQ(std::vector<int>(grey, grey + 9), std::vector<int>({0, 0, 0, 128, 128, 128, 255, 255, 255}));
  EXPECT_FALSE(Mapped(kLcms)) << "opened by grey";

  // CMYK through the staged profile, in bytes as the program converted them
  // when it linked Little CMS: the complement it gives without a profile
  // would turn full cyan into 0, 255, 255.
  const unsigned char inks[] = {0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0,
                                0, 0, 0, 255, 40, 90, 160, 20, 200, 10, 70, 130};
  constexpr int kInks = sizeof inks / 4;
  struct Case {
    RenderingIntent intent;
    unsigned char rgb[kInks * 3];
  } const cases[] = {
      {RenderingIntent_Perceptual,
       {255, 255, 255, 0, 159, 227, 230, 0, 126, 255, 237, 0, 31, 30, 29, 208, 163, 103, 0, 107, 116}},
      {RenderingIntent_RelativeColorimetric,
       {255, 255, 255, 0, 161, 228, 230, 12, 128, 255, 237, 0, 43, 43, 42, 208, 164, 107, 12, 110, 119}},
  };
  for (const Case& c : cases) {
    unsigned char converted[kInks * 3] = {};
    ColorSpaceDeviceCmyk().TransformBufferToRgb(inks, kInks, c.intent, converted);
    EXPECT_TRUE(Mapped(kLcms));
    EXPECT_EQ(std::vector<int>(converted, converted + kInks * 3), std::vector<int>(c.rgb, c.rgb + kInks * 3))
        << "intent " << c.intent;
  }
  PDFCore::DeInit();
}

}  // namespace
}  // namespace Core
