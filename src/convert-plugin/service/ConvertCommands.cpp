// The online conversion commands' classes: the file types each converting
// command offers the chooser, when it is enabled, its run up to the
// hand-over of the chosen file to the global queue, and the conversion
// there: the user's consent to the send, the save panel for the result and
// the result opened in a window.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ConvertProgress.h"
#include "PDFCreatorPlugin.h"
#include "creator-logic/ConvertFileTaskContext.h"
#include "creator-logic/OnlineConvertService.h"
#include "curl-lib/Transfer.h"
#include "pk/Panels.h"
#include "pk/RunLoop.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/task.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/path_helper.h"
#include "task/TaskExecuter.h"
#include "task/TasksRepository.h"
#include "ui-command-base/CommandBase.h"
#include "ui/AppDocuments.h"
#include "ui/BLUIGateway.h"
#include "ui/CommentsListViews.h"
#include "ui/LocalizedControls.h"
#include "ui/ModuleKeepers.h"
#include "ui/UIInvokerObject.h"

namespace converter {

namespace {

// The jobs this module has on the global queue, and the tasks of the
// running conversions.
class ConversionJobs {
 public:
  static ConversionJobs& Shared() {
    static ConversionJobs* const jobs = new ConversionJobs();
    return *jobs;
  }
  // False once the module is going: nothing new starts.
  bool Begin() {
    std::lock_guard hold(m_Lock);
    if (m_Stopping) return false;
    ++m_Running;
    return true;
  }
  void End() {
    std::lock_guard hold(m_Lock);
    --m_Running;
  }
  // A task that began after the stop is cancelled at once.
  void AddTask(Task* task) {
    std::lock_guard hold(m_Lock);
    m_Tasks.insert(task);
    if (m_Stopping) task->Cancel();
  }
  void RemoveTask(Task* task) {
    std::lock_guard hold(m_Lock);
    m_Tasks.erase(task);
  }
  bool Stopping() const {
    std::lock_guard hold(m_Lock);
    return m_Stopping;
  }
  size_t Running() const {
    std::lock_guard hold(m_Lock);
    return m_Running;
  }
  void Stop() {
    std::lock_guard hold(m_Lock);
    m_Stopping = true;
    for (Task* task : m_Tasks) {
      try {
        task->Cancel();
      } catch (const ServiceObjectException&) {
        // A task that cannot be cancelled is still waited for.
      }
    }
  }
  void Allow() {
    std::lock_guard hold(m_Lock);
    m_Stopping = false;
  }

 private:
  mutable std::mutex m_Lock;
  std::set<Task*> m_Tasks;
  size_t m_Running = 0;
  bool m_Stopping = false;
};

// Counts one job from its hand-over to the queue until the job's last
// capture goes.
class JobTicket {
 public:
  static std::shared_ptr<JobTicket> Take() {
    if (!ConversionJobs::Shared().Begin()) return nullptr;
    return std::shared_ptr<JobTicket>(new JobTicket());
  }
  ~JobTicket() { ConversionJobs::Shared().End(); }
  JobTicket(const JobTicket&) = delete;
  JobTicket& operator=(const JobTicket&) = delete;

 private:
  JobTicket() = default;
};

}  // namespace

void CancelConversionsAndWait() {
  ConversionJobs& jobs = ConversionJobs::Shared();
  jobs.Stop();
  constexpr double kDrainSeconds = 0.05;
  constexpr auto kWaitStep = std::chrono::milliseconds(10);
  // What the jobs hand the main thread (their notices, the open of a
  // result) holds a ticket until it ran or was dropped.
  while (jobs.Running() > 0) {
    if (pk::IsMainThread())
      pk::RunLoop::Main().RunMode(pk::kCommonModes, pk::After(kDrainSeconds));
    else
      std::this_thread::sleep_for(kWaitStep);
  }
}

size_t RunningConversionJobs() { return ConversionJobs::Shared().Running(); }

void AllowConversionJobs() { ConversionJobs::Shared().Allow(); }

}  // namespace converter

namespace UI {

namespace {

using converter::ConversionJobs;
using converter::JobTicket;
template <class T>
using Ptr = SODetails::BasicServiceObjectPtr<T>;

constexpr const char* kNotConfiguredKey = "OnlineServiceNotConfiguredMessage";
constexpr const char* kNoConnectionKey = "InternetConnectionIsUnavailableMessage";
constexpr const char* kSendConsentKey = "ConvertSendConsentMessage";
constexpr const char* kTaskName = "OnlineServicesConvertFileTask";
constexpr const wchar_t* kTarget = L".pdf";
// The conversion step's answers.
constexpr int32_t kStepDone = 0;
constexpr int32_t kStepNoService = 2;

using SL::AtomOf;

ui::Ref<ui::Object> RunGlobal(const char* name, void* param) {
  CommandManagerMac* global = GetGlobalCommandManager();
  if (!global) return {};
  return global->ExecuteCommandByClassName(AtomOf(name), param);
}

bool Connected() { return bool(RunGlobal("CommandCheckInternetConection", nullptr)); }

bool Configured() { return !curl_lib::DeploymentSetting(L"convert_service").empty(); }

constexpr char32_t kHighSurrogate = 0xD800, kLastHighSurrogate = 0xDBFF, kLowSurrogate = 0xDC00;
constexpr char32_t kSurrogateBase = 0x10000;
constexpr unsigned kSurrogateBits = 10;

// Wide characters are whole code points here.
std::wstring Wide(const std::u16string& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= kHighSurrogate && c <= kLastHighSurrogate && i + 1 < text.size())
      c = kSurrogateBase + ((c - kHighSurrogate) << kSurrogateBits) + (char32_t(text[++i]) - kLowSurrogate);
    out.push_back(wchar_t(c));
  }
  return out;
}

std::wstring KeyText(const char* key) {
  UiLocalizer* localizer = GetUiLocalizer();
  return Wide(localizer ? localizer->localizingNameForKey(key).value_or(u"") : u"");
}

// The key's text (empty without one) in the progress manager's error box;
// nothing without a manager.
void ShowError(const char* key) {
  converter::UIOnlineConvertServiceManager* manager =
      converter::UIOnlineConvertServiceManager::getSharedInstance();
  if (!manager) return;
  manager->showErrMessageBoxW(KeyText(key).c_str());
}

// Main thread: whether the user lets the file go to the server. No box, no
// send.
bool AskToSend(const std::wstring& server, const std::wstring& source) {
  converter::UIOnlineConvertServiceManager* manager =
      converter::UIOnlineConvertServiceManager::getSharedInstance();
  if (!manager || ConversionJobs::Shared().Stopping()) return false;
  std::wstring text = KeyText(kSendConsentKey);
  for (const auto& [mark, value] : {std::pair<std::wstring, std::wstring>{L"%1%", server}, {L"%2%", source}})
    if (const size_t at = text.find(mark); at != std::wstring::npos) text.replace(at, mark.size(), value);
  return manager->_showMessageW(text.c_str(), kUIAlertWarning, kUIButtonsYesNo) == kUIChoiceYes;
}

// The server's list, extensions with their dots joined by bars, as the
// chooser's types: no dots, no empty pieces.
std::vector<std::string> SplitExtensions(const std::wstring& list) {
  std::vector<std::string> out;
  std::string piece;
  for (const wchar_t c : list + L"|") {
    if (c == L'.') continue;
    if (c != L'|') {
      piece += conv::details::w2utf_conv(std::wstring(1, c)).str();
      continue;
    }
    if (!piece.empty()) out.push_back(piece);
    piece.clear();
  }
  return out;
}

}  // namespace

// The types offered to the chooser, extensions without their dot; empty
// until a class fills them.
class CommandConvertToPDFOnlineBase : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls = new ui::Class("CommandConvertToPDFOnlineBase", CommandBaseMac::BaseClass(), {});
    return cls;
  }
  void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) override {
    CommandBaseMac::InitializeWithContext(context, parent);
    InitTypes();
  }
  void Deinitialize() override {
    {
      std::lock_guard hold(m_TypesLock);
      m_Types.clear();
    }
    CommandBaseMac::Deinitialize();
  }
  bool IsEnabled() const override { return !Types().empty(); }
  bool IsDominating() const override { return false; }
  std::vector<std::string> Types() const {
    std::lock_guard hold(m_TypesLock);
    return m_Types;
  }

  // The parameter is ignored; the answer is always none.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    // Without a server address there is nothing to convert with: said
    // before any panel or network call.
    if (!Configured()) {
      ShowError(kNotConfiguredKey);
      return {};
    }
    if (!Connected()) {
      ShowError(kNoConnectionKey);
      return {};
    }
    // No types: the chooser's general open mode.
    const std::vector<std::string> types = Types();
    ui::Ref<ExtensionList> offered = types.empty() ? ui::Ref<ExtensionList>() : ExtensionList::Make(types);
    ui::Ref<ui::Object> chosen = RunGlobal("CommandChooseFileToOpen", offered.get());
    const auto* path = dynamic_cast<const PathString*>(chosen.get());
    if (!path) return {};
    std::shared_ptr<JobTicket> ticket = JobTicket::Take();
    if (!ticket) return {};
    ui::Ref<ui::Object> self(this);
    pk::GlobalQueue::Default().Async([self, ticket, source = path->Path()]() mutable {
      RunGlobal("CommandConvertFileToPDFOnline", &source);
    });
    return {};
  }

 protected:
  virtual void InitTypes() {
    std::lock_guard hold(m_TypesLock);
    m_Types.clear();
  }
  void SetTypesOnce(std::vector<std::string> types) {
    std::lock_guard hold(m_TypesLock);
    if (m_Types.empty()) m_Types = std::move(types);
  }

 private:
  mutable std::mutex m_TypesLock;
  std::vector<std::string> m_Types;
};

class CommandConvertFromWordToPDFOnline : public CommandConvertToPDFOnlineBase {
 public:
  using CommandConvertToPDFOnlineBase::CommandConvertToPDFOnlineBase;

 protected:
  void InitTypes() override { SetTypesOnce({"doc", "docx", "rtf"}); }
};

class CommandConvertFromExcelToPDFOnline : public CommandConvertToPDFOnlineBase {
 public:
  using CommandConvertToPDFOnlineBase::CommandConvertToPDFOnlineBase;

 protected:
  void InitTypes() override { SetTypesOnce({"xls", "xlsx"}); }
};

class CommandConvertFromPowerPointToPDFOnline : public CommandConvertToPDFOnlineBase {
 public:
  using CommandConvertToPDFOnlineBase::CommandConvertToPDFOnlineBase;

 protected:
  void InitTypes() override { SetTypesOnce({"ppt", "pptx"}); }
};

// Its types come from the conversion server; until they do, the chooser
// opens in its general mode, so the command is always enabled. The enabled
// query, which menus and the toolbar make on the main thread, only starts
// the server's question on the global queue, one at a time, until an
// answer gave types.
class CommandConvertFromAnyFileToPDFOnline : public CommandConvertToPDFOnlineBase {
 public:
  using CommandConvertToPDFOnlineBase::CommandConvertToPDFOnlineBase;
  bool IsEnabled() const override {
    const_cast<CommandConvertFromAnyFileToPDFOnline*>(this)->StartFetch();
    return true;
  }
  // Whether a question is on its way (tests).
  bool Fetching() const { return m_Fetching; }

 private:
  void StartFetch() {
    if (!Types().empty() || !Configured()) return;
    bool expected = false;
    if (!m_Fetching.compare_exchange_strong(expected, true)) return;
    std::shared_ptr<JobTicket> ticket = JobTicket::Take();
    if (!ticket) {
      m_Fetching = false;
      return;
    }
    ui::Ref<CommandConvertFromAnyFileToPDFOnline> self(this);
    pk::GlobalQueue::Default().Async([self, ticket] {
      std::vector<std::string> types = FetchTypes();
      if (!types.empty()) self->SetTypesOnce(std::move(types));
      self->m_Fetching = false;
    });
  }

  static std::vector<std::string> FetchTypes() {
    if (!Connected()) return {};
    try {
      auto service = SP::GetServiceAs<OnlineConvertService>("OnlineConvertService");
      if (!service) return {};
      const wchar_t* list = nullptr;
      service->GetAvailableExtensions(&list, kTarget);
      if (!list || !*list) return {};
      return SplitExtensions(list);
    } catch (const ServiceObjectException&) {
      // Asked again at the next enabled query.
      return {};
    }
  }

  std::atomic<bool> m_Fetching{false};
};

// One conversion of a chosen file, on the global queue: the task runs here,
// the consent and the save panel are asked on the main thread, and the
// saved PDF opens there afterwards. Conversions run at once on the queue:
// each keeps its paths in a job of its own.
class CommandConvertFileToPDFOnline : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  bool IsDominating() const override { return false; }

  // The parameter: the source path, a std::string. Answers none.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    const auto* source = static_cast<const std::string*>(param);
    if (!source || source->empty()) return {};
    std::shared_ptr<Job> job = std::make_shared<Job>();
    if (ConvertStep(*job, *source) != kStepDone) return {};
    UIInvokerProtocol* invoker = GetGlobalInvoker();
    if (!invoker || !job->convertPath) return {};
    std::shared_ptr<JobTicket> ticket = JobTicket::Take();
    if (!ticket) return {};
    invoker->InvokeAsync([job, ticket] {
      // A quit under way opens nothing more.
      if (!job->convertPath || ConversionJobs::Shared().Stopping()) return;
      RunGlobal("CommandAppOpenDocumentByPath", &*job->convertPath);
    });
    return {};
  }

 private:
  struct Job {
    std::optional<std::string> convertPath;  // the converted PDF
    std::wstring saveToFile;                 // the place the user chose, then the task's final path
  };

  // Tracks a running task for the quit.
  class TaskRecord {
   public:
    explicit TaskRecord(Task* task) : m_Task(task) { ConversionJobs::Shared().AddTask(task); }
    ~TaskRecord() { ConversionJobs::Shared().RemoveTask(m_Task); }
    TaskRecord(const TaskRecord&) = delete;
    TaskRecord& operator=(const TaskRecord&) = delete;

   private:
    Task* m_Task;
  };

  static int32_t ConvertStep(Job& job, const std::string& source) {
    job.convertPath.reset();
    try {
      const std::wstring temporary = PathHelper::GenerateTempFilePath(kTarget);
      const std::wstring wideSource = conv::details::utf2w_conv(source).str();
      OnlineServicesConvertFileTaskContext context;
      context.sourcePath = wideSource.c_str();
      context.outputPath = temporary.c_str();
      context.getSaveToFile = [&job](OnlineServicesConvertFileTaskContext::GetSaveToFileCtx* ask) {
        SaveToFile(job, ask);
      };
      context.confirmSend = [&wideSource](const wchar_t* server) { return ConfirmSend(server, wideSource); };
      job.saveToFile.clear();
      if (ConversionJobs::Shared().Stopping()) return kStepNoService;
      auto repository = SP::GetServiceAs<TasksRepository>("TasksRepository");
      if (!repository) return kStepNoService;
      static const uint32_t taskAtom = AtomOf(kTaskName);
      Task* made = nullptr;
      repository->CreateTask(taskAtom, &context, &made);
      const Ptr<Task> task = Ptr<Task>::Attach(made);
      if (!task) return kStepNoService;
      auto executer = SP::GetServiceAs<TaskExecuter>("TaskExecuter");
      if (!executer) return kStepNoService;
      int32_t rc = kStepDone;
      {
        const TaskRecord running(task.get());
        rc = executer->ExecuteTask(task.get());
      }
      job.saveToFile.clear();
      if (rc != kStepDone) return rc;
      ResultHolder* rawHolder = nullptr;
      task->GetResultHolder(&rawHolder);
      const Ptr<ResultHolder> holder = Ptr<ResultHolder>::Attach(rawHolder);
      std::wstring result;
      if (holder) holder->GetResult(&result);
      job.saveToFile = result;
      if (!job.saveToFile.empty()) job.convertPath = conv::details::w2utf_conv(job.saveToFile).str();
      return kStepDone;
    } catch (const ServiceObjectException&) {
      // A refused source or a failed task: nothing to open. The progress
      // manager told the user of a failure.
      return kStepDone;
    }
  }

  // On the task's thread: the save panel on the main thread, waited for.
  static void SaveToFile(Job& job, OnlineServicesConvertFileTaskContext::GetSaveToFileCtx* ask) {
    UIInvokerProtocol* invoker = GetGlobalInvoker();
    if (!invoker || !ask || !ask->proposedName) return;
    const std::string name = conv::details::w2utf_conv(ask->proposedName).str();
    invoker->InvokeSync([&job, &name] {
      ChooseTarget(job, name);
      return int32_t(0);
    });
    if (!job.saveToFile.empty()) ask->chosenPath = job.saveToFile.c_str();
  }

  // Main thread.
  static void ChooseTarget(Job& job, const std::string& name) {
    // A quit under way shows no panel: the conversion saves nothing.
    if (ConversionJobs::Shared().Stopping()) return;
    auto panel = pk::SavePanel::Create();
    panel->SetCanCreateDirectories(true);
    panel->SetAllowedFileTypes({"pdf"});
    panel->SetNameFieldStringValue(name);
    if (panel->RunModal() != pk::kFileHandlingPanelOKButton) return;
    job.saveToFile = conv::details::utf2w_conv(panel->Path()).str();
  }

  // On the task's thread: the user's yes, asked on the main thread.
  static bool ConfirmSend(const wchar_t* server, const std::wstring& source) {
    UIInvokerProtocol* invoker = GetGlobalInvoker();
    if (!invoker || !server || ConversionJobs::Shared().Stopping()) return false;
    const std::wstring address = server;
    const std::wstring name = conv::PathToWide(conv::WideToPath(source).filename());
    return invoker->InvokeSync([&] { return int32_t(AskToSend(address, name) ? 1 : 0); }) == 1;
  }
};

ORLO_COMMAND_CLASS(CommandConvertFromWordToPDFOnline, CommandConvertToPDFOnlineBase);
ORLO_COMMAND_CLASS(CommandConvertFromExcelToPDFOnline, CommandConvertToPDFOnlineBase);
ORLO_COMMAND_CLASS(CommandConvertFromPowerPointToPDFOnline, CommandConvertToPDFOnlineBase);
ORLO_COMMAND_CLASS(CommandConvertFromAnyFileToPDFOnline, CommandConvertToPDFOnlineBase);
ORLO_COMMAND_CLASS(CommandConvertFileToPDFOnline, CommandBaseMac);

}  // namespace UI

namespace converter {

const ui::Class* CommandConvertFromAnyFileToPDFOnlineClass() { return UI::CommandConvertFromAnyFileToPDFOnlineClass(); }
const ui::Class* CommandConvertFromWordToPDFOnlineClass() { return UI::CommandConvertFromWordToPDFOnlineClass(); }
const ui::Class* CommandConvertFromExcelToPDFOnlineClass() { return UI::CommandConvertFromExcelToPDFOnlineClass(); }
const ui::Class* CommandConvertFromPowerPointToPDFOnlineClass() {
  return UI::CommandConvertFromPowerPointToPDFOnlineClass();
}
const ui::Class* CommandConvertFileToPDFOnlineClass() { return UI::CommandConvertFileToPDFOnlineClass(); }

}  // namespace converter
