/*
 * Takes a phrase out of a text object or puts it back at the same index. Do and Undo both go
 * through Run, which finds the page, takes the sequence lock unless the caller has it, and edits
 * only when the text object is still in the page's content. An insertion needs the phrase that a
 * removal left in the action and does nothing without it.
 */
#include "structure/PhraseAction.h"

#include "content/PageElementVisitor.h"
#include "content/TextObject.h"
#include "document/Document.h"
#include "document/SequenceLocks.h"

namespace Core {

namespace {

// Whether the text object is one of the sequence's, at any depth.
class TextObjectFinder : public PageElementVisitor {
 public:
  explicit TextObjectFinder(const TextObject* wanted) : wanted_(wanted) {}
  using PageElementVisitor::OnElement;
  void OnElement(std::shared_ptr<TextObject> e) override {
    if (e.get() == wanted_) found_ = true;
  }
  bool Found() const { return found_; }

 private:
  const TextObject* wanted_;
  bool found_ = false;
};

}  // namespace

PhraseAction::PhraseAction(TextObject* textObject, int index)
    : RollableAction(false, Default_Page_No), m_TextObject(textObject), m_Index(index) {}

PhraseAction::~PhraseAction() = default;

void PhraseAction::Run(Document* document, bool insert) {
  if (!m_TextObject) return;
  if (!m_Page) {
    if (!document) return;
    m_Page = document->GetPage(m_PageNo);
    if (!m_Page) return;
  }
  // Held to the end of Run, so the search and the edit see the same content.
  std::unique_ptr<SequenceWriteLock> lock;
  if (!m_CallerHoldsLock) lock = std::make_unique<SequenceWriteLock>(*m_Page);
  const std::shared_ptr<PageElementSequence> sequence =
      lock ? lock->GetSequence() : m_Page->GetSequence_NoLock();
  if (!sequence) return;
  TextObjectFinder finder(m_TextObject);
  finder.OnElement(sequence);
  if (!finder.Found()) return;
  if (insert) InsertPhrase();
  else RemovePhrase();
}

void PhraseAction::Do(Document* document) { Run(document, m_Forward); }

void PhraseAction::Undo(Document* document) { Run(document, !m_Forward); }

void PhraseAction::RemovePhrase() {
  auto& phrases = m_TextObject->m_Phrases;
  if (m_Index < 0 || size_t(m_Index) >= phrases.size()) return;
  // Shared before the removal, so the phrase outlives its place in the text object.
  m_Phrase = phrases[size_t(m_Index)];
  m_TextObject->Remove(m_Phrase.get());
}

void PhraseAction::InsertPhrase() {
  if (!m_Phrase) return;
  m_TextObject->InsertPhrase(m_Index, m_Phrase);
  m_Phrase.reset();
}

}  // namespace Core
