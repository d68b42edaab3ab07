// What the image decoders need to know of a colour space: its family, its
// component count and, for an Indexed space, its base. The resources-and-colour
// layer implements this interface with its colour spaces; the basic spaces
// here serve until then and as the defaults it can replace.
#pragma once

#include <memory>

namespace Core {

enum EColorSpaceFamily {
  kFamilyDeviceGray = 0,
  kFamilyDeviceRGB = 1,
  kFamilyDeviceCMYK = 2,
  kFamilyCalGray = 3,
  kFamilyCalRGB = 4,
  kFamilyLab = 5,
  kFamilyICCBased = 6,
  kFamilyIndexed = 7,
  kFamilyPattern = 8,
  kFamilySeparation = 9,
  kFamilyDeviceN = 10,
};

class DecodeColorSpace {
 public:
  virtual ~DecodeColorSpace() = default;
  virtual int GetFamily() const = 0;
  // 1 for Indexed.
  virtual int GetComponentsCount() const = 0;
  // The base of an Indexed space; null otherwise.
  virtual std::shared_ptr<DecodeColorSpace> GetIndexedBase() const { return nullptr; }
};

// A colour space known only by family and component count.
class BasicColorSpace : public DecodeColorSpace {
 public:
  BasicColorSpace(int family, int components, std::shared_ptr<DecodeColorSpace> base = nullptr)
      : family_(family), components_(components), base_(std::move(base)) {}
  int GetFamily() const override { return family_; }
  int GetComponentsCount() const override { return components_; }
  std::shared_ptr<DecodeColorSpace> GetIndexedBase() const override { return base_; }

 private:
  int family_;
  int components_;
  std::shared_ptr<DecodeColorSpace> base_;
};

// The shared default device spaces, and new instances of the spaces a decoder
// may settle on.
struct DecodeColorSpaces {
  static std::shared_ptr<DecodeColorSpace> DefaultGray();
  static std::shared_ptr<DecodeColorSpace> DefaultRgb();
  static std::shared_ptr<DecodeColorSpace> DefaultCmyk();
  // The colour layer installs its own shared defaults at start-up.
  static void SetDefaults(std::shared_ptr<DecodeColorSpace> gray,
                          std::shared_ptr<DecodeColorSpace> rgb,
                          std::shared_ptr<DecodeColorSpace> cmyk);
  static std::shared_ptr<DecodeColorSpace> NewDeviceCmyk();
  static std::shared_ptr<DecodeColorSpace> NewCieLab();
  static std::shared_ptr<DecodeColorSpace> NewCieRgb();
  static std::shared_ptr<DecodeColorSpace> NewDeviceGray();
  static std::shared_ptr<DecodeColorSpace> NewDeviceRgb();
};

// In: the colour space the image dictionary names (or none). Out, after a
// successful decode: the colour space the samples are in.
struct DecodeContext {
  std::shared_ptr<DecodeColorSpace> colorSpace;
};

}  // namespace Core
