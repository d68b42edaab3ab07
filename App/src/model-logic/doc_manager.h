// The document manager: the one entry point for opening, converting,
// creating and closing documents, and the set of open documents.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Document.h"
#include "PDFCreators.h"
#include "bl/DocManager.h"
#include "signal-service/Notifications.h"
#include "task/TaskController.h"

namespace model_logic {

// The result of an open task: the document, held while the holder lives.
class OpenDocumentTaskResultHolder : public SOImpl::CppResultHolderBase<OpenDocumentTaskResultHolder> {
 public:
  explicit OpenDocumentTaskResultHolder(BLDocument* document) : document_(document) {}
  // Writes the document pointer without a reference of its own.
  int32_t GetResult(void* out);

 private:
  Ptr<BLDocument> document_;
};

// The registered documents, by id. Its methods may be called from several threads; each one takes
// the lock itself where it touches the entries.
class OpenedDocuments {
 public:
  struct _DocEntry {
    uint32_t id;
    Ptr<BLDocument> document;
    // Opens not yet closed. It is at least 1 while the entry stands, as the close that brings it
    // to 0 erases the entry.
    uint32_t openCount;
  };

  Ptr<BLDocument> OpenDocument(uint32_t id, const std::wstring& path, const std::wstring& title, uint32_t flags,
                               PDPasswordProc passwordProc, void* passwordProcData, TaskController* tc);
  Ptr<BLDocument> NewDocument(uint32_t id);
  bool CloseDocument(BLDocument* document);
  void CleanupDocuments();

  // What the set holds: ids with their open counts.
  std::map<uint32_t, uint32_t> Snapshot() const;

 private:
  // Does more than look: a match also raises the entry's count and sets the task's result.
  bool _CheckExists(const std::wstring& path, TaskController* tc, Ptr<BLDocument>* out);
  void Add(uint32_t id, BLDocument* document);

  std::map<uint32_t, _DocEntry> entries_;
  // Recursive, so that a thread already inside the set can enter it again without blocking itself;
  // mutable for the const Snapshot.
  mutable std::recursive_mutex lock_;
};

class BLDocManagerImpl : public SOImpl::CppBLDocManagerBase<BLDocManagerImpl> {
 public:
  BLDocManagerImpl();
  ~BLDocManagerImpl();

  int32_t CreateDocument(BLDocument** out);
  int32_t NewDocument(BLDocument** out);
  int32_t OpenDocument(const _BLDocManagerOpenDocumentCtx* ctx);
  int32_t OpenDocumentEx(const _BLDocManagerOpenDocumentExCtx* ctx);
  int32_t CloseDocument(bool async, BLDocument* document);
  int32_t InitRecentDocumentList();
  int32_t GetRecentDocumentList(BLRecentDocumentList** out);
  int32_t GetOpenFilters(uint32_t flags, wchar_t* buffer, uint32_t capacity, uint32_t* length);
  int32_t GetOpenFormats(uint32_t flags, wchar_t* buffer, uint32_t capacity, uint32_t* length);
  int32_t RegisterPDFCreatorFactory(BLPDFCreatorFactory* factory);
  int32_t UnregisterPDFCreatorFactory(BLPDFCreatorFactory* factory);
  int32_t IsSupportedFormat(const wchar_t* format, bool* supported);
  int32_t IncreaseNewDocsIndex();
  int32_t GetNewDocsIndex(uint32_t* index);

  const OpenedDocuments& Opened() const { return opened_; }

 private:
  // One open request with strings of its own, so it can travel into a task. The password data is
  // only borrowed.
  struct OpenRequest {
    uint32_t id;
    std::wstring path;
    std::wstring title;
    uint32_t flags;
    PDPasswordProc passwordProc;
    void* passwordProcData;
  };
  // Runs in the caller's thread with a null controller, or in a task with that task's controller.
  Ptr<BLDocument> OpenBody(OpenRequest request, TaskController* tc);
  void CloseBody(BLDocument* document, uint32_t id);
  std::wstring _ConvertFileToPDF(const std::wstring& path, TaskController* tc);
  Ptr<BLDocument> MakeNew(bool registered);
  // Ids start at 1. The counter is atomic, so simultaneous requests get different ids; opens and
  // new documents draw from the same sequence, and a failed request uses up its id.
  uint32_t NextId() { return ++requestCounter_; }

  uint32_t openTaskName_;
  uint32_t closeTaskName_;
  PDFCreators creators_;
  OpenedDocuments opened_;
  // Empty until InitRecentDocumentList succeeds.
  Ptr<BLRecentDocumentList> recentList_;
  std::atomic<uint32_t> requestCounter_{0};
  // Declared last and so destroyed first: its callback uses opened_, which must outlive it.
  std::unique_ptr<ns::DirectResponder<>> cleanupResponder_;
};

}  // namespace model_logic
