#include <algorithm>

#include "Choice.h"
#include "FieldEvents.h"
#include "FormFieldSetValueCommand.h"
#include "WidgetAnnotHandler.h"

namespace form_plugin {

namespace {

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

unsigned ComboBoxObj::HitTest(const SLPointF& point) const {
  int32_t index = 0;
  if (!GetWidget() || ZUVI_FORMS(PDChoiceWidgetAnnotHitTestChar)(GetWidget().get(), &point, &index) != SOResult::kOk)
    return 0;
  return index < 0 ? 0u : static_cast<unsigned>(index);
}

void ComboBoxObj::DoKeystroke(const std::wstring& text) {
  DoCommand(std::make_shared<CaretTextKeystrokeCommand<ComboBoxObj>>(this, selector_, caret_, text));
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
  const unsigned to = OptionBefore(GetNumOptions(), GetSelection());
  if (to != kNoOption) SetSelection(to);
}

void ComboBoxObj::SelectNext() {
  const unsigned to = OptionAfter(GetNumOptions(), GetSelection());
  if (to != kNoOption) SetSelection(to);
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
  if (IsDocumentClosing()) return false;
  std::wstring text = GetText();
  const FieldW field = FieldOf(GetWidget().get());
  if (text == FieldValue(field.get())) return true;
  std::wstring change;
  if (!OnModify(change, true)) return false;
  return ValidateAndSetValue(std::move(text));
}

void ComboBoxObj::CancelChanges() {
  const FieldW field = FieldOf(GetWidget().get());
  if (!GetWidget() || !field) return;
  std::wstring value = FieldValue(field.get());
  SetChoiceSelection(GetWidget().get(), MatchingOption(field.get(), value));
  OnFormat(value);
  ShowChoiceText(GetWidget().get(), value);
}

void ComboBoxObj::ModelKeystroke(_PDAnnotRec* widget, unsigned start, unsigned end, const std::wstring& text) {
  ZUVI_FORMS(PDChoiceWidgetAnnotKeystroke)(widget, static_cast<int32_t>(start), static_cast<int32_t>(end), text.c_str(),
                                           static_cast<uint32_t>(text.size()));
}

void ComboBoxSelChangeCommand::Do() {
  _PDAnnotRec* widget = object_->GetWidget().get();
  const unsigned previous = ChoiceSelection(widget);
  SetChoiceSelection(widget, index_);
  index_ = previous;
}

}  // namespace form_plugin
