// JPEG, JPEG 2000 and JBIG2 decoding, checked against djpeg, opj_decompress
// and jbig2dec on fixtures and corpus streams.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "ChainSupport.h"
#include "WindowedSource.h"
#include "filters/decode/DCTFilter.h"
#include "filters/decode/ImageCodecs.h"
#include "filters/decode/JBIG2Filter.h"
#include "filters/decode/SimpleFilters.h"

namespace Core::test {
namespace {

// The samples of a binary PNM (P4, P5, P6), after its header.
struct Pnm {
  int width = 0, height = 0, maxval = 1;
  ByteString samples;
};

Pnm ParsePnm(const ByteString& data) {
  Pnm p;
  size_t pos = 2;
  int fields[3] = {0, 0, 0};
  const int count = data.size() > 1 && data[1] == '4' ? 2 : 3;
  for (int f = 0; f < count; ++f) {
    while (pos < data.size() && (std::isspace(data[pos]) || data[pos] == '#')) {
      if (data[pos] == '#')
        while (pos < data.size() && data[pos] != '\n') ++pos;
      else
        ++pos;
    }
    while (pos < data.size() && std::isdigit(data[pos])) fields[f] = fields[f] * 10 + (data[pos++] - '0');
  }
  ++pos;  // the single white-space character after the header
  p.width = fields[0];
  p.height = fields[1];
  p.maxval = count == 2 ? 1 : fields[2];
  if (pos <= data.size()) p.samples = data.substr(pos);
  return p;
}

ByteString DecodeDCT(const ByteString& jpeg, int colorTransform = 1, uint64_t chunk = 4096) {
  DCTFilterParms parms;
  parms.ColorTransform = colorTransform;
  return Decode(std::make_shared<DCTDecodeFilter>(parms), jpeg, chunk);
}

Pnm Djpeg(const ByteString& jpeg) {
  const std::string dir = ScratchDir();
  WriteFile(dir + "/in.jpg", jpeg);
  Pnm p = ParsePnm(RunTool("djpeg -pnm " + Quote(dir + "/in.jpg")));
  std::filesystem::remove_all(dir);
  return p;
}

TEST(DCTFilter, DecodesAsDjpegDoes) {
  std::vector<std::pair<std::string, ByteString>> jpegs = {
      {"rgb", ReadFile(Fixture("rgb.jpg"))},
      {"gray", ReadFile(Fixture("gray.jpg"))},
      {"progressive", ReadFile(Fixture("progressive.jpg"))},
      {"pdf 2.0 image", QpdfRaw(Corpus("pdf20/PDF 2.0 image with BPC.pdf"), 6)},
      {"pdfium bug_650", QpdfRaw(Corpus("pdfium/bug_650.pdf"), 15)},
  };
  for (const auto& [name, jpeg] : jpegs) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(jpeg.empty());
    const Pnm expected = Djpeg(jpeg);
    ASSERT_FALSE(expected.samples.empty());
    EXPECT_EQ(DecodeDCT(jpeg, 1, 1000), expected.samples);
  }
}

TEST(DCTFilter, ColorTransformAndAdobeMarker) {
  // A red JFIF image with ColorTransform 0 comes out as raw YCbCr.
  const ByteString ycc = DecodeDCT(ReadFile(Fixture("red.jpg")), 0);
  ASSERT_EQ(ycc.size(), 16u * 16u * 3u);
  EXPECT_NEAR(ycc[0], 76, 3);
  EXPECT_NEAR(ycc[1], 85, 3);
  EXPECT_NEAR(ycc[2], 255, 3);
  const ByteString rgb = DecodeDCT(ReadFile(Fixture("red.jpg")), 1);
  EXPECT_NEAR(rgb[0], 255, 3);
  EXPECT_NEAR(rgb[1], 0, 3);

  // An Adobe-marked CMYK image gives four bytes per pixel whatever
  // ColorTransform says.
  const ByteString cmyk = ReadFile(Fixture("cmyk.jpg"));
  const ByteString a = DecodeDCT(cmyk, 0), b = DecodeDCT(cmyk, 1);
  EXPECT_EQ(a.size(), 37u * 23u * 4u);
  EXPECT_EQ(a, b);
}

// The image cut in the middle of its last scan, after its start-of-scan marker.
ByteString CutInLastScan(const ByteString& jpeg) {
  size_t sos = 0;
  for (size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
  EXPECT_GT(sos, 0u);
  return jpeg.substr(0, sos + (jpeg.size() - sos) / 2);
}

TEST(DCTFilter, TruncatedDataStillDeliversEveryScanline) {
  const ByteString cut = CutInLastScan(ReadFile(Fixture("rgb.jpg")));
  std::string err = FilterError([&] { EXPECT_EQ(DecodeDCT(cut).size(), 37u * 23u * 3u); });
  EXPECT_EQ(err, "");
}

TEST(DCTFilter, BadDataAndSourceErrors) {
  EXPECT_EQ(FilterError([&] { DecodeDCT(Bytes("this is no JPEG data at all")); }), "DCT: invalid data");
  EXPECT_EQ(FilterError([&] { DecodeDCT(ByteString()); }), "DCT: invalid data");
  // Corrupt scan data: an error or a complete image, never a crash.
  ByteString jpeg = ReadFile(Fixture("progressive.jpg"));
  for (size_t i = jpeg.size() / 3; i < jpeg.size() - 2; i += 7) jpeg[i] = uint8_t(jpeg[i] * 31 + 7);
  const std::string err = FilterError([&] { DecodeDCT(jpeg); });
  EXPECT_TRUE(err.empty() || err == "DCT: invalid data") << err;

  // An error of the stage beneath comes through as it is.
  TestFile file;
  PDFObjectArray names;
  names.Add_Opt(new PDFObjectName("AHx"));
  names.Add_Opt(new PDFObjectName("DCT"));
  auto chain = _CosApplyFilters(file, std::make_shared<MemoryInputStream>(Bytes("FFD8FFXX>")), &names, nullptr);
  EXPECT_EQ(FilterError([&] { ReadAll(*chain); }), "ASCIIHex: invalid data");
}

using Core::testing::WindowedSource;

TEST(DCTFilter, ReadsNoBytePastTheImage) {
  const ByteString trailer = Bytes("\nEI Q");
  for (const char* fixture : {"rgb.jpg", "progressive.jpg"}) {
    const ByteString jpeg = ReadFile(Fixture(fixture));
    const ByteString expected = Djpeg(jpeg).samples;
    ASSERT_FALSE(expected.empty());
    // Windows of one byte, of a few bytes (markers and segments straddle
    // them), of a block, and a source that lends none.
    for (uint64_t window : {uint64_t(0), uint64_t(1), uint64_t(7), uint64_t(4096), uint64_t(1) << 20}) {
      SCOPED_TRACE(std::string(fixture) + " window " + std::to_string(window));
      auto source = std::make_shared<WindowedSource>(jpeg + trailer, window);
      DecodeStream stream(source, std::make_shared<DCTDecodeFilter>(DCTFilterParms{}));
      // In small reads, so that the window is given back between scanlines.
      ByteString decoded;
      uint8_t part[50];
      for (uint64_t n; (n = stream.Read(part, sizeof part)) > 0;) decoded.append(part, n);
      EXPECT_EQ(decoded, expected);
      stream.Finalize();
      EXPECT_EQ(source->Position(), jpeg.size());

      // Finalize without a read skips the whole image too.
      auto unread = std::make_shared<WindowedSource>(jpeg + trailer, window);
      DecodeStream skipped(unread, std::make_shared<DCTDecodeFilter>(DCTFilterParms{}));
      skipped.Finalize();
      EXPECT_EQ(unread->Position(), jpeg.size());

      // Cut short, it still ends as if complete, at the end of the source.
      const ByteString cut = CutInLastScan(jpeg);
      auto shortSource = std::make_shared<WindowedSource>(cut, window);
      DecodeStream truncated(shortSource, std::make_shared<DCTDecodeFilter>(DCTFilterParms{}));
      EXPECT_EQ(FilterError([&] { EXPECT_EQ(ReadAll(truncated).size(), expected.size()); }), "");
      EXPECT_EQ(shortSource->Position(), cut.size());
    }
  }
}

// --- JPEG 2000 ----------------------------------------------------------------

struct JpxResult {
  bool ok = false;
  ByteString samples;
  DecodeContext context;
};

JpxResult DecodeJPX(const ByteString& data, std::shared_ptr<DecodeColorSpace> cs = nullptr) {
  JpxResult r;
  r.context.colorSpace = std::move(cs);
  uint8_t* out = nullptr;
  uint64_t n = 0;
  r.ok = CJPX_Filter::Decode(data.data(), data.size(), &out, &n, &r.context);
  if (out) r.samples.assign(out, n);
  delete[] out;
  return r;
}

Pnm OpjDecompress(const ByteString& data, const std::string& ext, const std::string& outExt) {
  const std::string dir = ScratchDir();
  WriteFile(dir + "/in." + ext, data);
  RunTool("opj_decompress -i " + Quote(dir + "/in." + ext) + " -o " + Quote(dir + "/out." + outExt), false);
  Pnm p = ParsePnm(ReadFile(dir + "/out." + outExt));
  std::filesystem::remove_all(dir);
  return p;
}

TEST(JPXFilter, DecodesAsOpjDecompressScaledToEightBits) {
  struct Case { const char* file; const char* ext; const char* out; int family; };
  const Case cases[] = {{"rgb.jp2", "jp2", "ppm", kFamilyDeviceRGB},
                        {"gray.j2k", "j2k", "pgm", -1},  // a raw codestream names no colour space
                        {"gray16.jp2", "jp2", "pgm", kFamilyDeviceGray}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ByteString data = ReadFile(Fixture(c.file));
    const JpxResult r = DecodeJPX(data);
    ASSERT_TRUE(r.ok);
    const Pnm ref = OpjDecompress(data, c.ext, c.out);
    ByteString expected = ref.samples;
    if (ref.maxval > 255) {
      // 16-bit samples, most significant byte first: rounded to the top 8 bits.
      expected.clear();
      for (size_t i = 0; i + 1 < ref.samples.size(); i += 2) {
        const int v = (ref.samples[i] << 8) | ref.samples[i + 1];
        expected.push_back(uint8_t(std::min(255, (v + 128) >> 8)));
      }
    }
    EXPECT_EQ(r.samples, expected);
    if (c.family < 0) {
      // One component is marked gray whatever the codestream says.
      ASSERT_TRUE(r.context.colorSpace);
      EXPECT_EQ(r.context.colorSpace->GetFamily(), kFamilyDeviceGray);
    } else {
      ASSERT_TRUE(r.context.colorSpace);
      EXPECT_EQ(r.context.colorSpace->GetFamily(), c.family);
    }
  }
}

// Chroma at half the resolution (4:2:0): every component reaches the image
// grid and sYCC becomes RGB, as opj_decompress writes it (its integer
// conversion differs from the rounded one by at most 1).
TEST(JPXFilter, SubsampledSyccIsUpsampledAndConvertedToRgb) {
  const ByteString data = ReadFile(Fixture("ycc420.jp2"));
  for (const bool supplied : {false, true}) {
    SCOPED_TRACE(supplied ? "DeviceRGB in the dictionary" : "no colour space");
    const JpxResult r = DecodeJPX(data, supplied ? DecodeColorSpaces::NewDeviceRgb() : nullptr);
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.context.colorSpace);
    EXPECT_EQ(r.context.colorSpace->GetFamily(), kFamilyDeviceRGB);
    const Pnm ref = OpjDecompress(data, "jp2", "ppm");
    ASSERT_EQ(ref.width, 31);
    ASSERT_EQ(ref.height, 23);
    ASSERT_EQ(r.samples.size(), ref.samples.size());
    int worst = 0;
    for (size_t i = 0; i < ref.samples.size(); ++i) worst = std::max(worst, std::abs(r.samples[i] - ref.samples[i]));
    EXPECT_LE(worst, 1);
  }
}

// The colours opj_decompress writes for an image of four components whose
// header marks one as opacity (it writes them as PAM, RGBA).
ByteString OpjColours(const ByteString& data, size_t pixels) {
  const std::string dir = ScratchDir();
  WriteFile(dir + "/in.jp2", data);
  RunTool("opj_decompress -i " + Quote(dir + "/in.jp2") + " -o " + Quote(dir + "/out.ppm"), false);
  ByteString rgba = ReadFile(dir + "/out.ppm");
  std::filesystem::remove_all(dir);
  ByteString colours;
  if (rgba.size() < pixels * 4) return colours;
  rgba = rgba.substr(rgba.size() - pixels * 4);
  for (size_t i = 0; i < rgba.size(); ++i)
    if (i % 4 != 3) colours.push_back(rgba[i]);
  return colours;
}

TEST(JPXFilter, PaletteAppliedUnlessTheSpaceIsIndexed) {
  const ByteString data = ReadFile(Fixture("palette.jp2"));
  const ByteString colours = OpjDecompress(data, "jp2", "ppm").samples;
  // No colour space in the dictionary: the palette gives RGB.
  const JpxResult rgb = DecodeJPX(data);
  ASSERT_TRUE(rgb.ok);
  EXPECT_EQ(rgb.samples, colours);
  EXPECT_EQ(rgb.context.colorSpace, DecodeColorSpaces::DefaultRgb());
  // A device space in the dictionary: the palette's colours in it, as
  // other readers draw them, never the indices as grey levels.
  auto deviceRgb = std::make_shared<BasicColorSpace>(kFamilyDeviceRGB, 3);
  const JpxResult named = DecodeJPX(data, deviceRgb);
  ASSERT_TRUE(named.ok);
  EXPECT_EQ(named.samples, colours);
  EXPECT_EQ(named.context.colorSpace, deviceRgb);
  // An Indexed colour space: the samples stay indices and it keeps its place.
  auto indexed = std::make_shared<BasicColorSpace>(kFamilyIndexed, 1, DecodeColorSpaces::DefaultRgb());
  const JpxResult idx = DecodeJPX(data, indexed);
  ASSERT_TRUE(idx.ok);
  ByteString expected;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) expected.push_back(uint8_t(x / 2));
  EXPECT_EQ(idx.samples, expected);
  EXPECT_EQ(idx.context.colorSpace, indexed);
}

// Channel definitions that take the components in another order (the third
// is red, the first blue) and mark the last as opacity: the colours in the
// order they name, whether or not the dictionary names the space.
TEST(JPXFilter, ChannelDefinitionsOrderTheColours) {
  constexpr size_t kPixels = 37 * 23;
  const ByteString four = ReadFile(Fixture("four.jp2"));
  ByteString swapped = four;
  const size_t cdef = swapped.find(Bytes("cdef"));
  ASSERT_NE(cdef, ByteString::npos);
  // Entries of channel, type and association from cdef + 6; the association's low byte is the entry's sixth.
  const size_t first = cdef + 6 + 5, third = cdef + 6 + 2 * 6 + 5;
  ASSERT_EQ(swapped[first], 1);
  ASSERT_EQ(swapped[third], 3);
  swapped[first] = 3;
  swapped[third] = 1;
  const ByteString colours = OpjColours(swapped, kPixels);
  ASSERT_EQ(colours.size(), kPixels * 3);
  ASSERT_NE(colours, OpjColours(four, kPixels));
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "DeviceRGB in the dictionary" : "no colour space");
    const JpxResult r = DecodeJPX(swapped, named ? std::make_shared<BasicColorSpace>(kFamilyDeviceRGB, 3) : nullptr);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.samples, colours);
  }
}

TEST(JPXFilter, ColourSpaceSettlement) {
  // Four components of which the header marks the last as opacity: the
  // colours alone, RGB, whether the dictionary names the space or not.
  const ByteString four = ReadFile(Fixture("four.jp2"));
  const ByteString colours = OpjColours(four, 37u * 23u);
  ASSERT_EQ(colours.size(), 37u * 23u * 3u);
  const JpxResult r = DecodeJPX(four);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.samples, colours);
  EXPECT_EQ(r.context.colorSpace, DecodeColorSpaces::DefaultRgb());
  auto deviceRgb = std::make_shared<BasicColorSpace>(kFamilyDeviceRGB, 3);
  const JpxResult named = DecodeJPX(four, deviceRgb);
  ASSERT_TRUE(named.ok);
  EXPECT_EQ(named.samples, colours);
  EXPECT_EQ(named.context.colorSpace, deviceRgb);
  // Four colour components: CMYK.
  const JpxResult cmyk = DecodeJPX(ReadFile(Fixture("cmyk.jp2")));
  ASSERT_TRUE(cmyk.ok);
  EXPECT_EQ(cmyk.samples.size(), 37u * 23u * 4u);
  EXPECT_EQ(cmyk.context.colorSpace, DecodeColorSpaces::DefaultCmyk());
  // A raw codestream of three components names no space: RGB.
  const JpxResult raw = DecodeJPX(ReadFile(Fixture("rgb.j2k")));
  ASSERT_TRUE(raw.ok);
  EXPECT_EQ(raw.samples, DecodeJPX(ReadFile(Fixture("rgb.jp2"))).samples);
  EXPECT_EQ(raw.context.colorSpace, DecodeColorSpaces::DefaultRgb());
  // An Indexed space over a base of as many components as the image: the base.
  const ByteString rgb = ReadFile(Fixture("rgb.jp2"));
  auto base = std::make_shared<BasicColorSpace>(kFamilyCalRGB, 3);
  const JpxResult b = DecodeJPX(rgb, std::make_shared<BasicColorSpace>(kFamilyIndexed, 1, base));
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.context.colorSpace, base);
}

TEST(JPXFilter, BadDataFailsWithoutCrashing) {
  EXPECT_FALSE(DecodeJPX(ReadFile(Fixture("offset.jp2"))).ok);  // grid not at 0,0
  EXPECT_FALSE(DecodeJPX(ByteString()).ok);
  EXPECT_FALSE(DecodeJPX(Bytes("not JPEG 2000 data")).ok);
  const ByteString rgb = ReadFile(Fixture("rgb.jp2"));
  EXPECT_FALSE(DecodeJPX(rgb.substr(0, 60)).ok);
  ByteString noisy = rgb;
  for (size_t i = 200; i < noisy.size(); i += 5) noisy[i] ^= 0x55;
  DecodeJPX(noisy);  // either result, no crash
  // Header boxes cut short or with a channel count past their end.
  const ByteString four = ReadFile(Fixture("four.jp2"));
  const size_t cdef = four.find(Bytes("cdef"));
  ASSERT_NE(cdef, ByteString::npos);
  for (size_t cut : {cdef - 2, cdef + 4, cdef + 9}) DecodeJPX(four.substr(0, cut));
  ByteString counted = four;
  counted[cdef + 4] = 0xFF;
  counted[cdef + 5] = 0xFF;
  DecodeJPX(counted);

  // A codestream claiming 65535 x 65535 pixels in one tile is refused before
  // anything that size is allocated.
  ByteString huge = ReadFile(Fixture("gray.j2k"));
  ASSERT_EQ(huge[2], 0xFF);
  ASSERT_EQ(huge[3], 0x51);  // SIZ
  for (size_t at : {8u, 12u, 24u, 28u}) {
    huge[at] = 0;
    huge[at + 1] = 0;
    huge[at + 2] = 0xFF;
    huge[at + 3] = 0xFF;
  }
  EXPECT_FALSE(DecodeJPX(huge).ok);
}

TEST(JPXFilter, PlainBufferDecoderKeepsLowBytes) {
  const ByteString data = ReadFile(Fixture("gray16.jp2"));
  const Pnm ref = OpjDecompress(data, "jp2", "pgm");
  ASSERT_EQ(ref.maxval, 65535);
  uint8_t* out = nullptr;
  uint64_t n = 0;
  DecodeContext context;
  ASSERT_TRUE(CJasper_Filter::Decode(data.data(), data.size(), &out, &n, &context));
  ByteString expected;
  for (size_t i = 1; i < ref.samples.size(); i += 2) expected.push_back(ref.samples[i]);
  EXPECT_EQ(ByteString(out, n), expected);
  delete[] out;
  ASSERT_TRUE(context.colorSpace);
  EXPECT_EQ(context.colorSpace->GetFamily(), kFamilyDeviceGray);
  EXPECT_FALSE(CJasper_Filter::Decode(data.data(), 40, &out, &n, nullptr));
}

// --- JBIG2 --------------------------------------------------------------------

ByteString Jbig2dec(const ByteString& globals, const ByteString& page) {
  const std::string dir = ScratchDir();
  WriteFile(dir + "/page", page);
  std::string args = Quote(dir + "/page");
  if (!globals.empty()) {
    WriteFile(dir + "/globals", globals);
    args = Quote(dir + "/globals") + " " + args;
  }
  RunTool("jbig2dec -e -t pbm -o " + Quote(dir + "/out.pbm") + " " + args, false);
  const ByteString pbm = ReadFile(dir + "/out.pbm");
  std::filesystem::remove_all(dir);
  return ParsePnm(pbm).samples;
}

TEST(JBIG2Filter, DecodesAsJbig2decWithGlobalsFirst) {
  struct Case { const char* file; int object, globals; };
  const Case cases[] = {{"pdfium/bug_1087.pdf", 5, 4}, {"pdfium/bug_631912.pdf", 5, 4},
                        {"pdfium/bug_867501.pdf", 5, 0}};  // rejected by jbig2dec: empty
  InstallDataStreamOpener();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string pdf = Corpus(c.file);
    const ByteString page = QpdfRaw(pdf, c.object);
    const ByteString globals = c.globals ? QpdfDecoded(pdf, c.globals) : ByteString();
    ByteString expected = Jbig2dec(globals, page);
    for (auto& b : expected) b = uint8_t(~b);

    // Through the chain, the globals read from their stream object.
    TestFile file;
    file.Set(unsigned(c.globals), new DataStream(globals));
    auto dict = QpdfStreamDict(pdf, c.object);
    auto chain = _CosApplyFilters(file, std::make_shared<MemoryInputStream>(page), dict->Find("Filter"),
                                  dict->Find("DecodeParms"));
    EXPECT_EQ(ReadAll(*chain, 100), expected);
  }
  SetStreamDataOpener(nullptr);
}

TEST(JBIG2Filter, RejectedDataGivesAnEmptyStream) {
  EXPECT_EQ(Decode(std::make_shared<JBIG2DecodeFilter>(JBIG2FilterParms{}), Bytes("garbage data here")),
            ByteString());
  EXPECT_EQ(Decode(std::make_shared<JBIG2DecodeFilter>(JBIG2FilterParms{}), ByteString()), ByteString());
  // A page information segment claiming 65536 x 65536 pixels (512 MiB):
  // refused by the allocation limit instead of taking the memory.
  const ByteString bomb = Bytes({0, 0, 0, 0, 0x30, 0x00, 0x01, 0, 0, 0, 19,      // header
                                 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,  // width, height
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});               // rest
  EXPECT_EQ(Decode(std::make_shared<JBIG2DecodeFilter>(JBIG2FilterParms{}), bomb), ByteString());
}

// A segment of the embedded stream: one byte of referred-to count (none),
// one of page association.
ByteString Segment(uint32_t number, uint8_t type, const ByteString& data) {
  auto be32 = [](uint32_t v) { return Bytes({int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)}); };
  return be32(number) + Bytes({type, 0x00, 0x01}) + be32(uint32_t(data.size())) + data;
}

// A text region's data: region information, flags, the fields the flags
// call for (filled with 0x5A), the instance count, then coded bytes.
ByteString TextRegion(uint16_t flags, int fieldBytes, uint32_t count) {
  ByteString data(17, 0x11);
  data += Bytes({flags >> 8, flags & 0xFF}) + ByteString(size_t(fieldBytes), 0x5A);
  data += Bytes({int(count >> 24), int((count >> 16) & 0xFF), int((count >> 8) & 0xFF), int(count & 0xFF)});
  return data + Bytes("coded");
}

TEST(JBIG2Filter, ATextRegionsInstanceCountIsCutToWhatAPageHolds) {
  constexpr uint32_t kCap = CJBIG2_Filter::kMaxTextInstances;
  constexpr uint32_t kDamaged = 477102080;
  const ByteString pageInfo = Segment(1, 48, ByteString(19, 0));
  struct Row {
    const char* name;
    uint8_t type;
    uint16_t flags;
    int fieldBytes;  // Huffman table choice 2, refinement template fields 4
    uint32_t count, expected;
  };
  const Row rows[] = {
      {"arithmetic, immediate", 6, 0x0004, 0, kDamaged, kCap},
      {"Huffman", 6, 0x0001, 2, kDamaged, kCap},
      {"Huffman, refined with template 0", 7, 0x0003, 6, kDamaged, kCap},
      {"refined with template 1: no template fields", 4, 0x8002, 0, kDamaged, kCap},
      {"a count a page can hold stays", 6, 0x0000, 0, 12345, 12345},
      {"a generic region is no text region", 38, 0x0000, 0, kDamaged, kDamaged},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ByteString data = pageInfo + Segment(2, row.type, TextRegion(row.flags, row.fieldBytes, row.count));
    ByteString expected = pageInfo + Segment(2, row.type, TextRegion(row.flags, row.fieldBytes, row.expected));
    CJBIG2_Filter::CapTextInstances(data.data(), data.size());
    EXPECT_EQ(data, expected);
  }
  // A segment cut short before its count is left as it is.
  ByteString cut = pageInfo + Segment(2, 6, TextRegion(0, 0, kDamaged));
  cut.resize(cut.size() - 8);
  const ByteString before = cut;
  CJBIG2_Filter::CapTextInstances(cut.data(), cut.size());
  EXPECT_EQ(cut, before);
}

// A damaged file found by fuzzing: a symbol dictionary of five symbols, then
// an immediate text region claiming 477,102,080 instances in 41 bytes, most
// with symbol IDs out of range. jbig2dec decoded every one of them (minutes);
// cut to the cap, the page comes out.
TEST(JBIG2Filter, ADamagedInstanceCountEndsWithThePage) {
  const std::string hex =
      "00000000000100000000b2000003fffdff02fefefe0000000500000005623e98d7c8bf17a89ac0454cba05c974e7520b"
      "3be0e30a4acbb2c23feaf855392df5337cff6d328bc90e762c35053045080377500a5adaa6ff489fd467ac4b93311037"
      "8d3e34e46a3bde72d593408311139adbd1a15eba0ca94b7740007346dcd7c978949c37bfe32ac58b9663169fbe7d684f"
      "0d37962d2be3921357c592f5792bc42e7ba0099ef10146c6abe817bbc2925cb7d8a3a9468fcc70f56f12c7ffac000000"
      "013000010000001300000480000002d0000000780000007800000000000002062200010000002900000480000002d000"
      "00000000ffff5f2000041c70000000000000000000059dad66882ccfec636d202f496d3120446f20510a";
  ByteString data;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) data.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  constexpr size_t kPageBytes = 1152 / 8 * 720;
  EXPECT_EQ(Decode(std::make_shared<JBIG2DecodeFilter>(JBIG2FilterParms{}), data).size(), kPageBytes);
}

// --- The codec libraries -------------------------------------------------------

bool Mapped(const char* library) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Each library is opened by the first image that needs it, not with the
// process: a page without such images maps none of them. The child process
// starts afresh, whatever this one decoded before.
TEST(ImageCodecLibraries, EachIsOpenedByTheFirstImageThatNeedsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto expectMapped = [](bool jpeg, bool jpeg2000, bool jbig2, const char* after) {
    const std::pair<const char*, bool> libraries[] = {
        {"libjpeg.so.62", jpeg}, {"libopenjp2.so.7", jpeg2000}, {"libjbig2dec.so.0", jbig2}};
    for (const auto& [library, expected] : libraries) {
      if (Mapped(library) != expected) {
        std::fprintf(stderr, "%s %s after %s\n", library, expected ? "not mapped" : "mapped", after);
        std::exit(EXIT_FAILURE);
      }
    }
  };
  EXPECT_EXIT(
      {
        expectMapped(false, false, false, "the start");
        EXPECT_EQ(Decode(std::make_shared<ASCIIHexDecodeFilter>(), Bytes("414243>")), Bytes("ABC"));
        expectMapped(false, false, false, "a stream of another filter");
        // Drawing threads may meet their first JPEG image at once.
        const ByteString jpeg = ReadFile(Fixture("rgb.jpg"));
        const ByteString expected = Djpeg(jpeg).samples;
        constexpr int kThreads = 8;
        std::vector<ByteString> decoded(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { decoded[t] = DecodeDCT(jpeg); });
        for (auto& t : threads) t.join();
        for (const ByteString& d : decoded) EXPECT_EQ(d, expected);
        expectMapped(true, false, false, "a JPEG image");
        EXPECT_TRUE(DecodeJPX(ReadFile(Fixture("rgb.jp2"))).ok);
        expectMapped(true, true, false, "a JPEG 2000 image");
        Decode(std::make_shared<JBIG2DecodeFilter>(JBIG2FilterParms{}), Bytes("JBIG2 data"));
        expectMapped(true, true, true, "a JBIG2 image");
        std::exit(::testing::Test::HasFailure() ? EXIT_FAILURE : EXIT_SUCCESS);
      },
      ::testing::ExitedWithCode(EXIT_SUCCESS), "");
}

}  // namespace
}  // namespace Core::test
