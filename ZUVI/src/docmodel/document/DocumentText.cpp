// The document's text positions, made under the page-list lock.
#include "document/Document.h"

namespace Core {

PageContainer::CharIterator Document::CharsBegin() {
  CriticalSection::Locker lock(pagesLock_);
  return pages_.CharsBegin();
}

PageContainer::CharIterator Document::CharsEnd() {
  CriticalSection::Locker lock(pagesLock_);
  return pages_.CharsEnd();
}

PageContainer::CharIterator Document::CharsBegin(int page) {
  CriticalSection::Locker lock(pagesLock_);
  return pages_.CharsBegin(page);
}

PageContainer::CharIterator Document::CharsEnd(int page) {
  CriticalSection::Locker lock(pagesLock_);
  return pages_.CharsEnd(page);
}

PageContainer::CharIterator Document::HitTestChar(int page, const Math::Point& point,
                                                  const std::shared_ptr<CPhrase>& phrase) {
  CriticalSection::Locker lock(pagesLock_);
  // With a phrase, the nearest caret spot in the phrase's word is taken, even for a point outside
  // its glyphs; without one, some character's box must hold the point. A miss throws
  // HitTestException, and the Locker gives the lock back as the stack unwinds.
  return phrase ? pages_.HitTest(page, phrase, point) : pages_.HitTest(page, point);
}

PageContainer::CharIterator Document::CharForPhrase(int page, const std::shared_ptr<CPhrase>& phrase, int symbol) {
  CriticalSection::Locker lock(pagesLock_);
  // The iterator keeps this pointer to pages_, so it must not outlive the document.
  return PageContainer::CharIterator(&pages_, page, phrase, symbol);
}

}  // namespace Core
