// The conversion task as the logic layer runs it: "BLInitCreator" enters
// the service and the task, the tasks repository makes the task, the real
// executer runs it against the loopback conversion server, and the service
// object of convert-plugin.so does the work.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <mutex>

#include "LoopbackServer.h"
#include "LogicHostProvider.h"
#include "OnlineEnvironment.h"
#include "RunTool.h"
#include "bl/InitService.h"
#include "creator-logic/OnlineConvertService.h"
#include "online-services/ErrorMessages.h"
#include "pk/Reachability.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "task/TaskExecuter.h"
#include "task/TasksRepository.h"

namespace {

using Logic = orlo_test::LogicHostProvider;
using orlo_test::LoopbackServer;
using orlo_test::OnlineEnvironment;
namespace fs = std::filesystem;
template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr int32_t kFileMissing = 8;
constexpr int32_t kOnlineServiceFailed = 18;
constexpr int32_t kConversionFailed = 19;
constexpr int32_t kNotSupported = 1;
constexpr int32_t kBadParam = 3;
// Comes to 10256 bytes, the size the saved file must have.
constexpr size_t kServedSize = 9 + 256 * 40 + 7;
constexpr const wchar_t* kNoConnection = L"No internet connection is available.";

// Registered during static initialisation, before the tests run; googletest owns the environment
// from then on and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new OnlineEnvironment("convert-task"));


// A code of 0 means that nothing was thrown, since the functions below fill this in only from a
// caught exception.
struct Failure {
  int32_t code = 0;
  std::wstring message;
};

// Turns the executer's notifications into log lines, so that a test can check their order. The log
// belongs to the fixture and must outlive this object.
class RecordingNotice : public SOImpl::CppExecuteNotificationControllerBase<RecordingNotice> {
 public:
  explicit RecordingNotice(std::vector<std::string>* log) : log_(log) {}
  int32_t TaskBegin() {
    log_->push_back("begin");
    return SOResult::kOk;
  }
  int32_t TaskEnd() {
    log_->push_back("end");
    return SOResult::kOk;
  }
  int32_t TaskFail(unsigned int code, const wchar_t* text) {
    // Code and text share one entry, as in "fail 19 The online server failed...", which lets a
    // test compare both at once.
    log_->push_back("fail " + std::to_string(code) + " " + conv::w2a(text ? text : L""));
    return SOResult::kOk;
  }

 private:
  std::vector<std::string>* log_;
};

// Logs progress and can cancel the task from within a notification, which places the cancel at a
// known stage of the conversion instead of depending on timing. The task pointer is borrowed; Run
// keeps the task alive for the whole execution.
class RecordingProgress : public SOImpl::CppProgressNotificationControllerBase<RecordingProgress> {
 public:
  RecordingProgress(std::vector<std::string>* log, Task* cancelTarget, unsigned cancelIn)
      : log_(log), task_(cancelTarget), cancelIn_(cancelIn) {}
  int32_t SetProgressText(const wchar_t* text) {
    Add("text " + conv::w2a(text));
    return SOResult::kOk;
  }
  int32_t SetProgressAction(const wchar_t*) { return SOResult::kOk; }
  int32_t SetProgress(float) { return SOResult::kOk; }
  int32_t SetProgressState(unsigned int state, bool on) {
    Add(std::to_string(state) + (on ? " on" : " off"));
    // Add has released the mutex by now, so progress reported from inside Cancel can enter this
    // object again without a deadlock. Run passes 0 when no cancel is wanted, which relies on
    // state 0 not being switched on.
    if (on && state == cancelIn_) task_->Cancel();
    return SOResult::kOk;
  }

 private:
  void Add(std::string entry) {
    std::lock_guard lock(mutex_);
    log_->push_back(std::move(entry));
  }
  std::mutex mutex_;
  std::vector<std::string>* log_;
  Task* task_;
  unsigned cancelIn_;
};

// A file that cannot be opened gives an empty string, so a size check fails on it rather than the
// read.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Compares whole entries; part of a line does not match.
bool Contains(const std::vector<std::string>& log, const std::string& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

// Gives each test its own loopback server, folder and freshly initialised logic module. Run is the
// main path: it builds a context, makes the task through the repository, lets the executer run it
// with the recording controllers, and returns the saved path or the failure.
class ConvertTask : public ::testing::Test {
 protected:
  // The probe is replaced so that results do not depend on the network of the machine running the
  // tests. It is shared by the whole suite, so a test that changes it has to put it back.
  static void SetUpTestSuite() { pk::SetReachabilityProbe([] { return true; }); }
  static void TearDownTestSuite() { pk::SetReachabilityProbe({}); }

  void SetUp() override {
    ASSERT_TRUE(server_.Started());
    ASSERT_TRUE(Logic::Load()) << dlerror();
    // Named after the running test, so files such as chosen.pdf from one test are not seen by
    // another.
    folder_ = OnlineEnvironment::Folder() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder_);
    OnlineEnvironment::SetDeployment(L"namespace_uri", "urn:orlo-test:services/");
    OnlineEnvironment::SetDeployment(L"convert_email", "convert@example.invalid");
    OnlineEnvironment::SetDeployment(L"ca_file", "");
    Use("standard", "complete-1", "ok");
    // The module must be registered before it can be looked up, and Init must run before the
    // repository is asked for the conversion task.
    ASSERT_EQ(Logic::reg("BLInitCreator", "BLInitCreator", "creator-logic.so", "single", 0), 0);
    init_ = SP::GetServiceAs<InitService>("BLInitCreator");
    ASSERT_TRUE(init_);
    init_->Init();
    repository_ = SP::GetServiceAs<TasksRepository>("TasksRepository");
    executer_ = SP::GetServiceAs<TaskExecuter>("TaskExecuter");
    ASSERT_TRUE(repository_ && executer_);
  }
  void TearDown() override {
    // TearDown runs even when an assertion in SetUp failed, so the service may not have been
    // obtained yet. It is released before its registration is removed.
    if (init_) init_->DeInit();
    init_.reset();
    Logic::unreg("BLInitCreator", "BLInitCreator", "creator-logic.so", "single");
  }
  // The path parts choose the server's behaviour: "standard", "complete-1" and "ok" give
  // /convert/standard/complete-1 and /upload/ok.
  void Use(const std::string& table, const std::string& script, const std::string& upload) {
    OnlineEnvironment::SetDeployment(L"convert_service", server_.Url("/convert/" + table + "/" + script));
    OnlineEnvironment::SetDeployment(L"convert_upload", server_.Url("/upload/" + upload));
  }
  fs::path Source(const std::string& name, size_t size) {
    const fs::path path = folder_ / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are written
    // before the path is handed out.
    std::ofstream(path, std::ios::binary) << std::string(size, 'w');
    return path;
  }
  // When creation throws, the raw pointer stays null and the caller gets an empty pointer, with
  // the reason in `failure` if one was passed.
  Ptr<Task> Make(OnlineServicesConvertFileTaskContext* context, Failure* failure = nullptr) {
    Task* raw = nullptr;
    try {
      repository_->CreateTask(SL::AtomOf("OnlineServicesConvertFileTask"), context, &raw);
    } catch (const ServiceObjectException& e) {
      if (failure) *failure = {e.GetCode(), e.GetMessage()};
    }
    return Ptr<Task>::Attach(raw);
  }
  // Runs the conversion of `source` to its end; the saved path, or the
  // failure the executer reported.
  std::wstring Run(const fs::path& source, Failure* failure = nullptr, unsigned cancelIn = 0) {
    // The context stores bare character pointers and the task keeps a pointer to the context, so
    // these strings and the context have to stay in scope until the run is over.
    const std::wstring wide = source.wstring();
    const std::wstring temporary = (folder_ / "converted.pdf").wstring();
    const std::wstring chosen = (folder_ / "chosen.pdf").wstring();
    // Stands in for the user: the first callback answers the question of where to save with
    // chosen.pdf, the second answers true to whatever it is asked.
    OnlineServicesConvertFileTaskContext context{
        wide.c_str(), temporary.c_str(),
        [&](OnlineServicesConvertFileTaskContext::GetSaveToFileCtx* ask) { ask->chosenPath = chosen.c_str(); },
        [](const wchar_t*) { return true; }};
    const auto task = Make(&context, failure);
    if (!task) return {};
    unsigned long userData = 0;
    task->GetTaskUserData(&userData);
    // The source path is the context's first member, so reading the user data as a pointer to a
    // wide string pointer must give back the very pointer stored above. This shows that the task
    // hands out the caller's context and not a copy of its strings.
    EXPECT_EQ(*reinterpret_cast<const wchar_t* const*>(userData), wide.c_str());
    // Cleared for each run, so that the first and last entries belong to this run when a test
    // calls Run more than once.
    log_.clear();
    auto notice = Ptr<ExecuteNotificationController>::Attach(
        static_cast<ExecuteNotificationController*>(RecordingNotice::CreateInstance(&log_).Detach()));
    auto progress = Ptr<ProgressNotificationController>::Attach(static_cast<ProgressNotificationController*>(
        RecordingProgress::CreateInstance(&log_, task.get(), cancelIn).Detach()));
    try {
      // A failing task is reported twice, as a "fail" entry through the notice and as an exception
      // here; the tests compare the two.
      executer_->ExecuteTaskWithNotice(task.get(), notice.get(), progress.get());
    } catch (const ServiceObjectException& e) {
      if (failure) *failure = {e.GetCode(), e.GetMessage()};
      return {};
    }
    ResultHolder* raw = nullptr;
    task->GetResultHolder(&raw);
    const auto holder = Ptr<ResultHolder>::Attach(raw);
    // Stays empty when there is no holder, so a caller cannot tell that from a holder with an
    // empty path.
    std::wstring path;
    if (holder) holder->GetResult(&path);
    return path;
  }
  // Counts requests that contain the text anywhere in their dump, over all the server has recorded
  // for this test and not just the last run.
  size_t Count(const std::string& needle) {
    size_t n = 0;
    for (const auto& r : server_.Requests())
      if (r.dump().find(needle) != std::string::npos) ++n;
    return n;
  }

  // Being a member, the server is constructed before SetUp, which checks that it started and then
  // builds addresses from it.
  LoopbackServer server_{OnlineEnvironment::Folder(), "convert-task"};
  fs::path folder_;
  Ptr<InitService> init_;
  Ptr<TasksRepository> repository_;
  Ptr<TaskExecuter> executer_;
  std::vector<std::string> log_;
};

// Follows one conversion from the source file to the saved one, then repeats it with a cancel in
// the middle.
TEST_F(ConvertTask, TheSavedPathIsTheResult) {
  const fs::path source = Source("Report.docx", 700);
  EXPECT_EQ(Run(source), (folder_ / "chosen.pdf").wstring());
  EXPECT_EQ(Read(folder_ / "chosen.pdf").size(), kServedSize);
  EXPECT_EQ(log_.front(), "begin");
  EXPECT_EQ(log_.back(), "end");
  EXPECT_TRUE(Contains(log_, "text Current status: Downloading..."));
  EXPECT_EQ(Count("ConvertExtensionSettings"), 1u);  // one table per service object
  // What the server received is the source, byte for byte.
  const auto digest = orlo_test::RunTool("sha256sum " + orlo_test::Quote(source.string()));
  ASSERT_EQ(digest.status, 0);
  bool uploaded = false;
  for (const auto& r : server_.Requests()) {
    if (!r.contains("upload")) continue;
    uploaded = true;
    EXPECT_EQ(r["path"], "/upload/ok/app/pdf-converter/?email=convert@example.invalid&to=pdf");
    EXPECT_EQ(r["upload"]["sendfile"]["filename"], "Report.docx");
    // sha256sum prints 64 hex digits before the file name, so the first 64 characters are the
    // digest alone.
    EXPECT_EQ(digest.output.substr(0, 64), r["upload"]["sendfile"]["sha256"].get<std::string>());
  }
  // Without this flag the loop would pass with nothing checked if no upload had been recorded.
  EXPECT_TRUE(uploaded);

  // A cancel while the server converts: no failure, no file, an empty result.
  fs::remove(folder_ / "chosen.pdf");
  // The file of the first run had to be removed above, or the next check would find it. A
  // cancelled run still ends with "end", not "fail", and its empty path is the sign that nothing
  // was saved.
  EXPECT_EQ(Run(source, nullptr, ProgressState::kConverting), L"");
  EXPECT_FALSE(fs::exists(folder_ / "chosen.pdf"));
  EXPECT_EQ(log_.back(), "end");
}

TEST_F(ConvertTask, FailuresCarryTheirInnermostCodeAndText) {
  Failure missing;
  // The callbacks can stay empty because the constructor rejects the missing source before
  // anything could call them.
  OnlineServicesConvertFileTaskContext nowhere{L"/no/such/file.docx", L"/tmp/out.pdf", {}, {}};
  EXPECT_FALSE(Make(&nowhere, &missing));
  EXPECT_EQ(missing.code, kFileMissing);
  Failure bad;
  EXPECT_FALSE(Make(nullptr, &bad));
  EXPECT_EQ(bad.code, kBadParam);

  // A row with code 0 expects success: Failure keeps its default code, and the empty text is found
  // in any message. The unknown extension is turned down by the availability question, whereas
  // "error" passes that question and fails in the conversion; both must give the same code and
  // text.
  const struct {
    const char* table;
    const char* script;
    const char* name;
    int32_t code;
    const char* text;
  } cases[] = {
      // The server does not convert the pair: a reason, not silence.
      {"standard", "complete-0", "picture.xyz", kConversionFailed, "The online server failed to convert the "},
      {"standard", "error", "letter.docx", kConversionFailed, "The online server failed to convert the "},
      {"standard", "complete-0", "letter.docx", 0, ""},
  };
  for (const auto& c : cases) {
    Use(c.table, c.script, "ok");
    Failure failure;
    const fs::path source = Source(c.name, 10);
    Run(source, &failure);
    EXPECT_EQ(failure.code, c.code) << c.script << " " << c.name;
    // The expected text stops just before the path, since the path differs from case to case; it
    // is checked separately below.
    EXPECT_NE(conv::w2a(failure.message).find(c.text), std::string::npos) << conv::w2a(failure.message);
    if (c.code != 0) {
      EXPECT_NE(failure.message.find(source.wstring()), std::wstring::npos);
      EXPECT_EQ(log_.back(), "fail " + std::to_string(c.code) + " " + conv::w2a(failure.message));
    }
  }
  // Too large for the server: its size message.
  Use("standard", "complete-0", "ok");
  Failure large;
  // 2001 bytes are refused here, while the 700 bytes of the first test pass with the same table.
  Run(Source("large.docx", 2001), &large);
  EXPECT_EQ(large.code, kOnlineServiceFailed);
  EXPECT_EQ(large.message, L"The file size exceeds the limit and cannot be saved or converted.");
}

// Three different causes must end in the same code and text: no network, a closed port, and a
// server certificate that is not trusted.
TEST_F(ConvertTask, WithoutAConnectionTheConnectionText) {
  const fs::path source = Source("letter.docx", 10);
  // The platform reports no network: whatever failed, the short text.
  pk::SetReachabilityProbe([] { return false; });
  Use("standard", "error", "ok");
  Failure offline;
  // With the network reported as present, this script gives code 19 in the test above. Here the
  // code must be 18, so the missing connection takes precedence over the server's own error.
  Run(source, &offline);
  // Restored before the checks, because the parts that follow need the failure to come from the
  // connection itself and not from the probe.
  pk::SetReachabilityProbe([] { return true; });
  EXPECT_EQ(offline.code, kOnlineServiceFailed);
  EXPECT_EQ(offline.message, kNoConnection);

  // An endpoint that gives no answer to a plain GET.
  const std::string closed = "http://127.0.0.1:" + std::to_string(orlo_test::ClosedLoopbackPort());
  OnlineEnvironment::SetDeployment(L"convert_service", closed);
  Failure unreachable;
  Run(source, &unreachable);
  EXPECT_EQ(unreachable.code, kOnlineServiceFailed);
  EXPECT_EQ(unreachable.message, kNoConnection);

  // Over https with the system's store alone, the test authority is unknown.
  const fs::path tls = folder_ / "tls";
  fs::create_directories(tls);
  // A second server with its own folder and name, so that its files stay apart from those of the
  // fixture's server.
  LoopbackServer secure(tls, "convert-task-tls", {"--tls", "good"});
  ASSERT_TRUE(secure.Started());
  OnlineEnvironment::SetDeployment(L"convert_service", secure.Url("/convert/standard/complete-0", "https"));
  OnlineEnvironment::SetDeployment(L"convert_upload", secure.Url("/upload/ok", "https"));
  Failure untrusted;
  Run(source, &untrusted);
  EXPECT_EQ(untrusted.code, kOnlineServiceFailed);
  EXPECT_EQ(untrusted.message, kNoConnection);
  // The same server and source now succeed once its authority is given, which shows that trust
  // alone was what failed before.
  OnlineEnvironment::SetDeployment(L"ca_file", (tls / "ca.pem").string());
  EXPECT_EQ(Run(source), (folder_ / "chosen.pdf").wstring());
  OnlineEnvironment::SetDeployment(L"ca_file", "");
}

TEST_F(ConvertTask, TheServiceObjectOnItsOwn) {
  auto first = SP::GetServiceAs<OnlineConvertService>("OnlineConvertService");
  auto second = SP::GetServiceAs<OnlineConvertService>("OnlineConvertService");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());  // a new object for each lookup

  const wchar_t* text = nullptr;
  // Upper case on purpose: the target extension is matched without regard to case, as is the
  // source extension below.
  EXPECT_EQ(first->GetAvailableExtensions(&text, L".PDF"), 0);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::wstring(text).find(L".docx"), std::wstring::npos);
  bool available = true;
  EXPECT_EQ(first->IsAvailableExtension(L".DOCX", L".pdf", &available), 0);
  EXPECT_TRUE(available);
  // Without its dot the extension is not recognised. The answer is still true from the call
  // before, so false here shows that the service wrote it.
  EXPECT_EQ(first->IsAvailableExtension(L"docx", L".pdf", &available), 0);
  EXPECT_FALSE(available);
  // Three questions to the first object led to one request, so the table is kept after the first
  // answer. The second object was asked nothing and fetched nothing.
  EXPECT_EQ(Count("ConvertExtensionSettings"), 1u);

  // Starts with other text so that the check can tell an empty answer from an untouched pointer.
  // Before a conversion the path is empty, not null.
  const wchar_t* path = L"unchanged";
  EXPECT_EQ(first->GetConvertPathTo(&path), 0);
  EXPECT_EQ(std::wstring(path), L"");
  EXPECT_THROW(first->GetConvertPathTo(nullptr), ServiceObjectException);
  OnlineServicesConvertFileTaskContext context{L"/tmp/a.docx", L"/tmp/a.pdf", {}, {}};
  // The unsupported direction answers with a code, unlike the null arguments around it, which
  // throw.
  EXPECT_EQ(first->ConvertPDFToFile(&context, nullptr), kNotSupported);
  try {
    first->ConvertFileToPDF(nullptr, nullptr);
    // Reached only if the call above did not throw; the same pattern is used for the failures
    // below.
    ADD_FAILURE() << "a null context is refused";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), kBadParam);
  }

  // An unreadable table is the online service failing, not the end of the
  // program; a closed endpoint, the connection text.
  for (const char* table : {"bad-size", "overflow-size", "broken"}) {
    Use(table, "complete-0", "ok");
    // A new object is needed for each table, because one that has already loaded its table would
    // answer from it without asking the server.
    auto third = SP::GetServiceAs<OnlineConvertService>("OnlineConvertService");
    try {
      third->IsAvailableExtension(L".doc", L".pdf", &available);
      ADD_FAILURE() << table << " is not a table";
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetCode(), kOnlineServiceFailed) << table;
    }
  }
  OnlineEnvironment::SetDeployment(L"convert_service",
                                   "http://127.0.0.1:" + std::to_string(orlo_test::ClosedLoopbackPort()));
  // Again a fresh object, so that it has to contact the closed port. Both code and text are
  // checked, as this case must read as a lost connection and not as a bad table.
  auto fourth = SP::GetServiceAs<OnlineConvertService>("OnlineConvertService");
  try {
    fourth->GetAvailableExtensions(&text, L".pdf");
    ADD_FAILURE() << "a closed endpoint is a failure";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), kOnlineServiceFailed);
    EXPECT_EQ(e.GetMessage(), kNoConnection);
  }
}

TEST_F(ConvertTask, AfterDeInitNeitherRegistrationAnswers) {
  init_->DeInit();
  // /tmp exists, so the constructor would accept this context. The failure therefore has to come
  // from the task no longer being registered.
  OnlineServicesConvertFileTaskContext context{L"/tmp", L"/tmp/out.pdf", {}, {}};
  Failure failure;
  EXPECT_FALSE(Make(&context, &failure));
  EXPECT_NE(failure.code, 0);
  int result = 0;
  unsigned extra = 0;
  // This lookup reports through `result` instead of throwing, so both the empty pointer and the
  // non-zero code can be checked.
  EXPECT_FALSE(SP::GetService_NoThrow(SL::AtomOf("OnlineConvertService"), &result, &extra));
  EXPECT_NE(result, 0);
  // And back.
  init_->Init();
  EXPECT_TRUE(SP::GetServiceAs<OnlineConvertService>("OnlineConvertService"));
}

}  // namespace
