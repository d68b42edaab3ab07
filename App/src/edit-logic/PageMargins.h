// Page margins: whatever reaches into a margin of a page (a text block, a
// path, an image, an XObject, a shading) is shifted back into the content
// area, never scaled. Every shift is an ordinary command, and one request
// over many pages is one undo step.
#pragma once

#include <cstdint>

#include "ZUVI/Page.h"
#include "bl/BLDocument.h"
#include "service-common/service_object.h"
#include "support-proxy/SL/Geometry.h"

namespace edit {

// Applies the margins (x1 left, y1 top, x2 right, y2 bottom, in points) to
// every page of the range inside one command transaction, which ends on
// every path: when a page fails, what ran before it is the undo step and
// the error passes on. Margins that are no finite numbers are refused
// before anything runs.
void CreateMargins(const SODetails::BasicServiceObjectPtr<BLDocument>& document, const _PDPageRange& pages,
                   const SL::RectF& margins);

class PageMarginManager {
 public:
  // Throws the document's error for a page it lacks.
  PageMarginManager(const SODetails::BasicServiceObjectPtr<BLDocument>& document, uint32_t pageIndex);

  // The content area of the page for the margins, then its text blocks and
  // its graphic elements moved into it.
  void Do(const SL::RectF& margins);
  // The area inside the margins, measured from the media box's own edges:
  // (left, top, right, bottom).
  SL::RectF Target(const SL::RectF& margins) const;
  void TranslateText(const SL::RectF& target);
  void TranslateImages(const SL::RectF& target);
  // The shift that brings the quad's box into the target, (0, 0) when it is
  // inside already. A box wider or taller than the target ends on the left
  // or top margin.
  static SL::PointF Correct(const SL::RectF& target, const SL::Quad& quad);

 private:
  SODetails::BasicServiceObjectPtr<BLDocument> document_;
  uint32_t pageIndex_;
  ZUVI::Page page_;
};

}  // namespace edit
