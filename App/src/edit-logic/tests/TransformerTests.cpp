// The text block transformer: placement and matrix both ways, the frame's
// geometry and hit test, and gestures written back to real pages through
// the command stack.
#include <gtest/gtest.h>

#include <tuple>

#include <cmath>
#include <memory>

#include "Caret.h"
#include "CommandTestSupport.h"
#include "TextBlockTransformer.h"

namespace elt {
namespace {

// Allowed error for values computed in memory. Positions read back from a page after a committed
// move are compared within 0.01 instead.
constexpr float kNear = 0.001f;
constexpr unsigned kPage = 1;
constexpr int kFirstBlock = 0;
constexpr int kTurnedBlock = 2;
// A character of the page's first and of its second block.
constexpr int kInFirstBlock = 2;
constexpr int kInSecondBlock = 20;

// Compares the six coefficients one by one, so a failure tells which of them is off.
void ExpectMatrix(const SL::Matrix& m, const SL::Matrix& want) {
  EXPECT_NEAR(m.a, want.a, kNear);
  EXPECT_NEAR(m.b, want.b, kNear);
  EXPECT_NEAR(m.c, want.c, kNear);
  EXPECT_NEAR(m.d, want.d, kNear);
  EXPECT_NEAR(m.h, want.h, kNear);
  EXPECT_NEAR(m.v, want.v, kNear);
}

void ExpectPoint(const SL::PointF& p, float x, float y) {
  EXPECT_NEAR(p.x, x, kNear);
  EXPECT_NEAR(p.y, y, kNear);
}

TEST(TextBlockTransformer, PlacementAndMatrixConvertBothWays) {
  struct Case {
    BL::_TextBlockTransform placement;
    SL::Matrix matrix;
  };
  // The matrix maps a unit square onto the frame, which is the block widened by 5 at each side and
  // by 2 above and below. For the first row that is 200 + 10 = 210 and 50 + 4 = 54, starting at
  // 100 - 5 = 95 and 700 + 2 = 702. Reflection turns the vertical margin over with the height,
  // hence -54 and 698. In the quarter turn the lengths 40 and 10 move to b and c, and the margin
  // offset (-5, 2) turns into (-2, -5), which takes (10, 20) to (8, 15).
  const Case cases[] = {
      {{100, 700, 200, 50, 0, false}, SL::Matrix(210, 0, 0, 54, 95, 702)},
      {{100, 700, 200, 50, 0, true}, SL::Matrix(210, 0, 0, -54, 95, 698)},
      // A quarter turn: the frame's x axis points up the page.
      {{10, 20, 30, 6, float(M_PI / 2), false}, SL::Matrix(0, 40, -10, 0, 8, 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.placement.reflected ? "reflected" : "upright");
    ExpectMatrix(BL::_TextBlockTransformToMatrix(c.placement), c.matrix);
    const BL::_TextBlockTransform back = BL::_MatrixToTextBlockTransform(c.matrix);
    EXPECT_NEAR(back.x, c.placement.x, kNear);
    EXPECT_NEAR(back.y, c.placement.y, kNear);
    EXPECT_NEAR(back.width, c.placement.width, kNear);
    EXPECT_NEAR(back.height, c.placement.height, kNear);
    EXPECT_NEAR(back.angle, c.placement.angle, kNear);
    EXPECT_EQ(back.reflected, c.placement.reflected);
  }
  // The unit square hangs below its origin, hence the height of -1. The corners come in the order
  // top left, top right, bottom left, bottom right, and the lower ones lie at 702 - 54 = 648.
  const SL::Quad q = BL::_MapRectToQuad(SL::Matrix(210, 0, 0, 54, 95, 702), SL::RectF(0, 0, 1, -1));
  ExpectPoint(q.p1, 95, 702);
  ExpectPoint(q.p2, 305, 702);
  ExpectPoint(q.p3, 95, 648);
  ExpectPoint(q.p4, 305, 648);
}

TEST(TextBlockTransformer, DistanceToAnEdge) {
  // The slanted cases are 3-4-5 triangles: from (13, 4) the nearest point is the end (10, 0),
  // which is 3 across and 4 down. A segment of no length has no direction to project on, so its
  // single point is measured.
  const SL::PointF a(0, 0), b(10, 0);
  EXPECT_FLOAT_EQ(BL::_DistanceToEdge(a, b, SL::PointF(5, 3)), 3);    // beside the segment
  EXPECT_FLOAT_EQ(BL::_DistanceToEdge(a, b, SL::PointF(-3, 4)), 5);   // before its start
  EXPECT_FLOAT_EQ(BL::_DistanceToEdge(a, b, SL::PointF(13, 4)), 5);   // past its end
  EXPECT_FLOAT_EQ(BL::_DistanceToEdge(a, a, SL::PointF(3, 4)), 5);    // a point for a segment
}

// Checks with EXPECT because the ASSERT macros can't be used in a function that returns a value.
// After a failed call the test therefore goes on with the holder made here.
TextBlockHolder BlockAt(OpenedDocument& doc, unsigned page, int index) {
  _PDETextBlockRec* raw = nullptr;
  EXPECT_EQ(ZUVI_READ(PDPageGetTextBlock)(doc.Page(page).get(), index, &raw), PDResultOK);
  return TextBlockHolder(raw, true);
}

TEST(TextBlockTransformer, FramesARealBlockAndHitsItsEdgesInPageUnits) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  const Placement p = PlacementOf(doc, kPage, kFirstBlock);
  ASSERT_GT(p.width, 0);
  BL::TextBlockTransformer t(doc.ptr(), kPage, BlockAt(doc, kPage, kFirstBlock));
  EXPECT_EQ(t.GetPageIndex(), kPage);
  EXPECT_FALSE(t.IsPerformingOperation());
  const SL::Quad q = t.GetBounds();
  // The frame is 5 wider than the block at each side and 2 higher above and below. Checking two
  // opposite corners fixes both margins.
  ExpectPoint(q.p1, p.position.x - 5, p.position.y + 2);
  ExpectPoint(q.p4, p.position.x + p.width + 5, p.position.y - p.height - 2);
  // The margins are equal on opposite sides, so the middle of the block is also the middle of the
  // frame.
  ExpectPoint(t.GetRotationOrigin(), p.position.x + p.width / 2, p.position.y - p.height / 2);
  const float top = p.position.y + 2;
  const float middle = p.position.x + p.width / 2;
  // The point lies straight above the middle of the top edge, so its distance is just the height
  // added. A distance of 3 page units still hits and 3.01 misses.
  EXPECT_TRUE(t.HitTest(SL::PointF(middle, top + 3.0f)));
  EXPECT_FALSE(t.HitTest(SL::PointF(middle, top + 3.01f)));

  BL::TextBlockTransformer turned(doc.ptr(), kPage, BlockAt(doc, kPage, kTurnedBlock));
  EXPECT_NEAR(turned.GetRotation_PropertyTest(), PlacementOf(doc, kPage, kTurnedBlock).angle, kNear);
  // Without this the comparison above would also pass for a block that isn't turned at all.
  EXPECT_NE(PlacementOf(doc, kPage, kTurnedBlock).angle, 0);
}

TEST(TextBlockTransformer, AGestureIsOneUndoableCommandAndNoChangeIsNone) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  const Placement start = PlacementOf(doc, kPage, kFirstBlock);
  BL::TextBlockTransformer t(doc.ptr(), kPage, BlockAt(doc, kPage, kFirstBlock));
  const SL::Matrix before = t.GetTransform();

  // Started and ended without a change, or within the matrices' tolerance.
  t.StartOperation(BL::kTransformMove);
  t.EndOperation();
  t.StartOperation(BL::kTransformMove);
  SL::Matrix nudged = before;
  nudged.h += 0.00005f;
  t.SetOperationTransform(nudged);
  t.EndOperation();
  // Covers both gestures above: neither left an entry on the undo stack.
  EXPECT_EQ(doc.UndoCount(), 0u);
  ExpectMatrix(t.GetTransform(), before);

  t.StartOperation(BL::kTransformMove);
  EXPECT_TRUE(t.IsPerformingOperation());
  // Multiplying on the right moves the frame in page units, so 30 and -20 are added to h and v
  // whatever the frame's size.
  t.SetOperationTransform(before * SL::Matrix(1, 0, 0, 1, 30, -20));
  // The position follows while the gesture is still running, before EndOperation makes the
  // command.
  ExpectPoint(t.GetPosition_PropertyTest(), start.position.x + 30, start.position.y - 20);
  t.EndOperation();
  EXPECT_FALSE(t.IsPerformingOperation());
  EXPECT_EQ(doc.UndoCount(), 1u);
  // Read from the document and not from the transformer, which shows that the command reached the
  // page.
  const Placement moved = PlacementOf(doc, kPage, kFirstBlock);
  EXPECT_NEAR(moved.position.x, start.position.x + 30, 0.01);
  EXPECT_NEAR(moved.position.y, start.position.y - 20, 0.01);
  EXPECT_NEAR(t.GetTransform().h, before.h + 30, 0.01);

  doc->Undo();
  EXPECT_NEAR(PlacementOf(doc, kPage, kFirstBlock).position.x, start.position.x, 0.01);
  // The undo changed the block without going through the transformer, so the transformer has to
  // take up the block's placement again before the comparison.
  t.UpdateTransform();
  ExpectMatrix(t.GetTransform(), before);
}

TEST(TextBlockTransformer, ADragOffThePageStaysFlushWithItsCropBox) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  BL::TextBlockTransformer t(doc.ptr(), kPage, BlockAt(doc, kPage, kFirstBlock));
  const SL::RectF crop = doc.Page(kPage).GetCropBox();
  t.StartOperation(BL::kTransformMove);
  t.SetOperationTransform(t.GetTransform() * SL::Matrix(1, 0, 0, 1, -1000, 0));
  const SL::Quad q = t.GetOperationBounds();
  // The left edge is the smaller x of the two left corners. A move 1000 units to the left is
  // stopped where that edge meets the crop box.
  EXPECT_NEAR(std::min(q.p1.x, q.p3.x), crop.Left(), kNear);
  // Only the direction that left the page is corrected; the height stays as it was.
  EXPECT_NEAR(q.p1.y, t.GetBounds().p1.y, kNear);
  // Above the page: the frame's top lands on the crop box's top.
  t.SetOperationTransform(t.GetTransform() * SL::Matrix(1, 0, 0, 1, 0, 5000));
  EXPECT_NEAR(t.GetOperationBounds().p1.y, crop.Top(), kNear);
  t.EndOperation();
}

// Shrunk below its margins, or widened past the largest page (a width of
// about 1.6e9 is what a pointer at the end of the integer range gives).
TEST(TextBlockTransformer, AFrameShrunkBelowItsMarginsIsNotWrittenAndTheGestureEnds) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  BL::TextBlockTransformer t(doc.ptr(), kPage, BlockAt(doc, kPage, kFirstBlock));
  const SL::Matrix before = t.GetTransform();
  // Chosen so that a frame of width before.a comes out 1.6e9 wide, as the scale factor is
  // multiplied by that width.
  const float across = 1.6e9f / before.a;
  for (const auto& [type, sx, sy] : {std::tuple{BL::kTransformScale, 0.0f, 0.0f}, {BL::kTransformScale, 0.01f, 0.01f},
                                     {BL::kTransformResize, across, 1.0f}, {BL::kTransformResize, 1.0f, across},
                                     {BL::kTransformScale, across, across}}) {
    t.StartOperation(type);
    // Multiplying on the left scales the unit square before it is placed, so the frame keeps its
    // origin. A frame 210 wide scaled by 0.01 would be 2.1 wide, less than the 10 its two side
    // margins take.
    t.SetOperationTransform(SL::Matrix(sx, 0, 0, sy, 0, 0) * before);
    t.EndOperation();
    EXPECT_FALSE(t.IsPerformingOperation());
  }
  // Counted after all five gestures, so none of them made a command, and the next line shows that
  // the frame is back where it began.
  EXPECT_EQ(doc.UndoCount(), 0u);
  ExpectMatrix(t.GetTransform(), before);
}

TEST(TextBlockTransformer, TheCaretKeepsItWithinABlockAndReplacesItInAnother) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  auto caret = std::make_shared<BL::Caret>(doc.ptr(), nullptr);
  // A caret that has not been placed yet has no block, and so no transformer.
  EXPECT_FALSE(caret->GetTextBlockTransformer());
  std::vector<std::string> order;
  caret->OnPropsChanged.connect([&] { order.push_back("props"); });
  caret->OnPositionChanged.connect([&](const ZUVI::CharIterator&) { order.push_back("position"); });
  caret->MoveTo(doc.At(kPage, kInFirstBlock));
  const auto first = caret->GetTextBlockTransformer();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetPageIndex(), kPage);
  caret->MoveRight();
  // Compares the pointers: moving inside the block must keep the same object, not make an equal
  // one.
  EXPECT_EQ(caret->GetTextBlockTransformer(), first);
  caret->MoveTo(doc.At(kPage, kInSecondBlock));
  const auto second = caret->GetTextBlockTransformer();
  EXPECT_NE(second, first);
  // Different transformers could still stand for one block, so the blocks themselves are compared
  // as well.
  EXPECT_FALSE(ZUVI_READ(PDETextBlockEqual)(first->GetTextBlock().get(), second->GetTextBlock().get()));
  // Three moves give three pairs, with "props" ahead of "position" in each. The step inside the
  // block signals both too, although the transformer stays the same.
  EXPECT_EQ(order, (std::vector<std::string>{"props", "position", "props", "position", "props", "position"}));
  // Snap data is collected when a gesture starts, not by moving.
  EXPECT_FALSE(second->GetSnapData());
}

}  // namespace
}  // namespace elt
