// "BLCursor": the pointer shape the logic layer wants the document view to
// show. Input handlers and the rulers write the kind; the scroll view reads it.
// The service stores any value and gives it no meaning.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"

enum BLCursorType : int32_t {
  kBLCursorArrow = 0,
  kBLCursorOpenHand = 1,
  kBLCursorPointingHand = 2,
  kBLCursorClosedHand = 3,
  kBLCursorIBeam = 4,
  kBLCursorHidden = 6,
  // The rulers' kinds: both bands or guides, the top band, the left band.
  kBLCursorBothRulers = 7,
  kBLCursorTopRuler = 9,
  kBLCursorLeftRuler = 11,
  // Picking a destination on a page.
  kBLCursorPickDestination = 26,
};

SO_INTERFACE_BEGIN(BLCursor)
SO_METHOD(0, SetCursor, (BLCursorType))
SO_METHOD(1, GetCursor, (BLCursorType*))
SO_INTERFACE_END(BLCursor)

SO_CHECK_METHOD_POSITION(BLCursor, SetCursor, 0);
SO_CHECK_METHOD_POSITION(BLCursor, GetCursor, 1);
static_assert(sizeof(BLCursor) == sizeof(ServiceObject) + 2 * sizeof(void*), "two positions");
