// A paragraph of a page's editable text model: its words, the layout found
// for them or set by the user, and the line starts of its last layout, which
// the character iterator's line questions read. Coordinates are in the
// block's text space, y upwards: a paragraph grows down from its top-left.
#pragma once

#include <cstdint>
#include <vector>

#include "text/TextWord.h"
#include "util/Geometry.h"

namespace Core {

class TextParagraph {
 public:
  struct Indents {
    float top = 0;
    float left = 0;
    float right = 0;
    // Positive: the first line starts further right. Zero or negative: every
    // other line starts at left minus this (a hanging indent).
    float firstLine = 0;
  };
  struct LineSpacing {
    enum SpacingType : int32_t { Proportional = 0, Fixed = 1 };
    SpacingType type = Proportional;
    float value = 1.0f;
  };
  enum AligmentType : int32_t { Left = 0, Right = 1, Center = 2 };
  struct ParagraphInfo {
    Math::Point topLeft;
    Indents indents;
    LineSpacing spacing;
    AligmentType aligment = Left;
  };
  struct LineInfo {
    int next = 0;
    float ascent = 0;
    float descent = 0;
    float width = 0;
  };

  static const LineSpacing m_DefaultSpacing;
  static constexpr AligmentType m_DefaultAligment = Left;

  class ConstPhrasesIterator {
   public:
    ConstPhrasesIterator() = default;
    ConstPhrasesIterator(const TextParagraph* paragraph, int word, TextWord::ConstPhrasesIterator wordIt)
        : m_Paragraph(paragraph), m_Word(word), m_WordIt(wordIt) {}

    const TextWord& GetWord() const { return m_Paragraph->GetWord(m_Word); }
    int GetWordIndex() const { return m_Word; }
    bool IsSpace() const { return m_WordIt.IsSpace(); }
    bool IsFirstInLine() const;
    bool IsLastInLine() const;
    CPhrase* operator*() const { return *m_WordIt; }
    ConstPhrasesIterator& operator++();
    bool operator==(const ConstPhrasesIterator& o) const;

   private:
    bool AtEnd() const { return !m_Paragraph || m_Word >= m_Paragraph->GetWordsCount(); }
    const TextParagraph* m_Paragraph = nullptr;
    int m_Word = 0;
    TextWord::ConstPhrasesIterator m_WordIt;
  };

  explicit TextParagraph(const ParagraphInfo& info) : m_Info(info) {}

  int GetWordsCount() const { return int(m_Words.size()); }
  TextWord& GetWord(int i) { return m_Words[size_t(i)]; }
  const TextWord& GetWord(int i) const { return m_Words[size_t(i)]; }
  std::vector<TextWord>::iterator WordsBegin() { return m_Words.begin(); }
  std::vector<TextWord>::iterator WordsEnd() { return m_Words.end(); }
  ConstPhrasesIterator PhrasesBegin() const;
  ConstPhrasesIterator PhrasesEnd() const { return ConstPhrasesIterator(this, GetWordsCount(), {}); }

  // A new line of the given words; an empty vector changes nothing.
  void AddLine(const std::vector<TextWord>& words);
  // These keep the line starts of the last layout.
  void Add(const TextWord& word) { m_Words.push_back(word); }
  void Insert(int i, const TextWord& word) { m_Words.insert(m_Words.begin() + i, word); }
  TextWord Remove(int i);

  bool IsHavePhrase(const std::shared_ptr<CPhrase>& phrase) const;
  // The paragraph lies below y.
  bool IsUnder(float y) const { return y > m_Info.topLeft.y; }
  void Move(const Math::Point& topLeft) { m_Info.topLeft = topLeft; }

  // Breaks the words into lines for the block's width and places them.
  void Update(float width, bool resetClipping);
  // The phrases moved are added to the resets when they are given.
  void Update(float width, ClippingResets* resets);
  LineInfo GetWordsForLine(int first, float available) const;
  void UpdateLine(int first, const LineInfo& line, const Math::Point& lineTopLeft, float available,
                  ClippingResets* resets);

  float GetHeight() const { return m_Height + m_Info.indents.top; }
  void SetHeight(float h) { m_Height = h - m_Info.indents.top; }
  const ParagraphInfo& GetInfo() const { return m_Info; }
  void SetIndents(const Indents& indents) { m_Info.indents = indents; }
  const Indents& GetIndents() const { return m_Info.indents; }
  const Indents& GetRightIndents() const { return m_Info.indents; }
  void SetRightIndent(float right) { m_Info.indents.right = right; }
  void SetSpacing(const LineSpacing& spacing) { m_Info.spacing = spacing; }

  // The last line start not greater than w; 0 without line starts.
  int GetLineFirstWord(int w) const;
  // One less than the first line start greater than w; the last word when
  // there is none.
  int GetLineLastWord(int w) const;
  int GetLineNumbers() const { return int(m_LineStarts.size()); }

 private:
  // The first line's start when first is true, then the others'.
  float LineStart(bool first) const;

  ParagraphInfo m_Info;
  float m_Height = 0;
  std::vector<TextWord> m_Words;
  std::vector<int> m_LineStarts;
};

TextParagraph::LineSpacing MakeDefaultSpacing();

}  // namespace Core
