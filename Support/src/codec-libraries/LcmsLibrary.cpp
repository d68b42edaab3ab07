// Little CMS is opened at the first colour that needs a profile, not linked:
// device colours drawn as they are (RGB, grey without a table, CMYK before
// its profile is read) never need it, and mapping it cost every process a
// library at start. Without it no profile, curve or context is made, so the
// colour spaces convert as they do without their profiles; everything else
// is reached only with an object the library made.
#include <lcms2.h>
#include <lcms2_plugin.h>

#include <cstdarg>

#include "codec-libraries/CodecLibraries.h"
#include "opened-library/OpenedLibrary.h"

// Each wrapper below names the library by this tag. Wrappers on ORLO_OPENED_ENTRY test entry for
// null and give a fallback; those on ORLO_OPENED_FORWARD show none. So a function that can be
// called before the library has made an object belongs with the first kind.
ORLO_OPENED_LIBRARY(Lcms, CodecLibraries::kLcmsFile, "Little CMS")

extern "C" {

// What may come first: each makes nothing without the library.

int cmsGetEncodedCMMversion(void) {
  // The call has to go through entry: the plain name is this wrapper itself and would recurse.
  // Version 0 is lower than that of a real release, so a test for a minimum version fails without
  // the library.
  ORLO_OPENED_ENTRY(Lcms, cmsGetEncodedCMMversion);
  return entry ? entry() : 0;
}
// Null is also how Little CMS names its global context, so a null from here may be passed on as a
// ContextID to the makers of profiles and curves below.
cmsContext cmsCreateContext(void* Plugin, void* UserData) {
  ORLO_OPENED_ENTRY(Lcms, cmsCreateContext);
  return entry ? entry(Plugin, UserData) : nullptr;
}
// Little CMS also answers null for a file it cannot read, so one null check covers both cases.
cmsHPROFILE cmsOpenProfileFromFile(const char* ICCProfile, const char* sAccess) {
  ORLO_OPENED_ENTRY(Lcms, cmsOpenProfileFromFile);
  return entry ? entry(ICCProfile, sAccess) : nullptr;
}
cmsHPROFILE cmsOpenProfileFromMemTHR(cmsContext ContextID, const void* MemPtr, cmsUInt32Number dwSize) {
  ORLO_OPENED_ENTRY(Lcms, cmsOpenProfileFromMemTHR);
  return entry ? entry(ContextID, MemPtr, dwSize) : nullptr;
}
cmsHPROFILE cmsCreate_sRGBProfile(void) {
  ORLO_OPENED_ENTRY(Lcms, cmsCreate_sRGBProfile);
  return entry ? entry() : nullptr;
}
// Both arguments may be null when they come from cmsD50_xyY and cmsBuildGamma without the library.
// They are not looked into here, so the chain ends in a null profile.
cmsHPROFILE cmsCreateGrayProfile(const cmsCIExyY* WhitePoint, const cmsToneCurve* TransferFunction) {
  ORLO_OPENED_ENTRY(Lcms, cmsCreateGrayProfile);
  return entry ? entry(WhitePoint, TransferFunction) : nullptr;
}
// TransferFunction holds three pointers, for red, green and blue; the same curve may stand in all
// three. The curves stay the caller's to free.
cmsHPROFILE cmsCreateRGBProfile(const cmsCIExyY* WhitePoint, const cmsCIExyYTRIPLE* Primaries,
                                cmsToneCurve* const TransferFunction[3]) {
  ORLO_OPENED_ENTRY(Lcms, cmsCreateRGBProfile);
  return entry ? entry(WhitePoint, Primaries, TransferFunction) : nullptr;
}
cmsHPROFILE cmsCreateRGBProfileTHR(cmsContext ContextID, const cmsCIExyY* WhitePoint,
                                   const cmsCIExyYTRIPLE* Primaries, cmsToneCurve* const TransferFunction[3]) {
  ORLO_OPENED_ENTRY(Lcms, cmsCreateRGBProfileTHR);
  return entry ? entry(ContextID, WhitePoint, Primaries, TransferFunction) : nullptr;
}
// A calibrated space's colorants are inverted only once its output profile
// was made; without the library nothing inverts.
cmsBool _cmsMAT3inverse(const cmsMAT3* a, cmsMAT3* b) {
  // The library also returns FALSE for a matrix that has no inverse. Here b is then left as it
  // was, so read it only after TRUE.
  ORLO_OPENED_ENTRY(Lcms, _cmsMAT3inverse);
  return entry ? entry(a, b) : FALSE;
}
// Little CMS takes a null white point as D50, so the null that cmsD50_xyY gives without the
// library is a valid argument.
cmsHPROFILE cmsCreateLab4Profile(const cmsCIExyY* WhitePoint) {
  ORLO_OPENED_ENTRY(Lcms, cmsCreateLab4Profile);
  return entry ? entry(WhitePoint) : nullptr;
}
// Check the curve for null before evaluating, reversing or freeing it: those wrappers have no
// fallback.
cmsToneCurve* cmsBuildGamma(cmsContext ContextID, cmsFloat64Number Gamma) {
  ORLO_OPENED_ENTRY(Lcms, cmsBuildGamma);
  return entry ? entry(ContextID, Gamma) : nullptr;
}
// Type decides how many Params are read: type 1 takes one number, type 4 takes five, and the
// array's length cannot be checked here. A negative type builds the inverse of the curve.
cmsToneCurve* cmsBuildParametricToneCurve(cmsContext ContextID, cmsInt32Number Type, const cmsFloat64Number Params[]) {
  ORLO_OPENED_ENTRY(Lcms, cmsBuildParametricToneCurve);
  return entry ? entry(ContextID, Type, Params) : nullptr;
}
// nEntries counts 16-bit values, not bytes.
cmsToneCurve* cmsBuildTabulatedToneCurve16(cmsContext ContextID, cmsUInt32Number nEntries,
                                           const cmsUInt16Number values[]) {
  ORLO_OPENED_ENTRY(Lcms, cmsBuildTabulatedToneCurve16);
  return entry ? entry(ContextID, nEntries, values) : nullptr;
}
// The result points to a constant inside the library and is not to be freed. Without the library
// it is null, so it can be handed to the profile makers but not read through unchecked.
const cmsCIExyY* cmsD50_xyY(void) {
  ORLO_OPENED_ENTRY(Lcms, cmsD50_xyY);
  return entry ? entry() : nullptr;
}
// A white point is converted before its profile is made; without the
// library that profile is not made either.
void cmsXYZ2xyY(cmsCIExyY* Dest, const cmsCIEXYZ* Source) {
  ORLO_OPENED_ENTRY(Lcms, cmsXYZ2xyY);
  // The fallback fills all three fields, so the caller never reads an uninitialised white point.
  if (entry) return entry(Dest, Source);
  *Dest = cmsCIExyY{0, 0, 0};
}

// Reached only with a profile, curve, pipeline or transform the library made.

cmsBool cmsCloseProfile(cmsHPROFILE hProfile) { ORLO_OPENED_FORWARD(Lcms, cmsCloseProfile, hProfile); }
cmsColorSpaceSignature cmsGetColorSpace(cmsHPROFILE hProfile) {
  // The macro also returns the function's value, so anything added to such a body has to stand
  // before it.
  ORLO_OPENED_FORWARD(Lcms, cmsGetColorSpace, hProfile);
}
cmsColorSpaceSignature cmsGetPCS(cmsHPROFILE hProfile) { ORLO_OPENED_FORWARD(Lcms, cmsGetPCS, hProfile); }
cmsProfileClassSignature cmsGetDeviceClass(cmsHPROFILE hProfile) {
  ORLO_OPENED_FORWARD(Lcms, cmsGetDeviceClass, hProfile);
}
// Unlike its neighbours this takes no object, only a signature, so the section's rule holds when
// the signature was read from an opened profile. RGB gives 3, CMYK 4.
cmsUInt32Number cmsChannelsOf(cmsColorSpaceSignature ColorSpace) {
  ORLO_OPENED_FORWARD(Lcms, cmsChannelsOf, ColorSpace);
}
cmsContext cmsGetProfileContextID(cmsHPROFILE hProfile) {
  ORLO_OPENED_FORWARD(Lcms, cmsGetProfileContextID, hProfile);
}
cmsBool cmsIsMatrixShaper(cmsHPROFILE hProfile) { ORLO_OPENED_FORWARD(Lcms, cmsIsMatrixShaper, hProfile); }
cmsBool cmsIsTag(cmsHPROFILE hProfile, cmsTagSignature sig) { ORLO_OPENED_FORWARD(Lcms, cmsIsTag, hProfile, sig); }
// The result belongs to the profile: it is not freed by the caller and is gone after
// cmsCloseProfile. Its real type depends on sig, which the compiler cannot check.
void* cmsReadTag(cmsHPROFILE hProfile, cmsTagSignature sig) { ORLO_OPENED_FORWARD(Lcms, cmsReadTag, hProfile, sig); }
// With a null Buffer and size 0 the library answers with the tag's size, so a caller can ask first
// and allocate after.
cmsUInt32Number cmsReadRawTag(cmsHPROFILE hProfile, cmsTagSignature sig, void* Buffer, cmsUInt32Number BufferSize) {
  ORLO_OPENED_FORWARD(Lcms, cmsReadRawTag, hProfile, sig, Buffer, BufferSize);
}
cmsBool cmsWriteTag(cmsHPROFILE hProfile, cmsTagSignature sig, const void* data) {
  ORLO_OPENED_FORWARD(Lcms, cmsWriteTag, hProfile, sig, data);
}
cmsBool cmsDetectBlackPoint(cmsCIEXYZ* BlackPoint, cmsHPROFILE hProfile, cmsUInt32Number Intent,
                            cmsUInt32Number dwFlags) {
  ORLO_OPENED_FORWARD(Lcms, cmsDetectBlackPoint, BlackPoint, hProfile, Intent, dwFlags);
}
cmsBool cmsDetectDestinationBlackPoint(cmsCIEXYZ* BlackPoint, cmsHPROFILE hProfile, cmsUInt32Number Intent,
                                       cmsUInt32Number dwFlags) {
  ORLO_OPENED_FORWARD(Lcms, cmsDetectDestinationBlackPoint, BlackPoint, hProfile, Intent, dwFlags);
}

// The two formats fix the pixel layout that cmsDoTransform later assumes for its buffers. The
// result can be null with the library present too, for instance when a format does not fit its
// profile.
cmsHTRANSFORM cmsCreateTransformTHR(cmsContext ContextID, cmsHPROFILE Input, cmsUInt32Number InputFormat,
                                    cmsHPROFILE Output, cmsUInt32Number OutputFormat, cmsUInt32Number Intent,
                                    cmsUInt32Number dwFlags) {
  ORLO_OPENED_FORWARD(Lcms, cmsCreateTransformTHR, ContextID, Input, InputFormat, Output, OutputFormat, Intent,
                      dwFlags);
}
void cmsDeleteTransform(cmsHTRANSFORM hTransform) { ORLO_OPENED_FORWARD(Lcms, cmsDeleteTransform, hTransform); }
// Size counts pixels, not bytes: 100 pixels of 8-bit CMYK read 400 bytes.
void cmsDoTransform(cmsHTRANSFORM Transform, const void* InputBuffer, void* OutputBuffer, cmsUInt32Number Size) {
  ORLO_OPENED_FORWARD(Lcms, cmsDoTransform, Transform, InputBuffer, OutputBuffer, Size);
}

// For curves that were built or reversed; one obtained with cmsReadTag belongs to its profile.
void cmsFreeToneCurve(cmsToneCurve* Curve) { ORLO_OPENED_FORWARD(Lcms, cmsFreeToneCurve, Curve); }
cmsToneCurve* cmsReverseToneCurve(const cmsToneCurve* InGamma) {
  ORLO_OPENED_FORWARD(Lcms, cmsReverseToneCurve, InGamma);
}
// A curve held only as a 16-bit table is evaluated through 16 bits, with v clamped to the range 0
// to 1.
cmsFloat32Number cmsEvalToneCurveFloat(const cmsToneCurve* Curve, cmsFloat32Number v) {
  ORLO_OPENED_FORWARD(Lcms, cmsEvalToneCurveFloat, Curve, v);
}
// 0 means the curve is not one parametric segment, and cmsGetToneCurveParams then has nothing
// useful to give.
cmsInt32Number cmsGetToneCurveParametricType(const cmsToneCurve* t) {
  ORLO_OPENED_FORWARD(Lcms, cmsGetToneCurveParametricType, t);
}
cmsFloat64Number* cmsGetToneCurveParams(const cmsToneCurve* t) { ORLO_OPENED_FORWARD(Lcms, cmsGetToneCurveParams, t); }
cmsUInt32Number cmsGetToneCurveEstimatedTableEntries(const cmsToneCurve* t) {
  ORLO_OPENED_FORWARD(Lcms, cmsGetToneCurveEstimatedTableEntries, t);
}
const cmsUInt16Number* cmsGetToneCurveEstimatedTable(const cmsToneCurve* t) {
  ORLO_OPENED_FORWARD(Lcms, cmsGetToneCurveEstimatedTable, t);
}

void cmsPipelineFree(cmsPipeline* lut) { ORLO_OPENED_FORWARD(Lcms, cmsPipelineFree, lut); }
cmsUInt32Number cmsPipelineStageCount(const cmsPipeline* lut) { ORLO_OPENED_FORWARD(Lcms, cmsPipelineStageCount, lut); }
cmsStage* cmsPipelineGetPtrToFirstStage(const cmsPipeline* lut) {
  ORLO_OPENED_FORWARD(Lcms, cmsPipelineGetPtrToFirstStage, lut);
}
cmsStage* cmsPipelineGetPtrToLastStage(const cmsPipeline* lut) {
  ORLO_OPENED_FORWARD(Lcms, cmsPipelineGetPtrToLastStage, lut);
}
// On success the pipeline owns the stage and cmsPipelineFree releases it, so cmsStageFree must not
// be called on it as well.
cmsBool cmsPipelineInsertStage(cmsPipeline* lut, cmsStageLoc loc, cmsStage* mpe) {
  ORLO_OPENED_FORWARD(Lcms, cmsPipelineInsertStage, lut, loc, mpe);
}
// With a null mpe the library frees the stage; otherwise the stage is handed back and is the
// caller's to free.
void cmsPipelineUnlinkStage(cmsPipeline* lut, cmsStageLoc loc, cmsStage** mpe) {
  ORLO_OPENED_FORWARD(Lcms, cmsPipelineUnlinkStage, lut, loc, mpe);
}
// The library's own takes its arguments as a list that cannot be passed on:
// the same answer from its stages, walked one by one. The types come first,
// promoted to int, then a place (or null) for each stage.
cmsBool cmsPipelineCheckAndRetreiveStages(const cmsPipeline* Lut, cmsUInt32Number n, ...) {
  // Equal counts make the walks below read exactly n types and n places. Returning before va_start
  // also means no va_end is owed.
  if (cmsPipelineStageCount(Lut) != n) return FALSE;
  va_list args;
  va_start(args, n);
  bool same = true;
  // The walk stops at the first type that differs, which leaves args in the middle of the types.
  for (cmsStage* stage = cmsPipelineGetPtrToFirstStage(Lut); same && stage; stage = cmsStageNext(stage))
    same = cmsStageType(stage) == static_cast<cmsStageSignature>(va_arg(args, int));
  // Only after a full match does args stand at the first place. For n = 2 the first loop took two
  // ints and this one takes two pointers. On a mismatch no place is written.
  if (same)
    for (cmsStage* stage = cmsPipelineGetPtrToFirstStage(Lut); stage; stage = cmsStageNext(stage))
      if (void** place = va_arg(args, void**)) *place = stage;
  va_end(args);
  return same ? TRUE : FALSE;
}
cmsStage* cmsStageNext(const cmsStage* mpe) { ORLO_OPENED_FORWARD(Lcms, cmsStageNext, mpe); }
cmsStage* cmsStageAllocToneCurves(cmsContext ContextID, cmsUInt32Number nChannels, cmsToneCurve* const Curves[]) {
  ORLO_OPENED_FORWARD(Lcms, cmsStageAllocToneCurves, ContextID, nChannels, Curves);
}
// The structure behind the pointer depends on cmsStageType, so ask for the type before casting.
void* cmsStageData(const cmsStage* mpe) { ORLO_OPENED_FORWARD(Lcms, cmsStageData, mpe); }
void cmsStageFree(cmsStage* mpe) { ORLO_OPENED_FORWARD(Lcms, cmsStageFree, mpe); }
cmsUInt32Number cmsStageOutputChannels(const cmsStage* mpe) { ORLO_OPENED_FORWARD(Lcms, cmsStageOutputChannels, mpe); }
cmsStageSignature cmsStageType(const cmsStage* mpe) { ORLO_OPENED_FORWARD(Lcms, cmsStageType, mpe); }

// The plug-in interface, called from the program's own optimisation and
// linking, inside a transform the library is making.
void _cmsMAT3per(cmsMAT3* r, const cmsMAT3* a, const cmsMAT3* b) {
  // r becomes a times b, so applied to a vector, b acts first; swapping the arguments changes the
  // result.
  ORLO_OPENED_FORWARD(Lcms, _cmsMAT3per, r, a, b);
}
// The lower 16 bits are the fraction: 65536 gives 1.0 and 98304 gives 1.5.
cmsFloat64Number _cms15Fixed16toDouble(cmsS15Fixed16Number fix32) {
  ORLO_OPENED_FORWARD(Lcms, _cms15Fixed16toDouble, fix32);
}
// The four arrays run in parallel, with nProfiles entries each.
cmsPipeline* _cmsDefaultICCintents(cmsContext ContextID, cmsUInt32Number nProfiles, cmsUInt32Number Intents[],
                                   cmsHPROFILE hProfiles[], cmsBool BPC[], cmsFloat64Number AdaptationStates[],
                                   cmsUInt32Number dwFlags) {
  ORLO_OPENED_FORWARD(Lcms, _cmsDefaultICCintents, ContextID, nProfiles, Intents, hProfiles, BPC, AdaptationStates,
                      dwFlags);
}
// The pipeline takes over PrivateData: it releases it with FreePrivateDataFn and copies it with
// DupPrivateDataFn when it is itself duplicated. Eval16 then replaces the stage by stage
// evaluation in 16 bits.
void _cmsPipelineSetOptimizationParameters(cmsPipeline* Lut, _cmsPipelineEval16Fn Eval16, void* PrivateData,
                                           _cmsFreeUserDataFn FreePrivateDataFn, _cmsDupUserDataFn DupPrivateDataFn) {
  ORLO_OPENED_FORWARD(Lcms, _cmsPipelineSetOptimizationParameters, Lut, Eval16, PrivateData, FreePrivateDataFn,
                      DupPrivateDataFn);
}

}  // extern "C"
