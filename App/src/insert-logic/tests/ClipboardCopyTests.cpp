// Page elements copied for other programs: the one-page document's box,
// order and resources read back with poppler and qpdf, the image's bitmap,
// no trace in the source or the temporary folder, and copies that fail or
// are refused.
#include <filesystem>
#include <set>
#include <sstream>

#include "Fixtures.h"
#include "TransformerInputHandler.h"
#include "service-common/so_result.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/settings/brand_proxy.h"

namespace {

using namespace ilt;

// Name of the clipboard format under which a copy stores its PDF bytes; the tests turn it into an
// Atom for both CanPaste and GetData.
constexpr const char kPDFData[] = "EditCorePDFData";

// A path (100, 200)-(300, 250), then a 200 x 100 image placed at (50, 20),
// on a page turned a quarter.
std::string CopyPdf(const std::string& image = ImageObject(200, 100, kRed)) {
  // The path is element 0 and the image element 1. The rectangle starts at (100, 200) and measures
  // 200 x 50, so it ends at (300, 250); the matrix puts the image's unit square on (50, 20)-(250,
  // 120).
  return PagePdf("0 0 1 rg 100 200 200 50 re f q 200 0 0 100 50 20 cm /Im1 Do Q",
                 "<< /XObject << /Im1 6 0 R >> >> /Rotate 90", {image});
}

std::set<std::string> TemporaryFiles() {
  std::set<std::string> names;
  std::error_code error;
  // The error_code form of the iterator gives an empty set, not an exception, when the folder
  // can't be opened.
  for (const auto& entry : std::filesystem::directory_iterator(KnownFoldersProxy::TempFolder(), error))
    names.insert(entry.path().filename().string());
  return names;
}

// The four numbers after "MediaBox:" in pdfinfo's report, and the page's
// turn.
std::vector<float> MediaBoxOf(const std::string& path) {
  const std::string info = ToolOutput({"pdfinfo", "-box", path});
  std::vector<float> box;
  const size_t at = info.find("MediaBox:");
  if (at == std::string::npos) return box;
  // The label "MediaBox:" has nine characters, so reading begins right behind it and >> skips the
  // padding.
  std::istringstream numbers(info.substr(at + 9));
  // Stops after four numbers or at the first word that isn't one; a short report gives a short
  // vector, which no longer equals the expected four values.
  for (float v = 0; box.size() < 4 && numbers >> v;) box.push_back(v);
  return box;
}
int TurnOf(const std::string& path) {
  const std::string info = ToolOutput({"pdfinfo", path});
  const size_t at = info.find("Page rot:");
  // -1 stands for a report without the line, so a missing line can't pass for a page with turn 0.
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 9));
}

std::string Written(const std::string& name, const std::string& bytes) { return mlt::WriteFile(name, bytes); }

// Number of objects pikepdf finds in the whole file, used to compare two saves of the same
// document.
int ObjectCount(const std::string& path) {
  return std::stoi(ToolOutput({"/usr/bin/python3", "-c",
                               "import pikepdf, sys; print(len(pikepdf.open(sys.argv[1]).objects))", path}));
}

class ClipboardCopy : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mlt::LibraryStarted()); }
  void Open(const std::string& pdf, const std::string& name = "copy.pdf") {
    // The old view goes first: make_unique alone would write and open the new file while the
    // previous document was still open, perhaps under the same name.
    viewed.reset();
    viewed = std::make_unique<Viewed>(mlt::WriteFile(name, pdf));
    ASSERT_TRUE(viewed->ok());
  }
  _PDDocRec* Model() const {
    _PDDocRec* model = nullptr;
    viewed->document->GetPDDoc(&model);
    return model;
  }
  std::unique_ptr<Viewed> viewed;
};

TEST_F(ClipboardCopy, OnePageAtTheElementsPlaces) {
  Open(CopyPdf());
  const auto elements = ElementsOf(viewed->document, 0);
  ASSERT_EQ(elements.size(), 2u);
  // Listed after the source is opened and just before the copy, so files that opening made are in
  // both lists.
  const auto before = TemporaryFiles();
  const std::string path = Written("copy-path.pdf", BL::CopyElementsToDocInMemory(Model(), {elements[0]}));
  EXPECT_EQ(TemporaryFiles(), before) << "no temporary file stays";
  // True only when qpdf's sentence for a file without errors is found in its output.
  EXPECT_EQ(ToolOutput({"qpdf", "--check", path}).find("No syntax or stream encoding errors") == std::string::npos,
            false);
  EXPECT_NE(ToolOutput({"pdfinfo", path}).find("Pages:           1"), std::string::npos);
  // The page is cut to the element's own box in source coordinates and isn't moved to the origin.
  // The path is filled and not stroked, so no line width widens the box.
  EXPECT_EQ(MediaBoxOf(path), (std::vector<float>{100, 200, 300, 250}));
  EXPECT_EQ(TurnOf(path), 0) << "the source's turn is not carried";
  // The path at the same coordinates.
  const auto reread = mlt::Open(path);
  ASSERT_TRUE(reread);
  const auto copied = ElementsOf(reread, 0);
  ASSERT_EQ(copied.size(), 1u);
  const SL::RectF box = insert::BoxOf(copied[0].get());
  EXPECT_NEAR(box.Left(), 100, 1e-3);
  // Top is the larger y here, because page coordinates grow upwards.
  EXPECT_NEAR(box.Top(), 250, 1e-3);

  // Two elements: one box round both, the second drawn first.
  const std::string both = Written("copy-both.pdf", BL::CopyElementsToDocInMemory(Model(), elements));
  // Left and bottom come from the image (50, 20), right and top from the path (300, 250).
  EXPECT_EQ(MediaBoxOf(both), (std::vector<float>{50, 20, 300, 250}));
  const auto pair = mlt::Open(both);
  ASSERT_TRUE(pair);
  const auto order = ElementsOf(pair, 0);
  ASSERT_EQ(order.size(), 2u);
  // Starting at -1 makes a type that was never read fail the comparisons below.
  int32_t first = -1, second = -1;
  ZUVI_READ(PDEElementGetType)(order[0].get(), &first);
  ZUVI_READ(PDEElementGetType)(order[1].get(), &second);
  // The list passed in was path, then image; the copy holds them in reverse, so the path is now
  // painted last.
  EXPECT_EQ(first, PDEElementXObject);
  EXPECT_EQ(second, PDEElementPath);
  EXPECT_EQ(ElementsOf(viewed->document, 0).size(), 2u) << "the source keeps its elements";
  // An empty list is refused with an error code. The comma expression drops the returned bytes and
  // gives the lambda an int result.
  EXPECT_NE(Code([&] { return (BL::CopyElementsToDocInMemory(Model(), {}), 0); }), 0);
}

TEST_F(ClipboardCopy, TheToolPutsThePdfAndTheImage) {
  Open(CopyPdf());
  // Saved before any copy, as the base for the object count at the end.
  const std::string plain = SaveCopy(viewed->document, "copy-source-before.pdf");
  struct Case {
    int index;
    bool bitmap;
  };
  // The path runs first, so a bitmap left by the image's pass can't be mistaken for one the path
  // put there.
  for (const Case c : {Case{0, false}, Case{1, true}}) {
    SCOPED_TRACE(c.index);
    viewed->Select(0, ElementsOf(viewed->document, 0)[size_t(c.index)]);
    const BLInputEvent copy{kBLInputCommand, Atom("Copy"), 0, 0, 0};
    // Goes through the view, as a user's command does; the result is judged by the clipboard
    // alone.
    viewed->view->DispatchEvent(&copy);
    Clipboard clipboard;
    ASSERT_TRUE(clipboard.CanPaste(Atom(kPDFData)));
    const std::string path = Written("copy-clip.pdf", clipboard.GetData(Atom(kPDFData)));
    ToolOutput({"qpdf", "--check", path});
    const auto bitmap = clipboard.GetBitmap();
    EXPECT_EQ(bool(bitmap), c.bitmap);
    if (c.bitmap) {
      SLSizeI size{0, 0};
      bitmap->GetSize(&size);
      EXPECT_EQ(size.width, 200);
      EXPECT_EQ(size.height, 100);
      const std::string images = ToolOutput({"pdfimages", "-list", path});
      // The PDF carries the image with all its 200 x 100 samples; the match includes the column
      // spacing of pdfimages.
      EXPECT_NE(images.find("200   100  rgb"), std::string::npos) << images;
      // 50 + 200 = 250 and 20 + 100 = 120: the box is the image's place on the page.
      EXPECT_EQ(MediaBoxOf(path), (std::vector<float>{50, 20, 250, 120}));
    }
  }
  // Copying left nothing in the source that a save would write.
  const std::string after = SaveCopy(viewed->document, "copy-source-after.pdf");
  EXPECT_EQ(ObjectCount(after), ObjectCount(plain));
}

TEST_F(ClipboardCopy, FailedAndRefusedCopiesLeaveNoPdf) {
  // Images whose data or resources are damaged: a copy either fails and
  // leaves the clipboard empty, or gives a document qpdf reads.
  const char* damaged[] = {
      "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length 9 >>\nstream\nnot flate\nendstream",
      "/ColorSpace 99 0 R /BitsPerComponent 8 /Length 9 >>\nstream\nshort row\nendstream",
      "/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 99 0 R /Length 3 >>\nstream\nabc\nendstream",
  };
  for (const char* tail : damaged) {
    SCOPED_TRACE(tail);
    Open(CopyPdf(std::string("<< /Type /XObject /Subtype /Image /Width 200 /Height 100 ") + tail),
         "copy-damaged.pdf");
    const auto elements = ElementsOf(viewed->document, 0);
    // If reading the page already drops the damaged image, there is nothing to copy and the case
    // is skipped.
    if (elements.size() != 2) continue;
    {
      // Text put there beforehand shows whether a failing copy empties the clipboard: it must be
      // gone afterwards. The block ends this Clipboard before the copy starts.
      Clipboard clipboard;
      clipboard.PutUnicodeText(L"before");
    }
    auto transformer = std::make_shared<BL::Transformer>(viewed->document, 0, elements[1], Ptr<BLSnapData>());
    // The transformer is called directly, without the view, so that its error code reaches the
    // test.
    const int code = Code([&] { return (transformer->CopyToClipboard(), 0); });
    Clipboard clipboard;
    if (code != 0) {
      EXPECT_FALSE(clipboard.CanPaste(Atom(kPDFData)));
      EXPECT_EQ(clipboard.GetUnicodeText(), L"");
    } else {
      ASSERT_TRUE(clipboard.CanPaste(Atom(kPDFData)));
      std::string report;
      // Exit code 2 is qpdf's answer for errors; a file that only draws warnings still passes.
      EXPECT_NE(mlt::RunTool({"qpdf", "--check", Written("copy-damaged-clip.pdf", clipboard.GetData(Atom(kPDFData)))},
                             &report),
                2)
          << report;
    }
  }

  // A file that forbids extraction: the clipboard stays as it was.
  const std::string plain = mlt::WriteFile("copy-plain.pdf", CopyPdf());
  const std::string locked = mlt::WorkFolder() + "/copy-locked.pdf";
  std::string text;
  ASSERT_EQ(mlt::RunTool({"qpdf", "--encrypt", "", "owner", "256", "--extract=n", "--", plain, locked}, &text), 0)
      << text;
  // Opened by hand, since Open writes its file from text and this one was made by qpdf.
  viewed.reset();
  viewed = std::make_unique<Viewed>(locked);
  ASSERT_TRUE(viewed->ok());
  {
    Clipboard clipboard;
    // Removes PDF data left by the cases above, which would otherwise make the last CanPaste check
    // fail.
    clipboard.Clear();
    clipboard.PutUnicodeText(L"kept");
  }
  viewed->Select(0, ElementsOf(viewed->document, 0)[1]);
  // Both commands use the same selection. Cut must be refused as a whole: the image may not leave
  // the page when its copy isn't allowed, hence the element count below.
  for (const char* command : {"Copy", "Cut"}) {
    const BLInputEvent e{kBLInputCommand, Atom(command), 0, 0, 0};
    viewed->view->DispatchEvent(&e);
  }
  Clipboard clipboard;
  EXPECT_EQ(clipboard.GetUnicodeText(), L"kept");
  EXPECT_FALSE(clipboard.CanPaste(Atom(kPDFData)));
  EXPECT_EQ(ElementsOf(viewed->document, 0).size(), 2u) << "nothing cut";
}

}  // namespace
