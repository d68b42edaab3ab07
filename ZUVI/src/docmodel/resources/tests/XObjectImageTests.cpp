// Image XObjects: the dictionary's entries, masks and keys, damaged data,
// and writing with and without image optimisation, through a page's
// resources into a saved file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "file-save/PDFFileWriter.h"
#include "filters/bytestreams/ByteStreams.h"
#include "file/SaveContext.h"
#include "io/CoreFile.h"
#include "resources/Image.h"
#include "resources/PageRepository.h"
#include "resources/XObject.h"
#include "resources/tests/ResourceTestSupport.h"
#include "util/TextConversion.h"

namespace Core {
namespace {

using testing::ResourceFile;

// The fixture shared by most tests here; bare numbers such as 10, 17 or 26 further down are object
// numbers in this file.
const std::string kImages = std::string(RESOURCES_TEST_DATA) + "/images.pdf";

// Runs a command and returns what it prints, with the error output merged in so that a failed
// check can show it. If popen fails, the status is left untouched, so callers should preset it to
// a failing value.
std::string RunTool(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose waits for the command and returns its wait status, which still has to be taken apart; a
  // command ended by a signal becomes -1.
  const int s = pclose(p);
  if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

// Goes through the repository's cache, so asking twice for a number can give the same object. The
// result is null when the number does not load as an image.
std::shared_ptr<XObjectImage> LoadImage(Repository& repository, uint32_t number) {
  const PDFObjectReference ref(number, 0);
  return std::dynamic_pointer_cast<XObjectImage>(repository.LoadXObjectResource(&ref, nullptr));
}

// Takes the values in pairs and needs an even number of them. The order in a pair is kept: {1, 0}
// becomes min 1 and max 0, an inverted range.
std::vector<Range> Ranges(std::initializer_list<float> values) {
  std::vector<Range> out;
  for (auto it = values.begin(); it != values.end(); it += 2) out.push_back(Range{*it, *(it + 1)});
  return out;
}

// Compares exactly, without a tolerance. That works because the expected values, such as 0.25 and
// 0.75, have exact binary forms.
bool SameRanges(const std::vector<Range>& a, const std::vector<Range>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].min != b[i].min || a[i].max != b[i].max) return false;
  return true;
}

// What qpdf shows of the fixture's dictionaries, and what the reader settles on.
TEST(XObjectImage, FixtureEntriesMasksAndKeys) {
  testing::BareDocument document(kImages);
  // Declared after the document, and so destroyed before it.
  std::unique_ptr<Repository> repository = document.MakeRepository();
  struct Row {
    uint32_t object;
    int width, height, bits, family;
    std::vector<Range> decode;
    // One pair per colour component, in component order; empty when the image has no usable colour
    // key.
    std::vector<XObjectImage::KeyRange> key;
    bool mask, softMask;
    // The number of the rendering intent; DictionaryReaders below shows which name gives which,
    // for example 1 for /RelativeColorimetric.
    int intent;
    bool interpolate;
  };
  const Row rows[] = {
      {10, 17, 5, 8, kFamilyDeviceGray, {}, {}, false, false, 1, false},
      {11, 13, 7, 8, kFamilyDeviceRGB, Ranges({1, 0, 1, 0, 1, 0}), {}, false, false, 1, false},
      {12, 10, 3, 1, kFamilyDeviceGray, Ranges({1, 0}), {}, false, false, 1, false},
      {14, 3, 2, 16, kFamilyDeviceRGB, {}, {}, false, false, 1, false},
      {15, 6, 4, 8, kFamilyDeviceRGB, {}, {{10, 20}, {30, 40}, {50, 60}}, false, false, 1, false},
      {16, 4, 4, 8, kFamilyDeviceRGB, {}, {}, false, true, 1, false},
      {18, 4, 4, 8, kFamilyDeviceRGB, {}, {}, true, false, 1, false},
      {21, 4, 2, 2, kFamilyIndexed, {}, {}, false, false, 3, true},
      // JPEG 2000 without BitsPerComponent, and with a wrong one: 8 bits.
      {23, 20, 10, 8, kFamilyDeviceGray, {}, {}, false, false, 1, false},
      {24, 12, 9, 8, kFamilyDeviceRGB, {}, {}, false, false, 1, false},
      // A soft mask that is its own image gives none.
      {26, 2, 2, 8, kFamilyDeviceGray, {}, {}, false, false, 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.object);
    auto x = LoadImage(*repository, r.object);
    ASSERT_TRUE(x);
    std::shared_ptr<Image> image = x->GetImage();
    // An image XObject can exist without samples, as the bad objects at the end of this test do,
    // so the image is checked before use.
    ASSERT_TRUE(image);
    // Reading must not mark the image as changed, or a later save would write it anew instead of
    // keeping its object.
    EXPECT_FALSE(x->IsModified());
    EXPECT_EQ(x->GetFamily(), XObject::kImage);
    EXPECT_EQ(image->GetWidth(), r.width);
    EXPECT_EQ(image->GetHeight(), r.height);
    EXPECT_EQ(image->GetBitsPerComponent(), r.bits);
    EXPECT_EQ(image->GetImageColorSpace()->GetFamily(), r.family);
    EXPECT_TRUE(SameRanges(image->GetDecode(), r.decode));
    EXPECT_EQ(x->m_ColorKey, r.key);
    EXPECT_EQ(x->GetMask() != nullptr, r.mask);
    EXPECT_EQ(x->GetSoftMask() != nullptr, r.softMask);
    EXPECT_EQ(int(image->GetIntent()), r.intent);
    EXPECT_EQ(image->GetInterpolate(), r.interpolate);
  }
  auto masked = LoadImage(*repository, 16);
  // The matte belongs to the soft mask and not to the image that uses it.
  EXPECT_EQ(masked->GetSoftMask()->GetMatteComponents(), (std::vector<float>{0.5f, 0.25f, 1.0f}));
  EXPECT_EQ(masked->GetSoftMask(), LoadImage(*repository, 17));  // shared through the cache
  auto stencil = LoadImage(*repository, 18)->GetMask()->GetImage();
  EXPECT_TRUE(stencil->IsImageMask());
  EXPECT_EQ(stencil->GetBitsPerComponent(), 1);
  // Compares pointers: the stencil has to use the shared gray space, not an equal copy.
  EXPECT_EQ(stencil->GetImageColorSpace(), ColorSpaceRepository::defaultGray);
  EXPECT_EQ(stencil->GetData()[0], 0xA5);

  // 16-bit samples as the stream has them; short data padded with zeros.
  auto wide = LoadImage(*repository, 14)->GetImage();
  // Samples of 16 bits have the high byte first: the bytes 0x12 0x34 unpack to 0x1234.
  EXPECT_EQ(wide->GetPacker().Unpack(wide->GetData(), 0), (uint32_t(wide->GetData()[0]) << 8) | wide->GetData()[1]);
  auto shortData = LoadImage(*repository, 25)->GetImage();
  // The buffer has the full size that the dimensions call for, however little the stream delivers.
  // The first 24 bytes must hold something, and the other 40 must be zero.
  ASSERT_EQ(shortData->DataSize(), 64u);
  EXPECT_NE(std::vector<uint8_t>(shortData->GetData(), shortData->GetData() + 24), std::vector<uint8_t>(24, 0));
  EXPECT_EQ(std::vector<uint8_t>(shortData->GetData() + 24, shortData->GetData() + 64), std::vector<uint8_t>(40, 0));

  // Bad depth, negative width, JPEG 2000 that does not decode: no samples.
  for (uint32_t bad : {27u, 28u, 29u}) {
    // The XObject is still made; only its image is null. Code that uses an image XObject has to
    // check GetImage().
    auto x = LoadImage(*repository, bad);
    ASSERT_TRUE(x) << bad;
    EXPECT_FALSE(x->GetImage()) << bad;
  }
}

// Entries read from dictionaries made for the case.
TEST(XObjectImage, DictionaryReaders) {
  ResourceFile f;
  // Adds a new object on each call, so no case meets the cached result of another. The default 16
  // bytes cover the 12 that a 2 x 2 RGB image of 8 bits needs.
  auto load = [&](const std::string& entries, const std::string& data = std::string(16, '\x11')) {
    PDFObjectReference ref = f.AddStream("<< /Type /XObject /Subtype /Image " + entries + " >>", data);
    return LoadImage(f.Repo(), ref.GetNumber());
  };
  // Ends in a space, so that a further entry can be appended directly.
  const std::string rgb = "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 ";
  // An unknown name, and a string in place of a name, fall back to 1, the value of
  // /RelativeColorimetric.
  const struct {
    const char* intent;
    int expected;
  } intents[] = {{"/AbsoluteColorimetric", 3}, {"/Saturation", 2}, {"/Perceptual", 0},
                 {"/RelativeColorimetric", 1}, {"/Foo", 1},        {"(Perceptual)", 1}};
  for (const auto& c : intents)
    EXPECT_EQ(int(load(rgb + "/Intent " + c.intent)->GetImage()->GetIntent()), c.expected) << c.intent;

  // Ranges are read pair by pair. A last value without a partner is dropped, a pair with a
  // non-number is skipped while the following one is kept, and values outside 0 to 1 are not
  // clamped. The number of pairs need not match the three components.
  const struct {
    const char* decode;
    std::vector<Range> expected;
  } decodes[] = {{"[1 0]", Ranges({1, 0})},
                 {"[0 1 0]", Ranges({0, 1})},
                 {"[0 /x 0 1]", Ranges({0, 1})},
                 {"[0.25 0.75 3 1]", Ranges({0.25f, 0.75f, 3, 1})},
                 {"/Foo", {}}};
  for (const auto& c : decodes)
    EXPECT_TRUE(SameRanges(load(rgb + "/Decode " + c.decode)->GetImage()->GetDecode(), c.expected)) << c.decode;

  // Stricter than /Decode: one non-number, or fewer pairs than components, discards the whole key.
  // Numbers are cut to integers of 16 bits, so 10.7 gives 10 and 65536 gives 0.
  const struct {
    const char* mask;
    std::vector<XObjectImage::KeyRange> expected;
  } keys[] = {{"[10 20 30 40 50 60]", {{10, 20}, {30, 40}, {50, 60}}},
              {"[10 20 30 40]", {}},
              // Pairs past the image's components are ignored: some writers give
              // an Indexed image a pair per component of its base.
              {"[10 20 30 40 50 60 70 80]", {{10, 20}, {30, 40}, {50, 60}}},
              {"[10 20 /x 40 50 60]", {}},
              {"[10.7 20 30 40 50 65536]", {{10, 20}, {30, 40}, {50, 0}}},
              {"/None", {}}};
  for (const auto& c : keys) EXPECT_EQ(load(rgb + "/Mask " + c.mask)->m_ColorKey, c.expected) << c.mask;
  // A gray image without colour space takes one pair.
  EXPECT_EQ(load("/Width 2 /Height 2 /BitsPerComponent 8 /Mask [1 2]")->m_ColorKey,
            (std::vector<XObjectImage::KeyRange>{{1, 2}}));
  // The components counted are those of the image, one index per pixel, not the three of the base
  // space; of the three pairs only the first is used.
  EXPECT_EQ(load("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>] "
                 "/Mask [0 0 0 0 0 0]")->m_ColorKey,
            (std::vector<XObjectImage::KeyRange>{{0, 0}}));

  // Without BitsPerComponent and ColorSpace: 1 bit of DeviceGray.
  auto bare = load("/Width 8 /Height 2")->GetImage();
  EXPECT_EQ(bare->GetBitsPerComponent(), 1);
  EXPECT_EQ(bare->GetImageColorSpace(), ColorSpaceRepository::defaultGray);
  // Eight samples of 1 bit fill one byte a row, and there are two rows.
  EXPECT_EQ(bare->DataSize(), 2u);

  // Sizes and depths that give no samples, and a buffer that would overflow
  // or exceed the cap.
  for (const char* bad : {"/Width 0 /Height 2", "/Width 2 /Height -1", "/Width 2 /Height 2 /BitsPerComponent 3",
                          "/Width 2 /Height 2 /BitsPerComponent 32", "/Width 2 /Height 2 /BitsPerComponent 0",
                          "/Width 2147483647 /Height 2147483647 /ColorSpace /DeviceCMYK /BitsPerComponent 16",
                          "/Width 100000 /Height 100000 /ColorSpace /DeviceRGB /BitsPerComponent 8"})
    EXPECT_FALSE(load(bad)->GetImage()) << bad;

  // A mask leading back to its image, directly or through another one.
  PDFObjectReference a = f.Add("null"), b = f.Add("null");
  // Each dictionary has to name the other object, so both numbers are reserved with null objects
  // first and then filled in here.
  auto put = [&](const PDFObjectReference& at, const PDFObjectReference& mask, const char* key) {
    // Four zero bytes are the complete samples of a 2 x 2 gray image at 8 bits, so the result
    // cannot be blamed on missing data.
    auto* s = new PDFObjectStream(std::string(4, '\0'));
    std::unique_ptr<PDFObject> d = f.Parse("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 >>");
    for (const auto& [k, v] : static_cast<PDFObjectDict*>(d.get())->Entries()) s->GetDict()->Put(k, *v);
    s->GetDict()->Put(key, mask);
    f.File().ChangeIndirectObject(at.GetNumber(), s);
  };
  put(a, b, "SMask");
  put(b, a, "Mask");
  // Loading a reaches b through /SMask, and b leads back to a, which is still being loaded. The
  // chain must stop there: a keeps its soft mask, and b ends up without a mask.
  auto first = LoadImage(f.Repo(), a.GetNumber());
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->GetSoftMask());
  EXPECT_FALSE(first->GetSoftMask()->GetMask());
}

TEST(XObjectImage, InterpolationDecodingMatteAndUnload) {
  auto image = std::make_shared<Image>(100, 100, 8, ColorSpaceRepository::defaultGray, std::vector<Range>{},
                                       RenderingIntent(1), false, false, nullptr, false);
  XObjectImage x(image);
  // An XObject built around an image has no object in the file yet, so it counts as modified from
  // the start.
  EXPECT_TRUE(x.IsModified());
  // With the image's own flag off, the matrix decides: a scale of 0.5 asks for interpolation,
  // while 2 and exactly 1 do not.
  EXPECT_TRUE(x.IsNeedInterpolation(Math::Matrix(0.5f, 0, 0, 0.5f, 0, 0)));
  EXPECT_FALSE(x.IsNeedInterpolation(Math::Matrix(2, 0, 0, 2, 0, 0)));
  EXPECT_FALSE(x.IsNeedInterpolation(Math::Matrix(1, 0, 0, 1, 0, 0)));
  auto smooth = std::make_shared<Image>(100, 100, 8, ColorSpaceRepository::defaultGray, std::vector<Range>{},
                                        RenderingIntent(1), true, false, nullptr, false);
  // The image's own interpolation flag is enough, even at the scale of 2 that gave false above.
  EXPECT_TRUE(XObjectImage(smooth).IsNeedInterpolation(Math::Matrix(2, 0, 0, 2, 0, 0)));

  EXPECT_EQ(XObjectImage::DecodeComponent(255, 255, Range{0, 1}), 1.0f);
  EXPECT_EQ(XObjectImage::DecodeComponent(0, 255, Range{1, 0}), 1.0f);
  // A sample is mapped linearly from 0..largest onto the range: 51 / 255 is a fifth, and a fifth
  // of 0..100 is 20. The case above shows that an inverted range maps 0 to its first value.
  EXPECT_EQ(XObjectImage::DecodeComponent(51, 255, Range{0, 100}), 20.0f);

  // The bounds are those of the unit square, whatever the size in pixels, here 100 x 100.
  EXPECT_EQ(x.GetBound().Right(), 1.0f);
  EXPECT_EQ(x.GetBound().Top(), 1.0f);
  EXPECT_EQ(x.GetRect().TopRight().x, 1.0f);

  // Matte: the same array changes nothing.
  testing::BareDocument document(kImages);
  std::unique_ptr<Repository> repository = document.MakeRepository();
  auto mask = LoadImage(*repository, 17);
  // These are the values the fixture's mask already has, so the setter must compare before it
  // marks the mask as modified.
  mask->SetMatteComponents({0.5f, 0.25f, 1.0f});
  EXPECT_FALSE(mask->IsModified());
  mask->SetMatteComponents({0.5f, 0.25f});
  EXPECT_TRUE(mask->IsModified());

  // Unloading drops the samples of an unchanged image, not of a changed one.
  auto plain = LoadImage(*repository, 10);
  auto changed = LoadImage(*repository, 11);
  // Setting an image to itself marks it as changed without touching a sample; the writing tests
  // below use the same step.
  changed->SetImage(changed->GetImage());
  plain->Unload();
  changed->Unload();
  EXPECT_FALSE(plain->GetImage());
  // Samples of a changed image exist nowhere in the file, so unloading has to leave them in place.
  ASSERT_TRUE(changed->GetImage());
  EXPECT_EQ(changed->GetWidth(), 13);
}

// Images past the decoded-stream budget (256 MiB of samples) are read at
// every step-th row and column rather than dropped.
TEST(XObjectImage, ImagesPastTheSampleBudgetTakeTheLeastStepThatFits) {
  // A step of 1 means a full read, and 0 that the image is not read at all.
  struct Row {
    int width, height, components, bits, step;
  } rows[] = {
      {30000, 30000, 1, 1, 1},  // 112 MB
      {50000, 50000, 1, 1, 2},  // 312 MB, 78 MB at every other sample
      {20000, 20000, 3, 8, 3},  // 1.2 GB; every other sample still 300 MB
      {40000, 40000, 3, 8, 0},  // 4.8 GB to decode
      {1, 300000000, 1, 8, 2},  // a single column, one byte a row
      {0, 10, 1, 8, 0},
      {10, -1, 1, 8, 0},
      {INT_MAX, INT_MAX, 4, 16, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.width << " x " << r.height << " x " << r.components << " at " << r.bits);
    // 20000 x 20000 RGB at step 3 leaves 6667 x 6667 samples of 3 bytes, about 133 MB. 40000 x
    // 40000 would fit at step 5 with 192 MB, yet gives 0: the amount to decode has a limit of its
    // own. The INT_MAX row needs about 2^65 bytes, more than 64 bits can hold, and must not wrap
    // round to a small size.
    EXPECT_EQ(SubsampleStep(r.width, r.height, r.components, r.bits), r.step);
  }
}

TEST(XObjectImage, ASubsampledReadKeepsEveryStepthSampleAtEachDepth) {
  // Odd sizes make the rounding visible: step 2 gives 4 x 3 samples, and step 3 gives 3 x 2.
  constexpr int kWidth = 7, kHeight = 5;
  for (const int bits : {1, 2, 4, 8, 16}) {
    for (const int components : {1, 3}) {
      for (const int step : {2, 3}) {
        SCOPED_TRACE(::testing::Message() << bits << " bits, " << components << " components, step " << step);
        const BitPacker packer(bits);
        const uint32_t most = bits == 16 ? 0xFFFF : (1u << bits) - 1;
        // Rows start on a byte boundary: 7 pixels of 3 components at 1 bit are 21 bits, which take
        // 3 bytes.
        const uint64_t rowBytes = (uint64_t(kWidth) * components * bits + 7) / 8;
        std::vector<uint8_t> samples(size_t(rowBytes * kHeight));
        // Fills the source and later predicts the result, so no copy of the samples is needed. The
        // remainder keeps it within the depth; at 1 bit it is the parity of x + y + c, so a sample
        // taken from the neighbouring place shows up.
        auto value = [&](int x, int y, int c) { return uint32_t(x * 31 + y * 17 + c * 7) % (most + 1); };
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < components; ++c)
              packer.Pack(samples.data() + y * rowBytes, uint64_t(x) * components + c, value(x, y, c));
        // The last row is cut short: it stays zero, as in a whole read.
        MemoryInputStream input(samples.data(), samples.size() - 1);
        auto space = components == 3 ? ColorSpaceRepository::defaultRgb : ColorSpaceRepository::defaultGray;
        // The callback receives the reduced size and makes the image to be filled, which leaves
        // colour space and decode ranges to the caller.
        auto image = ReadSubsampled(input, kWidth, kHeight, components, bits, step, [&](int w, int h) {
          return std::make_shared<Image>(w, h, bits, space, std::vector<Range>{}, RenderingIntent(1), false, false,
                                         nullptr, false);
        });
        ASSERT_TRUE(image);
        // One byte less than the first row needs. A missing last row is tolerated above, but
        // without a single complete row there is no image. At 1 bit and one component this input
        // is empty.
        MemoryInputStream partRow(samples.data(), rowBytes - 1);
        EXPECT_FALSE(ReadSubsampled(partRow, kWidth, kHeight, components, bits, step, [&](int w, int h) {
          return std::make_shared<Image>(w, h, bits, space, std::vector<Range>{}, RenderingIntent(1), false, false,
                                         nullptr, false);
        })) << "data short of one row";
        // Rounded up, because row 0 and column 0 are always taken. Asserted, since the loops below
        // index by these sizes.
        ASSERT_EQ(image->GetWidth(), (kWidth + step - 1) / step);
        ASSERT_EQ(image->GetHeight(), (kHeight + step - 1) / step);
        for (int y = 0; y < image->GetHeight(); ++y)
          for (int x = 0; x < image->GetWidth(); ++x)
            for (int c = 0; c < components; ++c) {
              // Only step 2 meets the short row: it reads rows 0, 2 and 4, while step 3 reads 0
              // and 3. The whole row is expected to be zero, not just its missing byte.
              const bool cut = y * step == kHeight - 1;
              // Rows are found by the reduced image's own row length, which differs from rowBytes
              // of the source.
              EXPECT_EQ(packer.Unpack(image->GetData() + y * image->RowLength(), uint64_t(x) * components + c),
                        cut ? 0u : value(x * step, y * step, c))
                  << "sample " << x << "," << y << "," << c;
            }
      }
    }
  }
}

TEST(XObjectImage, ResolutionKeepsTheLargestDrawing) {
  auto image = std::make_shared<Image>(300, 150, 8, ColorSpaceRepository::defaultGray, std::vector<Range>{},
                                       RenderingIntent(1), false, false, nullptr, false);
  // 72 units are one inch: 300 pixels over 72 units and 150 over 36 both give 300 per inch. The
  // offset of 10 plays no part.
  _UpdateImageResolution(image, Math::Matrix(72, 0, 0, 36, 10, 10));  // 1 x 0.5 inch
  EXPECT_FLOAT_EQ(image->GetResolutionX(), 300.0f);
  EXPECT_FLOAT_EQ(image->GetResolutionY(), 300.0f);
  // The sides are the lengths of the matrix's two axis vectors, 144 and 72, so a rotated drawing
  // is measured correctly: 300 pixels over 2 inches and 150 over 1 give 150 each.
  _UpdateImageResolution(image, Math::Matrix(0, 144, -72, 0, 0, 0));  // rotated, 2 x 1 inch
  EXPECT_FLOAT_EQ(image->GetResolutionX(), 150.0f);
  EXPECT_FLOAT_EQ(image->GetResolutionY(), 150.0f);
  // Half an inch would give 600 per inch. The lower value is kept, because it belongs to the
  // largest drawing, the one that needs the pixels least densely packed.
  _UpdateImageResolution(image, Math::Matrix(36, 0, 0, 18, 0, 0));  // smaller: the stored value stays
  EXPECT_FLOAT_EQ(image->GetResolutionX(), 150.0f);
  _UpdateImageResolution(image, Math::Matrix(0, 0, 0, 0, 0, 0));  // drawn at no size: nothing to measure
  EXPECT_FLOAT_EQ(image->GetResolutionY(), 150.0f);
}

// A save context that always supplies optimisation settings; the tests without optimisation pass a
// null context instead.
class OptimisingContext : public ISaveContext {
 public:
  OptimisingContext(uint32_t flags, uint32_t resolution, int quality = 2) {
    settings_.removalFlags = flags;
    settings_.resolution = resolution;
    settings_.quality = quality;
  }
  bool IsCancelled() override { return false; }
  // Returning true tells the caller that the settings have been filled in.
  bool GetOptSaveSettings(SOptSaveSettings* settings) override {
    *settings = settings_;
    return true;
  }

 private:
  SOptSaveSettings settings_;
};

// Makes an image with repeatable samples. A noisy one is a gradient with grain; the other repeats
// the same three bytes, so in RGB all pixels are alike. The seed sets them apart.
std::shared_ptr<Image> Made(int w, int h, int bits, std::shared_ptr<ColorSpace> cs, int seed, bool noisy) {
  auto image = std::make_shared<Image>(w, h, bits, std::move(cs), std::vector<Range>{}, RenderingIntent(1), false,
                                       false, nullptr, false);
  uint8_t* d = image->GetWritableData();
  // Unsigned arithmetic wraps by definition, so the same seed gives the same grain on every
  // platform.
  uint32_t state = uint32_t(seed) * 2654435761u + 1;
  for (uint64_t i = 0; i < image->DataSize(); ++i) {
    if (noisy) {
      state = state * 1664525u + 1013904223u;
      // Taken as three bytes a pixel whatever the format; for CMYK or 1-bit images the result is
      // merely a pattern. The grain is the top four bits of the state, 0 to 15.
      const uint64_t pixel = i / 3;
      // A smooth picture with grain: JPEG's case.
      d[i] = uint8_t(((pixel % uint64_t(w)) * 255 / uint64_t(w) + (pixel / uint64_t(w)) * 128 / uint64_t(h) +
                      (state >> 28)) & 0xFF);
    } else {
      // Seed 2 gives 80, 140 and 200 for each pixel. Larger sums wrap at 256.
      d[i] = uint8_t(seed * 40 + (i % 3) * 60);
    }
  }
  return image;
}

// Null when the saved value is not a reference or does not lead to a stream. The dictionary still
// belongs to the file's object and must not be deleted.
const PDFObjectDict* WrittenDict(PDFFile& file, const PDFObject* written) {
  const PDFObjectReference* ref = ReferenceOf(written);
  if (!ref) return nullptr;
  const auto* stream = file.GetObjByRef(*ref)->GetDirect<PDFObjectStream>(file);
  return stream ? stream->GetDict() : nullptr;
}

// Empty when there is no name under /Filter, so a missing filter fails a comparison instead of
// crashing the test.
std::string FilterOf(PDFFile& file, const PDFObject* written) {
  const PDFObjectDict* dict = WrittenDict(file, written);
  const auto* name = dict ? dict->FindDirectP<PDFObjectName>(file, "Filter") : nullptr;
  return name ? name->GetName() : "";
}

// Gives -1 for a missing entry, which no expected value in these tests equals.
int IntOf(PDFFile& file, const PDFObject* written, const char* key) {
  const PDFObjectDict* dict = WrittenDict(file, written);
  const auto* n = dict ? dict->FindDirectP<PDFObjectNumber>(file, key) : nullptr;
  return n ? int(n->GetInt()) : -1;
}

// Without settings: the file's images keep their objects, new ones get
// Flate; the page's /Resources written back and the file saved.
TEST(ImageWriting, WithoutSettingsThroughThePageResources) {
  testing::BareDocument document(kImages);
  PDFFile& file = document.GetPDFFile();
  std::unique_ptr<Repository> repository = document.MakeRepository();
  auto* pageDict = file.GetObjByID(3)->GetDirect<PDFObjectDict>(file);
  auto page = std::make_shared<PageRepository>(*repository);
  page->Load(*pageDict->FindDirectP<PDFObjectDict>(file, "Resources"));
  // Objects 17 and 19 are left out: they are the masks of 16 and 18 and are reached through them.
  // 27 to 29, whose samples cannot be read, are included, because an unchanged image must keep its
  // object even so.
  const std::vector<uint32_t> objects = {10, 11, 12, 13, 14, 15, 16, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
  // Asking for each one loads it, so the save below deals with loaded images and not with entries
  // it could simply copy.
  for (uint32_t n : objects) ASSERT_TRUE(page->GetResource("Im" + std::to_string(n), Resource::kXObject)) << n;
  auto created = std::make_shared<XObjectImage>(Made(300, 300, 8, ColorSpaceRepository::defaultRgb, 1, true));
  // The page chooses the name, which is needed both to find the entry after saving and to draw the
  // image in the content below.
  const std::string name = page->InsertResource(created);

  std::unique_ptr<PDFObjectDict> saved(page->Save(nullptr));
  ASSERT_TRUE(saved);
  const auto* group = saved->FindDirectP<PDFObjectDict>(file, "XObject");
  ASSERT_TRUE(group);
  for (uint32_t n : objects) {
    const PDFObjectReference* ref = ReferenceOf(group->Find("Im" + std::to_string(n)));
    ASSERT_TRUE(ref) << n;
    EXPECT_EQ(ref->GetNumber(), n);
  }
  const PDFObject* written = group->Find(name);
  ASSERT_TRUE(ReferenceOf(written));
  EXPECT_EQ(FilterOf(file, written), "FlateDecode");
  EXPECT_EQ(IntOf(file, written, "Width"), 300);
  // A new image stays modified: every save writes it anew.
  std::unique_ptr<PDFObject> again(created->Save(*repository, nullptr));
  EXPECT_NE(ReferenceOf(again.get())->GetNumber(), ReferenceOf(written)->GetNumber());

  pageDict->Put("Resources", *saved);
  std::string content = "q 300 0 0 300 0 0 cm /" + name + " Do Q\n";
  pageDict->Put("Contents", *file.AddIndirectObject(new PDFObjectStream(content)));
  // The page dictionary was edited in place through a pointer, so the file is told separately that
  // object 3 has changed.
  file.SetObjectChanged(3);
  // The process number in the name keeps test runs going on at the same time from writing to one
  // file.
  const std::string out =
      (std::filesystem::temp_directory_path() / ("orlo-images-" + std::to_string(getpid()) + ".pdf")).string();
  {
    CCore_File destination;
    ASSERT_TRUE(destination.Create(Utf8ToWideChar(out)));
    PDFFileWriter writer(file);
    writer.Save(destination, nullptr);
    // Closed before the tools below open the file by its name.
    destination.Close();
  }
  // Starts as a failure, since RunTool does not touch it when the command cannot be started.
  int status = -1;
  const std::string check = RunTool("qpdf --check '" + out + "'", &status);
  EXPECT_EQ(status, 0) << check;
  const std::string list = RunTool("pdfimages -list '" + out + "'");
  // Matches a row of the pdfimages table, column spacing included: width, height, colour, three
  // components, 8 bits.
  EXPECT_NE(list.find("  300   300  rgb     3   8  image"), std::string::npos) << list;
  // After a failure the file stays behind for inspection.
  if (!HasFailure()) std::filesystem::remove(out);
}

TEST(ImageWriting, OptimisedSavesDownsampleAndChooseTheShorterStream) {
  testing::BareDocument document(kImages);
  PDFFile& file = document.GetPDFFile();
  std::unique_ptr<Repository> repository = document.MakeRepository();
  // The target is 150 samples per inch; images drawn at a higher density are candidates for
  // reduction.
  OptimisingContext context(SOptSaveSettings::DownsampleImages, 150);
  auto rgb = ColorSpaceRepository::defaultRgb;

  // Drawn at 700, 600 and 300 samples per inch, each brought down to 150,
  // and never measured.
  struct Case {
    int drawnAt;
    int expected;
  } cases[] = {{700, 85}, {600, 100}, {300, 200}, {0, 400}};
  // The new side is 400 * 150 / drawnAt, rounded down: 700 gives 85.7 and so 85, 600 gives 100 and
  // 300 gives 200. With 0 the image is never measured and keeps its 400 samples.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawnAt);
    auto image = Made(400, 400, 8, rgb, 2, false);
    // Chooses the drawn size that yields the wanted density: for 600 the side is 48 units, two
    // thirds of an inch, and 400 pixels over that are 600 per inch.
    if (c.drawnAt) _UpdateImageResolution(image, Math::Matrix(400.0f * 72 / c.drawnAt, 0, 0, 400.0f * 72 / c.drawnAt, 0, 0));
    auto x = std::make_shared<XObjectImage>(image);
    std::unique_ptr<PDFObject> written(x->Save(*repository, &context));
    EXPECT_EQ(IntOf(file, written.get(), "Width"), c.expected);
    EXPECT_EQ(IntOf(file, written.get(), "Height"), c.expected);
    EXPECT_EQ(FilterOf(file, written.get()), "FlateDecode");
  }

  // Indexed: never reduced; in the file, it keeps its object.
  auto indexed = LoadImage(*repository, 21);
  // Four pixels over 0.1 units are 2880 per inch, far above the target, so it is the Indexed
  // colour space that prevents the reduction.
  _UpdateImageResolution(indexed->GetImage(), Math::Matrix(0.1f, 0, 0, 0.1f, 0, 0));
  std::unique_ptr<PDFObject> kept(indexed->Save(*repository, &context));
  EXPECT_EQ(ReferenceOf(kept.get())->GetNumber(), 21u);
  EXPECT_EQ(indexed->GetWidth(), 4);

  // Flate for 1-bit images, small sides and flat colour; the shorter for a
  // photograph; two Flate candidates for CMYK.
  const struct {
    std::shared_ptr<Image> image;
    const char* filter;
  } choices[] = {
      {Made(512, 512, 1, ColorSpaceRepository::defaultGray, 3, true), "FlateDecode"},
      {Made(200, 800, 8, rgb, 4, true), "FlateDecode"},
      {Made(1000, 1000, 8, rgb, 5, false), "FlateDecode"},
      {Made(1000, 1000, 8, rgb, 6, true), "DCTDecode"},
      {Made(1000, 1000, 8, ColorSpaceRepository::defaultCmyk, 7, true), "FlateDecode"},
  };
  for (const auto& c : choices) {
    // None of these images has been measured, so the size stays as made and only the choice of
    // filter is tested.
    auto x = std::make_shared<XObjectImage>(c.image);
    std::unique_ptr<PDFObject> written(x->Save(*repository, &context));
    EXPECT_EQ(FilterOf(file, written.get()), c.filter) << c.image->GetWidth() << " x " << c.image->GetHeight();
    std::unique_ptr<PDFObject> second(x->Save(*repository, &context));
    // An optimised save does not settle a new image either: it stays modified and gets another
    // object each time.
    EXPECT_NE(ReferenceOf(second.get())->GetNumber(), ReferenceOf(written.get())->GetNumber());
  }

  // Unchanged images of the file keep their object unless the new stream is
  // no longer; the JPEG 2000 ones too.
  for (uint32_t n : {10u, 11u, 12u, 13u, 14u, 20u, 22u, 23u, 24u}) {
    SCOPED_TRACE(n);
    auto x = LoadImage(*repository, n);
    const int64_t old = file.GetObjByID(n)->GetDirect<PDFObjectStream>(file)->Get_Length(file);
    SOptSaveSettings settings;
    context.GetOptSaveSettings(&settings);
    // Builds the stream that Save would weigh against the old one, with the same settings. It has
    // to come before Save, which may move the image to a new object.
    const int64_t fresh = x->CreateImageStream(file, &settings)->Get_Length(file);
    std::unique_ptr<PDFObject> written(x->Save(*repository, &context));
    // Holds in both directions: the object is kept exactly when its stream is shorter. At equal
    // length the new stream wins.
    EXPECT_EQ(ReferenceOf(written.get())->GetNumber() == n, old < fresh) << old << " against " << fresh;
    // The image follows its object, so a later lookup or save uses the number that was just
    // written.
    EXPECT_EQ(x->GetReference()->GetNumber(), ReferenceOf(written.get())->GetNumber());
  }
}

TEST(ImageWriting, RewrittenEntriesMetadataAndMasks) {
  testing::BareDocument document(kImages);
  PDFFile& file = document.GetPDFFile();
  std::unique_ptr<Repository> repository = document.MakeRepository();

  // Discarding metadata keeps an unchanged image's object, without /Metadata.
  OptimisingContext discard(SOptSaveSettings::RemoveMetadata, 0);
  auto described = LoadImage(*repository, 10);
  std::unique_ptr<PDFObject> kept(described->Save(*repository, &discard));
  EXPECT_EQ(ReferenceOf(kept.get())->GetNumber(), 10u);
  // The entry is removed from the existing object 10 itself, since no new one is written.
  EXPECT_FALSE(file.GetObjByID(10)->GetDirect<PDFObjectStream>(file)->GetDict()->Find("Metadata"));

  // A changed image is written anew with its entries, the ones it does not
  // interpret (StructParent) and none of its old encoding.
  auto decoded = LoadImage(*repository, 11);
  // Marks the image as changed while its samples stay the same, which allows the comparison after
  // reading back.
  decoded->SetImage(decoded->GetImage());
  std::unique_ptr<PDFObject> written(decoded->Save(*repository, nullptr));
  ASSERT_TRUE(ReferenceOf(written.get()));
  EXPECT_NE(ReferenceOf(written.get())->GetNumber(), 11u);
  const PDFObjectDict* dict = WrittenDict(file, written.get());
  EXPECT_EQ(IntOf(file, written.get(), "StructParent"), 7);
  EXPECT_EQ(IntOf(file, written.get(), "BitsPerComponent"), 8);
  const auto* decode = dict->FindDirectP<PDFObjectArray>(file, "Decode");
  ASSERT_TRUE(decode);
  // The inverted ranges are written as they were read; the samples are not inverted in their
  // place.
  EXPECT_EQ(decode->AsFloatArray(file), (std::vector<float>{1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(dict->FindDirectP<PDFObjectName>(file, "Intent")->GetName(), "RelativeColorimetric");
  EXPECT_FALSE(dict->FindDirectP<PDFObjectBool>(file, "Interpolate")->GetValue());
  EXPECT_FALSE(dict->FindDirectP<PDFObjectBool>(file, "ImageMask")->GetValue());
  EXPECT_EQ(dict->FindDirectP<PDFObjectName>(file, "ColorSpace")->GetName(), "DeviceRGB");
  EXPECT_FALSE(dict->Find("DecodeParms"));
  // The samples read back as they were.
  auto back = LoadImage(*repository, ReferenceOf(written.get())->GetNumber());
  ASSERT_TRUE(back && back->GetImage());
  EXPECT_EQ(std::vector<uint8_t>(back->GetImage()->GetData(), back->GetImage()->GetData() + back->GetImage()->DataSize()),
            std::vector<uint8_t>(decoded->GetImage()->GetData(),
                                 decoded->GetImage()->GetData() + decoded->GetImage()->DataSize()));

  // Colour key and matte written back; a stencil mask written without
  // colour space, depth or mask; masks registered under their new numbers.
  auto keyed = LoadImage(*repository, 15);
  keyed->SetImage(keyed->GetImage());
  std::unique_ptr<PDFObject> keyedOut(keyed->Save(*repository, nullptr));
  // The three pairs are written back as one flat array, minimum before maximum.
  EXPECT_EQ(WrittenDict(file, keyedOut.get())->FindDirectP<PDFObjectArray>(file, "Mask")->AsFloatArray(file),
            (std::vector<float>{10, 20, 30, 40, 50, 60}));

  auto withMask = LoadImage(*repository, 18);
  // Both have to be marked as changed: the mask through SetImage, the image through SetMask on the
  // next line. An unchanged image would keep its object, and with it the old /Mask reference to
  // 19.
  withMask->GetMask()->SetImage(withMask->GetMask()->GetImage());
  withMask->SetMask(withMask->GetMask());
  std::unique_ptr<PDFObject> maskedOut(withMask->Save(*repository, nullptr));
  const PDFObjectReference* maskRef = ReferenceOf(WrittenDict(file, maskedOut.get())->Find("Mask"));
  ASSERT_TRUE(maskRef);
  EXPECT_NE(maskRef->GetNumber(), 19u);
  // The reference found in the image's dictionary can be passed on as it is, since WrittenDict
  // starts from a reference.
  const PDFObjectDict* stencil = WrittenDict(file, maskRef);
  EXPECT_TRUE(stencil->FindDirectP<PDFObjectBool>(file, "ImageMask")->GetValue());
  EXPECT_FALSE(stencil->Find("ColorSpace"));
  EXPECT_FALSE(stencil->Find("BitsPerComponent"));
  EXPECT_FALSE(stencil->Find("Mask"));
  // The same pointer is expected: the cache must know the mask by its new number and not load a
  // second copy.
  EXPECT_EQ(LoadImage(*repository, maskRef->GetNumber()), withMask->GetMask());

  auto soft = LoadImage(*repository, 16);
  // The same two steps as for the stencil, now through /SMask.
  soft->GetSoftMask()->SetImage(soft->GetSoftMask()->GetImage());
  soft->SetSoftMask(soft->GetSoftMask());
  std::unique_ptr<PDFObject> softOut(soft->Save(*repository, nullptr));
  const PDFObjectReference* softRef = ReferenceOf(WrittenDict(file, softOut.get())->Find("SMask"));
  ASSERT_TRUE(softRef);
  // The matte is written to the mask's dictionary, where it was read from, although only the
  // samples were set again.
  EXPECT_EQ(WrittenDict(file, softRef)->FindDirectP<PDFObjectArray>(file, "Matte")->AsFloatArray(file),
            (std::vector<float>{0.5f, 0.25f, 1.0f}));
}

}  // namespace
}  // namespace Core
