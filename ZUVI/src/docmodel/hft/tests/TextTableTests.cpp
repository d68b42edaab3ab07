// Text elements, items, states, fonts, character iterators and text blocks
// through the content read and write tables, over text.pdf: five pages with
// text on pages 2 (Courier, Courier under a cm, embedded Liberation Serif)
// and 3 only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "MinimalPdf.h"
#include "DocTableSupport.h"
#include "document/Document.h"
#include "hft/TextRecords.h"
#include "hft/TextSupport.h"
#include "support-proxy/atoms.h"
#include "text/TextBlockBuilder.h"

namespace {

using namespace doctable;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Pages build their blocks on load once the content model does so; until
// then the test builds them from the content as that load will. Building
// splits each space into an item of its own ("Hello", " ", "world"), so the
// tests read the items in that form either way.
void BuildBlocks(_PDDocRec* doc) {
  for (int i = 0; i < doc->GetPageCount(); ++i) {
    auto page = doc->GetPage_DontLoad(i);
    page->Load();
    if (page->GetTextBlocksCount() > 0) continue;
    std::vector<std::shared_ptr<Core::TextBlock>> blocks;
    auto sequence = page->LockSequence_Read();
    Core::TextBlockBuilder::CreateForSequence(sequence, blocks);
    page->UnlockSequence_Read();
    page->SetTextBlocks(blocks);
  }
}

struct TextDoc {
  explicit TextDoc(int pageIndex = 2, const char* file = "text.pdf") {
    doc = Open(Fixture(file));
    EXPECT_NE(doc, nullptr);
    if (!doc) return;
    BuildBlocks(doc);
    EXPECT_EQ(PD(PDDocAcquirePage)(doc, pageIndex, &page), PDResultOK);
    EXPECT_EQ(PR(PDPageGetReadOnlyContent)(page, &content), PDResultOK);
  }
  ~TextDoc() { Close(); }
  void Close() {
    if (content) PR(PDEContentRelease)(content);
    if (page) PD(PDPageRelease)(page);
    if (doc) PD(PDDocClose)(doc);
    content = nullptr, page = nullptr, doc = nullptr;
  }
  // The text elements of the page, in content order.
  std::vector<_PDEElementRec*> Texts() {
    std::vector<_PDEElementRec*> out;
    int32_t n = 0;
    PR(PDEContentGetNumElements)(content, &n);
    for (int32_t i = 0; i < n; ++i) {
      _PDEElementRec* e = nullptr;
      PR(PDEContentGetElement)(content, i, &e);
      PDEElementType type = PDEElementOther;
      PR(PDEElementGetType)(e, &type);
      if (type == PDEElementText) {
        out.push_back(e);
        held.push_back(e);
      } else {
        PR(PDEElementRelease)(e);
      }
    }
    return out;
  }
  _PDETextItemRec* Item(size_t element, int32_t index = 0) {
    const auto texts = Texts();
    EXPECT_LT(element, texts.size());
    _PDETextItemRec* item = nullptr;
    if (element < texts.size()) {
      EXPECT_EQ(PR(PDETextGetItem)(texts[element], index, &item), PDResultOK);
    }
    items.push_back(item);
    return item;
  }
  void Release() {
    for (auto* e : held) PR(PDEElementRelease)(e);
    for (auto* i : items) PR(PDETextItemRelease)(i);
    held.clear(), items.clear();
  }

  _PDDocRec* doc = nullptr;
  _PDPageRec* page = nullptr;
  _PDEContentRec* content = nullptr;
  std::vector<_PDEElementRec*> held;
  std::vector<_PDETextItemRec*> items;
};

std::string Bytes(_PDETextItemRec* item) {
  uint32_t n = 0;
  EXPECT_EQ(PR(PDETextItemCopyChars)(item, nullptr, 0, &n), PDResultOK);
  std::string s(n, '\0');
  if (n) {
    EXPECT_EQ(PR(PDETextItemCopyChars)(item, reinterpret_cast<uint8_t*>(s.data()), n, &n), PDResultOK);
  }
  return s;
}

std::u32string Unicode(_PDETextItemRec* item) {
  int32_t n = 0;
  EXPECT_EQ(PR(PDETextItemGetUnicodeText)(item, nullptr, 0, &n), PDResultOK);
  std::vector<uint32_t> v(size_t(n) + 1);
  EXPECT_EQ(PR(PDETextItemGetUnicodeText)(item, v.data(), uint32_t(n), &n), PDResultOK);
  return std::u32string(v.begin(), v.begin() + n);
}

_PDEFontRec* FontOf(_PDETextItemRec* item) {
  _PDETextStateRec* state = nullptr;
  EXPECT_EQ(PR(PDETextItemGetTextState)(item, &state), PDResultOK);
  _PDEFontRec* font = nullptr;
  EXPECT_EQ(PR(PDETextStateGetFont)(state, &font), PDResultOK);
  PR(PDETextStateRelease)(state);
  return font;
}

std::string AtomText(uint32_t atom) {
  const char* text = nullptr;
  if (SLGetStringFromAtom(atom, &text) != 0 || !text) return "";
  return text;
}

// ------------------------------------------------------------- items

TEST(TextItems, ItemsGiveTheirCharactersGeometryAndTextState) {
  TextDoc f;
  ASSERT_EQ(f.Texts().size(), 3u);
  _PDETextItemRec* hello = f.Item(0);
  ASSERT_NE(hello, nullptr);
  int32_t n = 0;
  EXPECT_EQ(PR(PDETextItemGetNumChars)(hello, &n), PDResultOK);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(Bytes(hello), "Hello");
  EXPECT_EQ(Unicode(hello), U"Hello");

  // The buffer rules: the size first, 10 one byte short.
  uint32_t size = 0;
  uint8_t buffer[16] = {};
  EXPECT_EQ(PR(PDETextItemCopyChars)(hello, buffer, 4, &size), PDResultBufferTooSmall);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(PR(PDETextItemCopyCharsByIndex)(hello, 4, buffer, 1, &size), PDResultOK);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(buffer[0], 'o');
  uint32_t u = 0;
  int32_t count = 0;
  EXPECT_EQ(PR(PDETextItemGetUnicodeChar)(hello, 1, &u, 0, &count), PDResultBufferTooSmall);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(PR(PDETextItemGetUnicodeChar)(hello, 1, &u, 1, &count), PDResultOK);
  EXPECT_EQ(u, uint32_t('e'));
  std::vector<uint32_t> shortText(4);
  EXPECT_EQ(PR(PDETextItemGetUnicodeText)(hello, shortText.data(), 4, &count), PDResultBufferTooSmall);
  EXPECT_EQ(count, 5);

  // Courier at 10: every advance 6 wide, 10 high; glyphs follow each other
  // from the text matrix's origin.
  float adv[2] = {};
  EXPECT_EQ(PR(PDETextItemGetCharSize)(hello, 3, adv), PDResultOK);
  EXPECT_FLOAT_EQ(adv[0], 6);
  EXPECT_FLOAT_EQ(adv[1], 10);
  SLQuad q{};
  EXPECT_EQ(PR(PDETextItemGetCharQuad)(hello, 2, &q), PDResultOK);
  EXPECT_NEAR(q.p1.x, 52, 1e-3);
  EXPECT_NEAR(q.p2.x, 58, 1e-3);
  EXPECT_GT(q.p1.y, 360);
  EXPECT_LT(q.p3.y, 360);
  SLMatrix tm{};
  EXPECT_EQ(PR(PDETextItemGetTextMatrix)(hello, &tm), PDResultOK);
  EXPECT_FLOAT_EQ(tm.h, 40);
  EXPECT_FLOAT_EQ(tm.v, 360);
  SLRectF box{};
  int32_t any = 0;
  EXPECT_EQ(PR(PDETextItemGetBBox)(hello, nullptr, &box), PDResultInvalidArgument);
  EXPECT_EQ(PR(PDETextItemGetBBox)(hello, &any, &box), PDResultOK);
  EXPECT_NEAR(box.x1, 40, 1e-3);
  EXPECT_NEAR(box.x2, 70, 1e-3);

  // The item under a cm: its quads carry the cm, its text matrix does not.
  _PDETextItemRec* moved = f.Item(1);
  EXPECT_EQ(PR(PDETextItemGetTextMatrix)(moved, &tm), PDResultOK);
  EXPECT_FLOAT_EQ(tm.h, 40);
  EXPECT_FLOAT_EQ(tm.v, 200);
  EXPECT_EQ(PR(PDETextItemGetCharQuad)(moved, 0, &q), PDResultOK);
  EXPECT_NEAR(q.p1.x, 50, 1e-3);
  EXPECT_NEAR(q.p2.x, 62, 1e-3);

  _PDETextStateRec* state = nullptr;
  EXPECT_EQ(PR(PDETextItemGetTextState)(moved, &state), PDResultOK);
  float v = 0;
  EXPECT_EQ(PR(PDETextStateGetFontSize)(state, &v), PDResultOK);
  EXPECT_FLOAT_EQ(v, 20);
  EXPECT_EQ(PR(PDETextStateGetHorzScaling)(state, &v), PDResultOK);
  EXPECT_FLOAT_EQ(v, 100);
  PR(PDETextStateRelease)(state);

  // Every index outside the characters, as a table.
  for (int32_t bad : {-1, 5, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(PR(PDETextItemGetCharQuad)(hello, bad, &q), PDResultIndexOutOfRange);
    EXPECT_EQ(PR(PDETextItemGetCharSize)(hello, bad, adv), PDResultIndexOutOfRange);
    EXPECT_EQ(PR(PDETextItemCopyCharsByIndex)(hello, bad, buffer, 16, &size), PDResultIndexOutOfRange);
    EXPECT_EQ(PR(PDETextItemGetUnicodeChar)(hello, bad, &u, 1, &count), PDResultIndexOutOfRange);
  }
  _PDETextItemRec* none = nullptr;
  int32_t items = 0;
  EXPECT_EQ(PR(PDETextGetNumItems)(f.Texts()[0], &items), PDResultOK);
  EXPECT_EQ(items, 3);  // "Hello", its space, "world"
  EXPECT_EQ(PR(PDETextGetItem)(f.Texts()[0], items, &none), PDResultIndexOutOfRange);
  EXPECT_EQ(PR(PDETextGetItem)(f.Texts()[0], -1, &none), PDResultIndexOutOfRange);
  f.Release();
}

TEST(TextItems, OutlinesAndVerticalMetricsComeFromTheFont) {
  TextDoc f;
  _PDETextItemRec* serif = f.Item(2);
  struct Count {
    int moves = 0, segments = 0;
  } counted;
  PDETextItemOutlineProcs procs{};
  procs.moveTo = [](void* d, const SLPointF*) { ++static_cast<Count*>(d)->moves; };
  procs.lineTo = [](void* d, const SLPointF*) { ++static_cast<Count*>(d)->segments; };
  procs.conicTo = [](void* d, const SLPointF*, const SLPointF*) { ++static_cast<Count*>(d)->segments; };
  procs.cubicTo = [](void* d, const SLPointF*, const SLPointF*, const SLPointF*) {
    ++static_cast<Count*>(d)->segments;
  };
  EXPECT_EQ(PR(PDETextItemGetCharOutline)(serif, 0, nullptr, &counted), PDResultInvalidArgument);
  EXPECT_EQ(PR(PDETextItemGetCharOutline)(serif, 0, &procs, &counted), PDResultOK);
  EXPECT_GE(counted.moves, 1);  // an "S" has one contour
  EXPECT_GT(counted.segments, 4);
  uint64_t face = 0;
  uint32_t glyph = 0;
  float width = -1;
  EXPECT_EQ(PR(PDETextItemGetCharOutlineSource)(serif, 0, &face, &glyph, &width), PDResultOK);
  EXPECT_NE(face, 0u);
  EXPECT_NE(glyph, 0u);
  float metric[3] = {-1, -1, -1};
  EXPECT_EQ(PR(PDETextItemGetCharVertMetric)(serif, 0, metric), PDResultOK);
  _PDEContentRec* proc = nullptr;
  EXPECT_EQ(PR(PDETextItemGetCharProc)(serif, 0, &proc), PDResultNoUsableFont);  // not a Type 3 font

  // A free item has no font.
  _PDETextItemRec* free = PW(PDECreateTextItem)();
  const uint8_t a = 'a';
  EXPECT_EQ(PW(PDETextItemSetChars)(free, &a, 1), PDResultNoUsableFont);
  PR(PDETextItemRelease)(free);
  f.Release();
}

// A file of the numbered objects given, in order, with a cross-reference table.
std::filesystem::path WritePdf(const std::vector<std::string>& objects, const std::string& name) {
  const std::string out = testpdf::MinimalPdf(objects);
  const auto path = WorkDir() / name;
  std::ofstream(path, std::ios::binary) << out;
  return path;
}

// A one-page file whose text "ABZ" is shown in a Type 3 font: A is an
// uncoloured glyph (d1) that sets a colour anyway, B a coloured one (d0) that
// paints once in the text's colour and once in its own, Z is not in CharProcs.
std::filesystem::path Type3File() {
  const std::string a = "10 0 0 0 10 10 d1 1 0 0 rg 0 0 10 10 re f";
  const std::string b = "10 0 d0 0 0 5 5 re f 0 1 0 rg 5 5 5 5 re f";
  const std::string page = "BT /T 12 Tf 10 10 Td (ABZ) Tj ET";
  return WritePdf(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /Font << /T 5 0 R >> "
          ">> >>",
          "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "\nendstream",
          "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /CharProcs << /a 6 0 R "
          "/b 7 0 R >> /Encoding << /Differences [65 /a /b 90 /zz] >> /FirstChar 65 /LastChar 90 /Widths [10 10] >>",
          "<< /Length " + std::to_string(a.size()) + " >>\nstream\n" + a + "\nendstream",
          "<< /Length " + std::to_string(b.size()) + " >>\nstream\n" + b + "\nendstream",
      },
      "type3-procs.pdf");
}

// A font that is neither embedded nor installed is drawn with a substitute
// whose glyphs are stretched to the font's own widths. Codes H and I both
// show the glyph H, I at twice H's width; what the outline is drawn from
// names the width with the glyph, and not the size.
TEST(TextItems, SubstituteOutlinesSpanTheFontsOwnWidths) {
  const std::string page = "BT /F 12 Tf 10 10 Td (HI) Tj /F 30 Tf (H) Tj ET";
  _PDDocRec* doc = Open(WritePdf(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /Font << /F 5 0 R >> "
          ">> >>",
          "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "\nendstream",
          "<< /Type /Font /Subtype /TrueType /BaseFont /NoSuchFaceAnywhere /FirstChar 72 /LastChar 73"
          " /Widths [722 1444] /Encoding << /Differences [73 /H] >>"
          " /FontDescriptor << /Type /FontDescriptor /FontName /NoSuchFaceAnywhere /Flags 32 >> >>",
      },
      "substitute-widths.pdf"));
  ASSERT_NE(doc, nullptr);
  _PDPageRec* page0 = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(doc, 0, &page0), PDResultOK);
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PR(PDPageGetReadOnlyContent)(page0, &content), PDResultOK);
  _PDEElementRec* text = nullptr;
  ASSERT_EQ(PR(PDEContentGetElement)(content, 0, &text), PDResultOK);
  _PDETextItemRec* item = nullptr;
  ASSERT_EQ(PR(PDETextGetItem)(text, 0, &item), PDResultOK);
  struct Extent {
    float minX = 1e9f, maxX = -1e9f;
    void Add(const SLPointF* p) { minX = std::min(minX, p->x), maxX = std::max(maxX, p->x); }
    float Width() const { return maxX - minX; }
  };
  PDETextItemOutlineProcs procs{};
  procs.moveTo = [](void* d, const SLPointF* p) { static_cast<Extent*>(d)->Add(p); };
  procs.lineTo = [](void* d, const SLPointF* p) { static_cast<Extent*>(d)->Add(p); };
  procs.conicTo = [](void* d, const SLPointF* c, const SLPointF* e) {
    static_cast<Extent*>(d)->Add(c), static_cast<Extent*>(d)->Add(e);
  };
  procs.cubicTo = [](void* d, const SLPointF* a, const SLPointF* b, const SLPointF* e) {
    static_cast<Extent*>(d)->Add(a), static_cast<Extent*>(d)->Add(b), static_cast<Extent*>(d)->Add(e);
  };
  Extent h, i;
  EXPECT_EQ(PR(PDETextItemGetCharOutline)(item, 0, &procs, &h), PDResultOK);
  EXPECT_EQ(PR(PDETextItemGetCharOutline)(item, 1, &procs, &i), PDResultOK);
  // In glyph units: an H of a 722 advance is some 500 to 722 wide.
  EXPECT_GT(h.Width(), 450.0f);
  EXPECT_LT(h.Width(), 722.0f);
  EXPECT_NEAR(i.Width(), 2 * h.Width(), 0.02f * h.Width());

  struct Source {
    uint64_t face = 0;
    uint32_t glyph = 0;
    float width = -1;
  };
  auto sourceOf = [](_PDETextItemRec* of, int32_t k) {
    Source s;
    EXPECT_EQ(PR(PDETextItemGetCharOutlineSource)(of, k, &s.face, &s.glyph, &s.width), PDResultOK) << k;
    return s;
  };
  _PDETextItemRec* larger = nullptr;
  int32_t items = 0;
  ASSERT_EQ(PR(PDETextGetNumItems)(text, &items), PDResultOK);
  ASSERT_EQ(items, 2);
  ASSERT_EQ(PR(PDETextGetItem)(text, 1, &larger), PDResultOK);
  const Source sh = sourceOf(item, 0), si = sourceOf(item, 1), big = sourceOf(larger, 0);
  EXPECT_NE(sh.face, 0u);
  EXPECT_EQ(si.face, sh.face);
  EXPECT_EQ(si.glyph, sh.glyph) << "I shows the glyph H";
  EXPECT_FLOAT_EQ(sh.width, 722.0f);
  EXPECT_FLOAT_EQ(si.width, 1444.0f) << "the stretch tells the two apart";
  EXPECT_EQ(big.face, sh.face);
  EXPECT_EQ(big.glyph, sh.glyph);
  EXPECT_EQ(big.width, sh.width) << "the size is not the outline's";
  uint64_t face = 0;
  uint32_t glyph = 0;
  float width = 0;
  EXPECT_EQ(PR(PDETextItemGetCharOutlineSource)(item, 2, &face, &glyph, &width), PDResultIndexOutOfRange);
  EXPECT_EQ(PR(PDETextItemGetCharOutlineSource)(item, 0, nullptr, &glyph, &width), PDResultInvalidArgument);
  PR(PDETextItemRelease)(larger);
  PR(PDETextItemRelease)(item);
  PR(PDEElementRelease)(text);
  PR(PDEContentRelease)(content);
  PD(PDPageRelease)(page0);
  PD(PDDocClose)(doc);
}

// Whether each element of a glyph procedure has a fill colour of its own;
// one without answers whether it is the text's (a coloured glyph's, which
// takes each colour of its text until it sets its own) or no colour (an
// uncoloured glyph's, painted whole in the text's fill colour).
std::vector<bool> OwnFillColours(_PDEContentRec* proc, int32_t unset) {
  std::vector<bool> out;
  int32_t n = 0;
  EXPECT_EQ(PR(PDEContentGetNumElements)(proc, &n), PDResultOK);
  for (int32_t k = 0; k < n; ++k) {
    _PDEElementRec* e = nullptr;
    EXPECT_EQ(PR(PDEContentGetElement)(proc, k, &e), PDResultOK);
    _PDEGStateRec* gs = nullptr;
    EXPECT_EQ(PR(PDEElementGetGState)(e, &gs), PDResultOK);
    _PDEColorRec* color = nullptr;
    const int32_t got = PR(PDEGStateGetFillColor)(gs, &color);
    EXPECT_EQ(got, color ? int32_t(PDResultOK) : unset);
    out.push_back(color != nullptr);
    if (color) PR(PDEColorRelease)(color);
    PR(PDEGStateRelease)(gs);
    PR(PDEElementRelease)(e);
  }
  return out;
}

TEST(TextItems, Type3GlyphProceduresComeAsContentsWithTheirOwnColoursOnly) {
  _PDDocRec* doc = Open(Type3File());
  ASSERT_NE(doc, nullptr);
  _PDPageRec* page = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PR(PDPageGetReadOnlyContent)(page, &content), PDResultOK);
  _PDEElementRec* text = nullptr;
  ASSERT_EQ(PR(PDEContentGetElement)(content, 0, &text), PDResultOK);
  _PDETextItemRec* item = nullptr;
  ASSERT_EQ(PR(PDETextGetItem)(text, 0, &item), PDResultOK);
  int32_t chars = 0;
  ASSERT_EQ(PR(PDETextItemGetNumChars)(item, &chars), PDResultOK);
  ASSERT_EQ(chars, 3);
  uint64_t face = 0;
  uint32_t glyph = 0;
  float width = 0;
  // A glyph procedure is drawn from no face.
  EXPECT_EQ(PR(PDETextItemGetCharOutlineSource)(item, 0, &face, &glyph, &width), PDResultNoUsableFont);

  const std::vector<std::vector<bool>> expected = {{false}, {false, true}};
  const int32_t unset[] = {PDResultOK, PDResultInherited};
  for (int32_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    _PDEContentRec* proc = nullptr;
    ASSERT_EQ(PR(PDETextItemGetCharProc)(item, k, &proc), PDResultOK);
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(OwnFillColours(proc, unset[k]), expected[size_t(k)]);
    PR(PDEContentRelease)(proc);
  }
  _PDEContentRec* none = reinterpret_cast<_PDEContentRec*>(&chars);
  EXPECT_EQ(PR(PDETextItemGetCharProc)(item, 2, &none), PDResultOK);  // no procedure for /zz
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(PR(PDETextItemGetCharProc)(item, 3, &none), PDResultIndexOutOfRange);
  EXPECT_EQ(PR(PDETextItemGetCharProc)(item, 0, nullptr), PDResultInvalidArgument);

  PR(PDETextItemRelease)(item);
  PR(PDEElementRelease)(text);
  PR(PDEContentRelease)(content);
  PD(PDPageRelease)(page);
  PD(PDDocClose)(doc);
}

TEST(TextItems, CharacterEditsOnAnItemWithAFont) {
  TextDoc f;
  _PDEFontRec* courier = FontOf(f.Item(0));
  ASSERT_NE(courier, nullptr);
  _PDETextStateRec* state = PW(PDECreateTextState)();
  EXPECT_EQ(PW(PDETextStateSetFont)(state, courier), PDResultOK);
  EXPECT_EQ(PW(PDETextStateSetFontSize)(state, 10), PDResultOK);
  _PDETextItemRec* item = PW(PDECreateTextItem)();
  EXPECT_EQ(PW(PDETextItemSetTextState)(item, state), PDResultOK);
  EXPECT_EQ(PW(PDETextItemSetChars)(item, nullptr, 0), PDResultOK);  // nothing to do
  EXPECT_EQ(PW(PDETextItemSetChars)(item, reinterpret_cast<const uint8_t*>("abcd"), 4), PDResultOK);
  EXPECT_EQ(Bytes(item), "abcd");
  float adv[2] = {};
  EXPECT_EQ(PR(PDETextItemGetCharSize)(item, 0, adv), PDResultOK);
  EXPECT_FLOAT_EQ(adv[0], 6);

  // Removals that reach past the characters remove nothing.
  struct Row {
    int32_t index, count, result;
  };
  for (const Row& r : {Row{2, 3, PDResultIndexOutOfRange}, Row{4, 1, PDResultIndexOutOfRange},
                       Row{-1, 1, PDResultIndexOutOfRange}, Row{1, INT_MAX, PDResultIndexOutOfRange},
                       Row{0, 0, PDResultOK}, Row{0, -1, PDResultOK}}) {
    SCOPED_TRACE(r.index);
    EXPECT_EQ(PW(PDETextItemRemoveChars)(item, r.index, r.count), r.result);
    EXPECT_EQ(Bytes(item), "abcd");
  }
  EXPECT_EQ(PW(PDETextItemRemoveChars)(item, 1, 2), PDResultOK);
  EXPECT_EQ(Bytes(item), "ad");
  EXPECT_EQ(PW(PDETextItemInsertChars)(item, 1, reinterpret_cast<const uint8_t*>("xy"), 2), PDResultOK);
  EXPECT_EQ(PW(PDETextItemInsertChars)(item, 99, reinterpret_cast<const uint8_t*>("z"), 1), PDResultOK);
  EXPECT_EQ(Bytes(item), "axydz");
  const uint32_t unicode[] = {'B', 'C'};
  EXPECT_EQ(PW(PDETextItemInsertUnicodeChar)(item, 0, unicode, 0), PDResultOK);
  EXPECT_EQ(PW(PDETextItemInsertUnicodeChar)(item, 0, unicode, 2), PDResultOK);
  EXPECT_EQ(Bytes(item), "BCaxydz");
  EXPECT_EQ(Unicode(item), U"BCaxydz");

  // A copy owns its characters.
  _PDETextItemRec* copy = nullptr;
  EXPECT_EQ(PW(PDETextItemCopy)(item, &copy), PDResultOK);
  EXPECT_EQ(PW(PDETextItemRemoveChars)(copy, 0, 7), PDResultOK);
  EXPECT_EQ(Bytes(item), "BCaxydz");
  EXPECT_EQ(Bytes(copy), "");
  PR(PDETextItemRelease)(copy);
  PR(PDETextItemRelease)(item);
  PR(PDETextStateRelease)(state);
  PR(PDEFontRelease)(courier);
  f.Release();
}

TEST(TextItems, TextMatrixAndGraphicsStateKeepWhatTheItemIsShownUnder) {
  TextDoc f;
  _PDETextItemRec* moved = f.Item(1);  // text matrix (1 0 0 1 40 200) under the cm (1 0 0 1 10 20)
  EXPECT_EQ(PW(PDETextItemSetTextMatrix)(moved, 2, 0, 0, 2, 5, 5), PDResultOK);
  SLMatrix tm{};
  EXPECT_EQ(PR(PDETextItemGetTextMatrix)(moved, &tm), PDResultOK);
  EXPECT_FLOAT_EQ(tm.a, 2);
  EXPECT_FLOAT_EQ(tm.h, 5);
  SLQuad q{};
  EXPECT_EQ(PR(PDETextItemGetCharQuad)(moved, 0, &q), PDResultOK);
  EXPECT_NEAR(q.p1.x, 15, 1e-3);   // 5 + the cm's 10
  EXPECT_NEAR(q.p2.x, 39, 1e-3);   // and 12 wide at scale 2
  // A singular text matrix, and NaN in one, do not stop the item.
  EXPECT_EQ(PW(PDETextItemSetTextMatrix)(moved, 0, 0, 0, 0, 0, 0), PDResultOK);
  EXPECT_EQ(PW(PDETextItemSetTextMatrix)(moved, kNaN, 0, 0, 1, 0, 0), PDResultOK);
  EXPECT_EQ(PW(PDETextItemSetTextMatrix)(moved, 1, 0, 0, 1, 40, 200), PDResultOK);
  EXPECT_EQ(PR(PDETextItemGetCharQuad)(moved, 0, &q), PDResultOK);
  EXPECT_NEAR(q.p1.x, 50, 1e-3);

  // A red state set on the item colours it; a null state resets the colour
  // but keeps the matrix.
  _PDEGStateRec* gs = nullptr;
  EXPECT_EQ(PR(PDETextItemGetGState)(moved, &gs), PDResultOK);
  _PDEColorRec* red = nullptr;
  PW(PDECreateColorRGB)(1, 0, 0, &red);
  PW(PDEGStateSetFillColor)(gs, red);
  EXPECT_EQ(PW(PDETextItemSetGState)(moved, gs), PDResultOK);
  EXPECT_EQ(moved->phrase->m_Params.fillColor, red->color);
  EXPECT_NEAR(moved->phrase->m_Params.ctm.E(), 50, 1e-3);
  EXPECT_EQ(PW(PDETextItemSetGState)(moved, nullptr), PDResultOK);
  EXPECT_NE(moved->phrase->m_Params.fillColor, red->color);
  EXPECT_NEAR(moved->phrase->m_Params.ctm.E(), 50, 1e-3);
  PR(PDEColorRelease)(red);
  PR(PDEGStateRelease)(gs);
  f.Release();
}

// A state read from an item holds that item's parameters until the item's
// are set anew; items shown under another state do not share it.
TEST(TextItems, AnItemHasTheGStateReadFromItUntilItsStateIsSet) {
  TextDoc f;
  _PDETextItemRec* item = f.Item(1);
  _PDEGStateRec* gs = nullptr;
  ASSERT_EQ(PR(PDETextItemGetGState)(item, &gs), PDResultOK);
  uint8_t same = 0;
  EXPECT_EQ(PR(PDETextItemHasGState)(item, gs, &same), PDResultOK);
  EXPECT_EQ(same, 1);
  EXPECT_EQ(PR(PDETextItemHasGState)(nullptr, gs, &same), PDResultInvalidArgument);
  EXPECT_EQ(PR(PDETextItemHasGState)(item, nullptr, &same), PDResultInvalidArgument);
  EXPECT_EQ(PR(PDETextItemHasGState)(item, gs, nullptr), PDResultInvalidArgument);
  // Moving the item changes only its matrix, which is its own.
  ASSERT_EQ(PW(PDETextItemSetTextMatrix)(item, 1, 0, 0, 1, 70, 300), PDResultOK);
  EXPECT_EQ(PR(PDETextItemHasGState)(item, gs, &same), PDResultOK);
  EXPECT_EQ(same, 1);

  // The item takes a copy with another width: the read one no longer holds it.
  _PDEGStateRec* wide = PR(PDEGStateCopy)(gs);
  PW(PDEGStateSetLineWidth)(wide, 3);
  EXPECT_EQ(PR(PDETextItemHasGState)(item, wide, &same), PDResultOK);
  EXPECT_EQ(same, 0);
  ASSERT_EQ(PW(PDETextItemSetGState)(item, wide), PDResultOK);
  EXPECT_EQ(PR(PDETextItemHasGState)(item, gs, &same), PDResultOK);
  EXPECT_EQ(same, 0);
  EXPECT_EQ(PR(PDETextItemHasGState)(item, wide, &same), PDResultOK);
  EXPECT_EQ(same, 1);
  PR(PDEGStateRelease)(wide);
  PR(PDEGStateRelease)(gs);
  f.Release();
}

// The same for the text state, which a reader sees without the text matrix:
// moving the item keeps it, another size or spacing does not.
TEST(TextItems, AnItemHasTheTextStateReadFromItUntilItsStateIsSet) {
  TextDoc f;
  _PDETextItemRec* item = f.Item(1);
  _PDETextStateRec* ts = nullptr;
  ASSERT_EQ(PR(PDETextItemGetTextState)(item, &ts), PDResultOK);
  uint8_t same = 0;
  EXPECT_EQ(PR(PDETextItemHasTextState)(item, ts, &same), PDResultOK);
  EXPECT_EQ(same, 1);
  EXPECT_EQ(PR(PDETextItemHasTextState)(nullptr, ts, &same), PDResultInvalidArgument);
  EXPECT_EQ(PR(PDETextItemHasTextState)(item, nullptr, &same), PDResultInvalidArgument);
  EXPECT_EQ(PR(PDETextItemHasTextState)(item, ts, nullptr), PDResultInvalidArgument);
  ASSERT_EQ(PW(PDETextItemSetTextMatrix)(item, 2, 0, 0, 2, 70, 300), PDResultOK);
  EXPECT_EQ(PR(PDETextItemHasTextState)(item, ts, &same), PDResultOK);
  EXPECT_EQ(same, 1);

  const struct {
    const char* what;
    int32_t (*change)(_PDETextStateRec*);
  } changes[] = {
      {"size", [](_PDETextStateRec* s) { return PW(PDETextStateSetFontSize)(s, 31); }},
      {"char spacing", [](_PDETextStateRec* s) { return PW(PDETextStateSetCharSpacing)(s, 0.5f); }},
      {"word spacing", [](_PDETextStateRec* s) { return PW(PDETextStateSetWordSpacing)(s, 2); }},
      {"scaling", [](_PDETextStateRec* s) { return PW(PDETextStateSetHorzScaling)(s, 80); }},
      {"leading", [](_PDETextStateRec* s) { return PW(PDETextStateSetLeading)(s, 14); }},
      {"render mode", [](_PDETextStateRec* s) { return PW(PDETextStateSetRenderMode)(s, 1); }},
      {"rise", [](_PDETextStateRec* s) { return PW(PDETextStateSetTextRise)(s, 3); }},
  };
  for (const auto& c : changes) {
    _PDETextStateRec* other = nullptr;
    ASSERT_EQ(PW(PDETextStateCopy)(ts, &other), PDResultOK) << c.what;
    ASSERT_EQ(c.change(other), PDResultOK) << c.what;
    EXPECT_EQ(PR(PDETextItemHasTextState)(item, other, &same), PDResultOK) << c.what;
    EXPECT_EQ(same, 0) << c.what;
    PR(PDETextStateRelease)(other);
  }
  PR(PDETextStateRelease)(ts);
  f.Release();
}

// ---------------------------------------------------------- text states

TEST(TextStates, DefaultsRenderModeAndNullArguments) {
  _PDETextStateRec* s = PW(PDECreateTextState)();
  ASSERT_NE(s, nullptr);
  float v = -1;
  using Getter = int32_t (*)(_PDETextStateRec*, float*);
  struct Row {
    Getter get;
    float expected;
  };
  for (const Row& r : {Row{PR(PDETextStateGetCharSpacing), 0}, Row{PR(PDETextStateGetWordSpacing), 0},
                       Row{PR(PDETextStateGetHorzScaling), 100}, Row{PR(PDETextStateGetLeading), 0},
                       Row{PR(PDETextStateGetFontSize), 0}, Row{PR(PDETextStateGetTextRise), 0}}) {
    EXPECT_EQ(r.get(s, &v), PDResultOK);
    EXPECT_EQ(v, r.expected);
    EXPECT_EQ(r.get(s, nullptr), PDResultInvalidArgument);
    EXPECT_EQ(r.get(nullptr, &v), PDResultInvalidArgument);
  }
  _PDEFontRec* font = reinterpret_cast<_PDEFontRec*>(1);
  EXPECT_EQ(PR(PDETextStateGetFont)(s, &font), PDResultOK);
  EXPECT_EQ(font, nullptr);
  EXPECT_EQ(PW(PDETextStateSetRenderMode)(s, 7), PDResultOK);
  int32_t mode = 0;
  EXPECT_EQ(PR(PDETextStateGetRenderMode)(s, &mode), PDResultOK);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(PW(PDETextStateSetWordSpacing)(s, 2.5f), PDResultOK);
  _PDETextStateRec* copy = nullptr;
  EXPECT_EQ(PW(PDETextStateCopy)(s, &copy), PDResultOK);
  EXPECT_EQ(PW(PDETextStateSetWordSpacing)(s, 0), PDResultOK);
  EXPECT_EQ(PR(PDETextStateGetWordSpacing)(copy, &v), PDResultOK);
  EXPECT_EQ(v, 2.5f);
  EXPECT_EQ(PW(PDETextStateSetLeading)(nullptr, 1), PDResultInvalidArgument);
  PR(PDETextStateRelease)(copy);
  PR(PDETextStateRelease)(s);
}

// --------------------------------------------------------- text elements

TEST(TextElements, ItemsInsertRemoveSplitAndHitTest) {
  TextDoc f;
  _PDEElementRec* text = PW(PDECreateText)();
  uint8_t knockout = 1;
  EXPECT_EQ(PR(PDETextGetKnockout)(text, &knockout), PDResultOK);
  EXPECT_EQ(knockout, 0);
  _PDETextItemRec* moved = f.Item(1);  // "abcde"
  // Past the end and negative append; the same item twice is one phrase twice.
  EXPECT_EQ(PW(PDETextInsertItem)(text, 5, moved), PDResultOK);
  EXPECT_EQ(PW(PDETextInsertItem)(text, -1, moved), PDResultOK);
  int32_t n = 0;
  EXPECT_EQ(PR(PDETextGetNumItems)(text, &n), PDResultOK);
  EXPECT_EQ(n, 2);
  _PDETextItemRec *first = nullptr, *second = nullptr;
  PR(PDETextGetItem)(text, 0, &first);
  PR(PDETextGetItem)(text, 1, &second);
  EXPECT_EQ(first->phrase, second->phrase);
  PR(PDETextItemRelease)(first);
  PR(PDETextItemRelease)(second);
  EXPECT_EQ(PW(PDETextRemoveItem)(text, 2), PDResultIndexOutOfRange);
  EXPECT_EQ(PW(PDETextRemoveItem)(text, 1), PDResultOK);
  EXPECT_EQ(PW(PDETextSetKnockout)(text, 1), PDResultOK);
  EXPECT_EQ(PR(PDETextGetKnockout)(text, &knockout), PDResultOK);
  EXPECT_EQ(knockout, 1);

  // Splits at the ends change nothing; at 2 of 5 every glyph stays put.
  std::vector<SLQuad> before(5);
  for (int32_t i = 0; i < 5; ++i) PR(PDETextItemGetCharQuad)(moved, i, &before[size_t(i)]);
  for (int32_t bad : {0, 5, -1, INT_MAX}) {
    EXPECT_EQ(PW(PDETextSplitItem)(text, 0, bad), PDResultInvalidArgument) << bad;
    EXPECT_EQ(PR(PDETextGetNumItems)(text, &n), PDResultOK);
    EXPECT_EQ(n, 1);
  }
  EXPECT_EQ(PW(PDETextSplitItem)(text, 1, 2), PDResultIndexOutOfRange);
  EXPECT_EQ(PW(PDETextSplitItem)(text, 0, 2), PDResultOK);
  EXPECT_EQ(PR(PDETextGetNumItems)(text, &n), PDResultOK);
  ASSERT_EQ(n, 2);
  PR(PDETextGetItem)(text, 0, &first);
  PR(PDETextGetItem)(text, 1, &second);
  EXPECT_EQ(Bytes(first), "ab");
  EXPECT_EQ(Bytes(second), "cde");
  for (int32_t i = 0; i < 5; ++i) {
    SLQuad q{};
    PR(PDETextItemGetCharQuad)(i < 2 ? first : second, i < 2 ? i : i - 2, &q);
    EXPECT_NEAR(q.p1.x, before[size_t(i)].p1.x, 1e-3) << i;
    EXPECT_NEAR(q.p3.y, before[size_t(i)].p3.y, 1e-3) << i;
  }

  // The first item whose box holds the point; none gives null and 0.
  _PDETextItemRec* hit = nullptr;
  const SLPointF inSecond{(before[3].p1.x + before[3].p2.x) / 2, (before[3].p1.y + before[3].p3.y) / 2};
  EXPECT_EQ(PR(PDETextGetItemAtPoint)(text, &inSecond, &hit), PDResultOK);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->phrase, second->phrase);
  PR(PDETextItemRelease)(hit);
  const SLPointF outside{1, 1};
  hit = reinterpret_cast<_PDETextItemRec*>(1);
  EXPECT_EQ(PR(PDETextGetItemAtPoint)(text, &outside, &hit), PDResultOK);
  EXPECT_EQ(hit, nullptr);
  PR(PDETextItemRelease)(first);
  PR(PDETextItemRelease)(second);

  // Elements of another kind.
  _PDEElementRec* path = PW(PDECreatePath)();
  EXPECT_EQ(PR(PDETextGetNumItems)(path, &n), PDResultWrongKind);
  EXPECT_EQ(PW(PDETextSplitItem)(path, 0, 1), PDResultWrongKind);
  PR(PDEElementRelease)(path);
  PR(PDEElementRelease)(text);
  f.Release();
}

// ----------------------------------------------------------------- fonts

TEST(TextFonts, DescriptorsWidthsConversionsAndStyles) {
  TextDoc f;
  _PDEFontRec* courier = FontOf(f.Item(0));
  _PDEFontRec* serif = FontOf(f.Item(2));
  ASSERT_NE(courier, nullptr);
  ASSERT_NE(serif, nullptr);
  int32_t subtype = 0;
  EXPECT_EQ(PR(PDEFontGetSubtype)(serif, &subtype), PDResultOK);
  EXPECT_EQ(subtype, 2);  // TrueType
  EXPECT_EQ(PR(PDEFontGetSubtype)(courier, &subtype), PDResultOK);
  EXPECT_EQ(subtype, 2);

  // The embedded font's descriptor; the standard font has none.
  uint8_t embedded = 9;
  EXPECT_EQ(PR(PDEFontIsEmbedded)(serif, &embedded), PDResultOK);
  EXPECT_EQ(embedded, 1);
  PDEFontMetrics m;
  std::memset(&m, 0xAB, sizeof m);
  m.size = sizeof m;
  EXPECT_EQ(PR(PDEFontGetMetrics)(serif, &m), PDResultOK);
  EXPECT_GT(m.ascent, 0);
  EXPECT_LT(m.descent, 0);
  EXPECT_LT(m.fontBBox.x1, m.fontBBox.x2);
  for (uint8_t b : m.reserved1) EXPECT_EQ(b, 0xAB);
  for (uint8_t b : m.reserved2) EXPECT_EQ(b, 0xAB);
  m.size = 47;
  EXPECT_EQ(PR(PDEFontGetMetrics)(serif, &m), PDResultNotImplemented);
  m.size = sizeof m;
  const bool courierHasDescriptor = courier->font->GetFontDescriptor() != nullptr;
  EXPECT_EQ(PR(PDEFontGetMetrics)(courier, &m), courierHasDescriptor ? PDResultOK : PDResultNoUsableFont);
  EXPECT_EQ(PR(PDEFontIsEmbedded)(courier, &embedded), courierHasDescriptor ? PDResultOK : PDResultNoUsableFont);
  if (courierHasDescriptor) {
    EXPECT_EQ(embedded, 0);
  }

  const uint8_t h = 'H';
  int16_t width = 0;
  EXPECT_EQ(PR(PDEFontGetCharWidth)(courier, &h, 1, &width), PDResultOK);
  EXPECT_EQ(width, 600);
  EXPECT_EQ(PR(PDEFontGetCharWidth)(courier, &h, 0, &width), PDResultInvalidArgument);
  int32_t mode = -1;
  EXPECT_EQ(PR(PDEFontGetWritingMode)(courier, &mode), PDResultOK);
  EXPECT_EQ(mode, 0);
  SLMatrix fm{};
  EXPECT_EQ(PR(PDEFontGetFontMatrix)(courier, &fm), PDResultOK);
  EXPECT_NEAR(fm.a, 0.001, 1e-6);

  // Code to Unicode: a size query, a full buffer, none.
  int32_t needed = 0;
  uint32_t u = 0;
  EXPECT_EQ(PR(PDEFontCharToUnicode)(courier, &h, 1, nullptr, 0, &needed), PDResultOK);
  EXPECT_EQ(needed, 1);
  EXPECT_EQ(PR(PDEFontCharToUnicode)(courier, &h, 1, &u, 0, &needed), PDResultBufferTooSmall);
  EXPECT_EQ(PR(PDEFontCharToUnicode)(courier, &h, 1, &u, 1, &needed), PDResultOK);
  EXPECT_EQ(u, uint32_t('H'));
  // Unicode to code: only the first value counts.
  const uint32_t letters[] = {'W', 'X'};
  uint8_t code[4] = {};
  EXPECT_EQ(PR(PDEFontUnicodeToChar)(courier, letters, 2, code, 0, &needed), PDResultBufferTooSmall);
  EXPECT_EQ(needed, 1);
  EXPECT_EQ(PR(PDEFontUnicodeToChar)(courier, letters, 2, code, 4, &needed), PDResultOK);
  EXPECT_EQ(code[0], 'W');
  EXPECT_EQ(PR(PDEFontUnicodeToChar)(courier, letters, 0, code, 4, &needed), PDResultInvalidArgument);

  PDFontInfo info{};
  EXPECT_EQ(PR(PDEFontGetFontInfo)(serif, &info), PDResultOK);
  EXPECT_NE(AtomText(info.familyAtom).find("Liberation"), std::string::npos) << AtomText(info.familyAtom);
  EXPECT_EQ(info.style, 0u);
  EXPECT_EQ(info.fontType, 1u);
  int32_t style = -1;
  EXPECT_EQ(PR(PDEFontGetStyle)(serif, &style), PDResultOK);
  EXPECT_EQ(style, 0);
  PR(PDEFontRelease)(courier);
  PR(PDEFontRelease)(serif);
  f.Release();
}

// Items of one font hand out one handle while one lives, so that a caller
// can know the font by it; a handle that went is never handed out again,
// even where another font's handle took its place.
TEST(TextFonts, AFontHasOneHandleWhileOneLives) {
  TextDoc f;
  _PDEFontRec* courier = FontOf(f.Item(0, 0));
  _PDEFontRec* again = FontOf(f.Item(0, 2));  // "world", after the space
  _PDEFontRec* serif = FontOf(f.Item(2));
  ASSERT_TRUE(courier && again && serif);
  EXPECT_EQ(again, courier);
  EXPECT_NE(serif, courier);
  // The courier's handle goes last, so that the next handle made takes its place.
  PR(PDEFontRelease)(serif);
  PR(PDEFontRelease)(again);
  PR(PDEFontRelease)(courier);
  auto embedded = [](_PDEFontRec* font) {
    uint8_t e = 9;
    EXPECT_EQ(PR(PDEFontIsEmbedded)(font, &e), PDResultOK);
    return e;
  };
  // The serif's new handle may take the courier's old place: the courier's
  // handle is then a new one of its own.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    _PDEFontRec* s = FontOf(f.Item(2));
    _PDEFontRec* c = FontOf(f.Item(0));
    ASSERT_TRUE(s && c);
    EXPECT_NE(c, s);
    EXPECT_EQ(embedded(s), 1);
    EXPECT_EQ(embedded(c), 0);
    PR(PDEFontRelease)(s);
    PR(PDEFontRelease)(c);
  }
  f.Release();
}

// Each thread is handed a handle of its own for a font, the one it was
// handed before while that lives, so that threads showing one font side by
// side never write one count or take one lock; the handles stand for the
// same font. A handle given back last on another thread leaves the slot it
// was kept in, and no other.
TEST(TextFonts, EachThreadHasItsOwnHandleOfAFont) {
  TextDoc f;
  _PDEFontRec* here = FontOf(f.Item(0, 0));
  ASSERT_TRUE(here && here->font);
  const std::shared_ptr<Core::FontResource> font = here->font;
  _PDEFontRec* there = nullptr;
  _PDEFontRec* thereAgain = nullptr;
  // Threads take the slots in turn: one of the next few has another than
  // this thread's.
  for (std::size_t attempt = 0; attempt <= Core::FontResource::kHandleStripes && !there; ++attempt) {
    std::thread([&] {
      _PDEFontRec* mine = FontOf(f.Item(0, 0));
      if (mine == here) return PR(PDEFontRelease)(mine);
      there = mine;
      thereAgain = FontOf(f.Item(0, 2));  // "world", after the space
    }).join();
  }
  ASSERT_TRUE(there && thereAgain);
  EXPECT_EQ(thereAgain, there);
  EXPECT_EQ(there->font, font);
  auto slotOf = [&](const _PDEFontRec* handle) {
    for (std::size_t s = 0; s < Core::FontResource::kHandleStripes; ++s)
      if (font->GetHandleSlot(s).handle == handle) return s;
    return Core::FontResource::kHandleStripes;
  };
  const std::size_t hereSlot = slotOf(here), thereSlot = slotOf(there);
  ASSERT_LT(hereSlot, Core::FontResource::kHandleStripes);
  ASSERT_LT(thereSlot, Core::FontResource::kHandleStripes);
  PR(PDEFontRelease)(thereAgain);
  PR(PDEFontRelease)(there);
  EXPECT_EQ(font->GetHandleSlot(thereSlot).handle, nullptr);
  EXPECT_EQ(font->GetHandleSlot(hereSlot).handle, here);
  EXPECT_EQ(FontOf(f.Item(0, 2)), here);
  PR(PDEFontRelease)(here);
  PR(PDEFontRelease)(here);
  EXPECT_EQ(font->GetHandleSlot(hereSlot).handle, nullptr);
  f.Release();
}

TEST(TextFonts, SaturatingWidthsForOutOfRangeValues) {
  // Widths × 1000 outside 16 bits, and NaN, as a font of a file may give.
  struct Row {
    double value;
    int16_t expected;
  };
  for (const Row& r : {Row{1e9, INT16_MAX}, Row{-1e9, INT16_MIN}, Row{std::nan(""), 0}, Row{555.6, 555},
                       Row{-555.6, -555}}) {
    EXPECT_EQ(DazedIver::SaturatingTrunc<int16_t>(r.value), r.expected) << r.value;
  }
}

// ------------------------------------------------------ character iterators

struct Iter {
  Iter() = default;
  explicit Iter(_PDECharIteratorRec* h) : it(h) {}
  ~Iter() { PR(PDECharIteratorRelease)(it); }
  Iter(const Iter&) = delete;
  Iter& operator=(const Iter&) = delete;
  _PDECharIteratorRec* it = nullptr;
};

int32_t PageIndex(_PDECharIteratorRec* it) {
  int32_t page = -1;
  EXPECT_EQ(PR(PDECharIteratorGetPageIndex)(it, &page), PDResultOK);
  return page;
}

bool Same(_PDECharIteratorRec* a, _PDECharIteratorRec* b) {
  uint8_t equal = 0;
  EXPECT_EQ(PR(PDECharIteratorEqual)(a, b, &equal), PDResultOK);
  return equal != 0;
}

std::string Walk(_PDECharIteratorRec* from, _PDECharIteratorRec* to) {
  Iter i;
  EXPECT_EQ(PR(PDECharIteratorCopy)(from, &i.it), PDResultOK);
  std::string out;
  for (int guard = 0; guard < 1000 && !Same(i.it, to); ++guard) {
    int32_t c = 0;
    EXPECT_EQ(PR(PDECharIteratorDereference)(i.it, &c), PDResultOK);
    out.push_back(char(c));
    if (PR(PDECharIteratorIncrement)(i.it) != PDResultOK) break;
  }
  return out;
}

constexpr char kDocumentText[] = "Hello world abcde Serif line second page ";

TEST(CharIterators, WalkTheDocumentBothWaysAndStopAtItsEnds) {
  TextDoc f(2);
  Iter begin, end;
  ASSERT_EQ(PR(PDECharIteratorAtBeginDoc)(f.doc, &begin.it), PDResultOK);
  ASSERT_EQ(PR(PDECharIteratorAtEndDoc)(f.doc, &end.it), PDResultOK);
  EXPECT_EQ(PageIndex(begin.it), 2);  // pages 0 and 1 have no text
  EXPECT_EQ(PageIndex(end.it), 4);    // the end reads as the last page
  EXPECT_EQ(Walk(begin.it, end.it), kDocumentText);

  // Back from the end gives the same characters in reverse.
  Iter back;
  ASSERT_EQ(PR(PDECharIteratorCopy)(end.it, &back.it), PDResultOK);
  std::string reversed;
  while (PR(PDECharIteratorDecrement)(back.it) == PDResultOK) {
    int32_t c = 0;
    EXPECT_EQ(PR(PDECharIteratorDereference)(back.it, &c), PDResultOK);
    reversed.insert(reversed.begin(), char(c));
    ASSERT_LT(reversed.size(), 1000u);
  }
  EXPECT_EQ(reversed, kDocumentText);
  EXPECT_TRUE(Same(back.it, begin.it));  // the failed step moved nothing

  // Steps that would leave the characters answer 9 and move nothing; the
  // end names no character.
  EXPECT_EQ(PR(PDECharIteratorIncrement)(end.it), PDResultIndexOutOfRange);
  EXPECT_EQ(PR(PDECharIteratorDecrement)(begin.it), PDResultIndexOutOfRange);
  EXPECT_EQ(PageIndex(end.it), 4);
  int32_t c = 0;
  SLQuad q{};
  EXPECT_EQ(PR(PDECharIteratorDereference)(end.it, &c), PDResultIndexOutOfRange);
  EXPECT_EQ(PR(PDECharIteratorGetQuad)(end.it, &q), PDResultIndexOutOfRange);
  const int32_t length = int32_t(sizeof kDocumentText - 1);
  struct Row {
    bool forward;
    int32_t count;
    int32_t result;
  };
  for (const Row& r : {Row{true, -1, PDResultInvalidArgument}, Row{false, -1, PDResultInvalidArgument},
                       Row{true, INT_MAX, PDResultIndexOutOfRange}, Row{false, 1, PDResultIndexOutOfRange},
                       Row{true, length + 1, PDResultIndexOutOfRange}, Row{true, length, PDResultOK},
                       Row{true, 0, PDResultOK}}) {
    SCOPED_TRACE(r.count);
    Iter moved;
    EXPECT_EQ((r.forward ? PR(PDECharIteratorIncrementEx) : PR(PDECharIteratorDecrementEx))(begin.it, r.count,
                                                                                            &moved.it),
              r.result);
    if (r.result == PDResultOK) {
      EXPECT_TRUE(Same(moved.it, r.count == length ? end.it : begin.it));
    } else {
      EXPECT_EQ(moved.it, nullptr);
    }
  }
  Iter six;
  EXPECT_EQ(PR(PDECharIteratorIncrementEx)(begin.it, 6, &six.it), PDResultOK);
  EXPECT_EQ(PR(PDECharIteratorDereference)(six.it, &c), PDResultOK);
  EXPECT_EQ(c, 'w');
  uint8_t less = 0;
  EXPECT_EQ(PR(PDECharIteratorLess)(begin.it, six.it, &less), PDResultOK);
  EXPECT_EQ(less, 1);
  EXPECT_EQ(PR(PDECharIteratorLess)(six.it, begin.it, &less), PDResultOK);
  EXPECT_EQ(less, 0);
  Iter back6;
  EXPECT_EQ(PR(PDECharIteratorDecrementEx)(six.it, 6, &back6.it), PDResultOK);
  EXPECT_TRUE(Same(back6.it, begin.it));
}

TEST(CharIterators, PagesWordsLinesBlocksAndHitTests) {
  TextDoc f(2);
  Iter begin;
  ASSERT_EQ(PR(PDECharIteratorAtBeginPage)(f.page, &begin.it), PDResultOK);
  Iter pageEnd;
  ASSERT_EQ(PR(PDECharIteratorAtEndPage)(f.page, &pageEnd.it), PDResultOK);
  Iter next;
  ASSERT_EQ(PR(PDECharIteratorCopy)(pageEnd.it, &next.it), PDResultOK);
  ASSERT_EQ(PR(PDECharIteratorIncrement)(next.it), PDResultOK);
  EXPECT_EQ(Walk(begin.it, next.it), "Hello world abcde Serif line ");
  EXPECT_EQ(PageIndex(next.it), 3);  // one step past the page is the next page's first character

  // A page without text: its begin is no character, its end is refused, and
  // the next page with text is found from it.
  _PDPageRec* blank = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(f.doc, 0, &blank), PDResultOK);
  Iter none, goTo, docBegin;
  EXPECT_EQ(PR(PDECharIteratorAtEndPage)(blank, &none.it), PDResultNotFound);
  ASSERT_EQ(PR(PDECharIteratorAtBeginPage)(blank, &none.it), PDResultOK);
  int32_t c = 0;
  EXPECT_EQ(PR(PDECharIteratorDereference)(none.it, &c), PDResultIndexOutOfRange);
  EXPECT_EQ(PR(PDECharIteratorGoToPageWithText)(none.it, &goTo.it), PDResultOK);
  ASSERT_EQ(PR(PDECharIteratorAtBeginDoc)(f.doc, &docBegin.it), PDResultOK);
  EXPECT_TRUE(Same(goTo.it, docBegin.it));
  const SLPointF nowhere{1, 1};
  _PDECharIteratorRec* hit = reinterpret_cast<_PDECharIteratorRec*>(1);
  EXPECT_EQ(PR(PDECharIteratorAtPoint)(blank, &nowhere, &hit), PDResultOK);
  EXPECT_EQ(hit, nullptr);
  PD(PDPageRelease)(blank);

  // Word and line bounds; the line above the document's first is the end.
  Iter o;  // the "o" of "Hello"
  ASSERT_EQ(PR(PDECharIteratorIncrementEx)(begin.it, 4, &o.it), PDResultOK);
  Iter wordBegin, wordEnd, lineEnd, above, blockEnd, docEnd;
  EXPECT_EQ(PR(PDECharIteratorGetWordBegin)(o.it, &wordBegin.it), PDResultOK);
  EXPECT_TRUE(Same(wordBegin.it, begin.it));
  EXPECT_EQ(PR(PDECharIteratorGetWordEnd)(o.it, &wordEnd.it), PDResultOK);
  EXPECT_EQ(PR(PDECharIteratorDereference)(wordEnd.it, &c), PDResultOK);
  EXPECT_EQ(c, 'w');
  EXPECT_EQ(PR(PDECharIteratorGetLineEnd)(o.it, &lineEnd.it), PDResultOK);
  EXPECT_EQ(Walk(begin.it, lineEnd.it), "Hello world");
  EXPECT_EQ(PR(PDECharIteratorGetBlockEnd)(o.it, &blockEnd.it), PDResultOK);
  EXPECT_TRUE(Same(blockEnd.it, lineEnd.it));
  EXPECT_EQ(PR(PDECharIteratorGetAbove)(o.it, &above.it), PDResultOK);
  ASSERT_EQ(PR(PDECharIteratorAtEndDoc)(f.doc, &docEnd.it), PDResultOK);
  EXPECT_TRUE(Same(above.it, docEnd.it));
  Iter wrong;
  EXPECT_EQ(PR(PDECharIteratorGetWordBegin)(docEnd.it, &wrong.it), PDResultIndexOutOfRange);
  EXPECT_EQ(wrong.it, nullptr);

  // The hit test at a character's centre finds it; its quad, font and block.
  SLQuad q{};
  ASSERT_EQ(PR(PDECharIteratorGetQuad)(o.it, &q), PDResultOK);
  EXPECT_NEAR(q.p1.x, 64, 1e-3);
  const SLPointF centre{(q.p1.x + q.p2.x) / 2, (q.p1.y + q.p3.y) / 2};
  Iter at;
  ASSERT_EQ(PR(PDECharIteratorAtPoint)(f.page, &centre, &at.it), PDResultOK);
  ASSERT_NE(at.it, nullptr);
  EXPECT_TRUE(Same(at.it, o.it));
  PDFontInfo info{};
  float size = 0;
  uint32_t colour = 0;
  EXPECT_EQ(PR(PDECharIteratorGetFontInfo)(o.it, &info, &size, &colour), PDResultOK);
  EXPECT_EQ(AtomText(info.familyAtom), "Courier");
  EXPECT_FLOAT_EQ(size, 10);
  EXPECT_EQ(colour, 0xFF000000u);
  _PDETextBlockRec* block = nullptr;
  EXPECT_EQ(PR(PDECharIteratorGetTextBlock)(o.it, &block), PDResultOK);
  _PDETextBlockRec* first = nullptr;
  EXPECT_EQ(PR(PDPageGetTextBlock)(f.page, 0, &first), PDResultOK);
  EXPECT_TRUE(PR(PDETextBlockEqual)(block, first));
  PR(PDETextBlockRelease)(block);
  PR(PDETextBlockRelease)(first);

  // From an item: its character, 9 for an index at its count.
  _PDETextItemRec* hello = f.Item(0);
  Iter forItem, tooFar;
  EXPECT_EQ(PR(PDECharIteratorForItem)(f.page, hello, 5, &tooFar.it), PDResultIndexOutOfRange);
  EXPECT_EQ(PR(PDECharIteratorForItem)(f.page, hello, -1, &tooFar.it), PDResultIndexOutOfRange);
  ASSERT_EQ(PR(PDECharIteratorForItem)(f.page, hello, 4, &forItem.it), PDResultOK);
  EXPECT_TRUE(Same(forItem.it, o.it));
  f.Release();
}

TEST(CharIterators, EveryCharacterIsHitAtItsCentreOrByAnEarlierOneOfItsBlock) {
  TextDoc f(2);
  Iter it, last;
  ASSERT_EQ(PR(PDECharIteratorAtBeginPage)(f.page, &it.it), PDResultOK);
  ASSERT_EQ(PR(PDECharIteratorAtEndPage)(f.page, &last.it), PDResultOK);
  int visited = 0;
  for (bool more = true; more; ++visited) {
    ASSERT_LT(visited, 1000);
    more = !Same(it.it, last.it);
    SLQuad q{};
    ASSERT_EQ(PR(PDECharIteratorGetQuad)(it.it, &q), PDResultOK);
    if (q.p2.x - q.p1.x > 0) {  // a trailing space without a glyph has no area to hit
      const SLPointF centre{(q.p1.x + q.p2.x) / 2, (q.p1.y + q.p3.y) / 2};
      Iter hit;
      ASSERT_EQ(PR(PDECharIteratorAtPoint)(f.page, &centre, &hit.it), PDResultOK);
      ASSERT_NE(hit.it, nullptr) << visited;
      uint8_t after = 1;
      EXPECT_EQ(PR(PDECharIteratorLess)(it.it, hit.it, &after), PDResultOK);
      EXPECT_EQ(after, 0) << visited;  // the character itself or an earlier one
      _PDETextBlockRec *a = nullptr, *b = nullptr;
      PR(PDECharIteratorGetTextBlock)(it.it, &a);
      PR(PDECharIteratorGetTextBlock)(hit.it, &b);
      EXPECT_TRUE(PR(PDETextBlockEqual)(a, b)) << visited;
      PR(PDETextBlockRelease)(a);
      PR(PDETextBlockRelease)(b);
    }
    if (more) {
      ASSERT_EQ(PR(PDECharIteratorIncrement)(it.it), PDResultOK);
    }
  }
  EXPECT_EQ(visited, int(std::strlen("Hello world abcde Serif line ")));
}

TEST(CharIterators, AnIteratorKeptPastCloseAnswersTwoAndKeepsNothingOpen) {
  TextDoc f(2);
  Iter begin;
  ASSERT_EQ(PR(PDECharIteratorAtBeginDoc)(f.doc, &begin.it), PDResultOK);
  std::weak_ptr<DazedIver::DocumentLife> life = f.doc->life;
  f.Close();
  // The close destroyed the document although the iterator lives.
  EXPECT_TRUE(life.expired());
  int32_t c = 0, page = 0;
  Iter other;
  uint8_t less = 0;
  EXPECT_EQ(PR(PDECharIteratorDereference)(begin.it, &c), PDResultMissingObject);
  EXPECT_EQ(PR(PDECharIteratorIncrement)(begin.it), PDResultMissingObject);
  EXPECT_EQ(PR(PDECharIteratorDecrement)(begin.it), PDResultMissingObject);
  EXPECT_EQ(PR(PDECharIteratorGetPageIndex)(begin.it, &page), PDResultMissingObject);
  EXPECT_EQ(PR(PDECharIteratorCopy)(begin.it, &other.it), PDResultMissingObject);
  EXPECT_EQ(PR(PDECharIteratorGoToPageWithText)(begin.it, &other.it), PDResultMissingObject);
  EXPECT_EQ(PR(PDECharIteratorLess)(begin.it, begin.it, &less), PDResultMissingObject);
  EXPECT_EQ(PR(PDECharIteratorEqual)(begin.it, begin.it, &less), PDResultMissingObject);
  EXPECT_EQ(PR(PDECharIteratorAcquire)(begin.it), begin.it);
  PR(PDECharIteratorRelease)(begin.it);
}

// ------------------------------------------------------------- text blocks

TEST(TextBlocks, ThePageListAndItsIndexes) {
  TextDoc f(2);
  int32_t n = 0;
  ASSERT_EQ(PR(PDPageGetNumTextBlocks)(f.page, &n), PDResultOK);
  ASSERT_EQ(n, 3);
  _PDETextBlockRec* b = nullptr;
  EXPECT_EQ(PR(PDPageGetTextBlock)(f.page, n, &b), PDResultIndexOutOfRange);
  EXPECT_EQ(PR(PDPageGetTextBlock)(f.page, -1, &b), PDResultIndexOutOfRange);
  EXPECT_EQ(PW(PDPageNewTextBlock)(f.page, n + 1, &b), PDResultIndexOutOfRange);
  EXPECT_EQ(PW(PDPageNewTextBlock)(f.page, n, nullptr), PDResultOK);  // appended, no handle
  EXPECT_EQ(PW(PDPageNewTextBlock)(f.page, 0, &b), PDResultOK);
  int32_t index = -1;
  EXPECT_EQ(PR(PDPageGetTextBlockIndex)(f.page, b, &index), PDResultOK);
  EXPECT_EQ(index, 0);
  ASSERT_EQ(PR(PDPageGetNumTextBlocks)(f.page, &n), PDResultOK);
  EXPECT_EQ(n, 5);
  _PDEElementRec* element = reinterpret_cast<_PDEElementRec*>(1);
  EXPECT_EQ(PR(PDETextBlockCreateTextElement)(b, &element), PDResultOK);  // no phrases
  EXPECT_EQ(element, nullptr);
  EXPECT_EQ(PW(PDPageRemoveTextBlock)(f.page, n), PDResultIndexOutOfRange);
  EXPECT_EQ(PW(PDPageRemoveTextBlock)(f.page, 0), PDResultOK);
  EXPECT_EQ(PR(PDPageGetTextBlockIndex)(f.page, b, &index), PDResultNotFound);
  EXPECT_EQ(PW(PDPageInsertTextBlock)(f.page, 6, b), PDResultIndexOutOfRange);
  EXPECT_EQ(PW(PDPageInsertTextBlock)(f.page, 4, b), PDResultOK);
  EXPECT_EQ(PR(PDPageGetTextBlockIndex)(f.page, b, &index), PDResultOK);
  EXPECT_EQ(index, 4);
  EXPECT_TRUE(PR(PDETextBlockEqual)(nullptr, nullptr));
  EXPECT_TRUE(PR(PDETextBlockEqual)(b, b));
  EXPECT_FALSE(PR(PDETextBlockEqual)(b, nullptr));
  PR(PDETextBlockRelease)(b);
  f.Release();
}

// supplementary.pdf: Courier whose ToUnicode map gives "A" U+1F600 (the
// surrogate pair D83D DE00), in "Smile A here" and "xAx".
TEST(CharIterators, CharactersOutsideTheBasicPlaneStayWhole) {
  TextDoc f(0, "supplementary.pdf");
  ASSERT_NE(f.doc, nullptr);
  const std::wstring pair{wchar_t(0xD83D), wchar_t(0xDE00)};

  // The model: a glyph holds the whole character; wide text holds its pair.
  std::shared_ptr<Core::Page> page = f.doc->GetPage_DontLoad(0);
  std::wstring blocks;
  for (int i = 0; i < page->GetTextBlocksCount(); ++i) blocks += page->GetTextBlock(i)->GetText();
  EXPECT_NE(blocks.find(L"Smile " + pair + L" here"), std::wstring::npos);
  EXPECT_NE(blocks.find(L"x" + pair + L"x"), std::wstring::npos);
  EXPECT_EQ(std::count(blocks.begin(), blocks.end(), wchar_t(0xD83D)), 2);
  EXPECT_EQ(std::count(blocks.begin(), blocks.end(), wchar_t(0xDE00)), 2);

  // The walk reads the character, never a lone surrogate.
  Iter it, end;
  ASSERT_EQ(PR(PDECharIteratorAtBeginPage)(f.page, &it.it), PDResultOK);
  ASSERT_EQ(PR(PDECharIteratorAtEndDoc)(f.doc, &end.it), PDResultOK);
  std::u32string walked;
  for (int guard = 0; guard < 100 && !Same(it.it, end.it); ++guard) {
    int32_t c = 0;
    EXPECT_EQ(PR(PDECharIteratorDereference)(it.it, &c), PDResultOK);
    walked.push_back(char32_t(c));
    if (PR(PDECharIteratorIncrement)(it.it) != PDResultOK) break;
  }
  EXPECT_EQ(walked, U"Smile \U0001F600 here x\U0001F600x ");

  // The item and its font answer the character, and map it back to its code.
  const auto texts = f.Texts();
  ASSERT_EQ(texts.size(), 2u);
  _PDETextItemRec* a = nullptr;
  size_t at = 0;
  int32_t n = 0;
  EXPECT_EQ(PR(PDETextGetNumItems)(texts[1], &n), PDResultOK);
  for (int32_t i = 0; i < n && !a; ++i) {
    _PDETextItemRec* item = f.Item(1, i);
    if ((at = Bytes(item).find('A')) != std::string::npos) a = item;
  }
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Unicode(a).substr(at, 2), U"\U0001F600x");
  uint32_t one = 0;
  int32_t count = 0;
  EXPECT_EQ(PR(PDETextItemGetUnicodeChar)(a, int32_t(at), &one, 1, &count), PDResultOK);
  EXPECT_EQ(one, 0x1F600u);
  _PDEFontRec* font = FontOf(a);
  ASSERT_NE(font, nullptr);
  const uint8_t code = 'A';
  EXPECT_EQ(PR(PDEFontCharToUnicode)(font, &code, 1, &one, 1, &count), PDResultOK);
  EXPECT_EQ(one, 0x1F600u);
  const uint32_t smile = 0x1F600;
  uint8_t back[4] = {};
  EXPECT_EQ(PR(PDEFontUnicodeToChar)(font, &smile, 1, back, 4, &count), PDResultOK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), size_t(count)), "A");

  // Typing the character encodes it by the map, as the file shows it.
  _PDETextStateRec* state = PW(PDECreateTextState)();
  EXPECT_EQ(PW(PDETextStateSetFont)(state, font), PDResultOK);
  _PDETextItemRec* typed = PW(PDECreateTextItem)();
  EXPECT_EQ(PW(PDETextItemSetTextState)(typed, state), PDResultOK);
  const uint32_t values[] = {'B', 0x1F600, 'C'};
  EXPECT_EQ(PW(PDETextItemInsertUnicodeChar)(typed, 0, values, 3), PDResultOK);
  EXPECT_EQ(Bytes(typed), "BAC");
  EXPECT_EQ(Unicode(typed), U"B\U0001F600C");
  PR(PDETextItemRelease)(typed);
  PR(PDETextStateRelease)(state);
  PR(PDEFontRelease)(font);
  f.Release();
}

// The text of a block, read back through the element made of its phrases.
std::u32string BlockText(_PDETextBlockRec* block) {
  _PDEElementRec* element = nullptr;
  EXPECT_EQ(PR(PDETextBlockCreateTextElement)(block, &element), PDResultOK);
  std::u32string text;
  int32_t n = 0;
  if (element) {
    EXPECT_EQ(PR(PDETextGetNumItems)(element, &n), PDResultOK);
  }
  for (int32_t i = 0; i < n; ++i) {
    _PDETextItemRec* item = nullptr;
    EXPECT_EQ(PR(PDETextGetItem)(element, i, &item), PDResultOK);
    text += Unicode(item);
    PR(PDETextItemRelease)(item);
  }
  PR(PDEElementRelease)(element);
  return text;
}

// The XObjects a content places, in content order.
std::vector<_PDEXObjectRec*> PlacedXObjects(_PDEContentRec* content) {
  std::vector<_PDEXObjectRec*> out;
  int32_t count = 0;
  EXPECT_EQ(PR(PDEContentGetNumElements)(content, &count), PDResultOK);
  for (int32_t i = 0; i < count; ++i) {
    _PDEElementRec* e = nullptr;
    EXPECT_EQ(PR(PDEContentGetElement)(content, i, &e), PDResultOK);
    PDEElementType type = PDEElementOther;
    PR(PDEElementGetType)(e, &type);
    _PDEXObjectRec* x = nullptr;
    if (type == PDEElementXObject && PR(PDEXObjectElementGetXObject)(e, &x) == PDResultOK) out.push_back(x);
    PR(PDEElementRelease)(e);
  }
  return out;
}

// A page that shows text only through a form, a form nested in it and an
// annotation's appearance: the page's own walk has none of it (its list is
// built from its own text objects), each form lists the text of its own
// content only, and the document walk skips the page.
TEST(TextBlocks, TextShownOnlyThroughFormsAndAppearancesIsNotInThePagesWalk) {
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  const auto file = WriteObjects(
      "text-only-in-forms.pdf",
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Annots [7 0 R] "
       "/Resources << /XObject << /Fm1 5 0 R >> >> >>",
       Stream("", "q 1 0 0 1 20 20 cm /Fm1 Do Q"),
       Stream("/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /Font << /F1 8 0 R >> "
              "/XObject << /Fm2 6 0 R >> >>",
              "BT /F1 12 Tf 10 200 Td (Outer form) Tj ET /Fm2 Do"),
       Stream("/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /Font << /F1 8 0 R >> >>",
              "BT /F1 12 Tf 10 100 Td (Inner form) Tj ET"),
       "<< /Type /Annot /Subtype /Square /Rect [10 10 110 40] /F 4 /AP << /N 9 0 R >> >>", font,
       Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 30] /Resources << /Font << /F1 8 0 R >> >>",
              "BT /F1 10 Tf 2 10 Td (Appearance) Tj ET")});
  // What the page shows, as another reader sees it.
  const std::string shown = Squeezed(RunTool({"pdftotext", file.string(), "-"}).out);
  for (const char* text : {"Outer form", "Inner form", "Appearance"})
    ASSERT_NE(shown.find(text), std::string::npos) << shown;

  _PDDocRec* doc = Open(file);
  ASSERT_NE(doc, nullptr);
  _PDPageRec* page = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
  int32_t n = -1;
  ASSERT_EQ(PR(PDPageGetNumTextBlocks)(page, &n), PDResultOK);
  EXPECT_EQ(n, 0);
  Iter begin, end;
  ASSERT_EQ(PR(PDECharIteratorAtBeginDoc)(doc, &begin.it), PDResultOK);
  ASSERT_EQ(PR(PDECharIteratorAtEndDoc)(doc, &end.it), PDResultOK);
  uint8_t equal = 0;
  ASSERT_EQ(PR(PDECharIteratorEqual)(begin.it, end.it, &equal), PDResultOK);
  EXPECT_TRUE(equal);

  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PR(PDPageGetReadOnlyContent)(page, &content), PDResultOK);
  const auto outer = PlacedXObjects(content);
  ASSERT_EQ(outer.size(), 1u);
  ASSERT_EQ(PR(PDEFormXObjectGetNumTextBlocks)(outer[0], &n), PDResultOK);
  ASSERT_EQ(n, 1);
  _PDETextBlockRec* block = nullptr;
  ASSERT_EQ(PR(PDEFormXObjectGetTextBlock)(outer[0], 0, &block), PDResultOK);
  EXPECT_EQ(BlockText(block), U"Outer form");
  PR(PDETextBlockRelease)(block);

  _PDEContentRec* inside = nullptr;
  ASSERT_EQ(PR(PDEFormXObjectGetContent)(outer[0], &inside), PDResultOK);
  const auto inner = PlacedXObjects(inside);
  ASSERT_EQ(inner.size(), 1u);
  ASSERT_EQ(PR(PDEFormXObjectGetNumTextBlocks)(inner[0], &n), PDResultOK);
  ASSERT_EQ(n, 1);
  ASSERT_EQ(PR(PDEFormXObjectGetTextBlock)(inner[0], 0, &block), PDResultOK);
  EXPECT_EQ(BlockText(block), U"Inner form");
  PR(PDETextBlockRelease)(block);

  for (auto* x : outer) PR(PDEXObjectRelease)(x);
  for (auto* x : inner) PR(PDEXObjectRelease)(x);
  PR(PDEContentRelease)(inside);
  PR(PDEContentRelease)(content);
  PD(PDPageRelease)(page);
  PD(PDDocClose)(doc);
}

struct Box {
  float left, bottom, right, top;
};

Box BoxOf(const SLQuad& q) {
  const float xs[] = {q.p1.x, q.p2.x, q.p3.x, q.p4.x}, ys[] = {q.p1.y, q.p2.y, q.p3.y, q.p4.y};
  return {*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
          *std::max_element(ys, ys + 4)};
}

// Every character box of the page in walk order, the block's closing
// space (which has no glyph of its own) left out.
std::vector<Box> PageCharBoxes(_PDPageRec* page) {
  std::vector<Box> out;
  Iter i, end;
  EXPECT_EQ(PR(PDECharIteratorAtBeginPage)(page, &i.it), PDResultOK);
  EXPECT_EQ(PR(PDECharIteratorAtEndPage)(page, &end.it), PDResultOK);
  for (int guard = 0; guard < 100; ++guard) {
    uint8_t equal = 0;
    PR(PDECharIteratorEqual)(i.it, end.it, &equal);
    if (equal) break;
    SLQuad q{};
    EXPECT_EQ(PR(PDECharIteratorGetQuad)(i.it, &q), PDResultOK);
    out.push_back(BoxOf(q));
    if (PR(PDECharIteratorIncrement)(i.it) != PDResultOK) break;
  }
  return out;
}

// The numbers of each `key="..."` attribute in order, from every element of
// the given tag in a tool's XML.
std::vector<std::vector<float>> XmlNumbers(const std::string& xml, const std::string& tag,
                                           const std::vector<std::string>& keys) {
  std::vector<std::vector<float>> out;
  for (size_t at = xml.find("<" + tag + " "); at != std::string::npos; at = xml.find("<" + tag + " ", at + 1)) {
    const std::string element = xml.substr(at, xml.find('>', at) - at);
    std::vector<float> numbers;
    for (const std::string& key : keys) {
      const size_t from = element.find(key + "=\"");
      if (from == std::string::npos) continue;
      std::istringstream in(element.substr(from + key.size() + 2));
      for (float v; in >> v;) numbers.push_back(v);
    }
    out.push_back(numbers);
  }
  return out;
}

// A negative font size turns the glyphs half round, so the text runs to the
// left of its origin, upside down; vertical writing runs down its column,
// each glyph centred on it. The boxes are those the other readers find:
// pdftotext's words for the turned text, mutool's glyphs for the column
// (pdftotext puts a column's boxes a glyph too high and beside its ink).
TEST(TextBlocks, NegativeSizesAndVerticalWritingGiveTheBoxesOtherReadersFind) {
  const std::string ttf = ReadBytes(std::filesystem::path(kTestFonts) / "LiberationSans-Regular.ttf");
  ASSERT_FALSE(ttf.empty());
  const auto file = WriteObjects(
      "turned-and-vertical.pdf",
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 7 0 R >> "
       ">> >>",
       Stream("", "BT /F1 -12 Tf 150 150 Td (Hello world) Tj ET"),
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 6 0 R /Resources << /Font << /F2 8 0 R >> "
       ">> >>",
       Stream("", "BT /F2 12 Tf 200 180 Td <002400250026> Tj ET"),
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
       "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-V /DescendantFonts [9 0 R] >>",
       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) "
       "/Ordering (Identity) /Supplement 0 >> /CIDToGIDMap /Identity /DW 1000 /FontDescriptor 10 0 R >>",
       "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-203 -303 1050 910] /ItalicAngle 0 "
       "/Ascent 905 /Descent -212 /CapHeight 688 /StemV 80 /FontFile2 11 0 R >>",
       Stream("/Length1 " + std::to_string(ttf.size()), ttf)});
  _PDDocRec* doc = Open(file);
  ASSERT_NE(doc, nullptr);
  constexpr float kPageHeight = 300;
  constexpr float kExact = 0.05f;

  _PDPageRec* turned = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(doc, 0, &turned), PDResultOK);
  const std::vector<Box> chars = PageCharBoxes(turned);
  ASSERT_EQ(chars.size(), 11u);  // "Hello", the space, "world"
  const auto words = XmlNumbers(RunTool({"pdftotext", "-f", "1", "-l", "1", "-bbox", file.string(), "-"}).out,
                                "word", {"xMin", "yMin", "xMax", "yMax"});
  ASSERT_EQ(words.size(), 2u);
  for (size_t w = 0; w < 2; ++w) {
    SCOPED_TRACE(w);
    ASSERT_EQ(words[w].size(), 4u);
    Box box = chars[w * 6];
    for (size_t c = w * 6; c < w * 6 + 5; ++c) {
      box.left = std::min(box.left, chars[c].left), box.right = std::max(box.right, chars[c].right);
      box.bottom = std::min(box.bottom, chars[c].bottom), box.top = std::max(box.top, chars[c].top);
      if (c > w * 6) {
        EXPECT_LT(chars[c].right, chars[c - 1].right + kExact);  // leftwards
      }
    }
    EXPECT_NEAR(box.left, words[w][0], kExact);
    EXPECT_NEAR(box.right, words[w][2], kExact);
    EXPECT_NEAR(box.top, kPageHeight - words[w][1], kExact);
    EXPECT_NEAR(box.bottom, kPageHeight - words[w][3], kExact);
  }
  int32_t n = 0;
  ASSERT_EQ(PR(PDPageGetNumTextBlocks)(turned, &n), PDResultOK);
  EXPECT_EQ(n, 1);  // one line of two words
  _PDETextBlockRec* block = nullptr;
  ASSERT_EQ(PR(PDPageGetTextBlock)(turned, 0, &block), PDResultOK);
  float angle = 0;
  ASSERT_EQ(PR(PDETextBlockGetRotate)(block, &angle), PDResultOK);
  EXPECT_NEAR(std::fabs(angle), 3.14159f, 1e-3f);
  PR(PDETextBlockRelease)(block);
  PD(PDPageRelease)(turned);

  _PDPageRec* column = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(doc, 1, &column), PDResultOK);
  const std::vector<Box> glyphs = PageCharBoxes(column);
  const auto quads = XmlNumbers(RunTool({"mutool", "draw", "-q", "-F", "stext", "-o", "-", file.string(), "2"}).out,
                                "char", {"quad"});
  ASSERT_EQ(quads.size(), 3u);
  ASSERT_EQ(glyphs.size(), 3u);
  // mutool's glyph boxes run from the font's descent to its ascent below
  // the glyph's origin; ours are the glyph's cell down the column.
  constexpr float kCellSlack = 1.5f;
  for (size_t g = 0; g < 3; ++g) {
    SCOPED_TRACE(g);
    ASSERT_EQ(quads[g].size(), 8u);
    const float xs[] = {quads[g][0], quads[g][2], quads[g][4], quads[g][6]};
    const float ys[] = {quads[g][1], quads[g][3], quads[g][5], quads[g][7]};
    EXPECT_NEAR(glyphs[g].left, *std::min_element(xs, xs + 4), kExact);
    EXPECT_NEAR(glyphs[g].right, *std::max_element(xs, xs + 4), kExact);
    EXPECT_NEAR(glyphs[g].top, kPageHeight - *std::min_element(ys, ys + 4), kCellSlack);
    EXPECT_NEAR(glyphs[g].bottom, kPageHeight - *std::max_element(ys, ys + 4), kCellSlack);
  }
  ASSERT_EQ(PR(PDPageGetNumTextBlocks)(column, &n), PDResultOK);
  EXPECT_EQ(n, 1);
  ASSERT_EQ(PR(PDPageGetTextBlock)(column, 0, &block), PDResultOK);
  SLRectF rect{};
  ASSERT_EQ(PR(PDETextBlockGetBBox)(block, &rect), PDResultOK);
  // The column's block stands as tall as its glyphs and as wide as one.
  EXPECT_NEAR(std::min(rect.x1, rect.x2), glyphs[0].left, kExact);
  EXPECT_NEAR(std::max(rect.x1, rect.x2), glyphs[0].right, kExact);
  EXPECT_NEAR(std::max(rect.y1, rect.y2), glyphs[0].top, kExact);
  EXPECT_LE(std::min(rect.y1, rect.y2), glyphs[2].bottom + kExact);
  PR(PDETextBlockRelease)(block);
  PD(PDPageRelease)(column);
  PD(PDDocClose)(doc);
}

// form-text.pdf: a page line, then Fm1 (two Courier lines far apart), Fm2
// (a fill only) and Im1 (an image), each placed by its own element.
TEST(TextBlocks, FormsKeepTheirOwnListOfBlocks) {
  _PDDocRec* doc = Open(Fixture("form-text.pdf"));
  ASSERT_NE(doc, nullptr);
  _PDPageRec* page = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PR(PDPageGetReadOnlyContent)(page, &content), PDResultOK);
  // The XObjects in content order; a second handle on each shows that the
  // list belongs to the form, not to the handle.
  std::vector<_PDEXObjectRec*> x, again;
  int32_t count = 0;
  ASSERT_EQ(PR(PDEContentGetNumElements)(content, &count), PDResultOK);
  for (int32_t i = 0; i < count; ++i) {
    _PDEElementRec* e = nullptr;
    ASSERT_EQ(PR(PDEContentGetElement)(content, i, &e), PDResultOK);
    PDEElementType type = PDEElementOther;
    PR(PDEElementGetType)(e, &type);
    if (type == PDEElementXObject) {
      _PDEXObjectRec* a = nullptr;
      _PDEXObjectRec* b = nullptr;
      EXPECT_EQ(PR(PDEXObjectElementGetXObject)(e, &a), PDResultOK);
      EXPECT_EQ(PR(PDEXObjectElementGetXObject)(e, &b), PDResultOK);
      x.push_back(a), again.push_back(b);
    }
    PR(PDEElementRelease)(e);
  }
  ASSERT_EQ(x.size(), 3u);
  _PDEXObjectRec* const texts = x[0];
  _PDEXObjectRec* const fill = x[1];
  _PDEXObjectRec* const image = x[2];

  int32_t n = -1;
  ASSERT_EQ(PR(PDEFormXObjectGetNumTextBlocks)(texts, &n), PDResultOK);
  ASSERT_EQ(n, 2);
  _PDETextBlockRec* upper = nullptr;
  _PDETextBlockRec* lower = nullptr;
  ASSERT_EQ(PR(PDEFormXObjectGetTextBlock)(texts, 0, &upper), PDResultOK);
  ASSERT_EQ(PR(PDEFormXObjectGetTextBlock)(texts, 1, &lower), PDResultOK);
  // Each block is one line, in the form's own space (the page's cm is not
  // in it). The spaces that end the lines have no glyph and make no item.
  EXPECT_EQ(BlockText(upper), U"Upper form");
  EXPECT_EQ(BlockText(lower), U"Lower form");
  SLRectF box{};
  ASSERT_EQ(PR(PDETextBlockGetBBox)(upper, &box), PDResultOK);
  EXPECT_GT(std::min(box.y1, box.y2), 110.f);
  EXPECT_LT(std::max(box.y1, box.y2), 140.f);
  EXPECT_NEAR(std::min(box.x1, box.x2), 5.f, 1.f);
  int32_t index = -1;
  EXPECT_EQ(PR(PDEFormXObjectGetTextBlockIndex)(again[0], lower, &index), PDResultOK);
  EXPECT_EQ(index, 1);

  // The page's own list holds only its line; the form's blocks are not on it.
  ASSERT_EQ(PR(PDPageGetNumTextBlocks)(page, &n), PDResultOK);
  ASSERT_EQ(n, 1);
  _PDETextBlockRec* line = nullptr;
  ASSERT_EQ(PR(PDPageGetTextBlock)(page, 0, &line), PDResultOK);
  EXPECT_EQ(BlockText(line), U"Page line");
  EXPECT_EQ(PR(PDPageGetTextBlockIndex)(page, upper, &index), PDResultNotFound);
  EXPECT_EQ(PR(PDEFormXObjectGetTextBlockIndex)(texts, line, &index), PDResultNotFound);

  // A form without text has an empty list.
  ASSERT_EQ(PR(PDEFormXObjectGetNumTextBlocks)(fill, &n), PDResultOK);
  EXPECT_EQ(n, 0);
  _PDETextBlockRec* none = nullptr;
  EXPECT_EQ(PR(PDEFormXObjectGetTextBlock)(fill, 0, &none), PDResultIndexOutOfRange);
  EXPECT_EQ(none, nullptr);

  // Edits: every failing one leaves the list as it was.
  struct Case {
    const char* what;
    int32_t result;
    int32_t want;
  };
  _PDETextBlockRec* made = nullptr;
  const Case cases[] = {
      {"get -1", PR(PDEFormXObjectGetTextBlock)(texts, -1, &none), PDResultIndexOutOfRange},
      {"get count", PR(PDEFormXObjectGetTextBlock)(texts, 2, &none), PDResultIndexOutOfRange},
      {"get INT_MAX", PR(PDEFormXObjectGetTextBlock)(texts, INT_MAX, &none), PDResultIndexOutOfRange},
      {"new count + 1", PW(PDEFormXObjectNewTextBlock)(texts, 3, &made), PDResultIndexOutOfRange},
      {"new -1", PW(PDEFormXObjectNewTextBlock)(texts, -1, &made), PDResultIndexOutOfRange},
      {"insert count + 1", PW(PDEFormXObjectInsertTextBlock)(texts, 3, line), PDResultIndexOutOfRange},
      {"insert INT_MIN", PW(PDEFormXObjectInsertTextBlock)(texts, INT_MIN, line), PDResultIndexOutOfRange},
      {"remove count", PW(PDEFormXObjectRemoveTextBlock)(texts, 2), PDResultIndexOutOfRange},
      {"remove -1", PW(PDEFormXObjectRemoveTextBlock)(texts, -1), PDResultIndexOutOfRange},
      {"remove from empty", PW(PDEFormXObjectRemoveTextBlock)(fill, 0), PDResultIndexOutOfRange},
      {"null count", PR(PDEFormXObjectGetNumTextBlocks)(texts, nullptr), PDResultInvalidArgument},
      {"null form", PR(PDEFormXObjectGetNumTextBlocks)(nullptr, &n), PDResultInvalidArgument},
      {"null out block", PR(PDEFormXObjectGetTextBlock)(texts, 0, nullptr), PDResultInvalidArgument},
      {"null block", PR(PDEFormXObjectGetTextBlockIndex)(texts, nullptr, &index), PDResultInvalidArgument},
      {"null index", PR(PDEFormXObjectGetTextBlockIndex)(texts, upper, nullptr), PDResultInvalidArgument},
      {"insert null", PW(PDEFormXObjectInsertTextBlock)(texts, 0, nullptr), PDResultInvalidArgument},
      {"new in null", PW(PDEFormXObjectNewTextBlock)(nullptr, 0, &made), PDResultInvalidArgument},
      {"remove from null", PW(PDEFormXObjectRemoveTextBlock)(nullptr, 0), PDResultInvalidArgument},
      {"image count", PR(PDEFormXObjectGetNumTextBlocks)(image, &n), PDResultWrongKind},
      {"image get", PR(PDEFormXObjectGetTextBlock)(image, 0, &none), PDResultWrongKind},
      {"image index", PR(PDEFormXObjectGetTextBlockIndex)(image, upper, &index), PDResultWrongKind},
      {"image new", PW(PDEFormXObjectNewTextBlock)(image, 0, &made), PDResultWrongKind},
      {"image insert", PW(PDEFormXObjectInsertTextBlock)(image, 0, upper), PDResultWrongKind},
      {"image remove", PW(PDEFormXObjectRemoveTextBlock)(image, 0), PDResultWrongKind},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.want) << c.what;
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(none, nullptr);
  ASSERT_EQ(PR(PDEFormXObjectGetNumTextBlocks)(texts, &n), PDResultOK);
  EXPECT_EQ(n, 2);

  // New at the end without a handle, new at the front, the page's block
  // shared into the form, and the upper block removed: seen through the
  // other handle.
  EXPECT_EQ(PW(PDEFormXObjectNewTextBlock)(texts, 2, nullptr), PDResultOK);
  EXPECT_EQ(PW(PDEFormXObjectNewTextBlock)(texts, 0, &made), PDResultOK);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(PW(PDEFormXObjectInsertTextBlock)(texts, 1, line), PDResultOK);
  ASSERT_EQ(PR(PDEFormXObjectGetNumTextBlocks)(again[0], &n), PDResultOK);
  EXPECT_EQ(n, 5);  // made, line, upper, lower, the appended one
  EXPECT_EQ(PW(PDEFormXObjectRemoveTextBlock)(again[0], 2), PDResultOK);
  const std::pair<_PDETextBlockRec*, int32_t> where[] = {{made, 0}, {line, 1}, {lower, 2}};
  for (const auto& [block, at] : where) {
    EXPECT_EQ(PR(PDEFormXObjectGetTextBlockIndex)(texts, block, &index), PDResultOK);
    EXPECT_EQ(index, at);
  }
  EXPECT_EQ(PR(PDEFormXObjectGetTextBlockIndex)(texts, upper, &index), PDResultNotFound);
  _PDETextBlockRec* shared = nullptr;
  ASSERT_EQ(PR(PDEFormXObjectGetTextBlock)(again[0], 1, &shared), PDResultOK);
  EXPECT_TRUE(PR(PDETextBlockEqual)(shared, line));  // the same block, not a copy
  float w = -1, h = -1;
  EXPECT_EQ(PR(PDETextBlockGetSize)(made, &w, &h), PDResultOK);
  EXPECT_EQ(w, 0.f);
  EXPECT_EQ(h, 0.f);
  // The page's list is not touched by the form's edits.
  ASSERT_EQ(PR(PDPageGetNumTextBlocks)(page, &n), PDResultOK);
  EXPECT_EQ(n, 1);

  for (auto* b : {upper, lower, line, made, shared}) PR(PDETextBlockRelease)(b);
  for (auto* h2 : x) PR(PDEXObjectRelease)(h2);
  for (auto* h2 : again) PR(PDEXObjectRelease)(h2);
  PR(PDEContentRelease)(content);
  PD(PDPageRelease)(page);
  PD(PDDocClose)(doc);
}

TEST(TextBlocks, GeometryScalingAndCharacterBounds) {
  TextDoc f(2);
  _PDETextBlockRec* hello = nullptr;
  ASSERT_EQ(PR(PDPageGetTextBlock)(f.page, 0, &hello), PDResultOK);
  Iter begin, end, docBegin;
  ASSERT_EQ(PR(PDETextBlockGetCharBegin)(f.doc, 2, hello, &begin.it), PDResultOK);
  ASSERT_EQ(PR(PDETextBlockGetCharEnd)(f.doc, 2, hello, &end.it), PDResultOK);
  ASSERT_EQ(PR(PDECharIteratorAtBeginDoc)(f.doc, &docBegin.it), PDResultOK);
  EXPECT_TRUE(Same(begin.it, docBegin.it));
  int32_t c = 0;
  EXPECT_EQ(PR(PDECharIteratorDereference)(end.it, &c), PDResultOK);
  EXPECT_EQ(c, ' ');  // the last word's trailing space
  EXPECT_EQ(Walk(begin.it, end.it), "Hello world");
  Iter wrong;
  EXPECT_EQ(PR(PDETextBlockGetCharBegin)(f.doc, 3, hello, &wrong.it), PDResultNotFound);  // another page
  for (int32_t bad : {-1, 5, INT_MAX})
    EXPECT_EQ(PR(PDETextBlockGetCharEnd)(f.doc, bad, hello, &wrong.it), PDResultIndexOutOfRange) << bad;

  SLRectF box{};
  ASSERT_EQ(PR(PDETextBlockGetBBox)(hello, &box), PDResultOK);
  EXPECT_NEAR(box.x1, 40, 0.5);
  EXPECT_NEAR(box.x2, 112, 0.5);  // "Hello world" and its trailing space, 6 each
  _PDEElementRec* element = nullptr;
  ASSERT_EQ(PR(PDETextBlockCreateTextElement)(hello, &element), PDResultOK);
  ASSERT_NE(element, nullptr);
  int32_t items = 0;
  EXPECT_EQ(PR(PDETextGetNumItems)(element, &items), PDResultOK);
  EXPECT_GE(items, 2);  // "Hello", its space (when not virtual), "world"
  PR(PDEElementRelease)(element);

  // A made block: size, rotation and scaling.
  _PDETextBlockRec* made = nullptr;
  ASSERT_EQ(PW(PDPageNewTextBlock)(f.page, 3, &made), PDResultOK);
  EXPECT_EQ(PW(PDETextBlockScaleToSize)(made, 50, 50), PDResultInvalidArgument);  // zero-sized
  EXPECT_EQ(PW(PDETextBlockSetSize)(made, 100, 50), PDResultOK);
  struct Row {
    float w, h;
    int32_t result;
    float ew, eh;
  };
  for (const Row& r : {Row{kNaN, 50, PDResultInvalidArgument, 100, 50}, Row{0, 50, PDResultInvalidArgument, 100, 50},
                       Row{-5, 50, PDResultInvalidArgument, 100, 50}, Row{50, 50, PDResultOK, 50, 25},
                       Row{100, 100, PDResultOK, 100, 50}}) {
    SCOPED_TRACE(r.w);
    EXPECT_EQ(PW(PDETextBlockScaleToSize)(made, r.w, r.h), r.result);
    float w = 0, h = 0;
    EXPECT_EQ(PR(PDETextBlockGetSize)(made, &w, &h), PDResultOK);
    EXPECT_FLOAT_EQ(w, r.ew);
    EXPECT_FLOAT_EQ(h, r.eh);
  }
  const float half = float(M_PI / 2);
  EXPECT_EQ(PW(PDETextBlockSetRotate)(made, half), PDResultOK);
  EXPECT_NEAR(made->block->GetRotateAngle(), 90, 1e-4);
  float r = 0;
  EXPECT_EQ(PR(PDETextBlockGetRotate)(made, &r), PDResultOK);
  EXPECT_NEAR(r, half, 1e-6);
  EXPECT_EQ(PW(PDETextBlockSetRotate)(made, kNaN), PDResultInvalidArgument);
  EXPECT_NEAR(made->block->GetRotateAngle(), 90, 1e-4);
  // Turned a quarter about the origin: 100 × 50 from (0, 0) down to (100,
  // -50) lies between x 0 and 50, y 0 and 100.
  ASSERT_EQ(PR(PDETextBlockGetBBox)(made, &box), PDResultOK);
  EXPECT_NEAR(box.x1, 0, 1e-3);
  EXPECT_NEAR(box.x2, 50, 1e-3);
  EXPECT_NEAR(box.y2, 0, 1e-3);
  EXPECT_NEAR(box.y1, 100, 1e-3);
  const SLPointF to{10, 20};
  SLPointF at{};
  EXPECT_EQ(PW(PDETextBlockSetPosition)(made, &to), PDResultOK);
  EXPECT_EQ(PR(PDETextBlockGetPosition)(made, &at), PDResultOK);
  EXPECT_NEAR(at.x, 10, 1e-3);
  EXPECT_NEAR(at.y, 20, 1e-3);
  EXPECT_EQ(PW(PDETextBlockSetReflected)(made, 1), PDResultOK);
  uint8_t reflected = 0;
  EXPECT_EQ(PR(PDETextBlockIsReflected)(made, &reflected), PDResultOK);
  EXPECT_EQ(reflected, 1);
  // A huge angle is still an angle: the box stays finite.
  EXPECT_EQ(PW(PDETextBlockSetRotate)(made, 1e30f), PDResultOK);
  ASSERT_EQ(PR(PDETextBlockGetBBox)(made, &box), PDResultOK);
  EXPECT_TRUE(std::isfinite(box.x1) && std::isfinite(box.y1) && std::isfinite(box.x2) && std::isfinite(box.y2));

  // Scaling a block with text halves its glyphs about their origins.
  float w = 0, h = 0;
  ASSERT_EQ(PR(PDETextBlockGetSize)(hello, &w, &h), PDResultOK);
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  SLQuad before{}, after{};
  ASSERT_EQ(PR(PDECharIteratorGetQuad)(begin.it, &before), PDResultOK);
  EXPECT_EQ(PW(PDETextBlockScaleToSize)(hello, w / 2, h), PDResultOK);
  ASSERT_EQ(PR(PDECharIteratorGetQuad)(begin.it, &after), PDResultOK);
  EXPECT_NEAR(after.p1.x, before.p1.x, 1e-3);
  EXPECT_NEAR(after.p2.x - after.p1.x, (before.p2.x - before.p1.x) / 2, 1e-3);
  EXPECT_EQ(PW(PDETextBlockUpdateLayout)(hello), PDResultOK);
  PR(PDETextBlockRelease)(made);
  PR(PDETextBlockRelease)(hello);
  f.Release();
}

// ------------------------------------------------------- written and saved

struct Installed {
  std::vector<PDFontInfo> fonts;
  static int Add(const PDFontInfo* info, void* data) {
    static_cast<Installed*>(data)->fonts.push_back(*info);
    return 0;
  }
};

// Origins of mutool's glyphs on the page: unicode and page-space x, y.
std::vector<std::tuple<char32_t, float, float>> TracedGlyphs(const std::filesystem::path& file, int page) {
  const ToolRun run = RunTool({"mutool", "trace", file.string(), std::to_string(page + 1)});
  std::vector<std::tuple<char32_t, float, float>> out;
  std::string transform;
  size_t at = 0;
  while ((at = run.out.find('<', at)) != std::string::npos) {
    const size_t close = run.out.find('>', at);
    const std::string tag = run.out.substr(at, close - at);
    auto attr = [&](const char* name) {
      const std::string key = std::string(" ") + name + "=\"";
      const size_t k = tag.find(key);
      if (k == std::string::npos) return std::string();
      const size_t from = k + key.size();
      return tag.substr(from, tag.find('"', from) - from);
    };
    if (tag.rfind("<fill_text", 0) == 0) transform = attr("transform");
    if (tag.rfind("<g ", 0) == 0) {
      float a, b, c, d, e, f;
      std::sscanf(transform.c_str(), "%f %f %f %f %f %f", &a, &b, &c, &d, &e, &f);
      const float x = std::stof(attr("x")), y = std::stof(attr("y"));
      const std::string u = attr("unicode");
      out.emplace_back(u.size() == 1 ? char32_t(u[0]) : 0, a * x + c * y + e, 400 - (b * x + d * y + f));
    }
    at = close;
  }
  return out;
}

TEST(TextWrite, NewFontsSplitItemsMatricesAndBlocksSaveAsPDF) {
  Installed installed;
  ASSERT_EQ(PD(PDEnumSysFonts)(&Installed::Add, &installed), PDResultOK);
  PDFontInfo sans{SL::kNoAtom, 0, 0}, bold{SL::kNoAtom, 0, 0};
  for (const PDFontInfo& i : installed.fonts) {
    if (AtomText(i.familyAtom) == "Liberation Sans" && i.style == 0) sans = i;
    if (AtomText(i.familyAtom) == "Liberation Sans" && i.style == 1) bold = i;
  }
  ASSERT_NE(sans.familyAtom, SL::kNoAtom) << "the tests' fonts lack Liberation Sans";
  ASSERT_NE(bold.familyAtom, SL::kNoAtom) << "the tests' fonts lack Liberation Sans Bold";
  const std::filesystem::path out = WorkDir() / "text-written.pdf";
  {
    TextDoc f(2);
    // The block of "Serif line", halved, becomes a text element of its own
    // in place of the element it was read from.
    _PDETextBlockRec* serifBlock = nullptr;
    ASSERT_EQ(PR(PDPageGetTextBlock)(f.page, 2, &serifBlock), PDResultOK);
    float w = 0, h = 0;
    ASSERT_EQ(PR(PDETextBlockGetSize)(serifBlock, &w, &h), PDResultOK);
    ASSERT_EQ(PW(PDETextBlockScaleToSize)(serifBlock, w / 2, h / 2), PDResultOK);
    _PDEElementRec* fromBlock = nullptr;
    ASSERT_EQ(PR(PDETextBlockCreateTextElement)(serifBlock, &fromBlock), PDResultOK);
    ASSERT_NE(fromBlock, nullptr);
    PR(PDETextBlockRelease)(serifBlock);
    f.Release();
    PR(PDEContentRelease)(f.content);
    f.content = nullptr;

    _PDEContentRec* content = nullptr;
    ASSERT_EQ(PW(PDPageGetContent)(f.page, &content), PDResultOK);
    _PDEElementRec* texts[3] = {};
    for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(PR(PDEContentGetElement)(content, i, &texts[i]), PDResultOK);
    ASSERT_EQ(PW(PDEContentRemoveElement)(content, 2), PDResultOK);
    ASSERT_EQ(PW(PDEContentInsertElement)(content, 2, fromBlock), PDResultOK);
    // "abcde" split at 2; "Hello" moved; the serif item loses its colours.
    ASSERT_EQ(PW(PDETextSplitItem)(texts[1], 0, 2), PDResultOK);
    _PDETextItemRec *hello = nullptr, *serif = nullptr;
    ASSERT_EQ(PR(PDETextGetItem)(texts[0], 0, &hello), PDResultOK);
    ASSERT_EQ(PW(PDETextItemSetTextMatrix)(hello, 1, 0, 0, 1, 200, 300), PDResultOK);
    ASSERT_EQ(PR(PDETextGetItem)(fromBlock, 0, &serif), PDResultOK);
    ASSERT_EQ(PW(PDETextItemSetGState)(serif, nullptr), PDResultOK);

    // New text in a subset of an installed family, and a family that is
    // not installed.
    _PDEFontRec* font = nullptr;
    PDFontInfo missing{0, 0, 1};
    ASSERT_EQ(SLGetAtomFromString("No Such Family", &missing.familyAtom), 0);
    EXPECT_EQ(PW(PDECreateFontInDoc)(f.doc, &missing, 1, &font), PDResultNotFound);
    EXPECT_EQ(font, nullptr);
    ASSERT_EQ(PW(PDECreateFontInDoc)(f.doc, &sans, 1, &font), PDResultOK);
    _PDETextStateRec* state = PW(PDECreateTextState)();
    PW(PDETextStateSetFont)(state, font);
    PW(PDETextStateSetFontSize)(state, 24);
    _PDETextItemRec* item = PW(PDECreateTextItem)();
    PW(PDETextItemSetTextState)(item, state);
    const uint32_t orlo[] = {'O', 'r', 'l', 'o'};
    ASSERT_EQ(PW(PDETextItemInsertUnicodeChar)(item, 0, orlo, 4), PDResultOK);
    ASSERT_EQ(PW(PDETextItemSetTextMatrix)(item, 1, 0, 0, 1, 60, 30), PDResultOK);
    _PDEElementRec* text = PW(PDECreateText)();
    ASSERT_EQ(PW(PDETextInsertItem)(text, 0, item), PDResultOK);
    // And a whole font, not a subset.
    _PDEFontRec* whole = nullptr;
    ASSERT_EQ(PW(PDECreateFontInDoc)(f.doc, &bold, 0, &whole), PDResultOK);
    _PDETextItemRec* boldItem = nullptr;
    ASSERT_EQ(PW(PDETextItemCopy)(item, &boldItem), PDResultOK);
    PW(PDETextStateSetFont)(state, whole);
    PW(PDETextItemSetTextState)(boldItem, state);
    PW(PDETextItemRemoveChars)(boldItem, 0, 4);
    const uint32_t zed[] = {'Z', 'e', 'd'};
    ASSERT_EQ(PW(PDETextItemInsertUnicodeChar)(boldItem, 0, zed, 3), PDResultOK);
    ASSERT_EQ(PW(PDETextItemSetTextMatrix)(boldItem, 1, 0, 0, 1, 200, 30), PDResultOK);
    ASSERT_EQ(PW(PDETextInsertItem)(text, -1, boldItem), PDResultOK);
    PR(PDETextItemRelease)(boldItem);
    PR(PDEFontRelease)(whole);
    ASSERT_EQ(PW(PDEContentInsertElement)(content, -1, text), PDResultOK);
    for (auto* e : {texts[0], texts[1], texts[2], fromBlock, text}) PR(PDEElementRelease)(e);
    for (auto* i : {hello, serif, item}) PR(PDETextItemRelease)(i);
    PR(PDETextStateRelease)(state);
    PR(PDEFontRelease)(font);
    PR(PDEContentRelease)(content);
    ASSERT_EQ(PD(PDPageSetModified)(f.page, 1), PDResultOK);
    ASSERT_EQ(Save(f.doc, out, PDSaveCopy), PDResultOK);
  }
  const ToolRun check = RunTool({"qpdf", "--check", out.string()});
  EXPECT_EQ(check.status, 0) << check.out;
  const ToolRun fonts = RunTool({"pdffonts", "-f", "3", "-l", "3", out.string()});
  // The regular font as an embedded subset, the bold one whole.
  bool subset = false, wholeBold = false;
  std::istringstream rows(fonts.out);
  for (std::string row; std::getline(rows, row);) {
    if (row.find("+LiberationSans ") != std::string::npos || row.find("+LiberationSans-Regular") != std::string::npos)
      subset = row.find(" yes yes ") != std::string::npos;
    if (row.rfind("LiberationSans-Bold", 0) == 0) wholeBold = row.find(" yes no ") != std::string::npos;
  }
  EXPECT_TRUE(subset) << fonts.out;
  EXPECT_TRUE(wholeBold) << fonts.out;
  const std::string text = Squeezed(RunTool({"pdftotext", "-f", "3", "-l", "3", "-raw", out.string(), "-"}).out);
  // Building blocks made "Hello" an item of its own: it moved alone.
  for (const char* expected : {"Hello", "world", "abcde", "Serif line", "Orlo", "Zed"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;

  // Where mutool places the glyphs: the split ones where they were, the
  // moved line at its new origin, the new text at its own.
  const auto glyphs = TracedGlyphs(out, 2);
  auto origin = [&](char32_t c) {
    for (const auto& [u, x, y] : glyphs)
      if (u == c) return std::pair<float, float>(x, y);
    return std::pair<float, float>(-1, -1);
  };
  struct Row {
    char32_t c;
    float x, y;
  };
  for (const Row& r : {Row{'a', 50, 220}, Row{'b', 62, 220}, Row{'c', 74, 220}, Row{'H', 200, 300},
                       Row{'O', 60, 30}}) {
    const auto [x, y] = origin(r.c);
    EXPECT_NEAR(x, r.x, 0.01) << char(r.c);
    EXPECT_NEAR(y, r.y, 0.01) << char(r.c);
  }
}


// The first form XObject the page places, through a read-only content that
// is released again.
_PDEXObjectRec* FirstForm(_PDPageRec* page) {
  _PDEContentRec* content = nullptr;
  EXPECT_EQ(PR(PDPageGetReadOnlyContent)(page, &content), PDResultOK);
  _PDEXObjectRec* form = nullptr;
  int32_t count = 0;
  PR(PDEContentGetNumElements)(content, &count);
  for (int32_t i = 0; i < count && !form; ++i) {
    _PDEElementRec* e = nullptr;
    PR(PDEContentGetElement)(content, i, &e);
    PDEElementType type = PDEElementOther;
    PR(PDEElementGetType)(e, &type);
    if (type == PDEElementXObject) {
      EXPECT_EQ(PR(PDEXObjectElementGetXObject)(e, &form), PDResultOK);
    }
    PR(PDEElementRelease)(e);
  }
  PR(PDEContentRelease)(content);
  return form;
}

using Glyphs = std::vector<std::tuple<char32_t, float, float>>;

// The origin of the first glyph of c; (-1, -1) when there is none.
std::pair<float, float> OriginOf(const Glyphs& glyphs, char32_t c) {
  for (const auto& [u, x, y] : glyphs)
    if (u == c) return {x, y};
  return {-1.f, -1.f};
}

// An edit made through a block handle alone, with nothing else marking the
// page, is in the file after a full save and after an incremental one.
TEST(TextBlocks, EditsThroughBlockHandlesReachTheSavedFile) {
  struct Case {
    const char* name;
    const char* file;
    int32_t page;
    bool inForm;
    std::function<int32_t(_PDETextBlockRec*)> edit;
    // Whether mutool's glyphs of the saved page show the edit.
    std::function<bool(const Glyphs&)> shown;
  };
  auto advance = [](const Glyphs& g, char32_t a, char32_t b) { return OriginOf(g, b).first - OriginOf(g, a).first; };
  auto halve = [](_PDETextBlockRec* b) {
    float w = 0, h = 0;
    EXPECT_EQ(PR(PDETextBlockGetSize)(b, &w, &h), PDResultOK);
    return PW(PDETextBlockScaleToSize)(b, w / 2, h / 2);
  };
  // Courier at 10: 6 points a glyph.
  const Case cases[] = {
      {"page block scaled", "text.pdf", 2, false, halve,
       [&](const Glyphs& g) { return std::fabs(advance(g, 'H', 'e') - 3) < 0.05f; }},
      {"page block turned", "text.pdf", 2, false,
       [](_PDETextBlockRec* b) { return PW(PDETextBlockSetRotate)(b, float(M_PI / 2)); },
       [&](const Glyphs& g) { return std::fabs(advance(g, 'H', 'e')) < 0.05f; }},
      {"page block moved and laid out", "text.pdf", 2, false,
       [](_PDETextBlockRec* b) {
         const SLPointF to{200, 150};
         const int32_t moved = PW(PDETextBlockSetPosition)(b, &to);
         return moved != PDResultOK ? moved : PW(PDETextBlockUpdateLayout)(b);
       },
       [](const Glyphs& g) { return std::fabs(OriginOf(g, 'H').first - 200) < 0.5f; }},
      {"form block scaled", "form-text.pdf", 0, true, halve,
       [&](const Glyphs& g) { return std::fabs(advance(g, 'U', 'p') - 3) < 0.05f; }},
  };
  for (const Case& c : cases) {
    for (const uint32_t flags : {0u, uint32_t(PDSaveIncremental)}) {
      SCOPED_TRACE(std::string(c.name) + (flags ? ", incremental save" : ", full save"));
      const std::filesystem::path source = WorkDir() / "block-edit-source.pdf";
      const std::filesystem::path out = WorkDir() / "block-edit.pdf";
      std::filesystem::copy_file(Fixture(c.file), source, std::filesystem::copy_options::overwrite_existing);
      ASSERT_FALSE(c.shown(TracedGlyphs(source, c.page)));  // the check can tell
      _PDDocRec* doc = Open(source);
      ASSERT_NE(doc, nullptr);
      _PDPageRec* page = nullptr;
      ASSERT_EQ(PD(PDDocAcquirePage)(doc, c.page, &page), PDResultOK);
      _PDEXObjectRec* form = c.inForm ? FirstForm(page) : nullptr;
      _PDETextBlockRec* block = nullptr;
      if (form) {
        ASSERT_EQ(PR(PDEFormXObjectGetTextBlock)(form, 0, &block), PDResultOK);
      } else {
        ASSERT_EQ(PR(PDPageGetTextBlock)(page, 0, &block), PDResultOK);
      }
      ASSERT_NE(block, nullptr);
      // Reading the block and a refused edit change nothing.
      SLRectF box{};
      EXPECT_EQ(PR(PDETextBlockGetBBox)(block, &box), PDResultOK);
      EXPECT_EQ(PW(PDETextBlockScaleToSize)(block, kNaN, 10), PDResultInvalidArgument);
      uint8_t modified = 1;
      EXPECT_EQ(PD(PDPageIsModified)(page, &modified), PDResultOK);
      EXPECT_EQ(modified, 0);
      ASSERT_EQ(c.edit(block), PDResultOK);
      PR(PDETextBlockRelease)(block);
      if (form) PR(PDEXObjectRelease)(form);
      PD(PDPageRelease)(page);
      ASSERT_EQ(Save(doc, out, flags), PDResultOK);
      PD(PDDocClose)(doc);
      const ToolRun check = RunTool({"qpdf", "--check", out.string()});
      EXPECT_EQ(check.status, 0) << check.out;
      EXPECT_TRUE(c.shown(TracedGlyphs(out, c.page)));
      // The page's text is all still there.
      const std::string before = Squeezed(RunTool({"pdftotext", "-f", std::to_string(c.page + 1), "-l",
                                                   std::to_string(c.page + 1), "-raw", source.string(), "-"}).out);
      const std::string after = Squeezed(RunTool({"pdftotext", "-f", std::to_string(c.page + 1), "-l",
                                                  std::to_string(c.page + 1), "-raw", out.string(), "-"}).out);
      auto letters = [](std::string t) {
        t.erase(std::remove_if(t.begin(), t.end(), [](unsigned char ch) { return std::isspace(ch); }), t.end());
        std::sort(t.begin(), t.end());
        return t;
      };
      EXPECT_EQ(letters(after), letters(before));
    }
  }
}

// Whether the document's page is loaded, asked without a handle that would
// keep it from being unloaded.
bool Loaded(_PDDocRec* doc, int index) { return doc->GetPage_DontLoad(index)->IsLoaded(); }

// The page whose block a handle holds stays loaded until the handle goes:
// a purge or a save between taking the block and editing it unloads every
// other page, and the edit through the handle is in the next save.
TEST(TextBlocks, ABlockHandleKeepsItsPageLoadedUntilReleased) {
  auto halve = [](_PDETextBlockRec* b) {
    float w = 0, h = 0;
    EXPECT_EQ(PR(PDETextBlockGetSize)(b, &w, &h), PDResultOK);
    return PW(PDETextBlockScaleToSize)(b, w / 2, h / 2);
  };
  auto halved = [](const Glyphs& g) { return std::fabs(OriginOf(g, 'e').first - OriginOf(g, 'H').first - 3) < 0.05f; };
  const std::filesystem::path source = WorkDir() / "held-block-source.pdf";
  std::filesystem::copy_file(Fixture("text.pdf"), source, std::filesystem::copy_options::overwrite_existing);
  ASSERT_FALSE(halved(TracedGlyphs(source, 2)));  // the check can tell
  struct Case {
    const char* name;
    // What comes between taking the block and editing it.
    std::function<void(_PDDocRec*)> between;
  };
  const Case cases[] = {
      {"purged", [](_PDDocRec* doc) { EXPECT_EQ(PD(PDDocPurgeCaches)(doc), PDResultOK); }},
      {"saved", [](_PDDocRec* doc) { EXPECT_EQ(Save(doc, WorkDir() / "held-block-between.pdf"), PDResultOK); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _PDDocRec* doc = Open(source);
    ASSERT_NE(doc, nullptr);
    _PDPageRec* page = nullptr;
    ASSERT_EQ(PD(PDDocAcquirePage)(doc, 2, &page), PDResultOK);
    _PDETextBlockRec* block = nullptr;
    ASSERT_EQ(PR(PDPageGetTextBlock)(page, 0, &block), PDResultOK);
    ASSERT_NE(block, nullptr);
    _PDPageRec* other = nullptr;
    ASSERT_EQ(PD(PDDocAcquirePage)(doc, 3, &other), PDResultOK);
    int32_t count = 0;
    EXPECT_EQ(PR(PDPageGetNumTextBlocks)(other, &count), PDResultOK);
    PD(PDPageRelease)(other);
    PD(PDPageRelease)(page);
    ASSERT_TRUE(Loaded(doc, 3));
    c.between(doc);
    EXPECT_FALSE(Loaded(doc, 3));  // what would have unloaded the page
    EXPECT_TRUE(Loaded(doc, 2));
    ASSERT_EQ(halve(block), PDResultOK);
    PR(PDETextBlockRelease)(block);
    const std::filesystem::path out = WorkDir() / "held-block.pdf";
    ASSERT_EQ(Save(doc, out), PDResultOK);
    // Released, and saved, the page is let go like any other.
    ASSERT_EQ(PD(PDDocPurgeCaches)(doc), PDResultOK);
    EXPECT_FALSE(Loaded(doc, 2));
    PD(PDDocClose)(doc);
    EXPECT_EQ(RunTool({"qpdf", "--check", out.string()}).status, 0);
    EXPECT_TRUE(halved(TracedGlyphs(out, 2)));
  }
}

// A block whose page left its document, or whose document closed, is still
// read, but an edit through it, which no save could write, is refused and
// changes nothing; a block goes into no list of another document.
TEST(TextBlocks, BlocksOfDeletedPagesClosedOrOtherDocumentsAreRefusedEdits) {
  auto take = [](_PDDocRec* doc, int32_t index) {
    _PDPageRec* page = nullptr;
    EXPECT_EQ(PD(PDDocAcquirePage)(doc, index, &page), PDResultOK);
    _PDETextBlockRec* block = nullptr;
    EXPECT_EQ(PR(PDPageGetTextBlock)(page, 0, &block), PDResultOK);
    PD(PDPageRelease)(page);
    return block;
  };
  const SLPointF to{100, 100};
  // Every edit of a block, each of which must answer gone and move nothing.
  auto refusedAll = [&](_PDETextBlockRec* block, int32_t result) {
    SLRectF before{}, after{};
    EXPECT_EQ(PR(PDETextBlockGetBBox)(block, &before), PDResultOK);
    EXPECT_EQ(PW(PDETextBlockSetPosition)(block, &to), result);
    EXPECT_EQ(PW(PDETextBlockSetSize)(block, 300, 300), result);
    EXPECT_EQ(PW(PDETextBlockScaleToSize)(block, 10, 10), result);
    EXPECT_EQ(PW(PDETextBlockSetRotate)(block, 1), result);
    EXPECT_EQ(PW(PDETextBlockSetReflected)(block, 1), result);
    EXPECT_EQ(PW(PDETextBlockUpdateLayout)(block), result);
    EXPECT_EQ(PR(PDETextBlockGetBBox)(block, &after), PDResultOK);
    EXPECT_EQ(std::make_tuple(after.x1, after.y1, after.x2, after.y2),
              std::make_tuple(before.x1, before.y1, before.x2, before.y2));
    _PDEElementRec* text = nullptr;
    EXPECT_EQ(PR(PDETextBlockCreateTextElement)(block, &text), PDResultOK);
    EXPECT_NE(text, nullptr);
    PR(PDEElementRelease)(text);
  };
  {
    SCOPED_TRACE("deleted page");
    _PDDocRec* doc = Open(Fixture("text.pdf"));
    ASSERT_NE(doc, nullptr);
    _PDETextBlockRec* block = take(doc, 2);
    ASSERT_NE(block, nullptr);
    uint32_t index = 2;
    _PDPageRange range{&index, 1};
    ASSERT_EQ(PD(PDDocDeletePages)(doc, &range, nullptr, nullptr), PDResultOK);
    refusedAll(block, PDResultMissingObject);
    _PDECharIteratorRec* it = nullptr;
    EXPECT_EQ(PR(PDETextBlockGetCharBegin)(doc, 2, block, &it), PDResultNotFound);
    EXPECT_EQ(it, nullptr);
    PR(PDETextBlockRelease)(block);
    PD(PDDocClose)(doc);
  }
  {
    SCOPED_TRACE("another document");
    _PDDocRec* a = Open(Fixture("text.pdf"));
    _PDDocRec* b = Open(Fixture("text.pdf"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    _PDETextBlockRec* block = take(a, 2);
    ASSERT_NE(block, nullptr);
    _PDPageRec* page = nullptr;
    ASSERT_EQ(PD(PDDocAcquirePage)(b, 2, &page), PDResultOK);
    int32_t count = 0, after = 0, index = -1;
    ASSERT_EQ(PR(PDPageGetNumTextBlocks)(page, &count), PDResultOK);
    EXPECT_EQ(PW(PDPageInsertTextBlock)(page, 0, block), PDResultInvalidArgument);
    ASSERT_EQ(PR(PDPageGetNumTextBlocks)(page, &after), PDResultOK);
    EXPECT_EQ(after, count);
    EXPECT_EQ(PR(PDPageGetTextBlockIndex)(page, block, &index), PDResultNotFound);
    _PDECharIteratorRec* it = nullptr;
    EXPECT_EQ(PR(PDETextBlockGetCharBegin)(b, 2, block, &it), PDResultNotFound);
    uint8_t modified = 1;
    EXPECT_EQ(PD(PDPageIsModified)(page, &modified), PDResultOK);
    EXPECT_EQ(modified, 0);
    // In its own document, another page of it takes it.
    _PDPageRec* own = nullptr;
    ASSERT_EQ(PD(PDDocAcquirePage)(a, 3, &own), PDResultOK);
    EXPECT_EQ(PW(PDPageInsertTextBlock)(own, 0, block), PDResultOK);
    PD(PDPageRelease)(own);
    PD(PDPageRelease)(page);
    PR(PDETextBlockRelease)(block);
    PD(PDDocClose)(a);
    PD(PDDocClose)(b);
  }
  {
    SCOPED_TRACE("forms of another document");
    _PDDocRec* a = Open(Fixture("form-text.pdf"));
    _PDDocRec* b = Open(Fixture("form-text.pdf"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    _PDPageRec* pageA = nullptr;
    _PDPageRec* pageB = nullptr;
    ASSERT_EQ(PD(PDDocAcquirePage)(a, 0, &pageA), PDResultOK);
    ASSERT_EQ(PD(PDDocAcquirePage)(b, 0, &pageB), PDResultOK);
    _PDEXObjectRec* formA = FirstForm(pageA);
    _PDEXObjectRec* formB = FirstForm(pageB);
    ASSERT_NE(formA, nullptr);
    ASSERT_NE(formB, nullptr);
    _PDETextBlockRec* ofFormA = nullptr;
    ASSERT_EQ(PR(PDEFormXObjectGetTextBlock)(formA, 0, &ofFormA), PDResultOK);
    _PDETextBlockRec* ofPageA = nullptr;
    ASSERT_EQ(PR(PDPageGetTextBlock)(pageA, 0, &ofPageA), PDResultOK);
    int32_t formCount = 0, pageCount = 0, count = 0;
    ASSERT_EQ(PR(PDEFormXObjectGetNumTextBlocks)(formB, &formCount), PDResultOK);
    ASSERT_EQ(PR(PDPageGetNumTextBlocks)(pageB, &pageCount), PDResultOK);
    EXPECT_EQ(PW(PDEFormXObjectInsertTextBlock)(formB, 0, ofFormA), PDResultInvalidArgument);
    EXPECT_EQ(PW(PDEFormXObjectInsertTextBlock)(formB, 0, ofPageA), PDResultInvalidArgument);
    EXPECT_EQ(PW(PDPageInsertTextBlock)(pageB, 0, ofFormA), PDResultInvalidArgument);
    ASSERT_EQ(PR(PDEFormXObjectGetNumTextBlocks)(formB, &count), PDResultOK);
    EXPECT_EQ(count, formCount);
    ASSERT_EQ(PR(PDPageGetNumTextBlocks)(pageB, &count), PDResultOK);
    EXPECT_EQ(count, pageCount);
    // Its own document's lists take it.
    EXPECT_EQ(PW(PDEFormXObjectInsertTextBlock)(formA, 0, ofPageA), PDResultOK);
    for (_PDETextBlockRec* h : {ofFormA, ofPageA}) PR(PDETextBlockRelease)(h);
    for (_PDEXObjectRec* f : {formA, formB}) PR(PDEXObjectRelease)(f);
    for (_PDPageRec* p : {pageA, pageB}) PD(PDPageRelease)(p);
    PD(PDDocClose)(a);
    PD(PDDocClose)(b);
  }
  {
    SCOPED_TRACE("closed document");
    _PDDocRec* doc = Open(Fixture("text.pdf"));
    _PDDocRec* other = Open(Fixture("text.pdf"));
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(other, nullptr);
    _PDETextBlockRec* block = take(doc, 2);
    ASSERT_NE(block, nullptr);
    PD(PDDocClose)(doc);
    refusedAll(block, PDResultMissingObject);
    _PDPageRec* page = nullptr;
    ASSERT_EQ(PD(PDDocAcquirePage)(other, 2, &page), PDResultOK);
    EXPECT_EQ(PW(PDPageInsertTextBlock)(page, 0, block), PDResultMissingObject);
    PD(PDPageRelease)(page);
    PR(PDETextBlockRelease)(block);
    PD(PDDocClose)(other);
  }
  {
    SCOPED_TRACE("form of a closed document");
    _PDDocRec* doc = Open(Fixture("form-text.pdf"));
    ASSERT_NE(doc, nullptr);
    _PDPageRec* page = nullptr;
    ASSERT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
    _PDEXObjectRec* form = FirstForm(page);
    ASSERT_NE(form, nullptr);
    _PDETextBlockRec* block = nullptr;
    ASSERT_EQ(PR(PDEFormXObjectGetTextBlock)(form, 0, &block), PDResultOK);
    ASSERT_NE(block, nullptr);
    PD(PDPageRelease)(page);
    PD(PDDocClose)(doc);
    refusedAll(block, PDResultMissingObject);
    EXPECT_EQ(PW(PDEFormXObjectNewTextBlock)(form, 0, nullptr), PDResultMissingObject);
    EXPECT_EQ(PW(PDEFormXObjectRemoveTextBlock)(form, 0), PDResultMissingObject);
    PR(PDETextBlockRelease)(block);
    PR(PDEXObjectRelease)(form);
  }
}

// A form whose content did not load whole is written as it was read: its
// list of blocks takes no edit, which that save would drop.
TEST(FormEdits, AFormKeptAsReadRefusesBlockEdits) {
  const auto file = WriteObjects(
      "form-as-read.pdf",
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
       "/Resources << /XObject << /Fm1 5 0 R >> >> >>",
       Stream("", "q 1 0 0 1 20 20 cm /Fm1 Do Q"),
       Stream("/Type /XObject /Subtype /Form /BBox [0 0 150 150] /Resources << /Font << /F1 6 0 R >> >>",
              "BT /F1 10 Tf 1 0 0 1 5 120 Tm (Upper form) Tj ET"),
       "<< /Type /Font /BaseFont /Helvetica >>"});
  _PDDocRec* doc = Open(file);
  ASSERT_NE(doc, nullptr);
  _PDPageRec* page = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
  _PDEXObjectRec* form = FirstForm(page);
  ASSERT_NE(form, nullptr);
  int32_t count = -1;
  ASSERT_EQ(PR(PDEFormXObjectGetNumTextBlocks)(form, &count), PDResultOK);
  EXPECT_EQ(count, 0);
  _PDETextBlockRec* made = nullptr;
  EXPECT_EQ(PW(PDEFormXObjectNewTextBlock)(form, 0, &made), PDResultFailed);
  EXPECT_EQ(made, nullptr);
  ASSERT_EQ(PR(PDEFormXObjectGetNumTextBlocks)(form, &count), PDResultOK);
  EXPECT_EQ(count, 0);
  PR(PDEXObjectRelease)(form);
  PD(PDPageRelease)(page);
  PD(PDDocClose)(doc);
}

// A form placed on a page kept as read is an object of its own: an edit of
// its text is written over the form's own number, so the page, whose content
// and resources keep their bytes, shows it, after a full or an incremental
// save, and after a purge that unloaded the page and let go of the form.
TEST(FormEdits, AFormOnAPageKeptAsReadIsEditedAndThePageKeepsItsBytes) {
  const std::string shown = "BT /F2 10 Tf 20 180 Td (Good words) Tj ET\nq 1 0 0 1 20 20 cm /Fm1 Do Q\n"
                            "BT /F1 10 Tf 20 160 Td (Hello) Tj ET";
  const auto file = WriteObjects(
      "as-read-form.pdf",
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [8 0 R 3 0 R] /Count 2 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
       "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> /XObject << /Fm1 7 0 R >> >> >>",
       Stream("", shown), "<< /Type /Font /BaseFont /Helvetica >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
       Stream("/Type /XObject /Subtype /Form /BBox [0 0 150 150] /Resources << /Font << /F1 6 0 R >> >>",
              "BT /F1 10 Tf 1 0 0 1 5 120 Tm (Upper form) Tj ET"),
       // First, so that the page kept as read is one a purge unloads.
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"});
  constexpr int32_t kAsRead = 1;
  // Courier at 10: 6 points a glyph, 3 once halved.
  auto halved = [](const Glyphs& g) { return std::fabs(OriginOf(g, 'p').first - OriginOf(g, 'U').first - 3) < 0.05f; };
  ASSERT_FALSE(halved(TracedGlyphs(file, kAsRead)));  // the check can tell
  auto letters = [](const std::filesystem::path& path) {
    std::string t = RunTool({"pdftotext", "-raw", path.string(), "-"}).out;
    t.erase(std::remove_if(t.begin(), t.end(), [](unsigned char ch) { return std::isspace(ch); }), t.end());
    std::sort(t.begin(), t.end());
    return t;
  };
  for (const bool purge : {false, true}) {
    for (const uint32_t flags : {0u, uint32_t(PDSaveIncremental)}) {
      SCOPED_TRACE(std::string(purge ? "purged, " : "") + (flags ? "incremental save" : "full save"));
      const auto source = WorkDir() / "as-read-form-source.pdf";
      const auto out = WorkDir() / "as-read-form-saved.pdf";
      std::filesystem::copy_file(file, source, std::filesystem::copy_options::overwrite_existing);
      _PDDocRec* doc = Open(source);
      ASSERT_NE(doc, nullptr);
      _PDPageRec* page = nullptr;
      ASSERT_EQ(PD(PDDocAcquirePage)(doc, kAsRead, &page), PDResultOK);
      _PDEContentRec* content = nullptr;
      ASSERT_EQ(PW(PDPageGetContent)(page, &content), PDResultFailed);  // kept as read
      _PDEXObjectRec* form = FirstForm(page);
      ASSERT_NE(form, nullptr);
      _PDETextBlockRec* block = nullptr;
      ASSERT_EQ(PR(PDEFormXObjectGetTextBlock)(form, 0, &block), PDResultOK);
      ASSERT_NE(block, nullptr);
      float w = 0, h = 0;
      ASSERT_EQ(PR(PDETextBlockGetSize)(block, &w, &h), PDResultOK);
      ASSERT_EQ(PW(PDETextBlockScaleToSize)(block, w / 2, h / 2), PDResultOK);
      PR(PDETextBlockRelease)(block);
      PR(PDEXObjectRelease)(form);
      PD(PDPageRelease)(page);
      if (purge) {
        ASSERT_EQ(PD(PDDocPurgeCaches)(doc), PDResultOK);
        ASSERT_FALSE(Loaded(doc, kAsRead));
      }
      ASSERT_EQ(Save(doc, out, flags), PDResultOK);
      PD(PDDocClose)(doc);
      const ToolRun check = RunTool({"qpdf", "--check", out.string()});
      EXPECT_EQ(check.status, 0) << check.out;
      EXPECT_TRUE(halved(TracedGlyphs(out, kAsRead)));
      // The page's content stream and its broken font as they were.
      const std::string written = RunTool({"qpdf", "--qdf", "--object-streams=disable", out.string(), "-"}).out;
      EXPECT_NE(written.find(shown), std::string::npos) << written;
      EXPECT_NE(written.find("<<\n  /BaseFont /Helvetica\n  /Type /Font\n>>"), std::string::npos) << written;
      EXPECT_EQ(letters(out), letters(file));
    }
  }
}


// A form whose content a caller changed and marked modified is in the saved
// file, though no page that places it was marked.
TEST(FormEdits, AFormMarkedModifiedIsSavedWithoutItsPage) {
  for (const uint32_t flags : {0u, uint32_t(PDSaveIncremental)}) {
    SCOPED_TRACE(flags ? "incremental save" : "full save");
    const std::filesystem::path out = WorkDir() / "form-edit.pdf";
    const std::string before = Squeezed(RunTool({"pdftotext", "-raw", Fixture("form-text.pdf").string(), "-"}).out);
    ASSERT_NE(before.find("Upper form"), std::string::npos) << before;
    _PDDocRec* doc = Open(Fixture("form-text.pdf"));
    ASSERT_NE(doc, nullptr);
    _PDPageRec* page = nullptr;
    ASSERT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
    _PDEXObjectRec* form = FirstForm(page);
    ASSERT_NE(form, nullptr);
    _PDEContentRec* content = nullptr;
    ASSERT_EQ(PR(PDEFormXObjectGetContent)(form, &content), PDResultOK);
    ASSERT_EQ(PW(PDEContentRemoveElement)(content, 0), PDResultOK);  // "Upper form"
    PR(PDEContentRelease)(content);
    ASSERT_EQ(PW(PDEFormXObjectSetModified)(form, 1), PDResultOK);
    PR(PDEXObjectRelease)(form);
    PD(PDPageRelease)(page);
    ASSERT_EQ(Save(doc, out, flags), PDResultOK);
    PD(PDDocClose)(doc);
    EXPECT_EQ(RunTool({"qpdf", "--check", out.string()}).status, 0);
    const std::string after = Squeezed(RunTool({"pdftotext", "-raw", out.string(), "-"}).out);
    EXPECT_EQ(after.find("Upper form"), std::string::npos) << after;
    EXPECT_NE(after.find("Lower form"), std::string::npos) << after;
    EXPECT_NE(after.find("Page line"), std::string::npos) << after;
  }
}

}  // namespace
