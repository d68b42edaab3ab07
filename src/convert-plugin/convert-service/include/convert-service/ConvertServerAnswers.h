// The conversion server's answers as records, and the conversion object's
// table of convertible extensions with its two queries.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "creator-logic/ConvertFileTaskContext.h"
#include "service-common/service_object.h"
#include "task/TaskController.h"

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
  // The upload address and e-mail value come from "Deployment"
  // ("convert_upload", "convert_email").
  OnlineConvertServiceImpl();

  // One conversion: upload, status polling, download. A cancel returns
  // normally with an empty OutputPath(); failures raise
  // ServiceObjectException (online-services failures as 18).
  void ConvertFile(const OnlineServicesConvertFileTaskContext* context, TaskController* controller);
  const std::wstring& OutputPath() const { return outputPath; }

  // The short text for a missing connection, supplied by the owner (its
  // user-interface localiser); empty without one.
  std::function<std::wstring()> connectionFailedMessage;
  // The wait between two status polls; the lock is held on entry and exit.
  std::function<void(std::unique_lock<std::mutex>&, unsigned seconds)> pollWaitFunction;
  // Seconds without a byte that end an upload or a download; 0 keeps the
  // HTTP client's own limit.
  long transferStallSeconds = 0;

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

  static constexpr unsigned kTimeoutSeconds = 180;
  static constexpr unsigned kPollIntervalSeconds = 5;

 private:
  using Progress = std::function<bool(double)>;

  void _ConvertFrom();
  void _Clean();
  bool _SendAllowed();
  void _CheckFileSize();
  bool _UploadFile(const std::wstring& source, const Progress& progress);
  void _Converting();
  void _PollStep(const std::string& request, unsigned& elapsed);
  void _DownloadFile(const Progress& progress);
  bool Cancelled();
  void State(unsigned state, bool on);
  void Text(const wchar_t* text);

  std::wstring baseUrl;
  std::wstring email;
  unsigned timeoutSeconds = kTimeoutSeconds;
  unsigned pollIntervalSeconds = kPollIntervalSeconds;
  bool converting = false;
  std::wstring outputPath;
  std::string downloadUrl;
  std::wstring toArgument;
  std::wstring fileGuid;
  SODetails::BasicServiceObjectPtr<TaskController> taskController;
  SODetails::BasicServiceObjectPtr<ProgressNotificationController> progressController;
  const wchar_t* sourcePath = nullptr;
  const wchar_t* targetPath = nullptr;
  std::function<void(OnlineServicesConvertFileTaskContext::GetSaveToFileCtx*)> getSaveToFile;
  std::function<bool(const wchar_t*)> confirmSend;
  std::shared_ptr<ConvertServerExtensionSettingsResponseResult> extensionSettings;
  std::mutex pollLock;
  std::condition_variable pollWait;
  std::wstring extensionsText;
};

// The user's kept answers to sending files to a conversion server, by the
// server's address (scheme, host and port).
namespace SendConsent {
enum class Answer { None, Yes, No };
Answer Kept(const std::wstring& server);
void Keep(const std::wstring& server, bool yes);
// The scheme, host and port of an address ("" when it has no host).
std::wstring ServerOf(const std::wstring& url);
}  // namespace SendConsent

// UTF-8 to wide text; a broken sequence becomes U+FFFD.
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
// Lower case in the process's global locale.
std::wstring Lower(std::wstring text);

}  // namespace OnlineServicesNS
