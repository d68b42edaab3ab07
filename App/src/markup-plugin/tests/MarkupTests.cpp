// The text-markup selection and its provider over a real document view of
// data/markup.pdf, positions by their index in the document's character
// walk (as `zuvi-dump chars` lists them):
//   page 0: 0-16 "Hello world again", 18-33 "second line here";
//   page 1: 35-36 "up", 38-41 "down" one point lower, 43-47 "a b c",
//           49-52 "left", 54-58 "right", 60-63 "turn" (rotated);
//   page 2: no text; page 3: 65-79 "page four words"; page 4: 81-95.
// The last position of each page (34, 64, 80, 96) is the page's end.
// And the plug-in entered as the host enters it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "TextMarkup.h"
#include "ViewSupport.h"
#include "bl/BLSelectionService.h"
#include "graphics/internal/Geometry.h"
#include "plugin-host/PluginApi.h"

namespace {

using tst::At;
using tst::IndexOf;
using tst::Viewed;
using markup::Ptr;

constexpr uint32_t kYellow = 0x80FFFF00u;
constexpr int kFirstOfPage3 = 65;
constexpr int kFirstOfPage1 = 35;

// One figure of a geometry: its points and whether it is an axis-aligned
// rectangle.
struct Figure {
  std::vector<SLPointF> points;
  SL::RectF Bounds() const { return SL::RectF(points.data(), unsigned(points.size())); }
  bool IsRect() const {
    if (points.size() != 4) return false;
    for (std::size_t k = 0; k < 4; ++k) {
      const SLPointF &a = points[k], &b = points[(k + 1) % 4];
      if (a.x != b.x && a.y != b.y) return false;
    }
    return true;
  }
};

std::vector<Figure> Figures(GGeometry* geometry) {
  std::vector<Figure> out;
  if (!geometry) return out;
  GGeometrySink sink{};
  sink.context = &out;
  sink.setFillRule = [](void*, GFillRule) {};
  sink.beginFigure = [](void* c, const SLPointF* p) {
    static_cast<std::vector<Figure>*>(c)->push_back(Figure{{*p}});
  };
  sink.endFigure = [](void*) {};
  sink.endFigureClose = [](void*) {};
  sink.lineTo = [](void* c, const SLPointF* p) {
    auto& f = static_cast<std::vector<Figure>*>(c)->back();
    if (!(p->x == f.points.front().x && p->y == f.points.front().y)) f.points.push_back(*p);
  };
  sink.curveTo = [](void* c, const SLPointF*, const SLPointF*, const SLPointF* p) {
    static_cast<std::vector<Figure>*>(c)->back().points.push_back(*p);
  };
  geometry->SendToSink(&sink);
  return out;
}

SL::RectF BoxOf(const SLQuad& q) {
  const SLPointF c[] = {q.p1, q.p2, q.p3, q.p4};
  return SL::RectF(c, 4);
}

// The rectangle of a run: the first character's left, bottom and top, the
// last character's right.
SL::RectF RunOf(Viewed& v, int first, int last) {
  SL::RectF r = BoxOf(v.Quad(first));
  r.x2 = BoxOf(v.Quad(last)).x2;
  return r;
}

std::shared_ptr<TextMarkupSelection> Selection(Viewed& v, int begin, int end) {
  auto s = std::make_shared<TextMarkupSelection>(Ptr<BLDocument>(v.doc.get()), kYellow);
  s->SetCharRange(ZUVI::CharRange(At(v.doc, begin), At(v.doc, end)));
  return s;
}

void ExpectRect(const SL::RectF& got, const SL::RectF& want) {
  EXPECT_FLOAT_EQ(got.x1, want.x1);
  EXPECT_FLOAT_EQ(got.y1, want.y1);
  EXPECT_FLOAT_EQ(got.x2, want.x2);
  EXPECT_FLOAT_EQ(got.y2, want.y2);
}

TEST(TextMarkupSelection, OutlinesPerPage) {
  tst::Reported([] {
    Viewed v("markup.pdf");
    ASSERT_TRUE(v.ok());
    struct Expected {
      bool rect;
      int first, last;  // characters of a run; a rotated character has first == last
    };
    struct Case {
      const char* what;
      int begin, end;
      unsigned page;
      std::vector<Expected> figures;
    };
    const Case cases[] = {
        {"one upright line", 6, 11, 0, {{true, 6, 10}}},
        {"two lines", 12, 22, 0, {{true, 12, 17}, {true, 18, 21}}},
        {"tops one point apart", 35, 42, 1, {{true, 35, 37}, {true, 38, 41}}},
        {"rotated characters end the run", 49, 65, 1,
         {{true, 49, 59}, {false, 60, 60}, {false, 61, 61}, {false, 62, 62}, {false, 63, 63}}},
        {"middle of page 0 to page 3: page 0 from begin", 12, 70, 0, {{true, 12, 17}, {true, 18, 33}}},
        {"middle of page 0 to page 3: page 3 up to end", 12, 70, 3, {{true, 65, 69}}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      auto s = Selection(v, c.begin, c.end);
      const auto figures = Figures(s->CreateSelectionGeometryForPage(c.page).get());
      ASSERT_EQ(figures.size(), c.figures.size());
      for (std::size_t k = 0; k < figures.size(); ++k) {
        const Expected& e = c.figures[k];
        EXPECT_EQ(figures[k].IsRect(), e.rect) << k;
        ExpectRect(figures[k].Bounds(), e.rect ? RunOf(v, e.first, e.last) : BoxOf(v.Quad(e.first)));
      }
    }
  });
}

TEST(TextMarkupSelection, PagesOutsideOrWithoutTextDrawAndHitNothing) {
  tst::Reported([] {
    Viewed v("markup.pdf");
    ASSERT_TRUE(v.ok());
    auto s = Selection(v, 12, 70);
    EXPECT_EQ(s->KeptPages().size(), 4u);
    // Page 2 has no text: no outline and the hit flag stays as it was.
    EXPECT_FALSE(s->CreateSelectionGeometryForPage(2));
    bool hit = true;
    s->HitTest(2, SLPointF{50, 100}, &hit);
    EXPECT_TRUE(hit);
    // Page 4 lies outside the range.
    hit = true;
    s->HitTest(4, SLPointF{25, 163}, &hit);
    EXPECT_FALSE(hit);
    // On the outline, beside it, and at a point that is not a number.
    const SLQuad q = v.Quad(13);
    hit = false;
    s->HitTest(0, SLPointF{(q.p1.x + q.p2.x) / 2, (q.p1.y + q.p3.y) / 2}, &hit);
    EXPECT_TRUE(hit);
    s->HitTest(0, SLPointF{250, 20}, &hit);
    EXPECT_FALSE(hit);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    s->HitTest(0, SLPointF{nan, nan}, &hit);
    EXPECT_FALSE(hit);
  });
}

TEST(TextMarkupSelection, QuadsFollowTheLastBuildWhileOpen) {
  tst::Reported([] {
    Viewed v("markup.pdf");
    ASSERT_TRUE(v.ok());
    auto s = Selection(v, 30, 70);
    auto so = CreateTextMarkupSelection(s);
    unsigned long count = 99;
    ASSERT_EQ(so->GetNumQuads(&count), 0);
    EXPECT_EQ(count, 0u);

    s->CreateSelectionGeometryForPage(3);
    ASSERT_EQ(so->GetNumQuads(&count), 0);
    ASSERT_EQ(count, 5u);
    std::vector<SLQuad> quads(count);
    ASSERT_EQ(so->GetQuadPoints(quads.data()), 0);
    for (int k = 0; k < 5; ++k) ExpectRect(BoxOf(quads[k]), BoxOf(v.Quad(kFirstOfPage3 + k)));

    // Complete: another page's build leaves them.
    s->TrueRangeComplete(true);
    s->CreateSelectionGeometryForPage(0);
    ASSERT_EQ(so->GetNumQuads(&count), 0);
    EXPECT_EQ(count, 5u);
    s->TrueRangeComplete(false);
    s->CreateSelectionGeometryForPage(0);
    ASSERT_EQ(so->GetNumQuads(&count), 0);
    EXPECT_EQ(count, 4u);  // 30..33 on page 0
    ASSERT_EQ(so->GetQuadPoints(quads.data()), 0);
    ExpectRect(BoxOf(quads[0]), BoxOf(v.Quad(30)));

    // The destination: the page of the begin and its outline's bounds.
    unsigned page = 9;
    SLRectF where{};
    ASSERT_EQ(so->GetDestination(&page, &where), 0);
    EXPECT_EQ(page, 0u);
    ExpectRect(SL::RectF(where), RunOf(v, 30, 33));
  });
}

TEST(TextMarkupSelection, ServiceObjectAnswers) {
  tst::Reported([] {
    Viewed v("markup.pdf");
    ASSERT_TRUE(v.ok());
    auto so = CreateTextMarkupSelection(Selection(v, 6, 11));
    unsigned type = 0;
    ASSERT_EQ(so->GetType(&type), 0);
    EXPECT_EQ(type, ct::Atom("TextMarkup"));
    EXPECT_EQ(ct::Code([&] { return so->GetType(nullptr); }), 3);
    void* data = nullptr;
    EXPECT_EQ(so->Init(v.doc.get(), nullptr), 1);
    EXPECT_EQ(so->Done(), 1);
    EXPECT_EQ(so->GetSelectionData(&data), 1);
    EXPECT_EQ(so->DrawHighlight(nullptr, 0), 1);
    EXPECT_EQ(so->GetProperties(nullptr), 1);
    bool hit = false;
    unsigned page = 0;
    SLRectF rect{};
    unsigned long count = 0;
    EXPECT_EQ(ct::Code([&] { return so->HitTest(0, nullptr, &hit); }), 3);
    EXPECT_EQ(ct::Code([&] { return so->Draw(nullptr, 0); }), 3);
    EXPECT_EQ(ct::Code([&] { return so->GetDestination(nullptr, &rect); }), 3);
    EXPECT_EQ(ct::Code([&] { return so->GetNumQuads(nullptr); }), 3);
    EXPECT_EQ(ct::Code([&] { return so->GetQuadPoints(nullptr); }), 3);

    // Both ends at one character: the page of the begin and no rectangle.
    auto same = CreateTextMarkupSelection(Selection(v, 6, 6));
    unsigned samePage = 9;
    SLRectF sameRect{1, 1, 1, 1};
    ASSERT_EQ(same->GetDestination(&samePage, &sameRect), 0);
    EXPECT_EQ(samePage, 0u);
    ExpectRect(SL::RectF(sameRect), SL::RectF());

    // Without a selection: 2, the arguments being good.
    auto empty = CreateTextMarkupSelection(nullptr);
    const SLPointF point{1, 1};
    SLQuad quad{};
    EXPECT_EQ(ct::Code([&] { return empty->HitTest(0, &point, &hit); }), 2);
    EXPECT_EQ(ct::Code([&] { return empty->GetDestination(&page, &rect); }), 2);
    EXPECT_EQ(ct::Code([&] { return empty->GetNumQuads(&count); }), 2);
    EXPECT_EQ(ct::Code([&] { return empty->GetQuadPoints(&quad); }), 2);
  });
}

// A drag through the provider in view pixels; the range as character indexes.
struct Drag {
  explicit Drag(Viewed& v) : view(v), selection(Selection(v, 0, 0)), provider(v.view.get(), selection) {}
  std::pair<int, int> Range() const {
    const ZUVI::CharRange r = selection->GetCharRange();
    return {IndexOf(view.doc, r.Begin()), IndexOf(view.doc, r.End())};
  }
  Viewed& view;
  std::shared_ptr<TextMarkupSelection> selection;
  TextMarkupSelectionProvider provider;
};

SLPointI Offset(SLPointI p, int dx, int dy) { return SLPointI{p.x + dx, p.y + dy}; }

TEST(TextMarkupSelectionProvider, DragsPickTheirCharacters) {
  tst::Reported([] {
    Viewed v("markup.pdf");
    ASSERT_TRUE(v.ok());
    // Below the last line of page 1 (device y grows downward).
    const SLPointI belowPage1 = Offset(v.InChar(49, 0.5f, 0.0f), 0, 30);
    const SLPointI afterLine = Offset(v.InChar(33, 1.0f, 0.5f), 40, 0);
    const SLPointI belowUp = Offset(v.InChar(kFirstOfPage1 + 1, 0.5f, 0.0f), 0, 12);
    const SLPointI leftMargin = Offset(v.InChar(0, 0.0f, 0.5f), -12, 0);
    // A vertical drag at the middle of character 7 across both lines of page 0.
    const SLPointI over7 = Offset(v.InChar(7, 0.5f, 1.0f), 0, -4);
    const SLPointI under = Offset(v.InChar(7, 0.5f, 0.0f), 0, 30);
    struct Case {
      const char* what;
      SLPointI down, to;
      int begin, end;
    };
    const Case cases[] = {
        {"forward 6 to 10 covers 6-10", v.InChar(6, 0.5f, 0.5f), v.InChar(10, 0.5f, 0.5f), 6, 11},
        {"backward 10 to 6 covers 6-9", v.InChar(10, 0.5f, 0.5f), v.InChar(6, 0.5f, 0.5f), 6, 10},
        {"within one character: empty", v.InChar(7, 0.3f, 0.5f), v.InChar(7, 0.7f, 0.5f), 7, 7},
        {"from the margin: the nearest character in the area", leftMargin, v.InChar(4, 0.5f, 0.5f), 0, 5},
        {"a vertical drag finds the characters it crosses", over7, under, 7, 26},
        {"page 0 to page 1: each end searches towards the other page", afterLine, belowUp, 33, 37},
        {"below page 1's last line to page 4: the first character of page 3", belowPage1, v.InChar(92, 0.5f, 0.5f),
         kFirstOfPage3, 93},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Drag d(v);
      ASSERT_TRUE(d.provider.OnLButtonDown(c.down));
      ASSERT_TRUE(d.provider.OnMouseMove(true, c.to));
      EXPECT_EQ(d.Range(), std::make_pair(c.begin, c.end));
      EXPECT_NE(d.provider.GetPageIndex(), markup::kNoPage);
    }
  });
}

TEST(TextMarkupSelectionProvider, TheQuadsFreezeOffTheLockedPage) {
  tst::Reported([] {
    Viewed v("markup.pdf");
    ASSERT_TRUE(v.ok());
    Drag d(v);
    // Released while no page is locked: nothing changes.
    d.provider.OnLButtonUp(v.InChar(3, 0.5f, 0.5f));
    EXPECT_FALSE(d.selection->IsTrueRangeComplete());
    // Off every page: ignored.
    EXPECT_FALSE(d.provider.OnLButtonDown(SLPointI{-5000, -5000}));
    EXPECT_FALSE(d.provider.OnMouseMove(true, SLPointI{-5000, -5000}));

    ASSERT_TRUE(d.provider.OnLButtonDown(v.InChar(2, 0.5f, 0.5f)));
    ASSERT_TRUE(d.provider.OnMouseMove(true, v.InChar(8, 0.5f, 0.5f)));
    EXPECT_EQ(d.provider.GetPageIndex(), 0u);
    EXPECT_FALSE(d.selection->IsTrueRangeComplete());
    ASSERT_TRUE(d.provider.OnMouseMove(true, v.InChar(38, 0.5f, 0.5f)));
    EXPECT_TRUE(d.selection->IsTrueRangeComplete());
    EXPECT_EQ(d.provider.GetPageIndex(), 0u);
    ASSERT_TRUE(d.provider.OnMouseMove(true, v.InChar(9, 0.5f, 0.5f)));
    EXPECT_FALSE(d.selection->IsTrueRangeComplete());
    d.provider.OnLButtonUp(v.InChar(9, 0.5f, 0.5f));
    EXPECT_TRUE(d.selection->IsTrueRangeComplete());
    // A new drag keeps the locked page until it is reset.
    ASSERT_TRUE(d.provider.OnLButtonDown(v.InChar(70, 0.5f, 0.5f)));
    EXPECT_EQ(d.provider.GetPageIndex(), 0u);
    d.provider.ResetPageIndex();
    EXPECT_EQ(d.provider.GetPageIndex(), markup::kNoPage);
  });
}

TEST(TextMarkupSelectionProvider, DistancesAndTies) {
  tst::Reported([] {
    Viewed v("markup.pdf");
    ASSERT_TRUE(v.ok());
    using P = SL::PointF;
    struct Segment {
      P point, a, b;
      float distance;
    };
    const Segment segments[] = {
        {P(-3, 4), P(0, 0), P(10, 0), 5},  {P(13, 4), P(0, 0), P(10, 0), 5},
        {P(5, -2), P(0, 0), P(10, 0), 2},  {P(3, 4), P(0, 0), P(0, 0), 5},
    };
    for (const Segment& s : segments)
      EXPECT_FLOAT_EQ(TextMarkupSelectionProvider::DistanceToSegment(s.point, s.a, s.b), s.distance);
    // To the outline: a point inside is still away from it.
    const SL::Quad square(P(0, 10), P(10, 10), P(0, 0), P(10, 0));
    EXPECT_FLOAT_EQ(TextMarkupSelectionProvider::DistanceToQuad(P(5, 4), square), 4);
    EXPECT_FLOAT_EQ(TextMarkupSelectionProvider::DistanceToQuad(P(5, 13), square), 3);

    Drag d(v);
    const std::vector<CharQuad> tie = {{At(v.doc, 3), square}, {At(v.doc, 1), square}};
    EXPECT_EQ(IndexOf(v.doc, d.provider.GetNearestChar(P(20, 5), tie)), 3);
    EXPECT_FALSE(d.provider.GetNearestChar(P(20, 5), {}));
    EXPECT_EQ(ct::Code([] { return int(TextMarkupSelectionProvider::HitTest(nullptr, SLPointI{0, 0})); }), 2);
    EXPECT_TRUE(TextMarkupSelectionProvider::HitTest(v.view.get(), v.InChar(1, 0.5f, 0.5f)));
    // A view without a document: "Not initialized" from both ends' search
    // and from the hit test.
    auto bare = ct::TestView::Make(Ptr<BLDocument>());
    TextMarkupSelectionProvider orphan(bare.get(), d.selection);
    const SelectPoint somewhere{0, P(10, 10)};
    try {
      orphan.CalculateCaretPosition(somewhere, somewhere);
      ADD_FAILURE() << "no exception";
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetCode(), 2);
      EXPECT_EQ(e.GetMessage(), L"Not initialized");
      EXPECT_EQ(e.GetFunction(), "CalculateCaretPosition");
    }
    EXPECT_EQ(ct::Code([&] { return int(TextMarkupSelectionProvider::HitTest(bare.get(), SLPointI{1, 1})); }), 2);
    EXPECT_FALSE(TextMarkupSelectionProvider::HitTest(v.view.get(), Offset(v.InChar(1, 0.5f, 0.5f), 0, -40)));
  });
}

// The plug-in as the host enters it: its Init registers no selection and no
// tool under the selection's name, however often it runs.
TEST(MarkupPlugin, InitRegistersNothing) {
  void* module = dlopen(ORLO_STAGE_DIR "/PlugIns/markup-plugin.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto* main = reinterpret_cast<PluginMainProc>(dlsym(module, PluginApi::kPluginMainName));
  ASSERT_NE(main, nullptr);
  InitAppData app{PluginApi::kInitAppDataSize, PluginApi::kHostVersion, PluginApi::kApiVersion, L"Host"};
  InitPluginData data{};
  ASSERT_EQ(main(&app, &data), 0);
  EXPECT_EQ(data.type, 1u);
  PluginCallbacks table{};
  table.size = PluginApi::kPluginCallbacksSize;
  HandshakeCtx ctx{PluginApi::kHandshakeCtxSize, PluginApi::kApiVersion, PluginApi::kInitPluginDataSize,
                   PluginApi::kApiVersion, 1, nullptr, nullptr, &table};
  ASSERT_EQ(data.handshake(&ctx), 0);
  EXPECT_STREQ(table.description->name, L"Highlighter Plugin");
  EXPECT_STREQ(table.description->description, L"Highlighter Plugin allows you to markup a text.");

  auto selections = SP::GetServiceAs<BLSelectionService>("BLSelectionService");
  ASSERT_TRUE(selections);
  auto registered = [&] {
    BLSelection* raw = nullptr;
    const int code = ct::Code([&] { return selections->CreateSelection(ct::Atom("TextMarkup"), &raw); });
    Ptr<BLSelection>::Attach(raw);
    return code == 0 && raw;
  };
  EXPECT_FALSE(registered());
  EXPECT_EQ(table.InitPlugin(), 0);
  EXPECT_EQ(table.InitPlugin(), 0);
  EXPECT_FALSE(registered());
  EXPECT_EQ(table.DeInitPlugin(), 0);
  EXPECT_FALSE(registered());
  EXPECT_EQ(table.CleanupPlugin(), 0);
  dlclose(module);
}

}  // namespace
