// The product's folders, each computed once per process on first request,
// created on disk when missing and cached for the life of the module.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace kf {

using Calculation = std::function<std::wstring()>;

class KnownFoldersData {
 public:
  static KnownFoldersData& Instance();

  std::wstring application_root;
  std::wstring user_data;
  std::wstring local_data;
  std::wstring default_user_files;
  std::wstring temporary;
  std::map<int, std::wstring> special_folders;

  // Held from the emptiness test to the end of the folder's creation.
  std::mutex mutex;
};

std::wstring CalcApplicationRootDirectory();
std::wstring CalcUserAppDataDir();
std::wstring CalcLocalAppDataDir();
std::wstring CalcAppTempDir();
std::wstring GetDefaultUserFilePath();
std::wstring GetSpecialPath(int id);

// 3 for a null out; else the folder computed (and created) once and a
// pointer to the cached text written. An empty calculation raises code 2.
int GetPathHelper(std::wstring& cached, const Calculation& calculation, const wchar_t** out);
// The same for special folder `id` (map entry made on first request).
int GetSpecialFolderHelper(int id, const wchar_t** out);

// Caller holds the data's lock.
void CallPathAndCreateAllDirectoryesIfNeed(std::wstring& cached, const Calculation& calculation);
int CreateAllDirectories(const std::wstring& path);

std::wstring GetValidFolderName(const std::wstring& name);
std::wstring GetBrandDependentRelativePath();

}  // namespace kf
