// What the forms' oracle tests share: a page drawn by pdftoppm and the
// words pdftotext finds, on one-page files 200 points high.
#pragma once

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "util/Geometry.h"

namespace oracletest {

using savetest::Quote;
using savetest::RunTool;

// The pixels of a page, y down.
struct Pixels {
  int width = 0, height = 0;
  std::string data;
  bool Inked(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const size_t o = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return std::min({uint8_t(data[o]), uint8_t(data[o + 1]), uint8_t(data[o + 2])}) < 160;
  }
  // Inked pixels in a box of page space (y up), the page 200 high.
  int InkIn(float l, float b, float r, float t) const {
    int n = 0;
    for (int y = int(200 - t); y < int(200 - b); ++y)
      for (int x = int(l); x < int(r); ++x) n += Inked(x, y);
    return n;
  }
};

// The first page drawn by pdftoppm at 72 dpi; with the machine's fonts, not
// the empty configuration the tests' core has, so that it finds a face for
// the standard fonts.
inline Pixels Draw(const std::string& pdf, const std::string& stem) {
  Pixels p;
  if (RunTool("env -u FONTCONFIG_FILE pdftoppm -r 72 -singlefile " + Quote(pdf) + " " + Quote(stem)).status != 0) return p;
  std::string bytes = savetest::ReadAll(stem + ".ppm");
  std::istringstream in(bytes);
  std::string magic;
  int max = 0;
  in >> magic >> p.width >> p.height >> max;
  if (magic != "P6" || max != 255) return Pixels{};
  p.data = bytes.substr(size_t(in.tellg()) + 1);
  return p;
}

// Each word's box as pdftotext finds it (page space, y up).
inline std::vector<std::pair<std::string, Math::Rectangle>> PdftotextWords(const std::string& pdf) {
  const auto r = RunTool("env -u FONTCONFIG_FILE pdftotext -bbox " + Quote(pdf) + " -");
  std::vector<std::pair<std::string, Math::Rectangle>> out;
  const std::string& html = r.output;
  for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    float v[4] = {};
    const char* keys[] = {"xMin=\"", "yMin=\"", "xMax=\"", "yMax=\""};
    for (int k = 0; k < 4; ++k) {
      const size_t p = html.find(keys[k], at);
      if (p == std::string::npos) return out;
      v[k] = std::stof(html.substr(p + 6));
    }
    const size_t open = html.find('>', at), close = html.find("</word>", at);
    out.push_back({html.substr(open + 1, close - open - 1), Math::Rectangle(v[0], 200 - v[1], v[2], 200 - v[3])});
  }
  return out;
}

}  // namespace oracletest
