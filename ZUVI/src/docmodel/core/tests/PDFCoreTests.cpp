#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fonts/faces/FontCatalogue.h"
#include "fonts/faces/FreeTypeFace.h"
#include "core/PDFCore.h"
#include "resources/Repository.h"
#include "resources/ColorSpace.h"
#include "resources/DefaultGrayCurve.h"
#include "resources/IccProfile.h"
#include "io/CoreFile.h"
#include "fonts/faces/CharacterEncodings.h"
#include "util/TextConversion.h"

namespace Core {
namespace {

namespace fs = std::filesystem;

class PDFCoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // An empty font configuration keeps the enumeration short and independent
    // of the machine's fonts.
    dir_ = new fs::path(fs::temp_directory_path() / ("orlo-core-" + std::to_string(getpid())));
    fs::create_directories(*dir_ / "fonts");
    std::ofstream(*dir_ / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (*dir_ / "fonts").string()
                                        << "</dir><cachedir>" << (*dir_ / "cache").string()
                                        << "</cachedir></fontconfig>\n";
    setenv("FONTCONFIG_FILE", (*dir_ / "fonts.conf").c_str(), 1);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  static PDFCoreInitData Data(const std::string& resources) {
    return {Utf8ToWideChar(resources), Utf8ToWideChar((*dir_ / "tmp").string()), Utf8ToWideChar(dir_->string())};
  }
  static fs::path* dir_;
};
fs::path* PDFCoreTest::dir_ = nullptr;

const std::string kStagedResources = std::string(ORLO_STAGE_DIR) + "/Resources/Core";

TEST_F(PDFCoreTest, StartsWithTheStagedProfilesAndStops) {
  ASSERT_TRUE(PDFCore::Init(Data(kStagedResources)));
  EXPECT_EQ(PDFCore::GetResourcesDirectory(), Utf8ToWideChar(kStagedResources));
  EXPECT_EQ(PDFCore::GetTempDirectory(), Utf8ToWideChar((*dir_ / "tmp").string()));
  EXPECT_EQ(PDFCore::GetDataDirectory(), Utf8ToWideChar(dir_->string()));
  // Temporary files of saves go to the library's folder.
  EXPECT_EQ(GetLibraryTempFolder(), Utf8ToWideChar((*dir_ / "tmp").string()));
  ASSERT_NE(GetFreeType(), nullptr);
  EXPECT_NE(GetFreeType()->GetLibrary(), nullptr);
  ASSERT_NE(ColorSpaceDeviceGray::DefaultGrayProfile(), nullptr);
  EXPECT_EQ(ColorSpaceDeviceGray::DefaultGrayProfile()->GetComponentsCount(), 1);
  ASSERT_NE(ColorSpaceDeviceRgb::DefaultRgbProfile(), nullptr);
  EXPECT_EQ(ColorSpaceDeviceRgb::DefaultRgbProfile()->GetComponentsCount(), 3);
  ASSERT_NE(ColorSpaceDeviceCmyk::DefaultCmykProfile(), nullptr);
  EXPECT_EQ(ColorSpaceDeviceCmyk::DefaultCmykProfile()->GetComponentsCount(), 4);
  ASSERT_NE(ResourceBundle::GetEncodingMap(), nullptr);
  // The encodings cache reads the staged files of this resources folder.
  EXPECT_EQ(ResourceBundle::GetEncodingMap()->GetAdobeSingleGlyphList().Find("Euro"), 0x20AC);
  EXPECT_EQ(DecodeColorSpaces::DefaultRgb(), ColorSpaceRepository::defaultRgb);
  ASSERT_NE(Repository::m_SysFonts, nullptr);
  // Filled when start-up returns: the private configuration lists no font.
  EXPECT_EQ(Repository::m_SysFonts->begin(), Repository::m_SysFonts->end());

  PDFCore::DeInit();
  EXPECT_NE(GetLibraryTempFolder(), Utf8ToWideChar((*dir_ / "tmp").string()));
  EXPECT_EQ(GetFreeType(), nullptr);
  EXPECT_EQ(Repository::m_SysFonts, nullptr);
  EXPECT_EQ(ResourceBundle::GetEncodingMap(), nullptr);
  // Directories and profiles stay.
  EXPECT_EQ(PDFCore::GetResourcesDirectory(), Utf8ToWideChar(kStagedResources));
  EXPECT_NE(ColorSpaceDeviceRgb::DefaultRgbProfile(), nullptr);
}

// Calibrated and ICC colours reach the output through the RGB profile: a
// missing file is named in a warning when a colour first needs it, and sRGB
// stands in, so they still draw.
TEST_F(PDFCoreTest, MissingProfilesAreWarningsAndGrayAndRgbStillExist) {
  ::testing::internal::CaptureStderr();
  const bool started = PDFCore::Init(Data((*dir_ / "no-such-resources").string()));
  const std::string atStart = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started);
  EXPECT_EQ(atStart, "");
  ::testing::internal::CaptureStderr();
  const auto rgbProfile = ColorSpaceDeviceRgb::DefaultRgbProfile();
  const auto cmykProfile = ColorSpaceDeviceCmyk::DefaultCmykProfile();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("sRGB Color Space Profile.icm is missing or unreadable; the built-in one is used"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("USWebCoatedSWOP.icc"), std::string::npos) << log;
  EXPECT_NE(ColorSpaceDeviceGray::DefaultGrayProfile(), nullptr);
  ASSERT_NE(rgbProfile, nullptr);
  EXPECT_EQ(rgbProfile->GetComponentsCount(), 3);
  EXPECT_EQ(cmykProfile, nullptr);
  // A CalGray level converts to the grey the staged profile gives it.
  const auto calGray = IccProfile::CreateCieGrayProfile({0.9505f, 1.0f, 1.089f}, {0, 0, 0}, 1.8f);
  const IccTransform toRgb(calGray, {1, 0, false}, ColorSpaceDeviceRgb::DefaultRgbProfile(), {3, 0, false},
                           RenderingIntent_RelativeColorimetric);
  ASSERT_TRUE(toRgb.IsValid());
  const unsigned char level = 77;
  unsigned char rgb[3] = {0, 0, 0};
  toRgb.ApplyTransform(&level, rgb, 1);
  EXPECT_NEAR(rgb[0], 94, 2);
  EXPECT_NEAR(rgb[1], 94, 2);
  EXPECT_NEAR(rgb[2], 94, 2);
  EXPECT_NE(GetFreeType(), nullptr);
  PDFCore::DeInit();
  EXPECT_EQ(GetFreeType(), nullptr);
}

TEST_F(PDFCoreTest, RunsAgainAndAgainInOneProcess) {
  for (int round = 0; round < 4; ++round) {
    ASSERT_TRUE(PDFCore::Init(Data(kStagedResources)));
    ASSERT_NE(Repository::m_SysFonts, nullptr);
    // Stopping right away waits for the background enumeration.
    PDFCore::DeInit();
    ASSERT_EQ(Repository::m_SysFonts, nullptr);
    ASSERT_EQ(GetFreeType(), nullptr);
  }
  // A new installed-font list replaces the previous one, which is released.
  Repository::InitSysFonts();
  std::weak_ptr<FontSource> first = Repository::m_SysFonts;
  Repository::InitSysFonts();
  EXPECT_TRUE(first.expired());
  ASSERT_NE(Repository::m_SysFonts, nullptr);
  EXPECT_EQ(Repository::m_SysFonts->begin(), Repository::m_SysFonts->end());
  Repository::m_SysFonts.reset();
}

TEST(ColorProfiles, StagedUnderTheirNames) {
  const fs::path color = fs::path(kStagedResources) / "Color";
  EXPECT_TRUE(fs::is_regular_file(color / "sRGB Color Space Profile.icm"));
  EXPECT_TRUE(fs::is_regular_file(color / "USWebCoatedSWOP.icc"));
  IccProfile srgb((color / "sRGB Color Space Profile.icm").string());
  ASSERT_TRUE(srgb.IsValid());
  EXPECT_EQ(srgb.GetComponentsCount(), 3);
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const fs::path kStagedColor = fs::path(kStagedResources) / "Color";
constexpr RenderingIntent kIntents[] = {RenderingIntent_Perceptual, RenderingIntent_RelativeColorimetric,
                                        RenderingIntent_Saturation, RenderingIntent_AbsoluteColorimetric};

// The table the build writes is what Little CMS makes of every level of the
// default grey profile in the staged RGB profile, under every intent.
TEST(GrayToRgbTable, IsWhatLittleCmsMakesOfEveryLevel) {
  const std::string rgbBytes = FileBytes(kStagedColor / kDefaultRgbProfileName);
  const auto table = GrayToRgbTable::Read((kStagedColor / kDefaultGrayTableName).string(), rgbBytes);
  ASSERT_NE(table, nullptr);
  const auto rgb = std::make_shared<IccProfile>(rgbBytes.data(), rgbBytes.size());
  const auto gray = IccProfile::CreateDefaultGrayProfile();
  unsigned char levels[GrayToRgbTable::kLevels];
  for (int i = 0; i < GrayToRgbTable::kLevels; ++i) levels[i] = static_cast<unsigned char>(i);
  for (const RenderingIntent intent : kIntents) {
    const IccTransform built(gray, {1, 0, false}, rgb, {3, 0, false}, intent);
    ASSERT_TRUE(built.IsValid());
    unsigned char expected[GrayToRgbTable::kLevels * 3], tabulated[GrayToRgbTable::kLevels * 3];
    built.ApplyTransform(levels, expected, GrayToRgbTable::kLevels);
    const IccTransform fromTable(table, intent);
    ASSERT_TRUE(fromTable.IsValid());
    fromTable.ApplyTransform(levels, tabulated, GrayToRgbTable::kLevels);
    EXPECT_EQ(0, std::memcmp(expected, tabulated, sizeof expected)) << "intent " << intent;
  }
  EXPECT_FALSE(IccTransform(table, RenderingIntent(GrayToRgbTable::kIntents)).IsValid());
}

// A table made for other profile bytes, cut short, grown or of another
// layout is not used: the grey transform is built instead.
TEST(GrayToRgbTable, RefusesATableThatIsNotForTheseBytes) {
  const std::string rgbBytes = FileBytes(kStagedColor / kDefaultRgbProfileName);
  const std::string good = FileBytes(kStagedColor / kDefaultGrayTableName);
  ASSERT_FALSE(good.empty());
  std::string otherProfile = rgbBytes;
  otherProfile[otherProfile.size() / 2] ^= 1;
  std::string otherLayout = good;
  otherLayout[std::strlen(ORLO_GRAY_TABLE_MAGIC)] ^= 2;
  std::string otherMagic = good;
  otherMagic[0] = 'X';
  const fs::path dir = fs::temp_directory_path() / ("orlo-gray-table-" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* what;
    std::string file, profile;
  } const cases[] = {
      {"the table as built", good, rgbBytes},
      {"other profile bytes", good, otherProfile},
      {"a shorter profile", good, rgbBytes.substr(1)},
      {"cut short", good.substr(0, good.size() - 1), rgbBytes},
      {"grown", good + '\0', rgbBytes},
      {"another layout", otherLayout, rgbBytes},
      {"another magic", otherMagic, rgbBytes},
      {"empty", std::string(), rgbBytes},
  };
  for (const Case& c : cases) {
    const fs::path path = dir / "table";
    std::ofstream(path, std::ios::binary) << c.file;
    const bool used = GrayToRgbTable::Read(path.string(), c.profile) != nullptr;
    EXPECT_EQ(used, &c == &cases[0]) << c.what;
  }
  EXPECT_EQ(GrayToRgbTable::Read((dir / "missing").string(), rgbBytes), nullptr);
  fs::remove_all(dir);
}

// Started with the staged resources, DeviceGray draws through the table; an
// RGB profile set later drops it, so grey follows the new profile.
TEST_F(PDFCoreTest, GrayFollowsAnRgbProfileSetAfterStart) {
  ASSERT_TRUE(PDFCore::Init(Data(kStagedResources)));
  const unsigned char level = 128;
  unsigned char before[3] = {0, 0, 0}, after[3] = {0, 0, 0};
  ColorSpaceDeviceGray().TransformBufferToRgb(&level, 1, RenderingIntent_RelativeColorimetric, before);
  EXPECT_EQ(before[0], level);
  // A linear RGB space over the same white: mid grey is far darker in it.
  const auto saved = ColorSpaceDeviceRgb::DefaultRgbProfile();
  const CieXYZTriple srgbPrimaries{{0.4361f, 0.2225f, 0.0139f}, {0.3851f, 0.7169f, 0.0971f},
                                   {0.1431f, 0.0606f, 0.7141f}};
  ColorSpaceDeviceRgb::SetDefaultRgbProfile(
      IccProfile::CreateCieRgbProfile({0.9642f, 1.0f, 0.8249f}, {0, 0, 0}, 1.0f, 1.0f, 1.0f, srgbPrimaries));
  ColorSpaceDeviceGray().TransformBufferToRgb(&level, 1, RenderingIntent_RelativeColorimetric, after);
  constexpr int kLinearMidGreyAtMost = 64;
  EXPECT_LT(after[0], kLinearMidGreyAtMost);
  ColorSpaceDeviceRgb::SetDefaultRgbProfile(saved);
  PDFCore::DeInit();
}

}  // namespace
}  // namespace Core
