/*
 * Turns the compiled-in tables into maps from code to glyph name, built on first request and then
 * shared by reference, while StandardEntries views its table directly.
 */
#include "fonts/faces/StandardEncodings.h"

#include <iterator>
#include <utility>

namespace Core {
namespace {

#include "fonts/faces/StandardEncodings.inc"

// N is deduced from the array, so a table can grow without a count to update. Were a code listed
// twice, emplace would keep the first name.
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

namespace {
// One map of each maker, made at its first use.
template <GlyphNameMap (*Make)()>
const GlyphNameMap& MadeOnce() {
  // Each maker instantiates its own function and so its own static, whose initialization the
  // language makes safe between threads.
  static const GlyphNameMap map = Make();
  return map;
}
}  // namespace

const GlyphNameMap& StandardEncodings::StandardMap() { return MadeOnce<MakeStandardMap>(); }
const GlyphNameMap& StandardEncodings::MacRomanMap() { return MadeOnce<MakeMacRomanMap>(); }
const GlyphNameMap& StandardEncodings::MacExpertMap() { return MadeOnce<MakeMacExpertMap>(); }
const GlyphNameMap& StandardEncodings::WinAnsiMap() { return MadeOnce<MakeWinAnsiMap>(); }
std::span<const std::pair<std::uint8_t, const char*>> StandardEncodings::StandardEntries() { return kStandardEncoding; }
const std::string StandardEncodings::m_DefaultGlyphName = ".notdef";

}  // namespace Core
