// The `sh` operator, and shading patterns as fill and stroke paints.
#include "Calls.h"
#include "Shadings.h"
#include "Stages.h"

namespace pdview {

namespace ShadingView {

// Brush and fill area are both worked out in device space from the CTM read at the start, so the
// fill itself runs with no transform. A cancelled render, an unreadable shading or a null brush
// returns before the target's CTM is touched.
void Draw(DrawContext& context, const ElementW& element, ImagesCache*, const RenderMonitor* monitor) {
  if (IsCancelled(monitor)) return;
  _PDEShadingRec* raw = nullptr;
  if (ZUVI_TRY_READ(PDEShadingElementGetShading, element.get(), &raw) != PDResultOK) raw = nullptr;
  const ShadingW shading(raw, true);
  if (!shading) return;
  const Ptr<GRenderTarget>& target = context.Target();
  SLMatrix saved = SL::Matrix();
  target->GetCTM(&saved);
  const SL::Matrix ctm(saved);

  const SLRectI& bounds = context.Bounds();
  // The bounds are used unmapped and stand in when no box can be read. A box that is read goes
  // through the CTM: under a scale of 2, an edge at 50 lands at 100.
  SL::RectF area(float(bounds.left), float(bounds.top), float(bounds.right), float(bounds.bottom));
  SLRectF box{0, 0, 0, 0};
  if (ZUVI_TRY_READ(PDEShadingGetBBox, shading.get(), &box) == PDResultOK) area = ctm.MapRect(box);

  _PDEGStateRec* rawState = nullptr;
  if (ZUVI_TRY_READ(PDEElementGetGState, element.get(), &rawState) != PDResultOK) rawState = nullptr;
  const GStateW gstate(rawState, true);
  int32_t intent = 0;
  if (ZUVI_TRY_READ(PDEGStateGetIntent, gstate.get(), &intent) != PDResultOK) intent = 0;
  const float alpha = context.ResolveAlpha(gstate, false);

  const Ptr<GBrush> brush = DrawUtils::CreateBrushFromShading(context.Service(), shading, intent, alpha, ctm, &bounds);
  // An axial shading whose end points coincide has no brush: it paints
  // nothing, and the rest of the page is still drawn.
  if (IsCancelled(monitor) || !brush) return;
  // The CTM is already in both the area and the brush; left set, it would be applied twice.
  target->SetCTM(nullptr);
  const CtmRestore restore{target.get(), saved};
  const SLRectF fill = area;
  target->FillRect(&fill, brush.get());
}

}  // namespace ShadingView

BrushPair CreateBrushFromShadingPattern(DrawContext& context, const PatternW& pattern, int32_t intent, float opacity,
                                        uint32_t, const SL::Matrix& matrix, const RenderMonitor* monitor) {
  BrushPair pair;
  _PDEShadingRec* raw = nullptr;
  if (ZUVI_TRY_READ(PDEPatternShadingGetShading, pattern.get(), &raw) != PDResultOK) raw = nullptr;
  const ShadingW shading(raw, true);
  // Without a shading the paint is opaque black, and the caller's opacity is not applied.
  if (!shading) {
    GBrush* black = nullptr;
    context.Service()->CreateSolidBrushARGB(0xFF000000u, &black);
    pair.paint = Ptr<GBrush>::Attach(black);
    return pair;
  }
  SLMatrix own = SL::Matrix();
  if (ZUVI_TRY_READ(PDEPatternShadingGetMatrix, pattern.get(), &own) != PDResultOK) own = SL::Matrix();
  // Order matters: the pattern's own matrix acts first, then the caller's. An own shift of 10
  // followed by a scale of 2 puts the pattern's origin at 20, not 10.
  const SL::Matrix placed = SL::Matrix(own) * matrix;
  pair.paint = ShadingBrushCreator::Create(context.Service(), shading, intent, opacity, placed, monitor,
                                           &context.Bounds());
  return pair;
}

}  // namespace pdview
