/*
 * Lets the user draw and edit clip elements in the page view, with two tools, their selections and
 * a hover highlight. The creation tool drags out a new rectangle or, when the press lands on an
 * existing clip element, switches the view to the edit tool and passes the press on. The edit tool
 * turns a press into a move, scale or rotation, keeps the trial matrix in the clip object and
 * commits it on release. The edit selection draws the preview from its clip object, so drag steps
 * must invalidate the view. Tools and selections receive their data as a pointer to a shared_ptr,
 * which they copy.
 */
#include "ClipTools.h"

#include <algorithm>
#include <cmath>

#include "tool_math.h"
#include "bl/AnchorScale.h"
#include "bl/AutoReg.h"
#include "bl/BLProperties.h"
#include "bl/Cursor.h"
#include "bl/TransformerPainter.h"
#include "graphics/internal/Geometry.h"
#include "pdview/PageRenderService.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/typed-settings/Options.h"

namespace {

using insert::Ptr;
using namespace insert::tool;

constexpr int kDirections = 8;
// Clip elements this thin or thinner in their own space do not scale.
constexpr float kThinnest = 0.0001f;
constexpr unsigned kWhite = 0xFFFFFFFFu;
// The rubber rectangle of a clip being drawn.
constexpr unsigned kRubberBandColour = 0x33A00A0Au;
constexpr float kOldFrameDash = 10.0f;
// What the clip edit menu offers: every entry.
constexpr unsigned kClipEditMenuMask = 0x1F;
// Virtual key code of forward delete.
constexpr uint32_t kKeyForwardDelete = 0x75;

constexpr int32_t kCursorDraw = 5;
constexpr int32_t kCursorMove = 7;
constexpr int32_t kCursorRotate = 8;
// Resize cursors are numbered by direction: 9 to 16 for free scaling, 17 to 24 once the
// proportional offset is added.
constexpr int32_t kCursorFirstResize = 9;
constexpr int32_t kCursorProportionalOffset = 8;
// Screen direction (eighths of a turn clockwise from up) of each anchor.
constexpr int kAnchorDirection[kDirections] = {6, 0, 2, 4, 7, 1, 5, 3};

// Names turned into numbers once, so that events and selections can be compared and passed as
// plain integers.
struct ClipAtoms {
  uint32_t hub = insert::AtomOf("BLService");
  uint32_t clipCreate = insert::AtomOf("ClipCreate");
  uint32_t clipEdit = insert::AtomOf("ClipEdit");
  uint32_t highlight = insert::AtomOf("ClipEditHighlight");
  uint32_t render = insert::AtomOf("RenderService");
  uint32_t remove = insert::AtomOf("Delete");
  uint32_t properties = insert::AtomOf("BLPropertiesContext");
};
const ClipAtoms& Atoms() {
  static const ClipAtoms atoms;
  return atoms;
}
// Forces the names to be interned during static initialisation instead of at the first event that
// needs one.
const bool kAtomsInterned = (Atoms(), true);

// The middle of a quad: between the middles of its two diagonals.
SL::PointF CentreOf(const SL::Quad& q) { return Between(Between(q.p1, q.p4), Between(q.p2, q.p3)); }

// Angle of the matrix's x axis in radians, whatever the scale: a = 0, b = 2 gives a quarter turn,
// pi / 2.
float RotationOf(const SL::Matrix& m) {
  const float n = std::sqrt(m.a * m.a + m.b * m.b);
  return std::atan2(m.b / n, m.a / n);
}

SL::Quad ElementQuad(const insert::ElementRef& element) {
  SLQuad quad{};
  if (element) ZUVI_READ(PDEElementGetQuad)(element.get(), &quad);
  return SL::Quad(quad);
}

// Empty when the service gives nothing; both GetProperties methods turn that into kFailed.
Ptr<BLPropertiesContext> NewProperties() {
  return Ptr<BLPropertiesContext>(static_cast<BLPropertiesContext*>(SP::GetService(Atoms().properties).get()));
}

GDashPattern OldFrameDash() {
  GDashPattern dash{};
  dash.phase = 0.0f;
  dash.lengths[0] = kOldFrameDash;
  dash.count = 1;
  return dash;
}

}  // namespace

namespace BL {

// Fills every path and text element of the clip separately, so where two overlap both are painted;
// what is shown is the single shapes, not their intersection. An element of another type, or one
// that yields no geometry, is skipped and the rest are still drawn.
void ClipPainter::Paint(Ptr<GRenderTarget> target, Ptr<GBrush> brush, const insert::ElementRef& element) {
  if (!target || !element) return;
  const auto service = SP::GetServiceAs<PageRenderService>("PageRenderService");
  if (!service) return;
  _PDEClipRec* rawClip = nullptr;
  if (ZUVI_READ(PDEElementGetClip)(element.get(), &rawClip) != 0 || !rawClip) return;
  const insert::ClipRef clip(rawClip, true);
  int32_t count = 0;
  ZUVI_READ(PDEClipGetNumElements)(clip.get(), &count);
  for (int32_t i = 0; i < count; ++i) {
    _PDEElementRec* rawMember = nullptr;
    if (ZUVI_READ(PDEClipGetElement)(clip.get(), i, &rawMember) != 0 || !rawMember) continue;
    const insert::ElementRef member(rawMember, true);
    int32_t type = PDEElementOther;
    if (ZUVI_READ(PDEElementGetType)(member.get(), &type) != 0) continue;
    GGeometry* rawGeometry = nullptr;
    if (type == PDEElementPath)
      service->ConvertPathToGeometry(member.get(), &rawGeometry);
    else if (type == PDEElementText)
      service->ConvertTextToGeometry(member.get(), &rawGeometry);
    else
      continue;
    // Attach takes over the reference that the conversion returned, so it is released at the end
    // of each round; a failed conversion leaves it empty.
    const auto geometry = Ptr<GGeometry>::Attach(rawGeometry);
    if (!geometry) continue;
    const SLMatrix m = insert::MatrixOf(member.get());
    // The element's matrix is added to the target's own. Without the push and pop, each element
    // would also be moved by the matrices of those before it.
    target->PushState();
    target->ConcatCTM(&m);
    target->FillGeometry(geometry.get(), brush.get());
    target->PopState();
  }
}

}  // namespace BL

// ---- Clip creation tool ----

int32_t ClipCreateInputHandler::Initialize(BLDocumentView* view, void* data) {
  if (!view || !data) return SOResult::kInvalidArgument;
  view_ = view;
  // The callback captures this, so Terminate must clear the subscriptions before the handler goes
  // away.
  subscriptions_ += view->SubscribeEvent_OnDrawPageView(
      [this](unsigned page, GRenderTarget* target) { DrawDrag(page, target); });
  // data points at a shared_ptr; the copy keeps the collection alive after the caller's variable
  // is gone.
  collection_ = *static_cast<const BL::ClipEditCollectionPtr*>(data);
  return SOResult::kOk;
}

int32_t ClipCreateInputHandler::Terminate() {
  subscriptions_.Cleanup();
  view_ = nullptr;
  return SOResult::kOk;
}

int32_t ClipCreateInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = Atoms().clipCreate;
  return SOResult::kOk;
}

int32_t ClipCreateInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

int32_t ClipCreateInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  // A finished tool accepts the event without writing to handled, so the caller must set a
  // starting value.
  if (finished_) return SOResult::kOk;
  // Terminated, or given an empty collection: nothing to work on.
  if (!view_ || !collection_) {
    *handled = false;
    return SOResult::kOk;
  }
  *handled = _ProcessEvent(*event);
  return SOResult::kOk;
}

int32_t ClipCreateInputHandler::RestoreSelection() {
  // Puts the creation selection back while the tool is still working; after it has finished or
  // been terminated, the view's selection is left alone.
  if (!finished_ && view_ && collection_) view_->SetSelectionNamed(Atoms().clipCreate, &collection_);
  return SOResult::kOk;
}

bool ClipCreateInputHandler::_ProcessEvent(const BLInputEvent& event) {
  const SLPointI point{event.x, event.y};
  // The Command key changes nothing here: the rectangle is neither
  // constrained nor snapped.
  const bool command = (event.flags & kBLInputFlagCommand) != 0;
  switch (event.type) {
    case kBLInputButtonDown:
      return event.button == kBLInputLeftButton && OnLButtonDown(point, command);
    case kBLInputButtonUp:
      return event.button == kBLInputLeftButton && OnLButtonUp(point, command);
    case kBLInputPointerMove:
      return OnMouseMove(point, command);
    case kBLInputDoubleClick:
      finished_ = true;
      return true;
    default:
      return false;
  }
}

// Uses the view and the collection unchecked: callers rely on HandleEvent having tested both.
SL::PointF ClipCreateInputHandler::ToPage(const SLPointI& point) {
  SLPointF onPage{0, 0};
  view_->MapPointToPage(collection_->GetPageIndex(), &point, &onPage);
  return SL::PointF(onPage);
}

// Sorts the corners so that a drag in any direction gives the lower-left one first, as
// NewClipObject requires: from (50, 70) to (20, 30) the result is 20, 30, 50, 70.
SL::RectF ClipCreateInputHandler::Dragged() const {
  return SL::RectF(std::min(startPoint_.x, currentPoint_.x), std::min(startPoint_.y, currentPoint_.y),
                   std::max(startPoint_.x, currentPoint_.x), std::max(startPoint_.y, currentPoint_.y));
}

bool ClipCreateInputHandler::OnLButtonDown(const SLPointI& point, bool) {
  const SL::PointF onPage = ToPage(point);
  auto object = collection_->GetClipObjectAtPoint(onPage);
  if (!object) {
    // Both ends start at the press, so a release without a move in between is recognised as an
    // empty drag.
    startPoint_ = currentPoint_ = onPage;
    dragging_ = true;
    return true;
  }
  object->SetCollection(collection_);
  // The view changes its tools below: what is used after that is held here.
  const Ptr<BLDocumentView> view(view_);
  view->SetHighlight(nullptr);
  BLInputHandler* raw = nullptr;
  // The object is passed by the address of its shared_ptr, which the edit tool and the edit
  // selection copy in their set-up. The new tool comes back in raw, and Attach below takes over
  // that reference.
  view->SetSelectionAndTool(Atoms().clipEdit, &object, &raw);
  const auto editor = Ptr<BLInputHandler>::Attach(raw);
  if (editor) {
    // The clip edit tool starts its drag on this very press.
    const BLInputEvent press{kBLInputButtonDown, kBLInputLeftButton, point.x, point.y, 0};
    bool handled = false;
    editor->HandleEvent(&press, &handled);
  }
  return true;
}

bool ClipCreateInputHandler::OnMouseMove(const SLPointI& point, bool) {
  const SL::PointF onPage = ToPage(point);
  if (dragging_) {
    currentPoint_ = onPage;
    BL::SetCursor(BLCursorType(kCursorDraw));
    // The rectangle is not in the document during the drag; only the redraw that calls DrawDrag
    // makes it visible.
    view_->Invalidate();
    return true;
  }
  auto object = collection_->GetClipObjectAtPoint(onPage);
  if (!object) {
    view_->SetHighlight(nullptr);
    BL::SetCursor(BLCursorType(kCursorDraw));
    return true;
  }
  object->SetCollection(collection_);
  // The highlight copies the shared_ptr in Init, so the local object may go out of scope here.
  view_->SetHighlightNamed(Atoms().highlight, &object);
  BL::SetCursor(BLCursorType(kCursorMove));
  return true;
}

bool ClipCreateInputHandler::OnLButtonUp(const SLPointI&, bool) {
  if (!dragging_) return true;
  // Cleared before the insertion, so that the drag is over and the rubber band gone even if the
  // command throws.
  dragging_ = false;
  // The rectangle ends where the pointer last moved, not at the release.
  if (startPoint_.x == currentPoint_.x && startPoint_.y == currentPoint_.y) return true;
  const SL::RectF rect = Dragged();
  const Ptr<BLDocumentView> view(view_);
  const auto collection = collection_;
  auto object = collection->NewClipObject(rect);
  if (!object) return true;
  object->SetCollection(collection);
  // Goes straight on to editing the new element. The tool itself is not asked for, since here
  // there is no press to pass on.
  view->SetSelectionAndTool(Atoms().clipEdit, &object, nullptr);
  return true;
}

void ClipCreateInputHandler::DrawDrag(unsigned page, GRenderTarget* rawTarget) {
  // Called for whichever page the view draws, hence the page test; outside a drag there is nothing
  // to add.
  if (!dragging_ || !rawTarget || !collection_ || page != collection_->GetPageIndex()) return;
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  if (!render) return;
  const auto brush = Brush(*render, kRubberBandColour);
  if (!brush) return;
  const SLRectF rect = Dragged();
  rawTarget->FillRect(&rect, brush.get());
}

// ---- Clip creation selection ----

int32_t ClipCreateSelection::GetType(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = Atoms().clipCreate;
  return SOResult::kOk;
}

// Fails without a collection, the render service or either brush, so after a successful Init both
// brushes are there for Draw.
int32_t ClipCreateSelection::Init(BLDocument*, void* data) {
  if (!data) return SOResult::kInvalidArgument;
  collection_ = *static_cast<const BL::ClipEditCollectionPtr*>(data);
  if (!collection_) return SOResult::kFailed;
  render_ = SP::GetServiceAs<RenderService>("RenderService");
  if (!render_) return SOResult::kFailed;
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  objectBrush_ = Brush(*render_, look.ClipEditTransformerObjectColor.Value());
  if (!objectBrush_) return SOResult::kFailed;
  frameBrush_ = Brush(*render_, look.ClipCreationFrameColor.Value());
  return frameBrush_ ? SOResult::kOk : SOResult::kFailed;
}

// Hands out the address of the selection's own shared_ptr, the same form that Init and the tool's
// Initialize read. The pointer is good only as long as the selection lives.
int32_t ClipCreateSelection::GetSelectionData(void** out) {
  if (!out) return SOResult::kFailed;
  *out = &collection_;
  return SOResult::kOk;
}

int32_t ClipCreateSelection::HitTest(unsigned page, const SLPointF* point, bool* hit) {
  if (!point || !hit) return SOResult::kInvalidArgument;
  *hit = collection_ && page == collection_->GetPageIndex() && collection_->HitTest(SL::PointF(*point));
  return SOResult::kOk;
}

int32_t ClipCreateSelection::GetDestination(unsigned* page, SLRectF* rect) {
  if (!page || !rect) return SOResult::kInvalidArgument;
  if (!collection_) return SOResult::kFailed;
  *page = collection_->GetPageIndex();
  *rect = collection_->GetBound();
  return SOResult::kOk;
}

int32_t ClipCreateSelection::GetProperties(BLPropertiesContext** out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!collection_) return SOResult::kFailed;
  // Detach gives the reference up to the caller without releasing it, so the caller has to release
  // it.
  auto context = NewProperties();
  if (!context) return SOResult::kFailed;
  *out = context.Detach();
  return SOResult::kOk;
}

int32_t ClipCreateSelection::Draw(GRenderTarget* rawTarget, unsigned page) {
  if (!rawTarget || !collection_ || !render_ || page != collection_->GetPageIndex()) return SOResult::kOk;
  const Ptr<GRenderTarget> target(rawTarget);
  const insert::ElementRef element = collection_->GetElement();
  // The clip is filled first, so that the frame of the page element lies on top of it.
  BL::ClipPainter::Paint(target, objectBrush_, element);
  BL::TransformerPainter::DrawFrame(render_, target, ElementQuad(element), nullptr, frameBrush_, nullptr);
  return SOResult::kOk;
}

// ---- Hover highlight of a clip element ----

int32_t ClipEditHighlight::GetType(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = Atoms().clipEdit;
  return SOResult::kOk;
}

int32_t ClipEditHighlight::Init(BLDocument*, void* data) {
  if (!data) return SOResult::kInvalidArgument;
  clipObject_ = *static_cast<const BL::ClipEditObjectPtr*>(data);
  if (!clipObject_) return SOResult::kFailed;
  render_ = SP::GetServiceAs<RenderService>("RenderService");
  if (!render_) return SOResult::kFailed;
  // Without a brush the highlight draws nothing.
  highlightBrush_ = Brush(*render_, __TypeSettingOptions::Instance()->LookAndFeel.ClipEditTransformerHighlightColor.Value());
  return SOResult::kOk;
}

int32_t ClipEditHighlight::GetSelectionData(void** out) {
  if (!out) return SOResult::kFailed;
  *out = &clipObject_;
  return SOResult::kOk;
}

int32_t ClipEditHighlight::HitTest(unsigned page, const SLPointF* point, bool* hit) {
  if (!point || !hit) return SOResult::kInvalidArgument;
  *hit = clipObject_ && page == clipObject_->GetPageIndex() && clipObject_->HitTest(SL::PointF(*point));
  return SOResult::kOk;
}

int32_t ClipEditHighlight::GetDestination(unsigned* page, SLRectF* rect) {
  if (!page || !rect) return SOResult::kInvalidArgument;
  if (!clipObject_) return SOResult::kFailed;
  *page = clipObject_->GetPageIndex();
  *rect = clipObject_->GetBound();
  return SOResult::kOk;
}

int32_t ClipEditHighlight::DrawHighlight(GRenderTarget* rawTarget, unsigned page) {
  if (!rawTarget || !clipObject_ || !render_ || !highlightBrush_ || page != clipObject_->GetPageIndex())
    return SOResult::kOk;
  const Ptr<GRenderTarget> target(rawTarget);
  // Framed by the quad, not by the upright box of GetDestination, so the frame turns with a
  // rotated clip element.
  BL::TransformerPainter::DrawFrame(render_, target, clipObject_->GetBounds(), nullptr, highlightBrush_, nullptr);
  return SOResult::kOk;
}

// ---- Clip edit tool ----

int32_t ClipEditInputHandler::Initialize(BLDocumentView* view, void* data) {
  if (!view || !data) return SOResult::kInvalidArgument;
  view_ = view;
  clipObject_ = *static_cast<const BL::ClipEditObjectPtr*>(data);
  return SOResult::kOk;
}

int32_t ClipEditInputHandler::Terminate() {
  view_ = nullptr;
  return SOResult::kOk;
}

int32_t ClipEditInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = Atoms().clipEdit;
  return SOResult::kOk;
}

int32_t ClipEditInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

int32_t ClipEditInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  // As in the creation tool, handled keeps the caller's value once the tool has finished.
  if (finished_) return SOResult::kOk;
  if (!view_ || !clipObject_) {
    *handled = false;
    return SOResult::kOk;
  }
  *handled = _ProcessEvent(*event);
  return SOResult::kOk;
}

bool ClipEditInputHandler::_ProcessEvent(const BLInputEvent& event) {
  const SLPointI point{event.x, event.y};
  const bool command = (event.flags & kBLInputFlagCommand) != 0;
  switch (event.type) {
    // The button field has three uses: the command's atom here, the mouse button for presses and
    // releases, and the key code for keys.
    case kBLInputCommand:
      return OnCommand(event.button);
    case kBLInputButtonDown:
      if (event.button == kBLInputLeftButton) return OnLButtonDown(point, command);
      if (event.button == kBLInputRightButton) return OnRButtonDown(point);
      return false;
    case kBLInputButtonUp:
      if (event.button == kBLInputLeftButton) return OnLButtonUp(point, command);
      if (event.button == kBLInputRightButton) return OnRButtonUp(point);
      return false;
    case kBLInputPointerMove:
      return OnMouseMove(point, command);
    case kBLInputDoubleClick:
      finished_ = true;
      // Ends the tool but reports the event as unhandled, whereas the creation tool keeps its
      // double click to itself.
      return false;
    case kBLInputKeyUp:
      // Deletion by key happens on release of the key and takes the same path as the Delete
      // command.
      return event.button == kKeyForwardDelete && OnCommand(Atoms().remove);
    default:
      return false;
  }
}

SL::PointF ClipEditInputHandler::ToPage(const SLPointI& point) {
  SLPointF onPage{0, 0};
  view_->MapPointToPage(clipObject_->GetPageIndex(), &point, &onPage);
  return SL::PointF(onPage);
}

bool ClipEditInputHandler::OnCommand(uint32_t command) {
  if (command != Atoms().remove) return false;
  // The local copy keeps the object alive for Delete, even if clearing the selection makes the
  // view drop this tool.
  const auto object = clipObject_;
  view_->SetSelection(nullptr);
  // The tool goes with its clip element, also when the deletion fails.
  finished_ = true;
  object->Delete();
  return true;
}

// A press outside the element and its handles finishes the tool and is reported as unhandled.
// Otherwise the hit decides which operation runs until the release, and everything the move
// handlers need is fixed here.
bool ClipEditInputHandler::OnLButtonDown(const SLPointI& point, bool command) {
  TransformContext hit;
  if (!_TransformerHitTest(point, &hit)) {
    finished_ = true;
    return false;
  }
  anchor_ = hit.anchor;
  // The pivot of a rotation, in page coordinates, taken once so that it stays put during the whole
  // drag.
  centre_ = CentreOf(clipObject_->GetBounds());
  clipObject_->BeginOperation(hit.type);
  // For a handle the hit holds the handle's own position, not the pointer's. A rotation is
  // therefore measured from the handle, which swings exactly to the pointer's angle. For a move
  // the hit is the pointer itself.
  startPoint_ = ToPage(SLPointI{SL::Math::Trunc(hit.x), SL::Math::Trunc(hit.y)});
  commandKey_ = command;
  return true;
}

bool ClipEditInputHandler::OnLButtonUp(const SLPointI& point, bool command) {
  try {
    // Returns at once when no operation is running, so a release without a matching press changes
    // nothing.
    clipObject_->EndOperation();
  } catch (...) {
    // The refusal passes on, but the dragged frame must not stay drawn.
    view_->Invalidate();
    throw;
  }
  TransformContext hit;
  // Tested again because the committed matrix may have moved the handles away from or under the
  // pointer.
  if (!_TransformerHitTest(point, &hit)) return false;
  AdjustCursor(hit.type, hit.anchor, command);
  view_->Invalidate();
  return true;
}

// Right press and release are split: a press outside ends the tool, while the menu waits for a
// release on the element or a handle.
bool ClipEditInputHandler::OnRButtonDown(const SLPointI& point) {
  if (_TransformerHitTest(point, nullptr)) return true;
  finished_ = true;
  return false;
}

bool ClipEditInputHandler::OnRButtonUp(const SLPointI& point) {
  if (!_TransformerHitTest(point, nullptr)) return false;
  view_->ShowContextMenu(Atoms().clipEdit, &point, kClipEditMenuMask);
  return true;
}

bool ClipEditInputHandler::OnMouseMove(const SLPointI& point, bool command) {
  const SL::PointF onPage = ToPage(point);
  // Refreshed on every move, so pressing or letting go of the key in mid-drag takes effect at the
  // next movement.
  commandKey_ = command;
  switch (int32_t(clipObject_->GetOperationType())) {
    case BL::kTransformNone: {
      TransformContext hit;
      // With no button drag going on, a pointer off the element is left unhandled; over it, the
      // cursor shows what a press would start.
      if (!_TransformerHitTest(point, &hit)) return false;
      view_->SetHighlight(nullptr);
      AdjustCursor(hit.type, hit.anchor, command);
      return true;
    }
    case BL::kTransformMove:
      HandleMove(onPage);
      return true;
    case BL::kTransformScale:
      HandleScale(onPage);
      return true;
    case BL::kTransformRotate:
      HandleRotate(onPage);
      return true;
    default:
      return true;
  }
}

// Decides what a press at a device point would do. Scale handles are tried first, then the inside
// of the element, then the rotate zones. The order matters: the zones share the same centres, so
// testing rotation first could take presses meant for scaling or moving. out may be null when only
// the yes or no is wanted.
bool ClipEditInputHandler::_TransformerHitTest(const SLPointI& point, TransformContext* out) {
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  const float scaleRadius = Radius(look.TransformerScaleZoneRadius.Value());
  const uint32_t page = clipObject_->GetPageIndex();
  const SL::Quad bounds = clipObject_->GetBounds();
  // Handles are compared in device coordinates, so the area that grabs them does not grow or
  // shrink with the zoom of the page.
  const auto onScreen = [&](const SL::PointF& p) {
    const SLPointF at = p;
    SLPointI device{0, 0};
    view_->MapPointToDevice(page, &at, &device);
    return SL::PointF(float(device.x), float(device.y));
  };
  const SL::PointF d0 = onScreen(bounds.p1), d1 = onScreen(bounds.p2), d2 = onScreen(bounds.p3),
                   d3 = onScreen(bounds.p4);
  struct Handle {
    SL::PointF at;
    BL::AnchorPlace anchor;
  };
  // Corners come before edge middles and the first match wins, so on an element so small that the
  // zones overlap a corner is preferred. The edge middles follow from the corners, which keeps
  // them in place on a rotated element.
  const Handle handles[] = {
      {d0, BL::kAnchorTopLeft},           {d1, BL::kAnchorTopRight},         {d2, BL::kAnchorBottomLeft},
      {d3, BL::kAnchorBottomRight},       {Between(d0, d1), BL::kAnchorTop}, {Between(d0, d2), BL::kAnchorLeft},
      {Between(d2, d3), BL::kAnchorBottom}, {Between(d1, d3), BL::kAnchorRight},
  };
  const float px = float(point.x), py = float(point.y);
  const auto grab = [&](float r, BL::TransformType type) {
    for (const Handle& h : handles) {
      const float dx = px - h.at.x, dy = py - h.at.y;
      // Compares squares to spare the root; the rim counts as a hit: with r = 5, an offset of (3,
      // 4) gives 25 and is accepted.
      if (dx * dx + dy * dy > r * r) continue;
      if (out) *out = TransformContext{type, h.anchor, h.at.x, h.at.y};
      return true;
    }
    return false;
  };
  if (grab(scaleRadius, BL::kTransformScale)) return true;
  if (clipObject_->HitTest(ToPage(point))) {
    if (out) *out = TransformContext{BL::kTransformMove, BL::kAnchorNone, px, py};
    return true;
  }
  // An element gone from the clip (an undo took it) has no handles to turn.
  if (!clipObject_->GetClipElement()) return false;
  // Reached only for points outside the scale zones and the element, so rotation starts from the
  // rest of the larger circle around a handle.
  return grab(Radius(look.TransformerRotateZoneRadius.Value()), BL::kTransformRotate);
}

// Picks the cursor for a hit. A scale without a proper anchor, or any other type, falls back to
// the arrow.
void ClipEditInputHandler::AdjustCursor(BL::TransformType type, BL::AnchorPlace anchor, bool command) {
  int32_t kind = kBLCursorArrow;
  if (type == BL::kTransformRotate) {
    kind = kCursorRotate;
  } else if (type == BL::kTransformMove) {
    kind = kCursorMove;
  } else if (type == BL::kTransformScale && anchor >= BL::kAnchorLeft && anchor <= BL::kAnchorBottomRight) {
    // Uses the trial matrix, so the cursor keeps up with an element that is already turned.
    const int turn = EighthsOf(RotationOf(clipObject_->GetOperationTransform()));
    // Anchors count clockwise and the rotation counter-clockwise, hence the subtraction. The top
    // anchor (0) of an element turned by one eighth gives -1, which the added 8 brings to 7, up
    // and to the left: cursor 16, or 24 with the Command key. Without the addition the remainder
    // could be negative.
    const int direction = ((kAnchorDirection[anchor] - turn) % kDirections + kDirections) % kDirections;
    kind = kCursorFirstResize + direction + (command ? kCursorProportionalOffset : 0);
  }
  BL::SetCursor(BLCursorType(kind));
}

void ClipEditInputHandler::HandleMove(const SL::PointF& p) {
  if (!(p.x == startPoint_.x && p.y == startPoint_.y)) {
    // Each step starts from the committed matrix and the whole distance since the press, so
    // rounding errors do not add up over a long drag. The shift stands on the right because it is
    // measured in page space, after the element's own matrix.
    const SL::Matrix moved =
        clipObject_->GetTransform() * SL::Matrix(1, 0, 0, 1, p.x - startPoint_.x, p.y - startPoint_.y);
    // A matrix with an infinite or undefined entry is dropped and the last good one stays; the
    // scale and the rotation do the same.
    if (Finite(moved)) clipObject_->SetOperationTransform(moved);
    view_->Invalidate();
  }
  BL::SetCursor(BLCursorType(kCursorMove));
}

void ClipEditInputHandler::HandleScale(const SL::PointF& p) {
  const SL::Matrix m = clipObject_->GetTransform();
  const SL::Matrix n = insert::InverseOrIdentity(m);
  // Takes the pointer through the inverse matrix into the element's own space, where the sides of
  // the box are parallel to the axes. The products are formed in double and rounded to float once.
  const float ux = float(double(n.a) * p.x + double(n.c) * p.y + n.h);
  const float uy = float(double(n.b) * p.x + double(n.d) * p.y + n.v);
  const SL::RectF r = clipObject_->GetUserSpaceRect();
  const float l = r.Left(), b = r.Bottom(), w = r.Right() - l, h = r.Top() - b;
  // The width and height are divisors below; a box without extent would give infinite or undefined
  // factors.
  if (std::fabs(w) <= kThinnest || std::fabs(h) <= kThinnest) return;
  // The pointer as a fraction of the box: 0 at the left or bottom edge, 1 at the right or top.
  // With l = 100, w = 200 and the pointer at 400, tx is 1.5. Values outside 0 to 1 are passed on
  // as they are.
  const double tx = (ux - l) / w, ty = (uy - b) / h;
  // The scale comes first and the element's matrix second, since it was worked out in the
  // element's own space; the other order would skew a rotated element.
  const SL::Matrix scaled = BL::AnchorScale(anchor_, tx, ty, commandKey_, l, b, l + w, b + h) * m;
  if (Finite(scaled)) clipObject_->SetOperationTransform(scaled);
  view_->Invalidate();
  AdjustCursor(BL::kTransformScale, anchor_, commandKey_);
}

void ClipEditInputHandler::HandleRotate(const SL::PointF& p) {
  const SL::Matrix m = clipObject_->GetTransform();
  const SL::PointF c = centre_, s = startPoint_;
  // The difference can pass half a turn where atan2 jumps: from -170 to 170 degrees it is 340.
  // That equals a turn by -20, and the sine and cosine below come out the same.
  float theta = std::atan2(p.y - c.y, p.x - c.x) - std::atan2(s.y - c.y, s.x - c.x);
  // Snaps the final angle, not the drag. With a present rotation of 30 degrees and a total taken
  // as one eighth, the turn becomes 45 - 30 = 15 degrees, so the element ends on a multiple of 45.
  if (commandKey_) {
    const float present = RotationOf(m);
    theta = float(EighthsOf(theta + present)) * kQuarterPi - present;
  }
  const float cs = float(std::cos(double(theta))), sn = float(std::sin(double(theta)));
  // Turns about c instead of the origin; the last two entries bring c back to itself. For c = (10,
  // 0) and a quarter turn they are 10 and -10, so (20, 0) goes to (10, 10) while (10, 0) stays.
  const SL::Matrix turn(cs, sn, -sn, cs, c.x * (1 - cs) + c.y * sn, c.y * (1 - cs) - c.x * sn);
  // The pivot is in page coordinates, so the turn follows the element's matrix, the opposite order
  // to the scale.
  const SL::Matrix turned = m * turn;
  if (Finite(turned)) clipObject_->SetOperationTransform(turned);
  view_->Invalidate();
  BL::SetCursor(BLCursorType(kCursorRotate));
}

// ---- Clip edit selection ----

int32_t ClipEditSelection::GetType(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = Atoms().clipEdit;
  return SOResult::kOk;
}

// Only a missing object or render service makes this fail; the brushes do not affect the result.
int32_t ClipEditSelection::Init(BLDocument*, void* data) {
  if (!data) return SOResult::kFailed;
  clipObject_ = *static_cast<const BL::ClipEditObjectPtr*>(data);
  if (!clipObject_) return SOResult::kFailed;
  render_ = SP::GetServiceAs<RenderService>("RenderService");
  if (!render_) return SOResult::kFailed;
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  objectBrush_ = Brush(*render_, look.ClipEditTransformerObjectColor.Value());
  whiteBrush_ = Brush(*render_, kWhite);
  frameBrush_ = Brush(*render_, look.ClipEditTransformerFrameColor.Value());
  creationFrameBrush_ = Brush(*render_, look.ClipCreationFrameColor.Value());
  return SOResult::kOk;
}

int32_t ClipEditSelection::GetSelectionData(void** out) {
  if (!out) return SOResult::kFailed;
  *out = &clipObject_;
  return SOResult::kOk;
}

int32_t ClipEditSelection::HitTest(unsigned page, const SLPointF* point, bool* hit) {
  if (!point || !hit) return SOResult::kInvalidArgument;
  *hit = clipObject_ && page == clipObject_->GetPageIndex() && clipObject_->HitTest(SL::PointF(*point));
  return SOResult::kOk;
}

int32_t ClipEditSelection::GetDestination(unsigned* page, SLRectF* rect) {
  if (!page || !rect) return SOResult::kInvalidArgument;
  if (!clipObject_) return SOResult::kFailed;
  *page = clipObject_->GetPageIndex();
  *rect = clipObject_->GetBound();
  return SOResult::kOk;
}

int32_t ClipEditSelection::GetProperties(BLPropertiesContext** out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!clipObject_) return SOResult::kFailed;
  auto context = NewProperties();
  if (!context) return SOResult::kFailed;
  *out = context.Detach();
  return SOResult::kOk;
}

// Paints from the bottom up: the clip, the page element's frame, the clip element's frame, then
// the handles. During an operation the filled clip and the first frame still show the committed
// state, because the trial matrix is not in the document; only the last frame follows the pointer.
int32_t ClipEditSelection::Draw(GRenderTarget* rawTarget, unsigned page) {
  if (!rawTarget || !clipObject_ || !render_ || page != clipObject_->GetPageIndex()) return SOResult::kOk;
  using Painter = BL::TransformerPainter;
  const Ptr<GRenderTarget> target(rawTarget);
  const insert::ElementRef element = clipObject_->GetElement();
  BL::ClipPainter::Paint(target, objectBrush_, element);
  Painter::DrawFrame(render_, target, ElementQuad(element), nullptr, creationFrameBrush_, nullptr);
  const bool operating = clipObject_->IsPerformingOperation();
  SL::Quad q = clipObject_->GetBounds();
  if (operating) {
    const GDashPattern dash = OldFrameDash();
    // The dashed frame marks where the element was; q is then replaced, so the solid frame and the
    // origin use the trial position.
    Painter::DrawFrame(render_, target, q, nullptr, frameBrush_, &dash);
    q = clipObject_->GetOperationBounds();
  }
  Painter::DrawFrame(render_, target, q, nullptr, frameBrush_, nullptr);
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  const float anchor = Radius(look.TransformerAnchorRadius.Value());
  const float origin = Radius(look.TransformerOriginRadius.Value());
  // The eight handles appear only at rest, at the same corners and edge middles that the edit
  // tool's hit test uses.
  if (!operating) {
    const SL::PointF handles[] = {q.p1, q.p2, q.p4, q.p3, Between(q.p1, q.p2), Between(q.p2, q.p4),
                                  Between(q.p3, q.p4), Between(q.p1, q.p3)};
    for (const SL::PointF& at : handles) Painter::DrawMarker(target, whiteBrush_, frameBrush_, at, anchor);
    return SOResult::kOk;
  }
  // A move has no fixed centre to show, so only scaling and rotating get the origin mark, in the
  // middle of the trial quad.
  const int32_t type = clipObject_->GetOperationType();
  if (type == BL::kTransformScale || type == BL::kTransformRotate)
    Painter::DrawOrigin(target, whiteBrush_, frameBrush_, CentreOf(q), anchor, origin);
  return SOResult::kOk;
}

// These names must match the strings interned in ClipAtoms, because the view is given the atoms. A
// tool and its selection share one name, since SetSelectionAndTool takes a single atom for both.
ORLO_AUTOREG_INPUT_HANDLER(ClipCreateInputHandler, "ClipCreate");
ORLO_AUTOREG_SELECTION(ClipCreateSelection, "ClipCreate");
ORLO_AUTOREG_INPUT_HANDLER(ClipEditInputHandler, "ClipEdit");
ORLO_AUTOREG_SELECTION(ClipEditSelection, "ClipEdit");
ORLO_AUTOREG_SELECTION(ClipEditHighlight, "ClipEditHighlight");
