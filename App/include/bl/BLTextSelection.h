// Selections and the annotation services as their callers see them: the
// operations and events they use, at their fixed positions; the positions
// between them are held for the operations that other callers use.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "ZUVI/PDViewTypes.h"
#include "bl/BLDocument.h"
#include "service-common/so_declare.h"

struct BLTextCaretPosition;
struct PageRenderParams;

SO_INTERFACE_BEGIN(BLSelection)
SO_RESERVED(0, 1)
SO_METHOD(1, Init, (BLDocument*, void*))
SO_RESERVED(2, 5)
SO_METHOD(3, GetDestination, (unsigned*, SLRectF*))
SO_RESERVED(4, 4)
SO_EVENT(5, OnCaretPositionChanged, (const BLTextCaretPosition*))
SO_INTERFACE_END(BLSelection)

SO_CHECK_METHOD_POSITION(BLSelection, Init, 1);
SO_CHECK_METHOD_POSITION(BLSelection, GetDestination, 7);
SO_CHECK_EVENT_POSITION(BLSelection, OnCaretPositionChanged, 12);

SO_INTERFACE_BEGIN(BLTextSelectionService)
SO_METHOD(0, CreateTextSelection, (BLDocument*, _PDECharIteratorRec*, _PDECharIteratorRec*, BLSelection**))
SO_INTERFACE_END(BLTextSelectionService)

SO_CHECK_METHOD_POSITION(BLTextSelectionService, CreateTextSelection, 0);

// The annotation handlers by subtype, and what the drawing service asks of
// them; the other positions are held for the annotation modules.
SO_INTERFACE_BEGIN(BLPDAnnotHandler)
SO_RESERVED(0, 10)
SO_METHOD(1, Draw, (_PDAnnotRec*, const PageRenderParams*, float, PDRotate, unsigned char))
SO_INTERFACE_END(BLPDAnnotHandler)

SO_CHECK_METHOD_POSITION(BLPDAnnotHandler, Draw, 10);

SO_INTERFACE_BEGIN(BLPDAnnotService)
SO_RESERVED(0, 2)
// The handler of a subtype with one reference for the caller, or null.
SO_METHOD(1, GetPDAnnotHandler, (uint32_t, BLPDAnnotHandler**))
SO_INTERFACE_END(BLPDAnnotService)

SO_CHECK_METHOD_POSITION(BLPDAnnotService, GetPDAnnotHandler, 2);

// The trust settings of the signing module, only held here.
SO_INTERFACE_BEGIN(SigningLogicTrustInfo)
SO_INTERFACE_END(SigningLogicTrustInfo)
