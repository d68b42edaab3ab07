// The snapping engine and its snap results, through the interfaces that the
// dragging tools call.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "SnapData.h"
#include "SnapInfo.h"
#include "service-common/so_result.h"
#include "support-proxy/typed-settings/Options.h"

namespace {

// Holds a reference to a service object and gives it up at the end of its scope, so a test that a
// failed ASSERT ends early has nothing to release by hand.
template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr float kInf = std::numeric_limits<float>::infinity();
// NaN compares false with every number, itself included. The tests use it as damaged input and
// also as a mark for an output that was not written.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The codes that Layout.Units takes. The grid step cases also pass 7 and -1, which lie outside
// them, and expect the step for inches.
constexpr int32_t kPoints = 0;
constexpr int32_t kInches = 1;
constexpr int32_t kMillimetres = 2;
constexpr int32_t kCentimetres = 3;

// The options the engine reads, set for one test and put back afterwards.
class SnapOptions {
 public:
  // The old values must be read before the first setter runs, or the destructor would put the
  // test's own values back.
  SnapOptions() : options_(__TypeSettingOptions::Instance()) {
    // The destructor reads these by index: threshold, horizontal distance, vertical distance. A
    // new entry must keep the two places in step.
    saved_ = {options_->Snapping.Threshold.Value(), options_->Snapping.DistanceHorz.Value(),
              options_->Snapping.DistanceVert.Value()};
    savedUnits_ = options_->Layout.Units.Value();
    // At zoom 1 a target is caught from up to 5 units away, and a single neighbour is kept 10
    // units away. The expected numbers in the tests below rest on these values.
    Threshold(5.0f);
    options_->Snapping.DistanceHorz.Value(10.0f);
    options_->Snapping.DistanceVert.Value(10.0f);
    Units(kInches);
  }
  // Also runs when a failed ASSERT has ended the test early, so a changed threshold or unit does
  // not reach the next test.
  ~SnapOptions() {
    options_->Snapping.Threshold.Value(saved_[0]);
    options_->Snapping.DistanceHorz.Value(saved_[1]);
    options_->Snapping.DistanceVert.Value(saved_[2]);
    options_->Layout.Units.Value(savedUnits_);
  }
  // Writes through to the shared options, so a test can change the threshold between two drags
  // over the same data.
  void Threshold(float t) { options_->Snapping.Threshold.Value(t); }
  void Units(int32_t u) { options_->Layout.Units.Value(u); }

 private:
  // Not owned: the instance outlives the test, which is why its values have to be put back.
  __TypeSettingOptions* options_;
  std::vector<float> saved_;
  int32_t savedUnits_ = 0;
};

enum class List { kGuides, kDistances, kScales };

// Passes its arguments on unchanged, a null buffer included, so that Lines can run the same two
// calls on each of the three lists.
int32_t Read(BLSnapInfo* info, List list, BLSnapLine* lines, uint32_t capacity, uint32_t* count) {
  switch (list) {
    case List::kGuides: return info->GetGuides(lines, capacity, count);
    case List::kDistances: return info->GetDistances(lines, capacity, count);
    case List::kScales: return info->GetScales(lines, capacity, count);
  }
  // Reached only for a value outside the enumerators; the function still has to return something
  // there.
  return SOResult::kFailed;
}

// The two calls of a reader: the count, then the lines.
std::vector<BLSnapLine> Lines(BLSnapInfo* info, List list) {
  uint32_t count = 0;
  // A null buffer with capacity 0 asks for the size alone. The count is written in both cases: the
  // answer is kBufferTooSmall when there are lines to fetch and kOk when the list is empty.
  const int32_t first = Read(info, list, nullptr, 0, &count);
  EXPECT_EQ(first, count ? SOResult::kBufferTooSmall : SOResult::kOk);
  std::vector<BLSnapLine> lines(count);
  // The capacity goes in by value, so the same variable can serve as the capacity and receive the
  // count that comes back.
  if (count) {
    EXPECT_EQ(Read(info, list, lines.data(), count, &count), SOResult::kOk);
  }
  return lines;
}

// Everything one drag step returns, copied out of the result object so that a test can compare it
// after that object is gone.
struct Snapped {
  SLPointF offset;
  std::vector<BLSnapLine> guides;
  std::vector<BLSnapLine> distances;
  std::vector<BLSnapLine> scales;
};

// One drag step as a tool makes it.
Snapped Snap(const Ptr<BLSnapData>& data, SLRectF rect, SLPointF offset, float zoom = 1.0f, bool grid = false) {
  const BLSnapParams params{zoom, grid};
  // Starts as NaN, which no EXPECT_NEAR accepts, so a call that reports success without writing
  // the offset fails the test.
  SLPointF out{kNaN, kNaN};
  BLSnapInfo* raw = nullptr;
  // The rectangle is given where the drag has already brought it, and the offset is only the
  // number the correction is added to. A left edge at 97.5 with a target at 100 turns an offset of
  // 5 into 7.5; the rectangle is not shifted by 5 first.
  EXPECT_EQ(data->SnapMove(&rect, &offset, &params, &out, &raw), SOResult::kOk);
  auto info = Ptr<BLSnapInfo>::Attach(raw);
  Snapped s{out, {}, {}, {}};
  // EXPECT_EQ does not end the function, and ASSERT macros need a void function, so a null result
  // has to be stopped here before Lines uses it.
  if (!info) {
    ADD_FAILURE() << "no snap result";
    return s;
  }
  s.guides = Lines(info.get(), List::kGuides);
  s.distances = Lines(info.get(), List::kDistances);
  s.scales = Lines(info.get(), List::kScales);
  return s;
}

// A page far larger than the objects, so that its edges and centres stay out
// of reach.
Ptr<BLSnapData> DataWith(const std::vector<SLRectF>& objects, SLRectF page = {0, 2000, 2000, 0}) {
  // The page box lists its top before its bottom, {0, 2000, 2000, 0}. The grid depends on that
  // order: a box listed from the bottom up gets no horizontal grid lines.
  auto data = CreateSnapData();
  EXPECT_EQ(data->SetPageBox(&page), SOResult::kOk);
  // False marks an ordinary object, true a ruler guide.
  for (const SLRectF& r : objects) EXPECT_EQ(data->AddRect(&r, false), SOResult::kOk);
  return data;
}

std::string Describe(const std::vector<BLSnapLine>& lines) {
  std::string out;
  for (const BLSnapLine& l : lines) {
    out += "(" + std::to_string(l.x1) + "," + std::to_string(l.y1) + ")-(" + std::to_string(l.x2) + "," +
           std::to_string(l.y2) + ") ";
  }
  return out;
}

// Compares by position, so the order in which the engine returns its lines is part of what is
// tested. The ASSERT on the size leaves only this helper; the calling test goes on.
void ExpectLines(const std::vector<BLSnapLine>& got, const std::vector<BLSnapLine>& want) {
  ASSERT_EQ(got.size(), want.size()) << Describe(got);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x1, want[i].x1, 1e-4) << i << ": " << Describe(got);
    EXPECT_NEAR(got[i].y1, want[i].y1, 1e-4) << i << ": " << Describe(got);
    EXPECT_NEAR(got[i].x2, want[i].x2, 1e-4) << i << ": " << Describe(got);
    EXPECT_NEAR(got[i].y2, want[i].y2, 1e-4) << i << ": " << Describe(got);
  }
}

class SnapMove : public ::testing::Test {
 protected:
  // A member of the fixture, so the options are set before each test body and put back after it.
  SnapOptions options;
};

// Every correction here is along x, so y must come back as 7. Starting from (5, 7) instead of zero
// shows up an offset that was dropped or an axis that was mixed up.
TEST_F(SnapMove, WorkedCases) {
  struct Case {
    const char* name;
    std::vector<SLRectF> objects;
    SLRectF moving;
    float zoom;
    SLPointF snapped;  // from an offset of (5, 7)
    std::vector<BLSnapLine> guides;
    std::vector<BLSnapLine> distances;
  };
  // In the row of three, the gap is 192 - 170 = 22 and the row's own gap is 20, so the correction
  // is -2 and 5 becomes 3. With the single neighbour, 300 - 288 = 12 against the default 10 gives
  // +2, so 5 becomes 7. Spacing lines run at the neighbour's centre, y = 520 there, not at the
  // middle of the shared height. The diagonal case has the same gap of 12 but no shared height, so
  // nothing is spaced.
  const std::vector<Case> cases = {
      // Zoom 2: the threshold is 2.5 page units, from 97.5 inclusive.
      {"caught at the lower end", {{100, 300, 150, 350}}, {97.5f, 600, 107.5f, 620}, 2.0f, {7.5f, 7},
       {{100, 300, 100, 620}}, {}},
      {"caught just inside the upper end", {{100, 300, 150, 350}}, {102.4f, 600, 112.4f, 620}, 2.0f, {2.6f, 7},
       {{100, 300, 100, 620}}, {}},
      {"not caught at the upper end", {{100, 300, 150, 350}}, {102.5f, 600, 112.5f, 620}, 2.0f, {5, 7}, {}, {}},
      {"not caught below the lower end", {{100, 300, 150, 350}}, {97.4f, 600, 107.4f, 620}, 2.0f, {5, 7}, {}, {}},
      // The first of two tied edges fixes the correction; both lines stay.
      {"tied edges keep both lines", {{100, 300, 140, 340}, {100.004f, 400, 130, 450}}, {101, 600, 111, 620}, 1.0f,
       {4, 7}, {{100, 300, 100, 620}, {100.004f, 400, 100.004f, 620}}, {}},
      {"near-equal edges merge into one line", {{100, 300, 140, 340}, {100.00005f, 400, 130, 450}},
       {101, 600, 111, 620}, 1.0f, {4, 7}, {{100, 300, 100, 620}}, {}},
      // Three boxes 20 apart on the left, m 22 right of the nearest.
      {"equal spacing to a row of three",
       {{100, 500, 110, 520}, {130, 500, 140, 520}, {160, 500, 170, 520}},
       {192, 470, 202, 530}, 1.0f, {3, 7}, {},
       {{170, 510, 190, 510}, {140, 510, 160, 510}, {110, 510, 130, 510}}},
      // One neighbour 12 to the right: the default gap of 10.
      {"default gap to a single neighbour", {{300, 500, 340, 540}}, {250, 480, 288, 530}, 1.0f, {7, 7}, {},
       {{300, 520, 290, 520}}},
      {"a diagonal rectangle is no neighbour", {{300, 400, 340, 470}}, {250, 480, 288, 530}, 1.0f, {5, 7}, {}, {}},
      {"nothing in reach", {{100, 300, 150, 350}}, {700, 900, 720, 950}, 1.0f, {5, 7}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = DataWith(c.objects);
    const Snapped s = Snap(data, c.moving, {5, 7}, c.zoom);
    EXPECT_NEAR(s.offset.x, c.snapped.x, 1e-4);
    EXPECT_NEAR(s.offset.y, c.snapped.y, 1e-4);
    ExpectLines(s.guides, c.guides);
    ExpectLines(s.distances, c.distances);
    EXPECT_TRUE(s.scales.empty());
  }
}

TEST_F(SnapMove, AlignmentAndSpacingThatAgreeBothKeepTheirLines) {
  // A ruler guide at y = 550 and the default gap of 10 above the object both
  // ask for -2: the guide's line and the spacing line are returned.
  auto data = DataWith({{300, 500, 400, 540}});
  // A ruler guide is stored as a flat rectangle, with both y values equal.
  const SLRectF guide{0, 550, 2000, 550};
  ASSERT_EQ(data->AddRect(&guide, true), SOResult::kOk);
  // The guide asks for 550 - 552 = -2, and the spacing asks for 540 + 10 - 552 = -2 as well.
  // Neither displaces the other because the corrections are equal.
  const Snapped s = Snap(data, {320, 552, 330, 590}, {0, 0});
  EXPECT_NEAR(s.offset.y, -2.0f, 1e-4);
  EXPECT_NEAR(s.offset.x, 0.0f, 1e-4);
  // A guide's line keeps its own ends, 0 and 2000, while the line of an object's edge is stretched
  // to reach the moving rectangle.
  ExpectLines(s.guides, {{0, 550, 2000, 550}});
  ExpectLines(s.distances, {{350, 540, 350, 550}});
}

TEST_F(SnapMove, ANearerCandidateDropsTheDisplacedSpacingLines) {
  // Left neighbour asks for -3 (spacing), right neighbour for +1 (spacing):
  // the nearer one wins and the left one's line goes with its guides.
  auto data = DataWith({{100, 500, 137, 540}, {200, 500, 240, 540}});
  // The gap on the left is 150 - 137 = 13, so the move wanted is -3. On the right it is 200 - 189
  // = 11, so the move wanted is +1, which is smaller.
  const Snapped s = Snap(data, {150, 505, 189, 535}, {0, 0});
  EXPECT_NEAR(s.offset.x, 1.0f, 1e-4);
  ExpectLines(s.distances, {{200, 520, 190, 520}});
}

TEST_F(SnapMove, InchGridAtZoomOne) {
  // The step for inches at zoom 1 is 9, so the width of 612 holds 68 steps and the height of 792
  // holds 88. Vertical lines are counted from the left edge, horizontal ones down from the top.
  auto data = DataWith({}, {0, 792, 612, 0});
  // Every vertical line 0, 9, ..., 612 catches a point 2 to its right, and
  // every horizontal line 792, 783, ..., 0 a point 2 below it.
  for (int k = 0; k <= 68; ++k) {
    const float x = 9.0f * float(k) + 2.0f;
    const float y = 792.0f - 9.0f * float(k) - 2.0f;
    // A rectangle of no size has both edges on one point, so only one correction per axis is
    // possible here. The next line on the other side is 7 away, beyond the threshold of 5.
    const Snapped s = Snap(data, {x, y, x, y}, {0, 0}, 1.0f, true);
    EXPECT_NEAR(s.offset.x, -2.0f, 1e-3) << "x " << x;
    EXPECT_NEAR(s.offset.y, 2.0f, 1e-3) << "y " << y;
  }
  // The height has more steps than the width, so the remaining horizontal lines are tested with x
  // held fixed. The last one, k = 87, puts the point at y = 7 and expects the line at 9.
  for (int k = 69; k <= 87; ++k) {
    const float y = 792.0f - 9.0f * float(k) - 2.0f;
    EXPECT_NEAR(Snap(data, {300.5f, y, 300.5f, y}, {0, 0}, 1.0f, true).offset.y, 2.0f, 1e-3) << "y " << y;
  }
  // No line past the box: 612 + 9 would catch 619.
  EXPECT_NEAR(Snap(data, {619, 400.5f, 619, 400.5f}, {0, 0}, 1.0f, true).offset.x, 0.0f, 1e-4);
  // With a step of 9 and a threshold of 5, both neighbouring lines can be in reach, and the nearer
  // one must win. At 4.4 the distances are 4.4 and 4.6, so the point goes back to 0; at 4.6 they
  // are swapped and it goes on to 9.
  EXPECT_NEAR(Snap(data, {4.4f, 400.5f, 4.4f, 400.5f}, {0, 0}, 1.0f, true).offset.x, -4.4f, 1e-4);
  EXPECT_NEAR(Snap(data, {4.6f, 400.5f, 4.6f, 400.5f}, {0, 0}, 1.0f, true).offset.x, 4.4f, 1e-4);
  // The page's centre lines stay targets.
  const Snapped centred = Snap(data, {307, 397, 307, 397}, {0, 0}, 1.0f, true);
  EXPECT_NEAR(centred.offset.x, -1.0f, 1e-4);
  EXPECT_NEAR(centred.offset.y, -1.0f, 1e-4);
  // Without the grid, only the box's edges and centres remain.
  EXPECT_NEAR(Snap(data, {9.0f * 30 + 2, 400.5f, 9.0f * 30 + 2, 400.5f}, {0, 0}).offset.x, 0.0f, 1e-4);
}

// Zooming in divides the step: 9 becomes 4.5 at zoom 2. Zooming out doubles it rather than
// dividing exactly: 8 at zoom 0.1 becomes 128, sixteen times as much, not 80.
TEST_F(SnapMove, GridStepsFollowTheUnitsAndTheZoom) {
  const struct {
    int32_t units;
    float zoom;
    float step;
  } cases[] = {
      {kPoints, 1.0f, 8.0f},          {kInches, 1.0f, 9.0f},        {kMillimetres, 1.0f, 11.338583f},
      {kCentimetres, 1.0f, 14.173228f}, {kInches, 2.0f, 4.5f},     {kInches, 0.25f, 36.0f},
      {kPoints, 0.1f, 128.0f},        {kInches, 64.0f, 0.140625f}, {7, 1.0f, 9.0f},
      {-1, 1.0f, 9.0f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(snapping::GridStep(c.units, c.zoom), c.step, 1e-5) << c.units << " at " << c.zoom;
    // The grid a drag meets: a point just past the second line snaps back.
    options.Units(c.units);
    auto data = DataWith({}, {0, 20000, 20000, 0});
    // The distance past the line shrinks with the zoom, as the threshold does, so the point is in
    // reach at every zoom. For inches at zoom 2, x is 9.25 and the correction -0.25.
    const float x = 2.0f * c.step + 0.5f / c.zoom;
    const Snapped s = Snap(data, {x, 10000.5f, x, 10000.5f}, {0, 0}, c.zoom, true);
    EXPECT_NEAR(s.offset.x, -0.5f / c.zoom, 1e-3) << c.units << " at " << c.zoom;
  }
}

TEST_F(SnapMove, AnUprightPageBoxGetsVerticalGridLinesOnly) {
  auto data = DataWith({}, {0, 0, 612, 792});
  // A horizontal line would lie at y = 99, only 2 from the point, if this box had any. The
  // unchanged y therefore proves there are none.
  const Snapped s = Snap(data, {20, 101, 20, 101}, {0, 0}, 1.0f, true);
  EXPECT_NEAR(s.offset.x, -2.0f, 1e-4);
  EXPECT_NEAR(s.offset.y, 0.0f, 1e-4);
  // The box's bottom is still a target through the vertical lines.
  EXPECT_NEAR(Snap(data, {20.5f, 3, 20.5f, 3}, {0, 0}, 1.0f, true).offset.y, -3.0f, 1e-4);
}

TEST_F(SnapMove, EmptyDataSnapsToTheOrigin) {
  auto data = CreateSnapData();
  for (bool grid : {false, true}) {
    // The correction is -3 in x and -2 in y, which brings the corner (3, 2) to (0, 0). Added to
    // the offset (1, 1) it gives (-2, -1), with or without the grid.
    const Snapped s = Snap(data, {3, 2, 13, 22}, {1, 1}, 1.0f, grid);
    EXPECT_NEAR(s.offset.x, -2.0f, 1e-4) << grid;
    EXPECT_NEAR(s.offset.y, -1.0f, 1e-4) << grid;
  }
}

TEST_F(SnapMove, TheThresholdIsReadAtEveryCall) {
  auto data = DataWith({{100, 300, 150, 350}});
  const SLRectF m{103, 600, 113, 620};
  EXPECT_NEAR(Snap(data, m, {0, 0}).offset.x, -3.0f, 1e-4);
  // The correction needed is -3, within a threshold of 5 but not of 2. The data object is the same
  // one, so a threshold stored when it was created would fail here.
  options.Threshold(2.0f);
  EXPECT_NEAR(Snap(data, m, {0, 0}).offset.x, 0.0f, 1e-4);
  // Nothing passes a threshold of 0 or less, not even an exact match.
  for (float t : {0.0f, -5.0f, kNaN}) {
    options.Threshold(t);
    // The rectangle equals the stored object, so every edge is at distance 0. The reach includes
    // its lower end but not its upper one, so with a threshold of 0 it is empty.
    const Snapped s = Snap(data, {100, 300, 150, 350}, {4, 4});
    EXPECT_EQ(s.offset.x, 4.0f);
    EXPECT_EQ(s.offset.y, 4.0f);
    EXPECT_TRUE(s.guides.empty());
    EXPECT_TRUE(s.distances.empty());
  }
}

TEST_F(SnapMove, BadArgumentsAnswerThreeAndWriteNothing) {
  auto data = DataWith({{100, 300, 150, 350}});
  SLRectF rect{101, 600, 111, 620};
  SLPointF offset{0, 0};
  BLSnapParams params{1.0f, false};
  // The threshold and the grid step are divided by the zoom, so only a finite zoom above 0 gives
  // them a meaning.
  for (float zoom : {0.0f, -1.0f, kNaN, kInf}) {
    params.zoom = zoom;
    SLPointF out{42, 42};
    BLSnapInfo* info = nullptr;
    // Caught by hand rather than with EXPECT_THROW, because the code and the message are checked
    // too.
    try {
      data->SnapMove(&rect, &offset, &params, &out, &info);
      ADD_FAILURE() << "no exception at zoom " << zoom;
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetCode(), 3u);
      EXPECT_EQ(e.GetMessage(), L"BLSnapData::SnapMove() failed, code: 3");
    }
    EXPECT_EQ(out.x, 42.0f);
    EXPECT_EQ(info, nullptr);
  }
  params.zoom = 1.0f;
  SLPointF out{};
  BLSnapInfo* info = nullptr;
  // Each call makes exactly one pointer null and keeps the others valid, so a check left out for
  // any one of them shows up.
  const std::vector<std::function<void()>> nulls = {
      [&] { data->SnapMove(static_cast<const SLRectF*>(nullptr), &offset, &params, &out, &info); },
      [&] { data->SnapMove(&rect, static_cast<const SLPointF*>(nullptr), &params, &out, &info); },
      [&] { data->SnapMove(&rect, &offset, static_cast<const BLSnapParams*>(nullptr), &out, &info); },
      [&] { data->SnapMove(&rect, &offset, &params, static_cast<SLPointF*>(nullptr), &info); },
      [&] { data->SnapMove(&rect, &offset, &params, &out, static_cast<BLSnapInfo**>(nullptr)); },
  };
  for (const auto& call : nulls) EXPECT_THROW(call(), ServiceObjectException);
  EXPECT_EQ(info, nullptr);
  try {
    data->SetPageBox(static_cast<const SLRectF*>(nullptr));
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetMessage(), L"BLSnapData::SetPageBox() failed, code: 3");
  }
  try {
    data->AddRect(static_cast<const SLRectF*>(nullptr), false);
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetMessage(), L"BLSnapData::AddRect() failed, code: 3");
  }
  // The stored box is unchanged: the object still catches.
  EXPECT_NEAR(Snap(data, rect, {0, 0}).offset.x, -1.0f, 1e-4);
}

TEST_F(SnapMove, DamagedNumbersNeitherSnapNorLeakIntoTheResult) {
  const float big = 1e30f;
  auto data = DataWith({{kNaN, 300, 150, 350},
                        {-kInf, 300, kInf, 350},
                        {100, kNaN, 150, kInf},
                        {big, big, -big, -big},
                        {120, 500, 120, 500}});
  // The last rectangle is sound, so damaged objects are also tested against a normal drag. In the
  // others, a difference such as infinity minus infinity would give NaN.
  const std::vector<SLRectF> moving = {
      {kNaN, kNaN, kNaN, kNaN}, {-kInf, 0, kInf, 10}, {big, big, big, big}, {118, 498, 118, 498}, {200, 360, 230, 380}};
  for (bool grid : {false, true}) {
    for (const SLRectF& m : moving) {
      const Snapped s = Snap(data, m, {1, 1}, 1.0f, grid);
      EXPECT_TRUE(std::isfinite(s.offset.x) && std::isfinite(s.offset.y)) << m.x1 << " grid " << grid;
      // Only NaN is ruled out for the lines. An infinite end is allowed, since one of the objects
      // reaches from minus to plus infinity.
      for (const auto* list : {&s.guides, &s.distances}) {
        for (const BLSnapLine& l : *list) {
          EXPECT_FALSE(std::isnan(l.x1) || std::isnan(l.y1) || std::isnan(l.x2) || std::isnan(l.y2))
              << Describe(*list);
        }
      }
    }
  }
  // A zero-size object still aligns.
  EXPECT_NEAR(Snap(data, {118, 498, 118, 498}, {0, 0}).offset.x, 2.0f, 1e-4);
  // A NaN offset stays what it was given; nothing is made up.
  auto plain = DataWith({{100, 300, 150, 350}});
  const SLRectF rect{101, 600, 111, 620};
  const BLSnapParams params{1.0f, false};
  const SLPointF nanOffset{kNaN, 0};
  // Starts at zero, not at NaN as in Snap, so the NaN found below must have been written by the
  // call.
  SLPointF out{};
  BLSnapInfo* raw = nullptr;
  ASSERT_EQ(plain->SnapMove(&rect, &nanOffset, &params, &out, &raw), SOResult::kOk);
  // The result is not needed; the temporary takes it over and releases it at the end of this
  // statement.
  Ptr<BLSnapInfo>::Attach(raw);
  EXPECT_TRUE(std::isnan(out.x));
}

TEST_F(SnapMove, AbsurdGridsAndManyRectanglesStayBounded) {
  // A page box of 1e30 units would need 1e29 grid lines: it is left out.
  for (const SLRectF box : {SLRectF{0, 1e30f, 1e30f, 0}, SLRectF{-kInf, kInf, kInf, -kInf},
                            SLRectF{kNaN, kNaN, kNaN, kNaN}, SLRectF{612, 0, 0, 792}}) {
    auto data = DataWith({}, box);
    const Snapped s = Snap(data, {300.5f, 400.5f, 300.5f, 400.5f}, {0, 0}, 1.0f, true);
    // Exact equality, since with no target in reach nothing may be added. The last box runs from
    // right to left; its middle height, 396, is only 4.5 from the point, yet y must stay.
    EXPECT_EQ(s.offset.x, 0.0f);
    EXPECT_EQ(s.offset.y, 0.0f);
  }
  // An extreme zoom keeps the step finite and positive.
  for (float zoom : {1e-30f, 3e38f, std::numeric_limits<float>::denorm_min()}) {
    const float step = snapping::GridStep(kInches, zoom);
    EXPECT_TRUE(std::isfinite(step) && step > 0.0f) << zoom;
  }
  std::vector<SLRectF> many;
  many.reserve(100000);
  // A block of 1000 columns and 100 rows, 7 apart across and 11 apart upwards. It ends at x = 6998
  // and y = 1095, inside the page box.
  for (int i = 0; i < 100000; ++i) {
    const float x = float(i % 1000) * 7.0f;
    const float y = float(i / 1000) * 11.0f;
    many.push_back({x, y, x + 5.0f, y + 6.0f});
  }
  auto data = DataWith(many, {0, 2000, 7000, 0});
  // The column that starts at x = 700 is 2 away from the left edge, so a guide must come back. The
  // exact correction is left open, and only its limit, the threshold of 5, is checked.
  const Snapped s = Snap(data, {702, 302, 706, 307}, {0, 0}, 1.0f, true);
  EXPECT_LE(std::fabs(s.offset.x), 5.0f);
  EXPECT_LE(std::fabs(s.offset.y), 5.0f);
  EXPECT_FALSE(s.guides.empty());
}

TEST(SnapInfoLists, CountsBuffersAndNullArguments) {
  const std::vector<BLSnapLine> three = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  auto info = CreateSnapInfo(three, {}, {{0, 0, 1, 1}});
  BLSnapLine buffer[5] = {};
  const BLSnapLine untouched{-1, -1, -1, -1};
  // The mark of -1 shows which entries a call has written.
  for (auto& l : buffer) l = untouched;
  uint32_t count = 0;
  // Room for two of three lines: the full count is reported, but nothing is copied, not even the
  // two that would fit.
  EXPECT_EQ(info->GetGuides(buffer, 2, &count), SOResult::kBufferTooSmall);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(buffer[0].x1, -1.0f);
  EXPECT_EQ(info->GetGuides(buffer, 5, &count), SOResult::kOk);
  EXPECT_EQ(count, 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(buffer[i].x1, three[i].x1);
    EXPECT_EQ(buffer[i].y2, three[i].y2);
  }
  EXPECT_EQ(buffer[3].x1, -1.0f);
  // A value the call has to overwrite: an empty list must write 0 rather than leave the count
  // alone.
  count = 7;
  EXPECT_EQ(info->GetDistances(nullptr, 0, &count), SOResult::kOk);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(info->GetScales(nullptr, 0, &count), SOResult::kBufferTooSmall);
  EXPECT_EQ(count, 1u);
  // A null buffer with room for one is refused even for an empty list, and
  // so is a null count.
  const std::vector<std::pair<std::function<void()>, std::wstring>> bad = {
      {[&] { info->GetDistances(static_cast<BLSnapLine*>(nullptr), 1u, &count); },
       L"BLSnapInfo::GetDistances() failed, code: 3"},
      {[&] { info->GetGuides(buffer, 5u, static_cast<uint32_t*>(nullptr)); },
       L"BLSnapInfo::GetGuides() failed, code: 3"},
      {[&] { info->GetScales(static_cast<BLSnapLine*>(nullptr), 0u, static_cast<uint32_t*>(nullptr)); },
       L"BLSnapInfo::GetScales() failed, code: 3"},
  };
  for (const auto& [call, message] : bad) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetCode(), 3u);
      EXPECT_EQ(e.GetMessage(), message);
    }
  }
}

TEST_F(SnapMove, AnEngineResultHasNoScales) {
  auto data = DataWith({{100, 300, 150, 350}});
  const BLSnapParams params{1.0f, false};
  const SLRectF rect{101, 600, 111, 620};
  const SLPointF offset{0, 0};
  SLPointF out{};
  BLSnapInfo* raw = nullptr;
  ASSERT_EQ(data->SnapMove(&rect, &offset, &params, &out, &raw), SOResult::kOk);
  auto info = Ptr<BLSnapInfo>::Attach(raw);
  // The records other modules call through: three slots each, a word per
  // slot.
  EXPECT_STREQ(data->so_name, "BLSnapData");
  // Fails as soon as a method is added or removed, which would break callers that rely on the slot
  // positions.
  EXPECT_EQ(data->so_size, 3 * sizeof(void*));
  EXPECT_STREQ(info->so_name, "BLSnapInfo");
  EXPECT_EQ(info->so_size, 3 * sizeof(void*));
  uint32_t count = 9;
  EXPECT_EQ(info->GetScales(static_cast<BLSnapLine*>(nullptr), 0u, &count), SOResult::kOk);
  EXPECT_EQ(count, 0u);
  // SnapMove changed nothing in the data: a second call answers the same.
  EXPECT_NEAR(Snap(data, rect, {0, 0}).offset.x, -1.0f, 1e-4);
}

}  // namespace
