#include "LineAnnotEditInputHandler.h"

#include <cmath>

#include "bl/ArrowKeys.h"
#include "bl/AutoReg.h"
#include "bl/BLDocumentView.h"
#include "bl/TransformerPainter.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"

ORLO_AUTOREG_INPUT_HANDLER(LineAnnotEditInputHandler, "LineAnnotEdit");

namespace {


constexpr BLPermReqObj kPermissionAnnots = 4;
constexpr BLPermReqOp kPermissionDelete = 2;
constexpr BLPermReqOp kPermissionModify = 5;

constexpr int32_t kCursorArrow = 0;
constexpr int32_t kCursorMove = 7;
constexpr unsigned kContextMenuMask = 31;

using SL::AtomOf;

const uint32_t kEditAtom = AtomOf("Edit");
const uint32_t kAnnotationAtom = AtomOf("Annotation");
const uint32_t kDeleteAtom = AtomOf("Delete");

int32_t CursorFor(review::TransformType type) { return type == review::kTransformMove ? kCursorMove : kCursorArrow; }

}  // namespace

int32_t LineAnnotEditInputHandler::Initialize(BLDocumentView* view, void* data) {
  if (!view) return SOResult::kInvalidArgument;
  SetView(view);
  if (!data) return SOResult::kInvalidArgument;
  object_ = *static_cast<const review::LineAnnotEditObjectPtr*>(data);
  return SOResult::kOk;
}

int32_t LineAnnotEditInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = kEditAtom;
  return SOResult::kOk;
}

int32_t LineAnnotEditInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

int32_t LineAnnotEditInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  *handled = false;
  const auto view = LockView();
  if (!view) return SOResult::kFailed;
  if (!object_) return SOResult::kOk;
  // Held for the call: a deletion makes the view let go of the tool.
  const SODetails::BasicServiceObjectPtr<BLInputHandler> self(this);
  struct Active {
    BLDocumentView*& slot;
    ~Active() { slot = nullptr; }
  } active{active_};
  active_ = view.get();
  *handled = ProcessEvent(*event);
  return SOResult::kOk;
}

bool LineAnnotEditInputHandler::ProcessEvent(const BLInputEvent& event) {
  const SL::PointF at(static_cast<float>(event.x), static_cast<float>(event.y));
  TransformContext context;
  switch (event.type) {
    case kBLInputCommand:
      return OnCommand(event.button);
    case kBLInputButtonDown:
      if (event.button == kBLInputLeftButton) return OnLButtonDown(at);
      if (event.button == kBLInputRightButton) return HitTest(at, &context);
      return false;
    case kBLInputButtonUp:
      if (event.button == kBLInputLeftButton) return OnLButtonUp(at);
      if (event.button == kBLInputRightButton) return OnRButtonUp(at);
      return false;
    case kBLInputPointerMove:
      return OnMouseMove(at);
    case kBLInputKeyDown:
      return OnKeyDown(event.button);
    case kBLInputKeyUp:
      return event.button == BL::kKeyForwardDelete && OnCommand(kDeleteAtom);
    default:
      return false;
  }
}

SL::PointF LineAnnotEditInputHandler::ToPage(const SL::PointF& at) const {
  const SLPointI device{SL::Math::Trunc(at.x), SL::Math::Trunc(at.y)};
  SLPointF p{0.0f, 0.0f};
  active_->MapPointToPage(object_->GetPageIndex(), &device, &p);
  return SL::PointF(p);
}

SL::PointF LineAnnotEditInputHandler::ToView(const SL::PointF& page) const {
  SLPointI device{0, 0};
  active_->MapPointToDevice(object_->GetPageIndex(), &page, &device);
  return SL::PointF(static_cast<float>(device.x), static_cast<float>(device.y));
}

bool LineAnnotEditInputHandler::HitTest(const SL::PointF& at, TransformContext* context) {
  const SL::PointF start = ToView(object_->GetStartPoint());
  const SL::PointF end = ToView(object_->GetEndPoint());
  const float r = __TypeSettingOptions::Instance()->LookAndFeel.TransformerScaleZoneRadius.Value();
  const auto within = [&](const SL::PointF& p) {
    const float dx = at.x - p.x, dy = at.y - p.y;
    return dx * dx + dy * dy <= r * r;
  };
  if (within(start)) {
    *context = {review::kTransformMove, kStartPoint, start};
    return true;
  }
  if (within(end)) {
    *context = {review::kTransformMove, kEndPoint, end};
    return true;
  }
  if (object_->HitTest(ToPage(at))) {
    *context = {review::kTransformMove, kWholeLine, at};
    return true;
  }
  return false;
}

bool LineAnnotEditInputHandler::Permitted(BLPermReqOp operation) {
  bool granted = false;
  active_->RequestPermissions(kPermissionAnnots, operation, true, &granted);
  return granted;
}

bool LineAnnotEditInputHandler::OnCommand(uint32_t atom) {
  if (atom != kDeleteAtom) return false;
  // A document that forbids changing annotations keeps its line.
  if (!Permitted(kPermissionDelete)) return true;
  active_->SetSelection(static_cast<BLSelection*>(nullptr));
  object_->Delete();
  finished_ = true;
  return true;
}

bool LineAnnotEditInputHandler::OnLButtonDown(const SL::PointF& at) {
  TransformContext context;
  if (!HitTest(at, &context)) {
    finished_ = true;
    return false;
  }
  if (!Permitted(kPermissionModify)) return true;
  object_->SetOperation(context.type);
  handle_ = context.handle;
  anchor_ = ToPage(SL::PointF(std::trunc(context.point.x), std::trunc(context.point.y)));
  active_->Invalidate();
  return true;
}

bool LineAnnotEditInputHandler::OnMouseMove(const SL::PointF& at) {
  switch (object_->GetOperation()) {
    case review::kTransformMove:
      HandleMoveInternal(ToPage(at));
      BL::SetCursor(static_cast<BLCursorType>(kCursorMove));
      return true;
    case review::kTransformNone: {
      TransformContext context;
      if (!HitTest(at, &context)) return false;
      active_->SetHighlight(static_cast<BLSelection*>(nullptr));
      BL::SetCursor(static_cast<BLCursorType>(CursorFor(context.type)));
      return true;
    }
    default:
      return true;
  }
}

bool LineAnnotEditInputHandler::OnLButtonUp(const SL::PointF& at) {
  if (object_->GetOperation() == review::kTransformNone) return false;
  object_->EndOperation();
  TransformContext context;
  if (HitTest(at, &context)) BL::SetCursor(static_cast<BLCursorType>(CursorFor(context.type)));
  active_->Invalidate();
  return true;
}

bool LineAnnotEditInputHandler::OnRButtonUp(const SL::PointF& at) {
  TransformContext context;
  if (!HitTest(at, &context)) return false;
  const SLPointI point{SL::Math::Trunc(at.x), SL::Math::Trunc(at.y)};
  active_->ShowContextMenu(kAnnotationAtom, &point, kContextMenuMask);
  return true;
}

bool LineAnnotEditInputHandler::OnKeyDown(uint32_t key) {
  float dx, dy;
  if (!BL::ArrowKeyOffset(key, &dx, &dy)) return false;
  MoveByKeyboard(dx, dy);
  return true;
}

// Each press is one committed move, so one undo step; its page distance
// follows the view's zoom and rotation.
void LineAnnotEditInputHandler::MoveByKeyboard(float dx, float dy) {
  if (!Permitted(kPermissionModify)) return;
  object_->SetOperation(review::kTransformMove);
  handle_ = kWholeLine;
  anchor_ = ToPage(SL::PointF(0.0f, 0.0f));
  active_->Invalidate();
  HandleMoveInternal(ToPage(SL::PointF(dx, dy)));
  object_->EndOperation();
}

// The offset applies to the stored ends, so the operation ends follow the
// pointer exactly however many moves came before.
void LineAnnotEditInputHandler::HandleMoveInternal(const SL::PointF& target) {
  const SL::PointF start = object_->GetStartPoint();
  const SL::PointF end = object_->GetEndPoint();
  if (target == anchor_) return;
  const float dx = target.x - anchor_.x, dy = target.y - anchor_.y;
  switch (handle_) {
    case kEndPoint:
      object_->SetOperationEndPoint(SL::PointF(end.x + dx, end.y + dy));
      break;
    case kStartPoint:
      object_->SetOperationStartPoint(SL::PointF(start.x + dx, start.y + dy));
      break;
    case kWholeLine:
      object_->SetOperationStartPoint(SL::PointF(start.x + dx, start.y + dy));
      object_->SetOperationEndPoint(SL::PointF(end.x + dx, end.y + dy));
      break;
  }
  active_->Invalidate();
}
