// A whole page: its content, then each annotation through its normal
// appearance, honouring the visibility and NoRotate / NoZoom flags.
#include <cmath>

#include "Calls.h"
#include "pdview/PageRender.h"

namespace pdview {

namespace {

constexpr int32_t kAppearanceNormal = 0;
constexpr float kScreenDpi = 96.0f;
constexpr float kAppearanceOpacity = 1.0f;

}  // namespace

bool AppearanceMatrix(const SL::RectF& rect, const SL::RectF& bbox, const SL::Matrix& formMatrix, SL::Matrix* out) {
  const SL::RectF t = formMatrix.MapRect(bbox);
  const float tw = t.Right() - t.Left();
  const float th = t.Top() - t.Bottom();
  // No finite mapping for a box without width or height (or one made of NaN).
  if (!(tw > 0.0f) || !(th > 0.0f) || !std::isfinite(tw) || !std::isfinite(th)) return false;
  const float sx = (rect.Right() - rect.Left()) / tw;
  const float sy = (rect.Top() - rect.Bottom()) / th;
  *out = SL::Matrix(sx, 0, 0, sy, rect.Left() - sx * t.Left(), rect.Bottom() - sy * t.Bottom());
  return std::isfinite(out->a) && std::isfinite(out->d) && std::isfinite(out->h) && std::isfinite(out->v);
}

void RenderAnnot(DrawContext& context, const AnnotW& annot, float zoom, PDRotate viewRotation, PDRotate pageRotation,
                 unsigned char flags, ImagesCache* cache, const RenderMonitor* monitor) {
  int32_t annotFlags = 0;
  if (PD_CALL(PDAnnotGetFlags, annot.get(), &annotFlags) != PDResultOK) annotFlags = 0;
  if (annotFlags & (kAnnotHidden | kAnnotNoView)) return;
  if ((flags & kDrawPrinting) && !(annotFlags & kAnnotPrint)) return;
  SLRectF rawRect{0, 0, 0, 0};
  if (PD_CALL(PDAnnotGetRect, annot.get(), &rawRect) != PDResultOK) rawRect = SLRectF{0, 0, 0, 0};
  const SL::RectF rect(rawRect);
  uint32_t state = static_cast<uint32_t>(-1);
  if (PD_CALL(PDAnnotGetAppearanceState, annot.get(), &state) != PDResultOK) state = static_cast<uint32_t>(-1);
  _PDEXObjectRec* rawForm = nullptr;
  if (PDE_CALL(PDAnnotGetAppearance, annot.get(), kAppearanceNormal, state, &rawForm) != PDResultOK) rawForm = nullptr;
  const XObjectW form(rawForm, true);
  if (!form) return;

  SLMatrix formMatrix = SL::Matrix();
  if (PDE_CALL(PDEFormXObjectGetMatrix, form.get(), &formMatrix) != PDResultOK) formMatrix = SL::Matrix();
  SLRectF bbox{0, 0, 0, 0};
  if (PDE_CALL(PDEFormXObjectGetBBox, form.get(), &bbox) != PDResultOK) bbox = SLRectF{0, 0, 0, 0};
  SL::Matrix place;
  if (!AppearanceMatrix(rect, bbox, formMatrix, &place)) return;

  // PDF pins an unrotated or unscaled annotation at its upper-left corner.
  const float left = rect.Left();
  const float top = rect.Top();
  AutoTargetState annotState(context.Target());
  if (annotFlags & kAnnotNoRotate) {
    const int32_t degrees = (pageRotation + viewRotation) % 360;
    const double angle = degrees * M_PI / 180.0;
    const float c = static_cast<float>(std::cos(angle));
    const float s = static_cast<float>(std::sin(angle));
    const SLMatrix turn{c, s, -s, c, left * (1 - c) + top * s, top * (1 - c) - left * s};
    context.Target()->ConcatCTM(&turn);
  }
  if ((annotFlags & kAnnotNoZoom) && zoom > 1.0f) {
    const float k = 1.0f / zoom;
    const SLMatrix scale{k, 0, 0, k, left * (1 - k), top * (1 - k)};
    context.Target()->ConcatCTM(&scale);
  }
  context.Target()->ConcatCTM(&place);
  // The appearance carries its own transparency: a markup annotation's /CA
  // is not applied over it (the model writes it into the appearances it
  // builds), as other readers draw it.
  FormXObjectView::Draw(context, form, kAppearanceOpacity, cache, monitor);
}

namespace PageView {

void Draw(DrawContext& context, const ZUVI::Page& page, float zoom, PDRotate viewRotation, unsigned char flags,
          ImagesCache* cache, const RenderMonitor* monitor) {
  AutoTargetState pageState(context.Target());
  if (IsCancelled(monitor)) return;
  const SLMatrix toDevice = page.GetPageToDevSpaceMatrix(zoom, viewRotation, kScreenDpi);
  context.Target()->ConcatCTM(&toDevice);
  if (!(flags & kDrawNoContent)) ContentView::Draw(context, page.GetReadContent(), cache, monitor);
  if ((flags & kDrawNoAnnots) || IsCancelled(monitor)) return;
  const PDRotate pageRotation = page.GetRotate();
  int32_t count = 0;
  if (PD_CALL(PDPageGetNumAnnots, page.get(), &count) != PDResultOK) count = 0;
  for (int32_t k = 0; k < count; ++k) {
    if (IsCancelled(monitor)) return;
    _PDAnnotRec* raw = nullptr;
    if (PD_CALL(PDPageGetAnnot, page.get(), k, &raw) != PDResultOK || !raw) continue;
    const AnnotW annot(raw, true);
    RenderAnnot(context, annot, zoom, viewRotation, pageRotation, flags, cache, monitor);
  }
}

}  // namespace PageView

}  // namespace pdview
