// Page margins: the shifts on their own, then whole pages moved clear of the
// margins in one undo step and read back with pdftotext -bbox; and the
// optimized-save presets with their manager.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "EditLogicService.h"
#include "OptimizedSaveSettingsManager.h"
#include "PageMargins.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLService.h"
#include "bl/PageCommands.h"
#include "bl/PageElementCommands.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/SL/Geometry.h"
#include "support-proxy/conv.h"

namespace elt {
namespace {

using ContentRef = ZUVI::ContentWrapper;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The order is left, top, right, bottom, each the width of a margin. On a 600 x 800 page this
// leaves the area from x = 50 to 550 and from y = 40 to 740.
const SL::RectF kMargins(50, 60, 50, 40);

SL::Quad Box(float left, float bottom, float right, float top) {
  // The corners go top left, top right, bottom left, bottom right. The y axis points up, so top is
  // the larger number.
  return SL::Quad({left, top}, {right, top}, {left, bottom}, {right, bottom});
}

TEST(MarginShift, MovesABoxIntoTheContentArea) {
  const SL::RectF target(50, 740, 550, 40);
  // When a box does not fit, the left and top margins win. The one 600 wide moves by 50 - 10 = 40
  // and then sticks out on the right to 650; the one reaching up to 900 moves by 740 - 900 = -160.
  // A turned quad is judged by its outermost points: its smallest x is 45, hence 5.
  struct Case {
    const char* name;
    SL::Quad quad;
    float dx, dy;
  } cases[] = {
      {"block 100 x 20 from (20, 700)", Box(20, 680, 120, 700), 30, 0},
      {"block 100 x 20 from (100, 790)", Box(100, 770, 200, 790), 0, -50},
      {"block 600 wide from x = 10", Box(10, 480, 610, 500), 40, 0},
      {"past the right margin", Box(500, 300, 580, 320), -30, 0},
      {"path 30 below the bottom margin", Box(200, 10, 300, 60), 0, 30},
      {"taller than the area: top on the top margin", Box(100, 0, 200, 900), 0, -160},
      {"inside, edges included", Box(50, 40, 550, 740), 0, 0},
      {"turned quad", SL::Quad({45, 100}, {60, 110}, {50, 90}, {65, 100}), 5, 0},
  };
  for (const auto& c : cases) {
    const SL::PointF shift = edit::PageMarginManager::Correct(target, c.quad);
    EXPECT_EQ(shift.x, c.dx) << c.name;
    EXPECT_EQ(shift.y, c.dy) << c.name;
  }
  // A quad that is no number moves by no number: the command refuses it.
  const SL::PointF lost = edit::PageMarginManager::Correct(target, Box(kNaN, 0, 10, 10));
  // A comparison with NaN is false, so this passes as soon as one part of the shift is NaN. A
  // shift of (0, 0) would pass the lost box off as one already in place.
  EXPECT_FALSE(lost.x == 0.0f && lost.y == 0.0f);
}

// Two pages of 600 x 800, the second with its media box at (100, 100) and
// the same content shifted with it: text at the edges, a path below the
// bottom margin, a filled square in a group in the left margin.
std::string MarginFixture() {
  // Objects are numbered by their place in this list: 1 catalogue, 2 page tree, 3 and 4 the first
  // page and its contents, 5 and 6 the second, 7 the font. The references written into the strings
  // rely on that order.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"};
  const std::string content =
      "BT /F1 12 Tf 5 785 Td (Top left words) Tj ET "
      "BT /F1 12 Tf 480 400 Td (Right edge words) Tj ET "
      "BT /F1 12 Tf 200 10 Td (Bottom words) Tj ET "
      "BT /F1 12 Tf 200 400 Td (Inside words) Tj ET "
      "0 0 1 rg 300 10 50 50 re f "
      "/Figure << /MCID 0 >> BDC 1 0 0 rg 10 300 20 20 re f EMC";
  for (int k = 0; k < 2; ++k) {
    // The matrix moves the second page's drawing by the same (100, 100) as its media box, so on
    // both pages the content lies the same way to the page edges and needs the same shifts.
    const std::string shift = k == 0 ? "" : "1 0 0 1 100 100 cm ";
    const std::string box = k == 0 ? "[0 0 600 800]" : "[100 100 700 900]";
    // The page about to be added gets number size + 1 and its stream size + 2. With two objects in
    // the list the page is 3 and its contents 4.
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Contents " +
                      std::to_string(objects.size() + 2) + " 0 R /Resources << /Font << /F1 7 0 R >> >> >>");
    objects.push_back(Stream("", "q " + shift + content + " Q"));
  }
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  return WritePdf("edit-logic-margins.pdf", objects);
}

struct Word {
  std::string text;
  float left, bottom, right, top;  // page space
};

// Every word of a saved page by pdftotext -bbox, turned into page space
// (pdftotext measures from the top left of the crop box).
std::vector<Word> WordsOf(const std::string& path, int page, const SL::RectF& media) {
  std::string out;
  EXPECT_EQ(Run({"pdftotext", "-bbox", "-f", std::to_string(page), "-l", std::to_string(page), path, "-"}, &out), 0);
  std::vector<Word> words;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // Relies on pdftotext writing each word element on a line of its own; lines without one are
    // skipped.
    const auto at = line.find("<word ");
    if (at == std::string::npos) continue;
    auto number = [&](const char* key) {
      const auto k = line.find(std::string(key) + "=\"", at);
      // Skips the key and the two characters =" after it, and stof stops at the closing quote. A
      // missing attribute gives NaN and not a plausible number.
      return k == std::string::npos ? kNaN : std::stof(line.substr(k + std::string(key).size() + 2));
    };
    const auto open = line.find('>', at), close = line.find("</word>", at);
    const float xMin = number("xMin"), yMin = number("yMin"), xMax = number("xMax"), yMax = number("yMax");
    // The y values are counted downwards from the top, so they swap roles: the lower edge is the
    // page top minus yMax. On the second page, with its top at 900, a yMax of 112 gives 788.
    words.push_back({line.substr(open + 1, close - open - 1), media.Left() + xMin, media.Top() - yMax,
                     media.Left() + xMax, media.Top() - yMin});
  }
  return words;
}

// Each graphic element's box at any depth, text left out, in walk order.
void GraphicBoxes(const ContentRef& content, std::vector<SL::RectF>* out) {
  int32_t n = 0;
  ZUVI_READ(PDEContentGetNumElements)(content.get(), &n);
  for (int32_t i = 0; i < n; ++i) {
    _PDEElementRec* raw = nullptr;
    ZUVI_READ(PDEContentGetElement)(content.get(), i, &raw);
    const PageElementRef e(raw, true);
    PDEElementType type = PDEElementOther;
    ZUVI_READ(PDEElementGetType)(raw, &type);
    // A container adds no box of its own; its contents are walked in its place. The square inside
    // the group therefore appears as an entry like any other, after the path that precedes it in
    // the content.
    if (type == PDEElementContainer) {
      _PDEContentRec* inner = nullptr;
      ZUVI_READ(PDEContainerGetContent)(raw, &inner);
      GraphicBoxes(ContentRef(inner, true), out);
    } else if (type != PDEElementText) {
      SLRectF box{};
      ZUVI_READ(PDEElementGetBBox)(raw, &box);
      out->push_back(SL::RectF(box));
    }
  }
}

struct PageState {
  std::vector<SL::RectF> graphics;
  std::vector<SLPointF> blocks;
  bool operator==(const PageState& o) const {
    // The counts are compared first so that the loop cannot run past the shorter list. Boxes must
    // match exactly, while block positions may differ by up to 0.001 on each axis.
    if (graphics != o.graphics || blocks.size() != o.blocks.size()) return false;
    for (size_t i = 0; i < blocks.size(); ++i)
      if (std::fabs(blocks[i].x - o.blocks[i].x) > 1e-3f || std::fabs(blocks[i].y - o.blocks[i].y) > 1e-3f)
        return false;
    return true;
  }
};

PageState StateOf(OpenedDocument& doc, unsigned page) {
  PageState s;
  GraphicBoxes(doc.Page(page).GetReadContent(), &s.graphics);
  // Text is recorded by the stored position of its blocks, which is why GraphicBoxes leaves text
  // elements out.
  for (int i = 0; i < doc.TextBlocks(page); ++i) s.blocks.push_back(PlacementOf(doc, page, i).position);
  return s;
}

class Margins : public ::testing::Test {
 protected:
  // The hub starts the shared edit module, whose commands move graphics.
  static void SetUpTestSuite() { hub = SP::GetServiceAs<BLService>("BLService"); }
  static void TearDownTestSuite() { hub.reset(); }
  static inline Ptr<BLService> hub;

  void SetUp() override {
    ASSERT_TRUE(hub);
    // Taken before the test body changes anything; this is the state that an undo must bring back.
    for (unsigned k = 0; k < 2; ++k) before.push_back(StateOf(doc, k));
  }
  // googletest builds a new fixture object for each test, so each one writes the file again and
  // opens its own document with an empty history.
  OpenedDocument doc{MarginFixture()};
  std::vector<PageState> before;
};

TEST_F(Margins, TheTargetIsMeasuredFromTheMediaBox) {
  EXPECT_EQ(edit::PageMarginManager(doc.ptr(), 0).Target(kMargins), SL::RectF(50, 740, 550, 40));
  // Both corners of the media box count: 100 + 50 = 150, 900 - 60 = 840, 700 - 50 = 650 and 100 +
  // 40 = 140.
  EXPECT_EQ(edit::PageMarginManager(doc.ptr(), 1).Target(kMargins), SL::RectF(150, 840, 650, 140));
}

TEST_F(Margins, EveryPageOfTheRequestMovesInOneUndoStep) {
  std::vector<uint32_t> pages{0, 1};
  const unsigned undo = doc.UndoCount();
  // The range only points into the vector, so pages has to outlive the call. FailureOf answers -1
  // when nothing was thrown.
  const Failure f = FailureOf([&] { edit::CreateMargins(doc.ptr(), _PDPageRange{pages.data(), 2}, kMargins); });
  ASSERT_EQ(f.code, -1) << conv::details::w2utf_conv(f.message).str() << " " << f.function;
  EXPECT_EQ(doc.UndoCount(), undo + 1);
  // The words are checked in a saved copy read by another program, so the test also covers what is
  // written to the file and not only the model in memory.
  const std::string saved = SaveCopy(doc, "margins-done");
  const SL::RectF media[] = {SL::RectF(0, 800, 600, 0), SL::RectF(100, 900, 700, 100)};
  for (unsigned k = 0; k < 2; ++k) {
    const SL::RectF target = edit::PageMarginManager(doc.ptr(), k).Target(kMargins);
    const auto words = WordsOf(saved, int(k) + 1, media[k]);
    // The four strings of the fixture hold 3 + 3 + 2 + 2 words. The count also keeps the loop
    // below from passing on an empty list.
    EXPECT_EQ(words.size(), 10u) << k;
    for (const Word& w : words)
      EXPECT_TRUE(target.Contains(SL::RectF(w.left, w.top, w.right, w.bottom)))
          << "page " << k << " " << w.text << " " << w.left << " " << w.bottom << " " << w.right << " " << w.top;
    const PageState now = StateOf(doc, k);
    ASSERT_EQ(now.graphics.size(), 2u);
    for (const SL::RectF& g : now.graphics) EXPECT_TRUE(target.Contains(g)) << k;
    // The path only rises onto the bottom margin; the square in its group
    // only moves right onto the left margin.
    const float x0 = k == 0 ? 0.0f : 100.0f;
    // One offset serves both axes, as the second page is shifted by 100 each way. The path went
    // from y = 10..60 to 40..90. An element's box has its lower edge second and its upper edge
    // fourth, the reverse of the target's order.
    EXPECT_EQ(now.graphics[0], SL::RectF(x0 + 300, x0 + 40, x0 + 350, x0 + 90)) << k;
    // Its left edge goes from 10 to 50, a shift of 40, and the 20 wide square then ends at 70. Its
    // height on the page, 300 to 320, is unchanged.
    EXPECT_EQ(now.graphics[1], SL::RectF(x0 + 50, x0 + 300, x0 + 70, x0 + 320)) << k;
  }
  doc->Undo();
  for (unsigned k = 0; k < 2; ++k) EXPECT_TRUE(StateOf(doc, k) == before[k]) << k;
  const std::string undone = SaveCopy(doc, "margins-undone");
  // The first word starts at x = 5 again, where the fixture's content puts it.
  EXPECT_EQ(WordsOf(undone, 1, media[0]).front().left, 5.0f);
  doc->Redo();
  EXPECT_FALSE(StateOf(doc, 0) == before[0]);
}

// A page past the end fails the request: what ran before is one step, and
// the transaction is closed, so the next command is a step of its own.
TEST_F(Margins, AFailingPageEndsTheTransaction) {
  // The bad page stands between two good ones, which shows both sides: page 0 has been moved by
  // then, and page 1 is never reached.
  std::vector<uint32_t> pages{0, 99, 1};
  const unsigned undo = doc.UndoCount();
  const Failure f = FailureOf([&] { edit::CreateMargins(doc.ptr(), _PDPageRange{pages.data(), 3}, kMargins); });
  EXPECT_NE(f.code, -1);
  EXPECT_EQ(doc.UndoCount(), undo + 1);
  EXPECT_FALSE(StateOf(doc, 0) == before[0]);
  EXPECT_TRUE(StateOf(doc, 1) == before[1]);
  std::vector<uint32_t> second{1};
  _RotatePagesCtx rotate{doc.get(), second.data(), 1, 90};
  doc.Do("RotatePages", &rotate);
  // Had the transaction been left open, the rotation would have joined it and the count would have
  // stayed at one step.
  EXPECT_EQ(doc.UndoCount(), undo + 2);
  // The first undo takes back the rotation alone, so page 0 still has its margins; the second
  // takes back the margins.
  doc->Undo();
  EXPECT_FALSE(StateOf(doc, 0) == before[0]);
  doc->Undo();
  EXPECT_TRUE(StateOf(doc, 0) == before[0]);
}

TEST_F(Margins, RequestsThatMoveNothingOrAreNoNumbersPushNothing) {
  std::vector<uint32_t> pages{0, 1};
  // Nothing to move: the transaction still closes, as one empty step.
  const unsigned undo = doc.UndoCount() + 1;
  // With margins of zero the target is the whole media box, and all the content already lies
  // inside it.
  edit::CreateMargins(doc.ptr(), _PDPageRange{pages.data(), 2}, SL::RectF(0, 0, 0, 0));
  EXPECT_EQ(doc.UndoCount(), undo);
  // One bad number at a time, in different places and of each kind: NaN, infinity and minus
  // infinity. Each must be refused without adding a step, unlike the empty request above.
  for (const SL::RectF& bad : {SL::RectF(kNaN, 0, 0, 0), SL::RectF(0, INFINITY, 0, 0), SL::RectF(0, 0, 0, -INFINITY)}) {
    const Failure f = FailureOf([&] { edit::CreateMargins(doc.ptr(), _PDPageRange{pages.data(), 2}, bad); });
    EXPECT_EQ(f.code, SOResult::kInvalidArgument);
  }
  EXPECT_EQ(doc.UndoCount(), undo);
  for (unsigned k = 0; k < 2; ++k) EXPECT_TRUE(StateOf(doc, k) == before[k]);
  // The transaction was closed each time: a command now is its own step.
  _RotatePagesCtx rotate{doc.get(), pages.data(), 1, 90};
  doc.Do("RotatePages", &rotate);
  EXPECT_EQ(doc.UndoCount(), undo + 1);
  doc->Undo();
  EXPECT_EQ(doc.UndoCount(), undo);
}

// Margins that leave no room still give every block and element a finite
// place, and one undo takes them all back.
TEST_F(Margins, MarginsWiderThanThePageAreUndoneInOneStep) {
  std::vector<uint32_t> pages{0, 1};
  const unsigned undo = doc.UndoCount();
  // The margins cross: on the first page the left one ends at x = 400 and the right one at 200,
  // the top one at y = 300 and the bottom one at 500. The request still counts as valid and is
  // carried out.
  const Failure f = FailureOf(
      [&] { edit::CreateMargins(doc.ptr(), _PDPageRange{pages.data(), 2}, SL::RectF(400, 500, 400, 500)); });
  EXPECT_EQ(f.code, -1);
  EXPECT_EQ(doc.UndoCount(), undo + 1);
  for (unsigned k = 0; k < 2; ++k)
    for (const SL::RectF& g : StateOf(doc, k).graphics)
      EXPECT_TRUE(std::isfinite(g.x1) && std::isfinite(g.y1) && std::isfinite(g.x2) && std::isfinite(g.y2));
  doc->Undo();
  for (unsigned k = 0; k < 2; ++k) EXPECT_TRUE(StateOf(doc, k) == before[k]) << k;
}

TEST_F(Margins, TheModuleServiceHandsTheWorkOn) {
  edit_logic::EditLogicServiceImpl service;
  std::vector<uint32_t> pages{0};
  const _PDPageRange range{pages.data(), 1};
  const SLRectF margins = kMargins;
  // Each pointer is null in turn while the other two are good. The service answers with a code and
  // does not throw, and the state check below shows that no page was touched.
  EXPECT_EQ(service.SetPageMargins(nullptr, &range, &margins), SOResult::kInvalidArgument);
  EXPECT_EQ(service.SetPageMargins(doc.get(), nullptr, &margins), SOResult::kInvalidArgument);
  EXPECT_EQ(service.SetPageMargins(doc.get(), &range, nullptr), SOResult::kInvalidArgument);
  EXPECT_TRUE(StateOf(doc, 0) == before[0]);
  EXPECT_EQ(service.SetPageMargins(doc.get(), &range, &margins), SOResult::kOk);
  EXPECT_FALSE(StateOf(doc, 0) == before[0]);

  EXPECT_EQ(service.GetOptimizedSaveSettingsManager(nullptr), SOResult::kInvalidArgument);
  BLOptimizedSaveSettingsManager* first = nullptr;
  BLOptimizedSaveSettingsManager* second = nullptr;
  ASSERT_EQ(service.GetOptimizedSaveSettingsManager(&first), SOResult::kOk);
  ASSERT_EQ(service.GetOptimizedSaveSettingsManager(&second), SOResult::kOk);
  const auto a = Ptr<BLOptimizedSaveSettingsManager>::Attach(first);
  const auto b = Ptr<BLOptimizedSaveSettingsManager>::Attach(second);
  // Both calls hand out the same object, each with a reference of its own that a and b release.
  // Settings are therefore shared between callers.
  EXPECT_EQ(first, second);
  // One caller's level is what the next one reads.
  a->SetByQuality(2);
  PDOptSaveSettings read{};
  b->GetData(&read);
  // 25 is the flags value of level 2, which was set through the other pointer.
  EXPECT_EQ(read.flags, 25u);
}

bool Same(const PDOptSaveSettings& s, uint32_t flags, uint32_t quality, uint32_t resolution) {
  return s.flags == flags && s.quality == quality && s.resolution == resolution;
}

TEST(OptimizedSave, PresetsByLevel) {
  // From level 5 up the flags stay at 16 and the quality keeps the level as given, even the
  // largest 32-bit value. The resolution of 0 in those rows is that of a fresh object, not part of
  // a preset.
  struct Case {
    uint32_t level, flags, resolution;
  } cases[] = {{0, 31, 96}, {1, 29, 96}, {2, 25, 150}, {3, 17, 300}, {4, 16, 300}, {5, 16, 0}, {0xFFFFFFFFu, 16, 0}};
  for (const auto& c : cases) {
    BL::OptimizedSaveSettings s;
    s.SetByQuality(c.level);
    EXPECT_TRUE(Same(s, c.flags, c.level, c.resolution)) << c.level << ": " << s.flags << " " << s.resolution;
  }
  // Past the presets the resolution stays as it was.
  BL::OptimizedSaveSettings s;
  s.SetByQuality(3);
  // Level 3 has set the resolution to 300; level 7 changes only the flags and the quality, so 300
  // remains.
  s.SetByQuality(7);
  EXPECT_TRUE(Same(s, 16, 7, 300));
}

TEST(OptimizedSave, TheManagerKeepsOneWholeRecord) {
  const auto manager = CreateOptimizedSaveSettingsManager();
  ASSERT_TRUE(manager);
  // Starts with ones so that the zeros read back are known to have been written by GetData.
  PDOptSaveSettings out{1, 1, 1};
  manager->GetData(&out);
  EXPECT_TRUE(Same(out, 0, 0, 0));
  manager->SetByQuality(7);
  manager->GetData(&out);
  EXPECT_TRUE(Same(out, 16, 7, 0));
  // Values that match no preset: SetData must store them as they are, without fitting them to a
  // level.
  const PDOptSaveSettings own{5, 9, 200};
  manager->SetData(&own);
  manager->GetData(&out);
  EXPECT_TRUE(Same(out, 5, 9, 200));
  EXPECT_EQ(FailureOf([&] { manager->GetData(nullptr); }).code, SOResult::kInvalidArgument);
  EXPECT_EQ(FailureOf([&] { manager->SetData(nullptr); }).code, SOResult::kInvalidArgument);
  // The two refused calls must leave the stored record whole, so the caller's own values are read
  // once more.
  manager->GetData(&out);
  EXPECT_TRUE(Same(out, 5, 9, 200));
  manager->SetByQuality(2);
  manager->GetData(&out);
  EXPECT_TRUE(Same(out, 25, 2, 150));
}

}  // namespace
}  // namespace elt
