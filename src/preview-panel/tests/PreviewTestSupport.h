// What the thumbnail tests share: documents of distinct pages, a page view
// stand-in that counts its redraws, pictures read back through the render
// service, and the oracle's thumbnails.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "AnimationHost.h"
#include "WindowKitTestSupport.h"

namespace ptest {

struct PageShape {
  double width = 612, height = 792;
  double r = 1, g = 0, b = 0;
};

// A PDF with one page per description, each filled with its colour and a black
// bar across its lower half, so pages and their orientation differ.
std::string PagesPdf(const std::vector<PageShape>& pages);
// n pages of 612 x 792 points, each of another colour.
std::vector<PageShape> DistinctPages(int n);

class CountingView : public UI::IPageViewInvalidator {
 public:
  void InvalidatePageView() const override { ++count; }
  mutable std::atomic<int> count{0};
};

// Device pixels of a decoded picture, 0xAARRGGBB, rows from the top.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
  uint32_t At(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};

// The PNG file through the render service; false when it does not decode.
bool ReadPicture(const std::wstring& path, Picture* out);
// zuvi-thumbnail of page (from 1) at w x h on white.
bool OracleThumbnail(const std::string& file, int page, int w, int h, wkt::PpmImage* out);
// zuvi-render of page (from 1) of a 612-point wide page at width pixels,
// with or without its annotations.
bool OracleRender(const std::string& file, int page, int width, bool annotations, wkt::PpmImage* out);
// The mean per-channel difference over the rows and columns both images have.
double MeanDifferenceOverlap(const Picture& a, const wkt::PpmImage& b);
// The largest per-channel difference and the mean one of two images of one
// size (RGB).
void Compare(const Picture& a, const wkt::PpmImage& b, int* maxDiff, double* meanDiff);

// Runs the main loop until done() or the longest wait; false on timeout.
bool RunUntil(const std::function<bool()>& done, double seconds = 30);

}  // namespace ptest
