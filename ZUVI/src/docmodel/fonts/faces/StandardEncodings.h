// The four named single-byte encodings of PDF (ISO 32000-1, Annex D) as maps
// from code to glyph name. A code an encoding leaves unassigned has no entry.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>

namespace Core {

using GlyphNameMap = std::map<std::uint8_t, std::string>;

GlyphNameMap MakeStandardMap();
GlyphNameMap MakeMacRomanMap();
GlyphNameMap MakeMacExpertMap();
GlyphNameMap MakeWinAnsiMap();

// Simple fonts derive from this privately. Each map is made at its first
// use and never changes afterwards: a page whose fonts name one encoding
// makes that one, and a process that draws no text makes none (all four were
// built whenever the model was loaded).
class StandardEncodings {
 public:
  static const GlyphNameMap& StandardMap();
  static const GlyphNameMap& MacRomanMap();
  static const GlyphNameMap& MacExpertMap();
  static const GlyphNameMap& WinAnsiMap();
  // StandardMap's codes and names as compiled in, in code order, for a
  // reader that wants no map made.
  static std::span<const std::pair<std::uint8_t, const char*>> StandardEntries();
  static const std::string m_DefaultGlyphName;
};

}  // namespace Core
