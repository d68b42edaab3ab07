// The user service's bindings against a loopback server of the test's own:
// envelopes, header fields, answers of every kind, transport failures, TLS,
// proxies, cookies, logging and the 15 operations against the server's store.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "LoopbackServer.h"
#include "OnlineEnvironment.h"
#include "RunTool.h"
#include "main-queue/MainQueue.h"
#include "soap-client/ValueCoding.h"
#include "user-service/UserService.h"

namespace {

using orlo_test::LoopbackServer;
using orlo_test::OnlineEnvironment;

// Ends in a slash because the SOAPAction is this text with the operation's name directly after it.
constexpr const char* kNamespace = "urn:orlo-test:services/";
// The domain of failures below HTTP. The codes expected with it are the URL loading system's:
// -1001 for a timeout, -1004 for a refused connection, -1005 for a lost one.
constexpr const char* kUrlDomain = "NSURLErrorDomain";

// GoogleTest takes ownership of the environment, so nothing here deletes it. The initialiser of
// this constant registers it before main runs, in time for RUN_ALL_TESTS to set it up.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new OnlineEnvironment("user-service-binding"));

// A binding on the server's scenario, the namespace registered through the
// settings as a deployment has it.
std::shared_ptr<UserServiceApiSoapBinding> BindingOn(const LoopbackServer& server, const std::string& scenario,
                                                     const std::string& scheme = "http") {
  // The setting has to come before Register, which reads it and answers false without it. Tests
  // repeat both steps; the URI is the same each time, so it does not matter that the first
  // registration stays.
  OnlineEnvironment::SetDeployment(L"namespace_uri", kNamespace);
  EXPECT_TRUE(UserServiceApiSvc::Register());
  // The scenario is the first part of the path, as in "/answer11" followed by the service's path,
  // and selects the server's answer. Tests that change the address use "/answer11/x" in the same
  // way.
  return std::make_shared<UserServiceApiSoapBinding>(server.Url("/" + scenario + UserServiceApiSvc::kPath, scheme));
}

// The request used wherever the operation itself does not matter. The request owns its data
// record, and is shared because the binding's methods take a shared pointer.
std::shared_ptr<UserServiceApiSvc_IsUniqueStruct> IsUnique(const std::string& login) {
  auto data = std::make_unique<UserServiceApiSvc_IsUniqueDataStruct>();
  data->SetLogin(login);
  auto request = std::make_shared<UserServiceApiSvc_IsUniqueStruct>();
  request->Setdata(std::move(data));
  return request;
}

// Returns a pointer into r, so the response must outlive its use; a temporary response lasts to
// the end of the full expression. Null stands for three cases: no body parts, a first part of
// another kind such as a fault, or a response element without a result.
const UserServiceApiSvc_BaseDataResponse* IsUniqueResult(const soap::Response& r) {
  if (!r.bodyParts || r.bodyParts->empty()) return nullptr;
  const auto* response = r.bodyParts->front().As<UserServiceApiSvc_IsUniqueStructResponse>();
  return response ? response->IsUniqueStructResult() : nullptr;
}

// The ASSERT leaves this helper, not the test that called it, and guards the dereferences below.
// An empty description means the text is not compared, which the transport tests use. An error
// also means that there are no body parts.
void ExpectError(const soap::Response& r, const std::string& domain, long code, const std::string& description = {}) {
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->domain, domain);
  EXPECT_EQ(r.error->code, code);
  if (!description.empty()) {
    EXPECT_EQ(r.error->description, description);
  }
  EXPECT_FALSE(r.bodyParts);
}

int ClosedPort() { return orlo_test::ClosedLoopbackPort(); }


// Adds the settings one at a time: null with neither, null with the address alone, a binding once
// both are there. Each step relies on the one before it.
TEST(UserServiceBinding, NoBindingUntilTheDeploymentNamesTheService) {
  EXPECT_EQ(UserServiceApiSvc::NewUserServiceApiSoapBinding(), nullptr);
  OnlineEnvironment::SetDeployment(L"user_service", "https://api.example.invalid/");
  EXPECT_EQ(UserServiceApiSvc::NewUserServiceApiSoapBinding(), nullptr);  // no namespace yet
  OnlineEnvironment::SetDeployment(L"namespace_uri", kNamespace);
  auto binding = UserServiceApiSvc::NewUserServiceApiSoapBinding();
  ASSERT_NE(binding, nullptr);
  EXPECT_EQ(binding->address(), "https://api.example.invalid/app/userserviceapi.asmx");
  // The state of a new binding: ten seconds, logging off, and cookies() unset, which is not the
  // same as an empty list.
  EXPECT_EQ(binding->defaultTimeout(), 10.0);
  EXPECT_FALSE(binding->cookies());
  EXPECT_FALSE(binding->logXMLInOut());
  auto second = UserServiceApiSvc::NewUserServiceApiSoap12Binding();
  ASSERT_NE(second, nullptr);
  // An error domain is the binding's name followed by "Response" and then "HTTP" or "XML".
  EXPECT_EQ(second->HttpDomain(), "UserServiceApiSoap12BindingResponseHTTP");
  EXPECT_EQ(binding->XmlDomain(), "UserServiceApiSoapBindingResponseXML");
}

TEST(UserServiceBinding, EnvelopesAreWrittenByteForByte) {
  LoopbackServer server(OnlineEnvironment::Folder(), "envelope");
  ASSERT_TRUE(server.Started());
  auto binding = BindingOn(server, "answer11");
  // Stops before the closing bracket so that both forms can be built from it: ">" and a body, or
  // "/>" for an envelope without children.
  const std::string head =
      "<?xml version=\"1.0\"?>\n"
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:UserServiceApiSvc=\"urn:orlo-test:services/\" "
      "xsl:version=\"1.0\"";
  // Compared byte for byte, so the indent of two spaces per level and the final newline count as
  // well.
  const std::string with_body = head +
                                ">\n  <soap:Body>\n    <UserServiceApiSvc:IsUniqueStruct>\n"
                                "      <UserServiceApiSvc:data>\n"
                                "        <UserServiceApiSvc:Login>a@b.c</UserServiceApiSvc:Login>\n"
                                "      </UserServiceApiSvc:data>\n    </UserServiceApiSvc:IsUniqueStruct>\n"
                                "  </soap:Body>\n</soap:Envelope>\n";
  EXPECT_EQ(binding->Envelope({}, {{"IsUniqueStruct", IsUnique("a@b.c")}}), with_body);
  EXPECT_EQ(binding->Envelope({}, {}), head + "/>\n");

  // What the server receives is that envelope; without a request object,
  // an envelope with neither Header nor Body. xmllint accepts both.
  ASSERT_FALSE(binding->IsUniqueStruct(IsUnique("a@b.c")).error);
  // A null request is sent too: the call succeeds, and the server sees the self-closed envelope.
  ASSERT_FALSE(binding->IsUniqueStruct(nullptr).error);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["body"], with_body);
  EXPECT_EQ(requests[1]["body"], head + "/>\n");
  // Checks that a second XML tool finds the received bytes well-formed. The temporary ofstream is
  // destroyed at the end of its statement, so the file is flushed and closed before xmllint opens
  // it.
  for (size_t i = 0; i < requests.size(); ++i) {
    const std::string file = (OnlineEnvironment::Folder() / ("envelope" + std::to_string(i) + ".xml")).string();
    std::ofstream(file) << std::string(requests[i]["body"]);
    const auto lint = orlo_test::RunTool("xmllint --noout '" + file + "'");
    EXPECT_EQ(lint.status, 0) << lint.output;
  }
}

TEST(UserServiceBinding, TheServerReceivesThePostWithItsHeaderFields) {
  LoopbackServer server(OnlineEnvironment::Folder(), "headers");
  ASSERT_TRUE(server.Started());
  auto binding = BindingOn(server, "store");
  // Characters of two and three bytes in UTF-8, then two that XML has to escape: seven bytes in
  // all for four characters.
  const std::string login = "\xC3\xA9\xE2\x82\xAC&<";  // é€&<
  ASSERT_FALSE(binding->IsUniqueStruct(IsUnique(login)).error);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r["method"], "POST");
  EXPECT_EQ(LoopbackServer::Header(r, "SOAPAction"), std::string(kNamespace) + "IsUniqueStruct");
  EXPECT_EQ(LoopbackServer::Header(r, "Content-Type"), "text/xml; charset=utf-8");
  // The server counted body_bytes itself, so this compares the announced length with what arrived.
  EXPECT_EQ(LoopbackServer::Header(r, "Content-Length"), std::to_string(int(r["body_bytes"])));
  EXPECT_EQ(LoopbackServer::Header(r, "Host"), "127.0.0.1");
  // rfind with position 0 tests for a prefix; the version after the slash is left open.
  EXPECT_EQ(LoopbackServer::Header(r, "User-Agent").rfind("OrloPDF/", 0), 0u);
  EXPECT_FALSE(LoopbackServer::HasHeader(r, "Cookie"));
  const std::string body = r["body"];
  // The writer's dump carries no encoding, so it writes characters beyond
  // ASCII as references; the length counts the bytes sent.
  EXPECT_NE(body.find("<UserServiceApiSvc:Login>&#xE9;&#x20AC;&amp;&lt;</UserServiceApiSvc:Login>"),
            std::string::npos);
  // The store reads the login back unchanged: once the account exists under
  // it, the same login is no longer unique.
  auto data = std::make_unique<UserServiceApiSvc_CreateUserDataStruct>();
  data->SetLogin(login);
  data->SetPassword("pw");
  auto create = std::make_shared<UserServiceApiSvc_CreateUserStruct>();
  create->Setdata(std::move(data));
  ASSERT_FALSE(binding->CreateUserStruct(create).error);
  // Result() is an optional, so a missing value would equal neither true nor false and fail here
  // too. The next line drops the last character and expects a free login, which shows that the
  // store compares the whole text.
  EXPECT_EQ(IsUniqueResult(binding->IsUniqueStruct(IsUnique(login)))->Result(), false);
  EXPECT_EQ(IsUniqueResult(binding->IsUniqueStruct(IsUnique("\xC3\xA9\xE2\x82\xAC&")))->Result(), true);
}

TEST(UserServiceBinding, AnswersOfEveryKind) {
  LoopbackServer server(OnlineEnvironment::Folder(), "answers");
  ASSERT_TRUE(server.Started());
  const std::string http = "UserServiceApiSoapBindingResponseHTTP";
  const std::string xml = "UserServiceApiSoapBindingResponseXML";

  // Code 1 marks an answer that came but could not be used, under the HTTP domain for its MIME
  // type and under the XML domain for its content. An HTTP failure such as 404 uses the status as
  // the code.
  ExpectError(BindingOn(server, "html")->IsUniqueStruct(IsUnique("x")), http, 1,
              "Unexpected response MIME type to SOAP call:text/html");
  ExpectError(BindingOn(server, "notfound")->IsUniqueStruct(IsUnique("x")), http, 404, "not found");
  // The counterpart comes further down: the 1.1 form refuses the MIME type of 1.2, and the 1.2
  // form refuses text/xml.
  ExpectError(BindingOn(server, "answer12")->IsUniqueStruct(IsUnique("x")), http, 1,
              "Unexpected response MIME type to SOAP call:application/soap+xml");
  ExpectError(BindingOn(server, "malformed")->IsUniqueStruct(IsUnique("x")), xml, 1,
              "Errors while parsing returned XML");
  // A 302 elsewhere is not followed: it meets the MIME rule.
  const size_t before_redirect = server.Requests().size();
  ExpectError(BindingOn(server, "redirect")->IsUniqueStruct(IsUnique("x")), http, 1,
              "Unexpected response MIME type to SOAP call:text/html");
  // Exactly one more request: the redirect itself, with no second one to this server after it.
  EXPECT_EQ(server.Requests().size(), before_redirect + 1);

  // Status 500 with a SOAP 1.1 Fault: no error, one fault record.
  auto fault = BindingOn(server, "fault11")->IsUniqueStruct(IsUnique("x"));
  // A fault is not an error of the call. A caller who checks error alone would miss it and then
  // get null from As, so the part's fault has to be looked at as well.
  EXPECT_FALSE(fault.error);
  ASSERT_TRUE(fault.bodyParts);
  ASSERT_EQ(fault.bodyParts->size(), 1u);
  ASSERT_TRUE(fault.bodyParts->front().fault);
  EXPECT_EQ(fault.bodyParts->front().As<UserServiceApiSvc_IsUniqueStructResponse>(), nullptr);
  EXPECT_EQ(fault.bodyParts->front().fault->code, "soap:Server");
  EXPECT_EQ(fault.bodyParts->front().fault->reason, "Server was unable to process request.");
  EXPECT_EQ(fault.bodyParts->front().fault->actor, "urn:actor");
  EXPECT_EQ(fault.bodyParts->front().fault->detail, "the detail");

  // The second binding speaks the same form; a 1.2 Fault read by a binding
  // that accepted its MIME type (only the wire form differs) gives 1.2's texts.
  EXPECT_FALSE(std::make_shared<UserServiceApiSoap12Binding>(server.Url("/answer11/x"))->IsUniqueStruct(IsUnique("x")).error);
  // The description holds the registry's address, and static storage lets both outlive the binding
  // made from them.
  static soap::ServiceTypes& types = UserServiceApiSvcTypes;
  static const soap::BindingDescription soap12{"TestSoap12Binding", &soap::kSoap12, &types};
  // The base class has no methods per operation, so the call below passes the operation's spec
  // itself.
  auto binding12 = std::make_shared<soap::Binding>(soap12, server.Url("/fault12/x"));
  auto fault12 = binding12->Call(UserServiceOperation_IsUniqueStruct(), IsUnique("x"));
  EXPECT_FALSE(fault12.error);
  ASSERT_TRUE(fault12.bodyParts && fault12.bodyParts->size() == 1 && fault12.bodyParts->front().fault);
  EXPECT_EQ(fault12.bodyParts->front().fault->code, "soap:Receiver");
  EXPECT_EQ(fault12.bodyParts->front().fault->reason, "Cannot convert");
  EXPECT_EQ(fault12.bodyParts->front().fault->actor, "urn:node");
  EXPECT_EQ(fault12.bodyParts->front().fault->detail, "more");
  // The address can change between calls, so one binding serves both scenarios.
  binding12->setAddress(server.Url("/answer11/x"));
  ExpectError(binding12->Call(UserServiceOperation_IsUniqueStruct(), IsUnique("x")), "TestSoap12BindingResponseHTTP", 1,
              "Unexpected response MIME type to SOAP call:text/xml");
  // The 1.2 form sends its own content type, and the action in SOAPAction
  // alone, unquoted.
  const auto last = server.Requests().back();
  EXPECT_EQ(LoopbackServer::Header(last, "Content-Type"), "application/soap+xml; charset=utf-8");
  EXPECT_EQ(LoopbackServer::Header(last, "SOAPAction"), std::string(kNamespace) + "IsUniqueStruct");
  EXPECT_NE(std::string(last["body"]).find("xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\""),
            std::string::npos);

  // An empty body: neither parts nor error; no Body: no parts.
  auto empty = BindingOn(server, "empty")->IsUniqueStruct(IsUnique("x"));
  EXPECT_FALSE(empty.error);
  // Here bodyParts is unset rather than empty, and error is unset as well. Code that reads an
  // answer has to check the parts even when there is no error.
  EXPECT_FALSE(empty.bodyParts);
  auto nobody = BindingOn(server, "nobody")->IsUniqueStruct(IsUnique("x"));
  EXPECT_FALSE(nobody.error);
  EXPECT_FALSE(nobody.bodyParts);

  // White space, comments and instructions skipped; the response element in
  // any namespace or none; only a Fault under the Body's prefix is read.
  auto mixed = BindingOn(server, "mixed")->IsUniqueStruct(IsUnique("x"));
  EXPECT_FALSE(mixed.error);
  ASSERT_TRUE(mixed.bodyParts);
  // The parts keep the order of the body: a response, a fault, then a second response, whose
  // ResultCode is 7. IsUniqueResult reads the first one.
  ASSERT_EQ(mixed.bodyParts->size(), 3u);
  EXPECT_EQ(IsUniqueResult(mixed)->ResultInfo(), "fine");
  ASSERT_TRUE((*mixed.bodyParts)[1].fault);
  EXPECT_EQ((*mixed.bodyParts)[1].fault->reason, "same prefix");
  EXPECT_EQ((*mixed.bodyParts)[2].As<UserServiceApiSvc_IsUniqueStructResponse>()->IsUniqueStructResult()->ResultCode(), 7);
}

TEST(UserServiceBinding, ABindingNoSharedPointerOwnsCallsToo) {
  LoopbackServer server(OnlineEnvironment::Folder(), "unowned");
  ASSERT_TRUE(server.Started());
  // Called for its side effect, the registration of the namespace; the binding it returns is
  // dropped.
  BindingOn(server, "answer11");
  // Lives on the stack, so no shared pointer exists that a call could hold on to. The blocking
  // call has to manage without one.
  UserServiceApiSoapBinding binding(server.Url("/answer11/x"));
  EXPECT_EQ(IsUniqueResult(binding.IsUniqueStruct(IsUnique("x")))->ResultInfo(), "fine");
}

TEST(UserServiceBinding, TransportFailuresCarryTheUrlLoadingNumbers) {
  LoopbackServer server(OnlineEnvironment::Folder(), "transport");
  ASSERT_TRUE(server.Started());
  auto stall = BindingOn(server, "stall");
  // Far below the default of ten seconds. The limit of two seconds on the elapsed time then shows
  // that this value was used, with room for a slow machine.
  stall->setDefaultTimeout(0.3);
  const auto start = std::chrono::steady_clock::now();
  ExpectError(stall->IsUniqueStruct(IsUnique("x")), kUrlDomain, -1001);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  ExpectError(BindingOn(server, "truncated")->IsUniqueStruct(IsUnique("x")), kUrlDomain, -1005);
  {
    SCOPED_TRACE("close mid-header");
    ExpectError(BindingOn(server, "half-header")->IsUniqueStruct(IsUnique("x")), kUrlDomain, -1005);
  }
  // Nothing listens on this port, so the connection is refused before any HTTP takes place.
  auto closed = std::make_shared<UserServiceApiSoapBinding>("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x");
  ExpectError(closed->IsUniqueStruct(IsUnique("x")), kUrlDomain, -1004);
  // The peer answers, but not with a usable status line: -1011, a bad server response, as opposed
  // to a lost connection.
  ExpectError(BindingOn(server, "garbage-status")->IsUniqueStruct(IsUnique("x")), kUrlDomain, -1011);
}

// The peak of the process's resident memory while f runs, above what was
// resident before.
long PeakGrowthKiB(const std::function<void()>& f) {
  // Reads one figure from the process's status file. For a line such as "VmRSS:   1234 kB" it cuts
  // the name off, and stol skips the blanks and stops at the unit, giving 1234. A missing line
  // gives 0.
  auto field = [](const char* name) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::strlen(name)));
    return 0L;
  };
  // Writing 5 to clear_refs makes Linux reset the peak VmHWM to the present size. Without it, a
  // higher peak from an earlier test would count as growth. The reset and the VmRSS reading have
  // to come before f, and the stream closes at the end of the statement, so the reset is done by
  // then.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = field("VmRSS:");
  f();
  return field("VmHWM:") - before;
}

TEST(UserServiceBinding, AnswersPastTheCapEndTheCall) {
  LoopbackServer server(OnlineEnvironment::Folder(), "big");
  ASSERT_TRUE(server.Started());
  // Allows 64 MiB of growth, counted in KiB like the figures of the status file.
  constexpr long kLimitKiB = 64 * 1024;
  for (const char* scenario : {"big", "big-chunked"}) {
    SCOPED_TRACE(scenario);
    auto binding = BindingOn(server, scenario);
    soap::Response r;
    // The response is assigned through the capture, so that the measured part is the call alone
    // and the error can be checked afterwards.
    const long growth = PeakGrowthKiB([&] { r = binding->IsUniqueStruct(IsUnique("x")); });
    // The URL loading system's -1103: the data exceeds the maximum length.
    ExpectError(r, kUrlDomain, -1103);
    EXPECT_LT(growth, kLimitKiB);
  }
}

TEST(UserServiceBinding, HostileAnswersFailCleanly) {
  LoopbackServer server(OnlineEnvironment::Folder(), "hostile");
  ASSERT_TRUE(server.Started());
  // These bodies all end in the same parse error, whatever is wrong in them. The time limit is
  // part of the test: a body that is refused only after long work fails it.
  for (const char* scenario : {"laughs", "external", "deep", "nul", "invalid-utf8"}) {
    SCOPED_TRACE(scenario);
    const auto start = std::chrono::steady_clock::now();
    ExpectError(BindingOn(server, scenario)->IsUniqueStruct(IsUnique("x")), "UserServiceApiSoapBindingResponseXML", 1,
                "Errors while parsing returned XML");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  auto many = BindingOn(server, "many")->IsUniqueStruct(IsUnique("x"));
  ASSERT_FALSE(many.error);
  ASSERT_EQ(many.bodyParts->size(), 1u);
  EXPECT_EQ(IsUniqueResult(many)->ResultCode(), 4);
  auto huge = BindingOn(server, "huge-number")->IsUniqueStruct(IsUnique("x"));
  // A number too large for a double arrives as infinity, not as an error or a missing value. Code
  // that casts such a field to an integer has to check it first, since that cast is undefined for
  // infinity.
  EXPECT_TRUE(std::isinf(*IsUniqueResult(huge)->ResultCode()));
  auto unbound = BindingOn(server, "unbound-type")->IsUniqueStruct(IsUnique("x"));
  ASSERT_TRUE(unbound.bodyParts && unbound.bodyParts->size() == 1);
  // The response element is there, but its result is null. A call without an error can therefore
  // still lack the typed record.
  EXPECT_EQ(IsUniqueResult(unbound), nullptr);
  // A megabyte header field is past what the transfer takes from a server:
  // the call fails and no cookie is kept.
  auto cookie_binding = BindingOn(server, "big-cookie");
  ExpectError(cookie_binding->IsUniqueStruct(IsUnique("x")), kUrlDomain, -1005);
  EXPECT_FALSE(cookie_binding->cookies());
}

TEST(UserServiceBinding, CookiesAreSetCarriedAndEmptied) {
  LoopbackServer server(OnlineEnvironment::Folder(), "cookies");
  ASSERT_TRUE(server.Started());
  auto binding = BindingOn(server, "cookie-set");
  ASSERT_FALSE(binding->IsUniqueStruct(IsUnique("x")).error);
  // cookies() is unset on a new binding and holds a list after this answer. The next answer sets
  // no cookie and leaves the list present but empty, although the request before it still carried
  // the old one.
  ASSERT_TRUE(binding->cookies());
  ASSERT_EQ(binding->cookies()->size(), 1u);
  EXPECT_EQ(binding->cookies()->front().value, "abc123");
  binding->setAddress(server.Url("/cookie-none/x"));
  ASSERT_FALSE(binding->IsUniqueStruct(IsUnique("x")).error);
  ASSERT_TRUE(binding->cookies());
  EXPECT_TRUE(binding->cookies()->empty());
  ASSERT_FALSE(binding->IsUniqueStruct(IsUnique("x")).error);
  // The line break in this value would start a header field of its own. The cookie is left out of
  // the request, while "mine", added after it, is still sent.
  binding->addCookie({"evil", "a\r\nX-Injected: 1"});
  binding->addCookie({"mine", "2"});
  ASSERT_FALSE(binding->IsUniqueStruct(IsUnique("x")).error);
  const auto requests = server.Requests();
  // In order: the first request has no cookie, the second carries the one just received, the third
  // none after the list was emptied, and the fourth the one added by hand.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_FALSE(LoopbackServer::HasHeader(requests[0], "Cookie"));
  EXPECT_EQ(LoopbackServer::Header(requests[1], "Cookie"), "session=abc123");
  EXPECT_FALSE(LoopbackServer::HasHeader(requests[2], "Cookie"));
  EXPECT_EQ(LoopbackServer::Header(requests[3], "Cookie"), "mine=2");
  EXPECT_FALSE(LoopbackServer::HasHeader(requests[3], "X-Injected"));
}

TEST(UserServiceBinding, HttpsIsVerifiedAgainstTheConfiguredAuthority) {
  const auto folder = OnlineEnvironment::Folder();
  // The two servers differ in the certificate they present, so each failure below can be traced to
  // one cause.
  LoopbackServer good(folder, "tls-good", {"--tls", "good"});
  ASSERT_TRUE(good.Started());
  LoopbackServer wrong(folder, "tls-wrong", {"--tls", "wrong"});
  ASSERT_TRUE(wrong.Started());
  // The system's store alone does not know the test's authority.
  ExpectError(BindingOn(good, "answer11", "https")->IsUniqueStruct(IsUnique("x")), kUrlDomain, -1202);
  // Set between two calls to the same server: the first fails with -1202, an untrusted
  // certificate, and the next succeeds, so the setting is what makes the difference.
  OnlineEnvironment::SetDeployment(L"ca_file", (folder / "ca.pem").string());
  auto ok = BindingOn(good, "answer11", "https")->IsUniqueStruct(IsUnique("x"));
  // The streamed description is evaluated when the assertion fails, so an unset error is not
  // dereferenced on success.
  ASSERT_FALSE(ok.error) << ok.error->description;
  EXPECT_EQ(IsUniqueResult(ok)->ResultInfo(), "fine");
  // A certificate of that authority for another name.
  ExpectError(BindingOn(wrong, "answer11", "https")->IsUniqueStruct(IsUnique("x")), kUrlDomain, -1202);
}

TEST(UserServiceBinding, PlainHttpOnlyToLoopback) {
  // A proxy in the environment would see any request that left the process.
  LoopbackServer proxy(OnlineEnvironment::Folder(), "watch-proxy", {"--proxy", "refuse"});
  ASSERT_TRUE(proxy.Started());
  ::setenv("http_proxy", proxy.Origin().c_str(), 1);
  // Plain HTTP to a name and to an address outside loopback, two other schemes, and a text that is
  // no URL. They share -1002, the code for an unsupported URL.
  for (const char* address : {"http://example.invalid/", "ftp://127.0.0.1/x", "file:///etc/passwd", "not an address",
                              "http://10.0.0.1/x"}) {
    auto binding = std::make_shared<UserServiceApiSoapBinding>(address);
    ExpectError(binding->IsUniqueStruct(IsUnique("x")), kUrlDomain, -1002);
  }
  ::unsetenv("http_proxy");
  // With the proxy variable set, a request sent in spite of the error would have shown up here.
  EXPECT_TRUE(proxy.Requests().empty());
}

TEST(UserServiceBinding, CredentialsGoToTheProxyOnlyAndOnce) {
  const auto folder = OnlineEnvironment::Folder();
  // Three roles: the target, a proxy that accepts the credentials, and one that refuses them. The
  // environment variable chooses the proxy for each call.
  LoopbackServer origin(folder, "origin");
  LoopbackServer proxy(folder, "proxy", {"--proxy", "auth-once"});
  LoopbackServer refusing(folder, "refusing", {"--proxy", "refuse"});
  ASSERT_TRUE(origin.Started() && proxy.Started() && refusing.Started());

  ::setenv("http_proxy", proxy.Origin().c_str(), 1);
  auto binding = BindingOn(origin, "answer11");
  binding->setAuthUsername("proxy-user");
  binding->setAuthPassword("proxy-secret");
  auto ok = binding->IsUniqueStruct(IsUnique("x"));
  ASSERT_FALSE(ok.error) << ok.error->description;
  EXPECT_EQ(IsUniqueResult(ok)->ResultInfo(), "fine");
  const auto seen = proxy.Requests();
  ASSERT_FALSE(seen.empty());
  // The last request is checked because the proxy may first have seen one without credentials and
  // asked for them.
  EXPECT_EQ(seen.back()["proxy_authorization"], "proxy-user:proxy-secret");
  const auto at_origin = origin.Requests();
  // The origin received the forwarded request once, and without either authorisation field: the
  // credentials stop at the proxy.
  ASSERT_EQ(at_origin.size(), 1u);
  EXPECT_FALSE(LoopbackServer::HasHeader(at_origin[0], "Authorization"));
  EXPECT_FALSE(LoopbackServer::HasHeader(at_origin[0], "Proxy-Authorization"));

  // A proxy that refuses the credentials too, with and without any set.
  ::setenv("http_proxy", refusing.Origin().c_str(), 1);
  // A refusal has a domain of its own with code 0, not the HTTP status under the HTTP domain. It
  // is the same whether the binding has credentials or not.
  ExpectError(binding->IsUniqueStruct(IsUnique("x")), "Connection Authentication", 0, "Authentication Error");
  ExpectError(BindingOn(origin, "answer11")->IsUniqueStruct(IsUnique("x")), "Connection Authentication", 0,
              "Authentication Error");
  // An origin that no_proxy names is reached directly.
  ::setenv("no_proxy", "127.0.0.1", 1);
  EXPECT_FALSE(BindingOn(origin, "answer11")->IsUniqueStruct(IsUnique("x")).error);
  ::unsetenv("no_proxy");
  ::unsetenv("http_proxy");

  // An origin's 401 ends the call; the proxy's credentials never go there.
  auto to_origin = BindingOn(origin, "unauthorized");
  to_origin->setAuthUsername("proxy-user");
  to_origin->setAuthPassword("proxy-secret");
  ExpectError(to_origin->IsUniqueStruct(IsUnique("x")), "Connection Authentication", 0, "Authentication Error");
  const auto after = origin.Requests();
  // The origin's three requests: through the first proxy, directly by way of no_proxy, and the one
  // it answered with 401. The two calls that the second proxy refused did not reach it. The last
  // request carries no Authorization field although the binding had credentials set.
  ASSERT_EQ(after.size(), 3u);
  EXPECT_FALSE(LoopbackServer::HasHeader(after[2], "Authorization"));
}

std::shared_ptr<UserServiceApiSvc_SignInStruct> SignIn(const std::string& login, const std::string& password) {
  auto data = std::make_unique<UserServiceApiSvc_SignInDataStruct>();
  data->SetLogin(login);
  data->SetPassword(password);
  auto request = std::make_shared<UserServiceApiSvc_SignInStruct>();
  request->Setdata(std::move(data));
  return request;
}

// Fills all six fields of the record, whereas the test of the header fields sets just the login
// and the password.
std::shared_ptr<UserServiceApiSvc_CreateUserStruct> CreateUser(const std::string& login, const std::string& password) {
  auto data = std::make_unique<UserServiceApiSvc_CreateUserDataStruct>();
  data->SetLogin(login);
  data->SetPassword(password);
  data->SetLanguage("en");
  data->SetSource("test");
  data->SetOptIn(true);
  data->SetParams("");
  auto request = std::make_shared<UserServiceApiSvc_CreateUserStruct>();
  request->Setdata(std::move(data));
  return request;
}

TEST(UserServiceBinding, TheLogShowsNoSecrets) {
  LoopbackServer server(OnlineEnvironment::Folder(), "log");
  ASSERT_TRUE(server.Started());
  auto binding = BindingOn(server, "store");
  ::testing::internal::CaptureStderr();
  ASSERT_FALSE(binding->CreateUserStruct(CreateUser("log@x", "hunter2")).error);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // the switch is off

  binding->setLogXMLInOut(true);
  ::testing::internal::CaptureStderr();
  auto signed_in = binding->SignInStruct(SignIn("log@x", "hunter2"));
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(signed_in.error);
  // Points into signed_in, which therefore stays in scope until the session id has been looked for
  // in the log.
  const auto* result = signed_in.bodyParts->front().As<UserServiceApiSvc_SignInStructResponse>()->SignInStructResult();
  ASSERT_TRUE(result->SessionId());
  // The sections of the log and the two masks. The password is masked in the request, where
  // elements have a prefix, and the session id in the answer, where it has none.
  for (const char* text : {"OutputHeaders:", "OutputBody:", "ResponseStatus: 200", "ResponseHeaders:", "ResponseBody:",
                           "<UserServiceApiSvc:Password>***</UserServiceApiSvc:Password>", "<SessionId>***</SessionId>"})
    EXPECT_NE(log.find(text), std::string::npos) << text;
  // Searches the whole log, header fields included, for the real values; finding the mask alone
  // would not rule out a second copy elsewhere.
  EXPECT_EQ(log.find("hunter2"), std::string::npos);
  EXPECT_EQ(log.find(*result->SessionId()), std::string::npos);

  binding->setAddress(server.Url("/cookie-set/x"));
  ::testing::internal::CaptureStderr();
  // Two calls are needed: the first receives the cookie and the second sends it back, which puts a
  // Cookie line into the log. The value must not appear in either direction.
  binding->IsUniqueStruct(IsUnique("x"));
  binding->IsUniqueStruct(IsUnique("x"));
  const std::string cookie_log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(cookie_log.find("Cookie: ***"), std::string::npos);
  EXPECT_EQ(cookie_log.find("abc123"), std::string::npos);
}

// Counts the reports and keeps what the last one said. It lives on the test's stack, so the test
// has to wait for the report before it returns.
class Collector : public soap::ResponseDelegate {
 public:
  void OperationCompleted(soap::Operation&, const soap::Response& response) override {
    ++calls;
    on_main = MainQueueIsCurrent() != 0;
    // A missing result and a result without text both give an empty info, which the test's
    // expectation of "fine" tells apart from a good answer.
    info = IsUniqueResult(response) ? IsUniqueResult(response)->ResultInfo().value_or("") : "";
  }
  int calls = 0;
  bool on_main = false;
  std::string info;
};

TEST(UserServiceBinding, AsynchronousCallsReportOnTheMainQueue) {
  LoopbackServer server(OnlineEnvironment::Folder(), "async");
  ASSERT_TRUE(server.Started());
  ASSERT_NE(MainQueueIsCurrent(), 0);
  Collector collector;
  // The binding is a temporary that goes at the end of this statement; the call keeps it alive
  // until it is done.
  BindingOn(server, "answer11")->IsUniqueStructAsync(IsUnique("x"), &collector);
  // No report yet, because reports come through the main queue, and this thread has not run it
  // since the call.
  EXPECT_EQ(collector.calls, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The test's thread is the main one, so it has to run the queue itself. The deadline turns a
  // lost report into a failed expectation instead of an endless loop.
  while (collector.calls == 0 && std::chrono::steady_clock::now() < deadline) {
    MainQueueRunDue();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Gives a second, unwanted report time to arrive and runs the queue once more, so that the count
  // of one means exactly once.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  MainQueueRunDue();
  EXPECT_EQ(collector.calls, 1);
  EXPECT_TRUE(collector.on_main);
  EXPECT_EQ(collector.info, "fine");
}

// Takes the typed response out of the first body part. It uses EXPECT because an ASSERT needs a
// function that returns void; after a failure the caller gets null. The pointer belongs to r, so r
// has to outlive its use.
template <class Response>
const Response* ResultOf(const soap::Response& r) {
  EXPECT_FALSE(r.error) << (r.error ? r.error->description : "");
  EXPECT_TRUE(r.bodyParts && !r.bodyParts->empty());
  const Response* response = r.bodyParts && !r.bodyParts->empty() ? r.bodyParts->front().As<Response>() : nullptr;
  EXPECT_NE(response, nullptr);
  return response;
}

// Builds a request in one expression: the caller names the wrapper and the data type, and the
// lambda sets the fields. The data is filled before the move, since the local pointer is null
// after it.
template <class Wrapper, class Data, class F>
std::shared_ptr<Wrapper> Make(F fill) {
  auto data = std::make_unique<Data>();
  fill(*data);
  auto request = std::make_shared<Wrapper>();
  request->Setdata(std::move(data));
  return request;
}

TEST(UserServiceBinding, TheFifteenOperationsAgainstTheStore) {
  LoopbackServer server(OnlineEnvironment::Folder(), "store");
  ASSERT_TRUE(server.Started());
  OnlineEnvironment::SetDeployment(L"namespace_uri", kNamespace);
  // The endpoint comes from the settings this time, with the scenario as part of the base, so the
  // factory is tested along with the operations.
  OnlineEnvironment::SetDeployment(L"user_service", server.Origin() + "/store");
  auto b = UserServiceApiSvc::NewUserServiceApiSoapBinding();
  ASSERT_NE(b, nullptr);
  b->setDefaultTimeout(30);
  const std::string login = "ops@example.invalid";

  // Asks again on each call. The answers before and after the account is created have to differ,
  // so the steps of this test cannot be reordered.
  auto unique = [&] { return IsUniqueResult(b->IsUniqueStruct(IsUnique(login)))->Result(); };
  EXPECT_EQ(unique(), true);
  auto created = b->CreateUserStruct(CreateUser(login, "pw1"));
  EXPECT_EQ(created.bodyParts->front().As<UserServiceApiSvc_CreateUserStructResponse>()->CreateUserStructResult()->ResultCode(), 0);
  EXPECT_EQ(unique(), false);
  auto again = b->CreateUserStruct(CreateUser(login, "pw1"));
  const auto* again_result = again.bodyParts->front().As<UserServiceApiSvc_CreateUserStructResponse>()->CreateUserStructResult();
  // A refused operation is a normal answer with a ResultCode other than 0; the call itself has no
  // error.
  EXPECT_EQ(again_result->ResultCode(), 2);
  EXPECT_EQ(again_result->ResultInfo(), "User already exists");

  auto wrong = b->SignInStruct(SignIn(login, "nope"));
  const auto* wrong_result = wrong.bodyParts->front().As<UserServiceApiSvc_SignInStructResponse>()->SignInStructResult();
  EXPECT_EQ(wrong_result->ResultCode(), 3);
  // A failed sign-in leaves the session id unset, so a caller has to check it before dereferencing
  // the optional.
  EXPECT_FALSE(wrong_result->SessionId());
  auto signed_in = b->SignInStruct(SignIn(login, "pw1"));
  // Copies the id out of the response. The lambdas below capture this string by reference and use
  // it until the end of the test.
  const std::string session =
      *signed_in.bodyParts->front().As<UserServiceApiSvc_SignInStructResponse>()->SignInStructResult()->SessionId();

  auto files = b->GetUserFilesStruct(Make<UserServiceApiSvc_GetUserFilesStruct, UserServiceApiSvc_GetUserFilesDataStruct>(
      [&](auto& d) {
        d.SetLanguage("en");
        d.SetSessionId(session);
      }));
  const auto* list = ResultOf<UserServiceApiSvc_GetUserFilesStructResponse>(files)->GetUserFilesStructResult();
  // In megabytes; the storage query further down gives the same amount in bytes.
  EXPECT_EQ(list->StorageSizeInMB(), 5120);
  // The vector is the test's own, but its pointers lead into files, which has to stay alive while
  // they are used.
  const auto items = list->FilesInfo()->AuthorizedGetUserFileData();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->FileName(), "a.pdf");
  EXPECT_EQ(items[0]->Status(), UserServiceApiSvc_Status_Complete);
  EXPECT_EQ(soap::DateText(*items[0]->CreateDate()), "2014-03-05T10:22:31Z");
  EXPECT_EQ(items[0]->PageUrls()->string().size(), 2u);
  EXPECT_EQ(items[0]->Size_(), 14);
  // The id arrives as a double and is small enough for an int; SetID_ turns it back into a double
  // for the requests.
  const int id = static_cast<int>(*items[0]->ID_());

  auto file_request = [&](int file) {
    return Make<UserServiceApiSvc_GetUserFileInfoStruct, UserServiceApiSvc_GetUserFileDataStruct>([&](auto& d) {
      d.SetSessionId(session);
      d.SetID_(file);
    });
  };
  auto info = b->GetUserFileInfoStruct(file_request(id));
  EXPECT_EQ(ResultOf<UserServiceApiSvc_GetUserFileInfoStructResponse>(info)
                ->GetUserFileInfoStructResult()
                ->UserFileInfo()
                ->FileName(),
            "a.pdf");
  auto hash = b->GetUserFileHashStruct(Make<UserServiceApiSvc_GetUserFileHashStruct, UserServiceApiSvc_FileHashDataStruct>(
      [&](auto& d) {
        d.SetID_(id);
        d.SetSessionId(session);
      }));
  const std::string digest =
      *ResultOf<UserServiceApiSvc_GetUserFileHashStructResponse>(hash)->GetUserFileHashStructResult()->FileHash();
  std::string lower;
  // Makes the comparison independent of the case of the hex digits. The cast to unsigned char
  // matters because tolower is undefined for a negative char.
  for (char c : digest) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(lower, "6d-98-dc-84-1e-50-39-52-1d-e5-1a-b3-c7-8c-3a-04");

  auto size = b->StorageSizeInfoStruct(
      Make<UserServiceApiSvc_StorageSizeInfoStruct, UserServiceApiSvc_StorageSizeInfoDataStruct>([&](auto& d) {
        d.SetSessionId(session);
        d.SetLanguage("en");
      }));
  const auto* sizes = ResultOf<UserServiceApiSvc_StorageSizeInfoStructResponse>(size)->StorageSizeInfoStructResult();
  // 5 shifted by 30 is 5368709120, too large for 32 bits, hence the 64-bit literal.
  EXPECT_EQ(static_cast<int64_t>(*sizes->StorageSizeInBytes()), int64_t{5} << 30);
  // The sum of both stored files; the first of them was listed with size 14 above.
  EXPECT_EQ(sizes->UsedStorageSizeInBytes(), 14 + 15);

  auto rename = b->RenameUserFileStruct(
      Make<UserServiceApiSvc_RenameUserFileStruct, UserServiceApiSvc_RenameUserFileDataStruct>([&](auto& d) {
        d.SetID_(id);
        d.SetSessionId(session);
        // Contains the characters that XML escapes. Reading the name back in the next step shows
        // that it survives both directions.
        d.SetFileName("renamed & <moved>.pdf");
      }));
  EXPECT_EQ(ResultOf<UserServiceApiSvc_RenameUserFileStructResponse>(rename)->RenameUserFileStructResult()->ResultCode(), 0);
  // The response is a temporary here, which lasts until the whole comparison is done.
  EXPECT_EQ(ResultOf<UserServiceApiSvc_GetUserFileInfoStructResponse>(b->GetUserFileInfoStruct(file_request(id)))
                ->GetUserFileInfoStructResult()
                ->UserFileInfo()
                ->FileName(),
            "renamed & <moved>.pdf");
  auto removed = b->DeleteUserFileStruct(
      Make<UserServiceApiSvc_DeleteUserFileStruct, UserServiceApiSvc_DeleteUserFileDataStruct>([&](auto& d) {
        d.SetID_(id);
        d.SetSessionId(session);
      }));
  EXPECT_EQ(ResultOf<UserServiceApiSvc_DeleteUserFileStructResponse>(removed)->DeleteUserFileStructResult()->ResultCode(), 0);
  // Kept in a variable, unlike the response above, because the result is used in two later
  // statements.
  const auto gone_response = b->GetUserFileInfoStruct(file_request(id));
  const auto* gone =
      ResultOf<UserServiceApiSvc_GetUserFileInfoStructResponse>(gone_response)->GetUserFileInfoStructResult();
  EXPECT_EQ(gone->ResultCode(), 6);
  // The record for the file is null when the code reports a failure, so the code has to be checked
  // before UserFileInfo is followed.
  EXPECT_FALSE(gone->UserFileInfo());

  auto update = b->UpdateUserInfoStruct(
      Make<UserServiceApiSvc_UpdateUserInfoStruct, UserServiceApiSvc_UpdateUserInfoDataStruct>([&](auto& d) {
        d.SetSessionId(session);
        d.SetFirstName("Ada");
        d.SetLastName("Lovelace");
        d.SetLanguageISO2("de");
      }));
  EXPECT_EQ(ResultOf<UserServiceApiSvc_UpdateUserInfoStructResponse>(update)->UpdateUserInfoStructResult()->LastName(),
            "Lovelace");
  // A lambda because the same question is asked twice: with a live session here, and after the
  // sign-out below.
  auto user_info = [&] {
    return b->GetUserInfoStruct(Make<UserServiceApiSvc_GetUserInfoStruct, UserServiceApiSvc_GetUserInfoDataStruct>(
        [&](auto& d) { d.SetSessionId(session); }));
  };
  auto user = user_info();
  const auto* profile = ResultOf<UserServiceApiSvc_GetUserInfoStructResponse>(user)->GetUserInfoStructResult();
  EXPECT_EQ(profile->AccountType(), 2);
  EXPECT_EQ(profile->Email(), login);
  EXPECT_EQ(profile->FirstName(), "Ada");
  EXPECT_EQ(profile->LanguageISO2(), "de");

  auto change = [&](const std::string& old_password) {
    auto r = b->ChangePasswordStruct(
        Make<UserServiceApiSvc_ChangePasswordStruct, UserServiceApiSvc_ChangePasswordDataStruct>([&](auto& d) {
          d.SetPassword(old_password);
          d.SetNewPassword("pw2");
          d.SetSessionId(session);
        }));
    return *r.bodyParts->front().As<UserServiceApiSvc_ChangePasswordStructResponse>()->ChangePasswordStructResult()->ResultCode();
  };
  // A wrong old password gives 3, the same code as a failed sign-in, and changes nothing: the next
  // call still succeeds with "pw1".
  EXPECT_EQ(change("wrong"), 3);
  EXPECT_EQ(change("pw1"), 0);
  auto out = b->SignOutStruct(Make<UserServiceApiSvc_SignOutStruct, UserServiceApiSvc_SignOutDataStruct>(
      [&](auto& d) { d.SetSessionId(session); }));
  // The session outlives the change of password, as this sign-out with the old id succeeds.
  EXPECT_EQ(ResultOf<UserServiceApiSvc_SignOutStructResponse>(out)->SignOutStructResult()->ResultCode(), 0);
  auto after = user_info();
  // The same request that returned the profile now gives 5: the id is no longer accepted after the
  // sign-out.
  EXPECT_EQ(ResultOf<UserServiceApiSvc_GetUserInfoStructResponse>(after)->GetUserInfoStructResult()->ResultCode(), 5);
  // Signing in with the new password shows that the change took effect.
  auto back_in = b->SignInStruct(SignIn(login, "pw2"));
  EXPECT_TRUE(back_in.bodyParts->front().As<UserServiceApiSvc_SignInStructResponse>()->SignInStructResult()->SessionId());

  auto recover = [&](const std::string& who) {
    auto r = b->RecoverPasswordStruct(
        Make<UserServiceApiSvc_RecoverPasswordStruct, UserServiceApiSvc_RecoverPasswordDataStruct>(
            [&](auto& d) { d.SetLogin(who); }));
    return *r.bodyParts->front().As<UserServiceApiSvc_RecoverPasswordStructResponse>()->RecoverPasswordStructResult()->ResultCode();
  };
  EXPECT_EQ(recover(login), 0);
  // An unknown login gives 4, in contrast to the 3 for a wrong password.
  EXPECT_EQ(recover("nobody@x"), 4);
  // The deduced return type is a copy of the optional, not a reference, so the text stays valid
  // after r is gone.
  auto account = [&](const std::string& who) {
    auto r = b->GetAccountInfo(Make<UserServiceApiSvc_GetAccountInfo, UserServiceApiSvc_GetAccountInfoDataStruct>(
        [&](auto& d) { d.SetLogin(who); }));
    return ResultOf<UserServiceApiSvc_GetAccountInfoResponse>(r)->GetAccountInfoResult();
  };
  EXPECT_EQ(account(login), "account of " + login);
  // For an unknown account this operation has no code to return; the missing text is the whole
  // answer.
  EXPECT_FALSE(account("nobody@x"));
}

}  // namespace
