// The page renderer over real documents the tests write: what reaches the
// pixels, what the traversal asks of the target, the service's argument
// checks, and the pure conversions of the draw context.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "OrloTest.h"
#include "RenderTestSupport.h"
#include "graphics/internal/RenderTarget.h"
#include "service-common/ServiceProviderClient.h"

using prt::Canvas;
using prt::kAll;
using prt::kFlip;
using prt::Near;
using prt::Record;
using prt::TestDoc;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kBlack = 0xFF000000u;

struct Counter {
  int updates = 0;
  int asked = 0;
  int cancelAfter = -1;  // answers true once this many updates were seen
  static bool Cancelled(void* d) {
    auto* c = static_cast<Counter*>(d);
    ++c->asked;
    return c->cancelAfter >= 0 && c->updates >= c->cancelAfter;
  }
  static void Updated(void* d) { ++static_cast<Counter*>(d)->updates; }
  PageRenderMonitor Monitor() { return {&Cancelled, &Updated, this}; }
};

TEST(PageRenderPixels, FillsStrokesClipsAndRules) {
  // A red square, an even-odd ring with its hole left open, a blue stroke
  // 10 wide, and a square clipped by two nested clips to their overlap.
  const std::string content =
      "1 0 0 rg 10 10 50 50 re f\n"
      "0 0 1 rg 100 10 80 80 re 120 30 40 40 re f*\n"
      "0 0 1 RG 10 w 10 150 m 90 150 l S\n"
      "q 100 100 60 60 re W n 130 130 60 60 re W n 0 g 100 100 90 90 re f Q\n";
  TestDoc doc(prt::OnePagePdf(content));
  ASSERT_TRUE(doc.ok());
  Canvas canvas(200, 200);
  canvas.target->SetCTM(&kFlip);
  ASSERT_EQ(prt::DrawPage(doc, canvas.target.get(), kAll), 0);
  struct Probe {
    int x, y;  // page space
    uint32_t argb;
    const char* what;
  } probes[] = {
      {30, 30, kRed, "inside the red square"},
      {70, 30, kWhite, "beside the red square"},
      {105, 15, kBlue, "in the even-odd ring"},
      {140, 50, kWhite, "in the ring's hole"},
      {50, 153, kBlue, "on the stroke, within half its width"},
      {50, 158, kWhite, "just past the stroke's half width"},
      {145, 145, kBlack, "in both clips"},
      {110, 110, kWhite, "in the outer clip only"},
      {170, 170, kWhite, "in the inner clip only"},
  };
  for (const Probe& p : probes)
    EXPECT_TRUE(Near(canvas.Pixel(p.x, 199 - p.y), p.argb))
        << p.what << ": " << std::hex << canvas.Pixel(p.x, 199 - p.y);
}

TEST(PageRenderPixels, TextGoingBackAndForthBetweenColoursKeepsEachColour) {
  // One text object whose strokes of an "l" take six colours in turn, then
  // come back to them in another order: more colours than the context keeps
  // brushes for, and colours that return after others.
  const uint32_t argbs[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF000000u, 0xFFFFFF00u, 0xFF00FFFFu};
  const char* ops[] = {"1 0 0 rg", "0 1 0 rg", "0 0 1 rg", "0 g", "1 1 0 rg", "0 1 1 rg"};
  const int order[] = {0, 1, 2, 0, 1, 3, 4, 5, 0, 3, 2, 5, 1, 4, 0, 0};
  std::string content = "BT /F1 100 Tf\n";
  for (int k = 0; k < 16; ++k) {
    content += std::string(ops[order[k]]) + " 1 0 0 1 " + std::to_string(k % 8 * 24) + " " +
               std::to_string(k < 8 ? 10 : 110) + " Tm (l) Tj\n";
  }
  content += "ET";
  TestDoc doc(prt::OnePagePdf(content, "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"));
  ASSERT_TRUE(doc.ok());
  Canvas canvas(200, 200);
  canvas.target->SetCTM(&kFlip);
  ASSERT_EQ(prt::DrawPage(doc, canvas.target.get(), kAll), 0);
  for (int k = 0; k < 16; ++k) {
    const int x = k % 8 * 24 + 11, y = (k < 8 ? 10 : 110) + 40;
    EXPECT_EQ(canvas.Pixel(x, 199 - y), argbs[order[k]]) << "stroke " << k << ": " << std::hex << canvas.Pixel(x, 199 - y);
  }
}

TEST(PageRenderPixels, CapsJoinsAndDashes) {
  // Butt, round and square caps on thick vertical lines; a dashed line with
  // gaps; a line of width 0 still reaches the target.
  const std::string content =
      "0 g 20 w 0 J 30 100 m 30 150 l S 1 J 90 100 m 90 150 l S 2 J 150 100 m 150 150 l S\n"
      "0 J 4 w [10 10] 0 d 10 50 m 190 50 l S\n";
  TestDoc doc(prt::OnePagePdf(content));
  ASSERT_TRUE(doc.ok());
  Canvas canvas(200, 200);
  canvas.target->SetCTM(&kFlip);
  ASSERT_EQ(prt::DrawPage(doc, canvas.target.get(), kAll), 0);
  auto at = [&](int x, int y) { return canvas.Pixel(x, 199 - y); };
  EXPECT_TRUE(Near(at(30, 95), kWhite)) << "butt cap ends at the point";
  EXPECT_TRUE(Near(at(90, 95), kBlack)) << "round cap goes past the point";
  EXPECT_TRUE(Near(at(150, 93), kBlack)) << "square cap goes half the width past";
  EXPECT_TRUE(Near(at(15, 50), kBlack)) << "first dash";
  EXPECT_TRUE(Near(at(25, 50), kWhite)) << "first gap";
  EXPECT_TRUE(Near(at(35, 50), kBlack)) << "second dash";
}

// A form setting components with no colour space of its own sets them in
// the spaces of its Do, a page's or an outer form's: once under DeviceGray,
// once under a palette of red and green, once inside another form placed
// under the palette. Both forms take the page's resources.
TEST(PageRenderPixels, FormComponentsInTheSpacesOfTheirDo) {
  auto stream = [](const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  const std::string form = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]",
                                  "0 0 100 100 re 1 sc f 0 SC 10 w 0 50 m 100 50 l S");
  const std::string outer = stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200]", "/Fm Do");
  const std::string content =
      "0.5 g 0 0 200 200 re f 0 g /Fm Do q 1 0 0 1 100 0 cm /CS1 cs /CS1 CS /Fm Do Q "
      "q 1 0 0 1 0 100 cm /CS1 cs /Outer Do Q";
  const std::string resources =
      "<< /ColorSpace << /CS1 [/Indexed /DeviceRGB 1 <FF000000FF00>] >> /XObject << /Fm 5 0 R /Outer 6 0 R >> >>";
  TestDoc doc(prt::OnePagePdf(content, resources, {form, outer}));
  ASSERT_TRUE(doc.ok());
  Canvas canvas(200, 200);
  canvas.target->SetCTM(&kFlip);
  ASSERT_EQ(prt::DrawPage(doc, canvas.target.get(), kAll), 0);
  constexpr uint32_t kGreen = 0xFF00FF00u;
  struct Probe {
    int x, y;  // page space
    uint32_t argb;
    const char* what;
  } probes[] = {
      {50, 20, kWhite, "fill 1 in DeviceGray"},
      {50, 50, kBlack, "stroke 0 in DeviceGray"},
      {150, 20, kGreen, "fill 1 in the palette"},
      {150, 50, kRed, "stroke 0 in the palette"},
      {50, 120, kGreen, "fill 1 in the palette, through the outer form"},
      {50, 150, kBlack, "stroke 0 in DeviceGray, through the outer form"},
  };
  for (const Probe& p : probes)
    EXPECT_TRUE(Near(canvas.Pixel(p.x, 199 - p.y), p.argb))
        << p.what << ": " << std::hex << canvas.Pixel(p.x, 199 - p.y);
}

// A form's box that ends part-way into a pixel covers that pixel whole, as
// a plain form, a group and a form drawn through a layer at half opacity;
// inside a soft mask the box keeps its own width (here it gives the right
// pixel back).
TEST(PageRenderPixels, FormBoxesCoverTheirPixelsWhole) {
  auto stream = [](const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  // 20.5 wide from x = 10.75: pixels 10 to 31, a quarter of each end pixel.
  const std::string box = "/Type /XObject /Subtype /Form /BBox [0 0 20.5 10.5]";
  const std::string blue = "0 0 1 rg -5 -5 40 30 re f";
  const std::string plain = stream(box, blue);
  const std::string group = stream(box + " /Group << /S /Transparency >>", blue);
  const std::string mask = stream("/Type /XObject /Subtype /Form /BBox [0 0 200 40] /Group << /S /Transparency >> "
                                  "/Resources << /XObject << /W 8 0 R >> >>",
                                  "q 1 0 0 1 10.75 0 cm /W Do Q");
  const std::string white = stream(box, "1 g -5 -5 40 30 re f");
  const std::string content =
      "q 1 0 0 1 10.75 20 cm /F Do Q q 1 0 0 1 10.75 50 cm /G Do Q q /A gs 1 0 0 1 10.75 80 cm /F Do Q "
      "q 1 0 0 1 0 110 cm /M gs 0 0 1 rg 0 0 200 40 re f Q";
  const std::string resources =
      "<< /XObject << /F 5 0 R /G 6 0 R >> /ExtGState << /A << /ca 0.5 >> "
      "/M << /SMask << /S /Luminosity /G 7 0 R >> >> >> >>";
  TestDoc doc(prt::OnePagePdf(content, resources, {plain, group, mask, white}));
  ASSERT_TRUE(doc.ok());
  Canvas canvas(200, 200);
  canvas.target->SetCTM(&kFlip);
  ASSERT_EQ(prt::DrawPage(doc, canvas.target.get(), kAll), 0);
  auto at = [&](int x, int y) { return canvas.Pixel(x, 199 - y); };
  struct Case {
    int bottom;  // page y of the box's bottom edge
    const char* what;
  } cases[] = {{20, "plain form"}, {50, "group"}, {80, "form at half opacity"}};
  for (const Case& c : cases) {
    const uint32_t inside = at(20, c.bottom + 5);
    EXPECT_FALSE(Near(inside, kWhite)) << c.what;
    // Columns 10 and 31, the top row 10 above the bottom (half of it), in
    // full; the pixels past them untouched.
    EXPECT_TRUE(Near(at(10, c.bottom + 5), inside)) << c.what << ": " << std::hex << at(10, c.bottom + 5);
    EXPECT_TRUE(Near(at(31, c.bottom + 5), inside)) << c.what << ": " << std::hex << at(31, c.bottom + 5);
    EXPECT_TRUE(Near(at(20, c.bottom + 10), inside)) << c.what << ": " << std::hex << at(20, c.bottom + 10);
    EXPECT_TRUE(Near(at(9, c.bottom + 5), kWhite)) << c.what;
    EXPECT_TRUE(Near(at(32, c.bottom + 5), kWhite)) << c.what;
    EXPECT_TRUE(Near(at(20, c.bottom + 11), kWhite)) << c.what;
  }
  EXPECT_TRUE(Near(at(20, 115), kBlue)) << std::hex << at(20, 115);
  EXPECT_TRUE(Near(at(31, 115), kWhite)) << "the mask's form, right edge: " << std::hex << at(31, 115);
}

TEST(PageRenderTraversal, NotificationsCancellationCullingAndDepth) {
  struct Row {
    const char* what;
    std::string content;
    int cancelAfter;
    int fills, strokes, updates;
  } rows[] = {
      {"empty content", "", -1, 0, 0, 0},
      {"three paths", "0 g 10 10 20 20 re f 40 10 20 20 re f 70 10 20 20 re f", -1, 3, 0, 3},
      {"cancelled after the first", "0 g 10 10 20 20 re f 40 10 20 20 re f 70 10 20 20 re f", 1, 1, 0, 1},
      {"cancelled from the start", "0 g 10 10 20 20 re f", 0, 0, 0, 0},
      {"marked point between paths", "0 g 10 10 20 20 re f /Tag MP /Tag <<>> DP 40 10 20 20 re f", -1, 2, 0, 2},
      // A box and a hairline wholly outside the bounds are culled; a
      // horizontal hairline inside them is drawn though its box has no height.
      {"culled box and line, kept line",
       "0 g 300 300 20 20 re f 0 w 300 300 m 400 300 l S 0 w 10 100 m 50 100 l S", -1, 0, 1, 1},
      {"width 0", "0 w 10 10 m 50 50 l S", -1, 0, 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TestDoc doc(prt::OnePagePdf(r.content));
    ASSERT_TRUE(doc.ok());
    Canvas canvas(200, 200);
    Record record;
    const auto target = prt::RecordingTarget(canvas.target, &record);
    target->SetCTM(&kFlip);
    Counter counter;
    counter.cancelAfter = r.cancelAfter;
    EXPECT_EQ(prt::DrawPage(doc, target.get(), kAll, counter.Monitor()), 0);
    EXPECT_EQ(record.fills, r.fills);
    EXPECT_EQ(record.strokes, r.strokes);
    EXPECT_EQ(counter.updates, r.updates);
    EXPECT_EQ(record.depth, 0) << "every pushed state popped";
    if (std::string(r.what) == "width 0") {
      ASSERT_EQ(record.strokeWidths.size(), 1u);
      EXPECT_EQ(record.strokeWidths[0], 0.0f);
    }
  }
}

// The content loader does not carry ExtGState entries yet, so these states
// are set on a copy of a loaded element through the write table.

pdview::ElementW FirstElement(const TestDoc& doc) {
  const pdview::ContentW content = doc.Content();
  _PDEElementRec* raw = nullptr;
  ZUVI_TRY_READ(PDEContentGetElement, content.get(), 0, &raw);
  return pdview::ElementW(raw, true);
}

pdview::GStateW StateOf(const pdview::ElementW& element) {
  _PDEGStateRec* raw = nullptr;
  ZUVI_TRY_READ(PDEElementGetGState, element.get(), &raw);
  return pdview::GStateW(raw, true);
}

// A copy of the element whose graphics state `edit` changed.
template <class Edit>
pdview::ElementW WithState(const pdview::ElementW& element, Edit edit) {
  const pdview::GStateW original = StateOf(element);
  _PDEGStateRec* copy = ZUVI_READ(PDEGStateCopy)(original.get());
  const pdview::GStateW held(copy, true);
  edit(copy);
  _PDEElementRec* rawCopy = nullptr;
  EXPECT_EQ(ZUVI_WRITE(PDEElementCopy)(element.get(), &rawCopy), 0);
  pdview::ElementW result(rawCopy, true);
  EXPECT_EQ(ZUVI_WRITE(PDEElementSetGState)(rawCopy, copy), 0);
  return result;
}

pdview::DrawContext ContextOn(const pdview::Ptr<GRenderTarget>& target) {
  return pdview::DrawContext(prt::Service(), target, pdview::OCConfigW(), &kAll);
}

TEST(PageRenderDrawContext, BlendModesReachTheTargetUnchanged) {
  TestDoc doc(prt::OnePagePdf("1 0 0 rg 10 10 50 50 re f"));
  ASSERT_TRUE(doc.ok());
  const pdview::ElementW element = FirstElement(doc);
  ASSERT_TRUE(element);
  for (int32_t mode : {GBlendMode_ColorBurn, GBlendMode_ColorDodge, GBlendMode_Luminosity}) {
    Canvas canvas(200, 200);
    Record record;
    const auto target = prt::RecordingTarget(canvas.target, &record);
    const auto changed = WithState(element, [&](_PDEGStateRec* gs) { ZUVI_WRITE(PDEGStateSetBlendMode)(gs, mode); });
    auto context = ContextOn(target);
    pdview::_DrawElement(context, changed, nullptr, nullptr);
    ASSERT_FALSE(record.blendModes.empty());
    EXPECT_EQ(record.blendModes.back(), mode);
    EXPECT_EQ(record.depth, 0);
  }
}

TEST(PageRenderDrawContext, OpacityAndPaintOverride) {
  TestDoc doc(prt::OnePagePdf("1 0 0 rg 0 0 1 RG 20 w 0 0 200 200 re B"));
  ASSERT_TRUE(doc.ok());
  const pdview::ElementW element = FirstElement(doc);
  ASSERT_TRUE(element);
  {
    // Red at alpha 127 (0.5 x 255 cut, not rounded), premultiplied, on a clear canvas.
    Canvas canvas(200, 200);
    canvas.target->Clear(0x00000000u);
    canvas.target->SetCTM(&kFlip);
    const auto half = WithState(element, [](_PDEGStateRec* gs) { ZUVI_WRITE(PDEGStateSetFillAlpha)(gs, 0.5f); });
    auto context = ContextOn(canvas.target);
    pdview::_DrawElement(context, half, nullptr, nullptr);
    EXPECT_TRUE(Near(canvas.Pixel(100, 100), 0x7F7F0000u, 1)) << std::hex << canvas.Pixel(100, 100);
  }
  // With an override (a Type 3 glyph's text paint: red fill, blue stroke), a
  // colour a coloured glyph left unset takes the text's of its kind, one it
  // set stays; an uncoloured glyph paints all in the text's red fill.
  const struct {
    const char* glyph;
    uint32_t fill, stroke;
  } glyphs[] = {
      {"0 0 d0 20 w 0 0 200 200 re B", kRed, kBlue},
      {"0 0 d0 0 g 20 w 0 0 200 200 re B", kBlack, kBlue},
      {"0 0 d0 0 0 1 rg 1 0 0 RG 20 w 0 0 200 200 re B", kBlue, kRed},
      {"0 0 0 0 1 1 d1 0 0 1 rg 0 0 1 RG 20 w 0 0 200 200 re B", kRed, kRed},
  };
  for (const auto& g : glyphs) {
    SCOPED_TRACE(g.glyph);
    TestDoc glyphDoc(prt::OnePagePdf(g.glyph));
    ASSERT_TRUE(glyphDoc.ok());
    const pdview::ElementW drawn = FirstElement(glyphDoc);
    ASSERT_TRUE(drawn);
    Canvas canvas(200, 200);
    canvas.target->SetCTM(&kFlip);
    auto context = ContextOn(canvas.target);
    context.SetPaintOverride(StateOf(element));
    pdview::_DrawElement(context, drawn, nullptr, nullptr);
    EXPECT_TRUE(Near(canvas.Pixel(100, 100), g.fill)) << "fill: " << std::hex << canvas.Pixel(100, 100);
    EXPECT_TRUE(Near(canvas.Pixel(2, 100), g.stroke)) << "stroke edge: " << std::hex << canvas.Pixel(2, 100);
  }
  {
    Canvas canvas(200, 200);
    canvas.target->SetCTM(&kFlip);
    auto context = ContextOn(canvas.target);
    pdview::_DrawElement(context, element, nullptr, nullptr);
    EXPECT_TRUE(Near(canvas.Pixel(2, 100), kBlue)) << "stroke edge without override";
  }
}

TEST(PageRenderService, ArgumentChecks) {
  const auto service = prt::PageService();
  ASSERT_TRUE(service);
  TestDoc doc(prt::OnePagePdf("0 g 10 10 20 20 re f"));
  ASSERT_TRUE(doc.ok());
  const pdview::ContentW content = doc.Content();
  Canvas canvas(10, 10);
  const PageRenderParams good{canvas.target.get(), {0, 0, 10, 10}, nullptr, nullptr, {}};
  const PageRenderParams noTarget{nullptr, {0, 0, 10, 10}, nullptr, nullptr, {}};
  auto raw = [&](auto slot, auto... args) { return slot.slot(service.get(), args...); };
  EXPECT_EQ(raw(service->_DrawContent, static_cast<_PDEContentRec*>(nullptr), &good), 3);
  EXPECT_EQ(raw(service->_DrawContent, content.get(), static_cast<const PageRenderParams*>(nullptr)), 3);
  EXPECT_EQ(raw(service->_DrawContent, content.get(), &noTarget), 3);
  EXPECT_EQ(raw(service->_DrawFormXObject, static_cast<_PDEXObjectRec*>(nullptr), &good), 3);
  EXPECT_EQ(raw(service->_CreateRenderContext, static_cast<PageRenderContext**>(nullptr)), 3);
  // A path element is not text; the conversions say so.
  _PDEElementRec* path = nullptr;
  ASSERT_EQ(ZUVI_TRY_READ(PDEContentGetElement, content.get(), 0, &path), 0);
  const pdview::ElementW held(path, true);
  GGeometry* out = nullptr;
  EXPECT_EQ(raw(service->_ConvertTextToGeometry, path, &out), kPageRenderWrongHandleKind);
  EXPECT_EQ(raw(service->_DecodeInlineImage, path, reinterpret_cast<GBitmap**>(&out)), kPageRenderWrongHandleKind);
  ASSERT_EQ(raw(service->_ConvertPathToGeometry, path, &out), 0);
  ASSERT_NE(out, nullptr);
  const auto geometry = pdview::Ptr<GGeometry>::Attach(out);
  SLRectF bound{};
  geometry->GetBound(nullptr, &bound);
  EXPECT_EQ(SL::RectF(bound), SL::RectF(10, 10, 30, 30));
  PageRenderContext* context = nullptr;
  ASSERT_EQ(service->CreateRenderContext(&context), 0);
  const auto held2 = pdview::Ptr<PageRenderContext>::Attach(context);
  EXPECT_EQ(context->PurgeCaches(), 0);
}

TEST(PageRenderService, PaintGeometryOfStrokesAndFills) {
  TestDoc doc(prt::OnePagePdf("2 w 10 10 m 50 10 l S 0 g 10 10 20 20 re B"));
  ASSERT_TRUE(doc.ok());
  const pdview::ContentW content = doc.Content();
  const auto service = prt::PageService();
  auto element = [&](int k) {
    _PDEElementRec* raw = nullptr;
    ZUVI_TRY_READ(PDEContentGetElement, content.get(), k, &raw);
    return pdview::ElementW(raw, true);
  };
  GGeometry* out = nullptr;
  // The stroke's outline: 2 units wide around the line.
  ASSERT_EQ(service->ConvertPathToPaintGeometry(element(0).get(), &out), 0);
  ASSERT_NE(out, nullptr);
  auto stroke = pdview::Ptr<GGeometry>::Attach(out);
  SLRectF bound{};
  stroke->GetBound(nullptr, &bound);
  EXPECT_NEAR(SL::RectF(bound).Top() - SL::RectF(bound).Bottom(), 2.0f, 0.01f);
  // A filled and stroked path paints its fill area alone.
  ASSERT_EQ(service->ConvertPathToPaintGeometry(element(1).get(), &out), 0);
  ASSERT_NE(out, nullptr);
  auto filled = pdview::Ptr<GGeometry>::Attach(out);
  filled->GetBound(nullptr, &bound);
  EXPECT_EQ(SL::RectF(bound), SL::RectF(10, 10, 30, 30));
}

// A one-row bitmap W pixels wide, as the cache's entries are made.
static pdview::Ptr<GBitmap> RowBitmap(int w) {
  const GBitmapAttrs attrs{w, 1, GPixelFormat_ARGB8p, 72, 72};
  GBitmap* raw = nullptr;
  prt::Service()->CreateBitmap(&attrs, &raw);
  return pdview::Ptr<GBitmap>::Attach(raw);
}

TEST(ImagesCacheTest, ReplacesAndMisses) {
  pdview::ImagesCache cache;
  EXPECT_FALSE(cache.GetBitmap(7));
  const auto first = RowBitmap(3);
  const auto second = RowBitmap(5);
  cache.PutBitmap(7, first);
  cache.PutBitmap(7, second);
  const auto got = cache.GetBitmap(7);
  ASSERT_TRUE(got);
  SLSizeI size{};
  got->GetSize(&size);
  EXPECT_EQ(size.width, 5);
  EXPECT_EQ(cache.KeyCount(), 1u);

  // An unlocked entry is evicted when the quota shrinks below it: a miss,
  // while the key stays until it is replaced.
  pdview::Ptr<GBitmapCache> shared;
  shared = SP::GetService("BitmapCache");
  ASSERT_TRUE(shared);
  unsigned long quota = 0;
  shared->GetMemoryQuota(&quota);
  cache.PutBitmap(9, RowBitmap(64));
  shared->SetMemoryQuota(1);
  EXPECT_FALSE(cache.GetBitmap(9));
  EXPECT_EQ(cache.KeyCount(), 2u);
  shared->SetMemoryQuota(quota);
  cache.PutBitmap(9, RowBitmap(6));
  EXPECT_TRUE(cache.GetBitmap(9));
}

// The images kept follow the pages being drawn: one the last pages did not
// draw goes, whatever room the quota has; one drawn on every page stays.
// The render context takes the call by name and ages its own images.
TEST(ImagesCacheTest, KeepsTheImagesOfThePagesBegunLast) {
  PageRenderContext* raw = nullptr;
  ASSERT_EQ(prt::PageService()->CreateRenderContext(&raw), 0);
  const auto context = pdview::Ptr<PageRenderContext>::Attach(raw);
  const auto cache = ::PageRenderContext_GetImagesCache(context.get());
  ASSERT_TRUE(cache);
  constexpr uint64_t kFirstPageOnly = 1, kEveryPage = 2;
  ASSERT_EQ(context->so_Invoke(context.get(), kPageRenderContextPageBegun), SOResult::kOk);
  cache->PutBitmap(kFirstPageOnly, RowBitmap(3));
  cache->PutBitmap(kEveryPage, RowBitmap(4));
  for (uint32_t page = 1; page < pdview::ImagesCache::kPagesKept; ++page) {
    ASSERT_EQ(context->so_Invoke(context.get(), kPageRenderContextPageBegun), SOResult::kOk);
    ASSERT_TRUE(cache->GetBitmap(kEveryPage));
  }
  // The last kPagesKept pages begun include the first: both are still there.
  EXPECT_TRUE(cache->GetBitmap(kFirstPageOnly));
  // GetBitmap marked the first page's image as drawn now: it takes another
  // kPagesKept pages without it to go.
  for (uint32_t page = 0; page < pdview::ImagesCache::kPagesKept; ++page) {
    ASSERT_EQ(context->so_Invoke(context.get(), kPageRenderContextPageBegun), SOResult::kOk);
    ASSERT_TRUE(cache->GetBitmap(kEveryPage));
  }
  EXPECT_FALSE(cache->GetBitmap(kFirstPageOnly));
  EXPECT_EQ(cache->KeyCount(), 1u);
  const auto kept = cache->GetBitmap(kEveryPage);
  ASSERT_TRUE(kept);
  SLSizeI size{};
  kept->GetSize(&size);
  EXPECT_EQ(size.width, 4);
}

TEST(DrawUtilsTest, Conversions) {
  using namespace pdview;
  EXPECT_EQ(DrawUtils::ConvertBlendMode(6), GBlendMode_ColorBurn);
  EXPECT_EQ(DrawUtils::ConvertBlendMode(7), GBlendMode_ColorDodge);
  EXPECT_EQ(DrawUtils::ConvertBlendMode(99), GBlendMode_Normal);
  EXPECT_EQ(DrawUtils::ConvertBlendMode(-1), GBlendMode_Normal);
  struct OpacityRow {
    float opacity;
    uint32_t argb;
  } opacities[] = {{0.5f, 0x7FFF0000u}, {1.0f, 0xFFFF0000u}, {0.0f, 0x00FF0000u}, {NAN, 0x00FF0000u}, {7.0f, 0xFFFF0000u}};
  for (const auto& r : opacities) EXPECT_EQ(ApplyOpacity(r.opacity, 0xFFFF0000u), r.argb) << r.opacity;
  struct InterpRow {
    float w, h;
    GInterpolationMode mode;
  } interp[] = {{150, 150, GInterpolationMode_Nearest},
                {149, 150, GInterpolationMode_HighQuality},
                {300, 100, GInterpolationMode_HighQuality}};
  for (const auto& r : interp)
    EXPECT_EQ(DrawUtils::SetupInterpolation({100, 100}, false, SL::Matrix(r.w, 0, 0, r.h, 0, 0)), r.mode) << r.w;
  EXPECT_EQ(DrawUtils::SetupInterpolation({100, 100}, true, SL::Matrix(150, 0, 0, 150, 0, 0)),
            GInterpolationMode_HighQuality);
  // Colour images: smoothed when reduced or enlarged up to twice, pixels
  // shown beyond twice in either direction.
  struct ImageRow {
    float w, h;
    GInterpolationMode mode;
  } images[] = {{50, 50, GInterpolationMode_HighQuality},   {150, 150, GInterpolationMode_HighQuality},
                {200.4f, 120, GInterpolationMode_HighQuality}, {200.6f, 150, GInterpolationMode_Nearest},
                {150, 1000, GInterpolationMode_Nearest},    {NAN, 150, GInterpolationMode_Nearest}};
  for (const auto& r : images)
    EXPECT_EQ(DrawUtils::SetupImageInterpolation({100, 100}, SL::Matrix(r.w, 0, 0, r.h, 0, 0)), r.mode) << r.w;
  const SL::RectF rect(0.3f, 0.3f, 10.2f, 5.6f);
  const float c = std::cos(0.5236f), s = std::sin(0.5236f);
  EXPECT_EQ(DrawUtils::MapRectToPixelBounds(rect, SL::Matrix(c, s, -s, c, 0, 0)), rect);
  const SL::RectF snapped = DrawUtils::MapRectToPixelBounds(rect, SL::Matrix(2, 0, 0, 2, 0, 0));
  EXPECT_EQ(snapped, SL::RectF(0, 0, 10.5f, 6));
  EXPECT_EQ(DrawUtils::TextScaling(10, 50, 2), SL::Matrix(5, 0, 0, 10, 0, 2));
}

TEST(AnnotationPlacement, AppearanceMapsOntoItsRectangle) {
  const SLRectF rect{100, 100, 120, 140};
  const SLMatrix identity{1, 0, 0, 1, 0, 0};
  const SLMatrix fit{2, 0, 0, 4, 100, 100};  // [0 0 10 10] onto the rectangle
  struct Row {
    const char* what;
    SLRectF bbox;
    SLMatrix formMatrix;
    int32_t flags;
    float zoom;
    int64_t rotation;
    std::vector<SL::Matrix> steps;
  } rows[] = {
      {"plain", {0, 0, 10, 10}, identity, 0, 1.0f, 0, {fit}},
      {"box off the origin", {5, 5, 15, 15}, identity, 0, 1.0f, 0, {SL::Matrix(2, 0, 0, 4, 90, 80)}},
      {"corners in either order", {10, 10, 0, 0}, identity, 0, 1.0f, 0, {fit}},
      // The form's matrix turns the box a quarter: its turned box is fitted.
      {"form matrix turns", {0, 0, 10, 20}, {0, 1, -1, 0, 0, 0}, 0, 1.0f, 0, {SL::Matrix(1, 0, 0, 4, 120, 100)}},
      {"rotation ignored without NoRotate", {0, 0, 10, 10}, identity, 0, 1.0f, 90, {fit}},
      // 90 degrees about the upper-left corner (100, 140).
      {"NoRotate at 90", {0, 0, 10, 10}, identity, kAnnotFlagNoRotate, 1.0f, 90,
       {SL::Matrix(0, 1, -1, 0, 240, 40), fit}},
      {"NoRotate at -270", {0, 0, 10, 10}, identity, kAnnotFlagNoRotate, 1.0f, -270,
       {SL::Matrix(0, 1, -1, 0, 240, 40), fit}},
      {"NoRotate at 720", {0, 0, 10, 10}, identity, kAnnotFlagNoRotate, 1.0f, 720, {SL::Matrix(), fit}},
      // Half scale about the upper-left corner at zoom 2.
      {"NoZoom zoomed in", {0, 0, 10, 10}, identity, kAnnotFlagNoZoom, 2.0f, 0,
       {SL::Matrix(0.5f, 0, 0, 0.5f, 50, 70), fit}},
      {"NoZoom zoomed out", {0, 0, 10, 10}, identity, kAnnotFlagNoZoom, 0.5f, 0, {fit}},
      {"both, turn first", {0, 0, 10, 10}, identity, kAnnotFlagNoRotate | kAnnotFlagNoZoom, 2.0f, 180,
       {SL::Matrix(-1, 0, 0, -1, 200, 280), SL::Matrix(0.5f, 0, 0, 0.5f, 50, 70), fit}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    AnnotPlacement placed;
    const AnnotPlacementInput input{rect, r.bbox, r.formMatrix, r.flags, r.zoom, r.rotation};
    ASSERT_TRUE(PlaceAnnotAppearance(input, &placed));
    ASSERT_EQ(placed.count, static_cast<int>(r.steps.size()));
    for (int k = 0; k < placed.count; ++k) EXPECT_EQ(SL::Matrix(placed.steps[k]), r.steps[k]) << k;
  }
}


TEST(AnnotationPlacement, BadBoxesAndMatricesPlaceNothing) {
  for (const prt::BadPlacement& r : prt::kBadPlacements) {
    SCOPED_TRACE(r.what);
    AnnotPlacement placed;
    EXPECT_FALSE(PlaceAnnotAppearance(
        AnnotPlacementInput{r.rect, r.bbox, r.formMatrix, r.flags, r.zoom, prt::kBadPlacementRotation}, &placed));
    EXPECT_EQ(placed.count, 0);
  }
}

}  // namespace

namespace {

TEST(PageViewTest, DrawFlagsZoomAndCancellation) {
  TestDoc doc(prt::OnePagePdf("0 g 0 0 30 30 re f"));
  ASSERT_TRUE(doc.ok());
  const ZUVI::Page page(doc.page(), false);
  const SLRectI kWide{0, 0, 300, 300};
  struct Row {
    const char* what;
    unsigned char flags;
    bool cancel;
    int fills;
  } rows[] = {
      {"content", 0, false, 1},
      {"annotations only", pdview::kDrawNoContent, false, 0},
      {"content only", pdview::kDrawNoAnnots, false, 1},
      {"nothing", pdview::kDrawNoContent | pdview::kDrawNoAnnots, false, 0},
      {"cancelled at the start", 0, true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Canvas canvas(300, 300);
    Record record;
    const auto target = prt::RecordingTarget(canvas.target, &record);
    pdview::DrawContext context(prt::Service(), target, pdview::OCConfigW(), &kWide);
    pdview::RenderMonitor monitor{r.cancel ? +[](void*) { return true; } : nullptr, nullptr, nullptr};
    pdview::PageView::Draw(context, page, 1.0f, 0, r.flags, nullptr, &monitor);
    EXPECT_EQ(record.fills, r.fills);
    EXPECT_EQ(record.maxDepth >= 1, true) << "the page pushes its own state";
    EXPECT_EQ(record.depth, 0);
  }
  // At zoom 1 a page unit is 4/3 device pixel: the 30-unit square ends at 40.
  Canvas canvas(300, 300);
  pdview::DrawContext context(prt::Service(), canvas.target, pdview::OCConfigW(), &kWide);
  pdview::PageView::Draw(context, page, 1.0f, 0, 0, nullptr, nullptr);
  const int bottom = static_cast<int>(std::lround(200 * 4.0 / 3)) - 1;
  EXPECT_TRUE(Near(canvas.Pixel(38, bottom - 1), kBlack));
  EXPECT_TRUE(Near(canvas.Pixel(42, bottom - 1), kWhite));
}

TEST(PageRenderBadInput, DeepNestingAndManyElements) {
  struct Row {
    const char* what;
    std::string content;
    int fills;
  } rows[] = {
      // Containers nest past the limit: the innermost path is not reached.
      {"10000 nested containers", [] {
         std::string s;
         for (int k = 0; k < 10000; ++k) s += "/X BMC ";
         s += "0 g 10 10 50 50 re f ";
         for (int k = 0; k < 10000; ++k) s += "EMC ";
         return s;
       }(), 0},
      {"10000 nested saves", [] {
         std::string s;
         for (int k = 0; k < 10000; ++k) s += "q ";
         s += "0 g 10 10 50 50 re f ";
         for (int k = 0; k < 10000; ++k) s += "Q ";
         return s;
       }(), 1},
      {"20000 paths", [] {
         std::string s = "0 g ";
         for (int k = 0; k < 20000; ++k) s += std::to_string(k % 190) + " " + std::to_string(k / 190) + " 1 1 re f ";
         return s;
       }(), 20000},
      {"zero and NaN sized boxes", "0 g 10 10 0 0 re f 10 10 0 50 re f 0 0 0 0 0 0 cm 10 10 5 5 re f", -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TestDoc doc(prt::OnePagePdf(r.content));
    ASSERT_TRUE(doc.ok());
    Canvas canvas(200, 200);
    Record record;
    const auto target = prt::RecordingTarget(canvas.target, &record);
    target->SetCTM(&kFlip);
    EXPECT_EQ(prt::DrawPage(doc, target.get(), kAll), 0);
    if (r.fills >= 0) {
      EXPECT_EQ(record.fills, r.fills);
    }
    EXPECT_EQ(record.depth, 0);
    EXPECT_LE(record.maxDepth, pdview::kMaxContentNesting + 8);
  }
}

TEST(PageRenderTraversal, CancellingAtEachQueryKeepsWhatWasDrawn) {
  TestDoc doc(prt::OnePagePdf("0 g 10 10 20 20 re f 40 10 20 20 re f q 70 10 20 20 re W n 70 10 20 20 re f Q"));
  ASSERT_TRUE(doc.ok());
  int previous = -1;
  for (int answerTrueAt = 0; answerTrueAt < 20; ++answerTrueAt) {
    SCOPED_TRACE(answerTrueAt);
    struct Gate {
      int asked = 0;
      int at;
    } gate{0, answerTrueAt};
    PageRenderMonitor monitor{[](void* d) {
                                auto* g = static_cast<Gate*>(d);
                                return g->asked++ >= g->at;
                              },
                              nullptr, &gate};
    Canvas canvas(200, 200);
    Record record;
    const auto target = prt::RecordingTarget(canvas.target, &record);
    target->SetCTM(&kFlip);
    EXPECT_EQ(prt::DrawPage(doc, target.get(), kAll, monitor), 0);
    EXPECT_EQ(record.depth, 0);
    EXPECT_GE(record.fills, previous) << "a later answer never draws less";
    previous = record.fills;
  }
  EXPECT_EQ(previous, 3);
}

}  // namespace

namespace {

TEST(PageRenderTraversal, OptionalContentUnderAConfiguration) {
  // Object 5 is an optional content group that the default configuration turns off.
  TestDoc doc(prt::OnePagePdf("/OC /oc1 BDC 0 g 0 0 50 50 re f EMC 0 g 100 100 10 10 re f",
                              "<< /Properties << /oc1 5 0 R >> >>", {"<< /Type /OCG /Name (Off) >>"}, "0 0 200 200",
                              "/OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >>"));
  ASSERT_TRUE(doc.ok());
  _PDOCConfigRec* raw = nullptr;
  ASSERT_EQ(ZUVI_TRY_DOC(PDDocGetOCConfig, doc.doc(), &raw), 0);
  const pdview::OCConfigW config(raw, true);
  ASSERT_TRUE(config);
  for (bool withConfig : {false, true}) {
    SCOPED_TRACE(withConfig);
    Canvas canvas(200, 200);
    Record record;
    const auto target = prt::RecordingTarget(canvas.target, &record);
    target->SetCTM(&kFlip);
    const pdview::ContentW content = doc.Content();
    const PageRenderParams params{target.get(), kAll, withConfig ? config.get() : nullptr, nullptr, {}};
    ASSERT_EQ(prt::PageService()->DrawContent(content.get(), &params), 0);
    EXPECT_EQ(record.fills, withConfig ? 1 : 2);
  }
}

// An oracle's drawing of a page, 0xFFRRGGBB from the top row down.
struct OracleImage {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
  uint32_t Pixel(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// A binary PPM of maxval 255, comment lines allowed in its header.
OracleImage ReadPpm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string fields[4];
  for (std::string& f : fields) {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    in >> f;
  }
  in.get();
  OracleImage image;
  if (!in || fields[0] != "P6" || fields[3] != "255") return {};
  image.width = std::atoi(fields[1].c_str());
  image.height = std::atoi(fields[2].c_str());
  if (image.width <= 0 || image.height <= 0) return {};
  std::vector<unsigned char> rgb(static_cast<size_t>(image.width) * image.height * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  if (!in) return {};
  for (size_t i = 0; i < rgb.size(); i += 3)
    image.argb.push_back(0xFF000000u | uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
  return image;
}

// Runs a program found on the PATH, no shell between; whether it exited 0.
bool RunTool(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The fixture's words of a Type 3 font, an uncoloured and a coloured glyph
// each: filled (0 Tr), invisible (3 Tr) and clip only (7 Tr), drawn as the
// oracles draw them at 72 dpi. Invisible text paints nothing. In clip only
// mode pdftoppm still runs the glyph procedures; mutool paints nothing, as
// the current standard has it, and so does the renderer.
TEST(PageRenderOracles, InvisibleType3TextPaintsNothing) {
  namespace fs = std::filesystem;
  const fs::path fixture = fs::path(ORLO_SOURCE_DIR) / "App/src/page-render/tests/data/type3-invisible.pdf";
  std::ifstream in(fixture, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty()) << fixture;
  TestDoc doc(text);
  ASSERT_TRUE(doc.ok());
  constexpr int kSize = 200;
  Canvas canvas(kSize, kSize);
  canvas.target->SetCTM(&kFlip);
  ASSERT_EQ(prt::DrawPage(doc, canvas.target.get(), kAll), 0);

  std::string pattern = (fs::temp_directory_path() / "type3-invisible-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(pattern.data()));
  const fs::path work(pattern);
  const bool poppler = RunTool({"pdftoppm", "-r", "72", "-singlefile", fixture.string(), (work / "poppler").string()});
  const bool mupdf = RunTool({"mutool", "draw", "-q", "-r", "72", "-o", (work / "mupdf.ppm").string(), fixture.string()});
  const OracleImage popplerImage = ReadPpm(work / "poppler.ppm"), mupdfImage = ReadPpm(work / "mupdf.ppm");
  std::error_code ec;
  fs::remove_all(work, ec);
  if (!poppler || !mupdf) ORLO_SKIP_OR_FAIL("pdftoppm and mutool are needed");
  for (const OracleImage* image : {&popplerImage, &mupdfImage}) {
    ASSERT_EQ(image->width, kSize);
    ASSERT_EQ(image->height, kSize);
  }

  // Each word's band of rows, from the top of the canvas. Where the two
  // oracles agree the renderer draws as they do; pdftoppm's and mutool's
  // edges differ by a pixel, and on clip only text only mutool stands.
  const struct {
    const char* word;
    int top, bottom;
    bool withPoppler;
    bool painted;
  } bands[] = {
      {"filled", 20, 60, true, true},
      {"invisible", 80, 120, true, false},
      {"clip only", 140, 180, false, false},
  };
  for (const auto& band : bands) {
    SCOPED_TRACE(band.word);
    int marked = 0, compared = 0, differing = 0;
    for (int y = band.top; y < band.bottom; ++y)
      for (int x = 0; x < kSize; ++x) {
        const uint32_t ours = canvas.Pixel(x, y), peer = mupdfImage.Pixel(x, y);
        if (ours != kWhite) ++marked;
        if (band.withPoppler && !Near(peer, popplerImage.Pixel(x, y))) continue;
        ++compared;
        if (!Near(ours, peer)) ++differing;
      }
    EXPECT_EQ(marked > 0, band.painted) << marked << " pixels marked";
    EXPECT_EQ(differing, 0) << "of " << compared << " pixels the oracles draw alike";
  }
}

}  // namespace

namespace {

// How a part of the page is drawn: into a canvas of the page's size with
// only the part as the bounds, the way a paint's rectangle is; the same
// with the part as a clip too; or into a canvas of the part's size whose
// corner is the part's, the page moved by a whole-pixel translation, the
// way a target that cannot be told its device origin draws such a part;
// or into a canvas of the part's size told that its first pixel is the
// part's corner, the page in its own device space, the way the viewer
// draws the part of a large page it shows.
enum class PartWay { kBounds, kClipped, kOwnCanvas, kOnPageGrid };

// The pixels a page of width x height points gives at `scale` when drawn
// whole and when drawn part by part (partWidth x partHeight pixels, 0 for
// the page's width), each part on its own. Returns the first pixel that
// differs, as "x,y whole part", or an empty string.
std::string FirstPartDifference(const std::string& pdf, float width, float height, float scale, int partWidth,
                                int partHeight, PartWay way) {
  TestDoc doc(pdf);
  if (!doc.ok()) return "the document does not open";
  const int w = int(std::ceil(width * scale)), h = int(std::ceil(height * scale));
  const SLMatrix flip{scale, 0, 0, -scale, 0, height * scale};
  Canvas whole(w, h);
  whole.target->SetCTM(&flip);
  if (prt::DrawPage(doc, whole.target.get(), SLRectI{0, 0, w, h}) != 0) return "the whole page does not draw";
  const int across = partWidth > 0 ? partWidth : w;
  for (int top = 0; top < h; top += partHeight)
    for (int left = 0; left < w; left += across) {
      const SLRectI part{left, top, std::min(w, left + across), std::min(h, top + partHeight)};
      const bool grid = way == PartWay::kOnPageGrid;
      const bool own = way == PartWay::kOwnCanvas || grid;
      Canvas drawn(own ? part.right - part.left : w, own ? part.bottom - part.top : h);
      if (grid) {
        const SLPointI corner{left, top};
        if (drawn.target->so_Invoke(drawn.target.get(), kGRenderTargetSetDeviceOrigin, &corner) != SOResult::kOk)
          return "the canvas takes no device origin";
        drawn.target->EndPaint();
        drawn.target->BeginPaint();
        drawn.target->Clear(kWhite);
      }
      const SLRectI bounds = own && !grid ? SLRectI{0, 0, drawn.width, drawn.height} : part;
      if (way != PartWay::kBounds) {
        const SLRectF clip{float(bounds.left), float(bounds.top), float(bounds.right), float(bounds.bottom)};
        drawn.target->ClipRect(&clip);
      }
      if (own && !grid) {
        const SLMatrix toCanvas{1, 0, 0, 1, -float(left), -float(top)};
        drawn.target->ConcatCTM(&toCanvas);
      }
      drawn.target->ConcatCTM(&flip);
      if (prt::DrawPage(doc, drawn.target.get(), bounds) != 0) return "a part does not draw";
      const int dx = own ? left : 0, dy = own ? top : 0;
      for (int y = part.top; y < part.bottom; ++y)
        for (int x = part.left; x < part.right; ++x)
          if (whole.Pixel(x, y) != drawn.Pixel(x - dx, y - dy)) {
            std::ostringstream out;
            out << x << "," << y << std::hex << " whole " << whole.Pixel(x, y) << " part " << drawn.Pixel(x - dx, y - dy);
            return out.str();
          }
    }
  return "";
}

// A square page drawn band by band, each band with only its rows as the
// bounds: the way the viewer draws its tiles and a paint's rectangle.
std::string FirstBandDifference(const std::string& pdf, int pageSize, float scale, int bandHeight) {
  return FirstPartDifference(pdf, float(pageSize), float(pageSize), scale, 0, bandHeight, PartWay::kBounds);
}

// A fixture file of the repository, whole; empty if it cannot be read.
std::string FixtureText(const char* relative) {
  std::ifstream in(std::filesystem::path(ORLO_SOURCE_DIR) / relative, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Type 3 glyphs whose ink reaches past what the font declares: below the
// baseline by a negative rise, above it by a positive one, outside the
// FontBBox and the d1 box, and a stroke's half width past its path. A band
// holding only that ink draws it as the whole page does.
TEST(PageRenderPixels, Type3InkDrawsInEveryBandAsOnTheWholePage) {
  const std::string font =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /a 6 0 R /b 7 0 R /c 8 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b /c] >> "
      "/FirstChar 97 /LastChar 99 /Widths [1000 1000 1000] /Resources << >> >>";
  auto proc = [](const std::string& ops) {
    return "<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream";
  };
  const std::vector<std::string> objects = {
      font,
      proc("1000 0 0 0 1000 1000 d1 100 100 800 800 re f"),
      // Ink from 700 below the baseline to 1600 above: past both boxes.
      proc("1000 0 0 0 1000 1000 d1 100 -700 800 2300 re f"),
      // A d0 glyph stroked 900 wide along the box's bottom edge, half of it
      // below the baseline.
      proc("1000 0 d0 900 w 0 0 m 1000 0 l S"),
  };
  const struct {
    const char* what;
    std::string content;
  } pages[] = {
      {"a negative rise", "BT /F 20 Tf 20 100 Td -30 Ts (aaa) Tj ET"},
      {"a positive rise", "BT /F 20 Tf 20 100 Td 30 Ts (aaa) Tj ET"},
      {"ink outside the font's boxes", "BT /F 20 Tf 20 100 Td (bbb) Tj ET"},
      {"a stroke past the box", "BT /F 20 Tf 20 100 Td (ccc) Tj ET"},
      {"a scaled and rotated text matrix", "BT /F 10 Tf 0 2 -2 0 100 60 Tm -12 Ts (abc) Tj ET"},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.what);
    const std::string pdf = prt::OnePagePdf(p.content, "<< /Font << /F 5 0 R >> >>", objects);
    EXPECT_EQ(FirstBandDifference(pdf, 200, 1, 8), "");
  }

  const std::string text = FixtureText("ZUVI/src/docmodel/content/tests/data/type3-bitmap.pdf");
  ASSERT_FALSE(text.empty());
  for (const float scale : {1.0f, 150.0f / 72})
    for (const int band : {5, 8, 16}) EXPECT_EQ(FirstBandDifference(text, 300, scale, band), "") << scale << " " << band;
}

// Thick strokes whose path stays out of a band while their ink reaches into
// it: the band draws that ink as the whole page does, whatever the joins,
// caps, matrices or the form the path is drawn in.
TEST(PageRenderPixels, StrokeInkDrawsInEveryBandAsOnTheWholePage) {
  const std::string form = "0 0 1 RG 1 j 20 100 m 100 96 l 180 100 l S";
  const std::string formObject = "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Matrix [1 0 0 1 0 -20] /Length " +
                                 std::to_string(form.size()) + " >>\nstream\n" + form + "\nendstream";
  const struct {
    const char* what;
    const char* content;
  } pages[] = {
      {"a line with butt caps", "40 w 20 100 m 180 104 l S"},
      {"a curve with round joins", "30 w 1 j 1 J 20 60 m 80 72 120 72 180 60 c S"},
      {"square caps past the ends", "1 j 2 J 50 w 100 100 m 102 140 l S"},
      {"a miter past the corner", "0 j 20 w 20 100 m 100 112 l 180 100 l S"},
      {"a path both filled and stroked", "1 0 0 RG 1 j 44 w 40 90 120 6 re B"},
      {"a miter of a path filled even-odd and stroked", "0 j 20 w 20 100 m 100 112 l 180 100 l B*"},
      {"a non-uniform scale", "q 1 0 0 0.4 0 60 cm 1 j 60 w 20 100 m 180 110 l S Q"},
      {"a rotation", "q 0.8 0.6 -0.6 0.8 90 -20 cm 1 j 36 w 20 100 m 180 104 l S Q"},
      {"a form drawn with the width in force at Do", "50 w /X Do"},
      {"hairlines", "0 w 10 100 m 190 101 l S 0 w 10 60 m 190 60.5 l S"},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.what);
    const std::string pdf = prt::OnePagePdf(p.content, "<< /XObject << /X 5 0 R >> >>", {formObject});
    for (const int band : {3, 8}) EXPECT_EQ(FirstBandDifference(pdf, 200, 1, band), "") << band;
  }
}

namespace {

const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// An axial shading of one colour all along, as a resource object.
std::string SolidAxialShading(const char* rgb) {
  return std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 200] /Extend [true true] ") +
         "/Function << /FunctionType 2 /Domain [0 1] /C0 [" + rgb + "] /C1 [" + rgb + "] /N 1 >> >>";
}

}  // namespace

// Glyphs whose ink reaches past the box a text is culled by (its font's
// ascent to descent along the advances): descenders, accented capitals, a
// turned line, and what is painted through clip-only text. A band holding
// only that ink draws it as the whole page does.
TEST(PageRenderPixels, TextInkDrawsInEveryBandAsOnTheWholePage) {
  const struct {
    const char* what;
    const char* content;
  } pages[] = {
      {"descenders", "BT /F 24 Tf 20 100 Td (gjpqy gjpqy) Tj ET"},
      {"accented capitals", "BT /F 24 Tf 20 100 Td (\\305\\311\\307\\312\\305) Tj ET"},
      {"a turned line", "BT /F 24 Tf 0 1 -1 0 100 20 Tm (\\305gjpq\\307) Tj ET"},
      {"a fill through clip-only text", "BT /F 40 Tf 7 Tr 20 100 Td (gj\\305pq) Tj ET 0 0 1 rg 0 0 200 200 re f"},
      {"a shading through clip-only text", "BT /F 40 Tf 7 Tr 20 100 Td (gj\\305pq) Tj ET /Sh sh"},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.what);
    const std::string pdf = prt::OnePagePdf(p.content, "<< /Font << /F 5 0 R >> /Shading << /Sh 6 0 R >> >>",
                                            {kHelvetica, SolidAxialShading("0 0 1")});
    for (const float scale : {1.0f, 150.0f / 72})
      for (const int band : {3, 8}) EXPECT_EQ(FirstBandDifference(pdf, 200, scale, band), "") << scale << " " << band;
  }
}

// A shading drawn through clip-only text reaches every row its glyphs
// reach when filled: an accent's above the font's ascent, a descender's
// below its descent, an edge's. The clip's own coverage and the fill's are
// taken each its own way, so the rows may differ by one at either end.
TEST(PageRenderPixels, WhatIsDrawnThroughTextReachesAllOfItsGlyphs) {
  const std::string resources = "<< /Font << /F 5 0 R >> /Shading << /Sh 6 0 R >> >>";
  const std::vector<std::string> objects = {kHelvetica, SolidAxialShading("0 0 1")};
  const std::string filled = prt::OnePagePdf("0 0 1 rg BT /F 60 Tf 10 80 Td (\305gy\307) Tj ET", resources, objects);
  const std::string clipped = prt::OnePagePdf("BT /F 60 Tf 7 Tr 10 80 Td (\305gy\307) Tj ET /Sh sh", resources, objects);
  // The first and last rows with any ink.
  auto inkedRows = [](const std::string& pdf, float scale) {
    TestDoc doc(pdf);
    const int size = int(std::ceil(200 * scale));
    Canvas canvas(size, size);
    const SLMatrix flip{scale, 0, 0, -scale, 0, 200 * scale};
    canvas.target->SetCTM(&flip);
    std::pair<int, int> rows{-1, -1};
    if (!doc.ok() || prt::DrawPage(doc, canvas.target.get(), SLRectI{0, 0, size, size}) != 0) return rows;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        if (canvas.Pixel(x, y) != kWhite) {
          if (rows.first < 0) rows.first = y;
          rows.second = y;
        }
    return rows;
  };
  constexpr int kEdgeRows = 1;
  for (const float scale : {1.0f, 150.0f / 72}) {
    SCOPED_TRACE(scale);
    const auto glyphs = inkedRows(filled, scale), through = inkedRows(clipped, scale);
    ASSERT_GE(glyphs.first, 0);
    EXPECT_NEAR(through.first, glyphs.first, kEdgeRows);
    EXPECT_NEAR(through.second, glyphs.second, kEdgeRows);
  }
}

// A free-form mesh shading filling the page (no box of its own), drawn at
// 150 dpi: a band not starting at row 0 gives each pixel the colour the
// whole page gives it.
TEST(PageRenderPixels, MeshShadingDrawsInEveryBandAsOnTheWholePage) {
  const std::string text = FixtureText("ZUVI/src/docmodel/resources/tests/data/kinds.pdf");
  ASSERT_FALSE(text.empty());
  for (const float scale : {1.0f, 150.0f / 72})
    for (const int band : {7, 100}) EXPECT_EQ(FirstBandDifference(text, 200, scale, band), "") << scale << " " << band;
}

// Fixture pages drawn in parts that start at whole pixels: bands with the
// band as a clip (clip masks placed from the band, a ring of a stroke cut
// by it into what looks like a lone rectangle), and parts drawn each into
// a canvas of its own (the viewer's way for a large page), where every
// point of a path lies a whole number of pixels from where the whole page
// puts it, above and left of the part as well as in it. Each part's pixels
// are the whole page's.
TEST(PageRenderPixels, FixturePartsStartingAtAnyWholePixelMatchTheWhole) {
  const struct {
    const char* file;
    float width, height;
    PartWay way;
    int partWidth, partHeight;
    bool at150;
  } cases[] = {
      {"ZUVI/src/docmodel/content/tests/data/text-clips.pdf", 300, 300, PartWay::kClipped, 0, 7, true},
      {"ZUVI/src/docmodel/content/tests/data/text-clips.pdf", 300, 300, PartWay::kOwnCanvas, 0, 7, true},
      {"ZUVI/src/docmodel/content/tests/data/text-clips.pdf", 300, 300, PartWay::kOwnCanvas, 256, 256, true},
      {"ZUVI/src/docmodel/content/tests/data/text-embedded.pdf", 300, 200, PartWay::kClipped, 0, 7, true},
      {"ZUVI/src/docmodel/content/tests/data/text-embedded.pdf", 300, 200, PartWay::kOwnCanvas, 0, 7, false},
      {"ZUVI/src/docmodel/content/tests/data/text-standard.pdf", 300, 300, PartWay::kClipped, 0, 7, true},
      {"ZUVI/src/docmodel/content/tests/data/type3-bitmap.pdf", 300, 300, PartWay::kClipped, 0, 7, true},
      {"ZUVI/src/docmodel/content/tests/data/type3.pdf", 200, 200, PartWay::kOwnCanvas, 0, 7, true},
      {"ZUVI/src/docmodel/hft/tests/data/paths.pdf", 612, 792, PartWay::kClipped, 0, 7, false},
      {"ZUVI/src/docmodel/hft/tests/data/paths.pdf", 612, 792, PartWay::kClipped, 0, 100, true},
      {"ZUVI/src/docmodel/hft/tests/data/paths.pdf", 612, 792, PartWay::kOwnCanvas, 0, 7, false},
      {"ZUVI/src/docmodel/hft/tests/data/paths.pdf", 612, 792, PartWay::kOwnCanvas, 256, 256, true},
      {"ZUVI/src/docmodel/hft/tests/data/elements.pdf", 612, 792, PartWay::kOwnCanvas, 0, 7, false},
      {"App/src/page-render/tests/data/annot-placement.pdf", 200, 150, PartWay::kOwnCanvas, 0, 7, true},
  };
  for (const auto& c : cases) {
    const std::string text = FixtureText(c.file);
    ASSERT_FALSE(text.empty()) << c.file;
    for (const float scale : {1.0f, 150.0f / 72}) {
      if (scale != 1.0f && !c.at150) continue;
      EXPECT_EQ(FirstPartDifference(text, c.width, c.height, scale, c.partWidth, c.partHeight, c.way), "")
          << c.file << " way " << int(c.way) << " parts " << c.partWidth << "x" << c.partHeight << " scale " << scale;
    }
  }
}

// Fixture pages drawn the viewer's way, each part into a canvas of its own
// told where on the page it starts: images sampled at exact ties, shadings
// and gradients, glyph masks and outlines, patterns and clip masks give
// every pixel of each part the whole page's value.
TEST(PageRenderPixels, FixturePartsDrawnOnThePageGridMatchTheWhole) {
  constexpr float k150 = 150.0f / 72;
  const struct {
    const char* file;
    float width, height;
    int partWidth, partHeight;
    float scale;
  } cases[] = {
      {"ZUVI/src/docmodel/resources/tests/data/kinds.pdf", 200, 200, 0, 7, k150},
      {"ZUVI/src/docmodel/content/tests/data/patterns.pdf", 200, 200, 0, 7, k150},
      {"ZUVI/src/docmodel/content/tests/data/patterns.pdf", 200, 200, 256, 256, k150},
      {"ZUVI/src/docmodel/hft/tests/data/tiling-first.pdf", 100, 100, 0, 7, k150},
      {"ZUVI/src/docmodel/hft/tests/data/images.pdf", 200, 200, 0, 7, k150},
      {"ZUVI/src/docmodel/hft/tests/data/images.pdf", 200, 200, 256, 256, k150},
      {"ZUVI/src/docmodel/content/tests/data/type3-bitmap.pdf", 300, 300, 0, 7, 1.0f},
      {"ZUVI/src/docmodel/content/tests/data/type3-bitmap.pdf", 300, 300, 256, 256, k150},
      {"ZUVI/src/docmodel/content/tests/data/text-standard.pdf", 300, 300, 0, 7, k150},
      {"ZUVI/src/docmodel/content/tests/data/text-standard.pdf", 300, 300, 256, 256, k150},
      {"ZUVI/src/docmodel/content/tests/data/text-embedded.pdf", 300, 200, 0, 7, k150},
      {"ZUVI/src/docmodel/fonts/tests/data/nested-fonts.pdf", 300, 200, 0, 7, k150},
      {"ZUVI/src/docmodel/text/tests/data/paragraphs.pdf", 400, 400, 0, 7, 1.0f},
      {"ZUVI/src/docmodel/text/tests/data/paragraphs.pdf", 400, 400, 0, 100, k150},
      {"ZUVI/src/docmodel/fonts/tests/data/type3-ps2pdf.pdf", 595, 842, 0, 100, 1.0f},
  };
  for (const auto& c : cases) {
    const std::string text = FixtureText(c.file);
    ASSERT_FALSE(text.empty()) << c.file;
    EXPECT_EQ(FirstPartDifference(text, c.width, c.height, c.scale, c.partWidth, c.partHeight, PartWay::kOnPageGrid),
              "")
        << c.file << " parts " << c.partWidth << "x" << c.partHeight << " scale " << c.scale;
  }
}

namespace {

// An inline RGB image of w x h pixels of made-up colours, in hexadecimal.
std::string InlineImage(int w, int h, bool interpolate) {
  std::string image = "BI /W " + std::to_string(w) + " /H " + std::to_string(h) + " /CS /RGB /BPC 8 /F /AHx" +
                      (interpolate ? " /I true" : "") + " ID ";
  const char* digits = "0123456789abcdef";
  unsigned value = 12345;
  for (int i = 0; i < 3 * w * h; ++i) {
    value = value * 1103515245u + 12345u;
    const unsigned byte = (value >> 16) & 0xFFu;
    image += digits[byte >> 4];
    image += digits[byte & 0xFu];
  }
  return image + "> EI";
}

}  // namespace

// Images magnified, reduced and turned, and an axial shading, across a page
// wider than a tile, drawn the viewer's way in tiles of 256 and of an odd
// size: a tile's spans start at its edge, the whole page's where the shapes
// start, and each pixel of every tile is the whole page's.
TEST(PageRenderPixels, ImagesAndShadingsInTilesOnThePageGridMatchTheWhole) {
  const std::string content = "q /Sh sh Q q 571.3 0 0 97.7 13.4 250.1 cm " + InlineImage(7, 3, true) + " Q " +
                              "q 550.9 0 0 61.3 23.7 170.2 cm " + InlineImage(9, 2, false) + " Q " +
                              "q 173.1 0 0 21.7 400.3 120.6 cm " + InlineImage(420, 9, true) + " Q " +
                              "q 509.2 91.3 -17.1 95.4 41.7 8.3 cm " + InlineImage(5, 4, true) + " Q";
  const std::string axial =
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [13 0 587 31] /Extend [true true] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0.2] /C1 [0 0.3 1] /N 1 >> >>";
  const std::string pdf = prt::OnePagePdf(content, "<< /Shading << /Sh 5 0 R >> >>", {axial}, "0 0 600 400");
  for (const float scale : {1.0f, 150.0f / 72})
    for (const auto& [w, h] : {std::pair{256, 256}, std::pair{97, 61}})
      EXPECT_EQ(FirstPartDifference(pdf, 600, 400, scale, w, h, PartWay::kOnPageGrid), "")
          << "scale " << scale << " tiles " << w << "x" << h;
}

// A clip of many lines of small text, far from the page's corner, with a
// shading drawn through it: drawn band by band with the band as a clip too,
// each band's mask (placed from the band) covers its pixels as the whole
// page's mask does.
TEST(PageRenderPixels, DenseClipTextDrawsInEveryClippedBandAsOnTheWholePage) {
  std::string content = "q BT /F 3 Tf 2.875 TL 7 Tr 1.125 196.75 Td ";
  for (int line = 0; line < 68; ++line) content += "(ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ) Tj T* ";
  content += "ET /Sh sh Q";
  const std::string pdf =
      prt::OnePagePdf(content, "<< /Font << /F 5 0 R >> /Shading << /Sh 6 0 R >> >>",
                      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>", SolidAxialShading("0.6 0 0.8")});
  for (const float scale : {1.0f, 150.0f / 72})
    for (const int band : {7, 100})
      EXPECT_EQ(FirstPartDifference(pdf, 200, 200, scale, 0, band, PartWay::kClipped), "") << scale << " " << band;
}
