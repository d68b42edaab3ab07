/*
 * Reads and moves a list box's choice in the widget, and carries it into the field's value on
 * commit. The Select methods work out an option index and pass it to DoSetSelection, which wraps
 * it in a ListBoxSelChangeCommand that swaps the widget's selection. CommitChanges later turns the
 * selection into the option's value and puts it through OnModify and ValidateAndSetValue, while
 * CancelChanges selects the option that matches the field's value again.
 */
#include "Choice.h"
#include "FieldEvents.h"
#include "FormFieldSetValueCommand.h"
#include "WidgetAnnotHandler.h"

namespace form_plugin {

namespace {

// The result code of get is not looked at: a null widget or a call that writes nothing leaves 0,
// and a negative count becomes 0 before the cast could make it huge.
unsigned ReadCount(int32_t (*get)(_PDAnnotRec*, int32_t*), _PDAnnotRec* widget) {
  int32_t value = 0;
  if (widget) get(widget, &value);
  return value < 0 ? 0u : static_cast<unsigned>(value);
}

}  // namespace

std::wstring ChoiceWidgetText(_PDAnnotRec* widget) {
  if (!widget) return {};
  return ReadModelText(
      [&](wchar_t* b, uint32_t n, uint32_t* got) { return ZUVI_FORMS(PDChoiceWidgetAnnotGetText)(widget, b, n, got); });
}

unsigned ChoiceSelection(_PDAnnotRec* widget) {
  int32_t index = -1;
  if (!widget || ZUVI_FORMS(PDChoiceWidgetAnnotGetSelection)(widget, &index) != SOResult::kOk) return kNoOption;
  return index < 0 ? kNoOption : static_cast<unsigned>(index);
}

void SetChoiceSelection(_PDAnnotRec* widget, unsigned index) {
  // The model refuses an index past the options, none included, and keeps
  // its selection then.
  if (widget) ZUVI_FORMS(PDChoiceWidgetAnnotSetSelection)(widget, static_cast<int32_t>(index));
}

unsigned MatchingOption(_AFPDFieldRec* field, const std::wstring& value) {
  int32_t index = -1;
  if (field)
    ZUVI_FORMS(AFPDChoiceFieldFindOptionByValue)(field, value.c_str(), static_cast<uint32_t>(value.size()), &index);
  return index < 0 ? kNoOption : static_cast<unsigned>(index);
}

// With 5 options, 3 gives 2; no choice or an outdated 7 gives the last one, 4; and 0 gives
// kNoOption, so stepping up stops at the top and does not wrap.
unsigned OptionBefore(unsigned count, unsigned chosen) {
  if (count == 0 || chosen == 0) return kNoOption;
  return chosen == kNoOption || chosen > count ? count - 1 : chosen - 1;
}

unsigned OptionAfter(unsigned count, unsigned chosen) {
  if (count == 0) return kNoOption;
  // No choice starts at the first option. With 5 options, 2 then gives 3, while 4 gives kNoOption
  // because 4 + 1 is not below 5.
  if (chosen == kNoOption) return 0;
  return chosen + 1 < count ? chosen + 1 : kNoOption;
}

unsigned ListBoxObj::GetNumLines() const {
  return ReadCount(ZUVI_FORMS(PDChoiceWidgetAnnotGetNumLines), GetWidget().get());
}

unsigned ListBoxObj::GetNumVisibleLines() const {
  return ReadCount(ZUVI_FORMS(PDChoiceWidgetAnnotGetNumVisibleLines), GetWidget().get());
}

unsigned ListBoxObj::GetTopLine() const {
  return ReadCount(ZUVI_FORMS(PDChoiceWidgetAnnotGetTopLine), GetWidget().get());
}

// A null widget, a failed call and a negative line come back as kNoLine, so callers have one value
// to test.
int ListBoxObj::HitTestLine(const SLPointF& point) const {
  int32_t line = kNoLine;
  if (!GetWidget() || ZUVI_FORMS(PDChoiceWidgetAnnotHitTestOption)(GetWidget().get(), &point, &line) != SOResult::kOk)
    return kNoLine;
  return line < 0 ? kNoLine : line;
}

unsigned ListBoxObj::GetSelection() const { return ChoiceSelection(GetWidget().get()); }

void ListBoxObj::SetTopLine(unsigned line) {
  if (GetWidget()) ZUVI_FORMS(PDChoiceWidgetAnnotSetTopLine)(GetWidget().get(), static_cast<int32_t>(line));
}

void ListBoxObj::DoSetSelection(unsigned index) { DoCommand(std::make_shared<ListBoxSelChangeCommand>(this, index)); }

void ListBoxObj::SelectPrev() {
  const unsigned to = OptionBefore(GetNumLines(), GetSelection());
  if (to != kNoOption) DoSetSelection(to);
}

void ListBoxObj::SelectNext() {
  const unsigned to = OptionAfter(GetNumLines(), GetSelection());
  if (to != kNoOption) DoSetSelection(to);
}

void ListBoxObj::SelectFirst() {
  if (GetNumLines() != 0) DoSetSelection(0);
}

void ListBoxObj::SelectLast() {
  const unsigned n = GetNumLines();
  if (n != 0) DoSetSelection(n - 1);
}

bool ListBoxObj::OnModify(std::wstring& change, bool willCommit) {
  const FieldW field = FieldOf(GetWidget().get());
  return FieldTriggerEvents::OnModify(GetDocument(), FormFieldHandle(field.get(), false),
                                      ChoiceWidgetText(GetWidget().get()), change, 0, 0, willCommit);
}

bool ListBoxObj::CommitChanges() {
  if (IsDocumentClosing()) return false;
  const FieldW field = FieldOf(GetWidget().get());
  const auto sel = static_cast<int32_t>(GetSelection());
  std::wstring value;
  if (field && sel >= 0)
    value = ReadModelText([&](wchar_t* b, uint32_t n, uint32_t* got) {
      return ZUVI_FORMS(AFPDChoiceFieldGetOptionValue)(field.get(), sel, b, n, got);
    });
  // An unchanged value ends here as a success, before OnModify and ValidateAndSetValue, so leaving
  // the list without a new choice runs neither.
  if (value == FieldValue(field.get())) return true;
  std::wstring change;
  OnModify(change, true);
  return ValidateAndSetValue(std::move(value));
}

void ListBoxObj::CancelChanges() {
  const FieldW field = FieldOf(GetWidget().get());
  if (!field) return;
  // Set directly and not through DoSetSelection, so going back makes no command of its own.
  SetChoiceSelection(GetWidget().get(), MatchingOption(field.get(), FieldValue(field.get())));
}

void ListBoxSelChangeCommand::Do() {
  const ListBoxObj::Widget widget = owner_->GetWidget();
  // Read before the change: with 2 selected and 5 in index_, this run selects 5 and keeps 2, so
  // the next run of the same command returns to 2.
  const unsigned previous = ChoiceSelection(widget.get());
  SetChoiceSelection(widget.get(), index_);
  index_ = previous;
}

}  // namespace form_plugin
