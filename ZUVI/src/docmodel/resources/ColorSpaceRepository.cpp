/*
 * Turns a PDF colour space object, either a name or an array, into a ColorSpace. Device names give
 * shared instances, while other families get a new object that loads itself from the array, with
 * nested spaces coming back through the same entry point. An unknown family, or an Exception
 * during loading, ends as nullptr, so callers must test the result.
 */
#include <string>

#include "logger/Logger.h"
#include "resources/ColorSpace.h"
#include "resources/Repository.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace Core {

// Defined ahead of the installer below because variables of one source file are initialised from
// top to bottom; placed after it, they would still be empty pointers when handed to the decoders.
const std::shared_ptr<ColorSpace> ColorSpaceRepository::defaultGray = std::make_shared<ColorSpaceDeviceGray>();
const std::shared_ptr<ColorSpace> ColorSpaceRepository::defaultRgb = std::make_shared<ColorSpaceDeviceRgb>();
const std::shared_ptr<ColorSpace> ColorSpaceRepository::defaultCmyk = std::make_shared<ColorSpaceDeviceCmyk>();
const std::shared_ptr<ColorSpace> ColorSpaceRepository::defaultPattern = std::make_shared<ColorSpacePattern>();

namespace {

// The image decoders settle on these shared spaces from the start, not on
// stand-ins of their own.
[[maybe_unused]] const bool kDecoderDefaultsInstalled = [] {
  DecodeColorSpaces::SetDefaults(ColorSpaceRepository::defaultGray, ColorSpaceRepository::defaultRgb,
                                 ColorSpaceRepository::defaultCmyk);
  return true;
}();

// Nested spaces (bases, alternates, colorants) load through this repository
// on the same thread; a space that names itself would recurse for ever.
constexpr int kMaxNesting = 16;
thread_local int t_nesting = 0;

struct NestingGuard {
  NestingGuard() {
    if (++t_nesting > kMaxNesting) {
      // A constructor that throws gets no destructor call, so the count is taken back here: the
      // 17th level raises t_nesting to 17, puts it back to 16 and throws.
      --t_nesting;
      throw Exception("Colour spaces nested too deeply", 0);
    }
  }
  ~NestingGuard() { --t_nesting; }
};

// G, RGB and CMYK are the short forms PDF uses in inline images. nullptr means "not a device
// space", not an error.
std::shared_ptr<ColorSpace> DeviceSpace(const std::string& name) {
  if (name == "DeviceGray" || name == "G") return ColorSpaceRepository::defaultGray;
  if (name == "DeviceRGB" || name == "RGB") return ColorSpaceRepository::defaultRgb;
  if (name == "DeviceCMYK" || name == "CMYK") return ColorSpaceRepository::defaultCmyk;
  return nullptr;
}

std::shared_ptr<ColorSpace> NewSpace(const std::string& family) {
  if (family == "CalGray") return std::make_shared<ColorSpaceCieGray>();
  if (family == "CalRGB") return std::make_shared<ColorSpaceCieRgb>();
  if (family == "Lab") return std::make_shared<ColorSpaceCieLab>();
  if (family == "Indexed" || family == "I") return std::make_shared<ColorSpaceIndexed>();
  if (family == "ICCBased") return std::make_shared<ColorSpaceIccBased>();
  if (family == "Pattern") return std::make_shared<ColorSpacePattern>();
  if (family == "Separation") return std::make_shared<ColorSpaceSeparation>();
  if (family == "DeviceN" || family == "NChannel") return std::make_shared<ColorSpaceDeviceN>();
  return nullptr;
}

}  // namespace

std::shared_ptr<ColorSpace> ColorSpaceRepository::LoadDirectResource(const PDFObject* object,
                                                                     const PDFObjectReference*,
                                                                     std::shared_ptr<PageRepository> pages) {
  PDFFile& file = *RepositoryFile(GetRepository());
  const PDFObject* direct = object ? object->GetDirectObj(file) : nullptr;
  if (!direct) return nullptr;
  if (direct->GetType() == PDF_Obj_Name) {
    const std::string& name = static_cast<const PDFObjectName*>(direct)->GetName();
    if (name == "Pattern") return defaultPattern;
    // A bare /Lab or /ICCBased gets nullptr here, since only the array form carries the
    // parameters.
    return DeviceSpace(name);
  }
  if (direct->GetType() != PDF_Obj_Array) return nullptr;
  const auto* array = static_cast<const PDFObjectArray*>(direct);
  if (array->Count() == 0) return nullptr;
  const auto* first = array->Get(0)->GetDirect<PDFObjectName>(file);
  if (!first) return nullptr;
  const std::string& family = first->GetName();
  // [/DeviceRGB] has nothing to load and gets the shared instance; a /Pattern array goes on to a
  // new object, so Load does not alter defaultPattern.
  if (std::shared_ptr<ColorSpace> device = DeviceSpace(family)) return device;
  std::shared_ptr<ColorSpace> space = NewSpace(family);
  if (!space) return nullptr;
  try {
    // Created inside the try, so exceeding the depth also ends as nullptr for this inner space.
    NestingGuard guard;
    space->Load(direct, GetRepository(), std::move(pages));
  } catch (const Exception& e) {
    ORLO_LOG(2) << L"Colour space " << Utf8ToWideChar(family) << L" not loaded: " << Utf8ToWideChar(e.GetMessage());
    return nullptr;
  }
  return space;
}

}  // namespace Core
