// "PageRenderService": draws page content, form XObjects and annotation
// appearances onto any render target; "PageRenderContext": what the drawing
// calls of one document share (its decoded images).
#pragma once

#include <cmath>
#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "graphics/internal/Bitmap.h"
#include "graphics/internal/Geometry.h"
#include "graphics/internal/RenderTarget.h"
#include "service-common/so_declare.h"
#include "support-proxy/SL/Geometry.h"
#include "support-proxy/SL/GeometryTypes.h"

// How a caller watches and stops one drawing call. Both functions run on the
// drawing thread; a null function means never cancelled / not told.
struct PageRenderMonitor {
  bool (*renderCancelled)(void* userData);
  void (*renderUpdated)(void* userData);
  void* userData;
};

struct PageRenderContext;

// Filled by the caller for one call; the service reads it and keeps nothing.
struct PageRenderParams {
  GRenderTarget* target;           // not acquired by the record; required
  SLRectI bounds;                  // device pixels the call may touch
  _PDOCConfigRec* ocConfig;        // null: all optional content visible
  PageRenderContext* renderContext;  // null: decoded images are not kept
  PageRenderMonitor monitor;
};

// The annotation flags (/F) that decide whether and where an appearance is
// drawn.
inline constexpr int32_t kAnnotFlagHidden = 2;
inline constexpr int32_t kAnnotFlagPrint = 4;
inline constexpr int32_t kAnnotFlagNoZoom = 8;
inline constexpr int32_t kAnnotFlagNoRotate = 16;
inline constexpr int32_t kAnnotFlagNoView = 32;

// What places one annotation's appearance on its page: the annotation's
// rectangle and flags, its form's box and matrix, the zoom it is drawn at
// and the turn of the page in degrees (the page's and the view's together).
struct AnnotPlacementInput {
  SLRectF rect;
  SLRectF bbox;
  SLMatrix formMatrix;
  int32_t annotFlags;
  float zoom;
  int64_t rotation;
};

// The matrices to concatenate onto the page's, in order: the turn back of a
// NoRotate annotation and the unzoom of a NoZoom one, both about the
// rectangle's upper-left corner where PDF pins such an annotation, then the
// fit of the transformed box onto the rectangle.
struct AnnotPlacement {
  static constexpr int kMaxSteps = 3;
  SLMatrix steps[kMaxSteps];
  int count;
};

namespace annot_placement_detail {
inline bool Finite(const SLRectF& r) {
  return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
}
inline bool Finite(const SLMatrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.h) && std::isfinite(m.v);
}
// Both sides longer than nothing; false for NaN.
inline bool HasArea(const SL::RectF& r) { return r.Right() - r.Left() > 0.0f && r.Top() - r.Bottom() > 0.0f; }
}  // namespace annot_placement_detail

// False when nothing is to be drawn: a rectangle, box or matrix that is not
// finite, a rectangle or box without area (the box also once transformed), a
// zoom that is not a finite positive number, or a placement that overflows.
// A drawing through such a matrix would cover nothing or everything.
inline bool PlaceAnnotAppearance(const AnnotPlacementInput& in, AnnotPlacement* out) {
  namespace d = annot_placement_detail;
  constexpr int64_t kDegreesInTurn = 360;
  constexpr double kDegreesInHalfTurn = 180.0;
  out->count = 0;
  if (!(in.zoom > 0.0f) || !std::isfinite(in.zoom)) return false;
  if (!d::Finite(in.rect) || !d::Finite(in.bbox) || !d::Finite(in.formMatrix)) return false;
  const SL::RectF rect(in.rect);
  const SL::RectF bbox(in.bbox);
  if (!d::HasArea(rect) || !d::HasArea(bbox)) return false;
  const SL::RectF t = SL::Matrix(in.formMatrix).MapRect(bbox);
  const float tw = t.Right() - t.Left();
  const float th = t.Top() - t.Bottom();
  if (!(tw > 0.0f) || !(th > 0.0f) || !std::isfinite(tw) || !std::isfinite(th)) return false;
  const float sx = (rect.Right() - rect.Left()) / tw;
  const float sy = (rect.Top() - rect.Bottom()) / th;
  const SLMatrix fit{sx, 0, 0, sy, rect.Left() - sx * t.Left(), rect.Bottom() - sy * t.Bottom()};
  if (!d::Finite(fit)) return false;

  AnnotPlacement placed{};
  const float left = rect.Left();
  const float top = rect.Top();
  if (in.annotFlags & kAnnotFlagNoRotate) {
    // Whole turns first: 720 turns exactly as 0 does, and -90 as 270.
    const int64_t degrees = ((in.rotation % kDegreesInTurn) + kDegreesInTurn) % kDegreesInTurn;
    const double angle = static_cast<double>(degrees) * M_PI / kDegreesInHalfTurn;
    const float c = static_cast<float>(std::cos(angle));
    const float s = static_cast<float>(std::sin(angle));
    const SLMatrix turn{c, s, -s, c, left * (1 - c) + top * s, top * (1 - c) - left * s};
    if (!d::Finite(turn)) return false;
    placed.steps[placed.count++] = turn;
  }
  // Zoomed in, a NoZoom annotation keeps its size; zoomed out, it shrinks
  // with the page.
  if ((in.annotFlags & kAnnotFlagNoZoom) && in.zoom > 1.0f) {
    const float k = 1.0f / in.zoom;
    const SLMatrix unzoom{k, 0, 0, k, left * (1 - k), top * (1 - k)};
    if (!d::Finite(unzoom)) return false;
    placed.steps[placed.count++] = unzoom;
  }
  placed.steps[placed.count++] = fit;
  *out = placed;
  return true;
}

// Concatenates the placement's matrices onto the target's, in their order.
inline void ConcatAnnotPlacement(GRenderTarget* target, const AnnotPlacement& placement) {
  for (int k = 0; k < placement.count; ++k) target->ConcatCTM(&placement.steps[k]);
}

// Result of the service when a document-model handle is of the wrong kind.
inline constexpr int32_t kPageRenderWrongHandleKind = 0x2000A;

SO_INTERFACE_BEGIN(PageRenderContext)
  SO_METHOD(0, PurgeCaches, ())
SO_INTERFACE_END(PageRenderContext)

// PageRenderContext, called by name: (), a page starts drawing: the decoded
// images the last few pages did not draw go.
inline constexpr char kPageRenderContextPageBegun[] = "PageBegun";

SO_INTERFACE_BEGIN(PageRenderService)
  SO_METHOD(0, CreateRenderContext, (PageRenderContext * *out))
  SO_METHOD(1, DrawContent, (_PDEContentRec * content, const PageRenderParams* params))
  SO_METHOD(2, DrawFormXObject, (_PDEXObjectRec * xobject, const PageRenderParams* params))
  SO_METHOD(3, ConvertPathToGeometry, (_PDEElementRec * element, GGeometry** out))
  SO_METHOD(4, ConvertPathToPaintGeometry, (_PDEElementRec * element, GGeometry** out))
  SO_METHOD(5, ConvertTextToGeometry, (_PDEElementRec * element, GGeometry** out))
  SO_METHOD(6, DecodeInlineImage, (_PDEElementRec * element, GBitmap** out))
  SO_METHOD(7, DecodeImageXObject, (_PDEXObjectRec * xobject, GBitmap** out))
SO_INTERFACE_END(PageRenderService)

// The positions other modules call these interfaces at.
SO_CHECK_METHOD_POSITION(PageRenderService, DrawFormXObject, 2);
static_assert(sizeof(PageRenderService) == sizeof(ServiceObject) + 8 * sizeof(void*), "eight operations");
static_assert(sizeof(PageRenderContext) == sizeof(ServiceObject) + 1 * sizeof(void*), "one operation");
