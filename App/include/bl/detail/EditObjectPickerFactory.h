// The service "EditCoreObjectPickerFactory": finds the editable object under
// a page point, makes the edit object of a page element, and makes pickers.
// The editing modules register their edit-object factories with it under
// their object types.
#pragma once

#include "ZUVI/PDTypes.h"
#include "bl/detail/EditCoreObject.h"
#include "bl/detail/EditObjectPicker.h"
#include "service-common/so_declare.h"
#include "support-proxy/SL/GeometryTypes.h"

struct BLDocumentView;

SO_INTERFACE_BEGIN(EditCoreObjectPickerFactory)
SO_METHOD(0, CreateEditObjectPicker, (BLDocumentView*, unsigned, EditCoreObjectPicker**))
// Null and 0 while the page's content is still loading.
SO_METHOD(1, CreateEditObjectByPagePoint, (BLDocumentView*, unsigned, const SLPointF*, EditCoreObject**))
// 8 when no factory makes an object of the element.
SO_METHOD(2, CreateEditObject, (BLDocumentView*, unsigned, _PDEElementRec*, EditCoreObject**))
// 12 when the id has a factory already; the first one stays.
SO_METHOD(3, RegisterFactory, (unsigned, EditCoreObjectFactory*))
SO_METHOD(4, UnregisterFactory, (unsigned))
SO_INTERFACE_END(EditCoreObjectPickerFactory)

SO_CHECK_METHOD_POSITION(EditCoreObjectPickerFactory, CreateEditObjectPicker, 0);
SO_CHECK_METHOD_POSITION(EditCoreObjectPickerFactory, CreateEditObjectByPagePoint, 1);
SO_CHECK_METHOD_POSITION(EditCoreObjectPickerFactory, CreateEditObject, 2);
SO_CHECK_METHOD_POSITION(EditCoreObjectPickerFactory, RegisterFactory, 3);
SO_CHECK_METHOD_POSITION(EditCoreObjectPickerFactory, UnregisterFactory, 4);
static_assert(sizeof(EditCoreObjectPickerFactory) == ::SODetails::kRecordHeaderSize + 5 * ::SODetails::kSlotSize,
              "EditCoreObjectPickerFactory has five slots");
