// The brand and known-folders client compiled into every module. Each value
// is fetched from its service once and then served from a cache for the life
// of the module.
#pragma once

#include <string>

#include "support-proxy/settings/Brand.h"

namespace BrandProxy {

// Borrowed pointers into the brand module. A value the service does not
// deliver raises a ServiceObjectException with code 2.
namespace Raw {
const wchar_t* GetCompanyName();
const wchar_t* GetBrandName();
const wchar_t* GetProductName();
const wchar_t* GetInternalProductName();
const wchar_t* GetLegalCopyright();
const wchar_t* GetDefaultSettingsRelativePath();
const wchar_t* GetBrandPublisher();
const wchar_t* GetBrandExecutableName();
}  // namespace Raw

// Copies of the raw values, built on first use.
const std::wstring& GetCompanyName();
const std::wstring& GetBrandName();
const std::wstring& GetProductName();
const std::wstring& GetInternalProductName();
const std::wstring& GetLegalCopyright();
const std::wstring& GetDefaultSettingsRelativePath();
const std::wstring& GetBrandPublisher();
const std::wstring& GetBrandExecutableName();

}  // namespace BrandProxy

namespace KnownFoldersProxy {

// Cached: a folder the service does not deliver reads as the empty string
// from then on; an exception of the service leaves it unfetched.
const wchar_t* AppRootFolder();
const wchar_t* UserFolder();
const wchar_t* UserLocalFolder();
const wchar_t* TempFolder();
const wchar_t* DefaultUserFilesFolder();
// Not cached: asks the service each time; null when nothing was written.
const wchar_t* SpecialFolder(int id);

}  // namespace KnownFoldersProxy
