// Bitmaps read back from the render service, and zuvi-render's drawing of a
// page to hold them against.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DrawingTestSupport.h"

extern char** environ;

namespace dt {

namespace fs = std::filesystem;

// Per 8-bit channel: what rounding in two pipelines leaves.
constexpr int kReferenceTolerance = 1;

// Runs the program of argv[0] (argv ends with a null) and waits for it;
// true when it exited with 0.
inline bool RunProgram(const std::vector<const char*>& argv) {
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv.data()), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The renderer comparison's blend-mode pages, written into the folder by
// the thumbnail comparison's script; empty when they could not be written.
inline std::vector<fs::path> BlendModePages(const fs::path& folder) {
  const std::string python = "/usr/bin/python3";
  const std::string script = std::string(ORLO_SOURCE_DIR) + "/App/src/view-logic/tests/thumbnail_compare.py";
  const std::string where = folder.string();
  if (!RunProgram({python.c_str(), script.c_str(), "--write-pages", where.c_str(), nullptr})) return {};
  std::vector<fs::path> pages;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".pdf") pages.push_back(entry.path());
  std::sort(pages.begin(), pages.end());
  return pages;
}

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB premultiplied
  uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

inline Image Read(GBitmap* bitmap) {
  Image image;
  SLSizeI size{0, 0};
  bitmap->GetSize(&size);
  image.width = size.width;
  image.height = size.height;
  image.pixels.resize(size_t(size.width) * size.height);
  GLockedData data{reinterpret_cast<uint8_t*>(image.pixels.data()), size.width * 4, size.width * 4};
  const SLRectI all{0, 0, size.width, size.height};
  bitmap->CopyToMemory(&all, &data);
  return image;
}

// zuvi-render's drawing of one page without annotations on no backdrop,
// premultiplied again.
inline Image Reference(const fs::path& pdf, int page, double dpi) {
  static int serial = 0;
  const fs::path folder = Library::The().work / ("reference-" + std::to_string(++serial));
  fs::create_directories(folder);
  const std::string program = std::string(ORLO_STAGE_DIR) + "/bin/zuvi-render";
  char dpiText[32];
  std::snprintf(dpiText, sizeof dpiText, "%g", dpi);
  const std::string pageText = std::to_string(page);
  const std::string prefix = (folder / "page").string();
  const std::string file = pdf.string();
  std::vector<const char*> argv{program.c_str(), "--no-annots", "--transparent", "--format", "pam", "--dpi", dpiText,
                                "--page", pageText.c_str(), "-o", prefix.c_str(), file.c_str(), nullptr};
  if (!RunProgram(argv)) return {};
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string header, line;
    Image image;
    while (std::getline(in, line) && line != "ENDHDR") {
      if (line.rfind("WIDTH ", 0) == 0) image.width = std::stoi(line.substr(6));
      if (line.rfind("HEIGHT ", 0) == 0) image.height = std::stoi(line.substr(7));
    }
    std::vector<unsigned char> bytes(size_t(image.width) * image.height * 4);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    image.pixels.resize(size_t(image.width) * image.height);
    for (size_t k = 0; k < image.pixels.size(); ++k) {
      const uint32_t a = bytes[4 * k + 3];
      auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      image.pixels[k] = (a << 24) | (pre(bytes[4 * k]) << 16) | (pre(bytes[4 * k + 1]) << 8) | pre(bytes[4 * k + 2]);
    }
    return image;
  }
  return {};
}

// Channels beyond the tolerance over the common part of the bitmap, placed
// at `at` of the reference; -1 when there is none.
inline long Differences(const Image& bitmap, const SLPointI& at, const Image& reference, int* worst) {
  const int w = std::min(bitmap.width, reference.width - at.x);
  const int h = std::min(bitmap.height, reference.height - at.y);
  *worst = 0;
  if (w <= 0 || h <= 0) return -1;
  long off = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t a = bitmap.At(x, y), b = reference.At(at.x + x, at.y + y);
      for (int shift = 0; shift < 32; shift += 8) {
        const int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
        *worst = std::max(*worst, d);
        if (d > kReferenceTolerance) ++off;
      }
    }
  return off;
}

// The same bitmap put on white paper, as every place that shows a page
// does with a page drawn on no backdrop.
inline Image OnPaper(Image image) {
  for (uint32_t& p : image.pixels) {
    const uint32_t clear = 0xFFu - (p >> 24);
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) out |= std::min<uint32_t>(0xFFu, ((p >> shift) & 0xFFu) + clear) << shift;
    p = out;
  }
  return image;
}

// The part of the image inside the rectangle (clipped to the image).
inline Image Crop(const Image& image, const SLRectI& r) {
  Image out;
  const int left = std::max(r.left, 0), top = std::max(r.top, 0);
  out.width = std::max(0, std::min(r.right, image.width) - left);
  out.height = std::max(0, std::min(r.bottom, image.height) - top);
  out.pixels.reserve(size_t(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.pixels.push_back(image.At(left + x, top + y));
  return out;
}

}  // namespace dt
