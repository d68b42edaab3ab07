// The online-services exceptions as their handlers meet them, and the
// connection-failure text without a translation.
#include <gtest/gtest.h>

#include <functional>

#include "LocaleBundle.h"
#include "online-services/ErrorMessages.h"
#include "online-services/Exception.h"
#include "support-proxy/locale/Translate.h"

using online_services::ApiException;
using online_services::ConnectionException;
using online_services::ServiceResponseException;

namespace {

TEST(OnlineServicesException, FieldsComeBackAsGiven) {
  const ConnectionException connection(ConnectionException::Transport, 7, L"no route", "Download.cpp", 42);
  EXPECT_STREQ(connection.what(), "Connection exception");
  EXPECT_EQ(connection.GetError(), 7);
  EXPECT_EQ(connection.GetErrorType(), ConnectionException::Transport);
  EXPECT_EQ(connection.GetErrorMessage(), L"no route");
  EXPECT_EQ(connection.File(), "Download.cpp");
  EXPECT_EQ(connection.Line(), 42);

  // A null file name must read back as an empty string; the Api case below checks the same for an
  // empty one.
  const ConnectionException response(ConnectionException::Response, 0, L"Node", nullptr, 3);
  EXPECT_EQ(response.GetErrorType(), ConnectionException::Response);
  EXPECT_EQ(response.File(), "");

  const ApiException api(ApiException::Request, 7, L"too big", "", 9);
  EXPECT_STREQ(api.what(), "Api exception");
  EXPECT_EQ(api.GetErrorType(), ApiException::Request);
  EXPECT_EQ(api.GetError(), 7);
  EXPECT_EQ(api.File(), "");
  // System is 0 and Request is 2, so both enumerators are checked to show that the type is stored
  // and not a constant.
  EXPECT_EQ(ApiException(ApiException::System, 5, L"", "f", 1).GetErrorType(), ApiException::System);

  // A negative code must keep its sign on the way through.
  const ServiceResponseException service(-3, L"rejected", "Upload.cpp", 11);
  EXPECT_STREQ(service.what(), "Service response exception");
  EXPECT_EQ(service.GetError(), -3);
  EXPECT_EQ(service.GetErrorMessage(), L"rejected");
  EXPECT_EQ(service.Line(), 11);
}

TEST(OnlineServicesException, OneHandlerCatchesTheFamily) {
  // The three derived types share a handler through their common base. __FILE__ and __LINE__
  // expand inside each lambda, so the location recorded is that of the throw in this test.
  const std::function<void()> throwers[] = {
      [] { throw ConnectionException(ConnectionException::Transport, 1, L"", __FILE__, __LINE__); },
      [] { throw ApiException(ApiException::Request, 2, L"", __FILE__, __LINE__); },
      [] { throw ServiceResponseException(3, L"", __FILE__, __LINE__); },
  };
  for (const auto& thrower : throwers) {
    // Without this flag a thrower that returned normally would skip the handler with its checks,
    // and the loop would pass unnoticed.
    bool caught = false;
    try {
      thrower();
    } catch (const online_services::Exception& e) {
      caught = true;
      // __FILE__ may carry a directory before the name, depending on how the compiler was called,
      // so the name is searched for and not compared whole.
      EXPECT_NE(e.File().find("ExceptionTests.cpp"), std::string::npos);
      EXPECT_GT(e.Line(), 0);
    }
    EXPECT_TRUE(caught);
  }
  bool caught = false;
  try {
    // The base class can be thrown by itself, and a handler that knows nothing but std::exception
    // still gets its text.
    throw online_services::Exception("plain", "f", 1);
  } catch (const std::exception& e) {
    caught = true;
    EXPECT_STREQ(e.what(), "plain");
  }
  EXPECT_TRUE(caught);
  try {
    // Index 1 is the ApiException thrower; what() is virtual, so the text survives being caught as
    // std::exception.
    throwers[1]();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Api exception");
  }
}

TEST(OnlineServicesErrorMessages, EnglishTextWithoutATranslation) {
  // Each hint adds a newline, a hyphen, its text and a full stop, so the heading and three hints
  // make four lines with no newline at the end.
  EXPECT_EQ(OnlineServicesNS::ErrorMessages::connection_failed(),
            L"We are unable to establish connection with the Orlo PDF Online, please try the following:\n"
            L"-Check your Internet connection.\n"
            L"-Verify your proxy server settings.\n"
            L"-Check your security settings to make sure the connection is not blocked by your firewall.");
}

TEST(OnlineServicesErrorMessages, TranslatedLinesInTheSameLayout) {
  // Outside the child the test hands itself over to the bundle and returns; the checks below run
  // in the child, with a German locale present.
  if (!locale_bundle::InChild()) return locale_bundle::RunCurrentTestInBundle({{"de", "de", "de"}});
  // The next line dereferences the holder twice, so an empty one has to end the test here.
  ASSERT_TRUE(*localization::translate_impl::LocaleHolder::Instance());
  // The locale must be set before the text is requested, since connection_failed translates anew
  // on each call and keeps no earlier result.
  ASSERT_EQ((*localization::translate_impl::LocaleHolder::Instance())->SetCurrentLocale("de", nullptr), 0);
  // Texts the catalogue lacks stay English.
  EXPECT_EQ(OnlineServicesNS::ErrorMessages::connection_failed(),
            L"Keine Verbindung mit Orlo PDF Online, bitte pr\u00fcfen Sie:\n"
            L"-Ihre Internetverbindung.\n"
            L"-Verify your proxy server settings.\n"
            L"-Check your security settings to make sure the connection is not blocked by your firewall.");
}

}  // namespace
