// A run of text of the page content, as far as the text model reaches it
// today: its symbols with their Unicode values and their boxes in the text
// space of the block that holds them. The content layer replaces this class
// with the phrase it parses from a text object; the names are those it keeps.
#pragma once

#include <vector>

#include "util/Geometry.h"

namespace Core {

class CPhrase {
 public:
  struct Symbol {
    wchar_t value = 0;
    Math::Rectangle rect;
  };

  CPhrase() = default;
  explicit CPhrase(std::vector<Symbol> symbols) : m_Symbols(std::move(symbols)) {}

  int GetSymbolsCount() const { return int(m_Symbols.size()); }
  // Outside 0 ... count - 1: the empty rectangle and value 0.
  Math::Rectangle GetSymbolRect(int i) const { return Valid(i) ? m_Symbols[size_t(i)].rect : Math::Rectangle(); }
  wchar_t GetSymbolValue(int i) const { return Valid(i) ? m_Symbols[size_t(i)].value : 0; }

 private:
  bool Valid(int i) const { return i >= 0 && size_t(i) < m_Symbols.size(); }
  std::vector<Symbol> m_Symbols;
};

}  // namespace Core
