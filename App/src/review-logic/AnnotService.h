// "BLAnnotService": text-markup annotations over a view's selected text,
// and the way to the stamp store. It keeps no state.
#pragma once

#include <cstdint>

#include "bl/AnnotService.h"
#include "support-proxy/SL/Geometry.h"

class BLAnnotServiceImpl : public SOImpl::CppBLAnnotServiceBase<BLAnnotServiceImpl> {
 public:
  int32_t CreateTextMarkupAnnotation(BLDocumentView* view, uint32_t page, uint32_t subtype, uint32_t color,
                                     _PDAnnotRec** out);
  int32_t GetStampAnnotationStore(BLStampAnnotationStore** out);

  // The union of the quadrilaterals' bounds; count is at least 1.
  static SL::RectF MakeRect(const SL::Quad* quads, uint32_t count);
};
