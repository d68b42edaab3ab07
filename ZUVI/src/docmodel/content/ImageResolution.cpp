/*
 * Walks a content tree and hands the images it reaches to _UpdateImageResolution, together with
 * the matrix that takes them to the page. Container elements pass the matrix on unchanged, drawn
 * elements put their own ctm in front of it, and forms are entered recursively up to
 * kMaxFormDepth. Null elements and raster images without an XObject are passed over.
 */
#include "content/ImageResolution.h"

#include <set>

#include "content/Images.h"
#include "content/PageElement.h"
#include "resources/XObject.h"

namespace Core {

namespace {

// Forms are walked at most this deep: a form drawing itself has no tree, but
// a long chain of forms must not exhaust the stack either.
constexpr int kMaxFormDepth = 64;

void Walk(const std::shared_ptr<PageElement>& element, const Math::Matrix& matrix, int depth) {
  if (!element) return;
  switch (element->GetType()) {
    case kElementSequence:
    case kElementBMC:
    case kElementBDC:
      for (const auto& child : static_cast<PageElementSequence&>(*element).m_Elements) Walk(child, matrix, depth);
      break;
    case kElementInlineImage: {
      auto& image = static_cast<InlineImage&>(*element);
      _UpdateImageResolution(image.m_Image, image.m_Params.ctm * matrix);
      break;
    }
    case kElementRasterImage: {
      auto& raster = static_cast<RasterImage&>(*element);
      const Math::Matrix drawn = raster.m_Params.ctm * matrix;
      const std::shared_ptr<XObject>& xobject = raster.GetXObject();
      if (!xobject) break;
      if (xobject->GetFamily() == XObject::kImage) {
        auto& image = static_cast<XObjectImage&>(*xobject);
        _UpdateImageResolution(image.GetImage(), drawn);
        // The soft mask is stretched over the same unit square as its image, so it is measured
        // with the same matrix.
        if (const auto& mask = image.GetSoftMask()) _UpdateImageResolution(mask->GetImage(), drawn);
      } else if (xobject->GetFamily() == XObject::kForm && depth < kMaxFormDepth) {
        auto& form = static_cast<XObjectForm&>(*xobject);
        // The product runs outward: form matrix, element ctm, then the matrix handed down.
        if (form.GetSequence()) Walk(form.GetSequence(), form.GetMatrix() * drawn, depth + 1);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

void ImageResolutionUpdater::Update(const std::shared_ptr<PageElement>& element) const { Walk(element, m_Matrix, 0); }

}  // namespace Core
