// What the print tests share: documents of pages of given sizes with words
// at known places, main windows that open them, and the words' boxes as
// pdftotext -bbox reads them.
#pragma once

#include <string>
#include <vector>

#include "ui/MainWindowController.h"

namespace ppt {

// The fonts a fixture's words are set in (the standard fonts, not embedded).
enum class Face { kHelvetica, kTimes, kCourier };
inline constexpr int kRenderFill = 0, kRenderInvisible = 3;

struct FixtureWord {
  std::string text;
  // Where its baseline starts, in PDF points from the bottom left.
  std::pair<double, double> at;
  Face face = Face::kHelvetica;
  double size = 12;
  int render = kRenderFill;
};

struct FixturePage {
  double width, height;
  std::vector<FixtureWord> words;
};

// A PDF of those pages written into the tests' work folder.
std::string WritePages(const std::string& name, const std::vector<FixturePage>& pages);
// Letter, 375 × 525 and 816 × 1056, two words each, and on the small page
// a third of invisible text; the large page's words in other fonts and
// sizes.
std::vector<FixturePage> MixedPages();

struct Word {
  int page;  // from 1
  std::string text;
  double xMin, yMin, xMax, yMax;  // points from the page's top left
};
// pdftotext -bbox of the file; empty when it cannot be read.
std::vector<Word> Words(const std::string& pdf);
// Where each word starts on its baseline, as mutool reads the file: a
// reader's placing of the text itself, whatever metrics it finds for the
// font.
struct Origin {
  int page;  // from 1
  std::string text;
  double x, y;  // points from the page's top left
};
std::vector<Origin> Origins(const std::string& pdf);
// A page of the file as grey pixels at `dpi`, rows from the top; empty
// when it cannot be made.
struct Raster {
  int width = 0, height = 0;
  double dpi = 0;
  std::vector<unsigned char> grey;
  bool InkAt(int x, int y) const { return grey[size_t(y) * width + x] < kInkBelow; }
  static constexpr unsigned char kInkBelow = 160;
};
Raster Render(const std::string& pdf, int page, double dpi);
// pdfinfo's page count and each page's size.
struct Info {
  int pages = 0;
  std::vector<std::pair<double, double>> sizes;
};
Info ReadInfo(const std::string& pdf);
bool HaveTools();

struct Window {
  Window();
  ~Window();
  UI::CommandManagerMac* Manager() const { return controller->getCommandManager(); }
  UI::PDFDocumentViewController* View() const { return controller->PDFViewController(); }
  // The document opened and its view made.
  bool Open(const std::string& path);
  ui::Ref<UI::MainWindowController> controller;
};


}  // namespace ppt
