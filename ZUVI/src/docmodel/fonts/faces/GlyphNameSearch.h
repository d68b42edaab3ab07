// Finding glyphs by name in a face's list of glyph names. A simple font
// looks up the hundred or so names its encoding gives among the hundreds a
// program holds, once as it loads: one pass over the program's names, each
// compared only with the wanted names that start with the same byte, finds
// them all for a fraction of what a hash of every name costs.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Core {

// For each wanted name, the index of the first of names that equals it, or
// kNoGlyphNamed. The pass ends once every wanted name is found.
constexpr unsigned kNoGlyphNamed = ~0u;
std::vector<unsigned> FirstGlyphsNamed(const std::vector<std::string>& names,
                                       std::span<const std::string_view> wanted);

}  // namespace Core
