// Path geometry of the render service, and the stroke style that render
// targets and widening share.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"
#include "support-proxy/SL/GeometryTypes.h"

enum GFillRule : int32_t {
  GFillRule_NonZero = 0,
  GFillRule_EvenOdd = 1,
};

// "This" is the geometry or region whose Combine is called.
enum GCombineMode : int32_t {
  GCombineMode_Intersect = 0,
  GCombineMode_Union = 1,
  GCombineMode_Xor = 2,
  GCombineMode_Exclude = 3,     // this minus other
  GCombineMode_Complement = 4,  // other minus this
};

inline constexpr uint32_t kGDashLengthsMax = 11;

// The layout of the document model's dash record.
struct GDashPattern {
  float phase;
  float lengths[kGDashLengthsMax];
  uint32_t count;  // 0: a solid line
};

struct GStrokeParams {
  int32_t lineJoin;  // 0 miter, 1 round, 2 bevel
  int32_t lineCap;   // 0 butt, 1 round, 2 projecting square
  float miterLimit;
  GDashPattern dash;
};

// Callbacks of SendToSink; every one must be set. Points live for one call.
struct GGeometrySink {
  void* context;
  void (*setFillRule)(void* context, GFillRule rule);
  void (*beginFigure)(void* context, const SLPointF* start);
  void (*endFigure)(void* context);
  void (*endFigureClose)(void* context);
  void (*lineTo)(void* context, const SLPointF* end);
  void (*curveTo)(void* context, const SLPointF* control1, const SLPointF* control2, const SLPointF* end);
};

SO_INTERFACE_BEGIN(GGeometry)
  SO_METHOD(0, SetFillRule, (GFillRule rule))
  SO_METHOD(1, GetFillRule, (GFillRule * rule))
  SO_METHOD(2, IsEmpty, (bool* empty))
  SO_METHOD(3, IsEqual, (GGeometry * other, bool* equal))
  SO_METHOD(4, GetCurrentPoint, (SLPointF * point))
  SO_METHOD(5, GetBound, (const SLMatrix* matrix, SLRectF* bound))
  SO_METHOD(6, BeginFigure, (const SLPointF* start))
  SO_METHOD(7, EndFigure, ())
  SO_METHOD(8, EndFigureClose, ())
  SO_METHOD(9, LineTo, (const SLPointF* end))
  SO_METHOD(10, ConicCurveTo, (const SLPointF* control, const SLPointF* end))
  SO_METHOD(11, CubicCurveTo, (const SLPointF* control1, const SLPointF* control2, const SLPointF* end))
  SO_METHOD(12, Rectangle, (const SLRectF* rect))
  SO_METHOD(13, Ellipse, (const SLRectF* rect))
  SO_METHOD(14, RoundRectangle, (const SLRectF* rect, float radiusX, float radiusY))
  SO_METHOD(15, Copy, (GGeometry * *out))
  SO_METHOD(16, SendToSink, (const GGeometrySink* sink))
  SO_METHOD(17, Transform, (const SLMatrix* matrix, GGeometry** out))
  SO_METHOD(18, Widen, (float strokeWidth, const GStrokeParams* params, float tolerance, GGeometry** out))
  SO_METHOD(19, Combine,
            (GGeometry * other, const SLMatrix* matrix, GCombineMode mode, float tolerance, GGeometry** out))
  SO_METHOD(20, HitTest, (const SLPointF* point, bool* inside))
SO_INTERFACE_END(GGeometry)

// GGeometry: (GGeometryFitter* fitter), the function that keeps a
// geometry's figures in room for them and no more, for a geometry built once
// and then kept (a glyph's outline); figures added afterwards grow it again.
// It takes any geometry of the render service that made this one. Found by
// name once, not per geometry, and bound late: the interface's record stays
// as it is.
inline constexpr char kGGetGeometryFitter[] = "GetGeometryFitter";
struct GGeometryFitter {
  void (*fit)(GGeometry* geometry);
};
