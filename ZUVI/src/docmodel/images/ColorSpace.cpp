/*
 * Turns packed 8-bit samples of gray, RGB, CMYK and palette spaces into RGB bytes, and wraps
 * Little CMS profile handles. PackColor makes bytes from colour values, and TransformBufferToRgb
 * makes three bytes per pixel from those. Gray and RGB samples are copied without consulting a
 * profile; CMYK goes through a Little CMS transform kept per rendering intent, or through plain
 * arithmetic when there is no usable profile or transform. A palette space looks its indices up
 * and hands the resulting row to its base space. The default profiles are static, so setting one
 * affects every object of that class.
 */
#include "images/ColorSpace.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "util/TextConversion.h"

namespace Core {

// Profiles

IccProfile::IccProfile(const std::string& path) : handle_(cmsOpenProfileFromFile(path.c_str(), "r")) {}

IccProfile::IccProfile(const std::wstring& path) : IccProfile(WideCharToUtf8(path)) {}

IccProfile::~IccProfile() {
  if (handle_) cmsCloseProfile(static_cast<cmsHPROFILE>(handle_));
}

int IccProfile::GetComponentsCount() const {
  if (!handle_) return 0;
  return int(cmsChannelsOf(cmsGetColorSpace(static_cast<cmsHPROFILE>(handle_))));
}

std::shared_ptr<IccProfile> IccProfile::CreateCieGrayProfile(const float white[3], const float black[3],
                                                             float gamma) {
  (void)black;  // an ICC gray profile built from a tone curve has a black of 0
  // The white point arrives as XYZ, but Little CMS builds a gray profile from chromaticity and
  // luminance (xyY), hence the conversion.
  cmsCIEXYZ whiteXYZ = {white[0], white[1], white[2]};
  cmsCIExyY whitexyY;
  cmsXYZ2xyY(&whitexyY, &whiteXYZ);
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  if (!curve) return nullptr;
  cmsHPROFILE handle = cmsCreateGrayProfile(&whitexyY, curve);
  // The profile holds its own copy of the curve, so the curve is freed here whether or not the
  // profile was made.
  cmsFreeToneCurve(curve);
  if (!handle) return nullptr;
  return std::shared_ptr<IccProfile>(new IccProfile(handle));
}

// Colour spaces

std::shared_ptr<IccProfile> ColorSpaceDeviceGray::m_DefaultGrayProfile;
std::shared_ptr<IccProfile> ColorSpaceDeviceRgb::m_DefaultRgbProfile;
std::shared_ptr<IccProfile> ColorSpaceDeviceCmyk::m_DefaultCmykProfile;

void ColorSpaceDeviceGray::SetDefaultGrayProfile(std::shared_ptr<IccProfile> profile) {
  m_DefaultGrayProfile = std::move(profile);
}
void ColorSpaceDeviceRgb::SetDefaultRgbProfile(std::shared_ptr<IccProfile> profile) {
  m_DefaultRgbProfile = std::move(profile);
}
void ColorSpaceDeviceCmyk::SetDefaultCmykProfile(std::shared_ptr<IccProfile> profile) {
  m_DefaultCmykProfile = std::move(profile);
}

void ColorSpace::PackColor(const float* values, unsigned char* packed) const {
  for (int i = 0; i < GetComponentsCount(); ++i) {
    const float lo = GetComponentMin(i), hi = GetComponentMax(i);
    // A component with an empty range packs to 0 instead of dividing by zero. With a range of -100
    // to 100, the value 0 gives t = 0.5 and the byte 128.
    float t = hi > lo ? (values[i] - lo) / (hi - lo) : 0.0f;
    // Written as a negated comparison so that NaN also ends up at 0.
    if (!(t >= 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    packed[i] = static_cast<unsigned char>(std::lround(t * 255.0f));
  }
}

// Gray and RGB output is sRGB, which the default profiles of both spaces
// describe, so their samples pass through.
void ColorSpaceDeviceGray::TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent,
                                                unsigned char* rgb) const {
  // The output is three times as long as the input, so the two buffers must not overlap: the first
  // pixel would already overwrite the second sample.
  for (int i = 0; i < count; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = packed[i];
}

void ColorSpaceDeviceRgb::TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent,
                                               unsigned char* rgb) const {
  // memmove allows rgb and packed to be the same buffer. The check on count keeps a negative
  // number from becoming a huge size.
  if (count > 0) std::memmove(rgb, packed, size_t(count) * 3);
}

namespace {
// One Little CMS transform from the current CMYK profile to sRGB per intent,
// remade when the profile changes. Without the cache flag a transform may be
// used from several threads at once.
struct CmykTransforms {
  std::mutex mutex;
  std::shared_ptr<IccProfile> profile;  // kept alive while its transforms are
  cmsHTRANSFORM transforms[4] = {};

  ~CmykTransforms() { Clear(); }
  void Clear() {
    for (auto& t : transforms)
      if (t) cmsDeleteTransform(t), t = nullptr;
  }
  cmsHTRANSFORM Get(const std::shared_ptr<IccProfile>& cmyk, RenderingIntent intent) {
    std::lock_guard<std::mutex> lock(mutex);
    // Profiles are compared by identity, not content: another object for the same profile data
    // also discards the four transforms.
    if (profile != cmyk) {
      Clear();
      profile = cmyk;
    }
    // The intent's numeric value indexes kIntents, so the table must keep the order of
    // RenderingIntent. Values outside 0 to 3 take the nearest end.
    const int i = std::clamp(int(intent), 0, 3);
    if (!transforms[i]) {
      static const cmsUInt32Number kIntents[4] = {INTENT_ABSOLUTE_COLORIMETRIC, INTENT_RELATIVE_COLORIMETRIC,
                                                  INTENT_SATURATION, INTENT_PERCEPTUAL};
      cmsHPROFILE srgb = cmsCreate_sRGBProfile();
      transforms[i] = cmsCreateTransform(static_cast<cmsHPROFILE>(cmyk->GetHandle()), TYPE_CMYK_8, srgb,
                                         TYPE_RGB_8, kIntents[i], cmsFLAGS_NOCACHE);
      // A finished transform no longer needs its profiles open. If creation failed the slot stays
      // null, so the next call tries again.
      cmsCloseProfile(srgb);
    }
    return transforms[i];
  }
};
CmykTransforms& TheCmykTransforms() {
  static CmykTransforms t;
  return t;
}
}  // namespace

void ColorSpaceDeviceCmyk::TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                                                unsigned char* rgb) const {
  if (count <= 0) return;
  const std::shared_ptr<IccProfile> profile = m_DefaultCmykProfile;
  if (profile && profile->IsValid() && profile->GetComponentsCount() == 4) {
    if (cmsHTRANSFORM t = TheCmykTransforms().Get(profile, intent)) {
      cmsDoTransform(t, packed, rgb, cmsUInt32Number(count));
      return;
    }
  }
  // Without a profile, black is added to each ink and the sum is subtracted from white: ink 100
  // with black 50 gives 105, while 200 with 100 is capped at 255 and gives 0.
  for (int i = 0; i < count; ++i) {
    const int k = packed[4 * i + 3];
    for (int c = 0; c < 3; ++c) rgb[3 * i + c] = static_cast<unsigned char>(255 - std::min(255, packed[4 * i + c] + k));
  }
}

ColorSpaceIndexed::ColorSpaceIndexed(std::shared_ptr<ColorSpace> base, int highest,
                                     std::vector<unsigned char> lookup)
    : base_(std::move(base)), highest_(std::clamp(highest, 0, 255)), lookup_(std::move(lookup)) {
  // The table is cut or zero-filled to exactly one entry per index, so a lookup up to highest_
  // stays inside it. A highest index of 3 over an RGB base needs 12 bytes.
  lookup_.resize(size_t(highest_ + 1) * size_t(base_ ? base_->GetComponentsCount() : 0), 0);
}

void ColorSpaceIndexed::PackColor(const float* values, unsigned char* packed) const {
  const float v = values[0];
  // An index is truncated, not scaled to 0..255 as other components are: 2.7 packs as 2. Negative
  // values and NaN become 0, and larger ones become highest_.
  packed[0] = static_cast<unsigned char>(v >= 0.0f ? (v < float(highest_) ? int(v) : highest_) : 0);
}

void ColorSpaceIndexed::TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                                             unsigned char* rgb) const {
  if (!base_ || count <= 0) return;
  const size_t nc = size_t(base_->GetComponentsCount());
  std::vector<unsigned char> row(size_t(count) * nc);
  for (int i = 0; i < count; ++i) {
    // Image data may hold indices beyond the palette; they use its last entry.
    const int index = std::min<int>(packed[i], highest_);
    std::memcpy(&row[size_t(i) * nc], &lookup_[size_t(index) * nc], nc);
  }
  base_->TransformBufferToRgb(row.data(), count, intent, rgb);
}

const std::shared_ptr<ColorSpace> ColorSpaceRepository::defaultGray = std::make_shared<ColorSpaceDeviceGray>();
const std::shared_ptr<ColorSpace> ColorSpaceRepository::defaultRgb = std::make_shared<ColorSpaceDeviceRgb>();
const std::shared_ptr<ColorSpace> ColorSpaceRepository::defaultCmyk = std::make_shared<ColorSpaceDeviceCmyk>();

}  // namespace Core
