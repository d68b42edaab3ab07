// The selection of several page objects of one page: it shows the group's
// transformer (frames, handles, origin and snapping feedback) and never
// changes it.
#pragma once

#include <cstdint>

#include "MultiSelectTransformer.h"
#include "bl/BLTextSelection.h"
#include "graphics/internal/RenderService.h"

class MultiSelectSelection : public SOImpl::CppBLSelectionBase<MultiSelectSelection> {
 public:
  int32_t GetType(unsigned* out);
  int32_t Init(BLDocument* document, void* data);
  int32_t Done() { return SOResult::kOk; }
  int32_t GetSelectionData(void** out);
  int32_t HitTest(unsigned page, const SLPointF* point, bool* out);
  int32_t Draw(GRenderTarget* target, unsigned page);
  int32_t DrawHighlight(GRenderTarget*, unsigned) { return SOResult::kNotPresent; }
  int32_t GetDestination(unsigned* page, SLRectF* rect);
  int32_t GetProperties(BLPropertiesContext** out);
  int32_t GetNumQuads(unsigned long*) { return SOResult::kNotPresent; }
  int32_t GetQuadPoints(SLQuad*) { return SOResult::kNotPresent; }

 private:
  edit::MultiSelectTransformerPtr transformer_;
  edit::Ptr<RenderService> render_;
  bool announced_ = false;
};

// Copy, cut and paste, as the Edit menu reads a selection's operations.
inline constexpr unsigned kMultiSelectOperations = 7;
