/*
 * Turns the input events of a document view into moves, resizes, deletions, copies and cuts of one
 * annotation. An event passes the checks of HandleEvent and is sorted by ProcessEvent. A left
 * press hit-tests the pointer and stores the operation in the shared edit object and the handle in
 * the tool. Pointer moves then work out a proposed rectangle from the annotation's unchanged one,
 * and the release has the edit object write it. Page y grows upwards, with y1 the top, while hit
 * distances are in device pixels.
 */
#include "AnnotEditInputHandler.h"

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

namespace {

using review::HandleType;
using review::TransformType;

constexpr const char kSourceFile[] = __FILE__;


constexpr BLPermReqObj kPermissionAnnots = 4;
constexpr BLPermReqOp kPermissionDelete = 2;
constexpr BLPermReqOp kPermissionModify = 5;
constexpr BLPermReqOp kPermissionCopy = 6;

constexpr int32_t kCursorArrow = 0;
constexpr int32_t kCursorMove = 7;
constexpr int32_t kCursorResize = 9;
constexpr int32_t kCursorResizeCommand = 17;
constexpr float kEdgeHandleZones = 3.0f;
// In page units. ScaledRect divides by the width and the height, so HandleScale gives up on a
// rectangle with a side this short or shorter.
constexpr float kDegenerateSide = 0.0001f;
constexpr unsigned kContextMenuMask = 31;

// Direction of each handle's resize cursor, by page rotation / 90.
constexpr int kDirections[4][9] = {
    {0, 7, 1, 3, 5, 0, 2, 4, 6},
    {0, 5, 7, 1, 3, 6, 0, 2, 4},
    {0, 3, 5, 7, 1, 4, 6, 0, 2},
    {0, 1, 3, 5, 7, 2, 4, 6, 0},
};

using SL::AtomOf;

struct Atoms {
  uint32_t edit = AtomOf("Edit");
  uint32_t text = AtomOf("Text");
  uint32_t link = AtomOf("Link");
  uint32_t annotation = AtomOf("Annotation");
  uint32_t signature = AtomOf("Signature");
  uint32_t sig = AtomOf("Sig");
  uint32_t widget = AtomOf("Widget");
  uint32_t remove = AtomOf("Delete");
  uint32_t copy = AtomOf("Copy");
  uint32_t cut = AtomOf("Cut");
};

// Built on the first call and kept, so the names are looked up once and events compare plain
// numbers.
const Atoms& A() {
  static const Atoms atoms;
  return atoms;
}

float Distance(const SL::PointF& a, const SL::PointF& b) { return std::hypot(a.x - b.x, a.y - b.y); }

SL::PointF Half(const SL::PointF& a, const SL::PointF& b) {
  return SL::PointF(a.x + (b.x - a.x) * 0.5f, a.y + (b.y - a.y) * 0.5f);
}

}  // namespace

// How a resize treats one axis of the rectangle.
struct AnnotEditInputHandler::Side {
  // kKept leaves the axis alone, kEdge holds the side opposite the handle still, and kMiddle moves
  // both sides about the centre.
  enum Kind { kKept, kEdge, kMiddle };
  Kind kind;
  float fixed;
  // New length over old, measured from the fixed coordinate: 1 changes nothing, and below 0 the
  // moved edge has crossed the fixed one.
  float factor;
};

// Scales [lo, hi] about the fixed coordinate; a side that would end up
// shorter than the minimum keeps the minimum on the pointer's side of a
// fixed edge, or about the middle.
void AnnotEditInputHandler::Scale(const Side& side, float& lo, float& hi, float pointer) {
  if (side.kind == Side::kKept) return;
  if (side.kind == Side::kMiddle) {
    float half = std::fabs(side.factor) * (hi - lo) / 2;
    // Negated so that a factor that is not a number also ends at the minimum.
    if (!(2 * half >= kMinSide)) half = kMinSide / 2;
    lo = side.fixed - half;
    hi = side.fixed + half;
    return;
  }
  // The fixed value was copied from one of the two ends, so an exact comparison finds the end that
  // moves.
  const float other = lo == side.fixed ? hi : lo;
  float moved = side.fixed + side.factor * (other - side.fixed);
  // Fixed edge 100, other edge 300 and pointer 100.4 give a factor of 0.002 and a moved edge of
  // 100.4, only 0.4 away, so it becomes 101. A pointer at 99.6 gives 99, and one exactly on the
  // fixed edge stays on the side where the rectangle was.
  if (!(std::fabs(moved - side.fixed) >= kMinSide)) {
    const float towards = pointer != side.fixed ? pointer - side.fixed : other - side.fixed;
    moved = side.fixed + (towards < 0.0f ? -kMinSide : kMinSide);
  }
  // A drag across the fixed edge puts the moved edge on its other side, so the two are sorted
  // again.
  lo = std::min(side.fixed, moved);
  hi = std::max(side.fixed, moved);
}

// data points at a smart pointer to the edit object; copying it makes the tool share that object
// with its other holders. If it is empty the call fails, and HandleEvent then leaves events
// unhandled.
int32_t AnnotEditInputHandler::Initialize(BLDocumentView* view, void* data) {
  if (!view) return SOResult::kInvalidArgument;
  view_ = view;
  if (!data) return SOResult::kInvalidArgument;
  object_ = *static_cast<const review::AnnotEditObjectPtr*>(data);
  return object_ ? SOResult::kOk : SOResult::kFailed;
}

int32_t AnnotEditInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = A().edit;
  return SOResult::kOk;
}

int32_t AnnotEditInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

int32_t AnnotEditInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  if (!view_ || !object_) {
    *handled = false;
    return SOResult::kOk;
  }
  // An annotation taken off its page under the tool (by an undo, say) is no
  // longer edited: a key or drag would write a step for an annotation that
  // is not there, and a delete would fail.
  if (!object_->IsOnPage()) {
    finished_ = true;
    *handled = false;
    return SOResult::kOk;
  }
  // Held for the call: a deletion makes the view let go of the tool.
  const review::Ptr<BLInputHandler> self(this);
  *handled = ProcessEvent(*event);
  return SOResult::kOk;
}

bool AnnotEditInputHandler::ProcessEvent(const BLInputEvent& event) {
  const SL::PointF at(static_cast<float>(event.x), static_cast<float>(event.y));
  const bool command = (event.flags & kBLInputFlagCommand) != 0;
  TransformContext context;
  switch (event.type) {
    case kBLInputCommand:
      return OnCommand(event.button);
    case kBLInputButtonDown:
      // Only reports whether the press landed on the annotation; the menu opens on the release.
      if (event.button == kBLInputRightButton) return HitTest(at, &context);
      if (event.button == kBLInputLeftButton) return OnLButtonDown(at);
      return false;
    case kBLInputButtonUp:
      if (event.button == kBLInputRightButton) return OnRButtonUp(at);
      if (event.button == kBLInputLeftButton) return OnLButtonUp(at, command);
      return false;
    case kBLInputPointerMove:
      return OnMouseMove(at, command);
    case kBLInputDoubleClick:
      return true;
    case kBLInputKeyDown: {
      float dx, dy;
      if (!BL::ArrowKeyOffset(event.button, &dx, &dy)) return false;
      MoveByKeyboard(dx, dy);
      return true;
    }
    case kBLInputKeyUp:
      if (event.button != BL::kKeyForwardDelete) return false;
      OnCommand(A().remove);
      return true;
    default:
      return false;
  }
}

// The point is cut to a whole pixel before it is mapped, so 10.9 counts as 10.
SL::PointF AnnotEditInputHandler::ToPage(const SL::PointF& device) const {
  const SLPointI at{SL::Math::Trunc(device.x), SL::Math::Trunc(device.y)};
  SLPointF p{0.0f, 0.0f};
  view_->MapPointToPage(object_->GetPageIndex(), &at, &p);
  return SL::PointF(p);
}

// Tries the corners, then the edge middles, then the body, so a corner wins where zones overlap.
// The rectangle's corners are mapped to the device first, which keeps the zones the same size in
// pixels at any zoom. On a rotated page a handle still names the corner of the page rectangle, not
// the one seen on screen.
bool AnnotEditInputHandler::HitTest(const SL::PointF& p, TransformContext* context) {
  const float r = __TypeSettingOptions::Instance()->LookAndFeel.TransformerScaleZoneRadius.Value();
  const SL::RectF rect = object_->GetRect();
  const auto device = [&](float x, float y) {
    const SLPointF page{x, y};
    SLPointI d{0, 0};
    view_->MapPointToDevice(object_->GetPageIndex(), &page, &d);
    return SL::PointF(static_cast<float>(d.x), static_cast<float>(d.y));
  };
  const SL::PointF c1 = device(rect.x1, rect.y1), c2 = device(rect.x2, rect.y1);
  const SL::PointF c3 = device(rect.x2, rect.y2), c4 = device(rect.x1, rect.y2);
  const struct {
    SL::PointF at;
    HandleType handle;
  } corners[] = {{c1, review::kHandleTopLeft},
                 {c2, review::kHandleTopRight},
                 {c4, review::kHandleBottomLeft},
                 {c3, review::kHandleBottomRight}};
  for (const auto& corner : corners) {
    if (Distance(p, corner.at) <= r) {
      *context = {review::kTransformScale, corner.handle, corner.at};
      return true;
    }
  }
  const SL::PointF mt = Half(c1, c2), mb = Half(c4, c3), ml = Half(c1, c4), mr = Half(c2, c3);
  // With a radius of 6 the limit is 18 pixels: a box 17 pixels wide offers no top or bottom
  // handle, and one 17 pixels high no left or right handle, which leaves the room to the corners.
  const float limit = kEdgeHandleZones * r;
  if (Distance(ml, mr) >= limit) {
    if (Distance(p, mt) <= r) {
      *context = {review::kTransformScale, review::kHandleTop, mt};
      return true;
    }
    if (Distance(p, mb) <= r) {
      *context = {review::kTransformScale, review::kHandleBottom, mb};
      return true;
    }
  }
  if (Distance(mt, mb) >= limit) {
    if (Distance(p, ml) <= r) {
      *context = {review::kTransformScale, review::kHandleLeft, ml};
      return true;
    }
    if (Distance(p, mr) <= r) {
      *context = {review::kTransformScale, review::kHandleRight, mr};
      return true;
    }
  }
  // Comes last because the body also covers the inner part of the handle zones.
  if (object_->HitTest(ToPage(p))) {
    *context = {review::kTransformMove, review::kHandleNone, p};
    return true;
  }
  return false;
}

bool AnnotEditInputHandler::Permitted(BLPermReqOp operation) {
  // Starts as refused, so a request that fails without an answer grants nothing.
  bool granted = false;
  view_->RequestPermissions(kPermissionAnnots, operation, true, &granted);
  return granted;
}

bool AnnotEditInputHandler::OnCommand(uint32_t atom) {
  if (atom == A().remove) {
    // A refused deletion still returns true: the command was recognised and has been dealt with.
    if (!Permitted(kPermissionDelete)) return true;
    // The view may let go of the tool here; the reference held by HandleEvent keeps object_ usable
    // for the deletion below.
    view_->SetSelection(static_cast<BLSelection*>(nullptr));
    object_->Delete();
    finished_ = true;
    return true;
  }
  if (atom == A().copy) {
    if (Permitted(kPermissionCopy)) CopyToClipboard();
    return true;
  }
  if (atom == A().cut) {
    // Both permissions come first: a refused deletion copies nothing.
    if (!Permitted(kPermissionCopy) || !Permitted(kPermissionDelete)) return true;
    view_->SetSelection(static_cast<BLSelection*>(nullptr));
    // Has to come before the deletion, which takes the annotation off its page.
    CopyToClipboard();
    object_->Delete();
    finished_ = true;
    return true;
  }
  return false;
}

void AnnotEditInputHandler::CopyToClipboard() {
  const auto service = SP::GetServiceAs<BLAnnotEditService>("BLAnnotEditService");
  if (!service) return;
  const BL::AnnotWrapper annot = object_->GetAnnot();
  service->CopyAnnot(view_, object_->GetPageIndex(), annot.get());
}

bool AnnotEditInputHandler::OnLButtonDown(const SL::PointF& at) {
  TransformContext context;
  if (!HitTest(at, &context)) {
    // A press outside the annotation ends the tool and is reported as unhandled.
    finished_ = true;
    return false;
  }
  // Without the permission the press is swallowed but no operation starts, so later pointer moves
  // count as hovering.
  if (!Permitted(kPermissionModify)) return true;
  object_->SetOperation(context.operation);
  handle_ = context.handle;
  // For a move this is the pressed point in page units, from which HandleMove measures each shift.
  // A resize does not read it.
  anchor_ = ToPage(SL::PointF(std::trunc(context.point.x), std::trunc(context.point.y)));
  view_->Invalidate();
  return true;
}

bool AnnotEditInputHandler::OnMouseMove(const SL::PointF& at, bool command) {
  const TransformType operation = object_->GetOperation();
  if (operation == review::kTransformScale) {
    // Text annotations keep their size: the drag is consumed but the rectangle stays.
    if (object_->GetAnnotSubtype() != A().text) HandleScale(ToPage(at), command);
    return true;
  }
  if (operation == review::kTransformMove) {
    // Holding Command turns snapping off during a move; during a resize it changes how the axes
    // scale.
    HandleMove(ToPage(at), !command);
    BL::SetCursor(static_cast<BLCursorType>(kCursorMove));
    return true;
  }
  TransformContext context;
  if (!HitTest(at, &context)) return false;
  view_->SetHighlight(static_cast<BLSelection*>(nullptr));
  AdjustCursor(context.operation, context.handle, command);
  return true;
}

bool AnnotEditInputHandler::OnLButtonUp(const SL::PointF& at, bool command) {
  if (object_->GetOperation() == review::kTransformNone) return false;
  // Written before the hit test, which reads the annotation's own rectangle and so must find the
  // new one.
  object_->EndOperation();
  TransformContext context;
  if (HitTest(at, &context)) AdjustCursor(context.operation, context.handle, command);
  view_->Invalidate();
  return true;
}

bool AnnotEditInputHandler::OnRButtonUp(const SL::PointF& at) {
  TransformContext context;
  if (!HitTest(at, &context)) return false;
  uint32_t menu = A().annotation;
  // The order decides: a signature field keeps its menu even if the kind names another, and the
  // link menu applies only when the kind names none.
  if (IsSignature())
    menu = A().signature;
  else if (kind_.menu)
    menu = AtomOf(kind_.menu);
  else if (object_->GetAnnotSubtype() == A().link)
    menu = A().edit;
  const SLPointI point{SL::Math::Trunc(at.x), SL::Math::Trunc(at.y)};
  view_->ShowContextMenu(menu, &point, kContextMenuMask);
  return true;
}

bool AnnotEditInputHandler::IsSignature() const {
  const BL::AnnotWrapper annot = object_->GetAnnot();
  if (!annot)
    throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "IsSignature", kSourceFile, __LINE__);
  if (object_->GetAnnotSubtype() != A().widget) return false;
  _AFPDFieldRec* raw = nullptr;
  // A widget whose field or field type cannot be read counts as no signature and gets one of the
  // other menus.
  if (ZUVI_FORMS(PDWidgetAnnotGetParent)(annot.get(), &raw) != PDResultOK || !raw) return false;
  const ZUVI::_Detail::WrapperBase<_AFPDFieldRec*, ZUVI::_Detail::AFPDFieldTraits> field(raw, true);
  uint32_t type = SL::kNoAtom;
  if (ZUVI_FORMS(AFPDFieldGetType)(field.get(), &type) != PDResultOK) return false;
  return type == A().sig;
}

void AnnotEditInputHandler::MoveByKeyboard(float dx, float dy) {
  if (!Permitted(kPermissionModify)) return;
  object_->SetOperation(review::kTransformMove);
  handle_ = review::kHandleNone;
  // Maps two device points, the origin and the offset, and moves by their difference, so the step
  // follows zoom and rotation. At two pixels per page unit an offset of 4 pixels moves the
  // annotation by 2 units.
  anchor_ = ToPage(SL::PointF(0.0f, 0.0f));
  view_->Invalidate();
  HandleMove(ToPage(SL::PointF(dx, dy)), false);
  // Ends the operation at once, so each key press writes its own change.
  object_->EndOperation();
}

void AnnotEditInputHandler::HandleMove(const SL::PointF& p, bool snap) {
  // The annotation keeps this rectangle until the operation ends, so each event shifts from the
  // same start and rounding errors do not add up.
  const SL::RectF r = object_->GetRect();
  if (p == anchor_) return;
  object_->SetSnapInfo(nullptr);
  const auto shifted = [&](const SL::PointF& to) {
    const float dx = to.x - anchor_.x, dy = to.y - anchor_.y;
    return SL::RectF(r.x1 + dx, r.y1 + dy, r.x2 + dx, r.y2 + dy);
  };
  // The unsnapped place is set first: SnapMove is given it after the crop box correction, and it
  // stands when nothing snaps.
  object_->SetOperationRect(shifted(p));
  const auto data = object_->GetSnapData();
  if (snap && data) {
    float zoom = 1.0f;
    // An unreadable, zero or negative zoom, or one that is not a number, counts as 1.
    if (view_->GetZoom(&zoom) != SOResult::kOk || !(zoom > 0.0f)) zoom = 1.0f;
    bool grid = false;
    view_->IsGridEnabled(&grid);
    const BLSnapParams params{zoom, grid};
    const SLRectF moving = object_->GetOperationRect();
    SLPointF snapped = p;
    BLSnapInfo* rawInfo = nullptr;
    data->SnapMove(&moving, &p, &params, &snapped, &rawInfo);
    object_->SetSnapInfo(review::Ptr<BLSnapInfo>::Attach(rawInfo));
    // The snapped point takes the pointer's place in the same sum. With the anchor at 100, a left
    // edge at 50 and the pointer at 110, snapping to 112 puts the edge at 62 instead of 60.
    if (snapped.x != p.x || snapped.y != p.y) object_->SetOperationRect(shifted(SL::PointF(snapped)));
  }
  view_->Invalidate();
}

SL::RectF AnnotEditInputHandler::ScaledRect(const SL::RectF& r, HandleType handle, const SL::PointF& p,
                                            bool command) {
  const float x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
  const float w = std::fabs(x2 - x1), h = std::fabs(y1 - y2);
  // The pointer within the rectangle: u runs from 0 at the left to 1 at the right, v from 0 at the
  // bottom to 1 at the top. Outside the rectangle they leave that range.
  const float u = (p.x - x1) / w, v = (p.y - y2) / h;
  // Per axis: the fixed coordinate (an edge, or the middle for the axis an
  // edge handle scales only with Command) and the factor.
  struct Plan {
    Side x, y;
  };
  Plan plan{};
  switch (handle) {
    case review::kHandleTopLeft:
      plan = {{Side::kEdge, x2, 1 - u}, {Side::kEdge, y2, v}};
      // With Command both axes take the smaller factor, which keeps the proportions: 1.5 and 1.2
      // both become 1.2.
      if (command) plan.x.factor = plan.y.factor = std::min(v, 1 - u);
      break;
    case review::kHandleTopRight:
      plan = {{Side::kEdge, x1, u}, {Side::kEdge, y2, v}};
      if (command) plan.x.factor = plan.y.factor = std::min(v, u);
      break;
    case review::kHandleBottomRight:
      plan = {{Side::kEdge, x1, u}, {Side::kEdge, y1, 1 - v}};
      if (command) plan.x.factor = plan.y.factor = std::min(1 - v, u);
      break;
    case review::kHandleBottomLeft:
      plan = {{Side::kEdge, x2, 1 - u}, {Side::kEdge, y1, 1 - v}};
      if (command) plan.x.factor = plan.y.factor = std::min(1 - v, 1 - u);
      break;
    case review::kHandleTop:
      plan = {{command ? Side::kMiddle : Side::kKept, x1 + w / 2, v}, {Side::kEdge, y2, v}};
      break;
    case review::kHandleRight:
      // For x from 100 to 300, y from 100 to 200 and the pointer at x 350, u is 1.25 and the right
      // edge goes to 350. With Command the height also grows by 1.25 about its middle, 150, giving
      // 87.5 to 212.5.
      plan = {{Side::kEdge, x1, u}, {command ? Side::kMiddle : Side::kKept, y2 + h / 2, u}};
      break;
    case review::kHandleBottom:
      plan = {{command ? Side::kMiddle : Side::kKept, x1 + w / 2, 1 - v}, {Side::kEdge, y1, 1 - v}};
      break;
    case review::kHandleLeft:
      plan = {{Side::kEdge, x2, 1 - u}, {command ? Side::kMiddle : Side::kKept, y2 + h / 2, 1 - u}};
      break;
    default:
      return r;
  }
  float left = std::min(x1, x2), right = std::max(x1, x2);
  float bottom = std::min(y1, y2), top = std::max(y1, y2);
  Scale(plan.x, left, right, p.x);
  Scale(plan.y, bottom, top, p.y);
  return SL::RectF(left, top, right, bottom);
}

void AnnotEditInputHandler::HandleScale(const SL::PointF& p, bool command) {
  const SL::RectF r = object_->GetRect();
  if (std::fabs(r.x2 - r.x1) <= kDegenerateSide || std::fabs(r.y1 - r.y2) <= kDegenerateSide) return;
  SL::RectF next;
  // A kind's own resize replaces ScaledRect together with its minimum side. When it returns false,
  // the last proposed rectangle stays.
  if (!kind_.resize)
    next = ScaledRect(r, handle_, p, command);
  else if (!kind_.resize(r, handle_, p, command, &next))
    return;
  object_->SetOperationRect(next);
  view_->Invalidate();
  AdjustCursor(review::kTransformScale, handle_, command);
}

int32_t AnnotEditInputHandler::CursorKind(TransformType operation, HandleType handle, int32_t rotation,
                                          bool command) {
  if (operation == review::kTransformMove) return kCursorMove;
  if (operation != review::kTransformScale) return kCursorArrow;
  // Whole turns drop out, and a negative rotation is brought back into the table below: -90 gives
  // row -1, which becomes 3, the row of 270.
  const int row = (rotation / 90) % 4;
  const uint32_t column = handle <= review::kHandleLeft ? static_cast<uint32_t>(handle) : 0u;
  // Each quarter turn lowers the direction by 2, modulo 8. Column 1 holds 7 at rotation 0 and 5 at
  // 90, so the cursor is 16 and then 14, or 24 and 22 with Command.
  const int d = kDirections[row < 0 ? row + 4 : row][column];
  return (command ? kCursorResizeCommand : kCursorResize) + d;
}

void AnnotEditInputHandler::AdjustCursor(TransformType operation, HandleType handle, bool command) {
  int32_t kind = kCursorArrow;
  // Text annotations show the plain arrow over a handle, since dragging it does not resize them.
  if (operation != review::kTransformScale || object_->GetAnnotSubtype() != A().text)
    kind = CursorKind(operation, handle, static_cast<int32_t>(object_->GetPage().GetRotate()), command);
  BL::SetCursor(static_cast<BLCursorType>(kind));
}
