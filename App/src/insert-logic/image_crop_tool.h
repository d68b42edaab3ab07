// The tool and the selection a view shows while the user crops one image:
// the tool turns drags into moves and resizes of the crop rectangle of the
// shared crop transformer and applies the crop on a double click; the
// selection veils what the crop cuts away and draws the rectangle and its
// handles.
#pragma once

#include "image_crop_transformer.h"
#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"
#include "bl/BLTextSelection.h"
#include "graphics/internal/RenderService.h"

class ImageCropInputHandler : public SOImpl::CppBLInputHandlerBase<ImageCropInputHandler> {
 public:
  // data: the address of an edit::ImageCropTransformerPtr.
  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate();
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool*) { return SOResult::kNotPresent; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kNotPresent; }

  // What a pointer position grabs of the crop rectangle: a handle to
  // resize by, or the inside to move.
  struct TransformContext {
    edit::TransformType type = BL::kTransformNone;
    edit::AnchorPlace anchor = BL::kAnchorNone;
    float x = 0;  // device pixels: the handle, or the pointer for a move
    float y = 0;
  };
  bool _TransformerHitTest(const SLPointI& point, TransformContext* out);
  void AdjustCursor(edit::TransformType type, edit::AnchorPlace anchor, bool command);
  void HandleMove(const SL::PointF& point);
  void HandleScale(const SL::PointF& point);

 private:
  bool Dispatch(const BLInputEvent& event);
  void OnLButtonDown(const SLPointI& point, bool command);
  void OnLButtonUp(const SLPointI& point, bool command);
  void OnMouseMove(const SLPointI& point, bool command);
  void ApplyAndReturn();
  SL::PointF ToPage(const SLPointI& point);
  // The committed crop rectangle as shares of the image, y up.
  SL::RectF CommittedShares() const;
  void StoreShares(const SL::RectF& shares);

  BLDocumentView* view_ = nullptr;  // the view owns its tools: not counted
  bool finished_ = false;
  edit::ImageCropTransformerPtr transformer_;
  edit::AnchorPlace anchor_ = BL::kAnchorNone;
  bool command_ = false;
  SL::PointF startPoint_;
};

class ImageCropSelection : public SOImpl::CppBLSelectionBase<ImageCropSelection> {
 public:
  int32_t GetType(unsigned* out);
  // data: the address of an edit::ImageCropTransformerPtr.
  int32_t Init(BLDocument* document, void* data);
  int32_t Done() { return SOResult::kOk; }
  int32_t GetSelectionData(void** out);
  int32_t HitTest(unsigned page, const SLPointF* point, bool* hit);
  int32_t Draw(GRenderTarget* target, unsigned page);
  int32_t DrawHighlight(GRenderTarget*, unsigned) { return SOResult::kNotPresent; }
  int32_t GetDestination(unsigned* page, SLRectF* rect);
  int32_t GetProperties(BLPropertiesContext** out);
  int32_t GetNumQuads(unsigned long*) { return SOResult::kNotPresent; }
  int32_t GetQuadPoints(SLQuad*) { return SOResult::kNotPresent; }

 private:
  edit::ImageCropTransformerPtr transformer_;
  insert::Ptr<RenderService> render_;
};
