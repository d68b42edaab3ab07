// The program's 8-bit matrix-shaper transforms against the library's own,
// byte for byte, and the sharing of the output curves' tables.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "icc-shaper/IccMatrixShaper.h"
#include "resources/IccProfile.h"

namespace Core {
namespace {

struct CalRgb {
  const char* name;
  CieXYZ white;
  float gamma[3];
  CieXYZTriple matrix;
};

// The corpus file's space, channels of their own gammas, a linear space and
// primaries wide enough that sRGB clips them.
const CalRgb kSpaces[] = {
    {"corpus", {0.9643f, 1.0f, 0.8251f}, {2.2f, 2.2f, 2.2f},
     {{0.7161f, 0.2582f, 0.0f}, {0.1009f, 0.7249f, 0.0518f}, {0.1472f, 0.0168f, 0.7734f}}},
    {"own gammas", {0.9505f, 1.0f, 1.089f}, {1.8f, 2.2f, 2.6f},
     {{0.4124f, 0.2126f, 0.0193f}, {0.3576f, 0.7152f, 0.1192f}, {0.1805f, 0.0722f, 0.9505f}}},
    {"linear", {0.9643f, 1.0f, 0.8251f}, {1.0f, 1.0f, 1.0f},
     {{0.4361f, 0.2225f, 0.0139f}, {0.3851f, 0.7169f, 0.0971f}, {0.1431f, 0.0606f, 0.7141f}}},
    {"wide", {0.9643f, 1.0f, 0.8251f}, {1.8f, 1.8f, 1.8f},
     {{0.7977f, 0.2880f, 0.0f}, {0.1352f, 0.7119f, 0.0f}, {0.0313f, 0.0001f, 0.8249f}}},
};

std::shared_ptr<IccProfile> Profile(const CalRgb& s) {
  return IccProfile::CreateCieRgbProfile(s.white, {}, s.gamma[0], s.gamma[1], s.gamma[2], s.matrix);
}

// Every colour with each channel on the levels given.
std::vector<unsigned char> Lattice(const std::vector<int>& levels, int stride) {
  std::vector<unsigned char> pixels;
  pixels.reserve(levels.size() * levels.size() * levels.size() * size_t(stride));
  for (int r : levels)
    for (int g : levels)
      for (int b : levels) {
        const unsigned char px[4] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                     static_cast<unsigned char>(b), static_cast<unsigned char>(r ^ b)};
        pixels.insert(pixels.end(), px, px + stride);
      }
  return pixels;
}

std::vector<int> Levels(int step) {
  std::vector<int> levels;
  for (int v = 0; v < 256; v += step) levels.push_back(v);
  if (levels.back() != 255) levels.push_back(255);
  return levels;
}

// Mismatching pixels of the program's transform against one the library
// optimises alone (profiles made in its global context get its own
// optimisations), with the first mismatch described.
// The library's transform may be made between other profiles (the same
// ones read in the global context).
size_t Mismatches(const std::shared_ptr<IccProfile>& from, const std::shared_ptr<IccProfile>& to,
                  IccTransform::Format format, RenderingIntent intent, const std::vector<unsigned char>& input,
                  std::string* first, std::shared_ptr<IccProfile> libraryFrom = nullptr,
                  std::shared_ptr<IccProfile> libraryTo = nullptr) {
  if (!libraryFrom) libraryFrom = from;
  if (!libraryTo) libraryTo = to;
  const IccTransform ours(from, format, to, format, intent);
  EXPECT_TRUE(ours.IsValid());
  cmsHTRANSFORM library = cmsCreateTransform(libraryFrom->GetHandle(), IccTransform::PixelType(format),
                                             libraryTo->GetHandle(), IccTransform::PixelType(format),
                                             cmsUInt32Number(intent), cmsFLAGS_NOCACHE);
  EXPECT_NE(library, nullptr);
  if (!library) return input.size();
  const size_t stride = size_t(format.channels + format.extraChannels);
  const size_t count = input.size() / stride;
  std::vector<unsigned char> a(input.size()), b(input.size());
  ours.ApplyTransform(input.data(), a.data(), int(count));
  std::memset(b.data(), 255, b.size());
  cmsDoTransform(library, input.data(), b.data(), cmsUInt32Number(count));
  cmsDeleteTransform(library);
  size_t mismatches = 0;
  for (size_t i = 0; i < count; ++i) {
    if (std::memcmp(&a[i * stride], &b[i * stride], size_t(format.channels)) == 0) continue;
    if (mismatches++ == 0 && first)
      *first = "input " + std::to_string(input[i * stride]) + "," + std::to_string(input[i * stride + 1]) + "," +
               std::to_string(input[i * stride + 2]) + " gives " + std::to_string(a[i * stride]) + "," +
               std::to_string(a[i * stride + 1]) + "," + std::to_string(a[i * stride + 2]) + " against " +
               std::to_string(b[i * stride]) + "," + std::to_string(b[i * stride + 1]) + "," +
               std::to_string(b[i * stride + 2]);
  }
  return mismatches;
}

TEST(IccMatrixShaper, EveryColourIsTheLibrarysOwn) {
  const auto srgb = IccProfile::CreateSrgbProfile();
  const IccTransform::Format rgb{3, 0, false};
  const std::vector<unsigned char> cube = Lattice(Levels(1), 3);
  for (const CalRgb& space : kSpaces) {
    std::string first;
    EXPECT_EQ(Mismatches(Profile(space), srgb, rgb, RenderingIntent_RelativeColorimetric, cube, &first), 0u)
        << space.name << ": " << first;
  }
}

// Every space into and out of srgb on a lattice, for each intent and both
// layouts; the library's transforms go through library (srgb when null).
void ExpectLatticesAreTheLibrarysOwn(const std::shared_ptr<IccProfile>& srgb,
                                     const std::shared_ptr<IccProfile>& library = nullptr) {
  const IccTransform::Format layouts[] = {{3, 0, false}, {3, 1, true}};
  const RenderingIntent intents[] = {RenderingIntent_Perceptual, RenderingIntent_RelativeColorimetric,
                                     RenderingIntent_Saturation, RenderingIntent_AbsoluteColorimetric};
  for (const IccTransform::Format& layout : layouts) {
    const std::vector<unsigned char> lattice = Lattice(Levels(5), layout.channels + layout.extraChannels);
    for (const CalRgb& space : kSpaces) {
      const auto cal = Profile(space);
      for (RenderingIntent intent : intents) {
        std::string first;
        EXPECT_EQ(Mismatches(cal, srgb, layout, intent, lattice, &first, nullptr, library), 0u)
            << space.name << " to sRGB, intent " << intent << ", extra " << layout.extraChannels << ": " << first;
        EXPECT_EQ(Mismatches(srgb, cal, layout, intent, lattice, &first, library, nullptr), 0u)
            << "sRGB to " << space.name << ", intent " << intent << ", extra " << layout.extraChannels << ": "
            << first;
      }
    }
  }
}

TEST(IccMatrixShaper, IntentsDirectionsAndLayoutsAreTheLibrarysOwn) {
  ExpectLatticesAreTheLibrarysOwn(IccProfile::CreateSrgbProfile());
}

TEST(IccMatrixShaper, TransformsToOneProfileShareItsCurveTable) {
  const auto srgb = IccProfile::CreateSrgbProfile();
  const IccTransform::Format rgb{3, 0, false};
  const IccTransform first(Profile(kSpaces[0]), rgb, srgb, rgb, RenderingIntent_Perceptual);
  ASSERT_TRUE(first.IsValid());
  const size_t held = IccSharedOutputTables();
  // sRGB's three channels are one curve: at least its table is held now.
  EXPECT_GE(held, 1u);
  const IccTransform second(Profile(kSpaces[1]), rgb, srgb, rgb, RenderingIntent_RelativeColorimetric);
  const IccTransform third(Profile(kSpaces[3]), rgb, IccProfile::CreateSrgbProfile(), rgb,
                           RenderingIntent_Perceptual);
  ASSERT_TRUE(second.IsValid());
  ASSERT_TRUE(third.IsValid());
  EXPECT_EQ(IccSharedOutputTables(), held);
}

const std::string kStagedColor = std::string(ORLO_STAGE_DIR) + "/Resources/Core/Color/";

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The build's tables of the staged sRGB profile, held in place of any made
// here, give the library's own bytes for every colour.
TEST(IccMatrixShaper, TheBuildsTablesAreTheProfilesOwn) {
  ASSERT_TRUE(ReadIccSharedOutputTables(kStagedColor + "sRGB output curves.table"));
  EXPECT_GE(IccSharedOutputTables(), 1u);
  const auto srgb = std::make_shared<IccProfile>(kStagedColor + "sRGB Color Space Profile.icm");
  ASSERT_TRUE(srgb->IsValid());
  const std::vector<unsigned char> cube = Lattice(Levels(1), 3);
  std::string first;
  EXPECT_EQ(Mismatches(Profile(kSpaces[0]), srgb, {3, 0, false}, RenderingIntent_Perceptual, cube, &first), 0u)
      << first;
}

// The library's curve of one parametric type and its parameters, made in a
// context; freed with the context's curves at the end of a test.
struct Curve {
  cmsToneCurve* curve = nullptr;
  Curve(cmsToneCurve* c) : curve(c) {}
  ~Curve() {
    if (curve) cmsFreeToneCurve(curve);
  }
  Curve(const Curve&) = delete;
  Curve& operator=(const Curve&) = delete;
};

// How a curve made in the profile context differs from the library's, or "".
std::string CurveDifference(const cmsToneCurve* ours, const cmsToneCurve* library) {
  if (!ours || !library) return "not made";
  const cmsUInt32Number n = cmsGetToneCurveEstimatedTableEntries(library);
  if (cmsGetToneCurveEstimatedTableEntries(ours) != n) return "another table size";
  const cmsUInt16Number* a = cmsGetToneCurveEstimatedTable(ours);
  const cmsUInt16Number* b = cmsGetToneCurveEstimatedTable(library);
  for (cmsUInt32Number i = 0; i < n; ++i)
    if (a[i] != b[i]) return "table entry " + std::to_string(i) + ": " + std::to_string(a[i]) + " against " +
                            std::to_string(b[i]);
  // Every 16-bit step of the unit range, and beyond it on both sides.
  for (int i = -4096; i <= 65535 + 4096; ++i) {
    const auto x = static_cast<cmsFloat32Number>(i / 65535.0);
    const cmsFloat32Number va = cmsEvalToneCurveFloat(ours, x), vb = cmsEvalToneCurveFloat(library, x);
    if (std::memcmp(&va, &vb, sizeof va) != 0)
      return "value at " + std::to_string(x) + ": " + std::to_string(va) + " against " + std::to_string(vb);
  }
  return "";
}

// The profile context's curves of the sRGB form, their inverses and the
// library's reversal of them hold the library's tables and values, for sRGB's
// parameters, the staged profile's and others.
TEST(IccProfileContext, CurvesOfTheSrgbFormAreTheLibrarysOwn) {
  const auto context = static_cast<cmsContext>(IccProfileContext());
  ASSERT_NE(context, nullptr);
  std::vector<std::vector<double>> sets = {
      {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045},
      {2.2, 0.9, 0.1, 0.5, 0.2},
      {1.8, 1.0, 0.0, 0.25, 0.0},
      {3.0, 0.5, 0.3, 2.0, 0.6},
  };
  // The staged profile's own red curve.
  cmsHPROFILE staged = cmsOpenProfileFromFile((kStagedColor + "sRGB Color Space Profile.icm").c_str(), "r");
  ASSERT_NE(staged, nullptr);
  const auto* trc = static_cast<const cmsToneCurve*>(cmsReadTag(staged, cmsSigRedTRCTag));
  ASSERT_NE(trc, nullptr);
  ASSERT_EQ(cmsGetToneCurveParametricType(trc), 4);
  const cmsFloat64Number* own = cmsGetToneCurveParams(trc);
  sets.emplace_back(own, own + 5);
  for (const auto& params : sets) {
    for (int type : {4, -4}) {
      SCOPED_TRACE("type " + std::to_string(type) + ", gamma " + std::to_string(params[0]));
      const Curve ours(cmsBuildParametricToneCurve(context, type, params.data()));
      const Curve library(cmsBuildParametricToneCurve(nullptr, type, params.data()));
      EXPECT_EQ(CurveDifference(ours.curve, library.curve), "");
      const Curve oursReversed(ours.curve ? cmsReverseToneCurve(ours.curve) : nullptr);
      const Curve libraryReversed(library.curve ? cmsReverseToneCurve(library.curve) : nullptr);
      EXPECT_EQ(CurveDifference(oursReversed.curve, libraryReversed.curve), "");
    }
  }
  cmsCloseProfile(staged);
}

// The staged sRGB profile read in the profile context, and read in the
// library's global context for the library's own transforms.
struct StagedSrgb {
  std::string bytes = FileBytes(kStagedColor + "sRGB Color Space Profile.icm");
  std::shared_ptr<IccProfile> ours = std::make_shared<IccProfile>(bytes.data(), bytes.size(), IccProfileContext());
  std::shared_ptr<IccProfile> library = std::make_shared<IccProfile>(bytes.data(), bytes.size());
};

// Transforms into and out of the staged profile read in that context give
// the library's own bytes, for every colour of the corpus space and on a
// lattice for each intent, both directions and both layouts.
TEST(IccProfileContext, TransformsThroughTheOutputProfileAreTheLibrarysOwn) {
  const StagedSrgb staged;
  ASSERT_TRUE(staged.ours->IsValid());
  const auto& [bytes, ours, library] = staged;
  std::string first;
  EXPECT_EQ(Mismatches(Profile(kSpaces[0]), ours, {3, 0, false}, RenderingIntent_RelativeColorimetric,
                       Lattice(Levels(1), 3), &first, nullptr, library),
            0u)
      << first;
  ExpectLatticesAreTheLibrarysOwn(ours, library);
}

// A profile built by the library, as the bytes it saves.
std::string SavedBytes(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  std::string bytes;
  if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  if (profile) cmsCloseProfile(profile);
  return bytes;
}

// An RGB profile of sRGB's primaries whose curves start above black: its
// black point is not the output's, so the perceptual intent compensates.
std::string RaisedBlackBytes() {
  const cmsUInt16Number table[] = {0x0C00, 0x4000, 0x9000, 0xFFFF};
  cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, 4, table);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  std::string bytes = SavedBytes(curve ? cmsCreateRGBProfile(&d65, &primaries, curves) : nullptr);
  if (curve) cmsFreeToneCurve(curve);
  return bytes;
}

// Transforms into the staged profile that take its curves reversed once give
// the library's own bytes: every colour of the corpus space, the lattices of
// each intent, direction and layout, and a source whose black is raised (the
// perceptual intent then compensates black points, which the library finds
// through the output's curves).
TEST(IccProfileContext, TransformsTakingTheOutputCurvesReversedOnceAreTheLibrarysOwn) {
  const StagedSrgb staged;
  ASSERT_TRUE(staged.ours->IsValid());
  const auto& [bytes, ours, library] = staged;
  ours->ShareReversedOutputCurves(bytes);
  ASSERT_TRUE(HoldsReversedOutputCurves(ours->GetHandle()));
  const std::vector<unsigned char> cube = Lattice(Levels(1), 3);
  std::string first;
  for (RenderingIntent intent : {RenderingIntent_RelativeColorimetric, RenderingIntent_Perceptual})
    EXPECT_EQ(Mismatches(Profile(kSpaces[0]), ours, {3, 0, false}, intent, cube, &first, nullptr, library), 0u)
        << "intent " << intent << ": " << first;
  const std::string raised = RaisedBlackBytes();
  ASSERT_FALSE(raised.empty());
  const auto raisedBlack = std::make_shared<IccProfile>(raised.data(), raised.size());
  for (RenderingIntent intent : {RenderingIntent_Perceptual, RenderingIntent_RelativeColorimetric})
    EXPECT_EQ(Mismatches(raisedBlack, ours, {3, 0, false}, intent, cube, &first, nullptr, library), 0u)
        << "raised black, intent " << intent << ": " << first;
  ExpectLatticesAreTheLibrarysOwn(ours, library);
}

// Profiles whose output the stand-in could not give are linked by the
// library alone, and a forgotten profile is no longer served.
TEST(IccProfileContext, OutputCurvesAreReversedOnceOnlyForRgbMatrixShapersBlackAtZero) {
  const std::string staged = FileBytes(kStagedColor + "sRGB Color Space Profile.icm");
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  ASSERT_NE(gamma, nullptr);
  const std::string grey = SavedBytes(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
  cmsFreeToneCurve(gamma);
  // Curves of the sRGB form offset above black, read from their parameters.
  const cmsFloat64Number raised[] = {2.4, 1.0 / 1.155, 0.155 / 1.155, 1.0 / 12.92, 0.0};
  cmsToneCurve* form = cmsBuildParametricToneCurve(nullptr, 4, raised);
  ASSERT_NE(form, nullptr);
  cmsToneCurve* forms[3] = {form, form, form};
  const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  const std::string raisedForm = SavedBytes(cmsCreateRGBProfile(&d65, &primaries, forms));
  cmsFreeToneCurve(form);
  const struct {
    const char* what;
    std::string bytes;
    bool held;
  } cases[] = {{"staged sRGB", staged, true},
               {"curves above black at 0", RaisedBlackBytes(), false},
               {"curves of the sRGB form above black at 0", raisedForm, false},
               {"grey", grey, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    const auto ours = std::make_shared<IccProfile>(c.bytes.data(), c.bytes.size(), IccProfileContext());
    const auto library = std::make_shared<IccProfile>(c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(ours->IsValid());
    EXPECT_FALSE(HoldsReversedOutputCurves(ours->GetHandle()));
    ours->ShareReversedOutputCurves(c.bytes);
    EXPECT_EQ(HoldsReversedOutputCurves(ours->GetHandle()), c.held);
    if (ours->GetComponentsCount() == 3) {
      std::string first;
      EXPECT_EQ(Mismatches(Profile(kSpaces[1]), ours, {3, 0, false}, RenderingIntent_Perceptual,
                           Lattice(Levels(5), 3), &first, nullptr, library),
                0u)
          << first;
    }
    ForgetReversedOutputCurves(ours->GetHandle());
    EXPECT_FALSE(HoldsReversedOutputCurves(ours->GetHandle()));
  }
}

// The library's own bytes of a transform between the two profiles.
std::vector<unsigned char> LibraryBytes(const std::shared_ptr<IccProfile>& from, const std::shared_ptr<IccProfile>& to,
                                        RenderingIntent intent, const std::vector<unsigned char>& input,
                                        cmsUInt32Number flags = 0) {
  const unsigned int type = IccTransform::PixelType({3, 0, false});
  cmsHTRANSFORM t = cmsCreateTransform(from->GetHandle(), type, to->GetHandle(), type, cmsUInt32Number(intent),
                                       cmsFLAGS_NOCACHE | flags);
  EXPECT_NE(t, nullptr);
  std::vector<unsigned char> out(input.size(), 255);
  if (t) {
    cmsDoTransform(t, input.data(), out.data(), cmsUInt32Number(input.size() / 3));
    cmsDeleteTransform(t);
  }
  return out;
}

// A profile's very bytes with a table for the perceptual intent added, which
// the library then reads in place of the matrix and curves for that intent.
std::string WithPerceptualTableBytes(const std::shared_ptr<IccProfile>& profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile->GetHandle(), nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(profile->GetHandle(), bytes.data(), &size);
  cmsHPROFILE copy = cmsOpenProfileFromMem(bytes.data(), size);
  cmsPipeline* table = cmsPipelineAlloc(nullptr, 3, 3);
  const bool made = copy && table && cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr)) &&
                    cmsWriteTag(copy, cmsSigAToB0Tag, table);
  if (table) cmsPipelineFree(table);
  if (!made) {
    if (copy) cmsCloseProfile(copy);
    return {};
  }
  return SavedBytes(copy);
}

// The perceptual and saturation intents link as the relative colorimetric
// one between matrix-shapers of the same black, and then the library's own
// transforms of those intents are the relative one's, every colour; a raised
// black (compensated), a table read for some intent and the absolute intent keep
// their own transform.
TEST(IccProfileContext, IntentsLinkAsRelativeColorimetricOnlyWhereTheLibrarysTransformsAgree) {
  const StagedSrgb staged;
  ASSERT_TRUE(staged.ours->IsValid());
  staged.ours->ShareReversedOutputCurves(staged.bytes);
  const auto corpus = Profile(kSpaces[0]);
  const std::string raised = RaisedBlackBytes(), tabled = WithPerceptualTableBytes(corpus);
  ASSERT_FALSE(raised.empty());
  ASSERT_FALSE(tabled.empty());
  const struct {
    const char* what;
    std::shared_ptr<IccProfile> source;
    bool perceptual, saturation, compensated;
  } cases[] = {
      {"corpus space", corpus, true, true, false},
      {"own gammas", Profile(kSpaces[1]), true, true, false},
      {"raised black", std::make_shared<IccProfile>(raised.data(), raised.size()), false, false, true},
      {"perceptual table", std::make_shared<IccProfile>(tabled.data(), tabled.size()), false, false, false},
  };
  const std::vector<unsigned char> cube = Lattice(Levels(1), 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    void* from = c.source->GetHandle();
    EXPECT_TRUE(IccLinksAsRelativeColorimetric(from, staged.ours->GetHandle(), RenderingIntent_RelativeColorimetric));
    EXPECT_FALSE(IccLinksAsRelativeColorimetric(from, staged.ours->GetHandle(), RenderingIntent_AbsoluteColorimetric));
    EXPECT_EQ(IccLinksAsRelativeColorimetric(from, staged.ours->GetHandle(), RenderingIntent_Perceptual), c.perceptual);
    EXPECT_EQ(IccLinksAsRelativeColorimetric(from, staged.ours->GetHandle(), RenderingIntent_Saturation), c.saturation);
    const std::vector<unsigned char> relative =
        LibraryBytes(c.source, staged.library, RenderingIntent_RelativeColorimetric, cube);
    const std::vector<unsigned char> perceptual =
        LibraryBytes(c.source, staged.library, RenderingIntent_Perceptual, cube);
    // Where the answer is yes, the library agrees; the raised black shows
    // why the black points are compared.
    if (c.perceptual || c.compensated) {
      EXPECT_EQ(perceptual == relative, c.perceptual);
    }
    if (c.saturation) {
      EXPECT_TRUE(LibraryBytes(c.source, staged.library, RenderingIntent_Saturation, cube) == relative);
    }
  }
}

// Transforms of intents that link alike between the same profiles and
// layouts share one Little CMS transform, which gives the library's bytes
// for the intent asked; any other pair, layout or black makes its own.
TEST(IccProfileContext, IntentsThatLinkAlikeShareOneTransform) {
  const StagedSrgb staged;
  ASSERT_TRUE(staged.ours->IsValid());
  staged.ours->ShareReversedOutputCurves(staged.bytes);
  const IccTransform::Format rgb{3, 0, false}, rgbx{3, 1, true};
  const auto corpus = Profile(kSpaces[0]);
  const IccTransform relative(corpus, rgb, staged.ours, rgb, RenderingIntent_RelativeColorimetric);
  const IccTransform perceptual(corpus, rgb, staged.ours, rgb, RenderingIntent_Perceptual);
  const IccTransform saturation(corpus, rgb, staged.ours, rgb, RenderingIntent_Saturation);
  const IccTransform absolute(corpus, rgb, staged.ours, rgb, RenderingIntent_AbsoluteColorimetric);
  const IccTransform otherLayout(corpus, rgb, staged.ours, rgbx, RenderingIntent_Perceptual);
  const IccTransform otherSource(Profile(kSpaces[0]), rgb, staged.ours, rgb, RenderingIntent_Perceptual);
  ASSERT_TRUE(relative.IsValid());
  EXPECT_TRUE(perceptual.SharesLinkWith(relative));
  EXPECT_TRUE(saturation.SharesLinkWith(relative));
  EXPECT_FALSE(absolute.SharesLinkWith(relative));
  EXPECT_FALSE(otherLayout.SharesLinkWith(relative));
  EXPECT_FALSE(otherSource.SharesLinkWith(relative));
  const std::string raised = RaisedBlackBytes();
  const auto raisedBlack = std::make_shared<IccProfile>(raised.data(), raised.size());
  const IccTransform raisedRelative(raisedBlack, rgb, staged.ours, rgb, RenderingIntent_RelativeColorimetric);
  const IccTransform raisedPerceptual(raisedBlack, rgb, staged.ours, rgb, RenderingIntent_Perceptual);
  EXPECT_FALSE(raisedPerceptual.SharesLinkWith(raisedRelative));
  // Made while the relative transform lives, so it shares that one.
  const std::vector<unsigned char> cube = Lattice(Levels(1), 3);
  std::string first;
  EXPECT_EQ(Mismatches(corpus, staged.ours, rgb, RenderingIntent_Perceptual, cube, &first, nullptr, staged.library), 0u)
      << first;
}

// A shared transform outlives the one that made it, and once all are gone
// the next is made anew.
TEST(IccProfileContext, ASharedTransformOutlivesItsMaker) {
  const StagedSrgb staged;
  ASSERT_TRUE(staged.ours->IsValid());
  const IccTransform::Format rgb{3, 0, false};
  const auto corpus = Profile(kSpaces[0]);
  auto maker = std::make_unique<IccTransform>(corpus, rgb, staged.ours, rgb, RenderingIntent_Perceptual);
  const IccTransform taker(corpus, rgb, staged.ours, rgb, RenderingIntent_RelativeColorimetric);
  ASSERT_TRUE(taker.SharesLinkWith(*maker));
  maker.reset();
  const std::vector<unsigned char> cube = Lattice(Levels(3), 3);
  std::vector<unsigned char> out(cube.size());
  taker.ApplyTransform(cube.data(), out.data(), int(cube.size() / 3));
  EXPECT_TRUE(out == LibraryBytes(corpus, staged.library, RenderingIntent_RelativeColorimetric, cube));
}

// The first pixel where two outputs of RGB pixels differ, or "".
std::string FirstDifference(const std::vector<unsigned char>& input, const std::vector<unsigned char>& ours,
                            const std::vector<unsigned char>& library) {
  for (size_t i = 0; i + 2 < input.size(); i += 3)
    if (std::memcmp(&ours[i], &library[i], 3) != 0) {
      const auto rgb = [](const std::vector<unsigned char>& v, size_t at) {
        return std::to_string(v[at]) + "," + std::to_string(v[at + 1]) + "," + std::to_string(v[at + 2]);
      };
      return "input " + rgb(input, i) + " gives " + rgb(ours, i) + " against " + rgb(library, i);
    }
  return "";
}

// Calibrated RGB evaluated without a link into the staged profile gives, for
// every colour, the library's own transform of the space's profile: each
// intent that links alike, with black point compensation asked for and not,
// for the test spaces and gammas below one, above two and apart.
TEST(IccProfileContext, CalibratedRgbWithoutALinkIsTheLibrarysOwn) {
  const StagedSrgb staged;
  ASSERT_TRUE(staged.ours->IsValid());
  staged.ours->ShareReversedOutputCurves(staged.bytes);
  std::vector<CalRgb> spaces(std::begin(kSpaces), std::end(kSpaces));
  spaces.push_back({"gammas apart", {0.9505f, 1.0f, 1.089f}, {0.45f, 1.0f, 3.1f}, kSpaces[1].matrix});
  spaces.push_back({"default matrix", {0.9643f, 1.0f, 0.8251f}, {2.2f, 1.8f, 2.2f}, {}});
  const std::vector<unsigned char> cube = Lattice(Levels(1), 3);
  std::vector<unsigned char> ours(cube.size());
  for (const CalRgb& space : spaces) {
    const auto profile = Profile(space);
    for (RenderingIntent intent :
         {RenderingIntent_RelativeColorimetric, RenderingIntent_Perceptual, RenderingIntent_Saturation}) {
      SCOPED_TRACE(std::string(space.name) + ", intent " + std::to_string(intent));
      const auto direct =
          IccTransform::CreateFromCalibratedRgb(space.white, space.gamma, space.matrix, staged.ours, intent);
      ASSERT_TRUE(direct && direct->IsValid());
      direct->ApplyTransform(cube.data(), ours.data(), int(cube.size() / 3));
      for (cmsUInt32Number flags : {cmsUInt32Number(0), cmsUInt32Number(cmsFLAGS_BLACKPOINTCOMPENSATION)})
        EXPECT_EQ(FirstDifference(cube, ours, LibraryBytes(profile, staged.library, intent, cube, flags)), "")
            << "compensation flag " << flags;
    }
  }
}

// Where the program's evaluation could not give the library's bytes, the
// library makes the transform.
TEST(IccProfileContext, CalibratedRgbWithoutALinkOnlyWhereItIsTheLibrarysOwn) {
  const StagedSrgb staged;
  ASSERT_TRUE(staged.ours->IsValid());
  staged.ours->ShareReversedOutputCurves(staged.bytes);
  const CalRgb& corpus = kSpaces[0];
  const float zero[3] = {2.2f, 0.0f, 2.2f}, negative[3] = {-1.0f, -1.0f, -1.0f};
  const struct {
    const char* what;
    const float* gamma;
    std::shared_ptr<IccProfile> destination;
    RenderingIntent intent;
    bool made;
  } cases[] = {
      {"corpus space", corpus.gamma, staged.ours, RenderingIntent_RelativeColorimetric, true},
      {"absolute intent", corpus.gamma, staged.ours, RenderingIntent_AbsoluteColorimetric, false},
      {"a gamma of zero", zero, staged.ours, RenderingIntent_RelativeColorimetric, false},
      {"negative gammas", negative, staged.ours, RenderingIntent_Perceptual, false},
      {"output sharing no curves", corpus.gamma, staged.library, RenderingIntent_RelativeColorimetric, false},
      {"no output", corpus.gamma, nullptr, RenderingIntent_RelativeColorimetric, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IccTransform::CreateFromCalibratedRgb(corpus.white, c.gamma, corpus.matrix, c.destination, c.intent) !=
                  nullptr,
              c.made)
        << c.what;
}

// The build's curves, held in place of any made here, are the library's.
TEST(IccProfileContext, TheBuildsCurvesAreTheLibrarysOwn) {
  ASSERT_TRUE(ReadIccReferenceCurves(kStagedColor + "sRGB curves.table"));
  cmsHPROFILE staged = cmsOpenProfileFromFile((kStagedColor + "sRGB Color Space Profile.icm").c_str(), "r");
  ASSERT_NE(staged, nullptr);
  const auto* trc = static_cast<const cmsToneCurve*>(cmsReadTag(staged, cmsSigRedTRCTag));
  ASSERT_NE(trc, nullptr);
  const cmsFloat64Number* params = cmsGetToneCurveParams(trc);
  ASSERT_NE(params, nullptr);
  const size_t held = IccReferenceCurves();
  for (int type : {4, -4}) {
    SCOPED_TRACE("type " + std::to_string(type));
    const Curve ours(cmsBuildParametricToneCurve(static_cast<cmsContext>(IccProfileContext()), type, params));
    const Curve library(cmsBuildParametricToneCurve(nullptr, type, params));
    EXPECT_EQ(CurveDifference(ours.curve, library.curve), "");
  }
  // The file holds both: neither was made again.
  EXPECT_EQ(IccReferenceCurves(), held);
  cmsCloseProfile(staged);
}

// A file cut short, grown, of another magic or Little CMS version, or
// counting more tables than it holds is refused, for the output tables and
// for the curves.
TEST(IccMatrixShaper, RefusesADamagedTablesFile) {
  const struct {
    const char* name;
    bool (*read)(const std::string&);
  } files[] = {{"sRGB output curves.table", &ReadIccSharedOutputTables},
               {"sRGB curves.table", &ReadIccReferenceCurves}};
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orlo-output-tables-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const std::string good = FileBytes(kStagedColor + file.name);
    ASSERT_FALSE(good.empty());
    const size_t magic = good.find('\n') + 1;
    std::string otherMagic = good, otherVersion = good, moreTables = good;
    otherMagic[0] ^= 1;
    otherVersion[magic] ^= 1;
    moreTables[magic + 4] += 1;
    const struct {
      const char* what;
      std::string bytes;
    } cases[] = {
        {"as built", good},          {"cut short", good.substr(0, good.size() - 1)},
        {"grown", good + '\0'},      {"another magic", otherMagic},
        {"another version", otherVersion}, {"more tables counted", moreTables},
        {"empty", std::string()},
    };
    for (const auto& c : cases) {
      const std::string path = (dir / "tables").string();
      std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
      EXPECT_EQ(file.read(path), &c == &cases[0]) << c.what;
    }
    EXPECT_FALSE(file.read((dir / "missing").string()));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace Core
