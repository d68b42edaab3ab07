// The feedback of one snapping step: the alignment guides, the equal-spacing
// lines and the scale lines that a dragging tool draws until the next
// pointer move. Read-only once made; only edit-core makes them.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"

// One segment in page space (PDF units, y upward), passed by value.
struct BLSnapLine {
  float x1;
  float y1;
  float x2;
  float y2;
};
static_assert(sizeof(BLSnapLine) == 16, "a snap line is four packed floats");

// Each list is read the same way: a null buffer with capacity 0 asks for the
// count (10 when the list is not empty), then a buffer of that many lines.
SO_INTERFACE_BEGIN(BLSnapInfo)
SO_METHOD(0, GetGuides, (BLSnapLine*, uint32_t, uint32_t*))
SO_METHOD(1, GetDistances, (BLSnapLine*, uint32_t, uint32_t*))
SO_METHOD(2, GetScales, (BLSnapLine*, uint32_t, uint32_t*))
SO_INTERFACE_END(BLSnapInfo)

SO_CHECK_METHOD_POSITION(BLSnapInfo, GetGuides, 0);
SO_CHECK_METHOD_POSITION(BLSnapInfo, GetDistances, 1);
SO_CHECK_METHOD_POSITION(BLSnapInfo, GetScales, 2);
static_assert(sizeof(BLSnapInfo) == ::SODetails::kRecordHeaderSize + 3 * ::SODetails::kSlotSize,
              "BLSnapInfo has three slots");
