/*
 * Writes small PDF fixtures and reads PDF files back through command-line tools. WritePages builds
 * a file object by object; Words, Origins, Render and ReadInfo each run one tool on a path and
 * parse the text or image it gives; Window opens a file in a main window. The readers answer a
 * failed tool with an empty result, so a test has to check for content before it relies on the
 * values.
 */
#include "PrintTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "RunTool.h"
#include "WindowKitTestSupport.h"
#include "pk/TestDriver.h"
#include "support-proxy/atoms.h"

namespace ppt {

// The references take an object's number to be its place in the vector plus one. The second slot
// stays empty until the end, because the page tree needs the numbers of all pages. A word's text
// goes into a PDF string literal as it stands, so it must not hold backslashes or unbalanced
// parentheses.
std::string WritePages(const std::string& name, const std::vector<FixturePage>& pages) {
  // 1 catalog, 2 pages, 3 to 5 the fonts, then a page and its content per
  // page.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"};
  constexpr int kFirstPageObject = 6;
  std::string kids;
  for (size_t i = 0; i < pages.size(); ++i) {
    // Page i is object 6 + 2i and its content the number after it: page 0 is 6 with content 7,
    // page 1 is 8 with content 9. The two push_back calls below must keep that order.
    const int pageObject = int(kFirstPageObject + 2 * i);
    kids += std::to_string(pageObject) + " 0 R ";
    std::string content;
    for (const FixtureWord& w : pages[i].words) {
      char line[200];
      // The face's value plus one picks the font resource: kTimes is 1 and gives /F2, which is
      // object 4.
      std::snprintf(line, sizeof line, "BT /F%d %.2f Tf %d Tr %.2f %.2f Td (%s) Tj ET\n", int(w.face) + 1, w.size,
                    w.render, w.at.first, w.at.second, w.text.c_str());
      content += line;
    }
    char box[96];
    std::snprintf(box, sizeof box, "[0 0 %.2f %.2f]", pages[i].width, pages[i].height);
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) +
                      " /Resources << /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R >> >> /Contents " +
                      std::to_string(pageObject + 1) + " 0 R >>");
    // The length counts the content alone; the line break before endstream is not part of it.
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  return wkt::WriteFile(name, wkt::WritePdf(objects));
}

std::vector<FixturePage> MixedPages() {
  return {
      {612, 792, {{"LetterTop", {60, 700}}, {"LetterLow", {400, 90}}}},
      {375, 525,
       {{"SmallTop", {40, 470}},
        {"SmallLow", {250, 60}},
        {"SmallHidden", {60, 260}, Face::kHelvetica, 12, kRenderInvisible}}},
      {816, 1056, {{"LargeTop", {80, 960}, Face::kTimes, 20}, {"LargeLow", {560, 100}, Face::kCourier, 9}}},
  };
}

bool HaveTools() {
  return orlo_test::RunTool("command -v pdftotext && command -v pdfinfo && command -v mutool").status == 0;
}

// Each page tag raises the count, so words carry page numbers from 1. A line is a word only when
// all four numbers and some text convert. The text keeps the tool's escapes such as &amp; and is
// cut at 255 characters.
std::vector<Word> Words(const std::string& pdf) {
  const orlo_test::RunResult r = orlo_test::RunTool("pdftotext -bbox '" + pdf + "' -");
  std::vector<Word> out;
  if (r.status != 0) return out;
  int page = 0;
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("<page ") != std::string::npos) ++page;
    Word w{page, "", 0, 0, 0, 0};
    char text[256] = {};
    if (std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%255[^<]", &w.xMin,
                    &w.yMin, &w.xMax, &w.yMax, text) == 5) {
      w.text = text;
      out.push_back(w);
    }
  }
  return out;
}

std::vector<Origin> Origins(const std::string& pdf) {
  const orlo_test::RunResult r = orlo_test::RunTool("mutool draw -q -F stext -o - '" + pdf + "' 2>/dev/null");
  std::vector<Origin> out;
  if (r.status != 0) return out;
  // A character joins the word before it when it stands on the same
  // baseline and starts where that one's last character ends.
  constexpr double kSameBaseline = 0.5, kJoinGap = 1.0;
  int page = 0;
  // The right edge of the last character taken. It outlives the single line, since the join test
  // measures the next character's origin against it.
  double right = 0;
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("<page ") != std::string::npos) ++page;
    const size_t at = line.find("<char ");
    if (at == std::string::npos) continue;
    double q[8] = {};
    double x = 0, y = 0;
    // The space before x and c keeps the search from matching the tail of a longer attribute name.
    const size_t quad = line.find("quad=\"", at), origin = line.find(" x=\"", at), c = line.find(" c=\"", at);
    if (quad == std::string::npos || origin == std::string::npos || c == std::string::npos ||
        std::sscanf(line.c_str() + quad, "quad=\"%lf %lf %lf %lf %lf %lf %lf %lf\"", &q[0], &q[1], &q[2], &q[3], &q[4],
                    &q[5], &q[6], &q[7]) != 8 ||
        std::sscanf(line.c_str() + origin, " x=\"%lf\" y=\"%lf\"", &x, &y) != 2)
      continue;
    const size_t end = line.find('"', c + 4);
    const std::string character = line.substr(c + 4, end == std::string::npos ? 0 : end - c - 4);
    // mutool puts a space where it finds a gap wider than the font's
    // widths foretell; the fixtures' words have none of their own.
    if (character == " ") {
      // Moves the edge over the space so that the word goes on. With an edge at 100 and a space
      // ending at 103, a character at 103 has a gap of 0 and joins; measured from 100 it would
      // start a new word.
      right = std::max({right, q[0], q[2], q[4], q[6]});
      continue;
    }
    if (out.empty() || out.back().page != page || std::fabs(out.back().y - y) > kSameBaseline ||
        std::fabs(x - right) > kJoinGap)
      out.push_back(Origin{page, "", x, y});
    out.back().text += character;
    // Set afresh instead of kept as a maximum, so a word further left or on a new line starts from
    // its own edge.
    right = std::max({q[0], q[2], q[4], q[6]});
  }
  return out;
}

// Pass a whole number as dpi: the tool gets it cut to an integer, while the raster records it as
// given. Each call writes the same raster.pgm in the work folder.
Raster Render(const std::string& pdf, int page, double dpi) {
  Raster r;
  const std::string stem = wkt::WorkFolder() + "/raster";
  const std::string n = std::to_string(page);
  if (orlo_test::RunTool("pdftoppm -gray -singlefile -r " + std::to_string(int(dpi)) + " -f " + n + " -l " + n + " '" +
                         pdf + "' '" + stem + "'")
          .status != 0)
    return r;
  std::ifstream in(stem + ".pgm", std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> r.width >> r.height >> maxval;
  // A single whitespace byte parts the PGM header from the pixels. Skipping more could swallow a
  // first pixel whose value happens to be a whitespace code.
  in.get();
  if (magic != "P5" || r.width <= 0 || r.height <= 0) return Raster{};
  r.grey.resize(size_t(r.width) * size_t(r.height));
  in.read(reinterpret_cast<char*>(r.grey.data()), std::streamsize(r.grey.size()));
  r.dpi = dpi;
  // A file shorter than its header says sets the stream's fail state and gives an empty raster,
  // not a partly filled one.
  return in ? r : Raster{};
}

Info ReadInfo(const std::string& pdf) {
  Info info;
  // A page range makes pdfinfo print a numbered size line per page, which is what the second
  // pattern below matches.
  const orlo_test::RunResult r = orlo_test::RunTool("pdfinfo -f 1 -l 9999 '" + pdf + "'");
  if (r.status != 0) return info;
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    int n = 0;
    double w = 0, h = 0;
    // A blank in a sscanf pattern matches any run of spaces, so the tool's column padding does not
    // matter.
    if (std::sscanf(line.c_str(), "Pages: %d", &n) == 1) info.pages = n;
    if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &n, &w, &h) == 3) info.sizes.emplace_back(w, h);
  }
  return info;
}

Window::Window() : controller(UI::MainWindowController::initWithProtocol(nullptr)) {
  controller->initialize();
  controller->getMainWindow()->MakeKeyAndOrderFront();
}

Window::~Window() { controller->deinitialize(); }

bool Window::Open(const std::string& path) {
  if (controller->OpenDocument(path) != 0) return false;
  // The loop runs until idle before the view is asked, so the answer tells whether the document is
  // still held once pending work is done.
  pk::test::RunUntilIdle();
  return bool(View()->getDocumentWeak());
}

}  // namespace ppt

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}
