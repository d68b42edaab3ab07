/*
 * Groups the wanted names by first byte with a counting table, then walks the glyph names in index
 * order, filling a result slot for each match.
 */
#include "fonts/faces/GlyphNameSearch.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>

namespace Core {

namespace {
constexpr std::size_t kByteValues = 256;
// An empty name shares bucket 0 with names starting with a zero byte; the cast keeps bytes from
// 0x80 up from becoming negative indexes.
unsigned char FirstByte(std::string_view name) { return name.empty() ? 0 : static_cast<unsigned char>(name[0]); }
}  // namespace

std::vector<unsigned> FirstGlyphsNamed(const std::vector<std::string>& names,
                                       std::span<const std::string_view> wanted) {
  std::vector<unsigned> found(wanted.size(), kNoGlyphNamed);
  // The wanted names' positions grouped by first byte: bucket b is
  // order[start[b]] up to order[start[b + 1]].
  std::vector<unsigned> order(wanted.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](unsigned a, unsigned b) { return FirstByte(wanted[a]) < FirstByte(wanted[b]); });
  std::array<std::size_t, kByteValues + 1> start{};
  // Counting one place up lets the running sum yield starts: for B, A, B, start[65..67] becomes 0,
  // 1, 3.
  for (const std::string_view name : wanted) ++start[FirstByte(name) + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::size_t left = wanted.size();
  for (unsigned g = 0; g < names.size() && left > 0; ++g) {
    const std::string_view name = names[g];
    const unsigned char first = FirstByte(name);
    // A name wanted twice is found for both.
    for (std::size_t i = start[first]; i < start[first + 1]; ++i) {
      unsigned& slot = found[order[i]];
      // A filled slot is skipped, so the lowest glyph index stays and left drops once per slot.
      if (slot == kNoGlyphNamed && wanted[order[i]] == name) {
        slot = g;
        --left;
      }
    }
  }
  return found;
}

}  // namespace Core
