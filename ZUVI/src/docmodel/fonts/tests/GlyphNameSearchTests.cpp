/*
 * Resolves a batch of glyph names to the lowest index that bears each, or to kNoGlyphNamed.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fonts/faces/GlyphNameSearch.h"

namespace Core {
namespace {

TEST(GlyphNameSearch, FindsTheFirstGlyphOfEachWantedName) {
  const std::vector<std::string> names = {".notdef", "a", "ab", "", "b", "a", "ba", "", "b"};
  const std::vector<std::string_view> wanted = {"a", "b", "ab", "a", "", "c", "ba", ".notdef", "bb"};
  // "a" stands at 1 and 5 and gives 1 both times it is asked; the empty name matches like the
  // rest, at 3.
  const std::vector<unsigned> expected = {1, 4, 2, 1, 3, kNoGlyphNamed, 6, 0, kNoGlyphNamed};
  EXPECT_EQ(FirstGlyphsNamed(names, wanted), expected);
  EXPECT_TRUE(FirstGlyphsNamed(names, {}).empty());
  const std::vector<std::string_view> one = {"b"};
  EXPECT_EQ(FirstGlyphsNamed({}, one), std::vector<unsigned>{kNoGlyphNamed});
}

}  // namespace
}  // namespace Core
