/*
 * Checks sample packing, decoding and resampling of in-memory images against values worked out by
 * hand, with no PDF file involved. Most tests build a small image from literal bytes through one
 * helper, run a single operation on it and compare the resulting bytes, so row padding, channel
 * order and rounding all count. The default colour profiles are process-wide state: a global
 * environment sets them before the first test, and the CMYK test at the end swaps its own and puts
 * the old one back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "resources/Image.h"
#include "resources/tests/images/DefaultProfiles.h"
#include "util/Geometry.h"

namespace Core {
namespace {

// Registered during static initialisation, so the profiles are in place before the first test body
// runs. googletest takes ownership of the environment and deletes it, so nothing here may.
const auto* const kProfiles = ::testing::AddGlobalTestEnvironment(new testing::ImageTestProfiles);

// Each call makes a new object, so the colour space comparison in the resample test holds only
// when the result shares its source's space, not merely an equal one.
std::shared_ptr<ColorSpace> Gray() { return std::make_shared<ColorSpaceDeviceGray>(); }
std::shared_ptr<ColorSpace> Rgb() { return std::make_shared<ColorSpaceDeviceRgb>(); }

// The samples arrive by value and the vector is gone once this returns, yet the tests read the
// pixels later, so the image must hold its own copy of them.
std::shared_ptr<Image> MakeImage(int w, int h, int bits, std::shared_ptr<ColorSpace> cs, std::vector<uint8_t> data,
                                 std::vector<Range> decode = {}) {
  // An empty vector's data() need not be null, so the null pointer is passed explicitly; it stands
  // for an image whose samples are not there yet.
  return std::make_shared<Image>(w, h, bits, std::move(cs), std::move(decode), RenderingIntent_Perceptual, false,
                                 false, data.empty() ? nullptr : data.data(), true);
}

TEST(BitPacker, PacksMostSignificantBitFirst) {
  uint8_t row[4] = {};
  // Sample 9 at one bit is in byte 9 / 8 = 1, at bit 7 - 9 % 8 = 6, which has the value 64.
  BitPacker(1).Pack(row, 9, 1);
  EXPECT_EQ(row[1], 64);
  BitPacker(1).Pack(row, 9, 0);
  EXPECT_EQ(row[1], 0);
  const uint8_t nibbles[] = {0x5A};
  EXPECT_EQ(BitPacker(4).Unpack(nibbles, 0), 5u);
  EXPECT_EQ(BitPacker(4).Unpack(nibbles, 1), 10u);
  // Pack masks the value to the depth and leaves the neighbours alone.
  uint8_t two[1] = {0xFF};
  // Sample 1 at two bits occupies bits 5 and 4. The value 4 is binary 100, whose low two bits are
  // 00, so 0xFF loses only 0x30 and becomes 0xCF.
  BitPacker(2).Pack(two, 1, 4);
  EXPECT_EQ(two[0], 0xCF);
  uint8_t words[4] = {};
  BitPacker(16).Pack(words, 1, 0x1234);
  EXPECT_EQ(words[2], 0x12);  // high byte first, as in the stream
  EXPECT_EQ(words[3], 0x34);
  EXPECT_EQ(BitPacker(16).Unpack(words, 1), 0x1234u);
  // No routines for other depths.
  uint8_t any[2] = {0xFF, 0xFF};
  // An unsupported depth is no error: Pack leaves the buffer as it was and Unpack gives 0, so
  // callers get no signal that nothing happened.
  BitPacker(3).Pack(any, 0, 0);
  EXPECT_EQ(any[0], 0xFF);
  EXPECT_EQ(BitPacker(3).Unpack(any, 0), 0u);
}

TEST(Image, RowLengthAndConsecutiveIdentities) {
  auto a = MakeImage(3, 2, 1, Rgb(), {});
  auto b = MakeImage(3, 2, 1, Rgb(), {});
  // 3 pixels of 3 one-bit components are 9 bits, rounded up to 2 whole bytes.
  EXPECT_EQ(a->RowLength(), 2u);
  // Holds only while no other image is created between a and b, since the identities count up
  // across images.
  EXPECT_EQ(b->GetID(), a->GetID() + 1);
  // The order matters: GetData stays null for an image made without samples, and asking for
  // writable data is what brings the buffer into being.
  EXPECT_EQ(a->GetData(), nullptr);
  EXPECT_NE(a->GetWritableData(), nullptr);
}

TEST(Image, ComponentCoding) {
  EXPECT_FLOAT_EQ(DecodeComponent(255, 8, 0, 1), 1.0f);
  // 0.999 x 255 is 254.7, and encoding truncates rather than rounds, giving 254.
  EXPECT_EQ(EncodeComponent(0.999f, 8, 0, 1), 254u);
  // Far out of range: saturated before Pack masks it, no undefined conversion.
  EXPECT_EQ(EncodeComponent(1e30f, 8, 0, 1), uint32_t(INT32_MAX));
  // With min equal to max, the scaling would divide by zero; the result is defined as 0 instead.
  EXPECT_EQ(EncodeComponent(0.5f, 8, 1, 1), 0u);  // empty range
}

// Every depth, without and with a Decode array: GetPixel, SetPixel and the
// scan lines agree with the samples packed by hand.
TEST(Image, SamplesUnpackAtEveryDepth) {
  for (int bits : {1, 2, 4, 8, 16}) {
    const uint32_t maxv = (1u << bits) - 1;
    // Five samples end inside a byte at 1, 2 and 4 bits (5, 10 and 20 bits), so a mistake in the
    // row padding would shift the second row.
    const int w = 5, h = 2;
    const uint32_t samples[h][w] = {{0, maxv, maxv / 2, 1, maxv - 1}, {maxv, 0, 1, maxv / 3, 0}};
    for (bool withDecode : {false, true}) {
      // The range runs downwards and below zero, so both a swapped min and max and a clamp to 0..1
      // would show. At 8 bits sample 0 decodes to 1, and 255 to -1.
      const std::vector<Range> decode = withDecode ? std::vector<Range>{{1.0f, -1.0f}} : std::vector<Range>{};
      auto image = MakeImage(w, h, bits, Gray(), {}, decode);
      uint8_t* data = image->GetWritableData();
      std::memset(data, 0, image->DataSize());
      BitPacker packer(bits);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) packer.Pack(data + image->RowLength() * y, x, samples[y][x]);
      const float lo = withDecode ? 1.0f : 0.0f, hi = withDecode ? -1.0f : 1.0f;
      for (int y = 0; y < h; ++y) {
        std::vector<float> line(w);
        _GetScanLine(*image, y, line.data());
        for (int x = 0; x < w; ++x) {
          const float expected = lo + (hi - lo) * float(samples[y][x]) / float(maxv);
          EXPECT_NEAR(image->GetPixel(x, y)[0], expected, 1e-6) << bits << " bits at " << x << "," << y;
          EXPECT_NEAR(line[x], expected, 1e-6);
        }
        // Writing the decoded values back gives the same samples.
        for (int x = 0; x < w; ++x) line[x] += (hi - lo) * 0.25f / float(maxv);  // truncation absorbs it
        // Encoding truncates, so a decoded value that is a hair low would come back one sample too
        // small. The added quarter step moves sample s to s + 0.25, towards hi whichever way the
        // range runs, and truncation returns s, even for the highest sample.
        _SetScanLine(*image, y, line.data());
        for (int x = 0; x < w; ++x)
          EXPECT_EQ(packer.Unpack(data + image->RowLength() * y, x), samples[y][x]) << bits << " bits, x " << x;
        // Comes after the comparison because it overwrites sample 1 of the row. The range's first
        // value always encodes to 0, also when it is the larger one.
        image->SetPixel(1, y, {lo});
        EXPECT_EQ(packer.Unpack(data + image->RowLength() * y, 1), 0u);
      }
    }
  }
}

TEST(Image, DecodeArrays) {
  // The highest index 3 means four entries of three bytes each, hence 12.
  auto indexed = std::make_shared<ColorSpaceIndexed>(Rgb(), 3, std::vector<unsigned char>(12, 0));
  auto image = MakeImage(1, 1, 8, indexed, {0});
  // An index must reach the table unscaled, so the default range for an indexed image is 0 to 2^8
  // - 1 = 255, where the device spaces use 0 to 1.
  const std::vector<Range> d = GetDecodeArray(*image);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].min, 0.0f);
  EXPECT_EQ(d[0].max, 255.0f);
  EXPECT_EQ(GetDecodeArray(*MakeImage(1, 1, 8, Rgb(), {0, 0, 0})).size(), 3u);
  // The shortcut needs both 8-bit samples and the default range; the next two checks break one
  // condition each.
  EXPECT_TRUE(CanOptimizeDecode(*MakeImage(1, 1, 8, Rgb(), {0, 0, 0})));
  EXPECT_FALSE(CanOptimizeDecode(*MakeImage(1, 1, 8, Gray(), {0}, {{1, 0}})));
  EXPECT_FALSE(CanOptimizeDecode(*MakeImage(1, 1, 4, Gray(), {0})));
}

TEST(ImageCoder, DecodeFormats) {
  auto image = MakeImage(1, 1, 8, Rgb(), {10, 20, 30});
  uint8_t out[4];
  // The first flag adds an alpha byte and the second reverses the colours to blue first. Together
  // they give B G R A, while alpha alone comes first, as A R G B.
  ImageCoder::Decode(image.get(), out, 4, true, true);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{30, 20, 10, 255}));
  ImageCoder::Decode(image.get(), out, 4, true, false);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{255, 10, 20, 30}));
  ImageCoder::Decode(image.get(), out, 4, false, true);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{30, 20, 10}));
  // Slow path: 4-bit gray with an inverting Decode array; rows at the stride.
  auto gray = MakeImage(2, 2, 4, Gray(), {0x0F, 0xF0}, {{1, 0}});
  uint8_t rows[2 * 8] = {};
  // Each row fills 6 of its 8 bytes, so the second starts at byte 8. Its samples 0 and 15 in the
  // first row decode to 1 and 0, that is white then black.
  ImageCoder::Decode(gray.get(), rows, 8, false, false);
  EXPECT_EQ(std::vector<uint8_t>(rows, rows + 6), (std::vector<uint8_t>{255, 255, 255, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(rows + 8, rows + 14), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
  // 16-bit RGB samples, high byte first.
  auto wide = MakeImage(1, 1, 16, Rgb(), {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00});
  ImageCoder::Decode(wide.get(), out, 3, false, false);
  // Packing truncates: 0x8000 is 127.5 levels.
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{255, 127, 0}));
  // No colour space or no image: nothing written.
  uint8_t untouched[3] = {7, 7, 7};
  auto none = MakeImage(1, 1, 8, nullptr, {1});
  ImageCoder::Decode(none.get(), untouched, 3, false, false);
  ImageCoder::Decode(nullptr, untouched, 3, false, false);
  EXPECT_EQ(untouched[0], 7);
}

TEST(ImageCoder, ColorKeyMaskGrayAndIndexed) {
  auto gray = MakeImage(2, 1, 8, Gray(), {5, 11});
  uint8_t argb[8];
  // The key 0 to 10 covers sample 5 but not 11, so the first pixel is transparent and the second
  // opaque. Alpha is the leading byte here, at offsets 0 and 4.
  ImageCoder::DecodeWithColorKey(gray.get(), argb, 8, false, false, {0, 10});
  EXPECT_EQ(argb[0], 0);
  EXPECT_EQ(argb[4], 255);
  // Now alpha is the last byte. The masked pixel keeps its colour 5 next to alpha 0; it is neither
  // cleared nor premultiplied.
  ImageCoder::DecodeWithColorKey(gray.get(), argb, 8, true, true, {0, 10});
  EXPECT_EQ(std::vector<uint8_t>(argb, argb + 8), (std::vector<uint8_t>{5, 5, 5, 0, 11, 11, 11, 255}));

  // Ten pixels take two bytes. The inverting range flips whole bytes, the six padding bits
  // included: 0x40 becomes 0xBF.
  auto mask = MakeImage(10, 1, 1, Gray(), {0xA5, 0x40}, {{1, 0}});
  uint8_t bits[2];
  ImageCoder::DecodeMask(mask.get(), bits, 2);
  EXPECT_EQ(bits[0], 0x5A);
  EXPECT_EQ(bits[1], 0xBF);
  auto plain = MakeImage(10, 1, 1, Gray(), {0xA5, 0x40});
  ImageCoder::DecodeMask(plain.get(), bits, 2);
  EXPECT_EQ(bits[0], 0xA5);
  uint8_t short1[1] = {9};
  // A row needs 2 bytes and the stride offers 1, so nothing is written at all, not even a partial
  // row; the 9 must survive.
  ImageCoder::DecodeMask(plain.get(), short1, 1);  // stride shorter than a row
  EXPECT_EQ(short1[0], 9);

  auto gray2 = MakeImage(4, 1, 2, Gray(), {0x1B});
  uint8_t g[4];
  // 0x1B is 00 01 10 11, the samples 0 to 3, and each step is 255 / 3 = 85.
  ImageCoder::DecodeGray(gray2.get(), g, 4);
  EXPECT_EQ(std::vector<uint8_t>(g, g + 4), (std::vector<uint8_t>{0, 85, 170, 255}));

  auto indexed = std::make_shared<ColorSpaceIndexed>(
      Rgb(), 3, std::vector<unsigned char>{0, 0, 0, 255, 0, 0, 0, 255, 0, 10, 20, 30});
  // Four-bit indices 1, 7 and 2, followed by a padding nibble. The 7 lies beyond the table.
  auto pic = MakeImage(3, 1, 4, indexed, {0x17, 0x20});
  uint8_t idx[3];
  uint32_t palette[4];
  ImageCoder::DecodeIndexed(pic.get(), idx, 3, palette);
  EXPECT_EQ(std::vector<uint8_t>(idx, idx + 3), (std::vector<uint8_t>{1, 3, 2}));  // 7 is limited to 3
  // Read as bytes because the order in memory is what counts: blue, green, red, alpha. Entry 1 is
  // red, so its bytes are 0, 0, 255, 255.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(palette);
  EXPECT_EQ(std::vector<uint8_t>(p + 4, p + 8), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(std::vector<uint8_t>(p + 12, p + 16), (std::vector<uint8_t>{30, 20, 10, 255}));
  // Through the RGB path the index looks up the table.
  uint8_t rgb[9];
  ImageCoder::Decode(pic.get(), rgb, 9, false, false);
  EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 9), (std::vector<uint8_t>{255, 0, 0, 10, 20, 30, 0, 255, 0}));
}

TEST(ImageToolkit, Crop) {
  // 1-bit, 16 wide: from column 9 on.
  auto bits = MakeImage(16, 2, 1, Gray(), {0x00, 0x7F, 0xFF, 0x00});
  bits->SetResolution(72, 72);
  // The rectangle is in fractions of the image: left, top, right, bottom. Columns 9 to 15 of the
  // first row are all ones and move to the top of a byte, with a zero padding bit: 0xFE.
  auto crop = ImageToolkit::CreateImageCrop(*bits, Math::Rectangle(9.0f / 16, 0, 1, 1));
  ASSERT_EQ(crop->GetWidth(), 7);
  ASSERT_EQ(crop->GetHeight(), 2);
  EXPECT_EQ(crop->GetResolutionX(), 72);
  EXPECT_EQ(crop->GetData()[0], 0xFE);
  EXPECT_EQ(crop->GetData()[1], 0x00);
  // 8-bit RGB: the second row, middle column.
  std::vector<uint8_t> px;
  for (int i = 0; i < 27; ++i) px.push_back(uint8_t(i));
  auto rgb = MakeImage(3, 3, 8, Rgb(), px);
  auto mid = ImageToolkit::CreateImageCrop(*rgb, Math::Rectangle(1.0f / 3, 1.0f / 3, 2.0f / 3, 2.0f / 3));
  ASSERT_EQ(mid->GetWidth(), 1);
  ASSERT_EQ(mid->GetHeight(), 1);
  EXPECT_EQ(std::vector<uint8_t>(mid->GetData(), mid->GetData() + 3), (std::vector<uint8_t>{12, 13, 14}));
  // A rectangle reaching outside reads only inside the image.
  auto outside = ImageToolkit::CreateImageCrop(*rgb, Math::Rectangle(0.5f, 0.5f, 5.0f, 5.0f));
  EXPECT_EQ(outside->GetWidth(), 2);
  EXPECT_EQ(outside->GetHeight(), 2);
  EXPECT_EQ(outside->GetData()[0], 12);
  // Edges that fall on whole pixels keep every pixel between them, however
  // the fractions round: rows 80 to 280 of 300 are 200 rows.
  auto tall = MakeImage(4, 300, 8, Gray(), std::vector<uint8_t>(1200, 7));
  auto band = ImageToolkit::CreateImageCrop(*tall, Math::Rectangle(0.25f, 80.0f / 300, 0.75f, 280.0f / 300));
  EXPECT_EQ(band->GetWidth(), 2);
  EXPECT_EQ(band->GetHeight(), 200);
}

TEST(ImageToolkit, Downsample) {
  std::vector<uint8_t> px(5 * 3);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 10);
  auto odd = MakeImage(5, 3, 8, Gray(), px);
  // The fifth column and third row have no partner and are dropped.
  auto half = _Box2x2Downsample(*odd);
  ASSERT_EQ(half->GetWidth(), 2);
  ASSERT_EQ(half->GetHeight(), 1);
  // (0 + 10 + 50 + 60) / 4 = 30, (20 + 30 + 70 + 80) / 4 = 50; truncated.
  EXPECT_NEAR(half->GetData()[0], 30, 1);
  EXPECT_NEAR(half->GetData()[1], 50, 1);

  auto big = MakeImage(8, 8, 8, Gray(), std::vector<uint8_t>(64, 100));
  big->SetResolution(300, 300);
  // One halving reaches 150; a second would give 75, below the target of 100, so it stops there.
  auto once = ImageToolkit::CreateImageDownsample(big, 100, 100);
  EXPECT_EQ(once->GetWidth(), 4);
  EXPECT_EQ(once->GetResolutionX(), 150);
  // Half of 300 is already below 200, so the very same image comes back, not a copy.
  auto same = ImageToolkit::CreateImageDownsample(big, 200, 200);
  EXPECT_EQ(same, big);
  // One column cannot be halved, so the image is returned unchanged however far it lies above the
  // target.
  auto thin = MakeImage(1, 8, 8, Gray(), std::vector<uint8_t>(8, 1));
  thin->SetResolution(1200, 1200);
  EXPECT_EQ(ImageToolkit::CreateImageDownsample(thin, 10, 10), thin);
}

// Each new sample is the covered samples' mean, rounded to the nearest:
// uneven coverage, every depth's packing, a stencil mask.
TEST(ImageToolkit, ResampleAveragesWhatEachSampleCovers) {
  // A stencil has no colour space, so resampling must manage without one. Its pairs 1 1 and 0 0
  // average to 1 and 0, packed as 0x80.
  auto stencil = std::make_shared<Image>(4, 1, 1, nullptr, std::vector<Range>{}, RenderingIntent_Perceptual, false,
                                         true, nullptr, false);
  stencil->GetWritableData()[0] = 0xC0;  // 1 1 0 0
  const struct {
    const char* what;
    std::shared_ptr<Image> image;
    int width, height;
    std::vector<uint8_t> bytes;
  } cases[] = {
      // Thirds: (0 x 2 + 90) / 3 = 30, (90 + 180 x 2) / 3 = 150; 255 stays 255.
      {"rgb, 3 to 2", MakeImage(3, 1, 8, Rgb(), {0, 255, 30, 90, 255, 60, 180, 255, 90}), 2, 1,
       {30, 255, 40, 150, 255, 80}},
      // (0 + 65535 + 32768) / 3 = 32767.67, rounded up to 0x8000.
      {"16 bits", MakeImage(3, 1, 16, Gray(), {0x00, 0x00, 0xFF, 0xFF, 0x80, 0x00}), 1, 1, {0x80, 0x00}},
      // Rows 3 3 0 0 and 3 1 0 2: (3 + 3 + 3 + 1) / 4 = 2.5 and 2 / 4 = 0.5 round up to 3 and 1.
      {"2 bits, both directions", MakeImage(4, 2, 2, Gray(), {0xF0, 0xD2}), 2, 1, {0xD0}},
      {"stencil mask", stencil, 2, 1, {0x80}},
      // Never larger than the image, never empty.
      {"clamped", MakeImage(2, 1, 8, Gray(), {10, 20}), 5, 0, {10, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto out = ImageToolkit::CreateImageResample(*c.image, c.width, c.height);
    ASSERT_TRUE(out && out->GetData());
    EXPECT_EQ(out->GetBitsPerComponent(), c.image->GetBitsPerComponent());
    EXPECT_EQ(out->IsImageMask(), c.image->IsImageMask());
    EXPECT_EQ(out->GetImageColorSpace(), c.image->GetImageColorSpace());
    // The whole buffer is compared, so unused bits at the end of a row must be zero too.
    EXPECT_EQ(std::vector<uint8_t>(out->GetData(), out->GetData() + out->DataSize()), c.bytes);
  }
  // A flat picture stays flat however uneven the ratio.
  auto flat = MakeImage(900, 7, 8, Rgb(), std::vector<uint8_t>(900 * 7 * 3, 200));
  // 900 / 287 and 7 / 3 are not whole, so the weights differ between samples. Any set that did not
  // add up to the full area would turn some 200 into another value.
  auto small = ImageToolkit::CreateImageResample(*flat, 287, 3);
  ASSERT_EQ(small->DataSize(), 287u * 3 * 3);
  EXPECT_EQ(std::vector<uint8_t>(small->GetData(), small->GetData() + small->DataSize()),
            std::vector<uint8_t>(287 * 3 * 3, 200));
}

// Down to the target in each direction: halvings first, the rest in one
// resample; nothing below it, nothing unmeasured, nothing without a target.
TEST(ImageToolkit, AtResolutionReachesTheTarget) {
  const struct {
    int width, height;
    float resX, resY, target;
    int outWidth, outHeight;
    float outResX, outResY;
  } cases[] = {
      {900, 900, 300, 300, 96, 288, 288, 96, 96},  // 450 at 150, then 288
      {300, 300, 300, 300, 96, 96, 96, 96, 96},    // 150 at 150, then 96
      {150, 150, 100, 100, 96, 144, 144, 96, 96},  // less than twice the target
      {900, 300, 300, 100, 96, 288, 288, 96, 96},  // each direction on its own
      {100, 100, 80, 80, 96, 100, 100, 80, 80},    // already below
      {100, 100, 0, 0, 96, 100, 100, 0, 0},        // never measured
      {100, 100, 300, 300, 0, 100, 100, 300, 300}, // no target: not halved to one sample
      {3, 3, 9600, 9600, 96, 1, 1, 4800, 4800},    // at least one sample
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " + std::to_string(c.resX));
    auto image = MakeImage(c.width, c.height, 8, Gray(), std::vector<uint8_t>(size_t(c.width * c.height), 77));
    image->SetResolution(c.resX, c.resY);
    auto out = ImageToolkit::CreateImageAtResolution(image, c.target, c.target);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetWidth(), c.outWidth);
    EXPECT_EQ(out->GetHeight(), c.outHeight);
    EXPECT_FLOAT_EQ(out->GetResolutionX(), c.outResX);
    EXPECT_FLOAT_EQ(out->GetResolutionY(), c.outResY);
    // When the size does not change, the caller gets its own image back rather than a copy.
    if (c.outWidth == c.width && c.outHeight == c.height) {
      EXPECT_EQ(out, image);
    }
    // The last sample is the one that would suffer if the final row or column read too little of
    // its source.
    EXPECT_EQ(out->GetData()[out->DataSize() - 1], 77);
  }
  EXPECT_FALSE(ImageToolkit::CreateImageAtResolution(nullptr, 96, 96));
}

TEST(ColorSpace, CmykConvertsThroughItsProfileOrTheComplement) {
  ColorSpaceDeviceCmyk cmyk;
  const uint8_t packed[8] = {0, 0, 0, 0, 0, 0, 0, 255};
  uint8_t rgb[6];
  // The default profile is shared by the whole process, so it is kept here and restored at the
  // end. The checks in between are EXPECTs, which carry on after a failure; an ASSERT would return
  // early and skip the restore.
  auto saved = ColorSpaceDeviceCmyk::DefaultCmykProfile();
  ColorSpaceDeviceCmyk::SetDefaultCmykProfile(nullptr);
  // Without a profile the conversion is the plain complement: no ink gives 255 in each channel,
  // and full black (K = 255) gives 0.
  cmyk.TransformBufferToRgb(packed, 2, RenderingIntent_Perceptual, rgb);
  EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 6), (std::vector<uint8_t>{255, 255, 255, 0, 0, 0}));
  ColorSpaceDeviceCmyk::SetDefaultCmykProfile(
      std::make_shared<IccProfile>(std::string(ORLO_STAGE_DIR) + "/Resources/Core/Color/USWebCoatedSWOP.icc"));
  // The profile checks run only if the file loaded as a valid profile. They use loose bounds,
  // since the exact levels depend on the profile and the colour engine.
  if (ColorSpaceDeviceCmyk::DefaultCmykProfile()->IsValid()) {
    cmyk.TransformBufferToRgb(packed, 2, RenderingIntent_RelativeColorimetric, rgb);
    EXPECT_GT(rgb[0], 240);  // paper white
    EXPECT_LT(rgb[3], 80);   // rich black is dark, not the complement's pure 0
  }
  ColorSpaceDeviceCmyk::SetDefaultCmykProfile(saved);
}

}  // namespace
}  // namespace Core
