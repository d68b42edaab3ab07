// What the page operations' sheet reads from the text a user types.
#include <gtest/gtest.h>

#include "PagesSheetInput.h"

namespace {

using UI::pages_sheet::ParseInteger;
using UI::pages_sheet::ParsePages;
using UI::pages_sheet::ParsePageSize;

// Typed pages count from one and results from zero, with ten pages here: "2,5-7" gives 1, 4, 5, 6.
// Typed order is kept and a repeat dropped, so "3,1,3" gives 2, 0.
TEST(PagesSheetInput, PageListsCountFromOneAndKeepEachPageOnce) {
  struct Case {
    std::u16string text;
    // Empty text yields an empty list, which differs from nullopt, the answer for text that cannot
    // be read. One bad item refuses the whole text.
    std::optional<std::vector<uint32_t>> pages;
  } cases[] = {
      {u"2,5-7", std::vector<uint32_t>{1, 4, 5, 6}},
      {u" 3 , 1 ,3", std::vector<uint32_t>{2, 0}},
      {u"10", std::vector<uint32_t>{9}},
      {u"", std::vector<uint32_t>{}},
      {u"2,,x-", std::nullopt},
      {u"0", std::nullopt},
      {u"11", std::nullopt},
      {u"7-5", std::nullopt},
      {u"1-", std::nullopt},
      {u"-3", std::nullopt},
      {u"2,", std::nullopt},
      {u"99999999999", std::nullopt},
      {u"\u0663", std::nullopt},
  };
  // The message narrows each UTF-16 unit to a char, which serves display only; the comparison uses
  // the original text.
  for (const auto& c : cases) EXPECT_EQ(ParsePages(c.text, 10), c.pages) << std::string(c.text.begin(), c.text.end());
}

// Unlike a single page list, a part may not be empty: "1;" and even "" are refused. Duplicates are
// dropped within a part at most, never across parts.
TEST(PagesSheetInput, SplitListsArePageListsBetweenSemicolons) {
  using Lists = std::vector<std::vector<uint32_t>>;
  struct Case {
    std::u16string text;
    std::optional<Lists> lists;
  } cases[] = {
      {u"1-2;3", Lists{{0, 1}, {2}}},
      {u"4,1 ; 2-3", Lists{{3, 0}, {1, 2}}},
      // A page may go into more than one part.
      {u"1;1", Lists{{0}, {0}}},
      {u"", std::nullopt},
      {u"1;", std::nullopt},
      {u";2", std::nullopt},
      {u"1;;2", std::nullopt},
      {u"1-2;11", std::nullopt},
      {u"1-2,3", Lists{{0, 1, 2}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UI::pages_sheet::ParsePageLists(c.text, 10), c.lists) << std::string(c.text.begin(), c.text.end());
}

TEST(PagesSheetInput, NumbersAndSizes) {
  EXPECT_EQ(ParseInteger(u" -90 "), -90);
  EXPECT_EQ(ParseInteger(u"450"), 450);
  EXPECT_EQ(ParseInteger(u"9x"), std::nullopt);
  EXPECT_EQ(ParseInteger(u""), std::nullopt);
  // Too large for 32 bits: the answer is no value, not a wrapped or clamped number.
  EXPECT_EQ(ParseInteger(u"99999999999"), std::nullopt);
  // Named sizes come back in points, and lower case is accepted for the name.
  const auto a4 = ParsePageSize(u"a4");
  ASSERT_TRUE(a4);
  EXPECT_EQ(a4->width, 595);
  EXPECT_EQ(a4->height, 842);
  const auto letter = ParsePageSize(u"Letter");
  ASSERT_TRUE(letter);
  EXPECT_EQ(letter->height, 792);
  // The multiplication sign may stand between the sides, with spaces around it. 200.5 has an exact
  // float form, so plain equality holds.
  const auto typed = ParsePageSize(u"300 × 200.5");
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->width, 300);
  EXPECT_EQ(typed->height, 200.5f);
  // Both sides must be present and positive, and a name outside the known ones is refused like any
  // other unreadable text.
  for (const std::u16string bad : {u"300", u"0x10", u"-5x10", u"10xnan", u"1e9x10", u"A5"})
    EXPECT_FALSE(ParsePageSize(bad)) << std::string(bad.begin(), bad.end());
}

TEST(PagesSheetInput, BackgroundColoursAndMargins) {
  using UI::pages_sheet::ParseColor;
  using UI::pages_sheet::ParseMargins;
  // The hash, the letter case and surrounding spaces do not matter; the result packs red, green
  // and blue from the high byte down.
  EXPECT_EQ(ParseColor(u"#FF8000"), 0xFF8000u);
  EXPECT_EQ(ParseColor(u" ff8000 "), 0xFF8000u);
  EXPECT_EQ(ParseColor(u"#ffffff"), 0xFFFFFFu);
  // "#-F0000" has six characters after the hash, so checking the length alone would let the sign
  // through.
  for (const std::u16string bad : {u"", u"#", u"#FF80", u"#FF80001", u"#GG0000", u"red", u"#-F0000"})
    EXPECT_FALSE(ParseColor(bad)) << std::string(bad.begin(), bad.end());
  // The order is left, top, right, bottom, and a comma separates as well as a space does.
  const auto margins = ParseMargins(u"50 60, 50 40");
  ASSERT_TRUE(margins);
  EXPECT_EQ(margins->left, 50);
  EXPECT_EQ(margins->top, 60);
  EXPECT_EQ(margins->right, 50);
  EXPECT_EQ(margins->bottom, 40);
  // Zero is a valid margin, whereas a page side of zero is refused.
  EXPECT_TRUE(ParseMargins(u"0 0 0 0.5"));
  // Exactly four finite, non-negative numbers are needed; three or five refuse the whole text.
  for (const std::u16string bad : {u"50 60 50", u"50 60 50 40 1", u"nan 0 0 0", u"0 inf 0 0", u"0 0 -1 0",
                                   u"0 0 0 1e9", u"a b c d", u""})
    EXPECT_FALSE(ParseMargins(bad)) << std::string(bad.begin(), bad.end());
}

}  // namespace
