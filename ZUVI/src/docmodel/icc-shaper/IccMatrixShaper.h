// The Little CMS context the program's colour transforms are made in.
//
// Its additions to the library are the 8-bit matrix-shaper evaluation (three
// curves, a 3x3 matrix, three curves): the same tables and fixed-point steps
// as the library's own, with the output curves' 16,385-point table made once
// per curve and shared by every transform to the same profile, where the
// library would make it again for each transform; and, for an output profile
// named below, its curves' reversal made once in the same way.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace Core {

// A cmsContext; null when the context could not be made, which the library
// reads as its global context.
void* IccTransformContext();

// A cmsContext to open the output profile in (null when it could not be
// made: the library's global context). Its curves of the sRGB form (the ICC
// parametric type 3) sample, for each set of parameters, a curve the library
// made once in its global context: every transform into the profile reverses
// its curves again, 4,096 evaluations of the inverse for each channel, and
// they then cost a look-up each. What the library keeps of the evaluations
// (its 16-bit table and the single-precision values it hands out) is the
// library's own.
void* IccProfileContext();

// The curves that context answers from into a file, for the build to
// record the default profile's once; false when it cannot be written.
bool WriteIccReferenceCurves(const std::string& path);
// The curves of such a file, held from then on in place of any for the same
// parameters; false, holding nothing new, when the file is missing, damaged
// or was written by another Little CMS version.
bool ReadIccReferenceCurves(const std::string& path);
// Such a file, read at the first curve that context does not hold yet.
void UseIccReferenceCurvesFile(const std::string& path);
// How many curves that context holds.
std::size_t IccReferenceCurves();

// An RGB output profile, read from these very bytes, whose output curves are
// reversed once for every transform made in IccTransformContext() into it,
// at the first such transform: the library reverses them for each transform.
// Until forgotten, which must come before the profile is closed. A profile
// that is not a matrix-shaper, or whose curves are not black at 0, is linked
// as before.
void ShareReversedOutputCurves(void* profile, const void* bytes, std::size_t size);
void ForgetReversedOutputCurves(void* profile);
// Whether transforms into the profile take its curves reversed once (the
// reversal itself is made at the first transform the library links).
bool HoldsReversedOutputCurves(void* profile);

// Whether a transform from source into destination (cmsHPROFILE) for the
// intent (a Little CMS intent) is the very transform the relative
// colorimetric intent makes, without black point compensation: always for
// that intent; for the perceptual and saturation intents, between matrix-
// shapers that no intent reads otherwise, when the compensation the library
// may apply finds the same black in both. Never for the absolute intent.
bool IccLinksAsRelativeColorimetric(void* source, void* destination, int intent);

// The 8-bit matrix-shapers (RGB bytes to RGB bytes) that transforms made in
// IccTransformContext() evaluate through. The library's own steps for a
// pixel cost several times the evaluation; the maker of a transform may
// evaluate its pixels directly. Forget those this thread made, make the
// transform, then ask: the one it took, or null when it took none (or more
// than one). It lives as long as the transform.
void ForgetMadeIccMatrixShapers();
const void* MadeIccMatrixShaper();
// Pixels of three bytes, as the transform would give them; output may be
// input.
void ApplyIccMatrixShaper(const void* shaper, const unsigned char* input, unsigned char* output, int count);

// The 8-bit matrix-shaper (for ApplyIccMatrixShaper) of a calibrated RGB
// space, given by its white point and primaries (xyY) and a gamma for each
// channel, into an RGB output profile that shares reversed output curves:
// the bytes the library's relative colorimetric transform between the two
// gives, without the library tabulating the gammas or linking the profiles.
// The perceptual and saturation intents give the same bytes there, both
// blacks being the darkest colorants at zero. Null where the library must
// make the transform (a gamma not above 0, a profile of another kind, an
// identity matrix).
std::shared_ptr<const void> MakeCalibratedRgbShaper(const double white[3], const double primaries[3][3],
                                                    const double gamma[3], void* destination);

// How many output-curve tables are held for sharing.
std::size_t IccSharedOutputTables();

// The held tables into a file, for the build to tabulate the default
// profile's curves once; false when it cannot be written.
bool WriteIccSharedOutputTables(const std::string& path);
// The tables of such a file, held from then on in place of any for the same
// curves; false, holding nothing new, when the file is missing, damaged or
// was written by another Little CMS version.
bool ReadIccSharedOutputTables(const std::string& path);
// Such a file, read at the first transform that looks a table up: a process
// that converts no colour does not read it.
void UseIccOutputTablesFile(const std::string& path);

}  // namespace Core
