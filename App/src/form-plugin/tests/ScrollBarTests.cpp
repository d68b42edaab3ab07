// The form controls' scroll bar: its range and clamping, presses classified
// along the bar (turned too), the auto-repeat of a held press on the main
// run loop's virtual clock, thumb drags, the owner's placement, and its
// drawing on a software bitmap read back pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ScriptSupport.h"
#include "ScrollBar.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderTarget.h"
#include "pk/RunLoop.h"
#include "render-service/GBitmap.h"
#include "service-common/ServiceProviderClient.h"

using form_plugin::Ptr;
using form_plugin::SBCode;
using form_plugin::ScrollBar;

namespace {

constexpr pk::TimePoint kClockStart = 1'000'000'000ull;
constexpr double kNsPerMs = 1e6;
constexpr int kNoReport = -1;

// A bar 12 wide and 100 long, its arrows 10 long; range 0..10 with a page of
// 2 makes one position 8 units long and puts the thumb at 74..90 from the
// low end while the position is 0.
const SL::RectF kUpright(100, 100, 112, 200);
const SL::RectF kTurned(300, 500, 400, 512);
constexpr int kRange = 10;
constexpr int kPage = 2;

// What the bar reported and when, in milliseconds after the press. Like an
// owner, it writes line and page steps back as the new position.
class Owner {
 public:
  explicit Owner(ScrollBar& bar, bool follow = true) : bar_(bar) {
    connection_ = bar.Scrolled.connect([this, follow](SBCode code, int position) {
      reports.push_back(Report{code, position, Elapsed()});
      if (!follow) return;
      const int at = bar_.GetScrollPos();
      if (code == form_plugin::SBLineDown || code == form_plugin::SBPageDown) bar_.SetScrollPos(at + 1);
      if (code == form_plugin::SBLineUp || code == form_plugin::SBPageUp) bar_.SetScrollPos(at - 1);
    });
  }
  struct Report {
    SBCode code;
    int position;
    long ms;
  };
  void Start() { start_ = pk::Now(); }
  long Elapsed() const { return std::lround(double(pk::Now() - start_) / kNsPerMs); }
  std::vector<Report> reports;

 private:
  ScrollBar& bar_;
  pk::TimePoint start_ = pk::Now();
  boost::signals2::scoped_connection connection_;
};

// Runs the main run loop until `ms` milliseconds of the virtual clock passed.
void RunFor(double ms) {
  const pk::TimePoint end = pk::After(ms / 1000.0);
  while (pk::Now() < end) pk::RunLoop::Main().RunMode(pk::kDefaultMode, end);
}

class ScrollBarTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pk::RunLoop::Main().UseVirtualClock(kClockStart); }
  void SetUp() override {
    bar = std::make_unique<ScrollBar>();
    bar->SetScrollRange(0, kRange);
    bar->SetPageSize(kPage);
    bar->SetPlacement(kUpright, 0);
  }
  std::unique_ptr<ScrollBar> bar;
};

TEST_F(ScrollBarTest, RangePageAndPositionClampInOrder) {
  ScrollBar fresh;
  EXPECT_EQ(fresh.GetMin(), 0);
  EXPECT_EQ(fresh.GetMax(), 100);
  EXPECT_EQ(fresh.GetPageSize(), 1);
  EXPECT_FALSE(fresh.IsVisible());
  fresh.SetScrollRange(10, 0);
  EXPECT_EQ(fresh.GetMin(), 0);
  EXPECT_EQ(fresh.GetMax(), 10);
  struct Case {
    int min, max, page, position, expected;
  };
  for (const Case& c : {Case{0, 10, 2, 9, 8}, Case{0, 10, 2, -3, 0}, Case{0, 10, 2, 5, 5}, Case{4, 10, 20, 9, 4},
                        Case{4, 10, 20, -1, 4}, Case{0, 10, 10, 3, 0},
                        Case{std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 1,
                             std::numeric_limits<int>::max(), std::numeric_limits<int>::max() - 1}}) {
    ScrollBar b;
    b.SetScrollRange(c.min, c.max);
    b.SetPageSize(c.page);
    b.SetScrollPos(c.position);
    EXPECT_EQ(b.GetScrollPos(), c.expected) << c.min << ".." << c.max << " page " << c.page << " at " << c.position;
  }
  // A page larger than the range keeps every setter at the minimum.
  ScrollBar wide;
  wide.SetScrollRange(3, 5);
  wide.SetPageSize(7);
  for (int p : {0, 3, 4, 5, 100}) {
    wide.SetScrollPos(p);
    EXPECT_EQ(wide.GetScrollPos(), 3) << p;
  }
  wide.SetScrollRange(3, 6);
  EXPECT_EQ(wide.GetScrollPos(), 3);
}

// One press at each place along the bar, with no repeat looked at: the
// code reported at the press itself, or none.
TEST_F(ScrollBarTest, PressesAreClassifiedAlongTheBar) {
  struct Case {
    const char* what;
    float rotation;
    SLPointF at;
    int position;
    bool taken;
    int code;  // kNoReport: nothing at the press
    bool drags;
  };
  const Case cases[] = {
      {"down arrow", 0, {106, 105}, 0, true, form_plugin::SBLineDown, false},
      {"down arrow's top", 0, {106, 110}, 0, true, form_plugin::SBLineDown, false},
      {"track below the thumb", 0, {106, 150}, 0, true, form_plugin::SBPageDown, false},
      {"thumb", 0, {106, 180}, 0, true, kNoReport, true},
      {"track above the thumb", 0, {106, 185}, 3, true, form_plugin::SBPageUp, false},
      {"up arrow", 0, {106, 195}, 0, true, form_plugin::SBLineUp, false},
      {"low edge", 0, {106, 100}, 0, true, kNoReport, false},
      {"high edge", 0, {106, 200}, 0, true, kNoReport, false},
      {"left edge", 0, {100, 150}, 0, true, form_plugin::SBPageDown, false},
      {"beside the bar", 0, {113, 150}, 0, false, kNoReport, false},
      {"below the bar", 0, {106, 99}, 0, false, kNoReport, false},
      {"no number", 0, {std::nanf(""), 150}, 0, false, kNoReport, false},
      // Turned a quarter: the bar runs along x, its low end on the right.
      {"turned down arrow", 90, {395, 506}, 0, true, form_plugin::SBLineDown, false},
      {"turned up arrow", 90, {305, 506}, 0, true, form_plugin::SBLineUp, false},
      {"turned track", 90, {350, 506}, 0, true, form_plugin::SBPageDown, false},
      {"turned thumb", 90, {320, 506}, 0, true, kNoReport, true},
      {"beside the turned bar", 90, {350, 513}, 0, false, kNoReport, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScrollBar b;
    b.SetScrollRange(0, kRange);
    b.SetPageSize(kPage);
    b.SetScrollPos(c.position);
    b.SetPlacement(c.rotation == 0 ? kUpright : kTurned, c.rotation);
    Owner owner(b, false);
    EXPECT_EQ(b.MouseDown(c.at), c.taken);
    if (c.code == kNoReport) {
      EXPECT_TRUE(owner.reports.empty());
    } else {
      ASSERT_EQ(owner.reports.size(), 1u);
      EXPECT_EQ(owner.reports[0].code, c.code);
      EXPECT_EQ(owner.reports[0].position, 0);
    }
    EXPECT_EQ(b.IsDragging(), c.drags);
    // A press the bar took repeats unless it grabbed the thumb.
    EXPECT_EQ(b.IsRepeating(), c.taken && !c.drags);
    EXPECT_FALSE(b.MouseUp(c.at));
    EXPECT_FALSE(b.IsRepeating());
    EXPECT_FALSE(b.IsDragging());
  }
}

// Held presses on the virtual clock: each case presses, runs the loop,
// maybe destroys the bar or releases, and runs on.
TEST_F(ScrollBarTest, HeldPressesRepeatEvery150Milliseconds) {
  struct Case {
    const char* what;
    SLPointF at;
    double holdMs;
    enum { kRelease, kDestroy, kKeep } then;
    std::vector<long> times;
    std::vector<int> codes;
    bool dragsAtEnd;
  };
  const Case cases[] = {
      {"held down arrow", {106, 105}, 310, Case::kRelease, {0, 150, 300}, {3, 3, 3}, false},
      {"held up arrow at the top", {106, 195}, 310, Case::kRelease, {0, 150, 300}, {4, 4, 4}, false},
      // Paging moves the thumb down to the pointer: the fourth tick lands on
      // it, stops its own timer and starts a drag.
      {"held track", {106, 150}, 1000, Case::kKeep, {0, 150, 300}, {5, 5, 5}, true},
      {"destroyed mid-repeat", {106, 105}, 160, Case::kDestroy, {0, 150}, {3, 3}, false},
      {"released mid-repeat", {106, 105}, 160, Case::kRelease, {0, 150}, {3, 3}, false},
      {"held on the low edge", {106, 100}, 460, Case::kRelease, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = std::make_unique<ScrollBar>();
    b->SetScrollRange(0, kRange);
    b->SetPageSize(kPage);
    b->SetPlacement(kUpright, 0);
    Owner owner(*b);
    owner.Start();
    ASSERT_TRUE(b->MouseDown(c.at));
    RunFor(c.holdMs);
    if (c.then == Case::kDestroy) b.reset();
    if (c.then == Case::kRelease) b->MouseUp(c.at);
    RunFor(1000);
    std::vector<long> times;
    std::vector<int> codes;
    for (const auto& r : owner.reports) {
      times.push_back(r.ms);
      codes.push_back(r.code);
    }
    EXPECT_EQ(times, c.times);
    EXPECT_EQ(codes, c.codes);
    if (!b) continue;
    EXPECT_EQ(b->IsDragging(), c.dragsAtEnd);
    EXPECT_FALSE(b->IsRepeating() && c.dragsAtEnd);
  }
}

// A drag reports the position under the pointer on every move, changed or
// not, clamped at both ends; the bar's own position waits for the owner.
TEST_F(ScrollBarTest, ThumbDragsReportClampedPositions) {
  Owner owner(*bar, false);
  ASSERT_TRUE(bar->MouseDown(SLPointF{106, 184}));  // 10 above the thumb's low edge
  ASSERT_TRUE(bar->IsDragging());
  struct Move {
    float y;
    int position;
  };
  for (const Move& m : {Move{184, 0}, Move{184, 0}, Move{176, 1}, Move{160, 3}, Move{159, 3}, Move{500, 0},
                        Move{-500, kRange - kPage}}) {
    owner.reports.clear();
    // Off the bar sideways the drag goes on.
    EXPECT_TRUE(bar->MouseMove(SLPointF{300, m.y}, true)) << m.y;
    ASSERT_EQ(owner.reports.size(), 1u) << m.y;
    EXPECT_EQ(owner.reports[0].code, form_plugin::SBThumbTrack);
    EXPECT_EQ(owner.reports[0].position, m.position) << m.y;
  }
  EXPECT_EQ(bar->GetScrollPos(), 0);
  // Without the button a drag reports nothing.
  owner.reports.clear();
  EXPECT_TRUE(bar->MouseMove(SLPointF{106, 150}, false));
  EXPECT_TRUE(owner.reports.empty());
  bar->MouseUp(SLPointF{106, 150});
  EXPECT_FALSE(bar->MouseMove(SLPointF{300, 150}, true));
  EXPECT_TRUE(bar->MouseMove(SLPointF{106, 150}, false));
  EXPECT_TRUE(owner.reports.empty());

  // A hidden bar still answers; an empty placement never does.
  bar->SetVisible(false);
  EXPECT_TRUE(bar->MouseDown(SLPointF{106, 105}));
  bar->MouseUp(SLPointF{106, 105});
  bar->SetPlacement(SL::RectF(100, 100, 100, 200), 0);
  EXPECT_FALSE(bar->MouseDown(SLPointF{100, 150}));
  EXPECT_FALSE(bar->MouseMove(SLPointF{100, 150}, true));

  // With no step (max equal to min) the thumb fills the track: a press on it
  // reports nothing and drags nothing.
  ScrollBar still;
  still.SetScrollRange(0, 0);
  still.SetPlacement(kUpright, 0);
  Owner quiet(still, false);
  EXPECT_TRUE(still.MouseDown(SLPointF{106, 150}));
  EXPECT_FALSE(still.IsDragging());
  EXPECT_TRUE(still.MouseMove(SLPointF{106, 120}, true));
  EXPECT_TRUE(quiet.reports.empty());
  EXPECT_TRUE(still.MouseDown(SLPointF{106, 105}));
  ASSERT_EQ(quiet.reports.size(), 1u);
  EXPECT_EQ(quiet.reports[0].code, form_plugin::SBLineDown);
}

// The owner's strip: 12 wide (or a third less than the inner width) along
// the right of the widget's own frame, one unit inside; none in a widget
// thinner than its borders.
TEST_F(ScrollBarTest, OwnersPlaceTheBarAlongTheRightOfTheTurnedFrame) {
  struct Case {
    const char* what;
    SLRectF widget;
    float rotation, border;
    int32_t style;
    SL::RectF expected;
  };
  const Case cases[] = {
      {"upright", {50, 500, 250, 540}, 0, 1, 0, SL::RectF(238, 502, 248, 538)},
      {"beveled", {50, 500, 250, 540}, 0, 1, 2, SL::RectF(237, 503, 247, 537)},
      {"narrow", {50, 500, 62, 540}, 0, 0, 0, SL::RectF(55, 501, 61, 539)},
      {"quarter turn", {300, 400, 320, 600}, 90, 0, 0, SL::RectF(301, 589, 319, 599)},
      {"half turn", {50, 500, 250, 540}, 180, 0, 0, SL::RectF(51, 501, 61, 539)},
      {"three quarters", {300, 400, 320, 600}, 270, 0, 0, SL::RectF(301, 401, 319, 411)},
      {"thicker borders than the widget", {50, 500, 250, 506}, 0, 4, 0, SL::RectF()},
      {"no width", {50, 500, 50, 540}, 0, 0, 0, SL::RectF()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SL::RectF got = ScrollBar::PlaceInWidget(c.widget, c.rotation, c.border, c.style);
    EXPECT_NEAR(got.Left(), c.expected.Left(), 1e-3);
    EXPECT_NEAR(got.Right(), c.expected.Right(), 1e-3);
    EXPECT_NEAR(got.Bottom(), c.expected.Bottom(), 1e-3);
    EXPECT_NEAR(got.Top(), c.expected.Top(), 1e-3);
  }
}

// Page x 0..120, y 0..120 at four pixels a unit, on opaque black so that
// the bar's near-white parts stand out.
// Probes for the hairline outline rather than one colour.
constexpr uint32_t kOutlineEdge = 0;

class BarCanvas {
 public:
  static constexpr float kScale = 4.0f;
  static constexpr int kSide = 480;
  static constexpr uint32_t kBlack = 0xFF000000u;

  void Draw(ScrollBar& bar) {
    const auto render = SP::GetServiceAs<RenderService>("RenderService");
    ASSERT_TRUE(render);
    const GBitmapAttrs attrs{kSide, kSide, GPixelFormat_ARGB8p, 96, 96};
    GBitmap* rawBitmap = nullptr;
    render->CreateBitmap(&attrs, &rawBitmap);
    const auto bitmap = Ptr<GBitmap>::Attach(rawBitmap);
    GRenderTarget* rawTarget = nullptr;
    render->CreateBitmapRenderTarget(bitmap.get(), GRuntimeMode_Software, &rawTarget);
    const auto target = Ptr<GRenderTarget>::Attach(rawTarget);
    ASSERT_TRUE(target);
    target->BeginPaint();
    target->Clear(kBlack);
    const SLMatrix page{kScale, 0, 0, -kScale, 0, kSide};
    target->SetCTM(&page);
    bar.Draw(target.get());
    target->EndPaint();
    pixels_.assign(std::size_t(kSide) * kSide, 0);
    const SLRectI all{0, 0, kSide, kSide};
    GLockedData data{};
    ASSERT_EQ(bitmap->Lock(&all, GLockMode_Read, &data), 0);
    for (int y = 0; y < kSide; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data.bits + std::ptrdiff_t(y) * data.stride);
      for (int x = 0; x < kSide; ++x) pixels_[std::size_t(y) * kSide + x] = row[x];
    }
    bitmap->Unlock();
  }
  uint32_t At(float x, float y) const {
    const int px = int(std::floor(x * kScale)), py = int(std::floor((kSide / kScale - y) * kScale));
    if (px < 0 || py < 0 || px >= kSide || py >= kSide) return 0;
    return pixels_[std::size_t(py) * kSide + px];
  }
  // Whether a pixel within `reach` pixels of the point has the colour: thin
  // lines fall on either side of a pixel edge.
  bool NearHas(float x, float y, uint32_t argb, int reach) const;
  bool AllBlack() const {
    for (uint32_t p : pixels_)
      if (p != kBlack) return false;
    return true;
  }

 private:
  std::vector<uint32_t> pixels_;
};

bool Near(uint32_t a, uint32_t b, int tolerance = 4) {
  for (int shift : {0, 8, 16, 24}) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// A grey that only the outline's hairline makes: it falls across two pixel
// rows, each half covered, so neither the fills beside it (black, the track
// or the parts) nor their edges, which lie on pixel edges, give it.
bool OutlineGrey(uint32_t argb) {
  constexpr uint32_t kLow = 0x80, kHigh = 0xEC;
  const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return r == g && g == b && r >= kLow && r <= kHigh;
}

bool BarCanvas::NearHas(float x, float y, uint32_t argb, int reach) const {
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      const uint32_t got = At(x + dx / kScale, y + dy / kScale);
      if (argb == kOutlineEdge ? OutlineGrey(got) : Near(got, argb)) return true;
    }
  return false;
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

// The half-opaque track over black.
constexpr uint32_t kTrackOnBlack = 0xFF707070u;

TEST_F(ScrollBarTest, DrawsTrackArrowsChevronsAndThumbTurnedWithTheWidget) {
  struct Probe {
    float x, y;
    uint32_t argb;
    int reach = 0;  // pixels around the point for lines
  };
  constexpr int kLine = 2;
  struct Case {
    const char* what;
    SL::RectF placement;
    float rotation;
    std::vector<Probe> probes;
  };
  // Upright at x 10..22, y 10..110: buttons 10..20 and 100..110, the thumb
  // 84..100 at position 0. Turned a quarter at x 10..110, y 40..52: the low
  // end on the right, the thumb at x 20..36.
  const Case cases[] = {
      {"upright",
       SL::RectF(10, 10, 22, 110),
       0,
       {{16, 50, kTrackOnBlack},
        {16, 92, form_plugin::kScrollPartColor},
        {11, 18, form_plugin::kScrollPartColor},
        {11, 102, form_plugin::kScrollPartColor},
        // Chevron apexes: the down one points to the low end, the up one up.
        {16.1f, 13.6f, form_plugin::kScrollOutlineColor, kLine},
        {16.1f, 106.4f, form_plugin::kScrollOutlineColor, kLine},
        {16.1f, 16.6f, form_plugin::kScrollPartColor},
        // Outlines of the thumb and of the down button.
        {16, 84, kOutlineEdge, kLine},
        {10, 15, kOutlineEdge, kLine},
        {30, 50, BarCanvas::kBlack}}},
      {"quarter turn",
       SL::RectF(10, 40, 110, 52),
       90,
       {{60, 46, kTrackOnBlack},
        {28, 46, form_plugin::kScrollPartColor},
        {102, 41, form_plugin::kScrollPartColor},
        {106.4f, 46.1f, form_plugin::kScrollOutlineColor, kLine},
        {13.6f, 46.1f, form_plugin::kScrollOutlineColor, kLine},
        {60, 30, BarCanvas::kBlack}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScrollBar b;
    b.SetScrollRange(0, kRange);
    b.SetPageSize(kPage);
    b.SetPlacement(c.placement, c.rotation);
    BarCanvas canvas;
    canvas.Draw(b);
    EXPECT_TRUE(canvas.AllBlack()) << "a hidden bar draws nothing";
    b.SetVisible(true);
    canvas.Draw(b);
    for (const Probe& p : c.probes)
      EXPECT_TRUE(canvas.NearHas(p.x, p.y, p.argb, p.reach)) << p.x << "," << p.y << ": " << Hex(canvas.At(p.x, p.y))
                                                     << " for " << Hex(p.argb);
  }
}

}  // namespace
