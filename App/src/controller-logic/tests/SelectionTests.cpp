// The copied-text selection over the text fixtures: one highlight rectangle
// per run of a line, figures of their own for turned characters, the pages
// a selection draws on, its quadrilaterals, hit tests and caret events.
#include "RenderTestSupport.h"
#include "TextCopy.h"
#include "TextSelectionSupport.h"
#include "graphics/internal/Geometry.h"
#include "support-proxy/typed-settings/Options.h"

namespace {

using controller_logic::TextCopySelection;
using ct::Code;
using tst::At;
using tst::Ptr;
using tst::TestDocument;

// A selection between two character indexes, through the module's factory.
struct Selected {
  Selected(const Ptr<TestDocument>& d, int anchor, int caret) : doc(d) {
    BLSelection* raw = nullptr;
    EXPECT_EQ(controller_logic::CreateTextRangeSelection(doc.get(), At(doc, anchor).getHandle(),
                                                         At(doc, caret).getHandle(), &raw),
              0);
    selection = Ptr<BLSelection>::Attach(raw);
  }
  TextCopySelection* impl() const { return static_cast<TextCopySelection*>(selection.get()); }
  Ptr<TestDocument> doc;
  Ptr<BLSelection> selection;
};

struct Figures {
  int count = 0;
  int lines = 0;
};

Figures CountFigures(GGeometry* geometry) {
  Figures figures;
  const GGeometrySink sink{&figures,
                           [](void*, GFillRule) {},
                           [](void* c, const SLPointF*) { ++static_cast<Figures*>(c)->count; },
                           [](void*) {},
                           [](void*) {},
                           [](void* c, const SLPointF*) { ++static_cast<Figures*>(c)->lines; },
                           [](void*, const SLPointF*, const SLPointF*, const SLPointF*) {}};
  if (geometry) geometry->SendToSink(&sink);
  return figures;
}

int FiguresOnPage(const Selected& s, unsigned page) {
  return CountFigures(s.impl()->CreateSelectionGeometryForPage(page).get()).count;
}

void OneBody();
TEST(ControllerTextSelection, OneRectanglePerRunOfALine) { tst::Reported(OneBody); }
void OneBody() {
  struct Row {
    const char* file;
    int anchor, caret;
    int figures;
  } rows[] = {
      {"lines.pdf", 0, 5, 1},    // "Hello"
      {"lines.pdf", 8, 30, 2},   // the end of the first line, most of the second
      {"lines.pdf", 0, 49, 3},   // the three lines of the first page
      {"lines.pdf", 30, 0, 2},   // backwards: as forwards
      // The model reads three columns line by line across the page: a
      // line's pieces follow left to right and merge over the gaps.
      {"columns.pdf", 0, 86, 3},
      {"columns.pdf", 6, 36, 2},
      // A top or bottom 1.0 away starts a new rectangle; 0.9375 does not.
      {"rise.pdf", 0, 16, 3},
      // Turned characters are four-sided figures of their own.
      {"rotated.pdf", 0, 16, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " " + std::to_string(row.anchor) + "-" + std::to_string(row.caret));
    auto doc = tst::OpenFixture(row.file);
    ASSERT_TRUE(doc && doc->ok());
    Selected s(doc, row.anchor, row.caret);
    ASSERT_TRUE(s.selection);
    EXPECT_EQ(FiguresOnPage(s, 0), row.figures);
    // The quads keep every selected character, merged or not.
    unsigned long quads = 0;
    EXPECT_EQ(s.selection->GetNumQuads(&quads), 0);
    EXPECT_EQ(int(quads), std::abs(row.caret - row.anchor));
  }
  // The turned word's figures follow its characters' outlines.
  auto doc = tst::OpenFixture("rotated.pdf");
  Selected turned(doc, 11, 15);
  const auto geometry = turned.impl()->CreateSelectionGeometryForPage(0);
  const Figures f = CountFigures(geometry.get());
  EXPECT_EQ(f.count, 4);
  EXPECT_EQ(f.lines, 4 * 3);
  SLQuad quad{};
  ASSERT_EQ(ZUVI_TRY_READ(PDECharIteratorGetQuad, At(doc, 12).getHandle(), &quad), 0);
  const SLPointF middle{(quad.p1.x + quad.p4.x) / 2, (quad.p1.y + quad.p4.y) / 2};
  bool inside = false;
  EXPECT_EQ(turned.selection->HitTest(0, &middle, &inside), 0);
  EXPECT_TRUE(inside);
  // Just outside the turned box's lower-left corner, inside its bounds.
  const SLPointF outside{quad.p3.x + 0.2f, quad.p3.y - 0.6f};
  EXPECT_EQ(turned.selection->HitTest(0, &outside, &inside), 0);
  EXPECT_FALSE(inside);
}

TEST(ControllerTextSelection, AMultiPageSelectionDrawsItsPagesOnly) {
  auto doc = tst::OpenFixture("ten.pdf");
  ASSERT_TRUE(doc && doc->ok());
  // "page N text " is 12 characters with the closing space: page 2 from its
  // fourth character to page 4's fourth.
  constexpr int kPerPage = 12;
  for (bool backwards : {false, true}) {
    SCOPED_TRACE(backwards);
    const int a = kPerPage + 3, b = 3 * kPerPage + 3;
    Selected s(doc, backwards ? b : a, backwards ? a : b);
    std::vector<int> fills;
    for (unsigned page = 0; page < 5; ++page) {
      prt::Canvas canvas(200, 200);
      prt::Record record;
      auto target = prt::RecordingTarget(canvas.target, &record);
      EXPECT_EQ(s.selection->Draw(target.get(), page), 0);
      fills.push_back(record.fills);
    }
    EXPECT_EQ(fills, (std::vector<int>{0, 1, 1, 1, 0}));
    // The quads are those of the page drawn last: page 4 up to, not
    // including, its fourth character.
    unsigned long count = 0;
    s.selection->GetNumQuads(&count);
    ASSERT_EQ(count, 3u);
    std::vector<SLQuad> quads(count);
    EXPECT_EQ(s.selection->GetQuadPoints(quads.data()), 0);
    for (int k = 0; k < 3; ++k) {
      SLQuad want{};
      ZUVI_TRY_READ(PDECharIteratorGetQuad, At(doc, 3 * kPerPage + k).getHandle(), &want);
      EXPECT_EQ(std::memcmp(&quads[k], &want, sizeof want), 0) << k;
    }
    // Page 3 is drawn whole, from its first character to its end position,
    // which the model puts on the page's closing space.
    _PDPageRec* raw = nullptr;
    ASSERT_EQ(doc->GetPage(2, &raw), 0);
    const ZUVI::Page third(raw, true);
    EXPECT_EQ(tst::IndexOf(doc, ZUVI::CharIteratorFactory::CreateEndPage(third.get())), 3 * kPerPage - 1);
    prt::Canvas canvas(200, 200);
    s.selection->Draw(canvas.target.get(), 2);
    s.selection->GetNumQuads(&count);
    EXPECT_EQ(count, unsigned(kPerPage - 1));
    // The destination is the caret's character, whichever end it is.
    unsigned page = 0;
    SLRectF rect{};
    EXPECT_EQ(s.selection->GetDestination(&page, &rect), 0);
    EXPECT_EQ(page, backwards ? 1u : 3u);
    SLQuad caretQuad{};
    ZUVI_TRY_READ(PDECharIteratorGetQuad, At(doc, backwards ? a : b).getHandle(), &caretQuad);
    EXPECT_EQ(rect.x1, caretQuad.p1.x);
    EXPECT_EQ(rect.x2, caretQuad.p2.x);
  }
}

void HitsBody();
TEST(ControllerTextSelection, HitsEventsAndEmptySelections) { tst::Reported(HitsBody); }
void HitsBody() {
  auto doc = tst::OpenFixture("lines.pdf");
  ASSERT_TRUE(doc && doc->ok());
  Selected s(doc, 6, 11);  // "world"
  SLQuad w{}, a{};
  ZUVI_TRY_READ(PDECharIteratorGetQuad, At(doc, 6).getHandle(), &w);
  ZUVI_TRY_READ(PDECharIteratorGetQuad, At(doc, 12).getHandle(), &a);
  struct Row {
    unsigned page;
    SLPointF point;
    bool hit;
  } rows[] = {
      {0, {w.p1.x + 1, (w.p1.y + w.p3.y) / 2}, true},
      {0, {a.p1.x + 1, (a.p1.y + a.p3.y) / 2}, false},  // "again": not selected
      {0, {w.p1.x + 1, w.p1.y + 2}, false},             // above the line
      {2, {w.p1.x + 1, (w.p1.y + w.p3.y) / 2}, false},  // another page
      {0, {std::nanf(""), std::nanf("")}, false},
  };
  for (const Row& row : rows) {
    bool hit = !row.hit;
    EXPECT_EQ(s.selection->HitTest(row.page, &row.point, &hit), 0);
    EXPECT_EQ(hit, row.hit) << row.point.x << "," << row.point.y;
  }
  EXPECT_EQ(Code([&] { return s.selection->HitTest(0, nullptr, nullptr); }), 3);

  // Caret moves report the caret character's left edge; a move onto the end
  // of the document, past every character, reports nothing.
  std::vector<BLTextCaretPosition> carets;
  std::vector<unsigned> operations;
  auto subs = s.selection->SubscribeEvent_OnCaretPositionChanged(
      [&](const BLTextCaretPosition* p) { carets.push_back(*p); });
  auto ops = s.selection->SubscribeEvent_OnAvailableOperationsChanged([&](unsigned v) { operations.push_back(v); });
  auto caret = s.impl()->Caret();
  caret->MoveTo(At(doc, 12));
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_EQ(carets[0].page, 0u);
  EXPECT_EQ(carets[0].top.x, a.p1.x);
  EXPECT_EQ(carets[0].top.y, a.p1.y);
  EXPECT_EQ(carets[0].bottom.x, a.p3.x);
  EXPECT_EQ(carets[0].bottom.y, a.p3.y);
  caret->MoveTo(tst::DocEnd(doc));
  EXPECT_EQ(carets.size(), 1u);
  EXPECT_EQ(operations, std::vector<unsigned>{0});

  // Anchor equal to caret: nothing drawn, no hit, the range still given.
  prt::Canvas canvas(300, 200);
  prt::Record record;
  auto target = prt::RecordingTarget(canvas.target, &record);
  caret->MoveTo(At(doc, 7));
  EXPECT_EQ(s.selection->Draw(target.get(), 0), 0);
  EXPECT_EQ(record.fills, 0);
  void* data = nullptr;
  EXPECT_EQ(s.selection->GetSelectionData(&data), 0);
  ASSERT_EQ(data, &caret->Range());
  EXPECT_EQ(Code([&] { return s.selection->Draw(nullptr, 0); }), 3);

  // Without a caret: 2, and the empty pointer fails Init.
  auto bare = controller_logic::CreateTextCopySelection();
  EXPECT_EQ(Code([&] { return bare->Draw(canvas.target.get(), 0); }), 2);
  std::shared_ptr<controller_logic::SelectCaret> none;
  EXPECT_EQ(Code([&] { return bare->Init(doc.get(), &none); }), 2);
  EXPECT_EQ(Code([&] { return bare->Init(nullptr, &none); }), 3);
  unsigned page = 0;
  SLRectF rect{};
  EXPECT_EQ(Code([&] { return bare->GetDestination(&page, &rect); }), 2);
  EXPECT_EQ(bare->GetSelectionData(&data), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(bare->Done(), 1);
  EXPECT_EQ(bare->DrawHighlight(canvas.target.get(), 0), 1);
}

// The page drawn on white at 72 dots per inch, the page's y upward.
struct PageCanvas {
  explicit PageCanvas(int w, int h) : canvas(w, h) {
    const SLMatrix flip{1, 0, 0, -1, 0, float(h)};
    canvas.target->ConcatCTM(&flip);
  }
  prt::Canvas canvas;
};

TEST(ControllerTextSelection, TheHighlightTintsTheSelectedWordsOnly) {
  auto doc = tst::OpenFixture("lines.pdf");
  ASSERT_TRUE(doc && doc->ok());
  auto& colour = __TypeSettingOptions::Instance()->LookAndFeel.TextCopySelectionColor;
  const uint32_t kept = colour.Value();
  Selected s(doc, 6, 16);  // "world agai"
  colour.Value(0xFF000000u);  // a later change reaches later selections only
  Selected later(doc, 6, 16);
  colour.Value(kept);
  PageCanvas page(300, 200), black(300, 200);
  ASSERT_EQ(s.selection->Draw(page.canvas.target.get(), 0), 0);
  ASSERT_EQ(later.selection->Draw(black.canvas.target.get(), 0), 0);
  page.canvas.target->EndPaint();
  black.canvas.target->EndPaint();
  SLQuad first{}, last{};
  ZUVI_TRY_READ(PDECharIteratorGetQuad, At(doc, 6).getHandle(), &first);
  ZUVI_TRY_READ(PDECharIteratorGetQuad, At(doc, 15).getHandle(), &last);
  const float top = first.p1.y, bottom = first.p3.y;
  int inner = 0, tinted = 0, stray = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) {
      const float px = x + 0.5f, py = 200 - (y + 0.5f);
      const bool inside = px > first.p1.x + 1 && px < last.p2.x - 1 && py < top - 1 && py > bottom + 1;
      const bool near = px > first.p1.x - 1 && px < last.p2.x + 1 && py < top + 1 && py > bottom - 1;
      const uint32_t p = page.canvas.Pixel(x, y);
      if (inside) {
        ++inner;
        tinted += prt::Near(p, 0xFFC8E7FFu, 1);
        EXPECT_EQ(black.canvas.Pixel(x, y), 0xFF000000u);
      } else if (!near) {
        stray += p != 0xFFFFFFFFu;
      }
    }
  }
  EXPECT_GT(inner, 100);
  EXPECT_EQ(tinted, inner);
  EXPECT_EQ(stray, 0);
}

}  // namespace
