/*
 * Reads pages, matrices, boxes and kinds out of the document model and does the plane geometry for
 * placing elements. The readers start from a harmless default, so a null document or element gives
 * an empty page, an identity matrix or a zero box. No state is kept between calls.
 */
#include "InsertCommon.h"

#include <algorithm>

#include "support-proxy/atom_of.h"

namespace insert {

ZUVI::Page PageOf(const Ptr<BLDocument>& document, uint32_t index) {
  _PDPageRec* raw = nullptr;
  if (document) document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

// Zero is the only success code; anything else is thrown unchanged.
void Check(int32_t code, const char* function, const char* file, uint32_t line, const wchar_t* message) {
  if (code != 0) throw ServiceObjectException(code, message, function, file, line);
}

SL::Matrix MatrixOf(_PDEElementRec* element) {
  SLMatrix m{1, 0, 0, 1, 0, 0};
  if (element) ZUVI_READ(PDEElementGetMatrix)(element, &m);
  return SL::Matrix(m);
}

SL::RectF BoxOf(_PDEElementRec* element) {
  SLRectF box{0, 0, 0, 0};
  if (element) ZUVI_READ(PDEElementGetBBox)(element, &box);
  return SL::RectF(box);
}

SL::Matrix InverseOrIdentity(const SL::Matrix& m) {
  SL::Matrix inverse;
  if (!m.Invert(&inverse)) return SL::Matrix();
  return inverse;
}

SL::Quad QuadOf(const SL::RectF& r) {
  return SL::Quad(SL::PointF(r.x1, r.y1), SL::PointF(r.x2, r.y1), SL::PointF(r.x1, r.y2), SL::PointF(r.x2, r.y2));
}

SL::RectF BoundsOf(const SL::Quad& q) {
  const SLPointF points[] = {q.p1, q.p2, q.p3, q.p4};
  return SL::RectF(points, 4);
}

// With a crop box from 0 to 100 on both axes and an outline spanning 120 to 150 across and 10 to
// 30 up, dx is 100 - 150 = -50 and dy is 0, so the outline lands on 70 to 100.
SL::PointF ShiftOntoCropBox(const SL::Quad& outline, const SL::RectF& crop) {
  if (outline.HasIntersection(crop)) return SL::PointF(0, 0);
  const SL::RectF b = BoundsOf(outline);
  const float cl = crop.Left(), cr = crop.Right(), ct = crop.Top(), cb = crop.Bottom();
  float dx = 0, dy = 0;
  if (b.Right() < cl)
    dx = cl - b.Left();
  else if (b.Left() > cr)
    dx = cr - b.Right();
  // Judged apart from the horizontal case, so an outline beyond a corner moves on both axes.
  if (b.Top() < cb)
    dy = cb - b.Bottom();
  else if (b.Bottom() > ct)
    dy = ct - b.Top();
  if (dx == 0 && dy == 0) {
    // The box overlaps on both axes while the outline misses: a turned
    // object beside a corner.
    if (b.Left() < cl)
      dx = cl - b.Left();
    else if (b.Right() > cr)
      dx = cr - b.Right();
    // The top is tested first, so a box taller than the crop box lines up with its top edge.
    if (b.Top() > ct)
      dy = ct - b.Top();
    else if (b.Bottom() < cb)
      dy = cb - b.Bottom();
  }
  return SL::PointF(dx, dy);
}

int32_t IsImageElement(_PDEElementRec* element, bool* image) {
  int32_t type = PDEElementOther;
  if (const int32_t code = ZUVI_READ(PDEElementGetType)(element, &type)) return code;
  if (type == PDEElementInlineImage) {
    *image = true;
    return 0;
  }
  if (type != PDEElementXObject) {
    *image = false;
    return 0;
  }
  _PDEXObjectRec* raw = nullptr;
  if (const int32_t code = ZUVI_READ(PDEXObjectElementGetXObject)(element, &raw)) return code;
  const XObjectRef xobject(raw, true);
  // Starts at a value different from kImageXObject, so only an actual answer can make the element
  // an image.
  int32_t kind = -1;
  if (const int32_t code = ZUVI_READ(PDEXObjectGetType)(xobject.get(), &kind)) return code;
  *image = kind == kImageXObject;
  return 0;
}

}  // namespace insert
