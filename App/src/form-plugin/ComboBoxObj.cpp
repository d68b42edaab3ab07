#include <algorithm>

#include "Choice.h"
#include "FieldEvents.h"
#include "FormFieldSetValueCommand.h"
#include "WidgetAnnotHandler.h"

namespace form_plugin {

namespace {

uint32_t SetValueAtom() {
  static const uint32_t atom = AtomOf("FormField.SetValue");
  return atom;
}

void ShowChoiceText(_PDAnnotRec* widget, const std::wstring& text) {
  if (widget) ZUVI_FORMS(PDChoiceWidgetAnnotSetText)(widget, text.c_str(), static_cast<uint32_t>(text.size()));
}

}  // namespace

std::wstring ComboBoxObj::GetText() const { return ChoiceWidgetText(GetWidget().get()); }

void ComboBoxObj::SetText(const std::wstring& text) { ShowChoiceText(GetWidget().get(), text); }

unsigned ComboBoxObj::GetNumChars() const {
  uint32_t length = 0;
  if (GetWidget()) ZUVI_FORMS(PDChoiceWidgetAnnotGetText)(GetWidget().get(), nullptr, 0, &length);
  return length;
}

bool ComboBoxObj::IsEditable() const { return FieldFlags(FieldOf(GetWidget().get()).get()) & kFieldEdit; }

SL::Quad ComboBoxObj::GetCharQuad(unsigned position) const {
  SLQuad quad{};
  if (GetWidget()) ZUVI_FORMS(PDChoiceWidgetAnnotGetCharQuad)(GetWidget().get(), static_cast<int32_t>(position), &quad);
  return SL::Quad(quad);
}

void ComboBoxObj::SelectAll() {
  SetSelectorPosition(0);
  SetCaretPosition(GetNumChars());
}

void ComboBoxObj::SetSelectorPosition(unsigned position) {
  if (selector_ == position) return;
  selector_ = position;
  SelectionChanged(selector_, caret_);
}

void ComboBoxObj::SetCaretPosition(unsigned position) {
  if (caret_ == position) return;
  caret_ = position;
  SelectionChanged(selector_, caret_);
}

unsigned ComboBoxObj::HitTest(const SLPointF& point) const {
  int32_t index = 0;
  if (!GetWidget() || ZUVI_FORMS(PDChoiceWidgetAnnotHitTestChar)(GetWidget().get(), &point, &index) != SOResult::kOk)
    return 0;
  return index < 0 ? 0u : static_cast<unsigned>(index);
}

void ComboBoxObj::SetSelAtPoint(const SLPointF& point) {
  const unsigned at = HitTest(point);
  SetSelectorPosition(at);
  SetCaretPosition(at);
}

void ComboBoxObj::SetSelectorAtPoint(const SLPointF& point) { SetSelectorPosition(HitTest(point)); }

void ComboBoxObj::SetCaretAtPoint(const SLPointF& point) { SetCaretPosition(HitTest(point)); }

std::wstring ComboBoxObj::GetSelectedText() const {
  if (selector_ == caret_) return {};
  const std::wstring text = GetText();
  const std::size_t lo = std::min<std::size_t>(std::min(selector_, caret_), text.size());
  const std::size_t hi = std::min<std::size_t>(std::max(selector_, caret_), text.size());
  return text.substr(lo, hi - lo);
}

void ComboBoxObj::Collapse(bool extend) {
  if (!extend) SetSelectorPosition(caret_);
}

void ComboBoxObj::GoLeft(bool extend) {
  if (caret_ != 0 && caret_ != kNoPosition) SetCaretPosition(caret_ - 1);
  Collapse(extend);
}

void ComboBoxObj::GoRight(bool extend) {
  if (caret_ < GetNumChars()) SetCaretPosition(caret_ + 1);
  Collapse(extend);
}

void ComboBoxObj::GoToFirst(bool extend) {
  SetCaretPosition(0);
  Collapse(extend);
}

void ComboBoxObj::GoToLast(bool extend) {
  SetCaretPosition(GetNumChars());
  Collapse(extend);
}

void ComboBoxObj::DoKeystroke(const std::wstring& text) {
  DoCommand(std::make_shared<ComboBoxKeystrokeCommand>(this, selector_, caret_, text));
}

void ComboBoxObj::Delete(bool backward) {
  const unsigned lo = std::min(selector_, caret_);
  const unsigned hi = std::max(selector_, caret_);
  if (lo == hi) {
    if (backward && lo > 0)
      SetCaretPosition(lo - 1);
    else if (!backward && lo != kNoPosition)
      SetCaretPosition(lo + 1);
  }
  DoKeystroke(std::wstring());
}

unsigned ComboBoxObj::GetNumOptions() const {
  int32_t count = 0;
  if (!GetWidget() || ZUVI_FORMS(PDChoiceWidgetAnnotGetNumOptions)(GetWidget().get(), &count) != SOResult::kOk)
    return 0;
  return count < 0 ? 0u : static_cast<unsigned>(count);
}

unsigned ComboBoxObj::GetSelection() const { return ChoiceSelection(GetWidget().get()); }

void ComboBoxObj::SetSelection(unsigned index) {
  DoSetSelection(index);
  if (IsEditable()) SelectAll();
}

void ComboBoxObj::DoSetSelection(unsigned index) {
  DoCommand(std::make_shared<ComboBoxSelChangeCommand>(this, index));
}

void ComboBoxObj::SelectPrev() {
  const unsigned n = GetNumOptions(), s = GetSelection();
  if (n == 0 || s == 0) return;
  SetSelection(s == kNoOption ? n - 1 : s - 1);
}

void ComboBoxObj::SelectNext() {
  const unsigned n = GetNumOptions(), s = GetSelection();
  if (n == 0) return;
  if (s == kNoOption)
    SetSelection(0);
  else if (s < n - 1)
    SetSelection(s + 1);
}

void ComboBoxObj::SelectFirst() {
  if (GetNumOptions() != 0) SetSelection(0);
}

void ComboBoxObj::SelectLast() {
  const unsigned n = GetNumOptions();
  if (n != 0) SetSelection(n - 1);
}

bool ComboBoxObj::OnModify(std::wstring& change, bool willCommit) {
  const FieldW field = FieldOf(GetWidget().get());
  return FieldTriggerEvents::OnModify(GetDocument(), FormFieldHandle(field.get(), false), GetText(), change, selector_,
                                      caret_, willCommit);
}

bool ComboBoxObj::CommitChanges() {
  std::wstring text = GetText();
  const FieldW field = FieldOf(GetWidget().get());
  if (text == FieldValue(field.get())) return true;
  std::wstring change;
  if (!OnModify(change, true)) return false;
  if (!OnValidate(text)) return false;
  // A document the user closed takes no value.
  if (!GetDocument() || !field) return false;
  FormFieldSetValueParams params{GetDocument(), FormFieldHandle(field.get(), false), text};
  ResultHolder* result = nullptr;
  GetDocument()->Do(SetValueAtom(), &params, &result);
  if (result) result->so_Release(result);
  return true;
}

void ComboBoxObj::CancelChanges() {
  const FieldW field = FieldOf(GetWidget().get());
  if (!GetWidget() || !field) return;
  std::wstring value = FieldValue(field.get());
  SetChoiceSelection(GetWidget().get(), MatchingOption(field.get(), value));
  OnFormat(value);
  ShowChoiceText(GetWidget().get(), value);
}

void ComboBoxKeystrokeCommand::Do() {
  const std::wstring full = object_->GetText();
  const auto n = static_cast<unsigned>(full.size());
  const unsigned a = std::min(start_, n), b = std::min(end_, n);
  const unsigned lo = std::min(a, b), hi = std::max(a, b);
  std::wstring removed = full.substr(lo, hi - lo);
  _PDAnnotRec* widget = object_->GetWidget().get();
  if (widget)
    ZUVI_FORMS(PDChoiceWidgetAnnotKeystroke)(widget, static_cast<int32_t>(lo), static_cast<int32_t>(hi), text_.c_str(),
                                             static_cast<uint32_t>(text_.size()));
  // What the text really grew by: an undo then removes nothing the
  // keystroke did not insert.
  const unsigned after = object_->GetNumChars();
  const unsigned kept = n - (hi - lo);
  const unsigned inserted = after > kept ? std::min<unsigned>(after - kept, static_cast<unsigned>(text_.size())) : 0;
  start_ = lo;
  end_ = lo + inserted;
  text_ = std::move(removed);
  object_->SetSelectorPosition(end_);
  object_->SetCaretPosition(end_);
}

void ComboBoxSelChangeCommand::Do() {
  _PDAnnotRec* widget = object_->GetWidget().get();
  const unsigned previous = ChoiceSelection(widget);
  SetChoiceSelection(widget, index_);
  index_ = previous;
}

}  // namespace form_plugin
