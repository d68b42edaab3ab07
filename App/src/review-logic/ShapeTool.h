// The shape tool: a left-button drag on a page becomes one shape annotation
// of the kind the tool was started with, filling the dragged rectangle; a
// click gives the shape a default size. The outline is drawn over the page
// while dragging; the tool stays for any number of shapes.
#pragma once

#include <memory>
#include <optional>

#include "DragCreateTool.h"
#include "ShapeSelection.h"
#include "ZUVI/Page.h"
#include "bl/BLInputService.h"
#include "graphics/internal/RenderService.h"
#include "service-common/so_event.h"

class BLAddShapeAnnotationInputHandlerImpl
    : public SOImpl::CppBLInputHandlerBase<BLAddShapeAnnotationInputHandlerImpl>,
      public DragCreateTool<ShapeAnnotationSelection> {
 public:
  // data points to the shape kind's atom.
  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate();
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool* out);
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kNotPresent; }

 private:
  bool ProcessEvent(const BLInputEvent& event, const review::Ptr<BLDocumentView>& view);
  std::optional<SL::PointF> MoveSelection(const SLPointI& point);
  void EndSelection(const SLPointI& point);
  void EndEmptySelection(const SL::RectF& crop, SL::PointF& p);
  void CreateAndAddAnnot();
  PDRotate CurrentRotation() const;
  std::shared_ptr<ShapeAnnotationSelection> CreateShapeAnnotationSelection(uint32_t atom);
  void DrawSelection(unsigned page, GRenderTarget* target);

  SOEvent::Subscriptions subscriptions_;
  review::Ptr<RenderService> render_;
  review::Ptr<GBrush> brush_;
};
