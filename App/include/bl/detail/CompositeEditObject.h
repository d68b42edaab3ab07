// An ordered list of edit objects that travels between modules as one
// service object; the same object may occur more than once.
#pragma once

#include "bl/detail/EditCoreObject.h"
#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(BLCompositeEditObject)
SO_METHOD(0, GetCount, (unsigned*))
// 9 for an index not below the count.
SO_METHOD(1, Get, (unsigned, EditCoreObject**))
SO_METHOD(2, Push, (EditCoreObject*))
SO_INTERFACE_END(BLCompositeEditObject)

SO_CHECK_METHOD_POSITION(BLCompositeEditObject, GetCount, 0);
SO_CHECK_METHOD_POSITION(BLCompositeEditObject, Get, 1);
SO_CHECK_METHOD_POSITION(BLCompositeEditObject, Push, 2);
static_assert(sizeof(BLCompositeEditObject) == ::SODetails::kRecordHeaderSize + 3 * ::SODetails::kSlotSize,
              "BLCompositeEditObject has three slots");
