// Text commands through the content write table over typing.pdf (two pages,
// "Hello world" and "second page" in Helvetica): each edit is checked in the
// text model, then saved and read back with pdftotext and qpdf --check; its
// Undo gives the original text back. Then the refusals: handles of another
// or a closed document, bad texts, a page saved as it was read, a thread
// that holds the page's content, a character no font shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DocTableSupport.h"
#include "logger/Logger.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"

namespace {

using namespace doctable;

constexpr uint32_t kUnsetColor = 0;
// The font type of the installed families (TrueType).
constexpr int32_t kTrueTypeFamily = 1;

struct Iter {
  Iter() = default;
  explicit Iter(_PDECharIteratorRec* h) : it(h) {}
  ~Iter() { PR(PDECharIteratorRelease)(it); }
  Iter(const Iter&) = delete;
  Iter& operator=(const Iter&) = delete;
  _PDECharIteratorRec* it = nullptr;
};

struct Command {
  ~Command() { PW(PDETextDestroyCommand)(cmd); }
  _PDETextCommandRec* cmd = nullptr;
};

struct TypingDoc {
  explicit TypingDoc(const char* file = "typing.pdf") {
    doc = Open(Fixture(file));
    EXPECT_NE(doc, nullptr);
    if (doc) {
      EXPECT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
    }
  }
  explicit TypingDoc(const std::filesystem::path& path) {
    doc = Open(path);
    EXPECT_NE(doc, nullptr);
    if (doc) {
      EXPECT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
    }
  }
  ~TypingDoc() { Close(); }
  void Close() {
    if (page) PD(PDPageRelease)(page);
    if (doc) PD(PDDocClose)(doc);
    page = nullptr, doc = nullptr;
  }
  // An iterator n characters into the first page.
  _PDECharIteratorRec* At(int n) {
    Iter begin;
    EXPECT_EQ(PR(PDECharIteratorAtBeginPage)(page, &begin.it), PDResultOK);
    _PDECharIteratorRec* out = nullptr;
    EXPECT_EQ(PR(PDECharIteratorIncrementEx)(begin.it, n, &out), PDResultOK);
    return out;
  }
  // The first page's characters as the iterators walk them (spaces between
  // words included, the block's last space left out).
  std::string Text() {
    Iter i(At(0)), end;
    EXPECT_EQ(PR(PDECharIteratorAtEndPage)(page, &end.it), PDResultOK);
    std::string s;
    for (int guard = 0; guard < 1000; ++guard) {
      uint8_t equal = 0;
      PR(PDECharIteratorEqual)(i.it, end.it, &equal);
      if (equal) break;
      int32_t c = 0;
      if (PR(PDECharIteratorDereference)(i.it, &c) != PDResultOK) break;
      s += c < 128 ? char(c) : '?';
      if (PR(PDECharIteratorIncrement)(i.it) != PDResultOK) break;
    }
    return s;
  }
  // The font the first character shows with.
  PDFontInfo Font(float* size = nullptr) {
    Iter i(At(0));
    PDFontInfo info{};
    float s = 0;
    uint32_t color = 0;
    EXPECT_EQ(PR(PDECharIteratorGetFontInfo)(i.it, &info, &s, &color), PDResultOK);
    if (size) *size = s;
    return info;
  }
  // Saved to a new file: the words pdftotext reads on the first page, one
  // space apart, after qpdf --check passed.
  std::string Saved(const std::string& name) {
    const auto path = WorkDir() / name;
    EXPECT_EQ(Save(doc, path), PDResultOK);
    EXPECT_EQ(RunTool({"qpdf", "--check", path.string()}).status, 0) << path;
    return Words(path);
  }
  // The first page's non-empty lines as pdftotext reads them, each ended by
  // a line feed.
  static std::string Lines(const std::filesystem::path& path) {
    std::istringstream in(RunTool({"pdftotext", "-f", "1", "-l", "1", path.string(), "-"}).out);
    std::string line, out;
    while (std::getline(in, line))
      if (line.find_first_not_of(" \f") != std::string::npos) out += line + '\n';
    return out;
  }
  static std::string Words(const std::filesystem::path& path, int page = 1) { return PageWords(path, page); }

  _PDDocRec* doc = nullptr;
  _PDPageRec* page = nullptr;
};

// Each edit at character positions of "Hello world": what the page then
// shows, what it shows saved, and, undone and saved again, the original.
TEST(TextCommands, EditsShowInTheSavedFileAndUndoGivesTheOriginalBack) {
  struct Case {
    const char* name;
    std::function<int32_t(TypingDoc&, _PDETextCommandRec**)> make;
    const char* expected;
  };
  const std::wstring abc = L"abc";
  const std::wstring there = L"there";
  const std::vector<Case> cases = {
      {"insert-char", [](TypingDoc& d, _PDETextCommandRec** c) {
         Iter at(d.At(6));
         const PDFontInfo font = d.Font();
         return PW(PDETextCreateInsertCharCommand)(d.doc, at.it, &font, 24, kUnsetColor, uint32_t('X'), c);
       }, "Hello Xworld"},
      {"insert-text", [&](TypingDoc& d, _PDETextCommandRec** c) {
         Iter at(d.At(3));
         const PDFontInfo font = d.Font();
         return PW(PDETextCreateInsertTextCommand)(d.doc, at.it, &font, 24, kUnsetColor, abc.data(), 3, c);
       }, "Helabclo world"},
      {"space-inside-a-word", [](TypingDoc& d, _PDETextCommandRec** c) {
         Iter at(d.At(8));
         const PDFontInfo font = d.Font();
         return PW(PDETextCreateInsertCharCommand)(d.doc, at.it, &font, 24, kUnsetColor, uint32_t(' '), c);
       }, "Hello wo rld"},
      {"delete-space", [](TypingDoc& d, _PDETextCommandRec** c) {
         Iter at(d.At(5));
         return PW(PDETextCreateDeleteCharCommand)(d.doc, at.it, c);
       }, "Helloworld"},
      {"delete-range", [](TypingDoc& d, _PDETextCommandRec** c) {
         Iter a(d.At(1)), b(d.At(7));
         return PW(PDETextCreateDeleteRangeCommand)(d.doc, b.it, a.it, c);
       }, "Horld"},
      {"paragraph-break", [](TypingDoc& d, _PDETextCommandRec** c) {
         Iter at(d.At(6));
         const PDFontInfo font = d.Font();
         return PW(PDETextCreateInsertCharCommand)(d.doc, at.it, &font, 24, kUnsetColor, uint32_t('\r'), c);
       }, "Hello  world"},
      {"replace", [&](TypingDoc& d, _PDETextCommandRec** c) {
         Iter a(d.At(6)), b(d.At(11));
         const PDFontInfo font = d.Font();
         return PW(PDETextCreateReplaceTextCommand)(d.doc, a.it, b.it, &font, 24, kUnsetColor, there.data(), 5, c);
       }, "Hello there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypingDoc d;
    ASSERT_NE(d.doc, nullptr);
    Command command;
    ASSERT_EQ(c.make(d, &command.cmd), PDResultOK);
    ASSERT_NE(command.cmd, nullptr);
    EXPECT_EQ(d.Text(), c.expected);
    EXPECT_EQ(d.Saved(std::string(c.name) + "-done.pdf"), Squeezed(c.expected));
    // A longer line stays one line; only the paragraph break makes two.
    EXPECT_EQ(TypingDoc::Lines(WorkDir() / (std::string(c.name) + "-done.pdf")),
              std::string(c.name) == "paragraph-break" ? std::string("Hello\nworld\n")
                                                       : Squeezed(c.expected) + '\n');
    ASSERT_EQ(PW(PDETextCommandUndo)(command.cmd), PDResultOK);
    EXPECT_EQ(d.Text(), "Hello world");
    EXPECT_EQ(PW(PDETextCommandUndo)(command.cmd), PDResultInvalidArgument);
    EXPECT_EQ(d.Text(), "Hello world");
    EXPECT_EQ(d.Saved(std::string(c.name) + "-undone.pdf"), "Hello world");
    // Done again after the undo: once, in the same place.
    ASSERT_EQ(PW(PDETextCommandDo)(command.cmd), PDResultOK);
    EXPECT_EQ(d.Text(), c.expected);
    // Twice in a row is refused and changes nothing.
    EXPECT_EQ(PW(PDETextCommandDo)(command.cmd), PDResultInvalidArgument);
    EXPECT_EQ(d.Text(), c.expected);
  }
}

TEST(TextCommands, InsertMovesTheIteratorAfterTheTextAndALineFeedChangesNothing) {
  TypingDoc d;
  ASSERT_NE(d.doc, nullptr);
  const PDFontInfo font = d.Font();
  Iter at(d.At(0));
  const std::wstring text = L"a\nb";
  Command insert;
  ASSERT_EQ(PW(PDETextCreateInsertTextCommand)(d.doc, at.it, &font, 24, kUnsetColor, text.data(), 3, &insert.cmd),
            PDResultOK);
  EXPECT_EQ(d.Text(), "abHello world");
  int32_t c = 0;
  ASSERT_EQ(PR(PDECharIteratorDereference)(at.it, &c), PDResultOK);
  EXPECT_EQ(c, 'H');
  Command lineFeed;
  ASSERT_EQ(PW(PDETextCreateInsertCharCommand)(d.doc, at.it, &font, 24, kUnsetColor, uint32_t('\n'), &lineFeed.cmd),
            PDResultOK);
  EXPECT_EQ(d.Text(), "abHello world");
  EXPECT_EQ(PW(PDETextCommandUndo)(lineFeed.cmd), PDResultOK);
  EXPECT_EQ(PW(PDETextCommandUndo)(lineFeed.cmd), PDResultInvalidArgument);
  EXPECT_EQ(PW(PDETextDestroyCommand)(nullptr), PDResultOK);
}

// A line that typing makes longer than the page has room for wraps at the
// page's edge instead of running off it.
TEST(TextCommands, ALineGrowsToThePagesEdgeAndWrapsThere) {
  TypingDoc d;
  ASSERT_NE(d.doc, nullptr);
  const PDFontInfo font = d.Font();
  Iter at(d.At(6));
  const std::wstring text = L"abcdefghij abcdefghij abcdefghij abcdefghij abcdefghij ";
  Command insert;
  ASSERT_EQ(PW(PDETextCreateInsertTextCommand)(d.doc, at.it, &font, 24, kUnsetColor, text.data(),
                                               uint32_t(text.size()), &insert.cmd),
            PDResultOK);
  EXPECT_EQ(d.Saved("to-the-edge.pdf"), Squeezed("Hello " + std::string(text.begin(), text.end()) + "world"));
  const std::string boxes = RunTool({"pdftotext", "-bbox", (WorkDir() / "to-the-edge.pdf").string(), "-"}).out;
  constexpr double kPageWidth = 612;
  std::set<double> lines;
  for (size_t at = boxes.find("xMax=\""); at != std::string::npos; at = boxes.find("xMax=\"", at + 1)) {
    EXPECT_LE(std::stod(boxes.substr(at + 6)), kPageWidth) << boxes;
    const size_t y = boxes.find("yMin=\"", at - 40);
    if (y != std::string::npos && y < at) lines.insert(std::stod(boxes.substr(y + 6)));
  }
  EXPECT_GE(lines.size(), 2u) << boxes;
}

// A glyph whose font gives it a box far taller than the page (a Type 3
// copyright sign) puts its block's top off the page; the line still widens
// along its baseline, which is on the page, rather than wrap its last word
// onto a line a box's height below, off the page.
TEST(TextCommands, ALineWithAGlyphTallerThanThePageWidensAlongItsBaseline) {
  const auto file = WriteObjects(
      "tall-glyph.pdf",
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
       "/F2 6 0 R >> >> >>",
       Stream("", "BT /F1 12 Tf 20 150 Td (Hello ) Tj /F2 12 Tf (x) Tj /F1 12 Tf ( world) Tj ET"),
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
       "<< /Type /Font /Subtype /Type3 /FontBBox [0 -30000 1000 80000] /FontMatrix [0.001 0 0 0.001 0 0] "
       "/CharProcs << /x 7 0 R >> /Encoding << /Type /Encoding /Differences [120 /x] >> /FirstChar 120 /LastChar 120 "
       "/Widths [500] /Resources << >> >>",
       Stream("", "500 0 0 0 400 500 d1 0 0 400 500 re f")});
  const auto typed = WorkDir() / "tall-glyph-typed.pdf";
  const ToolRun run = RunTool({ZUVI_DUMP, "edit", file.string(), typed.string(), "type", "0", "0", "abc "});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(TypingDoc::Lines(typed), "abc Hello x world\n");
}

// Words typed after a line's last word, into a word's start and into a new
// block go into the content in the order they are read: a reader that takes
// the text as the content gives it (pdftotext -raw), or a block laid out
// anew onto more lines, keeps them in that order.
TEST(TextCommands, TypedWordsAreWrittenInTheOrderTheyAreRead) {
  struct Case {
    const char* name;
    int at;  // characters into the page; -1 for a new block
    const wchar_t* typed;
    const char* read;
  } cases[] = {
      {"after-the-line", 11, L" more words here", "Hello world more words here"},
      {"at-a-words-start", 6, L"big new ", "Hello big new world"},
      {"inside-a-word", 3, L"p yel", "Help yello world"},
      {"a-new-block", -1, L"Wrap these words", "Hello world Wrap these words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypingDoc d;
    ASSERT_NE(d.doc, nullptr);
    const PDFontInfo font = d.Font();
    Iter at;
    Command block;
    if (c.at < 0) {
      const SLPointF point{100, 400};
      ASSERT_EQ(PW(PDETextCreateNewTextBlockCommand)(d.doc, 0, &point, &font, 24, kUnsetColor, &block.cmd),
                PDResultOK);
      int32_t blocks = 0;
      ASSERT_EQ(PR(PDPageGetNumTextBlocks)(d.page, &blocks), PDResultOK);
      _PDETextBlockRec* made = nullptr;
      ASSERT_EQ(PR(PDPageGetTextBlock)(d.page, blocks - 1, &made), PDResultOK);
      ASSERT_EQ(PR(PDETextBlockGetCharBegin)(d.doc, 0, made, &at.it), PDResultOK);
      PR(PDETextBlockRelease)(made);
    } else {
      at.it = d.At(c.at);
    }
    // One character a command, as typing gives them.
    std::vector<std::unique_ptr<Command>> typed;
    for (const wchar_t* ch = c.typed; *ch; ++ch) {
      typed.push_back(std::make_unique<Command>());
      ASSERT_EQ(PW(PDETextCreateInsertCharCommand)(d.doc, at.it, &font, 24, kUnsetColor, uint32_t(*ch),
                                                   &typed.back()->cmd),
                PDResultOK);
    }
    const auto path = WorkDir() / (std::string(c.name) + ".pdf");
    ASSERT_EQ(Save(d.doc, path), PDResultOK);
    EXPECT_EQ(RunTool({"qpdf", "--check", path.string()}).status, 0);
    std::istringstream raw(RunTool({"pdftotext", "-raw", "-f", "1", "-l", "1", path.string(), "-"}).out);
    std::string word, words;
    while (raw >> word) words += (words.empty() ? "" : " ") + word;
    EXPECT_EQ(words, c.read);
  }
}

TEST(TextCommands, ALetterOfAnotherSizeGetsAPartOfItsOwnAndThePagesLastSpaceIsNotDeleted) {
  TypingDoc d;
  ASSERT_NE(d.doc, nullptr);
  const PDFontInfo font = d.Font();
  Iter at(d.At(2));
  Command big;
  ASSERT_EQ(PW(PDETextCreateInsertCharCommand)(d.doc, at.it, &font, 36, kUnsetColor, uint32_t('X'), &big.cmd),
            PDResultOK);
  EXPECT_EQ(d.Text(), "HeXllo world");
  auto sizeAt = [&](int n) {
    Iter i(d.At(n));
    PDFontInfo info{};
    float size = 0;
    uint32_t color = 0;
    EXPECT_EQ(PR(PDECharIteratorGetFontInfo)(i.it, &info, &size, &color), PDResultOK);
    return size;
  };
  EXPECT_NEAR(sizeAt(1), 24, 0.01);
  EXPECT_NEAR(sizeAt(2), 36, 0.01);
  EXPECT_NEAR(sizeAt(3), 24, 0.01);

  // The page's final space: nothing is deleted, the iterator goes on to the
  // next page's text.
  Iter last;
  ASSERT_EQ(PR(PDECharIteratorAtEndPage)(d.page, &last.it), PDResultOK);
  Command none;
  ASSERT_EQ(PW(PDETextCreateDeleteCharCommand)(d.doc, last.it, &none.cmd), PDResultOK);
  EXPECT_EQ(d.Text(), "HeXllo world");
  int32_t page = -1;
  ASSERT_EQ(PR(PDECharIteratorGetPageIndex)(last.it, &page), PDResultOK);
  EXPECT_EQ(page, 1);
}

TEST(TextCommands, RestyledTextKeepsItsCharactersAndTakesTheColour) {
  TypingDoc d;
  ASSERT_NE(d.doc, nullptr);
  Iter a(d.At(6)), b(d.At(11));
  Command colour;
  // The alpha byte is forced opaque: red whatever the caller's top byte.
  ASSERT_EQ(PW(PDETextCreateChangeFontColorCommand)(d.doc, a.it, b.it, 0x00FF0000u, &colour.cmd), PDResultOK);
  Command size;
  Iter c(d.At(0)), e(d.At(2));
  ASSERT_EQ(PW(PDETextCreateChangeFontSizeCommand)(d.doc, c.it, e.it, 36, &size.cmd), PDResultOK);
  EXPECT_EQ(d.Text(), "Hello world");
  Iter w(d.At(6));
  PDFontInfo info{};
  float points = 0;
  uint32_t rgb = 0;
  ASSERT_EQ(PR(PDECharIteratorGetFontInfo)(w.it, &info, &points, &rgb), PDResultOK);
  EXPECT_EQ(rgb, 0xFFFF0000u);
  Iter h(d.At(0));
  ASSERT_EQ(PR(PDECharIteratorGetFontInfo)(h.it, &info, &points, &rgb), PDResultOK);
  EXPECT_NEAR(points, 36, 0.01);
  EXPECT_EQ(rgb, 0xFF000000u);
  // A style-only change on Helvetica takes Helvetica-Bold, "world" stays
  // in Helvetica.
  Command bold;
  Iter f(d.At(0)), g(d.At(5));
  ASSERT_EQ(PW(PDETextCreateChangeFontStyleCommand)(d.doc, f.it, g.it, 1, &bold.cmd), PDResultOK);
  ASSERT_EQ(PR(PDECharIteratorGetFontInfo)(h.it, &info, &points, &rgb), PDResultOK);
  EXPECT_EQ(info.style, 1u);
  ASSERT_EQ(PR(PDECharIteratorGetFontInfo)(w.it, &info, &points, &rgb), PDResultOK);
  EXPECT_EQ(info.style, 0u);
  const auto path = WorkDir() / "restyled.pdf";
  ASSERT_EQ(Save(d.doc, path), PDResultOK);
  EXPECT_EQ(RunTool({"qpdf", "--check", path.string()}).status, 0);
  // The bigger letters may stand apart in pdftotext's words; the characters
  // stay, in order.
  std::string letters = TypingDoc::Words(path);
  letters.erase(std::remove(letters.begin(), letters.end(), ' '), letters.end());
  EXPECT_EQ(letters, "Helloworld");
  const std::string content = RunTool({"qpdf", "--qdf", "--object-streams=disable", path.string(), "-"}).out;
  EXPECT_NE(content.find("1 0 0 rg"), std::string::npos);
  const std::string fonts = RunTool({"pdffonts", path.string()}).out;
  EXPECT_NE(fonts.find("Helvetica-Bold "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("Helvetica "), std::string::npos) << fonts;
  // Undone, the run is Helvetica again and the saved page names no bold.
  ASSERT_EQ(PW(PDETextCommandUndo)(bold.cmd), PDResultOK);
  ASSERT_EQ(PR(PDECharIteratorGetFontInfo)(h.it, &info, &points, &rgb), PDResultOK);
  EXPECT_EQ(info.style, 0u);
  const auto undone = WorkDir() / "restyled-undone.pdf";
  ASSERT_EQ(Save(d.doc, undone), PDResultOK);
  EXPECT_EQ(RunTool({"pdffonts", undone.string()}).out.find("Helvetica-Bold"), std::string::npos);
}

TEST(TextCommands, ANewTextBlockTakesTypedTextAndIsUndoneWhole) {
  TypingDoc d;
  ASSERT_NE(d.doc, nullptr);
  int32_t before = 0;
  ASSERT_EQ(PR(PDPageGetNumTextBlocks)(d.page, &before), PDResultOK);
  const SLPointF point{100, 400};
  const PDFontInfo none{SL::kNoAtom, 0, 0};
  Command block;
  ASSERT_EQ(PW(PDETextCreateNewTextBlockCommand)(d.doc, 0, &point, &none, 0, kUnsetColor, &block.cmd), PDResultOK);
  int32_t after = 0;
  ASSERT_EQ(PR(PDPageGetNumTextBlocks)(d.page, &after), PDResultOK);
  ASSERT_EQ(after, before + 1);
  _PDETextBlockRec* made = nullptr;
  ASSERT_EQ(PR(PDPageGetTextBlock)(d.page, after - 1, &made), PDResultOK);
  Iter at;
  ASSERT_EQ(PR(PDETextBlockGetCharBegin)(d.doc, 0, made, &at.it), PDResultOK);
  PR(PDETextBlockRelease)(made);
  // No family and no size: Times at 14, in black.
  PDFontInfo info{};
  float size = 0;
  uint32_t color = 0;
  ASSERT_EQ(PR(PDECharIteratorGetFontInfo)(at.it, &info, &size, &color), PDResultOK);
  EXPECT_NEAR(size, 14, 0.01);
  EXPECT_EQ(color, 0xFF000000u);
  const char* family = nullptr;
  ASSERT_EQ(SLGetStringFromAtom(info.familyAtom, &family), 0);
  // The test's fonts stand in for Times with its metric twin.
  const std::string name = family ? family : "";
  EXPECT_TRUE(name.find("Times") != std::string::npos || name == "Liberation Serif") << name;
  const std::wstring text = L"New";
  Command typed;
  ASSERT_EQ(PW(PDETextCreateInsertTextCommand)(d.doc, at.it, &none, 14, kUnsetColor, text.data(), 3, &typed.cmd),
            PDResultOK);
  const auto path = WorkDir() / "new-block.pdf";
  ASSERT_EQ(Save(d.doc, path), PDResultOK);
  EXPECT_EQ(RunTool({"qpdf", "--check", path.string()}).status, 0);
  const std::string saved = RunTool({"pdftotext", path.string(), "-"}).out;
  EXPECT_NE(saved.find("New"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Hello world"), std::string::npos) << saved;
  ASSERT_EQ(PW(PDETextCommandUndo)(typed.cmd), PDResultOK);
  ASSERT_EQ(PW(PDETextCommandUndo)(block.cmd), PDResultOK);
  ASSERT_EQ(PR(PDPageGetNumTextBlocks)(d.page, &after), PDResultOK);
  EXPECT_EQ(after, before);
}

TEST(TextCommands, BadTextsAndForeignIteratorsAreRefusedAndChangeNothing) {
  TypingDoc d, other;
  ASSERT_NE(d.doc, nullptr);
  ASSERT_NE(other.doc, nullptr);
  const PDFontInfo font = d.Font();
  Iter at(d.At(2)), foreign(other.At(2));
  const std::wstring nul(L"a\0b", 3);
  const std::wstring lowAlone = {wchar_t(0xDC00), L'a'};
  const std::wstring highAlone = {L'a', wchar_t(0xD835)};
  const std::wstring longText((size_t(1) << 20) + 1, L'a');
  struct Case {
    const char* name;
    _PDECharIteratorRec* it;
    const wchar_t* text;
    uint32_t length;
  };
  for (const Case& c : std::vector<Case>{{"nul", at.it, nul.data(), 3},
                                         {"low-surrogate-alone", at.it, lowAlone.data(), 2},
                                         {"high-surrogate-last", at.it, highAlone.data(), 2},
                                         {"over-2^20", at.it, longText.data(), uint32_t(longText.size())},
                                         {"null-text-with-a-length", at.it, nullptr, 2},
                                         {"another-documents-iterator", foreign.it, L"a", 1}}) {
    SCOPED_TRACE(c.name);
    _PDETextCommandRec* cmd = reinterpret_cast<_PDETextCommandRec*>(0x1);
    EXPECT_EQ(PW(PDETextCreateInsertTextCommand)(d.doc, c.it, &font, 24, kUnsetColor, c.text, c.length, &cmd),
              PDResultInvalidArgument);
    EXPECT_EQ(d.Text(), "Hello world");
    EXPECT_EQ(other.Text(), "Hello world");
  }
  _PDETextCommandRec* cmd = nullptr;
  for (uint32_t bad : {0u, 0xD800u, 0xDFFFu, 0xFDD0u, 0xFFFFu, 0x10FFFFu, 0x110000u})
    EXPECT_EQ(PW(PDETextCreateInsertCharCommand)(d.doc, at.it, &font, 24, kUnsetColor, bad, &cmd),
              PDResultInvalidArgument)
        << bad;
  EXPECT_EQ(PW(PDETextCreateDeleteRangeCommand)(d.doc, at.it, foreign.it, &cmd), PDResultInvalidArgument);
  // An empty text without a pointer is fine.
  Command empty;
  EXPECT_EQ(PW(PDETextCreateInsertTextCommand)(d.doc, at.it, &font, 24, kUnsetColor, nullptr, 0, &empty.cmd),
            PDResultOK);
  EXPECT_EQ(d.Text(), "Hello world");
}

// Positions that name no character any more, or never did, and a page
// unloaded under a command: each call answers, nothing is read outside the
// model, and the text stays as it was.
TEST(TextCommands, PositionsPastTheEndOrOnADeletedPageAndUnloadedPagesAreAnswered) {
  TypingDoc d;
  ASSERT_NE(d.doc, nullptr);
  const PDFontInfo font = d.Font();
  Iter end, onSecond;
  ASSERT_EQ(PR(PDECharIteratorAtEndDoc)(d.doc, &end.it), PDResultOK);
  _PDPageRec* second = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(d.doc, 1, &second), PDResultOK);
  ASSERT_EQ(PR(PDECharIteratorAtBeginPage)(second, &onSecond.it), PDResultOK);
  PD(PDPageRelease)(second);
  _PDETextCommandRec* cmd = nullptr;
  int32_t c = 0;
  SLQuad quad{};
  Iter past;
  struct Case {
    const char* name;
    int32_t result;
  };
  const Case atTheEnd[] = {
      {"dereference", PR(PDECharIteratorDereference)(end.it, &c)},
      {"increment", PR(PDECharIteratorIncrement)(end.it)},
      {"quad", PR(PDECharIteratorGetQuad)(end.it, &quad)},
      {"insert", PW(PDETextCreateInsertCharCommand)(d.doc, end.it, &font, 24, kUnsetColor, uint32_t('x'), &cmd)},
      {"delete", PW(PDETextCreateDeleteCharCommand)(d.doc, end.it, &cmd)},
      {"1000 on from the last page", PR(PDECharIteratorIncrementEx)(onSecond.it, 1000, &past.it)},
  };
  for (const Case& k : atTheEnd) EXPECT_EQ(k.result, PDResultIndexOutOfRange) << k.name;
  // The second page deleted under its iterator.
  uint32_t index = 1;
  _PDPageRange range{&index, 1};
  ASSERT_EQ(PD(PDDocDeletePages)(d.doc, &range, nullptr, nullptr), PDResultOK);
  const Case onDeleted[] = {
      {"dereference", PR(PDECharIteratorDereference)(onSecond.it, &c)},
      {"quad", PR(PDECharIteratorGetQuad)(onSecond.it, &quad)},
      {"insert", PW(PDETextCreateInsertCharCommand)(d.doc, onSecond.it, &font, 24, kUnsetColor, uint32_t('x'), &cmd)},
      {"delete", PW(PDETextCreateDeleteCharCommand)(d.doc, onSecond.it, &cmd)},
  };
  for (const Case& k : onDeleted) EXPECT_EQ(k.result, PDResultIndexOutOfRange) << k.name;
  EXPECT_EQ(cmd, nullptr);
  EXPECT_EQ(past.it, nullptr);
  EXPECT_EQ(d.Text(), "Hello world");

  // 100,000 characters typed at once, and undone: each glyph laid out once,
  // not the whole run again for every one.
  const std::wstring many(100000, L'a');
  Iter at(d.At(0));
  Command big;
  ASSERT_EQ(PW(PDETextCreateInsertTextCommand)(d.doc, at.it, &font, 24, kUnsetColor, many.data(),
                                               uint32_t(many.size()), &big.cmd),
            PDResultOK);
  EXPECT_EQ(PW(PDETextCommandUndo)(big.cmd), PDResultOK);
  EXPECT_EQ(d.Text(), "Hello world");

  // The page unloaded between the command and its undo: the undo reaches
  // the page loaded again and leaves its text as read.
  Command typed;
  Iter first(d.At(0));
  ASSERT_EQ(PW(PDETextCreateInsertCharCommand)(d.doc, first.it, &font, 24, kUnsetColor, uint32_t('Z'), &typed.cmd),
            PDResultOK);
  PD(PDPageRelease)(d.page);
  d.page = nullptr;
  d.doc->GetPage_DontLoad(0)->Unload();
  EXPECT_EQ(PW(PDETextCommandUndo)(typed.cmd), PDResultOK);
  ASSERT_EQ(PD(PDDocAcquirePage)(d.doc, 0, &d.page), PDResultOK);
  EXPECT_EQ(d.Text(), "Hello world");
}

TEST(TextCommands, ACommandOutlivingItsDocumentAnswersThatItIsGone) {
  TypingDoc d;
  ASSERT_NE(d.doc, nullptr);
  const PDFontInfo font = d.Font();
  Iter at(d.At(0));
  Command command;
  ASSERT_EQ(PW(PDETextCreateInsertCharCommand)(d.doc, at.it, &font, 24, kUnsetColor, uint32_t('Z'), &command.cmd),
            PDResultOK);
  // Saved first, so that nothing keeps the page from being unloaded.
  EXPECT_EQ(d.Saved("outlived.pdf"), "ZHello world");
  d.Close();
  EXPECT_EQ(PW(PDETextCommandUndo)(command.cmd), PDResultMissingObject);
  EXPECT_EQ(PW(PDETextCommandDo)(command.cmd), PDResultMissingObject);
}

TEST(TextCommands, APageSavedAsItWasReadRefusesEveryEditAndSaysWhy) {
  TypingDoc d("typing-read-in-part.pdf");
  ASSERT_NE(d.doc, nullptr);
  ASSERT_EQ(d.Text(), "Hello world");
  // The refusals go to the log with the page's reason.
  const auto log = WorkDir() / "read-in-part.log";
  std::filesystem::remove(log);
  auto logger = SP::GetServiceAs<Logger>("Logger");
  ASSERT_TRUE(logger);
  ASSERT_EQ(logger->SetSeverity(1), 0);
  ASSERT_EQ(logger->SetOutputFile(log.c_str()), 0);
  const PDFontInfo font = d.Font();
  Iter a(d.At(0)), b(d.At(3));
  _PDETextCommandRec* cmd = nullptr;
  const SLPointF point{10, 10};
  _PDETextBlockRec* block = nullptr;
  ASSERT_EQ(PR(PDPageGetTextBlock)(d.page, 0, &block), PDResultOK);
  _PDETextBlockRec* viaIterator = nullptr;
  ASSERT_EQ(PR(PDECharIteratorGetTextBlock)(a.it, &viaIterator), PDResultOK);
  const wchar_t* typed = L"xy";
  // Every entry of the write table that edits the page's text or its blocks.
  struct Case {
    const char* name;
    std::function<int32_t()> call;
  };
  const std::vector<Case> cases = {
      {"PDETextCreateInsertCharCommand",
       [&] { return PW(PDETextCreateInsertCharCommand)(d.doc, a.it, &font, 24, kUnsetColor, uint32_t('x'), &cmd); }},
      {"PDETextCreateInsertTextCommand",
       [&] { return PW(PDETextCreateInsertTextCommand)(d.doc, a.it, &font, 24, kUnsetColor, typed, 2, &cmd); }},
      {"PDETextCreateReplaceTextCommand",
       [&] { return PW(PDETextCreateReplaceTextCommand)(d.doc, a.it, b.it, &font, 24, kUnsetColor, typed, 2, &cmd); }},
      {"PDETextCreateDeleteCharCommand", [&] { return PW(PDETextCreateDeleteCharCommand)(d.doc, a.it, &cmd); }},
      {"PDETextCreateDeleteRangeCommand", [&] { return PW(PDETextCreateDeleteRangeCommand)(d.doc, a.it, b.it, &cmd); }},
      {"PDETextCreateChangeFontCommand",
       [&] { return PW(PDETextCreateChangeFontCommand)(d.doc, a.it, b.it, font.familyAtom, 1, &cmd); }},
      {"PDETextCreateChangeFontStyleCommand",
       [&] { return PW(PDETextCreateChangeFontStyleCommand)(d.doc, a.it, b.it, 1, &cmd); }},
      {"PDETextCreateChangeFontSizeCommand",
       [&] { return PW(PDETextCreateChangeFontSizeCommand)(d.doc, a.it, b.it, 30, &cmd); }},
      {"PDETextCreateChangeFontColorCommand",
       [&] { return PW(PDETextCreateChangeFontColorCommand)(d.doc, a.it, b.it, 0xFF0000u, &cmd); }},
      {"PDETextCreateNewTextBlockCommand",
       [&] { return PW(PDETextCreateNewTextBlockCommand)(d.doc, 0, &point, &font, 12, kUnsetColor, &cmd); }},
      {"PDETextCreateDeleteTextBlockCommand",
       [&] { return PW(PDETextCreateDeleteTextBlockCommand)(d.doc, 0, block, &cmd); }},
      {"PDETextCreateMergeTextBlocksCommand",
       [&] { return PW(PDETextCreateMergeTextBlocksCommand)(d.doc, a.it, b.it, &cmd); }},
      {"PDETextCreateUpdateTextBlocksCommand", [&] { return PW(PDETextCreateUpdateTextBlocksCommand)(d.doc, 0, &cmd); }},
      {"PDPageNewTextBlock", [&] { return PW(PDPageNewTextBlock)(d.page, 0, nullptr); }},
      {"PDPageInsertTextBlock", [&] { return PW(PDPageInsertTextBlock)(d.page, 0, block); }},
      {"PDPageRemoveTextBlock", [&] { return PW(PDPageRemoveTextBlock)(d.page, 0); }},
      {"PDETextBlockSetPosition", [&] { return PW(PDETextBlockSetPosition)(block, &point); }},
      {"PDETextBlockSetSize", [&] { return PW(PDETextBlockSetSize)(block, 300, 40); }},
      {"PDETextBlockScaleToSize", [&] { return PW(PDETextBlockScaleToSize)(viaIterator, 300, 40); }},
      {"PDETextBlockSetRotate", [&] { return PW(PDETextBlockSetRotate)(block, 1); }},
      {"PDETextBlockSetReflected", [&] { return PW(PDETextBlockSetReflected)(viaIterator, 1); }},
      {"PDETextBlockUpdateLayout", [&] { return PW(PDETextBlockUpdateLayout)(block); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), PDResultFailed) << c.name;
  EXPECT_EQ(cmd, nullptr);
  EXPECT_EQ(d.Text(), "Hello world");
  int32_t blocks = 0;
  EXPECT_EQ(PR(PDPageGetNumTextBlocks)(d.page, &blocks), PDResultOK);
  EXPECT_EQ(blocks, 1);
  SLPointF at{};
  EXPECT_EQ(PR(PDETextBlockGetPosition)(block, &at), PDResultOK);
  EXPECT_NE(at.x, point.x);
  PR(PDETextBlockRelease)(block);
  PR(PDETextBlockRelease)(viaIterator);
  _PDEContentRec* content = nullptr;
  EXPECT_EQ(PW(PDPageGetContent)(d.page, &content), PDResultFailed);
  logger->SetOutputFile(nullptr);
  ASSERT_EQ(logger->SetSeverity(0), 0);
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string why = "is saved as it was read, so its text cannot be edited: a content stream cannot be read whole";
  for (const Case& c : cases) {
    const size_t line = text.find(std::string(c.name) + ": ");
    ASSERT_NE(line, std::string::npos) << c.name << " in " << text;
    EXPECT_NE(text.substr(line, text.find('\n', line) - line).find(why), std::string::npos) << c.name;
  }
  EXPECT_NE(text.find("PDPageGetContent: the page is saved as it was read, so its content cannot be edited: a content "
                      "stream cannot be read whole"),
            std::string::npos)
      << text;
}

// A font the page names whose dictionary does not load (it has no
// subtype): the text shown in it could not be written back, so every edit of
// the page is refused with that reason, nothing marks the page changed, and
// a save, full or incremental, keeps its content and resources as read, even
// once the caller marks the page changed.
TEST(TextCommands, AFontThatDoesNotLoadRefusesEditsAndTheSaveKeepsThePage) {
  const std::string shown = "BT /F2 24 Tf 20 150 Td (Good words) Tj ET\nBT /F1 24 Tf 20 100 Td (Hello) Tj ET";
  const auto file = WriteObjects(
      "broken-font.pdf",
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
       "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
       Stream("", shown), "<< /Type /Font /BaseFont /Helvetica >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  const auto log = WorkDir() / "broken-font.log";
  auto logger = SP::GetServiceAs<Logger>("Logger");
  ASSERT_TRUE(logger);
  for (const uint32_t flags : {0u, uint32_t(PDSaveIncremental)}) {
    SCOPED_TRACE(flags ? "incremental save" : "full save");
    const auto saved = WorkDir() / "broken-font-saved.pdf";
    {
      TypingDoc d(file);
      ASSERT_NE(d.doc, nullptr);
      ASSERT_EQ(d.Text().substr(0, 10), "Good words");
      std::filesystem::remove(log);
      ASSERT_EQ(logger->SetSeverity(1), 0);
      ASSERT_EQ(logger->SetOutputFile(log.c_str()), 0);
      const PDFontInfo font = d.Font();
      Iter a(d.At(0)), b(d.At(4));
      _PDETextCommandRec* cmd = nullptr;
      _PDETextBlockRec* block = nullptr;
      ASSERT_EQ(PR(PDPageGetTextBlock)(d.page, 0, &block), PDResultOK);
      const SLPointF point{10, 10};
      _PDEContentRec* content = nullptr;
      struct Case {
        const char* name;
        std::function<int32_t()> call;
      };
      const std::vector<Case> cases = {
          {"PDETextCreateInsertCharCommand",
           [&] { return PW(PDETextCreateInsertCharCommand)(d.doc, a.it, &font, 24, kUnsetColor, uint32_t('x'), &cmd); }},
          {"PDETextCreateDeleteRangeCommand",
           [&] { return PW(PDETextCreateDeleteRangeCommand)(d.doc, a.it, b.it, &cmd); }},
          {"PDETextCreateNewTextBlockCommand",
           [&] { return PW(PDETextCreateNewTextBlockCommand)(d.doc, 0, &point, &font, 12, kUnsetColor, &cmd); }},
          {"PDPageNewTextBlock", [&] { return PW(PDPageNewTextBlock)(d.page, 0, nullptr); }},
          {"PDETextBlockSetRotate", [&] { return PW(PDETextBlockSetRotate)(block, 1); }},
          {"PDPageGetContent", [&] { return PW(PDPageGetContent)(d.page, &content); }},
      };
      for (const Case& c : cases) EXPECT_EQ(c.call(), PDResultFailed) << c.name;
      EXPECT_EQ(cmd, nullptr);
      EXPECT_EQ(content, nullptr);
      PR(PDETextBlockRelease)(block);
      logger->SetOutputFile(nullptr);
      ASSERT_EQ(logger->SetSeverity(0), 0);
      std::ifstream in(log);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const Case& c : cases) {
        const size_t line = text.find(std::string(c.name) + ": ");
        ASSERT_NE(line, std::string::npos) << c.name << " in " << text;
        EXPECT_NE(text.substr(line, text.find('\n', line) - line).find("the font /F1 cannot be read"),
                  std::string::npos)
            << c.name << ": " << text.substr(line, text.find('\n', line) - line);
      }
      uint8_t modified = 1;
      EXPECT_EQ(PD(PDPageIsModified)(d.page, &modified), PDResultOK);
      EXPECT_EQ(modified, 0);
      // Marked by its caller, the page is still written as it was read.
      ASSERT_EQ(PD(PDPageSetModified)(d.page, 1), PDResultOK);
      EXPECT_EQ(Save(d.doc, saved, flags), PDResultOK);
    }
    EXPECT_EQ(RunTool({"qpdf", "--check", saved.string()}).status, 0);
    // The content stream and the fonts as they were: the operators as
    // written, not as a writer would lay them out again.
    const std::string written =
        RunTool({"qpdf", "--qdf", "--object-streams=disable", saved.string(), "-"}).out;
    EXPECT_NE(written.find(shown), std::string::npos) << written;
    EXPECT_NE(written.find("<<\n  /BaseFont /Helvetica\n  /Type /Font\n>>"), std::string::npos) << written;
    EXPECT_EQ(TypingDoc::Words(saved), TypingDoc::Words(file));
  }
}

// A font the page names but has not got: its text is measured in the font
// before it and written back under its own name, codes unchanged, so the
// page can be edited and other readers see what they saw before.
TEST(TextCommands, TextInAFontThePageHasNotGotIsEditedAndKeepsItsName) {
  const auto file = WriteObjects(
      "missing-font.pdf",
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
       "/Resources << /Font << /F1 5 0 R >> >> >>",
       Stream("", "BT /F1 24 Tf 20 100 Td (Hello) Tj /F9 24 Tf 0 -40 Td (there) Tj ET"),
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  TypingDoc d(file);
  ASSERT_NE(d.doc, nullptr);
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PW(PDPageGetContent)(d.page, &content), PDResultOK);
  PR(PDEContentRelease)(content);
  const std::string before = d.Text();
  ASSERT_NE(before.find("there"), std::string::npos) << before;
  const PDFontInfo font = d.Font();
  Iter at(d.At(0));
  Command command;
  ASSERT_EQ(PW(PDETextCreateInsertCharCommand)(d.doc, at.it, &font, 24, kUnsetColor, uint32_t('Z'), &command.cmd),
            PDResultOK);
  EXPECT_EQ(d.Text(), "Z" + before);
  // pdftotext shows no text in a font that is not there, before and after.
  ASSERT_EQ(TypingDoc::Words(file), "Hello");
  EXPECT_EQ(d.Saved("missing-font-typed.pdf"), "ZHello");
  const std::string written =
      RunTool({"qpdf", "--qdf", "--object-streams=disable", (WorkDir() / "missing-font-typed.pdf").string(), "-"}).out;
  EXPECT_NE(written.find("/F9 24 Tf"), std::string::npos) << written;
  EXPECT_NE(written.find("(there) Tj"), std::string::npos) << written;
  EXPECT_EQ(written.find("/F9 <<"), std::string::npos) << "the stand-in entered the resources";
  EXPECT_EQ(PW(PDETextCommandUndo)(command.cmd), PDResultOK);
  EXPECT_EQ(d.Text(), before);
}

// Letters the page's font cannot show, typed as a user types them through
// zuvi-dump with more fonts installed than the tests' own: the stand-in comes
// in the style of the font it stands in for and is embedded, a TrueType one as
// a subset (the saved file grown by much less than the installed program), an
// OpenType one with PostScript outlines whole.
// - DejaVu Sans is installed with its regular face's style named "Book",
//   which the installed list leaves out, so there its family has a bold face
//   only: that must not stand in for the regular subset.
// - Nimbus Sans is an OpenType font with PostScript outlines.
TEST(TextCommands, LettersThePagesFontLacksAreTypedInAnEmbeddedStandInOfItsStyle) {
  struct Row {
    const char* fixture;
    const char* fonts;    // the folder installed beside the tests' own fonts
    const char* program;  // the installed program the stand-in is cut from
    const char* typed;
    const char* added;     // the type pdffonts gives the stand-in
    const char* embedded;  // its "emb" and "sub" columns
  } rows[] = {
      {"typing-subset.pdf", "/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
       "\u00e9\u00df", "CID TrueType", " yes yes "},
      {"typing.pdf", "/usr/share/fonts/opentype/urw-base35", "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
       "\u0142\u00e9", "CID Type 0C", " yes no "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fixture);
    const std::string name = std::filesystem::path(r.fonts).filename().string();
    const auto conf = WorkDir() / ("fonts-" + name + ".conf");
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                        << "<dir>" << kTestFonts << "</dir>\n<dir>" << r.fonts << "</dir>\n<cachedir>"
                        << (WorkDir() / ("fc-cache-" + name)).string() << "</cachedir>\n</fontconfig>\n";
    const auto typed = WorkDir() / ("typed-" + name + ".pdf"), undone = WorkDir() / ("undone-" + name + ".pdf");
    const std::string source = Fixture(r.fixture).string();
    const std::string env = "FONTCONFIG_FILE=" + conf.string();
    const std::string before = TypingDoc::Words(source);
    const ToolRun run = RunTool({"env", env, ZUVI_DUMP, "edit", source, typed.string(), "type", "0", "0", r.typed});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(RunTool({"qpdf", "--check", typed.string()}).status, 0);
    EXPECT_EQ(TypingDoc::Words(typed), r.typed + before);
    const std::string fonts = RunTool({"pdffonts", typed.string()}).out;
    std::istringstream lines(fonts);
    std::string line;
    int added = 0;
    while (std::getline(lines, line)) {
      if (line.find(r.added) == std::string::npos) continue;
      ++added;
      EXPECT_EQ(line.find("Bold"), std::string::npos) << fonts;
      EXPECT_NE(line.find(r.embedded), std::string::npos) << fonts;
    }
    EXPECT_EQ(added, 1) << fonts;
    ASSERT_TRUE(std::filesystem::exists(r.program)) << r.program;
    if (std::string(r.embedded) == " yes yes ") {
      EXPECT_LT(std::filesystem::file_size(typed) - std::filesystem::file_size(source),
                std::filesystem::file_size(r.program) / 4);
    }
    // Undone, the page is the original again.
    ASSERT_EQ(RunTool({"env", env, ZUVI_DUMP, "edit", "--undo", source, undone.string(), "type", "0", "0", r.typed})
                  .status,
              0);
    EXPECT_EQ(TypingDoc::Words(undone), before);
  }
}

// A letter past the basic plane, the bold capital A of the mathematical
// alphabets, typed into Helvetica text through zuvi-dump: with FreeSerif
// installed beside the tests' own fonts it is typed in FreeSerif and saved so
// that pdftotext reads it back between its neighbours; with only the tests'
// fonts, none of which has it, typing is refused and nothing is written.
TEST(TextCommands, ALetterPastTheBasicPlaneIsTypedInAnInstalledFontThatHasIt) {
  const std::string boldCapitalA = "\xF0\x9D\x90\x80";  // U+1D400
  const std::string typedText = "x" + boldCapitalA + "y";
  struct Row {
    const char* name;
    const char* fonts;  // a folder installed beside the tests' own fonts, or none
    bool typed;
  } rows[] = {
      {"freefont", "/usr/share/fonts/truetype/freefont", true},
      {"own-only", nullptr, false},
  };
  const std::string source = Fixture("typing.pdf").string();
  const std::string before = TypingDoc::Words(source);
  ASSERT_EQ(before.rfind("Hello world", 0), 0u) << before;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto conf = WorkDir() / (std::string("fonts-astral-") + r.name + ".conf");
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                        << "<dir>" << kTestFonts << "</dir>\n"
                        << (r.fonts ? std::string("<dir>") + r.fonts + "</dir>\n" : std::string())
                        << "<cachedir>" << (WorkDir() / (std::string("fc-cache-astral-") + r.name)).string()
                        << "</cachedir>\n</fontconfig>\n";
    const auto typed = WorkDir() / (std::string("typed-astral-") + r.name + ".pdf");
    std::filesystem::remove(typed);
    const std::string env = "FONTCONFIG_FILE=" + conf.string();
    // After "Hello " (six characters in).
    const ToolRun run = RunTool({"env", env, ZUVI_DUMP, "edit", source, typed.string(), "type", "0", "6", typedText});
    if (!r.typed) {
      EXPECT_NE(run.status, 0) << run.out;
      EXPECT_NE(run.out.find("\"result\": " + std::to_string(PDResultFontMissing)), std::string::npos) << run.out;
      EXPECT_FALSE(std::filesystem::exists(typed));
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(RunTool({"qpdf", "--check", typed.string()}).status, 0);
    EXPECT_EQ(TypingDoc::Words(typed), "Hello " + typedText + before.substr(6));
    const std::string fonts = RunTool({"pdffonts", typed.string()}).out;
    EXPECT_NE(fonts.find("+FreeSerif "), std::string::npos) << fonts;
  }
}

TEST(TextCommands, AThreadHoldingThePagesContentIsAnsweredInsteadOfWaitingForItself) {
  TypingDoc d;
  ASSERT_NE(d.doc, nullptr);
  const PDFontInfo font = d.Font();
  Iter at(d.At(0));
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PW(PDPageGetContent)(d.page, &content), PDResultOK);
  _PDETextCommandRec* cmd = nullptr;
  const SLPointF point{10, 10};
  EXPECT_EQ(PW(PDETextCreateNewTextBlockCommand)(d.doc, 0, &point, &font, 12, kUnsetColor, &cmd), PDResultFailed);
  EXPECT_EQ(PW(PDETextCreateInsertCharCommand)(d.doc, at.it, &font, 24, kUnsetColor, uint32_t('x'), &cmd),
            PDResultFailed);
  PR(PDEContentRelease)(content);
  Command command;
  ASSERT_EQ(PW(PDETextCreateInsertCharCommand)(d.doc, at.it, &font, 24, kUnsetColor, uint32_t('x'), &command.cmd),
            PDResultOK);
  // Held again: the undo is answered too, and the text stays.
  ASSERT_EQ(PW(PDPageGetContent)(d.page, &content), PDResultOK);
  EXPECT_EQ(PW(PDETextCommandUndo)(command.cmd), PDResultFailed);
  PR(PDEContentRelease)(content);
  EXPECT_EQ(d.Text(), "xHello world");
  EXPECT_EQ(PW(PDETextCommandUndo)(command.cmd), PDResultOK);
  EXPECT_EQ(d.Text(), "Hello world");
}

TEST(TextCommands, AnInsertWhoseLaterCharacterNoFontShowsIsRolledBack) {
  TypingDoc d;
  ASSERT_NE(d.doc, nullptr);
  const PDFontInfo font = d.Font();
  Iter at(d.At(6));
  // U+1F600 is in none of the test's fonts.
  const std::wstring text = {L'a', L'b', wchar_t(0xD83D), wchar_t(0xDE00)};
  _PDETextCommandRec* cmd = nullptr;
  EXPECT_EQ(PW(PDETextCreateInsertTextCommand)(d.doc, at.it, &font, 24, kUnsetColor, text.data(), 4, &cmd),
            PDResultFontMissing);
  EXPECT_EQ(cmd, nullptr);
  EXPECT_EQ(d.Text(), "Hello world");
  int32_t c = 0;
  ASSERT_EQ(PR(PDECharIteratorDereference)(at.it, &c), PDResultOK);
  EXPECT_EQ(c, 'w');
  EXPECT_EQ(d.Saved("rolled-back.pdf"), "Hello world");
}

// Fonts and texts the model may not be able to type with. Each insert
// answers with a code: one that says the text was typed means the saved page
// shows exactly it (and its undo gives the page back); any other leaves the
// page unmarked, its content stream as written and its text as it was.
TEST(TextCommands, HardFontsAndTextsAreTypedWholeOrRefusedWithThePageUnchanged) {
  const std::string hello = "BT /F1 24 Tf 20 100 Td (Hello) Tj ET";
  const auto onePage = [](const char* name, const std::string& content, const std::string& resources,
                          std::vector<std::string> more, const std::string& pageExtra = "",
                          const std::string& media = "0 0 300 200") {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [" + media + "] /Contents 4 0 R /Resources " + resources + pageExtra +
            " >>",
        Stream("", content)};
    objects.insert(objects.end(), more.begin(), more.end());
    return WriteObjects(name, objects);
  };
  const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding";
  // A Type 3 font drawing "a" and "b" as boxes.
  const std::string type3Content = "BT /F1 24 Tf 20 100 Td (ab) Tj ET";
  const auto type3 = onePage(
      "hard-type3.pdf", type3Content, "<< /Font << /F1 5 0 R >> >>",
      {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
       "/CharProcs << /a 6 0 R /b 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
       "/FirstChar 97 /LastChar 98 /Widths [600 600] /Resources << >> >>",
       Stream("", "600 0 0 0 500 700 d1 0 0 500 700 re f")});
  // Codes A, B and C all read as "A".
  const std::string manyToOneContent = "BT /F1 24 Tf 20 100 Td (ABC) Tj ET";
  const std::string manyToOneMap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /M def /CMapType 2 def "
      "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <41> <43> [<0041> <0041> <0041>] "
      "endbfrange endcmap CMapName currentdict /CMap defineresource pop end end";
  const auto manyToOne = onePage("hard-many-to-one.pdf", manyToOneContent, "<< /Font << /F1 5 0 R >> >>",
                                 {helvetica + " /ToUnicode 6 0 R >>", Stream("", manyToOneMap)});
  // A TrueType font whose program is not a font at all.
  const auto garbage =
      onePage("hard-garbage-program.pdf", hello, "<< /Font << /F1 5 0 R >> >>",
              {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Broken /FirstChar 72 /LastChar 111 "
               "/Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
               "<< /Type /FontDescriptor /FontName /ABCDEF+Broken /Flags 32 /FontBBox [0 0 1000 1000] "
               "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
               Stream("", std::string(64, '\x7f') + "not a font program")});
  // The page's own line and a note whose appearance holds text of its own.
  const std::string appearance = "BT /F1 12 Tf 2 4 Td (Note) Tj ET";
  const auto annotated = onePage(
      "hard-annotation.pdf", hello, "<< /Font << /F1 5 0 R >> >>",
      {helvetica + " >>",
       "<< /Type /Annot /Subtype /FreeText /Rect [20 20 120 40] /Contents (Note) /DA (/F1 12 Tf 0 g) "
       "/AP << /N 7 0 R >> >>",
       Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /F1 5 0 R >> >>", appearance)},
      " /Annots [6 0 R]");
  const auto plain = onePage("hard-plain.pdf", hello, "<< /Font << /F1 5 0 R >> >>", {helvetica + " >>"});
  // Room for ten thousand letters on the page, in ten lines under the
  // first, so that pdftotext reads them all.
  const std::string high = "BT /F1 24 Tf 20 370 Td (Hello) Tj ET";
  const auto wide = onePage("hard-wide.pdf", high, "<< /Font << /F1 5 0 R >> >>", {helvetica + " >>"}, "",
                            "0 0 14400 400");

  // Words, so that the layout has places to wrap them.
  std::wstring manyA;
  while (manyA.size() < 10000) manyA += L"abcd ";
  std::wstring manyThenMissing(9999, L'a');
  manyThenMissing += {wchar_t(0xD83D), wchar_t(0xDE00)};
  struct Row {
    const char* name;
    std::filesystem::path file;
    std::string content;  // the page's content stream as the file has it
    std::wstring typed;
    int32_t expected;
    const char* after;  // pdftotext's words of the saved page, once typed
  };
  const std::vector<Row> rows = {
      {"type3-own-letter", type3, type3Content, L"b", PDResultOK, "bab"},
      {"type3-letter-it-lacks", type3, type3Content, L"z", PDResultFontMissing, nullptr},
      {"many-codes-one-character", manyToOne, manyToOneContent, L"A", PDResultOK, "AAAA"},
      {"a-code-read-as-another", manyToOne, manyToOneContent, L"B", PDResultFontSubstituted, "BAAA"},
      {"program-not-a-font", garbage, hello, L"H", PDResultFontSubstituted, "HHello"},
      {"annotation-beside", annotated, hello, L"x", PDResultOK, "xHello Note"},
      {"no-cmap-subset", Fixture("typing-no-cmap.pdf"), hello, L"He", PDResultFontSubstituted, "HeHello"},
      {"no-cmap-letter-it-lacks", Fixture("typing-no-cmap.pdf"), hello, L"z", PDResultFontSubstituted, "zHello"},
      {"65535-glyphs-own-letter", Fixture("typing-65535-glyphs.pdf"), "<00010002000300030004> Tj", L"H", PDResultOK,
       "HHello"},
      {"65535-glyphs-full", Fixture("typing-65535-glyphs.pdf"), "<00010002000300030004> Tj", L"z",
       PDResultFontSubstituted, "zHello"},
      {"ten-thousand-at-once", wide, high, manyA, PDResultOK, nullptr},
      {"ten-thousand-then-no-font", plain, hello, manyThenMissing, PDResultFontMissing, nullptr},
      {"u+ffff", plain, hello, {wchar_t(0xFFFF)}, PDResultInvalidArgument, nullptr},
      {"u+fffe-after-a-letter", plain, hello, {L'a', wchar_t(0xFFFE)}, PDResultInvalidArgument, nullptr},
      {"surrogate-pair-halves-swapped", plain, hello, {wchar_t(0xDE00), wchar_t(0xD83D)}, PDResultInvalidArgument,
       nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string before = TypingDoc::Words(r.file);
    const std::string qdfBefore = RunTool({"qpdf", "--qdf", "--object-streams=disable", r.file.string(), "-"}).out;
    ASSERT_NE(qdfBefore.find(r.content), std::string::npos) << qdfBefore;
    TypingDoc d(r.file);
    ASSERT_NE(d.doc, nullptr);
    const std::string text = d.Text();
    const PDFontInfo font = d.Font();
    Iter at(d.At(0));
    Command command;
    const int32_t rc = PW(PDETextCreateInsertTextCommand)(d.doc, at.it, &font, 24, kUnsetColor, r.typed.data(),
                                                          uint32_t(r.typed.size()), &command.cmd);
    EXPECT_EQ(rc, r.expected);
    const auto saved = WorkDir() / (std::string("hard-") + r.name + ".pdf");
    if (rc == PDResultOK || rc == PDResultFontSubstituted) {
      ASSERT_NE(command.cmd, nullptr);
      const std::string typed = d.Saved(std::string("hard-") + r.name + ".pdf");
      if (r.after) {
        EXPECT_EQ(typed, r.after);
      } else {
        std::string expected(r.typed.begin(), r.typed.end()), got;
        expected += before;
        std::copy_if(typed.begin(), typed.end(), std::back_inserter(got), [](char c) { return c != ' '; });
        expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
        EXPECT_TRUE(got == expected) << got.size() << " letters read, " << expected.size() << " typed and kept";
      }
      const std::string qdf = RunTool({"qpdf", "--qdf", "--object-streams=disable", saved.string(), "-"}).out;
      if (r.file == annotated) {
        EXPECT_NE(qdf.find(appearance), std::string::npos) << qdf;
      }
      ASSERT_EQ(PW(PDETextCommandUndo)(command.cmd), PDResultOK);
      EXPECT_EQ(d.Text(), text);
      EXPECT_EQ(d.Saved(std::string("hard-") + r.name + "-undone.pdf"), before);
      continue;
    }
    EXPECT_EQ(command.cmd, nullptr);
    EXPECT_EQ(d.Text(), text);
    uint8_t modified = 1;
    EXPECT_EQ(PD(PDPageIsModified)(d.page, &modified), PDResultOK);
    EXPECT_EQ(modified, 0);
    ASSERT_EQ(Save(d.doc, saved), PDResultOK);
    EXPECT_EQ(RunTool({"qpdf", "--check", saved.string()}).status, 0);
    const std::string qdf = RunTool({"qpdf", "--qdf", "--object-streams=disable", saved.string(), "-"}).out;
    EXPECT_NE(qdf.find(r.content), std::string::npos) << r.content;
    EXPECT_EQ(TypingDoc::Words(saved), before);
  }
}

// Text the model refuses to type, given in place of a range or at a caret:
// the refusal comes before anything is deleted or typed, so the page keeps
// its text, stays unmarked and saves as it was.
TEST(TextCommands, RefusedTextLeavesTheRangeItWouldReplaceInPlace) {
  std::wstring longThenMissing(9999, L'a');
  longThenMissing += {wchar_t(0xD83D), wchar_t(0xDE00)};
  struct Row {
    const char* name;
    bool replace;  // "Hello" replaced, else typed before it
    std::wstring typed;
    int32_t expected;
  };
  const Row rows[] = {
      {"u+ffff", true, {wchar_t(0xFFFF)}, PDResultInvalidArgument},
      {"lone-high-surrogate-at-the-end", true, {L'a', wchar_t(0xD83D)}, PDResultInvalidArgument},
      {"lone-low-surrogate", true, {wchar_t(0xDE00)}, PDResultInvalidArgument},
      {"long-then-no-font", true, longThenMissing, PDResultFontMissing},
      {"typed-lone-high-surrogate-at-the-end", false, {L'a', wchar_t(0xD83D)}, PDResultInvalidArgument},
      {"typed-lone-low-surrogate", false, {wchar_t(0xDE00), L'a'}, PDResultInvalidArgument},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TypingDoc d;
    ASSERT_NE(d.doc, nullptr);
    const std::string text = d.Text();
    ASSERT_EQ(text.rfind("Hello world", 0), 0u) << text;
    const PDFontInfo font = d.Font();
    Iter a(d.At(0)), b(d.At(5));
    Command command;
    const int32_t rc =
        r.replace ? PW(PDETextCreateReplaceTextCommand)(d.doc, a.it, b.it, &font, 24, kUnsetColor, r.typed.data(),
                                                       uint32_t(r.typed.size()), &command.cmd)
                  : PW(PDETextCreateInsertTextCommand)(d.doc, a.it, &font, 24, kUnsetColor, r.typed.data(),
                                                      uint32_t(r.typed.size()), &command.cmd);
    EXPECT_EQ(rc, r.expected);
    EXPECT_EQ(command.cmd, nullptr);
    EXPECT_EQ(d.Text(), text);
    uint8_t modified = 1;
    EXPECT_EQ(PD(PDPageIsModified)(d.page, &modified), PDResultOK);
    EXPECT_EQ(modified, 0);
    EXPECT_EQ(d.Saved(std::string("refused-") + r.name + ".pdf"), TypingDoc::Words(Fixture("typing.pdf")));
  }
}

// typing-blocks.pdf: "Hello world" and, far below, "Good night", two blocks.
// A range reaching from the first into the second is deleted or replaced
// as one text; joining the blocks keeps the words apart and each line on
// its line; each is undone whole.
// The words pdftotext reads on the first page with their boxes (left, top,
// right, bottom from the page's top).
struct WordBox {
  std::string text;
  double left, top, right, bottom;
};
std::vector<WordBox> WordBoxes(const std::filesystem::path& path) {
  const std::string xml = RunTool({"pdftotext", "-f", "1", "-l", "1", "-bbox", path.string(), "-"}).out;
  std::vector<WordBox> words;
  for (size_t at = xml.find("<word "); at != std::string::npos; at = xml.find("<word ", at + 1)) {
    auto number = [&](const char* name) {
      const size_t k = xml.find(std::string(name) + "=\"", at);
      return k == std::string::npos ? 0.0 : std::stod(xml.substr(k + std::strlen(name) + 2));
    };
    const size_t open = xml.find('>', at), close = xml.find("</word>", at);
    if (open == std::string::npos || close == std::string::npos) break;
    words.push_back({xml.substr(open + 1, close - open - 1), number("xMin"), number("yMin"), number("xMax"),
                     number("yMax")});
  }
  return words;
}

// A column of vertical text "ABC" in an embedded subset of Liberation Sans
// under the name given (with a subset tag).
std::filesystem::path VerticalSubset(const std::string& name) {
  const std::string ttf = ReadBytes(std::filesystem::path(kTestFonts) / "LiberationSans-Regular.ttf");
  EXPECT_FALSE(ttf.empty());
  const std::string toUnicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def 1 begincodespacerange "
      "<0000> <FFFF> endcodespacerange 3 beginbfchar <0024> <0041> <0025> <0042> <0026> <0043> endbfchar endcmap "
      "CMapName currentdict /CMap defineresource pop end end";
  return WriteObjects(
      ("vertical-subset-" + name + ".pdf").c_str(),
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F2 5 0 R >> "
       ">> >>",
       Stream("", "BT /F2 12 Tf 150 250 Td <002400250026> Tj ET"),
       "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+" + name + " /Encoding /Identity-V /DescendantFonts "
       "[6 0 R] /ToUnicode 9 0 R >>",
       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+" + name + " /CIDSystemInfo << /Registry (Adobe) "
       "/Ordering (Identity) /Supplement 0 >> /CIDToGIDMap /Identity /DW 1000 /FontDescriptor 7 0 R >>",
       "<< /Type /FontDescriptor /FontName /ABCDEF+" + name + " /Flags 32 /FontBBox [-203 -303 1050 910] "
       "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 688 /StemV 80 /FontFile2 8 0 R >>",
       Stream("/Length1 " + std::to_string(ttf.size()), ttf), Stream("", toUnicode)});
}

// A column of vertical text in an embedded subset of a face not installed:
// letters it lacks are typed in a stand-in that writes horizontally, turned
// onto the column and centred on it, the column's characters after them
// moved down by their length. (They were laid out as if the column ran
// across the page, and saved far off it, while the edit answered that it
// had typed them.)
TEST(TextCommands, LettersAStandInTypesIntoAVerticalColumnRunDownItInsideThePage) {
  const auto file = VerticalSubset("NotInstalledSans");
  constexpr double kPage = 300;
  // The column's middle: vertical glyphs are centred on their origin's x.
  constexpr double kColumnMiddle = 150;
  constexpr double kNear = 1.0;
  struct Case {
    int at;
    const char* before;  // the column's word above the typed one, if any
    const char* after;   // and below it
  } cases[] = {{0, nullptr, "ABC"}, {1, "A", "BC"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    const auto typed = WorkDir() / ("vertical-typed-" + std::to_string(c.at) + ".pdf");
    const ToolRun run =
        RunTool({ZUVI_DUMP, "edit", file.string(), typed.string(), "type", "0", std::to_string(c.at), "Qzx"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(RunTool({"qpdf", "--check", typed.string()}).status, 0);
    const std::vector<WordBox> words = WordBoxes(typed);
    auto find = [&](const char* text) {
      for (const WordBox& w : words)
        if (w.text == text) return w;
      ADD_FAILURE() << "no word " << text << " in " << TypingDoc::Words(typed);
      return WordBox{};
    };
    const WordBox word = find("Qzx");
    EXPECT_GE(word.left, 0);
    EXPECT_LE(word.right, kPage);
    EXPECT_NEAR((word.left + word.right) / 2, kColumnMiddle, kNear);
    // Down the column: taller than wide.
    EXPECT_GT(word.bottom - word.top, word.right - word.left);
    // pdftotext sets a column's boxes one em above its glyphs (and half an
    // em to the right), the turned word's where its glyphs are.
    constexpr double kEm = 12;
    if (c.before) {
      EXPECT_LE(find(c.before).bottom + kEm, word.top + kNear);
    }
    EXPECT_GE(find(c.after).top + kEm, word.bottom - kNear);
  }
}

// The same column in a subset of the installed face: the typed letters are
// added to the subset and run down the column in it, one word with the
// column's letters after them.
TEST(TextCommands, LettersAddedToAVerticalSubsetRunDownTheColumn) {
  const auto file = VerticalSubset("LiberationSans");
  const auto typed = WorkDir() / "vertical-grown.pdf";
  const ToolRun run = RunTool({ZUVI_DUMP, "edit", file.string(), typed.string(), "type", "0", "0", "Qzx"});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(RunTool({"qpdf", "--check", typed.string()}).status, 0);
  // pdffonts: a heading, a rule and the one font.
  constexpr long kOneFontLines = 3;
  // pdftotext sets a column's boxes half an em right of its glyphs.
  constexpr double kColumnMiddle = 150;
  constexpr double kHalfEm = 6;
  constexpr double kNear = 1.0;
  const ToolRun fonts = RunTool({"pdffonts", typed.string()});
  EXPECT_EQ(std::count(fonts.out.begin(), fonts.out.end(), '\n'), kOneFontLines) << fonts.out;
  bool found = false;
  for (const WordBox& w : WordBoxes(typed)) {
    if (w.text != "QzxABC") continue;
    found = true;
    EXPECT_NEAR((w.left + w.right) / 2, kColumnMiddle + kHalfEm, kNear);
    EXPECT_GT(w.bottom - w.top, w.right - w.left);
  }
  EXPECT_TRUE(found) << TypingDoc::Words(typed);
}

TEST(TextCommands, ARangeOverTwoBlocksAndJoinedBlocksAreUndoneWhole) {
  const std::wstring my = L"my ";
  struct Case {
    const char* name;
    std::function<int32_t(TypingDoc&, _PDETextCommandRec**)> make;
    const char* expected;  // the page's words once saved
    int blocks;            // the page's blocks after the command
    const char* lines;     // the page's lines once saved, as pdftotext gives them
  };

  // "Hello world" and its block's end, then "Good night": 'n' of "night" is
  // the 17th character.
  constexpr int kNight = 17;
  const std::vector<Case> cases = {
      {"delete-over-two-blocks", [](TypingDoc& d, _PDETextCommandRec** c) {
         Iter a(d.At(6)), b(d.At(kNight));
         return PW(PDETextCreateDeleteRangeCommand)(d.doc, a.it, b.it, c);
       }, "Hello night", 1, "Hello night\n"},
      {"replace-over-two-blocks", [&](TypingDoc& d, _PDETextCommandRec** c) {
         Iter a(d.At(6)), b(d.At(kNight));
         const PDFontInfo font = d.Font();
         return PW(PDETextCreateReplaceTextCommand)(d.doc, a.it, b.it, &font, 24, kUnsetColor, my.data(), 3, c);
       }, "Hello my night", 1, "Hello my night\n"},
      {"join-blocks", [](TypingDoc& d, _PDETextCommandRec** c) {
         Iter a(d.At(2)), b(d.At(kNight));
         return PW(PDETextCreateMergeTextBlocksCommand)(d.doc, a.it, b.it, c);
       }, "Hello world Good night", 1, "Hello world\nGood night\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypingDoc d("typing-blocks.pdf");
    ASSERT_NE(d.doc, nullptr);
    int32_t blocks = 0;
    ASSERT_EQ(PR(PDPageGetNumTextBlocks)(d.page, &blocks), PDResultOK);
    ASSERT_EQ(blocks, 2);
    const std::string original = d.Text();
    {
      Iter n(d.At(kNight));
      int32_t ch = 0;
      ASSERT_EQ(PR(PDECharIteratorDereference)(n.it, &ch), PDResultOK);
      ASSERT_EQ(ch, 'n') << original;
    }
    Command command;
    ASSERT_EQ(c.make(d, &command.cmd), PDResultOK);
    ASSERT_EQ(PR(PDPageGetNumTextBlocks)(d.page, &blocks), PDResultOK);
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(d.Saved(std::string(c.name) + "-done.pdf"), c.expected);
    EXPECT_EQ(TypingDoc::Lines(WorkDir() / (std::string(c.name) + "-done.pdf")), c.lines);
    ASSERT_EQ(PW(PDETextCommandUndo)(command.cmd), PDResultOK);
    ASSERT_EQ(PR(PDPageGetNumTextBlocks)(d.page, &blocks), PDResultOK);
    EXPECT_EQ(blocks, 2);
    EXPECT_EQ(d.Text(), original);
    EXPECT_EQ(d.Saved(std::string(c.name) + "-undone.pdf"), "Hello world Good night");
    ASSERT_EQ(PW(PDETextCommandDo)(command.cmd), PDResultOK);
    EXPECT_EQ(d.Saved(std::string(c.name) + "-redone.pdf"), c.expected);
  }
  // Within one block there is nothing to join.
  TypingDoc d("typing-blocks.pdf");
  ASSERT_NE(d.doc, nullptr);
  Iter a(d.At(1)), b(d.At(4));
  Command none;
  const int32_t r = PW(PDETextCreateMergeTextBlocksCommand)(d.doc, a.it, b.it, &none.cmd);
  int32_t blocks = 0;
  ASSERT_EQ(PR(PDPageGetNumTextBlocks)(d.page, &blocks), PDResultOK);
  EXPECT_EQ(blocks, 2) << r;
}

// Ranges given end first, a range from one page into the next, and pages
// deleted or moved between a command and its undo: each call answers,
// nothing is read outside the model, an undo never edits a page the command
// did not, and what it undoes comes back whole.
TEST(TextCommands, BackwardRangesRangesOverPagesAndPagesGoneUnderACommand) {
  const std::wstring there = L"there";
  struct Backward {
    const char* name;
    std::function<int32_t(TypingDoc&, _PDECharIteratorRec*, _PDECharIteratorRec*, _PDETextCommandRec**)> make;
    const char* expected;
  };
  const std::vector<Backward> backward = {
      {"replace",
       [&](TypingDoc& d, _PDECharIteratorRec* end, _PDECharIteratorRec* start, _PDETextCommandRec** c) {
         const PDFontInfo font = d.Font();
         return PW(PDETextCreateReplaceTextCommand)(d.doc, end, start, &font, 24, kUnsetColor, there.data(), 5, c);
       },
       "Hello there"},
      {"delete", [](TypingDoc& d, _PDECharIteratorRec* end, _PDECharIteratorRec* start,
                    _PDETextCommandRec** c) { return PW(PDETextCreateDeleteRangeCommand)(d.doc, end, start, c); },
       "Hello"},
      {"size", [](TypingDoc& d, _PDECharIteratorRec* end, _PDECharIteratorRec* start,
                  _PDETextCommandRec** c) { return PW(PDETextCreateChangeFontSizeCommand)(d.doc, end, start, 30, c); },
       "Hello world"},
      {"colour",
       [](TypingDoc& d, _PDECharIteratorRec* end, _PDECharIteratorRec* start, _PDETextCommandRec** c) {
         return PW(PDETextCreateChangeFontColorCommand)(d.doc, end, start, 0xFF0000u, c);
       },
       "Hello world"},
      {"style",
       [](TypingDoc& d, _PDECharIteratorRec* end, _PDECharIteratorRec* start, _PDETextCommandRec** c) {
         return PW(PDETextCreateChangeFontStyleCommand)(d.doc, end, start, 1, c);
       },
       "Hello world"},
  };
  for (const Backward& c : backward) {
    SCOPED_TRACE(std::string("backward ") + c.name);
    TypingDoc d;
    ASSERT_NE(d.doc, nullptr);
    Iter start(d.At(6)), end(d.At(11));
    Command command;
    ASSERT_EQ(c.make(d, end.it, start.it, &command.cmd), PDResultOK);
    std::string text = d.Text();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(d.Saved(std::string("backward-") + c.name + ".pdf"), c.expected);
    ASSERT_EQ(PW(PDETextCommandUndo)(command.cmd), PDResultOK);
    EXPECT_EQ(d.Text(), "Hello world");
  }

  // The second page's text, as the iterators walk it.
  auto second = [](TypingDoc& d) {
    _PDPageRec* page = nullptr;
    EXPECT_EQ(PD(PDDocAcquirePage)(d.doc, 1, &page), PDResultOK);
    Iter i, end;
    EXPECT_EQ(PR(PDECharIteratorAtBeginPage)(page, &i.it), PDResultOK);
    EXPECT_EQ(PR(PDECharIteratorAtEndPage)(page, &end.it), PDResultOK);
    PD(PDPageRelease)(page);
    std::string s;
    for (int guard = 0; guard < 1000; ++guard) {
      uint8_t equal = 0;
      PR(PDECharIteratorEqual)(i.it, end.it, &equal);
      int32_t ch = 0;
      if (equal || PR(PDECharIteratorDereference)(i.it, &ch) != PDResultOK) break;
      s += ch < 128 ? char(ch) : '?';
      if (PR(PDECharIteratorIncrement)(i.it) != PDResultOK) break;
    }
    return s;
  };
  {
    SCOPED_TRACE("a range from the first page into the second");
    TypingDoc d;
    ASSERT_NE(d.doc, nullptr);
    const std::string before = second(d);
    ASSERT_EQ(before, "second page");
    Iter from(d.At(6)), to(d.At(int(std::string("Hello world ").size()) + 7));
    int32_t page = -1;
    ASSERT_EQ(PR(PDECharIteratorGetPageIndex)(to.it, &page), PDResultOK);
    ASSERT_EQ(page, 1);
    Command command;
    ASSERT_EQ(PW(PDETextCreateDeleteRangeCommand)(d.doc, to.it, from.it, &command.cmd), PDResultOK);
    const auto saved = WorkDir() / "over-two-pages.pdf";
    ASSERT_EQ(Save(d.doc, saved), PDResultOK);
    EXPECT_EQ(RunTool({"qpdf", "--check", saved.string()}).status, 0);
    ASSERT_EQ(PW(PDETextCommandUndo)(command.cmd), PDResultOK);
    EXPECT_EQ(d.Text(), "Hello world");
    EXPECT_EQ(second(d), before);
  }
  // A page deleted or moved after the command (and a save, which leaves no
  // page marked changed): parts of an edit find their page by its index, so
  // the undo answers that its page is gone or has moved, and the page now at
  // the command's index keeps its text, unmarked.
  struct Gone {
    const char* name;
    std::function<int32_t(_PDDocRec*)> edit;
    int32_t undone;
    const char* secondSaved;  // the saved file's second page; null when there is none
  };
  const std::vector<Gone> gone = {
      {"edited page deleted",
       [](_PDDocRec* doc) {
         uint32_t index = 0;
         _PDPageRange range{&index, 1};
         return PD(PDDocDeletePages)(doc, &range, nullptr, nullptr);
       },
       PDResultMissingObject, nullptr},
      {"edited page moved behind the other",
       [](_PDDocRec* doc) {
         uint32_t index = 0;
         _PDPageRange range{&index, 1};
         return PD(PDDocMovePages)(doc, 1, &range, nullptr, nullptr);
       },
       PDResultFailed, "ZHello world"},
  };
  for (const Gone& g : gone) {
    SCOPED_TRACE(g.name);
    TypingDoc d;
    ASSERT_NE(d.doc, nullptr);
    const PDFontInfo font = d.Font();
    Command command;
    {
      Iter at(d.At(0));
      ASSERT_EQ(PW(PDETextCreateInsertCharCommand)(d.doc, at.it, &font, 24, kUnsetColor, uint32_t('Z'), &command.cmd),
                PDResultOK);
    }
    ASSERT_EQ(d.Saved(std::string(g.name) + "-typed.pdf"), "ZHello world");
    PD(PDPageRelease)(d.page);
    d.page = nullptr;
    ASSERT_EQ(g.edit(d.doc), PDResultOK);
    ASSERT_EQ(PD(PDDocAcquirePage)(d.doc, 0, &d.page), PDResultOK);
    ASSERT_EQ(d.Text(), "second page");
    EXPECT_EQ(PW(PDETextCommandUndo)(command.cmd), g.undone);
    EXPECT_EQ(d.Text(), "second page");
    uint8_t modified = 1;
    EXPECT_EQ(PD(PDPageIsModified)(d.page, &modified), PDResultOK);
    EXPECT_EQ(modified, 0);
    const auto saved = WorkDir() / (std::string(g.name) + "-undone.pdf");
    ASSERT_EQ(Save(d.doc, saved), PDResultOK);
    EXPECT_EQ(TypingDoc::Words(saved), "second page");
    if (g.secondSaved) {
      EXPECT_EQ(TypingDoc::Words(saved, 2), g.secondSaved);
    }
  }
}

// A family change: Liberation Mono shows "Hello" itself (0), but not the
// dotless j, for which an installed default stands in (0x2000D); the text
// keeps its characters and the new family shows in the saved file.
TEST(TextCommands, AFamilyChangeSaysWhenADefaultFontStoodIn) {
  uint32_t mono = SL::kNoAtom;
  ASSERT_EQ(SLGetAtomFromString("Liberation Mono", &mono), 0);
  {
    TypingDoc d;
    ASSERT_NE(d.doc, nullptr);
    Iter a(d.At(0)), b(d.At(5));
    Command change;
    ASSERT_EQ(PW(PDETextCreateChangeFontCommand)(d.doc, a.it, b.it, mono, kTrueTypeFamily, &change.cmd), PDResultOK);
    EXPECT_EQ(d.Text(), "Hello world");
    const PDFontInfo info = d.Font();
    const char* family = nullptr;
    ASSERT_EQ(SLGetStringFromAtom(info.familyAtom, &family), 0);
    EXPECT_STREQ(family, "Liberation Mono");
    const auto path = WorkDir() / "family.pdf";
    ASSERT_EQ(Save(d.doc, path), PDResultOK);
    EXPECT_EQ(RunTool({"qpdf", "--check", path.string()}).status, 0);
    EXPECT_NE(RunTool({"pdffonts", path.string()}).out.find("LiberationMono"), std::string::npos);
    ASSERT_EQ(PW(PDETextCommandUndo)(change.cmd), PDResultOK);
    const char* back = nullptr;
    ASSERT_EQ(SLGetStringFromAtom(d.Font().familyAtom, &back), 0);
    EXPECT_STRNE(back, "Liberation Mono");
  }
  TypingDoc d;
  ASSERT_NE(d.doc, nullptr);
  const PDFontInfo font = d.Font();
  Iter at(d.At(6));
  const std::wstring dotless = {wchar_t(0x237), L'a'};
  Command typed;
  const int32_t t = PW(PDETextCreateInsertTextCommand)(d.doc, at.it, &font, 24, kUnsetColor, dotless.data(), 2,
                                                       &typed.cmd);
  ASSERT_TRUE(t == PDResultOK || t == PDResultFontSubstituted) << t;
  Iter a(d.At(6)), b(d.At(8));
  Command change;
  EXPECT_EQ(PW(PDETextCreateChangeFontCommand)(d.doc, a.it, b.it, mono, kTrueTypeFamily, &change.cmd), PDResultFontSubstituted);
  EXPECT_EQ(d.Text(), "Hello ?aworld");
  EXPECT_EQ(d.Saved("family-stood-in.pdf"), "Hello \xC8\xB7" "aworld");
}

// The words, sorted: a rewritten page may come in another reading order
// in pdftotext (tables, columns), with the same words.
std::vector<std::string> Bag(const std::string& words) {
  std::vector<std::string> bag;
  std::string word;
  for (char c : words + ' ') {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      bag.push_back(word);
      word.clear();
    }
  }
  std::sort(bag.begin(), bag.end());
  return bag;
}

// Real files: typed text at the first character of the first page and a
// deleted range each save clean and read back where they were made (the
// page's first word); undone, the saved page has the words of the file.
TEST(TextCommands, EditsOnPublicFilesSaveCleanAndReadBack) {
  const std::wstring typed = L"Zq";
  for (const char* name : {"py-pdf/002-trivial-libre-office-writer_002-trivial-libre-office-writer.pdf",
                           "py-pdf/011-google-doc-document_google-doc-document.pdf",
                           "pdfium/latin_extended.pdf"}) {
    SCOPED_TRACE(name);
    _PDDocRec* doc = Open(std::filesystem::path(ORLO_CORPUS_DIR) / name);
    ASSERT_NE(doc, nullptr);
    TypingDoc d("typing.pdf");
    // The file's own document in place of the fixture's.
    d.Close();
    d.doc = doc;
    ASSERT_EQ(PD(PDDocAcquirePage)(doc, 0, &d.page), PDResultOK);
    const std::string plain = d.Saved("plain.pdf");
    ASSERT_FALSE(plain.empty());
    const std::string first = plain.substr(0, plain.find(' '));

    const PDFontInfo font = d.Font();
    Iter at(d.At(0));
    Command insert;
    const int32_t r = PW(PDETextCreateInsertTextCommand)(doc, at.it, &font, 0, kUnsetColor, typed.data(), 2,
                                                         &insert.cmd);
    ASSERT_TRUE(r == PDResultOK || r == PDResultFontSubstituted) << r;
    std::string edited = d.Saved("typed.pdf");
    ASSERT_EQ(edited.find("Zq" + first), 0u) << edited;
    EXPECT_EQ(Bag(edited.erase(0, 2)), Bag(plain));
    ASSERT_EQ(PW(PDETextCommandUndo)(insert.cmd), PDResultOK);
    EXPECT_EQ(Bag(d.Saved("undone.pdf")), Bag(plain));

    // The first word's first two characters deleted.
    Iter a(d.At(0)), b(d.At(2));
    Command remove;
    ASSERT_EQ(PW(PDETextCreateDeleteRangeCommand)(doc, a.it, b.it, &remove.cmd), PDResultOK);
    const std::string deleted = d.Saved("deleted.pdf");
    // Two characters of UTF-8 text: their lead bytes counted.
    size_t cut = 0;
    for (int chars = 0; cut < plain.size() && chars <= 2; ++cut)
      if ((static_cast<unsigned char>(plain[cut]) & 0xC0) != 0x80 && ++chars > 2) break;
    EXPECT_EQ(Bag(deleted), Bag(plain.substr(cut)));
    ASSERT_EQ(PW(PDETextCommandUndo)(remove.cmd), PDResultOK);
    EXPECT_EQ(Bag(d.Saved("deleted-undone.pdf")), Bag(plain));
  }
}

// Each page's fonts as a reader finds them: every font's dictionary with
// what it reaches (descendant, descriptor, encoding, ToUnicode and program
// streams by their decoded bytes, however compressed), the page's resource
// names left out, in one line a font.
std::string FontsReached(const std::filesystem::path& path) {
  const std::string script =
      "import sys, pikepdf\n"
      "layout = ('/Length', '/Filter', '/DecodeParms')\n"
      "def canon(o):\n"
      "    if isinstance(o, pikepdf.Stream):\n"
      "        kept = [(str(k), canon(v)) for k, v in o.stream_dict.items() if k not in layout]\n"
      "        return ('stream', sorted(kept), o.read_bytes().hex())\n"
      "    if isinstance(o, pikepdf.Dictionary):\n"
      "        return sorted((str(k), canon(v)) for k, v in o.items())\n"
      "    if isinstance(o, pikepdf.Array):\n"
      "        return [canon(v) for v in o]\n"
      "    return repr(o)\n"
      "pdf = pikepdf.open(sys.argv[1])\n"
      "for n, page in enumerate(pdf.pages):\n"
      "    fonts = page.Resources.get('/Font', pikepdf.Dictionary())\n"
      "    for line in sorted(repr(canon(f)) for _, f in fonts.items()):\n"
      "        print(n, line)\n";
  const ToolRun run = RunTool({"/usr/bin/python3", "-c", script, path.string()});
  EXPECT_EQ(run.status, 0) << run.out;
  return run.out;
}

// Through the model's own commands, letters a font embedded whole draws
// but gives no code (fixtures of encoding_fixtures.py): typed in that font,
// undone, done again and undone again, each state saved and read back.
// Done, the page's own font draws and reads them; undone, the font is the
// file's own again, its dictionary, encoding, widths and ToUnicode map as
// read (a composite font without a map has none again, so pdftotext reads
// its page as it read the original).
TEST(TextCommands, LettersAWholeFontLacksACodeForAreTypedInItAndUndoneWithTheirCodes) {
  const auto dir = WorkDir() / "encodings-commands";
  const auto maker = std::filesystem::path(ORLO_SOURCE_DIR) / "ZUVI/src/docmodel/hft/tests/encoding_fixtures.py";
  ASSERT_EQ(RunTool({"/usr/bin/python3", maker.string(), dir.string()}).status, 0);
  struct Row {
    const char* file;
    int at;
    std::wstring typed;
    const char* done;
  } rows[] = {
      // New codes in /Differences and the widths.
      {"truetype-standard", 6, L"\u00e9\u0142", "Hello \u00e9\u0142world from here"},
      {"type1-builtin-standard", 0, L"\u00fc", "\u00fcHello world from here"},
      // A code the encoding has, added to the map, and a new one.
      {"truetype-tounicode", 0, L"z\u00e9", "z\u00e9Hello world from here"},
      {"cid-tounicode", 5, L"z", "Helloz world from here"},
      // A map made whole for a font that had none.
      {"cid-no-tounicode", 0, L"zq", "zqHello world from here"},
      // Widths the saves before an undo wrote for the typed glyphs, which
      // the font's /W left out, go with it.
      {"cid-line-widths", 0, L"zq", "zqHello world from here"},
      {"truetype-line-widths", 0, L"z", "zHello world from here"},
      {"cid-cjk", 0, L"\u4e2d",
       "\u4e2d\u65e5\u672c\u8a9e\u6587 \u5b57\u65e5\u672c\u8a9e \u6587\u5b57\u65e5 \u672c\u8a9e\u6587\u5b57"},
  };
  // The names pdffonts lists (its encoding and ToUnicode columns change).
  const auto fontNames = [](const std::filesystem::path& path) {
    std::istringstream lines(RunTool({"pdffonts", path.string()}).out);
    std::string line, names;
    for (int n = 0; std::getline(lines, line); ++n)
      if (n >= 2) names += line.substr(0, line.find(' ')) + '\n';
    return names;
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    const auto source = dir / (std::string(r.file) + ".pdf");
    const std::string fonts = fontNames(source), original = TypingDoc::Words(source);
    const std::string reached = FontsReached(source);
    ASSERT_FALSE(reached.empty());
    TypingDoc d(source);
    ASSERT_NE(d.doc, nullptr);
    float size = 0;
    const PDFontInfo font = d.Font(&size);
    Command command;
    {
      Iter at(d.At(r.at));
      ASSERT_EQ(PW(PDETextCreateInsertTextCommand)(d.doc, at.it, &font, size, kUnsetColor, r.typed.data(),
                                                   uint32_t(r.typed.size()), &command.cmd),
                PDResultOK);
    }
    const std::string name = std::string("encodings-") + r.file;
    EXPECT_EQ(d.Saved(name + "-done.pdf"), r.done);
    // No font came in: the letters are in the page's own, which grew.
    EXPECT_EQ(fontNames(WorkDir() / (name + "-done.pdf")), fonts);
    EXPECT_NE(FontsReached(WorkDir() / (name + "-done.pdf")), reached);
    ASSERT_EQ(PW(PDETextCommandUndo)(command.cmd), PDResultOK);
    EXPECT_EQ(d.Saved(name + "-undone.pdf"), original);
    EXPECT_EQ(FontsReached(WorkDir() / (name + "-undone.pdf")), reached);
    ASSERT_EQ(PW(PDETextCommandDo)(command.cmd), PDResultOK);
    EXPECT_EQ(d.Saved(name + "-again.pdf"), r.done);
    EXPECT_EQ(FontsReached(WorkDir() / (name + "-again.pdf")), FontsReached(WorkDir() / (name + "-done.pdf")));
    ASSERT_EQ(PW(PDETextCommandUndo)(command.cmd), PDResultOK);
    EXPECT_EQ(d.Saved(name + "-undone-again.pdf"), original);
    EXPECT_EQ(FontsReached(WorkDir() / (name + "-undone-again.pdf")), reached);
  }
  // A single character typed, as a key press types it, is undone with its
  // code too.
  const auto source = dir / "cid-no-tounicode.pdf";
  TypingDoc d(source);
  ASSERT_NE(d.doc, nullptr);
  float size = 0;
  const PDFontInfo font = d.Font(&size);
  Command typed;
  {
    Iter at(d.At(0));
    ASSERT_EQ(PW(PDETextCreateInsertCharCommand)(d.doc, at.it, &font, size, kUnsetColor, uint32_t('z'), &typed.cmd),
              PDResultOK);
  }
  EXPECT_EQ(d.Saved("encodings-key-done.pdf"), "zHello world from here");
  ASSERT_EQ(PW(PDETextCommandUndo)(typed.cmd), PDResultOK);
  EXPECT_EQ(d.Saved("encodings-key-undone.pdf"), TypingDoc::Words(source));
  EXPECT_EQ(FontsReached(WorkDir() / "encodings-key-undone.pdf"), FontsReached(source));
}

// A text refused after a letter that took a new code (a character no
// font shows follows it): the font goes back as read with the text, so a
// later save writes neither the code nor the map entry.
TEST(TextCommands, ATextRefusedAfterALetterGivenACodeLeavesTheFontAsRead) {
  const auto dir = WorkDir() / "encodings-refused";
  const auto maker = std::filesystem::path(ORLO_SOURCE_DIR) / "ZUVI/src/docmodel/hft/tests/encoding_fixtures.py";
  ASSERT_EQ(RunTool({"/usr/bin/python3", maker.string(), dir.string()}).status, 0);
  for (const char* file : {"type1-builtin-standard", "cid-no-tounicode"}) {
    SCOPED_TRACE(file);
    const auto source = dir / (std::string(file) + ".pdf");
    const std::string original = TypingDoc::Words(source), reached = FontsReached(source);
    TypingDoc d(source);
    ASSERT_NE(d.doc, nullptr);
    float size = 0;
    const PDFontInfo font = d.Font(&size);
    // u-dieresis takes a code; the Adlam letter no font has.
    const std::wstring typed = {L'\u00fc', wchar_t(0x1E900)};
    Command command;
    {
      Iter at(d.At(0));
      EXPECT_EQ(PW(PDETextCreateInsertTextCommand)(d.doc, at.it, &font, size, kUnsetColor, typed.data(),
                                                   uint32_t(typed.size()), &command.cmd),
                PDResultFontMissing);
    }
    EXPECT_EQ(command.cmd, nullptr);
    const std::string name = std::string("refused-") + file + ".pdf";
    EXPECT_EQ(d.Saved(name), original);
    EXPECT_EQ(FontsReached(WorkDir() / name), reached);
  }
}

// The numbers of the objects the file holds that nothing reaches from its
// trailer (its cross-reference and object streams aside), one a line; with
// a source, those the source did not hold (an update keeps the source's
// bytes, the objects it replaced among them).
std::string Unreached(const std::filesystem::path& path, const std::filesystem::path& source = {}) {
  const std::string script =
      "import sys, pikepdf\n"
      "pdf = pikepdf.open(sys.argv[1])\n"
      "seen = set()\n"
      "def walk(o):\n"
      "    if not isinstance(o, pikepdf.Object): return\n"
      "    if o.is_indirect:\n"
      "        if o.objgen in seen: return\n"
      "        seen.add(o.objgen)\n"
      "    if isinstance(o, pikepdf.Stream): o = o.stream_dict\n"
      "    if isinstance(o, pikepdf.Dictionary):\n"
      "        for _, v in o.items(): walk(v)\n"
      "    elif isinstance(o, pikepdf.Array):\n"
      "        for v in o: walk(v)\n"
      "walk(pdf.trailer)\n"
      "source = pikepdf.open(sys.argv[2]) if len(sys.argv) > 2 else None\n"
      "had = {o.objgen for o in source.objects} if source else set()\n"
      "for o in pdf.objects:\n"
      "    if o.objgen == (0, 0) or o.objgen in seen or o.objgen in had: continue\n"
      "    if o._type_code == pikepdf.ObjectType.null: continue\n"
      "    if isinstance(o, pikepdf.Stream) and str(o.stream_dict.get('/Type')) in ('/XRef', '/ObjStm'): continue\n"
      "    print(o.objgen[0])\n";
  std::vector<std::string> args{"/usr/bin/python3", "-c", script, path.string()};
  if (!source.empty()) args.push_back(source.string());
  const ToolRun run = RunTool(args);
  EXPECT_EQ(run.status, 0) << run.out;
  return run.out;
}

// A document's TrueType subset grown for typed letters (a program, its
// descriptor and maps written into the file), the growth then undone or
// refused: the saves after it write the fonts the input had and no object
// nothing reaches, in full and as an update, a save in between or not.
TEST(TextCommands, ASaveAfterAGrowthUndoneOrRefusedWritesOnlyWhatThePageReaches) {
  const auto dir = WorkDir() / "growth-objects";
  std::filesystem::create_directories(dir);
  const auto source = dir / "subset.pdf";
  const std::string here = std::string(ORLO_SOURCE_DIR) + "/ZUVI/src/docmodel/hft/tests";
  ASSERT_EQ(RunTool({"/usr/bin/python3", "-c",
                     "import sys; sys.path.insert(0, sys.argv[1]); import subset_fixtures, orlo_oracle\n"
                     "subset_fixtures.subset_pdf(sys.argv[2], orlo_oracle.TEST_FONTS + '/LiberationSerif-Regular.ttf',"
                     " 'LiberationSerif', ['Hello world'])",
                     here, source.string()})
                .status,
            0);
  const std::string original = TypingDoc::Words(source), reached = FontsReached(source);
  ASSERT_EQ(Unreached(source), "");
  struct Row {
    const char* name;
    std::wstring typed;  // after "Hello"
    int32_t result;
    bool savedBetween;   // the grown page saved before the undo
    uint32_t flags;      // of the save after the undo or refusal
  };
  // e-acute and "W" grow the subset; the Adlam letter no font has.
  const std::wstring grows = L"\u00e9W", refused = {L'\u00e9', L'W', wchar_t(0x1E900)};
  const Row rows[] = {
      {"undone", grows, PDResultOK, false, 0},
      {"undone-after-a-save", grows, PDResultOK, true, 0},
      {"undone-as-an-update", grows, PDResultOK, false, PDSaveIncremental},
      {"refused", refused, PDResultFontMissing, false, 0},
      {"refused-as-an-update", refused, PDResultFontMissing, false, PDSaveIncremental},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TypingDoc d(source);
    ASSERT_NE(d.doc, nullptr);
    float size = 0;
    const PDFontInfo font = d.Font(&size);
    Command command;
    {
      Iter at(d.At(5));
      ASSERT_EQ(PW(PDETextCreateInsertTextCommand)(d.doc, at.it, &font, size, kUnsetColor, r.typed.data(),
                                                   uint32_t(r.typed.size()), &command.cmd),
                r.result);
    }
    const std::string name = std::string("growth-objects-") + r.name;
    if (r.result == PDResultOK) {
      if (r.savedBetween) {
        EXPECT_EQ(d.Saved(name + "-done.pdf"), "Hello\u00e9W world");
        // The subset grew in place: one font, its program changed.
        EXPECT_NE(FontsReached(WorkDir() / (name + "-done.pdf")), reached);
        EXPECT_EQ(Unreached(WorkDir() / (name + "-done.pdf")), "");
      }
      ASSERT_EQ(PW(PDETextCommandUndo)(command.cmd), PDResultOK);
    } else {
      EXPECT_EQ(command.cmd, nullptr);
    }
    const auto after = WorkDir() / (name + "-after.pdf");
    ASSERT_EQ(Save(d.doc, after, r.flags), PDResultOK);
    EXPECT_EQ(RunTool({"qpdf", "--check", after.string()}).status, 0);
    EXPECT_EQ(TypingDoc::Words(after), original);
    EXPECT_EQ(FontsReached(after), reached);
    EXPECT_EQ(Unreached(after, source), "");
  }
}

TEST(TextLayoutFunction, ASurrogatePairIsOneCharacterAndNoBoundMeansNoWrapping) {
  TypingDoc d;
  ASSERT_NE(d.doc, nullptr);
  const PDFontInfo none{SL::kNoAtom, 0, 0};
  const std::wstring text = {L'x', wchar_t(0xD835), wchar_t(0xDC00), L'y', L' ', L'z', 0};
  _PDEElementRec* element = nullptr;
  ASSERT_EQ(PW(PDETextLayout)(d.doc, &none, 12, 0xFF000000u, nullptr, text.data(), &element), PDResultOK);
  int32_t items = 0;
  ASSERT_EQ(PR(PDETextGetNumItems)(element, &items), PDResultOK);
  std::u32string shown;
  for (int32_t i = 0; i < items; ++i) {
    _PDETextItemRec* item = nullptr;
    ASSERT_EQ(PR(PDETextGetItem)(element, i, &item), PDResultOK);
    int32_t n = 0;
    PR(PDETextItemGetUnicodeText)(item, nullptr, 0, &n);
    std::vector<uint32_t> v(size_t(n) + 1);
    PR(PDETextItemGetUnicodeText)(item, v.data(), uint32_t(n), &n);
    shown.append(v.begin(), v.begin() + n);
    PR(PDETextItemRelease)(item);
  }
  // One symbol for the pair (no test font shows it), none for its halves.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0], U'x');
  EXPECT_EQ(shown.substr(2), U"y z");
  PR(PDEElementRelease)(element);
  const std::wstring lone = {L'x', wchar_t(0xDC00), 0};
  EXPECT_EQ(PW(PDETextLayout)(d.doc, &none, 12, 0, nullptr, lone.data(), &element), PDResultInvalidArgument);
  EXPECT_EQ(PW(PDETextLayout)(nullptr, &none, 12, 0, nullptr, text.data(), &element), PDResultInvalidArgument);
}

}  // namespace
