// Paragraph layout, line questions and text blocks over Helvetica phrases.
#include <gtest/gtest.h>

#include "TextSupport.h"

namespace Core::testing {
namespace {

constexpr float kA = 5.56f;              // the word "a" at 10 pt
constexpr float kDelta = 5.56f + 2.78f;  // "a" and its space

using Info = TextParagraph::ParagraphInfo;
using Spacing = TextParagraph::LineSpacing;

// Each word is "a" with a real space after it: 5.56 visible, 8.34 of advance. The phrases are all
// created at (0, 0), so their positions tell nothing about the paragraph until Update has laid it
// out.
TextParagraph Paragraph(PhraseSource& src, int words, const Info& info) {
  TextParagraph p(info);
  for (int i = 0; i < words; ++i) p.Add(src.Word({"a"}));
  return p;
}

float WordX(const TextParagraph& p, int i) { return p.GetWord(i).GetWordPart(0).GetPhrase()->GetBaselinePos().x; }
float WordY(const TextParagraph& p, int i) { return p.GetWord(i).GetWordPart(0).GetPhrase()->GetBaselinePos().y; }

TEST(TextParagraph, BreaksAlignsAndIndents) {
  struct Case {
    const char* name;
    TextParagraph::AligmentType aligment;
    // In the order top, left, right, first line. A positive first-line value pushes the first line
    // in. A negative one leaves that line at the left indent and pushes the later ones in: in
    // "hanging" the first line starts at 15 and the second at 15 + 10 = 25.
    TextParagraph::Indents indents;
    // Breaking leaves out the space after a line's last word. At width 20 two words need 8.34 +
    // 5.56 = 13.9 and fit; a third would need 16.68 + 5.56 = 22.24 and starts the next line.
    float width;
    // Index of the first word of each line, so the list's size is also the expected number of
    // lines.
    std::vector<int> lineStarts;
    // Alignment counts the trailing space that breaking ignores. In "right" four words take 33.36,
    // so the first starts at 66.64 and the last "a" ends 2.78 short of the edge.
    std::vector<float> x;  // of each word
  } cases[] = {
      {"one line", TextParagraph::Left, {}, 100, {0}, {0, kDelta, 2 * kDelta, 3 * kDelta}},
      {"two a line", TextParagraph::Left, {}, 20, {0, 2}, {0, kDelta, 0, kDelta}},
      // The line's width holds the space after its last word.
      {"right", TextParagraph::Right, {}, 100, {0}, {100 - 4 * kDelta, 100 - 3 * kDelta, 100 - 2 * kDelta, 100 - kDelta}},
      {"centre", TextParagraph::Center, {}, 100, {0}, {50 - 2 * kDelta, 50 - kDelta, 50, 50 + kDelta}},
      {"first line 20", TextParagraph::Left, {0, 0, 0, 20}, 40, {0, 2}, {20, 20 + kDelta, 0, kDelta}},
      {"hanging", TextParagraph::Left, {0, 15, 0, -10}, 40, {0, 3}, {15, 15 + kDelta, 15 + 2 * kDelta, 25}},
      {"right indent", TextParagraph::Right, {0, 0, 10, 0}, 30, {0, 2}, {20 - 2 * kDelta, 20 - kDelta, 20 - 2 * kDelta, 20 - kDelta}},
      // Over by less than 0.01 still fits; over by more does not.
      {"within 0.01", TextParagraph::Left, {}, kDelta + kA - 0.005f, {0, 2}, {0, kDelta, 0, kDelta}},
      {"beyond 0.01", TextParagraph::Left, {}, kDelta + kA - 0.02f, {0, 1, 2, 3}, {0, 0, 0, 0}},
      // A word wider than the line stands alone.
      {"too narrow", TextParagraph::Left, {}, 3, {0, 1, 2, 3}, {0, 0, 0, 0}},
  };
  PhraseSource src;
  for (const Case& c : cases) {
    Info info;
    info.topLeft = Math::Point(0, 100);
    info.aligment = c.aligment;
    info.indents = c.indents;
    TextParagraph p = Paragraph(src, 4, info);
    p.Update(c.width, false);
    ASSERT_EQ(p.GetLineNumbers(), int(c.lineStarts.size())) << c.name;
    // GetLineFirstWord takes the index of a word, not of a line; a word that is answered with
    // itself starts a line.
    for (size_t l = 0; l < c.lineStarts.size(); ++l)
      EXPECT_EQ(p.GetLineFirstWord(c.lineStarts[l]), c.lineStarts[l]) << c.name;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(WordX(p, i), c.x[size_t(i)], 1e-3) << c.name << " word " << i;
    // The first baseline lies one ascent below the top.
    EXPECT_NEAR(WordY(p, 0), 100 - p.GetWord(0).GetAscent(), 1e-3) << c.name;
  }
}

TEST(TextParagraph, LineSpacing) {
  PhraseSource src;
  // The descent is negative, so the difference is the full height of a line.
  const float h = src.Word({"a"}).GetAscent() - src.Word({"a"}).GetDescent();
  struct Case {
    // Fixed uses the value as the advance itself, Proportional multiplies the line height by it.
    // Type 7 acts as neither: its value 3 is ignored and the plain height h applies.
    Spacing spacing;
    float advance;
  } cases[] = {{{Spacing::Fixed, 20}, 20}, {{Spacing::Proportional, 1.5f}, 1.5f * h},
               {{Spacing::Proportional, 1}, h}, {{Spacing::SpacingType(7), 3}, h}};
  for (const Case& c : cases) {
    Info info;
    info.topLeft = Math::Point(0, 100);
    info.indents.top = 4;
    info.spacing = c.spacing;
    TextParagraph p = Paragraph(src, 2, info);
    // Width 10 holds one word but not the 13.9 that two need, which gives two lines to measure one
    // advance between.
    p.Update(10, false);
    ASSERT_EQ(p.GetLineNumbers(), 2);
    EXPECT_NEAR(WordY(p, 0) - WordY(p, 1), c.advance, 1e-3) << c.spacing.value;
    // The last line counts with its whole advance too: Fixed 20 gives 4 + 2 * 20 = 44.
    EXPECT_NEAR(p.GetHeight(), 4 + 2 * c.advance, 1e-3) << c.spacing.value;
    // Spacing does not move the first baseline, which depends on the top indent and the ascent:
    // 100 - 4 = 96, less the ascent.
    EXPECT_NEAR(WordY(p, 0), 96 - p.GetWord(0).GetAscent(), 1e-3);
  }
  // Switching to Fixed spacing takes effect at the next layout.
  Info info;
  info.topLeft = Math::Point(0, 100);
  TextParagraph p = Paragraph(src, 2, info);
  p.Update(10, false);
  p.SetSpacing({Spacing::Fixed, 30});
  // The height is still that of the last layout, where the default spacing gave each line its
  // plain height.
  EXPECT_NEAR(p.GetHeight(), 2 * h, 1e-3);
  p.Update(10, false);
  EXPECT_NEAR(p.GetHeight(), 60, 1e-3);
}

TEST(TextParagraph, WithoutWords) {
  Info info;
  info.indents.top = 7;
  TextParagraph p(info);
  p.Update(100, true);
  EXPECT_EQ(p.GetLineNumbers(), 0);
  // The top indent counts even when there are no lines.
  EXPECT_EQ(p.GetHeight(), 7);
  EXPECT_TRUE(p.PhrasesBegin() == p.PhrasesEnd());
  EXPECT_EQ(p.GetLineFirstWord(0), 0);
}

TEST(TextParagraph, LineQuestions) {
  PhraseSource src;
  // Braces are needed: with parentheses this would declare a function named p.
  TextParagraph p{Info()};
  p.AddLine({src.Word({"a"}), src.Word({"a", "b"})});
  // An empty line is dropped, so four calls leave three lines and word 2 starts the second.
  p.AddLine({});
  p.AddLine({src.Word({"a"})});
  p.AddLine({src.Word({"a"}), src.Word({"a"})});
  ASSERT_EQ(p.GetLineNumbers(), 3);
  struct Case {
    int word, first, last;
  } cases[] = {{0, 0, 1}, {1, 0, 1}, {2, 2, 2}, {3, 3, 4}, {4, 3, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(p.GetLineFirstWord(c.word), c.first) << c.word;
    EXPECT_EQ(p.GetLineLastWord(c.word), c.last) << c.word;
  }
  // F first in line, L last in line, s a space, p a part.
  std::string marks;
  for (auto it = p.PhrasesBegin(); !(it == p.PhrasesEnd()); ++it)
    marks += std::string(it.IsFirstInLine() ? "F" : "") + (it.IsSpace() ? "s" : "p") + (it.IsLastInLine() ? "L" : "");
  // The marks belong to phrases, not words: the two-part word that ends line one has no F, and its
  // L falls on the closing space.
  EXPECT_EQ(marks, "FpsppsLFpsLFpspsL");

  // Without a new layout the old line starts answer.
  p.Insert(0, src.Word({"b"}));
  EXPECT_EQ(p.GetWordsCount(), 6);
  // The stored line starts stay 0, 2 and 3 while the words shift under them, so the last line
  // stretches to the new last word, 5.
  EXPECT_EQ(p.GetLineLastWord(0), 1);
  EXPECT_EQ(p.GetLineLastWord(4), 5);
  const TextWord removed = p.Remove(0);
  EXPECT_EQ(removed.GetText(), L"b ");
}

// ------------------------------------------------------------ blocks

TEST(TextBlock, MappingsBetweenTextAndPage) {
  struct Case {
    float angle;
    // The mirror acts after the turn and negates the page's y: at 90 degrees (1, 0) turns to (0,
    // 1) and then becomes (0, -1).
    bool reflected;
    // The 90.04 case shows that an angle close to a quarter turn is not rounded to it: cos 90.04
    // is -0.000698, far above the tolerance.
    Math::Point text, page;
  } cases[] = {{90, false, {1, 0}, {0, 1}},   {90, true, {1, 0}, {0, -1}},  {180, false, {1, 0}, {-1, 0}},
               {-180, false, {1, 0}, {-1, 0}}, {270, false, {1, 0}, {0, -1}}, {0, true, {0, 1}, {0, -1}},
               {90.04f, false, {1, 0}, {-0.000698f, 1}}};
  for (const Case& c : cases) {
    TextBlock b(Math::Point(), 0, c.angle, c.reflected);
    const Math::Point page = b.TextToPage(c.text);
    EXPECT_NEAR(page.x, c.page.x, 1e-5) << c.angle << c.reflected;
    EXPECT_NEAR(page.y, c.page.y, 1e-5) << c.angle << c.reflected;
    const Math::Point back = b.PageToText(page);
    EXPECT_NEAR(back.x, c.text.x, 1e-5) << c.angle;
    EXPECT_NEAR(back.y, c.text.y, 1e-5) << c.angle;
  }
  // The point is the top left corner and y grows upwards, so a height of 20 reaches down from 100
  // to 80.
  TextBlock b(Math::Point(10, 100), 50, 0, false);
  b.SetHeight(20);
  const Math::Rectangle r = b.GetRect();
  EXPECT_EQ(r.Left(), 10);
  EXPECT_EQ(r.Bottom(), 80);
  EXPECT_EQ(r.Right(), 60);
  EXPECT_EQ(r.Top(), 100);
  const Math::Tetragon t = b.TestTextToPage();
  EXPECT_EQ(t.BottomLeft().y, 80);
  EXPECT_EQ(t.TopRight().x, 60);
}

TEST(TextBlock, EmptyBlock) {
  TextBlock b(Math::Point(5, 50), 30, 0, false);
  b.Update(false);
  EXPECT_EQ(b.GetSize().width, 30);
  EXPECT_EQ(b.GetSize().height, 0);
  EXPECT_EQ(b.GetRect().Height(), 0);
  EXPECT_TRUE(b.PhrasesBegin() == b.PhrasesEnd());
  EXPECT_EQ(b.GetText(), L"");
  EXPECT_EQ(b.GetSymbolsCount(), 0);
  EXPECT_TRUE(b.CalcNewParagraphsRightIndents(10).empty());
}

TEST(TextBlock, HeightsAndLayout) {
  PhraseSource src;
  TextBlock b(Math::Point(0, 200), 10, 0, false);
  Info info;
  TextParagraph first(info), second(info);
  // Heights are set by hand and no layout runs: the block sums them as paragraphs come in, and a
  // new paragraph adds 0.
  first.SetHeight(12);
  second.SetHeight(14);
  b.Add(first);
  b.Add(second);
  EXPECT_EQ(b.GetSize().height, 26);
  b.Insert(1, TextParagraph(info));
  EXPECT_EQ(b.GetSize().height, 26);
  EXPECT_EQ(b.GetParagraphsCount(), 3);

  // Layout widens to the widest word and its indents, and stacks.
  TextBlock laid(Math::Point(0, 200), 10, 0, false);
  Info indented;
  indented.indents = {2, 3, 4, 5};
  TextParagraph p1 = Paragraph(src, 1, indented);
  TextParagraph p2 = Paragraph(src, 2, Info());
  laid.Add(p1);
  laid.Add(p2);
  laid.Update(false);
  // The first paragraph decides the width: its word and the left, right and first-line indents
  // need 8.34 + 12 = 20.34.
  EXPECT_NEAR(laid.GetSize().width, kDelta + 3 + 4 + 5, 1e-4);
  const float h1 = laid.GetParagraph(0).GetHeight();
  EXPECT_NEAR(laid.GetParagraph(1).GetInfo().topLeft.y, 200 - h1, 1e-4);
  EXPECT_NEAR(laid.GetSize().height, h1 + laid.GetParagraph(1).GetHeight(), 1e-4);
  // One line per paragraph: the second one's words need 13.9, which fits the widened 20.34 but
  // would have broken at 10.
  EXPECT_EQ(laid.GetLineNumbers(), 2);
  // It never narrows, and keeps a height the user gave.
  laid.SetWidth(500);
  laid.SetHeight(400);
  laid.Update(true);
  EXPECT_EQ(laid.GetSize().width, 500);
  EXPECT_EQ(laid.GetSize().height, 400);
}

TEST(TextBlock, TextSymbolsAndPhrases) {
  PhraseSource src;
  Info info;
  TextParagraph p1(info), empty(info), p2(info);
  p1.AddLine({src.Word({"ab"})});
  auto c = src.At("c", 0, 0);
  auto gap = c->MakeEmptyCopy();
  gap->Append_Symbol(L' ');
  // The third argument, the phrase the space follows, makes the space virtual.
  p2.AddLine({TextWord({TextWordPart(0, c)}, TextSpace(0, gap, c)), src.Word({"d"})});
  TextBlock b(Math::Point(), 0, 0, false);
  b.Add(p1);
  b.Add(empty);
  b.Add(p2);
  // A space at the end of a line gives way to the line break, the virtual one inside a line reads
  // as a space, and the empty paragraph adds no line.
  EXPECT_EQ(b.GetText(), L"ab\r\nc d\r\n");
  // ab, its space, c, d and its space: the virtual space is not in the content.
  EXPECT_EQ(b.GetSymbolsCount(), 6);
  EXPECT_EQ(b.GetChars().size(), 7u);
  EXPECT_EQ(b.GetCharBounds().size(), 7u);
  EXPECT_EQ(b.GetAllWords().size(), 3u);

  // The flag adds virtual spaces. The full order is ab, space, c, gap, d, space, which puts the
  // gap at index 3.
  const auto without = b.GetPhrases(false), with = b.GetPhrases(true);
  EXPECT_EQ(without.size(), 5u);
  ASSERT_EQ(with.size(), 6u);
  EXPECT_EQ(with[3], gap);
  EXPECT_TRUE(b.IsHavePhrase(gap));
  EXPECT_FALSE(b.IsHavePhrase(src.At("x", 0, 0)));

  // The iterator steps over the paragraph without words.
  std::vector<CPhrase*> walked;
  for (auto it = b.PhrasesBegin(); !(it == b.PhrasesEnd()); ++it) walked.push_back(*it);
  ASSERT_EQ(walked.size(), with.size());
  for (size_t i = 0; i < walked.size(); ++i) EXPECT_EQ(walked[i], with[i].get());
}

TEST(TextBlock, RightIndents) {
  PhraseSource src;
  Info info;
  info.indents.left = 2;
  info.indents.right = 6;
  TextParagraph p1 = Paragraph(src, 3, info), p2 = Paragraph(src, 1, info), none(info);
  TextBlock b(Math::Point(0, 100), 100, 0, false);
  b.Add(p1);
  b.Add(p2);
  b.Add(none);
  b.Update(false);
  // One line each: 2 + 3 words, and 2 + 1 word.
  const float m1 = 2 + 3 * kDelta, m2 = 2 + kDelta;
  struct Case {
    float width;
    // The room left beyond the paragraph's line, at least 0 and at most the current 6. At width m2
    // + 1 = 11.34 the first line (27.02) leaves nothing, the second (10.34) leaves 1, and the
    // paragraph without words keeps 6.
    std::vector<float> indents;
  } cases[] = {{100, {6, 6, 6}}, {m1 + 3, {3, 6, 6}}, {m1 - 1, {0, 6, 6}}, {m2 + 1, {0, 1, 6}}};
  for (const Case& c : cases) {
    const auto got = b.CalcNewParagraphsRightIndents(c.width);
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.indents[i], 1e-3) << c.width << " " << i;
  }
  b.SetParagraphsRightIndents({1});
  // The calculations above stored nothing, and a short list changes just the paragraphs it
  // reaches.
  EXPECT_EQ(b.GetParagraphsRightIndents(), (std::vector<float>{1, 6, 6}));
  b.SetParagraphsRightIndents({7, 8, 9, 10});
  // The fourth value has no paragraph and is ignored.
  EXPECT_EQ(b.GetParagraphsRightIndents(), (std::vector<float>{7, 8, 9}));
}

TEST(TextBlock, RotateTurnsEveryPhrase) {
  PhraseSource src;
  TextParagraph p{Info()};
  p.AddLine({src.Word({"a", "b"})});
  TextBlock b(Math::Point(), 0, 0, false);
  b.Add(p);
  b.Rotate(90);
  EXPECT_EQ(b.GetRotateAngle(), 90);
  // The phrases have turned already, without a layout in between.
  for (const auto& phrase : b.GetPhrases(true)) EXPECT_NEAR(phrase->GetRotateAngle(), 90, 1e-4);
  b.SetRotateAngle(180);
  // The angle is absolute, not added to the 90 before. Either sign of 180 is the same turn.
  for (const auto& phrase : b.GetPhrases(true)) EXPECT_NEAR(std::fabs(phrase->GetRotateAngle()), 180, 1e-3);
  // Laid out at 180 degrees, the phrases' text space is the block's.
  b.Update(false);
  const Math::Point page = b.TextToPage(Math::Point(0, -b.GetParagraph(0).GetWord(0).GetAscent()));
  const Math::Matrix& m = b.GetParagraph(0).GetWord(0).GetWordPart(0).GetPhrase()->GetPhraseMatrix();
  EXPECT_NEAR(m.E(), page.x, 1e-3);
  EXPECT_NEAR(m.F(), page.y, 1e-3);
}

}  // namespace
}  // namespace Core::testing
