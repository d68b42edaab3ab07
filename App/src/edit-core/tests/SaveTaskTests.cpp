// The task "SaveDocument" made by the tasks repository and run on the
// executer's pool, and its progress proxy on its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "SaveDocumentTasks.h"
#include "TestSupport.h"
#include "bl/BLService.h"
#include "bl/SaveDocumentTask.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"
#include "task/Future.h"
#include "task/TaskExecuter.h"
#include "task/TasksRepository.h"

namespace {

using mlt::Ptr;

std::wstring Wide(const std::string& s) { return conv::details::utf2w_conv(s).str(); }

// Shared by the two recorders below, which keep only a pointer to it, so the log has to outlive
// both. It has no lock: the SaveTask tests read it after Run has waited for the pool.
struct ProgressLog {
  std::vector<std::string> states;
  std::vector<float> progress;
  std::vector<std::wstring> texts;
  bool cancel = false;
};

class RecordingProgress : public SOImpl::CppProgressNotificationControllerBase<RecordingProgress> {
 public:
  explicit RecordingProgress(ProgressLog* log) : log_(log) {}
  static Ptr<ProgressNotificationController> Make(ProgressLog* log) {
    return Ptr<ProgressNotificationController>::Attach(
        static_cast<ProgressNotificationController*>(CreateInstance(log).Detach()));
  }
  int32_t SetProgressText(const wchar_t* t) {
    log_->texts.push_back(t);
    return 0;
  }
  int32_t SetProgressAction(const wchar_t*) { return 0; }
  int32_t SetProgress(float p) {
    log_->progress.push_back(p);
    return 0;
  }
  // Writes each change as the number and a sign, so that order and direction can be compared as
  // text: bits 5 switched on becomes "5+", bits 26 switched off becomes "26-".
  int32_t SetProgressState(unsigned bits, bool on) {
    log_->states.push_back(std::to_string(bits) + (on ? "+" : "-"));
    return 0;
  }

 private:
  ProgressLog* log_;
};

class RecordingTask : public SOImpl::CppTaskControllerBase<RecordingTask> {
 public:
  explicit RecordingTask(ProgressLog* log) : log_(log) {}
  static Ptr<TaskController> Make(ProgressLog* log) {
    return Ptr<TaskController>::Attach(static_cast<TaskController*>(CreateInstance(log).Detach()));
  }
  // Reads the log's flag at each call, so a test can cancel in the middle of an operation by
  // setting it.
  int32_t IsCancel(bool* c) {
    *c = log_->cancel;
    return 0;
  }
  int32_t IsAsync(bool* a) {
    *a = true;
    return 0;
  }
  int32_t SetResult(ResultHolder*) { return 0; }
  int32_t GetProgressController(ProgressNotificationController**) { return 1; }

 private:
  ProgressLog* log_;
};

// A file system that is not the local one.
class OtherFileSystem : public SOImpl::CppSLFileSystemBase<OtherFileSystem> {
 public:
  static Ptr<SLFileSystem> Make() {
    return Ptr<SLFileSystem>::Attach(static_cast<SLFileSystem*>(CreateInstance().Detach()));
  }
  int32_t GetFileSystemName(uint32_t* name) {
    *name = mlt::Atom("Elsewhere");
    return 0;
  }
};

// True for any entry that stat can reach, folders included; every failure of stat counts as
// absent.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

class SaveTask : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    ASSERT_TRUE(SP::GetServiceAs<BLService>("BLService"));
    document = mlt::Open(mlt::WriteFile("save-source.pdf", mlt::PlainPdf(2)));
    ASSERT_TRUE(document);
    // A freshly opened document is marked as changed, so the tests can tell a save that clears the
    // flag from one that failed and must keep it.
    document->SetModified(true);
    repository = SP::GetServiceAs<TasksRepository>("TasksRepository");
    ASSERT_TRUE(repository);
  }
  bool Modified() const {
    bool modified = false;
    document->IsModified(&modified);
    return modified;
  }
  // The record and, in most calls, the wide string exist only until the statement that calls Make
  // is over, while the task runs later. The task therefore has to take its own copy of the path
  // when it is created.
  Ptr<Task> Make(const std::wstring& path, SLFileSystem* fileSystem = nullptr) {
    SaveDocumentTaskParams params{document.get(), path.c_str(), fileSystem, nullptr};
    Task* raw = nullptr;
    repository->CreateTask(mlt::Atom("SaveDocument"), &params, &raw);
    return Ptr<Task>::Attach(raw);
  }
  // Runs the task on the executer's pool and waits for its end.
  void Run(const Ptr<Task>& task) {
    auto executer = SP::GetServiceAs<TaskExecuter>("TaskExecuter");
    // A failed ASSERT leaves only this helper and not the calling test, which then goes on to its
    // own checks.
    ASSERT_TRUE(executer);
    const auto progress = RecordingProgress::Make(&log);
    Future* raw = nullptr;
    executer->ExecuteTaskAsyncWithNotice(task.get(), nullptr, progress.get(), &raw);
    const auto future = Ptr<Future>::Attach(raw);
    ASSERT_TRUE(future);
    // A failure raised by Wait is not reported here; the tests read the outcome from the task
    // through the member Code.
    mlt::Code([&] { future->Wait(); });
  }
  uint32_t Code(const Ptr<Task>& task) const {
    unsigned code = 0;
    task->GetErrorCode(&code);
    return code;
  }

  Ptr<BLDocument> document;
  Ptr<TasksRepository> repository;
  ProgressLog log;
};

TEST_F(SaveTask, BadRecordsMakeNoTask) {
  Task* raw = nullptr;
  // The cast gives both elements the type const wchar_t*, without which the loop's list would have
  // no common type.
  for (const wchar_t* path : {L"", static_cast<const wchar_t*>(nullptr)}) {
    SaveDocumentTaskParams params{document.get(), path, nullptr, nullptr};
    const auto failure = mlt::FailureOf([&] { repository->CreateTask(mlt::Atom("SaveDocument"), &params, &raw); });
    EXPECT_EQ(failure.code, SOResult::kFailed);
    EXPECT_EQ(failure.message, L"Construct 'SaveDocumentTask' is failed.");
  }
  SaveDocumentTaskParams noDocument{nullptr, L"/tmp/x.pdf", nullptr, nullptr};
  EXPECT_EQ(mlt::Code([&] { repository->CreateTask(mlt::Atom("SaveDocument"), &noDocument, &raw); }),
            SOResult::kFailed);
  EXPECT_NE(mlt::Code([&] { repository->CreateTask(mlt::Atom("SaveDocument"), nullptr, &raw); }), 0);
  // Covers every attempt above, since they all share raw: a refused record leaves the
  // out-parameter untouched.
  EXPECT_EQ(raw, nullptr);
}

TEST_F(SaveTask, SavesTheWholeFileAndSaysSo) {
  const std::string target = mlt::WorkFolder() + "/saved by task.pdf";
  const auto task = Make(Wide(target));
  ASSERT_TRUE(task);
  unsigned name = 0;
  task->GetTaskName(&name);
  EXPECT_EQ(name, mlt::Atom("Task_SaveDocument"));
  // A task that has not run reports 19 and not 0, so the 0 after Run really comes from the save.
  EXPECT_EQ(Code(task), 19u);
  Run(task);
  EXPECT_EQ(Code(task), 0u);
  EXPECT_FALSE(Modified());
  // An ASSERT, because with fewer than two texts the index size() - 2 below would wrap round to a
  // huge number.
  ASSERT_GE(log.texts.size(), 2u);
  EXPECT_EQ(log.texts[log.texts.size() - 2], L"Document saved.");
  EXPECT_EQ(log.texts.back(), L"Document " + Wide(target) + L" has been saved.");
  ASSERT_FALSE(log.progress.empty());
  for (float p : log.progress) EXPECT_LE(p, 100.0f);
  std::string out;
  EXPECT_EQ(mlt::RunTool({"qpdf", "--check", target}, &out), 0) << out;
}

TEST_F(SaveTask, CancelledBeforeTheRunSavesNothing) {
  const std::string target = mlt::WorkFolder() + "/cancelled.pdf";
  const auto task = Make(Wide(target));
  ASSERT_TRUE(task);
  task->Cancel();
  Run(task);
  EXPECT_EQ(Code(task), 13u);
  bool cancelled = false;
  task->IsCanceled(&cancelled);
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(Exists(target));
  EXPECT_TRUE(Modified());
}

TEST_F(SaveTask, AnotherFileSystemIsRefusedAndTheFlagKept) {
  const std::string target = mlt::WorkFolder() + "/elsewhere.pdf";
  const auto other = OtherFileSystem::Make();
  const auto task = Make(Wide(target), other.get());
  ASSERT_TRUE(task);
  Run(task);
  // The task is still created for a foreign file system; the refusal comes only when it runs, and
  // nothing is written at the local path.
  EXPECT_EQ(Code(task), 1u);
  EXPECT_FALSE(Exists(target));
  EXPECT_TRUE(Modified());
}

TEST_F(SaveTask, AnUnwritableTargetKeepsFileAndFlag) {
  // A regular file used as if it were a folder, so a path below it can't be created. The second
  // case names an existing folder as the target file.
  const std::string plain = mlt::WriteFile("a-regular-file", "not a folder\n");
  struct Case {
    const char* what;
    std::string target;
  } cases[] = {{"under a regular file", plain + "/x.pdf"}, {"a folder", mlt::WorkFolder()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log = ProgressLog{};
    const auto task = Make(Wide(c.target));
    ASSERT_TRUE(task);
    Run(task);
    const uint32_t code = Code(task);
    EXPECT_NE(code, 0u);
    // HasError raises the failure that the task kept, and its code has to agree with the one from
    // GetErrorCode.
    const auto failure = mlt::FailureOf([&] { task->HasError(); });
    EXPECT_EQ(static_cast<uint32_t>(failure.code), code);
    const bool named = failure.message.find(L"is locked") != std::wstring::npos ||
                       failure.message.find(L"Document was not saved to") != std::wstring::npos;
    EXPECT_TRUE(named) << conv::details::w2utf_conv(failure.message).str();
    EXPECT_TRUE(Modified());
    // Reads the regular file again: the failed save must not have replaced or emptied it.
    std::ifstream still(plain);
    std::string line;
    std::getline(still, line);
    EXPECT_EQ(line, "not a folder");
  }
}

// The proxy's callbacks as the document model drives them.
TEST(SaveProxy, StagesReportTheirShare) {
  ProgressLog log;
  const auto progress = RecordingProgress::Make(&log);
  const auto controller = RecordingTask::Make(&log);
  // The proxy is given bare pointers. The two Ptr objects are declared before it and so are
  // destroyed after it.
  BLDocumentSaveProxy proxy(progress.get(), controller.get());
  const _SLProgressMonitorRec* m = proxy.Monitor();
  // The monitor is a table of plain functions, and each gets the proxy back through this untyped
  // pointer.
  void* self = &proxy;
  m->beginOperation(self);
  EXPECT_EQ(log.states, (std::vector<std::string>{"5+", "26-"}));

  struct Case {
    uint32_t items;
    size_t reports;
  } cases[] = {{4, 4}, {400, 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.items);
    log.progress.clear();
    m->setRange(self, 0, c.items);
    SLProgressRangeRec range{};
    m->getRange(self, &range);
    EXPECT_EQ(range.max, c.items);
    for (uint32_t i = 0; i < c.items; ++i) m->setCurrentValue(self, i);
    ASSERT_EQ(log.progress.size(), c.reports);
    // The last index is items - 1, yet the share is whole, so an index counts as done: 3 of 4
    // gives (3 + 1) / 4, or 100.
    EXPECT_NEAR(log.progress.back(), 100.0f, 1e-3f);
    for (size_t i = 1; i < log.progress.size(); ++i) EXPECT_GT(log.progress[i], log.progress[i - 1]);
    // The model's closing call of the stage stays at the whole.
    m->setCurrentValue(self, c.items);
    m->setCurrentValue(self, c.items);
    // Counted in the same way, the value 4 of 4 would give 125, so the share has to be capped.
    EXPECT_LE(log.progress.back(), 100.0f);
  }
  log.progress.clear();
  log.states.clear();
  // An empty stage has no share to work out: one state is switched off, and later values report no
  // progress instead of dividing by zero.
  m->setRange(self, 0, 0);
  EXPECT_EQ(log.states, (std::vector<std::string>{"2-"}));
  m->setCurrentValue(self, 1);
  EXPECT_TRUE(log.progress.empty());
  m->setText(self, L"stage");
  EXPECT_EQ(log.texts.back(), L"stage");
  EXPECT_FALSE(m->isCancelled(self));
  log.cancel = true;
  // The answer changes between two calls on the same proxy, so it is asked of the task controller
  // each time and not remembered.
  EXPECT_TRUE(m->isCancelled(self));
  log.states.clear();
  m->endOperation(self, 0);
  EXPECT_EQ(log.states, (std::vector<std::string>{"8+", "19-"}));
}

}  // namespace
