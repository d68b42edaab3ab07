// The tool of a multiple selection: moves, scales and rotates the group
// through its transformer, copies, cuts and deletes it, and takes single
// objects out of it.
#pragma once

#include <cstdint>

#include "MultiSelectTransformer.h"
#include "bl/BLInputService.h"

class MultiSelectInputHandler : public SOImpl::CppBLInputHandlerBase<MultiSelectInputHandler> {
 public:
  struct TransformContext {
    BL::TransformType type = BL::kTransformNone;
    BL::AnchorPlace anchor = BL::kAnchorNone;
    SL::PointF point;
  };

  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate();
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool*) { return SOResult::kNotPresent; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kNotPresent; }

  // The smallest factor a scale step gives, either sign: a factor of 0 would
  // commit a transform without inverse.
  static constexpr float kMinScale = 0.01f;

 private:
  bool Dispatch(const BLInputEvent& event);
  bool HitTestGroup(const SL::PointF& q, TransformContext* context);
  SL::PointF ToPage(const SL::PointF& q) const;
  bool LeftPress(const SL::PointF& q, bool command);
  bool PointerMove(const SL::PointF& q, bool command);
  bool LeftRelease(const SL::PointF& q, bool command);
  bool RightRelease(const SL::PointF& q);
  bool ArrowKey(uint32_t key);
  bool Command(uint32_t atom);
  void MoveStep(const SL::PointF& p, bool snap);
  void ScaleStep(const SL::PointF& p);
  void RotateStep(const SL::PointF& p);
  void KeyboardMove(float dx, float dy);
  void RemoveFromGroup(const edit::Ptr<EditCoreObject>& object);
  void SetCursorFor(BL::TransformType type, BL::AnchorPlace anchor, bool command);
  bool Permitted(BLPermReqObj object, BLPermReqOp operation);
  void Begin(BL::TransformType type, BL::AnchorPlace anchor, const SL::PointF& startPoint);
  void Invalidate();

  BLDocumentView* view_ = nullptr;  // not counted: the view owns the tool
  bool finished_ = false;
  edit::MultiSelectTransformerPtr transformer_;
  BL::AnchorPlace anchor_ = BL::kAnchorNone;
  bool command_ = false;
  float startRotation_ = 0.0f;
  SL::PointF rotationOrigin_;
  SL::PointF startPoint_;
};
