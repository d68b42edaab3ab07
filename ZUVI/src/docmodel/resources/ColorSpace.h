// Colour spaces: one class per family of ISO 32000-1 8.6, their components,
// packed form, loading and saving, and their conversions to and from RGB.
// The CIE-based, ICC-based and device gray and CMYK spaces convert through
// Little CMS transforms to the default RGB profile, cached per intent.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "filters/decode/DecodeColorSpace.h"
#include "resources/IccProfile.h"
#include "resources/Resource.h"
#include "resources/ResourceRepository.h"

namespace Core {

class PDFFile;

// A default of the device spaces, made by its maker at the first ask: a
// process whose pages never ask neither reads its file nor opens Little CMS.
// Set and SetMaker belong to the start (and to tests), not to drawing: once
// settled, the value is read without the lock.
template <class T>
class MadeAtFirstUse {
 public:
  using Maker = std::shared_ptr<T> (*)();
  void Set(std::shared_ptr<T> value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = std::move(value);
    make_ = nullptr;
    settled_.store(true, std::memory_order_release);
  }
  void SetMaker(Maker make) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_.reset();
    make_ = make;
    settled_.store(make == nullptr, std::memory_order_release);
  }
  std::shared_ptr<T> Get() {
    if (settled_.load(std::memory_order_acquire)) return value_;
    std::lock_guard<std::mutex> lock(mutex_);
    if (make_) {
      value_ = make_();
      make_ = nullptr;
    }
    settled_.store(true, std::memory_order_release);
    return value_;
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> settled_{true};
  Maker make_ = nullptr;
  std::shared_ptr<T> value_;
};

enum ColorSpaceFamily : int {
  ColorSpaceFamily_DeviceGray = kFamilyDeviceGray,
  ColorSpaceFamily_DeviceRGB = kFamilyDeviceRGB,
  ColorSpaceFamily_DeviceCMYK = kFamilyDeviceCMYK,
  ColorSpaceFamily_CalGray = kFamilyCalGray,
  ColorSpaceFamily_CalRGB = kFamilyCalRGB,
  ColorSpaceFamily_Lab = kFamilyLab,
  ColorSpaceFamily_ICCBased = kFamilyICCBased,
  ColorSpaceFamily_Indexed = kFamilyIndexed,
  ColorSpaceFamily_Pattern = kFamilyPattern,
  ColorSpaceFamily_Separation = kFamilySeparation,
  ColorSpaceFamily_DeviceN = kFamilyDeviceN,
};

struct Range {
  float min = 0.0f;
  float max = 1.0f;
};

class ColorSpace : public Resource, public DecodeColorSpace {
 public:
  // Transforms of one direction, one per intent. Read by every thread that
  // draws in the space (the device spaces are shared by all documents), so
  // a lookup takes the lock shared.
  class TransformCache {
   public:
    std::shared_ptr<IccTransform> Get(RenderingIntent intent) const;
    void Insert(RenderingIntent intent, std::shared_ptr<IccTransform> transform);
    void Clear();
    // The cached transform of the intent when it is valid; otherwise one
    // made by make and kept. Threads asking at once while it is made wait
    // for that one instead of each making their own (Little CMS makes one
    // transform at a time in the whole process).
    template <class Make>
    std::shared_ptr<IccTransform> GetOrMake(RenderingIntent intent, Make make) {
      std::shared_ptr<IccTransform> t = Get(intent);
      if (t && t->IsValid()) return t;
      std::lock_guard<std::mutex> making(making_);
      t = Get(intent);
      if (t && t->IsValid()) return t;
      t = make();
      Insert(intent, t);
      return t;
    }

   private:
    std::mutex making_;
    mutable std::shared_mutex mutex_;
    std::map<RenderingIntent, std::shared_ptr<IccTransform>> transforms_;
  };

  ColorSpace() : Resource(kColorSpace, 0) {}

  virtual std::shared_ptr<IccProfile> GetProfile() const = 0;
  virtual float GetComponentMin(int) const { return 0.0f; }
  virtual float GetComponentMax(int) const { return 1.0f; }
  virtual std::vector<float> GetInitialColor() const = 0;
  // One byte per component; callers supply GetComponentsCount() elements.
  virtual void PackColor(const float* values, unsigned char* packed) const = 0;
  virtual void UnpackColor(const unsigned char* packed, float* values) const = 0;

  // Packed RGB: 0xFF000000 | red << 16 | green << 8 | blue.
  virtual uint32_t TransformToRgb(const float* values, RenderingIntent intent) const;
  virtual void TransformFromRgb(uint32_t rgb, RenderingIntent intent, float* values) const;
  virtual void TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                                    unsigned char* rgb) const;
  virtual void TransformBufferFromRgb(const unsigned char* rgb, int count, RenderingIntent intent,
                                      unsigned char* packed) const;
  virtual std::shared_ptr<IccTransform> CreateToRgbTransform(RenderingIntent intent) const;
  virtual std::shared_ptr<IccTransform> CreateFromRgbTransform(RenderingIntent intent) const;

 protected:
  void DoLoad(const PDFObject*, Repository&, std::shared_ptr<PageRepository>) override {}
  PDFObject* DoSave(Repository&, ISaveContext*) const override { return nullptr; }
  void DoUnload() override;

  // The cached transform of a direction, made again while it keeps failing.
  std::shared_ptr<IccTransform> ToRgbTransform(RenderingIntent intent) const;
  std::shared_ptr<IccTransform> FromRgbTransform(RenderingIntent intent) const;
  // Hooks around a transform for spaces whose packed form is not what Little
  // CMS reads (Lab): packed samples to the library's bytes and back.
  virtual void PackedToIcc(const unsigned char* packed, int count, unsigned char* icc) const;
  virtual void IccToPacked(const unsigned char* icc, int count, unsigned char* packed) const;
  virtual bool NeedsIccEncoding() const { return false; }

  // Adds the array as a new indirect object of the document's file and keeps
  // the reference; returns a copy of it.
  PDFObject* AddAsIndirect(Repository& repository, PDFObject* object) const;

  mutable TransformCache toRgb_;
  mutable TransformCache fromRgb_;
};

// Packs v x 255 truncated, unpacks b / 255 (device and Cal spaces).
class ColorSpaceUnitRange : public ColorSpace {
 public:
  void PackColor(const float* values, unsigned char* packed) const override;
  void UnpackColor(const unsigned char* packed, float* values) const override;
};

class ColorSpaceDeviceGray : public ColorSpaceUnitRange {
 public:
  int GetFamily() const override { return ColorSpaceFamily_DeviceGray; }
  int GetComponentsCount() const override { return 1; }
  std::shared_ptr<IccProfile> GetProfile() const override { return DefaultGrayProfile(); }
  std::vector<float> GetInitialColor() const override { return {0.0f}; }
  // Without a working gray-to-RGB transform (a default profile missing), the
  // level itself on all three channels, and 0.3 R + 0.59 G + 0.11 B back.
  void TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                            unsigned char* rgb) const override;
  void TransformBufferFromRgb(const unsigned char* rgb, int count, RenderingIntent intent,
                              unsigned char* packed) const override;
  static void SetDefaultGrayProfile(std::shared_ptr<IccProfile> profile);
  // The default profile is made by make at its first use: a file whose
  // colours are all RGB never pays for building its tone curve.
  static void SetDefaultGrayProfileMaker(std::shared_ptr<IccProfile> (*make)());
  static std::shared_ptr<IccProfile> DefaultGrayProfile();
  // What IccProfile::CreateDefaultGrayProfile's profile makes of each level
  // in the default RGB profile, in place of building that transform: set
  // after that maker and the RGB profile, and dropped when either default
  // profile (or the maker) is set again. The maker reads it at the first
  // grey transform, so a page without grey colours reads no table.
  static void SetDefaultGrayTable(std::shared_ptr<const GrayToRgbTable> table);
  static void SetDefaultGrayTableMaker(std::shared_ptr<const GrayToRgbTable> (*make)());
  std::shared_ptr<IccTransform> CreateToRgbTransform(RenderingIntent intent) const override;

 private:
  static MadeAtFirstUse<IccProfile> m_DefaultGrayProfile;
  static MadeAtFirstUse<const GrayToRgbTable> m_DefaultGrayTable;

 protected:
  PDFObject* DoSave(Repository&, ISaveContext*) const override;
};

class ColorSpaceDeviceRgb : public ColorSpaceUnitRange {
 public:
  int GetFamily() const override { return ColorSpaceFamily_DeviceRGB; }
  int GetComponentsCount() const override { return 3; }
  std::shared_ptr<IccProfile> GetProfile() const override { return DefaultRgbProfile(); }
  std::vector<float> GetInitialColor() const override { return {0.0f, 0.0f, 0.0f}; }
  // No transform: the components are the RGB value.
  uint32_t TransformToRgb(const float* values, RenderingIntent intent) const override;
  void TransformFromRgb(uint32_t rgb, RenderingIntent intent, float* values) const override;
  void TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                            unsigned char* rgb) const override;
  void TransformBufferFromRgb(const unsigned char* rgb, int count, RenderingIntent intent,
                              unsigned char* packed) const override;
  // The profile calibrated and ICC colours convert to. A maker loads it at
  // the first such colour: DeviceRGB itself never converts.
  static void SetDefaultRgbProfile(std::shared_ptr<IccProfile> profile);
  static void SetDefaultRgbProfileMaker(std::shared_ptr<IccProfile> (*make)());
  static std::shared_ptr<IccProfile> DefaultRgbProfile();

 protected:
  PDFObject* DoSave(Repository&, ISaveContext*) const override;

 private:
  static MadeAtFirstUse<IccProfile> m_DefaultRgbProfile;
};

class ColorSpaceDeviceCmyk : public ColorSpaceUnitRange {
 public:
  int GetFamily() const override { return ColorSpaceFamily_DeviceCMYK; }
  int GetComponentsCount() const override { return 4; }
  std::shared_ptr<IccProfile> GetProfile() const override { return DefaultCmykProfile(); }
  std::vector<float> GetInitialColor() const override { return {0.0f, 0.0f, 0.0f, 1.0f}; }
  // Without a CMYK profile, the complement: each of R, G, B is 1 - min(1, C/M/Y + K).
  uint32_t TransformToRgb(const float* values, RenderingIntent intent) const override;
  void TransformFromRgb(uint32_t rgb, RenderingIntent intent, float* values) const override;
  void TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                            unsigned char* rgb) const override;
  void TransformBufferFromRgb(const unsigned char* rgb, int count, RenderingIntent intent,
                              unsigned char* packed) const override;
  // A maker reads it at the first CMYK colour.
  static void SetDefaultCmykProfile(std::shared_ptr<IccProfile> profile);
  static void SetDefaultCmykProfileMaker(std::shared_ptr<IccProfile> (*make)());
  static std::shared_ptr<IccProfile> DefaultCmykProfile();

 protected:
  PDFObject* DoSave(Repository&, ISaveContext*) const override;

 private:
  bool HasProfile() const;
  static MadeAtFirstUse<IccProfile> m_DefaultCmykProfile;
};

class ColorSpaceCieGray : public ColorSpaceUnitRange {
 public:
  int GetFamily() const override { return ColorSpaceFamily_CalGray; }
  int GetComponentsCount() const override { return 1; }
  std::shared_ptr<IccProfile> GetProfile() const override { return profile_; }
  std::vector<float> GetInitialColor() const override { return {0.0f}; }
  const CieXYZ& GetWhitePoint() const { return white_; }
  const CieXYZ& GetBlackPoint() const { return black_; }
  float GetGamma() const { return gamma_; }

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) override;
  PDFObject* DoSave(Repository& repository, ISaveContext*) const override;
  void DoUnload() override;

 private:
  CieXYZ white_{1, 1, 1};
  CieXYZ black_{0, 0, 0};
  float gamma_ = 1.0f;
  std::shared_ptr<IccProfile> profile_;
};

class ColorSpaceCieRgb : public ColorSpaceUnitRange {
 public:
  int GetFamily() const override { return ColorSpaceFamily_CalRGB; }
  int GetComponentsCount() const override { return 3; }
  // Made at the first use: drawing into the default RGB profile mostly
  // needs none (see CreateToRgbTransform).
  std::shared_ptr<IccProfile> GetProfile() const override;
  std::vector<float> GetInitialColor() const override { return {0.0f, 0.0f, 0.0f}; }
  const CieXYZTriple& GetMatrix() const { return matrix_; }

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) override;
  PDFObject* DoSave(Repository& repository, ISaveContext*) const override;
  void DoUnload() override;
  // The program's own evaluation where it gives the library's bytes, one
  // for all the intents that link alike; the profile's transform elsewhere.
  std::shared_ptr<IccTransform> CreateToRgbTransform(RenderingIntent intent) const override;

 private:
  CieXYZ white_{1, 1, 1};
  CieXYZ black_{0, 0, 0};
  float gamma_[3] = {1.0f, 1.0f, 1.0f};
  CieXYZTriple matrix_;
  mutable std::mutex profileMutex_;
  mutable std::shared_ptr<IccProfile> profile_;
  mutable std::shared_ptr<IccTransform> direct_;  // under profileMutex_
};

class ColorSpaceCieLab : public ColorSpace {
 public:
  int GetFamily() const override { return ColorSpaceFamily_Lab; }
  int GetComponentsCount() const override { return 3; }
  std::shared_ptr<IccProfile> GetProfile() const override { return profile_; }
  float GetComponentMin(int i) const override;
  float GetComponentMax(int i) const override;
  std::vector<float> GetInitialColor() const override;
  void PackColor(const float* values, unsigned char* packed) const override;
  void UnpackColor(const unsigned char* packed, float* values) const override;

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) override;
  PDFObject* DoSave(Repository& repository, ISaveContext*) const override;
  void DoUnload() override;
  // Little CMS reads 8-bit Lab as L* x 255/100, a* + 128, b* + 128.
  void PackedToIcc(const unsigned char* packed, int count, unsigned char* icc) const override;
  void IccToPacked(const unsigned char* icc, int count, unsigned char* packed) const override;
  bool NeedsIccEncoding() const override { return true; }

 private:
  CieXYZ white_{1, 1, 1};
  CieXYZ black_{0, 0, 0};
  float range_[4] = {-100.0f, 100.0f, -100.0f, 100.0f};
  std::shared_ptr<IccProfile> profile_;
};

class ColorSpaceIccBased : public ColorSpace {
 public:
  // Larger N are refused: no colour space has more components than a
  // Little CMS transform can carry.
  static constexpr int kMaxComponents = 32;
  ~ColorSpaceIccBased() override;

  int GetFamily() const override { return ColorSpaceFamily_ICCBased; }
  int GetComponentsCount() const override { return n_; }
  std::shared_ptr<IccProfile> GetProfile() const override { return profile_; }
  float GetComponentMin(int i) const override;
  float GetComponentMax(int i) const override;
  std::vector<float> GetInitialColor() const override;
  void PackColor(const float* values, unsigned char* packed) const override;
  void UnpackColor(const unsigned char* packed, float* values) const override;
  std::shared_ptr<IccTransform> CreateToRgbTransform(RenderingIntent intent) const override;
  std::shared_ptr<IccTransform> CreateFromRgbTransform(RenderingIntent intent) const override;
  const std::shared_ptr<ColorSpace>& GetAlternate() const { return alternate_; }

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) override;
  PDFObject* DoSave(Repository& repository, ISaveContext* context) const override;
  void DoUnload() override;

 private:
  // What converts where the embedded profile cannot: the alternate, else the
  // device space of as many components; null when neither can.
  std::shared_ptr<ColorSpace> Fallback() const;
  std::shared_ptr<ColorSpace> alternate_;
  int n_ = 0;
  std::vector<Range> ranges_;
  std::shared_ptr<IccProfile> profile_;
  PDFObject* source_ = nullptr;  // the array's second element as found, owned
};

class ColorSpaceIndexed : public ColorSpace {
 public:
  ColorSpaceIndexed() = default;
  // A space made in memory (image code): hival is clamped to -1..255 and the
  // table sized to (hival + 1) x base components.
  ColorSpaceIndexed(std::shared_ptr<ColorSpace> base, int highest, std::vector<unsigned char> lookup);

  int GetFamily() const override { return ColorSpaceFamily_Indexed; }
  int GetComponentsCount() const override { return 1; }
  std::shared_ptr<IccProfile> GetProfile() const override { return nullptr; }
  float GetComponentMax(int) const override { return float(hival_); }
  std::vector<float> GetInitialColor() const override { return {0.0f}; }
  std::shared_ptr<DecodeColorSpace> GetIndexedBase() const override { return base_; }
  void PackColor(const float* values, unsigned char* packed) const override;
  void UnpackColor(const unsigned char* packed, float* values) const override;
  uint32_t TransformToRgb(const float* values, RenderingIntent intent) const override;
  void TransformFromRgb(uint32_t, RenderingIntent, float*) const override {}
  void TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                            unsigned char* rgb) const override;
  void TransformBufferFromRgb(const unsigned char*, int, RenderingIntent, unsigned char*) const override {}
  // Index bytes to base components; returns the base component count.
  int TransformBufferToBase(const unsigned char* indices, int count, unsigned char* base) const;

  const std::shared_ptr<ColorSpace>& GetBase() const { return base_; }
  int GetHighest() const { return hival_; }
  const std::vector<unsigned char>& GetLookup() const { return lookup_; }

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) override;
  PDFObject* DoSave(Repository& repository, ISaveContext* context) const override;
  void DoUnload() override;

 private:
  void SizeLookup();
  // The table row of an index, the index kept inside 0..hival.
  const unsigned char* Entry(int index) const;
  std::shared_ptr<ColorSpace> base_;
  int hival_ = -1;
  std::vector<unsigned char> lookup_;
};

class Function;

// Tints through a tint transform into the alternate space.
class ColorSpaceSeparation : public ColorSpace {
 public:
  int GetFamily() const override { return ColorSpaceFamily_Separation; }
  int GetComponentsCount() const override { return 1; }
  std::shared_ptr<IccProfile> GetProfile() const override { return nullptr; }
  std::vector<float> GetInitialColor() const override { return {1.0f}; }
  void PackColor(const float* values, unsigned char* packed) const override;
  void UnpackColor(const unsigned char* packed, float* values) const override;
  uint32_t TransformToRgb(const float* values, RenderingIntent intent) const override;
  void TransformFromRgb(uint32_t, RenderingIntent, float*) const override {}
  void TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                            unsigned char* rgb) const override;
  void TransformBufferFromRgb(const unsigned char*, int, RenderingIntent, unsigned char*) const override {}
  // alternate receives the alternate's component count of values.
  void TransformToAlternate(const float* tint, float* alternate) const;
  void TransformBufferToAlternate(const unsigned char* tints, int count, unsigned char* alternate) const;

  const std::string& GetColorantName() const { return name_; }
  const std::shared_ptr<ColorSpace>& GetAlternate() const { return alternate_; }
  const std::shared_ptr<Function>& GetTintTransform() const { return tint_; }

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) override;
  PDFObject* DoSave(Repository& repository, ISaveContext* context) const override;
  void DoUnload() override;

 private:
  std::string name_;
  std::shared_ptr<ColorSpace> alternate_;
  std::shared_ptr<Function> tint_;
};

class ColorSpaceDeviceN : public ColorSpace {
 public:
  // Spaces with more colorants than this are refused.
  static constexpr size_t kMaxColorants = 32;
  struct Attributes {
    enum Subtype : int { kDeviceN = 0, kNChannel = 1 };
    int subtype = kDeviceN;
    std::map<std::string, std::shared_ptr<ColorSpace>> colorants;
    std::shared_ptr<ColorSpace> process;
    std::vector<std::string> processComponents;
  };
  ~ColorSpaceDeviceN() override;

  int GetFamily() const override { return ColorSpaceFamily_DeviceN; }
  int GetComponentsCount() const override { return int(names_.size()); }
  std::shared_ptr<IccProfile> GetProfile() const override { return nullptr; }
  std::vector<float> GetInitialColor() const override { return std::vector<float>(names_.size(), 1.0f); }
  void PackColor(const float* values, unsigned char* packed) const override;
  void UnpackColor(const unsigned char* packed, float* values) const override;
  uint32_t TransformToRgb(const float* values, RenderingIntent intent) const override;
  void TransformFromRgb(uint32_t, RenderingIntent, float*) const override {}
  void TransformBufferToRgb(const unsigned char* packed, int count, RenderingIntent intent,
                            unsigned char* rgb) const override;
  void TransformBufferFromRgb(const unsigned char*, int, RenderingIntent, unsigned char*) const override {}

  bool IsNChannel() const;
  // The space every conversion targets: the process space of an NChannel
  // space, else the alternate.
  std::shared_ptr<ColorSpace> GetAlternate() const;
  int MapNChannelColorantIndex(int component) const;
  void LoadAttributes(const PDFObject* object, Repository& repository);
  void TransformToAlternate(const float* values, float* target) const;
  void TransformBufferToAlternate(const unsigned char* packed, int count, unsigned char* target) const;
  const std::vector<std::string>& GetColorantNames() const { return names_; }
  const std::shared_ptr<Attributes>& GetAttributes() const { return attributes_; }

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) override;
  PDFObject* DoSave(Repository& repository, ISaveContext* context) const override;
  void DoUnload() override;

 private:
  std::vector<std::string> names_;
  std::shared_ptr<ColorSpace> alternate_;
  std::shared_ptr<Function> tint_;
  std::shared_ptr<Attributes> attributes_;
  PDFObject* loaded_ = nullptr;  // the array as loaded, for saving; owned
};

class ColorSpacePattern : public ColorSpace {
 public:
  int GetFamily() const override { return ColorSpaceFamily_Pattern; }
  int GetComponentsCount() const override { return 0; }
  std::shared_ptr<IccProfile> GetProfile() const override { return nullptr; }
  float GetComponentMax(int) const override { return 0.0f; }
  std::vector<float> GetInitialColor() const override { return {}; }
  void PackColor(const float*, unsigned char*) const override {}
  void UnpackColor(const unsigned char*, float*) const override {}
  uint32_t TransformToRgb(const float*, RenderingIntent) const override { return 0; }
  void TransformFromRgb(uint32_t, RenderingIntent, float*) const override {}
  void TransformBufferToRgb(const unsigned char*, int, RenderingIntent, unsigned char*) const override {}
  void TransformBufferFromRgb(const unsigned char*, int, RenderingIntent, unsigned char*) const override {}
  const std::shared_ptr<ColorSpace>& GetUnderlying() const { return underlying_; }

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) override;
  PDFObject* DoSave(Repository& repository, ISaveContext* context) const override;

 private:
  std::shared_ptr<ColorSpace> underlying_;
  PDFObject* loaded_ = nullptr;  // the array as loaded, for saving; owned
 public:
  ~ColorSpacePattern() override;
};

class ColorSpaceRepository : public ResourceRepository<ColorSpace> {
 public:
  explicit ColorSpaceRepository(Repository& repository) : ResourceRepository<ColorSpace>(repository) {}
  std::shared_ptr<ColorSpace> LoadDirectResource(const PDFObject* object, const PDFObjectReference* reference,
                                                 std::shared_ptr<PageRepository> pages) override;

  static const std::shared_ptr<ColorSpace> defaultGray;
  static const std::shared_ptr<ColorSpace> defaultRgb;
  static const std::shared_ptr<ColorSpace> defaultCmyk;
  static const std::shared_ptr<ColorSpace> defaultPattern;
};

}  // namespace Core
