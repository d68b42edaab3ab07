// What an editing module registers with the composite factory under its
// object type: the objects of its kind on a page, and those of the view's
// selection when that selection is of its kind.
#pragma once

#include "bl/detail/CompositeEditObject.h"
#include "service-common/so_declare.h"

struct BLDocument;
struct BLDocumentView;

SO_INTERFACE_BEGIN(BLCompositeEditObjectFactoryItem)
// 1, or an empty out-value, from an item with nothing to offer.
SO_METHOD(0, CreateCompositeEditObjectForPage, (BLDocument*, unsigned, BLCompositeEditObject**))
SO_METHOD(1, GetSelectedObjectsOnPage, (BLDocumentView*, unsigned, BLCompositeEditObject**))
SO_INTERFACE_END(BLCompositeEditObjectFactoryItem)

SO_CHECK_METHOD_POSITION(BLCompositeEditObjectFactoryItem, CreateCompositeEditObjectForPage, 0);
SO_CHECK_METHOD_POSITION(BLCompositeEditObjectFactoryItem, GetSelectedObjectsOnPage, 1);
static_assert(sizeof(BLCompositeEditObjectFactoryItem) == ::SODetails::kRecordHeaderSize + 2 * ::SODetails::kSlotSize,
              "BLCompositeEditObjectFactoryItem has two slots");
