// zuvi-render draws through the page render service alone: its pages,
// annotations included, against the renderer's own page drawing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "MinimalPdf.h"
#include "RenderTestSupport.h"

namespace {

namespace fs = std::filesystem;
using pdview::Ptr;

constexpr float kDpi = 96.0f;
constexpr double kEdgeSlack = 1e-3;
constexpr int kFixturePages = 4;
constexpr int kExitedNormally = 0;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// A binary PPM as zuvi-render writes it (one header line each, maxval 255).
Image ReadPpm(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  Image image;
  in >> magic >> image.width >> image.height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255 || image.width <= 0 || image.height <= 0) return {};
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
  if (!in) return {};
  return image;
}

// Runs the program with the arguments, no shell between; its exit status.
int RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Page k of the document drawn by the renderer's own page drawing at zoom 1
// (96 dpi) on no backdrop, then put on white paper as zuvi-render puts it.
Image RendererDrawing(_PDDocRec* doc, int32_t k) {
  _PDPageRec* raw = nullptr;
  if (ZUVI_TRY_DOC(PDDocAcquirePage, doc, k, &raw) != PDResultOK || !raw) return {};
  const ZUVI::Page page(raw, true);
  const SL::RectF box = page.GetDevSpacePageBox(1.0f, 0, kDpi);
  Image image;
  image.width = static_cast<int>(std::ceil(box.Right() - box.Left() - kEdgeSlack));
  image.height = static_cast<int>(std::ceil(box.Top() - box.Bottom() - kEdgeSlack));
  const auto service = prt::Service();
  const GBitmapAttrs attrs{image.width, image.height, GPixelFormat_ARGB8p, kDpi, kDpi};
  GBitmap* rawBitmap = nullptr;
  service->CreateBitmap(&attrs, &rawBitmap);
  const auto bitmap = Ptr<GBitmap>::Attach(rawBitmap);
  GRenderTarget* rawTarget = nullptr;
  service->CreateBitmapRenderTarget(rawBitmap, GRuntimeMode_Software, &rawTarget);
  const auto target = Ptr<GRenderTarget>::Attach(rawTarget);
  _PDOCConfigRec* config = nullptr;
  if (ZUVI_TRY_DOC(PDDocGetOCConfig, doc, &config) != PDResultOK) config = nullptr;
  const pdview::OCConfigW ocConfig(config, true);
  target->BeginPaint();
  target->Clear(0x00000000u);
  const SLRectI bounds{0, 0, image.width, image.height};
  pdview::DrawContext context(service, target, ocConfig, &bounds);
  pdview::PageView::Draw(context, page, 1.0f, 0, 0, nullptr, nullptr);
  target->EndPaint();
  std::vector<uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
  GLockedData data{reinterpret_cast<uint8_t*>(pixels.data()), image.width * 4, image.width * 4};
  bitmap->CopyToMemory(&bounds, &data);
  for (uint32_t p : pixels) {
    const uint32_t uncovered = 255 - (p >> 24);
    for (int shift = 16; shift >= 0; shift -= 8)
      image.rgb.push_back(static_cast<uint8_t>(std::min<uint32_t>(255, ((p >> shift) & 0xFF) + uncovered)));
  }
  return image;
}

// Pages turned 0, 90, 180 and 270 degrees, each with a plain, a NoRotate, a
// NoZoom, a NoRotate and NoZoom, a hidden, a NoView annotation and one whose
// appearance turns by its own matrix: the driver places each annotation
// itself and hands its form to the service; the pixels equal the renderer's.
TEST(RenderDriver, AnnotationsPlacedAsTheRendererPlacesThem) {
  // Starts the test library, in which this program opens the fixture too.
  const prt::TestDoc started(prt::OnePagePdf(""));
  ASSERT_TRUE(started.ok());
  const fs::path fixture = fs::path(ORLO_SOURCE_DIR) / "App/src/page-render/tests/data/annot-placement.pdf";
  std::string pattern = (fs::temp_directory_path() / "render-driver-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(pattern.data()));
  const fs::path work(pattern);
  const std::string render = std::string(ORLO_STAGE_DIR) + "/bin/zuvi-render";
  ASSERT_EQ(RunProgram({render, "--all", "--dpi", "96", "--format", "ppm", "-o", (work / "page").string(), fixture.string()}),
            kExitedNormally);

  const std::wstring path = fixture.wstring();
  const _PDDocOpenParamsRec params{sizeof params, nullptr, path.c_str(), nullptr, nullptr, nullptr, nullptr};
  _PDDocRec* doc = nullptr;
  ASSERT_EQ(ZUVI_TRY_DOC(PDDocOpen, &params, &doc), PDResultOK);
  int32_t count = 0;
  ZUVI_TRY_DOC(PDDocGetNumPages, doc, &count);
  EXPECT_EQ(count, kFixturePages);
  for (int32_t k = 0; k < count; ++k) {
    SCOPED_TRACE("page " + std::to_string(k + 1));
    const Image driver = ReadPpm(work / ("page-" + std::to_string(k + 1) + ".ppm"));
    const Image renderer = RendererDrawing(doc, k);
    ASSERT_GT(driver.width, 0);
    ASSERT_EQ(driver.width, renderer.width);
    ASSERT_EQ(driver.height, renderer.height);
    int differing = 0, firstX = -1, firstY = -1;
    for (std::size_t i = 0; i < driver.rgb.size(); ++i)
      if (driver.rgb[i] != renderer.rgb[i] && differing++ == 0) {
        firstX = static_cast<int>((i / 3) % driver.width);
        firstY = static_cast<int>((i / 3) / driver.width);
      }
    EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY;
  }
  ZUVI_TRY_DOC(PDDocClose, doc);
  std::error_code ec;
  fs::remove_all(work, ec);
}

// Annotations with nothing to place (boxes and rectangles without area, a
// singular form matrix, NoRotate about a flat rectangle, on a turned page):
// the driver and the renderer's page drawing draw none of them, and the
// driver exits normally.
TEST(RenderDriver, AnnotationsWithNothingToPlaceDrawNothing) {
  const prt::TestDoc started(prt::OnePagePdf(""));
  ASSERT_TRUE(started.ok());
  const fs::path fixture = fs::path(ORLO_SOURCE_DIR) / "App/src/page-render/tests/data/annot-placement-bad.pdf";
  std::string pattern = (fs::temp_directory_path() / "render-driver-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(pattern.data()));
  const fs::path work(pattern);
  const std::string render = std::string(ORLO_STAGE_DIR) + "/bin/zuvi-render";
  const std::string with = (work / "with").string(), without = (work / "without").string();
  ASSERT_EQ(RunProgram({render, "--dpi", "96", "--format", "ppm", "-o", with, fixture.string()}), kExitedNormally);
  ASSERT_EQ(RunProgram({render, "--no-annots", "--dpi", "96", "--format", "ppm", "-o", without, fixture.string()}),
            kExitedNormally);
  const Image drawn = ReadPpm(with + "-1.ppm");
  const Image bare = ReadPpm(without + "-1.ppm");
  ASSERT_GT(drawn.width, 0);
  EXPECT_EQ(drawn.width, bare.width);
  EXPECT_EQ(drawn.height, bare.height);
  EXPECT_TRUE(drawn.rgb == bare.rgb) << "the driver drew an annotation";

  const std::wstring path = fixture.wstring();
  const _PDDocOpenParamsRec params{sizeof params, nullptr, path.c_str(), nullptr, nullptr, nullptr, nullptr};
  _PDDocRec* doc = nullptr;
  ASSERT_EQ(ZUVI_TRY_DOC(PDDocOpen, &params, &doc), PDResultOK);
  const Image renderer = RendererDrawing(doc, 0);
  ZUVI_TRY_DOC(PDDocClose, doc);
  EXPECT_TRUE(renderer.rgb == bare.rgb) << "the page drawing drew an annotation";
  std::error_code ec;
  fs::remove_all(work, ec);
}

// Runs the program with the arguments, no shell between; its exit status
// and what it wrote to standard output.
int RunProgramOutput(const std::vector<std::string>& argv, std::string* out) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out->append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A file of the given pages (media box and content each), every page with
// the resources `resources`, which may name the objects of `shared`
// (numbered from 3).
struct PageText {
  std::string box;
  std::string content;
};

std::string MultiPagePdf(const std::vector<PageText>& pages, const std::string& resources,
                         const std::vector<std::string>& shared = {}) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  objects.insert(objects.end(), shared.begin(), shared.end());
  std::string kids;
  for (const PageText& p : pages) {
    const int page = static_cast<int>(objects.size()) + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + p.box + "] /Contents " + std::to_string(page + 1) +
                      " 0 R /Resources " + resources + " >>");
    objects.push_back("<< /Length " + std::to_string(p.content.size()) + " >>\nstream\n" + p.content + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  return testpdf::MinimalPdf(objects);
}

// The checksums zuvi-render --bench gives each page of `file` on `threads`;
// none if it does not exit normally.
std::map<int, std::string> BenchChecksums(const fs::path& file, const char* threads, const char* dpi) {
  const std::string render = std::string(ORLO_STAGE_DIR) + "/bin/zuvi-render";
  std::string out;
  std::map<int, std::string> sums;
  if (RunProgramOutput({render, "--bench", "--checksum", "--threads", threads, "--dpi", dpi, file.string()}, &out) !=
      kExitedNormally)
    return sums;
  std::istringstream lines(out);
  std::string word, sum;
  int page = 0;
  while (lines >> word)
    if (word == "page" && lines >> page >> sum) sums[page] = sum;
  return sums;
}

// Pages of one size and another in turn, a blank page after a black one and
// after a change of size: each page comes out as the renderer draws it on a
// bitmap of its own, whatever the page before it left in the driver's
// bitmap, in files (--all) and in the checksums of --bench, on one thread
// and on several.
TEST(RenderDriver, EachPageAsIfDrawnAlone) {
  const prt::TestDoc started(prt::OnePagePdf(""));
  ASSERT_TRUE(started.ok());
  const std::vector<PageText> pages = {{"0 0 200 200", "0 0 200 200 re f"},
                                       {"0 0 200 200", ""},
                                       {"0 0 200 200", "1 0 0 rg 10 150 20 20 re f"},
                                       {"0 0 100 300", ""},
                                       {"0 0 200 200", ""}};
  constexpr int kBlankAfterBlack = 2, kBlankAfterNewSize = 5;
  std::string pattern = (fs::temp_directory_path() / "render-driver-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(pattern.data()));
  const fs::path work(pattern);
  const fs::path file = work / "sizes.pdf";
  std::ofstream(file, std::ios::binary) << MultiPagePdf(pages, "<< >>");
  const std::string render = std::string(ORLO_STAGE_DIR) + "/bin/zuvi-render";
  ASSERT_EQ(RunProgram({render, "--all", "--dpi", "96", "--format", "ppm", "-o", (work / "page").string(),
                        file.string()}),
            kExitedNormally);

  const std::wstring path = file.wstring();
  const _PDDocOpenParamsRec params{sizeof params, nullptr, path.c_str(), nullptr, nullptr, nullptr, nullptr};
  _PDDocRec* doc = nullptr;
  ASSERT_EQ(ZUVI_TRY_DOC(PDDocOpen, &params, &doc), PDResultOK);
  for (int32_t k = 0; k < static_cast<int32_t>(pages.size()); ++k) {
    SCOPED_TRACE("page " + std::to_string(k + 1));
    const Image driver = ReadPpm(work / ("page-" + std::to_string(k + 1) + ".ppm"));
    const Image renderer = RendererDrawing(doc, k);
    ASSERT_GT(driver.width, 0);
    EXPECT_EQ(driver.width, renderer.width);
    EXPECT_EQ(driver.height, renderer.height);
    EXPECT_TRUE(driver.rgb == renderer.rgb);
  }
  ZUVI_TRY_DOC(PDDocClose, doc);

  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    std::map<int, std::string> sums = BenchChecksums(file, threads, "96");
    ASSERT_EQ(sums.size(), pages.size());
    EXPECT_EQ(sums[kBlankAfterBlack], sums[kBlankAfterNewSize]);
    EXPECT_NE(sums[1], sums[kBlankAfterBlack]);
  }
  std::error_code ec;
  fs::remove_all(work, ec);
}

// A book of a heavy page and two light ones: on several threads the heavy
// page is drawn in bands, one a thread, and comes out as one thread draws
// it whole. Its ink crosses every band's edge: thick strokes, lines of text
// with descenders and accents, a translucent group, a clip of text and a
// shading.
TEST(RenderDriver, APageDrawnInBandsMatchesThePageDrawnWhole) {
  const std::string heavy =
      "0 0 1 rg 20 20 160 160 re f 1 0 0 RG 30 w 1 j 20 100 m 100 60 l 180 104 l S "
      "q /G gs 0 1 0 rg 50 30 100 120 re f 0 0 0 RG 9 w 40 40 m 160 170 l S Q "
      "q BT /F 50 Tf 7 Tr 10 90 Td (W\\305g) Tj ET /Sh sh Q";
  // Lines of their own, each text culled by its own box, a few points
  // apart: some line's descenders or accents cross each band's edge.
  std::string lines;
  for (int y = 190; y > 0; y -= 7)
    lines += "BT /F 24 Tf " + std::to_string(y % 3 * 50 + 10) + " " + std::to_string(y) + " Td (" +
             (y % 2 ? "gjpqy" : "\\305\\311g") + ") Tj ET ";
  const std::vector<PageText> pages = {{"0 0 200 200", "0 0 1 rg 10 10 20 20 re f"},
                                       {"0 0 200 200", heavy + lines},
                                       {"0 0 200 200", "BT /F 12 Tf 20 20 Td (light) Tj ET"}};
  const std::vector<std::string> shared = {
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /ExtGState /ca 0.5 /CA 0.5 >>",
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 200] /Function "
      "<< /FunctionType 2 /Domain [0 1] /C0 [1 0.8 0] /C1 [0.6 0 0.8] /N 1 >> >>"};
  std::string pattern = (fs::temp_directory_path() / "render-bands-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(pattern.data()));
  const fs::path work(pattern);
  const fs::path file = work / "bands.pdf";
  std::ofstream(file, std::ios::binary)
      << MultiPagePdf(pages, "<< /Font << /F 3 0 R >> /ExtGState << /G 4 0 R >> /Shading << /Sh 5 0 R >> >>", shared);
  for (const char* dpi : {"72", "150"}) {
    SCOPED_TRACE(std::string("dpi ") + dpi);
    const std::map<int, std::string> whole = BenchChecksums(file, "1", dpi);
    ASSERT_EQ(whole.size(), pages.size());
    for (const char* threads : {"3", "8"}) EXPECT_EQ(BenchChecksums(file, threads, dpi), whole) << threads << " threads";
  }
  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace
