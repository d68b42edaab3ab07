#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <cmath>
#include <set>
#include <vector>

#include "FontTestHelpers.h"
#include "OutlineSegments.h"
#include "fonts/faces/CharacterEncodings.h"
#include "fonts/faces/CodeConverter.h"
#include "fonts/faces/FreeTypeFace.h"
#include "fonts/faces/StandardFontStore.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace Core {
namespace {

using namespace fonttests;

class Faces : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ResourceBundle::InitResourceBundle(Utf8ToWideChar(kCoreResources)); }
  static void TearDownTestSuite() { ResourceBundle::DoneResourceBundle(); }
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "orlo-faces-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::shared_ptr<FreeTypeFace> Fixture(const std::string& mode, const std::string& source) {
    const fs::path out = dir_ / (mode + ".ttf");
    if (!MakeFixture(mode, source, out)) return nullptr;
    bytes_.push_back(ReadText(out));
    return ft_.LoadFaceFromMemory(bytes_.back().data(), bytes_.back().size());
  }

  CFree_Type ft_;
  fs::path dir_;
  std::vector<std::string> bytes_;
};

struct Source {
  std::string file;
  int index;
};

TEST_F(Faces, NamesCharmapsGlyphNamesAndAdvancesAreWhatFontToolsReads) {
  const Source sources[] = {
      {kLiberation + "LiberationSans-Regular.ttf", 0},
      {kFreeFont + "FreeSerif.ttf", 0},
      {kUrwOpenType + "NimbusSans-Regular.otf", 0},
      {kIpaGothic + "ipag.ttf", 0},
      {kWenQuanYi + "wqy-microhei.ttc", 1},
  };
  for (const Source& s : sources) {
    SCOPED_TRACE(s.file);
    const Probe probe = ProbeFont(s.file, s.index);
    ASSERT_TRUE(probe.ok) << "fonttools could not read the font";
    auto face = ft_.LoadIndexedFaceFromFile(s.file, s.index);
    ASSERT_NE(face, nullptr);
    if (face->GetFontType() == FreeTypeFace::kTrueTypeOutlines) {
      EXPECT_EQ(face->GetFamilyName(), Utf8ToWideChar(probe.family));
      EXPECT_EQ(face->GetFullName(), Utf8ToWideChar(probe.full));
      EXPECT_EQ(face->GetPostSciptName(), Utf8ToWideChar(probe.ps));
    } else {
      // PostScript outlines take their names from the font info (the CFF
      // table's), whose full name is both the full and the PostScript name.
      ASSERT_FALSE(probe.cffFull.empty());
      EXPECT_EQ(face->GetFullName(), Utf8ToWideChar(probe.cffFull));
      EXPECT_EQ(face->GetFamilyName(), Utf8ToWideChar(probe.cffFamily));
      EXPECT_EQ(face->GetPostSciptName(), face->GetFullName());
    }
    std::set<std::pair<int, int>> cmaps;
    // FreeType adds an Adobe charmap (platform 7) of its own to CFF faces.
    for (int i = 0; i < face->GetFace()->num_charmaps; ++i)
      if (face->GetFace()->charmaps[i]->platform_id != 7) cmaps.emplace(face->GetFace()->charmaps[i]->platform_id, face->GetFace()->charmaps[i]->encoding_id);
    const std::set<std::pair<int, int>> probed(probe.cmaps.begin(), probe.cmaps.end());
    EXPECT_EQ(cmaps, probed);
    for (const auto& [platform, encoding] : probe.cmaps) EXPECT_GE(face->FindEncoding(platform, encoding), 0);

    ASSERT_EQ(face->GetFace()->num_glyphs, static_cast<long>(probe.advances.size()));
    if (FT_HAS_GLYPH_NAMES(face->GetFace())) {
      const auto names = face->GetGlyphNames();
      EXPECT_EQ(names, probe.glyphNames);
      EXPECT_EQ(face->GetGlyphIndex(probe.glyphNames.back()), probe.glyphNames.size() - 1);
    }
    // Every character of the Unicode charmap is in the Unicode table; where
    // no glyph name claims it, with the charmap's glyph.
    ASSERT_FALSE(probe.unicode.empty());
    const auto table = face->GetFullUnicodeEncoding();
    std::map<std::string, unsigned> indexOf;
    for (std::size_t g = 0; g < probe.glyphNames.size(); ++g) indexOf.emplace(probe.glyphNames[g], static_cast<unsigned>(g));
    std::size_t same = 0;
    for (const auto& [code, name] : probe.unicode) {
      auto it = table.find(static_cast<wchar_t>(code));
      ASSERT_NE(it, table.end()) << code;
      auto at = indexOf.find(name);
      same += at != indexOf.end() && it->second == at->second;
    }
    EXPECT_GT(same, probe.unicode.size() * 9 / 10);
    const std::size_t stride = std::max<std::size_t>(1, probe.advances.size() / 1500);
    for (std::size_t g = 0; g < probe.advances.size(); g += stride) {
      const float expected = static_cast<float>(probe.advances[g]) * 1000.0f / static_cast<float>(probe.upem);
      ASSERT_NEAR(face->GetGlyphWidth(static_cast<unsigned>(g)), expected, 1.0f) << "glyph " << g;
    }
  }
}

TEST_F(Faces, Type1ProgramNamesAndGlyphs) {
  const std::string pfb = kCoreResources + "/StandardFonts/NimbusRoman-Regular.pfb";
  const Probe probe = ProbeFont(pfb, 0);
  ASSERT_TRUE(probe.ok);
  const std::string bytes = ReadText(pfb);
  auto face = ft_.LoadFaceFromMemory(bytes.data(), bytes.size());
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->GetFontType(), FreeTypeFace::kPostScriptOutlines);
  EXPECT_EQ(face->GetFamilyName(), Utf8ToWideChar(probe.family));
  EXPECT_EQ(face->GetFullName(), Utf8ToWideChar(probe.full));
  EXPECT_EQ(face->GetPostSciptName(), L"Nimbus Roman Regular");
  auto names = face->GetGlyphNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, probe.glyphNames);
  // Its built-in encoding is StandardEncoding.
  const auto encoding = face->GetType1Encoding();
  EXPECT_EQ(encoding.at(0x41), "A");
  EXPECT_EQ(encoding.at(0x27), "quoteright");
  EXPECT_EQ(encoding.count(0x7F), 0u);

  // Without a FullName in its font info, both names stay empty.
  std::string t1 = ReadText(kUrwType1 + "NimbusRoman-Regular.t1");
  const auto at = t1.find("/FullName");
  ASSERT_NE(at, std::string::npos);
  t1.erase(at, t1.find('\n', at) - at);
  const fs::path stripped = dir_ / "nofullname.t1";
  std::ofstream(stripped, std::ios::binary) << t1;
  auto bare = ft_.LoadFaceFromFile(stripped.string());
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->GetPostSciptName(), L"");
  EXPECT_EQ(bare->GetFullName(), L"");
  EXPECT_EQ(bare->GetFamilyName(), L"Nimbus Roman");
}

// The built-in encoding as FreeType's own charmap gives it, code by code:
// StandardEncoding in all but Symbol and ZapfDingbats, which have their own.
std::map<unsigned char, std::string> CharmapEncoding(FreeTypeFace& face) {
  std::lock_guard<std::recursive_mutex> lock(face.GetLock());
  FT_Face ft = face.GetFace();
  std::map<unsigned char, std::string> result;
  for (FT_Int i = 0; i < ft->num_charmaps; ++i) {
    if (ft->charmaps[i]->platform_id != TT_PLATFORM_ADOBE) continue;
    FT_Set_Charmap(ft, ft->charmaps[i]);
    for (FT_ULong code = 0; code < 256; ++code) {
      char name[64] = {0};
      const FT_UInt glyph = FT_Get_Char_Index(ft, code);
      if (glyph != 0 && FT_Get_Glyph_Name(ft, glyph, name, sizeof name) == 0)
        result[static_cast<unsigned char>(code)] = name;
    }
  }
  return result;
}

TEST_F(Faces, StandardEncodedType1GivesTheGlyphsFreeTypesCharmapDoes) {
  std::vector<std::pair<std::string, std::string>> programs;
  for (int i = 0; i < StandardFontStore::kCount; ++i) {
    const std::string file = StandardFontStore::_ProgramFileName(i);
    programs.emplace_back(file, ReadText(kCoreResources + "/StandardFonts/" + file));
    programs.emplace_back("Drawing/" + file, ReadText(kCoreResources + "/StandardFonts/Drawing/" + file));
  }
  // A program whose "A" is named "Q" as well: no glyph for code 0x41, and
  // code 0x51 takes the first of the two.
  std::string renamed = ReadText(kCoreResources + "/StandardFonts/Drawing/NimbusSans-Regular.pfb");
  const auto at = renamed.find("/A ", renamed.find("/CharStrings"));
  ASSERT_NE(at, std::string::npos);
  renamed.replace(at, 3, "/Q ");
  programs.emplace_back("A renamed Q", renamed);
  for (const auto& [name, bytes] : programs) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(bytes.empty());
    auto face = ft_.LoadFaceFromMemory(bytes.data(), bytes.size());
    ASSERT_NE(face, nullptr);
    const auto expected = CharmapEncoding(*face);
    ASSERT_GT(expected.size(), 100u);
    EXPECT_EQ(face->GetType1Encoding(), expected);
  }
  auto face = ft_.LoadFaceFromMemory(renamed.data(), renamed.size());
  const auto names = face->GetGlyphNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Q"), 2);
  const auto encoding = face->GetType1Encoding();
  EXPECT_EQ(encoding.count(0x41), 0u);
  EXPECT_EQ(encoding.at(0x51), "Q");
  EXPECT_EQ(encoding.at(0x42), "B");
}

TEST_F(Faces, NamesFallBackWhenRecordsAreMissing) {
  const std::string bold = kLiberation + "LiberationSans-Bold.ttf";
  struct Row {
    const char* mode;
    const wchar_t* full;
    const wchar_t* ps;
  } rows[] = {
      {"nofull-arial", L"Arial,Bold", L"Arial,Bold"},
      {"nofull-times", L"Times New Roman,Bold Italic", L"TimesNewRoman,BoldItalic"},
      // A German record is no English one; the Macintosh record is used only
      // without a usable Unicode one.
      {"langs-mac", L"Mac Name", L"LiberationSans-Bold"},
      {"langs-unicode", L"Unicode Name", L"LiberationSans-Bold"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    auto face = Fixture(r.mode, bold);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetFullName(), r.full);
    EXPECT_EQ(face->GetPostSciptName(), r.ps);
  }
}

// A Unicode charmap's characters past the basic plane are the face's too:
// they can be typed and get a ToUnicode entry. FreeSerif has U+1D400 (the
// bold capital A of the mathematical alphabets) beside the plain A.
TEST_F(Faces, CharactersPastTheBasicPlaneAreMappedBesideTheBasicOnes) {
  auto serif = ft_.LoadFaceFromFile(kFreeFont + "FreeSerif.ttf");
  ASSERT_NE(serif, nullptr);
  FT_Select_Charmap(serif->GetFace(), FT_ENCODING_UNICODE);
  constexpr wchar_t kBoldCapitalA = 0x1D400;
  const unsigned bold = FT_Get_Char_Index(serif->GetFace(), static_cast<FT_ULong>(kBoldCapitalA));
  const unsigned plain = FT_Get_Char_Index(serif->GetFace(), 'A');
  ASSERT_NE(bold, 0u);
  ASSERT_NE(bold, plain);
  const auto unicode = serif->GetFullUnicodeEncoding();
  ASSERT_EQ(unicode.count(kBoldCapitalA), 1u);
  EXPECT_EQ(unicode.at(kBoldCapitalA), bold);
  EXPECT_EQ(unicode.at(L'A'), plain);
  const auto cids = serif->GetCIDToUnicodeMap(true);
  EXPECT_EQ(cids.at(static_cast<std::uint16_t>(bold)), kBoldCapitalA);
  EXPECT_EQ(cids.at(static_cast<std::uint16_t>(plain)), L'A');
}

TEST_F(Faces, CharmapsAndUnicodeTables) {
  const std::string bold = kLiberation + "LiberationSans-Bold.ttf";
  auto symbol = Fixture("symbol", bold);
  ASSERT_NE(symbol, nullptr);
  ASSERT_TRUE(symbol->IsHaveMicrosoftSymbolEncoding());
  EXPECT_FALSE(symbol->IsHaveMicrosoftUnicodeEncoding());
  FT_Select_Charmap(symbol->GetFace(), FT_ENCODING_MS_SYMBOL);
  const unsigned glyphA = FT_Get_Char_Index(symbol->GetFace(), 0xF041);
  ASSERT_NE(glyphA, 0u);
  EXPECT_EQ(symbol->GetMicrosoftSymbolEncoding().at(0x41), glyphA);
  // The symbol codes go through the symbol table: 0xF022 ("universal") is
  // U+2200, which no glyph name of this font claims.
  const auto unicode = symbol->GetFullUnicodeEncoding();
  FT_Select_Charmap(symbol->GetFace(), FT_ENCODING_MS_SYMBOL);
  EXPECT_EQ(unicode.at(0x2200), FT_Get_Char_Index(symbol->GetFace(), 0xF022));
  // Glyph names add their glyph-list values.
  EXPECT_EQ(unicode.at(L'A'), glyphA);

  auto alias = Fixture("alias", bold);
  ASSERT_NE(alias, nullptr);
  const unsigned g = FT_Get_Char_Index(alias->GetFace(), 0x4EBA);
  ASSERT_NE(g, 0u);
  EXPECT_EQ(alias->GetCIDToUnicodeMap(true).at(static_cast<std::uint16_t>(g)), 0x4EBA);
  EXPECT_EQ(alias->GetCIDToUnicodeMap(false).at(static_cast<std::uint16_t>(g)), 0x2F08);
  EXPECT_EQ(alias->GetCIDToUnicodeMap(false).count(0), 0u);

  auto unicodeOnly = Fixture("unicode-only", bold);
  ASSERT_NE(unicodeOnly, nullptr);
  EXPECT_TRUE(unicodeOnly->GetType1Encoding().empty());
  EXPECT_FALSE(unicodeOnly->IsHaveMacintoshRomanEncoding());

  auto sans = ft_.LoadFaceFromFile(kLiberation + "LiberationSans-Regular.ttf");
  auto serif = ft_.LoadFaceFromFile(kLiberation + "LiberationSerif-Regular.ttf");
  ASSERT_TRUE(sans && serif);
  EXPECT_FALSE(sans->HasSerifs());
  EXPECT_TRUE(serif->HasSerifs());
  EXPECT_FALSE(sans->IsAllCap());
  EXPECT_EQ(sans->GetStyleName(), "Regular");
  ASSERT_TRUE(sans->IsHaveMacintoshRomanEncoding());
  sans->SetMacintoshRomanEncoding();
  EXPECT_EQ(sans->GetMacintoshRomanEncoding().at(0x41), FT_Get_Char_Index(sans->GetFace(), 0x41));
  // Glyph widths run over the Unicode charmap.
  const auto widths = sans->GetGlyphWidths();
  sans->SetMicrosoftUnicodeEncoding();
  const unsigned space = FT_Get_Char_Index(sans->GetFace(), 0x20);
  EXPECT_NEAR(widths.at(static_cast<std::uint16_t>(space)), 277.8f, 0.5f);  // 569 / 2048 em
  const Math::Rectangle box = sans->GetBBox();
  EXPECT_LT(box.Left(), 0);
  EXPECT_GT(box.Top(), 900);
}

class Recorder : public IOutlineConverter {
 public:
  void MoveTo(const Math::Point& p) override { points.push_back(p); }
  void LineTo(const Math::Point& p) override { points.push_back(p); }
  void ConicTo(const Math::Point& c, const Math::Point& e) override {
    points.push_back(c);
    points.push_back(e);
  }
  void CubicTo(const Math::Point& c1, const Math::Point& c2, const Math::Point& e) override {
    points.push_back(c1);
    points.push_back(c2);
    points.push_back(e);
  }
  std::vector<Math::Point> points;
};

TEST_F(Faces, OutlinesStretchToTheWantedWidth) {
  auto face = ft_.LoadFaceFromFile(kLiberation + "LiberationSans-Regular.ttf");
  ASSERT_NE(face, nullptr);
  face->SetMicrosoftUnicodeEncoding();
  const unsigned w = FT_Get_Char_Index(face->GetFace(), L'W');
  const float advance = face->GetGlyphWidth(w);
  Recorder natural, half;
  face->RenderGlyph(w, 0, natural);
  face->RenderGlyph(w, advance / 2, half);
  ASSERT_FALSE(natural.points.empty());
  ASSERT_EQ(natural.points.size(), half.points.size());
  for (std::size_t i = 0; i < natural.points.size(); ++i) {
    EXPECT_FLOAT_EQ(half.points[i].x, natural.points[i].x / 2);
    EXPECT_EQ(half.points[i].y, natural.points[i].y);
  }
  // Coordinates are in thousandths of an em.
  float maxX = 0;
  for (const auto& p : natural.points) maxX = std::max(maxX, p.x);
  EXPECT_GT(maxX, 800);
  EXPECT_LT(maxX, 1000);

  Recorder none;
  const unsigned beyond = static_cast<unsigned>(face->GetFace()->num_glyphs) + 10;
  face->RenderGlyph(beyond, 0, none);
  EXPECT_TRUE(none.points.empty());
  EXPECT_FALSE(face->HasGlyph(beyond));
  EXPECT_TRUE(face->HasGlyph(w));
}

void AddPoint(const FT_Vector* v, void* user) {
  static_cast<std::vector<Math::Point>*>(user)->emplace_back(float(v->x), float(v->y));
}

// The outline FreeType itself gives for a glyph, decoded afresh each time.
std::vector<Math::Point> FreshOutline(FT_Face face, unsigned glyph) {
  std::vector<Math::Point> points;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return points;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return points;
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* user) { return AddPoint(to, user), 0; };
  funcs.line_to = [](const FT_Vector* to, void* user) { return AddPoint(to, user), 0; };
  funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) { return AddPoint(c, user), AddPoint(to, user), 0; };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    return AddPoint(c1, user), AddPoint(c2, user), AddPoint(to, user), 0;
  };
  FT_Outline_Decompose(&face->glyph->outline, &funcs, &points);
  return points;
}

TEST_F(Faces, KeptOutlinesAreEachGlyphsOwnAndBounded) {
  // Glyphs drawn in an interleaved order, each several times: every
  // drawing is the glyph's own outline, never a neighbour's.
  auto sans = ft_.LoadFaceFromFile(kLiberation + "LiberationSans-Regular.ttf");
  ASSERT_NE(sans, nullptr);
  sans->SetMicrosoftUnicodeEncoding();
  std::vector<unsigned> glyphs;
  for (const wchar_t c : std::wstring(L"AWoAg.WAo")) glyphs.push_back(FT_Get_Char_Index(sans->GetFace(), c));
  // Neighbouring glyph numbers too, in both orders.
  for (const unsigned g : {glyphs[0] + 1, glyphs[0], glyphs[0] + 1, glyphs[0] - 1}) glyphs.push_back(g);
  for (const unsigned g : glyphs) {
    Recorder drawn;
    sans->RenderGlyph(g, 0, drawn);
    SCOPED_TRACE(g);
    ASSERT_FALSE(drawn.points.empty());
    EXPECT_EQ(drawn.points, FreshOutline(sans->GetFace(), g));
  }
  EXPECT_GT(sans->GetOutlineCacheBytes(), 0u);

  // A face of tens of thousands of glyphs, each drawn twice, fills its
  // budget and no more; glyphs past it are still drawn right.
  auto cjk = ft_.LoadIndexedFaceFromFile(kWenQuanYi + "wqy-microhei.ttc", 0);
  ASSERT_NE(cjk, nullptr);
  const unsigned count = static_cast<unsigned>(cjk->GetFace()->num_glyphs);
  ASSERT_GT(count, 20000u);
  Recorder r;
  for (unsigned g = 0; g < count; ++g)
    for (int again = 0; again < 2; ++again) {
      r.points.clear();
      cjk->RenderGlyph(g, 0, r);
    }
  EXPECT_LE(cjk->GetOutlineCacheBytes(), FreeTypeFace::kOutlineCacheBytes);
  EXPECT_GT(cjk->GetOutlineCacheBytes(), FreeTypeFace::kOutlineCacheBytes / 2) << "the budget is used";
  for (const unsigned g : {1u, count / 2, count - 1}) {
    Recorder again;
    cjk->RenderGlyph(g, 0, again);
    SCOPED_TRACE(g);
    EXPECT_EQ(again.points, FreshOutline(cjk->GetFace(), g));
  }
}

TEST_F(Faces, KeptOutlinesCostLittleBesideTheirPoints) {
  // Whole-number points (every glyph of these programs) are kept as the
  // steps from one to the next, most of them a byte each way, and segment
  // kinds at two bits. A subset of a large CJK program keeps its glyphs'
  // original numbers, so a book draws glyphs scattered over tens of
  // thousands: each kept glyph costs about its points and little more, and
  // the face's table of kept glyphs is small before anything is kept.
  struct Row {
    std::string file;
    unsigned apart;        // between the glyph numbers drawn
    double mostAPoint;     // bytes a point, kinds, records and tables included
  };
  // Two 16-bit numbers a point, a byte a kind, would be 6 and 7.5 here.
  const Row rows[] = {
      {kLiberation + "LiberationSans-Regular.ttf", 1, 4.0},
      {kWenQuanYi + "wqy-microhei.ttc", 256, 6.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    auto face = ft_.LoadIndexedFaceFromFile(row.file, 0);
    ASSERT_NE(face, nullptr);
    const unsigned count = static_cast<unsigned>(face->GetFace()->num_glyphs);
    const std::size_t opened = face->GetOutlineCacheBytes();
    EXPECT_LE(opened, std::size_t(count)) << "at most a byte a glyph number";
    std::size_t points = 0, kept = 0;
    for (unsigned g = 1; g < count && kept < 1000; g += row.apart) {
      const Segments drawn = Kept(*face, g, 0);
      if (drawn.kinds.empty()) continue;
      ++kept;
      points += drawn.bits.size() / 2;
      // Replayed from what was kept, the same bits as FreeType's own.
      ASSERT_TRUE(Kept(*face, g, 0) == Direct(*face, g, 0)) << g;
    }
    ASSERT_GT(kept, 50u);
    const std::size_t bytes = face->GetOutlineCacheBytes() - opened;
    EXPECT_LE(static_cast<double>(bytes) / static_cast<double>(points), row.mostAPoint);
  }
}

TEST_F(Faces, KeptOutlinesReplayTheDirectSegmentsForEachKindOfProgram) {
  struct Row {
    std::string file;
    int index;
    const char* kinds;  // the segments the program's outlines are made of, sorted
  };
  const Row rows[] = {
      {kLiberation + "LiberationSans-Regular.ttf", 0, "LMQ"},          // TrueType
      {kUrwOpenType + "NimbusSans-Regular.otf", 0, "CLM"},             // CFF
      {kCoreResources + "/StandardFonts/NimbusRoman-Regular.pfb", 0, "CLM"},  // Type 1
      {kWenQuanYi + "wqy-microhei.ttc", 1, "LMQ"},                     // TrueType, second of a collection
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    auto face = ft_.LoadIndexedFaceFromFile(row.file, row.index);
    ASSERT_NE(face, nullptr);
    face->SetMicrosoftUnicodeEncoding();
    std::set<char> seen;
    for (const wchar_t c : std::wstring(L"AgQ&8@s.")) {
      const unsigned glyph = FT_Get_Char_Index(face->GetFace(), c);
      ASSERT_NE(glyph, 0u) << char(c);
      const float advance = face->GetGlyphWidth(glyph);
      // Natural, stretched as a substitute is, squeezed; the first drawing
      // keeps the outline, the second replays it.
      for (const float width : {0.0f, advance * 1.37f, advance * 0.61f, 1000.0f}) {
        SCOPED_TRACE(::testing::Message() << char(c) << " width " << width);
        const Segments direct = Direct(*face, glyph, width);
        ASSERT_FALSE(direct.kinds.empty());
        EXPECT_TRUE(Kept(*face, glyph, width) == direct);
        EXPECT_TRUE(Kept(*face, glyph, width) == direct);
        seen.insert(direct.kinds.begin(), direct.kinds.end());
      }
    }
    EXPECT_EQ(std::string(seen.begin(), seen.end()), row.kinds);
    // A glyph the program does not have draws nothing either way.
    const unsigned beyond = static_cast<unsigned>(face->GetFace()->num_glyphs);
    EXPECT_TRUE(Kept(*face, beyond, 0).kinds.empty());
    EXPECT_TRUE(Direct(*face, beyond, 0).kinds.empty());
  }
}

TEST_F(Faces, FacesCarryNoHinterAndDecodeAsAFullLibraryDoes) {
  // Nothing in the model hints, so its libraries leave the PostScript
  // hinter out (each CFF or Type 1 face made hinting globals with it):
  // unhinted outlines are FreeType's with every module there.
  FT_Library full = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&full), 0);
  ASSERT_NE(FT_Get_Module(full, "pshinter"), nullptr);
  const std::string rows[] = {
      kUrwOpenType + "NimbusSans-Regular.otf",                    // CFF
      kCoreResources + "/StandardFonts/NimbusRoman-Regular.pfb",  // Type 1
      kLiberation + "LiberationSans-Regular.ttf",                 // TrueType
  };
  for (const std::string& file : rows) {
    SCOPED_TRACE(file);
    const std::string bytes = ReadText(file);
    ASSERT_FALSE(bytes.empty());
    auto face = ft_.LoadFaceFromMemory(bytes.data(), bytes.size());
    ASSERT_NE(face, nullptr);
    FT_Face reference = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(full, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                 static_cast<FT_Long>(bytes.size()), 0, &reference), 0);
    ASSERT_EQ(FT_Set_Char_Size(reference, 1000, 1000, 72, 72), 0);
    const unsigned count = static_cast<unsigned>(std::min<FT_Long>(reference->num_glyphs, 400));
    unsigned drawn = 0;
    for (unsigned g = 0; g < count; ++g) {
      const std::vector<Math::Point> expected = FreshOutline(reference, g);
      drawn += !expected.empty();
      Recorder r;
      face->RenderGlyph(g, 0, r);
      ASSERT_EQ(r.points, expected) << g;
      ASSERT_EQ(face->GetGlyphWidth(g), float(reference->glyph->advance.x)) << g;
    }
    EXPECT_GT(drawn, 100u);
    FT_Done_Face(reference);
  }
  EXPECT_EQ(FT_Get_Module(ft_.GetLibrary(), "pshinter"), nullptr);
  FT_Done_FreeType(full);
}

TEST_F(Faces, TwoProgramsNeverShareAKeptOutline) {
  // The same glyph numbers in two programs, drawn in turns: each drawing is
  // its own program's.
  auto sans = ft_.LoadFaceFromFile(kLiberation + "LiberationSans-Regular.ttf");
  auto serif = ft_.LoadFaceFromFile(kFreeFont + "FreeSerif.ttf");
  ASSERT_NE(sans, nullptr);
  ASSERT_NE(serif, nullptr);
  int compared = 0;
  for (unsigned glyph = 0; glyph < 120; ++glyph) {
    SCOPED_TRACE(glyph);
    const Segments a = Kept(*sans, glyph, 0), b = Kept(*serif, glyph, 0);
    // Spaces and the like have no outline to tell apart.
    if (a.kinds.empty() || b.kinds.empty()) continue;
    ++compared;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(Kept(*serif, glyph, 0) == Direct(*serif, glyph, 0));
    EXPECT_TRUE(Kept(*sans, glyph, 0) == Direct(*sans, glyph, 0));
  }
  EXPECT_GT(compared, 100);
}

TEST_F(Faces, OutlinesBeyondSixteenBitsAreKeptAsTheirFloats) {
  auto face = Fixture("tiny-em", kLiberation + "LiberationSans-Regular.ttf");
  ASSERT_NE(face, nullptr);
  face->SetMicrosoftUnicodeEncoding();
  const std::size_t opened = face->GetOutlineCacheBytes();
  for (const wchar_t c : std::wstring(L"AgQ&8@s.")) {
    const unsigned glyph = FT_Get_Char_Index(face->GetFace(), c);
    const Segments direct = Direct(*face, glyph, 0);
    ASSERT_FALSE(direct.kinds.empty()) << char(c);
    for (const float width : {0.0f, face->GetGlyphWidth(glyph) * 0.61f})
      for (int again = 0; again < 2; ++again) EXPECT_TRUE(Kept(*face, glyph, width) == Direct(*face, glyph, width)) << char(c);
  }
  EXPECT_GT(face->GetOutlineCacheBytes(), opened);
}

TEST_F(Faces, AGlyphOfAHugeOutlineIsDrawnButNotKept) {
  auto face = Fixture("huge-glyph", kLiberation + "LiberationSans-Regular.ttf");
  ASSERT_NE(face, nullptr);
  face->SetMicrosoftUnicodeEncoding();
  const unsigned huge = FT_Get_Char_Index(face->GetFace(), 'A');
  const unsigned plain = FT_Get_Char_Index(face->GetFace(), 'B');
  const std::size_t opened = face->GetOutlineCacheBytes();
  const Segments direct = Direct(*face, huge, 0);
  ASSERT_EQ(direct.kinds.size(), 60u * 60u * 9u) << "each square a move and eight lines";
  for (int again = 0; again < 2; ++again) EXPECT_TRUE(Kept(*face, huge, 0) == direct);
  EXPECT_EQ(face->GetOutlineCacheBytes(), opened);
  // An ordinary glyph of the same face is kept.
  EXPECT_TRUE(Kept(*face, plain, 0) == Direct(*face, plain, 0));
  EXPECT_GT(face->GetOutlineCacheBytes(), opened);
}

TEST_F(Faces, AFaceWhoseGlyphsAreDrawnOnceStopsKeepingThemUntilTheyComeBack) {
  // Rows: how many of the first kept glyphs are drawn again before the
  // face has kept its first kKeptBeforeChoosing. Every drawing is
  // FreeType's own, whichever way it went.
  constexpr unsigned kChoosing = FreeTypeFace::kKeptBeforeChoosing;
  const unsigned fewest = kChoosing / FreeTypeFace::kReplayedShare;
  struct Row {
    unsigned replayed;
    bool keepsOn;
  };
  const Row rows[] = {{0, false}, {fewest - 1, false}, {fewest, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.replayed);
    auto face = ft_.LoadFaceFromFile(kLiberation + "LiberationSans-Regular.ttf");
    ASSERT_NE(face, nullptr);
    const unsigned count = static_cast<unsigned>(face->GetFace()->num_glyphs);
    ASSERT_GT(count, kChoosing + 2 * FreeTypeFace::kAgainShare * FreeTypeFace::kAgainBeforeKeepingAll);
    unsigned g = 1;
    for (; g < kChoosing; ++g) ASSERT_TRUE(Kept(*face, g, 0) == Direct(*face, g, 0)) << g;
    for (unsigned r = 1; r <= row.replayed; ++r) ASSERT_TRUE(Kept(*face, r, 0) == Direct(*face, r, 0)) << r;
    ASSERT_TRUE(face->KeepsAtFirstDrawing());
    ASSERT_TRUE(Kept(*face, g, 0) == Direct(*face, g, 0));
    ++g;
    EXPECT_EQ(face->KeepsAtFirstDrawing(), row.keepsOn);
    std::size_t before = face->GetOutlineCacheBytes();
    ASSERT_TRUE(Kept(*face, g, 0) == Direct(*face, g, 0));
    EXPECT_EQ(face->GetOutlineCacheBytes() > before, row.keepsOn) << "a new glyph drawn once";
    if (row.keepsOn) continue;
    // Drawn a second time, it is kept.
    before = face->GetOutlineCacheBytes();
    ASSERT_TRUE(Kept(*face, g, 0) == Direct(*face, g, 0));
    EXPECT_GT(face->GetOutlineCacheBytes(), before) << "a glyph drawn again";
    // Glyphs that come back, one in kAgainShare of those drawn once since
    // it stopped (that one among them), and not too few, make the face
    // keep at the first drawing again.
    const unsigned once = FreeTypeFace::kAgainShare * FreeTypeFace::kAgainBeforeKeepingAll;
    const unsigned from = ++g;
    for (; g < from + once - 1; ++g) ASSERT_TRUE(Kept(*face, g, 0) == Direct(*face, g, 0)) << g;
    for (unsigned again = from; again < from + FreeTypeFace::kAgainBeforeKeepingAll - 2; ++again)
      ASSERT_TRUE(Kept(*face, again, 0) == Direct(*face, again, 0)) << again;
    EXPECT_FALSE(face->KeepsAtFirstDrawing()) << "one short of enough";
    ASSERT_TRUE(Kept(*face, g - 1, 0) == Direct(*face, g - 1, 0));
    EXPECT_TRUE(face->KeepsAtFirstDrawing());
  }
}

TEST_F(Faces, ThreadsDrawingOneFaceGetItsOutlines) {
  // Eight threads start together on a face nothing has been drawn with,
  // each walking the glyphs from its own place, so that they keep and read
  // the same outlines at the same time.
  auto face = ft_.LoadFaceFromFile(kLiberation + "LiberationSans-Regular.ttf");
  ASSERT_NE(face, nullptr);
  constexpr unsigned kGlyphs = 600;
  ASSERT_GT(static_cast<unsigned>(face->GetFace()->num_glyphs), kGlyphs);
  const std::size_t opened = face->GetOutlineCacheBytes();
  std::vector<Segments> expected;
  for (unsigned g = 0; g < kGlyphs; ++g) expected.push_back(Direct(*face, g, g % 2 ? 0 : 700));
  ASSERT_EQ(face->GetOutlineCacheBytes(), opened) << "the direct path keeps nothing";
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < 3; ++round)
        for (unsigned i = 0; i < kGlyphs; ++i) {
          const unsigned g = (i + static_cast<unsigned>(t) * 37) % kGlyphs;
          if (!(Kept(*face, g, g % 2 ? 0 : 700) == expected[g])) ++wrong[static_cast<std::size_t>(t)];
        }
    });
  }
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
  EXPECT_GT(face->GetOutlineCacheBytes(), opened);
}

TEST_F(Faces, AThreadFindingTheFaceBusyDecodesOnAnotherFaceOverTheProgram) {
  // One thread holds the face as a long decoding would; another draws
  // glyphs nothing has drawn yet, kept and direct, and is not kept waiting:
  // it opens one more FreeType face over the program, which gives the same
  // segments, and uses it again for every glyph after.
  const std::string program = ReadText(kUrwOpenType + "NimbusSans-Regular.otf");
  ASSERT_FALSE(program.empty());
  struct Row {
    const char* what;
    std::shared_ptr<FreeTypeFace> face;
  };
  const Row rows[] = {
      {"in memory", ft_.LoadFaceFromMemory(program.data(), program.size())},
      {"in a file", ft_.LoadIndexedFaceFromFile(kWenQuanYi + "wqy-microhei.ttc", 1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_NE(row.face, nullptr);
    const FreeTypeFace& face = *row.face;
    constexpr unsigned kGlyphs = 40;
    std::vector<Segments> expected;
    for (unsigned g = 1; g <= kGlyphs; ++g) expected.push_back(Direct(face, g, g % 2 ? 0 : 700));
    EXPECT_EQ(face.GetDecoderCount(), 0) << "a free face decodes on itself";
    LockHeldElsewhere busy(face.GetLock());
    auto other = std::async(std::launch::async, [&] {
      int wrong = 0;
      for (unsigned g = 1; g <= kGlyphs; ++g) {
        const float width = g % 2 ? 0 : 700;
        wrong += !(Kept(face, g, width) == expected[g - 1]);
        wrong += !(Direct(face, g, width) == expected[g - 1]);
      }
      return wrong;
    });
    const bool done = other.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    busy.Release();
    ASSERT_TRUE(done) << "the drawing thread waited for the busy face";
    EXPECT_EQ(other.get(), 0);
    EXPECT_EQ(face.GetDecoderCount(), 1);
  }
}

TEST_F(Faces, UnicodeGlyphsAreFoundOnAnIdleFaceWhileTheFaceIsBusy) {
  // Characters found with and without another thread holding the face's
  // lock (as a long outline decoding would) give the glyphs its Microsoft
  // Unicode charmap gives; a busy face is not waited for. A program with a
  // symbol charmap alone finds nothing.
  const wchar_t characters[] = {L'A', L'z', L' ', L'\u4E2D', L'\u3042', L'\uFFFF', 0};
  constexpr std::size_t kCount = std::size(characters);
  struct Row {
    const char* what;
    std::shared_ptr<FreeTypeFace> face;
    bool unicode;
  };
  const Row rows[] = {
      {"TrueType collection", ft_.LoadIndexedFaceFromFile(kWenQuanYi + "wqy-microhei.ttc", 0), true},
      {"CFF", ft_.LoadIndexedFaceFromFile(kUrwOpenType + "NimbusSans-Regular.otf", 0), true},
      {"Type 1", ft_.LoadIndexedFaceFromFile(kCoreResources + "/StandardFonts/NimbusRoman-Regular.pfb", 0), true},
      {"symbol charmap only", Fixture("symbol", kLiberation + "LiberationSans-Bold.ttf"), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_NE(row.face, nullptr);
    const FreeTypeFace& face = *row.face;
    std::vector<unsigned> expected(kCount, 0);
    {
      std::lock_guard<std::recursive_mutex> lock(face.GetLock());
      const int charmap = face.FindEncoding(3, 1);
      ASSERT_EQ(charmap >= 0, row.unicode);
      if (row.unicode) {
        FT_Set_Charmap(face.GetFace(), face.GetFace()->charmaps[charmap]);
        for (std::size_t i = 0; i < kCount; ++i)
          expected[i] = FT_Get_Char_Index(face.GetFace(), static_cast<FT_ULong>(characters[i]));
        // Not a table of zeros: the letters are there, the unassigned one is not.
        EXPECT_NE(expected[0], 0u);
        EXPECT_EQ(expected[5], 0u);
      }
    }
    std::vector<unsigned> free(kCount, ~0u);
    EXPECT_EQ(face.GetMicrosoftUnicodeGlyphs(characters, kCount, free.data()), row.unicode);
    if (row.unicode) {
      EXPECT_EQ(free, expected);
    }

    LockHeldElsewhere busy(face.GetLock());
    std::vector<unsigned> meanwhile(kCount, ~0u);
    auto other = std::async(std::launch::async,
                            [&] { return face.GetMicrosoftUnicodeGlyphs(characters, kCount, meanwhile.data()); });
    const bool done = other.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    busy.Release();
    ASSERT_TRUE(done) << "the look-up waited for the busy face";
    EXPECT_EQ(other.get(), row.unicode);
    if (row.unicode) {
      EXPECT_EQ(meanwhile, expected);
    }
  }
}

TEST_F(Faces, AThreadMakingAFaceDoesNotHoldUpAnotherThreadMakingOne) {
  // One thread holds the first library's lock as a long face making would;
  // another makes, draws with and drops faces meanwhile, on a library of
  // its own, and is not kept waiting.
  const std::string program = ReadText(kCoreResources + "/StandardFonts/NimbusRoman-Regular.pfb");
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(ft_.GetLibraryCount(), 1);
  LockHeldElsewhere busy(g_FTMutex);
  auto other = std::async(std::launch::async, [&] {
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
      auto face = ft_.LoadFaceFromMemory(program.data(), program.size());
      auto file = ft_.LoadFaceFromFile(kLiberation + "LiberationSans-Regular.ttf");
      ok = face && file && Kept(*face, 5, 0) == Direct(*face, 5, 0) && !Kept(*file, 40, 0).kinds.empty();
    }
    return ok;
  });
  const bool done = other.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  busy.Release();
  ASSERT_TRUE(done) << "the second thread waited for the first library's lock";
  EXPECT_TRUE(other.get());
  EXPECT_EQ(ft_.GetLibraryCount(), 2);
  // With nobody else making a face, the first library serves again.
  EXPECT_NE(ft_.LoadFaceFromMemory(program.data(), program.size()), nullptr);
  EXPECT_EQ(ft_.GetLibraryCount(), 2);
}

// Pages begun with nothing asked of the faces.
void BeginPages(unsigned count) {
  for (unsigned i = 0; i < count; ++i) FreeTypeFace::NotePageBegun();
}

// What a page could ask of a face, read under its lock as callers do.
struct FaceAnswers {
  std::vector<Segments> outlines;
  std::vector<float> widths;
  std::vector<unsigned> underCharmap;  // glyphs of characters in the current charmap
  int charmap = -1;
  long glyphCount = 0;
  std::string names;
  bool operator==(const FaceAnswers&) const = default;
};

FaceAnswers Ask(const FreeTypeFace& face, unsigned glyphs) {
  FaceAnswers a;
  for (unsigned g = 0; g < glyphs; ++g) {
    a.outlines.push_back(Direct(face, g, g % 2 ? 0 : 700));
    a.widths.push_back(face.GetGlyphWidth(g));
    a.names += face.GetGlyphName(g) + " ";
  }
  std::lock_guard<std::recursive_mutex> lock(face.GetLock());
  FT_Face ft = face.GetFace();
  for (const wchar_t c : std::wstring(L"Aa&\x00C5\xF041")) a.underCharmap.push_back(FT_Get_Char_Index(ft, c));
  a.charmap = ft->charmap != nullptr ? FT_Get_Charmap_Index(ft->charmap) : -1;
  a.glyphCount = ft->num_glyphs;
  return a;
}

TEST_F(Faces, AnIdleFaceClosesAndOpensAgainAsItWas) {
  struct Row {
    std::string file;
    int index;
  };
  const Row rows[] = {
      {kLiberation + "LiberationSans-Regular.ttf", 0},  // TrueType
      {kUrwOpenType + "NimbusSans-Regular.otf", 0},     // CFF
      {kWenQuanYi + "wqy-microhei.ttc", 1},             // second of a collection
  };
  constexpr unsigned kGlyphs = 30;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const std::string program = ReadText(row.file);
    ASSERT_FALSE(program.empty());
    auto face = ft_.LoadIndexedFaceFromMemory(program.data(), program.size(), row.index);
    ASSERT_NE(face, nullptr);
    // Another charmap than the one a face opens with: the selection stays.
    int selected = -1;
    {
      std::lock_guard<std::recursive_mutex> lock(face->GetLock());
      FT_Face ft = face->GetFace();
      ASSERT_GE(ft->num_charmaps, 2);
      selected = FT_Get_Charmap_Index(ft->charmap) == 0 ? 1 : 0;
      ASSERT_EQ(FT_Set_Charmap(ft, ft->charmaps[selected]), 0);
    }
    const FaceAnswers before = Ask(*face, kGlyphs);
    EXPECT_EQ(before.charmap, selected);
    unsigned inked = 0;
    while (inked < kGlyphs && before.outlines[inked].kinds.empty()) ++inked;
    ASSERT_LT(inked, kGlyphs);
    const Segments first = Kept(*face, inked, 0);

    // A page short of idle leaves it open.
    BeginPages(FreeTypeFace::kIdlePages - 1);
    EXPECT_TRUE(face->IsOpen());
    BeginPages(1);
    EXPECT_FALSE(face->IsOpen());
    // A kept outline needs no FreeType face.
    EXPECT_TRUE(Kept(*face, inked, 0) == first);
    EXPECT_FALSE(face->IsOpen());

    EXPECT_TRUE(Ask(*face, kGlyphs) == before);
    EXPECT_TRUE(face->IsOpen());
    EXPECT_EQ(face->GetReopenCount(), 1u);
    // A face whose lock is held elsewhere is left open.
    {
      LockHeldElsewhere busy(face->GetLock());
      BeginPages(FreeTypeFace::kIdlePages);
    }
    EXPECT_TRUE(face->IsOpen());
    BeginPages(1);
    EXPECT_FALSE(face->IsOpen());
    EXPECT_TRUE(Ask(*face, kGlyphs) == before);
    EXPECT_EQ(face->GetReopenCount(), 2u);
  }
  // A program in a file may change under it, and a Type 1 program costs
  // too much to open again: those faces stay open.
  auto inFile = ft_.LoadFaceFromFile(kLiberation + "LiberationSans-Regular.ttf");
  const std::string type1 = ReadText(kCoreResources + "/StandardFonts/NimbusRoman-Regular.pfb");
  auto typeOne = ft_.LoadFaceFromMemory(type1.data(), type1.size());
  ASSERT_TRUE(inFile && typeOne);
  BeginPages(FreeTypeFace::kIdlePages);
  EXPECT_TRUE(inFile->IsOpen());
  EXPECT_TRUE(typeOne->IsOpen());
}

TEST_F(Faces, ThreadsUsingAFaceWhilePagesBeginAlwaysFindItOpen) {
  // Threads draw glyphs afresh and read the face while another begins pages
  // as fast as it can, so that the face closes between their asks and opens
  // again under them; every answer is the one asked of a face never closed.
  const std::string program = ReadText(kUrwOpenType + "NimbusSans-Regular.otf");
  ASSERT_FALSE(program.empty());
  auto face = ft_.LoadFaceFromMemory(program.data(), program.size());
  ASSERT_NE(face, nullptr);
  constexpr unsigned kGlyphs = 40;
  const FaceAnswers expected = Ask(*face, kGlyphs);
  constexpr int kThreads = 4;
  std::atomic<int> working{kThreads};
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round)
        for (unsigned i = 0; i < kGlyphs; ++i) {
          const unsigned g = (i + static_cast<unsigned>(t) * 11) % kGlyphs;
          int& w = wrong[static_cast<std::size_t>(t)];
          w += !(Direct(*face, g, g % 2 ? 0 : 700) == expected.outlines[g]);
          w += face->GetGlyphWidth(g) != expected.widths[g];
          std::lock_guard<std::recursive_mutex> lock(face->GetLock());
          w += face->GetFace()->num_glyphs != expected.glyphCount;
        }
      working.fetch_sub(1);
    });
  std::thread pages([&] {
    while (working.load() > 0) FreeTypeFace::NotePageBegun();
  });
  for (auto& t : threads) t.join();
  pages.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
  EXPECT_GT(face->GetReopenCount(), 0u) << "the face never closed under the threads";
  EXPECT_TRUE(Ask(*face, kGlyphs) == expected);
}

TEST_F(Faces, BadProgramsGiveNoFace) {
  const std::string good = ReadText(kLiberation + "LiberationSans-Regular.ttf");
  const std::string pfb = ReadText(kCoreResources + "/StandardFonts/NimbusRoman-Regular.pfb");
  ASSERT_FALSE(good.empty());
  ASSERT_FALSE(pfb.empty());
  const std::string garbage(4096, '\x5a');
  struct Row {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"garbage", garbage},
      {"sfnt header only", good.substr(0, 12)},
      {"truncated PFB", pfb.substr(0, 300)},
      {"empty", std::string()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(ft_.LoadFaceFromMemory(r.bytes.data(), r.bytes.size()), nullptr);
  }
  // A program cut in its glyph data may open; using it must not crash.
  const std::string cut = good.substr(0, good.size() / 2);
  if (auto face = ft_.LoadFaceFromMemory(cut.data(), cut.size())) {
    Recorder r;
    for (unsigned g = 0; g < 200; ++g) face->RenderGlyph(g, 0, r);
    face->GetFullUnicodeEncoding();
  }
  // A face index beyond the collection, a negative one, a bitmap font, a
  // missing file.
  EXPECT_EQ(ft_.LoadIndexedFaceFromFile(kWenQuanYi + "wqy-microhei.ttc", 2), nullptr);
  EXPECT_NE(ft_.LoadIndexedFaceFromFile(kWenQuanYi + "wqy-microhei.ttc", 1), nullptr);
  EXPECT_EQ(ft_.LoadIndexedFaceFromFile(kLiberation + "LiberationSans-Regular.ttf", -1), nullptr);
  EXPECT_EQ(ft_.LoadFaceFromFile(std::string(ORLO_SOURCE_DIR) + "/Support/src/font-source/tests/data/OrloBitmap.bdf"),
            nullptr);
  EXPECT_EQ(ft_.LoadFaceFromFile("/no/such/font.ttf"), nullptr);
}

// A drawing thread may drop the last hold on a face after the document model
// has let go of FreeType: the face still reads and closes cleanly.
TEST(FaceLifetime, AFaceOutlivesTheFreeTypeThatMadeIt) {
  std::shared_ptr<FreeTypeFace> face;
  unsigned glyph = 0;
  float width = 0;
  {
    CFree_Type ft;
    face = ft.LoadFaceFromFile(kLiberation + "LiberationSans-Regular.ttf");
    ASSERT_NE(face, nullptr);
    glyph = face->GetGlyphIndex("A");
    width = face->GetGlyphWidth(glyph);
  }
  ASSERT_NE(glyph, 0u);
  EXPECT_GT(width, 0.0f);
  EXPECT_EQ(face->GetGlyphWidth(glyph), width);
  EXPECT_EQ(face->GetGlyphName(glyph), "A");
  face.reset();
}

TEST(FontType, OnlyTrueTypeType1AndCffAreFaces) {
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face bdf = nullptr;
  ASSERT_EQ(FT_New_Face(lib, (std::string(ORLO_SOURCE_DIR) + "/Support/src/font-source/tests/data/OrloBitmap.bdf").c_str(),
                        0, &bdf),
            0);
  EXPECT_FALSE(CFree_Type::IsAllowableFontType(bdf));
  try {
    _ParseFontType(bdf);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetMessage(), "Bad font face type");
    EXPECT_EQ(e.GetCode(), 73);
  }
  FT_Done_Face(bdf);
  FT_Done_FreeType(lib);
}

TEST(CodeConverters, ChosenByTheCharmapEncoding) {
  ResourceBundle::InitResourceBundle(Utf8ToWideChar(kCoreResources));
  auto charmap = [](FT_Encoding e) {
    FT_CharMapRec map{};
    map.encoding = e;
    return map;
  };
  struct Row {
    FT_Encoding encoding;
    unsigned long code;
    wchar_t unicode;
  } rows[] = {
      {FT_ENCODING_UNICODE, 0x4E00, 0x4E00},
      {FT_ENCODING_SJIS, 0x82A0, 0x3042},
      {FT_ENCODING_SJIS, 0x7FFFFF, 0x7FFFFF},  // no entry: the code itself
      {FT_ENCODING_PRC, 0xB0A1, 0x554A},
      {FT_ENCODING_MS_SYMBOL, 0xF061, 0x03B1},
      {FT_ENCODING_APPLE_ROMAN, 0xDB, 0x20AC},
      {FT_ENCODING_ADOBE_EXPERT, 0x56, 0xFB00},
      {FT_ENCODING_ADOBE_STANDARD, 0x27, 0x2019},
      {FT_ENCODING_ADOBE_CUSTOM, 0xE9, 0xE9},
      {FT_ENCODING_ADOBE_LATIN_1, 0xE9, 0xE9},
      {FT_ENCODING_BIG5, 0xA440, 0x4E00},
      {FT_ENCODING_WANSUNG, 0xB0A1, 0xAC00},
      {FT_ENCODING_JOHAB, 0x8861, 0xAC00},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    const FT_CharMapRec map = charmap(r.encoding);
    EXPECT_EQ(CodeConverter::Create(&map)->Convert(r.code), r.unicode);
  }
  const FT_CharMapRec latin2 = charmap(FT_ENCODING_OLD_LATIN_2);
  try {
    CodeConverter::Create(&latin2);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "bad font encoding");
  }
  ResourceBundle::DoneResourceBundle();
}

}  // namespace
}  // namespace Core
