// The stamp tool: a click on a page places the chosen stamp of the stamp
// library at its natural size, a drag places it stretched into the dragged
// rectangle, which is shown filled while the user drags. The tool is done
// once one stamp is placed.
#pragma once

#include <memory>
#include <optional>

#include "DragCreateTool.h"
#include "ZUVI/Page.h"
#include "bl/BLInputService.h"
#include "bl/RectSelection.h"
#include "graphics/internal/RenderService.h"
#include "service-common/so_event.h"

// The dragged rectangle and the stamp it becomes.
class StampAnnotationSelection : public BL::RectAnnotationSelection {
 public:
  static constexpr uint32_t kNoType = 0xFFFFFFFFu;
  explicit StampAnnotationSelection(uint32_t stampId) : BL::RectAnnotationSelection(kNoType), stampId_(stampId) {}
  uint32_t GetStampId() const { return stampId_; }

 private:
  uint32_t stampId_;
};

class BLAddStampAnnotationInputHandlerImpl
    : public SOImpl::CppBLInputHandlerBase<BLAddStampAnnotationInputHandlerImpl>,
      public DragCreateTool<StampAnnotationSelection> {
 public:
  // data points to the stamp's identifier in the stamp library.
  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate();
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool*) { return SOResult::kNotPresent; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kNotPresent; }

  // Makes the stamp of the selection and puts it on its page as one undoable
  // step; raises ServiceObjectException when anything is missing, and then
  // nothing is placed.
  void _CreateAndAddAnnot();

 private:
  bool ProcessEvent(const BLInputEvent& event, const review::Ptr<BLDocumentView>& view);
  std::optional<SL::PointF> MoveSelection(const SLPointI& point);
  void EndSelection(const SLPointI& point);
  void CreateAndAddAnnot();
  void DrawSelection(unsigned page, GRenderTarget* target);

  SOEvent::Subscriptions subscriptions_;
  review::Ptr<RenderService> render_;
  review::Ptr<GBrush> brush_;
};
