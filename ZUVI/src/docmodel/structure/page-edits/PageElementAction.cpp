#include "structure/page-edits/PageElementAction.h"

#include "content/PageElement.h"
#include "document/Document.h"
#include "document/SequenceLocks.h"

namespace Core {

namespace {

// Runs edit on the element sequence of page pageNo under the page's write
// lock. Document::GetPage only asks for a background load, so the page is
// loaded here first; should another thread unload it between the load and
// the lock, it is loaded again.
template <class Edit>
void EditSequence(Document* document, int pageNo, Edit&& edit) {
  if (!document) return;
  const std::shared_ptr<Page> page = document->GetPage(pageNo);
  if (!page) return;
  for (;;) {
    page->Load();
    SequenceWriteLock lock(*page);
    if (const auto& sequence = lock.GetSequence()) {
      edit(*sequence);
      return;
    }
  }
}

}  // namespace

PageElementAction::PageElementAction(int pageNo, int index, std::shared_ptr<PageElement> element)
    : RollableAction(true, pageNo), m_Index(index), m_Element(std::move(element)), m_Inert(!m_Element) {}

PageElementAction::PageElementAction(int pageNo, int index) : RollableAction(false, pageNo), m_Index(index) {}

void PageElementAction::InsertElement(Document* document) {
  if (m_Inert || !m_Element) return;
  EditSequence(document, m_PageNo, [this](PageElementSequence& sequence) {
    auto& elements = sequence.m_Elements;
    if (m_Index < 0 || size_t(m_Index) > elements.size()) return;
    elements.insert(elements.begin() + m_Index, m_Element);
    m_Element.reset();
  });
}

void PageElementAction::RemoveElement(Document* document) {
  if (m_Inert) return;
  EditSequence(document, m_PageNo, [this](PageElementSequence& sequence) {
    auto& elements = sequence.m_Elements;
    if (m_Index < 0 || size_t(m_Index) >= elements.size()) return;
    m_Element = elements[size_t(m_Index)];
    elements.erase(elements.begin() + m_Index);
  });
}

void PageElementAction::Do(Document* document) {
  if (m_Forward) InsertElement(document);
  else RemoveElement(document);
}

void PageElementAction::Undo(Document* document) {
  if (m_Forward) RemoveElement(document);
  else InsertElement(document);
}

}  // namespace Core
