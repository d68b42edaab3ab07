#include "WidgetEditInputHandler.h"

#include <algorithm>
#include <cmath>

#include "bl/AutoReg.h"

ORLO_AUTOREG_INPUT_HANDLER(WidgetEditInputHandler, "WidgetEdit");

namespace {

using forms::HandleType;

// A widget under one unit wide or high cannot be resized.
constexpr float kMinResizable = 1.0f;

bool Resize(const SL::RectF& r, HandleType handle, const SL::PointF& q, bool uniform, SL::RectF* out) {
  const float W = std::fabs(r.x2 - r.x1), H = std::fabs(r.y1 - r.y2);
  if (!(W >= kMinResizable) || !(H >= kMinResizable)) return false;
  *out = WidgetEditInputHandler::ResizedRect(r, handle, q, uniform);
  return true;
}

const AnnotEditInputHandler::Kind kWidgetKind{&Resize, "Widget"};

}  // namespace

SODetails::BasicServiceObjectPtr<ServiceObject> WidgetEditInputHandler::CreateInstance() {
  return AnnotEditInputHandler::CreateInstance(kWidgetKind);
}

// Free: the grabbed edges go to the pointer and the opposite ones stay.
// Uniform: both axes scale by one factor about the opposite corner, or the
// middle of the opposite edge. The extents are the exact ones, so that the
// edge a free resize keeps stands still; a pointer past the opposite edge
// mirrors the rectangle, which the bounding rectangle normalises.
SL::RectF WidgetEditInputHandler::ResizedRect(const SL::RectF& r, HandleType handle, const SL::PointF& q,
                                              bool uniform) {
  const float L = r.x1, T = r.y1, R = r.x2, B = r.y2;
  const float W = std::fabs(R - L), H = std::fabs(T - B);
  if (!(W >= kMinResizable) || !(H >= kMinResizable)) return r;
  const float dx = q.x - L, dy = q.y - B;
  const float sx = dx / W, sy = dy / H;
  float a = 1, h = 0, d = 1, v = 0;
  const auto scale = [&](float s, float hh, float vv) {
    a = d = s;
    h = hh;
    v = vv;
  };
  switch (handle) {
    case forms::kHandleTopLeft:
      if (uniform) {
        const float s = std::min(sy, 1 - sx);
        scale(s, (L + W) * (1 - s), B * (1 - s));
      } else {
        a = 1 - sx, h = sx * L + dx, d = sy, v = B * (1 - sy);
      }
      break;
    case forms::kHandleTopRight:
      if (uniform) {
        const float s = std::min(sy, sx);
        scale(s, L * (1 - s), B * (1 - s));
      } else {
        a = sx, h = L * (1 - sx), d = sy, v = B * (1 - sy);
      }
      break;
    case forms::kHandleBottomRight:
      if (uniform) {
        const float s = std::min(1 - sy, sx);
        scale(s, L * (1 - s), (B + H) * (1 - s));
      } else {
        a = sx, h = L * (1 - sx), d = 1 - sy, v = B * sy + dy;
      }
      break;
    case forms::kHandleBottomLeft:
      if (uniform) {
        const float s = std::min(1 - sy, 1 - sx);
        scale(s, (L + W) * (1 - s), (B + H) * (1 - s));
      } else {
        a = 1 - sx, h = sx * L + dx, d = 1 - sy, v = B * sy + dy;
      }
      break;
    case forms::kHandleTop:
      if (uniform)
        scale(sy, (L + W / 2) * (1 - sy), B * (1 - sy));
      else
        d = sy, v = B * (1 - sy);
      break;
    case forms::kHandleRight:
      if (uniform)
        scale(sx, L * (1 - sx), (B + H / 2) * (1 - sx));
      else
        a = sx, h = L * (1 - sx);
      break;
    case forms::kHandleBottom:
      if (uniform)
        scale(1 - sy, (L + W / 2) * sy, B * sy + dy);
      else
        d = 1 - sy, v = B * sy + dy;
      break;
    case forms::kHandleLeft:
      if (uniform)
        scale(1 - sx, L * sx + dx, (B + H / 2) * sx);
      else
        a = 1 - sx, h = L * sx + dx;
      break;
    default:
      break;
  }
  const float x1 = a * L + h, x2 = a * R + h, y1 = d * T + v, y2 = d * B + v;
  return SL::RectF(std::min(x1, x2), std::max(y1, y2), std::max(x1, x2), std::min(y1, y2));
}

