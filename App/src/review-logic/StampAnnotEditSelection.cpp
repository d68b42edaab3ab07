/*
 * Paints the editing frame of a selected stamp and puts a stamp under editing or highlighting in
 * the view. Select wraps the annotation, its document and any snap data in a StampAnnotEditObject
 * and passes it to the view under the StampAnnotEdit atom, the same name the selection is
 * registered with. On a paint, Draw reads such an object: the running operation decides between a
 * plain frame with handles and an old and a new frame without them.
 */
#include "StampAnnotEditSelection.h"

#include <cmath>

#include "bl/AutoReg.h"
#include "bl/BLDocumentView.h"
#include "bl/BLService.h"
#include "bl/detail/EditCoreService.h"

ORLO_AUTOREG_SELECTION(StampAnnotEditSelection, "StampAnnotEdit");

namespace {

constexpr unsigned kWhite = 0xFFFFFFFFu;
constexpr float kOldFrameDash = 10.0f;

const uint32_t kStampAnnotEditAtom = [] {
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString("StampAnnotEdit", &atom);
  return atom;
}();

// The point midway between the two: (10, 0) and (30, 8) give (20, 4).
SL::PointF Half(const SL::PointF& a, const SL::PointF& b) {
  return SL::PointF(a.x + (b.x - a.x) * 0.5f, a.y + (b.y - a.y) * 0.5f);
}

// The quadrilateral turned by `angle` about its centre.
SL::Quad Turned(const SL::Quad& q, float angle) {
  // p1 and p4 are opposite corners, and so are p2 and p3, so halfway between the midpoints of the
  // two diagonals lies the centre.
  const SL::PointF c = Half(Half(q.p1, q.p4), Half(q.p2, q.p3));
  const float s = std::sin(angle), k = std::cos(angle);
  // The last two terms keep the centre in place. For a quarter turn s = 1 and k = 0, so a centre
  // of (10, 20) gives offsets 30 and 10, and the centre maps to (-20 + 30, 10 + 10), which is
  // itself.
  const SL::Matrix m(k, s, -s, k, (1 - k) * c.x + s * c.y, (1 - k) * c.y - s * c.x);
  return m.MapQuad(q);
}

}  // namespace

int32_t StampAnnotEditSelection::Draw(GRenderTarget* rawTarget, unsigned page) {
  if (!rawTarget) return SOResult::kInvalidArgument;
  if (!object_ || !render_ || page != object_->GetPageIndex()) return SOResult::kOk;
  // The Edit menu learns from this that Copy, Cut and Paste reach the tool;
  // the first paint is the first moment the view listens.
  if (!announced_) {
    // Set before the event goes out, so that a paint started by a listener does not announce a
    // second time.
    announced_ = true;
    SO_FIRE_EVENT(BLSelection, OnAvailableOperationsChanged, kStampEditOperations);
  }
  const SODetails::BasicServiceObjectPtr<GRenderTarget> target(rawTarget);
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  const auto frame = BL::SolidBrush(render_, look.AnnotTransformerFrameColor.Value());
  const auto snap = BL::SolidBrush(render_, look.SnapLinesColor.Value());
  const auto white = BL::SolidBrush(render_, kWhite);
  SL::Quad quad;
  if (object_->GetOperation() != review::kTransformNone) {
    GDashPattern dash{};
    dash.phase = 0.0f;
    dash.lengths[0] = kOldFrameDash;
    dash.count = 1;
    BL::TransformerPainter::DrawFrame(render_, target, BL::QuadOfRect(object_->GetRect()), nullptr, frame, &dash);
    quad = BL::QuadOfRect(object_->GetOperationRect());
    // A rotation shows the operation's rectangle turned by its angle; the other operations leave
    // it upright and add the guides if the object has any.
    if (object_->GetOperation() == review::kTransformRotate)
      quad = Turned(quad, object_->GetOperationRotate());
    else if (const auto info = object_->GetSnapInfo())
      BL::TransformerPainter::DrawSnapInfo(render_, target, info, snap);
  } else {
    quad = BL::QuadOfRect(object_->GetRect());
  }
  BL::TransformerPainter::DrawFrame(render_, target, quad, nullptr, frame, nullptr);
  // Handles are drawn only for a stamp at rest; during an operation the two frames are enough.
  if (object_->GetOperation() != review::kTransformNone) return SOResult::kOk;
  const float radius = look.TransformerAnchorRadius.Value();
  // Corners first, then the middles of the sides. Going round the frame the corners run p1, p2,
  // p4, p3, hence the pairs used for the sides.
  const SL::PointF handles[8] = {quad.p1, quad.p2, quad.p4, quad.p3, Half(quad.p1, quad.p2), Half(quad.p2, quad.p4),
                                 Half(quad.p3, quad.p4), Half(quad.p1, quad.p3)};
  for (const SL::PointF& h : handles) BL::TransformerPainter::DrawMarker(target, white, frame, h, radius);
  return SOResult::kOk;
}

int32_t StampAnnotEditSelectFactory::Select(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, bool highlight,
                                            BLInputHandler** tool) {
  if (!view || !annot) return SOResult::kInvalidArgument;
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  auto document = SODetails::BasicServiceObjectPtr<BLDocument>::Attach(raw);
  // Without the hub or its edit service the stamp is still selected; it
  // then snaps to nothing.
  SODetails::BasicServiceObjectPtr<BLSnapData> snap;
  // A highlight gets no tool, so there is nothing that would snap, and *tool is left untouched.
  if (!highlight) {
    if (const auto hub = SP::GetServiceAs<BLService>("BLService")) {
      EditCoreService* rawEdit = nullptr;
      hub->GetEditService(&rawEdit);
      if (const auto edit = SODetails::BasicServiceObjectPtr<EditCoreService>::Attach(rawEdit)) {
        BLSnapData* rawSnap = nullptr;
        edit->CollectAnnotSnapData(view, page, annot, &rawSnap);
        snap = SODetails::BasicServiceObjectPtr<BLSnapData>::Attach(rawSnap);
      }
    }
  }
  // The selection and the tool each copy this pointer during the call.
  auto object = std::make_shared<review::StampAnnotEditObject>(std::move(document), page,
                                                               review::StampAnnotHandle(annot, false), std::move(snap));
  if (highlight)
    view->SetHighlightNamed(kStampAnnotEditAtom, &object);
  else
    view->SetSelectionAndTool(kStampAnnotEditAtom, &object, tool);
  return SOResult::kOk;
}

SODetails::BasicServiceObjectPtr<BLAnnotEditSelectFactory> CreateStampAnnotEditSelectFactory() {
  auto made = StampAnnotEditSelectFactory::CreateInstance();
  return SODetails::BasicServiceObjectPtr<BLAnnotEditSelectFactory>::Attach(
      static_cast<BLAnnotEditSelectFactory*>(made.Detach()));
}
