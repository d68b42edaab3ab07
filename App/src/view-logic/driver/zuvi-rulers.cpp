// zuvi-rulers: one page of a PDF file with a document view's rulers, guides
// and page grid over it, written as a binary PPM image.
//
//   zuvi-rulers [--page N] [--zoom Z] [--units U] [--grid] [--dots] [--guide-h Y]... [--guide-v X]...
//               [-o OUT.ppm] FILE
//
// The page, without its annotations, sits 20 pixels inside the rulers at zoom Z (1 is 96 pixels per
// inch); U is the measurement unit (0 none, 1 inches, 2 millimetres,
// 3 centimetres, 4 points; the "Units" setting otherwise). --grid draws the
// page grid, as dots with --dots. Each --guide-h drags a horizontal guide out
// of the top ruler and drops it at view y Y, each --guide-v a vertical guide
// out of the left ruler at view x X, as the pointer would. Page N counts
// from 1.
//
// Exit codes: 0 written; 1 the page could not be drawn or written; 2 bad
// arguments or a file that does not open.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ZUVI/Page.h"
#include "ZUVI/TableClient.h"
#include "bl/BLDocumentView.h"
#include "bl/DocManager.h"
#include "graphics/internal/RenderService.h"
#include "pdview/PageRenderService.h"
#include "pdview/DocumentViewStub.h"
#include "pdview/RulersView.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"
#include "support-proxy/typed-settings/Options.h"

#include "DriverArgs.h"
#include "DriverStartup.h"
#include "ManagedDocument.h"
#include "PpmFile.h"

namespace fs = std::filesystem;

namespace {

// Attach on this pointer takes over the reference a raw out-pointer brings with it, and Detach
// gives the reference up to the caller.
template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

using driver::kExitFailed;
using driver::kExitOk;
using driver::kExitUnusable;
using driver::ParseFloat;
using driver::ParseInt;
using driver::WritePpm;
// Bounds the page's width and height in pixels and the guide positions on the command line. The
// margins are added after the check, so the image itself can be larger by kOrigin + kInset on each
// axis.
constexpr int kMaxSide = 16384;
constexpr float kMaxZoom = 64.0f;
constexpr int kInset = 20;
// 96 / 72 is 1.333 pixels for each point at zoom 1, so a page 612 points wide takes 816 pixels.
constexpr float kPixelsPerPoint = 96.0f / 72.0f;
constexpr uint32_t kPaper = 0xFFFFFFFFu;
constexpr uint32_t kBackground = 0xFFABABABu;

struct Options {
  int page = 1;
  float zoom = 1.0f;
  // -1 means no --units was given; Draw then leaves the stored setting alone.
  int units = -1;
  bool grid = false;
  bool dots = false;
  // View positions in command-line order; Draw drags out the horizontal guides first, whatever the
  // order the two options were mixed in.
  std::vector<int> horizontal, vertical;
  std::string out;
  std::string file;
};

const char kUsage[] =
    "usage: zuvi-rulers [--page N] [--zoom Z] [--units U] [--grid] [--dots] [--guide-h Y]... [--guide-v X]...\n"
    "                   [-o OUT.ppm] FILE\n"
    "       zuvi-rulers --help\n"
    "Draws one page of FILE with a document view's rulers, guides and page grid, as a binary PPM image.\n"
    "  --page N        the page, from 1 (1)\n"
    "  --zoom Z        the zoom, 1 is 96 pixels per inch, at most 64 (1)\n"
    "  --units U       0 none, 1 inches, 2 millimetres, 3 centimetres, 4 points (the \"Units\" setting)\n"
    "  --grid          draws the page grid\n"
    "  --dots          draws the page grid as dots\n"
    "  --guide-h Y     drags a horizontal guide out of the top ruler to view y Y (repeatable)\n"
    "  --guide-v X     drags a vertical guide out of the left ruler to view x X (repeatable)\n"
    "  -o OUT.ppm      the image (FILE's name without extension, then -rulers.ppm)\n"
    "  --help, -h      this text\n"
    "Exit codes: 0 written; 1 the page could not be drawn or written; 2 bad arguments or a file that does not open.\n";

// Fills *o from left to right and stops at the first bad argument with *error set, so after false
// *o may be half filled. Options may stand before or after FILE.
bool ParseArgs(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Each branch that takes a value tests this before its ++i, which keeps argv from being read
    // past its end. The next argument is taken as the value whatever it looks like, so "--guide-h
    // -5" gives -5 and not an unknown option.
    const bool value = i + 1 < argc;
    int n = 0;
    if (a == "--page") {
      // The comma expression stores the message first and then yields false as the result of the
      // function.
      if (!value || !ParseInt(argv[++i], 1, 1 << 30, &o->page)) return *error = "bad --page", false;
    } else if (a == "--zoom") {
      if (!value || !ParseFloat(argv[++i], kMaxZoom, &o->zoom)) return *error = "bad --zoom", false;
    } else if (a == "--units") {
      if (!value || !ParseInt(argv[++i], 0, 4, &o->units)) return *error = "bad --units", false;
    } else if (a == "--grid") {
      o->grid = true;
    } else if (a == "--dots") {
      // Dots are a style of the grid, so --dots alone turns the grid on as well.
      o->grid = o->dots = true;
    } else if (a == "--guide-h" || a == "--guide-v") {
      if (!value || !ParseInt(argv[++i], -kMaxSide, kMaxSide, &n)) return *error = "bad " + a, false;
      (a == "--guide-h" ? o->horizontal : o->vertical).push_back(n);
    } else if (a == "-o") {
      if (!value) return *error = "-o needs a value", false;
      o->out = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      // A lone "-" ends up here too. An empty argument passes on to the file branches, where as
      // the only file it leaves o->file empty and is reported below as "no file".
      return *error = "unknown option " + a, false;
    } else if (o->file.empty()) {
      o->file = a;
    } else {
      return *error = "one file only", false;
    }
  }
  if (o->file.empty()) return *error = "no file", false;
  // stem() drops the folder and the last extension, so "docs/a.b.pdf" gives "a.b-rulers.ppm" in
  // the current folder.
  if (o->out.empty()) o->out = fs::path(o->file).stem().string() + "-rulers.ppm";
  return true;
}

// A document view of one page at a fixed place: the page's top-left corner
// at (origin, origin), unrotated.
class DriverView : public pdview::DocumentViewStub<DriverView> {
 public:
  // box is in page units with y growing upwards; size is the whole view in pixels, margins
  // included.
  DriverView(Ptr<BLDocument> doc, unsigned page, float zoom, SL::RectF box, SLSizeI size)
      : doc_(std::move(doc)), page_(page), zoom_(zoom), box_(box), size_(size) {}

  // The temporary copy has a reference of its own, which Detach hands to the caller; doc_ keeps
  // the view's. As in the other getters, 3 answers a null pointer and 0 means success.
  int32_t GetDocument(BLDocument** out) {
    if (!out) return 3;
    *out = Ptr<BLDocument>(doc_).Detach();
    return 0;
  }
  int32_t GetViewSize(SLSizeI* out) {
    if (!out) return 3;
    *out = size_;
    return 0;
  }
  int32_t GetFocusPage(unsigned* out) {
    if (!out) return 3;
    *out = page_;
    return 0;
  }
  // View y grows downwards and page y upwards, so y is subtracted from the top. At zoom 1 a point
  // 40 pixels right of and below the origin lies 30 points right of Left() and 30 below Top(). The
  // page number is ignored, because the view shows a single page.
  int32_t MapPointToPage(unsigned, const SLPointI* in, SLPointF* out) {
    if (!in || !out) return 3;
    *out = {box_.Left() + (in->x - kOrigin) / Scale(), box_.Top() - (in->y - kOrigin) / Scale()};
    return 0;
  }
  // The inverse of MapPointToPage, rounded to the nearest pixel, so a round trip is not exact: at
  // zoom 1, 10 points become 13 pixels, which map back to 9.75 points.
  int32_t MapPointToDevice(unsigned, const SLPointF* in, SLPointI* out) {
    if (!in || !out) return 3;
    *out = {static_cast<int32_t>(std::lround(kOrigin + (in->x - box_.Left()) * Scale())),
            static_cast<int32_t>(std::lround(kOrigin + (box_.Top() - in->y) * Scale()))};
    return 0;
  }
  // Maps two opposite corners. The flipped y axis turns the upper corner into the one with the
  // larger y, so minimum and maximum are taken again to keep the result ordered.
  int32_t MapRectToPage(unsigned page, const SLRectI* in, SLRectF* out) {
    if (!in || !out) return 3;
    SLPointF a, b;
    const SLPointI p{in->left, in->top}, q{in->right, in->bottom};
    MapPointToPage(page, &p, &a);
    MapPointToPage(page, &q, &b);
    *out = {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x), std::fmax(a.y, b.y)};
    return 0;
  }
  // Goes through MapPointToDevice, so both corners are rounded on their own and then sorted, since
  // y changes direction here too.
  int32_t MapRectToDevice(unsigned page, const SLRectF* in, SLRectI* out) {
    if (!in || !out) return 3;
    SLPointI a, b;
    const SLPointF p{in->x1, in->y1}, q{in->x2, in->y2};
    MapPointToDevice(page, &p, &a);
    MapPointToDevice(page, &q, &b);
    *out = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    return 0;
  }
  int32_t GetPagesRotation(PDRotate* out) {
    if (!out) return 3;
    *out = 0;
    return 0;
  }
  int32_t GetZoom(float* out) {
    if (!out) return 3;
    *out = zoom_;
    return 0;
  }
  // The view has no selection and is painted once by Draw, so this and Invalidate have nothing to
  // do.
  int32_t ResetSelection() { return 0; }
  int32_t Invalidate() { return 0; }

  // Distance from the view's left and top edges to the page: the ruler and then the gap. The right
  // and bottom edges have no ruler and get kInset alone.
  static constexpr int kOrigin = pdview::RulersView::kThickness + kInset;
  float Scale() const { return zoom_ * kPixelsPerPoint; }
  // The mapping of MapPointToDevice as a matrix, without the rounding. The two must stay in step,
  // or the grid drawn through this matrix would part from what the rulers work out through the
  // view.
  SL::Matrix PageToView() const {
    return SL::Matrix(Scale(), 0, 0, -Scale(), kOrigin - box_.Left() * Scale(), kOrigin + box_.Top() * Scale());
  }

 private:
  Ptr<BLDocument> doc_;
  unsigned page_;
  float zoom_;
  SL::RectF box_;
  SLSizeI size_;
};

// Paints from back to front: background, paper, page, grid, rulers. Returns the exit code of the
// program.
int Draw(const Ptr<BLDocument>& document, const Options& o) {
  unsigned count = 0;
  document->GetNumPages(&count);
  // count starts at 0 and o.page is at least 1, so if no count is delivered every page number is
  // refused.
  if (static_cast<unsigned>(o.page) > count) {
    std::fprintf(stderr, "zuvi-rulers: the file has %u pages\n", count);
    return kExitUnusable;
  }
  const unsigned index = static_cast<unsigned>(o.page - 1);
  _PDPageRec* rawPage = nullptr;
  document->GetPage(index, &rawPage);
  const ZUVI::Page page(rawPage, true);
  const SL::RectF box = page.GetPageBox();
  const SL::RectF device = page.GetDevSpacePageBox(o.zoom, 0, 96.0f);
  // Rounding up keeps a partly covered last pixel: a width of 793.76 becomes 794. The height is
  // Top() minus Bottom(), as the top is the larger value in this box.
  const int w = static_cast<int>(std::ceil(device.Right() - device.Left()));
  const int h = static_cast<int>(std::ceil(device.Top() - device.Bottom()));
  // Checked before the bitmap is created, because a large page at a high zoom would ask for a huge
  // one. An empty box is turned away here as well.
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
    std::fprintf(stderr, "zuvi-rulers: a page of %d x %d pixels is not drawn\n", w, h);
    return kExitFailed;
  }
  const SLSizeI size{w + DriverView::kOrigin + kInset, h + DriverView::kOrigin + kInset};
  auto made = DriverView::CreateInstance(document, index, o.zoom, box, size);
  // The reference moves from made to view without being counted again. The cast goes down to
  // DriverView because PageToView, needed for the grid, is not part of the BLDocumentView
  // interface.
  const auto view = Ptr<DriverView>::Attach(static_cast<DriverView*>(static_cast<BLDocumentView*>(made.Detach())));

  auto render = SP::GetServiceAs<RenderService>("RenderService");
  auto drawing = SP::GetServiceAs<BLDrawingService>("BLDrawingService");
  if (!render || !drawing) {
    std::fprintf(stderr, "zuvi-rulers: no render or drawing service\n");
    return kExitFailed;
  }
  const GBitmapAttrs attrs{size.width, size.height, GPixelFormat_ARGB8p, 96, 96};
  GBitmap* rawBitmap = nullptr;
  render->CreateBitmap(&attrs, &rawBitmap);
  const auto bitmap = Ptr<GBitmap>::Attach(rawBitmap);
  GRenderTarget* rawTarget = nullptr;
  render->CreateBitmapRenderTarget(rawBitmap, GRuntimeMode_Software, &rawTarget);
  const auto target = Ptr<GRenderTarget>::Attach(rawTarget);
  target->BeginPaint();
  target->Clear(kBackground);

  // The page on white paper, as the view's page nodes draw it.
  GBrush* rawPaper = nullptr;
  render->CreateSolidBrushARGB(kPaper, &rawPaper);
  const auto paper = Ptr<GBrush>::Attach(rawPaper);
  const SLRectF sheet{static_cast<float>(DriverView::kOrigin), static_cast<float>(DriverView::kOrigin),
                      static_cast<float>(DriverView::kOrigin + w), static_cast<float>(DriverView::kOrigin + h)};
  target->FillRect(&sheet, paper.get());
  PageRenderContext* rawContext = nullptr;
  document->GetRenderSharedData(&rawContext);
  const auto context = Ptr<PageRenderContext>::Attach(rawContext);
  // The page is drawn from its own corner at (0, 0), so the origin is moved for it; PopState
  // undoes this before the rulers, which work in view pixels.
  target->PushState();
  target->TranslateCTM(static_cast<float>(DriverView::kOrigin), static_cast<float>(DriverView::kOrigin));
  const PageRenderParams params{target.get(), SLRectI{0, 0, size.width, size.height}, nullptr, context.get(),
                                PageRenderMonitor{nullptr, nullptr, nullptr}};
  drawing->DrawPage(rawPage, &params, o.zoom, 0, kBLDrawNoAnnots);
  target->PopState();

  // Without --units the stored unit stays in force. The dots setting is written in either case, so
  // a run without --dots sets it to false whatever was stored.
  if (o.units >= 0) __TypeSettingOptions::Instance()->Layout.Units.Value(o.units);
  __TypeSettingOptions::Instance()->LookAndFeel.GridShowOnlyDots.Value(o.dots);
  // rulers works on the raw view pointer; view is declared earlier and so is destroyed later.
  pdview::RulersView rulers(static_cast<BLDocumentView*>(view.get()));
  rulers.Update();
  // Sends one left-button event at a view position. The flag for a held button is set on the press
  // and cleared on the release.
  auto press = [&](uint32_t type, int x, int y) {
    const BLInputEvent e{type, kBLInputLeftButton, x, y, type == kBLInputButtonUp ? 0u : kBLInputFlagLeftButton};
    rulers.HandleEvent(&e);
  };
  // Each guide is a press in the middle of the top ruler's thickness, halfway across the view, and
  // a release at the wanted y, with no move between. y is a view position: kOrigin is the page's
  // top edge, not 0.
  for (int y : o.horizontal) {
    press(kBLInputButtonDown, size.width / 2, pdview::RulersView::kThickness / 2);
    press(kBLInputButtonUp, size.width / 2, y);
  }
  for (int x : o.vertical) {
    press(kBLInputButtonDown, pdview::RulersView::kThickness / 2, size.height / 2);
    press(kBLInputButtonUp, x, size.height / 2);
  }
  // Drawn before the rulers so that they lie over it.
  if (o.grid) {
    target->PushState();
    const SL::Matrix toView = view->PageToView();
    // The matrix already holds the kOrigin offset, so no translation is added as for the page.
    target->SetCTM(&toView);
    rulers.DrawGridOnPage(target, index);
    target->PopState();
  }
  rulers.Draw(target);
  // Painting has to end before WritePpm reads the bitmap.
  target->EndPaint();
  if (!WritePpm(o.out, bitmap.get())) {
    std::fprintf(stderr, "zuvi-rulers: %s was not written\n", o.out.c_str());
    return kExitFailed;
  }
  // The counts come from the rulers and not from the options, so they show how many guides were
  // still there after the drops.
  std::printf("%s: %d x %d, %zu horizontal and %zu vertical guides kept\n", o.out.c_str(), size.width, size.height,
              rulers.HorzGuides().size(), rulers.VertGuides().size());
  return kExitOk;
}

int Run(const std::wstring& path, const Options& o) {
  return driver::WithManagedDocument("zuvi-rulers", path, o.file, [&o](BLDocument* document) {
    return Draw(Ptr<BLDocument>(document), o);
  });
}

}  // namespace

// Help is looked for before parsing, so --help works without FILE. Arguments are parsed before the
// library is started, so a wrong one ends the run early.
int main(int argc, char** argv) {
  if (driver::AsksForHelp(argc, argv)) return driver::PrintHelp(kUsage);
  Options options;
  std::string error;
  if (!ParseArgs(argc, argv, &options, &error)) {
    std::fprintf(stderr, "zuvi-rulers: %s\n", error.c_str());
    return kExitUnusable;
  }
  return driver::RunWithDocumentLibrary(
      "zuvi-rulers", [&options] { return Run(conv::details::utf2w_conv(options.file).str(), options); });
}

// LeakSanitizer looks this function up by name when it is linked in. Nothing here calls it, so the
// attributes keep it in the program and visible. The pattern hides leaks with libfontconfig.so in
// their call stack.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
