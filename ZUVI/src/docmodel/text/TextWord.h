// The lower levels of a page's editable text model: characters, word parts,
// the space after each word, and words. Every leaf points into a phrase of
// the page content. The text-model layer replaces these classes with the
// ones it builds from the page's phrases (layout, symbol editing); the names
// and the reading operations are those it keeps.
#pragma once

#include <memory>
#include <vector>

#include "content/Phrase.h"
#include "util/Geometry.h"

namespace Core {

class TextChar {
 public:
  TextChar() = default;
  TextChar(std::shared_ptr<CPhrase> phrase, int symbolIndex) : m_Phrase(std::move(phrase)), m_SymbolIndex(symbolIndex) {}

  // In the text space of the block.
  Math::Rectangle GetRect() const { return m_Phrase ? m_Phrase->GetSymbolRect(m_SymbolIndex) : Math::Rectangle(); }
  wchar_t GetValue() const { return m_Phrase ? m_Phrase->GetSymbolValue(m_SymbolIndex) : 0; }
  bool IsEqual(wchar_t c) const { return GetValue() == c; }
  const std::shared_ptr<CPhrase>& GetPhrase() const { return m_Phrase; }
  int GetSymbolIndex() const { return m_SymbolIndex; }

 private:
  std::shared_ptr<CPhrase> m_Phrase;
  int m_SymbolIndex = 0;
};

// One whole phrase seen as a run of characters.
class TextWordPart {
 public:
  TextWordPart(float rise, std::shared_ptr<CPhrase> phrase) : m_Rise(rise), m_Phrase(std::move(phrase)) {
    const int n = m_Phrase ? m_Phrase->GetSymbolsCount() : 0;
    for (int i = 0; i < n; ++i) m_Chars.emplace_back(m_Phrase, i);
  }

  int GetSymbolsCount() const { return int(m_Chars.size()); }
  TextChar& GetSymbol(int i) { return m_Chars[size_t(i)]; }
  const TextChar& GetSymbol(int i) const { return m_Chars[size_t(i)]; }
  const std::shared_ptr<CPhrase>& GetPhrase() const { return m_Phrase; }
  bool IsEqual(const std::shared_ptr<CPhrase>& phrase) const { return m_Phrase == phrase; }
  float GetRise() const { return m_Rise; }

 private:
  float m_Rise;
  std::shared_ptr<CPhrase> m_Phrase;
  std::vector<TextChar> m_Chars;
};

// The space after a word: symbol 0 of its phrase.
class TextSpace {
 public:
  TextSpace(float rise, std::shared_ptr<CPhrase> phrase) : m_Char(std::move(phrase), 0), m_Rise(rise) {}

  TextChar& GetChar() { return m_Char; }
  const TextChar& GetChar() const { return m_Char; }
  const std::shared_ptr<CPhrase>& GetPhrase() const { return m_Char.GetPhrase(); }
  float GetRise() const { return m_Rise; }

 private:
  TextChar m_Char;
  float m_Rise;
};

class TextWord {
 public:
  explicit TextWord(TextSpace space) : m_Space(std::move(space)) {}
  TextWord(std::vector<TextWordPart> parts, TextSpace space) : m_Parts(std::move(parts)), m_Space(std::move(space)) {}

  int GetWordPartsCount() const { return int(m_Parts.size()); }
  TextWordPart& GetWordPart(int i) { return m_Parts[size_t(i)]; }
  const TextWordPart& GetWordPart(int i) const { return m_Parts[size_t(i)]; }
  TextSpace& GetSpace() { return m_Space; }
  const TextSpace& GetSpace() const { return m_Space; }
  void Add(TextWordPart part) { m_Parts.push_back(std::move(part)); }

  // Pointer identity; the space's phrase counts.
  bool IsHavePhrase(const std::shared_ptr<CPhrase>& phrase) const {
    for (const auto& part : m_Parts)
      if (part.IsEqual(phrase)) return true;
    return m_Space.GetPhrase() == phrase;
  }

 private:
  std::vector<TextWordPart> m_Parts;
  TextSpace m_Space;
};

}  // namespace Core
