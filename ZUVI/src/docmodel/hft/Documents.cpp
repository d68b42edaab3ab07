// Starting and ending the document library, and the life of one document:
// created from the template, opened with password prompting and progress,
// saved, closed.
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/PDFCore.h"
#include "document-structure/FileInfo.h"
#include "document/DocumentSave.h"
#include "hft/CallSupport.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "hft/ProgressContexts.h"
#include "io/CoreFile.h"
#include "logger/Logger.h"
#include "objects/ObjectPool.h"
#include "security/CryptSystem.h"
#include "service-common/service_object.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "support/FileSystem.h"
#include "util/Exception.h"

namespace fs = std::filesystem;

namespace {

// The document whose page-loaded callbacks this thread is running.
thread_local const _PDDocRec* t_raising = nullptr;

// A page-loaded raise holds its document on the loader's thread, and a
// document whose last reference went there is destroyed on a thread of its
// own: both outlast PDDocClose. Ending the library, and the process, waits
// until none is left, so no document drops its FreeType faces after the
// FreeType library has gone.
class LoaderHolds {
 public:
  void Enter() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
  }
  void Leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--count_ == 0) none_.notify_all();
  }
  void WaitForNone() {
    std::unique_lock<std::mutex> lock(mutex_);
    none_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable none_;
  int count_ = 0;
};

// Never destroyed: a destroying thread may still be leaving it while the
// process exits.
LoaderHolds& Holds() {
  static auto* holds = new LoaderHolds;
  return *holds;
}

// A raise cannot wait for itself: a library ended from inside a page-loaded
// callback ends at once.
void WaitForLoaderHolds() {
  if (t_raising == nullptr) Holds().WaitForNone();
}

constexpr LogSeverity kLogError = 1;

bool MonitorSizeWrong(const _SLProgressMonitorRec* monitor) {
  return monitor && monitor->size != sizeof(_SLProgressMonitorRec);
}

}  // namespace

namespace DazedIver {

int32_t CheckFileSystem(void* fileSystem) {
  if (!fileSystem) return PDResultOK;
  uint32_t name = SL::kNoAtom;
  uint32_t local = SL::kNoAtom;
  SLGetAtomFromString("Default", &local);
  try {
    static_cast<SLFileSystem*>(fileSystem)->GetFileSystemName(&name);
  } catch (const ServiceObjectException&) {
    return PDResultNotImplemented;
  }
  return name == local ? PDResultOK : PDResultNotImplemented;
}

}  // namespace DazedIver

// ------------------------------------------------------------ the record

_PDDocRec::_PDDocRec() : life(std::make_shared<DazedIver::DocumentLife>()) {
  life->doc = this;
  widgetConnection_ = m_WidgetValueChanged.connect(
      [this](std::shared_ptr<Core::Annotation> annotation) { OnWidgetValueCommitted(annotation); });
}

_PDDocRec::~_PDDocRec() {
  // The loader's worker may be inside NotifyPageLoaded; it must be gone
  // before the signals are.
  StopPageLoader();
  widgetConnection_.disconnect();
}

void _PDDocRec::Destroy() {
  {
    std::lock_guard<std::mutex> lock(life->mutex);
    life->doc = nullptr;
  }
  if (t_raising == this) {
    // The last reference went inside a page-loaded callback, on the loader's
    // own thread: destroying here would make the loader join itself.
    // Registered on the first hand-off, once FreeType and the font caches
    // exist: exit handlers run in reverse order, so a process leaving
    // without PDDone waits for the destroyer before those are torn down.
    static const bool waitsAtExit = std::atexit(WaitForLoaderHolds) == 0;
    (void)waitsAtExit;
    Holds().Enter();
    try {
      std::thread([this] {
        delete this;
        Holds().Leave();
      }).detach();
    } catch (...) {
      Holds().Leave();
      throw;
    }
    return;
  }
  delete this;
}

bool _PDDocRec::AuthenticateUserPassword() {
  const auto crypt = GetPDFFile().GetCryptSystem();
  if (!crypt || crypt->AuthenticateUserPassword(L"")) return true;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!passwordProc) return false;
    const wchar_t* password = nullptr;
    const int result = passwordProc(passwordProcData, &password);
    if (result == PDResultCancelled) return false;
    if (result != 0) throw DazedIver::AuthorizationException(result);
    if (crypt->AuthenticateUserPassword(password ? std::wstring(password) : std::wstring())) return true;
  }
  throw DazedIver::AuthorizationException(PDResultAccessDenied);
}

void _PDDocRec::NotifyPageLoaded(std::shared_ptr<Core::Page> page) {
  // A document already being destroyed (its last reference went while the
  // page loaded) raises nothing. Otherwise a callback may close it: it lives
  // until the raise is over, and a last release on this thread hands the
  // destruction elsewhere (Destroy sees t_raising).
  Holds().Enter();
  if (!TryAddRef()) {
    Holds().Leave();
    return;
  }
  const _PDDocRec* outer = t_raising;
  t_raising = this;
  struct Restore {
    _PDDocRec* doc;
    const _PDDocRec* outer;
    ~Restore() {
      doc->Release();
      t_raising = outer;
      Holds().Leave();
    }
  } restore{this, outer};
  const int index = GetPageIndex(page);
  if (index >= 0) pageLoaded(uint32_t(index));
}

void _PDDocRec::OnWidgetValueCommitted(const std::shared_ptr<Core::Annotation>& annotation) {
  _PDAnnotRec* handle = annotation ? new _PDAnnotRec(annotation, life) : nullptr;
  try {
    annotChanged(PDAnnotValueCommitted, 0xFFFFFFFFu, handle);
  } catch (...) {
    DazedIver::ReleaseHandle(handle);
    throw;
  }
  DazedIver::ReleaseHandle(handle);
}

// ------------------------------------------------------------ the library

extern "C" int32_t PDInit(const _PDInitParamsRec* params) {
  if (!params || params->size != sizeof(_PDInitParamsRec) || !params->resourcesFolder || !params->tempFolder ||
      !params->userFolder)
    return PDResultInvalidArgument;
  Core::PDFCoreInitData data;
  data.resourcesDirectory = params->resourcesFolder;
  data.tempDirectory = params->tempFolder;
  data.dataDirectory = params->userFolder;
  try {
    if (!Core::PDFCore::Init(data)) return PDResultFailed;
  } catch (const std::exception& e) {
    ORLO_LOG(kLogError) << conv::a2w(e.what());
    return PDResultFailed;
  }
  return PDResultOK;
}

extern "C" int32_t PDDone(void) {
  WaitForLoaderHolds();
  Core::PDFCore::DeInit();
  return PDResultOK;
}

// ------------------------------------------------------------ documents

extern "C" int32_t PDDocOpen(const _PDDocOpenParamsRec* params, _PDDocRec** doc) {
  if (!doc || !params || params->size != sizeof(_PDDocOpenParamsRec) || !params->path ||
      MonitorSizeWrong(params->progressMonitor))
    return PDResultInvalidArgument;
  if (const int32_t r = DazedIver::CheckFileSystem(params->fileSystem)) return r;

  auto* handle = new _PDDocRec();
  handle->passwordProc = params->passwordProc;
  handle->passwordProcData = params->passwordProcData;
  std::unique_ptr<DazedIver::LoadContext> context;
  if (params->progressMonitor)
    context = std::make_unique<DazedIver::LoadContext>(params->progressMonitor, params->progressMonitorData);

  int32_t result;
  try {
    result = handle->Load(params->path, Core::FileInfoCtx(), context.get()) ? PDResultOK : PDResultCancelled;
  } catch (const DazedIver::AuthorizationException& e) {
    result = e.GetCode();
  } catch (const std::exception& e) {
    ORLO_LOG(kLogError) << L"Opening " << params->path << L" failed: " << conv::a2w(e.what());
    result = PDResultOpenFailed;
  } catch (...) {
    result = PDResultFailed;
  }
  if (context) {
    context->LoadEnd(result);
    context.reset();
  }
  if (result != PDResultOK) {
    handle->Release();
    return result;
  }
  if (handle->GetPDFFile().IsRepaired()) handle->modified = true;
  *doc = handle;
  return PDResultOK;
}

extern "C" int32_t PDDocCreate(_PDDocRec** doc) {
  if (!doc) return PDResultInvalidArgument;
  auto* handle = new _PDDocRec();
  fs::path copy;
  try {
    const fs::path source = conv::WideToPath(Core::PDFCore::GetResourcesDirectory()) / "Templates" / "empty.template";
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
      ORLO_LOG(kLogError) << L"PDF Core resource: '" << conv::PathToWide(source) << L"' - is not found.";
      throw Core::Exception("missing template", PDResultMissingFile);
    }
    const fs::path temp = conv::WideToPath(Core::PDFCore::GetTempDirectory());
    if (!Core::MakeTempFolder(Core::PDFCore::GetTempDirectory()))
      throw Core::Exception("no temporary folder", PDResultMissingFile);
    copy = temp / SLGuid::_Generate();
    fs::copy_file(source, copy, fs::copy_options::none);
    if (!handle->Load(conv::PathToWide(copy), Core::FileInfoCtx(), nullptr))
      throw Core::Exception("template not loaded", PDResultMissingFile);
  } catch (const std::exception& e) {
    ORLO_LOG(kLogError) << L"Creating a document failed: " << conv::a2w(e.what());
    handle->Release();
    // A copy that failed to load is of no use to anyone.
    std::error_code ec;
    if (!copy.empty()) fs::remove(copy, ec);
    return PDResultMissingFile;
  }
  *doc = handle;
  return PDResultOK;
}

extern "C" int32_t PDDocSave(_PDDocRec* doc, const _PDDocSaveParamsRec* params) {
  if (!doc || !params || params->size != sizeof(_PDDocSaveParamsRec) || !params->path ||
      MonitorSizeWrong(params->progressMonitor))
    return PDResultInvalidArgument;
  if (const int32_t r = DazedIver::CheckFileSystem(params->fileSystem)) return r;
  const bool incremental = (params->flags & PDSaveIncremental) != 0;
  if (params->optSaveSettings && (incremental || doc->modified)) return PDResultInvalidArgument;

  std::unique_ptr<DazedIver::SaveContext> context;
  if (params->progressMonitor || params->optSaveSettings) {
    context = std::make_unique<DazedIver::SaveContext>(params->progressMonitor, params->progressMonitorData,
                                                       params->optSaveSettings);
    context->StartSaving();
  }
  long long core;
  try {
    if (params->flags & PDSaveCopy)
      core = doc->SaveCopy(params->path, incremental, context.get(), Core::FileInfoCtx());
    else
      core = doc->Save(params->path, incremental, context.get(), Core::FileInfoCtx());
  } catch (const std::exception& e) {
    ORLO_LOG(kLogError) << L"Saving to " << params->path << L" failed: " << conv::a2w(e.what());
    core = Core::kSaveWriteFailed;
  }
  const int32_t result = DazedIver::DocumentSaveResultToErrorCodeCvt::Call(core);
  if (context) context->EndSaving(result);
  return result;
}

extern "C" int32_t PDDocClose(_PDDocRec* doc) {
  if (!doc) return PDResultInvalidArgument;
  doc->Release();
  return PDResultOK;
}

extern "C" int32_t PDDocPurgeCaches(_PDDocRec* doc) {
  if (!doc) return PDResultInvalidArgument;
  doc->UnloadUniquePages();
  return PDResultOK;
}

// For a thread that has just purged documents: the pool blocks the purge
// freed stay resident while no new object takes them.
extern "C" int32_t PDGiveBackFreeMemory(uint64_t* given) {
  const size_t bytes = Core::ObjectPool::GiveBackFreePages();
  if (given) *given = bytes;
  return PDResultOK;
}

extern "C" int32_t PDDocIsModified(_PDDocRec* doc, uint8_t* modified) {
  if (!doc || !modified) return PDResultInvalidArgument;
  *modified = doc->modified ? 1 : 0;
  return PDResultOK;
}

extern "C" int32_t PDDocSetModified(_PDDocRec* doc, int32_t value) {
  if (!doc) return PDResultInvalidArgument;
  doc->modified = (value & 0xFF) != 0;
  return PDResultOK;
}

extern "C" int32_t PDDocGetFilePath(_PDDocRec* doc, wchar_t* buffer, uint32_t capacity, uint32_t* needed) {
  if (!doc) return PDResultInvalidArgument;
  if (!needed || (!buffer && capacity)) return PDResultMissingObject;
  return DazedIver::CopyOut(doc->GetPathString(), buffer, capacity, needed);
}
