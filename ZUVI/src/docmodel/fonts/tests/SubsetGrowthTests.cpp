// Glyphs appended to a TrueType program from another: read back through
// FreeType, and the programs the appending must refuse.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_IDS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fonts/resources/SubsetGrowth.h"

namespace Core {
namespace {

// Both paths name fonts installed on the system, so a machine without them gets empty bytes from
// Read; the tests assert on that before using the bytes.
const char* const kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
const char* const kCffFont = "/usr/share/fonts/opentype/urw-base35/URWBookman-Light.otf";
// A TrueType program keeps its glyph count in a 16-bit field of maxp, so 65,535 is the highest
// count it can state.
constexpr std::uint32_t kMostGlyphs = 0xFFFF;

// A file that cannot be opened gives empty bytes, not an error, so callers have to check for that.
ByteString Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return ByteString(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// FreeType reads a memory face's bytes in place for as long as the face is open. The struct
// therefore holds its own copy in bytes_, which lets a test pass a temporary. Copying is deleted
// because two owners would release the same face and library.
struct Face {
  explicit Face(const ByteString& bytes) : bytes_(bytes) {
    FT_Init_FreeType(&library_);
    // A program FreeType rejects leaves face_ null. The accessors then give empty or 0, so a test
    // can assert on face_ and report the failure.
    if (FT_New_Memory_Face(library_, bytes_.data(), static_cast<FT_Long>(bytes_.size()), 0, &face_) != 0)
      face_ = nullptr;
  }
  ~Face() {
    // The face goes before its library, since closing the library also destroys the faces still
    // open in it.
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  // The glyph's outline points and contour ends, and its advance, in font
  // units; empty when it does not load.
  std::vector<long> Outline(unsigned glyph) const {
    std::vector<long> out;
    // FT_LOAD_NO_SCALE needs no pixel size and gives unrounded font units, so outlines from two
    // programs compare exactly. A composite still comes back as one outline with its parts already
    // placed.
    if (!face_ || FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE) != 0) return out;
    const FT_Outline& o = face_->glyph->outline;
    for (int i = 0; i < o.n_points; ++i) {
      out.push_back(o.points[i].x);
      out.push_back(o.points[i].y);
    }
    // The contour ends follow the points, so equal points split into different contours do not
    // compare equal.
    for (int i = 0; i < o.n_contours; ++i) out.push_back(o.contours[i]);
    // With the advance always last, a glyph that loads but has no points still gives one value: an
    // EmptyGlyphs glyph gives {500}, while one that fails to load gives nothing.
    out.push_back(face_->glyph->advance.x);
    return out;
  }
  // 0 is the missing-glyph index, so it stands both for an unmapped character and for a face that
  // did not open.
  unsigned Glyph(unsigned long character) const { return face_ ? FT_Get_Char_Index(face_, character) : 0; }
  long Glyphs() const { return face_ ? face_->num_glyphs : 0; }

  ByteString bytes_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// TrueType numbers are big-endian: 500 (0x01F4) is written as 01 F4. Bits above the low 16 are
// dropped.
void Put16(ByteString& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
void Put32(ByteString& out, std::uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}

// A TrueType program of the count of empty glyphs (checksums left zero,
// which no reader of this code checks).
ByteString EmptyGlyphs(std::uint32_t count) {
  // The tables are listed in ascending tag order, as the font's table directory requires; the two
  // loops below rely on this one order for both the entries and the data.
  const std::vector<std::pair<std::string, ByteString>> tables = [&] {
    ByteString head(54, 0), hhea(36, 0), maxp(32, 0), hmtx, loca, glyf;
    head[18] = 0x08;  // 2048 units to the em
    hhea[34] = 0;
    hhea[35] = 1;  // one long metric
    maxp[1] = 1;   // version 1.0
    maxp[4] = static_cast<std::uint8_t>(count >> 8);
    maxp[5] = static_cast<std::uint8_t>(count);
    // The single long metric is an advance of 500 and a bearing of 0. Each later glyph adds only a
    // bearing and shares that advance, so three glyphs take 4 + 2 + 2 = 8 bytes.
    Put16(hmtx, 500);
    Put16(hmtx, 0);
    for (std::uint32_t g = 1; g < count; ++g) Put16(hmtx, 0);
    // loca needs one entry more than there are glyphs, because a glyph's length is the next offset
    // minus its own; equal offsets make every glyph empty. The entries are 16-bit because the loca
    // format field in head is left 0.
    for (std::uint32_t g = 0; g <= count; ++g) Put16(loca, 0);
    return std::vector<std::pair<std::string, ByteString>>{
        {"glyf", glyf}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
  }();
  ByteString out;
  Put32(out, 0x00010000);
  Put16(out, static_cast<std::uint32_t>(tables.size()));
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0);
  // Table data starts after the 12-byte header and one 16-byte entry per table: 12 + 16 * 6 = 108.
  std::uint32_t offset = static_cast<std::uint32_t>(12 + 16 * tables.size());
  for (const auto& [tag, bytes] : tables) {
    out.insert(out.end(), tag.begin(), tag.end());
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, static_cast<std::uint32_t>(bytes.size()));
    // The entry states the true length, but the next offset is rounded up to a multiple of four:
    // head's 54 bytes take 56. The padding in the loop below has to match this rounding, or the
    // offsets would point into the wrong table.
    offset += static_cast<std::uint32_t>((bytes.size() + 3) / 4 * 4);
  }
  for (const auto& [tag, bytes] : tables) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

TEST(SubsetGrowth, AnAppendedCompositeDrawsAsInItsSourceWithItsPartsMoved) {
  const ByteString serif = Read(kSerif);
  ASSERT_FALSE(serif.empty()) << kSerif;
  const Face source(serif);
  // A program of a few glyphs, the letter among them at another index.
  const ByteString few = EmptyGlyphs(3);
  const unsigned eacute = source.Glyph(0xE9);
  ASSERT_NE(eacute, 0u);
  std::vector<std::uint32_t> first;
  const ByteString grown = AppendTrueTypeGlyphs(few, serif, {eacute}, first);
  // The old program has glyphs 0 to 2, so the first appended one gets index 3.
  ASSERT_EQ(first, std::vector<std::uint32_t>{3});
  const Face mine(grown);
  ASSERT_TRUE(mine.face_) << "FreeType does not read the grown program";
  // é, then its two parts (the letter and the accent), appended.
  EXPECT_EQ(mine.Glyphs(), 6);
  const std::vector<long> drawn = mine.Outline(3);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn, source.Outline(eacute));
  const std::vector<long> letter = source.Outline(source.Glyph('e')), accent = source.Outline(source.Glyph(0xB4));
  // The order in which the two parts are appended is left open; each has to match one source
  // glyph, advance included.
  EXPECT_TRUE((mine.Outline(4) == letter && mine.Outline(5) == accent) ||
              (mine.Outline(4) == accent && mine.Outline(5) == letter));
  // The old glyphs are as they were.
  EXPECT_EQ(mine.Outline(1), Face(few).Outline(1));
}

TEST(SubsetGrowth, ProgramsThatCannotGrowGiveNothing) {
  const ByteString serif = Read(kSerif);
  const ByteString cff = Read(kCffFont);
  ASSERT_FALSE(serif.empty());
  ASSERT_FALSE(cff.empty()) << kCffFont;
  // The letter a is a simple glyph, so appending it adds exactly one glyph, which the limit checks
  // below depend on.
  const unsigned a = Face(serif).Glyph('a');
  // Each row pairs a program to grow with a source and the glyph wanted from it. 70000 lies beyond
  // any 16-bit glyph count, so no source could hold it.
  const struct {
    const char* what;
    ByteString program, source;
    std::uint32_t glyph;
  } rows[] = {
      {"not a font", ByteString(64, 7), serif, a},
      {"CFF outlines", cff, serif, a},
      {"CFF source", EmptyGlyphs(3), cff, 1},
      {"glyph past the source's", EmptyGlyphs(3), serif, 70000},
      {"65,535 glyphs already", EmptyGlyphs(kMostGlyphs), serif, a},
      {"cut short", ByteString(serif.begin(), serif.begin() + 2000), serif, a},
  };
  for (const auto& row : rows) {
    // The list starts with a value in it, so the check for an empty one shows that a refusal
    // clears what the caller passed in.
    std::vector<std::uint32_t> first{99};
    EXPECT_TRUE(AppendTrueTypeGlyphs(row.program, row.source, {row.glyph}, first).empty()) << row.what;
    EXPECT_TRUE(first.empty()) << row.what;
  }
  // One short of the limit still takes a simple glyph.
  std::vector<std::uint32_t> first;
  // 65,534 glyphs and one more make 65,535, which still fits; the new glyph's index is the old
  // count, 65,534.
  EXPECT_FALSE(AppendTrueTypeGlyphs(EmptyGlyphs(kMostGlyphs - 1), serif, {a}, first).empty());
  EXPECT_EQ(first, std::vector<std::uint32_t>{kMostGlyphs - 1});
}

// A whole font's own cmaps gain codes: the Macintosh one at the code, the
// Unicode ones kept as they were.
TEST(SubsetGrowth, SymbolicCodesJoinTheProgramsOwnCmaps) {
  const ByteString serif = Read(kSerif);
  ASSERT_FALSE(serif.empty()) << kSerif;
  const Face whole(serif);
  const unsigned q = whole.Glyph('Q');
  ASSERT_NE(q, 0u);
  SymbolicCmaps cmaps;
  ASSERT_TRUE(ReadSymbolicCmaps(serif, cmaps));
  EXPECT_TRUE(cmaps.hasRoman);
  EXPECT_FALSE(cmaps.hasSymbols);
  EXPECT_EQ(cmaps.unicode.at('Q'), q);
  constexpr unsigned kFree = 1, kDrawn = 'A';
  // These two checks hold the premises of the rest: code 1 is unused in the font's cmaps and code
  // 65 is taken.
  ASSERT_FALSE(cmaps.Draws(kFree));
  ASSERT_TRUE(cmaps.Draws(kDrawn));
  // FT_Get_Char_Index looks only in the selected charmap, hence the FT_Set_Charmap first. The
  // choice stays on the face, so Face::Glyph would afterwards read through that charmap; q is
  // looked up before any such call. An absent charmap gives 0, like an unmapped code.
  const auto glyphIn = [](const Face& face, int platform, int encoding, unsigned long code) -> unsigned {
    for (int i = 0; face.face_ && i < face.face_->num_charmaps; ++i)
      if (face.face_->charmaps[i]->platform_id == platform && face.face_->charmaps[i]->encoding_id == encoding &&
          FT_Set_Charmap(face.face_, face.face_->charmaps[i]) == 0)
        return FT_Get_Char_Index(face.face_, code);
    return 0;
  };
  const ByteString grown = WithSymbolicCodes(serif, {{kFree, q}});
  ASSERT_FALSE(grown.empty());
  const Face face(grown);
  ASSERT_TRUE(face.face_) << "FreeType does not read the program";
  EXPECT_EQ(glyphIn(face, TT_PLATFORM_MACINTOSH, TT_MAC_ID_ROMAN, kFree), q);
  EXPECT_EQ(glyphIn(face, TT_PLATFORM_MACINTOSH, TT_MAC_ID_ROMAN, kDrawn),
            glyphIn(whole, TT_PLATFORM_MACINTOSH, TT_MAC_ID_ROMAN, kDrawn));
  EXPECT_EQ(glyphIn(face, TT_PLATFORM_MICROSOFT, TT_MS_ID_UNICODE_CS, 'Q'), q);
  EXPECT_EQ(glyphIn(face, TT_PLATFORM_APPLE_UNICODE, TT_APPLE_ID_UNICODE_2_0, 0x20AC),
            glyphIn(whole, TT_PLATFORM_APPLE_UNICODE, TT_APPLE_ID_UNICODE_2_0, 0x20AC));
  EXPECT_EQ(face.Glyphs(), whole.Glyphs());
  EXPECT_EQ(face.Outline(q), whole.Outline(q));
  // A code a cmap draws, a glyph past the program's, a program without
  // TrueType outlines.
  EXPECT_TRUE(WithSymbolicCodes(serif, {{kDrawn, q}}).empty());
  // Glyph indices end at the count minus one, so the count itself is the smallest index out of
  // range.
  EXPECT_TRUE(WithSymbolicCodes(serif, {{kFree, static_cast<std::uint32_t>(whole.Glyphs())}}).empty());
  EXPECT_TRUE(WithSymbolicCodes(Read(kCffFont), {{kFree, 1}}).empty());
}

}  // namespace
}  // namespace Core
