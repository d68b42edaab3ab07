// Text and choice widgets through the forms table: the editable text of a
// widget (keystrokes, hits, character quads, lines and scrolling) and what
// choice widgets add (options, the selected and first visible one, the
// drop-down list of a combo box). Keystrokes and texts set here change what
// the widget shows, never the field's value.
#include <algorithm>
#include <string>

#include "content/Phrase.h"
#include "content/TextObject.h"
#include "forms/FieldKinds.h"
#include "forms/FormField.h"
#include "forms/WidgetAnnotation.h"
#include "forms/WidgetKinds.h"
#include "hft/AnnotSupport.h"
#include "hft/Functions.h"
#include "hft/WidgetScroll.h"
#include "resources/Color.h"

using namespace DazedIver::annots;

namespace {

constexpr int32_t kNoSelection = -1;
// The drop-down list's own border.
constexpr float kDropDownBorderWidth = 1.0f;
constexpr float kBlack = 0.0f;
constexpr float kWhite = 1.0f;

// Runs f(widget, reach) for a widget of type T whose parent field is of
// the kind: 0x2000A for any other annotation or field.
template <class T, class F>
int32_t WithEditWidget(const char* what, _PDAnnotRec* handle, Core::FormField::FieldType kind, F f) {
  return WithAnnot(what, handle, [&](const Reach& r) -> int32_t {
    auto* widget = dynamic_cast<T*>(&r.annotation);
    if (!widget || r.annotation.GetType() != Core::Annotation::Widget) return PDResultWrongKind;
    const auto parent = widget->GetParent();
    if (!parent || parent->GetType() != kind) return PDResultWrongKind;
    return f(*widget, r);
  });
}

template <class F>
int32_t WithText(const char* what, _PDAnnotRec* handle, F f) {
  return WithEditWidget<Core::TextWidgetAnnotation>(what, handle, Core::FormField::Text, f);
}

template <class F>
int32_t WithChoice(const char* what, _PDAnnotRec* handle, F f) {
  return WithEditWidget<Core::ChoiceWidgetAnnotation>(what, handle, Core::FormField::Choice, f);
}

// The layout questions are answered on a laid-out widget, its text laid
// out again when it changed since (a combo box's new text waits for that).
template <class W>
W& Built(W& widget) {
  if (widget.NeedRebuild()) widget.Rebuild();
  widget.Update();
  return widget;
}

// A combo box's edit text is laid out once the widget has been built; a
// list box lays out rows only.
void BuildText(Core::TextWidgetAnnotation& w) { Built(w); }
void BuildText(Core::ChoiceWidgetAnnotation& w) {
  if (!w.HasTextObject() && w.IsComboBox()) w.Rebuild();
}

// Deletes from start to end (a reversed range, or one past the end, to the
// end of the text), then types the text at start as far as the maximum
// length lets it, and lays the text out again.
template <class W>
void Keystroke(W& w, int32_t start, int32_t end, const std::wstring& typed) {
  BuildText(w);
  const unsigned length = w.GetSymbolsCount();
  const unsigned from = unsigned(start);
  if (from < length) {
    const unsigned count = std::min(unsigned(end) - from, length - from);
    w.DeleteSymbols(from, int(count));
  }
  if (!typed.empty()) w.InsertSymbols(from, typed);
  w.Update();
}

int32_t TextOut(const std::wstring& text, wchar_t* buffer, uint32_t capacity, uint32_t* size) {
  *size = uint32_t(text.size());
  if (capacity < text.size()) return PDResultBufferTooSmall;
  std::copy(text.begin(), text.end(), buffer);
  return PDResultOK;
}

bool BadText(const wchar_t* text, uint32_t length) { return !text && length != 0; }
bool BadBuffer(const wchar_t* buffer, uint32_t capacity, const uint32_t* size) {
  return !size || (!buffer && capacity != 0);
}

float LineSpacing(Core::VariableText& text, const Core::WidgetAnnotation& w) {
  const auto object = text.GetInternal();
  if (object && !object->m_Phrases.empty() && object->m_Phrases.front())
    return object->m_Phrases.front()->m_TextParams.font.GetSize();
  // Nothing laid out: the size the default appearance names.
  return w.GetTextParams().font.GetSize();
}

// Changes the widget's text by the kind's own operation; the document is
// modified only when the text did change.
template <class W>
int32_t SetWidgetText(W& w, const Reach& r, const wchar_t* text, uint32_t length) {
  const std::wstring before = w.GetText();
  w.SetText(text ? std::wstring(text, length) : std::wstring());
  if (w.GetText() != before) r.doc->modified = true;
  return PDResultOK;
}

}  // namespace

// ------------------------------------------------------------ text widgets

extern "C" int32_t PDTextWidgetAnnotSetTopLine(_PDAnnotRec* handle, int32_t line) {
  return WithText("PDTextWidgetAnnotSetTopLine", handle, [&](Core::TextWidgetAnnotation& w, const Reach&) {
    Built(w);
    // A line that is not there is ignored.
    if (line >= 0 && unsigned(line) < w.GetLinesCount()) w.SetTopLine(unsigned(line));
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDTextWidgetAnnotGetTopLine(_PDAnnotRec* handle, int32_t* line) {
  if (!line) return PDResultInvalidArgument;
  return WithText("PDTextWidgetAnnotGetTopLine", handle, [&](Core::TextWidgetAnnotation& w, const Reach&) {
    *line = int32_t(Built(w).GetTopLine());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDTextWidgetAnnotKeystroke(_PDAnnotRec* handle, int32_t start, int32_t end, const wchar_t* text,
                                              uint32_t length) {
  if (BadText(text, length)) return PDResultInvalidArgument;
  return WithText("PDTextWidgetAnnotKeystroke", handle, [&](Core::TextWidgetAnnotation& w, const Reach&) {
    Keystroke(w, start, end, text ? std::wstring(text, length) : std::wstring());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDTextWidgetAnnotHitTestChar(_PDAnnotRec* handle, const SLPointF* point, int32_t* index) {
  if (!point || !index) return PDResultInvalidArgument;
  return WithText("PDTextWidgetAnnotHitTestChar", handle, [&](Core::TextWidgetAnnotation& w, const Reach&) {
    *index = int32_t(Built(w).GetSymbolAtPoint(Math::Point(point->x, point->y)));
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDTextWidgetAnnotSetText(_PDAnnotRec* handle, const wchar_t* text, uint32_t length) {
  if (BadText(text, length)) return PDResultInvalidArgument;
  return WithText("PDTextWidgetAnnotSetText", handle, [&](Core::TextWidgetAnnotation& w, const Reach& r) {
    return SetWidgetText(w, r, text, length);
  });
}

extern "C" int32_t PDTextWidgetAnnotGetText(_PDAnnotRec* handle, wchar_t* buffer, uint32_t capacity,
                                            uint32_t* size) {
  if (BadBuffer(buffer, capacity, size)) return PDResultInvalidArgument;
  return WithText("PDTextWidgetAnnotGetText", handle, [&](Core::TextWidgetAnnotation& w, const Reach&) {
    return TextOut(w.GetText(), buffer, capacity, size);
  });
}

extern "C" int32_t PDTextWidgetAnnotGetCharQuad(_PDAnnotRec* handle, int32_t index, SLQuad* quad) {
  if (!quad) return PDResultInvalidArgument;
  return WithText("PDTextWidgetAnnotGetCharQuad", handle, [&](Core::TextWidgetAnnotation& w, const Reach&) {
    *quad = Math::ToSL(Built(w).GetCharQuad(unsigned(index)));
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDTextWidgetAnnotGetNumVisibleLines(_PDAnnotRec* handle, int32_t* count) {
  if (!count) return PDResultInvalidArgument;
  return WithText("PDTextWidgetAnnotGetNumVisibleLines", handle, [&](Core::TextWidgetAnnotation& w, const Reach&) {
    *count = int32_t(std::min<unsigned>(Built(w).GetMaxLinesCount(), INT32_MAX));
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDTextWidgetAnnotGetNumLines(_PDAnnotRec* handle, int32_t* count) {
  if (!count) return PDResultInvalidArgument;
  return WithText("PDTextWidgetAnnotGetNumLines", handle, [&](Core::TextWidgetAnnotation& w, const Reach&) {
    *count = int32_t(Built(w).GetLinesCount());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDTextWidgetAnnotGetLineSpacing(_PDAnnotRec* handle, float* spacing) {
  if (!spacing) return PDResultInvalidArgument;
  return WithText("PDTextWidgetAnnotGetLineSpacing", handle, [&](Core::TextWidgetAnnotation& w, const Reach&) {
    *spacing = LineSpacing(Built(w), w);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDTextWidgetAnnotGetFirstCharOnLine(_PDAnnotRec* handle, int32_t line, int32_t* index) {
  if (!index) return PDResultInvalidArgument;
  return WithText("PDTextWidgetAnnotGetFirstCharOnLine", handle, [&](Core::TextWidgetAnnotation& w, const Reach&) {
    *index = int32_t(Built(w).GetFirstSymbol(unsigned(line)));
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDTextWidgetAnnotGetLineWithChar(_PDAnnotRec* handle, int32_t index, int32_t* line) {
  if (!line) return PDResultInvalidArgument;
  return WithText("PDTextWidgetAnnotGetLineWithChar", handle, [&](Core::TextWidgetAnnotation& w, const Reach&) {
    *line = int32_t(Built(w).GetLineWithSymbol(unsigned(index)));
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDTextWidgetAnnotSetMaxLength(_PDAnnotRec* handle, uint32_t length) {
  return WithText("PDTextWidgetAnnotSetMaxLength", handle, [&](Core::TextWidgetAnnotation& w, const Reach& r) {
    w.SetMaxLen(length);
    w.Update();
    if (const auto field = w.GetParent()) field->SetChanged(true);
    r.Edited();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDTextWidgetAnnotGetMaxLength(_PDAnnotRec* handle, uint32_t* length) {
  if (!length) return PDResultInvalidArgument;
  return WithText("PDTextWidgetAnnotGetMaxLength", handle, [&](Core::TextWidgetAnnotation& w, const Reach&) {
    // No limit reads as 0, the value that sets none.
    const unsigned n = w.GetMaxLen();
    *length = n == Core::VariableText::kNoLimit ? 0 : n;
    return int32_t(PDResultOK);
  });
}

// ------------------------------------------------------------ choice widgets

extern "C" int32_t PDChoiceWidgetAnnotSetTopLine(_PDAnnotRec* handle, int32_t index) {
  return WithChoice("PDChoiceWidgetAnnotSetTopLine", handle, [&](Core::ChoiceWidgetAnnotation& w, const Reach&) {
    Built(w);
    // An option that is not there is ignored; the list is rebuilt only
    // when the first visible option changes.
    if (index >= 0 && static_cast<unsigned long>(index) < w.GetOptionsCount()) w.SetTopIndex(index);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDChoiceWidgetAnnotGetTopLine(_PDAnnotRec* handle, int32_t* index) {
  if (!index) return PDResultInvalidArgument;
  return WithChoice("PDChoiceWidgetAnnotGetTopLine", handle, [&](Core::ChoiceWidgetAnnotation& w, const Reach&) {
    *index = Built(w).GetTopIndex();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDChoiceWidgetAnnotKeystroke(_PDAnnotRec* handle, int32_t start, int32_t end,
                                                const wchar_t* text, uint32_t length) {
  if (BadText(text, length)) return PDResultInvalidArgument;
  return WithChoice("PDChoiceWidgetAnnotKeystroke", handle, [&](Core::ChoiceWidgetAnnotation& w, const Reach&) {
    Keystroke(w, start, end, text ? std::wstring(text, length) : std::wstring());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDChoiceWidgetAnnotHitTestChar(_PDAnnotRec* handle, const SLPointF* point, int32_t* index) {
  if (!point || !index) return PDResultInvalidArgument;
  return WithChoice("PDChoiceWidgetAnnotHitTestChar", handle, [&](Core::ChoiceWidgetAnnotation& w, const Reach&) {
    *index = int32_t(Built(w).GetSymbolAtPoint(Math::Point(point->x, point->y)));
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDChoiceWidgetAnnotSetText(_PDAnnotRec* handle, const wchar_t* text, uint32_t length) {
  if (BadText(text, length)) return PDResultInvalidArgument;
  return WithChoice("PDChoiceWidgetAnnotSetText", handle, [&](Core::ChoiceWidgetAnnotation& w, const Reach& r) {
    return SetWidgetText(w, r, text, length);
  });
}

extern "C" int32_t PDChoiceWidgetAnnotGetText(_PDAnnotRec* handle, wchar_t* buffer, uint32_t capacity,
                                              uint32_t* size) {
  if (BadBuffer(buffer, capacity, size)) return PDResultInvalidArgument;
  return WithChoice("PDChoiceWidgetAnnotGetText", handle, [&](Core::ChoiceWidgetAnnotation& w, const Reach&) {
    return TextOut(w.GetText(), buffer, capacity, size);
  });
}

extern "C" int32_t PDChoiceWidgetAnnotGetCharQuad(_PDAnnotRec* handle, int32_t index, SLQuad* quad) {
  if (!quad) return PDResultInvalidArgument;
  return WithChoice("PDChoiceWidgetAnnotGetCharQuad", handle, [&](Core::ChoiceWidgetAnnotation& w, const Reach&) {
    *quad = Math::ToSL(Built(w).GetCharQuad(unsigned(index)));
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDChoiceWidgetAnnotGetNumVisibleLines(_PDAnnotRec* handle, int32_t* count) {
  if (!count) return PDResultInvalidArgument;
  return WithChoice("PDChoiceWidgetAnnotGetNumVisibleLines", handle,
                    [&](Core::ChoiceWidgetAnnotation& w, const Reach&) {
                      *count = Built(w).GetVisibleCount();
                      return int32_t(PDResultOK);
                    });
}

extern "C" int32_t PDChoiceWidgetAnnotGetNumLines(_PDAnnotRec* handle, int32_t* count) {
  if (!count) return PDResultInvalidArgument;
  return WithChoice("PDChoiceWidgetAnnotGetNumLines", handle, [&](Core::ChoiceWidgetAnnotation& w, const Reach&) {
    *count = int32_t(Built(w).GetOptionsCount());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDChoiceWidgetAnnotGetLineSpacing(_PDAnnotRec* handle, float* spacing) {
  if (!spacing) return PDResultInvalidArgument;
  return WithChoice("PDChoiceWidgetAnnotGetLineSpacing", handle, [&](Core::ChoiceWidgetAnnotation& w, const Reach&) {
    Built(w);
    // A list box's rows are its laid-out text; a combo box's, its edit text.
    const auto& rows = w.GetOptions();
    if (rows && !rows->m_Phrases.empty() && rows->m_Phrases.front())
      *spacing = rows->m_Phrases.front()->m_TextParams.font.GetSize();
    else
      *spacing = LineSpacing(w, w);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDChoiceWidgetAnnotGetNumOptions(_PDAnnotRec* handle, int32_t* count) {
  if (!count) return PDResultInvalidArgument;
  return WithChoice("PDChoiceWidgetAnnotGetNumOptions", handle, [&](Core::ChoiceWidgetAnnotation& w, const Reach&) {
    *count = int32_t(Built(w).GetOptionsCount());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDChoiceWidgetAnnotHitTestOption(_PDAnnotRec* handle, const SLPointF* point, int32_t* index) {
  if (!point || !index) return PDResultInvalidArgument;
  return WithChoice("PDChoiceWidgetAnnotHitTestOption", handle,
                    [&](Core::ChoiceWidgetAnnotation& w, const Reach&) -> int32_t {
                      const int row = Built(w).GetOptionAtPoint(Math::Point(point->x, point->y));
                      if (row < 0) return PDResultNotFound;
                      *index = row;
                      return PDResultOK;
                    });
}

extern "C" int32_t PDChoiceWidgetAnnotSetSelection(_PDAnnotRec* handle, int32_t index) {
  return WithChoice("PDChoiceWidgetAnnotSetSelection", handle,
                    [&](Core::ChoiceWidgetAnnotation& w, const Reach& r) -> int32_t {
                      if (index < 0 || static_cast<unsigned long>(index) >= w.GetOptionsCount())
                        return PDResultIndexOutOfRange;
                      w.SetSel(index);
                      r.Edited();
                      return PDResultOK;
                    });
}

extern "C" int32_t PDChoiceWidgetAnnotGetSelection(_PDAnnotRec* handle, int32_t* index) {
  if (!index) return PDResultInvalidArgument;
  return WithChoice("PDChoiceWidgetAnnotGetSelection", handle, [&](Core::ChoiceWidgetAnnotation& w, const Reach&) {
    const int selection = w.GetSelection();
    *index = selection < 0 ? kNoSelection : selection;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDChoiceWidgetAnnotCreateComboDropdownList(_PDAnnotRec* handle, _PDAnnotRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithChoice("PDChoiceWidgetAnnotCreateComboDropdownList", handle,
                    [&](Core::ChoiceWidgetAnnotation& w, const Reach& r) -> int32_t {
                      const auto field = w.GetParent();
                      if (!(field->GetFlags() & Core::FormField::kCombo)) return PDResultWrongKind;
                      // Opening the list changes nothing a save writes: the
                      // field keeps the mark it had.
                      const bool fieldChanged = field->IsChanged();
                      auto list = std::make_shared<Core::ChoiceWidgetAnnotation>(w, true);
                      Math::Rectangle rect = w.GetRect();
                      rect.Normalize();
                      const int turn = w.GetRotate();
                      Math::Matrix m;
                      m.Rotate(-float(turn), rect.LeftBottom(), true);
                      const Math::Matrix back = m.GetInverse();
                      Math::Rectangle u = rect;
                      m.Apply(u);
                      u.Normalize();
                      list->SetBorderWidth(kDropDownBorderWidth);
                      const auto border = w.GetBorderColor();
                      list->SetBorderColor(border ? border : Core::Color::CreateGray(kBlack));
                      float t = list->GetBorderWidth() + 1;
                      const int style = list->GetBorderStyle();
                      if (style == Core::Beveled || style == Core::EBorderStyle::Inset) t += 1;
                      // From the combo box's lower edge downwards.
                      Math::Rectangle strip(u.Left(), u.Bottom() - 2 * t, u.Right(), u.Bottom());
                      back.Apply(strip);
                      strip.Normalize();
                      list->SetRotate(turn);
                      list->SetRect(strip);
                      if (const auto font = w.GetTextParams().font.GetFontResource()) list->SetFont(font);
                      if (!w.GetBackgroundColor()) list->SetBackgroundColor(Core::Color::CreateGray(kWhite));
                      list->Rebuild();
                      field->SetChanged(fieldChanged);
                      *out = new _PDAnnotRec(std::move(list), r.handle->life);
                      return PDResultOK;
                    });
}

// ------------------------------------------------------------ scrolling

namespace DazedIver::widgets {

int32_t PDTextWidgetAnnotDoesNeedScroll(_PDAnnotRec* handle, uint8_t* out) {
  if (!out) return PDResultInvalidArgument;
  return WithText("PDTextWidgetAnnotDoesNeedScroll", handle, [&](Core::TextWidgetAnnotation& w, const Reach&) {
    *out = Built(w).HasScroll() ? 1 : 0;
    return int32_t(PDResultOK);
  });
}

int32_t PDChoiceWidgetAnnotDoesNeedScroll(_PDAnnotRec* handle, uint8_t* out) {
  if (!out) return PDResultInvalidArgument;
  return WithChoice("PDChoiceWidgetAnnotDoesNeedScroll", handle, [&](Core::ChoiceWidgetAnnotation& w, const Reach&) {
    *out = Built(w).HasListScroll() ? 1 : 0;
    return int32_t(PDResultOK);
  });
}

}  // namespace DazedIver::widgets
