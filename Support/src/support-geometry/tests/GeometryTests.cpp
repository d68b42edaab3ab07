#include "support-proxy/SL/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using SL::Matrix;
using SL::PointF;
using SL::Quad;
using SL::RectF;

namespace {

// Stored corners, slot by slot: the order of the corners is part of the result.
void ExpectSlots(const RectF& r, float x1, float y1, float x2, float y2) {
  EXPECT_EQ(r.x1, x1);
  EXPECT_EQ(r.y1, y1);
  EXPECT_EQ(r.x2, x2);
  EXPECT_EQ(r.y2, y2);
}

void ExpectMatrix(const Matrix& m, const Matrix& want) {
  EXPECT_FLOAT_EQ(m.a, want.a);
  EXPECT_FLOAT_EQ(m.b, want.b);
  EXPECT_FLOAT_EQ(m.c, want.c);
  EXPECT_FLOAT_EQ(m.d, want.d);
  EXPECT_FLOAT_EQ(m.h, want.h);
  EXPECT_FLOAT_EQ(m.v, want.v);
}

}  // namespace

TEST(Geometry, DistanceToEdge) {
  struct Row {
    PointF p, a, b;
    float want;
  } rows[] = {
      {{3, 4}, {0, 0}, {0, 0}, 5.0f},    // degenerate segment: distance to A
      {{13, 4}, {0, 0}, {10, 0}, 5.0f},  // beyond B: distance to B, not to the line
      {{-3, 4}, {0, 0}, {10, 0}, 5.0f},  // before A
      {{5, 4}, {0, 0}, {10, 0}, 4.0f},   // over the segment: perpendicular distance
  };
  for (const Row& r : rows) EXPECT_FLOAT_EQ(r.p.DistanceToEdge(r.a, r.b), r.want);
}

TEST(Geometry, ExtendGrowsEachAxisFromTheRightCornerInEitherOrder) {
  struct Row {
    const char* what;
    RectF start;
    PointF p;
    RectF want;
  } rows[] = {
      {"point inside changes nothing", {0, 0, 10, 10}, {5, 5}, {0, 0, 10, 10}},
      {"ordered, point beyond both maxima", {0, 0, 10, 10}, {12, 15}, {0, 0, 12, 15}},
      {"reversed corners grow where they lie", {10, 10, 0, 0}, {-2, 12}, {10, 12, -2, 0}},
      {"reversed corners, point below", {10, 10, 0, 0}, {20, -3}, {20, 10, 0, -3}},
      {"equal coordinates: the first corner takes the minimum", {4, 4, 4, 4}, {1, 9}, {1, 4, 4, 9}},
      {"equal coordinates: the second corner takes the maximum", {4, 4, 4, 4}, {9, 1}, {4, 1, 9, 4}},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.start.Extend(r.p);
    ExpectSlots(r.start, r.want.x1, r.want.y1, r.want.x2, r.want.y2);
  }
  // The whole-pixel form: left and top are the first corner.
  SL::RectI pixels(8, 2, 3, 2);
  pixels.Extend(SLPointI{1, 5});
  EXPECT_EQ(pixels.left, 8);
  EXPECT_EQ(pixels.right, 1);
  EXPECT_EQ(pixels.top, 2);
  EXPECT_EQ(pixels.bottom, 5);
  pixels.Extend(SLPointI{10, -1});
  EXPECT_EQ(pixels.left, 10);
  EXPECT_EQ(pixels.top, -1);
  EXPECT_EQ(pixels.bottom, 5);
}

TEST(Geometry, RectangleOperationsKeepCornerOrder) {
  struct Row {
    const char* what;
    RectF got;
    RectF want;
  };
  RectF inflated(10, 10, 0, 0);
  inflated.Inflate(1, 2);
  RectF shrunk(0, 0, 10, 10);
  shrunk.Inflate(-1, -2);
  const SLPointF cloud[] = {{3, -1}, {-2, 5}, {0, 0}};
  const SLPointF single[] = {{4, 7}};
  const Row rows[] = {
      {"union keeps the first rectangle's order", RectF::Union({10, 0, 0, 10}, {5, 5, 20, 20}), {20, 0, 0, 20}},
      {"union of ordered rectangles", RectF::Union({0, 0, 1, 1}, {-1, 2, 3, 4}), {-1, 0, 3, 4}},
      {"intersect of touching rectangles", RectF::Intersect({0, 0, 10, 10}, {10, 0, 20, 10}), {0, 0, 0, 0}},
      {"intersect keeps the first rectangle's order", RectF::Intersect({10, 10, 0, 0}, {5, 5, 20, 20}),
       {10, 10, 5, 5}},
      {"inflate a reversed rectangle", inflated, {11, 12, -1, -2}},
      {"deflate", shrunk, {1, 2, 9, 8}},
      {"bounding rectangle of points is ordered", RectF(cloud, 3), {-2, -1, 3, 5}},
      {"bounding rectangle of one point", RectF(single, 1), {4, 7, 4, 7}},
      {"no points give the empty rectangle", RectF(nullptr, 0), {0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ExpectSlots(r.got, r.want.x1, r.want.y1, r.want.x2, r.want.y2);
  }
}

TEST(Geometry, RectanglePredicates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  RectF nanRect(nan, 0, 1, 1);
  struct Row {
    const char* what;
    bool got;
    bool want;
  } rows[] = {
      {"zero-size rectangle strictly inside intersects", RectF(0, 0, 10, 10).HasIntersection({5, 5, 5, 5}), true},
      {"corner contact does not intersect", RectF(0, 0, 10, 10).HasIntersection({10, 10, 20, 20}), false},
      {"reversed corners intersect", RectF(10, 10, 0, 0).HasIntersection({9, 9, 20, 20}), true},
      {"contains itself, edges included", RectF(0, 0, 10, 10).Contains(RectF(10, 10, 0, 0)), true},
      {"does not contain a larger one", RectF(0, 0, 10, 10).Contains(RectF(0, 0, 10, 10.5f)), false},
      {"contains a point on the edge", RectF(10, 0, 0, 10).Contains(PointF(10, 5)), true},
      {"does not contain a point outside", RectF(0, 0, 10, 10).Contains(PointF(5, -0.001f)), false},
      {"equal when the corners are swapped", RectF(0, 10, 20, 0) == RectF(20, 0, 0, 10), true},
      {"unequal edges", RectF(0, 0, 1, 1) == RectF(0, 0, 1, 1.00001f), false},
      {"a NaN corner is unequal to a copy", nanRect == RectF(nanRect), false},
      {"a NaN corner is unequal to the rectangle it hides", RectF(nan, 0, 1, 1) == RectF(1, 0, 1, 1), false},
      {"the same object is equal to itself", nanRect == nanRect, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.got, r.want);
  }
}

TEST(Geometry, QuadPredicates) {
  const Quad unit({0, 1}, {1, 1}, {0, 0}, {1, 0});
  const Quad diamond({0, 1}, {1, 2}, {1, 0}, {2, 1});  // a square turned by 45 degrees
  // Boundary (0,0) (10,0) (10,10) (5,10): the last edge, back to (0,0), is slanted.
  const Quad slanted({0, 0}, {10, 0}, {5, 10}, {10, 10});
  const float nx = -10.0f / std::sqrt(125.0f), ny = 5.0f / std::sqrt(125.0f);  // outward normal
  struct Row {
    const char* what;
    bool got;
    bool want;
  } rows[] = {
      {"axis-aligned quad is a rectangle", unit.IsRect(), true},
      {"turned square is not a rectangle", diamond.IsRect(), false},
      {"vertex is inside", diamond.Contains({2, 1}), true},
      {"centre is inside", diamond.Contains({1, 1}), true},
      {"corner of the bounding box is outside", diamond.Contains({0.1f, 0.1f}), false},
      {"0.00005 beyond a slanted edge is inside",
       slanted.Contains({2.5f + nx * 0.00005f, 5.0f + ny * 0.00005f}), true},
      {"0.001 beyond a slanted edge is outside", slanted.Contains({2.5f + nx * 0.001f, 5.0f + ny * 0.001f}), false},
      {"0.00005 beyond an axis-aligned side is outside", unit.Contains({1.00005f, 0.5f}), false},
      {"rectangle crossing an edge, no vertex inside", diamond.HasIntersection({0.2f, 0.2f, 0.6f, 0.6f}), true},
      {"small rectangle wholly inside", diamond.HasIntersection({0.9f, 0.9f, 1.1f, 1.1f}), false},
      {"rectangle holding a vertex", diamond.HasIntersection({1.9f, 0.9f, 2.5f, 1.1f}), true},
      {"rectangle far away", diamond.HasIntersection({5, 5, 6, 6}), false},
      {"rectangle around the whole quad", diamond.HasIntersection({-1, -1, 3, 3}), true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.got, r.want);
  }
}

TEST(Geometry, MatrixInvertAndCompare) {
  Matrix out(9, 9, 9, 9, 9, 9);
  ASSERT_TRUE(Matrix(1, 0, 0, 1, 5, 7).Invert(&out));
  ExpectMatrix(out, {1, 0, 0, 1, -5, -7});

  Matrix untouched(9, 9, 9, 9, 9, 9);
  EXPECT_FALSE(Matrix(0.0001f, 0, 0, 0.0001f, 0, 0).Invert(&untouched));  // det 1e-8
  ExpectMatrix(untouched, {9, 9, 9, 9, 9, 9});
  EXPECT_TRUE(Matrix(2, 0, 0, 2, 0, 0).Invert(nullptr));
  EXPECT_FALSE(Matrix(0, 0, 0, 0, 1, 1).Invert(nullptr));
  EXPECT_TRUE(Matrix(1.1920929e-7f, 0, 0, 1, 0, 0).Invert(nullptr));  // exactly the bound is invertible

  Matrix m(2, 1, 1, 3, 4, -6);
  ASSERT_TRUE(m.Invert(&m));  // in place
  const PointF p = Matrix(2, 1, 1, 3, 4, -6).MapPoint({1.5f, -2});
  const PointF back = m.MapPoint(p);
  EXPECT_NEAR(back.x, 1.5f, 1e-5);
  EXPECT_NEAR(back.y, -2.0f, 1e-5);

  struct Row {
    Matrix other;
    bool equal;
  } rows[] = {
      {{1, 0, 0, 1, 5.00005f, 7}, true},
      {{1, 0, 0, 1, 5.001f, 7}, false},
      {{1.001f, 0, 0, 1, 5, 7}, false},
      {{1, 0, 0, 1, 5, 6.999f}, false},
  };
  const Matrix base(1, 0, 0, 1, 5, 7);
  for (const Row& r : rows) EXPECT_EQ(base == r.other, r.equal) << r.other.h << " " << r.other.a;
}

TEST(Geometry, MatrixMapping) {
  const Matrix rot90(0, 1, -1, 0, 0, 0);
  const RectF mapped = rot90.MapRect({0, 0, 2, 1});
  ExpectSlots(mapped, -1, 0, 0, 2);  // 1 wide, 2 high, ordered
  EXPECT_FLOAT_EQ(mapped.Right() - mapped.Left(), 1.0f);
  EXPECT_FLOAT_EQ(mapped.Top() - mapped.Bottom(), 2.0f);

  const Matrix first(2, 0.5f, -1, 3, 10, -4);
  const Matrix second(0, 1, -1, 0, 7, 2);
  const PointF p(3, -5);
  const PointF viaProduct = (first * second).MapPoint(p);
  const PointF stepwise = second.MapPoint(first.MapPoint(p));
  EXPECT_FLOAT_EQ(viaProduct.x, stepwise.x);
  EXPECT_FLOAT_EQ(viaProduct.y, stepwise.y);
  ExpectMatrix(Matrix(1, 0, 0, 1, 5, 7) * Matrix(2, 0, 0, 3, 1, 1), {2, 0, 0, 3, 11, 22});

  const Quad q = Matrix(1, 0, 0, 1, 1, 2).MapQuad(Quad({0, 0}, {1, 0}, {0, 1}, {1, 1}));
  EXPECT_EQ(q.p1, PointF(1, 2));
  EXPECT_EQ(q.p2, PointF(2, 2));
  EXPECT_EQ(q.p3, PointF(1, 3));
  EXPECT_EQ(q.p4, PointF(2, 3));

  // The C records share the layout of the classes.
  static_assert(sizeof(SL::PointF) == sizeof(SLPointF) && sizeof(SL::Matrix) == sizeof(SLMatrix));
  static_assert(sizeof(SL::RectF) == sizeof(SLRectF) && sizeof(SL::Quad) == sizeof(SLQuad));
}

TEST(PixelRounding, SaturatesAndTreatsNaNAsZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  const struct {
    float value;
    int floor, ceil, trunc;
  } rows[] = {{2.5f, 2, 3, 2},          {-2.5f, -3, -2, -2},       {77.27f, 77, 78, 77}, {0.0f, 0, 0, 0},
              {nan, 0, 0, 0},           {1e30f, kMax, kMax, kMax}, {-1e30f, kMin, kMin, kMin},
              {inf, kMax, kMax, kMax},  {-inf, kMin, kMin, kMin}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(SL::Math::Floor(r.value), r.floor);
    EXPECT_EQ(SL::Math::Ceil(r.value), r.ceil);
    EXPECT_EQ(SL::Math::Trunc(r.value), r.trunc);
  }
}
