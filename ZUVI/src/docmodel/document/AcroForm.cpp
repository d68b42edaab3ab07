// The form's top-level fields: read from Fields, found by reference, and
// added when pages bring fields from another document.
#include <algorithm>

#include "document-structure/CPDF_Root.h"
#include "document/Annotations.h"
#include "file/PDFFile.h"
#include "resources/Repository.h"

namespace Core {

namespace {

// Both parts must match: 5 0 R and 5 1 R name different objects.
bool SameReference(const PDFObjectReference& a, const PDFObjectReference& b) {
  return a.GetNumber() == b.GetNumber() && a.GetGeneration() == b.GetGeneration();
}

}  // namespace

// The form works on its own clone of the dictionary, which Save later copies again, so the
// caller's dictionary is never changed here.
AcroForm::AcroForm(const PDFObjectDict& dictionary, std::shared_ptr<Repository> repository, CPDF_Root& root)
    : dictionary_(static_cast<PDFObjectDict*>(dictionary.Clone())), repository_(std::move(repository)), root_(&root) {
  PDFFile& file = root.GetPdfFile();
  const auto* fields = dictionary_->FindDirectP<PDFObjectArray>(file, "Fields");
  if (!fields) return;
  for (size_t i = 0; i < fields->Count(); ++i) {
    const PDFObject* value = fields->Get(i);
    // A field is an indirect dictionary; anything else in Fields is written
    // back as read but is no field.
    if (!value || value->GetType() != PDF_Obj_Reference) continue;
    const auto& reference = *static_cast<const PDFObjectReference*>(value);
    // A reference listed twice gives one field, at the place of its first mention.
    if (!FindField(&reference)) fields_.push_back(std::make_shared<FormField>(reference));
  }
  // Marks the border between fields read from the file and fields inserted later; Save appends
  // only those from this index on.
  readCount_ = fields_.size();
}

std::shared_ptr<FormField> AcroForm::FirstField() const { return fields_.empty() ? nullptr : fields_.front(); }

// Compares pointers, not references: a field made by LoadField is not found here unless that very
// object was inserted.
std::shared_ptr<FormField> AcroForm::NextField(const std::shared_ptr<FormField>& field) const {
  const auto it = std::find(fields_.begin(), fields_.end(), field);
  if (it == fields_.end() || it + 1 == fields_.end()) return nullptr;
  return *(it + 1);
}

std::shared_ptr<FormField> AcroForm::FindField(const PDFObjectReference* reference) const {
  if (!reference) return nullptr;
  for (const auto& field : fields_)
    if (SameReference(*field->GetReference(), *reference)) return field;
  return nullptr;
}

// Looks in the given repository's file, not in this form's own, and does not add the field to the
// list. A read that throws counts as no field.
std::shared_ptr<FormField> AcroForm::LoadField(const PDFObjectReference& reference, Repository& repository) const {
  PDFFile* file = repository.GetPdfFile();
  if (!file) return nullptr;
  try {
    const PDFObject* object = file->GetObjByRef(reference);
    if (!object || object->GetType() != PDF_Obj_Dict) return nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
  return std::make_shared<FormField>(reference);
}

// New fields go only to the end, which keeps the border at readCount_ valid.
void AcroForm::InsertField(std::shared_ptr<FormField> field) {
  if (!field || FindField(field->GetReference())) return;
  fields_.push_back(std::move(field));
}

std::shared_ptr<PDFObject> AcroForm::Save(ISaveContext*) const {
  // The list only grows, so an equal size means that nothing was inserted, and null tells the
  // caller so.
  if (fields_.size() == readCount_) return nullptr;
  auto saved = std::shared_ptr<PDFObjectDict>(dictionary_ ? static_cast<PDFObjectDict*>(dictionary_->Clone())
                                                           : new PDFObjectDict());
  auto* fields = new PDFObjectArray();
  // The array is copied from the dictionary rather than from fields_, which lacks duplicates and
  // entries that are no references. With Fields holding 5 0 R twice, readCount_ is 1; inserting 9
  // 0 R saves three entries.
  const PDFObjectArray* read =
      dictionary_ && root_ ? dictionary_->FindDirectP<PDFObjectArray>(root_->GetPdfFile(), "Fields") : nullptr;
  if (read)
    for (size_t i = 0; i < read->Count(); ++i) fields->Add(*read->Get(i));
  for (size_t i = readCount_; i < fields_.size(); ++i) fields->Add(*fields_[i]->GetReference());
  // Remove hands over the old value, so it is deleted here.
  delete saved->Remove("Fields");
  saved->Put_Opt("Fields", fields);
  return saved;
}

}  // namespace Core
