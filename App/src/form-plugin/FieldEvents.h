// The JavaScript actions of a form field's Keystroke, Validate, Format and
// Calculate events, with the event object scripts see as "event".
#pragma once

#include <cstdint>
#include <string>

#include "bl/BLDocument.h"
#include "bl/FormService.h"

class FieldTriggerEvents {
 public:
  using Document = SODetails::BasicServiceObjectPtr<BLDocument>;

  // True takes the keystroke; `change` comes back as the script left it.
  static bool OnModify(const Document& document, const FormFieldHandle& field, const std::wstring& value,
                       std::wstring& change, uint32_t selStart, uint32_t selEnd, bool willCommit);
  // True takes the value; `value` comes back as the script left it.
  static bool OnValidate(const Document& document, const FormFieldHandle& field, std::wstring& value);
  // `value` becomes the text to show.
  static void OnFormat(const Document& document, const FormFieldHandle& field, std::wstring& value);
  // One pass over the form's calculation order; `field` plays no part.
  static void OnCalculate(const Document& document, const FormFieldHandle& field);
};
