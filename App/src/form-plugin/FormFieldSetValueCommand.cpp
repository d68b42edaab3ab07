/*
 * Runs a field's value change as a command on the document. DoSetFieldValue packs document, field
 * and value into a record and hands it to the document under the command's name. The constructor
 * copies that record, and the task made for do or undo calls Commit, which swaps the field's value
 * with stored_. The command therefore carries its own state from one run to the next.
 */
#include "FormFieldSetValueCommand.h"

#include "FieldEvents.h"
#include "ScriptSupport.h"
#include "bl/AutoReg.h"

using form_plugin::FieldValue;
using form_plugin::SetFieldValue;

FormFieldSetValueCommand::FormFieldSetValueCommand(const CommandParams* params)
    : params_(params ? *params : CommandParams{0, SL::kNoAtom, nullptr}) {
  // A null record leaves field_ empty, and Commit then returns before it touches anything.
  if (const auto* record = static_cast<const FormFieldSetValueParams*>(params_.params)) {
    document_ = record->document;
    field_ = record->field;
    stored_ = record->value;
  }
  // The record is the caller's and may go once the command is made.
  params_.params = nullptr;
}

int32_t FormFieldSetValueCommand::GetUniqueCommandID(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = params_.uniqueId;
  return SOResult::kOk;
}

int32_t FormFieldSetValueCommand::GetCommandName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = params_.commandAtom;
  return SOResult::kOk;
}

int32_t FormFieldSetValueCommand::GetCommandTask(CommandTaskType type, Task** out) {
  if (!out) return SOResult::kInvalidArgument;
  if (type != CommandTaskDo && type != CommandTaskUndo) return SOResult::kNotPresent;
  // The stack holds the command while its task runs.
  FormFieldSetValueCommand* self = this;
  *out = static_cast<Task*>(TaskImpl::CreateInstance([self](TaskController*) {
                              self->Commit();
                              return 0;
                            }).Detach());
  return SOResult::kOk;
}

void FormFieldSetValueCommand::Commit() {
  if (!field_) return;
  // The old value has to be read before SetFieldValue overwrites it. With "A" in the field and "B"
  // stored, the first run leaves "B" in the field and "A" stored; the next run puts "A" back.
  std::wstring replaced = FieldValue(field_.get());
  SetFieldValue(field_.get(), stored_);
  // The value replaced is kept before the form recalculates: a failing
  // calculation must not cost the undo its old value.
  stored_ = std::move(replaced);
  FieldTriggerEvents::OnCalculate(document_, field_);
}

namespace form_plugin {

void DoSetFieldValue(BLDocument* document, _AFPDFieldRec* field, const std::wstring& value) {
  if (!document || !field) return;
  static const uint32_t atom = AtomOf("FormField.SetValue");
  FormFieldSetValueParams params{SODetails::BasicServiceObjectPtr<BLDocument>(document),
                                 FormFieldHandle(field, false), value};
  ResultHolder* result = nullptr;
  document->Do(atom, &params, &result);
  if (result) result->so_Release(result);
}

}  // namespace form_plugin

// The name has to match the atom DoSetFieldValue asks for, or its call would not reach this
// command.
ORLO_AUTOREG_ITEM(_AutoReg_Command, FormFieldSetValueCommand, "FormField.SetValue",
                  ::SODetails::BasicServiceObjectPtr<CommandFactory>::Attach(static_cast<CommandFactory*>(
                      ::_AutoReg_Command::Factory<FormFieldSetValueCommand>::CreateInstance().Detach())))
