#include "fonts/resources/SubsetGrowth.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TYPE1_TABLES_H

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "core/PDFCore.h"
#include "fonts/resources/CffGrowth.h"
#include "fonts/resources/OpenTypeCffGrowth.h"
#include "fonts/resources/Type1FontResource.h"
#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "fonts/cmaps/FontCMap.h"
#include "fonts/faces/FontDescription.h"
#include "fonts/faces/FreeTypeFace.h"
#include "fonts/resources/CIDFontResource.h"
#include "fonts/resources/CodeGrowth.h"
#include "fonts/resources/FontRepository.h"
#include "fonts/resources/FontResource.h"
#include "fonts/resources/FontSubset.h"
#include "fonts/resources/TrueTypeFontResource.h"
#include "fonts/resources/Type0FontResource.h"
#include "fonts/resources/Type1Growth.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"
#include "util/TextConversion.h"

namespace Core {

namespace {

constexpr std::uint32_t kMaxGlyphs = 0xFFFF;
constexpr std::uint32_t kTrueTypeVersion = 0x00010000;
constexpr std::uint32_t kAppleTrueType = 0x74727565;  // 'true'
constexpr std::uint32_t kChecksumMagic = 0xB1B0AFBA;
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kRecordSize = 16;
constexpr std::size_t kGlyphHeader = 10;
constexpr std::size_t kHeadUnitsPerEm = 18;
constexpr std::size_t kHeadChecksumAdjustment = 8;
constexpr std::size_t kHeadLocaFormat = 50;
constexpr std::size_t kHeadSize = 54;
constexpr std::size_t kMaxpNumGlyphs = 4;
constexpr std::size_t kMaxpFirstLimit = 6;   // maxPoints
constexpr std::size_t kMaxpLastLimit = 30;   // maxComponentDepth
constexpr std::size_t kMaxpVersion1Size = 32;
constexpr std::size_t kHheaAdvanceMax = 10;
constexpr std::size_t kHheaMetricCount = 34;
constexpr std::size_t kHheaSize = 36;
constexpr std::size_t kPostHeader = 32;
constexpr std::uint32_t kPostNames = 0x00020000;
constexpr std::uint32_t kPostNoNames = 0x00030000;

// cmap platforms, encodings and subtable formats.
constexpr std::uint16_t kMacintosh = 1;
constexpr std::uint16_t kMacintoshRoman = 0;
constexpr std::uint16_t kWindows = 3;
constexpr std::uint16_t kWindowsSymbol = 0;
constexpr std::uint16_t kWindowsUnicode = 1;
constexpr std::uint16_t kByteFormat = 0;
constexpr std::uint16_t kSegmentFormat = 4;
constexpr std::uint16_t kTrimmedFormat = 6;
constexpr std::uint32_t kByteCodes = 256;
// Symbol fonts put their glyphs at this offset plus the byte code.
constexpr std::uint32_t kSymbolOffset = 0xF000;
constexpr std::uint32_t kSpaceCode = 32;

// Composite glyph flags.
constexpr std::uint16_t kArgsAreWords = 0x0001;
constexpr std::uint16_t kHasScale = 0x0008;
constexpr std::uint16_t kMoreComponents = 0x0020;
constexpr std::uint16_t kHasXYScale = 0x0040;
constexpr std::uint16_t kHasTwoByTwo = 0x0080;
constexpr std::uint16_t kHasInstructions = 0x0100;

// Tables sized by the glyph count that are left out of a grown program
// rather than grown: none is read by the readers of a PDF font.
constexpr const char* kDroppedTables[] = {"hdmx", "LTSH", "vhea", "vmtx", "DSIG", "VORG"};
// Outlines other than TrueType, or glyph variations, that the growth cannot
// keep whole.
constexpr const char* kRefusedTables[] = {"CFF ", "CFF2", "fvar", "gvar"};

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::int16_t S16(const std::uint8_t* p) { return static_cast<std::int16_t>(U16(p)); }
std::uint32_t U32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}
void Put16(ByteString& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}
void Put32(ByteString& out, std::size_t at, std::uint32_t v) {
  Put16(out, at, v >> 16);
  Put16(out, at + 2, v & 0xFFFF);
}
void Append16(ByteString& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}
void Append32(ByteString& out, std::uint32_t v) {
  Append16(out, v >> 16);
  Append16(out, v & 0xFFFF);
}

std::uint32_t Checksum(const ByteString& bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < bytes.size() ? bytes[i + k] : 0);
    sum += word;
  }
  return sum;
}

// A TrueType program's glyphs and horizontal metrics, read whole.
struct Program {
  std::map<std::string, ByteString> tables;
  std::uint16_t unitsPerEm = 0;
  std::vector<ByteString> glyphs;
  std::vector<std::uint16_t> advances;
  std::vector<std::int16_t> bearings;

  const ByteString* Table(const char* tag) const {
    const auto it = tables.find(tag);
    return it == tables.end() ? nullptr : &it->second;
  }
};

bool ReadProgram(const ByteString& bytes, Program& out) {
  if (bytes.size() < kHeaderSize) return false;
  const std::uint8_t* data = bytes.data();
  const std::uint32_t version = U32(data);
  if (version != kTrueTypeVersion && version != kAppleTrueType) return false;
  const std::size_t count = U16(data + 4);
  if (kHeaderSize + count * kRecordSize > bytes.size()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* record = data + kHeaderSize + i * kRecordSize;
    const std::string tag(reinterpret_cast<const char*>(record), 4);
    const std::size_t offset = U32(record + 8);
    const std::size_t length = U32(record + 12);
    if (offset > bytes.size() || length > bytes.size() - offset) return false;
    out.tables[tag] = ByteString(data + offset, data + offset + length);
  }
  for (const char* tag : kRefusedTables)
    if (out.Table(tag)) return false;
  const ByteString* head = out.Table("head");
  const ByteString* maxp = out.Table("maxp");
  const ByteString* hhea = out.Table("hhea");
  const ByteString* hmtx = out.Table("hmtx");
  const ByteString* loca = out.Table("loca");
  const ByteString* glyf = out.Table("glyf");
  if (!head || !maxp || !hhea || !hmtx || !loca || !glyf || head->size() < kHeadSize ||
      maxp->size() < kMaxpNumGlyphs + 2 || hhea->size() < kHheaSize)
    return false;
  out.unitsPerEm = U16(head->data() + kHeadUnitsPerEm);
  const bool longOffsets = S16(head->data() + kHeadLocaFormat) != 0;
  const std::size_t glyphs = U16(maxp->data() + kMaxpNumGlyphs);
  const std::size_t metrics = U16(hhea->data() + kHheaMetricCount);
  if (glyphs == 0 || metrics == 0 || metrics > glyphs) return false;
  if (loca->size() < (glyphs + 1) * (longOffsets ? 4 : 2)) return false;
  if (hmtx->size() < metrics * 4 + (glyphs - metrics) * 2) return false;
  const auto offsetOf = [&](std::size_t g) -> std::size_t {
    return longOffsets ? U32(loca->data() + 4 * g) : 2u * U16(loca->data() + 2 * g);
  };
  for (std::size_t g = 0; g < glyphs; ++g) {
    const std::size_t from = offsetOf(g), to = offsetOf(g + 1);
    if (to < from || to > glyf->size()) return false;
    out.glyphs.emplace_back(glyf->data() + from, glyf->data() + to);
    if (g < metrics) {
      out.advances.push_back(U16(hmtx->data() + 4 * g));
      out.bearings.push_back(S16(hmtx->data() + 4 * g + 2));
    } else {
      out.advances.push_back(out.advances.back());
      out.bearings.push_back(S16(hmtx->data() + 4 * metrics + 2 * (g - metrics)));
    }
  }
  return true;
}

// The glyph indexes a composite glyph's parts name, with the byte offset of
// each index; false for a glyph that cannot be read.
bool Components(const ByteString& glyph, std::vector<std::pair<std::size_t, std::uint16_t>>& parts,
                std::size_t& end, bool& instructions) {
  parts.clear();
  instructions = false;
  std::size_t at = kGlyphHeader;
  std::uint16_t flags = kMoreComponents;
  while (flags & kMoreComponents) {
    if (at + 4 > glyph.size()) return false;
    flags = U16(glyph.data() + at);
    parts.emplace_back(at + 2, U16(glyph.data() + at + 2));
    at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
    if (flags & kHasScale) at += 2;
    else if (flags & kHasXYScale) at += 4;
    else if (flags & kHasTwoByTwo) at += 8;
    if (at > glyph.size()) return false;
    instructions = instructions || (flags & kHasInstructions);
  }
  end = at;
  return true;
}

bool IsComposite(const ByteString& glyph) { return glyph.size() >= kGlyphHeader && S16(glyph.data()) < 0; }

// A simple glyph without its instructions; empty when it cannot be read.
ByteString WithoutInstructions(const ByteString& glyph) {
  if (glyph.empty()) return glyph;
  if (glyph.size() < kGlyphHeader) return {};
  const std::size_t contours = static_cast<std::size_t>(S16(glyph.data()));
  const std::size_t lengthAt = kGlyphHeader + 2 * contours;
  if (lengthAt + 2 > glyph.size()) return {};
  const std::size_t length = U16(glyph.data() + lengthAt);
  if (lengthAt + 2 + length > glyph.size()) return {};
  ByteString out(glyph.begin(), glyph.begin() + static_cast<std::ptrdiff_t>(lengthAt));
  Append16(out, 0);
  out.insert(out.end(), glyph.begin() + static_cast<std::ptrdiff_t>(lengthAt + 2 + length), glyph.end());
  return out;
}

ByteString WriteProgram(std::map<std::string, ByteString> tables) {
  return WriteSfntTables(std::move(tables), kTrueTypeVersion);
}

}  // namespace

ByteString WriteSfntTables(std::map<std::string, ByteString> tables, std::uint32_t version) {
  // The adjustment is summed as zero.
  if (ByteString& head = tables["head"]; head.size() >= kHeadSize) Put32(head, kHeadChecksumAdjustment, 0);
  const std::size_t count = tables.size();
  std::size_t power = 1, selector = 0;
  while (power * 2 <= count) {
    power *= 2;
    ++selector;
  }
  ByteString out;
  Append32(out, version);
  Append16(out, static_cast<std::uint32_t>(count));
  Append16(out, static_cast<std::uint32_t>(power * kRecordSize));
  Append16(out, static_cast<std::uint32_t>(selector));
  Append16(out, static_cast<std::uint32_t>(count * kRecordSize - power * kRecordSize));
  out.resize(kHeaderSize + count * kRecordSize, 0);
  std::size_t record = kHeaderSize;
  std::size_t headAt = 0;
  for (const auto& [tag, bytes] : tables) {
    const std::size_t offset = out.size();
    if (tag == "head") headAt = offset;
    for (std::size_t k = 0; k < 4; ++k) out[record + k] = static_cast<std::uint8_t>(tag[k]);
    Put32(out, record + 4, Checksum(bytes));
    Put32(out, record + 8, static_cast<std::uint32_t>(offset));
    Put32(out, record + 12, static_cast<std::uint32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    while (out.size() % 4) out.push_back(0);
    record += kRecordSize;
  }
  Put32(out, headAt + kHeadChecksumAdjustment, kChecksumMagic - Checksum(out));
  return out;
}

namespace {

// A cmap table's subtable for the platform and encoding (format 4, or for
// the Macintosh roman one format 0 or 6), read as character (or code) ->
// glyph; false when the table has none or it cannot be read.
bool ReadCmap(const ByteString& cmap, std::uint16_t platform, std::uint16_t encoding,
              std::map<std::uint32_t, std::uint32_t>& out) {
  if (cmap.size() < 4) return false;
  const std::uint8_t* data = cmap.data();
  const std::size_t count = U16(data + 2);
  if (4 + 8 * count > cmap.size()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* record = data + 4 + 8 * i;
    const std::size_t offset = U32(record + 4);
    if (U16(record) != platform || U16(record + 2) != encoding || offset + 6 > cmap.size()) continue;
    const std::uint8_t* table = data + offset;
    const std::uint16_t format = U16(table);
    const std::size_t length = std::min<std::size_t>(U16(table + 2), cmap.size() - offset);
    if (format == kByteFormat) {
      if (length < 6 + kByteCodes) return false;
      for (std::uint32_t c = 0; c < kByteCodes; ++c)
        if (table[6 + c]) out[c] = table[6 + c];
      return true;
    }
    if (format == kTrimmedFormat) {
      if (length < 10) return false;
      const std::uint32_t firstCode = U16(table + 6), entries = U16(table + 8);
      if (10 + 2 * static_cast<std::size_t>(entries) > length) return false;
      for (std::uint32_t k = 0; k < entries; ++k)
        if (const std::uint32_t g = U16(table + 10 + 2 * k)) out[firstCode + k] = g;
      return true;
    }
    if (format != kSegmentFormat || length < 14) continue;
    const std::size_t segments = U16(table + 6) / 2;
    if (16 + 8 * segments > length) return false;
    const std::uint8_t* ends = table + 14;
    const std::uint8_t* starts = ends + 2 * segments + 2;
    const std::uint8_t* deltas = starts + 2 * segments;
    const std::uint8_t* ranges = deltas + 2 * segments;
    for (std::size_t k = 0; k < segments; ++k) {
      const std::uint32_t start = U16(starts + 2 * k), end = U16(ends + 2 * k);
      const std::uint16_t delta = U16(deltas + 2 * k), range = U16(ranges + 2 * k);
      for (std::uint32_t c = start; c <= end && c < 0xFFFF; ++c) {
        std::uint32_t g = 0;
        if (range == 0) {
          g = (c + delta) & 0xFFFF;
        } else {
          const std::size_t at = static_cast<std::size_t>(ranges + 2 * k - table) + range + 2 * (c - start);
          if (at + 2 > length) return false;
          g = U16(table + at);
          if (g) g = (g + delta) & 0xFFFF;
        }
        if (g) out[c] = g;
      }
    }
    return true;
  }
  return false;
}

// A format 4 subtable holding the map; empty when it does not fit one.
ByteString SegmentSubtable(const std::map<std::uint32_t, std::uint32_t>& map) {
  struct Segment {
    std::uint32_t start, end, delta;
  };
  std::vector<Segment> segments;
  for (const auto& [c, g] : map) {
    if (c >= 0xFFFF) return {};
    const std::uint32_t delta = (g - c) & 0xFFFF;
    if (!segments.empty() && segments.back().end + 1 == c && segments.back().delta == delta)
      segments.back().end = c;
    else
      segments.push_back({c, c, delta});
  }
  segments.push_back({0xFFFF, 0xFFFF, 1});
  const std::size_t count = segments.size();
  const std::size_t length = 16 + 8 * count;
  if (length > 0xFFFF) return {};
  std::size_t power = 1, selector = 0;
  while (power * 2 <= count) {
    power *= 2;
    ++selector;
  }
  ByteString out;
  Append16(out, kSegmentFormat);
  Append16(out, static_cast<std::uint32_t>(length));
  Append16(out, 0);
  Append16(out, static_cast<std::uint32_t>(2 * count));
  Append16(out, static_cast<std::uint32_t>(2 * power));
  Append16(out, static_cast<std::uint32_t>(selector));
  Append16(out, static_cast<std::uint32_t>(2 * count - 2 * power));
  for (const Segment& s : segments) Append16(out, s.end);
  Append16(out, 0);
  for (const Segment& s : segments) Append16(out, s.start);
  for (const Segment& s : segments) Append16(out, s.delta);
  for (std::size_t k = 0; k < count; ++k) Append16(out, 0);
  return out;
}

// A format 6 subtable of byte codes: glyph indexes past 255, which format 0
// cannot hold, fit it.
ByteString TrimmedSubtable(const std::map<std::uint32_t, std::uint32_t>& map) {
  if (map.empty() || map.rbegin()->first >= kByteCodes) return {};
  const std::uint32_t first = map.begin()->first, entries = map.rbegin()->first - first + 1;
  ByteString out;
  Append16(out, kTrimmedFormat);
  Append16(out, 10 + 2 * entries);
  Append16(out, 0);
  Append16(out, first);
  Append16(out, entries);
  for (std::uint32_t c = first; c < first + entries; ++c) {
    const auto it = map.find(c);
    Append16(out, it == map.end() ? 0 : it->second);
  }
  return out;
}

struct Subtable {
  std::uint16_t platform, encoding;
  ByteString bytes;
};

// A cmap table of the subtables, in the order given (sorted by platform and
// encoding, as the table wants); empty when one is empty.
ByteString CmapTable(const std::vector<Subtable>& subtables) {
  ByteString out;
  Append16(out, 0);
  Append16(out, static_cast<std::uint32_t>(subtables.size()));
  std::size_t offset = 4 + 8 * subtables.size();
  for (const Subtable& s : subtables) {
    if (s.bytes.empty()) return {};
    Append16(out, s.platform);
    Append16(out, s.encoding);
    Append32(out, static_cast<std::uint32_t>(offset));
    offset += s.bytes.size();
  }
  for (const Subtable& s : subtables) out.insert(out.end(), s.bytes.begin(), s.bytes.end());
  return out;
}

// A cmap table of one (3,1) format 4 subtable holding the map; empty when it
// does not fit one.
ByteString UnicodeCmap(const std::map<std::uint32_t, std::uint32_t>& map) {
  return CmapTable({{kWindows, kWindowsUnicode, SegmentSubtable(map)}});
}

// The bytes of each cmap subtable other than the symbolic ones, by
// platform and encoding; false when a subtable's length cannot be read.
bool OtherSubtables(const ByteString& cmap, std::vector<Subtable>& out) {
  if (cmap.size() < 4) return false;
  const std::uint8_t* data = cmap.data();
  const std::size_t count = U16(data + 2);
  if (4 + 8 * count > cmap.size()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* record = data + 4 + 8 * i;
    const std::uint16_t platform = U16(record), encoding = U16(record + 2);
    if ((platform == kWindows && encoding == kWindowsSymbol) || (platform == kMacintosh && encoding == kMacintoshRoman))
      continue;
    const std::size_t at = U32(record + 4);
    if (at + 8 > cmap.size()) return false;
    const std::uint16_t format = U16(data + at);
    std::size_t length = 0;
    if (format <= 6) length = U16(data + at + 2);
    else if (format == 14) length = U32(data + at + 2);
    else length = U32(data + at + 4);
    if (length == 0 || length > cmap.size() - at) return false;
    out.push_back({platform, encoding, ByteString(data + at, data + at + length)});
  }
  return true;
}

}  // namespace

bool ReadSymbolicCmaps(const ByteString& program, SymbolicCmaps& out) {
  Program read;
  const ByteString* cmap = nullptr;
  if (!ReadProgram(program, read) || !(cmap = read.Table("cmap"))) return false;
  out = SymbolicCmaps();
  out.hasSymbols = ReadCmap(*cmap, kWindows, kWindowsSymbol, out.symbols);
  out.hasRoman = ReadCmap(*cmap, kMacintosh, kMacintoshRoman, out.roman);
  ReadCmap(*cmap, kWindows, kWindowsUnicode, out.unicode);
  return out.hasSymbols || out.hasRoman;
}

bool SymbolicCmaps::Draws(unsigned code) const {
  return symbols.count(code) || symbols.count(kSymbolOffset + code) || roman.count(code);
}

ByteString WithSymbolicCodes(const ByteString& program, const std::map<unsigned, std::uint32_t>& glyphs) {
  Program read;
  SymbolicCmaps cmaps;
  std::vector<Subtable> subtables;
  if (!ReadSymbolicCmaps(program, cmaps) || !ReadProgram(program, read) ||
      !OtherSubtables(*read.Table("cmap"), subtables))
    return {};
  // Where the (3,0) subtable holds symbol codes, the new ones join them.
  const bool offset = cmaps.symbols.empty() || cmaps.symbols.rbegin()->first >= kSymbolOffset;
  for (const auto& [code, glyph] : glyphs) {
    if (code >= kByteCodes || glyph == 0 || glyph >= read.glyphs.size() || cmaps.Draws(code)) return {};
    if (cmaps.hasRoman) cmaps.roman[code] = glyph;
    if (cmaps.hasSymbols) cmaps.symbols[(offset ? kSymbolOffset : 0) + code] = glyph;
  }
  if (cmaps.hasRoman) subtables.push_back({kMacintosh, kMacintoshRoman, TrimmedSubtable(cmaps.roman)});
  if (cmaps.hasSymbols) subtables.push_back({kWindows, kWindowsSymbol, SegmentSubtable(cmaps.symbols)});
  std::sort(subtables.begin(), subtables.end(), [](const Subtable& a, const Subtable& b) {
    return std::make_pair(a.platform, a.encoding) < std::make_pair(b.platform, b.encoding);
  });
  ByteString cmap = CmapTable(subtables);
  if (cmap.empty()) return {};
  read.tables["cmap"] = std::move(cmap);
  // A signature no longer holds for the changed program.
  read.tables.erase("DSIG");
  return WriteProgram(read.tables);
}

ByteString AppendTrueTypeGlyphs(const ByteString& bytes, const ByteString& sourceBytes,
                                const std::vector<std::uint32_t>& wanted, std::vector<std::uint32_t>& first) {
  first.clear();
  Program program, source;
  if (wanted.empty() || !ReadProgram(bytes, program) || !ReadProgram(sourceBytes, source)) return {};
  // The glyphs to take, each before the parts that name it, with the index
  // each gets in the grown program.
  std::map<std::uint32_t, std::uint32_t> placed;
  std::vector<std::uint32_t> order;
  std::vector<std::uint32_t> pending(wanted.rbegin(), wanted.rend());
  std::uint32_t next = static_cast<std::uint32_t>(program.glyphs.size());
  while (!pending.empty()) {
    const std::uint32_t g = pending.back();
    pending.pop_back();
    if (g >= source.glyphs.size()) return {};
    if (placed.count(g)) continue;
    if (next >= kMaxGlyphs) return {};
    placed[g] = next++;
    order.push_back(g);
    const ByteString& glyph = source.glyphs[g];
    if (!IsComposite(glyph)) continue;
    std::vector<std::pair<std::size_t, std::uint16_t>> parts;
    std::size_t end = 0;
    bool instructions = false;
    if (!Components(glyph, parts, end, instructions)) return {};
    for (const auto& part : parts) pending.push_back(part.second);
  }
  for (const std::uint32_t g : order) {
    ByteString glyph = source.glyphs[g];
    if (IsComposite(glyph)) {
      std::vector<std::pair<std::size_t, std::uint16_t>> parts;
      std::size_t end = 0;
      bool instructions = false;
      Components(glyph, parts, end, instructions);
      ByteString moved(glyph.begin(), glyph.begin() + static_cast<std::ptrdiff_t>(end));
      for (std::size_t at = kGlyphHeader; at < end;) {
        const std::uint16_t flags = U16(moved.data() + at);
        Put16(moved, at, flags & ~kHasInstructions);
        std::size_t step = 4 + ((flags & kArgsAreWords) ? 4 : 2);
        if (flags & kHasScale) step += 2;
        else if (flags & kHasXYScale) step += 4;
        else if (flags & kHasTwoByTwo) step += 8;
        at += step;
      }
      for (const auto& [at, part] : parts) Put16(moved, at, placed.at(part));
      glyph = std::move(moved);
    } else {
      glyph = WithoutInstructions(glyph);
      if (glyph.empty() && !source.glyphs[g].empty()) return {};
    }
    program.glyphs.push_back(std::move(glyph));
    program.advances.push_back(source.advances[g]);
    program.bearings.push_back(source.bearings[g]);
  }
  for (const std::uint32_t g : wanted) first.push_back(placed.at(g));

  std::map<std::string, ByteString> tables = program.tables;
  for (const char* tag : kDroppedTables) tables.erase(tag);
  const std::size_t glyphs = program.glyphs.size();
  ByteString glyf, loca, hmtx;
  std::uint32_t widest = 0;
  for (std::size_t g = 0; g < glyphs; ++g) {
    Append32(loca, static_cast<std::uint32_t>(glyf.size()));
    glyf.insert(glyf.end(), program.glyphs[g].begin(), program.glyphs[g].end());
    while (glyf.size() % 4) glyf.push_back(0);
    Append16(hmtx, program.advances[g]);
    Append16(hmtx, static_cast<std::uint16_t>(program.bearings[g]));
    widest = std::max<std::uint32_t>(widest, program.advances[g]);
  }
  Append32(loca, static_cast<std::uint32_t>(glyf.size()));
  tables["glyf"] = std::move(glyf);
  tables["loca"] = std::move(loca);
  tables["hmtx"] = std::move(hmtx);
  ByteString& head = tables["head"];
  Put16(head, kHeadLocaFormat, 1);
  ByteString& hhea = tables["hhea"];
  Put16(hhea, kHheaMetricCount, static_cast<std::uint32_t>(glyphs));
  Put16(hhea, kHheaAdvanceMax, std::max<std::uint32_t>(widest, U16(hhea.data() + kHheaAdvanceMax)));
  ByteString& maxp = tables["maxp"];
  Put16(maxp, kMaxpNumGlyphs, static_cast<std::uint32_t>(glyphs));
  // The limits hinting allocates by hold the source's glyphs too.
  const ByteString* sourceMaxp = source.Table("maxp");
  if (maxp.size() >= kMaxpVersion1Size && sourceMaxp && sourceMaxp->size() >= kMaxpVersion1Size)
    for (std::size_t at = kMaxpFirstLimit; at <= kMaxpLastLimit; at += 2)
      Put16(maxp, at, std::max(U16(maxp.data() + at), U16(sourceMaxp->data() + at)));
  if (ByteString* post = tables.count("post") ? &tables["post"] : nullptr; post && post->size() >= kPostHeader) {
    if (U32(post->data()) == kPostNames && post->size() >= kPostHeader + 2) {
      // The new glyphs are named .notdef (name 0), the old keep theirs.
      const std::size_t old = U16(post->data() + kPostHeader);
      if (post->size() < kPostHeader + 2 + 2 * old) return first.clear(), ByteString();
      ByteString grown(post->begin(), post->begin() + static_cast<std::ptrdiff_t>(kPostHeader));
      Append16(grown, static_cast<std::uint32_t>(glyphs));
      grown.insert(grown.end(), post->begin() + static_cast<std::ptrdiff_t>(kPostHeader + 2),
                   post->begin() + static_cast<std::ptrdiff_t>(kPostHeader + 2 + 2 * old));
      for (std::size_t g = old; g < glyphs; ++g) Append16(grown, 0);
      grown.insert(grown.end(), post->begin() + static_cast<std::ptrdiff_t>(kPostHeader + 2 + 2 * old), post->end());
      *post = std::move(grown);
    } else if (U32(post->data()) != kPostNoNames) {
      // Names by a fixed list (or an offset table) fit only the old count.
      post->resize(kPostHeader);
      Put32(*post, 0, kPostNoNames);
    }
  }
  return WriteProgram(tables);
}

namespace {

using Codes = FontResource::Codes;

std::string HexOf(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// A map's Unicode entries in code order.
std::map<Codes, std::wstring> SortedUnicode(const FontCMap& map) {
  std::map<Codes, std::wstring> sorted;
  map.ForEachUnicode([&](const auto& code, const std::wstring& units) { sorted.emplace(code, units); });
  return sorted;
}

// A ToUnicode CMap of codes of the length (one or two bytes) holding every
// entry of the map.
std::string UnicodeMapText(const FontCMap& map, std::size_t length) {
  constexpr std::size_t kBlock = 100;
  const std::map<Codes, std::wstring> sorted = SortedUnicode(map);
  std::string text =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo\n<< /Registry (Adobe)\n/Ordering (UCS)\n/Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n" +
      (length == 1 ? std::string("<00> <FF>\n") : std::string("<0000> <FFFF>\n")) + "endcodespacerange\n";
  std::string block;
  std::size_t inBlock = 0;
  const auto flush = [&] {
    if (inBlock) text += std::to_string(inBlock) + " beginbfchar\n" + block + "endbfchar\n";
    block.clear();
    inBlock = 0;
  };
  for (const auto& [code, units] : sorted) {
    if (code.size() != length || units.empty()) continue;
    block += "<";
    for (char byte : code) block += HexOf(static_cast<std::uint8_t>(byte), 2);
    block += "> <";
    for (wchar_t u : units) block += HexOf(static_cast<unsigned>(u) & 0xFFFF, 4);
    block += ">\n";
    if (++inBlock == kBlock) flush();
  }
  flush();
  return text + "endcmap CMapName currentdict /CMap defineresource pop end end\n";
}

std::wstring NameWithoutTag(const std::string& name) {
  const bool tagged = name.size() > 7 && name[6] == '+' &&
                      std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
  return Utf8ToWideChar(tagged ? name.substr(7) : name);
}

struct Installed {
  ByteString bytes;
  std::shared_ptr<FreeTypeFace> face;
  Program program;  // TrueType outlines
  ByteString cff;   // or the CFF table of OpenType-CFF ones
  bool type1 = false;  // or a Type 1 program (bytes)

  // The glyph of the character in the face's Unicode cmap; 0 when none.
  std::uint32_t Glyph(std::uint32_t character) const {
    std::lock_guard<std::recursive_mutex> lock(face->GetLock());
    if (FT_Select_Charmap(face->GetFace(), FT_ENCODING_UNICODE) != 0) return 0;
    return FT_Get_Char_Index(face->GetFace(), character);
  }
};

// How many installed faces (found or not) are remembered: typing asks for
// the same one at every character.
constexpr std::size_t kRememberedFaces = 4;

// The installed TrueType or OpenType-CFF font of exactly the PostScript
// name, read; null
// when there is none.
std::shared_ptr<const Installed> FindInstalled(const std::wstring& name) {
  static std::mutex lock;
  static std::map<std::wstring, std::shared_ptr<const Installed>> known;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (const auto it = known.find(name); it != known.end()) return it->second;
  }
  std::shared_ptr<Installed> found = std::make_shared<Installed>();
  CFree_Type* freeType = GetFreeType();
  if (name.empty() || !freeType) return nullptr;
  found->bytes = _FontFileByName(name);
  if (!found->bytes.empty()) found->face = freeType->LoadFaceFromMemory(found->bytes);
  bool named = false;
  if (found->face) {
    std::lock_guard<std::recursive_mutex> faceLock(found->face->GetLock());
    const char* psName = FT_Get_Postscript_Name(found->face->GetFace());
    named = psName && Utf8ToWideChar(psName) == name;
  }
  if (named && !ReadProgram(found->bytes, found->program)) found->cff = CffTableOf(found->bytes);
  std::vector<std::string> type1Glyphs;
  if (named && found->program.glyphs.empty() && found->cff.empty())
    found->type1 = ReadType1Glyphs(found->bytes, type1Glyphs);
  if (!named || (found->program.glyphs.empty() && found->cff.empty() && !found->type1)) found = nullptr;
  std::lock_guard<std::mutex> guard(lock);
  if (known.size() >= kRememberedFaces) known.clear();
  known[name] = found;
  return found;
}

// The outline box of a glyph from its header; false for an empty glyph.
bool Box(const ByteString& glyph, std::int16_t box[4]) {
  if (glyph.size() < kGlyphHeader) return false;
  for (int k = 0; k < 4; ++k) box[k] = S16(glyph.data() + 2 + 2 * k);
  return true;
}

// The CID-to-glyph map of the descendant as a stream's bytes; empty for the
// identity.
struct CidMap {
  bool isStream = false;
  ByteString bytes;
  std::uint32_t Glyph(std::uint32_t cid) const {
    if (!isStream) return cid;
    return 2 * cid + 1 < bytes.size() ? U16(bytes.data() + 2 * cid) : 0;
  }
};

// Whether the installed program is the face the subset was cut from: the
// same em, and each glyph the subset holds for a character of its map
// with the same advance, contour count and outline box as the installed
// face's glyph of that character. At least one outline must be compared.
bool SameFace(const Program& subset, const Installed& face, const FontCMap& map, const CidMap& cids) {
  const Program& installed = face.program;
  if (subset.unitsPerEm == 0 || subset.unitsPerEm != installed.unitsPerEm) return false;
  std::size_t compared = 0;
  for (const auto& [code, units] : SortedUnicode(map)) {
    if (code.size() != 2 || units.size() != 1) continue;
    const std::uint32_t cid = U16(reinterpret_cast<const std::uint8_t*>(code.data()));
    const std::uint32_t g = cids.Glyph(cid);
    if (g == 0 || g >= subset.glyphs.size()) continue;
    const ByteString& mine = subset.glyphs[g];
    std::int16_t a[4], b[4];
    if (!Box(mine, a)) continue;
    const std::uint32_t theirs = face.Glyph(static_cast<std::uint32_t>(units[0]));
    if (theirs == 0 || theirs >= installed.glyphs.size()) return false;
    const ByteString& other = installed.glyphs[theirs];
    if (!Box(other, b) || S16(mine.data()) != S16(other.data()) || !std::equal(a, a + 4, b) ||
        subset.advances[g] != installed.advances[theirs])
      return false;
    ++compared;
  }
  return compared > 0;
}

// A SameFace verdict, remembered for the loaded font's description (so for
// as long as that font lives): typing asks at every character.
bool SameFaceOf(const std::shared_ptr<const FontDescription>& description, const std::function<bool()>& decide) {
  static std::mutex lock;
  static std::vector<std::pair<std::weak_ptr<const FontDescription>, bool>> known;
  const auto same = [&](const std::weak_ptr<const FontDescription>& d) {
    return !d.owner_before(description) && !description.owner_before(d);
  };
  {
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& [d, verdict] : known)
      if (same(d)) return verdict;
  }
  const bool verdict = decide();
  std::lock_guard<std::mutex> guard(lock);
  std::erase_if(known, [](const auto& entry) { return entry.first.expired(); });
  known.emplace_back(description, verdict);
  return verdict;
}

const PDFObjectDict* DirectDict(PDFFile& file, const PDFObject* object) {
  return object ? object->GetDirect<PDFObjectDict>(file) : nullptr;
}

PDFObjectDict* CopyOf(const PDFObjectDict& dict) { return static_cast<PDFObjectDict*>(dict.Clone()); }

// The CIDSet of a descriptor with the CID's bit set.
ByteString WithCid(ByteString set, std::uint32_t cid) {
  if (set.size() <= cid / 8) set.resize(cid / 8 + 1, 0);
  set[cid / 8] |= static_cast<std::uint8_t>(0x80 >> (cid % 8));
  return set;
}

// The descriptor's CIDSet, where it has one as a stream, with cid set.
void PutGrownCidSet(PDFFile& file, PDFObjectDict& newDescriptor, const PDFObjectDict& descriptor, std::uint32_t cid) {
  const PDFObject* set = descriptor.Find("CIDSet");
  const PDFObject* direct = set ? set->GetDirectObj(file) : nullptr;
  if (!direct || direct->GetType() != PDF_Obj_Stream) return;
  const ByteString bits =
      WithCid(const_cast<PDFObjectStream*>(static_cast<const PDFObjectStream*>(direct))->GetData(file), cid);
  newDescriptor.Put("CIDSet", *file.AddIndirectObject(NewDecodedStream(bits.data(), bits.size())));
}

// The descendant's /W with the width of cid added after its own entries.
void PutGrownCidWidths(PDFFile& file, PDFObjectDict& newDescendant, const PDFObjectDict& descendant, std::uint32_t cid,
                       float width) {
  PDFObjectArray widths;
  if (const PDFObjectArray* old = descendant.FindDirectP<PDFObjectArray>(file, "W"))
    for (const PDFObject* element : old->Elements())
      if (const PDFObject* direct = element ? element->GetDirectObj(file) : nullptr) widths.Add(*direct);
  widths.Add_Opt(new PDFObjectInt(static_cast<long long>(cid)));
  auto* entry = new PDFObjectArray();
  entry->Add_Opt(new PDFObjectReal(width));
  widths.Add_Opt(entry);
  // Put destroys the copied entry it replaces; Put_Opt would leave it.
  newDescendant.Put("W", widths);
}

// The code a subset already has for the character: one its map reads as
// it whose glyph has an outline in the program.
Codes HeldCode(const FontResource& font, const CIDFontResource& cid, wchar_t character) {
  const std::shared_ptr<FontCMap>& map = font.GetToUnicodeCMap();
  if (!map) return {};
  const Codes code = map->UnicodeToCid(character);
  if (code.size() != 2 || map->CidToUnicode(code) != CharacterUnits(character)) return {};
  const unsigned glyph = font.GetGlyphIndex(code);
  const std::shared_ptr<FreeTypeFace>& face = cid.GetFace();
  if (glyph == 0 || !face || !face->HasGlyph(glyph)) return {};
  std::lock_guard<std::recursive_mutex> lock(face->GetLock());
  if (FT_Load_Glyph(face->GetFace(), glyph, FT_LOAD_NO_SCALE) != 0) return {};
  const bool inked = face->GetFace()->glyph->outline.n_points > 0;
  return inked || character == L' ' ? code : Codes();
}

}  // namespace

void PutSubsetGrowthSide(Repository& repository, const SubsetGrowth& growth, bool grown) {
  PDFFile* file = repository.GetPdfFile();
  const std::shared_ptr<const PDFObjectDict>& dict = grown ? growth.after : growth.before;
  const std::shared_ptr<FontResource>& font = grown ? growth.grown : growth.old;
  if (!file || !dict || !font) return;
  if (const std::shared_ptr<const HeldObjects>& held = grown ? growth.reachedAfter : growth.reachedBefore)
    PutBackHeldObjects(*file, *held);
  file->ChangeIndirectObject(growth.number, dict->Clone());
  repository.GetFontRepository().SetResource(growth.number, font);
  repository.InsertFontIntoDocFontList(font);
}

namespace {

// The grown font dictionary for a composite font, with the code typed
// text takes; null when the font cannot grow.
std::unique_ptr<PDFObjectDict> GrowComposite(PDFFile& file, const FontResource& font, wchar_t character,
                                             Codes& code, bool& held) {
  const Type0FontResource* composite = font.AsComposite();
  if (!composite->GetEncodingCMap().IsIdentity() || composite->GetCollectionCMap()) return nullptr;
  const auto* cid = dynamic_cast<const Type2CIDFontResource*>(composite->GetDescendant().get());
  const std::shared_ptr<const FontDescription> description = cid ? cid->GetFontDescriptor() : nullptr;
  const std::shared_ptr<FontCMap>& oldMap = font.GetToUnicodeCMap();
  if (!cid || !description || description->fontFile.kind != FontFileInfo::kFontFile2 ||
      !description->fontFile.embedded || !oldMap)
    return nullptr;

  // The dictionaries as the file holds them: the font, its descendant and
  // the descendant's descriptor, which must hold the program.
  const PDFObjectDict* dict = DirectDict(file, file.GetObjByID(font.GetReference()->GetNumber()));
  const PDFObjectArray* descendants = dict ? dict->FindDirectP<PDFObjectArray>(file, "DescendantFonts") : nullptr;
  const PDFObjectDict* descendant =
      descendants && descendants->Count() == 1 ? DirectDict(file, descendants->Get(0)) : nullptr;
  const PDFObjectDict* descriptor =
      descendant ? descendant->FindDirectP<PDFObjectDict>(file, "FontDescriptor") : nullptr;
  if (!descriptor || !descriptor->Find("FontFile2")) return nullptr;

  const std::shared_ptr<const Installed> installed = FindInstalled(NameWithoutTag(description->fontName));
  if (!installed || installed->program.glyphs.empty()) return nullptr;

  CidMap cids;
  if (const PDFObject* entry = descendant->Find("CIDToGIDMap")) {
    const PDFObject* direct = entry->GetDirectObj(file);
    if (direct && direct->GetType() == PDF_Obj_Stream) {
      cids.isStream = true;
      cids.bytes = const_cast<PDFObjectStream*>(static_cast<const PDFObjectStream*>(direct))->GetData(file);
    } else if (!direct || direct->GetType() != PDF_Obj_Name ||
               static_cast<const PDFObjectName*>(direct)->GetName() != "Identity") {
      return nullptr;
    }
  }
  Program subset;
  if (!ReadProgram(description->fontFile.program, subset) ||
      !SameFaceOf(description, [&] { return SameFace(subset, *installed, *oldMap, cids); }))
    return nullptr;
  const Program& source = installed->program;
  // A character the subset holds already keeps its code.
  code = HeldCode(font, *cid, character);
  if (!code.empty()) {
    held = true;
    return nullptr;
  }

  const std::uint32_t wanted = installed->Glyph(static_cast<std::uint32_t>(character));
  if (wanted == 0) return nullptr;
  std::vector<std::uint32_t> placed;
  const ByteString program = AppendTrueTypeGlyphs(description->fontFile.program, installed->bytes, {wanted}, placed);
  if (program.empty() || placed.size() != 1) return nullptr;
  // The new glyph's index is its CID: past every CID the font names, so no
  // code of the page's text changes its glyph.
  std::uint32_t newCid = placed[0];
  if (cids.isStream) newCid = std::max<std::uint32_t>(newCid, static_cast<std::uint32_t>(cids.bytes.size() / 2));
  for (const auto& [code, units] : SortedUnicode(*oldMap))
    if (code.size() == 2) newCid = std::max<std::uint32_t>(newCid, U16(reinterpret_cast<const std::uint8_t*>(code.data())) + 1u);
  for (const auto& [listed, width] : cid->GetWidths()) newCid = std::max<std::uint32_t>(newCid, listed + 1);
  if (newCid > kMaxGlyphs || (!cids.isStream && newCid != placed[0])) {
    if (newCid > kMaxGlyphs) return nullptr;
    // An identity map cannot reach the glyph from a higher CID: a map
    // stream is written in its place.
    cids.isStream = true;
    for (std::uint32_t c = 0; c < newCid; ++c) Append16(cids.bytes, c < subset.glyphs.size() ? c : 0);
  }
  code = Codes{static_cast<char>(newCid >> 8), static_cast<char>(newCid & 0xFF)};

  // The program and the descriptor naming it.
  PDFObjectStream* stream = NewDecodedStream(program.data(), program.size());
  stream->GetDict()->Put_Opt("Length1", new PDFObjectInt(static_cast<long long>(program.size())));
  std::unique_ptr<PDFObjectDict> newDescriptor(CopyOf(*descriptor));
  newDescriptor->Put("FontFile2", *file.AddIndirectObject(stream));
  PutGrownCidSet(file, *newDescriptor, *descriptor, newCid);
  // The descendant: the new descriptor, the width, the map.
  std::unique_ptr<PDFObjectDict> newDescendant(CopyOf(*descendant));
  newDescendant->Put("FontDescriptor", *file.AddIndirectObject(newDescriptor.release()));
  PutGrownCidWidths(file, *newDescendant, *descendant, newCid,
                    static_cast<float>(source.advances[wanted]) * 1000.0f / static_cast<float>(source.unitsPerEm));
  if (cids.isStream) {
    ByteString grown = cids.bytes;
    grown.resize(std::max<std::size_t>(grown.size(), 2 * (newCid + 1)), 0);
    Put16(grown, 2 * newCid, placed[0]);
    newDescendant->Put("CIDToGIDMap", *file.AddIndirectObject(NewDecodedStream(grown.data(), grown.size())));
  }
  // The font: the new descendant and the map reading the code.
  std::unique_ptr<PDFObjectDict> grownDict(CopyOf(*dict));
  PDFObjectArray newDescendants;
  newDescendants.Add(*file.AddIndirectObject(newDescendant.release()));
  grownDict->Put("DescendantFonts", newDescendants);
  FontCMap map(*oldMap);
  map.AddUnicodeChar(code, CharacterUnits(character));
  const std::string text = UnicodeMapText(map, 2);
  grownDict->Put("ToUnicode", *file.AddIndirectObject(NewDecodedStream(text.data(), text.size())));
  return grownDict;
}

// A byte code nothing in the font reaches yet: never 0 or the space's 32,
// none the encoding names a glyph for (drawn), the ToUnicode map reads, or
// saved content uses; the lowest among the codes the widths list first, so
// that the list keeps its length, else the lowest. Empty when every code is
// taken.
Codes FreeByteCode(const SimpleFontResource& font, const FontCMap* map, const std::function<bool(unsigned)>& drawn) {
  const std::set<Codes> used = font.GetUsedCodes();
  const auto isFree = [&](unsigned k) {
    const Codes code(1, static_cast<char>(k));
    return k != 0 && k != kSpaceCode && k < kByteCodes && !drawn(k) && !used.count(code) &&
           (!map || map->CidToUnicode(code).empty());
  };
  const unsigned first = font.GetFirstChar();
  const unsigned last = first + static_cast<unsigned>(font.GetWidths().size());
  for (unsigned k = first; k < last && k < kByteCodes; ++k)
    if (isFree(k)) return Codes(1, static_cast<char>(k));
  for (unsigned k = 1; k < kByteCodes; ++k)
    if (isFree(k)) return Codes(1, static_cast<char>(k));
  return {};
}

// The name a /Differences entry gives a typed character: every reader
// turns "uni" and four hex digits into the character.
std::string UniName(wchar_t character) { return "uni" + HexOf(static_cast<unsigned>(character), 4); }

// The grown font dictionary for a simple TrueType font:
// - not symbolic: the code its encoding gives the character, or where it
//   gives none a free code named in /Differences (readers reach the glyph
//   through the name and the program's Unicode cmap, which gains the
//   character);
// - symbolic (drawn by code through the program's (3,0) or (1,0) cmap,
//   which no name reaches): a free code, the glyph put in those cmaps at
//   the code (in a (3,0) cmap of symbol codes at 0xF000 plus the code); the
//   font must have a ToUnicode map, which alone says what its codes read;
// and the code's width, its ToUnicode entry. Null when no code is free or
// the encoding's code means another character.
// A simple font's widths grown to reach byte, which takes typed; codes put
// between the old ends and byte take gap.
void PutGrownWidths(PDFFile& file, PDFObjectDict& grownDict, const PDFObjectDict& dict, long long byte, float typed,
                    const PDFObject& gap) {
  const PDFObjectNumber* firstEntry = dict.FindDirectP<PDFObjectNumber>(file, "FirstChar");
  const PDFObjectArray* oldWidths = dict.FindDirectP<PDFObjectArray>(file, "Widths");
  const long long first = firstEntry && oldWidths ? firstEntry->GetInt() : byte;
  const long long count = oldWidths ? static_cast<long long>(oldWidths->Count()) : 0;
  const long long from = std::min<long long>(first, byte), to = std::max<long long>(first + count - 1, byte);
  PDFObjectArray widths;
  for (long long c = from; c <= to; ++c) {
    if (c == byte)
      widths.Add_Opt(new PDFObjectReal(typed));
    else if (c >= first && c < first + count && oldWidths->Get(static_cast<std::size_t>(c - first)))
      widths.Add(*oldWidths->Get(static_cast<std::size_t>(c - first))->GetDirectObj(file));
    else
      widths.Add(gap);
  }
  grownDict.Put("FirstChar", PDFObjectInt(from));
  grownDict.Put("LastChar", PDFObjectInt(to));
  grownDict.Put("Widths", widths);
}

// The font's ToUnicode map, where it has one, written anew with code reading
// units.
void PutGrownUnicodeMap(PDFFile& file, PDFObjectDict& grownDict, const FontCMap* oldMap, const Codes& code,
                        const std::wstring& units) {
  if (!oldMap) return;
  FontCMap map(*oldMap);
  map.AddUnicodeChar(code, units);
  const std::string text = UnicodeMapText(map, 1);
  grownDict.Put("ToUnicode", *file.AddIndirectObject(NewDecodedStream(text.data(), text.size())));
}

std::unique_ptr<PDFObjectDict> GrowSimple(PDFFile& file, const TrueTypeFontResource& font, wchar_t character,
                                          Codes& code, bool& held) {
  const std::shared_ptr<const FontDescription> description = font.GetFontDescriptor();
  if (!description || description->fontFile.kind != FontFileInfo::kFontFile2 || !description->fontFile.embedded ||
      static_cast<std::uint32_t>(character) >= 0xFFFF)
    return nullptr;
  const bool symbolic = (description->flags & FontDescription::kSymbolic) != 0;
  const PDFObjectDict* dict = DirectDict(file, file.GetObjByID(font.GetReference()->GetNumber()));
  const PDFObjectDict* descriptor = dict ? dict->FindDirectP<PDFObjectDict>(file, "FontDescriptor") : nullptr;
  if (!descriptor || !descriptor->Find("FontFile2")) return nullptr;
  Program subset;
  const ByteString* cmapTable = nullptr;
  if (!ReadProgram(description->fontFile.program, subset) || !(cmapTable = subset.Table("cmap"))) return nullptr;
  const std::shared_ptr<FontCMap>& oldMap = font.GetToUnicodeCMap();
  std::map<std::uint32_t, std::uint32_t> cmap, symbols, roman;
  bool hasSymbols = false, hasRoman = false;
  if (!symbolic) {
    if (!ReadCmap(*cmapTable, kWindows, kWindowsUnicode, cmap)) return nullptr;
  } else {
    hasSymbols = ReadCmap(*cmapTable, kWindows, kWindowsSymbol, symbols);
    hasRoman = ReadCmap(*cmapTable, kMacintosh, kMacintoshRoman, roman);
    if ((!hasSymbols && !hasRoman) || !oldMap) return nullptr;
  }
  const std::shared_ptr<const Installed> installed = FindInstalled(NameWithoutTag(description->fontName));
  if (!installed || installed->program.glyphs.empty()) return nullptr;
  const Program& source = installed->program;
  // The subset's glyphs compared by the characters they draw: through its
  // Unicode cmap, or a symbolic font's codes through its ToUnicode map.
  FontCMap pairs;
  const auto pair = [&](std::uint32_t g, std::wstring units) {
    pairs.AddUnicodeChar(Codes{static_cast<char>(g >> 8), static_cast<char>(g & 0xFF)}, std::move(units));
  };
  if (!symbolic) {
    for (const auto& [c, g] : cmap) pair(g, std::wstring(1, static_cast<wchar_t>(c)));
  } else {
    oldMap->ForEachUnicode([&](const auto& listed, const std::wstring& units) {
      const Codes bytes(listed);
      if (bytes.size() == 1)
        if (const unsigned g = font.GetGlyphIndex(bytes)) pair(g, units);
    });
  }
  if (!SameFaceOf(description, [&] { return SameFace(subset, *installed, pairs, CidMap()); })) return nullptr;
  const std::wstring units = CharacterUnits(character);
  bool named = false;
  if (symbolic) {
    // A code the map reads as the character whose glyph has an outline is
    // the subset's own.
    code = oldMap->UnicodeToCid(character);
    if (code.size() == 1 && oldMap->CidToUnicode(code) == units) {
      const unsigned g = font.GetGlyphIndex(code);
      std::int16_t box[4];
      if (g != 0 && g < subset.glyphs.size() && Box(subset.glyphs[g], box)) {
        held = true;
        return nullptr;
      }
    }
    // Some readers draw a code an /Encoding entry names by that name, even
    // in a symbolic font.
    const bool encoded = dict->Find("Encoding") != nullptr;
    code = FreeByteCode(font, oldMap.get(), [&](unsigned k) {
      const auto listed = font.GetEncoding().find(static_cast<std::uint8_t>(k));
      return font.GetGlyphIndex(Codes(1, static_cast<char>(k))) != 0 || symbols.count(k) ||
             symbols.count(kSymbolOffset + k) || roman.count(k) ||
             (encoded && listed != font.GetEncoding().end() && listed->second != ".notdef");
    });
  } else {
    code = font.ToCharCodeFromEncoding(character);
    if (code.size() == 1) {
      if (oldMap && !oldMap->CidToUnicode(code).empty() && oldMap->CidToUnicode(code) != units) return nullptr;
      if (const auto it = cmap.find(static_cast<std::uint32_t>(character)); it != cmap.end() && it->second != 0) {
        // Drawn already; only a map that lacks the code keeps the text from
        // reading back, and that is not the subset's glyph to add.
        held = !oldMap || oldMap->CidToUnicode(code) == units;
        return nullptr;
      }
    } else {
      // The encoding has no code for it: a free one takes the glyph's name.
      code = FreeByteCode(font, oldMap.get(), [&](unsigned k) {
        const auto listed = font.GetEncoding().find(static_cast<std::uint8_t>(k));
        return listed != font.GetEncoding().end() && listed->second != ".notdef";
      });
      named = true;
    }
  }
  if (code.size() != 1) return nullptr;
  const unsigned byte = static_cast<std::uint8_t>(code[0]);
  const std::uint32_t wanted = installed->Glyph(static_cast<std::uint32_t>(character));
  if (wanted == 0) return nullptr;
  std::vector<std::uint32_t> placed;
  ByteString program = AppendTrueTypeGlyphs(description->fontFile.program, installed->bytes, {wanted}, placed);
  if (program.empty() || placed.size() != 1) return nullptr;
  Program grown;
  if (!ReadProgram(program, grown)) return nullptr;
  ByteString newCmap;
  if (!symbolic) {
    cmap[static_cast<std::uint32_t>(character)] = placed[0];
    newCmap = UnicodeCmap(cmap);
  } else {
    std::vector<Subtable> subtables;
    if (hasRoman) {
      roman[byte] = placed[0];
      subtables.push_back({kMacintosh, kMacintoshRoman, TrimmedSubtable(roman)});
    }
    if (hasSymbols) {
      // Where the subtable holds symbol codes, the new one joins them.
      const bool offset = symbols.empty() || symbols.rbegin()->first >= kSymbolOffset;
      symbols[(offset ? kSymbolOffset : 0) + byte] = placed[0];
      subtables.push_back({kWindows, kWindowsSymbol, SegmentSubtable(symbols)});
    }
    newCmap = CmapTable(subtables);
  }
  if (newCmap.empty()) return nullptr;
  grown.tables["cmap"] = std::move(newCmap);
  program = WriteProgram(grown.tables);

  PDFObjectStream* stream = NewDecodedStream(program.data(), program.size());
  stream->GetDict()->Put_Opt("Length1", new PDFObjectInt(static_cast<long long>(program.size())));
  std::unique_ptr<PDFObjectDict> newDescriptor(CopyOf(*descriptor));
  newDescriptor->Put("FontFile2", *file.AddIndirectObject(stream));
  std::unique_ptr<PDFObjectDict> grownDict(CopyOf(*dict));
  grownDict->Put("FontDescriptor", *file.AddIndirectObject(newDescriptor.release()));
  if (named) PutEncodingDifference(file, *grownDict, font, byte, UniName(character));
  // The widths reach the code; codes put between them take none.
  PutGrownWidths(file, *grownDict, *dict, byte,
                 static_cast<float>(source.advances[wanted]) * 1000.0f / static_cast<float>(source.unitsPerEm),
                 PDFObjectInt(0));
  PutGrownUnicodeMap(file, *grownDict, oldMap.get(), code, units);
  return grownDict;
}


// A glyph's advance, contour count and outline box in font units, as
// FreeType reads them; false when it does not load.
struct Look {
  long advance = 0;
  short contours = 0;
  FT_BBox box{};
  bool operator==(const Look& o) const {
    return advance == o.advance && contours == o.contours && box.xMin == o.box.xMin && box.yMin == o.box.yMin &&
           box.xMax == o.box.xMax && box.yMax == o.box.yMax;
  }
};
bool LookOf(const FreeTypeFace& face, unsigned glyph, Look& out) {
  std::lock_guard<std::recursive_mutex> lock(face.GetLock());
  FT_Face f = face.GetFace();
  if (FT_Load_Glyph(f, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return false;
  out.advance = f->glyph->advance.x;
  out.contours = f->glyph->outline.n_contours;
  FT_Outline_Get_CBox(&f->glyph->outline, &out.box);
  return true;
}
unsigned EmOf(const FreeTypeFace& face) {
  std::lock_guard<std::recursive_mutex> lock(face.GetLock());
  return face.GetFace()->units_per_EM;
}

// Whether the installed OpenType-CFF face is the one a CFF subset was cut
// from: the same em, and each pair (the subset's glyph, the installed
// glyph the same character or name gives) alike in advance, contours and
// box. Pairs whose subset glyph is empty (.notdef stand-ins, spaces) do
// not count; at least one outline must be compared.
bool SameCffFace(const FreeTypeFace& subset, const Installed& installed,
                 const std::vector<std::pair<unsigned, unsigned>>& pairs) {
  if (!installed.face || EmOf(subset) == 0 || EmOf(subset) != EmOf(*installed.face)) return false;
  std::size_t compared = 0;
  for (const auto& [mine, theirs] : pairs) {
    Look a, b;
    if (!LookOf(subset, mine, a) || a.contours == 0) continue;
    if (theirs == 0 || !LookOf(*installed.face, theirs, b) || !(a == b)) return false;
    ++compared;
  }
  return compared > 0;
}

float ThousandthsOf(const Installed& installed, unsigned glyph) {
  Look look;
  if (!LookOf(*installed.face, glyph, look)) return 0;
  return static_cast<float>(look.advance) * 1000.0f / static_cast<float>(EmOf(*installed.face));
}

std::string GlyphName(const FreeTypeFace& face, unsigned glyph) {
  std::lock_guard<std::recursive_mutex> lock(face.GetLock());
  char name[128] = {};
  if (!FT_HAS_GLYPH_NAMES(face.GetFace()) || FT_Get_Glyph_Name(face.GetFace(), glyph, name, sizeof name) != 0)
    return {};
  return name;
}
unsigned GlyphNamed(const FreeTypeFace& face, const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(face.GetLock());
  return FT_Get_Name_Index(face.GetFace(), const_cast<char*>(name.c_str()));
}

constexpr FT_UInt kMatrixValues = 4;  // FreeType gives the scaling part

// A Type 1 face's FontMatrix; false when the face gives none.
bool FontMatrixOf(const FreeTypeFace& face, FT_Fixed (&matrix)[kMatrixValues]) {
  std::lock_guard<std::recursive_mutex> lock(face.GetLock());
  for (FT_UInt i = 0; i < kMatrixValues; ++i)
    if (FT_Get_PS_Font_Value(face.GetFace(), PS_DICT_FONT_MATRIX, i, &matrix[i], sizeof matrix[i]) !=
        static_cast<FT_Long>(sizeof matrix[i]))
      return false;
  return true;
}

// The grown font dictionary for a simple font over a Type 1 subset
// (FontFile, as TeX's tools embed them) of an installed Type 1 face of the
// same FontMatrix: the code the font's encoding gives the character, where
// that code names the installed glyph and draws nothing in the subset; the
// glyph is appended under its name (its subroutines with it), the stream's
// three lengths set, the widths reach the code, ToUnicode gains it.
std::unique_ptr<PDFObjectDict> GrowSimpleType1(PDFFile& file, const Type1FontResource& font, wchar_t character,
                                               Codes& code, bool& held) {
  const std::shared_ptr<const FontDescription> description = font.GetFontDescriptor();
  if (!description || !font.GetFace() || description->fontFile.kind != FontFileInfo::kFontFile ||
      !description->fontFile.embedded || static_cast<std::uint32_t>(character) >= 0xFFFF)
    return nullptr;
  std::vector<std::string> names;
  if (!ReadType1Glyphs(description->fontFile.program, names)) return nullptr;
  const PDFObjectDict* dict = DirectDict(file, file.GetObjByID(font.GetReference()->GetNumber()));
  const PDFObjectDict* descriptor = dict ? dict->FindDirectP<PDFObjectDict>(file, "FontDescriptor") : nullptr;
  if (!descriptor || !descriptor->Find("FontFile")) return nullptr;
  const std::shared_ptr<const Installed> installed = FindInstalled(NameWithoutTag(description->fontName));
  if (!installed || !installed->type1) return nullptr;
  const FreeTypeFace& subset = *font.GetFace();
  const bool same = SameFaceOf(description, [&] {
    FT_Fixed mine[kMatrixValues], theirs[kMatrixValues];
    if (!FontMatrixOf(subset, mine) || !FontMatrixOf(*installed->face, theirs) ||
        !std::equal(std::begin(mine), std::end(mine), std::begin(theirs)))
      return false;
    std::vector<std::pair<unsigned, unsigned>> pairs;
    for (const std::string& name : names)
      if (name != ".notdef")
        if (const unsigned glyph = GlyphNamed(subset, name))
          pairs.emplace_back(glyph, GlyphNamed(*installed->face, name));
    return SameCffFace(subset, *installed, pairs);
  });
  if (!same) return nullptr;
  const std::uint32_t wanted = installed->Glyph(static_cast<std::uint32_t>(character));
  const std::string name = wanted ? GlyphName(*installed->face, wanted) : std::string();
  if (name.empty()) return nullptr;
  const bool has = std::find(names.begin(), names.end(), name) != names.end();
  const std::shared_ptr<FontCMap>& oldMap = font.GetToUnicodeCMap();
  const std::wstring units = CharacterUnits(character);
  code = font.ToCharCodeFromEncoding(character);
  bool named = false;
  if (code.size() == 1 && font.GlyphNameOf(code) == name) {
    if (oldMap && !oldMap->CidToUnicode(code).empty() && oldMap->CidToUnicode(code) != units) return nullptr;
    if (has) {
      held = !oldMap || oldMap->CidToUnicode(code) == units;
      return nullptr;
    }
  } else {
    // A subset's encoding names only the glyphs it holds (TeX's tools
    // write it so): the code the font reads the character at, where it
    // draws nothing, else a free code, takes the added glyph's name.
    if (has) return nullptr;
    // The code the font's map reads as the character (TeX's maps list the
    // whole encoding) is the one readers and the fresh font give it.
    if (code.size() != 1) code = font.ToCharCode(character);
    const std::string reading = code.size() == 1 ? font.GlyphNameOf(code) : std::string();
    const bool open = code.size() == 1 && code[0] != 0 && (reading.empty() || reading == ".notdef") &&
                      !font.GetUsedCodes().count(code) &&
                      (!oldMap || oldMap->CidToUnicode(code).empty() || oldMap->CidToUnicode(code) == units);
    if (!open) code = FreeByteCode(font, oldMap.get(), [&](unsigned k) {
      const auto listed = font.GetEncoding().find(static_cast<std::uint8_t>(k));
      return listed != font.GetEncoding().end() && listed->second != ".notdef";
    });
    named = true;
  }
  if (code.size() != 1) return nullptr;
  const unsigned byte = static_cast<std::uint8_t>(code[0]);
  Type1Lengths lengths;
  const ByteString program = AppendType1Glyph(description->fontFile.program, installed->bytes, name, lengths);
  if (program.empty()) return nullptr;

  PDFObjectStream* stream = NewDecodedStream(program.data(), program.size());
  stream->GetDict()->Put("Length1", PDFObjectInt(static_cast<long long>(lengths.clear)));
  stream->GetDict()->Put("Length2", PDFObjectInt(static_cast<long long>(lengths.encrypted)));
  stream->GetDict()->Put("Length3", PDFObjectInt(static_cast<long long>(lengths.trailer)));
  std::unique_ptr<PDFObjectDict> newDescriptor(CopyOf(*descriptor));
  newDescriptor->Put("FontFile", *file.AddIndirectObject(stream));
  // A CharSet listing the subset's glyphs lists the added one too.
  if (const PDFObjectString* set = descriptor->FindDirectP<PDFObjectString>(file, "CharSet")) {
    std::unique_ptr<PDFObjectString> listed(static_cast<PDFObjectString*>(set->Clone()));
    listed->SetValue(set->GetAsciiString() + "/" + name);
    newDescriptor->Put("CharSet", *listed);
  }
  std::unique_ptr<PDFObjectDict> grownDict(CopyOf(*dict));
  grownDict->Put("FontDescriptor", *file.AddIndirectObject(newDescriptor.release()));
  if (named) PutEncodingDifference(file, *grownDict, font, byte, name);
  PutGrownWidths(file, *grownDict, *dict, byte, ThousandthsOf(*installed, wanted),
                 PDFObjectReal(description->missingWidth));
  PutGrownUnicodeMap(file, *grownDict, oldMap.get(), code, units);
  return grownDict;
}

// A bare CFF program of the kind, or one wrapped as OpenType (whose CFF
// table says whether it is CID-keyed).
bool IsCffProgramKind(std::int32_t kind, std::int32_t bare) {
  return kind == bare || kind == FontFileInfo::kFontFile3OpenType;
}

// A FontFile3 stream of the program, of the old stream's subtype.
PDFObjectStream* ProgramStream(PDFFile& file, const PDFObjectDict& descriptor, const ByteString& program) {
  PDFObjectStream* stream = NewDecodedStream(program.data(), program.size());
  const PDFObject* old = descriptor.Find("FontFile3") ? descriptor.Find("FontFile3")->GetDirectObj(file) : nullptr;
  if (old && old->GetType() == PDF_Obj_Stream)
    if (const PDFObject* subtype = const_cast<PDFObjectStream*>(static_cast<const PDFObjectStream*>(old))
                                       ->GetDict()
                                       ->Find("Subtype"))
      stream->GetDict()->Put("Subtype", *subtype->GetDirectObj(file));
  return stream;
}

// The grown font dictionary for a composite font over Identity-H whose
// descendant is a CID-keyed CFF subset (CIDFontType0, FontFile3 of
// CIDFontType0C): the new CID is the installed glyph's index where the
// subset has no such CID (as producers number them), else past every CID
// the font names; its width in /W, CIDSet and ToUnicode. Null when the
// font cannot grow so.
std::unique_ptr<PDFObjectDict> GrowCompositeCff(PDFFile& file, const FontResource& font, wchar_t character,
                                                Codes& code, bool& held) {
  const Type0FontResource* composite = font.AsComposite();
  if (!composite->GetEncodingCMap().IsIdentity() || composite->GetCollectionCMap()) return nullptr;
  const auto* cid = dynamic_cast<const Type0CIDFontResource*>(composite->GetDescendant().get());
  const std::shared_ptr<const FontDescription> description = cid ? cid->GetFontDescriptor() : nullptr;
  const std::shared_ptr<FontCMap>& oldMap = font.GetToUnicodeCMap();
  if (!cid || !cid->GetFace() || !description ||
      !IsCffProgramKind(description->fontFile.kind, FontFileInfo::kFontFile3CIDFontType0C) ||
      !description->fontFile.embedded || !oldMap)
    return nullptr;
  CffSummary summary;
  if (!ReadCffSummary(CffTableOf(description->fontFile.program), summary) || !summary.cidKeyed) return nullptr;
  const PDFObjectDict* dict = DirectDict(file, file.GetObjByID(font.GetReference()->GetNumber()));
  const PDFObjectArray* descendants = dict ? dict->FindDirectP<PDFObjectArray>(file, "DescendantFonts") : nullptr;
  const PDFObjectDict* descendant =
      descendants && descendants->Count() == 1 ? DirectDict(file, descendants->Get(0)) : nullptr;
  const PDFObjectDict* descriptor =
      descendant ? descendant->FindDirectP<PDFObjectDict>(file, "FontDescriptor") : nullptr;
  if (!descriptor || !descriptor->Find("FontFile3")) return nullptr;
  const std::shared_ptr<const Installed> installed = FindInstalled(NameWithoutTag(description->fontName));
  if (!installed || installed->cff.empty()) return nullptr;
  const bool same = SameFaceOf(description, [&] {
    std::vector<std::pair<unsigned, unsigned>> pairs;
    for (const auto& [listed, units] : SortedUnicode(*oldMap))
      if (listed.size() == 2 && units.size() == 1)
        pairs.emplace_back(cid->GetGlyphIndex(U16(reinterpret_cast<const std::uint8_t*>(listed.data()))),
                           installed->Glyph(static_cast<std::uint32_t>(units[0])));
    return SameCffFace(*cid->GetFace(), *installed, pairs);
  });
  if (!same) return nullptr;
  code = HeldCode(font, *cid, character);
  if (!code.empty()) {
    held = true;
    return nullptr;
  }
  const std::uint32_t wanted = installed->Glyph(static_cast<std::uint32_t>(character));
  if (wanted == 0) return nullptr;
  // CIDs the font names anywhere: the program, ToUnicode, /W.
  std::vector<std::uint32_t> named = summary.cids;
  for (const auto& [listed, units] : SortedUnicode(*oldMap))
    if (listed.size() == 2) named.push_back(U16(reinterpret_cast<const std::uint8_t*>(listed.data())));
  for (const auto& [listed, width] : cid->GetWidths()) named.push_back(listed);
  std::uint32_t newCid = wanted;
  // Inside an OpenType wrapper, CIDs that are their glyph indexes stay so:
  // some readers draw such a font by glyph index.
  bool byIndex = IsOpenTypeCff(description->fontFile.program);
  for (std::uint32_t g = 0; byIndex && g < summary.cids.size(); ++g) byIndex = summary.cids[g] == g;
  if (byIndex) newCid = summary.glyphs;
  if (std::find(named.begin(), named.end(), newCid) != named.end())
    newCid = *std::max_element(named.begin(), named.end()) + 1;
  if (newCid > kMaxGlyphs) return nullptr;
  std::uint32_t gid = 0;
  const ByteString program = AppendCffGlyphTo(description->fontFile.program, installed->bytes, wanted, newCid,
                                              "cid" + std::to_string(newCid), gid);
  if (program.empty()) return nullptr;
  code = Codes{static_cast<char>(newCid >> 8), static_cast<char>(newCid & 0xFF)};

  std::unique_ptr<PDFObjectDict> newDescriptor(CopyOf(*descriptor));
  newDescriptor->Put("FontFile3", *file.AddIndirectObject(ProgramStream(file, *descriptor, program)));
  PutGrownCidSet(file, *newDescriptor, *descriptor, newCid);
  std::unique_ptr<PDFObjectDict> newDescendant(CopyOf(*descendant));
  newDescendant->Put("FontDescriptor", *file.AddIndirectObject(newDescriptor.release()));
  PutGrownCidWidths(file, *newDescendant, *descendant, newCid, ThousandthsOf(*installed, wanted));
  std::unique_ptr<PDFObjectDict> grownDict(CopyOf(*dict));
  PDFObjectArray newDescendants;
  newDescendants.Add(*file.AddIndirectObject(newDescendant.release()));
  grownDict->Put("DescendantFonts", newDescendants);
  FontCMap map(*oldMap);
  map.AddUnicodeChar(code, CharacterUnits(character));
  const std::string text = UnicodeMapText(map, 2);
  grownDict->Put("ToUnicode", *file.AddIndirectObject(NewDecodedStream(text.data(), text.size())));
  return grownDict;
}

// The grown font dictionary for a simple font over a name-keyed CFF subset
// (FontFile3 of Type1C): the code the font's encoding gives the character,
// where that code names the installed glyph's name and draws nothing in
// the subset; the glyph is added under its name, the widths reach the
// code, ToUnicode gains it. Null otherwise.
std::unique_ptr<PDFObjectDict> GrowSimpleCff(PDFFile& file, const Type1FontResource& font, wchar_t character,
                                             Codes& code, bool& held) {
  const std::shared_ptr<const FontDescription> description = font.GetFontDescriptor();
  if (!description || !font.GetFace() ||
      !IsCffProgramKind(description->fontFile.kind, FontFileInfo::kFontFile3Type1C) ||
      !description->fontFile.embedded || static_cast<std::uint32_t>(character) >= 0xFFFF)
    return nullptr;
  CffSummary summary;
  if (!ReadCffSummary(CffTableOf(description->fontFile.program), summary) || summary.cidKeyed) return nullptr;
  const PDFObjectDict* dict = DirectDict(file, file.GetObjByID(font.GetReference()->GetNumber()));
  const PDFObjectDict* descriptor = dict ? dict->FindDirectP<PDFObjectDict>(file, "FontDescriptor") : nullptr;
  if (!descriptor || !descriptor->Find("FontFile3")) return nullptr;
  const std::shared_ptr<const Installed> installed = FindInstalled(NameWithoutTag(description->fontName));
  if (!installed || installed->cff.empty()) return nullptr;
  const FreeTypeFace& subset = *font.GetFace();
  const bool same = SameFaceOf(description, [&] {
    // The subset's glyphs against the installed ones of the same name.
    std::vector<std::pair<unsigned, unsigned>> pairs;
    for (unsigned c = 0; c < 256; ++c) {
      const std::string& name = font.GlyphNameOf(Codes(1, static_cast<char>(c)));
      if (name.empty() || name == ".notdef") continue;
      if (const unsigned mine = GlyphNamed(subset, name)) pairs.emplace_back(mine, GlyphNamed(*installed->face, name));
    }
    return SameCffFace(subset, *installed, pairs);
  });
  if (!same) return nullptr;
  const std::uint32_t wanted = installed->Glyph(static_cast<std::uint32_t>(character));
  const std::string name = wanted ? GlyphName(*installed->face, wanted) : std::string();
  code = font.ToCharCodeFromEncoding(character);
  if (name.empty() || code.size() != 1 || font.GlyphNameOf(code) != name) return nullptr;
  const unsigned byte = static_cast<std::uint8_t>(code[0]);
  const std::shared_ptr<FontCMap>& oldMap = font.GetToUnicodeCMap();
  const std::wstring units = CharacterUnits(character);
  if (oldMap && !oldMap->CidToUnicode(code).empty() && oldMap->CidToUnicode(code) != units) return nullptr;
  if (std::find(summary.names.begin(), summary.names.end(), name) != summary.names.end() ||
      GlyphNamed(subset, name) != 0) {
    held = !oldMap || oldMap->CidToUnicode(code) == units;
    return nullptr;
  }
  std::uint32_t gid = 0;
  const ByteString program = AppendCffGlyphTo(description->fontFile.program, installed->bytes, wanted, 0, name, gid);
  if (program.empty()) return nullptr;

  std::unique_ptr<PDFObjectDict> newDescriptor(CopyOf(*descriptor));
  newDescriptor->Put("FontFile3", *file.AddIndirectObject(ProgramStream(file, *descriptor, program)));
  std::unique_ptr<PDFObjectDict> grownDict(CopyOf(*dict));
  grownDict->Put("FontDescriptor", *file.AddIndirectObject(newDescriptor.release()));
  // The widths reach the code; codes put between them take the missing
  // width, as readers give codes past the array.
  PutGrownWidths(file, *grownDict, *dict, byte, ThousandthsOf(*installed, wanted),
                 PDFObjectReal(description->missingWidth));
  PutGrownUnicodeMap(file, *grownDict, oldMap.get(), code, units);
  return grownDict;
}
}  // namespace

std::shared_ptr<FontResource> ExtendSubsetForCharacter(Repository& repository,
                                                       const std::shared_ptr<FontResource>& given, wchar_t character,
                                                       SubsetGrowth& growth) {
  growth = SubsetGrowth();
  PDFFile* file = repository.GetPdfFile();
  if (!file || !given || !given->GetReference() || character == 0) return nullptr;
  const std::uint32_t number = given->GetReference()->GetNumber();
  FontRepository& fonts = repository.GetFontRepository();
  // A font grown for an earlier character is the one grown again, so two
  // characters never take one code.
  std::shared_ptr<FontResource> font = fonts.FindCached(number);
  if (!font) font = given;
  if (!font->IsEmbeddedSubset() || font->GetSubstitution() != FontResource::kOwnProgram) return nullptr;
  const PDFObjectDict* dict = DirectDict(*file, file->GetObjByID(number));
  if (!dict) return nullptr;
  Codes code;
  bool held = false;
  std::unique_ptr<PDFObjectDict> grownDict;
  if (font->AsComposite()) {
    grownDict = GrowComposite(*file, *font, character, code, held);
    if (!grownDict && !held) grownDict = GrowCompositeCff(*file, *font, character, code, held);
  } else if (dynamic_cast<const TrueTypeFontResource*>(font.get())) {
    grownDict = GrowSimple(*file, static_cast<const TrueTypeFontResource&>(*font), character, code, held);
  } else if (const auto* type1 = dynamic_cast<const Type1FontResource*>(font.get())) {
    grownDict = GrowSimpleCff(*file, *type1, character, code, held);
    if (!grownDict && !held) grownDict = GrowSimpleType1(*file, *type1, character, code, held);
  }
  // A character the subset holds already keeps its code.
  if (held) return font;
  if (!grownDict) return nullptr;
  const std::shared_ptr<const PDFObjectDict> before(CopyOf(*DirectDict(*file, file->GetObjByID(number))));
  const std::shared_ptr<const PDFObjectDict> after(CopyOf(*grownDict));
  file->ChangeIndirectObject(number, grownDict.release());

  std::shared_ptr<FontResource> fresh;
  try {
    fresh = fonts.LoadIndirectResource(number, nullptr);
  } catch (const std::exception&) {
    fresh = nullptr;
  }
  if (!fresh || fresh->ToCharCode(character) != code || !fresh->IsHaveGlyph(character) ||
      !fresh->GivesAdvance(code)) {
    file->ChangeIndirectObject(number, before->Clone());
    fonts.SetResource(number, font);
    // The load listed the fresh font among the document's; the old one
    // stays listed.
    repository.InsertFontIntoDocFontList(font);
    return nullptr;
  }
  repository.InsertFontIntoDocFontList(fresh);
  auto reachedBefore = std::make_shared<HeldObjects>(), reachedAfter = std::make_shared<HeldObjects>();
  HoldObjectsReachedAlone(*file, *before, *after, *reachedBefore);
  HoldObjectsReachedAlone(*file, *after, *before, *reachedAfter);
  growth.reachedBefore = std::move(reachedBefore);
  growth.reachedAfter = std::move(reachedAfter);
  growth.number = number;
  growth.before = before;
  growth.after = after;
  growth.old = font;
  growth.grown = fresh;
  return fresh;
}

}  // namespace Core
