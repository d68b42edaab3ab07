#include "text/TextParagraph.h"

#include <algorithm>
#include <cmath>

namespace Core {

const TextParagraph::LineSpacing TextParagraph::m_DefaultSpacing = MakeDefaultSpacing();

TextParagraph::LineSpacing MakeDefaultSpacing() {
  return TextParagraph::LineSpacing{TextParagraph::LineSpacing::Proportional, 1.0f};
}

// ------------------------------------------------------------ phrase iteration

TextParagraph::ConstPhrasesIterator TextParagraph::PhrasesBegin() const {
  if (m_Words.empty()) return PhrasesEnd();
  return ConstPhrasesIterator(this, 0, m_Words[0].PhrasesBegin());
}

TextParagraph::ConstPhrasesIterator& TextParagraph::ConstPhrasesIterator::operator++() {
  ++m_WordIt;
  if (m_WordIt == GetWord().PhrasesEnd()) {
    ++m_Word;
    if (!AtEnd()) m_WordIt = GetWord().PhrasesBegin();
  }
  return *this;
}

bool TextParagraph::ConstPhrasesIterator::operator==(const ConstPhrasesIterator& o) const {
  if (m_Word != o.m_Word) return false;
  if (AtEnd() && o.AtEnd()) return true;
  return m_WordIt == o.m_WordIt;
}

bool TextParagraph::ConstPhrasesIterator::IsFirstInLine() const {
  return m_WordIt.GetIndex() == 0 && m_Paragraph->GetLineFirstWord(m_Word) == m_Word;
}

bool TextParagraph::ConstPhrasesIterator::IsLastInLine() const {
  return IsSpace() && m_Paragraph->GetLineLastWord(m_Word) == m_Word;
}

// ------------------------------------------------------------ structure

void TextParagraph::AddLine(const std::vector<TextWord>& words) {
  if (words.empty()) return;
  m_LineStarts.push_back(GetWordsCount());
  m_Words.insert(m_Words.end(), words.begin(), words.end());
}

TextWord TextParagraph::Remove(int i) {
  TextWord word = std::move(m_Words[size_t(i)]);
  m_Words.erase(m_Words.begin() + i);
  return word;
}

bool TextParagraph::IsHavePhrase(const std::shared_ptr<CPhrase>& phrase) const {
  return std::any_of(m_Words.begin(), m_Words.end(), [&](const TextWord& w) { return w.IsHavePhrase(phrase); });
}

int TextParagraph::GetLineFirstWord(int w) const {
  int first = 0;
  for (int start : m_LineStarts) {
    if (start > w) break;
    first = start;
  }
  return first;
}

int TextParagraph::GetLineLastWord(int w) const {
  const auto next = std::upper_bound(m_LineStarts.begin(), m_LineStarts.end(), w);
  return next == m_LineStarts.end() ? GetWordsCount() - 1 : *next - 1;
}

// ------------------------------------------------------------ layout

float TextParagraph::LineStart(bool first) const {
  const Indents& in = m_Info.indents;
  const float left = m_Info.topLeft.x + in.left;
  if (in.firstLine > 0) return first ? left + in.firstLine : left;
  return first ? left : left - in.firstLine;
}

TextParagraph::LineInfo TextParagraph::GetWordsForLine(int first, float available) const {
  LineInfo line;
  const TextWord& head = m_Words[size_t(first)];
  float width = head.GetSize().width + head.GetSpace().GetDelta();
  line.ascent = head.GetAscent();
  line.descent = head.GetDescent();
  int i = first + 1;
  for (; i < GetWordsCount(); ++i) {
    const TextWord& word = m_Words[size_t(i)];
    const float w = word.GetSize().width;
    if (!(width + w <= available || Math::Equal(width + w, available, 0.01f))) break;
    line.ascent = std::max(line.ascent, word.GetAscent());
    line.descent = std::min(line.descent, word.GetDescent());
    width += w + word.GetSpace().GetDelta();
  }
  line.next = i;
  line.width = std::fabs(width);
  return line;
}

void TextParagraph::UpdateLine(int first, const LineInfo& line, const Math::Point& lineTopLeft, float available,
                               ClippingResets* resets) {
  const float baseline = lineTopLeft.y - line.ascent;
  float x = lineTopLeft.x;
  if (m_Info.aligment == Right) x += available - line.width;
  else if (m_Info.aligment == Center) x += (available - line.width) / 2;
  for (int i = first; i < line.next; ++i) {
    m_Words[size_t(i)].Update(Math::Point(x, baseline), resets);
    x += m_Words[size_t(i)].GetDelta();
  }
}

void TextParagraph::Update(float width, bool resetClipping) {
  ClippingResets resets;
  Update(width, resetClipping ? &resets : nullptr);
  resets.Apply();
}

void TextParagraph::Update(float width, ClippingResets* resets) {
  m_LineStarts.clear();
  m_Height = 0;
  if (m_Words.empty()) return;
  float y = m_Info.topLeft.y - m_Info.indents.top;
  const float right = m_Info.topLeft.x + width - m_Info.indents.right;
  int word = 0;
  while (word < GetWordsCount()) {
    const float lineX = LineStart(word == 0);
    const float available = right - lineX;
    const LineInfo line = GetWordsForLine(word, available);
    UpdateLine(word, line, Math::Point(lineX, y), available, resets);
    m_LineStarts.push_back(word);
    const float height = line.ascent - line.descent;
    float advance = height;
    if (m_Info.spacing.type == LineSpacing::Proportional) advance = m_Info.spacing.value * height;
    else if (m_Info.spacing.type == LineSpacing::Fixed) advance = m_Info.spacing.value;
    m_Height += advance;
    y -= advance;
    word = line.next;
  }
}

}  // namespace Core
