// CCITT fax decoding of data made by libtiff, checked against poppler's
// pdfimages, and the fax parameters that change what is decoded.
#include <filesystem>

#include "ChainSupport.h"
#include "filters/decode/FaxFilter.h"

namespace Core::test {
namespace {

constexpr int kWidth = 203, kHeight = 37, kRowBytes = (kWidth + 7) / 8;

// pdfimages' rows of the fixture's images (PBM: 1 is black), in drawing order.
const std::vector<ByteString>& PopplerRows() {
  static const std::vector<ByteString> rows = [] {
    std::vector<ByteString> out;
    const std::string dir = ScratchDir();
    RunTool("pdfimages " + Quote(Fixture("ccitt.pdf")) + " " + Quote(dir + "/img"));
    for (int i = 0; i < 4; ++i) {
      const ByteString pbm = ReadFile(dir + "/img-00" + std::to_string(i) + ".pbm");
      // "P4\n203 37\n" then the rows.
      out.push_back(pbm.substr(pbm.size() - size_t(kRowBytes * kHeight)));
    }
    std::filesystem::remove_all(dir);
    return out;
  }();
  return rows;
}

ByteString Inverted(ByteString b) {
  for (auto& c : b) c = uint8_t(~c);
  return b;
}

// The first rows without the padding bits past the last column, which carry
// no pixels (poppler and this decoder pad differently).
ByteString Pixels(const ByteString& rows, int count = kHeight) {
  ByteString out = rows.substr(0, size_t(kRowBytes * count));
  const uint8_t keep = uint8_t(0xFF << (8 * kRowBytes - kWidth));
  for (int r = 0; r < count; ++r) out[size_t(r * kRowBytes + kRowBytes - 1)] &= keep;
  return out;
}

// The fixture's image decoded through the chain, with extra or changed
// parameters given as (key, object).
ByteString DecodeImage(int object, std::vector<std::pair<std::string, PDFObject*>> change = {},
                       std::shared_ptr<MemoryInputStream>* sourceOut = nullptr) {
  TestFile file;
  auto dict = QpdfStreamDict(Fixture("ccitt.pdf"), object);
  auto* parms = static_cast<PDFObjectDict*>(dict->Find("DecodeParms"));
  for (auto& [k, v] : change) {
    delete parms->Remove(k.c_str());
    parms->Put_Opt(k, v);
  }
  auto source = std::make_shared<MemoryInputStream>(QpdfRaw(Fixture("ccitt.pdf"), object));
  if (sourceOut) *sourceOut = source;
  auto chain = _CosApplyFilters(file, source, dict->Find("Filter"), parms);
  return ReadAll(*chain, 100);
}

TEST(FaxFilter, FirstRowsEqualPdfimages) {
  // Group 4, Group 3 one-dimensional, two-dimensional (K 4) and byte-aligned.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const ByteString rows = DecodeImage(4 + i);
    ASSERT_GE(rows.size(), size_t(kRowBytes * kHeight));
    const ByteString ours = Pixels(rows), theirs = Pixels(Inverted(PopplerRows()[size_t(i)]));
    for (int r = 0; r < kHeight; ++r)
      EXPECT_EQ(ours.substr(size_t(r * kRowBytes), kRowBytes), theirs.substr(size_t(r * kRowBytes), kRowBytes))
          << "row " << r;
  }
}

// The PBM pdfimages writes for image number num of page 1 (as pdfimages -list
// counts them).
ByteString PopplerImage(const std::string& pdf, int num) {
  const std::string dir = ScratchDir();
  RunTool("pdfimages -f 1 -l 1 " + Quote(pdf) + " " + Quote(dir + "/i"), false);
  char name[32];
  std::snprintf(name, sizeof name, "/i-%03d.pbm", num);
  const ByteString pbm = ReadFile(dir + name);
  std::filesystem::remove_all(dir);
  return pbm;
}

TEST(FaxFilter, CorpusImagesEqualPdfimages) {
  // rows: how many rows the data holds (a damaged file holds fewer than its Height).
  struct Image { std::string file; int object, num, width, height, rows; };
  const Image images[] = {
      {Corpus("py-pdf/007-imagemagick-images_imagemagick-CCITTFaxDecode.pdf"), 8, 0, 16, 16, 16},
  };
  for (const auto& im : images) {
    SCOPED_TRACE(im.file);
    const size_t rowBytes = size_t(im.width + 7) / 8, size = rowBytes * size_t(im.height);
    const ByteString pbm = PopplerImage(im.file, im.num);
    ASSERT_GE(pbm.size(), size);
    TestFile file;
    auto dict = QpdfStreamDict(im.file, im.object);
    auto chain = _CosApplyFilters(file, std::make_shared<MemoryInputStream>(QpdfRaw(im.file, im.object)),
                                  dict->Find("Filter"), dict->Find("DecodeParms"));
    ByteString ours = ReadAll(*chain);
    const size_t held = rowBytes * size_t(im.rows);
    ASSERT_GE(ours.size(), held);
    ByteString theirs = Inverted(pbm.substr(pbm.size() - size));
    const uint8_t keep = uint8_t(0xFF << (8 * rowBytes - size_t(im.width)));
    for (size_t r = 0; r < size_t(im.rows); ++r) {
      ours[r * rowBytes + rowBytes - 1] &= keep;
      theirs[r * rowBytes + rowBytes - 1] &= keep;
    }
    EXPECT_EQ(ours.substr(0, held), theirs.substr(0, held));
  }
}

TEST(FaxFilter, EndOfBlockGivesOneExtraWhiteRowThenEnds) {
  const ByteString rows = DecodeImage(4);
  ASSERT_EQ(rows.size(), size_t(kRowBytes * (kHeight + 1)));
  const ByteString extra = rows.substr(size_t(kRowBytes * kHeight));
  // Every pixel white; the padding bits past Columns stay set too.
  EXPECT_EQ(extra, ByteString(size_t(kRowBytes), 0xFF));
}

TEST(FaxFilter, BlackIs1InvertsAndRowsChangeNothing) {
  const ByteString black1 = DecodeImage(5, {{"BlackIs1", new PDFObjectBool(true)}});
  EXPECT_EQ(Pixels(black1), Pixels(PopplerRows()[1]));
  // Rows does not limit decoding.
  EXPECT_EQ(DecodeImage(5, {{"Rows", new PDFObjectInt(10)}}), DecodeImage(5));
}

TEST(FaxFilter, EndOfLineDropsALastRowThatNoEOLFollows) {
  const ByteString plain = DecodeImage(5);
  const ByteString eol = DecodeImage(5, {{"EndOfLine", new PDFObjectBool(true)}});
  ASSERT_EQ(plain.size(), size_t(kRowBytes * kHeight));
  EXPECT_EQ(eol, plain.substr(0, plain.size() - size_t(kRowBytes)));
}

TEST(FaxFilter, FinalizeLeavesTheSourceBehindTheData) {
  std::shared_ptr<MemoryInputStream> source;
  TestFile file;
  auto dict = QpdfStreamDict(Fixture("ccitt.pdf"), 4);
  const ByteString raw = QpdfRaw(Fixture("ccitt.pdf"), 4);
  source = std::make_shared<MemoryInputStream>(raw + Bytes("\nEI Q"));
  auto chain = _CosApplyFilters(file, source, dict->Find("Filter"), dict->Find("DecodeParms"));
  std::vector<uint8_t> image(size_t(kRowBytes * kHeight));
  ASSERT_EQ(chain->Read(image.data(), image.size()), image.size());
  chain->Finalize();
  EXPECT_EQ(source->GetPosition(), raw.size());
}

TEST(FaxFilter, WrongColumnsNeverCrashOrHang) {
  for (int columns : {1, 100, 300, 5000}) {
    SCOPED_TRACE(columns);
    for (int object = 4; object < 8; ++object) {
      const ByteString rows = DecodeImage(object, {{"Columns", new PDFObjectInt(columns)}});
      // Every row takes at least one bit of the data.
      EXPECT_LE(rows.size(), size_t((columns + 7) / 8) * 8 * 400);
    }
  }
  for (long long columns : {0LL, -5LL, 1LL << 31, (1LL << 21)}) {
    SCOPED_TRACE(columns);
    EXPECT_EQ(FilterError([&] { DecodeImage(4, {{"Columns", new PDFObjectInt(columns)}}); }),
              "CCITTFax: invalid Columns");
  }
}

// Bits written most significant first, padded with zeros.
ByteString BitString(const std::string& bits) {
  ByteString out((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') out[i / 8] |= uint8_t(0x80 >> (i % 8));
  return out;
}

TEST(FaxFilter, OneDimensionalCodes) {
  CCITTFaxFilterParms p;
  p.K = 0;
  // White 1728 (make-up) then white 0: an all-white row. Then white 2 black 3
  // white 1723 on the next row; then an EOL and too few bits for a row.
  const ByteString data = BitString(std::string("010011011") + "00110101" + "0111" + "10" +
                                    "010011011" + "010011011" + "000000000001");
  const ByteString rows = Decode(std::make_shared<CCITTFaxDecodeFilter>(p), data);
  ASSERT_EQ(rows.size(), 2 * 216u);
  EXPECT_EQ(rows.substr(0, 216), ByteString(216, 0xFF));
  EXPECT_EQ(rows[216], 0xC7);  // 11000111
  EXPECT_EQ(rows.substr(217), ByteString(215, 0xFF));
}

TEST(FaxFilter, ExtendedMakeUpCodesServeBothColours) {
  CCITTFaxFilterParms p;
  p.K = 0;
  p.Columns = 2048;
  // White 1984 (extended) and 0, black 64 (make-up) and 0; then white 0,
  // black 1792 (extended) and 0, white 256 (make-up) and 0; then an EOL (the
  // rows after it are the end of data's, which another test covers).
  const ByteString data =
      BitString(std::string("000000010010") + "00110101" + "0000001111" + "0000110111" + "00110101" +
                "00000001000" + "0000110111" + "0110111" + "00110101" + "000000000001");
  const ByteString rows = Decode(std::make_shared<CCITTFaxDecodeFilter>(p), data);
  ASSERT_GE(rows.size(), 2 * 256u);
  EXPECT_EQ(rows.substr(0, 256), ByteString(248, 0xFF) + ByteString(8, 0x00));
  EXPECT_EQ(rows.substr(256, 256), ByteString(224, 0x00) + ByteString(32, 0xFF));
}

TEST(FaxFilter, ByteAlignedGroup4RowsStartOnByteBoundaries) {
  CCITTFaxFilterParms p;
  p.K = -1;
  p.Columns = 8;
  p.EncodedByteAlign = true;
  // Row 1: V0 (all white), padded. Row 2: horizontal white 2 black 3, V0.
  const ByteString data = BitString(std::string("10000000") + "001" + "0111" + "10" + "1");
  EXPECT_EQ(Decode(std::make_shared<CCITTFaxDecodeFilter>(p), data), Bytes({0xFF, 0xC7}));
  p.EncodedByteAlign = false;
  EXPECT_NE(Decode(std::make_shared<CCITTFaxDecodeFilter>(p), data), Bytes({0xFF, 0xC7}));
}

}  // namespace
}  // namespace Core::test
