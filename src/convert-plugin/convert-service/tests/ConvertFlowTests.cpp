// One conversion against the loopback conversion server, with task and
// progress controllers that record each call: upload, status polling,
// download, the size limit, the server's failures, cancels in each phase
// and the transfer failures as the user meets them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include <curl/curl.h>

#include "LoopbackServer.h"
#include "OnlineEnvironment.h"
#include "convert-service/ConvertServerAnswers.h"
#include "online-services/ErrorMessages.h"
#include "support-proxy/conv.h"

namespace {

using OnlineServicesNS::OnlineConvertServiceImpl;
using orlo_test::LoopbackServer;
using orlo_test::OnlineEnvironment;
namespace fs = std::filesystem;

// The code expected when ConvertFile gets no context.
constexpr int32_t kBadParam = 3;
// 9 + 10240 + 7 = 10256 bytes. Comparing with the exact size reveals a result that was cut short
// or written twice.
constexpr size_t kServedSize = 9 + 256 * 40 + 7;
constexpr size_t kDocxLimit = 2000;  // the "standard" table's limit for .docx into .pdf

// Registered while globals are initialised, before main runs the tests. GoogleTest takes ownership
// of the environment, so nothing here may delete it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new OnlineEnvironment("convert-flow"));

template <class I>
SODetails::BasicServiceObjectPtr<I> As(SODetails::BasicServiceObjectPtr<ServiceObject> object) {
  return SODetails::BasicServiceObjectPtr<I>::Attach(static_cast<I*>(object.Detach()));
}

// Links the progress controller, which writes the calls and the phase, to the task controller,
// which reads the phase to decide on a cancel. Both hold plain pointers to it, so a Record must
// outlive them.
struct Record {
  std::mutex mutex;
  std::vector<std::string> calls;
  // Phases: the state switched on most recently and not off again.
  unsigned phase = 0;
  void Add(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
};

// Turns each notification into one line of text, so that a test can compare a whole conversion
// with a list of strings.
class RecordingProgress : public SOImpl::CppProgressNotificationControllerBase<RecordingProgress> {
 public:
  explicit RecordingProgress(Record* record) : record_(record) {}
  int32_t SetProgressText(const wchar_t* text) {
    record_->Add("text " + conv::w2a(text));
    return SOResult::kOk;
  }
  int32_t SetProgressAction(const wchar_t* text) {
    record_->Add("action " + conv::w2a(text));
    return SOResult::kOk;
  }
  int32_t SetProgress(float value) {
    // std::to_string writes a float with six decimals: 50 becomes "percent 50.000000", the form
    // the tests search for.
    record_->Add("percent " + std::to_string(value));
    return SOResult::kOk;
  }
  int32_t SetProgressState(unsigned int state, bool on) {
    record_->Add(std::to_string(state) + (on ? " on" : " off"));
    // Switching a state off clears the phase whatever state it names, so questions asked between
    // two phases do not count towards a cancel.
    record_->phase = on ? state : 0;
    return SOResult::kOk;
  }

 private:
  Record* record_;
};

// Answers the cancel questions of one conversion from the shared Record. With cancelIn 0 no
// question is counted, so the answer stays no.
class RecordingTask : public SOImpl::CppTaskControllerBase<RecordingTask> {
 public:
  RecordingTask(Record* record, unsigned cancelIn, int answeredNo = 1)
      : record_(record), cancelIn_(cancelIn), answeredNo_(answeredNo),
        progress_(As<ProgressNotificationController>(RecordingProgress::CreateInstance(record))) {}
  // The first questions inside the chosen phase (one unless told) are
  // answered no, every later one (in any phase) yes.
  int32_t IsCancel(bool* cancel) {
    // Counting starts at 0 and never goes back. With answeredNo 1 the first question in the phase
    // gives 1 > 1, no, and the second gives 2 > 1, yes. From then on the answer stays yes even
    // after the phase ends.
    if (cancelIn_ != 0 && record_->phase == cancelIn_) ++asked_;
    *cancel = asked_ > answeredNo_;
    return SOResult::kOk;
  }
  int32_t IsAsync(bool* async) {
    *async = false;
    return SOResult::kOk;
  }
  int32_t SetResult(ResultHolder*) { return SOResult::kOk; }
  int32_t GetProgressController(ProgressNotificationController** controller) {
    // The copy holds a reference of its own, and Detach passes that one to the caller. Detaching
    // progress_ itself would leave the task without its controller for the next request.
    auto copy = progress_;
    *controller = copy.Detach();
    return SOResult::kOk;
  }

 private:
  Record* record_;
  unsigned cancelIn_;
  int answeredNo_;
  int asked_ = 0;
  SODetails::BasicServiceObjectPtr<ProgressNotificationController> progress_;
};

// Reads in binary so that the size equals the bytes on disk. A file that cannot be opened gives an
// empty string, so the callers compare content or size rather than wait for an error.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each test gets a fresh fixture with its own server and an empty Record. Run() drives a single
// conversion and turns its outcome into a code, while Count() looks at what reached the server.
class ConvertFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Started());
    // One folder per test name keeps files such as letter.docx and saved.pdf apart, and lets a
    // test compare the complete folder content.
    folder_ = OnlineEnvironment::Folder() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder_);
    OnlineEnvironment::SetDeployment(L"namespace_uri", "urn:orlo-test:services/");
    OnlineEnvironment::SetDeployment(L"convert_email", "convert@example.invalid");
    Use("standard", "complete-3", "ok");
  }
  // The wanted server behaviour is written into the address paths: "standard", "complete-3" and
  // "ok" give /convert/standard/complete-3 and /upload/ok. Tests call this before the conversion
  // that should use the new addresses.
  void Use(const std::string& table, const std::string& script, const std::string& upload) {
    OnlineEnvironment::SetDeployment(L"convert_service", server_.Url("/convert/" + table + "/" + script));
    OnlineEnvironment::SetDeployment(L"convert_upload", server_.Url("/upload/" + upload));
  }
  fs::path Source(const std::string& name, size_t size) {
    const fs::path path = folder_ / name;
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary) << std::string(size, 'w');
    return path;
  }
  // Runs one conversion; the code of a raised error, 0 otherwise.
  int32_t Run(OnlineConvertServiceImpl& service, const fs::path& source, unsigned cancelIn = 0,
              std::wstring* message = nullptr, const wchar_t* target = L"/tmp/out.PDF") {
    // The context and the save callback hand out raw pointers into these two strings, so they must
    // live until ConvertFile returns.
    const std::wstring wideSource = source.wstring();
    const std::wstring chosen = (folder_ / "saved.pdf").wstring();
    OnlineServicesConvertFileTaskContext context{wideSource.c_str(), target,
                                                 [&](OnlineServicesConvertFileTaskContext::GetSaveToFileCtx* ask) {
                                                   // The proposed name is copied for a later check,
                                                   // because the test looks at it when the callback's
                                                   // argument is gone.
                                                   proposed_ = ask->proposedName;
                                                   ask->chosenPath = chosen.c_str();
                                                 },
                                                 [&](const wchar_t* server) {
                                                   // Recording the server before answering lets a test
                                                   // count how often the user was asked as well as for
                                                   // which address.
                                                   askedServers_.push_back(server);
                                                   return sendAnswer_;
                                                 }};
    auto task = As<TaskController>(RecordingTask::CreateInstance(&record_, cancelIn, answeredNo_));
    // Returning at once, with the lock still held as the service requires, turns minutes of
    // polling into a quick run. The elapsed time is counted by the service and not by a clock, so
    // the timeout cases still end.
    service.pollWaitFunction = [](std::unique_lock<std::mutex>&, unsigned) {};
    service.connectionFailedMessage = [] { return std::wstring(L"No connection."); };
    try {
      service.ConvertFile(&context, task.get());
    } catch (const ServiceObjectException& e) {
      // Just ServiceObjectException becomes a code. Other exceptions leave Run, and
      // SourcesThatAreNoFiles relies on that for filesystem_error. The message stays as it was
      // when nothing is raised.
      if (message) *message = e.GetMessage();
      return e.GetCode();
    }
    return 0;
  }
  // Counts requests whose dumped JSON contains the text, one per request however often the text
  // occurs in it. The count covers the server's whole life, so a test with several conversions
  // compares a value from before with one from after.
  size_t Count(const std::string& needle) {
    size_t n = 0;
    for (const auto& r : server_.Requests())
      if (r.dump().find(needle) != std::string::npos) ++n;
    return n;
  }

  LoopbackServer server_{OnlineEnvironment::Folder(), "convert-flow"};
  fs::path folder_;
  Record record_;
  std::wstring proposed_;
  std::vector<std::wstring> askedServers_;
  bool sendAnswer_ = true;
  int answeredNo_ = 1;  // cancel questions answered no in the chosen phase
};

// The calls of the record with the percentages folded into one line each run.
std::vector<std::string> Folded(const std::vector<std::string>& calls) {
  // How many percentages are reported depends on how the transfer is split up, so a run of them
  // becomes one entry: "128 on", "percent 10", "percent 20", "128 off" gives "128 on",
  // "percentages", "128 off".
  std::vector<std::string> out;
  for (const auto& c : calls) {
    if (c.rfind("percent", 0) == 0) {
      if (out.empty() || out.back() != "percentages") out.push_back("percentages");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

TEST_F(ConvertFlow, DocumentRoundTrip) {
  OnlineConvertServiceImpl service;
  const fs::path source = Source("letter.docx", 1500);
  ASSERT_EQ(Run(service, source), 0);
  EXPECT_EQ(service.OutputPath(), (folder_ / "saved.pdf").wstring());
  // The name offered for saving is the source's name without folder and extension.
  EXPECT_EQ(proposed_, L"letter");
  const std::string saved = Read(folder_ / "saved.pdf");
  EXPECT_EQ(saved.size(), kServedSize);
  EXPECT_EQ(saved.rfind("%PDF-1.4", 0), 0u);

  // The saving state (1024) comes before the downloading state (512): the target path is settled
  // before any byte of the result is fetched. Each state is switched off before the next one goes
  // on.
  const std::vector<std::string> expected = {
      "128 on", "text Current status: Uploading...", "percentages", "128 off",
      "256 on", "text Current status: Converting...", "256 off",
      "1024 on", "text Current status: Saving...", "1024 off",
      "512 on", "text Current status: Downloading...", "percentages", "512 off"};
  EXPECT_EQ(Folded(record_.calls), expected);
  // The folded list hides the values, so the final 100 is looked for in the raw calls.
  EXPECT_NE(std::find(record_.calls.begin(), record_.calls.end(), "percent 100.000000"), record_.calls.end());

  const auto requests = server_.Requests();
  bool uploaded = false;
  for (const auto& r : requests) {
    // The log also holds the service calls, which have no "upload" entry. The flag makes the test
    // fail if no upload is found and the checks in this loop never run.
    if (!r.contains("upload")) continue;
    uploaded = true;
    // The target given to Run ends in ".PDF", and the request carries "to=pdf": the extension goes
    // out in lower case and without its dot.
    EXPECT_EQ(r["path"], "/upload/ok/app/pdf-converter/?email=convert@example.invalid&to=pdf");
    EXPECT_EQ(r["upload"]["sendfile"]["filename"], "letter.docx");
    EXPECT_EQ(r["upload"]["sendfile"]["size"], 1500);
    EXPECT_EQ(r["upload"]["submit"]["text"], "send");
  }
  EXPECT_TRUE(uploaded);
  // With the script complete-3 the conversion takes four status requests, each carrying the
  // FileGuid from the upload answer.
  EXPECT_EQ(Count("ConvertStatus"), 4u);
  EXPECT_EQ(Count("&lt;FileGuid&gt;guid-1&lt;/FileGuid&gt;"), 4u);
  EXPECT_EQ(Count("ConvertExtensionSettings"), 1u);

  // A second conversion on the same object starts clean, without a second table.
  record_.calls.clear();
  Use("standard", "complete-0", "ok");
  ASSERT_EQ(Run(service, source), 0);
  // The total is still 1 after two conversions, so the second one used the table that the object
  // already held.
  EXPECT_EQ(Count("ConvertExtensionSettings"), 1u);
  EXPECT_EQ(service.OutputPath(), (folder_ / "saved.pdf").wstring());
}

TEST_F(ConvertFlow, HalfTheDownloadIsFiftyPercent) {
  Use("standard", "complete-0-half", "ok");
  OnlineConvertServiceImpl service;
  ASSERT_EQ(Run(service, Source("letter.docx", 10)), 0);
  EXPECT_EQ(Read(folder_ / "saved.pdf").size(), kServedSize);
  const auto& calls = record_.calls;
  const auto on = std::find(calls.begin(), calls.end(), "512 on");
  // The search is limited to the part between 512 on and off, since the upload reports percentages
  // too. If "512 on" is missing, this search starts at the end and also gives end, so the one
  // assertion below covers both.
  const auto off = std::find(on, calls.end(), "512 off");
  ASSERT_NE(off, calls.end());
  EXPECT_NE(std::find(on, off, "percent 50.000000"), off);
  for (auto it = on; it != off; ++it) {
    if (it->rfind("percent ", 0) != 0) continue;
    // "percent " has eight characters, so the number starts at position 8.
    const double value = std::stod(it->substr(8));
    EXPECT_GE(value, 0.0) << *it;
    EXPECT_LE(value, 100.0) << *it;
  }
}

TEST_F(ConvertFlow, TheFileLeavesOnlyWithTheUsersYesForThatServer) {
  const fs::path source = Source("letter.docx", 100);
  // Spelled the way ServerOf() writes an address, with scheme, host and port but no path, because
  // answers are kept and looked up under exactly this text.
  const std::wstring server = L"http://127.0.0.1:" + std::to_wstring(server_.Port());
  // A server whose answer is not kept: without anyone to ask, nothing is sent.
  OnlineEnvironment::SetDeployment(L"convert_upload", server_.Url("/upload/ok"));
  {
    OnlineConvertServiceImpl service;
    const std::wstring wide = source.wstring();
    // The two empty members are the save callback and the question to the user. This context is
    // built by hand because Run() always supplies both.
    OnlineServicesConvertFileTaskContext context{wide.c_str(), L"/tmp/out.pdf", {}, {}};
    auto task = As<TaskController>(RecordingTask::CreateInstance(&record_, 0u));
    service.pollWaitFunction = [](std::unique_lock<std::mutex>&, unsigned) {};
    service.ConvertFile(&context, task.get());
    EXPECT_TRUE(service.OutputPath().empty());
  }
  EXPECT_EQ(Count("sendfile"), 0u);
  // Having nobody to ask must not be stored as a no, or the user would not be asked later either.
  EXPECT_EQ(OnlineServicesNS::SendConsent::Kept(server), OnlineServicesNS::SendConsent::Answer::None);

  // No: asked once, nothing sent, and the answer kept for the next time.
  sendAnswer_ = false;
  // Each round uses a new service object, so the second can know the answer only from the user
  // settings. One recorded question after two rounds shows that it did.
  for (int round = 0; round < 2; ++round) {
    OnlineConvertServiceImpl service;
    EXPECT_EQ(Run(service, source), 0);
    EXPECT_TRUE(service.OutputPath().empty());
  }
  ASSERT_EQ(askedServers_.size(), 1u);
  EXPECT_EQ(askedServers_.front(), server);
  EXPECT_EQ(Count("sendfile"), 0u);
  // The refusal ends the conversion before polling starts as well as before the upload.
  EXPECT_EQ(Count("ConvertStatus"), 0u);

  // Another answer replaces the kept one; then the file goes without asking.
  OnlineServicesNS::SendConsent::Keep(server, true);
  // The callback still says no. If the service asked again in spite of the kept yes, the file
  // would not be sent and the checks below would fail.
  sendAnswer_ = false;
  OnlineConvertServiceImpl service;
  EXPECT_EQ(Run(service, source), 0);
  EXPECT_EQ(askedServers_.size(), 1u);
  EXPECT_EQ(Count("sendfile"), 1u);
  EXPECT_FALSE(service.OutputPath().empty());
  EXPECT_EQ(OnlineServicesNS::SendConsent::ServerOf(L"HTTPS://user:pw@Host.example:8443/app/?a=b"),
            L"https://host.example:8443");
  EXPECT_EQ(OnlineServicesNS::SendConsent::ServerOf(L"no address"), L"");
}

TEST_F(ConvertFlow, SizeLimitAndServerFailures) {
  Use("standard", "complete-0", "ok");
  {
    OnlineConvertServiceImpl service;
    // The limit is inclusive: 2000 bytes pass and 2001 raise the error.
    EXPECT_EQ(Run(service, Source("limit.docx", kDocxLimit)), 0);
    std::wstring message;
    EXPECT_EQ(Run(service, Source("over.docx", kDocxLimit + 1), 0, &message),
              OnlineServicesNS::ConvertResult::kOnlineServiceFailed);
    EXPECT_EQ(message, L"The file size exceeds the limit and cannot be saved or converted.");
    // No entry for the pair, no limit.
    EXPECT_EQ(Run(service, Source("big.odt", kDocxLimit * 10)), 0);
  }
  const fs::path source = Source("letter.docx", 10);
  // Each row names a server script and an upload behaviour with the expected code, a part of the
  // message and the number of status requests. The timeout rows expect 37 polls: 180 seconds at 5
  // seconds each make 36 intervals, with a poll at both ends. A failed upload expects 0, as
  // polling never begins.
  const struct {
    const char* script;
    const char* upload;
    int32_t code;
    const char* text;
    size_t polls;
  } cases[] = {
      {"error", "ok", OnlineServicesNS::ConvertResult::kConversionFailed, "The online server failed to convert the ",
       1},
      {"endless", "ok", OnlineServicesNS::ConvertResult::kConversionFailed, "Conversion timeout. Failed to convert",
       37},
      {"deleted", "ok", OnlineServicesNS::ConvertResult::kConversionFailed, "Conversion timeout. Failed to convert",
       37},
      {"complete-0", "missing", OnlineServicesNS::ConvertResult::kOnlineServiceFailed, "HTTP response code", 0},
      {"complete-0", "refused", OnlineServicesNS::ConvertResult::kOnlineServiceFailed, "Quota exceeded", 0},
      {"complete-0", "big", OnlineServicesNS::ConvertResult::kOnlineServiceFailed, "", 0},
  };
  for (const auto& c : cases) {
    Use("standard", c.script, c.upload);
    // Taken for each row, because the server's log keeps growing across the rows.
    const size_t before = Count("ConvertStatus");
    OnlineConvertServiceImpl service;
    std::wstring message;
    EXPECT_EQ(Run(service, source, 0, &message), c.code) << c.script;
    EXPECT_NE(conv::w2a(message).find(c.text), std::string::npos) << conv::w2a(message);
    EXPECT_EQ(Count("ConvertStatus") - before, c.polls) << c.script;
    EXPECT_TRUE(service.OutputPath().empty());
  }
  // An answer without FileGuid: the status requests carry an empty element.
  Use("standard", "complete-0", "noguid");
  {
    OnlineConvertServiceImpl service;
    EXPECT_EQ(Run(service, source), 0);
    // The empty element is searched for in escaped form because the request document travels as
    // text inside the envelope. One match means one poll with the missing guid.
    EXPECT_EQ(Count("&lt;FileGuid&gt;&lt;/FileGuid&gt;"), 1u);
  }
  std::wstring message;
  Use("standard", "error", "ok");
  OnlineConvertServiceImpl service;
  Run(service, source, 0, &message);
  // The failure text names the source file, so a user who converts several files can tell which
  // one failed.
  EXPECT_NE(message.find(source.wstring()), std::wstring::npos);
}

TEST_F(ConvertFlow, CancelInEachPhase) {
  const fs::path source = Source("letter.docx", 300);
  for (unsigned phase : {ProgressState::kUploading, ProgressState::kConverting, ProgressState::kDownloading}) {
    record_.calls.clear();
    const size_t polls = Count("ConvertStatus");
    // Without this, a file left from an earlier round would hide whether the cancelled conversion
    // wrote one.
    std::filesystem::remove(folder_ / "saved.pdf");
    OnlineConvertServiceImpl service;
    // A cancel is no error: the code is 0, and the empty output path is what tells it from a
    // success.
    EXPECT_EQ(Run(service, source, phase), 0) << phase;
    EXPECT_TRUE(service.OutputPath().empty()) << phase;
    EXPECT_FALSE(fs::exists(folder_ / "saved.pdf")) << phase;
    // The script's earlier answers count too: the download phase follows
    // at least one poll.
    const size_t made = Count("ConvertStatus") - polls;
    if (phase == ProgressState::kDownloading) {
      EXPECT_GE(made, 1u);
    } else {
      // A cancel during the upload leaves no poll. While converting, the first question is
      // answered no and the second yes, which leaves room for exactly one poll.
      EXPECT_EQ(made, phase == ProgressState::kUploading ? 0u : 1u) << phase;
    }
  }
}

TEST_F(ConvertFlow, TransferFailuresAndBadArguments) {
  OnlineConvertServiceImpl service;
  OnlineServicesConvertFileTaskContext context;
  EXPECT_THROW(service.ConvertFile(&context, nullptr), ServiceObjectException);
  try {
    service.ConvertFile(nullptr, nullptr);
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), kBadParam);
  }

  const int closedPort = orlo_test::ClosedLoopbackPort();
  // The address is set before the service is constructed, because the constructor takes the upload
  // address from the settings.
  OnlineEnvironment::SetDeployment(L"convert_upload", "http://127.0.0.1:" + std::to_string(closedPort));
  OnlineConvertServiceImpl closed;
  std::wstring message;
  EXPECT_EQ(Run(closed, Source("letter.docx", 10), 0, &message), OnlineServicesNS::ConvertResult::kOnlineServiceFailed);
  // A refused connection gives the library's own text and not the owner's "No connection." that
  // Run() supplies.
  EXPECT_EQ(message, OnlineServicesNS::ErrorMessages::connection_failed());

  // An upload dropped by the server is a failure of receiving: the short text.
  Use("standard", "complete-0", "close");
  OnlineConvertServiceImpl dropped;
  EXPECT_EQ(Run(dropped, Source("letter.docx", 100000), 0, &message),
            OnlineServicesNS::ConvertResult::kOnlineServiceFailed);
  EXPECT_FALSE(message.empty());
}

// Whether the file holds the text; a long wrong content is told by size.
::testing::AssertionResult Holds(const fs::path& path, const std::string& text) {
  const std::string content = Read(path);
  if (content == text) return ::testing::AssertionSuccess();
  // At most 16 bytes are printed, so a served document in the wrong place does not flood the log.
  return ::testing::AssertionFailure() << path << " holds " << content.size() << " bytes starting \""
                                       << content.substr(0, 16) << "\"";
}

// Files in the folder, by name.
std::set<std::string> Names(const fs::path& folder) {
  // A set is sorted, so the comparison does not depend on the order in which the directory is
  // listed.
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
  return out;
}

// Runs a list of failing transfers over an existing target and then one cancelled download. In
// each case the earlier file must survive unchanged, with nothing left beside it.
TEST_F(ConvertFlow, FailedOrStoppedTransfersKeepTheEarlierFile) {
  const fs::path source = Source("letter.docx", 300);
  const fs::path saved = folder_ / "saved.pdf";
  const std::string closed = std::to_string(orlo_test::ClosedLoopbackPort());
  const std::wstring shortText = L"No connection.";
  // Two texts stand for connection trouble: the owner's short text for a stall or an unknown host,
  // and this one for a refused port.
  const std::wstring refused = OnlineServicesNS::ErrorMessages::connection_failed();
  // Taking the expected texts from the linked libcurl keeps the test independent of the wording of
  // a particular release.
  auto text = [](CURLcode code) { return conv::a2w(curl_easy_strerror(code)); };
  const struct {
    std::string script;
    std::string upload;  // a path on the loopback server, or a whole address
    std::wstring message;
  } cases[] = {
      {"complete-0-missing", "/upload/ok", text(CURLE_HTTP_RETURNED_ERROR)},
      {"complete-0-truncated", "/upload/ok", text(CURLE_PARTIAL_FILE)},
      {"complete-0-stall", "/upload/ok", shortText},
      {"complete-0-nohost", "/upload/ok", shortText},
      {"complete-0-port" + closed, "/upload/ok", refused},
      {"complete-0-ftp", "/upload/ok", text(CURLE_UNSUPPORTED_PROTOCOL)},
      {"complete-0-redirect-file", "/upload/ok", text(CURLE_UNSUPPORTED_PROTOCOL)},
      // An address with a line break would carry header fields of its own.
      {"complete-0-crlf", "/upload/ok", text(CURLE_UNSUPPORTED_PROTOCOL)},
      {"complete-0-long", "/upload/ok", text(CURLE_HTTP_RETURNED_ERROR)},
      {"complete-0", "/upload/stall", shortText},
      {"complete-0", "https://convert.example.invalid", shortText},
  };
  for (const auto& c : cases) {
    OnlineEnvironment::SetDeployment(L"convert_service", server_.Url("/convert/standard/" + c.script));
    // An upload entry starting with a slash is completed with the loopback server's address;
    // anything else is used as it stands, which allows a host that does not resolve.
    OnlineEnvironment::SetDeployment(L"convert_upload",
                                     c.upload.front() == '/' ? server_.Url(c.upload) : c.upload);
    // Written anew for each case, so damage done by one case cannot show up as a failure of the
    // next.
    std::ofstream(saved, std::ios::binary) << "earlier";
    OnlineConvertServiceImpl service;
    // One second without a byte ends a transfer, which keeps the stalling cases short.
    service.transferStallSeconds = 1;
    std::wstring message;
    EXPECT_EQ(Run(service, source, 0, &message), OnlineServicesNS::ConvertResult::kOnlineServiceFailed)
        << c.script << " " << c.upload;
    EXPECT_EQ(message, c.message) << c.script << " " << c.upload;
    EXPECT_TRUE(Holds(saved, "earlier")) << c.script;
    // The complete list of names also reveals a partly written temporary file, which a look at
    // saved.pdf alone would miss.
    EXPECT_EQ(Names(folder_), (std::set<std::string>{"letter.docx", "saved.pdf"})) << c.script;
  }

  for (const auto& r : server_.Requests()) {
    if (!r.contains("headers")) continue;
    // Looks through the requests of all the cases above, so a header smuggled in by the address
    // with the line break is found wherever it arrived.
    EXPECT_FALSE(LoopbackServer::HasHeader(r, "X-Injected")) << r.dump().substr(0, 200);
  }

  // A download without a length still stops on a cancel, asked while the
  // bytes come in.
  answeredNo_ = 40;
  // With answeredNo_ at 40, the fortieth question in the download phase gives 40 > 40, no, and the
  // next gives 41 > 40, yes. The cancel therefore arrives well into the phase and not at its
  // start.
  Use("standard", "complete-0-endless", "ok");
  std::ofstream(saved, std::ios::binary) << "earlier";
  OnlineConvertServiceImpl service;
  EXPECT_EQ(Run(service, source, ProgressState::kDownloading), 0);
  EXPECT_TRUE(service.OutputPath().empty());
  EXPECT_TRUE(Holds(saved, "earlier"));
  EXPECT_EQ(Names(folder_), (std::set<std::string>{"letter.docx", "saved.pdf"}));
  // Exactly one request shows that the download really began and was not tried again after the
  // cancel.
  EXPECT_EQ(Count("/download/endless"), 1u);
}

TEST_F(ConvertFlow, SourcesThatAreNoFiles) {
  Use("standard", "complete-0", "ok");
  // A FIFO is never opened (it would block) and a folder has no content: the
  // file-system error leaves the conversion before anything is sent.
  const fs::path fifo = folder_ / "pipe.docx";
  // The name ends in .docx like an ordinary source, so just the kind of file can cause the
  // refusal.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = folder_ / "folder.docx";
  fs::create_directories(folder);
  for (const fs::path& source : {fifo, folder, folder_ / "absent.docx"}) {
    OnlineConvertServiceImpl service;
    // The error is a filesystem_error and not a ServiceObjectException, so it passes through the
    // handler in Run().
    EXPECT_THROW(Run(service, source), fs::filesystem_error) << source;
    EXPECT_TRUE(service.OutputPath().empty());
  }
  EXPECT_EQ(Count("sendfile"), 0u);
  EXPECT_FALSE(fs::exists(folder_ / "saved.pdf"));

  // An empty file is a file: it goes up and the result comes back.
  OnlineConvertServiceImpl service;
  EXPECT_EQ(Run(service, Source("empty.docx", 0)), 0);
  EXPECT_EQ(Read(folder_ / "saved.pdf").size(), kServedSize);
  // JSON numbers have no leading zeros, so this text matches a size of exactly 0 and not 1500 or
  // 10.
  EXPECT_EQ(Count("\"size\":0"), 1u);
}

// Stands outside the fixture because it needs a server started with TLS options. It therefore sets
// the namespace and both addresses itself.
TEST(ConvertFlowTls, OverHttpsWithTheTestAuthority) {
  const fs::path folder = OnlineEnvironment::Folder() / "tls";
  fs::create_directories(folder);
  LoopbackServer server(folder, "convert-tls", {"--tls", "good"});
  ASSERT_TRUE(server.Started());
  OnlineEnvironment::SetDeployment(L"namespace_uri", "urn:orlo-test:services/");
  OnlineEnvironment::SetDeployment(L"convert_service", server.Url("/convert/standard/complete-1", "https"));
  OnlineEnvironment::SetDeployment(L"convert_upload", server.Url("/upload/ok", "https"));
  const fs::path source = folder / "letter.docx";
  std::ofstream(source) << "hello";
  const std::wstring wide = source.wstring();
  const std::wstring target = (folder / "out.pdf").wstring();
  Record record;
  // Builds the context, task and service anew for each run, so the second run inherits nothing
  // from the one that failed.
  auto run = [&] {
    // Without a save callback the result goes straight to the target path, which is why the
    // successful run returns it.
    OnlineServicesConvertFileTaskContext context{wide.c_str(), target.c_str(), {}, [](const wchar_t*) { return true; }};
    auto task = As<TaskController>(RecordingTask::CreateInstance(&record, 0u));
    OnlineConvertServiceImpl service;
    service.pollWaitFunction = [](std::unique_lock<std::mutex>&, unsigned) {};
    service.ConvertFile(&context, task.get());
    return service.OutputPath();
  };
  // The system's store alone does not know the test authority.
  OnlineEnvironment::SetDeployment(L"ca_file", "");
  EXPECT_THROW(run(), ServiceObjectException);
  // The failed run must not leave a file, which would also make the size check below meaningless.
  EXPECT_FALSE(fs::exists(target));

  // The same addresses now work with just the authority file added, so the earlier failure came
  // from the certificate check and not from the setup.
  OnlineEnvironment::SetDeployment(L"ca_file", (folder / "ca.pem").string());
  EXPECT_EQ(run(), target);
  EXPECT_EQ(Read(target).size(), kServedSize);
  // Deployment settings outlive this test, so the authority is removed for the tests that follow
  // in the same process.
  OnlineEnvironment::SetDeployment(L"ca_file", "");
}

}  // namespace
