// The transfer's address rule, its status texts and its reading of the
// deployment settings; transfers themselves are tested through the SOAP
// bindings against a loopback server.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "OnlineEnvironment.h"
#include "curl-lib/Transfer.h"

namespace {

// Registered while the program's globals are set up, so before any test runs; the constant is
// there only to make that call. GoogleTest owns and deletes the environment.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new orlo_test::OnlineEnvironment("curl-lib-tests"));

// RTLD_NOLOAD makes dlopen report only a library already in the process, so asking does not load
// it.
bool CurlLoaded() { return dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD) != nullptr; }

// First in the file: a test run before it in the same process may have
// opened the library already.
TEST(Transfer, TheCurlLibraryComesWithTheFirstAddressLookedAt) {
  EXPECT_FALSE(CurlLoaded());
  EXPECT_EQ(curl_lib::StatusText(404), "not found");
  EXPECT_FALSE(CurlLoaded());
  EXPECT_TRUE(curl_lib::IsAllowedAddress("https://api.example.invalid/x"));
  EXPECT_TRUE(CurlLoaded());
}

TEST(Transfer, HttpsAnywherePlainHttpOnlyToLoopback) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://api.example.invalid/app/x.asmx", true}, {"HTTPS://Example.invalid/", true},
      {"http://127.0.0.1:8080/x", true},                {"http://127.1.2.3/x", true},
      {"http://localhost/x", true},                     {"http://[::1]:9/x", true},
      {"http://example.invalid/", false},               {"http://10.0.0.1/x", false},
      {"http://127.0.0.1.example.invalid/x", false},    {"http://2130706433/x", true},
      {"ftp://127.0.0.1/x", false},                     {"file:///etc/passwd", false},
      {"", false},                                      {"not an address", false},
  };
  for (const Case& c : cases) EXPECT_EQ(curl_lib::IsAllowedAddress(c.url), c.allowed) << c.url;
  EXPECT_EQ(curl_lib::HostOf("https://Api.Example.invalid:8443/x"), "api.example.invalid");
}

TEST(Transfer, RefusedAddressesSendNothing) {
  curl_lib::PostRequest request;
  request.url = "http://example.invalid/";
  request.body = "x";
  const auto result = curl_lib::Post(request);
  // A refusal comes back in the result, not as an exception, and the status stays 0 because no
  // response was read.
  EXPECT_EQ(result.error, curl_lib::url_error::kUnsupportedUrl);
  EXPECT_EQ(result.status, 0);
}

TEST(Transfer, StatusTextsInLowerCase) {
  EXPECT_EQ(curl_lib::StatusText(404), "not found");
  EXPECT_EQ(curl_lib::StatusText(500), "internal server error");
  // 599 and 418 expect the general text of their hundred, unlike 404 and 500, which have texts of
  // their own.
  EXPECT_EQ(curl_lib::StatusText(599), "server error");
  EXPECT_EQ(curl_lib::StatusText(418), "client error");
}

TEST(Transfer, DeploymentSettingsAreReadFromTheApplicationScope) {
  // Read once before the setting is made: a value remembered from this call would fail the second
  // check.
  EXPECT_EQ(curl_lib::DeploymentSetting(L"ca_file"), "");
  orlo_test::OnlineEnvironment::SetDeployment(L"ca_file", "/some/ca.pem");
  EXPECT_EQ(curl_lib::DeploymentSetting(L"ca_file"), "/some/ca.pem");
}

}  // namespace
