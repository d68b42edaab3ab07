// Text blocks built from content streams: stores, lines and words, paragraphs
// and their alignment, blocks, progress, and a block from a phrase list.
// Courier at 10 pt gives every glyph an advance of 6 and lines 7.86 high,
// set 8 apart here, so positions add up exactly in float.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TextSupport.h"
#include "resources/XObject.h"
#include "text/TextBlockBuilder.h"

namespace Core::testing {
namespace {

struct Built {
  PhrasesStoreMap map;
  std::vector<std::shared_ptr<TextBlock>> blocks;
  std::vector<float> progress;
};

struct BuilderSource : PhraseSource {
  explicit BuilderSource(const std::string& fontEntries = "") : PhraseSource("Courier", fontEntries) {}
  Built Build(const std::string& content, bool exceptNumbering = true) {
    Built b;
    const PDFObjectReference ref = f.AddStream("<< >>", content);
    sequences.push_back(PageElementSequence::Load(&ref, page));
    if (exceptNumbering) ExceptNumberingTextExtractor(b.map).OnElement(sequences.back());
    else TextElementExtractor(b.map).OnElement(sequences.back());
    TextBlockBuilder::Create(b.map, b.blocks, [&](float p) { b.progress.push_back(p); });
    return b;
  }
};

// Lines of text at the given left and baseline, Courier 10.
std::string Lines(const std::vector<std::tuple<float, float, std::string>>& lines) {
  std::string s = "BT /F1 10 Tf ";
  for (const auto& [x, y, text] : lines)
    s += "1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " Tm (" + text + ") Tj ";
  return s + "ET";
}

// Blocks in brackets, paragraphs split by " | ", each as its aligment (L or
// R) and first-line indent, then its lines split by "/".
std::string Describe(const std::vector<std::shared_ptr<TextBlock>>& blocks) {
  std::string out;
  for (const auto& b : blocks) {
    out += "[";
    for (int p = 0; p < b->GetParagraphsCount(); ++p) {
      const TextParagraph& para = b->GetParagraph(p);
      if (p) out += " | ";
      out += para.GetInfo().aligment == TextParagraph::Right ? "R" : "L";
      out += std::to_string(int(std::lround(para.GetInfo().indents.firstLine))) + ":";
      std::wstring text;
      for (int w = 0; w < para.GetWordsCount(); ++w) {
        if (w && para.GetLineFirstWord(w) == w) {
          text.pop_back();
          text += L"/";
        }
        text += para.GetWord(w).GetText();
      }
      if (!text.empty()) text.pop_back();
      out += std::string(text.begin(), text.end());
    }
    out += "]";
  }
  return out;
}

TEST(TextBlockBuilder, ParagraphsAlignmentsAndBlocks) {
  struct Case {
    const char* name;
    std::string content;
    const char* blocks;
  } cases[] = {
      {"one line", Lines({{100, 700, "ab cd"}}), "[L0:ab cd]"},
      {"forced break", Lines({{100, 700, "aaaa aaaa"}, {100, 692, "aaaa"}}), "[L0:aaaa aaaa/aaaa]"},
      // The lower line's first word had room above: a paragraph of its own.
      {"room above", Lines({{100, 700, "aa"}, {100, 692, "aaaa aaaaaaaa"}}), "[L0:aa | L0:aaaa aaaaaaaa]"},
      {"indent 20", Lines({{120, 700, "aaaa aaaa"}, {100, 692, "aaaa aaaa aaaa"}}), "[L20:aaaa aaaa/aaaa aaaa aaaa]"},
      {"indent -20", Lines({{80, 700, "aaaa aaaa aaaa"}, {100, 692, "aaaa aaaa"}}), "[L-20:aaaa aaaa aaaa/aaaa aaaa]"},
      {"right aligned", Lines({{100, 700, "aaaa aaaa"}, {130, 692, "aaaa"}, {106, 684, "aaaaaaaa"}}),
       "[R-6:aaaa aaaa/aaaa/aaaaaaaa]"},
      // A pitch that changes at the third line ends the paragraph there.
      {"pitch", Lines({{100, 700, "aaaa aaaa"}, {100, 692, "aaaa aaaa"}, {100, 683, "aaaa"}}),
       "[L0:aaaa aaaa/aaaa aaaa | L0:aaaa]"},
      {"two columns",
       Lines({{100, 700, "aaaa aaaa"}, {300, 700, "bbbb bbbb"}, {100, 692, "aaaa aaaa"}, {300, 692, "bbbb bbbb"}}),
       "[L0:aaaa aaaa/aaaa aaaa][L0:bbbb bbbb/bbbb bbbb]"},
      // A note beside the shorter second line keeps it out of the paragraph.
      {"side note", Lines({{100, 700, "aaaa aaaa aaaa"}, {100, 692, "aaaa"}, {150, 692, "n"}}),
       "[L0:aaaa aaaa aaaa][L0:aaaa][L0:n]"},
      // A line holding a lone space ends its paragraph.
      {"lone space", Lines({{100, 700, " "}, {100, 692, "aaaa"}}), "[L0: | L0:aaaa]"},
      // A line of another height does not continue the one above.
      {"taller", "BT /F1 10 Tf 1 0 0 1 100 700 Tm (aaaa aaaa) Tj /F1 12 Tf 1 0 0 1 100 692 Tm (aaaa) Tj ET",
       "[L0:aaaa aaaa][L0:aaaa]"},
  };
  for (const Case& c : cases) {
    BuilderSource src;
    const Built b = src.Build(c.content);
    EXPECT_EQ(Describe(b.blocks), c.blocks) << c.name;
  }
}

TEST(TextBlockBuilder, IndentsWidthAndOneLineBlock) {
  BuilderSource src;
  Built b = src.Build(Lines({{120, 700, "aaaa aaaa"}, {100, 692, "aaaa aaaa aaaa"}}));
  ASSERT_EQ(b.blocks.size(), 1u);
  const TextBlock& block = *b.blocks[0];
  EXPECT_EQ(block.GetTopLeft().x, 100);
  // Words and spaces: three of 24 + 6.
  EXPECT_EQ(block.GetSize().width, 90);
  const TextParagraph& p = block.GetParagraph(0);
  EXPECT_EQ(p.GetIndents().left, 0);
  EXPECT_EQ(p.GetIndents().top, 0);
  EXPECT_EQ(p.GetIndents().firstLine, 20);
  EXPECT_EQ(p.GetInfo().spacing.type, TextParagraph::LineSpacing::Proportional);
  EXPECT_EQ(p.GetLineNumbers(), 2);
  // The builder leaves the phrases where the page has them.
  EXPECT_EQ(p.GetWord(0).GetWordPart(0).GetPhrase()->GetBaselinePos().x, 120);

  b = src.Build(Lines({{100, 700, "ab"}}));
  ASSERT_EQ(b.blocks.size(), 1u);
  EXPECT_EQ(b.blocks[0]->GetParagraph(0).GetIndents().top, 0);
  EXPECT_EQ(b.blocks[0]->GetParagraph(0).GetIndents().left, 0);
  EXPECT_EQ(b.blocks[0]->GetText(), L"ab\r\n");
}

TEST(TextBlockBuilder, SpacesBecomePhrasesOfTheirOwn) {
  BuilderSource src;
  Built b = src.Build(Lines({{100, 700, "ab cd"}}));
  ASSERT_EQ(b.blocks.size(), 1u);
  const TextParagraph& p = b.blocks[0]->GetParagraph(0);
  ASSERT_EQ(p.GetWordsCount(), 2);
  const TextSpace& real = p.GetWord(0).GetSpace();
  const TextSpace& gap = p.GetWord(1).GetSpace();
  EXPECT_FALSE(real.IsVirtual());
  EXPECT_EQ(real.GetPhrase()->Get_Text(), L" ");
  TextObject* text = real.GetPhrase()->GetParent();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->m_Phrases.size(), 3u);
  EXPECT_EQ(real.GetPhraseIndex(), 1);
  // The line's end gets a space of its own, right after the last phrase,
  // which the content does not hold.
  EXPECT_TRUE(gap.IsVirtual());
  EXPECT_EQ(gap.GetPhrase()->GetBaselinePos().x, 100 + 5 * 6);
  EXPECT_EQ(gap.GetPhraseIndex(), 2);
  EXPECT_EQ(b.blocks[0]->GetSymbolsCount(), 5);
  EXPECT_EQ(p.GetWord(1).GetWordPart(0).GetPhrase()->Get_Text(), L"cd");

  // A line starting with a space gives a first word without parts.
  b = src.Build(Lines({{100, 700, " ab"}}));
  ASSERT_EQ(b.blocks.size(), 1u);
  EXPECT_EQ(b.blocks[0]->GetParagraph(0).GetWord(0).GetWordPartsCount(), 0);
}

TEST(TextBlockBuilder, AGapInAFontWithoutASpaceReadsAsASpace) {
  // As in TeX's fonts: no code is a space, and code 0 is a letter of its own.
  BuilderSource src("/Encoding << /Differences [0 /Gamma 32 /A] >>");
  const Built b = src.Build("BT /F1 10 Tf 1 0 0 1 100 700 Tm (ab) Tj 1 0 0 1 130 700 Tm (cd) Tj ET");
  ASSERT_EQ(b.blocks.size(), 1u);
  const TextParagraph& p = b.blocks[0]->GetParagraph(0);
  ASSERT_EQ(p.GetWordsCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const TextSpace& gap = p.GetWord(i).GetSpace();
    ASSERT_TRUE(gap.IsVirtual()) << i;
    EXPECT_EQ(gap.GetPhrase()->Get_Text(), L" ") << i;
    EXPECT_EQ(gap.GetPhrase()->GetSymbolValue(0), L' ') << i;
  }
}

TEST(TextBlockBuilder, WordGapsAgainstAQuarterSpace) {
  // Courier's space is 6 wide: a gap of 1.5 keeps one word, a wider one
  // splits it.
  struct Case {
    float gap;
    int words;
  } cases[] = {{0, 1}, {1.5f, 1}, {1.6f, 2}, {-2, 1}};
  for (const Case& c : cases) {
    BuilderSource src;
    const Built b = src.Build("BT /F1 10 Tf 1 0 0 1 100 700 Tm (ab) Tj 1 0 0 1 " + std::to_string(112 + c.gap) +
                              " 700 Tm (cd) Tj ET");
    ASSERT_EQ(b.blocks.size(), 1u) << c.gap;
    EXPECT_EQ(b.blocks[0]->GetParagraph(0).GetWordsCount(), c.words) << c.gap;
  }
}

TEST(TextBlockBuilder, StoresByTurn) {
  auto rotated = [&](float degrees, float y) {
    const float r = degrees * 3.14159265f / 180;
    return std::to_string(std::cos(r)) + " " + std::to_string(std::sin(r)) + " " + std::to_string(-std::sin(r)) + " " +
           std::to_string(std::cos(r)) + " 300 " + std::to_string(y) + " Tm (ab) Tj ";
  };
  BuilderSource src;
  PhrasesStoreMap map;
  const PDFObjectReference ref =
      src.f.AddStream("<< >>", "BT /F1 10 Tf " + rotated(90.04f, 100) + rotated(89.96f, 300) + rotated(90.06f, 500) +
                                   "1 0 0 1 10 10 Tm (up) Tj 1 0 0.2 1 10 30 Tm (sh) Tj ET");
  auto seq = PageElementSequence::Load(&ref, src.page);
  TextElementExtractor(map).OnElement(seq);
  std::vector<float> keys;
  for (const auto& [key, stores] : map) keys.push_back(key.rotateAngle);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_NEAR(keys[0], 0, 1e-4);
  EXPECT_NEAR(keys[1], 90.0, 1e-3);
  EXPECT_NEAR(keys[2], 90.1, 1e-3);
  // Upright and sheared share an entry; so do 90.04 and 89.96.
  EXPECT_EQ(map.begin()->second.size(), 2u);
  EXPECT_EQ(std::next(map.begin())->second.size(), 2u);

  EXPECT_NEAR(RoundToTenth(29.96f), 30.0f, 1e-4);
  EXPECT_NEAR(RoundToTenth(-0.05f), -0.1f, 1e-6);
  EXPECT_NEAR(RoundToTenth(-180.04f), -180.0f, 1e-3);
}

TEST(TextBlockBuilder, StoresCloseAtAWideSpaceAndOnABaselineShift) {
  BuilderSource src;
  auto stores = [&](const std::string& content) {
    PhrasesStoreMap map;
    const PDFObjectReference ref = src.f.AddStream("<< >>", content);
    auto seq = PageElementSequence::Load(&ref, src.page);
    TextElementExtractor(map).OnElement(seq);
    std::vector<std::wstring> texts;
    for (const auto& [key, list] : map)
      for (const auto& s : list) texts.push_back(s->GetText());
    return texts;
  };
  // A space more than half as wide as the word before it closes the store.
  EXPECT_EQ(stores("BT /F1 10 Tf 1 0 0 1 0 0 Tm (a) Tj ( ) Tj (cd) Tj ET"), (std::vector<std::wstring>{L"a ", L"cd"}));
  EXPECT_EQ(stores("BT /F1 10 Tf 1 0 0 1 0 0 Tm (ab) Tj ( ) Tj (cd) Tj ET"), (std::vector<std::wstring>{L"ab cd"}));
  // 0.15 of the height below the first baseline is off the store's line.
  EXPECT_EQ(stores("BT /F1 10 Tf 1 0 0 1 0 100 Tm (ab) Tj 1 0 0 1 12 98.5 Tm (cd) Tj ET"),
            (std::vector<std::wstring>{L"ab", L"cd"}));
  EXPECT_EQ(stores("BT /F1 10 Tf 1 0 0 1 0 100 Tm (ab) Tj 1 0 0 1 12 99.5 Tm (cd) Tj ET"),
            (std::vector<std::wstring>{L"abcd"}));
  // Phrases without glyphs give nothing.
  EXPECT_TRUE(stores("BT /F1 10 Tf [() ()] TJ ET").empty());
}

// Text set a little above or below a line and against it (a footnote mark,
// a logo's lowered letter, an accent over its letter) rides on that line,
// wherever the content draws it; the line keeps its paragraph, and laying
// the block out again leaves every glyph where it was. Text half a line or
// more away, or apart from the line, is no rider.
TEST(TextBlockBuilder, RaisedAndLoweredTextRidesOnItsLineAndKeepsItsPlace) {
  // Lines 8 apart, "aaaa aaaa" 54 wide from x 100.
  const std::string lines = "/F1 10 Tf 1 0 0 1 100 700 Tm (aaaa aaaa) Tj 1 0 0 1 100 692 Tm (aaaa aaaa) Tj "
                            "1 0 0 1 100 684 Tm (aaaa) Tj ";
  struct Case {
    const char* name;
    std::string content;
    const char* blocks;
  } cases[] = {
      {"mark after the line", "BT " + lines + "/F1 7 Tf 1 0 0 1 154 703 Tm (1) Tj ET",
       "[L0:aaaa aaaa1/aaaa aaaa/aaaa]"},
      // Drawn first, it still rides on the line below it.
      {"mark drawn first", "BT /F1 7 Tf 1 0 0 1 154 703 Tm (1) Tj " + lines + "ET", "[L0:aaaa aaaa1/aaaa aaaa/aaaa]"},
      {"lowered inside the line", "BT " + lines + "1 0 0 1 118 697.8 Tm (e) Tj ET", "[L0:aaaae aaaa/aaaa aaaa/aaaa]"},
      // Half a line up is the next line's business, not a rider.
      {"too far up", "BT " + lines + "/F1 7 Tf 1 0 0 1 154 705 Tm (1) Tj ET",
       "[L0:1][L0:aaaa aaaa/aaaa aaaa/aaaa]"},
      {"apart from the line", "BT " + lines + "/F1 7 Tf 1 0 0 1 170 703 Tm (1) Tj ET",
       "[L0:1][L0:aaaa aaaa/aaaa aaaa/aaaa]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuilderSource src;
    Built b = src.Build(c.content);
    EXPECT_EQ(Describe(b.blocks), c.blocks);
    std::vector<std::pair<std::shared_ptr<CPhrase>, Math::Point>> before;
    for (const auto& block : b.blocks)
      for (const auto& phrase : block->GetPhrases(false)) before.emplace_back(phrase, phrase->GetBaselinePos());
    for (const auto& block : b.blocks) block->Update(false);
    for (const auto& [phrase, at] : before) {
      const std::wstring text = phrase->Get_Text();
      EXPECT_NEAR(phrase->GetBaselinePos().x, at.x, 1e-3) << std::string(text.begin(), text.end());
      EXPECT_NEAR(phrase->GetBaselinePos().y, at.y, 1e-3) << std::string(text.begin(), text.end());
    }
  }
}

TEST(TextBlockBuilder, PaginationArtifactsAreLeftOut) {
  struct Case {
    const char* subtype;
    bool kept;
  } cases[] = {{"Header", false}, {"PageNumber", false}, {"Watermark", false}, {"Footer", true}};
  for (const Case& c : cases) {
    BuilderSource src;
    const std::string content = "/Artifact << /Type /Pagination /Subtype /" + std::string(c.subtype) +
                                " >> BDC " + Lines({{100, 800, "head"}}) + " EMC " + Lines({{100, 700, "body"}});
    EXPECT_EQ(Describe(src.Build(content).blocks), c.kept ? "[L0:head][L0:body]" : "[L0:body]") << c.subtype;
    EXPECT_EQ(Describe(src.Build(content, false).blocks), "[L0:head][L0:body]") << c.subtype;
  }
}

TEST(TextBlockBuilder, ProgressOverTwoGroups) {
  BuilderSource src;
  Built b = src.Build(Lines({{100, 700, "ab"}, {100, 600, "cd"}}) + " BT /F1 10 Tf 0 1 -1 0 300 100 Tm (up) Tj ET");
  ASSERT_EQ(b.blocks.size(), 3u);
  ASSERT_FALSE(b.progress.empty());
  for (size_t i = 1; i < b.progress.size(); ++i) EXPECT_GT(b.progress[i], b.progress[i - 1]);
  EXPECT_NEAR(b.progress.back(), 100, 1e-3);
  EXPECT_NE(std::find_if(b.progress.begin(), b.progress.end(), [](float p) { return std::fabs(p - 50) < 1e-3; }),
            b.progress.end());
  EXPECT_EQ(b.blocks[2]->GetRotateAngle(), 90);

  b = src.Build("0 0 10 10 re f");
  EXPECT_TRUE(b.blocks.empty());
  EXPECT_TRUE(b.progress.empty());
}

TEST(TextBlockBuilder, ZeroWidthBlocksAreDropped) {
  BuilderSource src;
  // Horizontal scaling 0: every advance is 0.
  const Built b = src.Build("q BT /F1 10 Tf 0 Tz 1 0 0 1 100 700 Tm (ab) Tj ET Q " + Lines({{100, 600, "cd"}}));
  EXPECT_EQ(Describe(b.blocks), "[L0:cd]");
}

TEST(TextBlockBuilder, BlockFromAPhraseList) {
  BuilderSource src;
  auto phrases = src.Load("BT /F1 10 Tf 2 Tc 1 0 0 1 100 700 Tm (a) Tj ( ) Tj (b) Tj ET");
  ASSERT_EQ(phrases.size(), 3u);
  std::vector<std::shared_ptr<CPhrase>> shuffled{phrases[2], phrases[0], phrases[1]};
  auto block = TextBlockBuilder::CreateTextBlock(shuffled);
  ASSERT_EQ(block->GetParagraphsCount(), 1);
  const TextParagraph& p = block->GetParagraph(0);
  ASSERT_EQ(p.GetWordsCount(), 2);
  EXPECT_EQ(p.GetWord(0).GetSpace().GetPhrase(), phrases[1]);
  EXPECT_TRUE(p.GetWord(1).GetSpace().IsVirtual());
  EXPECT_EQ(block->GetText(), L"a b\r\n");
  // Character spacing is dropped: the layout places the words.
  EXPECT_EQ(phrases[0]->m_TextParams.charSpacing, 0);
  EXPECT_EQ(phrases[2]->GetBaselinePos().x, 100 + 12);

  std::vector<std::shared_ptr<CPhrase>> none;
  auto empty = TextBlockBuilder::CreateTextBlock(none);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetParagraphsCount(), 0);
  EXPECT_EQ(empty->GetSize().width, 0);
}

// Phrases of merged blocks meet without space phrases between their lines
// or across a gap: those end words; touching phrases stay one word.
TEST(TextBlockBuilder, OneBlockFromPhrasesEndsWordsAtLineEndsAndGaps) {
  struct Case {
    const char* name;
    const char* content;
    const wchar_t* text;
  } cases[] = {
      {"touching", "BT /F1 10 Tf 1 0 0 1 100 700 Tm (ab) Tj (cd) Tj ET", L"abcd\r\n"},
      {"next line", "BT /F1 10 Tf 1 0 0 1 100 700 Tm (ab) Tj 1 0 0 1 100 680 Tm (cd) Tj ET", L"ab cd\r\n"},
      {"gap", "BT /F1 10 Tf 1 0 0 1 100 700 Tm (ab) Tj 1 0 0 1 160 700 Tm (cd) Tj ET", L"ab cd\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuilderSource src;
    auto phrases = src.Load(c.content);
    ASSERT_EQ(phrases.size(), 2u);
    auto block = TextBlockBuilder::CreateTextBlock(phrases);
    ASSERT_EQ(block->GetParagraphsCount(), 1);
    EXPECT_EQ(block->GetText(), c.text);
  }
}

TEST(TextBlockBuilder, SafeSortWithABrokenComparison) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> v{3, nan, 1, 2, nan, 0, 5, 4};
  SafeSort(v, [](float a, float b) { return a < b; });
  EXPECT_EQ(v.size(), 8u);
  // A comparison that always answers true still ends and keeps every value.
  std::vector<int> w(1000);
  for (int i = 0; i < 1000; ++i) w[size_t(i)] = i;
  SafeSort(w, [](int, int) { return true; });
  std::sort(w.begin(), w.end());
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(w[size_t(i)], i);
}

TEST(TextBlockBuilder, BadInput) {
  BuilderSource src;
  // One phrase per glyph, many on one line.
  std::string tj = "BT /F1 1 Tf 1 0 0 1 0 700 Tm [";
  for (int i = 0; i < 10000; ++i) tj += i % 7 == 6 ? "( ) " : "(a) ";
  Built b = src.Build(tj + "] TJ ET");
  ASSERT_FALSE(b.blocks.empty());
  // Size 0 text, a singular matrix, and overprinted duplicates.
  b = src.Build("BT /F1 0 Tf 1 0 0 1 10 10 Tm (ab) Tj ET BT /F1 10 Tf 0 0 0 0 5 5 Tm (cd) Tj ET " +
                Lines({{100, 700, "dup"}, {100, 700, "dup"}}));
  for (const auto& block : b.blocks) {
    EXPECT_TRUE(std::isfinite(block->GetTopLeft().x) && std::isfinite(block->GetTopLeft().y));
    EXPECT_TRUE(std::isfinite(block->GetSize().width) && std::isfinite(block->GetSize().height));
  }
  // A NaN phrase matrix.
  auto phrases = src.Load(Lines({{100, 700, "ab cd"}}));
  ASSERT_EQ(phrases.size(), 1u);
  phrases[0]->m_Params.ctm = Math::Matrix(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1, 0, 0);
  PhrasesStoreMap map;
  TextElementExtractor(map).OnElement(src.sequences.back());
  std::vector<std::shared_ptr<TextBlock>> blocks;
  TextBlockBuilder::Create(map, blocks, {});
  for (const auto& block : blocks) {
    EXPECT_TRUE(std::isfinite(block->GetTopLeft().x));
    block->Update(true);
    EXPECT_TRUE(std::isfinite(block->GetSize().height));
  }
}

}  // namespace
}  // namespace Core::testing

namespace Core::testing {
namespace {

// A store of one phrase whose box its maker gives (left, top, right, bottom).
std::shared_ptr<PhrasesStoreWrapper> BoxStore(float l, float t, float r, float b) {
  auto store = std::make_shared<PhrasesStoreWrapper>();
  store->AddPhrase(std::make_shared<CPhrase>(std::vector<CPhrase::Symbol>{{L'x', Math::Rectangle(l, t, r, b)}}));
  return store;
}

TEST(TextBlockBuilder, LineBelowMustMatchTheHeight) {
  TextBlockBuilder::Line line;
  line.rect = Math::Rectangle(0, 100, 50, 90);
  struct Case {
    float top, bottom, left, right;
    int found;
  } cases[] = {
      {90, 80, 0, 50, 0},
      {90, 80.5f, 0, 50, 0},
      // 11 or 9 high under 10: the float ratio 0.1 lies above the double 0.1.
      {90, 79, 0, 50, -1},
      {90, 81, 0, 50, -1},
      {90, 79.1f, 0, 50, 0},
      // Not directly below, or beside the line.
      {87, 77, 0, 50, -1},
      {90, 80, 60, 90, -1},
      {101, 91, 0, 50, -1},
  };
  for (const Case& c : cases) {
    const TextBlockBuilder::Group group{BoxStore(c.left, c.top, c.right, c.bottom)};
    EXPECT_EQ(TextBlockBuilder::FindPhraseForNextLine(line, group), c.found) << c.top << " " << c.bottom;
  }
  // A line without height finds nothing below it.
  line.rect = Math::Rectangle(0, 100, 50, 100);
  EXPECT_EQ(TextBlockBuilder::FindPhraseForNextLine(line, {BoxStore(0, 100, 50, 90)}), -1);
}

}  // namespace
}  // namespace Core::testing

namespace Core::testing {
namespace {

TEST(TextBlockBuilder, SpacingOfTheThirdLine) {
  using Line = TextBlockBuilder::Line;
  using S = TextParagraph::LineSpacing;
  auto line = [](float top, float height) {
    Line l;
    l.rect = Math::Rectangle(0, top, 50, top - height);
    return l;
  };
  struct Case {
    const char* name;
    float h2, top3, h3;
    bool ok;
    S::SpacingType type;
    float value, height;
  } cases[] = {
      {"proportional holds", 10, 76, 10, true, S::Proportional, 1.2f, 12 + 12 + 12},
      // Equal pitches but heights a few per cent apart: Fixed takes the line.
      {"switch to fixed", 10.3f, 76, 10.3f, true, S::Fixed, 12, 36},
      // Pitches one float step apart are not equal.
      {"one ulp", 10.3f, std::nextafter(76.0f, 0.0f), 10.3f, false, S::Fixed, 12, 36},
  };
  for (const Case& c : cases) {
    TextBlockBuilder::Paragraph_Info p = TextBlockBuilder::CreateOneLineInfo(line(100, 10));
    S spacing;
    float height = 0;
    ASSERT_TRUE(TextBlockBuilder::FindSpacing(p, line(88, c.h2), spacing, height));
    EXPECT_EQ(spacing.type, S::Proportional);
    EXPECT_FLOAT_EQ(spacing.value, 1.2f);
    p.lines.push_back(line(88, c.h2));
    p.info.spacing = spacing;
    p.size.height = height;
    EXPECT_EQ(TextBlockBuilder::FindSpacing(p, line(c.top3, c.h3), spacing, height), c.ok) << c.name;
    EXPECT_EQ(spacing.type, c.type) << c.name;
    EXPECT_NEAR(spacing.value, c.value, 1e-4) << c.name;
    EXPECT_NEAR(height, c.height, 1e-3) << c.name;
  }
}

}  // namespace
}  // namespace Core::testing

namespace Core::testing {
namespace {

// A form drawn by the page has the blocks of its own text, as a page does
// (built when first asked for).
TEST(TextBlockBuilder, FormsBuildTheBlocksOfTheirText) {
  PhraseSource src;
  const PDFObjectReference form =
      src.f.AddStream("<< /Subtype /Form /BBox [0 0 300 100] >>", "BT /F1 10 Tf 10 10 Td (ab cd) Tj ET");
  const PDFObjectReference font = src.f.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  auto resources = src.f.Parse("<< /Font << /F1 " + std::to_string(font.GetNumber()) + " 0 R >> /XObject << /Fm0 " +
                               std::to_string(form.GetNumber()) + " 0 R >> >>");
  src.page->Load(*static_cast<PDFObjectDict*>(resources.get()));
  const PDFObjectReference content = src.f.AddStream("<< >>", "/Fm0 Do");
  auto sequence = PageElementSequence::Load(&content, src.page);
  auto loaded = std::dynamic_pointer_cast<XObjectForm>(src.page->GetResource("Fm0", Resource::kXObject));
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->IsTextBlocksLoaded());
  ASSERT_EQ(loaded->GetTextBlocksCount(), 1);
  EXPECT_EQ(loaded->GetTextBlock(0)->GetText().substr(0, 5), L"ab cd");
}

}  // namespace
}  // namespace Core::testing
