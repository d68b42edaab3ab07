/*
 * Builds small PDF files and pictures for tests and measures how far two pictures differ. A test
 * describes its pages, turns them into PDF bytes, and then compares the product's picture, decoded
 * through the render service, with one that a command-line tool writes as PPM into the work
 * folder. The readers and tool runners report failure through their bool result, while the two
 * difference functions answer 255 when the images have nothing comparable. The waiting helper
 * drives the run loop between checks, so work queued there can finish while a test waits.
 */
#include "PreviewTestSupport.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "graphics/internal/RenderService.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "service-common/ServiceProviderClient.h"

namespace ptest {

// Object numbers follow from positions in the vector: the catalog is 1, the page tree 2, and page
// i takes 3 + 2i with its content stream right after it. The second page is thus object 5 and its
// content object 6. The two push_back calls must stay in this order or the references point at the
// wrong objects.
std::string PagesPdf(const std::vector<PageShape>& pages) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  const size_t first = 3;
  for (size_t i = 0; i < pages.size(); ++i) {
    const PageShape& p = pages[i];
    char content[256];
    // Fills the page with its colour, then paints a black bar over the lowest quarter, 198 points
    // high on a page of 792. PDF coordinates start at the bottom left, so a turned or flipped page
    // shows the bar on another edge.
    std::snprintf(content, sizeof content, "%.3f %.3f %.3f rg 0 0 %.2f %.2f re f 0 0 0 rg 0 0 %.2f %.2f re f",
                  p.r, p.g, p.b, p.width, p.height, p.width, p.height / 4);
    const std::string stream = content;
    const size_t pageObject = first + 2 * i;
    kids += std::to_string(pageObject) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(p.width) + " " +
                      std::to_string(p.height) + "] /Contents " + std::to_string(pageObject + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
  }
  // The page tree was pushed empty to hold its place as object 2; the list of kids is complete
  // only after the loop.
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  return wkt::WritePdf(objects);
}

// Red steps through 0, 0.5 and 1, green does so once per three pages, and blue alternates between
// 1 and 0.5. Page index 4 gets (0.5, 0.5, 1). The combination repeats after 18 pages, so index 18
// looks like index 0.
std::vector<PageShape> DistinctPages(int n) {
  std::vector<PageShape> pages;
  for (int i = 0; i < n; ++i) {
    PageShape p;
    p.r = (i % 3) / 2.0;
    p.g = ((i / 3) % 3) / 2.0;
    p.b = 1.0 - (i % 2) * 0.5;
    pages.push_back(p);
  }
  return pages;
}

bool ReadPicture(const std::wstring& path, Picture* out) {
  auto render = SP::GetServiceAs<RenderService>("RenderService");
  if (!render) return false;
  GBitmap* raw = nullptr;
  try {
    render->CreateBitmapFromFile(path.c_str(), &raw);
  } catch (const ServiceObjectException&) {
    return false;
  }
  // Attach takes over the raw reference, so the bitmap is released on each return below.
  auto bitmap = SODetails::BasicServiceObjectPtr<GBitmap>::Attach(raw);
  if (!bitmap) return false;
  SLSizeI size{0, 0};
  bitmap->GetSize(&size);
  const SLRectI all{0, 0, size.width, size.height};
  GLockedData data{};
  bitmap->Lock(&all, GLockMode_Read, &data);
  out->width = size.width;
  out->height = size.height;
  out->argb.resize(size_t(size.width) * size_t(size.height));
  for (int y = 0; y < size.height; ++y) {
    // The stride is applied before the cast to pixels, and y is widened to a signed type first, so
    // rows are found by the stride and not by the width.
    const auto* row = reinterpret_cast<const uint32_t*>(data.bits + std::ptrdiff_t(y) * data.stride);
    for (int x = 0; x < size.width; ++x) out->argb[size_t(y) * size_t(size.width) + size_t(x)] = row[x];
  }
  bitmap->Unlock();
  return true;
}

bool OracleThumbnail(const std::string& file, int page, int w, int h, wkt::PpmImage* out) {
  const std::string ppm = wkt::WorkFolder() + "/oracle-" + std::to_string(page) + "-" + std::to_string(w) + "x" +
                          std::to_string(h) + ".ppm";
  const std::string command = std::string(ORLO_STAGE_BIN) + "/zuvi-thumbnail --page " + std::to_string(page) +
                              " --size " + std::to_string(w) + " " + std::to_string(h) + " -o '" + ppm + "' '" +
                              file + "' > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  return wkt::ReadPpm(ppm, out);
}

bool OracleRender(const std::string& file, int page, int width, bool annotations, wkt::PpmImage* out) {
  constexpr double kPointsPerInch = 72, kPageWidth = 612;
  const std::string prefix = wkt::WorkFolder() + "/render-" + std::to_string(page) + (annotations ? "" : "-bare");
  char dpi[32];
  // Turns a pixel width into a resolution for a page 612 points wide: 1224 pixels give 1224 * 72 /
  // 612 = 144 dpi. A page of another width would not come out at the requested width.
  std::snprintf(dpi, sizeof dpi, "%.6f", width * kPointsPerInch / kPageWidth);
  const std::string command = std::string(ORLO_STAGE_BIN) + "/zuvi-render --format ppm --page " +
                              std::to_string(page) + " --dpi " + dpi + (annotations ? "" : " --no-annots") + " -o '" +
                              prefix + "' '" + file + "' > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  // The tool is given a prefix, and the picture is read from that prefix with the page number and
  // extension added.
  return wkt::ReadPpm(prefix + "-" + std::to_string(page) + ".ppm", out);
}

// Sizes may differ by a row or column here, unlike in Compare; the surplus is ignored. Without any
// overlap the result is 255, the largest possible difference.
double MeanDifferenceOverlap(const Picture& a, const wkt::PpmImage& b) {
  const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
  if (w <= 0 || h <= 0) return 255;
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = a.At(x, y), q = b.At(x, y);
      // Shifts 16, 8 and 0 pick red, green and blue; alpha at 24 is left out, hence the division
      // by three channels.
      for (int shift : {16, 8, 0}) sum += std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
    }
  return sum / (3.0 * w * h);
}

void Compare(const Picture& a, const wkt::PpmImage& b, int* maxDiff, double* meanDiff) {
  *maxDiff = 255;
  *meanDiff = 255;
  // On a size mismatch both results keep the 255 set above, so a threshold check fails instead of
  // passing on unset values.
  if (a.width != b.width || a.height != b.height || a.width == 0) return;
  int most = 0;
  double sum = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const uint32_t p = a.At(x, y), q = b.At(x, y);
      for (int shift : {16, 8, 0}) {
        const int d = std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
        most = std::max(most, d);
        sum += d;
      }
    }
  *maxDiff = most;
  *meanDiff = sum / (3.0 * a.width * a.height);
}

// done() is tested before the clock, so it runs at least once even with a wait of zero, and a
// condition met during the last sleep still counts.
bool RunUntil(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pk::test::RunUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace ptest
