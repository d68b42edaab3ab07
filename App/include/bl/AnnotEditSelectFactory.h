// What a module plugs into the annotation edit service for one annotation
// subtype: its own selection, copy and paste. A result of 1 from CopyAnnot
// or PasteAnnot leaves the work to the service's default.
#pragma once

#include "bl/AnnotClipboardData.h"
#include "service-common/so_declare.h"

struct BLDocumentView;
struct BLInputHandler;
struct _PDAnnotRec;

SO_INTERFACE_BEGIN(BLAnnotEditSelectFactory)
// (view, page index, annotation, highlight only, optional out tool)
SO_METHOD(0, Select, (BLDocumentView*, unsigned, _PDAnnotRec*, bool, BLInputHandler**))
// (view, page index, annotation, out data with one reference for the caller)
SO_METHOD(1, CopyAnnot, (BLDocumentView*, unsigned, _PDAnnotRec*, BLAnnotClipboardData**))
// (view, page index, data, out new annotation on no page yet)
SO_METHOD(2, PasteAnnot, (BLDocumentView*, unsigned, BLAnnotClipboardData*, _PDAnnotRec**))
SO_INTERFACE_END(BLAnnotEditSelectFactory)

SO_CHECK_METHOD_POSITION(BLAnnotEditSelectFactory, Select, 0);
SO_CHECK_METHOD_POSITION(BLAnnotEditSelectFactory, CopyAnnot, 1);
SO_CHECK_METHOD_POSITION(BLAnnotEditSelectFactory, PasteAnnot, 2);
static_assert(sizeof(BLAnnotEditSelectFactory) == ::SODetails::kRecordHeaderSize + 3 * ::SODetails::kSlotSize,
              "BLAnnotEditSelectFactory has three slots");
