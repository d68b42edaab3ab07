// The rulers, guides and page grid over a small document view whose
// mappings the test sets, drawn into a target that writes down every line,
// fill and text in device pixels.
#include <Graphics/SystemPreferences.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "DrawingTestSupport.h"
#include "LayoutTestSupport.h"
#include "RecordingTarget.h"
#include "TestDocument.h"
#include "bl/Cursor.h"
#include "DocumentViewStub.h"
#include "pdview/RulersView.h"
#include "support-proxy/typed-settings/Options.h"

namespace {

using dt::Ptr;

// A page point is 1/72 inch and a view pixel 1/96 inch at zoom 1, so page 0, 612 points wide,
// covers 816 pixels.
constexpr float kPixelsPerPoint = 96.0f / 72.0f;

// A view over a test document: page p's top-left corner sits at the view
// pixel origin[p] (default origin), at the view's zoom, unrotated.
class TestView : public pdview::DocumentViewStub<TestView> {
 public:
  explicit TestView(Ptr<dt::TestDocument> doc) : doc_(std::move(doc)) {}

  // The temporary Ptr takes a reference of its own and Detach passes it on, so the caller has to
  // release the document.
  int32_t GetDocument(BLDocument** out) {
    if (!out) return 3;
    *out = Ptr<BLDocument>(doc_.get()).Detach();
    return 0;
  }
  int32_t GetViewSize(SLSizeI* out) {
    if (!out) return 3;
    *out = size;
    return 0;
  }
  int32_t GetFocusPage(unsigned* out) {
    if (!out) return 3;
    // 0xFFFFFFFF stands for no focus page: the call still returns 0 but leaves *out as the caller
    // set it.
    if (focus != 0xFFFFFFFFu) *out = focus;
    return 0;
  }
  // Undoes the origin and the scale and flips y, since view pixels grow downward and page points
  // upward. With page 0 at (15, 15) and zoom 1, pixel (111, 15) is 96 pixels right of the corner
  // and gives the page point (72, 792).
  int32_t MapPointToPage(unsigned page, const SLPointI* in, SLPointF* out) {
    if (!in || !out) return 3;
    const SLPointF o = Origin(page);
    const float s = Scale();
    *out = {Box(page).Left() + (in->x - o.x) / s, Box(page).Top() - (in->y - o.y) / s};
    return 0;
  }
  // The inverse of MapPointToPage, rounded to whole pixels: at the default origin and zoom, page
  // point (72, 720) of page 0 gives 15 + 96 = 111 for both x and y.
  int32_t MapPointToDevice(unsigned page, const SLPointF* in, SLPointI* out) {
    if (!in || !out) return 3;
    const SLPointF o = Origin(page);
    const float s = Scale();
    *out = {static_cast<int32_t>(std::lround(o.x + (in->x - Box(page).Left()) * s)),
            static_cast<int32_t>(std::lround(o.y + (Box(page).Top() - in->y) * s))};
    return 0;
  }
  // Maps two opposite corners and sorts the results, because the y flip turns the top of one space
  // into the larger value of the other.
  int32_t MapRectToPage(unsigned page, const SLRectI* in, SLRectF* out) {
    if (!in || !out) return 3;
    SLPointF a, b;
    const SLPointI p{in->left, in->top}, q{in->right, in->bottom};
    MapPointToPage(page, &p, &a);
    MapPointToPage(page, &q, &b);
    *out = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    return 0;
  }
  // Sorted for the same reason as in MapRectToPage; each corner is rounded on its own by
  // MapPointToDevice.
  int32_t MapRectToDevice(unsigned page, const SLRectF* in, SLRectI* out) {
    if (!in || !out) return 3;
    SLPointI a, b;
    const SLPointF p{in->x1, in->y1}, q{in->x2, in->y2};
    MapPointToDevice(page, &p, &a);
    MapPointToDevice(page, &q, &b);
    *out = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    return 0;
  }
  int32_t GetPagesRotation(PDRotate* out) {
    if (!out) return 3;
    *out = 0;
    return 0;
  }
  int32_t GetZoom(float* out) {
    if (!out) return 3;
    *out = zoom;
    return 0;
  }
  int32_t ResetSelection() {
    ++resets;
    return 0;
  }
  int32_t Invalidate() {
    ++invalidations;
    return 0;
  }

  // The page-to-view matrix the view's per-page drawing would set.
  SL::Matrix PageToView(unsigned page) {
    const SLPointF o = Origin(page);
    const float s = Scale();
    return SL::Matrix(s, 0, 0, -s, o.x - Box(page).Left() * s, o.y + Box(page).Top() * s);
  }
  // Looks the page up again on each call; its left and top edges anchor all the mappings above.
  SL::RectF Box(unsigned page) {
    _PDPageRec* raw = nullptr;
    doc_->GetPage(page, &raw);
    return ZUVI::Page(raw, true).GetPageBox();
  }

  SLSizeI size{800, 600};
  unsigned focus = 0;
  float zoom = 1.0f;
  SLPointF origin{15.0f, 15.0f};
  // Places single pages elsewhere; a page that is missing here uses origin.
  std::map<unsigned, SLPointF> origins;
  // Count the calls the rulers make on the view, so tests can tell that an event caused one or
  // none.
  int resets = 0, invalidations = 0;

 private:
  SLPointF Origin(unsigned page) {
    auto it = origins.find(page);
    return it == origins.end() ? origin : it->second;
  }
  // View pixels per page point: 1.333 at zoom 1, 2.667 at zoom 2.
  float Scale() const { return zoom * kPixelsPerPoint; }
  Ptr<dt::TestDocument> doc_;
};

using dt::Record;
using dt::Line;
using dt::Map;

Ptr<dt::TestDocument> TwoPages() {
  // Parsed on the first call and shared by the tests after that. Page 0 is 612 by 792 points, page
  // 1 is 300 by 400; the different heights matter when guides move between pages.
  static Ptr<dt::TestDocument> doc =
      dt::TestDocument::FromText(lt::PagesPdf({"0 0 612 792", "0 0 300 400"}));
  return doc;
}

auto& Options() { return *__TypeSettingOptions::Instance(); }

// The rulers over a test view, with a canvas to record on.
struct Rulers {
  Rulers() {
    auto made = TestView::CreateInstance(TwoPages());
    // Detach and Attach move the one reference without changing its count. The cast goes through
    // BLDocumentView because that is the interface CreateInstance's result is seen as.
    view = Ptr<TestView>::Attach(static_cast<TestView*>(static_cast<BLDocumentView*>(made.Detach())));
    rulers = std::make_unique<pdview::RulersView>(static_cast<BLDocumentView*>(view.get()));
    // A first Update, so that a test can draw or send events right after construction.
    rulers->Update();
  }
  // Draws on a canvas as large as the view and returns a fresh record, so nothing from an earlier
  // draw is mixed in.
  Record Draw() {
    Record record;
    dt::Canvas canvas(view->size.width, view->size.height);
    rulers->Draw(dt::Recording(canvas.target, &record));
    return record;
  }
  Record Grid(unsigned page) {
    Record record;
    dt::Canvas canvas(view->size.width, view->size.height);
    const auto target = dt::Recording(canvas.target, &record);
    const SL::Matrix m = view->PageToView(page);
    // The grid is drawn in page space, so the page's matrix must be set before the call; the
    // record still holds device pixels.
    target->SetCTM(&m);
    rulers->DrawGridOnPage(target, page);
    return record;
  }
  // button names the button that changed and flags the buttons held during a move. The default 0
  // is the left button. The result tells whether the rulers took the event.
  bool Event(uint32_t type, int x, int y, uint32_t button = 0, uint32_t flags = 0) {
    const BLInputEvent e{type, button, x, y, flags};
    return rulers->HandleEvent(&e);
  }
  Ptr<TestView> view;
  std::unique_ptr<pdview::RulersView> rulers;
};

// Restores the settings and the screen a test changes.
struct KeptSettings {
  // Options and screen are shared by the whole process. Saving here and writing back in the
  // destructor also covers a failed ASSERT, which returns from the middle of the test.
  KeptSettings() : units(Options().Layout.Units.Value()), dots(Options().LookAndFeel.GridShowOnlyDots.Value()),
               screen(Graphics::SystemPreferences::Display::GetScreen()) {}
  ~KeptSettings() {
    Options().Layout.Units.Value(units);
    Options().LookAndFeel.GridShowOnlyDots.Value(dots);
    Graphics::SystemPreferences::Display::SetScreen(screen);
  }
  int32_t units;
  bool dots;
  Graphics::SystemPreferences::Display::Screen screen;
};

// The top ruler's ticks: (x of the line, length), from the lines that rise
// from its inner edge at y 12.5.
std::vector<std::pair<float, float>> TopTicks(const Record& r) {
  // A line from (111.5, 12.5) up to (111.5, 8.5) becomes {111.5, 4}. Guides are left out because
  // they start at y 0.5.
  std::vector<std::pair<float, float>> out;
  for (const auto& l : r.lines)
    if (l.a.x == l.b.x && l.a.y == 12.5f && l.b.y < l.a.y) out.push_back({l.a.x, l.a.y - l.b.y});
  return out;
}

// Labels of the top ruler: (text, x of its origin).
std::vector<std::pair<std::wstring, float>> TopLabels(const Record& r) {
  // Labels are told apart by their matrix: those of the top ruler are unturned with their origin
  // at y 7, while those of the left ruler have a nonzero b.
  std::vector<std::pair<std::wstring, float>> out;
  for (const auto& t : r.texts)
    if (t.ctm.b == 0.0f && t.ctm.v == 7.0f) out.push_back({t.text, t.ctm.h});
  return out;
}

// Keeps the screen's pixel size and sets the physical size that gives the wanted resolution: 1920
// pixels at 96 dpi are 20 inches, or 508 mm.
void SetScreenDpi(float dpi) {
  Graphics::SystemPreferences::Display::Screen screen;
  screen.widthMillimetres = screen.width / dpi * 25.4f;
  screen.heightMillimetres = screen.height / dpi * 25.4f;
  Graphics::SystemPreferences::Display::SetScreen(screen);
}

// Also returns the arrow when the service is missing, so tests that expect an unchanged arrow set
// it first.
uint32_t CursorKind() {
  auto cursor = SP::GetServiceAs<BLCursor>("BLCursor");
  BLCursorType kind = kBLCursorArrow;
  if (cursor) cursor->GetCursor(&kind);
  return static_cast<uint32_t>(kind);
}
void SetCursorKind(BLCursorType kind) {
  if (auto cursor = SP::GetServiceAs<BLCursor>("BLCursor")) cursor->SetCursor(kind);
}

}  // namespace

TEST(Rulers, TicksAndLabelsFollowTheUnitAndTheZoom) {
  // Stands before the first change, so that it saves the values from before the test.
  KeptSettings keep;
  SetScreenDpi(96.0f);
  struct Case {
    // 1 counts in inches, 2 in millimetres, 3 in centimetres and 4 in points.
    int units;
    float zoom;
    double step;  // pixels between major ticks
    std::vector<std::wstring> labels;
    std::vector<std::pair<double, float>> ticks;  // offsets and lengths inside the first step
  };
  const double mm = 96.0 / 25.4, cm = 96.0 / 2.54, pt = 96.0 / 72.0;
  // The step between labels adapts to the zoom. An inch at zoom 0.25 is only 24 pixels, so labels
  // come every 2 inches, 48 pixels apart, with a middle tick at 24 and short ones at 12 and 36. At
  // zoom 2 millimetres are labelled every 5 instead of every 10.
  const std::vector<Case> cases = {
      {1, 1.0f, 96, {L"0", L"1", L"2"}, {{48, 2}, {24, 1}, {72, 1}}},
      {1, 0.25f, 48, {L"0", L"2", L"4"}, {{24, 2}, {12, 1}, {36, 1}}},
      {2, 1.0f, 10 * mm, {L"0", L"10", L"20"}, {{5 * mm, 2}}},
      {2, 2.0f, 10 * mm, {L"0", L"5", L"10"}, {{5 * mm, 2}}},
      {2, 0.25f, 12.5 * mm, {L"0", L"50", L"100"}, {{6.25 * mm, 2}}},
      {3, 1.0f, cm, {L"0", L"1", L"2"}, {{cm / 2, 2}}},
      {3, 0.5f, 2.5 * cm,
       {L"0", L"5", L"10"},
       {{1.25 * cm, 2}, {0.25 * cm, 1}, {0.5 * cm, 1}, {0.75 * cm, 1}, {1.0 * cm, 1},
        {1.5 * cm, 1}, {1.75 * cm, 1}, {2.0 * cm, 1}, {2.25 * cm, 1}}},
      {4, 1.0f, 50 * pt,
       {L"0", L"50", L"100"},
       {{25 * pt, 2}, {5 * pt, 1}, {10 * pt, 1}, {15 * pt, 1}, {20 * pt, 1},
        {30 * pt, 1}, {35 * pt, 1}, {40 * pt, 1}, {45 * pt, 1}}},
      {4, 0.5f, 25 * pt, {L"0", L"50", L"100"}, {{12.5 * pt, 2}}},
      {4, 0.25f, 25 * pt, {L"0", L"100", L"200"}, {{12.5 * pt, 2}}},
      {4, 4.0f, 40 * pt, {L"0", L"10", L"20"}, {{20 * pt, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("units " + std::to_string(c.units) + " zoom " + std::to_string(c.zoom));
    Options().Layout.Units.Value(c.units);
    Rulers r;
    r.view->zoom = c.zoom;
    r.view->origin = {15, 15};
    // The constructor already updated with the default zoom, so the changed view has to be read
    // again before drawing.
    r.rulers->Update();
    const Record rec = r.Draw();
    const auto labels = TopLabels(rec);
    ASSERT_GE(labels.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(labels[i].first, c.labels[i]);
      // Label origins are floored to whole pixels: the second label of a 10 mm step sits at
      // floor(15 + 37.8) = 52.
      EXPECT_EQ(labels[i].second, std::floor(15 + i * c.step)) << i;
    }
    // The ticks inside the first major step, besides its major tick.
    std::vector<std::pair<float, float>> inside, want;
    for (const auto& t : TopTicks(rec))
      if (t.first > 15.5f && t.first < std::floor(15 + c.step) + 0.5f) inside.push_back(t);
    // Lines run through pixel centres, hence the half: an offset of 48 is expected at floor(63) +
    // 0.5 = 63.5.
    for (const auto& [offset, length] : c.ticks)
      want.push_back({static_cast<float>(std::floor(15 + offset)) + 0.5f, length});
    // The table lists the middle tick first, so both lists are sorted by x before they are
    // compared entry by entry.
    std::sort(inside.begin(), inside.end());
    std::sort(want.begin(), want.end());
    // Positions that land on a whole pixel may floor either way.
    ASSERT_EQ(inside.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_NEAR(inside[i].first, want[i].first, 1.0f) << i;
      EXPECT_EQ(inside[i].second, want[i].second) << i;
    }
    // The major ticks are 4 pixels long, one per label.
    const auto all = TopTicks(rec);
    // Counts over the whole ruler, not only over the first step.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto& t) { return t.second == 4.0f; }),
              static_cast<long>(labels.size()));
  }
}

TEST(Rulers, LabelsLeftOfThePageAreNegativeAndTheLeftRulerRunsUpward) {
  KeptSettings keep;
  SetScreenDpi(96.0f);
  Options().Layout.Units.Value(1);
  Rulers r;
  r.view->origin = {200, 300};
  r.rulers->Update();
  const Record rec = r.Draw();
  const auto labels = TopLabels(rec);
  ASSERT_GE(labels.size(), 3u);
  // Zero sits at the page's left edge, x 200, and an inch is 96 pixels, so -1 falls on 104 and -2
  // on 8.
  EXPECT_EQ(labels[0], (std::pair<std::wstring, float>{L"-2", 8.0f}));
  EXPECT_EQ(labels[1], (std::pair<std::wstring, float>{L"-1", 104.0f}));
  EXPECT_EQ(labels[2], (std::pair<std::wstring, float>{L"0", 200.0f}));
  // The left ruler: labels turned a quarter, at x floor(15 - 7.5), its zero
  // at the page's top.
  std::vector<std::pair<std::wstring, float>> left;
  for (const auto& t : rec.texts)
    if (t.ctm.b != 0.0f) {
      EXPECT_NEAR(t.ctm.b, -1.0f, 1e-6f);
      EXPECT_EQ(t.ctm.h, 7.0f);
      left.push_back({t.text, t.ctm.v});
    }
  ASSERT_GE(left.size(), 4u);
  // Three labels come before the zero: -3 at 12, -2 at 108 and -1 at 204, each 96 pixels above the
  // next.
  EXPECT_EQ(left[3], (std::pair<std::wstring, float>{L"0", 300.0f}));
  EXPECT_EQ(left[2], (std::pair<std::wstring, float>{L"-1", 204.0f}));
  // Left of the ruler's start the first labels are positive.
  r.view->origin = {-1000, 15};
  r.rulers->Update();
  const auto past = TopLabels(r.Draw());
  ASSERT_FALSE(past.empty());
  // The view now shows pixels 1000 to 1800 of the page's width, about 10 to 19 inches from its
  // left edge, so the last label must lie right of zero.
  EXPECT_GT(std::stoi(past.back().first), 0);
}

TEST(Rulers, AMillionReadsInExponentForm) {
  KeptSettings keep;
  SetScreenDpi(96.0f);
  Options().Layout.Units.Value(4);
  Rulers r;
  r.view->zoom = 0.25f;  // 100 points every 33.33 pixels
  // At this zoom a point is a third of a pixel, so one million points are 333333 pixels. This
  // origin puts that label at the ruler's start near x 15, and 999900 one step before it, at about
  // -18.
  r.view->origin = {static_cast<float>(15 - 333333), 15};
  r.rulers->Update();
  std::vector<std::wstring> texts;
  for (const auto& l : TopLabels(r.Draw())) texts.push_back(l.first);
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"999900"), texts.end());
  // Six significant digits are kept, as with %g: 999900 still fits, while 1000000 has seven digits
  // and changes to the exponent form.
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"1e+06"), texts.end());
}

TEST(Rulers, TheScreenResolutionSetsTheStep) {
  KeptSettings keep;
  Options().Layout.Units.Value(1);
  SetScreenDpi(120.0f);
  Rulers r;
  const auto labels = TopLabels(r.Draw());
  ASSERT_GE(labels.size(), 2u);
  // An inch is 120 pixels on this screen even at zoom 1, so the step comes from the screen and not
  // from a fixed 96.
  EXPECT_EQ(labels[1].second - labels[0].second, 120.0f);
}

TEST(Rulers, DamagedResolutionsZoomsAndUnitsEndAndDrawNoTicks) {
  KeptSettings keep;
  struct Case {
    float dpi;
    float zoom;
    int units;
    bool ticks;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The fields are dpi, zoom, units and whether labels are expected. A damaged resolution or unit
  // still gives labels; a zoom that is zero, negative or not a number gives none.
  for (const Case& c : {Case{0.0f, 1.0f, 1, true}, Case{nan, 1.0f, 1, true}, Case{1e9f, 1.0f, 1, true},
                        Case{96.0f, 0.0f, 1, false}, Case{96.0f, nan, 1, false}, Case{96.0f, -2.0f, 1, false},
                        Case{96.0f, 1.0f, -1, true}, Case{96.0f, 1.0f, 99, true}}) {
    SCOPED_TRACE(std::to_string(c.dpi) + " " + std::to_string(c.zoom) + " " + std::to_string(c.units));
    Options().Layout.Units.Value(c.units);
    Graphics::SystemPreferences::Display::Screen screen;
    // A dpi of 0 becomes a size of 0 mm, which avoids the division, and NaN is passed through. At
    // 1e9 dpi the screen is about 0.00005 mm wide.
    screen.widthMillimetres = screen.heightMillimetres = std::isnan(c.dpi) ? nan : c.dpi == 0 ? 0 : 1920 / c.dpi * 25.4f;
    Graphics::SystemPreferences::Display::SetScreen(screen);
    Rulers r;
    r.view->zoom = c.zoom;
    const Record rec = r.Draw();
    EXPECT_EQ(rec.fills.size(), 2u) << "both bands are painted";
    EXPECT_EQ(!TopLabels(rec).empty(), c.ticks);
    if (c.units == -1 || c.units == 99) {
      // Counted as inches.
      const auto labels = TopLabels(rec);
      ASSERT_GE(labels.size(), 2u);
      EXPECT_EQ(labels[1].second - labels[0].second, 96.0f);
    }
  }
  // The grid ends too.
  Rulers r;
  // The positive extremes 1e-30 and 1e30 only have to return in reasonable time; what they draw is
  // left open.
  for (float zoom : {0.0f, nan, -1.0f, 1e-30f, 1e30f}) {
    r.view->zoom = zoom;
    const Record rec = r.Grid(0);
    // Written as a negated comparison so that NaN, which compares false with everything, falls on
    // the side that must draw nothing.
    if (!(zoom > 0.0f) || !std::isfinite(zoom)) {
      EXPECT_TRUE(rec.lines.empty() && rec.fills.empty()) << zoom;
    }
  }
}

TEST(Rulers, GridStepsFollowTheUnitAndTheZoom) {
  KeptSettings keep;
  // Lines rather than dots, because the steps are read from the vertical lines below.
  Options().LookAndFeel.GridShowOnlyDots.Value(false);
  struct Case {
    int units;
    float zoom;
    double points;
  };
  // The steps in points are an eighth of an inch (9), 4 mm (11.34), 5 mm (14.17) and 8 points. In
  // inches the step halves to 4.5 at zoom 2 and grows to 36 at zoom 0.25.
  for (const Case& c : {Case{1, 1.0f, 9.0}, Case{2, 1.0f, 11.338583}, Case{3, 1.0f, 14.173228}, Case{4, 1.0f, 8.0},
                        Case{1, 2.0f, 4.5}, Case{1, 0.25f, 36.0}}) {
    SCOPED_TRACE(std::to_string(c.units) + " at " + std::to_string(c.zoom));
    Options().Layout.Units.Value(c.units);
    Rulers r;
    r.view->zoom = c.zoom;
    const Record rec = r.Grid(0);
    std::vector<float> xs;
    for (const auto& l : rec.lines)
      if (l.a.x == l.b.x) xs.push_back(l.a.x);
    ASSERT_GE(xs.size(), 3u);
    const double pixels = c.points * c.zoom * kPixelsPerPoint;
    EXPECT_EQ(xs[0], 15.5f) << "anchored at the page's left edge";
    // The mean over all gaps evens out the rounding of single lines. For 9 points at zoom 1 it has
    // to come near 12 pixels.
    const double span = (xs.back() - xs.front()) / (xs.size() - 1);
    EXPECT_NEAR(span, pixels, 0.5);
    for (const auto& l : rec.lines) {
      EXPECT_GE(std::min(l.a.x, l.b.x), 0.0f);
      EXPECT_GE(std::min(l.a.y, l.b.y), 0.0f);
    }
  }
}

TEST(Rulers, GridDotsOnlyInsideTheView) {
  KeptSettings keep;
  Options().LookAndFeel.GridShowOnlyDots.Value(true);
  Options().Layout.Units.Value(4);
  Rulers r;
  // At zoom 1 page 0 then spans x from -300 to 516 and y from -200 to 856, well around the 200 by
  // 150 view.
  r.view->origin = {-300, -200};  // the page runs past the view on every side
  r.view->size = {200, 150};
  const Record rec = r.Grid(0);
  ASSERT_FALSE(rec.fills.empty());
  // Each dot is a fill one pixel wide, and its top-left corner has to lie inside the view.
  for (const auto& f : rec.fills) {
    EXPECT_GE(f.x1, 0.0f);
    EXPECT_GE(f.y1, 0.0f);
    EXPECT_LT(f.x1, 200.0f);
    EXPECT_LT(f.y1, 150.0f);
    EXPECT_EQ(f.x2 - f.x1, 1.0f);
  }
  // 8 points at zoom 1 is 10.67 pixels: about 19 by 14 dots.
  EXPECT_NEAR(static_cast<double>(rec.fills.size()), 19.0 * 14.0, 40.0);
  // A huge zoom does not walk the whole page.
  r.view->zoom = 64.0f;
  // The page is now 52224 pixels wide, so the count stays small only if the walk is limited to the
  // visible part.
  EXPECT_LT(r.Grid(0).fills.size(), 400u);
}

TEST(Guides, TheCornerStartsBothAndTheReleaseKeepsBoth) {
  KeptSettings keep;
  Rulers r;
  SetCursorKind(kBLCursorArrow);
  // (5, 5) lies where the two 15-pixel bands meet, so this one press starts a horizontal and a
  // vertical guide together.
  EXPECT_TRUE(r.Event(kBLInputButtonDown, 5, 5));
  EXPECT_EQ(CursorKind(), 7u) << "reaches \"BLCursor\" through the hub";
  // A press on the rulers also clears the view's selection, once.
  EXPECT_EQ(r.view->resets, 1);
  // The flag marks the left button as held, which makes this move part of the drag.
  EXPECT_TRUE(r.Event(kBLInputPointerMove, 50, 60, 0, kBLInputFlagLeftButton));
  EXPECT_TRUE(r.Event(kBLInputButtonUp, 100, 200));
  ASSERT_EQ(r.rulers->HorzGuides().size(), 1u);
  ASSERT_EQ(r.rulers->VertGuides().size(), 1u);
  // Guide coordinates at zoom 1, in pixels at 96 dpi: x from the page's
  // left edge, and the height above the page's bottom edge.
  const float height = 792.0f * kPixelsPerPoint;
  // The release at (100, 200) is 85 pixels right of the page's left edge and 185 below its top.
  // The page is 1056 pixels high, so the horizontal guide is stored as 1056 - 185 = 871 above the
  // bottom edge.
  EXPECT_NEAR(r.rulers->VertGuides()[0], 85.0f, 0.01f);
  EXPECT_NEAR(r.rulers->HorzGuides()[0], height - 185.0f, 0.01f);
  const Record rec = r.Draw();
  bool horizontal = false, vertical = false;
  for (const auto& l : rec.lines) {
    // A guide runs across the whole view, from 0.5 to the view's width or height plus 0.5.
    if (l.a.y == 200.5f && l.b.y == 200.5f && l.a.x == 0.5f && l.b.x == 800.5f) horizontal = true;
    if (l.a.x == 100.5f && l.b.x == 100.5f && l.a.y == 0.5f && l.b.y == 600.5f) vertical = true;
  }
  EXPECT_TRUE(horizontal && vertical);

  // After a zoom and a scroll the guides stay on their page point.
  r.view->zoom = 2.0f;
  r.view->origin = {-40, 25};
  r.rulers->Update();
  SLPointI pixel{0, 0};
  // The guides' place in page points: x is 63.75 and y is 792 - 138.75 = 653.25. At zoom 2 with
  // the origin at (-40, 25) this maps to the pixel (130, 395).
  const SLPointF onPage{85.0f / kPixelsPerPoint, 792.0f - 185.0f / kPixelsPerPoint};
  r.view->MapPointToDevice(0, &onPage, &pixel);
  horizontal = vertical = false;
  for (const auto& l : r.Draw().lines) {
    if (l.a.y == l.b.y && l.a.y == pixel.y + 0.5f && l.a.x == 0.5f) horizontal = true;
    if (l.a.x == l.b.x && l.a.x == pixel.x + 0.5f && l.a.y == 0.5f) vertical = true;
  }
  EXPECT_TRUE(horizontal && vertical) << pixel.x << ", " << pixel.y;

  // A new focus page carries them to the same place relative to it: as far
  // from its left edge, as high above its bottom edge.
  r.view->zoom = 1.0f;
  r.view->origins[1] = {300, 50};
  r.view->focus = 1;
  r.rulers->Update();
  horizontal = vertical = false;
  // Page 1 is only 533 pixels high, so 871 above its bottom edge lies above the view: 50 + 533.33
  // - 871 rounds to -288. The guide is still expected among the recorded lines.
  const float y = static_cast<float>(std::lround(50 + 400.0f * kPixelsPerPoint - (height - 185.0f)));
  for (const auto& l : r.Draw().lines) {
    if (l.a.y == l.b.y && l.a.y == y + 0.5f && l.a.x == 0.5f) horizontal = true;
    if (l.a.x == l.b.x && l.a.x == 300 + 85 + 0.5f && l.a.y == 0.5f) vertical = true;
  }
  EXPECT_TRUE(horizontal && vertical);
  const auto labels = TopLabels(r.Draw());
  EXPECT_NE(std::find_if(labels.begin(), labels.end(), [](auto& l) { return l.first == L"0" && l.second == 300.0f; }),
            labels.end())
      << "the rulers' zero moved to the new page";
}

TEST(Guides, DroppedTooCloseToTheEdgeIsDiscarded) {
  Rulers r;
  // The band is 15 pixels thick and a guide must be dropped beyond it, so 15 is too close and 16
  // is the first row kept.
  for (int y : {15, 16}) {
    EXPECT_TRUE(r.Event(kBLInputButtonDown, 300, 5));
    EXPECT_TRUE(r.Event(kBLInputButtonUp, 300, y));
  }
  EXPECT_EQ(r.rulers->HorzGuides().size(), 1u) << "kept at 16, not at 15";
  EXPECT_TRUE(r.Event(kBLInputButtonDown, 5, 300));
  // The view is 800 pixels wide, so a release at x 900 falls outside it.
  EXPECT_TRUE(r.Event(kBLInputButtonUp, 900, 300));
  EXPECT_TRUE(r.rulers->VertGuides().empty()) << "outside the view";
}

TEST(Guides, PickUpWithinThreePixelsTheFirstInListOrder) {
  KeptSettings keep;
  Rulers r;
  // Two guides close together, so that one press can be in range of both.
  for (int y : {200, 202}) {
    r.Event(kBLInputButtonDown, 300, 5);
    r.Event(kBLInputButtonUp, 300, y);
  }
  ASSERT_EQ(r.rulers->HorzGuides().size(), 2u);
  const float second = r.rulers->HorzGuides()[1];
  // A press 3 below the first guide picks it up; the second is in range too.
  EXPECT_TRUE(r.Event(kBLInputButtonDown, 300, 203));
  // 203 is 3 pixels from the guide at 200 and 1 from that at 202, yet the one at 200 is taken:
  // list order decides, not distance. A picked-up guide leaves the list while it is dragged.
  ASSERT_EQ(r.rulers->HorzGuides().size(), 1u);
  EXPECT_EQ(r.rulers->HorzGuides()[0], second);
  // The release puts the guide back, now at 400.
  r.Event(kBLInputButtonUp, 300, 400);
  ASSERT_EQ(r.rulers->HorzGuides().size(), 2u);
  // A press 3 above a guide does not.
  SetCursorKind(kBLCursorArrow);
  // The range reaches only downward from a guide: 203 took the one at 200, but 397 does not take
  // the one at 400. The press is then left to others and the cursor stays.
  EXPECT_FALSE(r.Event(kBLInputButtonDown, 300, 397));
  EXPECT_EQ(r.rulers->HorzGuides().size(), 2u);
  EXPECT_EQ(CursorKind(), static_cast<uint32_t>(kBLCursorArrow));
  // Over a guide, the cursor says which.
  EXPECT_TRUE(r.Event(kBLInputPointerMove, 300, 401));
  // 9 is the cursor over a horizontal guide; over the left ruler, where vertical ones start, it is
  // 11.
  EXPECT_EQ(CursorKind(), 9u);
  // A move with the left button held never sets it; another button does.
  SetCursorKind(kBLCursorArrow);
  // Nothing is being dragged here, so the move is not taken either.
  EXPECT_FALSE(r.Event(kBLInputPointerMove, 5, 300, 0, kBLInputFlagLeftButton));
  EXPECT_EQ(CursorKind(), static_cast<uint32_t>(kBLCursorArrow));
  EXPECT_TRUE(r.Event(kBLInputPointerMove, 5, 300, 0, kBLInputFlagRightButton));
  EXPECT_EQ(CursorKind(), 11u);
  // Unknown types and other buttons are not taken.
  const int invalidations = r.view->invalidations;
  // None of these four calls may be taken or redraw the view: an unknown type, a press and a
  // release of other buttons, and a null event.
  EXPECT_FALSE(r.Event(7, 5, 5));
  EXPECT_FALSE(r.Event(kBLInputButtonDown, 5, 5, 1));
  EXPECT_FALSE(r.Event(kBLInputButtonUp, 5, 5, 2));
  EXPECT_FALSE(r.rulers->HandleEvent(nullptr));
  EXPECT_EQ(r.view->invalidations, invalidations);
}

TEST(Guides, ManyGuidesAndAViewWithoutAPage) {
  Rulers r;
  constexpr int kGuides = 1000;
  for (int k = 0; k < kGuides; ++k) {
    r.Event(kBLInputButtonDown, 300, 5);
    // Positions run from 20 to 519 and each is used twice, so guides at the same place are kept
    // side by side. Starting at 20 keeps them out of reach of the press at y 5.
    r.Event(kBLInputButtonUp, 300, 20 + k % 500);
  }
  EXPECT_EQ(r.rulers->HorzGuides().size(), static_cast<size_t>(kGuides));
  EXPECT_GE(r.Draw().lines.size(), static_cast<size_t>(kGuides));
  // No focus page: nothing is taken, the rulers still paint.
  r.view->focus = 0xFFFFFFFFu;
  // The view leaves the page number untouched now, so the rulers have to cope with a call that
  // succeeds without giving a page.
  r.rulers->Update();
  EXPECT_FALSE(r.Event(kBLInputButtonDown, 5, 5));
  EXPECT_EQ(r.Draw().fills.size(), 2u);
  Record none;
  dt::Canvas canvas(100, 100);
  // The document has pages 0 and 1 only. A missing page must end the call before anything is
  // drawn.
  r.rulers->DrawGridOnPage(dt::Recording(canvas.target, &none), 5);
  EXPECT_TRUE(none.lines.empty() && none.fills.empty()) << "a page that does not exist";
}
