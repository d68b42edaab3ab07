/*
 * Walks, lays out and measures a stack of paragraphs that share one rotation and one optional
 * mirroring in y. Queries descend from paragraph to word, then to the word's parts and its closing
 * space, so phrases, characters and bounds come out in text order. Update settles the block's
 * width first and then hands it to one paragraph after another while the insertion point moves
 * down. TextToPage and PageToText undo each other and read the same angle and mirror flag that
 * Rotate and SetReflected change. Paragraph indexes are not range checked here.
 */
#include "text/TextBlock.h"

#include <algorithm>

#include "content/VectorImage.h"

namespace Core {

// ------------------------------------------------------------ phrase iteration

void TextBlock::ConstPhrasesIterator::SkipEmpty() {
  while (!AtEnd() && GetParagraph().GetWordsCount() == 0) ++m_Paragraph;
  // Past the last paragraph the inner iterator goes back to its default, so it keeps no position
  // in a paragraph that has been left.
  m_ParagraphIt = AtEnd() ? TextParagraph::ConstPhrasesIterator() : GetParagraph().PhrasesBegin();
}

// Starts at paragraph 0 with no inner position and lets SkipEmpty supply one. In a block whose
// paragraphs all lack words the result equals PhrasesEnd, so a loop over it does not run.
TextBlock::ConstPhrasesIterator TextBlock::PhrasesBegin() const {
  ConstPhrasesIterator it(this, 0, {});
  it.SkipEmpty();
  return it;
}

TextBlock::ConstPhrasesIterator& TextBlock::ConstPhrasesIterator::operator++() {
  ++m_ParagraphIt;
  // The inner end must be asked of the paragraph still being walked, hence before m_Paragraph
  // moves on. An iterator already at the end must not be advanced, as GetParagraph would index
  // past the vector.
  if (m_ParagraphIt == GetParagraph().PhrasesEnd()) {
    ++m_Paragraph;
    SkipEmpty();
  }
  return *this;
}

bool TextBlock::ConstPhrasesIterator::operator==(const ConstPhrasesIterator& o) const {
  if (m_Paragraph != o.m_Paragraph) return false;
  // At the end the inner iterators say nothing, so they are left out. The blocks are not compared:
  // both iterators must come from the same one.
  if (AtEnd() && o.AtEnd()) return true;
  return m_ParagraphIt == o.m_ParagraphIt;
}

// ------------------------------------------------------------ structure

void TextBlock::Add(const TextParagraph& paragraph) {
  m_Paragraphs.push_back(paragraph);
  m_Height += paragraph.GetHeight();
}

TextParagraph TextBlock::Remove(int i) {
  // Moved out before the erase destroys the slot; the paragraphs behind it move down one index.
  TextParagraph paragraph = std::move(m_Paragraphs[size_t(i)]);
  m_Paragraphs.erase(m_Paragraphs.begin() + i);
  return paragraph;
}

bool TextBlock::IsHavePhrase(const std::shared_ptr<CPhrase>& phrase) const {
  return std::any_of(m_Paragraphs.begin(), m_Paragraphs.end(),
                     [&](const TextParagraph& p) { return p.IsHavePhrase(phrase); });
}

std::deque<TextWord> TextBlock::GetAllWords() const {
  std::deque<TextWord> words;
  for (const auto& paragraph : m_Paragraphs)
    for (int i = 0; i < paragraph.GetWordsCount(); ++i) words.push_back(paragraph.GetWord(i));
  return words;
}

std::vector<std::shared_ptr<CPhrase>> TextBlock::GetPhrases(bool withVirtual) const {
  std::vector<std::shared_ptr<CPhrase>> phrases;
  for (const auto& paragraph : m_Paragraphs)
    for (int i = 0; i < paragraph.GetWordsCount(); ++i) {
      const TextWord& word = paragraph.GetWord(i);
      for (int k = 0; k < word.GetWordPartsCount(); ++k) phrases.push_back(word.GetWordPart(k).GetPhrase());
      // The space follows the parts of its own word, which keeps the list in text order. Without
      // withVirtual the list holds no phrase that was made up to stand for a gap.
      if (withVirtual || !word.GetSpace().IsVirtual()) phrases.push_back(word.GetSpace().GetPhrase());
    }
  return phrases;
}

// ------------------------------------------------------------ orientation

void TextBlock::Rotate(float angle) {
  m_RotateAngle = angle;
  // Virtual spaces are included, or the gaps would keep the old angle while the letters around
  // them turn.
  for (const auto& phrase : GetPhrases(true)) phrase->SetRotateAngle(angle);
}

void TextBlock::SetRotateAngle(float angle) {
  for (const auto& phrase : GetPhrases(true)) phrase->SetRotateAngle(angle);
  m_RotateAngle = angle;
}

// Turns first and mirrors second. With a quarter turn (s = 1, c = 0) the point (1, 0) becomes (0,
// 1), and (0, -1) in a mirrored block.
Math::Point TextBlock::TextToPage(const Math::Point& p) const {
  float s, c;
  Math::SinCos(m_RotateAngle, s, c);
  Math::Point out(p.x * c - p.y * s, p.x * s + p.y * c);
  if (m_Reflected) out.y = -out.y;
  return out;
}

Math::Tetragon TextBlock::TextToPage(const Math::Rectangle& r) const {
  Math::Tetragon t(r);
  // Corners are converted one by one because a turned rectangle no longer has sides parallel to
  // the axes.
  for (uint8_t i = 0; i < 4; ++i) t[i] = TextToPage(t[i]);
  return t;
}

// Undoes TextToPage in the opposite order: the mirror first, then the turn by the negative angle.
// The mirrored quarter turn takes (0, -1) to (0, 1) and back to (1, 0).
Math::Point TextBlock::PageToText(const Math::Point& p) const {
  const Math::Point q(p.x, m_Reflected ? -p.y : p.y);
  float s, c;
  Math::SinCos(-m_RotateAngle, s, c);
  return Math::Point(q.x * c - q.y * s, q.x * s + q.y * c);
}

// ------------------------------------------------------------ layout

void TextBlock::Update(bool resetClipping) {
  float minWidth = 0;
  for (const auto& paragraph : m_Paragraphs) {
    const TextParagraph::Indents& in = paragraph.GetIndents();
    for (int i = 0; i < paragraph.GetWordsCount(); ++i) {
      float w = paragraph.GetWord(i).GetDelta() + in.left + in.right;
      // A negative first-line indent is left out, as it asks for no extra room. A first word of 40
      // with side indents of 5 each and a first-line indent of 10 needs 60; any later word of 40
      // needs 50.
      if (i == 0 && in.firstLine > 0) w += in.firstLine;
      minWidth = std::max(minWidth, w);
    }
  }
  // The width has to be final before the loop below, which breaks the paragraphs' lines to it.
  if (minWidth > m_Width) m_Width = minWidth;
  float total = 0;
  Math::Point at = m_TopLeft;
  ClippingResets resets;
  for (auto& paragraph : m_Paragraphs) {
    paragraph.Move(at);
    paragraph.Update(m_Width, resetClipping ? &resets : nullptr);
    total += paragraph.GetHeight();
    // y grows upwards, so the next paragraph starts below by the heights so far. From a top of
    // 700, heights of 24 and 36 put the paragraphs at 700 and 676 and give a total of 60.
    at.y = m_TopLeft.y - total;
  }
  // The resets collected from all paragraphs are applied together, once the last one has its
  // place.
  resets.Apply();
  if (total > m_Height) m_Height = total;
}

int TextBlock::GetLineNumbers() const {
  int n = 0;
  for (const auto& paragraph : m_Paragraphs) n += paragraph.GetLineNumbers();
  return n;
}

std::vector<float> TextBlock::GetParagraphsRightIndents() const {
  std::vector<float> indents;
  for (const auto& paragraph : m_Paragraphs) indents.push_back(paragraph.GetIndents().right);
  return indents;
}

void TextBlock::SetParagraphsRightIndents(const std::vector<float>& indents) {
  // Surplus indents are ignored, and paragraphs beyond the end of the list keep theirs.
  for (size_t i = 0; i < indents.size() && i < m_Paragraphs.size(); ++i) m_Paragraphs[i].SetRightIndent(indents[i]);
}

std::vector<float> TextBlock::CalcNewParagraphsRightIndents(float width) const {
  std::vector<float> result;
  for (const auto& paragraph : m_Paragraphs) {
    const TextParagraph::Indents& in = paragraph.GetIndents();
    // A paragraph without words has no line to fit.
    if (paragraph.GetWordsCount() == 0) {
      // Still adds an entry, so that indexes match the paragraphs when the list goes to
      // SetParagraphsRightIndents.
      result.push_back(in.right);
      continue;
    }
    float widest = 0;
    float line = in.left + in.firstLine;
    int lastWord = -1;
    for (auto it = paragraph.PhrasesBegin(); it != paragraph.PhrasesEnd(); ++it) {
      // Each word counts once, at its first phrase, with its full advance.
      const int w = it.GetWordIndex();
      if (w != lastWord) {
        line += paragraph.GetWord(w).GetDelta();
        lastWord = w;
      }
      if (it.IsLastInLine()) {
        widest = std::max(widest, line);
        line = in.left;
      }
    }
    const float r = in.right;
    // The present indent stays while it fits and otherwise shrinks to the room left, down to 0. At
    // width 200 with a widest line of 180, an indent of 10 stays and one of 30 becomes 20; a
    // widest line of 210 gives 0.
    if (widest + r > width) result.push_back(width - widest > 0 ? width - widest : 0);
    else result.push_back(r);
  }
  return result;
}

// ------------------------------------------------------------ characters

std::wstring TextBlock::GetText() const {
  std::wstring text;
  for (const auto& paragraph : m_Paragraphs) {
    // Without this skip the replacement below would hit the LF of the paragraph before, or an
    // empty string.
    if (paragraph.GetWordsCount() == 0) continue;
    for (int i = 0; i < paragraph.GetWordsCount(); ++i) text += paragraph.GetWord(i).GetText();
    text.back() = L'\r';
    text.push_back(L'\n');
  }
  return text;
}

std::vector<TextChar*> TextBlock::GetChars() {
  std::vector<TextChar*> chars;
  for (auto& paragraph : m_Paragraphs)
    for (int i = 0; i < paragraph.GetWordsCount(); ++i) {
      const auto word = paragraph.GetWord(i).GetChars();
      chars.insert(chars.end(), word.begin(), word.end());
    }
  return chars;
}

std::vector<Math::Tetragon> TextBlock::GetCharBounds() const {
  std::vector<Math::Tetragon> bounds;
  for (const auto& paragraph : m_Paragraphs)
    for (int i = 0; i < paragraph.GetWordsCount(); ++i) {
      const auto word = paragraph.GetWord(i).GetCharBounds();
      bounds.insert(bounds.end(), word.begin(), word.end());
    }
  return bounds;
}

int TextBlock::GetSymbolsCount() const {
  int n = 0;
  for (const auto& paragraph : m_Paragraphs)
    for (int i = 0; i < paragraph.GetWordsCount(); ++i) {
      const TextWord& word = paragraph.GetWord(i);
      for (int k = 0; k < word.GetWordPartsCount(); ++k) n += word.GetWordPart(k).GetSymbolsCount();
      // Virtual spaces are left out, so the count can be lower than the length of GetText: "ab"
      // with a real space and "cd" with a virtual one give 5.
      if (!word.GetSpace().IsVirtual()) ++n;
    }
  return n;
}

// ------------------------------------------------------------ overlap

bool TextBlock::IsIntersactionLine(float a, float b, float c, float d, float e, float f, float g, float h) {
  return Sign((e - a) * (c - a) - (f - b) * (d - b)) != Sign((g - a) * (c - a) - (h - b) * (d - b));
}

bool TextBlock::IsIntersect(const Math::Tetragon& o) const {
  const Math::Tetragon t = TestTextToPage();
  if (IsIntersactionLine(o[0].x, o[1].y, o[2].x, o[3].y, t[0].x, t[1].y, t[2].x, t[3].y)) return true;
  if (IsIntersactionLine(o[0].x, o[3].y, o[2].x, o[1].y, t[0].x, t[1].y, t[2].x, t[3].y)) return true;
  if (IsIntersactionLine(o[0].x, o[1].y, o[2].x, o[3].y, t[0].x, t[3].y, t[2].x, t[1].y)) return true;
  if (IsIntersactionLine(o[0].x, o[3].y, o[2].x, o[1].y, t[0].x, t[3].y, t[2].x, t[1].y)) return true;
  return t.IsRectIntersectRect(o);
}

bool TextBlock::IsIntersect(const GraphicsObject& object) const { return IsIntersect(Math::Tetragon(object.Bound())); }

}  // namespace Core
