// The typing and block commands as the text commands build them from the
// text-model actions, for the tests: each step is built from the text as it
// stands, applied at once and added to its composite, so that the composite
// comes back done. Each edit ends with a layout of its block, in a
// first-in-first-out composite, so that the layout follows the edit both
// ways. All of them run under the page's write lock.
#pragma once

#include <memory>

#include "document/CharIterator.h"
#include "document/Document.h"
#include "document/SequenceLocks.h"
#include "structure/page-edits/BlockActions.h"
#include "structure/page-edits/MoveActions.h"
#include "structure/edits/MultipleAction.h"
#include "structure/page-edits/TextActions.h"

namespace composites {

using Core::PageContainer;
using Iterator = PageContainer::CharIterator;
using Index = Iterator::SymbolIndex;

inline Iterator With(const Iterator& at, int block, int paragraph, int word, int part, int symbol) {
  return Iterator(at.GetContainer(), Index(at.GetIndexes().page, block, paragraph, word, part, symbol));
}

class Builder {
 public:
  // Built before the caller takes the page's write lock: finding the
  // container loads pages, which must not happen under it.
  Builder(Core::Document& doc, int page)
      : doc_(doc), page_(*doc.GetPage_DontLoad(page)), pageNo_(page), container_(doc.CharsBegin().GetContainer()) {}

  Core::Page& GetPage() { return page_; }
  Iterator At(int block, int paragraph, int word, int part, int symbol) {
    return Iterator(container_, Index(pageNo_, block, paragraph, word, part, symbol));
  }

  // Applies the step and adds it to the composite.
  template <class A>
  A* Step(Core::MultipleAction& into, A* action) {
    into.Add(action);
    action->Do(&doc_);
    return action;
  }

  // An edit of one block followed by its layout.
  Core::RollableAction* WithLayout(Core::MultipleAction* edit, const Iterator& block) {
    auto* done = new Core::FIFOMultipleAction;
    done->Add(edit);
    Step(*done, new Core::UpdateTextBlockAction(false, block));
    return done;
  }

  // A character typed into a word part (the part keeps its font).
  Core::RollableAction* InsertChar(int b, int para, int w, int part, int s, wchar_t c) {
    auto* edit = new Core::MultipleAction;
    Step(*edit, new Core::SymbolAction(At(b, para, w, part, s), c));
    return WithLayout(edit, At(b, 0, 0, 0, 0));
  }

  // A part split at a character: a new part shaped like it after it, the
  // tail of the characters moved in.
  void Split(Core::MultipleAction& into, int b, int para, int w, int part, int s) {
    // Read from the held page: the iterator's own lookups load pages.
    Core::TextWord* word = &page_.GetTextBlock(b)->GetParagraph(para).GetWord(w);
    auto* split = new Core::MultipleAction;
    into.Add(split);
    auto* newPart = new Core::WordPartAction(At(b, para, w, part + 1, 0), word->GetWordPart(part));
    Step(*split, newPart);
    Step(*split, new Core::MoveSymbolsAction(At(b, para, w, part, s), At(b, para, w, part + 1, 0), s));
  }
  Core::RollableAction* SplitPart(int b, int para, int w, int part, int s) {
    auto* edit = new Core::MultipleAction;
    Split(*edit, b, para, w, part, s);
    return WithLayout(edit, At(b, 0, 0, 0, 0));
  }

  // The last character of a part split off, then deleted: the character and
  // the emptied part go.
  Core::RollableAction* DeleteOnlyChar(int b, int para, int w, int part, int length) {
    auto* edit = new Core::MultipleAction;
    Split(*edit, b, para, w, part, length - 1);
    Step(*edit, new Core::SymbolAction(At(b, para, w, part + 1, 0)));
    Step(*edit, new Core::WordPartAction(At(b, para, w, part + 1, 0)));
    return WithLayout(edit, At(b, 0, 0, 0, 0));
  }

  // The space after word w deleted: the next word joins it.
  void JoinWords(Core::MultipleAction& into, int b, int para, int w) {
    Core::TextParagraph* paragraph = &page_.GetTextBlock(b)->GetParagraph(para);
    Core::TextWord& next = paragraph->GetWord(w + 1);
    const int parts = paragraph->GetWord(w).GetWordPartsCount();
    Step(into, new Core::ChangeSpaceAction(At(b, para, w, parts, 0), next.GetSpace()));
    Step(into, new Core::MoveWordPartAction(At(b, para, w + 1, 0, 0), At(b, para, w, parts, 0),
                                            next.GetWordPartsCount()));
    Step(into, new Core::WordAction(At(b, para, w + 1, 0, 0)));
  }
  Core::RollableAction* JoinTwoWords(int b, int para, int w) {
    auto* edit = new Core::MultipleAction;
    JoinWords(*edit, b, para, w);
    return WithLayout(edit, At(b, 0, 0, 0, 0));
  }

  // The last space of paragraph para deleted: the next paragraph's words
  // follow its last word, the emptied paragraph goes, and the two words at
  // the seam join.
  Core::RollableAction* JoinParagraphs(int b, int para) {
    auto* edit = new Core::MultipleAction;
    Core::TextBlock* block = page_.GetTextBlock(b).get();
    const int last = block->GetParagraph(para).GetWordsCount() - 1;
    const int words = block->GetParagraph(para + 1).GetWordsCount();
    Step(*edit, new Core::MoveWordAction(At(b, para + 1, 0, 0, 0), At(b, para, last + 1, 0, 0), words));
    Step(*edit, new Core::ParagraphAction(At(b, para + 1, 0, 0, 0)));
    if (words > 0) JoinWords(*edit, b, para, last);
    return WithLayout(edit, At(b, 0, 0, 0, 0));
  }

  Core::RollableAction* ChangeFont(int b, int para, int w, int part, const Core::FontAttributes& attributes) {
    auto* edit = new Core::MultipleAction;
    Step(*edit, new Core::ChangeFontAction(At(b, para, w, part, 0), attributes));
    return WithLayout(edit, At(b, 0, 0, 0, 0));
  }

  Core::RollableAction* RemoveBlock(int b) {
    auto* a = new Core::RemoveTextBlocksAction(At(b, 0, 0, 0, 0));
    a->Do(&doc_);
    return a;
  }
  Core::RollableAction* MergeBlocks(int b, int count) {
    auto* a = new Core::MergeTextBlocksAction(At(b, 0, 0, 0, 0), count);
    a->Do(&doc_);
    return a;
  }
  // A rebuild, then a layout of each new block. The layouts belong to the
  // blocks of their direction: Do lays out the new blocks after the rebuild,
  // Undo lays out the former blocks after they are back (blocks are views of
  // the content's phrases, so the former layout has to be made again), each
  // block with its own width memo.
  Core::RollableAction* Rebuild() {
    auto* done = new Core::MultipleAction;
    for (int b = 0; b < page_.GetTextBlocksCount(); ++b)
      Step(*done, new Core::UpdateTextBlockAction(true, At(b, 0, 0, 0, 0)));
    Step(*done, new Core::UpdateTextBlocksAction(container_, pageNo_));
    for (int b = 0; b < page_.GetTextBlocksCount(); ++b)
      Step(*done, new Core::UpdateTextBlockActionInv(true, At(b, 0, 0, 0, 0)));
    return done;
  }

  // A block transform followed by a layout.
  Core::RollableAction* Transform(Core::RollableAction* transform, int b) {
    auto* edit = new Core::MultipleAction;
    Step(*edit, transform);
    return WithLayout(edit, At(b, 0, 0, 0, 0));
  }
  PageContainer* Container() { return container_; }

 private:
  Core::Document& doc_;
  Core::Page& page_;
  int pageNo_;
  PageContainer* container_;
};

}  // namespace composites
