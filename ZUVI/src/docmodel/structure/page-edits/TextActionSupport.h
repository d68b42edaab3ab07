// What the text-model actions share: taking the page they edit and holding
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

// The page at pageNo of the position's page list, for an action to hold from
// its construction on: a save unloads the pages that only the page list
// holds, and the text objects and blocks an action points into would go with
// them. Null when the list has no page there. The list is read without the
// document's page-list lock, as character positions read it (the thread that
// edits the document is the one that changes the list): the lock must not be
// taken under a page's lock, because loading pages holds it while it takes
// the page locks. An action follows the page it holds wherever page moves put
// it.
std::shared_ptr<Page> TakePage(PageContainer* container, int pageNo);
// The page a position names (its own page index).
std::shared_ptr<Page> TakePage(const PageContainer::CharIterator& at);
// The held page while it is loaded; null otherwise (it was unloaded and must
// not be loaded under the caller's lock).
Page* Loaded(const std::shared_ptr<Page>& held);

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

// Whether the text object is one of the page's content, at any depth. A
// pointer captured before the page was unloaded and read again names no
// object of the new content and must not be written through.
bool HasTextObject(Page& page, const TextObject* textObject);
// The same for any element sequence.
bool HasTextObject(const std::shared_ptr<PageElementSequence>& sequence, const TextObject* textObject);
// The text object as the sequence holds it, at any depth; null when it is not
// there.
std::shared_ptr<TextObject> FindTextObject(const std::shared_ptr<PageElementSequence>& sequence,
                                           const TextObject* textObject);

}  // namespace textactions
}  // namespace Core
