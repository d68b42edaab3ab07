/*
 * Turns the view's pointer, key, command and menu events into changes of one page element.
 * HandleEvent refreshes the transformer and Dispatch routes the event: a press on the frame picks
 * move, scale or rotation and starts an operation, pointer moves recompute it, and the release
 * ends it. The drag handlers take the offset or angle from the start of the drag, not from the
 * last event, and apply it to GetTransform, so that matrix has to stay the one from before the
 * operation. Device points pass through ToPage first, because the matrices work in page
 * coordinates. Once finished_ is set, events have no effect.
 */
#include "TransformerInputHandler.h"

#include <algorithm>
#include <cmath>

#include "tool_math.h"
#include "SequenceElementPositionCmd.h"
#include "bl/AnchorScale.h"
#include "bl/AutoReg.h"
#include "bl/BLTextSelection.h"
#include "bl/Cursor.h"
#include "bl/TransformerPainter.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/typed-settings/Options.h"

namespace {

using insert::Ptr;
using namespace insert::tool;

// Virtual key codes.
constexpr uint32_t kKeyForwardDelete = 0x75;
constexpr uint32_t kKeyLeft = 0x7B;
constexpr uint32_t kKeyRight = 0x7C;
constexpr uint32_t kKeyDown = 0x7D;
constexpr uint32_t kKeyUp = 0x7E;
// One arrow press moves the element this many device pixels.
constexpr int32_t kArrowStep = 10;

// Permissions asked of the view: (object, operation).
constexpr BLPermReqObj kPermContent = 3;
constexpr BLPermReqObj kPermObjects = 4;
constexpr BLPermReqOp kPermDelete = 2;
constexpr BLPermReqOp kPermTransform = 5;
constexpr BLPermReqOp kPermCopy = 6;

// Context-menu operations.
constexpr unsigned kMenuCopy = 1;
// These are bits of one mask, so a new entry needs an unused power of two. Copy, cut, delete and
// clip together give 1 + 4 + 8 + 16 = 29; with paste the mask is 31.
constexpr unsigned kMenuPaste = 2;
constexpr unsigned kMenuCut = 4;
constexpr unsigned kMenuDelete = 8;
constexpr unsigned kMenuClip = 16;
constexpr unsigned kMenuToBack = 32;
constexpr unsigned kMenuToFront = 64;

// A frame side shorter on screen than this many scale radii has no middle
// handle.
constexpr float kMiddleHandleRadii = 3.0f;
constexpr int kDirections = 8;
constexpr int32_t kQuarterTurn = 90;
constexpr int kPageTurns = 4;
// Element rectangles this thin or thinner do not scale.
constexpr float kThinnest = 0.0001f;

constexpr int32_t kCursorMove = 7;
constexpr int32_t kCursorRotate = 8;
// Resize cursors take eight consecutive numbers, one for each screen direction: 9 to 16 for a free
// resize and 17 to 24 for a proportional one.
constexpr int32_t kCursorFirstResize = 9;
constexpr int32_t kCursorFirstProportional = 17;

// Screen direction (0 up, clockwise) of each handle, by page rotation.
constexpr int kHandleDirection[kPageTurns][kDirections] = {
    {6, 0, 2, 4, 7, 1, 5, 3},
    {4, 6, 0, 2, 5, 7, 3, 1},
    {2, 4, 6, 0, 3, 5, 1, 7},
    {0, 2, 4, 6, 1, 3, 7, 5},
};

struct ToolAtoms {
  uint32_t pageRender = insert::AtomOf("PageRenderService");
  uint32_t hub = insert::AtomOf("BLService");
  uint32_t edit = insert::AtomOf("Edit");
  uint32_t image = insert::AtomOf("Image");
  uint32_t bitmap = insert::AtomOf("Bitmap");
  uint32_t transform = insert::AtomOf("Transform");
  uint32_t copy = insert::AtomOf("Copy");
  uint32_t cut = insert::AtomOf("Cut");
  uint32_t remove = insert::AtomOf("Delete");
};
// The local static is built on the first call, so the names are ready whichever static initializer
// or method asks first.
const ToolAtoms& Atoms() {
  static const ToolAtoms atoms;
  return atoms;
}
// Runs Atoms() during static initialization, so the names are interned ahead of the first event.
const bool kAtomsInterned = (Atoms(), true);

// A null element or a failed read gives PDEElementOther, which CanChangeOrder answers with false;
// an error therefore hides the order commands.
int32_t ElementType(_PDEElementRec* element) {
  int32_t type = PDEElementOther;
  if (!element || ZUVI_READ(PDEElementGetType)(element, &type) != 0) return PDEElementOther;
  return type;
}

// The top-level element at an index, empty when there is none.
insert::ElementRef TopLevelAt(const insert::ContentRef& content, int32_t index) {
  _PDEElementRec* raw = nullptr;
  if (ZUVI_READ(PDEContentGetElement)(content.get(), index, &raw) != 0) return insert::ElementRef();
  return insert::ElementRef(raw, true);
}

// An empty reference and a failed read both count as zero elements, so the callers need no
// separate error path.
int32_t CountOf(const insert::ContentRef& content) {
  int32_t count = 0;
  if (!content || ZUVI_READ(PDEContentGetNumElements)(content.get(), &count) != 0) return 0;
  return count;
}

}  // namespace

// Copies the smart pointer, so the tool and its caller work on the same transformer. The void
// pointer carries no type: passing the address of anything but a BL::TransformerPtr is undefined
// behaviour. An empty transformer is accepted here and caught in HandleEvent.
int32_t TransformerInputHandler::Initialize(BLDocumentView* view, void* data) {
  if (!view || !data) return SOResult::kInvalidArgument;
  view_ = view;
  transformer_ = *static_cast<const BL::TransformerPtr*>(data);
  return SOResult::kOk;
}

// Clears the view alone. HandleEvent and RestoreSelection test view_ before using it, and the
// methods they reach rely on that test.
int32_t TransformerInputHandler::Terminate() {
  view_ = nullptr;
  return SOResult::kOk;
}

int32_t TransformerInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = Atoms().edit;
  return SOResult::kOk;
}

// Nothing in this class sets finished_ back to false, so a finished tool stays finished.
int32_t TransformerInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

// After the tool has finished, this returns kOk without writing *handled, so the value the caller
// put there stands.
int32_t TransformerInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  if (finished_) return SOResult::kOk;
  // A terminated tool, or one given no transformer, takes nothing.
  if (!view_ || !transformer_) {
    *handled = false;
    return SOResult::kOk;
  }
  // Has to come before Dispatch: the hit test, the bounds and the operation matrices used there
  // are all read from the transformer.
  transformer_->UpdateTransform();
  *handled = Dispatch(*event);
  return SOResult::kOk;
}

// Passes the address of the tool's own smart pointer, so the selection is given the same
// transformer. A finished or terminated tool reports kOk and changes nothing.
int32_t TransformerInputHandler::RestoreSelection() {
  if (!finished_ && view_ && transformer_) view_->SetSelectionNamed(Atoms().transform, &transformer_);
  return SOResult::kOk;
}

// event.button means different things by event type: a command atom for commands, a mouse button
// for button events, a key code for key events. The result tells the caller whether the tool took
// the event.
bool TransformerInputHandler::Dispatch(const BLInputEvent& event) {
  const SLPointI point{event.x, event.y};
  const bool command = (event.flags & kBLInputFlagCommand) != 0;
  switch (event.type) {
    case kBLInputCommand:
      return OnCommand(event.button);
    case kBLInputButtonDown:
      return event.button == kBLInputLeftButton && OnLeftDown(point, command);
    case kBLInputButtonUp:
      if (event.button == kBLInputLeftButton) return OnLeftUp(point);
      if (event.button == kBLInputRightButton) return OnContextMenu(point);
      return false;
    case kBLInputPointerMove:
      return OnMove(point, command);
    case kBLInputKeyDown:
      return OnArrow(event.button);
    case kBLInputKeyUp:
      // The key takes the same route as the Delete command, including its permission check.
      return event.button == kKeyForwardDelete && OnCommand(Atoms().remove);
    default:
      return false;
  }
}

// granted starts as false, so a request that fails without writing an answer counts as a refusal.
bool TransformerInputHandler::Permitted(int32_t object, int32_t operation) {
  bool granted = false;
  view_->RequestPermissions(BLPermReqObj(object), BLPermReqOp(operation), true, &granted);
  return granted;
}

// The result is not a success flag. Delete returns true even when permission is refused, while
// copy and cut return false even after doing their work.
bool TransformerInputHandler::OnCommand(uint32_t command) {
  const ToolAtoms& names = Atoms();
  if (command == names.remove) {
    if (!Permitted(kPermContent, kPermDelete)) return true;
    // The tool goes with the element, also when the deletion fails: it
    // would hold an element no longer known to the page.
    const auto transformer = transformer_;
    // The local copy of the smart pointer keeps the transformer alive for DeleteElement, even if
    // clearing the selection releases other holders.
    view_->SetSelection(nullptr);
    finished_ = true;
    transformer->DeleteElement();
    return true;
  }
  if (command == names.copy) {
    if (Permitted(kPermContent, kPermCopy)) transformer_->CopyToClipboard();
    return false;
  }
  if (command == names.cut) {
    // Cutting is a copy followed by a deletion, so it needs both permissions. Asking for both
    // first means a refused deletion leaves the clipboard untouched.
    if (!Permitted(kPermContent, kPermCopy) || !Permitted(kPermContent, kPermDelete)) return false;
    const auto transformer = transformer_;
    // A copy that fails leaves the element where it is, with the tool on it.
    transformer->CopyToClipboard();
    view_->SetSelection(nullptr);
    finished_ = true;
    transformer->DeleteElement();
    return false;
  }
  return false;
}

// Uses the transformer's page, not the page under the pointer, so a drag that leaves the page goes
// on in the same coordinate system. If the mapping writes nothing, the result is (0, 0).
SL::PointF TransformerInputHandler::ToPage(const SLPointI& point) {
  SLPointF onPage{0, 0};
  view_->MapPointToPage(transformer_->GetPageIndex(), &point, &onPage);
  return SL::PointF(onPage);
}

// Saves what the drag handlers measure from. The rotation origin and angle are read before
// StartOperation, so they describe the element at rest. The start point is kept in page
// coordinates.
void TransformerInputHandler::Start(BL::TransformType type, BL::AnchorPlace anchor, const SLPointI& start,
                                    bool command) {
  anchor_ = anchor;
  rotationOrigin_ = transformer_->GetRotationOrigin();
  startAngle_ = transformer_->GetRotation_PropertyTest();
  transformer_->StartOperation(type);
  startPoint_ = ToPage(start);
  command_ = command;
}

bool TransformerInputHandler::OnLeftDown(const SLPointI& point, bool command) {
  TransformContext hit;
  // A press off the element ends the tool and is reported as not handled, which leaves the click
  // to others.
  if (!_TransformerHitTest(point, &hit)) {
    finished_ = true;
    return false;
  }
  // With permission refused the press is still taken, so the tool stays and no operation starts.
  // The later release must therefore cope with having nothing to end.
  if (!Permitted(kPermObjects, kPermTransform)) return true;
  // For a scale or rotation the hit holds the handle's centre; for a move it holds the pointer. A
  // rotation grabbed beside a handle is thus measured from the handle, and the first move turns
  // the element until that handle's direction meets the pointer.
  Start(hit.type, hit.anchor, SLPointI{SL::Math::Trunc(hit.x), SL::Math::Trunc(hit.y)}, command);
  return true;
}

bool TransformerInputHandler::OnMove(const SLPointI& point, bool command) {
  const SL::PointF onPage = ToPage(point);
  // Stored on each move, so pressing or releasing the command key during a drag changes the next
  // scale or rotation step.
  command_ = command;
  switch (int32_t(transformer_->GetOperationType())) {
    case BL::kTransformNone: {
      TransformContext hit;
      // No operation is running, so this is hovering. Off the element the event is passed on and
      // the cursor is left alone.
      if (!_TransformerHitTest(point, &hit)) return false;
      view_->SetHighlight(nullptr);
      AdjustCursor(hit.type, hit.anchor, command);
      return true;
    }
    case BL::kTransformMove:
      // Holding the command key turns snapping off.
      HandleMoveInternal(onPage, !command);
      BL::SetCursor(BLCursorType(kCursorMove));
      return true;
    case BL::kTransformScale:
      HandleScaleInternal(onPage);
      AdjustCursor(BL::kTransformScale, anchor_, command);
      return true;
    case BL::kTransformRotate:
      HandleRotate(onPage);
      return true;
    default:
      return true;
  }
}

bool TransformerInputHandler::OnLeftUp(const SLPointI& point) {
  // Ends the operation before the hit test, so the cursor is chosen from the frame after the drag.
  // The check is needed because a release can arrive without an operation, for example after a
  // refused press.
  if (transformer_->IsPerformingOperation()) transformer_->EndOperation();
  TransformContext hit;
  if (!_TransformerHitTest(point, &hit)) return false;
  AdjustCursor(hit.type, hit.anchor, command_);
  view_->Invalidate();
  return true;
}

// Plays a complete drag in one call: start, one move, end. Other keys return false before
// permission is asked.
bool TransformerInputHandler::OnArrow(uint32_t key) {
  SLPointI offset{0, 0};
  switch (key) {
    case kKeyLeft:
      offset.x = -kArrowStep;
      break;
    case kKeyRight:
      offset.x = kArrowStep;
      break;
    case kKeyDown:
      // Device y grows downward, so the down key adds to it.
      offset.y = kArrowStep;
      break;
    case kKeyUp:
      offset.y = -kArrowStep;
      break;
    default:
      return false;
  }
  if (!Permitted(kPermObjects, kPermTransform)) return true;
  // Starts at device point (0, 0), so the offset itself is the end point. Mapping both points to
  // the page accounts for zoom and page rotation: at 2 device pixels per page unit, 10 pixels move
  // the element 5 units.
  Start(BL::kTransformMove, BL::kAnchorNone, SLPointI{0, 0}, false);
  HandleMoveInternal(ToPage(offset), false);
  transformer_->EndOperation();
  return true;
}

bool TransformerInputHandler::OnContextMenu(const SLPointI& point) {
  TransformContext hit;
  if (!_TransformerHitTest(point, &hit)) return false;
  unsigned mask = kMenuCopy | kMenuCut | kMenuDelete | kMenuClip;
  Clipboard clipboard;
  if (clipboard.CanPaste(Atoms().bitmap)) mask |= kMenuPaste;
  // The two order bits need a type that can be reordered and a place to go; an element already at
  // the back gets no to-back entry.
  if (CanChangeOrder(*transformer_)) {
    if (CanGoToBack(*transformer_)) mask |= kMenuToBack;
    if (CanComeToFront(*transformer_)) mask |= kMenuToFront;
  }
  bool image = false;
  // image keeps its false value if the test writes nothing, and the general menu is shown.
  insert::IsImageElement(transformer_->GetElement().get(), &image);
  view_->ShowContextMenu(image ? Atoms().image : Atoms().transform, &point, mask);
  return true;
}

bool TransformerInputHandler::CanChangeOrder(const BL::Transformer& transformer) {
  switch (ElementType(transformer.GetElement().get())) {
    case PDEElementPath:
    case PDEElementInlineImage:
    case PDEElementXObject:
    case PDEElementShading:
      return true;
    default:
      return false;
  }
}

// Compares the element with the one now at the back position. With back position 0, the element at
// index 0 gets false and one at index 2 gets true.
bool TransformerInputHandler::CanGoToBack(const BL::Transformer& transformer) {
  const ZUVI::Page page = insert::PageOf(transformer.GetDocument(), transformer.GetPageIndex());
  if (!page) return false;
  const insert::ContentRef content = page.GetReadContent();
  const int32_t back = insert::BackPosition(content);
  // Without this check the back position could lie past the last element, as with position 1 in a
  // page of one element.
  if (CountOf(content) <= back) return false;
  const insert::ElementRef there = TopLevelAt(content, back);
  return there && !ZUVI_READ(PDEElementEqual)(there.get(), transformer.GetElement().get());
}

// Page content is painted in order, so the last element lies on top. With 5 elements the
// comparison is with index 4; a match means there is nothing further to come in front of.
bool TransformerInputHandler::CanComeToFront(const BL::Transformer& transformer) {
  if (!transformer.GetDocument()) return false;
  const ZUVI::Page page = insert::PageOf(transformer.GetDocument(), transformer.GetPageIndex());
  if (!page) return false;
  const insert::ContentRef content = page.GetReadContent();
  const int32_t count = CountOf(content);
  if (count < 1) return false;
  const insert::ElementRef last = TopLevelAt(content, count - 1);
  return last && !ZUVI_READ(PDEElementEqual)(last.get(), transformer.GetElement().get());
}

// Tests three zones in a fixed order: the scale zone around the handles, the element itself, then
// the rotation zone. A point on the element but off the scale zones therefore moves it, even where
// a rotation zone reaches inside. A null out asks for yes or no.
bool TransformerInputHandler::_TransformerHitTest(const SLPointI& point, TransformContext* out) {
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  const float radius = Radius(look.TransformerScaleZoneRadius.Value());
  const float shortest = kMiddleHandleRadii * radius;
  const uint32_t page = transformer_->GetPageIndex();
  const SL::Quad bounds = transformer_->GetBounds();
  // Handles are compared in device pixels, so their grab size on screen does not change with the
  // zoom.
  const auto onScreen = [&](const SL::PointF& p) {
    const SLPointF at = p;
    SLPointI device{0, 0};
    view_->MapPointToDevice(page, &at, &device);
    return SL::PointF(float(device.x), float(device.y));
  };
  // The corners run top left, top right, bottom left, bottom right, not around the frame. The left
  // side is therefore 0 and 2, and the right side 1 and 3.
  const SL::PointF corners[] = {onScreen(bounds.p1), onScreen(bounds.p2), onScreen(bounds.p3), onScreen(bounds.p4)};
  const SL::PointF top = Between(corners[0], corners[1]), bottom = Between(corners[2], corners[3]);
  const SL::PointF left = Between(corners[0], corners[2]), right = Between(corners[1], corners[3]);
  // Measured between the middles of opposite sides, so it also holds for a turned element. With a
  // radius of 5 the limit is 15 pixels: an element 12 wide and 40 tall loses its top and bottom
  // handles and keeps the left and right ones.
  const bool wide = Length(left, right) >= shortest;
  const bool tall = Length(top, bottom) >= shortest;
  struct Handle {
    SL::PointF at;
    BL::AnchorPlace anchor;
    bool shown;
  };
  const Handle handles[] = {
      {corners[0], BL::kAnchorTopLeft, true},    {corners[1], BL::kAnchorTopRight, true},
      {corners[2], BL::kAnchorBottomLeft, true}, {corners[3], BL::kAnchorBottomRight, true},
      {top, BL::kAnchorTop, wide},               {bottom, BL::kAnchorBottom, wide},
      {left, BL::kAnchorLeft, tall},             {right, BL::kAnchorRight, tall},
  };
  const float px = float(point.x), py = float(point.y);
  // Takes the first handle in range, so corners win over middles where zones overlap. A hidden
  // middle handle can be grabbed neither for scaling nor for turning.
  const auto grab = [&](float r, BL::TransformType type) {
    for (const Handle& h : handles) {
      if (!h.shown || !Within(px, py, h.at, r)) continue;
      if (out) *out = TransformContext{type, h.anchor, h.at.x, h.at.y};
      return true;
    }
    return false;
  };
  if (grab(radius, BL::kTransformScale)) return true;
  if (transformer_->HitTest(ToPage(point))) {
    if (out) *out = TransformContext{BL::kTransformMove, BL::kAnchorNone, px, py};
    return true;
  }
  return grab(Radius(look.TransformerRotateZoneRadius.Value()), BL::kTransformRotate);
}

void TransformerInputHandler::AdjustCursor(BL::TransformType type, BL::AnchorPlace anchor, bool command) {
  int32_t kind = kBLCursorArrow;
  if (type == BL::kTransformMove) {
    kind = kCursorMove;
  } else if (type == BL::kTransformRotate) {
    kind = kCursorRotate;
  } else if (type == BL::kTransformScale && anchor >= BL::kAnchorLeft && anchor <= BL::kAnchorBottomRight) {
    // The resize arrow must follow the side as it appears on screen, so the page rotation and the
    // element's own turn both enter the direction.
    const int k = EighthsOf(transformer_->GetRotation_PropertyTest());
    int turns = 0;
    const ZUVI::Page page = insert::PageOf(transformer_->GetDocument(), transformer_->GetPageIndex());
    // The double remainder brings negative rotations into 0 to 3: -90 gives -1, then 3. Without it
    // the table index could be negative. If the page is not found, the unturned row is used.
    if (page) turns = ((int32_t(page.GetRotate()) / kQuarterTurn) % kPageTurns + kPageTurns) % kPageTurns;
    // Table directions run clockwise, and the element's turn is subtracted. In row 0 the first
    // column holds 6; an element turned by two eighths gives 4, so the cursor is 9 + 4 = 13, or 17
    // + 4 = 21 for proportional scaling.
    const int direction = ((kHandleDirection[turns][anchor] - k) % kDirections + kDirections) % kDirections;
    kind = (command ? kCursorFirstProportional : kCursorFirstResize) + direction;
  }
  BL::SetCursor(BLCursorType(kind));
}

// Moves by the full distance from the start point. The translation stands to the right of m, so it
// acts in page space, after the element's own matrix.
void TransformerInputHandler::HandleMoveInternal(const SL::PointF& point, bool snap) {
  const SL::Matrix m = transformer_->GetTransform();
  const SL::PointF s = startPoint_;
  if (point.x == s.x && point.y == s.y) return;
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
  // Drops the snap result of the previous event, which would otherwise remain when this one does
  // not snap.
  transformer_->SetSnapInfo(Ptr<BLSnapInfo>());
  // Set before snapping because GetOperationBounds below is read for the box at its unsnapped
  // position.
  transformer_->SetOperationTransform(m * Translation(point.x - s.x, point.y - s.y));
  const auto data = transformer_->GetSnapData();
  if (snap && data) {
    float zoom = 1.0f;
    // The negated comparison rejects zero and negative zooms; together with the other tests, a
    // zoom that cannot be used becomes 1.
    if (view_->GetZoom(&zoom) != SOResult::kOk || !std::isfinite(zoom) || !(zoom > 0)) zoom = 1.0f;
    bool grid = false;
    if (view_->IsGridEnabled(&grid) != SOResult::kOk) grid = false;
    const SL::Quad moved = transformer_->GetOperationBounds();
    const SLPointF corners[] = {moved.p1, moved.p2, moved.p3, moved.p4};
    const SLRectF box = SL::RectF(corners, 4);
    const BLSnapParams params{zoom, grid};
    const SLPointF at = point;
    SLPointF snapped = at;
    BLSnapInfo* raw = nullptr;
    data->SnapMove(&box, &at, &params, &snapped, &raw);
    transformer_->SetSnapInfo(Ptr<BLSnapInfo>::Attach(raw));
    // snapped began as a copy of the pointer, so equal values mean no snap. The new translation
    // replaces the first one: from start (100, 100), a pointer at (130, 105) snapped to (132, 105)
    // changes the shift from (30, 5) to (32, 5).
    if ((snapped.x != at.x || snapped.y != at.y) && std::isfinite(snapped.x) && std::isfinite(snapped.y))
      transformer_->SetOperationTransform(m * Translation(snapped.x - s.x, snapped.y - s.y));
  }
  view_->Invalidate();
}

// Turns by the difference between two directions seen from the rotation origin: to the pointer and
// to the start point. The difference may pass half a turn, which does no harm as it goes through
// sine and cosine.
void TransformerInputHandler::HandleRotate(const SL::PointF& point) {
  const SL::Matrix m = transformer_->GetTransform();
  const SL::PointF o = rotationOrigin_, s = startPoint_;
  float a = atan2f(point.y - o.y, point.x - o.x) - atan2f(s.y - o.y, s.x - o.x);
  // Rounds the element's final angle, not the amount of the drag. An element starting at 10
  // degrees whose total comes out as one eighth is turned by 45 - 10 = 35 degrees.
  if (command_) a = float(EighthsOf(a + startAngle_)) * kQuarterPi - startAngle_;
  const double c = std::cos(double(a)), n = std::sin(double(a));
  // The last two entries keep the origin fixed. For a quarter turn about (10, 0) they are 10 and
  // -10: point (10, 0) maps to itself and (12, 0) to (10, 2).
  const SL::Matrix turn(float(c), float(n), float(-n), float(c), float(o.x * (1 - c) + o.y * n),
                        float(o.y * (1 - c) - o.x * n));
  const SL::Matrix result = m * turn;
  // A result that is not finite is dropped, and the last good transform stays in place.
  if (Finite(result)) transformer_->SetOperationTransform(result);
  view_->Invalidate();
  BL::SetCursor(BLCursorType(kCursorRotate));
}

// Brings the pointer into the element's own space, expresses it as shares of the element's
// rectangle and lets AnchorScale build the scaling for the grabbed handle.
void TransformerInputHandler::HandleScaleInternal(const SL::PointF& point) {
  const SL::Matrix m = transformer_->GetTransform();
  const double det = double(m.a) * m.d - double(m.b) * m.c;
  // A singular matrix has no element space to scale in.
  if (det == 0 || !std::isfinite(det)) return;
  // Applies the inverse of m by hand. With scales 2 and 4 and offset (10, 20), the point (30, 60)
  // gives px 20, py 40 and det 8, so qx = 20 * 4 / 8 = 10 and qy = 40 * 2 / 8 = 10.
  const double px = point.x - double(m.h), py = point.y - double(m.v);
  const float qx = float((px * m.d - py * m.c) / det);
  const float qy = float((py * m.a - px * m.b) / det);
  const SL::RectF r = transformer_->GetUserSpaceRect();
  const double L = r.Left(), B = r.Bottom(), W = r.Right() - r.Left(), H = r.Top() - r.Bottom();
  if (std::fabs(W) <= kThinnest || std::fabs(H) <= kThinnest) return;
  // A share is 0 at the left or bottom and 1 at the right or top; outside the rectangle it goes
  // beyond. In a rectangle from 0 to 200, a pointer at 300 gives 1.5. The thinness check above
  // keeps these divisions from running near zero.
  const double u = (qx - L) / W, v = (qy - B) / H;
  const SL::Matrix x = BL::AnchorScale(anchor_, u, v, command_, L, B, L + W, B + H);
  // The scaling stands to the left of m, so it acts before it, along the element's own axes. In
  // the other order a turned element would be skewed.
  const SL::Matrix result = x * m;
  if (Finite(result)) transformer_->SetOperationTransform(result);
  view_->Invalidate();
}

ORLO_AUTOREG_INPUT_HANDLER(TransformerInputHandler, "Transform");
