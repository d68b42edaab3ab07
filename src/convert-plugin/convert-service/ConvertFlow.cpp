// One conversion on the worker: size check, upload, status polling and the
// download of the converted file.
#include <curl/curl.h>

#include <filesystem>
#include <stdexcept>

#include "convert-service/ConvertServerAnswers.h"
#include "convert-service/ConvertService.h"
#include "curl-lib/Loader.h"
#include "curl-lib/Transfer.h"
#include "online-services/ErrorMessages.h"
#include "online-services/Exception.h"
#include "service-common/so_result.h"
#include "support-proxy/locale/Translate.h"

namespace OnlineServicesNS {

namespace {

using online_services::ApiException;
using online_services::ConnectionException;
using online_services::ServiceResponseException;
namespace fs = std::filesystem;

constexpr const char* kSourceFile = __FILE__;
constexpr int kFileTooLarge = 7;
constexpr double kPercent = 100.0;
constexpr double kUnknownFraction = -1.0;  // the transfer's size is not known yet
constexpr const char* kUploadPath = "/app/pdf-converter/";
constexpr const char* kStatusRequest =
    "<ClientParameter><SessionId>00000000-0000-0000-0000-000000000000</SessionId><FileGuid>%1%</FileGuid>"
    "</ClientParameter>";

ServiceObjectException Raise(int32_t code, const std::wstring& message, const char* function) {
  return ServiceObjectException(code, message, function, kSourceFile, __LINE__);
}

std::wstring Fill(std::wstring format, const std::wstring& value) {
  const size_t at = format.find(L"%1%");
  if (at != std::wstring::npos) format.replace(at, 3, value);
  return format;
}

std::string Fill(std::string format, const std::string& value) {
  const size_t at = format.find("%1%");
  if (at != std::string::npos) format.replace(at, 3, value);
  return format;
}

std::wstring LowerExtension(const wchar_t* path) { return Lower(fs::path(path).extension().wstring()); }

std::wstring Widen(const std::string& text) { return Utf8ToWide(text); }

}  // namespace

OnlineConvertServiceImpl::OnlineConvertServiceImpl()
    : pollWaitFunction([this](std::unique_lock<std::mutex>& lock, unsigned seconds) {
        pollWait.wait_for(lock, std::chrono::seconds(seconds));
      }) {
  std::string upload = curl_lib::DeploymentSetting(L"convert_upload");
  while (!upload.empty() && upload.back() == '/') upload.pop_back();
  if (!upload.empty()) baseUrl = Widen(upload + kUploadPath);
  email = Widen(curl_lib::DeploymentSetting(L"convert_email"));
}

bool OnlineConvertServiceImpl::Cancelled() {
  if (!taskController) return true;
  bool cancel = true;
  taskController->IsCancel(&cancel);
  return cancel;
}

void OnlineConvertServiceImpl::State(unsigned state, bool on) {
  if (progressController) progressController->SetProgressState(state, on);
}

void OnlineConvertServiceImpl::Text(const wchar_t* text) {
  if (progressController) progressController->SetProgressText(localization::Translate(text).c_str());
}

void OnlineConvertServiceImpl::ConvertFile(const OnlineServicesConvertFileTaskContext* context,
                                           TaskController* controller) {
  progressController.reset();
  taskController.reset();
  if (!context || !controller)
    throw ServiceObjectException(SOResult::kInvalidArgument, L"Bad param", "ConvertFile", kSourceFile, __LINE__);
  taskController = controller;
  ProgressNotificationController* progress = nullptr;
  controller->GetProgressController(&progress);
  progressController = SODetails::BasicServiceObjectPtr<ProgressNotificationController>::Attach(progress);
  sourcePath = context->sourcePath;
  targetPath = context->outputPath;
  getSaveToFile = context->getSaveToFile;
  confirmSend = context->confirmSend;
  try {
    _ConvertFrom();
  } catch (const ServiceResponseException& e) {
    throw Raise(ConvertResult::kOnlineServiceFailed, e.GetErrorMessage(), "ConvertFile");
  } catch (const ApiException& e) {
    throw Raise(ConvertResult::kOnlineServiceFailed, e.GetErrorMessage(), "ConvertFile");
  } catch (const ConnectionException& e) {
    throw Raise(ConvertResult::kOnlineServiceFailed, e.GetErrorMessage(), "ConvertFile");
  } catch (const online_services::Exception& e) {
    throw Raise(ConvertResult::kOnlineServiceFailed, Widen(e.what()), "ConvertFile");
  }
}

void OnlineConvertServiceImpl::_Clean() {
  toArgument.clear();
  downloadUrl.clear();
  outputPath.clear();
  fileGuid.clear();
}

void OnlineConvertServiceImpl::_ConvertFrom() {
  _Clean();
  _CheckFileSize();
  std::wstring to = LowerExtension(targetPath);
  if (!to.empty() && to.front() == L'.') to.erase(to.begin());
  toArgument = L"to=" + to;
  const Progress progress = [this](double fraction) {
    if (Cancelled()) return false;
    if (fraction != kUnknownFraction && progressController) progressController->SetProgress(static_cast<float>(fraction * kPercent));
    return true;
  };
  if (!_SendAllowed()) return;
  if (!_UploadFile(sourcePath, progress)) return;
  _Converting();
  _DownloadFile(progress);
}

// The file leaves the machine only with the user's yes for this server,
// kept from an earlier conversion or given now. A no ends the conversion
// like a cancel: nothing is sent and nothing saved.
bool OnlineConvertServiceImpl::_SendAllowed() {
  const std::wstring server = SendConsent::ServerOf(baseUrl);
  switch (SendConsent::Kept(server)) {
    case SendConsent::Answer::Yes:
      return true;
    case SendConsent::Answer::No:
      return false;
    case SendConsent::Answer::None:
      break;
  }
  if (!confirmSend || server.empty()) return false;
  const bool yes = confirmSend(server.c_str());
  SendConsent::Keep(server, yes);
  return yes;
}

void OnlineConvertServiceImpl::_CheckFileSize() {
  if (!sourcePath || !targetPath)
    throw Raise(SOResult::kFailed, L"Not initialized", "_CheckFileSize");
  const uint64_t size = fs::file_size(sourcePath);  // a file-system error passes out
  const std::wstring from = LowerExtension(sourcePath);
  const std::wstring to = LowerExtension(targetPath);
  _LazyGetConvertExtensionSettings();
  for (const auto& info : extensionSettings->extensionInfos) {
    if (info->to != to) continue;
    for (const auto& entry : info->from) {
      if (entry->extension == from && size > entry->maxSize)
        throw ApiException(ApiException::Request, kFileTooLarge,
                           localization::Translate(L"The file size exceeds the limit and cannot be saved or converted."),
                           __FILE__, __LINE__);
    }
  }
}

namespace {

// The HTTP client's failures as the user meets them.
[[noreturn]] void RethrowTransfer(const Curl::Exception& e, const std::function<std::wstring()>& shortText) {
  switch (e.Code()) {
    case CURLE_COULDNT_CONNECT:
      throw ConnectionException(ConnectionException::Transport, CURLE_COULDNT_CONNECT,
                                ErrorMessages::connection_failed(), __FILE__, __LINE__);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_RECV_ERROR:
      throw ConnectionException(ConnectionException::Transport, CURLE_RECV_ERROR, shortText ? shortText() : L"",
                                __FILE__, __LINE__);
    default:
      throw ConnectionException(ConnectionException::Transport, e.Code(), Widen(e.Message()), __FILE__, __LINE__);
  }
}

Curl::ProgressFunction Transferring(const std::function<bool(double)>& progress) {
  constexpr double kUnknownFraction = -1.0;
  return [progress](double total, double done) {
    // While the size is unknown there is no fraction to show, but a cancel
    // still ends the transfer: a server that never finishes would hold the
    // task and fill the disk.
    if (!progress) return Curl::progress_t::go_on;
    const bool goOn = total > 0 ? progress(done / total) : progress(kUnknownFraction);
    return goOn ? Curl::progress_t::go_on : Curl::progress_t::stop;
  };
}

}  // namespace

bool OnlineConvertServiceImpl::_UploadFile(const std::wstring& source, const Progress& progress) {
  try {
    auto uploader = Curl::CreateUploader();
    const std::wstring address = baseUrl + L"?email=" + email + L"&" + toArgument;
    uploader->SetProxy("", "", Curl::GetProxyList(address));
    uploader->Url(WideToUtf8(address));
    if (transferStallSeconds > 0) uploader->SetStallSeconds(transferStallSeconds);
    const std::string path = WideToUtf8(source);
    State(ProgressState::kUploading, true);
    Text(L"Current status: Uploading...");
    std::string answer;
    bool stopped = false;
    try {
      answer = uploader->Upload(path, Transferring(progress));
    } catch (const Curl::Exception& e) {
      if (e.Code() != CURLE_ABORTED_BY_CALLBACK) throw;
      stopped = true;
    }
    State(ProgressState::kUploading, false);
    if (stopped) return false;
    const UploadServerResponse response = _ParseUploadServerResponse(answer);
    if (!response.result) throw ServiceResponseException(response.resultCode, response.resultInfo, __FILE__, __LINE__);
    fileGuid = response.fileGuid;
    return true;
  } catch (const Curl::Exception& e) {
    RethrowTransfer(e, connectionFailedMessage);
  }
}

void OnlineConvertServiceImpl::_Converting() {
  State(ProgressState::kConverting, true);
  Text(L"Current status: Converting...");
  const std::string request = Fill(std::string(kStatusRequest), WideToUtf8(fileGuid));
  unsigned elapsed = 0;
  converting = true;
  while (!Cancelled()) {
    std::unique_lock lock(pollLock);
    _PollStep(request, elapsed);
    if (!converting || Cancelled()) break;
    pollWaitFunction(lock, pollIntervalSeconds);
  }
  State(ProgressState::kConverting, false);
}

void OnlineConvertServiceImpl::_PollStep(const std::string& text, unsigned& elapsed) {
  constexpr const char* kFunction = "_Converting";
  auto parameter = std::make_unique<ConvertService_WebParameter>();
  parameter->SetData(text);
  auto request = std::make_shared<ConvertService_ConvertStatus>();
  request->Setparam(std::move(parameter));
  const auto binding = ConvertService::NewConvertServiceSoapBinding();
  if (!binding) throw Raise(SOResult::kFailed, L"Not initialized", kFunction);
  const soap::Response response = binding->ConvertStatus(request);
  if (!response.bodyParts || response.bodyParts->empty()) throw Raise(SOResult::kFailed, L"Not initialized", kFunction);
  const auto* answer = response.bodyParts->front().As<ConvertService_ConvertStatusResponse>();
  if (!answer || !answer->ConvertStatusResult() || !answer->ConvertStatusResult()->Data())
    throw Raise(SOResult::kFailed, L"Not initialized", kFunction);
  const ConvertServerResponseResult status = _ParseConvertServerResponseResult(*answer->ConvertStatusResult()->Data());
  switch (status.convertFileInfo.status) {
    case EStatus::Complete:
      converting = false;
      return;
    case EStatus::Error:
      converting = false;
      throw Raise(ConvertResult::kConversionFailed,
                  Fill(localization::Translate(L"The online server failed to convert the %1% file"), sourcePath),
                  kFunction);
    default:
      elapsed += pollIntervalSeconds;
      if (elapsed > timeoutSeconds) {
        converting = false;
        throw Raise(ConvertResult::kConversionFailed,
                    Fill(localization::Translate(L"Conversion timeout. Failed to convert the %1% file"), sourcePath),
                    kFunction);
      }
  }
}

void OnlineConvertServiceImpl::_DownloadFile(const Progress& progress) {
  if (Cancelled()) return;
  try {
    if (getSaveToFile) {
      State(ProgressState::kPreparingDownload, true);
      Text(L"Current status: Saving...");
      outputPath.clear();
      const std::wstring proposed = fs::path(sourcePath).stem().wstring();
      OnlineServicesConvertFileTaskContext::GetSaveToFileCtx ask{proposed.c_str(), nullptr};
      getSaveToFile(&ask);
      State(ProgressState::kPreparingDownload, false);
      if (!ask.chosenPath) return;
      outputPath = ask.chosenPath;
    } else {
      outputPath = targetPath ? targetPath : L"";
    }
    if (outputPath.empty())
      throw ServiceObjectException(SOResult::kInvalidArgument, L"Bad param", "_DownloadFile", kSourceFile, __LINE__);
    auto downloader = Curl::CreateDownloader();
    downloader->SetProxy("", "", Curl::GetProxyList(Widen(downloadUrl)));
    downloader->Url(downloadUrl);
    if (transferStallSeconds > 0) downloader->SetStallSeconds(transferStallSeconds);
    const std::string destination = WideToUtf8(outputPath);
    State(ProgressState::kDownloading, true);
    Text(L"Current status: Downloading...");
    const Curl::DownloadResult result = downloader->Download(destination, Transferring(progress));
    State(ProgressState::kDownloading, false);
    downloadUrl.clear();
    // The downloader writes beside the destination and leaves it alone
    // when stopped: only the path is forgotten.
    if (result.stopped) outputPath.clear();
  } catch (const Curl::Exception& e) {
    RethrowTransfer(e, connectionFailedMessage);
  }
}

}  // namespace OnlineServicesNS
