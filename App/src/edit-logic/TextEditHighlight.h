// The hover outline of text editing: while the object-editing tool's pointer
// moves over page text, the frame of the text block under it is stroked in
// device pixels, so the user sees which block a click would edit. It is the
// view's highlight, painted under the text-edit selection.
#pragma once

#include <memory>

#include "Caret.h"
#include "bl/BLTextSelection.h"
#include "graphics/internal/RenderService.h"
#include "support-proxy/SL/Geometry.h"

namespace edit_logic {

uint32_t TextEditHighlightAtom();

class TextEditHighlight : public SOImpl::CppBLSelectionBase<TextEditHighlight> {
 public:
  int32_t GetType(unsigned* out);
  // data: the address of a std::shared_ptr<BL::Caret>.
  int32_t Init(BLDocument* document, void* data);
  int32_t Done() { return SOResult::kOk; }
  int32_t GetSelectionData(void**) { return SOResult::kNotPresent; }
  // The outline is never hit: clicks go to what lies under it.
  int32_t HitTest(unsigned page, const SLPointF* point, bool* hit);
  int32_t Draw(GRenderTarget*, unsigned) { return SOResult::kNotPresent; }
  int32_t DrawHighlight(GRenderTarget* target, unsigned page);
  int32_t GetDestination(unsigned* page, SLRectF* rect);
  int32_t GetProperties(BLPropertiesContext**) { return SOResult::kNotPresent; }
  int32_t GetNumQuads(unsigned long*) { return SOResult::kNotPresent; }
  int32_t GetQuadPoints(SLQuad*) { return SOResult::kNotPresent; }

  void DrawTextBlock(GRenderTarget* target);
  void DrawBounds(GRenderTarget* target, const SL::Quad& bounds);

 private:
  std::shared_ptr<BL::Caret> caret_;
  SODetails::BasicServiceObjectPtr<RenderService> render_;
  SODetails::BasicServiceObjectPtr<GBrush> brush_;
};

}  // namespace edit_logic
