// One copied annotation as an opaque run of bytes, on its way between the
// annotation edit service, the edit-select factories of other modules and
// the system clipboard. Only edit-core makes these objects.
#pragma once

#include "service-common/so_declare.h"

// Set replaces the bytes with a copy of the given ones (a null pointer with a
// count of 0 empties the object). Get reads in two steps: a null buffer with
// capacity 0 gives the size (10 when there are bytes), then a buffer of that
// size gives the bytes.
SO_INTERFACE_BEGIN(BLAnnotClipboardData)
SO_METHOD(0, Set, (const void*, unsigned long))
SO_METHOD(1, Get, (void*, unsigned long, unsigned long*))
SO_INTERFACE_END(BLAnnotClipboardData)

SO_CHECK_METHOD_POSITION(BLAnnotClipboardData, Set, 0);
SO_CHECK_METHOD_POSITION(BLAnnotClipboardData, Get, 1);
static_assert(sizeof(BLAnnotClipboardData) == ::SODetails::kRecordHeaderSize + 2 * ::SODetails::kSlotSize,
              "BLAnnotClipboardData has two slots");
