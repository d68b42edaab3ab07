// Drawing helpers of the view layer.
#pragma once

#include <cmath>

#include "graphics/internal/Geometry.h"
#include "graphics/internal/RenderTarget.h"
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

 private:
  static SLPointF ToPixelCentre(const SLMatrix& m, const SL::PointF& p) {
    const double x = static_cast<double>(m.a) * p.x + static_cast<double>(m.c) * p.y + m.h;
    const double y = static_cast<double>(m.b) * p.x + static_cast<double>(m.d) * p.y + m.v;
    return SLPointF{std::trunc(static_cast<float>(x)) + 0.5f, std::trunc(static_cast<float>(y)) + 0.5f};
  }
};

}  // namespace BL
