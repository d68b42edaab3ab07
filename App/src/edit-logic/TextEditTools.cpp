/*
 * Turns a view's input events into caret movement, typing, clipboard commands and transforms of
 * the text block around the caret, and supplies a second tool that starts such editing where the
 * user clicks. HandleEvent sorts events by type, and a left press tries the block's handles before
 * the text. A grabbed handle sets gesture_, after which pointer moves go to the transform until
 * the button is released; otherwise the press leaves the caret selecting and moves extend the
 * selection. Edits ask the view for permission first. Undo and redo replace the caret along with
 * the selection and tool, so they carry the position over as a character count.
 */
#include "TextEditTools.h"

#include <algorithm>
#include <cmath>

#include "TextEditSelection.h"
#include "ZUVI/Wrappers.h"
#include "bl/AnchorScale.h"
#include "bl/AutoReg.h"
#include "bl/CaretHitTest.h"
#include "bl/BLService.h"
#include "bl/Cursor.h"
#include "bl/EditLogicService.h"
#include "bl/TransformerPainter.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"

namespace edit_logic {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;


// Virtual key codes.
constexpr uint32_t kKeyA = 0x00;
constexpr uint32_t kKeyBackspace = 0x33;
constexpr uint32_t kKeyHome = 0x73;
constexpr uint32_t kKeyPageUp = 0x74;
constexpr uint32_t kKeyForwardDelete = 0x75;
constexpr uint32_t kKeyEnd = 0x77;
constexpr uint32_t kKeyPageDown = 0x79;
constexpr uint32_t kKeyLeft = 0x7B;
constexpr uint32_t kKeyRight = 0x7C;
constexpr uint32_t kKeyDown = 0x7D;
constexpr uint32_t kKeyUp = 0x7E;

constexpr uint32_t kFirstPrintable = 0x20;
constexpr uint32_t kCarriageReturn = 0x0D;

// Operation masks of the context menu.
constexpr unsigned kMenuAllOperations = 0x1F;
constexpr unsigned kMenuPasteOnly = 2;

using SL::AtomOf;

struct ToolAtoms {
  uint32_t edit = AtomOf("Edit");
  uint32_t typeText = AtomOf("TypeText");
  // The clipboard keeps its Unicode text under the desktop's plain-text
  // type, the format the host registers for it.
  uint32_t unicodeText = AtomOf("public.utf8-plain-text");
  uint32_t copy = AtomOf("Copy");
  uint32_t cut = AtomOf("Cut");
  uint32_t paste = AtomOf("Paste");
  uint32_t remove = AtomOf("Delete");
  uint32_t undo = AtomOf("Undo");
  uint32_t redo = AtomOf("Redo");
  uint32_t textMenu = AtomOf("Text");
};
// Built on the first call, so the names become atoms once and no earlier than they are needed.
const ToolAtoms& Atoms() {
  static const ToolAtoms atoms;
  return atoms;
}

// The pointer starts null, so a view that hands out no document yields an empty Ptr.
Ptr<BLDocument> DocumentOf(BLDocumentView* view) {
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  return Ptr<BLDocument>::Attach(raw);
}

// The pointer's shape is feedback only: without a cursor service (or with
// one that fails) a gesture goes on unchanged.
void ShowCursor(BLCursorType kind) {
  try {
    BL::SetCursor(kind);
  } catch (const ServiceObjectException&) {
  }
}

// A character the document can hold: no control character but the
// paragraph break, no surrogate half and no non-character.
bool Typeable(uint32_t c) {
  // Below 0x20 just 0x0D passes: a tab (0x09) or a line feed (0x0A) is dropped.
  if (c < kFirstPrintable) return c == kCarriageReturn;
  return BL::HoldsAsPageText(c);
}

}  // namespace

// `data` is the address of a std::shared_ptr<BL::Caret>, the same form the selection's Init takes.
// The shared pointer is copied, so the tool co-owns the caret and the caller's own may go away.
// Null data leaves caret_ as it was, and with no caret HandleEvent takes no events.
int32_t TextEditInputHandler::Initialize(BLDocumentView* view, void* data) {
  if (!view) return SOResult::kInvalidArgument;
  view_ = view;
  if (data) caret_ = *static_cast<std::shared_ptr<BL::Caret>*>(data);
  finished_ = false;
  return SOResult::kOk;
}

int32_t TextEditInputHandler::Terminate() {
  caret_.reset();
  view_ = nullptr;
  return SOResult::kOk;
}

int32_t TextEditInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = Atoms().edit;
  return SOResult::kOk;
}

int32_t TextEditInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

// The return code reports bad arguments only; whether the tool used the event is told through
// `handled`. An event that is not taken still returns kOk.
int32_t TextEditInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  *handled = false;
  // A terminated tool, or one whose caret was never placed, takes nothing.
  if (!view_ || !caret_ || !caret_->GetPosition()) return SOResult::kOk;
  const SLPointI point{event->x, event->y};
  switch (event->type) {
    // For a command event the button field carries the command's atom.
    case kBLInputCommand:
      *handled = OnCommand(event->button);
      break;
    case kBLInputButtonDown:
      // A right press is claimed over a character but changes nothing; the caret moves and the
      // menu opens on release.
      if (event->button == kBLInputLeftButton) *handled = OnLeftPress(point, event->flags);
      else if (event->button == kBLInputRightButton) *handled = HitTestChar(point, nullptr);
      break;
    case kBLInputButtonUp:
      if (event->button == kBLInputLeftButton) {
        // A running gesture goes before a text selection. The release is claimed even when neither
        // was under way.
        if (gesture_) EndTransform();
        else if (caret_->IsSelecting()) caret_->EndSelecting();
        *handled = true;
      } else if (event->button == kBLInputRightButton) {
        *handled = OnRightRelease(point);
      }
      break;
    case kBLInputPointerMove:
      *handled = OnMove(point, event->flags);
      break;
    case kBLInputDoubleClick:
      if (event->button == kBLInputLeftButton) *handled = OnDoubleClick(point);
      break;
    case kBLInputKeyDown:
      // A key carries its flags in the word of the point's x.
      *handled = OnKey(event->button, static_cast<uint32_t>(event->x));
      break;
    case kBLInputCharacter:
      // Claimed even when OnCharacter drops the character or the edit is refused.
      OnCharacter(event->button);
      *handled = true;
      break;
    default:
      break;
  }
  return SOResult::kOk;
}

// `out` may be null when the caller just wants to know whether text is there, and it is left
// untouched on a miss.
bool TextEditInputHandler::HitTestChar(const SLPointI& point, ZUVI::CharIterator* out) {
  ZUVI::CharIterator hit = bl::CaretPositionAt(*view_, point);
  if (!hit) return false;
  if (out) *out = hit;
  return true;
}

// Starts from a refusal, so a request that fails without setting `granted` counts as denied.
bool TextEditInputHandler::Permitted(int32_t operation) {
  bool granted = false;
  view_->RequestPermissions(kPermissionContent, operation, true, &granted);
  return granted;
}

// The order of the tests matters. The block's handles and frame come first, then Command, then the
// text. A press that Command or a miss sends elsewhere marks the tool finished and is returned
// unhandled.
bool TextEditInputHandler::OnLeftPress(const SLPointI& point, uint32_t flags) {
  TransformContext context;
  if (_TransformerHitTest(SL::PointI(point), &context, flags)) {
    // A refused transform still claims the press, so it neither moves the caret nor finishes the
    // tool.
    if (Permitted(kPermissionModify)) StartTransform(context, flags);
    return true;
  }
  // Reached just when no handle was hit: Command on a handle starts a constrained gesture instead
  // of ending the editing.
  if (flags & kBLInputFlagCommand) {
    finished_ = true;
    return false;
  }
  ZUVI::CharIterator hit;
  if (!HitTestChar(point, &hit)) {
    finished_ = true;
    return false;
  }
  // With Shift the caret moves while it is selecting, without Shift it moves outside any selecting
  // span.
  if (flags & kBLInputFlagShift) {
    caret_->StartSelecting();
    caret_->MoveTo(hit);
    caret_->EndSelecting();
  } else {
    caret_->MoveTo(hit);
  }
  // Left on after the press: OnMove extends the selection while IsSelecting holds, and the button
  // release in HandleEvent ends it.
  caret_->StartSelecting();
  view_->GoToSelection();
  view_->Invalidate();
  return true;
}

// A click inside the selection keeps it and offers all operations. Anywhere else on text the caret
// moves there first and the menu is the paste-only one.
bool TextEditInputHandler::OnRightRelease(const SLPointI& point) {
  ZUVI::CharIterator hit;
  if (!HitTestChar(point, &hit)) return false;
  if (caret_->HasSelection()) {
    const ZUVI::CharRange range(caret_->GetSelectionStart(), caret_->GetPosition());
    // Half-open test: a hit equal to Begin is inside the selection, a hit equal to End is outside
    // and moves the caret.
    if (range.Begin() <= hit && hit < range.End()) {
      view_->ShowContextMenu(TextEditAtom(), &point, kMenuAllOperations);
      return true;
    }
  }
  caret_->MoveTo(hit);
  view_->ShowContextMenu(TextEditAtom(), &point, kMenuPasteOnly);
  return true;
}

bool TextEditInputHandler::OnMove(const SLPointI& point, uint32_t flags) {
  if (gesture_) {
    // The operation may have been ended by other means than EndTransform. The gesture is then just
    // forgotten, and this move is still claimed.
    if (!gesture_->IsPerformingOperation()) {
      gesture_.reset();
      return true;
    }
    // Scale is constrained whatever the keys. The other operations read Command afresh on each
    // move, so pressing or releasing it in mid-drag takes effect with the next move.
    const bool constrain =
        gesture_->GetOperationType() == BL::kTransformScale || (flags & kBLInputFlagCommand) != 0;
    HandleTextBlockTransform(gesture_, point, constrain);
    return true;
  }
  // Hovering: the cursor shows what a press here would grab. Off the handles and the frame the
  // move is left unhandled.
  if (!caret_->IsSelecting()) {
    TransformContext context;
    if (!_TransformerHitTest(SL::PointI(point), &context, flags)) return false;
    view_->SetHighlight(nullptr);
    AdjustCursor(context.type, context.anchor, (flags & kBLInputFlagCommand) != 0);
    return true;
  }
  ZUVI::CharIterator hit;
  // Over a spot without text the selection keeps its last end, but the drag still claims the move.
  if (HitTestChar(point, &hit)) {
    bl::SetPointerShape(kBLCursorIBeam);
    caret_->MoveTo(hit);
    view_->Invalidate();
  }
  return true;
}

namespace {

// The frame's sides in its own space.
constexpr float kFrameLeft = 0.0f, kFrameRight = 1.0f, kFrameTop = 0.0f, kFrameBottom = -1.0f;
// A frame side shorter on screen than this many scale zones has no middle handle.
constexpr float kMiddleHandleZones = 3.0f;
constexpr float kQuarterPi = 0.7853982f;
constexpr float kHalfStep = 0.5f;
constexpr int kDirections = 8;
constexpr int32_t kQuarterTurn = 90;
constexpr int kPageTurns = 4;

// The cursor kinds of the gestures: resize kinds follow the screen
// direction, the constrained ones eight further on.
constexpr int32_t kCursorMove = 7;
constexpr int32_t kCursorRotate = 8;
constexpr int32_t kCursorFirstResize = 9;
constexpr int32_t kCursorConstrainedOffset = 8;

// Screen direction (0 up, clockwise) of each handle, by page rotation.
constexpr int kHandleDirection[kPageTurns][8] = {
    {6, 0, 2, 4, 7, 1, 5, 3},
    {4, 6, 0, 2, 5, 7, 3, 1},
    {2, 4, 6, 0, 3, 5, 1, 7},
    {0, 2, 4, 6, 1, 3, 7, 5},
};

// A radius from the settings that no distance can be within (NaN, negative)
// grabs nothing beyond the exact point.
float Radius(float r) { return std::isfinite(r) && r > 0 ? r : 0.0f; }

// Compares squares, which needs no root. The edge itself counts as within, and a NaN coordinate
// never does.
bool Within(const SL::PointF& a, const SL::PointF& b, float radius) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy <= radius * radius;
}

SL::PointF Between(const SL::PointF& a, const SL::PointF& b) {
  return SL::PointF(a.x + (b.x - a.x) * 0.5f, a.y + (b.y - a.y) * 0.5f);
}

float Length(const SL::PointF& a, const SL::PointF& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Half steps go away from zero, as the block's angle is rounded to eighths.
int EighthsOf(float angle) {
  // Converting a non-finite value to int is undefined, so such an angle counts as no turn.
  if (!std::isfinite(angle)) return 0;
  // The cast cuts toward zero, hence the half with the angle's own sign: 1.2 gives 1.53 + 0.5, cut
  // to 2, and -1.2 gives -2.
  return int(angle / kQuarterPi + (angle > 0 ? kHalfStep : -kHalfStep));
}

// The handlers compute in double and narrow to float, which can overflow; they ask this before
// handing a matrix to the transformer.
bool Finite(const SL::Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.h) && std::isfinite(m.v);
}

SL::Matrix Translation(float dx, float dy) { return SL::Matrix(1, 0, 0, 1, dx, dy); }

}  // namespace

// Finds what a press at `point` would do, from the most specific zone outwards: resize or scale
// near a handle, move where the transformer reports a hit, rotate in a zone around the handles
// outside the frame. `out` is written only when the result is true.
bool TextEditInputHandler::_TransformerHitTest(const SL::PointI& point, TransformContext* out, unsigned flags) {
  const auto transformer = caret_ ? caret_->GetTextBlockTransformer() : nullptr;
  if (!transformer || !out || !view_) return false;
  // An undo or redo may have placed the block anew since the last look.
  if (!transformer->IsPerformingOperation()) transformer->UpdateTransform();
  const uint32_t page = transformer->GetPageIndex();
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  const float radius = Radius(look.TransformerScaleZoneRadius.Value());
  const SL::Quad bounds = transformer->GetBounds();
  // Handles are compared in device coordinates, so their zones keep their size on screen at any
  // zoom.
  const auto onScreen = [&](const SL::PointF& p) {
    SLPointI device{0, 0};
    view_->MapPointToDevice(page, &p, &device);
    return SL::PointF(float(device.x), float(device.y));
  };
  const SL::PointF corners[] = {onScreen(bounds.p1), onScreen(bounds.p2), onScreen(bounds.p3), onScreen(bounds.p4)};
  // The corners run top left, top right, bottom left, bottom right, so the left side joins 0 and
  // 2, not 0 and 3.
  const SL::PointF left = Between(corners[0], corners[2]), right = Between(corners[1], corners[3]);
  const SL::PointF top = Between(corners[0], corners[1]), bottom = Between(corners[2], corners[3]);
  // With a radius of 6 a side must be at least 18 long on screen before its middle handle can be
  // grabbed; on shorter sides the zones would crowd the corners.
  const bool wide = Length(left, right) >= kMiddleHandleZones * radius;
  const bool tall = Length(top, bottom) >= kMiddleHandleZones * radius;
  struct Handle {
    SL::PointF at;
    BL::AnchorPlace anchor;
    bool shown;
  };
  // Corners stand first because the search stops at the first match: where a corner's zone
  // overlaps a middle one, the corner wins.
  const Handle handles[] = {
      {corners[0], BL::kAnchorTopLeft, true},   {corners[1], BL::kAnchorTopRight, true},
      {corners[2], BL::kAnchorBottomLeft, true}, {corners[3], BL::kAnchorBottomRight, true},
      {top, BL::kAnchorTop, wide},              {bottom, BL::kAnchorBottom, wide},
      {left, BL::kAnchorLeft, tall},            {right, BL::kAnchorRight, tall},
  };
  const SL::PointF pointer(float(point.x), float(point.y));
  // Reports the handle's centre, not the pointer, as the gesture's point. StartTransform measures
  // the drag from there.
  const auto grab = [&](float r, BL::TransformType type) {
    for (const Handle& h : handles) {
      if (!h.shown || !Within(h.at, pointer, r)) continue;
      *out = TransformContext{type, h.anchor, h.at};
      return true;
    }
    return false;
  };
  // Shift picks scale at the press, and OnMove then constrains that gesture throughout.
  if (grab(radius, (flags & kBLInputFlagShift) ? BL::kTransformScale : BL::kTransformResize)) return true;
  SLPointF onPage{0, 0};
  view_->MapPointToPage(page, &point, &onPage);
  if (transformer->HitTest(SL::PointF(onPage))) {
    *out = TransformContext{BL::kTransformMove, BL::kAnchorNone, pointer};
    return true;
  }
  SL::Matrix inverse;
  // Rotation is for the outside of the frame. A pointer that maps to (0.05, -0.1) lies within x 0
  // to 1 and y -1 to 0, so the answer is false and the press goes on to the text. When the
  // transform has no inverse this test is skipped.
  if (transformer->GetTransform().Invert(&inverse)) {
    const SL::PointF inFrame = inverse.MapPoint(SL::PointF(onPage));
    if (inFrame.x >= kFrameLeft && inFrame.x <= kFrameRight && inFrame.y >= kFrameBottom && inFrame.y <= kFrameTop)
      return false;
  }
  return grab(Radius(look.TransformerRotateZoneRadius.Value()), BL::kTransformRotate);
}

// Records what the drag is measured from: anchor, rotation origin, starting angle and starting
// point. The handlers apply the whole distance from that start on every move rather than adding to
// the last step, so rounding does not pile up.
void TextEditInputHandler::StartTransform(const TransformContext& context, uint32_t flags) {
  const auto transformer = caret_->GetTextBlockTransformer();
  if (!transformer) return;
  anchor_ = context.anchor;
  // Snapping is a help to the move, not a condition of it: when the page's
  // snap targets cannot be collected the block moves freely.
  try {
    caret_->UpdateTextBlockTransformerSnapData(Ptr<BLDocumentView>(view_));
  } catch (const ServiceObjectException&) {
    transformer->SetSnapData(nullptr);
  }
  rotationOrigin_ = transformer->GetRotationOrigin();
  startAngle_ = transformer->GetRotation_PropertyTest();
  transformer->StartOperation(context.type);
  // MapPointToPage takes whole device units, while a middle handle's centre can fall on a half.
  const SLPointI at{SL::Math::Trunc(context.point.x), SL::Math::Trunc(context.point.y)};
  SLPointF onPage{0, 0};
  view_->MapPointToPage(transformer->GetPageIndex(), &at, &onPage);
  // Kept whole, not cut to units: a cut start would shift the block by up to
  // a unit on a drag that comes back to where it began.
  startPoint_ = SL::PointF(onPage);
  constrain_ = (flags & kBLInputFlagCommand) != 0;
  // Set last: from here on OnMove and the button release go to the transform instead of the text
  // selection.
  gesture_ = transformer;
}

void TextEditInputHandler::EndTransform() {
  // Taken out of the member before EndOperation, so anything that calls back into the tool
  // meanwhile finds no gesture running.
  const auto transformer = std::move(gesture_);
  gesture_.reset();
  transformer->EndOperation();
  // The caret is at the same character, but its block now lies elsewhere on the page, so the
  // position is announced again.
  caret_->OnPositionChanged(caret_->GetPosition());
  view_->Invalidate();
}

void TextEditInputHandler::HandleTextBlockTransform(const std::shared_ptr<BL::TextBlockTransformer>& transformer,
                                                    SLPointI point, bool constrain) {
  SLPointF onPage{0, 0};
  view_->MapPointToPage(transformer->GetPageIndex(), &point, &onPage);
  // A pointer that maps to no finite page position leaves the frame as the last move put it.
  if (!std::isfinite(onPage.x) || !std::isfinite(onPage.y)) return;
  constrain_ = constrain;
  switch (int32_t(transformer->GetOperationType())) {
    case BL::kTransformMove:
      HandleMove(transformer, onPage);
      break;
    case BL::kTransformScale:
    case BL::kTransformResize:
      HandleScale(transformer, onPage);
      break;
    case BL::kTransformRotate:
      HandleRotate(transformer, onPage);
      break;
    default:
      break;
  }
}

void TextEditInputHandler::HandleMove(const std::shared_ptr<BL::TextBlockTransformer>& transformer, SLPointF point) {
  const SL::Matrix m = transformer->GetTransform();
  const SL::PointF s = startPoint_;
  if (point.x == s.x && point.y == s.y) {
    ShowCursor(BLCursorType(kCursorMove));
    return;
  }
  // Drops the guides of the previous move, which would otherwise stay when this one does not snap.
  transformer->SetSnapInfo(nullptr);
  // The translation is multiplied on the right, so it acts in page space after the block's own
  // transform. It is set before snapping because the snap bounds read below are those of the moved
  // box.
  transformer->SetOperationTransform(m * Translation(point.x - s.x, point.y - s.y));
  const auto data = transformer->GetSnapData();
  // Command switches snapping off for a free move, and a page without snap data moves freely too.
  if (!constrain_ && data) {
    float zoom = 1.0f;
    if (view_->GetZoom(&zoom) != SOResult::kOk || !std::isfinite(zoom) || !(zoom > 0)) zoom = 1.0f;
    bool grid = false;
    if (view_->IsGridEnabled(&grid) != SOResult::kOk) grid = false;
    const SL::Quad moved = transformer->GetSnapOperationBounds();
    const SLPointF corners[] = {moved.p1, moved.p2, moved.p3, moved.p4};
    const SLRectF box = SL::RectF(corners, 4);
    const BLSnapParams params{zoom, grid};
    // Starts as the pointer itself, so if SnapMove leaves it alone the block stays where the plain
    // move put it.
    SLPointF snapped = point;
    BLSnapInfo* raw = nullptr;
    data->SnapMove(&box, &point, &params, &snapped, &raw);
    transformer->SetSnapInfo(Ptr<BLSnapInfo>::Attach(raw));
    // Redone from the start and not added to the plain move: with a start of (100, 200), a pointer
    // at (130, 205) and a snap to (128, 205), the shift becomes (28, 5) in place of (30, 5).
    if ((snapped.x != point.x || snapped.y != point.y) && std::isfinite(snapped.x) && std::isfinite(snapped.y))
      transformer->SetOperationTransform(m * Translation(snapped.x - s.x, snapped.y - s.y));
  }
  view_->Invalidate();
  ShowCursor(BLCursorType(kCursorMove));
}

void TextEditInputHandler::HandleScale(const std::shared_ptr<BL::TextBlockTransformer>& transformer,
                                       SLPointF point) {
  const SL::Matrix m = transformer->GetTransform();
  // The pointer in frame space, in double precision: (0, 1) along the width
  // and from the bottom side up.
  const double det = double(m.a) * m.d - double(m.b) * m.c;
  // A frame collapsed to a line or a point has no inverse, so the pointer cannot be expressed in
  // its space.
  if (det == 0 || !std::isfinite(det)) return;
  // Inverts the transform by hand. With a = 200, d = 50, b = c = 0, h = 100 and v = 700, a pointer
  // at (200, 675) gives px = 100 and py = -25, so rx = 0.5 and ry = -0.5 + 1 = 0.5, the middle of
  // the frame. The added 1 moves the origin from the frame's top to its bottom at -1.
  const double px = point.x - double(m.h), py = point.y - double(m.v);
  const double rx = (px * m.d - py * m.c) / det;
  const double ry = (py * m.a - px * m.b) / det + 1.0;
  const SL::Matrix scale =
      BL::AnchorScale(anchor_, rx, ry, constrain_, kFrameLeft, kFrameBottom, kFrameRight, kFrameTop);
  // The scale comes first, in frame space, so the block stretches along its own sides. In the
  // other order it would stretch along the page's axes and a turned block would be skewed.
  const SL::Matrix result = scale * m;
  // A pointer far beyond any float, or one that would make the frame longer
  // than any page, keeps the frame where the last move put it.
  const BL::_TextBlockTransform t = BL::_MatrixToTextBlockTransform(result);
  if (Finite(result) && t.width <= BL::kTextBlockMaximumExtent && t.height <= BL::kTextBlockMaximumExtent)
    transformer->SetOperationTransform(result);
  view_->Invalidate();
  // Scale stands in for resize as well, since AdjustCursor treats the two alike.
  AdjustCursor(BL::kTransformScale, anchor_, constrain_);
}

void TextEditInputHandler::HandleRotate(const std::shared_ptr<BL::TextBlockTransformer>& transformer,
                                        SLPointF point) {
  const SL::Matrix m = transformer->GetTransform();
  const SL::PointF o = rotationOrigin_, s = startPoint_;
  // Both angles are taken around the origin saved at the start, so the pivot holds still during
  // the drag.
  const float a0 = atan2f(s.y - o.y, s.x - o.x);
  const float a1 = atan2f(point.y - o.y, point.x - o.x);
  float delta = a1 - a0;
  if (constrain_) {
    // The block's final angle is rounded, not the turn. From a start of 0.3, a turn of 0.6 makes
    // 0.9, which rounds to one eighth (0.785), so delta becomes about 0.485 and the block ends
    // exactly on the step.
    const float total = delta + startAngle_;
    delta = float(EighthsOf(total)) * kQuarterPi - startAngle_;
  }
  const double cs = std::cos(double(delta)), sn = std::sin(double(delta));
  // A rotation with offsets chosen so that the origin maps onto itself; without them the block
  // would swing around the page's corner.
  const SL::Matrix turn(float(cs), float(sn), float(-sn), float(cs), float(o.y * sn + o.x * (1 - cs)),
                        float(o.y * (1 - cs) - o.x * sn));
  // Multiplied on the right, so the turn happens in page space, where the origin was measured.
  const SL::Matrix result = m * turn;
  if (Finite(result)) transformer->SetOperationTransform(result);
  view_->Invalidate();
  ShowCursor(BLCursorType(kCursorRotate));
}

// For resize and scale the cursor has to point along the handle's direction on screen, which
// depends on the page's rotation and on the block's own angle. Combinations not covered here get
// the arrow and never index the direction table.
void TextEditInputHandler::AdjustCursor(BL::TransformType type, BL::AnchorPlace anchor, bool constrain) {
  int32_t kind = kBLCursorArrow;
  if (type == BL::kTransformMove) {
    kind = kCursorMove;
  } else if (type == BL::kTransformRotate) {
    kind = kCursorRotate;
  } else if ((type == BL::kTransformScale || type == BL::kTransformResize) && anchor >= BL::kAnchorLeft &&
             anchor <= BL::kAnchorBottomRight) {
    const auto transformer = caret_ ? caret_->GetTextBlockTransformer() : nullptr;
    const int k = transformer ? EighthsOf(transformer->GetRotation_PropertyTest()) : 0;
    int turns = 0;
    if (transformer) {
      _PDPageRec* raw = nullptr;
      DocumentOf(view_)->GetPage(transformer->GetPageIndex(), &raw);
      const ZUVI::Page page(raw, true);
      if (page) {
        const int32_t rotate = page.GetRotate();
        // The remainder of a negative number is negative in C++, so four is added before the
        // second one: -90 gives -1, then 3; 450 gives 5, then 1.
        turns = ((rotate / kQuarterTurn) % kPageTurns + kPageTurns) % kPageTurns;
      }
    }
    const int base = kHandleDirection[turns][anchor];
    // Directions count clockwise while the block's angle grows counterclockwise, hence the
    // subtraction. A handle facing left (6) on a block turned by one eighth faces 5, so the cursor
    // is 9 + 5 = 14, or 22 when constrained. One facing up (0) wraps to 7 instead of -1.
    const int direction = ((base - k) % kDirections + kDirections) % kDirections;
    kind = kCursorFirstResize + direction + (constrain ? kCursorConstrainedOffset : 0);
  }
  ShowCursor(BLCursorType(kind));
}

bool TextEditInputHandler::OnDoubleClick(const SLPointI& point) {
  ZUVI::CharIterator hit;
  if (!HitTestChar(point, &hit)) return false;
  caret_->SelectWholeWordAt(hit);
  view_->Invalidate();
  return true;
}

// Keys that just move the caret set `move`, which runs once after the switch so that Shift is
// treated alike for them. The others do their work in their own case and leave it null. Unknown
// keys return false without scrolling or repainting.
bool TextEditInputHandler::OnKey(uint32_t key, uint32_t flags) {
  const bool shift = (flags & kBLInputFlagShift) != 0;
  const bool command = (flags & kBLInputFlagCommand) != 0;
  void (BL::Caret::*move)() = nullptr;
  switch (key) {
    // With Command selects the caret's block, with Shift added the whole document.
    case kKeyA:
      if (!command) return false;
      if (shift) caret_->MoveToDocBegin();
      else caret_->MoveToBlockBegin();
      {
        // Lives just around the second move: the jump to the beginning must not extend the old
        // selection, the one to the end must extend the new one.
        BL::Caret::AutoSelect extend(caret_, 1);
        if (shift) caret_->MoveToDocEnd();
        else caret_->MoveToBlockEnd();
      }
      break;
    case kKeyBackspace:
    case kKeyForwardDelete:
      // A refused edit still scrolls to the caret.
      if (Permitted(kPermissionModify)) caret_->Delete(key == kKeyBackspace);
      break;
    case kKeyHome:
      move = command ? &BL::Caret::MoveToDocBegin : &BL::Caret::MoveToLineBegin;
      break;
    case kKeyEnd:
      move = command ? &BL::Caret::MoveToDocEnd : &BL::Caret::MoveToLineEnd;
      break;
    case kKeyPageUp:
      move = &BL::Caret::MoveToPageBegin;
      break;
    case kKeyPageDown:
      move = &BL::Caret::MoveToPageEnd;
      break;
    case kKeyLeft:
      move = command ? &BL::Caret::MoveToPrevWord : &BL::Caret::MoveLeft;
      break;
    case kKeyRight:
      move = command ? &BL::Caret::MoveToNextWord : &BL::Caret::MoveRight;
      break;
    case kKeyDown:
      move = &BL::Caret::MoveDown;
      break;
    case kKeyUp:
      move = &BL::Caret::MoveUp;
      break;
    default:
      return false;
  }
  if (move) {
    BL::Caret::AutoSelect extend(caret_, shift ? 1 : 0);
    (caret_.get()->*move)();
  }
  view_->GoToSelection();
  view_->Invalidate();
  return true;
}

void TextEditInputHandler::OnCharacter(uint32_t character) {
  // Checked before the permission, so a character that would be dropped anyway never causes a
  // permission request.
  if (!Typeable(character)) return;
  if (!Permitted(kPermissionModify)) return;
  caret_->Type(static_cast<wchar_t>(character));
  view_->Invalidate();
}

namespace {

ZUVI::Page PageAt(const Ptr<BLDocument>& document, int32_t index) {
  // An index of -1 means no page was found for the position; cast to unsigned it would ask for
  // page 4294967295.
  if (index < 0) return ZUVI::Page();
  _PDPageRec* raw = nullptr;
  document->GetPage(uint32_t(index), &raw);
  return ZUVI::Page(raw, true);
}

// The characters of a page before a position (all of them without one).
size_t CharsBefore(const ZUVI::Page& page, const ZUVI::CharIterator* at) {
  size_t count = 0;
  if (!page) return count;
  // Walks the page one character at a time, so the cost grows with the page's text. A position
  // that is never met on this page gives the count of the whole page.
  const ZUVI::CharIterator end = ZUVI::CharIteratorFactory::CreateEndPage(page.get());
  for (ZUVI::CharIterator it = ZUVI::CharIteratorFactory::CreateBeginPage(page.get());
       it && !(it == end) && !(at && it == *at); ++it)
    ++count;
  return count;
}

}  // namespace

// Runs an undo or redo and then sets up editing again at the matching place, with a new caret,
// selection and tool. If the page is gone, has no characters left or the view refuses the tool,
// editing simply ends.
void TextEditInputHandler::UndoRedoInPlace(bool undo) {
  // The view drops its selection, and with it this tool, on every undo and
  // redo: what the editing needs afterwards is held here.
  const Ptr<BLInputHandler> self(static_cast<BLInputHandler*>(this));
  const Ptr<BLDocumentView> view(view_);
  const Ptr<BLDocument> document = caret_->Document();
  const Ptr<BLFontHost> fontHost = caret_->FontHost();
  const ZUVI::CharIterator at = caret_->GetPosition();
  int32_t pageIndex = -1;
  ZUVI_READ(PDECharIteratorGetPageIndex)(at.getHandle(), &pageIndex);
  // Kept as numbers counted before the change, since the page is fetched and walked anew
  // afterwards.
  size_t offset = 0, length = 0;
  if (const ZUVI::Page page = PageAt(document, pageIndex)) {
    offset = CharsBefore(page, &at);
    length = CharsBefore(page, nullptr);
  }
  if (undo)
    document->Undo();
  else
    document->Redo();
  // Typing undone takes the characters before the caret away, redone puts
  // them back there: the caret keeps its place counted from the page's
  // start, moved by what the page gained or lost. A page the change took
  // away ends the editing.
  const ZUVI::Page page = PageAt(document, pageIndex);
  if (!page) return;
  const size_t now = CharsBefore(page, nullptr);
  if (now == 0) return;
  // With the caret after 10 of 50 characters, an undo that leaves 47 puts it after 7, and the redo
  // back to 50 puts it after 10. Signed, because the result can fall below zero: 2 of 50 with 40
  // left gives -8, which the next line turns into 0.
  const long long moved = (long long)offset + (long long)now - (long long)length;
  const size_t target = moved < 0 ? 0 : std::min(size_t(moved), now);
  ZUVI::CharIterator place = ZUVI::CharIteratorFactory::CreateBeginPage(page.get());
  for (size_t k = 0; k < target; ++k) ++place;
  auto caret = std::make_shared<BL::Caret>(document, fontHost);
  std::shared_ptr<BL::Caret> shared = caret;
  // Passes the address of a shared pointer, as Initialize expects, while `caret` keeps the object
  // for the calls below.
  if (view->SetSelectionAndTool(TextEditAtom(), &shared, nullptr) != SOResult::kOk) return;
  caret->AnnounceOperations();
  // The style chosen for typing stays: an undo takes back the text, not the
  // choice.
  caret->_MoveTo(place);
}

// False means the command does not apply, as with copy without a selection. A command refused for
// lack of permission is still claimed and returns true.
bool TextEditInputHandler::OnCommand(uint32_t command) {
  const ToolAtoms& atoms = Atoms();
  if (command == atoms.undo || command == atoms.redo) {
    UndoRedoInPlace(command == atoms.undo);
    return true;
  }
  if (command == atoms.copy) {
    if (!caret_->HasSelection()) return false;
    if (Permitted(kPermissionCopy)) caret_->CopyToClipboard();
    return true;
  }
  if (command == atoms.cut) {
    if (!caret_->HasSelection()) return false;
    // Cut both copies and changes the text, so it needs both permissions. The copy has to come
    // before the deletion, which removes the selected text.
    if (Permitted(kPermissionCopy) && Permitted(kPermissionModify)) {
      view_->SetHighlight(nullptr);
      caret_->CopyToClipboard();
      caret_->Delete(false);
      view_->Invalidate();
    }
    return true;
  }
  if (command == atoms.paste) {
    bool canPaste = false;
    {
      // Scoped so that this clipboard object is gone before PasteFromClipboard runs.
      Clipboard clipboard;
      canPaste = clipboard.CanPaste(atoms.unicodeText);
    }
    if (!canPaste) return false;
    if (Permitted(kPermissionModify)) {
      view_->SetHighlight(nullptr);
      caret_->PasteFromClipboard();
      view_->Invalidate();
    }
    return true;
  }
  if (command == atoms.remove) {
    if (!caret_->HasSelection()) return false;
    if (Permitted(kPermissionModify)) {
      view_->SetHighlight(nullptr);
      caret_->Delete(false);
      view_->Invalidate();
    }
    return true;
  }
  return false;
}

int32_t TypeTextInputHandler::Initialize(BLDocumentView* view, void*) {
  if (!view) return SOResult::kInvalidArgument;
  view_ = view;
  document_ = DocumentOf(view);
  bl::SetPointerShape(kBLCursorIBeam);
  return SOResult::kOk;
}

int32_t TypeTextInputHandler::Terminate() {
  document_.reset();
  view_ = nullptr;
  return SOResult::kOk;
}

int32_t TypeTextInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = Atoms().typeText;
  return SOResult::kOk;
}

int32_t TypeTextInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

// Starts from handled and lets unknown events fall back to unhandled. A left press is claimed
// without any action because the tool acts on the release.
int32_t TypeTextInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  if (!view_) return SOResult::kFailed;
  const SLPointI point{event->x, event->y};
  *handled = true;
  switch (event->type) {
    case kBLInputButtonDown:
      if (event->button == kBLInputRightButton) view_->ShowContextMenu(Atoms().textMenu, &point, kMenuPasteOnly);
      break;
    case kBLInputButtonUp:
      if (event->button == kBLInputLeftButton) *handled = OnLeftClick(point);
      break;
    case kBLInputPointerMove:
      break;
    default:
      *handled = false;
      break;
  }
  return SOResult::kOk;
}

// Hands the click to the edit service, which sets up the text editing tool at that point. The tool
// finishes only on success; after a failure it stays active and the user can click again.
bool TypeTextInputHandler::OnLeftClick(const SLPointI& point) {
  try {
    // A missing service is thrown into the catch below, so it ends the same way as a service that
    // fails.
    const auto service = SP::GetServiceAs<EditLogicService>("EditLogicService");
    if (!service)
      throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "OnLButtonUp",
                                   __FILE__, __LINE__);
    service->SetupTextEditTool(view_, &point);
  } catch (const ServiceObjectException&) {
    return false;
  }
  finished_ = true;
  return true;
}

}  // namespace edit_logic

using edit_logic::TextEditInputHandler;
using edit_logic::TypeTextInputHandler;
// The macros stand outside the namespace and name the classes unqualified, which is what the
// using-declarations above are for.
ORLO_AUTOREG_INPUT_HANDLER(TextEditInputHandler, "TextEdit")
ORLO_AUTOREG_INPUT_HANDLER(TypeTextInputHandler, "TypeText")
