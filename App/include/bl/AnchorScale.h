// The scale a drag of one of a frame's handles gives, shared by the tools
// that resize page objects and text blocks by their frames.
#pragma once

#include <algorithm>

#include "bl/detail/EditCoreObject.h"
#include "support-proxy/SL/Geometry.h"

namespace BL {

// Scaling by (sx, sy) that keeps the point (fx, fy) in place.
inline SL::Matrix ScaleAbout(double sx, double sy, double fx, double fy) {
  return SL::Matrix(float(sx), 0, 0, float(sy), float(fx - fx * sx), float(fy - fy * sy));
}

// For a frame from (left, bottom) to (right, top), in the frame's own space,
// the handle at anchor dragged to the point that lies at the shares (u, v)
// of the frame's width and height from its lower left corner. A handle
// scales about the opposite corner or edge; keep takes one factor for both
// directions (an edge's then about the opposite edge's middle, a corner's the
// smaller of its two). No handle: the identity.
inline SL::Matrix AnchorScale(AnchorPlace anchor, double u, double v, bool keep, double left, double bottom,
                              double right, double top) {
  const double middleX = (left + right) / 2, middleY = (bottom + top) / 2;
  switch (anchor) {
    case kAnchorLeft:
      return keep ? ScaleAbout(1 - u, 1 - u, right, middleY) : ScaleAbout(1 - u, 1, right, 0);
    case kAnchorTop:
      return keep ? ScaleAbout(v, v, middleX, bottom) : ScaleAbout(1, v, 0, bottom);
    case kAnchorRight:
      return keep ? ScaleAbout(u, u, left, middleY) : ScaleAbout(u, 1, left, 0);
    case kAnchorBottom:
      return keep ? ScaleAbout(1 - v, 1 - v, middleX, top) : ScaleAbout(1, 1 - v, 0, top);
    case kAnchorTopLeft: {
      const double f = std::min(1 - u, v);
      return keep ? ScaleAbout(f, f, right, bottom) : ScaleAbout(1 - u, v, right, bottom);
    }
    case kAnchorTopRight: {
      const double f = std::min(u, v);
      return keep ? ScaleAbout(f, f, left, bottom) : ScaleAbout(u, v, left, bottom);
    }
    case kAnchorBottomLeft: {
      const double f = std::min(1 - u, 1 - v);
      return keep ? ScaleAbout(f, f, right, top) : ScaleAbout(1 - u, 1 - v, right, top);
    }
    case kAnchorBottomRight: {
      const double f = std::min(u, 1 - v);
      return keep ? ScaleAbout(f, f, left, top) : ScaleAbout(u, 1 - v, left, top);
    }
    default:
      return SL::Matrix();
  }
}

}  // namespace BL
