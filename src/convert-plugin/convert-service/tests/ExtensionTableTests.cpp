// The table of convertible extensions as the conversion object fetches it
// from a loopback conversion server: once per object, the two queries, and
// the errors of an unreachable server or an incomplete answer.
#include <gtest/gtest.h>

#include <string>

#include "LoopbackServer.h"
#include "OnlineEnvironment.h"
#include "convert-service/ConvertServerAnswers.h"
#include "convert-service/ConvertService.h"
#include "online-services/ErrorMessages.h"
#include "online-services/Exception.h"
#include "service-common/service_object.h"

namespace {

using OnlineServicesNS::OnlineConvertServiceImpl;
using orlo_test::LoopbackServer;
using orlo_test::OnlineEnvironment;

constexpr int32_t kMissingObject = 2;
constexpr int32_t kBadParam = 3;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new OnlineEnvironment("convert-table"));

class ExtensionTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Started());
    OnlineEnvironment::SetDeployment(L"namespace_uri", "urn:orlo-test:services/");
  }
  // The service's endpoint on one of the server's tables.
  void UseTable(const std::string& table) {
    OnlineEnvironment::SetDeployment(L"convert_service", server_.Url("/convert/" + table));
  }
  size_t Fetches() const { return server_.Requests().size(); }

  LoopbackServer server_{OnlineEnvironment::Folder(), "convert"};
};

std::wstring Available(OnlineConvertServiceImpl& service, const wchar_t* to) {
  const wchar_t* out = reinterpret_cast<const wchar_t*>(1);
  service.GetAvailableExtensions(&out, to);
  return out ? std::wstring(out) : L"<null>";
}

bool IsAvailable(OnlineConvertServiceImpl& service, const wchar_t* from, const wchar_t* to) {
  bool out = true;
  service.IsAvailableExtension(from, to, &out);
  return out;
}

TEST_F(ExtensionTable, QueriesAnswerFromOneFetch) {
  UseTable("standard");
  OnlineConvertServiceImpl service;
  EXPECT_EQ(Available(service, L".PDF"), L".doc|.docx|.rtf");
  EXPECT_EQ(Available(service, L".doc"), L".pdf");
  EXPECT_EQ(Available(service, L".xls"), L"<null>");
  const struct {
    const wchar_t* from;
    const wchar_t* to;
    bool available;
  } cases[] = {{L".DOC", L".PDF", true}, {L".docx", L".pdf", true}, {L"doc", L".pdf", false},
               {L".pdf", L".doc", true}, {L".rtf", L".doc", false}, {L".doc", L"pdf", false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsAvailable(service, c.from, c.to), c.available) << static_cast<int>(c.available);
  EXPECT_EQ(Fetches(), 1u);

  const auto requests = server_.Requests();
  EXPECT_EQ(requests[0]["path"], "/convert/standard/app/ConvertService.asmx");
  EXPECT_NE(LoopbackServer::Header(requests[0], "Content-Type").find("application/soap+xml"), std::string::npos);

  // A new object fetches again.
  OnlineConvertServiceImpl other;
  EXPECT_TRUE(IsAvailable(other, L".rtf", L".pdf"));
  EXPECT_EQ(Fetches(), 2u);
}

TEST_F(ExtensionTable, EmptyExtensionsAskNobody) {
  UseTable("standard");
  OnlineConvertServiceImpl service;
  EXPECT_EQ(Available(service, L""), L"<null>");
  EXPECT_FALSE(IsAvailable(service, L"", L".pdf"));
  EXPECT_FALSE(IsAvailable(service, L".doc", L""));
  EXPECT_FALSE(IsAvailable(service, nullptr, L".pdf"));
  EXPECT_EQ(Fetches(), 0u);
  try {
    service.GetAvailableExtensions(nullptr, L".pdf");
    ADD_FAILURE() << "a null out-pointer was taken";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), kBadParam);
    EXPECT_EQ(e.GetMessage(), L"Bad param");
  }
}

TEST_F(ExtensionTable, TablesOfTheServer) {
  {
    UseTable("second");
    OnlineConvertServiceImpl service;
    EXPECT_EQ(Available(service, L".pdf"), L".xls");
  }
  {
    UseTable("single");
    OnlineConvertServiceImpl service;
    EXPECT_EQ(Available(service, L".pdf"), L".doc");
  }
  {
    UseTable("many");
    OnlineConvertServiceImpl service;
    EXPECT_EQ(Available(service, L".pdf"), L".e0");
    EXPECT_TRUE(IsAvailable(service, L".e9999", L".pdf"));
  }
  // A refusal is kept: later queries do not ask again.
  UseTable("refused");
  const size_t before = Fetches();
  OnlineConvertServiceImpl service;
  EXPECT_EQ(Available(service, L".pdf"), L"<null>");
  EXPECT_FALSE(IsAvailable(service, L".doc", L".pdf"));
  ASSERT_NE(service.ExtensionSettings(), nullptr);
  EXPECT_FALSE(service.ExtensionSettings()->result);
  EXPECT_EQ(service.ExtensionSettings()->resultCode, 4);
  EXPECT_EQ(Fetches(), before + 1);
}

TEST_F(ExtensionTable, FailuresOfTheFetch) {
  {
    UseTable("no-data");
    OnlineConvertServiceImpl service;
    try {
      Available(service, L".pdf");
      ADD_FAILURE() << "an answer without data was taken";
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetCode(), kMissingObject);
      EXPECT_EQ(e.GetMessage(), L"Not initialized");
      EXPECT_EQ(e.GetFunction(), "_GetConvertExtensionSettings");
    }
    // Nothing was kept: the next query asks again.
    const size_t before = Fetches();
    EXPECT_THROW(IsAvailable(service, L".doc", L".pdf"), ServiceObjectException);
    EXPECT_EQ(Fetches(), before + 1);
  }
  {
    UseTable("broken");
    OnlineConvertServiceImpl service;
    EXPECT_THROW(Available(service, L".pdf"), online_services::ConnectionException);
    UseTable("no-result");
    EXPECT_THROW(Available(service, L".pdf"), online_services::ConnectionException);
    UseTable("bad-size");
    EXPECT_THROW(Available(service, L".pdf"), std::invalid_argument);
    UseTable("huge-size");
    EXPECT_THROW(Available(service, L".pdf"), std::invalid_argument);
    UseTable("negative-size");
    EXPECT_THROW(Available(service, L".pdf"), std::invalid_argument);
    EXPECT_EQ(service.ExtensionSettings(), nullptr);
  }
  {
    OnlineEnvironment::SetDeployment(L"convert_service", "");
    OnlineConvertServiceImpl service;
    try {
      Available(service, L".pdf");
      ADD_FAILURE() << "an unconfigured service was asked";
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetCode(), kMissingObject);
    }
  }
}

TEST_F(ExtensionTable, UnreachableServerGivesTheConnectionText) {
  const int closedPort = orlo_test::ClosedLoopbackPort();
  OnlineEnvironment::SetDeployment(L"convert_service", "http://127.0.0.1:" + std::to_string(closedPort));
  OnlineConvertServiceImpl service;
  try {
    bool out = true;
    service.IsAvailableExtension(L".doc", L".pdf", &out);
    ADD_FAILURE() << "a closed port answered";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), OnlineServicesNS::ConvertResult::kConversionFailed);
    EXPECT_EQ(e.GetMessage(), OnlineServicesNS::ErrorMessages::connection_failed());
  }
}

}  // namespace
