// What the four layouts share, run on each of them: drawing on paper, render accounting under eight renderer
// threads, and bad input.
#include <map>
#include <tuple>

#include "LayoutTestSupport.h"
#include "ReferenceImage.h"

namespace {

using namespace lt;
namespace fs = std::filesystem;

struct Kind {
  const char* name;
};
const Kind kKinds[] = {{"Continuous"}, {"Single"}, {"FacingContinuous"}, {"Facing"}};

TEST(LayoutKinds, DrawEachPageOnPaperAfterItWasRenderedOnNoBackdrop) {
  RendererScope renderer;
  // A red square painted with Difference: drawn on no backdrop it stays
  // red; a page rendered onto white would show cyan.
  const std::string content = "/G0 gs 1 0 0 rg 0 692 100 100 re f";
  for (const Kind& k : kKinds) {
    Shown s(PagesPdf(Letters(2), {}, content), {1000, 800}, k.name);
    ASSERT_TRUE(s.ok()) << k.name;
    ASSERT_TRUE(s.Settle()) << k.name;
    std::vector<unsigned> drawn;
    auto sub = s.layout->SubscribeEvent_OnDrawPageView([&](unsigned page, GRenderTarget*) { drawn.push_back(page); });
    dt::Canvas canvas(1000, 800);
    canvas.target->Clear(0xFF000000u);
    EXPECT_EQ(s.layout->Draw(canvas.target.get(), 0), 0);
    canvas.target->EndPaint();
    const auto snap = s.Snap();
    std::vector<unsigned> nodes;
    for (const auto& n : snap.nodes) nodes.push_back(n.page);
    EXPECT_EQ(drawn, nodes) << k.name << ": one notice per node, in page order";
    ASSERT_FALSE(snap.nodes.empty()) << k.name;
    // The first page's top-left corner on screen.
    const int x = snap.nodes[0].rect.left, y = snap.nodes[0].rect.top;
    const uint32_t frame = canvas.Pixel(x - 1, y + 300);
    EXPECT_TRUE((frame & 0xFF) == ((frame >> 8) & 0xFF) && (frame & 0xFF) > 0x30 && (frame & 0xFF) < 0xC0)
        << k.name << " frame " << std::hex << frame;
    EXPECT_TRUE(dt::Near(canvas.Pixel(x + 300, y + 300), 0xFFFFFFFFu, 1)) << k.name << " paper";
    EXPECT_TRUE(dt::Near(canvas.Pixel(x + 60, y + 60), 0xFFFF0000u, 1))
        << k.name << " content " << std::hex << canvas.Pixel(x + 60, y + 60);
    if (x > 10) {
      EXPECT_TRUE(dt::Near(canvas.Pixel(x - 8, y + 300), 0xFF000000u, 0)) << k.name << " outside";
    }
    EXPECT_EQ(Code([&] { return s.layout->Draw(nullptr, 0); }), 3);
  }
}

// A 500-page document paged forward from the top to the end: at every step
// the layout holds at least one node, no more than its kind keeps, and, for
// the continuous kinds, no more than the pages overlapping the view and
// the view below it.
// The steps count the last one, which moves nothing.
TEST(LayoutKinds, AFiveHundredPageDocumentHoldsOnlyThePagesNearTheView) {
  RendererScope renderer;
  constexpr unsigned kPages = 500;
  constexpr size_t kGuard = 4 * kPages * 2;
  struct Case {
    const Kind& kind;
    SLSizeI viewport;
    size_t mostNodes;
    bool nodesNearTheView;
    size_t leastSteps;
    std::pair<unsigned, unsigned> endRange;
    unsigned endFocus;
  };
  const Case cases[] = {
      {kKinds[0], {1000, 800}, 3, true, 601, {499, 499}, 499},
      {kKinds[1], {1000, 800}, 1, false, 999, {499, 499}, 499},
      {kKinds[2], {1000, 800}, 6, true, 301, {498, 499}, 498},
      {kKinds[3], {2000, 800}, 2, false, 499, {498, 499}, 498},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.name);
    Shown s(PagesPdf(Letters(kPages)), c.viewport, c.kind.name);
    ASSERT_TRUE(s.ok());
    ASSERT_EQ(s.Pages().size(), kPages);
    size_t steps = 0;
    for (;;) {
      ASSERT_LT(steps, kGuard) << "never reached the end";
      const auto snap = s.Snap();
      const SLPointI sc = snap.scroll;
      EXPECT_GE(snap.nodes.size(), 1u) << "at " << sc.y;
      EXPECT_LE(snap.nodes.size(), c.mostNodes) << "at " << sc.y;
      if (c.nodesNearTheView) {
        // Paging forward: the view and one view below it.
        const SLRectI prefetch{0, 0, c.viewport.width, c.viewport.height * 2};
        size_t near = 0;
        for (const auto& r : s.Pages()) near += pdview::Overlaps(r, prefetch) ? 1 : 0;
        EXPECT_LE(snap.nodes.size(), near) << "at " << sc.y;
      }
      const unsigned focus = s.Focus();
      s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollPageForward, 0);
      ++steps;
      if (s.Focus() == focus && s.Scroll().y == sc.y) break;
    }
    EXPECT_GE(steps, c.leastSteps);
    EXPECT_EQ(s.Range(), c.endRange);
    EXPECT_EQ(s.Focus(), c.endFocus);
  }
}

// Each node's rectangle on screen shows zuvi-render's drawing of its page at
// 96 x zoom dpi, drawn on no backdrop and then put on paper. The fixture has
// mixed sizes, a /Rotate 90 page and a Difference square, which a page
// rendered onto white would show cyan instead of red; the renderer
// comparison's blend-mode pages follow.
TEST(LayoutKindsPixels, EachNodeShowsTheRenderersPageOnPaper) {
  RendererScope renderer;
  constexpr double kScreenDpi = 96.0;
  const SLSizeI viewport{1000, 800};
  const std::string content =
      "/G0 gs 1 0 0 rg 0 692 100 100 re f 0 0.6 1 rg 150 120 260 90 re f 0 0 0 RG 3 w 20 20 m 280 380 l S";
  const fs::path fixture = dt::Library::The().work / "layout-pixels.pdf";
  std::ofstream(fixture, std::ios::binary)
      << PagesPdf({"0 0 612 792", "0 0 300 400", "0 0 612 792", "0 0 500 500"}, {"", "", "/Rotate 90"}, content);
  // The same pages with the first alone and the pairs reversed, so that
  // each node must show its own page wherever the facing layouts put it.
  const fs::path reversed = dt::Library::The().work / "layout-pixels-r2l.pdf";
  std::ofstream(reversed, std::ios::binary)
      << PagesPdf({"0 0 612 792", "0 0 300 400", "0 0 612 792", "0 0 500 500"}, {"", "", "/Rotate 90"}, content,
                  "<< /ExtGState << /G0 << /BM /Difference >> >> >>",
                  "/PageLayout /TwoPageRight /ViewerPreferences << /Direction /R2L >>");
  const fs::path corpus = fs::path(ORLO_CORPUS_DIR) / "py-pdf/015-arabic_habibi-rotated.pdf";
  ASSERT_TRUE(fs::exists(corpus)) << corpus;
  std::vector<fs::path> files = dt::BlendModePages(dt::Library::The().work / "blend-mode-pages");
  ASSERT_FALSE(files.empty()) << "the blend-mode pages were not written";
  files.insert(files.begin(), {fixture, reversed, corpus});
  std::map<std::tuple<std::string, unsigned, float>, dt::Image> references;
  for (const fs::path& file : files) {
    for (const Kind& k : kKinds) {
      for (float zoom : {1.0f, 1.5f}) {
        // The first pages, then the rotated third page brought into view.
        for (unsigned page : {0u, 2u}) {
          SCOPED_TRACE(file.filename().string() + " " + k.name + " zoom " + std::to_string(zoom) + " page " +
                       std::to_string(page));
          Shown s(TestDocument::Open(file), viewport, k.name);
          ASSERT_TRUE(s.ok());
          unsigned pages = 0;
          ASSERT_EQ(s.doc->GetNumPages(&pages), 0);
          if (page >= pages) continue;  // the one-page blend-mode files
          ASSERT_EQ(s.layout->ZoomTo(kBLZoomCustom, zoom, nullptr), 0);
          ASSERT_EQ(s.layout->GoToPageRect(page, nullptr, 0), 0);
          ASSERT_TRUE(s.Settle());
          dt::Canvas canvas(viewport.width, viewport.height);
          canvas.target->Clear(0xFF000000u);
          ASSERT_EQ(s.layout->Draw(canvas.target.get(), 0), 0);
          canvas.target->EndPaint();
          const dt::Image screen = dt::Read(canvas.bitmap.get());
          const auto snap = s.Snap();
          int compared = 0;
          for (const auto& node : snap.nodes) {
            const SLRectI onScreen = node.rect;
            const dt::Image shown = dt::Crop(screen, onScreen);
            if (shown.width == 0 || shown.height == 0) continue;
            auto& reference = references[{file.string(), node.page, zoom}];
            if (reference.width == 0)
              reference = dt::OnPaper(dt::Reference(file, int(node.page) + 1, kScreenDpi * zoom));
            ASSERT_GT(reference.width, 0) << "page " << node.page;
            EXPECT_LE(std::abs(reference.width - (node.rect.right - node.rect.left)), 1) << "page " << node.page;
            EXPECT_LE(std::abs(reference.height - (node.rect.bottom - node.rect.top)), 1) << "page " << node.page;
            const SLPointI at{std::max(onScreen.left, 0) - onScreen.left, std::max(onScreen.top, 0) - onScreen.top};
            int worst = 0;
            EXPECT_EQ(dt::Differences(shown, at, reference, &worst), 0) << "page " << node.page << ", worst " << worst;
            ++compared;
          }
          EXPECT_GT(compared, 0);
        }
      }
    }
  }
}

TEST(LayoutKinds, WithoutNodesTheTargetIsUntouched) {
  RendererScope renderer;
  // No page can be in a 0 x 0 view; the single layout's one node is its
  // shown page's, so it is checked after its focus moved away from it.
  for (const Kind& k : kKinds) {
    Shown s(PagesPdf(Letters(2)), {0, 0}, k.name);
    ASSERT_TRUE(s.ok()) << k.name;
    if (std::string(k.name) == "Single") s.layout->SetFocusPage(1);
    dt::Canvas canvas(50, 50);
    canvas.target->TranslateCTM(3, 4);
    SLMatrix before{}, after{};
    canvas.target->GetCTM(&before);
    std::vector<unsigned> drawn;
    auto sub = s.layout->SubscribeEvent_OnDrawPageView([&](unsigned page, GRenderTarget*) { drawn.push_back(page); });
    EXPECT_EQ(s.layout->Draw(canvas.target.get(), 0), 0);
    canvas.target->GetCTM(&after);
    EXPECT_EQ(SL::Matrix(before), SL::Matrix(after)) << k.name;
    EXPECT_TRUE(drawn.empty()) << k.name;
    canvas.target->EndPaint();
    EXPECT_EQ(canvas.Pixel(10, 10), 0xFFFFFFFFu) << k.name;
  }
}

TEST(LayoutKindsThreads, EightRenderersNodesDroppedMidRenderCountBackToZero) {
  RendererScope renderer(8);
  for (const Kind& k : kKinds) {
    Shown s(PagesPdf(Letters(40), {}, "0 0 1 rg 20 20 500 700 re f"), {1000, 800}, k.name);
    ASSERT_TRUE(s.ok()) << k.name;
    for (int round = 0; round < 30; ++round) {
      s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollThumbPosition, (round * 2731) % 40000);
      s.layout->GoToPageRect(unsigned(round * 7) % 40, nullptr, 0);
      if (round % 5 == 0) s.layout->ZoomTo(kBLZoomCustom, 0.5f + float(round % 4) * 0.5f, nullptr);
      if (round % 7 == 0) {
        s.layout->UpdatePages();
        s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollLineForward, 0);
      }
    }
    ASSERT_TRUE(s.Settle()) << k.name;
    EXPECT_FALSE(s.Snap().rendering) << k.name;
    std::lock_guard lock(s.mutex);
    EXPECT_GT(s.animStarts, 0) << k.name;
    EXPECT_EQ(s.animStarts, s.animEnds) << k.name;
    EXPECT_EQ(s.animOutOfOrder, 0) << k.name;
  }
}

// A document of no pages shows nothing and answers empty results; one of
// 100,000 pages (the fixture's page repeated) is walked end to end at zooms
// 1 and 8, holding few nodes, and stays sound at 64, where it passes the
// 32-bit range.
TEST(LayoutKinds, DocumentsOfNoPagesAndOfAHundredThousandPages) {
  RendererScope renderer;
  constexpr unsigned kLongDocument = 100000;
  constexpr size_t kFewNodes = 8;
  const SLSizeI viewport{1000, 800};
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    {
      auto doc = TestDocument::FromText(PagesPdf(Letters(1)));
      ASSERT_TRUE(doc && doc->ok());
      doc->RepeatPagesTo(0);
      Shown s(doc, viewport, k.name);
      ASSERT_TRUE(s.ok());
      s.layout->UpdatePages();
      for (BLZoomType t : {kBLZoomFitPage, kBLZoomFitWidth, kBLZoomCustom}) s.layout->ZoomTo(t, 2.0f, nullptr);
      for (auto e : {kBLScrollToEnd, kBLScrollPageBack, kBLScrollLineForward, kBLScrollToStart})
        s.layout->ProcessScrollEvent(kBLScrollBarVertical, e, 0);
      const SLPointI p{500, 400};
      EXPECT_EQ(s.layout->PointerWheel(&p, 3.0f), 0);
      s.layout->GoToNextPage();
      s.layout->GoToPrevPage();
      EXPECT_EQ(Code([&] { return s.layout->GoToPageRect(0, nullptr, 0); }), 3);
      unsigned at = 0;
      EXPECT_EQ(s.layout->GetPageAtPoint(&p, &at), 0);
      EXPECT_EQ(at, kNoPage);
      EXPECT_TRUE(s.Snap().nodes.empty());
      dt::Canvas canvas(50, 50);
      EXPECT_EQ(s.layout->Draw(canvas.target.get(), 0), 0);
      canvas.target->EndPaint();
      EXPECT_EQ(canvas.Pixel(10, 10), 0xFFFFFFFFu);
    }
    {
      auto doc = TestDocument::FromText(PagesPdf(Letters(1)));
      ASSERT_TRUE(doc && doc->ok());
      doc->RepeatPagesTo(kLongDocument);
      Shown s(doc, viewport, k.name);
      ASSERT_TRUE(s.ok());
      EXPECT_EQ(s.Pages().size(), kLongDocument);
      for (float zoom : {1.0f, 8.0f}) {
        SCOPED_TRACE(zoom);
        ASSERT_EQ(s.layout->ZoomTo(kBLZoomCustom, zoom, nullptr), 0);
        ASSERT_EQ(s.layout->GoToPageRect(kLongDocument - 1, nullptr, 0), 0);
        EXPECT_EQ(s.Focus(), kLongDocument - 1);
        EXPECT_LE(s.Snap().nodes.size(), kFewNodes);
        s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollToStart, 0);
        s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollToEnd, 0);
        const auto end = s.Snap();
        EXPECT_LE(end.nodes.size(), kFewNodes);
        ASSERT_FALSE(end.nodes.empty());
        EXPECT_EQ(end.nodes.back().page, kLongDocument - 1);
        s.layout->GoToNextPage();
        EXPECT_EQ(s.Range().second, kLongDocument - 1);
        ASSERT_EQ(s.layout->GoToPageRect(0, nullptr, 0), 0);
        EXPECT_EQ(s.Snap().nodes.front().page, 0u);
      }
      // At zoom 64 the continuous layouts' positions pass the 32-bit range
      // and are clamped to it: the pages past it share the last position,
      // and nothing wraps round.
      ASSERT_EQ(s.layout->ZoomTo(kBLZoomCustom, 64.0f, nullptr), 0);
      for (unsigned page : {kLongDocument - 1, kLongDocument / 2, 0u}) {
        ASSERT_EQ(s.layout->GoToPageRect(page, nullptr, 0), 0);
        s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollToEnd, 0);
        const auto snap = s.Snap();
        EXPECT_GE(snap.scroll.y, 0);
        EXPECT_LE(snap.nodes.size(), kFewNodes);
        const auto range = s.Range();
        EXPECT_LE(range.first, range.second);
        EXPECT_LT(range.second, kLongDocument);
      }
      EXPECT_TRUE(s.Settle());
    }
  }
}

TEST(LayoutKinds, BadInputNeverCrashes) {
  RendererScope renderer;
  for (const Kind& k : kKinds) {
    if (std::string(k.name) == "Continuous") continue;  // its own test goes further
    SCOPED_TRACE(k.name);
    {
      Shown s(PagesPdf(Letters(3)), {1000, 800}, k.name);
      ASSERT_TRUE(s.ok());
      EXPECT_EQ(Code([&] { return s.layout->Initialize(s.doc.get(), nullptr); }), 3);
      EXPECT_EQ(Code([&] { return s.layout->ResizeView(nullptr); }), 3);
      EXPECT_EQ(Code([&] { return s.layout->GetFocusPage(nullptr); }), 3);
      EXPECT_EQ(Code([&] { return s.layout->GetVisibleRange(nullptr); }), 3);
      EXPECT_EQ(Code([&] { return s.layout->IsUsingVisibleRangeNavigation(nullptr); }), 3);
      EXPECT_EQ(Code([&] { return s.layout->PointerMoved(nullptr); }), 3);
      const SLPointI p{10, 10};
      EXPECT_EQ(Code([&] { return s.layout->GetPageAtPoint(&p, nullptr); }), 3);
      SLPointF pf{5, 5};
      EXPECT_EQ(Code([&] { return s.layout->MapPointToPage(0, nullptr, &pf); }), 3);
      // Pages that do not exist: 3 from navigation, empty results from the
      // mappings, and no change.
      s.Take();
      EXPECT_EQ(Code([&] { return s.layout->GoToPageRect(3, nullptr, 0); }), 3);
      EXPECT_EQ(Code([&] { return s.layout->SetFocusPage(kNoPage); }), 3);
      EXPECT_TRUE(s.Take().empty());
      EXPECT_EQ(s.layout->MapPointToPage(kNoPage, &p, &pf), 0);
      EXPECT_EQ(pf.x, 0.0f);
      SLRectF rf{1, 2, 3, 4};
      SLRectI ri{1, 2, 3, 4};
      EXPECT_EQ(s.layout->MapRectToDevice(7, &rf, &ri), 0);
      EXPECT_TRUE(SameRect(ri, SLRectI{0, 0, 0, 0}));
      for (PDRotate r : {45, -90, 720, 0}) EXPECT_EQ(s.layout->SetPagesRotation(r), 0);
      for (SLSizeI v : {SLSizeI{0, 0}, SLSizeI{1, 1}, SLSizeI{14, 14}, SLSizeI{22, 16}, SLSizeI{-5, -5}}) {
        EXPECT_EQ(s.layout->ResizeView(&v), 0);
        for (BLZoomType t : {kBLZoomFitPage, kBLZoomFitWidth, kBLZoomFitHeight, kBLZoomCustom})
          s.layout->ZoomTo(t, 1.0f, nullptr);
        for (float d : {1e9f, -1e9f, NAN}) EXPECT_EQ(s.layout->PointerWheel(&p, d), 0);
      }
      for (float bad : {NAN, INFINITY, -INFINITY, -1.0f}) {
        s.zooms.clear();
        s.layout->ZoomTo(kBLZoomCustom, bad, nullptr);
        ASSERT_FALSE(s.zooms.empty());
        EXPECT_TRUE(std::isfinite(s.zooms.back()) && s.zooms.back() >= 0.01f && s.zooms.back() <= 64.0f) << bad;
      }
    }
    {
      // Odd boxes: empty, 1e9 points, /UserUnit 75000 at zoom 64.
      Shown s(PagesPdf({"0 0 0 0", "0 0 1000000000 1000000000", "0 0 612 792"}, {"", "", "/UserUnit 75000"}),
              {1000, 800}, k.name);
      ASSERT_TRUE(s.ok());
      for (float z : {64.0f, 0.01f, 1.0f}) {
        for (unsigned page = 0; page < 3; ++page) {
          EXPECT_EQ(s.layout->GoToPageRect(page, nullptr, 0), 0);
          EXPECT_EQ(s.layout->ZoomTo(kBLZoomCustom, z, nullptr), 0);
          for (auto e : {kBLScrollToEnd, kBLScrollPageBack, kBLScrollLineForward, kBLScrollToStart})
            s.layout->ProcessScrollEvent(kBLScrollBarVertical, e, 0);
          s.layout->ZoomTo(kBLZoomFitPage, 0, nullptr);
          s.layout->GoToNextPage();
          s.layout->GoToPrevPage();
        }
      }
      EXPECT_TRUE(s.Settle());
    }
  }
}

}  // namespace
