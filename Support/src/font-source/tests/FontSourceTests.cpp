#include "FaceCatalog.h"
#include "FontMemory.h"
#include "FontSourceInfo.h"
#include "FontTestSupport.h"
#include "SfntWriter.h"

#include <gtest/gtest.h>

#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H

#include <map>
#include <optional>
#include <set>

using AppleFontApi::FontSourceInfo;
using AppleFontApi::SfntWriter::Table;
using AppleFontApi::SfntWriter::Details::CalcTableCheckSum;
using AppleFontApi::SfntWriter::Details::FontDataForTables;
using fonttest::Be16;
using fonttest::Be32;
using Info = IFontSourceInfo::IInfo;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

// One configuration for the whole program: building its cache is the slow part.
class FontSource : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fonts_ = new fonttest::TestFonts();
    config_ = fonttest::LoadConfig(fonts_->conf);
  }
  static void TearDownTestSuite() {
    FcConfigDestroy(config_);
    delete fonts_;
  }
  static fonttest::TestFonts* fonts_;
  static FcConfig* config_;
};
fonttest::TestFonts* FontSource::fonts_ = nullptr;
FcConfig* FontSource::config_ = nullptr;

struct DirEntry {
  std::uint32_t tag, checksum, offset, length;
};

std::vector<DirEntry> Directory(const Bytes& file, std::size_t at = 0) {
  std::vector<DirEntry> dir;
  const std::uint16_t n = Be16(file, at + 4);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t r = at + 12 + 16 * i;
    dir.push_back({Be32(file, r), Be32(file, r + 4), Be32(file, r + 8), Be32(file, r + 12)});
  }
  return dir;
}



// Structure of a rebuilt file against the tables it was made from: header,
// record order, offsets, padding, the copied bytes and the checksums.
void ExpectRebuiltFile(const Bytes& file, const std::vector<Table>& tables) {
  ASSERT_GE(file.size(), 12u);
  const std::size_t n = tables.size();
  ASSERT_EQ(Be16(file, 4), n);
  std::size_t expectedSize = 12 + 16 * n;
  for (const Table& t : tables) expectedSize += (t.bytes.size() + 3) / 4 * 4;
  ASSERT_EQ(file.size(), expectedSize);
  const auto dir = Directory(file);
  std::size_t next = 12 + 16 * n;
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(dir[i].tag, tables[i].tag);
    EXPECT_EQ(dir[i].offset, next);
    EXPECT_EQ(dir[i].offset % 4, 0u);
    EXPECT_EQ(dir[i].length, tables[i].bytes.size());
    EXPECT_EQ(dir[i].checksum, CalcTableCheckSum(tables[i].bytes.data(), tables[i].bytes.size()));
    ASSERT_LE(dir[i].offset + dir[i].length, file.size());
    EXPECT_TRUE(std::equal(tables[i].bytes.begin(), tables[i].bytes.end(), file.begin() + dir[i].offset));
    next = dir[i].offset + (dir[i].length + 3) / 4 * 4;
    for (std::size_t pad = dir[i].offset + dir[i].length; pad < next; ++pad) EXPECT_EQ(file[pad], 0);
  }
}

Bytes BytesOf(const IFontMemory& m) {
  const auto* p = static_cast<const std::uint8_t*>(m.Data());
  return Bytes(p, p + m.Length());
}

// Loads a rebuilt file in FreeType and reports what it finds.
struct Loaded {
  bool ok = false;
  std::string family, style, format;
  long glyphs = 0;
  bool glyphA = false;
};

Loaded LoadInFreeType(const Bytes& file) {
  Loaded r;
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, file.data(), static_cast<FT_Long>(file.size()), 0, &face) == 0) {
    r.ok = true;
    r.family = face->family_name ? face->family_name : "";
    r.style = face->style_name ? face->style_name : "";
    r.format = FT_Get_Font_Format(face);
    r.glyphs = face->num_glyphs;
    FT_Set_Pixel_Sizes(face, 0, 24);
    const FT_UInt a = FT_Get_Char_Index(face, 'A');
    r.glyphA = a != 0 && FT_Load_Glyph(face, a, FT_LOAD_NO_HINTING) == 0 && face->glyph->outline.n_points > 0;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return r;
}

}  // namespace

TEST_F(FontSource, ListsFamilyStyleAndFormatOfTheConfiguredFonts) {
  const FontSourceInfo info(config_);
  struct Row {
    const char* psName;
    const char* family;
    const char* name;
    Info::FontStyle style;
    Info::FontSubtype subtype;
  };
  const Info::FontSubtype tt = Info::kTrueTypeOutlines, ps = Info::kPostScriptOutlines;
  // Left out: DejaVuSans (style "Book"), URWBookman-Light, Orlo-Bitmap (a bitmap face).
  const Row want[] = {
      {"DejaVuSans-Bold", "DejaVu Sans", "DejaVu Sans Bold", Info::kBold, tt},
      {"DejaVuSansMono-Bold", "DejaVu Sans Mono", "DejaVu Sans Mono Bold", Info::kBold, tt},  // face 1 of the .ttc
      {"LiberationMono", "Liberation Mono", "Liberation Mono", Info::kRegular, tt},           // face 0 of the .ttc
      {"LiberationSans", "Liberation Sans", "Liberation Sans", Info::kRegular, tt},
      {"LiberationSans-Bold", "Liberation Sans", "Liberation Sans Bold", Info::kBold, tt},
      {"LiberationSerif-BoldItalic", "Liberation Serif", "Liberation Serif Bold Italic", Info::kBoldItalic, tt},
      {"LiberationSerif-Italic", "Liberation Serif", "Liberation Serif Italic", Info::kItalic, tt},
      {"NimbusRoman-Regular", "Nimbus Roman", "Nimbus Roman Regular", Info::kRegular, ps},  // Type 1
      // These fonts' own English full names are their PostScript names.
      {"NimbusSans-Bold", "Nimbus Sans", "NimbusSans-Bold", Info::kBold, ps},
      {"NimbusSans-Regular", "Nimbus Sans", "NimbusSans-Regular", Info::kRegular, ps},  // the .otf wins over the .t1
  };
  ASSERT_EQ(info.GetCount(), std::size(want));
  for (unsigned long i = 0; i < info.GetCount(); ++i) {
    const Info& e = info.GetInfoByIndex(i);
    SCOPED_TRACE(e.PSName());
    EXPECT_EQ(e.PSName(), want[i].psName);
    EXPECT_EQ(e.Family(), want[i].family);
    EXPECT_EQ(e.Name(), want[i].name);
    EXPECT_EQ(e.Style(), want[i].style);
    EXPECT_EQ(e.Subtype(), want[i].subtype);
  }
  EXPECT_THROW(info.GetInfoByIndex(info.GetCount()), std::out_of_range);
}

TEST_F(FontSource, FacesOfEveryFormatAreKnownToTheCatalogue) {
  std::map<std::string, AppleFontApi::FaceRecord> faces;
  for (auto& f : AppleFontApi::ListFaces(config_)) faces.emplace(f.psName, f);
  using namespace AppleFontApi;
  EXPECT_EQ(faces.at("Orlo-Bitmap").format, kFormatBitmap);
  EXPECT_EQ(faces.at("NimbusRoman-Regular").format, kFormatPostScript);
  EXPECT_EQ(faces.at("NimbusSans-Regular").format, kFormatOpenTypePostScript);
  EXPECT_EQ(faces.at("URWBookman-Light").style, std::optional<std::string>("Light"));
  EXPECT_EQ(faces.at("DejaVuSans").style, std::optional<std::string>("Book"));
  EXPECT_EQ(faces.at("DejaVuSansMono-Bold").index, 1);
  EXPECT_EQ(fs::path(faces.at("DejaVuSansMono-Bold").file).filename(), "MonoPair.ttc");
}

// The format FreeType gives a face that it opens, as the catalogue codes it.
std::optional<AppleFontApi::FontFormat> FormatByFreeType(FT_Library lib, const AppleFontApi::FaceRecord& r) {
  using namespace AppleFontApi;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, r.file.c_str(), r.index, &face) != 0) return std::nullopt;
  auto has = [face](const char* tag) {
    FT_ULong length = 0;
    const FT_ULong t = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
    return FT_Load_Sfnt_Table(face, t, 0, nullptr, &length) == 0;
  };
  FontFormat format = kFormatUnrecognized;
  const std::string driver = FT_Get_Font_Format(face);
  if (FT_IS_SFNT(face)) {
    if (has("CFF ") || has("CFF2"))
      format = kFormatOpenTypePostScript;
    else if (has("glyf"))
      format = has("GSUB") || has("GPOS") ? kFormatOpenTypeTrueType : kFormatTrueType;
    else
      format = kFormatBitmap;
  } else if (driver == "Type 1" || driver == "CID Type 1") {
    format = kFormatPostScript;
  } else if (!FT_IS_SCALABLE(face)) {
    format = kFormatBitmap;
  }
  FT_Done_Face(face);
  return format;
}

// The catalogue takes each face's format from fontconfig's cache rather than
// opening the file: it must say what FreeType says of the file, for the test
// fonts and for every font of this machine.
TEST_F(FontSource, FormatsFromTheCacheAreThoseOfTheFiles) {
  FcConfig* system = FcInitLoadConfigAndFonts();
  ASSERT_NE(system, nullptr);
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  std::set<AppleFontApi::FontFormat> seen;
  for (FcConfig* config : {config_, system}) {
    const auto faces = AppleFontApi::ListFaces(config);
    EXPECT_FALSE(faces.empty());
    for (const auto& r : faces) {
      SCOPED_TRACE(r.file + " " + r.psName);
      EXPECT_EQ(r.format, FormatByFreeType(lib, r));
      if (r.format) seen.insert(*r.format);
    }
  }
  FT_Done_FreeType(lib);
  FcConfigDestroy(system);
  using namespace AppleFontApi;
  for (FontFormat f : {kFormatOpenTypePostScript, kFormatOpenTypeTrueType, kFormatPostScript, kFormatBitmap})
    EXPECT_EQ(seen.count(f), 1u) << f;
}

TEST(FontSourceStyles, OnlyTheFourStyleNamesAreListed) {
  struct Row {
    const char* name;
    int style;  // -1: left out
  } rows[] = {
      {"Regular", Info::kRegular}, {"BOLD", Info::kBold},     {"bold italic", Info::kBoldItalic},
      {"Italic", Info::kItalic},   {"Light", -1},             {"Oblique", -1},
      {"Bold Oblique", -1},        {"Condensed Bold", -1},    {"Book", -1},
      {"", -1},                    {"Regular ", -1},          {"BoldItalic", -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.style < 0) {
      EXPECT_THROW(FontSourceInfo::_GetFontStyle(r.name), FontSourceInfo::_Warning);
    } else {
      EXPECT_EQ(FontSourceInfo::_GetFontStyle(r.name), r.style);
    }
  }
}

// The only face of an sfnt file comes as its installed file, byte for byte
// (checksums and all), and FreeType reads the face from it.
TEST_F(FontSource, SingleFaceFilesComeAsInstalled) {
  struct Row {
    const char* psName;
    std::string source;
    const char *format, *family;
  } rows[] = {
      {"LiberationSans", std::string(fonttest::kLiberation) + "LiberationSans-Regular.ttf", "TrueType",
       "Liberation Sans"},
      {"NimbusSans-Regular", std::string(fonttest::kUrwOpenType) + "NimbusSans-Regular.otf", "CFF", "Nimbus Sans"},
  };
  const AppleFontApi::FontMemoryProvider provider(config_);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.psName);
    auto memory = provider.FontMemoryByName(std::string(r.psName));
    ASSERT_NE(memory, nullptr);
    const Bytes file = BytesOf(*memory);
    const Bytes original = fonttest::ReadFile(r.source);
    EXPECT_EQ(file, original);
    const Loaded loaded = LoadInFreeType(file);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.format, r.format);
    EXPECT_EQ(loaded.family, r.family);
    EXPECT_TRUE(loaded.glyphA);
    EXPECT_EQ(loaded.glyphs, LoadInFreeType(original).glyphs);
  }
}

// Either face of a collection, the first as well, comes as a file of its
// own rebuilt from the face's tables, in its file's order, with each
// table's sum over its bytes as they stand; FreeType reads it.
TEST_F(FontSource, CollectionFacesAreRebuiltAndLoad) {
  struct Row {
    const char* psName;
    std::string source;
    const char *family, *style;
  } rows[] = {
      {"LiberationMono", std::string(fonttest::kLiberation) + "LiberationMono-Regular.ttf", "Liberation Mono",
       "Regular"},
      {"DejaVuSansMono-Bold", std::string(fonttest::kDejaVu) + "DejaVuSansMono-Bold.ttf", "DejaVu Sans Mono", "Bold"},
  };
  const AppleFontApi::FontMemoryProvider provider(config_);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.psName);
    auto memory = provider.FontMemoryByName(std::string(r.psName));
    ASSERT_NE(memory, nullptr);
    const Bytes file = BytesOf(*memory);
    EXPECT_EQ(Be32(file, 0), 0x00010000u);  // a file of one face, not the collection
    const std::vector<Table> tables = fonttest::TablesOf(r.source);
    ExpectRebuiltFile(file, tables);
    const Loaded loaded = LoadInFreeType(file);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.format, "TrueType");
    EXPECT_EQ(loaded.family, r.family);
    EXPECT_EQ(loaded.style, r.style);
    EXPECT_TRUE(loaded.glyphA);
    EXPECT_EQ(loaded.glyphs, LoadInFreeType(fonttest::ReadFile(r.source)).glyphs);
  }
}

TEST_F(FontSource, NamesAreMatchedExactly) {
  const AppleFontApi::FontMemoryProvider provider(config_);
  const IFontMemoryProvider& api = provider;
  struct Row {
    std::string name;
    bool found;
  } rows[] = {
      {"LiberationSans-Bold", true},
      {"LiberationSans-Bold:style=Regular", false},  // fontconfig pattern syntax means nothing
      {"LiberationSans:bold", false},
      {"Liberation Sans", true},  // the full name of LiberationSans-Regular
      {"Liberation Sans Bold", true},
      {"liberation sans bold", false},
      {"liberationsans-bold", false},
      {"LiberationSans-*", false},
      {"NoSuchFont", false},
      {"", false},
      {std::string("LiberationSans-Bold\0x", 21), false},
      {"NimbusRoman-Regular", true},  // Type 1: its file as it is
      {"Orlo-Bitmap", false},          // bitmap face without sfnt tables
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto m = api.FontMemoryByName(r.name);
    EXPECT_EQ(m != nullptr, r.found);
    if (m) {
      EXPECT_NE(m->Data(), nullptr);
      EXPECT_GT(m->Length(), 12u);
    }
  }
  // A Type 1 face comes as its installed file, byte for byte.
  auto type1 = api.FontMemoryByName(std::string("NimbusRoman-Regular"));
  ASSERT_NE(type1, nullptr);
  EXPECT_EQ(BytesOf(*type1), fonttest::ReadFile(std::string(fonttest::kUrwType1) + "NimbusRoman-Regular.t1"));
  // A full name finds the same face as its PostScript name.
  EXPECT_EQ(BytesOf(*api.FontMemoryByName(std::string("Liberation Sans Bold"))),
            BytesOf(*api.FontMemoryByName(std::string("LiberationSans-Bold"))));
  auto wide = api.FontMemoryByName(std::wstring(L"LiberationSans-Bold"));
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(BytesOf(*wide), BytesOf(*api.FontMemoryByName(std::string("LiberationSans-Bold"))));
  EXPECT_EQ(api.FontMemoryByName(std::wstring(L"Liberation\u00dcSans")), nullptr);
  EXPECT_EQ(api.FontMemoryByName(std::wstring(1, static_cast<wchar_t>(0xD800))), nullptr);  // cannot convert
  EXPECT_EQ(api.FontMemoryByName(std::wstring(1, static_cast<wchar_t>(0x110000))), nullptr);
}

// A family's face by style: the slant must match, the weight is the nearest;
// family names match exactly, never as fontconfig's case-blind comparison.
TEST_F(FontSource, StyledFaceOfAFamily) {
  struct Row {
    const char* family;
    bool bold, italic;
    const char* psName;  // null: none
  } rows[] = {
      {"Liberation Sans", false, false, "LiberationSans"},
      {"Liberation Sans", true, false, "LiberationSans-Bold"},
      {"Liberation Sans", false, true, nullptr},  // no slanted face installed
      {"Liberation Serif", true, true, "LiberationSerif-BoldItalic"},
      {"Liberation Serif", false, true, "LiberationSerif-Italic"},
      {"Liberation Serif", false, false, nullptr},
      // Two files carry NimbusSans-Regular: the OpenType one is preferred.
      {"Nimbus Sans", false, false, "NimbusSans-Regular"},
      {"liberation sans", false, false, nullptr},
      {"LiberationSans", false, false, nullptr},
      {"", false, false, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.family) + (r.bold ? " bold" : "") + (r.italic ? " italic" : ""));
    const auto face = AppleFontApi::FindStyledFace(config_, r.family, r.bold, r.italic);
    if (!r.psName) {
      EXPECT_FALSE(face.has_value()) << face->psName;
      continue;
    }
    ASSERT_TRUE(face.has_value());
    EXPECT_EQ(face->psName, r.psName);
    if (std::string(r.family) == "Nimbus Sans") {
      EXPECT_EQ(fs::path(face->file).extension(), ".otf");
    }
  }
}

TEST(FontSourceFile, HeaderPaddingAndChecksums) {
  struct Row {
    std::size_t tables;
    std::uint16_t searchRange, entrySelector, rangeShift;
  } rows[] = {{1, 16, 0, 0}, {4, 64, 2, 0}, {10, 128, 3, 32}, {3, 32, 1, 16}, {16, 256, 4, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tables);
    std::vector<Table> tables;
    for (std::size_t i = 0; i < r.tables; ++i)
      tables.push_back({0x74000000u + static_cast<std::uint32_t>(i), Bytes(i + 1, static_cast<std::uint8_t>(i + 1))});
    const Bytes file = FontDataForTables(tables);
    EXPECT_EQ(Be32(file, 0), 0x00010000u);
    EXPECT_EQ(Be16(file, 6), r.searchRange);
    EXPECT_EQ(Be16(file, 8), r.entrySelector);
    EXPECT_EQ(Be16(file, 10), r.rangeShift);
    ExpectRebuiltFile(file, tables);
  }

  std::vector<Table> ten(10);
  for (std::size_t i = 0; i < 10; ++i) ten[i].tag = 0x61616161u + static_cast<std::uint32_t>(i);
  const Bytes tenFile = FontDataForTables(ten);
  const Bytes start(tenFile.begin(), tenFile.begin() + 12);
  EXPECT_EQ(start, (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x80, 0x00, 0x03, 0x00, 0x20}));

  // A 5-byte table fills 8 bytes; its length says 5; the padding sums as zeros.
  const std::vector<Table> five = {{0x43464620u, {1, 2, 3, 4, 5}}, {0x676C7966u, {9, 9, 9, 9}}};  // "CFF ", "glyf"
  const Bytes file = FontDataForTables(five);
  EXPECT_EQ(Be32(file, 0), 0x4F54544Fu);  // a "CFF " table anywhere makes it "OTTO"
  ASSERT_EQ(file.size(), 12u + 32u + 8u + 4u);
  EXPECT_EQ(Be32(file, 12 + 4), 0x06020304u);
  EXPECT_EQ(Be32(file, 12 + 12), 5u);
  EXPECT_EQ(Be32(file, 28 + 8), Be32(file, 12 + 8) + 8);
  EXPECT_EQ(CalcTableCheckSum(nullptr, 0), 0u);
  EXPECT_EQ(AppleFontApi::SfntWriter::Details::CalcTableDataRefCheckSum(std::make_shared<const Bytes>(Bytes{0, 0, 0, 1, 0xFF})),
            0xFF000001u);
  EXPECT_TRUE(FontDataForTables({}).empty());
}
