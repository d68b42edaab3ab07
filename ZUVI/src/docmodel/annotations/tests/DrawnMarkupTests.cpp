// The drawn markup kinds: ink, text markup, lines, polylines, polygons and
// block arrows, squares, circles and redactions, as loaded from damaged and
// sound dictionaries, the appearances they build and what a save writes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <cctype>
#include <iterator>
#include <sstream>

#include "AnnotationTestSupport.h"
#include "annotations/BorderStyle.h"
#include "annotations/InkAnnotation.h"
#include "annotations/LineAnnotation.h"
#include "annotations/PolyLineAnnotation.h"
#include "annotations/SquareAnnotation.h"
#include "annotations/TextMarkupAnnotation.h"
#include "content/Images.h"
#include "content/PageElement.h"
#include "content/VectorImage.h"
#include "resources/Color.h"
#include "resources/XObject.h"

using namespace Core;
using namespace annottest;

namespace {

// Rounds to three decimals so expected strings stay short: 9.65926 gives "9.659". Magnitudes below
// 1e-4 become a plain 0, which absorbs float noise around zero. A value that is not finite becomes
// the word NONFINITE, which the damage tests search for in the path text.
std::string Num(float v) {
  if (!std::isfinite(v)) return "NONFINITE";
  std::ostringstream out;
  out << (std::fabs(v) < 1e-4f ? 0.0f : std::round(v * 1000.0f) / 1000.0f);
  return out.str();
}

// Joins the points as "x,y" with single spaces between them; an empty list gives an empty string,
// so a test can compare a whole point list, its length and its order in one string.
std::string Points(const std::vector<Math::Point>& points) {
  std::string out;
  for (const auto& p : points) out += (out.empty() ? "" : " ") + Num(p.x) + "," + Num(p.y);
  return out;
}

// The path as operators: "m x y l x y re x y w h c ... h".
std::string PathText(const VectorImage& path) {
  std::string out;
  // Appends one operator and its n operands. The separator depends on whether anything has been
  // written yet, so the text starts without a space and can be compared whole.
  auto put = [&](const char* op, const float* v, int n) {
    out += out.empty() ? "" : " ";
    out += op;
    for (int i = 0; i < n; ++i) out += " " + Num(v[i]);
  };
  // Each cast below relies on m_Kind naming the element's real type, since static_cast does not
  // check it.
  for (const CPath_Element* e : path.m_Path->GetElements()) {
    switch (e->m_Kind) {
      case kPathMove: put("m", static_cast<const CPE_Move*>(e)->v, 2); break;
      case kPathLine: put("l", static_cast<const CPE_Line*>(e)->v, 2); break;
      case kPathRect: put("re", static_cast<const CPE_Rect*>(e)->v, 4); break;
      case kPathCCurve: put("c", static_cast<const CPE_C_Curve*>(e)->v, 6); break;
      // With a count of 0 the null operand pointer is never read.
      case kPathCloser: put("h", nullptr, 0); break;
      // An unexpected kind leaves a visible "?" so that a comparison fails instead of passing with
      // an element dropped.
      default: put("?", nullptr, 0); break;
    }
  }
  return out;
}

// Null both for a null image and for an image whose XObject is no form, so calls can be chained
// without a test in between.
std::shared_ptr<XObjectForm> FormOf(const std::shared_ptr<RasterImage>& image) {
  return image ? std::dynamic_pointer_cast<XObjectForm>(image->GetXObject()) : nullptr;
}

// The first path of the form (through a nested form's image, as text markup
// draws).
std::shared_ptr<VectorImage> PathOf(const std::shared_ptr<RasterImage>& image) {
  // Follows only the first element at each level. It ends with null when a form is empty or when
  // its first element is neither a path nor an image holding a form. Tests that dereference the
  // result directly therefore count on a path being there; those that expect nothing compare it
  // with null.
  auto form = FormOf(image);
  while (form && form->GetSequence() && !form->GetSequence()->m_Elements.empty()) {
    const auto& first = form->GetSequence()->m_Elements.front();
    if (auto path = std::dynamic_pointer_cast<VectorImage>(first)) return path;
    auto nested = std::dynamic_pointer_cast<RasterImage>(first);
    // If the first element was no image, nested is null, FormOf returns null and the loop ends.
    form = FormOf(nested);
  }
  return nullptr;
}

// Writes left, bottom, right, top, the order of a PDF rectangle, or "none" when the image holds no
// form.
std::string BBox(const std::shared_ptr<RasterImage>& image) {
  auto form = FormOf(image);
  if (!form) return "none";
  const auto& b = form->GetBBox();
  return Num(b.Left()) + " " + Num(b.Bottom()) + " " + Num(b.Right()) + " " + Num(b.Top());
}

// Gives the element at a zero-based position as a T, or null when the index is past the end or the
// annotation is of another class. Annotations that fail to load keep their place in the list, so
// positions follow the page's /Annots array: with objects numbered from 4, object 4 is index 0 and
// object 10 is index 6.
template <class T>
std::shared_ptr<T> MarkupAt(AnnotationsManager& list, size_t index) {
  const auto& elements = list.GetElements();
  if (index >= elements.size()) return nullptr;
  return std::dynamic_pointer_cast<T>(elements[index].annotation);
}

// The trailing space lets the next key follow directly. Being a std::string, it also makes the
// "literal" + kRect + "literal" expressions below compile, which two bare literals would not.
const std::string kRect = "/Rect [0 0 100 100] ";

}  // namespace

// Feeds one line per kind of damage and checks that each key falls back by itself, without the
// annotation being lost. The numbers behind the dictionaries are object numbers, so object n is
// element n - 4; objects 11 and 12 are plain arrays reached through references from object 7.
TEST(DrawnMarkup, LinesLoadTheirKeys) {
  TempFolder folder;
  TestDocument doc;
  const std::string line = "<< /Subtype /Line " + kRect;
  ASSERT_TRUE(doc.Open(folder.Write(
      "lines.pdf", OnePage("[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R]",
                           {
                               line + "/L [0 0 100 (x)] /LE [/Square (x)] >>",                  // 4
                               line + "/L [1 2 3 4 5] /LE [/A /B /C] /LL 12.7 >>",              // 5
                               line + ">>",                                                     // 6
                               line + "/L 11 0 R /LE 12 0 R /LL -2147483648 /IC [1 0] >>",      // 7
                               line + "/L [1 2 3 4] /LL 1000000000000000000000000000000 /IC [0 0 1] /BS << /W 2 /S /D /D [4 2] >> >>",  // 8
                               line + "/L [/a /b /c /d] /LL /x /BS 5 >>",                       // 9
                               line + "/L [5 5 5 5] /LL 10 >>",                                 // 10
                               "[10 20 30 40]",                                                 // 11
                               "[/Butt /OpenArrow]",                                            // 12
                           }))));
  AnnotationsManager& list = doc.Annots();
  // One row per annotation, with the points in the form Points() writes; leader is an int because
  // the test expects /LL as a whole number.
  struct Expect {
    size_t index;
    const char* points;
    const char* start;
    const char* end;
    int leader;
  };
  // Index 0 loses only its fourth number, the string, and gets 20 there. Index 1 has five numbers
  // in /L and three names in /LE, so neither array is used, while 12.7 is cut to 12. Index 2 has
  // no /L and takes the rectangle's diagonal from top left to bottom right. Index 4's leader stops
  // at the largest int. The smallest int is written as -2147483647 - 1 because 2147483648 does not
  // fit an int before the minus is applied.
  const Expect expects[] = {
      {0, "0,0 100,20", "Square", "None", 0},
      {1, "0,0 20,20", "None", "None", 12},
      {2, "0,100 100,0", "OpenArrow", "OpenArrow", 0},
      {3, "10,20 30,40", "Butt", "OpenArrow", -2147483647 - 1},
      {4, "1,2 3,4", "OpenArrow", "OpenArrow", 2147483647},
      {5, "0,0 20,20", "OpenArrow", "OpenArrow", 0},
  };
  for (const auto& e : expects) {
    // Adds the row's index to any failure message inside the loop.
    SCOPED_TRACE(e.index);
    auto l = MarkupAt<LineAnnotation>(list, e.index);
    // Stops the test here on null, because the lines below dereference l.
    ASSERT_TRUE(l);
    EXPECT_EQ(Points({l->GetStartPoint(), l->GetEndPoint()}), e.points);
    EXPECT_EQ(l->GetLineEnding().start, e.start);
    EXPECT_EQ(l->GetLineEnding().end, e.end);
    EXPECT_EQ(l->GetLeaderLineLength(), e.leader);
  }
  // Two components make no colour, so [1 0] leaves none, while the three of [0 0 1] on the next
  // element do.
  EXPECT_FALSE(MarkupAt<LineAnnotation>(list, 3)->GetInteriorColor());
  auto dashed = MarkupAt<LineAnnotation>(list, 4);
  ASSERT_TRUE(dashed->GetInteriorColor());
  EXPECT_EQ(dashed->GetBorderStyle()->GetStyle(), Dashed);
  // The dash pattern is compared as a whole vector, so both its length and its order count.
  EXPECT_EQ(dashed->GetBorderStyle()->GetDashPattern(), (std::vector<float>{4, 2}));
  // /BS that is no dictionary leaves the style the load started from: none.
  EXPECT_FALSE(MarkupAt<LineAnnotation>(list, 5)->GetBorderStyle());

  // Coincident points: the segment only, no arrow heads (moved to the
  // rectangle's centre, as every rebuilt line is).
  auto point = MarkupAt<LineAnnotation>(list, 6);
  // This line has a leader of 10 and the default OpenArrow at both ends, so the bare segment in
  // the result comes from the equal points and not from missing endings.
  point->RebuildAppearance();
  EXPECT_EQ(PathText(*PathOf(point->GetAppearanceStream())), "m 50 50 l 50 50");

  // Huge leader lengths give finite numbers or none at all.
  dashed->RebuildAppearance();
  EXPECT_EQ(PathText(*PathOf(dashed->GetAppearanceStream())).find("NONFINITE"), std::string::npos);
}

// Checks the geometry of a line made in code: the bounds follow from the points, the arrow heads
// from the leader length, and later the points follow the rectangle.
TEST(DrawnMarkup, LineAppearanceAndFollowingTheRectangle) {
  TempFolder folder;
  TestDocument doc;
  ASSERT_TRUE(doc.Open(folder.Write("blank.pdf", OnePage("[]", {}))));
  LineEndings endings{"OpenArrow", "OpenArrow"};
  std::unique_ptr<LineAnnotation> line(LineAnnotation::CreateDefaultRaw(*doc.GetRepository(), &endings));
  line->SetPoints(Math::Point(0, 0), Math::Point(100, 0));
  // Leader 10 and width 1 widen the bounds by 11.
  EXPECT_EQ(Num(line->GetRect().Left()), "-11");
  // The line is horizontal at y 0, so its height comes from the margin alone: 0 + 10 + 1 = 11, and
  // -11 at the bottom.
  EXPECT_EQ(Num(line->GetRect().Top()), "11");
  line->RebuildAppearance();
  // Each arrow head stroke is 10 long and lies 15 degrees off the line, so its free end is about
  // 9.659 along and 2.588 aside.
  const float c = 10 * std::cos(15.0f * 3.14159265f / 180), s = 10 * std::sin(15.0f * 3.14159265f / 180);
  // First the segment, then each head as one open stroke through its tip: at the start 9.659,2.588
  // to 0,0 to 9.659,-2.588, at the end the mirror image from x 90.341. The bounds run from -11 to
  // 111, so their centre is the segment's centre, 50,0, and centring shifts nothing.
  EXPECT_EQ(PathText(*PathOf(line->GetAppearanceStream())),
            "m 0 0 l 100 0 m " + Num(c) + " " + Num(s) + " l 0 0 l " + Num(c) + " " + Num(-s) + " m " +
                Num(100 - c) + " " + Num(-s) + " l 100 0 l " + Num(100 - c) + " " + Num(s));
  // Moving the rectangle moves the points, unscaled.
  Math::Rectangle moved = line->GetRect();
  // Works on a copy, so SetRect receives a rectangle that differs from the one the line still
  // holds and has a move to carry out.
  moved.OffsetRect(5, 7);
  line->SetRect(moved);
  line->RebuildAppearance();
  // Both points shift by 5,7 and stay 100 apart. The bounds shift by the same amount: -11 + 5 = -6
  // and -11 + 7 = -4.
  EXPECT_EQ(Points({line->GetStartPoint(), line->GetEndPoint()}), "5,7 105,7");
  EXPECT_EQ(Num(line->GetRect().Left()), "-6");
  EXPECT_EQ(Num(line->GetRect().Bottom()), "-4");
}

// Covers polylines, polygons, block arrows, circles, squares and redactions with short, overlong,
// nested and referenced values. As above, object n is element n - 4; objects 12 and 13 are arrays
// that other dictionaries refer to.
TEST(DrawnMarkup, ShapesLoadTheirKeys) {
  TempFolder folder;
  TestDocument doc;
  std::string many = "[";
  // A million numbers make 500,000 vertices, which checks that a very long array is read to its
  // end.
  for (int i = 0; i < 1000000; ++i) many += "1 ";
  many += "]";
  ASSERT_TRUE(doc.Open(folder.Write(
      "shapes.pdf",
      OnePage("[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R]",
              {
                  "<< /Subtype /PolyLine " + kRect + "/Vertices [10 10 20 /N 30 30] >>",              // 4
                  "<< /Subtype /Polygon " + kRect + "/Vertices 12 0 R /IC [1 0 0 0 0] >>",            // 5
                  "<< /Subtype /Polygon " + kRect + "/Subj (Block Arrow) /Vertices [1 2 3] >>",       // 6
                  "<< /Subtype /Circle " + kRect + "/RD [5 6 1 2] /BE << /S /C /I 1 >> /IC [0 1 0] >>",  // 7
                  "<< /Subtype /Square " + kRect + "/RD [1] /BS << /W 3 /D [[[[2]]]] /S /D >> >>",     // 8
                  "<< /Subtype /Redact " + kRect + "/QuadPoints [0 0 10 0 10 10 0 10 1 2 3 4] >>",     // 9
                  "<< /Subtype /Redact " + kRect + "/QuadPoints [1 2 3 4 5 6 7] /IC 13 0 R >>",        // 10
                  "<< /Subtype /PolyLine " + kRect + "/Vertices " + many + " >>",                      // 11
                  "[1 2 3 4 5 6 1 2]",                                                                 // 12
                  "[0 0 1]",                                                                           // 13
              }))));
  AnnotationsManager& list = doc.Annots();
  auto open = MarkupAt<PolyLineAnnotation>(list, 0);
  ASSERT_TRUE(open);
  // Numbers are taken in pairs, and a pair with a non-number in it is dropped whole: 20 goes along
  // with /N, and reading resumes at 30 30.
  EXPECT_EQ(Points(open->GetVertices()), "10,10 30,30");
  EXPECT_FALSE(open->IsPolygon());
  auto polygon = MarkupAt<PolyLineAnnotation>(list, 1);
  ASSERT_TRUE(polygon);
  EXPECT_TRUE(polygon->IsPolygon());
  // The last vertex repeats the first and is kept, so the closing point stays part of the list.
  EXPECT_EQ(Points(polygon->GetVertices()), "1,2 3,4 5,6 1,2");
  // Five components fit no colour space, so /IC gives no colour.
  EXPECT_FALSE(polygon->GetInteriorColor());
  auto arrow = MarkupAt<BlockArrowAnnotation>(list, 2);
  // The dictionary's subtype is /Polygon; /Subj (Block Arrow) is what sets it apart from the
  // polygon before it, and the cast succeeds only for the arrow class.
  ASSERT_TRUE(arrow);
  // The third number has no partner, so [1 2 3] gives one vertex.
  EXPECT_EQ(Points(arrow->GetVertices()), "1,2");
  // Too few vertices for a head: they stay as they are.
  arrow->RebuildAppearance();
  EXPECT_EQ(Points(arrow->GetVertices()), "1,2");

  auto circle = MarkupAt<SquareAnnotation>(list, 3);
  ASSERT_TRUE(circle);
  EXPECT_EQ(circle->GetType(), Annotation::Circle);
  // /RD [5 6 1 2] is treated as a rectangle given by two corners and put in order: x runs from 1
  // to 5 and y from 2 to 6.
  EXPECT_EQ(Num(circle->GetDifferences()->Left()), "1");
  EXPECT_EQ(Num(circle->GetDifferences()->Bottom()), "2");
  EXPECT_EQ(Num(circle->GetDifferences()->Right()), "5");
  EXPECT_EQ(Num(circle->GetDifferences()->Top()), "6");
  EXPECT_EQ(circle->GetBorderEffect()->GetStyle(), BorderEffect::Cloudy);
  ASSERT_TRUE(circle->GetInteriorColor());
  auto square = MarkupAt<SquareAnnotation>(list, 4);
  ASSERT_TRUE(square);
  EXPECT_EQ(square->GetType(), Annotation::Square);
  // An /RD of one number still yields differences, with 1 on the right, and does not stop the
  // square from loading.
  EXPECT_EQ(Num(square->GetDifferences()->Right()), "1");
  // The 2 sits inside nested arrays, and the pattern is flattened to that single number.
  EXPECT_EQ(square->GetBorderStyle()->GetDashPattern(), (std::vector<float>{2}));

  auto redact = MarkupAt<RedactAnnotation>(list, 5);
  ASSERT_TRUE(redact);
  // Eight numbers make a quad; the file gives twelve, so the last four are left out.
  ASSERT_EQ(redact->GetQuadPoints().size(), 1u);
  const auto& q = redact->GetQuadPoints()[0];
  // A redaction's points are read counterclockwise from the bottom left: 0 0, 10 0, 10 10, 0 10.
  // The text lists them as bottom left, top left, top right, bottom right, hence the different
  // order. Text markup in this file reads its corners in another order, so the two must not be
  // mixed up.
  EXPECT_EQ(Points({q.BottomLeft(), q.TopLeft(), q.TopRight(), q.BottomRight()}), "0,0 0,10 10,10 10,0");
  auto short7 = MarkupAt<RedactAnnotation>(list, 6);
  // Seven numbers are one short of a quad, so none is made; /IC, read through a reference, still
  // loads.
  EXPECT_TRUE(short7->GetQuadPoints().empty());
  EXPECT_TRUE(short7->GetInteriorColor());
  EXPECT_EQ(MarkupAt<PolyLineAnnotation>(list, 7)->GetVertices().size(), 500000u);
}

// Checks exact paths for shapes made in code. The blank document only supplies the repository.
// Apart from the change to a circle, the setters rebuild the appearance themselves, so the stream
// is fetched anew after each of them and never kept across a change.
TEST(DrawnMarkup, ShapeAppearances) {
  TempFolder folder;
  TestDocument doc;
  ASSERT_TRUE(doc.Open(folder.Write("blank.pdf", OnePage("[]", {}))));
  Repository& repo = *doc.GetRepository();

  // A square of border 3 in 50 x 20 is drawn from (3, 3) to (47, 17).
  std::unique_ptr<SquareAnnotation> square(SquareAnnotation::CreateDefaultRaw(repo));
  square->SetBorderStyle(std::make_shared<BorderStyle>(3.0f));
  // The arguments are left, top, right, bottom, so this is 50 wide and 20 high.
  square->SetRect(Math::Rectangle(100.0f, 220.0f, 150.0f, 200.0f));
  // The outline is inset by the full border width and runs clockwise from the top left: 50 - 3 =
  // 47 and 20 - 3 = 17. The form has its own origin, so the page position 100,200 does not show in
  // the path or in the box.
  EXPECT_EQ(PathText(*PathOf(square->GetAppearanceStream())), "m 3 17 l 47 17 l 47 3 l 3 3 l 3 17 h");
  EXPECT_EQ(BBox(square->GetAppearanceStream()), "0 0 50 20");
  EXPECT_EQ(PathOf(square->GetAppearanceStream())->m_PaintMode, PaintMode_Stroke);
  square->SetInteriorColor(Color::CreateRgb(1, 0, 0));
  // Without an interior colour the path is only stroked; setting one switches the paint mode
  // without a separate rebuild.
  EXPECT_EQ(PathOf(square->GetAppearanceStream())->m_PaintMode, PaintMode_FillStroke);
  square->ChangeToCircle();
  square->RebuildAppearance();
  // The circle starts at the top centre, 50 / 2 = 25 and 20 - 3 = 17. Nine characters cover that
  // start and the first curve operator, which leaves the control points out of the comparison.
  EXPECT_EQ(PathText(*PathOf(square->GetAppearanceStream())).substr(0, 9), "m 25 17 c");
  // The subject given at creation survives the change to a circle.
  EXPECT_EQ(square->GetSubj(), L"Rectangle");

  // Interior colours only for closed shapes; an axis without extent maps to 0.
  std::unique_ptr<PolyLineAnnotation> open(PolyLineAnnotation::CreateDefaultRaw(
      repo, std::vector<Math::Point>{{10, 0}, {10, 50}, {10, 100}}));
  EXPECT_EQ(open->GetSubj(), L"Multipoint shape");
  // The first and last vertices differ, so the shape is open and the setter leaves it without a
  // colour.
  open->SetInteriorColor(Color::CreateRgb(1, 0, 0));
  EXPECT_FALSE(open->GetInteriorColor());
  open->SetRect(Math::Rectangle(0.0f, 102.0f, 22.0f, 0.0f));
  // The line width of 1 is kept free on every side, so y 0 to 100 maps to 1 to 101 in the height
  // of 102. All x are equal, so there is no extent to scale by and each lands on 1.
  EXPECT_EQ(PathText(*PathOf(open->GetAppearanceStream())), "m 1 1 l 1 51 l 1 101");
  std::unique_ptr<PolyLineAnnotation> triangle(PolyLineAnnotation::CreateDefaultRaw(
      repo, std::vector<Math::Point>{{0, 0}, {10, 0}, {5, 10}, {0, 0}}));
  triangle->SetInteriorColor(Color::CreateRgb(1, 0, 0));
  ASSERT_TRUE(triangle->GetInteriorColor());
  triangle->SetRect(Math::Rectangle(0.0f, 12.0f, 12.0f, 0.0f));
  // The repeated first vertex marks the shape as closed. The width of 12 less 1 on each side
  // leaves 10, so the points keep their size and shift by 1, and the path ends with a closing
  // operator.
  EXPECT_EQ(PathText(*PathOf(triangle->GetAppearanceStream())), "m 1 1 l 11 1 l 6 11 l 1 1 h");
  EXPECT_EQ(PathOf(triangle->GetAppearanceStream())->m_PaintMode, PaintMode_FillStroke);

  // The points of each shape are all the same, so only the vertex count can decide the subject; 7
  // is a count without a name of its own and takes the general one.
  const std::pair<size_t, const wchar_t*> subjects[] = {{5, L"Triangle"}, {12, L"Star"}, {44, L"Braces"}, {7, L"Multipoint shape"}};
  for (const auto& [n, subject] : subjects) {
    std::unique_ptr<PolyLineAnnotation> shape(
        PolyLineAnnotation::CreateDefaultRaw(repo, std::vector<Math::Point>(n, Math::Point(1, 1))));
    EXPECT_EQ(shape->GetSubj(), subject) << n;
  }

  // An upright arrow filling a 40 x 100 frame: the head's base 20 below the tip.
  std::unique_ptr<BlockArrowAnnotation> arrow(BlockArrowAnnotation::CreateDefaultRaw(
      repo, std::vector<Math::Point>{{10, 0}, {10, 60}, {0, 60}, {20, 100}, {40, 60}, {30, 60}, {30, 0}, {10, 0}}));
  EXPECT_EQ(arrow->GetSubj(), L"Block Arrow");
  arrow->SetRect(Math::Rectangle(0.0f, 100.0f, 40.0f, 0.0f));
  // The points already span 40 x 100, so scaling alone would return them unchanged. The second,
  // third, fifth and sixth vertices move from y 60 to 80, which shows the head is laid out anew
  // for the frame.
  EXPECT_EQ(Points(arrow->GetVertices()), "10,0 10,80 0,80 20,100 40,80 30,80 30,0 10,0");

  // Redact: border width 0 draws nothing, 30 in 40 x 20 strokes with 10; the
  // rollover fills with the interior colour.
  RedactAnnotation redact(repo);
  redact.SetRect(Math::Rectangle(0.0f, 20.0f, 40.0f, 0.0f));
  // The rollover form exists but has no elements yet, since neither a border nor an interior
  // colour has been set.
  EXPECT_TRUE(FormOf(redact.GetAppearance().GetRolloverAppearance(""))->GetSequence()->m_Elements.empty());
  auto props = std::make_shared<BorderProps>();
  props->width = 30;
  redact.SetBorderProps(props);
  auto outline = PathOf(redact.GetAppearance().GetNormalAppearance(""));
  ASSERT_TRUE(outline);
  // The width of 30 is cut to 10, half of the 20 high frame.
  EXPECT_EQ(Num(outline->m_Params.lineWidth), "10");
  // A stroke lies half on each side of its path, so the path is inset by 5: 40 - 10 = 30 wide and
  // 20 - 10 = 10 high. The ink then ends exactly at the frame.
  EXPECT_EQ(PathText(*outline), "re 5 5 30 10");
  // A new object is passed instead of changing the shared one, so the new width reaches the
  // redaction through its setter, which rebuilds the appearance.
  props = std::make_shared<BorderProps>();
  props->width = 0;
  redact.SetBorderProps(props);
  EXPECT_TRUE(FormOf(redact.GetAppearance().GetNormalAppearance(""))->GetSequence()->m_Elements.empty());
  redact.SetInteriorColor(Color::CreateRgb(0, 0, 1));
  auto fill = PathOf(redact.GetAppearance().GetRolloverAppearance(""));
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->m_PaintMode, PaintMode_Fill);
  // The fill covers the whole frame without an inset, since no border is drawn around it.
  EXPECT_EQ(PathText(*fill), "re 0 0 40 20");
}

// Ink is stricter than the other kinds: a stroke list that cannot be used makes the whole
// annotation fail to load, and its element stays in the list as Kept. The second half checks ink
// made in code, from its bounds to how the strokes follow the rectangle.
TEST(DrawnMarkup, InkLoadsAndDraws) {
  TempFolder folder;
  TestDocument doc;
  const std::string ink = "<< /Subtype /Ink " + kRect;
  std::string many = "[[";
  // A million pairs inside one stroke, so the point count equals the loop count.
  for (int i = 0; i < 1000000; ++i) many += "1 2 ";
  many += "]]";
  ASSERT_TRUE(doc.Open(folder.Write(
      "ink.pdf", OnePage("[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R]",
                         {
                             ink + "/InkList [[1 2 3 4] [5 6]] /Border [0 0 6 [3 1]] >>",  // 4
                             ink + "/InkList [[1 /y 3 4 5]] >>",             // 5 y a name, odd length
                             ink + "/InkList [[/x 2]] >>",                   // 6 fails: x a name
                             ink + ">>",                                     // 7 fails: no InkList
                             ink + "/InkList [] >>",                         // 8 fails: nothing to draw
                             ink + "/InkList 7 >>",                          // 9 fails
                             ink + "/InkList [13 0 R] /BS << /W 2 /S /D /D [2 2] >> /Border [0 0 9] >>",  // 10
                             ink + "/InkList " + many + " >>",               // 11
                             ink + "/InkList [[1 2] 5] >>",                  // 12 fails: a stroke no array
                             "[7 8 9 10]",                                   // 13
                         }))));
  AnnotationsManager& list = doc.Annots();
  // Writes each stroke in its own brackets, so the split into strokes is compared too, and tells
  // an annotation that did not load from one without points.
  auto strokes = [&](size_t i) {
    auto a = MarkupAt<InkAnnotation>(list, i);
    if (!a) return std::string("not loaded");
    std::string out;
    for (const auto& s : a->GetInkList()) out += "[" + Points(*s) + "]";
    return out;
  };
  EXPECT_EQ(strokes(0), "[1,2 3,4][5,6]");
  // A y that is a name counts as 0 and the odd last number is dropped: 1 /y, 3 4, 5 gives 1,0 and
  // 3,4. An x that is a name, as in the next element, makes the load fail instead.
  EXPECT_EQ(strokes(1), "[1,0 3,4]");
  for (size_t failing : {2u, 3u, 4u, 5u, 8u}) {
    EXPECT_EQ(strokes(failing), "not loaded") << failing;
    // The dictionary is not lost: its element stays in place, which also keeps the later indexes
    // valid.
    EXPECT_EQ(list.GetElements()[failing].role, AnnotationsManager::Role::Kept) << failing;
  }
  EXPECT_EQ(strokes(6), "[7,8 9,10]");
  EXPECT_EQ(MarkupAt<InkAnnotation>(list, 7)->GetInkList()[0]->size(), 1000000u);
  // Loaded without /AP: the appearance is built, dashed with the style's dash.
  auto dashed = MarkupAt<InkAnnotation>(list, 6);
  // This element has both keys, and /BS wins: width 2 with dash 2 2, not the 9 of /Border.
  EXPECT_EQ(PathOf(dashed->GetAppearanceStream())->m_Params.dashPattern, (std::vector<float>{2, 2}));
  EXPECT_EQ(PathOf(dashed->GetAppearanceStream())->m_Params.lineWidth, 2.0f);
  // Without /BS the pen is the /Border array's, with its dash; without either, 1.
  EXPECT_EQ(PathOf(MarkupAt<InkAnnotation>(list, 0)->GetAppearanceStream())->m_Params.lineWidth, 6.0f);
  EXPECT_EQ(PathOf(MarkupAt<InkAnnotation>(list, 0)->GetAppearanceStream())->m_Params.dashPattern,
            (std::vector<float>{3, 1}));
  EXPECT_EQ(PathOf(MarkupAt<InkAnnotation>(list, 1)->GetAppearanceStream())->m_Params.lineWidth, 1.0f);
  dashed->SetLineWidth(4);
  // Setting a width replaces the dashed style by a solid one, and the appearance is rebuilt
  // without the dash.
  EXPECT_EQ(dashed->GetBorderStyle()->GetStyle(), Solid);
  EXPECT_TRUE(PathOf(dashed->GetAppearanceStream())->m_Params.dashPattern.empty());

  Repository& repo = *doc.GetRepository();
  InkAnnotation::InkList made{std::make_shared<InkAnnotation::Stroke>(
      InkAnnotation::Stroke{{100, 100}, {200, 150}})};
  InkAnnotation drawn(repo, made, L"me", 0xFF0000, 2, 0.5f);
  // The bounds reach 12 past the points on every side: 100 - 12 = 88, 200 + 12 = 212, 150 + 12 =
  // 162.
  EXPECT_EQ(Num(drawn.GetRect().Left()), "88");
  EXPECT_EQ(Num(drawn.GetRect().Bottom()), "88");
  EXPECT_EQ(Num(drawn.GetRect().Right()), "212");
  EXPECT_EQ(Num(drawn.GetRect().Top()), "162");
  EXPECT_EQ(drawn.GetSubj(), L"Pencil");
  // Form coordinates start at the rectangle's corner, so 88 is taken off each value: 100 becomes
  // 12, 200 becomes 112, 150 becomes 62.
  EXPECT_EQ(PathText(*PathOf(drawn.GetAppearanceStream())), "m 12 12 l 112 62");
  // Doubling the width doubles each point's distance from the left edge.
  drawn.SetChanged(false);
  // Setting the rectangle it already has must not mark the ink as changed.
  drawn.SetRect(drawn.GetRect());
  EXPECT_FALSE(drawn.IsChanged());
  drawn.SetRect(Math::Rectangle(88.0f, 162.0f, 336.0f, 88.0f));
  // The width goes from 124 to 248, so 88 + 2 * 12 = 112 and 88 + 2 * 112 = 312; the height is the
  // same, so y does not move.
  EXPECT_EQ(Points(*drawn.GetInkList()[0]), "112,100 312,150");
  // To and from a rectangle without width: moved, not scaled, nothing lost.
  drawn.SetRect(Math::Rectangle(10.0f, 162.0f, 10.0f, 88.0f));
  EXPECT_EQ(Points(*drawn.GetInkList()[0]), "10,100 10,150");
  drawn.SetRect(Math::Rectangle(20.0f, 162.0f, 60.0f, 88.0f));
  // A frame of width 0 gives no scale to work with, so the points shift by 20 - 10 and both x end
  // at 20, while y is untouched.
  EXPECT_EQ(Points(*drawn.GetInkList()[0]), "20,100 20,150");

  // A one-point stroke draws a dot.
  InkAnnotation::InkList dot{std::make_shared<InkAnnotation::Stroke>(InkAnnotation::Stroke{{10, 20}})};
  InkAnnotation click(repo, dot, L"", 0, 1, 1);
  // Assigns the stored rectangle directly, which bypasses SetRect and so leaves the point where it
  // is; the appearance then has to be built by hand. With its corner at 0,0 the form's coordinates
  // equal the point's.
  click.GetRect() = Math::Rectangle(0.0f, 40.0f, 40.0f, 0.0f);
  click.BuildAppearanceStream();
  // The lone move draws nothing, so a small rectangle is added, starting half the pen width of 1
  // before the point on both axes.
  EXPECT_EQ(PathText(*PathOf(click.GetAppearanceStream())), "m 10 20 re 9.5 19.5 0.5 0.5");
}

// Checks how the four text markup kinds read /QuadPoints and what look each gets, first from a
// file without appearances and then from objects made in code.
TEST(DrawnMarkup, TextMarkupLoadsAndDraws) {
  TempFolder folder;
  TestDocument doc;
  // The array is left open on purpose: one use adds four more numbers before closing it, the other
  // closes it at once. Its corners come as top left, top right, bottom left, bottom right.
  const std::string quad = "[0 10 100 10 0 0 100 0 ";
  ASSERT_TRUE(doc.Open(folder.Write(
      "markup.pdf", OnePage("[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R]",
                            {
                                "<< /Subtype /Highlight " + kRect + "/QuadPoints " + quad + "1 2 3 4] >>",   // 4
                                "<< /Subtype /Underline " + kRect + "/QuadPoints [1 2 3 4 5 6 7] >>",       // 5
                                "<< /Subtype /StrikeOut " + kRect + "/QuadPoints 9 0 R >>",                 // 6
                                "<< /Subtype /Squiggly " + kRect + "/QuadPoints [/a /b 1 2 3 4 5 6 7] >>",  // 7
                                "<< /Subtype /Highlight " + kRect + ">>",                                   // 8
                                quad + "]",                                                                 // 9
                            }))));
  AnnotationsManager& list = doc.Annots();
  // Lists the corners of each quad in the order bottom left, top left, top right, bottom right. It
  // dereferences the annotation unchecked, so it suits only elements that load.
  auto quads = [&](size_t i) {
    auto a = MarkupAt<TextMarkupAnnotation>(list, i);
    std::string out;
    for (const auto& q : a->GetQuadPoints())
      out += "[" + Points({q.BottomLeft(), q.TopLeft(), q.TopRight(), q.BottomRight()}) + "]";
    return out;
  };
  EXPECT_EQ(quads(0), "[0,0 0,10 100,10 100,0]");
  // A /QuadPoints that is present but one number short gives no quads at all, unlike a missing
  // key, which gives one quad of zeros at index 4.
  EXPECT_EQ(quads(1), "");
  EXPECT_EQ(quads(2), "[0,0 0,10 100,10 100,0]");
  // Names count as 0 and the ninth number is dropped. That gives top left 0,0, top right 1,2,
  // bottom left 3,4 and bottom right 5,6, which the lambda lists from the bottom left.
  EXPECT_EQ(quads(3), "[3,4 0,0 1,2 5,6]");
  EXPECT_EQ(quads(4), "[0,0 0,0 0,0 0,0]");
  const TextMarkupAnnotation::TextMarkupType kinds[] = {TextMarkupAnnotation::Highlight, TextMarkupAnnotation::Underline,
                                                        TextMarkupAnnotation::StrikeOut, TextMarkupAnnotation::Squiggly};
  // The order of kinds matches the first four elements; the fifth is a second highlight and is
  // left out.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(MarkupAt<TextMarkupAnnotation>(list, i)->GetKind(), kinds[i]);
  // None of them has /AP: each shows a look over its quads as read, with no
  // change to write and no appearance of the file's; one without quads, or
  // with only the quad at the origin it holds when the file gives none, has
  // nothing to show.
  struct Drawn {
    size_t index;
    const char* path;
  };
  // The highlight's ends bulge by 1, a tenth of the quad's height of 10, and the strike-out runs
  // at half the height, y 5. The strike-out also shows that quads behind a reference are drawn.
  const Drawn drawnCases[] = {
      {0, "m 0 0 c -1 0 -1 10 0 10 l 100 10 c 101 10 101 0 100 0 l 0 0 h"},
      {1, nullptr},
      {2, "m 0 5 l 100 5"},
      {4, nullptr},
  };
  for (const auto& d : drawnCases) {
    auto a = MarkupAt<TextMarkupAnnotation>(list, d.index);
    EXPECT_FALSE(a->IsChanged()) << d.index;
    // The look is reached through GetAppearanceStream() only; the annotation's own appearance
    // entry stays null, so nothing is passed off as coming from the file.
    EXPECT_EQ(a->GetAppearance().GetNormalAppearance(), nullptr) << d.index;
    const auto path = PathOf(a->GetAppearanceStream());
    if (!d.path) {
      // PathOf gives null for a missing stream and for an empty form alike, so this accepts
      // either.
      EXPECT_EQ(path, nullptr) << d.index;
      continue;
    }
    ASSERT_NE(path, nullptr) << d.index;
    EXPECT_EQ(PathText(*path), d.path) << d.index;
  }

  Repository& repo = *doc.GetRepository();
  const std::vector<Math::Tetragon> band{Math::Tetragon(Math::Point(0, 0), Math::Point(0, 10), Math::Point(100, 10),
                                                        Math::Point(100, 0))};
  struct Case {
    TextMarkupAnnotation::TextMarkupType kind;
    const char* path;
  };
  // Underline and squiggly share one expected path, a straight line along the bottom edge.
  const Case cases[] = {
      {TextMarkupAnnotation::Highlight, "m 0 0 c -1 0 -1 10 0 10 l 100 10 c 101 10 101 0 100 0 l 0 0 h"},
      {TextMarkupAnnotation::Underline, "m 0 0 l 100 0"},
      {TextMarkupAnnotation::Squiggly, "m 0 0 l 100 0"},
      {TextMarkupAnnotation::StrikeOut, "m 0 5 l 100 5"},
  };
  for (const auto& c : cases) {
    TextMarkupAnnotation m(c.kind, Math::Rectangle(1.0f, 11.0f, 99.0f, 1.0f), L"", L"", L"me", 0xFFFF00, false, band,
                           repo);
    // The rectangle grows by a tenth of the quad's height; the quads move
    // with its corner.
    EXPECT_EQ(Num(m.GetRect().Left()), "0");
    // Puts the corner at 0,0, so form coordinates equal those of the band and the highlight and
    // strike-out paths match the ones loaded above.
    m.GetRect() = Math::Rectangle(0.0f, 10.0f, 100.0f, 0.0f);
    m.UpdateAppearance();
    EXPECT_EQ(PathText(*PathOf(m.GetAppearanceStream())), c.path) << c.kind;
  }
  // Equal points give the point itself.
  EXPECT_EQ(Points({TextMarkupAnnotation::CalcHelperPoint(Math::Point(3, 4), Math::Point(3, 4), 1)}), "3,4");
}

// A rectangle is widened only when a quad lies wholly off it and the file brings no appearance of
// its own. The box of the form shows which rectangle the look was built on.
TEST(DrawnMarkup, AMarkupsRectangleGrowsToHoldTheQuadsItsLookDraws) {
  TempFolder folder;
  TestDocument doc;
  // One quad from 10,20 to 60,30, in the corner order of text markup.
  const std::string quads = "/QuadPoints [10 30 60 30 10 20 60 20] ";
  ASSERT_TRUE(doc.Open(folder.Write(
      "markup-rects.pdf",
      OnePage("[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R]",
              {
                  // A rectangle beside its quads, given top first.
                  "<< /Subtype /Highlight /Rect [200 120 300 100] " + quads + ">>",  // 4
                  // One that holds them is kept as it is.
                  "<< /Subtype /Highlight /Rect [0 0 100 100] " + quads + ">>",  // 5
                  // Quads beyond the rectangle but with an appearance of the
                  // file's: that appearance is drawn, on the file's rectangle.
                  "<< /Subtype /Underline /Rect [200 100 300 120] " + quads + "/AP << /N 9 0 R >> >>",  // 6
                  // The second quad lies off the rectangle.
                  "<< /Subtype /StrikeOut /Rect [0 0 100 100] /QuadPoints [10 30 60 30 10 20 60 20 "
                  "110 130 140 130 110 120 140 120] >>",  // 7
                  // One only reaching past an edge keeps the file's rectangle.
                  "<< /Subtype /Highlight /Rect [12 21 59 29] " + quads + ">>",  // 8
                  "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Length 0 >>\nstream\n\nendstream",  // 9
              }))));
  AnnotationsManager& list = doc.Annots();
  struct Case {
    size_t index;
    const char* rect;  // left bottom right top
    const char* bbox;
  };
  // Index 0 joins x 200 to 300 with 10 to 60 and y 100 to 120 with 20 to 30, giving 10 20 300 120
  // and a box of 290 x 100. Index 3 grows to its second quad's far corner, 140,130. Index 4's quad
  // passes the edges by 1 or 2 but still overlaps, so the box stays 47 x 8. Index 2 shows the file
  // form's own /BBox.
  const Case cases[] = {
      {0, "10 20 300 120", "0 0 290 100"},
      {1, "0 0 100 100", "0 0 100 100"},
      {2, "200 100 300 120", "0 0 100 20"},
      {3, "0 0 140 130", "0 0 140 130"},
      {4, "12 21 59 29", "0 0 47 8"},
  };
  for (const auto& c : cases) {
    auto a = MarkupAt<TextMarkupAnnotation>(list, c.index);
    ASSERT_NE(a, nullptr) << c.index;
    Math::Rectangle r = a->GetRect();
    // Orders the corners on a copy, so the comparison does not depend on which corner comes first
    // and the annotation itself stays as loaded.
    r.Normalize();
    EXPECT_EQ(Num(r.Left()) + " " + Num(r.Bottom()) + " " + Num(r.Right()) + " " + Num(r.Top()), c.rect) << c.index;
    EXPECT_EQ(BBox(a->GetAppearanceStream()), c.bbox) << c.index;
  }
  // The look lies over the quads inside the grown box, its rounded ends
  // reaching a tenth of the height past them.
  EXPECT_EQ(PathText(*PathOf(MarkupAt<TextMarkupAnnotation>(list, 0)->GetAppearanceStream())),
            "m 0 0 c -1 0 -1 10 0 10 l 50 10 c 51 10 51 0 50 0 l 0 0 h");
}

// Loads each kind, marks all as changed, saves, and then reads the written dictionaries directly
// instead of through the annotation classes, so an error made alike in reading and writing cannot
// hide itself. The inner block ends the document's life before the output is opened.
TEST(DrawnMarkup, RewriteKeepsKeysAndSubtypes) {
  TempFolder folder;
  const std::string input = folder.Write(
      "all.pdf",
      OnePage("[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 12 0 R]",
              {
                  "<< /Subtype /Polygon " + kRect + "/Vertices [0 0 10 0 5 5 0 0] /IC [1 0 0] /Foo 1 >>",  // 4
                  "<< /Subtype /Line " + kRect + "/L 11 0 R /LE [/OpenArrow /Butt] /LL 4 >>",             // 5
                  "<< /Subtype /Circle " + kRect + "/RD [5 6 1 2] >>",                                   // 6
                  "<< /Subtype /Redact " + kRect + "/QuadPoints [0 0 10 0 10 10 0 10] /IC [0 0 0 1] >>", // 7
                  "<< /Subtype /Ink " + kRect + "/InkList [[1 2 3 4]] /IC [1] >>",                       // 8
                  "<< /Subtype /Highlight " + kRect + "/QuadPoints [0 10 100 10 0 0 100 0] >>",           // 9
                  "<< /Subtype /Line " + kRect + "/IC [1 2] >>",                                         // 10
                  "[1 2 3 4]",                                                                           // 11
                  "<< /Subtype /StrikeOut " + kRect + ">>",                                              // 12
              }));
  const std::string output = folder.Path("out.pdf");
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Open(input));
    AnnotationsManager& list = doc.Annots();
    // Marks every markup as changed, so the save has to write each from its loaded state and not
    // merely carry it over.
    for (const auto& m : list.GetMarkups()) m->SetChanged(true);
    EXPECT_EQ(list.GetMarkups().size(), 8u);
    ASSERT_EQ(doc.SaveAs(output, false), 0);
  }
  RawFile raw(output);
  // Resolves the key and writes its elements as text: names by name, numbers through Num, anything
  // else as "?". A null dictionary, a missing key and a value that is no array all give "none".
  auto arrayText = [&](const PDFObjectDict* d, const char* key) {
    const auto* a = d ? d->FindDirectP<PDFObjectArray>(raw.File(), key) : nullptr;
    if (!a) return std::string("none");
    std::string out;
    for (size_t i = 0; i < a->Count(); ++i) {
      const PDFObject* v = a->Get(i);
      out += (i ? " " : "");
      if (v->GetType() == PDF_Obj_Name) out += static_cast<const PDFObjectName*>(v)->GetName();
      else if (PDFObjectNumber::Accepts(v->GetType())) out += Num(static_cast<const PDFObjectNumber*>(v)->GetReal());
      else out += "?";
    }
    return out;
  };
  std::map<std::string, const PDFObjectDict*> bySubtype;
  const auto* annots = raw.Annots();
  ASSERT_TRUE(annots);
  for (size_t i = 0; i < annots->Count(); ++i) {
    const auto* d = annots->Get(i)->GetDirect<PDFObjectDict>(raw.File());
    const std::string subtype = NameOf(d, "Subtype");
    // Keeps the first dictionary of each subtype, so "Line" means object 5 and not the later
    // object 10, which has only a bad /IC. Popups are passed over because they are not what is
    // compared here.
    if (subtype != "Popup" && !bySubtype.count(subtype)) bySubtype[subtype] = d;
  }
  EXPECT_EQ(arrayText(bySubtype["Polygon"], "Vertices"), "0 0 10 0 5 5 0 0");
  EXPECT_EQ(arrayText(bySubtype["Polygon"], "IC"), "1 0 0");
  EXPECT_TRUE(bySubtype["Polygon"]->Find("Foo"));
  // The input held /L as a reference; the values come back the same whichever way it is written,
  // as the lookup resolves references.
  EXPECT_EQ(arrayText(bySubtype["Line"], "L"), "1 2 3 4");
  EXPECT_EQ(arrayText(bySubtype["Line"], "LE"), "OpenArrow Butt");
  // The corners are written in the order established on loading, not as the input had them.
  EXPECT_EQ(arrayText(bySubtype["Circle"], "RD"), "1 2 5 6");
  EXPECT_EQ(arrayText(bySubtype["Redact"], "QuadPoints"), "0 0 10 0 10 10 0 10");
  // A CMYK interior colour is written as RGB.
  const std::string redactIc = arrayText(bySubtype["Redact"], "IC");
  // Two spaces mean three components; the values themselves are not compared, only printed on
  // failure.
  EXPECT_EQ(std::count(redactIc.begin(), redactIc.end(), ' '), 2) << redactIc;
  // The list has one element, the stroke, which is itself an array and so shows as a single "?".
  EXPECT_EQ(arrayText(bySubtype["Ink"], "InkList"), "?");
  // Keys the ink does not take stay as read.
  EXPECT_EQ(arrayText(bySubtype["Ink"], "IC"), "1");
  EXPECT_EQ(arrayText(bySubtype["Highlight"], "QuadPoints"), "0 10 100 10 0 0 100 0");
  // The input gave no /Subj, so this one was added by the annotation.
  EXPECT_EQ(StringOf(bySubtype["Highlight"], "Subj"), "Highlight");
  // A markup read without quads is written without them.
  ASSERT_TRUE(bySubtype["StrikeOut"]);
  // On loading, a missing key becomes one quad of zeros; that placeholder must not reach the file.
  // The assertion above matters because a null dictionary would give "none" as well.
  EXPECT_EQ(arrayText(bySubtype["StrikeOut"], "QuadPoints"), "none");
}

// Extreme but well-formed values: deep nesting, numbers of 1e30 and shapes without extent. The
// test checks the loaded values and the drawn paths, then scans the saved bytes for numbers that
// are not finite.
TEST(DrawnMarkup, DamagedStylesAndOpacities) {
  TempFolder folder;
  TestDocument doc;
  // Wraps the number 2 in the given number of arrays: nested(3) is [[[2]]].
  auto nested = [](int depth) {
    std::string out(size_t(depth), '[');
    return out + "2" + std::string(size_t(depth), ']');
  };
  const std::string deep = nested(50);
  const std::string huge = "1000000000000000000000000000000";
  ASSERT_TRUE(doc.Open(folder.Write(
      "damaged.pdf",
      OnePage("[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R]",
              {
                  "<< /Subtype /Square " + kRect + "/BS << /W 2 /S /D /D " + deep + " >> /CA " + huge + " >>",  // 4
                  "<< /Subtype /Ink " + kRect + "/InkList [[1 2 3 4]] /CA -" + huge + " /BS << /W " + huge +
                      " >> >>",                                                                                 // 5
                  "<< /Subtype /Polygon " + kRect + "/Vertices [1 1 1 5 1 9] /IC [1 0] >>",                      // 6
                  "<< /Subtype /Square " + kRect + "/BS << /S /D /D " + nested(500) + " >> >>",                  // 7
              }))));
  AnnotationsManager& list = doc.Annots();
  // Deeper than the file reader follows: the element stays as it was.
  EXPECT_EQ(list.GetElements()[3].role, AnnotationsManager::Role::Kept);
  auto square = MarkupAt<SquareAnnotation>(list, 0);
  ASSERT_TRUE(square);
  // Fifty levels are still followed and flattened to the one number; the 500 levels of the last
  // element are not.
  EXPECT_EQ(square->GetBorderStyle()->GetDashPattern(), (std::vector<float>{2}));
  square->RebuildAppearance();
  auto path = PathOf(square->GetAppearanceStream());
  // The opacity of 1e30 is limited to 1 at the top, and the ink's -1e30 below to 0.
  EXPECT_EQ(path->m_Params.alphaConstantStroking, 1.0f);
  EXPECT_EQ(path->m_Params.dashPattern, (std::vector<float>{2}));
  auto ink = MarkupAt<InkAnnotation>(list, 1);
  ASSERT_TRUE(ink);
  ink->BuildAppearanceStream();
  EXPECT_EQ(PathOf(ink->GetAppearanceStream())->m_Params.alphaConstantNonStroking, 0.0f);
  // A polygon whose x never changes: that coordinate normalises to 0.
  auto flat = MarkupAt<PolyLineAnnotation>(list, 2);
  ASSERT_TRUE(flat);
  EXPECT_FALSE(flat->GetInteriorColor());
  flat->RebuildAppearance();
  const std::string text = PathText(*PathOf(flat->GetAppearanceStream()));
  EXPECT_EQ(text.find("NONFINITE"), std::string::npos) << text;
  // In the 100 x 100 frame a margin of 1 leaves 98, so y 1, 5 and 9 map to 1, 1 + 49 = 50 and 99.
  EXPECT_EQ(text, "m 1 1 l 1 50 l 1 99");

  // Saved, every number written is finite.
  const std::string out = folder.Path("damaged-out.pdf");
  // Has every markup written from its loaded state, so the extreme values pass through the number
  // output.
  for (const auto& m : list.GetMarkups()) m->SetChanged(true);
  ASSERT_EQ(doc.SaveAs(out, false), 0);
  // Binary mode keeps the bytes as they are, without line-end translation.
  std::ifstream in(out, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // No token reads as a number that is not finite ("nan", "-inf"; the
  // name /Info is no such token).
  std::string token;
  // A token is checked only when a separator follows it; the added space makes sure the last one
  // is checked too.
  for (char c : bytes + " ") {
    // The cast is needed because a char may be negative for bytes above 127, and isspace and
    // tolower are undefined for such values. Brackets separate as well, so "[nan" is split into a
    // bracket and a token.
    if (std::isspace(static_cast<unsigned char>(c)) || c == '[' || c == ']') {
      std::string low;
      for (char t : token) low += char(std::tolower(static_cast<unsigned char>(t)));
      // Removes one sign, so "-inf" is tested as "inf".
      if (!low.empty() && (low[0] == '-' || low[0] == '+')) low.erase(0, 1);
      // rfind with position 0 asks whether the token starts with the word. "/Info" starts with a
      // slash and passes.
      EXPECT_FALSE(low.rfind("nan", 0) == 0 || low.rfind("inf", 0) == 0) << token;
      token.clear();
    } else {
      token += c;
    }
  }
}
