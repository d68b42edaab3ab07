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

#include "RenderTestSupport.h"
#include "RunTool.h"

namespace {

namespace fs = std::filesystem;
using prt::Ptr;

using orlo_test::Capture;
using orlo_test::Quote;

// One row of "pdfimages -list" for an image or stencil drawn on a page.
struct Row {
  int page = 0, num = 0, width = 0, height = 0, bpc = 0;
  std::string type, color, enc;
};

std::vector<Row> ListImages(const std::string& pdf) {
  std::vector<Row> rows;
  std::istringstream lines(Capture("pdfimages -list " + Quote(pdf) + " 2>/dev/null"));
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
  if (PDE_CALL(PDEContentGetNumElements, content.get(), &count) != PDResultOK) return;
  for (int32_t k = 0; k < count; ++k) {
    _PDEElementRec* raw = nullptr;
    if (PDE_CALL(PDEContentGetElement, content.get(), k, &raw) != PDResultOK || !raw) continue;
    const pdview::ElementW element(raw, true);
    int32_t type = PDEElementOther;
    PDE_CALL(PDEElementGetType, raw, &type);
    if (type == PDEElementInlineImage) {
      out.emplace_back();
    } else if (type == PDEElementContainer) {
      _PDEContentRec* inner = nullptr;
      if (PDE_CALL(PDEContainerGetContent, raw, &inner) == PDResultOK) CollectImages(pdview::ContentW(inner, true), out, depth + 1);
    } else if (type == PDEElementXObject) {
      _PDEXObjectRec* xobject = nullptr;
      if (PDE_CALL(PDEXObjectElementGetXObject, raw, &xobject) != PDResultOK || !xobject) continue;
      pdview::XObjectW held(xobject, true);
      _PDEContentRec* form = nullptr;
      if (PDE_CALL(PDEFormXObjectGetContent, xobject, &form) == PDResultOK && form)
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
  if (PDE_CALL(PDEImageXObjectGetColorSpace, image.get(), &rawSpace) != PDResultOK || !rawSpace) return false;
  const pdview::ColorSpaceW space(rawSpace, true);
  int32_t family = -1, n = 0;
  PDE_CALL(PDEColorSpaceGetFamily, rawSpace, &family);
  PDE_CALL(PDEColorSpaceGetNumComponents, rawSpace, &n);
  if (!((family == 0 && n == 1) || (family == 1 && n == 3))) return false;  // DeviceGray, DeviceRGB
  std::vector<float> decode(2 * std::size_t(n), -1.0f);
  if (PDE_CALL(PDEImageXObjectGetDecodeArray, image.get(), decode.data()) == PDResultOK)
    for (int32_t c = 0; c < n; ++c)
      if (decode[2 * c] != 0.0f || decode[2 * c + 1] != 1.0f) return false;
  int32_t key[64];
  if (PDE_CALL(PDEImageXObjectGetColorKey, image.get(), key) == PDResultOK) return false;
  _PDEXObjectRec* rawMask = nullptr;
  PDE_CALL(PDEImageXObjectGetSMask, image.get(), &rawMask);
  const pdview::XObjectW soft(rawMask, true);
  return !soft;
}

void ReleasePage(_PDPageRec* page) { reinterpret_cast<PDPageRelease_Proc>(g_DocmodelHFT[PDPageRelease_Slot])(page); }

struct Counts {
  int compared = 0, pagesSkipped = 0, damagedFiles = 0;
};

void ComparePdf(const fs::path& pdf, const fs::path& work, Counts& counts) {
  const std::vector<Row> rows = ListImages(pdf.string());
  bool any = false;
  for (const Row& r : rows) any |= r.bpc == 8 && (r.color == "gray" || r.color == "rgb");
  if (!any) return;
  // Damaged files are repaired differently by each reader: their samples
  // are nothing to agree on.
  if (std::system(("qpdf --check " + Quote(pdf.string()) + " >/dev/null 2>&1").c_str()) != 0) {
    ++counts.damagedFiles;
    return;
  }
  fs::remove_all(work);
  fs::create_directories(work);
  Capture("pdfimages " + Quote(pdf.string()) + " " + Quote((work / "img").string()) + " 2>/dev/null");
  const std::wstring wide = pdf.wstring();
  const _PDDocOpenParamsRec params{sizeof params, nullptr, wide.c_str(), nullptr, nullptr, nullptr, nullptr};
  _PDDocRec* doc = nullptr;
  if (PD_CALL(PDDocOpen, &params, &doc) != PDResultOK || !doc) return;  // encrypted or damaged: nothing to pair
  int32_t pages = 0;
  PD_CALL(PDDocGetNumPages, doc, &pages);
  for (int32_t p = 0; p < pages; ++p) {
    std::vector<Row> mine;
    for (const Row& r : rows)
      if (r.page == p + 1) mine.push_back(r);
    if (mine.empty()) continue;
    _PDPageRec* page = nullptr;
    if (PD_CALL(PDDocAcquirePage, doc, p, &page) != PDResultOK || !page) continue;
    _PDEContentRec* rawContent = nullptr;
    std::vector<pdview::XObjectW> images;
    if (PDE_CALL(PDPageGetReadOnlyContent, page, &rawContent) == PDResultOK)
      CollectImages(pdview::ContentW(rawContent, true), images);
    // Images in annotations, patterns or glyphs make the two lists differ:
    // such a page is not paired.
    bool paired = images.size() == mine.size();
    for (std::size_t k = 0; paired && k < images.size(); ++k) {
      if (!images[k]) continue;
      _PDEImageAttrs a{};
      a.size = sizeof a;
      PDE_CALL(PDEImageXObjectGetAttrs, images[k].get(), &a);
      paired = a.width == mine[k].width && a.height == mine[k].height;
    }
    if (!paired) {
      ++counts.pagesSkipped;
      ReleasePage(page);
      continue;
    }
    for (std::size_t k = 0; k < images.size(); ++k) {
      if (!images[k] || !Plain(images[k], mine[k])) continue;
      SCOPED_TRACE(pdf.string() + " page " + std::to_string(p + 1) + " image " + std::to_string(mine[k].num));
      // pdfimages writes some grey images as PPM files.
      char pgm[32], ppm[32];
      std::snprintf(pgm, sizeof pgm, "img-%03d.pgm", mine[k].num);
      std::snprintf(ppm, sizeof ppm, "img-%03d.ppm", mine[k].num);
      int w = 0, h = 0, channels = 0;
      std::vector<uint8_t> theirs;
      if (!ReadPnm(work / pgm, w, h, channels, theirs) && !ReadPnm(work / ppm, w, h, channels, theirs)) {
        ADD_FAILURE() << "pdfimages wrote neither " << pgm << " nor " << ppm;
        continue;
      }
      if (mine[k].color == "gray" && channels == 3) {
        std::vector<uint8_t> grey;
        for (std::size_t i = 0; i + 2 < theirs.size(); i += 3) {
          if (theirs[i] != theirs[i + 1] || theirs[i] != theirs[i + 2]) ADD_FAILURE() << "a coloured grey picture";
          grey.push_back(theirs[i]);
        }
        theirs.swap(grey);
        channels = 1;
      }
      GBitmap* raw = nullptr;
      prt::PageService()->DecodeImageXObject(images[k].get(), &raw);
      const auto bitmap = Ptr<GBitmap>::Attach(raw);
      ASSERT_TRUE(bitmap);
      GPixelFormat format{};
      bitmap->GetPixelFormat(&format);
      ASSERT_EQ(format, channels == 3 ? GPixelFormat_RGB8 : GPixelFormat_L8);
      SLSizeI size{};
      bitmap->GetSize(&size);
      ASSERT_EQ(size.width, w);
      ASSERT_EQ(size.height, h);
      GLockedData data{};
      ASSERT_EQ(bitmap->Lock(nullptr, GLockMode_Read, &data), 0);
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
              first = "at " + std::to_string(x) + "," + std::to_string(y) + " component " + std::to_string(c) +
                      ": " + std::to_string(mine) + " where pdfimages has " + std::to_string(other);
          }
      }
      bitmap->Unlock();
      EXPECT_EQ(differing, 0) << "samples differ, first " << first;
      ++counts.compared;
    }
    ReleasePage(page);
  }
  PD_CALL(PDDocClose, doc);
}

TEST(ImageCorpus, PlainImagesEqualPdfimagesPictures) {
  const char* dir = std::getenv("ORLO_CORPUS_DIR");
  const fs::path corpus = dir && *dir ? fs::path(dir) : fs::path(ORLO_CORPUS_DIR);
  // The test runs only in its own corpus entry: without the corpus it has
  // nothing to compare, which is a failure, not a pass.
  ASSERT_TRUE(fs::is_directory(corpus)) << "no corpus at " << corpus;
  ASSERT_EQ(std::system("pdfimages -v >/dev/null 2>&1"), 0) << "pdfimages is missing";
  const prt::TestDoc start(prt::OnePagePdf(""));  // starts the document library
  ASSERT_TRUE(start.ok());
  const fs::path work = fs::path(::testing::TempDir()) / ("orlo-page-images-" + std::to_string(getpid()));
  std::vector<fs::path> pdfs;
  for (const auto& entry : fs::recursive_directory_iterator(corpus))
    if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path());
  std::sort(pdfs.begin(), pdfs.end());
  Counts counts;
  for (const fs::path& pdf : pdfs) ComparePdf(pdf, work, counts);
  fs::remove_all(work);
  std::printf("%d images compared, %d pages not paired, %d damaged files left out\n", counts.compared,
              counts.pagesSkipped, counts.damagedFiles);
  EXPECT_GT(counts.compared, 0) << "the corpus held no image to compare";
}

}  // namespace
