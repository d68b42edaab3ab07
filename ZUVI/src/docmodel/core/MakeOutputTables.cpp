// Tabulates the default RGB profile's output curves as the program's
// matrix-shaper transforms into it use them: each costs 16,385 evaluations
// of the curve, which a one-page file's start-up would otherwise pay for the
// first colour it converts. The program holds a table only for the very
// curve it was made from and only under the Little CMS version that made it.
// With CURVES, the curves the profile's context answers from (the profile's
// own and their inverses, 4,096 evaluations each) go there, on the same terms.
//
//   make-output-tables RGB-PROFILE OUTPUT [CURVES]
#include <lcms2.h>

#include <cstdio>

#include "icc-shaper/IccMatrixShaper.h"

namespace {
int Fail(const char* what, const char* path) {
  std::fprintf(stderr, "make-output-tables: %s %s\n", what, path);
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: make-output-tables RGB-PROFILE OUTPUT [CURVES]\n");
    return 2;
  }
  // Read as the program reads it, so that its curves are the context's.
  cmsHPROFILE rgb = cmsOpenProfileFromFileTHR(static_cast<cmsContext>(Core::IccProfileContext()), argv[1], "r");
  if (!rgb || cmsGetColorSpace(rgb) != cmsSigRgbData) return Fail("not an RGB profile:", argv[1]);
  // Any calibrated RGB source leads to the output curves; one with a curve
  // and a matrix that are not the identity takes the matrix-shaper path.
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE source = gamma ? cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves) : nullptr;
  if (gamma) cmsFreeToneCurve(gamma);
  if (!source) return Fail("cannot build a source profile for", argv[1]);
  cmsHTRANSFORM transform = cmsCreateTransformTHR(static_cast<cmsContext>(Core::IccTransformContext()), source,
                                                  TYPE_RGB_8, rgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                                  cmsFLAGS_NOCACHE);
  if (transform) cmsDeleteTransform(transform);
  cmsCloseProfile(source);
  cmsCloseProfile(rgb);
  if (Core::IccSharedOutputTables() == 0) return Fail("no matrix-shaper output curve in", argv[1]);
  if (!Core::WriteIccSharedOutputTables(argv[2])) {
    std::remove(argv[2]);
    return Fail("cannot write", argv[2]);
  }
  if (argc == 4) {
    if (Core::IccReferenceCurves() == 0) return Fail("no curve of the sRGB form in", argv[1]);
    if (!Core::WriteIccReferenceCurves(argv[3])) {
      std::remove(argv[3]);
      return Fail("cannot write", argv[3]);
    }
  }
  return 0;
}
