/*
 * Turns pointer, key and command events on a selected group into operations of its
 * MultiSelectTransformer. A left press hit-tests the group and, if permitted, Begin records the
 * start values; pointer moves then replace the operation transform, and the release ends the
 * operation. The move and rotate steps work from the total distance to the recorded start point,
 * not from the previous step, so rounding does not build up along a drag. Corner zones are tested
 * in device coordinates while the steps work in page coordinates, with ToPage between them. Once
 * finished_ is set, HandleEvent acts on no further events.
 */
#include "MultiSelectInputHandler.h"

#include <cmath>

#include "CompositeEditObject.h"
#include "bl/ArrowKeys.h"
#include "bl/AutoReg.h"
#include "bl/BLDocumentView.h"
#include "bl/TransformerPainter.h"
#include "bl/detail/EditCoreService.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"

ORLO_AUTOREG_INPUT_HANDLER(MultiSelectInputHandler, "MultiSelect");

namespace {

using edit::Ptr;

constexpr const char kSourceFile[] = __FILE__;
constexpr const wchar_t kNotInitialized[] = L"Not initialized";

// Permission table entries: page objects as annotation-like marks for
// moving, page content for copying and removing.
constexpr BLPermReqObj kPermissionObjects = 4;
constexpr BLPermReqObj kPermissionContent = 3;
constexpr BLPermReqOp kPermissionDelete = 2;
constexpr BLPermReqOp kPermissionModify = 5;
constexpr BLPermReqOp kPermissionCopy = 6;

constexpr uint32_t kCursorMove = 7;
constexpr uint32_t kCursorRotate = 8;
constexpr uint32_t kCursorScale = 9;
constexpr uint32_t kCursorScaleProportional = 17;
constexpr int kDirections = 8;

constexpr float kQuarterPi = 0.7853982f;
constexpr float kDegenerateSide = 0.0001f;
constexpr unsigned kContextMenuMask = 31;

using SL::AtomOf;

// n·π/4 nearest to the angle, halves away from zero.
int EighthsOf(float angle) {
  const float n = angle / kQuarterPi;
  // The cast truncates toward zero, so the half has to carry the sign of the angle. An angle of
  // 1.0 gives 1.27 + 0.5 = 1.77 and so 1; an angle of -1.0 gives -1.
  return static_cast<int>(angle > 0.0f ? n + 0.5f : n - 0.5f);
}

// Left as a square to spare the root; callers compare it with a squared radius.
float Squared(const SL::PointF& a, const SL::PointF& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Points are row vectors here, so in a product A * B the matrix A acts first. The order of the
// factors in the step methods depends on this.
SL::Matrix Translation(float dx, float dy) { return SL::Matrix(1.0f, 0.0f, 0.0f, 1.0f, dx, dy); }

}  // namespace

// The data is the address of a transformer pointer. The pointer may be empty: HandleEvent checks
// for that and reports the event as not handled.
int32_t MultiSelectInputHandler::Initialize(BLDocumentView* view, void* data) {
  if (!view || !data) return SOResult::kInvalidArgument;
  view_ = view;
  transformer_ = *static_cast<const edit::MultiSelectTransformerPtr*>(data);
  return SOResult::kOk;
}

// Only the view is let go. The transformer stays referenced, so a command that is still running
// when the view drops the tool can finish its work on it.
int32_t MultiSelectInputHandler::Terminate() {
  view_ = nullptr;
  return SOResult::kOk;
}

int32_t MultiSelectInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  static const uint32_t edit = AtomOf("Edit");
  *out = edit;
  return SOResult::kOk;
}

int32_t MultiSelectInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

int32_t MultiSelectInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  if (finished_) return SOResult::kOk;
  // Without a view or a group there is nothing to work on: the view then
  // offers the event to the tool beneath.
  if (!view_ || !transformer_) {
    *handled = false;
    return SOResult::kOk;
  }
  // Held for the call: a command may make the view drop the tool.
  const Ptr<BLInputHandler> self(this);
  *handled = Dispatch(*event);
  return SOResult::kOk;
}

// The button field of an event has three meanings, depending on the type: a mouse button, a key
// code or a command atom.
bool MultiSelectInputHandler::Dispatch(const BLInputEvent& event) {
  const SL::PointF q(static_cast<float>(event.x), static_cast<float>(event.y));
  const bool command = (event.flags & kBLInputFlagCommand) != 0;
  switch (event.type) {
    case kBLInputCommand:
      return Command(event.button);
    case kBLInputButtonDown:
      return event.button == kBLInputLeftButton && LeftPress(q, command);
    case kBLInputButtonUp:
      if (event.button == kBLInputLeftButton) return LeftRelease(q, command);
      if (event.button == kBLInputRightButton) return RightRelease(q);
      return false;
    case kBLInputPointerMove:
      return PointerMove(q, command);
    case kBLInputKeyDown:
      return ArrowKey(event.button);
    case kBLInputKeyUp:
      // The key goes through the same path as the Delete command and so meets the same permission
      // check.
      if (event.button == BL::kKeyForwardDelete) {
        static const uint32_t deleteAtom = AtomOf("Delete");
        return Command(deleteAtom);
      }
      return false;
    default:
      return false;
  }
}

// The view maps whole device units only, so fractions are cut off first. The result is in the
// coordinates of the group's page, even when the pointer is outside that page.
SL::PointF MultiSelectInputHandler::ToPage(const SL::PointF& q) const {
  const SLPointI at{SL::Math::Trunc(q.x), SL::Math::Trunc(q.y)};
  SLPointF p{0.0f, 0.0f};
  view_->MapPointToPage(transformer_->GetPageIndex(), &at, &p);
  return SL::PointF(p);
}

// The order of the tests decides where zones overlap: the scale zones of all corners first, then
// the body, then the rotate zones. With radii of 8 and 20, say, a point 12 units from a corner
// moves the group if it lies inside the body and rotates it if it lies outside.
bool MultiSelectInputHandler::HitTestGroup(const SL::PointF& q, TransformContext* context) {
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  const float rs = look.TransformerScaleZoneRadius.Value();
  const float rr = look.TransformerRotateZoneRadius.Value();
  const SL::Quad frame = transformer_->GetBounds();
  // Corners 4 to 7: top-left, top-right, bottom-left, bottom-right of the
  // unturned frame.
  const struct {
    BL::AnchorPlace anchor;
    SL::PointF page;
  } corners[] = {{BL::kAnchorTopLeft, frame.p3},
                 {BL::kAnchorTopRight, frame.p4},
                 {BL::kAnchorBottomLeft, frame.p1},
                 {BL::kAnchorBottomRight, frame.p2}};
  // Distances are taken between device points, so the zones keep their size on screen when the
  // zoom changes.
  SL::PointF device[4];
  for (int i = 0; i < 4; ++i) {
    SLPointI d{0, 0};
    const SLPointF p = corners[i].page;
    view_->MapPointToDevice(transformer_->GetPageIndex(), &p, &d);
    device[i] = SL::PointF(static_cast<float>(d.x), static_cast<float>(d.y));
  }
  for (int i = 0; i < 4; ++i) {
    if (Squared(q, device[i]) <= rs * rs) {
      *context = {BL::kTransformScale, corners[i].anchor, device[i]};
      return true;
    }
  }
  if (transformer_->HitTest(ToPage(q))) {
    *context = {BL::kTransformMove, BL::kAnchorNone, q};
    return true;
  }
  for (int i = 0; i < 4; ++i) {
    // The corner, not the pointer, is returned as the point and becomes the start of the
    // operation. RotateStep therefore measures from the corner's direction, and the corner swings
    // into line with the pointer on the first move.
    if (Squared(q, device[i]) <= rr * rr) {
      *context = {BL::kTransformRotate, corners[i].anchor, device[i]};
      return true;
    }
  }
  return false;
}

bool MultiSelectInputHandler::Permitted(BLPermReqObj object, BLPermReqOp operation) {
  // Starts as a refusal, so a request that leaves the flag untouched counts as denied.
  bool granted = false;
  view_->RequestPermissions(object, operation, true, &granted);
  return granted;
}

// The rotation origin and start angle are read once, before the operation starts, so every
// RotateStep of the drag turns about the same point.
void MultiSelectInputHandler::Begin(BL::TransformType type, BL::AnchorPlace anchor, const SL::PointF& startPoint) {
  anchor_ = anchor;
  rotationOrigin_ = transformer_->GetRotationOrigin();
  startRotation_ = transformer_->GetRotation_PropertyTest();
  transformer_->StartOperation(type);
  startPoint_ = startPoint;
}

void MultiSelectInputHandler::Invalidate() {
  // The view can be gone by now, because a call made earlier in the same event may have terminated
  // the tool.
  if (view_) view_->Invalidate();
}

bool MultiSelectInputHandler::LeftPress(const SL::PointF& q, bool command) {
  const SL::PointF p = ToPage(q);
  if (command) {
    // A copy is walked because RemoveFromGroup changes the transformer's own list; it also keeps
    // the object passed along referenced while it is being removed.
    const edit::EditObjects objects(*transformer_->GetObjects());
    for (const auto& object : objects) {
      bool hit = false;
      const SLPointF at = p;
      object->HitTestPoint(&at, &hit);
      if (hit) {
        RemoveFromGroup(object);
        return true;
      }
    }
  }
  TransformContext context;
  if (!HitTestGroup(q, &context)) {
    // A press outside the body and all zones ends the tool and is reported as not handled.
    finished_ = true;
    return false;
  }
  // A refused press still counts as handled, but no operation starts, so the moves that follow
  // only update the cursor.
  if (!Permitted(kPermissionObjects, kPermissionModify)) return true;
  Begin(context.type, context.anchor, ToPage(context.point));
  command_ = command;
  return true;
}

// The transformer's operation type tells a drag from plain hovering; the tool keeps no flag of its
// own for that. The command state is taken anew from each move, so pressing or releasing the
// modifier during a drag switches snapping or the stepped rotation at once.
bool MultiSelectInputHandler::PointerMove(const SL::PointF& q, bool command) {
  const SL::PointF p = ToPage(q);
  command_ = command;
  switch (transformer_->GetOperationType()) {
    case BL::kTransformNone: {
      TransformContext context;
      if (!HitTestGroup(q, &context)) return false;
      view_->SetHighlight(static_cast<BLSelection*>(nullptr));
      SetCursorFor(context.type, context.anchor, command_);
      return true;
    }
    case BL::kTransformMove:
      MoveStep(p, !command_);
      BL::SetCursor(static_cast<BLCursorType>(kCursorMove));
      return true;
    case BL::kTransformScale:
      ScaleStep(p);
      return true;
    case BL::kTransformRotate:
      RotateStep(p);
      return true;
    default:
      return true;
  }
}

void MultiSelectInputHandler::MoveStep(const SL::PointF& p, bool snap) {
  const SL::Matrix t = transformer_->GetTransform();
  const SL::PointF s = startPoint_;
  if (p.x == s.x && p.y == s.y) return;
  // Cleared at each step, so that snap lines of the previous step do not stay on when this one
  // finds nothing to snap to.
  transformer_->SetSnapInfo(nullptr);
  transformer_->SetOperationTransform(t * Translation(p.x - s.x, p.y - s.y));
  const auto snapData = transformer_->GetSnapData();
  if (snap && snapData) {
    float zoom = 1.0f;
    view_->GetZoom(&zoom);
    // These bounds include the operation transform set above, so that has to come first: snapping
    // needs the box where the pointer would put it.
    const SL::Quad moved = transformer_->GetOperationBounds();
    const SLPointF corners[] = {moved.p1, moved.p2, moved.p3, moved.p4};
    const SLRectF box = SL::RectF(corners, 4);
    bool grid = false;
    view_->IsGridEnabled(&grid);
    const BLSnapParams params{zoom, grid};
    const SLPointF offset = p;
    SLPointF corrected{0.0f, 0.0f};
    BLSnapInfo* rawInfo = nullptr;
    snapData->SnapMove(&box, &offset, &params, &corrected, &rawInfo);
    transformer_->SetSnapInfo(Ptr<BLSnapInfo>::Attach(rawInfo));
    // The corrected point takes the place of the pointer and the shift is worked out again from
    // the start. With a start x of 100, a pointer at 130 and a correction to 128, the group moves
    // by 28.
    if (corrected.x != p.x || corrected.y != p.y)
      transformer_->SetOperationTransform(t * Translation(corrected.x - s.x, corrected.y - s.y));
  }
  Invalidate();
}

// Scales by one factor for both axes, with the corner opposite the dragged one held in place. The
// pointer is mapped back into the user space rectangle, where the edges run along the axes, so a
// rotated group still scales along its own sides.
void MultiSelectInputHandler::ScaleStep(const SL::PointF& p) {
  command_ = true;
  const SL::Matrix t = transformer_->GetTransform();
  SL::Matrix inverse;
  if (!t.Invert(&inverse)) inverse = SL::Matrix();
  const SL::RectF r = transformer_->GetUserSpaceRect();
  const float l = r.Left(), b = r.Bottom(), rt = r.Right(), tp = r.Top();
  const float w = rt - l, h = tp - b;
  // The sides are divisors below; a group with almost no width or height keeps the transform it
  // has.
  if (std::fabs(w) <= kDegenerateSide || std::fabs(h) <= kDegenerateSide) return;
  const SL::PointF u = inverse.MapPoint(p);
  // The pointer as a fraction of the rectangle: 0 at the left or bottom edge, 1 at the right or
  // top. For a 200 by 100 rectangle at the origin, dragging the top-left corner to (-100, 120)
  // gives fx = -0.5 and fy = 1.2, so sx = 1.5 and sy = 1.2.
  const float fx = (u.x - l) / w, fy = (u.y - b) / h;
  float sx = 1.0f, sy = 1.0f;
  SL::PointF fixed;
  switch (anchor_) {
    case BL::kAnchorTopLeft:
      sx = 1.0f - fx, sy = fy, fixed = SL::PointF(rt, b);
      break;
    case BL::kAnchorTopRight:
      sx = fx, sy = fy, fixed = SL::PointF(l, b);
      break;
    case BL::kAnchorBottomLeft:
      sx = 1.0f - fx, sy = 1.0f - fy, fixed = SL::PointF(rt, tp);
      break;
    case BL::kAnchorBottomRight:
      sx = fx, sy = 1.0f - fy, fixed = SL::PointF(l, tp);
      break;
    default:
      return;
  }
  // The smaller factor wins; in the example above that is 1.2.
  float s = std::fmin(sx, sy);
  // A pointer far off the page (or a damaged one) gives no usable factor.
  if (!std::isfinite(s)) return;
  // Keeps the sign while holding the size off zero: 0.004 becomes 0.01 and -0.004 becomes -0.01.
  // Negative factors arise when the pointer passes the fixed corner, and turn the group over.
  if (std::fabs(s) < kMinScale) s = std::signbit(s) ? -kMinScale : kMinScale;
  // The offset maps the fixed corner onto itself. In the example it is (1 - 1.2) * 200 = -40, so
  // the right edge stays at 200 * 1.2 - 40 = 200 and the left edge goes to -40.
  const SL::Matrix k(s, 0.0f, 0.0f, s, (1.0f - s) * fixed.x, (1.0f - s) * fixed.y);
  // The scale acts in user space and so comes before t; moves and rotations act in page space and
  // come after it.
  transformer_->SetOperationTransform(k * t);
  Invalidate();
  SetCursorFor(BL::kTransformScale, anchor_, true);
}

void MultiSelectInputHandler::RotateStep(const SL::PointF& p) {
  const SL::Matrix t = transformer_->GetTransform();
  const SL::PointF o = rotationOrigin_;
  const SL::PointF s = startPoint_;
  // The angle swept about the origin since the start. Where atan2 jumps from π to -π the result is
  // off by a full turn, which gives the same matrix.
  float theta = std::atan2(p.y - o.y, p.x - o.x) - std::atan2(s.y - o.y, s.x - o.x);
  if (!std::isfinite(theta)) return;
  // Rounds the final angle of the group, not the sweep. With a start rotation of 0.3 and a sweep
  // of 0.6, the total of 0.9 rounds to one eighth, 0.785, and theta becomes 0.485.
  if (command_) theta = static_cast<float>(EighthsOf(theta + startRotation_)) * kQuarterPi - startRotation_;
  // Double precision matters for 1 - c below: at small angles the cosine is so close to 1 that a
  // float difference would lose most of its digits and let the origin drift.
  const double c = std::cos(static_cast<double>(theta));
  const double sn = std::sin(static_cast<double>(theta));
  const SL::Matrix rotation(static_cast<float>(c), static_cast<float>(sn), static_cast<float>(-sn),
                            static_cast<float>(c), static_cast<float>(o.x * (1.0 - c) + o.y * sn),
                            static_cast<float>(o.y * (1.0 - c) - o.x * sn));
  transformer_->SetOperationTransform(t * rotation);
  Invalidate();
  BL::SetCursor(static_cast<BLCursorType>(kCursorRotate));
}

bool MultiSelectInputHandler::LeftRelease(const SL::PointF& q, bool command) {
  if (transformer_->IsPerformingOperation()) {
    // Ended before the hit test, so that the cursor is chosen from the frame the group has after
    // the operation.
    transformer_->EndOperation();
    Invalidate();
  }
  TransformContext context;
  if (!HitTestGroup(q, &context)) return false;
  SetCursorFor(context.type, context.anchor, command);
  Invalidate();
  return true;
}

bool MultiSelectInputHandler::RightRelease(const SL::PointF& q) {
  TransformContext context;
  if (!HitTestGroup(q, &context)) return false;
  static const uint32_t menu = AtomOf("Transform");
  const SLPointI at{SL::Math::Trunc(q.x), SL::Math::Trunc(q.y)};
  view_->ShowContextMenu(menu, &at, kContextMenuMask);
  return true;
}

bool MultiSelectInputHandler::ArrowKey(uint32_t key) {
  float dx, dy;
  if (!BL::ArrowKeyOffset(key, &dx, &dy)) return false;
  KeyboardMove(dx, dy);
  return true;
}

void MultiSelectInputHandler::KeyboardMove(float dx, float dy) {
  if (!Permitted(kPermissionObjects, kPermissionModify)) return;
  // Arrow offsets are in device units. Mapping both the device origin and the offset to the page
  // and letting MoveStep subtract them leaves only the page distance, whatever the scroll
  // position. Each key press is a complete operation, from Begin to EndOperation.
  Begin(BL::kTransformMove, BL::kAnchorNone, ToPage(SL::PointF(0.0f, 0.0f)));
  command_ = false;
  MoveStep(ToPage(SL::PointF(dx, dy)), false);
  transformer_->EndOperation();
}

// A known command that is refused still returns true, so it is not offered to another tool; only
// an unknown atom returns false.
bool MultiSelectInputHandler::Command(uint32_t atom) {
  static const uint32_t copyAtom = AtomOf("Copy");
  static const uint32_t cutAtom = AtomOf("Cut");
  static const uint32_t deleteAtom = AtomOf("Delete");
  if (atom == deleteAtom) {
    if (!Permitted(kPermissionContent, kPermissionDelete)) return true;
    // The selection and highlight are cleared before the objects go, so that the view does not
    // keep showing what is being deleted.
    view_->SetSelection(static_cast<BLSelection*>(nullptr));
    view_->SetHighlight(static_cast<BLSelection*>(nullptr));
    transformer_->Delete();
    finished_ = true;
    return true;
  }
  if (atom == copyAtom) {
    if (!Permitted(kPermissionContent, kPermissionCopy)) return true;
    transformer_->CopyToClipboard();
    return true;
  }
  if (atom == cutAtom) {
    if (!Permitted(kPermissionContent, kPermissionCopy)) return true;
    // Both rights are checked before anything changes, so a refused cut leaves the clipboard and
    // the group as they were.
    if (!Permitted(kPermissionContent, kPermissionDelete)) return true;
    view_->SetSelection(static_cast<BLSelection*>(nullptr));
    view_->SetHighlight(static_cast<BLSelection*>(nullptr));
    // The copy has to come first, while the objects still exist.
    transformer_->CopyToClipboard();
    transformer_->Delete();
    finished_ = true;
    return true;
  }
  return false;
}

void MultiSelectInputHandler::RemoveFromGroup(const Ptr<EditCoreObject>& object) {
  transformer_->RemoveObject(object);
  const edit::EditObjects left(*transformer_->GetObjects());
  // One object is no longer a group: it is passed to the service and the tool finishes. Taking one
  // object out of a pair therefore ends the tool.
  if (left.size() == 1) {
    static const uint32_t serviceAtom = AtomOf("EditCoreService");
    const auto service = SP::GetService(serviceAtom);
    if (!service)
      throw ServiceObjectException(SOResult::kFailed, kNotInitialized, "RemoveObjectFromSelection", kSourceFile,
                                   __LINE__);
    static_cast<EditCoreService*>(service.get())->RemoveObjectFromSelection(view_, left.front().get());
    finished_ = true;
  }
  Invalidate();
}

void MultiSelectInputHandler::SetCursorFor(BL::TransformType type, BL::AnchorPlace anchor, bool command) {
  if (type == BL::kTransformMove) {
    BL::SetCursor(static_cast<BLCursorType>(kCursorMove));
    return;
  }
  if (type == BL::kTransformRotate) {
    BL::SetCursor(static_cast<BLCursorType>(kCursorRotate));
    return;
  }
  // The range check keeps the index inside the eight entries of kDirectionOf, whose order follows
  // the numbering of AnchorPlace.
  if (type != BL::kTransformScale || anchor < BL::kAnchorLeft || anchor > BL::kAnchorBottomRight) return;
  // The anchor's direction in the unturned frame, clockwise from the top.
  static constexpr int kDirectionOf[] = {6, 0, 2, 4, 7, 1, 5, 3};
  const int k = EighthsOf(transformer_->GetRotation_PropertyTest());
  // Directions count clockwise and the rotation counter-clockwise, hence the subtraction. The
  // remainder can be negative in C++, so 8 is added and it is taken again: top-right (1) in a
  // group turned by 90 degrees (k = 2) gives -1, then 7, the direction of top-left.
  const int d = ((kDirectionOf[anchor] - k) % kDirections + kDirections) % kDirections;
  // The eight directions follow each base value without gaps, 9 to 16 and 17 to 24, so direction 7
  // gives 16 or 24.
  BL::SetCursor(static_cast<BLCursorType>((command ? kCursorScaleProportional : kCursorScale) + d));
}
