/*
 * Applies and reverts edits on PDF objects. A composite action passes Do and Undo on to its
 * children, while a dictionary edit trades its stored value with the one in the dictionary.
 * Because that trade is its own inverse, Do and Undo must alternate.
 */
#include "document-structure/EditActions.h"

#include "file/PDFFile.h"

namespace Core {

void MultipleAction::Do(Document* document) {
  for (auto& child : children_) child->Do(document);
}

void MultipleAction::Undo(Document* document) {
  // A later child may build on the result of an earlier one, so the last edit is taken back first.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) (*it)->Undo(document);
}

ChangeDictionaryEntryAction::ChangeDictionaryEntryAction(PDFObjectDict* dictionary, const char* key,
                                                         PDFObject* value)
    : RollableAction(true, Default_Page_No), dict_(dictionary), key_(key), value_(value) {}

ChangeDictionaryEntryAction::ChangeDictionaryEntryAction(PDFFile& file, uint32_t number,
                                                         std::shared_ptr<PDFObject> dictionary, const char* key,
                                                         PDFObject* value)
    : RollableAction(true, Default_Page_No),
      file_(&file),
      number_(number),
      holder_(std::move(dictionary)),
      dict_(holder_ && holder_->GetType() == PDF_Obj_Dict ? static_cast<PDFObjectDict*>(holder_.get()) : nullptr),
      key_(key),
      value_(value) {}

// Frees whichever value is outside the dictionary: the new one before Do, the replaced one after
// it.
ChangeDictionaryEntryAction::~ChangeDictionaryEntryAction() { delete value_; }

namespace {
// The null object as a value means the key's absence (ISO 32000-1, 7.3.7).
PDFObject* NotNull(PDFObject* value) {
  if (value && value->GetType() == PDF_Obj_Null) {
    delete value;
    return nullptr;
  }
  return value;
}
}  // namespace

void ChangeDictionaryEntryAction::Swap() {
  if (!dict_) return;
  value_ = NotNull(value_);
  PDFObject* previous = dict_->Remove(key_.c_str());
  if (value_) dict_->Put_Opt(key_, value_);
  value_ = previous;
  if (!file_) return;
  auto& cache = file_->GetIndirects();
  const auto entry = cache.FindObject(number_);
  if (!entry || entry->GetObject() != holder_) cache.ChangeObject(number_, holder_);
  else file_->SetObjectChanged(number_);
}

}  // namespace Core
