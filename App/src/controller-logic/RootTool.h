// The default tool "Root": the hand that drags the view, the annotations
// under the pointer and with keyboard focus, links written in page text and
// the hand-over of presses on text to the text-copy tool.
#pragma once

#include <memory>
#include <set>

#include "Common.h"
#include "ZUVI/Page.h"
#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"
#include "bl/BLTextSelection.h"
#include "graphics/internal/RenderTarget.h"
#include "support-proxy/SL/Geometry.h"

namespace controller_logic {

// One annotation of one page of a view's document, bound to the handler of
// its subtype. Without a handler it is never hit, pressed or entered. The
// view is not counted: the owner drops the object before the view goes.
class AnnotObject {
 public:
  AnnotObject(BLDocumentView* view, unsigned page, AnnotW annot);
  AnnotObject(BLDocumentView* view, unsigned page, _PDAnnotRec* annot);

  AnnotW GetAnnot() const { return annot_; }
  // Page space; all zeros when the rectangle cannot be read.
  SLRectF GetAnnotRect() const;
  unsigned GetPageIndex() const { return page_; }
  // -1 once the annotation is no longer on its page.
  int32_t GetAnnotIndexOnPage() const;

  bool HitTest(const SL::PointI& point);
  // Brings the annotation into sight unless it is wholly visible, then
  // tells its handler.
  void Focus();
  void Blur();
  void MouseEnter();
  void MouseExit();
  bool MouseDown(const SL::PointI& point);
  bool MouseUp(const SL::PointI& point);
  bool KeyDown(unsigned key);
  bool KeyUp(unsigned key);
  // The dashed focus frame, two device pixels on and two off, when `page` is
  // the annotation's page.
  void DrawFocus(Ptr<GRenderTarget> target, unsigned page);

  bool HasHandler() const { return bool(handler_); }
  // Equal when both are empty, or both stand for the same annotation.
  static bool IsEqual(const std::shared_ptr<AnnotObject>& a, const std::shared_ptr<AnnotObject>& b);

 private:
  BLDocumentView* view_;
  Ptr<BLDocument> document_;
  unsigned page_;
  ZUVI::Page pageHandle_;
  AnnotW annot_;
  Ptr<BLPDAnnotHandler> handler_;
};

using AnnotObjectPtr = std::shared_ptr<AnnotObject>;

// The tool beneath all others. It runs on the main thread; document events
// that arrive on another thread are carried over to it.
class RootInputHandler : public SOImpl::CppBLInputHandlerBase<RootInputHandler> {
 public:
  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate();
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool*) { return SOResult::kNotPresent; }
  int32_t FocusAnnot(unsigned page, _PDAnnotRec* annot, bool* handled);
  int32_t RestoreSelection() { return SOResult::kNotPresent; }

  // For tests: the annotation with keyboard focus and the one under the
  // pointer.
  const AnnotObjectPtr& Focused() const { return focused_; }
  const AnnotObjectPtr& Hovered() const { return hover_; }

 private:
  enum class Mode { kGeneral, kLink, kWidget };

  bool ProcessEvent(const BLInputEvent& event);
  bool OnLButtonDown(const SL::PointI& point);
  bool OnRButtonDown(const SL::PointI& point);
  bool OnLButtonUp(const SL::PointI& point);
  bool OnMouseMove(const SL::PointI& point);
  bool OnKeyDown(unsigned key, uint32_t flags);
  bool OnLButtonDown_hand(const SL::PointI& point, Mode mode);
  bool OnLButtonUp_hand(const SL::PointI& point, Mode mode);
  bool OnMouseMove_hand(const SL::PointI& point, Mode mode);
  // The annotation under a press becomes the hover object, whether or not
  // a move came first.
  void HoverAt(const SL::PointI& point);
  bool OnLButtonDown_text_select(const SL::PointI& point);
  bool OnMouseMove_text_select(const SL::PointI& point);
  bool OnLButtonDblClick_text_select(const SL::PointI& point);
  // Whether the hover object takes part in the mode.
  bool Accepts(const AnnotObjectPtr& object, Mode mode) const;
  AnnotObjectPtr HitTestAnnot(const SL::PointI& point, Mode mode);
  bool BeginDragView(const SL::PointI& point);
  bool ContinueDragView(const SL::PointI& point);
  bool EndDragView(const SL::PointI& point);
  void SelectAnnotByTab(const AnnotObjectPtr& object);
  void FocusNextAnnot();
  void FocusPrevAnnot();
  bool _FindNextPageWithAnnots(unsigned start, unsigned* page);
  bool _FindPrevPageWithAnnots(unsigned start, unsigned* page);
  void _GoToLink(const std::wstring& address);
  // Hands a press or a double click on text to a new text-copy tool.
  bool HandOverToText(uint32_t type, const SL::PointI& point);
  void DropFocus();
  void SetCursor(int32_t kind);
  void OnDocumentChanged();

  BLDocumentView* view_ = nullptr;
  SOEvent::Subscriptions viewSubscriptions_;
  SOEvent::Subscriptions documentSubscriptions_;
  bool dragView_ = false;
  bool emptyPress_ = false;
  AnnotObjectPtr hover_;
  bool pressed_ = false;
  bool rightButton_ = false;
  // The keys pressed while this tool had the keyboard.
  std::set<unsigned> keysDown_;
  AnnotObjectPtr focused_;
  bool textHandOver_ = false;
};

}  // namespace controller_logic
