/*
 * Turns the view's input events into operations on one selected stamp, whose state lives in a
 * shared edit object. A left press hit-tests the stamp and starts a move, scale or rotation,
 * pointer moves update the pending rectangle or angle, and the release has the edit object commit
 * it. The pending values are worked out from the stamp's committed rectangle, so steps do not add
 * up. An arrow key runs the whole cycle in one call. Handle zones are tested in view pixels, while
 * drags are computed in page coordinates with y growing upwards. The event methods rely on
 * active_, set for one HandleEvent call.
 */
#include "StampAnnotEditInputHandler.h"

#include <algorithm>
#include <cmath>

#include "bl/AnnotEditService.h"
#include "bl/ArrowKeys.h"
#include "bl/AutoReg.h"
#include "bl/BLDocumentView.h"
#include "bl/TransformerPainter.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"

ORLO_AUTOREG_INPUT_HANDLER(StampAnnotEditInputHandler, "StampAnnotEdit");

namespace {

using review::HandleType;
using review::TransformType;

constexpr BLPermReqObj kPermissionAnnots = 4;
constexpr BLPermReqOp kPermissionDelete = 2;
constexpr BLPermReqOp kPermissionModify = 5;
constexpr BLPermReqOp kPermissionCopy = 6;

constexpr int32_t kCursorArrow = 0;
constexpr int32_t kCursorMove = 7;
constexpr int32_t kCursorRotate = 8;
// First of two runs of eight resize cursors, one per 45° direction clockwise from the top: 9 to 16
// for a plain drag, 17 to 24 once kCursorResizeCommand is added.
constexpr int32_t kCursorResizeFirst = 9;
constexpr int32_t kCursorResizeCommand = 8;
constexpr unsigned kContextMenuMask = 31;
constexpr int kQuarterTurn = 90;
constexpr int kFullTurn = 360;
// A stamp whose width or height is no larger than this, in page units, is not scaled, since
// HandleScale divides by both.
constexpr float kDegenerate = 0.0001f;
constexpr float kEighthTurn = static_cast<float>(M_PI / 4.0);

using SL::AtomOf;

const uint32_t kEditAtom = AtomOf("Edit");
const uint32_t kAnnotationAtom = AtomOf("Annotation");
const uint32_t kDeleteAtom = AtomOf("Delete");
const uint32_t kCopyAtom = AtomOf("Copy");
const uint32_t kCutAtom = AtomOf("Cut");

// The direction of each handle seen from the stamp's centre, clockwise from
// the top in steps of 45°, by the page's quarter turns.
constexpr int kResizeOffset[4][9] = {
    {0, 7, 1, 3, 5, 0, 2, 4, 6},
    {0, 5, 7, 1, 3, 6, 0, 2, 4},
    {0, 3, 5, 7, 1, 4, 6, 0, 2},
    {0, 1, 3, 5, 7, 2, 4, 6, 0},
};

// The hit-test order of the handles.
constexpr HandleType kHandleOrder[8] = {review::kHandleTopLeft,    review::kHandleTopRight, review::kHandleBottomLeft,
                                        review::kHandleBottomRight, review::kHandleTop,      review::kHandleLeft,
                                        review::kHandleBottom,      review::kHandleRight};

SL::PointF Half(const SL::PointF& a, const SL::PointF& b) {
  return SL::PointF(a.x + (b.x - a.x) * 0.5f, a.y + (b.y - a.y) * 0.5f);
}

}  // namespace

// data points to a shared pointer, which is copied, so the tool works on the same edit object as
// its starter. An empty pointer gives kFailed, and HandleEvent then leaves events unhandled.
int32_t StampAnnotEditInputHandler::Initialize(BLDocumentView* view, void* data) {
  if (!view) return SOResult::kInvalidArgument;
  SetView(view);
  if (!data) return SOResult::kInvalidArgument;
  object_ = *static_cast<const review::StampAnnotEditObjectPtr*>(data);
  return object_ ? SOResult::kOk : SOResult::kFailed;
}

int32_t StampAnnotEditInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = kEditAtom;
  return SOResult::kOk;
}

int32_t StampAnnotEditInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

int32_t StampAnnotEditInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  *handled = false;
  // The weak reference is locked for the whole event. Without a view or an edit object the event
  // is left unhandled, which still counts as success.
  const auto view = LockView();
  if (!view || !object_) return SOResult::kOk;
  // Held for the call: a deletion makes the view let go of the tool.
  const SODetails::BasicServiceObjectPtr<BLInputHandler> self(this);
  // Clears active_ on every way out, also when a document command throws. Being declared after
  // self, it is destroyed first, so active_ is written while the tool is still alive.
  struct Active {
    BLDocumentView*& slot;
    ~Active() { slot = nullptr; }
  } active{active_};
  active_ = view.get();
  *handled = ProcessEvent(*event);
  return SOResult::kOk;
}

bool StampAnnotEditInputHandler::ProcessEvent(const BLInputEvent& event) {
  const SL::PointF at(static_cast<float>(event.x), static_cast<float>(event.y));
  const bool command = (event.flags & kBLInputFlagCommand) != 0;
  TransformContext context;
  switch (event.type) {
    case kBLInputCommand:
      return OnCommand(event.button);
    case kBLInputButtonDown:
      if (event.button == kBLInputLeftButton) return OnLButtonDown(at, command);
      // The press is claimed only over the stamp or its handle zones; the menu itself opens on the
      // release, in OnRButtonUp.
      if (event.button == kBLInputRightButton) return _TransformerHitTest(SLPointI{event.x, event.y}, &context);
      return false;
    case kBLInputButtonUp:
      if (event.button == kBLInputLeftButton) return OnLButtonUp(at, command);
      if (event.button == kBLInputRightButton) return OnRButtonUp(at);
      return false;
    case kBLInputPointerMove:
      return OnMouseMove(at, command);
    case kBLInputDoubleClick:
      return true;
    case kBLInputKeyDown:
      return OnKeyDown(event.button);
    case kBLInputKeyUp:
      // Forward delete acts on the release of the key and passes the same permission check as the
      // Delete command.
      return event.button == BL::kKeyForwardDelete && OnCommand(kDeleteAtom);
    default:
      return false;
  }
}

// The transformer methods are public and can run outside an event, when active_ is null; the weak
// reference is locked then. The result may be null, so callers test it.
review::Ptr<BLDocumentView> StampAnnotEditInputHandler::Viewing() const {
  return active_ ? review::Ptr<BLDocumentView>(active_) : LockView();
}

// The view maps whole pixels, so fractions are cut towards zero first: 10.7 becomes 10. Without a
// view both coordinates are NaN, which EndOperation does not commit.
SL::PointF StampAnnotEditInputHandler::ToPage(const SL::PointF& at) const {
  const SLPointI device{SL::Math::Trunc(at.x), SL::Math::Trunc(at.y)};
  SLPointF p{NAN, NAN};
  if (const auto view = Viewing()) view->MapPointToPage(object_->GetPageIndex(), &device, &p);
  return SL::PointF(p);
}

SL::PointF StampAnnotEditInputHandler::ToView(const SL::PointF& page) const {
  SLPointI device{0, 0};
  if (const auto view = Viewing()) view->MapPointToDevice(object_->GetPageIndex(), &page, &device);
  return SL::PointF(static_cast<float>(device.x), static_cast<float>(device.y));
}

void StampAnnotEditInputHandler::Invalidate() {
  if (const auto view = Viewing()) view->Invalidate();
}

// Tests the scale zones of the handles, then the stamp's body, then the rotate zones, and the
// first match wins. A rotate zone therefore counts only where it reaches beyond the other two. A
// miss leaves the context untouched.
bool StampAnnotEditInputHandler::_TransformerHitTest(const SLPointI& at, TransformContext* context) {
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  const float rs = look.TransformerScaleZoneRadius.Value();
  const SL::RectF r = object_->GetRect();
  // The corners are mapped one by one because on a turned page the stamp's top left need not be
  // the view's top left. Distances are then in pixels, so the zones keep their size whatever the
  // zoom.
  const SL::PointF tl = ToView(SL::PointF(r.Left(), r.Top())), tr = ToView(SL::PointF(r.Right(), r.Top()));
  const SL::PointF bl = ToView(SL::PointF(r.Left(), r.Bottom())), br = ToView(SL::PointF(r.Right(), r.Bottom()));
  SL::PointF points[9];
  points[review::kHandleTopLeft] = tl;
  points[review::kHandleTopRight] = tr;
  points[review::kHandleBottomRight] = br;
  points[review::kHandleBottomLeft] = bl;
  points[review::kHandleTop] = Half(tl, tr);
  points[review::kHandleLeft] = Half(tl, bl);
  points[review::kHandleBottom] = Half(bl, br);
  points[review::kHandleRight] = Half(br, tr);
  const SL::PointF p(static_cast<float>(at.x), static_cast<float>(at.y));
  const auto within = [&](const SL::PointF& h, float radius) {
    const float dx = p.x - h.x, dy = p.y - h.y;
    // Comparing squares spares the root, and a point on the circle counts as inside: with radius
    // 5, an offset of 3 and 4 gives 25 on both sides.
    return dx * dx + dy * dy <= radius * radius;
  };
  // On a small stamp the zones overlap; kHandleOrder puts corners before edge middles, so a corner
  // wins. The context gets the handle's centre, not the pointer.
  for (const HandleType h : kHandleOrder) {
    if (within(points[h], rs)) {
      *context = {review::kTransformScale, h, points[h]};
      return true;
    }
  }
  if (object_->HitTest(ToPage(p))) {
    *context = {review::kTransformMove, review::kHandleNone, p};
    return true;
  }
  const float rr = look.TransformerRotateZoneRadius.Value();
  for (const HandleType h : kHandleOrder) {
    if (within(points[h], rr)) {
      *context = {review::kTransformRotate, h, points[h]};
      return true;
    }
  }
  return false;
}

int32_t StampAnnotEditInputHandler::CursorKind(TransformType type, HandleType handle, PDRotate rotation,
                                               bool command) {
  switch (type) {
    case review::kTransformMove:
      return kCursorMove;
    case review::kTransformRotate:
      return kCursorRotate;
    case review::kTransformScale: {
      // The remainder keeps the sign of the rotation, so a full turn is added before taking it
      // again: -90 becomes 270, row 3. The top handle has offset 2 there, giving cursor 11, or 19
      // with Command.
      const int row = (((rotation % kFullTurn) + kFullTurn) % kFullTurn) / kQuarterTurn;
      // Keeps the index within the table's nine columns; kHandleNone uses column 0, whose offset
      // is 0.
      const int offset = handle <= review::kHandleLeft ? kResizeOffset[row][handle] : 0;
      return kCursorResizeFirst + offset + (command ? kCursorResizeCommand : 0);
    }
    default:
      return kCursorArrow;
  }
}

void StampAnnotEditInputHandler::AdjustCursor(TransformType type, HandleType handle, bool command) {
  PDRotate rotation = 0;
  // Only the resize cursors depend on a direction, so the page is looked up for them alone. If the
  // view, document or page cannot be had, the rotation stays 0.
  if (type == review::kTransformScale) {
    if (const auto view = Viewing()) {
      BLDocument* rawDocument = nullptr;
      view->GetDocument(&rawDocument);
      const auto document = SODetails::BasicServiceObjectPtr<BLDocument>::Attach(rawDocument);
      _PDPageRec* rawPage = nullptr;
      if (document) document->GetPage(object_->GetPageIndex(), &rawPage);
      const ZUVI::Page page(rawPage, true);
      if (page) rotation = page.GetRotate();
    }
  }
  BL::SetCursor(static_cast<BLCursorType>(CursorKind(type, handle, rotation, command)));
}

void StampAnnotEditInputHandler::HandleRotate(const SL::PointF& pointer, bool command) {
  const SL::RectF r = object_->GetRect();
  const SL::PointF c(r.Left() + (r.Right() - r.Left()) * 0.5f, r.Bottom() + (r.Top() - r.Bottom()) * 0.5f);
  // Both angles are taken about the stamp's centre, and a0 belongs to the handle's centre kept in
  // start_, not to the pressed pixel. The difference is not normalised: going from 3.0 to -3.0
  // radians gives -6.0, the same direction as about 0.28.
  const float a0 = std::atan2(start_.y - c.y, start_.x - c.x);
  const float a1 = std::atan2(pointer.y - c.y, pointer.x - c.x);
  float theta = a1 - a0;
  if (command) {
    // Rounds to the nearest eighth turn. As trunc cuts towards zero, the half is added with the
    // sign of theta: 1.0 radian is 1.27 steps, then 1.77, then 1, so 45°; -1.3 is -1.66 steps,
    // then -2.16, then -2, so -90°.
    float q = theta / kEighthTurn;
    q = theta > 0 ? q + 0.5f : q - 0.5f;
    theta = std::trunc(q) * kEighthTurn;
  }
  object_->SetOperationRotate(theta);
  Invalidate();
  BL::SetCursor(static_cast<BLCursorType>(kCursorRotate));
}

void StampAnnotEditInputHandler::HandleScale(const SL::PointF& p, bool command) {
  const SL::RectF r = object_->GetRect();
  const float left = r.Left(), right = r.Right(), top = r.Top(), bottom = r.Bottom();
  const float w = right - left, h = top - bottom;
  if (w <= kDegenerate || h <= kDegenerate) return;
  // The pointer's place as a fraction of the stamp, 0 at the left and bottom sides and 1 at the
  // right and top ones; it lies outside that range when the pointer is beyond a side.
  const float u = (p.x - left) / w, v = (p.y - bottom) / h;
  float nl = left, nr = right, nt = top, nb = bottom;
  // A free resize: the sides belonging to the handle go to the pointer, the others stay, and the
  // proportions may change.
  if (!command) {
    switch (handle_) {
      case review::kHandleTopLeft: nl = p.x; nt = p.y; break;
      case review::kHandleTopRight: nr = p.x; nt = p.y; break;
      case review::kHandleBottomRight: nr = p.x; nb = p.y; break;
      case review::kHandleBottomLeft: nl = p.x; nb = p.y; break;
      case review::kHandleTop: nt = p.y; break;
      case review::kHandleRight: nr = p.x; break;
      case review::kHandleBottom: nb = p.y; break;
      case review::kHandleLeft: nl = p.x; break;
      default: break;
    }
  } else {
    // Command keeps the proportions by applying one factor s about a fixed point f, the opposite
    // corner or the middle of the opposite side. A corner takes the smaller of its two fractions.
    // For a stamp from 100 to 200 across and 100 to 150 up, the top right handle dragged to (300,
    // 175) gives u = 2 and v = 1.5, so s = 1.5.
    float s = 1.0f;
    SL::PointF f;
    switch (handle_) {
      case review::kHandleTopLeft: s = std::min(v, 1 - u); f = SL::PointF(right, bottom); break;
      case review::kHandleTopRight: s = std::min(v, u); f = SL::PointF(left, bottom); break;
      case review::kHandleBottomRight: s = std::min(1 - v, u); f = SL::PointF(left, top); break;
      case review::kHandleBottomLeft: s = std::min(1 - v, 1 - u); f = SL::PointF(right, top); break;
      case review::kHandleTop: s = v; f = SL::PointF(left + w / 2, bottom); break;
      case review::kHandleRight: s = u; f = SL::PointF(left, bottom + h / 2); break;
      case review::kHandleBottom: s = 1 - v; f = SL::PointF(left + w / 2, top); break;
      case review::kHandleLeft: s = 1 - u; f = SL::PointF(right, bottom + h / 2); break;
      default: f = SL::PointF(left, bottom); break;
    }
    // Sides through f stay put; in the example above the stamp becomes 100 to 250 across and 100
    // to 175 up. For an edge handle f is mid-side, so the other dimension changes equally both
    // ways.
    nl = f.x + s * (left - f.x);
    nr = f.x + s * (right - f.x);
    nb = f.y + s * (bottom - f.y);
    nt = f.y + s * (top - f.y);
  }
  // Past the opposite side the stamp flips over: the rectangle is taken
  // normalised.
  object_->SetOperationRect(
      SL::RectF(std::min(nl, nr), std::max(nt, nb), std::max(nl, nr), std::min(nt, nb)));
  Invalidate();
  AdjustCursor(review::kTransformScale, handle_, command);
}

// granted starts as false, so a request that does not write it counts as a refusal. Uses active_
// directly and so needs an event under way.
bool StampAnnotEditInputHandler::Permitted(BLPermReqOp operation) {
  bool granted = false;
  active_->RequestPermissions(kPermissionAnnots, operation, true, &granted);
  return granted;
}

void StampAnnotEditInputHandler::CopyAnnotToClipboard() {
  const auto service = SP::GetServiceAs<BLAnnotEditService>("BLAnnotEditService");
  if (service) service->CopyAnnot(active_, object_->GetPageIndex(), object_->GetAnnot().get());
}

bool StampAnnotEditInputHandler::OnCommand(uint32_t atom) {
  if (atom == kDeleteAtom) {
    // A refused command is still reported as handled.
    if (!Permitted(kPermissionDelete)) return true;
    // The selection draws the stamp, so it goes before the annotation does. This can release the
    // tool; the reference held in HandleEvent keeps object_ usable for the steps after it.
    active_->SetSelection(static_cast<BLSelection*>(nullptr));
    object_->Delete();
    finished_ = true;
    return true;
  }
  if (atom == kCopyAtom) {
    if (Permitted(kPermissionCopy)) CopyAnnotToClipboard();
    return true;
  }
  if (atom == kCutAtom) {
    // Both permissions are settled before anything changes, so a refusal leaves the selection, the
    // clipboard and the stamp as they were.
    if (!Permitted(kPermissionCopy) || !Permitted(kPermissionDelete)) return true;
    active_->SetSelection(static_cast<BLSelection*>(nullptr));
    // The copy is made from the annotation itself, so it has to come before the deletion.
    CopyAnnotToClipboard();
    object_->Delete();
    finished_ = true;
    return true;
  }
  return false;
}

bool StampAnnotEditInputHandler::OnLButtonDown(const SL::PointF& at, bool) {
  TransformContext context;
  if (!_TransformerHitTest(SLPointI{SL::Math::Trunc(at.x), SL::Math::Trunc(at.y)}, &context)) {
    // A press off the stamp ends the tool and is reported as unhandled.
    finished_ = true;
    return false;
  }
  // A refused press is claimed but starts no operation, so the moves after it only hover.
  if (!Permitted(kPermissionModify)) return true;
  object_->SetOperation(context.type);
  handle_ = context.handle;
  // Rotation measures its angle from this point and a move its distance; scaling uses only handle_
  // and the current pointer.
  start_ = ToPage(SL::PointF(std::trunc(context.point.x), std::trunc(context.point.y)));
  Invalidate();
  return true;
}

bool StampAnnotEditInputHandler::OnMouseMove(const SL::PointF& at, bool command) {
  const SL::PointF p = ToPage(at);
  switch (object_->GetOperation()) {
    case review::kTransformNone: {
      TransformContext context;
      if (!_TransformerHitTest(SLPointI{SL::Math::Trunc(at.x), SL::Math::Trunc(at.y)}, &context)) return false;
      active_->SetHighlight(static_cast<BLSelection*>(nullptr));
      AdjustCursor(context.type, context.handle, command);
      return true;
    }
    case review::kTransformMove:
      HandleMoveInternal(p, !command);
      BL::SetCursor(static_cast<BLCursorType>(kCursorMove));
      return true;
    case review::kTransformScale:
      HandleScale(p, command);
      return true;
    case review::kTransformRotate:
      HandleRotate(p, command);
      return true;
    default:
      return true;
  }
}

bool StampAnnotEditInputHandler::OnLButtonUp(const SL::PointF& at, bool command) {
  if (object_->GetOperation() == review::kTransformNone) return false;
  // The commit comes before the hit test, which reads the document's rectangle, so the cursor fits
  // the stamp's new place.
  object_->EndOperation();
  TransformContext context;
  if (_TransformerHitTest(SLPointI{SL::Math::Trunc(at.x), SL::Math::Trunc(at.y)}, &context))
    AdjustCursor(context.type, context.handle, command);
  Invalidate();
  return true;
}

bool StampAnnotEditInputHandler::OnRButtonUp(const SL::PointF& at) {
  TransformContext context;
  const SLPointI point{SL::Math::Trunc(at.x), SL::Math::Trunc(at.y)};
  if (!_TransformerHitTest(point, &context)) return false;
  active_->ShowContextMenu(kAnnotationAtom, &point, kContextMenuMask);
  return true;
}

bool StampAnnotEditInputHandler::OnKeyDown(uint32_t key) {
  float dx, dy;
  // Other keys are left unhandled; an arrow key is claimed even when MoveByKeyboard is refused
  // permission.
  if (!BL::ArrowKeyOffset(key, &dx, &dy)) return false;
  MoveByKeyboard(dx, dy);
  return true;
}

// Each press is one committed move, so one undo step; its page distance
// follows the view's zoom and rotation.
void StampAnnotEditInputHandler::MoveByKeyboard(float dx, float dy) {
  if (!Permitted(kPermissionModify)) return;
  object_->SetOperation(review::kTransformMove);
  handle_ = review::kHandleNone;
  // The view's origin and the offset point are both mapped to the page and only their difference
  // counts, so the scroll position cancels out.
  start_ = ToPage(SL::PointF(0.0f, 0.0f));
  Invalidate();
  HandleMoveInternal(ToPage(SL::PointF(dx, dy)), false);
  object_->EndOperation();
}

void StampAnnotEditInputHandler::HandleMoveInternal(const SL::PointF& target, bool snapping) {
  const SL::RectF r = object_->GetRect();
  if (target == start_) return;
  object_->SetSnapInfo(nullptr);
  // Shifts the committed rectangle by the whole distance from start_, which keeps its size and
  // stops rounding from building up over a drag.
  const auto shifted = [&](const SL::PointF& to) {
    const float dx = to.x - start_.x, dy = to.y - start_.y;
    return SL::RectF(r.x1 + dx, r.y1 + dy, r.x2 + dx, r.y2 + dy);
  };
  // Set before snapping, because the rectangle handed to SnapMove is read back after the crop box
  // rule has been applied.
  object_->SetOperationRect(shifted(target));
  const auto data = object_->GetSnapData();
  const auto view = Viewing();
  if (snapping && data && view) {
    float zoom = 1.0f;
    // The zoom falls back to 1 when it cannot be read or is unusable; the negated comparison also
    // catches NaN.
    if (view->GetZoom(&zoom) != SOResult::kOk || !(zoom > 0.0f) || !std::isfinite(zoom)) zoom = 1.0f;
    bool grid = false;
    view->IsGridEnabled(&grid);
    const BLSnapParams params{zoom, grid};
    const SLRectF moving = object_->GetOperationRect();
    // A snap that fails leaves the target as it is.
    SLPointF snapped = target;
    BLSnapInfo* rawInfo = nullptr;
    data->SnapMove(&moving, &target, &params, &snapped, &rawInfo);
    object_->SetSnapInfo(SODetails::BasicServiceObjectPtr<BLSnapInfo>::Attach(rawInfo));
    // The snapped point replaces the target instead of adding to it: with start_ at x 10, a target
    // at 35 and a snapped point at 36, the stamp moves by 26.
    if (snapped.x != target.x || snapped.y != target.y) object_->SetOperationRect(shifted(SL::PointF(snapped)));
  }
  Invalidate();
}
