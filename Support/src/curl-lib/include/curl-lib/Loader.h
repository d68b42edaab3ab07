// File transfers of the online conversion: a multipart upload of a local
// file and a download into a file, both under the address rule and the
// certificate checks of every online call, with a progress function that
// can stop them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Curl {

struct progress_t {
  enum enum_t : int { go_on = 0, stop = 1 };
};
// Called with (total bytes expected, bytes done); the total is 0 until the
// size is known.
using ProgressFunction = std::function<progress_t::enum_t(double total, double done)>;

using ProxyList = std::vector<std::string>;

namespace Detail {
class _CurlBaseException {
 public:
  virtual ~_CurlBaseException() = default;
  virtual int Code() const = 0;
  virtual std::string Message() const = 0;
};
}  // namespace Detail

// A failed transfer: the libcurl result code and its text.
class Exception : public virtual Detail::_CurlBaseException {
 public:
  Exception(int code, std::string message) : code_(code), message_(std::move(message)) {}
  int Code() const override { return code_; }
  std::string Message() const override { return message_; }

 private:
  int code_;
  std::string message_;
};

// Option bits of the uploader and the downloader.
namespace Option {
inline constexpr uint32_t kInternationalHost = 1;
inline constexpr uint32_t kVerifyCertificates = 2;
inline constexpr uint32_t kUseProxyList = 4;
inline constexpr uint32_t kDebug = 8;
inline constexpr uint32_t kUploaderDefault = kInternationalHost | kVerifyCertificates | kUseProxyList;
inline constexpr uint32_t kDownloaderDefault = kInternationalHost | kVerifyCertificates | kUseProxyList;
}  // namespace Option

// Largest upload answer kept, and how long a transfer may go without a byte.
inline constexpr size_t kMaxUploadAnswerBytes = size_t{16} << 20;
inline constexpr long kDefaultStallSeconds = 60;
inline constexpr int kMaxRedirects = 5;

class IUploader {
 public:
  virtual ~IUploader() = default;
  virtual void Url(const std::string& url) = 0;
  virtual void SetProxy(const std::string& user, const std::string& password,
                        std::shared_ptr<ProxyList> proxies) = 0;
  virtual uint32_t GetState() const = 0;
  virtual void SetState(uint32_t options) = 0;
  // The answer's body; throws Exception for a failed transfer, and with
  // CURLE_ABORTED_BY_CALLBACK when the progress function stopped it.
  virtual std::string Upload(const std::string& path, const ProgressFunction& progress) = 0;
  virtual std::string Upload(const std::string& path, const std::string& name, const ProgressFunction& progress) = 0;
  // Seconds without a byte that end the transfer (libcurl 28).
  virtual void SetStallSeconds(long seconds) = 0;
};

struct DownloadResult {
  bool stopped = false;  // the progress function stopped the transfer
};

class IDownloader {
 public:
  virtual ~IDownloader() = default;
  virtual void Url(const std::string& url) = 0;
  virtual void SetProxy(const std::string& user, const std::string& password,
                        std::shared_ptr<ProxyList> proxies) = 0;
  virtual uint32_t GetState() const = 0;
  virtual void SetState(uint32_t options) = 0;
  // Writes beside the destination and renames over it only when the whole
  // answer arrived: a failed or stopped transfer leaves it as it was.
  virtual DownloadResult Download(const std::string& path, const ProgressFunction& progress) = 0;
  virtual void SetStallSeconds(long seconds) = 0;
};

std::shared_ptr<IUploader> CreateUploader();
std::shared_ptr<IDownloader> CreateDownloader();
// The proxies the environment names for the address (https_proxy,
// http_proxy, all_proxy; none when no_proxy covers its host).
std::shared_ptr<ProxyList> GetProxyList(const std::wstring& url);

}  // namespace Curl
