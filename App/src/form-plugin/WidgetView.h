// What the views of the text field, the list box and the combo box share:
// the widget under the document view, the line scroll bar of the controls
// that scroll, and the caret, selection and clipboard of the ones whose text
// is edited in place.
#pragma once

#include <boost/signals2.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ScriptSupport.h"
#include "ScrollBar.h"
#include "WidgetObj.h"
#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"
#include "bl/BLTextSelection.h"
#include "bl/Cursor.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderTarget.h"
#include "support-proxy/SL/Geometry.h"

namespace form_plugin {

// Bits of the editing operations mask.
inline constexpr uint32_t kOpCopy = 1;
inline constexpr uint32_t kOpPaste = 2;
inline constexpr uint32_t kOpCut = 4;
inline constexpr uint32_t kOpUndo = 8;
inline constexpr uint32_t kOpRedo = 16;

namespace widget_view {

// Key codes as the document view carries them.
inline constexpr unsigned kKeyA = 0;
inline constexpr unsigned kKeyBackspace = 51;
inline constexpr unsigned kKeyForwardDelete = 117;
inline constexpr unsigned kKeyHome = 115;
inline constexpr unsigned kKeyEnd = 119;
inline constexpr unsigned kKeyLeft = 123;
inline constexpr unsigned kKeyRight = 124;
inline constexpr unsigned kKeyDown = 125;
inline constexpr unsigned kKeyUp = 126;

inline constexpr wchar_t kFirstPrintable = 32;

// The rectangle with its corners in order, whichever way the widget's were.
SL::RectF Ordered(const SLRectF& r);

// The wheel's step: a line down for a negative delta, up for a positive one,
// none for zero or a delta that is no number.
bool WheelStep(float delta, SBCode* code);

// The top line a scroll request asks for, kept between the first line and
// the last one that still fills the widget.
unsigned ScrollTarget(SBCode code, int position, unsigned top, unsigned lines, unsigned visible);

// The vertical scroll bar of a control whose lines can outnumber its rows,
// placed inside the widget's border.
class LineScroll {
 public:
  LineScroll() = default;
  ~LineScroll();
  LineScroll(const LineScroll&) = delete;
  LineScroll& operator=(const LineScroll&) = delete;

  // Shows the bar while the lines need one, with them as its range, and
  // drops it once they fit; `onScroll` takes the bar's requests.
  void Update(const WidgetObj& object, bool needed, unsigned lines, unsigned visible, unsigned top,
              std::function<void(SBCode, int)> onScroll);
  void SetTop(unsigned top);
  // A press the bar takes, the pointer's moves while it is held and its
  // release.
  bool Press(const SLPointF& point);
  bool Move(const SLPointF& point);
  void Release(const SLPointF& point);
  void Draw(GRenderTarget* target) const;
  ScrollBar* Bar() const { return bar_.get(); }

 private:
  std::unique_ptr<ScrollBar> bar_;
  bool pressed_ = false;
  boost::signals2::scoped_connection scroll_;
};

// The caret as the window draws it: the line of the caret's character box
// inside the widget's border, empty where that line lies outside it.
BLTextCaretPosition CaretPosition(const WidgetObj& object, const SL::Quad& caretBox);

// The selection from `lo` to `hi`: one rectangle per run of upright boxes on
// a line, a closed figure per turned box.
Ptr<GGeometry> SelectionGeometry(RenderService* service, unsigned lo, unsigned hi,
                                 const std::function<SL::Quad(unsigned)>& charQuad);
// Fills the selection in the look's colour, clipped to the widget.
void FillSelection(GRenderTarget* target, const SLRectF& clip,
                   const std::function<Ptr<GGeometry>(RenderService*)>& geometry);

// The desktop clipboard: plain text in, and out when it holds any.
void PutClipboardText(const std::wstring& text);
bool GetClipboardText(std::wstring* text);
// A pasted text without control characters other than tabs (and line breaks
// where the control has lines) and without lone surrogates, cut at a length
// one paste may bring, so that it cannot hold the window in the layout of a
// huge text.
std::wstring PasteableText(std::wstring text, bool lines);

}  // namespace widget_view

// The view of one control's editing object under a document view.
template <class Obj>
class WidgetView {
 public:
  WidgetView(BLDocumentView* view, std::shared_ptr<Obj> object) : view_(view), object_(std::move(object)) {}
  WidgetView(const WidgetView&) = delete;
  WidgetView& operator=(const WidgetView&) = delete;

  unsigned GetPageIndex() const { return object_->GetPageIndex(); }
  SL::RectF GetRect() const { return widget_view::Ordered(object_->GetRect()); }
  bool HitTest(unsigned page, const SLPointF& point) const {
    return page == GetPageIndex() && GetRect().Contains(SL::PointF(point));
  }
  bool KeyUp(unsigned, unsigned) { return true; }
  bool CanUndo() const { return object_->CanUndo(); }
  bool CanRedo() const { return object_->CanRedo(); }
  // Puts the edit into the field, or, when asked not to or when an event
  // refused it, shows the field's value again; the control's own history
  // goes either way.
  void Finalize(bool commit) {
    object_->ClearUndoRedoStack();
    if (commit && object_->CommitChanges()) return;
    object_->CancelChanges();
  }
  const std::shared_ptr<Obj>& Object() const { return object_; }

 protected:
  ~WidgetView() = default;

  SLPointF ToPage(const SLPointI& point) const {
    SLPointF at{0, 0};
    if (view_) view_->MapPointToPage(GetPageIndex(), &point, &at);
    return at;
  }
  void Invalidate() {
    if (view_) view_->Invalidate();
  }

  BLDocumentView* view_;
  std::shared_ptr<Obj> object_;
};

// The view of a control whose text is edited in place, with a caret and a
// selection: the caret and operations it reports, the selection it draws
// and the clipboard.
template <class Obj>
class CaretTextView : public WidgetView<Obj> {
 public:
  CaretTextView(BLDocumentView* view, std::shared_ptr<Obj> object) : WidgetView<Obj>(view, std::move(object)) {
    selection_ = this->object_->SelectionChanged.connect([this](unsigned s, unsigned c) { OnSelChanged(s, c); });
    undoRedo_ = this->object_->UndoRedoChanged.connect([this](bool u, bool r) { OnUndoRedoChanged(u, r); });
  }

  boost::signals2::signal<void(const BLTextCaretPosition*)> CaretChanged;
  boost::signals2::signal<void(unsigned)> OperationsChanged;

  void DrawSelection(GRenderTarget* target) {
    widget_view::FillSelection(target, this->GetRect(),
                               [this](RenderService* service) { return CreateSelectionGeom(service); });
  }
  Ptr<GGeometry> CreateSelectionGeom(RenderService* service) const {
    const unsigned selector = this->object_->Selector(), caret = this->object_->Caret();
    if (selector == caret) return {};
    // A selection end past the text (one never placed) selects to its end.
    const unsigned lo = std::min(selector, caret);
    const unsigned hi = std::min(std::max(selector, caret), this->object_->GetNumChars());
    return widget_view::SelectionGeometry(service, lo, hi,
                                          [this](unsigned i) { return this->object_->GetCharQuad(i); });
  }
  unsigned Operations() const { return operations_; }

 protected:
  ~CaretTextView() {
    selection_.disconnect();
    undoRedo_.disconnect();
  }

  // A press in the text places the caret, or with Shift moves it, and starts
  // a drag that moves it further.
  void PressText(const SLPointF& point, unsigned flags) {
    selecting_ = true;
    if (flags & kBLInputFlagShift)
      this->object_->SetCaretAtPoint(point);
    else
      this->object_->SetSelAtPoint(point);
  }
  bool DragText(const SLPointF& point) {
    if (!selecting_) return false;
    this->object_->SetCaretAtPoint(point);
    SetPointerCursor(kBLCursorIBeam);
    this->Invalidate();
    return true;
  }
  void CopySelection() {
    if (this->object_->Selector() == this->object_->Caret()) return;
    widget_view::PutClipboardText(this->object_->GetSelectedText());
  }
  // The keystroke event over `text`, then the keystroke; false when refused.
  bool TypeText(std::wstring text) {
    if (!this->object_->OnModify(text, false)) return false;
    this->object_->Keystroke(text);
    return true;
  }
  bool DeleteText(bool backward) {
    std::wstring change;
    if (!this->object_->OnModify(change, false)) return false;
    this->object_->Delete(backward);
    return true;
  }

  bool selecting_ = false;

 private:
  void OnSelChanged(unsigned selector, unsigned caret) {
    this->Invalidate();
    BLTextCaretPosition position = widget_view::CaretPosition(*this->object_, this->object_->GetCharQuad(caret));
    position.page = this->GetPageIndex();
    CaretChanged(&position);
    if (selector != caret)
      operations_ |= kOpCopy | kOpPaste | kOpCut;
    else
      operations_ = (operations_ & ~(kOpCopy | kOpCut)) | kOpPaste;
    OperationsChanged(operations_);
  }
  void OnUndoRedoChanged(bool canUndo, bool canRedo) {
    operations_ = (operations_ & ~(kOpUndo | kOpRedo)) | (canUndo ? kOpUndo : 0) | (canRedo ? kOpRedo : 0);
    OperationsChanged(operations_);
  }

  unsigned operations_ = 0;
  boost::signals2::scoped_connection selection_, undoRedo_;
};

}  // namespace form_plugin
