// The object transformer over an image of a real file: decomposition and
// composition, the operation matrix kept on the crop box, hit tests, and
// the commits of a drag and of a rotation, saved and undone.
#include <cmath>

#include "Fixtures.h"
#include "Transformer.h"
#include "bl/DocManager.h"
#include "service-common/so_result.h"

namespace {

using namespace ilt;

constexpr float kPi = 3.14159265f;

// Splits each matrix into scales, turn, shear and shift, then composes the result again, so every
// row checks both directions. The last column is what composing gives back, which differs from the
// input where the shear or a collapsed axis is lost.
TEST(MatrixDecomposition, TableOfMatrices) {
  struct Case {
    const char* name;
    SL::Matrix m;
    BL::_Transform2D parts;
    SL::Matrix composed;
  };
  // cos 30° is about 0.866 and sin 30° is 0.5, so the turned row is about {1.732, 1, -1, 1.732}:
  // both scales 2, no mirroring.
  const float c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  // In the flattened row the first axis (1, 2) has length 2.236 and angle 1.107, while the
  // determinant 1·4 - 2·2 is 0, so scaleY is 0. Composing keeps only that first axis and returns
  // {1, 2, 0, 0, 0, 0}.
  const Case cases[] = {
      {"scale and move", {2, 0, 0, 3, 10, 20}, {2, 3, 0, 0, 10, 20}, {2, 0, 0, 3, 10, 20}},
      {"turned by 30 degrees", {2 * c30, 2 * s30, -2 * s30, 2 * c30, 5, 6}, {2, 2, kPi / 6, 0, 5, 6},
       {2 * c30, 2 * s30, -2 * s30, 2 * c30, 5, 6}},
      {"mirrored", {1, 0, 0, -1, 0, 0}, {1, -1, 0, 0, 0, 0}, {1, 0, 0, -1, 0, 0}},
      // The shear is reported but not composed back.
      {"sheared", {1, 0, 0.5f, 1, 0, 0}, {1, 1, 0, 0.5f, 0, 0}, {1, 0, 0, 1, 0, 0}},
      // Quotients without a divisor are 0, never values that are no number.
      {"nothing left", {0, 0, 0, 0, 5, 7}, {0, 0, 0, 0, 5, 7}, {0, 0, 0, 0, 5, 7}},
      {"flattened", {1, 2, 2, 4, 0, 0}, {std::sqrt(5.0f), 0, std::atan2(2.0f, 1.0f), 0, 0, 0},
       {std::sqrt(5.0f) * std::cos(std::atan2(2.0f, 1.0f)), std::sqrt(5.0f) * std::sin(std::atan2(2.0f, 1.0f)), 0, 0, 0,
        0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BL::_Transform2D t = BL::_MatrixDecompose(c.m);
    // Both arrays must list the parts in the same order, because a failure names a part only by
    // its index.
    const float got[] = {t.scaleX, t.scaleY, t.rotation, t.skew, t.translateX, t.translateY};
    const float want[] = {c.parts.scaleX, c.parts.scaleY, c.parts.rotation, c.parts.skew, c.parts.translateX,
                          c.parts.translateY};
    for (int i = 0; i < 6; ++i) {
      EXPECT_TRUE(std::isfinite(got[i])) << i;
      EXPECT_NEAR(got[i], want[i], 1e-4) << i;
    }
    // Composes from the computed parts rather than the table's, so an error in either function
    // shows up here.
    EXPECT_TRUE(BL::_MatrixCompose(t) == c.composed);
  }
}

// Gives each test its own document, image element and transformer, and counts Changed signals. The
// connection is declared after the transformer, so it is cut first on teardown and the lambda
// holding this can't run on a dying fixture.
class TransformerOnImage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    viewed = std::make_unique<Viewed>(mlt::WriteFile("transformer-kinds.pdf", KindsPdf()));
    ASSERT_TRUE(viewed->ok());
    image = ElementsOf(viewed->document, 0)[kImage];
    // Built without snap data, so no snapping can shift the matrices the tests propose.
    transformer = std::make_shared<BL::Transformer>(viewed->document, 0, image, Ptr<BLSnapData>());
    connection = transformer->Changed().connect([this] { ++signals; });
  }
  std::unique_ptr<Viewed> viewed;
  ElementRef image;
  BL::TransformerPtr transformer;
  boost::signals2::scoped_connection connection;
  int signals = 0;
};

TEST_F(TransformerOnImage, ReadsTheElement) {
  // The image's user space is the unit square, so this matrix places it at x 50 to 250 and y 200
  // to 300. Its centre (150, 250) is the rotation origin expected below.
  EXPECT_TRUE(transformer->GetTransform() == SL::Matrix(200, 0, 0, 100, 50, 200));
  const SL::RectF rect = transformer->GetUserSpaceRect();
  EXPECT_NEAR(rect.Left(), 0, 1e-4);
  EXPECT_NEAR(rect.Right(), 1, 1e-4);
  const SL::PointF origin = transformer->GetRotationOrigin();
  EXPECT_NEAR(origin.x, 150, 1e-3);
  EXPECT_NEAR(origin.y, 250, 1e-3);
  struct Hit {
    float x, y;
    bool hit;
  };
  // Edges count as hits: (50, 200) and (250, 300) are opposite corners. The misses lie only 0.1
  // beyond the left and top edges, so a generous tolerance would fail here.
  for (const Hit h : {Hit{50, 200, true}, Hit{250, 300, true}, Hit{150, 250, true}, Hit{49.9f, 250, false},
                      Hit{150, 300.1f, false}}) {
    EXPECT_EQ(transformer->HitTest(SL::PointF(h.x, h.y)), h.hit) << h.x << ", " << h.y;
  }
  EXPECT_EQ(mlt::Code([&] { BL::Transformer(Ptr<BLDocument>(), 0, image, Ptr<BLSnapData>()); }), SOResult::kFailed);
}

TEST_F(TransformerOnImage, OperationMatrixStaysOnTheCropBox) {
  struct Case {
    const char* name;
    SL::Matrix proposed;
    SL::Matrix kept;
  };
  // 70.7107 is 100·cos 45°, so the last case is a square of side 100 standing on its corner.
  const float r = 70.7107f;
  // The crop box runs from 0 to 400 both ways. An image that still overlaps it is left alone, and
  // one wholly outside is pushed back until its bounding box touches the edge: 450 + 200 = 650 is
  // 250 too far, so h becomes 200. The turned square's bounding box starts at 389.29 and overlaps
  // the corner, but its nearest side runs along x + y = 849.29, beyond the corner's 800, so the
  // real outline must decide.
  const Case cases[] = {
      {"partly off to the right", {200, 0, 0, 100, 300, 200}, {200, 0, 0, 100, 300, 200}},
      {"wholly off to the right", {200, 0, 0, 100, 450, 200}, {200, 0, 0, 100, 200, 200}},
      {"wholly below", {200, 0, 0, 100, 50, -150}, {200, 0, 0, 100, 50, 0}},
      {"turned past the top-right corner", {r, r, -r, r, 460, 460 - r},
       {r, r, -r, r, 460 - (460 + r - 400), 460 - r - (460 + r - 400)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transformer->StartOperation(BL::kTransformMove);
    // Read after StartOperation, so exactly one signal is attributed to SetOperationTransform.
    const int before = signals;
    transformer->SetOperationTransform(c.proposed);
    EXPECT_EQ(signals, before + 1);
    const SL::Matrix got = transformer->GetOperationTransform();
    EXPECT_NEAR(got.h, c.kept.h, 1e-2);
    EXPECT_NEAR(got.v, c.kept.v, 1e-2);
    EXPECT_NEAR(got.a, c.kept.a, 1e-4);
  }
}

TEST_F(TransformerOnImage, DragCommitsOnceAndUndoes) {
  // Undo depth is compared with this starting value, so the test doesn't depend on what opening
  // the document put there.
  const int depth = UndoDepth(viewed->document);
  // Within the tolerance: nothing runs, nothing fires.
  transformer->StartOperation(BL::kTransformMove);
  transformer->SetOperationTransform(SL::Matrix(200, 0, 0, 100, 50.00005f, 200));
  // Taken after the proposal, whose own signal must not be mistaken for one from EndOperation.
  const int fired = signals;
  transformer->EndOperation();
  EXPECT_EQ(signals, fired);
  EXPECT_FALSE(transformer->IsPerformingOperation());
  EXPECT_EQ(UndoDepth(viewed->document), depth);

  // Covers x 80 to 230 and y 40 to 115, inside the crop box, so the clamp doesn't alter it.
  const SL::Matrix moved(150, 0, 0, 75, 80, 40);
  transformer->StartOperation(BL::kTransformScale);
  transformer->SetOperationTransform(moved);
  EXPECT_NEAR(transformer->GetPosition_PropertyTest().x, 80, 1e-4) << "the drag is what the panel shows";
  EXPECT_NEAR(transformer->GetScaling_PropertyTest().x, 150, 1e-3);
  transformer->EndOperation();
  // The proposal accounts for one of the two signals, which leaves one for starting and committing
  // together.
  EXPECT_EQ(signals, fired + 2);
  EXPECT_EQ(UndoDepth(viewed->document), depth + 1);
  EXPECT_TRUE(transformer->GetTransform() == moved);
  EXPECT_NEAR(transformer->GetPosition_PropertyTest().x, 80, 1e-4);

  // Undone before any save, then done again: each save shows the matrix.
  viewed->document->Undo();
  EXPECT_EQ(UndoDepth(viewed->document), depth);
  EXPECT_TRUE(insert::MatrixOf(image.get()) == SL::Matrix(200, 0, 0, 100, 50, 200));
  const auto undone = MatrixOfPlacement(Placements(SaveCopy(viewed->document, "transformer-undone.pdf")), 0);
  ASSERT_EQ(undone.size(), 6u);
  EXPECT_NEAR(undone[0], 200, 1e-3);
  EXPECT_NEAR(undone[4], 50, 1e-3);
  // Works only if saving the undone state as a copy has left the redo step in place.
  viewed->document->Redo();
  const auto placed = MatrixOfPlacement(Placements(SaveCopy(viewed->document, "transformer-moved.pdf")), 0);
  ASSERT_EQ(placed.size(), 6u);
  const float want[] = {150, 0, 0, 75, 80, 40};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(placed[size_t(i)], want[i], 1e-3) << i;
}

TEST_F(TransformerOnImage, RotationKeepsScalesAndPlace) {
  const int depth = UndoDepth(viewed->document);
  // SetRotation commits by itself, without StartOperation or EndOperation, and each call is one
  // undo step and one signal.
  transformer->SetRotation(kPi / 6);
  EXPECT_EQ(UndoDepth(viewed->document), depth + 1);
  EXPECT_NEAR(transformer->GetRotation_PropertyTest(), kPi / 6, 1e-5);
  // The angle is absolute: 0 after 30 degrees restores the upright image instead of leaving it
  // turned.
  transformer->SetRotation(0);
  EXPECT_EQ(UndoDepth(viewed->document), depth + 2);
  EXPECT_EQ(signals, 2);
  const auto placed = MatrixOfPlacement(Placements(SaveCopy(viewed->document, "transformer-turned.pdf")), 0);
  ASSERT_EQ(placed.size(), 6u);
  const float want[] = {200, 0, 0, 100, 50, 200};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(placed[size_t(i)], want[i], 1e-3) << i;
  viewed->document->Undo();
  const auto turned = MatrixOfPlacement(Placements(SaveCopy(viewed->document, "transformer-turned-back.pdf")), 0);
  ASSERT_EQ(turned.size(), 6u);
  EXPECT_NEAR(turned[0], 200 * std::cos(kPi / 6), 1e-2);
  EXPECT_NEAR(turned[1], 200 * std::sin(kPi / 6), 1e-2);
  // The turn is about the matrix's own origin, not the image's centre. Turning about (150, 250)
  // would have moved h from 50 to about 88.4.
  EXPECT_NEAR(turned[4], 50, 1e-3);
}

// A matrix without an inverse: the edit service refuses to give it to the
// element, and the transformer keeps the matrix the element still has.
TEST_F(TransformerOnImage, ARefusedCommitKeepsTheElementsMatrix) {
  const SL::Matrix placed = transformer->GetTransform();
  const int depth = UndoDepth(viewed->document);
  transformer->StartOperation(BL::kTransformScale);
  // The determinant 1·4 - 2·2 is 0. The proposal itself is accepted, and only EndOperation throws.
  transformer->SetOperationTransform(SL::Matrix(1, 2, 2, 4, 50, 200));
  EXPECT_EQ(mlt::FailureOf([&] { transformer->EndOperation(); }).code, SOResult::kInvalidArgument);
  EXPECT_TRUE(transformer->GetTransform() == placed);
  EXPECT_TRUE(insert::MatrixOf(image.get()) == placed);
  EXPECT_EQ(UndoDepth(viewed->document), depth);
  // The image's centre is still hit, so hit tests also use the kept matrix and not the refused
  // one.
  EXPECT_TRUE(transformer->HitTest(SL::PointF(150, 250)));
}

// An image placed by a matrix without an inverse in the file itself.
TEST(TransformerOnSingularImage, HitsNothingAndStaysFinite) {
  ASSERT_TRUE(mlt::LibraryStarted());
  // Both axes, (1, 2) and (2, 4), point the same way, so the image collapses onto the segment from
  // (50, 200) to (53, 206).
  Viewed viewed(mlt::WriteFile("transformer-singular.pdf",
                               PagePdf("q 1 2 2 4 50 200 cm /Im1 Do Q", "<< /XObject << /Im1 6 0 R >> >>",
                                       {ImageObject(4, 2, kRed)})));
  ASSERT_TRUE(viewed.ok());
  const auto elements = ElementsOf(viewed.document, 0);
  ASSERT_EQ(elements.size(), 1u);
  const BL::Transformer transformer(viewed.document, 0, elements[0], Ptr<BLSnapData>());
  // All three points lie on that segment, yet none is a hit: without an inverse, no point can be
  // taken back into the image's user space.
  for (const SL::PointF p : {SL::PointF(50, 200), SL::PointF(51, 202), SL::PointF(52, 204)})
    EXPECT_FALSE(transformer.HitTest(p)) << p.x << ", " << p.y;
  const SL::RectF rect = transformer.GetUserSpaceRect();
  // Asked for with no operation running, and must still give finite corners.
  const SL::Quad during = transformer.GetOperationBounds();
  for (const float v : {rect.Left(), rect.Right(), rect.Top(), rect.Bottom(), during.p1.x, during.p4.y,
                        transformer.GetRotation_PropertyTest(), transformer.GetScaling_PropertyTest().y})
    EXPECT_TRUE(std::isfinite(v));
}

TEST_F(TransformerOnImage, OutlivesItsViewAndDeletesItsElement) {
  const int depth = UndoDepth(viewed->document);
  transformer->DeleteElement();
  EXPECT_EQ(UndoDepth(viewed->document), depth + 1);
  EXPECT_EQ(ElementsOf(viewed->document, 0).size(), 4u);
  // The view and the test's document go; the transformer still holds both.
  const auto document = viewed->document;
  // The local copy of the document pointer is taken before this, since the undo below still needs
  // the document.
  viewed.reset();
  document->Undo();
  EXPECT_EQ(ElementsOf(document, 0).size(), 5u);
  EXPECT_FALSE(transformer->GetBBox() == SL::RectF());

  // The document closed under it: what it still answers comes from the
  // element it holds, and a commit is refused by the document, not a crash.
  ASSERT_EQ(SP::GetServiceAs<BLDocManager>("DocManager")->CloseDocument(false, document.get()), 0);
  const SL::Quad bounds = transformer->GetBounds();
  EXPECT_NEAR(bounds.p4.x, 250, 1e-3);
  EXPECT_TRUE(transformer->HitTest(SL::PointF(150, 250)));
  transformer->StartOperation(BL::kTransformMove);
  transformer->SetOperationTransform(SL::Matrix(200, 0, 0, 100, 60, 200));
  const int code = mlt::Code([&] { transformer->EndOperation(); });
  // Code 0 means nothing was thrown. Both outcomes are accepted, but an error with another code
  // fails the test.
  EXPECT_TRUE(code == 0 || code == SOResult::kFailed) << code;
}

}  // namespace
