// The crop that the element, inline-image and XObject crops share.
#pragma once

#include <memory>

#include "ZUVI/PDTypes.h"
#include "util/Geometry.h"

namespace Core {
class XObjectImage;
}

namespace DazedIver {

// The rectangle (sample columns and rows from the top) with its edges put in
// order and clamped to a width x height image, as fractions of the image;
// false when nothing of the image is left.
bool CropPart(const SLRectI& rect, int width, int height, Math::Rectangle& part);

// The part of the source's samples as a new image XObject, its soft mask
// (else its explicit mask) cropped alike and its colour key copied; null
// when the source has no samples.
std::shared_ptr<Core::XObjectImage> CropImageXObject(const Core::XObjectImage& source, const Math::Rectangle& part);

}  // namespace DazedIver
