// What the form field functions share: reaching a field handle's field
// while its document lives, the document's form, and new field handles.
#pragma once

#include <memory>
#include <unordered_set>
#include <vector>

#include "forms/AcroForm.h"
#include "forms/FormField.h"
#include "hft/AnnotSupport.h"
#include "hft/HandleRecord.h"

namespace DazedIver::fields {

// The document's form, or null when it has none: a document whose file has
// no /AcroForm, and that was given no field, has no form to work on.
inline std::shared_ptr<Core::AcroForm> FormOf(Core::Document& doc) {
  auto form = doc.GetAcroForm();
  if (!form || (!form->GetDictionary() && form->GetFieldsCount() == 0)) return nullptr;
  return form;
}

// What a call reaches through a field handle: the field and, for the
// length of the call, its document.
struct FieldReach {
  Core::FormField& field;
  _PDDocRec* doc;

  // A setter changed the field: a save must write it and closing must ask.
  void Edited() const {
    field.SetChanged(true);
    doc->modified = true;
  }
};

// Runs f(reach) while the handle's document lives: 3 for a null handle, 2
// once the document is gone.
template <class F>
int32_t WithField(const char* what, _AFPDFieldRec* handle, F f) {
  if (!handle || !handle->field) return PDResultInvalidArgument;
  DocHold hold(handle->life);
  if (!hold) return PDResultMissingObject;
  return annots::Guarded(what, [&] { return f(FieldReach{*handle->field, hold.get()}); });
}

// A new handle on the field, null for none.
inline _AFPDFieldRec* NewFieldHandle(std::shared_ptr<Core::FormField> field, _PDDocRec* doc) {
  return field ? new _AFPDFieldRec(std::move(field), doc->life) : nullptr;
}

// Whether `target` is `top` or lies below it in the tree of Kids (the
// tree the walks and saves follow); walked without recursion, each field
// once.
inline bool Reaches(const Core::FormField& top, const Core::FormField& target) {
  std::vector<const Core::FormField*> pending{&top};
  std::unordered_set<const Core::FormField*> seen;
  while (!pending.empty()) {
    const Core::FormField* f = pending.back();
    pending.pop_back();
    if (f == &target) return true;
    if (!seen.insert(f).second) continue;
    for (const auto& kid : f->GetKids())
      if (kid) pending.push_back(kid.get());
  }
  // A parent recorded at creation counts too, before its Kids name the field.
  for (const Core::FormField* f = target.GetParent(); f; f = f->GetParent())
    if (f == &top) return true;
  return false;
}

// Interns the atoms of "Btn", "Tx", "Ch" and "Sig" that field types are
// reported as.
void InternKindAtoms();

}  // namespace DazedIver::fields
