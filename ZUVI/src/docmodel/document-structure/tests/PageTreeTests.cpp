#include <gtest/gtest.h>

#include "document-structure/PDFPageTree.h"
#include "StructureTestSupport.h"
#include "util/Exception.h"

namespace Core::testing {
namespace {

Fixture TreeFixture() {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  f.objects[2] = "<< /Type /Pages /Kids [3 0 R << /Type /Page >> 4 0 R 5 0 R] /Count 4 /Rotate -90 "
                 "/MediaBox [0 0 500 600] /Resources << /Font << >> >> /Private 7 >>";
  f.objects[3] = "<< /Type /Page /Parent 2 0 R /CropBox [0 0 500 600] /TrimBox [0 0 500 600] /Contents 9 0 R >>";
  f.objects[4] = "<< /Parent 2 0 R /Rotate 45 /MediaBox [0 0 100 100] /Annots [] >>";
  f.objects[5] = "<< /Type /Pages /Parent 2 0 R /Kids 6 0 R /Count 1 >>";
  f.objects[6] = "[7 0 R]";
  f.objects[7] = "<< /Type /Page /Parent 5 0 R /Rotate 450 >>";
  return f;
}

TEST(PageTree, LoadsInheritanceDefaultsAndSkipsUnusableKids) {
  auto file = TreeFixture().Load();
  PDFPageTree tree(*file, PDFObjectReference(2, 0));
  auto pages = tree.GetRootNode()->GetPages();
  ASSERT_EQ(pages.size(), 3u);  // the direct dictionary is skipped
  EXPECT_EQ(tree.GetRootNode()->GetCount(), 3);
  EXPECT_EQ(pages[0]->GetRotate(), 270);
  EXPECT_EQ(pages[1]->GetRotate(), 45);  // a kid without Type is a page
  EXPECT_EQ(pages[2]->GetRotate(), 90);
  EXPECT_EQ(pages[0]->GetMediaBox(), Math::Rectangle(0, 600, 500, 0));
  EXPECT_EQ(pages[1]->GetTrimBox(), Math::Rectangle(0, 100, 100, 0));  // trim falls back to crop, to media
  EXPECT_TRUE(pages[0]->GetResources() != nullptr);
}

TEST(PageTree, LetterSizeWithoutMediaBoxAndWrittenOnSave) {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  f.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  f.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] >>";
  auto file = f.Load();
  PDFPageTree tree(*file, PDFObjectReference(2, 0));
  PDFPage* page = tree.GetRootNode()->GetPages()[0];
  EXPECT_EQ(page->GetMediaBox(), Math::Rectangle(0, 792, 612, 0));
  tree.GetRootNode()->SetAllChanged();
  tree.Save();
  auto* box = Dict(*file, 3).Find("MediaBox");
  ASSERT_TRUE(box && box->GetType() == PDF_Obj_Array);
  EXPECT_EQ(static_cast<PDFObjectArray*>(box)->AsRectangle(*file), Math::Rectangle(0, 792, 612, 0));
}

TEST(PageTree, SaveRewritesChangedNodesPagesAndIndirectKids) {
  auto file = TreeFixture().Load();
  PDFPageTree tree(*file, PDFObjectReference(2, 0));
  tree.GetRootNode()->SetAllChanged();
  tree.Save();
  PDFObjectDict& root = Dict(*file, 2);
  EXPECT_EQ(IntOf(root.Find("Count")), 3);
  EXPECT_EQ(IntOf(root.Find("Rotate")), -90);
  EXPECT_EQ(IntOf(root.Find("Private")), 7);
  ASSERT_EQ(root.Find("Kids")->GetType(), PDF_Obj_Array);
  EXPECT_EQ(static_cast<PDFObjectArray*>(root.Find("Kids"))->Count(), 3u);
  // The indirect Kids array of node 5 is rewritten in place.
  EXPECT_EQ(RefNumber(Dict(*file, 5).Find("Kids")), 6u);
  EXPECT_EQ(file->GetObjByID(6)->GetType(), PDF_Obj_Array);
  EXPECT_EQ(IntOf(Dict(*file, 5).Find("Count")), 1);
  PDFObjectDict& page3 = Dict(*file, 3);
  EXPECT_TRUE(page3.Find("MediaBox"));
  EXPECT_FALSE(page3.Find("CropBox"));  // equal to the MediaBox
  EXPECT_FALSE(page3.Find("TrimBox"));  // equal to the CropBox
  EXPECT_EQ(page3.Find("Resources")->GetType(), PDF_Obj_Dict);
  EXPECT_EQ(IntOf(page3.Find("Rotate")), 270);
  EXPECT_EQ(RefNumber(page3.Find("Contents")), 9u);
  EXPECT_EQ(RefNumber(page3.Find("Parent")), 2u);
  // A direct Annots array becomes an indirect object.
  EXPECT_EQ(Dict(*file, 4).Find("Annots")->GetType(), PDF_Obj_Reference);
}

TEST(PageTree, InsertAndRemove) {
  auto file = TreeFixture().Load();
  PDFPageTree tree(*file, PDFObjectReference(2, 0));
  PDFPageNode* root = tree.GetRootNode();
  auto* sub = static_cast<PDFPageNode*>(root->GetNode(2));
  PDFPageTreeElement* only = sub->GetNode(0);
  PDFPageTreeElement* first = root->GetNode(0);
  EXPECT_THROW(root->InsertPage(only, first), Exception);
  // Removing the only page of a node takes the node out of its parent too.
  sub->RemovePage(only);
  EXPECT_EQ(root->GetNodesCount(), 2);
  EXPECT_TRUE(root->IsChanged());
  std::unique_ptr<PDFPageTreeElement> owned(only);
  std::unique_ptr<PDFPageTreeElement> subOwned(sub);
  root->RemovePage(first);
  root->InsertPage(-1, first);
  EXPECT_EQ(root->GetNode(0), first);
  root->RemovePage(first);
  root->InsertPage(root->GetNodesCount() - 1, first);
  EXPECT_EQ(root->GetNode(root->GetNodesCount() - 1), first);
  EXPECT_THROW(root->RemovePage(only), Exception);
}

TEST(PageTree, PageAsPagesGetsNewRoot) {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 3 0 R >>";
  f.objects[3] = "<< /Type /Page /MediaBox [0 0 10 10] >>";
  auto file = f.Load();
  PDFPageTree tree(*file, PDFObjectReference(3, 0));
  EXPECT_EQ(tree.GetRootNode()->GetCount(), 1);
  EXPECT_NE(tree.GetRootNode()->GetReference().GetNumber(), 3u);
  EXPECT_EQ(RefNumber(Dict(*file, 3).Find("Parent")), tree.GetRootNode()->GetReference().GetNumber());
}

TEST(PageTree, DamagedEntriesAreReadLeniently) {
  struct Case {
    const char* node;
    const char* page;
    int rotate;
  } cases[] = {
      {"/Count /X /Rotate (a) /MediaBox 5", "/Rotate 2147483647", 2147483647 % 360},
      {"/MediaBox null", "/Rotate -2147483647 /CropBox /Bad /UserUnit (x) /Parent 9", 360 - 2147483647 % 360},
      {"", "/Rotate 100000000000", 2147483647 % 360},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    f.objects[2] = std::string("<< /Type /Pages /Kids [3 0 R 2 0 R 3 0 R] ") + c.node + " >>";
    f.objects[3] = std::string("<< /Type /Page /Parent 2 0 R ") + c.page + " >>";
    auto file = f.Load();
    PDFPageTree tree(*file, PDFObjectReference(2, 0));
    auto pages = tree.GetRootNode()->GetPages();
    ASSERT_EQ(pages.size(), 2u) << c.page;  // the loop is skipped, the repeated page loads again
    EXPECT_EQ(pages[0]->GetRotate(), c.rotate) << c.page;
    EXPECT_EQ(pages[0]->GetMediaBox(), Math::Rectangle(0, 792, 612, 0));
  }
}

TEST(PageTree, MissingRootFails) {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  f.objects[2] = "42";
  auto file = f.Load();
  try {
    PDFPageTree tree(*file, PDFObjectReference(2, 0));
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetCode(), 47);
  }
}

TEST(PageTree, DeepTreeLoadsCountsSavesAndFrees) {
  const int depth = 100000;
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  for (int i = 0; i < depth; ++i)
    pdf.Obj(2 + i, "<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R] >>");
  pdf.Obj(2 + depth, "<< /Type /Page >>");
  pdf.ClassicXref("/Root 1 0 R");
  auto file = pdf.Load();
  PDFPageTree tree(*file, PDFObjectReference(2, 0));
  EXPECT_EQ(tree.GetRootNode()->GetCount(), 1);
  tree.GetRootNode()->SetAllChanged();
  tree.Save();
  EXPECT_EQ(IntOf(Dict(*file, 2).Find("Count")), 1);
}

}  // namespace
}  // namespace Core::testing
