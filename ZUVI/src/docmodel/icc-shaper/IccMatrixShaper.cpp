#include "icc-shaper/IccMatrixShaper.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Core {

namespace {

// The fixed-point layout the library's 8-bit matrix-shaper uses, which the
// tables below must follow to give its very bytes: curve outputs and matrix
// entries in signed 1.14, the matrix result clipped to 0..1 and looked up in
// a table of one entry per 1.14 step.
constexpr int kFractionBits = 14;
constexpr std::int32_t kFixedOne = 1 << kFractionBits;
constexpr std::int32_t kFixedHalf = kFixedOne / 2;
constexpr int kInputLevels = 256;
constexpr int kOutputNodes = kFixedOne + 1;
constexpr int kChannels = 3;
// Beyond this an input curve's 1.14 value would not fit; the library stores
// its largest number instead.
constexpr double kFirstShaperLimit = 131072.0;
constexpr std::int32_t kFirstShaperOverflow = 0x7fffffff;
// A matrix this close to the identity, without offset, is left to the
// library, which then joins the curves instead.
constexpr double kIdentityTolerance = 1.0 / 65535.0;
constexpr cmsUInt16Number kWordMax = 0xFFFF;
// Parameters a parametric curve carries (the library's fixed array).
constexpr int kCurveParams = 10;
// Distinct output curves kept: the output is nearly always the one RGB
// profile; further curves (sRGB into many calibrated spaces) are tabulated
// for their transform alone.
constexpr std::size_t kMaxSharedTables = 32;

using OutputTable = std::array<cmsUInt16Number, kOutputNodes>;

std::int32_t ToFixed14(double v) { return static_cast<std::int32_t>(std::floor(v * kFixedOne + 0.5)); }

// The library's quick floor: the value rounded to the nearest 1/65536 (ties
// to even) and then floored.
std::int32_t QuickFloor(double v) {
  const auto sixteenths = static_cast<std::int64_t>(std::nearbyint(v * 65536.0));
  return static_cast<std::int32_t>(sixteenths >> 16);
}

cmsUInt16Number SaturateWord(double d) {
  d += 0.5;
  if (d <= 0) return 0;
  if (d >= 65535.0) return kWordMax;
  return static_cast<cmsUInt16Number>(QuickFloor(d - 32767.0) + 32767);
}

// A 16-bit word to the nearest byte, and that byte back as the word that
// repeats it: the optimised 8-bit output then takes either half.
cmsUInt16Number ByteAsWord(cmsUInt16Number w) {
  const std::uint32_t b = (std::uint32_t(w) * 65281u + 8388608u) >> 24;
  return static_cast<cmsUInt16Number>(b << 8 | b);
}

void FillOutputTable(OutputTable& table, const cmsToneCurve* curve) {
  for (int i = 0; i < kOutputNodes; ++i) {
    const auto r = static_cast<cmsFloat32Number>(i / double(kFixedOne));
    cmsFloat32Number v = cmsEvalToneCurveFloat(curve, r);
    if (v < 0) v = 0;
    if (v > 1.0) v = 1.0;
    table[size_t(i)] = ByteAsWord(SaturateWord(v * 65535.0));
  }
}

struct CurveKey {
  cmsInt32Number type = 0;
  double params[kCurveParams] = {};
  bool operator==(const CurveKey& o) const {
    return type == o.type && std::memcmp(params, o.params, sizeof params) == 0;
  }
};

struct SharedTables {
  std::mutex mutex;
  std::vector<std::pair<CurveKey, std::shared_ptr<const OutputTable>>> tables;
  std::string pendingFile;  // read at the first look-up
};

SharedTables& Shared() {
  static SharedTables* shared = new SharedTables;  // outlives every transform
  return *shared;
}

// The table held for a parametric curve, reading the build's file first;
// null when none is held.
std::shared_ptr<const OutputTable> HeldOutputTable(const CurveKey& key) {
  SharedTables& shared = Shared();
  std::string pending;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    pending.swap(shared.pendingFile);
  }
  if (!pending.empty()) ReadIccSharedOutputTables(pending);
  std::lock_guard<std::mutex> lock(shared.mutex);
  for (const auto& [k, table] : shared.tables)
    if (k == key) return table;
  return nullptr;
}

// The table of a parametric curve of one segment depends on its type and
// parameters alone, so such curves share one; any other curve is tabulated
// for its transform.
std::shared_ptr<const OutputTable> OutputTableOf(cmsToneCurve* curve) {
  CurveKey key;
  key.type = cmsGetToneCurveParametricType(curve);
  const cmsFloat64Number* params = key.type != 0 ? cmsGetToneCurveParams(curve) : nullptr;
  if (params) std::memcpy(key.params, params, sizeof key.params);
  SharedTables& shared = Shared();
  if (params)
    if (auto held = HeldOutputTable(key)) return held;
  auto table = std::make_shared<OutputTable>();
  FillOutputTable(*table, curve);
  if (params) {
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.tables.size() < kMaxSharedTables) shared.tables.emplace_back(key, table);
  }
  return table;
}

struct MatrixShaper {
  std::int32_t first[kChannels][kInputLevels];
  std::int32_t matrix[kChannels][kChannels];
  std::int32_t offset[kChannels];
  std::shared_ptr<const OutputTable> second[kChannels];
};

// One pixel of bytes: its output words repeat the output bytes.
inline void Shape(const MatrixShaper& p, unsigned r, unsigned g, unsigned b, cmsUInt16Number out[]) {
  const std::int32_t v[kChannels] = {p.first[0][r], p.first[1][g], p.first[2][b]};
  for (int c = 0; c < kChannels; ++c) {
    // Summed with wrap-around as 32-bit words, as the library's own sum.
    std::uint32_t sum = std::uint32_t(p.offset[c]) + std::uint32_t(kFixedHalf);
    for (int k = 0; k < kChannels; ++k) sum += std::uint32_t(p.matrix[c][k]) * std::uint32_t(v[k]);
    const std::int32_t l = static_cast<std::int32_t>(sum) >> kFractionBits;
    const std::int32_t node = l < 0 ? 0 : (l > kFixedOne ? kFixedOne : l);
    out[c] = (*p.second[c])[size_t(node)];
  }
}

void Evaluate(const cmsUInt16Number in[], cmsUInt16Number out[], const void* data) {
  // 8-bit input arrives as the word repeating the byte.
  Shape(*static_cast<const MatrixShaper*>(data), in[0] & 0xFFu, in[1] & 0xFFu, in[2] & 0xFFu, out);
}

// The matrix-shapers this thread's transforms took, for the maker of a
// transform to evaluate its pixels without the library's 16-bit steps.
struct MadeShapers {
  const MatrixShaper* last = nullptr;
  int count = 0;
};
thread_local MadeShapers madeShapers;

void FreeShaper(cmsContext, void* data) { delete static_cast<MatrixShaper*>(data); }

void* DupShaper(cmsContext, const void* data) { return new MatrixShaper(*static_cast<const MatrixShaper*>(data)); }

// A parametric curve of one segment: its values depend on its type and
// parameters alone.
bool IsSameParametricCurve(const cmsToneCurve* a, const cmsToneCurve* b) {
  const cmsInt32Number type = cmsGetToneCurveParametricType(a);
  if (type <= 0 || type != cmsGetToneCurveParametricType(b)) return false;
  return std::memcmp(cmsGetToneCurveParams(a), cmsGetToneCurveParams(b), kCurveParams * sizeof(double)) == 0;
}

bool IsIdentity(const double* m) {
  for (int i = 0; i < kChannels; ++i)
    for (int j = 0; j < kChannels; ++j)
      if (!(std::fabs(m[i * kChannels + j] - (i == j ? 1.0 : 0.0)) < kIdentityTolerance)) return false;
  return true;
}

cmsBool OptimizeMatrixShaper(cmsPipeline** lut, cmsUInt32Number, cmsUInt32Number* inputFormat,
                             cmsUInt32Number* outputFormat, cmsUInt32Number* flags) {
  if (T_CHANNELS(*inputFormat) != kChannels || T_CHANNELS(*outputFormat) != kChannels) return FALSE;
  if (T_BYTES(*inputFormat) != 1 || T_BYTES(*outputFormat) != 1) return FALSE;
  // Curves, one matrix, curves: two matrices (absolute colorimetric) and
  // every other form stay the library's.
  cmsStage *curves1 = nullptr, *matrixStage = nullptr, *curves2 = nullptr;
  if (!cmsPipelineCheckAndRetreiveStages(*lut, 3, cmsSigCurveSetElemType, cmsSigMatrixElemType,
                                         cmsSigCurveSetElemType, &curves1, &matrixStage, &curves2))
    return FALSE;
  const auto* m = static_cast<const _cmsStageMatrixData*>(cmsStageData(matrixStage));
  const auto* c1 = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(curves1));
  const auto* c2 = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(curves2));
  if (!m || !m->Double || !c1 || !c2 || c1->nCurves != kChannels || c2->nCurves != kChannels) return FALSE;
  if (m->Offset == nullptr && IsIdentity(m->Double)) return FALSE;

  auto shaper = std::make_unique<MatrixShaper>();
  for (int c = 0; c < kChannels; ++c) {
    // The input curves too are most often one curve, copied per channel.
    int same = 0;
    while (same < c && c1->TheCurves[same] != c1->TheCurves[c] &&
           !IsSameParametricCurve(c1->TheCurves[same], c1->TheCurves[c]))
      ++same;
    if (same < c) {
      std::memcpy(shaper->first[c], shaper->first[same], sizeof shaper->first[c]);
    } else {
      for (int i = 0; i < kInputLevels; ++i) {
        const auto r = static_cast<cmsFloat32Number>(i / double(kInputLevels - 1));
        const cmsFloat32Number y = cmsEvalToneCurveFloat(c1->TheCurves[c], r);
        shaper->first[c][i] = y < kFirstShaperLimit ? ToFixed14(y) : kFirstShaperOverflow;
      }
    }
    for (int k = 0; k < kChannels; ++k) shaper->matrix[c][k] = ToFixed14(m->Double[c * kChannels + k]);
    shaper->offset[c] = m->Offset ? ToFixed14(m->Offset[c]) : 0;
    // The three curves of an RGB profile are most often one curve.
    for (int k = 0; k < c && !shaper->second[c]; ++k)
      if (c2->TheCurves[k] == c2->TheCurves[c]) shaper->second[c] = shaper->second[k];
    if (!shaper->second[c]) shaper->second[c] = OutputTableOf(c2->TheCurves[c]);
  }
  // One pixel costs less than a look-up in the transform's cache.
  *flags |= cmsFLAGS_NOCACHE;
  // The output words repeat their byte: the 8-bit output takes one half.
  *outputFormat |= OPTIMIZED_SH(1);
  madeShapers.last = shaper.get();
  ++madeShapers.count;
  _cmsPipelineSetOptimizationParameters(*lut, &Evaluate, shaper.release(), &FreeShaper, &DupShaper);
  return TRUE;
}

// The ICC parametric curve of the sRGB form, type 4 in the library's
// numbering (negative for its inverse), and its parameters.
constexpr cmsUInt32Number kSrgbFormType = 4;
constexpr cmsUInt32Number kSrgbFormParams = 5;
constexpr double kWordScale = 65535.0;

// What the library makes of a curve, from a curve it made in its global
// context (which holds no plug-in of ours) or from the build's file: its
// 16-bit table and its values at 0 and 1. The library's curve itself is made
// at the first evaluation off the table's nodes.
struct ReferenceCurve {
  cmsInt32Number type = 0;
  double params[kSrgbFormParams] = {};
  std::vector<cmsUInt16Number> table;
  cmsFloat32Number atZero = 0, atOne = 0;
  mutable std::atomic<cmsToneCurve*> curve{nullptr};
};

struct ReferenceCurves {
  std::mutex mutex;
  // Never freed: an evaluation may still hold one that a file's replaced.
  std::vector<std::unique_ptr<ReferenceCurve>> curves;
  std::vector<std::unique_ptr<ReferenceCurve>> replaced;
  std::string pendingFile;  // read at the first curve not held
};

ReferenceCurves& References() {
  static ReferenceCurves* references = new ReferenceCurves;  // outlives every transform
  return *references;
}

// The very parameters, bit for bit.
bool IsCurve(const ReferenceCurve& curve, cmsInt32Number type, const cmsFloat64Number params[]) {
  if (curve.type != type) return false;
  for (cmsUInt32Number k = 0; k < kSrgbFormParams; ++k)
    if (std::bit_cast<std::uint64_t>(curve.params[k]) != std::bit_cast<std::uint64_t>(params[k])) return false;
  return true;
}

// A curve is evaluated at each of its nodes in a row: the curve found last
// is nearly always the one asked for. Curves are never freed, so any thread
// may take the one another found.
std::atomic<const ReferenceCurve*> lastReference{nullptr};

const ReferenceCurve* FindReference(const ReferenceCurves& references, cmsInt32Number type,
                                    const cmsFloat64Number params[]) {
  for (const auto& held : references.curves)
    if (IsCurve(*held, type, params)) return held.get();
  return nullptr;
}

bool ReadReferenceCurves(const std::string& path);

// Finds or makes the curve under the lock, reading the build's file first.
[[gnu::noinline]] const ReferenceCurve* LookUpReference(cmsInt32Number type, const cmsFloat64Number params[]) {
  ReferenceCurves& references = References();
  std::string pending;
  {
    std::lock_guard<std::mutex> lock(references.mutex);
    if (const ReferenceCurve* held = FindReference(references, type, params)) {
      lastReference.store(held, std::memory_order_release);
      return held;
    }
    pending.swap(references.pendingFile);
  }
  if (!pending.empty()) ReadReferenceCurves(pending);
  std::lock_guard<std::mutex> lock(references.mutex);
  const ReferenceCurve* found = FindReference(references, type, params);
  if (!found) {
    auto made = std::make_unique<ReferenceCurve>();
    made->type = type;
    std::memcpy(made->params, params, sizeof made->params);
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, type, params);
    if (!curve) return nullptr;
    const cmsUInt16Number* table = cmsGetToneCurveEstimatedTable(curve);
    made->table.assign(table, table + cmsGetToneCurveEstimatedTableEntries(curve));
    made->atZero = cmsEvalToneCurveFloat(curve, 0.0f);
    made->atOne = cmsEvalToneCurveFloat(curve, 1.0f);
    made->curve.store(curve, std::memory_order_release);
    references.curves.push_back(std::move(made));
    found = references.curves.back().get();
  }
  lastReference.store(found, std::memory_order_release);
  return found;
}

inline const ReferenceCurve* ReferenceFor(cmsInt32Number type, const cmsFloat64Number params[]) {
  const ReferenceCurve* last = lastReference.load(std::memory_order_acquire);
  if (last && IsCurve(*last, type, params)) return last;
  return LookUpReference(type, params);
}

// The library's value at a single-precision argument.
[[gnu::noinline]] cmsFloat32Number LibraryValue(const ReferenceCurve& reference, cmsFloat32Number x) {
  cmsToneCurve* curve = reference.curve.load(std::memory_order_acquire);
  if (!curve) {
    std::lock_guard<std::mutex> lock(References().mutex);
    curve = reference.curve.load(std::memory_order_acquire);
    if (!curve) {
      curve = cmsBuildParametricToneCurve(nullptr, reference.type, reference.params);
      if (!curve) return 0;
      reference.curve.store(curve, std::memory_order_release);
    }
  }
  return cmsEvalToneCurveFloat(curve, x);
}

// The library keeps two things of an evaluation: a tabulated curve's 16-bit
// entry at each node (the value times 65535, saturated) and, for every other
// argument (all single-precision), the value in single precision. Both are
// the library's own here, so a curve made in this context holds the
// library's table and evaluates to its values.
cmsFloat64Number EvaluateAsTheLibrary(cmsInt32Number type, const cmsFloat64Number params[10], cmsFloat64Number r) {
  const ReferenceCurve* reference = ReferenceFor(type, params);
  if (!reference) return 0;
  const cmsFloat32Number single = static_cast<cmsFloat32Number>(r);
  const size_t entries = reference->table.size();
  if (entries > 1 && !std::signbit(r)) {
    const double last = double(entries - 1);
    const double scaled = r * last;
    const size_t node = scaled <= last ? size_t(scaled + 0.5) : entries;
    if (node < entries && double(node) / last == r) {
      const cmsUInt16Number word = reference->table[node];
      // The first and last nodes, 0 and 1, are single-precision arguments too.
      if (double(single) == r) {
        const cmsFloat32Number value =
            node == 0 ? reference->atZero : node + 1 == entries ? reference->atOne : LibraryValue(*reference, single);
        if (SaturateWord(double(value) * kWordScale) == word) return value;
      }
      return word / kWordScale;
    }
  }
  return LibraryValue(*reference, single);
}

// An RGB output profile read through its matrix and curves, whose curves
// are reversed once: the library reverses them for every transform into the
// profile, 4,096 evaluations of each channel's inverse. Transforms link
// through a stand-in, the profile's very bytes with curves that are cheap to
// reverse, and then take the reversal held here in place of the stand-in's.
// Only the output curves come from the reversal: the black point the
// library finds in an RGB profile is its darkest colorant, the curves' value
// at 0, which the stand-in's curves share.
constexpr int kTrcCount = 3;
constexpr cmsTagSignature kTrcTags[kTrcCount] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
// Tables an output profile would be read through in place of its matrix and
// curves.
constexpr cmsTagSignature kOutputTableTags[] = {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag, cmsSigBToD0Tag,
                                                cmsSigBToD1Tag, cmsSigBToD2Tag, cmsSigBToD3Tag};
// The stand-in's curves: black everywhere, a table of one entry, which the
// library reverses without searching it.
constexpr int kFlatEntries = 1;

// A curve tag of the ICC parametric type, as the library reads it: its
// function type plus one, and its parameters (the rest zero).
struct ParametricTag {
  cmsInt32Number type = 0;
  cmsFloat64Number params[kCurveParams] = {};
  bool operator==(const ParametricTag& o) const {
    return type == o.type && std::memcmp(params, o.params, sizeof params) == 0;
  }
};

struct ReversedOutput {
  cmsHPROFILE profile = nullptr;  // not owned
  std::string bytes;              // what the profile was read from
  bool tried = false;
  cmsHPROFILE standIn = nullptr;  // null when the profile does not fit
  // The output curves as parameters, when all are of the sRGB form.
  bool srgbForm = false;
  ParametricTag parametric[kTrcCount];
  const cmsToneCurve* trc[kTrcCount] = {};  // the profile's, otherwise
  // Made at the first link that takes them: transforms evaluated without
  // the library need only the reversal's table, which the build may hold.
  bool reversalTried = false;
  cmsToneCurve* reversed[kTrcCount] = {};
  std::vector<cmsToneCurve*> owned;
  ~ReversedOutput() {
    for (cmsToneCurve* curve : owned) cmsFreeToneCurve(curve);
    if (standIn) cmsCloseProfile(standIn);
  }
};

struct ReversedOutputs {
  std::mutex mutex;
  std::vector<std::unique_ptr<ReversedOutput>> held;
};

ReversedOutputs& Reversed() {
  static ReversedOutputs* reversed = new ReversedOutputs;  // outlives every transform
  return *reversed;
}

// The tag's parameters from its bytes, without the curve the library would
// tabulate at 4,096 points to read it. False for any other curve type.
bool ReadParametricTag(cmsHPROFILE p, cmsTagSignature tag, ParametricTag& out) {
  // Signature, reserved word, function type, reserved half-word, then the
  // function's parameters in signed 15.16.
  constexpr cmsUInt32Number kHead = 12;
  constexpr cmsUInt32Number kParamsByFunction[] = {1, 3, 4, 5, 7};
  constexpr cmsUInt32Number kMaxBytes = kHead + 7 * 4;
  unsigned char raw[kMaxBytes];
  const cmsUInt32Number size = cmsReadRawTag(p, tag, nullptr, 0);
  if (size < kHead || size > kMaxBytes || cmsReadRawTag(p, tag, raw, size) != size) return false;
  if (std::memcmp(raw, "para", 4) != 0) return false;
  const unsigned function = unsigned(raw[8]) << 8 | raw[9];
  if (function >= std::size(kParamsByFunction) || size != kHead + 4 * kParamsByFunction[function]) return false;
  out = {};
  for (cmsUInt32Number i = 0; i < kParamsByFunction[function]; ++i) {
    const unsigned char* b = raw + kHead + 4 * i;
    const std::uint32_t word = std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
    out.params[i] = _cms15Fixed16toDouble(static_cast<cmsS15Fixed16Number>(word));
  }
  out.type = cmsInt32Number(function) + 1;
  return true;
}

// The output curves as parameters, when all are of the sRGB form in the
// profile context, whose evaluation is EvaluateAsTheLibrary's: then neither
// their value at 0 nor their reversal needs the curves read.
bool ReadSrgbFormTrcs(cmsHPROFILE p, ParametricTag (&trc)[kTrcCount]) {
  if (cmsGetProfileContextID(p) != IccProfileContext()) return false;
  for (int c = 0; c < kTrcCount; ++c)
    if (!ReadParametricTag(p, kTrcTags[c], trc[c]) || trc[c].type != cmsInt32Number(kSrgbFormType)) return false;
  return true;
}

void MakeStandIn(ReversedOutput& r) {
  r.tried = true;
  cmsHPROFILE p = r.profile;
  const cmsProfileClassSignature kind = cmsGetDeviceClass(p);
  if (kind == cmsSigLinkClass || kind == cmsSigAbstractClass || kind == cmsSigNamedColorClass) return;
  if (cmsGetColorSpace(p) != cmsSigRgbData || cmsGetPCS(p) != cmsSigXYZData || !cmsIsMatrixShaper(p)) return;
  for (cmsTagSignature tag : kOutputTableTags)
    if (cmsIsTag(p, tag)) return;
  r.srgbForm = ReadSrgbFormTrcs(p, r.parametric);
  for (int c = 0; c < kTrcCount; ++c) {
    if (r.srgbForm) {
      // What the curve read gives at 0: the library evaluates in single
      // precision what the plug-in answers.
      if (static_cast<cmsFloat32Number>(EvaluateAsTheLibrary(r.parametric[c].type, r.parametric[c].params, 0.0)) !=
          0.0f)
        return;
      continue;
    }
    r.trc[c] = static_cast<const cmsToneCurve*>(cmsReadTag(p, kTrcTags[c]));
    if (!r.trc[c] || cmsEvalToneCurveFloat(r.trc[c], 0.0f) != 0.0f) return;
  }
  const cmsContext context = cmsGetProfileContextID(p);
  cmsHPROFILE standIn = cmsOpenProfileFromMemTHR(context, r.bytes.data(), cmsUInt32Number(r.bytes.size()));
  if (!standIn) return;
  const cmsUInt16Number black[kFlatEntries] = {0};
  cmsToneCurve* flat = cmsBuildTabulatedToneCurve16(context, kFlatEntries, black);
  bool written = flat != nullptr;
  for (int c = 0; c < kTrcCount && written; ++c) written = cmsWriteTag(standIn, kTrcTags[c], flat);
  if (flat) cmsFreeToneCurve(flat);
  if (!written) {
    cmsCloseProfile(standIn);
    return;
  }
  r.standIn = standIn;
}

// The profile's output curves reversed, under the record's lock; false when
// the library could not reverse them.
bool MakeReversal(ReversedOutput& r) {
  if (r.reversalTried) return r.reversed[0] != nullptr;
  r.reversalTried = true;
  const cmsContext context = cmsGetProfileContextID(r.profile);
  cmsToneCurve* made[kTrcCount] = {};
  for (int c = 0; c < kTrcCount; ++c) {
    for (int k = 0; k < c && !made[c]; ++k)
      if (r.srgbForm ? r.parametric[k] == r.parametric[c]
                     : r.trc[k] == r.trc[c] || IsSameParametricCurve(r.trc[k], r.trc[c]))
        made[c] = made[k];
    if (made[c]) continue;
    // The library reverses a parametric curve it knows as the curve of the
    // inverse type with the same parameters.
    made[c] = r.srgbForm ? cmsBuildParametricToneCurve(context, -r.parametric[c].type, r.parametric[c].params)
                         : cmsReverseToneCurve(r.trc[c]);
    if (!made[c]) return false;
    r.owned.push_back(made[c]);
  }
  std::copy(std::begin(made), std::end(made), r.reversed);
  return true;
}

// The record of a profile whose output curves are held reversed, made at the
// first transform into it; null for any other profile, and with
// withReversal, when its curves could not be reversed.
const ReversedOutput* ReversedOutputOf(cmsHPROFILE profile, bool withReversal) {
  ReversedOutputs& reversed = Reversed();
  std::lock_guard<std::mutex> lock(reversed.mutex);
  for (auto& held : reversed.held)
    if (held->profile == profile) {
      if (!held->tried) MakeStandIn(*held);
      if (!held->standIn || (withReversal && !MakeReversal(*held))) return nullptr;
      return held.get();
    }
  return nullptr;
}

// The stand-in's reversed curves, the pipeline's last stage, replaced by the
// profile's.
bool TakeReversedCurves(cmsPipeline* lut, const ReversedOutput& r) {
  cmsStage* last = cmsPipelineGetPtrToLastStage(lut);
  if (!last || cmsStageType(last) != cmsSigCurveSetElemType || cmsStageOutputChannels(last) != kTrcCount)
    return false;
  cmsStage* curves = cmsStageAllocToneCurves(cmsGetProfileContextID(r.profile), kTrcCount, r.reversed);
  if (!curves) return false;
  cmsStage* old = nullptr;
  cmsPipelineUnlinkStage(lut, cmsAT_END, &old);
  if (old) cmsStageFree(old);
  if (cmsPipelineInsertStage(lut, cmsAT_END, curves)) return true;
  cmsStageFree(curves);
  return false;
}

// A device profile first, read as input, puts the second in the output
// direction.
bool IsReadAsInput(cmsHPROFILE first) {
  const cmsProfileClassSignature kind = cmsGetDeviceClass(first);
  const cmsColorSpaceSignature pcs = cmsGetPCS(first);
  return kind != cmsSigLinkClass && kind != cmsSigAbstractClass && kind != cmsSigNamedColorClass &&
         (pcs == cmsSigXYZData || pcs == cmsSigLabData);
}

cmsPipeline* LinkReversingOnce(cmsContext context, cmsUInt32Number count, cmsUInt32Number intents[],
                               cmsHPROFILE profiles[], cmsBool bpc[], cmsFloat64Number adaptation[],
                               cmsUInt32Number flags) {
  if (count == 2) {
    if (const ReversedOutput* r = IsReadAsInput(profiles[0]) ? ReversedOutputOf(profiles[1], true) : nullptr) {
      cmsHPROFILE linked[2] = {profiles[0], r->standIn};
      if (cmsPipeline* lut = _cmsDefaultICCintents(context, count, intents, linked, bpc, adaptation, flags)) {
        if (TakeReversedCurves(lut, *r)) return lut;
        cmsPipelineFree(lut);
      }
    }
  }
  return _cmsDefaultICCintents(context, count, intents, profiles, bpc, adaptation, flags);
}

// Tables a profile would be read through, for some intent, in place of its
// matrix and curves.
constexpr cmsTagSignature kIntentTableTags[] = {
    cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag,
    cmsSigDToB3Tag, cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag, cmsSigBToD0Tag, cmsSigBToD1Tag,
    cmsSigBToD2Tag, cmsSigBToD3Tag};

// A device profile read through its matrix and curves whatever the intent.
bool IsMatrixShaperForEveryIntent(cmsHPROFILE p) {
  const cmsProfileClassSignature kind = cmsGetDeviceClass(p);
  if (kind == cmsSigLinkClass || kind == cmsSigAbstractClass || kind == cmsSigNamedColorClass) return false;
  if (!cmsIsMatrixShaper(p)) return false;
  for (cmsTagSignature tag : kIntentTableTags)
    if (cmsIsTag(p, tag)) return false;
  return true;
}

}  // namespace

void ForgetMadeIccMatrixShapers() { madeShapers = {}; }

const void* MadeIccMatrixShaper() { return madeShapers.count == 1 ? madeShapers.last : nullptr; }

void ApplyIccMatrixShaper(const void* shaper, const unsigned char* input, unsigned char* output, int count) {
  const auto& p = *static_cast<const MatrixShaper*>(shaper);
  for (int i = 0; i < count; ++i, input += kChannels, output += kChannels) {
    cmsUInt16Number out[kChannels];
    Shape(p, input[0], input[1], input[2], out);
    // Either byte of the word: they are equal.
    for (int c = 0; c < kChannels; ++c) output[c] = static_cast<unsigned char>(out[c] & 0xFFu);
  }
}

bool IccLinksAsRelativeColorimetric(void* source, void* destination, int intent) {
  if (intent == INTENT_RELATIVE_COLORIMETRIC) return true;
  if (intent != INTENT_PERCEPTUAL && intent != INTENT_SATURATION) return false;
  const auto from = static_cast<cmsHPROFILE>(source);
  const auto to = static_cast<cmsHPROFILE>(destination);
  if (!from || !to || !IsMatrixShaperForEveryIntent(from) || !IsMatrixShaperForEveryIntent(to)) return false;
  // The two intents read both profiles alike and differ only by the black
  // point compensation the library may apply to the second, which changes
  // nothing when the black points it finds are the same. They are found as
  // the library finds them: in the profile it links into, the stand-in when
  // it links through one.
  cmsHPROFILE linked = to;
  if (const ReversedOutput* r = IsReadAsInput(from) ? ReversedOutputOf(to, false) : nullptr) linked = r->standIn;
  cmsCIEXYZ black{}, outputBlack{};
  cmsDetectBlackPoint(&black, from, cmsUInt32Number(intent), 0);
  cmsDetectDestinationBlackPoint(&outputBlack, linked, cmsUInt32Number(intent), 0);
  return black.X == outputBlack.X && black.Y == outputBlack.Y && black.Z == outputBlack.Z;
}

void ShareReversedOutputCurves(void* profile, const void* bytes, std::size_t size) {
  if (!profile || !bytes || size == 0 || size > 0xFFFFFFFFu) return;
  auto record = std::make_unique<ReversedOutput>();
  record->profile = static_cast<cmsHPROFILE>(profile);
  record->bytes.assign(static_cast<const char*>(bytes), size);
  ReversedOutputs& reversed = Reversed();
  std::lock_guard<std::mutex> lock(reversed.mutex);
  for (auto& held : reversed.held)
    if (held->profile == profile) {
      held = std::move(record);
      return;
    }
  reversed.held.push_back(std::move(record));
}

void ForgetReversedOutputCurves(void* profile) {
  ReversedOutputs& reversed = Reversed();
  std::lock_guard<std::mutex> lock(reversed.mutex);
  std::erase_if(reversed.held, [profile](const auto& held) { return held->profile == profile; });
}

bool HoldsReversedOutputCurves(void* profile) {
  return ReversedOutputOf(static_cast<cmsHPROFILE>(profile), false) != nullptr;
}

namespace {
// The library's scaling of XYZ between its 1.15 encoding and the unit
// range, on either side of a matrix-shaper's matrix.
constexpr double kMaxEncodableXyz = 1.0 + 32767.0 / 32768.0;
constexpr double kInputAdjust = 1 / kMaxEncodableXyz;
constexpr double kOutputAdjust = kMaxEncodableXyz;
constexpr cmsTagSignature kColorantTags[kChannels] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                                     cmsSigBlueColorantTag};

// A matrix-shaper's colorants as the library reads them: one column each.
bool ReadColorants(cmsHPROFILE p, cmsMAT3& m) {
  for (int c = 0; c < kChannels; ++c) {
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, kColorantTags[c]));
    if (!xyz) return false;
    m.v[0].n[c] = xyz->X;
    m.v[1].n[c] = xyz->Y;
    m.v[2].n[c] = xyz->Z;
  }
  return true;
}
}  // namespace

std::shared_ptr<const void> MakeCalibratedRgbShaper(const double white[3], const double primaries[3][3],
                                                    const double gamma[3], void* destination) {
  const auto to = static_cast<cmsHPROFILE>(destination);
  for (int c = 0; c < kChannels; ++c)
    if (!(gamma[c] > 0) || !std::isfinite(gamma[c])) return nullptr;
  if (!to || !IsMatrixShaperForEveryIntent(to)) return nullptr;
  const ReversedOutput* r = ReversedOutputOf(to, false);
  if (!r) return nullptr;
  // The colorants the library works out from the white point and the
  // primaries; its curves would cost thousands of evaluations and are
  // evaluated below instead.
  const cmsCIExyY whitexyY = {white[0], white[1], white[2]};
  const cmsCIExyYTRIPLE triple = {{primaries[0][0], primaries[0][1], primaries[0][2]},
                                  {primaries[1][0], primaries[1][1], primaries[1][2]},
                                  {primaries[2][0], primaries[2][1], primaries[2][2]}};
  cmsHPROFILE source = cmsCreateRGBProfileTHR(nullptr, &whitexyY, &triple, nullptr);
  cmsMAT3 in, out, inverse, joined;
  const bool read = source && ReadColorants(source, in);
  if (source) cmsCloseProfile(source);
  if (!read || !ReadColorants(r->profile, out) || !_cmsMAT3inverse(&out, &inverse)) return nullptr;
  // As the library links the two: the input matrix, the inverse of the
  // output's, then their product.
  for (int i = 0; i < kChannels; ++i)
    for (int j = 0; j < kChannels; ++j) {
      in.v[i].n[j] *= kInputAdjust;
      inverse.v[i].n[j] *= kOutputAdjust;
    }
  _cmsMAT3per(&joined, &inverse, &in);
  double flat[kChannels * kChannels];
  for (int i = 0; i < kChannels; ++i)
    for (int j = 0; j < kChannels; ++j) {
      flat[i * kChannels + j] = joined.v[i].n[j];
      if (!std::isfinite(flat[i * kChannels + j])) return nullptr;
    }
  if (IsIdentity(flat)) return nullptr;

  auto shaper = std::make_shared<MatrixShaper>();
  for (int c = 0; c < kChannels; ++c) {
    int same = 0;
    while (same < c && gamma[same] != gamma[c]) ++same;
    if (same < c) {
      std::memcpy(shaper->first[c], shaper->first[same], sizeof shaper->first[c]);
    } else {
      // The library's gamma curve, evaluated as it evaluates its own: in
      // double precision at a single-precision argument, kept in single.
      for (int i = 0; i < kInputLevels; ++i) {
        const auto x = static_cast<cmsFloat32Number>(i / double(kInputLevels - 1));
        const auto y = static_cast<cmsFloat32Number>(std::pow(double(x), gamma[c]));
        shaper->first[c][i] = y < kFirstShaperLimit ? ToFixed14(y) : kFirstShaperOverflow;
      }
    }
    for (int k = 0; k < kChannels; ++k) shaper->matrix[c][k] = ToFixed14(flat[c * kChannels + k]);
    shaper->offset[c] = 0;
  }
  // The output curves' tables: the build holds those of the sRGB form.
  for (int c = 0; c < kChannels && r->srgbForm; ++c) {
    CurveKey key;
    key.type = -r->parametric[c].type;
    std::memcpy(key.params, r->parametric[c].params, sizeof key.params);
    shaper->second[c] = HeldOutputTable(key);
  }
  for (int c = 0; c < kChannels; ++c) {
    if (shaper->second[c]) continue;
    const ReversedOutput* reversed = ReversedOutputOf(to, true);
    if (!reversed) return nullptr;
    for (int k = 0; k < c && !shaper->second[c]; ++k)
      if (reversed->reversed[k] == reversed->reversed[c]) shaper->second[c] = shaper->second[k];
    if (!shaper->second[c]) shaper->second[c] = OutputTableOf(reversed->reversed[c]);
  }
  return shaper;
}

void* IccTransformContext() {
  // The four ICC intents link through LinkReversingOnce, which hands every
  // pair it does not serve to the library's own linking.
  static cmsPluginRenderingIntent intents[] = {
      {{cmsPluginMagicNumber, LCMS_VERSION, cmsPluginRenderingIntentSig, nullptr},
       INTENT_PERCEPTUAL, &LinkReversingOnce, "perceptual"},
      {{cmsPluginMagicNumber, LCMS_VERSION, cmsPluginRenderingIntentSig, nullptr},
       INTENT_RELATIVE_COLORIMETRIC, &LinkReversingOnce, "relative colorimetric"},
      {{cmsPluginMagicNumber, LCMS_VERSION, cmsPluginRenderingIntentSig, nullptr},
       INTENT_SATURATION, &LinkReversingOnce, "saturation"},
      {{cmsPluginMagicNumber, LCMS_VERSION, cmsPluginRenderingIntentSig, nullptr},
       INTENT_ABSOLUTE_COLORIMETRIC, &LinkReversingOnce, "absolute colorimetric"},
  };
  static cmsPluginOptimization plugin = {
      {cmsPluginMagicNumber, LCMS_VERSION, cmsPluginOptimizationSig, nullptr}, &OptimizeMatrixShaper};
  static const cmsContext context = [] {
    plugin.base.Next = &intents[0].base;
    for (std::size_t i = 0; i + 1 < std::size(intents); ++i) intents[i].base.Next = &intents[i + 1].base;
    return cmsCreateContext(&plugin, nullptr);
  }();
  return context;
}

void* IccProfileContext() {
  static cmsPluginParametricCurves plugin = {
      {cmsPluginMagicNumber, LCMS_VERSION, cmsPluginParametricCurveSig, nullptr},
      1,
      {kSrgbFormType},
      {kSrgbFormParams},
      &EvaluateAsTheLibrary};
  static const cmsContext context = cmsCreateContext(&plugin, nullptr);
  return context;
}

std::size_t IccSharedOutputTables() {
  SharedTables& shared = Shared();
  std::lock_guard<std::mutex> lock(shared.mutex);
  return shared.tables.size();
}

namespace {
// A file of tables: the magic, the library's version and the count as
// 32-bit words, then each table's curve (type, parameters) and its nodes, in
// this machine's byte order: the build writes it for the program beside it.
constexpr char kTablesMagic[] = "OrloPDF output curve tables 1\n";
constexpr std::size_t kMagicBytes = sizeof kTablesMagic - 1;
constexpr std::size_t kHeadBytes = kMagicBytes + 2 * sizeof(std::uint32_t);
constexpr std::size_t kEntryBytes = sizeof(cmsInt32Number) + kCurveParams * sizeof(double) + sizeof(OutputTable);

template <class T>
void Put(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
template <class T>
void Take(const std::string& in, std::size_t& at, T& value) {
  std::memcpy(&value, in.data() + at, sizeof value);
  at += sizeof value;
}
}  // namespace

bool WriteIccSharedOutputTables(const std::string& path) {
  std::string bytes(kTablesMagic, kMagicBytes);
  {
    SharedTables& shared = Shared();
    std::lock_guard<std::mutex> lock(shared.mutex);
    Put(bytes, std::uint32_t(cmsGetEncodedCMMversion()));
    Put(bytes, std::uint32_t(shared.tables.size()));
    for (const auto& [key, table] : shared.tables) {
      Put(bytes, key.type);
      Put(bytes, key.params);
      Put(bytes, *table);
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  return out.write(bytes.data(), std::streamsize(bytes.size())) && out.flush();
}

void UseIccOutputTablesFile(const std::string& path) {
  SharedTables& shared = Shared();
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.pendingFile = path;
}

bool ReadIccSharedOutputTables(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? std::streamoff(in.tellg()) : std::streamoff(-1);
  if (size < std::streamoff(kHeadBytes) || !in.seekg(0)) return false;
  std::string bytes(std::size_t(size), '\0');
  if (!in.read(bytes.data(), size)) return false;
  if (bytes.size() < kHeadBytes || bytes.compare(0, kMagicBytes, kTablesMagic) != 0) return false;
  std::size_t at = kMagicBytes;
  std::uint32_t version = 0, count = 0;
  Take(bytes, at, version);
  Take(bytes, at, count);
  if (version != std::uint32_t(cmsGetEncodedCMMversion()) || count > kMaxSharedTables ||
      bytes.size() != kHeadBytes + count * kEntryBytes)
    return false;
  std::vector<std::pair<CurveKey, std::shared_ptr<const OutputTable>>> read;
  for (std::uint32_t i = 0; i < count; ++i) {
    CurveKey key;
    auto table = std::make_shared<OutputTable>();
    Take(bytes, at, key.type);
    Take(bytes, at, key.params);
    Take(bytes, at, *table);
    read.emplace_back(key, std::move(table));
  }
  SharedTables& shared = Shared();
  std::lock_guard<std::mutex> lock(shared.mutex);
  for (auto& [key, table] : read) {
    bool replaced = false;
    for (auto& held : shared.tables)
      if (held.first == key) {
        held.second = table;
        replaced = true;
      }
    if (!replaced && shared.tables.size() < kMaxSharedTables) shared.tables.emplace_back(key, table);
  }
  return true;
}

namespace {
// A file of reference curves: the magic, the library's version and the
// count as 32-bit words, then each curve's type, parameters, table size,
// table and values at 0 and 1, in this machine's byte order.
constexpr char kCurvesMagic[] = "OrloPDF reference curves 1\n";
constexpr std::size_t kCurvesMagicBytes = sizeof kCurvesMagic - 1;
constexpr std::uint32_t kMaxReferenceCurves = 32;
constexpr std::uint32_t kMaxCurveEntries = 65536;

bool ReadReferenceCurves(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? std::streamoff(in.tellg()) : std::streamoff(-1);
  if (size < std::streamoff(kCurvesMagicBytes + 2 * sizeof(std::uint32_t)) || !in.seekg(0)) return false;
  std::string bytes(std::size_t(size), '\0');
  if (!in.read(bytes.data(), size)) return false;
  if (bytes.compare(0, kCurvesMagicBytes, kCurvesMagic) != 0) return false;
  std::size_t at = kCurvesMagicBytes;
  std::uint32_t version = 0, count = 0;
  Take(bytes, at, version);
  Take(bytes, at, count);
  if (version != std::uint32_t(cmsGetEncodedCMMversion()) || count > kMaxReferenceCurves) return false;
  std::vector<std::unique_ptr<ReferenceCurve>> read;
  constexpr std::size_t kFixedBytes =
      sizeof(cmsInt32Number) + kSrgbFormParams * sizeof(double) + sizeof(std::uint32_t);
  for (std::uint32_t i = 0; i < count; ++i) {
    auto curve = std::make_unique<ReferenceCurve>();
    std::uint32_t entries = 0;
    if (bytes.size() - at < kFixedBytes) return false;
    Take(bytes, at, curve->type);
    Take(bytes, at, curve->params);
    Take(bytes, at, entries);
    if (entries < 2 || entries > kMaxCurveEntries ||
        bytes.size() - at < entries * sizeof(cmsUInt16Number) + 2 * sizeof(cmsFloat32Number))
      return false;
    curve->table.resize(entries);
    std::memcpy(curve->table.data(), bytes.data() + at, entries * sizeof(cmsUInt16Number));
    at += entries * sizeof(cmsUInt16Number);
    Take(bytes, at, curve->atZero);
    Take(bytes, at, curve->atOne);
    read.push_back(std::move(curve));
  }
  if (at != bytes.size()) return false;
  ReferenceCurves& references = References();
  std::lock_guard<std::mutex> lock(references.mutex);
  for (auto& curve : read) {
    bool replaced = false;
    for (auto& held : references.curves)
      if (IsCurve(*held, curve->type, curve->params)) {
        references.replaced.push_back(std::move(held));
        held = std::move(curve);
        replaced = true;
        break;
      }
    if (!replaced) references.curves.push_back(std::move(curve));
  }
  lastReference.store(nullptr, std::memory_order_release);
  return true;
}
}  // namespace

bool WriteIccReferenceCurves(const std::string& path) {
  std::string bytes(kCurvesMagic, kCurvesMagicBytes);
  {
    ReferenceCurves& references = References();
    std::lock_guard<std::mutex> lock(references.mutex);
    if (references.curves.size() > kMaxReferenceCurves) return false;
    Put(bytes, std::uint32_t(cmsGetEncodedCMMversion()));
    Put(bytes, std::uint32_t(references.curves.size()));
    for (const auto& curve : references.curves) {
      Put(bytes, curve->type);
      Put(bytes, curve->params);
      Put(bytes, std::uint32_t(curve->table.size()));
      bytes.append(reinterpret_cast<const char*>(curve->table.data()), curve->table.size() * sizeof(cmsUInt16Number));
      Put(bytes, curve->atZero);
      Put(bytes, curve->atOne);
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  return out.write(bytes.data(), std::streamsize(bytes.size())) && out.flush();
}

bool ReadIccReferenceCurves(const std::string& path) { return ReadReferenceCurves(path); }

void UseIccReferenceCurvesFile(const std::string& path) {
  ReferenceCurves& references = References();
  std::lock_guard<std::mutex> lock(references.mutex);
  references.pendingFile = path;
}

std::size_t IccReferenceCurves() {
  ReferenceCurves& references = References();
  std::lock_guard<std::mutex> lock(references.mutex);
  return references.curves.size();
}

}  // namespace Core
