// A small BLDocument over a real document of the document model, for the
// view tests until the document object exists: its pages, its render
// context and its optional-content configuration come from the real
// tables; its events fire when a test says so. The rest answers 1.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "DrawingTestSupport.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLDocument.h"
#include "support/ScriptServices.h"
#include "pdview/PageRenderService.h"

namespace dt {

#define ORLO_TEST_DOC_ABSENT(Name, ...) \
  int32_t Name(__VA_ARGS__) { return 1; }

class TestDocument : public SOImpl::CppBLDocumentBase<TestDocument> {
 public:
  // Opens the file; ok() tells whether it opened.
  explicit TestDocument(const std::filesystem::path& path) {
    if (!Library::The().started) return;
    const std::wstring wide = path.wstring();
    const _PDDocOpenParamsRec params{sizeof params, nullptr, wide.c_str(), nullptr, nullptr, nullptr, nullptr};
    if (DocFn<PDDocOpen_Proc>(PDDocOpen_Slot)(&params, &doc_) != 0) doc_ = nullptr;
    auto pages = SP::GetServiceAs<PageRenderService>("PageRenderService");
    if (pages) {
      PageRenderContext* context = nullptr;
      pages->CreateRenderContext(&context);
      context_ = Ptr<PageRenderContext>::Attach(context);
    }
  }
  ~TestDocument() {
    context_.reset();
    if (doc_) DocFn<PDDocClose_Proc>(PDDocClose_Slot)(doc_);
  }

  // Writes the text to a new file of the test library's folder and opens it.
  static Ptr<TestDocument> FromText(const std::string& pdfText) {
    static int serial = 0;
    const auto path = Library::The().work / ("view-doc-" + std::to_string(++serial) + ".pdf");
    std::ofstream(path, std::ios::binary) << pdfText;
    return Open(path);
  }
  static Ptr<TestDocument> Open(const std::filesystem::path& path) {
    auto made = CreateInstance(path);
    return Ptr<TestDocument>::Attach(static_cast<TestDocument*>(static_cast<BLDocument*>(made.Detach())));
  }

  bool ok() const { return doc_ && context_; }
  _PDDocRec* doc() const { return doc_; }

  // Answers this many pages, the file's pages over and over, so that a long
  // document needs no long file.
  void RepeatPagesTo(unsigned count) { repeatedCount_ = count; }
  // The index of the latest page asked for: a page view made right after
  // is that page's (repeated pages share one page record).
  unsigned LastPageAsked() const { return lastPageAsked_; }

  int32_t GetNumPages(unsigned* n) {
    if (!n) return 3;
    if (repeatedCount_) {
      *n = *repeatedCount_;
      return 0;
    }
    int32_t count = 0;
    const int32_t rc = DocFn<PDDocGetNumPages_Proc>(PDDocGetNumPages_Slot)(doc_, &count);
    *n = rc == 0 && count > 0 ? static_cast<unsigned>(count) : 0;
    return rc;
  }
  int32_t GetPage(unsigned index, _PDPageRec** page) {
    if (!page) return 3;
    lastPageAsked_ = index;
    if (repeatedCount_) {
      int32_t real = 0;
      if (index >= *repeatedCount_ || DocFn<PDDocGetNumPages_Proc>(PDDocGetNumPages_Slot)(doc_, &real) != 0 || real <= 0)
        return 2;
      index %= static_cast<unsigned>(real);
    }
    return DocFn<PDDocAcquirePage_Proc>(PDDocAcquirePage_Slot)(doc_, static_cast<int32_t>(index), page);
  }
  int32_t GetRenderSharedData(PageRenderContext** out) {
    if (!out) return 3;
    if (!context_) return 2;
    *out = Ptr<PageRenderContext>(context_).Detach();
    return 0;
  }
  int32_t GetPDDoc(_PDDocRec** out) {
    if (!out) return 3;
    *out = doc_;
    return 0;
  }
  int32_t GetOCConfig(_PDOCConfigRec** out) {
    if (!out) return 3;
    return DocFn<PDDocGetOCConfig_Proc>(PDDocGetOCConfig_Slot)(doc_, out);
  }
  int32_t NotifyPageContentChanged(unsigned page, const SLRectF* rects, unsigned long count) {
    SO_FIRE_EVENT(BLDocument, OnPageContentChanged, page, rects, count);
    return 0;
  }

  // The events, fired by the test.
  void FirePageLoaded(unsigned page) { SO_FIRE_EVENT(BLDocument, OnPageLoaded, page); }
  void FirePagesChanged(PDPageOperation op, const _PDPageRange* range) {
    SO_FIRE_EVENT(BLDocument, OnPagesChanged, op, range);
  }
  void FireOCConfigChanged() { SO_FIRE_EVENT(BLDocument, OnOCConfigChanged); }
  void FireUndoRedo(bool redo) { SO_FIRE_EVENT(BLDocument, OnUndoRedo, redo); }
  void FireAnnotChanged(PDAnnotOperation op, unsigned page, _PDAnnotRec* annot) {
    SO_FIRE_EVENT(BLDocument, OnAnnotChanged, op, page, annot);
  }

  // Only the permission to copy content (3, 6), from the file's security
  // permissions as the document object reads them; other requests answer 1.
  int32_t RequestPermissions(BLPermReqObj object, BLPermReqOp operation, bool* out) {
    constexpr BLPermReqObj kContent = 3;
    constexpr BLPermReqOp kCopy = 6;
    constexpr uint32_t kCopyBit = 0x10;
    if (!out) return 3;
    *out = false;
    if (object != kContent || operation != kCopy || !doc_) return 1;
    int32_t r = DocFn<PDDocAuthorize_Proc>(PDDocAuthorize_Slot)(doc_, L"", 0);
    if (r == PDResultOK) {
      *out = true;
      return 0;
    }
    if (r != PDResultAccessDenied) return r;
    int32_t permissions = 0;
    r = DocFn<PDDocGetSecurityPermissions_Proc>(PDDocGetSecurityPermissions_Slot)(doc_, &permissions);
    if (r != PDResultOK) return r;
    *out = (uint32_t(permissions) & kCopyBit) != 0;
    return 0;
  }
  ORLO_TEST_DOC_ABSENT(Save, const _PDDocSaveParamsRec*)
  ORLO_TEST_DOC_ABSENT(PurgeCaches)
  ORLO_TEST_DOC_ABSENT(GetTitle, const wchar_t**)
  // The engine a test gives the document; none by default.
  int32_t GetSearchEngine(BLSearchEngine** out) {
    if (!out) return 3;
    if (!searchEngine) return 1;
    *out = Ptr<BLSearchEngine>(searchEngine).Detach();
    return 0;
  }
  Ptr<BLSearchEngine> searchEngine;
  ORLO_TEST_DOC_ABSENT(GetVersion, PDVersion*)
  ORLO_TEST_DOC_ABSENT(GetInfo, PDDocInfo*)
  ORLO_TEST_DOC_ABSENT(GetFilePath, const wchar_t**)
  ORLO_TEST_DOC_ABSENT(GetFileSize, uint64_t*)
  ORLO_TEST_DOC_ABSENT(CreatePage, unsigned, const SLRectF*, _PDPageRec**)
  ORLO_TEST_DOC_ABSENT(CreatePages, unsigned, unsigned, const SLRectF*)
  ORLO_TEST_DOC_ABSENT(DeletePages, const _PDPageRange*, const _SLProgressMonitorRec*, void*)
  ORLO_TEST_DOC_ABSENT(InsertPages, unsigned, _PDDocRec*, const _PDPageRange*, const _SLProgressMonitorRec*, void*)
  ORLO_TEST_DOC_ABSENT(GetCommandStack, CommandsStack**)
  ORLO_TEST_DOC_ABSENT(Do, uint32_t, void*, ResultHolder**)
  ORLO_TEST_DOC_ABSENT(DoAsync, uint32_t, void*, Future**)
  ORLO_TEST_DOC_ABSENT(DoAsyncEx, uint32_t, void*, CompletionHandler*, Future**)
  ORLO_TEST_DOC_ABSENT(BeginCommandTransaction)
  ORLO_TEST_DOC_ABSENT(EndCommandTransaction)
  ORLO_TEST_DOC_ABSENT(Undo)
  ORLO_TEST_DOC_ABSENT(Redo)
  ORLO_TEST_DOC_ABSENT(ExecuteTask, uint32_t, void*, ResultHolder**)
  ORLO_TEST_DOC_ABSENT(ExecuteTaskAsync, uint32_t, void*, Future**)
  ORLO_TEST_DOC_ABSENT(ExecuteTaskAsyncWithCompletionHandler, uint32_t, void*, CompletionHandler*, Future**)
  ORLO_TEST_DOC_ABSENT(Execute, Task*)
  ORLO_TEST_DOC_ABSENT(ExecuteAsync, Task*, Future**)
  ORLO_TEST_DOC_ABSENT(ExecuteAsyncEx, Task*, CompletionHandler*, Future**)
  ORLO_TEST_DOC_ABSENT(SuspendPageContentNotifications)
  ORLO_TEST_DOC_ABSENT(ResumePageContentNotifications)
  ORLO_TEST_DOC_ABSENT(GetFontHost, BLFontHost**)
  ORLO_TEST_DOC_ABSENT(SetModified, bool)
  ORLO_TEST_DOC_ABSENT(IsModified, bool*)
  ORLO_TEST_DOC_ABSENT(IsCloud, bool*)
  ORLO_TEST_DOC_ABSENT(IsTempFile, bool*)
  ORLO_TEST_DOC_ABSENT(CreateImageXObjectElement, GBitmap*, _PDEElementRec**)
  // Answers 1 until a test gives a locked state.
  int32_t GetLockedState(unsigned* out) {
    if (!lockedState) return 1;
    if (!out) return 3;
    *out = *lockedState;
    return 0;
  }
  std::optional<unsigned> lockedState;
  ORLO_TEST_DOC_ABSENT(LockDocument, unsigned)
  ORLO_TEST_DOC_ABSENT(UnlockDocument, unsigned)
  ORLO_TEST_DOC_ABSENT(GetCommandsStackSize, unsigned*, unsigned*)
  ORLO_TEST_DOC_ABSENT(GetPassword, const wchar_t**)
  ORLO_TEST_DOC_ABSENT(NotifyAnnotChanged, PDAnnotOperation, unsigned, _PDAnnotRec*)
  ORLO_TEST_DOC_ABSENT(VerifySignature, _AFPDFieldRec*, SigningLogicTrustInfo**)
  ORLO_TEST_DOC_ABSENT(NotifyDocumentSigned, _AFPDFieldRec*, bool)
  ORLO_TEST_DOC_ABSENT(IsDocumentSigned, bool*)
  // The script context a test gave, or none.
  int32_t GetJavaScriptContext(JSContext** out) {
    if (!out) return 3;
    *out = Ptr<JSContext>(script_).Detach();
    return 0;
  }
  void SetScriptContext(Ptr<JSContext> context) { script_ = std::move(context); }

 private:
  _PDDocRec* doc_ = nullptr;
  Ptr<PageRenderContext> context_;
  Ptr<JSContext> script_;
  std::optional<unsigned> repeatedCount_;
  unsigned lastPageAsked_ = 0xFFFFFFFFu;
};

#undef ORLO_TEST_DOC_ABSENT

}  // namespace dt
