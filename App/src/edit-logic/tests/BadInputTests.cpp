// What a sender can get wrong: positions of another document, ranges over
// many pages, placements that are no size, undoing past the stack, and the
// page range's own bookkeeping.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "CaretCommandPageRange.h"
#include "CommandTestSupport.h"

namespace elt {
namespace {

// A file of `count` pages, each showing "Page N".
std::string ManyPages(int count) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (int i = 0; i < count; ++i) {
    const int page = static_cast<int>(objects.size()) + 1;
    const std::string content = "BT /F1 12 Tf 40 700 Td (Page " + std::to_string(i) + ") Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 800] /Contents " + std::to_string(page + 1) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    kids += std::to_string(page) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
  std::string pdf = "%PDF-1.7\n";
  std::string xref = "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t i = 0; i < objects.size(); ++i) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
    xref += entry;
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t start = pdf.size();
  pdf += xref + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(start) + "\n%%EOF\n";
  const std::string path = ::testing::TempDir() + "edit-logic-many-pages.pdf";
  std::ofstream(path, std::ios::binary) << pdf;
  return path;
}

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
