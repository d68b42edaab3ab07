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

// "BLFormService": whole-form operations on an open document. Each answers 3
// for a null document.
SO_INTERFACE_BEGIN(BLFormService)
// Every field returns to its default value; no command, no undo entry.
SO_METHOD(0, ResetForm, (BLDocument*))
// Form data interchange files are not read: 1 (not supported), the document
// unchanged.
SO_METHOD(1, ImportForm, (BLDocument*, const wchar_t*))
// Nor written: 1 (not supported), no file.
SO_METHOD(2, ExportForm, (BLDocument*, const wchar_t*))
SO_INTERFACE_END(BLFormService)

SO_CHECK_METHOD_POSITION(BLFormService, ResetForm, 0);
SO_CHECK_METHOD_POSITION(BLFormService, ImportForm, 1);
SO_CHECK_METHOD_POSITION(BLFormService, ExportForm, 2);
static_assert(sizeof(BLFormService) == sizeof(ServiceObject) + 3 * sizeof(void*), "three positions");
