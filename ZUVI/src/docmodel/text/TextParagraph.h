// A paragraph of a page's editable text model: its words and the line
// starts of its last layout. The text-model layer replaces this class with
// the one that lays words out into lines; the names and the reading
// operations are those it keeps.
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

  explicit TextParagraph(const ParagraphInfo& info) : m_Info(info) {}

  int GetWordsCount() const { return int(m_Words.size()); }
  TextWord& GetWord(int i) { return m_Words[size_t(i)]; }
  const TextWord& GetWord(int i) const { return m_Words[size_t(i)]; }
  const ParagraphInfo& GetInfo() const { return m_Info; }

  // A new line of the given words; an empty vector changes nothing.
  void AddLine(const std::vector<TextWord>& words) {
    if (words.empty()) return;
    m_LineStarts.push_back(int(m_Words.size()));
    m_Words.insert(m_Words.end(), words.begin(), words.end());
  }
  void Add(const TextWord& word) { m_Words.push_back(word); }

  bool IsHavePhrase(const std::shared_ptr<CPhrase>& phrase) const {
    for (const auto& word : m_Words)
      if (word.IsHavePhrase(phrase)) return true;
    return false;
  }

  float GetHeight() const { return m_Height + m_Info.indents.top; }
  void SetHeight(float h) { m_Height = h - m_Info.indents.top; }
  int GetLineNumbers() const { return int(m_LineStarts.size()); }

  // The last line start not greater than w; 0 without line starts.
  int GetLineFirstWord(int w) const {
    int first = 0;
    for (int start : m_LineStarts) {
      if (start > w) break;
      first = start;
    }
    return first;
  }
  // One less than the first line start greater than w; the paragraph's last
  // word when none is.
  int GetLineLastWord(int w) const {
    for (int start : m_LineStarts)
      if (start > w) return start - 1;
    return GetWordsCount() - 1;
  }

 private:
  ParagraphInfo m_Info;
  float m_Height = 0;
  std::vector<TextWord> m_Words;
  std::vector<int> m_LineStarts;
};

}  // namespace Core
