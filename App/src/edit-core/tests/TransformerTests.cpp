// The multi-select transformer over edit objects that wrap the elements of a
// real page, on the real document object and its command stack.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "EditObjectSupport.h"
#include "SnapData.h"
#include "SnapInfo.h"

namespace {

using ect::Failure;
using ect::Ptr;
using ect::TestObject;
using edit::EditObjects;
using edit::EditObjectsPtr;
using edit::MultiSelectTransformer;

// Wide enough for the rounding of float matrices that are multiplied several times, and far below
// the moves and turns tested here.
constexpr float kTolerance = 1e-3f;

// Products apply from left to right: move the point to the origin, turn, move back. In any other
// order the turn would not be about the given point. A positive angle takes the x axis towards the
// y axis.
SL::Matrix Rotation(float radians, const SL::PointF& about) {
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  const SL::Matrix toOrigin(1, 0, 0, 1, -about.x, -about.y);
  const SL::Matrix turn(c, s, -s, c, 0, 0);
  const SL::Matrix back(1, 0, 0, 1, about.x, about.y);
  return toOrigin * turn * back;
}

void ExpectMatrix(const SL::Matrix& got, const SL::Matrix& want) {
  EXPECT_NEAR(got.a, want.a, kTolerance);
  EXPECT_NEAR(got.b, want.b, kTolerance);
  EXPECT_NEAR(got.c, want.c, kTolerance);
  EXPECT_NEAR(got.d, want.d, kTolerance);
  EXPECT_NEAR(got.h, want.h, kTolerance);
  EXPECT_NEAR(got.v, want.v, kTolerance);
}

// A fresh copy of the fixture page: two filled paths, a text and an image.
class Transformer : public ect::FixturePage {
 protected:
  // The base class must run first, since it loads the document and the elements that Add uses. The
  // failure test also calls this by hand to get a fresh page for each case.
  void SetUp() override {
    FixturePage::SetUp();
    objects = boost::make_shared<EditObjects>();
  }

  // Returns the same object that went into the list, so a test can set a failure on it afterwards.
  // An element index out of range throws.
  Ptr<EditCoreObject> Add(std::size_t element, const char* type = BL::kTransformType) {
    auto object = TestObject::Make(document, 0, elements.at(element), ect::Atom(type));
    objects->push_back(object);
    return object;
  }
  // The first three elements (two paths and a text) as objects.
  void AddThree() {
    for (std::size_t i = 0; i < 3; ++i) Add(i);
  }
  SL::RectF UnionOfElements(std::initializer_list<std::size_t> which) {
    SL::RectF r;
    bool first = true;
    for (std::size_t i : which) {
      const SL::RectF b = ect::BoxOf(elements[i].get());
      // The first box replaces the default rectangle instead of being joined with it, so the
      // default never becomes part of the result.
      r = first ? b : SL::RectF::Union(r, b);
      first = false;
    }
    return r;
  }
  // Call this after the objects are added: the constructor reads their bounds. The list is shared,
  // not copied, so RemoveObject shortens the fixture's own list.
  std::unique_ptr<MultiSelectTransformer> Make() {
    return std::make_unique<MultiSelectTransformer>(document, 0, objects, CreateSnapData());
  }

  EditObjectsPtr objects;
};

TEST_F(Transformer, StartsAroundItsObjectsWithTheIdentity) {
  AddThree();
  auto t = Make();
  EXPECT_EQ(t->GetUserSpaceRect(), UnionOfElements({0, 1, 2}));
  // A default matrix is the identity, so nothing is pending after construction.
  EXPECT_EQ(t->GetTransform(), SL::Matrix());
  EXPECT_EQ(t->GetOperationTransform(), SL::Matrix());
  EXPECT_FALSE(t->IsPerformingOperation());
  EXPECT_EQ(t->GetOperationType(), BL::kTransformNone);
  EXPECT_EQ(t->GetObjects().get(), objects.get());
  EXPECT_EQ(t->GetPageIndex(), 0u);
  EXPECT_TRUE(t->GetSnapData());
  // Snap info belongs to a running operation, so there is none until SetSnapInfo is called.
  EXPECT_FALSE(t->GetSnapInfo());
  const edit::_MatrixDecompose identity(t->GetTransform());
  EXPECT_EQ(identity.scaleX, 1.0f);
  EXPECT_EQ(identity.scaleY, 1.0f);
  EXPECT_EQ(identity.rotation, 0.0f);
  EXPECT_EQ(identity.shear, 0.0f);
  EXPECT_EQ(identity.translateX, 0.0f);
  EXPECT_EQ(identity.translateY, 0.0f);
}

TEST_F(Transformer, ADragBackToTheStartCommitsNothing) {
  AddThree();
  auto t = Make();
  int signals = 0;
  t->ChangeSignal().connect([&] { ++signals; });
  const unsigned depth = ect::UndoDepth(document);
  t->StartOperation(BL::kTransformMove);
  EXPECT_TRUE(t->IsPerformingOperation());
  t->SetOperationTransform(SL::Matrix(1, 0, 0, 1, 30, 0));
  // The total is compared, not the path: the drag went out to 30, but it ends 0.00005 from the
  // start, which counts as no change.
  t->SetOperationTransform(SL::Matrix(1, 0, 0, 1, 0.00005f, 0));
  EXPECT_EQ(signals, 2);
  t->SetSnapInfo(CreateSnapInfo({}, {}, {}));
  t->EndOperation();
  // Two signals came from the two SetOperationTransform calls. An end without a commit adds none.
  EXPECT_EQ(signals, 2);
  EXPECT_FALSE(t->IsPerformingOperation());
  EXPECT_FALSE(t->GetSnapInfo());
  EXPECT_EQ(ect::UndoDepth(document), depth);
  for (const auto& o : *objects) EXPECT_EQ(TestObject::Of(o)->applied, 0);
}

TEST_F(Transformer, AMoveOfThreeIsOneUndoStep) {
  AddThree();
  std::vector<SL::Matrix> before;
  // Copies of the matrices, because the elements themselves change when the move is committed.
  for (std::size_t i = 0; i < 3; ++i) before.push_back(ect::MatrixOf(elements[i].get()));
  auto t = Make();
  int signals = 0;
  t->ChangeSignal().connect([&] { ++signals; });
  const unsigned depth = ect::UndoDepth(document);
  t->StartOperation(BL::kTransformMove);
  t->SetOperationTransform(SL::Matrix(1, 0, 0, 1, 25, -10));
  t->EndOperation();
  // One signal for SetOperationTransform and one for the commit; StartOperation sends none.
  EXPECT_EQ(signals, 2);
  EXPECT_EQ(t->GetTransform(), SL::Matrix(1, 0, 0, 1, 25, -10));
  const SL::PointF position = t->GetPosition_PropertyTest();
  EXPECT_NEAR(position.x, 25.0f, kTolerance);
  EXPECT_NEAR(position.y, -10.0f, kTolerance);
  for (std::size_t i = 0; i < 3; ++i) {
    ExpectMatrix(ect::MatrixOf(elements[i].get()), before[i] * SL::Matrix(1, 0, 0, 1, 25, -10));
  }
  EXPECT_EQ(ect::UndoDepth(document), depth + 1);
  // A second move starts from the committed one: only the difference is
  // applied to the objects.
  t->StartOperation(BL::kTransformMove);
  EXPECT_EQ(t->GetOperationTransform(), t->GetTransform());
  // The transform given is the total since construction, not a step. With (25, -10) committed,
  // (30, -10) moves the objects by (5, 0); added up as a step it would end at (55, -20).
  t->SetOperationTransform(SL::Matrix(1, 0, 0, 1, 30, -10));
  t->EndOperation();
  ExpectMatrix(ect::MatrixOf(elements[0].get()), before[0] * SL::Matrix(1, 0, 0, 1, 30, -10));
  EXPECT_EQ(ect::UndoDepth(document), depth + 2);

  // One undo for each committed operation, whatever the number of objects in it.
  document->Undo();
  document->Undo();
  for (std::size_t i = 0; i < 3; ++i) ExpectMatrix(ect::MatrixOf(elements[i].get()), before[i]);
}

TEST_F(Transformer, ARotationTurnsTheFrameAboutItsCentre) {
  AddThree();
  auto t = Make();
  const SL::PointF centre = t->GetRotationOrigin();
  const SL::RectF r = t->GetUserSpaceRect();
  EXPECT_NEAR(centre.x, (r.Left() + r.Right()) / 2, kTolerance);
  EXPECT_NEAR(centre.y, (r.Bottom() + r.Top()) / 2, kTolerance);
  const float angle = std::numbers::pi_v<float> / 6;
  // Built about the frame's own centre, so the centre must come out unchanged during and after the
  // turn.
  const SL::Matrix turn = Rotation(angle, centre);
  t->StartOperation(BL::kTransformRotate);
  t->SetOperationTransform(turn);
  // The origin stays at the committed frame's centre during the rotation.
  const SL::PointF during = t->GetRotationOrigin();
  EXPECT_NEAR(during.x, centre.x, kTolerance);
  EXPECT_NEAR(during.y, centre.y, kTolerance);
  // Read while the operation still runs, so the property follows the pending transform and not
  // only the committed one. A sixth of pi is 0.5236.
  EXPECT_NEAR(t->GetRotation_PropertyTest(), 0.5236f, 1e-4);
  t->EndOperation();
  ExpectMatrix(t->GetTransform(), turn);
  EXPECT_NEAR(t->GetRotation_PropertyTest(), 0.5236f, 1e-4);
  const SL::PointF scale = t->GetScaling_PropertyTest();
  EXPECT_NEAR(scale.x, 1.0f, kTolerance);
  EXPECT_NEAR(scale.y, 1.0f, kTolerance);
  // A turned quad around the same centre.
  const SL::Quad q = t->GetBounds();
  // The corners go row by row, not around the outline: p4 is (x2, y2), diagonally opposite p1.
  const SL::Quad want = turn.MapQuad(SL::Quad(SL::PointF(r.x1, r.y1), SL::PointF(r.x2, r.y1),
                                              SL::PointF(r.x1, r.y2), SL::PointF(r.x2, r.y2)));
  EXPECT_NEAR(q.p1.x, want.p1.x, kTolerance);
  EXPECT_NEAR(q.p4.y, want.p4.y, kTolerance);
  EXPECT_FALSE(q.IsRect());
  const SL::PointF after = t->GetRotationOrigin();
  EXPECT_NEAR(after.x, centre.x, kTolerance);
  EXPECT_NEAR(after.y, centre.y, kTolerance);
  // The rectangle stays as it was before the turn; the rotation is kept in the transform, and
  // GetBounds joins the two.
  EXPECT_EQ(t->GetUserSpaceRect(), r);
}

TEST_F(Transformer, OneCorrectingObjectRebuildsAnUprightFrame) {
  AddThree();
  // One object with a correction is enough. After the commit its place no longer follows from the
  // old frame and the matrix, so the frame is taken anew from the elements and the transform
  // starts again at the identity.
  TestObject::Of(objects->at(1))->correction = 7.0f;
  auto t = Make();
  t->StartOperation(BL::kTransformRotate);
  t->SetOperationTransform(Rotation(0.3f, t->GetRotationOrigin()));
  t->EndOperation();
  EXPECT_EQ(t->GetTransform(), SL::Matrix());
  EXPECT_EQ(t->GetUserSpaceRect(), UnionOfElements({0, 1, 2}));
  EXPECT_TRUE(t->GetBounds().IsRect());
}

TEST_F(Transformer, RemoveObjectTakesOnlyThatObject) {
  AddThree();
  auto t = Make();
  const SL::RectF all = t->GetUserSpaceRect();
  // Wraps the fourth element, which no object in the list uses.
  auto stranger = TestObject::Make(document, 0, elements[3], ect::Atom(BL::kTransformType));
  t->RemoveObject(stranger);
  EXPECT_EQ(objects->size(), 3u);
  EXPECT_EQ(t->GetUserSpaceRect(), all);
  // The same element in another object is still a stranger.
  t->RemoveObject(TestObject::Make(document, 0, elements[0], ect::Atom(BL::kTransformType)));
  EXPECT_EQ(objects->size(), 3u);
  // A copy of the pointer, so the argument does not refer to the list slot that is about to be
  // removed.
  const auto middle = objects->at(1);
  t->RemoveObject(middle);
  // An ASSERT, because the next lines index into the list.
  ASSERT_EQ(objects->size(), 2u);
  EXPECT_EQ(TestObject::Of(objects->at(0))->element(), elements[0].get());
  EXPECT_EQ(TestObject::Of(objects->at(1))->element(), elements[2].get());
  EXPECT_EQ(t->GetUserSpaceRect(), UnionOfElements({0, 2}));
}

TEST_F(Transformer, HitTestAsksInOrderAndStopsAtTheFirstHit) {
  AddThree();
  auto t = Make();
  // The middle of a filled path's box, which is sure to hit the first object.
  const SL::RectF first = ect::BoxOf(elements[0].get());
  EXPECT_TRUE(t->HitTest(SL::PointF((first.Left() + first.Right()) / 2, (first.Bottom() + first.Top()) / 2)));
  EXPECT_EQ(TestObject::Of(objects->at(0))->hitTests, 1);
  EXPECT_EQ(TestObject::Of(objects->at(1))->hitTests, 0);
  EXPECT_FALSE(t->HitTest(SL::PointF(600, 5)));
  // The miss has to ask every object. The third was not asked during the hit before, so its count
  // is now 1.
  EXPECT_EQ(TestObject::Of(objects->at(2))->hitTests, 1);
}

TEST_F(Transformer, AnEmptyGroup) {
  auto t = Make();
  EXPECT_FALSE(t->HitTest(SL::PointF(20, 20)));
  EXPECT_FALSE(t->CanCopyToClipboard());
  EXPECT_EQ(t->GetUserSpaceRect(), SL::RectF());
  const unsigned depth = ect::UndoDepth(document);
  t->StartOperation(BL::kTransformMove);
  t->SetOperationTransform(SL::Matrix(1, 0, 0, 1, 5, 5));
  t->EndOperation();
  // The transform is committed even without objects, but with nothing to change no undo step
  // appears.
  EXPECT_EQ(t->GetTransform(), SL::Matrix(1, 0, 0, 1, 5, 5));
  EXPECT_EQ(ect::UndoDepth(document), depth);
}

TEST_F(Transformer, DeleteIsOneUndoStep) {
  AddThree();
  auto t = Make();
  const unsigned depth = ect::UndoDepth(document);
  t->Delete();
  // Deleting marks the objects and leaves them in the list, so an undo can clear the mark on the
  // same objects.
  for (const auto& o : *objects) EXPECT_TRUE(TestObject::Of(o)->deleted);
  EXPECT_EQ(objects->size(), 3u);
  EXPECT_EQ(ect::UndoDepth(document), depth + 1);
  document->Undo();
  for (const auto& o : *objects) EXPECT_FALSE(TestObject::Of(o)->deleted);
}

TEST_F(Transformer, AFailureHalfWayClosesTheTransactionAndLeavesTheRest) {
  const struct {
    const char* name;
    Failure failure;
  } cases[] = {
      {"SetEditCTM answers 2", {Failure::At::kSetEditCTM, 0, SOResult::kFailed}},
      {"ApplyEdit answers 2", {Failure::At::kApplyEdit, 0, SOResult::kFailed}},
      {"ApplyEdit answers 3", {Failure::At::kApplyEdit, 0, SOResult::kInvalidArgument}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The test framework has already called this once. It is repeated because the previous case
    // left its objects in the list and a failure set on one of them.
    SetUp();
    AddThree();
    std::vector<SL::Matrix> before;
    for (std::size_t i = 0; i < 3; ++i) before.push_back(ect::MatrixOf(elements[i].get()));
    // The middle object fails, so one object comes before the failure and one after it.
    TestObject::Of(objects->at(1))->failure = c.failure;
    auto t = Make();
    const unsigned depth = ect::UndoDepth(document);
    t->StartOperation(BL::kTransformMove);
    t->SetOperationTransform(SL::Matrix(1, 0, 0, 1, 10, 0));
    // The exception must reach the caller, but not before the transaction is closed. Left open, it
    // would swallow the next command.
    EXPECT_THROW(t->EndOperation(), ServiceObjectException);
    // The first object moved, the others did not; the operation still runs.
    ExpectMatrix(ect::MatrixOf(elements[0].get()), before[0] * SL::Matrix(1, 0, 0, 1, 10, 0));
    ExpectMatrix(ect::MatrixOf(elements[1].get()), before[1]);
    ExpectMatrix(ect::MatrixOf(elements[2].get()), before[2]);
    // The commit did not take place: the type is still set and the transform is still the old one.
    EXPECT_EQ(t->GetOperationType(), BL::kTransformMove);
    EXPECT_EQ(t->GetTransform(), SL::Matrix());
    // The transaction was closed: the next command is a step of its own,
    // and one undo takes back the first object's move.
    EXPECT_EQ(ect::UndoDepth(document), depth + 1);
    document->Undo();
    ExpectMatrix(ect::MatrixOf(elements[0].get()), before[0]);
  }
}

TEST_F(Transformer, BoundsThatFailAtConstructionReachTheCaller) {
  Add(0);
  // The first object answers normally, so the failure comes while the union is being built.
  TestObject::Of(Add(1))->failure = {Failure::At::kGetBounds, 0, SOResult::kFailed};
  EXPECT_THROW(Make(), ServiceObjectException);
}

TEST_F(Transformer, DamagedAndSingularTransforms) {
  AddThree();
  std::vector<SL::Matrix> before;
  for (std::size_t i = 0; i < 3; ++i) before.push_back(ect::MatrixOf(elements[i].get()));
  auto t = Make();
  const unsigned depth = ect::UndoDepth(document);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // One bad number is in the scaling part and one in the translation, so a check on only one of
  // them is not enough. The operation ends, but neither the transform nor an object changes.
  for (const SL::Matrix& bad : {SL::Matrix(nan, 0, 0, 1, 0, 0), SL::Matrix(1, 0, 0, 1, inf, 0)}) {
    t->StartOperation(BL::kTransformMove);
    t->SetOperationTransform(bad);
    t->EndOperation();
    EXPECT_FALSE(t->IsPerformingOperation());
    EXPECT_EQ(t->GetTransform(), SL::Matrix());
  }
  EXPECT_EQ(ect::UndoDepth(document), depth);
  for (std::size_t i = 0; i < 3; ++i) ExpectMatrix(ect::MatrixOf(elements[i].get()), before[i]);

  // Scaled to nothing: committed, and decomposed without NaN.
  t->StartOperation(BL::kTransformScale);
  // The scaling part is all zero, while the translation (50, 60) has to survive the decomposition.
  t->SetOperationTransform(SL::Matrix(0, 0, 0, 0, 50, 60));
  t->EndOperation();
  const SL::PointF scale = t->GetScaling_PropertyTest();
  EXPECT_EQ(scale.x, 0.0f);
  EXPECT_EQ(scale.y, 0.0f);
  EXPECT_EQ(t->GetRotation_PropertyTest(), 0.0f);
  const edit::_MatrixDecompose d(t->GetTransform());
  EXPECT_EQ(d.shear, 0.0f);
  EXPECT_EQ(d.translateX, 50.0f);
  // The next operation starts from a transform that cannot be inverted: the
  // identity stands in for its inverse, and nothing undefined is written.
  t->StartOperation(BL::kTransformMove);
  // The change for the objects is the inverse of the committed transform times the new one. With
  // the identity in place of the inverse, it is simply the new transform.
  t->SetOperationTransform(SL::Matrix(1, 0, 0, 1, 3, 3));
  t->EndOperation();
  for (std::size_t i = 0; i < 3; ++i) {
    const SL::Matrix m = ect::MatrixOf(elements[i].get());
    EXPECT_TRUE(std::isfinite(m.a) && std::isfinite(m.h) && std::isfinite(m.v));
  }
}

TEST_F(Transformer, KeepsItsDocumentWhenEveryOtherHolderLetsGo) {
  AddThree();
  auto t = Make();
  const SL::Matrix before = ect::MatrixOf(elements[0].get());
  // A raw pointer, used to read the element after the test has given up its document.
  _PDEElementRec* first = elements[0].get();
  // From here on the transformer has to keep the document alive by itself, for the commit as well
  // as for the undo.
  document = nullptr;
  t->StartOperation(BL::kTransformMove);
  t->SetOperationTransform(SL::Matrix(1, 0, 0, 1, 4, 4));
  t->EndOperation();
  ExpectMatrix(ect::MatrixOf(first), before * SL::Matrix(1, 0, 0, 1, 4, 4));
  t->GetDoc()->Undo();
  ExpectMatrix(ect::MatrixOf(first), before);
  // The objects go first, while the transformer still holds the document; after that the
  // transformer lets go.
  objects->clear();
  t.reset();
}

TEST(MatrixDecompose, ScalesRotationAndShear) {
  // The width is the length of (a, b), and the height is the determinant divided by that width.
  // For (0, 2, -2, 0) the width is 2 and the height 4 / 2 = 2, turned by a quarter. A half turn
  // gives positive scales and a rotation of pi, not two negative scales. With (a, b) at zero there
  // is no direction to measure from, so the height is 0 too, although (c, d) is not zero.
  const struct {
    SL::Matrix m;
    float sx, sy, rotation, shear;
  } cases[] = {
      {SL::Matrix(), 1, 1, 0, 0},
      {SL::Matrix(2, 0, 0, 3, 7, 8), 2, 3, 0, 0},
      {SL::Matrix(0, 2, -2, 0, 0, 0), 2, 2, std::numbers::pi_v<float> / 2, 0},
      {SL::Matrix(-1, 0, 0, -1, 0, 0), 1, 1, std::numbers::pi_v<float>, 0},
      {SL::Matrix(0, 0, 1, 1, 4, 5), 0, 0, 0, 0},
      // Collinear columns: no height, and no division by it.
      {SL::Matrix(1, 0, 2, 0, 0, 0), 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const edit::_MatrixDecompose d(c.m);
    EXPECT_NEAR(d.scaleX, c.sx, kTolerance);
    EXPECT_NEAR(d.scaleY, c.sy, kTolerance);
    EXPECT_NEAR(d.rotation, c.rotation, kTolerance);
    EXPECT_NEAR(d.shear, c.shear, kTolerance);
    // Compared exactly, since the translation is taken over without any arithmetic.
    EXPECT_EQ(d.translateX, c.m.h);
    EXPECT_EQ(d.translateY, c.m.v);
  }
}

}  // namespace
