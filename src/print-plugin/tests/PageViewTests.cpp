// The page view printed into PDF files by pk's print operation: the pages
// and paper, each source word at its fitted and centred place, the
// filling, the position and the print scale, and pages that fail.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <algorithm>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "OracleHarness.h"
#include "OrloTest.h"
#include "PrintTestSupport.h"
#include "RunTool.h"
#include "WindowKitTestSupport.h"
#include "pk/Printing.h"
#include "print-plugin/Printing.h"

namespace {

constexpr double kSlack = 1.0;
constexpr double kDpi = 144;
// How far a word's first ink may lie inside its box: the slack and the
// glyph's side bearing; at the top the font's room above capitals too.
constexpr double kEdge = 2.5;
constexpr double kAscentGap = 3;
constexpr double kPaperW = 612, kPaperH = 792;
// The view: the paper less 40 points each way, centred on it.
constexpr double kViewW = 572, kViewH = 752, kViewAt = 20;

struct PrintRun {
  UI::Print::Filling filling = UI::Print::kFillingShrinkLarger;
  UI::Print::Position position = UI::Print::kPositionCentre;
  double scale = 1;
  // The page whose drawing raises (0: none).
  int throwOnPage = 0;
};

class PageView : public testing::Test {
 protected:
  void SetUp() override {
    if (!ppt::HaveTools()) ORLO_SKIP_OR_FAIL("poppler-utils or mupdf-tools is missing");
    source = ppt::WritePages("mixed.pdf", ppt::MixedPages());
    ASSERT_TRUE(window.Open(source));
    document = window.View()->getDocumentWeak();
    ASSERT_TRUE(document);
    sourceWords = ppt::Words(source);
    ASSERT_EQ(sourceWords.size(), 7u);
    sourceOrigins = ppt::Origins(source);
    ASSERT_EQ(sourceOrigins.size(), 7u);
  }

  // Prints the document with the settings of `run` into a file; its path.
  std::string Print(const PrintRun& run, const std::string& name) {
    auto settings = std::make_shared<UI::Print::Settings>();
    auto drawn = std::make_shared<int>(0);
    settings->position = [run, drawn] {
      // Asked once per page drawn.
      if (++*drawn == run.throwOnPage) throw std::runtime_error("the page cannot be drawn");
      return run.position;
    };
    settings->autoRotate = &UI::Print::_Stub::_GetAutoRotate;
    settings->filling = [run] { return run.filling; };
    settings->drawFlags = UI::kPrintFlagsInitial;
    const SODetails::ServiceObjectWeakReference weak(document.get());
    ui::Ref<PrintPageView> view = PrintPageView::initWithDocumentWeak(weak, settings);
    EXPECT_TRUE(view);
    if (!view) return {};
    auto info = pk::PrintInfo::Create();
    for (auto set : {&pk::PrintInfo::SetLeftMargin, &pk::PrintInfo::SetRightMargin, &pk::PrintInfo::SetTopMargin,
                     &pk::PrintInfo::SetBottomMargin})
      (info.get()->*set)(0);
    info->SetScalingFactor(run.scale);
    const std::string out = wkt::WorkFolder() + "/" + name;
    info->SetSavePath(out);
    auto op = pk::PrintOperation::PrintOperationWithView(view.get(), info.get());
    op->SetShowsPrintPanel(false);
    EXPECT_TRUE(op->RunOperation()) << op->Error();
    return out;
  }

  // Each source word of page `page` (from 1) is moved to origin + zoom ×
  // its place: readers find it there as text, and it has ink within its
  // box, with no ink outside the words' boxes (each widened by a point);
  // invisible text has none.
  void ExpectPlaced(const std::string& printed, int page, double zoom, double x, double y) {
    ExpectTextPlaced(printed, page, zoom, x, y);
    const ppt::Raster r = ppt::Render(printed, page, kDpi);
    ASSERT_GT(r.width, 0);
    const double px = kDpi / 72;
    struct Box {
      std::string text;
      int x1, y1, x2, y2;
      bool inked = false;
      bool invisible = false;
    };
    std::vector<Box> boxes;
    for (const ppt::Word& w : sourceWords) {
      if (w.page != page) continue;
      boxes.push_back({w.text, int(std::floor((x + zoom * w.xMin - kSlack) * px)),
                       int(std::floor((y + zoom * w.yMin - kSlack) * px)),
                       int(std::ceil((x + zoom * w.xMax + kSlack) * px)),
                       int(std::ceil((y + zoom * w.yMax + kSlack) * px)), false,
                       FixtureWordOf(page, w.text).render == ppt::kRenderInvisible});
    }
    ASSERT_FALSE(boxes.empty());
    int stray = 0;
    for (int py = 0; py < r.height; ++py)
      for (int pxl = 0; pxl < r.width; ++pxl) {
        if (!r.InkAt(pxl, py)) continue;
        bool inside = false;
        for (Box& b : boxes)
          if (pxl >= b.x1 && pxl < b.x2 && py >= b.y1 && py < b.y2) inside = b.inked = true;
        if (!inside) ++stray;
      }
    for (const Box& b : boxes) EXPECT_EQ(b.inked, !b.invisible) << b.text << (b.invisible ? " has ink" : " has no ink");
    EXPECT_EQ(stray, 0) << "ink outside the words on page " << page;
    // The ink reaches the words' left and top edges: a page drawn too
    // small or too far right would leave them empty.
    for (const Box& b : boxes) {
      if (b.invisible) continue;
      SCOPED_TRACE(b.text);
      int left = r.width, top = r.height;
      for (int py = b.y1; py < b.y2; ++py)
        for (int pxl = b.x1; pxl < b.x2; ++pxl)
          if (r.InkAt(pxl, py)) {
            left = std::min(left, pxl);
            top = std::min(top, py);
          }
      EXPECT_LE(left, b.x1 + kEdge * px);
      EXPECT_LE(top, b.y1 + kEdge * px + zoom * kAscentGap * px);
    }
  }

  // The printed words in the source's order: pdftotext finds each one's
  // left and right within a point of its moved place, and mutool its
  // baseline's start. The box's top and bottom are left out: a reader
  // makes them from the metrics it finds for the font, and for the
  // outline fonts of a print it can only guess those, from the glyphs'
  // widths.
  void ExpectTextPlaced(const std::string& printed, int page, double zoom, double x, double y) {
    std::vector<ppt::Word> got;
    for (const ppt::Word& w : ppt::Words(printed))
      if (w.page == page) got.push_back(w);
    std::vector<ppt::Word> want;
    for (const ppt::Word& w : sourceWords)
      if (w.page == page) want.push_back(w);
    ASSERT_EQ(got.size(), want.size()) << "words printed on page " << page;
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(want[i].text);
      EXPECT_EQ(got[i].text, want[i].text);
      EXPECT_NEAR(got[i].xMin, x + zoom * want[i].xMin, kSlack);
      EXPECT_NEAR(got[i].xMax, x + zoom * want[i].xMax, kSlack);
    }
    std::vector<ppt::Origin> gotOrigins;
    for (const ppt::Origin& o : ppt::Origins(printed))
      if (o.page == page) gotOrigins.push_back(o);
    std::vector<ppt::Origin> wantOrigins;
    for (const ppt::Origin& o : sourceOrigins)
      if (o.page == page) wantOrigins.push_back(o);
    ASSERT_EQ(gotOrigins.size(), wantOrigins.size()) << "words mutool finds on page " << page;
    for (size_t i = 0; i < wantOrigins.size(); ++i) {
      SCOPED_TRACE(wantOrigins[i].text);
      EXPECT_EQ(gotOrigins[i].text, wantOrigins[i].text);
      EXPECT_NEAR(gotOrigins[i].x, x + zoom * wantOrigins[i].x, kSlack);
      EXPECT_NEAR(gotOrigins[i].y, y + zoom * wantOrigins[i].y, kSlack);
    }
  }

  static ppt::FixtureWord FixtureWordOf(int page, const std::string& text) {
    const ppt::FixturePage fixture = ppt::MixedPages().at(size_t(page - 1));
    const auto placed =
        std::find_if(fixture.words.begin(), fixture.words.end(), [&](const auto& w) { return w.text == text; });
    return placed == fixture.words.end() ? ppt::FixtureWord{} : *placed;
  }

  ppt::Window window;
  SODetails::BasicServiceObjectPtr<BLDocument> document;
  std::string source;
  std::vector<ppt::Word> sourceWords;
  std::vector<ppt::Origin> sourceOrigins;
};

// Where the drawing service puts a page of w × h (fitted by zoom, then
// truncated) in the view: centred with whole-point halves.
double Centre(double room, double page, double zoom) { return double(int(room - int(page * zoom)) / 2); }

TEST_F(PageView, ShrinkingOnlyFitsLargePagesAndCentresEachOnThePaper) {
  const std::string out = Print({}, "shrink.pdf");
  const ppt::Info info = ppt::ReadInfo(out);
  ASSERT_EQ(info.pages, 3);
  for (const auto& [w, h] : info.sizes) {
    EXPECT_NEAR(w, kPaperW, kSlack);
    EXPECT_NEAR(h, kPaperH, kSlack);
  }
  const std::string& printed = out;
  // Letter is larger than the view: min(572/612, 752/792).
  const double letter = std::min(kViewW / 612, kViewH / 792);
  ExpectPlaced(printed, 1, letter, kViewAt + Centre(kViewW, 612, letter), kViewAt + Centre(kViewH, 792, letter));
  // 375 × 525 fits: drawn at 1.0, centred.
  ExpectPlaced(printed, 2, 1.0, kViewAt + (572 - 375) / 2, kViewAt + (752 - 525) / 2);
  const double large = std::min(kViewW / 816, kViewH / 1056);
  EXPECT_NEAR(large, 0.701, 0.001);
  ExpectPlaced(printed, 3, large, kViewAt + Centre(kViewW, 816, large), kViewAt + Centre(kViewH, 1056, large));
}

TEST_F(PageView, FillingFitsEveryPageAndPositionOneKeepsTheViewsOrigin) {
  {
    const std::string printed = Print({UI::Print::kFillingFitAll}, "fit.pdf");
    const double small = std::min(kViewW / 375, kViewH / 525);
    ExpectPlaced(printed, 2, small, kViewAt + Centre(kViewW, 375, small), kViewAt + Centre(kViewH, 525, small));
  }
  {
    const std::string printed = Print({UI::Print::kFillingShrinkLarger, UI::Print::kPositionOrigin}, "origin.pdf");
    ExpectPlaced(printed, 2, 1.0, kViewAt, kViewAt);
    const double large = std::min(kViewW / 816, kViewH / 1056);
    ExpectPlaced(printed, 3, large, kViewAt, kViewAt);
  }
  // Any other filling draws nothing, yet every page is there.
  const std::string none = Print({UI::Print::Filling(7)}, "none.pdf");
  EXPECT_EQ(ppt::ReadInfo(none).pages, 3);
  for (int page = 1; page <= 3; ++page) {
    const ppt::Raster r = ppt::Render(none, page, kDpi);
    ASSERT_GT(r.width, 0);
    EXPECT_EQ(std::count_if(r.grey.begin(), r.grey.end(), [](unsigned char g) { return g < ppt::Raster::kInkBelow; }), 0);
  }
}

// The operation scales the view once: the page is half as large and the
// centred view's offset on the paper grows.
TEST_F(PageView, HalfScaleHalvesThePageAndMovesItInwards) {
  const std::string printed = Print({UI::Print::kFillingShrinkLarger, UI::Print::kPositionCentre, 0.5}, "half.pdf");
  const double viewX = (kPaperW - kViewW / 2) / 2, viewY = (kPaperH - kViewH / 2) / 2;
  EXPECT_GT(viewX, kViewAt);
  ExpectPlaced(printed, 2, 0.5, viewX + 0.5 * ((572 - 375) / 2), viewY + 0.5 * ((752 - 525) / 2));
}

TEST_F(PageView, APageThatFailsToDrawStaysBlankAndTheOthersPrint) {
  const std::string out = Print({UI::Print::kFillingShrinkLarger, UI::Print::kPositionCentre, 1, 2}, "fail.pdf");
  EXPECT_EQ(ppt::ReadInfo(out).pages, 3);
  const double letter = std::min(kViewW / 612, kViewH / 792);
  ExpectPlaced(out, 1, letter, kViewAt + Centre(kViewW, 612, letter), kViewAt + Centre(kViewH, 792, letter));
  const ppt::Raster blank = ppt::Render(out, 2, kDpi);
  ASSERT_GT(blank.width, 0);
  EXPECT_EQ(std::count_if(blank.grey.begin(), blank.grey.end(), [](unsigned char g) { return g < ppt::Raster::kInkBelow; }),
            0);
  const double large = std::min(kViewW / 816, kViewH / 1056);
  ExpectPlaced(out, 3, large, kViewAt + Centre(kViewW, 816, large), kViewAt + Centre(kViewH, 1056, large));
}

// Each page's words as pdftotext reads them, in reading order.
std::vector<std::vector<std::string>> TextPages(const std::string& pdf) {
  std::vector<std::vector<std::string>> pages;
  const int count = ppt::ReadInfo(pdf).pages;
  for (int n = 1; n <= count; ++n) {
    const orlo_test::RunResult r =
        orlo_test::RunTool("pdftotext -f " + std::to_string(n) + " -l " + std::to_string(n) + " '" + pdf + "' -");
    std::istringstream in(r.status == 0 ? r.output : std::string());
    pages.emplace_back(std::istream_iterator<std::string>(in), std::istream_iterator<std::string>());
  }
  return pages;
}

// Files whose text is in embedded fonts of each kind print the same words,
// page by page, as the file holds.
TEST_F(PageView, EmbeddedFontsPrintTheirText) {
  const std::filesystem::path corpus = orlo_oracle::CorpusDir();
  for (const char* name : {"py-pdf/002-trivial-libre-office-writer_002-trivial-libre-office-writer.pdf",
                           "py-pdf/021-pdfa_crazyones-pdfa.pdf"}) {
    SCOPED_TRACE(name);
    const std::string file = (corpus / name).string();
    if (!std::filesystem::exists(file)) ORLO_SKIP_OR_FAIL("the corpus file is missing");
    ppt::Window corpus_window;
    ASSERT_TRUE(corpus_window.Open(file));
    document = corpus_window.View()->getDocumentWeak();
    const std::string printed = Print({}, std::filesystem::path(name).filename().string());
    const auto want = TextPages(file);
    ASSERT_FALSE(want.empty());
    EXPECT_FALSE(want[0].empty());
    EXPECT_EQ(TextPages(printed), want);
    document.reset();
  }
}

// A long document prints every page, one at a time.
TEST_F(PageView, AThousandPagesPrintEachPage) {
  constexpr int kPages = 1000;
  std::vector<ppt::FixturePage> pages(kPages, ppt::FixturePage{300, 400, {{"Page", {50, 300}}}});
  ppt::Window long_window;
  ASSERT_TRUE(long_window.Open(ppt::WritePages("thousand.pdf", pages)));
  document = long_window.View()->getDocumentWeak();
  const std::string out = Print({}, "thousand-out.pdf");
  EXPECT_EQ(ppt::ReadInfo(out).pages, kPages);
  for (const int page : {1, kPages}) {
    const ppt::Raster r = ppt::Render(out, page, kDpi);
    ASSERT_GT(r.width, 0);
    EXPECT_GT(std::count_if(r.grey.begin(), r.grey.end(), [](unsigned char g) { return g < ppt::Raster::kInkBelow; }),
              0)
        << page;
  }
  document.reset();
}

TEST_F(PageView, ADocumentThatWentAwayMakesNoView) {
  auto settings = std::make_shared<UI::Print::Settings>();
  settings->position = &UI::Print::_Stub::_GetPosition;
  settings->autoRotate = &UI::Print::_Stub::_GetAutoRotate;
  settings->filling = &UI::Print::_Stub::_GetFilling;
  const SODetails::ServiceObjectWeakReference weak(document.get());
  EXPECT_FALSE(PrintPageView::initWithDocumentWeak(SODetails::ServiceObjectWeakReference(), settings));
  EXPECT_FALSE(PrintPageView::initWithDocumentWeak(weak, nullptr));
  ui::Ref<PrintPageView> view = PrintPageView::initWithDocumentWeak(weak, settings);
  ASSERT_TRUE(view);
  pk::Range range;
  ASSERT_TRUE(view->KnowsPageRange(&range));
  EXPECT_EQ(range, (pk::Range{1, 3}));
  // Outside an operation there is no paper: the frame stays the shared
  // paper's, and the cancel callback knows only live views.
  EXPECT_EQ(view->RectForPage(1).size.width, pk::PrintInfo::SharedPrintInfo()->PaperSize().width);
  EXPECT_FALSE(UI::PrintPageView::_Cancel(nullptr));
  int notAView = 0;
  EXPECT_FALSE(UI::PrintPageView::_Cancel(&notAView));
  EXPECT_FALSE(UI::PrintPageView::_Cancel(view->Impl()));
  document.reset();
  window.View()->closeDocumentSync();
  EXPECT_FALSE(PrintPageView::initWithDocumentWeak(weak, settings));
  EXPECT_EQ(UI::Print::_Stub::_GetPosition(), 8);
  EXPECT_FALSE(UI::Print::_Stub::_GetAutoRotate());
  EXPECT_EQ(UI::Print::_Stub::_GetFilling(), 0);
}

}  // namespace
