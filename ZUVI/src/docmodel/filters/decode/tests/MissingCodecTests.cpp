// The decoders and encoders of the codec libraries, in a process where none
// of those libraries can be opened: each stream fails as a damaged one does,
// and nothing crashes.
#include "codec-libraries/CodecLibraries.h"
#include "filters/decode/DCTFilter.h"
#include "filters/decode/DecodeColorSpace.h"
#include "filters/decode/ImageCodecs.h"
#include "filters/decode/JBIG2Filter.h"
#include "TestSupport.h"

namespace Core::test {
namespace {

class GrayImage : public EncodableImage {
 public:
  int GetWidth() const override { return kSide; }
  int GetHeight() const override { return kSide; }
  int GetBitsPerComponent() const override { return 8; }
  std::shared_ptr<DecodeColorSpace> GetColorSpace() const override { return DecodeColorSpaces::NewDeviceGray(); }
  const uint8_t* GetData() const override { return samples_; }
  uint64_t GetDataSize() const override { return sizeof samples_; }

 private:
  static constexpr int kSide = 16;
  uint8_t samples_[kSide * kSide] = {};
};

bool DecodesJpx(bool (*decode)(const uint8_t*, uint64_t, uint8_t**, uint64_t*, DecodeContext*)) {
  const ByteString jp2 = ReadFile(Fixture("rgb.jp2"));
  uint8_t* out = nullptr;
  uint64_t length = 0;
  DecodeContext context;
  const bool ok = decode(jp2.data(), jp2.size(), &out, &length, &context);
  delete[] out;
  return ok || length != 0;
}

bool Encodes(bool (*encode)(const EncodableImage*, uint8_t**, uint64_t*)) {
  GrayImage image;
  uint8_t* out = nullptr;
  uint64_t length = 0;
  const bool ok = encode(&image, &out, &length);
  delete[] out;
  return ok || length != 0;
}

TEST(MissingCodecLibraries, StreamsFailAsDamagedOnesDo) {
  EXPECT_FALSE(CodecLibraries::HaveJpeg());
  EXPECT_FALSE(CodecLibraries::HaveJpeg2000());
  EXPECT_FALSE(CodecLibraries::HaveJbig2());

  const ByteString jpeg = ReadFile(Fixture("rgb.jpg"));
  ASSERT_FALSE(jpeg.empty());
  // A damaged JPEG stream raises the filter error at its first read.
  EXPECT_EQ(FilterError([&] { Decode(std::make_shared<DCTDecodeFilter>(DCTFilterParms{}), jpeg); }),
            "DCT: no JPEG library");
  // One finished or dropped unread, as a page's skipped image is.
  EXPECT_EQ(FilterError([&] {
              DecodeStream stream(std::make_shared<MemoryInputStream>(jpeg),
                                  std::make_shared<DCTDecodeFilter>(DCTFilterParms{}));
              stream.Finalize();
            }),
            "");
  EXPECT_EQ(FilterError([&] { DCTDecodeFilter unread{DCTFilterParms{}}; }), "");

  // The buffer codecs answer false, as they do for damaged data; a JBIG2
  // stream they reject reads empty.
  struct Case {
    const char* what;
    std::function<bool()> works;
  };
  const Case cases[] = {
      {"JPX", [] { return DecodesJpx(CJPX_Filter::Decode); }},
      {"JPX, plain buffer", [] { return DecodesJpx(CJasper_Filter::Decode); }},
      {"JBIG2",
       [] {
         return !Decode(std::make_shared<JBIG2DecodeFilter>(JBIG2FilterParms{}), Bytes("a JBIG2 page")).empty();
       }},
      {"JPEG encoding",
       [] {
         return Encodes([](const EncodableImage* i, uint8_t** o, uint64_t* n) {
           return CJasper_Filter::EncodeDCT(i, o, n, 2);
         });
       }},
      {"JPEG 2000 encoding",
       [] {
         return Encodes([](const EncodableImage* i, uint8_t** o, uint64_t* n) {
           return CJPX_Filter::Encode(i, o, n, 2, 0);
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.works());
  }
}

}  // namespace
}  // namespace Core::test
