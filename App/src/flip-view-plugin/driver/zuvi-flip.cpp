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
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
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

constexpr const char* kUsage =
    "usage: zuvi-flip [--size W H] [--page N] [--pull X Y] [--steps K] [--step-ms MS] [-o OUT.png] FILE\n"
    "       zuvi-flip --help\n"
    "Draws FILE's book in a page-flip view into a bitmap and writes each frame as PNG.\n"
    "  --size W H      the view in pixels (800 400)\n"
    "  --page N        open the spread of page N, from 1 (the cover)\n"
    "  --pull X Y      drag the forward side's bottom outer corner to view point (X, Y);\n"
    "                  without it the next leaf turns\n"
    "  --steps K       frames to draw (1); 0 draws the book at rest\n"
    "  --step-ms MS    time between frames in milliseconds (16)\n"
    "  -o OUT.png      the image; with several frames OUT-NNN.png (FILE's name + -flip.png)\n"
    "  --help, -h      this text\n"
    "Exit codes: 0 written; 1 the book could not be drawn or written; 2 bad arguments or a file that does not open.\n";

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
  const std::vector<driver::Option> options = {
      {"--size", 2,
       [o](char* const* v) {
         return ParseInt(v[0], 1, kMaxSide, &o->size.width) && ParseInt(v[1], 1, kMaxSide, &o->size.height);
       }},
      {"--page", 1, [o](char* const* v) { return ParseInt(v[0], 1, 1 << 30, &o->page); }},
      {"--pull", 2,
       [o](char* const* v) {
         return o->pull = ParseInt(v[0], -kMaxSide, kMaxSide, &o->pullTo.x) &&
                          ParseInt(v[1], -kMaxSide, kMaxSide, &o->pullTo.y);
       }},
      {"--steps", 1, [o](char* const* v) { return ParseInt(v[0], 0, kMaxSteps, &o->steps); }},
      {"--step-ms", 1, [o](char* const* v) { return ParseInt(v[0], 0, kMaxStepMs, &o->stepMs); }},
      {"-o", 1, [o](char* const* v) { return o->out = v[0], true; }, "-o needs a value"},
  };
  if (!driver::ParseOptions(argc, argv, options, &o->file, error)) return false;
  if (o->out.empty()) o->out = fs::path(o->file).stem().string() + "-flip.png";
  return true;
}

// The bitmap as PNG, written by the render service's own encoder.
bool WritePng(const std::string& path, GBitmap* bitmap) {
  try {
    return bitmap->SaveToFile(conv::details::utf2w_conv(path).str().c_str()) == 0;
  } catch (const ServiceObjectException&) {
    return false;
  }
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
    const auto state = pdview::CoreOf(node->m_PageView.get())->State();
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
  if (driver::AsksForHelp(argc, argv)) return driver::PrintHelp(kUsage);
  Options options;
  std::string error;
  if (!ParseArgs(argc, argv, &options, &error)) {
    std::fprintf(stderr, "zuvi-flip: %s\n%s", error.c_str(), kUsage);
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
