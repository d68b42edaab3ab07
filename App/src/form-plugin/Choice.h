// Choosing in a choice field while it has the focus: the list box and the
// combo box, each an editing object over the widget of the model with its
// own undoable commands, and a view that turns input into choices, scrolls
// and draws what the page does not. The options, the text and the rows stay
// in the widget annotation of the model; only a commit reaches the field.
#pragma once

#include <boost/signals2.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "CaretTextObj.h"
#include "ScrollBar.h"
#include "TextField.h"
#include "WidgetObj.h"
#include "WidgetView.h"
#include "bl/BLDocumentView.h"
#include "bl/BLTextSelection.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderTarget.h"
#include "support-proxy/SL/Geometry.h"

namespace form_plugin {

// No option chosen, or a line that is none.
inline constexpr unsigned kNoOption = 0xFFFFFFFFu;
inline constexpr int kNoLine = -1;

// Field flags of choice fields.
inline constexpr uint32_t kFieldCombo = 0x20000;
inline constexpr uint32_t kFieldEdit = 0x40000;

// The choice widget's text, its chosen option (kNoOption for none), a new
// choice straight on the widget, and the option of a field's value.
std::wstring ChoiceWidgetText(_PDAnnotRec* widget);
unsigned ChoiceSelection(_PDAnnotRec* widget);
void SetChoiceSelection(_PDAnnotRec* widget, unsigned index);
unsigned MatchingOption(_AFPDFieldRec* field, const std::wstring& value);
// The option a step up or down from `chosen` reaches among `count`: from
// none, up reaches the last and down the first; kNoOption where the step
// leaves the options.
unsigned OptionBefore(unsigned count, unsigned chosen);
unsigned OptionAfter(unsigned count, unsigned chosen);

class ListBoxObj : public WidgetObj {
 public:
  using WidgetObj::WidgetObj;

  unsigned GetNumLines() const;
  unsigned GetNumVisibleLines() const;
  unsigned GetTopLine() const;
  // The option under the page point, kNoLine off every row.
  int HitTestLine(const SLPointF& point) const;
  unsigned GetSelection() const;
  void SetTopLine(unsigned line);
  bool DoesNeedScroll() const { return GetNumVisibleLines() < GetNumLines(); }

  // Each choice is one undoable command on the widget's own stack.
  void SetSelection(unsigned index) { DoSetSelection(index); }
  void DoSetSelection(unsigned index);
  void SelectPrev();
  void SelectNext();
  void SelectFirst();
  void SelectLast();

  bool OnModify(std::wstring& change, bool willCommit);
  // The chosen option's value into the field through the document's
  // undoable value command; false when the validate event refused it.
  bool CommitChanges();
  // Chooses again the option that matches the field's value.
  void CancelChanges();
};

// Swaps the widget's selection with the stored index, so Do, Undo and Redo
// are the same step.
class ListBoxSelChangeCommand : public WidgetCommand {
 public:
  ListBoxSelChangeCommand(ListBoxObj* owner, unsigned index) : owner_(owner), index_(index) {}
  void Do() override;
  void Redo() override { Do(); }
  void Undo() override { Do(); }

 private:
  ListBoxObj* owner_;
  unsigned index_;
};

class ListBoxView : public WidgetView<ListBoxObj> {
 public:
  ListBoxView(BLDocumentView* view, std::shared_ptr<ListBoxObj> object);
  ~ListBoxView();

  // The selected option, when a press in the rows is released.
  boost::signals2::signal<void(unsigned)> SelectionChanged;

  bool MouseDown(const SLPointI& point, unsigned flags);
  bool MouseUp(const SLPointI& point, unsigned flags);
  bool MouseMove(const SLPointI& point, unsigned flags);
  bool MouseWheel(const SLPointI& point, float delta);
  bool KeyDown(unsigned key, unsigned flags);
  void OnScroll(SBCode code, int position);
  void UpdateScroll();
  void Draw(unsigned page, GRenderTarget* target);
  // The drop-down list of a combo box: the list widget's appearance at its
  // rectangle, then the bar.
  void DrawAsComboDropdownList(unsigned page, GRenderTarget* target);
  void Undo();
  void Redo();

  ScrollBar* GetScrollBar() const { return scroll_.Bar(); }

 private:
  widget_view::LineScroll scroll_;
  bool listPressed_ = false;
};

class ComboBoxObj : public CaretTextObj<ComboBoxObj> {
 public:
  using CaretTextObj::CaretTextObj;

  std::wstring GetText() const;
  void SetText(const std::wstring& text);
  unsigned GetNumChars() const;
  bool IsEditable() const;
  SL::Quad GetCharQuad(unsigned position) const;

  void Keystroke(const std::wstring& text) { DoKeystroke(text); }
  void DoKeystroke(const std::wstring& text);

  unsigned GetNumOptions() const;
  unsigned GetSelection() const;
  // Chooses the option, then selects all of an editable combo box's text.
  void SetSelection(unsigned index);
  void DoSetSelection(unsigned index);
  void SelectPrev();
  void SelectNext();
  void SelectFirst();
  void SelectLast();

  bool OnModify(std::wstring& change, bool willCommit);
  // The widget's text into the field; false when an event refused it.
  bool CommitChanges();
  // The field's formatted value and its option shown again.
  void CancelChanges();

 private:
  friend class CaretTextObj<ComboBoxObj>;
  friend class CaretTextKeystrokeCommand<ComboBoxObj>;
  unsigned HitTest(const SLPointF& point) const;
  static void ModelKeystroke(_PDAnnotRec* widget, unsigned start, unsigned end, const std::wstring& text);
};

// Swaps the widget's chosen option with the stored index.
class ComboBoxSelChangeCommand : public WidgetCommand {
 public:
  ComboBoxSelChangeCommand(ComboBoxObj* object, unsigned index) : object_(object), index_(index) {}
  void Do() override;
  void Redo() override { Do(); }
  void Undo() override { Do(); }

 private:
  ComboBoxObj* object_;
  unsigned index_;
};

// The drop-down button at the right end of a combo box, as its text reads.
struct ComboButton {
  // The page-space rectangle of the button placed with inset d, before any
  // test of the widget's size.
  static SL::RectF Place(const SLRectF& rect, int32_t rotation, float inset);
  static bool HitTest(_PDAnnotRec* widget, const SL::PointF& point);
  // In page space; the caller's transformation maps it to the device. Safe
  // on the render threads: it keeps no state.
  static void Draw(_PDAnnotRec* widget, GRenderTarget* target, bool pressed);
};

class ComboBoxView : public CaretTextView<ComboBoxObj> {
 public:
  ComboBoxView(BLDocumentView* view, std::shared_ptr<ComboBoxObj> object);
  ~ComboBoxView();

  bool HitTest(unsigned page, const SLPointF& point) const;
  bool HitTestComboButton(const SLPointF& point) const;
  bool MouseDown(const SLPointI& point, unsigned flags);
  bool MouseUp(const SLPointI& point, unsigned flags);
  bool MouseMove(const SLPointI& point, unsigned flags);
  bool MouseWheel(const SLPointI& point, float delta);
  bool KeyDown(unsigned key, unsigned flags);
  bool CharReceived(wchar_t character);
  void Cut();
  void Copy();
  void Delete();
  void Paste();
  void Draw(unsigned page, GRenderTarget* target);
  void DrawSelection(GRenderTarget* target);
  void Undo();
  void Redo();

  // The drop-down list anew over a new list widget of the model.
  void UpdateDropdownList();
  bool IsDropdownOpen() const { return open_; }
  const std::shared_ptr<ListBoxView>& DropdownList() const { return list_; }

 private:
  void OnDropdownListSelectionChanged(unsigned index);

  std::shared_ptr<ListBoxView> list_;
  bool open_ = false;
  boost::signals2::scoped_connection dropdown_;
};

}  // namespace form_plugin
