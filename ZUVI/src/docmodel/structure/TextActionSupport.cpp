/*
 * Finds the page an action edits and resolves a position on it to a block, paragraph, word, part
 * or phrase. The paragraph, word and part lookups each build on the one before and check their own
 * index, so a position that no longer fits ends in null. Their plain pointers lead into the page
 * and are good only while it is held and its text stays as it is.
 */
#include "structure/TextActionSupport.h"

#include "content/PageElementVisitor.h"
#include "content/TextObject.h"
#include "document/Document.h"

namespace Core::textactions {

namespace {

// The page is stored in held before the loaded check, so an unloaded page is held too and later
// calls are compared with it. A different page is refused, and held stays as it was.
Page* Keep(const std::shared_ptr<Page>& page, std::shared_ptr<Page>& held) {
  if (!page) return nullptr;
  if (held && held != page) return nullptr;
  held = page;
  return page->IsLoaded() ? page.get() : nullptr;
}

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

Page* HoldPage(Document* document, int pageNo, std::shared_ptr<Page>& held) {
  if (!document || pageNo < 0) return nullptr;
  return Keep(document->GetPage_DontLoad(pageNo), held);
}

Page* HoldPage(PageContainer* container, int pageNo, std::shared_ptr<Page>& held) {
  if (!container || pageNo < 0) return nullptr;
  return Keep(container->GetPage_DontLoad(pageNo), held);
}

std::shared_ptr<TextBlock> BlockAt(Page& page, const PageContainer::CharIterator& at) {
  return page.GetTextBlock(at.GetTextBlock());
}

TextParagraph* ParagraphAt(Page& page, const PageContainer::CharIterator& at) {
  const std::shared_ptr<TextBlock> block = BlockAt(page, at);
  const int i = at.GetParagraph();
  // The page keeps the block.
  return block && i >= 0 && i < block->GetParagraphsCount() ? &block->GetParagraph(i) : nullptr;
}

TextWord* WordAt(Page& page, const PageContainer::CharIterator& at) {
  TextParagraph* paragraph = ParagraphAt(page, at);
  const int i = at.GetWord();
  return paragraph && i >= 0 && i < paragraph->GetWordsCount() ? &paragraph->GetWord(i) : nullptr;
}

TextWordPart* PartAt(Page& page, const PageContainer::CharIterator& at) {
  TextWord* word = WordAt(page, at);
  const int i = at.GetWordPart();
  return word && i >= 0 && i < word->GetWordPartsCount() ? &word->GetWordPart(i) : nullptr;
}

std::shared_ptr<CPhrase> PhraseAt(Page& page, const PageContainer::CharIterator& at) {
  TextWord* word = WordAt(page, at);
  if (!word) return nullptr;
  // One past the last part stands for the space: in a word of 3 parts, 0 to 2 name the parts and 3
  // the space.
  if (at.GetWordPart() == word->GetWordPartsCount()) return word->GetSpace().GetPhrase();
  TextWordPart* part = PartAt(page, at);
  return part ? part->GetPhrase() : nullptr;
}

Page* PageOf(const PageContainer::CharIterator& at) {
  PageContainer* container = at.GetContainer();
  if (!container) return nullptr;
  std::shared_ptr<Page> page = container->GetPage_DontLoad(at.GetIndexes().page);
  // The local share ends on return, so the pointer stays valid only while something else holds the
  // page.
  return page && page->IsLoaded() ? page.get() : nullptr;
}

bool HasTextObject(Page& page, const TextObject* textObject) {
  return HasTextObject(page.GetSequence_NoLock(), textObject);
}

bool HasTextObject(const std::shared_ptr<PageElementSequence>& sequence, const TextObject* textObject) {
  if (!textObject || !sequence) return false;
  TextObjectFinder finder(textObject);
  finder.OnElement(sequence);
  return finder.Found();
}

}  // namespace Core::textactions
