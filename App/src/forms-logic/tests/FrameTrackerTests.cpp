// The frame tracker on a real document view: the default frame of a click,
// turned with the page; a drag of five device pixels both ways taken as it
// is; snapping through a stand-in edit service that counts its collections;
// its drawing read back from a software bitmap: the frame outlined in its
// colour, nothing on other pages or, with the hover flag clear, before a
// press.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "FrameTracker.h"
#include "ReviewTestSupport.h"
#include "graphics/internal/RenderService.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"

namespace {

constexpr uint32_t kFrameBlue = 0xFF4D82B8u;
constexpr uint32_t kHoverOutline = BL::FrameTracker::kShowHoverFrame | BL::FrameTracker::kOutline;
constexpr BL::FrameSize kSignatureSize{185.0f, 140.0f};

std::string RotatedPdf(int rotation) {
  return mlt::PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                            "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>", "<< /Title (Turned) >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " +
                                std::to_string(rotation) + " >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
}

void ExpectRect(const SL::RectF& r, float x1, float y1, float x2, float y2) {
  EXPECT_FLOAT_EQ(r.x1, x1);
  EXPECT_FLOAT_EQ(r.y1, y1);
  EXPECT_FLOAT_EQ(r.x2, x2);
  EXPECT_FLOAT_EQ(r.y2, y2);
}

class FormFrame : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mlt::LibraryStarted()); }
};

// (page rotation, view rotation, the frame of a click at (300, 400))
struct ClickCase {
  int page;
  int view;
  SL::RectF frame;
};

TEST_F(FormFrame, AClickGivesTheDefaultFrameTurnedWithThePage) {
  const ClickCase cases[] = {
      {0, 0, {115, 400, 300, 540}},
      {90, 0, {160, 215, 300, 400}},
      {0, 90, {160, 215, 300, 400}},
      {180, 0, {300, 260, 485, 400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " + " + std::to_string(c.view));
    rvt::Viewed v(mlt::WriteFile("turned.pdf", RotatedPdf(c.page)));
    ASSERT_TRUE(v.ok());
    ASSERT_EQ(rvt::Code([&] { return v.view->SetPagesRotation(c.view); }), 0);
    BL::FrameTracker tracker(v.view.get(), kFrameBlue, 0, kSignatureSize, kHoverOutline);
    const SLPointI at = v.ToView(0, SLPointF{300, 400});
    const SLPointF p = v.ToPage(0, at);
    ASSERT_TRUE(tracker.MouseDown(at));
    EXPECT_TRUE(tracker.IsTracking());
    ASSERT_TRUE(tracker.MouseUp(at));
    EXPECT_FALSE(tracker.IsTracking());
    EXPECT_EQ(tracker.GetPageIndex(), 0u);
    const float dx = p.x - 300, dy = p.y - 400;
    ExpectRect(tracker.GetRect(), c.frame.x1 + dx, c.frame.y1 + dy, c.frame.x2 + dx, c.frame.y2 + dy);
  }
}

TEST_F(FormFrame, SmallDragsJoinTheDefaultFrameAndRealDragsStayAsDragged) {
  rvt::Viewed v(mlt::WriteFile("plain.pdf", mlt::PlainPdf(2)));
  ASSERT_TRUE(v.ok());
  BL::FrameTracker tracker(v.view.get(), kFrameBlue, 0, kSignatureSize, kHoverOutline);
  const SLPointI start = v.ToView(0, SLPointF{300, 400});
  const SLPointF s = v.ToPage(0, start);
  // 3 pixels across and 40 down: still a click, joined with the strip.
  const SLPointI thin{start.x + 3, start.y - 40};
  ASSERT_TRUE(tracker.MouseDown(start));
  EXPECT_TRUE(tracker.MouseMove(thin));
  ASSERT_TRUE(tracker.MouseUp(thin));
  const SLPointF end = v.ToPage(0, thin);
  const SL::RectF small = tracker.GetRect();
  EXPECT_FLOAT_EQ(small.x1, s.x - 185);
  EXPECT_FLOAT_EQ(small.y1, s.y);
  EXPECT_FLOAT_EQ(small.x2, s.x + (end.x - s.x));
  EXPECT_FLOAT_EQ(small.y2, std::max(s.y + 140, end.y));
  // Five pixels both ways, upwards and to the left, even off the page: the
  // dragged rectangle itself, unclamped and smaller than the default.
  const SLPointI far{start.x - 5, start.y + 5};
  ASSERT_TRUE(tracker.MouseDown(start));
  ASSERT_TRUE(tracker.MouseUp(far));
  const SLPointF corner = v.ToPage(0, far);
  ExpectRect(tracker.GetRect(), corner.x, corner.y, s.x, s.y);
  const SLPointI outside = v.ToView(0, SLPointF{700, -50});
  ASSERT_TRUE(tracker.MouseDown(start));
  ASSERT_TRUE(tracker.MouseUp(outside));
  const SLPointF o = v.ToPage(0, outside);
  ExpectRect(tracker.GetRect(), s.x, o.y, o.x, s.y);
  // A release with no press ends nothing.
  EXPECT_FALSE(tracker.MouseUp(start));
}

TEST_F(FormFrame, APressOffThePagesStartsNothing) {
  rvt::Viewed v(mlt::WriteFile("plain.pdf", mlt::PlainPdf(1)), SLSizeI{2000, 2000});
  ASSERT_TRUE(v.ok());
  BL::FrameTracker tracker(v.view.get(), kFrameBlue, 0, kSignatureSize, kHoverOutline);
  const SLPointI gap{1, 1};
  unsigned page = 0;
  v.view->GetPageAtPoint(&gap, &page);
  ASSERT_EQ(page, BL::FrameTracker::kNoPage) << "the corner of the view lies on a page";
  EXPECT_FALSE(tracker.MouseDown(gap));
  EXPECT_FALSE(tracker.IsTracking());
  EXPECT_FALSE(tracker.MouseMove(gap));
  EXPECT_EQ(tracker.GetPageIndex(), BL::FrameTracker::kNoPage);
  EXPECT_TRUE(tracker.MouseMove(v.ToView(0, SLPointF{300, 400})));
  EXPECT_EQ(tracker.GetPageIndex(), 0u);
}

// ---------------------------------------------------------------- snapping

// The stand-in "EditCoreService" of fixture/CountingEditCore.cpp: its snap
// targets move every rectangle by (7, -3). It takes the real service's
// place in the provider the tracker asks, and the real one goes back after
// the test.
constexpr float kSnapX = 7.0f, kSnapY = -3.0f;
constexpr const char* kEditCore = "EditCoreService";
constexpr const char* kCountingEditCore = "CountingEditCore";
constexpr const char* kSingle = "single";
constexpr int kNoForceLoad = 0;

constexpr const char* kProviders[] = {"root-registry.so", "logic-registry.so", "ui-registry.so"};

// In a child process of its own: the stand-in stays in the providers, and
// the rest of the program keeps the real service.
class SnappingFrame : public FormFrame {
 protected:
  using Reg = int (*)(const char*, const char*, const char*, const char*, int);
  void SetUp() override {
    FormFrame::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  // Enters the stand-in in every provider a lookup may reach; false when
  // one is missing or the stand-in does not answer.
  bool EnterStandIn() {
    for (const char* name : kProviders) {
      void* provider = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
      const auto reg = provider ? reinterpret_cast<Reg>(dlsym(provider, "ServiceProviderRegService")) : nullptr;
      if (!reg || reg(kEditCore, kCountingEditCore, ORLO_COUNTING_EDIT_CORE_MODULE, kSingle, kNoForceLoad) != 0)
        return false;
    }
    if (!SP::GetService(kEditCore)) return false;
    void* module = dlopen(ORLO_COUNTING_EDIT_CORE_MODULE, RTLD_NOW | RTLD_NOLOAD);
    if (!module) return false;
    collections_ = reinterpret_cast<int (*)()>(dlsym(module, "counting_edit_core_collections"));
    snapMoves_ = reinterpret_cast<int (*)()>(dlsym(module, "counting_edit_core_snap_moves"));
    return collections_ && snapMoves_;
  }
  int Collections() const { return collections_(); }
  int SnapMoves() const { return snapMoves_(); }
  void Run();

  int (*collections_)() = nullptr;
  int (*snapMoves_)() = nullptr;
};

void SnappingFrame::Run() {
  rvt::Viewed v(mlt::WriteFile("plain.pdf", mlt::PlainPdf(2)));
  ASSERT_TRUE(v.ok());
  // After the view: bringing the logic layer up enters the real service.
  ASSERT_TRUE(EnterStandIn()) << "the stand-in edit service is not reached";
  BL::FrameTracker tracker(v.view.get(), kFrameBlue, 0, kSignatureSize, kHoverOutline);
  const int before = Collections();
  const SLPointI at = v.ToView(0, SLPointF{300, 400});
  ASSERT_TRUE(tracker.MouseMove(at));
  EXPECT_EQ(Collections(), before + 1) << "the first page hovered";
  for (int i = 1; i <= 10; ++i) ASSERT_TRUE(tracker.MouseMove(SLPointI{at.x + i, at.y + i}));
  EXPECT_EQ(Collections(), before + 1) << "moves on the same page";
  // The default frame under the pointer moves by the targets' offset.
  const SLPointI still = v.ToView(0, SLPointF{300, 400});
  ASSERT_TRUE(tracker.MouseMove(still));
  const SLPointF p = v.ToPage(0, still);
  ExpectRect(tracker.GetRect(), p.x - 185 + kSnapX, p.y + kSnapY, p.x + kSnapX, p.y + 140 + kSnapY);

  // Near the top of the second page: another page hovered.
  const SLPointI second = v.ToView(1, SLPointF{300, 700});
  unsigned page = BL::FrameTracker::kNoPage;
  v.view->GetPageAtPoint(&second, &page);
  ASSERT_EQ(page, 1u) << "the second page is not under the point";
  ASSERT_TRUE(tracker.MouseMove(second));
  EXPECT_EQ(tracker.GetPageIndex(), 1u);
  EXPECT_EQ(Collections(), before + 2);

  // A drag collects nothing while it goes; the first move after the release
  // collects the targets again, which now hold the frame just placed.
  ASSERT_TRUE(tracker.MouseDown(second));
  const SLPointI end{second.x - 40, second.y - 30};
  for (int i = 1; i <= 10; ++i) ASSERT_TRUE(tracker.MouseMove(SLPointI{second.x - 4 * i, second.y - 3 * i}));
  EXPECT_EQ(Collections(), before + 2);
  ASSERT_TRUE(tracker.MouseUp(end));
  // A real drag is the dragged rectangle, unsnapped.
  const SLPointF s = v.ToPage(1, second), e = v.ToPage(1, end);
  const int moves = SnapMoves();
  ExpectRect(tracker.GetRect(), std::min(s.x, e.x), std::min(s.y, e.y), std::max(s.x, e.x), std::max(s.y, e.y));
  EXPECT_EQ(SnapMoves(), moves);
  ASSERT_TRUE(tracker.MouseMove(end));
  EXPECT_EQ(Collections(), before + 3);
  for (int i = 1; i <= 10; ++i) ASSERT_TRUE(tracker.MouseMove(SLPointI{end.x + i, end.y}));
  EXPECT_EQ(Collections(), before + 3);
}

TEST_F(SnappingFrame, SnapTargetsAreCollectedPerPageAndReleaseNeverPerMove) {
  EXPECT_EXIT(
      {
        Run();
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- drawing

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kOutlineOnly = BL::FrameTracker::kOutline;
constexpr int kCanvasWidth = 612, kCanvasHeight = 792;

// A white bitmap whose transformation maps page space onto it at 1:1, as
// the view's drawing event hands a page; read back once painted.
struct Canvas {
  explicit Canvas(const rvt::Ptr<RenderService>& service) {
    const GBitmapAttrs attrs{kCanvasWidth, kCanvasHeight, GPixelFormat_ARGB8p, 72, 72};
    GBitmap* raw = nullptr;
    service->CreateBitmap(&attrs, &raw);
    bitmap = rvt::Ptr<GBitmap>::Attach(raw);
    GRenderTarget* t = nullptr;
    service->CreateBitmapRenderTarget(raw, GRuntimeMode_Software, &t);
    target = rvt::Ptr<GRenderTarget>::Attach(t);
    target->BeginPaint();
    target->Clear(kWhite);
    const SL::Matrix flip(1, 0, 0, -1, 0, kCanvasHeight);
    target->SetCTM(&flip);
  }
  // Ends the painting and keeps the pixels.
  void Done() {
    target->EndPaint();
    pixels.assign(std::size_t(kCanvasWidth) * kCanvasHeight, 0);
    const SLRectI all{0, 0, kCanvasWidth, kCanvasHeight};
    GLockedData data{};
    ASSERT_EQ(bitmap->Lock(&all, GLockMode_Read, &data), 0);
    for (int y = 0; y < kCanvasHeight; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data.bits + std::ptrdiff_t(y) * data.stride);
      for (int x = 0; x < kCanvasWidth; ++x) pixels[std::size_t(y) * kCanvasWidth + x] = row[x];
    }
    bitmap->Unlock();
  }
  // The pixel under a page point.
  uint32_t At(float x, float y) const {
    const int px = int(x), py = int(kCanvasHeight - y);
    if (px < 0 || py < 0 || px >= kCanvasWidth || py >= kCanvasHeight) return 0;
    return pixels[std::size_t(py) * kCanvasWidth + px];
  }
  // The pixel of a device column and row.
  uint32_t Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= kCanvasWidth || y >= kCanvasHeight) return 0;
    return pixels[std::size_t(y) * kCanvasWidth + x];
  }
  // Whether a pixel within two of the page point carries the colour.
  bool Near(float x, float y, uint32_t colour) const {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (Close(At(x + dx, y + dy), colour)) return true;
    return false;
  }
  bool Blank() const {
    return std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == kWhite; });
  }
  // The colour laid over white, whatever the hairline's coverage: the same
  // part of the way from white in every channel.
  static bool Close(uint32_t pixel, uint32_t colour) {
    double low = 1.0, high = 0.0;
    for (int shift = 0; shift < 24; shift += 8) {
      const double c = double((colour >> shift) & 0xFF), p = double((pixel >> shift) & 0xFF);
      const double coverage = (255.0 - p) / (255.0 - c);
      low = std::min(low, coverage);
      high = std::max(high, coverage);
    }
    return low >= 0.3 && high - low <= 0.08;
  }
  rvt::Ptr<GBitmap> bitmap;
  rvt::Ptr<GRenderTarget> target;
  std::vector<uint32_t> pixels;
};

TEST_F(FormFrame, TheFrameIsOutlinedOnItsPageOnly) {
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  rvt::Viewed v(mlt::WriteFile("plain.pdf", mlt::PlainPdf(2)));
  ASSERT_TRUE(v.ok());
  BL::FrameTracker tracker(v.view.get(), kFrameBlue, 0, kSignatureSize, kOutlineOnly);
  const SLPointI at = v.ToView(0, SLPointF{300, 400});
  const SLPointF p = v.ToPage(0, at);
  const SLPointI to = v.ToView(0, SLPointF{450, 300});
  const SLPointF q = v.ToPage(0, to);
  {
    Canvas hover(render);
    tracker.MouseMove(at);
    tracker.Draw(0, hover.target.get());
    hover.Done();
    EXPECT_TRUE(hover.Blank()) << "without the hover flag nothing before a press";
  }
  ASSERT_TRUE(tracker.MouseDown(at));
  tracker.MouseMove(to);
  Canvas dragged(render), other(render);
  tracker.Draw(0, dragged.target.get());
  tracker.Draw(1, other.target.get());
  dragged.Done();
  other.Done();
  EXPECT_TRUE(other.Blank()) << "nothing on another page";
  // The dragged band: its four sides in the frame colour, no fill inside.
  const float midX = (p.x + q.x) / 2, midY = (p.y + q.y) / 2;
  EXPECT_TRUE(dragged.Near(p.x, midY, kFrameBlue)) << std::hex << dragged.At(p.x, midY);
  EXPECT_TRUE(dragged.Near(q.x, midY, kFrameBlue)) << std::hex << dragged.At(q.x, midY);
  EXPECT_TRUE(dragged.Near(midX, p.y, kFrameBlue)) << std::hex << dragged.At(midX, p.y);
  EXPECT_TRUE(dragged.Near(midX, q.y, kFrameBlue)) << std::hex << dragged.At(midX, q.y);
  EXPECT_EQ(dragged.At(midX, midY), kWhite);
  EXPECT_EQ(dragged.At(p.x - 20, midY), kWhite) << "nothing outside the band";
  // A hairline through the pixel centres: the corners' device columns and
  // rows carry the frame colour, their neighbours nothing; a line between
  // two centres would share itself between two columns.
  const int row = int(kCanvasHeight - midY), left = int(std::min(p.x, q.x)), right = int(std::max(p.x, q.x));
  const int column = int(midX), top = int(kCanvasHeight - std::max(p.y, q.y)),
            bottom = int(kCanvasHeight - std::min(p.y, q.y));
  for (const auto& [x, y] : {std::pair{left, row}, std::pair{right, row}, std::pair{column, top},
                             std::pair{column, bottom}}) {
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
    EXPECT_TRUE(Canvas::Close(dragged.Pixel(x, y), kFrameBlue)) << std::hex << dragged.Pixel(x, y);
    const bool vertical = x != column;
    EXPECT_EQ(dragged.Pixel(vertical ? x - 1 : x, vertical ? y : y - 1), kWhite);
    EXPECT_EQ(dragged.Pixel(vertical ? x + 1 : x, vertical ? y : y + 1), kWhite);
  }
  ASSERT_TRUE(tracker.MouseUp(to));
  Canvas released(render);
  tracker.Draw(0, released.target.get());
  released.Done();
  EXPECT_TRUE(released.Blank()) << "without the hover flag nothing after the release";
}

TEST_F(FormFrame, TheHoverFrameShowsTheDefaultSizeUnderThePointer) {
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  rvt::Viewed v(mlt::WriteFile("plain.pdf", mlt::PlainPdf(2)));
  ASSERT_TRUE(v.ok());
  BL::FrameTracker tracker(v.view.get(), kFrameBlue, 0, kSignatureSize, kHoverOutline);
  ASSERT_TRUE(tracker.MouseMove(v.ToView(0, SLPointF{300, 400})));
  // Where the tracker puts it (snapping may move it); drawn as it says.
  const SL::RectF frame = tracker.GetRect();
  EXPECT_FLOAT_EQ(frame.x2 - frame.x1, kSignatureSize.width);
  EXPECT_FLOAT_EQ(frame.y2 - frame.y1, kSignatureSize.height);
  Canvas hover(render), other(render);
  tracker.Draw(0, hover.target.get());
  tracker.Draw(1, other.target.get());
  hover.Done();
  other.Done();
  const float midX = (frame.x1 + frame.x2) / 2, midY = (frame.y1 + frame.y2) / 2;
  EXPECT_TRUE(hover.Near(frame.x1, midY, kFrameBlue)) << std::hex << hover.At(frame.x1, midY);
  EXPECT_TRUE(hover.Near(midX, frame.y2, kFrameBlue)) << std::hex << hover.At(midX, frame.y2);
  EXPECT_EQ(hover.At(midX, midY), kWhite);
  EXPECT_TRUE(other.Blank());
  // Off every page the frame goes.
  tracker.Hide();
  Canvas hidden(render);
  tracker.Draw(0, hidden.target.get());
  hidden.Done();
  EXPECT_TRUE(hidden.Blank());
}

}  // namespace
