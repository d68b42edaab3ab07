// Text drawing over stand-in text elements: the document model's text
// reads answer "not built" until text items come through its tables, so
// these tests hand the text view elements, items, states and fonts of their
// own (graphics states and glyph procedures are real ones).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "GlyphOutlines.h"
#include "RenderTestSupport.h"

using prt::Canvas;
using prt::Record;
using prt::TestDoc;

namespace {

struct FakeItem {
  // text state
  float size = 10, scaling = 100, rise = 0;
  int32_t mode = 0;
  // font
  bool hasFont = true;
  int32_t subtype = 2;
  SLMatrix fontMatrix{1, 0, 0, 1, 0, 0};
  int32_t writingMode = 0;
  // item
  SLMatrix textMatrix{1, 0, 0, 1, 0, 0};
  int32_t chars = 1;
  float width = 12, height = 14;
  float vx = 3, vy = 4;
  bool conic = false;  // outline: a square, or a quadratic arch
  bool alternate = false;  // odd characters a triangle instead
  _PDEGStateRec* gstate = nullptr;
  _PDEContentRec* proc = nullptr;
  struct State {
  } state;
  struct Font {
    int refs = 0;         // handles handed out and not released
    bool arches = false;  // its glyphs quadratic arches, whatever their codes
    bool embedded = true;  // its program in the file
  } font;
};

struct FakeText {
  SLRectF bbox{0, 0, 50, 50};
  std::vector<FakeItem> items;
};

std::set<const void*>& Fakes() {
  static std::set<const void*> f;
  return f;
}
bool IsFake(const void* p) { return Fakes().count(p) != 0; }
void** gRead = nullptr;

template <class Proc>
Proc Real(int slot) {
  return reinterpret_cast<Proc>(gRead[slot]);
}

FakeText* TextOf(_PDEElementRec* e) { return reinterpret_cast<FakeText*>(e); }
FakeItem* ItemOf(const void* p) { return const_cast<FakeItem*>(static_cast<const FakeItem*>(p)); }
FakeItem* ItemOfState(_PDETextStateRec* s) {
  return reinterpret_cast<FakeItem*>(reinterpret_cast<char*>(s) - offsetof(FakeItem, state));
}
FakeItem* ItemOfFont(_PDEFontRec* f) {
  return reinterpret_cast<FakeItem*>(reinterpret_cast<char*>(f) - offsetof(FakeItem, font));
}

_PDEElementRec* ElAcquire(_PDEElementRec* e) {
  return IsFake(e) ? e : Real<PDEElementAcquire_Proc>(PDEElementAcquire_Slot)(e);
}
void ElRelease(_PDEElementRec* e) {
  if (!IsFake(e)) Real<PDEElementRelease_Proc>(PDEElementRelease_Slot)(e);
}
int32_t ElType(_PDEElementRec* e, PDEElementType* t) {
  if (!IsFake(e)) return Real<PDEElementGetType_Proc>(PDEElementGetType_Slot)(e, t);
  *t = 4;
  return 0;
}
int32_t ElBBox(_PDEElementRec* e, SLRectF* b) {
  if (!IsFake(e)) return Real<PDEElementGetBBox_Proc>(PDEElementGetBBox_Slot)(e, b);
  *b = TextOf(e)->bbox;
  return 0;
}
int32_t ElClip(_PDEElementRec* e, _PDEClipRec** c) {
  if (!IsFake(e)) return Real<PDEElementGetClip_Proc>(PDEElementGetClip_Slot)(e, c);
  *c = nullptr;
  return 0;
}
int32_t ElMatrix(_PDEElementRec* e, SLMatrix* m) {
  if (!IsFake(e)) return Real<PDEElementGetMatrix_Proc>(PDEElementGetMatrix_Slot)(e, m);
  *m = SLMatrix{1, 0, 0, 1, 0, 0};
  return 0;
}
int32_t NumItems(_PDEElementRec* e, int32_t* n) {
  *n = static_cast<int32_t>(TextOf(e)->items.size());
  return 0;
}
int32_t GetItem(_PDEElementRec* e, int32_t k, _PDETextItemRec** out) {
  *out = reinterpret_cast<_PDETextItemRec*>(&TextOf(e)->items[k]);
  return 0;
}
_PDETextItemRec* ItemAcquire(_PDETextItemRec* i) { return i; }
void ItemRelease(_PDETextItemRec*) {}
_PDETextStateRec* StateAcquire(_PDETextStateRec* s) { return s; }
void StateRelease(_PDETextStateRec*) {}
_PDEFontRec* FontAcquire(_PDEFontRec* f) {
  ++ItemOfFont(f)->font.refs;
  return f;
}
void FontRelease(_PDEFontRec* f) { --ItemOfFont(f)->font.refs; }
int32_t ItemGState(_PDETextItemRec* i, _PDEGStateRec** out) {
  *out = Real<PDEGStateAcquire_Proc>(PDEGStateAcquire_Slot)(ItemOf(i)->gstate);
  return 0;
}
int32_t ItemTextState(_PDETextItemRec* i, _PDETextStateRec** out) {
  *out = reinterpret_cast<_PDETextStateRec*>(&ItemOf(i)->state);
  return 0;
}
// A fake item's states are its own records: another item's are others.
int32_t ItemHasGState(_PDETextItemRec* i, _PDEGStateRec* state, uint8_t* same) {
  *same = state == ItemOf(i)->gstate ? 1 : 0;
  return 0;
}
int32_t ItemHasTextState(_PDETextItemRec* i, _PDETextStateRec* state, uint8_t* same) {
  *same = state == reinterpret_cast<_PDETextStateRec*>(&ItemOf(i)->state) ? 1 : 0;
  return 0;
}
int32_t StateFont(_PDETextStateRec* s, _PDEFontRec** out) {
  FakeItem* item = ItemOfState(s);
  if (!item->hasFont) return 2;
  ++item->font.refs;
  *out = reinterpret_cast<_PDEFontRec*>(&item->font);
  return 0;
}
int32_t FontSize(_PDETextStateRec* s, float* v) { return *v = ItemOfState(s)->size, 0; }
int32_t Scaling(_PDETextStateRec* s, float* v) { return *v = ItemOfState(s)->scaling, 0; }
int32_t Rise(_PDETextStateRec* s, float* v) { return *v = ItemOfState(s)->rise, 0; }
int32_t Mode(_PDETextStateRec* s, int32_t* v) { return *v = ItemOfState(s)->mode, 0; }
int32_t Subtype(_PDEFontRec* f, int32_t* v) { return *v = ItemOfFont(f)->subtype, 0; }
int32_t FontMatrix(_PDEFontRec* f, SLMatrix* m) { return *m = ItemOfFont(f)->fontMatrix, 0; }
int32_t Writing(_PDEFontRec* f, int32_t* v) { return *v = ItemOfFont(f)->writingMode, 0; }
int32_t Embedded(_PDEFontRec* f, uint8_t* v) { return *v = ItemOfFont(f)->font.embedded, 0; }
int32_t TextMatrix(_PDETextItemRec* i, SLMatrix* m) { return *m = ItemOf(i)->textMatrix, 0; }
int32_t NumChars(_PDETextItemRec* i, int32_t* n) { return *n = ItemOf(i)->chars, 0; }
struct Procs {
  void (*moveTo)(void*, const SLPointF*);
  void (*lineTo)(void*, const SLPointF*);
  void (*conicTo)(void*, const SLPointF*, const SLPointF*);
  void (*cubicTo)(void*, const SLPointF*, const SLPointF*, const SLPointF*);
};
int32_t Outline(_PDETextItemRec* i, int32_t k, const Procs* procs, void* data) {
  if (ItemOf(i)->subtype == 3) return 0x2000B;
  const SLPointF p0{0, 0}, p1{1, 0}, p2{1, 1}, p3{0, 1}, c{0.5f, 1}, e{1, 0};
  procs->moveTo(data, &p0);
  if (ItemOf(i)->alternate && k % 2 == 1) {
    procs->lineTo(data, &p1);
    procs->lineTo(data, &c);
  } else if (ItemOf(i)->conic || ItemOf(i)->font.arches) {
    procs->conicTo(data, &c, &e);
  } else {
    procs->lineTo(data, &p1);
    procs->lineTo(data, &p2);
    procs->lineTo(data, &p3);
  }
  return 0;
}
int32_t CharProc(_PDETextItemRec* i, int32_t, _PDEContentRec** out) {
  if (!ItemOf(i)->proc) return 8;
  *out = Real<PDEContentAcquire_Proc>(PDEContentAcquire_Slot)(ItemOf(i)->proc);
  return 0;
}
// Each shape its own code: a square 'a', a triangle 'b', an arch 'c'.
int32_t CharCode(_PDETextItemRec* i, int32_t k, uint8_t* buffer, uint32_t size, uint32_t* needed) {
  *needed = 1;
  if (!buffer) return 0;
  if (size < 1) return 7;
  const FakeItem& item = *ItemOf(i);
  buffer[0] = item.alternate && k % 2 == 1 ? 'b' : item.conic ? 'c' : 'a';
  return 0;
}
// The character of each shape is its code.
int32_t Unicode(_PDETextItemRec* i, int32_t k, uint32_t* buffer, uint32_t capacity, int32_t* count) {
  uint8_t code = 0;
  uint32_t needed = 0;
  *count = 1;
  if (capacity < 1) return 7;
  CharCode(i, k, &code, 1, &needed);
  if (buffer) buffer[0] = code;
  return 0;
}
// Each item's font is a face of its own, each shape a glyph of it; no
// outline is stretched.
int32_t OutlineSource(_PDETextItemRec* i, int32_t k, uint64_t* face, uint32_t* glyph, float* width) {
  if (ItemOf(i)->subtype == 3) return 0x2000B;
  uint8_t code = 0;
  uint32_t needed = 0;
  CharCode(i, k, &code, 1, &needed);
  *face = reinterpret_cast<uintptr_t>(&ItemOf(i)->font);
  *glyph = code;
  *width = 0;
  return 0;
}
int32_t CharSize(_PDETextItemRec* i, int32_t, float* wh) {
  wh[0] = ItemOf(i)->width;
  wh[1] = ItemOf(i)->height;
  return 0;
}
int32_t VertMetric(_PDETextItemRec* i, int32_t, float* m) {
  m[0] = 0;
  m[1] = ItemOf(i)->vx;
  m[2] = ItemOf(i)->vy;
  return 0;
}

class TextStandIns {
 public:
  TextStandIns() : read_(g_PDEReadHFT, g_PDEReadHFT + ZUVIPDEReadSlotCount) {
    gRead = g_PDEReadHFT;
    Set(PDEElementAcquire_Slot, &ElAcquire);
    Set(PDEElementRelease_Slot, &ElRelease);
    Set(PDEElementGetType_Slot, &ElType);
    Set(PDEElementGetBBox_Slot, &ElBBox);
    Set(PDEElementGetClip_Slot, &ElClip);
    Set(PDEElementGetMatrix_Slot, &ElMatrix);
    Set(PDETextGetNumItems_Slot, &NumItems);
    Set(PDETextGetItem_Slot, &GetItem);
    Set(PDETextItemAcquire_Slot, &ItemAcquire);
    Set(PDETextItemRelease_Slot, &ItemRelease);
    Set(PDETextStateAcquire_Slot, &StateAcquire);
    Set(PDETextStateRelease_Slot, &StateRelease);
    Set(PDEFontAcquire_Slot, &FontAcquire);
    Set(PDEFontRelease_Slot, &FontRelease);
    Set(PDETextItemGetGState_Slot, &ItemGState);
    Set(PDETextItemGetTextState_Slot, &ItemTextState);
    Set(PDETextItemHasGState_Slot, &ItemHasGState);
    Set(PDETextItemHasTextState_Slot, &ItemHasTextState);
    Set(PDETextStateGetFont_Slot, &StateFont);
    Set(PDETextStateGetFontSize_Slot, &FontSize);
    Set(PDETextStateGetHorzScaling_Slot, &Scaling);
    Set(PDETextStateGetTextRise_Slot, &Rise);
    Set(PDETextStateGetRenderMode_Slot, &Mode);
    Set(PDEFontGetSubtype_Slot, &Subtype);
    Set(PDEFontGetFontMatrix_Slot, &FontMatrix);
    Set(PDEFontGetWritingMode_Slot, &Writing);
    Set(PDEFontIsEmbedded_Slot, &Embedded);
    Set(PDETextItemGetTextMatrix_Slot, &TextMatrix);
    Set(PDETextItemGetNumChars_Slot, &NumChars);
    Set(PDETextItemGetCharOutline_Slot, &Outline);
    Set(PDETextItemGetCharOutlineSource_Slot, &OutlineSource);
    Set(PDETextItemGetCharProc_Slot, &CharProc);
    Set(PDETextItemGetCharSize_Slot, &CharSize);
    Set(PDETextItemCopyCharsByIndex_Slot, &CharCode);
    Set(PDETextItemGetUnicodeChar_Slot, &Unicode);
    Set(PDETextItemGetCharVertMetric_Slot, &VertMetric);
    g_PDEReadHFT = read_.data();
  }
  ~TextStandIns() {
    g_PDEReadHFT = gRead;
    Fakes().clear();
  }
  TextStandIns(const TextStandIns&) = delete;
  TextStandIns& operator=(const TextStandIns&) = delete;

  pdview::ElementW Text(FakeText* t) {
    Fakes().insert(t);
    return pdview::ElementW(reinterpret_cast<_PDEElementRec*>(t), true);
  }
  pdview::TextItemW Item(FakeItem* i) { return pdview::TextItemW(reinterpret_cast<_PDETextItemRec*>(i), true); }
  pdview::TextStateW State(FakeItem* i) {
    return pdview::TextStateW(reinterpret_cast<_PDETextStateRec*>(&i->state), true);
  }
  pdview::FontW Font(FakeItem* i) { return pdview::FontW(reinterpret_cast<_PDEFontRec*>(&i->font), true); }

 private:
  template <class F>
  void Set(int slot, F fn) {
    read_[slot] = reinterpret_cast<void*>(fn);
  }
  std::vector<void*> read_;
};

using prt::kAll;
using prt::kFlip;

// A real graphics state with a red fill and a blue stroke, and a real glyph
// procedure (by default one that paints itself green).
struct RealParts {
  explicit RealParts(const std::string& procedure = "0 1 0 rg 0 0 1 1 re f")
      : doc(prt::OnePagePdf("1 0 0 rg 0 0 1 RG 0 0 1 1 re B")), glyph(prt::OnePagePdf(procedure)) {}
  _PDEGStateRec* State() {
    if (!element) {
      const pdview::ContentW content = doc.Content();
      _PDEElementRec* raw = nullptr;
      ZUVI_TRY_READ(PDEContentGetElement, content.get(), 0, &raw);
      element.reset(raw, true);
      _PDEGStateRec* gs = nullptr;
      ZUVI_TRY_READ(PDEElementGetGState, raw, &gs);
      state.reset(gs, true);
    }
    return state.get();
  }
  TestDoc doc;
  TestDoc glyph;
  pdview::ElementW element;
  pdview::GStateW state;
};

SL::RectF Bound(const pdview::Ptr<GGeometry>& g) {
  SLRectF b{};
  g->GetBound(nullptr, &b);
  return b;
}

// Draws the text element on a recording target: the device bound of its one
// fill (empty, with a failure, when it fills other than once).
SL::RectF DrawnFillBound(TextStandIns& standIns, FakeText& text) {
  const auto element = standIns.Text(&text);
  Canvas canvas(100, 100);
  Record record;
  const auto target = prt::RecordingTarget(canvas.target, &record);
  pdview::DrawContext context(prt::Service(), target, pdview::OCConfigW(), &kAll);
  pdview::TextView::Draw(context, element, nullptr, nullptr);
  EXPECT_EQ(record.fillBounds.size(), 1u);
  return record.fillBounds.size() == 1 ? SL::RectF(record.fillBounds[0]) : SL::RectF();
}

TEST(TextViewTest, RenderModes) {
  RealParts parts;
  ASSERT_TRUE(parts.doc.ok());
  const struct {
    int32_t mode;
    int fills, strokes;
  } rows[] = {{0, 1, 0}, {1, 0, 1}, {2, 1, 1}, {3, 0, 0}, {4, 1, 0}, {5, 0, 1}, {6, 1, 1}, {7, 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mode);
    TextStandIns standIns;
    FakeText text;
    text.items.resize(1);
    text.items[0].mode = r.mode;
    text.items[0].gstate = parts.State();
    const auto element = standIns.Text(&text);
    Canvas canvas(200, 200);
    Record record;
    const auto target = prt::RecordingTarget(canvas.target, &record);
    pdview::DrawContext context(prt::Service(), target, pdview::OCConfigW(), &kAll);
    int updates = 0;
    pdview::RenderMonitor monitor{nullptr, [](void* d) { ++*static_cast<int*>(d); }, &updates};
    pdview::TextView::Draw(context, element, nullptr, &monitor);
    EXPECT_EQ(record.fills, r.fills);
    EXPECT_EQ(record.strokes, r.strokes);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(record.depth, 0);
  }
}

// A Type 3 glyph procedure paints as it says in every mode that paints,
// even a stroking one; invisible text, and text that only clips, paints
// nothing.
TEST(TextViewTest, Type3GlyphsPaintUnlessInvisible) {
  RealParts parts;
  ASSERT_TRUE(parts.doc.ok() && parts.glyph.ok());
  const pdview::ContentW glyph = parts.glyph.Content();
  const struct {
    int32_t mode;
    int fills;
  } rows[] = {{0, 1}, {1, 1}, {2, 1}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mode);
    TextStandIns standIns;
    FakeText text;
    text.items.resize(1);
    FakeItem& item = text.items[0];
    item.subtype = 3;
    item.mode = r.mode;
    item.size = 40;
    item.gstate = parts.State();
    item.proc = glyph.get();
    const auto element = standIns.Text(&text);
    Canvas canvas(200, 200);
    Record record;
    const auto target = prt::RecordingTarget(canvas.target, &record);
    pdview::DrawContext context(prt::Service(), target, pdview::OCConfigW(), &kAll);
    pdview::TextView::Draw(context, element, nullptr, nullptr);
    EXPECT_EQ(record.fills, r.fills);
    EXPECT_EQ(record.strokes, 0);
    EXPECT_EQ(record.depth, 0);
  }
}

TEST(TextViewTest, GlyphPlacement) {
  struct Row {
    const char* what;
    float scaling, rise;
    int32_t writing;
    int32_t chars;
    bool conic;
    SL::RectF bound;
  } rows[] = {
      // Two 10-unit squares, the second one advanced by the width 12.
      {"horizontal", 100, 0, 0, 2, false, SL::RectF(0, 0, 22, 10)},
      {"Tz 50 and Ts 2", 50, 2, 0, 1, false, SL::RectF(0, 2, 5, 12)},
      // Each glyph moved by (-3, -4) in glyph space, so by (-30, -40) at size
      // 10; the second one 14 higher, x unchanged.
      {"vertical", 100, 0, 1, 2, false, SL::RectF(-30, -40, -20, -16)},
      // The quadratic arch from (0,0) over control (5,10) to (10,0) becomes the
      // cubic with controls (10/3, 20/3) and (20/3, 20/3): its bound is their hull.
      {"quadratic outline", 100, 0, 0, 1, true, SL::RectF(0, 0, 10, 20.0f / 3)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TextStandIns standIns;
    FakeItem item;
    item.scaling = r.scaling;
    item.rise = r.rise;
    item.writingMode = r.writing;
    item.chars = r.chars;
    item.conic = r.conic;
    const auto geometry = pdview::DrawUtils::CreateGeometryFromTextItem(
        prt::Service(), standIns.Item(&item), standIns.State(&item), standIns.Font(&item), nullptr);
    ASSERT_TRUE(geometry);
    const SL::RectF b = Bound(geometry);
    EXPECT_NEAR(b.Left(), r.bound.Left(), 1e-3);
    EXPECT_NEAR(b.Right(), r.bound.Right(), 1e-3);
    EXPECT_NEAR(b.Bottom(), r.bound.Bottom(), 1e-3);
    EXPECT_NEAR(b.Top(), r.bound.Top(), 1e-3);
  }
}

// Glyphs drawn again reuse the geometry built for the first of their
// outline; one of another outline in the same run keeps its own shape.
TEST(TextViewTest, RepeatedAndDifferentOutlinesInOneRunKeepTheirShapes) {
  RealParts parts;
  ASSERT_TRUE(parts.doc.ok());
  TextStandIns standIns;
  FakeText text;
  text.bbox = SLRectF{0, 0, 100, 30};
  text.items.resize(1);
  FakeItem& item = text.items[0];
  item.chars = 6;
  item.alternate = true;
  item.gstate = parts.State();
  item.textMatrix = SLMatrix{1, 0, 0, 1, 5, 5};
  const auto element = standIns.Text(&text);
  Canvas canvas(100, 30);
  pdview::DrawContext context(prt::Service(), canvas.target, pdview::OCConfigW(), &kAll);
  pdview::TextView::Draw(context, element, nullptr, nullptr);
  constexpr uint32_t kRed = 0xFFFF0000u;
  for (int k = 0; k < item.chars; ++k) {
    SCOPED_TRACE(k);
    const int left = 5 + 12 * k;
    // Near the top left corner only the square reaches; the middle of the
    // base both do.
    EXPECT_EQ(canvas.Pixel(left + 1, 13) == kRed, k % 2 == 0) << std::hex << canvas.Pixel(left + 1, 13);
    EXPECT_EQ(canvas.Pixel(left + 5, 6), kRed);
  }
}

// A glyph drawn again is known by its font's handle and its code. Once no
// one holds a font's handle the document model may make another font's
// handle at that address: the same code in that font must draw its own
// glyph, never the one kept for the font that went.
TEST(TextViewTest, AGlyphKeyNeverOutlivesTheFontItNames) {
  RealParts parts;
  ASSERT_TRUE(parts.doc.ok());
  TextStandIns standIns;
  // The texts outlive the memo: it may hold their fonts to the end.
  FakeText squares, other;
  for (FakeText* text : {&squares, &other}) {
    text->items.resize(1);
    text->items[0].gstate = parts.State();
    text->items[0].textMatrix = SLMatrix{1, 0, 0, 1, 5, 5};
  }
  // Two pages drawn with one memo.
  const auto memo = std::make_shared<pdview::GlyphOutlines>();
  auto draw = [&](FakeText& text) {
    Canvas canvas(30, 30);
    pdview::DrawContext context(prt::Service(), canvas.target, pdview::OCConfigW(), &kAll);
    context.UseGlyphs(memo);
    pdview::TextView::Draw(context, standIns.Text(&text), nullptr, nullptr);
    // Near the glyph's top left corner only the square reaches; the middle
    // of its base the arch does too.
    constexpr uint32_t kRed = 0xFFFF0000u;
    EXPECT_EQ(canvas.Pixel(10, 6), kRed);
    return canvas.Pixel(6, 13) == kRed;
  };
  EXPECT_TRUE(draw(squares));
  // Where the first font is no longer held, the second one comes at its address.
  FakeText& next = squares.items[0].font.refs == 0 ? squares : other;
  next.items[0].font.arches = true;
  EXPECT_FALSE(draw(next));
}

// Where drawn glyphs land on the device: an upright glyph's origin at
// (10.3, 20.4) is moved along its baseline to the quarter pixel at or before
// it, or the whole pixel from an em 41 px high (its height, not its area),
// and across it to the whole pixel at or before it, at every size, past the
// middle between two positions too; vertical writing follows the glyph's
// axes, not the column's; a glyph stroked too, turned a quarter or slanted
// takes the nearest positions by the em's size (the square root of its area).
TEST(TextViewTest, GlyphOriginsSnapToThePixelGrid) {
  RealParts parts;
  ASSERT_TRUE(parts.doc.ok());
  struct Row {
    const char* what;
    float emPixels;  // font matrix scale times the size of 10, times 1000
    float scaling;
    int32_t writing;
    SLMatrix textMatrix;
    float dx, dy;  // expected move of the glyph
    int32_t mode = 0;
    bool embedded = true;
  } rows[] = {
      {"16 px em: quarter along, whole across", 16, 100, 0, {1, 0, 0, 1, 10.3f, 20.4f}, -0.05f, -0.4f},
      {"16 px em past the middles: still the quarter and the row before", 16, 100, 0,
       {1, 0, 0, 1, 10.4f, 20.6f}, -0.15f, -0.6f},
      // In single precision an origin on a position can come out a hair short of it.
      {"a hair short of a position: on it", 16, 100, 0, {1, 0, 0, 1, 10.2498f, 19.9998f}, 0.0002f, 0.0002f},
      {"filled and stroked: the nearest positions", 16, 100, 0, {1, 0, 0, 1, 10.4f, 20.6f}, 0.1f, 0.4f, 2},
      {"a font the file does not embed: the nearest positions", 16, 100, 0, {1, 0, 0, 1, 10.4f, 20.6f}, 0.1f, 0.4f,
       0, false},
      {"3 px em: the whole row before across", 3, 100, 0, {1, 0, 0, 1, 10.3f, 20.4f}, -0.05f, -0.4f},
      {"30 px em: quarter pixels along", 30, 100, 0, {1, 0, 0, 1, 10.3f, 20.4f}, -0.05f, -0.4f},
      {"40 px em: quarter pixels along", 40, 100, 0, {1, 0, 0, 1, 10.8f, 20.4f}, -0.05f, -0.4f},
      {"42 px em: whole pixel along", 42, 100, 0, {1, 0, 0, 1, 10.8f, 20.4f}, -0.8f, -0.4f},
      // By the height alone: 45.6 px wide and 38 high, 36 wide and 45 high.
      {"Tz 120 at 38 px: quarter pixels along", 38, 120, 0, {1, 0, 0, 1, 10.8f, 20.4f}, -0.05f, -0.4f},
      {"Tz 80 at 45 px: whole pixel along", 45, 80, 0, {1, 0, 0, 1, 10.8f, 20.4f}, -0.8f, -0.4f},
      // 25.5 px wide and 17 high: an em of 20.8 px by area.
      {"Tz 150 at 17 px keeps quarters", 17, 150, 0, {1, 0, 0, 1, 10.3f, 20.4f}, -0.05f, -0.4f},
      // The glyph origin is the item's less (3, 4) glyph units: (10.252, 20.336).
      {"vertical writing: quarter across the column", 16, 100, 1, {1, 0, 0, 1, 10.3f, 20.4f}, -0.002f, -0.336f},
      {"turned a quarter: along y", 16, 100, 0, {0, 1, -1, 0, 10.3f, 20.4f}, -0.3f, 0.1f},
      {"slanted: quarter pixels along both axes", 16, 100, 0, {1, 0, 0.3f, 1, 10.3f, 20.4f}, -0.05f, 0.1f},
      {"turned 30 degrees: quarter pixels along both axes", 16, 100, 0, {0.866f, 0.5f, -0.5f, 0.866f, 10.3f, 20.4f},
       -0.05f, 0.1f},
      {"slanted at a 30 px em: half pixels", 30, 100, 0, {1, 0, 0.3f, 1, 10.3f, 20.4f}, 0.2f, 0.1f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TextStandIns standIns;
    FakeText text;
    text.items.resize(1);
    FakeItem& item = text.items[0];
    item.gstate = parts.State();
    const float scale = r.emPixels / 10000.0f;
    item.fontMatrix = SLMatrix{scale, 0, 0, scale, 0, 0};
    item.scaling = r.scaling;
    item.writingMode = r.writing;
    item.textMatrix = r.textMatrix;
    item.mode = r.mode;
    item.font.embedded = r.embedded;
    const auto exact = pdview::DrawUtils::CreateGeometryFromTextItem(
        prt::Service(), standIns.Item(&item), standIns.State(&item), standIns.Font(&item), nullptr);
    ASSERT_TRUE(exact);
    const SL::RectF want = Bound(exact);
    const SL::RectF got = DrawnFillBound(standIns, text);
    EXPECT_NEAR(got.Left(), want.Left() + r.dx, 1e-4);
    EXPECT_NEAR(got.Right(), want.Right() + r.dx, 1e-4);
    EXPECT_NEAR(got.Top(), want.Top() + r.dy, 1e-4);
    EXPECT_NEAR(got.Bottom(), want.Bottom() + r.dy, 1e-4);
  }
}

// Glyph procedures land on the same grid: a 16 px em at (10.3, 20.4) moves
// to (10.25, 20), a slanted one to (10.25, 20.5).
TEST(TextViewTest, Type3GlyphOriginsSnapLikeOutlineGlyphs) {
  RealParts parts("0 0 d0 0 0 1 1 re f");
  ASSERT_TRUE(parts.doc.ok() && parts.glyph.ok());
  const pdview::ContentW glyph = parts.glyph.Content();
  const struct {
    const char* what;
    SLMatrix textMatrix;
    float left, bottom;  // where the glyph's unit square starts on the device
  } rows[] = {
      {"upright", {1, 0, 0, 1, 10.3f, 20.4f}, 10.25f, 20},
      {"slanted", {1, 0, 0.3f, 1, 10.3f, 20.4f}, 10.25f, 20.5f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    TextStandIns standIns;
    FakeText text;
    text.items.resize(1);
    FakeItem& item = text.items[0];
    item.subtype = 3;
    item.fontMatrix = SLMatrix{0.0016f, 0, 0, 0.0016f, 0, 0};
    item.textMatrix = r.textMatrix;
    item.gstate = parts.State();
    item.proc = glyph.get();
    const SL::RectF got = DrawnFillBound(standIns, text);
    EXPECT_NEAR(std::fmin(got.Left(), got.Right()), r.left, 1e-4);
    EXPECT_NEAR(std::fmin(got.Top(), got.Bottom()), r.bottom, 1e-4);
  }
}

TEST(TextViewTest, QuadraticSegmentsBecomeEqualCubics) {
  TextStandIns standIns;
  FakeItem item;
  item.conic = true;
  const auto geometry = pdview::DrawUtils::CreateGeometryFromTextItem(
      prt::Service(), standIns.Item(&item), standIns.State(&item), standIns.Font(&item), nullptr);
  ASSERT_TRUE(geometry);
  struct Seen {
    std::vector<SLPointF> curve;
    int closed = 0;
  } seen;
  const GGeometrySink sink{&seen,
                           [](void*, GFillRule) {},
                           [](void*, const SLPointF*) {},
                           [](void*) {},
                           [](void* c) { ++static_cast<Seen*>(c)->closed; },
                           [](void*, const SLPointF*) {},
                           [](void* c, const SLPointF* a, const SLPointF* b, const SLPointF* e) {
                             static_cast<Seen*>(c)->curve = {*a, *b, *e};
                           }};
  geometry->SendToSink(&sink);
  // From (0,0) over control (5,10) to (10,0), at size 10.
  ASSERT_EQ(seen.curve.size(), 3u);
  const float expected[3][2] = {{10.0f / 3, 20.0f / 3}, {20.0f / 3, 20.0f / 3}, {10, 0}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(seen.curve[k].x, expected[k][0], 1e-4) << k;
    EXPECT_NEAR(seen.curve[k].y, expected[k][1], 1e-4) << k;
  }
  EXPECT_EQ(seen.closed, 1) << "every contour of a glyph is closed";
}

// An uncoloured glyph (d1) paints in the text's fill colour, its own colour
// operators ignored; a coloured one (d0) keeps the colours it sets and takes
// the text's for the rest; whatever the render mode.
TEST(TextViewTest, Type3GlyphsPaintInTheirOwnOrTheTextColour) {
  const struct {
    const char* procedure;
    uint32_t square;  // the first square, (20, 20) to (60, 60) on the page
    uint32_t right;   // the second, to its right, where a procedure has one
  } cases[] = {
      {"0 0 0 0 1 1 d1 0 1 0 rg 0 1 0 RG 0 0 1 1 re f 2 0 1 1 re S", 0xFFFF0000u, 0xFFFF0000u},
      {"0 0 d0 0 0 1 1 re f 0 1 0 rg 2 0 1 1 re f", 0xFFFF0000u, 0xFF00FF00u},
      {"0 0 d0 0 1 0 rg 0 0 1 1 re f q 0 0 1 rg Q 2 0 1 1 re f", 0xFF00FF00u, 0xFF00FF00u},
      {"0 0 d0 q 0 0 1 rg 0 0 1 1 re f Q 2 0 1 1 re f", 0xFF0000FFu, 0xFFFF0000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.procedure);
    RealParts parts(c.procedure);
    ASSERT_TRUE(parts.doc.ok() && parts.glyph.ok());
    const pdview::ContentW glyph = parts.glyph.Content();
    TextStandIns standIns;
    FakeText text;
    text.items.resize(1);
    FakeItem& item = text.items[0];
    item.subtype = 3;
    item.mode = 1;
    item.size = 40;
    item.textMatrix = SLMatrix{1, 0, 0, 1, 20, 20};
    item.gstate = parts.State();
    item.proc = glyph.get();
    const auto element = standIns.Text(&text);
    Canvas canvas(200, 200);
    canvas.target->SetCTM(&kFlip);
    pdview::DrawContext context(prt::Service(), canvas.target, pdview::OCConfigW(), &kAll);
    pdview::TextView::Draw(context, element, nullptr, nullptr);
    EXPECT_EQ(canvas.Pixel(40, 199 - 40), c.square) << std::hex << canvas.Pixel(40, 199 - 40);
    if (std::string(c.procedure).find(" S") == std::string::npos)
      EXPECT_EQ(canvas.Pixel(120, 199 - 40), c.right) << std::hex << canvas.Pixel(120, 199 - 40);
    else  // a stroked square: its left edge, a unit wide, covers x = 80 to 120
      EXPECT_EQ(canvas.Pixel(100, 199 - 40), c.right) << std::hex << canvas.Pixel(100, 199 - 40);
    EXPECT_EQ(canvas.Pixel(100, 100), 0xFFFFFFFFu);
    EXPECT_FALSE(context.PaintOverride()) << "the override ends with the glyph";
    // Its outline is not text geometry.
    const auto outlines = pdview::DrawUtils::CreateGeometryFromText(prt::Service(), element);
    bool empty = false;
    outlines->IsEmpty(&empty);
    EXPECT_TRUE(empty);
  }
}

TEST(TextViewTest, CullingCancellationAndMissingFonts) {
  RealParts parts;
  ASSERT_TRUE(parts.doc.ok());
  struct Row {
    const char* what;
    SLRectF bbox;
    bool cancel;
    bool secondHasFont;
    int fills, updates;
  } rows[] = {
      {"outside the bounds", {300, 300, 350, 350}, false, true, 0, 0},
      {"empty box", {10, 10, 10, 10}, false, true, 0, 0},
      {"cancelled", {0, 0, 50, 50}, true, true, 0, 0},
      {"an item without a font", {0, 0, 50, 50}, false, false, 1, 1},
      {"two items", {0, 0, 50, 50}, false, true, 2, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TextStandIns standIns;
    FakeText text;
    text.bbox = r.bbox;
    text.items.resize(2);
    for (auto& i : text.items) i.gstate = parts.State();
    text.items[1].hasFont = r.secondHasFont;
    const auto element = standIns.Text(&text);
    Canvas canvas(200, 200);
    Record record;
    const auto target = prt::RecordingTarget(canvas.target, &record);
    pdview::DrawContext context(prt::Service(), target, pdview::OCConfigW(), &kAll);
    int updates = 0;
    pdview::RenderMonitor monitor{r.cancel ? +[](void*) { return true; } : nullptr,
                                  [](void* d) { ++*static_cast<int*>(d); }, &updates};
    pdview::TextView::Draw(context, element, nullptr, &monitor);
    EXPECT_EQ(record.fills, r.fills);
    EXPECT_EQ(updates, r.updates);
    EXPECT_EQ(record.depth, 0);
  }
}

}  // namespace
