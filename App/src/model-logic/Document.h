// The logic layer's object for one open document: the document model's
// handle and everything that lives as long as it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZUVI/TableClient.h"
#include "bl/BLDocument.h"
#include "bl/FontHost.h"
#include "bl/detail/Document.h"
#include "commands-manager/CommandsStack.h"
#include "pdview/PageRenderService.h"
#include "support/ScriptServices.h"

namespace model_logic {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// Texts handed out by pointer: a new value goes into a new string and the
// pointer to it is swapped, so a pointer handed out earlier stays readable
// (with the old value) until the document ends. Secret texts are wiped then.
class StableText {
 public:
  explicit StableText(bool secret = false);
  ~StableText();
  StableText(const StableText&) = delete;
  StableText& operator=(const StableText&) = delete;

  void Set(const std::wstring& value);
  const wchar_t* c_str() const { return current_.load(std::memory_order_acquire)->c_str(); }
  std::wstring Get() const { return *current_.load(std::memory_order_acquire); }

 private:
  bool secret_;
  std::mutex lock_;
  std::vector<std::unique_ptr<std::wstring>> values_;
  std::atomic<const std::wstring*> current_;
};

class BLDocumentImpl : public SOImpl::CppBLDocumentBase<BLDocumentImpl> {
 public:
  // The opening constructor.
  BLDocumentImpl(const BLDocumentOpenCtx& ctx, PDPasswordProc passwordProc, void* passwordData,
                 const _SLProgressMonitorRec* monitor, void* monitorData);
  // A new, empty document in a temporary file.
  BLDocumentImpl(uint32_t id, bool numberedTitle, bool trackModified);
  ~BLDocumentImpl();

  int32_t RequestPermissions(BLPermReqObj object, BLPermReqOp operation, bool* permitted);
  int32_t Save(const _PDDocSaveParamsRec* params);
  int32_t GetNumPages(unsigned* count);
  int32_t GetPage(unsigned index, _PDPageRec** page);
  int32_t PurgeCaches();
  int32_t GetRenderSharedData(PageRenderContext** context);
  int32_t GetTitle(const wchar_t** title);
  int32_t GetSearchEngine(BLSearchEngine** engine);
  int32_t GetVersion(PDVersion* version);
  int32_t GetInfo(PDDocInfo* info);
  int32_t GetFilePath(const wchar_t** path);
  int32_t GetFileSize(uint64_t* size);
  int32_t GetPDDoc(_PDDocRec** doc);
  int32_t CreatePage(unsigned index, const SLRectF* rect, _PDPageRec** page);
  int32_t CreatePages(unsigned index, unsigned count, const SLRectF* rect);
  int32_t DeletePages(const _PDPageRange* range, const _SLProgressMonitorRec* monitor, void* data);
  int32_t InsertPages(unsigned index, _PDDocRec* source, const _PDPageRange* range, const _SLProgressMonitorRec* monitor,
                      void* data);
  int32_t GetCommandStack(CommandsStack** stack);
  int32_t Do(uint32_t atom, void* params, ResultHolder** result);
  int32_t DoAsync(uint32_t atom, void* params, Future** future);
  int32_t DoAsyncEx(uint32_t atom, void* params, CompletionHandler* handler, Future** future);
  int32_t BeginCommandTransaction();
  int32_t EndCommandTransaction();
  int32_t Undo();
  int32_t Redo();
  int32_t ExecuteTask(uint32_t atom, void* params, ResultHolder** result);
  int32_t ExecuteTaskAsync(uint32_t atom, void* params, Future** future);
  int32_t ExecuteTaskAsyncWithCompletionHandler(uint32_t atom, void* params, CompletionHandler* handler,
                                                Future** future);
  int32_t Execute(Task* task);
  int32_t ExecuteAsync(Task* task, Future** future);
  int32_t ExecuteAsyncEx(Task* task, CompletionHandler* handler, Future** future);
  int32_t SuspendPageContentNotifications();
  int32_t ResumePageContentNotifications();
  int32_t NotifyPageContentChanged(unsigned page, const SLRectF* rects, unsigned long count);
  int32_t GetFontHost(BLFontHost** host);
  int32_t SetModified(bool modified);
  int32_t IsModified(bool* modified);
  int32_t IsCloud(bool* cloud);
  int32_t IsTempFile(bool* temp);
  int32_t CreateImageXObjectElement(GBitmap* bitmap, _PDEElementRec** element);
  int32_t GetLockedState(unsigned* state);
  int32_t LockDocument(unsigned flags);
  int32_t UnlockDocument(unsigned flags);
  int32_t GetCommandsStackSize(unsigned* undo, unsigned* redo);
  int32_t GetPassword(const wchar_t** password);
  int32_t GetOCConfig(_PDOCConfigRec** config);
  int32_t NotifyAnnotChanged(PDAnnotOperation operation, unsigned page, _PDAnnotRec* annot);
  int32_t VerifySignature(_AFPDFieldRec* field, SigningLogicTrustInfo** info);
  int32_t NotifyDocumentSigned(_AFPDFieldRec* field, bool isSigned);
  int32_t IsDocumentSigned(bool* isSigned);
  int32_t GetJavaScriptContext(JSContext** context);

  uint32_t id() const { return id_; }
  // The password callback given to the document model when the opener gave none.
  static int DocAuth(void* data, const wchar_t** password);
  // The opener's password callback, its answer kept as the password.
  static int CallerAuth(void* data, const wchar_t** password);

  static uint32_t GetNewDocsIndex() { return newDocsIndex_.load(); }
  static void IncreaseNewDocsIndex() { ++newDocsIndex_; }

 private:
  class GarbageCollector;
  class ScopedPageContentSuspension;

  void Init();
  void Teardown();
  void ForgetScripts() noexcept;
  void SubscribeEvents();
  void UnsubscribeEvents();
  void SubscribeExecuteNotificationEvents();
  void OnCommandsStackChanged(unsigned undo, unsigned redo);
  void SetModifiedFlag(bool modified);
  void InitJavaScript();
  int AuthProc(const wchar_t** password);
  void RemoveTempFile(const std::wstring& path);
  std::wstring GenerateTitle(bool numbered);
  std::wstring GetDocumentPath();
  unsigned LockState() const;
  void FireLockState();

  static void PageLoadedCb(uint32_t page, void* self);
  static void PagesChangedCb(int32_t operation, const _PDPageRange* pages, void* self);
  static void PageContentChangedCb(uint32_t page, const SLRectF* rects, uint32_t count, void* self);
  static void AttachmentChangedCb(const wchar_t* name, int32_t operation, void* self);
  static void OCConfigChangedCb(void* self);
  static void AnnotChangedCb(int32_t operation, uint32_t page, _PDAnnotRec* annot, void* self);

  uint32_t id_ = 0;
  StableText path_;
  StableText title_;
  _PDDocRec* pdDoc_ = nullptr;
  Ptr<ServiceObject> fileStorage_;
  std::string storageKey_;
  bool isCloud_ = false;
  std::atomic<bool> isTempFile_{false};
  std::atomic<bool> trackModified_{false};
  StableText password_{true};
  PDPasswordProc callerPasswordProc_ = nullptr;
  void* callerPasswordData_ = nullptr;
  Ptr<PageRenderContext> renderContext_;
  // Made on first request; stopped before the document closes.
  std::mutex searchEngineMutex_;
  Ptr<BLSearchEngine> searchEngine_;
  Ptr<CommandsStack> commandsStack_;
  Ptr<BLFontHost> fontHost_;
  SOEvent::Subscriptions subscriptions_;
  bool callbacksAttached_ = false;
  // Pages loaded since the last purge; counted by the loaded callback,
  // which may outlive the purge thread by a moment.
  std::atomic<uint32_t> loadsSincePurge_{0};
  std::shared_ptr<GarbageCollector> garbageCollector_;
  mutable std::mutex lockCountLock_;
  uint32_t flag2LockCount_ = 0;
  uint32_t writeLockCount_ = 0;
  // The depth and the collected rectangles are shared by the thread that
  // holds a suspension and task threads that report: one lock, never held
  // while the model is told.
  std::mutex contentLock_;
  int32_t contentNotifySuspendCount_ = 0;
  std::map<uint32_t, std::vector<SLRectF>> pendingContentRects_;
  Ptr<JSContext> jsContext_;

  static std::atomic<uint32_t> newDocsIndex_;
};

// The factory functions of the module; every failure leaves as the
// constructor's ServiceObjectException.
Ptr<BLDocument> BLDocument_Open(const BLDocumentOpenCtx& ctx, PDPasswordProc passwordProc, void* passwordData,
                                const _SLProgressMonitorRec* monitor, void* monitorData);
Ptr<BLDocument> BLDocument_New(uint32_t id, bool numberedTitle, bool trackModified);
uint32_t BLDocument_GetID(BLDocument* document);
uint32_t BLDocument_GetNewDocsIndex();
void BLDocument_IncreaseNewDocsIndex();

// The login name that new documents name as their author, read once.
const std::wstring& CurrentUserName();

// Seams for tests: they replace what the document looks up elsewhere.
namespace testing {
// The folder that holds "Common.js"; empty: the core resources' "Scripts".
void SetScriptsFolder(const std::wstring& folder);
// Replaces the lookup of the default file system; null restores it.
void SetFileSystemLookup(std::function<Ptr<ServiceObject>()> lookup);
// Called by a cache-purging thread after each purge.
void SetPurgeObserver(std::function<void(_PDDocRec*)> observer);
}  // namespace testing

}  // namespace model_logic
