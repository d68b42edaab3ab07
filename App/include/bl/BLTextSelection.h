// Selections and the annotation services as their callers see them: the
// operations and events they use, at their fixed positions; the positions
// between them are held for the operations that other callers use.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "ZUVI/PDViewTypes.h"
#include "bl/BLDocument.h"
#include "service-common/so_declare.h"

struct PageRenderParams;
struct BLDocumentView;
struct GRenderTarget;

// The caret of a text selection: its page (0xFFFFFFFF for none) and the
// top and bottom of its line, in page space.
struct BLTextCaretPosition {
  uint32_t page;
  SLPointF top;
  SLPointF bottom;
};
static_assert(sizeof(BLTextCaretPosition) == 5 * sizeof(uint32_t), "five words");

SO_INTERFACE_BEGIN(BLSelection)
SO_RESERVED(0, 1)
SO_METHOD(1, Init, (BLDocument*, void*))
SO_RESERVED(2, 3)
// The selection's marks, or the same object as a hover highlight, over one
// page; the target's transformation is that page's space.
SO_METHOD(3, Draw, (GRenderTarget*, unsigned int))
SO_METHOD(4, DrawHighlight, (GRenderTarget*, unsigned int))
SO_METHOD(5, GetDestination, (unsigned*, SLRectF*))
SO_RESERVED(6, 1)
SO_EVENT(7, OnAvailableOperationsChanged, (unsigned int))
SO_EVENT(8, OnCaretPositionChanged, (const BLTextCaretPosition*))
SO_EVENT(9, OnShowUserNotification, (const wchar_t*, unsigned long))
SO_INTERFACE_END(BLSelection)

SO_CHECK_METHOD_POSITION(BLSelection, Init, 1);
SO_CHECK_METHOD_POSITION(BLSelection, Draw, 5);
SO_CHECK_METHOD_POSITION(BLSelection, DrawHighlight, 6);
SO_CHECK_METHOD_POSITION(BLSelection, GetDestination, 7);
SO_CHECK_EVENT_POSITION(BLSelection, OnAvailableOperationsChanged, 9);
SO_CHECK_EVENT_POSITION(BLSelection, OnCaretPositionChanged, 12);
SO_CHECK_EVENT_POSITION(BLSelection, OnShowUserNotification, 15);

SO_INTERFACE_BEGIN(BLTextSelectionService)
SO_METHOD(0, CreateTextSelection, (BLDocument*, _PDECharIteratorRec*, _PDECharIteratorRec*, BLSelection**))
SO_INTERFACE_END(BLTextSelectionService)

SO_CHECK_METHOD_POSITION(BLTextSelectionService, CreateTextSelection, 0);

// The annotation handlers by subtype, and what the drawing service asks of
// them; the other positions are held for the annotation modules.
SO_INTERFACE_BEGIN(BLPDAnnotHandler)
SO_RESERVED(0, 9)
// An annotation of the handler's subtype changed in the view's document.
SO_METHOD(1, NotifyChanged, (BLDocumentView*, PDAnnotOperation, unsigned int, _PDAnnotRec*))
SO_METHOD(2, Draw, (_PDAnnotRec*, const PageRenderParams*, float, PDRotate, unsigned char))
SO_INTERFACE_END(BLPDAnnotHandler)

SO_CHECK_METHOD_POSITION(BLPDAnnotHandler, NotifyChanged, 9);
SO_CHECK_METHOD_POSITION(BLPDAnnotHandler, Draw, 10);

SO_INTERFACE_BEGIN(BLPDAnnotService)
SO_RESERVED(0, 2)
// The handler of a subtype with one reference for the caller, or null.
SO_METHOD(1, GetPDAnnotHandler, (uint32_t, BLPDAnnotHandler**))
SO_INTERFACE_END(BLPDAnnotService)

SO_CHECK_METHOD_POSITION(BLPDAnnotService, GetPDAnnotHandler, 2);

// Runs PDF actions for a document view.
SO_INTERFACE_BEGIN(BLPDActionService)
SO_RESERVED(0, 2)
// Runs the action and its chain of next actions; 3 for a null action.
SO_METHOD(1, Execute, (BLDocumentView*, _PDActionRec*))
SO_INTERFACE_END(BLPDActionService)

SO_CHECK_METHOD_POSITION(BLPDActionService, Execute, 2);

// What a signature check found: whether the signed content is intact, and
// how far the signer is known.
enum SigningLogicDocIntegrity : int32_t {
  kSigningIntegrityInvalid = 0,              // did not verify, absent or not verifiable
  kSigningIntegrityModifiedAfterSign = 1,    // verified, but the document changed since
  kSigningIntegrityIntact = 2,               // verified and unchanged since signing
};
enum SigningLogicIdentity : int32_t {
  kSigningIdentityUnknown = 0,
  kSigningIdentityTrusted = 1,
  kSigningIdentityPersonal = 2,
};

SO_INTERFACE_BEGIN(SigningLogicTrustInfo)
SO_METHOD(0, GetDocumentIntegrity, (SigningLogicDocIntegrity*))
SO_METHOD(1, GetSignerIdentity, (SigningLogicIdentity*))
// The name's characters without a terminator; the length out-pointer gets
// the name's length. 10 when it exceeds the capacity (nothing copied); a null
// buffer with capacity 0 asks for the length.
SO_METHOD(2, GetSignerName, (wchar_t*, uint32_t, uint32_t*))
SO_INTERFACE_END(SigningLogicTrustInfo)

SO_CHECK_METHOD_POSITION(SigningLogicTrustInfo, GetDocumentIntegrity, 0);
SO_CHECK_METHOD_POSITION(SigningLogicTrustInfo, GetSignerIdentity, 1);
SO_CHECK_METHOD_POSITION(SigningLogicTrustInfo, GetSignerName, 2);
static_assert(sizeof(SigningLogicTrustInfo) == sizeof(ServiceObject) + 3 * sizeof(void*), "three positions");
