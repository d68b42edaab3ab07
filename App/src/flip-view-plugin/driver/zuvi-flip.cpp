// zuvi-flip: a document's book in a flipper view drawn into a bitmap, a turn
// or a pull advanced by a fixed step per frame, each frame written as PNG.
//
//   zuvi-flip [--size W H] [--page N] [--pull X Y] [--steps K] [--step-ms MS] [-o OUT.png] FILE
//
// The view is W x H pixels (default 800 x 400) and opens the spread of page N
// (from 1; default the cover). Without --pull the next leaf turns as the
// Next Page command turns it; with --pull the forward side's bottom outer
// corner is pressed and dragged to view point (X, Y). K frames (default 1)
// are drawn MS milliseconds apart (default 16), each once its pages
// finished rendering; with one frame the image is OUT, else OUT with
// "-NNN" before its extension. --steps 0 draws the book at rest, one image.
// The file is opened by the document manager.
//
// Exit codes: 0 written; 1 the book could not be drawn or written; 2 bad
// arguments or a file that does not open.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "DriverArgs.h"
#include "DriverStartup.h"
#include "FlipperView.h"
#include "ManagedDocument.h"
#include "pdview/DeferredRenderer.h"
#include "pdview/PageView.h"
#include "pdview/PageViewPrivate.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"

namespace fs = std::filesystem;

namespace {

using driver::kExitFailed;
using driver::kExitOk;
using driver::kExitUnusable;
using driver::ParseInt;
using flip::Ptr;

constexpr int kMaxSide = 16384;
constexpr int kMaxSteps = 100000;
constexpr int kMaxStepMs = 60000;
constexpr auto kLongestRender = std::chrono::minutes(5);
constexpr auto kPoll = std::chrono::milliseconds(10);
constexpr int kPngColourRgb = 2;
constexpr int kPngBitDepth = 8;

struct Options {
  SLSizeI size{800, 400};
  int page = 0;
  bool pull = false;
  SL::PointI pullTo;
  int steps = 1;
  int stepMs = 16;
  std::string out;
  std::string file;
};

bool ParseArgs(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto need = [&](int n) {
      if (i + n < argc) return true;
      *error = a + " needs a value";
      return false;
    };
    if (a == "--size") {
      if (!need(2) || !ParseInt(argv[i + 1], 1, kMaxSide, &o->size.width) ||
          !ParseInt(argv[i + 2], 1, kMaxSide, &o->size.height))
        return *error = "bad --size", false;
      i += 2;
    } else if (a == "--page") {
      if (!need(1) || !ParseInt(argv[++i], 1, 1 << 30, &o->page)) return *error = "bad --page", false;
    } else if (a == "--pull") {
      if (!need(2) || !ParseInt(argv[i + 1], -kMaxSide, kMaxSide, &o->pullTo.x) ||
          !ParseInt(argv[i + 2], -kMaxSide, kMaxSide, &o->pullTo.y))
        return *error = "bad --pull", false;
      o->pull = true;
      i += 2;
    } else if (a == "--steps") {
      if (!need(1) || !ParseInt(argv[++i], 0, kMaxSteps, &o->steps)) return *error = "bad --steps", false;
    } else if (a == "--step-ms") {
      if (!need(1) || !ParseInt(argv[++i], 0, kMaxStepMs, &o->stepMs)) return *error = "bad --step-ms", false;
    } else if (a == "-o") {
      if (!need(1)) return false;
      o->out = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return *error = "unknown option " + a, false;
    } else if (o->file.empty()) {
      o->file = a;
    } else {
      return *error = "one file only", false;
    }
  }
  if (o->file.empty()) return *error = "no file", false;
  if (o->out.empty()) o->out = fs::path(o->file).stem().string() + "-flip.png";
  return true;
}

void Chunk(std::ofstream& out, const char* type, const std::vector<unsigned char>& data) {
  const unsigned char length[4] = {static_cast<unsigned char>(data.size() >> 24),
                                   static_cast<unsigned char>(data.size() >> 16),
                                   static_cast<unsigned char>(data.size() >> 8), static_cast<unsigned char>(data.size())};
  out.write(reinterpret_cast<const char*>(length), 4);
  out.write(type, 4);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  // A null buffer would ask zlib for the initial value instead.
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  const unsigned char c[4] = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                              static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
  out.write(reinterpret_cast<const char*>(c), 4);
}

// An opaque RGB PNG of the bitmap (drawn on white, so alpha is full).
bool WritePng(const std::string& path, GBitmap* bitmap) {
  SLSizeI size{0, 0};
  bitmap->GetSize(&size);
  const SLRectI all{0, 0, size.width, size.height};
  GLockedData data{};
  if (bitmap->Lock(&all, GLockMode_Read, &data) != 0) return false;
  std::vector<unsigned char> raw;
  raw.reserve(static_cast<size_t>(size.height) * (1 + 3 * static_cast<size_t>(size.width)));
  for (int y = 0; y < size.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data.bits + static_cast<ptrdiff_t>(y) * data.stride);
    raw.push_back(0);
    for (int x = 0; x < size.width; ++x) {
      raw.push_back(static_cast<unsigned char>(row[x] >> 16));
      raw.push_back(static_cast<unsigned char>(row[x] >> 8));
      raw.push_back(static_cast<unsigned char>(row[x]));
    }
  }
  bitmap->Unlock();
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return false;
  packed.resize(packedSize);
  std::ofstream out(path, std::ios::binary);
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.write(reinterpret_cast<const char*>(kSignature), 8);
  const auto be = [](uint32_t v) {
    return std::vector<unsigned char>{static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                      static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  };
  std::vector<unsigned char> header = be(static_cast<uint32_t>(size.width));
  const auto h = be(static_cast<uint32_t>(size.height));
  header.insert(header.end(), h.begin(), h.end());
  header.insert(header.end(), {kPngBitDepth, kPngColourRgb, 0, 0, 0});
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", packed);
  Chunk(out, "IEND", {});
  return static_cast<bool>(out);
}

class QuietListener : public IEventListener {
 public:
  void OnDrawPageView(unsigned, GRenderTarget*) override {}
  void OnPageRenderStarted() override {}
  void OnPageRenderCompleted() override {}
  void OnRenderUpdated() override {}
  void OnFocusPageChanged(unsigned) override {}
  void OnVisibleRangeChanged(const _BLPageRange*) override {}
  void OnZoomChanged(BLZoomType, float) override {}
};

// Whether no page view of the book has a pass queued or running.
bool PagesFinished(Flipper& book) {
  std::lock_guard lock(book.m_PageNodesLock);
  for (const auto& [page, node] : book.m_PageNodes) {
    const auto state = pdview::CoreOfForTest(node->m_PageView.get())->GetStateForTest();
    if (state == pdview::RenderState::Queued || state == pdview::RenderState::Rendering) return false;
  }
  return true;
}

std::string FrameName(const std::string& out, int frame, int frames) {
  if (frames == 1) return out;
  const fs::path p(out);
  char number[16];
  std::snprintf(number, sizeof number, "-%03d", frame);
  return (p.parent_path() / (p.stem().string() + number + p.extension().string())).string();
}

int Run(BLDocument* document, const Options& o) {
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  if (!render) {
    std::fprintf(stderr, "zuvi-flip: no render service\n");
    return kExitFailed;
  }
  unsigned count = 0;
  document->GetNumPages(&count);
  if (o.page > 0 && static_cast<unsigned>(o.page) > count) {
    std::fprintf(stderr, "zuvi-flip: no page %d (the document has %u)\n", o.page, count);
    return kExitUnusable;
  }
  auto made = BLPageViewService_Create(Ptr<BLDocument>(document));
  const auto service = Ptr<BLPageViewService>::Attach(static_cast<BLPageViewService*>(made.Detach()));
  const GBitmapAttrs attrs{o.size.width, o.size.height, GPixelFormat_ARGB8p, 96.0f, 96.0f};
  GBitmap* rawBitmap = nullptr;
  render->CreateBitmap(&attrs, &rawBitmap);
  const auto bitmap = Ptr<GBitmap>::Attach(rawBitmap);
  GRenderTarget* rawTarget = nullptr;
  render->CreateBitmapRenderTarget(bitmap.get(), GRuntimeMode_Software, &rawTarget);
  const auto target = Ptr<GRenderTarget>::Attach(rawTarget);

  QuietListener listener;
  double now = 0;
  int status = kExitOk;
  {
    FlipperView view(Ptr<BLDocument>(document), service, &listener, [&now] { return now; });
    view.ResizeView(o.size);
    if (o.page > 0) view.JumpToPage(static_cast<unsigned>(o.page - 1));
    const int frames = std::max(o.steps, 1);
    if (o.steps == 0) {
      // At rest: nothing moves.
    } else if (o.pull) {
      const SL::RectI area = view.GetViewport();
      const SL::PointF offset = view.Offset();
      const bool rtl = view.Book().m_RightToLeft;
      const SL::PointI corner(rtl ? int(offset.x) + 1 : int(offset.x) + area.right - 1,
                              int(offset.y) + area.bottom - 1);
      view.PointerPressed(corner);
      view.PointerMoved(o.pullTo);
    } else {
      view.GoToNextPage();
    }
    const auto paint = [&] {
      target->BeginPaint();
      target->Clear(0xFFFFFFFFu);
      view.Draw(target, 0);
      target->EndPaint();
    };
    for (int frame = 0; frame < frames && status == kExitOk; ++frame) {
      now += o.stepMs / 1000.0;
      paint();
      // The step is taken; repaint at the same time until the pages shown
      // finished rendering.
      const auto deadline = std::chrono::steady_clock::now() + kLongestRender;
      while (!PagesFinished(view.Book())) {
        if (std::chrono::steady_clock::now() > deadline) {
          std::fprintf(stderr, "zuvi-flip: the pages did not finish rendering\n");
          status = kExitFailed;
          break;
        }
        std::this_thread::sleep_for(kPoll);
      }
      paint();
      const std::string name = FrameName(o.out, frame, frames);
      if (status == kExitOk && !WritePng(name, bitmap.get())) {
        std::fprintf(stderr, "zuvi-flip: cannot write %s\n", name.c_str());
        status = kExitFailed;
      }
    }
  }
  pdview::StopPageViewDrawings(service.get());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseArgs(argc, argv, &options, &error)) {
    std::fprintf(stderr, "zuvi-flip: %s\n", error.c_str());
    return kExitUnusable;
  }
  return driver::RunWithDocumentLibrary("zuvi-flip", [&options] {
    const std::wstring path = conv::details::utf2w_conv(options.file).str();
    return driver::WithManagedDocument("zuvi-flip", path, options.file, [&options](BLDocument* document) {
      int status = kExitFailed;
      pdview::StartDeferredRenderer();
      try {
        status = Run(document, options);
      } catch (const ServiceObjectException& e) {
        std::fprintf(stderr, "zuvi-flip: failed with code %d\n", e.GetCode());
      }
      pdview::StopDeferredRenderer();
      return status;
    });
  });
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
