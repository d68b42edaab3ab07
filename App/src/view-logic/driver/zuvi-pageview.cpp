// zuvi-pageview: one page of a PDF file shown by a page view, as a document
// view would paint it, written as a binary PPM image.
//
//   zuvi-pageview [--page N] [--zoom Z] [--scale S] [--viewport L T R B] [--no-annots] [--doc-manager]
//                 [--form-fields] [--highlight-fields] [--press X Y]... [-o OUT.ppm] FILE
//
// The page view renders on the deferred renderer at zoom Z (1 is 96 pixels
// per inch) for a screen of pixel ratio S (default 1); the image is the
// viewport (default the whole page) in device pixels, the page put on white.
// Page N counts from 1. With --no-annots only the page content is painted.
// With --doc-manager the file is opened by the document manager ("DocManager")
// and the page view comes from the document's page view service, as a
// document view gets it, with the document's render context; without it the
// file is opened by the document model directly.
//
// With --form-fields the staged form plug-in is entered as the application's
// host enters it, so that its widget handler draws the form's widgets;
// --highlight-fields also asks the handlers for the form-field highlight
// (drawing flag 0x10). --press X Y shows the annotations under the page
// point (X, Y), in page units, held down, as while the pointer presses them.
//
// Exit codes: 0 written; 1 the page could not be shown or written; 2 bad
// arguments or a file that does not open.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ZUVI/TableClient.h"
#include "bl/BLDocumentView.h"
#include "bl/DocManager.h"
#include "graphics/internal/RenderService.h"
#include "pdview/DeferredRenderer.h"
#include "pdview/PageView.h"
#include "pdview/PageViewPrivate.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"

#include "DriverArgs.h"
#include "DriverStartup.h"
#include "ManagedDocument.h"
#include "PpmFile.h"
#include "StagedPlugin.h"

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
constexpr int kMaxSide = 16384;
constexpr float kMaxZoom = 64.0f;
constexpr float kMaxScale = 8.0f;
constexpr auto kLongestPass = std::chrono::minutes(5);
constexpr auto kPoll = std::chrono::milliseconds(10);
constexpr const char* kFormPlugin = "form-plugin.so";
// The drawing flag that asks form widgets for the field highlight.
constexpr unsigned char kDrawHighlightFields = 0x10;
// The appearance state of an annotation the pointer holds down.
constexpr int32_t kStateDown = 2;
// Page coordinates a press may name, in units.
constexpr float kMaxCoordinate = 1e6f;

// A page coordinate, negative ones included.
bool ParseCoordinate(const char* text, float* value) {
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(v) || std::fabs(v) > kMaxCoordinate) return false;
  *value = v;
  return true;
}

struct Options {
  int page = 1;
  float zoom = 1.0f;
  float scale = 1.0f;
  bool hasViewport = false;
  bool noAnnots = false;
  bool docManager = false;
  bool formFields = false;
  bool highlightFields = false;
  std::vector<SLPointF> pressed;
  SLRectI viewport{0, 0, 0, 0};
  std::string out;
  std::string file;
};

const char kUsage[] =
    "usage: zuvi-pageview [--page N] [--zoom Z] [--scale S] [--viewport L T R B] [--no-annots] [--doc-manager]\n"
    "                     [--form-fields] [--highlight-fields] [--press X Y]... [-o OUT.ppm] FILE\n"
    "       zuvi-pageview --help\n"
    "Shows one page of FILE in a page view and writes it, put on white, as a binary PPM image.\n"
    "  --page N        the page, from 1 (1)\n"
    "  --zoom Z        the zoom, 1 is 96 pixels per inch, at most 64 (1)\n"
    "  --scale S       the screen's pixel ratio, at most 8 (1)\n"
    "  --viewport L T R B\n"
    "                  the part of the page written, in device pixels (the whole page)\n"
    "  --no-annots     the page content only\n"
    "  --doc-manager   opens FILE through the document manager and takes the page view from its service\n"
    "  --form-fields   enters the form plug-in, whose widget handler then draws the form's widgets\n"
    "  --highlight-fields\n"
    "                  the same, the form fields highlighted\n"
    "  --press X Y     shows the annotations under the page point (X, Y) held down; may be given more than once\n"
    "  -o OUT.ppm      the image (FILE's name without extension, then -pageview.ppm)\n"
    "  --help, -h      this text\n"
    "Exit codes: 0 written; 1 the page could not be shown or written; 2 bad arguments or a file that does not open.\n";

bool ParseArgs(int argc, char** argv, Options* o, std::string* error) {
  const std::vector<driver::Option> options = {
      {"--page", 1, [o](char* const* v) { return ParseInt(v[0], 1, 1 << 30, &o->page); }},
      {"--zoom", 1, [o](char* const* v) { return ParseFloat(v[0], kMaxZoom, &o->zoom); }},
      {"--scale", 1, [o](char* const* v) { return ParseFloat(v[0], kMaxScale, &o->scale); }},
      {"--viewport", 4,
       [o](char* const* v) {
         SLRectI& r = o->viewport;
         return o->hasViewport = ParseInt(v[0], -kMaxSide, kMaxSide, &r.left) &&
                                 ParseInt(v[1], -kMaxSide, kMaxSide, &r.top) &&
                                 ParseInt(v[2], -kMaxSide, kMaxSide, &r.right) &&
                                 ParseInt(v[3], -kMaxSide, kMaxSide, &r.bottom) && r.right > r.left &&
                                 r.bottom > r.top;
       }},
      {"--no-annots", 0, [o](char* const*) { return o->noAnnots = true; }},
      {"--doc-manager", 0, [o](char* const*) { return o->docManager = true; }},
      {"--form-fields", 0, [o](char* const*) { return o->formFields = true; }},
      {"--highlight-fields", 0, [o](char* const*) { return o->formFields = o->highlightFields = true; }},
      {"--press", 2,
       [o](char* const* v) {
         SLPointF at{0, 0};
         if (!ParseCoordinate(v[0], &at.x) || !ParseCoordinate(v[1], &at.y)) return false;
         o->pressed.push_back(at);
         return true;
       }},
      {"-o", 1, [o](char* const* v) { return o->out = v[0], true; }, "-o needs a value"},
  };
  if (!driver::ParseOptions(argc, argv, options, &o->file, error)) return false;
  if (o->out.empty()) o->out = fs::path(o->file).stem().string() + "-pageview.ppm";
  return true;
}

// Paints the view at the options' zoom and scale, waits for its rendering
// and writes the finished image.
int Show(BLPageView* view, const Options& o) {
  auto render = SP::GetServiceAs<RenderService>("RenderService");
  if (!render) {
    std::fprintf(stderr, "zuvi-pageview: no render service\n");
    return kExitFailed;
  }
  SLRectI viewport = o.viewport;
  if (!o.hasViewport) {
    SLSizeI size{0, 0};
    const SLRectI nowhere{0, 0, 0, 0};
    view->SetViewParams(&nowhere, o.zoom, 0);
    view->GetViewSize(&size);
    viewport = SLRectI{0, 0, size.width, size.height};
  }
  const int width = static_cast<int>(std::ceil((viewport.right - viewport.left) * o.scale));
  const int height = static_cast<int>(std::ceil((viewport.bottom - viewport.top) * o.scale));
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    std::fprintf(stderr, "zuvi-pageview: the image would be %d x %d pixels\n", width, height);
    return kExitFailed;
  }
  const GBitmapAttrs attrs{width, height, GPixelFormat_ARGB8p, 96.0f * o.scale, 96.0f * o.scale};
  GBitmap* rawBitmap = nullptr;
  render->CreateBitmap(&attrs, &rawBitmap);
  const auto bitmap = Ptr<GBitmap>::Attach(rawBitmap);
  GRenderTarget* rawTarget = nullptr;
  render->CreateBitmapRenderTarget(bitmap.get(), GRuntimeMode_Software, &rawTarget);
  const auto target = Ptr<GRenderTarget>::Attach(rawTarget);
  // A screen of pixel ratio S, scrolled to the viewport.
  const SLMatrix screen{o.scale, 0, 0, o.scale, -viewport.left * o.scale, -viewport.top * o.scale};
  auto paint = [&] {
    target->BeginPaint();
    target->Clear(0xFFFFFFFFu);
    target->SetCTM(&screen);
    view->Draw(target.get(), true);
    if (!o.noAnnots) view->DrawAnnots(target.get(), o.highlightFields ? kDrawHighlightFields : 0);
    target->EndPaint();
  };
  view->SetViewParams(&viewport, o.zoom, 0);
  // The first paint tells the page view the device scale.
  paint();
  // Every invalidation above happened on this thread: once no pass is queued
  // or running, the bitmap is finished.
  const auto core = pdview::CoreOf(view);
  const auto deadline = std::chrono::steady_clock::now() + kLongestPass;
  for (;;) {
    const auto state = core->State();
    if (state == pdview::Rendered || state == pdview::Idle) break;
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "zuvi-pageview: the page did not finish rendering\n");
      return kExitFailed;
    }
    std::this_thread::sleep_for(kPoll);
  }
  paint();
  if (!WritePpm(o.out, bitmap.get())) {
    std::fprintf(stderr, "zuvi-pageview: cannot write %s\n", o.out.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

// Holds the page's annotations under the options' points down; a point over
// no annotation is an error.
int Press(_PDPageRec* page, const Options& o) {
  int32_t count = 0;
  if (!o.pressed.empty() && ZUVI_DOC(PDPageGetNumAnnots)(page, &count) != 0) count = 0;
  for (const SLPointF& at : o.pressed) {
    bool found = false;
    for (int32_t i = 0; i < count; ++i) {
      _PDAnnotRec* raw = nullptr;
      if (ZUVI_DOC(PDPageGetAnnot)(page, i, &raw) != 0 || !raw) continue;
      const ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits> annot(raw, true);
      SLRectF r{0, 0, 0, 0};
      if (ZUVI_DOC(PDAnnotGetRect)(annot.get(), &r) != 0) continue;
      if (!(std::fmin(r.x1, r.x2) <= at.x && at.x <= std::fmax(r.x1, r.x2) && std::fmin(r.y1, r.y2) <= at.y &&
            at.y <= std::fmax(r.y1, r.y2)))
        continue;
      if (ZUVI_DOC(PDAnnotSetState)(annot.get(), kStateDown) != 0) {
        std::fprintf(stderr, "zuvi-pageview: the annotation at (%g, %g) cannot be held down\n", at.x, at.y);
        return kExitFailed;
      }
      found = true;
    }
    if (!found) {
      std::fprintf(stderr, "zuvi-pageview: no annotation at (%g, %g)\n", at.x, at.y);
      return kExitUnusable;
    }
  }
  return kExitOk;
}

int RunDirect(_PDDocRec* doc, const Options& o) {
  _PDPageRec* page = nullptr;
  const int32_t got =
      ZUVI_DOC(PDDocAcquirePage)(doc, o.page - 1, &page);
  if (got != 0 || !page) {
    std::fprintf(stderr, "zuvi-pageview: no page %d (code %d)\n", o.page, got);
    return kExitUnusable;
  }
  const ZUVI::_Detail::WrapperBase<_PDPageRec*, ZUVI::_Detail::PDPageTraits> held(page, true);
  if (const int pressed = Press(page, o); pressed != kExitOk) return pressed;
  _PDOCConfigRec* rawConfig = nullptr;
  if (ZUVI_DOC(PDDocGetOCConfig)(doc, &rawConfig) != 0)
    rawConfig = nullptr;
  const ZUVI::_Detail::WrapperBase<_PDOCConfigRec*, ZUVI::_Detail::PDOCConfigTraits> config(rawConfig, true);
  auto made = BLPageView_Create(page, config.get(), nullptr);
  const auto view = Ptr<BLPageView>::Attach(static_cast<BLPageView*>(made.Detach()));
  return Show(view.get(), o);
}

int RunDocument(BLDocument* document, const Options& o) {
  unsigned count = 0;
  document->GetNumPages(&count);
  if (static_cast<unsigned>(o.page) > count) {
    std::fprintf(stderr, "zuvi-pageview: no page %d (the document has %u)\n", o.page, count);
    return kExitUnusable;
  }
  _PDPageRec* page = nullptr;
  document->GetPage(static_cast<unsigned>(o.page - 1), &page);
  const ZUVI::_Detail::WrapperBase<_PDPageRec*, ZUVI::_Detail::PDPageTraits> held(page, true);
  if (!page) {
    std::fprintf(stderr, "zuvi-pageview: no page %d\n", o.page);
    return kExitUnusable;
  }
  if (const int pressed = Press(page, o); pressed != kExitOk) return pressed;
  auto madeService = BLPageViewService_Create(Ptr<BLDocument>(document));
  const auto service = Ptr<BLPageViewService>::Attach(static_cast<BLPageViewService*>(madeService.Detach()));
  BLPageView* rawView = nullptr;
  service->CreatePageView(page, &rawView);
  const auto view = Ptr<BLPageView>::Attach(rawView);
  return Show(view.get(), o);
}

// Runs `show` with the deferred renderer started, which stops again before
// the document goes.
template <class F>
int WithRenderer(F&& show) {
  int status = kExitFailed;
  pdview::StartDeferredRenderer();
  try {
    status = show();
  } catch (const ServiceObjectException& e) {
    std::fprintf(stderr, "zuvi-pageview: failed with code %d\n", e.GetCode());
  }
  pdview::StopDeferredRenderer();
  return status;
}

int ThroughDocManager(const std::wstring& path, const Options& o) {
  return driver::WithManagedDocument("zuvi-pageview", path, o.file, [&o](BLDocument* document) {
    return WithRenderer([&] { return RunDocument(document, o); });
  });
}

int OpenDirectly(const std::wstring& path, const Options& o) {
  _PDDocOpenParamsRec params{sizeof params, nullptr, path.c_str(), nullptr, nullptr, nullptr, nullptr};
  _PDDocRec* doc = nullptr;
  const int32_t opened = ZUVI_DOC(PDDocOpen)(&params, &doc);
  if (opened != 0 || !doc) {
    std::fprintf(stderr, "zuvi-pageview: %s does not open (code %d)\n", o.file.c_str(), opened);
    return kExitUnusable;
  }
  const int status = WithRenderer([&] { return RunDirect(doc, o); });
  ZUVI_DOC(PDDocClose)(doc);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (driver::AsksForHelp(argc, argv)) return driver::PrintHelp(kUsage);
  Options options;
  std::string error;
  if (!ParseArgs(argc, argv, &options, &error)) {
    std::fprintf(stderr, "zuvi-pageview: %s\n", error.c_str());
    return kExitUnusable;
  }
  return driver::RunWithDocumentLibrary("zuvi-pageview", [&options]() -> int {
    // Entered before the file opens and taken down after it closes, as the
    // application does with its plug-ins.
    std::optional<driver::StagedPlugin> forms;
    if (options.formFields) {
      forms.emplace(kFormPlugin);
      if (!forms->Ready()) {
        std::fprintf(stderr, "zuvi-pageview: %s\n", forms->Error().c_str());
        return kExitFailed;
      }
    }
    const std::wstring path = conv::details::utf2w_conv(options.file).str();
    return options.docManager ? ThroughDocManager(path, options) : OpenDirectly(path, options);
  });
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
