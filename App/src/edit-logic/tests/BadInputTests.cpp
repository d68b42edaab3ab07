// What a sender can get wrong: positions of another document, ranges over
// many pages, placements that are no size, undoing past the stack, and the
// page range's own bookkeeping.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <utility>

#include "CaretCommandPageRange.h"
#include "CommandTestSupport.h"

namespace elt {
namespace {

TEST(BadInput, PositionsOfAnotherDocumentChangeNeither) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  OpenedDocument other(Fixture("gap.pdf"));
  const std::wstring mine = doc.Text(0), theirs = other.Text(0);
  DeleteCharsRangeParams mixed{doc.ptr(), doc.At(0, 1), other.At(0, 4)};
  EXPECT_NE(FailureOf([&] { doc.Do("DeleteCharsRange", &mixed); }).code, -1);
  InsertCharParams foreign{doc.ptr(), other.At(0, 2), FontOf(other.At(0, 2)), L'q'};
  EXPECT_NE(FailureOf([&] { doc.Do("InsertChar", &foreign); }).code, -1);
  EXPECT_EQ(doc.Text(0), mine);
  EXPECT_EQ(other.Text(0), theirs);
  EXPECT_EQ(doc.UndoCount(), 0u);
  EXPECT_EQ(other.UndoCount(), 0u);
}

TEST(BadInput, ARangeOverAThousandPagesIsOneStep) {
  OpenedDocument doc(ManyPages(1000));
  ChangeTextColorParams record{{doc.ptr(), doc.At(0, 0), doc.At(999, 4)}, 0x000000FF};
  doc.Do("ChangeTextColor", &record);
  EXPECT_EQ(doc.TakeReports().size(), 1000u);
  EXPECT_EQ(doc.UndoCount(), 1u);
  doc->Undo();
  EXPECT_EQ(doc.Text(999), L"Page 999");
}

// A size far past any page is refused before anything is laid out.
TEST(BadInput, ABlockSizedPastTheLargestPageIsRefused) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  const Placement start = PlacementOf(doc, 1, 0);
  for (const auto& [width, height] : {std::pair{1.6e9f, start.height}, {start.width, 1.6e9f}, {-1.6e9f, -1.6e9f}}) {
    for (const bool scale : {false, true}) {
      TransformTextBlockData record{doc.ptr(), 1, 0, start.position.x, start.position.y, 0, width, height, scale,
                                    false};
      EXPECT_NE(FailureOf([&] { doc.Do("TransformTextBlock", &record); }).code, -1) << width << " " << scale;
    }
  }
  EXPECT_EQ(doc.UndoCount(), 0u);
  EXPECT_NEAR(PlacementOf(doc, 1, 0).width, start.width, 0.01);
  SaveCopy(doc, "sized-past-the-page.pdf");
}

TEST(BadInput, NegativeSizesAndUndoPastTheStackLeaveASoundDocument) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  TransformTextBlockData negative{doc.ptr(), 1, 0, 40, 270, 0, -120, -30, false, false};
  const Failure f = FailureOf([&] { doc.Do("TransformTextBlock", &negative); });
  if (f.code == -1) doc->Undo();
  EXPECT_EQ(doc.Text(1).substr(0, 16), L"Alpha beta gamma");
  // An empty stack refuses the undo and changes nothing.
  FailureOf([&] { doc->Undo(); });
  FailureOf([&] { doc->Undo(); });
  EXPECT_EQ(doc.Text(1).substr(0, 16), L"Alpha beta gamma");
  EXPECT_EQ(doc.UndoCount(), 0u);
}

TEST(PageRange, GrowsOnlyPagesWithEntriesAndOrdersItsEnds) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  edit_logic::_CaretCommandPageRange forward(doc.ptr(), doc.At(0, 2), doc.At(1, 5));
  edit_logic::_CaretCommandPageRange backward(doc.ptr(), doc.At(1, 5), doc.At(0, 2));
  ASSERT_EQ(forward.Pages().size(), 2u);
  ASSERT_EQ(backward.Pages().size(), 2u);
  for (unsigned p : {0u, 1u})
    EXPECT_TRUE(SameRect(forward.Pages().at(p).damaged, backward.Pages().at(p).damaged)) << p;
  const SL::RectF box(1, 2, 3, 4);
  forward.UpdatePageDamagedRect(2, box);
  EXPECT_EQ(forward.Pages().count(2), 0u);
  edit_logic::_CaretCommandPageRange equal(doc.ptr(), doc.At(1, 3), doc.At(1, 3));
  ASSERT_EQ(equal.Pages().size(), 1u);
  EXPECT_TRUE(IsZero(equal.Pages().at(1).damaged));
  // A union with a real box stretches the zero rectangle to the origin.
  equal.UpdatePageDamagedRect(1, SL::RectF(10, 20, 30, 40));
  EXPECT_TRUE(SameRect(equal.Pages().at(1).damaged, SL::RectF(0, 0, 30, 40)));
}

TEST(MergeTextBlocks, TheLastBlocksOfAPageAndTheEndOfTheDocument) {
  // The later end inside the last block of a page with a following page.
  OpenedDocument doc(Fixture("three-pages.pdf"));
  CaretCommandData record{doc.ptr(), doc.At(1, 20), doc.At(1, 33)};
  ZUVI::CharRange merged;
  doc.Do("MergeTextBlocks", &record)->GetResult(&merged);
  EXPECT_EQ(doc.TextBlocks(1), 2);
  EXPECT_TRUE(merged.Begin() == doc.At(1, 17));
  doc->Undo();
  EXPECT_EQ(doc.TextBlocks(1), 3);

  // The merged block ends the document: the first run adds no box.
  OpenedDocument gap(Fixture("gap.pdf"));
  CaretCommandData last{gap.ptr(), gap.At(2, 1), gap.At(2, 5)};
  gap.Do("MergeTextBlocks", &last);
  EXPECT_EQ(gap.TextBlocks(2), 1);
  ASSERT_EQ(gap.TakeReports().size(), 1u);
}

}  // namespace
}  // namespace elt
