/*
 * Builds small PDF files in memory, loads a page tree over them and checks what pages, boxes,
 * rotation, resources and counts come out, then often saves and checks the dictionaries in the
 * file again. Control mostly runs from fixture text through Load to PDFPageTree, on to GetRootNode
 * and GetPages, and after an edit or SetAllChanged through Save. The file object is shared state:
 * the tree reads from it and Save writes into it, so assertions on Dict see the result without
 * reloading. Order matters, because looking a page up through Dict can bring back a dictionary
 * that loading had let go. One test compares page counts with the qpdf tool over corpus files
 * instead.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "document-structure/PDFPageTree.h"
#include "StructureTestSupport.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace Core::testing {
namespace {

// Object numbers double as page identities in the tests that use this tree. The root declares
// Count 4 but yields three pages, objects 3, 4 and 7, because one kid is a direct dictionary.
// Object 7 sits one level down, under node 5, whose Kids is itself a reference to array 6.
// Rotations cover a negative value (-90), one that is no multiple of 90 (45) and one past a full
// turn (450).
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
  // The file is declared before the tree built over it, so locals are destroyed in the right
  // order: tree first, file last.
  auto file = TreeFixture().Load();
  PDFPageTree tree(*file, PDFObjectReference(2, 0));
  auto pages = tree.GetRootNode()->GetPages();
  ASSERT_EQ(pages.size(), 3u);  // the direct dictionary is skipped
  EXPECT_EQ(tree.GetRootNode()->GetCount(), 3);
  // Page 3 has no Rotate and inherits -90 from the root, which is brought into range as 360 - 90 =
  // 270. Page 7 has its own 450, which becomes 450 - 360 = 90.
  EXPECT_EQ(pages[0]->GetRotate(), 270);
  EXPECT_EQ(pages[1]->GetRotate(), 45);  // a kid without Type is a page
  EXPECT_EQ(pages[2]->GetRotate(), 90);
  // Rectangle takes left, top, right, bottom, while a PDF array is left, bottom, right, top. So [0
  // 0 500 600] is expected as (0, 600, 500, 0).
  EXPECT_EQ(pages[0]->GetMediaBox(), Math::Rectangle(0, 600, 500, 0));
  // This page's own 100 by 100 MediaBox wins over the inherited 500 by 600 one, and the trim box
  // follows it.
  EXPECT_EQ(pages[1]->GetTrimBox(), Math::Rectangle(0, 100, 100, 0));  // trim falls back to crop, to media
  EXPECT_TRUE(pages[0]->GetResources() != nullptr);
}

// Pages packed in an object stream: each page's entry copies its
// dictionary, which the file's cache does not keep; a node beside them is
// kept. A save still writes every page from its entry.
TEST(PageTree, PackedPageDictionariesAreNotKeptInTheCache) {
  // The order here fixes each object's index within the stream: 3 is index 0, 4 is index 1 and 6
  // is index 2. The cross-reference rows below must use the same indexes.
  const std::vector<std::pair<int, std::string>> packed = {
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Rotate 90 >>"},
      {4, "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R] /Count 1 >>"},
      {6, "<< /Parent 4 0 R /MediaBox [0 0 100 100] >>"}};
  std::string header, body;
  for (const auto& [n, text] : packed) {
    // The offset is taken before the text is appended, so it names where this object starts in the
    // body. The first text is 66 characters plus a space, so the header begins "3 0 4 67".
    header += std::to_string(n) + " " + std::to_string(body.size()) + " ";
    body += text + " ";
  }
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  // First is the header's length because the offsets in the header count from the start of the
  // body. Length covers both parts, so the two strings must be complete before this line.
  pdf.Obj(5, "<< /Type /ObjStm /N 3 /First " + std::to_string(header.size()) + " /Length " +
                 std::to_string(header.size() + body.size()) + " >>\nstream\n" + header + body + "\nendstream");
  // Taken just before object 7 is written, so it is that object's own offset. It serves both the
  // table's row for object 7 and the startxref value.
  const long xref = pdf.Here();
  // Packs one row to match W [1 2 1]: one byte of type, two bytes of offset or stream number with
  // the high byte first, one byte of index or generation. An offset of 300 becomes the bytes 1 and
  // 44. Offsets have to stay below 65536 to fit.
  auto entry = [](int type, long field, int index) {
    return std::string{char(type), char(field >> 8 & 255), char(field & 255), char(index)};
  };
  // Rows run from object 0 to 7 without gaps, as Size 8 and the absent Index require. Type 0 is
  // the free entry, type 1 an offset in the file, and type 2 the containing stream, here object 5,
  // with the index inside it.
  const std::string rows = entry(0, 0, 255) + entry(1, pdf.Offset(1), 0) + entry(1, pdf.Offset(2), 0) +
                           entry(2, 5, 0) + entry(2, 5, 1) + entry(1, pdf.Offset(5), 0) + entry(2, 5, 2) +
                           entry(1, xref, 0);
  pdf.Obj(7, "<< /Type /XRef /Size 8 /Root 1 0 R /W [1 2 1] /Length " + std::to_string(rows.size()) +
                 " >>\nstream\n" + rows + "\nendstream");
  pdf.StartXref(xref);
  auto file = pdf.Load("packed-pages.pdf");
  // A repaired file would have its objects found some other way, so the cache checks below mean
  // something only if the hand-built table was accepted.
  ASSERT_FALSE(file->IsRepaired());
  PDFPageTree tree(*file, PDFObjectReference(2, 0));
  auto pages = tree.GetRootNode()->GetPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0]->GetRotate(), 90);
  EXPECT_EQ(pages[0]->GetMediaBox(), Math::Rectangle(0, 400, 300, 0));
  EXPECT_EQ(pages[1]->GetMediaBox(), Math::Rectangle(0, 100, 100, 0));
  // These lookups come before any Dict call on the pages, since they ask what loading alone left
  // behind. Node 4 came from the same stream as pages 3 and 6, so its presence shows that the
  // difference is between node and page, not between packed and unpacked.
  const CsIndirect_Objects& cache = file->GetIndirects();
  EXPECT_EQ(cache.FindLoadedObject(3), nullptr);
  EXPECT_EQ(cache.FindLoadedObject(6), nullptr);
  EXPECT_NE(cache.FindLoadedObject(4), nullptr);
  // Nothing was edited, so everything is marked changed to have Save write the pages out. The
  // values checked afterwards show that a page whose dictionary was not cached still keeps its
  // entries.
  tree.GetRootNode()->SetAllChanged();
  tree.Save();
  const PDFObject* rotate = Dict(*file, 3).Find("Rotate");
  ASSERT_TRUE(rotate && rotate->GetType() == PDF_Obj_Int);
  EXPECT_EQ(static_cast<const PDFObjectInt*>(rotate)->GetInt(), 90);
  EXPECT_EQ(RefNumber(Dict(*file, 6).Find("Parent")), 4u);
}

TEST(PageTree, LetterSizeWithoutMediaBoxAndWrittenOnSave) {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  f.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  // A rectangle without area counts as no MediaBox, so the page gets the Letter default of 612 by
  // 792 points.
  f.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] >>";
  auto file = f.Load();
  PDFPageTree tree(*file, PDFObjectReference(2, 0));
  PDFPage* page = tree.GetRootNode()->GetPages()[0];
  EXPECT_EQ(page->GetMediaBox(), Math::Rectangle(0, 792, 612, 0));
  tree.GetRootNode()->SetAllChanged();
  tree.Save();
  // The default becomes an explicit array in the saved page, replacing the empty one, so the file
  // no longer depends on a reader's own default.
  auto* box = Dict(*file, 3).Find("MediaBox");
  ASSERT_TRUE(box && box->GetType() == PDF_Obj_Array);
  EXPECT_EQ(static_cast<PDFObjectArray*>(box)->AsRectangle(*file), Math::Rectangle(0, 792, 612, 0));
}

// The bleed, trim and art boxes: each its own when read or set, else the
// crop box; a value that is no rectangle leaves the box unset.
TEST(PageTree, InnerBoxesAreTheirOwnOnlyWhenSet) {
  const Math::Rectangle crop(0, 500, 400, 0);
  // The bleed box is larger than the crop box (410 by 510 against 400 by 500) yet inside the
  // MediaBox, so the test would notice if it were cut down to the crop box.
  const Math::Rectangle bleed(0, 510, 410, 0), art(10, 490, 390, 10), trim(5, 495, 395, 5);
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  f.objects[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 600 700] /CropBox [0 0 400 500] >>";
  f.objects[3] = "<< /Type /Page /Parent 2 0 R /BleedBox [0 0 410 510] /ArtBox [10 10 390 490] >>";
  f.objects[4] = "<< /Type /Page /Parent 2 0 R /TrimBox /Bad /ArtBox 7 >>";
  f.objects[5] = "<< /Type /Page /Parent 2 0 R >>";
  auto file = f.Load();
  PDFPageTree tree(*file, PDFObjectReference(2, 0));
  const auto pages = tree.GetRootNode()->GetPages();
  ASSERT_EQ(pages.size(), 3u);
  // Set before the getters run, so the third page covers a box that comes from an edit while the
  // first page covers boxes read from the file.
  pages[2]->SetTrimBox(trim);
  // Expected values by page: the first has its own bleed and art boxes, the second has only
  // malformed entries and so falls back throughout, and the third has just the trim box set above.
  struct Case {
    Math::Rectangle bleed, trim, art;
  } cases[] = {{bleed, crop, art}, {crop, crop, crop}, {crop, trim, crop}};
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i]->GetCropBox(), crop) << i;
    EXPECT_EQ(pages[i]->GetBleedBox(), cases[i].bleed) << i;
    EXPECT_EQ(pages[i]->GetTrimBox(), cases[i].trim) << i;
    EXPECT_EQ(pages[i]->GetArtBox(), cases[i].art) << i;
  }
  tree.GetRootNode()->SetAllChanged();
  tree.Save();
  // Gives an empty rectangle when the entry is missing or no array, so a lost box fails the
  // comparison instead of dereferencing null.
  const auto box = [&](unsigned n, const char* key) {
    const auto* value = Dict(*file, n).Find(key);
    return value && value->GetType() == PDF_Obj_Array ? static_cast<const PDFObjectArray*>(value)->AsRectangle(*file)
                                                      : Math::Rectangle();
  };
  EXPECT_EQ(box(3, "BleedBox"), bleed);
  EXPECT_EQ(box(3, "ArtBox"), art);
  // A box that only fell back to the crop box is not written, since writing it would turn the
  // fallback into a value of the page's own. For page 4 this also removes the malformed TrimBox
  // and ArtBox from the dictionary.
  EXPECT_FALSE(Dict(*file, 3).Find("TrimBox"));
  for (const char* key : {"BleedBox", "TrimBox", "ArtBox"}) EXPECT_FALSE(Dict(*file, 4).Find(key)) << key;
  EXPECT_EQ(box(5, "TrimBox"), trim);
  EXPECT_FALSE(Dict(*file, 5).Find("BleedBox"));
}

TEST(PageTree, SaveRewritesChangedNodesPagesAndIndirectKids) {
  auto file = TreeFixture().Load();
  PDFPageTree tree(*file, PDFObjectReference(2, 0));
  tree.GetRootNode()->SetAllChanged();
  tree.Save();
  PDFObjectDict& root = Dict(*file, 2);
  // Count is corrected from the declared 4 to the pages actually loaded. Rotate keeps its raw -90
  // on the node, although page 3 below is written with 270, and the unknown Private entry survives
  // the rewrite.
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
  // The page had no MediaBox, Resources or Rotate of its own. Save writes the inherited values
  // into the page itself, while boxes that merely repeat their fallback are taken out.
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
  // The cast holds because index 2 is node 5: the direct dictionary was skipped on load, so kids
  // are numbered 3, 4, 5 and not as in the file's Kids array.
  auto* sub = static_cast<PDFPageNode*>(root->GetNode(2));
  PDFPageTreeElement* only = sub->GetNode(0);
  PDFPageTreeElement* first = root->GetNode(0);
  // The position is given by an element that must be a direct kid of the node called. This page
  // belongs to the sub-node, so the root refuses it.
  EXPECT_THROW(root->InsertPage(only, first), Exception);
  // Removing the only page of a node takes the node out of its parent too.
  sub->RemovePage(only);
  // The root goes from three kids to two although RemovePage was called on the sub-node, and the
  // root is marked changed as well.
  EXPECT_EQ(root->GetNodesCount(), 2);
  EXPECT_TRUE(root->IsChanged());
  // Removed elements are no longer freed by the tree, so the test takes ownership of both the page
  // and its emptied node. The page at the front needs no such owner because it is put back before
  // the test ends.
  std::unique_ptr<PDFPageTreeElement> owned(only);
  std::unique_ptr<PDFPageTreeElement> subOwned(sub);
  root->RemovePage(first);
  // The number names the kid to insert after, so -1 puts the page at the front and the last index
  // puts it at the end. With one kid left, the later call passes 0 and the page lands at index 1.
  root->InsertPage(-1, first);
  EXPECT_EQ(root->GetNode(0), first);
  root->RemovePage(first);
  root->InsertPage(root->GetNodesCount() - 1, first);
  EXPECT_EQ(root->GetNode(root->GetNodesCount() - 1), first);
  // The page is still alive through its unique_ptr, so this checks only that an element which is
  // not a kid is refused.
  EXPECT_THROW(root->RemovePage(only), Exception);
}

TEST(PageTree, PageAsPagesGetsNewRoot) {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 3 0 R >>";
  f.objects[3] = "<< /Type /Page /MediaBox [0 0 10 10] >>";
  auto file = f.Load();
  PDFPageTree tree(*file, PDFObjectReference(3, 0));
  EXPECT_EQ(tree.GetRootNode()->GetCount(), 1);
  // The catalog points straight at a page, so a node with a new object number is made above it.
  // The page's Parent already names that node here, without any call to Save.
  EXPECT_NE(tree.GetRootNode()->GetReference().GetNumber(), 3u);
  EXPECT_EQ(RefNumber(Dict(*file, 3).Find("Parent")), tree.GetRootNode()->GetReference().GetNumber());
}

// A page's parsed dictionary leaves the file's cache once the page holds its
// entries, and comes back as it was when asked for; nodes, and pages whose
// generation a later change would not keep, stay.
TEST(PageTree, PagesLetGoOfTheDictionariesTheyWereReadFrom) {
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 1 R 5 0 R] /Count 3 >>");
  pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /Rotate 90 /Resources << /Font << /F1 9 0 R >> >> /Contents 8 0 R >>");
  pdf.Obj(4, "<< /Type /Page /Parent 2 0 R /Rotate 180 >>", 1);
  // Read as generation 1 though the table says 0.
  pdf.Obj(5, "<< /Type /Page /Parent 2 0 R >>", 1);
  pdf.ClassicXref("/Root 1 0 R");
  char entry[32];
  // Rebuilds the row for object 4 as it stands in the table, so that it can be found by its
  // offset. A row is ten offset digits, a space and five generation digits, which puts the
  // generation at position 11. The patch must come before Load.
  std::snprintf(entry, sizeof entry, "%010ld 00000 n", pdf.Offset(4));
  std::string& data = pdf.Data();
  data.replace(data.find(entry) + 11, 5, "00001");
  auto file = pdf.Load();
  PDFPageTree tree(*file, PDFObjectReference(2, 0));
  const auto pages = tree.GetRootNode()->GetPages();
  ASSERT_EQ(pages.size(), 3u);
  auto& cache = file->GetIndirects();
  // These lookups do not read from the file, so they must run before the Dict call further down,
  // which brings object 3 back into the cache.
  EXPECT_FALSE(cache.FindLoadedObject(3));
  EXPECT_FALSE(cache.FindResolved(3));
  EXPECT_TRUE(cache.FindLoadedObject(2));
  ASSERT_TRUE(cache.FindLoadedObject(4));
  EXPECT_EQ(cache.FindLoadedObject(4)->GetGeneration(), 1);
  ASSERT_TRUE(cache.FindLoadedObject(5));
  EXPECT_EQ(cache.FindLoadedObject(5)->GetGeneration(), 1);

  // Entries are checked on the page after its dictionary has left the cache, which shows that the
  // page holds them itself, nested Resources included.
  EXPECT_EQ(pages[0]->GetRotate(), 90);
  const auto* resources = pages[0]->GetResources()->GetDirect<PDFObjectDict>(*file);
  ASSERT_TRUE(resources);
  const auto* fonts = resources->Find("Font");
  ASSERT_TRUE(fonts && fonts->GetType() == PDF_Obj_Dict);
  EXPECT_EQ(RefNumber(static_cast<const PDFObjectDict*>(fonts)->Find("F1")), 9u);
  EXPECT_EQ(RefNumber(pages[0]->GetContents().get()), 8u);
  // Read again from the file on the next ask.
  EXPECT_EQ(IntOf(Dict(*file, 3).Find("Rotate")), 90);
  EXPECT_TRUE(cache.FindLoadedObject(3));

  // Written back under the generations they were read with.
  pages[0]->SetRotate(270);
  pages[1]->SetRotate(0);
  tree.Save();
  ASSERT_TRUE(cache.FindObject(3));
  EXPECT_EQ(cache.FindObject(3)->GetGeneration(), 0);
  EXPECT_EQ(IntOf(Dict(*file, 3).Find("Rotate")), 270);
  EXPECT_EQ(RefNumber(Dict(*file, 3).Find("Contents")), 8u);
  ASSERT_TRUE(cache.FindObject(4));
  EXPECT_EQ(cache.FindObject(4)->GetGeneration(), 1);
  // Rotation 0 is the default, so the old entry of 180 is removed and not replaced by a 0.
  EXPECT_FALSE(Dict(*file, 4).Find("Rotate"));
}

TEST(PageTree, APagesOwnResourcesAreReadWhenFirstAskedFor) {
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // Fonts 7, 9, 11 and 12 are never defined as objects. The test compares only reference numbers,
  // which tell whose Resources were used: F0 is the node's, F1 and F3 the pages' own, and F2 comes
  // from the edit.
  pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /Resources << /Font << /F0 7 0 R >> >> >>");
  pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 9 0 R >> >> >>");
  pdf.Obj(4, "<< /Type /Page /Parent 2 0 R >>");
  pdf.Obj(5, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 9 0 R >> >> >>");
  pdf.Obj(6, "<< /Type /Page /Parent 2 0 R /Resources 10 0 R >>");
  pdf.Obj(10, "<< /Font << /F3 12 0 R >> >>");
  pdf.ClassicXref("/Root 1 0 R");
  auto file = pdf.Load();
  PDFPageTree tree(*file, PDFObjectReference(2, 0));
  const auto pages = tree.GetRootNode()->GetPages();
  ASSERT_EQ(pages.size(), 4u);
  // Follows Resources and Font through references and returns the object number of the named font,
  // or 0 when a step is missing. Since 0 is no valid font number, it can stand for "not there".
  const auto font = [&](const std::shared_ptr<PDFObject>& resources, const char* name) -> uint32_t {
    const auto* dict = resources ? resources->GetDirect<PDFObjectDict>(*file) : nullptr;
    const auto* fonts = dict ? dict->FindDirectP<PDFObjectDict>(*file, "Font") : nullptr;
    return fonts ? RefNumber(fonts->Find(name)) : 0;
  };
  // Loading copies no page's own entry; a page without one has its node's.
  EXPECT_TRUE(pages[0]->IsResourcesUnread());
  EXPECT_FALSE(pages[1]->IsResourcesUnread());
  EXPECT_EQ(font(pages[1]->GetResources(), "F0"), 7u);
  EXPECT_TRUE(pages[2]->IsResourcesUnread());

  // The page's own entry, not its node's, once asked for.
  const auto own = pages[0]->GetResources();
  EXPECT_FALSE(pages[0]->IsResourcesUnread());
  EXPECT_EQ(font(own, "F1"), 9u);
  EXPECT_EQ(font(own, "F0"), 0u);
  // The second ask returns the same object, not a fresh copy.
  EXPECT_EQ(pages[0]->GetResources(), own);

  // An edit before the first ask wins over what the file holds.
  PDFObjectDict fonts;
  fonts.Put("F2", PDFObjectReference(11, 0));
  PDFObjectDict edited;
  edited.Put("Font", fonts);
  // Clone hands over a heap copy, which the shared_ptr then owns; the local dictionary itself
  // could not be shared past this scope.
  pages[2]->SetResources(std::shared_ptr<PDFObject>(edited.Clone()));
  EXPECT_EQ(font(pages[2]->GetResources(), "F2"), 11u);
  EXPECT_EQ(font(pages[2]->GetResources(), "F1"), 0u);

  // A page changed while its entry was unread writes it back as it was.
  pages[3]->SetRotate(90);
  // Setting the rotation must not trigger the read, otherwise the save below would not cover an
  // unread entry.
  ASSERT_TRUE(pages[3]->IsResourcesUnread());
  tree.Save();
  const auto* written = Dict(*file, 6).Find("Resources");
  ASSERT_TRUE(written);
  EXPECT_EQ(font(std::shared_ptr<PDFObject>(written->Clone()), "F3"), 12u);
  EXPECT_EQ(IntOf(Dict(*file, 6).Find("Rotate")), 90);
}

TEST(PageTree, DamagedEntriesAreReadLeniently) {
  // Expected rotations show two rules. A value is reduced modulo 360, so 2147483647 gives 127 and
  // its negative gives 360 - 127 = 233. A number too large for an int is held at 2147483647 first,
  // so 100000000000 also gives 127.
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
    // None of the cases supplies a usable Count, so no limit applies and the repeated page is
    // kept.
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
    // FAIL returns from the test without throwing, so it cannot be caught by the handler below. An
    // exception of another type would fail the test on its own.
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetCode(), 47);
  }
}

TEST(PageTree, DeepTreeLoadsCountsSavesAndFrees) {
  // The nodes form a chain of objects 2 to 100001 with a single page, 100002, at the bottom. At
  // this depth, work that recursed once per level could run out of call stack, in loading,
  // counting, saving or the destruction at the end of the test.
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
  // No node declared a Count, so this value was computed by walking the chain and written by Save.
  EXPECT_EQ(IntOf(Dict(*file, 2).Find("Count")), 1);
}

// Collapses equal object numbers, so a result smaller than the page list means that two pages
// share one object.
std::set<unsigned> Numbers(const std::vector<PDFPage*>& pages) {
  std::set<unsigned> out;
  for (const PDFPage* p : pages) out.insert(p->GetReference().GetNumber());
  return out;
}

// Kids that lead back to an ancestor are refused; a page or node listed again
// elsewhere loads again, each repeat under an object of its own.
TEST(PageTree, LoopsAreRefusedAndRepeatsLoadAsCopies) {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  f.objects[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 5 0 R 3 0 R 8 0 R 9 0 R] >>";
  f.objects[3] = "<< /Type /Page /Parent 2 0 R /Rotate 90 /Contents 10 0 R >>";
  // Back to the root, to itself, and a page seen before.
  f.objects[4] = "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 4 0 R 3 0 R] >>";
  f.objects[5] = "<< /Type /Pages /Parent 2 0 R /Kids 6 0 R /Rotate 180 >>";
  f.objects[6] = "[7 0 R]";
  f.objects[7] = "<< /Type /Page /Parent 5 0 R >>";
  f.objects[8] = "<< /Type /Template /Parent 2 0 R /MediaBox [0 0 200 100] >>";
  f.objects[9] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  f.objects[10] = "<< /Length 0 >>\nstream\n\nendstream";
  auto file = f.Load();
  PDFPageTree tree(*file, PDFObjectReference(2, 0));
  PDFPageNode* root = tree.GetRootNode();
  const auto pages = root->GetPages();
  // 3, 3 again under 4, 7 under 5, 7 under 5 again, 3 a third time, the
  // mistyped leaf; the font is no page.
  ASSERT_EQ(pages.size(), 6u);
  EXPECT_EQ(root->GetCount(), 6);
  EXPECT_EQ(Numbers(pages).size(), 6u);  // one object each
  EXPECT_EQ(pages[0]->GetReference().GetNumber(), 3u);  // the first keeps the object
  EXPECT_EQ(pages[2]->GetReference().GetNumber(), 7u);
  EXPECT_EQ(pages[5]->GetReference().GetNumber(), 8u);
  // Positions 1 and 4 are the repeats of object 3, under node 4 and at the root. They have new
  // object numbers but keep the rotation and the reference to content stream 10.
  for (int i : {1, 4}) {
    EXPECT_EQ(pages[size_t(i)]->GetRotate(), 90) << i;
    EXPECT_EQ(RefNumber(pages[size_t(i)]->GetContents().get()), 10u) << i;  // shared, not duplicated
  }
  EXPECT_EQ(pages[3]->GetRotate(), 180);  // inherits from the copied node
  EXPECT_EQ(pages[5]->GetMediaBox(), Math::Rectangle(0, 100, 200, 0));
  // Index 3 counts loaded kids: 3, 4, 5, then the second listing of 5. The type check follows
  // because the cast itself verifies nothing.
  auto* secondNode = static_cast<PDFPageNode*>(root->GetNode(3));
  ASSERT_EQ(secondNode->GetType(), PDFPageTreeElement::Node);
  EXPECT_NE(secondNode->GetReference().GetNumber(), 5u);

  // A save writes each copy with its own parent and the shared indirect
  // Kids array of node 5 still names the original page only.
  tree.Save();
  PDFObjectDict& rootDict = Dict(*file, 2);
  EXPECT_EQ(IntOf(rootDict.Find("Count")), 6);
  const auto* kids = static_cast<PDFObjectArray*>(rootDict.Find("Kids"));
  ASSERT_EQ(kids->Count(), 6u);  // the font is gone, the repeats have new numbers
  std::set<unsigned> listed;
  for (const PDFObject* k : kids->Elements()) listed.insert(RefNumber(k));
  EXPECT_EQ(listed.size(), 6u);
  ASSERT_EQ(file->GetObjByID(6)->GetType(), PDF_Obj_Array);
  EXPECT_EQ(static_cast<PDFObjectArray*>(file->GetObjByID(6))->Count(), 1u);
  EXPECT_EQ(RefNumber(static_cast<PDFObjectArray*>(file->GetObjByID(6))->Elements()[0]), 7u);
  PDFObjectDict& copiedNode = Dict(*file, secondNode->GetReference().GetNumber());
  const auto* copiedKids = copiedNode.Find("Kids");
  // The copied node gets a direct Kids array of its own. Had it kept the reference to array 6,
  // both nodes would list the same page object.
  ASSERT_TRUE(copiedKids && copiedKids->GetType() == PDF_Obj_Array);
  EXPECT_EQ(RefNumber(static_cast<const PDFObjectArray*>(copiedKids)->Elements()[0]),
            pages[3]->GetReference().GetNumber());
  PDFObjectDict& copiedPage = Dict(*file, pages[3]->GetReference().GetNumber());
  EXPECT_EQ(RefNumber(copiedPage.Find("Parent")), secondNode->GetReference().GetNumber());
  // The mistyped page is written as the page it was read as.
  const auto* type = Dict(*file, 8).Find("Type");
  ASSERT_TRUE(type && type->GetType() == PDF_Obj_Name);
  EXPECT_EQ(static_cast<const PDFObjectName*>(type)->GetName(), "Page");
}

// Other readers stop at the root's Count: repeats past it are dropped, last
// first, and pages listed once stay.
TEST(PageTree, RepeatsPastTheRootCountAreDropped) {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  f.objects[2] = "<< /Type /Pages /Count 3 /Kids [5 0 R 6 0 R] >>";
  f.objects[3] = "<< /Type /Page /Parent 2 0 R >>";
  f.objects[4] = "<< /Type /Page /Parent 2 0 R >>";
  // Together the two nodes list five pages against a Count of 3, so two must go. Going from the
  // end, the 3 under node 6 is dropped, then the last 3 under node 5. Page 4 is listed once and
  // stays, leaving 3, a copy of 3, and 4.
  f.objects[5] = "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 3 0 R 3 0 R] >>";
  f.objects[6] = "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] >>";
  auto file = f.Load();
  PDFPageTree tree(*file, PDFObjectReference(2, 0));
  const auto pages = tree.GetRootNode()->GetPages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0]->GetReference().GetNumber(), 3u);
  EXPECT_EQ(pages[2]->GetReference().GetNumber(), 4u);
  EXPECT_EQ(Numbers(pages).size(), 3u);
}

// Damaged public trees: the page counts qpdf shows, each page its own object.
TEST(PageTree, DamagedPublicTreesCountAsQpdf) {
  const std::filesystem::path corpus = std::filesystem::path(ORLO_CORPUS_DIR) / "pdfium";
  for (const char* name : {"viewer_ref.pdf", "bug_1229106.pdf", "bug_1506.pdf", "bug_680376.pdf", "bad_page_type.pdf"}) {
    const std::filesystem::path path = corpus / name;
    ASSERT_TRUE(std::filesystem::exists(path)) << path << ": the public corpus is missing";
    int status = -1;
    // The error output is discarded because damaged files can make qpdf print warnings; only the
    // number is wanted. The tool must be installed, or the empty output fails the assertion below.
    const std::string shown = RunTool("qpdf --show-npages '" + path.string() + "' 2>/dev/null", &status);
    ASSERT_FALSE(shown.empty()) << name << ": qpdf gave no page count";
    PDFFile file;
    file.Load(MultiByteToWideCharWrapper(path.string()), nullptr);
    const auto* catalog = file.GetXrefTable()->GetRoot()->GetDirect<PDFObjectDict>(file);
    ASSERT_TRUE(catalog) << name;
    // The tree is built from a reference, not a dictionary, so the type is checked before the
    // cast.
    const auto* pagesRef = catalog->Find("Pages");
    ASSERT_TRUE(pagesRef && pagesRef->GetType() == PDF_Obj_Reference) << name;
    PDFPageTree tree(file, *static_cast<const PDFObjectReference*>(pagesRef));
    const auto pages = tree.GetRootNode()->GetPages();
    // stoi reads the leading digits and ignores the newline after them.
    EXPECT_EQ(int(pages.size()), std::stoi(shown)) << name;
    EXPECT_EQ(Numbers(pages).size(), pages.size()) << name;
  }
}

}  // namespace
}  // namespace Core::testing
