// The four named encodings: their sizes, the assignments of ISO 32000-1
// Annex D's notes, and the codes they leave empty.
#include <gtest/gtest.h>

#include <string>

#include "fonts/faces/StandardEncodings.h"

namespace {

using Core::StandardEncodings;

// A code absent from the map gives null, so callers can tell an unassigned code from a named one.
// The pointer belongs to the string inside the map and is good only while that entry lives. Codes
// are narrowed to eight bits before the lookup, so callers keep to 0 through 0xFF.
const char* NameAt(const Core::GlyphNameMap& map, int code) {
  auto it = map.find(std::uint8_t(code));
  return it == map.end() ? nullptr : it->second.c_str();
}

TEST(StandardEncodingsTest, SizesAndNotes) {
  EXPECT_EQ(StandardEncodings::StandardMap().size(), 149u);
  EXPECT_EQ(StandardEncodings::MacRomanMap().size(), 208u);
  EXPECT_EQ(StandardEncodings::MacExpertMap().size(), 165u);
  // 224 is 256 - 32, the count of codes from 0x20 to 0xFF. The rows below agree with that: 0x1F is
  // empty, while 0x7F, 0x81 and 0x9D are filled with bullet.
  EXPECT_EQ(StandardEncodings::WinAnsiMap().size(), 224u);
  EXPECT_EQ(StandardEncodings::m_DefaultGlyphName, ".notdef");
  // A map built by a separate call must equal the shared one entry for entry.
  EXPECT_EQ(Core::MakeWinAnsiMap(), StandardEncodings::WinAnsiMap());

  struct Row {
    const Core::GlyphNameMap& map;
    int code;
    const char* name;  // null: unassigned
  } rows[] = {
      {StandardEncodings::WinAnsiMap(), 0x81, "bullet"},
      {StandardEncodings::WinAnsiMap(), 0x7F, "bullet"},
      {StandardEncodings::WinAnsiMap(), 0x9D, "bullet"},
      {StandardEncodings::WinAnsiMap(), 0xA0, "space"},
      {StandardEncodings::WinAnsiMap(), 0xAD, "hyphen"},
      {StandardEncodings::WinAnsiMap(), 0x80, "Euro"},
      {StandardEncodings::WinAnsiMap(), 0x27, "quotesingle"},
      {StandardEncodings::WinAnsiMap(), 0x60, "grave"},
      {StandardEncodings::WinAnsiMap(), 0x8E, "Zcaron"},
      {StandardEncodings::WinAnsiMap(), 0xB5, "mu"},
      {StandardEncodings::WinAnsiMap(), 0xB7, "periodcentered"},
      {StandardEncodings::WinAnsiMap(), 0x1F, nullptr},
      {StandardEncodings::MacRomanMap(), 0xCA, "space"},
      {StandardEncodings::MacRomanMap(), 0xDB, "currency"},
      {StandardEncodings::MacRomanMap(), 0xDA, "fraction"},
      {StandardEncodings::MacRomanMap(), 0xDE, "fi"},
      {StandardEncodings::MacRomanMap(), 0x27, "quotesingle"},
      {StandardEncodings::MacRomanMap(), 0xAD, nullptr},  // notequal
      {StandardEncodings::MacRomanMap(), 0xBD, nullptr},  // Omega
      {StandardEncodings::MacRomanMap(), 0xF0, nullptr},  // apple
      {StandardEncodings::MacRomanMap(), 0x7F, nullptr},
      {StandardEncodings::StandardMap(), 0xA0, nullptr},
      {StandardEncodings::StandardMap(), 0xB5, nullptr},
      {StandardEncodings::StandardMap(), 0x7F, nullptr},
      {StandardEncodings::StandardMap(), 0xA4, "fraction"},
      {StandardEncodings::StandardMap(), 0x27, "quoteright"},
      {StandardEncodings::StandardMap(), 0x60, "quoteleft"},
      {StandardEncodings::StandardMap(), 0xFB, "germandbls"},
      {StandardEncodings::MacExpertMap(), 0x20, "space"},
      {StandardEncodings::MacExpertMap(), 0x56, "ff"},
      {StandardEncodings::MacExpertMap(), 0xD0, "figuredash"},
      {StandardEncodings::MacExpertMap(), 0x41, nullptr},
  };
  for (const Row& row : rows) {
    const char* name = NameAt(row.map, row.code);
    if (row.name == nullptr) {
      EXPECT_EQ(name, nullptr) << std::hex << row.code;
    } else {
      // Compares characters, not addresses, and a null name fails here instead of crashing. The
      // code is printed in hex to match the rows, so 0x9D shows as 9d.
      EXPECT_STREQ(name, row.name) << std::hex << row.code;
    }
  }
  // No entry ever maps to .notdef.
  for (const auto* map : {&StandardEncodings::StandardMap(), &StandardEncodings::MacRomanMap(),
                          &StandardEncodings::MacExpertMap(), &StandardEncodings::WinAnsiMap()})
    for (const auto& [code, name] : *map) EXPECT_NE(name, ".notdef") << int(code);
}

// The Mac OS Roman characters other than the fifteen that MacRomanEncoding
// leaves out name the same glyphs in both Latin Mac and Windows tables where
// both encode them.
TEST(StandardEncodingsTest, LatinTablesAgreeOnSharedGlyphs) {
  // Stops at 0x7E because the tables part at 0x7F: WinAnsi has bullet there and MacRoman nothing.
  for (int c = 0x20; c < 0x7F; ++c) {
    // Two null names count as equal, so a code missing from both tables would pass here; the sizes
    // checked in the test above limit that.
    EXPECT_STREQ(NameAt(StandardEncodings::MacRomanMap(), c), NameAt(StandardEncodings::WinAnsiMap(), c)) << c;
    // The standard table has quoteright at 0x27 and quoteleft at 0x60, where WinAnsi has
    // quotesingle and grave. These two codes are therefore compared between MacRoman and WinAnsi
    // only.
    if (c != 0x27 && c != 0x60) {
      EXPECT_STREQ(NameAt(StandardEncodings::StandardMap(), c), NameAt(StandardEncodings::WinAnsiMap(), c)) << c;
    }
  }
}

}  // namespace
