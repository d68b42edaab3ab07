// The clip commands and the clip edit objects on a real file: clips made,
// moved and taken away, undone, saved and read back with qpdf, pikepdf
// and pdftoppm.
#include "ClipCommands.h"
#include "ClipEditObjects.h"
#include "Fixtures.h"
#include "service-common/so_event.h"
#include "service-common/so_result.h"

namespace {

using namespace ilt;

// Page 1: a red image over the whole page (400 x 400), unclipped. Page 2:
// the image clipped by two overlapping squares (50, 50)-(150, 150) and
// (100, 100)-(200, 200). Page 3: the image clipped by a text.
std::string ClipPdf() {
  const std::string page1 = "q 400 0 0 400 0 0 cm /Im1 Do Q";
  const std::string page2 = "q 50 50 100 100 re W n 100 100 100 100 re W n 400 0 0 400 0 0 cm /Im1 Do Q";
  // Text mode 7 adds the glyphs to the clipping path, which takes effect at ET, so the image drawn
  // afterwards shows through the letters.
  const std::string page3 = "q BT 7 Tr /F1 96 Tf 10 10 Td (AB) Tj ET 400 0 0 400 0 0 cm /Im1 Do Q";
  // Length counts the data alone, not the line breaks that frame it.
  auto stream = [](const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  const std::string resources = "<< /XObject << /Im1 10 0 R >> /Font << /F1 11 0 R >> >>";
  auto page = [&](int contents) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources " + resources + " /Contents " +
           std::to_string(contents) + " 0 R >>";
  };
  // An object's number is its place in this list, starting at 1: the pages are 4, 6 and 8, their
  // contents 5, 7 and 9, the image 10 and the font 11. Inserting an entry shifts the references
  // written by hand above.
  return mlt::PdfOfObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>",
      "<< /Title (Clips) >>",
      page(5),
      stream(page1),
      page(7),
      stream(page2),
      page(9),
      stream(page3),
      ImageObject(4, 4, kRed),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  });
}

insert::ClipRef ClipOf(const ElementRef& element) {
  _PDEClipRec* raw = nullptr;
  ZUVI_READ(PDEElementGetClip)(element.get(), &raw);
  return insert::ClipRef(raw, true);
}

// Gives -1 for an element with no clip at all, which the tests tell apart from 0, a clip without
// members.
int CountOf(const ElementRef& element) {
  const auto clip = ClipOf(element);
  int32_t n = 0;
  if (clip) ZUVI_READ(PDEClipGetNumElements)(clip.get(), &n);
  return clip ? n : -1;
}

ElementRef MemberOf(const ElementRef& element, int index) {
  const auto clip = ClipOf(element);
  _PDEElementRec* raw = nullptr;
  if (clip) ZUVI_READ(PDEClipGetElement)(clip.get(), index, &raw);
  return ElementRef(raw, true);
}

bool Modified(const Ptr<BLDocument>& document, unsigned page) {
  uint8_t flag = 0;
  ZUVI_DOC(PDPageIsModified)(insert::PageOf(document, page).get(), &flag);
  return flag != 0;
}

// Each test gets its own freshly opened document. images is indexed by page, from 0, and reported
// collects the number of rectangles carried by each content change event, so its size is also the
// number of events.
class Clips : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    viewed = std::make_unique<Viewed>(mlt::WriteFile("clips.pdf", ClipPdf()));
    ASSERT_TRUE(viewed->ok());
    document = viewed->document;
    for (unsigned page = 0; page < 3; ++page) {
      const auto elements = ElementsOf(document, page);
      // The clipping text of page 3 is an element of its own.
      ASSERT_EQ(elements.size(), page == 2 ? 2u : 1u) << page;
      // The image is the last element on all three pages; on page 3 the text comes before it.
      images.push_back(elements.back());
    }
    // Subscribed last, so reported starts empty when a test body begins.
    subscriptions += document->SubscribeEvent_OnPageContentChanged(
        [this](unsigned, const SLRectF*, unsigned long count) { reported.push_back(int(count)); });
  }
  // The callback writes to reported, which is destroyed before subscriptions is, so the
  // subscriptions are dropped here while all members still live.
  void TearDown() override { subscriptions = SOEvent::Subscriptions(); }

  std::unique_ptr<Viewed> viewed;
  Ptr<BLDocument> document;
  std::vector<ElementRef> images;
  SOEvent::Subscriptions subscriptions;
  std::vector<int> reported;
};

// Follows one new clip through the model, the saved file's operators, the placement a reader
// reports and the rendered pixels, then through undo and redo.
TEST_F(Clips, NewRectangleClipsTheImageAndUndoes) {
  auto collection = std::make_shared<BL::ClipEditCollection>(document, 0, images[0]);
  // With no clip the bound is the empty rectangle, and asking for it or for a hit must not mark
  // the page as modified.
  EXPECT_TRUE(collection->GetBound() == SL::RectF());
  EXPECT_FALSE(collection->GetClipObjectAtPoint(SL::PointF(200, 200)));
  EXPECT_FALSE(Modified(document, 0));
  const int depth = UndoDepth(document);
  const auto object = collection->NewClipObject(SL::RectF(100, 100, 300, 250));
  ASSERT_TRUE(object);
  EXPECT_EQ(object->GetClipIndex(), 0u);
  EXPECT_EQ(UndoDepth(document), depth + 1);
  EXPECT_EQ(CountOf(images[0]), 1);
  EXPECT_TRUE(object->GetBound() == SL::RectF(100, 100, 300, 250));
  EXPECT_TRUE(Modified(document, 0));
  EXPECT_EQ(reported, std::vector<int>{1});

  const std::string saved = SaveCopy(document, "clips-new.pdf");
  ASSERT_FALSE(saved.empty());
  const std::string qdf = ToolOutput({"qpdf", "--qdf", "--object-streams=disable", saved, "-"});
  // Runs of white space become one blank, so the search below finds the operators even when the
  // writer puts them on separate lines.
  std::string words;
  for (const char ch : qdf) {
    const bool blank = ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t';
    if (!blank) words += ch;
    else if (!words.empty() && words.back() != ' ') words += ' ';
  }
  // The rectangle's edges 100, 100, 300, 250 are written as origin and size, hence 200 by 150. The
  // clip has to come before the draw operator to affect it.
  const size_t clip = words.find("100 100 200 150 re W n"), draw = words.find(" Do");
  ASSERT_NE(draw, std::string::npos);
  EXPECT_NE(clip, std::string::npos);
  EXPECT_LT(clip, draw);
  EXPECT_NE(Placements(saved).find("[100.000 100.000 300.000 250.000]"), std::string::npos) << Placements(saved);
  const Raster picture = Render(saved);
  ASSERT_EQ(picture.width, 400);
  // Raster rows count from the top, so page height y is row 400 - y. The first point lies inside
  // the clip; the others lie below and left of it, right of it, and above its top edge at 250.
  EXPECT_TRUE(picture.Red(200, 400 - 175));
  EXPECT_TRUE(picture.White(50, 400 - 50));
  EXPECT_TRUE(picture.White(350, 400 - 175));
  EXPECT_TRUE(picture.White(200, 400 - 280));

  document->Undo();
  EXPECT_EQ(CountOf(images[0]), -1) << "no clip again";
  EXPECT_TRUE(Modified(document, 0)) << "the model never lowers the flag the do raised";
  const std::string undone = SaveCopy(document, "clips-new-undone.pdf");
  ASSERT_FALSE(undone.empty());
  // The point (50, 50) was white under the clip, so red here shows that the undo reaches the saved
  // file too.
  EXPECT_TRUE(Render(undone).Red(50, 400 - 50));
  document->Redo();
  EXPECT_EQ(CountOf(images[0]), 1);
}

TEST_F(Clips, ObjectUnderAPointIsTheLaterOne) {
  auto collection = std::make_shared<BL::ClipEditCollection>(document, 1, images[1]);
  // The bound spans both squares, although on the page the image shows just where they overlap,
  // from 100 to 150 each way.
  EXPECT_TRUE(collection->GetBound() == SL::RectF(50, 50, 200, 200));
  struct Case {
    float x, y;
    int index;
  };
  // (120, 120) is in both squares and must give the later one, index 1. (60, 60) is in the first
  // alone, (180, 180) in the second alone, and (300, 300) in neither.
  for (const Case c : {Case{120, 120, 1}, Case{60, 60, 0}, Case{180, 180, 1}, Case{300, 300, -1}}) {
    const auto found = collection->GetClipObjectAtPoint(SL::PointF(c.x, c.y));
    EXPECT_EQ(found ? int(found->GetClipIndex()) : -1, c.index) << c.x << ", " << c.y;
    EXPECT_EQ(collection->HitTest(SL::PointF(c.x, c.y)), c.index >= 0);
  }
  // Beyond the clip: nothing to show, nothing hit.
  const BL::ClipEditObject beyond(document, 1, images[1], 5);
  EXPECT_FALSE(beyond.GetClipElement());
  EXPECT_TRUE(beyond.GetBound() == SL::RectF());
  EXPECT_FALSE(beyond.HitTest(SL::PointF(120, 120)));
  EXPECT_TRUE(beyond.GetTransform() == SL::Matrix());
}

TEST_F(Clips, MatrixChangeMovesOneClipElement) {
  const ElementRef first = MemberOf(images[1], 0);
  const SL::Matrix firstMatrix = insert::MatrixOf(first.get());
  // The command sets this as the member's whole matrix. The second square spans 100 to 200 in x,
  // so a shift of 150 puts it at 250 to 350, the placement looked for in the saved file.
  const SL::Matrix moved(1, 0, 0, 1, 150, 0);
  // Making the command changes nothing yet.
  ChangeClipElementMatrixParams record{document, 1, images[1], 1, moved};
  const CommandParams params{77, Atom("ChangeClipElementMatrix"), &record};
  {
    // The instance made here is gone at the end of the block, before the same record is run
    // through the document.
    const auto instance = insert::ChangeClipElementMatrixCommand::CreateInstance(&params);
    Command* made = static_cast<Command*>(instance.get());
    EXPECT_FALSE(insert::MatrixOf(MemberOf(images[1], 1).get()) == moved);
    Task* task = nullptr;
    EXPECT_EQ(made->GetCommandTask(CommandTaskType(2), &task), SOResult::kNotPresent);
  }
  const int depth = UndoDepth(document);
  ASSERT_EQ(Code([&] { return document->Do(Atom("ChangeClipElementMatrix"), &record, nullptr); }), 0);
  EXPECT_EQ(UndoDepth(document), depth + 1);
  EXPECT_EQ(CountOf(images[1]), 2);
  EXPECT_TRUE(insert::MatrixOf(MemberOf(images[1], 1).get()) == moved);
  // The neighbour must keep both its matrix and its identity, so it is compared with the reference
  // taken before the command.
  EXPECT_TRUE(insert::MatrixOf(MemberOf(images[1], 0).get()) == firstMatrix);
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(MemberOf(images[1], 0).get(), first.get()));
  EXPECT_EQ(reported, std::vector<int>{2}) << "the boxes before and after";
  const std::string saved = SaveCopy(document, "clips-moved.pdf");
  ASSERT_FALSE(saved.empty());
  EXPECT_NE(Placements(saved, 2).find("[250.000 100.000 350.000 200.000]"), std::string::npos) << Placements(saved, 2);
  document->Undo();
  EXPECT_FALSE(insert::MatrixOf(MemberOf(images[1], 1).get()) == moved);
}

TEST_F(Clips, DeletingTheLastClipElementUnclips) {
  auto collection = std::make_shared<BL::ClipEditCollection>(document, 0, images[0]);
  collection->NewClipObject(SL::RectF(100, 100, 300, 250));
  // Kept to check that undo brings back the very member that was deleted, not just a clip of the
  // same size.
  const ElementRef member = MemberOf(images[0], 0);
  auto object = std::make_shared<BL::ClipEditObject>(document, 0, images[0], 0);
  object->Delete();
  // The count is -1, not 0: removing the last member takes the whole clip off the image. An empty
  // clip left behind would be a different state.
  EXPECT_EQ(CountOf(images[0]), -1);
  document->Undo();
  ASSERT_EQ(CountOf(images[0]), 1);
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(MemberOf(images[0], 0).get(), member.get()));

  // From two, one stays: the other one, in its place.
  const ElementRef second = MemberOf(images[1], 1);
  // Deleting index 0 moves the survivor from index 1 to index 0, where it is looked up next.
  BL::ClipEditObject(document, 1, images[1], 0).Delete();
  ASSERT_EQ(CountOf(images[1]), 1);
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(MemberOf(images[1], 0).get(), second.get()));
  document->Undo();
  EXPECT_EQ(CountOf(images[1]), 2);
}

// Two outcomes are told apart: an index out of range lets the command finish with code 0 and an
// unchanged clip, while a text member makes it fail with an error code and no undo step.
TEST_F(Clips, BadIndexesAndTextClipsLeaveTheClipWhole) {
  // Beyond the clip: the model refuses the change of the copy.
  DeleteClipElementParams removal{document, 1, images[1], 5};
  EXPECT_EQ(Code([&] { return document->Do(Atom("DeleteClipElement"), &removal, nullptr); }), 0);
  EXPECT_EQ(CountOf(images[1]), 2);
  const ElementRef rect(ZUVI_WRITE(PDECreatePath)(), true);
  ZUVI_WRITE(PDEPathAddSegment)(rect.get(), PDEPathRect, 0, 0, 10, 10, 0, 0);
  // Index 9 is far past the end of a clip with two members; the rectangle is not appended instead.
  InsertClipElementParams insertion{document, 1, images[1], 9, rect};
  EXPECT_EQ(Code([&] { return document->Do(Atom("InsertClipElement"), &insertion, nullptr); }), 0);
  EXPECT_EQ(CountOf(images[1]), 2);
  ChangeClipElementMatrixParams change{document, 1, images[1], 7, SL::Matrix(1, 0, 0, 1, 5, 5)};
  EXPECT_EQ(Code([&] { return document->Do(Atom("ChangeClipElementMatrix"), &change, nullptr); }), 0);
  EXPECT_EQ(CountOf(images[1]), 2);

  // A text in the clip cannot be copied: the command is refused whole.
  ASSERT_GE(CountOf(images[2]), 1);
  const int count = CountOf(images[2]);
  const ElementRef text = MemberOf(images[2], 0);
  const int depth = UndoDepth(document);
  ChangeClipElementMatrixParams textChange{document, 2, images[2], 0, SL::Matrix(1, 0, 0, 1, 50, 0)};
  EXPECT_EQ(Code([&] { return document->Do(Atom("ChangeClipElementMatrix"), &textChange, nullptr); }),
            int(PDResultWrongKind));
  EXPECT_EQ(UndoDepth(document), depth);
  EXPECT_EQ(CountOf(images[2]), count);
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(MemberOf(images[2], 0).get(), text.get()));
}

// Drives one clip object through drags: a tiny one, a real one and a rotation, watching the undo
// depth to see which of them reach the document.
TEST_F(Clips, OperationsCommitBeyondTheTolerance) {
  auto collection = std::make_shared<BL::ClipEditCollection>(document, 0, images[0]);
  const auto object = collection->NewClipObject(SL::RectF(100, 100, 300, 250));
  object->SetCollection(collection);
  const int depth = UndoDepth(document);
  object->BeginOperation(BL::kTransformMove);
  EXPECT_TRUE(object->IsPerformingOperation());
  // A shift of 0.00005 is under the tolerance, so ending the operation closes it without adding an
  // undo step.
  object->SetOperationTransform(object->GetTransform() * SL::Matrix(1, 0, 0, 1, 0.00005f, 0));
  object->EndOperation();
  EXPECT_FALSE(object->IsPerformingOperation());
  EXPECT_EQ(UndoDepth(document), depth);

  object->BeginOperation(BL::kTransformMove);
  object->SetOperationTransform(object->GetTransform() * SL::Matrix(1, 0, 0, 1, 10, 0));
  // While the operation runs, GetBounds still gives the committed place and GetOperationBounds the
  // pending one, 10 further right at the same height.
  const SL::Quad before = object->GetBounds(), during = object->GetOperationBounds();
  EXPECT_NEAR(during.p1.x, before.p1.x + 10, 1e-3);
  EXPECT_NEAR(during.p4.x, before.p4.x + 10, 1e-3);
  EXPECT_NEAR(during.p4.y, before.p4.y, 1e-3);
  object->EndOperation();
  EXPECT_EQ(UndoDepth(document), depth + 1);
  EXPECT_NEAR(object->GetBound().Left(), 110, 1e-3);
  object->EndOperation();
  EXPECT_EQ(UndoDepth(document), depth + 1) << "a second end commits nothing";

  // Turned by 30 degrees: its own rectangle stays, its quad turns.
  const float c = 0.8660254f, s = 0.5f;
  // This replaces the transform rather than adding to it, so the earlier shift by 10 is gone and
  // the rectangle's own left edge reads 100 again, not 110.
  const SL::Matrix turned(c, s, -s, c, 0, 0);
  object->BeginOperation(BL::kTransformRotate);
  object->SetOperationTransform(turned);
  object->EndOperation();
  // A new object on the same image and index reads the state back from the document, not from what
  // the dragged object remembers.
  const BL::ClipEditObject reread(document, 0, images[0], 0);
  EXPECT_TRUE(reread.GetTransform() == turned);
  const SL::RectF own = reread.GetUserSpaceRect();
  EXPECT_NEAR(own.Left(), 100, 1e-2);
  EXPECT_NEAR(own.Bottom(), 100, 1e-2);
  EXPECT_NEAR(own.Right(), 300, 1e-2);
  EXPECT_NEAR(own.Top(), 250, 1e-2);
  const SL::Quad quad = reread.GetBounds();
  // The corner (100, 100) lands at x = 86.6 - 50 = 36.6 and y = 50 + 86.6 = 136.6. It is searched
  // for among all four points, so the test does not depend on the quad's corner order.
  const SL::PointF corner = turned.MapPoint(SL::PointF(100, 100));
  const SLPointF points[] = {quad.p1, quad.p2, quad.p3, quad.p4};
  bool found = false;
  for (const SLPointF& p : points) found = found || (std::abs(p.x - corner.x) < 1e-2 && std::abs(p.y - corner.y) < 1e-2);
  EXPECT_TRUE(found);
}

}  // namespace
