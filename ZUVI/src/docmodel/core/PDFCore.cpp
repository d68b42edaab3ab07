#include "core/PDFCore.h"

#include <atomic>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "fonts/faces/FontCatalogue.h"
#include "fonts/faces/FreeTypeFace.h"
#include "resources/Repository.h"
#include "fonts/faces/CharacterEncodings.h"
#include "fonts/cmaps/FontCMap.h"
#include "resources/ColorSpace.h"
#include "icc-shaper/IccMatrixShaper.h"
#include "resources/IccProfile.h"
#include "util/Exception.h"
#include "util/TextConversion.h"
#include "io/CoreFile.h"

namespace Core {

const char* const kDefaultRgbProfileName = "sRGB Color Space Profile.icm";
const char* const kDefaultGrayTableName = "DeviceGray in sRGB.table";
const char* const kDefaultOutputTablesName = "sRGB output curves.table";
const char* const kDefaultReferenceCurvesName = "sRGB curves.table";
const char* const kDefaultCmykProfileName = "USWebCoatedSWOP.icc";

namespace {
std::wstring g_resourcesDirectory;
std::wstring g_tempDirectory;
std::wstring g_dataDirectory;
// FreeType starts with the first face a document needs, not with the
// library: a page without text never maps it. Under g_freeTypeLock, apart
// from the atomic copy the drawing threads read once it is made.
std::mutex g_freeTypeLock;
bool g_started = false;
bool g_freeTypeWarned = false;
std::unique_ptr<CFree_Type> g_freeType;
std::atomic<CFree_Type*> g_freeTypeMade{nullptr};

std::atomic<PDFCore::WarningSink> g_warningSink{nullptr};

void Warn(const std::string& text) {
  if (PDFCore::WarningSink sink = g_warningSink.load()) return sink(text);
  std::cerr << "docmodel: warning: " << text << std::endl;
}

std::filesystem::path ColorFile(const char* name) {
  return std::filesystem::path(WideCharToUtf8(g_resourcesDirectory)) / "Color" / name;
}

// Whether a profile read from the "Color" folder's file of that name has the
// expected number of components; a warning names the file when not.
bool Usable(const IccProfile& profile, int components, const char* name, bool replaced) {
  if (profile.IsValid() && profile.GetComponentsCount() == components) return true;
  Warn("colour profile " + ColorFile(name).string() + " is missing or unreadable" +
       (replaced ? "; the built-in one is used" : ""));
  return false;
}

// The default profiles and the grey table are read at their first use, not
// at the start: a page whose colours need no profile (RGB, a fax drawn as
// it is) reads none of them, and one whose colours are grey reads only the
// RGB profile's bytes and the table. Neither opens Little CMS.
//
// The RGB profile file's bytes, read once after each start: the profile is
// read from them, and the grey table holds only for these very bytes.
struct RgbFile {
  std::mutex lock;
  bool read = false;
  std::string bytes;
};
RgbFile g_rgbFile;

const std::string& DefaultRgbBytes() {
  std::lock_guard<std::mutex> lock(g_rgbFile.lock);
  if (!g_rgbFile.read) ReadColorFile(ColorFile(kDefaultRgbProfileName).string(), g_rgbFile.bytes);
  g_rgbFile.read = true;
  return g_rgbFile.bytes;
}

// Calibrated and ICC colours convert to the output through the RGB profile:
// without one they would draw nothing, so sRGB stands in. Every transform
// into it reverses its curves again; in this context they are evaluated
// once per process.
std::shared_ptr<IccProfile> LoadDefaultRgbProfile() {
  // Every transform is made into or out of this profile, after it. The
  // build's tables of its output curves: a transform into it then need not
  // tabulate them. Each holds for its very curve only, so a table the
  // profile in use does not have is never looked up.
  UseIccOutputTablesFile(ColorFile(kDefaultOutputTablesName).string());
  // And its curves and their inverses as the library makes them, which the
  // context the profile is read in answers from.
  UseIccReferenceCurvesFile(ColorFile(kDefaultReferenceCurvesName).string());
  const std::string& bytes = DefaultRgbBytes();
  auto rgb = std::make_shared<IccProfile>(bytes.data(), bytes.size(), IccProfileContext());
  if (!Usable(*rgb, 3, kDefaultRgbProfileName, true)) return IccProfile::CreateSrgbProfile();
  // And the reversal of those curves, which the library would make again
  // for each transform into the profile, is made once.
  rgb->ShareReversedOutputCurves(bytes);
  return rgb;
}

// The build's table of grey levels in that profile stands in for building
// the grey transform, as long as it was made from these very bytes; the
// built-in sRGB and any other file build the transform as before. The build
// read the bytes as an RGB profile, so they need not be read as one here.
std::shared_ptr<const GrayToRgbTable> ReadDefaultGrayTable() {
  const std::string& bytes = DefaultRgbBytes();
  if (bytes.empty()) return nullptr;
  return GrayToRgbTable::Read(ColorFile(kDefaultGrayTableName).string(), bytes);
}

std::shared_ptr<IccProfile> LoadDefaultCmykProfile() {
  auto cmyk = std::make_shared<IccProfile>(ColorFile(kDefaultCmykProfileName).string());
  return Usable(*cmyk, 4, kDefaultCmykProfileName, false) ? cmyk : nullptr;
}
}  // namespace

void PDFCore::SetWarningSink(WarningSink sink) { g_warningSink = sink; }

bool PDFCore::Init(const PDFCoreInitData& data) {
  g_resourcesDirectory = data.resourcesDirectory;
  g_tempDirectory = data.tempDirectory;
  g_dataDirectory = data.dataDirectory;
  // Temporary files of saves go to the library's folder; without one, the
  // system's.
  SetLibraryTempFolder(data.tempDirectory);

  {
    std::lock_guard<std::mutex> lock(g_freeTypeLock);
    g_started = true;
    g_freeTypeWarned = false;
  }

  // D50 white with sRGB's tone curve: a gamma 2.2 curve darkens levels near
  // black against equal DeviceRGB components. Made by the first gray colour.
  ColorSpaceDeviceGray::SetDefaultGrayProfileMaker(&IccProfile::CreateDefaultGrayProfile);
  {
    std::lock_guard<std::mutex> lock(g_rgbFile.lock);
    g_rgbFile.read = false;
    g_rgbFile.bytes.clear();
  }
  ColorSpaceDeviceRgb::SetDefaultRgbProfileMaker(&LoadDefaultRgbProfile);
  ColorSpaceDeviceGray::SetDefaultGrayTableMaker(&ReadDefaultGrayTable);
  ColorSpaceDeviceCmyk::SetDefaultCmykProfileMaker(&LoadDefaultCmykProfile);
  // The image decoders settle on the shared device spaces.
  DecodeColorSpaces::SetDefaults(ColorSpaceRepository::defaultGray, ColorSpaceRepository::defaultRgb,
                                 ColorSpaceRepository::defaultCmyk);

  // OpenJPEG and libjpeg keep no process-wide state: the image codecs need
  // no start here.
  Repository::InitSysFonts();
  // The signature toolkit starts at its first use.
  ResourceBundle::InitResourceBundle(g_resourcesDirectory);
  // Named CMaps come from the same resources as the encodings.
  FontCMap::SetResourcesDirectory(g_resourcesDirectory);
  return true;
}

void PDFCore::DeInit() {
  SetLibraryTempFolder(std::wstring());
  ResourceBundle::DoneResourceBundle();
  FontCMap::SetResourcesDirectory(std::wstring());
  Repository::m_SysFonts.reset();
  std::lock_guard<std::mutex> lock(g_freeTypeLock);
  g_started = false;
  g_freeTypeMade = nullptr;
  g_freeType.reset();
}

const std::wstring& PDFCore::GetResourcesDirectory() { return g_resourcesDirectory; }
const std::wstring& PDFCore::GetTempDirectory() { return g_tempDirectory; }
const std::wstring& PDFCore::GetDataDirectory() { return g_dataDirectory; }

CFree_Type* GetFreeType() {
  if (CFree_Type* made = g_freeTypeMade.load(std::memory_order_acquire)) return made;
  std::lock_guard<std::mutex> lock(g_freeTypeLock);
  if (!g_started) return nullptr;
  if (!g_freeType) {
    try {
      g_freeType = std::make_unique<CFree_Type>();
    } catch (const Exception& e) {
      // Each later font tries again; the warning is given once.
      if (!g_freeTypeWarned) Warn(e.GetMessage() + ": fonts are not drawn");
      g_freeTypeWarned = true;
      return nullptr;
    }
    g_freeTypeMade.store(g_freeType.get(), std::memory_order_release);
  }
  return g_freeType.get();
}

}  // namespace Core
