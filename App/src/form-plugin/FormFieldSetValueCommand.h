// "FormField.SetValue": one committed change of a field's value on the
// document's undo stack. Each run swaps the field's value with the stored
// one and recalculates the form, so do, undo and redo alternate the two.
#pragma once

#include <string>

#include "bl/FormService.h"
#include "commands-manager/Command.h"

class FormFieldSetValueCommand : public SOImpl::CppCommandBase<FormFieldSetValueCommand> {
 public:
  explicit FormFieldSetValueCommand(const CommandParams* params);

  int32_t GetUniqueCommandID(unsigned* out);
  int32_t GetCommandName(unsigned* out);
  // Types 0 (do) and 1 (undo) both run Commit; others answer 1.
  int32_t GetCommandTask(CommandTaskType type, Task** out);

  void Commit();

 private:
  CommandParams params_;
  SODetails::BasicServiceObjectPtr<BLDocument> document_;
  FormFieldHandle field_;
  std::wstring stored_;
};

namespace form_plugin {

// The value into the field through the document's "FormField.SetValue"
// command, so that the document's undo takes it back; nothing without a
// document or a field.
void DoSetFieldValue(BLDocument* document, _AFPDFieldRec* field, const std::wstring& value);

}  // namespace form_plugin
