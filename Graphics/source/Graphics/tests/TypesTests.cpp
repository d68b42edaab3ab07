/*
 * Pins down the matrix conventions with small exact cases: what counts as identity, how rectangles
 * map and in which order combined matrices apply.
 */
#include <Graphics/Types.h>

#include <gtest/gtest.h>

using namespace Graphics;

namespace {

TEST(Matrix, IdentityIsExactAndLeavesRectanglesAlone) {
    EXPECT_TRUE(Matrix().IsIdentity());
    EXPECT_FALSE(Matrix(1, 0, 0, 1, 0, 1e-30f).IsIdentity());
    const Rect<float> reversed(5, 5, 1, 1);
    // Taking the bound of the corners would give (1, 1, 5, 5), so identity has to return its input
    // untouched.
    EXPECT_EQ(reversed, Matrix().TransformRect(reversed));
}

TEST(Matrix, RectanglesMapToTheBoundOfTheirCorners) {
    const Matrix rotate(0, 1, -1, 0, 10, 0);  // a quarter turn, then 10 to the right
    // Corners (1, 2) and (4, 4) go to (8, 1) and (6, 4), so left and right swap and must be sorted
    // again.
    EXPECT_EQ(Rect<float>(6, 1, 8, 4), rotate.TransformRect(Rect<float>(1, 2, 4, 4)));
    EXPECT_EQ(Point<float>(8, 1), rotate.TransformPoint(Point<float>(1, 2)));
}

TEST(Matrix, ThenAppliesThisMatrixFirst) {
    const Matrix scale = Matrix::Scale(2, 3);
    const Matrix move = Matrix::Translation(5, 7);
    const Point<float> p(1, 1);
    EXPECT_EQ(Point<float>(7, 10), scale.Then(move).TransformPoint(p));
    EXPECT_EQ(Point<float>(12, 24), move.Then(scale).TransformPoint(p));
}

}  // namespace
