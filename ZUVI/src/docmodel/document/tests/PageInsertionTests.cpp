/*
 * Moves, deletes, creates, copies and imports pages and checks that the document's page list and
 * the PDF page tree keep the same order. Pages are recognised by object number, which stays with a
 * page while its index changes. Indexes count from 0, and an insertion or move names the page to
 * go behind, with -1 for the front; the command-line tools count from 1. Tests that save write
 * into a scratch directory and judge the result with tools such as qpdf and pdftoppm, by loading
 * it again, or both. Tests that share file names there overwrite them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "DocumentTestSupport.h"
#include "document/DocumentSave.h"
#include "file/PDFObjectStream.h"
#include "resources/Image.h"
#include "resources/XObject.h"
#include "OrloTest.h"

using namespace Core;
using doctest::Data;
using doctest::TestDocument;

namespace {

// Uses EXPECT because a gtest ASSERT returns without a value and does not compile in a function
// that returns one. After a failed load the caller still gets the document object.
std::unique_ptr<TestDocument> Open(const char* name) {
  auto doc = std::make_unique<TestDocument>();
  EXPECT_TRUE(doc->Load(Data(name), FileInfoCtx{}, nullptr));
  return doc;
}

// Reads the order from the document's own list. GetPage_DontLoad keeps the background loader out
// of it, so comparing orders does not change the load state of pages.
std::vector<unsigned> ListOrder(Document& doc) {
  std::vector<unsigned> out;
  for (int i = 0; i < doc.GetPageCount(); ++i) out.push_back(doc.GetPage_DontLoad(i)->GetPDFPage()->GetReference().GetNumber());
  return out;
}

// Reads the same order from the nodes of the page tree. An edit has to update both structures, so
// tests compare this with ListOrder after it.
std::vector<unsigned> TreeOrder(Document& doc) {
  std::vector<unsigned> out;
  for (PDFPage* p : doc.GetPageTree()->GetRootNode()->GetPages()) out.push_back(p->GetReference().GetNumber());
  return out;
}

// Turns an expected order, written as old positions, into object numbers: refs {10, 11, 12} with
// order {2, 0} give {12, 10}.
std::vector<unsigned> Pick(const std::vector<unsigned>& refs, const std::vector<int>& order) {
  std::vector<unsigned> out;
  for (int i : order) out.push_back(refs[size_t(i)]);
  return out;
}

}  // namespace

TEST(InsertPageContext, ReportsRoundedPercentages) {
  InsertPageContext three(3);
  EXPECT_EQ(three.GetProgress(), 0);
  // One page of three is 33.3 percent and two are 66.7, so 67 shows that the value is rounded and
  // not cut off.
  const int expected[] = {33, 67, 100};
  for (int e : expected) {
    three.StartInsertNextPage();
    EXPECT_EQ(three.GetProgress(), e);
  }
  // Reaching 100 percent is not the end: the context counts as done once EndInsertPages is called.
  EXPECT_FALSE(three.IsDone());
  three.EndInsertPages();
  EXPECT_EQ(three.GetProgress(), 100);
  EXPECT_TRUE(three.IsDone());

  // Without a positive page count there is nothing to divide by: starting pages leaves the
  // progress at 0, and Cancel has no effect. EndInsertPages still brings it to 100.
  for (int count : {-1, 0}) {
    InsertPageContext none(count);
    none.StartInsertNextPage();
    none.StartInsertNextPage();
    EXPECT_EQ(none.GetProgress(), 0) << count;
    none.Cancel();
    EXPECT_FALSE(none.IsCanceled());
    EXPECT_FALSE(none.IsCancelable());
    EXPECT_FALSE(none.IsDone());
    none.EndInsertPages();
    EXPECT_EQ(none.GetProgress(), 100) << count;
  }
}

// The second number is the page to go behind, as an index in the list before the move. Moving 3
// behind 0 gives 0, 3, 1, 2, 4, 5; moving 0 behind 3 gives 1, 2, 3, 0, 4, 5. The expected orders
// are written in old indexes.
TEST(PageInsertion, MovePageKeepsListAndTreeInOrder) {
  struct Case {
    int from, to;
    std::vector<int> order;
  } cases[] = {
      {3, 0, {0, 3, 1, 2, 4, 5}}, {0, 3, {1, 2, 3, 0, 4, 5}}, {2, 1, {0, 1, 2, 3, 4, 5}},
      {2, 2, {0, 1, 2, 3, 4, 5}}, {4, -1, {4, 0, 1, 2, 3, 5}}, {0, -1, {0, 1, 2, 3, 4, 5}},
      {5, 0, {0, 5, 1, 2, 3, 4}}, {1, 5, {0, 2, 3, 4, 5, 1}},
      // Not a page or not an anchor: nothing happens.
      {6, 0, {0, 1, 2, 3, 4, 5}}, {-1, 2, {0, 1, 2, 3, 4, 5}}, {1, 6, {0, 1, 2, 3, 4, 5}},
      {1, -2, {0, 1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    // A fresh document for each row, so the old indexes in the table hold and the signal count
    // starts from nothing.
    auto doc = Open("six-pairs.pdf");
    const auto before = ListOrder(*doc);
    ASSERT_EQ(before.size(), 6u);
    int signals = 0;
    doc->ConnectChangePagesHandler([&] { ++signals; });
    // Taken before the move, since the index may name another page afterwards. It is used further
    // down only if a move was signalled, which the rows with a bad source index must not do.
    const auto moving = doc->GetPage_DontLoad(c.from);
    doc->MovePage(c.from, c.to);
    EXPECT_EQ(ListOrder(*doc), Pick(before, c.order)) << c.from << " -> " << c.to;
    EXPECT_EQ(TreeOrder(*doc), ListOrder(*doc)) << c.from << " -> " << c.to;
    const bool moved = signals > 0;
    if (moved) {
      EXPECT_TRUE(moving->IsChanged()) << c.from << " -> " << c.to;
    }
    // A move is signalled for valid arguments even if the order stays as it was: 2 behind 1
    // changes nothing in the list but still counts. A page moved behind itself does not.
    EXPECT_EQ(moved, c.from != c.to && c.from >= 0 && c.from < 6 && c.to >= -1 && c.to < 6) << c.from << " -> " << c.to;
  }
}

TEST(PageInsertion, MoveBetweenNodesEmptiesAndDropsTheSourceNode) {
  auto doc = Open("six-pairs.pdf");
  PDFPageNode* root = doc->GetPageTree()->GetRootNode();
  ASSERT_EQ(root->GetNodesCount(), 3);
  // Noted first, because after the move index 4 belongs to the moved page. That page must now sit
  // in the node of the page it was put behind.
  PDFPageNode* target = doc->GetPage_DontLoad(4)->GetPDFPage()->GetParentNode();
  doc->MovePage(0, 4);
  EXPECT_EQ(doc->GetPage_DontLoad(4)->GetPDFPage()->GetParentNode(), target);
  doc->MovePage(0, 4);  // the first node is empty now
  // Each move took one page out of the first node. The emptied node is removed from the root,
  // while the root's page count stays at 6.
  EXPECT_EQ(root->GetNodesCount(), 2);
  EXPECT_EQ(TreeOrder(*doc), ListOrder(*doc));
  EXPECT_EQ(root->GetCount(), 6);
}

// The anchor is an index in the list of five that is left after the deletion. Removing 2 leaves 0,
// 1, 3, 4, 5, and inserting behind index 0 gives 0, 2, 1, 3, 4, 5. For page 1, anchor 4 is the
// last remaining page, so it ends up at the back.
TEST(PageInsertion, DeleteAndReinsertRoundTrip) {
  struct Case {
    int remove, anchor;
    std::vector<int> order;
  } cases[] = {
      {0, -1, {0, 1, 2, 3, 4, 5}}, {2, 0, {0, 2, 1, 3, 4, 5}}, {5, 4, {0, 1, 2, 3, 4, 5}},
      {1, 4, {0, 2, 3, 4, 5, 1}}, {3, -1, {3, 0, 1, 2, 4, 5}},
  };
  for (const auto& c : cases) {
    auto doc = Open("six-pairs.pdf");
    const auto before = ListOrder(*doc);
    // The returned pointer keeps the page alive outside the document, so the same object can be
    // inserted again.
    auto page = doc->DeletePage(c.remove);
    ASSERT_TRUE(page);
    EXPECT_EQ(doc->GetPageCount(), 5);
    EXPECT_EQ(doc->GetPageIndex(page), -1);
    EXPECT_EQ(TreeOrder(*doc), ListOrder(*doc));
    doc->InsertPage(page, c.anchor);
    EXPECT_EQ(ListOrder(*doc), Pick(before, c.order)) << c.remove << " at " << c.anchor;
    EXPECT_EQ(TreeOrder(*doc), ListOrder(*doc));
    // A page already in the list is not inserted twice.
    doc->InsertPage(page, 0);
    EXPECT_EQ(doc->GetPageCount(), 6);
  }
}

TEST(PageInsertion, TheDocumentHearsOfEachLoadingOnceWhereverThePageCameFrom) {
  auto doc = Open("six-pairs.pdf");
  std::vector<int> told;
  // Records the page's index at the time of the call, so the list shows both how often a load was
  // reported and where the page stood.
  doc->onPageLoaded = [&](std::shared_ptr<Page> page) { told.push_back(doc->GetPageIndex(page)); };
  doc->GetPage_DontLoad(2)->Load();
  // Taken out and put back, as an undone deletion does.
  auto page = doc->DeletePage(1);
  // Page 1 goes back behind page 0 and so has index 1 again. Its load has to be reported once, not
  // once for each time it entered the document.
  doc->InsertPage(page, 0);
  page->Load();
  auto made = doc->CreatePage(-1, Math::Rectangle(0, 200, 100, 0));
  ASSERT_TRUE(made);
  // A created page comes back loaded, as CreatePageFirst checks, so this call must not add a
  // second report.
  made->Load();
  EXPECT_EQ(told, (std::vector<int>{2, 1, 0}));
}

TEST(PageInsertion, BadIndexes) {
  auto doc = Open("six-pairs.pdf");
  // A bad index gives null here, while InsertPage throws for a bad anchor.
  EXPECT_EQ(doc->DeletePage(-1), nullptr);
  EXPECT_EQ(doc->DeletePage(6), nullptr);
  auto page = doc->DeletePage(0);
  // With page 0 gone, five pages remain: valid anchors run from -1 to 4, so 5 is the first one too
  // large and -2 the first too small.
  for (int anchor : {-2, 5, 100}) {
    try {
      doc->InsertPage(page, anchor);
      ADD_FAILURE() << anchor;
    } catch (const Exception& e) {
      EXPECT_EQ(e.GetCode(), Document::kBadPageIndex);
    }
  }
  // The failed insertions must leave the list and the tree as they were, with no half-inserted
  // page in one of them.
  EXPECT_EQ(doc->GetPageCount(), 5);
  EXPECT_EQ(TreeOrder(*doc), ListOrder(*doc));
  // The referenced object is no dictionary.
  const auto number = doc->GetPDFFile().AddIndirectObject(new PDFObjectInt(3));
  try {
    // The reference is valid but leads to the integer 3, so the insertion has to look at the
    // object's type before treating it as a page.
    doc->InsertNewPage(nullptr, *number, 0, nullptr);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetCode(), Document::kNotADictionary);
  }
}

// Page 1 is deleted together with the node that held it, so the insertion cannot rely on the old
// parent. It places the page by its anchor, and the old order must come back.
TEST(PageInsertion, DeletingTheOnlyPageOfANodeDropsTheNode) {
  auto doc = Open("three-nested.pdf");
  const auto before = ListOrder(*doc);
  auto page = doc->DeletePage(1);
  EXPECT_EQ(TreeOrder(*doc), Pick(before, {0, 2}));
  EXPECT_EQ(doc->GetPageTree()->GetRootNode()->GetCount(), 2);
  doc->InsertPage(page, 0);
  EXPECT_EQ(TreeOrder(*doc), before);
}

TEST(PageInsertion, CreatePageFirst) {
  auto doc = Open("six-pairs.pdf");
  // Read before the creation, because index 0 is the new page afterwards. The new page is expected
  // to join the node of the page that was first.
  const unsigned parent = doc->GetPage_DontLoad(0)->GetPDFPage()->GetParentNode()->GetReference().GetNumber();
  // Rectangles are given as left, top, right, bottom, so this page is 100 wide and 200 high.
  auto page = doc->CreatePage(-1, Math::Rectangle(0, 200, 100, 0));
  ASSERT_TRUE(page);
  EXPECT_EQ(doc->GetPage_DontLoad(0), page);
  EXPECT_TRUE(page->IsLoaded());
  EXPECT_EQ(page->GetPDFPage()->GetMediaBox(), Math::Rectangle(0, 200, 100, 0));
  const auto* dict = doc->GetPDFFile().GetObjByRef(page->GetPDFPage()->GetReference())->GetDirect<PDFObjectDict>(doc->GetPDFFile());
  ASSERT_TRUE(dict);
  // Looks at the dictionary stored in the file, not just the page object in memory: its Parent has
  // to be a reference to that node.
  const auto* stored = dict->Find("Parent");
  ASSERT_TRUE(stored && stored->GetType() == PDF_Obj_Reference);
  EXPECT_EQ(static_cast<const PDFObjectReference*>(stored)->GetNumber(), parent);
  EXPECT_EQ(TreeOrder(*doc), ListOrder(*doc));
}

TEST(PageInsertion, CopiedPagesTakeTheSourceEffectiveValues) {
  auto source = Open("inherit.pdf");
  auto doc = Open("six-pairs.pdf");
  Common::PageRange range;
  // The range keeps the order in which pages were added. Inserted behind index 1, source page 2
  // gets index 2 and source page 0 gets index 3.
  range.Add(2);
  range.Add(0);
  InsertPageContext progress(2);
  ASSERT_TRUE(doc->InsertPages(*source, 1, range, progress));
  EXPECT_TRUE(progress.IsDone());
  ASSERT_EQ(doc->GetPageCount(), 8);
  EXPECT_EQ(TreeOrder(*doc), ListOrder(*doc));
  PDFFile& file = doc->GetPDFFile();
  for (int i : {2, 3}) {
    PDFPage* entry = doc->GetPage_DontLoad(i)->GetPDFPage();
    // The copies leave the source's tree, so rotation, box and resources that came from a parent
    // there have to travel with them.
    EXPECT_EQ(entry->GetRotate(), 90) << i;
    EXPECT_EQ(entry->GetMediaBox(), Math::Rectangle(0, 500, 300, 0)) << i;
    ASSERT_TRUE(entry->GetResources()) << i;
    const auto* res = entry->GetResources()->GetDirect<PDFObjectDict>(file);
    ASSERT_TRUE(res && res->Find("Font")) << i;
  }
  // Page 0's link pointed at source page 1, which was not copied.
  const auto* dict = file.GetObjByRef(doc->GetPage_DontLoad(3)->GetPDFPage()->GetReference())->GetDirect<PDFObjectDict>(file);
  const auto* annots = dict->FindDirectP<PDFObjectArray>(file, "Annots");
  ASSERT_TRUE(annots && annots->Count() == 1);
  const auto* link = annots->Get(0)->GetDirect<PDFObjectDict>(file);
  ASSERT_TRUE(link);
  const auto* dest = link->FindDirectP<PDFObjectArray>(file, "Dest");
  ASSERT_TRUE(dest);
  // The link's target stayed behind. Its reference resolves to null, so the copy neither brings an
  // unwanted page along nor points at some other object of the target file.
  EXPECT_EQ(dest->Get(0)->GetDirectObj(file)->GetType(), PDF_Obj_Null);
  // The link's /P is the copied page itself.
  const auto* p = link->Find("P");
  ASSERT_TRUE(p && p->GetType() == PDF_Obj_Reference);
  // A reference back to the page must lead to the copy, and not to a second copy made while
  // following the annotation.
  EXPECT_EQ(static_cast<const PDFObjectReference*>(p)->GetNumber(), doc->GetPage_DontLoad(3)->GetPDFPage()->GetReference().GetNumber());

  // A page with values of its own keeps them; a repeated page is copied twice.
  Common::PageRange twice;
  twice.Add(1);
  twice.Add(1);
  // A count of -1 gives no percentages; the copy itself works without a known total.
  InsertPageContext none(-1);
  ASSERT_TRUE(doc->InsertPages(*source, -1, twice, none));
  PDFPage* first = doc->GetPage_DontLoad(0)->GetPDFPage();
  PDFPage* second = doc->GetPage_DontLoad(1)->GetPDFPage();
  // The two copies of one source page are separate objects, so one can be edited or deleted
  // without the other.
  EXPECT_NE(first->GetReference().GetNumber(), second->GetReference().GetNumber());
  EXPECT_EQ(first->GetRotate(), 0);
  EXPECT_EQ(first->GetMediaBox(), Math::Rectangle(0, 200, 200, 0));
  EXPECT_EQ(TreeOrder(*doc), ListOrder(*doc));

  Common::PageRange outside;
  // The source has pages 0 to 2, so 3 is the first index outside. The call has to throw before it
  // adds anything: 6 pages plus the two pairs copied above make 10.
  outside.Add(3);
  InsertPageContext p3(1);
  EXPECT_THROW(doc->InsertPages(*source, 0, outside, p3), Exception);
  EXPECT_EQ(doc->GetPageCount(), 10);
}

namespace {

// Returns what the command writes to standard output, or an empty string if it cannot be started.
// The exit status is not passed on, so callers compare the text or check that it is not empty.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (!f) return out;
  // Output is read in blocks and appended by length, which keeps zero bytes. The rendering tests
  // need that because they compare raw image data.
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  pclose(f);
  return out;
}

// Size, boxes and rotation of every page, as pdfinfo reports them.
std::string Boxes(const std::string& path) {
  std::string out;
  // Asks for pages 1 to 100, which covers the small test files. The filter below needs the space
  // in "Page ", so the "Pages:" total is dropped and the lines for single pages stay.
  std::istringstream in(RunCommand("pdfinfo -box -f 1 -l 100 '" + path + "' 2>/dev/null"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Page ", 0) == 0) out += line + "\n";
  return out;
}

}  // namespace

// Builds the same file twice, once with InsertPages and once with qpdf, and compares the page
// sizes, boxes and rotation. The copies go behind the one page of tiny.pdf, so that page comes
// first in both.
TEST(PageInsertion, SavedCopiesMatchQpdfPages) {
  if (std::system("command -v qpdf >/dev/null && command -v pdfinfo >/dev/null") != 0)
    ORLO_SKIP_OR_FAIL("qpdf or pdfinfo missing");
  const std::string src = std::string(DOCUMENT_TEST_DATA) + "/inherit.pdf";
  const std::string tiny = std::string(DOCUMENT_TEST_DATA) + "/tiny.pdf";
  const auto dir = doctest::ScratchDir();
  const std::string ours = (dir / "insert-ours.pdf").string();
  const std::string theirs = (dir / "insert-qpdf.pdf").string();
  {
    auto doc = Open("tiny.pdf");
    auto source = Open("inherit.pdf");
    Common::PageRange range;
    // Indexes 2, 0, 1, 2 are the pages 3, 1, 2, 3 in the qpdf command below. One page comes twice
    // to cover repeats in a saved file.
    for (uint32_t i : {2u, 0u, 1u, 2u}) range.Add(i);
    InsertPageContext progress(4);
    ASSERT_TRUE(doc->InsertPages(*source, 0, range, progress));
    ASSERT_EQ(doc->Save(std::wstring(ours.begin(), ours.end()), false, nullptr, FileInfoCtx{}), kSaveOK);
  }
  ASSERT_EQ(std::system(("qpdf --empty --pages '" + tiny + "' '" + src + "' 3,1,2,3 -- '" + theirs + "'").c_str()), 0);
  EXPECT_EQ(std::system(("qpdf --check '" + ours + "' >/dev/null").c_str()), 0);
  const std::string expected = Boxes(theirs);
  // Without this, two empty results from pdfinfo would compare as equal and the test would pass
  // without checking anything.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(Boxes(ours), expected);
}

// A damaged tree lists each of its two page objects twice: every entry is a
// page of its own, so deleting or moving one leaves the other where it was,
// in a full and in an incremental save alike.
TEST(PageInsertion, PagesListedTwiceEditApartAndSave) {
  const std::string src = std::string(ORLO_CORPUS_DIR) + "/pdfium/bug_1229106.pdf";
  ASSERT_TRUE(std::filesystem::exists(src)) << src << ": the public corpus is missing";
  const Math::Rectangle portrait(0, 792, 612, 0), landscape(0, 612, 792, 0);
  const auto dir = doctest::ScratchDir();
  for (bool incremental : {false, true}) {
    const std::string out = (dir / (incremental ? "twice-update.pdf" : "twice-full.pdf")).string();
    {
      auto doc = std::make_unique<TestDocument>();
      ASSERT_TRUE(doc->Load(std::wstring(src.begin(), src.end()), FileInfoCtx{}, nullptr));
      ASSERT_EQ(doc->GetPageCount(), 4);
      // Portrait twice, landscape twice; the first of each kept its object.
      const auto order = ListOrder(*doc);
      // The file names two page objects twice each, but the four entries must have four different
      // numbers. Otherwise deleting one entry would also affect its twin.
      EXPECT_EQ(std::set<unsigned>(order.begin(), order.end()).size(), 4u);
      // With P for portrait and L for landscape the list starts as P, P, L, L. Deleting the first
      // leaves P, L, L, and moving index 2 to the front gives L, P, L, the order expected after
      // loading.
      doc->DeletePage(0);
      doc->MovePage(2, -1);
      ASSERT_EQ(doc->Save(std::wstring(out.begin(), out.end()), incremental, nullptr, FileInfoCtx{}), kSaveOK);
    }
    auto back = std::make_unique<TestDocument>();
    ASSERT_TRUE(back->Load(std::wstring(out.begin(), out.end()), FileInfoCtx{}, nullptr));
    ASSERT_EQ(back->GetPageCount(), 3) << incremental;
    const Math::Rectangle expected[] = {landscape, portrait, landscape};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(back->GetPage_DontLoad(i)->GetPDFPage()->GetMediaBox(), expected[i]) << incremental << " " << i;
    // Error output is merged in, so a warning from qpdf fails the comparison just as a wrong count
    // does.
    EXPECT_EQ(RunCommand("qpdf --show-npages '" + out + "' 2>&1"), "3\n") << incremental;
    EXPECT_EQ(std::system(("qpdf --check '" + out + "' >/dev/null 2>&1").c_str()), 0) << incremental;
    EXPECT_NE(RunCommand("mutool info '" + out + "' 2>/dev/null").find("Pages: 3"), std::string::npos) << incremental;
    std::string media;
    std::istringstream boxes(Boxes(out));
    // Keeps the MediaBox lines alone, so the other boxes that pdfinfo prints do not matter to the
    // comparison.
    for (std::string line; std::getline(boxes, line);)
      if (line.find("MediaBox:") != std::string::npos) media += line + "\n";
    EXPECT_EQ(media,
              "Page    1 MediaBox:      0.00     0.00   792.00   612.00\n"
              "Page    2 MediaBox:      0.00     0.00   612.00   792.00\n"
              "Page    3 MediaBox:      0.00     0.00   792.00   612.00\n")
        << incremental;
  }
}

TEST(PageInsertion, DeletedAndReinsertedPageRendersAsBefore) {
  if (std::system("command -v pdftoppm >/dev/null") != 0) ORLO_SKIP_OR_FAIL("pdftoppm missing");
  const auto dir = doctest::ScratchDir();
  const std::string back = (dir / "back.pdf").string();
  const std::string original = std::string(DOCUMENT_TEST_DATA) + "/inherit.pdf";
  auto doc = Open("inherit.pdf");
  // The steps run 0, 1, 2, then 1, 2 after the deletion, 0, 1, 2 after the insertion in front, 0,
  // 2, 1 after the first move and 0, 1, 2 after the second.
  auto page = doc->DeletePage(0);
  doc->InsertPage(page, -1);
  doc->MovePage(2, 0);
  doc->MovePage(1, 2);
  // Back in the order 0, 1, 2 after a delete, a re-insert and two moves.
  ASSERT_EQ(doc->Save(std::wstring(back.begin(), back.end()), false, nullptr, FileInfoCtx{}), kSaveOK);
  // Renders one page to standard output, with n counted from 1, so images can be compared as
  // strings without files in between.
  auto render = [](const std::string& path, int n) {
    const std::string p = std::to_string(n);
    return RunCommand("pdftoppm -r 72 -f " + p + " -l " + p + " -gray '" + path + "' 2>/dev/null");
  };
  for (int n = 1; n <= 3; ++n) {
    const std::string expected = render(original, n);
    EXPECT_FALSE(expected.empty()) << n;
    // Compares inside EXPECT_TRUE because EXPECT_EQ would print both images as text on a failure.
    EXPECT_TRUE(render(back, n) == expected) << "page " << n << " renders differently";
  }
}

TEST(PageInsertion, SavingWithoutPagesWritesNothing) {
  const auto dir = doctest::ScratchDir();
  const std::string out = (dir / "no-pages.pdf").string();
  // A file left by an earlier run would make the last check fail, so it is removed first.
  std::filesystem::remove(out);
  auto doc = Open("tiny.pdf");
  ASSERT_TRUE(doc->DeletePage(0));
  EXPECT_EQ(doc->GetPageCount(), 0);
  // A document without pages has its own result code, and the save must return it before it
  // creates the output file.
  EXPECT_EQ(doc->Save(std::wstring(out.begin(), out.end()), false, nullptr, FileInfoCtx{}), kSaveNoPages);
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(PageInsertion, PageDeletedSavedAndPutBackRendersAsBefore) {
  if (std::system("command -v pdftoppm >/dev/null") != 0) ORLO_SKIP_OR_FAIL("pdftoppm missing");
  const auto dir = doctest::ScratchDir();
  const std::string first = (dir / "undo-first.pdf").string();
  const std::string second = (dir / "undo-second.pdf").string();
  const std::string original = std::string(DOCUMENT_TEST_DATA) + "/six-pairs.pdf";
  auto doc = Open("six-pairs.pdf");
  // The pointer is held across the first save. That save writes five pages, but it must not
  // discard the contents of the page that is still held.
  auto page = doc->DeletePage(3);
  ASSERT_TRUE(page);
  ASSERT_EQ(doc->Save(std::wstring(first.begin(), first.end()), false, nullptr, FileInfoCtx{}), kSaveOK);
  EXPECT_EQ(RunCommand("qpdf --show-npages '" + first + "'"), "5\n");
  // Behind index 2 is the page's old place, so the second file should render like the original,
  // page by page.
  doc->InsertPage(page, 2);
  ASSERT_EQ(doc->Save(std::wstring(second.begin(), second.end()), false, nullptr, FileInfoCtx{}), kSaveOK);
  EXPECT_EQ(std::system(("qpdf --check '" + second + "' >/dev/null").c_str()), 0);
  auto render = [](const std::string& path, int n) {
    const std::string p = std::to_string(n);
    return RunCommand("pdftoppm -r 72 -f " + p + " -l " + p + " -gray '" + path + "' 2>/dev/null");
  };
  for (int n = 1; n <= 6; ++n) {
    const std::string expected = render(original, n);
    EXPECT_FALSE(expected.empty()) << n;
    EXPECT_TRUE(render(second, n) == expected) << "page " << n << " renders differently";
  }
}

TEST(PageInsertion, ADeletedPageNobodyHoldsIsNotSaved) {
  if (std::system("command -v qpdf >/dev/null") != 0) ORLO_SKIP_OR_FAIL("qpdf missing");
  const auto dir = doctest::ScratchDir();
  const std::string out = (dir / "dropped.pdf").string();
  auto doc = Open("six-pairs.pdf");
  PDFFile& file = doc->GetPDFFile();
  // The number of the page's content stream is read before the deletion, while the page can still
  // be reached by index. It serves the second document too, since that opens the same file.
  const auto* dict = file.GetObjByRef(doc->GetPage_DontLoad(3)->GetPDFPage()->GetReference())->GetDirect<PDFObjectDict>(file);
  const auto* contents = dict->Find("Contents");
  ASSERT_TRUE(contents && contents->GetType() == PDF_Obj_Reference);
  const std::string number = std::to_string(static_cast<const PDFObjectReference*>(contents)->GetNumber());
  // The returned pointer is dropped at the end of this statement, so nothing outside the document
  // keeps the page.
  ASSERT_TRUE(doc->DeletePage(3));
  ASSERT_EQ(doc->Save(std::wstring(out.begin(), out.end()), false, nullptr, FileInfoCtx{}), kSaveOK);
  // Success here means that grep does not find the text: the object no longer holds the content of
  // the fourth page, the one at index 3.
  EXPECT_NE(std::system(("qpdf --show-object=" + number + " --filtered-stream-data '" + out + "' 2>/dev/null | grep -q 'page 4'").c_str()), 0);
  const std::string kept = (dir / "kept.pdf").string();
  auto again = Open("six-pairs.pdf");
  // This time the page is held while saving. Its stream has to be written under the same number
  // although no page of the saved file shows it, so the page can be put back later.
  auto held = again->DeletePage(3);
  ASSERT_EQ(again->Save(std::wstring(kept.begin(), kept.end()), false, nullptr, FileInfoCtx{}), kSaveOK);
  EXPECT_EQ(std::system(("qpdf --show-object=" + number + " --filtered-stream-data '" + kept + "' 2>/dev/null | grep -q 'page 4'").c_str()), 0);
}

// The first two pages of form.pdf share one field and page 2 has another. Copying all three
// therefore gives 2 fields, not 3. Copying page 0 into form.pdf itself adds 1 to the 2 already
// there.
TEST(PageInsertion, FieldsOfCopiedPagesJoinTheFormOnce) {
  struct Case {
    const char* target;
    std::vector<uint32_t> range;
    int fields;  // top-level fields of the target's form afterwards
  } cases[] = {
      {"tiny.pdf", {0, 1}, 1},  // one field, widgets on both pages
      {"tiny.pdf", {1, 0}, 1},
      {"tiny.pdf", {2}, 1},
      {"tiny.pdf", {0, 1, 2}, 2},
      {"tiny.pdf", {1, 1}, 2},  // a page listed twice brings its field twice
      {"six-pairs.pdf", {}, 0},
      {"form.pdf", {0}, 3},  // a form of its own keeps its two fields
  };
  const auto dir = doctest::ScratchDir();
  for (const auto& c : cases) {
    auto source = Open("form.pdf");
    auto doc = Open(c.target);
    Common::PageRange range;
    for (uint32_t i : c.range) range.Add(i);
    InsertPageContext progress(-1);
    ASSERT_TRUE(doc->InsertPages(*source, 0, range, progress));
    auto count = [](Document& d) {
      int n = 0;
      // A document without a form counts as 0, the result expected for six-pairs.pdf after an
      // empty range. The insertion still returns true there and must not add any field.
      if (const auto form = d.GetAcroForm())
        for (auto f = form->FirstField(); f; f = form->NextField(f)) ++n;
      return n;
    };
    const std::string label = std::string(c.target) + " +" + std::to_string(c.range.size());
    EXPECT_EQ(count(*doc), c.fields) << label;
    const std::string out = (dir / "fields.pdf").string();
    ASSERT_EQ(doc->Save(std::wstring(out.begin(), out.end()), false, nullptr, FileInfoCtx{}), kSaveOK) << label;
    // Counts again in the reloaded file, since a field could be in the form in memory and still be
    // lost or doubled by the save.
    TestDocument saved;
    ASSERT_TRUE(saved.Load(std::wstring(out.begin(), out.end()), FileInfoCtx{}, nullptr)) << label;
    EXPECT_EQ(count(saved), c.fields) << label;
    // Every saved field is an indirect dictionary of the saved file.
    if (const auto form = saved.GetAcroForm()) {
      for (auto f = form->FirstField(); f; f = form->NextField(f))
        EXPECT_TRUE(form->LoadField(*f->GetReference(), *saved.GetRepository())) << label;
    }
  }
}

namespace {

// The form's stream as it writes itself into the document's file.
PDFObjectStream* WrittenForm(Document& doc, XObjectForm& form) {
  // Save puts the form into the document's file and returns a reference to it, which is released
  // here. The stream is then looked up in the file, and the returned pointer is not released by
  // the callers. Null means that Save gave no reference.
  std::unique_ptr<PDFObject> saved(form.Save(*doc.GetRepository(), nullptr));
  const PDFObjectReference* reference = ReferenceOf(saved.get());
  if (!reference) return nullptr;
  PDFFile& file = doc.GetPDFFile();
  return file.GetObjByRef(*reference)->GetDirect<PDFObjectStream>(file);
}

}  // namespace

TEST(PageImport, IconsShowThePageAsDisplayed) {
  auto doc = Open("tiny.pdf");
  auto icons = Open("icon.pdf");
  auto inherit = Open("inherit.pdf");
  // Indexes below the first page or past the last give null, not an exception. The file's last
  // page has index 2, so 3 is the first one outside.
  for (int index : {-1, 3, 100}) EXPECT_EQ(doc->ImportIcon(*icons, index), nullptr) << index;

  struct Case {
    Document* source;
    int page;
    std::string content;
    // The box is the form's BBox before rotation, the bound its size as displayed. A box 200 wide
    // and 100 high under Rotate 270 gives a bound 100 wide and 200 high.
    Math::Rectangle box, bound;
    bool fonts;
  } cases[] = {
      // Three streams joined by newlines: "re" and "f" stay apart. The form
      // is written from its element tree.
      {icons.get(), 0, "0 0 1 rg\n10 10 80 30 re\nf\n1 0 0 rg\n100 10 20 80 re\nf\n0 g\n150 60 40 30 re\nf\n",
       Math::Rectangle(0, 100, 200, 0), Math::Rectangle(0, 100, 200, 0), false},
      // A direct number in Contents is no stream; Rotate 270 turns the box.
      // The page's black is written: a form would take its Do's colour.
      {icons.get(), 1, "0 g\n150 60 40 30 re\nf\n", Math::Rectangle(0, 100, 200, 0), Math::Rectangle(0, 200, 100, 0),
       false},
      // Box, resources and rotation inherited from the page's parent; the
      // font keeps the name the inherited resources give it.
      {inherit.get(), 0, "BT\n/F1 12 Tf\n1 0 0 1 10 10 Tm\n(x) Tj\nET\n", Math::Rectangle(0, 500, 300, 0),
       Math::Rectangle(0, 300, 500, 0), true},
  };
  PDFFile& file = doc->GetPDFFile();
  for (const auto& c : cases) {
    // The icon is created in doc from a page of another document, so the resources it uses have to
    // be found in doc's file when it is written.
    auto form = doc->ImportIcon(*c.source, c.page);
    ASSERT_TRUE(form) << c.page;
    EXPECT_EQ(form->GetBound(), c.bound) << c.content;
    PDFObjectStream* stream = WrittenForm(*doc, *form);
    ASSERT_TRUE(stream) << c.content;
    const ByteString data = stream->GetData(file);
    EXPECT_EQ(std::string(data.begin(), data.end()), c.content);
    const PDFObjectDict* dict = stream->GetDict();
    const auto* bbox = dict->FindDirectP<PDFObjectArray>(file, "BBox");
    ASSERT_TRUE(bbox) << c.content;
    EXPECT_EQ(bbox->AsRectangle(file), c.box) << c.content;
    const auto* group = dict->FindDirectP<PDFObjectDict>(file, "Group");
    ASSERT_TRUE(group) << c.content;
    const auto* isolated = group->FindDirectP<PDFObjectBool>(file, "I");
    EXPECT_TRUE(isolated && isolated->GetValue()) << c.content;
    EXPECT_FALSE(group->Find("K")) << c.content;
    const auto* resources = dict->FindDirectP<PDFObjectDict>(file, "Resources");
    // A form without a Resources dictionary counts as having no fonts, so the first two cases pass
    // with or without one.
    EXPECT_EQ(resources && resources->Find("Font"), c.fonts) << c.content;
  }
}

TEST(PageImport, PagesMadeFromIconsRenderAsTheirSource) {
  if (std::system("command -v pdftoppm >/dev/null") != 0) ORLO_SKIP_OR_FAIL("pdftoppm missing");
  const auto dir = doctest::ScratchDir();
  auto render = [](const std::string& path, int n) {
    const std::string p = std::to_string(n);
    return RunCommand("pdftoppm -r 36 -gray -f " + p + " -l " + p + " '" + path + "' 2>/dev/null");
  };
  struct Case {
    const char* source;
    int page;
    bool here;  // the icon is made in the document that gets the page
  } cases[] = {{"icon.pdf", 0, true}, {"icon.pdf", 2, true}, {"icon.pdf", 2, false}, {"inherit.pdf", 2, true}, {"inherit.pdf", 2, false}};
  for (const auto& c : cases) {
    const std::string label = std::string(c.source) + " " + std::to_string(c.page) + (c.here ? " here" : " there");
    auto doc = Open("tiny.pdf");
    auto source = Open(c.source);
    // When the icon is made in the source document, ImportPage has to bring the form and its
    // resources over into doc. When doc made it, they are already there.
    Document* owner = c.here ? static_cast<Document*>(doc.get()) : source.get();
    auto icon = owner->ImportIcon(*source, c.page);
    ASSERT_TRUE(icon) << label;
    // Placed behind the only page of tiny.pdf, so the new page is index 1 here and page 2 for the
    // tools.
    ASSERT_TRUE(doc->ImportPage(owner, icon, 0)) << label;
    ASSERT_EQ(doc->GetPageCount(), 2) << label;
    EXPECT_TRUE(doc->GetPage_DontLoad(1)->IsChanged()) << label;
    const std::string out = (dir / "imported.pdf").string();
    ASSERT_EQ(doc->Save(std::wstring(out.begin(), out.end()), false, nullptr, FileInfoCtx{}), kSaveOK) << label;
    EXPECT_EQ(std::system(("qpdf --check '" + out + "' >/dev/null 2>&1").c_str()), 0) << label;
    const std::string original = std::string(DOCUMENT_TEST_DATA) + "/" + c.source;
    // The expected image is the original page, counted from 1, so the detour through a form must
    // not change a pixel at this resolution.
    const std::string expected = render(original, c.page + 1);
    EXPECT_FALSE(expected.empty()) << label;
    EXPECT_TRUE(render(out, 2) == expected) << label << ": the new page renders otherwise";
  }
  auto doc = Open("tiny.pdf");
  // A missing icon or a missing owner is refused with false, and the page count checked below
  // shows that no page was left behind.
  EXPECT_FALSE(doc->ImportPage(doc.get(), nullptr, 0));
  EXPECT_FALSE(doc->ImportPage(nullptr, doc->ImportIcon(*doc, 0), 0));
  EXPECT_EQ(doc->GetPageCount(), 1);
}

TEST(PageImport, AnImageBecomesAFormAndAPage) {
  if (std::system("command -v pdftoppm >/dev/null && command -v pdfimages >/dev/null") != 0)
    ORLO_SKIP_OR_FAIL("pdftoppm or pdfimages missing");
  // 40 x 20 samples: the left half red, the right half blue.
  constexpr int w = 40, h = 20;
  // 40 x 20 x 3 gives 2400 bytes, all zero at first, so the loop sets red and blue and green stays
  // 0.
  std::vector<uint8_t> samples(size_t(w * h * 3));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows follow each other without padding: x 20 in row 1 is sample 60 and starts at byte 180,
      // the first blue one of that row.
      uint8_t* p = &samples[size_t((y * w + x) * 3)];
      p[0] = x < w / 2 ? 255 : 0;
      p[2] = x < w / 2 ? 0 : 255;
    }
  auto image = std::make_shared<Image>(w, h, 8, ColorSpaceRepository::defaultRgb, std::vector<Range>{},
                                       RenderingIntent_Perceptual, false, false, samples.data(), true);
  auto doc = Open("tiny.pdf");
  EXPECT_EQ(doc->ImportIcon(std::shared_ptr<Image>()), nullptr);
  auto form = doc->ImportIcon(image);
  ASSERT_TRUE(form);
  // One sample becomes one unit, so the form is 40 wide and 20 high.
  EXPECT_EQ(form->GetBound(), Math::Rectangle(0, float(h), float(w), 0));
  PDFObjectStream* stream = WrittenForm(*doc, *form);
  ASSERT_TRUE(stream);
  PDFFile& file = doc->GetPDFFile();
  const ByteString data = stream->GetData(file);
  const std::string content(data.begin(), data.end());
  // PDF paints an image into a unit square; this matrix stretches it to 40 by 20 before the Do
  // operator draws it.
  EXPECT_NE(content.find("40 0 0 20 0 0 cm"), std::string::npos) << content;
  EXPECT_NE(content.find(" Do"), std::string::npos) << content;
  const auto* resources = stream->GetDict()->FindDirectP<PDFObjectDict>(file, "Resources");
  ASSERT_TRUE(resources && resources->FindDirectP<PDFObjectDict>(file, "XObject"));
  EXPECT_TRUE(stream->GetDict()->FindDirectP<PDFObjectDict>(file, "Group"));

  ASSERT_TRUE(doc->ImportPage(doc.get(), form, 0));
  const auto dir = doctest::ScratchDir();
  const std::string out = (dir / "image-page.pdf").string();
  ASSERT_EQ(doc->Save(std::wstring(out.begin(), out.end()), false, nullptr, FileInfoCtx{}), kSaveOK);
  const std::string listed = RunCommand("pdfimages -list -f 2 -l 2 '" + out + "' 2>/dev/null");
  // The columns are width, height, colour, components and bits per component, so the image was
  // stored in its own size and not resampled.
  EXPECT_NE(listed.find("   40    20  rgb     3   8"), std::string::npos) << listed;
  // At 72 dpi one pixel per point: the page is the image.
  const std::string ppm = RunCommand("pdftoppm -r 72 -f 2 -l 2 '" + out + "' 2>/dev/null");
  const std::string header = "P6\n40 20\n255\n";
  // The assertion has to come before the pixel checks: they skip exactly this header, and a short
  // output would be read past its end.
  ASSERT_EQ(ppm.compare(0, header.size(), header), 0) << ppm.substr(0, 20);
  auto pixel = [&](int x, int y) {
    // Pixel (5, 10) is number 10 * 40 + 5 = 405 and starts 1215 bytes after the header. The casts
    // to uint8_t matter where char is signed, because 255 would otherwise read as -1.
    const size_t at = header.size() + size_t((y * w + x) * 3);
    return std::vector<int>{uint8_t(ppm[at]), uint8_t(ppm[at + 1]), uint8_t(ppm[at + 2])};
  };
  // Both points lie well inside their halves, away from the colour change at x 20.
  EXPECT_EQ(pixel(5, 10), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(pixel(35, 10), (std::vector<int>{0, 0, 255}));
}

// The source page holds references that lead back to where they started, so a copy that followed
// each one afresh would not end. Copying the page twice also shows that each copy gets its own set
// of objects.
TEST(PageInsertion, CopiesFollowLinksThatComeBackOnce) {
  auto source = Open("cycles.pdf");
  auto doc = Open("tiny.pdf");
  Common::PageRange range;
  range.Add(0);
  range.Add(0);
  InsertPageContext progress(2);
  ASSERT_TRUE(doc->InsertPages(*source, 0, range, progress));
  ASSERT_EQ(doc->GetPageCount(), 3);
  PDFFile& file = doc->GetPDFFile();
  for (int i : {1, 2}) {
    const PDFPage* entry = doc->GetPage_DontLoad(i)->GetPDFPage();
    const auto* dict = file.GetObjByRef(entry->GetReference())->GetDirect<PDFObjectDict>(file);
    const auto* annots = dict->FindDirectP<PDFObjectArray>(file, "Annots");
    ASSERT_TRUE(annots && annots->Count() == 3) << i;
    // The pop-up's Parent is the copied text annotation, whose /P is the copy.
    const auto* text = annots->Get(0)->GetDirect<PDFObjectDict>(file);
    const auto* popup = annots->Get(1)->GetDirect<PDFObjectDict>(file);
    ASSERT_TRUE(text && popup) << i;
    const auto* parent = ReferenceOf(popup->Find("Parent"));
    ASSERT_TRUE(parent) << i;
    // Compares reference numbers, not contents: the pop-up must name the very annotation in this
    // page's list, and not another copy of it or the one on the other page.
    EXPECT_EQ(parent->GetNumber(), ReferenceOf(annots->Get(0))->GetNumber()) << i;
    EXPECT_EQ(ReferenceOf(text->Find("P"))->GetNumber(), entry->GetReference().GetNumber()) << i;
  }
  // The field that is its own parent joins the form once per copy.
  int fields = 0;
  // The field names itself as its parent. It still has to count as one top-level field for each
  // copied page, which makes 2, and the walk through the form has to end.
  for (auto f = doc->GetAcroForm()->FirstField(); f; f = doc->GetAcroForm()->NextField(f)) ++fields;
  EXPECT_EQ(fields, 2);
  const auto dir = doctest::ScratchDir();
  const std::string out = (dir / "cycles.pdf").string();
  ASSERT_EQ(doc->Save(std::wstring(out.begin(), out.end()), false, nullptr, FileInfoCtx{}), kSaveOK);
  TestDocument saved;
  // Saving and loading must cope with the same circular references; the 3 pages are the one of
  // tiny.pdf and the two copies.
  EXPECT_TRUE(saved.Load(std::wstring(out.begin(), out.end()), FileInfoCtx{}, nullptr));
  EXPECT_EQ(saved.GetPageCount(), 3);
}
