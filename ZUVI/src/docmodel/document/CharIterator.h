// Positions in the text of a whole document, character by character: page,
// text block, paragraph, word, word part and symbol. Every word ends with one
// more part, its space, which holds exactly one character. Positions are
// plain integers, so they are stored, copied and compared without touching
// the pages; the text model is read only when a count, a character or a
// neighbour is needed, and the pages stepped into are loaded on demand.
//
// The iterators take no lock: callers keep the page list unchanged while they
// use them.
#pragma once

#include <cstdint>
#include <exception>
#include <iterator>
#include <memory>
#include <unordered_map>


#include "document/PageContainer.h"
#include "text/TextBlock.h"
#include "util/Geometry.h"

namespace Core {

// Nothing under the point, or no word of the page holds the phrase.
class PageContainer::HitTestException : public std::exception {
 public:
  const char* what() const noexcept override { return "No character there"; }
};

class PageContainer::CharIterator {
 public:
  struct TextBlockIndex {
    TextBlockIndex() = default;
    TextBlockIndex(int32_t p, int32_t b) : page(p), textBlock(b) {}
    int32_t page = 0;
    int32_t textBlock = 0;
  };
  // Each level names the indexes above its own; a level's accessor hides the
  // type of the same name inside the levels below, hence the qualified names.
  struct ParagraphIndex : TextBlockIndex {
    ParagraphIndex() = default;
    ParagraphIndex(int32_t p, int32_t b, int32_t para) : CharIterator::TextBlockIndex(p, b), paragraph(para) {}
    int32_t& PageIndex() { return page; }
    int32_t PageIndex() const { return page; }
    int32_t& TextBlockIndex() { return textBlock; }
    int32_t TextBlockIndex() const { return textBlock; }
    int32_t paragraph = 0;
  };
  struct WordIndex : ParagraphIndex {
    WordIndex() = default;
    WordIndex(int32_t p, int32_t b, int32_t para, int32_t w) : CharIterator::ParagraphIndex(p, b, para), word(w) {}
    int32_t& ParagraphIndex() { return paragraph; }
    int32_t ParagraphIndex() const { return paragraph; }
    int32_t word = 0;
  };
  struct WordPartIndex : WordIndex {
    WordPartIndex() = default;
    WordPartIndex(int32_t p, int32_t b, int32_t para, int32_t w, int32_t part) : CharIterator::WordIndex(p, b, para, w), wordPart(part) {}
    int32_t& WordIndex() { return word; }
    int32_t WordIndex() const { return word; }
    int32_t wordPart = 0;
  };
  struct SymbolIndex : WordPartIndex {
    SymbolIndex() = default;
    SymbolIndex(int32_t p, int32_t b, int32_t para, int32_t w, int32_t part, int32_t s)
        : CharIterator::WordPartIndex(p, b, para, w, part), symbol(s) {}
    int32_t& WordPartIndex() { return wordPart; }
    int32_t WordPartIndex() const { return wordPart; }
    int32_t symbol = 0;
  };

  using iterator_category = std::bidirectional_iterator_tag;
  using value_type = TextChar;
  using difference_type = int;
  using pointer = TextChar*;
  using reference = TextChar&;

  // Unbound: no container, all indexes 0.
  CharIterator() = default;
  // true: the document's first character; false: the end position.
  CharIterator(PageContainer* container, bool begin);
  CharIterator(PageContainer* container, const SymbolIndex& index) : m_Container(container), m_Index(index) {}
  // The character under a point of the page (page space).
  CharIterator(PageContainer* container, int page, const Math::Point& point);
  // The character nearest to the point within the page's first word that
  // holds the phrase.
  CharIterator(PageContainer* container, int page, const std::shared_ptr<CPhrase>& phrase, const Math::Point& point);
  // The page's first word that holds the phrase, at part 0 and the given
  // symbol.
  CharIterator(PageContainer* container, int page, const std::shared_ptr<CPhrase>& phrase, int symbol);

  bool IsAvaliable() const { return m_Container != nullptr; }
  PageContainer* GetContainer() const { return m_Container; }
  const SymbolIndex& GetIndexes() const { return m_Index; }
  void SetIndexes(const SymbolIndex& index) { m_Index = index; }

  // The last page's index at the end position.
  int GetPage() const;
  int GetTextBlock() const { return m_Index.textBlock; }
  int GetParagraph() const { return m_Index.paragraph; }
  int GetWord() const { return m_Index.word; }
  int GetWordPart() const { return m_Index.wordPart; }
  int GetSymbol() const { return m_Index.symbol; }

  // Loaded on this thread; the container keeps it alive. Null for an unbound
  // iterator or a position on no page.
  Page* GetCurPage();
  Page* GetCurPage() const;
  void UpdateCurrentUsePageNumber() const { m_CurrentPage = GetPage(); }
  int GetCurrentUsePageNumber() const { return m_CurrentPage; }
  // Null where the position names no such element.
  std::shared_ptr<TextBlock> GetCurTextBlock() const;
  TextParagraph* GetCurParagraph();
  const TextParagraph* GetCurParagraph() const;
  TextWord* GetCurWord();
  const TextWord* GetCurWord() const;
  // Null on the word's space.
  TextWordPart* GetCurPart();
  const TextWordPart* GetCurPart() const;
  CPhrase* GetCurPhrase() const;
  bool IsSpaceChar() const;

  // std::out_of_range where the position names no character (the end, an
  // unbound iterator).
  TextChar& operator*();
  const TextChar& operator*() const;
  TextChar* operator->() { return &**this; }
  const TextChar* operator->() const { return &**this; }
  CharIterator& ToBase() { return *this; }
  const CharIterator& ToBase() const { return *this; }

  // Forward from the end position (or past it) gives the end position; back
  // in a document without text stays at the end.
  CharIterator& operator++();
  CharIterator operator++(int) {
    CharIterator old = *this;
    ++*this;
    return old;
  }
  CharIterator& operator--();
  CharIterator operator--(int) {
    CharIterator old = *this;
    --*this;
    return old;
  }
  // Each moves to the first character of the next (previous) unit.
  void IncWordPart();
  void IncWord();
  void IncParagraph();
  void IncTextBlock();
  void IncPage();
  void DecWordPart();
  void DecWord();
  void DecParagraph();
  void DecTextBlock();
  void DecPage();

  // Characters of the current word part (1 on a space); 0 where none.
  int SymbolsEnd() const;
  // The first page from `from` on with at least one text block (pages are
  // loaded); the number of pages when none.
  int FindPageWithText(int from) const;

  // The container is not compared.
  bool operator==(const CharIterator& o) const { return Key() == o.Key(); }
  bool operator!=(const CharIterator& o) const { return !(*this == o); }
  bool operator<(const CharIterator& o) const { return Key() < o.Key(); }
  bool operator>(const CharIterator& o) const { return o < *this; }
  bool IsPageEqual(const CharIterator& o) const { return m_Index.page == o.m_Index.page; }
  bool IsTextBlockEqual(const CharIterator& o) const { return IsPageEqual(o) && m_Index.textBlock == o.m_Index.textBlock; }
  bool IsParagraphEqual(const CharIterator& o) const { return IsTextBlockEqual(o) && m_Index.paragraph == o.m_Index.paragraph; }
  bool IsWordsEqual(const CharIterator& o) const { return IsParagraphEqual(o) && m_Index.word == o.m_Index.word; }
  bool IsWordPartsEqual(const CharIterator& o) const { return IsWordsEqual(o) && m_Index.wordPart == o.m_Index.wordPart; }

  // The number of steps from `other` to this one; negative when `other`
  // lies after it.
  int operator-(const CharIterator& other) const;
  CharIterator operator+(int n) const;
  CharIterator operator-(int n) const;
  CharIterator& operator-=(int n);

  bool IsPagesFirstChar() const { return m_Index.textBlock == 0 && IsTextBlocksFirstChar(); }
  bool IsTextBlocksFirstChar() const { return m_Index.paragraph == 0 && IsParagraphsFirstChar(); }
  bool IsParagraphsFirstChar() const { return m_Index.word == 0 && IsWordsFirstChar(); }
  bool IsWordsFirstChar() const { return m_Index.wordPart == 0 && IsWordPartsFirstChar(); }
  bool IsWordPartsFirstChar() const { return m_Index.symbol == 0; }
  bool IsWordPartsLastChar() const { return m_Index.symbol + 1 == SymbolsEnd(); }
  bool IsWordsLastChar() const { return IsSpaceChar(); }
  bool IsParagraphsLastChar() const;
  bool IsTextBlocksLastChar() const;
  bool IsPagesLastChar() const;

  // Bounds and neighbours of the position; the iterator itself stays.
  CharIterator WordBegin() const;
  CharIterator WordEnd() const { return NextWord(); }
  CharIterator NextWord() const;
  CharIterator PrevWord() const;
  CharIterator LineBegin() const;
  CharIterator LineEnd() const;
  CharIterator TextBlockBegin() const;
  CharIterator TextBlockEnd() const;
  CharIterator PageBegin() const;
  CharIterator PageEnd() const;
  bool IsEqualLine(const CharIterator& other) const;
  bool IsDocumentsFirstParagraph() const;
  // The character of the line above (below) nearest in x; the end position
  // when there is no such line.
  CharIterator UpperChar() const;
  CharIterator UnderChar() const;

 private:
  struct Key6 {
    int32_t v[6];
    bool operator==(const Key6& o) const {
      for (int i = 0; i < 6; ++i)
        if (v[i] != o.v[i]) return false;
      return true;
    }
    bool operator<(const Key6& o) const {
      for (int i = 0; i < 6; ++i)
        if (v[i] != o.v[i]) return v[i] < o.v[i];
      return false;
    }
  };
  Key6 Key() const {
    return Key6{{m_Index.page, m_Index.textBlock, m_Index.paragraph, m_Index.word, m_Index.wordPart, m_Index.symbol}};
  }

  int PageCount() const { return m_Container ? m_Container->GetCount() : 0; }
  bool AtEnd() const { return m_Index.page >= PageCount(); }
  // The page at `index`, loaded; null outside the list.
  Page* LoadedPage(int index) const;
  int BlocksCount() const;
  int ParagraphsCount() const;
  int WordsCount() const;
  // The word's parts and its space.
  int PartsCount() const;
  TextChar* CurChar() const;
  CharIterator EndPosition() const { return CharIterator(m_Container, SymbolIndex(PageCount(), 0, 0, 0, 0, 0)); }
  // The character of the words [start, stop) of the current paragraph whose
  // left edge is nearest to x.
  CharIterator NearestInLine(int start, int stop, float x) const;
  void HitTestPoint(int page, const Math::Point& point);
  // Throws HitTestException when the page holds no such word.
  void FindPhraseWord(int page, const std::shared_ptr<CPhrase>& phrase);

  PageContainer* m_Container = nullptr;
  SymbolIndex m_Index;
  mutable int m_CurrentPage = 0;
};

class PageContainer::CharReverseIterator : public std::reverse_iterator<PageContainer::CharIterator> {
 public:
  using Base = std::reverse_iterator<CharIterator>;
  CharReverseIterator() = default;
  explicit CharReverseIterator(const CharIterator& base) : Base(base) {}
  CharReverseIterator(const Base& other) : Base(other) {}
  CharIterator& ToBase() { return current; }
  const CharIterator& ToBase() const { return current; }
  // The base moved n characters back.
  CharReverseIterator operator+(int n) const { return CharReverseIterator(current - n); }
};

// A per-thread pointer to a page container that never deletes it: each
// thread sees the container it last set through this object, null before.
// Kept in the thread's own table under a number no other object takes, so a
// new object at a dead one's address does not see what that one held.
class PageContainer::ThreadSpecificPtr {
 public:
  ThreadSpecificPtr();
  ThreadSpecificPtr(const ThreadSpecificPtr&) = delete;
  ThreadSpecificPtr& operator=(const ThreadSpecificPtr&) = delete;
  // What this thread set is dropped; other threads' entries go with them.
  ~ThreadSpecificPtr() { reset(nullptr); }

  PageContainer* get() const;
  PageContainer* operator->() const { return get(); }
  PageContainer& operator*() const { return *get(); }
  // This thread's container becomes `container`; the old one is not deleted.
  void reset(PageContainer* container = nullptr);
  // This thread's container, no longer held.
  PageContainer* release();

 private:
  static std::unordered_map<uint64_t, PageContainer*>& ThreadTable();
  const uint64_t id_;
};

}  // namespace Core
