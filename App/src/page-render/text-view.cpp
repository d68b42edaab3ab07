// Text: glyph runs handed to the target's text path (outlines as one
// geometry per text item where the target has none), and Type 3 glyph
// procedures drawn as content in the text's paint.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "Calls.h"
#include "GlyphOutlines.h"
#include "pdview/PageRender.h"

namespace pdview {

namespace {

constexpr int32_t kFontType3 = 3;

// Two doubles computed side by side: each lane rounds as the scalar
// operation would, so that a pair of results is the pair the scalar code
// gives, bit for bit, in half the instructions.
typedef double DoublePair __attribute__((vector_size(2 * sizeof(double))));

inline DoublePair Pair(float x, float y) { return DoublePair{static_cast<double>(x), static_cast<double>(y)}; }
inline DoublePair Both(float x) { return Pair(x, x); }

// m followed by o, in SL::Matrix's arithmetic to the last bit, but inline:
// text multiplies several matrices for every glyph it places. Each row of
// the product is one pair: (a, b) = m.a (A, B) + m.b (C, D), and so on.
inline SL::Matrix Then(const SL::Matrix& m, const SL::Matrix& o) {
  const DoublePair AB = Pair(o.a, o.b), CD = Pair(o.c, o.d), HV = Pair(o.h, o.v);
  const DoublePair ab = Both(m.a) * AB + Both(m.b) * CD;
  const DoublePair cd = Both(m.c) * AB + Both(m.d) * CD;
  const DoublePair hv = Both(m.h) * AB + Both(m.v) * CD + HV;
  return SL::Matrix(static_cast<float>(ab[0]), static_cast<float>(ab[1]), static_cast<float>(cd[0]),
                    static_cast<float>(cd[1]), static_cast<float>(hv[0]), static_cast<float>(hv[1]));
}

// Where m takes the origin, as SL::Matrix::MapPoint computes it.
inline SL::PointF MapOrigin(const SL::Matrix& m) {
  constexpr double kZero = 0.0;
  return SL::PointF(static_cast<float>((m.a * kZero + m.c * kZero) + m.h),
                    static_cast<float>((m.b * kZero + m.d * kZero) + m.v));
}

struct TextSetup {
  SL::Matrix glyphToText;  // FontMatrix x S
  SL::Matrix textMatrix;   // Tm, advanced per character
  bool vertical = false;
  int32_t chars = 0;
};

TextSetup ReadSetup(const TextItemW& item, const TextStateW& state, const FontW& font) {
  TextSetup s;
  float size = 0.0f, scaling = 100.0f, rise = 0.0f;
  if (ZUVI_TRY_READ(PDETextStateGetFontSize, state.get(), &size) != PDResultOK) size = 0.0f;
  if (ZUVI_TRY_READ(PDETextStateGetHorzScaling, state.get(), &scaling) != PDResultOK) scaling = 100.0f;
  if (ZUVI_TRY_READ(PDETextStateGetTextRise, state.get(), &rise) != PDResultOK) rise = 0.0f;
  SLMatrix fontMatrix = SL::Matrix();
  if (ZUVI_TRY_READ(PDEFontGetFontMatrix, font.get(), &fontMatrix) != PDResultOK) fontMatrix = SL::Matrix();
  s.glyphToText = Then(SL::Matrix(fontMatrix), DrawUtils::TextScaling(size, scaling, rise));
  SLMatrix tm = SL::Matrix();
  if (ZUVI_TRY_READ(PDETextItemGetTextMatrix, item.get(), &tm) != PDResultOK) tm = SL::Matrix();
  s.textMatrix = tm;
  int32_t mode = 0;
  if (ZUVI_TRY_READ(PDEFontGetWritingMode, font.get(), &mode) == PDResultOK) s.vertical = mode == 1;
  if (ZUVI_TRY_READ(PDETextItemGetNumChars, item.get(), &s.chars) != PDResultOK) s.chars = 0;
  return s;
}

// The glyph matrix of character k, and the advance that follows it.
// Inline into the loops that place glyphs, however large they grow.
[[gnu::always_inline]] inline SL::Matrix GlyphMatrix(const TextSetup& s, const TextItemW& item, int32_t k) {
  SL::Matrix g = Then(s.glyphToText, s.textMatrix);
  if (s.vertical) {
    float metric[3] = {0, 0, 0};
    if (ZUVI_TRY_READ(PDETextItemGetCharVertMetric, item.get(), k, metric) == PDResultOK)
      g = Then(SL::Matrix(1, 0, 0, 1, -metric[1], -metric[2]), g);
  }
  return g;
}

struct CharSize {
  float width = 0, height = 0;
};

CharSize ReadCharSize(const TextItemW& item, int32_t k) {
  float size[2] = {0, 0};
  if (ZUVI_TRY_READ(PDETextItemGetCharSize, item.get(), k, size) != PDResultOK) size[0] = size[1] = 0;
  return CharSize{size[0], size[1]};
}

void Advance(TextSetup& s, const CharSize& size) {
  const SL::Matrix step = s.vertical ? SL::Matrix(1, 0, 0, 1, 0, size.height) : SL::Matrix(1, 0, 0, 1, size.width, 0);
  s.textMatrix = Then(step, s.textMatrix);
}

void Advance(TextSetup& s, const TextItemW& item, int32_t k) { Advance(s, ReadCharSize(item, k)); }

// The key of character k, or false when the document model draws it from
// no face (its outline then goes by itself).
bool MakeGlyphKey(const TextItemW& item, int32_t k, GlyphOutlines::GlyphKey& key) {
  uint64_t face = 0;
  uint32_t glyph = 0;
  float width = 0;
  if (ZUVI_TRY_READ(PDETextItemGetCharOutlineSource, item.get(), k, &face, &glyph, &width) != PDResultOK)
    return false;
  key.face = face;
  key.glyph = glyph;
  std::memcpy(&key.width, &width, sizeof key.width);
  return true;
}

struct OutlineContext {
  GGeometry* geometry;
  bool figureOpen;
  SL::Matrix glyph;
  SL::PointF current;
};

struct OutlineConvertion {
  static OutlineContext& Of(void* data) { return *static_cast<OutlineContext*>(data); }
  static void MoveTo(void* data, const SLPointF* p) {
    OutlineContext& c = Of(data);
    if (c.figureOpen) c.geometry->EndFigureClose();
    c.current = c.glyph.MapPoint(*p);
    c.geometry->BeginFigure(&c.current);
    c.figureOpen = true;
  }
  static void LineTo(void* data, const SLPointF* p) {
    OutlineContext& c = Of(data);
    c.current = c.glyph.MapPoint(*p);
    c.geometry->LineTo(&c.current);
  }
  static void ConicTo(void* data, const SLPointF* control, const SLPointF* end) {
    OutlineContext& c = Of(data);
    const SL::PointF p0 = c.current;
    const SL::PointF q = c.glyph.MapPoint(*control);
    const SL::PointF e = c.glyph.MapPoint(*end);
    const SLPointF c1{p0.x + 2.0f / 3.0f * (q.x - p0.x), p0.y + 2.0f / 3.0f * (q.y - p0.y)};
    const SLPointF c2{e.x + 2.0f / 3.0f * (q.x - e.x), e.y + 2.0f / 3.0f * (q.y - e.y)};
    c.geometry->CubicCurveTo(&c1, &c2, &e);
    c.current = e;
  }
  static void CubicTo(void* data, const SLPointF* p1, const SLPointF* p2, const SLPointF* p3) {
    OutlineContext& c = Of(data);
    const SL::PointF a = c.glyph.MapPoint(*p1), b = c.glyph.MapPoint(*p2), e = c.glyph.MapPoint(*p3);
    c.geometry->CubicCurveTo(&a, &b, &e);
    c.current = e;
  }
};

// Reads a glyph's outline into a record, without building anything.
struct OutlineRecording {
  using Recorded = GlyphOutlines::Recorded;
  static Recorded& Of(void* data) { return *static_cast<Recorded*>(data); }
  static void MoveTo(void* data, const SLPointF* p) { Of(data).Add(Recorded::kMove, *p); }
  static void LineTo(void* data, const SLPointF* p) { Of(data).Add(Recorded::kLine, *p); }
  static void ConicTo(void* data, const SLPointF* control, const SLPointF* end) {
    Of(data).Add(Recorded::kConic, *control, *end);
  }
  static void CubicTo(void* data, const SLPointF* p1, const SLPointF* p2, const SLPointF* p3) {
    Of(data).Add(Recorded::kCubic, *p1, *p2, *p3);
  }
};

// The recorded outline handed to the geometry's builder as the document
// model would have handed it: the same calls, the same points.
void Replay(const GlyphOutlines::Recorded& r, OutlineContext& context) {
  const uint32_t* w = r.Words();
  const uint32_t* const end = w + r.Size();
  auto next = [&w] {
    SLPointF p{0, 0};
    std::memcpy(&p.x, w, sizeof p.x);
    std::memcpy(&p.y, w + 1, sizeof p.y);
    w += 2;
    return p;
  };
  void* data = static_cast<void*>(&context);
  while (w < end) {
    switch (*w++) {
      case GlyphOutlines::Recorded::kMove: {
        const SLPointF to = next();
        OutlineConvertion::MoveTo(data, &to);
        break;
      }
      case GlyphOutlines::Recorded::kLine: {
        const SLPointF to = next();
        OutlineConvertion::LineTo(data, &to);
        break;
      }
      case GlyphOutlines::Recorded::kConic: {
        const SLPointF control = next(), to = next();
        OutlineConvertion::ConicTo(data, &control, &to);
        break;
      }
      default: {
        const SLPointF c1 = next(), c2 = next(), to = next();
        OutlineConvertion::CubicTo(data, &c1, &c2, &to);
        break;
      }
    }
  }
}

GStateW ItemGState(const TextItemW& item) {
  _PDEGStateRec* raw = nullptr;
  if (ZUVI_TRY_READ(PDETextItemGetGState, item.get(), &raw) != PDResultOK) raw = nullptr;
  return GStateW(raw, true);
}

TextStateW ItemTextState(const TextItemW& item) {
  _PDETextStateRec* raw = nullptr;
  if (ZUVI_TRY_READ(PDETextItemGetTextState, item.get(), &raw) != PDResultOK) raw = nullptr;
  return TextStateW(raw, true);
}

FontW StateFont(const TextStateW& state) {
  _PDEFontRec* raw = nullptr;
  if (ZUVI_TRY_READ(PDETextStateGetFont, state.get(), &raw) != PDResultOK) raw = nullptr;
  return FontW(raw, true);
}

void GeomSinkSetFillRule(void* c, GFillRule r) { static_cast<GGeometry*>(c)->SetFillRule(r); }
void GeomSinkBegin(void* c, const SLPointF* p) { static_cast<GGeometry*>(c)->BeginFigure(p); }
void GeomSinkEnd(void* c) { static_cast<GGeometry*>(c)->EndFigure(); }
void GeomSinkEndClose(void* c) { static_cast<GGeometry*>(c)->EndFigureClose(); }
void GeomSinkLine(void* c, const SLPointF* p) { static_cast<GGeometry*>(c)->LineTo(p); }
void GeomSinkCurve(void* c, const SLPointF* a, const SLPointF* b, const SLPointF* e) {
  static_cast<GGeometry*>(c)->CubicCurveTo(a, b, e);
}

// std::round of a float, without the call: below 2^23 in size, a half added
// to the size in double is exact (or, for the tiniest, still below one) and
// truncation then rounds halves away from zero; the sign is put back, so
// that -0.25 gives -0 as std::round does. A glyph is placed with two.
inline float RoundHalfAway(float v) {
  constexpr float kIntegralFrom = 8388608.0f;  // 2^23: every float this large is whole
  if (!(std::fabs(v) < kIntegralFrom)) return std::round(v);
  const double half = 0.5;
  return std::copysign(static_cast<float>(static_cast<int64_t>(std::fabs(static_cast<double>(v)) + half)), v);
}

// Glyphs are placed as other PDF renderers place them: their origin on a
// quarter, half or whole device pixel by their size. A glyph standing
// upright on the device grid takes the position at or before its origin
// along the baseline, and the whole pixel at or above it across (device rows
// run down), at every size: where the two renderers pages are held to agree
// on such a glyph, that is where both put it (one takes the position before
// the origin, the other the nearest, whose origins also drift from the
// file's fractional widths, which it rounds), so the nearest position misses
// the pixels they agree on wherever an origin lies past a middle. A line
// thus has the same edges whatever fraction of a pixel it starts at. Glyphs
// turned a quarter stand on the nearest whole pixel across their baseline
// (small ones on a half or quarter pixel); the glyph's axes decide, not the
// line's. Slanted or skewed glyphs take their size's nearest positions along
// both device axes, as those renderers' glyphs do.
struct GlyphSnap {
  SL::Matrix ctm, inverse;
  bool upright = false, turned = false;
  bool before = false;  // upright and filled: the positions at or before the origin
  float steps = 4.0f;   // positions per pixel along the glyph baseline
  float across = 1.0f;  // and across it, for turned glyphs

  float Along(float v) const { return RoundHalfAway(v * steps) / steps; }
  float Across(float v) const { return RoundHalfAway(v * across) / across; }
  // The position at or before v, one a hair past v too: an origin the page
  // puts on a position comes out a rounding error short of it in single
  // precision, and belongs on it, not on the one before.
  static float Before(float v, float per) { return std::floor(v * per + kOnPosition) / per; }
  static constexpr float kOnPosition = 1.0f / 1024.0f;  // of a position's width

  SL::Matrix Apply(const SL::Matrix& glyph) const {
    const SL::Matrix placed = Then(glyph, ctm);
    const SL::PointF origin = MapOrigin(placed);
    float dx = 0, dy = 0;
    if (before) {
      // The glyph's baseline runs along device x.
      dx = Before(origin.x, steps) - origin.x;
      dy = Before(origin.y, 1.0f) - origin.y;
    } else {
      // The glyph's baseline runs along device x when it stands upright.
      dx = turned ? Across(origin.x) - origin.x : Along(origin.x) - origin.x;
      dy = upright ? Across(origin.y) - origin.y : Along(origin.y) - origin.y;
    }
    if (!std::isfinite(dx) || !std::isfinite(dy)) return glyph;
    return Then(Then(placed, SL::Matrix(1, 0, 0, 1, dx, dy)), inverse);
  }
};

// Em sizes in device pixels (an em being 1000 glyph units) of glyphs not
// upright: glyphs of 48 pixels and more take whole pixels, from 24 half
// pixels. The half pixel below each keeps an em computed a hair short of 24
// or 48 on its side.
constexpr float kWholePixelEm = 47.5f;
constexpr float kHalfPixelEm = 23.5f;
// Across the baseline of a glyph turned a quarter: whole pixels from an em
// of 8 pixels, half pixels from 4, quarter pixels below. Other renderers
// draw a 7.97-pixel em on half pixels already, so the margin below each is a
// rounding error's.
constexpr float kWholeRowEm = 7.999f;
constexpr float kHalfRowEm = 3.999f;
// Upright glyphs stand on quarter pixels up to this height of an em in
// pixels, whole pixels above. Where the renderer that takes the position
// before the origin turns to whole pixels depends on the font program's
// box (an em of 34 to past 38 pixels among the fonts measured); of 35, 41
// and 47.5, 41 missed the fewest agreed pixels in the TeX documents tried.
constexpr float kUprightWholePixelHeight = 41.0f;

// Only glyphs of a font program the file embeds, only filled, take the
// positions before their origins where they stand upright. The others keep
// the nearest, where both peers draw them: glyphs stroked too (one of them
// strokes text as a path, from the exact origin), glyphs of a stand-in face
// for a font the file does not embed, and glyph procedures.
bool BeforeOrigins(const FontW& font, bool filled) {
  uint8_t embedded = 0;
  return filled && ZUVI_TRY_READ(PDEFontIsEmbedded, font.get(), &embedded) == PDResultOK && embedded != 0;
}

// With before, upright glyphs take the positions before their origins.
bool MakeSnap(const SL::Matrix& ctm, const TextSetup& s, const TextItemW& item, bool before, GlyphSnap& snap) {
  if (s.chars <= 0 || !ctm.Invert(&snap.inverse)) return false;
  snap.ctm = ctm;
  const SL::Matrix device = Then(GlyphMatrix(s, item, 0), ctm);
  const float tiny = 1e-4f * (std::fabs(device.a) + std::fabs(device.b) + std::fabs(device.c) + std::fabs(device.d));
  snap.upright = std::fabs(device.b) <= tiny && std::fabs(device.c) <= tiny;
  snap.turned = !snap.upright && std::fabs(device.a) <= tiny && std::fabs(device.d) <= tiny;
  // The em's size is that of a square of its area, so that horizontally
  // scaled text (Tz) takes the positions of text of its mean size.
  const float em = 1000.0f * std::sqrt(std::fabs(device.a * device.d - device.b * device.c));
  // Larger glyphs take fewer positions.
  snap.steps = em > kWholePixelEm ? 1.0f : em > kHalfPixelEm ? 2.0f : 4.0f;
  // Upright glyphs keep quarter positions to a larger size, by their height
  // alone (a horizontal scale does not change it), then take whole pixels.
  snap.before = snap.upright && before;
  if (snap.before) snap.steps = 1000.0f * std::fabs(device.d) > kUprightWholePixelHeight ? 1.0f : 4.0f;
  snap.across = em > kWholeRowEm ? 1.0f : em > kHalfRowEm ? 2.0f : 4.0f;
  return true;
}

void DrawType3Item(DrawContext& context, const TextItemW& item, const TextStateW& state, const FontW& font,
                   const GStateW& gstate, ImagesCache* cache, const RenderMonitor* monitor) {
  TextSetup s = ReadSetup(item, state, font);
  // Glyph procedures land on the nearest positions of the outline glyphs' grid.
  SLMatrix rawCtm = SL::Matrix();
  context.Target()->GetCTM(&rawCtm);
  GlyphSnap snap;
  const bool snapping = MakeSnap(SL::Matrix(rawCtm), s, item, false, snap);
  for (int32_t k = 0; k < s.chars; ++k) {
    if (IsCancelled(monitor)) return;
    const SL::Matrix glyph = GlyphMatrix(s, item, k);
    const SL::Matrix g = snapping ? snap.Apply(glyph) : glyph;
    _PDEContentRec* raw = nullptr;
    if (ZUVI_TRY_READ(PDETextItemGetCharProc, item.get(), k, &raw) != PDResultOK) raw = nullptr;
    const ContentW proc(raw, true);
    if (proc) {
      AutoTargetState glyphState(context.Target());
      const GStateW previous = context.PaintOverride();
      context.SetPaintOverride(gstate);
      struct ClearOverride {
        DrawContext& context;
        const GStateW& previous;
        ~ClearOverride() { context.SetPaintOverride(previous); }
      } clear{context, previous};
      context.Target()->ConcatCTM(&g);
      ContentView::Draw(context, proc, cache, monitor);
    }
    Advance(s, item, k);
  }
}

// The item's outlines as one geometry; with a device matrix, glyphs snapped
// (as glyphs only filled, or stroked too).
Ptr<GGeometry> ItemGeometry(const Ptr<RenderService>& service, const TextItemW& item, const TextStateW& textState,
                            const FontW& font, const RenderMonitor* monitor, const SL::Matrix* device,
                            bool filled = true) {
  GGeometry* raw = nullptr;
  service->CreateGeometry(&raw);
  Ptr<GGeometry> geometry = Ptr<GGeometry>::Attach(raw);
  if (!geometry) return {};
  TextSetup s = ReadSetup(item, textState, font);
  GlyphSnap snap;
  const bool snapping = device && MakeSnap(*device, s, item, BeforeOrigins(font, filled), snap);
  static const PDETextItemOutlineProcs procs{&OutlineConvertion::MoveTo, &OutlineConvertion::LineTo,
                                             &OutlineConvertion::ConicTo, &OutlineConvertion::CubicTo};
  for (int32_t k = 0; k < s.chars; ++k) {
    if (IsCancelled(monitor)) return geometry;
    const SL::Matrix glyph = GlyphMatrix(s, item, k);
    OutlineContext context{geometry.get(), false, snapping ? snap.Apply(glyph) : glyph, SL::PointF()};
    // A character without an outline (a Type 3 glyph, no glyph data) adds nothing.
    ZUVI_TRY_READ(PDETextItemGetCharOutline, item.get(), k, &procs, static_cast<void*>(&context));
    if (context.figureOpen) geometry->EndFigureClose();
    Advance(s, item, k);
  }
  return geometry;
}

constexpr int32_t kRenderModeFill = 0;
constexpr int32_t kRenderModeInvisible = 3;
// The bits of a render mode that say how glyphs paint (the next one adds
// them to the clip).
constexpr int32_t kRenderModePaint = 3;

// A glyph of a run; for a target writing text, with the character it
// stands for and its advance taken back into glyph space, so that the next
// character goes where the page puts it. A target that only draws reads
// neither, and the character is a lookup in the font's maps for every glyph.
// Written in place at the run's end: a glyph handed back by value was
// written a field at a time and read back whole to be copied, the read
// waiting for the writes.
void AddTextGlyph(std::vector<GGlyphRunGlyph>& glyphs, GGeometry* outline, const SL::Matrix& matrix,
                  const TextItemW& item, int32_t k, const TextSetup& s, const CharSize& size, bool writesText) {
  GGlyphRunGlyph& glyph = glyphs.emplace_back();
  glyph.outline = outline;
  glyph.matrix = matrix;
  if (!writesText) return;
  uint32_t unicode = 0;
  int32_t count = 0;
  if (ZUVI_TRY_READ(PDETextItemGetUnicodeChar, item.get(), k, &unicode, 1, &count) == PDResultOK && count == 1)
    glyph.unicode = unicode;
  const SL::Matrix& m = s.glyphToText;
  const double det = double(m.a) * m.d - double(m.b) * m.c;
  if (det != 0.0 && std::isfinite(det)) {
    const double x = s.vertical ? 0.0 : size.width, y = s.vertical ? size.height : 0.0;
    glyph.advanceX = static_cast<float>((x * m.d - y * m.c) / det);
    glyph.advanceY = static_cast<float>((y * m.a - x * m.b) / det);
  }
}

// Fills the item as a run of glyphs, each outline in glyph space with its
// own matrix, so that the target can draw glyphs it has seen before from
// masks. False when the target has no such path: nothing was drawn. An
// unmarked run is handed to the target as text that makes no marks.
bool DrawGlyphRun(DrawContext& context, const TextItemW& item, const TextStateW& textState, const FontW& font,
                  const GStateW& gstate, const RenderMonitor* monitor, const SL::Matrix& device,
                  bool unmarked = false) {
  TextSetup s = ReadSetup(item, textState, font);
  GlyphSnap snap;
  const bool snapping = MakeSnap(device, s, item, BeforeOrigins(font, true), snap);
  static const PDETextItemOutlineProcs record{&OutlineRecording::MoveTo, &OutlineRecording::LineTo,
                                              &OutlineRecording::ConicTo, &OutlineRecording::CubicTo};
  const bool writesText = unmarked || context.KeepsUnmarkedText();
  GlyphOutlines& memo = context.Glyphs();
  memo.UseService(context.Service());
  GlyphOutlines::Run glyphRun(memo);
  GlyphOutlines::Recorded& recorded = memo.Scratch();
  // Glyphs drawn before are known by their keys, without their outlines;
  // the font stays loaded while it is drawn.
  memo.HoldFont(font);
  // Geometries the memo could not keep, held for the run.
  std::vector<Ptr<GGeometry>> unkept;
  std::vector<GGlyphRunGlyph>& glyphs = glyphRun.Glyphs();
  glyphs.reserve(static_cast<size_t>(std::max(s.chars, 0)));
  for (int32_t k = 0; k < s.chars; ++k) {
    if (IsCancelled(monitor)) return true;
    const SL::Matrix glyph = GlyphMatrix(s, item, k);
    const CharSize size = ReadCharSize(item, k);
    Advance(s, size);
    GlyphOutlines::GlyphKey key{};
    const bool hasKey = MakeGlyphKey(item, k, key);
    GGeometry* found = nullptr;
    if (hasKey) {
      const GlyphOutlines::Known known = memo.FindGlyph(key, &found);
      if (known == GlyphOutlines::Known::kEmpty) continue;
      if (known == GlyphOutlines::Known::kGeometry) {
        AddTextGlyph(glyphs, found, snapping ? snap.Apply(glyph) : glyph, item, k, s, size, writesText);
        continue;
      }
    }
    recorded.Clear();
    ZUVI_TRY_READ(PDETextItemGetCharOutline, item.get(), k, &record, static_cast<void*>(&recorded));
    // Without a figure (a glyph without an outline) the character draws
    // nothing; a figure starts at a move.
    if (!recorded.HasMove()) {
      if (hasKey) memo.KeepGlyph(key, GlyphOutlines::kNoEntry);
      continue;
    }
    // The recorded outline as a geometry, fitted to its figures: kept for
    // as long as its glyph is drawn, it grew by doubling, and a book keeps
    // thousands.
    auto build = [&]() -> Ptr<GGeometry> {
      GGeometry* raw = nullptr;
      context.Service()->CreateGeometry(&raw);
      Ptr<GGeometry> geometry = Ptr<GGeometry>::Attach(raw);
      if (!geometry) return geometry;
      OutlineContext outline{geometry.get(), false, SL::Matrix(), SL::PointF()};
      Replay(recorded, outline);
      if (outline.figureOpen) geometry->EndFigureClose();
      memo.Fit(geometry.get());
      return geometry;
    };
    if (hasKey) {
      Ptr<GGeometry> geometry = build();
      if (!geometry) return false;
      found = geometry.get();
      if (!memo.KeepUnder(key, recorded.Size(), geometry)) unkept.push_back(std::move(geometry));
      AddTextGlyph(glyphs, found, snapping ? snap.Apply(glyph) : glyph, item, k, s, size, writesText);
      continue;
    }
    // A glyph without a key is known by its outline.
    const uint64_t hash = recorded.Hash();
    found = memo.Find(recorded, hash);
    if (!found) {
      Ptr<GGeometry> geometry = build();
      if (!geometry) return false;
      found = geometry.get();
      if (!memo.Keep(recorded, hash, geometry)) unkept.push_back(std::move(geometry));
    }
    AddTextGlyph(glyphs, found, snapping ? snap.Apply(glyph) : glyph, item, k, s, size, writesText);
  }
  if (glyphs.empty()) return true;
  const GGlyphRun run{glyphs.data(), static_cast<uint32_t>(glyphs.size())};
  if (unmarked) {
    context.KeepUnmarkedGlyphRun(run);
    return true;
  }
  return context.FillGlyphRun(run, gstate);
}

}  // namespace

namespace DrawUtils {

SL::Matrix TextScaling(float size, float horizontalScaling, float rise) {
  return SL::Matrix(horizontalScaling * size / 100.0f, 0, 0, size, 0, rise);
}

Ptr<GGeometry> CreateGeometryFromTextItem(const Ptr<RenderService>& service, const TextItemW& item,
                                          const TextStateW& textState, const FontW& font,
                                          const RenderMonitor* monitor) {
  return ItemGeometry(service, item, textState, font, monitor, nullptr);
}

Ptr<GGeometry> CreateGeometryFromText(const Ptr<RenderService>& service, const ElementW& element) {
  GGeometry* raw = nullptr;
  service->CreateGeometry(&raw);
  Ptr<GGeometry> result = Ptr<GGeometry>::Attach(raw);
  if (!result) return {};
  const GGeometrySink sink{result.get(), &GeomSinkSetFillRule, &GeomSinkBegin, &GeomSinkEnd,
                           &GeomSinkEndClose, &GeomSinkLine, &GeomSinkCurve};
  int32_t count = 0;
  if (ZUVI_TRY_READ(PDETextGetNumItems, element.get(), &count) != PDResultOK) count = 0;
  for (int32_t k = 0; k < count; ++k) {
    _PDETextItemRec* rawItem = nullptr;
    if (ZUVI_TRY_READ(PDETextGetItem, element.get(), k, &rawItem) != PDResultOK || !rawItem) continue;
    const TextItemW item(rawItem, true);
    const TextStateW state = ItemTextState(item);
    const FontW font = StateFont(state);
    if (!font) continue;
    const Ptr<GGeometry> part = CreateGeometryFromTextItem(service, item, state, font, nullptr);
    if (part) part->SendToSink(&sink);
  }
  // The union of the outlines: non-zero winding, whatever the parts replayed.
  result->SetFillRule(GFillRule_NonZero);
  return result;
}

}  // namespace DrawUtils

namespace TextView {

void Draw(DrawContext& context, const ElementW& element, ImagesCache* cache, const RenderMonitor* monitor) {
  const SLRectI& b = context.Bounds();
  SL::RectF visible(static_cast<float>(b.left), static_cast<float>(b.top), static_cast<float>(b.right),
                    static_cast<float>(b.bottom));
  SLMatrix rawCtm = SL::Matrix();
  context.Target()->GetCTM(&rawCtm);
  const SL::Matrix ctm(rawCtm);
  _PDEClipRec* rawClip = nullptr;
  if (ZUVI_TRY_READ(PDEElementGetClip, element.get(), &rawClip) != PDResultOK) rawClip = nullptr;
  const ClipW clip(rawClip, true);
  if (clip) visible = SL::RectF::Intersect(visible, DrawUtils::ClipDeviceBound(clip, ctm));
  const SL::RectF device = ctm.MapRect(DrawUtils::GetElementBound(element));
  // Only an overlap with positive area counts: a box without width or
  // height never draws.
  const bool hasArea = device.Right() - device.Left() > 0 && device.Top() - device.Bottom() > 0;
  if (!hasArea || !DrawUtils::WithGlyphReach(device).HasIntersection(visible)) return;

  AutoTargetState elementState(context.Target());
  context.SetClip(clip);
  context.Target()->SetStrokeAdjustment(false);
  SLMatrix matrix = SL::Matrix();
  if (ZUVI_TRY_READ(PDEElementGetMatrix, element.get(), &matrix) != PDResultOK) matrix = SL::Matrix();
  context.Target()->ConcatCTM(&matrix);
  int32_t count = 0;
  if (ZUVI_TRY_READ(PDETextGetNumItems, element.get(), &count) != PDResultOK) count = 0;
  // The items of a text mostly share their graphics state (a line of
  // kerned words is an item a word): one item's copy of it serves the next
  // ones while it holds their state too. Nothing here changes it.
  GStateW shared;
  TextStateW sharedText;
  FontW sharedFont;
  for (int32_t k = 0; k < count; ++k) {
    if (IsCancelled(monitor)) return;
    _PDETextItemRec* rawItem = nullptr;
    if (ZUVI_TRY_READ(PDETextGetItem, element.get(), k, &rawItem) != PDResultOK || !rawItem) continue;
    const TextItemW item(rawItem, true);
    uint8_t same = 0;
    if (!shared || ZUVI_TRY_READ(PDETextItemHasGState, item.get(), shared.get(), &same) != PDResultOK || !same)
      shared = ItemGState(item);
    const GStateW& gstate = shared;
    // The target's state is saved for an item only when the item changes
    // it: most items of a page set neither a blend mode nor a soft mask.
    std::optional<AutoTargetState> itemState;
    if (context.GStateChangesTarget(gstate)) itemState.emplace(context.Target());
    context.SetGState(gstate);
    // The text state and its font alike: the text matrix, the one part
    // that differs item by item, is read from the item.
    if (!sharedText ||
        ZUVI_TRY_READ(PDETextItemHasTextState, item.get(), sharedText.get(), &same) != PDResultOK || !same) {
      sharedText = ItemTextState(item);
      sharedFont = StateFont(sharedText);
    }
    const TextStateW& state = sharedText;
    const FontW& font = sharedFont;
    if (!font) continue;
    int32_t subtype = 2;
    if (ZUVI_TRY_READ(PDEFontGetSubtype, font.get(), &subtype) != PDResultOK) subtype = 2;
    int32_t mode = 0;
    if (ZUVI_TRY_READ(PDETextStateGetRenderMode, state.get(), &mode) != PDResultOK) mode = 0;
    const bool invisible = (mode & kRenderModePaint) == kRenderModeInvisible;
    if (subtype == kFontType3) {
      // Glyph procedures paint as they say whatever the mode, except that
      // invisible text (3, or 7: clip only) paints nothing. Not even a
      // target that writes text keeps it: a procedure has no outline for
      // the run that would carry its characters.
      if (!invisible) DrawType3Item(context, item, state, font, gstate, cache, monitor);
      continue;
    }
    // The item's device matrix: SetGState read it from the target last,
    // and nothing since has changed the target.
    const SL::Matrix device = context.BaseMatrix();
    // Invisible text (a scan's recognised text) makes no marks; a target
    // that writes text keeps it, for the reader of the file to search.
    if (invisible) {
      if (context.KeepsUnmarkedText()) DrawGlyphRun(context, item, state, font, gstate, monitor, device, true);
      continue;
    }
    if (mode == kRenderModeFill && DrawGlyphRun(context, item, state, font, gstate, monitor, device)) continue;
    const bool filled = (mode & kRenderModePaint) == kRenderModeFill;
    const Ptr<GGeometry> geometry = ItemGeometry(context.Service(), item, state, font, monitor, &device, filled);
    if (IsCancelled(monitor) || !geometry) continue;
    switch (mode & kRenderModePaint) {
      case 0: context.FillGeometry(geometry, gstate); break;
      case 1: context.StrokeGeometry(geometry, gstate); break;
      case 2:
        context.FillGeometry(geometry, gstate);
        context.StrokeGeometry(geometry, gstate);
        break;
      default: break;
    }
  }
  if (!IsCancelled(monitor)) NotifyUpdated(monitor);
}

}  // namespace TextView

}  // namespace pdview
