// Undoable edits of PDF objects: a list of edits run as one, and the swap of
// one dictionary entry.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "objects/PDFObject.h"
#include "structure/RollableAction.h"

namespace Core {

class PDFFile;

// Runs its children in the order added; undoes them in reverse order.
class MultipleAction : public RollableAction {
 public:
  MultipleAction() : RollableAction(true, Default_Page_No) {}
  ~MultipleAction() override = default;

  // Takes ownership; a null child is ignored.
  void Add(RollableAction* action) {
    if (action) children_.emplace_back(action);
  }
  size_t Count() const { return children_.size(); }

  void Do(Document* document) override;
  void Undo(Document* document) override;

 private:
  std::vector<std::unique_ptr<RollableAction>> children_;
};

// Do and Undo perform the same swap: the value under the key goes into the
// action and the value the action held (none: the key is removed) goes under
// the key. A second swap restores what was there, or its absence.
class ChangeDictionaryEntryAction : public RollableAction {
 public:
  // The dictionary must outlive the action; value is owned by the action.
  ChangeDictionaryEntryAction(PDFObjectDict* dictionary, const char* key, PDFObject* value);
  // For a dictionary that is an indirect object of file: the action holds it,
  // and each swap makes it the file's object number's object again (a save may
  // have replaced or dropped the cached one) and marks it changed, so neither
  // a full nor an incremental save loses the edit.
  ChangeDictionaryEntryAction(PDFFile& file, uint32_t number, std::shared_ptr<PDFObject> dictionary,
                              const char* key, PDFObject* value);
  ~ChangeDictionaryEntryAction() override;

  void Do(Document*) override { Swap(); }
  void Undo(Document*) override { Swap(); }

  const std::string& GetKey() const { return key_; }

 private:
  void Swap();

  PDFFile* file_ = nullptr;
  uint32_t number_ = 0;
  std::shared_ptr<PDFObject> holder_;
  PDFObjectDict* dict_;
  std::string key_;
  PDFObject* value_;
};

}  // namespace Core
