/*
 * Uploads a file as a web form, downloads one to disk, and finds the proxy the environment names
 * for an address. Both loaders keep address, proxy and options in Settings, whose Apply sets up
 * each new handle; during curl_easy_perform libcurl calls back into the free functions here, which
 * share small structures on the caller's stack with the loader. The address has to be set before
 * Upload or Download. Failures are thrown as Exception, but a stop asked for by the progress
 * function is reported in the result of a download and thrown by an upload.
 */
#include "curl-lib/Loader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "TransferSetup.h"
#include "curl-lib/Transfer.h"
#include "support-proxy/conv.h"

namespace Curl {
namespace {

constexpr long kFirstRedirect = 300;
// The range is half open: 300 to 399 count as redirects, 400 does not.
constexpr long kFirstNonRedirect = 400;
// Together with the stall time this ends only a transfer that practically stands still; a slow one
// that keeps moving goes on.
constexpr long kLowestSpeed = 1;  // bytes a second
constexpr mode_t kDocumentMode = 0644;


// The lower-case name wins, and a variable set to nothing counts as unset. A null name is skipped,
// which lets GetProxyList ask for one spelling only.
std::string Env(const char* lower, const char* upper) {
  for (const char* name : {lower, upper}) {
    const char* value = name ? std::getenv(name) : nullptr;
    if (value && *value) return value;
  }
  return {};
}

bool NoProxyCovers(const std::string& host) {
  const std::string list = Env("no_proxy", "NO_PROXY");
  size_t start = 0;
  // The test is <= so that the last entry, which ends at the list's size, is still handled. For
  // "a,b" the entries start at 0 and 2; then start is 4, past the size of 3, and the loop ends.
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(start, end - start);
    while (!entry.empty() && entry.front() == ' ') entry.erase(entry.begin());
    while (!entry.empty() && entry.back() == ' ') entry.pop_back();
    // ".example.org" thus means the same as "example.org".
    if (!entry.empty() && entry.front() == '.') entry.erase(entry.begin());
    if (entry == "*") return true;
    // The size test comes first because the subtractions after it would wrap around for a host
    // shorter than the entry.
    if (!entry.empty() && (host == entry || (host.size() > entry.size() &&
                                             host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
                                             host[host.size() - entry.size() - 1] == '.')))
      return true;
    start = end + 1;
  }
  return false;
}

// Owns everything one request needs and frees it on every way out, exceptions included. libcurl
// does not copy the header list, so it has to live until the transfer is over. Copying a Handle
// would free the same objects twice.
struct Handle {
  CURL* curl = curl_easy_init();
  curl_mime* mime = nullptr;
  curl_slist* headers = nullptr;
  ~Handle() {
    curl_slist_free_all(headers);
    // Tested here because curl_mime_free, unlike curl_slist_free_all, is forwarded without a null
    // check.
    if (mime) curl_mime_free(mime);
    if (curl) curl_easy_cleanup(curl);
  }
};

[[noreturn]] void Fail(CURLcode code) { throw Exception(code, curl_easy_strerror(code)); }

struct Progress {
  const ProgressFunction* function;
  bool upload;
  // Tells a stop by the user from other reasons for which libcurl ends a transfer.
  bool stopped = false;
};

// A total is 0 as long as libcurl does not know it, so the progress function must cope with that.
// Any result but 0 makes curl_easy_perform return CURLE_ABORTED_BY_CALLBACK.
int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
  auto* p = static_cast<Progress*>(user);
  if (!p->function || !*p->function) return 0;
  const double total = static_cast<double>(p->upload ? ultotal : dltotal);
  const double done = static_cast<double>(p->upload ? ulnow : dlnow);
  if ((*p->function)(total, done) == progress_t::stop) {
    p->stopped = true;
    return 1;
  }
  return 0;
}

// What both loaders share: address, proxies and options.
class Settings {
 public:
  void SetUrl(const std::string& url) { url_ = url; }
  // Nothing is checked here; Apply decides whether the proxy is used, and takes only the first of
  // the list.
  void SetProxy(const std::string& user, const std::string& password, std::shared_ptr<ProxyList> proxies) {
    user_ = user;
    password_ = password;
    proxies_ = std::move(proxies);
  }

 protected:
  // Common options on a new handle; refuses an address outside the rule.
  void Apply(CURL* h, const std::string& url, Progress& progress) const {
    // Checked here rather than in SetUrl, so the address of each redirect passes the same test.
    if (!curl_lib::IsAllowedAddress(url)) Fail(CURLE_UNSUPPORTED_PROTOCOL);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Certificates are always verified, whatever the options word says.
    curl_lib::detail::SetSecureDefaults(h);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kLowestSpeed);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stall_seconds_);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, stall_seconds_);
    // libcurl calls the progress function only with this switched to 0.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
    // Passed by address, so progress has to outlive the transfer.
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
    if ((options_ & Option::kUseProxyList) && proxies_ && !proxies_->empty()) {
      curl_easy_setopt(h, CURLOPT_PROXY, proxies_->front().c_str());
      if (!user_.empty() || !password_.empty()) {
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, user_.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, password_.c_str());
        // Lets libcurl choose among the methods the proxy offers.
        curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
      }
    }
    if (options_ & Option::kDebug) curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  }

  std::string url_;
  std::string user_;
  std::string password_;
  std::shared_ptr<ProxyList> proxies_;
  uint32_t options_ = 0;
  long stall_seconds_ = kDefaultStallSeconds;
};

// The file part of an upload, read by size: a file that shrinks while it
// is sent would leave the server waiting for bytes that never come, so a
// short read ends the transfer at once.
struct Source {
  std::FILE* file = nullptr;
  curl_off_t size = 0;
  curl_off_t sent = 0;
  bool shrank = false;
  ~Source() {
    if (file) std::fclose(file);
  }
};

size_t ReadSource(char* buffer, size_t size, size_t count, void* user) {
  auto* source = static_cast<Source*>(user);
  const curl_off_t left = source->size - source->sent;
  // Never reads past the size announced to the server, so a file that grows meanwhile is cut
  // there. At the end nothing is left and the 0 returned tells libcurl so.
  const size_t wanted = std::min(size * count, static_cast<size_t>(left));
  if (wanted == 0) return 0;
  const size_t got = std::fread(buffer, 1, wanted, source->file);
  // A short read that gave something is fine, as libcurl asks again. Nothing at all while bytes
  // are still owed means the file ended early or could not be read.
  if (got == 0) {
    source->shrank = true;
    return CURL_READFUNC_ABORT;
  }
  source->sent += static_cast<curl_off_t>(got);
  return got;
}

// libcurl rewinds this way when it has to send the body again, for instance after a proxy asks for
// credentials. sent has to follow the file position, or ReadSource would miscount what is left.
int SeekSource(void* user, curl_off_t offset, int origin) {
  auto* source = static_cast<Source*>(user);
  if (origin != SEEK_SET || offset < 0 || offset > source->size) return CURL_SEEKFUNC_CANTSEEK;
  if (::fseeko(source->file, static_cast<off_t>(offset), SEEK_SET) != 0) return CURL_SEEKFUNC_FAIL;
  source->sent = offset;
  return CURL_SEEKFUNC_OK;
}

size_t CollectAnswer(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  const size_t n = size * count;
  // Returning fewer bytes than were offered makes libcurl fail the transfer, so an answer that is
  // too long is an error and not a shortened text.
  if (body->size() + n > kMaxUploadAnswerBytes) return 0;
  body->append(data, n);
  return n;
}

// The operations both loader interfaces share, over the settings.
template <class Interface>
class Configurable : public Interface, protected Settings {
 public:
  explicit Configurable(uint32_t options) { options_ = options; }
  void Url(const std::string& url) override { SetUrl(url); }
  void SetProxy(const std::string& user, const std::string& password, std::shared_ptr<ProxyList> proxies) override {
    // The qualified name is needed: a plain SetProxy would call this function again without end.
    Settings::SetProxy(user, password, std::move(proxies));
  }
  uint32_t GetState() const override { return options_; }
  void SetState(uint32_t options) override { options_ = options; }
  void SetStallSeconds(long seconds) override { stall_seconds_ = seconds; }
};

class Uploader final : public Configurable<IUploader> {
 public:
  Uploader() : Configurable(Option::kUploaderDefault) {}

  std::string Upload(const std::string& path, const ProgressFunction& progress) override {
    // Only the last part of the path is sent as the name, without the folders.
    return Upload(path, std::filesystem::path(path).filename().string(), progress);
  }

  std::string Upload(const std::string& path, const std::string& name, const ProgressFunction& progress) override {
    // Has to come before the Handle, whose construction already calls curl_easy_init.
    curl_lib::detail::GlobalInit();
    Handle handle;
    if (!handle.curl) Fail(CURLE_FAILED_INIT);
    Progress state{&progress, true};
    Apply(handle.curl, url_, state);
    handle.mime = curl_mime_init(handle.curl);
    curl_mimepart* file = curl_mime_addpart(handle.mime);
    curl_mime_name(file, "sendfile");
    // Opened without waiting, so that a FIFO put in the file's place cannot
    // block; only a regular file is sent.
    Source source;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) Fail(CURLE_READ_ERROR);
    // From here on source owns the descriptor and closes it with the file; only when fdopen fails
    // does it have to be closed by hand.
    source.file = ::fdopen(fd, "rb");
    if (!source.file) {
      ::close(fd);
      Fail(CURLE_READ_ERROR);
    }
    struct stat info{};
    // Asks about the open descriptor, not the path, so the file checked is the one that is sent.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) Fail(CURLE_READ_ERROR);
    source.size = static_cast<curl_off_t>(info.st_size);
    // No free function is given, since source lives on this stack and closes its file itself.
    if (curl_mime_data_cb(file, source.size, ReadSource, SeekSource, nullptr, &source) != CURLE_OK)
      Fail(CURLE_READ_ERROR);
    curl_mime_filename(file, name.c_str());
    curl_mimepart* submit = curl_mime_addpart(handle.mime);
    curl_mime_name(submit, "submit");
    curl_mime_data(submit, "send", CURL_ZERO_TERMINATED);
    curl_easy_setopt(handle.curl, CURLOPT_MIMEPOST, handle.mime);
    // No wait for a "100 Continue" that a server may never send.
    handle.headers = curl_slist_append(handle.headers, "Expect:");
    curl_easy_setopt(handle.curl, CURLOPT_HTTPHEADER, handle.headers);
    curl_easy_setopt(handle.curl, CURLOPT_FAILONERROR, 1L);
    std::string body;
    curl_easy_setopt(handle.curl, CURLOPT_WRITEFUNCTION, CollectAnswer);
    curl_easy_setopt(handle.curl, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(handle.curl);
    // Tested before code, because libcurl knows only that the callback gave up; the caller is told
    // of a read error instead.
    if (source.shrank) Fail(CURLE_READ_ERROR);
    if (code != CURLE_OK) Fail(code);
    return body;
  }
};

struct Sink {
  CURL* curl;
  int fd;
  bool write_failed = false;
};

size_t WriteFile(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  long status = 0;
  // Asked for every block, since the status is not known when the sink is made. For a redirect the
  // block is reported as taken and dropped, so the transfer ends normally and Transfer can read
  // the new address.
  curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
  // A redirect's own body is not the file.
  if (status >= kFirstRedirect && status < kFirstNonRedirect) return n;
  size_t written = 0;
  // write may take only part of the block, so it is repeated from where it stopped.
  while (written < n) {
    const ssize_t w = ::write(sink->fd, data + written, n - written);
    if (w <= 0) {
      sink->write_failed = true;
      return 0;
    }
    written += static_cast<size_t>(w);
  }
  return n;
}

class Downloader final : public Configurable<IDownloader> {
 public:
  Downloader() : Configurable(Option::kDownloaderDefault) {}

  DownloadResult Download(const std::string& path, const ProgressFunction& progress) override {
    if (!curl_lib::IsAllowedAddress(url_)) Fail(CURLE_UNSUPPORTED_PROTOCOL);
    // The temporary file lies beside the target, so that rename stays within one file system and
    // replaces the target in one step. Until then an older file of that name stays whole.
    std::string temporary = path + ".part-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) Fail(CURLE_WRITE_ERROR);
    // mkstemp makes the file private; the result is an ordinary document.
    ::fchmod(fd, kDocumentMode);
    DownloadResult result;
    CURLcode code = CURLE_OK;
    {
      Sink sink{nullptr, fd};
      code = Transfer(sink, progress, result);
    }
    // An error in writing may show only at close, so its result decides too whether the file is
    // kept.
    const bool closed = ::close(fd) == 0;
    // The order matters: rename runs only if everything before it succeeded.
    if (code == CURLE_OK && !result.stopped && closed && std::rename(temporary.c_str(), path.c_str()) == 0)
      return result;
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    if (result.stopped) return result;
    // CURLE_OK at this point means that close or rename failed, which is reported as a write
    // error.
    Fail(code == CURLE_OK ? CURLE_WRITE_ERROR : code);
  }

 private:
  // Follows redirects itself, so that each new address meets the rule.
  CURLcode Transfer(Sink& sink, const ProgressFunction& progress, DownloadResult& result) {
    curl_lib::detail::GlobalInit();
    std::string url = url_;
    // The first request is hop 0, so up to kMaxRedirects + 1 requests are made: a limit of 5 would
    // allow six.
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
      Handle handle;
      if (!handle.curl) return CURLE_FAILED_INIT;
      sink.curl = handle.curl;
      Progress state{&progress, false};
      Apply(handle.curl, url, state);
      curl_easy_setopt(handle.curl, CURLOPT_FAILONERROR, 1L);
      curl_easy_setopt(handle.curl, CURLOPT_WRITEFUNCTION, WriteFile);
      curl_easy_setopt(handle.curl, CURLOPT_WRITEDATA, &sink);
      const CURLcode code = curl_easy_perform(handle.curl);
      if (state.stopped) {
        result.stopped = true;
        return CURLE_ABORTED_BY_CALLBACK;
      }
      if (code != CURLE_OK) return code;
      long status = 0;
      curl_easy_getinfo(handle.curl, CURLINFO_RESPONSE_CODE, &status);
      if (status < kFirstRedirect || status >= kFirstNonRedirect) return CURLE_OK;
      char* next = nullptr;
      curl_easy_getinfo(handle.curl, CURLINFO_REDIRECT_URL, &next);
      // next is null when the answer names no new address; such an answer fails like a refused
      // one.
      if (!next || !curl_lib::IsAllowedAddress(next)) return CURLE_UNSUPPORTED_PROTOCOL;
      // Copied into url because next points into the handle, which is destroyed at the end of this
      // round.
      url = next;
    }
    return CURLE_TOO_MANY_REDIRECTS;
  }
};

}  // namespace

std::shared_ptr<IUploader> CreateUploader() { return std::make_shared<Uploader>(); }
std::shared_ptr<IDownloader> CreateDownloader() { return std::make_shared<Downloader>(); }

std::shared_ptr<ProxyList> GetProxyList(const std::wstring& url) {
  auto list = std::make_shared<ProxyList>();
  const std::string address = conv::details::w2utf_conv(url).str();
  const std::string host = curl_lib::HostOf(address);
  // An empty list means that no proxy applies.
  if (host.empty() || NoProxyCovers(host)) return list;
  const bool secure = address.rfind("https:", 0) == 0 || address.rfind("HTTPS:", 0) == 0;
  std::string proxy = secure ? Env("https_proxy", "HTTPS_PROXY") : Env("http_proxy", nullptr);
  // Asked only if the variable for the address's own scheme gave nothing.
  if (proxy.empty()) proxy = Env("all_proxy", "ALL_PROXY");
  if (!proxy.empty()) list->push_back(proxy);
  return list;
}

}  // namespace Curl
