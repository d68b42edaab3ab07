// The tool of one selected line: drags either end or the whole line, moves
// it with the arrow keys, deletes it and opens its context menu. It never
// changes the line itself: the shared edit object commits each move.
#pragma once

#include <cstdint>

#include "BaseReviewInputHandler.h"
#include "LineAnnotEditObject.h"
#include "bl/BLInputService.h"

class LineAnnotEditInputHandler : public SOImpl::CppBLInputHandlerBase<LineAnnotEditInputHandler>,
                                  public BaseReviewInputHandler {
 public:
  enum Handle : uint32_t { kWholeLine = 0, kStartPoint = 1, kEndPoint = 2 };

  struct TransformContext {
    review::TransformType type = review::kTransformNone;
    Handle handle = kWholeLine;
    SL::PointF point;  // view pixels
  };

  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate() { return SOResult::kNotPresent; }
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool*) { return SOResult::kNotPresent; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kNotPresent; }

 private:
  bool ProcessEvent(const BLInputEvent& event);
  bool HitTest(const SL::PointF& at, TransformContext* context);
  SL::PointF ToPage(const SL::PointF& at) const;
  SL::PointF ToView(const SL::PointF& page) const;
  bool Permitted(BLPermReqOp operation);
  bool OnCommand(uint32_t atom);
  bool OnLButtonDown(const SL::PointF& at);
  bool OnLButtonUp(const SL::PointF& at);
  bool OnRButtonUp(const SL::PointF& at);
  bool OnMouseMove(const SL::PointF& at);
  bool OnKeyDown(uint32_t key);
  void MoveByKeyboard(float dx, float dy);
  void HandleMoveInternal(const SL::PointF& target);

  // The view while an event is handled; the tool holds it only weakly, as
  // the view owns the tool.
  BLDocumentView* active_ = nullptr;
  review::LineAnnotEditObjectPtr object_;
  Handle handle_ = kWholeLine;
  SL::PointF anchor_;
};
