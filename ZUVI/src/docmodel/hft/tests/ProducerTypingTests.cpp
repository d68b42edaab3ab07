// Typing into pages as real producers write them, made at test time with
// reportlab, Ghostscript, cairo (through pdftocairo) and pdfTeX: standard
// fonts left out, TrueType and CFF subsets, Type 1 subsets with built-in
// encodings. Each edit goes through zuvi-dump as a user makes it, at the
// start, inside and at the end of a word, an ASCII and a non-ASCII word; the
// saved page is read back with pdftotext (the exact text), pdffonts (every
// font embedded before still is, and so is each new one) and qpdf --check.
// A producer listed with a reason is known not to give the exact text yet:
// its row must still fail that way, so the list cannot outlive the fault.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DocTableSupport.h"

namespace {

using namespace doctable;
namespace fs = std::filesystem;

// The page every producer writes: two lines of text.
constexpr const char* kFirstLine = "Hello world from here";
constexpr const char* kSecondLine = "Second line";

struct Producer {
  const char* name;
  // Why its text is known not to come back exactly; empty when it must.
  const char* known;
};

const Producer kProducers[] = {
    {"reportlab-standard", ""},
    {"reportlab-truetype-subset", ""},
    {"ghostscript-standard", ""},
    {"ghostscript-cff-subset", ""},
    {"cairo-cff-subset", ""},
    {"pdftex-type1-subset", ""},
    // The raised A and lowered E of the logo, a raised footnote mark and an
    // accent set before the letter it goes over, on the line typed into:
    // they move with the line when it is laid out again.
    {"pdftex-logo", ""},
    {"pdftex-mark-and-accent", ""},
};

std::string Run(const std::vector<std::string>& args) {
  const ToolRun run = RunTool(args);
  EXPECT_EQ(run.status, 0) << args.front() << " failed: " << run.out;
  return run.out;
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The producer's file, made once per process.
fs::path Make(const std::string& name) {
  const fs::path dir = WorkDir() / "producers";
  fs::create_directories(dir);
  const fs::path out = dir / (name + ".pdf");
  if (fs::exists(out)) return out;
  const std::string first = kFirstLine, second = kSecondLine;
  if (name.rfind("reportlab-", 0) == 0) {
    const bool trueType = name == "reportlab-truetype-subset";
    const std::string script =
        "from reportlab.pdfgen import canvas\n"
        "from reportlab.pdfbase import pdfmetrics\n"
        "from reportlab.pdfbase.ttfonts import TTFont\n"
        "import sys\n"
        "face = 'Helvetica'\n" +
        std::string(trueType ? "pdfmetrics.registerFont(TTFont('LS', "
                               "'/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf'))\nface = 'LS'\n"
                             : "") +
        "c = canvas.Canvas(sys.argv[1], pagesize=(400, 300), invariant=1)\n"
        "c.setFont(face, 14)\n"
        "c.drawString(40, 200, '" + first + "')\n"
        "c.drawString(40, 180, '" + second + "')\n"
        "c.save()\n";
    Run({"/usr/bin/python3", "-c", script, out.string()});
  } else if (name.rfind("ghostscript-", 0) == 0 || name == "cairo-cff-subset") {
    const fs::path ps = dir / (name + ".ps");
    WriteText(ps, "%!PS\n<< /PageSize [400 300] >> setpagedevice\n/Times-Roman findfont 14 scalefont setfont\n"
                  "40 200 moveto (" + first + ") show\n40 180 moveto (" + second + ") show\nshowpage\n");
    const bool embed = name != "ghostscript-standard";
    const fs::path made = name == "cairo-cff-subset" ? dir / (name + "-gs.pdf") : out;
    std::vector<std::string> gs{"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite"};
    if (embed) gs.push_back("-dPDFSETTINGS=/prepress");
    gs.push_back("-sOutputFile=" + made.string());
    gs.push_back(ps.string());
    Run(gs);
    if (name == "cairo-cff-subset") Run({"pdftocairo", "-pdf", made.string(), out.string()});
  } else {
    const std::string tail = name == "pdftex-logo"              ? " \\LaTeX"
                             : name == "pdftex-mark-and-accent" ? " B\\\"ottcher\\footnote{Note}"
                                                                : "";
    const fs::path tex = dir / (name + ".tex");
    WriteText(tex, "\\documentclass{article}\\pagestyle{empty}\\begin{document}\\noindent " + first + tail +
                       "\n\n\\noindent " + second + "\n\\end{document}\n");
    Run({"pdflatex", "-interaction=batchmode", "-output-directory=" + dir.string(), tex.string()});
  }
  EXPECT_TRUE(fs::exists(out)) << name;
  return out;
}

// The names of the fonts pdffonts shows embedded, and how many are not.
struct Fonts {
  std::set<std::string> embedded;
  int notEmbedded = 0;
};
Fonts FontsOf(const fs::path& file) {
  std::istringstream lines(Run({"pdffonts", file.string()}));
  std::string line;
  Fonts fonts;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n < 2) continue;  // the heading and its rule
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    // The columns from the end: object number, generation, uni, sub, emb.
    std::vector<std::string> rest;
    for (std::string f; fields >> f;) rest.push_back(f);
    if (rest.size() < 5) continue;
    const bool embedded = rest[rest.size() - 5] == "yes";
    if (embedded) fonts.embedded.insert(name);
    fonts.notEmbedded += embedded ? 0 : 1;
  }
  return fonts;
}

// A word typed at a character position of the page's walk: on these pages,
// where words are one space apart, the same position in pdftotext's words.
struct Edit {
  int at;
  const char* typed;
};

TEST(ProducerTyping, TypedWordsAreSavedWhereTheyWereTypedOnEveryProducersPage) {
  const std::string first = kFirstLine;
  const Edit edits[] = {{0, "Qzx"}, {3, "\u00e9\u00df"}, {5, "Qzx"}};
  for (const Producer& p : kProducers) {
    SCOPED_TRACE(p.name);
    const fs::path source = Make(p.name);
    ASSERT_TRUE(fs::exists(source));
    const std::string before = PageWords(source);
    const Fonts fontsBefore = FontsOf(source);
    const bool known = *p.known != 0;
    ASSERT_EQ(before.rfind(first, 0), 0u) << before;
    int exact = 0;
    for (const Edit& e : edits) {
      SCOPED_TRACE(e.at);
      const fs::path typed = WorkDir() / "producers" / (std::string(p.name) + "-typed-" + std::to_string(e.at) + ".pdf");
      const ToolRun run = RunTool({ZUVI_DUMP, "edit", source.string(), typed.string(), "type", "0",
                                   std::to_string(e.at), e.typed});
      ASSERT_EQ(run.status, 0) << run.out;
      EXPECT_EQ(RunTool({"qpdf", "--check", typed.string()}).status, 0);
      const Fonts fontsAfter = FontsOf(typed);
      for (const std::string& name : fontsBefore.embedded) EXPECT_EQ(fontsAfter.embedded.count(name), 1u) << name;
      // Fonts the edit brought in are embedded; the page's own non-embedded
      // standard fonts stay, those it no longer uses may go.
      EXPECT_LE(fontsAfter.notEmbedded, fontsBefore.notEmbedded);
      const std::string after = PageWords(typed);
      const std::string expected = before.substr(0, size_t(e.at)) + e.typed + before.substr(size_t(e.at));
      if (known) {
        exact += after == expected;
      } else {
        EXPECT_EQ(after, expected);
      }
    }
    if (known) {
      EXPECT_EQ(exact, 0) << "the known fault (" << p.known << ") is gone: take the producer off the list";
    }
  }
}

// Fonts and texts the edit tool may not be able to type, given as a user
// gives them on its command line. A step answering success saves the typed
// text whole (pdftotext reads it where it was typed, qpdf passes the file);
// any other answer is a clear refusal that writes no file at all.
struct BadRow {
  const char* name;
  fs::path file;
  std::vector<std::string> step;  // the edit step after IN and OUT
  int32_t expected;
  const char* after;  // pdftotext's words of the saved page; null when refused
};

// The file zuvi-dump saves, and the result its only step answered.
struct EditRun {
  int32_t result = -1;
  bool saved = false;
};
EditRun Edit(const fs::path& in, const fs::path& out, const std::vector<std::string>& step) {
  std::vector<std::string> args{ZUVI_DUMP, "edit", in.string(), out.string()};
  args.insert(args.end(), step.begin(), step.end());
  fs::remove(out);
  const ToolRun run = RunTool(args);
  EditRun r;
  const auto j = nlohmann::json::parse(run.out, nullptr, false);
  if (j.is_object() && j.contains("steps") && j["steps"].size() == 1) r.result = j["steps"][0]["result"].get<int32_t>();
  r.saved = fs::exists(out);
  // A refused step fails the tool; a saved one does not.
  EXPECT_EQ(run.status == 0, r.saved) << run.out;
  return r;
}

TEST(ProducerTyping, BadFontsAndTextsAreTypedWholeOrRefusedWithNothingSaved) {
  const auto onePage = [](const char* name, const std::string& content, std::vector<std::string> more,
                          const std::string& pageExtra = "", const std::string& media = "0 0 300 200") {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [" + media +
            "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>" + pageExtra + " >>",
        Stream("", content)};
    objects.insert(objects.end(), more.begin(), more.end());
    return WriteObjects(name, objects);
  };
  const std::string hello = "BT /F1 24 Tf 20 100 Td (Hello) Tj ET";
  const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding";
  const auto plain = onePage("bad-plain.pdf", hello, {helvetica + " >>"});
  // A TrueType subset whose program is not a font at all.
  const auto broken = onePage(
      "bad-program.pdf", hello,
      {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Broken /FirstChar 72 /LastChar 111 "
       "/Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
       "<< /Type /FontDescriptor /FontName /ABCDEF+Broken /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
       "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
       Stream("", std::string(64, '\x7f') + "not a font program")});
  // A Type 3 font drawing "a" and "b" as boxes.
  const auto type3 = onePage(
      "bad-type3.pdf", "BT /F1 24 Tf 20 100 Td (ab) Tj ET",
      {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
       "/CharProcs << /a 6 0 R /b 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
       "/FirstChar 97 /LastChar 98 /Widths [600 600] /Resources << >> >>",
       Stream("", "600 0 0 0 500 700 d1 0 0 500 700 re f")});
  // Codes A, B and C all read as "A".
  const auto manyToOne = onePage(
      "bad-many-to-one.pdf", "BT /F1 24 Tf 20 100 Td (ABC) Tj ET",
      {helvetica + " /ToUnicode 6 0 R >>",
       Stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /M def /CMapType 2 def "
                  "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <41> <43> "
                  "[<0041> <0041> <0041>] endbfrange endcmap CMapName currentdict /CMap defineresource pop end end")});
  // The page's line and a note whose appearance draws text of its own: the
  // note's text is not the page's, so no position of the page reaches it.
  const auto annotated =
      onePage("bad-annotation.pdf", hello,
              {helvetica + " >>",
               "<< /Type /Annot /Subtype /FreeText /Rect [20 20 120 40] /Contents (Note) /DA (/F1 12 Tf 0 g) "
               "/AP << /N 7 0 R >> >>",
               Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /F1 5 0 R >> >>",
                      "BT /F1 12 Tf 2 4 Td (Note) Tj ET")},
              " /Annots [6 0 R]");
  // Room for ten thousand letters in lines under the first.
  const auto wide = onePage("bad-wide.pdf", "BT /F1 24 Tf 20 370 Td (Hello) Tj ET", {helvetica + " >>"}, "",
                            "0 0 14400 400");
  std::string many;
  while (many.size() < 10000) many += "abcd ";
  const std::string ffff = "\xef\xbf\xbf";
  // A lone high and a lone low surrogate as a UTF-8 writer that lets them
  // through spells them, and bytes that are no UTF-8 at all.
  const std::string loneHigh = "\xed\xa0\xbd", loneLow = "\xed\xb8\x80", notUtf8 = "\xff\xfe";
  const std::vector<BadRow> rows = {
      {"program-not-a-font", broken, {"type", "0", "0", "H"}, PDResultFontSubstituted, "HHello"},
      {"program-not-a-font-inside", broken, {"type", "0", "2", "\xc3\xa9"}, PDResultFontSubstituted,
       "He\xc3\xa9llo"},
      {"no-cmap-subset", Fixture("typing-no-cmap.pdf"), {"type", "0", "5", "He"}, PDResultFontSubstituted,
       "HelloHe"},
      {"no-cmap-letter-it-lacks", Fixture("typing-no-cmap.pdf"), {"type", "0", "2", "z"}, PDResultFontSubstituted,
       "Hezllo"},
      {"type3-own-letter", type3, {"type", "0", "1", "b"}, PDResultOK, "abb"},
      {"type3-letter-it-lacks", type3, {"type", "0", "0", "z"}, PDResultFontMissing, nullptr},
      {"type3-replaced-by-letter-it-lacks", type3, {"replace", "0", "0", "1", "z"}, PDResultFontMissing, nullptr},
      {"65535-glyphs-own-letter", Fixture("typing-65535-glyphs.pdf"), {"type", "0", "5", "H"}, PDResultOK,
       "HelloH"},
      {"65535-glyphs-full", Fixture("typing-65535-glyphs.pdf"), {"type", "0", "2", "z"}, PDResultFontSubstituted,
       "Hezllo"},
      {"many-codes-one-character", manyToOne, {"type", "0", "3", "A"}, PDResultOK, "AAAA"},
      {"a-code-read-as-another", manyToOne, {"type", "0", "1", "B"}, PDResultFontSubstituted, "ABAA"},
      {"after-the-page-text-beside-a-note", annotated, {"type", "0", "5", "x"}, PDResultOK, "Hellox Note"},
      {"into-the-note", annotated, {"type", "0", "6", "x"}, PDResultIndexOutOfRange, nullptr},
      {"ten-thousand-at-once", wide, {"type", "0", "5", many}, PDResultOK, nullptr},
      {"ten-thousand-replacing", wide, {"replace", "0", "1", "4", many}, PDResultOK, nullptr},
      {"ten-thousand-then-a-letter-no-font-has", wide, {"type", "0", "5", many + "\xf0\x9f\x98\x80"},
       PDResultFontMissing, nullptr},
      {"u+ffff", plain, {"type", "0", "0", ffff}, PDResultInvalidArgument, nullptr},
      {"u+ffff-replacing", plain, {"replace", "0", "0", "5", "a" + ffff}, PDResultInvalidArgument, nullptr},
      {"lone-high-surrogate", plain, {"type", "0", "0", "a" + loneHigh + "b"}, PDResultInvalidArgument, nullptr},
      {"lone-low-surrogate", plain, {"type", "0", "5", loneLow}, PDResultInvalidArgument, nullptr},
      {"lone-surrogate-replacing", plain, {"replace", "0", "1", "3", loneHigh}, PDResultInvalidArgument, nullptr},
      {"not-utf-8", plain, {"type", "0", "0", "a" + notUtf8}, PDResultInvalidArgument, nullptr},
  };
  for (const BadRow& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string before = PageWords(r.file);
    const fs::path out = WorkDir() / (std::string("bad-") + r.name + "-edited.pdf");
    const EditRun run = Edit(r.file, out, r.step);
    EXPECT_EQ(run.result, r.expected);
    const bool typed = r.expected == PDResultOK || r.expected == PDResultFontSubstituted;
    EXPECT_EQ(run.saved, typed);
    if (!typed || !run.saved) continue;
    EXPECT_EQ(RunTool({"qpdf", "--check", out.string()}).status, 0);
    const std::string after = PageWords(out);
    if (r.after) {
      EXPECT_EQ(after, r.after);
      continue;
    }
    // The long rows: every typed letter kept, in order, around the old ones.
    const auto letters = [](const std::string& s) {
      std::string l;
      for (char c : s)
        if (c != ' ') l += c;
      return l;
    };
    const size_t at = size_t(std::stol(r.step[2]));
    const size_t to = r.step[0] == "replace" ? size_t(std::stol(r.step[3])) : at;
    const std::string expected = before.substr(0, at) + r.step.back() + before.substr(to);
    const std::string got = letters(after), want = letters(expected);
    EXPECT_TRUE(got == want) << got.size() << " letters read, " << want.size() << " typed and kept";
  }
}

// Fonts embedded whole whose encodings typing must keep to (made by
// encoding_fixtures.py): a typed character the font's program draws is
// given the code that draws it, a free code named in /Differences or a
// composite font's glyph code, and the ToUnicode map (written or extended)
// reads it back, so the saved page keeps the typed text in the page's own
// font. A character the program lacks goes to a stand-in.
struct EncodingRow {
  const char* file;
  int at;
  const char* typed;
  int32_t expected;
  const char* after;  // pdftotext's words of the saved page; null when refused
  bool ownFont;       // no font came in: the typed text is in the page's own
};

TEST(ProducerTyping, TypedCharactersTakeCodesTheirDocumentFontDrawsThemWith) {
  const fs::path dir = WorkDir() / "encodings";
  const fs::path maker = fs::path(ORLO_SOURCE_DIR) / "ZUVI/src/docmodel/hft/tests/encoding_fixtures.py";
  ASSERT_EQ(RunTool({"/usr/bin/python3", maker.string(), dir.string()}).status, 0);
  const EncodingRow rows[] = {
      // Code 1 already names eacute; WinAnsi gives germandbls its code.
      {"truetype-differences", 0, "\u00e9\u00df", PDResultOK, "\u00e9\u00df" "H\u00e9llo world from here", true},
      // lslash and Lslash are in the program, not in WinAnsi.
      {"truetype-differences", 0, "\u0142\u0141", PDResultOK, "\u0142\u0141" "H\u00e9llo world from here", true},
      {"type1-differences", 6, "\u00fc\u00e9", PDResultOK, "H\u00e9llo \u00fc\u00e9world from here", true},
      // The program's own encoding has germandbls at 25 and no eacute glyph.
      {"type1-builtin", 0, "\u00df", PDResultOK, "\u00dfHello world from here", true},
      {"type1-builtin", 0, "\u00e9", PDResultFontSubstituted, "\u00e9Hello world from here", false},
      // A standard encoding leaves out the accented letters the program has.
      {"type1-builtin-standard", 5, "\u00e9\u00fc", PDResultOK, "Hello\u00e9\u00fc world from here", true},
      // The encoding gives z its code and the map lacks it; eacute takes a
      // free code. The map reads both back.
      {"truetype-tounicode", 0, "z\u00e9", PDResultOK, "z\u00e9Hello world from here", true},
      {"cid-tounicode", 0, "z\u00e9", PDResultOK, "z\u00e9Hello world from here", true},
      // The map written for it reads the page's own letters too.
      {"cid-no-tounicode", 0, "z", PDResultOK, "zHello world from here", true},
      {"cid-cjk", 5, "\u4e2d", PDResultOK,
       "\u65e5\u672c\u8a9e\u6587 \u4e2d\u5b57\u65e5\u672c\u8a9e \u6587\u5b57\u65e5 \u672c\u8a9e\u6587\u5b57",
       true},
      // Refused whole after a letter that took a new code: nothing is saved.
      {"type1-differences", 0, "\u00fc\U0001E900", PDResultFontMissing, nullptr, true},
  };
  for (const EncodingRow& r : rows) {
    SCOPED_TRACE(std::string(r.file) + " " + r.typed);
    const fs::path in = dir / (std::string(r.file) + ".pdf");
    const fs::path out = dir / (std::string(r.file) + "-typed.pdf");
    const EditRun run = Edit(in, out, {"type", "0", std::to_string(r.at), r.typed});
    EXPECT_EQ(run.result, r.expected);
    EXPECT_EQ(run.saved, r.after != nullptr);
    if (!r.after || !run.saved) continue;
    EXPECT_EQ(PageWords(out), r.after);
    EXPECT_EQ(RunTool({"qpdf", "--check", out.string()}).status, 0);
    const Fonts before = FontsOf(in), after = FontsOf(out);
    EXPECT_EQ(after.notEmbedded, 0);
    if (r.ownFont) {
      EXPECT_EQ(after.embedded, before.embedded);
    } else {
      EXPECT_EQ(after.embedded.size(), before.embedded.size() + 1);
    }
  }
}

// What a reader of the saved file takes for the typed code: the width the
// font of that base name lists for the code (null when none), the font's default for a code it
// does not list, and how far mutool sets the next letter on from the typed
// one, in the font's units.
nlohmann::json TypedWidth(const fs::path& file, const std::string& font, int code, const std::string& typed,
                          const std::string& next, float size) {
  const std::string script =
      "import json, re, subprocess, sys, pikepdf\n"
      "path, code, typed, nxt, size, base = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], \\\n"
      "    float(sys.argv[5]), '/' + sys.argv[6]\n"
      "pdf = pikepdf.open(path)\n"
      "fonts = pdf.pages[0].Resources.Font\n"
      "f = next(fonts[k] for k in fonts.keys() if str(fonts[k].BaseFont) == base)\n"
      "width = None\n"
      "if f.Subtype == '/Type0':\n"
      "    d = f.DescendantFonts[0]\n"
      "    w, i = list(d.get('/W', [])), 0\n"
      "    while i < len(w):\n"
      "        if isinstance(w[i + 1], pikepdf.Array):\n"
      "            for k, v in enumerate(w[i + 1]):\n"
      "                if int(w[i]) + k == code: width = float(v)\n"
      "            i += 2\n"
      "        else:\n"
      "            if int(w[i]) <= code <= int(w[i + 1]): width = float(w[i + 2])\n"
      "            i += 3\n"
      "    default = float(d.get('/DW', 1000))\n"
      "    between = []\n"
      "else:\n"
      "    first, ws = int(f.FirstChar), [float(v) for v in f.Widths]\n"
      "    if first <= code < first + len(ws): width = ws[code - first]\n"
      "    default = float(f.FontDescriptor.get('/MissingWidth', 0))\n"
      "    between = ws[112 - first:code - first] if first <= 112 and code < first + len(ws) else []\n"
      "xml = subprocess.run(['mutool', 'draw', '-F', 'stext', '-o', '-', path, '1'], capture_output=True, text=True).stdout\n"
      "xs = [(m.group(2), float(m.group(1))) for m in re.finditer(r'<char [^>]*x=\"([-\\d.e]+)\"[^>]* c=\"([^\"]*)\"', xml)]\n"
      "k = next(i for i in range(len(xs) - 1) if xs[i][0] == typed and xs[i + 1][0] == nxt)\n"
      "print(json.dumps({'width': width, 'default': default, 'between': between,\n"
      "                  'advance': (xs[k + 1][1] - xs[k][1]) * 1000 / size}))\n";
  const ToolRun run = RunTool({"/usr/bin/python3", "-c", script, file.string(), std::to_string(code), typed, next,
                               std::to_string(size), font});
  EXPECT_EQ(run.status, 0) << run.out;
  return nlohmann::json::parse(run.out, nullptr, false);
}

// A font left out of the file whose widths list only the characters the
// page shows: a letter typed in it takes the advance of the glyph the font
// is drawn with, the saved font lists that width (a simple font's range
// grown to the code, the codes between keeping the width readers gave them
// before), and mutool sets the next letter that far on, not at the font's
// default. Undone, the saved font lists nothing new.
TEST(ProducerTyping, ALetterTypedIntoAFontThatDoesNotListItKeepsItsGlyphsWidth) {
  const auto onePage = [](const char* name, const std::string& content, const std::vector<std::string>& fonts) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        ">> >>",
        Stream("", content)};
    objects.insert(objects.end(), fonts.begin(), fonts.end());
    return WriteObjects(name, objects);
  };
  constexpr float kSize = 24;
  // Widths for H, e, l and o alone in the range H to o; 0 between.
  std::string listed;
  for (int c = 'H'; c <= 'o'; ++c)
    listed += c == 'H' ? "722 " : c == 'e' || c == 'o' ? "556 " : c == 'l' ? "222 " : "0 ";
  const auto simple = onePage(
      "typed-width-simple.pdf", "BT /F1 24 Tf 20 100 Td (Hello) Tj ET",
      {"<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 72 /LastChar 111 /Widths [" + listed +
           "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
       "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-203 -303 1050 910] /ItalicAngle 0 "
       "/Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 /MissingWidth 250 >>"});
  // A Japanese collection font left out of the file, "Hello" in its
  // proportional Latin CIDs, which /W lists alone.
  const auto composite = onePage(
      "typed-width-cid.pdf", "BT /F1 24 Tf 20 100 Td <00290046004d004d0050> Tj ET",
      {"<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light-Identity-H /Encoding /Identity-H "
       "/DescendantFonts [6 0 R] >>",
       "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /CIDSystemInfo << /Registry (Adobe) "
       "/Ordering (Japan1) /Supplement 2 >> /DW 1000 /W [41 [722] 70 [444] 77 [278] 80 [500]] /FontDescriptor 7 0 R >>",
       "<< /Type /FontDescriptor /FontName /Ryumin-Light /Flags 6 /FontBBox [-170 -331 1024 903] /ItalicAngle 0 "
       "/Ascent 723 /Descent -241 /CapHeight 709 /StemV 69 >>"});
  struct Row {
    const char* name;
    fs::path file;
    const char* font;
    int code;     // that of the typed z
    float glyph;  // z's advance in the face that draws the font
  };
  const Row rows[] = {
      {"simple", simple, "LiberationSans", 'z', 500},  // Liberation Sans
      // The built-in Times: no installed face has the collection.
      {"composite", composite, "Ryumin-Light-Identity-H", 91, 444},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path out = WorkDir() / (std::string("typed-width-") + r.name + "-edited.pdf");
    const EditRun run = Edit(r.file, out, {"type", "0", "0", "z"});
    ASSERT_TRUE(run.saved);
    EXPECT_EQ(RunTool({"qpdf", "--check", out.string()}).status, 0);
    EXPECT_EQ(PageWords(out), "zHello");
    const nlohmann::json got = TypedWidth(out, r.font, r.code, "z", "H", kSize);
    ASSERT_TRUE(got.is_object());
    ASSERT_FALSE(got["width"].is_null()) << "the saved font lists no width for the typed code";
    EXPECT_FLOAT_EQ(got["width"].get<float>(), r.glyph);
    EXPECT_NE(got["width"].get<float>(), got["default"].get<float>());
    EXPECT_NEAR(got["advance"].get<float>(), r.glyph, 1.0f);
    // The codes between the old list and the typed one read as before.
    for (const auto& w : got["between"]) EXPECT_EQ(w.get<float>(), got["default"].get<float>());

    const fs::path undone = WorkDir() / (std::string("typed-width-") + r.name + "-undone.pdf");
    fs::remove(undone);
    const ToolRun back = RunTool({ZUVI_DUMP, "edit", "--undo", r.file.string(), undone.string(), "type", "0", "0", "z"});
    ASSERT_EQ(back.status, 0) << back.out;
    EXPECT_EQ(PageWords(undone), "Hello");
    EXPECT_TRUE(TypedWidth(undone, r.font, r.code, "l", "o", kSize)["width"].is_null());
  }
}

// A composite font embedded whole whose /W lists only the page's glyphs,
// given codes for typed letters: the saved descendant lists each glyph's
// own advance, and mutool sets the next letter that far on. Two letters
// each take a code, so the font is loaded anew for each: the width typed
// into the first load is saved with the second's.
TEST(ProducerTyping, LettersGivenCodesInACompositeFontKeepTheirGlyphsWidths) {
  const fs::path dir = WorkDir() / "encodings-widths";
  const fs::path maker = fs::path(ORLO_SOURCE_DIR) / "ZUVI/src/docmodel/hft/tests/encoding_fixtures.py";
  ASSERT_EQ(RunTool({"/usr/bin/python3", maker.string(), dir.string()}).status, 0);
  // Glyphs of the fixture's cut of Liberation Sans, and their advances.
  struct Letter {
    const char* letter;
    int glyph;
    float advance;
  };
  constexpr Letter kZ{"z", 91, 500}, kQ{"q", 82, 556};
  constexpr float kSize = 16;
  struct Row {
    const char* typed;
    std::vector<Letter> letters;
    const char* words;
  };
  const Row rows[] = {
      {"z", {kZ}, "zHello world from here"},
      {"zq", {kZ, kQ}, "zqHello world from here"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    const fs::path out = dir / ("cid-line-widths-typed-" + std::string(r.typed) + ".pdf");
    const EditRun run = Edit(dir / "cid-line-widths.pdf", out, {"type", "0", "0", r.typed});
    ASSERT_TRUE(run.saved);
    EXPECT_EQ(run.result, PDResultOK);
    EXPECT_EQ(PageWords(out), r.words);
    // The page names the grown font as it named the one it had, in its
    // resources and in every Tf of its content.
    const std::string names = ::Run({"/usr/bin/python3", "-c",
                                   "import re, sys, pikepdf\n"
                                   "pdf = pikepdf.open(sys.argv[1])\n"
                                   "page = pdf.pages[0]\n"
                                   "print(sorted(str(k) for k in page.Resources.Font.keys()),\n"
                                   "      sorted(set(re.findall(rb'(/[^\\s/]+) [\\d.]+ Tf', page.Contents.read_bytes()))))",
                                   out.string()});
    EXPECT_EQ(names, "['/F1'] [b'/F1']\n");
    for (std::size_t i = 0; i < r.letters.size(); ++i) {
      const Letter& l = r.letters[i];
      SCOPED_TRACE(l.letter);
      const std::string next = i + 1 < r.letters.size() ? r.letters[i + 1].letter : "H";
      const nlohmann::json got = TypedWidth(out, "LiberationSans", l.glyph, l.letter, next, kSize);
      ASSERT_TRUE(got.is_object());
      ASSERT_FALSE(got["width"].is_null()) << "the saved font lists no width for the typed glyph";
      EXPECT_FLOAT_EQ(got["width"].get<float>(), l.advance);
      EXPECT_NEAR(got["advance"].get<float>(), l.advance, 1.0f);
    }
  }
}

// mutool's origin (x, y) of each letter of the page, in its reading order.
std::vector<std::pair<std::string, std::pair<float, float>>> Origins(const fs::path& file) {
  const std::string script =
      "import json, re, subprocess, sys\n"
      "xml = subprocess.run(['mutool', 'draw', '-F', 'stext', '-o', '-', sys.argv[1], '1'], capture_output=True,\n"
      "                     text=True).stdout\n"
      "print(json.dumps([[m.group(3), float(m.group(1)), float(m.group(2))] for m in\n"
      "      re.finditer(r'<char [^>]*x=\"([-\\d.e]+)\" y=\"([-\\d.e]+)\"[^>]* c=\"([^\"]*)\"', xml)]))\n";
  const nlohmann::json letters = nlohmann::json::parse(Run({"/usr/bin/python3", "-c", script, file.string()}),
                                                       nullptr, false);
  std::vector<std::pair<std::string, std::pair<float, float>>> out;
  if (!letters.is_array()) return out;
  for (const auto& l : letters) out.push_back({l[0].get<std::string>(), {l[1].get<float>(), l[2].get<float>()}});
  return out;
}

// A pdfTeX line in a Type 1 subset: a letter the subset lacks is typed in
// a stand-in whose ascent is larger than the subset's, and the line, laid
// out again from its block's top, would drop by the difference. Every letter
// stays on the baseline it had, the typed ones on their line's; undone,
// every letter is back where it was.
TEST(ProducerTyping, ALineKeepsItsBaselineWhenATallerStandInEntersIt) {
  const fs::path input = Make("pdftex-type1-subset");
  const auto before = Origins(input);
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(before.front().first, "H");
  const float baseline = before.front().second.second;
  const auto onABaseline = [&before](float y) {
    for (const auto& letter : before)
      if (std::fabs(letter.second.second - y) < 0.01f) return true;
    return false;
  };
  struct Row {
    const char* name;
    std::vector<std::string> step;
    const char* typed;
  };
  const Row rows[] = {
      {"typed", {"type", "0", "0", "Q"}, "Q"},
      {"replacing", {"replace", "0", "6", "11", "Quiz"}, "Quiz"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path out = WorkDir() / (std::string("stand-in-baseline-") + r.name + ".pdf");
    const EditRun run = Edit(input, out, r.step);
    ASSERT_TRUE(run.saved);
    EXPECT_EQ(run.result, PDResultFontSubstituted);
    EXPECT_NE(PageWords(out).find(r.typed), std::string::npos);
    const auto after = Origins(out);
    for (const auto& [c, at] : after) EXPECT_TRUE(onABaseline(at.second)) << c << " at " << at.second;
    // The typed run, on the first line's baseline.
    const std::string typed = r.typed;
    size_t from = 0;
    while (from + typed.size() <= after.size()) {
      std::string spelled;
      for (size_t k = 0; k < typed.size(); ++k) spelled += after[from + k].first;
      if (spelled == typed) break;
      ++from;
    }
    ASSERT_LE(from + typed.size(), after.size());
    for (size_t k = 0; k < typed.size(); ++k) EXPECT_NEAR(after[from + k].second.second, baseline, 0.01f);

    const fs::path undone = WorkDir() / (std::string("stand-in-baseline-") + r.name + "-undone.pdf");
    fs::remove(undone);
    std::vector<std::string> args{ZUVI_DUMP, "edit", "--undo", input.string(), undone.string()};
    args.insert(args.end(), r.step.begin(), r.step.end());
    ASSERT_EQ(RunTool(args).status, 0);
    const auto back = Origins(undone);
    ASSERT_EQ(back.size(), before.size());
    for (size_t i = 0; i < back.size(); ++i) {
      EXPECT_EQ(back[i].first, before[i].first);
      EXPECT_NEAR(back[i].second.first, before[i].second.first, 0.05f) << back[i].first;
      EXPECT_NEAR(back[i].second.second, before[i].second.second, 0.01f) << back[i].first;
    }
  }
}

}  // namespace
