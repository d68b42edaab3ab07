#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "DocumentTestSupport.h"
#include "SyntheticText.h"

using namespace Core;
using doctest::BlockSpec;
using doctest::Data;
using doctest::SetPageText;
using doctest::TestDocument;
using It = PageContainer::CharIterator;
using Index = It::SymbolIndex;

namespace {

// Page 0: one block at (0, 700), two paragraphs: "ab cd" / "ef", then
// "gh i". Page 1: a block turned by 90 degrees holding "uv". Page 2: two
// overlapping blocks, "xy" at (100, 500) and "pq" at (103, 498).
// Characters are 8 wide on a pitch of 10 and 10 high; lines 12 apart.
void Model(TestDocument& doc) {
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
  BlockSpec a;
  a.paragraphs = {{{L"ab", L"cd"}, {L"ef"}}, {{L"gh", L"i"}}};
  SetPageText(doc, 0, {a});
  BlockSpec d;
  d.angle = 90;
  d.topLeft = Math::Point(600, -100);
  d.paragraphs = {{{L"uv"}}};
  SetPageText(doc, 1, {d});
  BlockSpec b, c;
  b.topLeft = Math::Point(100, 500);
  b.paragraphs = {{{L"xy"}}};
  c.topLeft = Math::Point(103, 498);
  c.paragraphs = {{{L"pq"}}};
  SetPageText(doc, 2, {b, c});
}

std::string Str(const It& it) {
  const Index& i = it.GetIndexes();
  return std::to_string(i.page) + "," + std::to_string(i.textBlock) + "," + std::to_string(i.paragraph) + "," +
         std::to_string(i.word) + "," + std::to_string(i.wordPart) + "," + std::to_string(i.symbol);
}

std::optional<std::string> Hit(TestDocument& doc, int page, float x, float y,
                               const std::shared_ptr<CPhrase>& phrase = nullptr) {
  try {
    return Str(doc.HitTestChar(page, Math::Point(x, y), phrase));
  } catch (const PageContainer::HitTestException&) {
    return std::nullopt;
  }
}

std::shared_ptr<CPhrase> PartPhrase(TestDocument& doc, int page, int block, int paragraph, int word, int part) {
  const TextWord& w = doc.GetPage_DontLoad(page)->GetTextBlock(block)->GetParagraph(paragraph).GetWord(word);
  return part < w.GetWordPartsCount() ? w.GetWordPart(part).GetPhrase() : w.GetSpace().GetPhrase();
}

}  // namespace

TEST(HitTest, PointsOnAPage) {
  TestDocument doc;
  Model(doc);
  struct Row {
    int page;
    float x, y;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {0, 4, 695, "0,0,0,0,0,0"},      // a
      {0, 14, 695, "0,0,0,0,0,1"},     // b
      {0, 8, 690, "0,0,0,0,0,0"},      // a's corner: edges count
      {0, 9, 695, std::nullopt},       // the gap between a and b
      {0, 24, 695, "0,0,0,0,1,0"},     // the space after ab
      {0, 45, 682, std::nullopt},      // in the block, beyond "ef "
      {0, 4, 670, "0,0,1,0,0,0"},      // g
      {0, 44, 672, "0,0,1,1,1,0"},     // the block's last character
      {0, 200, 200, std::nullopt},     // in no block
      {1, 105, 604, "1,0,0,0,0,0"},    // u, through the block's rotation
      {1, 105, 614, "1,0,0,0,0,1"},    // v
      {1, 604, -105, std::nullopt},    // u's text coordinates are not a page point
      {2, 106, 495, "2,0,0,0,0,0"},    // both blocks: the first one's x is nearer
      {2, 108, 494, "2,1,0,0,0,0"},    // both blocks: the later one's p is nearer
      {2, 105.5f, 494, "2,0,0,0,0,0"}, // both as near: the earlier block keeps it
      {-1, 4, 695, std::nullopt},
      {3, 4, 695, std::nullopt},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Hit(doc, row.page, row.x, row.y), row.expected) << row.page << " " << row.x << " " << row.y;
}

TEST(HitTest, TheLastCharacterOnlyWhenNothingWasFound) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
  // "a" in the first block, "b" in the second: a: 10..18, its space
  // 20..28; b: 4..12, its space 14..22 (the second block's last character).
  BlockSpec first, second;
  first.topLeft = Math::Point(10, 700);
  first.paragraphs = {{{L"a"}}};
  second.topLeft = Math::Point(4, 700);
  second.paragraphs = {{{L"b"}}};
  SetPageText(doc, 0, {first, second});
  EXPECT_EQ(Hit(doc, 0, 17.5f, 695), "0,0,0,0,0,0") << "b's space is nearer but not tried once a was found";
  EXPECT_EQ(Hit(doc, 0, 12, 695), "0,0,0,0,0,0") << "a's centre 14 against b's 8: a is nearer";
  EXPECT_EQ(Hit(doc, 0, 9, 695), "0,1,0,0,0,0") << "only b holds it";
  EXPECT_EQ(Hit(doc, 0, 19, 695), "0,1,0,0,1,0") << "only the second block's last character holds it";
  EXPECT_EQ(Hit(doc, 0, 21, 695), "0,0,0,0,1,0") << "the first block's last character, nothing found before";
}

TEST(HitTest, WithAPhrase) {
  TestDocument doc;
  Model(doc);
  const auto cd = PartPhrase(doc, 0, 0, 0, 1, 0);
  const auto abSpace = PartPhrase(doc, 0, 0, 0, 0, 1);
  struct Row {
    std::shared_ptr<CPhrase> phrase;
    float x, y;
    std::optional<std::string> expected;
  };
  // Measured from each character's left edge at mid-height.
  const Row rows[] = {
      {cd, 44, 100, "0,0,0,1,0,1"},    // d's left edge 40 is nearest
      {cd, 49, 695, "0,0,0,1,1,0"},    // the space's 50
      {cd, 35, 695, "0,0,0,1,0,0"},    // c and d as near: the first
      {abSpace, 0, 0, "0,0,0,0,0,0"},  // the word holding the space phrase
  };
  for (const Row& row : rows) EXPECT_EQ(Hit(doc, 0, row.x, row.y, row.phrase), row.expected) << row.x;
  EXPECT_EQ(Hit(doc, 2, 44, 100, cd), std::nullopt) << "no word of page 2 holds it";
  EXPECT_EQ(Hit(doc, 5, 44, 100, cd), std::nullopt);

  // The position constructor on a list of the same pages.
  PageContainer pages;
  for (int i = 0; i < doc.GetPageCount(); ++i) pages.Add(doc.GetPage_DontLoad(i));
  EXPECT_EQ(Str(It(&pages, 0, cd, 1)), "0,0,0,1,0,1");
  EXPECT_EQ(Str(pages.HitTest(0, Math::Point(14, 695))), "0,0,0,0,0,1");
  EXPECT_THROW(It(&pages, 1, cd, 1), PageContainer::HitTestException);
  EXPECT_THROW(It(&pages, 0, nullptr, 1), PageContainer::HitTestException);
  PageContainer* none = nullptr;
  EXPECT_THROW(It(none, 0, cd, 1), PageContainer::HitTestException);
}

TEST(LineNavigation, WordsLinesBlocksAndPages) {
  TestDocument doc;
  Model(doc);
  It start = doc.CharsBegin();
  auto at = [&](int page, int block, int paragraph, int word, int part, int symbol) {
    It it = start;
    it.SetIndexes(Index(page, block, paragraph, word, part, symbol));
    return it;
  };
  const It a = at(0, 0, 0, 0, 0, 0), c = at(0, 0, 0, 1, 0, 0), d = at(0, 0, 0, 1, 0, 1);
  const It e = at(0, 0, 0, 2, 0, 0), f = at(0, 0, 0, 2, 0, 1), g = at(0, 0, 1, 0, 0, 0);
  const It i = at(0, 0, 1, 1, 0, 0), u = at(1, 0, 0, 0, 0, 0), p = at(2, 1, 0, 0, 0, 0);
  struct Row {
    const char* what;
    It got;
    std::string expected;
  };
  const Row rows[] = {
      {"WordBegin d", d.WordBegin(), "0,0,0,1,0,0"},
      {"NextWord d: the next line", d.NextWord(), "0,0,0,2,0,0"},
      {"WordEnd of a line's last word", c.WordEnd(), "0,0,0,2,0,0"},
      {"NextWord f: next paragraph", f.NextWord(), "0,0,1,0,0,0"},
      {"NextWord i: next page", i.NextWord(), "1,0,0,0,0,0"},
      {"NextWord past the last word", p.NextWord(), "3,0,0,0,0,0"},
      {"PrevWord d: its start", d.PrevWord(), "0,0,0,1,0,0"},
      {"PrevWord c: the word before", c.PrevWord(), "0,0,0,0,0,0"},
      {"PrevWord e: across the line", e.PrevWord(), "0,0,0,1,0,0"},
      {"PrevWord g: across the paragraph", g.PrevWord(), "0,0,0,2,0,0"},
      {"PrevWord u: across the page", u.PrevWord(), "0,0,1,1,0,0"},
      {"LineBegin d", d.LineBegin(), "0,0,0,0,0,0"},
      {"LineBegin f", f.LineBegin(), "0,0,0,2,0,0"},
      {"LineEnd a: the space after the line", a.LineEnd(), "0,0,0,1,1,0"},
      {"LineEnd e", e.LineEnd(), "0,0,0,2,1,0"},
      {"TextBlockBegin i", i.TextBlockBegin(), "0,0,0,0,0,0"},
      {"TextBlockEnd a", a.TextBlockEnd(), "0,0,1,1,1,0"},
      {"PageBegin i", i.PageBegin(), "0,0,0,0,0,0"},
      {"PageEnd of page 2", p.PageEnd(), "2,1,0,0,1,0"},
      {"UpperChar a: no line above", a.UpperChar(), "3,0,0,0,0,0"},
      {"UpperChar f: nearest left edge", f.UpperChar(), "0,0,0,0,0,1"},
      {"UpperChar i: previous paragraph", i.UpperChar(), "0,0,0,2,1,0"},
      {"UpperChar u: previous page", u.UpperChar(), "0,0,1,1,1,0"},
      {"UpperChar p: previous block", p.UpperChar(), "2,0,0,0,0,0"},
      {"UnderChar d", d.UnderChar(), "0,0,0,2,1,0"},
      {"UnderChar e: next paragraph", e.UnderChar(), "0,0,1,0,0,0"},
      {"UnderChar g: next page", g.UnderChar(), "1,0,0,0,0,0"},
      {"UnderChar p: no line below", p.UnderChar(), "3,0,0,0,0,0"},
  };
  for (const Row& row : rows) EXPECT_EQ(Str(row.got), row.expected) << row.what;
  // The iterator asked stays where it was.
  EXPECT_EQ(Str(d), "0,0,0,1,0,1");

  EXPECT_TRUE(a.IsEqualLine(d));
  EXPECT_FALSE(a.IsEqualLine(e));
  EXPECT_FALSE(a.IsEqualLine(g));
  EXPECT_TRUE(e.IsEqualLine(f));
  EXPECT_TRUE(a.IsDocumentsFirstParagraph());
  EXPECT_TRUE(f.IsDocumentsFirstParagraph());
  EXPECT_FALSE(g.IsDocumentsFirstParagraph());
  EXPECT_FALSE(u.IsDocumentsFirstParagraph());
  EXPECT_EQ(doc.CharsEnd(0), a.PageEnd());
}
