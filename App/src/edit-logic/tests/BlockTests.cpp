// Whole text blocks: transforming, adding and deleting them.
#include <gtest/gtest.h>

#include <cmath>

#include "CommandTestSupport.h"

namespace elt {
namespace {

// Repeats the present placement of block 0 of page 1 except for x, with scaling off, so position
// is the one thing the command finds changed.
TransformTextBlockData Moved(OpenedDocument& doc, const Placement& p, float dx) {
  return TransformTextBlockData{doc.ptr(), 1,       0,        p.position.x + dx, p.position.y, p.angle,
                                p.width,   p.height, false,    p.reflected};
}

TEST(TransformTextBlock, AMoveSetsOnlyThePositionAndUndoPutsItBack) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  const Placement start = PlacementOf(doc, 1, 0);
  const SLRectF boxBefore = doc.BlockBox(1, 0);
  // Must be built before the command runs, since it records only while its table is installed.
  // Each Take empties the log, so a later list holds just the calls made since.
  RecordingWriteTable table;
  TransformTextBlockData record = Moved(doc, start, 30);
  doc.Do("TransformTextBlock", &record);
  // The whole list is compared: a call that sets the unchanged size, angle or reflection would
  // fail here, as would a second layout update.
  EXPECT_EQ(table.Take(), (std::vector<std::string>{"PDETextBlockSetPosition", "PDETextBlockUpdateLayout"}));
  EXPECT_NEAR(PlacementOf(doc, 1, 0).position.x, start.position.x + 30, 0.01);
  std::vector<Report> done = doc.TakeReports();
  ASSERT_EQ(done.size(), 1u);
  // One report carries both places, the box before the move and the box after it, so that the old
  // area is repainted too.
  ASSERT_EQ(done[0].rects.size(), 2u);
  EXPECT_TRUE(SameRect(done[0].rects[0], boxBefore));
  EXPECT_TRUE(SameRect(done[0].rects[1], doc.BlockBox(1, 0)));
  EXPECT_TRUE(doc.PageModified(1));

  doc->Undo();
  doc->Redo();
  doc->Undo();
  EXPECT_NEAR(PlacementOf(doc, 1, 0).position.x, start.position.x, 0.01);
  for (const Report& r : doc.TakeReports()) EXPECT_EQ(r.rects.size(), 2u);
}

// Doing sets reflection, size, rotation, then position; undoing sets them in reverse. The layout
// update comes last both ways, after all four values are in place.
TEST(TransformTextBlock, DoAndUndoExchangeInOppositeOrders) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  const Placement start = PlacementOf(doc, 1, 0);
  RecordingWriteTable table;
  // Position, angle, width and reflection all differ from the start, so each setter has to be
  // called. The height stays: a change of width alone is enough for the size call.
  TransformTextBlockData record{doc.ptr(), 1, 0, start.position.x + 10, start.position.y - 10, 0.5f,
                                start.width + 40, start.height, false, !start.reflected};
  doc.Do("TransformTextBlock", &record);
  EXPECT_EQ(table.Take(), (std::vector<std::string>{"PDETextBlockSetReflected", "PDETextBlockSetSize",
                                                    "PDETextBlockSetRotate", "PDETextBlockSetPosition",
                                                    "PDETextBlockUpdateLayout"}));
  EXPECT_NE(PlacementOf(doc, 1, 0).reflected, start.reflected);
  doc->Undo();
  EXPECT_EQ(table.Take(), (std::vector<std::string>{"PDETextBlockSetPosition", "PDETextBlockSetRotate",
                                                    "PDETextBlockSetSize", "PDETextBlockSetReflected",
                                                    "PDETextBlockUpdateLayout"}));
  const Placement back = PlacementOf(doc, 1, 0);
  EXPECT_NEAR(back.position.x, start.position.x, 0.01);
  EXPECT_NEAR(back.width, start.width, 0.01);
  EXPECT_NEAR(back.angle, start.angle, 0.0001);
  EXPECT_EQ(back.reflected, start.reflected);
}

TEST(TransformTextBlock, ScaleMakesTheTextBiggerWhereResizeReflowsIt) {
  for (bool scale : {false, true}) {
    // Opened anew for each pass, so the scaling pass does not start from the block the resize pass
    // has doubled.
    OpenedDocument doc(Fixture("three-pages.pdf"));
    const Placement start = PlacementOf(doc, 1, 0);
    const float sizeBefore = FontOf(doc.At(1, 1)).size;
    TransformTextBlockData record{doc.ptr(), 1, 0, start.position.x, start.position.y, start.angle,
                                  start.width * 2, start.height * 2, scale, start.reflected};
    doc.Do("TransformTextBlock", &record);
    const float sizeAfter = FontOf(doc.At(1, 1)).size;
    // With scaling, doubling both sides doubles the font size, 10 to 20 for instance; without it
    // the size stays and the text flows into the larger box.
    EXPECT_NEAR(sizeAfter, scale ? sizeBefore * 2 : sizeBefore, 0.05) << scale;
  }
}

TEST(TransformTextBlock, AStaleIndexChangesNothingAndReportsNoRectangle) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  // Page 1 has three blocks, so index 7 names none. The command still has to return without
  // throwing, because this call is not wrapped in FailureOf.
  TransformTextBlockData record{doc.ptr(), 1, 7, 10, 10, 0, 50, 20, false, false};
  doc.Do("TransformTextBlock", &record);
  EXPECT_TRUE(doc.TakeReports().empty());
  EXPECT_EQ(doc.TextBlocks(1), 3);
  // A missing page, unlike a missing block, makes the command fail. FailureOf gives -1 when
  // nothing was thrown, so any other code means a refusal.
  TransformTextBlockData beyond{doc.ptr(), 9, 0, 10, 10, 0, 50, 20, false, false};
  EXPECT_NE(FailureOf([&] { doc.Do("TransformTextBlock", &beyond); }).code, -1);
}

TEST(NewTextBlock, AddsTheLastBlockWithoutReportsOrFlags) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  NewTextBlockParams record{doc.ptr(), 1, {60, 40}, FontOf(doc.At(1, 0))};
  doc.Do("NewTextBlock", &record);
  EXPECT_EQ(doc.TextBlocks(1), 4);
  const SLRectF last = doc.BlockBox(1, 3);
  // The left edge of the box may lie up to 6 units from the requested x of 60.
  EXPECT_NEAR(last.x1, 60, 6);
  doc->Undo();
  EXPECT_EQ(doc.TextBlocks(1), 3);
  doc->Redo();
  EXPECT_EQ(doc.TextBlocks(1), 4);
  // Read after doing, undoing and redoing, so it covers all three.
  EXPECT_TRUE(doc.TakeReports().empty());
  NewTextBlockParams nowhere{doc.ptr(), 40, {60, 40}, FontOf(doc.At(1, 0))};
  const Failure f = FailureOf([&] { doc.Do("NewTextBlock", &nowhere); });
  EXPECT_EQ(f.message, L"NewTextBlock command failed");
  // The one step is the block added above; the failed command put nothing on the stack.
  EXPECT_EQ(doc.UndoCount(), 1u);
}

// The page must have a block at this index: the result of the read is not looked at, and the
// handle stays null if the call writes none.
TextBlockHolder Block(OpenedDocument& doc, unsigned page, int index) {
  _PDETextBlockRec* raw = nullptr;
  ZUVI_READ(PDPageGetTextBlock)(doc.Page(page).get(), index, &raw);
  return TextBlockHolder(raw, true);
}

TEST(DeleteTextBlock, RemovesAndRestoresTheBlockWithItsBox) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  // Taken while the block still exists, because the reports of the deletion, the undo and the redo
  // are all compared with it.
  const SLRectF box = doc.BlockBox(1, 1);
  DeleteTextBlockParams record{doc.ptr(), 1, Block(doc, 1, 1)};
  doc.Do("DeleteTextBlock", &record);
  EXPECT_EQ(doc.TextBlocks(1), 2);
  EXPECT_TRUE(doc.PageModified(1));
  doc->Undo();
  EXPECT_EQ(doc.TextBlocks(1), 3);
  doc->Redo();
  EXPECT_EQ(doc.TextBlocks(1), 2);
  const std::vector<Report> reports = doc.TakeReports();
  ASSERT_EQ(reports.size(), 3u);
  for (const Report& r : reports) EXPECT_TRUE(SameRect(r.rects.at(0), box));
}

TEST(DeleteTextBlock, EmptyForeignAndOutOfRangeBlocksChangeNothing) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  // The page is valid here, so the empty holder is the sole reason for the refusal.
  DeleteTextBlockParams empty{doc.ptr(), 1, TextBlockHolder()};
  Failure f = FailureOf([&] { doc.Do("DeleteTextBlock", &empty); });
  EXPECT_EQ(f.code, SOResult::kInvalidArgument);
  EXPECT_EQ(f.message, L"DeleteTextBlock command failed");
  // A block of page 0 named as one of page 1.
  DeleteTextBlockParams foreign{doc.ptr(), 1, Block(doc, 0, 0)};
  f = FailureOf([&] { doc.Do("DeleteTextBlock", &foreign); });
  EXPECT_NE(f.code, -1);
  // The block is a real one of page 1; only the page number is out of range.
  DeleteTextBlockParams beyond{doc.ptr(), 9, Block(doc, 1, 0)};
  EXPECT_NE(FailureOf([&] { doc.Do("DeleteTextBlock", &beyond); }).code, -1);
  // One block on page 0 and three on page 1 are the counts the document opened with.
  EXPECT_EQ(doc.TextBlocks(0), 1);
  EXPECT_EQ(doc.TextBlocks(1), 3);
  EXPECT_TRUE(doc.TakeReports().empty());
  EXPECT_EQ(doc.UndoCount(), 0u);
}

}  // namespace
}  // namespace elt
