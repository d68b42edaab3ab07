// The plain DeviceGray and DeviceRGB images of the public corpus, read through
// the file layer and the image coder, against the pixels pdfimages writes.
#include <gtest/gtest.h>

#include "OrloTest.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "images/Image.h"
#include "images/tests/DefaultProfiles.h"
#include "util/TextConversion.h"

namespace Core {
namespace {

// Registered during static initialisation, so the environment is in place before the tests run.
// GoogleTest owns the object; the variable only gives the call a place at namespace scope.
const auto* const kProfiles = ::testing::AddGlobalTestEnvironment(new testing::ImageTestProfiles);

namespace fs = std::filesystem;

// Runs the command through the shell and returns its standard output. The exit status is dropped,
// so a command that fails or cannot start shows up only as missing output.
std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
  }
  return out;
}

// Single quotes keep the shell from interpreting anything in the path. An embedded quote closes
// the string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// One row of the pdfimages listing. num is the number in the names of the extracted files, and
// object is the PDF object the image is loaded by, so the two link both sides of the comparison.
struct Listed {
  int num;
  int width;
  int height;
  std::string color;
  int bpc;
  unsigned object;
};

// The images pdfimages lists as uncompressed-or-Flate gray or RGB XObjects.
std::vector<Listed> ListImages(const std::string& pdf) {
  std::vector<Listed> out;
  std::istringstream lines(Capture("pdfimages -list " + Quote(pdf) + " 2>/dev/null"));
  std::string line;
  // The listing starts with a line of column titles and a line of dashes.
  for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {}
  while (std::getline(lines, line)) {
    std::istringstream w(line);
    int page;
    Listed l;
    std::string type, comp, enc, interp, object;
    if (!(w >> page >> l.num >> type >> l.width >> l.height >> l.color >> comp >> l.bpc >> enc >> interp >> object))
      continue;
    // Masks have another type than "image". An inline image has a bracketed word in place of an
    // object number, which std::stoul could not convert.
    if (type != "image" || enc != "image" || (l.color != "gray" && l.color != "rgb") || object[0] == '[') continue;
    l.object = unsigned(std::stoul(object));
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
  // A PBM header has no maximum value. For the other two kinds only 255 is accepted, since samples
  // are read as one byte each.
  if (magic != "P4" && (!(in >> maxval) || maxval != 255)) return false;
  // Exactly one whitespace byte separates the header from the samples. Skipping more could swallow
  // samples that happen to have the value of a space or newline.
  in.get();
  if (magic == "P4") {
    // Each PBM row is padded to a whole byte, so 10 pixels take 2 bytes. The leftmost pixel is the
    // highest bit.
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
  // A file shorter than its header promises leaves the stream failed, and so returns false.
  return bool(in);
}

// The decoded data; false for damaged data.
bool ReadDecoded(PDFObjectStream& stream, PDFFile& file, ByteString& data) {
  // Blocks are appended as they arrive, so when the decoder throws, data still holds what was read
  // before the damage.
  try {
    auto in = stream.OpenRead(file, Stream_Buffer_Decoded);
    uint8_t block[4096];
    while (uint64_t n = in->Read(block, sizeof block)) data.append(block, n);
    return true;
  } catch (const std::exception& e) {
    std::printf("damaged data (%zu bytes read): %s\n", data.size(), e.what());
    return false;
  }
}

// Compares every plain gray or RGB image of the PDF files below dir.
void CompareWithPdfimages(const fs::path& dir, int& compared, int& skipped) {
  // The process id keeps test runs going on at the same time out of each other's extracted files.
  const fs::path out = fs::path(::testing::TempDir()) / ("orlo-images-" + std::to_string(getpid()));
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".pdf") continue;
    const std::string pdf = entry.path().string();
    std::vector<Listed> images;
    for (const Listed& l : ListImages(pdf))
      if (l.bpc == 8 || (l.color == "gray" && (l.bpc == 1 || l.bpc == 2 || l.bpc == 4))) images.push_back(l);
    if (images.empty()) continue;
    // The extracted names repeat for each PDF (img-000 and so on), so files of the previous one
    // must be gone before they can be mistaken for this one's.
    fs::remove_all(out);
    fs::create_directories(out);
    Capture("pdfimages " + Quote(pdf) + " " + Quote((out / "img").string()) + " 2>/dev/null");
    PDFFile file;
    try {
      file.Load(MultiByteToWideCharWrapper(pdf), nullptr);
    } catch (const std::exception& e) {
      // A PDF that does not load fails the test, but the remaining files are still compared.
      ADD_FAILURE() << pdf << ": " << e.what();
      continue;
    }
    for (const Listed& l : images) {
      SCOPED_TRACE(pdf + " object " + std::to_string(l.object));
      auto* stream = file.GetObjByID(l.object)->GetDirect<PDFObjectStream>(file);
      ASSERT_NE(stream, nullptr);
      const PDFObjectDict& dict = *stream->GetDict();
      const auto* cs = dict.FindDirectP<PDFObjectName>(file, "ColorSpace");
      // Decode arrays and calibrated or ICC spaces are not part of this check.
      if (!cs || (cs->GetName() != "DeviceGray" && cs->GetName() != "DeviceRGB") || dict.Find("Decode")) continue;
      const bool gray = cs->GetName() == "DeviceGray";
      ByteString data;
      // Rows are padded to whole bytes: a 1-bit gray row of 10 pixels needs (10 + 7) / 8 = 2
      // bytes, and an 8-bit RGB row of 10 pixels needs 30.
      const uint64_t needed = uint64_t(l.height) * ((uint64_t(l.width) * (gray ? 1 : 3) * l.bpc + 7) / 8);
      // Damaged data leaves both readers with samples of their own making.
      if (!ReadDecoded(*stream, file, data) || data.size() < needed) {
        ++skipped;
        continue;
      }
      // pdfimages writes gray as PGM, but as PPM in some cases; both are compared.
      char name[32];
      int w = 0, h = 0;
      std::vector<uint8_t> expected;
      std::snprintf(name, sizeof name, "img-%03d.%s", l.num, l.bpc == 1 ? "pbm" : "pgm");
      // For gray the PBM or PGM name is tried first, with PPM as the fallback; RGB goes straight
      // to PPM.
      if (!gray || !ReadPnm(out / name, w, h, expected)) {
        std::snprintf(name, sizeof name, "img-%03d.ppm", l.num);
        ASSERT_TRUE(ReadPnm(out / name, w, h, expected)) << name;
      }
      ASSERT_EQ(w, l.width);
      ASSERT_EQ(h, l.height);

      auto image = std::make_shared<Image>(
          w, h, l.bpc,
          gray ? std::shared_ptr<ColorSpace>(std::make_shared<ColorSpaceDeviceGray>())
               : std::shared_ptr<ColorSpace>(std::make_shared<ColorSpaceDeviceRgb>()),
          std::vector<Range>{}, RenderingIntent_Perceptual, false, false, data.data(), true);
      std::vector<uint8_t> got(expected.size());
      // The size of the expected data selects the decoder: one sample per pixel means gray output,
      // while a gray image extracted as PPM has three and is decoded to RGB like the rest.
      if (expected.size() == size_t(w) * h) ImageCoder::DecodeGray(image.get(), got.data(), w);
      else ImageCoder::Decode(image.get(), got.data(), w * 3, false, false);
      // 8-bit samples must match exactly. At lower depths a difference of one is tolerated, so 84
      // passes against 85.
      size_t differing = 0;
      for (size_t i = 0; i < got.size(); ++i)
        if (std::abs(int(got[i]) - int(expected[i])) > (l.bpc == 8 ? 0 : 1)) ++differing;
      EXPECT_EQ(differing, 0u) << name << " of " << got.size() << " samples";
      ++compared;
    }
  }
  fs::remove_all(out);
}

TEST(CorpusImages, GrayAndRgbImagesMatchPdfimages) {
  const fs::path corpus = ORLO_CORPUS_DIR;
  if (!fs::is_directory(corpus)) ORLO_SKIP_OR_FAIL("no corpus at " + corpus.string());
  if (std::system("pdfimages -v > /dev/null 2>&1") != 0) ORLO_SKIP_OR_FAIL("pdfimages is not installed");
  int compared = 0, skipped = 0;
  CompareWithPdfimages(corpus, compared, skipped);
  std::printf("compared %d images, skipped %d with damaged data\n", compared, skipped);
  // Guards against a pass in which hardly any image was found or compared.
  EXPECT_GE(compared, 10);
}

// Gray at 1, 2 and 4 bits with rows ending inside a byte, and RGB, plain and
// Flate-compressed.
TEST(CorpusImages, LowDepthFixtureMatchesPdfimages) {
  if (std::system("pdfimages -v > /dev/null 2>&1") != 0) ORLO_SKIP_OR_FAIL("pdfimages is not installed");
  int compared = 0, skipped = 0;
  CompareWithPdfimages(IMAGES_TEST_DATA, compared, skipped);
  // The exact counts make the test fail if a fixture image is silently filtered out or its data no
  // longer decodes.
  EXPECT_EQ(compared, 4);
  EXPECT_EQ(skipped, 0);
}

}  // namespace
}  // namespace Core
