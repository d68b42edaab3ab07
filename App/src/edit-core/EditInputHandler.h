// The edit tool: hover feedback over page objects, selecting them (one, or
// more with Command), the selection band over empty page space, the context
// menu, a new text block on a double click and Escape to clear.
#pragma once

#include <cstdint>

#include "MultiSelectTransformer.h"
#include "annot_serialization.h"
#include "bl/BLInputService.h"
#include "bl/detail/EditObjectPicker.h"
#include "service-common/so_event.h"

class EditInputHandler : public SOImpl::CppBLInputHandlerBase<EditInputHandler> {
 public:
  struct _PageHitInfo {
    uint32_t page = BL::kNoValue;
    SLPointF point{0.0f, 0.0f};
  };

  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate();
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool*) { return SOResult::kNotPresent; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kNotPresent; }

  static bool _GetPageHitInfo(BLDocumentView* view, const SLPointI& at, _PageHitInfo* hit);

  // The answer of the "Paste" command: true when a format was on the
  // clipboard, also when nothing could be pasted from it.
  bool PasteObjectsFromClipboard();
  edit::Ptr<EditCoreObject> PasteBitmapFromClipboard();
  edit::Ptr<EditCoreObject> PasteBitmap(const edit::Ptr<GBitmap>& bitmap);

 private:
  bool ProcessEvent(const BLInputEvent& event);
  bool SelectObject(EditCoreObject* object, bool highlightOnly, BLInputHandler** handler);
  bool AddObjectToSelection(EditCoreObject* object, BLInputHandler** handler);
  bool SelectAnnot(unsigned page, _PDAnnotRec* annot, bool highlightOnly, BLInputHandler** handler);
  BL::AnnotWrapper GetAnnotAtPos(unsigned page, const SLPointF& point);
  // Selects the annotation under the hit, handing the press on to its tool;
  // false when there is none or selecting it failed.
  bool PressAnnot(const _PageHitInfo& hit, const SLPointI& at, uint32_t button, bool* handled);
  void PastePageObjects(const std::string& bytes);
  edit::Ptr<BLCompositeEditObject> GetSelectedObjectsOnPage(unsigned page);
  edit::Ptr<EditCoreObject> ObjectAt(const _PageHitInfo& hit, const char* function);
  bool PassPress(BLInputHandler* handler, const SLPointI& at, uint32_t button);
  void OnPointerMoved(const SLPointI& at);
  bool OnLButtonDown(const SLPointI& at, uint32_t flags);
  bool OnRButtonDown(const SLPointI& at);
  void OnLButtonUp(const SLPointI& at);
  void OnLButtonDoubleClick(const SLPointI& at);
  void DrawBand(unsigned page, GRenderTarget* target);

  BLDocumentView* view_ = nullptr;  // not counted: the view owns the tool
  SOEvent::Subscriptions subscriptions_;
  edit::Ptr<BLDocument> document_;
  bool pressForwarded_ = false;
  bool bandPending_ = false;
  // Where the press that may start a band was: the band reaches from there,
  // not from the first motion, which comes a step further on.
  SLPointI bandStart_{0, 0};
  edit::Ptr<EditCoreObjectPicker> picker_;
};
