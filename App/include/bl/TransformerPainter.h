// Drawing helpers of the view layer.
#pragma once

#include <cmath>

#include "bl/BLService.h"
#include "bl/Cursor.h"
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

 private:
  static constexpr int32_t kBevelJoin = 2;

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
