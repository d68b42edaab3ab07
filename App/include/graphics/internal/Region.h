// Areas of whole pixels, and font faces, of the render service.
#pragma once

#include <cstdint>

#include "graphics/internal/Geometry.h"
#include "service-common/so_declare.h"
#include "support-proxy/SL/GeometryTypes.h"

// Describes a pixel area that can be queried, moved, combined and listed as rectangles, next to a
// font handle with no operations of its own. EnumRects passes its rectangles to this callback,
// whose context pointer carries the caller's state.
typedef void (*GRegionEnumRectsProc)(const SLRectI* rect, void* context);

// Offset and both Combine calls have no output parameter, unlike GGeometry's Combine, so their
// result is this region itself.
SO_INTERFACE_BEGIN(GRegion)
  SO_METHOD(0, IsAreaEmpty, (bool* empty))
  SO_METHOD(1, GetBound, (SLRectI * bound))
  SO_METHOD(2, ContainsPoint, (const SLPointI* point, bool* contains))
  SO_METHOD(3, ContainsRect, (const SLRectI* rect, bool* contains))
  SO_METHOD(4, Contains, (GRegion * other, bool* contains))
  SO_METHOD(5, HasIntersection, (GRegion * other, bool* intersects))
  SO_METHOD(6, HasIntersectionWithRect, (const SLRectI* rect, bool* intersects))
  SO_METHOD(7, Offset, (int32_t dx, int32_t dy))
  SO_METHOD(8, Combine, (GRegion * other, GCombineMode mode))
  SO_METHOD(9, CombineRect, (const SLRectI* rect, GCombineMode mode))
  SO_METHOD(10, EnumRects, (GRegionEnumRectsProc callback, void* context))
SO_INTERFACE_END(GRegion)

enum GFontStyle : int32_t {
  GFontStyle_Regular = 0,
  GFontStyle_Bold = 1,
  GFontStyle_Italic = 2,
  // Bold | Italic, 1 | 2 = 3.
  GFontStyle_BoldItalic = 3,
};

// A handle that render targets draw text with.
SO_INTERFACE_BEGIN(GFont)
SO_INTERFACE_END(GFont)
