// Drawing surfaces of the render service, with the brushes and gradients
// they paint with.
#pragma once

#include <cstdint>

#include "graphics/internal/Bitmap.h"
#include "graphics/internal/Geometry.h"
#include "graphics/internal/Region.h"
#include "service-common/so_declare.h"
#include "support-proxy/SL/GeometryTypes.h"

// Which back end a view target draws with; bitmap targets always draw in software.
enum GRuntimeMode : int32_t {
  GRuntimeMode_Hardware = 0,
  GRuntimeMode_Software = 1,
  GRuntimeMode_Print = 2,
};

enum GMaskMode : int32_t {
  GMaskMode_Alpha = 0,
  GMaskMode_InvertedAlpha = 1,
  GMaskMode_Luminosity = 2,
  GMaskMode_InvertedLuminosity = 3,
};

// The document model's order of blend modes.
enum GBlendMode : int32_t {
  GBlendMode_Normal = 0,
  GBlendMode_Multiply = 1,
  GBlendMode_Screen = 2,
  GBlendMode_Overlay = 3,
  GBlendMode_Darken = 4,
  GBlendMode_Lighten = 5,
  GBlendMode_ColorBurn = 6,
  GBlendMode_ColorDodge = 7,
  GBlendMode_HardLight = 8,
  GBlendMode_SoftLight = 9,
  GBlendMode_Difference = 10,
  GBlendMode_Exclusion = 11,
  GBlendMode_Hue = 12,
  GBlendMode_Saturation = 13,
  GBlendMode_Color = 14,
  GBlendMode_Luminosity = 15,
};

enum GInterpolationMode : int32_t {
  GInterpolationMode_Nearest = 0,
  GInterpolationMode_Linear = 1,
  GInterpolationMode_HighQuality = 2,
};

enum GExtendMode : int32_t {
  GExtendMode_Clamp = 0,
  GExtendMode_Repeat = 1,
  GExtendMode_Mirror = 2,
};

// A transparency group.
struct GLayerParams {
  SLRectF bounds;
  float opacity;
  bool isolated;
  bool knockout;
};

// Straight (not premultiplied) colour, each channel 0 to 1.
struct GColor {
  float red;
  float green;
  float blue;
  float alpha;
};

struct GBitmapBrushAttrs {
  GInterpolationMode interpolationMode;
  GExtendMode extendModeX;
  GExtendMode extendModeY;
};

struct GGradientStop {
  float offset;
  uint32_t color;  // 0xAARRGGBB
};

struct GLinearGradientAttrs {
  const GGradientStop* stops;
  uint32_t stopCount;
  SLPointF start;
  SLPointF end;
  bool extendStart;
  bool extendEnd;
};

struct GRadialGradientAttrs {
  const GGradientStop* stops;
  uint32_t stopCount;
  SLPointF startCenter;
  float startRadius;
  SLPointF endCenter;
  float endRadius;
  bool extendStart;
  bool extendEnd;
};

// A triangle strip: vertices i - 2, i - 1 and i make a triangle.
struct GMeshVertex {
  float x;
  float y;
  uint32_t color;  // 0xAARRGGBB
};

SO_INTERFACE_BEGIN(GBrush)
SO_INTERFACE_END(GBrush)

SO_INTERFACE_BEGIN(GGradient)
SO_INTERFACE_END(GGradient)

// The code of EndPaint when the surface was lost: draw again on a new target.
inline constexpr int32_t kGRenderTargetPaintNotFinished = 0x30002;

// GRenderTarget, bound by name: (const SLPointI* origin), the device pixel the
// target's first pixel stands for from the next BeginPaint on. The transform,
// clips and brushes stay in device space, so that a part of a page drawn
// into its own bitmap gets the very pixels of the whole page there. A target
// that cannot answers SOResult::kNotFound; its caller folds the corner into
// the transform instead.
inline constexpr char kGRenderTargetSetDeviceOrigin[] = "SetDeviceOrigin";
// GRenderTarget, bound by name: (SLPointI* origin), the origin set above;
// (0, 0) on a target that has none.
inline constexpr char kGRenderTargetGetDeviceOrigin[] = "GetDeviceOrigin";

SO_INTERFACE_BEGIN(GRenderTarget)
  SO_METHOD(0, GetPixelFormat, (GPixelFormat * format))
  SO_METHOD(1, GetSize, (SLSizeI * size))
  SO_METHOD(2, Clear, (unsigned int argb))
  SO_METHOD(3, BeginPaint, ())
  SO_METHOD(4, EndPaint, ())
  SO_METHOD(5, PushState, ())
  SO_METHOD(6, PopState, ())
  SO_METHOD(7, GetCTM, (SLMatrix * matrix))
  SO_METHOD(8, SetCTM, (const SLMatrix* matrix))
  SO_METHOD(9, ConcatCTM, (const SLMatrix* matrix))
  SO_METHOD(10, RotateCTM, (float radians))
  SO_METHOD(11, ScaleCTM, (float sx, float sy))
  SO_METHOD(12, TranslateCTM, (float dx, float dy))
  SO_METHOD(13, SetInterpolationMode, (GInterpolationMode mode))
  SO_METHOD(14, SetBlendMode, (GBlendMode mode))
  SO_METHOD(15, SetStrokeAdjustment, (bool adjust))
  SO_METHOD(16, SetOpacityMask, (GMaskMode mode, GBrush* mask))
  SO_METHOD(17, SetShapeMask, (GMaskMode mode, GBrush* mask))
  SO_METHOD(18, BeginLayer, (const GLayerParams* params))
  SO_METHOD(19, EndLayer, ())
  SO_METHOD(20, FillGeometry, (GGeometry * geometry, GBrush* brush))
  SO_METHOD(21, FillTextGeometry, (GGeometry * geometry, GBrush* brush))
  SO_METHOD(22, FillRect, (const SLRectF* rect, GBrush* brush))
  SO_METHOD(23, FillEllipse, (const SLRectF* box, GBrush* brush))
  SO_METHOD(24, StrokeGeometry, (GGeometry * geometry, GBrush* brush, float lineWidth, const GStrokeParams* params))
  SO_METHOD(25, StrokeLine,
            (const SLPointF* start, const SLPointF* end, GBrush* brush, float lineWidth, const GStrokeParams* params))
  SO_METHOD(26, StrokeRect, (const SLRectF* rect, GBrush* brush, float lineWidth, const GStrokeParams* params))
  SO_METHOD(27, StrokeEllipse, (const SLRectF* box, GBrush* brush, float lineWidth, const GStrokeParams* params))
  SO_METHOD(28, ClipGeometry, (GGeometry * geometry))
  SO_METHOD(29, ClipRect, (const SLRectF* rect))
  SO_METHOD(30, ClipEllipse, (const SLRectF* box))
  SO_METHOD(31, DrawBitmap, (GBitmap * bitmap, float opacity))
  SO_METHOD(32, DrawGradient, (GGradient * gradient, float opacity))
  SO_METHOD(33, FillMask, (GBitmap * mask, GBrush* brush))
  SO_METHOD(34, InvertRect, (const SLRectF* rect))
  SO_METHOD(35, FillText, (GFont * font, const wchar_t* text, GBrush* brush))
SO_INTERFACE_END(GRenderTarget)
