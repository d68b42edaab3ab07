// The top level of a page's editable text model: an upright rectangle of
// paragraphs in the block's text space, which is page space turned back by
// the block's rotation about the page origin and, for a mirrored block,
// mirrored in y. The block owns the layout of its text: Update stacks the
// paragraphs from the top-left point down and moves every phrase into place.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "text/TextParagraph.h"
#include "util/Geometry.h"

namespace Core {

class GraphicsObject;

class TextBlock {
 public:
  class ConstPhrasesIterator {
   public:
    ConstPhrasesIterator() = default;
    ConstPhrasesIterator(const TextBlock* block, int paragraph, TextParagraph::ConstPhrasesIterator paragraphIt)
        : m_Block(block), m_Paragraph(paragraph), m_ParagraphIt(paragraphIt) {}

    const TextParagraph& GetParagraph() const { return m_Block->GetParagraph(m_Paragraph); }
    const TextWord& GetWord() const { return m_ParagraphIt.GetWord(); }
    bool IsSpace() const { return m_ParagraphIt.IsSpace(); }
    bool IsFirstInLine() const { return m_ParagraphIt.IsFirstInLine(); }
    bool IsLastInLine() const { return m_ParagraphIt.IsLastInLine(); }
    CPhrase* operator*() const { return *m_ParagraphIt; }
    ConstPhrasesIterator& operator++();
    bool operator==(const ConstPhrasesIterator& o) const;

   private:
    bool AtEnd() const { return !m_Block || m_Paragraph >= m_Block->GetParagraphsCount(); }
    // Steps over paragraphs without words, which have no phrase to stand on.
    void SkipEmpty();
    friend class TextBlock;
    const TextBlock* m_Block = nullptr;
    int m_Paragraph = 0;
    TextParagraph::ConstPhrasesIterator m_ParagraphIt;
  };

  TextBlock(const Math::Point& topLeft, float width, float rotateAngle, bool reflected)
      : m_TopLeft(topLeft), m_Width(width), m_RotateAngle(rotateAngle), m_Reflected(reflected) {}

  int GetParagraphsCount() const { return int(m_Paragraphs.size()); }
  TextParagraph& GetParagraph(int i) { return m_Paragraphs[size_t(i)]; }
  const TextParagraph& GetParagraph(int i) const { return m_Paragraphs[size_t(i)]; }
  std::vector<TextParagraph>::iterator ParagraphsBegin() { return m_Paragraphs.begin(); }
  std::vector<TextParagraph>::iterator ParagraphsEnd() { return m_Paragraphs.end(); }
  // The block grows by the paragraph's height.
  void Add(const TextParagraph& paragraph);
  // These keep the height; the block is laid out again afterwards.
  void Insert(int i, const TextParagraph& paragraph) { m_Paragraphs.insert(m_Paragraphs.begin() + i, paragraph); }
  TextParagraph Remove(int i);

  bool IsHavePhrase(const std::shared_ptr<CPhrase>& phrase) const;
  std::deque<TextWord> GetAllWords() const;
  std::vector<std::shared_ptr<CPhrase>> GetPhrases(bool withVirtual) const;
  ConstPhrasesIterator PhrasesBegin() const;
  ConstPhrasesIterator PhrasesEnd() const { return ConstPhrasesIterator(this, GetParagraphsCount(), {}); }
  void DbgMakeString() const {}

  const Math::Point& GetTopLeft() const { return m_TopLeft; }
  void Move(const Math::Point& topLeft) { m_TopLeft = topLeft; }
  // Left, bottom, right, top in text space.
  Math::Rectangle GetRect() const {
    return Math::Rectangle(m_TopLeft.x, m_TopLeft.y, m_TopLeft.x + m_Width, m_TopLeft.y - m_Height);
  }
  Math::Size GetSize() const { return Math::Size(m_Width, m_Height); }
  void SetWidth(float width) { m_Width = width; }
  void SetHeight(float height) { m_Height = height; }

  float GetRotateAngle() const { return m_RotateAngle; }
  // Each phrase turns about its own baseline origin; no new layout.
  void Rotate(float angle);
  void SetRotateAngle(float angle);
  bool IsReflected() const { return m_Reflected; }
  void SetReflected(bool reflected) { m_Reflected = reflected; }

  Math::Point TextToPage(const Math::Point& p) const;
  Math::Tetragon TextToPage(const Math::Rectangle& r) const;
  Math::Point PageToText(const Math::Point& p) const;
  Math::Tetragon TestTextToPage() const { return TextToPage(GetRect()); }

  // Widens the block to its widest word and indents, stacks the paragraphs
  // and grows the height to theirs; it never narrows or lowers the block.
  void Update(bool resetClipping);
  int GetLineNumbers() const;
  std::vector<float> GetParagraphsRightIndents() const;
  void SetParagraphsRightIndents(const std::vector<float>& indents);
  // Right indents that let the widest line of each paragraph fit width.
  std::vector<float> CalcNewParagraphsRightIndents(float width) const;

  // Each paragraph ends in CR LF instead of its last word's space.
  std::wstring GetText() const;
  std::vector<TextChar*> GetChars();
  std::vector<Math::Tetragon> GetCharBounds() const;
  // Characters, and one for each space that the content holds.
  int GetSymbolsCount() const;

  bool IsIntersect(const TextBlock& other) const { return IsIntersect(other.TestTextToPage()); }
  bool IsIntersect(const Math::Tetragon& other) const;
  bool IsIntersect(const GraphicsObject& object) const;
  static bool IsIntersactionLine(float a, float b, float c, float d, float e, float f, float g, float h);
  static bool Sign(float v) { return v > 0; }

 private:
  Math::Point m_TopLeft;
  float m_Width;
  float m_Height = 0;
  float m_RotateAngle;
  bool m_Reflected;
  std::vector<TextParagraph> m_Paragraphs;
};

}  // namespace Core
