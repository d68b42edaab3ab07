// One HTTP transfer set-up for every online call: a POST of an in-memory
// body with ordered header fields and a total time-out, answered in memory.
// Certificates are verified against the system's store, or the file that the
// application setting "Deployment"/"ca_file" names; proxies come from the
// environment (https_proxy, http_proxy, no_proxy). Failures carry the error
// numbers of the URL loading system that callers compare against.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace curl_lib {

// The URL loading system's error domain and the numbers used here.
inline constexpr const char* kUrlErrorDomain = "NSURLErrorDomain";
namespace url_error {
inline constexpr int kNone = 0;
inline constexpr int kUnknown = -1;
inline constexpr int kTimedOut = -1001;
inline constexpr int kUnsupportedUrl = -1002;  // refused before anything was sent
inline constexpr int kCannotFindHost = -1003;
inline constexpr int kCannotConnectToHost = -1004;
inline constexpr int kConnectionLost = -1005;
inline constexpr int kBadServerResponse = -1011;
inline constexpr int kTooLarge = -1103;
inline constexpr int kCertificateUntrusted = -1202;
}  // namespace url_error

// The largest answer body kept in memory.
inline constexpr size_t kMaxAnswerBytes = size_t{16} << 20;

struct HeaderField {
  std::string name;
  std::string value;
};

struct PostRequest {
  std::string url;
  std::vector<HeaderField> headers;  // sent in this order
  std::string body;
  double timeout_seconds = 10.0;     // the whole transfer
  // Given only to a proxy that asks (407), never to the origin server.
  std::optional<std::string> proxy_user;
  std::optional<std::string> proxy_password;
};

struct PostResult {
  int error = url_error::kNone;  // kNone when an answer was received
  std::string error_text;
  long status = 0;
  std::string mime_type;  // the Content-Type without parameters
  std::vector<HeaderField> headers;      // of the final answer, in order
  std::vector<std::string> set_cookies;  // the values of its Set-Cookie lines
  std::string body;
  // The final answer asked for credentials: an origin's 401, or a proxy's
  // 407 after the credentials were offered once.
  bool authentication_refused = false;
};

// Whether an address may be used: https to any host, plain http only to a
// loopback address.
bool IsAllowedAddress(const std::string& url);

// The host part of an address ("" when it has none).
std::string HostOf(const std::string& url);

// Sends the request on the calling thread and waits for the answer.
PostResult Post(const PostRequest& request);

// Whether a plain GET of the address, under the same rules, brings back at
// least one byte of an answer (whatever its status).
bool Fetches(const std::string& url, double timeout_seconds);

// A value of the application settings node "Deployment"; "" when it is not
// set or the settings cannot be read.
std::string DeploymentSetting(const std::wstring& key);

// The reason phrase of an HTTP status in lower case ("not found").
std::string StatusText(long status);

}  // namespace curl_lib
