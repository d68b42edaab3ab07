// The tool under which the user moves, resizes and turns one selected page
// element with the mouse, moves it with the arrow keys, and copies, cuts or
// deletes it. It shares the element's transformer with the "Transform"
// selection, which draws; the tool only changes the transformer and
// invalidates the view.
#pragma once

#include <memory>

#include "Transformer.h"
#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"

class TransformerInputHandler : public SOImpl::CppBLInputHandlerBase<TransformerInputHandler> {
 public:
  // data: the address of a BL::TransformerPtr.
  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate();
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool*) { return SOResult::kNotPresent; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection();

  // What a pointer position grabs of the element: a handle to scale by, the
  // element to move, or a zone around a handle to turn by.
  struct TransformContext {
    BL::TransformType type = BL::kTransformNone;
    BL::AnchorPlace anchor = BL::kAnchorNone;
    float x = 0;  // device pixels: the handle, or the pointer for a move
    float y = 0;
  };
  bool _TransformerHitTest(const SLPointI& point, TransformContext* out);
  void AdjustCursor(BL::TransformType type, BL::AnchorPlace anchor, bool command);
  void HandleMoveInternal(const SL::PointF& point, bool snap);
  void HandleRotate(const SL::PointF& point);
  void HandleScaleInternal(const SL::PointF& point);

  // Whether the stacking commands would move the element.
  static bool CanChangeOrder(const BL::Transformer& transformer);
  static bool CanGoToBack(const BL::Transformer& transformer);
  static bool CanComeToFront(const BL::Transformer& transformer);

 private:
  bool Dispatch(const BLInputEvent& event);
  bool OnCommand(uint32_t command);
  bool OnLeftDown(const SLPointI& point, bool command);
  bool OnLeftUp(const SLPointI& point);
  bool OnMove(const SLPointI& point, bool command);
  bool OnArrow(uint32_t key);
  bool OnContextMenu(const SLPointI& point);
  bool Permitted(int32_t object, int32_t operation);
  void Start(BL::TransformType type, BL::AnchorPlace anchor, const SLPointI& start, bool command);
  SL::PointF ToPage(const SLPointI& point);

  BLDocumentView* view_ = nullptr;  // the view owns its tools: not counted
  bool finished_ = false;
  BL::TransformerPtr transformer_;
  BL::AnchorPlace anchor_ = BL::kAnchorNone;
  bool command_ = false;
  float startAngle_ = 0;
  SL::PointF rotationOrigin_;
  SL::PointF startPoint_;
};
