// Content streams loaded into element trees and written back: the builder's
// state keeping, text objects and phrases, and loading several streams.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ContentTestSupport.h"
#include "CoreEnvironment.h"
#include "content/Clipping.h"
#include "content/ContentBuilder.h"
#include "content/ContentWriting.h"
#include "content/MarkedContent.h"
#include "content/Phrase.h"
#include "content/TextObject.h"
#include "core/PDFCore.h"
#include "fonts/faces/FontCatalogue.h"
#include "fonts/resources/FontResource.h"
#include "resources/Repository.h"
#include "resources/Color.h"
#include "util/TextConversion.h"

namespace Core::testing {
namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new orlotest::CoreEnvironment("content-builder"));

// A page whose resources name Helvetica F1, Times F2 and a Properties entry.
struct BuilderFixture : ContentFixture {
  BuilderFixture() {
    const PDFObjectReference helvetica = f.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const PDFObjectReference times = f.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    const PDFObjectReference type3 = f.Add("<< /Type /Font /Subtype /Type3 /FontMatrix [.001 0 0 .001 0 0] >>");
    const PDFObjectReference span = f.Add("<< /ActualText (x) >>");
    resources = f.Parse("<< /Font << /F1 " + Ref(helvetica) + " /F2 " + Ref(times) + " /F3 " + Ref(type3) +
                        " >> /Properties << /P1 " + Ref(span) + " >> >>");
    page->Load(*static_cast<PDFObjectDict*>(resources.get()));
  }
  static std::string Ref(const PDFObjectReference& r) { return std::to_string(r.GetNumber()) + " 0 R"; }

  std::shared_ptr<PageElementSequence> Load(const std::string& content) {
    const PDFObjectReference ref = f.AddStream("<< >>", content);
    return PageElementSequence::Load(&ref, page);
  }
  std::string Rewrite(const std::string& content) {
    auto sequence = Load(content);
    ParamsStack fresh;
    CMemory_Output_Buffer out;
    sequence->Save(out, page, fresh, f.File());
    return out.String();
  }

  std::unique_ptr<PDFObject> resources;
};

// One letter per element, nested marked content in brackets: p path, t text
// object (with its phrase count), m marked point, i image.
std::string Shape(const PageElementSequence& s) {
  std::string r;
  for (const auto& e : s.m_Elements) {
    switch (e->GetType()) {
      case kElementVectorImage: r += "p"; break;
      case kElementTextObject: r += "t" + std::to_string(static_cast<TextObject&>(*e).m_Phrases.size()); break;
      case kElementBMC:
      case kElementBDC: r += "[" + Shape(static_cast<PageElementSequence&>(*e)) + "]"; break;
      case kElementMarkedPoint:
      case kElementMarkedPointProperties: r += "m"; break;
      case kElementInlineImage: r += "i"; break;
      default: r += "?"; break;
    }
  }
  return r;
}

TEST(ContentBuilder, ElementsAndTheirNesting) {
  struct Case {
    const char* content;
    const char* shape;
  } cases[] = {
      {"q 1 0 0 1 50 50 cm 0 0 10 10 re f Q 0 0 10 10 re f", "pp"},
      {"0 0 100 100 re W n 10 10 20 20 re f", "p"},
      {"BT ET", ""},
      {"BT /F1 12 Tf (a) Tj ET", "t1"},
      {"BT /F1 12 Tf (a) Tj /Span BMC (b) Tj EMC (c) Tj ET", "t1[t1]t1"},
      {"/X BMC 0 0 1 1 re f", "[p]"},
      {"EMC Q 0 0 m 10 10 l", ""},
      {"0 0 m 10 10 l S 0 0 m 10 10 l", "p"},
      // Text outside BT and text without its ET still show.
      {"/F1 12 Tf (a) Tj", "t1"},
      {"BT /F1 12 Tf (a) Tj", "t1"},
      // A path painted inside BT lies above the text before it.
      {"BT /F1 12 Tf (a) Tj 0 0 5 5 re f (b) Tj ET", "t1pt1"},
      {"BT /F1 12 Tf [(a) -100 (b) () 0 (c)] TJ ET", "t3"},
      {"/P1 BMC /X MP /Y /P1 DP EMC", "[mm]"},
      // BI without EI: the image reads to the end of the data.
      {"BI /W 1 /H 1 /CS /G /BPC 8 ID \xff", "i"},
      // An unknown operator is skipped, in and out of BX/EX.
      {"0 0 1 1 re foo f BX bar EX 0 0 1 1 re f", "pp"},
      // Damage inside a path (an operator short of operands, a stray >>)
      // drops that path at its painting or at the next BT; damage before a
      // path begins leaves it whole.
      {"0 0 m 10 10 l 5 l S 0 0 1 1 re f", "p"},
      {"0 0 m >> 10 10 l S 0 0 1 1 re f", "p"},
      {"0 0 m 5 l BT /F1 12 Tf (a) Tj ET 10 10 l S", "t1"},
      {"5 l 0 0 m 10 10 l S", "p"},
  };
  for (const Case& c : cases) {
    BuilderFixture b;
    EXPECT_EQ(Shape(*b.Load(c.content)), c.shape) << c.content;
  }
}

TEST(ContentBuilder, GraphicsStateClipsAndPaintedState) {
  BuilderFixture b;
  auto s = b.Load("q 1 0 0 1 50 50 cm 0 0 10 10 re f Q 0 0 10 10 re f");
  ASSERT_EQ(s->m_Elements.size(), 2u);
  EXPECT_EQ(static_cast<VectorImage&>(*s->m_Elements[0]).m_Params.ctm, Math::Matrix(1, 0, 0, 1, 50, 50));
  EXPECT_TRUE(static_cast<VectorImage&>(*s->m_Elements[1]).m_Params.ctm.IsIdentity());

  // W f: the fill is clipped by the clip before it, later elements by the new one.
  s = b.Load("0 0 100 100 re W f 1 0 0 rg 5 5 1 1 re f");
  ASSERT_EQ(s->m_Elements.size(), 2u);
  const auto& first = static_cast<VectorImage&>(*s->m_Elements[0]);
  const auto& second = static_cast<VectorImage&>(*s->m_Elements[1]);
  EXPECT_EQ(first.m_Params.clipping, nullptr);
  ASSERT_NE(second.m_Params.clipping, nullptr);
  EXPECT_EQ(second.m_Params.clipping->GetList().size(), 1u);
  EXPECT_EQ(second.m_Params.clipping->GetList()[0]->m_Kind, kClipVector);

  // The state in force at the painting operator counts, not at m.
  s = b.Load("0 0 m 5 w 10 10 l S");
  EXPECT_EQ(static_cast<VectorImage&>(*s->m_Elements[0]).m_Params.lineWidth, 5);

  // ri: the four intents; another name leaves it as it was. A dash entry
  // that is no number refuses the operator.
  s = b.Load("/Perceptual ri [3 1] 0 d 0 0 1 1 re S /Bogus ri [2 /x] 1 d 0 0 1 1 re S");
  const auto& a = static_cast<VectorImage&>(*s->m_Elements[0]).m_Params;
  const auto& c = static_cast<VectorImage&>(*s->m_Elements[1]).m_Params;
  EXPECT_EQ(a.renderingIntent, RenderingIntent_Perceptual);
  EXPECT_EQ(c.renderingIntent, RenderingIntent_Perceptual);
  EXPECT_EQ(c.dashPattern, (std::vector<float>{3, 1}));
  EXPECT_EQ(c.dashPhase, 0);
}

// A device colour set again to the bit, to what the state holds or to one
// of the last ones made, is that colour object, which the elements then
// share; any other value or space makes a new one.
TEST(ContentBuilder, DeviceColourSetAgainIsShared) {
  BuilderFixture b;
  const struct {
    const char* set;
    int shares;  // the earlier element whose fill colour this one's is; -1: a new one
  } cases[] = {
      {"1 0 0 rg", -1}, {"1 0 0 rg", 0},   {"1 0 .5 rg", -1}, {"0 g", -1},        {"0 g", 3},
      {"-0.0 g", -1},   {"0 0 0 1 k", -1}, {"0 0 0 1 k", 6},  {"0 0 0 rg", -1},   {"1 0 0 rg", 0},
      {"0 g", 3},       {"1 0 .5 rg", 2},  {"0 0 0 0 k", -1}, {"/Pattern cs", -1}, {"0 g", 3},
  };
  std::string content;
  for (const auto& c : cases) content += std::string(c.set) + " 0 0 1 1 re f\n";
  auto s = b.Load(content);
  ASSERT_EQ(s->m_Elements.size(), std::size(cases));
  auto fill = [&](size_t k) { return static_cast<VectorImage&>(*s->m_Elements[k]).m_Params.fillColor; };
  for (size_t k = 0; k < std::size(cases); ++k) {
    if (cases[k].shares >= 0) {
      EXPECT_EQ(fill(k), fill(size_t(cases[k].shares))) << k << ": " << cases[k].set;
      continue;
    }
    for (size_t e = 0; e < k; ++e) EXPECT_NE(fill(k), fill(e)) << k << ": " << cases[k].set << " and " << e;
  }
  EXPECT_TRUE(fill(2)->IsEqual(Color::CreateRgb(1, 0, 0.5f)));
  EXPECT_TRUE(std::signbit(fill(5)->GetComponent(0)));
  EXPECT_TRUE(fill(6)->IsEqual(Color::CreateCmyk(0, 0, 0, 1)));
  // The stroke takes the fill's colour when it is the same.
  s = b.Load("0 0 1 rg 0 0 1 RG 0 0 1 1 re B 0 1 0 RG 0 0 1 1 re B");
  const auto& first = static_cast<VectorImage&>(*s->m_Elements[0]).m_Params;
  const auto& second = static_cast<VectorImage&>(*s->m_Elements[1]).m_Params;
  EXPECT_EQ(first.strokeColor, first.fillColor);
  EXPECT_TRUE(second.strokeColor->IsEqual(Color::CreateRgb(0, 1, 0)));
  EXPECT_TRUE(second.fillColor->IsEqual(Color::CreateRgb(0, 0, 1)));
}

// A text object's bound is its phrases' bounds joined, to the bit, while
// the fonts and sizes change from phrase to phrase and come back.
TEST(ContentBuilder, TextObjectBoundJoinsItsPhrases) {
  BuilderFixture b;
  auto s = b.Load(
      "BT /F1 12 Tf 100 700 Td (ab) Tj /F1 24 Tf (cd) Tj /Nope 12 Tf (e) Tj /F1 -12 Tf (f) Tj "
      "/F1 12 Tf 0 -40 Td (g) Tj ET");
  ASSERT_EQ(Shape(*s), "t5");
  const auto& text = static_cast<TextObject&>(*s->m_Elements[0]);
  Math::Rectangle joined;
  for (const auto& p : text.m_Phrases) joined.Union(p->Bound());
  EXPECT_TRUE(text.Bound() == joined);
  // The larger size is what reaches highest: the join would not show a
  // height taken from the phrase before it otherwise.
  const Math::Rectangle small = text.m_Phrases[0]->Bound(), large = text.m_Phrases[1]->Bound();
  EXPECT_NEAR(large.Height(), 2 * small.Height(), 1e-3);
  EXPECT_EQ(joined.Top(), large.Top());
}

TEST(ContentBuilder, TextObjectsPhrasesAndFonts) {
  BuilderFixture b;
  // Tr 7: a clipping text object; what follows is clipped by its text.
  auto s = b.Load("BT /F1 12 Tf 100 700 Td 7 Tr (x) Tj ET 0 0 1 1 re f");
  ASSERT_EQ(Shape(*s), "t1p");
  const auto& text = static_cast<TextObject&>(*s->m_Elements[0]);
  EXPECT_TRUE(text.m_TextClip);
  EXPECT_EQ(text.m_Phrases[0]->GetPhraseMatrix(), Math::Matrix(1, 0, 0, 1, 100, 700));
  const auto& clip = static_cast<VectorImage&>(*s->m_Elements[1]).m_Params.clipping;
  ASSERT_NE(clip, nullptr);
  ASSERT_EQ(clip->GetList().size(), 1u);
  EXPECT_EQ(clip->GetList()[0]->m_Kind, kClipText);
  EXPECT_EQ(clip->Get_Prev_Params(), &text.m_Phrases[0]->m_Params);

  // Marked content splits the text; the pieces follow each other on the line.
  s = b.Load("BT /F1 10 Tf (a) Tj /Span BMC (b) Tj EMC (c) Tj ET");
  const auto& pa = *static_cast<TextObject&>(*s->m_Elements[0]).m_Phrases[0];
  const auto& inner = static_cast<PageElementSequence&>(*s->m_Elements[1]);
  const auto& pb = *static_cast<TextObject&>(*inner.m_Elements[0]).m_Phrases[0];
  const auto& pc = *static_cast<TextObject&>(*s->m_Elements[2]).m_Phrases[0];
  EXPECT_EQ(static_cast<BMCElement&>(*s->m_Elements[1]).m_MCTag, "Span");
  EXPECT_NEAR(pb.GetPhraseMatrix().E(), 5.56, 1e-4) << "Helvetica a is 556 wide";
  EXPECT_NEAR(pc.GetPhraseMatrix().E(), 11.12, 1e-4);
  EXPECT_EQ(pa.Get_Text() + pb.Get_Text() + pc.Get_Text(), L"abc");

  // A missing first font shows Times at the size Tf gave; after a known
  // font, an unknown name keeps that font at the new size.
  s = b.Load("BT /Nope 9 Tf (a) Tj /F1 12 Tf /Nope 7 Tf (b) Tj ET");
  const auto& t = static_cast<TextObject&>(*s->m_Elements[0]);
  ASSERT_EQ(t.m_Phrases.size(), 2u);
  ASSERT_NE(t.m_Phrases[0]->m_TextParams.font.GetFontResource(), nullptr);
  EXPECT_EQ(t.m_Phrases[0]->m_TextParams.font.GetSize(), 9);
  EXPECT_EQ(t.m_Phrases[0]->m_TextParams.font.GetFontResource(), b.f.Repo().GetTimesFont());
  EXPECT_EQ(t.m_Phrases[1]->m_TextParams.font.GetSize(), 7);
  EXPECT_EQ(t.m_Phrases[1]->m_TextParams.font.GetFontResource(), b.page->GetResource("F1", Resource::kFont));
  // The text carries the name it was shown with, so the tree is whole and
  // writes the codes back under it; the stand-in enters no resources.
  EXPECT_FALSE(s->IsIncomplete());
  EXPECT_TRUE(t.m_Phrases[0]->m_TextParams.font.IsMissing());
  EXPECT_FALSE(t.m_Phrases[0]->m_TextParams.font != t.m_Phrases[0]->m_TextParams.font);
  EXPECT_EQ(b.Rewrite("BT /Nope 9 Tf (a) Tj /F1 12 Tf /Nope 7 Tf (b) Tj /Other 7 Tf (c) Tj ET"),
            "BT\n/Nope 9 Tf\n(a) Tj\n/Nope 7 Tf\n(b) Tj\n/Other 7 Tf\n(c) Tj\nET\n");
  EXPECT_EQ(b.page->GetResource("Nope", Resource::kFont), nullptr);
  // Text shown before any font is set has no name to go back with.
  EXPECT_TRUE(b.Load("BT (a) Tj ET")->IsIncomplete());
  EXPECT_FALSE(b.Load("BT /F1 12 Tf /Nope 7 Tf (b) Tj ET")->IsIncomplete());
  EXPECT_FALSE(b.Load("BT /Nope 7 Tf /F1 12 Tf (b) Tj ET")->IsIncomplete());
  // A font the resources hold but that does not load: its text would be
  // written in another font, so the tree is incomplete.
  EXPECT_TRUE(b.Load("BT /F1 12 Tf /F3 12 Tf (a) Tj ET")->IsIncomplete());
}

TEST(ContentBuilder, TJArraysScalingAndWordSpaces) {
  BuilderFixture b;
  // [(A) -250 (B)] at 10 points: B starts A's advance plus 2.5 later; 0 and
  // an empty string change nothing.
  auto s = b.Load("BT /F1 10 Tf [(A) 0 () -250 (B)] TJ ET");
  auto* t = static_cast<TextObject*>(s->m_Elements[0].get());
  ASSERT_EQ(t->m_Phrases.size(), 2u);
  EXPECT_NEAR(t->m_Phrases[1]->GetTextStateMatrix().E(), 6.67 + 2.5, 1e-4);
  // Tz 50: -1000 moves by half the size.
  s = b.Load("BT /F1 10 Tf 50 Tz [(A) -1000 (B)] TJ ET");
  t = static_cast<TextObject*>(s->m_Elements[0].get());
  EXPECT_NEAR(t->m_Phrases[1]->GetTextStateMatrix().E(), (6.67 + 10) * 0.5, 1e-4);
  // A name in a TJ array: the operator is dropped and the tree is incomplete.
  s = b.Load("BT /F1 10 Tf [(A) /N (B)] TJ (C) Tj ET");
  EXPECT_EQ(Shape(*s), "t1");
  EXPECT_TRUE(s->IsIncomplete());
  // Nor does the next TJ bring back what the dropped one had read.
  s = b.Load("BT /F1 10 Tf [(A) /N (B)] TJ [(C) -100 (D)] TJ ET");
  ASSERT_EQ(Shape(*s), "t2");
  EXPECT_EQ(static_cast<TextObject&>(*s->m_Elements[0]).m_Phrases[0]->Get_Text(), L"C");

  // Word spacing: 0x20 and 0x20 0x00, never 0x00 0x20.
  CSymbol space, wide, other, none;
  space.m_Code = " ";
  wide.m_Code = std::string(" \0", 2);
  other.m_Code = std::string("\0 ", 2);
  EXPECT_TRUE(space.IsWordSpace());
  EXPECT_TRUE(wide.IsWordSpace());
  EXPECT_FALSE(other.IsWordSpace());
  EXPECT_FALSE(none.IsWordSpace());
  s = b.Load("BT /F1 10 Tf 3 Tw 1 Tc (a a) Tj ET");
  const auto& p = *static_cast<TextObject&>(*s->m_Elements[0]).m_Phrases[0];
  ASSERT_EQ(p.GetSymbolsCount(), 3);
  EXPECT_NEAR(p.m_Symbols[1]->m_Size.width, 2.78 + 1 + 3, 1e-4);
  EXPECT_NEAR(p.m_Symbols[0]->m_Size.width, 5.56 + 1, 1e-4);
}

// Shown text's glyphs come from facts kept per font and code while the
// content is read; they must be what the font itself gives, whichever font a
// name or code came before.
TEST(ContentBuilder, GlyphsAreWhatTheirFontGives) {
  BuilderFixture b;
  auto s = b.Load("BT /F1 10 Tf [(aba)] TJ /F2 10 Tf [(ab) -50 (a)] TJ 2 Tc /F1 10 Tf (aab) Tj /F2 10 Tf (b) Tj ET");
  std::vector<std::shared_ptr<CPhrase>> shown;
  for (const auto& e : s->m_Elements)
    if (e->GetType() == kElementTextObject)
      for (const auto& p : static_cast<TextObject&>(*e).m_Phrases) shown.push_back(p);
  const std::string texts[] = {"aba", "ab", "a", "aab", "b"};
  const char* fonts[] = {"F1", "F2", "F2", "F1", "F2"};
  ASSERT_EQ(shown.size(), std::size(texts));
  for (size_t k = 0; k < shown.size(); ++k) {
    EXPECT_EQ(shown[k]->m_TextParams.font.GetFontResource(), b.page->GetResource(fonts[k], Resource::kFont)) << k;
    // The same string in the same text state, the font asked for each glyph.
    const PDFObjectLiteral string(texts[k]);
    Math::Matrix tm;
    const CPhrase want(nullptr, &string, tm, shown[k]->m_TextParams, GraphicsParams());
    ASSERT_EQ(shown[k]->GetSymbolsCount(), want.GetSymbolsCount()) << "phrase " << k;
    for (int i = 0; i < want.GetSymbolsCount(); ++i) {
      const CSymbol& got = *shown[k]->m_Symbols[size_t(i)];
      const CSymbol& expected = *want.m_Symbols[size_t(i)];
      EXPECT_EQ(got.m_Code, expected.m_Code) << "phrase " << k << " glyph " << i;
      EXPECT_EQ(got.m_GlyphIndex, expected.m_GlyphIndex) << "phrase " << k << " glyph " << i;
      EXPECT_EQ(got.m_Unicode, expected.m_Unicode) << "phrase " << k << " glyph " << i;
      EXPECT_EQ(got.m_Width, expected.m_Width) << "phrase " << k << " glyph " << i;
      EXPECT_EQ(got.m_Size.width, expected.m_Size.width) << "phrase " << k << " glyph " << i;
      EXPECT_EQ(got.m_Size.height, expected.m_Size.height) << "phrase " << k << " glyph " << i;
    }
  }
  // Helvetica's a is 556 wide, Times' 444: the fonts' facts stay apart.
  EXPECT_NEAR(shown[0]->m_Symbols[0]->m_Width, 0.556, 1e-6);
  EXPECT_NEAR(shown[1]->m_Symbols[0]->m_Width, 0.444, 1e-6);
  EXPECT_NEAR(shown[3]->m_Symbols[1]->m_Size.width, 5.56 + 2, 1e-4);
  // The text matrix runs on through the text object: F1's aba, then F2's ab and the -50.
  EXPECT_NEAR(shown[2]->GetTextStateMatrix().E(), 3 * 5.56 + 4.44 + 5 + 0.5, 1e-4);
}

// Glyphs of an embedded font whose text only its collection's map gives
// (Identity-H over Adobe-Japan1, no ToUnicode) keep the characters of that
// map, read or not while the page loads.
TEST(ContentBuilder, CollectionGlyphsKeepTheirCollectionsCharacters) {
  ContentFixture c;
  std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", std::ios::binary);
  ASSERT_TRUE(in) << "fonts-liberation2 is not installed";
  const std::string program{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const PDFObjectReference file = c.f.AddStream("<< >>", program);
  const PDFObjectReference descriptor = c.f.Add(
      "<< /Type /FontDescriptor /FontName /Sample /Flags 4 /FontFile2 " + std::to_string(file.GetNumber()) + " 0 R >>");
  const PDFObjectReference descendant = c.f.Add(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sample /FontDescriptor " +
      std::to_string(descriptor.GetNumber()) + " 0 R /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
      "/Supplement 6 >> >>");
  const PDFObjectReference type0 =
      c.f.Add("<< /Type /Font /Subtype /Type0 /BaseFont /Sample /Encoding /Identity-H /DescendantFonts [" +
              std::to_string(descendant.GetNumber()) + " 0 R] >>");
  const auto resources = c.f.Parse("<< /Font << /C1 " + std::to_string(type0.GetNumber()) + " 0 R >> >>");
  c.page->Load(*static_cast<PDFObjectDict*>(resources.get()));
  // CIDs 843, 1 and 34: U+3042, the space and A; shown alone and in a TJ.
  const PDFObjectReference content =
      c.f.AddStream("<< >>", "BT /C1 10 Tf <034B00010022> Tj [<0022> -50 <034B>] TJ ET");
  auto s = PageElementSequence::Load(&content, c.page);
  std::wstring text;
  std::vector<bool> spaces;
  for (const auto& e : s->m_Elements)
    if (e->GetType() == kElementTextObject)
      for (const auto& p : static_cast<TextObject&>(*e).m_Phrases) {
        text += p->Get_Text();
        for (const CSymbol* symbol : p->m_Symbols) spaces.push_back(symbol->IsUnicodeSpace());
      }
  EXPECT_EQ(text, L"\u3042 AA\u3042");
  EXPECT_EQ(spaces, (std::vector<bool>{false, true, false, false, false}));
}

// A composite font's codes, each with a width and a character of its own:
// more codes than a page usually shows, then the same codes again the other
// way round and in a TJ, so that codes met before and codes that came
// between them are asked of the glyphs' memo alike.
TEST(ContentBuilder, CompositeGlyphsAreWhatTheirFontGives) {
  ContentFixture c;
  constexpr unsigned kCids = 3000;
  std::string widths;
  for (unsigned cid = 1; cid <= kCids; ++cid) widths += std::to_string(cid % 997 + 1) + " ";
  const PDFObjectReference descendant = c.f.Add(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sample /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(Identity) /Supplement 0 >> /W [1 [" + widths + "]] >>");
  auto hex = [](unsigned value) {
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04X", value);
    return std::string(digits);
  };
  // Ranges of 100 codes, none crossing a first byte.
  std::string ranges;
  unsigned rangeCount = 0;
  for (unsigned first = 1; first <= kCids; ++rangeCount) {
    const unsigned last = std::min({first + 99, first | 0xFF, kCids});
    ranges += "<" + hex(first) + "> <" + hex(last) + "> <" + hex(0xAC00 + first - 1) + ">\n";
    first = last + 1;
  }
  const PDFObjectReference toUnicode = c.f.AddStream(
      "<< >>", "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange " + std::to_string(rangeCount) +
                   " beginbfrange\n" + ranges + "endbfrange endcmap");
  const PDFObjectReference type0 = c.f.Add(
      "<< /Type /Font /Subtype /Type0 /BaseFont /Sample /Encoding /Identity-H /DescendantFonts [" +
      std::to_string(descendant.GetNumber()) + " 0 R] /ToUnicode " + std::to_string(toUnicode.GetNumber()) +
      " 0 R >>");
  const auto resources = c.f.Parse("<< /Font << /C1 " + std::to_string(type0.GetNumber()) + " 0 R >> >>");
  c.page->Load(*static_cast<PDFObjectDict*>(resources.get()));
  std::string forward, backward;
  for (unsigned cid = 1; cid <= kCids; ++cid) forward += hex(cid);
  for (unsigned cid = kCids; cid >= 1; --cid) backward += hex(cid);
  const PDFObjectReference content =
      c.f.AddStream("<< >>", "BT /C1 10 Tf <" + forward + "> Tj [<" + backward + "> -20 <" + forward.substr(0, 40) +
                                 ">] TJ <" + backward + "> Tj ET");
  auto s = PageElementSequence::Load(&content, c.page);
  std::vector<std::shared_ptr<CPhrase>> shown;
  for (const auto& e : s->m_Elements)
    if (e->GetType() == kElementTextObject)
      for (const auto& p : static_cast<TextObject&>(*e).m_Phrases) shown.push_back(p);
  ASSERT_EQ(shown.size(), 4u);
  const auto font = c.page->GetResource("C1", Resource::kFont);
  ASSERT_NE(std::dynamic_pointer_cast<FontResource>(font), nullptr);
  for (size_t k = 0; k < shown.size(); ++k) {
    ASSERT_EQ(shown[k]->m_TextParams.font.GetFontResource(), font);
    const bool reversed = k == 1 || k == 3;
    ASSERT_EQ(shown[k]->GetSymbolsCount(), k == 2 ? 10 : int(kCids)) << "phrase " << k;
    for (int i = 0; i < shown[k]->GetSymbolsCount(); ++i) {
      const unsigned cid = reversed ? kCids - unsigned(i) : unsigned(i) + 1;
      const CSymbol& got = *shown[k]->m_Symbols[size_t(i)];
      ASSERT_EQ(got.m_Code, (CSymbol::Codes{char(cid >> 8), char(cid & 0xFF)})) << "phrase " << k << " glyph " << i;
      const FontResource& asked = *shown[k]->m_TextParams.font.GetFontResource();
      EXPECT_FLOAT_EQ(got.m_Width, float(cid % 997 + 1) / 1000) << "phrase " << k << " cid " << cid;
      EXPECT_EQ(got.m_Width, asked.GetGlyphWidth(got.m_Code)) << "phrase " << k << " cid " << cid;
      EXPECT_EQ(got.m_Unicode, wchar_t(0xAC00 + cid - 1)) << "phrase " << k << " cid " << cid;
      EXPECT_EQ(got.m_GlyphIndex, asked.GetGlyphIndex(got.m_Code)) << "phrase " << k << " cid " << cid;
      EXPECT_NEAR(got.m_Size.width, 10 * got.m_Width, 1e-5) << "phrase " << k << " cid " << cid;
    }
  }
}

// Every read of a content holds the document's fonts its own way; to
// everything else they are still the one font: the phrases of two reads
// compare as the same font, a phrase keeps its font loaded and in use after
// the reads and the page's resources let go of it, and the font object stays
// while a phrase or a copy of its text state holds it, also past the
// document's repository (which unloads it), going with the last of them.
TEST(ContentBuilder, PhrasesOfTwoReadsShareOneFontThatLivesWhileAnyHoldsIt) {
  BuilderFixture b;
  auto first = b.Load("BT /F1 12 Tf (a) Tj ET");
  auto second = b.Load("q BT /F1 12 Tf (b) Tj ET Q");
  auto phraseOf = [](const PageElementSequence& s) {
    return static_cast<TextObject&>(*s.m_Elements.at(0)).m_Phrases.at(0);
  };
  std::shared_ptr<CPhrase> kept = phraseOf(*first);
  std::shared_ptr<CPhrase> other = phraseOf(*second);
  std::weak_ptr<Resource> watched;
  {
    const std::shared_ptr<Resource> shared = b.page->GetResource("F1", Resource::kFont);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(kept->m_TextParams.font.GetFontResource(), shared);
    EXPECT_EQ(other->m_TextParams.font.GetFontResource(), shared);
    watched = shared;
  }
  EXPECT_TRUE(kept->m_TextParams.font == other->m_TextParams.font);
  const float ascent = kept->m_TextParams.font.GetAscent();
  const float width = kept->m_TextParams.font.GetFontResource()->GetGlyphWidth("a");
  EXPECT_GT(ascent, 0);
  EXPECT_GT(width, 0);

  auto copied = std::make_unique<TextParams>(kept->m_TextParams);
  first.reset();
  second.reset();
  other.reset();
  b.page.reset();
  ASSERT_FALSE(watched.expired());
  EXPECT_EQ(kept->m_TextParams.font.GetAscent(), ascent);
  EXPECT_EQ(kept->m_TextParams.font.GetFontResource()->GetGlyphWidth("a"), width);
  EXPECT_EQ(copied->font.GetAscent(), ascent);
  b.f.DropRepository();
  kept.reset();
  ASSERT_FALSE(watched.expired()) << "the copied text state still holds it";
  EXPECT_EQ(copied->font.GetFontResource().get(), watched.lock().get());
  EXPECT_FALSE(copied->font.GetFontResource()->IsLoaded());
  copied.reset();
  EXPECT_TRUE(watched.expired());
}

TEST(ContentBuilder, SplitPhraseAndFontSize) {
  BuilderFixture b;
  auto s = b.Load("BT /F1 10 Tf 2 0 0 2 100 100 Tm (abc) Tj ET");
  auto& t = static_cast<TextObject&>(*s->m_Elements[0]);
  auto phrase = t.m_Phrases[0];
  auto second = t.SplitPhrase(phrase, 1);
  ASSERT_EQ(t.m_Phrases.size(), 2u);
  EXPECT_EQ(t.m_Phrases[1], second);
  EXPECT_EQ(phrase->Get_Text(), L"a");
  EXPECT_EQ(second->Get_Text(), L"bc");
  EXPECT_NEAR(second->GetPhraseMatrix().E(), 100 + 2 * 5.56, 1e-3);
  // At the glyph count the second part is empty and starts where the first ends.
  auto tail = t.SplitPhrase(second, 2);
  EXPECT_EQ(tail->GetSymbolsCount(), 0);
  EXPECT_NEAR(tail->GetTextStateMatrix().E(), 100 + 2 * (5.56 + 5.56 + 5.0), 1e-3);
  // At 0 every glyph moves, at the same place.
  auto all = t.SplitPhrase(phrase, 0);
  EXPECT_EQ(phrase->GetSymbolsCount(), 0);
  EXPECT_EQ(all->GetPhraseMatrix(), phrase->GetPhraseMatrix());

  EXPECT_NEAR(second->Get_Visible_Font_Size(), 20, 1e-4);
  second->SetFontSize(10);
  EXPECT_NEAR(second->Get_Visible_Font_Size(), 10, 1e-4);
  // Visible size 0: nothing to scale (no division by zero).
  s = b.Load("BT /F1 0 Tf (a) Tj ET");
  auto& zero = *static_cast<TextObject&>(*s->m_Elements[0]).m_Phrases[0];
  const Math::Matrix before = zero.GetPhraseMatrix();
  zero.SetFontSize(12);
  EXPECT_EQ(zero.GetPhraseMatrix(), before);
  EXPECT_TRUE(std::isfinite(zero.GetPhraseMatrix().A()));
}

TEST(TextObjectSave, WritesWhatDiffers) {
  struct Case {
    const char* content;
    const char* written;
  } cases[] = {
      {"BT ET", ""},
      {"BT /F1 12 Tf 10 20 Td (a) Tj (b) Tj ET", "BT\n/F1 12 Tf\n1 0 0 1 10 20 Tm\n(a) Tj\n(b) Tj\nET\n"},
      // A second font writes a second Tf.
      {"BT /F1 12 Tf (a) Tj /F2 12 Tf (b) Tj ET", "BT\n/F1 12 Tf\n(a) Tj\n/F2 12 Tf\n(b) Tj\nET\n"},
      // A ctm other than the identity: q cm ... Q.
      {"1 0 0 1 5 5 cm BT /F1 12 Tf (a) Tj ET", "q\n1 0 0 1 5 5 cm\nBT\n/F1 12 Tf\n(a) Tj\nET\nQ\n"},
      // A half-degree rotation is no identity.
      {".99996 .0087265 -.0087265 .99996 0 0 cm BT /F1 12 Tf (a) Tj ET",
       "q\n.99996 .008726 -.008726 .99996 0 0 cm\nBT\n/F1 12 Tf\n(a) Tj\nET\nQ\n"},
      // A cm between phrases: the second phrase's Tm in the first one's space.
      {"BT /F1 12 Tf (a) Tj 1 0 0 1 100 0 cm (b) Tj ET", "BT\n/F1 12 Tf\n(a) Tj\n1 0 0 1 106.672 0 Tm\n(b) Tj\nET\n"},
      // Text state and colour differences inside BT.
      {"BT /F1 12 Tf 2 Tc 1 0 0 rg (a) Tj ET", "1 0 0 rg\nBT\n/F1 12 Tf\n2 Tc\n(a) Tj\nET\n"},
      // A clipping text object is a clip level of its own; what it clips
      // follows inside it.
      {"BT /F1 12 Tf 7 Tr (a) Tj ET 0 0 9 9 re f",
       "q\nBT\n/F1 12 Tf\n7 Tr\n(a) Tj\nET\n0 0 9 9 re\nf\n"},
      {"q BT /F1 12 Tf 7 Tr (a) Tj ET 0 0 9 9 re f Q 0 0 8 8 re f",
       "q\nBT\n/F1 12 Tf\n7 Tr\n(a) Tj\nET\n0 0 9 9 re\nf\nQ\n0 0 8 8 re\nf\n"},
      {"1 0 0 1 5 5 cm BT /F1 12 Tf 7 Tr (a) Tj ET 0 0 9 9 re f",
       "q\n1 0 0 1 5 5 cm\nBT\n/F1 12 Tf\n7 Tr\n(a) Tj\nET\n1 0 0 1 -5 -5 cm\nq\n1 0 0 1 5 5 cm\n0 0 9 9 re\nf\nQ\n"},
      // A singular ctm on a clipping text object: no inverse is written.
      {"0 0 0 0 0 0 cm BT /F1 12 Tf 7 Tr (a) Tj ET", "q\n0 0 0 0 0 0 cm\nBT\n/F1 12 Tf\n7 Tr\n(a) Tj\nET\n"},
      // A path clip after a text clip narrows it inside its level: no Q
      // between them, which would paint through the path clip alone.
      {"q BT /F1 12 Tf 7 Tr (a) Tj ET 0 0 9 9 re W n 0 0 5 5 re f Q 0 0 8 8 re f",
       "q\nBT\n/F1 12 Tf\n7 Tr\n(a) Tj\nET\nq\n0 0 9 9 re\nW n\n0 0 5 5 re\nf\nQ\nQ\n0 0 8 8 re\nf\n"},
  };
  for (const Case& c : cases) {
    BuilderFixture b;
    EXPECT_EQ(b.Rewrite(c.content), c.written) << c.content;
  }
}

// Sums of advances carry single-precision noise; the written number is the
// shortest decimal within it; a value that drifted further is not pulled
// back to the decimal it drifted from.
TEST(TextObjectSave, TextMatrixNumbersLoseTheirSummingNoise) {
  const float noisy = std::nextafter(std::nextafter(61.4f, 0.0f), 0.0f);
  struct Case {
    float value;
    const char* written;
  } cases[] = {
      {noisy, "61.4"},
      {std::nextafter(74.0f, 0.0f), "74"},
      {-std::nextafter(358.03f, 1000.0f), "-358.03"},
      // 9.9 after a hundred sums, 300 units of the last place away.
      {9.900307f, "9.90031"},
      {12.34567f, "12.34567"},
      {0.0f, "0"},
      {std::nanf(""), "0"},
  };
  for (const Case& c : cases) {
    CMemory_Output_Buffer out;
    SaveSnappedNumber(out, c.value);
    EXPECT_EQ(out.String(), c.written) << c.value;
  }
}

TEST(TextObjectSave, PhrasesWithoutGlyphsAndTheCallersStack) {
  BuilderFixture b;
  auto s = b.Load("1 0 0 rg BT /F1 12 Tf () Tj ET");
  ASSERT_EQ(Shape(*s), "t1");
  EXPECT_EQ(b.Write(*s), "1 0 0 rg\nBT\n/F1 12 Tf\nET\n");
  // A size that is no finite number is written as 0.
  static_cast<TextObject&>(*s->m_Elements[0]).m_Phrases[0]->m_TextParams.font.SetSize(INFINITY);
  EXPECT_EQ(b.Write(*s), "BT\n/F1 0 Tf\nET\n");
  // Twice: the same operators, the phrases keep their own fonts.
  s = b.Load("BT /F1 12 Tf (a) Tj /F2 10 Tf (b) Tj ET");
  ParamsStack one, two;
  CMemory_Output_Buffer o1, o2;
  s->Save(o1, b.page, one, b.f.File());
  s->Save(o2, b.page, two, b.f.File());
  EXPECT_EQ(o1.String(), o2.String());
  // q ... Q: the caller's stack keeps the first phrase's state, not what was
  // written inside.
  s = b.Load("1 0 0 1 5 5 cm BT /F1 12 Tf 0 0 1 rg (a) Tj 1 0 0 rg (b) Tj ET");
  ParamsStack stack;
  CMemory_Output_Buffer out;
  s->Save(out, b.page, stack, b.f.File());
  ASSERT_NE(stack.Top(), nullptr);
  ASSERT_NE(stack.Top()->graphics, nullptr);
  EXPECT_TRUE(stack.Top()->graphics->fillColor->IsEqual(Color::CreateRgb(0, 0, 1)));
}

TEST(ContentLoading, ContentsOfEveryKind) {
  BuilderFixture b;
  // Two streams are joined by one blank: "10" and "0 0 m" do not fuse.
  const PDFObjectReference s1 = b.f.AddStream("<< >>", "10");
  const PDFObjectReference s2 = b.f.AddStream("<< >>", " 0 m 5 5 l S");
  const PDFObjectReference s3 = b.f.AddStream("<< >>", "");
  auto array = b.f.Parse("[" + BuilderFixture::Ref(s1) + " " + BuilderFixture::Ref(s3) + " " +
                         BuilderFixture::Ref(s2) + "]");
  auto s = PageElementSequence::Load(array.get(), b.page);
  ASSERT_EQ(Shape(*s), "p");
  EXPECT_EQ(b.Write(*s), "10 0 m\n5 5 l\nS\n");

  for (const char* contents : {"12", "/Name", "null", "[]", "[1 /x (s)]", "<< /Length 3 >>"}) {
    auto o = b.f.Parse(contents);
    auto e = PageElementSequence::Load(o.get(), b.page);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->m_Elements.empty()) << contents;
    EXPECT_FALSE(e->IsIncomplete()) << contents;
  }
  EXPECT_NE(PageElementSequence::Load(nullptr, b.page), nullptr);
}

TEST(ContentLoading, DamagedContentIsIncomplete) {
  BuilderFixture b;
  // Data that fails to decode midway (bad hex digits after good ones): what
  // was read is kept, the tree is marked incomplete.
  const PDFObjectReference bad = b.f.AddStream("<< /Filter /ASCIIHexDecode >>",
                                               "30203020313020313020726520660A zz");
  auto s = PageElementSequence::Load(&bad, b.page);
  EXPECT_TRUE(s->IsIncomplete());
  // Inside inline image data.
  const PDFObjectReference inlineBad =
      b.f.AddStream("<< >>", "0 0 1 1 re f BI /W 2 /H 2 /CS /G /BPC 8 /F /AHx ID 00ff zz> EI 0 0 2 2 re f");
  s = PageElementSequence::Load(&inlineBad, b.page);
  EXPECT_EQ(Shape(*s).substr(0, 1), "p");
  // Of several streams, one that does not decode at all (empty Flate data)
  // hides neither those before it nor those after it.
  const PDFObjectReference first = b.f.AddStream("<< >>", "0 0 1 1 re f");
  const PDFObjectReference broken = b.f.AddStream("<< /Filter /FlateDecode >>", "");
  const PDFObjectReference last = b.f.AddStream("<< >>", "0 0 2 2 re f");
  auto joined = b.f.Parse("[" + BuilderFixture::Ref(first) + " " + BuilderFixture::Ref(broken) + " " +
                          BuilderFixture::Ref(last) + "]");
  s = PageElementSequence::Load(joined.get(), b.page);
  EXPECT_EQ(Shape(*s), "pp");
  EXPECT_TRUE(s->IsIncomplete());
  // Marked content 100000 deep: kept to a depth, the content inside kept.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "/X BMC ";
  deep += "0 0 1 1 re f";
  for (int i = 0; i < 100000; ++i) deep += " EMC";
  deep += " 0 0 2 2 re f";
  s = b.Load(deep);
  ASSERT_FALSE(s->m_Elements.empty());
  size_t depth = 0;
  const PageElementSequence* at = s.get();
  while (!at->m_Elements.empty() && IsMarkedContainer(*at->m_Elements[0])) {
    at = static_cast<const PageElementSequence*>(at->m_Elements[0].get());
    ++depth;
  }
  EXPECT_EQ(depth, kMaxMarkedContentDepth);
  ASSERT_EQ(s->m_Elements.size(), 2u) << "the path after the last EMC is outside";
  EXPECT_EQ(Shape(*at), "p");
  const std::string written = b.Write(*s);
  EXPECT_NE(written.find("0 0 2 2 re"), std::string::npos);
}

TEST(ContentLoading, IsContentLengthEmpty) {
  BuilderFixture b;
  const PDFObjectReference empty = b.f.AddStream("<< >>", "");
  const PDFObjectReference twelve = b.f.AddStream("<< /Length 12 >>", "0 0 1 1 re f");
  struct Case {
    std::string contents;
    bool empty;
  } cases[] = {
      {"[" + BuilderFixture::Ref(empty) + " " + BuilderFixture::Ref(twelve) + "]", false},
      {"[" + BuilderFixture::Ref(empty) + "]", true},
      {"[<< /Length 12 >>]", true},
      {"12", true},
      {"[99 0 R]", true},
  };
  EXPECT_TRUE(PageElementSequence::IsContentLengthEmpty(&empty, b.f.File()));
  EXPECT_FALSE(PageElementSequence::IsContentLengthEmpty(&twelve, b.f.File()));
  const PDFObjectReference missing(99, 0);
  EXPECT_TRUE(PageElementSequence::IsContentLengthEmpty(&missing, b.f.File()));
  for (const Case& c : cases) {
    auto o = b.f.Parse(c.contents);
    EXPECT_EQ(PageElementSequence::IsContentLengthEmpty(o.get(), b.f.File()), c.empty) << c.contents;
  }
}

TEST(ContentBuilder, PropertiesByNameKeepTheirEntry) {
  BuilderFixture b;
  auto s = b.Load("/Span /P1 BDC 0 0 1 1 re f EMC /Y /P1 DP");
  ASSERT_EQ(Shape(*s), "[p]m");
  const auto& bdc = static_cast<BDCElement&>(*s->m_Elements[0]);
  EXPECT_EQ(bdc.m_MCTag, "Span");
  EXPECT_EQ(bdc.m_PropertiesName, "P1");
  EXPECT_NE(bdc.m_PropertiesResource, nullptr);
  EXPECT_NE(static_cast<DPElement&>(*s->m_Elements[1]).m_PropertiesResource, nullptr);
}

// Resources that are there but do not load cannot be carried by the tree:
// it is marked incomplete, so that the page keeps its content, and says
// why. Graphics-state entries that no parameter holds travel with the
// elements instead.
TEST(ContentBuilder, WhatTheTreeCannotCarryMarksItIncomplete) {
  BuilderFixture b;
  auto resources = b.f.Parse(
      "<< /ExtGState << /G0 << /CA .5 >> /G1 << /Type /ExtGState >> /G2 << /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >> >>"
      " /ColorSpace << /CS0 [/Foo] >>"
      " /Shading << /Sh0 << /ShadingType 99 >> >> /XObject << /X0 12 >> >>");
  b.page->Load(*static_cast<PDFObjectDict*>(resources.get()));
  struct Case {
    const char* content;
    const char* reason;  // a part of it; null for a complete tree
  } cases[] = {
      {"/G0 gs 0 0 1 1 re f", nullptr},
      {"/G2 gs 0 0 1 1 re f", nullptr},
      {"q /G2 gs Q 0 0 1 1 re f", nullptr},
      // A state with nothing in it, and one the resources have not got, lose
      // nothing.
      {"/G1 gs 0 0 1 1 re f", nullptr},
      {"/G9 gs 0 0 1 1 re f", nullptr},
      {"/CS0 cs 1 sc 0 0 1 1 re f", "/CS0 "},
      {"/CS9 cs 1 sc 0 0 1 1 re f", nullptr},
      {"/Sh0 sh", "/Sh0 "},
      {"/X0 Do", "/X0 "},
      {"/DeviceRGB cs 1 0 0 sc 0 0 1 1 re f", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    auto s = b.Load(c.content);
    EXPECT_EQ(s->IsIncomplete(), c.reason != nullptr);
    if (c.reason) EXPECT_NE(s->GetIncompleteReason().find(c.reason), std::string::npos) << s->GetIncompleteReason();
    else EXPECT_EQ(s->GetIncompleteReason(), "");
  }
}

}  // namespace
}  // namespace Core::testing
