// Image samples into bitmaps: small image XObjects written by the test, read
// by the real document model and decoded through the page render service.
#include <cstring>

#include "RenderTestSupport.h"
#include "graphics/internal/BitmapCache.h"
#include "service-common/ServiceProviderClient.h"

namespace {

using prt::Ptr;

// Outcome of one decode. When no bitmap comes back, format, sizes and row0 keep their defaults and
// result alone tells why, so a test has to assert the bitmap before it indexes row0.
struct Decoded {
  Ptr<GBitmap> bitmap;
  int32_t result = 0;
  GPixelFormat format{};
  int width = 0, height = 0;
  std::vector<uint8_t> row0;  // the first row's bytes as stored
};

// A one-page document drawing image 5; `dict` is the image's dictionary
// without Length, `samples` its unfiltered stream, `extra` objects from 6.
std::string ImagePdf(const std::string& dict, const std::string& samples, const std::vector<std::string>& extra = {}) {
  // The image goes first in the list and so becomes object 5, with `extra` following from 6.
  // Length counts the sample bytes without the newline before endstream. It comes from
  // samples.size(), so a sample string with a zero byte has to be built with an explicit length,
  // since a plain literal ends at the first zero.
  std::vector<std::string> objects = {"<< /Type /XObject /Subtype /Image " + dict +
                                      " /Length " + std::to_string(samples.size()) + " >>\nstream\n" + samples +
                                      "\nendstream"};
  objects.insert(objects.end(), extra.begin(), extra.end());
  // Decode takes element 0 of the page content, so the image has to be the first thing drawn here.
  return prt::OnePagePdf("q 100 0 0 100 0 0 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>", objects);
}

// Walks from the page content to its first element, to that element's XObject, and hands the
// XObject to the page render service. The checks in here are EXPECTs because the fatal ASSERT
// macros work only in functions returning void; the caller asserts on the bitmap instead.
Decoded Decode(const std::string& pdf) {
  Decoded out;
  prt::TestDoc doc(pdf);
  EXPECT_TRUE(doc.ok());
  if (!doc.ok()) return out;
  const pdview::ContentW content = doc.Content();
  _PDEElementRec* element = nullptr;
  ZUVI_TRY_READ(PDEContentGetElement, content.get(), 0, &element);
  const pdview::ElementW held(element, true);
  _PDEXObjectRec* xobject = nullptr;
  ZUVI_TRY_READ(PDEXObjectElementGetXObject, element, &xobject);
  const pdview::XObjectW image(xobject, true);
  EXPECT_NE(xobject, nullptr);
  GBitmap* raw = nullptr;
  out.result = prt::PageService()->DecodeImageXObject(xobject, &raw);
  out.bitmap = Ptr<GBitmap>::Attach(raw);
  // A refused image is a normal outcome here: result already holds the service's code, which
  // UndecodableImagesGiveNull compares.
  if (!out.bitmap) return out;
  out.bitmap->GetPixelFormat(&out.format);
  SLSizeI size{};
  out.bitmap->GetSize(&size);
  out.width = size.width;
  out.height = size.height;
  GLockedData data{};
  out.bitmap->Lock(nullptr, GLockMode_Read, &data);
  // The bytes are copied while the lock is held, because the locked pointer must not be used after
  // Unlock. Only the first row is taken, which is why most test images are one row high.
  out.row0.assign(data.bits, data.bits + data.rowBytes);
  out.bitmap->Unlock();
  return out;
}

// Takes ints so that tables can mix decimal and hex without casts. Values must lie in 0 to 255; a
// larger one would wrap modulo 256 without a message.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) { return {values.begin(), values.end()}; }

// Reads the row as 32-bit pixels in the machine's byte order: on a little-endian machine the bytes
// 0B 0B 0B FF give 0xFF0B0B0B, alpha on top. The row must hold at least 4 * count bytes, as
// nothing here checks it. memcpy avoids an unaligned or aliasing read.
std::vector<uint32_t> Words(const std::vector<uint8_t>& row, int count) {
  std::vector<uint32_t> words(static_cast<std::size_t>(count));
  std::memcpy(words.data(), row.data(), 4 * std::size_t(count));
  return words;
}

// Highest index 3, so four entries of three bytes: red, green, blue, white. An 8-bit sample of 7
// therefore points past the end, which the tests below use.
const char* kPalette4 = "[/Indexed /DeviceRGB 3 <FF0000 00FF00 0000FF FFFFFF>]";
// Highest index 7, so a 4-bit sample, which can reach 15, can still exceed it.
const char* kPalette8 = "[/Indexed /DeviceRGB 7 <000000 111111 222222 333333 444444 555555 666666 777777>]";

TEST(ImageDecoderTest, FormatsAndSampleMapping) {
  struct Case {
    const char* name;
    std::string dict;
    std::string samples;
    GPixelFormat format;
    std::vector<uint8_t> expected;  // leading bytes of row 0
    // A 1-bit row of width 3 fills just the top three bits of its byte, and 0xE0 keeps those.
    // Cases that leave the default 0xFF also pin down the unused bits, as where 0xa0 inverts to
    // 0x5f.
    uint8_t lastMask = 0xFF;        // bits of the last expected byte that count
  };
  // Grey of fewer bits is stretched to 0..255: 4-bit 7 gives 7 * 255 / 15 = 119, and 0x1b splits
  // into 0, 1, 2, 3 for 0, 85, 170, 255. With decode [0 0.5] 255 becomes 127.5, cut to 127. With
  // [0 2] 200 becomes 400 and must stop at 255, where wrapping would give 144. Index 7 over a
  // palette ending at 3 stays 7 without a Decode array, but is capped at 3 with one.
  const Case cases[] = {
      {"rgb 8 bits swapped to B G R", "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", "\x0a\x14\x1e",
       GPixelFormat_RGB8, Bytes({30, 20, 10})},
      {"rgb 8 bits, a row of three swapped pixel by pixel",
       "/Width 3 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", "\x01\x02\x03\x04\x05\x06\x07\x08\x09",
       GPixelFormat_RGB8, Bytes({3, 2, 1, 6, 5, 4, 9, 8, 7})},
      {"rgb through an identity decode", "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [0 1 0 1 0 1]",
       "\x0a\x14\x1e", GPixelFormat_RGB8, Bytes({30, 20, 10})},
      {"rgb decode [1 0] per component", "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 0 1 0 1]",
       std::string("\x00\x14\x1e", 3), GPixelFormat_RGB8, Bytes({30, 20, 255})},
      {"gray 4 bits 7 and 15", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4", "\x7f",
       GPixelFormat_L8, Bytes({119, 255})},
      {"gray 2 bits", "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 2", "\x1b", GPixelFormat_L8,
       Bytes({0, 85, 170, 255})},
      {"gray 16 bits big-endian 4660", "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16", "\x12\x34",
       GPixelFormat_L8, Bytes({18})},
      {"gray 8 bits copied", "/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x01\x80\xff",
       GPixelFormat_L8, Bytes({1, 128, 255})},
      {"gray decode [0 0.5]", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [0 0.5]",
       std::string("\x00\xff", 2), GPixelFormat_L8, Bytes({0, 127})},
      {"gray decode [0 2] clamps instead of wrapping",
       "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [0 2]", "\x40\xc8", GPixelFormat_L8,
       Bytes({128, 255})},
      {"stencil copied", "/Width 3 /Height 1 /ImageMask true", "\xa0", GPixelFormat_A1, Bytes({0xa0})},
      {"stencil [1 0] inverts the unused bits too", "/Width 3 /Height 1 /ImageMask true /Decode [1 0]", "\xa0",
       GPixelFormat_A1, Bytes({0x5f})},
      {"stencil other decode ignored", "/Width 3 /Height 1 /ImageMask true /Decode [0.5 1]", "\xa0", GPixelFormat_A1,
       Bytes({0xa0})},
      {"gray 1 bit copied", "/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1", "\xa0", GPixelFormat_L1,
       Bytes({0xa0})},
      {"gray 1 bit [1 0] inverted", "/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]",
       "\xa0", GPixelFormat_L1, Bytes({0x5f})},
      {"gray 1 bit [0 0] all zero", "/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [0 0]",
       "\xe0", GPixelFormat_L1, Bytes({0x00}), 0xE0},
      {"indexed hival 3 sample 7 kept", std::string("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace ") + kPalette4,
       "\x07", GPixelFormat_P8, Bytes({7})},
      {"indexed hival 3 decode [0 255] caps at 3",
       std::string("/Width 1 /Height 1 /BitsPerComponent 8 /Decode [0 255] /ColorSpace ") + kPalette4, "\x07",
       GPixelFormat_P8, Bytes({3})},
      {"indexed 4 bits hival 7 caps at 7", std::string("/Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace ") + kPalette8,
       "\x3f", GPixelFormat_P8, Bytes({3, 7})},
      {"indexed 1 bit copied", std::string("/Width 3 /Height 1 /BitsPerComponent 1 /ColorSpace ") + kPalette4, "\xa0",
       GPixelFormat_P1, Bytes({0xa0})},
      {"cmyk through the colour conversion", "/Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
       std::string("\x00\x00\x00\x00", 4), GPixelFormat_RGB8, Bytes({255, 255, 255})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = Decode(ImagePdf(c.dict, c.samples));
    // A failed ASSERT leaves the whole test, so later cases do not run; going on would index an
    // empty row0.
    ASSERT_TRUE(d.bitmap);
    EXPECT_EQ(d.result, SOResult::kOk);
    EXPECT_EQ(d.format, c.format);
    // Rows may be longer than the expected bytes, since just the leading ones are compared, but a
    // shorter row would make the loop read past its end.
    ASSERT_GE(d.row0.size(), c.expected.size());
    for (std::size_t k = 0; k < c.expected.size(); ++k) {
      const uint8_t mask = k + 1 == c.expected.size() ? c.lastMask : 0xFF;
      EXPECT_EQ(d.row0[k] & mask, c.expected[k] & mask) << "byte " << k;
    }
  }
}

// The decoder leaves sample 7 in the bitmap although the palette ends at 3, so the palette itself
// has to answer for the indices above: entry 7 must be the same white as entry 3.
TEST(ImageDecoderTest, IndicesAboveHivalShowTheHighestEntry) {
  const Decoded d = Decode(ImagePdf(std::string("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace ") + kPalette4, "\x07"));
  ASSERT_TRUE(d.bitmap);
  GPalette* raw = nullptr;
  d.bitmap->GetPalette(&raw);
  const auto palette = Ptr<GPalette>::Attach(raw);
  ASSERT_TRUE(palette);
  // Zero is none of the expected colours, so a GetColor that writes nothing makes the test fail.
  unsigned int first = 0, third = 0, seventh = 0;
  palette->GetColor(0, &first);
  palette->GetColor(3, &third);
  palette->GetColor(7, &seventh);
  EXPECT_EQ(first, 0xFFFF0000u);
  EXPECT_EQ(third, 0xFFFFFFFFu);
  EXPECT_EQ(seventh, third);
}

TEST(ImageDecoderTest, ColorKeyAndDematting) {
  {
    // Both ends of the key range belong to it: 0, 5 and 10 vanish and 11 stays opaque. The format
    // is premultiplied, so a transparent pixel is a word of zero, colour included.
    SCOPED_TRACE("colour key [0 10] per component");
    const Decoded d = Decode(ImagePdf("/Width 4 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 10 0 10 0 10]",
                                      std::string("\x00\x00\x00\x05\x05\x05\x0a\x0a\x0a\x0b\x0b\x0b", 12)));
    ASSERT_TRUE(d.bitmap);
    EXPECT_EQ(d.format, GPixelFormat_ARGB8p);
    EXPECT_EQ(Words(d.row0, 4), (std::vector<uint32_t>{0, 0, 0, 0xFF0B0B0Bu}));
  }
  {
    // With Matte the stored colours are already blended with the matte colour, and decoding undoes
    // that with the mask as alpha. Over black, 255 at alpha 127 would come out above white and is
    // held at 255; premultiplied again it is 127, so all four bytes are 0x7F. Alpha 0 must give a
    // zero word and not a division by zero.
    SCOPED_TRACE("de-matting with an 8-bit soft mask");
    const std::string mask =
        "<< /Type /XObject /Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [0 0 0] "
        "/Length 3 >>\nstream\n" + std::string("\x00\x7f\xff", 3) + "\nendstream";
    const Decoded d = Decode(ImagePdf("/Width 3 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R",
                                      std::string(9, '\xff'), {mask}));
    ASSERT_TRUE(d.bitmap);
    EXPECT_EQ(d.format, GPixelFormat_ARGB8p);
    EXPECT_EQ(Words(d.row0, 3), (std::vector<uint32_t>{0, 0x7F7F7F7Fu, 0xFFFFFFFFu}));
  }
  {
    // The key [0 255] covers each possible grey, so the pixel would disappear if the key were
    // applied. The L8 result with 0x40 unchanged shows that the soft mask sets the key aside and
    // is itself left out of the bitmap.
    SCOPED_TRACE("a soft mask without Matte decodes plainly, colour key or not");
    const std::string mask =
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Length 1 >>\nstream\n\x7f\nendstream";
    const Decoded d = Decode(ImagePdf(
        "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 6 0 R /Mask [0 255]", "\x40", {mask}));
    ASSERT_TRUE(d.bitmap);
    EXPECT_EQ(d.format, GPixelFormat_L8);
    EXPECT_EQ(d.row0[0], 0x40);
  }
  {
    // Undoing the matte pairs image and mask pixel by pixel, which a mask of 2 x 1 does not allow
    // for an image of 1 x 1. The image then comes out as ordinary grey without alpha.
    SCOPED_TRACE("a matte mask of another size leaves the image plain");
    const std::string mask =
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [0] "
        "/Length 2 >>\nstream\n\x7f\x7f\nendstream";
    const Decoded d = Decode(
        ImagePdf("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 6 0 R", "\x40", {mask}));
    ASSERT_TRUE(d.bitmap);
    EXPECT_EQ(d.format, GPixelFormat_L8);
  }
}

// Grey goes through the model's grey profile (gamma 2.2 into sRGB), so the
// levels between black and white may move by a few steps, never to white.
TEST(ImageDecoderTest, GreyColoursConvertToTheirLevel) {
  constexpr int32_t kDeviceGrayFamily = 0;
  _PDEColorSpaceRec* raw = nullptr;
  const auto create = ZUVI_WRITE(PDECreateColorSpace);
  ASSERT_EQ(create(kDeviceGrayFamily, &raw), PDResultOK);
  const pdview::ColorSpaceW gray(raw, true);
  for (const float level : {0.0f, 11.0f / 255, 0.25f, 0.5f, 0.75f, 1.0f}) {
    SCOPED_TRACE(level);
    uint32_t rgb = 0;
    ASSERT_EQ(ZUVI_TRY_READ(PDEColorSpaceTransformToRGB, raw, &level, 0, &rgb), PDResultOK);
    // Shifts bind tighter than &, so each line moves its byte down first and masks it afterwards;
    // red is in bits 16 to 23. Equal components mean the profile adds no tint.
    const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
    EXPECT_EQ(r, g);
    EXPECT_EQ(g, b);
    // For level 0.5 the target is 127.5, so results from 120 to 135 pass.
    EXPECT_NEAR(r, level * 255, 8);
    // Black and white get no tolerance: a page's white must stay exactly white.
    if (level == 0.0f || level == 1.0f) {
      EXPECT_EQ(r, int(level * 255));
    }
  }
}

TEST(ImageDecoderTest, GreyKeysMattesAndPalettes) {
  {
    SCOPED_TRACE("grey colour key [0 10]");
    const Decoded d = Decode(ImagePdf("/Width 5 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [0 10]",
                                      std::string("\x00\x05\x0a\x40\xff", 5)));
    ASSERT_TRUE(d.bitmap);
    EXPECT_EQ(d.format, GPixelFormat_ARGB8p);
    const auto w = Words(d.row0, 5);
    // The OR of the three words is zero only if each of them is, so one check covers the grey
    // samples 0, 5 and 10.
    EXPECT_EQ(w[0] | w[1] | w[2], 0u);
    EXPECT_EQ(w[3] >> 24, 0xFFu);
    // Keyed grey goes through the colour conversion on its way to ARGB, so 64 may land from 56 to
    // 72, unlike the plain L8 path, which copies it.
    EXPECT_NEAR(int(w[3] & 0xFF), 0x40, 8);
    EXPECT_EQ(w[3] & 0xFF, w[3] >> 16 & 0xFF);
    EXPECT_EQ(w[4], 0xFFFFFFFFu);
  }
  {
    // Same numbers as the RGB case, but Matte has one component because the image's colour space
    // has one.
    SCOPED_TRACE("grey de-matted over black");
    const std::string mask =
        "<< /Type /XObject /Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [0] "
        "/Length 3 >>\nstream\n" + std::string("\x00\x7f\xff", 3) + "\nendstream";
    const Decoded d = Decode(ImagePdf("/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 6 0 R",
                                      std::string(3, '\xff'), {mask}));
    ASSERT_TRUE(d.bitmap);
    EXPECT_EQ(d.format, GPixelFormat_ARGB8p);
    EXPECT_EQ(Words(d.row0, 3), (std::vector<uint32_t>{0, 0x7F7F7F7Fu, 0xFFFFFFFFu}));
  }
  {
    SCOPED_TRACE("palette over grey");
    const Decoded d = Decode(
        ImagePdf("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceGray 1 <00FF>]", "\x00\x01"));
    ASSERT_TRUE(d.bitmap);
    GPalette* raw = nullptr;
    d.bitmap->GetPalette(&raw);
    const auto palette = Ptr<GPalette>::Attach(raw);
    ASSERT_TRUE(palette);
    unsigned int black = 0, white = 0;
    palette->GetColor(0, &black);
    palette->GetColor(1, &white);
    EXPECT_EQ(black, 0xFF000000u);
    EXPECT_EQ(white, 0xFFFFFFFFu);
  }
}

// PDF allows 1, 2, 4, 8 or 16 bits per component, so 3 and 32 are refused, as are sizes of zero or
// below. The code is kNotPresent; kInvalidArgument is what a null object gives, see
// ServiceChecksItsArguments.
TEST(ImageDecoderTest, UndecodableImagesGiveNull) {
  const struct {
    const char* name;
    std::string dict;
    std::string samples;
  } cases[] = {
      {"depth 3", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 3", "\xff"},
      {"depth 32", "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 32", "\xff\xff\xff\xff"},
      {"zero width", "/Width 0 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\xff"},
      {"negative height", "/Width 1 /Height -4 /ColorSpace /DeviceGray /BitsPerComponent 8", "\xff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = Decode(ImagePdf(c.dict, c.samples));
    EXPECT_FALSE(d.bitmap);
    EXPECT_EQ(d.result, SOResult::kNotPresent);
  }
}

TEST(ImageDecoderTest, DamagedDescriptionsStayBounded) {
  {
    // The lone pair [1 0] belongs to red and turns its 0 into 255. Green and blue fall back to
    // 0..1 and keep 20 and 30, and the stored order B, G, R makes the row 30, 20, 255.
    SCOPED_TRACE("a decode array shorter than the components: the rest take the ranges");
    const Decoded d = Decode(ImagePdf("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0]",
                                      std::string("\x00\x14\x1e", 3)));
    ASSERT_TRUE(d.bitmap);
    EXPECT_EQ(d.row0[0], 30);
    EXPECT_EQ(d.row0[1], 20);
    EXPECT_EQ(d.row0[2], 255);
  }
  {
    // An RGB key needs three pairs. The black sample lies inside the one pair given, so a decoder
    // that judged by red alone would make it transparent.
    SCOPED_TRACE("a colour key with too few pairs matches nothing");
    const Decoded d = Decode(
        ImagePdf("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 10]", std::string(3, '\0')));
    ASSERT_TRUE(d.bitmap);
    // The model may drop such a key itself (an opaque RGB bitmap then).
    if (d.format == GPixelFormat_ARGB8p)
      EXPECT_EQ(Words(d.row0, 1)[0], 0xFF000000u);
    else
      EXPECT_EQ(d.format, GPixelFormat_RGB8);
  }
  {
    // Object 5 names itself as its mask. What counts is that Decode returns at all instead of
    // following the mask for ever; a bitmap and a refusal are both accepted.
    SCOPED_TRACE("an image that is its own soft mask");
    const Decoded d =
        Decode(ImagePdf("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 5 0 R", "\x40"));
    if (d.bitmap) {
      EXPECT_EQ(d.width, 1);
    }
  }
  {
    SCOPED_TRACE("a 70000 x 70000 header over a few bytes");
    const Decoded d = Decode(ImagePdf("/Width 70000 /Height 70000 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x40"));
    if (d.bitmap) {
      // 70000 * 70000 is 4.9 billion, more than 32 bits hold, so the width is widened before the
      // multiplication. A refusal is accepted too; a bitmap has to keep to the decoder's limit.
      EXPECT_LE(int64_t(d.width) * d.height, pdview::kMaxDecodedPixels);
    }
  }
}

TEST(ImageDecoderTest, ServiceChecksItsArguments) {
  const auto service = prt::PageService();
  GBitmap* out = nullptr;
  // Calls the slot itself with the service as first argument instead of the method that Decode
  // uses, so the null object reaches the implementation's own check.
  auto raw = [&](auto slot, auto... args) { return slot.slot(service.get(), args...); };
  EXPECT_EQ(raw(service->_DecodeImageXObject, static_cast<_PDEXObjectRec*>(nullptr), &out), SOResult::kInvalidArgument);
  EXPECT_EQ(raw(service->_DecodeInlineImage, static_cast<_PDEElementRec*>(nullptr), &out), SOResult::kInvalidArgument);
}

// The step divides both sides until the picture fits: 8192 x 8192 is 2^26 pixels and fits whole,
// one more column needs step 2. For 30000 a step of 3 leaves 10000 x 10000, too many, and 4 leaves
// 7500 x 7500. For 70000 a step of 8 leaves 8750 x 8750, too many, and 9 about 7778 x 7778.
TEST(ImageDecoderTest, SampleStepKeepsBitmapsBounded) {
  EXPECT_EQ(pdview::ImageDecoder::SampleStep(100, 100), 1);
  EXPECT_EQ(pdview::ImageDecoder::SampleStep(8192, 8192), 1);
  EXPECT_EQ(pdview::ImageDecoder::SampleStep(8193, 8192), 2);
  EXPECT_EQ(pdview::ImageDecoder::SampleStep(30000, 30000), 4);
  EXPECT_EQ(pdview::ImageDecoder::SampleStep(70000, 70000), 9);
}

}  // namespace

namespace {

using prt::kFlip;
using prt::kAll;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;

// A page drawing the given image objects (5 is /Im1) over the square 0..100
// (after `before`), and the colour at a page point of the drawing.
struct ImagePage {
  // The page is drawn once during construction, so a test just reads result and At afterwards. doc
  // is declared before canvas and so is built first. The flip has to be set before DrawPage, since
  // it decides where the page lands on the canvas.
  ImagePage(const std::string& content, const std::vector<std::string>& objects, PageRenderContext* context = nullptr)
      : doc(prt::OnePagePdf(content, "<< /XObject << /Im1 5 0 R >> >>", objects)), canvas(200, 200) {
    EXPECT_TRUE(doc.ok());
    canvas.target->SetCTM(&kFlip);
    result = prt::DrawPage(doc, canvas.target.get(), kAll, {nullptr, nullptr, nullptr}, context);
  }
  // Page y grows upwards and canvas rows downwards, on a canvas 200 high: page point (25, 50) is
  // pixel (25, 149), the pixel the later tests read directly.
  uint32_t At(int x, int y) const { return canvas.Pixel(x, 199 - y); }
  prt::TestDoc doc;
  prt::Canvas canvas;
  int32_t result = -1;
};

// A whole image object for the object list; its place there sets its number, the first being 5,
// then 6 and 7 for masks.
std::string Image(const std::string& dict, const std::string& samples) {
  return "<< /Type /XObject /Subtype /Image " + dict + " /Length " + std::to_string(samples.size()) +
         " >>\nstream\n" + samples + "\nendstream";
}

// Two RGB pixels, red then blue. The length is given because the bytes include zeros.
const std::string kRedBlue = std::string("\xff\x00\x00\x00\x00\xff", 6);

TEST(ImageViewTest, ImagesAndMasksOnThePage) {
  const std::string draw = "q 100 0 0 100 0 0 cm /Im1 Do Q";
  const std::string rgb2 = "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8";
  const std::string stencil = "/Width 2 /Height 1 /ImageMask true";
  const std::string gray2 = "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8";
  // The stencil byte 0x40 starts with the bits 0 and 1: by default the left pixel is painted and
  // the right one is not, and decode [1 0] swaps them. As an explicit mask the same bits hide the
  // right half. In the case with both masks 0xc0 would hide both halves, so a black left half
  // proves that the soft mask alone was used.
  const struct {
    const char* name;
    std::string content;
    std::vector<std::string> objects;
    // Each of the two image columns covers 50 units of the square, so these points are the middles
    // of the left and right pixel.
    uint32_t left, right;  // at (25, 50) and (75, 50)
  } cases[] = {
      {"rgb image, first row at the top of the unit square", draw, {Image(rgb2, kRedBlue)}, kRed, 0xFF0000FFu},
      {"stencil paints its 0 bits in the fill colour", "0 1 0 rg " + draw, {Image(stencil, "\x40")}, kGreen, kWhite},
      {"stencil with decode [1 0] paints its 1 bits", "0 1 0 rg " + draw,
       {Image(stencil + " /Decode [1 0]", "\x40")}, kWhite, kGreen},
      {"explicit mask hides where its bits are 1", draw,
       {Image(rgb2 + " /Mask 6 0 R", std::string(6, '\0')), Image(stencil, "\x40")}, 0xFF000000u, kWhite},
      {"soft mask's grey is the coverage", draw,
       {Image(rgb2 + " /SMask 6 0 R", std::string(6, '\0')), Image(gray2, std::string("\xff\x00", 2))}, 0xFF000000u,
       kWhite},
      {"a soft mask wins over an explicit mask", draw,
       {Image(rgb2 + " /SMask 6 0 R /Mask 7 0 R", std::string(6, '\0')), Image(gray2, std::string("\xff\x00", 2)),
        Image(stencil, "\xc0")},
       0xFF000000u, kWhite},
      {"de-matted image carries its own alpha", draw,
       {Image(rgb2 + " /SMask 6 0 R", std::string(6, '\0')),
        Image(gray2 + " /Matte [0 0 0]", std::string("\xff\x00", 2))},
       0xFF000000u, kWhite},
      {"inline image", "q 100 0 0 100 0 0 cm BI /W 2 /H 1 /CS /RGB /BPC 8 ID " + kRedBlue + " EI Q", {}, kRed,
       0xFF0000FFu},
      {"inline stencil in the fill colour", "0 1 0 rg q 100 0 0 100 0 0 cm BI /W 2 /H 1 /IM true ID \x40 EI Q", {},
       kGreen, kWhite},
      {"an image of zero width draws nothing", draw,
       {Image("/Width 0 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", std::string(1, '\0'))}, kWhite,
       kWhite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> objects = c.objects;
    // The inline cases bring no objects, yet the page's resources name object 5. This stencil
    // fills the place and is never drawn.
    if (objects.empty()) objects.push_back(Image("/Width 1 /Height 1 /ImageMask true", "\xff"));
    const ImagePage page(c.content, objects);
    // Holds for the image of zero width as well: an image that cannot be decoded is passed over
    // and does not fail the page.
    EXPECT_EQ(page.result, 0);
    EXPECT_EQ(page.At(25, 50), c.left);
    EXPECT_EQ(page.At(75, 50), c.right);
    EXPECT_EQ(page.At(50, 150), kWhite) << "outside the unit square";
  }
}

// The id of the page's one image, which the context's cache files it under.
uint64_t ImageId(const prt::TestDoc& doc) {
  // The image has to be the first element of the page content, as in the pages below.
  const pdview::ContentW content = doc.Content();
  _PDEElementRec* element = nullptr;
  ZUVI_TRY_READ(PDEContentGetElement, content.get(), 0, &element);
  const pdview::ElementW held(element, true);
  _PDEXObjectRec* xobject = nullptr;
  ZUVI_TRY_READ(PDEXObjectElementGetXObject, element, &xobject);
  const pdview::XObjectW image(xobject, true);
  int32_t uid[2] = {0, 0};
  ZUVI_TRY_READ(PDEImageXObjectGetUID, xobject, uid);
  // The two signed halves form one 64-bit key, uid[0] low and uid[1] high. Each goes through
  // uint32_t first: a negative uid[0] widened directly would be sign-extended and fill the upper
  // half with ones.
  return uint64_t(uint32_t(uid[0])) | (uint64_t(uint32_t(uid[1])) << 32);
}

// Looks into the cache without drawing; an empty result means that nothing is kept for the image,
// be it never decoded, purged or evicted.
Ptr<GBitmap> CachedBitmap(PageRenderContext* context, const prt::TestDoc& doc) {
  return ::PageRenderContext_GetImagesCache(context)->GetBitmap(ImageId(doc));
}

TEST(ImageViewTest, OneContextDecodesAnImageOnce) {
  const auto service = prt::PageService();
  PageRenderContext* context = nullptr;
  ASSERT_EQ(service->CreateRenderContext(&context), 0);
  const auto held = Ptr<PageRenderContext>::Attach(context);
  const std::string content = "q 100 0 0 100 0 0 cm /Im1 Do Q";
  const std::vector<std::string> objects = {
      Image("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", kRedBlue)};
  prt::TestDoc doc(prt::OnePagePdf(content, "<< /XObject << /Im1 5 0 R >> >>", objects));
  ASSERT_TRUE(doc.ok());
  prt::Canvas canvas(200, 200);
  canvas.target->SetCTM(&kFlip);
  ASSERT_EQ(prt::DrawPage(doc, canvas.target.get(), kAll, {nullptr, nullptr, nullptr}, context), 0);
  // Holding this reference keeps the first bitmap alive after the purge. Its address therefore
  // cannot be given to a new bitmap, which is what makes comparing pointers below a proof of a
  // fresh decoding.
  const Ptr<GBitmap> first = CachedBitmap(context, doc);
  ASSERT_TRUE(first) << "the decoded bitmap is kept";
  ASSERT_EQ(prt::DrawPage(doc, canvas.target.get(), kAll, {nullptr, nullptr, nullptr}, context), 0);
  // A second decoding would have stored a bitmap of its own.
  EXPECT_EQ(CachedBitmap(context, doc).get(), first.get());
  EXPECT_EQ(canvas.Pixel(25, 149), kRed);
  ASSERT_EQ(context->PurgeCaches(), 0);
  EXPECT_FALSE(CachedBitmap(context, doc));
  ASSERT_EQ(prt::DrawPage(doc, canvas.target.get(), kAll, {nullptr, nullptr, nullptr}, context), 0);
  const Ptr<GBitmap> again = CachedBitmap(context, doc);
  ASSERT_TRUE(again);
  EXPECT_NE(again.get(), first.get()) << "decoded afresh after the purge";

  // The shared bitmap cache evicts the unlocked bitmap under a small quota;
  // the next draw decodes it again and keeps the new bitmap.
  Ptr<GBitmapCache> shared;
  shared = SP::GetService("BitmapCache");
  ASSERT_TRUE(shared);
  unsigned long quota = 0;
  // The quota belongs to a cache shared beyond this context, so it is saved and put back. The
  // check in between is an EXPECT so that a failure there does not skip the restoring.
  shared->GetMemoryQuota(&quota);
  shared->SetMemoryQuota(1);
  EXPECT_FALSE(CachedBitmap(context, doc)) << "evicted";
  shared->SetMemoryQuota(quota);
  // A new canvas is needed: the old one is already red at the tested pixel and would pass even if
  // this draw painted nothing.
  prt::Canvas after(200, 200);
  after.target->SetCTM(&kFlip);
  ASSERT_EQ(prt::DrawPage(doc, after.target.get(), kAll, {nullptr, nullptr, nullptr}, context), 0);
  const Ptr<GBitmap> third = CachedBitmap(context, doc);
  ASSERT_TRUE(third);
  EXPECT_NE(third.get(), again.get());
  EXPECT_EQ(after.Pixel(25, 149), kRed);
}

TEST(ImageViewTest, HiddenImagesAreNeitherDecodedNorCached) {
  // Object 6 is a group that the default configuration turns off.
  prt::TestDoc doc(prt::OnePagePdf(
      "q 100 0 0 100 0 0 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>",
      {Image("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /OC 6 0 R", kRedBlue),
       "<< /Type /OCG /Name (Off) >>"},
      "0 0 200 200", "/OCProperties << /OCGs [6 0 R] /D << /OFF [6 0 R] >> >>"));
  ASSERT_TRUE(doc.ok());
  _PDOCConfigRec* rawConfig = nullptr;
  ASSERT_EQ(ZUVI_TRY_DOC(PDDocGetOCConfig, doc.doc(), &rawConfig), 0);
  const pdview::OCConfigW config(rawConfig, true);
  ASSERT_TRUE(config);
  // The run without a configuration is the control: the same image is drawn and cached there, so
  // the white pixel and empty cache of the first run come from the hidden group alone.
  for (bool withConfig : {true, false}) {
    SCOPED_TRACE(withConfig);
    // A fresh context for each run lets KeyCount start from zero.
    PageRenderContext* context = nullptr;
    ASSERT_EQ(prt::PageService()->CreateRenderContext(&context), 0);
    const auto held = Ptr<PageRenderContext>::Attach(context);
    prt::Canvas canvas(200, 200);
    canvas.target->SetCTM(&kFlip);
    const pdview::ContentW content = doc.Content();
    // Calls DrawContent itself because the parameters have to carry the configuration.
    const PageRenderParams params{canvas.target.get(), kAll, withConfig ? config.get() : nullptr, context, {}};
    ASSERT_EQ(prt::PageService()->DrawContent(content.get(), &params), 0);
    EXPECT_EQ(canvas.Pixel(25, 149), withConfig ? kWhite : kRed);
    EXPECT_EQ(::PageRenderContext_GetImagesCache(context)->KeyCount(), withConfig ? 0u : 1u);
  }
}


TEST(ImageViewTest, CancelWhileDecodingKeepsTheBitmapUndrawn) {
  const auto service = prt::PageService();
  PageRenderContext* context = nullptr;
  ASSERT_EQ(service->CreateRenderContext(&context), 0);
  const auto held = Ptr<PageRenderContext>::Attach(context);
  prt::TestDoc doc(prt::OnePagePdf("q 100 0 0 100 0 0 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>",
                                   {Image("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", kRedBlue)}));
  ASSERT_TRUE(doc.ok());
  // The job is stopped as soon as the decoded bitmap exists, i.e. by the
  // first question asked after the decoding.
  struct Probe {
    std::shared_ptr<pdview::ImagesCache> cache;
    uint64_t id;
    int asked = 0;
  } probe{::PageRenderContext_GetImagesCache(context), ImageId(doc)};
  // The callback captures nothing, so it can be a plain function pointer, and gets the probe
  // through the data argument. Returning true stops the job: the answer is false while the cache
  // has no bitmap for this image and true once it has.
  const PageRenderMonitor monitor{[](void* data) {
                                    auto* p = static_cast<Probe*>(data);
                                    ++p->asked;
                                    return bool(p->cache->GetBitmap(p->id));
                                  },
                                  nullptr, &probe};
  prt::Canvas canvas(200, 200);
  canvas.target->SetCTM(&kFlip);
  // A stopped job still returns 0, so the result alone does not tell a cancelled draw from a
  // finished one.
  ASSERT_EQ(prt::DrawPage(doc, canvas.target.get(), kAll, monitor, context), 0);
  // One question asked before the bitmap exists and one after it make two.
  EXPECT_GE(probe.asked, 2);
  EXPECT_TRUE(CachedBitmap(context, doc)) << "the decoded bitmap stays cached";
  EXPECT_EQ(canvas.Pixel(25, 149), kWhite) << "and is not drawn";
}

}  // namespace

