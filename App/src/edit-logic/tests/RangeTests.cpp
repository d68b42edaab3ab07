// The commands over a range of positions: the pages they report and whose
// flags they exchange, and each command's own first run.
#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "support-proxy/atom_of.h"

namespace elt {
namespace {

// The list keeps report order and repeats, so comparing it with an exact vector proves at once
// that no page is missing, doubled, out of turn or extra.
std::vector<unsigned> PagesOf(const std::vector<Report>& reports) {
  std::vector<unsigned> pages;
  for (const Report& r : reports) pages.push_back(r.page);
  return pages;
}

TEST(PageRange, ReportsEveryPageOfTheRangeOnceInOrderAndExchangesFlags) {
  OpenedDocument doc(Fixture("gap.pdf"));
  // From the last page back to the first: the middle page has no text, and
  // gets its entry from the update after the first run.
  ChangeFontSizeParams record{{doc.ptr(), doc.At(2, 3), doc.At(0, 2)}, 18.0f};
  // FailureOf answers code -1 when the command raised nothing. The check on the next line prints
  // the raised function and message, because a bare number would not tell which step refused.
  const Failure f = FailureOf([&] { doc.Do("ChangeFontSize", &record); });
  ASSERT_EQ(f.code, -1) << f.function << " " << std::string(f.message.begin(), f.message.end());
  std::vector<Report> done = doc.TakeReports();
  // The check is fatal because the lines after it index done[0] and done[1].
  ASSERT_EQ(PagesOf(done), (std::vector<unsigned>{0, 1, 2}));
  // The page without text is still reported, but with a zero rectangle, while page 0 has a real
  // one. A report is therefore no proof that something on the page was drawn differently.
  EXPECT_TRUE(IsZero(done[1].rects.at(0)));
  EXPECT_FALSE(IsZero(done[0].rects.at(0)));
  for (unsigned p : {0u, 1u, 2u}) EXPECT_TRUE(doc.PageModified(p)) << p;

  doc->Undo();
  // Only the undo's own three reports come back here, so the earlier TakeReports call must have
  // emptied the list.
  EXPECT_EQ(PagesOf(doc.TakeReports()), (std::vector<unsigned>{0, 1, 2}));
  doc->Redo();
  const std::vector<Report> redone = doc.TakeReports();
  ASSERT_EQ(redone.size(), 3u);
  // The redo has to hand back the rectangles of the first run, page by page. The zero rectangle of
  // the middle page is compared as well.
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(SameRect(redone[i].rects.at(0), done[i].rects.at(0)));
  EXPECT_TRUE(doc.PageModified(1));
}

TEST(PageRange, EqualEndsReportTheZeroRectangle) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  // Start and end are the same position, so the range holds no character. The run still counts as
  // done: it reports its page and takes one undo step.
  ChangeTextColorParams record{{doc.ptr(), doc.At(1, 4), doc.At(1, 4)}, 0x00FF0000};
  doc.Do("ChangeTextColor", &record);
  const std::vector<Report> reports = doc.TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].page, 1u);
  EXPECT_TRUE(IsZero(reports[0].rects.at(0)));
  EXPECT_EQ(doc.UndoCount(), 1u);
}

TEST(PageRange, ARefusedFirstRunReportsNothingAndLeavesEveryFlag) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  // The text is read before the command, so the comparison after the refusal does not depend on
  // what the fixture says.
  const std::wstring before = doc.Text(1);
  ChangeFontStyleParams record{{doc.ptr(), doc.At(1, 0), doc.At(1, 5)}, 4};
  const Failure f = FailureOf([&] { doc.Do("ChangeFontStyle", &record); });
  EXPECT_EQ(f.code, 19);
  EXPECT_EQ(f.message, L"ChangeFontStyle command failed");
  EXPECT_EQ(f.function, "_InitAndDoCommand");
  EXPECT_TRUE(doc.TakeReports().empty());
  EXPECT_EQ(doc.Text(1), before);
  EXPECT_EQ(doc.UndoCount(), 0u);
  // The variable starts as true, so the check passes only if IsModified really writes false into
  // it.
  bool modified = true;
  doc->IsModified(&modified);
  EXPECT_FALSE(modified);
}

TEST(DeleteCharsRange, ReversedEndsDeleteTheSameCharactersAcrossPages) {
  for (bool reversed : {false, true}) {
    // Each direction opens the document afresh, so the second pass does not rest on the undo of
    // the first.
    OpenedDocument doc(Fixture("three-pages.pdf"));
    const std::wstring page0 = doc.Text(0), page1 = doc.Text(1);
    // The range runs from character 6 of page 0 to character 6 of page 1. Page 0 keeps its
    // characters 0 to 5, the six of "First ".
    ZUVI::CharIterator a = doc.At(0, 6), b = doc.At(1, 6);
    DeleteCharsRangeParams record{doc.ptr(), reversed ? b : a, reversed ? a : b};
    doc.Do("DeleteCharsRange", &record);
    EXPECT_EQ(doc.Text(0), L"First ") << reversed;
    EXPECT_EQ(PagesOf(doc.TakeReports()), (std::vector<unsigned>{0, 1})) << reversed;
    // One undo has to bring back the text of both pages, since the deletion across them was a
    // single command.
    doc->Undo();
    EXPECT_EQ(doc.Text(0), page0);
    EXPECT_EQ(doc.Text(1), page1);
  }
}

TEST(ReplaceText, EqualEndsInsertAndBothPositionsStandAfterTheText) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  for (bool reversed : {false, true}) {
    // Positions 6 to 10 enclose "beta" in "Alpha beta gamma". They are fetched again in each pass
    // because the pass before has edited and undone the same open document.
    ZUVI::CharIterator a = doc.At(1, 6), b = doc.At(1, 10);
    ReplaceTextParams record{doc.ptr(), reversed ? b : a, reversed ? a : b, FontOf(a), L"BETA"};
    CaretCommandResult r;
    doc.Do("ReplaceText", &record)->GetResult(&r);
    EXPECT_EQ(doc.Text(1).substr(0, 16), L"Alpha BETA gamma");
    // The new text starts at 6 and has four characters, so both results stand at 10, whichever end
    // was passed first.
    EXPECT_TRUE(r.first == doc.At(1, 10));
    EXPECT_TRUE(r.second == doc.At(1, 10));
    doc->Undo();
  }
  // With equal ends nothing is removed. "Pre" goes in at 0 and the position after its three
  // characters is 3.
  ReplaceTextParams paste{doc.ptr(), doc.At(1, 0), doc.At(1, 0), FontOf(doc.At(1, 0)), L"Pre"};
  CaretCommandResult r;
  doc.Do("ReplaceText", &paste)->GetResult(&r);
  EXPECT_EQ(doc.Text(1).substr(0, 8), L"PreAlpha");
  EXPECT_TRUE(r.second == doc.At(1, 3));
}

TEST(ChangeFont, ReversedEndsKeepTheirOrderInTheResult) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  uint32_t family = SL::AtomOf("Liberation Serif");
  ChangeFontParams record{doc.ptr(), doc.At(1, 10), doc.At(1, 6), family, 1};
  CaretCommandResult r;
  doc.Do("ChangeFont", &record)->GetResult(&r);
  EXPECT_EQ(doc.Text(1).substr(0, 16), L"Alpha beta gamma");
  // first answers for the position passed as start, the later end.
  EXPECT_TRUE(r.second < r.first);
}

TEST(AttributeCommands, ValuesThatChangeNothingStillSucceedAndUndo) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  const std::wstring before = doc.Text(1);
  // The three values -1, 0.0 and -3.0 are accepted and leave the text as it was, yet each run adds
  // an undo step. That makes the count of 3 below.
  ChangeFontStyleParams minusOne{{doc.ptr(), doc.At(1, 0), doc.At(1, 5)}, -1};
  doc.Do("ChangeFontStyle", &minusOne);
  ChangeFontSizeParams zero{{doc.ptr(), doc.At(1, 0), doc.At(1, 5)}, 0.0f};
  doc.Do("ChangeFontSize", &zero);
  ChangeFontSizeParams negative{{doc.ptr(), doc.At(1, 0), doc.At(1, 5)}, -3.0f};
  doc.Do("ChangeFontSize", &negative);
  EXPECT_EQ(doc.UndoCount(), 3u);
  EXPECT_EQ(doc.Text(1), before);
  // Character 1 lies inside the range 0 to 5 and character 8 outside it. Equal sizes show that
  // neither 0.0 nor -3.0 was applied.
  EXPECT_EQ(FontOf(doc.At(1, 1)).size, FontOf(doc.At(1, 8)).size);
  // A real size change moves the text of the range only, on its same
  // characters.
  ChangeFontSizeParams bigger{{doc.ptr(), doc.At(1, 6), doc.At(1, 10)}, 28.0f};
  doc.Do("ChangeFontSize", &bigger);
  EXPECT_EQ(doc.Text(1), before);
  EXPECT_NEAR(FontOf(doc.At(1, 7)).size, 28.0f, 0.01f);
  EXPECT_NEAR(FontOf(doc.At(1, 1)).size, 14.0f, 0.01f);
  // Four undos take back the size change and the three runs before it that changed nothing.
  for (int k = 0; k < 4; ++k) doc->Undo();
  EXPECT_NEAR(FontOf(doc.At(1, 7)).size, 14.0f, 0.01f);
  // Only the page of the range took part.
  EXPECT_FALSE(doc.PageModified(0));
}

TEST(MergeTextBlocks, MergesTheBlocksBetweenTheEndsAndHandsBackTheBlock) {
  struct Case {
    const char* what;
    int from, to;
    int blocksAfter;
  };
  // Page 1 has three blocks and the third begins at character 31. An end at 33 lies inside it, so
  // all three become one. An end at 31 only touches its start, so the first two merge and two
  // blocks remain.
  const Case cases[] = {
      {"first to inside the third", 2, 33, 1},
      {"later end on a block start leaves that block out", 2, 31, 2},
      {"reversed", 33, 2, 1},
  };
  for (const Case& c : cases) {
    OpenedDocument doc(Fixture("three-pages.pdf"));
    ASSERT_EQ(doc.TextBlocks(1), 3);
    // This pins the position the cases rely on: if the fixture's text shifted, 31 would no longer
    // be a block start and the second case would test something else.
    ASSERT_EQ(*doc.At(1, 31), uint32_t{'T'});
    CaretCommandData record{doc.ptr(), doc.At(1, c.from), doc.At(1, c.to)};
    ZUVI::CharRange merged;
    doc.Do("MergeTextBlocks", &record)->GetResult(&merged);
    EXPECT_EQ(doc.TextBlocks(1), c.blocksAfter) << c.what;
    // The returned range begins at 0, the start of the first block, although the command was given
    // position 2.
    EXPECT_TRUE(merged.Begin() == doc.At(1, 0)) << c.what;
    const std::vector<Report> done = doc.TakeReports();
    ASSERT_EQ(done.size(), 1u) << c.what;
    doc->Undo();
    EXPECT_EQ(doc.TextBlocks(1), 3) << c.what;
    const std::vector<Report> undone = doc.TakeReports();
    ASSERT_EQ(undone.size(), 1u) << c.what;
    // The undo must report the same area as the merge.
    EXPECT_TRUE(SameRect(undone[0].rects.at(0), done[0].rects.at(0))) << c.what;
  }
}

TEST(MergeTextBlocks, EndsOnTwoPagesAreRefusedBeforeTheModel) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  // The table is in place before the command runs, so its count of 0 shows that the refusal came
  // before any merge command was asked for.
  RecordingWriteTable table;
  CaretCommandData record{doc.ptr(), doc.At(0, 2), doc.At(1, 3)};
  const Failure f = FailureOf([&] { doc.Do("MergeTextBlocks", &record); });
  EXPECT_EQ(f.code, SOResult::kInvalidArgument);
  EXPECT_EQ(f.message, L"MergeTextBlocks command failed");
  EXPECT_EQ(table.Count("PDETextCreateMergeTextBlocksCommand"), 0);
  EXPECT_TRUE(doc.TakeReports().empty());
  EXPECT_EQ(doc.TextBlocks(0), 1);
  EXPECT_EQ(doc.TextBlocks(1), 3);
  EXPECT_FALSE(doc.PageModified(0));
  EXPECT_FALSE(doc.PageModified(1));
}

}  // namespace
}  // namespace elt
