// What form filling hands to the document's command stack.
#pragma once

#include <string>

#include "ZUVI/Wrappers.h"
#include "bl/BLDocument.h"
#include "service-common/so_declare.h"

// A counted form-field handle.
using FormFieldHandle = ZUVI::_Detail::WrapperBase<_AFPDFieldRec*, ZUVI::_Detail::AFPDFieldTraits>;

// The record of "FormField.SetValue", passed by address as the data of
// BLDocument::Do; read only while the command is made.
struct FormFieldSetValueParams {
  SODetails::BasicServiceObjectPtr<BLDocument> document;
  FormFieldHandle field;
  std::wstring value;
};
