// The decode chain: building it from Filter and DecodeParms values, and
// decoding real streams exactly as qpdf does.
#include <filesystem>

#include "OracleHarness.h"

#include "ChainSupport.h"
#include "filters/decode/DCTFilter.h"
#include "filters/decode/FaxFilter.h"
#include "filters/decode/SimpleFilters.h"

namespace Core::test {
namespace {

PDFObjectArray* Names(std::initializer_list<const char*> names) {
  auto* a = new PDFObjectArray();
  for (const char* n : names) a->Add_Opt(new PDFObjectName(n));
  return a;
}

// The filter of each stage from the top down to the source.
std::vector<const std::type_info*> Stages(std::shared_ptr<InputStream> top) {
  std::vector<const std::type_info*> out;
  while (auto* d = dynamic_cast<DecodeStream*>(top.get())) {
    const DecodeFilter& f = *d->GetFilter();
    out.push_back(&typeid(f));
    top = d->GetSource();
  }
  return out;
}

TEST(DecodeChain, BuildsStagesFromFilterAndParms) {
  TestFile file;
  auto source = std::make_shared<MemoryInputStream>(Bytes("x"));

  EXPECT_EQ(_CosApplyFilters(file, source, nullptr, nullptr), source);
  PDFObjectNull null;
  EXPECT_EQ(_CosApplyFilters(file, source, &null, nullptr), source);

  // Flate first, then ASCII85; a parameter dictionary beside an array is ignored.
  std::unique_ptr<PDFObjectArray> two(Names({"FlateDecode", "ASCII85Decode"}));
  PDFObjectDict predictorDict;
  predictorDict.Put("Predictor", PDFObjectInt(12));
  auto chain = _CosApplyFilters(file, source, two.get(), &predictorDict);
  EXPECT_EQ(Stages(chain), (std::vector<const std::type_info*>{&typeid(ASCII85DecodeFilter),
                                                               &typeid(FlateDecodeFilter)}));

  // Parameters element by element: the predictor follows the Flate stage only.
  std::unique_ptr<PDFObjectArray> order(Names({"ASCII85Decode", "FlateDecode"}));
  PDFObjectArray parms;
  parms.Add_Opt(new PDFObjectNull());
  auto* d = new PDFObjectDict();
  d->Put("Predictor", PDFObjectInt(12));
  d->Put("Columns", PDFObjectInt(5));
  parms.Add_Opt(d);
  EXPECT_EQ(Stages(_CosApplyFilters(file, source, order.get(), &parms)),
            (std::vector<const std::type_info*>{&typeid(PNGPredictorDecodeFilter),
                                                &typeid(FlateDecodeFilter),
                                                &typeid(ASCII85DecodeFilter)}));

  // Abbreviations; JPXDecode and Crypt add nothing.
  std::unique_ptr<PDFObjectArray> shortNames(Names({"AHx", "A85", "RL", "LZW", "Fl", "CCF", "DCT", "JPXDecode", "Crypt"}));
  EXPECT_EQ(Stages(_CosApplyFilters(file, source, shortNames.get(), nullptr)).size(), 7u);

  // An indirect Filter and an indirect parameter dictionary.
  file.Set(7, new PDFObjectName("LZWDecode"));
  auto* tiff = new PDFObjectDict();
  tiff->Put("Predictor", PDFObjectInt(2));
  tiff->Put("Colors", PDFObjectInt(3));
  file.Set(8, tiff);
  PDFObjectReference r7(7, 0), r8(8, 0);
  EXPECT_EQ(Stages(_CosApplyFilters(file, source, &r7, &r8)),
            (std::vector<const std::type_info*>{&typeid(TIFFPredictorDecodeFilter),
                                                &typeid(LZWDecodeFilter)}));
}

TEST(DecodeChain, PredictorValues) {
  TestFile file;
  auto source = std::make_shared<MemoryInputStream>(Bytes("x"));
  PDFObjectName flate("FlateDecode");
  struct P { PDFObject* predictor; size_t stages; };
  const P cases[] = {{new PDFObjectInt(1), 1}, {new PDFObjectInt(5), 1}, {new PDFObjectInt(0), 1},
                     {new PDFObjectInt(-3), 1}, {new PDFObjectInt(2), 2}, {new PDFObjectInt(15), 2},
                     {new PDFObjectReal(12.7f), 2}, {new PDFObjectLiteral("12"), 1}};
  for (const auto& c : cases) {
    PDFObjectDict d;
    d.Put_Opt("Predictor", c.predictor);
    EXPECT_EQ(Stages(_CosApplyFilters(file, source, &flate, &d)).size(), c.stages);
  }
}

TEST(DecodeChain, ErrorsOfTheFilterValue) {
  TestFile file;
  auto source = std::make_shared<MemoryInputStream>(Bytes("x"));
  PDFObjectArray withNumber;
  withNumber.Add_Opt(new PDFObjectName("FlateDecode"));
  withNumber.Add_Opt(new PDFObjectInt(3));
  EXPECT_EQ(FilterError([&] { _CosApplyFilters(file, source, &withNumber, nullptr); }),
            "Invalid 'Filter' entry");
  PDFObjectLiteral text("FlateDecode");
  EXPECT_EQ(FilterError([&] { _CosApplyFilters(file, source, &text, nullptr); }),
            "'Filter' shall be a name or an array");
  for (const char* bad : {"JBIG2", "JPX", "Foo"}) {
    PDFObjectName n(bad);
    EXPECT_EQ(FilterError([&] { _CosApplyFilters(file, source, &n, nullptr); }), "Unknown filter");
  }
}

TEST(DecodeChain, ParametersOfTheWrongKindKeepTheirDefaults) {
  TestFile file;
  // A one-row Group 4 image 1728 wide: all white (a single V0 on an all-white
  // reference row), then the end-of-block.
  const ByteString g4 = Bytes({0x80, 0x00, 0x10, 0x01});
  PDFObjectName ccf("CCITTFaxDecode");
  PDFObjectDict d;
  d.Put("K", PDFObjectInt(-1));
  d.Put("Columns", PDFObjectLiteral("8"));
  d.Put("BlackIs1", PDFObjectInt(1));
  auto chain = _CosApplyFilters(file, std::make_shared<MemoryInputStream>(g4), &ccf, &d);
  const ByteString rows = ReadAll(*chain);
  ASSERT_GE(rows.size(), 216u);
  EXPECT_EQ(rows.substr(0, 216), ByteString(216, 0xFF));
}

TEST(DecodeChain, FinalizeRunsDownToTheSource) {
  // Flate under ASCIIHex, followed by other bytes: after Finalize the source
  // stands right behind the encoded data.
  TestFile file;
  uint8_t* z = nullptr;
  const ByteString text = Bytes("hello hello hello");
  ByteString hex;
  {
    z_stream zs{};
    deflateInit(&zs, 9);
    std::vector<uint8_t> buf(256);
    zs.next_in = const_cast<uint8_t*>(text.data());
    zs.avail_in = uInt(text.size());
    zs.next_out = buf.data();
    zs.avail_out = uInt(buf.size());
    deflate(&zs, Z_FINISH);
    const size_t n = buf.size() - zs.avail_out;
    deflateEnd(&zs);
    static const char* digits = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
      hex.push_back(uint8_t(digits[buf[i] >> 4]));
      hex.push_back(uint8_t(digits[buf[i] & 15]));
      if (i % 8 == 7) hex.push_back('\n');
    }
    hex.push_back('>');
  }
  (void)z;
  auto source = std::make_shared<MemoryInputStream>(hex + Bytes(" EI Q"));
  std::unique_ptr<PDFObjectArray> names(Names({"AHx", "Fl"}));
  auto chain = _CosApplyFilters(file, source, names.get(), nullptr);
  uint8_t first[5];
  ASSERT_EQ(chain->Read(first, 5), 5u);
  chain->Finalize();
  EXPECT_EQ(source->GetPosition(), hex.size());
}

TEST(DecodeChain, JBIG2GlobalsThatNameThemselvesEndWithoutRecursion) {
  // A globals stream that is JBIG2 data with itself as globals.
  TestFile file;
  InstallDataStreamOpener();
  auto parms = [] {
    auto* d = new PDFObjectDict();
    d->Put("JBIG2Globals", PDFObjectReference(4, 0));
    return d;
  };
  auto dict = std::make_unique<PDFObjectDict>();
  dict->Put("Filter", PDFObjectName("JBIG2Decode"));
  dict->Put_Opt("DecodeParms", parms());
  file.Set(4, new RawStream(std::move(dict), Bytes("not JBIG2")));
  std::unique_ptr<PDFObjectDict> pageParms(parms());
  PDFObjectName jbig2("JBIG2Decode");
  auto chain = _CosApplyFilters(file, std::make_shared<MemoryInputStream>(Bytes("page")), &jbig2,
                                pageParms.get());
  EXPECT_EQ(ReadAll(*chain), ByteString());
  SetStreamDataOpener(nullptr);
}

// Real streams: the chain built from the stream's own dictionary decodes the
// raw bytes to exactly what qpdf gives.
TEST(DecodeChain, RealStreamsDecodeAsQpdfDoes) {
  // error: the filter error the stream ends with, after the bytes qpdf gives
  // (qpdf warns and goes on).
  struct Stream { std::string file; int object; const char* error = ""; };
  std::vector<Stream> streams = {
      {Corpus("pdfium/bug_1484283.pdf"), 6},             // ASCIIHex
      {Corpus("pdfium/bug_2122.pdf"), 5},                // ASCIIHex
      {Corpus("py-pdf/007-imagemagick-images_imagemagick-ASCII85Decode.pdf"), 11},
      {Corpus("pdfium/bigtable_mini.pdf"), 8},           // ASCII85, Flate
      {Corpus("pdfium/bug_642.pdf"), 6},                 // ASCIIHex, Flate
      {Corpus("py-pdf/007-imagemagick-images_imagemagick-lzw.pdf"), 8},
      {Corpus("py-pdf/007-imagemagick-images_imagemagick-images.pdf"), 40},  // run-length
      {Corpus("pdfium/bug_512557.pdf"), 4},              // run-length without end marker
      {Corpus("pdfium/barcode_test.pdf"), 14},           // Flate, PNG predictor
      {Corpus("py-pdf/009-pdflatex-geotopo_GeoTopo-komprimiert.pdf"), 5},
  };
  // Flate and LZW with PNG and TIFF predictors of 4, 8 and 16 bits, LZW with
  // EarlyChange 0 and table resets, ASCII85 over predicted Flate.
  for (int n = 4; n <= 11; ++n) streams.push_back({Fixture("predictors.pdf"), n});
  for (const auto& s : streams) {
    SCOPED_TRACE(s.file + " " + std::to_string(s.object));
    TestFile file;
    auto dict = QpdfStreamDict(s.file, s.object);
    ASSERT_TRUE(dict);
    const ByteString raw = QpdfRaw(s.file, s.object);
    const ByteString expected = QpdfDecoded(s.file, s.object);
    ASSERT_NE(raw, expected);
    auto chain = _CosApplyFilters(file, std::make_shared<MemoryInputStream>(raw),
                                  dict->Find("Filter"), dict->Find("DecodeParms"));
    ByteString got;
    std::vector<uint8_t> buf(333);
    EXPECT_EQ(FilterError([&] {
                for (uint64_t n; (n = chain->Read(buf.data(), buf.size())) > 0;) got.append(buf.data(), n);
              }),
              s.error);
    if (*s.error) {
      EXPECT_EQ(got, expected.substr(0, got.size()));
    } else {
      EXPECT_EQ(got, expected);
    }
  }
}

// The code of a filter's own refusal of data it cannot decode.
constexpr int kFilterErrorCode = 78;
// The fewest corpus files qpdf must read for the check to count.
constexpr int kLeastFiles = 300;

// Every stream of every corpus file: a result or a filter error, never a
// crash, a hang or another kind of failure. Reads stop at 16 MiB a stream
// (one file holds a 512 MiB run-length bomb that the chain streams without
// collecting it).
TEST(DecodeChain, EveryCorpusStreamDecodesOrFailsClearly) {
  orlo_oracle::Check check("decode-chain-corpus");
  if (const std::string why = check.Unavailable(); !why.empty()) ORLO_SKIP_OR_FAIL(why);
  InstallDataStreamOpener();
  size_t files = 0, streams = 0, failures = 0;
  for (const auto& corpusFile : check.Files()) {
    TestFile file;
    if (!LoadWithQpdf(corpusFile.path.string(), file)) {
      check.Record(corpusFile.name, orlo_oracle::Exclude("qpdf does not read it"));
      continue;
    }
    ++files;
    std::string unclear;
    for (const auto& [n, object] : file.Objects()) {
      auto* stream = dynamic_cast<RawStream*>(object.get());
      if (!stream || !stream->Dict().Find("Filter")) continue;
      ++streams;
      try {
        auto chain = stream->Open(file);
        std::vector<uint8_t> buf(1 << 16);
        uint64_t total = 0;
        for (uint64_t got; total < (16u << 20) && (got = chain->Read(buf.data(), buf.size())) > 0;) total += got;
      } catch (const Exception& e) {
        if (e.GetCode() != kFilterErrorCode && unclear.empty())
          unclear = "object " + std::to_string(n) + ": " + e.GetMessage() + " (code " + std::to_string(e.GetCode()) + ")";
        ++failures;
      }
    }
    check.Record(corpusFile.name, unclear.empty() ? orlo_oracle::Pass() : orlo_oracle::Fail("unclear", unclear));
  }
  SetStreamDataOpener(nullptr);
  std::printf("%zu files, %zu filtered streams, %zu filter errors\n", files, streams, failures);
  orlo_oracle::ExpectVerdict(check, kLeastFiles);
  EXPECT_GT(streams, 1000u);
  EXPECT_LT(failures, streams / 10);
}

}  // namespace
}  // namespace Core::test
