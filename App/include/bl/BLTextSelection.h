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
struct BLPropertiesContext;

// The caret of a text selection: its page (0xFFFFFFFF for none) and the
// top and bottom of its line, in page space.
struct BLTextCaretPosition {
  uint32_t page;
  SLPointF top;
  SLPointF bottom;
};
static_assert(sizeof(BLTextCaretPosition) == 5 * sizeof(uint32_t), "five words");

SO_INTERFACE_BEGIN(BLSelection)
// The atom of the selection's type.
SO_METHOD(0, GetType, (unsigned int*))
SO_METHOD(1, Init, (BLDocument*, void*))
SO_METHOD(2, Done, ())
// The selection's data (for a text selection the address of its caret's
// range, anchor then caret).
SO_METHOD(3, GetSelectionData, (void**))
// Whether a point of page space lies on the selection's marks of the page.
SO_METHOD(4, HitTest, (unsigned int, const SLPointF*, bool*))
// The selection's marks, or the same object as a hover highlight, over one
// page; the target's transformation is that page's space.
SO_METHOD(5, Draw, (GRenderTarget*, unsigned int))
SO_METHOD(6, DrawHighlight, (GRenderTarget*, unsigned int))
SO_METHOD(7, GetDestination, (unsigned*, SLRectF*))
SO_METHOD(8, GetProperties, (BLPropertiesContext**))
SO_EVENT(9, OnAvailableOperationsChanged, (unsigned int))
SO_EVENT(10, OnCaretPositionChanged, (const BLTextCaretPosition*))
SO_EVENT(11, OnShowUserNotification, (const wchar_t*, unsigned long))
// The quadrilaterals of the selected characters of the page drawn or hit
// tested last; the array takes GetNumQuads entries.
SO_METHOD(12, GetNumQuads, (unsigned long*))
SO_METHOD(13, GetQuadPoints, (SLQuad*))
SO_INTERFACE_END(BLSelection)

SO_CHECK_METHOD_POSITION(BLSelection, GetType, 0);
SO_CHECK_METHOD_POSITION(BLSelection, Init, 1);
SO_CHECK_METHOD_POSITION(BLSelection, Done, 2);
SO_CHECK_METHOD_POSITION(BLSelection, GetSelectionData, 3);
SO_CHECK_METHOD_POSITION(BLSelection, HitTest, 4);
SO_CHECK_METHOD_POSITION(BLSelection, Draw, 5);
SO_CHECK_METHOD_POSITION(BLSelection, DrawHighlight, 6);
SO_CHECK_METHOD_POSITION(BLSelection, GetDestination, 7);
SO_CHECK_METHOD_POSITION(BLSelection, GetProperties, 8);
SO_CHECK_EVENT_POSITION(BLSelection, OnAvailableOperationsChanged, 9);
SO_CHECK_EVENT_POSITION(BLSelection, OnCaretPositionChanged, 12);
SO_CHECK_EVENT_POSITION(BLSelection, OnShowUserNotification, 15);
SO_CHECK_METHOD_POSITION(BLSelection, GetNumQuads, 18);
SO_CHECK_METHOD_POSITION(BLSelection, GetQuadPoints, 19);
static_assert(sizeof(BLSelection) == sizeof(ServiceObject) + 20 * sizeof(void*), "twenty positions");

// Selects all text of a view's document, with the text-copy tool.
SO_INTERFACE_BEGIN(BLDocumentTextSelectionFactory)
SO_METHOD(0, CreateAndSetDocumentTextSelection, (BLDocumentView*))
SO_INTERFACE_END(BLDocumentTextSelectionFactory)

SO_CHECK_METHOD_POSITION(BLDocumentTextSelectionFactory, CreateAndSetDocumentTextSelection, 0);

// Text selections between two positions, and the factories that select the
// whole text of a view's document, by kind atom.
SO_INTERFACE_BEGIN(BLTextSelectionService)
SO_METHOD(0, CreateTextSelection, (BLDocument*, _PDECharIteratorRec*, _PDECharIteratorRec*, BLSelection**))
SO_METHOD(1, CreateAndSetDocumentTextSelection, (uint32_t, BLDocumentView*))
SO_METHOD(2, RegisterDocumentTextSelectionFactory, (uint32_t, BLDocumentTextSelectionFactory*))
SO_METHOD(3, UnregisterDocumentTextSelectionFactory, (uint32_t))
SO_INTERFACE_END(BLTextSelectionService)

SO_CHECK_METHOD_POSITION(BLTextSelectionService, CreateTextSelection, 0);
SO_CHECK_METHOD_POSITION(BLTextSelectionService, CreateAndSetDocumentTextSelection, 1);
SO_CHECK_METHOD_POSITION(BLTextSelectionService, RegisterDocumentTextSelectionFactory, 2);
SO_CHECK_METHOD_POSITION(BLTextSelectionService, UnregisterDocumentTextSelectionFactory, 3);
static_assert(sizeof(BLTextSelectionService) == sizeof(ServiceObject) + 4 * sizeof(void*), "four positions");

// The behaviour of the annotations of one or more subtypes: hit tests,
// pointer, key and focus events, change notices and drawing. Every
// operation answers 3 for a missing pointer argument.
SO_INTERFACE_BEGIN(BLPDAnnotHandler)
SO_METHOD(0, HitTest, (BLDocumentView*, unsigned int, const SLPointI*, _PDAnnotRec*, bool*))
SO_METHOD(1, Focus, (BLDocumentView*, unsigned int, _PDAnnotRec*))
SO_METHOD(2, Blur, (BLDocumentView*, unsigned int, _PDAnnotRec*))
SO_METHOD(3, MouseEnter, (BLDocumentView*, unsigned int, _PDAnnotRec*))
SO_METHOD(4, MouseExit, (BLDocumentView*, unsigned int, _PDAnnotRec*))
SO_METHOD(5, MouseDown, (BLDocumentView*, unsigned int, _PDAnnotRec*, const SLPointI*, bool*))
SO_METHOD(6, MouseUp, (BLDocumentView*, unsigned int, _PDAnnotRec*, const SLPointI*, bool*))
SO_METHOD(7, KeyDown, (BLDocumentView*, unsigned int, _PDAnnotRec*, uint32_t, bool*))
SO_METHOD(8, KeyUp, (BLDocumentView*, unsigned int, _PDAnnotRec*, uint32_t, bool*))
// An annotation of the handler's subtype changed in the view's document.
SO_METHOD(9, NotifyChanged, (BLDocumentView*, PDAnnotOperation, unsigned int, _PDAnnotRec*))
SO_METHOD(10, Draw, (_PDAnnotRec*, const PageRenderParams*, float, PDRotate, unsigned char))
SO_INTERFACE_END(BLPDAnnotHandler)

SO_CHECK_METHOD_POSITION(BLPDAnnotHandler, HitTest, 0);
SO_CHECK_METHOD_POSITION(BLPDAnnotHandler, MouseDown, 5);
SO_CHECK_METHOD_POSITION(BLPDAnnotHandler, KeyUp, 8);
SO_CHECK_METHOD_POSITION(BLPDAnnotHandler, NotifyChanged, 9);
SO_CHECK_METHOD_POSITION(BLPDAnnotHandler, Draw, 10);
static_assert(sizeof(BLPDAnnotHandler) == sizeof(ServiceObject) + 11 * sizeof(void*), "eleven operations");

// The displayed appearance state of an annotation.
inline constexpr int32_t kPDAnnotStateNormal = 0;
inline constexpr int32_t kPDAnnotStateRollover = 1;
inline constexpr int32_t kPDAnnotStateDown = 2;
// The change notice of a displayed-state change only.
inline constexpr PDAnnotOperation kPDAnnotOperationStateChanged = static_cast<PDAnnotOperation>(3);

// Drawing flags of DrawAnnotCommon: the drawing is for printing; markup
// annotations are left out.
inline constexpr unsigned char kBLDrawAnnotPrinting = 1;
inline constexpr unsigned char kBLDrawAnnotNoMarkup = 8;

struct PopupAnnotationContext;

// What a pop-up note context is made from; it holds no references.
struct PopupAnnotationParams {
  uint32_t page;
  BLDocument* document;
  const SLPointI* cursor;
  _PDAnnotRec* annot;
  _PDAnnotRec* popup;
};

// The model of one open pop-up note: a copy of what the note shows and the
// edits not yet written. Every operation answers 2 once the document is
// gone. The annotation handles it gives carry one reference for the caller;
// the texts are borrowed (null for an empty text).
SO_INTERFACE_BEGIN(PopupAnnotationContext)
SO_METHOD(0, GetDocument, (BLDocument**))
SO_METHOD(1, GetPageIndex, (unsigned*))
SO_METHOD(2, GetAnnotation, (_PDAnnotRec**))
SO_METHOD(3, GetAssociatedPopupAnnotation, (_PDAnnotRec**))
// Equal when both stand for the same note of the same document.
SO_METHOD(4, Compare, (PopupAnnotationContext*, bool*))
SO_METHOD(5, SetReadOnly, (bool))
SO_METHOD(6, IsReadOnly, (bool*))
SO_METHOD(7, GetCursorPosition, (SLPointI*))
SO_METHOD(8, GetOpacity, (float*))
SO_METHOD(9, GetColor, (unsigned*))
SO_METHOD(10, GetRect, (SLRectF*))
SO_METHOD(11, GetCreationDate, (SLDateTime*))
SO_METHOD(12, GetTitle, (const wchar_t**))
SO_METHOD(13, GetContent, (const wchar_t**))
SO_METHOD(14, SetCursorPosition, (SLPointI))
SO_METHOD(15, SetRect, (SLRectF))
// 3 for a null text or a length of 0: an empty note is one zero character.
SO_METHOD(16, SetContent, (const wchar_t*, unsigned))
SO_METHOD(17, HasPendingChanges, (bool*))
// Writes the popup's rectangle, the title and the contents; 2 without
// pending changes.
SO_METHOD(18, CommitChanges, ())
SO_INTERFACE_END(PopupAnnotationContext)

SO_CHECK_METHOD_POSITION(PopupAnnotationContext, GetAssociatedPopupAnnotation, 3);
SO_CHECK_METHOD_POSITION(PopupAnnotationContext, IsReadOnly, 6);
SO_CHECK_METHOD_POSITION(PopupAnnotationContext, GetCursorPosition, 7);
SO_CHECK_METHOD_POSITION(PopupAnnotationContext, Compare, 4);
SO_CHECK_METHOD_POSITION(PopupAnnotationContext, CommitChanges, 18);
static_assert(sizeof(PopupAnnotationContext) == sizeof(ServiceObject) + 19 * sizeof(void*), "nineteen operations");

// The handler table by subtype atom, the common drawing of an annotation's
// appearance and the pop-up note contexts. The atom 0xFFFFFFFF holds the
// handler of annotations whose kind the document model does not name.
SO_INTERFACE_BEGIN(BLPDAnnotService)
// The last registration of a subtype wins; 3 for the atom 0xFFFFFFFF or no
// handler.
SO_METHOD(0, RegisterPDAnnotHandler, (uint32_t, BLPDAnnotHandler*))
// 0 also for a subtype without a handler; 3 for the atom 0xFFFFFFFF.
SO_METHOD(1, UnregisterPDAnnotHandler, (uint32_t))
// The handler of a subtype with one reference for the caller, or null.
SO_METHOD(2, GetPDAnnotHandler, (uint32_t, BLPDAnnotHandler**))
SO_METHOD(3, DrawAnnotCommon, (_PDAnnotRec*, const PageRenderParams*, float, PDRotate, unsigned char))
SO_METHOD(4, CreatePopupAnnotationContext, (const PopupAnnotationParams*, PopupAnnotationContext**))
SO_INTERFACE_END(BLPDAnnotService)

SO_CHECK_METHOD_POSITION(BLPDAnnotService, RegisterPDAnnotHandler, 0);
SO_CHECK_METHOD_POSITION(BLPDAnnotService, GetPDAnnotHandler, 2);
SO_CHECK_METHOD_POSITION(BLPDAnnotService, DrawAnnotCommon, 3);
SO_CHECK_METHOD_POSITION(BLPDAnnotService, CreatePopupAnnotationContext, 4);
static_assert(sizeof(BLPDAnnotService) == sizeof(ServiceObject) + 5 * sizeof(void*), "five operations");


// The PDF action service and its handlers.
#include "bl/BLPDAction.h"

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
