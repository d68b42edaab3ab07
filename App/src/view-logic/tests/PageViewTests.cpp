// Page views over real documents, the real render services and the
// deferred renderer: finished bitmaps against zuvi-render's drawing of the
// same pages, the rectangles each pass draws, what a paint shows while a
// pass runs, and the page-view service objects.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "PageViewProbe.h"
#include "DrawingTestSupport.h"
#include "ReferenceImage.h"
#include "TestDocument.h"
#include "pdview/DeferredRenderer.h"
#include "pdview/PageView.h"
#include "pdview/PageViewPrivate.h"
#include "service-common/ServiceProvider.h"
#include "support-proxy/typed-settings/Options.h"

namespace {

namespace fs = std::filesystem;
using dt::Canvas;
using dt::Differences;
using dt::Image;
using dt::Read;
using dt::Reference;
using dt::TestDocument;
using pdview::PageViewPrivate;
template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr double kScreenDpi = 96.0;
constexpr int kMaxPolls = 6000;  // of 20 ms: a pass that never ends fails the test
constexpr uint32_t kWhite = 0xFFFFFFFFu;

double gClock = 0.5;
double TestClock() { return gClock; }

// The renderer runs for each test and is stopped after it.
class RendererScope {
 public:
  explicit RendererScope(int threads = 2) {
    // The render service's module reads the options as it loads; loading it
    // first keeps the program from taking the atom table's and the
    // providers' locks in both orders (a first use of the options asks the
    // providers for the brand).
    dt::Render();
    __TypeSettingOptions::Instance()->Graphics.NumDeferredRenderThreads.Value(threads);
    pdview::StartDeferredRenderer();
    pdview::PageViewProbe::SetClock(&TestClock);
  }
  ~RendererScope() { pdview::StopDeferredRenderer(); }
};

// One page view made by the factory of a test document, with the passes it
// announces and the rectangles they draw.
class View {
 public:
  explicit View(Ptr<TestDocument> document, unsigned page = 0) : doc(std::move(document)) {
    if (!doc || !doc->ok()) return;
    auto made = BLPageViewService_Create(Ptr<BLDocument>(doc.get()));
    factory = Ptr<BLPageViewService>::Attach(static_cast<BLPageViewService*>(made.Detach()));
    _PDPageRec* raw = nullptr;
    if (doc->GetPage(page, &raw) != 0) return;
    pageHandle = ZUVI::Page(raw, true);
    BLPageView* out = nullptr;
    if (factory->CreatePageView(raw, &out) != 0) return;
    view = Ptr<BLPageView>::Attach(out);
    core = pdview::CoreOf(view.get());
    subscriptions.push_back(view->SubscribeEvent_OnRenderStarted([this] { Count(started, true); }));
    subscriptions.push_back(view->SubscribeEvent_OnRenderCompleted([this] { Count(completed, false); }));
    subscriptions.push_back(view->SubscribeEvent_OnRenderUpdated([this] {
      std::lock_guard lock(mutex);
      ++updated;
    }));
    PageViewPrivate::Hooks hooks;
    hooks.renderRect = [this](const SLRectI& r) {
      std::lock_guard lock(mutex);
      rects.push_back(r);
    };
    pdview::PageViewProbe::SetHooks(*core, hooks);
  }
  // The page view goes first: once it has detached its monitor no event
  // reaches this object, and the core no longer calls its hooks.
  ~View() {
    if (core) pdview::PageViewProbe::SetHooks(*core, {});
    core.reset();
    view.reset();
    subscriptions.clear();
    // Every pass announced its start once, then its completion once.
    EXPECT_EQ(outOfOrder, 0);
  }
  bool ok() const { return view && core; }

  // Until no pass is queued or running and every start has its completion.
  bool Settle() {
    for (int i = 0; i < kMaxPolls; ++i) {
      const pdview::RenderState state = core->State();
      int s, c;
      {
        std::lock_guard lock(mutex);
        s = started;
        c = completed;
      }
      if ((state == pdview::Idle || state == pdview::Rendered) && s == c) return true;
      std::unique_lock lock(mutex);
      cv.wait_for(lock, std::chrono::milliseconds(20));
    }
    return false;
  }
  std::vector<SLRectI> TakeRects() {
    std::lock_guard lock(mutex);
    return std::exchange(rects, {});
  }
  int Started() {
    std::lock_guard lock(mutex);
    return started;
  }
  int Completed() {
    std::lock_guard lock(mutex);
    return completed;
  }
  int Updated() {
    std::lock_guard lock(mutex);
    return updated;
  }
  void Set(SLRectI viewport, float zoom, PDRotate rotate = 0) {
    ASSERT_EQ(view->SetViewParams(&viewport, zoom, rotate), 0);
  }

  Ptr<TestDocument> doc;
  Ptr<BLPageViewService> factory;
  ZUVI::Page pageHandle;
  Ptr<BLPageView> view;
  std::shared_ptr<PageViewPrivate> core;

 private:
  void Count(int& counter, bool starts) {
    {
      std::lock_guard lock(mutex);
      ++counter;
      if (inPass == starts) ++outOfOrder;
      inPass = starts;
    }
    cv.notify_all();
  }
  std::mutex mutex;
  std::condition_variable cv;
  int started = 0, completed = 0, updated = 0;
  bool inPass = false;
  int outOfOrder = 0;
  std::vector<SLRectI> rects;
  std::vector<std::shared_ptr<SOEvent::SubscriptionBase>> subscriptions;
};

Image FinishedBitmap(View& v, SLRectI* rect) {
  const auto bitmap = pdview::PageViewProbe::CurrentBitmap(*v.core, rect);
  return bitmap ? Read(bitmap.get()) : Image{};
}

// Left half red, right half blue, a half-transparent green bar and a curve.
std::string FixturePdf(const std::string& mediaBox = "0 0 200 200") {
  return dt::OnePagePdf(
      "1 0 0 rg 0 0 100 200 re f 0 0 1 rg 100 0 100 200 re f /G0 gs 0 1 0 rg 20 80 160 40 re f "
      "0 0 0 RG 3 w 10 10 m 60 190 140 10 190 190 c S",
      "<< /ExtGState << /G0 << /ca 0.5 >> >> >>", {}, mediaBox);
}

fs::path WriteFixture(const std::string& name, const std::string& text) {
  const fs::path path = dt::Library::The().work / name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

const SLRectI kWholeScreen{0, 0, 4000, 4000};

// ------------------------------------------------------------ pixels

TEST(PageViewPixels, FinishedBitmapsEqualTheRenderersAtEachZoom) {
  const RendererScope renderer;
  std::vector<fs::path> files{WriteFixture("fixture.pdf", FixturePdf())};
  for (const char* name : {"py-pdf/002-trivial-libre-office-writer_002-trivial-libre-office-writer.pdf",
                           "py-pdf/015-arabic_habibi-rotated.pdf", "py-pdf/008-reportlab-inline-image_inline-image.pdf"})
    files.push_back(fs::path(ORLO_CORPUS_DIR) / name);
  for (const fs::path& file : files) {
    ASSERT_TRUE(fs::exists(file)) << file;
    for (float zoom : {0.5f, 1.0f, 1.5f}) {
      SCOPED_TRACE(file.filename().string() + " at " + std::to_string(zoom));
      View v(TestDocument::Open(file));
      ASSERT_TRUE(v.ok());
      Canvas unit(10, 10);
      ASSERT_EQ(v.view->Draw(unit.target.get(), false), 0);  // device scale 1
      v.Set(kWholeScreen, zoom);
      ASSERT_TRUE(v.Settle());
      SLRectI rect{};
      const Image bitmap = FinishedBitmap(v, &rect);
      SLSizeI size{};
      v.view->GetViewSize(&size);
      EXPECT_EQ(bitmap.width, size.width);
      EXPECT_EQ(bitmap.height, size.height);
      const Image reference = Reference(file, 1, kScreenDpi * zoom);
      ASSERT_GT(reference.width, 0);
      int worst = 0;
      EXPECT_EQ(Differences(bitmap, SLPointI{rect.left, rect.top}, reference, &worst), 0) << "worst " << worst;
      // Progress reaches the core, never the page view's event.
      EXPECT_EQ(v.Updated(), 0);
    }
  }
}

TEST(PageViewPixels, ALargePageRendersItsViewportAsItScrolls) {
  const RendererScope renderer;
  // 1800 x 400 points: 2400 x 533 view pixels at zoom 1; the viewport shows
  // 450 of them.
  const fs::path file = WriteFixture("wide.pdf", FixturePdf("0 0 1800 400"));
  View v(TestDocument::Open(file));
  ASSERT_TRUE(v.ok());
  Canvas unit(10, 10);
  v.view->Draw(unit.target.get(), false);
  const Image reference = Reference(file, 1, kScreenDpi);
  ASSERT_GT(reference.width, 2048);
  for (int x : {0, 500, 1000, 1700}) {
    SCOPED_TRACE(x);
    const SLRectI viewport{x, -50, x + 800, 450};
    v.Set(viewport, 1.0f);
    ASSERT_TRUE(v.Settle());
    SLRectI area{};
    v.view->GetViewport(&area);
    const SLRectI expected{x, 0, std::min(x + 800, 2400), 450};
    EXPECT_EQ(area.left, expected.left);
    EXPECT_EQ(area.top, expected.top);
    EXPECT_EQ(area.right, expected.right);
    EXPECT_EQ(area.bottom, expected.bottom);
    SLRectI rect{};
    const Image bitmap = FinishedBitmap(v, &rect);
    EXPECT_EQ(bitmap.width, expected.right - expected.left);
    int worst = 0;
    EXPECT_EQ(Differences(bitmap, SLPointI{rect.left, rect.top}, reference, &worst), 0) << "worst " << worst;
    v.TakeRects();
  }
  // Ten pixels further: one strip ten pixels wide.
  v.Set(SLRectI{990, -50, 1790, 450}, 1.0f);
  ASSERT_TRUE(v.Settle());
  v.Set(SLRectI{1000, -50, 1800, 450}, 1.0f);
  ASSERT_TRUE(v.Settle());
  const auto rects = v.TakeRects();
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[1].left, 1790);
  EXPECT_EQ(rects[1].right, 1800);
  EXPECT_EQ(rects[1].bottom - rects[1].top, 450);
}

// A page of shadings of every kind at zoom 8 (2133 pixels square, drawn a
// viewport at a time): each viewport, at whole pixels anywhere on the page,
// holds the whole page's pixels, not a level off at its edges or seams.
TEST(PageViewPixels, ViewportsAnywhereOnAPageHoldTheWholePagesPixels) {
  const RendererScope renderer;
  const fs::path file = fs::path(ORLO_SOURCE_DIR) / "ZUVI/src/docmodel/resources/tests/data/kinds.pdf";
  ASSERT_TRUE(fs::exists(file)) << file;
  constexpr float kZoom = 8.0f;
  View v(TestDocument::Open(file));
  ASSERT_TRUE(v.ok());
  Canvas unit(10, 10);
  v.view->Draw(unit.target.get(), false);
  const Image reference = Reference(file, 1, kScreenDpi * kZoom);
  ASSERT_GT(reference.width, 2048);
  for (const SLPointI at : {SLPointI{700, 0}, SLPointI{1400, 450}, SLPointI{333, 1017}}) {
    SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
    v.Set(SLRectI{at.x, at.y, at.x + 700, at.y + 450}, kZoom);
    ASSERT_TRUE(v.Settle());
    SLRectI rect{};
    const Image bitmap = FinishedBitmap(v, &rect);
    ASSERT_GT(bitmap.width, 0);
    int worst = 0;
    EXPECT_EQ(Differences(bitmap, SLPointI{rect.left, rect.top}, reference, &worst), 0) << "worst " << worst;
  }
}

TEST(PageViewPixels, OnATargetScaledByTwoTheBitmapHasDevicePixels) {
  const RendererScope renderer;
  const fs::path file = WriteFixture("fixture2.pdf", FixturePdf());
  View v(TestDocument::Open(file));
  ASSERT_TRUE(v.ok());
  Canvas unit(10, 10);
  v.view->Draw(unit.target.get(), false);
  v.Set(kWholeScreen, 1.0f);
  ASSERT_TRUE(v.Settle());
  const int passes = v.Started();
  SLRectI rect{};
  const Image single = FinishedBitmap(v, &rect);

  // 267 x 267 view pixels: the paint at scale 2 renders once more.
  Canvas canvas(600, 600);
  const SLMatrix two{2, 0, 0, 2, 0, 0};
  canvas.target->SetCTM(&two);
  ASSERT_EQ(v.view->Draw(canvas.target.get(), false), 0);
  ASSERT_TRUE(v.Settle());
  EXPECT_EQ(v.Started(), passes + 1);
  EXPECT_FLOAT_EQ(pdview::PageViewProbe::DeviceScale(*v.core), 2.0f);
  const Image doubled = FinishedBitmap(v, &rect);
  EXPECT_NEAR(doubled.width, 2 * single.width, 1);
  EXPECT_NEAR(doubled.height, 2 * single.height, 1);
  const Image reference = Reference(file, 1, 2 * kScreenDpi);
  int worst = 0;
  EXPECT_EQ(Differences(doubled, SLPointI{rect.left, rect.top}, reference, &worst), 0) << "worst " << worst;
  // The view's answers stay in view pixels.
  SLSizeI size{};
  v.view->GetViewSize(&size);
  EXPECT_EQ(size.width, single.width);
  SLRectI area{};
  v.view->GetViewport(&area);
  EXPECT_NEAR(area.right, single.width, 1);

  // Painted again at scale 2, its pixels land one to one.
  canvas.target->SetCTM(&two);
  ASSERT_EQ(v.view->Draw(canvas.target.get(), false), 0);
  EXPECT_EQ(v.Started(), passes + 1);
  for (const SLPointI p : {SLPointI{10, 10}, SLPointI{300, 250}, SLPointI{150, 400}, SLPointI{500, 20}})
    EXPECT_TRUE(dt::Near(canvas.Pixel(p.x, p.y), doubled.At(p.x, p.y) | 0xFF000000u, 1)) << p.x << "," << p.y;

  // A page 1,100 view pixels wide is 2,200 device pixels: only the viewport.
  View wide(TestDocument::FromText(FixturePdf("0 0 825 300")));
  ASSERT_TRUE(wide.ok());
  EXPECT_FLOAT_EQ(pdview::PageViewProbe::DeviceScale(*wide.core), 2.0f);
  wide.Set(SLRectI{100, 0, 600, 300}, 1.0f);
  ASSERT_TRUE(wide.Settle());
  const auto rects = wide.TakeRects();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].left, 200);
  EXPECT_EQ(rects[0].right, 1200);
  EXPECT_EQ(rects[0].top, 0);
  EXPECT_EQ(rects[0].bottom, 600);
  // Back to scale 1 for the tests that follow.
  wide.view->Draw(unit.target.get(), false);
  ASSERT_TRUE(wide.Settle());
}

// ------------------------------------------------------ render area

TEST(PageViewCore, PagesUpTo2048PixelsRenderWholeLargerOnesTheirViewport) {
  const RendererScope renderer;
  Canvas unit(10, 10);
  // 1536 points are 2048 view pixels at zoom 1; 1536.75 are 2049.
  const struct {
    const char* box;
    SLRectI viewport;
    SLRectI drawn;  // (0, 0, 0, 0): nothing
  } rows[] = {
      {"0 0 1536 300", {100, 50, 600, 250}, {0, 0, 2048, 400}},
      {"0 0 1536.75 300", {100, 50, 600, 250}, {100, 50, 600, 250}},
      {"0 0 300 1536.75", {100, 50, 600, 250}, {100, 50, 400, 250}},
      {"0 0 1536.75 300", {3000, 3000, 3100, 3100}, {0, 0, 0, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.box);
    View v(TestDocument::FromText(FixturePdf(row.box)));
    ASSERT_TRUE(v.ok());
    v.view->Draw(unit.target.get(), false);
    v.Set(row.viewport, 1.0f);
    ASSERT_TRUE(v.Settle());
    const auto rects = v.TakeRects();
    const bool nothing = row.drawn.right == 0;
    SLRectI area{};
    v.view->GetViewport(&area);
    if (nothing) {
      EXPECT_TRUE(rects.empty());
      EXPECT_EQ(v.Started(), 0);
      EXPECT_EQ(area.right - area.left, 0);
      // A pass over an empty area still announces its start and completion.
      ASSERT_EQ(v.view->Invalidate(), 0);
      ASSERT_TRUE(v.Settle());
      EXPECT_EQ(v.Started(), 1);
      EXPECT_EQ(v.Completed(), 1);
      EXPECT_TRUE(v.TakeRects().empty());
      EXPECT_EQ(v.core->State(), pdview::Rendered);
      continue;
    }
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].left, row.drawn.left);
    EXPECT_EQ(rects[0].top, row.drawn.top);
    EXPECT_EQ(rects[0].right, row.drawn.right);
    EXPECT_EQ(rects[0].bottom, row.drawn.bottom);
    EXPECT_EQ(area.left, row.drawn.left);
    EXPECT_EQ(area.right, row.drawn.right);
    EXPECT_EQ(v.Started(), 1);
    EXPECT_EQ(v.Completed(), 1);
    // The same parameters again change nothing.
    v.Set(row.viewport, 1.0f);
    EXPECT_EQ(v.core->State(), pdview::Rendered);
    ASSERT_TRUE(v.Settle());
    EXPECT_TRUE(v.TakeRects().empty());
  }
}

// The test's hand on a running drawing: the first drawing waits until the
// test has done what it wants.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, open = false;
  void Enter() {
    std::unique_lock lock(m);
    entered = true;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(120), [this] { return open; });
  }
  bool WaitEntered() {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(120), [this] { return entered; });
  }
  void Open() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
};

void HoldFirstDrawing(View& v, Gate& gate, std::atomic<int>& drawings) {
  PageViewPrivate::Hooks hooks;
  hooks.whileDrawing = [&gate, &drawings] {
    if (drawings++ == 0) gate.Enter();
  };
  pdview::PageViewProbe::SetHooks(*v.core, hooks);
}

TEST(PageViewCore, AnInvalidationDuringADrawingRestartsItOrAddsAnIteration) {
  const RendererScope renderer;
  Canvas unit(10, 10);
  const struct {
    SLRectI during;
    bool restarts;
  } rows[] = {{{20, 20, 60, 60}, true}, {{150, 150, 180, 180}, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.restarts);
    View v(TestDocument::FromText(FixturePdf()));
    ASSERT_TRUE(v.ok());
    v.view->Draw(unit.target.get(), false);
    v.Set(kWholeScreen, 0.75f);  // 200 x 200
    ASSERT_TRUE(v.Settle());
    std::vector<SLRectI> drawn;
    std::mutex drawnMutex;
    Gate gate;
    std::atomic<int> drawings{0};
    PageViewPrivate::Hooks hooks;
    hooks.renderRect = [&](const SLRectI& r) {
      std::lock_guard lock(drawnMutex);
      drawn.push_back(r);
    };
    hooks.whileDrawing = [&] {
      if (drawings++ == 0) gate.Enter();
    };
    pdview::PageViewProbe::SetHooks(*v.core, hooks);
    const SLRectI first{10, 10, 50, 50};
    ASSERT_EQ(v.view->InvalidateRects(&first, 1), 0);
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_EQ(v.view->InvalidateRects(&row.during, 1), 0);
    gate.Open();
    ASSERT_TRUE(v.Settle());
    EXPECT_EQ(v.Started(), 2);  // the first whole page, then this one pass
    std::lock_guard lock(drawnMutex);
    ASSERT_EQ(drawn.size(), 2u);
    const SLRectI expectSecond = row.restarts ? SLRectI{10, 10, 60, 60} : row.during;
    EXPECT_EQ(drawn[0].left, 10);
    EXPECT_EQ(drawn[0].right, 50);
    EXPECT_EQ(drawn[1].left, expectSecond.left);
    EXPECT_EQ(drawn[1].top, expectSecond.top);
    EXPECT_EQ(drawn[1].right, expectSecond.right);
    EXPECT_EQ(drawn[1].bottom, expectSecond.bottom);
  }
}

// ------------------------------------------------------------ painting

TEST(PageViewCore, WhileAPassRunsAZoomShowsTheOldBitmapScaledARotationTheRing) {
  const RendererScope renderer;
  View v(TestDocument::FromText(FixturePdf()));
  ASSERT_TRUE(v.ok());
  Canvas unit(10, 10);
  v.view->Draw(unit.target.get(), false);
  v.Set(kWholeScreen, 0.75f);  // 200 x 200: red left, blue right
  ASSERT_TRUE(v.Settle());
  Gate gate;
  std::atomic<int> drawings{0};
  HoldFirstDrawing(v, gate, drawings);

  v.Set(kWholeScreen, 1.5f);  // 400 x 400
  ASSERT_TRUE(gate.WaitEntered());
  {
    Canvas canvas(400, 400);
    ASSERT_EQ(v.view->Draw(canvas.target.get(), false), 0);
    EXPECT_TRUE(dt::Near(canvas.Pixel(300, 20), 0xFF0000FFu, 2)) << std::hex << canvas.Pixel(300, 20);
    EXPECT_TRUE(dt::Near(canvas.Pixel(100, 380), 0xFFFF0000u, 2)) << std::hex << canvas.Pixel(100, 380);
  }
  v.Set(kWholeScreen, 1.5f, 90);
  {
    Canvas canvas(400, 400);
    ASSERT_EQ(v.view->Draw(canvas.target.get(), false), 0);
    EXPECT_EQ(canvas.Pixel(300, 20), kWhite);
    const auto dots = pdview::ProgressRing::Dots(SLPointF{200, 200}, 20.0f, gClock);
    for (const SLRectF& dot : dots) {
      const uint32_t p = canvas.Pixel(int((dot.x1 + dot.x2) / 2), int((dot.y1 + dot.y2) / 2));
      EXPECT_TRUE(dt::Near(p, 0xFF0072C6u, 40)) << std::hex << p;
    }
  }
  gate.Open();
  ASSERT_TRUE(v.Settle());
  // Turned by 90: the red half is on top now.
  Canvas canvas(400, 400);
  ASSERT_EQ(v.view->Draw(canvas.target.get(), false), 0);
  EXPECT_TRUE(dt::Near(canvas.Pixel(200, 20), 0xFFFF0000u, 2)) << std::hex << canvas.Pixel(200, 20);
  EXPECT_TRUE(dt::Near(canvas.Pixel(200, 380), 0xFF0000FFu, 2)) << std::hex << canvas.Pixel(200, 380);
}

TEST(PageViewCore, WithoutAPreviousBitmapAPassShowsTheRingThenItsPartialBitmap) {
  const RendererScope renderer;
  View v(TestDocument::FromText(FixturePdf()));
  ASSERT_TRUE(v.ok());
  Gate before, after;
  PageViewPrivate::Hooks hooks;
  hooks.whileDrawing = [&before] { before.Enter(); };
  hooks.afterDrawing = [&after] { after.Enter(); };
  pdview::PageViewProbe::SetHooks(*v.core, hooks);
  Canvas canvas(200, 200);
  v.view->Draw(canvas.target.get(), false);
  v.Set(kWholeScreen, 0.75f);
  ASSERT_TRUE(before.WaitEntered());
  ASSERT_EQ(v.view->Draw(canvas.target.get(), false), 0);
  EXPECT_EQ(canvas.Pixel(150, 20), kWhite);  // the ring only, around the centre
  const auto dots = pdview::ProgressRing::Dots(SLPointF{100, 100}, 20.0f, gClock);
  const uint32_t dot = canvas.Pixel(int((dots[2].x1 + dots[2].x2) / 2), int((dots[2].y1 + dots[2].y2) / 2));
  EXPECT_TRUE(dt::Near(dot, 0xFF0072C6u, 40)) << std::hex << dot;
  before.Open();
  // The drawing reported its progress: the bitmap in progress is shown, as
  // copied at the first step after the paint above asked for it (the red
  // half is the page's first element).
  ASSERT_TRUE(after.WaitEntered());
  canvas.target->Clear(kWhite);
  ASSERT_EQ(v.view->Draw(canvas.target.get(), false), 0);
  EXPECT_TRUE(dt::Near(canvas.Pixel(20, 20), 0xFFFF0000u, 2)) << std::hex << canvas.Pixel(20, 20);
  after.Open();
  ASSERT_TRUE(v.Settle());
}

// The renderer thread stopped after each step of a drawing until the test
// lets it go on, and the steps at which it took a copy for the paints.
struct Stepper {
  std::mutex m;
  std::condition_variable cv;
  int reached = 0, released = 0;
  std::vector<int> copiedAt;
  void Step(bool copied) {
    std::unique_lock lock(m);
    ++reached;
    if (copied) copiedAt.push_back(reached);
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(120), [this] { return released >= reached; });
  }
  bool WaitReached(int step) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(120), [&] { return reached >= step; });
  }
  void Release(int step) {
    std::lock_guard lock(m);
    released = step;
    cv.notify_all();
  }
};

// A page of 200 x 240 points striped red from the top down, each stripe 20
// points high and its own element: the drawing reports a step after each.
std::string RedStripes(int stripes) {
  std::string content;
  for (int k = 0; k < stripes; ++k)
    content += "1 0 0 rg 0 " + std::to_string((stripes - k - 1) * 20) + " 200 20 re f ";
  return content;
}

// A view of such a page whose passes wait at `before` until their drawing
// may start, and at `stepper` after each step.
struct SteppedStripes {
  explicit SteppedStripes(int stripes)
      : v(TestDocument::FromText(dt::OnePagePdf(RedStripes(stripes), "<<>>", {}, "0 0 200 240"))) {
    if (!v.ok()) return;
    PageViewPrivate::Hooks hooks;
    hooks.whileDrawing = [this] { before.Enter(); };
    hooks.afterUpdate = [this](bool copied) { stepper.Step(copied); };
    pdview::PageViewProbe::SetHooks(*v.core, hooks);
  }
  const RendererScope renderer;
  // Outlive the view, which lets go of the hooks as it goes.
  Gate before;
  Stepper stepper;
  View v;
};

TEST(PageViewCore, EveryTenthPaintTakesANewCopyOfTheBitmapInProgress) {
  constexpr int kStripes = 12;
  constexpr float kStripeHeight = 20.0f;  // points: 15 view pixels at zoom 0.75
  constexpr float kZoom = 0.75f;
  SteppedStripes page(kStripes);
  ASSERT_TRUE(page.v.ok());
  View& v = page.v;
  Stepper& stepper = page.stepper;
  Canvas canvas(150, 180);
  v.view->Draw(canvas.target.get(), false);
  v.Set(kWholeScreen, kZoom);
  ASSERT_TRUE(page.before.WaitEntered());
  // The first paint of the pass finds no copy yet and asks for one.
  ASSERT_EQ(v.view->Draw(canvas.target.get(), false), 0);
  page.before.Open();
  // How many stripes, from the top, each paint shows: one paint after each
  // step; below them the paint shows nothing of the page.
  std::vector<int> shown;
  for (int step = 1; step <= kStripes; ++step) {
    if (!stepper.WaitReached(step)) break;
    canvas.target->Clear(kWhite);
    EXPECT_EQ(v.view->Draw(canvas.target.get(), false), 0);
    int stripes = 0;
    for (int k = 0; k < kStripes; ++k) {
      const uint32_t p = canvas.Pixel(75, int((k + 0.5f) * kStripeHeight * kZoom));
      if (stripes == k && dt::Near(p, 0xFFFF0000u, 2))
        ++stripes;
      else
        EXPECT_TRUE(dt::Near(p, kWhite, 2)) << "step " << step << " stripe " << k << " " << std::hex << p;
    }
    shown.push_back(stripes);
    stepper.Release(step);
  }
  stepper.Release(std::numeric_limits<int>::max());
  ASSERT_TRUE(v.Settle());
  std::lock_guard lock(stepper.m);
  EXPECT_EQ(stepper.reached, kStripes);
  // The first paint's copy is taken at step 1; the tenth paint after it
  // (the one after step 10) asks again and step 11 takes the next copy.
  const std::vector<int> expectedCopies = {1, 11};
  EXPECT_EQ(stepper.copiedAt, expectedCopies);
  // Every paint shows the newest copy: the same from step 1 to 10, a newer
  // one, with more of the page drawn, at steps 11 and 12.
  ASSERT_EQ(shown.size(), std::size_t(kStripes));
  EXPECT_GE(shown[0], 1);
  for (int step = 2; step <= 10; ++step) EXPECT_EQ(shown[step - 1], shown[0]) << "step " << step;
  EXPECT_GT(shown[10], shown[9]);
  EXPECT_EQ(shown[11], shown[10]);
}

TEST(PageViewCore, ACopyOfTheBitmapInProgressHoldsOnlyWhatThePaintShows) {
  constexpr int kStripes = 12;
  constexpr float kZoom = 0.75f;
  // The page's pixels at that zoom, and each stripe's.
  constexpr int kWidth = 200, kHeight = 240, kStripeRows = kHeight / kStripes, kShownRows = 60;
  constexpr uint64_t kPixelBytes = 4;
  SteppedStripes page(kStripes);
  ASSERT_TRUE(page.v.ok());
  View& v = page.v;
  Stepper& stepper = page.stepper;
  // The screen shows the page's top third.
  Canvas canvas(kWidth, kShownRows);
  v.view->Draw(canvas.target.get(), false);
  v.Set(kWholeScreen, kZoom);
  ASSERT_TRUE(page.before.WaitEntered());
  ASSERT_EQ(v.view->Draw(canvas.target.get(), false), 0);
  page.before.Open();
  ASSERT_TRUE(stepper.WaitReached(1));
  const uint64_t whole = uint64_t{kWidth} * kHeight * kPixelBytes;
  const uint64_t shown = uint64_t{kWidth} * kShownRows * kPixelBytes;
  EXPECT_EQ(v.core->BitmapBytes(), whole + shown);
  canvas.target->Clear(kWhite);
  ASSERT_EQ(v.view->Draw(canvas.target.get(), false), 0);
  EXPECT_TRUE(dt::Near(canvas.Pixel(75, kStripeRows / 2), 0xFFFF0000u, 2)) << std::hex << canvas.Pixel(75, kStripeRows / 2);
  // Scrolled down by the shown rows: the copy lacks them, so the next step
  // takes a new one at once instead of at the tenth paint.
  canvas.target->TranslateCTM(0, -float(kShownRows));
  ASSERT_EQ(v.view->Draw(canvas.target.get(), false), 0);
  stepper.Release(1);
  ASSERT_TRUE(stepper.WaitReached(2));
  EXPECT_EQ(v.core->BitmapBytes(), whole + shown);
  stepper.Release(std::numeric_limits<int>::max());
  ASSERT_TRUE(v.Settle());
  std::lock_guard lock(stepper.m);
  const std::vector<int> expectedCopies = {1, 2};
  EXPECT_EQ(stepper.copiedAt, expectedCopies);
}

TEST(PageViewCore, TheRingFollowsItsFormulaAndSmallAreasShowNone) {
  // The dots by the formula, computed here independently.
  const double kSpeed = 0.7999999999999999;
  for (double t : {0.0, 1.3, 3.1, 27.0}) {
    SCOPED_TRACE(t);
    const auto dots = pdview::ProgressRing::Dots(SLPointF{100, 50}, 20.0f, t);
    ASSERT_EQ(dots.size(), 5u);
    double u = t;
    while (u >= 2.6) u -= 2.6;
    for (int i = 0; i < 5; ++i) {
      const double p = (-0.8 + 0.4 * i) + (2 * u - 1.3);
      const float angle = float((1.5 * p + std::cos(1.2 * p)) * kSpeed + (-0.4 + 0.2 * i));
      EXPECT_NEAR((dots[i].x1 + dots[i].x2) / 2, 100 - std::cos(angle) * 20.0f, 1e-3);
      EXPECT_NEAR((dots[i].y1 + dots[i].y2) / 2, 50 - std::sin(angle) * 20.0f, 1e-3);
      EXPECT_FLOAT_EQ(dots[i].x2 - dots[i].x1, 4.0f);
    }
  }
  EXPECT_EQ(pdview::ProgressRing::Dots(SLPointF{0, 0}, 20.0f, std::nan("")).size(), 5u);

  // 60 points are 80 view pixels: no ring; 61 points are 81.
  const RendererScope renderer;
  for (const char* box : {"0 0 60 300", "0 0 61 300"}) {
    SCOPED_TRACE(box);
    View v(TestDocument::FromText(FixturePdf(box)));
    ASSERT_TRUE(v.ok());
    Gate gate;
    std::atomic<int> drawings{0};
    HoldFirstDrawing(v, gate, drawings);
    Canvas canvas(200, 500);
    v.view->Draw(canvas.target.get(), false);
    v.Set(kWholeScreen, 1.0f);
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_EQ(v.view->Draw(canvas.target.get(), false), 0);
    int coloured = 0;
    for (int y = 0; y < 500; ++y)
      for (int x = 0; x < 200; x += 1) coloured += canvas.Pixel(x, y) != kWhite;
    if (std::string(box) == "0 0 60 300")
      EXPECT_EQ(coloured, 0);
    else
      EXPECT_GT(coloured, 20);
    gate.Open();
    ASSERT_TRUE(v.Settle());
  }
}

TEST(PageViewCore, APassWhoseRenderServiceFailsEndsAsACancelledOne) {
  const RendererScope renderer;
  View v(TestDocument::FromText(FixturePdf()));
  ASSERT_TRUE(v.ok());
  Canvas unit(10, 10);
  v.view->Draw(unit.target.get(), false);
  std::atomic<int> failures{0};
  PageViewPrivate::Hooks hooks;
  // Between the state lock's release and the bitmap's clearing, as a failing
  // render-service call there would.
  hooks.whileDrawing = [&failures] {
    if (failures++ == 0) throw ServiceObjectException(0x30001, L"no memory for the bitmap", "ColorFill");
  };
  pdview::PageViewProbe::SetHooks(*v.core, hooks);
  v.Set(kWholeScreen, 0.75f);
  ASSERT_TRUE(v.Settle());
  EXPECT_EQ(v.core->State(), pdview::Idle);
  EXPECT_EQ(v.Started(), 1);
  EXPECT_EQ(v.Completed(), 1);
  // The lock is free and the dirty pixels are still dirty: the next
  // invalidation renders them.
  ASSERT_EQ(v.view->Invalidate(), 0);
  ASSERT_TRUE(v.Settle());
  EXPECT_EQ(v.core->State(), pdview::Rendered);
  EXPECT_EQ(v.Started(), 2);
  SLRectI rect{};
  const Image bitmap = FinishedBitmap(v, &rect);
  ASSERT_EQ(bitmap.width, 200);
  EXPECT_TRUE(dt::Near(bitmap.At(150, 10), 0xFF0000FFu, 2));
}

TEST(PageViewCore, AnEvictedBitmapIsRenderedAgain) {
  const RendererScope renderer;
  View v(TestDocument::FromText(FixturePdf()));
  ASSERT_TRUE(v.ok());
  Canvas canvas(300, 300);
  v.view->Draw(canvas.target.get(), false);
  v.Set(kWholeScreen, 0.75f);
  ASSERT_TRUE(v.Settle());
  ASSERT_EQ(v.Started(), 1);
  auto cache = SP::GetServiceAs<GBitmapCache>("BitmapCache");
  ASSERT_TRUE(cache);
  unsigned long quota = 0;
  cache->GetMemoryQuota(&quota);
  cache->SetMemoryQuota(0);
  cache->SetMemoryQuota(quota);
  SLRectI rect{};
  EXPECT_FALSE(pdview::PageViewProbe::CurrentBitmap(*v.core, &rect));
  ASSERT_EQ(v.view->Draw(canvas.target.get(), false), 0);
  ASSERT_TRUE(v.Settle());
  EXPECT_EQ(v.Started(), 2);
  EXPECT_TRUE(pdview::PageViewProbe::CurrentBitmap(*v.core, &rect));
  ASSERT_EQ(v.view->Draw(canvas.target.get(), false), 0);
  EXPECT_TRUE(dt::Near(canvas.Pixel(150, 10), 0xFF0000FFu, 2)) << std::hex << canvas.Pixel(150, 10);
}

TEST(PageViewCore, SnappedPaintsPutTheCornerOnAWholeDevicePixelAndClampAtTheEdges) {
  const RendererScope renderer;
  View v(TestDocument::FromText(FixturePdf()));
  ASSERT_TRUE(v.ok());
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    Canvas canvas(int(300 * scale), int(300 * scale));
    const SLMatrix s{scale, 0, 0, scale, 0, 0};
    canvas.target->SetCTM(&s);
    v.view->Draw(canvas.target.get(), false);
    v.Set(kWholeScreen, 0.75f);  // 200 x 200 view pixels
    ASSERT_TRUE(v.Settle());
    SLRectI rect{};
    const Image bitmap = FinishedBitmap(v, &rect);
    ASSERT_EQ(bitmap.width, int(200 * scale));
    canvas.target->Clear(kWhite);
    // 10.5 and 20.25 view pixels: the corner lands on floor(10.5 s), floor(20.25 s).
    const SLMatrix placed{scale, 0, 0, scale, 10.5f * scale, 20.25f * scale};
    canvas.target->SetCTM(&placed);
    ASSERT_EQ(v.view->Draw(canvas.target.get(), true), 0);
    const int x0 = int(std::floor(10.5 * scale)), y0 = int(std::floor(20.25 * scale));
    for (const SLPointI p : {SLPointI{0, 0}, SLPointI{5, 7}, SLPointI{int(150 * scale), int(100 * scale)},
                             SLPointI{bitmap.width - 1, bitmap.height - 1}})
      EXPECT_TRUE(dt::Near(canvas.Pixel(x0 + p.x, y0 + p.y), bitmap.At(p.x, p.y) | 0xFF000000u, 1))
          << p.x << "," << p.y << " " << std::hex << canvas.Pixel(x0 + p.x, y0 + p.y) << " " << bitmap.At(p.x, p.y);
    // Clamped: the edge pixels repeat to the target's edges.
    EXPECT_TRUE(dt::Near(canvas.Pixel(0, 0), bitmap.At(0, 0) | 0xFF000000u, 1));
    EXPECT_TRUE(dt::Near(canvas.Pixel(canvas.width - 1, y0 + 3), bitmap.At(bitmap.width - 1, 3) | 0xFF000000u, 1));
  }
  Canvas unit(10, 10);
  v.view->Draw(unit.target.get(), false);
  ASSERT_TRUE(v.Settle());
}

// ------------------------------------------------------- service objects

// Pages of one picture each, every picture an image object of its own (the
// images cache keeps decoded images by object), SIDE pixels of grey.
std::string PicturePagesPdf(int pages, int side) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  const std::string content = "q 100 0 0 100 50 50 cm /Im0 Do Q";
  for (int i = 0; i < pages; ++i) {
    const int page = int(objects.size()) + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(page + 1) +
                      " 0 R /Resources << /XObject << /Im0 " + std::to_string(page + 2) + " 0 R >> >> >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    const std::string samples(size_t(side) * size_t(side), char('A' + i % 26));
    objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
                      std::to_string(side) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " +
                      std::to_string(samples.size()) + " >>\nstream\n" + samples + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return testpdf::MinimalPdf(objects);
}

unsigned long BitmapCacheInUse(const Ptr<GBitmapCache>& cache) {
  unsigned long bytes = 0;
  cache->GetMemoryInUse(&bytes);
  return bytes;
}

// The bytes in use once they stop changing: a dropped view's page bitmap
// goes with its last holder, which a drawing thread may still be letting go
// of when the view's owner is done with it.
unsigned long SettledBitmapCacheInUse(const Ptr<GBitmapCache>& cache) {
  constexpr int kQuietPolls = 5;
  constexpr int kMaxSettlePolls = 250;
  unsigned long last = BitmapCacheInUse(cache);
  for (int quiet = 0, i = 0; quiet < kQuietPolls && i < kMaxSettlePolls; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const unsigned long now = BitmapCacheInUse(cache);
    quiet = now == last ? quiet + 1 : 0;
    last = now;
  }
  return last;
}

// Paging through a long document draws one page after another, each view
// dropped once its page is drawn: the decoded images kept are those of the
// last pages drawn, not of every page the window ever drew, which only the
// bitmap cache's quota (far above them) bounded.
TEST(PageViewCore, DecodedImagesKeptFollowThePagesBeingDrawn) {
  constexpr int kSide = 64;
  // The last pages begun whose pictures the render context keeps.
  constexpr unsigned long kKept = 16;
  constexpr int kPages = 3 * kKept;
  const RendererScope renderer;
  auto cache = SP::GetServiceAs<GBitmapCache>("BitmapCache");
  ASSERT_TRUE(cache);
  auto doc = TestDocument::FromText(PicturePagesPdf(kPages, kSide));
  ASSERT_TRUE(doc->ok());
  const unsigned long before = BitmapCacheInUse(cache);
  unsigned long image = 0;
  Canvas canvas(300, 300);
  for (int page = 0; page < kPages; ++page) {
    {
      View v(doc, unsigned(page));
      ASSERT_TRUE(v.ok());
      v.view->Draw(canvas.target.get(), false);
      v.Set(kWholeScreen, 1.0f);
      ASSERT_TRUE(v.Settle());
      ASSERT_EQ(v.Started(), 1) << "page " << page;
    }
    // The page bitmap went with its view; what stays is the page's picture.
    if (page == 0) image = SettledBitmapCacheInUse(cache) - before;
  }
  ASSERT_GT(image, 0u);
  const unsigned long held = SettledBitmapCacheInUse(cache) - before;
  // Still a cache: the last pages' pictures are there for them to be drawn again.
  EXPECT_GE(held, image * (kKept - 1));
  EXPECT_LE(held, image * (kKept + 1)) << held / image << " pictures kept";
}

TEST(PageViewObjects, NullArgumentsAndTheGetters) {
  const RendererScope renderer;
  View v(TestDocument::FromText(FixturePdf()));
  ASSERT_TRUE(v.ok());
  BLPageView* pv = v.view.get();
  EXPECT_EQ(pv->so_size, 23 * sizeof(void*));
  // Through the slots: the client wrappers raise for 3.
  EXPECT_EQ(pv->_SetViewParams.slot(pv, nullptr, 1.0f, 0), 3);
  EXPECT_EQ(pv->_GetViewport.slot(pv, nullptr), 3);
  EXPECT_EQ(pv->_GetZoom.slot(pv, nullptr), 3);
  EXPECT_EQ(pv->_GetRotate.slot(pv, nullptr), 3);
  EXPECT_EQ(pv->_GetViewSize.slot(pv, nullptr), 3);
  EXPECT_EQ(pv->_GetPageToViewMatrix.slot(pv, nullptr), 3);
  EXPECT_EQ(pv->_InvalidatePageSpaceRects.slot(pv, nullptr, 1), 3);
  EXPECT_EQ(pv->_InvalidateRects.slot(pv, nullptr, 1), 3);
  EXPECT_EQ(pv->_Draw.slot(pv, nullptr, false), 3);
  EXPECT_EQ(pv->_DrawAnnots.slot(pv, nullptr, 0), 3);
  EXPECT_EQ(pv->_GetBitmapBytes.slot(pv, nullptr), 3);
  EXPECT_EQ(pv->_SetRenditionPriority.slot(pv, 5), 0);
  BLPageView* none = nullptr;
  EXPECT_EQ(v.factory->_CreatePageView.slot(v.factory.get(), nullptr, &none), 3);
  EXPECT_EQ(v.factory->_CreatePageView.slot(v.factory.get(), v.pageHandle.get(), nullptr), 3);

  Canvas unit(10, 10);
  pv->Draw(unit.target.get(), false);
  v.Set(SLRectI{-500, 30, 20, 40}, 0.75f, 0);
  ASSERT_TRUE(v.Settle());
  SLRectI area{};
  ASSERT_EQ(pv->GetViewport(&area), 0);
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.right, 200);
  EXPECT_EQ(area.bottom, 200);
  float zoom = 0;
  PDRotate rotation = -1;
  pv->GetZoom(&zoom);
  pv->GetRotate(&rotation);
  EXPECT_FLOAT_EQ(zoom, 0.75f);
  EXPECT_EQ(rotation, 0);
  SLMatrix m{};
  ASSERT_EQ(pv->GetPageToViewMatrix(&m), 0);
  EXPECT_FLOAT_EQ(m.d, -1.0f);
  EXPECT_FLOAT_EQ(m.v, 200.0f);

  // Fractional corners: the enclosing whole pixels, in one pass.
  v.TakeRects();
  const SLRectF page[] = {{10.5f, 20.5f, 30.2f, 40.7f}, {100, 100, 100, 150}};
  const int before = v.Started();
  ASSERT_EQ(pv->InvalidatePageSpaceRects(page, 2), 0);
  ASSERT_TRUE(v.Settle());
  EXPECT_EQ(v.Started(), before + 1);
  auto rects = v.TakeRects();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].left, 10);
  EXPECT_EQ(rects[0].top, 159);
  EXPECT_EQ(rects[0].right, 31);
  EXPECT_EQ(rects[0].bottom, 180);
  ASSERT_EQ(pv->InvalidatePageSpaceRects(page, 0), 0);
  EXPECT_EQ(v.core->State(), pdview::Rendered);

  // Two page views of one page are independent.
  View other(Ptr<TestDocument>(v.doc.get()));
  ASSERT_TRUE(other.ok());
  EXPECT_NE(other.view.get(), v.view.get());
  EXPECT_NE(other.core, v.core);
  SLRectI rect{};
  EXPECT_FALSE(pdview::PageViewProbe::CurrentBitmap(*other.core, &rect));

  // Annotation flag 4 draws nothing.
  Canvas canvas(200, 200);
  EXPECT_EQ(pv->DrawAnnots(canvas.target.get(), 4), 0);
  EXPECT_EQ(canvas.Pixel(50, 50), kWhite);
}

TEST(PageViewObjects, AnnotationsOfAnUnloadedPageStartItsLoadThenTheHandlerDrawsThem) {
  const RendererScope renderer;
  // Two Squares on a page turned by 90 degrees; the fixture's annotation
  // service answers for "BLPDAnnotService" and logs what its handler draws.
  const std::string squares =
      "<< /Type /Annot /Subtype /Square /Rect [20 20 80 60] /F 4 /AP << /N 7 0 R >> >>";
  const std::string pdf = dt::OnePagePdf(
      "1 0 0 rg 0 0 100 200 re f", "<<>>",
      {squares, squares, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream"},
      "0 0 200 200", "/Rotate 90 /Annots [5 0 R 6 0 R]");
  dt::AnnotHandlerLog();
  View v(TestDocument::FromText(pdf));
  ASSERT_TRUE(v.ok());
  auto isLoaded = [&v] {
    uint8_t loaded = 0;
    ZUVI_READ(PDPageIsContentLoaded)(v.pageHandle.get(), &loaded);
    return loaded != 0;
  };
  ASSERT_FALSE(isLoaded());
  Canvas canvas(200, 200);
  ASSERT_EQ(v.view->DrawAnnots(canvas.target.get(), 0), 0);
  EXPECT_EQ(dt::AnnotHandlerLog(), "");
  EXPECT_EQ(canvas.Pixel(20, 100), kWhite);
  int polls = 0;
  while (!isLoaded() && ++polls < kMaxPolls) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(isLoaded());
  v.Set(kWholeScreen, 0.75f, 180);
  ASSERT_TRUE(v.Settle());
  // Loaded by the first call alone. Now the handler draws both, with the
  // caller's flags and no content (the content would paint the red half),
  // and the page's rotation added to the view's.
  ASSERT_EQ(v.view->DrawAnnots(canvas.target.get(), kBLDrawPrinting), 0);
  // The model hands out a new handle at each lookup, so the log's handles
  // are not this test's: two entries, each with what reached the handler.
  const std::string log = dt::AnnotHandlerLog();
  const std::string tail = " flags " + std::to_string(kBLDrawPrinting | kBLDrawNoContent) + " rot 270";
  std::vector<std::string> entries;
  for (std::size_t at = 0, end; (end = log.find(';', at)) != std::string::npos; at = end + 1)
    entries.push_back(log.substr(at, end - at));
  ASSERT_EQ(entries.size(), 2u) << log;
  for (const std::string& e : entries) {
    const std::size_t digits = e.size() - tail.size();
    EXPECT_TRUE(e.rfind("Square ", 0) == 0 && e.size() > tail.size() && e.compare(digits, tail.size(), tail) == 0 &&
                e.find_first_not_of("0123456789", 7) == digits)
        << e;
  }
  EXPECT_EQ(canvas.Pixel(20, 100), kWhite) << std::hex << canvas.Pixel(20, 100);
  EXPECT_EQ(canvas.Pixel(180, 100), kWhite);
  ASSERT_EQ(v.view->DrawAnnots(canvas.target.get(), kBLDrawNoAnnots), 0);
  EXPECT_EQ(dt::AnnotHandlerLog(), "");
}

TEST(PageViewObjects, APageViewWithoutItsBitmapCacheIsNotMade) {
  const RendererScope renderer;
  auto doc = TestDocument::FromText(FixturePdf());
  ASSERT_TRUE(doc->ok());
  auto made = BLPageViewService_Create(Ptr<BLDocument>(doc.get()));
  const auto factory = Ptr<BLPageViewService>::Attach(static_cast<BLPageViewService*>(made.Detach()));
  _PDPageRec* raw = nullptr;
  ASSERT_EQ(doc->GetPage(0, &raw), 0);
  const ZUVI::Page page(raw, true);
  // A registration whose class the module does not have: the lookup finds nothing.
  ASSERT_EQ(ServiceProviderRegService("BitmapCache", "NoBitmapCache", "render-service.so", "single", 0), 0);
  BLPageView* view = nullptr;
  EXPECT_EQ(factory->_CreatePageView.slot(factory.get(), raw, &view), 2);
  EXPECT_EQ(view, nullptr);
  try {
    BLPageView_Create(raw, nullptr, nullptr);
    ADD_FAILURE() << "made without a bitmap cache";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 2);
    EXPECT_EQ(e.GetMessage(), L"Not initialized");
  }
  ASSERT_EQ(ServiceProviderRegService("BitmapCache", "BitmapCache", "render-service.so", "single", 0), 0);
  EXPECT_EQ(factory->_CreatePageView.slot(factory.get(), raw, &view), 0);
  const auto held = Ptr<BLPageView>::Attach(view);
  EXPECT_TRUE(held);
}

TEST(PageViewObjects, ADroppedPageViewStopsItsPassAndHearsNothingMore) {
  const RendererScope renderer;
  std::weak_ptr<PageViewPrivate> weak;
  Gate gate;
  std::atomic<int> drawings{0};
  int started = 0, completed = 0;
  {
    View v(TestDocument::FromText(FixturePdf()));
    ASSERT_TRUE(v.ok());
    Canvas unit(10, 10);
    v.view->Draw(unit.target.get(), false);
    HoldFirstDrawing(v, gate, drawings);
    weak = v.core;
    v.Set(kWholeScreen, 0.75f);
    ASSERT_TRUE(gate.WaitEntered());
    started = v.Started();
    completed = v.Completed();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(completed, 0);
  }
  // The page view is gone; the running pass keeps the core until it ends.
  EXPECT_FALSE(weak.expired());
  gate.Open();
  pdview::StopDeferredRenderer();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(drawings.load(), 1);
}

TEST(PageViewObjects, BadInputNeitherCrashesNorHangs) {
  const RendererScope renderer;
  Canvas unit(10, 10);
  for (const char* box : {"0 0 0 0", "0 0 1e30 1e30", "0 0 200 200"}) {
    SCOPED_TRACE(box);
    View v(TestDocument::FromText(FixturePdf(box)));
    if (!v.ok()) continue;  // a page the model refuses has no page view
    v.view->Draw(unit.target.get(), false);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float zoom : {nan, -1.0f, 0.0f, 1e9f, 1.0f}) {
      for (PDRotate rotation : {45, -90, 0}) {
        v.Set(SLRectI{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, zoom, rotation);
        v.Set(SLRectI{0, 0, 300, 300}, zoom, rotation);
      }
    }
    std::vector<SLRectI> many;
    std::mt19937 random(7);
    for (int i = 0; i < 100000; ++i) {
      const int x = int(random() % 400), y = int(random() % 400);
      many.push_back(SLRectI{x, y, x + 3, y + 2});
    }
    many.push_back(SLRectI{INT_MIN, INT_MIN, INT_MAX, INT_MAX});
    EXPECT_EQ(v.view->InvalidateRects(many.data(), many.size()), 0);
    const SLRectI extremes[] = {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MAX, INT_MAX, INT_MIN, INT_MIN}};
    EXPECT_EQ(v.view->InvalidateRects(extremes, 2), 0);
    const SLRectF pageRects[] = {{-1e30f, -1e30f, 1e30f, 1e30f}, {nan, nan, nan, nan}};
    EXPECT_EQ(v.view->InvalidatePageSpaceRects(pageRects, 2), 0);
    for (float scale : {0.0f, nan, -2.0f}) {
      Canvas canvas(50, 50);
      const SLMatrix m{scale, 0, 0, scale, 0, 0};
      canvas.target->SetCTM(&m);
      EXPECT_EQ(v.view->Draw(canvas.target.get(), true), 0);
      EXPECT_EQ(v.view->Draw(canvas.target.get(), false), 0);
    }
    ASSERT_TRUE(v.Settle());
    EXPECT_EQ(v.Started(), v.Completed());
  }
  // Queued passes when the renderer stops: each still ends.
  std::vector<std::unique_ptr<View>> views;
  for (int i = 0; i < 6; ++i) {
    views.push_back(std::make_unique<View>(TestDocument::FromText(FixturePdf())));
    ASSERT_TRUE(views.back()->ok());
    views.back()->view->Draw(unit.target.get(), false);
    views.back()->Set(kWholeScreen, 1.0f);
  }
  views.erase(views.begin(), views.begin() + 3);  // dropped while queued
  pdview::StopDeferredRenderer();
  for (auto& v : views) EXPECT_EQ(v->Started(), v->Completed());
}

// ---------------------------------------------------------- threads

TEST(PageViewThreads, EightRenderersWhileViewsAreMadeScrolledZoomedAndDropped) {
  const RendererScope renderer(8);
  ASSERT_EQ(pdview::DeferredRendererThreadCount(), 8);
  auto doc = TestDocument::FromText(FixturePdf("0 0 1800 700"));
  ASSERT_TRUE(doc->ok());
  std::mutex viewsMutex;
  std::vector<std::shared_ptr<View>> views;
  std::atomic<bool> done{false};
  std::thread invalidator([&] {
    std::mt19937 random(11);
    while (!done) {
      std::shared_ptr<View> v;
      {
        std::lock_guard lock(viewsMutex);
        if (!views.empty()) v = views[random() % views.size()];
      }
      if (!v) {
        std::this_thread::yield();
        continue;
      }
      const SLRectF r{float(random() % 1800), float(random() % 700), float(random() % 1800), float(random() % 700)};
      v->view->InvalidatePageSpaceRects(&r, 1);
    }
  });
  std::mt19937 random(5);
  Canvas canvas(300, 300);
  for (int step = 0; step < 120; ++step) {
    std::shared_ptr<View> v;
    {
      std::lock_guard lock(viewsMutex);
      if (views.size() < 6 || random() % 4 == 0) {
        views.push_back(std::make_shared<View>(Ptr<TestDocument>(doc.get())));
      } else if (random() % 3 == 0) {
        views.erase(views.begin() + long(random() % views.size()));
      }
      if (views.empty()) continue;
      v = views[random() % views.size()];
    }
    const int x = int(random() % 2600);
    const float zoom = 0.25f + float(random() % 8) * 0.25f;
    v->Set(SLRectI{x, 0, x + 300, 300}, zoom, PDRotate(90 * (random() % 4)));
    v->view->Draw(canvas.target.get(), (step & 1) != 0);
    v->view->DrawAnnots(canvas.target.get(), 4);
  }
  done = true;
  invalidator.join();
  pdview::StopDeferredRenderer();
  std::lock_guard lock(viewsMutex);
  for (auto& v : views) EXPECT_EQ(v->Started(), v->Completed());
}

}  // namespace
