/*
 * Turns the pointer events of a view into one rectangle and passes it to a callback. Initialize
 * has to succeed first, since it stores the owner, callback, brush and view that the rest relies
 * on. HandleEvent then drives the drag: the press fixes the page and start point, moves go through
 * MoveEnd, and the release ends in FinishDrag. Both sides share selection_, which the event code
 * changes and DrawSelection reads when the view paints a page. Terminate drops it, after which
 * drawing does nothing.
 */
#include "LinkAnnotTool.h"

#include <algorithm>

#include "ZUVI/Page.h"
#include "bl/AutoReg.h"
#include "bl/BLService.h"
#include "bl/Cursor.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"

ORLO_AUTOREG_INPUT_HANDLER(BLAddLinkAnnotationInputHandlerImpl, "AddLinkAnnot");

namespace {

using insert::Ptr;

// The cursor of the rectangle-drawing tools.
constexpr int32_t kRectangleCursor = 26;

// The same string as in the registration above, so the name the tool reports is the one it is
// created by.
const uint32_t kToolAtom = insert::AtomOf("AddLinkAnnot");
const uint32_t kLinkAtom = insert::AtomOf("Link");

// Without the service or a cursor object the pointer just keeps its shape; the tool works on
// regardless.
void SetCursorKind(int32_t kind) {
  const auto hub = SP::GetServiceAs<BLService>("BLService");
  if (!hub) return;
  BLCursor* raw = nullptr;
  hub->GetBLCursor(&raw);
  if (const auto cursor = Ptr<BLCursor>::Attach(raw)) cursor->SetCursor(static_cast<BLCursorType>(kind));
}

// GetDocument fills a raw pointer that Attach takes over, so the reference is dropped with the
// returned Ptr. The result can be null, and callers test it.
Ptr<BLDocument> DocumentOf(const Ptr<BLDocumentView>& view) {
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  return Ptr<BLDocument>::Attach(raw);
}

}  // namespace

namespace insert {
LinkDragSelection::LinkDragSelection() : RectAnnotationSelection(kLinkAtom) {}
}  // namespace insert

int32_t BLAddLinkAnnotationInputHandlerImpl::Initialize(BLDocumentView* view, void* data) {
  if (!view || !data) return SOResult::kInvalidArgument;
  const auto& init = *static_cast<const AddLinkAnnotInitData*>(data);
  if (!init.owner) return SOResult::kFailed;
  // Attach takes over a reference instead of adding one, so one is acquired for it first.
  init.owner->Acquire(init.owner);
  owner_ = SODetails::ServiceObjectWeakReference::Attach(init.owner);
  if (!owner_.IsAlive() || !init.createLink) return SOResult::kFailed;
  createLink_ = init.createLink;
  const SP::ServiceObjectPtr render = SP::GetService(insert::AtomOf("RenderService"));
  render_ = Ptr<RenderService>(static_cast<RenderService*>(render.get()));
  if (!render_) return SOResult::kFailed;
  selection_ = std::make_shared<insert::LinkDragSelection>();
  GBrush* brush = nullptr;
  render_->CreateSolidBrushARGB(kBandColor, &brush);
  brush_ = Ptr<GBrush>::Attach(brush);
  if (!brush_) return SOResult::kFailed;
  // Subscribed only once the selection, render service and brush exist, because DrawSelection uses
  // all three. The failing returns above therefore leave no handler on the view.
  subscriptions_ += view->SubscribeEvent_OnDrawPageView(
      [this](unsigned page, GRenderTarget* target) { DrawSelection(page, target); });
  // Held weakly, so the tool does not keep the view alive. Until this is set, View() is null and
  // HandleEvent returns kFailed.
  view_ = SODetails::ServiceObjectWeakReference(static_cast<ServiceObject*>(view));
  SetCursorKind(kRectangleCursor);
  return SOResult::kOk;
}

// The draw subscription stays in place here; the null test on selection_ in DrawSelection is what
// makes later paint events harmless.
int32_t BLAddLinkAnnotationInputHandlerImpl::Terminate() {
  view_ = SODetails::ServiceObjectWeakReference();
  selection_.reset();
  dragging_ = false;
  return SOResult::kOk;
}

int32_t BLAddLinkAnnotationInputHandlerImpl::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = kToolAtom;
  return SOResult::kOk;
}

int32_t BLAddLinkAnnotationInputHandlerImpl::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

Ptr<BLDocumentView> BLAddLinkAnnotationInputHandlerImpl::View() const {
  const auto held = view_.Lock();
  return Ptr<BLDocumentView>(static_cast<BLDocumentView*>(held.get()));
}

int32_t BLAddLinkAnnotationInputHandlerImpl::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  // This strong pointer keeps the view alive for the whole event, including the time spent in the
  // link callback.
  const auto view = View();
  if (!view) return SOResult::kFailed;
  const SLPointI point{event->x, event->y};
  switch (event->type) {
    case kBLInputButtonDown: {
      if (event->button != kBLInputLeftButton || !selection_) break;
      const uint32_t page = PageAt(view, point);
      if (page == insert::kNoPage) break;
      // The page index must be set before StartSelection, since MapToPage reads it from the
      // selection to convert the point.
      selection_->SetPageIndex(page);
      selection_->SetActive(true);
      selection_->StartSelection(MapToPage(view, point));
      dragging_ = true;
      break;
    }
    case kBLInputButtonUp:
      if (event->button != kBLInputLeftButton || !dragging_) break;
      // Over before the callback: it asks the user in a box of its own,
      // whose event loop may hand this tool the release once more.
      dragging_ = false;
      // Set even if the drag turns out to be a plain click or the callback fails. A press off the
      // focus page starts no drag, so its release leaves the tool unfinished.
      finished_ = true;
      FinishDrag(view, point);
      break;
    case kBLInputPointerMove:
      if (dragging_ && MoveEnd(view, point)) view->Invalidate();
      break;
    default:
      break;
  }
  *handled = event->type != kBLInputWheel;
  return SOResult::kOk;
}

// Both values start as kNoPage, so a point off every page with no focus page also gives kNoPage.
uint32_t BLAddLinkAnnotationInputHandlerImpl::PageAt(const Ptr<BLDocumentView>& view, const SLPointI& point) const {
  unsigned page = insert::kNoPage;
  unsigned focus = insert::kNoPage;
  view->GetPageAtPoint(&point, &page);
  view->GetFocusPage(&focus);
  return page == focus ? page : insert::kNoPage;
}

SL::PointF BLAddLinkAnnotationInputHandlerImpl::MapToPage(const Ptr<BLDocumentView>& view,
                                                          const SLPointI& point) const {
  SLPointF mapped{0, 0};
  view->MapPointToPage(selection_->GetPageIndex().value_or(insert::kNoPage), &point, &mapped);
  return SL::PointF(mapped.x, mapped.y);
}

// Clamps the pointer to the page before moving the end point. With a crop box of 0 to 612 by 0 to
// 792, a pointer at (700, -5) ends at (612, 0). Returns false, with the selection unchanged, if
// the document or page cannot be had.
bool BLAddLinkAnnotationInputHandlerImpl::MoveEnd(const Ptr<BLDocumentView>& view, const SLPointI& point) {
  if (!selection_ || !selection_->GetPageIndex()) return false;
  const auto document = DocumentOf(view);
  if (!document) return false;
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  _PDPageRec* raw = nullptr;
  if (!doc || ZUVI_DOC(PDDocAcquirePage)(doc, *selection_->GetPageIndex(), &raw) != PDResultOK || !raw) return false;
  const ZUVI::Page page(raw, true);
  SLRectF crop{0, 0, 0, 0};
  ZUVI_DOC(PDPageGetCropBox)(page.get(), &crop);
  SL::PointF p = MapToPage(view, point);
  // Lower bound first: a crop box that reads as nothing keeps the end at 0.
  p.x = std::min(std::max(p.x, 0.0f), std::max(crop.x1, crop.x2));
  p.y = std::min(std::max(p.y, 0.0f), std::max(crop.y1, crop.y2));
  selection_->MoveSelection(p);
  return true;
}

void BLAddLinkAnnotationInputHandlerImpl::FinishDrag(const Ptr<BLDocumentView>& view, const SLPointI& point) {
  if (!MoveEnd(view, point)) return;
  // A click makes no link.
  if (selection_->GetStartPoint() == selection_->GetEndPoint()) return;
  // Ends at the clamped point that MoveEnd stored, not at the raw release point.
  selection_->EndSelection(selection_->GetEndPoint());
  const auto document = DocumentOf(view);
  if (!document) return;
  // A local copy: together with the counted document pointer it stays valid even if selection_ is
  // reset while the callback runs.
  const SLRectF rect = selection_->GetRect();
  if (createLink_(owner_.get(), document.get(), *selection_->GetPageIndex(), &rect) == SOResult::kOk)
    view->Invalidate();
}

void BLAddLinkAnnotationInputHandlerImpl::DrawSelection(unsigned page, GRenderTarget* target) {
  // An unset page index compares unequal to every page, so nothing is drawn before the first
  // press.
  if (!selection_ || !target || !selection_->IsActive() || selection_->GetPageIndex() != page) return;
  if (selection_->GetStartPoint() == selection_->GetEndPoint() || !render_) return;
  GGeometry* raw = nullptr;
  render_->CreateGeometry(&raw);
  const auto geometry = Ptr<GGeometry>::Attach(raw);
  if (!geometry) return;
  const SLRectF rect = selection_->GetRect();
  target->StrokeRect(&rect, brush_.get(), kBandWidth, nullptr);
}
