// The form field handle and the fields-data handle of reset-form actions.
#pragma once

#include <memory>
#include <vector>

#include "forms/AcroForm.h"
#include "forms/FormField.h"
#include "hft/DocumentRecords.h"
#include "objects/PDFObject.h"

struct _AFPDFieldRec : ::DazedIver::HandleRecord {
  // A handle of no field: every call answers 3.
  _AFPDFieldRec() = default;
  _AFPDFieldRec(std::shared_ptr<::Core::FormField> f, std::weak_ptr<::DazedIver::DocumentLife> l)
      : field(std::move(f)), life(std::move(l)) {}
  const void* ModelObject() const override { return field ? static_cast<const void*>(field.get()) : this; }

  // Kept alive by the handle, also once the field left the form.
  std::shared_ptr<::Core::FormField> field;
  // The field reads its document's form and file; once the document is gone
  // the handle only answers that it is.
  std::weak_ptr<::DazedIver::DocumentLife> life;
};

// A list of field descriptions of its own: the references the entries point
// to are owned here, so the list outlives the action it was copied from.
struct _AFActionFieldsDataRec : ::DazedIver::HandleRecord {
  _AFActionFieldsDataRec() = default;
  explicit _AFActionFieldsDataRec(const std::vector<::Core::AcroForm::FieldDesc>& source) {
    for (const auto& desc : source) Add(desc);
  }
  void Add(const ::Core::AcroForm::FieldDesc& desc) {
    ::Core::AcroForm::FieldDesc copy = desc;
    if (desc.reference) {
      references.push_back(std::make_unique<::Core::PDFObjectReference>(*desc.reference));
      copy.reference = references.back().get();
    }
    fields.push_back(std::move(copy));
  }

  std::vector<::Core::AcroForm::FieldDesc> fields;
  std::vector<std::unique_ptr<::Core::PDFObjectReference>> references;
};
