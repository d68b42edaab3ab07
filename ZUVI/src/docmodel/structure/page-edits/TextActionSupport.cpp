/*
 * Turns the indexes of a character position into objects of one page, level by level: each lookup
 * calls the one above it, checks its own index and passes null down when an outer level is
 * missing. Text objects are found the other way, by a visitor that walks the element sequence and
 * compares addresses. The raw pointers returned belong to the page's text model, so they last only
 * until the list that holds them changes.
 */
#include "structure/page-edits/TextActionSupport.h"

#include "content/PageElementVisitor.h"
#include "content/TextObject.h"

namespace Core::textactions {

namespace {

// The wanted pointer is only compared, never read through, so it may belong to an object that is
// gone.
class TextObjectFinder : public PageElementVisitor {
 public:
  explicit TextObjectFinder(const TextObject* wanted) : wanted_(wanted) {}
  using PageElementVisitor::OnElement;
  void OnElement(std::shared_ptr<TextObject> e) override {
    if (e.get() == wanted_) found_ = e;
  }
  const std::shared_ptr<TextObject>& Found() const { return found_; }

 private:
  const TextObject* wanted_;
  std::shared_ptr<TextObject> found_;
};

}  // namespace

std::shared_ptr<Page> TakePage(PageContainer* container, int pageNo) {
  return container && pageNo >= 0 ? container->GetPage_DontLoad(pageNo) : nullptr;
}

std::shared_ptr<Page> TakePage(const PageContainer::CharIterator& at) {
  return TakePage(at.GetContainer(), at.GetIndexes().page);
}

Page* Loaded(const std::shared_ptr<Page>& held) { return held && held->IsLoaded() ? held.get() : nullptr; }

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
  // This must be tested before PartAt, which gives null for that index. In a word of three parts,
  // indexes 0 to 2 name parts, 3 names the space and 4 gives null.
  if (at.GetWordPart() == word->GetWordPartsCount()) return word->GetSpace().GetPhrase();
  TextWordPart* part = PartAt(page, at);
  return part ? part->GetPhrase() : nullptr;
}

bool HasTextObject(Page& page, const TextObject* textObject) {
  return HasTextObject(page.GetSequence_NoLock(), textObject);
}

bool HasTextObject(const std::shared_ptr<PageElementSequence>& sequence, const TextObject* textObject) {
  return FindTextObject(sequence, textObject) != nullptr;
}

std::shared_ptr<TextObject> FindTextObject(const std::shared_ptr<PageElementSequence>& sequence,
                                           const TextObject* textObject) {
  if (!textObject || !sequence) return nullptr;
  TextObjectFinder finder(textObject);
  // This overload comes from the base visitor; the using declaration in the finder keeps it
  // visible beside the override.
  finder.OnElement(sequence);
  return finder.Found();
}

}  // namespace Core::textactions
