// What an editing module registers with the edit service under its object
// type: making its objects the selection of a view.
#pragma once

#include "bl/detail/CompositeEditObject.h"
#include "bl/detail/EditCoreObject.h"
#include "service-common/so_declare.h"

struct BLDocumentView;
struct BLInputHandler;

SO_INTERFACE_BEGIN(BLSelectEditObjectService)
// (view, object, keep flag, optional out tool, out selected flag)
SO_METHOD(0, SelectObject, (BLDocumentView*, EditCoreObject*, bool, BLInputHandler**, bool*))
// The current selection's objects with the given one, or an empty out-value
// when the object cannot join them.
SO_METHOD(1, ExtractSelectedCompositeEditObjects, (BLDocumentView*, EditCoreObject*, BLCompositeEditObject**))
SO_METHOD(2, RemoveObjectFromSelection, (BLDocumentView*, EditCoreObject*))
SO_INTERFACE_END(BLSelectEditObjectService)

SO_CHECK_METHOD_POSITION(BLSelectEditObjectService, SelectObject, 0);
SO_CHECK_METHOD_POSITION(BLSelectEditObjectService, ExtractSelectedCompositeEditObjects, 1);
SO_CHECK_METHOD_POSITION(BLSelectEditObjectService, RemoveObjectFromSelection, 2);
static_assert(sizeof(BLSelectEditObjectService) == ::SODetails::kRecordHeaderSize + 3 * ::SODetails::kSlotSize,
              "BLSelectEditObjectService has three slots");
