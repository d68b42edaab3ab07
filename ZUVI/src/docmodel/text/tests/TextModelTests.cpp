// The text model over real phrases: phrase geometry in text space, words and
// their symbol edits, paragraph layout and line questions, and text blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CoreEnvironment.h"
#include "TextSupport.h"
#include "content/Clipping.h"

namespace Core::testing {
namespace {

// The variable exists for its initializer, which registers the environment before main can run the
// tests. GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new orlotest::CoreEnvironment("text-model"));

// Helvetica advances at 10 pt.
constexpr float kA = 5.56f;      // a, b
constexpr float kSpace = 2.78f;  // space

void ExpectNear(const Math::Point& p, float x, float y, const std::string& what) {
  EXPECT_NEAR(p.x, x, 1e-3) << what;
  EXPECT_NEAR(p.y, y, 1e-3) << what;
}

TEST(PhraseGeometry, TextSpaceFollowsRotationMirrorAndShear) {
  const float c30 = std::cos(3.14159265f / 6), s30 = std::sin(3.14159265f / 6);
  struct Case {
    // The operands of Tm; the last two put the phrase's origin at page (100, 200) in each case.
    std::string tm;
    float angle;
    // Expected where the matrix has a negative determinant, as "0 -1 -1 0" does: 0 * 0 - (-1) *
    // (-1) = -1.
    bool reflected;
    float shear;
    // Found by undoing the mirror and then the turn. For the mirrored 90 degree case (100, 200)
    // becomes (100, -200) and, turned back by 90, (-200, -100). Shear leaves the origin where it
    // is.
    Math::Point baseline;  // page (100, 200) in the phrase's text space
  } cases[] = {
      {"1 0 0 1 100 200", 0, false, 0, {100, 200}},
      {"0 1 -1 0 100 200", 90, false, 0, {200, -100}},
      {"-1 0 0 -1 100 200", 180, false, 0, {-100, -200}},
      {"0 -1 1 0 100 200", -90, false, 0, {-200, 100}},
      {"1 0 0 -1 100 200", 0, true, 0, {100, -200}},
      {"0 -1 -1 0 100 200", 90, true, 0, {-200, -100}},
      {std::to_string(c30) + " " + std::to_string(s30) + " " + std::to_string(-s30) + " " + std::to_string(c30) +
           " 100 200",
       30, false, 0, {100 * c30 + 200 * s30, -100 * s30 + 200 * c30}},
      {"1 0 0.5 1 100 200", 0, false, 0.5f, {100, 200}},
  };
  PhraseSource src;
  for (const Case& c : cases) {
    auto p = src.Load("BT /F1 10 Tf " + c.tm + " Tm (ab) Tj ET")[0];
    EXPECT_NEAR(p->GetRotateAngle(), c.angle, 1e-3) << c.tm;
    EXPECT_EQ(p->IsReflected(), c.reflected) << c.tm;
    EXPECT_NEAR(p->GetShear(), c.shear, 1e-5) << c.tm;
    ExpectNear(p->GetBaselinePos(), c.baseline.x, c.baseline.y, c.tm);
    // Upright in its text space, whatever the turn.
    EXPECT_NEAR(p->GetSize().width, 2 * kA, 1e-4) << c.tm;
    // The rectangle is in text space too, so it starts at the baseline position and rises by the
    // ascent even when the phrase is turned on the page.
    const Math::Rectangle r = p->GetRect();
    EXPECT_NEAR(r.Left(), c.baseline.x, 1e-3) << c.tm;
    EXPECT_NEAR(r.Right(), c.baseline.x + 2 * kA, 1e-3) << c.tm;
    EXPECT_NEAR(r.Top(), c.baseline.y + p->GetAscent(), 1e-3) << c.tm;
    EXPECT_GT(p->GetAscent(), 0) << c.tm;
    EXPECT_LT(p->GetDescent(), 0) << c.tm;

    // The phrase's text space is the one a block of its angle and mirror maps.
    TextBlock block(Math::Point(), 0, p->GetRotateAngle(), p->IsReflected());
    ExpectNear(block.PageToText(Math::Point(100, 200)), c.baseline.x, c.baseline.y, c.tm + " block");
    // A block maps by angle and mirror alone. A sheared quad would come back slanted, and its
    // bounding box would be wider than the symbol's rectangle.
    if (c.shear == 0) {
      // The quad lies on the page and the rectangle in text space; mapping the corners back
      // through the block must make the two agree.
      const Math::Tetragon quad = p->GetSymbolQuad(1);
      std::vector<Math::Point> corners;
      for (uint8_t i = 0; i < 4; ++i) corners.push_back(block.PageToText(quad[i]));
      const Math::Rectangle back(corners), rect = p->GetSymbolRect(1);
      EXPECT_NEAR(back.Left(), rect.Left(), 1e-3) << c.tm;
      EXPECT_NEAR(back.Right(), rect.Right(), 1e-3) << c.tm;
      EXPECT_NEAR(back.Top(), rect.Top(), 1e-3) << c.tm;
      EXPECT_NEAR(back.Bottom(), rect.Bottom(), 1e-3) << c.tm;
    }

    // Moving keeps the turn and puts the baseline where asked, in the page
    // point the block maps it to.
    p->Move(Math::Point(10, 20));
    ExpectNear(p->GetBaselinePos(), 10, 20, c.tm + " moved");
    EXPECT_NEAR(p->GetRotateAngle(), c.angle, 1e-3) << c.tm;
    EXPECT_EQ(p->IsReflected(), c.reflected) << c.tm;
    // Move takes a text-space point. At 90 degrees (10, 20) lands on page (-20, 10).
    const Math::Point page = block.TextToPage(Math::Point(10, 20));
    EXPECT_NEAR(p->GetPhraseMatrix().E(), page.x, 1e-3) << c.tm;
    EXPECT_NEAR(p->GetPhraseMatrix().F(), page.y, 1e-3) << c.tm;
    // The text-state matrix follows, under the unchanged ctm.
    const Math::Matrix again = p->GetTextStateMatrix() * p->GetCtm();
    EXPECT_NEAR(again.E(), page.x, 1e-3) << c.tm;
    EXPECT_NEAR(again.F(), page.y, 1e-3) << c.tm;
  }
}

TEST(PhraseGeometry, TurningAndMirroring) {
  PhraseSource src;
  auto p = src.At("ab", 100, 200);
  p->SetRotateAngle(90);
  EXPECT_NEAR(p->GetRotateAngle(), 90, 1e-4);
  // It turns about its own origin.
  EXPECT_NEAR(p->GetPhraseMatrix().E(), 100, 1e-4);
  EXPECT_NEAR(p->GetPhraseMatrix().F(), 200, 1e-4);
  p->SetRotateAngle(-180);
  // A half turn may be reported with either sign.
  EXPECT_NEAR(std::fabs(p->GetRotateAngle()), 180, 1e-3);
  p->SetReflected(true);
  EXPECT_TRUE(p->IsReflected());
  // The mirror runs across the page's x axis, not through the phrase's own origin, so the phrase
  // moves from y 200 to -200.
  EXPECT_NEAR(p->GetPhraseMatrix().F(), -200, 1e-4);
  // This sets a state and does not toggle it: a second call must not mirror the phrase back.
  p->SetReflected(true);
  EXPECT_NEAR(p->GetPhraseMatrix().F(), -200, 1e-4);
}

TEST(PhraseGeometry, NonFiniteAndSingularMatricesGiveFinitePositions) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // A NaN scale, an infinite offset, an all-zero linear part, and one whose rows are proportional:
  // 1 * 4 - 2 * 2 = 0.
  const Math::Matrix cases[] = {Math::Matrix(nan, 0, 0, 1, 0, 0), Math::Matrix(1, 0, 0, 1, inf, 0),
                                Math::Matrix(0, 0, 0, 0, 5, 5), Math::Matrix(1, 2, 2, 4, 0, 0)};
  PhraseSource src;
  for (const Math::Matrix& m : cases) {
    auto p = src.At("ab", 0, 0);
    // The ctm is written directly, so the getters have to cope with the bad matrix themselves.
    p->m_Params.ctm = m;
    const Math::Point b = p->GetBaselinePos();
    EXPECT_TRUE(std::isfinite(b.x) && std::isfinite(b.y));
    EXPECT_TRUE(std::isfinite(p->GetRotateAngle()) && std::isfinite(p->GetShear()));
    EXPECT_TRUE(std::isfinite(p->GetSize().width) && std::isfinite(p->GetAscent()));
    // A singular ctm can make the asked place unreachable, so the check after moving and turning
    // is that the position is finite, not that it is (1, 2).
    p->Move(Math::Point(1, 2));
    p->SetRotateAngle(30);
    EXPECT_TRUE(std::isfinite(p->GetBaselinePos().x) && std::isfinite(p->GetBaselinePos().y));
  }
}

// ------------------------------------------------------------ words

TEST(TextWord, PartsSpaceAndText) {
  PhraseSource src;
  TextWord word = src.Word({"ab", "a"});
  EXPECT_EQ(word.GetText(), L"aba ");
  // The size leaves out the trailing space and the delta includes it: 16.68 against 19.46.
  EXPECT_NEAR(word.GetSize().width, 3 * kA, 1e-4);
  EXPECT_NEAR(word.GetDelta(), 3 * kA + kSpace, 1e-4);
  EXPECT_EQ(word.GetChars().size(), 4u);
  // GetChars gives pointers to the word's own characters, the space last, not to copies.
  EXPECT_EQ(word.GetChars().back(), &word.GetSpace().GetChar());
  EXPECT_EQ(word.GetCharBounds().size(), 4u);

  // part, part, space
  std::vector<CPhrase*> walked;
  for (auto it = word.PhrasesBegin(); !(it == word.PhrasesEnd()); ++it) walked.push_back(*it);
  ASSERT_EQ(walked.size(), 3u);
  EXPECT_EQ(walked[1], word.GetWordPart(1).GetPhrase().get());
  EXPECT_EQ(walked[2], word.GetSpace().GetPhrase().get());

  // Laid out from a point: parts side by side, spacing kept after a part.
  word.GetWordPart(0).SetSpacing(1);
  word.Update(Math::Point(50, 100), false);
  ExpectNear(word.GetWordPart(0).GetPhrase()->GetBaselinePos(), 50, 100, "part 0");
  // The spacing of part 0 pushes what follows it: part 1 starts at 50 + 11.12 + 1 = 62.12 and the
  // space at 67.68, which is also the word's right edge.
  ExpectNear(word.GetWordPart(1).GetPhrase()->GetBaselinePos(), 50 + 2 * kA + 1, 100, "part 1");
  ExpectNear(word.GetSpace().GetPhrase()->GetBaselinePos(), 50 + 3 * kA + 1, 100, "space");
  const Math::Rectangle r = word.GetRect();
  EXPECT_NEAR(r.Left(), 50, 1e-3);
  EXPECT_NEAR(r.Right(), 50 + 3 * kA + 1, 1e-3);

  // A rise lifts the phrase above the baseline and the word's ascent with it.
  const float ascent = word.GetAscent();
  word.GetWordPart(1).SetRise(3);
  // The new rise reaches the phrase through this layout.
  word.Update(Math::Point(50, 100), false);
  ExpectNear(word.GetWordPart(1).GetPhrase()->GetBaselinePos(), 50 + 2 * kA + 1, 103, "risen");
  // Both parts share font and size, so the raised one sets the word's ascent and the whole 3
  // shows.
  EXPECT_NEAR(word.GetAscent(), ascent + 3, 1e-4);
}

TEST(TextWord, WordOfASpaceAlone) {
  PhraseSource src;
  TextWord word(TextSpace(0, src.At(" ", 30, 40)));
  EXPECT_EQ(word.GetText(), L" ");
  // With no parts the visible width is 0, yet the word still advances the line by its space.
  EXPECT_EQ(word.GetSize().width, 0);
  EXPECT_NEAR(word.GetDelta(), kSpace, 1e-4);
  EXPECT_EQ(word.GetChars().size(), 1u);
  const Math::Rectangle r = word.GetRect();
  // The rectangle falls back on the space's own place, with no width but a real height.
  EXPECT_NEAR(r.Left(), 30, 1e-4);
  EXPECT_EQ(r.Left(), r.Right());
  EXPECT_GT(r.Height(), 0);
}

TEST(TextWord, UpdateLeavesAPlacedPhraseAndItsClipAlone) {
  PhraseSource src;
  // Both phrases are shown under a clip. They are loaded afresh for each case because an update
  // changes the phrase itself.
  auto load = [&] { return src.Load("0 0 500 500 re W n BT /F1 10 Tf 1 0 0 1 50 100 Tm (ab) Tj ( ) Tj ET"); };
  struct Case {
    Math::Point to;
    // Asks for the clip to be dropped, which happens just when the phrase also moves: at (50, 100)
    // it is already in place and keeps its clip, at (60, 100) it loses it.
    bool reset;
    bool clipped;  // afterwards
  } cases[] = {{{50, 100}, true, true}, {{60, 100}, false, true}, {{60, 100}, true, false}};
  for (const Case& c : cases) {
    auto phrases = load();
    ASSERT_EQ(phrases.size(), 2u);
    ASSERT_TRUE(phrases[0]->m_Params.clipping);
    TextWordPart part(0, phrases[0]);
    part.Update(c.to, c.reset);
    ExpectNear(phrases[0]->GetBaselinePos(), c.to.x, c.to.y, "part");
    EXPECT_EQ(phrases[0]->m_Params.clipping != nullptr, c.clipped) << c.to.x << " " << c.reset;
  }
  // A space always moves and keeps its clip.
  auto phrases = load();
  // The first argument is the rise, so moving to y 100 puts the baseline at 101.
  TextSpace space(1, phrases[1]);
  space.Move(Math::Point(70, 100));
  ExpectNear(phrases[1]->GetBaselinePos(), 70, 101, "space");
  EXPECT_TRUE(phrases[1]->m_Params.clipping);
}

TEST(TextWord, SymbolEditsKeepCharactersAndPhraseInStep) {
  PhraseSource src;
  auto phrase = src.At("abc", 0, 0);
  TextWordPart part(0, phrase);
  auto* fresh = new CSymbol(*phrase->m_Symbols[0]);
  fresh->m_Unicode = L'x';
  // The phrase takes this very pointer, not a copy, so it must not be deleted here while it is in
  // the phrase.
  part.InsertSymbol(0, fresh);
  ASSERT_EQ(part.GetSymbolsCount(), 4);
  // Inserting at the front shifts the rest, and each character must be renumbered to match its
  // symbol in the phrase.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(part.GetSymbol(i).GetSymbolIndex(), i);
    EXPECT_EQ(part.GetSymbol(i).GetPhrase(), phrase);
  }
  EXPECT_EQ(phrase->m_Symbols[0], fresh);
  EXPECT_EQ(part.GetSymbol(1).GetValue(), L'a');

  part.AddSymbol(new CSymbol(*phrase->m_Symbols[1]));
  EXPECT_EQ(part.GetSymbolsCount(), 5);
  EXPECT_EQ(part.GetSymbol(4).GetSymbolIndex(), 4);

  // Erased symbols are handed back whole.
  std::unique_ptr<CSymbol> erased(part.EraseSymbol(0));
  EXPECT_EQ(erased.get(), fresh);
  EXPECT_EQ(erased->m_Unicode, L'x');
  EXPECT_EQ(part.GetSymbol(0).GetValue(), L'a');
  EXPECT_EQ(part.GetSymbol(0).GetSymbolIndex(), 0);
  while (part.GetSymbolsCount() > 0) delete part.EraseSymbol(part.GetSymbolsCount() - 1);
  EXPECT_EQ(phrase->GetSymbolsCount(), 0);
}

TEST(TextWord, CaseInsensitiveComparisonBeyondAscii) {
  struct Case {
    // Either side may be the upper case one, and a character without case, such as 1, equals
    // itself.
    wchar_t value, probe;
    bool equal;
  } cases[] = {{L'A', L'a', true}, {L'a', L'A', true}, {0xC9, 0xE9, true}, {0x416, 0x436, true},
               {L'a', L'b', false}, {L'1', L'1', true}};
  for (const Case& c : cases) {
    // A value and an empty rectangle are enough here; no font or content stream is involved.
    auto phrase = std::make_shared<CPhrase>(std::vector<CPhrase::Symbol>{{c.value, Math::Rectangle()}});
    EXPECT_EQ(TextChar(phrase, 0).IsEqualIgnoreCase(c.probe), c.equal) << int(c.value) << " " << int(c.probe);
  }
}

TEST(TextWord, PhraseIndexesOfPartsAndSpaces) {
  PhraseSource src;
  auto phrases = src.Load("BT /F1 10 Tf (a) Tj (b) Tj (c) Tj ET");
  ASSERT_EQ(phrases.size(), 3u);
  // Phrase indexes are positions in this text object, which holds a, b and c as 0, 1 and 2.
  TextObject* text = phrases[0]->GetParent();
  ASSERT_TRUE(text);
  EXPECT_EQ(TextWordPart(0, phrases[1]).GetPhraseIndex(), 1);
  EXPECT_EQ(TextSpace(0, phrases[2]).GetPhraseIndex(), 2);

  // The gap is not added to the text object, so it has no position of its own; its space answers
  // with that of the phrase it follows, 0.
  auto gap = phrases[0]->MakeEmptyCopy();
  gap->Append_Symbol(L' ');
  TextSpace virtualSpace(0, gap, phrases[0]);
  EXPECT_TRUE(virtualSpace.IsVirtual());
  EXPECT_EQ(virtualSpace.GetPhraseIndex(), 0);
  TextWord word({TextWordPart(0, phrases[0])}, virtualSpace);
  EXPECT_EQ(word.GetText(), L"a ");
  EXPECT_TRUE(word.IsHavePhrase(gap));

  // Once the phrase before the gap is gone, the gap stands after the last.
  text->DeletePhrase(0);
  // Two phrases remain, b and c, so the answer is their count, one past the last index.
  EXPECT_EQ(virtualSpace.GetPhraseIndex(), 2);
  // A real part whose phrase has left the text object gets -1. The phrase itself is still alive,
  // held by the phrases vector.
  EXPECT_EQ(TextWordPart(0, phrases[0]).GetPhraseIndex(), -1);
}

}  // namespace
}  // namespace Core::testing
