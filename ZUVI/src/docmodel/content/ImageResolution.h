// Measures, before an optimised save, the resolution at which each image is
// drawn, walking a content tree and the forms it draws, so that downsampling
// reduces an image only as far as its largest drawing allows.
#pragma once

#include <memory>

#include "util/Geometry.h"

namespace Core {

class PageElement;

class ImageResolutionUpdater {
 public:
  // matrix: from the space of the content walked to the page's default space.
  explicit ImageResolutionUpdater(const Math::Matrix& matrix) : m_Matrix(matrix) {}
  void Update(const std::shared_ptr<PageElement>& element) const;

 private:
  Math::Matrix m_Matrix;
};

}  // namespace Core
