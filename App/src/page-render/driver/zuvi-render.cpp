// zuvi-render: draws the pages of a PDF file through the page render
// service, the way a page view does, and writes PNG, PPM or PAM images.
//
//   zuvi-render [--password PW] [--dpi D] [--page N | --all] [--format png|ppm|pam]
//               [--transparent] [--no-annots] [-o PREFIX] FILE
//   zuvi-render --bench [--threads N] [--dpi D] [--checksum] [--tiles W[xH]] [--purge] [--password PW] FILE
//
// --bench draws every page into bitmaps and writes nothing, then the glyph
// masks' hit rate; --purge adds a thread that keeps purging the render
// context's caches, and the glyph masks at random moments, meanwhile.
// --tiles draws each page again in tiles the way the viewer does and names
// the pages whose tiles differ from the whole page.
// --glyph-cache BYTES sets the glyph masks' budget (0: every glyph drawn from
// its outline).
//
// Exit codes: 0 all pages drawn; 1 a page raised an error (what was drawn is
// kept, the page is named on standard error) or its tiles differ from it; 2
// bad arguments or a file that does not open.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

#include "DriverArgs.h"
#include "DriverStartup.h"
#include "PixelChecksum.h"
#include "ZUVI/Page.h"
#include "ZUVI/TableClient.h"
#include "graphics/internal/BitmapOnPaper.h"
#include "graphics/internal/GlyphRun.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderStateScope.h"
#include "graphics/internal/RenderTarget.h"
#include "logger/Logger.h"
#include "pdview/PageRenderService.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/SL/Geometry.h"
#include "support-proxy/conv.h"
#include "support-proxy/typed-settings/Options.h"

namespace fs = std::filesystem;

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using driver::kExitOk;
using driver::kExitUnusable;
using driver::ParsePositive;
constexpr int kExitPageFailed = driver::kExitFailed;
enum class Format { kPng, kPpm, kPam };
// A page box of more pixels than this a side, or in all (kMaxPixels), is not
// drawn.
constexpr double kMaxSide = 30000;

struct Options {
  std::string password;
  bool hasPassword = false;
  float dpi = 72.0f;
  int page = 1;
  // With a range (--page N-M), the last page drawn; 0 for one page.
  int lastPage = 0;
  bool all = false;
  Format format = Format::kPng;
  bool transparent = false;
  bool annots = true;
  std::string prefix;
  bool bench = false;
  int threads = 1;
  bool checksum = false;
  // With --tiles, the tiles' size; 0 for none.
  int tileWidth = 0;
  int tileHeight = 0;
  bool purge = false;
  bool glyphBudgetSet = false;
  uint64_t glyphBudget = 0;
  bool help = false;
  std::string file;
};

const char kHelp[] =
    "usage: zuvi-render [--password PW] [--dpi D] [--page N[-M] | --all] [--format png|ppm|pam]\n"
    "                   [--transparent] [--no-annots] [-o PREFIX] FILE\n"
    "       zuvi-render --bench [--threads N] [--dpi D] [--checksum] [--tiles W[xH]] [--purge] [--password PW] FILE\n"
    "       zuvi-render --help\n"
    "Draws the pages of FILE through the page render service and writes one image a page.\n"
    "  --password PW   the password to open FILE with (offered once)\n"
    "  --dpi D         resolution, above 0 and at most 2400 (72)\n"
    "  --page N        the page to draw, from 1 (1); N-M: pages N to M (M past the end: the last)\n"
    "  --all           every page\n"
    "  --format F      png, ppm or pam (png)\n"
    "  --transparent   the page is not put on white paper (png and pam keep its alpha)\n"
    "  --no-annots     the page content without its annotations\n"
    "  -o PREFIX       the images are PREFIX-N.EXT (PREFIX: FILE's name without extension)\n"
    "  --bench         draws every page into bitmaps and writes nothing\n"
    "  --threads N     with --bench: pages drawn by N threads (1)\n"
    "  --checksum      with --bench: one checksum line per page\n"
    "  --tiles W[xH]   with --bench: each page drawn again in tiles of W x H pixels (H = W) as the viewer\n"
    "                  draws them; a line for each page whose tiles differ from the whole page\n"
    "  --purge         with --bench: a thread keeps purging the render caches meanwhile\n"
    "  --glyph-cache B the glyph masks' budget in bytes (64 MiB; 0: glyphs drawn from outlines)\n"
    "  --help, -h      this text\n"
    "Exit codes: 0 all pages drawn; 1 a page raised an error or its tiles differ from it; 2 bad arguments or\n"
    "a file that does not open.\n";

bool ParseArgs(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        *error = std::string(name) + " needs a value";
        return nullptr;
      }
      return argv[++i];
    };
    double number = 0;
    if (a == "--password") {
      const char* v = value("--password");
      if (!v) return false;
      o->password = v;
      o->hasPassword = true;
    } else if (a == "--dpi") {
      const char* v = value("--dpi");
      if (!v) return false;
      if (!ParsePositive(v, &number) || number > 2400) return *error = "bad --dpi: " + std::string(v), false;
      o->dpi = static_cast<float>(number);
    } else if (a == "--page") {
      const char* v = value("--page");
      if (!v) return false;
      // N, or N-M for a range in one run: a process per page would load the
      // document once a page.
      const std::string text = v;
      const size_t dash = text.find('-');
      const std::string firstText = text.substr(0, dash);
      double last = 0;
      if (!ParsePositive(firstText.c_str(), &number) || number != std::floor(number) || number > 1e9 ||
          (dash != std::string::npos &&
           (!ParsePositive(text.c_str() + dash + 1, &last) || last != std::floor(last) || last > 1e9 || last < number)))
        return *error = "bad --page: " + text, false;
      o->page = static_cast<int>(number);
      o->lastPage = static_cast<int>(last);
    } else if (a == "--all") {
      o->all = true;
    } else if (a == "--format") {
      const char* v = value("--format");
      if (!v) return false;
      const std::string f = v;
      if (f == "png") o->format = Format::kPng;
      else if (f == "ppm") o->format = Format::kPpm;
      else if (f == "pam") o->format = Format::kPam;
      else return *error = "bad --format: " + f, false;
    } else if (a == "--transparent") {
      o->transparent = true;
    } else if (a == "--no-annots") {
      o->annots = false;
    } else if (a == "-o") {
      const char* v = value("-o");
      if (!v) return false;
      o->prefix = v;
    } else if (a == "--bench") {
      o->bench = true;
    } else if (a == "--threads") {
      const char* v = value("--threads");
      if (!v) return false;
      if (!ParsePositive(v, &number) || number != std::floor(number) || number > 256)
        return *error = "bad --threads: " + std::string(v), false;
      o->threads = static_cast<int>(number);
    } else if (a == "--checksum") {
      o->checksum = true;
    } else if (a == "--tiles") {
      const char* v = value("--tiles");
      if (!v) return false;
      const std::string text = v;
      const size_t by = text.find('x');
      double height = 0;
      if (!ParsePositive(text.substr(0, by).c_str(), &number) || number != std::floor(number) || number > kMaxSide ||
          (by != std::string::npos && (!ParsePositive(text.c_str() + by + 1, &height) ||
                                       height != std::floor(height) || height > kMaxSide)))
        return *error = "bad --tiles: " + text, false;
      o->tileWidth = static_cast<int>(number);
      o->tileHeight = by == std::string::npos ? o->tileWidth : static_cast<int>(height);
    } else if (a == "--purge") {
      o->purge = true;
    } else if (a == "--glyph-cache") {
      const char* v = value("--glyph-cache");
      if (!v) return false;
      const char* end = v + std::strlen(v);
      const auto parsed = std::from_chars(v, end, o->glyphBudget);
      if (parsed.ec != std::errc() || parsed.ptr != end || end == v)
        return *error = "bad --glyph-cache: " + std::string(v), false;
      o->glyphBudgetSet = true;
    } else if (a == "--help" || a == "-h") {
      o->help = true;
      return true;
    } else if (!a.empty() && a[0] == '-') {
      return *error = "unknown option: " + a, false;
    } else if (o->file.empty()) {
      o->file = a;
    } else {
      return *error = "more than one file given", false;
    }
  }
  if (o->file.empty()) return *error = "no file given", false;
  return true;
}

struct PasswordOffer {
  std::wstring password;
  bool offered = false;
};

// The given password is offered once: a wrong one is not tried again.
int PasswordCallback(void* data, const wchar_t** password) {
  auto* offer = static_cast<PasswordOffer*>(data);
  if (!offer || offer->offered) return PDResultCancelled;
  offer->offered = true;
  *password = offer->password.c_str();
  return PDResultOK;
}

// One page drawn into a premultiplied bitmap of its device page box.
struct Rendered {
  Ptr<GBitmap> bitmap;
  int width = 0;
  int height = 0;
  // The page drawn last, held until the thread reads its next one (see
  // Renderer::DropPagesDrawn).
  ZUVI::Page drawn;
};

using AnnotW = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;
using XObjectW = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;
using OCConfigW = ZUVI::_Detail::WrapperBase<_PDOCConfigRec*, ZUVI::_Detail::PDOCConfigTraits>;
using ColorSpaceW = ZUVI::_Detail::WrapperBase<_PDEColorSpaceRec*, ZUVI::_Detail::PDEColorSpaceTraits>;

constexpr int32_t kAppearanceNormal = 0;
constexpr uint32_t kNoAppearanceState = static_cast<uint32_t>(-1);
// Pages are drawn at zoom 1: the resolution is in the page's matrix.
constexpr float kDrawnZoom = 1.0f;
constexpr double kMaxPixels = 4.0e8;
// How far under a whole pixel a box edge may end and still not add a pixel.
constexpr double kEdgeSlack = 1e-3;
// One purge round in this many also drops the glyph masks.
constexpr unsigned kGlyphPurgeOdds = 4096;
// A graphics state's rendering intent unless it sets one: relative colorimetric.
constexpr int32_t kDefaultIntent = 1;
// Up to this many pages a drawing thread, --bench draws the heaviest first.
constexpr int32_t kFewPagesPerThread = 4;

// The threads that draw the pages of --bench with more than one drawer,
// started before the document opens. A thread's first allocation makes its heap (an arena of the C
// library), and the system calls that map it take the process's address
// space lock, which every other thread's page faults wait for meanwhile:
// eight threads starting at once on their first pages held each other up
// that way, and each new thread waited a while before it ran at all. Made
// while the document opens, the threads and their heaps are ready when the
// pages are handed out.
class DrawingThreads {
 public:
  // A thread that does not start raises, the ones started before it ended.
  explicit DrawingThreads(int count) {
    threads_.reserve(static_cast<std::size_t>(count));
    try {
      for (int t = 0; t < count; ++t) threads_.emplace_back([this] { Serve(); });
    } catch (...) {
      Release();
      throw;
    }
  }
  // Threads never given work end here, before they have touched the library.
  ~DrawingThreads() { Release(); }
  DrawingThreads(const DrawingThreads&) = delete;
  DrawingThreads& operator=(const DrawingThreads&) = delete;

  // Every thread runs work once, then ends. Once only.
  void Start(std::function<void()> work) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      work_ = std::move(work);
    }
    wake_.notify_all();
  }
  // Until every thread has ended: what they keep of their own (their
  // thread-local caches of the library among it) is gone by then, before
  // the document closes.
  void Wait() {
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }

 private:
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    wake_.notify_all();
    Wait();
  }

  void Serve() {
    // Makes this thread's heap now (the block itself does not matter).
    void* warm = std::malloc(kWarmBlock);
    asm volatile("" : : "r"(warm) : "memory");
    std::free(warm);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return released_ || work_; });
      if (!work_) return;
    }
    work_();
  }

  static constexpr std::size_t kWarmBlock = 64;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> work_;  // set once, then only read
  bool released_ = false;
  std::vector<std::thread> threads_;  // last: they start once the rest is made
};

class Renderer {
 public:
  Renderer(_PDDocRec* doc, const Options& options) : doc_(doc), options_(options) {
    service_ = SP::GetService("RenderService");
    pages_ = SP::GetService("PageRenderService");
    if (!service_ || !pages_) throw std::runtime_error("the render services are not available");
    PageRenderContext* context = nullptr;
    pages_->CreateRenderContext(&context);
    context_ = Ptr<PageRenderContext>::Attach(context);
    _PDOCConfigRec* config = nullptr;
    if (ZUVI_DOC(PDDocGetOCConfig)(doc_, &config) != PDResultOK) config = nullptr;
    ocConfig_ = OCConfigW(config, true);
  }

  PageRenderContext* Context() const { return context_.get(); }

  // Makes the transform from device grey to RGB that the text of most
  // books is filled through. Little CMS makes one transform at a time, and
  // the first threads to fill a page otherwise all waited for the one that
  // made it; made here, on a thread that has nothing else to do while they
  // read their first pages, it is there when they fill. A book that never
  // fills in grey has it made for nothing (a few milliseconds of this
  // otherwise idle thread).
  // Raises nothing: the drawing threads are running on this thread's
  // locals, and a page that needs the transform meets any failure again.
  void MakeGreyTransform() noexcept {
    try {
      _PDEColorSpaceRec* raw = nullptr;
      if (ZUVI_READ(PDDocGetDefaultGrayColorSpace)(doc_, &raw) != PDResultOK || !raw) return;
      const ColorSpaceW grey(raw, true);
      const float black = 0.0f;
      uint32_t rgb = 0;
      (void)ZUVI_READ(PDEColorSpaceTransformToRGB)(grey.get(), &black, kDefaultIntent, &rgb);
    } catch (const std::exception&) {
    }
  }

  // The render service's glyph masks (calls bound by name: a service
  // without them leaves the answers at 0).
  void SetGlyphBudget(uint64_t bytes) { service_->so_Invoke(service_.get(), kGSetGlyphCacheBudget, bytes); }
  void PurgeGlyphs() { service_->so_Invoke(service_.get(), kGPurgeGlyphCache); }
  // The glyph masks and decoded images kept follow the pages being drawn:
  // a book keeps the letters and pictures of its last few pages, not every
  // one it ever drew.
  void PageBegun() {
    service_->so_Invoke(service_.get(), kGGlyphCachePageBegun);
    context_->so_Invoke(context_.get(), kPageRenderContextPageBegun);
  }
  GGlyphCacheStats GlyphStats() {
    GGlyphCacheStats stats{};
    service_->so_Invoke(service_.get(), kGGetGlyphCacheStats, &stats);
    return stats;
  }

  // A transparent bitmap of a page's size, for bands drawn elsewhere.
  Rendered MakePage(int width, int height) {
    Rendered r;
    const GBitmapAttrs attrs{width, height, GPixelFormat_ARGB8p, options_.dpi, options_.dpi};
    GBitmap* bitmap = nullptr;
    service_->CreateBitmap(&attrs, &bitmap);
    r.bitmap = Ptr<GBitmap>::Attach(bitmap);
    if (!r.bitmap) return Rendered();
    r.bitmap->ColorFill(nullptr, 0x00000000u);
    r.width = width;
    r.height = height;
    return r;
  }

  // Composites the drawn page over opaque white, in place; false when the
  // service cannot.
  bool PutOnPaper(const Rendered& r) {
    return service_->so_Invoke(service_.get(), kGPutBitmapOnPaper, r.bitmap.get()) == SOResult::kOk;
  }

  // Draws page k (from 0). Errors of the page raise; what was drawn stays in
  // out. A bitmap out already holds is drawn into again when the page has
  // its size: a fresh one comes from the system, which clears every page of
  // it on first touch (under eight threads, a fifth of the drawing went to
  // that), while a bitmap cleared for drawing again writes only the rows
  // drawn into. A page that raises before it is drawn leaves out empty.
  // With bands > 1, only band `band` of that many, from the top, is drawn,
  // its rows as the bounds: out holds the whole page's bitmap, painted in
  // those rows (given in `rows`) as the whole page paints them, and beyond
  // them in part or not at all. With a tile, out holds only the part of the
  // page's bitmap that it covers, drawn as the viewer draws a tile: into a
  // bitmap of its own that stands for the page's pixels from the tile's
  // corner on, the tile as the clip and the bounds.
  void Draw(int32_t k, Rendered* out, int band = 0, int bands = 1, std::pair<int, int>* rows = nullptr,
            const SLRectI* tile = nullptr) {
    Ptr<GBitmap> spare = std::move(out->bitmap);
    out->bitmap.reset();
    const int spareWidth = out->width, spareHeight = out->height;
    _PDPageRec* raw = nullptr;
    const int32_t rc = ZUVI_DOC(PDDocAcquirePage)(doc_, k, &raw);
    if (rc != PDResultOK || !raw) throw std::runtime_error("the page cannot be read (code " + std::to_string(rc) + ")");
    ZUVI::Page page(raw, true);
    const SL::RectF box = page.GetDevSpacePageBox(1.0f, 0, options_.dpi);
    // A box without width or height (a crop box outside the media box) is
    // a blank pixel across, as other renderers draw it, not an error.
    const double w = std::max(std::ceil(box.Right() - box.Left() - kEdgeSlack), 1.0);
    const double h = std::max(std::ceil(box.Top() - box.Bottom() - kEdgeSlack), 1.0);
    if (!(w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels))
      throw std::runtime_error("the page box has no usable size");
    SLRectI bounds{0, 0, static_cast<int>(w), static_cast<int>(h)};
    if (tile) {
      bounds = SLRectI{std::max(tile->left, 0), std::max(tile->top, 0), std::min(tile->right, bounds.right),
                       std::min(tile->bottom, bounds.bottom)};
      if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) throw std::runtime_error("the tile is off the page");
    }
    out->width = bounds.right - bounds.left;
    out->height = bounds.bottom - bounds.top;
    GBitmap* bitmap = nullptr;
    if (spare && spareWidth == out->width && spareHeight == out->height) {
      out->bitmap = std::move(spare);
      bitmap = out->bitmap.get();
    } else {
      spare.reset();
      const GBitmapAttrs attrs{out->width, out->height, GPixelFormat_ARGB8p, options_.dpi, options_.dpi};
      service_->CreateBitmap(&attrs, &bitmap);
      out->bitmap = Ptr<GBitmap>::Attach(bitmap);
    }
    GRenderTarget* rawTarget = nullptr;
    service_->CreateBitmapRenderTarget(bitmap, GRuntimeMode_Software, &rawTarget);
    const Ptr<GRenderTarget> target = Ptr<GRenderTarget>::Attach(rawTarget);
    if (tile) {
      const SLPointI corner{bounds.left, bounds.top};
      if (target->so_Invoke(target.get(), kGRenderTargetSetDeviceOrigin, &corner) != SOResult::kOk)
        throw std::runtime_error("the render target takes no device origin");
    }
    target->BeginPaint();
    struct EndPaint {
      GRenderTarget* target;
      ~EndPaint() {
        try {
          target->EndPaint();
        } catch (...) {
          // A software target has no surface to lose; the drawing error matters more.
        }
      }
    } endPaint{target.get()};
    // The page is drawn as an isolated group on no backdrop and put on the
    // paper afterwards (PutOnPaper): a blend mode on the page blends with
    // what the page drew, never with the white of the paper.
    target->Clear(0x00000000u);
    const SLMatrix toDevice = page.GetPageToDevSpaceMatrix(1.0f, 0, options_.dpi);
    // The clip is given in device space, before the page's matrix.
    if (tile) {
      const SLRectF clip{float(bounds.left), float(bounds.top), float(bounds.right), float(bounds.bottom)};
      target->ClipRect(&clip);
    }
    target->SetCTM(&toDevice);
    if (bands > 1) {
      bounds.top = static_cast<int>(int64_t(out->height) * band / bands);
      bounds.bottom = static_cast<int>(int64_t(out->height) * (band + 1) / bands);
    }
    if (rows) *rows = {bounds.top, bounds.bottom};
    const PageRenderParams params{target.get(), bounds, ocConfig_.get(), context_.get(), {nullptr, nullptr, nullptr}};
    out->drawn.reset();
    DropPagesDrawn();
    const auto content = page.GetReadContent();
    // A page drawn in bands begins once, with its first band; its tiles
    // are drawn after the whole page.
    if (band == 0 && !tile) PageBegun();
    // Held past the drawing, whatever raises in it.
    struct KeepDrawn {
      Rendered* out;
      ZUVI::Page& page;
      ~KeepDrawn() { out->drawn = std::move(page); }
    } keepDrawn{out, page};
    pages_->DrawContent(content.get(), &params);
    if (!options_.annots) return;
    const PDRotate pageRotation = page.GetRotate();
    int32_t count = 0;
    if (ZUVI_DOC(PDPageGetNumAnnots)(raw, &count) != PDResultOK) count = 0;
    for (int32_t a = 0; a < count; ++a) {
      _PDAnnotRec* rawAnnot = nullptr;
      if (ZUVI_DOC(PDPageGetAnnot)(raw, a, &rawAnnot) != PDResultOK || !rawAnnot) continue;
      const AnnotW annot(rawAnnot, true);
      DrawAnnot(annot, pageRotation, params);
    }
  }

 private:
  // One annotation's normal appearance, placed by the placement the page
  // renderer and the annotation handlers share (the state saved, a NoRotate
  // annotation turned back against the page's rotation about its upper-left
  // corner, the form's box fitted onto the rectangle) and drawn by the page
  // render service. Hidden and NoView annotations are skipped, as the
  // renderer's own page drawing skips them.
  void DrawAnnot(const AnnotW& annot, PDRotate pageRotation, const PageRenderParams& params) {
    int32_t flags = 0;
    if (ZUVI_DOC(PDAnnotGetFlags)(annot.get(), &flags) != PDResultOK) flags = 0;
    if (flags & (kAnnotFlagHidden | kAnnotFlagNoView)) return;
    SLRectF rawRect{0, 0, 0, 0};
    if (ZUVI_DOC(PDAnnotGetRect)(annot.get(), &rawRect) != PDResultOK) rawRect = SLRectF{0, 0, 0, 0};
    uint32_t state = kNoAppearanceState;
    if (ZUVI_DOC(PDAnnotGetAppearanceState)(annot.get(), &state) != PDResultOK) state = kNoAppearanceState;
    _PDEXObjectRec* rawForm = nullptr;
    if (ZUVI_READ(PDAnnotGetAppearance)(annot.get(), kAppearanceNormal, state, &rawForm) != PDResultOK)
      rawForm = nullptr;
    const XObjectW form(rawForm, true);
    if (!form) return;
    SLMatrix formMatrix = SL::Matrix();
    if (ZUVI_READ(PDEFormXObjectGetMatrix)(form.get(), &formMatrix) != PDResultOK) formMatrix = SL::Matrix();
    SLRectF bbox{0, 0, 0, 0};
    if (ZUVI_READ(PDEFormXObjectGetBBox)(form.get(), &bbox) != PDResultOK) bbox = SLRectF{0, 0, 0, 0};
    const AnnotPlacementInput input{rawRect, bbox, formMatrix, flags, kDrawnZoom, pageRotation};
    AnnotPlacement placement;
    if (!PlaceAnnotAppearance(input, &placement)) return;

    GRenderTarget* target = params.target;
    const GRenderStateScope annotState(target);
    ConcatAnnotPlacement(target, placement);
    pages_->DrawFormXObject(form.get(), &params);
  }

  // Called before every page is read, on the thread that draws it, once it
  // has let go of the page it drew before: the document drops what it read
  // for the pages no thread holds, none of which is drawn again, and the
  // next page is read into the memory the last one held, never beside it.
  // A book then runs in the memory of the pages being drawn, not of the
  // last few dozen, and one thread in that of one page. Each thread holds the page it drew until here, so
  // that the page no thread holds is nearly always this thread's own, whose
  // blocks go back into its own heap without waiting on another's: while a
  // thread read its next page, the others dropped the one it had just let
  // go, and their frees waited on its heap's lock as it filled (half of the
  // waits of eight threads). A thread of its own that dropped the pages of
  // all eight fell behind them, and a book of 3,000 pages grew to several
  // hundred megabytes. The resources a page shares with the page before it
  // (its fonts above all) stay loaded: the render context holds the fonts
  // of the last pages drawn.
  void DropPagesDrawn() { ZUVI_DOC(PDDocPurgeCaches)(doc_); }

  _PDDocRec* doc_;
  const Options& options_;
  Ptr<RenderService> service_;
  Ptr<PageRenderService> pages_;
  Ptr<PageRenderContext> context_;
  OCConfigW ocConfig_;
};

// Rows of 0xAARRGGBB premultiplied pixels.
std::vector<uint32_t> ReadPixels(const Rendered& r) {
  std::vector<uint32_t> pixels(static_cast<std::size_t>(r.width) * r.height);
  GLockedData data{reinterpret_cast<uint8_t*>(pixels.data()), r.width * 4, r.width * 4};
  const SLRectI all{0, 0, r.width, r.height};
  r.bitmap->CopyToMemory(&all, &data);
  return pixels;
}

// Where a page drawn in tiles differs from the page drawn whole.
struct TileDifference {
  uint64_t pixels = 0;
  int x = 0, y = 0;  // the first pixel that differs, by rows from the top
};

// Page k drawn again in tiles of width x height pixels from the page's
// corner, each into `tile` (the viewer's way), against the whole page's
// premultiplied pixels. Errors of a tile raise.
TileDifference CompareTiles(Renderer& renderer, int32_t k, const Rendered& whole,
                            const std::vector<uint32_t>& wholePixels, int width, int height, Rendered* tile) {
  TileDifference found;
  for (int top = 0; top < whole.height; top += height)
    for (int left = 0; left < whole.width; left += width) {
      const SLRectI part{left, top, std::min(left + width, whole.width), std::min(top + height, whole.height)};
      renderer.Draw(k, tile, 0, 1, nullptr, &part);
      const std::vector<uint32_t> pixels = ReadPixels(*tile);
      for (int y = part.top; y < part.bottom; ++y)
        for (int x = part.left; x < part.right; ++x) {
          const std::size_t at = static_cast<std::size_t>(y - part.top) * tile->width + (x - part.left);
          if (pixels[at] == wholePixels[static_cast<std::size_t>(y) * whole.width + x]) continue;
          if (found.pixels++ == 0 || y < found.y || (y == found.y && x < found.x)) {
            found.x = x;
            found.y = y;
          }
        }
    }
  return found;
}

bool WriteNetpbm(const std::string& path, const Rendered& r, bool pam) {
  const std::vector<uint32_t> pixels = ReadPixels(r);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  if (pam)
    std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", r.width, r.height);
  else
    std::fprintf(f, "P6\n%d %d\n255\n", r.width, r.height);
  std::vector<uint8_t> row(static_cast<std::size_t>(r.width) * (pam ? 4 : 3));
  for (int y = 0; y < r.height; ++y) {
    uint8_t* o = row.data();
    for (int x = 0; x < r.width; ++x) {
      const uint32_t p = pixels[static_cast<std::size_t>(y) * r.width + x];
      const uint32_t a = p >> 24;
      const uint32_t c[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
      for (uint32_t v : c) {
        if (pam)
          *o++ = static_cast<uint8_t>(a == 0 ? 0 : std::min<uint32_t>(255, (v * 255 + a / 2) / a));
        else
          *o++ = static_cast<uint8_t>(std::min<uint32_t>(255, v + (255 - a)));  // over white
      }
      if (pam) *o++ = static_cast<uint8_t>(a);
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return std::fclose(f) == 0;
}

std::string OutputPath(const Options& o, int32_t k, int32_t count) {
  std::string prefix = o.prefix;
  if (prefix.empty()) prefix = fs::path(o.file).stem().string();
  const char* ext = o.format == Format::kPng ? "png" : o.format == Format::kPpm ? "ppm" : "pam";
  const int digits = static_cast<int>(std::to_string(count).size());
  char number[32];
  std::snprintf(number, sizeof number, "%0*d", digits, k + 1);
  return prefix + "-" + number + "." + ext;
}

// How the process ends once its pages are drawn and written.
constexpr driver::Ending kEnding = driver::Ending::kQuick;

// Whether the process ends at once when the pages are done: what the
// document and the renderer hold then goes back with it, and nothing need
// free it first.
bool EndsAtOnce() { return kEnding == driver::Ending::kQuick && driver::QuickEndingTaken(); }

// The order --bench hands the pages out in. With few pages a drawing thread,
// the page handed out last may start after the others are half done and
// alone decide when the run ends: those pages go heaviest first, by the
// stored size of their content (one page of pgfornament-han takes a third of
// its drawing, and the run took a fifth longer with it handed out in turn).
// Otherwise, and with one drawer, the file's order: sizing every page of a
// long book would be work done before any is drawn, for no measured gain.
//
// Of those pages, the heaviest is drawn in bands, one a thread, when its
// content alone is more than a thread's share of the book's: drawn whole,
// it ended the run while the other threads had long run out of pages
// (pgfornament-han's last 38 ms went to one page on one thread). Each band
// is drawn as the viewer draws a part of a page, its rows as the bounds,
// into the thread's own bitmap (bands drawn into one bitmap would each
// need a clip of their own, and clip masks, layers and meshes would be
// placed from the band's corner instead of the page's); an element across
// two bands is drawn by both, a fifth more work on that page.
struct Drawing {
  std::vector<int32_t> order;
  int bands = 1;  // of order[0]
};

Drawing DrawingOrder(_PDDocRec* doc, int32_t count, int threads) {
  Drawing drawing;
  std::vector<int32_t>& order = drawing.order;
  order.resize(static_cast<std::size_t>(std::max(count, 0)));
  for (int32_t k = 0; k < count; ++k) order[static_cast<std::size_t>(k)] = k;
  if (threads <= 1 || count > threads * kFewPagesPerThread) return drawing;
  std::vector<uint64_t> sizes(order.size(), 0);
  for (int32_t k = 0; k < count; ++k) {
    _PDPageRec* raw = nullptr;
    if (ZUVI_DOC(PDDocAcquirePage)(doc, k, &raw) != PDResultOK || !raw) continue;
    ZUVI::Page page(raw, true);
    uint64_t size = 0;
    if (ZUVI_DOC(PDPageGetContentSize)(raw, &size) == PDResultOK) sizes[static_cast<std::size_t>(k)] = size;
  }
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return sizes[static_cast<std::size_t>(a)] > sizes[static_cast<std::size_t>(b)];
  });
  uint64_t total = 0;
  for (const uint64_t size : sizes) total += size;
  if (!order.empty() && sizes[static_cast<std::size_t>(order[0])] * static_cast<uint64_t>(threads) > total)
    drawing.bands = threads;
  return drawing;
}

// A page drawn in bands by several threads: the bitmap the bands' rows are
// gathered in, made by the first band drawn, and the bands still to come.
struct BandedPage {
  explicit BandedPage(int bands) : bands(bands), left(bands) {}
  const int bands;
  std::mutex mutex;
  Rendered page;
  int left;
  bool failed = false;
};

// Draws band `band` of page k into the thread's bitmap r and copies its
// rows into the banded page's. A band that raises is reported, and what it
// drew is gathered as a page that raises keeps what was drawn. True for the
// page's last band: its thread puts the page on paper.
template <class Failed>
bool DrawBand(Renderer& renderer, int32_t k, int band, Rendered* r, BandedPage* banded, Failed failed) {
  std::pair<int, int> rows{0, 0};
  std::string error;
  try {
    renderer.Draw(k, r, band, banded->bands, &rows);
  } catch (const ServiceObjectException& e) {
    error = "error " + std::to_string(e.GetCode()) + " in " + e.GetFunction();
  } catch (const std::exception& e) {
    error = e.what();
  }
  std::lock_guard<std::mutex> lock(banded->mutex);
  // Every band of a page that raises raises alike: the page is named once.
  if (!error.empty() && !banded->failed) {
    banded->failed = true;
    failed(k, error);
  }
  if (r->bitmap && !banded->page.bitmap) banded->page = renderer.MakePage(r->width, r->height);
  if (r->bitmap && banded->page.bitmap && r->width == banded->page.width && r->height == banded->page.height &&
      rows.second > rows.first) {
    const SLRectI part{0, rows.first, r->width, rows.second};
    const SLPointI at{0, rows.first};
    banded->page.bitmap->CopyFromBitmap(&at, r->bitmap.get(), &part);
  }
  return --banded->left == 0;
}

// drawing: the threads that draw the pages of --bench; none when this thread
// draws them alone.
int Run(_PDDocRec* doc, const Options& o, DrawingThreads* drawing) {
  int32_t count = 0;
  ZUVI_DOC(PDDocGetNumPages)(doc, &count);
  // Where the process ends at once, the renderer is left to it: dropping it
  // lets go of the fonts and images of the last pages drawn, one at a time
  // on this thread, after every drawing thread is done.
  auto made = std::make_unique<Renderer>(doc, o);
  struct LeftToTheEnd {
    std::unique_ptr<Renderer>& renderer;
    ~LeftToTheEnd() {
      if (EndsAtOnce()) (void)renderer.release();
    }
  } leftToTheEnd{made};
  Renderer& renderer = *made;
  if (o.glyphBudgetSet) renderer.SetGlyphBudget(o.glyphBudget);
  int status = kExitOk;
  std::mutex errors;
  auto failed = [&](int32_t k, const std::string& why) {
    std::lock_guard<std::mutex> lock(errors);
    std::fprintf(stderr, "zuvi-render: page %d: %s\n", k + 1, why.c_str());
    status = kExitPageFailed;
  };
  // What a drawing error says.
  auto why = [](const auto& run) -> std::string {
    try {
      run();
    } catch (const ServiceObjectException& e) {
      return "error " + std::to_string(e.GetCode()) + " in " + e.GetFunction();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  };
  // beforePaper, when given, receives the pixels of a page drawn without
  // error before they go on the paper.
  auto drawOne = [&](int32_t k, Rendered* r, std::vector<uint32_t>* beforePaper = nullptr) {
    const std::string error = why([&] { renderer.Draw(k, r); });
    bool drawn = error.empty();
    if (!drawn) failed(k, error);
    if (drawn && beforePaper) *beforePaper = ReadPixels(*r);
    // What was drawn of a page that raised goes on the paper as well.
    if (r->bitmap && !o.transparent && !renderer.PutOnPaper(*r)) {
      failed(k, "the page cannot be put on paper");
      drawn = false;
    }
    return drawn;
  };

  if (o.bench) {
    std::vector<uint64_t> sums(static_cast<std::size_t>(std::max(count, 0)), 0);
    const bool tiles = o.tileWidth > 0;
    std::vector<TileDifference> tileDifferences(sums.size());
    std::atomic<int32_t> next{0};
    const auto start = std::chrono::steady_clock::now();
    const Drawing plan = DrawingOrder(doc, count, drawing ? o.threads : 1);
    const std::vector<int32_t>& order = plan.order;
    // The banded page's bands come first, then the other pages: item i < bands
    // is band i of order[0], item i >= bands page order[i - bands + 1].
    // Pages drawn in tiles are drawn whole first: none is banded.
    const int bands = count > 0 && !tiles ? plan.bands : 1;
    const int32_t items = count > 0 ? count - 1 + bands : 0;
    BandedPage banded(bands);
    auto drawPages = [&] {
      // One bitmap a thread, drawn into page after page, and one for tiles.
      Rendered r, tile;
      std::vector<uint32_t> whole;
      for (int32_t i = next++; i < items; i = next++) {
        if (bands > 1 && i < bands) {
          const bool last =
              DrawBand(renderer, order[0], i, &r, &banded, [&](int32_t k, const std::string& why) { failed(k, why); });
          if (last && banded.page.bitmap) {
            if (!o.transparent && !renderer.PutOnPaper(banded.page)) failed(order[0], "the page cannot be put on paper");
            if (o.checksum) sums[order[0]] = driver::PixelChecksum(ReadPixels(banded.page));
            banded.page = Rendered();
          }
          continue;
        }
        const int32_t k = order[static_cast<std::size_t>(bands > 1 ? i - bands + 1 : i)];
        whole.clear();
        const bool drawn = drawOne(k, &r, tiles ? &whole : nullptr);
        if (o.checksum && r.bitmap) sums[k] = driver::PixelChecksum(ReadPixels(r));
        if (!tiles || !drawn) continue;
        const std::string error = why([&] {
          tileDifferences[static_cast<std::size_t>(k)] =
              CompareTiles(renderer, k, r, whole, o.tileWidth, o.tileHeight, &tile);
        });
        if (!error.empty()) failed(k, "a tile: " + error);
        if (tileDifferences[static_cast<std::size_t>(k)].pixels > 0) {
          std::lock_guard<std::mutex> lock(errors);
          status = kExitPageFailed;
        }
      }
    };
    std::atomic<bool> done{false};
    std::thread purger;
    auto startPurger = [&] {
      if (!o.purge) return;
      purger = std::thread([&] {
        std::minstd_rand random(std::random_device{}());
        while (!done) {
          renderer.Context()->PurgeCaches();
          // Now and then the glyph masks too, while pages are drawn from them.
          if (random() % kGlyphPurgeOdds == 0) renderer.PurgeGlyphs();
          std::this_thread::yield();
        }
      });
    };
    if (drawing) {
      drawing->Start(drawPages);
      renderer.MakeGreyTransform();
      startPurger();
      drawing->Wait();
    } else {
      // One drawer: this thread, as when the pages are written, and no
      // hand-over to wait for (on a busy machine a thread woken for one
      // page may wait milliseconds for a processor).
      startPurger();
      drawPages();
    }
    done = true;
    if (purger.joinable()) purger.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("pages %d seconds %.3f pages/s %.2f\n", count, seconds, seconds > 0 ? count / seconds : 0.0);
    const GGlyphCacheStats glyphs = renderer.GlyphStats();
    const uint64_t lookups = glyphs.hits + glyphs.misses;
    std::printf("glyphs hits %llu misses %llu hit-rate %.4f bytes %llu budget %llu\n",
                static_cast<unsigned long long>(glyphs.hits), static_cast<unsigned long long>(glyphs.misses),
                lookups ? static_cast<double>(glyphs.hits) / static_cast<double>(lookups) : 0.0,
                static_cast<unsigned long long>(glyphs.bytes), static_cast<unsigned long long>(glyphs.budget));
    if (o.checksum)
      for (int32_t k = 0; k < count; ++k) std::printf("page %d %016llx\n", k + 1, static_cast<unsigned long long>(sums[k]));
    for (int32_t k = 0; k < count; ++k) {
      const TileDifference& d = tileDifferences[static_cast<std::size_t>(k)];
      if (d.pixels > 0)
        std::printf("page %d tiles %dx%d differ: %llu pixels, the first at %d,%d\n", k + 1, o.tileWidth, o.tileHeight,
                    static_cast<unsigned long long>(d.pixels), d.x, d.y);
    }
    return status;
  }

  int32_t first = 0, last = count - 1;
  if (!o.all) {
    if (o.page > count) {
      std::fprintf(stderr, "zuvi-render: the file has %d pages, not %d\n", count, o.page);
      return kExitUnusable;
    }
    first = last = o.page - 1;
    if (o.lastPage > 0) last = std::min(o.lastPage, count) - 1;
  }
  Rendered r;
  for (int32_t k = first; k <= last; ++k) {
    drawOne(k, &r);
    if (!r.bitmap) continue;
    const std::string path = OutputPath(o, k, count);
    bool written = false;
    if (o.format == Format::kPng) {
      try {
        written = r.bitmap->SaveToFile(conv::details::utf2w_conv(path).str().c_str()) == 0;
      } catch (const ServiceObjectException&) {
        written = false;
      }
    } else {
      written = WriteNetpbm(path, r, o.format == Format::kPam);
    }
    if (!written) failed(k, "cannot write " + path);
  }
  return status;
}

// While a file opens, the document model's errors reach standard error
// whatever the log level: the one that says why a file does not open.
class OpenErrorsShown {
 public:
  OpenErrorsShown() : logger_(SP::GetServiceAs<Logger>("Logger")) {
    if (logger_ && logger_->GetSeverity(&saved_) == SOResult::kOk && saved_ < kErrors)
      restore_ = logger_->SetSeverity(kErrors) == SOResult::kOk;
  }
  ~OpenErrorsShown() {
    if (restore_) logger_->SetSeverity(saved_);
  }
  OpenErrorsShown(const OpenErrorsShown&) = delete;
  OpenErrorsShown& operator=(const OpenErrorsShown&) = delete;

 private:
  static constexpr LogSeverity kErrors = 1;
  Ptr<Logger> logger_;
  LogSeverity saved_ = 0;
  bool restore_ = false;
};

// What an answer of PDDocOpen means, for the line that reports it.
const char* OpenFailure(int32_t code) {
  switch (code) {
    case PDResultOpenFailed: return "the document model cannot read it (the error above says why)";
    case PDResultMissingFile: return "no such file";
    case PDResultAccessDenied: return "a password is needed";
    case PDResultCancelled: return "loading was cancelled";
    default: return "it cannot be read";
  }
}

int OpenAndRun(const Options& options, DrawingThreads* drawing) {
  // Arguments are UTF-8 whatever the locale says.
  const std::wstring path = conv::details::utf2w_conv(options.file).str();
  PasswordOffer offer{conv::details::utf2w_conv(options.password).str(), false};
  _PDDocOpenParamsRec params{sizeof params, nullptr, path.c_str(), options.hasPassword ? &PasswordCallback : nullptr,
                             options.hasPassword ? &offer : nullptr, nullptr, nullptr};
  _PDDocRec* doc = nullptr;
  int32_t opened = PDResultFailed;
  {
    const OpenErrorsShown errors;
    opened = ZUVI_DOC(PDDocOpen)(&params, &doc);
  }
  if (opened != PDResultOK || !doc) {
    std::fprintf(stderr, "zuvi-render: %s does not open: %s (code %d)\n", options.file.c_str(), OpenFailure(opened),
                 opened);
    return kExitUnusable;
  }
  int status = kExitUnusable;
  try {
    status = Run(doc, options, drawing);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zuvi-render: %s\n", e.what());
    status = kExitUnusable;
  }
  // A process that ends at once after this leaves the document open:
  // closing it frees every object read, one at a time, on this one thread
  // after the drawing threads are done (a tenth of a book's whole run with
  // eight threads), where the end of the process gives it all back at once.
  // A sanitized build closes it, so that its leak checks still see the
  // document's memory freed.
  if (!EndsAtOnce()) ZUVI_DOC(PDDocClose)(doc);
  return status;
}

// The allocator's heaps for drawing threads. Each thread draws from a heap
// (an arena) of its own, which the C library otherwise makes usable a page at
// a time as it grows, one mprotect each, and each of those holds off every
// thread's page faults while it runs. With a pad the size of a whole arena
// heap, a new heap is made usable at once and the main heap grows in steps
// as large. Setting any of these ends the library's own sliding thresholds,
// so the two it would have slid to are set here as well: blocks up to
// kMmapThreshold (a page bitmap at any usual size) come from the heaps and go
// back to them, and a heap keeps up to kTrimThreshold free at its top
// instead of giving it back and faulting it in again for the next page.
constexpr int kTopPad = 64 << 20;
constexpr int kTrimThreshold = 64 << 20;
constexpr int kMmapThreshold = 32 << 20;

void TuneAllocatorForDrawingThreads() {
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_TOP_PAD, kTopPad);
}

}  // namespace

int main(int argc, char** argv) {
  TuneAllocatorForDrawingThreads();
  Options options;
  std::string error;
  if (!ParseArgs(argc, argv, &options, &error)) {
    std::fprintf(stderr, "zuvi-render: %s (zuvi-render --help)\n", error.c_str());
    return kExitUnusable;
  }
  if (options.help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // Every page is drawn into a bitmap by the software back end: the render
  // service need not look for a GPU (loading the system's GL libraries and
  // probing a context takes longer than drawing a short book).
  __TypeSettingOptions::Instance()->Graphics.UseGPUAcceleratedGraphics.Value(false);
  std::unique_ptr<DrawingThreads> drawing;
  try {
    if (options.bench && options.threads > 1) drawing = std::make_unique<DrawingThreads>(options.threads);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zuvi-render: the drawing threads do not start: %s\n", e.what());
    return kExitUnusable;
  }
  // Once the pages are drawn and written, what the library holds goes back
  // to the system with the process (a leak-checked build still tears down).
  return driver::RunWithDocumentLibrary(
      "zuvi-render", [&options, &drawing] { return OpenAndRun(options, drawing.get()); }, kEnding);
}

// Opening a document starts the font catalogue, whose fontconfig patterns
// outlive the program; in sanitizer builds they are not this tool's leak.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

// The C library sets its time zone under a lock of its own, which the thread
// sanitizer does not see: drawing threads that stamp the first annotations
// of their pages at once (each page's links get a date of now) look to it
// like a race inside the library.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_suppressions() {
  return "race:tzset_internal\n";
}
