// Text elements, text items and text states: an element's phrases as items,
// the characters, glyph geometry and Unicode text of an item, and the text
// parameters, graphics state and text matrix it is shown with. Items share
// their phrase with the text object and the page.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "content/Clipping.h"
#include "content/GraphicsParams.h"
#include "content/Phrase.h"
#include "content/TextObject.h"
#include "fonts/faces/FreeTypeFace.h"
#include "hft/ContentRecords.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "hft/TextSupport.h"
#include "util/Geometry.h"

using DazedIver::TextGuarded;
using DazedIver::TextOf;

namespace {

// A borrowed pointer, good only while the phrase's text parameters hold the font. Null means the
// phrase has no font, which callers must test before use.
Core::FontResource* FontOf(const Core::CPhrase& phrase) { return phrase.m_TextParams.font.GetFontResource().get(); }

// With three symbols the good indexes are 0 to 2; an item without symbols has none.
bool BadIndex(const Core::CPhrase& phrase, int32_t index) { return index < 0 || index >= phrase.GetSymbolsCount(); }

// The bytes as the item's font splits them into codes, laid out with the
// item's text parameters.
void MakeSymbols(const Core::CPhrase& phrase, const uint8_t* bytes, uint32_t count, Core::SymbolList& out) {
  // A scratch matrix for the layout: whatever CreateSymbols leaves in it is dropped, and the
  // phrase, being const, is not changed.
  Math::Matrix tm;
  // The string is built with its length, so zero bytes are kept. Codes of two bytes, such as 00
  // 41, would otherwise end the text at once.
  Core::CreateSymbols(std::string(reinterpret_cast<const char*>(bytes), count), phrase.m_TextParams, tm, out);
}

// Turns a glyph outline into calls on the caller's procs, each with the caller's data pointer.
// Segments can arrive one by one or as a whole list, and both ways must make the same calls. A
// proc left null means that kind of segment is skipped.
class OutlineToCallbacks : public Core::IOutlineConverter {
 public:
  // The table of procs is copied, the data is only pointed to.
  OutlineToCallbacks(const PDETextItemOutlineProcs& procs, void* data) : procs_(procs), data_(data) {}
  void MoveTo(const Math::Point& p) override {
    // The converted point lives on the stack, so a proc must copy what it wants to keep; the
    // pointer is good only during the call.
    const SLPointF a = Math::ToSL(p);
    if (procs_.moveTo) procs_.moveTo(data_, &a);
  }
  void LineTo(const Math::Point& p) override {
    const SLPointF a = Math::ToSL(p);
    if (procs_.lineTo) procs_.lineTo(data_, &a);
  }
  void ConicTo(const Math::Point& control, const Math::Point& end) override {
    const SLPointF a = Math::ToSL(control), b = Math::ToSL(end);
    if (procs_.conicTo) procs_.conicTo(data_, &a, &b);
  }
  void CubicTo(const Math::Point& c1, const Math::Point& c2, const Math::Point& end) override {
    const SLPointF a = Math::ToSL(c1), b = Math::ToSL(c2), c = Math::ToSL(end);
    if (procs_.cubicTo) procs_.cubicTo(data_, &a, &b, &c);
  }
  // A kept outline: straight to the procs, one loop.
  void Segments(const SegmentKind* kinds, std::size_t count, const Math::Point* p) override {
    // The points have no index of their own: p walks along as each kind takes its share. A move, a
    // line and a cubic use 1 + 1 + 3 = 5 points.
    for (std::size_t i = 0; i < count; ++i) {
      switch (kinds[i]) {
        case kMove: {
          const SLPointF a = Math::ToSL(p[0]);
          if (procs_.moveTo) procs_.moveTo(data_, &a);
          // Outside the test for the proc on purpose: a segment whose proc is null still uses up
          // its points, or every later segment would read the wrong ones.
          p += 1;
          break;
        }
        case kLine: {
          const SLPointF a = Math::ToSL(p[0]);
          if (procs_.lineTo) procs_.lineTo(data_, &a);
          p += 1;
          break;
        }
        case kConic: {
          const SLPointF a = Math::ToSL(p[0]), b = Math::ToSL(p[1]);
          if (procs_.conicTo) procs_.conicTo(data_, &a, &b);
          // One control point and the end point.
          p += 2;
          break;
        }
        case kCubic: {
          const SLPointF a = Math::ToSL(p[0]), b = Math::ToSL(p[1]), c = Math::ToSL(p[2]);
          if (procs_.cubicTo) procs_.cubicTo(data_, &a, &b, &c);
          p += 3;
          break;
        }
      }
    }
  }

 private:
  PDETextItemOutlineProcs procs_;
  void* data_;
};

}  // namespace

// ------------------------------------------------------------ text elements

extern "C" _PDEElementRec* PDECreateText(void) {
  // The caller is C code, which no exception may reach, so a failure to allocate comes back as
  // null.
  try {
    return new _PDEElementRec(std::make_shared<Core::TextObject>());
  } catch (const std::exception&) {
    return nullptr;
  }
}

extern "C" int32_t PDETextGetNumItems(_PDEElementRec* text, int32_t* count) {
  if (!text || !count) return PDResultInvalidArgument;
  const Core::TextObject* t = TextOf(text);
  if (!t) return PDResultWrongKind;
  *count = int32_t(t->m_Phrases.size());
  return PDResultOK;
}

extern "C" int32_t PDETextGetItem(_PDEElementRec* text, int32_t index, _PDETextItemRec** item) {
  if (!text || !item) return PDResultInvalidArgument;
  const Core::TextObject* t = TextOf(text);
  if (!t) return PDResultWrongKind;
  if (index < 0 || size_t(index) >= t->m_Phrases.size()) return PDResultIndexOutOfRange;
  // Each call makes a new handle on the same phrase, so two handles for one index show each
  // other's changes. An empty slot in the list gives a handle without a phrase, which the item
  // calls below refuse as an invalid argument.
  return TextGuarded("PDETextGetItem", [&] {
    *item = new _PDETextItemRec(t->m_Phrases[size_t(index)]);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDETextInsertItem(_PDEElementRec* text, int32_t index, _PDETextItemRec* item) {
  if (!text || !item || !item->phrase) return PDResultInvalidArgument;
  Core::TextObject* t = TextOf(text);
  if (!t) return PDResultWrongKind;
  return TextGuarded("PDETextInsertItem", [&] {
    // The index goes to InsertPhrase as it stands, without the range check made for removal. The
    // handle keeps its share of the phrase, so later changes made through it also show in this
    // text element.
    t->InsertPhrase(index, item->phrase);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDETextRemoveItem(_PDEElementRec* text, int32_t index) {
  if (!text) return PDResultInvalidArgument;
  Core::TextObject* t = TextOf(text);
  if (!t) return PDResultWrongKind;
  if (index < 0 || size_t(index) >= t->m_Phrases.size()) return PDResultIndexOutOfRange;
  // Only the element's share of the phrase goes; item handles already given out for it keep it
  // alive and usable.
  t->DeletePhrase(index);
  return PDResultOK;
}

extern "C" int32_t PDETextSetKnockout(_PDEElementRec* text, int32_t knockout) {
  if (!text) return PDResultInvalidArgument;
  Core::TextObject* t = TextOf(text);
  if (!t) return PDResultWrongKind;
  // Knockout is stored per phrase, not on the element. Setting it on an element without phrases
  // therefore leaves no trace, and phrases inserted later bring their own value.
  for (const auto& phrase : t->m_Phrases)
    if (phrase) phrase->m_TextParams.knockout = knockout != 0;
  return PDResultOK;
}

extern "C" int32_t PDETextGetKnockout(_PDEElementRec* text, uint8_t* knockout) {
  if (!text || !knockout) return PDResultInvalidArgument;
  // The first phrase answers for the whole element; when phrases differ, the others are not looked
  // at. An element with no phrases, or with an empty first slot, reads as 0.
  const Core::TextObject* t = TextOf(text);
  if (!t) return PDResultWrongKind;
  *knockout = !t->m_Phrases.empty() && t->m_Phrases.front() && t->m_Phrases.front()->m_TextParams.knockout ? 1 : 0;
  return PDResultOK;
}

extern "C" int32_t PDETextGetItemAtPoint(_PDEElementRec* text, const SLPointF* point, _PDETextItemRec** item) {
  if (!text || !point || !item) return PDResultInvalidArgument;
  const Core::TextObject* t = TextOf(text);
  if (!t) return PDResultWrongKind;
  return TextGuarded("PDETextGetItemAtPoint", [&] {
    *item = nullptr;
    // The search goes in list order and ends at the first hit, so where items overlap the earlier
    // one is returned.
    for (const auto& phrase : t->m_Phrases) {
      // An empty slot ends the search with an error, but only if no earlier phrase was hit; item
      // is null by then.
      if (!phrase) return int32_t(PDResultMissingObject);
      // Into the item's own text space, where its box runs from the origin
      // along its advances, from the descent to the ascent.
      Math::Point q = Math::FromSL(*point);
      // Apply changes the point in place, which is why q is made afresh for each phrase. With a
      // matrix that only moves by (100, 700), the point (112, 703) becomes (12, 3), and is then
      // tested against the local box.
      phrase->GetPhraseMatrix().GetInverse().Apply(q);
      if (phrase->LocalRect().Inside(q)) {
        *item = new _PDETextItemRec(phrase);
        break;
      }
    }
    // No hit is not an error: the result is PDResultOK with a null item.
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDETextSplitItem(_PDEElementRec* text, int32_t itemIndex, int32_t charIndex) {
  if (!text) return PDResultInvalidArgument;
  Core::TextObject* t = TextOf(text);
  if (!t) return PDResultWrongKind;
  // An empty slot is answered like an index outside the list.
  if (itemIndex < 0 || size_t(itemIndex) >= t->m_Phrases.size() || !t->m_Phrases[size_t(itemIndex)])
    return PDResultIndexOutOfRange;
  // A copy of the shared pointer, not a reference into the list: SplitPhrase changes that list
  // while it works with the phrase.
  const std::shared_ptr<Core::CPhrase> phrase = t->m_Phrases[size_t(itemIndex)];
  // The split must leave at least one character on either side: five characters can be split at 1
  // to 4.
  if (charIndex <= 0 || charIndex >= phrase->GetSymbolsCount()) return PDResultInvalidArgument;
  return TextGuarded("PDETextSplitItem", [&] {
    t->SplitPhrase(phrase, charIndex);
    return int32_t(PDResultOK);
  });
}

// --------------------------------------------------------------- text items

extern "C" _PDETextItemRec* PDECreateTextItem(void) {
  try {
    // The new item has default parameters and belongs to no text element. Characters can be set
    // only once it has a font, so PDETextItemSetTextState comes first, then the characters, and
    // PDETextInsertItem puts it into an element.
    return new _PDETextItemRec(std::make_shared<Core::CPhrase>(nullptr, Core::TextParams(), Core::GraphicsParams()));
  } catch (const std::exception&) {
    return nullptr;
  }
}

extern "C" int32_t PDETextItemCopy(_PDETextItemRec* item, _PDETextItemRec** copy) {
  if (!item || !copy || !item->phrase) return PDResultInvalidArgument;
  return TextGuarded("PDETextItemCopy", [&] {
    *copy = new _PDETextItemRec(std::make_shared<Core::CPhrase>(*item->phrase));
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDETextItemSetChars(_PDETextItemRec* item, const uint8_t* bytes, uint32_t count) {
  if (!item || !item->phrase || (!bytes && count)) return PDResultInvalidArgument;
  // A count of 0 changes nothing. It does not empty the item; PDETextItemRemoveChars does that.
  if (count == 0) return PDResultOK;
  Core::CPhrase& phrase = *item->phrase;
  if (!FontOf(phrase)) return PDResultNoUsableFont;
  return TextGuarded("PDETextItemSetChars", [&] {
    // The new symbols are made in a list of their own, so if that fails by an exception the item
    // still has its old characters.
    Core::SymbolList made;
    MakeSymbols(phrase, bytes, count, made);
    // The old symbols go only now that the new ones exist. The new ones are then taken from the
    // front, which keeps their order.
    phrase.m_Symbols.Delete_All();
    while (!made.empty()) phrase.m_Symbols.Add(made.Remove(0));
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDETextItemInsertChars(_PDETextItemRec* item, int32_t index, const uint8_t* bytes, uint32_t count) {
  if (!item || !item->phrase || (!bytes && count)) return PDResultInvalidArgument;
  if (count == 0) return PDResultOK;
  Core::CPhrase& phrase = *item->phrase;
  if (!FontOf(phrase)) return PDResultNoUsableFont;
  return TextGuarded("PDETextItemInsertChars", [&] {
    Core::SymbolList made;
    MakeSymbols(phrase, bytes, count, made);
    // An index outside the text means the end. With four characters, 2 inserts before the third,
    // while -1 and 9 both append at 4. The position then moves on with each symbol, so the new
    // ones stay in order.
    size_t at = index < 0 || index >= phrase.GetSymbolsCount() ? phrase.m_Symbols.size() : size_t(index);
    while (!made.empty()) phrase.m_Symbols.Insert(at++, made.Remove(0));
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDETextItemInsertUnicodeChar(_PDETextItemRec* item, int32_t index, const uint32_t* values,
                                                uint32_t count) {
  if (!item || !item->phrase || !values) return PDResultInvalidArgument;
  if (count == 0) return PDResultOK;
  Core::CPhrase& phrase = *item->phrase;
  if (!FontOf(phrase)) return PDResultNoUsableFont;
  return TextGuarded("PDETextItemInsertUnicodeChar", [&] {
    // Unlike PDETextItemInsertChars, a negative index here means the front: with four characters,
    // -1 becomes 0 and 9 becomes 4.
    int32_t at = std::clamp(index, 0, phrase.GetSymbolsCount());
    // The phrase makes each symbol from its Unicode value; stepping the position keeps the values
    // in the order given.
    for (uint32_t i = 0; i < count; ++i) phrase.Insert_Symbol(at++, wchar_t(values[i]));
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDETextItemRemoveChars(_PDETextItemRec* item, int32_t index, int32_t count) {
  if (!item || !item->phrase) return PDResultInvalidArgument;
  // Tested before the index, so removing nothing succeeds even with an index outside the text.
  if (count <= 0) return PDResultOK;
  Core::CPhrase& phrase = *item->phrase;
  // In 64 bits, so that index + count cannot wrap round into the range.
  if (BadIndex(phrase, index) || int64_t(index) + int64_t(count) > int64_t(phrase.GetSymbolsCount()))
    return PDResultIndexOutOfRange;
  // The index stays the same because the rest moves down after each removal. Taking two at 1 from
  // "abcd" removes b, then c, and leaves "ad".
  for (int32_t i = 0; i < count; ++i) phrase.Delete_Symbol(index);
  return PDResultOK;
}

extern "C" int32_t PDETextItemCopyChars(_PDETextItemRec* item, uint8_t* buffer, uint32_t size, uint32_t* needed) {
  if (!item || !item->phrase || !needed) return PDResultInvalidArgument;
  // These are the character codes in the font's encoding, not Unicode. A code can take more than
  // one byte, so the size can exceed the number of characters.
  const std::string bytes = Core::CreateByteString(item->phrase->m_Symbols);
  *needed = uint32_t(bytes.size());
  // A null buffer asks for the size only and is answered with PDResultOK, not with "buffer too
  // small"; needed is already set.
  if (!buffer || bytes.empty()) return PDResultOK;
  if (size < bytes.size()) return PDResultBufferTooSmall;
  std::memcpy(buffer, bytes.data(), bytes.size());
  return PDResultOK;
}

extern "C" int32_t PDETextItemCopyCharsByIndex(_PDETextItemRec* item, int32_t index, uint8_t* buffer, uint32_t size,
                                               uint32_t* needed) {
  if (!item || !item->phrase || !needed) return PDResultInvalidArgument;
  if (BadIndex(*item->phrase, index)) return PDResultIndexOutOfRange;
  // A reference to the symbol's own code, good while the symbol stays in the phrase; nothing is
  // copied until the memcpy.
  const std::string& bytes = item->phrase->m_Symbols[size_t(index)]->m_Code;
  *needed = uint32_t(bytes.size());
  if (!buffer || bytes.empty()) return PDResultOK;
  if (size < bytes.size()) return PDResultBufferTooSmall;
  std::memcpy(buffer, bytes.data(), bytes.size());
  return PDResultOK;
}

extern "C" int32_t PDETextItemGetNumChars(_PDETextItemRec* item, int32_t* count) {
  if (!item || !item->phrase || !count) return PDResultInvalidArgument;
  *count = item->phrase->GetSymbolsCount();
  return PDResultOK;
}

extern "C" int32_t PDETextItemGetUnicodeText(_PDETextItemRec* item, uint32_t* buffer, uint32_t capacity,
                                             int32_t* count) {
  if (!item || !item->phrase || !count) return PDResultInvalidArgument;
  const Core::CPhrase& phrase = *item->phrase;
  *count = phrase.GetSymbolsCount();
  // Without a buffer only the count is wanted, and the capacity is ignored.
  if (!buffer) return PDResultOK;
  if (capacity < uint32_t(phrase.GetSymbolsCount())) return PDResultBufferTooSmall;
  // One value per symbol, so the entry at i belongs to the character at index i in the other
  // calls.
  for (size_t i = 0; i < phrase.m_Symbols.size(); ++i) buffer[i] = uint32_t(phrase.m_Symbols[i]->m_Unicode);
  return PDResultOK;
}

extern "C" int32_t PDETextItemGetUnicodeChar(_PDETextItemRec* item, int32_t index, uint32_t* buffer,
                                             uint32_t capacity, int32_t* count) {
  if (!item || !item->phrase || !count) return PDResultInvalidArgument;
  *count = 1;
  if (BadIndex(*item->phrase, index)) return PDResultIndexOutOfRange;
  // The capacity is tested whether or not there is a buffer: a caller that passes null to learn
  // the count must still give at least 1. The count is written even when the index is bad.
  if (capacity == 0) return PDResultBufferTooSmall;
  if (buffer) buffer[0] = uint32_t(item->phrase->m_Symbols[size_t(index)]->m_Unicode);
  return PDResultOK;
}

extern "C" int32_t PDETextItemGetCharSize(_PDETextItemRec* item, int32_t index, float* size) {
  if (!item || !item->phrase || !size) return PDResultInvalidArgument;
  if (BadIndex(*item->phrase, index)) return PDResultIndexOutOfRange;
  const Math::Size& s = item->phrase->m_Symbols[size_t(index)]->m_Size;
  // The caller's pointer must have room for two floats, width first, then height.
  size[0] = s.width;
  size[1] = s.height;
  return PDResultOK;
}

extern "C" int32_t PDETextItemGetCharQuad(_PDETextItemRec* item, int32_t index, SLQuad* quad) {
  if (!item || !item->phrase || !quad) return PDResultInvalidArgument;
  if (BadIndex(*item->phrase, index)) return PDResultIndexOutOfRange;
  *quad = Math::ToSL(item->phrase->GetSymbolQuad(index));
  return PDResultOK;
}

extern "C" int32_t PDETextItemGetCharVertMetric(_PDETextItemRec* item, int32_t index, float* metric) {
  if (!item || !item->phrase || !metric) return PDResultInvalidArgument;
  if (BadIndex(*item->phrase, index)) return PDResultIndexOutOfRange;
  const Core::FontResource* font = FontOf(*item->phrase);
  // A Type 3 font is refused, as in the outline calls below.
  if (!font || font->IsType3Font()) return PDResultNoUsableFont;
  return TextGuarded("PDETextItemGetCharVertMetric", [&] {
    const Core::GlyphVerticalMetric m = font->GetGlyphVerticalMetric(item->phrase->m_Symbols[size_t(index)]->m_Code);
    // Three floats are written: the vertical advance, then x and y of the offset to the vertical
    // origin.
    metric[0] = m.w1y;
    metric[1] = m.vx;
    metric[2] = m.vy;
    return int32_t(PDResultOK);
  });
}

namespace {
// The symbol's width is in text space; a substitute's glyph is stretched to
// a width in glyph units (thousandths of an em).
float GlyphUnitsWidth(const Core::FontResource& font, const Core::CSymbol& symbol) {
  // Two points are mapped and subtracted so that a shift in the font matrix cancels out and only
  // its scale is left.
  Math::Point unit{1, 0}, origin{0, 0};
  const Math::Matrix fontMatrix = font.GetFontMatrix();
  fontMatrix.Apply(unit);
  fontMatrix.Apply(origin);
  const float textPerGlyphUnit = unit.x - origin.x;
  // With a font matrix of 0.001, a width of 0.5 gives 500 units. A scale that is zero or negative
  // gives 0 rather than a division that makes no sense as a width.
  const float width = textPerGlyphUnit > 0 ? symbol.m_Width / textPerGlyphUnit : 0.0f;
  // A tiny scale can still overflow the division, and a broken width can be NaN; both become 0.
  return std::isfinite(width) ? width : 0.0f;
}
}  // namespace

extern "C" int32_t PDETextItemGetCharOutline(_PDETextItemRec* item, int32_t index,
                                             const PDETextItemOutlineProcs* procs, void* data) {
  if (!item || !item->phrase || !procs) return PDResultInvalidArgument;
  if (BadIndex(*item->phrase, index)) return PDResultIndexOutOfRange;
  const Core::FontResource* font = FontOf(*item->phrase);
  // The glyphs of a Type 3 font are small content streams, not outlines; PDETextItemGetCharProc
  // hands those out instead.
  if (!font || font->IsType3Font()) return PDResultNoUsableFont;
  return TextGuarded("PDETextItemGetCharOutline", [&] {
    const Core::CSymbol& symbol = *item->phrase->m_Symbols[size_t(index)];
    // The converter lives only for this block, so the caller's procs must be called from within
    // GetOutline, before this function returns.
    OutlineToCallbacks converter(*procs, data);
    font->GetOutline(symbol.m_GlyphIndex, GlyphUnitsWidth(*font, symbol), converter);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDETextItemGetCharOutlineSource(_PDETextItemRec* item, int32_t index, uint64_t* face,
                                                   uint32_t* glyph, float* width) {
  if (!item || !item->phrase || !face || !glyph || !width) return PDResultInvalidArgument;
  if (BadIndex(*item->phrase, index)) return PDResultIndexOutOfRange;
  const Core::FontResource* font = FontOf(*item->phrase);
  if (!font || font->IsType3Font()) return PDResultNoUsableFont;
  return TextGuarded("PDETextItemGetCharOutlineSource", [&] {
    // Set by GetOutlineFace. When the face's glyphs are not stretched the width is given as 0, so
    // a glyph gets the same face, glyph and width wherever it is shown.
    bool stretched = false;
    const uint64_t serial = font->GetOutlineFace(stretched);
    // Serial 0 means there is no face to name; the three results are left unwritten.
    if (serial == 0) return int32_t(PDResultNoUsableFont);
    const Core::CSymbol& symbol = *item->phrase->m_Symbols[size_t(index)];
    *face = serial;
    *glyph = symbol.m_GlyphIndex;
    *width = stretched ? GlyphUnitsWidth(*font, symbol) : 0.0f;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDETextItemGetCharProc(_PDETextItemRec* item, int32_t index, _PDEContentRec** content) {
  if (!item || !item->phrase || !content) return PDResultInvalidArgument;
  if (BadIndex(*item->phrase, index)) return PDResultIndexOutOfRange;
  const Core::FontResource* font = FontOf(*item->phrase);
  // The reverse of the outline calls: only a Type 3 font has glyph procedures.
  if (!font || !font->IsType3Font()) return PDResultNoUsableFont;
  return TextGuarded("PDETextItemGetCharProc", [&] {
    // A glyph missing from CharProcs, or whose procedure did not parse, has
    // no procedure: the character draws nothing but still advances.
    std::shared_ptr<Core::CharProc> proc = font->GetCharProc(item->phrase->m_Symbols[size_t(index)]->m_GlyphIndex);
    *content = proc ? new _PDEContentRec(std::move(proc)) : nullptr;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDETextItemGetBBox(_PDETextItemRec* item, const void* unused, SLRectF* box) {
  // The second argument is never read, yet null is refused.
  if (!item || !item->phrase || !unused || !box) return PDResultInvalidArgument;
  return TextGuarded("PDETextItemGetBBox", [&] {
    *box = Math::ToSL(item->phrase->Bound());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDETextItemSetGState(_PDETextItemRec* item, _PDEGStateRec* state) {
  if (!item || !item->phrase) return PDResultInvalidArgument;
  return TextGuarded("PDETextItemSetGState", [&] {
    Core::CPhrase& phrase = *item->phrase;
    // Where the item is and what clips it stay; everything else is the state's.
    const Math::Matrix ctm = phrase.m_Params.ctm;
    // Both values must be saved before the next line, which overwrites all the parameters at once.
    std::shared_ptr<Core::CClipping> clipping = phrase.m_Params.clipping;
    // A null state is allowed and resets the item to default graphics parameters, again without
    // its matrix and clipping.
    phrase.m_Params = state ? state->params : Core::GraphicsParams();
    phrase.m_Params.ctm = ctm;
    phrase.m_Params.clipping = std::move(clipping);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDETextItemGetGState(_PDETextItemRec* item, _PDEGStateRec** state) {
  if (!item || !item->phrase || !state) return PDResultInvalidArgument;
  return TextGuarded("PDETextItemGetGState", [&] {
    *state = new _PDEGStateRec(item->phrase->m_Params);
    return int32_t(PDResultOK);
  });
}

// Whether state holds what PDETextItemGetGState would hand out for the item
// now, the matrix aside: an item's matrix places its text (its text matrix
// under the page's), differs from item to item, and is the item's own, as
// PDETextItemSetGState keeps it. A reader drawing item after item keeps the
// state it has instead of copying the same parameters again for each.
extern "C" int32_t PDETextItemHasGState(_PDETextItemRec* item, _PDEGStateRec* state, uint8_t* same) {
  // Unlike PDETextItemSetGState, which takes null as the defaults, this needs a state to compare
  // with.
  if (!item || !item->phrase || !state || !same) return PDResultInvalidArgument;
  *same = Core::SameGraphicsParams(item->phrase->m_Params, state->params, false) ? 1 : 0;
  return PDResultOK;
}

extern "C" int32_t PDETextItemSetTextState(_PDETextItemRec* item, _PDETextStateRec* state) {
  if (!item || !item->phrase || !state) return PDResultInvalidArgument;
  Core::TextParams& p = item->phrase->m_TextParams;
  // The text matrix is part of the parameters and would be overwritten with the state's, moving
  // the item to another place.
  const Math::Matrix tm = p.textMatrix;
  // Replaces the parameters only. The symbols already in the item are not made again, so a state
  // meant to govern the layout of new characters has to be set before them.
  p = state->params;
  p.textMatrix = tm;
  return PDResultOK;
}

extern "C" int32_t PDETextItemGetTextState(_PDETextItemRec* item, _PDETextStateRec** state) {
  if (!item || !item->phrase || !state) return PDResultInvalidArgument;
  return TextGuarded("PDETextItemGetTextState", [&] {
    *state = new _PDETextStateRec(item->phrase->m_TextParams);
    return int32_t(PDResultOK);
  });
}

namespace {

// Compares the bits, not the values: a NaN equals the same NaN, while 0.0 and -0.0 differ. A
// needless "different" only costs the reader a fresh copy of the state.
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Every field below is compared but the text matrix, which the item keeps
// for itself and a state's reader never sees: a field added to the struct
// changes its size, and this stops the build until it is compared too.
constexpr size_t kComparedTextParamsBytes = 120;

// Fonts are compared by identity: two resources loaded from the same data count as different. The
// render mode is compared in full, so 1 and 5 differ here although PDETextStateGetRenderMode
// returns 1 for both.
bool SameTextStateAsRead(const Core::TextParams& a, const Core::TextParams& b) {
  static_assert(sizeof(Core::TextParams) == kComparedTextParamsBytes, "compare the new field in SameTextStateAsRead");
  return SameBits(a.charSpacing, b.charSpacing) && SameBits(a.wordSpacing, b.wordSpacing) &&
         SameBits(a.horizScaling, b.horizScaling) && SameBits(a.leading, b.leading) &&
         a.font.GetFontResource() == b.font.GetFontResource() && SameBits(a.font.GetSize(), b.font.GetSize()) &&
         a.font.IsMissing() == b.font.IsMissing() && a.font.GetResourceName() == b.font.GetResourceName() &&
         a.renderMode == b.renderMode && SameBits(a.rise, b.rise) && a.knockout == b.knockout &&
         a.inherited == b.inherited;
}

}  // namespace

// Whether state holds what PDETextItemGetTextState would hand out for the
// item now, as a reader of the state sees it (the item's text matrix is the
// item's own and not compared).
extern "C" int32_t PDETextItemHasTextState(_PDETextItemRec* item, _PDETextStateRec* state, uint8_t* same) {
  if (!item || !item->phrase || !state || !same) return PDResultInvalidArgument;
  *same = SameTextStateAsRead(item->phrase->m_TextParams, state->params) ? 1 : 0;
  return PDResultOK;
}

extern "C" int32_t PDETextItemSetTextMatrix(_PDETextItemRec* item, float a, float b, float c, float d, float e,
                                            float f) {
  if (!item || !item->phrase) return PDResultInvalidArgument;
  Core::CPhrase& phrase = *item->phrase;
  // The ctm the item was shown under is kept beside the full matrix, so a
  // singular old text matrix needs no inverse.
  const Math::Matrix ctm = phrase.GetCtm();
  // The order matters: the ctm is read while it still goes with the old text matrix, and SetCtm
  // afterwards puts it together with the new one. The item then stands where the new matrix says,
  // under the same page matrix.
  phrase.m_TextParams.textMatrix = Math::Matrix(a, b, c, d, e, f);
  phrase.SetCtm(ctm);
  return PDResultOK;
}

extern "C" int32_t PDETextItemGetTextMatrix(_PDETextItemRec* item, SLMatrix* matrix) {
  // Gives the text matrix alone, as PDETextItemSetTextMatrix takes it, without the ctm the item is
  // shown under.
  if (!item || !item->phrase || !matrix) return PDResultInvalidArgument;
  *matrix = Math::ToSL(item->phrase->m_TextParams.textMatrix);
  return PDResultOK;
}

// -------------------------------------------------------------- text states

extern "C" _PDETextStateRec* PDECreateTextState(void) {
  try {
    return new _PDETextStateRec();
  } catch (const std::exception&) {
    return nullptr;
  }
}

extern "C" int32_t PDETextStateCopy(_PDETextStateRec* state, _PDETextStateRec** copy) {
  if (!state || !copy) return PDResultInvalidArgument;
  // The new handle starts from the same parameters, so a caller can vary a state and keep the
  // first one.
  return TextGuarded("PDETextStateCopy", [&] {
    *copy = new _PDETextStateRec(state->params);
    return int32_t(PDResultOK);
  });
}

// Makes a setter and a getter for one float of the parameters. Name goes into the function names
// and field picks the member, so (TextRise, rise) gives PDETextStateSetTextRise, which writes
// params.rise. Values are stored as given, with no range check.
#define ZUVI_TEXT_STATE_FLOAT(Name, field)                                           \
  extern "C" int32_t PDETextStateSet##Name(_PDETextStateRec* state, float value) {   \
    if (!state) return PDResultInvalidArgument;                                      \
    state->params.field = value;                                                     \
    return PDResultOK;                                                               \
  }                                                                                  \
  extern "C" int32_t PDETextStateGet##Name(_PDETextStateRec* state, float* value) {  \
    if (!state || !value) return PDResultInvalidArgument;                            \
    *value = state->params.field;                                                    \
    return PDResultOK;                                                               \
  }
ZUVI_TEXT_STATE_FLOAT(CharSpacing, charSpacing)
ZUVI_TEXT_STATE_FLOAT(WordSpacing, wordSpacing)
ZUVI_TEXT_STATE_FLOAT(HorzScaling, horizScaling)
ZUVI_TEXT_STATE_FLOAT(Leading, leading)
ZUVI_TEXT_STATE_FLOAT(TextRise, rise)
#undef ZUVI_TEXT_STATE_FLOAT

extern "C" int32_t PDETextStateSetFontSize(_PDETextStateRec* state, float size) {
  if (!state) return PDResultInvalidArgument;
  // The size is kept inside the font object, not beside it, which is why PDETextStateSetFont has
  // to carry it over.
  state->params.font.SetSize(size);
  return PDResultOK;
}

extern "C" int32_t PDETextStateGetFontSize(_PDETextStateRec* state, float* size) {
  if (!state || !size) return PDResultInvalidArgument;
  *size = state->params.font.GetSize();
  return PDResultOK;
}

extern "C" int32_t PDETextStateSetRenderMode(_PDETextStateRec* state, int32_t mode) {
  if (!state) return PDResultInvalidArgument;
  // Stored whole, including bits that the getter leaves out.
  state->params.renderMode = mode;
  return PDResultOK;
}

extern "C" int32_t PDETextStateGetRenderMode(_PDETextStateRec* state, int32_t* mode) {
  // Only the lowest two bits are returned. In PDF, modes 4 to 7 are 0 to 3 with the text also
  // added to the clipping path, so 6 reads as 2 and the clipping part is not reported.
  if (!state || !mode) return PDResultInvalidArgument;
  *mode = state->params.renderMode & 3;
  return PDResultOK;
}

extern "C" int32_t PDETextStateSetFont(_PDETextStateRec* state, _PDEFontRec* font) {
  if (!state) return PDResultInvalidArgument;
  Core::CCore_Font& current = state->params.font;
  // Only the font resource is exchanged; the resource name comes from the font being replaced. A
  // null font leaves the state without a resource.
  Core::CCore_Font replaced(font ? font->font : nullptr, current.GetResourceName());
  // The constructor is given no size, so without this line a change of font would lose the size
  // set earlier.
  replaced.SetSize(current.GetSize());
  current = replaced;
  return PDResultOK;
}

// Gives out one common handle per font and stripe instead of a new one each time. The slot keeps a
// plain pointer and no reference, so the handle can die while still listed; TryAddRef and Destroy,
// both under the slot's lock, settle that race.
_PDEFontRec* _PDEFontRec::Shared(const std::shared_ptr<Core::FontResource>& font) {
  // The stripe depends on the calling thread, so threads in different stripes use different slots
  // and locks. The same font can therefore have several handles at once, and comparing handle
  // pointers does not tell whether two fonts are the same.
  const std::size_t stripe = Core::FontResource::HandleStripeOfThisThread();
  Core::FontResource::HandleSlot& slot = font->GetHandleSlot(stripe);
  // Held from the look at the slot until the new handle is stored; otherwise two threads could
  // each make one and the second would push out the first.
  std::lock_guard<std::mutex> lock(slot.lock);
  auto* kept = static_cast<_PDEFontRec*>(slot.handle);
  // A handle whose last reference went is still in its slot until its
  // Destroy takes the lock: it is not handed out again.
  if (kept && kept->TryAddRef()) return kept;
  auto* made = new _PDEFontRec(font);
  made->shared_ = true;
  // Remembered because the last reference may be dropped on a thread of another stripe, and
  // Destroy must still find this slot.
  made->stripe_ = stripe;
  // May replace a handle that is about to be destroyed. Its Destroy then finds another pointer in
  // the slot and leaves it alone.
  slot.handle = made;
  return made;
}

void _PDEFontRec::Destroy() {
  // Handles made directly, not by Shared, are in no slot and are simply deleted.
  if (shared_ && font) {
    Core::FontResource::HandleSlot& slot = font->GetHandleSlot(stripe_);
    // The lock ends with this block, before the delete below: the slot belongs to the font, and
    // deleting the handle gives up its hold on that font.
    std::lock_guard<std::mutex> lock(slot.lock);
    // Clears the slot only if it still names this handle; Shared may have put a newer one there in
    // the meantime.
    if (slot.handle == this) slot.handle = nullptr;
  }
  delete this;
}

extern "C" int32_t PDETextStateGetFont(_PDETextStateRec* state, _PDEFontRec** font) {
  if (!state || !font) return PDResultInvalidArgument;
  return TextGuarded("PDETextStateGetFont", [&] {
    // A state without a font is no error: the caller gets PDResultOK and a null handle.
    const auto& resource = state->params.font.GetFontResource();
    *font = resource ? _PDEFontRec::Shared(resource) : nullptr;
    return int32_t(PDResultOK);
  });
}
