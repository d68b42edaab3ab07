/*
 * Connects the shared edit object to the view. Select builds one object per call and passes it to
 * the view under the "LineAnnotEdit" atom, either as a highlight or as a selection with its tool.
 * Draw then reads that object afresh at each paint, so a move by the tool needs no message to the
 * selection, just a repaint.
 */
#include "LineAnnotEditSelection.h"

#include "bl/AutoReg.h"
#include "bl/BLDocumentView.h"

ORLO_AUTOREG_SELECTION(LineAnnotEditSelection, "LineAnnotEdit");

namespace {

constexpr unsigned kWhite = 0xFFFFFFFFu;
constexpr float kHairline = 0.0f;

// Must name the same string as the registration above, as the view is given this atom to find the
// selection by.
const uint32_t kLineAnnotEditAtom = [] {
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString("LineAnnotEdit", &atom);
  return atom;
}();

}  // namespace

int32_t LineAnnotEditSelection::Draw(GRenderTarget* rawTarget, unsigned page) {
  if (!rawTarget) return SOResult::kInvalidArgument;
  // A page other than the line's is no error: there is just nothing to paint on it.
  if (!object_ || !render_ || page != object_->GetPageIndex()) return SOResult::kOk;
  const SODetails::BasicServiceObjectPtr<GRenderTarget> target(rawTarget);
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  const auto frame = BL::SolidBrush(render_, look.AnnotTransformerFrameColor.Value());
  const auto white = BL::SolidBrush(render_, kWhite);
  // The frame comes from the stored rectangle, so during a move it stays at the old place while
  // the segment below shows the new one.
  BL::TransformerPainter::DrawFrame(render_, target, BL::QuadOfRect(object_->GetRect()), nullptr, frame, nullptr);
  if (object_->GetOperation() != review::kTransformNone) {
    const SLPointF from = object_->GetOperationStartPoint(), to = object_->GetOperationEndPoint();
    target->StrokeLine(&from, &to, frame.get(), kHairline, nullptr);
    return SOResult::kOk;
  }
  const float radius = look.TransformerAnchorRadius.Value();
  BL::TransformerPainter::DrawMarker(target, white, frame, object_->GetStartPoint(), radius);
  BL::TransformerPainter::DrawMarker(target, white, frame, object_->GetEndPoint(), radius);
  return SOResult::kOk;
}

int32_t LineAnnotEditSelectFactory::Select(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, bool highlight,
                                           BLInputHandler** tool) {
  if (!view || !annot) return SOResult::kInvalidArgument;
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  auto document = SODetails::BasicServiceObjectPtr<BLDocument>::Attach(raw);
  // The selection and the tool each copy this pointer; this one goes here.
  auto object = std::make_shared<review::LineAnnotEditObject>(std::move(document), page, annot);
  // A highlight brings no tool, and *tool is then left as the caller set it.
  if (highlight)
    view->SetHighlightNamed(kLineAnnotEditAtom, &object);
  else
    view->SetSelectionAndTool(kLineAnnotEditAtom, &object, tool);
  return SOResult::kOk;
}

SODetails::BasicServiceObjectPtr<BLAnnotEditSelectFactory> CreateLineAnnotEditSelectFactory() {
  auto made = LineAnnotEditSelectFactory::CreateInstance();
  // Detach gives up the reference that made holds and Attach takes it over, so the count stays
  // balanced through the change of pointer type.
  return SODetails::BasicServiceObjectPtr<BLAnnotEditSelectFactory>::Attach(
      static_cast<BLAnnotEditSelectFactory*>(made.Detach()));
}
