// The book's painting on a software bitmap: resting pages, stacks and
// shades, and the turning leaf's faces, shadows and highlight.
#include <gtest/gtest.h>

#include <cmath>

#include "FlipSupport.h"
#include "FlipperDraw.h"

namespace {

using namespace ft;

constexpr float kW = 400.0f, kHalf = 100.0f;
constexpr int kTolerance = 2;

// The pixel at a book-frame point of a book drawn at zoom 1 from (0, 0).
uint32_t At(const dt::Canvas& canvas, float x, float y, SL::PointF margin = {0, 0}) {
  return canvas.Pixel(int(std::floor(x + kW + margin.x)), int(std::floor(y + kHalf + margin.y)));
}

// A colour darkened by black of the given alpha.
uint32_t Darkened(uint32_t argb, int alpha) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int c = int((argb >> shift) & 0xFF);
    out |= uint32_t(std::lround(c * (255 - alpha) / 255.0)) << shift;
  }
  return out;
}

std::string Hex(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "%08X", v);
  return s;
}

TEST(FlapHighlight, ColoursByDistance) {
  struct Case {
    float r;
    uint32_t c0, c1;
  };
  for (const Case& c : {Case{50, 0x7FFFFFFF, 0x0FFFFFFF}, Case{1000, 0x7FFFFFFF, 0x0FFFFFFF},
                        Case{0, 0x3F000000, 0x00000000}, Case{25, 0x5F7F7F7F, 0x077F7F7F}}) {
    uint32_t c0 = 0, c1 = 0;
    flip::FlapHighlightColours(c.r, &c0, &c1);
    EXPECT_EQ(Hex(c0), Hex(c.c0)) << c.r;
    EXPECT_EQ(Hex(c1), Hex(c.c1)) << c.r;
  }
}

TEST(FlipperDraw, RestingSpreadWithShadesAndOutline) {
  lt::RendererScope renderer;
  Book book(TestDocument::Open(Fixture("book8.pdf")));
  ASSERT_TRUE(book.ok());
  book.flipper->JumpToPage(1);
  dt::Canvas canvas(800, 200);
  DrawSettled(book, canvas);
  // Away from the spine shade each slot shows its page as rendered.
  EXPECT_TRUE(dt::Near(At(canvas, -200, -50), PageColour(1), kTolerance)) << Hex(At(canvas, -200, -50));
  EXPECT_TRUE(dt::Near(At(canvas, 200, -50), PageColour(2), kTolerance)) << Hex(At(canvas, 200, -50));
  // The spine shade: 0x2F at the spine (1.5 units out, beside the outline,
  // 0x2F * 48.5 / 50), about half of it 25 units out, both sides.
  const int nearSpine = int(std::lround(0x2F * 48.5 / 50));
  EXPECT_TRUE(dt::Near(At(canvas, -1.5f, -50), Darkened(PageColour(1), nearSpine), 3)) << Hex(At(canvas, -1.5f, -50));
  EXPECT_TRUE(dt::Near(At(canvas, 1.5f, -50), Darkened(PageColour(2), nearSpine), 3)) << Hex(At(canvas, 1.5f, -50));
  EXPECT_TRUE(dt::Near(At(canvas, 25, -50), Darkened(PageColour(2), 0x2F / 2), 3)) << Hex(At(canvas, 25, -50));
  EXPECT_TRUE(dt::Near(At(canvas, 60, -50), PageColour(2), kTolerance));
  // The hairline outline at the outer edges.
  EXPECT_NE(At(canvas, kW - 0.5f, 0), PageColour(2));
  // Each drawn page was reported, left before right.
  std::lock_guard lock(book.listener.mutex);
  ASSERT_GE(book.listener.drawn.size(), 2u);
  EXPECT_EQ(book.listener.drawn[0], 1u);
  EXPECT_EQ(book.listener.drawn[1], 2u);
}

TEST(FlipperDraw, CoverAloneOnTheRight) {
  lt::RendererScope renderer;
  Book book(TestDocument::Open(Fixture("book8.pdf")));
  ASSERT_TRUE(book.ok());
  book.flipper->UpdateLayout();
  dt::Canvas canvas(800, 200);
  DrawSettled(book, canvas);
  for (const float x : {-399.5f, -200.0f, -0.5f}) EXPECT_EQ(Hex(At(canvas, x, 0)), "FFFFFFFF") << x;
  EXPECT_TRUE(dt::Near(At(canvas, 200, -50), PageColour(0), kTolerance));
}

TEST(FlipperDraw, StackEdgesHaveTheirWidthAndSlant) {
  lt::RendererScope renderer;
  auto doc = TestDocument::Open(Fixture("book8.pdf"));
  ASSERT_TRUE(doc && doc->ok());
  doc->RepeatPagesTo(2000);
  Book book(doc);
  ASSERT_TRUE(book.ok());
  book.flipper->JumpToPage(1001);  // 500 pairs on each side: 500/13 units
  const float s = 500.0f / 13, slant = s * 0.3249197f;
  ASSERT_FLOAT_EQ(book.flipper->m_LeftStackWidth, s);
  const SL::PointF margin{50, 20};
  dt::Canvas canvas(900, 240);
  DrawSettled(book, canvas, margin);
  for (const float side : {-1.0f, 1.0f}) {
    const float outer = side * kW;
    EXPECT_EQ(Hex(At(canvas, outer + side * (s - 1), 0, margin)), "FFEFEFEF") << side;
    EXPECT_EQ(Hex(At(canvas, outer + side * (s + 1), 0, margin)), "FFFFFFFF") << side;
    // The slant: at the stack's outer face the edge starts s*tan(18) in.
    EXPECT_EQ(Hex(At(canvas, outer + side * (s - 1), -kHalf + slant - 2, margin)), "FFFFFFFF") << side;
    EXPECT_EQ(Hex(At(canvas, outer + side * (s - 1), -kHalf + slant + 2, margin)), "FFEFEFEF") << side;
    EXPECT_EQ(Hex(At(canvas, outer + side * (s - 1), kHalf - slant + 2, margin)), "FFFFFFFF") << side;
  }
}

// Whether a book point lies on the folded flap of a turn from the right:
// on the target's side of the fold, with its mirror image on the leaf.
bool OnFlap(const Flipper& f, SL::PointF q, float leafLeft, float leafRight) {
  const SL::PointF d(f.m_PickPoint.x - f.m_PullTarget.x, f.m_PickPoint.y - f.m_PullTarget.y);
  const SL::PointF m((f.m_PickPoint.x + f.m_PullTarget.x) / 2, (f.m_PickPoint.y + f.m_PullTarget.y) / 2);
  const float len2 = d.x * d.x + d.y * d.y;
  const float side = (q.x - m.x) * d.x + (q.y - m.y) * d.y;
  if (side >= 0) return false;
  const SL::PointF mirrored(q.x - 2 * side * d.x / len2, q.y - 2 * side * d.y / len2);
  return mirrored.x >= leafLeft && mirrored.x <= leafRight && std::fabs(mirrored.y) <= kHalf;
}

TEST(FlipperDraw, TurningLeafShowsFrontBackAndBeneath) {
  lt::RendererScope renderer;
  struct Case {
    const char* file;
    SL::PointF pick, target;
    int front, back, beneath;
  };
  // Left to right: the right leaf (page 2, back page 3) over page 4.
  // Right to left: the leaf in the left slot (page 2, back page 3) over 4.
  for (const Case& c : {Case{"book8.pdf", {kW, kHalf}, {100, 20}, 2, 3, 4},
                        Case{"book8-r2l.pdf", {-kW, kHalf}, {-100, 20}, 2, 3, 4}}) {
    Book book(TestDocument::Open(Fixture(c.file)));
    ASSERT_TRUE(book.ok());
    Flipper& f = *book.flipper;
    f.JumpToPage(1);
    f.PickPage(c.pick, 1);
    f.PullTo(c.target);
    ASSERT_EQ(f.m_PullTarget, c.target);
    dt::Canvas canvas(800, 200);
    DrawSettled(book, canvas);
    const float sx = c.pick.x > 0 ? 1.0f : -1.0f;
    // The flat part, away from the spine shade and the curl's shadow.
    const SL::PointF flat(sx * 70, -60);
    EXPECT_TRUE(dt::Near(At(canvas, flat.x, flat.y), PageColour(c.front), kTolerance))
        << c.file << " flat " << Hex(At(canvas, flat.x, flat.y));
    // The flap, near its corner and far from the highlight along the fold.
    const SL::PointF toFold((f.m_PickPoint.x - c.target.x), (f.m_PickPoint.y - c.target.y));
    const float n = std::hypot(toFold.x, toFold.y);
    const SL::PointF flap(c.target.x + 15 * toFold.x / n, c.target.y + 15 * toFold.y / n - 5);
    ASSERT_TRUE(OnFlap(f, flap, sx > 0 ? 0 : -kW, sx > 0 ? kW : 0));
    EXPECT_TRUE(dt::Near(At(canvas, flap.x, flap.y), PageColour(c.back), kTolerance))
        << c.file << " flap " << Hex(At(canvas, flap.x, flap.y));
    // Past the curl: the page beneath, beyond its shade.
    const SL::PointF under(sx * (kW - 5), kHalf - 5);
    EXPECT_TRUE(dt::Near(At(canvas, under.x, under.y), PageColour(c.beneath), kTolerance))
        << c.file << " beneath " << Hex(At(canvas, under.x, under.y));
  }
}

TEST(FlipperDraw, LastLeafLeavesTheUncoveredPartUnpainted) {
  lt::RendererScope renderer;
  auto doc = TestDocument::Open(Fixture("book8.pdf"));
  ASSERT_TRUE(doc && doc->ok());
  doc->RepeatPagesTo(4);
  Book book(doc);
  ASSERT_TRUE(book.ok());
  Flipper& f = *book.flipper;
  f.JumpToPage(1);
  f.PickPage({kW, kHalf}, 1);
  ASSERT_EQ(f.m_TurnDirection, 1);
  f.PullTo({100, 20});
  dt::Canvas canvas(800, 200);
  DrawSettled(book, canvas);
  EXPECT_EQ(Hex(At(canvas, kW - 5, kHalf - 5)), "FFFFFFFF");
  EXPECT_TRUE(dt::Near(At(canvas, 70, -60), PageColour(2), kTolerance));
}

TEST(FlipperDraw, CurlShadowStopsAtTheSpineWithNothingOpposite) {
  lt::RendererScope renderer;
  Book book(TestDocument::Open(Fixture("book8.pdf")));
  ASSERT_TRUE(book.ok());
  Flipper& f = *book.flipper;
  f.UpdateLayout();
  f.PickPage({kW, kHalf}, 1);
  f.PullTo({60, 0});
  dt::Canvas canvas(800, 200);
  DrawSettled(book, canvas);
  int checked = 0;
  for (float y = -kHalf + 2; y < kHalf - 2; y += 4) {
    for (const float x : {-2.0f, -20.0f}) {
      if (OnFlap(f, {x, y}, 0, kW) || OnFlap(f, {x + 1, y + 1}, 0, kW) || OnFlap(f, {x - 1, y - 1}, 0, kW)) continue;
      EXPECT_EQ(Hex(At(canvas, x, y)), "FFFFFFFF") << x << "," << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 10);
  // On the right of the spine the shadow darkens the flat page.
  EXPECT_NE(Hex(At(canvas, 2, kHalf - 2)), Hex(PageColour(0)));
}

}  // namespace

namespace {

// Damaged and extreme books are drawn without a crash, every pull stays
// finite, and no view is left rendering.
TEST(FlipperDraw, OddBooksAndPagesThatGoAway) {
  lt::RendererScope renderer;
  struct Case {
    std::vector<std::string> boxes;
    PDRotate rotation;
  };
  const std::vector<Case> cases = {
      {{"0 0 1 1000", "0 0 1000 1", "0 0 1 1000"}, 0},
      {Small(5), 90},
      {{"0 0 300 150", "0 0 150 300", "0 0 300 150"}, 270},
  };
  for (const Case& c : cases) {
    Book book(ColouredPages(c.boxes));
    ASSERT_TRUE(book.ok());
    Flipper& f = *book.flipper;
    f.SetRotate(c.rotation);
    f.SetZoom(0.3f);
    f.JumpToPage(1);
    const FlipSize e = f.GetExtent();
    f.PickPage({e.width, e.height}, 1);
    dt::Canvas canvas(400, 400);
    for (const SL::PointF t : {SL::PointF(0, 0), SL::PointF(e.width, e.height), SL::PointF(-1e30f, 1e30f),
                               SL::PointF(-e.width, e.height)}) {
      f.PullTo(t);
      EXPECT_TRUE(std::isfinite(f.m_PullTarget.x) && std::isfinite(f.m_FlapTopCorner.x)) << c.rotation;
      f.Draw(canvas.target, 0);
    }
    f.ReleasePage(false);
    EXPECT_EQ(f.m_TurnDirection, 0);
  }
  // Pages deleted during a turn: the faces and the spread name pages no
  // longer there; they are not drawn, and the release ends the turn.
  auto doc = TestDocument::Open(Fixture("book8.pdf"));
  ASSERT_TRUE(doc && doc->ok());
  Book book(doc);
  ASSERT_TRUE(book.ok());
  Flipper& f = *book.flipper;
  f.JumpToPage(1);
  f.PickPage({kW, kHalf}, 1);
  f.PullTo({100, 20});
  dt::Canvas canvas(800, 200);
  DrawSettled(book, canvas);
  doc->RepeatPagesTo(2);
  canvas.target->Clear(0xFFFFFFFFu);
  f.Draw(canvas.target, 0);
  EXPECT_EQ(Hex(At(canvas, 200, -50)), "FFFFFFFF");
  EXPECT_TRUE(dt::Near(At(canvas, -200, -50), PageColour(1), kTolerance)) << "page 1 is still there";
  f.ReleasePage(false);
  f.Draw(canvas.target, 0);
  EXPECT_FALSE(f.HitTestRightPullArea({kW - 1, 0}));
  book.flipper.reset();
  EXPECT_EQ(book.listener.outstanding.load(), 0);
}

}  // namespace

namespace {

// A page-view factory that makes none.
class FailingViews : public SOImpl::CppBLPageViewServiceBase<FailingViews> {
 public:
  int32_t CreatePageView(_PDPageRec*, BLPageView**) { return 1; }
};

TEST(FlipperDraw, PagesWithoutViewsKeepTheirPaper) {
  lt::RendererScope renderer;
  auto doc = TestDocument::Open(Fixture("book8.pdf"));
  ASSERT_TRUE(doc && doc->ok());
  auto made = FailingViews::CreateInstance();
  const auto views = Ptr<BLPageViewService>::Attach(static_cast<BLPageViewService*>(made.Detach()));
  CountingListener listener;
  Flipper f(Ptr<BLDocument>(doc.get()), views, &listener);
  try {
    f.JumpToPage(1);
  } catch (const ServiceObjectException&) {
    // A failing factory may raise through its client wrapper; the model
    // lets it pass and holds no view.
  }
  {
    std::lock_guard lock(f.m_PageNodesLock);
    EXPECT_TRUE(f.m_PageNodes.empty());
  }
  dt::Canvas canvas(800, 200);
  f.Draw(canvas.target, 0);
  EXPECT_EQ(Hex(At(canvas, -200, -50)), "FFFFFFFF") << "paper";
  EXPECT_NE(Hex(At(canvas, -kW + 0.5f, 0)), "FFFFFFFF") << "the outline";
  EXPECT_TRUE(listener.drawn.empty()) << "no page drawn, none reported";
}

}  // namespace
