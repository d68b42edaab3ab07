// The tool of one selected stamp: moves it with the mouse (snapping unless
// Command is held) or the arrow keys, resizes it by its eight handles and
// turns it in the rings around them, deletes, copies or cuts it and opens
// its context menu. It never changes the stamp itself: the shared edit
// object commits each operation.
#pragma once

#include <cstdint>

#include "BaseReviewInputHandler.h"
#include "StampAnnotEditObject.h"
#include "bl/BLInputService.h"

namespace review {

enum HandleType : uint32_t {
  kHandleNone = 0,
  kHandleTopLeft = 1,
  kHandleTopRight = 2,
  kHandleBottomRight = 3,
  kHandleBottomLeft = 4,
  kHandleTop = 5,
  kHandleRight = 6,
  kHandleBottom = 7,
  kHandleLeft = 8,
};

}  // namespace review

class StampAnnotEditInputHandler : public SOImpl::CppBLInputHandlerBase<StampAnnotEditInputHandler>,
                                   public BaseReviewInputHandler {
 public:
  struct TransformContext {
    review::TransformType type = review::kTransformNone;
    review::HandleType handle = review::kHandleNone;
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

  // The transformer: what lies under a view point, the cursor for it, and
  // the angle or rectangle a handle's drag to a page point gives.
  bool _TransformerHitTest(const SLPointI& at, TransformContext* context);
  void AdjustCursor(review::TransformType type, review::HandleType handle, bool command);
  // The cursor kind for an operation and handle on a page of that rotation
  // in degrees; a rotation outside 0 to 270 counts by its place in the turn.
  static int32_t CursorKind(review::TransformType type, review::HandleType handle, PDRotate rotation, bool command);
  void HandleRotate(const SL::PointF& pointer, bool command);
  void HandleScale(const SL::PointF& pointer, bool command);

 private:
  bool ProcessEvent(const BLInputEvent& event);
  // The view of the event under way, or the view itself outside one.
  review::Ptr<BLDocumentView> Viewing() const;
  SL::PointF ToPage(const SL::PointF& at) const;
  SL::PointF ToView(const SL::PointF& page) const;
  bool Permitted(BLPermReqOp operation);
  bool OnCommand(uint32_t atom);
  bool OnLButtonDown(const SL::PointF& at, bool command);
  bool OnLButtonUp(const SL::PointF& at, bool command);
  bool OnRButtonUp(const SL::PointF& at);
  bool OnMouseMove(const SL::PointF& at, bool command);
  bool OnKeyDown(uint32_t key);
  void MoveByKeyboard(float dx, float dy);
  void HandleMoveInternal(const SL::PointF& target, bool snapping);
  void CopyAnnotToClipboard();
  void Invalidate();

  // The view while an event is handled; the tool holds it only weakly, as
  // the view owns the tool.
  BLDocumentView* active_ = nullptr;
  review::StampAnnotEditObjectPtr object_;
  review::HandleType handle_ = review::kHandleNone;
  SL::PointF start_;
};
