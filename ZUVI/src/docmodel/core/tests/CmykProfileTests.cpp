// The staged CMYK profile against the FOGRA39 characterisation data it was
// made from, converted with Little CMS.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kProfile = ORLO_STAGE_DIR "/Resources/Core/Color/USWebCoatedSWOP.icc";

struct Patch {
  double cmyk[4];  // percent
  cmsCIELab lab;   // D50, as measured
};

// The data rows of the Argyll .ti3 (CGATS) file, by the names of its fields.
std::vector<Patch> ReadTi3(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> fields;
  std::vector<Patch> patches;
  std::string line;
  bool in_format = false, in_data = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "BEGIN_DATA_FORMAT") in_format = true;
    else if (first == "END_DATA_FORMAT") in_format = false;
    else if (first == "BEGIN_DATA") in_data = true;
    else if (first == "END_DATA") in_data = false;
    else if (in_format) {
      std::istringstream all(line);
      for (std::string f; all >> f;) fields.push_back(f);
    } else if (in_data && !first.empty()) {
      std::istringstream all(line);
      std::map<std::string, std::string> row;
      for (const auto& f : fields) all >> row[f];
      Patch p;
      const char* const names[7] = {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "LAB_L", "LAB_A", "LAB_B"};
      double* const to[7] = {&p.cmyk[0], &p.cmyk[1], &p.cmyk[2], &p.cmyk[3], &p.lab.L, &p.lab.a, &p.lab.b};
      for (int i = 0; i < 7; ++i) *to[i] = std::stod(row[names[i]]);
      patches.push_back(p);
    }
  }
  return patches;
}

class CmykProfile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    patches_ = ReadTi3(ORLO_FOGRA39_TI3);
    profile_ = cmsOpenProfileFromFile(kProfile, "r");
  }
  static void TearDownTestSuite() {
    if (profile_) cmsCloseProfile(profile_);
    profile_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(patches_.size(), 1617u) << "the FOGRA39 data of icc-profiles-free: " << ORLO_FOGRA39_TI3;
    ASSERT_NE(profile_, nullptr) << kProfile;
  }

  // CMYK percentages to Lab through a transform of `intent`.
  static cmsHTRANSFORM ToLab(cmsUInt32Number intent) {
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(profile_, TYPE_CMYK_DBL, lab, TYPE_Lab_DBL, intent, cmsFLAGS_NOCACHE);
    cmsCloseProfile(lab);
    return t;
  }

  static inline std::vector<Patch> patches_;
  static inline cmsHPROFILE profile_ = nullptr;
};

TEST_F(CmykProfile, IsACmykOutputProfileWithPerceptualAndColorimetricTables) {
  EXPECT_EQ(cmsGetColorSpace(profile_), cmsSigCmykData);
  EXPECT_EQ(cmsGetDeviceClass(profile_), cmsSigOutputClass);
  EXPECT_EQ(cmsGetPCS(profile_), cmsSigLabData);
  EXPECT_EQ(cmsGetHeaderRenderingIntent(profile_), static_cast<cmsUInt32Number>(INTENT_PERCEPTUAL));
  for (cmsTagSignature tag : {cmsSigAToB0Tag, cmsSigBToA0Tag, cmsSigAToB1Tag, cmsSigBToA1Tag})
    EXPECT_TRUE(cmsIsTag(profile_, tag)) << std::hex << tag;
  for (cmsUInt32Number intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC}) {
    EXPECT_TRUE(cmsIsIntentSupported(profile_, intent, LCMS_USED_AS_INPUT)) << intent;
    EXPECT_TRUE(cmsIsIntentSupported(profile_, intent, LCMS_USED_AS_OUTPUT)) << intent;
  }
}

// The inks alone, paper white and the black ramp, to sRGB: what the profile
// gives is what the measured colours give, within a CIE 1976 difference of 3.
TEST_F(CmykProfile, PrimariesAndTheGreyRampMatchTheMeasurementsInSrgb) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // Absolute colorimetric: the measurements include the paper's own colour.
  const cmsUInt32Number intent = INTENT_ABSOLUTE_COLORIMETRIC;
  const cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;
  cmsHTRANSFORM cmyk_to_srgb = cmsCreateTransform(profile_, TYPE_CMYK_DBL, srgb, TYPE_RGB_DBL, intent, flags);
  cmsHTRANSFORM lab_to_srgb = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, intent, flags);
  cmsHTRANSFORM srgb_to_lab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, intent, flags);
  cmsHTRANSFORM cmyk_to_lab = ToLab(intent);
  ASSERT_TRUE(cmyk_to_srgb && lab_to_srgb && srgb_to_lab && cmyk_to_lab);

  auto is_primary = [](const Patch& p) {
    int inked = 0, solid = 0;
    for (double v : p.cmyk) inked += v > 0, solid += v == 100;
    return inked == 0 || (inked == 1 && solid == 1);
  };
  auto is_black_ramp = [](const Patch& p) { return p.cmyk[0] == 0 && p.cmyk[1] == 0 && p.cmyk[2] == 0; };
  int primaries = 0, ramp = 0;
  for (const Patch& p : patches_) {
    if (!is_primary(p) && !is_black_ramp(p)) continue;
    primaries += is_primary(p);
    ramp += is_black_ramp(p);
    SCOPED_TRACE(::testing::Message() << "C" << p.cmyk[0] << " M" << p.cmyk[1] << " Y" << p.cmyk[2] << " K"
                                      << p.cmyk[3]);
    double rgb_made[3], rgb_measured[3];
    cmsDoTransform(cmyk_to_srgb, p.cmyk, rgb_made, 1);
    cmsDoTransform(lab_to_srgb, &p.lab, rgb_measured, 1);
    cmsCIELab made, measured;
    cmsDoTransform(srgb_to_lab, rgb_made, &made, 1);
    cmsDoTransform(srgb_to_lab, rgb_measured, &measured, 1);
    EXPECT_LE(cmsDeltaE(&made, &measured), 3.0);
    // And without sRGB in between.
    cmsCIELab direct;
    cmsDoTransform(cmyk_to_lab, p.cmyk, &direct, 1);
    EXPECT_LE(cmsDeltaE(&direct, &p.lab), 3.0);
  }
  // Paper and the four solids (some measured more than once); the black ramp
  // has more than a few steps.
  EXPECT_GE(primaries, 5);
  EXPECT_GE(ramp, 8);

  // The sRGB of paper white is near white, of solid black near black.
  const double paper[4] = {0, 0, 0, 0}, black[4] = {0, 0, 0, 100};
  double rgb[3];
  cmsDoTransform(cmyk_to_srgb, paper, rgb, 1);
  for (double v : rgb) EXPECT_GT(v, 0.9);
  cmsDoTransform(cmyk_to_srgb, black, rgb, 1);
  for (double v : rgb) EXPECT_LT(v, 0.2);

  for (cmsHTRANSFORM t : {cmyk_to_srgb, lab_to_srgb, srgb_to_lab, cmyk_to_lab}) cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
}

// The colours of the data set inside the gamut, to CMYK with the
// colorimetric table and back: within a CIE 1976 difference of 2. Inside: no
// coloured ink at 0 or 100 and the total within the press's 300 % (a colour
// on the gamut's surface comes back clipped by a little, which is right).
TEST_F(CmykProfile, ColoursRoundTripThroughTheColorimetricTables) {
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  const cmsUInt32Number intent = INTENT_RELATIVE_COLORIMETRIC;
  cmsHTRANSFORM to_lab = ToLab(intent);
  cmsHTRANSFORM to_cmyk = cmsCreateTransform(lab, TYPE_Lab_DBL, profile_, TYPE_CMYK_DBL, intent, cmsFLAGS_NOCACHE);
  ASSERT_TRUE(to_lab && to_cmyk);
  double worst = 0;
  int inside = 0;
  for (const Patch& p : patches_) {
    const double total = p.cmyk[0] + p.cmyk[1] + p.cmyk[2] + p.cmyk[3];
    bool interior = total <= 300;
    for (int i = 0; i < 3; ++i) interior = interior && p.cmyk[i] > 0 && p.cmyk[i] < 100;
    if (!interior) continue;
    ++inside;
    cmsCIELab colour, back;
    double cmyk[4];
    cmsDoTransform(to_lab, p.cmyk, &colour, 1);
    cmsDoTransform(to_cmyk, &colour, cmyk, 1);
    cmsDoTransform(to_lab, cmyk, &back, 1);
    const double d = cmsDeltaE(&colour, &back);
    worst = std::max(worst, d);
    EXPECT_LE(d, 2.0) << "C" << p.cmyk[0] << " M" << p.cmyk[1] << " Y" << p.cmyk[2] << " K" << p.cmyk[3];
  }
  EXPECT_GE(inside, 500);
  RecordProperty("worst_delta_e", std::to_string(worst));
  cmsDeleteTransform(to_lab);
  cmsDeleteTransform(to_cmyk);
  cmsCloseProfile(lab);
}

}  // namespace
