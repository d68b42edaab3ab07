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

#include <filesystem>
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

}  // namespace
