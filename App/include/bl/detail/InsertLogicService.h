// The inserting module's service "InsertLogicService": switches a document
// view between its object modes ("Transform", "ImageCrop", "ClipCreate",
// "ClipEdit") and makes the transformer that selects or highlights one
// graphic page object.
#pragma once

#include "ZUVI/PDTypes.h"
#include "service-common/so_declare.h"

struct BLDocumentView;
struct BLInputHandler;
struct BLSelection;

SO_INTERFACE_BEGIN(InsertLogicService)
// (view, page index, element, highlight only, optional out tool)
SO_METHOD(0, CreateAndSetTransformer, (BLDocumentView*, unsigned, _PDEElementRec*, bool, BLInputHandler**))
SO_METHOD(1, ToggleClipEditMode, (BLDocumentView*))
// 0x2000A when the selected element is no image.
SO_METHOD(2, ToggleImageCropMode, (BLDocumentView*))
SO_METHOD(3, CanEnterImageCropMode, (BLSelection*, bool*))
// 19 for a selection that is not "Transform"; the element carries one
// reference for the caller.
SO_METHOD(4, GetSelectedElement, (BLSelection*, unsigned*, _PDEElementRec**))
SO_INTERFACE_END(InsertLogicService)

SO_CHECK_METHOD_POSITION(InsertLogicService, CreateAndSetTransformer, 0);
SO_CHECK_METHOD_POSITION(InsertLogicService, ToggleClipEditMode, 1);
SO_CHECK_METHOD_POSITION(InsertLogicService, ToggleImageCropMode, 2);
SO_CHECK_METHOD_POSITION(InsertLogicService, CanEnterImageCropMode, 3);
SO_CHECK_METHOD_POSITION(InsertLogicService, GetSelectedElement, 4);
static_assert(sizeof(InsertLogicService) == ::SODetails::kRecordHeaderSize + 5 * ::SODetails::kSlotSize,
              "InsertLogicService has five slots");
