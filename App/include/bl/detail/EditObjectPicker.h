// A rubber band over one page: the candidates it touches become the picked
// objects. Points are in the page's space.
#pragma once

#include "bl/detail/CompositeEditObject.h"
#include "service-common/so_declare.h"
#include "support-proxy/SL/GeometryTypes.h"

struct BLDocument;
struct GRenderTarget;

SO_INTERFACE_BEGIN(EditCoreObjectPicker)
SO_METHOD(0, GetDoc, (BLDocument**))
SO_METHOD(1, GetPageIndex, (unsigned*))
// A composite over the picked list itself: it shows later changes.
SO_METHOD(2, GetSelectedObjects, (BLCompositeEditObject**))
// Adds the candidates equal to the composite's objects; never removes.
SO_METHOD(3, SelectEqual, (BLCompositeEditObject*))
SO_METHOD(4, Begin, (const SLPointF*))
SO_METHOD(5, Continue, (const SLPointF*))
// Whether anything is picked.
SO_METHOD(6, End, (bool*))
// The candidates, the picked objects and the band, through the target's
// current page-to-device transformation.
SO_METHOD(7, Draw, (GRenderTarget*))
SO_INTERFACE_END(EditCoreObjectPicker)

SO_CHECK_METHOD_POSITION(EditCoreObjectPicker, GetDoc, 0);
SO_CHECK_METHOD_POSITION(EditCoreObjectPicker, GetPageIndex, 1);
SO_CHECK_METHOD_POSITION(EditCoreObjectPicker, GetSelectedObjects, 2);
SO_CHECK_METHOD_POSITION(EditCoreObjectPicker, SelectEqual, 3);
SO_CHECK_METHOD_POSITION(EditCoreObjectPicker, Begin, 4);
SO_CHECK_METHOD_POSITION(EditCoreObjectPicker, Continue, 5);
SO_CHECK_METHOD_POSITION(EditCoreObjectPicker, End, 6);
SO_CHECK_METHOD_POSITION(EditCoreObjectPicker, Draw, 7);
static_assert(sizeof(EditCoreObjectPicker) == ::SODetails::kRecordHeaderSize + 8 * ::SODetails::kSlotSize,
              "EditCoreObjectPicker has eight slots");
