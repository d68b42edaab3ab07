// The tool of one selected annotation: moves it with the pointer (snapping
// to guides) or the arrow keys, resizes it by eight handles, deletes, copies
// and cuts it, and shows its context menu. It draws nothing: the selection
// draws from the same edit object.
#pragma once

#include <cstdint>

#include "AnnotEditObject.h"
#include "bl/BLInputService.h"

class AnnotEditInputHandler : public SOImpl::CppBLInputHandlerBase<AnnotEditInputHandler> {
 public:
  struct TransformContext {
    review::TransformType operation = review::kTransformNone;
    review::HandleType handle = review::kHandleNone;
    SL::PointF point;  // device pixels
  };

  // What an annotation of another kind does its own way; left empty, the
  // annotations' own. resize gives the rectangle a handle drag makes, or
  // false when the drag changes nothing; menu names the context menu of
  // all but signatures.
  struct Kind {
    bool (*resize)(const SL::RectF& r, review::HandleType handle, const SL::PointF& p, bool command,
                   SL::RectF* out) = nullptr;
    const char* menu = nullptr;
  };

  AnnotEditInputHandler() = default;
  explicit AnnotEditInputHandler(const Kind& kind) : kind_(kind) {}

  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate() { return SOResult::kNotPresent; }
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool*) { return SOResult::kNotPresent; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kNotPresent; }

  // A resize never leaves the rectangle narrower or lower than this many
  // page units: a smaller one can neither be seen nor grabbed again.
  static constexpr float kMinSide = 1.0f;

  // The rectangle R resized by dragging `handle` to page point p.
  static SL::RectF ScaledRect(const SL::RectF& r, review::HandleType handle, const SL::PointF& p, bool command);
  // The cursor of a transform at a page rotation of 0, 90, 180 or 270.
  static int32_t CursorKind(review::TransformType operation, review::HandleType handle, int32_t rotation,
                            bool command);

 private:
  struct Side;
  static void Scale(const Side& side, float& lo, float& hi, float pointer);
  bool ProcessEvent(const BLInputEvent& event);
  bool HitTest(const SL::PointF& device, TransformContext* context);
  SL::PointF ToPage(const SL::PointF& device) const;
  bool OnCommand(uint32_t atom);
  bool OnLButtonDown(const SL::PointF& at);
  bool OnMouseMove(const SL::PointF& at, bool command);
  bool OnLButtonUp(const SL::PointF& at, bool command);
  bool OnRButtonUp(const SL::PointF& at);
  void MoveByKeyboard(float dx, float dy);
  void HandleMove(const SL::PointF& p, bool snap);
  void HandleScale(const SL::PointF& p, bool command);
  void AdjustCursor(review::TransformType operation, review::HandleType handle, bool command);
  bool Permitted(BLPermReqOp operation);
  void CopyToClipboard();
  bool IsSignature() const;

  Kind kind_;
  BLDocumentView* view_ = nullptr;  // not counted: the view owns the tool
  bool finished_ = false;
  review::AnnotEditObjectPtr object_;
  review::HandleType handle_ = review::kHandleNone;
  SL::PointF anchor_;
};
