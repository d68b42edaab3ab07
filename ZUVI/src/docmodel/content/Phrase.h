// Text of the page content: glyphs (one character code each, with its advance
// in text space) and phrases, the runs of glyphs shown with one text state,
// one graphics state and one starting text matrix. Glyphs keep no position:
// a glyph lies where the advances before it end.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/VectorImage.h"
#include "fonts/cmaps/FontCMap.h"
#include "fonts/resources/TextFont.h"
#include "objects/ObjectPool.h"
#include "util/Geometry.h"

namespace Core {

class Color;
class FontResource;
class PDFObject;
class PDFObjectArray;
class TextObject;

// What a font says of one character code: its glyph, its character (as
// FontResource::UnicodeForGlyph gives it) and its width in glyph space.
struct GlyphFacts {
  unsigned glyphIndex = 0;
  wchar_t unicode = 0;
  float width = 0;
};

// A glyph's character. It may be kept as a stand-in for a text that a
// collection's map not read yet gives (FontCMap::LaterText): drawing never
// asks for it, and the map is read when it is first asked for. Read as a
// wchar_t, it is the character; the glyph itself is never changed.
class GlyphUnicode {
 public:
  GlyphUnicode() = default;
  explicit GlyphUnicode(wchar_t kept) : kept_(kept) {}
  GlyphUnicode& operator=(wchar_t character) {
    kept_ = character;
    return *this;
  }
  operator wchar_t() const { return FontCMap::IsLaterText(kept_) ? FontCMap::ReadLaterText(kept_) : kept_; }

 private:
  wchar_t kept_ = 0;
};

// The facts of the codes of fonts that write horizontally, asked of each font
// once a code for the content being read: fonts do not change while content
// is read, and text shows the same few codes over and over. Simple fonts'
// one-byte codes sit in a table; composite fonts' codes (one to four bytes,
// thousands of them in a book set in Hangul or Kanji) in slots by their hash.
// Serves one reader.
class GlyphMemo {
 public:
  static constexpr size_t kCodes = 256;
  // Longer codes of composite fonts are asked of the font each time.
  static constexpr size_t kLongestKeptCode = 4;

  class FontFacts {
   public:
    explicit FontFacts(std::shared_ptr<FontResource> font) : font_(std::move(font)) {}
    const FontResource* Font() const { return font_.get(); }
    const GlyphFacts& Get(uint8_t code) {
      if (!known_[code]) {
        facts_[code] = Ask(CSymbolCodes(1, char(code)));
        known_[code] = true;
      }
      return facts_[code];
    }
    // A code of 1 to kLongestKeptCode bytes.
    const GlyphFacts& Get(const char* code, size_t length) {
      uint64_t key = uint64_t(length) << 32;
      for (size_t i = 0; i < length; ++i) key |= uint64_t(uint8_t(code[i])) << (8 * i);
      if (wide_.empty()) wide_.resize(kWideSlots);
      WideSlot& slot = wide_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kWideSlotBits)];
      if (slot.key != key) {
        slot.facts = Ask(CSymbolCodes(code, length));
        slot.key = key;
      }
      return slot.facts;
    }

   private:
    using CSymbolCodes = std::string;
    GlyphFacts Ask(const CSymbolCodes& code) const;
    // Held, so that no other font takes its place at the same address.
    std::shared_ptr<FontResource> font_;
    std::bitset<kCodes> known_;
    std::array<GlyphFacts, kCodes> facts_{};
    // Codes of composite fonts, each in the slot its hash names, a code
    // coming later taking the slot over: a page shows some hundreds of
    // them, and a code asked again costs what it cost before the memo.
    // The key is the code's bytes, first byte lowest, and its length above
    // them, so that no code's key is 0, the key of an empty slot.
    struct WideSlot {
      uint64_t key = 0;
      GlyphFacts facts;
    };
    static constexpr unsigned kWideSlotBits = 10;
    static constexpr size_t kWideSlots = size_t(1) << kWideSlotBits;
    std::vector<WideSlot> wide_;
  };

  // The facts of that font; null for one they are not kept for (vertical or
  // Type 3 fonts).
  FontFacts* For(const std::shared_ptr<FontResource>& font);

 private:
  std::vector<std::unique_ptr<FontFacts>> fonts_;
  FontFacts* last_ = nullptr;
};

class CSymbol {
 public:
  using Codes = std::string;

  CSymbol() = default;
  // Glyphs live in the object pool (see ObjectPool.h): a page holds one per
  // character shown, made and freed by the thousand. Out of line for the
  // reason PDFObject gives.
  [[gnu::noinline]] static void* operator new(size_t size);
  [[gnu::noinline]] static void operator delete(void* block, size_t size) noexcept;

  // A glyph for a code of the text state's font.
  CSymbol(const TextParams& text, Codes code);
  // A glyph for a character, encoded by the given font.
  CSymbol(const TextParams& text, const std::shared_ptr<FontResource>& font, wchar_t character);
  // A glyph for a code of the text state's font, whose facts are known.
  // Inline: it makes every glyph of the text a memo serves.
  CSymbol(const TextParams& text, const FontResource& font, Codes code, const GlyphFacts& facts)
      : m_Width(facts.width), m_Code(std::move(code)), m_GlyphIndex(facts.glyphIndex), m_Unicode(facts.unicode) {
    Place(text, font);
  }

  // Recomputes the width from the font and the advance from the text state;
  // without a font both are 0.
  void Relayout(const TextParams& text, const FontResource* font);
  // The displacement showing the glyph applies to the text matrix.
  static Math::Size FullOffset(const TextParams& text, const CSymbol& symbol);
  Math::Size OffsetWithoutSpace(const TextParams& text) const;
  // The single byte 0x20, or 0x20 followed by zero bytes only.
  bool IsWordSpace() const;
  bool IsUnicodeSpace() const { return m_Unicode == 9 || m_Unicode == 32; }

  Math::Size m_Size;
  float m_Width = 0;
  Codes m_Code;
  unsigned m_GlyphIndex = 0;
  // The whole character, also outside the Basic Multilingual Plane; wide
  // strings made from glyphs hold such a character as a surrogate pair.
  GlyphUnicode m_Unicode;

 private:
  // The advance from the width, in the text state.
  void Place(const TextParams& text, const FontResource& font);
};

// A phrase's glyph pointers are one block per phrase, most of them small
// enough for the pool.
using SymbolList = CoreList<CSymbol*, PoolAllocator<CSymbol*>>;

// The glyphs of a shown string: one per character code as the font splits the
// bytes (one byte for simple fonts, the Encoding CMap for composite ones),
// advancing tm by each glyph's FullOffset. No font: no glyphs.
void CreateSymbols(const std::string& bytes, const TextParams& text, Math::Matrix& tm, SymbolList& out);
// The codes of the glyphs, concatenated.
std::string CreateByteString(const SymbolList& symbols);

class CPhrase : public GraphicsObject {
 public:
  // A glyph placed by its maker rather than by a font: its character and its
  // box in the text space of the phrase's block.
  struct Symbol {
    wchar_t value = 0;
    Math::Rectangle rect;
  };

  CPhrase() : CPhrase(nullptr, GraphicsParams()) {}
  // Glyphs laid out by their maker (text not read from content).
  explicit CPhrase(std::vector<Symbol> symbols);
  CPhrase(TextObject* parent, const GraphicsParams& graphics);
  // The phrase matrix is the given graphics state's ctm, unchanged.
  CPhrase(TextObject* parent, const TextParams& text, const GraphicsParams& graphics);
  // Text-state matrix tm; phrase matrix tm x ctm.
  CPhrase(TextObject* parent, const Math::Matrix& tm, const TextParams& text, const GraphicsParams& graphics);
  // One shown string, starting at tm (the text state carries tm too); tm is
  // advanced past the glyphs. A string object of the wrong kind gives no glyphs.
  // memo: the glyph facts of the content being read, if any.
  CPhrase(TextObject* parent, const PDFObject* string, Math::Matrix& tm, const TextParams& text,
          const GraphicsParams& graphics, GlyphMemo* memo = nullptr);
  CPhrase(const CPhrase& other);
  CPhrase& operator=(const CPhrase&) = delete;
  ~CPhrase() override;

  // Core::Exception 17 "Text string" for an object that is no string.
  void Load_String(const PDFObject* string, const TextParams& text, Math::Matrix& tm, GlyphMemo* memo = nullptr);
  // The phrases of a TJ array appended to out, tm advanced through it.
  // Core::Exception 55 "Load_TJ" for an element that is neither a number nor
  // a string; out then holds the phrases before it as well.
  static void GetPhrases(TextObject* parent, const PDFObjectArray& array, Math::Matrix& tm, const TextParams& text,
                         const GraphicsParams& graphics, std::vector<std::shared_ptr<CPhrase>>& out,
                         GlyphMemo* memo = nullptr);
  static std::shared_ptr<CPhrase> Create(TextObject* parent, const TextParams& text, std::shared_ptr<Color> color,
                                         const std::wstring& value);
  std::shared_ptr<CPhrase> MakeEmptyCopy() const;

  TextObject* GetParent() { return m_Parent; }
  const TextObject* GetParent() const { return m_Parent; }
  int GetType() const override { return kElementPhrase; }
  // A phrase is written by its text object.
  void Save(OutputBuffer&, std::shared_ptr<PageRepository>, ParamsStack&, PDFFile&) override {}
  void SaveString(OutputBuffer& out) const;
  Math::Rectangle Bound() const override;
  // In the phrase's text space (see GetTextMatrix): from the baseline point,
  // the advances wide, from the descent to the ascent. Glyphs placed by their
  // maker give the union of their boxes.
  Math::Rectangle GetRect() const override;

  // Text space is page space turned back by the phrase's rotation and
  // mirroring, with its shear taken out, so that baselines run along x.
  // Every phrase of a text block shares the block's angle and mirroring, so
  // their positions and sizes compare in one space.
  Math::Matrix GetTextMatrix() const;
  Math::Point GetBaselinePos() const;
  Math::Point GetTopLeft() const;
  // Width: the glyphs' advances; height: ascent minus descent.
  Math::Size GetSize() const;
  Math::Size GetSpaceSize() const;
  float GetAscent() const;
  float GetDescent() const;
  float GetHeight() const { return GetAscent() - GetDescent(); }
  // Glyph i's box in page space, following rotation and shear.
  Math::Tetragon GetSymbolQuad(int i) const;
  // The linear turn from text space into page space: shear, rotation, then
  // the mirror, as a text block maps its points.
  Math::Point TextToPage(const Math::Point& p) const;
  Math::Tetragon TextToPage(const Math::Rectangle& r) const;

  // Of the phrase matrix; a singular or non-finite matrix reads as upright.
  bool IsReflected() const;
  float GetShear() const;
  float GetRotateAngle() const;
  // These change the phrase matrix and keep the ctm the phrase was shown
  // under, so the text-state matrix follows them.
  void SetReflected(bool reflected);
  void SetRotateAngle(float angle);
  // Afterwards GetBaselinePos is p.
  void Move(const Math::Point& p);

  // The phrase matrix (text-state matrix x ctm) and the ctm it was shown under.
  const Math::Matrix& GetPhraseMatrix() const { return m_Params.ctm; }
  const Math::Matrix& GetCtm() const { return m_Ctm; }
  const Math::Matrix& GetTextStateMatrix() const { return m_TextParams.textMatrix; }
  // Shows the phrase under another ctm, its text-state matrix unchanged.
  void SetCtm(const Math::Matrix& ctm) {
    m_Params.ctm = m_TextParams.textMatrix * ctm;
    m_Ctm = ctm;
  }

  float GetUnscaledWidth() const;
  float GetMaxSymbolWidth() const;
  float Get_Visible_Font_Size() const;
  // What the phrase shows with: its font's family and style, its visible
  // size and its fill colour (opaque; unset without a fill colour).
  FontAttributes GetFontAttributes() const;
  float GetFontSizeByExternal(float size) const;
  // Scales the text about its origin so that it shows at the size; a phrase
  // that shows at size 0 has no scale to change.
  void SetFontSize(float size);
  void SetColor(std::shared_ptr<Color> color) { m_Params.fillColor = std::move(color); }
  // Puts the font in and keeps the phrase on its line: a font that writes in
  // the other direction (vertical for horizontal) turns the phrase matrix by
  // the quarter turn between their frames, so that the glyphs run along the
  // same line as before and the phrase's box stays in its block's space.
  void SetFontKeepingFrame(const CCore_Font& font);
  // Whether its font writes vertically.
  bool IsVertical() const;

  void Append_Symbol(wchar_t character);
  void Insert_Symbol(int index, wchar_t character);
  void Delete_Symbol(int index);
  void Symbols_Relayout();
  std::wstring Get_Text() const;
  void ResetClipping();

  int GetSymbolsCount() const { return int(m_Symbols.size()); }
  // Outside 0 ... count - 1: the empty rectangle and value 0. The box lies in
  // the phrase's text-matrix space unless its maker placed it.
  Math::Rectangle GetSymbolRect(int i) const;
  wchar_t GetSymbolValue(int i) const;
  // In the phrase's own text-state space, from the origin, descent to ascent.
  Math::Rectangle LocalRect() const;

  SymbolList m_Symbols;
  TextParams m_TextParams;
  TextObject* m_Parent = nullptr;

 private:
  friend class TextObject;
  // A font's ascent and descent at one size (CCore_Font's), asked of the
  // font once for the phrases in a row that share it: a text object's bound
  // takes every phrase's, and the font answers through its face each time.
  struct FontHeights {
    const FontResource* font = nullptr;
    float size = 0;
    float ascent = 0, descent = 0;
  };
  Math::Rectangle BoundWith(FontHeights& heights) const;
  Math::Rectangle LocalRectWith(FontHeights& heights) const;
  void SetPhraseMatrix(const Math::Matrix& m);
  // The phrase matrix with the text space turned into the frame where the
  // glyphs run along +x, ascent up (vertical writing, negative sizes).
  Math::Matrix FrameMatrix() const;
  void SetFrameMatrix(const Math::Matrix& frame);
  // Glyph boxes given by the maker, one per glyph; empty for text read from content.
  std::vector<Math::Rectangle> m_PlacedBoxes;
  Math::Matrix m_Ctm;
  // Where the phrase was last seen in its text object's list; only a hint,
  // since the list is open to every editor of the content.
  mutable int m_IndexHint = -1;
};

}  // namespace Core
