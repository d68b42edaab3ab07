// "RenderService": the factory of every render-service object.
#pragma once

#include <cstdint>

#include "graphics/internal/Bitmap.h"
#include "graphics/internal/BitmapCache.h"
#include "graphics/internal/Geometry.h"
#include "graphics/internal/Region.h"
#include "graphics/internal/RenderTarget.h"
#include "service-common/so_declare.h"
#include "support-proxy/SL/GeometryTypes.h"

// Gathers the creation calls for targets, bitmaps, geometry, gradients, brushes, palettes, regions
// and fonts, each handing its object back through the last parameter. Some products feed later
// calls: a bitmap goes into a bitmap target or bitmap brush, and a gradient must exist before its
// gradient brush. The view comes in as void*, so the compiler cannot check it; a class with
// several bases has to be converted to GPlatformView* first, or the address may be wrong. Array
// lengths travel separately as element counts: 5 mesh vertices, being a strip, make 3 triangles.
SO_INTERFACE_BEGIN(RenderService)
  SO_METHOD(0, CreateNSViewRenderTarget, (void* view, GRuntimeMode mode, GRenderTarget** out))
  SO_METHOD(1, CreateBitmapRenderTarget, (GBitmap * bitmap, GRuntimeMode mode, GRenderTarget** out))
  SO_METHOD(2, CreateBitmap, (const GBitmapAttrs* attrs, GBitmap** out))
  SO_METHOD(3, CreateBitmapFromFile, (const wchar_t* path, GBitmap** out))
  SO_METHOD(4, CreateBitmapFromMemory, (const void* data, unsigned long size, GBitmap** out))
  SO_METHOD(5, CreateGeometry, (GGeometry * *out))
  SO_METHOD(6, CreateLinearGradient, (const GLinearGradientAttrs* attrs, GGradient** out))
  SO_METHOD(7, CreateRadialGradient, (const GRadialGradientAttrs* attrs, GGradient** out))
  SO_METHOD(8, CreateMeshGradient, (const GMeshVertex* vertices, unsigned long count, GGradient** out))
  SO_METHOD(9, CreateSolidBrush, (const GColor* color, GBrush** out))
  SO_METHOD(10, CreateSolidBrushARGB, (unsigned int argb, GBrush** out))
  SO_METHOD(11, CreateBitmapBrush,
            (GBitmap * bitmap, float opacity, const GBitmapBrushAttrs* attrs, const SLMatrix* transform, GBrush** out))
  SO_METHOD(12, CreateGradientBrush, (GGradient * gradient, float opacity, const SLMatrix* transform, GBrush** out))
  SO_METHOD(13, CreatePalette, (const unsigned int* colors, unsigned long count, GPalette** out))
  SO_METHOD(14, CreateRegion, (GRegion * *out))
  SO_METHOD(15, CreateRegionFromRect, (const SLRectI* rect, GRegion** out))
  SO_METHOD(16, CreateFontFace, (const wchar_t* name, GFontStyle style, float size, GFont** out))
SO_INTERFACE_END(RenderService)
