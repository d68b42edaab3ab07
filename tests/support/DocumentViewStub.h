// A document view that answers 1 (not supported) to every operation: the
// base of stand-in views that serve only the few operations their callers
// use (a stand-in declares those members itself, hiding these).
#pragma once

#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"
#include "bl/BLTextSelection.h"
#include "service-common/so_result.h"

namespace pdview {

template <class Impl>
class DocumentViewStub : public SOImpl::CppBLDocumentViewBase<Impl> {
 public:
  // Parameters are unnamed throughout because no operation reads them, so a null pointer does no
  // harm in any of these calls.
  int32_t InitialUpdate(const SLSizeI*) { return SOResult::kNotPresent; }
  // The out pointer is not written, here and in every other getter. The caller's variable keeps
  // what it held, no reference is handed over and there is nothing to release.
  int32_t GetDocument(BLDocument**) { return SOResult::kNotPresent; }
  int32_t SetLayout(unsigned int) { return SOResult::kNotPresent; }
  int32_t GetLayout(unsigned int*) { return SOResult::kNotPresent; }
  int32_t SetBackgroundColor(unsigned int) { return SOResult::kNotPresent; }
  int32_t SetVisible(bool) { return SOResult::kNotPresent; }
  int32_t ResizeView(const SLSizeI*) { return SOResult::kNotPresent; }
  int32_t GetViewSize(SLSizeI*) { return SOResult::kNotPresent; }
  int32_t ProcessScrollEvent(BLScrollBarType, BLScrollEvent, int) { return SOResult::kNotPresent; }
  // A caller that set its count to 0 beforehand still sees 0 pages, while one that left it
  // uninitialised must look at the result before reading it. The result is the positive 1, so a
  // check for negative values alone would not notice the refusal.
  int32_t GetNumPages(unsigned int*) { return SOResult::kNotPresent; }
  int32_t GetFocusPage(unsigned int*) { return SOResult::kNotPresent; }
  int32_t SetFocusPage(unsigned int) { return SOResult::kNotPresent; }
  int32_t GoToPageRect(unsigned int, const SLRectF*, unsigned char) { return SOResult::kNotPresent; }
  int32_t GoToPrevPage() { return SOResult::kNotPresent; }
  int32_t GoToNextPage() { return SOResult::kNotPresent; }
  int32_t GoToDestination(_PDDestRec*) { return SOResult::kNotPresent; }
  int32_t GetVisibleRange(_BLPageRange*) { return SOResult::kNotPresent; }
  int32_t IsUsingVisibleRangeNavigation(bool*) { return SOResult::kNotPresent; }
  int32_t GetPageAtPoint(const SLPointI*, unsigned int*) { return SOResult::kNotPresent; }
  // The mapping calls do not fall back to an identity mapping: the output point or rectangle stays
  // untouched, so a test that follows coordinates needs its own versions.
  int32_t MapPointToPage(unsigned int, const SLPointI*, SLPointF*) { return SOResult::kNotPresent; }
  int32_t MapPointToDevice(unsigned int, const SLPointF*, SLPointI*) { return SOResult::kNotPresent; }
  int32_t MapRectToPage(unsigned int, const SLRectI*, SLRectF*) { return SOResult::kNotPresent; }
  int32_t MapRectToDevice(unsigned int, const SLRectF*, SLRectI*) { return SOResult::kNotPresent; }
  int32_t SetPagesRotation(PDRotate) { return SOResult::kNotPresent; }
  int32_t GetPagesRotation(PDRotate*) { return SOResult::kNotPresent; }
  int32_t ZoomTo(BLZoomType, float, const SLPointI*) { return SOResult::kNotPresent; }
  int32_t GetZoomType(BLZoomType*) { return SOResult::kNotPresent; }
  int32_t GetZoom(float*) { return SOResult::kNotPresent; }
  int32_t SetSelectionNamed(unsigned int, void*) { return SOResult::kNotPresent; }
  // Neither selects nor makes a handler; the handler pointer stays as the caller set it.
  int32_t SetSelectionAndTool(unsigned int, void*, BLInputHandler**) { return SOResult::kNotPresent; }
  int32_t ResetSelection() { return SOResult::kNotPresent; }
  int32_t SetSelection(BLSelection*) { return SOResult::kNotPresent; }
  int32_t GetSelection(BLSelection**) { return SOResult::kNotPresent; }
  int32_t GoToSelection() { return SOResult::kNotPresent; }
  int32_t SetHighlightNamed(unsigned int, void*) { return SOResult::kNotPresent; }
  int32_t SetHighlight(BLSelection*) { return SOResult::kNotPresent; }
  int32_t ShowUserNotification(const wchar_t*, unsigned long) { return SOResult::kNotPresent; }
  int32_t ShowContextMenu(unsigned int, const SLPointI*, unsigned int) { return SOResult::kNotPresent; }
  int32_t ShowPopupAnnotation(PopupAnnotationContext*) { return SOResult::kNotPresent; }
  // The final bool is left unwritten, so the request is neither granted nor denied; only the
  // result tells the caller that there was no answer.
  int32_t RequestPermissions(BLPermReqObj, BLPermReqOp, bool, bool*) { return SOResult::kNotPresent; }
  int32_t PointerPressed(const SLPointI*) { return SOResult::kNotPresent; }
  int32_t PointerReleased(const SLPointI*) { return SOResult::kNotPresent; }
  int32_t PointerMoved(const SLPointI*) { return SOResult::kNotPresent; }
  int32_t PointerWheel(const SLPointI*, float) { return SOResult::kNotPresent; }
  // The event is dropped. The pointer calls above do not lead here either, as each operation
  // returns on its own without calling another.
  int32_t DispatchEvent(const BLInputEvent*) { return SOResult::kNotPresent; }
  // The handler is not kept and no reference to it is taken, so its ownership stays entirely with
  // the caller.
  int32_t PushInputHandler(unsigned int, BLInputHandler*) { return SOResult::kNotPresent; }
  int32_t SetActiveTool(unsigned int, void*) { return SOResult::kNotPresent; }
  int32_t GetActiveTool(unsigned int*) { return SOResult::kNotPresent; }
  int32_t GetActiveToolName(unsigned int*) { return SOResult::kNotPresent; }
  int32_t FocusAnnot(unsigned int, _PDAnnotRec*) { return SOResult::kNotPresent; }
  int32_t InputHandleFocusAnnot(unsigned int, _PDAnnotRec*) { return SOResult::kNotPresent; }
  int32_t Draw(GRenderTarget*) { return SOResult::kNotPresent; }
  int32_t Invalidate() { return SOResult::kNotPresent; }
  int32_t Search(const wchar_t*, unsigned long, bool, SearchDirection) { return SOResult::kNotPresent; }
  int32_t SearchReset() { return SOResult::kNotPresent; }
  int32_t SetRulersEnabled(bool) { return SOResult::kNotPresent; }
  int32_t IsRulersEnabled(bool*) { return SOResult::kNotPresent; }
  int32_t SetGridEnabled(bool) { return SOResult::kNotPresent; }
  int32_t IsGridEnabled(bool*) { return SOResult::kNotPresent; }
  int32_t GetNumHorzGuides(unsigned int*) { return SOResult::kNotPresent; }
  int32_t GetHorzGuideCoords(float*) { return SOResult::kNotPresent; }
  int32_t GetNumVertGuides(unsigned int*) { return SOResult::kNotPresent; }
  int32_t GetVertGuideCoords(float*) { return SOResult::kNotPresent; }
  int32_t GetLockedState(unsigned int*) { return SOResult::kNotPresent; }
  int32_t GetAvailableOperations(unsigned int*) { return SOResult::kNotPresent; }
  int32_t GetViewState(unsigned int*) { return SOResult::kNotPresent; }
  int32_t SetViewState(unsigned int, unsigned int) { return SOResult::kNotPresent; }
  int32_t SignSignature(unsigned int, _PDAnnotRec*) { return SOResult::kNotPresent; }
  int32_t VerifySignature(_AFPDFieldRec*) { return SOResult::kNotPresent; }
  // Returns at once without waiting for a user, and leaves the choice unwritten, so a caller has
  // to have a default of its own.
  int32_t ShowAlert(const wchar_t*, const wchar_t*, UIAlertIcon, UIAlertButtons, UIChoice*) { return SOResult::kNotPresent; }
  int32_t ShowTooltip(const SLRectI*, const wchar_t*) { return SOResult::kNotPresent; }
  int32_t GetUIGateway(BLUIGateway**) { return SOResult::kNotPresent; }
};

}  // namespace pdview
