// The service "EditCoreService": selects edit objects in a document view
// through the select-edit-object service of their module, joins them into a
// multiple selection, and collects the snap targets of a page.
#pragma once

#include "bl/SnapData.h"
#include "bl/detail/BLSelectEditObjectService.h"
#include "bl/detail/EditCoreObject.h"
#include "service-common/so_declare.h"

struct BLDocumentView;
struct BLInputHandler;
struct _PDAnnotRec;

SO_INTERFACE_BEGIN(EditCoreService)
// (view, object, keep flag, optional out tool, out selected flag)
SO_METHOD(0, SelectObject, (BLDocumentView*, EditCoreObject*, bool, BLInputHandler**, bool*))
SO_METHOD(1, AddObjectToSelection, (BLDocumentView*, EditCoreObject*, BLInputHandler**, bool*))
SO_METHOD(2, RemoveObjectFromSelection, (BLDocumentView*, EditCoreObject*))
// The snap targets of a page: its annotations, its edit objects, its box and
// the view's ruler guides; the object or annotation being moved is left out.
SO_METHOD(3, CollectSnapData, (BLDocumentView*, unsigned, BLSnapData**))
SO_METHOD(4, CollectObjectSnapData, (BLDocumentView*, EditCoreObject*, BLSnapData**))
SO_METHOD(5, CollectAnnotSnapData, (BLDocumentView*, unsigned, _PDAnnotRec*, BLSnapData**))
// 12 when the type has a service already; the first one stays.
SO_METHOD(6, RegisterSelectEditObjectService, (unsigned, BLSelectEditObjectService*))
SO_METHOD(7, UnregisterSelectEditObjectService, (unsigned))
SO_INTERFACE_END(EditCoreService)

SO_CHECK_METHOD_POSITION(EditCoreService, SelectObject, 0);
SO_CHECK_METHOD_POSITION(EditCoreService, AddObjectToSelection, 1);
SO_CHECK_METHOD_POSITION(EditCoreService, RemoveObjectFromSelection, 2);
SO_CHECK_METHOD_POSITION(EditCoreService, CollectSnapData, 3);
SO_CHECK_METHOD_POSITION(EditCoreService, CollectObjectSnapData, 4);
SO_CHECK_METHOD_POSITION(EditCoreService, CollectAnnotSnapData, 5);
SO_CHECK_METHOD_POSITION(EditCoreService, RegisterSelectEditObjectService, 6);
SO_CHECK_METHOD_POSITION(EditCoreService, UnregisterSelectEditObjectService, 7);
static_assert(sizeof(EditCoreService) == ::SODetails::kRecordHeaderSize + 8 * ::SODetails::kSlotSize,
              "EditCoreService has eight slots");
