// The undoable change of one entry of a PDF dictionary.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "structure/edits/RollableAction.h"

namespace Core {

class PDFFile;
class PDFObject;
class PDFObjectDict;

// Each Do and Undo exchanges the value under the key with the value the action
// holds; an absent key and no held value stand for each other, and so does the
// null object (ISO 32000-1, 7.3.7). The first Do installs the new value and
// keeps the old one; Undo puts back a copy of the old one and keeps the new.
class ChangeDictionaryEntryAction : public RollableAction {
 public:
  // The dictionary must outlive the action. The value passes into the
  // action's ownership; no value makes an edit that removes the key.
  ChangeDictionaryEntryAction(PDFObjectDict* dictionary, const char* key, PDFObject* value);
  // For a dictionary that is the indirect object number of file: the action
  // holds it, and each exchange makes it the file's object of that number
  // again (a save may have replaced or dropped the cached one) and marks it
  // changed, so that neither a full nor an incremental save loses the edit.
  ChangeDictionaryEntryAction(PDFFile& file, uint32_t number, std::shared_ptr<PDFObject> dictionary,
                              const char* key, PDFObject* value);
  ~ChangeDictionaryEntryAction() override;

  void Execute();
  void Do(Document*) override { Execute(); }
  void Undo(Document*) override { Execute(); }
  RollableData GetUndoData() override { return {Default_Page_No, m_DefaultPoint}; }
  RollableData GetRedoData() override { return {Default_Page_No, m_DefaultPoint}; }

  const std::string& GetKey() const { return m_Key; }

 private:
  PDFObjectDict* m_Dictionary;
  std::string m_Key;
  // Owned; the value that is out of the dictionary now (null: no key).
  PDFObject* m_Value;
  PDFFile* m_File = nullptr;
  uint32_t m_Number = 0;
  std::shared_ptr<PDFObject> m_Holder;
};

}  // namespace Core
