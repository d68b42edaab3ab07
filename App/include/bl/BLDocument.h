// A document of the logic layer: every operation and event at its fixed
// position.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "ZUVI/PDViewTypes.h"
#include "service-common/so_declare.h"
#include "support-proxy/SL/GeometryTypes.h"
#include "support-proxy/SL/ProgressMonitorRec.h"

struct PageRenderContext;
struct JSContext;
struct BLSearchEngine;
struct SigningLogicTrustInfo;
struct CommandsStack;
struct ResultHolder;
struct Future;
struct CompletionHandler;
struct Task;
struct BLFontHost;
struct GBitmap;
struct PDVersion;

// Permission requests: the kind of object (1 to 7) and the operation on it
// (1 to 12).
typedef int32_t BLPermReqObj;
typedef int32_t BLPermReqOp;
// The kind of change of an embedded file.
typedef int32_t PDAttachmentOperation;

SO_INTERFACE_BEGIN(BLDocument)
SO_METHOD(0, RequestPermissions, (BLPermReqObj, BLPermReqOp, bool*))
SO_METHOD(1, Save, (const _PDDocSaveParamsRec*))
SO_METHOD(2, GetNumPages, (unsigned*))
// A new page reference for the caller.
SO_METHOD(3, GetPage, (unsigned, _PDPageRec**))
SO_METHOD(4, PurgeCaches, ())
// The document's render context, with a new reference.
SO_METHOD(5, GetRenderSharedData, (PageRenderContext**))
SO_METHOD(6, GetTitle, (const wchar_t**))
SO_METHOD(7, GetSearchEngine, (BLSearchEngine**))
SO_METHOD(8, GetVersion, (PDVersion*))
SO_METHOD(9, GetInfo, (PDDocInfo*))
SO_METHOD(10, GetFilePath, (const wchar_t**))
SO_METHOD(11, GetFileSize, (uint64_t*))
SO_METHOD(12, GetPDDoc, (_PDDocRec**))
SO_METHOD(13, CreatePage, (unsigned, const SLRectF*, _PDPageRec**))
SO_METHOD(14, CreatePages, (unsigned, unsigned, const SLRectF*))
SO_METHOD(15, DeletePages, (const _PDPageRange*, const _SLProgressMonitorRec*, void*))
SO_METHOD(16, InsertPages, (unsigned, _PDDocRec*, const _PDPageRange*, const _SLProgressMonitorRec*, void*))
SO_METHOD(17, GetCommandStack, (CommandsStack**))
SO_METHOD(18, Do, (uint32_t, void*, ResultHolder**))
SO_METHOD(19, DoAsync, (uint32_t, void*, Future**))
SO_METHOD(20, DoAsyncEx, (uint32_t, void*, CompletionHandler*, Future**))
SO_METHOD(21, BeginCommandTransaction, ())
SO_METHOD(22, EndCommandTransaction, ())
SO_METHOD(23, Undo, ())
SO_METHOD(24, Redo, ())
SO_EVENT(25, OnUndoRedo, (bool))
SO_METHOD(26, ExecuteTask, (uint32_t, void*, ResultHolder**))
SO_METHOD(27, ExecuteTaskAsync, (uint32_t, void*, Future**))
SO_METHOD(28, ExecuteTaskAsyncWithCompletionHandler, (uint32_t, void*, CompletionHandler*, Future**))
SO_METHOD(29, Execute, (Task*))
SO_METHOD(30, ExecuteAsync, (Task*, Future**))
SO_METHOD(31, ExecuteAsyncEx, (Task*, CompletionHandler*, Future**))
SO_EVENT(32, OnPageLoaded, (unsigned))
SO_EVENT(33, OnPagesChanged, (PDPageOperation, const _PDPageRange*))
SO_METHOD(34, SuspendPageContentNotifications, ())
SO_METHOD(35, ResumePageContentNotifications, ())
SO_METHOD(36, NotifyPageContentChanged, (unsigned, const SLRectF*, unsigned long))
SO_EVENT(37, OnPageContentChanged, (unsigned, const SLRectF*, unsigned long))
SO_METHOD(38, GetFontHost, (BLFontHost**))
SO_METHOD(39, SetModified, (bool))
SO_METHOD(40, IsModified, (bool*))
SO_METHOD(41, IsCloud, (bool*))
SO_METHOD(42, IsTempFile, (bool*))
SO_EVENT(43, OnModifiedStateChanged, (bool))
SO_EVENT(44, OnPathChanged, (const wchar_t*))
SO_METHOD(45, CreateImageXObjectElement, (GBitmap*, _PDEElementRec**))
SO_METHOD(46, GetLockedState, (unsigned*))
SO_METHOD(47, LockDocument, (unsigned))
SO_METHOD(48, UnlockDocument, (unsigned))
SO_EVENT(49, OnLockedStateChanged, (unsigned))
SO_METHOD(50, GetCommandsStackSize, (unsigned*, unsigned*))
SO_EVENT(51, OnCommandsStackChanged, (unsigned, unsigned))
SO_METHOD(52, GetPassword, (const wchar_t**))
SO_METHOD(53, GetOCConfig, (_PDOCConfigRec**))
SO_EVENT(54, OnOCConfigChanged, ())
SO_EVENT(55, OnAttachmentChanged, (const wchar_t*, PDAttachmentOperation))
SO_METHOD(56, NotifyAnnotChanged, (PDAnnotOperation, unsigned, _PDAnnotRec*))
SO_EVENT(57, OnAnnotChanged, (PDAnnotOperation, unsigned, _PDAnnotRec*))
SO_METHOD(58, VerifySignature, (_AFPDFieldRec*, SigningLogicTrustInfo**))
SO_METHOD(59, NotifyDocumentSigned, (_AFPDFieldRec*, bool))
SO_EVENT(60, OnDocumentSigned, (_AFPDFieldRec*, bool))
SO_METHOD(61, IsDocumentSigned, (bool*))
SO_METHOD(62, GetJavaScriptContext, (JSContext**))
SO_INTERFACE_END(BLDocument)

SO_CHECK_METHOD_POSITION(BLDocument, RequestPermissions, 0);
SO_CHECK_METHOD_POSITION(BLDocument, GetNumPages, 2);
SO_CHECK_METHOD_POSITION(BLDocument, GetPage, 3);
SO_CHECK_METHOD_POSITION(BLDocument, GetRenderSharedData, 5);
SO_CHECK_METHOD_POSITION(BLDocument, GetPDDoc, 12);
SO_CHECK_METHOD_POSITION(BLDocument, GetCommandStack, 17);
SO_CHECK_METHOD_POSITION(BLDocument, Undo, 23);
SO_CHECK_METHOD_POSITION(BLDocument, Redo, 24);
SO_CHECK_EVENT_POSITION(BLDocument, OnUndoRedo, 25);
SO_CHECK_METHOD_POSITION(BLDocument, ExecuteTask, 28);
SO_CHECK_METHOD_POSITION(BLDocument, ExecuteAsyncEx, 33);
SO_CHECK_EVENT_POSITION(BLDocument, OnPageLoaded, 34);
SO_CHECK_EVENT_POSITION(BLDocument, OnPagesChanged, 37);
SO_CHECK_METHOD_POSITION(BLDocument, SuspendPageContentNotifications, 40);
SO_CHECK_METHOD_POSITION(BLDocument, NotifyPageContentChanged, 42);
SO_CHECK_EVENT_POSITION(BLDocument, OnPageContentChanged, 43);
SO_CHECK_METHOD_POSITION(BLDocument, GetFontHost, 46);
SO_CHECK_METHOD_POSITION(BLDocument, IsTempFile, 50);
SO_CHECK_EVENT_POSITION(BLDocument, OnModifiedStateChanged, 51);
SO_CHECK_EVENT_POSITION(BLDocument, OnPathChanged, 54);
SO_CHECK_METHOD_POSITION(BLDocument, CreateImageXObjectElement, 57);
SO_CHECK_METHOD_POSITION(BLDocument, GetLockedState, 58);
SO_CHECK_METHOD_POSITION(BLDocument, UnlockDocument, 60);
SO_CHECK_EVENT_POSITION(BLDocument, OnLockedStateChanged, 61);
SO_CHECK_METHOD_POSITION(BLDocument, GetCommandsStackSize, 64);
SO_CHECK_EVENT_POSITION(BLDocument, OnCommandsStackChanged, 65);
SO_CHECK_METHOD_POSITION(BLDocument, GetPassword, 68);
SO_CHECK_METHOD_POSITION(BLDocument, GetOCConfig, 69);
SO_CHECK_EVENT_POSITION(BLDocument, OnOCConfigChanged, 70);
SO_CHECK_EVENT_POSITION(BLDocument, OnAttachmentChanged, 73);
SO_CHECK_METHOD_POSITION(BLDocument, NotifyAnnotChanged, 76);
SO_CHECK_EVENT_POSITION(BLDocument, OnAnnotChanged, 77);
SO_CHECK_METHOD_POSITION(BLDocument, VerifySignature, 80);
SO_CHECK_METHOD_POSITION(BLDocument, NotifyDocumentSigned, 81);
SO_CHECK_EVENT_POSITION(BLDocument, OnDocumentSigned, 82);
SO_CHECK_METHOD_POSITION(BLDocument, IsDocumentSigned, 85);
SO_CHECK_METHOD_POSITION(BLDocument, GetJavaScriptContext, 86);
static_assert(sizeof(BLDocument) == sizeof(ServiceObject) + 87 * sizeof(void*), "87 positions");

// Searching. The engine searches on a worker thread of its own and announces
// its progress through the notifications named below, sent to its own
// responders storage; a match gives the character range it covers.
struct NSRespondersStorage;

// What a new search looks for; the engine copies it before SearchStart
// returns. The text need not be terminated.
struct SearchParams {
  uint32_t startPage;  // the engine refuses 0xFFFFFFFF
  const wchar_t* text;
  uint32_t textLength;  // characters, no terminator
  bool matchCase;
};

// The engine's notifications. None has a sender but the match, whose engine
// drops its reference right after the send; the page index of PageComplete
// and the page range of SearchRebuild (valid during the send only) travel as
// the data word.
inline constexpr const char* kSearchEngineSearchStart = "SearchEngine_SearchStart";
inline constexpr const char* kSearchEngineMatchFound = "SearchEngine_MatchFound";
inline constexpr const char* kSearchEngineSearchCancelled = "SearchEngine_SearchCancelled";
inline constexpr const char* kSearchEngineSearchBuildComplete = "SearchEngine_SearchBuildComplete";
inline constexpr const char* kSearchEngineSearchRebuild = "SearchEngine_SearchRebuild";
inline constexpr const char* kSearchEnginePageComplete = "SearchEngine_PageComplete";

SO_INTERFACE_BEGIN(BLSearchEngine)
SO_METHOD(0, SearchStart, (const SearchParams*))
SO_METHOD(1, SearchCancel, ())
SO_METHOD(2, SearchStop, ())
// 0xFFFFFFFF: every page.
SO_METHOD(3, NeedResearch, (unsigned int))
SO_METHOD(4, SearchReset, ())
SO_METHOD(5, GetRespondersStorage, (NSRespondersStorage**))
SO_INTERFACE_END(BLSearchEngine)

SO_CHECK_METHOD_POSITION(BLSearchEngine, SearchStart, 0);
SO_CHECK_METHOD_POSITION(BLSearchEngine, SearchCancel, 1);
SO_CHECK_METHOD_POSITION(BLSearchEngine, SearchStop, 2);
SO_CHECK_METHOD_POSITION(BLSearchEngine, NeedResearch, 3);
SO_CHECK_METHOD_POSITION(BLSearchEngine, SearchReset, 4);
SO_CHECK_METHOD_POSITION(BLSearchEngine, GetRespondersStorage, 5);
static_assert(sizeof(BLSearchEngine) == sizeof(ServiceObject) + 6 * sizeof(void*), "six positions");

SO_INTERFACE_BEGIN(BLSearchMatch)
SO_METHOD(0, IsEmpty, (bool*))
// The iterators come with one new reference each, for the caller.
SO_METHOD(1, GetBegin, (_PDECharIteratorRec**))
SO_METHOD(2, GetEnd, (_PDECharIteratorRec**))
SO_METHOD(3, GetOwnerPageNumber, (unsigned*))
SO_INTERFACE_END(BLSearchMatch)

SO_CHECK_METHOD_POSITION(BLSearchMatch, IsEmpty, 0);
SO_CHECK_METHOD_POSITION(BLSearchMatch, GetBegin, 1);
SO_CHECK_METHOD_POSITION(BLSearchMatch, GetEnd, 2);
SO_CHECK_METHOD_POSITION(BLSearchMatch, GetOwnerPageNumber, 3);
static_assert(sizeof(BLSearchMatch) == sizeof(ServiceObject) + 4 * sizeof(void*), "four positions");
