/*
 * Runs the life of documents: open, convert, create, close, and the notifications around these
 * steps. A request gets an id, then OpenBody or CloseBody does the work, either in the caller's
 * thread or inside a task given to the TaskExecuter service. OpenBody turns convertible files into
 * a temporary PDF first and then loads through OpenedDocuments, which shares one document among
 * repeated opens of a path by counting them. That set is reached from tasks and callers alike, so
 * its own lock guards it.
 */
#include "doc_manager.h"

#include <filesystem>
#include <system_error>

#include "LoadProxy.h"
#include "Objects.h"
#include "PageSize.h"
#include "RecentDocumentList.h"
#include "ZUVI/TableClient.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "service-common/task.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/locale/Translate.h"
#include "support-proxy/path_helper.h"
#include "support-proxy/typed-settings/Options.h"
#include "task/TaskExecuter.h"

namespace fs = std::filesystem;

namespace model_logic {

namespace {

constexpr int32_t kBufferTooSmall = 10;
// What the open task returns; the document itself travels in the result holder.
constexpr int kOpenedSomething = 1;
constexpr int kOpenedNothing = 0;
constexpr unsigned kFailedState = ProgressState::kFinalMessage;
constexpr unsigned kConvertOff = ProgressState::kDeterminate | ProgressState::kEnded | ProgressState::kReserved;
constexpr unsigned kConvertOn = ProgressState::kPercentage | ProgressState::kText;
// GetOpenFormats puts these ahead of the creators' patterns.
constexpr const wchar_t* kNativePatterns = L"*.pdf;*.wwf";

using SL::AtomOf;

const uint32_t kOpenTaskAtom = AtomOf("Task_OpenDocument");
const uint32_t kCloseTaskAtom = AtomOf("Task_CloseDocument");
const uint32_t kCleaningUpAtom = AtomOf("UIAppIsCleaningUp");
const uint32_t kPrepareToOpenAtom = AtomOf(kDocumentPrepareToOpenNotification);
const uint32_t kOpenAtom = AtomOf(kDocumentOpenNotification);
const uint32_t kPrepareToCloseAtom = AtomOf(kDocumentPrepareToCloseNotification);
const uint32_t kCloseAtom = AtomOf(kDocumentCloseNotification);

void Send(uint32_t atom, const Ptr<BLDocManagerNotification>& payload) { ns::Notify(atom, nullptr, payload.get()); }

// Fills in the first marker only and does not scan the inserted value, so a file name that itself
// contains %1% comes out unchanged. Text without a marker is returned as it is.
std::wstring ReplaceArg(std::wstring text, const std::wstring& value) {
  const std::wstring marker = L"%1%";
  const auto at = text.find(marker);
  if (at != std::wstring::npos) text.replace(at, marker.size(), value);
  return text;
}

// A document without a path gives an empty string, which _CheckExists takes as no match.
std::wstring PathOf(BLDocument* document) {
  const wchar_t* path = nullptr;
  document->GetFilePath(&path);
  return path ? path : L"";
}

fs::path FsPath(const std::wstring& path) { return conv::WideToPath(path); }

// Empty without a task or when the controller can't be had, so callers test the result and skip
// progress.
Ptr<ProgressNotificationController> ProgressOf(TaskController* tc) {
  Ptr<ProgressNotificationController> out;
  if (!tc) return out;
  ProgressNotificationController* raw = nullptr;
  if (tc->GetProgressController(&raw) == SOResult::kOk) out = Ptr<ProgressNotificationController>::Attach(raw);
  return out;
}

// Does nothing for a synchronous open, which has no task and returns the document directly.
void SetResultHolder(TaskController* tc, BLDocument* document) {
  if (!tc) return;
  Ptr<ResultHolder> holder;
  holder = OpenDocumentTaskResultHolder::CreateInstance(document);
  tc->SetResult(holder.get());
}

Ptr<TaskExecuter> Executer() { return SP::GetServiceAs<TaskExecuter>("TaskExecuter"); }

[[noreturn]] void NotInitialized(const char* function, uint32_t line) {
  throw ServiceObjectException(SOResult::kFailed, L"Not initialized", function, __FILE__, line);
}

}  // namespace

// --- The open task's result ------------------------------------------------

int32_t OpenDocumentTaskResultHolder::GetResult(void* out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!document_) return SOResult::kFailed;
  *static_cast<BLDocument**>(out) = document_.get();
  return SOResult::kOk;
}

// --- The set of open documents ---------------------------------------------

bool OpenedDocuments::_CheckExists(const std::wstring& path, TaskController* tc, Ptr<BLDocument>* out) {
  // Paths are compared character by character: "a.pdf" and "./a.pdf" count as two documents. On a
  // match the document keeps the id of its first open, and the new request's id names no entry.
  // Each match raises the count by one and so calls for one more CloseDocument.
  std::lock_guard lock(lock_);
  // Two overlapping opens of one path may both have registered. Only the
  // entry whose document is handed out is counted: counting the others too
  // would leave them an open that no close can ever take back.
  for (auto& [id, entry] : entries_) {
    const std::wstring entryPath = PathOf(entry.document.get());
    if (entryPath.empty() || entryPath != path) continue;
    ++entry.openCount;
    SetResultHolder(tc, entry.document.get());
    if (out) *out = entry.document;
    return true;
  }
  return false;
}

void OpenedDocuments::Add(uint32_t id, BLDocument* document) {
  std::lock_guard lock(lock_);
  // The key must be the id the document itself reports, because CloseDocument looks it up by
  // BLDocument_GetID. The count starts at 1 for the open that brought the document in.
  entries_.emplace(id, _DocEntry{id, Ptr<BLDocument>(document), 1});
}

Ptr<BLDocument> OpenedDocuments::OpenDocument(uint32_t id, const std::wstring& path, const std::wstring& title,
                                              uint32_t flags, PDPasswordProc passwordProc, void* passwordProcData,
                                              TaskController* tc) {
  Ptr<BLDocument> result;
  // The lock covers this look-up and the later Add, but not the load between them, so a slow load
  // does not block other opens and closes.
  if (_CheckExists(path, tc, &result)) return result;

  std::unique_ptr<BLDocumentLoadProxy> proxy;
  // Progress is shown only for an asynchronous open that has not switched it off. The proxy lives
  // until this method returns, as the loader uses its monitor and data during BLDocument_Open.
  if (tc && (flags & BLDocOpen_Async) && !(flags & BLDocOpen_NoProgress)) {
    const auto progress = ProgressOf(tc);
    if (progress) proxy = std::make_unique<BLDocumentLoadProxy>(progress.get(), tc);
  }

  BLDocumentOpenCtx ctx;
  ctx.id = id;
  ctx.path = path;
  ctx.title = title;
  ctx.isCloud = (flags & BLDocOpen_Cloud) != 0;
  ctx.isTempFile = (flags & BLDocOpen_TempFile) != 0;
  Ptr<BLDocument> document = BLDocument_Open(ctx, passwordProc, passwordProcData, proxy ? proxy->Monitor() : nullptr,
                                             proxy ? proxy->Data() : nullptr);
  // A load that yields no document returns empty without an exception; no entry, task result or
  // completion message is made.
  if (!document) return result;
  result = document;
  // Without the register flag the document stays out of the set: a later open of the path loads it
  // anew, and CloseDocument returns false for it.
  if (flags & BLDocOpen_Register) Add(id, document.get());
  SetResultHolder(tc, document.get());
  if (proxy) {
    const std::wstring name = conv::PathToWide(FsPath(path).filename());
    proxy->LoadCompleteMessage(ReplaceArg(localization::Translate(L"Document '%1%' has been loaded."), name));
  }
  return result;
}

Ptr<BLDocument> OpenedDocuments::NewDocument(uint32_t id) {
  Ptr<BLDocument> document = BLDocument_New(id, true, true);
  if (document) Add(id, document.get());
  return document;
}

// True means the document's id was in the set, not that the entry is gone. After two opens the
// count is 2: the first close leaves 1 and keeps the entry, the second reaches 0 and drops it with
// the set's reference.
bool OpenedDocuments::CloseDocument(BLDocument* document) {
  std::lock_guard lock(lock_);
  const auto found = entries_.find(BLDocument_GetID(document));
  if (found == entries_.end()) return false;
  if (found->second.document.get() == document && --found->second.openCount == 0) entries_.erase(found);
  return true;
}

void OpenedDocuments::CleanupDocuments() {
  std::map<uint32_t, _DocEntry> gone;
  {
    std::lock_guard lock(lock_);
    gone.swap(entries_);
  }
  // The references go after the lock: a document's end may take its time.
}

// A copy, so the caller can read it without the lock while documents open and close.
std::map<uint32_t, uint32_t> OpenedDocuments::Snapshot() const {
  std::lock_guard lock(lock_);
  std::map<uint32_t, uint32_t> out;
  for (const auto& [id, entry] : entries_) out[id] = entry.openCount;
  return out;
}

// --- The manager -------------------------------------------------------------

BLDocManagerImpl::BLDocManagerImpl() : openTaskName_(kOpenTaskAtom), closeTaskName_(kCloseTaskAtom) {
  try {
    // The callback uses this object through a bare pointer, which is why the destructor removes
    // the responder before anything else.
    cleanupResponder_ = std::make_unique<ns::DirectResponder<>>(
        kCleaningUpAtom, [this](Ptr<ServiceObject>, void*, bool*) { opened_.CleanupDocuments(); });
  } catch (const ServiceObjectException&) {
    // Without the signal service nothing could send the clean-up anyway.
  }
}

BLDocManagerImpl::~BLDocManagerImpl() {
  // First the responder, so that a clean-up signal finds no way into a set that is being emptied.
  cleanupResponder_.reset();
  recentList_ = Ptr<BLRecentDocumentList>();
  opened_.CleanupDocuments();
}

// Registered documents enter the open set with a count of 1; the others belong to the caller
// alone. Either way the first page takes the paper size chosen in the layout options.
Ptr<BLDocument> BLDocManagerImpl::MakeNew(bool registered) {
  const uint32_t id = NextId();
  Ptr<BLDocument> document = registered ? opened_.NewDocument(id) : BLDocument_New(id, false, false);
  if (!document) return document;
  _PDPageRec* page = nullptr;
  document->GetPage(0, &page);
  if (page) {
    const auto measure = PageSize::kPoints;
    const auto paper =
        static_cast<PageSize::PageSizeNameId>(__TypeSettingOptions::Instance()->Layout.PageSize.Value());
    const auto [width, height] = PageSize::GetSize(paper, measure);
    // An id outside the table (or a placeholder row) has no size: the page
    // keeps the template's instead of becoming 0 x 0.
    if (width > 0.0f && height > 0.0f) {
      // Crop and media box get the same rectangle from the origin, so the whole sheet is visible.
      const SLRectF box{0.0f, 0.0f, width, height};
      ZUVI_DOC(PDPageSetCropBox)(page, &box);
      ZUVI_DOC(PDPageSetMediaBox)(page, &box);
    }
    // Given back whether or not the size was applied; the page came from GetPage above.
    ZUVI_DOC(PDPageRelease)(page);
  }
  return document;
}

// Detach passes the reference on to the caller, who must release it. If no document could be made,
// *out is null although the call returns kOk, so test the pointer too.
int32_t BLDocManagerImpl::CreateDocument(BLDocument** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = MakeNew(false).Detach();
  return SOResult::kOk;
}

int32_t BLDocManagerImpl::NewDocument(BLDocument** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = MakeNew(true).Detach();
  return SOResult::kOk;
}

// The short form of OpenDocumentEx: always notifies and registers, has no title or password
// callback, and keeps the request id to itself.
int32_t BLDocManagerImpl::OpenDocument(const _BLDocManagerOpenDocumentCtx* ctx) {
  if (!ctx || !ctx->path) return SOResult::kInvalidArgument;
  uint32_t requestId = 0;
  const _BLDocManagerOpenDocumentExCtx ex{ctx->path,
                                          L"",
                                          BLDocOpen_Notify | BLDocOpen_Register | (ctx->async ? BLDocOpen_Async : 0u),
                                          nullptr,
                                          nullptr,
                                          ctx->document,
                                          &requestId};
  OpenDocumentEx(&ex);
  return SOResult::kOk;
}

int32_t BLDocManagerImpl::OpenDocumentEx(const _BLDocManagerOpenDocumentExCtx* ctx) {
  if (!ctx || !ctx->path || !*ctx->path) return SOResult::kInvalidArgument;
  const uint32_t id = NextId();
  // Written before any work starts, so an asynchronous caller already knows the id that the
  // notifications will carry.
  if (ctx->requestId) *ctx->requestId = id;
  // Path and title are copied because the task may run after ctx is gone. The password data is
  // copied as a bare pointer, so what it points to must live until the open has ended.
  OpenRequest request{id, ctx->path, ctx->title ? ctx->title : L"", ctx->flags, ctx->passwordProc,
                      ctx->passwordProcData};
  if (ctx->flags & BLDocOpen_Async) {
    const auto executer = Executer();
    // A missing executer or task is thrown as an exception here, where CloseDocument returns
    // kFailed.
    if (!executer) NotInitialized("OpenDocumentEx", __LINE__);
    Ptr<Task> task;
    task = TaskImpl::CreateInstance(
        // The task holds the manager: it may outlive the caller's reference.
        [this, self = Ptr<BLDocManager>(this), request](TaskController* tc) {
          (void)self;
          return OpenBody(request, tc) ? kOpenedSomething : kOpenedNothing;
        },
        openTaskName_, static_cast<unsigned long>(id));
    if (!task) NotInitialized("OpenDocumentEx", __LINE__);
    // From here on kOk only says that the task was handed over. The outcome arrives through the
    // notifications and the task's result; ctx->document is not written.
    executer->ExecuteTaskAsync(task.get(), nullptr);
    return SOResult::kOk;
  }
  // Only a synchronous open needs a place for the document. An exception from OpenBody passes
  // through to the caller.
  if (!ctx->document) return SOResult::kInvalidArgument;
  *ctx->document = OpenBody(std::move(request), nullptr).Detach();
  return SOResult::kOk;
}

// The shared body of both ways of opening. The prepare notice goes out before the file is looked
// at and names the path as requested. A file of any other kind than those handled below gives an
// empty result without an exception, which the task reports as kOpenedNothing.
Ptr<BLDocument> BLDocManagerImpl::OpenBody(OpenRequest request, TaskController* tc) {
  Ptr<BLDocument> result;
  if (request.flags & BLDocOpen_Notify)
    Send(kPrepareToOpenAtom, CreateBLDocManagerNotification(request.id, request.path, nullptr, request.flags));
  // Declared outside the try so that the handler sees their latest values: a failed conversion is
  // reported with the source path, a failed load after it with the temporary PDF's path.
  std::wstring path = request.path;
  uint32_t flags = request.flags;
  try {
    const auto dot = path.rfind(L'.');
    // The dot stays in: "report.docx" gives ".docx". A path without a dot, such as "README", is
    // passed whole.
    const std::wstring ext = dot == std::wstring::npos ? path : path.substr(dot);
    const bool convertible = creators_.IsSupportFormat(ext);
    const int kind = FileType::GetFileType(FsPath(path), convertible);
    if (kind == FileType::kPDF || kind == FileType::kNative) {
      result = opened_.OpenDocument(request.id, path, request.title, flags, request.passwordProc,
                                    request.passwordProcData, tc);
    } else if (kind == FileType::kConvertible) {
      const std::wstring target = _ConvertFileToPDF(path, tc);
      std::wstring title = request.title;
      // Without a title of its own the document is named after the source, "report.docx" becoming
      // "report.pdf", rather than after the generated temporary file.
      if (title.empty()) title = conv::PathToWide(FsPath(path).filename().replace_extension(".pdf"));
      // This flag still describes the source. A temporary source is no longer needed once
      // converted; failing to delete it does not stop the open.
      if (flags & BLDocOpen_TempFile) {
        std::error_code ignored;
        fs::remove(FsPath(path), ignored);
      }
      path = target;
      // Now the flag describes the converted PDF, so it must be set after the test above, or the
      // user's own source file would be deleted.
      flags |= BLDocOpen_TempFile;
      result = opened_.OpenDocument(request.id, path, title, flags, request.passwordProc, request.passwordProcData,
                                    tc);
    }
    // Success is announced only for ordinary files. A converted one has gained the temporary flag
    // and is left out, like cloud documents.
    if ((flags & BLDocOpen_Notify) && !(flags & (BLDocOpen_TempFile | BLDocOpen_Cloud)))
      Send(kOpenAtom, CreateBLDocManagerNotification(request.id, path, result.get(), flags));
  } catch (const ServiceObjectException& e) {
    // A failure is announced whatever the flags say, and then thrown on so that the task or the
    // synchronous caller learns of it too.
    if (const auto progress = ProgressOf(tc)) progress->SetProgressState(kFailedState, true);
    Send(kOpenAtom, CreateBLDocManagerNotification(request.id, path, e, flags));
    throw;
  }
  return result;
}

// Returns the path of the new temporary PDF. It is not deleted here; OpenBody marks it as
// temporary when loading it.
std::wstring BLDocManagerImpl::_ConvertFileToPDF(const std::wstring& path, TaskController* tc) {
  if (const auto progress = ProgressOf(tc)) {
    progress->SetProgressState(kConvertOff, false);
    progress->SetProgressState(kConvertOn, true);
    progress->SetProgressText(ReplaceArg(localization::Translate(L"Converting file: %1% ..."), path).c_str());
  }
  const std::wstring target = PathHelper::GenerateTempFilePath(L".pdf");
  creators_.Convert(path, target, tc);
  return target;
}

int32_t BLDocManagerImpl::CloseDocument(bool async, BLDocument* document) {
  if (!document) return SOResult::kInvalidArgument;
  // Read up front, since it serves the notices and the task alike.
  const uint32_t id = BLDocument_GetID(document);
  if (!async) {
    CloseBody(document, id);
    return SOResult::kOk;
  }
  const auto executer = Executer();
  if (!executer) return SOResult::kFailed;
  Ptr<Task> task;
  task = TaskImpl::CreateInstance(
      [this, self = Ptr<BLDocManager>(this), doc = Ptr<BLDocument>(document), id](TaskController*) {
        (void)self;
        CloseBody(doc.get(), id);
        return 0;
      },
      closeTaskName_, static_cast<unsigned long>(id));
  if (!task) return SOResult::kFailed;
  executer->ExecuteTaskAsync(task.get(), nullptr);
  return SOResult::kOk;
}

void BLDocManagerImpl::CloseBody(BLDocument* document, uint32_t id) {
  // The set may drop its reference in the middle of this method; this one keeps the document alive
  // until the closing notice has been sent.
  const Ptr<BLDocument> keep(document);
  Send(kPrepareToCloseAtom, CreateBLDocManagerNotification(id, PathOf(document), document, 0));
  CommandsStack* raw = nullptr;
  document->GetCommandStack(&raw);
  // Cleared after the prepare notice, so listeners of that notice still find the commands in
  // place.
  if (const auto stack = Ptr<CommandsStack>::Attach(raw)) stack->Clear();
  // A document that was never in the set, such as one from CreateDocument, gets the prepare notice
  // but no closing one.
  if (opened_.CloseDocument(document))
    Send(kCloseAtom, CreateBLDocManagerNotification(id, PathOf(document), document, 0));
}

// Once the list exists, a further call returns kFailed. A failed creation still returns kOk and
// leaves the list empty, which GetRecentDocumentList then answers with kFailed.
int32_t BLDocManagerImpl::InitRecentDocumentList() {
  if (recentList_) return SOResult::kFailed;
  try {
    recentList_ = CreateRecentDocumentList();
  } catch (const ServiceObjectException&) {
    // A later call tries again.
  }
  return SOResult::kOk;
}

int32_t BLDocManagerImpl::GetRecentDocumentList(BLRecentDocumentList** out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!recentList_) return SOResult::kFailed;
  *out = Ptr<BLRecentDocumentList>(recentList_).Detach();
  return SOResult::kOk;
}

int32_t BLDocManagerImpl::GetOpenFilters(uint32_t, wchar_t*, uint32_t, uint32_t*) { return SOResult::kNotPresent; }

// Joins the patterns with semicolons, native ones first: a creator pattern "*.docx" gives
// "*.pdf;*.wwf;*.docx". The length has no terminator and is set even when the buffer is too small,
// so a null buffer with capacity 0 asks for the size.
int32_t BLDocManagerImpl::GetOpenFormats(uint32_t flags, wchar_t* buffer, uint32_t capacity, uint32_t* length) {
  if (!length) return SOResult::kInvalidArgument;
  if (!buffer && capacity != 0) return SOResult::kInvalidArgument;
  std::wstring result;
  if (!(flags & BLOpenFormats_NoCreators)) result = creators_.GetFormats((flags & BLOpenFormats_CreatorOption) != 0);
  if (!(flags & BLOpenFormats_NoNative)) {
    std::wstring s = kNativePatterns;
    if (!result.empty()) s += L";" + result;
    result = s;
  }
  *length = static_cast<uint32_t>(result.size());
  if (result.size() > capacity) return kBufferTooSmall;
  std::copy(result.begin(), result.end(), buffer);
  return SOResult::kOk;
}

int32_t BLDocManagerImpl::RegisterPDFCreatorFactory(BLPDFCreatorFactory* factory) {
  if (!factory) return SOResult::kInvalidArgument;
  creators_.AddFactory(factory);
  return SOResult::kOk;
}

int32_t BLDocManagerImpl::UnregisterPDFCreatorFactory(BLPDFCreatorFactory* factory) {
  if (!factory) return SOResult::kInvalidArgument;
  creators_.RemoveFactory(factory);
  return SOResult::kOk;
}

int32_t BLDocManagerImpl::IsSupportedFormat(const wchar_t* format, bool* supported) {
  if (!format || !supported) return SOResult::kInvalidArgument;
  *supported = creators_.IsSupportFormat(format);
  return SOResult::kOk;
}

int32_t BLDocManagerImpl::IncreaseNewDocsIndex() {
  BLDocument_IncreaseNewDocsIndex();
  return SOResult::kOk;
}

int32_t BLDocManagerImpl::GetNewDocsIndex(uint32_t* index) {
  if (!index) return SOResult::kInvalidArgument;
  *index = BLDocument_GetNewDocsIndex();
  return SOResult::kOk;
}

}  // namespace model_logic
