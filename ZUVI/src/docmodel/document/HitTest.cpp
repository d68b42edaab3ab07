// Points on a page to character positions, and the moves of a text editor:
// word, line, block and page bounds, and the lines above and below.
#include <cmath>
#include <vector>

#include "document/CharIterator.h"

namespace Core {

using CharIterator = PageContainer::CharIterator;

CharIterator PageContainer::HitTest(int page, const std::shared_ptr<CPhrase>& phrase, const Math::Point& point) {
  return CharIterator(this, page, phrase, point);
}

CharIterator PageContainer::HitTest(int page, const Math::Point& point) { return CharIterator(this, page, point); }

CharIterator::CharIterator(PageContainer* container, int page, const Math::Point& point) : m_Container(container) {
  HitTestPoint(page, point);
}

// FindPhraseWord settles the word, then the caret goes to the nearest left edge in that whole
// word, not just in the phrase's own part. The point need not lie inside a glyph, so a drag that
// strays off the text still gets a position.
CharIterator::CharIterator(PageContainer* container, int page, const std::shared_ptr<CPhrase>& phrase,
                           const Math::Point& point)
    : m_Container(container) {
  FindPhraseWord(page, phrase);
  const auto block = GetCurTextBlock();
  const TextWord* word = GetCurWord();
  if (!block || !word) throw HitTestException();
  const Math::Point p = block->PageToText(point);
  // Measured from the left edge at mid-height: the caret side of a glyph.
  auto measure = [&](const TextChar& c) {
    // With left edges at 0, 10 and 20 and a point at x = 6 at mid-height, the distances are 6, 4
    // and 14: the second symbol wins, which puts the caret after the first glyph.
    const Math::Rectangle r = c.GetRect();
    return p.Distance(Math::Point(r.Left(), r.Center().y));
  };
  bool found = false;
  float best = 0;
  int bestPart = 0, bestSymbol = 0;
  for (int part = 0; part < word->GetWordPartsCount(); ++part) {
    const TextWordPart& wp = word->GetWordPart(part);
    for (int s = 0; s < wp.GetSymbolsCount(); ++s) {
      const float d = measure(wp.GetSymbol(s));
      // The strict comparison keeps the earlier symbol when two are equally near.
      if (!found || d < best) {
        found = true;
        best = d;
        bestPart = part;
        bestSymbol = s;
      }
    }
  }
  // The space after the word is addressed as one part past the last, symbol 0. A point nearer to
  // its left edge than to that of the last glyph lands there, and so does any point on a word
  // without symbols.
  if (const float d = measure(word->GetSpace().GetChar()); !found || d < best) {
    bestPart = word->GetWordPartsCount();
    bestSymbol = 0;
  }
  m_Index.wordPart = bestPart;
  m_Index.symbol = bestSymbol;
}

CharIterator::CharIterator(PageContainer* container, int page, const std::shared_ptr<CPhrase>& phrase, int symbol)
    : m_Container(container) {
  FindPhraseWord(page, phrase);
  m_Index.wordPart = 0;
  // The symbol is stored as given, in the word's first part, so the caller must pass an index that
  // fits there.
  m_Index.symbol = symbol;
}

// Walks the page's words from its first block and stops at the first one that has the phrase.
// m_Index and m_CurrentPage change together and only on success; a bad page, a null phrase or a
// phrase not on the page throws.
void CharIterator::FindPhraseWord(int page, const std::shared_ptr<CPhrase>& phrase) {
  if (!m_Container || !phrase || page < 0 || page >= PageCount()) throw HitTestException();
  CharIterator it(m_Container, SymbolIndex(page, 0, 0, 0, 0, 0));
  while (it.m_Index.page == page) {
    const TextWord* word = it.GetCurWord();
    if (word && word->IsHavePhrase(phrase)) {
      m_Index = it.m_Index;
      m_CurrentPage = page;
      return;
    }
    it.IncWord();
  }
  throw HitTestException();
}

namespace {

// Whether a part riding on one of the block's lines (a superscript, a
// lowered letter) holds the point, in the block's text space: such a part
// may stand above or below the block's box, which its line's height gives.
bool RiderHolds(const TextBlock& block, const Math::Point& p) {
  for (int i = 0; i < block.GetParagraphsCount(); ++i) {
    const TextParagraph& paragraph = block.GetParagraph(i);
    for (int w = 0; w < paragraph.GetWordsCount(); ++w) {
      const TextWord& word = paragraph.GetWord(w);
      for (int k = 0; k < word.GetWordPartsCount(); ++k) {
        const TextWordPart& part = word.GetWordPart(k);
        // Only riding parts are tested, as the others are covered by the block's own box.
        if (part.Rides() && part.GetPhrase()->GetRect().Inside(p)) return true;
      }
    }
  }
  return false;
}

}  // namespace

// Works in two passes: first the blocks whose box or riding parts hold the point, then the
// characters of those blocks. The point is converted for each block separately, because each has
// its own text space. A point inside a block but on no character, such as a gap between lines,
// throws.
void CharIterator::HitTestPoint(int page, const Math::Point& point) {
  Page* pg = page >= 0 && page < PageCount() ? LoadedPage(page) : nullptr;
  if (!pg) throw HitTestException();
  m_CurrentPage = page;
  // A copy: the blocks stay while they are searched.
  const std::vector<std::shared_ptr<TextBlock>> blocks = pg->GetTextBlocks();
  std::vector<int> candidates;
  for (size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i] && (blocks[i]->GetRect().Inside(blocks[i]->PageToText(point)) ||
                      RiderHolds(*blocks[i], blocks[i]->PageToText(point))))
      candidates.push_back(int(i));
  if (candidates.empty()) throw HitTestException();

  float best = 3.4028235e38f;
  bool found = false;
  SymbolIndex result;
  // Once an earlier block has given a hit, a later block must offer a nearer centre to replace it.
  // If block 0 gave distance 3, a character in block 1 at distance 5 is passed over and the walk
  // goes on, while one at distance 2 wins.
  for (const int b : candidates) {
    const Math::Point p = blocks[size_t(b)]->PageToText(point);
    CharIterator it(m_Container, SymbolIndex(page, b, 0, 0, 0, 0));
    const CharIterator last = it.TextBlockEnd();
    // Within a block the first character in text order that holds the point
    // wins; the block's last one only when nothing was found before.
    while (it.m_Index.page == page && it.m_Index.textBlock == b) {
      const TextChar* c = it.CurChar();
      const Math::Rectangle r = c ? c->GetRect() : Math::Rectangle();
      const float d = c ? p.Distance(r.Center()) : best;
      // The last position is the space after the block's final word. It is tested too, but the
      // loop breaks there instead of advancing, so the walk doesn't run on into the next block.
      if (it != last) {
        if (c && r.Inside(p) && (!found || d < best)) {
          found = true;
          best = d;
          result = it.m_Index;
          break;
        }
        ++it;
      } else {
        if (!found && c && r.Inside(p) && d < best) {
          found = true;
          best = d;
          result = it.m_Index;
        }
        break;
      }
    }
  }
  if (!found) throw HitTestException();
  m_Index = result;
}

CharIterator CharIterator::WordBegin() const {
  CharIterator it = *this;
  it.m_Index.wordPart = it.m_Index.symbol = 0;
  return it;
}

CharIterator CharIterator::NextWord() const {
  CharIterator it = *this;
  it.IncWord();
  return it;
}

CharIterator CharIterator::PrevWord() const {
  // From inside a word the first step goes to that word's own start; only from the start does the
  // move reach the word before.
  if (m_Index.wordPart != 0 || m_Index.symbol != 0) return WordBegin();
  CharIterator it = *this;
  it.DecWord();
  return it;
}

CharIterator CharIterator::LineBegin() const {
  CharIterator it = WordBegin();
  // Word indices count within the paragraph, so changing the word alone is enough. Without a
  // paragraph the result is just the word's start.
  if (const TextParagraph* paragraph = GetCurParagraph()) it.m_Index.word = paragraph->GetLineFirstWord(m_Index.word);
  return it;
}

CharIterator CharIterator::LineEnd() const {
  CharIterator it = WordBegin();
  const TextParagraph* paragraph = GetCurParagraph();
  if (!paragraph || paragraph->GetWordsCount() == 0) return it;
  it.m_Index.word = paragraph->GetLineLastWord(m_Index.word);
  // Stands on the space after the line's last word, behind its last glyph, using the same
  // one-past-the-last part as the hit test.
  if (const TextWord* word = it.GetCurWord()) it.m_Index.wordPart = word->GetWordPartsCount();
  return it;
}

CharIterator CharIterator::TextBlockBegin() const {
  return CharIterator(m_Container, SymbolIndex(m_Index.page, m_Index.textBlock, 0, 0, 0, 0));
}

// Goes down level by level and stops early at an empty one, so an empty block ends where it
// begins. With 2 paragraphs, 5 words in the last and 3 parts in the last word, the result is
// paragraph 1, word 4, part 3, symbol 0.
CharIterator CharIterator::TextBlockEnd() const {
  CharIterator it = TextBlockBegin();
  const auto block = GetCurTextBlock();
  if (!block || block->GetParagraphsCount() == 0) return it;
  it.m_Index.paragraph = block->GetParagraphsCount() - 1;
  const TextParagraph& paragraph = block->GetParagraph(it.m_Index.paragraph);
  if (paragraph.GetWordsCount() == 0) return it;
  it.m_Index.word = paragraph.GetWordsCount() - 1;
  it.m_Index.wordPart = paragraph.GetWord(it.m_Index.word).GetWordPartsCount();
  return it;
}

CharIterator CharIterator::PageBegin() const {
  return CharIterator(m_Container, SymbolIndex(m_Index.page, 0, 0, 0, 0, 0));
}

CharIterator CharIterator::PageEnd() const {
  CharIterator it = PageBegin();
  const int blocks = it.BlocksCount();
  // On a page without blocks the end equals the beginning.
  if (blocks == 0) return it;
  it.m_Index.textBlock = blocks - 1;
  return it.TextBlockEnd();
}

bool CharIterator::IsEqualLine(const CharIterator& other) const {
  // The paragraph must be compared first: word indices restart in each paragraph, so first lines
  // of different paragraphs would otherwise look the same.
  if (!IsParagraphEqual(other)) return false;
  const TextParagraph* paragraph = GetCurParagraph();
  return paragraph && paragraph->GetLineFirstWord(m_Index.word) == paragraph->GetLineFirstWord(other.m_Index.word);
}

bool CharIterator::IsDocumentsFirstParagraph() const {
  return m_Index.page == FindPageWithText(0) && m_Index.textBlock == 0 && m_Index.paragraph == 0;
}

// Searches the words from start up to but not including stop for the left edge nearest to x;
// height plays no part. The page, block and paragraph come from this iterator, so callers move it
// to the target paragraph first. EndPosition means that no character was found.
CharIterator CharIterator::NearestInLine(int start, int stop, float x) const {
  const TextParagraph* paragraph = GetCurParagraph();
  if (!paragraph) return EndPosition();
  bool found = false;
  float best = 0;
  SymbolIndex result = m_Index;
  auto consider = [&](const TextChar& c, int word, int part, int symbol) {
    const float d = std::fabs(c.GetRect().Left() - x);
    if (!found || d < best) {
      found = true;
      best = d;
      result.word = word;
      result.wordPart = part;
      result.symbol = symbol;
    }
  };
  for (int w = std::max(start, 0); w < stop && w < paragraph->GetWordsCount(); ++w) {
    const TextWord& word = paragraph->GetWord(w);
    for (int part = 0; part < word.GetWordPartsCount(); ++part) {
      const TextWordPart& wp = word.GetWordPart(part);
      for (int s = 0; s < wp.GetSymbolsCount(); ++s) consider(wp.GetSymbol(s), w, part, s);
    }
    consider(word.GetSpace().GetChar(), w, word.GetWordPartsCount(), 0);
  }
  if (!found) return EndPosition();
  return CharIterator(m_Container, result);
}

// The first word of the current line is the exclusive end of the line above. With lines starting
// at words 0, 5 and 9 and the caret in word 10, stop is 9, word 8 belongs to the line starting at
// 5, and words 5 to 8 are searched. The x is taken from the current character on each call, not
// remembered between moves.
CharIterator CharIterator::UpperChar() const {
  const TextChar* c = CurChar();
  const TextParagraph* paragraph = GetCurParagraph();
  if (!c || !paragraph) return EndPosition();
  const float x0 = c->GetRect().Left();
  CharIterator it = *this;
  int stop = paragraph->GetLineFirstWord(m_Index.word);
  // On a paragraph's first line the line above is the last one of the previous paragraph, so stop
  // becomes that paragraph's word count. The document's first paragraph has none before it and
  // must return before DecParagraph.
  if (stop <= 0) {
    if (IsDocumentsFirstParagraph()) return EndPosition();
    it.DecParagraph();
    stop = it.WordsCount();
  }
  const TextParagraph* above = it.GetCurParagraph();
  if (!above || stop <= 0) return EndPosition();
  return it.NearestInLine(above->GetLineFirstWord(stop - 1), stop, x0);
}

CharIterator CharIterator::UnderChar() const {
  const TextChar* c = CurChar();
  const TextParagraph* paragraph = GetCurParagraph();
  if (!c || !paragraph) return EndPosition();
  const float x0 = c->GetRect().Left();
  CharIterator it = *this;
  // The word after the line's last one starts the line below. Past the paragraph's end the search
  // goes on at word 0 of the next paragraph, unless IncParagraph has reached the end of the text.
  int start = paragraph->GetLineLastWord(m_Index.word) + 1;
  if (start >= paragraph->GetWordsCount()) {
    it.IncParagraph();
    start = 0;
    if (it.AtEnd()) return EndPosition();
  }
  const TextParagraph* below = it.GetCurParagraph();
  if (!below || below->GetWordsCount() == 0) return EndPosition();
  return it.NearestInLine(start, below->GetLineLastWord(start) + 1, x0);
}

}  // namespace Core
