// The tools of in-place text editing: "TextEdit" turns the view's pointer,
// key, character and command events into caret moves and edits; "TypeText"
// starts a new text block where the user clicks.
#pragma once

#include <memory>

#include "Caret.h"
#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"
#include "bl/detail/EditCoreObject.h"

namespace edit_logic {

// Permissions asked of the view: page content, to modify or to copy.
inline constexpr BLPermReqObj kPermissionContent = 3;
inline constexpr BLPermReqOp kPermissionModify = 5;
inline constexpr BLPermReqOp kPermissionCopy = 6;

class TextEditInputHandler : public SOImpl::CppBLInputHandlerBase<TextEditInputHandler> {
 public:
  // data: the address of a std::shared_ptr<BL::Caret>.
  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate();
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool*) { return SOResult::kNotPresent; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kNotPresent; }

  // The position a view point puts the caret at: after the character when
  // the point lies nearer its right side. False off text.
  bool HitTestChar(const SLPointI& point, ZUVI::CharIterator* out);

  // What a press at a view point would grab of the caret's block frame.
  struct TransformContext {
    BL::TransformType type = BL::kTransformNone;
    BL::AnchorPlace anchor = BL::kAnchorNone;
    SL::PointF point;  // view pixels: the handle, or the pointer for a move
  };
  // False over the text inside the frame and away from the frame.
  bool _TransformerHitTest(const SL::PointI& point, TransformContext* out, unsigned flags);
  void HandleTextBlockTransform(const std::shared_ptr<BL::TextBlockTransformer>& transformer, SLPointI point,
                                bool constrain);
  void HandleMove(const std::shared_ptr<BL::TextBlockTransformer>& transformer, SLPointF point);
  void HandleScale(const std::shared_ptr<BL::TextBlockTransformer>& transformer, SLPointF point);
  void HandleRotate(const std::shared_ptr<BL::TextBlockTransformer>& transformer, SLPointF point);
  void AdjustCursor(BL::TransformType type, BL::AnchorPlace anchor, bool constrain);

 private:
  void StartTransform(const TransformContext& context, uint32_t flags);
  void EndTransform();
  bool OnCommand(uint32_t command);
  // Undoes or redoes the document's last change and edits on at the
  // caret's place on its page.
  void UndoRedoInPlace(bool undo);
  bool OnLeftPress(const SLPointI& point, uint32_t flags);
  bool OnRightRelease(const SLPointI& point);
  bool OnMove(const SLPointI& point, uint32_t flags);
  bool OnDoubleClick(const SLPointI& point);
  bool OnKey(uint32_t key, uint32_t flags);
  void OnCharacter(uint32_t character);
  bool Permitted(int32_t operation);

  BLDocumentView* view_ = nullptr;  // the view owns its tools: not counted
  std::shared_ptr<BL::Caret> caret_;
  bool finished_ = false;
  // The gesture in progress: its transformer is kept so that the release
  // ends the operation it started even when the caret has moved on.
  std::shared_ptr<BL::TextBlockTransformer> gesture_;
  BL::AnchorPlace anchor_ = BL::kAnchorNone;
  bool constrain_ = false;
  float startAngle_ = 0;
  SL::PointF rotationOrigin_;
  SL::PointF startPoint_;
};

class TypeTextInputHandler : public SOImpl::CppBLInputHandlerBase<TypeTextInputHandler> {
 public:
  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate();
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool*) { return SOResult::kNotPresent; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kNotPresent; }

 private:
  bool OnLeftClick(const SLPointI& point);

  BLDocumentView* view_ = nullptr;
  SODetails::BasicServiceObjectPtr<BLDocument> document_;
  bool finished_ = false;
};

}  // namespace edit_logic
