/*
 * Edits a field's text inside its widget annotation and moves the caret through it. The text is
 * not cached here: reads ask the widget, and the selection is the pair selector_ and caret_. An
 * edit leaves as a CaretTextKeystrokeCommand holding that pair and the new text. Up, Down, Home
 * and End work out a character position from the widget's line layout and pass it to
 * SetCaretPosition, which scrolls if needed and signals the change. CommitChanges and
 * CancelChanges both bring the formatted value back when nothing was edited or the edit is
 * dropped.
 */
#include <algorithm>

#include "FieldEvents.h"
#include "FormFieldSetValueCommand.h"
#include "ScriptSupport.h"
#include "TextField.h"
#include "WidgetAnnotHandler.h"

namespace form_plugin {

namespace {

std::wstring WidgetText(_PDAnnotRec* widget) {
  if (!widget) return {};
  return ReadModelText(
      [&](wchar_t* b, uint32_t n, uint32_t* got) { return ZUVI_FORMS(PDTextWidgetAnnotGetText)(widget, b, n, got); });
}

void ShowText(_PDAnnotRec* widget, const std::wstring& text) {
  if (widget) ZUVI_FORMS(PDTextWidgetAnnotSetText)(widget, text.c_str(), static_cast<uint32_t>(text.size()));
}

// Without a widget the count is 0. A negative count also becomes 0, because -1 cast to unsigned
// would be 4294967295 and upset the line comparisons below.
unsigned ReadCount(int32_t (*get)(_PDAnnotRec*, int32_t*), _PDAnnotRec* widget) {
  int32_t value = 0;
  if (widget) get(widget, &value);
  return value < 0 ? 0u : static_cast<unsigned>(value);
}

}  // namespace

// Shows the value as stored, without OnFormat, so that editing starts from the raw text.
// CommitChanges relies on this: it compares the widget's text with the stored value to see whether
// anything was edited.
TextFieldObj::TextFieldObj(const Document& document, uint32_t pageIndex, const Widget& widget)
    : CaretTextObj(document, pageIndex, widget) {
  const FieldW field = FieldOf(GetWidget().get());
  ShowText(GetWidget().get(), FieldValue(field.get()));
}

std::wstring TextFieldObj::GetText() const { return WidgetText(GetWidget().get()); }

void TextFieldObj::SetText(const std::wstring& text) { ShowText(GetWidget().get(), text); }

unsigned TextFieldObj::GetNumChars() const {
  uint32_t length = 0;
  // A null buffer of size 0 asks for the length alone, so no text is copied.
  if (GetWidget()) ZUVI_FORMS(PDTextWidgetAnnotGetText)(GetWidget().get(), nullptr, 0, &length);
  return length;
}

// The temporary field handle lives until the end of the full expression, so the raw pointer stays
// valid while FieldFlags reads it.
bool TextFieldObj::IsMultiline() const { return FieldFlags(FieldOf(GetWidget().get()).get()) & kFieldMultiline; }

bool TextFieldObj::IsComb() const { return FieldFlags(FieldOf(GetWidget().get()).get()) & kFieldComb; }

// Five lines in a field that shows five need no scrolling; a sixth does.
bool TextFieldObj::DoesNeedScroll() const { return GetNumVisibleLines() < GetNumLines() && !IsComb(); }

unsigned TextFieldObj::GetNumLines() const {
  return ReadCount(ZUVI_FORMS(PDTextWidgetAnnotGetNumLines), GetWidget().get());
}

unsigned TextFieldObj::GetNumVisibleLines() const {
  return ReadCount(ZUVI_FORMS(PDTextWidgetAnnotGetNumVisibleLines), GetWidget().get());
}

unsigned TextFieldObj::GetTopLine() const {
  return ReadCount(ZUVI_FORMS(PDTextWidgetAnnotGetTopLine), GetWidget().get());
}

unsigned TextFieldObj::GetLineWithChar(unsigned position) const {
  int32_t line = 0;
  if (GetWidget()) ZUVI_FORMS(PDTextWidgetAnnotGetLineWithChar)(GetWidget().get(), static_cast<int32_t>(position), &line);
  return line < 0 ? 0u : static_cast<unsigned>(line);
}

unsigned TextFieldObj::GetFirstCharOnLine(unsigned line) const {
  int32_t position = 0;
  if (GetWidget())
    ZUVI_FORMS(PDTextWidgetAnnotGetFirstCharOnLine)(GetWidget().get(), static_cast<int32_t>(line), &position);
  return position < 0 ? 0u : static_cast<unsigned>(position);
}

unsigned TextFieldObj::GetLastCharOnLine(unsigned line) const {
  const unsigned lines = GetNumLines();
  // The last line has no following line to measure from, so its end is the end of the text. This
  // also covers an empty layout and a line past the end.
  if (lines == 0 || line + 1 >= lines) return GetNumChars();
  const unsigned next = GetFirstCharOnLine(line + 1);
  return next == 0 ? 0 : next - 1;
}

void TextFieldObj::SetTopLine(unsigned line) {
  if (GetWidget()) ZUVI_FORMS(PDTextWidgetAnnotSetTopLine)(GetWidget().get(), static_cast<int32_t>(line));
  // The view's scroll bar follows this signal, so scrolling by caret moves it as well. The
  // selection is signalled too, although its positions are unchanged, because scrolling shifts
  // where it appears.
  TopLineChanged(line);
  SelectionChanged(selector_, caret_);
}

SL::Quad TextFieldObj::GetCharQuad(unsigned position) const {
  SLQuad quad{};
  if (GetWidget()) ZUVI_FORMS(PDTextWidgetAnnotGetCharQuad)(GetWidget().get(), static_cast<int32_t>(position), &quad);
  return SL::Quad(quad);
}

void TextFieldObj::SetCaretPosition(unsigned position) {
  if (position == caret_) return;
  caret_ = position;
  const unsigned line = GetLineWithChar(position);
  const unsigned visible = GetNumVisibleLines();
  const unsigned top = GetTopLine();
  // The caret's line stays among the visible ones: the lines shown are top
  // to top + visible - 1, so one on line top + visible already scrolls.
  if (line < top)
    SetTopLine(line);
  else if (visible > 0 && line >= top + visible)
    SetTopLine(line + 1 - visible);
  SelectionChanged(selector_, caret_);
}

unsigned TextFieldObj::HitTest(const SLPointF& point) const {
  int32_t index = 0;
  if (GetWidget()) ZUVI_FORMS(PDTextWidgetAnnotHitTestChar)(GetWidget().get(), &point, &index);
  return index < 0 ? 0u : static_cast<unsigned>(index);
}

void TextFieldObj::GoToHome(bool extend) {
  // A comb field is treated as one line, so Home goes to the start of the whole text.
  if (IsComb()) return GoToFirst(extend);
  SetCaretPosition(GetFirstCharOnLine(GetLineWithChar(caret_)));
  Collapse(extend);
}

void TextFieldObj::GoToEnd(bool extend) {
  if (IsComb()) return GoToLast(extend);
  SetCaretPosition(GetLastCharOnLine(GetLineWithChar(caret_)));
  Collapse(extend);
}

void TextFieldObj::GoUp(bool extend) {
  const unsigned line = GetLineWithChar(caret_);
  const unsigned up = line - 1;  // wraps on the first line, which has no line above
  // Scrolling comes before the quad is read, so the quad and the hit test below see the same
  // layout.
  if (up < GetTopLine()) SetTopLine(up);
  if (up >= GetNumLines()) return;
  const SL::Quad quad = GetCharQuad(caret_);
  float spacing = 0;
  ZUVI_FORMS(PDTextWidgetAnnotGetLineSpacing)(GetWidget().get(), &spacing);
  // Page y grows upwards, so the line above is found by adding the spacing: from a corner at y 500
  // with spacing 12, the probe is at 512. Keeping x holds the caret near its column.
  SetCaretPosition(HitTest(SLPointF{quad.p3.x, quad.p3.y + spacing}));
  Collapse(extend);
}

void TextFieldObj::GoDown(bool extend) {
  const unsigned line = GetLineWithChar(caret_);
  const unsigned top = GetTopLine();
  if (line + 1 == top + GetNumVisibleLines()) SetTopLine(top + 1);
  // Stops on the last line, and also without a widget, since the line count is then 0.
  if (line + 1 >= GetNumLines()) return;
  const SL::Quad quad = GetCharQuad(caret_);
  float spacing = 0;
  ZUVI_FORMS(PDTextWidgetAnnotGetLineSpacing)(GetWidget().get(), &spacing);
  SetCaretPosition(HitTest(SLPointF{quad.p3.x, quad.p3.y - spacing}));
  Collapse(extend);
}

void TextFieldObj::DoKeystroke(const std::wstring& text) {
  // The command takes the range as it is now, before the edit moves the caret.
  DoCommand(std::make_shared<CaretTextKeystrokeCommand<TextFieldObj>>(this, selector_, caret_, text));
}

bool TextFieldObj::OnModify(std::wstring& change, bool willCommit) {
  const FieldW field = FieldOf(GetWidget().get());
  return FieldTriggerEvents::OnModify(GetDocument(), FormFieldHandle(field.get(), false), GetText(), change, selector_,
                                      caret_, willCommit);
}

bool TextFieldObj::CommitChanges() {
  if (IsDocumentClosing()) return false;
  std::wstring text = GetText();
  const FieldW field = FieldOf(GetWidget().get());
  std::wstring value = FieldValue(field.get());
  // An unedited text raises no keystroke event and makes no undo step; the widget just goes back
  // from raw to formatted text.
  if (value == text) {
    OnFormat(value);
    ShowText(GetWidget().get(), value);
    return true;
  }
  std::wstring change;
  // At commit nothing is being typed, so the change starts empty and the flag tells the event that
  // this is the final check.
  if (!OnModify(change, true)) return false;
  return ValidateAndSetValue(std::move(text));
}

void TextFieldObj::CancelChanges() {
  const FieldW field = FieldOf(GetWidget().get());
  if (!GetWidget() || !field) return;
  std::wstring value = FieldValue(field.get());
  OnFormat(value);
  ShowText(GetWidget().get(), value);
}

// Static, so it works from the widget and range alone. The widget is passed on unchecked; having
// one is the caller's part.
void TextFieldObj::ModelKeystroke(_PDAnnotRec* widget, unsigned start, unsigned end, const std::wstring& text) {
  ZUVI_FORMS(PDTextWidgetAnnotKeystroke)(widget, static_cast<int32_t>(start), static_cast<int32_t>(end), text.c_str(),
                                         static_cast<uint32_t>(text.size()));
}

}  // namespace form_plugin
