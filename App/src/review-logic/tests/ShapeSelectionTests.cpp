// The shape kinds, their selections' geometry on a real render service and
// the creation records the document model reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ReviewTestSupport.h"
#include "ShapeAnnotationCreateParams.h"
#include "ShapeSelection.h"

namespace {

using SL::PointF;

// Looks the service up on each call, so a test calls it after checking that the library has
// started and asserts that the pointer is set before using it.
rvt::Ptr<RenderService> Render() { return SP::GetServiceAs<RenderService>("RenderService"); }

// Plays a drag of one press and one move. Create refuses some kinds, and then the pointer comes
// back empty, so a caller that passes a new kind has to check it before use. The page given is 612
// × 792, and rot is the page's rotation in degrees.
std::shared_ptr<ShapeAnnotationSelection> Dragged(const char* kind, PointF from, PointF to, PDRotate rot = 0) {
  const PolyLineAnnotationSelection::Params params{[rot] { return rot; }, [] { return SL::RectF(0, 0, 612, 792); }};
  auto selection = ShapeAnnotationSelection::Create(rvt::Atom(kind), &params);
  if (!selection) return {};
  selection->StartSelection(from);
  selection->MoveSelection(to);
  return selection;
}

// Gives access to the vertex list, which the base selection does not offer here. The cast to a
// reference throws std::bad_cast for a square, circle or line, and s must not be empty.
PolyLineAnnotationSelection& Outline(const std::shared_ptr<ShapeAnnotationSelection>& s) {
  return dynamic_cast<PolyLineAnnotationSelection&>(*s);
}

// P needs an x and a y and nothing more, so the same check takes the selection's vertices and the
// points of a drawn figure.
template <class P>
void ExpectPoints(const std::vector<P>& got, const std::vector<PointF>& want, const char* what) {
  // ASSERT leaves this helper, not the calling test. It also keeps the loop from indexing past a
  // shorter list.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_NEAR(got[k].x, want[k].x, 0.0005) << what << " point " << k;
    EXPECT_NEAR(got[k].y, want[k].y, 0.0005) << what << " point " << k;
  }
}

// The three predicates sort the drawable kinds into classes that do not overlap. "PolyLine" itself
// is in none of them, although it is the type that Star and Brace selections report: IsPolyline
// asks for kinds drawn from a template, not for the type.
TEST(ShapeAtom, KindsAndTheirClasses) {
  struct Row {
    const char* name;
    bool circleOrSquare, line, polyline;
  };
  const Row rows[] = {{"Circle", true, false, false},      {"Square", true, false, false},
                      {"Line", false, true, false},        {"Arrow", false, true, false},
                      {"DoubleArrow", false, true, false}, {"IsoscelesTriangle", false, false, true},
                      {"BlockArrow", false, false, true},  {"Brace", false, false, true},
                      {"Multiply", false, false, true},    {"Explosion", false, false, true},
                      {"Star", false, false, true},        {"PolyLine", false, false, false},
                      {"Ink", false, false, false}};
  for (const Row& r : rows) {
    const uint32_t atom = rvt::Atom(r.name);
    EXPECT_EQ(ShapeAtom::IsCircleOrSquare(atom), r.circleOrSquare) << r.name;
    EXPECT_EQ(ShapeAtom::IsLine(atom), r.line) << r.name;
    EXPECT_EQ(ShapeAtom::IsPolyline(atom), r.polyline) << r.name;
  }
  EXPECT_EQ(ShapeAtom::SubType::line(), ShapeAtom::Type::line());
  EXPECT_EQ(ShapeAtom::Type::polyline(), rvt::Atom("PolyLine"));
  // An atom that belongs to no kind must fall through each predicate rather than land in a default
  // class.
  EXPECT_FALSE(ShapeAtom::IsCircleOrSquare(0xFFFFFFFFu) || ShapeAtom::IsLine(0xFFFFFFFFu) ||
               ShapeAtom::IsPolyline(0xFFFFFFFFu));
}

// Covers the state between Create and the first press: default colour and width, no page and an
// empty rectangle. Unknown kinds and missing params give an empty pointer, not an exception.
TEST(ShapeSelection, CreateGivesEachKindItsSelection) {
  const PolyLineAnnotationSelection::Params params{[] { return PDRotate(0); }, [] { return SL::RectF(); }};
  for (const char* refused : {"PolyLine", "Ink", "Polygon"})
    EXPECT_FALSE(ShapeAnnotationSelection::Create(rvt::Atom(refused), &params)) << refused;
  EXPECT_FALSE(ShapeAnnotationSelection::Create(0xFFFFFFFFu, &params));
  EXPECT_FALSE(ShapeAnnotationSelection::Create(rvt::Atom("Star"), nullptr));

  // The type says how a selection is stored and the subtype which variant it is. An Arrow reports
  // type Line and subtype Arrow, while a Square is its own type and reports kNoSubType.
  struct Row {
    const char* kind;
    const char* type;
    bool hasSubType;
  };
  for (const Row& r : {Row{"Square", "Square", false}, Row{"Circle", "Circle", false}, Row{"Line", "Line", true},
                       Row{"Arrow", "Line", true}, Row{"DoubleArrow", "Line", true}, Row{"Star", "PolyLine", true},
                       Row{"Brace", "PolyLine", true}}) {
    const auto s = ShapeAnnotationSelection::Create(rvt::Atom(r.kind), &params);
    ASSERT_TRUE(s) << r.kind;
    EXPECT_EQ(s->GetType(), rvt::Atom(r.type)) << r.kind;
    EXPECT_EQ(s->GetSubType(), r.hasSubType ? rvt::Atom(r.kind) : ShapeAnnotationSelection::kNoSubType) << r.kind;
    EXPECT_EQ(s->GetColor(), 0xFF4D82B8u);
    EXPECT_EQ(s->GetWidth(), 2.0f);
    EXPECT_FALSE(s->GetPageIndex());
    EXPECT_EQ(s->GetRect(), SL::RectF());
  }
}

TEST(ShapeSelection, TemplatesAreClosedButTheBraceAndSpanTheirBoxes) {
  struct Row {
    const char* kind;
    uint32_t count;
    SL::RectF box;
  };
  // The box is the extent of the template's own coordinates, which need not start at 0. The star
  // runs from 12 to 121 and from 18 to 123, so it is 109 wide and 105 high, and fitting it to a
  // drag has to subtract that origin first.
  const Row rows[] = {{"IsoscelesTriangle", 5, {0, 0, 20, 20}}, {"BlockArrow", 8, {100, 60, 250, 190}},
                      {"Brace", 44, {0, 0, 20, 100}},           {"Multiply", 14, {0, 0, 100, 100}},
                      {"Explosion", 26, {2, 13, 117, 114}},     {"Star", 12, {12, 18, 121, 123}}};
  for (const Row& r : rows) {
    const auto& info = PolyLineAnnotationSelection::GetFigurePointsInfo(rvt::Atom(r.kind));
    ASSERT_EQ(info.count, r.count) << r.kind;
    EXPECT_EQ(SL::RectF(info.points, info.count), r.box) << r.kind;
    // A closed outline repeats its first point at the end, so the triangle's count of 5 includes
    // the repeated one.
    const bool closed = info.points[0] == info.points[info.count - 1];
    EXPECT_EQ(closed, std::strcmp(r.kind, "Brace") != 0) << r.kind;
  }
  // A kind without a template throws instead of returning an empty point list, so callers have to
  // filter the kinds beforehand.
  EXPECT_THROW(PolyLineAnnotationSelection::GetFigurePointsInfo(rvt::Atom("PolyLine")), std::out_of_range);
}

TEST(ShapeSelection, StarAndTriangleFitTheDragAtEachRotation) {
  ASSERT_TRUE(mlt::LibraryStarted());
  const auto render = Render();
  ASSERT_TRUE(render);

  auto star = Dragged("Star", {100, 200}, {200, 100});
  ASSERT_TRUE(star);
  const auto& points = Outline(star).GetPoints();
  ASSERT_EQ(points.size(), 12u);
  // The 100 × 100 drag stretches the template's 109 × 105 box. Point 0 lies 27 units from the
  // box's left, and 27 / 109 × 100 = 24.771. It lies 20 units from the bottom, and 20 / 105 × 100
  // = 19.048.
  EXPECT_NEAR(points[0].x, 124.771, 0.0005);
  EXPECT_NEAR(points[0].y, 119.048, 0.0005);
  EXPECT_NEAR(points[2].x, 100.0, 0.0005) << "the leftmost point on the rectangle's left edge";
  EXPECT_NEAR(points[4].x, 149.541, 0.0005);
  EXPECT_NEAR(points[4].y, 200.0, 0.0005);

  // The same rectangle dragged from the opposite corner mirrors the star both ways: 200 − 24.771 =
  // 175.229 and 200 − 19.048 = 180.952. The direction of the drag therefore counts, not just the
  // normalised rectangle.
  auto mirrored = Dragged("Star", {200, 100}, {100, 200});
  EXPECT_NEAR(Outline(mirrored).GetPoints()[0].x, 175.229, 0.0005);
  EXPECT_NEAR(Outline(mirrored).GetPoints()[0].y, 180.952, 0.0005);

  struct Case {
    PDRotate rot;
    std::vector<PointF> want;
  };
  // At rotation 0 the base lies on y = 100 and the tip at (125, 200). On a page turned by 90 the
  // base moves to x = 150 and the tip to (100, 150), so that the triangle stands upright as the
  // page is shown.
  const Case cases[] = {{0, {{125, 100}, {100, 100}, {125, 200}, {150, 100}, {125, 100}}},
                        {90, {{150, 150}, {150, 200}, {100, 150}, {150, 100}, {150, 150}}}};
  for (const Case& c : cases) {
    auto triangle = Dragged("IsoscelesTriangle", {100, 200}, {150, 100}, c.rot);
    ExpectPoints(Outline(triangle).GetPoints(), c.want, "vertices before a preview");
    // Reset and a second drag make the preview work out the vertices itself, instead of reusing
    // those that GetPoints has just asked for.
    Outline(triangle).Reset();
    triangle->StartSelection({100, 200});
    triangle->MoveSelection({150, 100});
    const auto geometry = triangle->GetGeometry(render.get());
    ASSERT_TRUE(geometry) << c.rot;
    const auto figures = rvt::FiguresOf(geometry.get());
    ASSERT_EQ(figures.size(), 1u);
    // The outline closes by its repeated last point, so the figure itself stays open and still
    // carries five points.
    EXPECT_FALSE(figures[0].closed);
    ExpectPoints(figures[0].points, c.want, "the preview");
    ExpectPoints(Outline(triangle).GetPoints(), c.want, "vertices of the preview");
  }
}

TEST(ShapeSelection, EmptyDragsDrawNothingAndResetDropsTheVertices) {
  ASSERT_TRUE(mlt::LibraryStarted());
  const auto render = Render();
  ASSERT_TRUE(render);
  struct Case {
    const char* what;
    PointF from, to;
  };
  // A drag without width or height has no area to stretch a template into. The geometry is then
  // null, and no vertex may hold anything but the default point.
  for (const Case& c : {Case{"a click", {50, 50}, {50, 50}}, Case{"no height", {50, 50}, {90, 50}},
                        Case{"no width", {50, 50}, {50, 90}}}) {
    auto star = Dragged("Star", c.from, c.to);
    EXPECT_FALSE(star->GetGeometry(render.get())) << c.what;
    for (const PointF& p : Outline(star).GetPoints()) EXPECT_TRUE(p == PointF()) << c.what;
  }

  // The brace's last vertex lies at the height where the drag began. That gives 100 for the first
  // drag and 200 after the Reset, so a vertex list kept from before would show at once.
  auto brace = Dragged("Brace", {0, 100}, {20, 0});
  ASSERT_TRUE(brace->GetGeometry(render.get()));
  EXPECT_NEAR(Outline(brace).GetPoints().back().y, 100.0, 0.0005);
  brace->Reset();
  EXPECT_EQ(brace->GetRect(), SL::RectF());
  EXPECT_FALSE(brace->GetPageIndex());
  brace->StartSelection({0, 200});
  brace->MoveSelection({40, 0});
  EXPECT_NEAR(Outline(brace).GetPoints().back().y, 200.0, 0.0005) << "recomputed after Reset";
}

TEST(ShapeSelection, SquaresCirclesAndLinesDrawTheirFigures) {
  ASSERT_TRUE(mlt::LibraryStarted());
  const auto render = Render();
  ASSERT_TRUE(render);
  struct Row {
    const char* kind;
    std::size_t figures;
    bool curved;
  };
  // The shaft is one figure and an arrow head adds two, which gives 1 + 2 = 3 for Arrow and 1 + 4
  // = 5 for DoubleArrow.
  for (const Row& r : {Row{"Square", 1, false}, Row{"Circle", 1, true}, Row{"Line", 1, false},
                       Row{"Arrow", 3, false}, Row{"DoubleArrow", 5, false}}) {
    auto s = Dragged(r.kind, {10, 20}, {110, 220});
    const auto geometry = s->GetGeometry(render.get());
    ASSERT_TRUE(geometry) << r.kind;
    const auto figures = rvt::FiguresOf(geometry.get());
    ASSERT_EQ(figures.size(), r.figures) << r.kind;
    EXPECT_EQ(figures[0].curved, r.curved) << r.kind;
    SLRectF bound{};
    geometry->GetBound(nullptr, &bound);
    EXPECT_NEAR(SL::RectF(bound).Left(), 10.0, 0.5) << r.kind;
    EXPECT_NEAR(SL::RectF(bound).Top(), 220.0, 0.5) << r.kind;
  }
  // A line without length has no direction for its arrow heads.
  auto dot = Dragged("DoubleArrow", {10, 20}, {10, 20});
  // The shaft remains as the single figure. The geometry is a temporary that lives until the end
  // of this statement, long enough for its figures to be counted.
  EXPECT_EQ(rvt::FiguresOf(dot->GetGeometry(render.get()).get()).size(), 1u);
}

TEST(ShapeAnnotationCreateParams, RecordsCarryTheSelection) {
  const wchar_t* author = review::AuthorName();
  ASSERT_TRUE(author && *author);

  // Dragged from the far corner towards the origin, so a record that merely copied start and end
  // would have x1 = 110.
  auto square = Dragged("Square", {110, 220}, {10, 20});
  const ShapeAnnotationCreateParams forSquare(square);
  EXPECT_EQ(forSquare.GetType(), rvt::Atom("Square"));
  // Get hands out an untyped pointer, so the record to cast to has to match the type checked just
  // before.
  const auto* sq = static_cast<const __PDSquareOrCircleAnnotCreationParamsRec*>(forSquare.Get());
  EXPECT_EQ(SL::RectF(sq->rect), SL::RectF(10, 20, 110, 220));
  EXPECT_EQ(sq->rect.x1, 10.0f) << "normalised";
  EXPECT_EQ(sq->color, 0xFF4D82B8u);
  EXPECT_STREQ(sq->author, author);
  EXPECT_EQ(ShapeAnnotationCreateParams(Dragged("Circle", {0, 0}, {5, 5})).GetType(), rvt::Atom("Circle"));

  const uint32_t none = rvt::Atom("None"), open = rvt::Atom("OpenArrow");
  struct Line {
    const char* kind;
    uint32_t start, end;
  };
  // A line keeps its direction: start stays (30, 40) although it is the larger corner. Normalising
  // it would put the Arrow's head on the wrong end.
  for (const Line& l : {Line{"Line", none, none}, Line{"Arrow", none, open}, Line{"DoubleArrow", open, open}}) {
    const ShapeAnnotationCreateParams params(Dragged(l.kind, {30, 40}, {5, 6}));
    EXPECT_EQ(params.GetType(), rvt::Atom("Line")) << l.kind;
    const auto* rec = static_cast<const __PDLineAnnotCreationParamsRec*>(params.Get());
    EXPECT_TRUE(SL::PointF(rec->start) == SL::PointF(30, 40)) << l.kind;
    EXPECT_TRUE(SL::PointF(rec->end) == SL::PointF(5, 6)) << l.kind;
    EXPECT_EQ(rec->startEndingAtom, l.start) << l.kind;
    EXPECT_EQ(rec->endEndingAtom, l.end) << l.kind;
    EXPECT_EQ(rec->color, 0xFF4D82B8u);
    EXPECT_STREQ(rec->author, author);
  }

  // Within this block the struct hides the helper function of the same name, which is why the
  // vertex check below spells the cast out.
  struct Outline {
    const char* kind;
    const char* type;
    uint32_t count;
  };
  for (const Outline& o : {Outline{"BlockArrow", "BlockArrow", 8}, Outline{"Star", "PolyLine", 12},
                           Outline{"Explosion", "PolyLine", 26}}) {
    // Kept in a variable because the record points into this selection's vertex list. The
    // selection must stay alive and unchanged while the record is read.
    auto selection = Dragged(o.kind, {100, 200}, {200, 100});
    const ShapeAnnotationCreateParams params(selection);
    EXPECT_EQ(params.GetType(), rvt::Atom(o.type)) << o.kind;
    const auto* rec = static_cast<const __PDPolyLineAnnotCreationParamsRec*>(params.Get());
    EXPECT_EQ(rec->vertexCount, o.count) << o.kind;
    EXPECT_EQ(rec->vertices, dynamic_cast<PolyLineAnnotationSelection&>(*selection).GetPoints().data())
        << "borrowed from the selection";
    EXPECT_EQ(SL::RectF(rec->rect), SL::RectF(100, 100, 200, 200));
    EXPECT_STREQ(rec->author, author);
  }
}

}  // namespace
