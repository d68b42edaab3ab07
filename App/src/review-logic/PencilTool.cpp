/*
 * Collects the points of a freehand stroke between press and release, shows them while they arrive
 * and stores them as one ink annotation. The path lives in context_, in page space, and both the
 * preview and the annotation are made from it. Pointer events extend the path and invalidate the
 * view, whose paint event runs DrawSelection. The release runs AddAnnotation and then clears the
 * path, without setting finished_, so the same tool can draw another stroke. Initialize must come
 * before the events, and Terminate drops the context.
 */
#include "PencilTool.h"

#include <cmath>

#include "ZUVI/Wrappers.h"
#include "bl/AutoReg.h"
#include "bl/Cursor.h"
#include "graphics/internal/Geometry.h"
#include "graphics/internal/RenderTarget.h"
#include "service-common/ServiceProviderClient.h"

ORLO_AUTOREG_INPUT_HANDLER(BLAddPencilAnnotationInputHandlerImpl, "AddPencilAnnot");

namespace {

constexpr int32_t kPencilCursor = 25;
constexpr float kBorderWidth = 1.0f;
constexpr float kOpacity = 1.0f;
// The render target's thinnest line, the same in device pixels at any zoom.
constexpr float kHairline = 0.0f;

using AnnotHolder = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

const uint32_t kToolAtom = review::AtomOf("AddPencilAnnot");
const uint32_t kInkAtom = review::AtomOf("Ink");

}  // namespace

int32_t BLAddPencilAnnotationInputHandlerImpl::Initialize(BLDocumentView* view, void* data) {
  if (!view || !data) return SOResult::kInvalidArgument;
  SP::ServiceObjectPtr render = SP::GetService(review::AtomOf("RenderService"));
  render_ = review::Ptr<RenderService>(static_cast<RenderService*>(render.get()));
  if (!render_) return SOResult::kFailed;
  // data must point to a uint32_t. The context's colour then serves both the preview brush and the
  // annotation, so the stroke keeps its look once it is stored.
  context_ = std::make_shared<PencilAnnotationContext>(*static_cast<const uint32_t*>(data));
  GBrush* brush = nullptr;
  render_->CreateSolidBrushARGB(context_->GetColor(), &brush);
  brush_ = review::Ptr<GBrush>::Attach(brush);
  if (!brush_) return SOResult::kFailed;
  // The callback captures the bare this pointer, so the subscription must not outlive the tool. It
  // is made after the context and the brush exist, because DrawSelection uses both.
  subscriptions_ += view->SubscribeEvent_OnDrawPageView(
      [this](unsigned page, GRenderTarget* target) { DrawSelection(page, target); });
  review::SetCursorKind(kPencilCursor);
  SetView(view);
  drawing_ = false;
  return SOResult::kOk;
}

int32_t BLAddPencilAnnotationInputHandlerImpl::Terminate() {
  // Without a live view the call fails early and leaves the context and the drawing state as they
  // were.
  if (!LockView()) return SOResult::kFailed;
  ResetView();
  context_.reset();
  drawing_ = false;
  return SOResult::kOk;
}

int32_t BLAddPencilAnnotationInputHandlerImpl::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = kToolAtom;
  return SOResult::kOk;
}

int32_t BLAddPencilAnnotationInputHandlerImpl::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

int32_t BLAddPencilAnnotationInputHandlerImpl::Removed(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = true;
  return SOResult::kOk;
}

int32_t BLAddPencilAnnotationInputHandlerImpl::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  const auto view = LockView();
  if (!view) return SOResult::kFailed;
  *handled = ProcessEvent(*event, view);
  return SOResult::kOk;
}

bool BLAddPencilAnnotationInputHandlerImpl::ProcessEvent(const BLInputEvent& event,
                                                         const review::Ptr<BLDocumentView>& view) {
  // There is no context before Initialize or after Terminate, and the event is then left to
  // others.
  if (!context_) return false;
  const SLPointI point{event.x, event.y};
  switch (event.type) {
    case kBLInputButtonDown: {
      if (event.button != kBLInputLeftButton) return false;
      const uint32_t page = GetPageIndex(point);
      // A press beside the pages is claimed but starts no stroke: drawing_ stays false, so the
      // moves and the release that follow add nothing.
      if (page == review::kNoPage) return true;
      // The page must be set before the first point is added, since AddPointToPath maps with it.
      // It stays fixed until the next press, so a stroke that strays over another page is still
      // stored in the coordinates of the page it began on.
      context_->SetPageIndex(page);
      AddPointToPath(point);
      drawing_ = true;
      view->Invalidate();
      return true;
    }
    case kBLInputPointerMove:
      if (drawing_) {
        AddPointToPath(point);
        view->Invalidate();
      }
      return true;
    case kBLInputButtonUp:
      if (event.button != kBLInputLeftButton) return false;
      // A left release with no stroke under way is claimed too, but must not create an annotation.
      if (!drawing_) return true;
      // Has to run before the path is cleared, because it builds the annotation from that path.
      AddAnnotation();
      // The tool may have been ended while the command ran.
      if (context_) context_->ClearPath();
      drawing_ = false;
      view->Invalidate();
      return true;
    default:
      return false;
  }
}

void BLAddPencilAnnotationInputHandlerImpl::AddPointToPath(const SLPointI& point) {
  const auto view = LockView();
  if (!view || !context_) return;
  SLPointF mapped{0.0f, 0.0f};
  view->MapPointToPage(context_->GetPageIndex(), &point, &mapped);
  // A point the view cannot place would spoil the annotation's rectangle.
  if (!std::isfinite(mapped.x) || !std::isfinite(mapped.y)) return;
  context_->AddPointToPath(mapped);
}

void BLAddPencilAnnotationInputHandlerImpl::AddAnnotation() {
  const auto view = LockView();
  // The path can be empty even after a press, when the view could place none of the points.
  if (!view || !context_ || context_->GetPath().empty()) return;
  const auto doc = review::DocumentOf(view);
  if (!doc.document || !doc.model) return;
  const auto& path = context_->GetPath();
  // The list borrows the path's memory, so the path must not change until PDAnnotCreate has
  // returned. A press and four moves give one list of five points; the 1 in the record below
  // counts the lists. A click without a move still passes, as a list of one point.
  const PDInkList stroke{path.data(), static_cast<uint32_t>(path.size())};
  const PDInkAnnotCreateParams record{&stroke, 1, review::AuthorName(), context_->GetColor(), kBorderWidth, kOpacity};
  _PDAnnotRec* raw = nullptr;
  const int32_t rc = ZUVI_DOC(PDAnnotCreate)(doc.model, kInkAtom, &record, &raw);
  const AnnotHolder annot(raw, true);
  if (rc != PDResultOK || !annot.get()) return;
  // The context may be gone once this returns, so nothing after it may use context_ without a new
  // check.
  review::InsertAnnot(doc.document.get(), context_->GetPageIndex(), annot.get());
}

void BLAddPencilAnnotationInputHandlerImpl::DrawSelection(unsigned page, GRenderTarget* target) {
  // The preview appears just on the page whose coordinates the path is in. A paint that comes
  // after Terminate finds no context and draws nothing.
  if (!context_ || !target || context_->GetPageIndex() != page) return;
  const auto geometry = CreateGeometry();
  if (!geometry) return;
  target->StrokeGeometry(geometry.get(), brush_.get(), kHairline, nullptr);
}

// The caller must have checked context_, which is used here at once. An empty path or a failed
// creation gives an empty pointer, which DrawSelection takes as nothing to draw.
review::Ptr<GGeometry> BLAddPencilAnnotationInputHandlerImpl::CreateGeometry() {
  const auto& path = context_->GetPath();
  if (path.empty() || !render_) return {};
  GGeometry* raw = nullptr;
  render_->CreateGeometry(&raw);
  auto geometry = review::Ptr<GGeometry>::Attach(raw);
  if (!geometry) return {};
  geometry->BeginFigure(&path.front());
  // Starts at 1 because the first point already opened the figure; a path of one point gives a
  // figure without segments.
  for (std::size_t k = 1; k < path.size(); ++k) geometry->LineTo(&path[k]);
  geometry->EndFigure();
  return geometry;
}
