/*
 * Checks the character-to-glyph readers that FontCMapTableFactory makes from "cmap" tables. Small
 * builders assemble subtables of formats 0, 4, 6 and 12 field by field, CMap puts records in front
 * of them, and Ref turns the bytes into the shared handle the factory takes. The tests cover
 * mapping results, the choice of record, the table's lifetime, damaged input and agreement with
 * FreeType. Only the last one needs installed fonts.
 */
#include "CMapTables.h"
#include "FontTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using AppleFontApi::FontCMapTableFactory;
using fonttest::Put16;
using fonttest::Put32;
using Bytes = std::vector<std::uint8_t>;
using Units = std::vector<std::uint16_t>;

namespace {

struct Record {
  std::uint16_t platform, encoding;
  Bytes subtable;
};

// A "cmap" table whose subtables follow the records in their order.
Bytes CMap(const std::vector<Record>& records) {
  Bytes t;
  Put16(t, 0);
  Put16(t, static_cast<std::uint32_t>(records.size()));
  // Offsets count from the start of the table: 4 header bytes plus 8 per record, so the subtable
  // of a lone record starts at byte 12.
  std::uint32_t offset = 4 + 8 * static_cast<std::uint32_t>(records.size());
  for (const Record& r : records) {
    Put16(t, r.platform);
    Put16(t, r.encoding);
    Put32(t, offset);
    offset += static_cast<std::uint32_t>(r.subtable.size());
  }
  for (const Record& r : records) t.insert(t.end(), r.subtable.begin(), r.subtable.end());
  return t;
}

// Builds the fixed 262 bytes: 6 of header and 256 one-byte glyph ids. Unit 255 maps to 77 so that
// a test can check the last array entry.
Bytes Format0(std::uint8_t low, std::uint8_t glyph) {
  Bytes s;
  Put16(s, 0);
  Put16(s, 262);
  Put16(s, 0);
  Bytes ids(256, 0);
  ids[low] = glyph;
  ids[255] = 77;
  s.insert(s.end(), ids.begin(), ids.end());
  return s;
}

struct Segment {
  std::uint16_t start, end, delta, rangeOffset;
};

// The length is 16 fixed bytes, 8 per segment and 2 per glyph id. Segment fields go out as four
// parallel arrays, not segment by segment, with a zero word between the ends and the starts. The
// glyph ids must directly follow the range offsets, because a range offset counts bytes from its
// own position.
Bytes Format4(const std::vector<Segment>& segs, const Units& glyphIds = {}) {
  Bytes s;
  const auto n = static_cast<std::uint32_t>(segs.size());
  Put16(s, 4);
  Put16(s, 16 + 8 * n + 2 * static_cast<std::uint32_t>(glyphIds.size()));
  Put16(s, 0);
  Put16(s, 2 * n);
  Put16(s, 0);  // search fields are not used by the reader
  Put16(s, 0);
  Put16(s, 0);
  for (const auto& g : segs) Put16(s, g.end);
  Put16(s, 0);
  for (const auto& g : segs) Put16(s, g.start);
  for (const auto& g : segs) Put16(s, g.delta);
  for (const auto& g : segs) Put16(s, g.rangeOffset);
  for (auto id : glyphIds) Put16(s, id);
  return s;
}

Bytes Format6(std::uint16_t first, const Units& entries) {
  Bytes s;
  Put16(s, 6);
  Put16(s, 10 + 2 * static_cast<std::uint32_t>(entries.size()));
  Put16(s, 0);
  Put16(s, first);
  Put16(s, static_cast<std::uint32_t>(entries.size()));
  for (auto e : entries) Put16(s, e);
  return s;
}

struct Group {
  std::uint32_t first, last, glyph;
};

// A nonzero reserved word yields a subtable that the factory passes over, which the record
// selection test relies on.
Bytes Format12(const std::vector<Group>& groups, std::uint16_t reserved = 0) {
  Bytes s;
  Put16(s, 12);
  Put16(s, reserved);
  Put32(s, 16 + 12 * static_cast<std::uint32_t>(groups.size()));
  Put32(s, 0);
  Put32(s, static_cast<std::uint32_t>(groups.size()));
  for (const auto& g : groups) {
    Put32(s, g.first);
    Put32(s, g.last);
    Put32(s, g.glyph);
  }
  return s;
}

// Takes over the bytes, so the returned handle is their sole owner until it is copied.
Wrappers::DataRef Ref(Bytes b) { return std::make_shared<const Bytes>(std::move(b)); }

Units Map(const IFontCMapTable& t, const Units& in) { return t.MapCharactersToGlyphsInFont(in.data(), in.size()); }

// Format 4 with a delta segment, a glyph-array segment (one entry 0) and the
// closing 0xFFFF segment.
Bytes MixedFormat4() {
  // Segment 1's range offset points from its own entry to the glyph array:
  // 2 entries to pass (its own and the last one's), then the array.
  return Format4({{0x41, 0x5A, 1, 0}, {0x30, 0x32, 10, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {5, 0, 7});
}

}  // namespace

// Each row is wrapped in a one-record table for the pair 3, 1. In format 12 the units 0xD83D
// 0xDE00 join to U+1F600, with 0 for the first unit and the glyph for the second; 0xD83D followed
// by 0x41 stays alone and gives 1 + 0x3D = 0x3E. Results keep 16 bits: U+10003 lies 3 past its
// group's start, so 0xFFFF + 3 = 0x10002 becomes 2.
TEST(CMapTables, ReadersMapTheirFixtures) {
  const FontCMapTableFactory factory;
  struct Row {
    const char* what;
    Bytes subtable;
    Units in, want;
  } rows[] = {
      {"format 0: byte array, units from 256 on give 0", Format0(0x41, 9), {0x41, 0x42, 0xFF, 0x100, 0x141},
       {9, 0, 77, 0, 0}},
      {"format 4: delta 1 maps A to 0x42 and a to 0", Format4({{0x41, 0x5A, 1, 0}, {0xFFFF, 0xFFFF, 1, 0}}),
       {0x41, 0x5A, 0x61}, {0x42, 0x5B, 0}},
      {"format 4: glyph array, a 0 entry stays 0, others add the delta", MixedFormat4(),
       {0x30, 0x31, 0x32, 0x43, 0x2F}, {15, 0, 17, 0x44, 0}},
      {"format 4: delta wraps modulo 65536", Format4({{0x10, 0x20, 0xFFF0, 0}}), {0x10, 0x15}, {0, 5}},
      {"format 6: entry 2, beyond the range 0", Format6(0x20, {4, 5, 6}), {0x22, 0x23, 0x1F, 0x20}, {6, 0, 0, 4}},
      {"format 6: a 0 entry takes the first entry", Format6(0x20, {4, 5, 0}), {0x22}, {4}},
      {"format 12: surrogate pair gives 0, then the glyph of U+1F600",
       Format12({{0x41, 0x42, 3}, {0x1F600, 0x1F64F, 500}}), {0xD83D, 0xDE00, 0x42}, {0, 500, 4}},
      {"format 12: unpaired surrogates map by themselves", Format12({{0xD800, 0xDFFF, 1}}),
       {0xDC00, 0xD83D, 0x41, 0xD801}, {0x401, 0x3E, 0, 2}},
      {"format 12: glyph ids wrap modulo 65536", Format12({{0x10000, 0x10010, 0xFFFF}}), {0xD800, 0xDC03}, {0, 2}},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto reader = factory.Create(Ref(CMap({{3, 1, r.subtable}})), 3, 1);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(Map(*reader, r.in), r.want);
    // A null pointer is accepted together with a count of 0 and gives an empty result.
    EXPECT_EQ(reader->MapCharactersToGlyphsInFont(nullptr, 0), Units{});
  }
}

TEST(CMapTables, RecordSelection) {
  const FontCMapTableFactory factory;
  const Bytes good12 = Format12({{0x41, 0x41, 9}});
  const Units a = {0x41};

  // A reserved word other than 0 skips to the next record of the same pair.
  EXPECT_EQ(factory.Create(Ref(CMap({{3, 10, Format12({{0x41, 0x41, 9}}, 1)}})), 3, 10), nullptr);
  // The two records give different glyphs, 5 and 9, so the result shows which one was read.
  auto second = factory.Create(Ref(CMap({{3, 10, Format12({{0x41, 0x41, 5}}, 1)}, {3, 10, good12}})), 3, 10);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Map(*second, a), Units{9});

  // An unsupported format stops the search.
  Bytes format2 = {0, 2, 0, 6, 0, 0};
  // The second record is readable by itself, so null here proves that the search ended at the
  // first.
  EXPECT_EQ(factory.Create(Ref(CMap({{1, 0, format2}, {1, 0, Format0(0x41, 3)}})), 1, 0), nullptr);

  // Only the requested pair is used, whatever comes first.
  const auto table = Ref(CMap({{1, 0, Format0(0x41, 3)}, {3, 0, Format6(0x41, {8})}}));
  auto symbol = factory.Create(table, 3, 0);
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(Map(*symbol, a), Units{8});
  EXPECT_TRUE(factory.HasEncoding(table, 1, 0));
  EXPECT_FALSE(factory.HasEncoding(table, 3, 1));
  EXPECT_EQ(factory.Create(table, 3, 1), nullptr);

  // HasEncoding does not care whether the format can be read.
  EXPECT_TRUE(factory.HasEncoding(Ref(CMap({{1, 0, format2}})), 1, 0));

  // A table without records, a null handle and a null face all count as "not found", not as
  // errors.
  const auto empty = Ref(CMap({}));
  EXPECT_FALSE(factory.HasEncoding(empty, 3, 1));
  EXPECT_EQ(factory.Create(empty, 3, 1), nullptr);
  EXPECT_FALSE(factory.HasEncoding(nullptr, 3, 1));
  EXPECT_EQ(factory.Create(Wrappers::DataRef(), 3, 1), nullptr);
  EXPECT_EQ(factory.Create(static_cast<FT_FaceRec_*>(nullptr), 3, 1), nullptr);
}

TEST(CMapTables, ReaderKeepsTheTableAlive) {
  const FontCMapTableFactory factory;
  auto data = Ref(CMap({{3, 1, Format4({{0x41, 0x5A, 1, 0}})}}));
  auto reader = factory.Create(data, 3, 1);
  // After this, only a reference held by the reader can keep the bytes alive.
  data.reset();
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(Map(*reader, {0x41}), Units{0x42});
}

// Every cut of every fixture, and random damage to each: the readers either
// refuse the table or map within it. AddressSanitizer reports any read outside.
TEST(CMapTables, TruncatedAndGarbledTablesStayInBounds) {
  const FontCMapTableFactory factory;
  const Bytes fixtures[] = {
      CMap({{3, 1, Format0(0x41, 9)}}),
      CMap({{3, 1, MixedFormat4()}}),
      CMap({{3, 1, Format6(0x20, {4, 5, 6})}}),
      CMap({{3, 1, Format12({{0x41, 0x42, 3}, {0x1F600, 0x1F64F, 500}})}}),
  };
  Units probe;
  // Samples the whole 16-bit range in steps of 97; the units added below hit the fixtures' mapped
  // ranges and form a surrogate pair.
  for (std::uint32_t u = 0; u < 0x10000; u += 97) probe.push_back(static_cast<std::uint16_t>(u));
  probe.insert(probe.end(), {0x41, 0x30, 0x31, 0x32, 0xD83D, 0xDE00, 0xFFFF});

  auto exercise = [&](const Bytes& bytes) {
    // A copy of exactly this size, so that any read past the end is caught.
    auto data = std::make_shared<const Bytes>(bytes);
    factory.HasEncoding(data, 3, 1);
    if (auto reader = factory.Create(data, 3, 1)) {
      // Damage may change the glyphs, so only the rule of one result per input unit is checked.
      EXPECT_EQ(Map(*reader, probe).size(), probe.size());
    }
  };

  // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
  std::mt19937 rng(1234);
  for (const Bytes& full : fixtures) {
    // Runs from the empty table up to and including the complete one.
    for (std::size_t cut = 0; cut <= full.size(); ++cut) exercise(Bytes(full.begin(), full.begin() + cut));
    for (int round = 0; round < 300; ++round) {
      Bytes damaged = full;
      const int hits = 1 + static_cast<int>(rng() % 4);
      for (int h = 0; h < hits; ++h) {
        // Mostly the header and record, where offsets and counts live.
        const std::size_t at = rng() % 2 ? rng() % std::min<std::size_t>(damaged.size(), 40) : rng() % damaged.size();
        damaged[at] = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0xFF : rng());
      }
      exercise(damaged);
    }
  }

  // Counts and offsets at their largest.
  Bytes huge4 = Format4({{0x41, 0x5A, 1, 0}});
  // These patches hit count fields: bytes 6-7 hold twice the segment count in format 4, bytes
  // 12-15 the group count in format 12, and bytes 8-9 the entry count in format 6. Each then
  // promises far more data than follows, and creation must fail.
  huge4[6] = huge4[7] = 0xFF;
  Bytes huge12 = Format12({{0x41, 0x42, 3}});
  huge12[12] = huge12[13] = huge12[14] = huge12[15] = 0xFF;
  Bytes far6 = Format6(0x20, {4});
  far6[8] = far6[9] = 0xFF;
  Bytes outsideRecord = CMap({{3, 1, Format0(0x41, 9)}});
  // Bytes 8-11 are the first record's subtable offset, after 4 header bytes and the 4 bytes of its
  // pair.
  outsideRecord[8] = outsideRecord[9] = outsideRecord[10] = outsideRecord[11] = 0xFF;
  Bytes manyRecords = CMap({{3, 1, Format0(0x41, 9)}});
  manyRecords[2] = manyRecords[3] = 0xFF;
  // A glyph-array offset that points beyond the table.
  Bytes farRange = CMap({{3, 1, Format4({{0x41, 0x5A, 0, 0xFFFE}})}});
  for (const Bytes* b : {&huge4, &huge12, &far6}) EXPECT_EQ(factory.Create(Ref(CMap({{3, 1, *b}})), 3, 1), nullptr);
  EXPECT_EQ(factory.Create(Ref(outsideRecord), 3, 1), nullptr);
  EXPECT_NE(factory.Create(Ref(manyRecords), 3, 1), nullptr);  // the record that fits is still read
  // A bad range offset belongs to one segment, so it does not stop the reader from being created;
  // the lookup gives 0 instead.
  auto reader = factory.Create(std::make_shared<const Bytes>(farRange), 3, 1);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(Map(*reader, {0x41, 0x5A}), (Units{0, 0}));
}

// The readers agree with FreeType's own character maps on installed fonts.
TEST(CMapTables, InstalledFontsAgreeWithFreeType) {
  const FontCMapTableFactory factory;
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  const std::string files[] = {std::string(fonttest::kLiberation) + "LiberationSans-Regular.ttf",
                               std::string(fonttest::kDejaVu) + "DejaVuSans.ttf"};
  for (const auto& file : files) {
    SCOPED_TRACE(file);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
    ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
    auto reader = factory.Create(face, 3, 1);
    ASSERT_NE(reader, nullptr);
    Units in;
    // Staying below 0x3000 avoids surrogates, so each unit is a whole character and can be
    // compared one to one with FreeType's answer.
    for (std::uint32_t u = 0x20; u < 0x3000; ++u) in.push_back(static_cast<std::uint16_t>(u));
    const Units got = Map(*reader, in);
    int mapped = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const auto want = FT_Get_Char_Index(face, in[i]);
      ASSERT_EQ(got[i], want) << std::hex << in[i];
      mapped += want != 0;
    }
    // Without this, two sides that answered 0 throughout would also agree.
    EXPECT_GT(mapped, 500);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
}
