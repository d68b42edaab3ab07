/*
 * Converts between single bytes and characters with two tables, both built on first use. The
 * decoding array is the source, and the encoding map is derived from it. Encoding fails for a
 * character that no code decodes to.
 */
#include "objects/PDFDocEncoding.h"

#include <array>
#include <cstddef>
#include <unordered_map>

namespace Core {

namespace {

std::array<wchar_t, 256> BuildTable() {
  std::array<wchar_t, 256> t{};
  // Codes start out as the character of the same value and the lines below replace some, so
  // U+0018, for one, ends up without a code.
  for (int i = 0; i < 256; ++i) t[size_t(i)] = wchar_t(i);
  t[0x16] = 0x0017;
  const wchar_t accents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
  for (int i = 0; i < 8; ++i) t[size_t(0x18 + i)] = accents[i];
  // Zero marks a code without a character; Reverse skips it, so U+0000 encodes as code 0.
  t[0x7F] = 0;
  const wchar_t high[31] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,
                            0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,
                            0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,
                            0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E};
  for (int i = 0; i < 31; ++i) t[size_t(0x80 + i)] = high[i];
  t[0x9F] = 0;
  t[0xA0] = 0x20AC;
  t[0xAD] = 0;
  return t;
}

const std::array<wchar_t, 256>& Table() {
  static const std::array<wchar_t, 256> table = BuildTable();
  return table;
}

const std::unordered_map<wchar_t, uint8_t>& Reverse() {
  static const std::unordered_map<wchar_t, uint8_t> reverse = [] {
    std::unordered_map<wchar_t, uint8_t> r;
    const auto& t = Table();
    // The identical code wins where two codes read as one character.
    for (int i = 255; i >= 0; --i)
      if (t[size_t(i)] != 0 || i == 0) r[t[size_t(i)]] = uint8_t(i);
    // Counting down, 0x16 overwrote the entry of 0x17, as both decode to U+0017.
    r[0x0017] = 0x17;
    return r;
  }();
  return reverse;
}

}  // namespace

wchar_t PDFDocEncodingToUnicode(uint8_t code) { return Table()[code]; }

bool UnicodeToPDFDocEncoding(wchar_t ch, uint8_t& code) {
  const auto& r = Reverse();
  const auto it = r.find(ch);
  if (it == r.end()) return false;
  code = it->second;
  return true;
}

}  // namespace Core
