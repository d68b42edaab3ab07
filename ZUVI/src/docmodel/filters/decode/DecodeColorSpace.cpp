/*
 * Hands image decoders their colour spaces in two ways. The Default functions share one instance
 * per device family, kept in a process-wide record behind a mutex, and SetDefaults can swap those
 * instances at run time. The New functions build a fresh BasicColorSpace on each call and neither
 * read nor change that record.
 */
#include "filters/decode/DecodeColorSpace.h"

#include <mutex>

namespace Core {

namespace {
struct Defaults {
  std::mutex mutex;
  std::shared_ptr<DecodeColorSpace> gray = std::make_shared<BasicColorSpace>(kFamilyDeviceGray, 1);
  std::shared_ptr<DecodeColorSpace> rgb = std::make_shared<BasicColorSpace>(kFamilyDeviceRGB, 3);
  std::shared_ptr<DecodeColorSpace> cmyk = std::make_shared<BasicColorSpace>(kFamilyDeviceCMYK, 4);
};
// Built on the first call, which C++ makes thread-safe, so it also works during static
// initialisation.
Defaults& TheDefaults() {
  static Defaults d;
  return d;
}
}  // namespace

std::shared_ptr<DecodeColorSpace> DecodeColorSpaces::DefaultGray() {
  // The returned pointer is copied before the lock is released, so a concurrent SetDefaults cannot
  // destroy the space a caller receives.
  std::lock_guard<std::mutex> lock(TheDefaults().mutex);
  return TheDefaults().gray;
}
std::shared_ptr<DecodeColorSpace> DecodeColorSpaces::DefaultRgb() {
  std::lock_guard<std::mutex> lock(TheDefaults().mutex);
  return TheDefaults().rgb;
}
std::shared_ptr<DecodeColorSpace> DecodeColorSpaces::DefaultCmyk() {
  std::lock_guard<std::mutex> lock(TheDefaults().mutex);
  return TheDefaults().cmyk;
}
void DecodeColorSpaces::SetDefaults(std::shared_ptr<DecodeColorSpace> gray,
                                    std::shared_ptr<DecodeColorSpace> rgb,
                                    std::shared_ptr<DecodeColorSpace> cmyk) {
  std::lock_guard<std::mutex> lock(TheDefaults().mutex);
  // A null argument keeps the present default; SetDefaults(g, nullptr, nullptr) replaces gray
  // alone.
  if (gray) TheDefaults().gray = std::move(gray);
  if (rgb) TheDefaults().rgb = std::move(rgb);
  if (cmyk) TheDefaults().cmyk = std::move(cmyk);
}
std::shared_ptr<DecodeColorSpace> DecodeColorSpaces::NewDeviceCmyk() {
  return std::make_shared<BasicColorSpace>(kFamilyDeviceCMYK, 4);
}
std::shared_ptr<DecodeColorSpace> DecodeColorSpaces::NewCieLab() {
  return std::make_shared<BasicColorSpace>(kFamilyLab, 3);
}
std::shared_ptr<DecodeColorSpace> DecodeColorSpaces::NewCieRgb() {
  return std::make_shared<BasicColorSpace>(kFamilyCalRGB, 3);
}
std::shared_ptr<DecodeColorSpace> DecodeColorSpaces::NewDeviceGray() {
  return std::make_shared<BasicColorSpace>(kFamilyDeviceGray, 1);
}
std::shared_ptr<DecodeColorSpace> DecodeColorSpaces::NewDeviceRgb() {
  return std::make_shared<BasicColorSpace>(kFamilyDeviceRGB, 3);
}

}  // namespace Core
