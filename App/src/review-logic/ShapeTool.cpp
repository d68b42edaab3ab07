/*
 * Runs the shape tool: a left press starts a drag, moves stretch the selection within the page's
 * crop box, and the release creates the annotation and resets the selection for another shape. A
 * draw callback strokes the preview on the page that holds the drag. Initialize must succeed
 * first, because it supplies the view, render service, selection and brush the rest depends on.
 * The selection can vanish while a command runs, so it is tested again afterwards.
 */
#include "ShapeTool.h"

#include <cmath>

#include "ShapeAnnotationCreateParams.h"
#include "ZUVI/Wrappers.h"
#include "bl/AutoReg.h"
#include "bl/Cursor.h"
#include "graphics/internal/Geometry.h"
#include "graphics/internal/RenderTarget.h"
#include "service-common/ServiceProviderClient.h"

ORLO_AUTOREG_INPUT_HANDLER(BLAddShapeAnnotationInputHandlerImpl, "AddShapeAnnot");

namespace {

constexpr int32_t kShapeCursor = 26;
constexpr PDRotate kFullTurn = 360;
constexpr PDRotate kUpsideDown = 180;
// A click's shape is this fraction of the crop box's shorter side.
constexpr float kDefaultSizeDivisor = 10.0f;

using AnnotHolder = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

const uint32_t kToolAtom = review::AtomOf("AddShapeAnnot");

// NaN compares false with both limits, so clamping alone would let it through into the selection.
bool Finite(const SL::PointF& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

// The data points to the atom of the shape kind; an atom that is no kind fails here. Subscribing
// and setting the view come after the steps that can fail, so a failed call leaves neither behind.
int32_t BLAddShapeAnnotationInputHandlerImpl::Initialize(BLDocumentView* view, void* data) {
  if (!view || !data) return SOResult::kInvalidArgument;
  SP::ServiceObjectPtr render = SP::GetService(review::AtomOf("RenderService"));
  render_ = review::Ptr<RenderService>(static_cast<RenderService*>(render.get()));
  if (!render_) return SOResult::kFailed;
  selection_ = CreateShapeAnnotationSelection(*static_cast<const uint32_t*>(data));
  if (!selection_) return SOResult::kFailed;
  GBrush* brush = nullptr;
  render_->CreateSolidBrushARGB(selection_->GetColor(), &brush);
  brush_ = review::Ptr<GBrush>::Attach(brush);
  if (!brush_) return SOResult::kFailed;
  // The callback captures this, so the subscription must not outlive the handler.
  subscriptions_ += view->SubscribeEvent_OnDrawPageView(
      [this](unsigned page, GRenderTarget* target) { DrawSelection(page, target); });
  SetView(view);
  review::SetCursorKind(kShapeCursor);
  dragging_ = false;
  return SOResult::kOk;
}

int32_t BLAddShapeAnnotationInputHandlerImpl::Terminate() {
  if (!LockView()) return SOResult::kFailed;
  ResetView();
  // With no selection, DrawSelection and the drag steps return early, so a late draw event paints
  // nothing.
  selection_.reset();
  dragging_ = false;
  return SOResult::kOk;
}

int32_t BLAddShapeAnnotationInputHandlerImpl::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = kToolAtom;
  return SOResult::kOk;
}

int32_t BLAddShapeAnnotationInputHandlerImpl::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

int32_t BLAddShapeAnnotationInputHandlerImpl::Removed(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = true;
  return SOResult::kOk;
}

int32_t BLAddShapeAnnotationInputHandlerImpl::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  // The locked view is held until the event is done. If it is gone, the handled flag is left
  // unwritten.
  const auto view = LockView();
  if (!view) return SOResult::kFailed;
  *handled = ProcessEvent(*event, view);
  return SOResult::kOk;
}

bool BLAddShapeAnnotationInputHandlerImpl::ProcessEvent(const BLInputEvent& event,
                                                        const review::Ptr<BLDocumentView>& view) {
  const SLPointI point{event.x, event.y};
  switch (event.type) {
    case kBLInputButtonDown:
      if (event.button == kBLInputLeftButton) StartDrag(point);
      return true;
    case kBLInputPointerMove:
      if (dragging_ && MoveSelection(point)) view->Invalidate();
      return true;
    case kBLInputButtonUp:
      // Releasing another button in mid-drag is swallowed and the drag goes on.
      if (event.button != kBLInputLeftButton || !dragging_ || !selection_) return true;
      // The end point must be settled before the annotation is made, since the creation record
      // reads the selection; the reset can only follow that.
      EndSelection(point);
      CreateAndAddAnnot();
      // The tool may have been ended while the command ran.
      if (selection_) selection_->Reset();
      dragging_ = false;
      view->Invalidate();
      return true;
    default:
      return false;
  }
}

PDRotate BLAddShapeAnnotationInputHandlerImpl::CurrentRotation() const {
  PDRotate rotation = 0;
  if (const auto view = LockView()) view->GetPagesRotation(&rotation);
  const ZUVI::Page page = GetCurrentPage();
  if (page.get()) rotation += page.GetRotate();
  // A view turned by 270 on a page turned by 180 gives 450, which becomes 90. Adding a full turn
  // before the second remainder also lifts a negative sum into range, as the mirror choice needs
  // one of the exact quarter turns.
  return ((rotation % kFullTurn) + kFullTurn) % kFullTurn;
}

// Returns the page point it applied, or nothing with the selection unchanged. The clamp needs a
// crop box with x1 <= x2 and y1 <= y2; with x from 0 to 612, a pointer at 700 is held at 612.
std::optional<SL::PointF> BLAddShapeAnnotationInputHandlerImpl::MoveSelection(const SLPointI& point) {
  const auto crop = GetCurrentPageCropBox();
  if (!crop || !selection_) return std::nullopt;
  SL::PointF p = MapPointToPage(point);
  if (!Finite(p)) return std::nullopt;
  // The first movement may leave the page; from then on the shape stays on it.
  if (!(selection_->GetStartPoint() == selection_->GetEndPoint())) {
    p.x = std::clamp(p.x, crop->x1, crop->x2);
    p.y = std::clamp(p.y, crop->y1, crop->y2);
  }
  selection_->MoveSelection(p);
  return p;
}

void BLAddShapeAnnotationInputHandlerImpl::EndSelection(const SLPointI& point) {
  auto p = MoveSelection(point);
  // A release the view cannot place ends the shape where the pointer was last.
  if (!p) p = selection_->GetEndPoint();
  // The comparison is exact, so a drag that returns to its starting point counts as a click and
  // gets the default size.
  if (!(selection_->GetStartPoint() == *p)) {
    selection_->EndSelection(*p);
    return;
  }
  if (const auto crop = GetCurrentPageCropBox()) EndEmptySelection(*crop, *p);
}

// The click point stays one corner and p becomes the opposite one. In a 612 by 792 box d is 61.2:
// a click at x 580 has only 32 left, so p.x goes back to 518.8, and a click at y 30 cannot go
// down, so p.y rises to 91.2.
void BLAddShapeAnnotationInputHandlerImpl::EndEmptySelection(const SL::RectF& crop, SL::PointF& p) {
  const float d = std::min(std::fabs(crop.x2 - crop.x1), std::fabs(crop.y2 - crop.y1)) / kDefaultSizeDivisor;
  p.x = d <= crop.x2 - p.x ? p.x + d : p.x - d;
  // Toward the bottom edge as the page is seen, unless the shape would
  // leave the crop box there.
  PDRotate shown = 0;
  if (const auto view = LockView()) view->GetPagesRotation(&shown);
  const bool downFits = p.y - d >= crop.y1, upFits = p.y + d <= crop.y2;
  // Under a half turn of the view, larger y lies toward the bottom of the screen, so the
  // preference flips. If neither way fits, the preferred one is used.
  if (shown == kUpsideDown)
    p.y = upFits || !downFits ? p.y + d : p.y - d;
  else
    p.y = downFits || !upFits ? p.y - d : p.y + d;
  selection_->EndSelection(p);
}

void BLAddShapeAnnotationInputHandlerImpl::CreateAndAddAnnot() {
  const auto view = LockView();
  // The page index is optional, so this tests whether a page was set, and page 0 passes.
  if (!view || !selection_ || !selection_->GetPageIndex()) return;
  const auto doc = review::DocumentOf(view);
  if (!doc.document || !doc.model) return;
  // This local shares ownership of the selection, so the vertices the record points to survive
  // even if the tool drops its own reference during the calls below.
  const ShapeAnnotationCreateParams params(selection_);
  _PDAnnotRec* raw = nullptr;
  const int32_t rc = ZUVI_DOC(PDAnnotCreate)(doc.model, params.GetType(), params.Get(), &raw);
  // Wrapped before the result is tested, so the early return also passes through the holder.
  const AnnotHolder annot(raw, true);
  if (rc != PDResultOK || !annot.get()) return;
  review::InsertAnnot(doc.document.get(), *selection_->GetPageIndex(), annot.get());
}

std::shared_ptr<ShapeAnnotationSelection> BLAddShapeAnnotationInputHandlerImpl::CreateShapeAnnotationSelection(
    uint32_t atom) {
  // Only outline kinds need the callbacks. They capture this, so the selection must not call them
  // once the handler is gone.
  if (!ShapeAtom::IsPolyline(atom)) return ShapeAnnotationSelection::Create(atom, nullptr);
  const PolyLineAnnotationSelection::Params params{
      [this] { return CurrentRotation(); },
      [this] { return GetCurrentPageCropBox().value_or(SL::RectF()); }};
  return ShapeAnnotationSelection::Create(atom, &params);
}

void BLAddShapeAnnotationInputHandlerImpl::DrawSelection(unsigned page, GRenderTarget* target) {
  // An unset page index equals no page, so nothing is drawn before a drag begins.
  if (!target || !selection_ || !render_ || selection_->GetPageIndex() != page) return;
  // The geometry is rebuilt on each draw; for an outline kind this also refreshes the vertices the
  // annotation is later made from.
  const auto geometry = selection_->GetGeometry(render_.get());
  if (!geometry) return;
  target->StrokeGeometry(geometry.get(), brush_.get(), selection_->GetWidth(), nullptr);
}
