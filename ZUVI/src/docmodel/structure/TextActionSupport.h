// What the text-model actions share: finding the page they edit and holding
// it, and reading a position's block, paragraph, word and part straight from
// that page. The positions are read without CharIterator's own lookups,
// which load pages: the actions run under the page's sequence write lock and
// must neither load a page nor take a lock.
#pragma once

#include <memory>

#include "document/CharIterator.h"
#include "document/Page.h"

namespace Core {

class Document;
class PageElementSequence;
class TextObject;

namespace textactions {

// The page at pageNo, held in `held` from the first call on: a save unloads
// the pages that only the page list holds, and the text objects and blocks an
// action points into would go with them. Null when the document has no page
// there, when the page there is another one than the held one (pages were
// moved), or when the page is not loaded (it was unloaded and must not be
// loaded under the caller's lock).
Page* HoldPage(Document* document, int pageNo, std::shared_ptr<Page>& held);
// The same through a page container.
Page* HoldPage(PageContainer* container, int pageNo, std::shared_ptr<Page>& held);

// The objects a position names on the page; null (or empty) where an index
// lies outside its list.
std::shared_ptr<TextBlock> BlockAt(Page& page, const PageContainer::CharIterator& at);
TextParagraph* ParagraphAt(Page& page, const PageContainer::CharIterator& at);
TextWord* WordAt(Page& page, const PageContainer::CharIterator& at);
// Null on the word's space.
TextWordPart* PartAt(Page& page, const PageContainer::CharIterator& at);
// The phrase under the position: the part's, or the space's when the part
// index equals the word's part count.
std::shared_ptr<CPhrase> PhraseAt(Page& page, const PageContainer::CharIterator& at);

// The page a position names, loaded (for constructors, which run before the
// caller takes the lock); null when there is none.
Page* PageOf(const PageContainer::CharIterator& at);

// Whether the text object is one of the page's content, at any depth. A
// pointer captured before the page was unloaded and read again names no
// object of the new content and must not be written through.
bool HasTextObject(Page& page, const TextObject* textObject);
// The same for any element sequence.
bool HasTextObject(const std::shared_ptr<PageElementSequence>& sequence, const TextObject* textObject);

}  // namespace textactions
}  // namespace Core
