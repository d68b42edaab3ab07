// Geometry, stroke parameters, regions, brushes and gradients.
#include <Graphics/Bitmap.h>
#include <Graphics/Gradient.h>
#include <Graphics/Region.h>
#include <Graphics/SolidBrush.h>
#include <Graphics/BitmapBrush.h>
#include <Graphics/Font.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "OrloTest.h"
#include "RenderServiceTestSupport.h"

using namespace rs_test;

namespace {

// The service hands back a pointer that the caller has to release. Attach takes that duty over, so
// this Ptr needs no so_Release, unlike the raw pointers that some tests release by hand.
Ptr<GGeometry> NewGeometry(RenderService* s) {
  GGeometry* g = nullptr;
  EXPECT_EQ(s->CreateGeometry(&g), 0);
  return Ptr<GGeometry>::Attach(g);
}

// The callbacks of SendToSink written out as text.
struct Recorder {
  std::ostringstream out;
  // The lambdas capture nothing and so turn into plain function pointers. The recorder's address
  // goes along as the first field and comes back as c, so the Recorder must stay alive, and at the
  // same address, as long as the sink is used.
  GGeometrySink Sink() {
    return GGeometrySink{
        this,
        [](void* c, GFillRule r) { static_cast<Recorder*>(c)->out << "F" << r << " "; },
        [](void* c, const SLPointF* p) { static_cast<Recorder*>(c)->out << "M" << p->x << "," << p->y << " "; },
        [](void* c) { static_cast<Recorder*>(c)->out << "E "; },
        [](void* c) { static_cast<Recorder*>(c)->out << "Z "; },
        [](void* c, const SLPointF* p) { static_cast<Recorder*>(c)->out << "L" << p->x << "," << p->y << " "; },
        [](void* c, const SLPointF* a, const SLPointF* b, const SLPointF* p) {
          // Both control points come before the end point, so a curve is six numbers:
          // "C0,0,10,0,10,10 " ends at 10,10.
          static_cast<Recorder*>(c)->out << "C" << a->x << "," << a->y << "," << b->x << "," << b->y << "," << p->x
                                         << "," << p->y << " ";
        }};
  }
};

// Uses a fresh recorder per call, so the text holds this geometry alone. Tokens end in a space,
// which the expected strings must include: "F0 M0,0 L3,4 E ". Empty geometries give "", without
// even the fill rule.
std::string Replay(GGeometry* g) {
  Recorder r;
  const GGeometrySink sink = r.Sink();
  EXPECT_EQ(g->SendToSink(&sink), 0);
  return r.out.str();
}

bool Empty(GGeometry* g) {
  bool empty = false;
  EXPECT_EQ(g->IsEmpty(&empty), 0);
  return empty;
}

Ptr<GGeometry> Square(RenderService* s, float x0, float y0, float x1, float y1) {
  auto g = NewGeometry(s);
  const SLRectF r{x0, y0, x1, y1};
  g->Rectangle(&r);
  return g;
}

// Here a is the object the method is called on and b the other operand, which matters for Exclude
// and Complement. The 0.25f must stay equal to the one given to the library's own Combine below,
// or the two results could differ.
Ptr<GGeometry> Combined(GGeometry* a, GGeometry* b, GCombineMode mode, const SLMatrix* m = nullptr) {
  GGeometry* out = nullptr;
  EXPECT_EQ(a->Combine(b, m, mode, 0.25f, &out), 0);
  return Ptr<GGeometry>::Attach(out);
}

}  // namespace

// Follows one geometry from empty to an open figure. Segments stay pending until the figure is
// ended: the emptiness check, the replay, the copy and the hit test don't see them, while the
// current point does.
TEST(RenderServiceGeometry, ANewGeometryAndAnOpenFigure) {
  auto s = NewService();
  auto g = NewGeometry(s.get());
  EXPECT_TRUE(Empty(g.get()));
  GFillRule rule = GFillRule_EvenOdd;
  EXPECT_EQ(g->GetFillRule(&rule), 0);
  EXPECT_EQ(rule, GFillRule_NonZero);
  // The value 9 is a marker: the refused call must leave it in place. The call goes through Raw
  // because the client method would throw instead of returning code 2.
  SLPointF p{9, 9};
  EXPECT_EQ(Raw(g.get(), g->_GetCurrentPoint, &p), 2);
  EXPECT_EQ(LastErrorOf(g.get()).message, L"GGeometry::GetCurrentPoint() failed, code: 2");
  EXPECT_EQ(p.x, 9);
  // Starting from ones shows that the zeros are really written, not left over.
  SLRectF bound{1, 1, 1, 1};
  EXPECT_EQ(g->GetBound(nullptr, &bound), 0);
  EXPECT_EQ(bound.x1, 0);
  EXPECT_EQ(bound.x2, 0);
  // The bound of an empty geometry is the point 0,0, and the matrix still applies to it: shifted
  // by 5 and 7 it becomes 5,7,5,7, not a zero rectangle.
  const SLMatrix move{1, 0, 0, 1, 5, 7};
  EXPECT_EQ(g->GetBound(&move, &bound), 0);
  EXPECT_EQ(bound.x1, 5);
  EXPECT_EQ(bound.y1, 7);
  EXPECT_EQ(bound.x2, 5);
  EXPECT_EQ(bound.y2, 7);

  // No EndFigure follows, on purpose: the checks below depend on this figure staying open.
  const SLPointF a{1, 2}, b{4, 6};
  g->BeginFigure(&a);
  g->LineTo(&b);
  EXPECT_TRUE(Empty(g.get()));
  EXPECT_EQ(Replay(g.get()), "");
  GGeometry* copy = nullptr;
  ASSERT_EQ(g->Copy(&copy), 0);
  EXPECT_TRUE(Empty(copy));
  copy->so_Release(copy);
  // Starts as true, so the expected false has to come from the call.
  bool inside = true;
  const SLPointF mid{2, 3};
  EXPECT_EQ(g->HitTest(&mid, &inside), 0);
  EXPECT_FALSE(inside);
  // The end of the pending line, 4,6, is reported although the replay is empty, so the open figure
  // is held and not dropped.
  EXPECT_EQ(g->GetCurrentPoint(&p), 0);
  EXPECT_EQ(p.x, 4);
  EXPECT_EQ(p.y, 6);
}

// Each row builds a figure on a new geometry and compares the whole replay, so an extra, missing
// or reordered callback fails the row that caused it.
TEST(RenderServiceGeometry, FiguresAreBuiltAsTheReplayShows) {
  auto s = NewService();
  struct Row {
    const char* name;
    std::function<void(GGeometry*)> build;
    std::string replay;
  };
  const SLPointF p00{0, 0}, p11{1, 1}, p34{3, 4}, p55{5, 5}, p100{10, 0}, p1010{10, 10};
  // A line without BeginFigure starts at 0,0. After a closed figure the next line starts at that
  // figure's first point, 1,1, not at its last, 3,4. The conic curve is replayed as a cubic whose
  // first control point is the current point and whose second is the given one. The rectangle
  // 2,0,2,5 has the corners 2,0 2,0 2,5 2,5; the two lines without length are left out, which
  // leaves "M2,0 L2,5 Z", while the ellipse and the rounded rectangle of that size add nothing.
  const std::vector<Row> rows = {
      {"line from nowhere", [&](GGeometry* g) { g->LineTo(&p34); g->EndFigure(); }, "F0 M0,0 L3,4 E "},
      {"after a closed figure",
       [&](GGeometry* g) { g->BeginFigure(&p11); g->LineTo(&p34); g->EndFigureClose(); g->LineTo(&p55); g->EndFigure(); },
       "F0 M1,1 L3,4 Z M1,1 L5,5 E "},
      {"conic curve", [&](GGeometry* g) { g->BeginFigure(&p00); g->ConicCurveTo(&p100, &p1010); g->EndFigure(); },
       "F0 M0,0 C0,0,10,0,10,10 E "},
      {"begin ends the open figure", [&](GGeometry* g) { g->BeginFigure(&p00); g->LineTo(&p11); g->BeginFigure(&p55); g->LineTo(&p34); g->EndFigure(); },
       "F0 M0,0 L1,1 E M5,5 L3,4 E "},
      {"zero-width rectangle", [&](GGeometry* g) { const SLRectF r{2, 0, 2, 5}; g->Rectangle(&r); },
       "F0 M2,0 L2,5 Z "},
      {"zero-width ellipse", [&](GGeometry* g) { const SLRectF r{2, 0, 2, 5}; g->Ellipse(&r); }, ""},
      {"zero-width rounded rectangle", [&](GGeometry* g) { const SLRectF r{2, 0, 2, 5}; g->RoundRectangle(&r, 1, 1); }, ""},
      {"even-odd", [&](GGeometry* g) { g->SetFillRule(GFillRule_EvenOdd); g->LineTo(&p11); g->EndFigure(); }, "F1 M0,0 L1,1 E "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Made anew per row, since a fill rule or a current point left by one row would change the
    // next row's replay.
    auto g = NewGeometry(s.get());
    row.build(g.get());
    EXPECT_EQ(Replay(g.get()), row.replay);
  }
}

// The expected text is computed from the radii instead of written out. Both sides print floats
// with the stream's default six significant digits, so differences beyond those don't count.
TEST(RenderServiceGeometry, EllipseAndRoundedRectanglePoints) {
  auto s = NewService();
  // The share of the radius between a quarter arc's end and its control point. With rx = 10 and cx
  // = 10 the first control point lies at 10 - 5.522848, printed as 4.47715.
  const float k = 0.5522848f;
  auto e = NewGeometry(s.get());
  const SLRectF box{0, 0, 20, 10};
  e->Ellipse(&box);
  std::ostringstream want;
  // The outline starts at the middle of the edge y = 10 and passes 0,5, then 10,0, then 20,5
  // before it returns. Start point and direction are part of the expectation, not just the shape.
  const float rx = 10, ry = 5, cx = 10, cy = 5;
  want << "F0 M" << cx << "," << 10 << " C" << cx - k * rx << "," << 10 << "," << 0 << "," << cy + k * ry << "," << 0 << ","
       << cy << " C" << 0 << "," << cy - k * ry << "," << cx - k * rx << "," << 0 << "," << cx << "," << 0 << " C"
       << cx + k * rx << "," << 0 << "," << 20 << "," << cy - k * ry << "," << 20 << "," << cy << " C" << 20 << ","
       << cy + k * ry << "," << cx + k * rx << "," << 10 << "," << cx << "," << 10 << " Z ";
  EXPECT_EQ(Replay(e.get()), want.str());

  // Radii 8 and 8 on a 10 x 4 rectangle are cut to 5 and 2; the lines
  // between the corners have no length then, and the library leaves them out.
  auto r = NewGeometry(s.get());
  const SLRectF rect{0, 0, 10, 4};
  r->RoundRectangle(&rect, 8, 8);
  std::ostringstream round;
  // Half the width and half the height: the largest radii that fit, as 5 + 5 = 10 and 2 + 2 = 4.
  const float a = 5, b = 2;
  // With these radii the path touches the edges at 5,0, then 10,2, then 5,4, then 0,2. Each corner
  // ends where the next begins, so four curves follow the start point and no L appears between
  // them.
  round << "F0 M" << 10 - a << ",0 C" << 10 - a + k * a << ",0,10," << b - k * b << ",10," << b << " C10," << 4 - b + k * b
        << "," << 10 - a + k * a << ",4," << 10 - a << ",4 C" << a - k * a << ",4,0," << 4 - b + k * b << ",0," << 4 - b
        << " C0," << b - k * b << "," << a - k * a << ",0," << a << ",0 Z ";
  EXPECT_EQ(Replay(r.get()), round.str());
}

// The flag equal is shared by the comparisons below. Where the expected answer changes from one
// call to the next, a call that writes nothing is caught.
TEST(RenderServiceGeometry, CopiesTransformsEqualityAndHitTests) {
  auto s = NewService();
  auto a = NewGeometry(s.get());
  auto b = NewGeometry(s.get());
  bool equal = false;
  EXPECT_EQ(a->IsEqual(b.get(), &equal), 0);
  EXPECT_TRUE(equal);
  auto sq = Square(s.get(), 0, 0, 10, 10);
  GGeometry* copy = nullptr;
  ASSERT_EQ(sq->Copy(&copy), 0);
  EXPECT_EQ(sq->IsEqual(copy, &equal), 0);
  EXPECT_TRUE(equal);
  EXPECT_EQ(sq->IsEqual(a.get(), &equal), 0);
  EXPECT_FALSE(equal);
  copy->so_Release(copy);
  // An outline that grew segment by segment (as a glyph's does), fitted,
  // holds no spare room and is the same geometry.
  auto grown = NewGeometry(s.get());
  const SLPointF start{0, 0};
  grown->BeginFigure(&start);
  // Each step adds three points to the single start point, so 70 steps give 1 + 70 * 3 = 211, the
  // count checked after the fit.
  for (int k = 1; k <= 70; ++k) {
    const SLPointF c1{float(k), 1}, c2{float(k), 2}, end{float(k), 0};
    grown->CubicCurveTo(&c1, &c2, &end);
  }
  grown->EndFigureClose();
  // Copied before the fit, so that the later comparison sets the fitted outline against the
  // unfitted one.
  ASSERT_EQ(grown->Copy(&copy), 0);
  const Ptr<GGeometry> unfitted = Ptr<GGeometry>::Attach(copy);
  // Refers to the geometry's own shape, so the same name read after the fit shows the new sizes.
  // The spare room is checked first; without it the fit would have nothing to prove.
  const Graphics::Shape& room = GGeometryGetInternalGeometry(grown)->GetShape();
  EXPECT_GT(room.Bytes(), room.UsedBytes());
  // The fitter is reached through so_Invoke with a key and not through a method of the interface.
  // The function pointer is asserted before use, because calling a null one would end the whole
  // test program.
  GGeometryFitter fitter{};
  ASSERT_EQ(grown->so_Invoke(grown.get(), kGGetGeometryFitter, &fitter), 0);
  ASSERT_NE(fitter.fit, nullptr);
  fitter.fit(grown.get());
  EXPECT_EQ(room.PointCount(), 211u);
  EXPECT_EQ(room.Bytes(), room.UsedBytes());
  EXPECT_EQ(grown->IsEqual(unfitted.get(), &equal), 0);
  EXPECT_TRUE(equal);

  // An address that is compared and never dereferenced. It shows that a refused call leaves the
  // out pointer alone, without even setting it to null.
  GGeometry* moved = reinterpret_cast<GGeometry*>(0x3);
  EXPECT_EQ(Raw(sq.get(), sq->_Transform, (const SLMatrix*)nullptr, &moved), 3);
  EXPECT_EQ(moved, reinterpret_cast<GGeometry*>(0x3));
  // Doubles x and then adds 5, leaving y as it is: the corner 10,10 becomes 2 * 10 + 5 = 25 and
  // 10.
  const SLMatrix shift{2, 0, 0, 1, 5, 0};
  ASSERT_EQ(sq->Transform(&shift, &moved), 0);
  EXPECT_EQ(Replay(moved), "F0 M5,0 L25,0 L25,10 L5,10 Z ");
  moved->so_Release(moved);

  struct Hit {
    SLPointF p;
    bool inside;
  };
  // Points on an edge are not all treated alike: 5,10 counts as inside and 5,0 as outside.
  for (const Hit& h : std::vector<Hit>{{{5, 5}, true}, {{-1, 5}, false}, {{11, 5}, false}, {{5, 10}, true}, {{5, 0}, false}}) {
    // Starts as the opposite of the expected answer, so a call that writes nothing fails in both
    // directions.
    bool in = !h.inside;
    EXPECT_EQ(sq->HitTest(&h.p, &in), 0);
    EXPECT_EQ(in, h.inside) << h.p.x << "," << h.p.y;
  }
  SLRectF bound{};
  sq->GetBound(nullptr, &bound);
  EXPECT_EQ(bound.x2, 10);
}

// First the cases with an empty, distant or touching operand, where the exact replay is known in
// advance. Then overlapping shapes in all five modes, where the expected outline is the library's
// own result for the same operands.
TEST(RenderServiceGeometry, CombineShortcutsAndTheOverlappingCaseAreTheLibrarys) {
  auto s = NewService();
  auto sq = Square(s.get(), 0, 0, 10, 10);
  auto none = NewGeometry(s.get());
  const std::string square = Replay(sq.get());
  struct Row {
    GCombineMode mode;
    bool emptyOther;  // else an empty this
    std::string replay;
  };
  // Exclude keeps this without the other, Complement the other without this. So with an empty
  // other, Exclude gives the square and Complement nothing, and with an empty this, Exclude gives
  // nothing.
  for (const Row& row : std::vector<Row>{{GCombineMode_Union, true, square},
                                         {GCombineMode_Xor, true, square},
                                         {GCombineMode_Exclude, true, square},
                                         {GCombineMode_Intersect, true, ""},
                                         {GCombineMode_Complement, true, ""},
                                         {GCombineMode_Exclude, false, ""},
                                         {GCombineMode_Union, false, square}}) {
    SCOPED_TRACE(testing::Message() << "mode " << row.mode << (row.emptyOther ? " empty other" : " empty this"));
    auto r = row.emptyOther ? Combined(sq.get(), none.get(), row.mode) : Combined(none.get(), sq.get(), row.mode);
    EXPECT_EQ(Replay(r.get()), row.replay);
  }
  // Disjoint or touching squares pass through unchanged.
  auto far = Square(s.get(), 20, 0, 30, 10);
  // Shares the edge x = 10 with the square. The union still holds two separate figures, with the
  // shared edge in both.
  auto touching = Square(s.get(), 10, 0, 20, 10);
  // The result names its fill rule once, so the three characters "F0 " are cut from the second
  // replay before it is appended to the first.
  EXPECT_EQ(Replay(Combined(sq.get(), far.get(), GCombineMode_Union).get()), square + Replay(far.get()).substr(3));
  EXPECT_EQ(Replay(Combined(sq.get(), touching.get(), GCombineMode_Union).get()), square + Replay(touching.get()).substr(3));
  EXPECT_EQ(Replay(Combined(sq.get(), far.get(), GCombineMode_Intersect).get()), "");

  // Overlapping operands: the same figures as the library's own combination.
  auto circle = NewGeometry(s.get());
  const SLRectF box{5, 5, 15, 15};
  circle->Ellipse(&box);
  // A turn without scaling, as 0.96 * 0.96 + 0.28 * 0.28 = 1, followed by a shift of -4 in y. The
  // numbers are repeated in the library call below and must be changed in both places.
  const SLMatrix turn{0.96f, 0.28f, -0.28f, 0.96f, 0, -4};
  // The loop number is cast to the service's enum and to the library's, so the test also holds the
  // two enums to the same order.
  for (int mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE(mode);
    auto ours = Combined(sq.get(), circle.get(), static_cast<GCombineMode>(mode), &turn);
    auto library = std::shared_ptr<Graphics::Geometry>(new Graphics::Geometry());
    GGeometryGetInternalGeometry(sq)->Combine(GGeometryGetInternalGeometry(circle), Graphics::Matrix(0.96f, 0.28f, -0.28f, 0.96f, 0, -4),
                                              static_cast<Graphics::CombineMode::Enum>(mode), 0.25f, library);
    EXPECT_TRUE(GGeometryGetInternalGeometry(ours)->IsEqual(library));
    // Two empty outlines would be equal too; this makes sure that the comparison above had
    // something to compare.
    EXPECT_FALSE(library->IsEmpty());
  }
  GGeometry* out = reinterpret_cast<GGeometry*>(0x5);
  // Mode 5 is the first value past the five modes used above. It is refused with code 3, and the
  // marker in out stays.
  EXPECT_EQ(Raw(sq.get(), sq->_Combine, circle.get(), (const SLMatrix*)nullptr, static_cast<GCombineMode>(5), 0.25f, &out), 3);
  EXPECT_EQ(out, reinterpret_cast<GGeometry*>(0x5));
}

// Covers a missing record, a record without dashes, one with dashes and one whose dash count is
// too large.
TEST(RenderServiceStrokeParams, RecordsBecomeTheLibrarysParameters) {
  using RenderServiceModule::ConvertStrokeParams;
  const Graphics::StrokeParameters none = ConvertStrokeParams(nullptr);
  EXPECT_EQ(none.lineJoin, Graphics::LineJoin::Miter);
  EXPECT_EQ(none.lineCap, Graphics::LineCap::Flat);
  EXPECT_EQ(none.miterLimit, 10.0f);
  EXPECT_TRUE(none.dashes.empty());

  // The record holds join and cap as numbers: join 1 becomes Round and cap 2 becomes Square. The
  // two counts differ, since cap 1 is Round and join 2 is Bevel in the widen test below.
  GStrokeParams p{1, 2, 4.0f, {}};
  // Set while the dash count is still 0. The converted offset must then be 0, since a phase has no
  // meaning without dashes; the same 1.5 comes through once there are two lengths.
  p.dash.phase = 1.5f;
  const Graphics::StrokeParameters solid = ConvertStrokeParams(&p);
  EXPECT_EQ(solid.lineJoin, Graphics::LineJoin::Round);
  EXPECT_EQ(solid.lineCap, Graphics::LineCap::Square);
  EXPECT_EQ(solid.miterLimit, 4.0f);
  EXPECT_TRUE(solid.dashes.empty());
  EXPECT_EQ(solid.dashOffset, 0.0f);

  p.dash.count = 2;
  p.dash.lengths[0] = 3;
  p.dash.lengths[1] = 1;
  const Graphics::StrokeParameters dashed = ConvertStrokeParams(&p);
  EXPECT_EQ(dashed.dashes, (std::vector<float>{3, 1}));
  EXPECT_EQ(dashed.dashOffset, 1.5f);

  for (uint32_t i = 0; i < kGDashLengthsMax; ++i) p.dash.lengths[i] = float(i + 1);
  // One more than the lengths that can be used: the conversion cuts the count to 11 instead of
  // reading further.
  p.dash.count = 12;
  EXPECT_EQ(ConvertStrokeParams(&p).dashes.size(), 11u);
  EXPECT_FALSE(RenderServiceModule::HasOnlyZeroDashes(&p));
  // The 5 is the fourth length, but the count is 3, so it is not looked at and the dashes count as
  // all zero. Setting lengths[1] to 2, within the count, turns the answer around.
  GStrokeParams zeros{0, 0, 10, {0.0f, {0, 0, 0, 5}, 3}};
  EXPECT_TRUE(RenderServiceModule::HasOnlyZeroDashes(&zeros));
  zeros.dash.lengths[1] = 2;
  EXPECT_FALSE(RenderServiceModule::HasOnlyZeroDashes(&zeros));
}

// Widens the same path through the service and through the library and compares the outlines, so
// the record's conversion is tested by its effect on a real stroke.
TEST(RenderServiceGeometry, WidenUsesTheRecordAndTheLibrarysStroker) {
  auto s = NewService();
  auto path = NewGeometry(s.get());
  // Two lines that meet at a right angle: the corner at 40,0 brings in the join, the two open ends
  // the caps.
  const SLPointF a{0, 0}, b{40, 0}, c{40, 30};
  path->BeginFigure(&a);
  path->LineTo(&b);
  path->LineTo(&c);
  path->EndFigure();
  // The dash count is 12 for 11 lengths, so this also passes through the cut that the parameter
  // test checks. The library's parameters below list the 11 lengths that remain.
  GStrokeParams p{2, 1, 10, {0.5f, {4, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 12}};
  GGeometry* wide = nullptr;
  ASSERT_EQ(path->Widen(3.0f, &p, 0.0f, &wide), 0);
  auto held = Ptr<GGeometry>::Attach(wide);
  Graphics::StrokeParameters lib;
  lib.lineJoin = Graphics::LineJoin::Bevel;
  lib.lineCap = Graphics::LineCap::Round;
  lib.dashes = {4, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  lib.dashOffset = 0.5f;
  auto expected = std::shared_ptr<Graphics::Geometry>(new Graphics::Geometry());
  // The service was given 0.0f where the library gets 1.1920929e-7f. The outlines have to be
  // equal, so a zero is treated as this small positive number.
  GGeometryGetInternalGeometry(path)->Widen(3.0f, lib, 1.1920929e-7f, expected);
  EXPECT_FALSE(expected->IsEmpty());
  EXPECT_TRUE(GGeometryGetInternalGeometry(held)->IsEqual(expected));
  // A missing record is a solid miter stroke.
  GGeometry* plain = nullptr;
  ASSERT_EQ(path->Widen(3.0f, nullptr, 0.25f, &plain), 0);
  auto plainHeld = Ptr<GGeometry>::Attach(plain);
  auto solid = std::shared_ptr<Graphics::Geometry>(new Graphics::Geometry());
  GGeometryGetInternalGeometry(path)->Widen(3.0f, Graphics::StrokeParameters(), 0.25f, solid);
  EXPECT_TRUE(GGeometryGetInternalGeometry(plainHeld)->IsEqual(solid));
}

// The sink is checked as a whole before the replay starts. A square has no curves, so curveTo
// would never be called for it, yet its absence is enough for code 3, and the recorder stays empty
// because no other callback ran either.
TEST(RenderServiceGeometry, ASinkWithACallbackMissingIsRefused) {
  auto s = NewService();
  auto sq = Square(s.get(), 0, 0, 1, 1);
  Recorder r;
  GGeometrySink sink = r.Sink();
  sink.curveTo = nullptr;
  EXPECT_EQ(Raw(sq.get(), sq->_SendToSink, (const GGeometrySink*)&sink), 3);
  EXPECT_EQ(Raw(sq.get(), sq->_SendToSink, (const GGeometrySink*)nullptr), 3);
  EXPECT_EQ(r.out.str(), "");
}

namespace {

Ptr<GRegion> RegionOf(RenderService* s, SLRectI r) {
  GRegion* g = nullptr;
  EXPECT_EQ(s->CreateRegionFromRect(&r, &g), 0);
  return Ptr<GRegion>::Attach(g);
}

// Writes the rectangles in the order in which the region reports them, so comparing the text
// checks their order and number too. The stream travels as the context pointer, because the
// callback can't capture it.
std::string Rects(GRegion* r) {
  std::ostringstream out;
  EXPECT_EQ(r->EnumRects([](const SLRectI* x, void* c) {
    *static_cast<std::ostringstream*>(c) << "(" << x->left << "," << x->top << "," << x->right << "," << x->bottom << ")";
  }, &out), 0);
  return out.str();
}

std::string Bound(GRegion* r) {
  SLRectI b{};
  EXPECT_EQ(r->GetBound(&b), 0);
  std::ostringstream out;
  out << "(" << b.left << "," << b.top << "," << b.right << "," << b.bottom << ")";
  return out.str();
}

// Runs one yes-or-no query: f gets the address for the answer and returns the call's code, which
// is checked here. That lets the tests put a query straight into EXPECT_TRUE or EXPECT_FALSE.
template <class F>
bool Ask(F f) {
  bool v = false;
  EXPECT_EQ(f(&v), 0);
  return v;
}

}  // namespace

// Works through queries, combinations and refused input on small regions. Several regions are
// changed in place and used again, so the order of the steps matters: u, for one, is a union
// first, is moved later and is then compared after the refused calls.
TEST(RenderServiceRegion, TheEdgeCasesOfRegions) {
  auto s = NewService();
  GRegion* raw = nullptr;
  ASSERT_EQ(s->CreateRegion(&raw), 0);
  auto empty = Ptr<GRegion>::Attach(raw);
  EXPECT_TRUE(Ask([&](bool* v) { return empty->IsAreaEmpty(v); }));
  EXPECT_EQ(Bound(empty.get()), "(0,0,0,0)");
  EXPECT_EQ(Rects(empty.get()), "");

  auto r = RegionOf(s.get(), {10, 10, 20, 20});
  EXPECT_EQ(Rects(r.get()), "(10,10,20,20)");
  // The overlap takes the larger of the left and top values and the smaller of the right and
  // bottom ones: 15,15 to 20,20.
  const SLRectI over{15, 15, 30, 30};
  EXPECT_EQ(r->CombineRect(&over, GCombineMode_Intersect), 0);
  EXPECT_EQ(Rects(r.get()), "(15,15,20,20)");

  auto u = RegionOf(s.get(), {0, 0, 10, 10});
  auto second = RegionOf(s.get(), {20, 0, 30, 10});
  EXPECT_EQ(u->Combine(second.get(), GCombineMode_Union), 0);
  EXPECT_EQ(Rects(u.get()), "(0,0,10,10)(20,0,30,10)");
  EXPECT_EQ(Bound(u.get()), "(0,0,30,10)");
  EXPECT_FALSE(Ask([&](bool* v) { return u->IsAreaEmpty(v); }));
  // Lies between the two rectangles, in neither of them, but within their common bound 0,0,30,10.
  // The expected answer is true, so callers can't use ContainsPoint to find gaps.
  const SLPointI inGap{15, 5};
  EXPECT_TRUE(Ask([&](bool* v) { return u->ContainsPoint(&inGap, v); }));

  auto square = RegionOf(s.get(), {0, 0, 10, 10});
  // The right and bottom edges count as contained: 10,10 is accepted for a square that ends there.
  const SLPointI corner{10, 10};
  EXPECT_TRUE(Ask([&](bool* v) { return square->ContainsPoint(&corner, v); }));
  // One rectangle lies wholly within the square, the other only overlaps it. Containing asks for
  // the whole, so across fails there but passes the intersection query.
  const SLRectI inside{2, 2, 8, 8}, across{5, 5, 15, 15};
  EXPECT_TRUE(Ask([&](bool* v) { return square->ContainsRect(&inside, v); }));
  EXPECT_FALSE(Ask([&](bool* v) { return square->ContainsRect(&across, v); }));
  EXPECT_TRUE(Ask([&](bool* v) { return square->Contains(square.get(), v); }));
  EXPECT_FALSE(Ask([&](bool* v) { return square->Contains(u.get(), v); }));
  EXPECT_TRUE(Ask([&](bool* v) { return u->Contains(square.get(), v); }));
  EXPECT_TRUE(Ask([&](bool* v) { return square->HasIntersectionWithRect(&across, v); }));
  EXPECT_FALSE(Ask([&](bool* v) { return square->HasIntersection(second.get(), v); }));

  auto away = RegionOf(s.get(), {50, 50, 60, 60});
  auto a = RegionOf(s.get(), {0, 0, 10, 10});
  // The region a carries its result from step to step. Excluding a distant square changes nothing,
  // the complement swaps a for that square, xor with an empty region keeps it, and intersecting
  // with the empty region clears it.
  EXPECT_EQ(a->Combine(away.get(), GCombineMode_Exclude), 0);
  EXPECT_EQ(Rects(a.get()), "(0,0,10,10)");
  EXPECT_EQ(a->Combine(away.get(), GCombineMode_Complement), 0);
  EXPECT_EQ(Rects(a.get()), "(50,50,60,60)");
  EXPECT_EQ(a->Combine(empty.get(), GCombineMode_Xor), 0);
  EXPECT_EQ(Rects(a.get()), "(50,50,60,60)");
  EXPECT_EQ(a->Combine(empty.get(), GCombineMode_Intersect), 0);
  EXPECT_EQ(Rects(a.get()), "");

  auto o = RegionOf(s.get(), {0, 0, 10, 10});
  EXPECT_EQ(o->Offset(5, -5), 0);
  EXPECT_EQ(Bound(o.get()), "(5,-5,15,5)");
  // Both rectangles move by the same amount and stay apart. The moved pair is also the state that
  // the refused calls below must leave as it is.
  EXPECT_EQ(u->Offset(5, -5), 0);
  EXPECT_EQ(Rects(u.get()), "(5,-5,15,5)(25,-5,35,5)");

  // Bad input changes nothing.
  EXPECT_EQ(Raw(u.get(), u->_Combine, square.get(), static_cast<GCombineMode>(5)), 3);
  // Modes are refused on both sides of the range: 5 above it, -1 below.
  EXPECT_EQ(Raw(u.get(), u->_CombineRect, &inside, static_cast<GCombineMode>(-1)), 3);
  EXPECT_EQ(Raw(u.get(), u->_Combine, (GRegion*)nullptr, GCombineMode_Union), 3);
  EXPECT_EQ(Raw(u.get(), u->_EnumRects, (GRegionEnumRectsProc) nullptr, (void*)nullptr), 3);
  EXPECT_EQ(LastErrorOf(u.get()).message, L"GRegion::EnumRects() failed, code: 3");
  EXPECT_EQ(Rects(u.get()), "(5,-5,15,5)(25,-5,35,5)");
}

// The region a is combined in place, while the library's Combine returns a new region from the
// same two squares. The rectangle lists must agree in order as well, since they are compared as
// text.
TEST(RenderServiceRegion, OverlappingUnionsAndXorsAreTheLibrarys) {
  auto s = NewService();
  for (int mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE(mode);
    auto a = RegionOf(s.get(), {0, 0, 10, 10});
    auto b = RegionOf(s.get(), {5, 5, 15, 15});
    a->Combine(b.get(), static_cast<GCombineMode>(mode));
    const Graphics::Region lib = Graphics::Region::Combine(Graphics::Region(Graphics::Rect<int>(0, 0, 10, 10)),
                                                           Graphics::Region(Graphics::Rect<int>(5, 5, 15, 15)),
                                                           static_cast<Graphics::CombineMode::Enum>(mode));
    std::ostringstream want;
    for (const auto& r : lib.GetRects().rects) want << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
    EXPECT_EQ(Rects(a.get()), want.str());
    // These two squares leave some area in each mode; even the intersection is 5,5,10,10. An empty
    // text would mean that nothing had been compared.
    EXPECT_FALSE(want.str().empty());
  }
}

TEST(RenderServiceFont, FontFacesAreMadeByTheLibrary) {
  auto s = NewService();
  EXPECT_EQ(Graphics::FontBase::FaceName(L"DejaVu Sans", Graphics::FontStyle::BoldItalic), L"DejaVu Sans Bold Italic");
  GFont* font = nullptr;
  ASSERT_EQ(s->CreateFontFace(L"DejaVu Sans", GFontStyle_BoldItalic, 20.0f, &font), 0);
  auto held = Ptr<GFont>::Attach(font);
  EXPECT_EQ(font->so_size, 0u);
  const auto library = GFontGetInternalFont(held);
  ASSERT_TRUE(library);
  EXPECT_EQ(library->GetFontBase()->GetSize(), 20.0f);
  // The checks above don't depend on the installed files, but the next one names a certain font
  // file, so the test stops here on a machine without it.
  if (!std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf"))
    ORLO_SKIP_OR_FAIL("DejaVu Sans Bold Oblique is not installed");
  EXPECT_EQ(std::filesystem::path(library->GetFontBase()->GetFilePath()).filename(), "DejaVuSans-BoldOblique.ttf");
  GFont* unknown = nullptr;
  ASSERT_EQ(s->CreateFontFace(L"", GFontStyle_Regular, 12.0f, &unknown), 0);
  auto unknownHeld = Ptr<GFont>::Attach(unknown);
  EXPECT_FALSE(GFontGetInternalFont(unknownHeld)->GetFontBase()->HasFace());
}

TEST(RenderServiceBrush, SolidColoursAreSplitAndClamped) {
  auto s = NewService();
  // Reaches the library's brush behind the handle. If it is of another kind, the failure is
  // recorded and a default colour returned, so the caller can go on without touching a null
  // pointer.
  auto colourOf = [](const Ptr<GBrush>& b) {
    auto solid = std::dynamic_pointer_cast<Graphics::SolidBrush>(GBrushGetInternalBrush(b));
    EXPECT_TRUE(solid);
    return solid ? solid->GetColor() : Graphics::Color();
  };
  struct ArgbRow {
    unsigned int argb;
    Graphics::Color c;
  };
  // The number holds alpha, red, green and blue from the highest byte down: 0x80FF0000 has alpha
  // 0x80 = 128, so 128 / 255, and red 0xFF, so 1. Colour is kept even when alpha is 0.
  for (const ArgbRow& row : std::vector<ArgbRow>{{0xFF000000u, {0, 0, 0, 1}}, {0x80FF0000u, {1, 0, 0, 128 / 255.0f}},
                                                 {0x00FFFFFFu, {1, 1, 1, 0}}}) {
    const Graphics::Color c = colourOf(SolidBrush(s.get(), row.argb));
    EXPECT_FLOAT_EQ(c.r, row.c.r);
    EXPECT_FLOAT_EQ(c.g, row.c.g);
    EXPECT_FLOAT_EQ(c.b, row.c.b);
    EXPECT_FLOAT_EQ(c.a, row.c.a);
  }
  struct ColourRow {
    GColor in;
    Graphics::Color out;
  };
  // Values outside 0 to 1 go to the nearer end: 1.5 becomes 1 and -0.2 becomes 0. Infinities
  // follow the same rule. NaN has no nearer end and becomes 0.
  for (const ColourRow& row : std::vector<ColourRow>{{{1.5f, -0.2f, 0.5f, 2.0f}, {1, 0, 0.5f, 1}},
                                                     {{NAN, 0.25f, INFINITY, -INFINITY}, {0, 0.25f, 1, 0}}}) {
    GBrush* b = nullptr;
    ASSERT_EQ(s->CreateSolidBrush(&row.in, &b), 0);
    const Graphics::Color c = colourOf(Ptr<GBrush>::Attach(b));
    EXPECT_EQ(c.r, row.out.r);
    EXPECT_EQ(c.g, row.out.g);
    EXPECT_EQ(c.b, row.out.b);
    EXPECT_EQ(c.a, row.out.a);
  }
  // Calls the factory function directly, not through a slot, so the error arrives as an exception.
  // Catching it by hand allows its code, text and function name to be checked; ADD_FAILURE covers
  // the case that nothing is thrown.
  try {
    GBrushCreateInstance(static_cast<const GColor*>(nullptr));
    ADD_FAILURE();
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 3);
    EXPECT_EQ(e.GetMessage(), L"Invalid color value");
    EXPECT_EQ(e.GetFunction(), "GBrushImpl");
  }
}

TEST(RenderServiceBrush, BitmapAndGradientBrushesShareWhatTheyPaint) {
  auto s = NewService();
  auto bitmap = NewBitmap(s.get(), 2, 2);
  GBrush* raw = nullptr;
  ASSERT_EQ(s->CreateBitmapBrush(bitmap.get(), 0.5f, nullptr, nullptr, &raw), 0);
  // The Ptr is a temporary that gives up the handle at the end of this statement. The library's
  // brush stays usable through the shared pointer kept here.
  auto plain = std::dynamic_pointer_cast<Graphics::BitmapBrush>(GBrushGetInternalBrush(Ptr<GBrush>::Attach(raw)));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GetInterpolationMode(), Graphics::InterpolationMode::Linear);
  EXPECT_EQ(plain->GetExtendModeX(), Graphics::ExtendMode::Clamp);
  EXPECT_EQ(plain->GetExtendModeY(), Graphics::ExtendMode::Clamp);
  EXPECT_TRUE(plain->GetTransform().IsIdentity());
  EXPECT_EQ(plain->GetOpacity(), 0.5f);
  // Compares addresses, not pixels: the brush paints from the very bitmap it was given, so later
  // changes to that bitmap reach the brush.
  EXPECT_EQ(plain->GetBitmap().get(), static_cast<Graphics::BitmapSource*>(GBitmapGetInternalBitmap(bitmap).get()));

  // The service's Repeat is called Wrap in the library. X and Y get different modes, so swapping
  // them would be noticed.
  const GBitmapBrushAttrs attrs{GInterpolationMode_Nearest, GExtendMode_Repeat, GExtendMode_Mirror};
  const SLMatrix m{2, 0, 0, 2, 1, 1};
  ASSERT_EQ(s->CreateBitmapBrush(bitmap.get(), 1.0f, &attrs, &m, &raw), 0);
  auto set = std::dynamic_pointer_cast<Graphics::BitmapBrush>(GBrushGetInternalBrush(Ptr<GBrush>::Attach(raw)));
  EXPECT_EQ(set->GetInterpolationMode(), Graphics::InterpolationMode::Nearest);
  EXPECT_EQ(set->GetExtendModeX(), Graphics::ExtendMode::Wrap);
  EXPECT_EQ(set->GetExtendModeY(), Graphics::ExtendMode::Mirror);
  EXPECT_EQ(set->GetTransform(), Graphics::Matrix(2, 0, 0, 2, 1, 1));

  // Stops are sorted, equal offsets keep their order; the brush outlives the handle.
  const GGradientStop stops[] = {{1, 0xFF0000FFu}, {0.5f, 0xFFFF0000u}, {0.5f, 0xFF00FF00u}, {0, 0xFFFF0000u}};
  const GLinearGradientAttrs linear{stops, 4, {0, 0}, {10, 0}, true, false};
  GGradient* g = nullptr;
  ASSERT_EQ(s->CreateLinearGradient(&linear, &g), 0);
  ASSERT_EQ(s->CreateGradientBrush(g, 0.25f, nullptr, &raw), 0);
  g->so_Release(g);
  auto brush = std::dynamic_pointer_cast<Graphics::GradientBrush>(GBrushGetInternalBrush(Ptr<GBrush>::Attach(raw)));
  ASSERT_TRUE(brush);
  EXPECT_EQ(brush->GetOpacity(), 0.25f);
  auto lg = std::dynamic_pointer_cast<Graphics::LinearGradient>(brush->GetGradient());
  ASSERT_TRUE(lg);
  EXPECT_TRUE(lg->IsExtendStart());
  EXPECT_FALSE(lg->IsExtendEnd());
  const auto sorted = lg->GetGradientStopCollection()->GetStopsCollection();
  ASSERT_EQ(sorted.size(), 4u);
  EXPECT_EQ(sorted[0].color, 0xFFFF0000u);
  EXPECT_EQ(sorted[1].color, 0xFFFF0000u);
  EXPECT_EQ(sorted[2].color, 0xFF00FF00u);
  EXPECT_EQ(sorted[3].color, 0xFF0000FFu);
  // Where two stops share an offset, the colour exactly there is that of the first.
  EXPECT_EQ(lg->GetGradientStopCollection()->GetColor(0.5f), 0xFFFF0000u);

  // Start and end differ in centre and radius, and the extend flags are the reverse of the linear
  // ones, so mixed-up fields would show.
  const GRadialGradientAttrs radial{stops, 4, {1, 2}, 3, {4, 5}, 6, false, true};
  ASSERT_EQ(s->CreateRadialGradient(&radial, &g), 0);
  auto rg = std::dynamic_pointer_cast<Graphics::RadialGradient>(GGradientGetInternalGradient(Ptr<GGradient>::Attach(g)));
  ASSERT_TRUE(rg);
  EXPECT_EQ(rg->GetStartRadius(), 3);
  EXPECT_EQ(rg->GetEndRadius(), 6);
  EXPECT_EQ(rg->GetEndPoint(), Graphics::Point<float>(4, 5));
  EXPECT_TRUE(rg->IsExtendEnd());

  // A null stop array with stops, or of vertices with vertices, is refused.
  const GLinearGradientAttrs noStops{nullptr, 3, {0, 0}, {1, 0}, false, false};
  EXPECT_EQ(Raw(s.get(), s->_CreateLinearGradient, &noStops, &g), 3);
  GGradient* mesh = nullptr;
  // A null pointer is accepted as long as the count is 0; it is the count above 0 that makes it an
  // error.
  ASSERT_EQ(s->CreateMeshGradient(nullptr, 0, &mesh), 0);
  mesh->so_Release(mesh);
}
