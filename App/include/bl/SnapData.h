// Snap targets of one drag: the page box, the other objects' rectangles and
// the ruler guides. SnapMove corrects a dragged rectangle's displacement
// toward the nearest edge, centre, grid line or equal spacing in each axis.
// Only edit-core makes them; other modules get one filled by the edit
// service.
#pragma once

#include <cstdint>

#include "bl/SnapInfo.h"
#include "service-common/so_declare.h"
#include "support-proxy/SL/GeometryTypes.h"

struct BLSnapParams {
  float zoom;         // the view's zoom, 1.0 = 100 %; must be greater than 0
  bool gridEnabled;   // the grid lines take the place of the page box
};
static_assert(sizeof(BLSnapParams) == 8, "zoom, then the grid flag");

SO_INTERFACE_BEGIN(BLSnapData)
// (left, top, right, bottom) as the page reports it; stored unchanged.
SO_METHOD(0, SetPageBox, (const SLRectF*))
// Corners in any order; a guide rectangle is an alignment target only, an
// object rectangle is also a neighbour for equal spacing.
SO_METHOD(1, AddRect, (const SLRectF*, bool))
// (rectangle at its unsnapped place, offset so far, parameters, out snapped
// offset, out snap result with one reference for the caller)
SO_METHOD(2, SnapMove, (const SLRectF*, const SLPointF*, const BLSnapParams*, SLPointF*, BLSnapInfo**))
SO_INTERFACE_END(BLSnapData)

SO_CHECK_METHOD_POSITION(BLSnapData, SetPageBox, 0);
SO_CHECK_METHOD_POSITION(BLSnapData, AddRect, 1);
SO_CHECK_METHOD_POSITION(BLSnapData, SnapMove, 2);
static_assert(sizeof(BLSnapData) == ::SODetails::kRecordHeaderSize + 3 * ::SODetails::kSlotSize,
              "BLSnapData has three slots");
