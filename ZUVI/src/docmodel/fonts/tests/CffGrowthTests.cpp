// Glyphs appended to CFF programs from installed OpenType-CFF faces, read
// back through FreeType; charstrings flattened; programs that must be
// refused.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <map>

#include "fonts/resources/CffGrowth.h"
#include "fonts/resources/OpenTypeCffGrowth.h"

namespace Core {
namespace {

const char* const kRoman = "/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf";
const char* const kSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char* const kTrueType = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
constexpr std::uint32_t kMostGlyphs = 0xFFFF;
constexpr std::uint8_t kEndchar = 14, kReturn = 11, kCallsubr = 10, kCallgsubr = 29, kHstem = 1,
                       kHintmask = 19, kRmoveto = 21, kRlineto = 5;
// Small integers are one byte: value + 139.
std::uint8_t Small(int v) { return static_cast<std::uint8_t>(v + 139); }

ByteString Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return ByteString(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Face {
  explicit Face(const ByteString& bytes) : bytes_(bytes) {
    FT_Init_FreeType(&library_);
    if (FT_New_Memory_Face(library_, bytes_.data(), static_cast<FT_Long>(bytes_.size()), 0, &face_) != 0)
      face_ = nullptr;
  }
  ~Face() {
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  // Points, contour ends and advance in font units; empty when the glyph
  // does not load (for a CID-keyed program the index is the CID).
  std::vector<long> Outline(unsigned glyph) const {
    std::vector<long> out;
    if (!face_ || FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return out;
    const FT_Outline& o = face_->glyph->outline;
    for (int i = 0; i < o.n_points; ++i) {
      out.push_back(o.points[i].x);
      out.push_back(o.points[i].y);
    }
    for (int i = 0; i < o.n_contours; ++i) out.push_back(o.contours[i]);
    out.push_back(face_->glyph->advance.x);
    return out;
  }
  unsigned Glyph(unsigned long character) const { return face_ ? FT_Get_Char_Index(face_, character) : 0; }
  std::string Name(unsigned glyph) const {
    char name[64] = {};
    return face_ && FT_Get_Glyph_Name(face_, glyph, name, sizeof name) == 0 ? name : "";
  }
  long Glyphs() const { return face_ ? face_->num_glyphs : 0; }

  ByteString bytes_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

void Put(ByteString& out, std::uint32_t v, int n) {
  for (int k = n - 1; k >= 0; --k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
void Index(ByteString& out, const std::vector<ByteString>& items) {
  Put(out, static_cast<std::uint32_t>(items.size()), 2);
  if (items.empty()) return;
  out.push_back(4);
  std::uint32_t offset = 1;
  Put(out, offset, 4);
  for (const ByteString& item : items) Put(out, offset += static_cast<std::uint32_t>(item.size()), 4);
  for (const ByteString& item : items) out.insert(out.end(), item.begin(), item.end());
}
ByteString Int(std::uint32_t v) {
  ByteString out{29};
  Put(out, v, 4);
  return out;
}
ByteString operator+(ByteString a, const ByteString& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A CFF program written by hand, so that each part can be made wrong: one
// font of the charstrings, named by custom strings (name-keyed) or CIDs
// 0, 1, ... (CID-keyed, one font dictionary), with local and global
// subroutines and the private widths given.
struct Program {
  std::vector<ByteString> charstrings, locals, globals;
  bool cidKeyed = false;
  int charstringType = 2;
  int defaultWidth = 0, nominalWidth = 0;
  std::uint8_t major = 1;
  bool expertEncoding = false;

  ByteString Bytes() const {
    std::vector<ByteString> strings;
    for (std::size_t g = 1; g < charstrings.size(); ++g) {
      const std::string name = "g" + std::to_string(g);
      strings.emplace_back(name.begin(), name.end());
    }
    if (cidKeyed) {
      const std::string name = "Adobe", ordering = "Identity";
      strings.emplace_back(name.begin(), name.end());
      strings.emplace_back(ordering.begin(), ordering.end());
    }
    ByteString priv = Int(static_cast<std::uint32_t>(defaultWidth)) + ByteString{20} +
                      Int(static_cast<std::uint32_t>(nominalWidth)) + ByteString{21};
    if (!locals.empty()) priv = priv + Int(static_cast<std::uint32_t>(priv.size() + 6)) + ByteString{19};
    ByteString privBlock = priv;
    if (!locals.empty()) Index(privBlock, locals);

    ByteString charset{0};
    for (std::size_t g = 1; g < charstrings.size(); ++g) Put(charset, cidKeyed ? g : 390 + g, 2);
    ByteString charstringIndex;
    Index(charstringIndex, charstrings);
    ByteString fdSelect{0};
    fdSelect.insert(fdSelect.end(), charstrings.size(), 0);

    // Top DICT with five-byte offsets: its size is known before them.
    const auto top = [&](std::uint32_t base) {
      ByteString t;
      if (cidKeyed) {
        const auto sid = static_cast<std::uint32_t>(391 + strings.size());
        t = Int(sid - 2) + Int(sid - 1) + Int(0) + ByteString{12, 30};
      }
      if (charstringType != 2) t = t + Int(static_cast<std::uint32_t>(charstringType)) + ByteString{12, 6};
      if (expertEncoding) t = t + Int(1) + ByteString{16};
      std::uint32_t at = base;
      t = t + Int(at) + ByteString{15};
      at += static_cast<std::uint32_t>(charset.size());
      t = t + Int(at) + ByteString{17};
      at += static_cast<std::uint32_t>(charstringIndex.size());
      if (!cidKeyed) return t + Int(static_cast<std::uint32_t>(priv.size())) + Int(at) + ByteString{18};
      t = t + Int(at + static_cast<std::uint32_t>(privBlock.size())) + ByteString{12, 37};
      return t + Int(at + static_cast<std::uint32_t>(privBlock.size() + fdSelect.size())) + ByteString{12, 36};
    };
    ByteString out{major, 0, 4, 4};
    const std::string fontName = "Cut";
    Index(out, {ByteString(fontName.begin(), fontName.end())});
    ByteString rest;
    Index(rest, strings);
    Index(rest, globals);
    ByteString probe;
    Index(probe, {top(0)});
    const auto base = static_cast<std::uint32_t>(out.size() + probe.size() + rest.size());
    Index(out, {top(base)});
    out = out + rest + charset + charstringIndex;
    if (!cidKeyed) return out + privBlock;
    const auto privateAt = static_cast<std::uint32_t>(out.size());
    out = out + privBlock + fdSelect;
    Index(out, {Int(static_cast<std::uint32_t>(priv.size())) + Int(privateAt) + ByteString{18}});
    return out;
  }
};

const ByteString kNotdef{kEndchar};

TEST(CffGrowth, AppendedGlyphsDrawAsTheInstalledFace) {
  const struct {
    const char* path;
    bool cidKeyed;
    std::u32string letters;
  } rows[] = {
      {kRoman, false, U"A\u00e9g\u00df"},
      {kRoman, true, U"Qz\u00e9"},
      {kSans, false, U"W&\u20ac"},
      {kSans, true, U"a@"},
  };
  for (const auto& row : rows) {
    const ByteString installed = Read(row.path);
    ASSERT_FALSE(installed.empty()) << row.path;
    const Face source(installed);
    ASSERT_TRUE(source.face_);
    // A subset of one glyph of its own besides .notdef; widths as cut
    // programs often have them, neither the source's.
    Program cut;
    cut.cidKeyed = row.cidKeyed;
    cut.charstrings = {kNotdef, ByteString{Small(50), Small(0), Small(0), kRmoveto, Small(10), Small(10), kRlineto,
                                           kEndchar}};
    cut.defaultWidth = 333;
    cut.nominalWidth = 444;
    ByteString program = cut.Bytes();
    const std::vector<long> own = Face(program).Outline(1);
    ASSERT_FALSE(own.empty()) << "the hand-made subset does not load";
    std::uint32_t next = 2;
    for (const char32_t letter : row.letters) {
      const unsigned glyph = source.Glyph(letter);
      ASSERT_NE(glyph, 0u);
      std::uint32_t gid = 0;
      // CID-keyed: CIDs with a gap, as subsets keep their source's.
      const std::uint32_t cid = 100 + 7 * next;
      program = AppendCffGlyph(program, installed, glyph, cid, gid);
      ASSERT_FALSE(program.empty()) << row.path << " U+" << std::hex << static_cast<unsigned>(letter);
      EXPECT_EQ(gid, next);
      const Face grown(program);
      ASSERT_TRUE(grown.face_) << "FreeType does not read the grown program";
      // FreeType counts a CID-keyed program's glyphs to its highest CID.
      EXPECT_EQ(grown.Glyphs(), static_cast<long>(row.cidKeyed ? cid + 1 : next + 1));
      const unsigned drawn = row.cidKeyed ? cid : gid;
      const std::vector<long> outline = grown.Outline(drawn);
      ASSERT_FALSE(outline.empty());
      EXPECT_EQ(outline, source.Outline(glyph)) << row.path << " U+" << std::hex << static_cast<unsigned>(letter);
      if (!row.cidKeyed) {
        EXPECT_EQ(grown.Name(gid), source.Name(glyph));
      }
      // The subset's own glyph keeps its outline and width.
      EXPECT_EQ(grown.Outline(1), own);
      ++next;
    }
  }
}

// Charstrings built by hand: what flattening writes and what it refuses.
TEST(CffGrowth, FlatteningInlinesSubroutinesAndCarriesMasks) {
  const CharstringWidths same{0, 0, 0, 0};
  // Local subr 0 (number -107) holds two stems and a mask of one byte;
  // global subr 0 a line and a return; the glyph calls both.
  const std::vector<ByteString> locals = {
      {Small(10), Small(20), Small(40), Small(20), kHstem, kHintmask, 0xC0, kReturn}};
  const std::vector<ByteString> globals = {{Small(5), Small(6), kRlineto, kReturn}};
  const ByteString glyph = {Small(100), Small(-107), kCallsubr, Small(0), Small(0), kRmoveto, Small(-107),
                            kCallgsubr, kEndchar};
  ByteString out;
  double width = 0;
  ASSERT_TRUE(FlattenCharstring(glyph, globals, locals, same, out, &width));
  // The width 100 came first and is written first; no calls remain.
  const ByteString expected = {Small(100), Small(10), Small(20), Small(40), Small(20), kHstem, kHintmask, 0xC0,
                               Small(0),   Small(0),  kRmoveto,  Small(5),  Small(6),  kRlineto, kEndchar};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(width, 100);

  // The width against other private values: 100 + 20 nominal in the
  // source is 120, which is the target's default (so left out) or 120 - 50.
  ASSERT_TRUE(FlattenCharstring(glyph, globals, locals, {0, 20, 120, 0}, out));
  EXPECT_EQ(out, ByteString(expected.begin() + 1, expected.end()));
  ASSERT_TRUE(FlattenCharstring(glyph, globals, locals, {0, 20, 0, 50}, out));
  EXPECT_EQ(out.front(), Small(70));

  // A glyph may end in the subroutine it calls last.
  const std::vector<ByteString> ends = {{Small(0), Small(0), kRmoveto, kEndchar}};
  ASSERT_TRUE(FlattenCharstring({Small(-107), kCallsubr}, {}, ends, same, out));
  EXPECT_EQ(out, ends[0]);

  // Seven horizontal stems, then vertical ones given before a mask that
  // ends a subroutine: eight stems take a mask of one byte, nine of two. A
  // mask read one byte long takes the return with it, one short reads a
  // mask byte as a number.
  for (const int vertical : {1, 2}) {
    ByteString stems;
    for (int v = 1; v <= 14; ++v) stems.push_back(Small(v));
    stems.push_back(kHstem);
    for (int v = 0; v < 2 * vertical; ++v) stems.push_back(Small(20 + v));
    stems.push_back(kHintmask);
    for (int m = 0; m < vertical; ++m) stems.push_back(0xFF);
    const ByteString tail = {Small(1), Small(1), kRmoveto, kEndchar};
    ByteString subr = stems;
    subr.push_back(kReturn);
    ByteString calling = {Small(-107), kCallsubr};
    calling.insert(calling.end(), tail.begin(), tail.end());
    ASSERT_TRUE(FlattenCharstring(calling, {}, {subr}, same, out)) << vertical;
    stems.insert(stems.end(), tail.begin(), tail.end());
    EXPECT_EQ(out, stems) << vertical;
  }

  const ByteString callsSelf = {Small(-107), kCallsubr, kReturn};
  const ByteString callsNext = {Small(-106), kCallsubr, Small(-106), kCallsubr, kReturn};
  std::vector<ByteString> bomb(12, callsNext);
  bomb.back() = ByteString(200, Small(1));
  bomb.back().insert(bomb.back().end(), {kRlineto, kReturn});
  const struct {
    const char* what;
    ByteString glyph;
    std::vector<ByteString> locals;
  } refused[] = {
      {"a subroutine calling itself", {Small(-107), kCallsubr, kEndchar}, {callsSelf}},
      {"calls doubling to past the size limit", {Small(0), Small(0), kRmoveto, Small(-107), kCallsubr, kEndchar}, bomb},
      {"a subroutine number out of range", {Small(-106), kCallsubr, kEndchar}, {callsSelf}},
      {"a call with nothing on the stack", {kCallsubr, kEndchar}, {callsSelf}},
      {"the accented-character endchar", {Small(0), Small(0), Small(65), Small(194), kEndchar}, {}},
      {"arithmetic", {Small(1), Small(2), 12, 10, Small(0), kRmoveto, kEndchar}, {}},
      {"no endchar", {Small(0), Small(0), kRmoveto}, {}},
      {"a mask cut short", {Small(1), Small(2), kHstem, kHintmask}, {}},
      {"a number cut short", {Small(0), 28, 1}, {}},
      {"a return in the glyph itself", {Small(0), Small(0), kRmoveto, kReturn}, {}},
  };
  for (const auto& row : refused) {
    ByteString kept{42};
    EXPECT_FALSE(FlattenCharstring(row.glyph, {}, row.locals, same, kept)) << row.what;
    EXPECT_EQ(kept, ByteString{42}) << row.what;
  }
}

TEST(CffGrowth, ProgramsThatCannotGrowGiveNothing) {
  const ByteString roman = Read(kRoman);
  ASSERT_FALSE(roman.empty()) << kRoman;
  const unsigned a = Face(roman).Glyph('a');
  Program plain;
  plain.charstrings = {kNotdef};
  const ByteString good = plain.Bytes();
  std::uint32_t gid = 0;
  // The fixture grows at all, so each refusal below is the row's own.
  ASSERT_FALSE(AppendCffGlyph(good, roman, a, 0, gid).empty());

  Program type1 = plain, cff2 = plain, full = plain;
  type1.charstringType = 1;
  cff2.major = 2;
  // CID-keyed, as names run out before 65,535 glyphs.
  full.cidKeyed = true;
  full.charstrings.assign(kMostGlyphs, kNotdef);
  ByteString badCount = good;
  badCount[5] = 9;  // the name INDEX claims nine entries
  const ByteString once = AppendCffGlyph(good, roman, a, 0, gid);
  const struct {
    const char* what;
    ByteString program, source;
    std::uint32_t glyph;
  } rows[] = {
      {"junk", ByteString(64, 7), roman, a},
      {"junk source", good, ByteString(64, 7), a},
      {"a TrueType source", good, Read(kTrueType), a},
      {"charstring type 1", type1.Bytes(), roman, a},
      {"CFF2", cff2.Bytes(), roman, a},
      {"an INDEX cut short", ByteString(good.begin(), good.end() - 3), roman, a},
      {"a source cut short", good, ByteString(roman.begin(), roman.begin() + roman.size() / 2), a},
      {"an INDEX count past the data", badCount, roman, a},
      {"a glyph past the source's", good, roman, 70000},
      {"a name the program has already", once, roman, a},
  };
  for (const auto& row : rows) {
    gid = 99;
    EXPECT_TRUE(AppendCffGlyph(row.program, row.source, row.glyph, 0, gid).empty()) << row.what;
  }
  // 65,535 glyphs refuse a free CID; one short of the limit still grows.
  EXPECT_TRUE(AppendCffGlyph(full.Bytes(), roman, a, kMostGlyphs, gid).empty());
  full.charstrings.pop_back();
  EXPECT_FALSE(AppendCffGlyph(full.Bytes(), roman, a, kMostGlyphs - 1, gid).empty());
  EXPECT_EQ(gid, kMostGlyphs - 1);
  // A predefined encoding other than the standard one stays named: the
  // grown expert-encoded program has no standard charmap reaching "a".
  Program expert = plain;
  expert.expertEncoding = true;
  const auto encodings = [](const ByteString& program) {
    const Face face(program);
    std::vector<FT_Encoding> out;
    for (int i = 0; face.face_ && i < face.face_->num_charmaps; ++i) out.push_back(face.face_->charmaps[i]->encoding);
    return out;
  };
  const ByteString expertGrown = AppendCffGlyph(expert.Bytes(), roman, a, 0, gid);
  ASSERT_FALSE(expertGrown.empty());
  EXPECT_NE(encodings(expertGrown), encodings(once));
  // A CID-keyed program refuses a CID it has.
  Program cid = plain;
  cid.cidKeyed = true;
  cid.charstrings = {kNotdef, kNotdef};
  EXPECT_TRUE(AppendCffGlyph(cid.Bytes(), roman, a, 1, gid).empty());
  EXPECT_FALSE(AppendCffGlyph(cid.Bytes(), roman, a, 2, gid).empty());
}

// An OpenType-CFF wrapper of a CFF program, with the tables the growth
// rewrites: each glyph's metric, hmtx written with the given number of
// full metrics, a version 2 post naming each glyph.
struct Wrapper {
  std::map<std::string, ByteString> tables;
  static void Be(ByteString& out, std::uint32_t v, int n) { Put(out, v, n); }
  Wrapper(const ByteString& cff, std::uint32_t glyphs, std::uint32_t longs, std::uint32_t em) {
    tables["CFF "] = cff;
    ByteString head(54, 0);
    head[12] = 0x5F, head[13] = 0x0F, head[14] = 0x3C, head[15] = 0xF5;  // magic
    head[18] = static_cast<std::uint8_t>(em >> 8), head[19] = static_cast<std::uint8_t>(em);
    tables["head"] = head;
    ByteString hhea(36, 0);
    hhea[1] = 1;
    hhea[34] = static_cast<std::uint8_t>(longs >> 8), hhea[35] = static_cast<std::uint8_t>(longs);
    tables["hhea"] = hhea;
    ByteString hmtx;
    for (std::uint32_t g = 0; g < glyphs; ++g) {
      if (g < longs) Be(hmtx, kOwnAdvance, 2);
      Be(hmtx, 0, 2);
    }
    tables["hmtx"] = hmtx;
    ByteString maxp;
    Be(maxp, 0x5000, 4);
    Be(maxp, glyphs, 2);
    tables["maxp"] = maxp;
    ByteString post(32, 0);
    post[1] = 2;
    Be(post, glyphs, 2);
    for (std::uint32_t g = 0; g < glyphs; ++g) Be(post, g == 0 ? 0 : 258 + g - 1, 2);
    for (std::uint32_t g = 1; g < glyphs; ++g) post = post + ByteString{2, 'g', static_cast<std::uint8_t>('0' + g)};
    tables["post"] = post;
  }
  // Tables written in tag order after the directory, no checksums.
  ByteString Bytes() const {
    ByteString out;
    Be(out, 0x4F54544F, 4);
    Be(out, static_cast<std::uint32_t>(tables.size()), 2);
    Be(out, 0, 4);
    Be(out, 0, 2);  // the search fields, which readers need not trust
    std::uint32_t offset = static_cast<std::uint32_t>(12 + 16 * tables.size());
    ByteString body;
    for (const auto& [tag, bytes] : tables) {
      out.insert(out.end(), tag.begin(), tag.end());
      Be(out, 0, 4);
      Be(out, offset + static_cast<std::uint32_t>(body.size()), 4);
      Be(out, static_cast<std::uint32_t>(bytes.size()), 4);
      body = body + bytes;
      while (body.size() % 4) body.push_back(0);
    }
    return out + body;
  }
  static constexpr std::uint32_t kOwnAdvance = 500;
};

std::uint32_t Be32(const ByteString& b, std::size_t at) {
  return (static_cast<std::uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}
std::uint32_t Be16(const ByteString& b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }

// The tables of a written program, each checked against its record's
// checksum; the whole file's sum must be the head's magic.
std::map<std::string, ByteString> CheckedTables(const ByteString& program) {
  std::map<std::string, ByteString> out;
  const auto sum = [](const ByteString& b, std::size_t from, std::size_t length) {
    std::uint32_t s = 0;
    for (std::size_t i = 0; i < length; i += 4)
      for (std::size_t k = 0; k < 4; ++k)
        s += static_cast<std::uint32_t>(i + k < length ? b[from + i + k] : 0) << (8 * (3 - k));
    return s;
  };
  constexpr std::uint32_t kWholeFileSum = 0xB1B0AFBA;
  EXPECT_EQ(sum(program, 0, program.size()), kWholeFileSum) << "the head's adjustment";
  for (std::uint32_t i = 0; i < Be16(program, 4); ++i) {
    const std::size_t record = 12 + 16 * i;
    const std::string tag(program.begin() + static_cast<std::ptrdiff_t>(record),
                          program.begin() + static_cast<std::ptrdiff_t>(record + 4));
    const std::size_t offset = Be32(program, record + 8), length = Be32(program, record + 12);
    EXPECT_EQ(offset % 4, 0u) << tag;
    ByteString table(program.begin() + static_cast<std::ptrdiff_t>(offset),
                     program.begin() + static_cast<std::ptrdiff_t>(offset + length));
    if (tag == "head") table[8] = table[9] = table[10] = table[11] = 0;
    EXPECT_EQ(sum(table, 0, table.size()), Be32(program, record + 4)) << tag << "'s checksum";
    out[tag] = table;
  }
  return out;
}

TEST(OpenTypeCffGrowth, TheWrapperFollowsTheGrownCffTable) {
  const ByteString roman = Read(kRoman);
  ASSERT_FALSE(roman.empty()) << kRoman;
  const Face source(roman);
  ASSERT_TRUE(source.face_);
  const std::uint32_t em = source.face_->units_per_EM;
  Program cut;
  cut.charstrings = {kNotdef, ByteString{Small(50), Small(0), Small(0), kRmoveto, Small(10), Small(10), kRlineto,
                                         kEndchar}};
  // hmtx with every metric full, and with the last glyph's advance shared.
  for (const std::uint32_t longs : {2u, 1u}) {
    ByteString program = Wrapper(cut.Bytes(), 2, longs, em).Bytes();
    ASSERT_TRUE(Face(program).face_) << "the hand-made wrapper does not load";
    std::uint32_t next = 2;
    for (const char32_t letter : {U'\u00e9', U'g'}) {
      const unsigned glyph = source.Glyph(letter);
      ASSERT_NE(glyph, 0u);
      std::uint32_t gid = 0;
      program = AppendCffGlyphTo(program, roman, glyph, 0, source.Name(glyph), gid);
      ASSERT_FALSE(program.empty()) << static_cast<unsigned>(letter);
      EXPECT_EQ(gid, next);
      const Face grown(program);
      ASSERT_TRUE(grown.face_) << "FreeType does not read the grown program";
      EXPECT_EQ(grown.Glyphs(), static_cast<long>(next + 1));
      // FreeType takes an OpenType program's advances from hmtx.
      EXPECT_EQ(grown.Outline(gid), source.Outline(glyph));
      EXPECT_EQ(grown.Name(gid), source.Name(glyph));
      // The old glyph keeps its advance.
      EXPECT_EQ(grown.Outline(1).back(), static_cast<long>(Wrapper::kOwnAdvance));
      const auto tables = CheckedTables(program);
      EXPECT_EQ(Be16(tables.at("maxp"), 4), next + 1);
      EXPECT_EQ(Be16(tables.at("hhea"), 34), next + 1);
      EXPECT_GE(Be16(tables.at("hhea"), 10), static_cast<std::uint32_t>(source.Outline(glyph).back()));
      const ByteString& post = tables.at("post");
      EXPECT_EQ(Be16(post, 32), next + 1);
      const std::size_t namesAt = 34 + 2 * (next + 1);
      EXPECT_EQ(Be16(post, 34 + 2 * next), 258 + next - 1) << "the new glyph's name index";
      const std::string name = source.Name(glyph);
      EXPECT_EQ(ByteString(post.end() - static_cast<std::ptrdiff_t>(name.size()), post.end()),
                ByteString(name.begin(), name.end()));
      EXPECT_GT(post.size(), namesAt);
      ++next;
    }
  }
}

TEST(OpenTypeCffGrowth, WrappersThatCannotGrowGiveNothing) {
  const ByteString roman = Read(kRoman);
  ASSERT_FALSE(roman.empty()) << kRoman;
  const Face source(roman);
  const unsigned a = source.Glyph('a');
  const std::uint32_t em = source.face_->units_per_EM;
  Program plain;
  plain.charstrings = {kNotdef};
  const Wrapper wrapper(plain.Bytes(), 1, 1, em);
  const ByteString good = wrapper.Bytes();
  std::uint32_t gid = 0;
  // The fixture grows at all, so each refusal below is the row's own.
  ASSERT_FALSE(AppendOpenTypeCffGlyph(good, roman, a, 0, "a", gid).empty());
  const auto with = [&](const char* tag, const ByteString& bytes) {
    Wrapper w = wrapper;
    w.tables[tag] = bytes;
    return w.Bytes();
  };
  const auto without = [&](const char* tag) {
    Wrapper w = wrapper;
    w.tables.erase(tag);
    return w.Bytes();
  };
  ByteString cutDirectory(good.begin(), good.begin() + 12 + 16 * 2);
  ByteString offsetPast = good, lengthPast = good, repeated = good;
  // The first record's offset, then its length, past the file.
  offsetPast[12 + 8] = 0x7F;
  lengthPast[12 + 12] = 0x7F;
  // The second record names the first's tag.
  std::copy(good.begin() + 12, good.begin() + 16, repeated.begin() + 28);
  ByteString otherEm = wrapper.tables.at("head");
  otherEm[19] = static_cast<std::uint8_t>(otherEm[19] + 1);
  ByteString twoGlyphs = wrapper.tables.at("maxp");
  twoGlyphs[5] = 2;
  const struct {
    const char* what;
    ByteString program;
  } rows[] = {
      {"a directory cut short", cutDirectory},
      {"a table offset past the file", offsetPast},
      {"a table length past the file", lengthPast},
      {"a table listed twice", repeated},
      {"a variable font", with("fvar", ByteString(16, 0))},
      {"no CFF table", without("CFF ")},
      {"no hmtx", without("hmtx")},
      {"no maxp", without("maxp")},
      {"an hmtx cut short", with("hmtx", ByteString(2, 0))},
      {"maxp counting other glyphs than the CFF", with("maxp", twoGlyphs)},
      {"another em", with("head", otherEm)},
      {"a bare CFF program", plain.Bytes()},
  };
  for (const auto& row : rows) {
    gid = 99;
    EXPECT_TRUE(AppendOpenTypeCffGlyph(row.program, roman, a, 0, "a", gid).empty()) << row.what;
    EXPECT_EQ(gid, 99u) << row.what;
  }
  // A post table whose names run past its end is written as version 3.
  ByteString badPost = wrapper.tables.at("post");
  badPost.push_back(40);
  const ByteString grown = AppendOpenTypeCffGlyph(with("post", badPost), roman, a, 0, "a", gid);
  ASSERT_FALSE(grown.empty());
  const ByteString post = CheckedTables(grown).at("post");
  EXPECT_EQ(Be32(post, 0), 0x00030000u);
  EXPECT_EQ(post.size(), 32u);
}

}  // namespace
}  // namespace Core
