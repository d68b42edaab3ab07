// The pencil: a left-button drag on a page becomes one freehand Ink
// annotation on the page where the stroke began. The stroke is drawn over
// the page while it is being made; the tool stays for any number of strokes.
#pragma once

#include <memory>
#include <vector>

#include "BaseReviewInputHandler.h"
#include "bl/BLInputService.h"
#include "graphics/internal/RenderService.h"
#include "service-common/so_event.h"

// The stroke being drawn, in the page space of its page.
class PencilAnnotationContext {
 public:
  explicit PencilAnnotationContext(uint32_t argb) : color_(argb) {}
  void AddPointToPath(const SLPointF& point) { path_.push_back(point); }
  void ClearPath() { path_.clear(); }
  const std::vector<SLPointF>& GetPath() const { return path_; }
  uint32_t GetColor() const { return color_; }
  uint32_t GetPageIndex() const { return page_; }
  void SetPageIndex(uint32_t page) { page_ = page; }

 private:
  std::vector<SLPointF> path_;
  uint32_t color_;
  uint32_t page_ = review::kNoPage;
};

class BLAddPencilAnnotationInputHandlerImpl : public SOImpl::CppBLInputHandlerBase<BLAddPencilAnnotationInputHandlerImpl>,
                                              public BaseReviewInputHandler {
 public:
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
  void AddPointToPath(const SLPointI& point);
  void AddAnnotation();
  void DrawSelection(unsigned page, GRenderTarget* target);
  review::Ptr<GGeometry> CreateGeometry();

  std::shared_ptr<PencilAnnotationContext> context_;
  bool drawing_ = false;
  SOEvent::Subscriptions subscriptions_;
  review::Ptr<RenderService> render_;
  review::Ptr<GBrush> brush_;
};
