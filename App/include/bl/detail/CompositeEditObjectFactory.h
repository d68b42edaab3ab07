// The service "BLCompositeEditObjectFactory": one per process. It gathers
// the editable objects of a page from the items the editing modules
// register under their object types, and makes empty composites for them.
#pragma once

#include "bl/detail/CompositeEditObject.h"
#include "bl/detail/CompositeEditObjectFactoryItem.h"
#include "service-common/so_declare.h"

struct BLDocument;
struct BLDocumentView;

SO_INTERFACE_BEGIN(BLCompositeEditObjectFactory)
SO_METHOD(0, CreateCompositeEditObjectForPage, (BLDocument*, unsigned, BLCompositeEditObject**))
// Callers set the out-value to null first: a selection of a type without
// item leaves it as it was.
SO_METHOD(1, GetSelectedObjectsOnPage, (BLDocumentView*, unsigned, BLCompositeEditObject**))
// 12 when an item is already registered under the id.
SO_METHOD(2, RegisterFactory, (unsigned, BLCompositeEditObjectFactoryItem*))
SO_METHOD(3, UnregisterFactory, (unsigned))
SO_METHOD(4, NewCompositeEditObject, (BLCompositeEditObject**))
SO_INTERFACE_END(BLCompositeEditObjectFactory)

SO_CHECK_METHOD_POSITION(BLCompositeEditObjectFactory, CreateCompositeEditObjectForPage, 0);
SO_CHECK_METHOD_POSITION(BLCompositeEditObjectFactory, GetSelectedObjectsOnPage, 1);
SO_CHECK_METHOD_POSITION(BLCompositeEditObjectFactory, RegisterFactory, 2);
SO_CHECK_METHOD_POSITION(BLCompositeEditObjectFactory, UnregisterFactory, 3);
SO_CHECK_METHOD_POSITION(BLCompositeEditObjectFactory, NewCompositeEditObject, 4);
static_assert(sizeof(BLCompositeEditObjectFactory) == ::SODetails::kRecordHeaderSize + 5 * ::SODetails::kSlotSize,
              "BLCompositeEditObjectFactory has five slots");
