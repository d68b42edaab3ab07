// One folder of the locale catalogue tree: its description ("info.json"),
// the path of its catalogue ("messages.mo") and the record handed to clients.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support-proxy/locale/LocaleManager.h"

namespace localization {

class LocaleConfig {
 public:
  LocaleConfig() = default;
  // Reads the description at `info_path`; raises std::runtime_error when it
  // cannot be read or parsed.
  explicit LocaleConfig(const std::filesystem::path& info_path);
  // A copy builds its own record from its own texts.
  LocaleConfig(const LocaleConfig& other);
  LocaleConfig& operator=(const LocaleConfig& other);

  void ReadInfo(const std::filesystem::path& info_path);
  void ReadInfo(const std::string& text);

  const _LocaleInfo* GetLocaleInformation() const;
  // The catalogue's bytes; empty when there is no catalogue or it cannot be read.
  void LoadCatalog(std::vector<char>& bytes) const;

  void SetCatalogPath(std::wstring path) { catalog_path_ = std::move(path); }
  const std::wstring& CatalogPath() const { return catalog_path_; }

  std::string LangID;
  std::string LangName;
  std::wstring LangNameNative;
  std::string CountryID;
  std::string CountryName;
  std::wstring CountryNameNative;
  std::string Encoding;

 private:
  std::wstring catalog_path_;
  mutable const _LocaleInfo* record_ref_ = nullptr;
  mutable _LocaleInfo record_{};
};

}  // namespace localization
