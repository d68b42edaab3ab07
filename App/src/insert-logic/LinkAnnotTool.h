// The link tool: a left-button drag on the focus page hands the rectangle
// in page space to the activator's callback, which makes the link. The
// rubber band is drawn over the page while the drag lasts; the tool
// finishes after one drag.
#pragma once

#include <memory>

#include "InsertCommon.h"
#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"
#include "bl/LinkAnnotTool.h"
#include "bl/RectSelection.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderTarget.h"
#include "service-common/so_event.h"

namespace insert {

// The drag: a rubber band that becomes a link, started on a page or not.
class LinkDragSelection : public BL::RectAnnotationSelection {
 public:
  LinkDragSelection();
  bool IsActive() const { return active_; }
  void SetActive(bool active) { active_ = active; }

 private:
  bool active_ = false;
};

}  // namespace insert

class BLAddLinkAnnotationInputHandlerImpl
    : public SOImpl::CppBLInputHandlerBase<BLAddLinkAnnotationInputHandlerImpl> {
 public:
  // The rubber band's colour, opaque ARGB, and stroke width in page units.
  static constexpr uint32_t kBandColor = 0xFF639AE7u;
  static constexpr float kBandWidth = 0.5f;

  // data points to an AddLinkAnnotInitData.
  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate();
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool*) { return SOResult::kNotPresent; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kNotPresent; }

  // The drag so far; null after Terminate.
  const std::shared_ptr<insert::LinkDragSelection>& Selection() const { return selection_; }

 private:
  insert::Ptr<BLDocumentView> View() const;
  uint32_t PageAt(const insert::Ptr<BLDocumentView>& view, const SLPointI& point) const;
  SL::PointF MapToPage(const insert::Ptr<BLDocumentView>& view, const SLPointI& point) const;
  bool MoveEnd(const insert::Ptr<BLDocumentView>& view, const SLPointI& point);
  void FinishDrag(const insert::Ptr<BLDocumentView>& view, const SLPointI& point);
  void DrawSelection(unsigned page, GRenderTarget* target);

  SODetails::ServiceObjectWeakReference view_;
  bool finished_ = false;
  std::shared_ptr<insert::LinkDragSelection> selection_;
  bool dragging_ = false;
  SOEvent::Subscriptions subscriptions_;
  insert::Ptr<RenderService> render_;
  insert::Ptr<GBrush> brush_;
  SODetails::ServiceObjectWeakReference owner_;
  AddLinkAnnotCallback createLink_ = nullptr;
};
