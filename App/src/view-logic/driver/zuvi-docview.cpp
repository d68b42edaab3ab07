// zuvi-docview: a PDF file shown in a document view of the view service, as
// a window paints it, written as a binary PPM image.
//
//   zuvi-docview [--layout NAME] [--zoom Z] [--scale S] [--size W H] [--page N] [--rulers]
//                [--units U] [--grid] [--dots] [--guide-h Y]... [--guide-v X]... [--select-all] [--markup-drag X0 Y0 X1 Y1 [--markup-color AARRGGBB]]
//                [--map MAP.txt] [-o OUT.ppm] FILE
//
// The file is opened by the document manager ("DocManager") and shown in a
// view made by "BLViewService" in a W x H view (default 1000 x 800) on a
// screen of pixel ratio S (default 1): the image is W·S x H·S device pixels.
// NAME is a registered layout ("Single", "Continuous", "Facing",
// "FacingContinuous"; default the document's own choice); Z an explicit zoom
// (1 is 96 pixels per inch; default the "Page View" setting's); page N
// (counting from 1) is brought to the top of the view. --rulers shows the
// rulers, in the measurement unit U (0 none, 1 inches, 2 millimetres,
// 3 centimetres, 4 points; the "Units" setting otherwise). --grid shows the
// page grid, as dots with --dots. Each --guide-h drags a horizontal guide
// out of the top ruler and drops it at view y Y, each --guide-v a vertical
// guide out of the left ruler at view x X, as the pointer would (both show
// the rulers). --select-all selects the document's whole text for copying, so
// that its highlight is drawn. --markup-drag drags a text-markup selection
// over the view: a press at view point X0 Y0, moves towards X1 Y1 and a
// release there, through the markup plug-in's provider; the selection, in
// the colour AARRGGBB (default 80FFFF00), is the view's selection when it is
// drawn. The image is written once the view's rendering has finished.
// --map writes, per visible page, "page INDEX L T R B" (its box in view
// pixels) after a first line "view ZOOM SCALE LEFT TOP RIGHT BOTTOM" (the
// zoom in force, the scale, and the part of the view left to the pages).
//
// Exit codes: 0 written; 1 the view could not be shown or written; 2 bad
// arguments or a file that does not open.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "ZUVI/Page.h"
#include "ZUVI/TableClient.h"
#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"
#include "bl/DocManager.h"
#include "bl/BLTextSelection.h"
#include "graphics/internal/RenderService.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/typed-settings/Options.h"
#include "TextMarkup.h"

#include "DriverArgs.h"
#include "DriverStartup.h"
#include "ManagedDocument.h"
#include "PpmFile.h"
#include "RenderPasses.h"
#include "RestingTool.h"

namespace fs = std::filesystem;

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

using driver::kExitFailed;
using driver::kExitOk;
using driver::kExitUnusable;
using driver::ParseFloat;
using driver::ParseInt;
using driver::WritePpm;
constexpr int kMaxSide = 8192;
constexpr float kMaxZoom = 64.0f;
constexpr float kMaxScale = 8.0f;
constexpr uint32_t kNoPage = 0xFFFFFFFFu;
constexpr uint32_t kNoAtom = 0xFFFFFFFFu;
constexpr uint32_t kBackdrop = 0xFFFCFCFCu;
constexpr int kRulerBand = 15;
constexpr int kMostPaints = 50;
constexpr uint32_t kMarkupYellow = 0x80FFFF00u;
constexpr int kMarkupDragSteps = 8;
constexpr int kMaxViewCoordinate = 1 << 20;

struct Options {
  std::string layout;
  bool hasZoom = false;
  float zoom = 1.0f;
  float scale = 1.0f;
  SLSizeI size{1000, 800};
  int page = 1;
  bool rulers = false;
  int units = -1;
  bool grid = false;
  bool dots = false;
  std::vector<int> horizontal, vertical;
  bool selectAll = false;
  bool markupDrag = false;
  SLPointI dragFrom{0, 0};
  SLPointI dragTo{0, 0};
  uint32_t markupColor = kMarkupYellow;
  std::string map;
  std::string out;
  std::string file;
};

const char kUsage[] =
    "usage: zuvi-docview [--layout NAME] [--zoom Z] [--scale S] [--size W H] [--page N] [--rulers]\n"
    "                    [--units U] [--grid] [--dots] [--guide-h Y]... [--guide-v X]...\n"
    "                    [--select-all] [--markup-drag X0 Y0 X1 Y1 [--markup-color AARRGGBB]]\n"
    "                    [--map MAP.txt] [-o OUT.ppm] FILE\n"
    "       zuvi-docview --help\n"
    "Shows FILE in a document view, as a window paints it, and writes the view as a binary PPM image.\n"
    "  --layout NAME   Single, Continuous, Facing or FacingContinuous (the document's own choice)\n"
    "  --zoom Z        the zoom, 1 is 96 pixels per inch, at most 64 (the \"Page View\" setting's)\n"
    "  --scale S       the screen's pixel ratio, at most 8 (1)\n"
    "  --size W H      the view's size in pixels (1000 800)\n"
    "  --page N        the page brought to the top of the view, from 1 (1)\n"
    "  --rulers        shows the rulers\n"
    "  --units U       the rulers' unit: 0 none, 1 inches, 2 millimetres, 3 centimetres, 4 points\n"
    "                  (the \"Units\" setting)\n"
    "  --grid          shows the page grid\n"
    "  --dots          shows the page grid as dots\n"
    "  --guide-h Y     drags a horizontal guide out of the top ruler to view y Y (repeatable; shows the rulers)\n"
    "  --guide-v X     drags a vertical guide out of the left ruler to view x X (repeatable; shows the rulers)\n"
    "  --select-all    selects the whole text, so that its highlight is drawn\n"
    "  --markup-drag X0 Y0 X1 Y1\n"
    "                  drags a text-markup selection from view point X0 Y0 to X1 Y1\n"
    "  --markup-color AARRGGBB\n"
    "                  the colour of that selection (80FFFF00)\n"
    "  --map MAP.txt   writes the zoom, the scale and each visible page's box in view pixels\n"
    "  -o OUT.ppm      the image (FILE's name without extension, then -docview.ppm)\n"
    "  --help, -h      this text\n"
    "Exit codes: 0 written; 1 the view could not be shown or written; 2 bad arguments or a file that does not open.\n";

bool ParseArgs(int argc, char** argv, Options* o, std::string* error) {
  auto guide = [o](std::vector<int>* guides) {
    return [o, guides](char* const* v) {
      int at = 0;
      if (!ParseInt(v[0], -kMaxViewCoordinate, kMaxViewCoordinate, &at)) return false;
      guides->push_back(at);
      return o->rulers = true;
    };
  };
  auto point = [](char* const* v, SLPointI* p) {
    return ParseInt(v[0], -kMaxViewCoordinate, kMaxViewCoordinate, &p->x) &&
           ParseInt(v[1], -kMaxViewCoordinate, kMaxViewCoordinate, &p->y);
  };
  const std::vector<driver::Option> options = {
      {"--layout", 1, [o](char* const* v) { return o->layout = v[0], true; }, "--layout needs a name"},
      {"--zoom", 1, [o](char* const* v) { return o->hasZoom = ParseFloat(v[0], kMaxZoom, &o->zoom); }},
      {"--scale", 1, [o](char* const* v) { return ParseFloat(v[0], kMaxScale, &o->scale); }},
      {"--size", 2,
       [o](char* const* v) {
         return ParseInt(v[0], 1, kMaxSide, &o->size.width) && ParseInt(v[1], 1, kMaxSide, &o->size.height);
       }},
      {"--page", 1, [o](char* const* v) { return ParseInt(v[0], 1, 1 << 30, &o->page); }},
      {"--rulers", 0, [o](char* const*) { return o->rulers = true; }},
      {"--units", 1, [o](char* const* v) { return ParseInt(v[0], 0, 4, &o->units); }},
      {"--grid", 0, [o](char* const*) { return o->grid = true; }},
      {"--dots", 0, [o](char* const*) { return o->grid = o->dots = true; }},
      {"--guide-h", 1, guide(&o->horizontal)},
      {"--guide-v", 1, guide(&o->vertical)},
      {"--select-all", 0, [o](char* const*) { return o->selectAll = true; }},
      {"--markup-drag", 4,
       [o, point](char* const* v) { return o->markupDrag = point(v, &o->dragFrom) && point(v + 2, &o->dragTo); }},
      {"--markup-color", 1,
       [o](char* const* v) {
         const std::string text = v[0];
         char* end = nullptr;
         const unsigned long value = std::strtoul(text.c_str(), &end, 16);
         if (text.size() != 8 || *end) return false;
         o->markupColor = static_cast<uint32_t>(value);
         return true;
       },
       "--markup-color needs AARRGGBB"},
      {"--map", 1, [o](char* const* v) { return o->map = v[0], true; }, "--map needs a file"},
      {"-o", 1, [o](char* const* v) { return o->out = v[0], true; }, "-o needs a file"},
  };
  if (!driver::ParseOptions(argc, argv, options, &o->file, error)) return false;
  if (o->out.empty()) o->out = fs::path(o->file).stem().string() + "-docview.ppm";
  const double w = std::ceil(o->size.width * o->scale), h = std::ceil(o->size.height * o->scale);
  if (w > kMaxSide || h > kMaxSide) return *error = "the image would be too large", false;
  return true;
}

using SL::AtomOf;

// A press, moves and a release through the markup provider; the selection
// becomes the view's.
bool DragMarkup(BLDocumentView* view, BLDocument* document, const Options& o) {
  try {
    auto selection = std::make_shared<TextMarkupSelection>(Ptr<BLDocument>(document), o.markupColor);
    TextMarkupSelectionProvider provider(view, selection);
    provider.ResetPageIndex();
    provider.OnLButtonDown(o.dragFrom);
    for (int step = 1; step <= kMarkupDragSteps; ++step) {
      const SLPointI at{o.dragFrom.x + (o.dragTo.x - o.dragFrom.x) * step / kMarkupDragSteps,
                        o.dragFrom.y + (o.dragTo.y - o.dragFrom.y) * step / kMarkupDragSteps};
      provider.OnMouseMove(true, at);
    }
    provider.OnLButtonUp(o.dragTo);
    const auto installed = CreateTextMarkupSelection(selection);
    if (view->SetSelection(installed.get()) != SOResult::kOk) {
      std::fprintf(stderr, "zuvi-docview: the view takes no markup selection\n");
      return false;
    }
  } catch (const ServiceObjectException& e) {
    std::fprintf(stderr, "zuvi-docview: the markup drag failed: %s\n", conv::w2a(e.GetMessage()).c_str());
    return false;
  }
  return true;
}

// A press on the ruler's band and a release where the guide is to lie.
void DragGuides(BLDocumentView* view, const Options& o) {
  auto press = [view](uint32_t type, int x, int y) {
    const BLInputEvent e{type, kBLInputLeftButton, x, y, type == kBLInputButtonUp ? 0u : kBLInputFlagLeftButton};
    view->DispatchEvent(&e);
  };
  for (int y : o.horizontal) {
    press(kBLInputButtonDown, o.size.width / 2, kRulerBand / 2);
    press(kBLInputButtonUp, o.size.width / 2, y);
  }
  for (int x : o.vertical) {
    press(kBLInputButtonDown, kRulerBand / 2, o.size.height / 2);
    press(kBLInputButtonUp, x, o.size.height / 2);
  }
}

int Show(BLDocument* document, const Options& o) {
  auto views = SP::GetServiceAs<BLViewService>("BLViewService");
  auto render = SP::GetServiceAs<RenderService>("RenderService");
  if (!views || !render) {
    std::fprintf(stderr, "zuvi-docview: no view or render service\n");
    return kExitFailed;
  }
  unsigned count = 0;
  document->GetNumPages(&count);
  if (static_cast<unsigned>(o.page) > count) {
    std::fprintf(stderr, "zuvi-docview: no page %d (the document has %u)\n", o.page, count);
    return kExitUnusable;
  }
  BLDocumentView* rawView = nullptr;
  views->CreateDocumentView(nullptr, document, &rawView);
  const auto view = Ptr<BLDocumentView>::Attach(rawView);
  if (!view) {
    std::fprintf(stderr, "zuvi-docview: the view service made no view\n");
    return kExitFailed;
  }
  driver::RenderPasses passes;
  SOEvent::Subscriptions subs;
  subs += view->SubscribeEvent_OnAnimationStarted([&passes] { passes.Started(); });
  subs += view->SubscribeEvent_OnAnimationCompleted([&passes] { passes.Completed(); });

  const auto tool = driver::RestingTool::CreateInstance();
  view->PushInputHandler(AtomOf("Hand"), static_cast<BLInputHandler*>(tool.get()));
  view->InitialUpdate(&o.size);
  if (!o.layout.empty()) {
    const uint32_t id = AtomOf(o.layout.c_str());
    if (id == kNoAtom || view->SetLayout(id) != SOResult::kOk) {
      std::fprintf(stderr, "zuvi-docview: no layout %s\n", o.layout.c_str());
      return kExitUnusable;
    }
  }
  if (o.hasZoom) view->ZoomTo(kBLZoomCustom, o.zoom, nullptr);
  if (o.units >= 0) __TypeSettingOptions::Instance()->Layout.Units.Value(o.units);
  if (o.grid) __TypeSettingOptions::Instance()->LookAndFeel.GridShowOnlyDots.Value(o.dots);
  if (o.rulers) view->SetRulersEnabled(true);
  if (o.grid) view->SetGridEnabled(true);
  if (o.selectAll) {
    auto texts = SP::GetServiceAs<BLTextSelectionService>("BLTextSelectionService");
    if (!texts || texts->CreateAndSetDocumentTextSelection(AtomOf("DocumentAllTextCopySelection"), view.get()) != 0) {
      std::fprintf(stderr, "zuvi-docview: the text cannot be selected\n");
      return kExitUnusable;
    }
  }
  view->GoToPageRect(static_cast<unsigned>(o.page - 1), nullptr, static_cast<unsigned char>(0));
  if (o.markupDrag && !DragMarkup(view.get(), document, o)) return kExitFailed;
  DragGuides(view.get(), o);

  const int width = static_cast<int>(std::ceil(o.size.width * o.scale));
  const int height = static_cast<int>(std::ceil(o.size.height * o.scale));
  const GBitmapAttrs attrs{width, height, GPixelFormat_ARGB8p, 96.0f * o.scale, 96.0f * o.scale};
  GBitmap* rawBitmap = nullptr;
  render->CreateBitmap(&attrs, &rawBitmap);
  const auto bitmap = Ptr<GBitmap>::Attach(rawBitmap);
  GRenderTarget* rawTarget = nullptr;
  render->CreateBitmapRenderTarget(bitmap.get(), GRuntimeMode_Software, &rawTarget);
  const auto target = Ptr<GRenderTarget>::Attach(rawTarget);
  if (!bitmap || !target) {
    std::fprintf(stderr, "zuvi-docview: no %d x %d bitmap\n", width, height);
    return kExitFailed;
  }
  // A screen of pixel ratio S: every paint starts at that scale, as a
  // window's view target does.
  const SLMatrix screen{o.scale, 0, 0, o.scale, 0, 0};
  auto paint = [&] {
    target->BeginPaint();
    target->Clear(kBackdrop);
    target->SetCTM(&screen);
    view->Draw(target.get());
    target->EndPaint();
  };
  // A paint after which no pass ran shows the finished rendering; the first
  // paints also tell the page views the device scale.
  bool finished = false;
  for (int round = 0; round < kMostPaints && !finished; ++round) {
    const uint64_t before = passes.Events();
    paint();
    if (!passes.WaitQuiet()) break;
    finished = passes.Events() == before;
  }
  if (!finished) {
    std::fprintf(stderr, "zuvi-docview: the view did not finish rendering\n");
    return kExitFailed;
  }
  if (!WritePpm(o.out, bitmap.get())) {
    std::fprintf(stderr, "zuvi-docview: cannot write %s\n", o.out.c_str());
    return kExitFailed;
  }
  if (!o.horizontal.empty() || !o.vertical.empty()) {
    unsigned horizontal = 0, vertical = 0;
    view->GetNumHorzGuides(&horizontal);
    view->GetNumVertGuides(&vertical);
    std::printf("%s: %u horizontal and %u vertical guides kept\n", o.out.c_str(), horizontal, vertical);
  }
  if (!o.map.empty()) {
    std::ofstream map(o.map);
    float zoom = 0;
    view->GetZoom(&zoom);
    const int band = o.rulers ? kRulerBand : 0;
    map << "view " << zoom << " " << o.scale << " " << band << " " << band << " " << o.size.width << " "
        << o.size.height << "\n";
    _BLPageRange range{kNoPage, kNoPage};
    view->GetVisibleRange(&range);
    for (unsigned p = range.first; range.first != kNoPage && p <= range.last && p < count; ++p) {
      _PDPageRec* rawPage = nullptr;
      document->GetPage(p, &rawPage);
      const ZUVI::Page page(rawPage, true);
      const SL::RectF box = page.GetPageBox();
      const SLRectF pageRect{box.x1, box.y1, box.x2, box.y2};
      SLRectI shown{0, 0, 0, 0};
      view->MapRectToDevice(p, &pageRect, &shown);
      map << "page " << p << " " << shown.left << " " << shown.top << " " << shown.right << " " << shown.bottom
          << "\n";
    }
    if (!map) {
      std::fprintf(stderr, "zuvi-docview: cannot write %s\n", o.map.c_str());
      return kExitFailed;
    }
  }
  return kExitOk;
}

int ThroughDocManager(const std::wstring& path, const Options& o) {
  return driver::WithManagedDocument("zuvi-docview", path, o.file,
                                     [&o](BLDocument* document) { return Show(document, o); });
}

}  // namespace

int main(int argc, char** argv) {
  if (driver::AsksForHelp(argc, argv)) return driver::PrintHelp(kUsage);
  Options options;
  std::string error;
  if (!ParseArgs(argc, argv, &options, &error)) {
    std::fprintf(stderr, "zuvi-docview: %s\n", error.c_str());
    return kExitUnusable;
  }
  return driver::RunWithDocumentLibrary("zuvi-docview", [&options] {
    return ThroughDocManager(conv::details::utf2w_conv(options.file).str(), options);
  });
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
