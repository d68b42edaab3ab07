// The brand module: the "Brand" and "KnownFolders" services and the exports
// that hand out the same texts without the service machinery.
#include "BrandTexts.h"
#include "KnownFolders.h"
#include "service-common/module_entry.h"
#include "support-proxy/settings/Brand.h"

namespace {

// The methods hand out the constants themselves through brand::WriteText, so callers borrow the
// pointer and must not free it.
class BrandImpl : public SOImpl::CppBrandBase<BrandImpl> {
 public:
  int32_t GetCompanyName(const wchar_t** out) { return brand::WriteText(brand::kCompanyName, out); }
  int32_t GetLegalCopyright(const wchar_t** out) { return brand::WriteText(brand::kLegalCopyright, out); }
  int32_t GetBrandName(const wchar_t** out) { return brand::WriteText(brand::kBrandName, out); }
  int32_t GetProductName(const wchar_t** out) { return brand::WriteText(brand::kProductName, out); }
  int32_t GetInternalProductName(const wchar_t** out) { return brand::WriteText(brand::kInternalProductName, out); }
  int32_t GetDefaultSettingsRelativePath(const wchar_t** out) {
    return brand::WriteText(brand::kDefaultSettingsRelativePath, out);
  }
  int32_t GetBrandPublisher(const wchar_t** out) { return brand::WriteText(brand::kBrandPublisher, out); }
  int32_t GetBrandExecutableName(const wchar_t** out) { return brand::WriteText(brand::kBrandExecutableName, out); }
};

// Service methods and exports both take their cache strings from this one instance, so a folder
// computed through either is reused by the other. Only a reference to a field is taken here; the
// text is read and filled later, under the lock that the helpers take.
kf::KnownFoldersData& Data() { return kf::KnownFoldersData::Instance(); }

// Each path method pairs one cache field with the calculation that fills it. The export for the
// same folder must use the same pair: the first request fills the field, and later ones return
// that text without looking at their own calculation.
class KnownFoldersImpl : public SOImpl::CppKnownFoldersBase<KnownFoldersImpl> {
 public:
  int32_t GetUserDataPath(const wchar_t** out) {
    return kf::GetPathHelper(Data().user_data, &kf::CalcUserAppDataDir, out);
  }
  // Local data and application root resolve to the same directory but have separate fields, so the
  // two methods return equal texts at different addresses.
  int32_t GetLocalDataPath(const wchar_t** out) {
    return kf::GetPathHelper(Data().local_data, &kf::CalcLocalAppDataDir, out);
  }
  int32_t GetTempDirectoryPath(const wchar_t** out) {
    return kf::GetPathHelper(Data().temporary, &kf::CalcAppTempDir, out);
  }
  int32_t GetApplicationRootPath(const wchar_t** out) {
    return kf::GetPathHelper(Data().application_root, &kf::CalcApplicationRootDirectory, out);
  }
  // There is no fixed field here: the helper picks the cache entry by id.
  int32_t GetSpecialFolderPath(int id, const wchar_t** out) { return kf::GetSpecialFolderHelper(id, out); }
  int32_t GetDefaultUserFilePath(const wchar_t** out) {
    // The kf:: prefix is needed, since the bare name would find this member function instead of
    // the calculation.
    return kf::GetPathHelper(Data().default_user_files, &kf::GetDefaultUserFilePath, out);
  }
};

}  // namespace

// The quoted names are what clients ask the provider for, so changing one breaks those lookups.
SO_REGISTER_CLASS(BrandImpl, "Brand");
SO_REGISTER_CLASS(KnownFoldersImpl, "KnownFolders");

// C linkage keeps the names unmangled so that dlsym finds them, and default visibility keeps them
// exported even in a build that hides symbols.
#define BRAND_EXPORT extern "C" __attribute__((visibility("default")))

BRAND_EXPORT int GetCompanyNameDll(const wchar_t** out) { return brand::WriteText(brand::kCompanyName, out); }
BRAND_EXPORT int GetBrandNameDll(const wchar_t** out) { return brand::WriteText(brand::kBrandName, out); }
// KnownFolders.cpp declares this function by hand, so a change of signature has to be made there
// too.
BRAND_EXPORT int GetProductNameDll(const wchar_t** out) { return brand::WriteText(brand::kProductName, out); }
BRAND_EXPORT int GetLegalCopyrightDll(const wchar_t** out) { return brand::WriteText(brand::kLegalCopyright, out); }
BRAND_EXPORT int GetDefaultSettingsRelativePathDll(const wchar_t** out) {
  return brand::WriteText(brand::kDefaultSettingsRelativePath, out);
}
BRAND_EXPORT int GetBrandPublisherDll(const wchar_t** out) { return brand::WriteText(brand::kBrandPublisher, out); }
BRAND_EXPORT int GetBrandExecutableNameDll(const wchar_t** out) {
  return brand::WriteText(brand::kBrandExecutableName, out);
}

BRAND_EXPORT int GetUserDataPathDll(const wchar_t** out) {
  return kf::GetPathHelper(Data().user_data, &kf::CalcUserAppDataDir, out);
}
BRAND_EXPORT int GetLocalDataPathDll(const wchar_t** out) {
  return kf::GetPathHelper(Data().local_data, &kf::CalcLocalAppDataDir, out);
}
BRAND_EXPORT int GetApplicationRootPathDll(const wchar_t** out) {
  return kf::GetPathHelper(Data().application_root, &kf::CalcApplicationRootDirectory, out);
}
BRAND_EXPORT int GetDefaultUserFilePathDll(const wchar_t** out) {
  return kf::GetPathHelper(Data().default_user_files, &kf::GetDefaultUserFilePath, out);
}
// Shares the field behind GetTempDirectoryPath, although the two names differ.
BRAND_EXPORT int GetDefaultTemporaryPathDll(const wchar_t** out) {
  return kf::GetPathHelper(Data().temporary, &kf::CalcAppTempDir, out);
}
