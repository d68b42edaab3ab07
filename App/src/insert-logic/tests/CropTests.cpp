// The image crop on a 400 x 300 image with a soft mask: the transformer's
// rectangles, the command it runs, the replaced element in its place,
// undo and redo, failures that leave the page as it was, and the saved
// file read back with pdfimages and pdftoppm.
#include <sstream>

#include "Fixtures.h"
#include "image_crop_commands.h"
#include "image_crop_transformer.h"
#include "service-common/so_result.h"

namespace {

using namespace ilt;

// The crop image inside an ordinary marked-content group, after a square.
std::string GroupedCropPdf() {
  return PagePdf("0 g 0 0 1 1 re f /Span << /MCID 0 >> BDC 0 0 1 1 re f q 400 0 0 300 0 0 cm /Im1 Do Q EMC",
                 "<< /XObject << /Im1 6 0 R >> >>", {ImageObject(400, 300, kRed, 7), MaskObject(400, 300)}, 400, 300);
}

std::string ImageList(const std::string& path) {
  const std::string listed = ToolOutput({"pdfimages", "-list", path});
  // Type, width and height of each listed image.
  std::string out;
  std::istringstream lines(listed);
  std::string line;
  for (int k = 0; std::getline(lines, line); ++k) {
    // The first two lines pdfimages prints are the column heads and a rule.
    if (k < 2) continue;
    std::istringstream words(line);
    std::string page, num, type, width, height;
    // Page and number are read only to reach the type behind them; they stay out of the result, so
    // the expected strings depend on kind and size alone.
    words >> page >> num >> type >> width >> height;
    out += type + " " + width + "x" + height + "\n";
  }
  return out;
}

class Crop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    Open(CropPdf(), "crop.pdf");
  }
  void Open(const std::string& text, const std::string& name) {
    viewed = std::make_unique<Viewed>(mlt::WriteFile(name, text));
    ASSERT_TRUE(viewed->ok());
    // Set again with each file, or the tests would go on working with the document opened before.
    document = viewed->document;
  }
  std::shared_ptr<edit::ImageCropTransformer> CropperOf(const ElementRef& image) {
    return std::make_shared<edit::ImageCropTransformer>(document, 0, image);
  }
  // Plays a whole handle drag with the final rectangle given directly. It only sets the crop
  // rectangle; the page changes when ApplyCrop runs.
  static void Choose(edit::ImageCropTransformer& cropper, const SL::RectI& rect) {
    cropper.StartOperation(BL::kTransformScale);
    cropper.SetOperationCropRect(rect);
    cropper.EndOperation();
  }

  std::unique_ptr<Viewed> viewed;
  Ptr<BLDocument> document;
};

TEST_F(Crop, TransformerStartsOnTheWholeImage) {
  const auto elements = ElementsOf(document, 0);
  ASSERT_EQ(elements.size(), 4u);
  const auto cropper = CropperOf(elements[3]);
  EXPECT_EQ(cropper->GetImageWidth(), 400);
  EXPECT_EQ(cropper->GetImageHeight(), 300);
  const SL::RectI whole = cropper->GetCropRect();
  EXPECT_EQ(whole.left, 0);
  // In this integer rectangle bottom holds the larger y value, so a whole image runs from 0 to
  // 300.
  EXPECT_EQ(whole.bottom, 300);
  const SL::Quad q = cropper->GetBounds();
  // The corners come in rows, not round the edge: upper left, upper right, lower left, lower
  // right, with y growing upwards.
  EXPECT_TRUE(q.p1 == SL::PointF(0, 300));
  EXPECT_TRUE(q.p2 == SL::PointF(400, 300));
  EXPECT_TRUE(q.p3 == SL::PointF(0, 0));
  EXPECT_TRUE(q.p4 == SL::PointF(400, 0));
  EXPECT_TRUE(cropper->HitTest(SL::PointF(200, 150)));

  // The same rectangle with its corners swapped changes nothing.
  Choose(*cropper, SL::RectI(400, 300, 0, 0));
  EXPECT_EQ(cropper->GetCropRect().left, 0);
  EXPECT_EQ(cropper->GetCropRect().right, 400);

  for (const int index : {0}) {
    // The constructor itself refuses an element that isn't an image, so no transformer exists for
    // it.
    const mlt::Failure failure = mlt::FailureOf([&] { CropperOf(elements[size_t(index)]); });
    EXPECT_EQ(failure.code, int(PDResultWrongKind));
    EXPECT_EQ(failure.message, L"Invalid object type for crop");
  }
  Viewed kinds(mlt::WriteFile("crop-kinds.pdf", KindsPdf()));
  const auto others = ElementsOf(kinds.document, 0);
  for (const int index : {int(kText), int(kForm), int(kPath)}) {
    EXPECT_EQ(mlt::FailureOf([&] { edit::ImageCropTransformer(kinds.document, 0, others[size_t(index)]); }).code,
              int(PDResultWrongKind))
        << index;
  }
  // An inline image is cropped too.
  edit::ImageCropTransformer inlineCrop(kinds.document, 0, others[kInline]);
  // One pixel is kept. The page still has five elements afterwards: the inline image was replaced,
  // not joined by a second one.
  Choose(inlineCrop, SL::RectI(0, 0, 1, 1));
  inlineCrop.ApplyCrop();
  EXPECT_EQ(inlineCrop.GetImageWidth(), 1);
  EXPECT_EQ(ElementsOf(kinds.document, 0).size(), 5u);
}

TEST_F(Crop, WholeImageRunsNothing) {
  const auto cropper = CropperOf(ElementsOf(document, 0)[3]);
  // The depth is compared after both attempts, one without any operation and one with the full
  // rectangle given backwards; neither may leave an empty undo step.
  const int depth = UndoDepth(document);
  cropper->ApplyCrop();
  Choose(*cropper, SL::RectI(400, 300, 0, 0));
  cropper->ApplyCrop();
  EXPECT_EQ(UndoDepth(document), depth);
}

TEST_F(Crop, KeptPartStaysWhereItWasAndUndoes) {
  const auto before = ElementsOf(document, 0);
  const auto cropper = CropperOf(before[3]);
  // Pixel rows count up from the bottom: the command gets 10, 80, 110, 280
  // counted from the top, and the kept part covers (10, 20)-(110, 220).
  Choose(*cropper, SL::RectI(10, 20, 110, 220));
  const int depth = UndoDepth(document);
  cropper->ApplyCrop();
  EXPECT_EQ(UndoDepth(document), depth + 1);
  // The transformer now works on the cropped image: 110 - 10 = 100 wide, 220 - 20 = 200 high, and
  // its crop rectangle covers all of that again.
  EXPECT_EQ(cropper->GetImageWidth(), 100);
  EXPECT_EQ(cropper->GetImageHeight(), 200);
  EXPECT_EQ(cropper->GetCropRect().right, 100);
  EXPECT_EQ(cropper->GetCropRect().bottom, 200);
  const auto after = ElementsOf(document, 0);
  ASSERT_EQ(after.size(), 4u);
  // The new element takes the old one's index, so the drawing order is kept, and it is the one the
  // transformer holds.
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(after[3].get(), cropper->GetElement().get()));
  const SL::RectF box = insert::BoxOf(after[3].get());
  EXPECT_NEAR(box.Left(), 10, 0.01);
  EXPECT_NEAR(box.Bottom(), 20, 0.01);
  EXPECT_NEAR(box.Right(), 110, 0.01);
  EXPECT_NEAR(box.Top(), 220, 0.01);

  const std::string saved = SaveCopy(document, "crop-done.pdf");
  ASSERT_FALSE(saved.empty());
  // The soft mask must be cut to the same size as the image, or it would be stretched over the
  // kept part.
  EXPECT_EQ(ImageList(saved), "image 100x200\nsmask 100x200\n");
  const Raster picture = Render(saved);
  ASSERT_EQ(picture.height, 300);
  // Raster rows count from the top, so page height 120, halfway between 20 and 220, is row 180.
  const int middleRow = 300 - 120;
  EXPECT_TRUE(picture.Red(60, middleRow));
  // The samples lie two units to either side of each edge: 12 and 108 inside, 8 and 112 outside.
  // The rows below do the same for the edges at 220 and 20.
  EXPECT_TRUE(picture.Red(12, middleRow));
  EXPECT_TRUE(picture.Red(108, middleRow));
  EXPECT_TRUE(picture.White(8, middleRow));
  EXPECT_TRUE(picture.White(112, middleRow));
  EXPECT_TRUE(picture.Red(60, 300 - 218));
  EXPECT_TRUE(picture.White(60, 300 - 222));
  EXPECT_TRUE(picture.Red(60, 300 - 22));
  EXPECT_TRUE(picture.White(60, 300 - 18));

  document->Undo();
  // Undo brings back the very element that was removed, not a rebuilt one.
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(ElementsOf(document, 0)[3].get(), before[3].get()));
  const std::string undone = SaveCopy(document, "crop-undone.pdf");
  ASSERT_FALSE(undone.empty());
  EXPECT_EQ(ImageList(undone), "image 400x300\nsmask 400x300\n");
  document->Redo();
  const auto redone = ElementsOf(document, 0);
  // After redo the original must be off the page again.
  EXPECT_FALSE(ZUVI_READ(PDEElementEqual)(redone[3].get(), before[3].get()));
  EXPECT_EQ(ImageList(SaveCopy(document, "crop-redone.pdf")), "image 100x200\nsmask 100x200\n");
}

TEST_F(Crop, ImageInsideAGroupIsReplacedThere) {
  Open(GroupedCropPdf(), "crop-grouped.pdf");
  ASSERT_EQ(ElementsOf(document, 0).size(), 2u);
  // Element 1 of the page is the group; inside it the image again follows a square, so it has
  // index 1 there too.
  const auto inside = ElementsInside(document, 0, 1);
  ASSERT_EQ(inside.size(), 2u);
  const auto cropper = CropperOf(inside[1]);
  // Keeps the left half, 200 of 400 columns, at full height.
  Choose(*cropper, SL::RectI(0, 0, 200, 300));
  cropper->ApplyCrop();
  // Still two at the top level: the cropped image went back into its group and not onto the page
  // beside it.
  EXPECT_EQ(ElementsOf(document, 0).size(), 2u);
  const auto replaced = ElementsInside(document, 0, 1);
  ASSERT_EQ(replaced.size(), 2u);
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(replaced[1].get(), cropper->GetElement().get()));
  EXPECT_EQ(cropper->GetImageWidth(), 200);
  document->Undo();
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(ElementsInside(document, 0, 1)[1].get(), inside[1].get()));
}

TEST_F(Crop, FailuresLeaveThePageAsItWas) {
  // A rectangle wholly beyond the image: the model makes no element, after
  // the original has left the sequence.
  const auto before = ElementsOf(document, 0);
  const auto cropper = CropperOf(before[3]);
  // 500 is past the width of 400 and 400 past the height of 300, so nothing overlaps. Choosing
  // such a rectangle is accepted; only ApplyCrop fails.
  Choose(*cropper, SL::RectI(500, 400, 600, 500));
  const int depth = UndoDepth(document);
  mlt::Failure failure = mlt::FailureOf([&] { cropper->ApplyCrop(); });
  EXPECT_NE(failure.code, -1);
  EXPECT_EQ(failure.message, L"ImageCropCommand: Failed to create a cropped element.");
  // A failed crop adds no undo step, and the original is back at its old index.
  EXPECT_EQ(UndoDepth(document), depth);
  auto now = ElementsOf(document, 0);
  ASSERT_EQ(now.size(), 4u);
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(now[3].get(), before[3].get()));
  EXPECT_EQ(cropper->GetImageWidth(), 400) << "the transformer keeps the uncropped image";

  // Partly beyond: the part on the image is kept.
  Choose(*cropper, SL::RectI(-50, -50, 100, 100));
  cropper->ApplyCrop();
  EXPECT_EQ(cropper->GetImageWidth(), 100);
  EXPECT_EQ(cropper->GetImageHeight(), 100);
  document->Undo();

  // A handle dragged past the opposite one: the same part as the other way.
  const auto again = CropperOf(ElementsOf(document, 0)[3]);
  Choose(*again, SL::RectI(110, 220, 10, 20));
  again->ApplyCrop();
  EXPECT_EQ(again->GetImageWidth(), 100);
  EXPECT_EQ(again->GetImageHeight(), 200);
  const SL::RectF box = insert::BoxOf(again->GetElement().get());
  EXPECT_NEAR(box.Left(), 10, 0.01);
  EXPECT_NEAR(box.Bottom(), 20, 0.01);
  document->Undo();

  // An element that is not on the page.
  Viewed other(mlt::WriteFile("crop-other.pdf", CropPdf()));
  // An image from a second document with the same content: it looks alike but isn't in this page's
  // sequence. The command is run directly, because a transformer would supply an element of its
  // own page.
  ImageCropParams record{document, 0, 0, 0, 10, 10, ElementsOf(other.document, 0)[3]};
  failure = mlt::FailureOf([&] { document->Do(Atom("ImageCrop"), &record, nullptr); });
  EXPECT_EQ(failure.message, L"ImageCropCommand: Failed to remove the original element from the page.");
  EXPECT_EQ(ElementsOf(document, 0).size(), 4u);

}

TEST_F(Crop, MadeCommandWaitsForItsDoAndUndoesToTheFlagItFound) {
  const auto before = ElementsOf(document, 0);
  // The command takes rows counted from the top, so 80 and 280 here are the same crop as (10,
  // 20)-(110, 220) in the transformer.
  ImageCropParams record{document, 0, 10, 80, 110, 280, before[3]};
  const CommandParams params{41, Atom("ImageCrop"), &record};
  {
    // Making the command must not touch the page; only Do does. The instance is gone at the end of
    // the block, before the same record is used for a real run.
    const auto instance = insert::ImageCropCommand::CreateInstance(&params);
    Command* made = static_cast<Command*>(instance.get());
    EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(ElementsOf(document, 0)[3].get(), before[3].get()));
    Task* task = nullptr;
    // The command offers no task for this type and leaves the pointer null.
    EXPECT_EQ(made->GetCommandTask(CommandTaskType(2), &task), SOResult::kNotPresent);
    EXPECT_EQ(task, nullptr);
  }
  // Starts at 1, so the check for 0 passes only if the call really wrote the flag. It also shows
  // that making the command didn't mark the page.
  uint8_t flag = 1;
  ZUVI_DOC(PDPageIsModified)(insert::PageOf(document, 0).get(), &flag);
  ASSERT_EQ(flag, 0);
  document->Do(Atom("ImageCrop"), &record, nullptr);
  ZUVI_DOC(PDPageIsModified)(insert::PageOf(document, 0).get(), &flag);
  EXPECT_EQ(flag, 1);
  document->Undo();
  // The model never lowers a raised flag: the page stays marked.
  ZUVI_DOC(PDPageIsModified)(insert::PageOf(document, 0).get(), &flag);
  EXPECT_EQ(flag, 1);
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(ElementsOf(document, 0)[3].get(), before[3].get()));
}

TEST(CropResult, HandsTheElementOverOnce) {
  ASSERT_TRUE(mlt::LibraryStarted());
  const ElementRef path(ZUVI_WRITE(PDECreatePath)(), true);
  const auto instance = insert::ImageCropResultHolder::CreateInstance(path);
  ResultHolder* holder = static_cast<ResultHolder*>(instance.get());
  ElementRef first, second;
  // The first call gives the element away and the second finds the holder empty. Both return 0, so
  // a caller has to test the element and not the code.
  EXPECT_EQ(holder->GetResult(&first), 0);
  EXPECT_EQ(holder->GetResult(&second), 0);
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(first.get(), path.get()));
  EXPECT_FALSE(second);
}

}  // namespace
