/*
 * Puts the conversion service and the conversion task on offer when the logic layer starts, takes
 * them away when it stops, and runs one conversion as a task. Init has to run before the task can
 * be made by name or find its service. The task's constructor checks the caller's context, and
 * ExecuteTask then looks up the service, asks whether the pair of extensions is convertible,
 * converts, and passes the saved path to the controller in a result holder. Problems found by the
 * task itself travel as ServiceObjectException, while the small getters answer with a result code.
 */
#include "CreatorLogic.h"

#include <filesystem>
#include <system_error>

#include "bl/AutoReg.h"
#include "creator-logic/OnlineConvertService.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/module_entry.h"
#include "support-proxy/locale/Translate.h"

ORLO_AUTOREG_TASK(OnlineServicesConvertFileImpl, "OnlineServicesConvertFileTask");

namespace {

namespace fs = std::filesystem;
using TaskItem = _AutoReg::FactoryItem<_AutoReg_Task::Registrator>;
using TaskList = _AutoReg::Runtime<_AutoReg_Task::Registrator>;

constexpr const char* kSourceFile = __FILE__;
constexpr const char* kService = "OnlineConvertService";
constexpr const char* kInstancing = "multiple";
constexpr int kNoForceLoad = 0;
constexpr int32_t kConversionFailed = 19;

uint32_t TaskNameAtom() {
  static uint32_t atom = SL::kNoAtom;
  return _AutoReg::AtomOf("OnlineServicesConvertFileTask", atom);
}

// Keeps the dot and the letter case: "Report.docx" gives ".docx". A null path or a name without an
// extension gives an empty string.
std::wstring Extension(const wchar_t* path) { return path ? fs::path(path).extension().wstring() : std::wstring(); }

// Fills in the first "%1%" and leaves text without the mark as it is, so a translation that lacks
// it loses the path but still reads.
std::wstring WithPath(std::wstring text, const std::wstring& path) {
  const std::wstring mark = L"%1%";
  if (const auto at = text.find(mark); at != std::wstring::npos) text.replace(at, mark.size(), path);
  return text;
}

}  // namespace

namespace creator_logic {

int32_t BLInitCreatorImpl::Init() {
  TaskList::_Do(&TaskItem::Register, false, true);
  ServiceProviderRegService(kService, kService, kConvertModule, kInstancing, kNoForceLoad);
  return SOResult::kOk;
}

int32_t BLInitCreatorImpl::DeInit() {
  TaskList::_Do(&TaskItem::Unregister, true, false);
  ServiceProviderUnregService(kService, kService, kConvertModule, kInstancing);
  return SOResult::kOk;
}

int32_t ConvertedPathHolder::GetResult(void* buffer) {
  if (!buffer) return SOResult::kInvalidArgument;
  *static_cast<std::wstring*>(buffer) = path_;
  return SOResult::kOk;
}

}  // namespace creator_logic

OnlineServicesConvertFileImpl::OnlineServicesConvertFileImpl(void* userData)
    : context_(static_cast<const OnlineServicesConvertFileTaskContext*>(userData)) {
  if (!context_ || !context_->sourcePath || !context_->outputPath)
    throw ServiceObjectException(SOResult::kInvalidArgument, L"Bad param", "OnlineServicesConvertFileImpl",
                                 kSourceFile, __LINE__);
  // With an error code, exists() answers false instead of throwing when the path cannot be
  // examined, so that case is reported as not found too. A directory passes this check.
  std::error_code error;
  if (!fs::exists(context_->sourcePath, error))
    throw ServiceObjectException(SOResult::kNotFound, WithPath(localization::Translate(L"File %1% not found."),
                                                               context_->sourcePath),
                                 "OnlineServicesConvertFileImpl", kSourceFile, __LINE__);
}

int32_t OnlineServicesConvertFileImpl::GetTaskName(unsigned int* name) {
  if (!name) return SOResult::kInvalidArgument;
  *name = TaskNameAtom();
  return SOResult::kOk;
}

// The context pointer travels as an integer, which needs unsigned long to be as wide as a pointer;
// the receiver casts it back.
int32_t OnlineServicesConvertFileImpl::GetTaskUserData(unsigned long* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = reinterpret_cast<unsigned long>(context_);
  return SOResult::kOk;
}

int32_t OnlineServicesConvertFileImpl::ExecuteTask(TaskController* controller) {
  auto service = SP::GetServiceAs<OnlineConvertService>(kService);
  if (!service)
    throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "ExecuteTask", kSourceFile, __LINE__);
  // Starts as false, so a service that leaves it untouched counts as a refusal.
  bool available = false;
  const int32_t asked =
      service->IsAvailableExtension(Extension(context_->sourcePath).c_str(), Extension(context_->outputPath).c_str(),
                                    &available);
  // A pair the server does not convert ends the task with a reason rather
  // than with nothing at all.
  if (asked != SOResult::kOk || !available)
    throw ServiceObjectException(
        kConversionFailed,
        WithPath(localization::Translate(L"The online server failed to convert the %1% file"), context_->sourcePath),
        "ExecuteTask", kSourceFile, __LINE__);
  service->ConvertFileToPDF(context_, controller);
  // The path is asked of the same service object that did the conversion, and after it. Null
  // becomes an empty path, which still counts as a result and not as a failure.
  const wchar_t* path = nullptr;
  service->GetConvertPathTo(&path);
  auto made = creator_logic::ConvertedPathHolder::CreateInstance(path ? path : L"");
  // Detach gives up the reference and Attach takes it over, so the holder is released once, at the
  // end of this function.
  const auto holder = SODetails::BasicServiceObjectPtr<ResultHolder>::Attach(static_cast<ResultHolder*>(made.Detach()));
  controller->SetResult(holder.get());
  return SOResult::kOk;
}

SO_REGISTER_CLASS(creator_logic::BLInitCreatorImpl, "BLInitCreator");
