// The document model's plane geometry: the listed edge cases as tables, and
// products, inverses and mapped points against cairo's matrices.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "util/Geometry.h"

using namespace Math;

namespace {

std::vector<float> Elements(const Matrix& m) {
  // GetElements fills six floats through the pointer, so the vector must have its size before the
  // call.
  std::vector<float> v(6);
  m.GetElements(v.data());
  return v;
}

// Left, top, right, bottom is the order of the expected lists below; comparing the vectors allows
// no tolerance.
std::vector<float> Sides(const Rectangle& r) { return {r.Left(), r.Top(), r.Right(), r.Bottom()}; }

cairo_matrix_t ToCairo(const Matrix& m) {
  cairo_matrix_t c;
  // cairo takes xx, yx, xy, yy, x0, y0, so A to F go in unchanged and B pairs with yx, not xy.
  // ExpectNear depends on the same pairing.
  cairo_matrix_init(&c, m.A(), m.B(), m.C(), m.D(), m.E(), m.F());
  return c;
}

// Relative to the value, or to the size of the numbers it was computed from
// (a translation of 5 made from terms of 500 carries their float rounding).
::testing::AssertionResult Near(double ours, double ref, double scale = 1.0) {
  // The floor of scale keeps the tolerance from vanishing near zero: against a reference of 0 it
  // is 1e-5 at scale 1 and 0.005 at scale 500. A NaN on either side fails the comparison and so is
  // reported.
  if (std::fabs(ours - ref) <= 1e-5 * std::fmax(scale, std::fabs(ref))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << ours << " vs cairo's " << ref;
}

// Element by element, relative to the largest element.
void ExpectNear(const Matrix& m, const cairo_matrix_t& c) {
  const double scale = std::fmax(1.0, std::fmax(std::fmax(std::fabs(c.xx), std::fabs(c.yx)),
                                                std::fmax(std::fmax(std::fabs(c.xy), std::fabs(c.yy)),
                                                          std::fmax(std::fabs(c.x0), std::fabs(c.y0)))));
  EXPECT_TRUE(Near(m.A(), c.xx, scale));
  EXPECT_TRUE(Near(m.B(), c.yx, scale));
  EXPECT_TRUE(Near(m.C(), c.xy, scale));
  EXPECT_TRUE(Near(m.D(), c.yy, scale));
  EXPECT_TRUE(Near(m.E(), c.x0, scale));
  EXPECT_TRUE(Near(m.F(), c.y0, scale));
}

std::vector<Matrix> SampleMatrices() {
  // The fixed seed repeats the same sequence at each run, so a failure can be reproduced.
  std::mt19937 rng(22);
  std::uniform_real_distribution<float> lin(-3.0f, 3.0f), move(-500.0f, 500.0f);
  // The identity, a doubling with a move and a quarter turn come first; random matrices then fill
  // the list up to 40.
  std::vector<Matrix> v = {Matrix(), Matrix(2, 0, 0, 2, 10, -4), Matrix(0, 1, -1, 0, 5, 7)};
  while (v.size() < 40) {
    Matrix m(lin(rng), lin(rng), lin(rng), lin(rng), move(rng), move(rng));
    // Nearly singular matrices are passed over, because an inverse divides by the determinant and
    // a small one would magnify the float rounding beyond the tolerance.
    if (std::fabs(m.A() * m.D() - m.B() * m.C()) > 0.1f) v.push_back(m);
  }
  return v;
}

TEST(GeometryFunctions, RoundFloorCeilAndTolerantComparisons) {
  struct RoundCase {
    float value;
    int decimals;
    float expected;
  };
  // Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. With -2 decimals 7
  // stays 7, where rounding to hundreds would give 0.
  for (const RoundCase& c : std::vector<RoundCase>{
           {2.5f, 0, 3.0f}, {-2.5f, 0, -3.0f}, {1.25f, 1, 1.3f}, {-1.25f, 1, -1.3f}, {7.0f, -2, 7.0f}, {0.4f, 0, 0.0f}})
    EXPECT_FLOAT_EQ(Round(c.value, c.decimals), c.expected) << c.value << " to " << c.decimals;

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const int max = std::numeric_limits<int>::max(), min = std::numeric_limits<int>::min();
  struct IntCase {
    float value;
    int floor, ceil;
  };
  // NaN gives 0, and values beyond the range of int are held to its ends; a plain cast of any of
  // these would be undefined behaviour.
  for (const IntCase& c : std::vector<IntCase>{{1.5f, 1, 2},
                                               {-1.5f, -2, -1},
                                               {3.0f, 3, 3},
                                               {nan, 0, 0},
                                               {inf, max, max},
                                               {-inf, min, min},
                                               {1e20f, max, max},
                                               {-1e20f, min, min}}) {
    EXPECT_EQ(Floor(c.value), c.floor) << c.value;
    EXPECT_EQ(Ceil(c.value), c.ceil) << c.value;
  }

  // A gap must be narrower than the tolerance to count as equal and wider to count as less or
  // greater, so 1.0 against 1.01 with 0.01 is neither equal nor less.
  EXPECT_TRUE(Equal(1.0f, 1.005f, 0.01f));
  EXPECT_FALSE(Equal(1.0f, 1.01f, 0.01f));  // both bounds strict
  EXPECT_TRUE(Less(1.0f, 1.02f, 0.01f));
  EXPECT_FALSE(Less(1.0f, 1.01f, 0.01f));
  EXPECT_TRUE(Great(1.02f, 1.0f, 0.01f));
  EXPECT_FALSE(Great(1.005f, 1.0f, 0.01f));
}

TEST(GeometryFunctions, SinCosIsExactAtQuarterTurns) {
  struct Case {
    float angle, sine, cosine;
  };
  // Angles are in degrees and the results are compared exactly. Those outside one turn are brought
  // back into it: 450 answers as 90, and -720 as 0.
  for (const Case& c : std::vector<Case>{{0, 0, 1},
                                         {90, 1, 0},
                                         {180, 0, -1},
                                         {270, -1, 0},
                                         {-90, -1, 0},
                                         {450, 1, 0},
                                         {360, 0, 1},
                                         {-720, 0, 1}}) {
    // 7 is neither a sine nor a cosine, so an output left unwritten would show.
    float s = 7, co = 7;
    SinCos(c.angle, s, co);
    EXPECT_EQ(s, c.sine) << c.angle;
    EXPECT_EQ(co, c.cosine) << c.angle;
  }
  float s, c;
  SinCos(30, s, c);
  EXPECT_NEAR(s, 0.5f, 1e-6);
  // In float, 360 - 1e-10 rounds to 360 itself, so an angle brought into one turn can land on its
  // upper end.
  SinCos(-1e-10f, s, c);  // just below a whole turn is a whole turn
  EXPECT_EQ(c, 1.0f);
}

// The inline lesser and greater give what the C library's fmin and fmax
// give, to the bit, zeros of both signs and NaNs among the values.
TEST(GeometryFunctions, LesserAndGreaterAnswerAsTheCLibrary) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.5f, 1e-42f, -1e-42f, 3.4e38f, inf, -inf, nan, -nan};
  // Comparing the bits tells 0 from -0, which are equal as floats.
  auto bits = [](float v) {
    uint32_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  for (const float x : values) {
    for (const float y : values) {
      SCOPED_TRACE(testing::Message() << x << " (" << bits(x) << "), " << y << " (" << bits(y) << ")");
      // Read through volatiles, so that the library is called, not folded.
      volatile float vx = x, vy = y;
      const float least = std::fmin(vx, vy), most = std::fmax(vx, vy);
      // fmin gives NaN when both values are NaN; the sign and payload of that NaN are left open,
      // so the bits are not compared.
      if (std::isnan(least)) {
        EXPECT_TRUE(std::isnan(LesserOf(x, y)));
      } else {
        EXPECT_EQ(bits(LesserOf(x, y)), bits(least));
      }
      if (std::isnan(most)) {
        EXPECT_TRUE(std::isnan(GreaterOf(x, y)));
      } else {
        EXPECT_EQ(bits(GreaterOf(x, y)), bits(most));
      }
    }
  }
}

TEST(GeometryMatrix, CompositionEdgeCases) {
  Matrix r;
  r.Rotate(90, false);
  // With sine 1 and cosine 0, the point (1, 0) goes to (0, 1).
  EXPECT_EQ(Elements(r), (std::vector<float>{0, 1, -1, 0, 0, 0}));

  Matrix about;
  about.Rotate(90, Rectangle(0, 0, 100, 50), false);
  // About a rectangle the turn runs the other way, and the translation brings the turned box back
  // to its old corner: x becomes y and y becomes 100 - x, so (100, 50) goes to (50, 0).
  EXPECT_EQ(Elements(about), (std::vector<float>{0, -1, 1, 0, 0, 100}));
  Rectangle box(0, 0, 100, 50);
  about.Apply(box);
  EXPECT_EQ(Sides(box), (std::vector<float>{0, 0, 50, 100}));

  // Prepended, the move acts before the doubling: (1 + 10) * 2 = 22. Appended, it acts after: 1 *
  // 2 + 10 = 12.
  for (bool prepend : {true, false}) {
    Matrix m(2, 0, 0, 2, 0, 0);
    m.Translate(10, 0, prepend);
    Point p(1, 1);
    m.Apply(p);
    EXPECT_EQ(p, Point(prepend ? 22 : 12, 2)) << prepend;
  }

  Matrix scale;
  // Scale takes percentages: 50 halves x and 200 doubles y.
  scale.Scale(50, 200, false);
  Point p(4, 4);
  scale.Apply(p);
  EXPECT_EQ(p, Point(2, 8));

  // Equality and IsIdentity forgive a difference of 0.005 or 0.009 but not 0.02.
  // IsScaleAndRotateEqual and HasScaleOrRotate are stricter, noticing 0.005 and 0.001, and both
  // leave the translation out of account.
  EXPECT_TRUE(Matrix(1.005f, 0, 0, 1, 0, 0) == Matrix());
  EXPECT_TRUE(Matrix(1, 0, 0, 1, 0.009f, 0).IsIdentity());
  EXPECT_FALSE(Matrix(1.02f, 0, 0, 1, 0, 0).IsIdentity());
  EXPECT_FALSE(Matrix(1.005f, 0, 0, 1, 0, 0).IsScaleAndRotateEqual(Matrix()));
  EXPECT_TRUE(Matrix(1, 0, 0, 1, 5, 6).IsScaleAndRotateEqual(Matrix()));
  EXPECT_FALSE(Matrix(1, 0, 0, 1, 5, 6).HasScaleOrRotate());
  EXPECT_TRUE(Matrix(1, 0.001f, 0, 1, 0, 0).HasScaleOrRotate());

  EXPECT_TRUE(NLTransform(1, 0, 0, 1) != NLTransform(2, 0, 0, 1));
  EXPECT_FALSE(NLTransform(1, 0, 0, 1) != NLTransform(1.00005f, 0, 0, 1));
  // The transform has four linear elements and no translation, so the matrix made from it ends in
  // two zeros.
  EXPECT_EQ(Elements(Matrix(NLTransform(1, 2, 3, 4))), (std::vector<float>{1, 2, 3, 4, 0, 0}));
}

TEST(GeometryMatrix, QuarterTurnsAreExact) {
  for (float angle : {90.0f, 180.0f, 270.0f, -90.0f, 360.0f, 450.0f}) {
    Matrix m(1, 0, 0, 1, 3, 4);
    // A turn and its opposite about one point must cancel without any rounding left. That can hold
    // exactly because quarter turns have sines and cosines of 0, 1 or -1 and the coordinates are
    // whole numbers.
    m.Rotate(angle, Point(10, 20), true);
    m.Rotate(-angle, Point(10, 20), true);
    EXPECT_EQ(Elements(m), (std::vector<float>{1, 0, 0, 1, 3, 4})) << angle;
    Rectangle box(0, 10, 20, 0);
    Matrix about;
    about.Rotate(angle, box, false);
    // The box has whole sides and a whole centre at (10, 5), so each element, the translation
    // included, must equal its own rounding.
    for (float v : Elements(about)) EXPECT_EQ(v, std::round(v)) << angle;
  }
}

TEST(GeometryMatrix, ProductsInversesAndPointsAgreeWithCairo) {
  const std::vector<Matrix> matrices = SampleMatrices();
  for (std::size_t i = 0; i + 1 < matrices.size(); ++i) {
    const Matrix& m1 = matrices[i];
    const Matrix& m2 = matrices[i + 1];
    cairo_matrix_t c1 = ToCairo(m1), c2 = ToCairo(m2), product;
    cairo_matrix_multiply(&product, &c1, &c2);  // c1 first, then c2
    // The left operand acts first, in the same order as cairo_matrix_multiply.
    ExpectNear(m1 * m2, product);
    Matrix in_place = m1;
    // The result shares its storage with the first operand, so Multiply must not overwrite an
    // element it still has to read.
    Matrix::Multiply(in_place, m2, in_place);
    ExpectNear(in_place, product);

    // cairo inverts in place, so it works on a copy; c1 is needed again for the points below.
    cairo_matrix_t inverse = c1;
    ASSERT_EQ(cairo_matrix_invert(&inverse), CAIRO_STATUS_SUCCESS);
    ExpectNear(m1.GetInverse(), inverse);

    for (Point p : {Point(0, 0), Point(1, 0), Point(-37.5f, 112.25f)}) {
      // Apply changes p in place, so cairo's starting coordinates are taken before it runs.
      double x = p.x, y = p.y;
      cairo_matrix_transform_point(&c1, &x, &y);
      m1.Apply(p);
      EXPECT_TRUE(Near(p.x, x));
      EXPECT_TRUE(Near(p.y, y));
    }
  }
}

TEST(GeometryMatrix, ElementaryStepsAgreeWithCairo) {
  const float kPi = 3.14159265f;
  for (const Matrix& m : SampleMatrices()) {
    for (float angle : {12.5f, -33.0f, 200.0f}) {
      // Prepending a step is cairo's own order.
      Matrix ours = m;
      ours.Rotate(angle, true);
      cairo_matrix_t c = ToCairo(m);
      // cairo wants radians where Rotate takes degrees.
      cairo_matrix_rotate(&c, angle * kPi / 180);
      ExpectNear(ours, c);

      ours = m;
      // Percentages here against plain factors in cairo: 50 and 250 are 0.5 and 2.5.
      ours.Scale(50, 250, true);
      c = ToCairo(m);
      cairo_matrix_scale(&c, 0.5, 2.5);
      ExpectNear(ours, c);

      ours = m;
      ours.Translate(7, -3, true);
      c = ToCairo(m);
      cairo_matrix_translate(&c, 7, -3);
      ExpectNear(ours, c);

      // About a rectangle, rebuilt from its definition: the negative angle
      // about the centre, moved back to the lower-left corner (y-up).
      const Rectangle r(10, 90, 70, 30);
      cairo_matrix_t q;
      // cairo puts each added step before the earlier ones, so a point meets these in reverse: the
      // centre (40, 60) goes to the origin, the turn is made, and the centre goes back.
      cairo_matrix_init_translate(&q, 40, 60);
      cairo_matrix_rotate(&q, -angle * kPi / 180);
      cairo_matrix_translate(&q, -40, -60);
      // Two opposite corners are turned, the upper-left and the lower-right, and their smallest x
      // and y are taken as the turned box's lower-left corner.
      double lx = 10, ty = 90, rx = 70, by = 30;
      cairo_matrix_transform_point(&q, &lx, &ty);
      cairo_matrix_transform_point(&q, &rx, &by);
      // Adding to x0 and y0 directly moves the result after the turn, so that corner lands on (10,
      // 30) again.
      q.x0 += 10 - std::fmin(lx, rx);
      q.y0 += 30 - std::fmin(ty, by);
      for (bool prepend : {true, false}) {
        ours = m;
        ours.Rotate(angle, r, prepend);
        cairo_matrix_t base = ToCairo(m), expected;
        // The first operand acts first, so a prepended q stands before the base and an appended
        // one after it.
        if (prepend)
          cairo_matrix_multiply(&expected, &q, &base);
        else
          cairo_matrix_multiply(&expected, &base, &q);
        ExpectNear(ours, expected);
      }
    }
  }
}

TEST(GeometryMatrix, ASingularMatrixInvertsToNonFiniteValues) {
  // The determinant is 1 * 4 - 2 * 2 = 0, so the division leaves infinities or NaNs, which a
  // caller has to test for.
  Matrix singular(1, 2, 2, 4, 5, 6);
  const Matrix inverse = singular.GetInverse();
  bool non_finite = false;
  for (float v : Elements(inverse)) non_finite |= !std::isfinite(v);
  EXPECT_TRUE(non_finite);
  ~singular;  // in place, no crash
  EXPECT_FALSE(std::isfinite(singular.A()));
}

TEST(GeometryMatrix, ApplyToSizesRectanglesAndTetragons) {
  Matrix rot;
  rot.Rotate(90, false);
  // As a vector (3, 5) would turn into (-5, 3); a size comes out without the sign, as 5 by 3.
  Size s(3, 5);
  rot.Apply(s);
  EXPECT_EQ(s, Size(5, 3));

  // A 45-degree turn maps two corners only.
  Matrix turn;
  turn.Rotate(45, false);
  Rectangle r(0, 10, 10, 0);
  Point lt(0, 10), rb(10, 0);
  turn.Apply(lt);
  turn.Apply(rb);
  turn.Apply(r);
  // The two corners go to about (-7.07, 7.07) and (7.07, 7.07), so the mapped rectangle is about
  // 14.14 wide and nearly flat. The smaller and larger coordinates are sorted back into sides.
  EXPECT_FLOAT_EQ(r.Left(), std::fmin(lt.x, rb.x));
  EXPECT_FLOAT_EQ(r.Right(), std::fmax(lt.x, rb.x));
  EXPECT_FLOAT_EQ(r.Top(), std::fmax(lt.y, rb.y));
  EXPECT_FLOAT_EQ(r.Bottom(), std::fmin(lt.y, rb.y));
  EXPECT_LT(r.Width(), Tetragon(Rectangle(0, 10, 10, 0)).Bound().Width() * 1.5f);

  Tetragon t(Rectangle(0, 10, 10, 0));
  Matrix(1, 0, 0, 1, 5, 5).Apply(t);
  EXPECT_EQ(t.BottomLeft(), Point(5, 5));
  EXPECT_EQ(t.TopRight(), Point(15, 15));

  // (A, B) is (0, 2), of length 2 and pointing at 90 degrees; (C, D) is (-3, 0), of length 3. The
  // determinant is 6, so nothing is mirrored, while the matrix with D = -1 has a negative one.
  const MatrixDecomposition d = Matrix(0, 2, -3, 0, 0, 0).Decompose();
  EXPECT_FLOAT_EQ(d.scaleX, 2);
  EXPECT_FLOAT_EQ(d.scaleY, 3);
  EXPECT_FLOAT_EQ(d.angle, 90);
  EXPECT_FALSE(d.mirrored);
  EXPECT_TRUE(Matrix(1, 0, 0, -1, 0, 0).Decompose().mirrored);
}

TEST(GeometryRectangle, ConstructionOrientationAndRecords) {
  const Rectangle r(0, 10, 20, 0);
  EXPECT_EQ(r.Left(), 0);
  EXPECT_EQ(r.Bottom(), 0);
  EXPECT_EQ(r.Right(), 20);
  EXPECT_EQ(r.Top(), 10);

  // The record's sides come in swapped and are put in order on reading, so writing it back gives
  // left 0, top 10, right 20, bottom 0 rather than the numbers it started with.
  const Rectangle read = FromSL(SLRectF{20, 0, 0, 10});
  EXPECT_EQ(read, r);
  const SLRectF written = ToSL(read);
  EXPECT_EQ((std::vector<float>{written.x1, written.y1, written.x2, written.y2}), (std::vector<float>{0, 10, 20, 0}));

  const Rectangle from_size(Size(5, 3));
  EXPECT_EQ(Sides(from_size), (std::vector<float>{0, 0, 5, 3}));  // y-down
  // In a y-down rectangle top is the smaller side, and Inside has to accept that orientation as
  // well.
  EXPECT_TRUE(from_size.Inside(Point(2, 2)));
  EXPECT_EQ(Rectangle(5u, 3u), from_size);

  EXPECT_NE(Rectangle(0, 0, 1, 1), Rectangle(-0.0f, 0, 1, 1));  // bit for bit

  const SLQuad quad{{0, 10}, {10, 10}, {0, 0}, {10, 0}};
  const Tetragon t = FromSL(quad);
  EXPECT_EQ(t.TopLeft(), Point(0, 10));
  EXPECT_EQ(t.BottomLeft(), Point(0, 0));
  const SLQuad back = ToSL(t);
  // Comparing the bytes shows that the four corners survive the round trip in their own places and
  // unrounded.
  EXPECT_EQ(std::memcmp(&back, &quad, sizeof quad), 0);

  const SLMatrix m{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(Elements(FromSL(m)), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  // A null record reads as the identity.
  EXPECT_TRUE(FromSL(static_cast<const SLMatrix*>(nullptr)).IsIdentity());
  const SLMatrix out = ToSL(FromSL(m));
  EXPECT_EQ(std::memcmp(&out, &m, sizeof m), 0);
}

TEST(GeometryRectangle, IntersectUnionAndBounds) {
  Rectangle a(0, 10, 10, 0);
  // Without an overlap the rectangle does not keep its old sides: its width and height become 0.
  EXPECT_FALSE(a.Intersect(Rectangle(20, 30, 30, 20)));
  EXPECT_EQ(a.Width(), 0);
  EXPECT_EQ(a.Height(), 0);

  Rectangle b(0, 10, 10, 0);
  EXPECT_TRUE(b.Intersect(Rectangle(5, 20, 20, 5)));
  EXPECT_EQ(Sides(b), (std::vector<float>{5, 10, 10, 5}));
  EXPECT_TRUE(Rectangle(0, 10, 10, 0).IsIntersect(Rectangle(5, 20, 20, 5)));
  EXPECT_FALSE(Rectangle(0, 10, 10, 0).IsIntersect(Rectangle(10, 20, 20, 5)));  // touching only

  Rectangle y_down(0, 0, 10, 10);
  EXPECT_TRUE(y_down.Intersect(Rectangle(5, 5, 20, 20)));
  EXPECT_EQ(Sides(y_down), (std::vector<float>{5, 5, 10, 10}));  // stays y-down

  Rectangle u(0, 10, 10, 0);
  u.Union(Rectangle());
  EXPECT_EQ(Sides(u), (std::vector<float>{0, 10, 10, 0}));
  u.Union(Rectangle(10, 10, 20, 0));
  EXPECT_EQ(Sides(u), (std::vector<float>{0, 10, 20, 0}));
  // Starting from an empty rectangle takes the other one as it is; counting the empty one in would
  // have pulled left to 0.
  Rectangle empty;
  empty.Union(Rectangle(1, 2, 3, 0));
  EXPECT_EQ(Sides(empty), (std::vector<float>{1, 2, 3, 0}));

  // The plain union takes zero-size rectangles too.
  EXPECT_EQ(Sides(Rectangle::UnionImpl(Rectangle(0, 10, 10, 0), Rectangle(20, 5, 20, 5))),
            (std::vector<float>{0, 10, 20, 0}));

  EXPECT_EQ(Rectangle(std::vector<Point>{}), Rectangle());
  // The bound of points is y-up: top is the largest y, 9, and bottom the smallest, -2.
  EXPECT_EQ(Sides(Rectangle(std::vector<Point>{{3, 4}, {-1, 9}, {2, -2}})), (std::vector<float>{-1, 9, 3, -2}));
  EXPECT_EQ(Sides(Rectangle::GetBound(std::vector<Rectangle>{Rectangle(0, 1, 1, 0), Rectangle(5, 6, 7, 2)})),
            (std::vector<float>{0, 6, 7, 0}));
  EXPECT_EQ(Rectangle::GetBound(std::vector<Rectangle>{}), Rectangle());
}

TEST(GeometryRectangle, RoundDeflateInsideAndInscribe) {
  Rectangle r(0.5f, 9.5f, 10.2f, 0.7f);
  // Rounding goes outward, so the result covers the original: 0.5 and 0.7 go down to 0, 9.5 up to
  // 10 and 10.2 up to 11. In the y-down case top goes down and bottom goes up.
  r.Round();
  EXPECT_EQ(Sides(r), (std::vector<float>{0, 10, 11, 0}));
  Rectangle down(0.5f, 0.7f, 10.2f, 9.5f);
  down.Round();
  EXPECT_EQ(Sides(down), (std::vector<float>{0, 0, 11, 10}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN becomes 0 and -1e30 is held to the smallest int, as with Floor and Ceil.
  Rectangle bad(nan, 1e30f, -1e30f, nan);
  bad.Round();
  EXPECT_EQ(bad.Left(), 0);
  EXPECT_EQ(bad.Right(), float(std::numeric_limits<int>::min()));

  Rectangle d(0, 10, 10, 0);
  // The amounts are for left, top, right and bottom, each moving inward: 0 + 1, 10 - 2, 10 - 3, 0
  // + 4.
  d.Deflate(1, 2, 3, 4);
  EXPECT_EQ(Sides(d), (std::vector<float>{1, 8, 7, 4}));

  const Rectangle outer(0, 10, 10, 0);
  EXPECT_TRUE(outer.Inside(Rectangle(0, 10, 10, 0)));
  EXPECT_FALSE(outer.Inside(Rectangle(-1, 10, 10, 0)));
  EXPECT_TRUE(outer.Inside(Point(0, 5)));
  EXPECT_FALSE(outer.Inside(Point(5, 10.5f)));

  // The smaller factor decides: 100 / 20 = 5 against 100 / 10 = 10. The inner rectangle is changed
  // to 100 by 50 and centred, which leaves 25 above and below.
  Rectangle inner(0, 10, 20, 0);
  const float scale = Rectangle(0, 100, 100, 0).Inscribe(inner);
  EXPECT_FLOAT_EQ(scale, 5);
  EXPECT_EQ(Sides(inner), (std::vector<float>{0, 75, 100, 25}));
}

TEST(GeometryTetragon, ContainmentDistancesAndLineBounds) {
  const Tetragon t(Rectangle(0, 10, 10, 0));
  // A point on an edge is outside a tetragon but inside the rectangle it was made from, so the two
  // tests cannot be exchanged.
  EXPECT_TRUE(t.PointInRect(Point(5, 5)));
  EXPECT_FALSE(t.PointInRect(Point(0, 5)));  // edges are outside
  EXPECT_TRUE(Rectangle(0, 10, 10, 0).Inside(Point(0, 5)));
  EXPECT_TRUE(t.IsRectIntersectRect(Tetragon(Rectangle(5, 15, 15, 5))));
  EXPECT_FALSE(t.IsRectIntersectRect(Tetragon(Rectangle(20, 30, 30, 20))));
  EXPECT_FLOAT_EQ(t.Distance(Point(15, 5)), 5);
  // Vertices 0 and 2 are opposite corners of the 10 by 10 square, so this is its diagonal.
  EXPECT_FLOAT_EQ(t.VertexDistance(0, 2), std::sqrt(200.0f));
  EXPECT_EQ(t.Center(), Point(5, 5));
  // A tetragon made from a width and a height is y-up, with top at 4, unlike the rectangle made
  // from a Size.
  EXPECT_EQ(Sides(Tetragon(10, 4).Bound()), (std::vector<float>{0, 4, 10, 0}));

  // The 1 is added on both sides of the line and beyond both ends, giving x from -1 to 11 and y
  // from -1 to 1; here the top-left corner has the smaller y.
  const Tetragon line = Tetragon::Create_Line_Bound(Point(0, 0), Point(10, 0), 1);
  EXPECT_NEAR(line.TopLeft().x, -1, 1e-5);
  EXPECT_NEAR(line.TopLeft().y, -1, 1e-5);
  EXPECT_NEAR(line.BottomRight().x, 11, 1e-5);
  EXPECT_NEAR(line.BottomRight().y, 1, 1e-5);

  // The matrix makes a square from 0 to 10, and 2 and 3 are added after the scaling: x runs from
  // -2 to 12 and y from -3 to 13.
  const Tetragon grown = Tetragon::Extend(2, 3, Matrix(10, 0, 0, 10, 0, 0));
  const Rectangle bound = grown.Bound();
  EXPECT_FLOAT_EQ(bound.Left(), -2);
  EXPECT_FLOAT_EQ(bound.Right(), 12);
  EXPECT_FLOAT_EQ(bound.Bottom(), -3);
  EXPECT_FLOAT_EQ(bound.Top(), 13);
}

TEST(GeometryValues, PointsSizesAndVectors) {
  EXPECT_TRUE(Size(0, 0).IsEmpty());
  EXPECT_FALSE(Size(0, 1).IsEmpty());
  Size s(2, 3);
  EXPECT_EQ(s, s);
  Size& same = s * 2;
  EXPECT_EQ(&same, &s);  // scaled in place
  EXPECT_EQ(s, Size(4, 6));

  Vector v(3, 4);
  v.Normalize();
  EXPECT_FLOAT_EQ(v.End().x, 0.6f);
  EXPECT_FLOAT_EQ(v.End().y, 0.8f);
  // A vector without length has no direction to divide out, so both ends become the origin rather
  // than NaN.
  Vector zero(Point(2, 2), Point(2, 2));
  zero.Normalize();
  EXPECT_EQ(zero.Start(), Point(0, 0));
  EXPECT_EQ(zero.End(), Point(0, 0));
  Vector moved(Point(1, 1), Point(4, 5));
  // Move sets the start and keeps the direction (3, 4), so the end follows to (13, 14).
  moved.Move(Point(10, 10));
  EXPECT_EQ(moved.End(), Point(13, 14));
  // Read as a point, a vector is its end less its start: (3, 4), doubled to (6, 8).
  EXPECT_EQ(Point(moved * 2), Point(6, 8));
  EXPECT_EQ((-moved).Start(), Point(-10, -10));
  EXPECT_FLOAT_EQ(Vector(1, 0).CrossVectorAngle(Vector(0, 1)), 3.14159265f / 2);

  // The nearest place on the segment is (5, 0), straight below. The next two points lie past the
  // ends, so they are measured to (0, 0) and (10, 0), each 3 across and 4 up.
  EXPECT_FLOAT_EQ(Point(5, 5).DistanceToSegment(Point(0, 0), Point(10, 0)), 5);
  EXPECT_FLOAT_EQ(Point(-3, 4).DistanceToSegment(Point(0, 0), Point(10, 0)), 5);
  EXPECT_FLOAT_EQ(Point(13, 4).DistanceToSegment(Point(0, 0), Point(10, 0)), 5);
  EXPECT_EQ(2.0f * Point(1, 2), Point(2, 4));
}

}  // namespace
