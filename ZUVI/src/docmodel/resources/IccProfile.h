// ICC profiles and 8-bit colour transforms over Little CMS 2.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Core {

enum RenderingIntent : int {
  RenderingIntent_Perceptual = 0,
  RenderingIntent_RelativeColorimetric = 1,
  RenderingIntent_Saturation = 2,
  RenderingIntent_AbsoluteColorimetric = 3,
};

struct CieXYZ {
  float X = 0, Y = 0, Z = 0;
};
// The XYZ of the red, green and blue primaries, in the order of CalRGB's Matrix.
struct CieXYZTriple {
  CieXYZ red{1, 0, 0}, green{0, 1, 0}, blue{0, 0, 1};
};

class IccProfile {
 public:
  // Read in the given Little CMS context (null: the library's global one),
  // whose plug-ins then serve the profile's curves.
  IccProfile(const void* data, size_t size, void* context = nullptr);
  explicit IccProfile(const std::string& path);
  explicit IccProfile(const std::wstring& path);
  ~IccProfile();
  IccProfile(const IccProfile&) = delete;
  IccProfile& operator=(const IccProfile&) = delete;

  bool IsValid() const { return handle_ != nullptr; }
  // The Little CMS profile handle (cmsHPROFILE), owned by this object.
  void* GetHandle() const { return handle_; }
  // Components of the profile's colour space, 0 without a profile.
  int GetComponentsCount() const;
  // Transforms into this profile, read from these very bytes, reverse its
  // output curves once for all (see ShareReversedOutputCurves).
  void ShareReversedOutputCurves(const std::string& bytes);

  static std::shared_ptr<IccProfile> CreateCieGrayProfile(const CieXYZ& white, const CieXYZ& black, float gamma);
  // The profile DeviceGray converts through: D50 white with sRGB's tone
  // curve, so a grey level comes out as the equal RGB components of sRGB.
  static std::shared_ptr<IccProfile> CreateDefaultGrayProfile();
  // sRGB as Little CMS builds it: what DeviceRGB and the output convert
  // through when the shipped profile cannot be read.
  static std::shared_ptr<IccProfile> CreateSrgbProfile();
  static std::shared_ptr<IccProfile> CreateCieRgbProfile(const CieXYZ& white, const CieXYZ& black, float gammaR,
                                                         float gammaG, float gammaB, const CieXYZTriple& matrix);
  static std::shared_ptr<IccProfile> CreateCieLabProfile(const CieXYZ& white, const CieXYZ& black);

 private:
  struct Adopt {};
  IccProfile(Adopt, void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
  bool sharesReversedCurves_ = false;
};

// The whole of a small file (a profile, the grey table) into out; false when
// it cannot be read.
bool ReadColorFile(const std::string& path, std::string& out);

// What Little CMS makes of each DeviceGray level, through the default grey
// profile, in the default RGB profile, for each rendering intent: the build
// writes it (make-gray-table), so that a process need not build that
// transform to draw its first grey. A grey level has 256 values, so the table
// is the whole transform.
class GrayToRgbTable {
 public:
  static constexpr int kLevels = 256;
  static constexpr int kIntents = 4;
  // Null when the file is missing or damaged, or was made from other RGB
  // profile bytes than rgbProfileBytes or by another Little CMS version than
  // the program was built with. That version is the headers', not the
  // opened library's: a page whose colours are all grey then never opens
  // the library (the package's library is the one the program was built
  // with).
  static std::shared_ptr<const GrayToRgbTable> Read(const std::string& path, const std::string& rgbProfileBytes);
  // The RGB bytes of levels 0-255 under intent; null for an intent outside
  // the four.
  const unsigned char* Levels(RenderingIntent intent) const;

 private:
  GrayToRgbTable() = default;
  std::vector<unsigned char> rgb_;
};

class IccTransform {
 public:
  struct Format {
    int channels = 0;
    int extraChannels = 0;
    bool reversed = false;
  };

  IccTransform(const std::shared_ptr<IccProfile>& source, Format sourceFormat,
               const std::shared_ptr<IccProfile>& destination, Format destinationFormat, RenderingIntent intent);
  // Grey levels into RGB by the table's row for intent: invalid for an intent
  // the table lacks.
  IccTransform(std::shared_ptr<const GrayToRgbTable> table, RenderingIntent intent);
  // A calibrated RGB space (as CreateCieRgbProfile takes it) into destination,
  // RGB bytes to RGB bytes, evaluated by the program where that gives the
  // library's own bytes: for the relative colorimetric intent and those that
  // link alike with it. Null where the library must make the transform.
  static std::shared_ptr<IccTransform> CreateFromCalibratedRgb(const CieXYZ& white, const float gamma[3],
                                                               const CieXYZTriple& matrix,
                                                               const std::shared_ptr<IccProfile>& destination,
                                                               RenderingIntent intent);
  ~IccTransform();
  IccTransform(const IccTransform&) = delete;
  IccTransform& operator=(const IccTransform&) = delete;

  bool IsValid() const { return handle_ != nullptr || levels_ != nullptr || shaper_ != nullptr; }
  // Whether both convert through one Little CMS transform: intents that
  // link alike between two profiles share the transform the first made.
  bool SharesLinkWith(const IccTransform& other) const { return handle_ && handle_ == other.handle_; }
  const Format& GetInputFormat() const { return input_; }
  const Format& GetOutputFormat() const { return output_; }
  // Fills the output with bytes 255, then converts when there is input and a
  // transform: a failed transform gives all 255.
  void ApplyTransform(const unsigned char* input, unsigned char* output, int count) const;

  // The Little CMS pixel type of a format (one byte per sample).
  static unsigned int PixelType(const Format& format);
  static std::mutex staticCreationMutex;

 private:
  IccTransform() = default;
  Format input_;
  Format output_;
  void* handle_ = nullptr;  // owned by link_
  std::shared_ptr<void> link_;
  // The link's 8-bit matrix-shaper for three bytes to three, or null.
  const void* shaper_ = nullptr;
  // A matrix-shaper made without a link.
  std::shared_ptr<const void> ownShaper_;
  // Held while the link may be shared: its record names them by handle.
  std::shared_ptr<IccProfile> source_, destination_;
  std::shared_ptr<const GrayToRgbTable> table_;
  const unsigned char* levels_ = nullptr;  // table_'s row
};

}  // namespace Core
