// The updater and its controller against the loopback update service.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackServer.h"
#include "OnlineEnvironment.h"
#include "main-queue/MainQueue.h"
#include "program-version/ProgramVersion.h"
#include "updater/Updater.h"

namespace {

using orlo_test::LoopbackServer;
using orlo_test::OnlineEnvironment;

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new OnlineEnvironment("updater"));
constexpr const char* kNamespace = "urn:orlo-test:services/";
// The ampersand has to be escaped inside an XML answer, so an exact match with this text also
// shows that the link was unescaped on the way to the callback.
constexpr const char* kLink = "https://downloads.example.test/orlo/setup?v=2&lang=en";

// What one callback saw.
struct Seen {
  bool called = false;
  bool onMainThread = false;
  // Three states: no record at all, a record saying false, and a record saying true. The tests
  // tell the first two apart.
  std::optional<bool> newer;  // none: no record
  std::optional<std::string> link;
  uint32_t length = 0;
};

// Handed over as the completion callback, with a Seen as its context. The Seen must outlive the
// check, because the callback writes through the bare pointer. The link is copied into a string,
// so nothing of the record is needed once the callback returns.
void Record(const UpdateInfo* info, void* context) {
  auto* seen = static_cast<Seen*>(context);
  seen->called = true;
  seen->onMainThread = MainQueueIsCurrent() != 0;
  if (!info) return;
  seen->newer = info->newVersionAvailable;
  // Built from the stated length and not from the terminator, so a wrong length shows up as a
  // wrong link.
  if (info->downloadLink) seen->link = std::string(info->downloadLink, info->downloadLinkLength);
  seen->length = info->downloadLinkLength;
}

// Runs the main queue until the flag is set or the time is up.
bool DrainUntil(const bool& flag, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!flag && std::chrono::steady_clock::now() < deadline) {
    // Queued callbacks run inside this call, on the testing thread. That is why the flag can be a
    // plain bool, and why a background check's callback is not seen until the queue is run.
    MainQueueRunDue();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return flag;
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // server that did not start.
    ASSERT_TRUE(server_.Started());
    OnlineEnvironment::SetDeployment(L"namespace_uri", kNamespace);
  }
  // The replaced program version is process-wide state; it is dropped here so that it does not
  // reach the next test.
  void TearDown() override { program_version::Replace(std::nullopt); }
  void Serve(const std::string& version, const std::string& link) {
    // The wanted answer is spelled in the address: version 2.2 and link kind "link" give the path
    // /update/2.2/link.
    OnlineEnvironment::SetDeployment(L"update_service", server_.Url("/update/" + version + "/" + link));
  }
  // One whole synchronous check. The running version and the endpoint are set before the updater
  // is made, and the callback must have run by the time the call returns, which is why a local
  // Seen is enough.
  Seen CheckSync(const std::string& running, const std::string& version, const std::string& link) {
    program_version::Replace(running);
    Serve(version, link);
    Seen seen;
    auto updater = CreateUpdater();
    EXPECT_EQ(updater->CheckForUpdatesSync(Record, &seen), 0);
    EXPECT_TRUE(seen.called);
    return seen;
  }

  LoopbackServer server_{OnlineEnvironment::Folder(), "update"};
};

TEST_F(UpdaterTest, ComparesTheRunningVersionWithTheServices) {
  struct Case {
    const char* running;
    const char* service;
    bool newer;
  } cases[] = {
      {"2.1.0.512", "2.1.0.513", true},  {"2.1.0.512", "2.1.0.512", false}, {"2.1.0.512", "2.0.9.999", false},
      {"2.1.0.512", "3.0.0.0", true},    {"2.1.5.7", "2.1", false},         {"2.1.5.7", "2.2", true},
      {"2.1", "2.1.0.1", true},          {"10.0.0.0", "9.99.99.99", false}, {"2b.1", "2.1", false},
      {"2b.1", "3.1", true},             {"2.1.0.5", "2._.1.0", false},
      // Without minor three entries came: position 1 counts as 0, position 3 is never looked at.
      {"2.0.0.5", "2._.1.0", true},      {"2.0.0.5", "2._.0.6", false},
      {"", "0.0.0.1", true},             {"....", "0.0.0.0", false},
  };
  for (const auto& c : cases) {
    const Seen seen = CheckSync(c.running, c.service, "link");
    // This asks whether a record came, not what it says. It has to be the fatal form, because the
    // next line reads the optional's value.
    ASSERT_TRUE(seen.newer) << c.running << " / " << c.service;
    EXPECT_EQ(*seen.newer, c.newer) << c.running << " / " << c.service;
    EXPECT_TRUE(seen.onMainThread);
    if (c.newer) {
      EXPECT_EQ(seen.link, std::optional<std::string>(kLink));
      EXPECT_EQ(seen.length, std::string(kLink).size());
    } else {
      EXPECT_FALSE(seen.link);
      EXPECT_EQ(seen.length, 0u);
    }
  }
}

TEST_F(UpdaterTest, SendsTheSoap11RequestForProduct27) {
  CheckSync("2.1", "2.2", "link");
  const auto requests = server_.Requests();
  // Exactly one request: a repeated or an additional call to the service would fail here.
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r["path"], "/update/2.2/link/Service.asmx");
  EXPECT_EQ(LoopbackServer::Header(r, "SOAPAction"), std::string(kNamespace) + "GetVersionInfo");
  EXPECT_EQ(LoopbackServer::Header(r, "Content-Type"), "text/xml; charset=utf-8");
  const std::string body = r["body"];
  EXPECT_NE(body.find("http://schemas.xmlsoap.org/soap/envelope/"), std::string::npos) << body;
  const auto request = body.find("<Service:GetVersionInfo>");
  const auto product = body.find("<Service:productID>27</Service:productID>");
  const auto end = body.find("</Service:GetVersionInfo>");
  EXPECT_NE(body.find("<soap:Body>"), std::string::npos) << body;
  ASSERT_NE(request, std::string::npos) << body;
  ASSERT_NE(product, std::string::npos) << body;
  // The positions show that the product element lies inside the request element and not merely
  // somewhere in the envelope.
  EXPECT_TRUE(request < product && product < end) << body;
}

// Answers whose link or shape leaves nothing to offer; the decision rows
// (no answer at all) give no record rather than "up to date".
TEST_F(UpdaterTest, AnswersWithoutAnOffer) {
  struct Case {
    const char* version;
    const char* link;
    std::optional<bool> record;  // none: the callback gets null
  } cases[] = {
      {"9.0.0.0", "fake", false},    {"9.0.0.0", "nourl", false},  {"none", "link", false},
      {"9.0.0.0", "js", false},      {"9.0.0.0", "file", false},   {"9.0.0.0", "newline", false},
      {"9.0.0.0", "empty", std::nullopt}, {"9.0.0.0", "nodata", std::nullopt},
      {"9.0.0.0", "noresult", std::nullopt}, {"9.0.0.0", "fault", std::nullopt},
  };
  for (const auto& c : cases) {
    const Seen seen = CheckSync("2.1", c.version, c.link);
    EXPECT_EQ(seen.newer, c.record) << c.version << "/" << c.link;
    EXPECT_FALSE(seen.link) << c.link;
  }
}

TEST_F(UpdaterTest, NoAnswerGivesNoRecord) {
  program_version::Replace("2.1");
  for (const std::string& endpoint :
       {std::string("http://127.0.0.1:") + std::to_string(orlo_test::ClosedLoopbackPort()), std::string()}) {
    OnlineEnvironment::SetDeployment(L"update_service", endpoint);
    Seen seen;
    // The updater is a temporary that lives to the end of this statement, which is long enough for
    // a synchronous check.
    EXPECT_EQ(CreateUpdater()->CheckForUpdatesSync(Record, &seen), 0);
    EXPECT_TRUE(seen.called) << endpoint;
    EXPECT_FALSE(seen.newer) << endpoint;
  }
}

TEST_F(UpdaterTest, IsNewVersionAvailableReportsTheLastCheck) {
  program_version::Replace("2.1");
  auto updater = CreateUpdater();
  // Starts as true, so the expectation below holds only if the call really writes its result.
  bool newer = true;
  EXPECT_EQ(updater->IsNewVerisonAvalible(&newer), 0);
  EXPECT_FALSE(newer);
  // A newer version whose url has no text: no record, yet the updater knows.
  Serve("2.2", "empty");
  Seen seen;
  ASSERT_EQ(updater->CheckForUpdatesSync(Record, &seen), 0);
  EXPECT_FALSE(seen.newer);
  EXPECT_EQ(updater->IsNewVerisonAvalible(&newer), 0);
  // The controller's own answer and the callback's record are separate: the version comparison
  // came out as newer even though no record could be given.
  EXPECT_TRUE(newer);
}

TEST_F(UpdaterTest, NullArgumentsAreRefused) {
  auto updater = CreateUpdater();
  // The client wrapper raises the recorded failure of every refused call.
  const std::vector<std::function<void()>> calls = {
      [&] { updater->IsNewVerisonAvalible(nullptr); },
      [&] { updater->CheckForUpdatesSync(nullptr, nullptr); },
      [&] { updater->CheckForUpdatesAsync(nullptr, nullptr); },
  };
  // Each call has to raise. Reaching the line after it is recorded as a failure, but the loop
  // still goes on to the remaining calls.
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no failure raised";
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetCode(), 3);
    }
  }
  // Gives a wrongly posted callback the chance to run. The empty request list then shows that the
  // calls were refused before the service was contacted.
  MainQueueRunDue();
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(UpdaterTest, AsyncCheckCallsBackOnTheMainThreadAfterTheUpdaterIsGone) {
  program_version::Replace("2.1");
  Serve("2.2", "link");
  Seen seen;
  {
    // The inner scope drops the updater's only reference right after the check starts, so the
    // callback has to arrive without it. The Seen lives outside the scope for that reason.
    auto updater = CreateUpdater();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(updater->CheckForUpdatesAsync(Record, &seen), 0);
    // The call has to return without waiting for the answer; one second leaves room for a slow
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
  // This cannot race with the check: the callback goes through the main queue, and the queue has
  // not been run yet.
  EXPECT_FALSE(seen.called);
  ASSERT_TRUE(DrainUntil(seen.called));
  EXPECT_TRUE(seen.onMainThread);
  EXPECT_EQ(seen.newer, std::optional<bool>(true));
  EXPECT_EQ(seen.link, std::optional<std::string>(kLink));
}

TEST_F(UpdaterTest, ManyChecksAtOnceEachCallBackOnce) {
  program_version::Replace("2.1");
  Serve("2.2", "link");
  constexpr int kChecks = 100;
  // Sized once and never grown, so the element addresses handed out as contexts stay valid until
  // the last callback.
  std::vector<Seen> seen(kChecks);
  // Each updater is a temporary that goes away at the end of its statement, so up to a hundred
  // checks run with no updater left.
  for (auto& s : seen) ASSERT_EQ(CreateUpdater()->CheckForUpdatesAsync(Record, &s), 0);
  bool all = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!all && std::chrono::steady_clock::now() < deadline) {
    MainQueueRunDue();
    all = std::all_of(seen.begin(), seen.end(), [](const Seen& s) { return s.called; });
  }
  ASSERT_TRUE(all);
  for (const auto& s : seen) EXPECT_EQ(s.newer, std::optional<bool>(true));
  // Joins the checks' threads, so none of them runs on into the next test.
  updater::EndRunningChecks();
}

TEST_F(UpdaterTest, EndingRunningChecksDropsTheirCompletion) {
  program_version::Replace("2.1");
  Serve("2.2", "stall");
  Seen seen;
  ASSERT_EQ(CreateUpdater()->CheckForUpdatesAsync(Record, &seen), 0);
  // The service holds back its answer for this link kind, so the check is ended while it still
  // waits. Its thread is joined here, before the Seen goes out of scope.
  updater::EndRunningChecks();
  // Twenty rounds of 10 ms give a completion that was not dropped about 200 ms to show itself.
  for (int i = 0; i < 20; ++i) {
    MainQueueRunDue();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(seen.called);
}

TEST_F(UpdaterTest, HttpsWithTheTestAuthority) {
  LoopbackServer tls(OnlineEnvironment::Folder(), "update-tls", {"--tls", "good"});
  ASSERT_TRUE(tls.Started());
  // The test authority's certificate has to be set before the check, since the server's own
  // certificate is verified against it.
  OnlineEnvironment::SetDeployment(L"ca_file", (OnlineEnvironment::Folder() / "ca.pem").string());
  OnlineEnvironment::SetDeployment(L"update_service", tls.Url("/update/2.2/link", "https"));
  program_version::Replace("2.1");
  Seen seen;
  ASSERT_EQ(CreateUpdater()->CheckForUpdatesSync(Record, &seen), 0);
  EXPECT_EQ(seen.newer, std::optional<bool>(true));
  // Deployment settings outlast the test, so the authority is taken out again for the tests that
  // follow.
  OnlineEnvironment::SetDeployment(L"ca_file", "");
}

}  // namespace
