// A whole page: its content, then each annotation through its normal
// appearance, honouring the visibility and NoRotate / NoZoom flags.
#include "Calls.h"
#include "pdview/PageRender.h"

namespace pdview {

namespace {

// Content and annotations are drawn under one page-to-device matrix, set once on the target; each
// annotation adds its own placement inside a saved state, so none shifts the next. A failed model
// call yields a neutral value or skips that one annotation, and the rest of the page still draws.
// Cancellation is polled between these steps.
constexpr int32_t kAppearanceNormal = 0;
constexpr float kScreenDpi = 96.0f;
constexpr float kAppearanceOpacity = 1.0f;

}  // namespace

void RenderAnnot(DrawContext& context, const AnnotW& annot, float zoom, PDRotate viewRotation, PDRotate pageRotation,
                 unsigned char flags, ImagesCache* cache, const RenderMonitor* monitor) {
  int32_t annotFlags = 0;
  if (ZUVI_TRY_DOC(PDAnnotGetFlags, annot.get(), &annotFlags) != PDResultOK) annotFlags = 0;
  if (annotFlags & (kAnnotFlagHidden | kAnnotFlagNoView)) return;
  // Flags that could not be read count as 0, so such an annotation shows on screen but is left out
  // when printing.
  if ((flags & kDrawPrinting) && !(annotFlags & kAnnotFlagPrint)) return;
  SLRectF rawRect{0, 0, 0, 0};
  if (ZUVI_TRY_DOC(PDAnnotGetRect, annot.get(), &rawRect) != PDResultOK) rawRect = SLRectF{0, 0, 0, 0};
  uint32_t state = static_cast<uint32_t>(-1);
  if (ZUVI_TRY_DOC(PDAnnotGetAppearanceState, annot.get(), &state) != PDResultOK) state = static_cast<uint32_t>(-1);
  _PDEXObjectRec* rawForm = nullptr;
  if (ZUVI_TRY_READ(PDAnnotGetAppearance, annot.get(), kAppearanceNormal, state, &rawForm) != PDResultOK) rawForm = nullptr;
  const XObjectW form(rawForm, true);
  if (!form) return;

  SLMatrix formMatrix = SL::Matrix();
  if (ZUVI_TRY_READ(PDEFormXObjectGetMatrix, form.get(), &formMatrix) != PDResultOK) formMatrix = SL::Matrix();
  SLRectF bbox{0, 0, 0, 0};
  if (ZUVI_TRY_READ(PDEFormXObjectGetBBox, form.get(), &bbox) != PDResultOK) bbox = SLRectF{0, 0, 0, 0};
  // Widened before adding, so the sum cannot overflow 32 bits; it is passed on without being
  // reduced to one turn.
  const int64_t rotation = int64_t{pageRotation} + viewRotation;
  const AnnotPlacementInput input{rawRect, bbox, formMatrix, annotFlags, zoom, rotation};
  AnnotPlacement placement;
  // Leaving here is still free of cleanup, as the target's state is saved only below.
  if (!PlaceAnnotAppearance(input, &placement)) return;

  AutoTargetState annotState(context.Target());
  ConcatAnnotPlacement(context.Target().get(), placement);
  // The appearance carries its own transparency: a markup annotation's /CA
  // is not applied over it (the model writes it into the appearances it
  // builds), as other readers draw it.
  FormXObjectView::Draw(context, form, kAppearanceOpacity, cache, monitor);
}

namespace PageView {

void Draw(DrawContext& context, const ZUVI::Page& page, float zoom, PDRotate viewRotation, unsigned char flags,
          ImagesCache* cache, const RenderMonitor* monitor) {
  // Saved before the matrix is concatenated, so every return below, cancelled ones included, gives
  // the caller its transform back.
  AutoTargetState pageState(context.Target());
  if (IsCancelled(monitor)) return;
  const SLMatrix toDevice = page.GetPageToDevSpaceMatrix(zoom, viewRotation, kScreenDpi);
  context.Target()->ConcatCTM(&toDevice);
  if (!(flags & kDrawNoContent)) ContentView::Draw(context, page.GetReadContent(), cache, monitor);
  // The two skip flags are independent: with both set (2 + 4 = 6) nothing is drawn.
  if ((flags & kDrawNoAnnots) || IsCancelled(monitor)) return;
  const PDRotate pageRotation = page.GetRotate();
  int32_t count = 0;
  if (ZUVI_TRY_DOC(PDPageGetNumAnnots, page.get(), &count) != PDResultOK) count = 0;
  // Index order is paint order: a later annotation covers an earlier one where they overlap.
  for (int32_t k = 0; k < count; ++k) {
    if (IsCancelled(monitor)) return;
    _PDAnnotRec* raw = nullptr;
    if (ZUVI_TRY_DOC(PDPageGetAnnot, page.get(), k, &raw) != PDResultOK || !raw) continue;
    const AnnotW annot(raw, true);
    RenderAnnot(context, annot, zoom, viewRotation, pageRotation, flags, cache, monitor);
  }
}

}  // namespace PageView

}  // namespace pdview
