#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "content/Clipping.h"
#include "content/ContentWriting.h"
#include "content/TextObject.h"
#include "content/VectorImage.h"
#include "fonts/resources/FontResource.h"
#include "fonts/resources/Type0FontResource.h"
#include "fonts/resources/Type3FontResource.h"
#include "io/OutputBuffer.h"
#include "objects/ObjectPool.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace Core {

namespace {

constexpr int kTextStringError = 17;
constexpr int kLoadTJError = 55;

const FontResource* FontOf(const TextParams& text) { return text.font.GetFontResource().get(); }

bool IsVerticalFont(const TextParams& text) {
  const FontResource* font = FontOf(text);
  return font && font->IsVerticalMode();
}


Math::Matrix Translation(const Math::Size& s) { return Math::Matrix(1, 0, 0, 1, s.width, s.height); }

// tm = Translation(s) * tm, in Multiply's arithmetic to the last bit (its
// products by one and by zero included, which keep a zero's sign and an
// infinity's NaN as it does) but inline: reading text advances the text
// matrix once a glyph.
inline void Advance(const Math::Size& s, Math::Matrix& tm) {
  const float a = tm.A(), b = tm.B(), c = tm.C(), d = tm.D(), e = tm.E(), f = tm.F();
  constexpr float kOne = 1.0f, kZero = 0.0f;
  tm = Math::Matrix(kOne * a + kZero * c, kOne * b + kZero * d, kZero * a + kOne * c, kZero * b + kOne * d,
                    s.width * a + s.height * c + e, s.width * b + s.height * d + f);
}

float FrameAdvance(const TextParams& t, const CSymbol& g);

}  // namespace

// ------------------------------------------------------------------ glyphs

// Glyphs are as many and as small as objects, so they share the objects' pool.
void* CSymbol::operator new(size_t size) { return ObjectPool::New(size); }

void CSymbol::operator delete(void* block, size_t size) noexcept { ObjectPool::Delete(block, size); }

CSymbol::CSymbol(const TextParams& text, Codes code) : m_Code(std::move(code)) {
  const FontResource* font = FontOf(text);
  if (font) {
    m_GlyphIndex = font->GetGlyphIndex(m_Code);
    m_Unicode = GlyphUnicode(font->UnicodeForGlyph(m_Code));
  }
  Relayout(text, font);
}

CSymbol::CSymbol(const TextParams& text, const std::shared_ptr<FontResource>& font, wchar_t character)
    : m_Unicode(character) {
  if (font) {
    m_Code = font->ToCharCode(character);
    m_GlyphIndex = font->GetGlyphIndex(m_Code);
  }
  Relayout(text, font.get());
}

void CSymbol::Relayout(const TextParams& text, const FontResource* font) {
  if (!font) {
    m_Width = 0;
    m_Size = Math::Size(0, 0);
    return;
  }
  m_Width = font->GetGlyphWidth(m_Code);
  Place(text, *font);
}

void CSymbol::Place(const TextParams& text, const FontResource& font) {
  const float size = text.font.GetSize();
  const float spacing = text.charSpacing + (IsWordSpace() ? text.wordSpacing : 0);
  const float advance = m_Width * size + spacing;
  if (!font.IsVerticalMode()) {
    m_Size = Math::Size(advance * text.horizScaling / 100, size);
  } else {
    const float v = font.GetGlyphVerticalMetric(m_Code).w1y / 1000 * size + spacing;
    m_Size = Math::Size(advance * text.horizScaling / 100, v);
  }
}

// In the order a glyph made from the code asks them.
GlyphFacts GlyphMemo::FontFacts::Ask(const CSymbolCodes& bytes) const {
  static_assert(std::is_same_v<CSymbolCodes, CSymbol::Codes>);
  GlyphFacts facts;
  facts.glyphIndex = font_->GetGlyphIndex(bytes);
  facts.unicode = font_->UnicodeForGlyph(bytes);
  facts.width = font_->GetGlyphWidth(bytes);
  return facts;
}

GlyphMemo::FontFacts* GlyphMemo::For(const std::shared_ptr<FontResource>& font) {
  // A font kept for has been asked whether it may be.
  if (last_ && font && last_->Font() == font.get()) return last_;
  if (!font || font->IsVerticalMode() || font->IsType3Font()) return nullptr;
  for (const auto& f : fonts_)
    if (f->Font() == font.get()) return last_ = f.get();
  fonts_.push_back(std::make_unique<FontFacts>(font));
  return last_ = fonts_.back().get();
}

namespace {
// FullOffset in a font that writes horizontally.
Math::Size HorizontalOffset(const TextParams& text, const CSymbol& symbol) {
  const float spacing = text.charSpacing + (symbol.IsWordSpace() ? text.wordSpacing : 0);
  return Math::Size(text.horizScaling / 100 * (symbol.m_Width * text.font.GetSize() + spacing), 0);
}
}  // namespace

Math::Size CSymbol::FullOffset(const TextParams& text, const CSymbol& symbol) {
  const FontResource* font = FontOf(text);
  if (!font || !font->IsVerticalMode()) return HorizontalOffset(text, symbol);
  const float spacing = text.charSpacing + (symbol.IsWordSpace() ? text.wordSpacing : 0);
  return Math::Size(0, font->GetGlyphVerticalMetric(symbol.m_Code).w1y / 1000 * text.font.GetSize() + spacing);
}

Math::Size CSymbol::OffsetWithoutSpace(const TextParams& text) const {
  return Math::Size(text.horizScaling / 100 * (m_Width * text.font.GetSize()), 0);
}

bool CSymbol::IsWordSpace() const {
  if (m_Code.empty() || m_Code[0] != ' ') return false;
  return std::all_of(m_Code.begin() + 1, m_Code.end(), [](char c) { return c == 0; });
}

namespace {

// The font as a composite one, or null for a simple font.
const Type0FontResource* CompositeOf(const FontResource* font) { return font ? font->AsComposite() : nullptr; }

// Each code of the bytes as the encoding reads them, up to the first it
// cannot read.
template <typename Visit>
void ForEachCode(const FontCMap& encoding, const char* bytes, std::size_t size, Visit visit) {
  std::uint32_t cid = 0;
  for (std::size_t start = 0, length = 0; start < size; start += length) {
    length = encoding.ReadCode(bytes + start, size - start, cid);
    if (length == 0) break;
    visit(bytes + start, length);
  }
}

// The glyphs of a composite font that writes horizontally, their facts
// taken from the memo (codes longer than it keeps asked of the font). Out
// of line, so that the loops of simple fonts keep their shape.
[[gnu::noinline]] void AppendKnownComposite(const char* bytes, std::size_t size, const TextParams& text,
                                            const FontResource& font, const FontCMap& encoding,
                                            GlyphMemo::FontFacts& facts, Math::Matrix& tm, SymbolList& out) {
  ForEachCode(encoding, bytes, size, [&](const char* code, std::size_t length) {
    CSymbol* symbol = length <= GlyphMemo::kLongestKeptCode
                          ? new CSymbol(text, font, CSymbol::Codes(code, length), facts.Get(code, length))
                          : new CSymbol(text, CSymbol::Codes(code, length));
    out.Add(symbol);
    Advance(HorizontalOffset(text, *symbol), tm);
  });
}

// CreateSymbols for bytes in place, with the font's composite view found by
// the caller. The codes are taken straight into their glyphs.
void AppendSymbols(const char* bytes, std::size_t size, const TextParams& text, const FontResource* font,
                   const Type0FontResource* composite, Math::Matrix& tm, SymbolList& out,
                   GlyphMemo* memo = nullptr) {
  if (!font || size == 0) return;
  // One glyph a byte at most; a list that already holds glyphs grows as it
  // would, so that appending a little at a time stays linear.
  if (out.empty()) out.Reserve(size);
  if (GlyphMemo::FontFacts* facts = memo && !composite ? memo->For(text.font.GetFontResource()) : nullptr) {
    // A simple font that writes horizontally: one glyph a byte.
    for (std::size_t i = 0; i < size; ++i) {
      const char code = bytes[i];
      auto* symbol = new CSymbol(text, *font, CSymbol::Codes(1, code), facts->Get(uint8_t(code)));
      out.Add(symbol);
      Advance(HorizontalOffset(text, *symbol), tm);
    }
    return;
  }
  // The font is the text state's: its writing mode is asked once.
  const bool vertical = font->IsVerticalMode();
  if (composite && memo && !vertical) {
    if (GlyphMemo::FontFacts* facts = memo->For(text.font.GetFontResource())) {
      AppendKnownComposite(bytes, size, text, *font, composite->GetEncodingCMap(), *facts, tm, out);
      return;
    }
  }
  auto add = [&](const char* code, std::size_t length) {
    auto* symbol = new CSymbol(text, length == 1 ? CSymbol::Codes(1, *code) : CSymbol::Codes(code, length));
    out.Add(symbol);
    Advance(vertical ? CSymbol::FullOffset(text, *symbol) : HorizontalOffset(text, *symbol), tm);
  };
  if (composite) {
    ForEachCode(composite->GetEncodingCMap(), bytes, size, add);
  } else {
    for (std::size_t i = 0; i < size; ++i) add(bytes + i, 1);
  }
}

}  // namespace

void CreateSymbols(const std::string& bytes, const TextParams& text, Math::Matrix& tm, SymbolList& out) {
  const FontResource* font = FontOf(text);
  if (!font || bytes.empty()) return;
  AppendSymbols(bytes.data(), bytes.size(), text, font, CompositeOf(font), tm, out);
}

std::string CreateByteString(const SymbolList& symbols) {
  std::string bytes;
  for (const CSymbol* s : symbols) bytes += s->m_Code;
  return bytes;
}

// ------------------------------------------------------------------ phrases

CPhrase::CPhrase(std::vector<Symbol> symbols) : CPhrase(nullptr, GraphicsParams()) {
  for (const Symbol& s : symbols) {
    auto* symbol = new CSymbol();
    symbol->m_Unicode = s.value;
    m_Symbols.Add(symbol);
    m_PlacedBoxes.push_back(s.rect);
  }
}

CPhrase::CPhrase(TextObject* parent, const GraphicsParams& graphics)
    : GraphicsObject(graphics), m_Parent(parent), m_Ctm(graphics.ctm) {}

CPhrase::CPhrase(TextObject* parent, const TextParams& text, const GraphicsParams& graphics)
    : GraphicsObject(graphics), m_TextParams(text), m_Parent(parent) {
  m_Ctm = IsInvertible(text.textMatrix) ? text.textMatrix.GetInverse() * graphics.ctm : graphics.ctm;
}

CPhrase::CPhrase(TextObject* parent, const Math::Matrix& tm, const TextParams& text, const GraphicsParams& graphics)
    : GraphicsObject(graphics), m_TextParams(text), m_Parent(parent), m_Ctm(graphics.ctm) {
  m_TextParams.textMatrix = tm;
  m_Params.ctm = tm * graphics.ctm;
}

CPhrase::CPhrase(TextObject* parent, const PDFObject* string, Math::Matrix& tm, const TextParams& text,
                 const GraphicsParams& graphics, GlyphMemo* memo)
    : GraphicsObject(graphics), m_TextParams(text), m_Parent(parent), m_Ctm(graphics.ctm) {
  m_Params.ctm = tm * graphics.ctm;
  try {
    Load_String(string, text, tm, memo);
  } catch (const Exception&) {
    m_Symbols.Delete_All();
  }
}

CPhrase::CPhrase(const CPhrase& other)
    : GraphicsObject(other.m_Params),
      m_TextParams(other.m_TextParams),
      m_Parent(other.m_Parent),
      m_PlacedBoxes(other.m_PlacedBoxes),
      m_Ctm(other.m_Ctm) {
  for (const CSymbol* s : other.m_Symbols) m_Symbols.Add(new CSymbol(*s));
}

CPhrase::~CPhrase() = default;

void CPhrase::Load_String(const PDFObject* string, const TextParams& text, Math::Matrix& tm, GlyphMemo* memo) {
  if (!string || !PDFObjectString::Accepts(string->GetType())) throw Exception("Text string", kTextStringError);
  const FontResource* font = FontOf(text);
  if (!font) return;
  const ByteVector& bytes = static_cast<const PDFObjectString*>(string)->GetValue();
  if (bytes.empty()) return;
  AppendSymbols(reinterpret_cast<const char*>(bytes.data()), bytes.size(), text, font, CompositeOf(font), tm,
                m_Symbols, memo);
}

void CPhrase::GetPhrases(TextObject* parent, const PDFObjectArray& array, Math::Matrix& tm, const TextParams& text,
                         const GraphicsParams& graphics, std::vector<std::shared_ptr<CPhrase>>& out,
                         GlyphMemo* memo) {
  const bool vertical = IsVerticalFont(text);
  const FontResource* font = FontOf(text);
  const Type0FontResource* composite = nullptr;
  bool compositeKnown = false;
  for (size_t i = 0; i < array.Count(); ++i) {
    const PDFObject* e = array.Get(i);
    const int type = e ? e->GetType() : 0;
    if (type == PDF_Obj_Int || type == PDF_Obj_Real) {
      const float n = static_cast<const PDFObjectNumber*>(e)->GetReal();
      if (n == 0 || !std::isfinite(n)) continue;
      const float t = n / -1000 * text.font.GetSize();
      tm = (vertical ? Math::Matrix(1, 0, 0, 1, 0, t) : Math::Matrix(1, 0, 0, 1, t * text.horizScaling / 100, 0)) * tm;
    } else if (PDFObjectString::Accepts(type)) {
      const ByteVector& bytes = static_cast<const PDFObjectString*>(e)->GetValue();
      if (bytes.empty()) continue;
      auto phrase = MakePooled<CPhrase>(parent, tm, text, graphics);
      if (font && !compositeKnown) {
        composite = CompositeOf(font);
        compositeKnown = true;
      }
      // The phrase's copy of the text state holds the same font.
      AppendSymbols(reinterpret_cast<const char*>(bytes.data()), bytes.size(), phrase->m_TextParams, font,
                    composite, tm, phrase->m_Symbols, memo);
      out.push_back(std::move(phrase));
    } else {
      throw Exception("Load_TJ", kLoadTJError);
    }
  }
}

std::shared_ptr<CPhrase> CPhrase::Create(TextObject* parent, const TextParams& text, std::shared_ptr<Color> color,
                                         const std::wstring& value) {
  GraphicsParams graphics;
  graphics.fillColor = std::move(color);
  std::string bytes;
  if (const FontResource* font = FontOf(text))
    for (size_t at = 0; at < value.size();) bytes += font->ToCharCode(NextCharacter(value, at));
  const PDFObjectLiteral string(bytes);
  TextParams state = text;
  state.textMatrix = Math::Matrix();
  Math::Matrix tm;
  return MakePooled<CPhrase>(parent, &string, tm, state, graphics);
}

std::shared_ptr<CPhrase> CPhrase::MakeEmptyCopy() const {
  auto copy = MakePooled<CPhrase>(m_Parent, m_Params);
  copy->m_TextParams = m_TextParams;
  copy->m_Ctm = m_Ctm;
  return copy;
}

bool CPhrase::IsVertical() const { return IsVerticalFont(m_TextParams); }

void CPhrase::SaveString(OutputBuffer& out) const {
  PDFObjectLiteral(CreateByteString(m_Symbols)).Save(&out, true, nullptr);
  if (FontResource* font = m_TextParams.font.GetFontResource().get()) {
    std::vector<std::string> codes;
    codes.reserve(m_Symbols.size());
    for (const CSymbol* s : m_Symbols) codes.push_back(s->m_Code);
    if (!codes.empty()) font->AddCharsToSubset(codes.data(), codes.size());
  }
}

float CPhrase::GetUnscaledWidth() const {
  float w = 0;
  for (const CSymbol* s : m_Symbols) w += s->m_Size.width;
  return w;
}

float CPhrase::GetMaxSymbolWidth() const {
  if (m_Symbols.empty()) return 0;
  float w = 0;
  for (const CSymbol* s : m_Symbols) w = std::max(w, FrameAdvance(m_TextParams, *s));
  Math::Size size(w, 0);
  GetTextMatrix().Apply(size);
  return size.width;
}

namespace {

// The turn of a phrase matrix. A mirrored matrix is read as a rotation of
// its mirror image, so that undoing the mirror and then the rotation leaves
// it upright whatever its angle.
struct Orientation {
  float angle = 0;
  float shear = 0;
  bool reflected = false;
};

Orientation OrientationOf(const Math::Matrix& p) {
  Orientation o;
  const float det = p.A() * p.D() - p.B() * p.C();
  if (!std::isfinite(det) || det == 0) return o;
  o.reflected = det < 0;
  Math::Matrix m = p;
  if (o.reflected) m.Reflect(false, true, false);
  const float scaleX = std::sqrt(m.A() * m.A() + m.B() * m.B());
  if (!(scaleX > 0) || !std::isfinite(scaleX)) return o;
  const float angle = std::atan2(m.B(), m.A()) * 180.0f / 3.1415927f;
  if (!std::isfinite(angle)) return o;
  o.angle = angle;
  // Turned back, the x axis lies along x; what is left of c is the shear.
  m.Rotate(-angle, false);
  const float shear = m.C() / scaleX;
  if (std::isfinite(shear)) o.shear = shear;
  return o;
}

bool IsFinite(const Math::Matrix& m) {
  return std::isfinite(m.A()) && std::isfinite(m.B()) && std::isfinite(m.C()) && std::isfinite(m.D()) &&
         std::isfinite(m.E()) && std::isfinite(m.F());
}

// The measures of a phrase are taken in its frame: the space in which its
// glyphs run along +x with their ascent up. For upright horizontal text that
// is the text space itself. A negative font size turns the glyphs half round
// (they run to the left, upside down), and vertical writing runs down the
// column with each glyph centred on it; their frames turn the text space so
// that lines, words and boxes come out as for any other turned text.
float SizeSign(const TextParams& t) { return t.font.GetSize() < 0 ? -1.0f : 1.0f; }

Math::Matrix FrameToText(const TextParams& t) {
  const float s = SizeSign(t);
  if (IsVerticalFont(t)) return Math::Matrix(0, -s, s, 0, 0, 0);
  return Math::Matrix(s, 0, 0, s, 0, 0);
}

float FrameAdvance(const TextParams& t, const CSymbol& g) {
  return SizeSign(t) * (IsVerticalFont(t) ? -g.m_Size.height : g.m_Size.width);
}

float FrameAscent(const TextParams& t) {
  if (!FontOf(t)) return 0;
  if (IsVerticalFont(t)) return std::fabs(t.font.GetSize()) / 2;
  return SizeSign(t) * t.font.GetAscent();
}

float FrameDescent(const TextParams& t) {
  if (!FontOf(t)) return 0;
  if (IsVerticalFont(t)) return -std::fabs(t.font.GetSize()) / 2;
  return SizeSign(t) * t.font.GetDescent();
}

// FrameAdvance summed, the sign and the writing direction asked of the
// phrase once: every text drawn is bounded by its width first.
float FrameWidth(const CPhrase& p) {
  const float sign = SizeSign(p.m_TextParams);
  const bool vertical = IsVerticalFont(p.m_TextParams);
  float w = 0;
  for (const CSymbol* s : p.m_Symbols) w += sign * (vertical ? -s->m_Size.height : s->m_Size.width);
  return w;
}

float FrameOffset(const CPhrase& p, int i) {
  float x0 = 0;
  for (int k = 0; k < i; ++k) x0 += FrameAdvance(p.m_TextParams, *p.m_Symbols[size_t(k)]);
  return x0;
}

}  // namespace

Math::Matrix CPhrase::FrameMatrix() const { return FrameToText(m_TextParams) * m_Params.ctm; }

void CPhrase::SetFrameMatrix(const Math::Matrix& frame) {
  SetPhraseMatrix(FrameToText(m_TextParams).GetInverse() * frame);
}

Math::Rectangle CPhrase::LocalRect() const {
  FontHeights heights;
  return LocalRectWith(heights);
}

// LocalRect as FrameAscent, FrameWidth, FrameDescent and FrameToText make
// it, to the bit, with the font and the writing direction asked once.
Math::Rectangle CPhrase::LocalRectWith(FontHeights& heights) const {
  const TextParams& t = m_TextParams;
  const FontResource* font = FontOf(t);
  const bool vertical = font && font->IsVerticalMode();
  const float sign = SizeSign(t);
  float ascent = 0, descent = 0;
  if (font && vertical) {
    ascent = std::fabs(t.font.GetSize()) / 2;
    descent = -std::fabs(t.font.GetSize()) / 2;
  } else if (font) {
    // The size to the bit: a negative zero gives heights of its own sign.
    if (heights.font != font || std::bit_cast<uint32_t>(heights.size) != std::bit_cast<uint32_t>(t.font.GetSize()))
      heights = FontHeights{font, t.font.GetSize(), t.font.GetAscent(), t.font.GetDescent()};
    ascent = sign * heights.ascent;
    descent = sign * heights.descent;
  }
  float width = 0;
  for (const CSymbol* g : m_Symbols) width += sign * (vertical ? -g->m_Size.height : g->m_Size.width);
  Math::Rectangle r(0, ascent, width, descent);
  const Math::Matrix toText = vertical ? Math::Matrix(0, -sign, sign, 0, 0, 0) : Math::Matrix(sign, 0, 0, sign, 0, 0);
  toText.Apply(r);
  return r;
}

Math::Matrix CPhrase::GetTextMatrix() const {
  const Math::Matrix frame = FrameMatrix();
  if (!IsFinite(frame)) return Math::Matrix();
  const Orientation o = OrientationOf(frame);
  Math::Matrix m = frame;
  if (o.reflected) m.Reflect(false, true, false);
  m.Rotate(-o.angle, false);
  m.Shear(-o.shear, 0, true);
  return m;
}

bool CPhrase::IsReflected() const { return OrientationOf(FrameMatrix()).reflected; }
float CPhrase::GetShear() const { return OrientationOf(FrameMatrix()).shear; }
float CPhrase::GetRotateAngle() const { return OrientationOf(FrameMatrix()).angle; }

Math::Point CPhrase::GetBaselinePos() const {
  Math::Point p(0, 0);
  GetTextMatrix().Apply(p);
  return p;
}

Math::Point CPhrase::GetTopLeft() const {
  Math::Point p(0, FrameAscent(m_TextParams));
  GetTextMatrix().Apply(p);
  return p;
}

Math::Size CPhrase::GetSize() const {
  const float h = FrameAscent(m_TextParams) - FrameDescent(m_TextParams);
  Math::Size size(FrameWidth(*this), h);
  GetTextMatrix().Apply(size);
  if (h < 0) size.height = -size.height;
  return size;
}

float CPhrase::GetAscent() const {
  const float a = FrameAscent(m_TextParams);
  Math::Size size(0, a);
  GetTextMatrix().Apply(size);
  return a < 0 ? -size.height : size.height;
}

float CPhrase::GetDescent() const {
  const float d = FrameDescent(m_TextParams);
  Math::Size size(0, d);
  GetTextMatrix().Apply(size);
  return d < 0 ? -size.height : size.height;
}

Math::Size CPhrase::GetSpaceSize() const {
  const FontResource* font = FontOf(m_TextParams);
  const float h = FrameAscent(m_TextParams) - FrameDescent(m_TextParams);
  const float sw = font ? font->GetSpaceWidth() : 0;
  if (sw == 0) return Math::Size(0, h);
  const TextParams& t = m_TextParams;
  // A column's space is as tall as the font is wide.
  const float along = IsVerticalFont(t) ? std::fabs(t.font.GetSize()) + t.charSpacing + t.wordSpacing
                                        : t.horizScaling / 100 * (sw * t.font.GetSize() + t.charSpacing + t.wordSpacing);
  Math::Size size(SizeSign(t) * along, h);
  GetTextMatrix().Apply(size);
  return size;
}

Math::Rectangle CPhrase::GetRect() const {
  if (!m_PlacedBoxes.empty()) {
    Math::Rectangle r = m_PlacedBoxes[0];
    for (const Math::Rectangle& box : m_PlacedBoxes) r.UnionImpl(box);
    return r;
  }
  const Math::Point base = GetBaselinePos();
  const Math::Size size = GetSize();
  const float top = base.y + GetAscent();
  return Math::Rectangle(base.x, top, base.x + size.width, top - size.height);
}

Math::Rectangle CPhrase::Bound() const {
  FontHeights heights;
  return BoundWith(heights);
}

namespace {

// A box grown point by point; empty until something is added.
struct InkExtent {
  float left = INFINITY, bottom = INFINITY, right = -INFINITY, top = -INFINITY;
  bool Empty() const { return !(left <= right && bottom <= top); }
  void Add(float l, float b, float r, float t) {
    left = std::fmin(left, std::fmin(l, r));
    right = std::fmax(right, std::fmax(l, r));
    bottom = std::fmin(bottom, std::fmin(b, t));
    top = std::fmax(top, std::fmax(b, t));
  }
  void Add(const Math::Rectangle& r) { Add(r.Left(), r.Bottom(), r.Right(), r.Top()); }
  void Add(const InkExtent& e, const Math::Matrix& m) {
    if (e.Empty()) return;
    Math::Tetragon t(Math::Rectangle(e.left, e.top, e.right, e.bottom));
    m.Apply(t);
    Add(t.Bound());
  }
};

bool Strokes(int paintMode) {
  return paintMode == PaintMode_Stroke || paintMode == PaintMode_CloseStroke || paintMode >= PaintMode_FillStroke;
}

// How far a stroke's ink reaches past its path, in the path's own space: a
// miter may reach out to the miter limit, a square cap to its corner.
float StrokeReach(const GraphicsParams& p) {
  float k = 1;
  if (p.lineJoin == LineJoin_Miter) k = std::fmax(k, p.miterLimit);
  if (p.lineCap == LineCap_Square) k = std::fmax(k, std::sqrt(2.0f));
  const float reach = std::fabs(p.lineWidth) / 2 * k;
  return std::isfinite(reach) ? reach : 0;
}

// Text a glyph procedure shows may be of another Type 3 font, whose
// procedures show more: past this depth the declared boxes stand.
constexpr int kGlyphInkDepth = 4;
thread_local int tGlyphInkDepth = 0;

void AddElementInk(const PageElement& e, InkExtent& ink) {
  if (IsMarkedContainer(e)) {
    for (const auto& child : static_cast<const PageElementSequence&>(e).m_Elements)
      if (child) AddElementInk(*child, ink);
    return;
  }
  if (e.GetType() != kElementVectorImage) {
    ink.Add(e.Bound());
    return;
  }
  // A path that only clips leaves no ink; a flat one stroked still does.
  const auto& path = static_cast<const VectorImage&>(e);
  if (path.m_PaintMode == PaintMode_None) return;
  Math::Rectangle r = path.GetRect();
  r.Normalize();
  const float reach = Strokes(path.m_PaintMode) ? StrokeReach(path.m_Params) : 0;
  InkExtent local;
  local.Add(r.Left() - reach, r.Bottom() - reach, r.Right() + reach, r.Top() + reach);
  ink.Add(local, path.m_Params.ctm);
}

// Where a Type 3 phrase's procedures put ink, in text space: each glyph
// drawn at its origin through the font matrix, the size, the horizontal
// scaling and the rise. A procedure may paint outside the FontBBox and its
// own d1 box, so the ascent and descent alone miss ink a part of the page
// drawn on its own would then leave out.
InkExtent Type3Ink(const CPhrase& phrase, const Type3FontResource& font) {
  InkExtent ink;
  if (tGlyphInkDepth >= kGlyphInkDepth) return ink;
  ++tGlyphInkDepth;
  struct Leave {
    ~Leave() { --tGlyphInkDepth; }
  } leave;
  const TextParams& t = phrase.m_TextParams;
  const float size = t.font.GetSize();
  const Math::Matrix toText =
      font.GetFontMatrix() * Math::Matrix(size * t.horizScaling / 100, 0, 0, size, 0, t.rise);
  std::vector<std::optional<InkExtent>> glyphs(font.GetGlyphsCount());
  float x = 0;
  for (const CSymbol* s : phrase.m_Symbols) {
    const unsigned index = s->m_GlyphIndex;
    if (index < glyphs.size()) {
      if (!glyphs[index]) {
        InkExtent g;
        if (const std::shared_ptr<CharProc> proc = font.GetCharProc(index))
          for (const auto& e : proc->m_Elements)
            if (e) AddElementInk(*e, g);
        glyphs[index] = g;
      }
      ink.Add(*glyphs[index], toText * Math::Matrix(1, 0, 0, 1, x, 0));
    }
    x += s->m_Size.width;
  }
  return ink;
}

}  // namespace

Math::Rectangle CPhrase::BoundWith(FontHeights& heights) const {
  if (m_Symbols.empty()) return Math::Rectangle();
  Math::Rectangle local = LocalRectWith(heights);
  // The rise moves the glyphs off the baseline the frame is measured on.
  local.OffsetRect(0, m_TextParams.rise);
  if (const FontResource* font = FontOf(m_TextParams); font && font->IsType3Font()) {
    InkExtent ink = Type3Ink(*this, static_cast<const Type3FontResource&>(*font));
    if (!ink.Empty()) {
      ink.Add(local);
      local = Math::Rectangle(ink.left, ink.top, ink.right, ink.bottom);
    }
  }
  Math::Tetragon t(local);
  m_Params.ctm.Apply(t);
  return t.Bound();
}

Math::Rectangle CPhrase::GetSymbolRect(int i) const {
  if (i < 0 || size_t(i) >= m_Symbols.size()) return Math::Rectangle();
  if (!m_PlacedBoxes.empty()) return m_PlacedBoxes[size_t(i)];
  const float x0 = FrameOffset(*this, i);
  Math::Rectangle r(x0, FrameAscent(m_TextParams), x0 + FrameAdvance(m_TextParams, *m_Symbols[size_t(i)]),
                    FrameDescent(m_TextParams));
  GetTextMatrix().Apply(r);
  return r;
}

Math::Tetragon CPhrase::GetSymbolQuad(int i) const {
  if (i < 0 || size_t(i) >= m_Symbols.size()) return Math::Tetragon();
  if (!m_PlacedBoxes.empty()) return Math::Tetragon(m_PlacedBoxes[size_t(i)]);
  const float x0 = FrameOffset(*this, i);
  Math::Tetragon t(Math::Rectangle(x0, FrameAscent(m_TextParams),
                                   x0 + FrameAdvance(m_TextParams, *m_Symbols[size_t(i)]),
                                   FrameDescent(m_TextParams)));
  FrameMatrix().Apply(t);
  return t;
}

Math::Point CPhrase::TextToPage(const Math::Point& p) const {
  const Orientation o = OrientationOf(FrameMatrix());
  Math::Matrix r;
  r.Shear(o.shear, 0, false);
  r.Rotate(o.angle, false);
  if (o.reflected) r.Reflect(false, true, false);
  Math::Point out = p;
  r.Apply(out);
  return out;
}

Math::Tetragon CPhrase::TextToPage(const Math::Rectangle& rect) const {
  Math::Tetragon t(rect);
  for (uint8_t i = 0; i < 4; ++i) t[i] = TextToPage(t[i]);
  return t;
}

void CPhrase::SetPhraseMatrix(const Math::Matrix& m) {
  m_Params.ctm = m;
  if (IsInvertible(m_Ctm)) m_TextParams.textMatrix = m * m_Ctm.GetInverse();
}

void CPhrase::Move(const Math::Point& p) {
  const Math::Matrix frame = FrameMatrix();
  if (!IsFinite(frame) || !std::isfinite(p.x) || !std::isfinite(p.y)) return;
  const Orientation o = OrientationOf(frame);
  Math::Matrix m = frame;
  if (o.reflected) m.Reflect(false, true, false);
  m.Rotate(-o.angle, false);
  m = Math::Matrix(m.A(), m.B(), m.C(), m.D(), p.x, p.y);
  m.Rotate(o.angle, false);
  if (o.reflected) m.Reflect(false, true, false);
  SetFrameMatrix(m);
}

void CPhrase::SetFontKeepingFrame(const CCore_Font& font) {
  const Math::Matrix frame = FrameMatrix();
  const bool wasVertical = IsVerticalFont(m_TextParams);
  m_TextParams.font = font;
  if (IsVerticalFont(m_TextParams) != wasVertical && IsFinite(frame)) SetFrameMatrix(frame);
}

void CPhrase::SetRotateAngle(float angle) {
  if (!std::isfinite(angle) || !IsFinite(m_Params.ctm)) return;
  Math::Matrix m = m_Params.ctm;
  m.Rotate(angle - GetRotateAngle(), true);
  SetPhraseMatrix(m);
}

void CPhrase::SetReflected(bool reflected) {
  if (reflected == IsReflected()) return;
  Math::Matrix m = m_Params.ctm;
  m.Reflect(false, true, false);
  SetPhraseMatrix(m);
}

wchar_t CPhrase::GetSymbolValue(int i) const {
  if (i < 0 || size_t(i) >= m_Symbols.size()) return 0;
  return m_Symbols[size_t(i)]->m_Unicode;
}

float CPhrase::Get_Visible_Font_Size() const {
  const Math::Matrix& m = m_Params.ctm;
  return std::fabs(m_TextParams.font.GetSize()) * std::sqrt(m.C() * m.C() + m.D() * m.D());
}

FontAttributes CPhrase::GetFontAttributes() const {
  FontAttributes attributes;
  if (const auto& font = m_TextParams.font.GetFontResource()) {
    attributes.family = font->GetFamilyHandle();
    attributes.style = font->GetFontStyle();
  }
  attributes.size = Get_Visible_Font_Size();
  if (m_Params.fillColor)
    attributes.SetColorArgb(0xFF000000u | (m_Params.fillColor->ToRgb(m_Params.renderingIntent) & 0xFFFFFFu));
  return attributes;
}

float CPhrase::GetFontSizeByExternal(float size) const {
  const Math::Matrix& m = m_Params.ctm;
  const float k = std::sqrt(m.C() * m.C() + m.D() * m.D());
  return std::fabs(k) <= 1e-5f ? size : size / k;
}

void CPhrase::SetFontSize(float size) {
  const float visible = Get_Visible_Font_Size();
  if (!(visible > 0) || !std::isfinite(size)) return;
  const float factor = size / visible;
  m_Params.ctm.Scale(factor * 100, true);
  m_TextParams.textMatrix.Scale(factor * 100, true);
}

void CPhrase::Insert_Symbol(int index, wchar_t character) {
  const FontResource* font = FontOf(m_TextParams);
  CSymbol* symbol = new CSymbol(m_TextParams, font ? font->ToCharCode(character) : std::string());
  // A character the font has no code for gets code 0, which the font reads as
  // a character of its own (a TeX font's Γ or minus for a space between
  // words): the symbol still stands for the character asked.
  if (font && symbol->m_Unicode != character && !font->IsHaveCharCode(character)) symbol->m_Unicode = character;
  m_Symbols.Insert(size_t(std::clamp(index, 0, GetSymbolsCount())), symbol);
}

void CPhrase::Append_Symbol(wchar_t character) { Insert_Symbol(GetSymbolsCount(), character); }

void CPhrase::Delete_Symbol(int index) { m_Symbols.Delete(size_t(index)); }

void CPhrase::Symbols_Relayout() {
  for (CSymbol* s : m_Symbols) s->Relayout(m_TextParams, FontOf(m_TextParams));
}

std::wstring CPhrase::Get_Text() const {
  std::wstring text;
  for (const CSymbol* s : m_Symbols) AppendCharacter(text, s->m_Unicode ? s->m_Unicode : L' ');
  return text;
}

void CPhrase::ResetClipping() {
  if (m_Parent) m_Parent->ResetClipping();
  else m_Params.clipping.reset();
}

// ------------------------------------------------------------------ text objects

bool IsTextIdentity(const Math::Matrix& m, float scale) {
  if (!IsFiniteMatrix(m)) return false;
  const float t = kTextIdentityTolerance;
  const float tt = t * std::max(1.0f, std::fabs(scale));
  return std::fabs(m.A() - 1) <= t && std::fabs(m.B()) <= t && std::fabs(m.C()) <= t && std::fabs(m.D() - 1) <= t &&
         std::fabs(m.E()) <= tt && std::fabs(m.F()) <= tt;
}

namespace {

float TranslationScale(const CPhrase& p) {
  const Math::Matrix& tm = p.GetTextStateMatrix();
  const Math::Matrix& pm = p.GetPhraseMatrix();
  float s = 1;
  for (float v : {tm.E(), tm.F(), pm.E(), pm.F()})
    if (std::isfinite(v)) s = std::max(s, std::fabs(v));
  return s;
}

// Equal up to float noise of the same matrix written and read back.
bool SameTextMatrix(const Math::Matrix& a, const Math::Matrix& b) {
  float x[6], y[6];
  a.GetElements(x);
  b.GetElements(y);
  for (int i = 0; i < 6; ++i)
    if (!(std::fabs(x[i] - y[i]) <= 1e-6f * std::max(1.0f, std::fabs(x[i])))) return false;
  return true;
}

}  // namespace

void TextObject::Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack, PDFFile& file) {
  if (m_Phrases.empty()) return;
  std::vector<std::shared_ptr<CClipping>> kept;
  if (m_Clipping)
    for (auto& p : m_Phrases) {
      kept.push_back(p->m_Params.clipping);
      p->m_Params.clipping = m_Clipping;
    }

  const CPhrase& first = *m_Phrases.front();
  first.m_Params.Save_Differences(out, resources, stack, file);

  const Math::Matrix ctm = first.GetCtm();
  const bool identity = IsTextIdentity(ctm, TranslationScale(first));
  const bool invertible = IsInvertible(ctm);
  const bool clipLevel = m_TextClip;
  ParamsStack local;
  ParamsStack* active = &stack;
  if (clipLevel || !identity) {
    out.Save("q\n");
    if (!identity) {
      SaveMatrixSafe(out, ctm);
      out.Save(" cm\n");
    }
    ParamsStack::Item top = stack.Empty() ? ParamsStack::Item() : stack.Pop();
    if (clipLevel) {
      // The level this "q" opens: the state outside stays below it.
      stack.Push(top);
    } else {
      local.Push(top);
      active = &local;
    }
    stack.Push(top);
  }

  out.Save("BT\n");
  Math::Matrix current;
  CCore_Font font = first.m_TextParams.font;
  if (font.GetFontResource()) font.Save(out, resources);
  const Math::Matrix ctmInverse = invertible ? ctm.GetInverse() : Math::Matrix();
  for (const auto& p : m_Phrases) {
    if (p->m_Symbols.empty()) continue;
    if (p->m_TextParams.font != font) {
      font = p->m_TextParams.font;
      if (font.GetFontResource()) font.Save(out, resources);
    }
    p->m_Params.Save_Differences(out, resources, *active, file);
    p->m_TextParams.Save_Differences(out, resources, *active, file);
    Math::Matrix tm = p->GetTextStateMatrix();
    if (invertible && !IsTextIdentity(p->GetCtm() * ctmInverse, TranslationScale(*p)))
      tm = p->GetPhraseMatrix() * ctmInverse;
    if (!SameTextMatrix(tm, current)) {
      SaveSnappedMatrix(out, tm);
      out.Save(" Tm\n");
      current = tm;
    }
    p->SaveString(out);
    out.Save(" Tj\n");
    const bool vertical = p->IsVertical();
    for (const CSymbol* s : p->m_Symbols)
      current = (vertical ? Math::Matrix(1, 0, 0, 1, 0, s->m_Size.height) : Math::Matrix(1, 0, 0, 1, s->m_Size.width, 0)) *
                current;
  }
  out.Save("ET\n");

  if (clipLevel) {
    if (!identity && invertible) {
      SaveMatrixSafe(out, ctmInverse);
      out.Save(" cm\n");
    }
    // Elements drawn under the clip this object made find it in force.
    ParamsStack::Item top = stack.Empty() ? ParamsStack::Item() : stack.Pop();
    if (!top.graphics) top.graphics = std::make_unique<GraphicsParams>(first.m_Params);
    std::shared_ptr<CClipping> end = m_EndClipping.lock();
    if (!end) {
      // The clipping the ET made is gone: a path clip added under this one
      // replaced it, or nothing is drawn under it any more. Made again from
      // the text's own clip object where that lives on, the elements under
      // the path clip find their clipping begins with it; otherwise a clip
      // object of its own still tells the elements after it that a level
      // is open.
      end.reset(m_Clipping ? m_Clipping->Clone() : new CClipping());
      std::shared_ptr<CClip_Object> own = m_ClipObject.lock();
      end->Add_Clip(own ? std::move(own) : MakePooled<CPhrase_Clip_Object>(nullptr));
    }
    top.graphics->clipping = std::move(end);
    stack.Push(top);
  } else if (!identity) {
    out.Save("Q\n");
  }

  if (m_Clipping)
    for (size_t i = 0; i < m_Phrases.size() && i < kept.size(); ++i) m_Phrases[i]->m_Params.clipping = kept[i];
}

Math::Rectangle TextObject::Bound() const {
  Math::Rectangle r;
  CPhrase::FontHeights heights;
  for (const auto& p : m_Phrases) r.Union(p->BoundWith(heights));
  return r;
}

void TextObject::AppendPhrase(std::shared_ptr<CPhrase> phrase) {
  if (phrase) m_Phrases.push_back(std::move(phrase));
}

void TextObject::InsertPhrase(int index, std::shared_ptr<CPhrase> phrase) {
  if (!phrase) return;
  if (index < 0 || size_t(index) >= m_Phrases.size()) index = int(m_Phrases.size());
  phrase->m_IndexHint = index;
  m_Phrases.insert(m_Phrases.begin() + index, std::move(phrase));
}

void TextObject::DeletePhrase(int index) {
  if (index >= 0 && size_t(index) < m_Phrases.size()) m_Phrases.erase(m_Phrases.begin() + index);
}

// Outwards from where the phrase was last found: an edit looks up the
// phrases around the place it works at, which an insertion or removal moves
// by a step or two, so typing and pasting into a long text find each one at
// once instead of searching the list from its start for every character.
int TextObject::Find(const CPhrase* phrase) const {
  const int count = int(m_Phrases.size());
  if (!phrase || count == 0) {
    for (int i = 0; i < count; ++i)
      if (!m_Phrases[size_t(i)]) return i;
    return -1;
  }
  const int hint = std::clamp(phrase->m_IndexHint, 0, count - 1);
  for (int d = 0; hint - d >= 0 || hint + d < count; ++d) {
    for (const int i : {hint + d, hint - d}) {
      if (i < 0 || i >= count || m_Phrases[size_t(i)].get() != phrase) continue;
      phrase->m_IndexHint = i;
      return i;
    }
  }
  return -1;
}

void TextObject::InsertAfter(const CPhrase* reference, std::shared_ptr<CPhrase> phrase) {
  const int i = Find(reference);
  if (i < 0) m_Phrases.insert(m_Phrases.begin(), std::move(phrase));
  else m_Phrases.insert(m_Phrases.begin() + i + 1, std::move(phrase));
}

void TextObject::InsertBefore(const CPhrase* reference, std::shared_ptr<CPhrase> phrase) {
  const int i = Find(reference);
  if (i < 0) m_Phrases.push_back(std::move(phrase));
  else m_Phrases.insert(m_Phrases.begin() + i, std::move(phrase));
}

int TextObject::Remove(const CPhrase* phrase) {
  const int i = Find(phrase);
  if (i >= 0) m_Phrases.erase(m_Phrases.begin() + i);
  return i;
}

std::shared_ptr<CPhrase> TextObject::SplitPhrase(const std::shared_ptr<CPhrase>& phrase, int i) {
  std::shared_ptr<CPhrase> second = phrase->MakeEmptyCopy();
  InsertAfter(phrase.get(), second);
  const size_t from = size_t(std::clamp(i, 0, phrase->GetSymbolsCount()));
  while (phrase->m_Symbols.size() > from) second->m_Symbols.Add(phrase->m_Symbols.Remove(from));
  phrase->Symbols_Relayout();
  second->Symbols_Relayout();
  // Along the writing direction: vertical text advances down its y axis.
  Math::Size shift(0, 0);
  for (const CSymbol* s : phrase->m_Symbols) {
    if (phrase->IsVertical()) shift.height += s->m_Size.height;
    else shift.width += s->m_Size.width;
  }
  second->m_TextParams.textMatrix = Translation(shift) * phrase->m_TextParams.textMatrix;
  second->m_Params.ctm = Translation(shift) * phrase->m_Params.ctm;
  return second;
}

void TextObject::ResetClipping() {
  m_Clipping.reset();
  for (auto& p : m_Phrases) p->m_Params.clipping.reset();
}

// With the phrase, above the font library.
Math::Rectangle Type3FontResource::GetPhraseBound(const CPhrase& phrase) const { return phrase.Bound(); }

}  // namespace Core
