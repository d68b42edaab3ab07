// Text laid out into a text object: lines, wrapping, alignment, masks, comb
// cells, fallback fonts and the single-line fit, checked against positions
// worked out by hand from the Helvetica widths (per 1000 units of size: a b d
// e g h n o 556, c 500, f 278, i l 222, H 722, W 944, space 278, * 389), and
// written into a page that pdftotext reads back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ContentTestSupport.h"
#include "DocumentTestSupport.h"
#include "OrloTest.h"
#include "content/ContentWriting.h"
#include "content/TextLayout.h"
#include "content/TextObject.h"
#include "core/PDFCore.h"
#include "document/DocumentSave.h"
#include "document/SequenceLocks.h"
#include "fonts/resources/FontResource.h"
#include "resources/Repository.h"
#include "util/TextConversion.h"

namespace Core::testing {
namespace {

// The core started under a fontconfig that lists one installed font, IPA
// Gothic, the fallback for Japanese text that Helvetica cannot show.
class LayoutEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("text-layout-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_ / "fonts");
    const std::filesystem::path ipa = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    ASSERT_TRUE(std::filesystem::exists(ipa)) << "fonts-ipafont-gothic is not installed";
    std::filesystem::create_symlink(ipa, dir_ / "fonts" / "ipag.ttf");
    std::ofstream(dir_ / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (dir_ / "fonts").string()
                                       << "</dir><cachedir>" << (dir_ / "cache").string()
                                       << "</cachedir></fontconfig>\n";
    setenv("FONTCONFIG_FILE", (dir_ / "fonts.conf").c_str(), 1);
    PDFCoreInitData data{Utf8ToWideChar(std::string(ORLO_STAGE_DIR) + "/Resources/Core"), L"/tmp", L"/tmp"};
    ASSERT_TRUE(PDFCore::Init(data));
    ASSERT_TRUE(Repository::m_SysFonts);
  }
  void TearDown() override {
    PDFCore::DeInit();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::filesystem::path dir_;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new LayoutEnvironment);

constexpr float kEps = 1e-3f;

// Width in page units of Helvetica text at a size.
float Width(float units, float size) { return units * size / 1000; }

struct Layout {
  ContentFixture cf;
  std::shared_ptr<FontResource> helvetica = cf.f.Repo().GetHelveticaFont();
  std::shared_ptr<TextObject> object = std::make_shared<TextObject>();
  std::unique_ptr<TextLayout> layout;

  explicit Layout(float size = 10, Math::Rectangle bound = Math::Rectangle(100, 500, 300, 400)) {
    TextParams text;
    text.font = CCore_Font(helvetica, "F1");
    text.font.SetSize(size);
    layout = std::make_unique<TextLayout>(cf.f.Repo(), object, GraphicsParams(), text);
    layout->SetBound(bound);
  }
  const PhraseList& Phrases() const { return object->m_Phrases; }
  std::string Text(size_t i) const {
    const std::wstring w = Phrases()[i]->Get_Text();
    return WideCharToUtf8(w);
  }
  float X(size_t i) const { return Phrases()[i]->GetPhraseMatrix().E(); }
  float Y(size_t i) const { return Phrases()[i]->GetPhraseMatrix().F(); }
  std::string Texts() const {
    std::string out;
    for (size_t i = 0; i < Phrases().size(); ++i) out += (i ? "|" : "") + Text(i);
    return out;
  }
  // Words per line, e.g. "2 1".
  std::string Shape() const {
    std::string out;
    for (const auto* line : layout->GetLines()) out += (out.empty() ? "" : " ") + std::to_string(line->size());
    return out;
  }
};

// Both matrices of every phrase agree: the text state's is what gets written.
void ExpectMatricesAlike(const Layout& l) {
  for (const auto& p : l.Phrases()) {
    float a[6], b[6];
    p->GetPhraseMatrix().GetElements(a);
    p->GetTextStateMatrix().GetElements(b);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(a[k], b[k], kEps);
  }
}

TEST(TextLayout, EmptyTextIsOneEmptyPhraseOnTheFirstBaseline) {
  for (TextQuadding q : {kQuaddingLeft, kQuaddingCentred, kQuaddingRight, TextQuadding(7)}) {
    SCOPED_TRACE(q);
    Layout l;
    l.layout->SetQuadding(q);
    l.layout->Update();
    ASSERT_EQ(l.Phrases().size(), 1u);
    EXPECT_EQ(l.Shape(), "1");
    EXPECT_EQ(l.Phrases()[0]->GetSymbolsCount(), 0);
    const float shift = q == kQuaddingRight ? 200 : q == kQuaddingCentred ? 100 : 0;
    EXPECT_NEAR(l.X(0), 100 + shift, kEps);
    // Multiline off: the single-line fit centres the empty phrase's box.
    EXPECT_TRUE(std::isfinite(l.Y(0)));
  }
  // Multiline keeps the first baseline one font size below the top.
  Layout l;
  l.layout->SetMultiline(true);
  l.layout->Update();
  EXPECT_NEAR(l.Y(0), 490, kEps);
}

TEST(TextLayout, LinesWordsAndBreaks) {
  struct Case {
    const char* name;
    const wchar_t* text;
    bool multiline, wrap, password;
    float right;  // of the bound, whose left is 100
    const char* phrases;
    const char* shape;
    std::vector<std::pair<float, float>> at;  // phrase origins, in order
  } cases[] = {
      {"a break with multiline", L"ab\r\ncd", true, false, false, 300, "ab |cd", "1 1",
       {{100, 490}, {100, 480}}},
      {"a break without multiline is one space", L"ab\r\ncd", false, false, false, 300, "ab cd", "1", {}},
      {"a lone \\r breaks too", L"ab\rcd", true, false, false, 300, "ab |cd", "1 1", {{100, 490}, {100, 480}}},
      {"a trailing space leaves an empty word", L"ab ", true, false, false, 300, "ab |", "2",
       {{100, 490}, {100 + Width(556 * 2 + 278, 10), 490}}},
      // "abc " is 18.9 wide; the bound 19.
      {"the second word moves down", L"abc def", true, true, false, 119, "abc |def", "1 1",
       {{100, 490}, {100, 480}}},
      // "abcd" is 21.68: "e" overflows a bound of 22 and starts the next line.
      {"a lone word breaks", L"abcdef", true, true, false, 122, "abcd|ef", "1 1", {{100, 490}, {100, 480}}},
      {"without multiline there is no wrap", L"abc def", false, true, false, 119, "abc |def", "2", {}},
      // Every character shows as an asterisk, the space and the break too.
      {"password masks, spaces still end words", L"ab c\nd", true, false, true, 300, "***|**|*", "2 1",
       {{100, 490}, {100 + Width(389 * 3, 10), 490}, {100, 480}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layout l(10, Math::Rectangle(100, 500, c.right, 400));
    l.layout->SetMultiline(c.multiline);
    l.layout->SetWordWrap(c.wrap);
    l.layout->SetPassword(c.password);
    l.layout->SetText(c.text);
    l.layout->Update();
    EXPECT_EQ(l.Texts(), c.phrases);
    EXPECT_EQ(l.Shape(), c.shape);
    ASSERT_GE(l.Phrases().size(), c.at.size());
    for (size_t i = 0; i < c.at.size(); ++i) {
      EXPECT_NEAR(l.X(i), c.at[i].first, kEps) << "phrase " << i;
      EXPECT_NEAR(l.Y(i), c.at[i].second, kEps) << "phrase " << i;
    }
    ExpectMatricesAlike(l);
  }
}

TEST(TextLayout, ABreakTakesNoRoomAndLinesAlignOnTheirOwnWidth) {
  Layout l;
  l.layout->SetMultiline(true);
  l.layout->SetQuadding(kQuaddingRight);
  l.layout->SetText(L"ab\ncd e");
  l.layout->Update();
  ASSERT_EQ(l.Texts(), "ab |cd |e");
  // The break's glyph is a space without width.
  EXPECT_EQ(l.Phrases()[0]->GetSymbolRect(2).Width(), 0);
  EXPECT_NEAR(l.X(0), 300 - Width(556 * 2, 10), kEps);
  const float second = Width(500 + 556 + 278 + 556, 10);
  EXPECT_NEAR(l.X(1), 300 - second, kEps);
  EXPECT_NEAR(l.X(2), 300 - second + Width(500 + 556 + 278, 10), kEps);
}

TEST(TextLayout, FallbackFontAndReturn) {
  Layout l;
  l.layout->SetMultiline(true);
  l.layout->SetText(L"a\u3042b");
  l.layout->Update();
  ASSERT_EQ(l.Phrases().size(), 3u);
  EXPECT_EQ(l.Shape(), "1");
  EXPECT_EQ(l.layout->GetLines()[0]->front()->phraseCount, 3u);
  EXPECT_EQ(l.Phrases()[0]->m_TextParams.font.GetFontResource(), l.helvetica);
  const auto& fallback = l.Phrases()[1]->m_TextParams.font.GetFontResource();
  ASSERT_TRUE(fallback);
  EXPECT_NE(fallback, l.helvetica);
  EXPECT_TRUE(fallback->IsHaveGlyph(L'\u3042'));
  EXPECT_EQ(l.Phrases()[2]->m_TextParams.font.GetFontResource(), l.helvetica);
  EXPECT_EQ(l.Text(1), "\u3042");
  // Each phrase starts where the one before it ends.
  EXPECT_NEAR(l.X(1), 100 + Width(556, 10), kEps);
  EXPECT_NEAR(l.X(2), l.X(1) + l.Phrases()[1]->GetSymbolRect(0).Width(), kEps);
}

TEST(TextLayout, CombCells) {
  // Four cells of 25 on a bound 100 wide; "W" at size 30 is 28.32 wide.
  Layout l(30, Math::Rectangle(0, 50, 100, 0));
  l.layout->SetComb(true);
  l.layout->SetMaxLen(4);
  l.layout->SetText(L"iWa");
  l.layout->Update();
  EXPECT_EQ(l.Texts(), "i|W|a|");
  EXPECT_EQ(l.layout->GetLinesCount(), 4u);
  EXPECT_NEAR(l.X(0), (25 - Width(222, 30)) / 2, kEps);
  EXPECT_NEAR(l.X(1), 25, kEps);
  EXPECT_NEAR(l.Phrases()[1]->Bound().Width(), 25, kEps);
  EXPECT_NEAR(l.X(2), 50 + (25 - Width(556, 30)) / 2, kEps);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(l.Y(i), 20, kEps);
  ExpectMatricesAlike(l);
  // Cells are lines: the hit test finds each cell's character.
  EXPECT_EQ(l.layout->GetSymbolAtPoint(Math::Point(30, 25)), 1u);
  EXPECT_EQ(l.layout->GetSymbolAtPoint(Math::Point(2, 25)), 0u);
  EXPECT_EQ(l.layout->GetFirstSymbol(2), 2u);
  EXPECT_EQ(l.layout->GetFirstSymbol(9), 3u);
}

TEST(TextLayout, SingleLineShrinksAndCentres) {
  // "Hello" at 12 is 27.336 wide; the bound 20 × 30.
  Layout l(12, Math::Rectangle(10, 40, 30, 10));
  l.layout->SetText(L"Hello");
  l.layout->Update();
  ASSERT_EQ(l.Phrases().size(), 1u);
  const float s = 20 / Width(722 + 556 + 222 + 222 + 556, 12);
  const Math::Rectangle r = l.Phrases()[0]->Bound();
  EXPECT_NEAR(r.Width(), 20, kEps);
  EXPECT_NEAR(l.Phrases()[0]->GetPhraseMatrix().A(), s, kEps);
  // Centred in the height: as much room above the box as below it.
  EXPECT_NEAR(std::min(r.Bottom(), r.Top()) - 10, 40 - std::max(r.Bottom(), r.Top()), kEps);
  EXPECT_NEAR(l.X(0), 10, kEps);
  ExpectMatricesAlike(l);
}

TEST(TextLayout, TextOperationsAndLimits) {
  Layout l;
  EXPECT_EQ(l.layout->SetText(L"abcde"), 5u);
  l.layout->SetMaxLen(3);
  EXPECT_EQ(l.layout->GetText(), L"abc");
  EXPECT_EQ(l.layout->InsertSymbol(1, L'x'), 1u) << "full: nothing inserted";
  EXPECT_EQ(l.layout->AppendSymbols(L"yz"), 3u);
  EXPECT_EQ(l.layout->GetText(), L"abc");
  l.layout->SetMaxLen(0);
  EXPECT_EQ(l.layout->GetText(), L"abc");
  EXPECT_EQ(l.layout->InsertSymbols(99, std::wstring(L"de\0f", 4)), 5u) << "past the end appends, up to the NUL";
  EXPECT_EQ(l.layout->GetText(), L"abcde");
  l.layout->SetMaxLen(6);
  EXPECT_EQ(l.layout->InsertSymbols(0, L"123"), 1u) << "one place left";
  EXPECT_EQ(l.layout->GetText(), L"1abcde");
  EXPECT_EQ(l.layout->DeleteSymbols(4, 100), 4u);
  EXPECT_EQ(l.layout->GetText(), L"1abc");
  EXPECT_EQ(l.layout->DeleteSymbol(9), 4u);
  EXPECT_EQ(l.layout->DeleteSymbols(1, -2), 1u);
  EXPECT_EQ(l.layout->AppendSymbol(L'z'), 4u);
  EXPECT_EQ(l.layout->GetSymbolsCount(), 5u);
}

// A character beyond the Basic Multilingual Plane given as a surrogate pair
// is one character (one position, one symbol); a lone surrogate stays as it
// is.
TEST(TextLayout, ASurrogatePairIsOneCharacter) {
  Layout l;
  const std::wstring pair = {L'a', wchar_t(0xD835), wchar_t(0xDC00), L'b', wchar_t(0xDC01)};
  EXPECT_EQ(l.layout->SetText(pair), 4u);
  EXPECT_EQ(l.layout->GetText(), (std::wstring{L'a', wchar_t(0x1D400), L'b', wchar_t(0xDC01)}));
  l.layout->Update();
  int symbols = 0;
  for (const auto& phrase : l.layout->GetTextObject()->m_Phrases) symbols += phrase->GetSymbolsCount();
  EXPECT_EQ(symbols, 4);
}

TEST(TextLayout, LineCountsCaretAndTopLine) {
  struct Case {
    float size, height;
    uint32_t lines;
  } cases[] = {
      {10, 100, 10},
      {10, 5, 1},
      {0, 100, 1},
      {-3, 100, 1},
      {std::numeric_limits<float>::quiet_NaN(), 100, 1},
      {1e-30f, 1e30f, std::numeric_limits<uint32_t>::max()},
  };
  for (const auto& c : cases) {
    Layout l(c.size, Math::Rectangle(0, c.height, 10, 0));
    EXPECT_EQ(l.layout->GetMaxLinesCount(), c.lines) << c.size << " in " << c.height;
  }
  // Five lines, three fit.
  Layout l(10, Math::Rectangle(0, 30, 100, 0));
  l.layout->SetMultiline(true);
  l.layout->SetText(L"a\nb\nc\nd\ne");
  l.layout->Update();
  EXPECT_EQ(l.layout->GetLinesCount(), 5u);
  EXPECT_TRUE(l.layout->HasScroll());
  l.layout->SetTopLine(100);
  EXPECT_EQ(l.layout->GetTopLine(), 4u) << "clamped to the last line";
  l.layout->SetCaretPosition(999);
  EXPECT_EQ(l.layout->GetCaretPosition(), 999u);
  l.layout->SetTopLine(0);
  l.layout->SetCaretPosition(999);
  EXPECT_EQ(l.layout->GetTopLine(), 2u) << "the last line brought into view";
  l.layout->Update();
  EXPECT_EQ(l.layout->GetTopLine(), 2u);
  EXPECT_EQ(l.layout->GetSymbolAtPoint(Math::Point(1000, -1000)), 9u);
  EXPECT_EQ(l.layout->GetLineWithSymbol(0), 4u);
  // Fewer lines: the scroll need goes and the top line with it.
  l.layout->SetText(L"a");
  l.layout->Update();
  EXPECT_FALSE(l.layout->HasScroll());
  EXPECT_EQ(l.layout->GetTopLine(), 0u);
}

// Whatever the size or bound, the text object writes only finite,
// invertible text matrices.
TEST(TextLayout, DegenerateInputWritesInvertibleMatrices) {
  struct Case {
    const char* name;
    float size;
    Math::Rectangle bound;
    bool comb, multiline, wrap;
    uint32_t maxLen;
  } cases[] = {
      {"zero-width bound, one line", 10, Math::Rectangle(5, 50, 5, 0), false, false, false, 0},
      {"zero-size bound, comb", 10, Math::Rectangle(5, 5, 5, 5), true, false, false, 4},
      {"comb without a maximum length", 10, Math::Rectangle(0, 50, 100, 0), true, false, false, 0},
      {"size 0", 0, Math::Rectangle(0, 50, 100, 0), false, true, true, 0},
      {"size 0, one line", 0, Math::Rectangle(0, 50, 100, 0), false, false, false, 0},
      {"size NaN", std::numeric_limits<float>::quiet_NaN(), Math::Rectangle(0, 50, 100, 0), false, true, true, 0},
      {"a word wider than a zero-width box", 10, Math::Rectangle(0, 50, 0, 0), false, true, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layout l(c.size, c.bound);
    l.layout->SetComb(c.comb);
    l.layout->SetMultiline(c.multiline);
    l.layout->SetWordWrap(c.wrap);
    l.layout->SetMaxLen(c.maxLen);
    l.layout->SetText(L"Wide words here");
    l.layout->Update();
    ASSERT_FALSE(l.Phrases().empty());
    if (c.comb && c.maxLen == 0) {
      EXPECT_EQ(l.layout->GetLinesCount(), 1u) << "laid out as not comb";
    }
    for (const auto& p : l.Phrases()) {
      EXPECT_TRUE(IsInvertible(p->GetPhraseMatrix()));
      EXPECT_TRUE(IsInvertible(p->GetTextStateMatrix()));
    }
    const std::string written = l.cf.WriteOne(*l.object);
    EXPECT_EQ(written.find("nan"), std::string::npos) << written;
    EXPECT_EQ(written.find("inf"), std::string::npos) << written;
    std::istringstream in(written);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) {
      if (t == "Tm" || t == "cm") {
        ASSERT_GE(tokens.size(), 6u);
        float m[6];
        for (int k = 0; k < 6; ++k) m[k] = std::stof(tokens[tokens.size() - 6 + size_t(k)]);
        EXPECT_NE(m[0] * m[3] - m[1] * m[2], 0) << written;
      }
      tokens.push_back(t);
    }
  }
}

TEST(TextLayout, UpdateRunsOnlyAfterAChange) {
  Layout l;
  l.layout->SetText(L"ab");
  l.layout->Update();
  const auto first = l.Phrases();
  l.layout->Update();
  EXPECT_EQ(l.Phrases(), first) << "nothing changed: the same phrases";
  l.layout->SetQuadding(kQuaddingLeft);
  l.layout->Update();
  EXPECT_EQ(l.Phrases(), first) << "the same value is no change";
  l.layout->SetFontSize(std::numeric_limits<float>::quiet_NaN());
  l.layout->SetFontSize(12);
  l.layout->Update();
  EXPECT_NE(l.Phrases(), first);
}

// ------------------------------------------------------------------ on a page

struct Word {
  std::string text;
  float xMin, yMin, xMax, yMax;
};

// The words pdftotext finds, with their boxes (y down from the page top).
std::vector<Word> PdftotextWords(const std::filesystem::path& pdf) {
  const auto html = pdf.string() + ".html";
  const std::string command = "pdftotext -bbox '" + pdf.string() + "' '" + html + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(html);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  std::vector<Word> words;
  for (size_t at = 0; (at = text.find("<word ", at)) != std::string::npos; ++at) {
    Word w;
    const size_t close = text.find('>', at), end = text.find("</word>", at);
    if (std::sscanf(text.c_str() + at, "<word xMin=\"%f\" yMin=\"%f\" xMax=\"%f\" yMax=\"%f\"", &w.xMin, &w.yMin, &w.xMax,
                    &w.yMax) != 4)
      continue;
    w.text = text.substr(close + 1, end - close - 1);
    words.push_back(w);
  }
  return words;
}

TEST(TextLayoutOnAPage, PdftotextFindsTheWordsWhereTheyWereLaidOut) {
  if (std::system("pdftotext -v >/dev/null 2>&1") != 0 || std::system("qpdf --version >/dev/null 2>&1") != 0)
    ORLO_SKIP_OR_FAIL("pdftotext and qpdf are needed");
  doctest::TestDocument doc;
  ASSERT_TRUE(doc.Load(Utf8ToWideChar(std::string(DOCUMENT_TEST_DATA) + "/layout-page.pdf"), FileInfoCtx{}, nullptr));
  auto page = doc.GetPage_DontLoad(0);
  page->Load();
  Repository& repository = *doc.GetRepository();
  std::shared_ptr<FontResource> helvetica = repository.GetHelveticaFont();
  ASSERT_TRUE(helvetica);

  struct Block {
    const wchar_t* text;
    TextQuadding quadding;
    bool comb;
    Math::Rectangle bound;  // left, top, right, bottom
  } blocks[] = {
      {L"left", kQuaddingLeft, false, Math::Rectangle(50, 390, 250, 360)},
      {L"centre", kQuaddingCentred, false, Math::Rectangle(50, 350, 250, 320)},
      {L"right", kQuaddingRight, false, Math::Rectangle(50, 310, 250, 280)},
      // Wraps after "one two " at a width of 60.
      {L"one two three", kQuaddingLeft, false, Math::Rectangle(50, 260, 110, 200)},
      {L"abc", kQuaddingLeft, true, Math::Rectangle(50, 180, 170, 150)},
  };
  const float size = 12;
  std::vector<std::shared_ptr<TextObject>> objects;
  for (const Block& b : blocks) {
    auto object = std::make_shared<TextObject>();
    TextParams text;
    text.font = CCore_Font(helvetica, "F1");
    text.font.SetSize(size);
    TextLayout layout(repository, object, GraphicsParams(), text);
    layout.SetBound(b.bound);
    layout.SetQuadding(b.quadding);
    layout.SetMultiline(true);
    layout.SetWordWrap(true);
    if (b.comb) {
      layout.SetComb(true);
      layout.SetMaxLen(3);
    }
    layout.SetText(b.text);
    layout.Update();
    objects.push_back(object);
  }
  {
    SequenceWriteLock lock(*page);
    for (const auto& o : objects) lock.GetSequence()->m_Elements.push_back(o);
  }
  page->SetChanged(true);
  const auto saved = doctest::ScratchDir() / "text-layout.pdf";
  std::filesystem::remove(saved);
  ASSERT_EQ(doc.SaveCopy(saved.wstring(), false, nullptr, FileInfoCtx{}), kSaveOK);
  const std::string check = "qpdf --check '" + saved.string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << check;

  // Hand computation: the baseline one size below the bound's top, lines one
  // size apart, the line moved by (free width) × 0, 1/2 or 1, comb characters
  // centred in cells of 40.
  struct Expected {
    const char* word;
    float x;         // left end
    float baseline;  // page space, y up
  } expected[] = {
      {"left", 50, 378},
      {"centre", 50 + (200 - Width(500 + 556 + 556 + 278 + 333 + 556, size)) / 2, 338},
      {"right", 250 - Width(333 + 222 + 556 + 556 + 278, size), 298},
      {"one", 50, 248},
      {"two", 50 + Width(556 * 3 + 278, size), 248},
      {"three", 50, 236},
      {"a", 50 + (40 - Width(556, size)) / 2, 168},
      {"b", 90 + (40 - Width(556, size)) / 2, 168},
      {"c", 130 + (40 - Width(500, size)) / 2, 168},
  };
  const std::vector<Word> words = PdftotextWords(saved);
  // pdftotext's box ends at the font's descent below the baseline, the same
  // distance for every word of one font and size: it is measured on the
  // first word and held against the others.
  float descent = std::numeric_limits<float>::quiet_NaN();
  for (const auto& e : expected) {
    SCOPED_TRACE(e.word);
    const Word* found = nullptr;
    for (const Word& w : words)
      if (w.text == e.word) found = &w;
    ASSERT_NE(found, nullptr);
    EXPECT_NEAR(found->xMin, e.x, 0.5);
    const float bottom = 400 - found->yMax;
    if (std::isnan(descent)) descent = e.baseline - bottom;
    EXPECT_NEAR(e.baseline - bottom, descent, 0.5);
  }
  EXPECT_GT(descent, 0);
  EXPECT_LT(descent, size / 2);
}

}  // namespace
}  // namespace Core::testing
