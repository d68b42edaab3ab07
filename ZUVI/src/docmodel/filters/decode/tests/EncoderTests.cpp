// Encoders, the compressor and the buffer codecs: exact outputs where the
// formats fix them, and read-back by zlib, djpeg, opj_decompress and our own
// decoders.
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "filters/decode/BufferCodecs.h"
#include "filters/decode/Compressor.h"
#include "filters/decode/DCTFilter.h"
#include "filters/decode/NamedFilters.h"
#include "filters/decode/SimpleFilters.h"
#include "filters/decode/WholeBufferFilter.h"
#include "io/CoreFile.h"
#include "io/InputBuffer.h"
#include "io/OutputBuffer.h"
#include "TestSupport.h"

namespace Core::test {
namespace {

using Encoder = bool (*)(const uint8_t*, int64_t, uint8_t**, int64_t*);

// Runs a codec of the pointer-and-length form and takes over the array it allocates. A null output
// turns into an empty string, so a caller that must tell failure from an empty result passes ok.
// The run-length decoder has the same signature and goes through here too.
ByteString Encode(Encoder e, const ByteString& in, bool* ok = nullptr) {
  uint8_t* out = nullptr;
  int64_t n = 0;
  const bool r = e(in.data(), int64_t(in.size()), &out, &n);
  if (ok) *ok = r;
  // The bytes are copied before the array is released; only a non-null pointer may be paired with
  // the count.
  ByteString result = out ? ByteString(out, size_t(n)) : ByteString();
  delete[] out;
  return result;
}

ByteString Repeat(uint8_t b, size_t n) { return ByteString(n, b); }

TEST(Encoders, ExactOutputs) {
  // Four zero bytes shrink to the single digit z instead of five digits.
  EXPECT_EQ(Encode(CASCII_85_Filter::Encode, Bytes({0, 0, 0, 0})), Bytes("z~>"));
  // A last group of n bytes gives n + 1 digits: three bytes here, so four digits before the end
  // marker. The eight bytes of the next case fill two groups and give ten.
  EXPECT_EQ(Encode(CASCII_85_Filter::Encode, Bytes("Man")), Bytes("9jqo~>"));
  EXPECT_EQ(Encode(CASCII_85_Filter::Encode, Bytes("Man sure")), Bytes("9jqo^F*2M7~>"));
  // The hex encoder writes capital digits and no '>' at the end.
  EXPECT_EQ(Encode(CASCII_Hex_Filter::Encode, Bytes({0x00, 0xAB})), Bytes("00AB"));
  // A length byte above 128 stands for 257 minus itself copies: 255 is two of 'a'. One below 128
  // announces that many plus one literal bytes: 0 is the single 'b'. 128 ends the data.
  EXPECT_EQ(Encode(CRun_Length_Filter::Encode, Bytes("aab")), Bytes({255, 'a', 0, 'b', 128}));
  EXPECT_EQ(Encode(CRun_Length_Filter::Encode, Bytes("abc")), Bytes({2, 'a', 'b', 'c', 128}));
  // A run holds at most 128 bytes, so 130 split into 128 (257 - 129) and 2 (257 - 255).
  EXPECT_EQ(Encode(CRun_Length_Filter::Encode, Repeat('x', 130)), Bytes({129, 'x', 255, 'x', 128}));
  bool ok = true;
  for (Encoder e : {CASCII_85_Filter::Encode, CASCII_Hex_Filter::Encode, CRun_Length_Filter::Encode,
                    CFlate_Filter::Encode}) {
    // Empty input counts as a failure for these four encoders; they do not write a bare end
    // marker.
    EXPECT_EQ(Encode(e, ByteString(), &ok), ByteString());
    EXPECT_FALSE(ok);
  }
}

TEST(Encoders, ASCII85LinesHoldOneHundredCharacters) {
  ByteString data;
  // 37 is odd, so the byte is zero at most once in 256 steps. No group of four is all zeros, and
  // none shrinks to z and spoils the digit count.
  for (int i = 0; i < 200; ++i) data.push_back(uint8_t(i * 37 + 1));
  const ByteString a85 = Encode(CASCII_85_Filter::Encode, data);
  // 250 digits and the end marker, a line feed after the 100th and 200th.
  ASSERT_EQ(a85.size(), 254u);
  EXPECT_EQ(a85[100], '\n');
  // Index 201 is 200 digits plus the first line feed. No line feed follows it, so the end marker
  // stays on the last line.
  EXPECT_EQ(a85[201], '\n');
  EXPECT_EQ(a85.find('\n', 202), ByteString::npos);
}

TEST(Encoders, OutputReadsBackThroughTheDecoders) {
  ByteString data;
  uint32_t x = 99;
  for (int i = 0; i < 5000; ++i) {
    // The multiplication wraps at 32 bits by design of unsigned arithmetic, which makes the noise
    // the same on every run.
    x = x * 1664525u + 1013904223u;
    // Each 300 bytes are 150 of noise from the top four bits, values 0 to 15, and then 150 times
    // 'q', which is longer than one run-length run can hold.
    data.push_back(uint8_t(i % 300 < 150 ? (x >> 28) : 'q'));  // runs and noise
  }
  // The short inputs sit on edges: a single byte is a partial ASCII85 group, six bytes are a z
  // followed by a partial group of two, and 129 equal bytes are one more than the longest run.
  for (const ByteString& d : {data, Bytes("x"), Bytes({0, 0, 0, 0, 0, 1}), Repeat(7, 129)}) {
    EXPECT_EQ(Decode(std::make_shared<ASCII85DecodeFilter>(), Encode(CASCII_85_Filter::Encode, d)), d);
    EXPECT_EQ(Decode(std::make_shared<ASCIIHexDecodeFilter>(), Encode(CASCII_Hex_Filter::Encode, d)), d);
    EXPECT_EQ(Decode(std::make_shared<RunLengthDecodeFilter>(), Encode(CRun_Length_Filter::Encode, d)), d);
    const ByteString z = Encode(CFlate_Filter::Encode, d);
    EXPECT_EQ(Decode(std::make_shared<FlateDecodeFilter>(), z), d);
    uLongf n = uLongf(d.size());
    ByteString back(d.size(), 0);
    // zlib itself reads the data as a second opinion beside our decoder. On entry n is the room in
    // back, which is exactly the original size, so longer output would not give Z_OK.
    ASSERT_EQ(uncompress(back.data(), &n, z.data(), uLong(z.size())), Z_OK);
    EXPECT_EQ(back, d);
  }
}

TEST(BufferCodecs, WholeBufferDecoders) {
  struct Hex { const char* text; bool ok; ByteString bytes; };
  // A lone last digit is completed with 0, so "0A1" ends in 0x10, but the same digit followed by a
  // space is refused. White space between pairs is skipped, and an end marker without any digits
  // before it is a failure.
  const Hex hex[] = {{"0A1b>", true, Bytes({0x0A, 0x1B})}, {"0A1", true, Bytes({0x0A, 0x10})},
                     {"0A1 ", false, {}},                  {">", false, {}},
                     {"0a 1b\n2c", true, Bytes({0x0A, 0x1B, 0x2C})}};
  for (const auto& h : hex) {
    SCOPED_TRACE(h.text);
    uint8_t* out = nullptr;
    int64_t n = 0;
    EXPECT_EQ(CASCII_Hex_Filter::Decode(h.text, int64_t(std::strlen(h.text)), &out, &n), h.ok);
    EXPECT_EQ(out ? ByteString(out, size_t(n)) : ByteString(), h.bytes);
    // Takes the place of delete[] in this loop and also resets the caller's pointer and count, as
    // the next two checks require. It runs for the refused rows as well.
    CASCII_Hex_Filter::ClearOutputData(out, n);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(n, 0);
  }
  // A zero character has the value 0, the same as the digit '0', so the value alone does not tell
  // them apart.
  EXPECT_EQ(CASCII_Hex_Filter::Get_Value('\0'), 0);
  EXPECT_EQ(CASCII_Hex_Filter::Get_Value('f'), 15);

  // Keeps the success flag apart from the bytes, because this decoder can succeed with nothing
  // decoded.
  auto a85 = [](const char* t, bool* ok) {
    uint8_t* out = nullptr;
    int64_t n = 0;
    *ok = CASCII_85_Filter::Decode(t, int64_t(std::strlen(t)), &out, &n);
    ByteString r = out ? ByteString(out, size_t(n)) : ByteString();
    delete[] out;
    return r;
  };
  bool ok = false;
  EXPECT_EQ(a85("9jqo~>", &ok), Bytes("Man"));
  EXPECT_TRUE(ok);
  // Without the end marker the four digits of an unfinished group are dropped, yet the call
  // succeeds. With "~>" behind them the same digits gave "Man".
  EXPECT_EQ(a85("9jqo", &ok), ByteString());
  EXPECT_TRUE(ok);
  // z gives four zeros, "9jqo^" gives "Man " with its space, and the lone x starts a group that is
  // never finished and is dropped.
  EXPECT_EQ(a85("z9jqo^x", &ok), Bytes({0, 0, 0, 0, 'M', 'a', 'n', ' '}));
  EXPECT_TRUE(ok);
  // z is only valid between groups; after two digits of a group it makes the whole decode fail.
  a85("9jzo~>", &ok);
  EXPECT_FALSE(ok);
  EXPECT_STREQ(CASCII_85_Filter::m_EodMarker, "~>");

  const ByteString rl = Bytes({2, 'a', 'b', 'c', 253, 'x', 128});
  // 2 announces three literal bytes and 253 announces 257 - 253 = 4 copies, so the length is 7.
  // The end marker adds nothing.
  EXPECT_EQ(CRun_Length_Filter::Calc_Length(rl.data(), int64_t(rl.size())), 7);
  EXPECT_EQ(Encode(CRun_Length_Filter::Decode, rl), Bytes("abcxxxx"));
  EXPECT_EQ(Encode(CRun_Length_Filter::Decode, Bytes({4, 'a', 'b'})), Bytes("ab"));  // cut short
  bool rlOk = true;
  // An end marker in first place means no output, which is reported as failure; the bytes after it
  // are not decoded.
  Encode(CRun_Length_Filter::Decode, Bytes({128, 1, 2}), &rlOk);
  EXPECT_FALSE(rlOk);
}

// A stage that decodes its whole input at once lends its result: the bytes
// taken that way and the ones read after them are the result, in order.
TEST(BufferCodecs, WholeBufferStageLendsItsResult) {
  // The result is twice the input, so bytes passed through undecoded would not match. Empty input
  // fails before either output parameter is touched, which is the case of the last row.
  struct Doubling : _DecodeFilter_Workaround {
    bool Decode(const uint8_t* input, uint64_t length, uint8_t** output, uint64_t* outputLength) override {
      if (length == 0) return false;
      *output = new uint8_t[2 * length];
      std::memcpy(*output, input, size_t(length));
      std::memcpy(*output + length, input, size_t(length));
      *outputLength = 2 * length;
      return true;
    }
  };
  struct Row {
    const char* name;
    const char* input;
    uint64_t limit;
    bool lent;
    const char* lentBytes;
  };
  // "abc" becomes six bytes: a limit of 6 just admits them and 5 does not. The failed decode still
  // counts as lent, with zero bytes.
  const Row rows[] = {
      {"lent", "abc", 6, true, "abcabc"},
      {"over the limit", "abc", 5, false, ""},
      {"a failed decode: nothing", "", 6, true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DecodeStream stream(std::make_shared<MemoryInputStream>(Bytes(row.input)), std::make_shared<Doubling>());
    const uint8_t* data = nullptr;
    uint64_t available = 0;
    // This is the first access to the stage, so it is what drains the source and decodes, even
    // when the result is then refused for its size.
    ASSERT_EQ(stream.BorrowRest(data, available, row.limit), row.lent);
    // The pointer may still be null when nothing was lent, and a string must not be built from
    // null; the empty literal stands in for it.
    ByteString got(data ? data : reinterpret_cast<const uint8_t*>(""), size_t(available));
    EXPECT_EQ(got, Bytes(row.lentBytes));
    // Takes only part of what was lent, so that reading has to go on in the middle: "ab" is
    // consumed and "cabc" is read. In the refused row nothing is consumed and all six bytes must
    // still be readable.
    const uint64_t taken = std::min<uint64_t>(available, 2);
    stream.Consume(taken);
    ByteString all = got.substr(0, size_t(taken)) + ReadAll(stream);
    EXPECT_EQ(all, Bytes(row.input) + Bytes(row.input));
  }
}

TEST(BufferCodecs, PullFlateWithPredictors) {
  // Up-predicted rows of 3 bytes.
  const ByteString rows = Bytes({2, 1, 2, 3, 2, 1, 1, 1, 2, 10, 10, 10});
  const ByteString z = Zlib(rows);
  {
    // The arguments are predictor, columns, colours and bits per component. Each row starts with
    // its type byte, and 2 adds the row above: 1 2 3 on an empty row, then plus 1 each gives 2 3
    // 4, then plus 10 gives 12 13 14.
    CFlate_Filter f(12, 3, 1, 8);
    uint8_t* out = nullptr;
    int64_t n = 0;
    ASSERT_TRUE(f.Decode(z.data(), int64_t(z.size()), &out, &n));
    EXPECT_EQ(ByteString(out, size_t(n)), Bytes({1, 2, 3, 2, 3, 4, 12, 13, 14}));
    delete[] out;
  }
  {
    // TIFF predictor 2 and invalid parameters (no predictor at all).
    CFlate_Filter tiff(2, 3, 1, 8);
    // TIFF rows have no type byte. Each value adds its left neighbour and every row starts afresh:
    // 5, 5 + 5 = 10, 10 + 5 = 15.
    const ByteString t = Zlib(Bytes({1, 1, 1, 5, 5, 5}));
    uint8_t* out = nullptr;
    int64_t n = 0;
    ASSERT_TRUE(tiff.Decode(t.data(), int64_t(t.size()), &out, &n));
    EXPECT_EQ(ByteString(out, size_t(n)), Bytes({1, 2, 3, 5, 10, 15}));
    delete[] out;
  }
  {
    // With a negative column count the predictor is dropped and the decode still succeeds, so the
    // three type bytes stay in the output and all 12 bytes come back.
    CFlate_Filter bad(12, -1, 1, 8);
    uint8_t* out = nullptr;
    int64_t n = 0;
    ASSERT_TRUE(bad.Decode(z.data(), int64_t(z.size()), &out, &n));
    EXPECT_EQ(ByteString(out, size_t(n)), rows);
    delete[] out;
  }
  {
    // A corrupt stream ends early instead of failing.
    ByteString big;
    for (int i = 0; i < 20000; ++i) big.push_back(uint8_t(i * 131 >> 3));
    ByteString zz = Zlib(big);
    for (size_t i = zz.size() / 2; i < zz.size(); ++i) zz[i] ^= 0xA5;
    CFlate_Filter f;
    MemoryInputBuffer in(zz.data(), int64_t(zz.size()));
    const std::string dir = ScratchDir();
    const std::wstring path = std::wstring(dir.begin(), dir.end()) + L"/out.bin";
    {
      // The block ends the output buffer and then the file before the result is read back from
      // disk.
      CCore_File file;
      ASSERT_TRUE(file.Create(path));
      CFile_Output_Buffer out(&file);
      EXPECT_TRUE(f.Decode(&in, &out));
    }
    const ByteString got = ReadFile(dir + "/out.bin");
    std::filesystem::remove_all(dir);
    // What came before the damaged half is intact.
    EXPECT_LT(got.size(), big.size());
    // The lower bound keeps the next comparison meaningful. Only the first quarter is compared,
    // since bytes decoded close to the damage may already be wrong.
    ASSERT_GT(got.size(), 100u);
    EXPECT_EQ(got.substr(0, got.size() / 4), big.substr(0, got.size() / 4));
  }
}

TEST(BufferCodecs, OneInflaterAtATimeAcrossThreads) {
  std::atomic<int> alive{0}, most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        // A filter holds its turn from construction to destruction. The count goes up after the
        // one and down before the other, so it never exceeds 1 if construction waits for the
        // previous filter to go.
        CFlate_Filter f;
        const int now = ++alive;
        most = std::max(most.load(), now);
        // Invites the other threads to run while this filter is alive, which would raise the count
        // if two could coexist.
        std::this_thread::yield();
        --alive;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(most.load(), 1);
}

TEST(BufferCodecs, StreamingFlateEncoderReadsBack) {
  ByteString data;
  for (int i = 0; i < 30000; ++i) data.push_back(uint8_t((i * i) >> 5));
  MemoryInputBuffer in(data.data(), int64_t(data.size()));
  CMemory_Output_Buffer out;
  ASSERT_TRUE(CFlate_Filter::Encode(&in, &out));
  char* content = nullptr;
  int n = 0;
  // Hands out an array that the caller owns, hence the delete[] at the end.
  out.Content(content, n);
  EXPECT_EQ(Decode(std::make_shared<FlateDecodeFilter>(), ByteString(reinterpret_cast<uint8_t*>(content), size_t(n))),
            data);
  delete[] content;
}

// --- the compressor ---------------------------------------------------------------

class TestImage : public EncodableImage {
 public:
  TestImage(int w, int h, int bpc, std::shared_ptr<DecodeColorSpace> cs)
      : w_(w), h_(h), bpc_(bpc), cs_(std::move(cs)) {
    // The size is computed from this object's own getters, so it must come after the member
    // initialisers.
    data_.resize(size_t(RawImageSize(*this)));
    for (size_t i = 0; i < data_.size(); ++i) data_[i] = uint8_t((i % 97) * 2 + (i / 300));
  }
  int GetWidth() const override { return w_; }
  int GetHeight() const override { return h_; }
  int GetBitsPerComponent() const override { return bpc_; }
  std::shared_ptr<DecodeColorSpace> GetColorSpace() const override { return cs_; }
  const uint8_t* GetData() const override { return data_.data(); }
  uint64_t GetDataSize() const override { return data_.size(); }
  const ByteString& Data() const { return data_; }

 private:
  int w_, h_, bpc_;
  std::shared_ptr<DecodeColorSpace> cs_;
  ByteString data_;
};

TEST(Compressor, ByteBlocksBuffersAndFiles) {
  // No bytes give a null result here, whereas an empty output buffer or an empty file below gives
  // a result of length 0.
  EXPECT_EQ(CCompressor::Encode(nullptr, 0), nullptr);
  const ByteString text = Bytes("q 1 0 0 1 0 0 cm BT /F1 12 Tf (Hello) Tj ET Q");
  auto s = CCompressor::Encode(text.data(), int64_t(text.size()));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->type, kCompressionFlate);
  EXPECT_STREQ(CompressionFilterName(s->type), "FlateDecode");
  EXPECT_EQ(Decode(std::make_shared<FlateDecodeFilter>(), ByteString(s->data.get(), size_t(s->length))), text);

  CMemory_Output_Buffer empty;
  auto e = CCompressor::Encode(empty);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->length, 0);
  EXPECT_EQ(e->type, kCompressionFlate);
  EXPECT_FALSE(e->canFree);

  CMemory_Output_Buffer content;
  content.Save(text.data(), int64_t(text.size()));
  auto c = CCompressor::Encode(content);
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->canFree);
  EXPECT_EQ(Decode(std::make_shared<FlateDecodeFilter>(), ByteString(c->data.get(), size_t(c->length))), text);

  const std::string dir = ScratchDir();
  ByteString big;
  for (int i = 0; i < 10000; ++i) big.push_back(uint8_t(i * 7 >> 2));
  WriteFile(dir + "/data.bin", big);
  WriteFile(dir + "/empty.bin", ByteString());
  auto f = CCompressor::Encode(std::wstring(dir.begin(), dir.end()) + L"/data.bin");
  ASSERT_TRUE(f);
  EXPECT_EQ(Decode(std::make_shared<FlateDecodeFilter>(), ByteString(f->data.get(), size_t(f->length))), big);
  auto none = CCompressor::Encode(std::wstring(dir.begin(), dir.end()) + L"/empty.bin");
  ASSERT_TRUE(none);
  // An empty file is marked as uncompressed, unlike the empty buffer above, which keeps the Flate
  // type. A missing file gives null.
  EXPECT_EQ(none->type, kCompressionNone);
  EXPECT_EQ(none->length, 0);
  EXPECT_EQ(CCompressor::Encode(std::wstring(dir.begin(), dir.end()) + L"/missing.bin"), nullptr);
  std::filesystem::remove_all(dir);
}

TEST(Compressor, ImageTypesAndFallbacks) {
  auto rgb = std::make_shared<BasicColorSpace>(kFamilyDeviceRGB, 3);
  auto cmyk = std::make_shared<BasicColorSpace>(kFamilyDeviceCMYK, 4);
  auto indexed = std::make_shared<BasicColorSpace>(kFamilyIndexed, 1, rgb);
  TestImage cmykImage(20, 10, 8, cmyk), indexedImage(20, 10, 8, indexed), rgbImage(20, 10, 8, rgb);
  // CMYK is not written as JPEG 2000, nor indexed colour as JPEG, where lossy coding would alter
  // palette indices. Both fall back to Flate, while the unknown type 42 falls back to DCT.
  EXPECT_EQ(CCompressor::EncodeNonMonochromeImage(&cmykImage, kCompressionJPX, 2, 256)->type, kCompressionFlate);
  EXPECT_EQ(CCompressor::EncodeNonMonochromeImage(&indexedImage, kCompressionDCT, 2, 256)->type, kCompressionFlate);
  EXPECT_EQ(CCompressor::EncodeNonMonochromeImage(&rgbImage, 42, 2, 256)->type, kCompressionDCT);
  EXPECT_EQ(CCompressor::EncodeNonMonochromeImage(nullptr, 4, 2, 256), nullptr);
  const struct { int type, result; } raw[] = {{1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 5}, {6, 4}, {7, 4}};
  for (auto [type, result] : raw) {
    auto s = CCompressor::EncodeNonMonochromeImage(&rgbImage, type, 2, 256);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->type, result);
  }
  auto gray = std::make_shared<BasicColorSpace>(kFamilyDeviceGray, 1);
  // 33 one-bit pixels are one more than four bytes hold, so the row width is not a whole number of
  // bytes.
  TestImage mono(33, 5, 1, gray);
  const struct { int type, result; } monoTypes[] = {{8, 4}, {9, 4}, {1, 1}, {2, 2}, {5, 5}, {0, 4}};
  for (auto [type, result] : monoTypes) {
    auto s = CCompressor::EncodeMonochromeImage(&mono, type);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->type, result);
  }
  auto rl = CCompressor::EncodeMonochromeImage(&mono, kCompressionRunLength);
  EXPECT_EQ(Decode(std::make_shared<RunLengthDecodeFilter>(), ByteString(rl->data.get(), size_t(rl->length))),
            mono.Data());
}

// A smooth RGB image, so that lossy coding stays close to it.
class Gradient : public TestImage {
 public:
  // The base constructor has already sized and filled the data; this overwrites it at one byte per
  // component. The const_cast is legal because the underlying string is not const.
  Gradient(int w, int h, std::shared_ptr<DecodeColorSpace> cs) : TestImage(w, h, 8, cs) {
    const int n = cs->GetComponentsCount();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < n; ++c)
          const_cast<uint8_t*>(GetData())[(y * w + x) * n + c] = uint8_t((x * 4 + y * 2 + c * 60) & 255);
  }
};

double MeanDifference(const ByteString& a, const ByteString& b) {
  // A size mismatch returns a value above any threshold used here, so the callers need no size
  // check of their own. It also avoids dividing by zero.
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(a.size());
}

TEST(Compressor, JPEGAndJPEG2000ReadBackByTheToolsAndOurDecoders) {
  auto rgb = std::make_shared<BasicColorSpace>(kFamilyDeviceRGB, 3);
  auto gray = std::make_shared<BasicColorSpace>(kFamilyDeviceGray, 1);
  for (const auto& cs : {rgb, gray}) {
    SCOPED_TRACE(cs->GetComponentsCount());
    Gradient image(48, 40, cs);
    const std::string dir = ScratchDir();

    auto jpeg = CCompressor::EncodeNonMonochromeImage(&image, kCompressionDCT, 4, 0);
    ASSERT_TRUE(jpeg);
    const ByteString jpegBytes(jpeg->data.get(), size_t(jpeg->length));
    WriteFile(dir + "/out.jpg", jpegBytes);
    const ByteString pnm = RunTool("djpeg -pnm " + Quote(dir + "/out.jpg"));
    // P6 marks a colour image and P5 a grey one, so this shows that the component count survived.
    EXPECT_EQ(pnm.substr(0, 2), Bytes(cs == rgb ? "P6" : "P5"));
    const ByteString ours = Decode(std::make_shared<DCTDecodeFilter>(DCTFilterParms{}), jpegBytes);
    EXPECT_LT(MeanDifference(ours, image.Data()), 6.0);  // chroma is subsampled

    // The 48 x 40 image fits inside a single tile of 128.
    for (int tile : {0, 128}) {
      auto jpx = CCompressor::EncodeNonMonochromeImage(&image, kCompressionJPX, 4, tile);
      ASSERT_TRUE(jpx);
      EXPECT_EQ(jpx->type, kCompressionJPX);
      const ByteString jpxBytes(jpx->data.get(), size_t(jpx->length));
      WriteFile(dir + "/out.jp2", jpxBytes);
      RunTool("opj_decompress -i " + Quote(dir + "/out.jp2") + " -o " + Quote(dir + "/out.pnm"));
      EXPECT_TRUE(std::filesystem::exists(dir + "/out.pnm"));
      uint8_t* out = nullptr;
      uint64_t n = 0;
      ASSERT_TRUE(CJPX_Filter::Decode(jpxBytes.data(), jpxBytes.size(), &out, &n, nullptr));
      EXPECT_LT(MeanDifference(ByteString(out, n), image.Data()), 8.0);
      delete[] out;
    }
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
}  // namespace Core::test

namespace Core::test {
namespace {

// A source that never ends.
class Endless : public InputStream {
 public:
  // Fills every request and never returns 0, so only a limit can stop a reader. Read as run-length
  // data, 'z' is 122 and announces 123 literal bytes, and the end marker 128 never appears.
  uint64_t Read(uint8_t* buffer, uint64_t length) override {
    std::memset(buffer, 'z', size_t(length));
    return length;
  }
  void Finalize() override {}
};

// How much a stage gives before it fails, read a mebibyte at a time.
uint64_t DecodedBeforeTheCap(InputStream& stage) {
  constexpr uint64_t kChunk = uint64_t(1) << 20;
  std::vector<uint8_t> buffer(kChunk);
  uint64_t total = 0;
  try {
    // The exception is the only way out. A read that throws adds nothing, so the total can fall
    // short of the cap by less than one chunk.
    for (;;) total += stage.Read(buffer.data(), kChunk);
  } catch (const std::exception&) {
  }
  return total;
}

TEST(SizeLimits, AnAllowanceRaisesTheCapOfTheStagesPushedWhileItLasts) {
  auto endless = std::make_shared<Endless>();
  const uint64_t raised = kMaxDecodedBytes + (uint64_t(16) << 20);
  std::shared_ptr<InputStream> within;
  {
    DecodedBytesAllowance allowance(raised);
    EXPECT_EQ(DecodedBytesAllowance::Current(), raised);
    // The stage takes its cap when it is pushed; it is read only after the allowance has gone and
    // must still reach the raised one.
    within = PushNamedFilter(endless, "RunLengthDecode", nullptr);
    {
      // The inner allowance replaces the outer one instead of adding to it: the cap drops from
      // raised to the default, though not to 1. Its end brings the raised cap back.
      DecodedBytesAllowance less(1);
      EXPECT_EQ(DecodedBytesAllowance::Current(), kMaxDecodedBytes) << "an allowance never lowers the cap";
    }
    EXPECT_EQ(DecodedBytesAllowance::Current(), raised);
  }
  std::shared_ptr<InputStream> after = PushNamedFilter(endless, "RunLengthDecode", nullptr);
  constexpr uint64_t kChunk = uint64_t(1) << 20;
  for (auto [stage, cap] : {std::pair{within.get(), raised}, std::pair{after.get(), kMaxDecodedBytes}}) {
    const uint64_t given = DecodedBeforeTheCap(*stage);
    EXPECT_LE(given, cap);
    EXPECT_GT(given, cap - kChunk);
  }
}

TEST(SizeLimits, CollectedAndHeaderSizedDataIsCapped) {
  Endless endless;
  EXPECT_EQ(FilterError([&] { CollectSource(endless, 1000); }), "Stream data too large to decode");

  // Run-length data announcing more than kMaxCollectedBytes of output.
  ByteString runs;
  // Each pair of bytes announces 128 bytes of output, and the loop runs once more than the limit
  // divided by 128, which puts the total just above the limit.
  for (uint64_t i = 0; i <= kMaxCollectedBytes / 128; ++i) runs.append(Bytes({129, 'x'}));
  bool ok = true;
  EXPECT_EQ(Encode(CRun_Length_Filter::Decode, runs, &ok), ByteString());
  EXPECT_FALSE(ok);

  // A progressive JPEG claiming 60000 x 60000 pixels needs all its
  // coefficients at once: refused instead of allocating them.
  ByteString jpeg = ReadFile(Fixture("progressive.jpg"));
  size_t sof = 0;
  // Finds the progressive frame header, FF C2. The bound of eight keeps both bytes of the width,
  // at offsets 7 and 8, inside the data.
  for (size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2) sof = i;
  ASSERT_GT(sof, 0u);
  // After the marker come two length bytes and one precision byte, so the height is at offset 5
  // and the width at 7, high byte first: 0xEA60 = 234 * 256 + 96 = 60000.
  for (size_t at : {sof + 5, sof + 7}) {
    jpeg[at] = 0xEA;  // 60000
    jpeg[at + 1] = 0x60;
  }
  EXPECT_EQ(FilterError([&] { Decode(std::make_shared<DCTDecodeFilter>(DCTFilterParms{}), jpeg, 64); }),
            "DCT: invalid data");
}

}  // namespace
}  // namespace Core::test
