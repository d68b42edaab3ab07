// Where things are: the executable and the bundle's folders, the user's home
// and documents folders, the user-data folder with its sub-folders, and
// temporary names. Each value is computed once per module and kept.
#pragma once

#include <optional>
#include <string>

namespace PathHelper {

const std::optional<std::string>& GetExecutablePath();
const std::wstring& GetAppDirectory();
const std::wstring& GetResourcesDirectory();
const std::wstring& GetUiResourcesDirectory();
const std::wstring& GetTemplatesFolderPath();
const std::wstring& GetCoreResourcesDirectory();
const std::wstring& GetHomeDirectory();
const std::wstring& GetDataDirectory();
const std::wstring& GetDocumentsDirectory();
const std::wstring& GetUserDataDirectory();
const std::wstring& GetTemporaryDirectory();
const std::wstring& GetOnlineServicesDirectory();
const std::wstring& GetPluginsConfigPath();
const std::string& GetSystemFontCacheDirectory();
const std::string& GetFrameworksDirectory();
const std::string& GetPluginsDirectory();

std::wstring GetUniqueName();
std::string GetUniqueNameA();
std::wstring GenerateTempFileName(const std::wstring& suffix);
std::wstring GenerateTempFilePath(const std::wstring& suffix);
std::string GenerateTempFolder();

// Removes the temporary folder with everything in it; false (and the message
// on the standard error stream) when that fails.
bool ClearTemporaryDirectory();

}  // namespace PathHelper
