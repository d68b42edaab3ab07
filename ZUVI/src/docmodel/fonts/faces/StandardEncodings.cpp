#include "fonts/faces/StandardEncodings.h"

#include <iterator>
#include <utility>

namespace Core {
namespace {

#include "fonts/faces/StandardEncodings.inc"

template <size_t N>
GlyphNameMap ToMap(const std::pair<std::uint8_t, const char*> (&entries)[N]) {
  GlyphNameMap map;
  for (const auto& [code, name] : entries) map.emplace(code, name);
  return map;
}

}  // namespace

GlyphNameMap MakeStandardMap() { return ToMap(kStandardEncoding); }
GlyphNameMap MakeMacRomanMap() { return ToMap(kMacRomanEncoding); }
GlyphNameMap MakeMacExpertMap() { return ToMap(kMacExpertEncoding); }
GlyphNameMap MakeWinAnsiMap() { return ToMap(kWinAnsiEncoding); }

const GlyphNameMap StandardEncodings::m_StandardMap = MakeStandardMap();
const GlyphNameMap StandardEncodings::m_MacRomanMap = MakeMacRomanMap();
const GlyphNameMap StandardEncodings::m_MacExpertMap = MakeMacExpertMap();
const GlyphNameMap StandardEncodings::m_WinAnsiMap = MakeWinAnsiMap();
const std::string StandardEncodings::m_DefaultGlyphName = ".notdef";

}  // namespace Core
