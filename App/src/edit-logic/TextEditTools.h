// The tools of in-place text editing: "TextEdit" turns the view's pointer,
// key, character and command events into caret moves and edits; "TypeText"
// starts a new text block where the user clicks.
#pragma once

#include <memory>

#include "Caret.h"
#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"

namespace edit_logic {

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

 private:
  bool OnCommand(uint32_t command);
  bool OnLeftPress(const SLPointI& point, uint32_t flags);
  bool OnRightRelease(const SLPointI& point);
  bool OnMove(const SLPointI& point);
  bool OnDoubleClick(const SLPointI& point);
  bool OnKey(uint32_t key, uint32_t flags);
  void OnCharacter(uint32_t character);
  bool Permitted(int32_t operation);

  BLDocumentView* view_ = nullptr;  // the view owns its tools: not counted
  std::shared_ptr<BL::Caret> caret_;
  bool finished_ = false;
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
