// A document of the logic layer as its callers see it: the operations and
// events they use, at their fixed positions; the positions between them are
// held for the operations that other callers use.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "ZUVI/PDViewTypes.h"
#include "service-common/so_declare.h"

struct PageRenderContext;
struct JSContext;

SO_INTERFACE_BEGIN(BLDocument)
SO_RESERVED(0, 2)
SO_METHOD(1, GetNumPages, (unsigned*))
// A new page reference for the caller.
SO_METHOD(2, GetPage, (unsigned, _PDPageRec**))
SO_RESERVED(3, 1)
// The document's render context, with a new reference.
SO_METHOD(4, GetRenderSharedData, (PageRenderContext**))
SO_RESERVED(5, 6)
SO_METHOD(6, GetPDDoc, (_PDDocRec**))
SO_RESERVED(7, 12)
SO_EVENT(8, OnUndoRedo, (bool))
SO_RESERVED(9, 9)
SO_EVENT(10, OnPagesChanged, (PDPageOperation, const _PDPageRange*))
SO_RESERVED(11, 3)
SO_EVENT(12, OnPageContentChanged, (unsigned, const SLRectF*, unsigned long))
SO_RESERVED(13, 12)
SO_METHOD(14, GetLockedState, (unsigned*))
SO_RESERVED(15, 2)
SO_EVENT(16, OnLockedStateChanged, (unsigned))
SO_RESERVED(17, 5)
SO_METHOD(18, GetOCConfig, (_PDOCConfigRec**))
SO_EVENT(19, OnOCConfigChanged, ())
SO_RESERVED(20, 4)
SO_EVENT(21, OnAnnotChanged, (PDAnnotOperation, unsigned, _PDAnnotRec*))
SO_RESERVED(22, 6)
SO_METHOD(23, GetJavaScriptContext, (JSContext**))
SO_INTERFACE_END(BLDocument)

SO_CHECK_METHOD_POSITION(BLDocument, GetNumPages, 2);
SO_CHECK_METHOD_POSITION(BLDocument, GetPage, 3);
SO_CHECK_METHOD_POSITION(BLDocument, GetRenderSharedData, 5);
SO_CHECK_METHOD_POSITION(BLDocument, GetPDDoc, 12);
SO_CHECK_EVENT_POSITION(BLDocument, OnUndoRedo, 25);
SO_CHECK_EVENT_POSITION(BLDocument, OnPagesChanged, 37);
SO_CHECK_EVENT_POSITION(BLDocument, OnPageContentChanged, 43);
SO_CHECK_METHOD_POSITION(BLDocument, GetLockedState, 58);
SO_CHECK_EVENT_POSITION(BLDocument, OnLockedStateChanged, 61);
SO_CHECK_METHOD_POSITION(BLDocument, GetOCConfig, 69);
SO_CHECK_EVENT_POSITION(BLDocument, OnOCConfigChanged, 70);
SO_CHECK_EVENT_POSITION(BLDocument, OnAnnotChanged, 77);
SO_CHECK_METHOD_POSITION(BLDocument, GetJavaScriptContext, 86);

// Searching: the engine is only held and checked here; a match gives the
// character range it covers.
SO_INTERFACE_BEGIN(BLSearchEngine)
SO_INTERFACE_END(BLSearchEngine)

SO_INTERFACE_BEGIN(BLSearchMatch)
SO_RESERVED(0, 1)
SO_METHOD(1, GetBegin, (_PDECharIteratorRec**))
SO_METHOD(2, GetEnd, (_PDECharIteratorRec**))
SO_METHOD(3, GetOwnerPageNumber, (unsigned*))
SO_INTERFACE_END(BLSearchMatch)

SO_CHECK_METHOD_POSITION(BLSearchMatch, GetBegin, 1);
SO_CHECK_METHOD_POSITION(BLSearchMatch, GetEnd, 2);
SO_CHECK_METHOD_POSITION(BLSearchMatch, GetOwnerPageNumber, 3);
