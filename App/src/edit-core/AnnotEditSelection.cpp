#include "AnnotEditSelection.h"

#include <cmath>

#include "bl/AutoReg.h"

namespace {

constexpr unsigned kWhite = 0xFFFFFFFFu;
constexpr float kDashLength = 10.0f;
// Edge handles need this many scale-zone radii between opposite edges.
constexpr float kEdgeHandleZones = 3.0f;

SL::PointF Half(const SL::PointF& a, const SL::PointF& b) {
  return SL::PointF(a.x + (b.x - a.x) * 0.5f, a.y + (b.y - a.y) * 0.5f);
}

float Distance(const SL::PointF& a, const SL::PointF& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

int32_t AnnotEditSelection::Draw(GRenderTarget* rawTarget, unsigned page) {
  if (!rawTarget) return SOResult::kInvalidArgument;
  if (!object_ || !render_ || page != object_->GetPageIndex()) return SOResult::kOk;
  // The Edit menu learns from this that Copy, Cut and Paste reach the tool;
  // the first paint is the first moment the view listens.
  if (!announced_) {
    announced_ = true;
    SO_FIRE_EVENT(BLSelection, OnAvailableOperationsChanged, kAnnotEditOperations);
  }
  const review::Ptr<GRenderTarget> target(rawTarget);
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  const auto frame = BL::SolidBrush(render_, look.AnnotTransformerFrameColor.Value());
  const auto snap = BL::SolidBrush(render_, look.SnapLinesColor.Value());
  const auto white = BL::SolidBrush(render_, kWhite);
  const bool operating = object_->GetOperation() != review::kTransformNone;
  SL::RectF outline = object_->GetRect();
  if (operating) {
    GDashPattern dash{};
    dash.phase = 0.0f;
    dash.lengths[0] = kDashLength;
    dash.count = 1;
    BL::TransformerPainter::DrawFrame(render_, target, BL::QuadOfRect(outline), nullptr, frame, &dash);
    outline = object_->GetOperationRect();
    if (const auto info = object_->GetSnapInfo()) BL::TransformerPainter::DrawSnapInfo(render_, target, info, snap);
  }
  const SL::Quad quad = BL::QuadOfRect(outline);
  BL::TransformerPainter::DrawFrame(render_, target, quad, nullptr, frame, nullptr);
  static const uint32_t text = [] {
    uint32_t atom = SL::kNoAtom;
    SLGetAtomFromString("Text", &atom);
    return atom;
  }();
  if (operating || object_->GetAnnotSubtype() == text) return SOResult::kOk;

  const float radius = look.TransformerAnchorRadius.Value();
  for (const SL::PointF& corner : {quad.p1, quad.p2, quad.p4, quad.p3})
    BL::TransformerPainter::DrawMarker(target, white, frame, corner, radius);

  SLMatrix ctm{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  target->GetCTM(&ctm);
  const SL::Matrix m(ctm);
  const SL::Quad device = m.MapQuad(quad);
  const float limit = kEdgeHandleZones * look.TransformerScaleZoneRadius.Value();
  const SL::PointF top = Half(quad.p1, quad.p2), bottom = Half(quad.p3, quad.p4);
  const SL::PointF left = Half(quad.p1, quad.p3), right = Half(quad.p2, quad.p4);
  if (Distance(Half(device.p1, device.p3), Half(device.p2, device.p4)) >= limit) {
    BL::TransformerPainter::DrawMarker(target, white, frame, top, radius);
    BL::TransformerPainter::DrawMarker(target, white, frame, bottom, radius);
  }
  if (Distance(Half(device.p1, device.p2), Half(device.p3, device.p4)) >= limit) {
    BL::TransformerPainter::DrawMarker(target, white, frame, right, radius);
    BL::TransformerPainter::DrawMarker(target, white, frame, left, radius);
  }
  return SOResult::kOk;
}
