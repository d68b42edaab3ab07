// Drawing helpers of the view layer.
#pragma once

#include <algorithm>
#include <cmath>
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

  // A round handle of `radius` device pixels centred on `centre` (target
  // space), filled and then outlined with the thinnest width.
  static void DrawMarker(SODetails::BasicServiceObjectPtr<RenderService> service,
                         SODetails::BasicServiceObjectPtr<GRenderTarget> target, const SL::PointF& centre,
                         float radius, SODetails::BasicServiceObjectPtr<GBrush> fill,
                         SODetails::BasicServiceObjectPtr<GBrush> stroke) {
    SLMatrix m{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    target->GetCTM(&m);
    target->SetCTM(static_cast<const SLMatrix*>(nullptr));
    DrawCircle(service, target, ToPixelCentre(m, centre), radius, fill, stroke);
    target->SetCTM(static_cast<const SLMatrix*>(&m));
  }

  // The pivot of a scale or rotation: a ring of `outerRadius` around a dot
  // of `innerRadius`, both device pixels, with a cross through the centre.
  static void DrawOrigin(SODetails::BasicServiceObjectPtr<RenderService> service,
                         SODetails::BasicServiceObjectPtr<GRenderTarget> target, const SL::PointF& centre,
                         SODetails::BasicServiceObjectPtr<GBrush> fill, SODetails::BasicServiceObjectPtr<GBrush> stroke,
                         float innerRadius, float outerRadius) {
    SLMatrix m{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    target->GetCTM(&m);
    target->SetCTM(static_cast<const SLMatrix*>(nullptr));
    const SLPointF c = ToPixelCentre(m, centre);
    DrawCircle(service, target, c, outerRadius, fill, stroke);
    DrawCircle(service, target, c, innerRadius, nullptr, stroke);
    GStrokeParams params{};
    params.miterLimit = 10.0f;
    const SLPointF left{c.x - outerRadius, c.y}, right{c.x + outerRadius, c.y};
    const SLPointF top{c.x, c.y - outerRadius}, bottom{c.x, c.y + outerRadius};
    if (stroke) {
      target->StrokeLine(&left, &right, stroke.get(), 0.0f, static_cast<const GStrokeParams*>(&params));
      target->StrokeLine(&top, &bottom, stroke.get(), 0.0f, static_cast<const GStrokeParams*>(&params));
    }
    target->SetCTM(static_cast<const SLMatrix*>(&m));
  }

  // The snapping feedback: every guide, distance and scale line of the
  // result (page space), as crisp hairlines.
  static void DrawSnapInfo(SODetails::BasicServiceObjectPtr<GRenderTarget> target,
                           SODetails::BasicServiceObjectPtr<BLSnapInfo> info,
                           SODetails::BasicServiceObjectPtr<GBrush> brush) {
    if (!info) return;
    const auto draw = [&](const std::vector<BLSnapLine>& lines) {
      for (const BLSnapLine& line : lines)
        DrawLine(target, SL::PointF(line.x1, line.y1), SL::PointF(line.x2, line.y2), brush, nullptr);
    };
    draw(ReadLines(info, [&](BLSnapLine* l, uint32_t n, uint32_t* c) { info->GetGuides(l, n, c); }));
    draw(ReadLines(info, [&](BLSnapLine* l, uint32_t n, uint32_t* c) { info->GetDistances(l, n, c); }));
    draw(ReadLines(info, [&](BLSnapLine* l, uint32_t n, uint32_t* c) { info->GetScales(l, n, c); }));
  }

 private:
  static constexpr int32_t kBevelJoin = 2;

  template <class Read>
  static std::vector<BLSnapLine> ReadLines(const SODetails::BasicServiceObjectPtr<BLSnapInfo>&, Read read) {
    uint32_t count = 0;
    read(nullptr, 0, &count);
    std::vector<BLSnapLine> lines(count);
    if (count == 0) return lines;
    read(lines.data(), count, &count);
    lines.resize(std::min<size_t>(count, lines.size()));
    return lines;
  }

  // A circle in device space (the target at the identity).
  static void DrawCircle(const SODetails::BasicServiceObjectPtr<RenderService>& service,
                         const SODetails::BasicServiceObjectPtr<GRenderTarget>& target, const SLPointF& c, float radius,
                         const SODetails::BasicServiceObjectPtr<GBrush>& fill,
                         const SODetails::BasicServiceObjectPtr<GBrush>& stroke) {
    GGeometry* raw = nullptr;
    service->CreateGeometry(&raw);
    const auto geometry = SODetails::BasicServiceObjectPtr<GGeometry>::Attach(raw);
    if (!geometry) return;
    const SLRectF box{c.x - radius, c.y - radius, c.x + radius, c.y + radius};
    geometry->Ellipse(&box);
    if (fill) target->FillGeometry(geometry.get(), fill.get());
    if (stroke) {
      GStrokeParams params{};
      params.miterLimit = 10.0f;
      target->StrokeGeometry(geometry.get(), stroke.get(), 0.0f, static_cast<const GStrokeParams*>(&params));
    }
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
