// Turns a render-service bitmap into an image XObject of the document model,
// with transparency as a greyscale soft mask.
#pragma once

#include "ZUVI/TableClient.h"
#include "render-service/GBitmap.h"

namespace model_logic::ImageFactory {

using XObjectW = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;

// Empty for a pixel format outside 1 to 10, an indexed bitmap whose palette
// lacks an index, rows that do not fit their stride, or a failing model call.
XObjectW CreateImageFromGBitmap(SODetails::BasicServiceObjectPtr<GBitmap> bitmap);

}  // namespace model_logic::ImageFactory
