// Inline images (loading, writing, images that cannot be decoded), XObject
// elements and soft masks.
#include <gtest/gtest.h>

#include "content/Images.h"
#include "content/tests/ContentTestSupport.h"
#include "file/ContentParser.h"
#include "file/tests/RecordingAdaptor.h"
#include "filters/decode/BufferCodecs.h"
#include "resources/Image.h"
#include "resources/Color.h"
#include "resources/Repository.h"
#include "resources/Shading.h"
#include "resources/XObject.h"

namespace Core {
namespace {

using testing::ContentFixture;

// Gives the expected compressed bytes by running the encoder itself, so the tests do not depend on
// how it packs them. Encode allocates the buffer, which is copied into the string and then freed
// here with delete[].
std::string Flate(const std::string& samples) {
  uint8_t* packed = nullptr;
  int64_t n = 0;
  EXPECT_TRUE(CFlate_Filter::Encode(reinterpret_cast<const uint8_t*>(samples.data()), int64_t(samples.size()), &packed, &n));
  std::string s(reinterpret_cast<char*>(packed), size_t(n));
  delete[] packed;
  return s;
}

// `samples` must hold h rows of whole bytes: 2 by 1 at 8 bits takes two bytes, and 8 by 1 at 1 bit
// takes one. The copy is handed to the Image and not deleted here.
std::shared_ptr<Image> MakeImage(int w, int h, int bits, std::shared_ptr<ColorSpace> space, const std::string& samples,
                                 std::vector<Range> decode = {}, bool mask = false, bool interpolate = false) {
  auto* data = new uint8_t[samples.size()];
  std::copy(samples.begin(), samples.end(), data);
  return std::make_shared<Image>(w, h, bits, std::move(space), std::move(decode), RenderingIntent_RelativeColorimetric,
                                 interpolate, mask, data, false);
}

TEST(InlineImage, SavesItsEntriesAndCompressedSamples) {
  ContentFixture fx;
  const std::string gray("\x10\xf0", 2);
  InlineImage img(MakeImage(2, 1, 8, ColorSpaceRepository::defaultGray, gray), GraphicsParams());
  // The default parameters need no matrix, so the image stands without q, cm and Q. With an empty
  // decode array no D entry is written.
  EXPECT_EQ(fx.WriteOne(img), "BI\n/W 2/H 1/BPC 8/CS/G/F/Fl\nID\n" + Flate(gray) + "\nEI\n");

  ContentFixture mask;
  InlineImage m(MakeImage(8, 1, 1, ColorSpaceRepository::defaultGray, "\xaa", {}, true, true), GraphicsParams());
  // An image mask has no colour space, so CS is left out although gray was passed.
  EXPECT_EQ(mask.WriteOne(m), "BI\n/W 8/H 1/BPC 1/IM true/F/Fl\nID\n" + Flate("\xaa") + "\nEI\n");

  ContentFixture dec;
  GraphicsParams placed;
  // Places the unit square of the image at 5 to 25 across and 5 to 15 up, which are the edges that
  // Bound is checked for below.
  placed.ctm = Math::Matrix(20, 0, 0, 10, 5, 5);
  InlineImage d(MakeImage(1, 1, 8, ColorSpaceRepository::defaultRgb, "abc", {{1, 0}, {0, 1}, {0, 0.5f}}), placed);
  EXPECT_EQ(dec.WriteOne(d), "q\n20 0 0 10 5 5 cm\nBI\n/W 1/H 1/BPC 8/CS/RGB/D[1 0 0 1 0 .5]/F/Fl\nID\n" +
                                 Flate("abc") + "\nEI\nQ\n");
  const Math::Rectangle b = d.Bound();
  EXPECT_FLOAT_EQ(b.Left(), 5);
  EXPECT_FLOAT_EQ(b.Right(), 25);
  EXPECT_FLOAT_EQ(b.Top(), 15);
  // A single sample spread over 20 by 10 units asks for no interpolation, but the same sample
  // squeezed into half a unit does.
  EXPECT_FALSE(d.IsNeedInterpolation(placed.ctm));
  EXPECT_TRUE(d.IsNeedInterpolation(Math::Matrix(0.5f, 0, 0, 0.5f, 0, 0)));
}

// Parses content and makes an inline image at every BI, as the content
// builder will.
struct ImageAdaptor : RecordingAdaptor {
  // Held by reference, so the fixture must outlive the adaptor. The images are built with its page
  // and file.
  ContentFixture& fx;
  std::vector<std::shared_ptr<InlineImage>> images;
  explicit ImageAdaptor(ContentFixture& f) : fx(f) {}
  // Also adds a line to the record kept by the base class, so a test can see where the image falls
  // among the other operators.
  void PaintInlineImage(PDFObjectDict* image, std::shared_ptr<InputStream> data) override {
    images.push_back(std::make_shared<InlineImage>(*image, data, fx.page, GraphicsParams(), fx.f.File()));
    lines.push_back("image");
  }
};

struct Parsed {
  std::vector<std::string> lines;
  std::vector<std::shared_ptr<InlineImage>> images;
};

// Copies the record and the images out, since the adaptor goes away on return.
Parsed Parse(ContentFixture& fx, const std::string& content) {
  ImageAdaptor a(fx);
  ParseContent(std::make_shared<MemoryInputStream>(ToByteString(content)), &a);
  return {a.lines, a.images};
}

TEST(InlineImage, LoadsEntriesByShortAndFullNames) {
  ContentFixture fx;
  Parsed p = Parse(fx, "BI /W 8 /H 1 ID \x0f EI\nBI /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /RGB "
                       "/Decode [1 0 1 0 1 0 9] /Intent /Saturation ID abc EI\n");
  ASSERT_EQ(p.images.size(), 2u);
  const Image& a = *p.images[0]->m_Image;
  // The first image names neither its bits nor its colour space, so this and the next check see
  // the defaults: 1 bit and the shared default gray.
  EXPECT_EQ(a.GetBitsPerComponent(), 1);
  EXPECT_EQ(a.GetImageColorSpace(), ColorSpaceRepository::defaultGray);
  EXPECT_EQ(a.GetData()[0], 0x0f);
  const Image& b = *p.images[1]->m_Image;
  EXPECT_EQ(b.GetImageColorSpace()->GetFamily(), ColorSpaceFamily_DeviceRGB);
  EXPECT_EQ(b.GetDecode().size(), 3u);  // the odd last number is ignored
  EXPECT_EQ(b.GetIntent(), RenderingIntent_Saturation);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GetData()), 3), "abc");
  EXPECT_EQ(p.lines, (std::vector<std::string>{"image", "image", "finish"}));
}

// An image that cannot be decoded must not cost the page anything: its dictionary and data are
// written back as read, and the parser still finds the end of the data and goes on with the
// operators that follow.
TEST(InlineImage, UndecodableImagesSaveAsReadAndKeepTheOperatorsAfterEI) {
  // The sizes of the last two rows do not fit 32 bits: 100000 * 100000 is 10,000,000,000 bytes at
  // one component, and 70000 * 70000 * 4 is 19,600,000,000. Size arithmetic in a narrower type
  // could wrap to a value that looks acceptable.
  const struct {
    const char* name;
    std::string content;
    // A piece of the dictionary that has to reappear in the output.
    std::string dict;
    // The bytes between ID and EI. In the "unknown filter" row they end in the letters EI
    // themselves, so only an EI standing apart from the data may end the image.
    std::string data;
  } cases[] = {
      {"no W", "BI /H 1 /CS /G ID \x01\x02 EI 0 0 5 5 re f\n", "/H 1", "\x01\x02"},
      {"unknown filter", "BI /W 2 /H 1 /BPC 8 /F /Zip ID xyEI\nEI\n0 0 5 5 re f\n", "/F /Zip", "xyEI"},
      {"unknown space", "BI /W 1 /H 1 /BPC 8 /CS /Nope ID a EI 0 0 5 5 re f\n", "/CS /Nope", "a"},
      {"huge", "BI /W 100000 /H 100000 /BPC 8 ID zz EI 0 0 5 5 re f\n", "/W 100000", "zz"},
      {"past 32 bits", "BI /W 70000 /H 70000 /BPC 8 /CS /CMYK ID q EI 0 0 5 5 re f\n", "/CS /CMYK", "q"},
  };
  for (const auto& c : cases) {
    ContentFixture fx;
    Parsed p = Parse(fx, c.content);
    ASSERT_EQ(p.images.size(), 1u) << c.name;
    EXPECT_TRUE(p.images[0]->IsRaw()) << c.name;
    EXPECT_EQ(p.lines, (std::vector<std::string>{"image", "re 0 0 5 5", "f", "finish"})) << c.name;
    const std::string out = fx.WriteOne(*p.images[0]);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // output begins with BI.
    EXPECT_EQ(out.rfind("BI\n", 0), 0u) << c.name;
    EXPECT_NE(out.find(c.dict), std::string::npos) << c.name << ": " << out;
    EXPECT_NE(out.find("ID\n" + c.data + "\nEI\n"), std::string::npos) << c.name << ": " << out;
    // What was written reads back the same way.
    ContentFixture again;
    Parsed q = Parse(again, out + "0 0 5 5 re f\n");
    ASSERT_EQ(q.images.size(), 1u) << c.name;
    // Writing the image once more must give the same text. A line break taken into the data on
    // each pass would make it grow.
    EXPECT_EQ(again.WriteOne(*q.images[0]), out) << c.name;
    EXPECT_EQ(q.lines.size(), 4u) << c.name;
  }
}

TEST(InlineImage, ShortDataGivesItsSamplesAndZeros) {
  ContentFixture fx;
  // The hex data decodes to two bytes where 3 by 1 at 8 bits needs three, so the missing one is
  // filled with zero. Short data alone does not make an image raw.
  Parsed p = Parse(fx, "BI /W 3 /H 1 /BPC 8 /F /AHx ID ff80> EI 1 w\n");
  ASSERT_EQ(p.images.size(), 1u);
  ASSERT_FALSE(p.images[0]->IsRaw());
  const uint8_t* d = p.images[0]->m_Image->GetData();
  EXPECT_EQ(d[0], 0xff);
  EXPECT_EQ(d[1], 0x80);
  EXPECT_EQ(d[2], 0x00);
  // The last line is "finish", so the one before it shows that the operator after EI was read.
  EXPECT_EQ(p.lines[p.lines.size() - 2], "w 1");
}

TEST(RasterImage, WritesUnderTheNameItsResourcesGive) {
  ContentFixture fx;
  auto xobject = std::make_shared<XObjectImage>();
  fx.page->SetResource("Im7", xobject);
  GraphicsParams p;
  p.ctm = Math::Matrix(100, 0, 0, 50, 0, 0);
  // The element carries a name the page does not know. Writing looks the object up in the page's
  // resources, uses the name found there, and stores it in the element.
  RasterImage r("Old", xobject, p);
  EXPECT_EQ(fx.WriteOne(r), "q\n100 0 0 50 0 0 cm\n/Im7 Do\nQ\n");
  EXPECT_EQ(r.m_ResourceName, "Im7");
  EXPECT_FLOAT_EQ(r.Bound().Right(), 100);

  RasterImage gone("Im7", nullptr, GraphicsParams());
  ContentFixture other;
  EXPECT_EQ(other.WriteOne(gone), "");
  // Load goes the other way and finds the object by the element's name, so an element made without
  // one becomes usable.
  gone.Load(fx.page);
  EXPECT_EQ(gone.GetXObject(), xobject);
}

TEST(ShadingImage, WritesShUnderItsCtmAndIsBoundedByTheShadingsBox) {
  ContentFixture fx;
  auto dict = fx.f.Parse("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /BBox [0 0 10 20] "
                         "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>");
  auto shading = fx.f.Repo().LoadShadingResource(dict.get(), nullptr);
  ASSERT_TRUE(shading);
  fx.page->SetResource("Sh3", shading);
  GraphicsParams p;
  // Doubles the box and moves it by 5: across it runs from 2 * 0 + 5 = 5 to 2 * 10 + 5 = 25, and
  // its height becomes 2 * 20 = 40.
  p.ctm = Math::Matrix(2, 0, 0, 2, 5, 0);
  ShadingImage sh("Old", shading, p);
  EXPECT_EQ(fx.WriteOne(sh), "q\n2 0 0 2 5 0 cm\n/Sh3 sh\nQ\n");
  EXPECT_EQ(sh.m_ResourceName, "Sh3");
  const Math::Rectangle bound = sh.Bound();
  EXPECT_FLOAT_EQ(bound.Left(), 5);
  EXPECT_FLOAT_EQ(bound.Right(), 25);
  EXPECT_FLOAT_EQ(bound.Height(), 40);
  // No shading: nothing written, no extent.
  ShadingImage none("Sh3", nullptr, p);
  EXPECT_EQ(fx.WriteOne(none), "");
  EXPECT_FLOAT_EQ(none.GetRect().Width(), 0);
}

TEST(SoftMask, LoadsAndSavesItsEntries) {
  ContentFixture fx;
  const PDFObjectReference group =
      fx.f.AddStream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >> >>", "");
  const PDFObjectReference tr = fx.f.Add("<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>");
  const std::string text = "<< /S /Alpha /G " + std::to_string(group.GetNumber()) + " 0 R /BC [0.5] /TR " +
                           std::to_string(tr.GetNumber()) + " 0 R >>";
  std::unique_ptr<PDFObject> dict = fx.f.Parse(text);
  SoftMask mask;
  mask.Load(dict.get(), fx.f.Repo());
  EXPECT_EQ(mask.m_Subtype, SoftMask::kAlpha);
  ASSERT_TRUE(mask.m_Source);
  ASSERT_TRUE(mask.m_Backdrop);
  ASSERT_TRUE(mask.m_Transfer);
  std::unique_ptr<PDFObject> saved(mask.Save(fx.f.Repo(), nullptr));
  ASSERT_TRUE(saved);
  // GetDirect gives the dictionary whether Save returned it directly or as a reference.
  const auto* d = saved->GetDirect<PDFObjectDict>(fx.f.File());
  ASSERT_TRUE(d);
  // The dictionary that was loaded has no Type; Save adds it.
  EXPECT_EQ(d->FindDirectP<PDFObjectName>(fx.f.File(), "Type")->GetName(), "Mask");
  EXPECT_EQ(d->FindDirectP<PDFObjectName>(fx.f.File(), "S")->GetName(), "Alpha");
  EXPECT_TRUE(d->Find("G"));
  EXPECT_TRUE(d->Find("BC"));
  EXPECT_TRUE(d->FindDirectP<PDFObjectDict>(fx.f.File(), "TR"));

  SoftMask empty;
  // Without a source there is no mask to describe, so Save returns null and not an empty
  // dictionary.
  EXPECT_EQ(empty.Save(fx.f.Repo(), nullptr), nullptr);
  std::unique_ptr<PDFObject> name = fx.f.Parse("/NotADict");
  // Anything but a dictionary is ignored, and the mask keeps the values it was made with.
  empty.Load(name.get(), fx.f.Repo());
  EXPECT_FALSE(empty.m_Source);
  EXPECT_EQ(empty.m_Subtype, SoftMask::kLuminosity);
}

}  // namespace
}  // namespace Core
