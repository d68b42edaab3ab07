// Editing a text field while it has the keyboard focus: the editing object
// over the widget's variable text, its keystroke command, and the view that
// turns pointer, key, character and clipboard input into edits and draws the
// selection. The text itself stays in the widget annotation of the model;
// only a commit reaches the field's value.
#pragma once

#include <boost/signals2.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "CaretTextObj.h"
#include "ScriptSupport.h"
#include "ScrollBar.h"
#include "WidgetObj.h"
#include "WidgetView.h"
#include "bl/BLDocumentView.h"
#include "bl/BLTextSelection.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderTarget.h"
#include "support-proxy/SL/Geometry.h"

namespace form_plugin {

// Field flags of text fields.
inline constexpr uint32_t kFieldMultiline = 0x1000;
inline constexpr uint32_t kFieldComb = 0x1000000;

class TextFieldObj : public CaretTextObj<TextFieldObj> {
 public:
  // Loads the field's committed value into the widget.
  TextFieldObj(const Document& document, uint32_t pageIndex, const Widget& widget);

  boost::signals2::signal<void(unsigned)> TopLineChanged;

  std::wstring GetText() const;
  void SetText(const std::wstring& text);
  unsigned GetNumChars() const;
  bool IsMultiline() const;
  bool IsComb() const;
  bool DoesNeedScroll() const;
  unsigned GetNumLines() const;
  unsigned GetNumVisibleLines() const;
  unsigned GetTopLine() const;
  unsigned GetLineWithChar(unsigned position) const;
  unsigned GetFirstCharOnLine(unsigned line) const;
  unsigned GetLastCharOnLine(unsigned line) const;
  void SetTopLine(unsigned line);
  SL::Quad GetCharQuad(unsigned position) const;

  // Keeps the caret's line among the visible ones.
  void SetCaretPosition(unsigned position);

  void GoUp(bool extend);
  void GoDown(bool extend);
  void GoToHome(bool extend);
  void GoToEnd(bool extend);

  // Replaces the selection by `text` through one undoable command.
  void Keystroke(const std::wstring& text) { DoKeystroke(text); }
  void DoKeystroke(const std::wstring& text);

  // The field's keystroke event over the whole text before the edit; false
  // refuses it. `change` comes back as the script left it.
  bool OnModify(std::wstring& change, bool willCommit);
  // Puts the edited text into the field through the document's undoable
  // value command; false when an event refused it.
  bool CommitChanges();
  // Shows the field's formatted value again.
  void CancelChanges();

 private:
  friend class CaretTextObj<TextFieldObj>;
  friend class CaretTextKeystrokeCommand<TextFieldObj>;
  unsigned HitTest(const SLPointF& point) const;
  static void ModelKeystroke(_PDAnnotRec* widget, unsigned start, unsigned end, const std::wstring& text);
};

class TextFieldView : public CaretTextView<TextFieldObj> {
 public:
  TextFieldView(BLDocumentView* view, std::shared_ptr<TextFieldObj> object);
  ~TextFieldView();

  bool MouseDown(const SLPointI& point, unsigned flags);
  bool MouseUp(const SLPointI& point, unsigned flags);
  bool MouseMove(const SLPointI& point, unsigned flags);
  bool MouseWheel(const SLPointI& point, float delta);
  bool KeyDown(unsigned key, unsigned flags);
  bool CharReceived(wchar_t character);
  void Cut();
  void Copy() { CopySelection(); }
  void Delete();
  void Paste();
  void Draw(unsigned page, GRenderTarget* target);
  void Undo();
  void Redo();

  bool IsMultiline() const { return object_->IsMultiline(); }
  // Shows the scroll bar while the text needs one, with the text's lines as
  // its range, and drops it once the text fits.
  void UpdateScroll();
  // The scroll bar's requests, and the ones the wheel makes.
  void OnScroll(SBCode code, int position);
  ScrollBar* GetScrollBar() const { return scroll_.Bar(); }

 private:
  widget_view::LineScroll scroll_;
  boost::signals2::scoped_connection topLine_;
};

}  // namespace form_plugin
