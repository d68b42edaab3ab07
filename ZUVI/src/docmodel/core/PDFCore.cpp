#include "core/PDFCore.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include "core/FontSource.h"
#include "core/FreeType.h"
#include "core/Repository.h"
#include "core/ResourceBundle.h"
#include "images/ColorSpace.h"
#include "util/Exception.h"
#include "util/TextConversion.h"
#if defined(ORLO_CORE_WITH_SIGNATURE_TOOLKIT)
#include "file-save/SignatureToolkit.h"
#endif

namespace Core {

const char* const kDefaultRgbProfileName = "sRGB Color Space Profile.icm";
const char* const kDefaultCmykProfileName = "USWebCoatedSWOP.icc";

namespace {
std::wstring g_resourcesDirectory;
std::wstring g_tempDirectory;
std::wstring g_dataDirectory;
std::unique_ptr<CFree_Type> g_freeType;

void Warn(const std::string& text) { std::cerr << "docmodel: warning: " << text << std::endl; }

// The profile file of the "Color" folder, or null (with a warning) when it
// cannot be read as a profile with the expected number of components.
std::shared_ptr<IccProfile> LoadProfile(const char* name, int components) {
  const std::filesystem::path path =
      std::filesystem::path(WideCharToUtf8(g_resourcesDirectory)) / "Color" / name;
  auto profile = std::make_shared<IccProfile>(path.string());
  if (!profile->IsValid() || profile->GetComponentsCount() != components) {
    Warn("colour profile " + path.string() + " is missing or unreadable");
    return nullptr;
  }
  return profile;
}
}  // namespace

bool PDFCore::Init(const PDFCoreInitData& data) {
  g_resourcesDirectory = data.resourcesDirectory;
  g_tempDirectory = data.tempDirectory;
  g_dataDirectory = data.dataDirectory;

  try {
    g_freeType = std::make_unique<CFree_Type>();
  } catch (const Exception& e) {
    Warn(e.GetMessage());
  }

  // D50 white, black at zero, gamma 2.2.
  const CieXYZ white{0.9642f, 1.0f, 0.8249f};
  const CieXYZ black{0.0f, 0.0f, 0.0f};
  ColorSpaceDeviceGray::SetDefaultGrayProfile(IccProfile::CreateCieGrayProfile(white, black, 2.2f));
  ColorSpaceDeviceRgb::SetDefaultRgbProfile(LoadProfile(kDefaultRgbProfileName, 3));
  ColorSpaceDeviceCmyk::SetDefaultCmykProfile(LoadProfile(kDefaultCmykProfileName, 4));
  // The image decoders settle on the shared device spaces.
  DecodeColorSpaces::SetDefaults(ColorSpaceRepository::defaultGray, ColorSpaceRepository::defaultRgb,
                                 ColorSpaceRepository::defaultCmyk);

  // OpenJPEG and libjpeg keep no process-wide state: the image codecs need
  // no start here.
  Repository::InitSysFonts();
#if defined(ORLO_CORE_WITH_SIGNATURE_TOOLKIT)
  SignatureToolkit::Init();
#endif
  ResourceBundle::InitResourceBundle();
  return true;
}

void PDFCore::DeInit() {
  ResourceBundle::DoneResourceBundle();
  // Waits for the background enumeration of the list.
  Repository::m_SysFonts.reset();
  g_freeType.reset();
}

const std::wstring& PDFCore::GetResourcesDirectory() { return g_resourcesDirectory; }
const std::wstring& PDFCore::GetTempDirectory() { return g_tempDirectory; }
const std::wstring& PDFCore::GetDataDirectory() { return g_dataDirectory; }

CFree_Type* GetFreeType() { return g_freeType.get(); }

}  // namespace Core
