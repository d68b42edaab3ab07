/*
 * Swaps the value under one dictionary key with the value the action holds, so one routine serves
 * both Do and Undo. When the dictionary is an indirect object of a file, the swap is followed by
 * registering the change there.
 */
#include "structure/edits/ChangeDictionaryEntryAction.h"

#include "file/PDFFile.h"
#include "objects/PDFObject.h"

namespace Core {

namespace {

PDFObjectDict* AsDict(const std::shared_ptr<PDFObject>& object) {
  return object && object->GetType() == PDF_Obj_Dict ? static_cast<PDFObjectDict*>(object.get()) : nullptr;
}

}  // namespace

ChangeDictionaryEntryAction::ChangeDictionaryEntryAction(PDFObjectDict* dictionary, const char* key,
                                                         PDFObject* value)
    : RollableAction(true, Default_Page_No), m_Dictionary(dictionary), m_Key(key ? key : ""), m_Value(value) {}

ChangeDictionaryEntryAction::ChangeDictionaryEntryAction(PDFFile& file, uint32_t number,
                                                         std::shared_ptr<PDFObject> dictionary, const char* key,
                                                         PDFObject* value)
    : RollableAction(true, Default_Page_No),
      m_Dictionary(AsDict(dictionary)),
      m_Key(key ? key : ""),
      m_Value(value),
      m_File(&file),
      m_Number(number),
      m_Holder(std::move(dictionary)) {}

ChangeDictionaryEntryAction::~ChangeDictionaryEntryAction() { delete m_Value; }

void ChangeDictionaryEntryAction::Execute() {
  if (!m_Dictionary) return;
  std::unique_ptr<PDFObject> held(m_Value);
  m_Value = nullptr;
  // A held null object counts as no value, so the key is removed and not set to null.
  if (held && held->GetType() == PDF_Obj_Null) held.reset();
  std::unique_ptr<PDFObject> removed(m_Dictionary->Remove(m_Key.c_str()));
  if (held) {
    try {
      // Put gets a reference while held keeps ownership, so the value can go back to m_Value when
      // Put throws.
      m_Dictionary->Put(m_Key, *held);
    } catch (...) {
      // Nothing exchanged: the dictionary and the action keep what they had.
      if (removed && removed->GetType() != PDF_Obj_Null) m_Dictionary->Put_Opt(m_Key, removed.release());
      m_Value = held.release();
      throw;
    }
  }
  m_Value = removed.release();
  if (!m_File) return;
  auto& cache = m_File->GetIndirects();
  const auto entry = cache.FindObject(m_Number);
  // Compares the object itself, not its contents: another dictionary under this number, even an
  // equal one, gives way to the one just edited.
  if (!entry || entry->GetObject() != m_Holder) cache.ChangeObject(m_Number, m_Holder);
  else m_File->SetObjectChanged(m_Number);
}

}  // namespace Core
