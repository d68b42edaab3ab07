// Writes the 18 business-stamp files into a folder: one page each, a rounded
// frame and the stamp's name in capitals in Helvetica-Bold, coloured by the
// stamp's kind (green for approvals, red for refusals and restrictions, blue
// for the others).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The pointers refer to string literals, so a row owns nothing. The caption goes unescaped into
// PDF literal strings, so it must hold no backslash or unbalanced parenthesis.
struct Stamp {
  const char* file;
  const char* caption;
  const char* color;  // RGB operands
};

const char kGreen[] = "0.1 0.5 0.15";
const char kRed[] = "0.75 0.1 0.1";
const char kBlue[] = "0.1 0.25 0.65";

const Stamp kStamps[] = {
    {"approved.pdf", "APPROVED", kGreen},
    {"experimental.pdf", "EXPERIMENTAL", kBlue},
    {"not-approved.pdf", "NOT APPROVED", kRed},
    {"as-is.pdf", "AS IS", kBlue},
    {"expired.pdf", "EXPIRED", kRed},
    {"not-for-public-release.pdf", "NOT FOR PUBLIC RELEASE", kRed},
    {"confidential.pdf", "CONFIDENTIAL", kRed},
    {"final.pdf", "FINAL", kGreen},
    {"sold.pdf", "SOLD", kBlue},
    {"departmental.pdf", "DEPARTMENTAL", kBlue},
    {"for-comment.pdf", "FOR COMMENT", kBlue},
    {"top-secret.pdf", "TOP SECRET", kRed},
    {"draft.pdf", "DRAFT", kBlue},
    {"for-public-release.pdf", "FOR PUBLIC RELEASE", kGreen},
    {"completed.pdf", "COMPLETED", kGreen},
    {"information-only.pdf", "INFORMATION ONLY", kBlue},
    {"preliminary-results.pdf", "PRELIMINARY RESULTS", kBlue},
    {"void.pdf", "VOID", kRed},
};

// Helvetica-Bold advance widths (thousandths of the size) of the capitals.
const int kCapitalWidths[26] = {722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833,
                                722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611};
constexpr int kSpaceWidth = 278;
constexpr double kFontSize = 28;
constexpr double kHeight = 56;
constexpr double kMargin = 24;
constexpr double kFrameInset = 4;
constexpr double kFrameWidth = 4;
constexpr double kCorner = 10;
constexpr double kCurve = 0.5523;

// Characters other than A to Z count as a space, so a new caption with digits or punctuation would
// get a page of the wrong width. SOLD gives 667 + 778 + 611 + 722 = 2778 units, or 77.78 at size
// 28, and a page 125.78 wide once both margins are added.
double TextWidth(const std::string& text) {
  double units = 0;
  for (char c : text) units += c >= 'A' && c <= 'Z' ? kCapitalWidths[c - 'A'] : kSpaceWidth;
  return units * kFontSize / 1000;
}

// PDF numbers need a decimal point, which the default C locale guarantees as long as the program
// never sets another one.
std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

// Runs counter-clockwise from the bottom edge, just right of the lower left corner, with y growing
// upwards. Each corner is one Bézier curve whose control points lie k = 5.52 from its ends, close
// to a quarter circle of radius 10. The stroke is centred on the path, so with inset 4 and width 4
// it covers 2 to 6 units from the page edge.
std::string Frame(double w, double h) {
  const double x0 = kFrameInset, y0 = kFrameInset, x1 = w - kFrameInset, y1 = h - kFrameInset, r = kCorner;
  const double k = kCurve * r;
  std::string s;
  s += Num(x0 + r) + " " + Num(y0) + " m\n";
  s += Num(x1 - r) + " " + Num(y0) + " l\n";
  s += Num(x1 - r + k) + " " + Num(y0) + " " + Num(x1) + " " + Num(y0 + r - k) + " " + Num(x1) + " " + Num(y0 + r) + " c\n";
  s += Num(x1) + " " + Num(y1 - r) + " l\n";
  s += Num(x1) + " " + Num(y1 - r + k) + " " + Num(x1 - r + k) + " " + Num(y1) + " " + Num(x1 - r) + " " + Num(y1) + " c\n";
  s += Num(x0 + r) + " " + Num(y1) + " l\n";
  s += Num(x0 + r - k) + " " + Num(y1) + " " + Num(x0) + " " + Num(y1 - r + k) + " " + Num(x0) + " " + Num(y1 - r) + " c\n";
  s += Num(x0) + " " + Num(y0 + r) + " l\n";
  s += Num(x0) + " " + Num(y0 + r - k) + " " + Num(x0 + r - k) + " " + Num(y0) + " " + Num(x0 + r) + " " + Num(y0) + " c\n";
  return s + "h S\n";
}

std::string Pdf(const Stamp& stamp) {
  const std::string caption = stamp.caption;
  const double width = TextWidth(caption) + 2 * kMargin;
  // RG colours the frame's stroke and rg the text's fill, so both are set. The baseline centres a
  // text height of 0.72 of the font size: (56 - 20.16) / 2 = 17.92.
  const std::string content = "q\n" + std::string(stamp.color) + " RG\n" + std::string(stamp.color) + " rg\n" +
                              Num(kFrameWidth) + " w\n" + Frame(width, kHeight) + "BT\n/F1 " + Num(kFontSize) +
                              " Tf\n" + Num(kMargin) + " " + Num((kHeight - kFontSize * 0.72) / 2) + " Td\n(" + caption +
                              ") Tj\nET\nQ\n";
  // The object at index i gets number i + 1, and the references inside these strings and in the
  // trailer are written by hand. Inserting or reordering an entry means renumbering them all.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(width) + " " + Num(kHeight) +
          "] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Title (" + caption + ") /Producer (OrloPDF) >>",
  };
  // The comment line of bytes above 127 tells tools that the file is to be handled as binary.
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it is the byte position of its "N 0 obj" line
    // counted from the header.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  // The count includes the free entry 0 that heads the table: 7 for the six objects.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    // A cross-reference entry must be exactly 20 bytes long, and the space before the line break
    // is part of that.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-business-stamps FOLDER\n";
    return 2;
  }
  for (const Stamp& stamp : kStamps) {
    const std::string path = std::string(argv[1]) + "/" + stamp.file;
    // Binary mode keeps line breaks as single bytes; translating them would shift every offset in
    // the cross-reference table. The folder must already exist, as opening a file doesn't create
    // it.
    std::ofstream out(path, std::ios::binary);
    out << Pdf(stamp);
    // A failed open leaves the stream in a failed state too, so this one test also catches a
    // missing folder. The run stops at the first failure and keeps the files already written.
    if (!out) {
      std::cerr << path << ": can't be written\n";
      return 1;
    }
  }
  return 0;
}
