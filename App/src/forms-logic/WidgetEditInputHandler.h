// The tool of one selected form widget: moves it with the pointer (snapping
// to guides unless Command is held) or the arrow keys, resizes it by eight
// handles, copies, cuts and deletes it, and opens its context menu. It never
// changes the widget itself: the shared edit object commits each change.
#pragma once

#include <cstdint>

#include "WidgetEditObject.h"
#include "bl/BLInputService.h"

class WidgetEditInputHandler : public SOImpl::CppBLInputHandlerBase<WidgetEditInputHandler> {
 public:
  struct TransformContext {
    forms::TransformType type = forms::kTransformNone;
    forms::HandleType handle = forms::kHandleNone;
    SL::PointF point;  // device pixels
  };

  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate() { return SOResult::kNotPresent; }
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool*) { return SOResult::kNotPresent; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kNotPresent; }

  // The rectangle r resized by dragging `handle` to page point q; the
  // identity for a rectangle under one unit wide or high.
  static SL::RectF ResizedRect(const SL::RectF& r, forms::HandleType handle, const SL::PointF& q, bool uniform);
  // The cursor kind for a transform at a page rotation of 0, 90, 180 or 270.
  static int32_t CursorKind(forms::TransformType type, forms::HandleType handle, int32_t rotation, bool command);

 private:
  bool ProcessEvent(const BLInputEvent& event);
  bool HitTest(const SL::PointF& device, TransformContext* context);
  SL::PointF ToPage(const SL::PointF& device) const;
  bool Permitted(BLPermReqOp operation);
  bool OnCommand(uint32_t atom);
  bool OnLButtonDown(const SL::PointF& at);
  bool OnMouseMove(const SL::PointF& at, bool command);
  bool OnLButtonUp(const SL::PointF& at, bool command);
  bool OnRButtonUp(const SL::PointF& at);
  void MoveByKeyboard(float dx, float dy);
  void MoveStep(const SL::PointF& q, bool snap);
  void ResizeStep(const SL::PointF& q, bool uniform);
  void AdjustCursor(forms::TransformType type, forms::HandleType handle, bool command);
  void CopyToClipboard();
  bool IsSignature() const;

  BLDocumentView* view_ = nullptr;  // not counted: the view owns the tool
  bool finished_ = false;
  forms::WidgetEditObjectPtr object_;
  forms::HandleType handle_ = forms::kHandleNone;
  SL::PointF anchor_;
};
