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

const GlyphNameMap& StandardEncodings::StandardMap() {
  static const GlyphNameMap map = MakeStandardMap();
  return map;
}

const GlyphNameMap& StandardEncodings::MacRomanMap() {
  static const GlyphNameMap map = MakeMacRomanMap();
  return map;
}

const GlyphNameMap& StandardEncodings::MacExpertMap() {
  static const GlyphNameMap map = MakeMacExpertMap();
  return map;
}

const GlyphNameMap& StandardEncodings::WinAnsiMap() {
  static const GlyphNameMap map = MakeWinAnsiMap();
  return map;
}
const std::string StandardEncodings::m_DefaultGlyphName = ".notdef";

}  // namespace Core
