// Vector paths and clipping paths: operators, bounds, transforming, cloning
// and the clip writers.
#include <gtest/gtest.h>

#include <limits>

#include "content/Clipping.h"
#include "content/VectorImage.h"
#include "content/tests/ContentTestSupport.h"

namespace Core {
namespace {

using testing::ContentFixture;

// These tests build paths and clips in memory, save them to a buffer and compare the exact PDF
// operators, so a change in number formatting or operator order shows up as a text mismatch.
// PathText writes a single path element, while ClipText writes a clip object with the fixture's
// page and file. The path tests go from single elements to whole images, checking their bounds,
// transforms and copies. The clipping tests then wrap such images in clip objects, put those in
// lists that share them by use count, and check what is written when one list replaces another.
std::string PathText(const CPath_Element& e) {
  CMemory_Output_Buffer out;
  e.Save(out);
  return out.String();
}

TEST(PathElements, WriteTheirOperators) {
  // The table holds raw pointers that nothing else owns, so the loop deletes each one after its
  // checks. EXPECT rather than ASSERT keeps the loop going to the remaining deletes after a
  // mismatch.
  struct Case {
    CPath_Element* element;
    const char* expected;
  } cases[] = {
      {new CPE_Move(10, 20.5f), "10 20.5 m\n"},
      {new CPE_Line(-0.25f, 3), "-.25 3 l\n"},
      {new CPE_Rect(0, 0, 100, 50), "0 0 100 50 re\n"},
      {new CPE_C_Curve(1, 2, 3, 4, 5, 6), "1 2 3 4 5 6 c\n"},
      {new CPE_V_Curve(1, 2, 3, 4), "1 2 3 4 v\n"},
      {new CPE_Y_Curve(1, 2, 3, 4), "1 2 3 4 y\n"},
      {new CPE_Closer(), "h\n"},
      {new CPE_Move(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()), "0 0 m\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathText(*c.element), c.expected);
    std::unique_ptr<CPath_Element> copy(c.element->Clone());
    // The kind is tested first because the cast to CPE_Move is valid for that kind alone. A copy
    // holding NaN compares unequal to its source, so the expected result is turned round for that
    // row.
    const bool nan = c.element->m_Kind == kPathMove && std::isnan(static_cast<CPE_Move*>(c.element)->v[0]);
    EXPECT_EQ(*copy == c.element, !nan) << c.expected;  // a NaN never equals
    delete c.element;
  }
  // The position in the table is the paint mode number, so modes 0 and 9 both end the path without
  // painting.
  const char* modes[] = {"n\n", "S\n", "s\n", "f\n", "f*\n", "B\n", "B*\n", "b\n", "b*\n", "n\n"};
  for (int m = 0; m <= 9; ++m) EXPECT_STREQ(PaintOperator(m), modes[m]);
}

TEST(VectorImage, SaveWritesCmUnlessWithinOneMillionth) {
  ContentFixture fx;
  // Braces are needed here: with parentheses the line would declare a function instead of a
  // variable.
  VectorImage empty{GraphicsParams()};
  EXPECT_EQ(fx.WriteOne(empty), "n\n");

  GraphicsParams p;
  // An offset of 0.005 is above the tolerance, so the matrix is written and q and Q keep it from
  // reaching later content. The 1e-7 offset further down counts as identity, and then both the cm
  // and the q/Q pair are left out.
  p.ctm = Math::Matrix(1, 0, 0, 1, 0.005f, 0);
  VectorImage off(p);
  off.AddMoveElement(0, 0);
  off.AddLineElement(10, 0);
  off.m_PaintMode = PaintMode_Stroke;
  EXPECT_EQ(fx.WriteOne(off), "q\n1 0 0 1 .005 0 cm\n0 0 m\n10 0 l\nS\nQ\n");

  GraphicsParams near;
  near.ctm = Math::Matrix(1, 0, 0, 1, 1e-7f, 0);
  VectorImage same(near);
  same.AddRectElement(0, 0, 1, 1);
  same.m_PaintMode = PaintMode_Fill;
  EXPECT_EQ(fx.WriteOne(same), "0 0 1 1 re\nf\n");
}

// A stroke spreads half the line width to either side, so width 2 turns the box 0..10 into -1..11.
// Filling the same path gives 0..10 again.
TEST(VectorImage, GetRectWidensStrokesByHalfTheWidth) {
  GraphicsParams p;
  p.lineWidth = 2;
  VectorImage v(p);
  v.AddMoveElement(0, 0);
  v.AddLineElement(10, 10);
  v.m_PaintMode = PaintMode_Stroke;
  Math::Rectangle r = v.GetRect();
  EXPECT_FLOAT_EQ(r.Left(), -1);
  EXPECT_FLOAT_EQ(r.Bottom(), -1);
  EXPECT_FLOAT_EQ(r.Right(), 11);
  EXPECT_FLOAT_EQ(r.Top(), 11);
  v.m_PaintMode = PaintMode_Fill;
  r = v.GetRect();
  EXPECT_FLOAT_EQ(r.Left(), 0);
  EXPECT_FLOAT_EQ(r.Top(), 10);
  // Bound goes through the ctm.
  v.m_Params.ctm = Math::Matrix(2, 0, 0, 2, 5, 5);
  // The mode is still fill here, so no stroke margin enters: 0 * 2 + 5 = 5 and 10 * 2 + 5 = 25.
  r = v.Bound();
  EXPECT_FLOAT_EQ(r.Left(), 5);
  EXPECT_FLOAT_EQ(r.Right(), 25);
  VectorImage none{GraphicsParams()};
  EXPECT_TRUE(none.GetRect().IsEmpty());
}

TEST(VectorImage, Ellipse) {
  VectorImage v{GraphicsParams()};
  v.Ellipse(0, 0, 20, 10);
  const CoreList<CPath_Element*>& e = v.m_Path->GetElements();
  // ASSERT stops the test on a wrong count, since the lines below index up to element 5 and cast
  // by position.
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(PathText(*e[0]), "20 5 m\n");
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(e[size_t(i)]->m_Kind, kPathCCurve);
  EXPECT_EQ(e[5]->m_Kind, kPathCloser);
  const auto* first = static_cast<const CPE_C_Curve*>(e[1]);
  EXPECT_FLOAT_EQ(first->v[0], 20);
  // The curve starts at the middle of the right side, (20, 5). With a vertical radius of 5 its
  // first control point lies 5 * 0.5522848 higher, at about 7.76.
  EXPECT_FLOAT_EQ(first->v[1], 5 + 5 * 0.5522848f);
  const auto* last = static_cast<const CPE_C_Curve*>(e[4]);
  // The last curve has to end on the point of the opening move, so that the closer adds no visible
  // edge.
  EXPECT_FLOAT_EQ(last->v[4], 20);
  EXPECT_FLOAT_EQ(last->v[5], 5);
}

TEST(VectorImage, TransformMapsRectangleCornersAndKeepsClosing) {
  VectorImage v{GraphicsParams()};
  v.AddRectElement(0, 0, 10, 5);
  // A re operator can only describe an upright box, so the transformed rectangle comes back as a
  // move, three lines and a closer. The corner (10, 5) becomes (20, 10).
  v.Transform(Math::Matrix(2, 0, 0, 2, 0, 0));
  CMemory_Output_Buffer out;
  v.m_Path->Save(out);
  EXPECT_EQ(out.String(), "0 0 m\n20 0 l\n20 10 l\n0 10 l\nh\n");

  // A quarter turn: the corners turn with it, not an axis box of two points.
  VectorImage r{GraphicsParams()};
  r.AddRectElement(0, 0, 10, 5);
  // This matrix maps (x, y) to (-y, x), so the corner (10, 5) lands on (-5, 10).
  r.Transform(Math::Matrix(0, 1, -1, 0, 0, 0));
  CMemory_Output_Buffer rout;
  r.m_Path->Save(rout);
  EXPECT_EQ(rout.String(), "0 0 m\n0 10 l\n-5 10 l\n-5 0 l\nh\n");

  // A nested closed subpath ends with a closer; the outer one stays closed.
  VectorImage n{GraphicsParams()};
  auto* inner = new CPE_Subpath();
  inner->Add_Element(new CPE_Move(1, 1));
  inner->Add_Element(new CPE_Line(2, 1));
  inner->Close();
  // AddElement takes over the raw pointer when it accepts the element, so inner is not deleted
  // here.
  n.AddElement(inner);
  n.m_Path->Close();
  n.Transform(Math::Matrix(1, 0, 0, 1, 1, 0));
  CMemory_Output_Buffer nout;
  n.m_Path->Save(nout);
  EXPECT_EQ(nout.String(), "2 1 m\n3 1 l\nh\nh\n");
  EXPECT_TRUE(n.m_Path->IsClosed());
}

TEST(VectorImage, CloneIsDeepAndClosedPathsRefuseElements) {
  VectorImage v{GraphicsParams()};
  v.AddMoveElement(1, 2);
  v.m_PaintMode = PaintMode_FillStroke;
  v.m_IsClip = true;
  auto copy = v.Clone();
  EXPECT_TRUE(*copy == v);
  // Scaling the copy by 3 must leave the original's move at 1 2. If the two shared their elements,
  // the text checked below would change as well.
  copy->Transform(Math::Matrix(3, 0, 0, 3, 0, 0));
  EXPECT_FALSE(*copy == v);
  EXPECT_EQ(PathText(*v.m_Path), "1 2 m\n");

  v.m_Path->Close();
  // A stack variable will do because a closed path refuses the element and ownership stays with
  // the caller.
  CPE_Line line(0, 0);
  EXPECT_FALSE(v.AddElement(&line));  // refused: the caller keeps it
  v.AddLineElement(5, 5);
  // Still one element: the refused line was not added, and closing is not stored as an element of
  // its own.
  EXPECT_EQ(v.m_Path->GetElements().size(), 1u);
  EXPECT_EQ(v.m_Path->GetFirstMoveToPoint(), Math::Point(1, 2));
}

// Makes a clip of a 100 by 50 box under the given matrix. Its use count starts at 0 and goes up
// only when a CClipping list takes the object.
std::shared_ptr<CVector_Clip_Object> Clip(const Math::Matrix& m, bool evenOdd = false) {
  GraphicsParams p;
  p.ctm = m;
  auto v = std::make_shared<VectorImage>(p);
  v->AddRectElement(0, 0, 100, 50);
  v->m_EvenOddClip = evenOdd;
  return std::make_shared<CVector_Clip_Object>(v);
}

std::string ClipText(const CClip_Object& c, ContentFixture& fx) {
  CMemory_Output_Buffer out;
  c.Save(out, fx.page, fx.f.File());
  return out.String();
}

TEST(Clipping, VectorClipWrites) {
  ContentFixture fx;
  EXPECT_EQ(ClipText(*Clip(Math::Matrix()), fx), "0 0 100 50 re\nW n\n");
  EXPECT_EQ(ClipText(*Clip(Math::Matrix(), true), fx), "0 0 100 50 re\nW* n\n");
  // The clip has to outlast its own matrix, and a Q would drop both, so the matrix is undone by
  // writing its inverse. For scale 2 and offset 10 that is scale .5 and offset -10 * .5 = -5.
  EXPECT_EQ(ClipText(*Clip(Math::Matrix(2, 0, 0, 2, 10, 10)), fx),
            "2 0 0 2 10 10 cm\n0 0 100 50 re\nW n\n.5 0 0 .5 -5 -5 cm\n");
  // Singular: the points are written mapped, with no cm at all.
  EXPECT_EQ(ClipText(*Clip(Math::Matrix(1, 0, 0, 0, 0, 7)), fx), "0 7 m\n100 7 l\n100 7 l\n0 7 l\nh\nW n\n");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN matrix cannot be inverted, so no cm may appear, and no number may be printed as nan. The
  // rest of the text is left open.
  const std::string bad = ClipText(*Clip(Math::Matrix(nan, 0, 0, 1, 0, 0)), fx);
  EXPECT_EQ(bad.find("nan"), std::string::npos) << bad;
  EXPECT_EQ(bad.find("cm"), std::string::npos) << bad;
}

TEST(Clipping, ListsShareObjectsAndWriteDifferences) {
  auto a = Clip(Math::Matrix()), b = Clip(Math::Matrix(1, 0, 0, 1, 5, 5)), c = Clip(Math::Matrix(), true);
  CClipping empty;
  EXPECT_TRUE(empty.GetBound().IsEmpty());
  EXPECT_TRUE(empty.Get_Prev_Params() == nullptr);

  CClipping two({a, b});
  EXPECT_EQ(a->m_UseCount, 1);
  // The bound is the overlap of the clips: 0..100 by 0..50 with 5..105 by 5..55 gives 5..100 by
  // 5..50.
  const Math::Rectangle r = two.GetBound();
  EXPECT_FLOAT_EQ(r.Left(), 5);
  EXPECT_FLOAT_EQ(r.Bottom(), 5);
  EXPECT_FLOAT_EQ(r.Right(), 100);
  EXPECT_FLOAT_EQ(r.Top(), 50);
  {
    // Cloning copies the list but shares the clip objects, which raises each use count by one.
    // Adding c to the clone therefore leaves the first list as it was.
    std::unique_ptr<CClipping> clone(two.Clone());
    EXPECT_EQ(a->m_UseCount, 2);
    EXPECT_EQ(b->m_UseCount, 2);
    EXPECT_TRUE(two.IsEqual(clone.get()));
    clone->Add_Clip(c);
    EXPECT_FALSE(two.IsEqual(clone.get()));
    EXPECT_EQ(two.Get_Prev_Params(), &a->GetImage()->m_Params);

    ContentFixture fx;
    CClipping one({a});
    CMemory_Output_Buffer out;
    CClipping three({a, b, c});
    // Both lists begin with a, so only b and c are written, after a single q that lets the added
    // clips be dropped later.
    three.Save_Differences(&one, out, fx.page, fx.f.File());
    EXPECT_EQ(out.String(), "q\n1 0 0 1 5 5 cm\n0 0 100 50 re\nW n\n1 0 0 1 -5 -5 cm\n0 0 100 50 re\nW* n\n");
    CMemory_Output_Buffer same, fresh, other;
    three.Save_Differences(&three, same, fx.page, fx.f.File());
    EXPECT_EQ(same.String(), "");
    one.Save_Differences(nullptr, fresh, fx.page, fx.f.File());
    EXPECT_EQ(fresh.String(), "q\n0 0 100 50 re\nW n\n");
    // A PDF clip can only shrink, so going back to a shorter list takes a Q. The target list is
    // then written again from its start, including the a that both lists hold.
    one.Save_Differences(&three, other, fx.page, fx.f.File());
    EXPECT_EQ(other.String(), "Q\nq\n0 0 100 50 re\nW n\n");
  }
  // The lists of the inner block are gone and have given back their counts: a is held by the first
  // list alone, c by none.
  EXPECT_EQ(a->m_UseCount, 1);
  EXPECT_EQ(c->m_UseCount, 0);
  EXPECT_FALSE(two.IsEqual(nullptr));
}

}  // namespace
}  // namespace Core
