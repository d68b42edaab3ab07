// Annotations drawn through their handlers against zuvi-render's drawing of
// the same page, at 72 dots per inch.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "ControllerTestSupport.h"

namespace {

using ct::Atom;
using ct::Ptr;
using ct::TestDocument;
using AnnotW = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

// The page is 200 points wide and high, and at 72 dots per inch a point is a pixel. The page box
// in Fixture() has to agree with this.
constexpr int kSize = 200;
// The difference allowed in each colour channel, out of 255.
constexpr int kTolerance = 1;
// Page space has y going up and pixels have it going down, so y becomes 200 - y: the point (10,
// 150) lands on pixel (10, 50).
const SLMatrix kPageToPixels{1, 0, 0, -1, 0, kSize};

// An annotation whose appearance is the form object `form`.
std::string Annot(const std::string& subtype, const std::string& rect, const std::string& entries, int form) {
  return "<< /Type /Annot /Subtype /" + subtype + " /Rect [" + rect + "] " + entries + " /AP << /N " +
         std::to_string(form) + " 0 R >> >>";
}
// A filled box in `colour` with a black stroke across it.
std::string Form(const std::string& colour) {
  // The 20 by 10 box is stretched to each annotation's /Rect, for the stamp 6 times across and 5
  // times up. The diagonal stroke makes a mirrored drawing show, which a plain box would hide.
  const std::string body = colour + " rg 0 0 m 20 0 l 20 10 l 0 10 l h f 0 0 0 RG 1 w 2 2 m 18 8 l S";
  return "<< /Type /XObject /Subtype /Form /BBox [0 0 20 10] /Length " + std::to_string(body.size()) +
         " >>\nstream\n" + body + "\nendstream";
}

// Annotation 5 + k uses form 10 + k, so adding an annotation shifts the form numbers. The
// rectangles do not overlap, so the position of a differing pixel tells which annotation is off.
std::string Fixture() {
  // Objects from 5: five annotations, then their five appearances.
  const std::vector<std::string> objects = {
      Annot("Text", "10 150 40 180", "", 10),
      Annot("Stamp", "60 140 180 190", "", 11),
      Annot("Square", "20 60 90 120", "", 12),
      Annot("Link", "110 70 170 100", "/Border [0 0 0]", 13),
      Annot("Circle", "40 10 160 50", "/CA 0.5", 14),
      Form("1 1 0"),
      Form("1 0 0"),
      Form("0 0.5 1"),
      Form("0 0.8 0"),
      Form("0.5 0 0.5"),
  };
  return dt::OnePagePdf("0.9 g 0 0 200 200 re f", "<<>>", objects, "0 0 200 200",
                        "/Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R]");
}

// Three bytes a pixel, row after row from the top. An image of width 0 stands for a failed read.
struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

Image ReadPpm(const std::string& path) {
  Image image;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> image.width >> image.height >> maxValue;
  // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace freely
  // could swallow a first pixel byte with such a value.
  in.get();
  if (magic != "P6" || maxValue != 255 || image.width <= 0 || image.height <= 0) return {};
  image.rgb.resize(std::size_t(image.width) * image.height * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
  // A file shorter than its header promises sets the stream's fail state and gives the empty
  // image.
  return in ? image : Image{};
}

TEST(ControllerPixels, HandlersDrawAnnotationsAsTheRendererDoes) {
  const auto path = dt::Library::The().work / "annot-pixels.pdf";
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is opened.
  std::ofstream(path, std::ios::binary) << Fixture();
  auto doc = TestDocument::Open(path);
  ASSERT_TRUE(doc && doc->ok());

  // The oracle: the page with its annotations.
  const std::string prefix = (dt::Library::The().work / "annot-pixels-render").string();
  const std::string command = "ASAN_OPTIONS=detect_leaks=0 " + std::string(ORLO_STAGE_DIR) +
                              "/bin/zuvi-render --dpi 72 --format ppm -o '" + prefix + "' '" + path.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const Image oracle = ReadPpm(prefix + "-1.ppm");
  // Also stops the test after a failed read, before the pixel loop indexes an empty array.
  ASSERT_EQ(oracle.width, kSize);
  ASSERT_EQ(oracle.height, kSize);

  // Ours: the page content through the page render service, then each
  // annotation through its subtype's handler.
  _PDPageRec* rawPage = nullptr;
  ASSERT_EQ(doc->GetPage(0, &rawPage), 0);
  const ZUVI::Page page(rawPage, true);
  dt::Canvas canvas(kSize, kSize);
  canvas.target->ConcatCTM(&kPageToPixels);
  const PageRenderParams params{canvas.target.get(), SLRectI{0, 0, kSize, kSize}, nullptr, nullptr,
                                {nullptr, nullptr, nullptr}};
  auto pages = ct::Service<PageRenderService>("PageRenderService");
  ASSERT_TRUE(pages);
  const ZUVI::ContentWrapper content = page.GetReadContent();
  ASSERT_EQ(pages->DrawContent(content.get(), &params), 0);
  auto annots = ct::Service<BLPDAnnotService>("BLPDAnnotService");
  int32_t count = 0;
  ASSERT_EQ(dt::DocFn<PDPageGetNumAnnots_Proc>(PDPageGetNumAnnots_Slot)(page.get(), &count), 0);
  ASSERT_EQ(count, 5);
  for (int32_t k = 0; k < count; ++k) {
    _PDAnnotRec* raw = nullptr;
    ASSERT_EQ(dt::DocFn<PDPageGetAnnot_Proc>(PDPageGetAnnot_Slot)(page.get(), k, &raw), 0);
    const AnnotW annot(raw, true);
    uint32_t subtype = 0;
    ASSERT_EQ(dt::DocFn<PDAnnotGetSubtype_Proc>(PDAnnotGetSubtype_Slot)(annot.get(), &subtype), 0);
    BLPDAnnotHandler* rawHandler = nullptr;
    ASSERT_EQ(annots->GetPDAnnotHandler(subtype, &rawHandler), 0);
    const auto handler = Ptr<BLPDAnnotHandler>::Attach(rawHandler);
    ASSERT_TRUE(handler) << k;
    // Each handler draws between a push and a pop, so a transform or clip it leaves behind does
    // not reach the next annotation.
    canvas.target->PushState();
    EXPECT_EQ(handler->Draw(annot.get(), &params, 1.0f, 0, 0), 0);
    canvas.target->PopState();
  }
  canvas.target->EndPaint();

  int differing = 0;
  std::string first;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const uint32_t p = canvas.Pixel(x, y);
      // Pixel (10, 1) starts at byte (1 * 200 + 10) * 3 = 630.
      const unsigned char* o = &oracle.rgb[(std::size_t(y) * kSize + x) * 3];
      const int ours[3] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
      bool near = true;
      for (int c = 0; c < 3; ++c) near = near && std::abs(ours[c] - int(o[c])) <= kTolerance;
      // Each differing pixel is counted, but only the first, scanning from the top row, is written
      // out for the failure message.
      if (!near && differing++ == 0)
        first = std::to_string(x) + "," + std::to_string(y) + ": ours " + std::to_string(ours[0]) + " " +
                std::to_string(ours[1]) + " " + std::to_string(ours[2]) + ", render " + std::to_string(o[0]) + " " +
                std::to_string(o[1]) + " " + std::to_string(o[2]);
    }
  }
  EXPECT_EQ(differing, 0) << "first at " << first;
}

}  // namespace
