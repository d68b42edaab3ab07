// The page-element commands run by name through the document's command
// stack on real files: each step is checked in the model, and the saved
// file is checked with qpdf and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EditObjectSupport.h"
#include "ZUVI/Page.h"
#include "bl/BLService.h"
#include "bl/PageElementCommands.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_event.h"
#include "support-proxy/conv.h"

namespace {

using ect::BoxOf;
using ect::ElementsOf;
using ect::MatrixOf;
using ect::UndoDepth;
using edit::ElementRef;
using mlt::Ptr;
using ContentRef = ZUVI::_Detail::WrapperBase<_PDEContentRec*, ZUVI::_Detail::PDEContentTraits>;
using ClipRef = ZUVI::_Detail::WrapperBase<_PDEClipRec*, ZUVI::_Detail::PDEClipTraits>;
using BlockRef = ZUVI::_Detail::WrapperBase<_PDETextBlockRec*, ZUVI::_Detail::PDETextBlockTraits>;

// A one-page file (400 x 400) whose page draws `content`.
std::string ContentPdf(const std::string& content) {
  // The list order sets the object numbers that the references use: 2 is the page tree, 4 the page
  // and 5 its content stream, so an object added in the middle would break them. /Length counts
  // the bytes of content alone, without the line breaks around it.
  return mlt::PdfOfObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Title (Elements) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 5 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  });
}

// Three filled squares at the top level, then a path two containers deep
// next to a second one.
const char kNested[] =
    "0 0 1 rg 10 10 20 20 re f 20 20 20 20 re f 30 30 20 20 re f "
    "/A <<>> BDC /B <<>> BDC 100 100 30 30 re f 200 100 30 30 re f EMC EMC";

// A square clipped to a smaller square, under a translation.
const char kClipped[] = "q 50 50 100 100 re W n 1 0 0 1 40 40 cm 0 0 1 rg 0 0 150 150 re f Q";

// Opens a generated file, runs commands on it by name and reads the model back. The helpers fetch
// the page anew on each call, so a check sees the state after the last Do, Undo or Redo. They go
// straight through document, so a test calls Load, or opens document itself, before using them.
class PageElementCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    // The hub brings edit-core up, which registers the commands.
    ASSERT_TRUE(SP::GetServiceAs<BLService>("BLService"));
  }
  // The handler set in Load captures this and writes to notices. That vector is declared after
  // subscriptions and so is destroyed first; the subscriptions are dropped here, while everything
  // the handler touches still exists.
  void TearDown() override { subscriptions = SOEvent::Subscriptions(); }

  void Load(const std::string& name, const std::string& text) {
    path = mlt::WriteFile(name, text);
    document = mlt::Open(path);
    ASSERT_TRUE(document);
    // Stores one entry per notification, holding the count it reports. A test can check both how
    // many were sent and what they carried: {1, 1} is two notices with count 1.
    subscriptions += document->SubscribeEvent_OnPageContentChanged(
        [this](unsigned, const SLRectF*, unsigned long count) { notices.push_back(int(count)); });
  }
  ZUVI::Page Page(unsigned index = 0) const {
    _PDPageRec* raw = nullptr;
    document->GetPage(index, &raw);
    return ZUVI::Page(raw, true);
  }
  bool Modified() const {
    uint8_t flag = 0;
    ZUVI_DOC(PDPageIsModified)(Page().get(), &flag);
    return flag != 0;
  }
  // Counts the top level only. For kNested that is 4, the three squares and the outer container,
  // however many paths the containers hold.
  int Count() const { return static_cast<int>(ElementsOf(document, 0).size()); }
  // The content of the container at `index` of `content`.
  static ContentRef Inside(_PDEContentRec* content, int index) {
    _PDEElementRec* raw = nullptr;
    ZUVI_READ(PDEContentGetElement)(content, index, &raw);
    const ElementRef element(raw, true);
    _PDEContentRec* inside = nullptr;
    ZUVI_READ(PDEContainerGetContent)(raw, &inside);
    return ContentRef(inside, true);
  }
  static ElementRef At(_PDEContentRec* content, int index) {
    _PDEElementRec* raw = nullptr;
    ZUVI_READ(PDEContentGetElement)(content, index, &raw);
    return ElementRef(raw, true);
  }
  static int CountOf(_PDEContentRec* content) {
    // The -1 remains if the call writes nothing, and it matches none of the expected counts.
    int32_t n = -1;
    ZUVI_READ(PDEContentGetNumElements)(content, &n);
    return n;
  }
  // The path two containers deep, at `index` of the inner container.
  ElementRef Deep(int index) const {
    // Follows the shape of kNested: top-level index 3 is the /A container, its element 0 is /B,
    // and in there index 0 is the square at (100, 100) and index 1 the one at (200, 100). The
    // fixed 3 holds only while the three top-level squares are in place.
    const auto top = Page().GetReadContent();
    const ContentRef outer = Inside(top.get(), 3);
    const ContentRef inner = Inside(outer.get(), 0);
    return At(inner.get(), index);
  }
  int DeepCount() const {
    const auto top = Page().GetReadContent();
    const ContentRef outer = Inside(top.get(), 3);
    const ContentRef inner = Inside(outer.get(), 0);
    return CountOf(inner.get());
  }
  // The record travels as a bare pointer, so its struct must be the one that belongs to the named
  // command. Tests that expect a refusal wrap this call in mlt::Code and look for a non-zero
  // result.
  void Do(const char* name, void* record) { document->Do(mlt::Atom(name), record, nullptr); }
  void Undo() { document->Undo(); }
  void Redo() { document->Redo(); }

  // Saves a copy, checks it with qpdf and gives the copy's path.
  std::string Saved(const std::string& tag) {
    // The tag names the file, so two saves under one tag in a run would go to the same path.
    const std::string out = mlt::WorkFolder() + "/elements-" + tag + ".pdf";
    // The parameters below store just the pointer from wide.c_str(), so this string has to live
    // until Save has returned.
    const std::wstring wide = conv::details::utf2w_conv(out).str();
    const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr, nullptr,
                                     nullptr};
    // EXPECT and not ASSERT, because the fatal form needs a void function and this one returns the
    // path.
    EXPECT_EQ(mlt::Code([&] { document->Save(&params); }), 0) << tag;
    std::string text;
    // qpdf exits with a non-zero code for warnings as well as errors, so a file that it merely had
    // to repair fails too.
    EXPECT_EQ(mlt::RunTool({"qpdf", "--check", out}, &text), 0) << tag << ": " << text;
    return out;
  }
  // The number of top-level elements of page 0 of a saved copy.
  static int CountIn(const std::string& file) {
    // Opening the copy anew takes the count from the written file and not from the model in
    // memory. A file that does not open gives -1, since zero could pass for an empty page.
    const auto reopened = mlt::Open(file);
    EXPECT_TRUE(reopened);
    return reopened ? static_cast<int>(ElementsOf(reopened, 0).size()) : -1;
  }

  std::string path;
  Ptr<BLDocument> document;
  SOEvent::Subscriptions subscriptions;
  std::vector<int> notices;
};

// The colour of one pixel of page 0 rendered by poppler at 18 dpi (a 400 pt
// page is 100 pixels), as three bytes.
std::string PopplerPixel(const std::string& file, int x, int y) {
  // At 18 dpi a pixel is 72 / 18 = 4 pt wide, and y counts down from the top. Pixel (78, 20)
  // covers x 312 to 316 and y 400 - 84 = 316 to 400 - 80 = 320, so its centre is (314, 318).
  const std::string root = file + "-pixel";
  std::string out;
  // The crop is one pixel in size, and -singlefile keeps a page number out of the output name, so
  // root + ".ppm" can be opened below. On failure the tool's text is returned and shows up in the
  // comparison.
  if (mlt::RunTool({"pdftoppm", "-r", "18", "-x", std::to_string(x), "-y", std::to_string(y), "-W", "1", "-H", "1",
                    "-singlefile", file, root},
                   &out) != 0)
    return "failed: " + out;
  std::ifstream in(root + ".ppm", std::ios::binary);
  // A binary PPM is a short header followed by the samples, so with one pixel the last three bytes
  // are red, green and blue, and the header needs no parsing.
  const std::string ppm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ppm.size() >= 3 ? ppm.substr(ppm.size() - 3) : "short";
}

// The tolerance is absolute and absorbs the rounding of numbers that were written to a file and
// read back. A NaN makes its comparison false, so a matrix holding one is near nothing, itself
// included.
bool Near(const SL::Matrix& a, const SL::Matrix& b) {
  const float eps = 1e-3f;
  return std::fabs(a.a - b.a) < eps && std::fabs(a.b - b.b) < eps && std::fabs(a.c - b.c) < eps &&
         std::fabs(a.d - b.d) < eps && std::fabs(a.h - b.h) < eps && std::fabs(a.v - b.v) < eps;
}

TEST_F(PageElementCommands, InsertedElementGoesOnTopAndUndoRestoresTheFlag) {
  Load("insert.pdf", ContentPdf(kNested));
  const int before = Count();
  ASSERT_EQ(before, 4);
  ASSERT_FALSE(Modified());
  // A copy of the first square, on no page yet, shifted to stand apart.
  _PDEElementRec* copied = nullptr;
  ASSERT_EQ(ZUVI_WRITE(PDEElementCopy)(ElementsOf(document, 0)[0].get(), &copied), PDResultOK);
  const ElementRef copy(copied, true);
  const SL::Matrix shifted(1, 0, 0, 1, 300, 300);
  ZUVI_WRITE(PDEElementSetMatrix)(copied, &shifted);
  // The command gets the copy, so the first square stays where it is and the count can grow from 4
  // to 5.
  InsertPageElementParams record{document.get(), 0, copy.get()};
  Do("InsertPageElement", &record);
  ASSERT_EQ(Count(), before + 1);
  // The list is in painting order, so the last element is drawn over the others.
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(ElementsOf(document, 0).back().get(), copy.get()));
  EXPECT_TRUE(Modified());
  EXPECT_EQ(notices, std::vector<int>{1});
  Undo();
  EXPECT_EQ(Count(), before);
  EXPECT_EQ(notices, (std::vector<int>{1, 1}));

  Redo();
  EXPECT_EQ(Count(), before + 1);
  EXPECT_TRUE(Modified());
  // The copied square spans 10 to 30 both ways. Moved by 300 it covers 310 to 330, which contains
  // the point (314, 318) tested below.
  const std::string redone = Saved("insert-redone");
  EXPECT_EQ(CountIn(redone), before + 1);
  // The new square is drawn where its matrix puts it.
  EXPECT_EQ(PopplerPixel(redone, 78, 20), std::string("\x00\x00\xff", 3)) << "blue at (314, 318)";

  // Undone after that save: the page differs from what the save wrote, so
  // it stays marked and the next save writes it without the square.
  Undo();
  EXPECT_TRUE(Modified());
  EXPECT_EQ(CountIn(Saved("insert-undone-after-save")), before);
}

TEST_F(PageElementCommands, InsertOnAnEmptyPageGoesInFirst) {
  Load("insert-empty.pdf", ContentPdf(""));
  ASSERT_EQ(Count(), 0);
  // The empty page has nothing to copy, so the element comes from a second document. As a copy on
  // no page it can go in here.
  auto source = mlt::Open(mlt::WriteFile("insert-source.pdf", ContentPdf(kNested)));
  _PDEElementRec* copied = nullptr;
  ASSERT_EQ(ZUVI_WRITE(PDEElementCopy)(ElementsOf(source, 0)[0].get(), &copied), PDResultOK);
  const ElementRef copy(copied, true);
  InsertPageElementParams record{document.get(), 0, copy.get()};
  Do("InsertPageElement", &record);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(CountIn(Saved("empty-inserted")), 1);
  Undo();
  EXPECT_EQ(Count(), 0);
}

TEST_F(PageElementCommands, TextBlockGoesToTheEndWithoutNotice) {
  Load("text-block.pdf", ContentPdf("BT /F1 12 Tf 50 50 Td (one) Tj ET BT /F1 12 Tf 50 150 Td (two) Tj ET"));
  const ZUVI::Page page = Page();
  int32_t n = -1;
  ASSERT_EQ(ZUVI_READ(PDPageGetNumTextBlocks)(page.get(), &n), PDResultOK);
  // How many blocks the two BT ... ET sections become is left to the library; the test needs at
  // least one and counts from n.
  ASSERT_GE(n, 1);
  _PDETextBlockRec* raw = nullptr;
  ASSERT_EQ(ZUVI_READ(PDPageGetTextBlock)(page.get(), 0, &raw), PDResultOK);
  const BlockRef block(raw, true);
  // Taken out by a direct library call and not by a command, so the undo steps below concern the
  // insert alone. The wrapper still holds the block, ready to be put in again.
  ASSERT_EQ(ZUVI_WRITE(PDPageRemoveTextBlock)(page.get(), 0), PDResultOK);
  const int without = n - 1;
  const auto blocks = [&] {
    int32_t count = -1;
    ZUVI_READ(PDPageGetNumTextBlocks)(page.get(), &count);
    return count;
  };
  ASSERT_EQ(blocks(), without);
  InsertTextBlockParams record{document.get(), 0, block.get()};
  Do("InsertTextBlock", &record);
  EXPECT_EQ(blocks(), without + 1);
  int32_t at = -1;
  ZUVI_READ(PDPageGetTextBlockIndex)(page.get(), block.get(), &at);
  // The last of without + 1 blocks has the index without. If n was 2, one block is left after the
  // removal and the inserted one gets index 1, although it came from index 0.
  EXPECT_EQ(at, without);
  Undo();
  EXPECT_EQ(blocks(), without);
  Redo();
  EXPECT_EQ(blocks(), without + 1);
  Undo();
  EXPECT_EQ(blocks(), without);
  // This covers the direct removal as well as the insert, both undos and the redo.
  EXPECT_TRUE(notices.empty());
}

TEST_F(PageElementCommands, DeleteTakesTheElementFromItsOwnContentAndUndoPutsItBack) {
  Load("delete.pdf", ContentPdf(kNested));
  // The square from 30 to 50. Its handle is kept through delete and undo, so the test can check
  // that the same element returns to index 2 and not to the end.
  const auto third = ElementsOf(document, 0)[2];
  const SLRectF box = BoxOf(third.get());
  DeleteElementParams top{document, 0, third};
  Do("DeleteElement", &top);
  EXPECT_EQ(Count(), 3);
  EXPECT_TRUE(Modified());
  EXPECT_EQ(CountIn(Saved("deleted-third")), 3);
  Undo();
  ASSERT_EQ(Count(), 4);
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(ElementsOf(document, 0)[2].get(), third.get()));
  EXPECT_EQ(BoxOf(ElementsOf(document, 0)[2].get()), SL::RectF(box));
  // Saved since the delete: the page that got its element back is written again.
  EXPECT_TRUE(Modified());
  EXPECT_EQ(CountIn(Saved("delete-undone")), 4);
  // One notice for the delete and one for the undo; the two saves add none.
  EXPECT_EQ(notices, (std::vector<int>{1, 1}));

  // Two containers deep: it leaves the inner container, not the page.
  const ElementRef deep = Deep(1);
  ASSERT_TRUE(deep);
  DeleteElementParams nested{document, 0, deep};
  Do("DeleteElement", &nested);
  // The inner container drops from two paths to one while the top level keeps its four elements,
  // so the removal took place in the content that owns the element.
  EXPECT_EQ(DeepCount(), 1);
  EXPECT_EQ(Count(), 4);
  const std::string saved = Saved("deleted-deep");
  Undo();
  ASSERT_EQ(DeepCount(), 2);
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(Deep(1).get(), deep.get()));
  EXPECT_EQ(Count(), 4);
  // The saved copy no longer draws the deep square at (200, 100).
  EXPECT_EQ(PopplerPixel(saved, 53, 72), std::string("\xff\xff\xff", 3));
  // Pixel (28, 72) has its centre at (114, 110), inside the square from 100 to 130. Pixel (53,
  // 72), tested before it, is centred on (214, 110), where the deleted square was, and shows the
  // white page.
  EXPECT_EQ(PopplerPixel(saved, 28, 72), std::string("\x00\x00\xff", 3)) << "its neighbour stays";

  // A container is found before its contents and goes whole.
  DeleteElementParams container{document, 0, ElementsOf(document, 0)[3]};
  Do("DeleteElement", &container);
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(CountIn(Saved("deleted-container")), 3);
  Undo();
  EXPECT_EQ(Count(), 4);
  // Checked besides the top-level count, because a container put back empty would also give 4
  // there.
  EXPECT_EQ(DeepCount(), 2);
}

TEST_F(PageElementCommands, AnElementOfAnotherDocumentIsNotRemoved) {
  Load("delete-foreign.pdf", ContentPdf(kNested));
  auto other = mlt::Open(mlt::WriteFile("delete-other.pdf", ContentPdf(kNested)));
  DeleteElementParams record{document, 0, ElementsOf(other, 0)[0]};
  // Run without mlt::Code: the delete of an element that is not on the page is expected to pass
  // quietly and change neither document.
  Do("DeleteElement", &record);
  EXPECT_EQ(Count(), 4);
  EXPECT_EQ(static_cast<int>(ElementsOf(other, 0).size()), 4);
  // The undo must leave the page alone as well, as there is no removed element to put back.
  Undo();
  EXPECT_EQ(Count(), 4);
}

TEST_F(PageElementCommands, RecordsThatCannotBeBuiltMakeNoCommand) {
  Load("refused.pdf", ContentPdf(kClipped));
  const auto element = ElementsOf(document, 0)[0];
  // Taken before the refused commands, so the comparison at the end shows that none of them left
  // an undo step.
  const unsigned depth = UndoDepth(document);
  // A page past the end, a null element, a singular or undefined matrix.
  DeleteElementParams pastEnd{document, 7, element};
  EXPECT_NE(mlt::Code([&] { Do("DeleteElement", &pastEnd); }), 0);
  InsertPageElementParams none{document.get(), 0, nullptr};
  EXPECT_NE(mlt::Code([&] { Do("InsertPageElement", &none); }), 0);
  const SL::Matrix before = MatrixOf(element.get());
  // The first matrix maps everything to the point (5, 5), and the last has the determinant 1 × 4 -
  // 2 × 2 = 0. The middle one has determinant 1 and a NaN offset, so a check of the determinant
  // alone would let it through.
  for (const SL::Matrix& m : {SL::Matrix(0, 0, 0, 0, 5, 5), SL::Matrix(1, 0, 0, 1, NAN, 0),
                              SL::Matrix(1, 2, 2, 4, 0, 0)}) {
    ChangeElementMatrixParams singular{document, 0, element, m};
    EXPECT_NE(mlt::Code([&] { Do("ChangeElementMatrix", &singular); }), 0);
  }
  // An element of another document is not on this page.
  auto other = mlt::Open(mlt::WriteFile("refused-other.pdf", ContentPdf(kClipped)));
  // A plain doubling has an inverse, so this refusal can only be due to the element.
  ChangeElementMatrixParams foreign{document, 0, ElementsOf(other, 0)[0], SL::Matrix(2, 0, 0, 2, 0, 0)};
  EXPECT_NE(mlt::Code([&] { Do("ChangeElementMatrix", &foreign); }), 0);
  EXPECT_TRUE(Near(MatrixOf(ElementsOf(other, 0)[0].get()), SL::Matrix(1, 0, 0, 1, 40, 40)));
  EXPECT_TRUE(Near(MatrixOf(element.get()), before));
  EXPECT_EQ(UndoDepth(document), depth);
  EXPECT_FALSE(Modified());
}

TEST_F(PageElementCommands, AProtectedDocumentIsNotChanged) {
  const std::string plain = mlt::WriteFile("protected-source.pdf", ContentPdf(kNested));
  // Load is not used, because qpdf produces the file; this test therefore collects no notices.
  path = mlt::WorkFolder() + "/protected.pdf";
  std::string text;
  ASSERT_EQ(mlt::RunTool({"qpdf", "--encrypt", "", "owner", "256", "--modify=none", "--", plain, path}, &text), 0)
      << text;
  document = mlt::Open(path);
  ASSERT_TRUE(document);
  // Reading stays possible: the elements are listed as usual, and it is the commands that are
  // turned down.
  const auto elements = ElementsOf(document, 0);
  ASSERT_EQ(elements.size(), 4u);
  DeleteElementParams remove{document, 0, elements[0]};
  EXPECT_NE(mlt::Code([&] { Do("DeleteElement", &remove); }), 0);
  ChangeElementMatrixParams move{document, 0, elements[0], SL::Matrix(1, 0, 0, 1, 10, 0)};
  EXPECT_NE(mlt::Code([&] { Do("ChangeElementMatrix", &move); }), 0);
  EXPECT_EQ(ElementsOf(document, 0).size(), 4u);
  // The squares are drawn without a cm operator, so their matrix is still the identity.
  EXPECT_TRUE(Near(MatrixOf(elements[0].get()), SL::Matrix()));
  EXPECT_EQ(UndoDepth(document), 0u);
}

// A page whose content was read only in part (text in a font that is
// there but is no font) is never written over: each command is refused, and
// a save keeps the page's own content.
TEST_F(PageElementCommands, ContentReadInPartIsNotWrittenOver) {
  const std::string content = "0 0 1 rg 10 10 20 20 re f 20 20 20 20 re f BT /F1 12 Tf 10 100 Td (kept) Tj ET";
  // /F1 resolves to the number 42 and not to a font dictionary. The squares come before the text,
  // so there are elements to aim the commands at.
  Load("in-part.pdf", mlt::PdfOfObjects({
           "<< /Type /Catalog /Pages 2 0 R >>",
           "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
           "<< /Title (Elements) >>",
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 5 0 R "
           "/Resources << /Font << /F1 42 >> >> >>",
           "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
       }));
  // Read as the view reads it: the page's content is not open for writing.
  const auto read = [&] {
    std::vector<ElementRef> out;
    const auto top = Page().GetReadContent();
    for (int i = 0; i < CountOf(top.get()); ++i) out.push_back(At(top.get(), i));
    return out;
  };
  const auto elements = read();
  ASSERT_FALSE(elements.empty());
  _PDEElementRec* copied = nullptr;
  ASSERT_EQ(ZUVI_WRITE(PDEElementCopy)(elements[0].get(), &copied), PDResultOK);
  const ElementRef copy(copied, true);
  InsertPageElementParams insert{document.get(), 0, copy.get()};
  DeleteElementParams remove{document, 0, elements[0]};
  ChangeElementMatrixParams move{document, 0, elements[0], SL::Matrix(1, 0, 0, 1, 10, 0)};
  // The three records differ in type; a void pointer, which Do takes anyway, lets one loop run
  // them.
  struct Command {
    const char* name;
    void* record;
  };
  const Command commands[] = {
      {"InsertPageElement", &insert}, {"DeleteElement", &remove}, {"ChangeElementMatrix", &move}};
  for (const Command& command : commands) {
    SCOPED_TRACE(command.name);
    EXPECT_NE(mlt::Code([&] { Do(command.name, command.record); }), 0);
    EXPECT_EQ(UndoDepth(document), 0u);
    EXPECT_FALSE(Modified());
  }
  EXPECT_EQ(read().size(), elements.size());
  EXPECT_TRUE(Near(MatrixOf(elements[0].get()), SL::Matrix()));
  std::string text;
  // --qdf writes the streams uncompressed, so the text can be searched for directly, and the final
  // - sends the result to standard output, where it is collected.
  ASSERT_EQ(mlt::RunTool({"qpdf", "--qdf", "--object-streams=disable", Saved("in-part"), "-"}, &text), 0);
  EXPECT_NE(text.find("(kept) Tj"), std::string::npos) << "the page's own content is saved";
}

TEST_F(PageElementCommands, MatrixMovesTheClipAlongAndSwapsBack) {
  Load("matrix.pdf", ContentPdf(kClipped));
  const auto element = ElementsOf(document, 0)[0];
  const SL::Matrix m = MatrixOf(element.get());
  ASSERT_TRUE(Near(m, SL::Matrix(1, 0, 0, 1, 40, 40)));
  _PDEClipRec* rawClip = nullptr;
  ASSERT_EQ(ZUVI_READ(PDEElementGetClip)(element.get(), &rawClip), PDResultOK);
  const ClipRef oldClip(rawClip, true);
  ASSERT_TRUE(oldClip);
  // The matrix of the clip's first element stands for the clip; kClipped sets a single clip path.
  const auto clipMatrix = [](_PDEClipRec* clip) {
    _PDEElementRec* member = nullptr;
    ZUVI_READ(PDEClipGetElement)(clip, 0, &member);
    const ElementRef held(member, true);
    return MatrixOf(member);
  };
  const SL::Matrix c = clipMatrix(oldClip.get());
  const SL::Matrix next(2, 0, 0, 2, 10, 20);
  ChangeElementMatrixParams record{document, 0, element, next};
  Do("ChangeElementMatrix", &record);
  EXPECT_TRUE(Near(MatrixOf(element.get()), next));
  SL::Matrix inverse;
  ASSERT_TRUE(m.Invert(&inverse));
  // Reads the clip again on each call, since the element may hold a different clip object after a
  // command than the one in oldClip.
  const auto currentClip = [&] {
    _PDEClipRec* raw = nullptr;
    ZUVI_READ(PDEElementGetClip)(element.get(), &raw);
    return ClipRef(raw, true);
  };
  // The clip goes back through the old matrix and forward through the new one, so it keeps its
  // place on the square. With c as the identity, its corner (50, 50) becomes (10, 10) in the
  // square's own space and then (2 × 10 + 10, 2 × 10 + 20) = (30, 40). Without the inverse the old
  // offset of 40 would stay in.
  EXPECT_TRUE(Near(clipMatrix(currentClip().get()), c * inverse * next));
  EXPECT_EQ(notices, std::vector<int>{2});
  EXPECT_TRUE(Modified());
  const std::string moved = Saved("matrix-moved");
  // Reopened, the square and its clip sit where the new matrix puts them.
  {
    const auto reopened = mlt::Open(moved);
    ASSERT_TRUE(reopened);
    const auto e = ElementsOf(reopened, 0);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_TRUE(Near(MatrixOf(e[0].get()), next));
  }
  Undo();
  EXPECT_TRUE(Near(MatrixOf(element.get()), m));
  EXPECT_TRUE(Near(clipMatrix(currentClip().get()), c));
  // Saved since the move: the page is written again with the old matrix.
  EXPECT_TRUE(Modified());
  {
    const auto reopened = mlt::Open(Saved("matrix-moved-back"));
    ASSERT_TRUE(reopened);
    const auto e = ElementsOf(reopened, 0);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_TRUE(Near(MatrixOf(e[0].get()), m));
  }
  Redo();
  EXPECT_TRUE(Near(MatrixOf(element.get()), next));
  EXPECT_TRUE(Near(clipMatrix(currentClip().get()), c * inverse * next));
  Undo();
  EXPECT_TRUE(Near(clipMatrix(currentClip().get()), c));
  // One notice for each of the four steps: the change, undo, redo and undo again.
  EXPECT_EQ(notices, (std::vector<int>{2, 2, 2, 2}));
}

// An element whose matrix has no usable inverse (its determinant, 1e-8, is
// below the float tolerance): the identity stands in, so the clip's matrix
// becomes c × new, and undo gives back both.
TEST_F(PageElementCommands, AClipUnderAMatrixWithoutInverseTakesTheNewMatrix) {
  // The path is 150000 units wide so that it keeps a size on the page: 150000 × 0.0001 = 15 pt.
  // The square then runs from 40 to 55 and overlaps the clip, which starts at 50.
  Load("matrix-singular.pdf", ContentPdf("q 50 50 100 100 re W n 0.0001 0 0 0.0001 40 40 cm 0 0 1 rg "
                                         "0 0 150000 150000 re f Q"));
  const auto element = ElementsOf(document, 0)[0];
  const SL::Matrix m = MatrixOf(element.get());
  ASSERT_TRUE(Near(m, SL::Matrix(0.0001f, 0, 0, 0.0001f, 40, 40)));
  const auto clipMatrix = [&] {
    _PDEClipRec* raw = nullptr;
    ZUVI_READ(PDEElementGetClip)(element.get(), &raw);
    const ClipRef clip(raw, true);
    _PDEElementRec* member = nullptr;
    ZUVI_READ(PDEClipGetElement)(clip.get(), 0, &member);
    const ElementRef held(member, true);
    return MatrixOf(member);
  };
  const SL::Matrix c = clipMatrix();
  // The new matrix has an inverse, so the command accepts it; the old one is the special case.
  const SL::Matrix next(1, 0, 0, 1, 10, 20);
  ChangeElementMatrixParams record{document, 0, element, next};
  Do("ChangeElementMatrix", &record);
  EXPECT_TRUE(Near(MatrixOf(element.get()), next));
  EXPECT_TRUE(Near(clipMatrix(), c * next));
  Saved("matrix-singular");
  Undo();
  EXPECT_TRUE(Near(MatrixOf(element.get()), m));
  EXPECT_TRUE(Near(clipMatrix(), c));
}

TEST_F(PageElementCommands, AnElementWithoutClipStaysWithout) {
  Load("matrix-noclip.pdf", ContentPdf(kNested));
  const auto element = ElementsOf(document, 0)[1];
  ChangeElementMatrixParams record{document, 0, element, SL::Matrix(1, 0, 0, 1, 100, 0)};
  const auto clipOf = [&] {
    _PDEClipRec* raw = nullptr;
    ZUVI_READ(PDEElementGetClip)(element.get(), &raw);
    return ClipRef(raw, true);
  };
  // Without this the later checks would not show that the command adds no clip.
  ASSERT_FALSE(clipOf());
  Do("ChangeElementMatrix", &record);
  EXPECT_FALSE(clipOf());
  // The second square starts at 20, so a shift of 100 puts its left edge at 120. These values are
  // exact in a float, and plain equality is enough.
  EXPECT_EQ(BoxOf(element.get()).Left(), 120.0f);
  Undo();
  EXPECT_FALSE(clipOf());
  EXPECT_EQ(BoxOf(element.get()).Left(), 20.0f);
  Redo();
  EXPECT_FALSE(clipOf());
  Saved("matrix-noclip");
}

TEST_F(PageElementCommands, DeepNestingAndLongClipsAreHandled) {
  std::string deep;
  // Each marked-content level is a container inside the one before, so code that used a stack
  // frame per level would need 10,000 of them.
  constexpr int kDepth = 10000;
  for (int i = 0; i < kDepth; ++i) deep += "/X <<>> BDC ";
  deep += "0 0 10 10 re f ";
  for (int i = 0; i < kDepth; ++i) deep += "EMC ";
  std::string clips = "q ";
  constexpr int kClips = 1000;
  for (int i = 0; i < kClips; ++i) clips += "0 0 300 300 re W n ";
  clips += "20 20 50 50 re f Q ";
  // The clipped square is drawn first, so elements[0] carries the long clip and elements[1] is the
  // outermost container.
  Load("deep.pdf", ContentPdf(clips + deep));
  const auto elements = ElementsOf(document, 0);
  ASSERT_GE(elements.size(), 2u);
  ChangeElementMatrixParams move{document, 0, elements[0], SL::Matrix(1, 0, 0, 1, 5, 5)};
  Do("ChangeElementMatrix", &move);
  EXPECT_TRUE(Near(MatrixOf(elements[0].get()), SL::Matrix(1, 0, 0, 1, 5, 5)));
  DeleteElementParams remove{document, 0, elements[1]};
  Do("DeleteElement", &remove);
  EXPECT_EQ(ElementsOf(document, 0).size(), elements.size() - 1);
  // The steps come back in reverse order: the container first, then the matrix.
  Undo();
  Undo();
  EXPECT_EQ(ElementsOf(document, 0).size(), elements.size());
}

}  // namespace
