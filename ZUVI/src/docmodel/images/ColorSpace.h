// The colour spaces as far as the image coder and library start-up use them:
// the packed form of a colour, the conversion of packed rows to RGB, the
// Indexed lookup, and the default ICC profiles of the device spaces. The
// resources-and-colour layer grows these classes into the full colour model.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "filters/decode/DecodeColorSpace.h"

namespace Core {

enum RenderingIntent : int {
  RenderingIntent_AbsoluteColorimetric = 0,
  RenderingIntent_RelativeColorimetric = 1,
  RenderingIntent_Saturation = 2,
  RenderingIntent_Perceptual = 3,
};

// An ICC profile held by Little CMS.
class IccProfile {
 public:
  // Loads the profile file at path (UTF-8); IsValid() is false when it could
  // not be read.
  explicit IccProfile(const std::string& path);
  explicit IccProfile(const std::wstring& path);
  ~IccProfile();
  IccProfile(const IccProfile&) = delete;
  IccProfile& operator=(const IccProfile&) = delete;

  bool IsValid() const { return handle_ != nullptr; }
  // The Little CMS profile handle (cmsHPROFILE), owned by this object.
  void* GetHandle() const { return handle_; }
  // Components of the profile's colour space (1 gray, 3 RGB, 4 CMYK), 0 when invalid.
  int GetComponentsCount() const;

  // A calibrated gray profile: white and black point as XYZ, and the gamma.
  static std::shared_ptr<IccProfile> CreateCieGrayProfile(const float white[3], const float black[3],
                                                          float gamma);

 private:
  explicit IccProfile(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

class ColorSpace : public DecodeColorSpace {
 public:
  // The default decode range of component i.
  virtual float GetComponentMin(int) const { return 0.0f; }
  virtual float GetComponentMax(int) const { return 1.0f; }
  // One byte per component: each value in [min, max] scaled to 0..255.
  virtual void PackColor(const float* values, unsigned char* packed) const;
  // count pixels of packed colour to three bytes R, G, B each.
  virtual void TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                                    unsigned char* rgb) const = 0;
};

class ColorSpaceDeviceGray : public ColorSpace {
 public:
  int GetFamily() const override { return kFamilyDeviceGray; }
  int GetComponentsCount() const override { return 1; }
  void TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                            unsigned char* rgb) const override;

  static void SetDefaultGrayProfile(std::shared_ptr<IccProfile> profile);
  static std::shared_ptr<IccProfile> m_DefaultGrayProfile;
};

class ColorSpaceDeviceRgb : public ColorSpace {
 public:
  int GetFamily() const override { return kFamilyDeviceRGB; }
  int GetComponentsCount() const override { return 3; }
  void TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                            unsigned char* rgb) const override;

  static void SetDefaultRgbProfile(std::shared_ptr<IccProfile> profile);
  static std::shared_ptr<IccProfile> m_DefaultRgbProfile;
};

class ColorSpaceDeviceCmyk : public ColorSpace {
 public:
  int GetFamily() const override { return kFamilyDeviceCMYK; }
  int GetComponentsCount() const override { return 4; }
  // Through the default CMYK profile to the default RGB profile (sRGB when
  // that is missing); without a CMYK profile, the naive complement.
  void TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                            unsigned char* rgb) const override;

  static void SetDefaultCmykProfile(std::shared_ptr<IccProfile> profile);
  static std::shared_ptr<IccProfile> m_DefaultCmykProfile;
};

class ColorSpaceIndexed : public ColorSpace {
 public:
  // lookup holds (highest + 1) x base components bytes; a shorter table reads
  // as zeros past its end.
  ColorSpaceIndexed(std::shared_ptr<ColorSpace> base, int highest, std::vector<unsigned char> lookup);

  int GetFamily() const override { return kFamilyIndexed; }
  int GetComponentsCount() const override { return 1; }
  float GetComponentMax(int) const override { return float(highest_); }
  std::shared_ptr<DecodeColorSpace> GetIndexedBase() const override { return base_; }
  // The index, truncated to an integer.
  void PackColor(const float* values, unsigned char* packed) const override;
  void TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                            unsigned char* rgb) const override;

  const std::shared_ptr<ColorSpace>& GetBase() const { return base_; }
  int GetHighest() const { return highest_; }
  const std::vector<unsigned char>& GetLookup() const { return lookup_; }

 private:
  std::shared_ptr<ColorSpace> base_;
  int highest_;
  std::vector<unsigned char> lookup_;
};

struct ColorSpaceRepository {
  static const std::shared_ptr<ColorSpace> defaultGray;
  static const std::shared_ptr<ColorSpace> defaultRgb;
  static const std::shared_ptr<ColorSpace> defaultCmyk;
};

}  // namespace Core
