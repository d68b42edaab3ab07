// The four named single-byte encodings of PDF (ISO 32000-1, Annex D) as maps
// from code to glyph name. A code an encoding leaves unassigned has no entry.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Core {

using GlyphNameMap = std::map<std::uint8_t, std::string>;

GlyphNameMap MakeStandardMap();
GlyphNameMap MakeMacRomanMap();
GlyphNameMap MakeMacExpertMap();
GlyphNameMap MakeWinAnsiMap();

// Simple fonts derive from this privately; its members are built during
// static initialisation and never change afterwards.
class StandardEncodings {
 public:
  static const GlyphNameMap m_StandardMap;
  static const GlyphNameMap m_MacRomanMap;
  static const GlyphNameMap m_MacExpertMap;
  static const GlyphNameMap m_WinAnsiMap;
  static const std::string m_DefaultGlyphName;
};

}  // namespace Core
