// The render window's pixels against the page-drawing driver: each page,
// where the document view maps it, is the driver's image at 96·z·r dots
// per inch within one step per channel, framed by the background colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "WindowKitTestSupport.h"
#include "ZUVI/Page.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "support-proxy/atom_of.h"

namespace {

using wkt::Host;

constexpr int kTolerance = 1;
constexpr double kViewDpi = 96;

using Image = wkt::PpmImage;

std::string Driver() { return std::string(ORLO_STAGE_DIR) + "/bin/zuvi-render"; }

// The driver's image of page `page` (from 1) at dpi.
bool Reference(const std::string& file, int page, double dpi, Image* out) {
  const std::string prefix = wkt::WorkFolder() + "/ref";
  // The driver's own leak check is not what is tested here.
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  char dpiText[32];
  std::snprintf(dpiText, sizeof dpiText, "%.4f", dpi);
  const int status = pk::test::RunTool(
      {Driver(), "--dpi", dpiText, "--page", std::to_string(page), "--format", "ppm", "-o", prefix, file});
  if (status != 0) return false;
  return wkt::ReadPpm(prefix + "-" + std::to_string(page) + ".ppm", out);
}

using SL::AtomOf;

// Compares every page the view shows with the driver's image; answers the
// number of pages compared.
int ComparePages(Host& host, const std::string& file, const std::string& label) {
  int w = 0, h = 0;
  const auto px = host.Grab(&w, &h);
  const double ratio = host.window->BackingScaleFactor();
  // The high-density run sets the scale factor for the whole program.
  const char* scale = std::getenv("QT_SCALE_FACTOR");
  if (scale) {
    EXPECT_EQ(ratio, std::atof(scale)) << label;
  }
  auto view = host.render->GetDocumentViewWeak();
  float zoom = 0;
  view->GetZoom(&zoom);
  _BLPageRange range{0xFFFFFFFFu, 0};
  view->GetVisibleRange(&range);
  BLDocument* rawDoc = nullptr;
  view->GetDocument(&rawDoc);
  const auto doc = SODetails::BasicServiceObjectPtr<BLDocument>::Attach(rawDoc);
  int compared = 0;
  for (unsigned p = range.first; range.first != 0xFFFFFFFFu && p <= range.last; ++p) {
    _PDPageRec* rawPage = nullptr;
    doc->GetPage(p, &rawPage);
    const ZUVI::Page page(rawPage, true);
    const SL::RectF box = page.GetPageBox();
    const SLRectF pageRect{box.x1, box.y1, box.x2, box.y2};
    SLRectI shown{0, 0, 0, 0};
    view->MapRectToDevice(p, &pageRect, &shown);
    Image ref;
    if (!Reference(file, int(p) + 1, kViewDpi * zoom * ratio, &ref)) {
      ADD_FAILURE() << label << ": the driver drew no page " << p + 1;
      continue;
    }
    const int left = int(std::lround(shown.left * ratio)), top = int(std::lround(shown.top * ratio));
    int worst = 0, checked = 0;
    // The driver's image ends on whole pixels; the view's page edge where
    // the page ends, which may cover its last pixels in part.
    const int width = std::min(ref.width, int(std::floor((shown.right - shown.left) * ratio)));
    const int height = std::min(ref.height, int(std::floor((shown.bottom - shown.top) * ratio)));
    for (int y = 0; y < height; ++y) {
      const int wy = top + y;
      if (wy < 0 || wy >= h) continue;
      for (int x = 0; x < width; ++x) {
        const int wx = left + x;
        if (wx < 0 || wx >= w) continue;
        const uint32_t got = px[size_t(wy) * w + wx];
        const uint8_t* want = &ref.rgb[(size_t(y) * ref.width + x) * 3];
        const int channels[3] = {int((got >> 16) & 0xFF), int((got >> 8) & 0xFF), int(got & 0xFF)};
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(channels[c] - int(want[c])));
        ++checked;
      }
    }
    EXPECT_GT(checked, 0) << label << " page " << p + 1;
    EXPECT_LE(worst, kTolerance) << label << " page " << p + 1 << " at (" << left << "," << top << ") zoom "
                                 << zoom << " ratio " << ratio << " ref " << ref.width << "x" << ref.height;
    ++compared;
  }
  return compared;
}

struct Layout {
  const char* name;
  bool fitWidth;
  float zoom;
};

// Two pages smaller than the window, with text, strokes and colours.
std::string Fixture() {
  const std::string page1 =
      "0.9 0.2 0.1 rg 20 20 120 80 re f 0 0 0.8 RG 3 w 10 150 m 280 190 l S "
      "BT /F1 18 Tf 0 0 0 rg 30 210 Td (Orlo window pixels) Tj ET";
  const std::string page2 = "0.1 0.6 0.3 rg 40 40 m 250 60 l 150 230 l h f BT /F1 11 Tf 20 20 Td (two) Tj ET";
  return wkt::WriteFile("pixels.pdf", wkt::TwoPagePdf(300, 250, page1, page2));
}

TEST(RenderWindowPixels, PagesMatchTheDriverAtEachZoomAndLayout) {
  const std::string file = Fixture();
  const Layout layouts[] = {{"Single", false, 1.0f},    {"Single", false, 0.5f}, {"Single", false, 1.5f},
                            {"Continuous", false, 1.0f}, {"Continuous", true, 0}, {"Single", true, 0}};
  for (const Layout& l : layouts) {
    Host host({700, 600});
    ASSERT_EQ(host.render->OpenDocumentSync(file), 0);
    auto view = host.render->GetDocumentViewWeak();
    ASSERT_EQ(view->SetLayout(AtomOf(l.name)), 0) << l.name;
    if (l.fitWidth) {
      host.render->SetPageViewType(kBLZoomFitWidth);
    } else {
      host.render->SetZoom(l.zoom, nullptr);
    }
    ASSERT_TRUE(host.Settle());
    int w = 0, h = 0;
    const auto px = host.Grab(&w, &h);
    EXPECT_EQ(wkt::Rgb(px[size_t(1) * w + 1]), wkt::Rgb(wkt::kBackground)) << l.name;
    const std::string label = std::string(l.name) + (l.fitWidth ? " fit width" : " zoom " + std::to_string(l.zoom));
    EXPECT_GE(ComparePages(host, file, label), 1) << label;
  }
}

// A press on a word puts the caret there: each blink tick inverts its
// line's pixels, the next puts them back. The line lights the pixel column
// the view gives for the caret, the one its edge falls in.
TEST(RenderWindowPixels, ACaretTickTogglesItsLinesPixelsAndTheNextRestoresThem) {
  Host host({600, 500});
  ASSERT_EQ(host.render->OpenDocumentSync(wkt::kSecurityFixtures + "base.pdf"), 0);
  host.render->SetZoom(1.0f, nullptr);
  ASSERT_TRUE(host.Settle());
  auto view = host.render->GetDocumentViewWeak();
  SLPointI caretTop{-1, -1};
  SOEvent::Subscriptions watched;
  watched += view->SubscribeEvent_OnCaretPositionChanged([&](const SLPointI* top, const SLPointI*) {
    if (top) caretTop = *top;
  });
  // Inside "encrypted" (pdftotext -bbox: 106..158 x 63.4..74.5 from the top
  // of a 792-point page).
  const SLPointF onWord{130, 792 - 69};
  SLPointI at{0, 0};
  view->MapPointToDevice(0, &onWord, &at);
  const pk::Point press{double(at.x), host.window->ContentRect().size.height - at.y};
  pk::test::MouseDown(host.window.get(), press);
  pk::test::MouseUp(host.window.get(), press);
  ASSERT_TRUE(host.Settle());
  // Grabs right after each of the next three ticks.
  auto nextTick = [&] {
    const bool before = host.render->CaretShown();
    for (int i = 0; i < 100 && host.render->CaretShown() == before; ++i)
      pk::RunLoop::Main().RunMode(pk::kDefaultMode, pk::After(0.02));
    EXPECT_NE(host.render->CaretShown(), before) << "no tick came";
    int w = 0, h = 0;
    return host.Grab(&w, &h);
  };
  int w = 0, h = 0;
  host.Grab(&w, &h);
  const auto a = nextTick(), b = nextTick(), c = nextTick();
  ASSERT_EQ(a.size(), b.size());
  int changed = 0, minX = w, maxX = -1, minY = h, maxY = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (a[size_t(y) * w + x] != b[size_t(y) * w + x]) {
        ++changed;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  const double ratio = w / host.window->ContentRect().size.width;
  ASSERT_GT(changed, 0);
  // One thin upright line about the text line's height, in the caret's
  // own column.
  EXPECT_LE(maxX - minX + 1, int(std::ceil(2 * ratio))) << minX << ".." << maxX;
  EXPECT_EQ(minX, int(caretTop.x * ratio)) << minX << ".." << maxX;
  EXPECT_GE(maxY - minY + 1, int(8 * ratio)) << minY << ".." << maxY;
  EXPECT_EQ(a, c);
}

}  // namespace
