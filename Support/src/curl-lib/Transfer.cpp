/*
 * Runs blocking HTTP transfers on libcurl easy handles: a POST that returns the whole answer and a
 * GET reduced to yes or no. Both check the address first, then run the process-wide libcurl
 * set-up, create a handle owned by a local guard and apply the shared security options. While
 * curl_easy_perform runs, the callbacks write through a collector on the caller's stack straight
 * into the result, so both must outlive that call. Afterwards the POST sorts the outcome into
 * refused credentials, a failed transfer or an answer. An HTTP status such as 404 or 500 is an
 * answer, not an error.
 */
#include "curl-lib/Transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "TransferSetup.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/settings.h"

namespace curl_lib {
namespace {

constexpr long kMillisecondsPerSecond = 1000;
constexpr long kProxyAuthenticationRequired = 407;
constexpr long kUnauthorized = 401;
constexpr long kFirstClientError = 400;
constexpr long kFirstServerError = 500;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 have where char is signed.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Line ends are cut only at the back, where libcurl leaves them on a header line: " text/html\r\n"
// becomes "text/html". Input of nothing but blanks gives "".
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

struct UrlParts {
  std::string scheme;
  std::string host;
};

// Flags of 0 mean that libcurl guesses no scheme, so "example.com/x" fails to parse and gives
// nullopt. Both parts come back in lower case, which lets the callers compare them exactly.
std::optional<UrlParts> Split(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<UrlParts> parts;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    // Null from the start, because both are passed to curl_free even when a curl_url_get failed;
    // curl_free accepts null.
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      parts = UrlParts{Lower(scheme), Lower(host)};
    }
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(u);
  return parts;
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  // 127.0.0.0/8 in dotted decimal.
  if (host.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') ++dots;
    else if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return dots == 3;
}

// What a transfer collects while it runs.
struct Collector {
  // Borrowed: points at the caller's result, which the callbacks fill in place.
  PostResult* result;
  // Tells a stop by OnBody apart from any other write error, since libcurl reports the same code
  // for both.
  bool too_large = false;
  // The blank line that ends the final answer's header fields was seen.
  bool headers_complete = false;
};

// Called once per received piece. The size is tested before appending, so the body never grows
// past kMaxAnswerBytes: exactly 16777216 bytes pass, one more is refused. Counting what arrives
// also bounds an answer that announces no length.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* c = static_cast<Collector*>(user);
  const size_t n = size * count;
  if (c->result->body.size() + n > kMaxAnswerBytes) {
    c->too_large = true;
    return 0;  // ends the transfer with a write error
  }
  c->result->body.append(data, n);
  return n;
}

// libcurl passes one whole header line per call, without a terminating zero, hence the explicit
// length. Every path returns n, because any other value would abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* c = static_cast<Collector*>(user);
  const size_t n = size * count;
  std::string line(data, n);
  // Each answer (a proxy's 407 before the real one, a 100 Continue) starts
  // anew: only the final answer's fields are kept.
  if (line == "\r\n" || line == "\n") {
    c->headers_complete = true;
    return n;
  }
  if (line.rfind("HTTP/", 0) == 0) {
    c->headers_complete = false;
    c->result->headers.clear();
    c->result->set_cookies.clear();
    return n;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return n;
  HeaderField field{Trim(line.substr(0, colon)), Trim(line.substr(colon + 1))};
  // Must come before the next push_back, which moves the field away. A cookie line ends up in both
  // lists.
  if (Lower(field.name) == "set-cookie") c->result->set_cookies.push_back(field.value);
  c->result->headers.push_back(std::move(field));
  return n;
}

// The collector is asked first: a body cut off by OnBody arrives as CURLE_WRITE_ERROR, which the
// switch would turn into kUnknown.
int UrlError(CURLcode code, const Collector& collector) {
  if (collector.too_large) return url_error::kTooLarge;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return url_error::kTimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return url_error::kCannotFindHost;
    case CURLE_COULDNT_CONNECT:
      return url_error::kCannotConnectToHost;
    case CURLE_URL_MALFORMAT:
      return url_error::kUnsupportedUrl;
    // The address was checked before: here the server answered in a form
    // that is not HTTP.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
      return url_error::kBadServerResponse;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
      return url_error::kCertificateUntrusted;
    // Here libcurl itself refused the answer by its size limit, so too_large may still be false.
    case CURLE_FILESIZE_EXCEEDED:
      return url_error::kTooLarge;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_OUT_OF_MEMORY:
      return url_error::kConnectionLost;
    default:
      return url_error::kUnknown;
  }
}

// Frees the handle and the header list on every return path. libcurl does not copy the list, so it
// has to live until the transfer is over.
struct Easy {
  CURL* handle = curl_easy_init();
  curl_slist* headers = nullptr;
  ~Easy() {
    curl_slist_free_all(headers);
    if (handle) curl_easy_cleanup(handle);
  }
};

}  // namespace

namespace detail {

// Concurrent first callers wait here until the one initialisation has finished; later calls cost
// next to nothing.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetSecureDefaults(CURL* h) {
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // A 3xx answer therefore reaches the caller of Post as an ordinary status, with its Location
  // among the headers.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate names the host being contacted.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl copies the path, so this local string may end with the function. When empty, libcurl's
  // default store stays in use.
  const std::string ca_file = DeploymentSetting(L"ca_file");
  if (!ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str());
}

}  // namespace detail

bool IsAllowedAddress(const std::string& url) {
  const auto parts = Split(url);
  if (!parts || parts->host.empty()) return false;
  if (parts->scheme == "https") return true;
  return parts->scheme == "http" && IsLoopbackHost(parts->host);
}

std::string HostOf(const std::string& url) {
  const auto parts = Split(url);
  return parts ? parts->host : std::string();
}

PostResult Post(const PostRequest& request) {
  PostResult result;
  if (!IsAllowedAddress(request.url)) {
    result.error = url_error::kUnsupportedUrl;
    result.error_text = "unsupported URL";
    return result;
  }
  detail::GlobalInit();
  Easy easy;
  if (!easy.handle) {
    result.error = url_error::kUnknown;
    result.error_text = "the transfer could not be set up";
    return result;
  }
  CURL* h = easy.handle;
  Collector collector{&result};
  for (const auto& field : request.headers) {
    // A value with a line break would smuggle in further fields.
    if (field.value.find_first_of("\r\n") != std::string::npos) continue;
    easy.headers = curl_slist_append(easy.headers, (field.name + ": " + field.value).c_str());
  }
  // libcurl adds these unless told not to; the caller's fields stand alone.
  easy.headers = curl_slist_append(easy.headers, "Accept:");
  // A name with nothing after the colon removes libcurl's own field. With Expect left in, a larger
  // body could wait for a 100 Continue before it is sent.
  easy.headers = curl_slist_append(easy.headers, "Expect:");

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  detail::SetSecureDefaults(h);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // libcurl keeps only this pointer, so the request's body must stay unchanged until the transfer
  // ends.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  // The explicit size lets a body with zero bytes go out whole; otherwise libcurl would measure it
  // with strlen.
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);
  // 2.5 seconds become 2500. A value such as 0.0004 would be cut to 0, which libcurl takes as no
  // time limit, so the floor is 1.
  const long timeout_ms = std::max(1L, static_cast<long>(request.timeout_seconds * kMillisecondsPerSecond));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswerBytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &collector);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &collector);
  // Proxies come from the environment, as libcurl reads it; credentials go
  // to a proxy that asks for them and never to the origin.
  if (request.proxy_user || request.proxy_password) {
    // If only one of the two was given, the other is sent as "". The temporaries may end with the
    // statement because libcurl copies these strings.
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, request.proxy_user.value_or("").c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, request.proxy_password.value_or("").c_str());
    curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
  }

  const CURLcode code = curl_easy_perform(h);
  // For https through a proxy, a 407 answers the CONNECT and shows up here; for plain http it is
  // the response code itself. Hence both are read.
  long connect_status = 0;
  curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connect_status);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  // Has to precede the check of code, since a tunnel refused with 407 also makes the transfer
  // fail. On this path error stays kNone and mime_type stays empty.
  if (connect_status == kProxyAuthenticationRequired || result.status == kProxyAuthenticationRequired ||
      result.status == kUnauthorized) {
    result.authentication_refused = true;
    return result;
  }
  if (code != CURLE_OK) {
    result.error = UrlError(code, collector);
    result.error_text = collector.too_large ? "resource exceeds maximum size" : curl_easy_strerror(code);
    // A partial body is dropped, while the status and any header fields received so far remain.
    result.body.clear();
    return result;
  }
  if (!collector.headers_complete) {
    // The connection closed inside the header fields.
    result.error = url_error::kConnectionLost;
    result.error_text = "the connection was lost";
    result.body.clear();
    return result;
  }
  // The string belongs to the handle: it is copied before the guard cleans up and must not be
  // freed here.
  char* type = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) {
    std::string t = type;
    // "text/html; charset=utf-8" gives "text/html". Without a semicolon, find returns npos and the
    // whole text is taken.
    result.mime_type = Trim(t.substr(0, t.find(';')));
  }
  return result;
}

bool Fetches(const std::string& url, double timeout_seconds) {
  if (!IsAllowedAddress(url)) return false;
  detail::GlobalInit();
  Easy easy;
  if (!easy.handle) return false;
  CURL* h = easy.handle;
  PostResult result;
  Collector collector{&result};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  detail::SetSecureDefaults(h);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  const long timeout_ms = std::max(1L, static_cast<long>(timeout_seconds * kMillisecondsPerSecond));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswerBytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &collector);
  // A 404 or a redirect with a body counts as success. A body over the limit does not, because
  // OnBody makes the transfer fail.
  return curl_easy_perform(h) == CURLE_OK && !result.body.empty();
}

std::string DeploymentSetting(const std::wstring& key) {
  try {
    const auto node = Settings::AppSettings()->Node(L"Deployment");
    if (!node->IsValueExists(key)) return {};
    return conv::w2a(node->ValueString(key));
  } catch (...) {
    // Any exception reads as "not set", so a transfer goes on with the default certificate store.
    return {};
  }
}

std::string StatusText(long status) {
  struct Phrase {
    long status;
    const char* text;
  };
  static constexpr Phrase kPhrases[] = {
      {400, "bad request"}, {401, "unauthorized"}, {402, "payment required"}, {403, "forbidden"},
      {404, "not found"}, {405, "method not allowed"}, {406, "unacceptable"},
      {407, "proxy authentication required"}, {408, "request timed out"}, {409, "conflict"},
      {410, "no longer exists"}, {411, "length required"}, {412, "precondition failed"},
      {413, "request too large"}, {414, "requested URL too long"}, {415, "unsupported media type"},
      {416, "requested range not satisfiable"}, {417, "expectation failed"}, {429, "too many requests"},
      {500, "internal server error"}, {501, "unimplemented"}, {502, "bad gateway"},
      {503, "service unavailable"}, {504, "gateway timed out"}, {505, "unsupported version"},
  };
  for (const auto& p : kPhrases) {
    if (p.status == status) return p.text;
  }
  // Statuses not in the table fall through to their class, the higher bound first because 5xx also
  // exceeds 400: 599 gives "server error", 418 "client error", 302 "no error".
  if (status >= kFirstServerError) return "server error";
  if (status >= kFirstClientError) return "client error";
  return "no error";
}

}  // namespace curl_lib
