// The conversion server's answers as records, and the conversion object's
// table of convertible extensions with its two queries.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace OnlineServicesNS {

// Codes of the conversion's service-object errors.
namespace ConvertResult {
inline constexpr int32_t kOnlineServiceFailed = 18;  // network, server answer, size limit
inline constexpr int32_t kConversionFailed = 19;     // the server did not convert the file in time
}  // namespace ConvertResult

struct ConvertFileInfo {
  bool result = false;
  int32_t resultCode = 0;
  int32_t id = 0;
  std::wstring createDate;
  int32_t status = 0;  // an OnlineConvertServiceImpl::EStatus::Type
  std::wstring resultInfo;
  std::wstring fileGuid;
  std::wstring fileName;
};

struct ConvertServerResponseResult {
  bool result = false;
  int32_t resultCode = 0;
  std::wstring resultInfo;
  ConvertFileInfo convertFileInfo;
};

struct UploadServerResponse {
  bool result = false;
  int32_t resultCode = 0;
  std::wstring fileGuid;
  std::wstring resultInfo;
};

struct ConvertServerExtensionSettingsResponseResult {
  struct ExtensionInfo {
    struct From {
      uint64_t maxSize = 0;
      std::wstring extension;
    };
    std::wstring to;
    std::list<std::shared_ptr<From>> from;
  };
  bool result = false;
  int32_t resultCode = 0;
  std::wstring resultInfo;
  std::list<std::shared_ptr<ExtensionInfo>> extensionInfos;
};

class OnlineConvertServiceImpl {
 public:
  struct EStatus {
    enum Type : int32_t { None = 0, InProcess = 1, Complete = 2, Error = 3, Deleted = 4, NotStarted = 5 };
    // The state whose server text equals `text` exactly; None otherwise.
    static Type FromString(const std::wstring& text);
  };

  // Each throws online_services::ConnectionException for text that is not
  // XML or has no ServiceResult, and the standard conversion errors for a
  // number that is not one.
  ConvertServerResponseResult _ParseConvertServerResponseResult(const std::string& xml);
  UploadServerResponse _ParseUploadServerResponse(const std::string& xml);
  ConvertServerExtensionSettingsResponseResult _ParseConvertServerExtensionSettingsResponseResult(
      const std::string& xml);

  // Fetches the table from the conversion service; throws
  // ServiceObjectException (19 unreachable, 2 an incomplete answer).
  void _GetConvertExtensionSettings();
  // Fetches only while no table is held.
  void _LazyGetConvertExtensionSettings();

  // Out: the sources that convert into `to`, joined by "|", or null. The
  // text stays valid until the next call on this object.
  void GetAvailableExtensions(const wchar_t** out, const wchar_t* to);
  void IsAvailableExtension(const wchar_t* from, const wchar_t* to, bool* out);

  const std::string& DownloadUrl() const { return downloadUrl; }
  const ConvertServerExtensionSettingsResponseResult* ExtensionSettings() const { return extensionSettings.get(); }

 private:
  std::shared_ptr<ConvertServerExtensionSettingsResponseResult> extensionSettings;
  std::wstring extensionsText;
  std::string downloadUrl;
};

// UTF-8 to wide text; a broken sequence becomes U+FFFD.
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
// Lower case in the process's global locale.
std::wstring Lower(std::wstring text);

}  // namespace OnlineServicesNS
