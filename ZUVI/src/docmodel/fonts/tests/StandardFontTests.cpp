/*
 * Checks the fourteen standard fonts from their descriptor records and glyph widths down to the
 * font programs and the outlines FreeType draws from them. The tests share one table,
 * Store::m_StandardFonts, and address it by fixed index: 0 to 3 Times, 4 to 7 Helvetica, 8 to 11
 * Courier, 12 Symbol, 13 ZapfDingbats. The first test ties those indexes to names, and the later
 * ones rely on them. Programs are compared with the staged resource files, split into PFB
 * segments, then loaded through FreeType. The last test builds records from a temporary folder to
 * show what happens when files are absent.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TYPE1_TABLES_H

#include <algorithm>
#include <set>
#include <thread>

#include "FontTestHelpers.h"
#include "fonts/faces/FreeTypeFace.h"
#include "fonts/faces/StandardFontStore.h"
#include "util/TextConversion.h"

namespace Core {
namespace {

using namespace fonttests;
using Store = StandardFontStore;

TEST(StandardFonts, RecordsHoldTheDescriptorValues) {
  struct Row {
    const char* name;
    const wchar_t* family;
    // Flags add up by bit: 66 is 64 + 2. The Italic and Oblique rows carry 64, the Times and
    // Courier rows 2, and the two symbol fonts 4 alone.
    std::uint32_t flags;
    float l, b, r, t, ascent, descent, missing;
  } rows[] = {
      {"Times-Roman", L"Times", 2, -168, -218, 1000, 898, 683, -217, 0},
      {"Times-Bold", L"Times", 2, -168, -218, 1000, 935, 683, -217, 0},
      {"Times-Italic", L"Times", 66, -169, -217, 1010, 883, 683, -217, 0},
      {"Times-BoldItalic", L"Times", 66, -200, -218, 996, 921, 683, -217, 0},
      {"Helvetica", L"Helvetica", 0, -166, -225, 1000, 931, 718, -207, 0},
      {"Helvetica-Bold", L"Helvetica", 0, -170, -228, 1003, 962, 718, -207, 0},
      {"Helvetica-Oblique", L"Helvetica", 64, -170, -225, 1116, 931, 718, -207, 0},
      {"Helvetica-BoldOblique", L"Helvetica", 64, -174, -228, 1114, 962, 718, -207, 0},
      {"Courier", L"Courier", 2, -23, -250, 715, 805, 629, -157, 600},
      {"Courier-Bold", L"Courier", 2, -113, -250, 749, 801, 629, -157, 600},
      {"Courier-Oblique", L"Courier", 66, -27, -250, 849, 805, 629, -157, 600},
      {"Courier-BoldOblique", L"Courier", 66, -57, -250, 869, 801, 629, -157, 600},
      {"Symbol", L"Symbol", 4, -180, -293, 1090, 1010, 0, 0, 0},
      {"ZapfDingbats", L"ZapfDingbats", 4, -1, -143, 981, 820, 0, 0, 0},
  };
  // Must stop the test on a mismatch, since the loop below indexes fourteen entries without a
  // further check.
  ASSERT_EQ(Store::m_StandardFonts.size(), 14u);
  // The place of a row is the index of its font in the store, so reordering either side breaks the
  // match.
  for (int i = 0; i < 14; ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    const FontDescription& d = Store::m_StandardFonts[i].description;
    EXPECT_EQ(d.fontName, r.name);
    EXPECT_EQ(d.familyName, r.family);
    EXPECT_EQ(d.weight, 0);
    EXPECT_EQ(d.flags, r.flags);
    EXPECT_EQ(d.box.Left(), r.l);
    EXPECT_EQ(d.box.Bottom(), r.b);
    EXPECT_EQ(d.box.Right(), r.r);
    EXPECT_EQ(d.box.Top(), r.t);
    EXPECT_EQ(d.ascent, r.ascent);
    EXPECT_EQ(d.descent, r.descent);
    EXPECT_EQ(d.missingWidth, r.missing);
    EXPECT_EQ(d.fontFile.kind, FontFileInfo::kFontFile);
    EXPECT_FALSE(d.fontFile.embedded);
    // Looking up the font's own name must lead back to its index, which keeps the name search and
    // the table order in step.
    EXPECT_EQ(Store::FindStandardIndex(r.name), i);
  }
}

TEST(StandardFonts, WidthTablesHoldThePublishedMetrics) {
  std::size_t total = 0;
  for (int i = 0; i < 14; ++i) total += Store::m_StandardFonts[i].widths.size();
  // 12 * 315 + 190 + 202 = 4172. The checks below split the sum, so an entry moved from one font
  // to another is noticed too.
  EXPECT_EQ(total, 4172u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Store::m_StandardFonts[i].widths.size(), 315u) << i;
  EXPECT_EQ(Store::m_StandardFonts[12].widths.size(), 190u);
  EXPECT_EQ(Store::m_StandardFonts[13].widths.size(), 202u);
  struct Row {
    int font;
    const char* glyph;
    float width;
  } rows[] = {
      {4, "space", 278}, {4, "A", 667}, {4, "W", 944}, {4, "i", 222}, {4, "m", 833}, {4, "at", 1015},
      {4, "bullet", 350}, {4, "Euro", 556}, {5, "space", 278}, {5, "A", 722}, {5, "W", 944}, {5, "i", 278},
      {5, "m", 889}, {5, "bullet", 350}, {0, "space", 250}, {0, "A", 722}, {0, "W", 944}, {0, "i", 278},
      {0, "m", 778}, {0, "bullet", 350}, {0, "Euro", 500}, {0, "exclam", 333}, {3, "exclam", 389},
      {1, "A", 722}, {1, "W", 1000}, {1, "m", 833}, {2, "A", 611}, {2, "W", 833}, {2, "m", 722},
      {12, "space", 250}, {12, "Alpha", 722}, {12, "alpha", 631}, {12, "bullet", 460}, {12, "Euro", 750},
      {12, "apple", 790}, {13, "space", 278}, {13, "a1", 974}, {13, "a100", 668}, {13, "a191", 918},
      {8, "Euro", 600},
  };
  for (const Row& r : rows) EXPECT_EQ(Store::m_StandardFonts[r.font].widths.at(r.glyph), r.width) << r.glyph;
  // The four Courier fonts are monospaced: each listed glyph is 600 wide, the same value as their
  // missing width in the descriptors.
  for (int i = 8; i < 12; ++i)
    for (const auto& [name, w] : Store::m_StandardFonts[i].widths) EXPECT_EQ(w, 600) << name;
  for (int i = 0; i < 4; ++i) {
    // The width tables are narrower than the programs: .notdef and the Cyrillic glyph must have no
    // entry, while Euro must have one.
    EXPECT_EQ(Store::m_StandardFonts[i].widths.count(".notdef"), 0u);
    EXPECT_EQ(Store::m_StandardFonts[i].widths.at("Euro"), 500);
    EXPECT_EQ(Store::m_StandardFonts[i].widths.count("afii10017"), 0u);  // a Cyrillic glyph of the program
  }
  EXPECT_EQ(Store::m_StandardFonts[13].widths.count("bullet"), 0u);
}

// The segments of a PFB program.
std::vector<std::pair<int, std::string>> Segments(const ByteString& pfb) {
  // Each segment starts with the byte 128 and a type byte. Types other than 3 go on with a
  // four-byte length, low byte first, and then the data; type 3 ends the program and has neither.
  // Damaged or cut-off input gives the segments read so far, so a result without a final type 3
  // entry means the end marker was not reached.
  std::vector<std::pair<int, std::string>> out;
  std::size_t at = 0;
  while (at + 2 <= pfb.size() && pfb[at] == 128) {
    const int type = pfb[at + 1];
    if (type == 3) {
      out.emplace_back(3, std::string());
      break;
    }
    if (at + 6 > pfb.size()) break;
    // Length bytes 0x10 0x02 0x00 0x00 give 0x0210, or 528. The top byte is widened before its
    // shift, because 128 or more shifted by 24 would not fit an int.
    const std::size_t n = pfb[at + 2] | pfb[at + 3] << 8 | pfb[at + 4] << 16 | std::size_t{pfb[at + 5]} << 24;
    // A length that runs past the end drops the segment instead of reading beyond the buffer.
    if (at + 6 + n > pfb.size()) break;
    out.emplace_back(type, std::string(pfb.begin() + at + 6, pfb.begin() + at + 6 + n));
    at += 6 + n;
  }
  return out;
}

TEST(StandardFonts, ProgramsAreTheInstalledUrwFiles) {
  // Listed in store order, so that sources[i] names the program of font i.
  const char* sources[] = {"NimbusRoman-Regular", "NimbusRoman-Bold", "NimbusRoman-Italic", "NimbusRoman-BoldItalic",
                           "NimbusSans-Regular", "NimbusSans-Bold", "NimbusSans-Italic", "NimbusSans-BoldItalic",
                           "NimbusMonoPS-Regular", "NimbusMonoPS-Bold", "NimbusMonoPS-Italic",
                           "NimbusMonoPS-BoldItalic", "StandardSymbolsPS", "D050000L"};
  CFree_Type ft;
  for (int i = 0; i < 14; ++i) {
    SCOPED_TRACE(sources[i]);
    const ByteString& program = Store::m_StandardFonts[i].description.fontFile.program;
    EXPECT_EQ(Store::_ProgramFileName(i), std::string(sources[i]) + ".pfb");
    const std::string staged = ReadText(fs::path(kCoreResources) / "StandardFonts" / Store::_ProgramFileName(i));
    ASSERT_EQ(ToStdString(program), staged);
    const auto segments = Segments(program);
    // The expected layout is clear text, the eexec-encrypted part, the closing text and the end
    // marker. The count is asserted first because the lines below index the segments directly.
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[0].first, 1);
    EXPECT_EQ(segments[1].first, 2);
    EXPECT_EQ(segments[2].first, 1);
    EXPECT_EQ(segments[3].first, 3);
    // The segments hold the installed file, byte for byte.
    EXPECT_EQ(segments[0].second + segments[1].second + segments[2].second,
              ReadText(kUrwType1 + sources[i] + ".t1"));
    const std::string& text = segments[0].second;
    // The clear text ends with the 17 characters of "currentfile eexec" and one line-end
    // character, so the phrase starts 18 from the end. FreeType and other readers take what
    // follows as encrypted.
    EXPECT_EQ(text.substr(text.size() - 18, 17), "currentfile eexec");
    EXPECT_TRUE(text.back() == '\r' || text.back() == '\n');
    // A result of 0 means the closing text begins with the 64 zeros; finding them further on would
    // fail as well.
    EXPECT_EQ(segments[2].second.find(std::string(64, '0')), 0u);

    auto face = ft.LoadFaceFromMemory(program);
    ASSERT_NE(face, nullptr);
    for (const auto& [glyph, width] : Store::m_StandardFonts[i].widths) {
      if (glyph == "commaaccent") continue;  // URW's programs lack it
      // Index 0 is the .notdef glyph, so a nonzero index shows that the program really has a glyph
      // for this width entry.
      EXPECT_NE(face->GetGlyphIndex(glyph), 0u) << glyph;
    }
  }
  const ByteString& roman = Store::GetTimesFontFile(0);
  EXPECT_EQ(roman.size(), 133547u);
  EXPECT_EQ(roman[0], 128);
  EXPECT_EQ(roman[1], 1);
  // The last two bytes are the end marker, 128 and 3, which carries no length.
  EXPECT_EQ(roman[roman.size() - 2], 128);
  EXPECT_EQ(roman[roman.size() - 1], 3);
  EXPECT_TRUE(fs::is_regular_file(fs::path(kCoreResources) / "StandardFonts" / "COPYING"));
}

namespace {
// Everything of a glyph FreeType gives the drawing code: the outline and
// the advance, unscaled, and the outline scaled as drawn.
struct GlyphRecord {
  std::string name;
  // Copied out of FreeType's glyph slot, because the next glyph loaded into the face overwrites
  // it.
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> contours;
  FT_Pos advance = 0;
  bool operator==(const GlyphRecord& o) const {
    // The four-iterator form of std::equal also compares the lengths, so a shorter outline does
    // not pass as a match. FT_Vector has no equality of its own, hence the lambda.
    return name == o.name && tags == o.tags && contours == o.contours && advance == o.advance &&
           std::equal(points.begin(), points.end(), o.points.begin(), o.points.end(),
                      [](const FT_Vector& a, const FT_Vector& b) { return a.x == b.x && a.y == b.y; });
  }
};

// The Private dictionary's values that hinting reads, lenIV aside.
std::vector<long> HintingValues(const PS_PrivateRec& p) {
  // lenIV is left out because it is the one value expected to differ between a program and its
  // drawing copy. The fixed order lets two results be compared as plain vectors.
  std::vector<long> v = {p.unique_id, p.num_blue_values, p.num_other_blues, p.num_family_blues,
                         p.num_family_other_blues, p.blue_scale, p.blue_shift, p.blue_fuzz,
                         p.standard_width[0], p.standard_height[0], p.num_snap_widths, p.num_snap_heights,
                         p.force_bold, p.round_stem_up, p.expansion_factor, p.language_group, p.password,
                         p.min_feature[0], p.min_feature[1]};
  // The arrays are taken at full length instead of up to their counts, so each result has 19 + 74
  // = 93 values and a position means the same in both.
  for (const auto& array : {std::vector<long>(p.blue_values, p.blue_values + 14),
                            std::vector<long>(p.other_blues, p.other_blues + 10),
                            std::vector<long>(p.family_blues, p.family_blues + 14),
                            std::vector<long>(p.family_other_blues, p.family_other_blues + 10),
                            std::vector<long>(p.snap_widths, p.snap_widths + 13),
                            std::vector<long>(p.snap_heights, p.snap_heights + 13)})
    v.insert(v.end(), array.begin(), array.end());
  return v;
}

// Loads the glyphs in index order, so two programs can be compared position by position. If the
// face can't be opened, the result is empty and lenIV and hinting stay as the caller set them.
// FreeType reads the program's bytes in place, so the buffer must last until the face is closed.
std::vector<GlyphRecord> GlyphsOf(FT_Library library, const ByteString& program, FT_Int32 flags, FT_Long* lenIV,
                                  std::vector<long>* hinting) {
  FT_Face face = nullptr;
  std::vector<GlyphRecord> glyphs;
  if (FT_New_Memory_Face(library, program.data(), static_cast<FT_Long>(program.size()), 0, &face) != 0) return glyphs;
  // Character sizes are in 1/64 point, so 12 points are 768. At 150 dpi that gives 12 * 150 / 72 =
  // 25 pixels per em.
  constexpr FT_F26Dot6 kDrawnSize = 12 * 64;
  constexpr FT_UInt kDrawnDpi = 150;
  // Unscaled loading works in font units and needs no size. The width of 0 means the same as the
  // height.
  if ((flags & FT_LOAD_NO_SCALE) == 0) FT_Set_Char_Size(face, 0, kDrawnSize, kDrawnDpi, kDrawnDpi);
  PS_PrivateRec priv = {};
  // The call fails for fonts without a Type 1 Private dictionary; lenIV is then reported as 0 and
  // hinting is not touched.
  const bool hasPrivate = FT_Get_PS_Font_Private(face, &priv) == 0;
  *lenIV = hasPrivate ? priv.lenIV : 0;
  if (hasPrivate) *hinting = HintingValues(priv);
  for (FT_Long g = 0; g < face->num_glyphs; ++g) {
    GlyphRecord r;
    char name[128] = {};
    FT_Get_Glyph_Name(face, FT_UInt(g), name, sizeof name);
    r.name = name;
    // A glyph that fails to load still gets a record, with its name and an empty outline, so later
    // glyphs keep their positions.
    if (FT_Load_Glyph(face, FT_UInt(g), flags) == 0) {
      const FT_Outline& o = face->glyph->outline;
      r.points.assign(o.points, o.points + o.n_points);
      r.tags.assign(o.tags, o.tags + o.n_points);
      r.contours.assign(o.contours, o.contours + o.n_contours);
      r.advance = face->glyph->advance.x;
    }
    glyphs.push_back(std::move(r));
  }
  FT_Done_Face(face);
  return glyphs;
}
}  // namespace

// The copies the faces are opened on store the charstrings unencrypted and
// must give FreeType every glyph of the program they stand for.
TEST(StandardFonts, DrawingCopiesGiveTheProgramsGlyphs) {
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  for (int i = 0; i < 14; ++i) {
    SCOPED_TRACE(Store::_ProgramFileName(i));
    const Store::FontInfo& info = Store::m_StandardFonts[i];
    ASSERT_EQ(ToStdString(info.drawingProgram),
              ReadText(fs::path(kCoreResources) / "StandardFonts" / "Drawing" / Store::_ProgramFileName(i)));
    // Three views of the same glyphs: raw font units, scaled without hinting, and scaled with the
    // default hinting. The last would also show a difference in the hinting data that the unhinted
    // passes miss.
    for (FT_Int32 flags : {FT_Int32(FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), FT_Int32(FT_LOAD_NO_HINTING),
                           FT_Int32(FT_LOAD_DEFAULT)}) {
      FT_Long programLenIV = 0, drawingLenIV = 0;
      std::vector<long> programHinting, drawingHinting;
      const auto program = GlyphsOf(library, info.description.fontFile.program, flags, &programLenIV, &programHinting);
      const auto drawing = GlyphsOf(library, info.drawingProgram, flags, &drawingLenIV, &drawingHinting);
      // 4 is the number of leading bytes skipped when a charstring is decrypted; -1 tells FreeType
      // that the charstrings are stored unencrypted.
      EXPECT_EQ(programLenIV, 4);
      EXPECT_EQ(drawingLenIV, -1);
      EXPECT_FALSE(programHinting.empty());
      EXPECT_EQ(drawingHinting, programHinting);
      // Nothing but the closing is left to decrypt.
      EXPECT_LT(Segments(info.drawingProgram).at(1).second.size(), 64u);
      // A program that failed to open gives no glyphs and stops here. The size match after it must
      // also hold before drawing[g] is indexed.
      ASSERT_GT(program.size(), 1u);
      ASSERT_EQ(drawing.size(), program.size());
      std::size_t outlined = 0;
      for (std::size_t g = 0; g < program.size(); ++g) {
        if (!program[g].points.empty()) ++outlined;
        EXPECT_TRUE(drawing[g] == program[g]) << program[g].name << " with flags " << flags;
      }
      // Two glyphs that both failed to load would compare equal, so more than nine tenths must
      // have points: of 100 glyphs, at least 91.
      EXPECT_GT(outlined, program.size() * 9 / 10);  // the glyphs compared are drawn ones
    }
  }
  FT_Done_FreeType(library);
}

// 14, one past the last index, stands for a name that is not found. The rows show exact matching:
// case, spaces and a subset prefix each defeat it, and a style suffix works only for listed names,
// so "Arial,Bold" gives 5 but "Times,Bold" gives 14.
TEST(StandardFonts, NamesAndAliases) {
  struct Row {
    const char* name;
    int index;
  } rows[] = {
      {"Times", 0}, {"TimesNewRoman", 0}, {"TimesNewRoman,Bold", 1}, {"TimesNewRoman,Italic", 2},
      {"TimesNewRoman,BoldItalic", 3}, {"Arial", 4}, {"Arial,Bold", 5}, {"Arial,Italic", 6},
      {"Arial,BoldItalic", 7}, {"CourierNew", 8}, {"CourierNew,Bold", 9}, {"CourierNew,Italic", 10},
      {"CourierNew,BoldItalic", 11}, {"ZapfDingbats", 13}, {"Helvetica", 4}, {"Courier", 8},
      {"times-roman", 14}, {"TIMES-ROMAN", 14}, {" Times-Roman", 14}, {"Times-Roman ", 14},
      {"ABCDEF+Times-Roman", 14}, {"TimesNewRoman-Bold", 14}, {"Arial,BoldOblique", 14},
      {"ArialMT", 14}, {"Times New Roman", 14}, {"", 14}, {"Times,Bold", 14}, {"Helvetica,Bold", 14},
      {"Symbol,Bold", 14},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Store::FindStandardIndex(r.name), r.index) << r.name;
    EXPECT_EQ(Store::IsStandardFont(r.name), r.index != 14) << r.name;
  }
  // Addresses are compared to show that the stored program itself is returned, not a copy. Style 7
  // falls back to the regular face at index 0, while style 3 selects index 3.
  EXPECT_EQ(&Store::GetTimesFontFile(7), &Store::m_StandardFonts[0].description.fontFile.program);
  EXPECT_EQ(&Store::GetTimesFontFile(3), &Store::m_StandardFonts[3].description.fontFile.program);
  EXPECT_EQ(Store::GetTimesFontFile(3).size(), ReadText(fs::path(kCoreResources) / "StandardFonts" /
                                                        "NimbusRoman-BoldItalic.pfb").size());
  // Helvetica starts at index 4, so style 2 gives 4 + 2 = 6, and -1 falls back to 4.
  EXPECT_EQ(&Store::GetHelveticaFontFile(2), &Store::m_StandardFonts[6].description.fontFile.program);
  EXPECT_EQ(&Store::GetHelveticaFontFile(-1), &Store::m_StandardFonts[4].description.fontFile.program);
}

TEST(StandardFonts, StyleMapWalksInKeyOrder) {
  // Copying into a vector keeps the walking order, and vector equality then checks it along with
  // the values. Bold is 1 and italic 2, so the combined names give 3.
  std::vector<std::pair<std::wstring, int>> walked(FontFamily::m_StringToStyleMap.begin(),
                                                   FontFamily::m_StringToStyleMap.end());
  EXPECT_EQ(walked, (std::vector<std::pair<std::wstring, int>>{{L"Bold", 1}, {L"BoldItalic", 3}, {L"BoldOblique", 3},
                                                               {L"It", 2}, {L"Italic", 2}, {L"Oblique", 2},
                                                               {L"Regular", 0}}));
}

TEST(StandardFonts, MakersAndAMissingProgramFile) {
  const Store::FontInfo helvetica = Store::MakeHelveticaObliqueFontInfo();
  EXPECT_EQ(helvetica.description.fontName, "Helvetica-Oblique");
  EXPECT_EQ(helvetica.description.fontFile.program, Store::m_StandardFonts[6].description.fontFile.program);
  EXPECT_EQ(helvetica.widths, Store::m_StandardFonts[6].widths);

  // A folder with one program missing: that record has an empty program,
  // the others theirs.
  std::string templ = (std::filesystem::temp_directory_path() / "orlo-standard-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so the string must be writable and dir can be
  // set only after the call.
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  const fs::path dir = templ;
  for (int i = 0; i < 14; ++i)
    if (i != 12) fs::copy_file(fs::path(kCoreResources) / "StandardFonts" / Store::_ProgramFileName(i), dir / Store::_ProgramFileName(i));
  const Store::FontInfo symbol = Store::_MakeFontInfo(12, Utf8ToWideChar(dir.string()));
  EXPECT_TRUE(symbol.description.fontFile.program.empty());
  // The widths and the name don't depend on the program file, so they are there even when it is
  // not.
  EXPECT_EQ(symbol.widths.size(), 190u);
  EXPECT_EQ(symbol.description.fontName, "Symbol");
  // Made before the Drawing folder exists, so that this record shows the fallback; the same call
  // is repeated below once the copy is in place.
  const Store::FontInfo dingbats = Store::_MakeFontInfo(13, Utf8ToWideChar(dir.string()));
  EXPECT_FALSE(dingbats.description.fontFile.program.empty());
  // Without a drawing copy the faces open on the program itself.
  EXPECT_EQ(dingbats.drawingProgram, dingbats.description.fontFile.program);
  EXPECT_TRUE(symbol.drawingProgram.empty());
  // With one, that copy; the program stays the one a document embeds.
  fs::create_directory(dir / "Drawing");
  fs::copy_file(fs::path(kCoreResources) / "StandardFonts" / "Drawing" / Store::_ProgramFileName(13),
                dir / "Drawing" / Store::_ProgramFileName(13));
  const Store::FontInfo drawn = Store::_MakeFontInfo(13, Utf8ToWideChar(dir.string()));
  EXPECT_EQ(drawn.description.fontFile.program, dingbats.description.fontFile.program);
  EXPECT_EQ(drawn.drawingProgram, Store::m_StandardFonts[13].drawingProgram);
  // The two must differ, or the check above could not tell the drawing copy from the fallback to
  // the program.
  EXPECT_NE(drawn.drawingProgram, drawn.description.fontFile.program);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace Core
