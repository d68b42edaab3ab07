#include "structure/page-edits/PhraseAction.h"

#include "content/TextObject.h"
#include "document/Document.h"
#include "document/SequenceLocks.h"
#include "structure/page-edits/TextActionSupport.h"

namespace Core {

PhraseAction::PhraseAction(TextObject* textObject, int index)
    : RollableAction(false, Default_Page_No), m_TextObject(textObject), m_Index(index) {}

PhraseAction::~PhraseAction() = default;

void PhraseAction::Run(Document* document, bool insert) {
  if (!m_TextObject) return;
  if (!m_Page) {
    // The page-list lock is released before the page's own lock is taken.
    if (!document || m_CallerHoldsLock) return;
    m_Page = document->GetPage(m_PageNo);
    if (!m_Page) return;
  }
  std::unique_ptr<SequenceWriteLock> lock;
  if (!m_CallerHoldsLock) lock = std::make_unique<SequenceWriteLock>(*m_Page);
  const std::shared_ptr<PageElementSequence> sequence =
      lock ? lock->GetSequence() : m_Page->GetSequence_NoLock();
  // Held from the first call that finds it in the content: while it lives,
  // no text object of a page read again can take its address.
  if (!m_Kept) m_Kept = textactions::FindTextObject(sequence, m_TextObject);
  else if (!textactions::HasTextObject(sequence, m_Kept.get())) return;
  if (!m_Kept) return;
  if (insert) InsertPhrase();
  else RemovePhrase();
}

void PhraseAction::Do(Document* document) { Run(document, m_Forward); }

void PhraseAction::Undo(Document* document) { Run(document, !m_Forward); }

void PhraseAction::RemovePhrase() {
  auto& phrases = m_TextObject->m_Phrases;
  if (m_Index < 0 || size_t(m_Index) >= phrases.size()) return;
  m_Phrase = phrases[size_t(m_Index)];
  m_TextObject->Remove(m_Phrase.get());
}

void PhraseAction::InsertPhrase() {
  if (!m_Phrase) return;
  m_TextObject->InsertPhrase(m_Index, m_Phrase);
  m_Phrase.reset();
}

}  // namespace Core
