// Drawing helpers of the view layer.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "bl/BLService.h"
#include "bl/Cursor.h"
#include "bl/SnapInfo.h"
#include "graphics/internal/Geometry.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderTarget.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/service_object.h"
#include "support-proxy/SL/Geometry.h"

namespace BL {

struct TransformerPainter {
  // A hairline from `from` to `to` (target space) that stays crisp: both ends
  // are mapped to device pixels and moved to pixel centres, and the line is
  // stroked in device space with the thinnest width. A null dash draws solid.
  // The target's transform is restored afterwards; an exception from the
  // target leaves it at the identity.
  static void DrawLine(SODetails::BasicServiceObjectPtr<GRenderTarget> target, const SL::PointF& from,
                       const SL::PointF& to, SODetails::BasicServiceObjectPtr<GBrush> brush,
                       const GDashPattern* dash) {
    SLMatrix m{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    target->GetCTM(&m);
    target->SetCTM(static_cast<const SLMatrix*>(nullptr));
    const SLPointF start = ToPixelCentre(m, from);
    const SLPointF end = ToPixelCentre(m, to);
    GStrokeParams params{};
    params.lineJoin = 0;
    params.lineCap = 0;
    params.miterLimit = 10.0f;
    if (dash) params.dash = *dash;
    target->StrokeLine(&start, &end, brush.get(), 0.0f, static_cast<const GStrokeParams*>(&params));
    target->SetCTM(static_cast<const SLMatrix*>(&m));
  }

  // The closed outline of a quadrilateral (target space: top-left,
  // top-right, bottom-left, bottom-right) with its corners on device pixel
  // centres, filled and then stroked with the thinnest width when the
  // brushes are given; a null dash strokes solid. The target's transform is
  // restored afterwards.
  static void DrawFrame(SODetails::BasicServiceObjectPtr<RenderService> service,
                        SODetails::BasicServiceObjectPtr<GRenderTarget> target, const SL::Quad& quad,
                        SODetails::BasicServiceObjectPtr<GBrush> fill, SODetails::BasicServiceObjectPtr<GBrush> stroke,
                        const GDashPattern* dash) {
    SLMatrix m{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    target->GetCTM(&m);
    target->SetCTM(static_cast<const SLMatrix*>(nullptr));
    const SLPointF topLeft = ToPixelCentre(m, quad.p1);
    const SLPointF topRight = ToPixelCentre(m, quad.p2);
    const SLPointF bottomLeft = ToPixelCentre(m, quad.p3);
    const SLPointF bottomRight = ToPixelCentre(m, quad.p4);
    GGeometry* raw = nullptr;
    service->CreateGeometry(&raw);
    const auto geometry = SODetails::BasicServiceObjectPtr<GGeometry>::Attach(raw);
    if (geometry) {
      geometry->BeginFigure(&bottomLeft);
      geometry->LineTo(&bottomRight);
      geometry->LineTo(&topRight);
      geometry->LineTo(&topLeft);
      geometry->EndFigureClose();
      if (fill) target->FillGeometry(geometry.get(), fill.get());
      if (stroke) {
        GStrokeParams params{};
        params.lineJoin = kBevelJoin;
        params.lineCap = 0;
        params.miterLimit = 0.0f;
        if (dash) params.dash = *dash;
        target->StrokeGeometry(geometry.get(), stroke.get(), 0.0f, static_cast<const GStrokeParams*>(&params));
      }
    }
    target->SetCTM(static_cast<const SLMatrix*>(&m));
  }

  // The closed outline of a quadrilateral (target space) through its
  // corners moved to device pixel centres, in target space: for filling or
  // combining where the drawn frames lie.
  static SODetails::BasicServiceObjectPtr<GGeometry> CreateFrameGeometry(
      SODetails::BasicServiceObjectPtr<RenderService> service, SODetails::BasicServiceObjectPtr<GRenderTarget> target,
      const SL::Quad& quad) {
    SLMatrix m{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    target->GetCTM(&m);
    SL::Matrix back;
    if (!SL::Matrix(m).Invert(&back)) back = SL::Matrix();
    const auto snapped = [&](const SL::PointF& p) -> SLPointF { return back.MapPoint(SL::PointF(ToPixelCentre(m, p))); };
    const SLPointF topLeft = snapped(quad.p1), topRight = snapped(quad.p2);
    const SLPointF bottomLeft = snapped(quad.p3), bottomRight = snapped(quad.p4);
    GGeometry* raw = nullptr;
    service->CreateGeometry(&raw);
    auto geometry = SODetails::BasicServiceObjectPtr<GGeometry>::Attach(raw);
    if (!geometry) return geometry;
    geometry->BeginFigure(&bottomLeft);
    geometry->LineTo(&bottomRight);
    geometry->LineTo(&topRight);
    geometry->LineTo(&topLeft);
    geometry->EndFigureClose();
    return geometry;
  }

  // A round handle of `radius` device pixels centred on `centre` (target
  // space), filled and then outlined with the thinnest width when the
  // brushes are given.
  static void DrawMarker(SODetails::BasicServiceObjectPtr<GRenderTarget> target,
                         SODetails::BasicServiceObjectPtr<GBrush> fill, SODetails::BasicServiceObjectPtr<GBrush> stroke,
                         const SL::PointF& centre, float radius) {
    SLMatrix m{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    target->GetCTM(&m);
    target->SetCTM(static_cast<const SLMatrix*>(nullptr));
    const SLRectF box = Around(ToPixelCentre(m, centre), radius);
    if (fill) target->FillEllipse(&box, fill.get());
    if (stroke) target->StrokeEllipse(&box, stroke.get(), 0.0f, static_cast<const GStrokeParams*>(nullptr));
    target->SetCTM(static_cast<const SLMatrix*>(&m));
  }

  // The pivot of a scale or rotation: a circle of `circleRadius` device
  // pixels, filled and outlined, with a dot of `dotRadius` in the outline's
  // brush at its centre.
  static void DrawOrigin(SODetails::BasicServiceObjectPtr<GRenderTarget> target,
                         SODetails::BasicServiceObjectPtr<GBrush> fill, SODetails::BasicServiceObjectPtr<GBrush> stroke,
                         const SL::PointF& centre, float dotRadius, float circleRadius) {
    SLMatrix m{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    target->GetCTM(&m);
    target->SetCTM(static_cast<const SLMatrix*>(nullptr));
    const SLPointF c = ToPixelCentre(m, centre);
    const SLRectF outer = Around(c, circleRadius);
    if (fill) target->FillEllipse(&outer, fill.get());
    if (stroke) {
      target->StrokeEllipse(&outer, stroke.get(), 0.0f, static_cast<const GStrokeParams*>(nullptr));
      const SLRectF dot = Around(c, dotRadius);
      target->FillEllipse(&dot, stroke.get());
    }
    target->SetCTM(static_cast<const SLMatrix*>(&m));
  }

  // The snapping feedback (page space): the guides dashed, the distances
  // and scales as dimension lines.
  static void DrawSnapInfo(SODetails::BasicServiceObjectPtr<RenderService> service,
                           SODetails::BasicServiceObjectPtr<GRenderTarget> target,
                           SODetails::BasicServiceObjectPtr<BLSnapInfo> info,
                           SODetails::BasicServiceObjectPtr<GBrush> brush) {
    if (!info) return;
    const auto ends = [](const BLSnapLine& line) {
      return std::pair<SL::PointF, SL::PointF>(SL::PointF(line.x1, line.y1), SL::PointF(line.x2, line.y2));
    };
    GDashPattern guideDash{};
    guideDash.phase = 0.0f;
    guideDash.lengths[0] = kGuideDashLength;
    guideDash.count = 1;
    for (const BLSnapLine& line :
         ReadLines([&](BLSnapLine* l, uint32_t n, uint32_t* c) { info->GetGuides(l, n, c); })) {
      const auto [from, to] = ends(line);
      DrawLine(target, from, to, brush, &guideDash);
    }
    for (const BLSnapLine& line :
         ReadLines([&](BLSnapLine* l, uint32_t n, uint32_t* c) { info->GetDistances(l, n, c); })) {
      const auto [from, to] = ends(line);
      DrawMetricLine(service, target, from, to, brush);
    }
    for (const BLSnapLine& line :
         ReadLines([&](BLSnapLine* l, uint32_t n, uint32_t* c) { info->GetScales(l, n, c); })) {
      const auto [from, to] = ends(line);
      DrawMetricLine(service, target, from, to, brush);
    }
  }

  // A dimension line from a to b: an arrowhead pointing outwards and a tick
  // across the line at each end, in device pixels whatever the zoom.
  static void DrawMetricLine(SODetails::BasicServiceObjectPtr<RenderService> service,
                             SODetails::BasicServiceObjectPtr<GRenderTarget> target, const SL::PointF& a,
                             const SL::PointF& b, SODetails::BasicServiceObjectPtr<GBrush> brush) {
    SLMatrix m{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    target->GetCTM(&m);
    target->SetCTM(static_cast<const SLMatrix*>(nullptr));
    const SLPointF A = ToPixelCentre(m, a), B = ToPixelCentre(m, b);
    float ux = B.x - A.x, uy = B.y - A.y;
    const float length = std::sqrt(ux * ux + uy * uy);
    // Ends on one pixel keep the zero direction: everything collapses there.
    if (length < -kSameEnds || length > kSameEnds) {
      ux /= length;
      uy /= length;
    }
    const auto offset = [](const SLPointF& p, float k, float x, float y) { return SLPointF{p.x + k * x, p.y + k * y}; };
    const auto triangle = [&](const SLPointF& p0, const SLPointF& p1, const SLPointF& p2) {
      GGeometry* raw = nullptr;
      service->CreateGeometry(&raw);
      const auto geometry = SODetails::BasicServiceObjectPtr<GGeometry>::Attach(raw);
      if (!geometry) return;
      geometry->BeginFigure(&p0);
      geometry->LineTo(&p1);
      geometry->LineTo(&p2);
      geometry->EndFigureClose();
      target->FillGeometry(geometry.get(), brush.get());
    };
    triangle(A, offset(A, kArrowSize, ux + uy, uy - ux), offset(A, kArrowSize, ux - uy, ux + uy));
    triangle(B, offset(B, -kArrowSize, ux - uy, ux + uy), offset(B, -kArrowSize, ux + uy, uy - ux));
    GStrokeParams params{};
    params.lineJoin = 0;
    params.lineCap = 0;
    params.miterLimit = 10.0f;
    const auto stroke = [&](const SLPointF& p, const SLPointF& q) {
      target->StrokeLine(&p, &q, brush.get(), 0.0f, static_cast<const GStrokeParams*>(&params));
    };
    stroke(offset(A, kTickHalf, uy, -ux), offset(A, -kTickHalf, uy, -ux));
    stroke(offset(B, kTickHalf, uy, -ux), offset(B, -kTickHalf, uy, -ux));
    stroke(A, B);
    target->SetCTM(static_cast<const SLMatrix*>(&m));
  }

 private:
  static constexpr int32_t kBevelJoin = 2;
  static constexpr float kGuideDashLength = 4.0f;
  static constexpr float kSameEnds = 0.0001f;
  static constexpr float kArrowSize = 4.0f;
  static constexpr float kTickHalf = 5.0f;

  template <class Read>
  static std::vector<BLSnapLine> ReadLines(Read read) {
    uint32_t count = 0;
    read(nullptr, 0, &count);
    if (count == 0) return {};
    std::vector<BLSnapLine> lines(count);
    read(lines.data(), count, &count);
    lines.resize(std::min<size_t>(count, lines.size()));
    return lines;
  }

  static SLRectF Around(const SLPointF& c, float radius) {
    return SLRectF{c.x - radius, c.y - radius, c.x + radius, c.y + radius};
  }

  static SLPointF ToPixelCentre(const SLMatrix& m, const SL::PointF& p) {
    const double x = static_cast<double>(m.a) * p.x + static_cast<double>(m.c) * p.y + m.h;
    const double y = static_cast<double>(m.b) * p.x + static_cast<double>(m.d) * p.y + m.v;
    return SLPointF{std::trunc(static_cast<float>(x)) + 0.5f, std::trunc(static_cast<float>(y)) + 0.5f};
  }
};

// Sets the pointer shape through the hub's cursor service; nothing happens
// when the hub is not there. A refused lookup and a failing cursor service
// raise their errors.
inline void SetCursor(BLCursorType kind) {
  SP::ServiceObjectPtr hub = SP::GetService("BLService");
  if (!hub) return;
  BLCursor* raw = nullptr;
  static_cast<BLService*>(hub.get())->GetBLCursor(&raw);
  const auto cursor = SODetails::BasicServiceObjectPtr<BLCursor>::Attach(raw);
  if (cursor) cursor->SetCursor(kind);
}

}  // namespace BL
