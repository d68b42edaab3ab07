// The decoded bitmaps of the public corpus's plain 8-bit grey and RGB image
// XObjects against the pictures pdfimages writes of the same images.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "OracleHarness.h"
#include "RenderTestSupport.h"
#include "RunTool.h"

namespace {

namespace fs = std::filesystem;
using prt::Ptr;

using orlo_test::Quote;

// One row of "pdfimages -list" for an image or stencil drawn on a page.
struct Row {
  int page = 0, num = 0, width = 0, height = 0, bpc = 0;
  std::string type, color, enc;
};

// pdfimages' own refusals exit 1 to 3 (the file, an output file, the
// file's permissions) or 99 (any other error); a crash comes back from the
// shell as 128 and the signal.
constexpr int kPdfimagesLastRefusal = 3;
constexpr int kPdfimagesOtherError = 99;

// The rows of "pdfimages -list"; status is its exit status.
std::vector<Row> ListImages(const std::string& pdf, int& status) {
  std::vector<Row> rows;
  const orlo_test::RunResult listed = orlo_test::RunTool("pdfimages -list " + Quote(pdf));
  status = listed.status;
  // Its messages come in the same text; they are no rows.
  std::istringstream lines(listed.output);
  std::string line;
  for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
  }
  while (std::getline(lines, line)) {
    std::istringstream w(line);
    Row r;
    std::string comp;
    if (!(w >> r.page >> r.num >> r.type >> r.width >> r.height >> r.color >> comp >> r.bpc >> r.enc)) continue;
    if (r.type == "image" || r.type == "stencil") rows.push_back(r);
  }
  return rows;
}

// A binary PGM or PPM of 8-bit samples.
bool ReadPnm(const fs::path& path, int& width, int& height, int& channels, std::vector<uint8_t>& samples) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic >> width >> height >> maxval) || (magic != "P5" && magic != "P6") || maxval != 255) return false;
  in.get();
  channels = magic == "P6" ? 3 : 1;
  samples.assign(std::size_t(width) * std::size_t(height) * std::size_t(channels), 0);
  in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size()));
  return bool(in);
}

// The images a page draws, in the order of drawing: image XObjects (also
// inside forms and marked content) and inline images. Null entries stand
// for inline images, which the comparison only counts.
void CollectImages(const pdview::ContentW& content, std::vector<pdview::XObjectW>& out, int depth = 0) {
  if (!content || depth > 32) return;
  int32_t count = 0;
  if (ZUVI_TRY_READ(PDEContentGetNumElements, content.get(), &count) != PDResultOK) return;
  for (int32_t k = 0; k < count; ++k) {
    _PDEElementRec* raw = nullptr;
    if (ZUVI_TRY_READ(PDEContentGetElement, content.get(), k, &raw) != PDResultOK || !raw) continue;
    const pdview::ElementW element(raw, true);
    int32_t type = PDEElementOther;
    ZUVI_TRY_READ(PDEElementGetType, raw, &type);
    if (type == PDEElementInlineImage) {
      out.emplace_back();
    } else if (type == PDEElementContainer) {
      _PDEContentRec* inner = nullptr;
      if (ZUVI_TRY_READ(PDEContainerGetContent, raw, &inner) == PDResultOK) CollectImages(pdview::ContentW(inner, true), out, depth + 1);
    } else if (type == PDEElementXObject) {
      _PDEXObjectRec* xobject = nullptr;
      if (ZUVI_TRY_READ(PDEXObjectElementGetXObject, raw, &xobject) != PDResultOK || !xobject) continue;
      pdview::XObjectW held(xobject, true);
      _PDEContentRec* form = nullptr;
      if (ZUVI_TRY_READ(PDEFormXObjectGetContent, xobject, &form) == PDResultOK && form)
        CollectImages(pdview::ContentW(form, true), out, depth + 1);
      else
        out.push_back(held);
    }
  }
}

// Whether the decoder should give the samples as they stand: an 8-bit
// DeviceGray or DeviceRGB image without Decode array other than the
// default, colour key or soft mask, under the decoder's pixel limit.
bool Plain(const pdview::XObjectW& image, const Row& row) {
  if (row.bpc != 8 || row.type != "image" || (row.color != "gray" && row.color != "rgb")) return false;
  // A JPEG 2000 codestream brings its own colour space and channels.
  if (row.enc == "jpx") return false;
  if (int64_t(row.width) * row.height >= (int64_t(1) << 26)) return false;
  _PDEColorSpaceRec* rawSpace = nullptr;
  if (ZUVI_TRY_READ(PDEImageXObjectGetColorSpace, image.get(), &rawSpace) != PDResultOK || !rawSpace) return false;
  const pdview::ColorSpaceW space(rawSpace, true);
  int32_t family = -1, n = 0;
  ZUVI_TRY_READ(PDEColorSpaceGetFamily, rawSpace, &family);
  ZUVI_TRY_READ(PDEColorSpaceGetNumComponents, rawSpace, &n);
  if (!((family == 0 && n == 1) || (family == 1 && n == 3))) return false;  // DeviceGray, DeviceRGB
  std::vector<float> decode(2 * std::size_t(n), -1.0f);
  if (ZUVI_TRY_READ(PDEImageXObjectGetDecodeArray, image.get(), decode.data()) == PDResultOK)
    for (int32_t c = 0; c < n; ++c)
      if (decode[2 * c] != 0.0f || decode[2 * c + 1] != 1.0f) return false;
  int32_t key[64];
  if (ZUVI_TRY_READ(PDEImageXObjectGetColorKey, image.get(), key) == PDResultOK) return false;
  _PDEXObjectRec* rawMask = nullptr;
  ZUVI_TRY_READ(PDEImageXObjectGetSMask, image.get(), &rawMask);
  const pdview::XObjectW soft(rawMask, true);
  return !soft;
}

void ReleasePage(_PDPageRec* page) { ZUVI_DOC(PDPageRelease)(page); }

// The fewest files and images the corpus must compare, after exclusions and
// known failures: what it compares today. Most corpus files hold no plain
// 8-bit image (313 of 338), so a check that loses a few has lost much.
constexpr int kLeastFiles = 12;
constexpr int kLeastImages = 15;

struct Counts {
  int images = 0, pagesNotPaired = 0;
};

// One decoded image against pdfimages' picture: empty when they agree, else
// what differs.
std::string CompareImage(const pdview::XObjectW& image, const Row& row, const fs::path& work) {
  // pdfimages writes some grey images as PPM files.
  char pgm[32], ppm[32];
  std::snprintf(pgm, sizeof pgm, "img-%03d.pgm", row.num);
  std::snprintf(ppm, sizeof ppm, "img-%03d.ppm", row.num);
  int w = 0, h = 0, channels = 0;
  std::vector<uint8_t> theirs;
  if (!ReadPnm(work / pgm, w, h, channels, theirs) && !ReadPnm(work / ppm, w, h, channels, theirs))
    return "pdfimages wrote neither " + std::string(pgm) + " nor " + ppm;
  if (row.color == "gray" && channels == 3) {
    std::vector<uint8_t> grey;
    for (std::size_t i = 0; i + 2 < theirs.size(); i += 3) {
      if (theirs[i] != theirs[i + 1] || theirs[i] != theirs[i + 2]) return "pdfimages wrote a coloured grey picture";
      grey.push_back(theirs[i]);
    }
    theirs.swap(grey);
    channels = 1;
  }
  GBitmap* raw = nullptr;
  prt::PageService()->DecodeImageXObject(image.get(), &raw);
  const auto bitmap = Ptr<GBitmap>::Attach(raw);
  if (!bitmap) return "the image does not decode";
  GPixelFormat format{};
  bitmap->GetPixelFormat(&format);
  if (format != (channels == 3 ? GPixelFormat_RGB8 : GPixelFormat_L8))
    return "pixel format " + std::to_string(int(format)) + " for " + std::to_string(channels) + " channels";
  SLSizeI size{};
  bitmap->GetSize(&size);
  if (size.width != w || size.height != h)
    return "size " + std::to_string(size.width) + " x " + std::to_string(size.height) + " where pdfimages has " +
           std::to_string(w) + " x " + std::to_string(h);
  GLockedData data{};
  if (bitmap->Lock(nullptr, GLockMode_Read, &data) != 0) return "the bitmap does not lock";
  int64_t differing = 0;
  std::string first;
  for (int y = 0; y < h; ++y) {
    const uint8_t* ours = data.bits + int64_t(y) * data.stride;
    const uint8_t* ref = theirs.data() + std::size_t(y) * std::size_t(w) * std::size_t(channels);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) {
        // The bitmap stores RGB as B, G, R.
        const int mine = ours[x * channels + (channels == 3 ? 2 - c : 0)], other = ref[x * channels + c];
        if (mine != other && differing++ == 0)
          first = "at " + std::to_string(x) + "," + std::to_string(y) + " component " + std::to_string(c) + ": " +
                  std::to_string(mine) + " where pdfimages has " + std::to_string(other);
      }
  }
  bitmap->Unlock();
  return differing ? std::to_string(differing) + " samples differ, first " + first : std::string();
}

orlo_oracle::Outcome ComparePdf(const fs::path& pdf, const fs::path& work, Counts& counts) {
  using orlo_oracle::Exclude;
  using orlo_oracle::Fail;
  int listStatus = 0;
  const std::vector<Row> rows = ListImages(pdf.string(), listStatus);
  if (listStatus < 0 || (listStatus > kPdfimagesLastRefusal && listStatus != kPdfimagesOtherError))
    return Fail("reference", "pdfimages -list failed (status " + std::to_string(listStatus) + ")");
  // A refusal that still lists images read them: those are compared.
  if (listStatus != 0 && rows.empty()) return Exclude("pdfimages does not read it");
  bool any = false;
  for (const Row& r : rows) any |= r.bpc == 8 && (r.color == "gray" || r.color == "rgb");
  if (!any) return Exclude("pdfimages lists no 8-bit grey or RGB image");
  // Damaged files are repaired differently by each reader: their samples
  // are nothing to agree on.
  if (std::system(("qpdf --check " + Quote(pdf.string()) + " >/dev/null 2>&1").c_str()) != 0)
    return Exclude("qpdf --check finds it damaged");
  fs::remove_all(work);
  fs::create_directories(work);
  const int extracted = std::system(("pdfimages " + Quote(pdf.string()) + " " + Quote((work / "img").string()) +
                                     " >/dev/null 2>&1").c_str());
  if (extracted != 0) return Fail("reference", "pdfimages failed (status " + std::to_string(extracted) + ")");
  const std::wstring wide = pdf.wstring();
  const _PDDocOpenParamsRec params{sizeof params, nullptr, wide.c_str(), nullptr, nullptr, nullptr, nullptr};
  _PDDocRec* doc = nullptr;
  const auto opened = ZUVI_TRY_DOC(PDDocOpen, &params, &doc);
  if (opened != PDResultOK || !doc)
    return Fail("refuse", "the document does not open (result " + std::to_string(int(opened)) + ")");
  int32_t pages = 0;
  ZUVI_TRY_DOC(PDDocGetNumPages, doc, &pages);
  int compared = 0;
  std::string failure, failureWord;
  for (int32_t p = 0; p < pages && failure.empty(); ++p) {
    std::vector<Row> mine;
    for (const Row& r : rows)
      if (r.page == p + 1) mine.push_back(r);
    if (mine.empty()) continue;
    _PDPageRec* page = nullptr;
    if (ZUVI_TRY_DOC(PDDocAcquirePage, doc, p, &page) != PDResultOK || !page) {
      failureWord = "raise";
      failure = "page " + std::to_string(p + 1) + " does not load";
      break;
    }
    _PDEContentRec* rawContent = nullptr;
    std::vector<pdview::XObjectW> images;
    if (ZUVI_TRY_READ(PDPageGetReadOnlyContent, page, &rawContent) == PDResultOK)
      CollectImages(pdview::ContentW(rawContent, true), images);
    // Images in annotations, patterns or glyphs make the two lists differ:
    // such a page is not paired.
    bool paired = images.size() == mine.size();
    for (std::size_t k = 0; paired && k < images.size(); ++k) {
      if (!images[k]) continue;
      _PDEImageAttrs a{};
      a.size = sizeof a;
      ZUVI_TRY_READ(PDEImageXObjectGetAttrs, images[k].get(), &a);
      paired = a.width == mine[k].width && a.height == mine[k].height;
    }
    if (!paired) ++counts.pagesNotPaired;
    for (std::size_t k = 0; paired && k < images.size() && failure.empty(); ++k) {
      if (!images[k] || !Plain(images[k], mine[k])) continue;
      const std::string differs = CompareImage(images[k], mine[k], work);
      if (!differs.empty()) {
        failureWord = "differ";
        failure = "page " + std::to_string(p + 1) + " image " + std::to_string(mine[k].num) + ": " + differs;
      }
      ++compared;
    }
    ReleasePage(page);
  }
  ZUVI_TRY_DOC(PDDocClose, doc);
  if (!failure.empty()) return Fail(failureWord, failure);
  if (compared == 0) return Exclude("no plain image on a page whose images pair with pdfimages' list");
  counts.images += compared;
  return orlo_oracle::Pass();
}

TEST(ImageCorpus, PlainImagesEqualPdfimagesPictures) {
  orlo_oracle::Check check("page-render-images-corpus", ORLO_KNOWN_IMAGES);
  if (const std::string why = check.Unavailable(); !why.empty()) ORLO_SKIP_OR_FAIL(why);
  if (std::system("pdfimages -v >/dev/null 2>&1") != 0) check.CannotRun("pdfimages is missing");
  if (std::system("qpdf --version >/dev/null 2>&1") != 0) check.CannotRun("qpdf is missing");
  const prt::TestDoc start(prt::OnePagePdf(""));  // starts the document library
  ASSERT_TRUE(start.ok());
  const fs::path work = fs::path(::testing::TempDir()) / ("orlo-page-images-" + std::to_string(getpid()));
  Counts counts;
  for (const auto& file : check.Files()) check.Record(file.name, ComparePdf(file.path, work, counts));
  fs::remove_all(work);
  std::printf("%d images compared, %d pages not paired with pdfimages' list\n", counts.images, counts.pagesNotPaired);
  orlo_oracle::ExpectVerdict(check, kLeastFiles);
  EXPECT_GE(counts.images, kLeastImages) << "too few images compared";
}

}  // namespace
