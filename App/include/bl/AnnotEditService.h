// The service "BLAnnotEditService": puts one annotation of a page under
// editing in a document view, copies an annotation to the clipboard as
// "EditCoreAnnotData" and pastes one back, through the factory registered
// for the annotation's subtype or by default.
#pragma once

#include "bl/AnnotClipboardData.h"
#include "bl/AnnotEditSelectFactory.h"
#include "service-common/so_declare.h"

struct BLDocumentView;
struct BLInputHandler;
struct _PDAnnotRec;

SO_INTERFACE_BEGIN(BLAnnotEditService)
// (view, page index, annotation, highlight only, optional out tool)
SO_METHOD(0, Select, (BLDocumentView*, unsigned, _PDAnnotRec*, bool, BLInputHandler**))
SO_METHOD(1, CreateAnnotClipboardData, (BLAnnotClipboardData**))
SO_METHOD(2, CopyAnnot, (BLDocumentView*, unsigned, _PDAnnotRec*))
// The new annotation is on no page yet; null when the clipboard holds none.
SO_METHOD(3, PasteAnnot, (BLDocumentView*, unsigned, _PDAnnotRec**))
// (subtype atom, factory); a later factory for the same subtype replaces it.
SO_METHOD(4, RegisterFactory, (unsigned, BLAnnotEditSelectFactory*))
SO_METHOD(5, UnregisterFactory, (unsigned, BLAnnotEditSelectFactory*))
SO_INTERFACE_END(BLAnnotEditService)

SO_CHECK_METHOD_POSITION(BLAnnotEditService, Select, 0);
SO_CHECK_METHOD_POSITION(BLAnnotEditService, CreateAnnotClipboardData, 1);
SO_CHECK_METHOD_POSITION(BLAnnotEditService, CopyAnnot, 2);
SO_CHECK_METHOD_POSITION(BLAnnotEditService, PasteAnnot, 3);
SO_CHECK_METHOD_POSITION(BLAnnotEditService, RegisterFactory, 4);
SO_CHECK_METHOD_POSITION(BLAnnotEditService, UnregisterFactory, 5);
static_assert(sizeof(BLAnnotEditService) == ::SODetails::kRecordHeaderSize + 6 * ::SODetails::kSlotSize,
              "BLAnnotEditService has six slots");
