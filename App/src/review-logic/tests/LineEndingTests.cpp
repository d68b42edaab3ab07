// The line kinds' endings and the open arrow's preview strokes, read back
// from a real geometry of the render service.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "LineEnding.h"
#include "ReviewTestSupport.h"
#include "graphics/internal/RenderService.h"

namespace {

using rvt::Ptr;

// points is the number of points of an open, straight figure, and -1 for one that is closed or
// curved, so a check for 2 also proves a plain open segment.
struct Stroke {
  SLPointF from, to;
  int points = 0;
};

// front() and back() need a point in each figure; FiguresOf gives every figure its start point
// when it begins.
std::vector<Stroke> StrokesOf(GGeometry* geometry) {
  std::vector<Stroke> out;
  for (const rvt::Figure& f : rvt::FiguresOf(geometry))
    out.push_back(Stroke{f.points.front(), f.points.back(), f.closed || f.curved ? -1 : int(f.points.size())});
  return out;
}

// An empty result can mean that nothing was drawn, but also that the service or the geometry could
// not be had.
std::vector<Stroke> Fill(uint32_t style, bool atStart, SL::PointF a, SL::PointF b) {
  auto render = SP::GetServiceAs<RenderService>("RenderService");
  if (!render) return {};
  GGeometry* raw = nullptr;
  render->CreateGeometry(&raw);
  const auto geometry = Ptr<GGeometry>::Attach(raw);
  if (!geometry) return {};
  LineEnding::CreateGeometryFiller(style, atStart)->FillGeometry(geometry.get(), a, b);
  return StrokesOf(geometry.get());
}

TEST(LineEnding, TheKindsEndingsAndUnknownAtoms) {
  const uint32_t none = LineEnding::Types::none(), open = LineEnding::Types::openArrow();
  EXPECT_EQ(none, rvt::Atom("None"));
  EXPECT_EQ(open, rvt::Atom("OpenArrow"));
  struct Row {
    const char* kind;
    uint32_t start, end;
  };
  for (const Row& r : {Row{"Line", none, none}, Row{"Arrow", none, open}, Row{"DoubleArrow", open, open}}) {
    const LineEnding& e = LineEnding::GetByType(rvt::Atom(r.kind));
    EXPECT_EQ(e.start, r.start) << r.kind;
    EXPECT_EQ(e.end, r.end) << r.kind;
  }
  // An unlisted kind throws rather than falling back to a line without endings.
  EXPECT_THROW(LineEnding::GetByType(rvt::Atom("PolyLine")), std::out_of_range);
  EXPECT_THROW(LineEnding::GetByType(0xFFFFFFFFu), std::out_of_range);
  // "Line" is a line kind, not an ending style, so the filler lookup rejects it although GetByType
  // accepts it.
  EXPECT_THROW(LineEnding::CreateGeometryFiller(rvt::Atom("Line"), true), std::out_of_range);
}

TEST(LineEnding, OpenArrowBarbsAreTenLongAtTenDegrees) {
  ASSERT_TRUE(mlt::LibraryStarted());
  // Each barb runs from the tip back along the line, turned by +10 degrees for the first and -10
  // for the second. With the tip at (100,0), 10*cos 10° = 9.848 and 10*sin 10° = 1.736, so the
  // first ends at (100 - 9.848, -1.736) = (90.152, -1.736).
  struct Expected {
    float x, y;
  };
  struct Case {
    const char* what;
    bool atStart;
    SL::PointF a, b;
    SLPointF tip;
    Expected barbs[2];
  };
  const Case cases[] = {
      {"end of (0,0)-(100,0)", false, {0, 0}, {100, 0}, {100, 0}, {{90.152f, -1.736f}, {90.152f, 1.736f}}},
      {"start of (0,0)-(100,0)", true, {0, 0}, {100, 0}, {0, 0}, {{9.848f, 1.736f}, {9.848f, -1.736f}}},
      // Shorter than the barbs: they reach past the other end.
      {"end of a line of length 4", false, {0, 0}, {4, 0}, {4, 0}, {{-5.848f, -1.736f}, {-5.848f, 1.736f}}},
      {"end of a vertical line", false, {50, 0}, {50, 100}, {50, 100}, {{51.736f, 90.152f}, {48.264f, 90.152f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto strokes = Fill(LineEnding::Types::openArrow(), c.atStart, c.a, c.b);
    ASSERT_EQ(strokes.size(), 2u);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(strokes[k].points, 2) << "an open segment";
      EXPECT_FLOAT_EQ(strokes[k].from.x, c.tip.x);
      EXPECT_FLOAT_EQ(strokes[k].from.y, c.tip.y);
      // The expected barb ends are rounded to three decimals, hence the tolerance; the tip must
      // match the line's own end point.
      EXPECT_NEAR(strokes[k].to.x, c.barbs[k].x, 0.001);
      EXPECT_NEAR(strokes[k].to.y, c.barbs[k].y, 0.001);
    }
  }
  // The cases above had to yield two strokes each, so by here an empty result no longer points to
  // a missing service.
  EXPECT_TRUE(Fill(LineEnding::Types::none(), true, {0, 0}, {100, 0}).empty());
  EXPECT_TRUE(Fill(LineEnding::Types::none(), false, {0, 0}, {100, 0}).empty());
  EXPECT_TRUE(Fill(LineEnding::Types::openArrow(), false, {7, 7}, {7, 7}).empty()) << "no direction, no arrow";
}

}  // namespace
