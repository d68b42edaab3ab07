/*
 * Turns character codes into glyph numbers through one subtable of a font's cmap table. The
 * factory walks the encoding records of a platform and encoding pair, reads the format of the
 * subtable a record points to and calls the Make registered for that format. Make reads the header
 * and checks the extent of the arrays, so the lookups can rely on the offsets and counts it
 * stored. Offsets inside a reader count from its subtable, those in the factory from the start of
 * the table.
 */
#include "CMapTables.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace AppleFontApi {

namespace {

constexpr std::uint32_t kCMapTag = 0x636D6170;  // "cmap"

// Calls visit with the offset of each encoding record of the pair, in table
// order, while it returns true; records beyond the table end the walk.
template <class Visit>
void ForEachRecord(const ByteReader& table, unsigned short platformID, unsigned short encodingID, Visit visit) {
  const std::uint16_t records = table.U16(2);
  for (std::uint16_t i = 0; i < records; ++i) {
    // Records of 8 bytes follow a 4-byte header, so record 2 starts at byte 20.
    const std::uint64_t rec = 4 + 8 * static_cast<std::uint64_t>(i);
    if (!table.Fits(rec, 8)) return;
    if (table.U16(rec) == platformID && table.U16(rec + 2) == encodingID && !visit(rec)) return;
  }
}

template <class Reader>
std::unique_ptr<IFontCMapTable> Checked(std::unique_ptr<Reader> reader, bool ok) {
  if (!ok) return nullptr;
  return reader;
}

}  // namespace

std::vector<std::uint16_t> _FontCMapTableBase::MapCharactersToGlyphsInFont(const std::uint16_t* units,
                                                                           unsigned long count) const {
  std::vector<std::uint16_t> glyphs(count, 0);
  for (unsigned long i = 0; i < count; ++i) glyphs[i] = GlyphOfUnit(units[i]);
  return glyphs;
}

// Format 0: a byte per code below 256.
std::unique_ptr<IFontCMapTable> FontCMapTableFormat0::Make(const Wrappers::DataRef& data, std::size_t subtable) {
  // The inherited constructor is not public, so std::make_unique could not call it.
  std::unique_ptr<FontCMapTableFormat0> r(new FontCMapTableFormat0(data, subtable));
  r->length_ = r->U16(2);
  r->language_ = r->U16(4);
  // This check is what lets GlyphOfUnit index the bytes directly: its last offset is 6 + 255 =
  // 261, inside the 262 required here.
  const bool ok = r->Fits(0, 6 + 256);
  return Checked(std::move(r), ok);
}

std::uint16_t FontCMapTableFormat0::GlyphOfUnit(std::uint16_t unit) const {
  return unit < 256 ? (*data_)[sub_ + 6 + unit] : 0;
}

// Format 4: segments of 16-bit codes with deltas or glyph id ranges.
std::unique_ptr<IFontCMapTable> FontCMapTableFormat4::Make(const Wrappers::DataRef& data, std::size_t subtable) {
  std::unique_ptr<FontCMapTableFormat4> r(new FontCMapTableFormat4(data, subtable));
  if (!r->Fits(0, 14)) return nullptr;
  // The arrays are spaced by the doubled count as stored.
  const std::size_t segCountX2 = r->U16(6);
  r->segCount_ = static_cast<unsigned>(segCountX2 / 2);
  // Two bytes of padding separate the end codes from the start codes. With a stored count of 6 (3
  // segments) the arrays start at 14, 22, 28 and 34, and the subtable must reach byte 40.
  r->endCodes_ = 14;
  r->startCodes_ = 16 + segCountX2;
  r->deltas_ = 16 + 2 * segCountX2;
  r->rangeOffsets_ = 16 + 3 * segCountX2;
  const bool ok = r->segCount_ == 0 || r->Fits(0, r->rangeOffsets_ + 2 * r->segCount_);
  return Checked(std::move(r), ok);
}

std::uint16_t FontCMapTableFormat4::GlyphOfUnit(std::uint16_t unit) const {
  for (unsigned i = 0; i < segCount_; ++i) {
    const std::uint16_t start = U16(startCodes_ + 2 * i);
    const std::uint16_t end = U16(endCodes_ + 2 * i);
    // The first segment holding the unit decides; the scan does not depend on the segments being
    // sorted.
    if (start > unit || unit > end) continue;
    const std::uint16_t delta = U16(deltas_ + 2 * i);
    const std::uint16_t rangeOffset = U16(rangeOffsets_ + 2 * i);
    // The sum wraps at 16 bits, which is how a delta can lower a code: 0x41 + 0xFFC4 gives glyph
    // 5.
    if (rangeOffset == 0) return static_cast<std::uint16_t>(unit + delta);
    // The range offset counts from the position of its own entry, plus two bytes per code past the
    // start: offset 4 and a unit 2 past the start give 8 bytes. The step is kept to 16 bits and
    // even.
    const std::uint32_t step = (static_cast<std::uint32_t>(rangeOffset) + 2u * (unit - start)) % 65536u & ~1u;
    const std::uint64_t at = rangeOffsets_ + 2 * i + static_cast<std::uint64_t>(step);
    if (!Fits(at, 2)) return 0;  // the glyph id array would lie beyond the table
    const std::uint16_t value = U16(at);
    // A stored 0 means no glyph, so the delta must not be added to it.
    return value == 0 ? 0 : static_cast<std::uint16_t>(value + delta);
  }
  return 0;
}

// Format 6: a dense array for one range of codes.
std::unique_ptr<IFontCMapTable> FontCMapTableFormat6::Make(const Wrappers::DataRef& data, std::size_t subtable) {
  std::unique_ptr<FontCMapTableFormat6> r(new FontCMapTableFormat6(data, subtable));
  if (!r->Fits(0, 10)) return nullptr;
  r->firstCode_ = r->U16(6);
  r->entryCount_ = r->U16(8);
  const bool ok = r->Fits(10, 2 * static_cast<std::uint64_t>(r->entryCount_));
  return Checked(std::move(r), ok);
}

std::uint16_t FontCMapTableFormat6::GlyphOfUnit(std::uint16_t unit) const {
  if (unit < firstCode_ || unit >= static_cast<unsigned>(firstCode_) + entryCount_) return 0;
  const std::uint16_t entry = U16(10 + 2 * (unit - firstCode_));
  // A zero entry inside the range falls back to the glyph of the first code; codes outside the
  // range give 0.
  return entry != 0 ? entry : U16(10);
}

// Format 12: groups of 32-bit code points; surrogate pairs are joined.
std::unique_ptr<IFontCMapTable> FontCMapTableFormat12::Make(const Wrappers::DataRef& data, std::size_t subtable) {
  std::unique_ptr<FontCMapTableFormat12> r(new FontCMapTableFormat12(data, subtable));
  if (!r->Fits(0, 16)) return nullptr;
  r->numGroups_ = r->U32(12);
  // Multiplied in 64 bits: 357913942 groups would wrap to 8 bytes in 32 bits and pass the check.
  const bool ok = r->Fits(16, 12 * static_cast<std::uint64_t>(r->numGroups_));
  return Checked(std::move(r), ok);
}

std::uint16_t FontCMapTableFormat12::Glyph(std::uint32_t codePoint) const {
  for (std::uint32_t g = 0; g < numGroups_; ++g) {
    const std::uint64_t at = 16 + 12 * static_cast<std::uint64_t>(g);
    const std::uint32_t first = U32(at);
    const std::uint32_t last = U32(at + 4);
    if (first <= codePoint && codePoint <= last) {
      // Glyphs run on from the group's first: a group starting at 0x1F600 with glyph 100 maps
      // 0x1F602 to 102.
      return static_cast<std::uint16_t>(U32(at + 8) + (codePoint - first));
    }
  }
  return 0;
}

std::vector<std::uint16_t> FontCMapTableFormat12::MapCharactersToGlyphsInFont(const std::uint16_t* units,
                                                                              unsigned long count) const {
  std::vector<std::uint16_t> glyphs(count, 0);
  for (unsigned long i = 0; i < count; ++i) {
    const std::uint16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // For example 0xD83D 0xDE00 gives 0xF400 + 0x200 + 0x10000 = 0x1F600. A surrogate without
      // its partner is looked up as it stands.
      const std::uint32_t cp = (static_cast<std::uint32_t>(u - 0xD800) << 10) + (units[i + 1] - 0xDC00) + 0x10000;
      ++i;  // the high surrogate's position keeps 0
      glyphs[i] = Glyph(cp);
      continue;
    }
    glyphs[i] = Glyph(u);
  }
  return glyphs;
}

FontCMapTableFactory::FontCMapTableFactory()
    : creators_{{0, &_DefaultCreate<FontCMapTableFormat0>},
                {4, &_DefaultCreate<FontCMapTableFormat4>},
                {6, &_DefaultCreate<FontCMapTableFormat6>},
                {12, &_DefaultCreate<FontCMapTableFormat12>}} {}

std::unique_ptr<IFontCMapTable> FontCMapTableFactory::Create(const Wrappers::DataRef& cmap,
                                                             unsigned short platformID,
                                                             unsigned short encodingID) const {
  if (!cmap) return nullptr;
  const ByteReader table(cmap->data(), cmap->size());
  std::unique_ptr<IFontCMapTable> reader;
  ForEachRecord(table, platformID, encodingID, [&](std::uint64_t rec) {
    const std::uint32_t sub = table.U32(rec + 4);
    if (!table.Fits(sub, 2)) return false;  // the subtable lies outside the table
    const std::uint16_t format = table.U16(sub);
    const auto creator = creators_.find(format);
    // An unsupported format ends the search, even if a later record of the same pair has a
    // supported one.
    if (creator == creators_.end()) return false;
    // Here the walk goes on instead: a nonzero reserved field after the format number passes over
    // this record and tries the next of the pair.
    if (format >= 8 && !(table.Fits(sub, 4) && table.U16(sub + 2) == 0)) return true;
    reader = creator->second(cmap, cmap->data() + sub);
    return false;
  });
  return reader;
}

std::unique_ptr<IFontCMapTable> FontCMapTableFactory::Create(FT_FaceRec_* font, unsigned short platformID,
                                                             unsigned short encodingID) const {
  if (font == nullptr) return nullptr;
  FT_ULong length = 0;
  // With a null buffer FreeType only reports the table's length; the second call fills a buffer of
  // that size.
  if (FT_Load_Sfnt_Table(font, kCMapTag, 0, nullptr, &length) != 0 || length == 0) return nullptr;
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(length);
  if (FT_Load_Sfnt_Table(font, kCMapTag, 0, bytes->data(), &length) != 0) return nullptr;
  return Create(Wrappers::DataRef(std::move(bytes)), platformID, encodingID);
}

// Looks at the records alone, so true does not promise that Create gives a reader for the pair.
bool FontCMapTableFactory::HasEncoding(const Wrappers::DataRef& cmap, unsigned short platformID,
                                       unsigned short encodingID) const {
  if (!cmap) return false;
  bool found = false;
  ForEachRecord(ByteReader(cmap->data(), cmap->size()), platformID, encodingID, [&](std::uint64_t) {
    found = true;
    return false;
  });
  return found;
}

}  // namespace AppleFontApi
