/*
 * Adds one glyph of a source font to an existing CFF font program by parsing both into memory,
 * changing the parsed form and writing a whole new program. The readers fill a Cff from the bytes,
 * and WriteCff lays it out again with newly computed offsets. Between the two, the glyph's
 * charstring is flattened: its subroutine calls are replaced by the code they reach, so the glyph
 * no longer needs the source's subroutines, and its width is restated against the target's Private
 * DICT. Malformed or unsupported input makes a reader return false, which AppendCffGlyph reports
 * as an empty result.
 */
#include "fonts/resources/CffGrowth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace Core {

namespace {

// The count field of an INDEX has two bytes, so this is the most charstrings a program can hold.
// It also bounds the CIDs accepted, which the charset stores in two bytes.
constexpr std::uint32_t kMaxGlyphs = 0xFFFF;
constexpr std::uint8_t kCffMajor = 1;
constexpr std::size_t kSfntHeader = 12;
constexpr std::size_t kSfntRecord = 16;
constexpr std::uint32_t kOpenTypeCff = 0x4F54544F;  // 'OTTO'
// Type 2 limits: subroutine nesting, argument stack, charstring bytes.
constexpr int kMaxCallDepth = 10;
constexpr std::size_t kMaxStack = 48;
constexpr std::size_t kMaxCharstring = 65535;
// Strings every CFF program has without its String INDEX.
constexpr std::uint32_t kStandardStrings = 391;
// The standard string count a predefined ISOAdobe charset reaches.
constexpr std::uint32_t kIsoAdobeLast = 228;

// DICT operators (escaped ones as 1200 + the second byte).
constexpr int kOpCharset = 15;
constexpr int kOpEncoding = 16;
constexpr int kOpCharStrings = 17;
constexpr int kOpPrivate = 18;
constexpr int kOpSubrs = 19;
constexpr int kOpDefaultWidth = 20;
constexpr int kOpNominalWidth = 21;
constexpr int kOpCharstringType = 1206;
constexpr int kOpRos = 1230;
constexpr int kOpCidCount = 1234;
constexpr int kOpFdArray = 1236;
constexpr int kOpFdSelect = 1237;
constexpr int kDefaultCidCount = 8720;

// Type 2 operators.
constexpr std::uint8_t kHstem = 1, kVstem = 3, kVmoveto = 4, kCallsubr = 10, kReturn = 11, kEscape = 12,
                       kEndchar = 14, kHstemhm = 18, kHintmask = 19, kCntrmask = 20, kRmoveto = 21, kHmoveto = 22,
                       kVstemhm = 23, kShortInt = 28, kCallgsubr = 29, kFixed = 255;
// Escaped operators that keep to the stack-clearing rule: dotsection and
// the four flex forms. Every other escaped one computes on the stack.
constexpr std::uint8_t kDotsection = 0, kHflex = 34, kFlex = 35, kHflex1 = 36, kFlex1 = 37;

// Reads n bytes as a big-endian number without a bounds check, so callers test the length first.
// With n up to 4 nothing is shifted out of the result.
std::uint32_t Be(const std::uint8_t* p, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < n; ++k) v = (v << 8) | p[k];
  return v;
}
// Writes the low n bytes of v, highest first, and drops what lies above them: 0x0102 with n = 2
// gives 01 02. The value must therefore fit the width asked for.
void Append(ByteString& out, std::uint32_t v, std::size_t n) {
  for (std::size_t k = n; k-- > 0;) out.push_back(static_cast<std::uint8_t>((v >> (8 * k)) & 0xFF));
}

// An INDEX read from bytes at the offset; end is just past it.
bool ReadIndex(const ByteString& bytes, std::size_t at, std::vector<ByteString>& items, std::size_t& end) {
  // The start is passed by value, so a caller may pass the same variable for the start and the end
  // and step through consecutive INDEXes. On failure the items may be partly filled and the end is
  // unset.
  items.clear();
  if (at + 2 > bytes.size()) return false;
  const std::size_t count = Be(bytes.data() + at, 2);
  // An empty INDEX is just its two count bytes, with no offset size and no offsets, so the next
  // structure starts right after them.
  if (count == 0) {
    end = at + 2;
    return true;
  }
  if (at + 3 > bytes.size()) return false;
  const std::size_t size = bytes[at + 2];
  if (size < 1 || size > 4) return false;
  const std::size_t offsets = at + 3;
  if (offsets + (count + 1) * size > bytes.size()) return false;
  // Offsets count from the byte before the data, so the first one is 1 and the base is set one
  // byte back. With the INDEX at 0, two items, one-byte offsets and the values 1, 4, 6, the base
  // is 5: the items are bytes 6 to 8 and 9 to 10, and the end is 11.
  const std::size_t base = offsets + (count + 1) * size - 1;
  std::size_t previous = Be(bytes.data() + offsets, size);
  if (previous != 1) return false;
  for (std::size_t i = 1; i <= count; ++i) {
    const std::size_t next = Be(bytes.data() + offsets + i * size, size);
    // Offsets may repeat, which gives an empty item, but may not fall. Without this test the
    // iterator range below could run backwards or past the buffer.
    if (next < previous || base + next > bytes.size()) return false;
    items.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(base + previous),
                       bytes.begin() + static_cast<std::ptrdiff_t>(base + next));
    previous = next;
  }
  end = base + previous;
  return true;
}

void WriteIndex(ByteString& out, const std::vector<ByteString>& items) {
  Append(out, static_cast<std::uint32_t>(items.size()), 2);
  if (items.empty()) return;
  // The largest offset written is the data size plus 1, so that sum picks the offset width. 254
  // bytes of data give 255 and one-byte offsets; 255 bytes give 256 and need two.
  std::size_t total = 1;
  for (const ByteString& item : items) total += item.size();
  const std::size_t size = total <= 0xFF ? 1 : total <= 0xFFFF ? 2 : total <= 0xFFFFFF ? 3 : 4;
  out.push_back(static_cast<std::uint8_t>(size));
  std::size_t offset = 1;
  Append(out, static_cast<std::uint32_t>(offset), size);
  for (const ByteString& item : items) Append(out, static_cast<std::uint32_t>(offset += item.size()), size);
  for (const ByteString& item : items) out.insert(out.end(), item.begin(), item.end());
}

// A DICT entry: its operator, the operand bytes as read and their values.
struct Entry {
  // Operators of one byte keep their value and escaped ones start at 1200, so both kinds share one
  // integer without clashing: 12 followed by 30 becomes 1230.
  int op = 0;
  // The raw bytes are kept so that an entry can be written back exactly, with no re-encoding of
  // reals. The values serve lookups.
  ByteString operands;
  std::vector<double> values;
};
using Dict = std::vector<Entry>;

// Operands come before their operator, so they gather in one pending entry that is stored when the
// operator byte arrives. Reserved lead bytes make the read fail.
bool ReadDict(const ByteString& bytes, Dict& out) {
  out.clear();
  Entry entry;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::uint8_t b = bytes[at];
    const std::size_t start = at;
    if (b <= 21) {
      entry.op = b;
      if (b == kEscape) {
        if (at + 1 >= bytes.size()) return false;
        entry.op = 1200 + bytes[at + 1];
        ++at;
      }
      ++at;
      out.push_back(std::move(entry));
      entry = Entry();
      continue;
    }
    double value = 0;
    if (b == 28) {
      if (at + 3 > bytes.size()) return false;
      value = static_cast<std::int16_t>(Be(bytes.data() + at + 1, 2));
      at += 3;
    } else if (b == 29) {
      if (at + 5 > bytes.size()) return false;
      value = static_cast<std::int32_t>(Be(bytes.data() + at + 1, 4));
      at += 5;
    } else if (b == 30) {
      // A real: nibbles to 0xF (private widths may be written so).
      ++at;
      bool ended = false;
      std::string text;
      while (at < bytes.size() && !ended) {
        const std::uint8_t nibbles = bytes[at++];
        // Two nibbles per byte spell the number as text for strtod. The bytes E2 A2 5F give
        // "-2.25", where the last F ends it; after an F in the high half the low half is ignored.
        for (const int nibble : {nibbles >> 4, nibbles & 0xF}) {
          if (ended) break;
          if (nibble <= 9) text += static_cast<char>('0' + nibble);
          else if (nibble == 0xA) text += '.';
          else if (nibble == 0xB) text += 'E';
          else if (nibble == 0xC) text += "E-";
          else if (nibble == 0xE) text += '-';
          else if (nibble == 0xF) ended = true;
          else return false;
        }
      }
      if (!ended) return false;
      char* end = nullptr;
      value = std::strtod(text.c_str(), &end);
      if (text.empty() || end != text.c_str() + text.size()) return false;
    } else if (b >= 32 && b <= 246) {
      // One byte covers -107 to 107. The two-byte forms below go on from there: 247 0 is 108, 250
      // 255 is 1131, and 251 0 is -108.
      value = b - 139;
      ++at;
    } else if (b >= 247 && b <= 250) {
      if (at + 2 > bytes.size()) return false;
      value = (b - 247) * 256 + bytes[at + 1] + 108;
      at += 2;
    } else if (b >= 251 && b <= 254) {
      if (at + 2 > bytes.size()) return false;
      value = -(b - 251) * 256 - bytes[at + 1] - 108;
      at += 2;
    } else {
      return false;
    }
    entry.operands.insert(entry.operands.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at));
    entry.values.push_back(value);
  }
  // Operands left over with no operator after them mean the DICT was cut short, so it is refused.
  return entry.operands.empty();
}

// Returns the first entry with the operator, or null. The pointer goes into the DICT's vector and
// is valid while that vector is unchanged.
const Entry* Find(const Dict& dict, int op) {
  for (const Entry& e : dict)
    if (e.op == op) return &e;
  return nullptr;
}
double ValueOf(const Dict& dict, int op, double fallback) {
  const Entry* e = Find(dict, op);
  // An entry whose operand count is not exactly one is treated like a missing one and yields the
  // fallback.
  return e && e->values.size() == 1 ? e->values[0] : fallback;
}

void WriteOperator(ByteString& out, int op) {
  if (op >= 1200) {
    out.push_back(kEscape);
    out.push_back(static_cast<std::uint8_t>(op - 1200));
  } else {
    out.push_back(static_cast<std::uint8_t>(op));
  }
}
// An integer in five bytes, so a DICT's size does not hang on its offsets.
void WriteFixedInt(ByteString& out, std::uint32_t v) {
  out.push_back(29);
  Append(out, v, 4);
}

// A DICT written back without the entries named, then those given with
// five-byte integers.
ByteString WriteDict(const Dict& dict, const std::vector<int>& dropped,
                     const std::vector<std::pair<int, std::vector<std::uint32_t>>>& added) {
  // Entries kept go out in their order with their operand bytes as read, and the added ones
  // follow. Equal DICTs thus give equal bytes, which AppendCffGlyph relies on to compare Private
  // DICTs.
  ByteString out;
  for (const Entry& e : dict) {
    if (std::find(dropped.begin(), dropped.end(), e.op) != dropped.end()) continue;
    out.insert(out.end(), e.operands.begin(), e.operands.end());
    WriteOperator(out, e.op);
  }
  for (const auto& [op, values] : added) {
    for (std::uint32_t v : values) WriteFixedInt(out, v);
    WriteOperator(out, op);
  }
  return out;
}

// A Private DICT and its local subroutines.
struct Private {
  Dict dict;
  std::vector<ByteString> subrs;
};

// The entry holds the size first and then the offset from the start of the program. A null entry,
// meaning no Private operator, is refused, so a Cff that was read has private data for its glyphs.
bool ReadPrivate(const ByteString& bytes, const Entry* entry, Private& out) {
  if (!entry || entry->values.size() != 2) return false;
  const double size = entry->values[0], offset = entry->values[1];
  if (size < 0 || offset < 0 || offset + size > static_cast<double>(bytes.size())) return false;
  const auto from = static_cast<std::size_t>(offset);
  if (!ReadDict(ByteString(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                           bytes.begin() + static_cast<std::ptrdiff_t>(from + static_cast<std::size_t>(size))),
                out.dict))
    return false;
  if (const Entry* subrs = Find(out.dict, kOpSubrs)) {
    if (subrs->values.size() != 1 || subrs->values[0] <= 0) return false;
    std::size_t end = 0;
    // The Subrs offset counts from the start of the Private DICT, not of the program, hence the
    // addition of from.
    if (!ReadIndex(bytes, from + static_cast<std::size_t>(subrs->values[0]), out.subrs, end)) return false;
  }
  return true;
}

// A CFF program of one font, read whole.
struct Cff {
  ByteString name;
  Dict top;
  std::vector<ByteString> strings, globals, charstrings;
  // Glyph 0 has entry 0. This list runs parallel to charstrings, and fdSelect does too in a
  // CID-keyed font, so a glyph added to one must be added to the others.
  std::vector<std::uint32_t> charset;  // SID or CID per glyph
  bool cidKeyed = false;
  Private priv;                        // name-keyed
  std::vector<Dict> fonts;             // CID-keyed: FDArray
  std::vector<Private> privates;       // CID-keyed: each font's
  std::vector<std::uint8_t> fdSelect;  // CID-keyed: per glyph
  ByteString encoding;                 // a custom encoding's bytes
  // Set to 0 or 1 for a name-keyed font that uses a predefined encoding. When it is empty in such
  // a font, the bytes in encoding are written instead.
  std::optional<std::uint32_t> predefinedEncoding;

  // Needs a gid below the glyph count. The index into privates is within range because
  // ReadFdSelect checks the selectors against the number of fonts.
  const Private& PrivateOf(std::uint32_t gid) const { return cidKeyed ? privates[fdSelect[gid]] : priv; }
  std::string StringOf(std::uint32_t sid) const;
};

// The standard strings matter only to compare names across programs: a
// SID below 391 names the same string in every program, so it is kept as
// a number and never spelled.
std::string Cff::StringOf(std::uint32_t sid) const {
  // The leading byte 1 keeps a standard SID from matching a custom string made of the same digits:
  // SID 34 becomes byte 1 followed by "34", not plain "34".
  if (sid < kStandardStrings) return "\x01" + std::to_string(sid);
  const std::size_t i = sid - kStandardStrings;
  // A SID past the String INDEX gives an empty string, which AppendCffGlyph takes as a name it
  // cannot use.
  return i < strings.size() ? std::string(strings[i].begin(), strings[i].end()) : std::string();
}

// Turns an operand into a position that lies inside the buffer, and fails on a missing entry or a
// value outside it. The structure found there still needs its own length checks.
bool OffsetOf(const Dict& dict, int op, const ByteString& bytes, std::size_t& at) {
  const Entry* e = Find(dict, op);
  if (!e || e->values.size() != 1 || e->values[0] < 0 || e->values[0] >= static_cast<double>(bytes.size()))
    return false;
  at = static_cast<std::size_t>(e->values[0]);
  return true;
}

bool ReadCharset(const ByteString& bytes, std::size_t at, std::size_t glyphs, std::vector<std::uint32_t>& out) {
  // Glyph 0 is not stored in the charset and is implied to be 0, so the list starts with it and
  // reading goes on from glyph 1.
  out.assign(1, 0);
  if (at >= bytes.size()) return false;
  const std::uint8_t format = bytes[at++];
  while (out.size() < glyphs) {
    if (format == 0) {
      if (at + 2 > bytes.size()) return false;
      out.push_back(Be(bytes.data() + at, 2));
      at += 2;
    } else if (format == 1 || format == 2) {
      const std::size_t left = format == 1 ? 1 : 2;
      if (at + 2 + left > bytes.size()) return false;
      const std::uint32_t first = Be(bytes.data() + at, 2);
      // A range stores how many glyphs follow its first, hence the 1 added: first 34 with 2 left
      // gives 34, 35 and 36. The loop below stops at the glyph count even when the range goes
      // further.
      const std::uint32_t count = Be(bytes.data() + at + 2, left) + 1;
      at += 2 + left;
      for (std::uint32_t k = 0; k < count && out.size() < glyphs; ++k) out.push_back(first + k);
    } else {
      return false;
    }
  }
  return true;
}

// The bytes of a custom encoding (its codes name glyph indexes, so glyphs
// appended leave it true).
bool ReadEncoding(const ByteString& bytes, std::size_t at, ByteString& out) {
  if (at + 2 > bytes.size()) return false;
  const std::uint8_t format = bytes[at];
  std::size_t size = 0;
  if ((format & 0x7F) == 0) size = 2 + bytes[at + 1];
  else if ((format & 0x7F) == 1) size = 2 + 2 * static_cast<std::size_t>(bytes[at + 1]);
  else return false;
  // The high bit of the format announces supplements after the main table: a count byte, then
  // three bytes for each. Format 0x81 with two ranges takes 6 bytes, and one supplement adds 4, so
  // 10 are copied.
  if (format & 0x80) {
    if (at + size >= bytes.size()) return false;
    size += 1 + 3 * static_cast<std::size_t>(bytes[at + size]);
  }
  if (at + size > bytes.size()) return false;
  out.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
  return true;
}

bool ReadFdSelect(const ByteString& bytes, std::size_t at, std::size_t glyphs, std::size_t fonts,
                  std::vector<std::uint8_t>& out) {
  out.clear();
  if (at >= bytes.size()) return false;
  const std::uint8_t format = bytes[at];
  if (format == 0) {
    if (at + 1 + glyphs > bytes.size()) return false;
    out.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1),
               bytes.begin() + static_cast<std::ptrdiff_t>(at + 1 + glyphs));
  } else if (format == 3) {
    if (at + 3 > bytes.size()) return false;
    const std::size_t ranges = Be(bytes.data() + at + 1, 2);
    if (at + 3 + 3 * ranges + 2 > bytes.size()) return false;
    for (std::size_t r = 0; r < ranges; ++r) {
      const std::uint8_t* p = bytes.data() + at + 3 + 3 * r;
      const std::uint32_t first = Be(p, 2);
      const std::uint32_t next = Be(p + 3, 2);  // the next range's first, or the sentinel
      // Ranges must join without gaps, starting at glyph 0, so the output size is also the next
      // glyph expected. The second test keeps the unsigned difference below from wrapping to a
      // huge count.
      if (first != out.size() || next < first) return false;
      out.insert(out.end(), next - first, p[2]);
    }
    // The last value read as next is the sentinel, which has to equal the glyph count.
    if (out.size() != glyphs) return false;
  } else {
    return false;
  }
  return std::all_of(out.begin(), out.end(), [&](std::uint8_t fd) { return fd < fonts; });
}

bool ReadCff(const ByteString& bytes, Cff& out) {
  if (bytes.size() < 4 || bytes[0] != kCffMajor) return false;
  // The third byte gives the header's size, and the Name INDEX starts there. The Top DICT, String
  // and global subroutine INDEXes follow directly, so the chain below has to run in this order.
  const std::size_t header = bytes[2];
  std::vector<ByteString> names, tops;
  std::size_t at = 0;
  if (!ReadIndex(bytes, header, names, at) || names.size() != 1 || !ReadIndex(bytes, at, tops, at) ||
      tops.size() != 1 || !ReadIndex(bytes, at, out.strings, at) || !ReadIndex(bytes, at, out.globals, at) ||
      !ReadDict(tops[0], out.top))
    return false;
  out.name = names[0];
  // Charstrings of another type would be misread by the flattening walk, so they are refused. A
  // missing operator means type 2.
  if (ValueOf(out.top, kOpCharstringType, 2) != 2) return false;
  std::size_t charstrings = 0, end = 0;
  if (!OffsetOf(out.top, kOpCharStrings, bytes, charstrings) ||
      !ReadIndex(bytes, charstrings, out.charstrings, end) || out.charstrings.empty() ||
      out.charstrings.size() > kMaxGlyphs)
    return false;
  const std::size_t glyphs = out.charstrings.size();
  const double charset = ValueOf(out.top, kOpCharset, 0);
  out.cidKeyed = Find(out.top, kOpRos) != nullptr;
  if (charset == 0 && !out.cidKeyed) {
    // ISOAdobe: glyph n is SID n.
    if (glyphs > kIsoAdobeLast + 1) return false;
    out.charset.clear();
    for (std::uint32_t g = 0; g < glyphs; ++g) out.charset.push_back(g);
  } else {
    std::size_t charsetAt = 0;
    // Values 0 to 2 are numbers of predefined charsets rather than offsets. Those not handled
    // above are refused, as is a CID-keyed font without a charset of its own.
    if (charset <= 2 || !OffsetOf(out.top, kOpCharset, bytes, charsetAt) ||
        !ReadCharset(bytes, charsetAt, glyphs, out.charset))
      return false;
  }
  if (out.cidKeyed) {
    std::size_t fdArray = 0, fdSelect = 0;
    std::vector<ByteString> fonts;
    if (!OffsetOf(out.top, kOpFdArray, bytes, fdArray) || !OffsetOf(out.top, kOpFdSelect, bytes, fdSelect) ||
        !ReadIndex(bytes, fdArray, fonts, end) || fonts.empty() || fonts.size() > 0xFF)
      return false;
    for (const ByteString& font : fonts) {
      Dict dict;
      Private priv;
      if (!ReadDict(font, dict) || !ReadPrivate(bytes, Find(dict, kOpPrivate), priv)) return false;
      out.fonts.push_back(std::move(dict));
      out.privates.push_back(std::move(priv));
    }
    if (!ReadFdSelect(bytes, fdSelect, glyphs, fonts.size(), out.fdSelect)) return false;
  } else {
    if (!ReadPrivate(bytes, Find(out.top, kOpPrivate), out.priv)) return false;
    const double encoding = ValueOf(out.top, kOpEncoding, 0);
    // As with the charset, small values are not offsets: 0 and 1 select a predefined encoding, and
    // larger ones point to a custom table.
    if (encoding <= 1) {
      out.predefinedEncoding = static_cast<std::uint32_t>(encoding);
    } else {
      std::size_t encodingAt = 0;
      if (!OffsetOf(out.top, kOpEncoding, bytes, encodingAt) || !ReadEncoding(bytes, encodingAt, out.encoding))
        return false;
    }
  }
  return true;
}

// A Private DICT's bytes with its Subrs offset (relative to the DICT) made
// the DICT's size, the subroutines written just after it.
ByteString WritePrivate(const Private& priv) {
  ByteString dict = WriteDict(priv.dict, {kOpSubrs}, {});
  if (priv.subrs.empty()) return dict;
  // The Subrs entry takes six bytes: the lead byte 29, four bytes of integer and one operator
  // byte. With 20 bytes of other entries the DICT is 26 long, and so is the offset to the INDEX
  // that follows it.
  constexpr std::size_t kSubrsEntry = 6;
  ByteString out = WriteDict(priv.dict, {kOpSubrs}, {{kOpSubrs, {static_cast<std::uint32_t>(dict.size() + kSubrsEntry)}}});
  WriteIndex(out, priv.subrs);
  return out;
}
// Gives the size of the DICT alone, as the Private operator must state it, without the subroutines
// that WritePrivate puts behind it. The two must agree on when the Subrs entry is present and on
// its six bytes.
std::size_t PrivateDictSize(const Private& priv) {
  constexpr std::size_t kSubrsEntry = 6;
  return WriteDict(priv.dict, {kOpSubrs}, {}).size() + (priv.subrs.empty() ? 0 : kSubrsEntry);
}

// Works in two steps, because the offsets in the Top DICT depend on that DICT's own size. The tail
// is built first with positions relative to its start; once the size of what precedes it is known,
// that base is added to them.
ByteString WriteCff(const Cff& cff) {
  const std::size_t glyphs = cff.charstrings.size();
  // Everything after the Top DICT, laid out relative to its own start,
  // and each offset a Top DICT names.
  ByteString tail;
  const std::size_t charsetAt = tail.size();
  // Charset format 0, a plain list of two-byte entries. Glyph 0 is left out, as ReadCharset
  // expects.
  tail.push_back(0);
  for (std::size_t g = 1; g < glyphs; ++g) Append(tail, cff.charset[g], 2);
  std::size_t encodingAt = 0;
  if (!cff.cidKeyed && !cff.predefinedEncoding) {
    encodingAt = tail.size();
    tail.insert(tail.end(), cff.encoding.begin(), cff.encoding.end());
  }
  const std::size_t charstringsAt = tail.size();
  WriteIndex(tail, cff.charstrings);
  std::size_t privateAt = 0, privateSize = 0, fdSelectAt = 0, fdArrayAt = 0;
  std::vector<std::pair<std::size_t, std::size_t>> fontPrivates;
  if (!cff.cidKeyed) {
    privateAt = tail.size();
    privateSize = PrivateDictSize(cff.priv);
    const ByteString priv = WritePrivate(cff.priv);
    tail.insert(tail.end(), priv.begin(), priv.end());
  } else {
    for (const Private& priv : cff.privates) {
      // Stored as size, then position, the order in which the Private operator takes its operands.
      // The positions are relative to the tail until the font DICTs are written at the end.
      fontPrivates.emplace_back(PrivateDictSize(priv), tail.size());
      const ByteString bytes = WritePrivate(priv);
      tail.insert(tail.end(), bytes.begin(), bytes.end());
    }
    fdSelectAt = tail.size();
    tail.push_back(0);
    tail.insert(tail.end(), cff.fdSelect.begin(), cff.fdSelect.end());
    // The FDArray comes right after the tail. Its DICTs need the final base, so it is built last,
    // and since nothing follows it, its size affects no offset.
    fdArrayAt = tail.size();
  }

  const auto topDict = [&](std::size_t base) {
    std::vector<std::pair<int, std::vector<std::uint32_t>>> added;
    added.push_back({kOpCharset, {static_cast<std::uint32_t>(base + charsetAt)}});
    added.push_back({kOpCharStrings, {static_cast<std::uint32_t>(base + charstringsAt)}});
    if (!cff.cidKeyed) {
      if (!cff.predefinedEncoding)
        added.push_back({kOpEncoding, {static_cast<std::uint32_t>(base + encodingAt)}});
      else if (*cff.predefinedEncoding != 0)
        added.push_back({kOpEncoding, {*cff.predefinedEncoding}});
      added.push_back({kOpPrivate, {static_cast<std::uint32_t>(privateSize), static_cast<std::uint32_t>(base + privateAt)}});
    } else {
      added.push_back({kOpFdSelect, {static_cast<std::uint32_t>(base + fdSelectAt)}});
      added.push_back({kOpFdArray, {static_cast<std::uint32_t>(base + fdArrayAt)}});
      const auto count = static_cast<std::uint32_t>(ValueOf(cff.top, kOpCidCount, kDefaultCidCount));
      std::uint32_t highest = 0;
      for (std::uint32_t cid : cff.charset) highest = std::max(highest, cid);
      // CIDCount has to exceed the highest CID. If the DICT states none, 8720 applies, so adding
      // CID 9000 writes 9001; a count that is already large enough stays as it was.
      if (highest + 1 > count) added.push_back({kOpCidCount, {highest + 1}});
    }
    std::vector<int> dropped = {kOpCharset, kOpCharStrings, kOpEncoding, kOpPrivate, kOpFdSelect, kOpFdArray};
    // This test needs the CIDCount entry to be the last one added. Another entry pushed after it
    // would leave the old count in the DICT next to the new one.
    if (added.back().first == kOpCidCount) dropped.push_back(kOpCidCount);
    // The Top DICT must begin with ROS in a CID-keyed font: entries kept
    // come first, in their order, and ROS is never dropped.
    return WriteDict(cff.top, dropped, added);
  };

  // Major version 1, minor 0, a header of 4 bytes and an offset size of 4.
  ByteString head = {kCffMajor, 0, 4, 4};
  WriteIndex(head, {cff.name});
  // The Top DICT's size does not hang on the offsets it holds.
  const std::size_t topSize = topDict(0).size();
  ByteString rest;
  WriteIndex(rest, cff.strings);
  WriteIndex(rest, cff.globals);
  // Top DICT INDEX: count, offSize, two offsets, the DICT.
  const std::size_t topOffSize = topSize + 1 <= 0xFF ? 1 : topSize + 1 <= 0xFFFF ? 2 : 3;
  // The 3 stands for the two count bytes and the offset size byte of the Top DICT INDEX. The sum
  // must match to the byte what is written before the tail, or the stored offsets point to the
  // wrong places.
  const std::size_t base = head.size() + 3 + 2 * topOffSize + topSize + rest.size();
  ByteString out = head;
  WriteIndex(out, {topDict(base)});
  out.insert(out.end(), rest.begin(), rest.end());
  out.insert(out.end(), tail.begin(), tail.end());
  if (cff.cidKeyed) {
    std::vector<ByteString> fonts;
    for (std::size_t f = 0; f < cff.fonts.size(); ++f)
      fonts.push_back(WriteDict(cff.fonts[f], {kOpPrivate},
                                {{kOpPrivate, {static_cast<std::uint32_t>(fontPrivates[f].first),
                                               static_cast<std::uint32_t>(base + fontPrivates[f].second)}}}));
    WriteIndex(out, fonts);
  }
  return out;
}

// Subroutine numbers are stored less this bias, which lets the short encodings reach more of them.
// It depends on the count, so a call has its meaning only with the list it was written for.
std::int32_t Bias(std::size_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

// A Type 2 number written in its shortest exact form.
void WriteNumber(ByteString& out, double value) {
  if (value == std::floor(value) && value >= -32768 && value <= 32767) {
    const auto v = static_cast<std::int32_t>(value);
    if (v >= -107 && v <= 107) {
      out.push_back(static_cast<std::uint8_t>(v + 139));
    } else if (v >= 108 && v <= 1131) {
      // For 500 the rest over 108 is 392, so the bytes are 248 and 136; reading gives 256 + 136 +
      // 108 = 500. The negative branch mirrors this from lead byte 251.
      out.push_back(static_cast<std::uint8_t>((v - 108) / 256 + 247));
      out.push_back(static_cast<std::uint8_t>((v - 108) % 256));
    } else if (v >= -1131 && v <= -108) {
      out.push_back(static_cast<std::uint8_t>((-v - 108) / 256 + 251));
      out.push_back(static_cast<std::uint8_t>((-v - 108) % 256));
    } else {
      out.push_back(kShortInt);
      Append(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)), 2);
    }
    return;
  }
  // Fractions and integers beyond 16 bits go out as 16.16 fixed point, rounded to the nearest
  // 1/65536: 0.5 becomes 00 00 80 00.
  out.push_back(kFixed);
  Append(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value * 65536.0))), 4);
}

// The flattening walk: the operands pending (the run-time stack, which in
// a charstring without arithmetic only operators clear), the stems seen,
// whether the width has been decided.
struct Flattener {
  // The lists are held by reference, so they must outlive the walk. Both belong to the font the
  // charstring came from.
  const std::vector<ByteString>& globals;
  const std::vector<ByteString>& locals;
  ByteString out;
  // Each operand is kept as its bytes and its value: the bytes are copied out unchanged, while the
  // value serves for the width and for subroutine numbers.
  std::vector<std::pair<ByteString, double>> stack;
  std::size_t stems = 0;
  bool widthDecided = false, ended = false;
  std::optional<double> widthOperand;

  // Takes the width off the stack at the first stack-clearing operator
  // when the stack holds one more operand than the operator takes.
  void DecideWidth(bool extra) {
    // A charstring states its width at most once, before its first stack-clearing operator. After
    // that an extra operand is left where it is.
    if (widthDecided) return;
    widthDecided = true;
    // The width lies at the bottom of the stack. With 80 100 200 before an rmoveto, 80 is taken as
    // the width and 100 200 stay as the move.
    if (extra && !stack.empty()) {
      widthOperand = stack.front().second;
      stack.erase(stack.begin());
    }
  }
  // Output happens here: the pending operands go out just before their operator. Holding them back
  // until then is what lets the width and the subroutine numbers be left out of the result.
  void Flush(const std::uint8_t* op, std::size_t size) {
    for (const auto& [bytes, value] : stack) out.insert(out.end(), bytes.begin(), bytes.end());
    out.insert(out.end(), op, op + size);
    stack.clear();
  }

  // Calls itself for subroutines, with the glyph's own code at depth 0. The stack, the stem count
  // and the width state are shared across the levels, since operands may be pushed in one and used
  // in another.
  bool Run(const ByteString& code, int depth) {
    if (depth > kMaxCallDepth) return false;
    for (std::size_t at = 0; at < code.size();) {
      // An endchar met inside a subroutine ends the whole glyph, so the callers stop here too and
      // ignore the code after the call.
      if (ended) return true;
      // Nested calls can expand a short charstring into a very long one, so the size is checked
      // while the output grows.
      if (out.size() > kMaxCharstring) return false;
      const std::uint8_t b = code[at];
      const std::size_t start = at;
      // Operands.
      if (b == kShortInt || b >= 32) {
        double value = 0;
        if (b == kShortInt) {
          if (at + 3 > code.size()) return false;
          value = static_cast<std::int16_t>(Be(code.data() + at + 1, 2));
          at += 3;
        } else if (b <= 246) {
          value = b - 139;
          at += 1;
        } else if (b <= 250) {
          if (at + 2 > code.size()) return false;
          value = (b - 247) * 256 + code[at + 1] + 108;
          at += 2;
        } else if (b <= 254) {
          if (at + 2 > code.size()) return false;
          value = -(b - 251) * 256 - code[at + 1] - 108;
          at += 2;
        } else {
          if (at + 5 > code.size()) return false;
          value = static_cast<std::int32_t>(Be(code.data() + at + 1, 4)) / 65536.0;
          at += 5;
        }
        if (stack.size() >= kMaxStack) return false;
        stack.emplace_back(ByteString(code.begin() + static_cast<std::ptrdiff_t>(start),
                                      code.begin() + static_cast<std::ptrdiff_t>(at)),
                           value);
        continue;
      }
      ++at;
      switch (b) {
        case kCallsubr:
        case kCallgsubr: {
          const std::vector<ByteString>& subrs = b == kCallsubr ? locals : globals;
          if (stack.empty()) return false;
          // With 3 subroutines the bias is 107, so an operand of -106 calls number 1. The operand
          // is popped without being written, and the called code takes the place of the call.
          const double number = stack.back().second + Bias(subrs.size());
          stack.pop_back();
          if (number != std::floor(number) || number < 0 || number >= static_cast<double>(subrs.size()))
            return false;
          if (!Run(subrs[static_cast<std::size_t>(number)], depth + 1)) return false;
          break;
        }
        case kReturn:
          // A return in the glyph's own code has no caller to go back to, so the charstring is
          // refused.
          return depth > 0;
        case kEndchar:
          // Four operands left are the deprecated accented-character form.
          DecideWidth(stack.size() == 1 || stack.size() == 5);
          // After the width is taken, a plain endchar has nothing left. The four-operand form
          // still has its operands here and is refused.
          if (!stack.empty()) return false;
          Flush(&b, 1);
          ended = true;
          return true;
        case kHstem:
        case kVstem:
        case kHstemhm:
        case kVstemhm:
          DecideWidth(stack.size() % 2 == 1);
          if (stack.size() % 2) return false;
          // Each stem takes two operands. The count has to include stems declared in subroutines,
          // because the length of the mask bytes depends on it.
          stems += stack.size() / 2;
          Flush(&b, 1);
          break;
        case kHintmask:
        case kCntrmask: {
          // Operands before a mask are vertical stems.
          DecideWidth(stack.size() % 2 == 1);
          if (stack.size() % 2) return false;
          stems += stack.size() / 2;
          // One bit per stem, rounded up to whole bytes: 8 stems take 1 byte and 9 take 2. The
          // mask must be copied and skipped as data, or its bytes would be read as operators.
          const std::size_t mask = (stems + 7) / 8;
          if (at + mask > code.size()) return false;
          Flush(&b, 1);
          out.insert(out.end(), code.begin() + static_cast<std::ptrdiff_t>(at),
                     code.begin() + static_cast<std::ptrdiff_t>(at + mask));
          at += mask;
          break;
        }
        case kRmoveto:
          DecideWidth(stack.size() > 2);
          Flush(&b, 1);
          break;
        case kHmoveto:
        case kVmoveto:
          DecideWidth(stack.size() > 1);
          Flush(&b, 1);
          break;
        case kEscape: {
          if (at >= code.size()) return false;
          const std::uint8_t second = code[at++];
          // The walk does no arithmetic, so an operator that computes would leave its stack wrong,
          // and with it the operand counts and subroutine numbers that later steps rely on.
          if (second != kDotsection && second != kHflex && second != kFlex && second != kHflex1 &&
              second != kFlex1)
            return false;
          const std::uint8_t op[2] = {kEscape, second};
          Flush(op, 2);
          break;
        }
        default:
          // Path operators (and the reserved ones, taken as such): they
          // come after the first moveto, so the width is decided.
          if (b == 0 || b == 2 || b == 9 || b == 13 || b == 15 || b == 16 || b == 17) return false;
          Flush(&b, 1);
          break;
      }
    }
    // A subroutine may end without return; the glyph's own code only by
    // an endchar, which may be in a subroutine it called last.
    return ended || depth > 0;
  }
};

}  // namespace

// Succeeds when the walk reaches an endchar. On failure neither the output nor the width is
// touched.
bool FlattenCharstring(const ByteString& charstring, const std::vector<ByteString>& globals,
                       const std::vector<ByteString>& locals, const CharstringWidths& widths, ByteString& out,
                       double* width) {
  Flattener walk{globals, locals, {}, {}, 0, false, false, std::nullopt};
  if (!walk.Run(charstring, 0) || !walk.ended) return false;
  const double advance = walk.widthOperand ? widths.sourceNominal + *walk.widthOperand : widths.sourceDefault;
  ByteString result;
  // A width equal to the target's default is left out; otherwise the difference from the target's
  // nominal width goes first. With source nominal 500 and operand 100 the advance is 600, which a
  // target nominal of 550 turns into 50.
  if (advance != widths.targetDefault) WriteNumber(result, advance - widths.targetNominal);
  result.insert(result.end(), walk.out.begin(), walk.out.end());
  if (result.size() > kMaxCharstring) return false;
  out = std::move(result);
  if (width) *width = advance;
  return true;
}

// Accepts a bare CFF program or an OpenType file wrapping one, and returns an empty string when it
// finds neither.
ByteString CffTableOf(const ByteString& program) {
  if (program.size() >= 4 && program[0] == kCffMajor) return program;
  if (program.size() < kSfntHeader || Be(program.data(), 4) != kOpenTypeCff) return {};
  const std::size_t count = Be(program.data() + 4, 2);
  if (kSfntHeader + count * kSfntRecord > program.size()) return {};
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* record = program.data() + kSfntHeader + i * kSfntRecord;
    if (std::memcmp(record, "CFF ", 4) != 0) continue;
    const std::size_t offset = Be(record + 8, 4), length = Be(record + 12, 4);
    // Comparing the length with what remains after the offset avoids a sum that could overflow
    // where size_t has 32 bits.
    if (offset > program.size() || length > program.size() - offset) return {};
    return ByteString(program.begin() + static_cast<std::ptrdiff_t>(offset),
                      program.begin() + static_cast<std::ptrdiff_t>(offset + length));
  }
  return {};
}

bool ReadCffSummary(const ByteString& program, CffSummary& out) {
  Cff cff;
  if (!ReadCff(program, cff)) return false;
  out = CffSummary();
  out.cidKeyed = cff.cidKeyed;
  out.glyphs = static_cast<std::uint32_t>(cff.charstrings.size());
  // Fills either the CIDs or the names, one per glyph in glyph order. Standard names appear in the
  // marked number form of StringOf, not spelled out.
  for (std::uint32_t entry : cff.charset) {
    if (cff.cidKeyed) out.cids.push_back(entry);
    else out.names.push_back(cff.StringOf(entry));
  }
  return true;
}

ByteString AppendCffGlyph(const ByteString& program, const ByteString& sourceProgram, std::uint32_t glyph,
                          std::uint32_t cid, std::uint32_t& gid) {
  Cff cff, source;
  // The target must be a bare CFF program, while the source may be wrapped in an OpenType file.
  // The target also needs room for one more glyph under the two-byte count.
  if (!ReadCff(program, cff) || !ReadCff(CffTableOf(sourceProgram), source) ||
      glyph >= source.charstrings.size() || cff.charstrings.size() >= kMaxGlyphs)
    return {};
  std::uint32_t entry = cid;
  std::uint8_t fd = 0;
  if (cff.cidKeyed) {
    // A CID may stand for one glyph only, so one already present is refused. That includes 0,
    // which glyph 0 holds.
    if (cid > kMaxGlyphs || std::find(cff.charset.begin(), cff.charset.end(), cid) != cff.charset.end()) return {};
    // The font dictionary whose private values are the source glyph's own.
    const Private& wanted = source.PrivateOf(glyph);
    // Subrs is left out of the comparison because the flattened glyph calls no subroutines. If no
    // dictionary matches, fd stays 0 and the width is restated against that font's values.
    const ByteString values = WriteDict(wanted.dict, {kOpSubrs}, {});
    for (std::size_t f = 0; f < cff.privates.size(); ++f)
      if (WriteDict(cff.privates[f].dict, {kOpSubrs}, {}) == values) {
        fd = static_cast<std::uint8_t>(f);
        break;
      }
  } else {
    if (source.cidKeyed) return {};
    const std::uint32_t sid = source.charset[glyph];
    const std::string name = source.StringOf(sid);
    if (name.empty()) return {};
    // Names are compared as strings, since a custom SID can stand for different names in the two
    // programs.
    for (std::uint32_t held : cff.charset)
      if (cff.StringOf(held) == name) return {};
    // Standard SIDs mean the same in both programs and are taken over. A custom name is added to
    // the target's strings: with 5 strings held, the new SID is 391 + 5 = 396.
    if (sid < kStandardStrings) {
      entry = sid;
    } else {
      entry = kStandardStrings + static_cast<std::uint32_t>(cff.strings.size());
      cff.strings.emplace_back(name.begin(), name.end());
    }
  }
  const Private& from = source.PrivateOf(glyph);
  const Private& to = cff.cidKeyed ? cff.privates[fd] : cff.priv;
  // Source default and nominal come first, then the target's. Missing entries count as 0.
  const CharstringWidths widths{ValueOf(from.dict, kOpDefaultWidth, 0), ValueOf(from.dict, kOpNominalWidth, 0),
                                ValueOf(to.dict, kOpDefaultWidth, 0), ValueOf(to.dict, kOpNominalWidth, 0)};
  ByteString flat;
  if (!FlattenCharstring(source.charstrings[glyph], source.globals, from.subrs, widths, flat)) return {};
  // The new glyph goes at the end, so existing glyph indexes keep their meaning. gid is set only
  // here, after the last check that can refuse the glyph.
  gid = static_cast<std::uint32_t>(cff.charstrings.size());
  cff.charstrings.push_back(std::move(flat));
  cff.charset.push_back(entry);
  if (cff.cidKeyed) cff.fdSelect.push_back(fd);
  return WriteCff(cff);
}

}  // namespace Core
