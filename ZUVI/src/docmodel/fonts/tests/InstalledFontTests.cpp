// The installed fonts through the staged font-source library, under a
// private fontconfig configuration of fixture fonts (set before fontconfig is
// first used), with fc-query as the oracle of each font's type and style.
#include <set>
#include <sstream>
#include <tuple>

#include "FontTestHelpers.h"
#include "FontTestSupport.h"
#include "fonts/faces/FontCatalogue.h"
#include "fonts/faces/FontHelper.h"
#include "fonts/faces/FreeTypeFace.h"
#include "util/TextConversion.h"

namespace Core {
namespace {

using namespace fonttests;

// The one list feeds both the links of the private configuration and the fc-query runs, so a font
// added here enters the expected set and the catalogue together. The file names have to differ,
// since each becomes a link in one directory.
const std::vector<std::string>& FixtureFiles() {
  static const std::vector<std::string> files = {
      kLiberation + "LiberationSans-Regular.ttf", kLiberation + "LiberationSans-Bold.ttf",
      kLiberation + "LiberationSerif-Regular.ttf", kLiberation + "LiberationSerif-BoldItalic.ttf",
      kFreeFont + "FreeSerif.ttf", kUrwOpenType + "NimbusSans-Regular.otf", kUrwType1 + "NimbusRoman-Regular.t1",
      kIpaGothic + "ipag.ttf", kIpaGothic + "ipagp.ttf", kIpaMincho + "ipam.ttf", kWenQuanYi + "wqy-microhei.ttc",
      kBaekmuk + "batang.ttf", kBaekmuk + "dotum.ttf", kBaekmuk + "gulim.ttf",
      std::string(ORLO_SOURCE_DIR) + "/Support/src/font-source/tests/data/OrloBitmap.bdf",
  };
  return files;
}

// The catalogue and its directory are made once for the suite, while ft_ is new for each test,
// because gtest builds a new fixture object every time.
class InstalledFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fonttest::TempDir();
    const fs::path fonts = dir_->Path() / "fonts";
    fs::create_directories(fonts);
    for (const auto& f : FixtureFiles()) fs::create_symlink(f, fonts / fs::path(f).filename());
    // fontconfig reads this variable when it loads its configuration, so it has to be set before
    // the FontSource below is made; otherwise the fonts of the machine would be listed.
    setenv("FONTCONFIG_FILE", fonttest::WriteConfig(dir_->Path(), {fonts}).c_str(), 1);
    catalogue_ = new FontSource();
  }
  static void TearDownTestSuite() {
    delete catalogue_;
    delete dir_;
  }
  static fonttest::TempDir* dir_;
  static FontSource* catalogue_;
  CFree_Type ft_;
};
fonttest::TempDir* InstalledFonts::dir_ = nullptr;
FontSource* InstalledFonts::catalogue_ = nullptr;

using Row = std::tuple<std::wstring, int, int>;  // PostScript name, type, style

TEST_F(InstalledFonts, CatalogueListsTheFixturesAsFcQueryDescribesThem) {
  std::set<Row> expected;
  for (const auto& file : FixtureFiles()) {
    // fc-query prints one line per face, so the collection file gives two rows. Tabs part the
    // fields because names and styles can hold spaces.
    const std::string text = fonttests::Run("fc-query -f '%{postscriptname}\\t%{style[0]}\\t%{fontformat}\\n' '" + file + "'");
    ASSERT_FALSE(text.empty()) << "fc-query failed on " << file;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string ps, style, format;
      std::getline(fields, ps, '\t');
      std::getline(fields, style, '\t');
      std::getline(fields, format);
      // TrueType outlines count as 1, CFF and Type 1 as 0. Other formats, such as that of the .bdf
      // file, become -1 and are skipped below.
      int type = format == "TrueType" ? 1 : (format == "CFF" || format == "Type 1") ? 0 : -1;
      const std::map<std::string, int> styles = {{"Regular", 0}, {"Bold", 1}, {"Italic", 2}, {"Bold Italic", 3}};
      if (type < 0 || styles.count(style) == 0) continue;  // the font source leaves these out
      expected.emplace(Utf8ToWideChar(ps), type, styles.at(style));
    }
  }
  // Both sides are sets of rows, so the order in which the catalogue lists its entries does not
  // matter.
  std::set<Row> listed;
  for (const SystemFontInfo* e = catalogue_->begin(); e != catalogue_->end(); ++e) {
    listed.emplace(e->postScriptName, e->fontType, e->style);
    EXPECT_FALSE(e->systemName.empty());
    EXPECT_FALSE(e->familyName.empty());
  }
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(listed.size(), 15u);  // 16 faces, less the bitmap one
  // The type is part of the row, so the bitmap face is looked for under both types.
  EXPECT_EQ(listed.count(Row(L"Orlo-Bitmap", 0, 0)) + listed.count(Row(L"Orlo-Bitmap", 1, 0)), 0u);
}

TEST_F(InstalledFonts, EveryEntryOpensBySystemAndByPostScriptName) {
  for (const SystemFontInfo* e = catalogue_->begin(); e != catalogue_->end(); ++e) {
    SCOPED_TRACE(WideCharToUtf8(e->systemName));
    auto bySystem = _FaceByName(e->systemName, ft_);
    ASSERT_NE(bySystem, nullptr);
    // The PostScript name tells the faces of a collection apart, so the type can be compared
    // without the condition that the full name needs below.
    auto byPs = _FaceByName(WideCharToUtf8(e->postScriptName), ft_);
    ASSERT_NE(byPs, nullptr);
    EXPECT_EQ(byPs->GetFontType(), e->fontType);
    // Two faces of one collection share a full name: the name finds the first.
    int sharing = 0;
    // Counts the entries with this full name, the entry itself included: 1 means that the name is
    // its own, and only then must both look-ups agree on type and family.
    for (const SystemFontInfo* o = catalogue_->begin(); o != catalogue_->end(); ++o)
      sharing += o->systemName == e->systemName;
    if (sharing == 1) {
      EXPECT_EQ(bySystem->GetFontType(), e->fontType);
      EXPECT_EQ(bySystem->GetFamilyName(), byPs->GetFamilyName());
    }
    EXPECT_FALSE(_FontFileByName(e->postScriptName).empty());
  }
  // A Type 1 font comes as its installed file.
  EXPECT_EQ(ToStdString(_FontFileByName(std::string("NimbusRoman-Regular"))),
            ReadText(kUrwType1 + "NimbusRoman-Regular.t1"));
  // The same file is reached through the wide-string overload and by the full name, where the
  // look-up before used a narrow string and the PostScript name.
  EXPECT_EQ(ToStdString(_FontFileByName(std::wstring(L"Nimbus Roman Regular"))),
            ReadText(kUrwType1 + "NimbusRoman-Regular.t1"));
  auto liberation = _FaceByName(std::string("Liberation Sans Bold"), ft_);
  ASSERT_NE(liberation, nullptr);
  EXPECT_EQ(liberation->GetPostSciptName(), L"LiberationSans-Bold");
  // The second face of the collection is reached by its PostScript name, so the look-up has to
  // open the right face and not just the file.
  auto second = _FaceByName(std::string("WenQuanYiMicroHeiMono"), ft_);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetPostSciptName(), L"WenQuanYiMicroHeiMono");
  // Not installed, a family name that no font bears as its full name, no name.
  EXPECT_EQ(_FaceByName(std::string("Orlo-Bitmap"), ft_), nullptr);
  EXPECT_EQ(_FaceByName(std::string("NoSuchFont"), ft_), nullptr);
  EXPECT_EQ(_FaceByName(std::string(""), ft_), nullptr);
  // A lone surrogate has no valid UTF-8 form, so it can name no font; the look-up has to come back
  // empty.
  EXPECT_TRUE(_FontFileByName(std::wstring(1, static_cast<wchar_t>(0xD800))).empty());
}

// Goes from the plainest choice to the widest: a platform family name, a character's default font,
// any installed font that holds a character, and last a PDF font name with or without its
// description. The expected names hold only for this fixture set, so adding a font to it can
// change them.
TEST_F(InstalledFonts, PlatformNamesFindTheirStandIns) {
  struct Row {
    const wchar_t* name;
    const wchar_t* ps;
  } rows[] = {
      {L"MS Gothic", L"IPAGothic"},         {L"MS PGothic", L"IPAPGothic"}, {L"MS Mincho", L"IPAMincho"},
      {L"Times New Roman", L"LiberationSerif"}, {L"Arial", L"LiberationSans"},
      {L"SimSun", L"WenQuanYiMicroHei"},    {L"MingLiU", L"WenQuanYiMicroHei"},
      {L"Batang", L"Baekmuk-Batang"},       {L"DotumChe", L"Baekmuk-Dotum"}, {L"GulimChe", L"Baekmuk-Gulim"},
      {L"Mangul Gothic", L"Baekmuk-Gulim"}, {L"Sylfaen", L"FreeSerif"},     {L"Mangal", L"FreeSerif"},
      {L"Latha", L"FreeSerif"},             {L"Tahoma", L"FreeSerif"},
  };
  for (const Row& r : rows) {
    // A look-up without a match gives end() and not null, which is why the result is compared with
    // end() before it is read.
    const SystemFontInfo* e = catalogue_->Find(SystemFontInfo::kTrueTypeOutlines, r.name);
    ASSERT_NE(e, catalogue_->end()) << WideCharToUtf8(r.name);
    EXPECT_EQ(e->postScriptName, r.ps) << WideCharToUtf8(r.name);
    EXPECT_EQ(e->style, 0);
    EXPECT_EQ(e->fontType, 1);
  }
  struct CharRow {
    wchar_t c;
    bool serif;
    // The class matters only where the set has a face for each: U+3042 gives IPAGothic or
    // IPAMincho, U+AC00 Gulim or Batang.
    const wchar_t* ps;
  } chars[] = {
      {0x3042, false, L"IPAGothic"}, {0x3042, true, L"IPAMincho"}, {0x4E00, false, L"IPAGothic"},
      {0xAC00, false, L"Baekmuk-Gulim"}, {0xAC00, true, L"Baekmuk-Batang"}, {0x0905, false, L"FreeSerif"},
      {0x00E9, true, L"LiberationSerif"}, {0x00E9, false, L"LiberationSans"},
  };
  for (const CharRow& r : chars) {
    SystemFontInfo out;
    ASSERT_TRUE(FontHelper::GetDefaultFontForChar(r.c, r.serif, *catalogue_, out)) << int(r.c);
    EXPECT_EQ(out.postScriptName, r.ps) << int(r.c);
  }
  // The bold capital A of the mathematical alphabets: no block default has
  // it; of the fixtures only FreeSerif does, for either class and style, as
  // the configuration's character sets say. A private-use character none has.
  for (const auto& [serif, style] : {std::pair{false, 0}, std::pair{true, 0}, std::pair{false, 3}}) {
    const auto found = FontHelper::GetInstalledFontsWithChar(0x1D400, serif, style, *catalogue_);
    ASSERT_EQ(found.size(), 1u) << serif << " " << style;
    EXPECT_EQ(found[0].postScriptName, L"FreeSerif");
    EXPECT_EQ(found[0].fontType, SystemFontInfo::kTrueTypeOutlines);
  }
  // U+10FFFD is the last private-use character of Unicode's last plane; an empty list, not a
  // fallback font, is the answer.
  EXPECT_TRUE(FontHelper::GetInstalledFontsWithChar(0x10FFFD, false, 0, *catalogue_).empty());
  // A composite font of a collection without a matching family.
  const CIDSystemInfo korea{"Adobe", "Korea1", 2};
  auto description = std::make_shared<FontDescription>();
  description->fontName = "HYGoThic-Medium";
  description->flags = FontDescription::kSerif;
  SystemFontInfo out;
  ASSERT_TRUE(FontHelper::GetSubsituteFontEx("HYGoThic-Medium", description, &korea, *catalogue_, out));
  // The description says serif, yet the sans serif Dotum is expected: the flag alone does not
  // decide for this name.
  EXPECT_EQ(out.postScriptName, L"Baekmuk-Dotum");
  // A PDF name that is an installed full name with its comma.
  ASSERT_TRUE(FontHelper::GetSubsituteFontEx("Liberation Sans,Bold", nullptr, nullptr, *catalogue_, out));
  // Neither a description nor a CIDSystemInfo was given, so the name alone has to lead to the bold
  // face.
  EXPECT_EQ(out.postScriptName, L"LiberationSans-Bold");
}

}  // namespace
}  // namespace Core
