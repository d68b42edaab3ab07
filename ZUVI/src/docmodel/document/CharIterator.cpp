/*
 * Walks a document's text one character at a time, and keeps a page container pointer for each
 * thread. A position is six indexes, resolved again from the page downwards at each access, so no
 * pointer into the text is cached. Forward steps carry from the symbol up towards the page.
 * Backward steps borrow: the higher level moves back first, then the lower index is set to the new
 * count and decremented. The end position has the page count as its page index and zeros below it.
 */
#include "document/CharIterator.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>

namespace Core {

using CharIterator = PageContainer::CharIterator;
using CharReverseIterator = PageContainer::CharReverseIterator;

// ---------------------------------------------------------------- container

CharIterator PageContainer::CharsBegin() { return CharIterator(this, true); }
CharIterator PageContainer::CharsEnd() { return CharIterator(this, false); }
// The page is neither loaded nor checked here, so on a page without text the position names no
// character.
CharIterator PageContainer::CharsBegin(int page) {
  return CharIterator(this, CharIterator::SymbolIndex(page, 0, 0, 0, 0, 0));
}
CharIterator PageContainer::CharsEnd(int page) {
  // A page outside the list gives the document's end, not an error.
  if (page < 0 || page >= GetCount()) return CharsEnd();
  return CharsBegin(page).PageEnd();
}
CharReverseIterator PageContainer::CharsRBegin() { return CharReverseIterator(CharsEnd()); }
CharReverseIterator PageContainer::CharsREnd() { return CharReverseIterator(CharsBegin()); }

// ------------------------------------------------------------ construction

CharIterator::CharIterator(PageContainer* container, bool begin) : m_Container(container) {
  // Without any text both cases give the page count, so begin equals end and a loop over the
  // characters does not run.
  m_Index.page = begin ? FindPageWithText(0) : PageCount();
}

int CharIterator::GetPage() const {
  // With 5 pages the end position has page index 5 and reports 4. A container without pages
  // reports -1.
  if (m_Container && m_Index.page == PageCount()) return m_Index.page - 1;
  return m_Index.page;
}

// ------------------------------------------------------------------ access

Page* CharIterator::LoadedPage(int index) const {
  if (!m_Container) return nullptr;
  return m_Container->LoadPage(index).get();
}

Page* CharIterator::GetCurPage() {
  m_CurrentPage = GetPage();
  return LoadedPage(m_CurrentPage);
}

Page* CharIterator::GetCurPage() const {
  m_CurrentPage = GetPage();
  return LoadedPage(m_CurrentPage);
}

std::shared_ptr<TextBlock> CharIterator::GetCurTextBlock() const {
  // Uses the raw page index, not GetPage(), which would turn the end position into the first block
  // of the last page.
  if (AtEnd() || m_Index.page < 0) return nullptr;
  m_CurrentPage = m_Index.page;
  Page* page = LoadedPage(m_Index.page);
  return page ? page->GetTextBlock(m_Index.textBlock) : nullptr;
}

const TextParagraph* CharIterator::GetCurParagraph() const {
  const auto block = GetCurTextBlock();
  if (!block || m_Index.paragraph < 0 || m_Index.paragraph >= block->GetParagraphsCount()) return nullptr;
  // The page keeps the block.
  return &block->GetParagraph(m_Index.paragraph);
}
TextParagraph* CharIterator::GetCurParagraph() {
  return const_cast<TextParagraph*>(static_cast<const CharIterator*>(this)->GetCurParagraph());
}

const TextWord* CharIterator::GetCurWord() const {
  const TextParagraph* paragraph = GetCurParagraph();
  if (!paragraph || m_Index.word < 0 || m_Index.word >= paragraph->GetWordsCount()) return nullptr;
  return &paragraph->GetWord(m_Index.word);
}
TextWord* CharIterator::GetCurWord() {
  return const_cast<TextWord*>(static_cast<const CharIterator*>(this)->GetCurWord());
}

const TextWordPart* CharIterator::GetCurPart() const {
  const TextWord* word = GetCurWord();
  if (!word || m_Index.wordPart < 0 || m_Index.wordPart >= word->GetWordPartsCount()) return nullptr;
  return &word->GetWordPart(m_Index.wordPart);
}
TextWordPart* CharIterator::GetCurPart() {
  return const_cast<TextWordPart*>(static_cast<const CharIterator*>(this)->GetCurPart());
}

bool CharIterator::IsSpaceChar() const {
  const TextWord* word = GetCurWord();
  // The space sits one past the real parts: in a word with 2 parts they are 0 and 1, and the space
  // is 2.
  return word && m_Index.wordPart == word->GetWordPartsCount();
}

CPhrase* CharIterator::GetCurPhrase() const {
  const TextWord* word = GetCurWord();
  if (!word) return nullptr;
  if (m_Index.wordPart == word->GetWordPartsCount()) return word->GetSpace().GetPhrase().get();
  const TextWordPart* part = GetCurPart();
  return part ? part->GetPhrase().get() : nullptr;
}

TextChar* CharIterator::CurChar() const {
  const TextWord* word = GetCurWord();
  if (!word) return nullptr;
  // This must come before GetCurPart, which gives null for the space.
  if (m_Index.wordPart == word->GetWordPartsCount())
    return m_Index.symbol == 0 ? const_cast<TextChar*>(&word->GetSpace().GetChar()) : nullptr;
  const TextWordPart* part = GetCurPart();
  if (!part || m_Index.symbol < 0 || m_Index.symbol >= part->GetSymbolsCount()) return nullptr;
  return const_cast<TextChar*>(&part->GetSymbol(m_Index.symbol));
}

TextChar& CharIterator::operator*() {
  TextChar* c = CurChar();
  if (!c) throw std::out_of_range("No character at this text position");
  return *c;
}
const TextChar& CharIterator::operator*() const {
  const TextChar* c = CurChar();
  if (!c) throw std::out_of_range("No character at this text position");
  return *c;
}

// ------------------------------------------------------------------ counts

int CharIterator::BlocksCount() const {
  if (AtEnd() || m_Index.page < 0) return 0;
  m_CurrentPage = m_Index.page;
  Page* page = LoadedPage(m_Index.page);
  return page ? page->GetTextBlocksCount() : 0;
}

int CharIterator::ParagraphsCount() const {
  const auto block = GetCurTextBlock();
  return block ? block->GetParagraphsCount() : 0;
}

int CharIterator::WordsCount() const {
  const TextParagraph* paragraph = GetCurParagraph();
  return paragraph ? paragraph->GetWordsCount() : 0;
}

int CharIterator::PartsCount() const {
  const TextWord* word = GetCurWord();
  // Counts the space too, so a word without parts still gives 1. A result of 0 means there is no
  // word at all, and the stepping loops rely on that difference.
  return word ? word->GetWordPartsCount() + 1 : 0;
}

int CharIterator::SymbolsEnd() const {
  const TextWord* word = GetCurWord();
  // A part index equal to the count is allowed, since it is the space.
  if (!word || m_Index.wordPart < 0 || m_Index.wordPart > word->GetWordPartsCount()) return 0;
  if (m_Index.wordPart == word->GetWordPartsCount()) return 1;
  return word->GetWordPart(m_Index.wordPart).GetSymbolsCount();
}

// Loads pages one after another until one has text, so a long run of pages without text is loaded
// in full.
int CharIterator::FindPageWithText(int from) const {
  const int count = PageCount();
  for (int i = std::max(from, 0); i < count; ++i) {
    const Page* page = LoadedPage(i);
    if (page && page->GetTextBlocksCount() > 0) return i;
  }
  return count;
}

// ---------------------------------------------------------------- stepping
//
// The counts are compared with >= rather than ==, so that a position the
// text model no longer has (a block that lost paragraphs) still moves on.

CharIterator& CharIterator::operator++() {
  if (!m_Container) return *this;
  // At or past the end: the end position.
  if (AtEnd()) {
    m_Index = SymbolIndex(PageCount(), 0, 0, 0, 0, 0);
    return *this;
  }
  // In a word with one part of 2 symbols, part and symbol go 0,0 then 0,1 then 1,0 (the space),
  // and then 0,0 of the next word.
  ++m_Index.symbol;
  if (m_Index.symbol >= SymbolsEnd()) IncWordPart();
  // A part whose phrase has no symbols holds no character.
  while (!AtEnd() && PartsCount() > 0 && SymbolsEnd() == 0) IncWordPart();
  return *this;
}

void CharIterator::IncWordPart() {
  ++m_Index.wordPart;
  m_Index.symbol = 0;
  // PartsCount includes the space, so the carry to the next word comes only after it.
  if (m_Index.wordPart >= PartsCount()) IncWord();
}

void CharIterator::IncWord() {
  ++m_Index.word;
  m_Index.wordPart = m_Index.symbol = 0;
  if (m_Index.word >= WordsCount()) IncParagraph();
}

void CharIterator::IncParagraph() {
  ++m_Index.paragraph;
  m_Index.word = m_Index.wordPart = m_Index.symbol = 0;
  if (m_Index.paragraph >= ParagraphsCount()) IncTextBlock();
}

void CharIterator::IncTextBlock() {
  ++m_Index.textBlock;
  m_Index.paragraph = m_Index.word = m_Index.wordPart = m_Index.symbol = 0;
  if (m_Index.textBlock >= BlocksCount()) IncPage();
}

void CharIterator::IncPage() {
  // Pages without text are skipped; when none is left, the page count comes back, which is the
  // end.
  if (!AtEnd()) m_Index.page = FindPageWithText(m_Index.page + 1);
  // The lower indexes are cleared at the end as well, because equality compares all six.
  m_Index = SymbolIndex(m_Index.page, 0, 0, 0, 0, 0);
}

CharIterator& CharIterator::operator--() {
  if (!m_Container) return *this;
  // Without text there is no character to go back to, and the borrowing below would leave negative
  // indexes.
  if (AtEnd() && FindPageWithText(0) >= PageCount()) return *this;
  if (m_Index.symbol <= 0) {
    DecWordPart();
    // Set one past the last symbol; the common decrement below then lands on it. From the start of
    // a word, going back to a word with one part gives part 1, its space, with count 1 and so
    // symbol 0.
    m_Index.symbol = SymbolsEnd();
    // Passes over parts without symbols, and stops where there is no word.
    while (m_Index.symbol == 0 && PartsCount() > 0) {
      DecWordPart();
      m_Index.symbol = SymbolsEnd();
    }
  }
  --m_Index.symbol;
  return *this;
}

void CharIterator::DecWordPart() {
  if (m_Index.wordPart <= 0) {
    DecWord();
    // Read only after DecWord, since it must count the parts of the word just reached. The levels
    // above keep the same order.
    m_Index.wordPart = PartsCount();
  }
  --m_Index.wordPart;
  m_Index.symbol = 0;
}

void CharIterator::DecWord() {
  if (m_Index.word <= 0) {
    DecParagraph();
    m_Index.word = WordsCount();
  }
  --m_Index.word;
  m_Index.wordPart = m_Index.symbol = 0;
}

void CharIterator::DecParagraph() {
  if (m_Index.paragraph <= 0) {
    DecTextBlock();
    m_Index.paragraph = ParagraphsCount();
  }
  --m_Index.paragraph;
  m_Index.word = m_Index.wordPart = m_Index.symbol = 0;
}

void CharIterator::DecTextBlock() {
  if (m_Index.textBlock <= 0) {
    DecPage();
    m_Index.textBlock = BlocksCount();
  }
  --m_Index.textBlock;
  m_Index.paragraph = m_Index.word = m_Index.wordPart = m_Index.symbol = 0;
}

void CharIterator::DecPage() {
  // At the first page with text it stays, so that stepping back from the
  // document's first character lands on that page's last one.
  const int first = FindPageWithText(0);
  if (m_Index.page > first) {
    // The minimum brings a page index past the end back into range: with 5 pages the search starts
    // at 4.
    int p = std::min(m_Index.page, PageCount()) - 1;
    // Needs no check at first itself, which is known to have text.
    while (p > first) {
      const Page* page = LoadedPage(p);
      if (page && page->GetTextBlocksCount() > 0) break;
      --p;
    }
    m_Index.page = p;
  }
  m_Index = SymbolIndex(m_Index.page, 0, 0, 0, 0, 0);
}

int CharIterator::operator-(const CharIterator& other) const {
  if (other == *this) return 0;
  // The swapped call cannot swap again, so this recurses once at most.
  if (*this < other) return -(other - *this);
  // The distance is found by walking, so its cost grows with the characters between, and the pages
  // on the way are loaded.
  CharIterator it = other;
  int steps = 0;
  // Stops at the end, or once past a position that no step reaches.
  while (it != *this && !it.AtEnd() && it < *this) {
    ++it;
    ++steps;
  }
  return steps;
}

CharIterator CharIterator::operator+(int n) const {
  CharIterator it = *this;
  if (n >= 0) {
    // Forward movement stops at the end. Backward movement has no such stop, and from the
    // document's first character it goes on from that page's last one.
    for (int i = 0; i < n && !it.AtEnd(); ++i) ++it;
  } else {
    // Counted in 64 bits, because negating the smallest int would overflow.
    for (int64_t i = 0; i < -int64_t(n); ++i) --it;
  }
  return it;
}

CharIterator CharIterator::operator-(int n) const {
  // The smallest int has no positive counterpart, so it is replaced by the largest, one step
  // fewer.
  return *this + (n == INT32_MIN ? INT32_MAX : -n);
}

CharIterator& CharIterator::operator-=(int n) {
  *this = *this - n;
  return *this;
}

// ------------------------------------------------------------- unit bounds

bool CharIterator::IsParagraphsLastChar() const { return IsSpaceChar() && m_Index.word == WordsCount() - 1; }

// The last character is the space of the last word in the last paragraph; each wider test builds
// on the narrower one.
bool CharIterator::IsTextBlocksLastChar() const {
  return IsParagraphsLastChar() && m_Index.paragraph == ParagraphsCount() - 1;
}

bool CharIterator::IsPagesLastChar() const {
  return m_Index.textBlock == BlocksCount() - 1 && IsTextBlocksLastChar();
}

namespace {
// Numbers only go up, so none is taken twice; atomic because objects may be created on several
// threads.
std::atomic<uint64_t> g_nextThreadSpecificId{1};
}  // namespace

PageContainer::ThreadSpecificPtr::ThreadSpecificPtr() : id_(g_nextThreadSpecificId.fetch_add(1)) {}

std::unordered_map<uint64_t, PageContainer*>& PageContainer::ThreadSpecificPtr::ThreadTable() {
  // One table for each thread serves all these objects, told apart by id_, so no lock is needed.
  thread_local std::unordered_map<uint64_t, PageContainer*> table;
  return table;
}

PageContainer* PageContainer::ThreadSpecificPtr::get() const {
  const auto& table = ThreadTable();
  // Uses find, so that asking adds no empty entry.
  const auto found = table.find(id_);
  return found == table.end() ? nullptr : found->second;
}

void PageContainer::ThreadSpecificPtr::reset(PageContainer* container) {
  auto& table = ThreadTable();
  if (container)
    table[id_] = container;
  else
    table.erase(id_);
}

PageContainer* PageContainer::ThreadSpecificPtr::release() {
  // Read before the reset, which erases the entry.
  PageContainer* held = get();
  reset(nullptr);
  return held;
}

}  // namespace Core
