// The image XObjects of the public corpus and the fixtures, loaded through the
// document's repository, against qpdf's decoded data and pdfimages' pictures.
#include <gtest/gtest.h>

#include "OrloTest.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "BareDocument.h"
#include "OracleHarness.h"
#include "RunTool.h"
#include "resources/Image.h"
#include "resources/Repository.h"
#include "resources/XObject.h"
#include "resources/tests/images/DefaultProfiles.h"
#include "util/TextConversion.h"

namespace Core {
namespace {

const auto* const kProfiles = ::testing::AddGlobalTestEnvironment(new testing::ImageTestProfiles);

namespace fs = std::filesystem;

using orlo_test::Capture;
using orlo_test::Quote;

struct Listed {
  int num;
  int width;
  int height;
  std::string color;
  int bpc;
  std::string enc;
  unsigned object;
};

// The images pdfimages lists, once per object (it lists masks under the
// object of their image, so they are not among them).
std::vector<Listed> ListImages(const std::string& pdf) {
  std::vector<Listed> out;
  std::istringstream lines(Capture("pdfimages -list " + Quote(pdf) + " 2>/dev/null"));
  std::string line;
  for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {}
  std::set<unsigned> seen;
  while (std::getline(lines, line)) {
    std::istringstream w(line);
    int page;
    Listed l;
    std::string type, comp, interp, object;
    if (!(w >> page >> l.num >> type >> l.width >> l.height >> l.color >> comp >> l.bpc >> l.enc >> interp >> object))
      continue;
    if (type != "image" || object[0] == '[') continue;
    l.object = unsigned(std::stoul(object));
    if (!seen.insert(l.object).second) continue;
    out.push_back(l);
  }
  return out;
}

// A binary PBM, PGM or PPM file: its samples, one byte each (a PBM's black
// bits as 0, white as 255).
bool ReadPnm(const fs::path& path, int& width, int& height, std::vector<uint8_t>& samples) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 255;
  if (!(in >> magic >> width >> height) || (magic != "P4" && magic != "P5" && magic != "P6")) return false;
  if (magic != "P4" && (!(in >> maxval) || maxval != 255)) return false;
  in.get();
  if (magic == "P4") {
    const size_t row = (size_t(width) + 7) / 8;
    std::vector<uint8_t> bits(row * height);
    in.read(reinterpret_cast<char*>(bits.data()), std::streamsize(bits.size()));
    samples.clear();
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) samples.push_back((bits[y * row + x / 8] >> (7 - x % 8)) & 1 ? 0 : 255);
    return bool(in);
  }
  samples.assign(size_t(width) * height * (magic == "P6" ? 3 : 1), 0);
  in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size()));
  return bool(in);
}

// The image's samples at one byte each, scaled to 0..255.
std::vector<uint8_t> EightBit(const Image& image) {
  const int n = image.GetComponents(), bits = image.GetBitsPerComponent();
  const uint32_t max = (1u << bits) - 1;
  std::vector<uint8_t> out;
  for (int y = 0; y < image.GetHeight(); ++y) {
    const uint8_t* row = image.GetData() + image.RowLength() * uint64_t(y);
    for (uint64_t i = 0; i < uint64_t(image.GetWidth()) * n; ++i)
      out.push_back(uint8_t(image.GetPacker().Unpack(row, i) * 255u / max));
  }
  return out;
}

struct Counts {
  int raw = 0;      // samples equal to qpdf's decoded data
  int decoded = 0;  // samples equal to pdfimages' pictures
  int skipped = 0;  // damaged data, or nothing independent to compare with
};

// Every image XObject pdfimages lists in the PDF files, loaded through the
// document's repository.
void CompareImages(const std::vector<fs::path>& pdfs, Counts& counts) {
  const fs::path out = fs::path(::testing::TempDir()) / ("orlo-images-" + std::to_string(getpid()));
  for (const fs::path& path : pdfs) {
    const std::string pdf = path.string();
    const std::vector<Listed> images = ListImages(pdf);
    if (images.empty()) continue;
    fs::remove_all(out);
    fs::create_directories(out);
    Capture("pdfimages " + Quote(pdf) + " " + Quote((out / "img").string()) + " 2>/dev/null");
    std::unique_ptr<testing::BareDocument> document;
    try {
      document = std::make_unique<testing::BareDocument>(pdf);
    } catch (const std::exception& e) {
      ADD_FAILURE() << pdf << ": " << e.what();
      continue;
    }
    PDFFile& file = document->GetPDFFile();
    std::unique_ptr<Repository> repository = document->MakeRepository();
    for (const Listed& l : images) {
      SCOPED_TRACE(pdf + " object " + std::to_string(l.object));
      auto skip = [&](const char* why) {
        std::printf("skipped %s object %u: %s\n", pdf.c_str(), l.object, why);
        ++counts.skipped;
      };
      const PDFObjectReference ref(l.object, 0);
      std::shared_ptr<XObjectImage> xobject;
      try {
        xobject = std::dynamic_pointer_cast<XObjectImage>(repository->LoadXObjectResource(&ref, nullptr));
      } catch (const std::exception& e) {
        skip(e.what());  // a colour space or membership that fails to load
        continue;
      }
      std::shared_ptr<Image> image = xobject ? xobject->GetImage() : nullptr;
      if (l.enc == "image" && l.bpc != 1 && l.bpc != 2 && l.bpc != 4 && l.bpc != 8 && l.bpc != 16) {
        EXPECT_EQ(image, nullptr) << "depth " << l.bpc;
        continue;
      }
      if (!image) {
        skip("no samples");
        continue;
      }
      EXPECT_EQ(image->GetWidth(), l.width);
      EXPECT_EQ(image->GetHeight(), l.height);
      EXPECT_EQ(image->GetBitsPerComponent(), l.bpc);
      if (l.enc == "image") {
        // Raw, Flate, LZW and RunLength data: the buffer is the decoded
        // stream's first bytes, zeros where the stream is short.
        std::string data = Capture("qpdf --show-object=" + std::to_string(l.object) + " --filtered-stream-data " +
                                   Quote(pdf) + " 2>/dev/null");
        if (data.empty()) {
          skip("qpdf does not decode the data");
          continue;
        }
        const uint64_t size = image->DataSize();
        data.resize(size_t(size), '\0');
        EXPECT_EQ(std::memcmp(image->GetData(), data.data(), size_t(size)), 0) << size << " bytes";
        ++counts.raw;
        continue;
      }
      // DCT, JPEG 2000, CCITT and JBIG2 data of DeviceGray and DeviceRGB
      // images with the default Decode: the pictures pdfimages writes (it
      // converts other spaces).
      const auto* dict = file.GetObjByID(l.object)->GetDirect<PDFObjectStream>(file)->GetDict();
      const auto* space = dict->FindDirectP<PDFObjectName>(file, "ColorSpace");
      if ((dict->Find("ColorSpace") && !space) ||
          (space && space->GetName() != "DeviceGray" && space->GetName() != "DeviceRGB") || dict->Find("Decode") ||
          image->GetComponents() != (l.color == "rgb" ? 3 : 1)) {
        skip("not a device space with the default Decode");
        continue;
      }
      std::vector<uint8_t> expected;
      int w = 0, h = 0;
      bool found = false;
      for (const char* ext : {"pbm", "pgm", "ppm"}) {
        char name[32];
        std::snprintf(name, sizeof name, "img-%03d.%s", l.num, ext);
        if (fs::exists(out / name)) found = ReadPnm(out / name, w, h, expected);
        if (found) break;
      }
      if (!found) {
        skip("pdfimages wrote no picture");
        continue;
      }
      std::vector<uint8_t> got = EightBit(*image);
      if (got.size() * 3 == expected.size()) {  // gray written as PPM
        std::vector<uint8_t> gray;
        for (size_t i = 0; i < expected.size(); i += 3) gray.push_back(expected[i]);
        expected.swap(gray);
      }
      ASSERT_EQ(got.size(), expected.size());
      const int tolerance = l.bpc == 1 ? 0 : 1;
      size_t differing = 0, inverted = 0;
      for (size_t i = 0; i < got.size(); ++i) {
        if (std::abs(int(got[i]) - int(expected[i])) > tolerance) ++differing;
        if (std::abs(int(got[i]) - (255 - int(expected[i]))) > tolerance) ++inverted;
      }
      // A bilevel picture may come out with either polarity.
      if (l.bpc == 1) differing = std::min(differing, inverted);
      EXPECT_EQ(differing, 0u) << l.enc << " image of " << got.size() << " samples";
      ++counts.decoded;
    }
  }
  fs::remove_all(out);
}

TEST(CorpusImages, ImagesMatchQpdfAndPdfimages) {
  const orlo_oracle::Listing corpus = orlo_oracle::ListCorpus(orlo_oracle::CorpusDir());
  if (corpus.unavailable) ORLO_SKIP_OR_FAIL(corpus.problems.front());
  for (const auto& problem : corpus.problems) ADD_FAILURE() << problem;
  if (std::system("pdfimages -v > /dev/null 2>&1") != 0 || std::system("qpdf --version > /dev/null 2>&1") != 0)
    ORLO_SKIP_OR_FAIL("pdfimages or qpdf is not installed");
  std::vector<fs::path> pdfs;
  for (const auto& file : corpus.files) pdfs.push_back(file.path);
  Counts counts;
  CompareImages(pdfs, counts);
  std::printf("compared %d raw and %d decoded images, skipped %d\n", counts.raw, counts.decoded, counts.skipped);
  EXPECT_GE(counts.raw, 10);
  EXPECT_GE(counts.decoded, 5);
}

// Gray at 1, 2 and 4 bits with rows ending inside a byte, RGB plain and
// Flate-compressed; every depth and filter with masks, keys, DCT and JPEG
// 2000 with missing and wrong depths, and short data.
TEST(CorpusImages, FixturesMatchQpdfAndPdfimages) {
  if (std::system("pdfimages -v > /dev/null 2>&1") != 0 || std::system("qpdf --version > /dev/null 2>&1") != 0)
    ORLO_SKIP_OR_FAIL("pdfimages or qpdf is not installed");
  Counts counts;
  CompareImages({fs::path(IMAGES_TEST_DATA) / "lowdepth.pdf", fs::path(RESOURCES_TEST_DATA) / "images.pdf"}, counts);
  EXPECT_EQ(counts.raw, 4 + 12);
  EXPECT_EQ(counts.decoded, 3);
  // The JPEG 2000 stream that does not decode has no samples.
  EXPECT_EQ(counts.skipped, 1);
}

}  // namespace
}  // namespace Core
