/*
 * Adds one glyph at the end of an OpenType font with CFF outlines, so the glyphs already there
 * keep their indices. AppendOpenTypeCffGlyph splits both fonts into tables, checks that they
 * agree, lets AppendCffGlyph extend the outlines, then brings metrics, glyph count and names in
 * line before WriteSfntTables joins the tables again. A check that fails gives an empty result,
 * and gid is set there only after the last check. AppendCffGlyphTo sends a bare CFF program
 * straight to AppendCffGlyph.
 */
#include "fonts/resources/OpenTypeCffGrowth.h"

#include <algorithm>
#include <map>

#include "fonts/resources/CffGrowth.h"
#include "fonts/resources/SubsetGrowth.h"

namespace Core {

namespace {

constexpr std::uint32_t kOpenTypeCffVersion = 0x4F54544F;  // "OTTO"
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kRecordSize = 16;
constexpr std::size_t kHeadSize = 54;
constexpr std::size_t kHeadUnitsPerEm = 18;
constexpr std::size_t kHheaSize = 36;
constexpr std::size_t kHheaAdvanceMax = 10;
constexpr std::size_t kHheaMinLeftBearing = 12;
constexpr std::size_t kHheaMetricCount = 34;
constexpr std::size_t kMaxpGlyphCount = 4;
constexpr std::size_t kMaxpMinSize = 6;
constexpr std::uint32_t kPostVersion2 = 0x00020000;
constexpr std::uint32_t kPostVersion3 = 0x00030000;
constexpr std::size_t kPostHeaderSize = 32;
// Name indices below 258 mean the standard Macintosh glyph names; 258 is the first string stored
// in the post table itself.
constexpr std::uint32_t kStandardNames = 258;
constexpr std::size_t kMaxNameLength = 255;
// The glyph count is a 16-bit field, so a font of 65534 glyphs can still take one more and one of
// 65535 cannot.
constexpr std::uint32_t kMaxGlyphCount = 65535;
constexpr std::size_t kLongMetric = 4;
constexpr std::size_t kShortMetric = 2;

// These helpers read and write big-endian values without a bounds check; callers test the table
// size first.
std::uint32_t U16(const ByteString& b, std::size_t at) { return static_cast<std::uint32_t>((b[at] << 8) | b[at + 1]); }
// Going through a 16-bit signed type restores the sign: 0xFFF6 reads as -10.
std::int32_t S16(const ByteString& b, std::size_t at) { return static_cast<std::int16_t>(U16(b, at)); }
std::uint32_t U32(const ByteString& b, std::size_t at) { return (U16(b, at) << 16) | U16(b, at + 2); }
void Put16(ByteString& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}
void Put32(ByteString& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v >> 16);
  Put16(b, at + 2, v & 0xFFFF);
}
void Append16(ByteString& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}


// The program's tables by tag; false for anything but a whole, sound
// OpenType-CFF table directory.
bool ReadTables(const ByteString& program, std::map<std::string, ByteString>& tables) {
  if (!IsOpenTypeCff(program)) return false;
  const std::size_t count = U16(program, 4);
  // Ten tables need 12 + 160 = 172 bytes for the directory alone.
  if (count == 0 || kHeaderSize + count * kRecordSize > program.size()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t record = kHeaderSize + i * kRecordSize;
    const std::string tag(program.begin() + static_cast<std::ptrdiff_t>(record),
                          program.begin() + static_cast<std::ptrdiff_t>(record + 4));
    const std::size_t offset = U32(program, record + 8), length = U32(program, record + 12);
    // Testing the offset first keeps the subtraction from wrapping below zero.
    if (offset > program.size() || length > program.size() - offset) return false;
    // A tag that occurs twice is refused, since emplace does not insert it again.
    if (!tables.emplace(tag, ByteString(program.begin() + static_cast<std::ptrdiff_t>(offset),
                                        program.begin() + static_cast<std::ptrdiff_t>(offset + length)))
             .second)
      return false;
  }
  return true;
}

// A glyph's advance and left side bearing from a program's hhea and hmtx.
bool MetricOf(const std::map<std::string, ByteString>& tables, std::uint32_t glyph, std::uint32_t glyphs,
              std::uint32_t& advance, std::int32_t& bearing) {
  const auto hhea = tables.find("hhea"), hmtx = tables.find("hmtx");
  if (hhea == tables.end() || hmtx == tables.end() || hhea->second.size() < kHheaSize) return false;
  // The table starts with this many pairs of advance and bearing; the glyphs after them store a
  // bearing only and share the last advance. With 3 pairs, glyph 5 takes its advance from byte 8
  // and its bearing from byte 16.
  const std::uint32_t longs = U16(hhea->second, kHheaMetricCount);
  if (longs == 0 || longs > glyphs || glyph >= glyphs ||
      hmtx->second.size() < longs * kLongMetric + (glyphs - longs) * kShortMetric)
    return false;
  const ByteString& m = hmtx->second;
  if (glyph < longs) {
    advance = U16(m, glyph * kLongMetric);
    bearing = S16(m, glyph * kLongMetric + 2);
  } else {
    advance = U16(m, (longs - 1) * kLongMetric);
    bearing = S16(m, longs * kLongMetric + (glyph - longs) * kShortMetric);
  }
  return true;
}

std::uint32_t GlyphCount(const std::map<std::string, ByteString>& tables) {
  const auto maxp = tables.find("maxp");
  // A missing or short table counts as 0 glyphs, which the caller refuses for the program and
  // MetricOf refuses for the source.
  return maxp == tables.end() || maxp->second.size() < kMaxpMinSize ? 0 : U16(maxp->second, kMaxpGlyphCount);
}

// Variation data describes the existing glyphs and is not extended here, so such fonts are turned
// down.
bool IsVariable(const std::map<std::string, ByteString>& tables) {
  for (const char* tag : {"fvar", "gvar", "avar", "HVAR", "MVAR", "CFF2"})
    if (tables.count(tag)) return true;
  return false;
}

// The post table with the new glyph named; a version 2 table that cannot
// be read soundly becomes version 3 (no names), as do the versions that
// list no per-glyph names for a count that changed.
ByteString GrownPost(const ByteString& post, std::uint32_t glyphs, const std::string& name) {
  // Empty is the failure result; the caller then gives up on the whole glyph.
  if (post.size() < kPostHeaderSize) return {};
  const std::uint32_t version = U32(post, 0);
  if (version == kPostVersion3) return post;
  ByteString without(post.begin(), post.begin() + static_cast<std::ptrdiff_t>(kPostHeaderSize));
  Put32(without, 0, kPostVersion3);
  if (version != kPostVersion2 || name.empty() || name.size() > kMaxNameLength) return without;
  if (post.size() < kPostHeaderSize + 2 + glyphs * kShortMetric || U16(post, kPostHeaderSize) != glyphs)
    return without;
  const std::size_t namesAt = kPostHeaderSize + 2 + glyphs * kShortMetric;
  std::uint32_t names = 0;
  // Each name is a length byte followed by that many characters, and the walk has to end exactly
  // at the table's end.
  for (std::size_t at = namesAt; at < post.size(); at += 1 + post[at]) {
    if (at + 1 + post[at] > post.size()) return without;
    ++names;
  }
  // An index past the stored names would come to mean the new name once that is appended.
  for (std::uint32_t g = 0; g < glyphs; ++g)
    if (const std::uint32_t index = U16(post, kPostHeaderSize + 2 + g * kShortMetric);
        index >= kStandardNames + names)
      return without;
  ByteString out(post.begin(), post.begin() + static_cast<std::ptrdiff_t>(namesAt));
  Put16(out, kPostHeaderSize, glyphs + 1);
  // The new index closes the index array, ahead of the strings: with 40 stored names it is 298,
  // the string appended last.
  Append16(out, kStandardNames + names);
  out.insert(out.end(), post.begin() + static_cast<std::ptrdiff_t>(namesAt), post.end());
  out.push_back(static_cast<std::uint8_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  return out;
}


}  // namespace

bool IsOpenTypeCff(const ByteString& program) {
  return program.size() >= kHeaderSize && U32(program, 0) == kOpenTypeCffVersion;
}

ByteString AppendOpenTypeCffGlyph(const ByteString& program, const ByteString& source, std::uint32_t glyph,
                                  std::uint32_t cid, const std::string& name, std::uint32_t& gid) {
  std::map<std::string, ByteString> tables, from;
  if (!ReadTables(program, tables) || !ReadTables(source, from) || IsVariable(tables) || IsVariable(from))
    return {};
  for (const char* tag : {"CFF ", "hmtx", "hhea", "maxp", "head"})
    if (!tables.count(tag)) return {};
  // The outline and its metrics are copied unscaled, so both fonts need the same units per em. A
  // source without a head table gets an empty one from the lookup and fails the size test.
  if (tables["head"].size() < kHeadSize || from["head"].size() < kHeadSize ||
      U16(tables["head"], kHeadUnitsPerEm) != U16(from["head"], kHeadUnitsPerEm))
    return {};
  const std::uint32_t glyphs = GlyphCount(tables), sourceGlyphs = GlyphCount(from);
  CffSummary summary;
  if (glyphs == 0 || glyphs >= kMaxGlyphCount || !ReadCffSummary(tables["CFF "], summary) ||
      summary.glyphs != glyphs)
    return {};
  std::uint32_t advance = 0, unused = 0;
  std::int32_t bearing = 0, ignored = 0;
  // The program's own metrics must be whole before they are rewritten.
  if (!MetricOf(tables, glyphs - 1, glyphs, unused, ignored) ||
      !MetricOf(from, glyph, sourceGlyphs, advance, bearing))
    return {};
  std::uint32_t added = 0;
  ByteString cff = AppendCffGlyph(tables["CFF "], source, glyph, cid, added);
  // The new outline must land right after the old ones, or it would not line up with the metrics
  // appended below.
  if (cff.empty() || added != glyphs) return {};

  ByteString hmtx;
  // Every glyph gets a full pair, so the new glyph can have its own advance. MetricOf cannot fail
  // here, as the check of the last glyph covered the whole table.
  for (std::uint32_t g = 0; g < glyphs; ++g) {
    std::uint32_t a = 0;
    std::int32_t b = 0;
    MetricOf(tables, g, glyphs, a, b);
    Append16(hmtx, a);
    Append16(hmtx, static_cast<std::uint32_t>(b) & 0xFFFF);
  }
  Append16(hmtx, advance);
  Append16(hmtx, static_cast<std::uint32_t>(bearing) & 0xFFFF);
  ByteString& hhea = tables["hhea"];
  Put16(hhea, kHheaMetricCount, glyphs + 1);
  Put16(hhea, kHheaAdvanceMax, std::max(U16(hhea, kHheaAdvanceMax), advance));
  // The mask turns a negative bearing back into 16 bits: -10 is stored as 0xFFF6.
  Put16(hhea, kHheaMinLeftBearing,
        static_cast<std::uint32_t>(std::min(S16(hhea, kHheaMinLeftBearing), bearing)) & 0xFFFF);
  Put16(tables["maxp"], kMaxpGlyphCount, glyphs + 1);
  if (const auto post = tables.find("post"); post != tables.end()) {
    ByteString grown = GrownPost(post->second, glyphs, name);
    if (grown.empty()) return {};
    post->second = std::move(grown);
  }
  tables["hmtx"] = std::move(hmtx);
  tables["CFF "] = std::move(cff);
  // These tables hold data sized to the old glyph count, or a signature over the old bytes, so
  // they are dropped.
  for (const char* sized : {"hdmx", "LTSH", "vhea", "vmtx", "DSIG"}) tables.erase(sized);
  gid = added;
  return WriteSfntTables(std::move(tables), kOpenTypeCffVersion);
}

ByteString AppendCffGlyphTo(const ByteString& program, const ByteString& source, std::uint32_t glyph,
                            std::uint32_t cid, const std::string& name, std::uint32_t& gid) {
  if (IsOpenTypeCff(program)) return AppendOpenTypeCffGlyph(program, source, glyph, cid, name, gid);
  return AppendCffGlyph(program, source, glyph, cid, gid);
}

}  // namespace Core
