/*
 * Opens or builds Little CMS profiles and converts 8-bit pixels between them by one of three
 * routes: a precomputed grey table, a matrix-shaper, or a library transform. A profile or
 * transform that could not be made is still an object, but its IsValid is false, so callers test
 * that as well as the pointer. Transforms whose intents link as relative colorimetric are looked
 * up in a process-wide list before a new one is made. Making transforms and using that list happen
 * under staticCreationMutex, while ApplyTransform takes no lock.
 */
#include "resources/IccProfile.h"

#include <lcms2.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "resources/DefaultGrayCurve.h"
#include "icc-shaper/IccMatrixShaper.h"

#include "util/TextConversion.h"

namespace Core {

namespace {
// Chromaticity is each component's share of the sum, with Y kept as luminance. For X 0.9642, Y 1,
// Z 0.8249 the sum is 2.7891, which gives x 0.3457, y 0.3585 and Y 1.
cmsCIExyY ToxyY(const CieXYZ& p) {
  const cmsCIEXYZ xyz = {double(p.X), double(p.Y), double(p.Z)};
  cmsCIExyY xyY;
  cmsXYZ2xyY(&xyY, &xyz);
  return xyY;
}
}  // namespace

// The library takes a 32-bit size, so a larger buffer is refused here and not cut short by the
// cast. Null or empty data also leaves the handle null.
IccProfile::IccProfile(const void* data, size_t size, void* context)
    : handle_(data && size > 0 && size <= 0xFFFFFFFFu
                  ? cmsOpenProfileFromMemTHR(static_cast<cmsContext>(context), data, cmsUInt32Number(size))
                  : nullptr) {}

IccProfile::IccProfile(const std::string& path) : handle_(cmsOpenProfileFromFile(path.c_str(), "r")) {}

IccProfile::IccProfile(const std::wstring& path) : IccProfile(WideCharToUtf8(path)) {}

IccProfile::~IccProfile() {
  // The handle is the key under which the curves were registered, so it is forgotten while it is
  // still open and cannot yet name another profile.
  if (sharesReversedCurves_) ForgetReversedOutputCurves(handle_);
  if (handle_) cmsCloseProfile(static_cast<cmsHPROFILE>(handle_));
}

void IccProfile::ShareReversedOutputCurves(const std::string& bytes) {
  if (!handle_ || bytes.empty()) return;
  // The namespace is spelled out because the member function of the same name would hide the free
  // one.
  Core::ShareReversedOutputCurves(handle_, bytes.data(), bytes.size());
  sharesReversedCurves_ = true;
}

int IccProfile::GetComponentsCount() const {
  if (!handle_) return 0;
  return int(cmsChannelsOf(cmsGetColorSpace(static_cast<cmsHPROFILE>(handle_))));
}

// The black point is ignored. The profile stores its own copy of the curve, so the curve is freed
// here whether or not the profile was made. On failure the result is a non-null pointer to an
// invalid profile.
std::shared_ptr<IccProfile> IccProfile::CreateCieGrayProfile(const CieXYZ& white, const CieXYZ&, float gamma) {
  const cmsCIExyY whitexyY = ToxyY(white);
  cmsToneCurve* curve = cmsBuildGamma(nullptr, double(gamma));
  cmsHPROFILE handle = curve ? cmsCreateGrayProfile(&whitexyY, curve) : nullptr;
  if (curve) cmsFreeToneCurve(curve);
  return std::shared_ptr<IccProfile>(new IccProfile(Adopt{}, handle));
}

std::shared_ptr<IccProfile> IccProfile::CreateDefaultGrayProfile() {
  const double srgbCurve[5] = ORLO_DEFAULT_GRAY_CURVE_PARAMS;
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, ORLO_DEFAULT_GRAY_CURVE_TYPE, srgbCurve);
  cmsHPROFILE handle = curve ? cmsCreateGrayProfile(cmsD50_xyY(), curve) : nullptr;
  if (curve) cmsFreeToneCurve(curve);
  return std::shared_ptr<IccProfile>(new IccProfile(Adopt{}, handle));
}

std::shared_ptr<IccProfile> IccProfile::CreateSrgbProfile() {
  return std::shared_ptr<IccProfile>(new IccProfile(Adopt{}, cmsCreate_sRGBProfile()));
}

std::shared_ptr<IccProfile> IccProfile::CreateCieRgbProfile(const CieXYZ& white, const CieXYZ&, float gammaR,
                                                            float gammaG, float gammaB, const CieXYZTriple& matrix) {
  const cmsCIExyY whitexyY = ToxyY(white);
  const cmsCIExyYTRIPLE primaries = {ToxyY(matrix.red), ToxyY(matrix.green), ToxyY(matrix.blue)};
  // Building a gamma curve evaluates it at thousands of points: channels of
  // one gamma (the usual case) share one curve, and the profile still takes
  // a copy of it for each channel.
  const float gammas[3] = {gammaR, gammaG, gammaB};
  // built holds the curves to free, curves the ones to use, which may repeat a pointer. With
  // gammas 2.2, 2.2 and 1.8, curves[1] equals curves[0] and built[1] stays null; freeing through
  // curves would release the first curve twice.
  cmsToneCurve* built[3] = {nullptr, nullptr, nullptr};
  cmsToneCurve* curves[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < i && !curves[i]; ++j)
      if (gammas[j] == gammas[i]) curves[i] = curves[j];
    if (!curves[i]) curves[i] = built[i] = cmsBuildGamma(nullptr, double(gammas[i]));
  }
  cmsHPROFILE handle = curves[0] && curves[1] && curves[2] ? cmsCreateRGBProfile(&whitexyY, &primaries, curves)
                                                           : nullptr;
  for (cmsToneCurve* c : built)
    if (c) cmsFreeToneCurve(c);
  return std::shared_ptr<IccProfile>(new IccProfile(Adopt{}, handle));
}

std::shared_ptr<IccProfile> IccProfile::CreateCieLabProfile(const CieXYZ& white, const CieXYZ&) {
  const cmsCIExyY whitexyY = ToxyY(white);
  return std::shared_ptr<IccProfile>(new IccProfile(Adopt{}, cmsCreateLab4Profile(&whitexyY)));
}

static_assert(GrayToRgbTable::kLevels == ORLO_GRAY_TABLE_LEVELS && GrayToRgbTable::kIntents == ORLO_GRAY_TABLE_INTENTS,
              "the table's shape is the build tool's");

// Opening at the end makes tellg return the size. On failure out is left empty; an empty file
// counts as read and also gives an empty string, so callers must check the content themselves.
bool ReadColorFile(const std::string& path, std::string& out) {
  out.clear();
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  out.resize(size_t(size));
  in.seekg(0);
  if (!in.read(out.data(), size)) {
    out.clear();
    return false;
  }
  return true;
}

// The expected layout is the magic, three 32-bit words, the RGB profile's bytes, then 4 x 256 x 3
// = 3072 table bytes.
std::shared_ptr<const GrayToRgbTable> GrayToRgbTable::Read(const std::string& path,
                                                           const std::string& rgbProfileBytes) {
  std::string text;
  if (!ReadColorFile(path, text)) return nullptr;
  const std::string_view magic = ORLO_GRAY_TABLE_MAGIC;
  constexpr size_t kWords = 3;
  const size_t rows = size_t(kIntents) * kLevels * 3;
  const size_t head = magic.size() + kWords * sizeof(uint32_t);
  // The exact size is tested first: it guarantees that the words, the profile bytes and the rows
  // read below all lie inside the text.
  if (text.size() != head + rgbProfileBytes.size() + rows || text.compare(0, magic.size(), magic) != 0) return nullptr;
  uint32_t words[kWords];
  // Copied out because the words need not be aligned after the magic. They are read in the
  // machine's own byte order.
  std::memcpy(words, text.data() + magic.size(), sizeof words);
  if (words[0] != ORLO_GRAY_TABLE_LAYOUT || words[1] != uint32_t(LCMS_VERSION) ||
      words[2] != rgbProfileBytes.size() || text.compare(head, rgbProfileBytes.size(), rgbProfileBytes) != 0)
    return nullptr;
  std::shared_ptr<GrayToRgbTable> table(new GrayToRgbTable);
  table->rgb_.assign(text.begin() + std::ptrdiff_t(head + rgbProfileBytes.size()), text.end());
  return table;
}

// Rows follow one another by intent, 768 bytes each, so intent 2 starts at byte 1536. The pointer
// is valid only as long as the table lives.
const unsigned char* GrayToRgbTable::Levels(RenderingIntent intent) const {
  if (intent < 0 || intent >= kIntents) return nullptr;
  return rgb_.data() + size_t(intent) * kLevels * 3;
}

// Held while a shared link is searched for, made or recorded, and while a calibrated shaper is
// made.
std::mutex IccTransform::staticCreationMutex;

namespace {
// Transforms made for intents that link as the relative colorimetric one,
// under staticCreationMutex. A live record's transform holds both profiles,
// so their handles name no other profile meanwhile.
struct SharedLink {
  void* source;
  void* destination;
  unsigned int inputType;
  unsigned int outputType;
  // Weak, so that the list never keeps a transform alive: it goes with the last IccTransform that
  // holds it.
  std::weak_ptr<void> link;
  const void* shaper;  // the link's, valid while it lives
};

std::vector<SharedLink>& SharedLinks() {
  static auto* links = new std::vector<SharedLink>;  // outlives every transform
  return *links;
}
}  // namespace

// Three plain channels give 3 << 3 | 1 = 25. Reversed with one extra channel, the bytes run blue,
// green, red, extra. The colour space bits stay zero, so the library does not compare the format
// with the profile's space.
unsigned int IccTransform::PixelType(const Format& format) {
  unsigned int type = CHANNELS_SH(unsigned(format.channels)) | EXTRA_SH(unsigned(format.extraChannels)) | BYTES_SH(1);
  if (format.reversed) type |= DOSWAP_SH(1) | SWAPFIRST_SH(1);
  return type;
}

// Each early return before a link is found or made leaves the object invalid, and ApplyTransform
// then writes only 255.
IccTransform::IccTransform(const std::shared_ptr<IccProfile>& source, Format sourceFormat,
                           const std::shared_ptr<IccProfile>& destination, Format destinationFormat,
                           RenderingIntent intent)
    : input_(sourceFormat), output_(destinationFormat) {
  if (!source || !source->IsValid() || !destination || !destination->IsValid()) return;
  // Little CMS accepts a channel count unlike the profile's and then reads or
  // writes the wrong number of bytes per pixel; refuse such a pair here.
  if (source->GetComponentsCount() != input_.channels || destination->GetComponentsCount() != output_.channels)
    return;
  // The pixel type has four bits for channels and three for extras. A count of 16 would spill into
  // the next field and read as no channels and one extra.
  if (input_.channels <= 0 || output_.channels <= 0 || input_.channels > 15 || output_.channels > 15) return;
  if (input_.extraChannels < 0 || output_.extraChannels < 0 || input_.extraChannels > 7 ||
      output_.extraChannels > 7)
    return;
  // Without the cache flag: Little CMS keeps the last pixel in the transform
  // otherwise, and a transform shared by threads would hand one thread
  // another's colour.
  std::lock_guard<std::mutex> lock(staticCreationMutex);
  void* const from = source->GetHandle();
  void* const to = destination->GetHandle();
  const unsigned int inputType = PixelType(input_), outputType = PixelType(output_);
  // A page's text and its images often ask for different intents that give
  // one transform: it is made once.
  const bool asRelative = IccLinksAsRelativeColorimetric(from, to, int(intent));
  if (asRelative) {
    std::vector<SharedLink>& links = SharedLinks();
    // Dead records are dropped before the search, since a new profile may have been given the
    // address of a closed one and would match by handle.
    std::erase_if(links, [](const SharedLink& l) { return l.link.expired(); });
    for (const SharedLink& l : links)
      if (l.source == from && l.destination == to && l.inputType == inputType && l.outputType == outputType) {
        // Null when its last holder is going away meanwhile.
        link_ = l.link.lock();
        if (!link_) continue;
        handle_ = link_.get();
        shaper_ = l.shaper;
        source_ = source;
        destination_ = destination;
        return;
      }
  }
  // In the program's context, whose matrix-shaper tables are shared by the
  // transforms to one output profile.
  ForgetMadeIccMatrixShapers();
  // The shaper is cleared before this call and fetched after it, all under the one lock, so the
  // order of the three steps must stay.
  handle_ = cmsCreateTransformTHR(
      static_cast<cmsContext>(IccTransformContext()), static_cast<cmsHPROFILE>(from), inputType,
      static_cast<cmsHPROFILE>(to), outputType,
      cmsUInt32Number(asRelative ? RenderingIntent_RelativeColorimetric : intent), cmsFLAGS_NOCACHE);
  if (!handle_) return;
  // From here the link owns the handle; handle_ is only a copy for quick use, and the last
  // holder's release deletes the transform.
  link_.reset(handle_, [](void* h) { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(h)); });
  const Format plain{3, 0, false};
  const auto isPlain = [&plain](const Format& f) {
    return f.channels == plain.channels && f.extraChannels == plain.extraChannels && f.reversed == plain.reversed;
  };
  // Bytes in the library's own layout of RGB.
  if (isPlain(input_) && isPlain(output_)) shaper_ = MadeIccMatrixShaper();
  // Other transforms, such as those of an absolute colorimetric link, are not recorded and belong
  // to this object alone.
  if (asRelative) {
    source_ = source;
    destination_ = destination;
    SharedLinks().push_back({from, to, inputType, outputType, link_, shaper_});
  }
}

IccTransform::IccTransform(std::shared_ptr<const GrayToRgbTable> table, RenderingIntent intent)
    : input_{1, 0, false}, output_{3, 0, false}, table_(std::move(table)) {
  // Reads the member, as the parameter has been moved from. levels_ points into the table, which
  // table_ keeps alive.
  if (table_) levels_ = table_->Levels(intent);
}

std::shared_ptr<IccTransform> IccTransform::CreateFromCalibratedRgb(const CieXYZ& white, const float gamma[3],
                                                                   const CieXYZTriple& matrix,
                                                                   const std::shared_ptr<IccProfile>& destination,
                                                                   RenderingIntent intent) {
  // Absolute colorimetric and unknown intents are turned away, and the caller has to build an
  // ordinary transform for them.
  if (intent != RenderingIntent_RelativeColorimetric && intent != RenderingIntent_Perceptual &&
      intent != RenderingIntent_Saturation)
    return nullptr;
  if (!destination || !destination->IsValid()) return nullptr;
  // The white point and primaries as CreateCieRgbProfile hands them over.
  const cmsCIExyY w = ToxyY(white);
  const cmsCIExyY p[3] = {ToxyY(matrix.red), ToxyY(matrix.green), ToxyY(matrix.blue)};
  const double whitexyY[3] = {w.x, w.y, w.Y};
  const double primaries[3][3] = {{p[0].x, p[0].y, p[0].Y}, {p[1].x, p[1].y, p[1].Y}, {p[2].x, p[2].y, p[2].Y}};
  const double gammas[3] = {double(gamma[0]), double(gamma[1]), double(gamma[2])};
  std::lock_guard<std::mutex> lock(staticCreationMutex);
  std::shared_ptr<const void> shaper = MakeCalibratedRgbShaper(whitexyY, primaries, gammas, destination->GetHandle());
  if (!shaper) return nullptr;
  auto t = std::shared_ptr<IccTransform>(new IccTransform);
  t->input_ = t->output_ = {3, 0, false};
  // The raw pointer is taken before the move empties shaper. With no library handle, this
  // transform never reports a shared link.
  t->shaper_ = shaper.get();
  t->ownShaper_ = std::move(shaper);
  return t;
}

IccTransform::~IccTransform() = default;

void IccTransform::ApplyTransform(const unsigned char* input, unsigned char* output, int count) const {
  if (!output || count <= 0) return;
  // Pixel i writes bytes 3i to 3i + 2, never below input byte i. Going forwards in one buffer,
  // pixel 0 would overwrite the grey levels of pixels 1 and 2 before they were read.
  if (levels_ && input) {
    // Backwards, so that an output buffer starting at the input stays right.
    for (int i = count - 1; i >= 0; --i) std::memcpy(output + 3 * size_t(i), levels_ + 3 * size_t(input[i]), 3);
    return;
  }
  if (shaper_ && input) return ApplyIccMatrixShaper(shaper_, input, output, count);
  // The library leaves extra channels untouched without its copy-alpha flag, so they keep this
  // 255. On this path input and output must not overlap, because the fill comes before the input
  // is read.
  std::memset(output, 255, size_t(count) * size_t(output_.channels + output_.extraChannels));
  if (input && handle_) cmsDoTransform(static_cast<cmsHTRANSFORM>(handle_), input, output, cmsUInt32Number(count));
}

}  // namespace Core
