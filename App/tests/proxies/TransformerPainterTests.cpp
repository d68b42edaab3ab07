// The transformer painter on recording records: handles, the origin, frames,
// dimension lines and snap feedback land on device pixel centres, draw only
// with the brushes given, and leave the target's transform as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bl/TransformerPainter.h"

namespace {

// Short name for the smart pointer in which the painter takes its interfaces.
template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// What the records received, in order; points as "name x,y".
struct Log {
  // The transform the fake target reports and accepts. It starts as the identity, and tests may
  // set it before painting.
  SLMatrix ctm{1, 0, 0, 1, 0, 0};
  std::vector<std::string> calls;
  std::vector<SLRectF> boxes;
  std::vector<GBrush*> brushes;
  std::vector<SLPointF> points;  // figure points, then line ends
  std::vector<GStrokeParams> params;
  int geometries = 0;
  int bufferReads = 0;
  std::vector<BLSnapLine> guides, distances, scales;
};
// The slot functions are free functions with no state of their own, so they all write to this one
// log. SetUp has to clear it between cases.
Log g;

void Note(const char* call) { g.calls.emplace_back(call); }

// Answers from the log, so a painter that reads the transform after setting it sees its own
// change.
int32_t RecGetCTM(ServiceObject*, SLMatrix* m) {
  Note("GetCTM");
  *m = g.ctm;
  return 0;
}
// A null matrix is recorded as a reset to the identity.
int32_t RecSetCTM(ServiceObject*, const SLMatrix* m) {
  Note("SetCTM");
  g.ctm = m ? *m : SLMatrix{1, 0, 0, 1, 0, 0};
  return 0;
}
// The box is copied, because the painter's rectangle need not outlive the call; the brush is kept
// by address for identity checks.
int32_t RecFillEllipse(ServiceObject*, const SLRectF* r, GBrush* b) {
  Note("FillEllipse");
  g.boxes.push_back(*r);
  g.brushes.push_back(b);
  return 0;
}
// Width and stroke parameters are dropped: for ellipses the tests compare only boxes, brushes and
// call order.
int32_t RecStrokeEllipse(ServiceObject*, const SLRectF* r, GBrush* b, float, const GStrokeParams*) {
  Note("StrokeEllipse");
  g.boxes.push_back(*r);
  g.brushes.push_back(b);
  return 0;
}
// Records no outline here. The corner points were already logged while the figure was being built.
int32_t RecFillGeometry(ServiceObject*, GGeometry*, GBrush* b) {
  Note("FillGeometry");
  g.brushes.push_back(b);
  return 0;
}
// Parameters are logged only when given, so params can hold fewer entries than there were strokes.
int32_t RecStrokeGeometry(ServiceObject*, GGeometry*, GBrush* b, float, const GStrokeParams* p) {
  Note("StrokeGeometry");
  g.brushes.push_back(b);
  if (p) g.params.push_back(*p);
  return 0;
}
// Adds two points per line to the same list as the figure corners, so the indices a test uses
// depend on the order of drawing.
int32_t RecStrokeLine(ServiceObject*, const SLPointF* a, const SLPointF* b, GBrush* brush, float,
                   const GStrokeParams* p) {
  Note("StrokeLine");
  g.points.push_back(*a);
  g.points.push_back(*b);
  g.brushes.push_back(brush);
  if (p) g.params.push_back(*p);
  return 0;
}
// Building a figure logs points but no call name, which keeps calls a list of target operations
// only.
int32_t RecBeginFigure(ServiceObject*, const SLPointF* p) {
  g.points.push_back(*p);
  return 0;
}
int32_t RecLineTo(ServiceObject*, const SLPointF* p) {
  g.points.push_back(*p);
  return 0;
}
int32_t RecEndFigureClose(ServiceObject*) { return 0; }

// Turns an interface record into an empty one: every slot null, and so_size set to the bytes after
// the header. It wipes the whole record, so it must run before any slot is assigned. R is named
// explicitly by the callers so that sizeof measures the interface, not the derived fake.
template <class R>
void Blank(R* record) {
  std::memset(static_cast<void*>(record), 0, sizeof(R));
  record->so_size = sizeof(R) - sizeof(ServiceObject);
}

// Supplies only the three slots needed for closed polygons; the rest stay null.
struct Geometry : GGeometry {
  Geometry() {
    Blank<GGeometry>(this);
    _BeginFigure.slot = &RecBeginFigure;
    _LineTo.slot = &RecLineTo;
    _EndFigureClose.slot = &RecEndFigureClose;
  }
};
// One geometry serves every request. It holds no points itself, so successive figures simply
// follow one another in the log.
Geometry g_geometry;

// Counts requests, so a test can tell that a geometry was made even when nothing was drawn with
// it.
int32_t RecCreateGeometry(ServiceObject*, GGeometry** out) {
  ++g.geometries;
  *out = &g_geometry;
  return 0;
}

// Fills just the slots this painter is expected to use on a target.
struct Target : GRenderTarget {
  Target() {
    Blank<GRenderTarget>(this);
    _GetCTM.slot = &RecGetCTM;
    _SetCTM.slot = &RecSetCTM;
    _FillEllipse.slot = &RecFillEllipse;
    _StrokeEllipse.slot = &RecStrokeEllipse;
    _FillGeometry.slot = &RecFillGeometry;
    _StrokeGeometry.slot = &RecStrokeGeometry;
    _StrokeLine.slot = &RecStrokeLine;
  }
};

struct Service : RenderService {
  Service() {
    Blank<RenderService>(this);
    _CreateGeometry.slot = &RecCreateGeometry;
  }
};

// Serves both halves of a count-then-fetch protocol. With a null buffer it only reports the size;
// with one it copies up to capacity entries. The count is always the full list size: two entries
// and a capacity of 1 copy one and report 2.
int32_t ReadList(std::vector<BLSnapLine>& list, BLSnapLine* out, uint32_t capacity, uint32_t* count) {
  if (out) {
    ++g.bufferReads;
    for (uint32_t k = 0; k < capacity && k < list.size(); ++k) out[k] = list[k];
  }
  *count = uint32_t(list.size());
  return 0;
}
int32_t Guides(ServiceObject*, BLSnapLine* o, uint32_t n, uint32_t* c) { return ReadList(g.guides, o, n, c); }
int32_t Distances(ServiceObject*, BLSnapLine* o, uint32_t n, uint32_t* c) { return ReadList(g.distances, o, n, c); }
int32_t Scales(ServiceObject*, BLSnapLine* o, uint32_t n, uint32_t* c) { return ReadList(g.scales, o, n, c); }

// Offers three separate lists through the same reader, each backed by its own vector in the log.
struct Info : BLSnapInfo {
  Info() {
    Blank<BLSnapInfo>(this);
    _GetGuides.slot = &Guides;
    _GetDistances.slot = &Distances;
    _GetScales.slot = &Scales;
  }
};

// Has no working slots; the tests use a brush only for its address.
struct Brush : GBrush {
  Brush() { Blank<GBrush>(this); }
};

using Calls = std::vector<std::string>;

// Owns the fakes as members, so they outlive the pointers that target(), fill() and stroke() wrap
// around them within a test.
class Painter : public testing::Test {
 protected:
  // gtest runs this before each test; tests also call it themselves to start a fresh case halfway
  // through.
  void SetUp() override { g = {}; }
  Target target_;
  Service service_;
  Info info_;
  Brush fill_, stroke_;
  Ptr<GRenderTarget> target() { return Ptr<GRenderTarget>(&target_); }
  Ptr<GBrush> fill() { return Ptr<GBrush>(&fill_); }
  Ptr<GBrush> stroke() { return Ptr<GBrush>(&stroke_); }
};

void ExpectPoint(const SLPointF& p, float x, float y) {
  EXPECT_FLOAT_EQ(p.x, x);
  EXPECT_FLOAT_EQ(p.y, y);
}

// Cutting toward zero and adding a half takes 10.7 to 10.5 and -3.7 to -2.5. Rounding down would
// give -3.5 for the second, so the negative case tells the two apart.
TEST_F(Painter, AMarkerSitsOnAPixelCentreCutTowardZero) {
  struct Case {
    SL::PointF centre;
    float x, y;
  } cases[] = {{{10.7f, 20.2f}, 10.5f, 20.5f}, {{-3.7f, 4.0f}, -2.5f, 4.5f}};
  for (const Case& c : cases) {
    SetUp();
    g.ctm = {1, 0, 0, 1, 0, 0};
    BL::TransformerPainter::DrawMarker(target(), fill(), stroke(), c.centre, 4.0f);
    // The transform is read, replaced for drawing in device pixels, and put back last.
    EXPECT_EQ(g.calls, (Calls{"GetCTM", "SetCTM", "FillEllipse", "StrokeEllipse", "SetCTM"}));
    ASSERT_EQ(g.boxes.size(), 2u);
    EXPECT_FLOAT_EQ(g.boxes[0].x1, c.x - 4);
    EXPECT_FLOAT_EQ(g.boxes[0].y1, c.y - 4);
    EXPECT_FLOAT_EQ(g.boxes[0].x2, c.x + 4);
    EXPECT_FLOAT_EQ(g.boxes[0].y2, c.y + 4);
    EXPECT_EQ(g.brushes, (std::vector<GBrush*>{&fill_, &stroke_}));
  }
  // Mapped with the target's transform first; the transform is restored.
  SetUp();
  // x becomes 2 * 10.3 + 100 = 120.6, centred at 120.5; y becomes -2 * 20.2 + 300 = 259.6, centred
  // at 259.5. Radius 1 then gives the corner 119.5, 258.5.
  g.ctm = {2, 0, 0, -2, 100, 300};
  // Without an outline brush only the filled ellipse remains, hence one box.
  BL::TransformerPainter::DrawMarker(target(), fill(), nullptr, {10.3f, 20.2f}, 1.0f);
  ASSERT_EQ(g.boxes.size(), 1u);
  EXPECT_FLOAT_EQ(g.boxes[0].x1, 119.5f);
  EXPECT_FLOAT_EQ(g.boxes[0].y1, 258.5f);
  EXPECT_EQ(g.ctm.a, 2.0f);
  EXPECT_EQ(g.ctm.v, 300.0f);
}

// Missing brushes suppress the drawing but not the preparation: transforms may still be read and
// set, and the frame still builds its outline.
TEST_F(Painter, NullBrushesDrawNothing) {
  BL::TransformerPainter::DrawMarker(target(), nullptr, nullptr, {1, 1}, 4.0f);
  BL::TransformerPainter::DrawOrigin(target(), nullptr, nullptr, {1, 1}, 4.0f, 7.0f);
  EXPECT_TRUE(g.boxes.empty());
  const SL::Quad quad(SL::PointF(0, 0), SL::PointF(10, 0), SL::PointF(0, 5), SL::PointF(10, 5));
  BL::TransformerPainter::DrawFrame(Ptr<RenderService>(&service_), target(), quad, nullptr, nullptr, nullptr);
  EXPECT_EQ(g.geometries, 1);
  EXPECT_EQ(g.points.size(), 4u) << "the outline is built";
  for (const std::string& call : g.calls) EXPECT_TRUE(call == "GetCTM" || call == "SetCTM") << call;
}

TEST_F(Painter, TheOriginIsAFilledRingAndADotInTheOutlineBrush) {
  BL::TransformerPainter::DrawOrigin(target(), fill(), nullptr, {10.7f, 20.2f}, 4.0f, 7.0f);
  EXPECT_EQ(g.calls, (Calls{"GetCTM", "SetCTM", "FillEllipse", "SetCTM"})) << "no dot without an outline brush";
  // The ring takes the larger radius: 10.5 - 7 = 3.5.
  EXPECT_FLOAT_EQ(g.boxes[0].x1, 3.5f);

  SetUp();
  BL::TransformerPainter::DrawOrigin(target(), fill(), stroke(), {10.7f, 20.2f}, 4.0f, 7.0f);
  EXPECT_EQ(g.calls, (Calls{"GetCTM", "SetCTM", "FillEllipse", "StrokeEllipse", "FillEllipse", "SetCTM"}));
  // The dot is the last fill and uses the outline brush, so that brush appears twice.
  EXPECT_EQ(g.brushes, (std::vector<GBrush*>{&fill_, &stroke_, &stroke_}));
  ASSERT_EQ(g.boxes.size(), 3u);
  // Box 1 is the ring's outline, reaching 10.5 + 7 = 17.5. Box 2 is the dot with radius 4, from
  // 6.5 across and down to 20.5 + 4 = 24.5.
  EXPECT_FLOAT_EQ(g.boxes[1].x2, 17.5f);
  EXPECT_FLOAT_EQ(g.boxes[2].x1, 6.5f);
  EXPECT_FLOAT_EQ(g.boxes[2].y2, 24.5f);
}

TEST_F(Painter, AMetricLineHasOutwardArrowsAndTicks) {
  BL::TransformerPainter::DrawMetricLine(Ptr<RenderService>(&service_), target(), {10.2f, 20.9f}, {30.6f, 20.1f},
                                         stroke());
  // Both arrowheads are filled first, then come the two ticks and the line itself. The point
  // indices below follow this order.
  EXPECT_EQ(g.calls, (Calls{"GetCTM", "SetCTM", "FillGeometry", "FillGeometry", "StrokeLine", "StrokeLine",
                            "StrokeLine", "SetCTM"}));
  // A = (10.5, 20.5), B = (30.5, 20.5): u = (1, 0).
  ASSERT_EQ(g.points.size(), 12u);
  // Each tip sits on its end point, with the base four pixels inward and four to either side.
  ExpectPoint(g.points[0], 10.5f, 20.5f);
  ExpectPoint(g.points[1], 14.5f, 16.5f);
  ExpectPoint(g.points[2], 14.5f, 24.5f);
  ExpectPoint(g.points[3], 30.5f, 20.5f);
  ExpectPoint(g.points[4], 26.5f, 16.5f);
  ExpectPoint(g.points[5], 26.5f, 24.5f);
  ExpectPoint(g.points[6], 10.5f, 15.5f);  // the tick at A, ten pixels across
  ExpectPoint(g.points[7], 10.5f, 25.5f);
  ExpectPoint(g.points[10], 10.5f, 20.5f);  // the line itself
  ExpectPoint(g.points[11], 30.5f, 20.5f);
  for (const GStrokeParams& p : g.params) EXPECT_EQ(p.dash.count, 0u);

  // Both ends on one pixel: no direction, so everything collapses there.
  SetUp();
  // Both ends land on (5.5, 5.5), so the length is zero. Dividing by it would put NaN into the
  // points, and these comparisons would fail.
  BL::TransformerPainter::DrawMetricLine(Ptr<RenderService>(&service_), target(), {5.1f, 5.2f}, {5.8f, 5.9f},
                                         stroke());
  ASSERT_EQ(g.points.size(), 12u);
  for (const SLPointF& p : g.points) ExpectPoint(p, 5.5f, 5.5f);
}

TEST_F(Painter, SnapFeedbackDrawsDashedGuidesAndDimensionLines) {
  // Nothing to show: the counts are asked, no buffer is read, nothing drawn.
  BL::TransformerPainter::DrawSnapInfo(Ptr<RenderService>(&service_), target(), Ptr<BLSnapInfo>(&info_), stroke());
  EXPECT_TRUE(g.calls.empty());
  EXPECT_EQ(g.bufferReads, 0);

  SetUp();
  // Two guides and one distance; the scale list stays empty.
  g.guides = {{0, 0, 0, 100}, {0, 50, 200, 50}};
  g.distances = {{0, 0, 40, 0}};
  BL::TransformerPainter::DrawSnapInfo(Ptr<RenderService>(&service_), target(), Ptr<BLSnapInfo>(&info_), stroke());
  // One read for the guides and one for the distances. The empty scale list is never fetched.
  EXPECT_EQ(g.bufferReads, 2);
  int lines = 0, triangles = 0;
  for (const std::string& call : g.calls) {
    lines += call == "StrokeLine";
    triangles += call == "FillGeometry";
  }
  // Two guides, plus two ticks and one line for the dimension.
  EXPECT_EQ(lines, 2 + 3);
  EXPECT_EQ(triangles, 2);
  ASSERT_GE(g.params.size(), 2u);
  // The guides are drawn first, so their parameters are the first two in the log.
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(g.params[k].dash.count, 1u);
    EXPECT_EQ(g.params[k].dash.lengths[0], 4.0f);
    EXPECT_EQ(g.params[k].dash.phase, 0.0f);
  }
  EXPECT_EQ(g.params.back().dash.count, 0u) << "dimension lines are solid";
}

}  // namespace
