/*
 * Implements the document object over one library document, pdDoc_: opening or creating it,
 * saving, permissions, commands, scripts and events. Both constructors obtain pdDoc_ and then run
 * Init, which builds the helpers around it; Teardown takes them down in an order that keeps pdDoc_
 * open until its users are gone. Library callbacks come in through static functions that get the
 * document as user data and pass the news on as events. Commands go through commandsStack_, whose
 * size drives the modified flag. Lock counts, gathered page changes and the search engine each
 * have a mutex of their own.
 */
#include "Document.h"

#include <malloc.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "ImageFactory.h"
#include "ZUVI/TryCall.h"
#include "ZUVI/Wrappers.h"
#include "commands-manager/CommandsManager.h"
#include "Objects.h"
#include "SearchEngine.h"
#include "Signature.h"
#include "main-queue/MainQueue.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "signal-service/Notifications.h"
#include "support-proxy/UserSupport.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/locale/Translate.h"
#include "support-proxy/path_helper.h"
#include "support-proxy/settings/brand_proxy.h"
#include "support/FileSystem.h"

namespace fs = std::filesystem;

namespace model_logic {

namespace {

constexpr uint64_t kPurgeIntervalNs = 10'000'000'000ull;
// Pages loaded since the last purge that bring the next one forward: paging
// through a long document loads a page or more a second, and the models of
// those the view let go would pile up until the timed purge. What the pages
// loaded at once take is what the process keeps while paging (their freed
// blocks go to the next pages, not back to the system), so the purge comes
// every other load: the pages near the view are held by their views, and a
// purge drops only the pages nobody holds.
constexpr uint32_t kLoadsBeforeEarlyPurge = 2;
// How often a waiting purge thread looks at the main queue's clock, which
// tests may move on without telling anybody.
constexpr auto kClockLookInterval = std::chrono::milliseconds(50);
constexpr uint32_t kSaveCopyFlag = PDSaveCopy;
constexpr uint32_t kFullPermissions = 0xFFFFFFFFu;
// The answer of CreateImageXObjectElement when the image factory returns nothing for the bitmap.
constexpr int32_t kImageNotMade = 0x80004;
// The one error GetCommandsStackSize swallows; other exceptions from the stack go on to the
// caller.
constexpr int32_t kStackBusy = SOResult::kAccessDenied;
// Page space has 72 units to the inch, so a length in pixels becomes pixels * 72 / dpi.
constexpr double kPointsPerInch = 72.0;

using SL::AtomOf;

const uint32_t kShowPasswordDialogAtom = AtomOf(kShowPasswordDialogEvent);
const uint32_t kDocumentSaveAtom = AtomOf(kDocumentSaveNotification);

// Guards the three settings below. Each lives in a function as a local static, so it is built on
// first use, whatever order the program's global objects start in.
std::mutex& SeamLock() {
  static std::mutex m;
  return m;
}
// Empty means that InitJavaScript takes the folder from PathHelper. Read and write it with
// SeamLock held, since the function returns a bare reference.
std::wstring& ScriptsFolderSeam() {
  static std::wstring folder;
  return folder;
}
// When set, it replaces the service lookup in DefaultFileSystem.
std::function<Ptr<ServiceObject>()>& FileSystemSeam() {
  static std::function<Ptr<ServiceObject>()> f;
  return f;
}
// Called on the purge thread after each completed purge, with the document that was purged.
std::function<void(_PDDocRec*)>& PurgeSeam() {
  static std::function<void(_PDDocRec*)> f;
  return f;
}

// Every exception raised here carries this source's name, the function given by the caller and the
// line passed in by RAISE.
[[noreturn]] void Raise(int32_t code, const std::wstring& message, const char* function, uint32_t line) {
  throw ServiceObjectException(code, message, function, __FILE__, line);
}
// A macro and not a function, so that __LINE__ is the line of the place that raises.
#define RAISE(code, message, function) Raise((code), (message), (function), __LINE__)

// Replaces the first marker only and does not look again at what it put in, so a path that itself
// contains the marker comes through whole. Text without a marker is returned unchanged. With the
// value 3, "New Portable Document %1%" becomes "New Portable Document 3".
std::wstring ReplaceArg(std::wstring text, const std::wstring& value) {
  const std::wstring marker = L"%1%";
  const auto at = text.find(marker);
  if (at != std::wstring::npos) text.replace(at, marker.size(), value);
  return text;
}

// "/docs/a.pdf" gives "a.pdf" and "a.pdf" gives itself; a path that ends in a slash gives an empty
// name.
std::wstring LastComponent(const std::wstring& path) {
  const auto slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Returns an empty pointer when the service cannot be had; the opening constructor turns that into
// its own error.
Ptr<ServiceObject> DefaultFileSystem() {
  {
    std::lock_guard lock(SeamLock());
    // The lookup runs with SeamLock held, and a std::mutex cannot be taken twice by one thread:
    // the lookup must not call the setters in testing.
    if (FileSystemSeam()) return FileSystemSeam()();
  }
  int result = 0;
  Ptr<SLFileSystemService> service;
  service = SP::GetService_NoThrow(AtomOf("FileSystemService"), &result, nullptr);
  if (!service) return {};
  SLFileSystem* raw = nullptr;
  service->GetDefaultFileSystem(&raw);
  Ptr<ServiceObject> out;
  out = Ptr<ServiceObject>::Attach(raw);
  return out;
}

// Fetches a service the document cannot do without: it throws where the plain lookup would return
// an empty pointer, so the caller may use the result unchecked. The line in the exception is the
// one in this template, so the function argument is what tells the callers apart.
template <class I>
Ptr<I> Required(const char* name, const char* function) {
  Ptr<I> service = SP::GetServiceAs<I>(name);
  if (!service) RAISE(SOResult::kFailed, L"Not initialized", function);
  return service;
}

// stat follows links, so a link to a regular file passes; a folder, a missing file or one that
// cannot be looked up does not.
bool IsRegularFile(const std::wstring& path) {
  struct stat st {};
  const std::string narrow = conv::details::w2utf_conv(path).str();
  return ::stat(narrow.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

namespace testing {
// Takes effect for documents built afterwards, as the folder is read once in each document's
// InitJavaScript.
void SetScriptsFolder(const std::wstring& folder) {
  std::lock_guard lock(SeamLock());
  ScriptsFolderSeam() = folder;
}
void SetFileSystemLookup(std::function<Ptr<ServiceObject>()> lookup) {
  std::lock_guard lock(SeamLock());
  FileSystemSeam() = std::move(lookup);
}
void SetPurgeObserver(std::function<void(_PDDocRec*)> observer) {
  std::lock_guard lock(SeamLock());
  PurgeSeam() = std::move(observer);
}
}  // namespace testing

// Looked up once per process; a later change of the name is not seen. The reference stays good,
// which lets the creating constructor pass its c_str() to the library.
const std::wstring& CurrentUserName() {
  static const std::wstring name = UserSupport::GetCurrentUserNameW();
  return name;
}
// Read when the module starts, as new documents name it.
[[maybe_unused]] const std::wstring& g_currentUserName = CurrentUserName();

// --- StableText ----------------------------------------------------------

StableText::StableText(bool secret) : secret_(secret) {
  // An empty string goes in first, so current_ points at a real string even before the first Set.
  values_.push_back(std::make_unique<std::wstring>());
  current_.store(values_.back().get());
}

// A secret text is overwritten before its memory is given back, and so are the earlier values
// still kept in values_. The writes go through a volatile pointer because the compiler could
// otherwise drop them as stores nobody reads.
StableText::~StableText() {
  if (!secret_) return;
  for (auto& v : values_) {
    volatile wchar_t* p = v->data();
    for (std::size_t i = 0; i < v->size(); ++i) p[i] = 0;
  }
}

// Earlier strings stay in values_ until the object goes, so a pointer handed out before, as by
// GetTitle or GetFilePath, still reads its old text after a change. Replacing the string in place
// would leave such callers with a dangling pointer. The price is that each Set adds a string.
void StableText::Set(const std::wstring& value) {
  std::lock_guard lock(lock_);
  values_.push_back(std::make_unique<std::wstring>(value));
  // The release order publishes the finished string together with its address, for a reader that
  // loads the pointer without taking lock_.
  current_.store(values_.back().get(), std::memory_order_release);
}

// --- The cache-purging thread ---------------------------------------------

class BLDocumentImpl::GarbageCollector {
 public:
  // The first purge is due 10 s after construction, whenever the thread
  // starts, or as soon as enough pages were loaded.
  GarbageCollector(_PDDocRec* doc, std::atomic<uint32_t>& loads)
      : doc_(doc), loads_(loads), due_(MainQueueNow() + kPurgeIntervalNs), thread_([this] { Routine(); }) {}
  // Returns once the thread has ended, so no purge can touch the document afterwards. Routine
  // keeps mutex_ while it purges, so a purge under way is waited for here. The notify only saves
  // the rest of the current 50 ms wait.
  ~GarbageCollector() {
    {
      std::lock_guard lock(mutex_);
      running_ = false;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  // Wakes every 50 ms and purges when the deadline has passed or enough pages were loaded; each
  // purge sets the next deadline 10 s after itself. With the first one due at 10 s, a second page
  // loaded at 3 s brings the purge forward to about 3 s and moves the deadline to about 13 s. A
  // wakeup without cause does no harm, as everything is checked again.
  void Routine() {
    std::unique_lock lock(mutex_);
    uint64_t due = due_;
    while (running_) {
      cv_.wait_for(lock, kClockLookInterval);
      if (!running_) break;
      const uint64_t now = MainQueueNow();
      if (now < due && loads_.load(std::memory_order_relaxed) < kLoadsBeforeEarlyPurge) continue;
      due = now + kPurgeIntervalNs;
      // Set back before the purge and not after it, so pages loaded while the purge runs count
      // towards the next one.
      loads_.store(0, std::memory_order_relaxed);
      // A document still open while the process ends may outlive the
      // document model's table; an exception leaving this thread would end
      // the process, and there is nothing left to purge.
      try {
        ZUVI_DOC(PDDocPurgeCaches)(doc_);
        // Most of what a purge frees is blocks of the object pool, which
        // stay resident, whole pages of them, until new objects take them.
        ZUVI_DOC(PDGiveBackFreeMemory)(nullptr);
      } catch (const std::runtime_error&) {
        // Leaves the loop for good; the destructor still joins the ended thread as usual.
        break;
      }
#ifdef __GLIBC__
      // The content a purge drops was made by the drawing threads, each in
      // a heap of its own, and freed memory inside a heap stays resident
      // until it is asked back; only a heap's top is given back by itself.
      // Paging on, that is the memory that grows with the pages seen.
      malloc_trim(0);
#endif
      std::function<void(_PDDocRec*)> observer;
      {
        // Copied under the lock and called without it, so the observer may itself call
        // SetPurgeObserver.
        std::lock_guard seam(SeamLock());
        observer = PurgeSeam();
      }
      if (observer) observer(doc_);
    }
  }

  // Not owned. Teardown destroys the collector before it closes the document, which keeps this
  // pointer good for the whole life of the thread.
  _PDDocRec* doc_;
  // The document's loadsSincePurge_: PageLoadedCb raises it and Routine sets it back to 0.
  std::atomic<uint32_t>& loads_;
  const uint64_t due_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool running_ = true;
  // Declared last on purpose of order: members are built as declared, and Routine uses the mutex,
  // the condition variable and running_ as soon as the thread starts.
  std::thread thread_;
};

// Holds page-content notifications back for the length of a scope. The destructor also runs when a
// command throws, so the suspend count stays balanced. Scopes may nest, also inside a command
// transaction: what was gathered goes out when the outermost one ends.
class BLDocumentImpl::ScopedPageContentSuspension {
 public:
  explicit ScopedPageContentSuspension(BLDocumentImpl* doc) : doc_(doc) { doc_->SuspendPageContentNotifications(); }
  ~ScopedPageContentSuspension() { doc_->ResumePageContentNotifications(); }
  // A copy would resume twice for one suspend and upset the count.
  ScopedPageContentSuspension(const ScopedPageContentSuspension&) = delete;
  ScopedPageContentSuspension& operator=(const ScopedPageContentSuspension&) = delete;

 private:
  BLDocumentImpl* doc_;
};

std::atomic<uint32_t> BLDocumentImpl::newDocsIndex_{0};

// --- Construction and life -------------------------------------------------

BLDocumentImpl::BLDocumentImpl(const BLDocumentOpenCtx& ctx, PDPasswordProc passwordProc, void* passwordData,
                               const _SLProgressMonitorRec* monitor, void* monitorData) {
  id_ = ctx.id;
  path_.Set(ctx.path);
  // Without a title of its own the document is called after its file: "/docs/report.pdf" is shown
  // as "report.pdf".
  title_.Set(ctx.title.empty() ? LastComponent(ctx.path) : ctx.title);
  fileStorage_ = ctx.fileStorage;
  storageKey_ = ctx.storageKey;
  isCloud_ = ctx.isCloud;
  isTempFile_ = ctx.isTempFile;
  trackModified_ = false;

  Ptr<ServiceObject> fileSystem = DefaultFileSystem();
  if (!fileSystem)
    RAISE(PDResultOpenFailed, localization::Translate(L"Failed to open a document: Unknown file system"),
          "BLDocumentImpl");
  // params holds bare pointers into this string and to fileSystem, so both locals have to live
  // until PDDocOpen returns.
  const std::wstring path = path_.Get();
  _PDDocOpenParamsRec params{};
  params.size = sizeof params;
  params.fileSystem = fileSystem.get();
  params.path = path.c_str();
  // Both are needed: a procedure that comes without data is passed over, and the password is asked
  // for through DocAuth.
  if (passwordProc && passwordData) {
    // Through the document, so the text that opened it is kept as the one a
    // dialog would have given.
    callerPasswordProc_ = passwordProc;
    callerPasswordData_ = passwordData;
    params.passwordProc = &BLDocumentImpl::CallerAuth;
    params.passwordProcData = this;
  } else {
    params.passwordProc = &BLDocumentImpl::DocAuth;
    params.passwordProcData = this;
  }
  params.progressMonitor = monitor;
  params.progressMonitorData = monitorData;

  // The document reports itself write-locked while it is being opened. The lock is given back
  // before the result is looked at, so a failed open leaves through the exception with the count
  // even.
  LockDocument(BLDocLockWrite);
  const int32_t opened = ZUVI_DOC(PDDocOpen)(&params, &pdDoc_);
  UnlockDocument(BLDocLockWrite);
  // The opener's data lives only as long as its open request.
  callerPasswordProc_ = nullptr;
  callerPasswordData_ = nullptr;
  if (opened != PDResultOK) {
    pdDoc_ = nullptr;
    RAISE(opened, localization::Translate(L"Failed to open a document"), "BLDocumentImpl");
  }
  // A constructor that throws does not get its destructor run, so what Init had built before it
  // failed has to be taken down here.
  try {
    Init();
  } catch (...) {
    Teardown();
    throw;
  }
}

// A new document begins as a temporary file, which the destructor removes unless a Save has given
// the document a place of its own. With trackModified false it counts as modified all the time,
// edited or not.
BLDocumentImpl::BLDocumentImpl(uint32_t id, bool numberedTitle, bool trackModified) {
  id_ = id;
  isCloud_ = false;
  isTempFile_ = true;
  trackModified_ = trackModified;
  // Comes before the creation, so a numbered title uses up its number even when PDDocCreate then
  // fails.
  title_.Set(GenerateTitle(numberedTitle));
  const int32_t created = ZUVI_DOC(PDDocCreate)(&pdDoc_);
  if (created != PDResultOK) {
    pdDoc_ = nullptr;
    RAISE(created, localization::Translate(L"Failed to create a document"), "BLDocumentImpl");
  }
  try {
    // The library has chosen the file, so the path is asked back from it; RemoveTempFile needs it
    // later.
    path_.Set(GetDocumentPath());
    const std::wstring& product = BrandProxy::GetProductName();
    PDDocInfo info{};
    info.author = CurrentUserName().c_str();
    info.creator = product.c_str();
    info.producer = product.c_str();
    // Written in UTC with offset 0: the record holds whole hours only, and a
    // local offset such as +05:30 cut to +05 would name another instant.
    const time_t now = ::time(nullptr);
    struct tm utc {};
    gmtime_r(&now, &utc);
    // tm counts years from 1900 and months from 0: March 2031 arrives as 131 and 2 and is stored
    // as 2031 and 3.
    const SLDateTime date{static_cast<uint16_t>(utc.tm_year + 1900), static_cast<uint16_t>(utc.tm_mon + 1),
                          static_cast<uint16_t>(utc.tm_mday),        static_cast<uint16_t>(utc.tm_hour),
                          static_cast<uint16_t>(utc.tm_min),         static_cast<uint16_t>(utc.tm_sec),
                          0};
    info.creationDate = date;
    info.modDate = date;
    // Done before Init attaches the change callbacks, so filling in the new document's own data
    // raises no events through this object.
    ZUVI_DOC(PDDocSetInfo)(pdDoc_, &info);
    Init();
  } catch (...) {
    Teardown();
    throw;
  }
}

// The document is closed first and its file removed after. A file the user saved stays, because
// Save clears isTempFile_.
BLDocumentImpl::~BLDocumentImpl() {
  Teardown();
  RemoveTempFile(path_.Get());
}

namespace {

// The engine's lock, given back on every way out.
struct ScriptEngineLock {
  // The record filled in by Lock is what Unlock must be given back. The engine is held by a bare
  // pointer, so the caller's own reference has to outlive this object: declare it first.
  explicit ScriptEngineLock(JSService* engine) : js(engine) { js->Lock(&record); }
  ~ScriptEngineLock() {
    try {
      js->Unlock(record);
    } catch (const ServiceObjectException&) {
      // The engine refused the record; nothing more can be done here.
    }
  }
  ScriptEngineLock(const ScriptEngineLock&) = delete;
  ScriptEngineLock& operator=(const ScriptEngineLock&) = delete;
  JSService* js;
  _JSLockRec* record = nullptr;
};

// The prototype of the context's global object, which binds its scripts to
// the document; null when it cannot be had.
Ptr<JSObject> ScriptPrototype(JSContext* context) {
  // Three steps, global object to prototype to object, each of which may come back empty and end
  // the search. Attach adopts each raw pointer, so the early returns leak nothing.
  JSObject* rawGlobal = nullptr;
  context->GetGlobal(&rawGlobal);
  const auto global = Ptr<JSObject>::Attach(rawGlobal);
  if (!global) return {};
  JSValue* rawProto = nullptr;
  global->GetPrototype(&rawProto);
  const auto proto = Ptr<JSValue>::Attach(rawProto);
  if (!proto) return {};
  JSObject* rawObject = nullptr;
  proto->ToObject(&rawObject);
  return Ptr<JSObject>::Attach(rawObject);
}

}  // namespace

// Whoever still holds the script context after the document goes finds no
// document behind its scripts' getField and kin.
void BLDocumentImpl::ForgetScripts() noexcept {
  // Empty when Init failed before its script part, as Teardown also runs for a half-built
  // document.
  if (!jsContext_) return;
  try {
    auto js = SP::GetServiceAs<JSService>("JSService");
    if (!js) return;
    const ScriptEngineLock lock(js.get());
    const auto object = ScriptPrototype(jsContext_.get());
    // The slot is cleared only while it still holds this document, so an entry put there by
    // somebody else is left alone.
    void* held = nullptr;
    if (object && object->GetInternalField(0, &held) == SOResult::kOk && held == this)
      object->SetInternalField(0, nullptr);
  } catch (...) {
    // Without the engine there is no script left to reach the document.
  }
}

// Copes with a document that Init left half built, and with a second call, as each step looks
// whether there is something to undo. The order matters: scripts, purge thread, callbacks, search
// engine and drawing caches all refer to pdDoc_ and go before it is closed.
void BLDocumentImpl::Teardown() {
  ForgetScripts();
  // Joins the purge thread, which would otherwise call into the closed document.
  garbageCollector_.reset();
  // The callbacks carry a bare pointer to this object, so they are detached while pdDoc_ is still
  // there to detach from.
  UnsubscribeEvents();
  {
    // The worker reads the document's pages: it ends before the document closes.
    std::lock_guard lock(searchEngineMutex_);
    // GetSearchEngine gives out references, so the engine may live on after the reset below.
    // Cutting it off from the document explicitly is what keeps such an engine away from closed
    // pages.
    if (searchEngine_) SearchEngineOf(searchEngine_.get())->DetachDocument();
    searchEngine_.reset();
  }
  // The drawing memos hold the fonts they drew: they go before the
  // document, whose fonts would otherwise outlive it in them.
  if (renderContext_) renderContext_->PurgeCaches();
  // Also run from the destructor, which must not throw: a document let go
  // while the program ends, after the model's tables went, has nothing left
  // to close.
  if (pdDoc_) ZUVI_TRY_DOC(PDDocClose, std::exchange(pdDoc_, nullptr));
}

// Runs with pdDoc_ already set. The order is needed: SubscribeEvents uses the commands stack made
// above it, and the scripts come last because Common.js runs at once and can reach the document. A
// missing service or object throws, and the constructor then calls Teardown.
void BLDocumentImpl::Init() {
  {
    auto service = Required<PageRenderService>("PageRenderService", "Init");
    PageRenderContext* raw = nullptr;
    service->CreateRenderContext(&raw);
    renderContext_ = Ptr<PageRenderContext>::Attach(raw);
    if (!renderContext_) RAISE(SOResult::kFailed, L"Not initialized", "Init");
  }
  {
    auto manager = Required<CommandsManager>("CommandsManager", "Init");
    CommandsStack* raw = nullptr;
    manager->CreateCommandsStack(&raw);
    commandsStack_ = Ptr<CommandsStack>::Attach(raw);
    if (!commandsStack_) RAISE(SOResult::kFailed, L"Not initialized", "Init");
  }
  fontHost_ = _BL_CreateDocumentFontHost(pdDoc_);
  fontHost_->UpdateFonts();
  SubscribeEvents();
  // Given the counter that PageLoadedCb raises; its thread starts here and runs until Teardown.
  garbageCollector_ = std::make_shared<GarbageCollector>(pdDoc_, loadsSincePurge_);
  InitJavaScript();
}

// Does nothing unless isTempFile_ is set, so callers need not check it, but Save must call this
// before it clears the flag. The link itself is looked at, not its target: a link to a missing
// file is found too, and it is the link that goes. Errors of the file calls are dropped, as the
// destructor has nobody to report them to.
void BLDocumentImpl::RemoveTempFile(const std::wstring& path) {
  if (!isTempFile_ || path.empty()) return;
  std::error_code ec;
  const fs::path p(path);
  if (!fs::exists(fs::symlink_status(p, ec))) return;
  fs::remove(p, ec);
}

// The library knows only plain functions, so the document travels as the data pointer set in the
// opening constructor.
int BLDocumentImpl::DocAuth(void* data, const wchar_t** password) {
  if (!data || !password) return PDResultOK;
  return static_cast<BLDocumentImpl*>(data)->AuthProc(password);
}

int BLDocumentImpl::CallerAuth(void* data, const wchar_t** password) {
  if (!data || !password) return PDResultOK;
  auto* self = static_cast<BLDocumentImpl*>(data);
  // The caller's procedure is set only while PDDocOpen runs; any later request for a password is
  // answered as cancelled.
  if (!self->callerPasswordProc_) return PDResultCancelled;
  const wchar_t* given = nullptr;
  const int result = self->callerPasswordProc_(self->callerPasswordData_, &given);
  // No text was given: the caller's result is passed on as it is, and password_ keeps what it
  // held.
  if (!given) return result;
  // The library gets a pointer to the document's copy, which stays good when the caller frees its
  // own buffer.
  self->password_.Set(given);
  *password = self->password_.c_str();
  return result;
}

// Asks whoever listens to the password event. The text is read as soon as Notify returns, so a
// listener has to put it into the object before it returns. An empty text, or none, counts as
// cancelled.
int BLDocumentImpl::AuthProc(const wchar_t** password) {
  Ptr<BLDocumentPassword> object = BLDocumentPassword_Create();
  const std::wstring path = path_.Get();
  ns::Notify(kShowPasswordDialogAtom, const_cast<wchar_t*>(path.c_str()), object.get());
  const wchar_t* typed = nullptr;
  object->GetPassword(&typed);
  password_.Set(typed ? typed : L"");
  // Points into password_ and not into the object, which is gone once this function returns.
  const wchar_t* kept = password_.c_str();
  if (!*kept) return PDResultCancelled;
  *password = kept;
  return PDResultOK;
}

std::wstring BLDocumentImpl::GenerateTitle(bool numbered) {
  if (!numbered) return localization::Translate(L"New Portable Document");
  // Counted up before use, so the first number in a fresh process is 1. Atomic, so two documents
  // made at once get different numbers; an unnumbered title leaves the count alone.
  const uint32_t number = ++newDocsIndex_;
  return ReplaceArg(localization::Translate(L"New Portable Document %1%"), std::to_wstring(number));
}

// Asks twice: a null buffer brings the length, then a buffer of that length brings the text. A
// length of 0 gives an empty path, which RemoveTempFile ignores.
std::wstring BLDocumentImpl::GetDocumentPath() {
  uint32_t length = 0;
  ZUVI_DOC(PDDocGetFilePath)(pdDoc_, nullptr, 0, &length);
  if (length == 0) return std::wstring();
  std::wstring path(length, L'\0');
  uint32_t got = 0;
  ZUVI_DOC(PDDocGetFilePath)(pdDoc_, path.data(), length, &got);
  return path;
}

// --- Events and modified flag ---------------------------------------------

void BLDocumentImpl::PageLoadedCb(uint32_t page, void* self) {
  // Feeds the early purge. Relaxed order is enough, since the number stands for itself and no
  // other data is read on the strength of it.
  static_cast<BLDocumentImpl*>(self)->loadsSincePurge_.fetch_add(1, std::memory_order_relaxed);
  static_cast<BLDocumentImpl*>(self)->FireEvent<BLDocument::_SOMeta_OnPageLoaded>(page);
}
void BLDocumentImpl::PagesChangedCb(int32_t operation, const _PDPageRange* pages, void* self) {
  static_cast<BLDocumentImpl*>(self)->FireEvent<BLDocument::_SOMeta_OnPagesChanged>(
      static_cast<PDPageOperation>(operation), pages);
}
void BLDocumentImpl::PageContentChangedCb(uint32_t page, const SLRectF* rects, uint32_t count, void* self) {
  static_cast<BLDocumentImpl*>(self)->FireEvent<BLDocument::_SOMeta_OnPageContentChanged>(
      page, rects, static_cast<unsigned long>(count));
}
void BLDocumentImpl::AttachmentChangedCb(const wchar_t* name, int32_t operation, void* self) {
  static_cast<BLDocumentImpl*>(self)->FireEvent<BLDocument::_SOMeta_OnAttachmentChanged>(
      name, static_cast<PDAttachmentOperation>(operation));
}
void BLDocumentImpl::OCConfigChangedCb(void* self) {
  static_cast<BLDocumentImpl*>(self)->FireEvent<BLDocument::_SOMeta_OnOCConfigChanged>();
}
void BLDocumentImpl::AnnotChangedCb(int32_t operation, uint32_t page, _PDAnnotRec* annot, void* self) {
  static_cast<BLDocumentImpl*>(self)->FireEvent<BLDocument::_SOMeta_OnAnnotChanged>(
      static_cast<PDAnnotOperation>(operation), page, annot);
}

// Each callback is attached with this object as its data. UnsubscribeEvents has to name the same
// function and the same data, so a callback added here needs its line there too.
void BLDocumentImpl::SubscribeEvents() {
  ZUVI_DOC(PDDocAttachPageLoadedCallback)(pdDoc_, &PageLoadedCb, this);
  ZUVI_DOC(PDDocAttachPagesChangedCallback)(pdDoc_, &PagesChangedCb, this);
  ZUVI_DOC(PDDocAttachPageContentChangedCallback)(pdDoc_, &PageContentChangedCb, this);
  ZUVI_DOC(PDDocAttachAttachmentChangedCallback)(pdDoc_, &AttachmentChangedCb, this);
  ZUVI_DOC(PDDocAttachOCConfigChangedCallback)(pdDoc_, &OCConfigChangedCb, this);
  ZUVI_DOC(PDDocAttachAnnotChangedCallback)(pdDoc_, &AnnotChangedCb, this);
  callbacksAttached_ = true;
  subscriptions_ +=
      commandsStack_->SubscribeEvent_OnSizeChanged([this](unsigned undo, unsigned redo) { OnCommandsStackChanged(undo, redo); });
  SubscribeExecuteNotificationEvents();
}

// Clearing callbacksAttached_ makes a second call skip the detaching.
void BLDocumentImpl::UnsubscribeEvents() {
  if (callbacksAttached_ && pdDoc_) {
    // A document let go while the process ends may outlive the model's
    // tables: with them gone there is nothing left to detach from, and an
    // error here would end the process from a destructor.
    ZUVI_TRY_DOC(PDDocDetachPageLoadedCallback, pdDoc_, &PageLoadedCb, this);
    ZUVI_TRY_DOC(PDDocDetachPagesChangedCallback, pdDoc_, &PagesChangedCb, this);
    ZUVI_TRY_DOC(PDDocDetachPageContentChangedCallback, pdDoc_, &PageContentChangedCb, this);
    ZUVI_TRY_DOC(PDDocDetachAttachmentChangedCallback, pdDoc_, &AttachmentChangedCb, this);
    ZUVI_TRY_DOC(PDDocDetachOCConfigChangedCallback, pdDoc_, &OCConfigChangedCb, this);
    ZUVI_TRY_DOC(PDDocDetachAnnotChangedCallback, pdDoc_, &AnnotChangedCb, this);
    callbacksAttached_ = false;
  }
  // The handlers capture this, and the commands stack may outlive the document, since
  // GetCommandStack gives out references to it. They have to go even when there were no library
  // callbacks to detach.
  subscriptions_.Cleanup();
}

// Keeps the document write-locked while an asynchronous task runs; synchronous tasks leave the
// lock alone. The lock is a count, so this relies on each begun task reporting exactly one of end
// and fail.
void BLDocumentImpl::SubscribeExecuteNotificationEvents() {
  ExecuteNotification* raw = nullptr;
  commandsStack_->GetExecuteNotification(&raw);
  const auto notification = Ptr<ExecuteNotification>::Attach(raw);
  if (!notification) return;
  subscriptions_ += notification->SubscribeEvent_OnTaskBegin([this](Task*, Future*, bool async) {
    if (async) LockDocument(BLDocLockWrite);
  });
  subscriptions_ += notification->SubscribeEvent_OnTaskEnd([this](Task*, bool async) {
    if (async) UnlockDocument(BLDocLockWrite);
  });
  subscriptions_ += notification->SubscribeEvent_OnTaskFail([this](Task*, bool async, int, const wchar_t*) {
    if (async) UnlockDocument(BLDocLockWrite);
  });
}

// Brings the modified flag in line with the undo list, and touches it only when the two disagree.
// After one edit undo is 1 and the flag is set; undoing it brings undo to 0 and the flag is
// cleared. The event about the sizes goes out in either case.
void BLDocumentImpl::OnCommandsStackChanged(unsigned undo, unsigned redo) {
  uint8_t modified = 0;
  ZUVI_DOC(PDDocIsModified)(pdDoc_, &modified);
  if (modified && undo == 0)
    SetModifiedFlag(false);
  else if (!modified && undo != 0)
    SetModifiedFlag(true);
  SO_FIRE_EVENT(BLDocument, OnCommandsStackChanged, undo, redo);
}

void BLDocumentImpl::SetModifiedFlag(bool modified) {
  // A temporary document whose changes are not tracked stays modified even when false is asked
  // for. The event below carries this resulting value, not the one passed in.
  const bool value = (isTempFile_ && !trackModified_) ? true : modified;
  const int32_t r = ZUVI_DOC(PDDocSetModified)(pdDoc_, value ? 1 : 0);
  if (r != PDResultOK) RAISE(r, L"Call ZUVI API function 'PDDocSetModified' failed.", "SetModifiedFlag");
  SO_FIRE_EVENT(BLDocument, OnModifiedStateChanged, value);
}

// --- Script context ---------------------------------------------------------

void BLDocumentImpl::InitJavaScript() {
  // Gives the document its script context and runs Common.js in it. Each failure throws, so a
  // document without working scripts is not built at all.
  constexpr const char* kFunction = "InitJavaScript";
  auto js = SP::GetServiceAs<JSService>("JSService");
  if (!js) RAISE(SOResult::kFailed, L"Not initialized", kFunction);
  // Held through the whole set-up. It is declared after js and so released before it.
  const ScriptEngineLock lock(js.get());

  auto logic = SP::GetServiceAs<ScriptLogicService>("ScriptLogicService");
  if (!logic) RAISE(SOResult::kFailed, L"Not initialized", kFunction);
  JSContext* rawContext = nullptr;
  logic->CreateContextForDocument(&rawContext);
  jsContext_ = Ptr<JSContext>::Attach(rawContext);
  if (!jsContext_) RAISE(SOResult::kFailed, L"Not initialized", kFunction);

  const auto protoObject = ScriptPrototype(jsContext_.get());
  if (!protoObject) RAISE(SOResult::kFailed, L"Not initialized", kFunction);
  // Slot 0 is how scripts find their document. It is a bare pointer that keeps nothing alive,
  // which is why ForgetScripts has to clear it before the document goes.
  protoObject->SetInternalField(0, this);

  jsContext_->Enter();
  // Built after the engine lock and so destroyed before it: the context is left while the engine
  // is still locked, also when compiling or running throws.
  struct Leaver {
    JSContext* context;
    ~Leaver() {
      try {
        context->Exit();
      } catch (const ServiceObjectException&) {
        // Leaving a context that is not the innermost one is refused; the
        // context is ours alone, so this does not happen.
      }
    }
  } leaver{jsContext_.get()};

  std::wstring folder;
  {
    std::lock_guard lock(SeamLock());
    // Copied, so that the lock is not held while files are read and the script runs.
    folder = ScriptsFolderSeam();
  }
  if (folder.empty()) folder = PathHelper::GetCoreResourcesDirectory() + L"/Scripts";
  const std::wstring path = folder + L"/Common.js";
  // Checked apart from the reading below, so a missing file gets a message of its own.
  if (!IsRegularFile(path)) RAISE(SOResult::kFailed, L"Common.js not found", kFunction);
  std::string bytes;
  {
    std::ifstream in(conv::details::w2utf_conv(path).str(), std::ios::binary);
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::wstring text = conv::details::a2w_conv(bytes).str();
  JSScript* rawScript = nullptr;
  js->CompileScript(text.c_str(), &rawScript);
  const auto script = Ptr<JSScript>::Attach(rawScript);
  if (!script) RAISE(SOResult::kFailed, L"Not initialized", kFunction);
  script->Run(nullptr);
}

// --- Lock flags -----------------------------------------------------------

unsigned BLDocumentImpl::LockState() const {
  // Call with lockCountLock_ held. However high a count is, it shows as a single bit.
  return (writeLockCount_ ? BLDocLockWrite : 0u) | (flag2LockCount_ ? BLDocLockFlag2 : 0u);
}

// Counts a lock and tells the listeners; it does not make anybody wait. The event goes out only
// when a count leaves 0: two write locks in a row raise it once, and the write bit goes away only
// with the second unlock.
int32_t BLDocumentImpl::LockDocument(unsigned flags) {
  if (flags == 0) return SOResult::kInvalidArgument;
  bool changed = false;
  unsigned state = 0;
  {
    std::lock_guard lock(lockCountLock_);
    // The old value is compared, so the result is true for the first lock alone. With |= the right
    // side is evaluated in any case, which the counting depends on.
    if (flags & BLDocLockFlag2) changed |= flag2LockCount_++ == 0;
    if (flags & BLDocLockWrite) changed |= writeLockCount_++ == 0;
    state = LockState();
  }
  // Fired after the mutex is released, so a handler may call GetLockedState or lock the document
  // again without blocking itself.
  if (changed) SO_FIRE_EVENT(BLDocument, OnLockedStateChanged, state);
  return SOResult::kOk;
}

// The counterpart of LockDocument, with the event when a count gets back to 0. A count already at
// 0 is not lowered and gives kFailed.
int32_t BLDocumentImpl::UnlockDocument(unsigned flags) {
  if (flags == 0) return SOResult::kInvalidArgument;
  bool changed = false;
  int32_t result = SOResult::kOk;
  unsigned state = 0;
  {
    std::lock_guard lock(lockCountLock_);
    if (flags & BLDocLockFlag2) {
      if (flag2LockCount_ == 0)
        result = SOResult::kFailed;
      else
        changed |= --flag2LockCount_ == 0;
    }
    // Skipped when the other flag was asked for and had no lock to give back; the write count then
    // stays as it is.
    if (result == SOResult::kOk && (flags & BLDocLockWrite)) {
      if (writeLockCount_ == 0)
        result = SOResult::kFailed;
      else
        changed |= --writeLockCount_ == 0;
    }
    state = LockState();
  }
  if (changed) SO_FIRE_EVENT(BLDocument, OnLockedStateChanged, state);
  return result;
}

int32_t BLDocumentImpl::GetLockedState(unsigned* state) {
  if (!state) return SOResult::kInvalidArgument;
  std::lock_guard lock(lockCountLock_);
  *state = LockState();
  return SOResult::kOk;
}

// --- Commands, tasks and page-content batching ----------------------------

int32_t BLDocumentImpl::Do(uint32_t atom, void* params, ResultHolder** result) {
  if (!commandsStack_) return SOResult::kFailed;
  // Page changes reported through this object while the command runs are gathered and go out at
  // the end as one call per page.
  ScopedPageContentSuspension suspension(this);
  commandsStack_->Do(atom, params, result);
  return SOResult::kOk;
}

int32_t BLDocumentImpl::DoAsync(uint32_t atom, void* params, Future** future) {
  if (!commandsStack_) return SOResult::kFailed;
  commandsStack_->DoAsync(atom, params, future);
  return SOResult::kOk;
}

int32_t BLDocumentImpl::DoAsyncEx(uint32_t atom, void* params, CompletionHandler* handler, Future** future) {
  if (!commandsStack_) return SOResult::kFailed;
  commandsStack_->DoAsyncEx(atom, params, handler, future);
  return SOResult::kOk;
}

// Holds page-content notifications back until EndCommandTransaction, so each begin needs its end:
// one left open keeps later changes waiting.
int32_t BLDocumentImpl::BeginCommandTransaction() {
  if (!commandsStack_) return SOResult::kFailed;
  SuspendPageContentNotifications();
  commandsStack_->BeginCommandTransaction();
  return SOResult::kOk;
}

int32_t BLDocumentImpl::EndCommandTransaction() {
  if (!commandsStack_) return SOResult::kFailed;
  // The transaction is closed first, so changes reported while it closes still join the batch that
  // the next line lets go.
  commandsStack_->EndCommandTransaction();
  ResumePageContentNotifications();
  return SOResult::kOk;
}

int32_t BLDocumentImpl::Undo() {
  if (!commandsStack_) return SOResult::kFailed;
  ScopedPageContentSuspension suspension(this);
  // Sent before the stack moves, so listeners hear of it while the document is still in its old
  // state. True stands for undo, false for redo.
  SO_FIRE_EVENT(BLDocument, OnUndoRedo, true);
  commandsStack_->Undo();
  return SOResult::kOk;
}

int32_t BLDocumentImpl::Redo() {
  if (!commandsStack_) return SOResult::kFailed;
  ScopedPageContentSuspension suspension(this);
  SO_FIRE_EVENT(BLDocument, OnUndoRedo, false);
  commandsStack_->Redo();
  return SOResult::kOk;
}

int32_t BLDocumentImpl::GetCommandsStackSize(unsigned* undo, unsigned* redo) {
  if (!undo || !redo) return SOResult::kInvalidArgument;
  if (!commandsStack_) return SOResult::kFailed;
  *undo = 0;
  *redo = 0;
  // A busy stack is no error for the caller: the answer is then kOk with the zeros set above, the
  // same as for an empty stack.
  try {
    commandsStack_->GetStackSize(undo, redo);
  } catch (const ServiceObjectException& e) {
    if (e.GetCode() != kStackBusy) throw;
  }
  return SOResult::kOk;
}

int32_t BLDocumentImpl::ExecuteTask(uint32_t atom, void* params, ResultHolder** result) {
  // Unlike Do, the task calls here and below do not hold page-content notifications back.
  if (!commandsStack_) return SOResult::kFailed;
  commandsStack_->ExecuteTask(atom, params, result);
  return SOResult::kOk;
}

int32_t BLDocumentImpl::ExecuteTaskAsync(uint32_t atom, void* params, Future** future) {
  if (!commandsStack_) return SOResult::kFailed;
  commandsStack_->ExecuteTaskAsync(atom, params, future);
  return SOResult::kOk;
}

int32_t BLDocumentImpl::ExecuteTaskAsyncWithCompletionHandler(uint32_t atom, void* params,
                                                              CompletionHandler* handler, Future** future) {
  if (!commandsStack_) return SOResult::kFailed;
  commandsStack_->ExecuteTaskAsyncWithCompletionHandler(atom, params, handler, future);
  return SOResult::kOk;
}

int32_t BLDocumentImpl::Execute(Task* task) {
  if (!task) return SOResult::kInvalidArgument;
  if (!commandsStack_) return SOResult::kFailed;
  commandsStack_->Execute(task);
  return SOResult::kOk;
}

int32_t BLDocumentImpl::ExecuteAsync(Task* task, Future** future) {
  if (!task) return SOResult::kInvalidArgument;
  if (!commandsStack_) return SOResult::kFailed;
  commandsStack_->ExecuteAsync(task, future);
  return SOResult::kOk;
}

int32_t BLDocumentImpl::ExecuteAsyncEx(Task* task, CompletionHandler* handler, Future** future) {
  if (!task) return SOResult::kInvalidArgument;
  if (!commandsStack_) return SOResult::kFailed;
  commandsStack_->ExecuteAsyncEx(task, handler, future);
  return SOResult::kOk;
}

// Suspensions add up; each one needs its own ResumePageContentNotifications.
int32_t BLDocumentImpl::SuspendPageContentNotifications() {
  std::lock_guard lock(contentLock_);
  ++contentNotifySuspendCount_;
  return SOResult::kOk;
}

// Only the step from 1 to 0 delivers: with two suspensions open, the first resume lowers the count
// to 1 and sends nothing, and the second sends everything gathered, in page order.
int32_t BLDocumentImpl::ResumePageContentNotifications() {
  std::map<uint32_t, std::vector<SLRectF>> deliver;
  {
    std::lock_guard lock(contentLock_);
    const int32_t before = contentNotifySuspendCount_--;
    // Swapped out under the lock and sent after it. The library calls run without contentLock_, so
    // a listener that reports another change does not block on it.
    if (before == 1) deliver.swap(pendingContentRects_);
  }
  for (const auto& [page, rects] : deliver)
    ZUVI_DOC(PDDocNotifyPageContentChanged)(pdDoc_, page, rects.empty() ? nullptr : rects.data(),
                                       static_cast<uint32_t>(rects.size()));
  return SOResult::kOk;
}

// Passes a page's changed rectangles on at once, or keeps them while notifications are suspended.
// A null array is accepted only with a count of 0.
int32_t BLDocumentImpl::NotifyPageContentChanged(unsigned page, const SLRectF* rects, unsigned long count) {
  if (count && !rects) return SOResult::kInvalidArgument;
  {
    std::lock_guard lock(contentLock_);
    if (contentNotifySuspendCount_ >= 1) {
      // Creates the entry even when no rectangles came, so the page is still reported on resume.
      // The rectangles are copied, as the caller's array need not outlive this call.
      auto& list = pendingContentRects_[page];
      list.insert(list.end(), rects, rects + count);
      return SOResult::kOk;
    }
  }
  return ZUVI_DOC(PDDocNotifyPageContentChanged)(pdDoc_, page, rects, static_cast<uint32_t>(count));
}

// --- Saving ---------------------------------------------------------------

int32_t BLDocumentImpl::Save(const _PDDocSaveParamsRec* params) {
  if (!params) return SOResult::kInvalidArgument;
  // A copy of the old path, which is still needed after the save to remove the temporary file.
  const std::wstring oldPath = path_.Get();
  const std::wstring target = params->path ? std::wstring(params->path) : std::wstring();
  const bool pathDiffers = !params->path || oldPath != target;
  const int32_t r = ZUVI_DOC(PDDocSave)(pdDoc_, params);
  // Failures reach the caller in two ways: those with a message for the user are thrown, the rest
  // are returned as plain codes.
  if (r != PDResultOK) {
    wchar_t code[32];
    // The code is shown in hexadecimal behind the message: 26 appears as " (0x1A)".
    std::swprintf(code, std::size(code), L" (0x%X)", static_cast<unsigned>(r));
    if (r == PDResultCreateFailed)
      RAISE(r,
            ReplaceArg(localization::Translate(
                           L"File '%1%' is locked. Please choose another file location or file name."),
                       target) +
                code,
            "Save");
    // Relies on the library's file errors being numbered in one run from PDResultOpenFailed to
    // PDResultCopyFailed.
    if (r >= PDResultOpenFailed && r <= PDResultCopyFailed)
      RAISE(r, ReplaceArg(localization::Translate(L"Document was not saved to '%1%'."), target) + code, "Save");
    return r;
  }
  // A saved copy changes nothing here: the document keeps its path, title, undo list and modified
  // flag.
  if (params->flags & kSaveCopyFlag) return SOResult::kOk;

  // The old temporary file goes only when it is not the file just written.
  if (pathDiffers) RemoveTempFile(oldPath);
  // Both flags change after RemoveTempFile, which looks at isTempFile_, and before
  // SetModifiedFlag, which would store true for an untracked temporary document.
  isTempFile_ = false;
  trackModified_ = false;
  SetModifiedFlag(false);
  path_.Set(target);
  title_.Set(LastComponent(target));
  // An empty undo list agrees with the flag just cleared, as OnCommandsStackChanged takes undo ==
  // 0 for an unmodified document.
  if (commandsStack_) commandsStack_->Clear();
  if (renderContext_) renderContext_->PurgeCaches();
  SO_FIRE_EVENT(BLDocument, OnPathChanged, path_.c_str());
  if (pathDiffers) {
    const auto payload = CreateBLDocManagerNotification(0, target, this, 0);
    ns::Notify(kDocumentSaveAtom, nullptr, payload.get());
  }
  return SOResult::kOk;
}

// --- Permissions ----------------------------------------------------------

namespace {

bool Any(uint32_t p, uint32_t mask) { return (p & mask) != 0; }
bool All(uint32_t p, uint32_t mask) { return (p & mask) == mask; }

// Bits of the permission value kept in an encrypted PDF. The standard numbers them from 1, so its
// bit 3 is 0x4 and its bit 12 is 0x800.
constexpr uint32_t kPrint = 0x4, kModify = 0x8, kCopy = 0x10, kAnnotate = 0x20, kReserved40 = 0x40,
                   kFillIn = 0x100, kAccessibility = 0x200, kAssemble = 0x400, kPrintHigh = 0x800,
                   kReserved8000 = 0x8000;

// Decides from the kind of object, the operation, the permission bits p and whether the document
// is signed, s. Operations 1 to 5 are the edits; a pair not listed is refused whatever the bits.
// With p = 0x8 and no signature, object 2 allows operation 1, where either of two bits will do,
// but refuses operation 6, which needs both (0x408).
bool Answer(int32_t object, int32_t op, uint32_t p, bool s) {
  const bool edit = op >= 1 && op <= 5;
  switch (object) {
    case 1:
      if (op == 5) return !s && Any(p, kModify);
      if (op == 8) return !s && Any(p, kReserved8000);
      // Printing at all needs the print bit; the high-quality bit only
      // refines it.
      if (op == 9) return Any(p, kPrint);
      if (op == 10) return All(p, kPrint | kPrintHigh);
      if (op == 12) return !s && Any(p, kReserved40);
      return false;
    case 2:
      if (edit) return !s && Any(p, kModify | kAssemble);
      if (op == 6) return All(p, kModify | kAssemble);
      return false;
    case 3:
      if (edit) return !s && Any(p, kModify);
      if (op == 6) return Any(p, kCopy);
      if (op == 7) return Any(p, kAccessibility);
      return false;
    case 4:
      // The signature is not asked about here, nor for the edits of object 5: both stay possible
      // in a signed document when the bits allow them.
      if (edit) return Any(p, kAnnotate);
      if (op == 6) return Any(p, kCopy);
      if (op == 7) return Any(p, kAccessibility);
      return false;
    case 5:
      if (edit) return All(p, kModify | kAnnotate);
      if (op == 6) return Any(p, kCopy);
      if (op == 7) return Any(p, kAccessibility);
      if (op == 11) return Any(p, kFillIn | kAnnotate);
      return false;
    case 6:
      // Operation 4 is left out, so it is refused for this object even with all bits set.
      if (op == 1 || op == 2 || op == 3 || op == 5) return !s && Any(p, kModify | kAssemble);
      if (op == 6) return Any(p, kCopy);
      if (op == 7) return Any(p, kAccessibility);
      return false;
    case 7:
      // Operations 3 and 4 are left out and so refused. Operation 6 below also depends on the
      // signature, unlike for the objects above.
      if (op == 1 || op == 2 || op == 5) return !s && Any(p, kModify);
      if (op == 6) return !s && Any(p, kCopy);
      if (op == 7) return Any(p, kAccessibility);
      return false;
    default:
      return false;
  }
}

}  // namespace

int32_t BLDocumentImpl::RequestPermissions(BLPermReqObj object, BLPermReqOp operation, bool* permitted) {
  if (!permitted) return SOResult::kInvalidArgument;
  // Stands when PDDocAuthorize succeeds: the restrictions then do not apply.
  uint32_t p = kFullPermissions;
  int32_t r = ZUVI_DOC(PDDocAuthorize)(pdDoc_, L"", 0);
  // Access denied is an answer here and not a failure: it means that the document's own permission
  // bits decide. Any other error is returned below, with *permitted left untouched.
  if (r == PDResultAccessDenied) {
    int32_t value = 0;
    r = ZUVI_DOC(PDDocGetSecurityPermissions)(pdDoc_, &value);
    // The library gives the bits as a signed number; the cast keeps them as they are, so -4
    // becomes 0xFFFFFFFC.
    if (r == PDResultOK) p = static_cast<uint32_t>(value);
  }
  if (r != PDResultOK) return r;
  uint8_t isSigned = 0;
  if (ZUVI_FORMS(AFPDDocIsSigned)(pdDoc_, &isSigned) != PDResultOK) isSigned = 0;
  *permitted = Answer(object, operation, p, isSigned != 0);
  return SOResult::kOk;
}

// --- The thin operations --------------------------------------------------

int32_t BLDocumentImpl::GetNumPages(unsigned* count) {
  if (!count) return SOResult::kInvalidArgument;
  int32_t n = 0;
  const int32_t r = ZUVI_DOC(PDDocGetNumPages)(pdDoc_, &n);
  // Written only on success; after an error the caller's variable still holds what it held before.
  if (r == PDResultOK) *count = static_cast<unsigned>(n);
  return r;
}

int32_t BLDocumentImpl::GetPage(unsigned index, _PDPageRec** page) {
  if (!page) return SOResult::kInvalidArgument;
  return ZUVI_DOC(PDDocAcquirePage)(pdDoc_, static_cast<int32_t>(index), page);
}

int32_t BLDocumentImpl::PurgeCaches() {
  ZUVI_DOC(PDDocPurgeCaches)(pdDoc_);
  if (renderContext_) renderContext_->PurgeCaches();
  return SOResult::kOk;
}

// The temporary Ptr takes a reference of its own and Detach hands it to the caller, who has to
// release it. The other getters for shared objects work in the same way.
int32_t BLDocumentImpl::GetRenderSharedData(PageRenderContext** context) {
  if (!context) return SOResult::kInvalidArgument;
  if (!renderContext_) return SOResult::kFailed;
  *context = Ptr<PageRenderContext>(renderContext_).Detach();
  return SOResult::kOk;
}

// The pointer belongs to the document. It stays good when Save changes the title, as StableText
// keeps the old text, but not after the document is gone.
int32_t BLDocumentImpl::GetTitle(const wchar_t** title) {
  if (!title) return SOResult::kInvalidArgument;
  *title = title_.c_str();
  return SOResult::kOk;
}

int32_t BLDocumentImpl::GetSearchEngine(BLSearchEngine** engine) {
  if (!engine) return SOResult::kInvalidArgument;
  std::lock_guard lock(searchEngineMutex_);
  if (!pdDoc_) return SOResult::kFailed;
  // Made at the first request and shared by later ones. The mutex keeps two threads from making
  // two, and is the one Teardown takes to detach the engine.
  if (!searchEngine_) searchEngine_ = CreateSearchEngine(pdDoc_);
  *engine = Ptr<BLSearchEngine>(searchEngine_).Detach();
  return SOResult::kOk;
}

int32_t BLDocumentImpl::GetVersion(PDVersion* version) {
  if (!version) return SOResult::kInvalidArgument;
  // The cast relies on PDVersion and PDDocVersion having the same layout; change one and the other
  // has to follow.
  return ZUVI_DOC(PDDocGetVersion)(pdDoc_, reinterpret_cast<PDDocVersion*>(version));
}

int32_t BLDocumentImpl::GetInfo(PDDocInfo* info) {
  if (!info) return SOResult::kInvalidArgument;
  return ZUVI_DOC(PDDocGetInfo)(pdDoc_, info);
}

int32_t BLDocumentImpl::GetFilePath(const wchar_t** path) {
  if (!path) return SOResult::kInvalidArgument;
  *path = path_.c_str();
  return SOResult::kOk;
}

int32_t BLDocumentImpl::GetFileSize(uint64_t* size) {
  if (!size) return SOResult::kInvalidArgument;
  *size = 0;
  return ZUVI_DOC(PDDocGetFileSize)(pdDoc_, size);
}

// A bare pointer without a reference: it is good only while this document lives.
int32_t BLDocumentImpl::GetPDDoc(_PDDocRec** doc) {
  if (!doc) return SOResult::kInvalidArgument;
  *doc = pdDoc_;
  return SOResult::kOk;
}

int32_t BLDocumentImpl::CreatePage(unsigned index, const SLRectF* rect, _PDPageRec** page) {
  if (!rect || !page) return SOResult::kInvalidArgument;
  return ZUVI_DOC(PDDocCreatePage)(pdDoc_, static_cast<int32_t>(index), rect, page);
}

int32_t BLDocumentImpl::CreatePages(unsigned index, unsigned count, const SLRectF* rect) {
  if (!rect) return SOResult::kInvalidArgument;
  return ZUVI_DOC(PDDocCreatePages)(pdDoc_, static_cast<int32_t>(index), count, rect);
}

int32_t BLDocumentImpl::DeletePages(const _PDPageRange* range, const _SLProgressMonitorRec* monitor, void* data) {
  return ZUVI_DOC(PDDocDeletePages)(pdDoc_, range, monitor, data);
}

int32_t BLDocumentImpl::InsertPages(unsigned index, _PDDocRec* source, const _PDPageRange* range,
                                    const _SLProgressMonitorRec* monitor, void* data) {
  return ZUVI_DOC(PDDocInsertPages)(pdDoc_, static_cast<int32_t>(index), source, range, monitor, data);
}

int32_t BLDocumentImpl::GetCommandStack(CommandsStack** stack) {
  if (!stack) return SOResult::kInvalidArgument;
  if (!commandsStack_) return SOResult::kFailed;
  *stack = Ptr<CommandsStack>(commandsStack_).Detach();
  return SOResult::kOk;
}

int32_t BLDocumentImpl::GetFontHost(BLFontHost** host) {
  if (!host) return SOResult::kInvalidArgument;
  *host = Ptr<BLFontHost>(fontHost_).Detach();
  return SOResult::kOk;
}

// Can set the flag but not clear it: with the flag already set, a call with false leaves it set.
// Clearing is left to Save and to the undo list running empty.
int32_t BLDocumentImpl::SetModified(bool modified) {
  uint8_t current = 0;
  ZUVI_DOC(PDDocIsModified)(pdDoc_, &current);
  SetModifiedFlag(modified || current != 0);
  return SOResult::kOk;
}

int32_t BLDocumentImpl::IsModified(bool* modified) {
  if (!modified) return SOResult::kInvalidArgument;
  // The same rule as in SetModifiedFlag, answered without asking the library.
  if (isTempFile_ && !trackModified_) {
    *modified = true;
    return SOResult::kOk;
  }
  uint8_t value = 0;
  const int32_t r = ZUVI_DOC(PDDocIsModified)(pdDoc_, &value);
  *modified = value != 0;
  return r;
}

int32_t BLDocumentImpl::IsCloud(bool* cloud) {
  if (!cloud) return SOResult::kInvalidArgument;
  *cloud = isCloud_;
  return SOResult::kOk;
}

int32_t BLDocumentImpl::IsTempFile(bool* temp) {
  if (!temp) return SOResult::kInvalidArgument;
  *temp = isTempFile_;
  return SOResult::kOk;
}

// Makes a page element of the bitmap at its natural size, taken from its pixels and its
// resolution.
int32_t BLDocumentImpl::CreateImageXObjectElement(GBitmap* bitmap, _PDEElementRec** element) {
  if (!bitmap || !element) return SOResult::kInvalidArgument;
  const ImageFactory::XObjectW image = ImageFactory::CreateImageFromGBitmap(Ptr<GBitmap>(bitmap));
  if (!image) return kImageNotMade;
  _PDEElementRec* made = nullptr;
  ZUVI_WRITE(PDECreateXObjectElement)(image.get(), &made);
  SLSizeI size{0, 0};
  bitmap->GetSize(&size);
  float dpiX = 0, dpiY = 0;
  bitmap->GetDpiX(&dpiX);
  bitmap->GetDpiY(&dpiY);
  if (made) {
    // An image fills a unit square in PDF, so the matrix scales it to its size in points: 300
    // pixels at 150 dpi give 300 * 72 / 150 = 144 points, or two inches.
    const SLMatrix m{static_cast<float>(size.width * kPointsPerInch / dpiX), 0, 0,
                     static_cast<float>(size.height * kPointsPerInch / dpiY), 0, 0};
    ZUVI_WRITE(PDEElementSetMatrix)(made, &m);
  }
  *element = made;
  return SOResult::kOk;
}

// The text last given through DocAuth or CallerAuth; empty when no password was asked for.
int32_t BLDocumentImpl::GetPassword(const wchar_t** password) {
  if (!password) return SOResult::kInvalidArgument;
  *password = password_.c_str();
  return SOResult::kOk;
}

int32_t BLDocumentImpl::GetOCConfig(_PDOCConfigRec** config) {
  if (!config) return SOResult::kInvalidArgument;
  return ZUVI_DOC(PDDocGetOCConfig)(pdDoc_, config);
}

int32_t BLDocumentImpl::NotifyAnnotChanged(PDAnnotOperation operation, unsigned page, _PDAnnotRec* annot) {
  if (!annot) return SOResult::kInvalidArgument;
  return ZUVI_DOC(PDDocNotifyAnnotChanged)(pdDoc_, operation, page, annot);
}

// The namespace has to be written out in the call: the bare name would find this method and not
// the free function.
int32_t BLDocumentImpl::VerifySignature(_AFPDFieldRec* field, SigningLogicTrustInfo** info) {
  if (!field || !info) return SOResult::kInvalidArgument;
  *info = model_logic::VerifySignature(FieldWrapper(field, false)).Detach();
  return SOResult::kOk;
}

// Only tells the listeners; nothing is stored, and IsDocumentSigned asks the library each time.
int32_t BLDocumentImpl::NotifyDocumentSigned(_AFPDFieldRec* field, bool isSigned) {
  if (!field) return SOResult::kInvalidArgument;
  SO_FIRE_EVENT(BLDocument, OnDocumentSigned, field, isSigned);
  return SOResult::kOk;
}

int32_t BLDocumentImpl::IsDocumentSigned(bool* isSigned) {
  if (!isSigned) return SOResult::kInvalidArgument;
  uint8_t value = 0;
  const int32_t r = ZUVI_FORMS(AFPDDocIsSigned)(pdDoc_, &value);
  *isSigned = value != 0;
  return r;
}

// The context may outlive the document in the caller's hands; ForgetScripts cuts the tie when the
// document goes.
int32_t BLDocumentImpl::GetJavaScriptContext(JSContext** context) {
  if (!context) return SOResult::kInvalidArgument;
  *context = Ptr<JSContext>(jsContext_).Detach();
  return SOResult::kOk;
}

// --- Factory functions -------------------------------------------------------

Ptr<BLDocument> BLDocument_Open(const BLDocumentOpenCtx& ctx, PDPasswordProc passwordProc, void* passwordData,
                                const _SLProgressMonitorRec* monitor, void* monitorData) {
  Ptr<BLDocument> out;
  out = BLDocumentImpl::CreateInstance(ctx, passwordProc, passwordData, monitor, monitorData);
  return out;
}

Ptr<BLDocument> BLDocument_New(uint32_t id, bool numberedTitle, bool trackModified) {
  Ptr<BLDocument> out;
  out = BLDocumentImpl::CreateInstance(id, numberedTitle, trackModified);
  return out;
}

// The cast is unchecked, so the document must be one made by the factories above. Null gives 0.
uint32_t BLDocument_GetID(BLDocument* document) {
  return document ? static_cast<BLDocumentImpl*>(document)->id() : 0;
}

uint32_t BLDocument_GetNewDocsIndex() { return BLDocumentImpl::GetNewDocsIndex(); }
void BLDocument_IncreaseNewDocsIndex() { BLDocumentImpl::IncreaseNewDocsIndex(); }

}  // namespace model_logic
