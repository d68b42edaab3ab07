// Installed fonts embedded as new composite fonts, font choice by family and
// by typed character, and the subset written when such a font is saved. The
// installed fonts are a fixture set under a private fontconfig
// configuration, set before the document model starts; qpdf, pdffonts,
// pdftotext and fontTools check what is written.
#include <sys/wait.h>
#include <unistd.h>

#include "RunTool.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "../../resources/tests/ResourceTestSupport.h"
#include "FontTestHelpers.h"
#include "FontTestSupport.h"
#include "core/PDFCore.h"
#include "file-save/PDFFileWriter.h"
#include "fonts/faces/FontCatalogue.h"
#include "fonts/resources/FontRepository.h"
#include "fonts/resources/FontSubset.h"
#include "fonts/faces/FreeTypeFace.h"
#include "fonts/resources/TextFont.h"
#include "fonts/resources/Type0FontResource.h"
#include "io/CoreFile.h"
#include "objects/PDFObject.h"
#include "resources/PageRepository.h"
#include "util/TextConversion.h"

namespace {

using namespace Core;
namespace fs = std::filesystem;

// The order counts: later tests read entry 0 as the whole Liberation Sans program to compare sizes
// and outlines. The choice counts too: with no bold Liberation Sans in the set, a request for bold
// has to fall back to another face.
const std::vector<std::string>& FixtureFiles() {
  static const std::vector<std::string> files = {
      fonttests::kLiberation + "LiberationSans-Regular.ttf",
      fonttests::kLiberation + "LiberationSans-Italic.ttf",
      fonttests::kLiberation + "LiberationSerif-Regular.ttf",
      fonttests::kUrwOpenType + "NimbusSans-Regular.otf",
      fonttests::kIpaGothic + "ipag.ttf",
      fonttests::kBaekmuk + "gulim.ttf",
  };
  return files;
}

// A global environment rather than a fixture, because the document model is started once for the
// program and its catalogue of installed fonts is shared by the tests here through
// Repository::m_SysFonts.
class NewFontEnvironment : public ::testing::Environment {
 public:
  // The order is fixed: the fonts are linked and the renamed one is written, then the
  // configuration that names their directory is set, and only then does Init run. A font added
  // after that could be absent from the catalogue.
  void SetUp() override {
    dir_ = std::make_unique<fonttest::TempDir>();
    const fs::path fonts = dir_->Path() / "fonts";
    fs::create_directories(fonts);
    for (const auto& f : FixtureFiles()) fs::create_symlink(f, fonts / fs::path(f).filename());
    // IPAGothic under the PostScript name MS-Gothic, whose map keeps the IPA
    // letters that other fonts leave out.
    const fs::path renamed = fonts / "ms-gothic-fixture.ttf";
    // Drops the family, full and PostScript names (IDs 1, 16, 4 and 6) in all languages before
    // setting new ones. A name left behind could still identify the copy as IPAGothic, and the two
    // fonts could not be told apart by name.
    const std::string rename = std::string(ORLO_SYSTEM_PYTHON) +
                               " -c \"import sys; from fontTools.ttLib import TTFont\n"
                               "f = TTFont(sys.argv[1]); n = f['name']\n"
                               "for r in list(n.names):\n"
                               "  if r.nameID in (1, 4, 6, 16): n.removeNames(nameID=r.nameID)\n"
                               "n.setName('Orlo Gothic', 1, 3, 1, 0x409); n.setName('Orlo Gothic', 4, 3, 1, 0x409)\n"
                               "n.setName('MS-Gothic', 6, 3, 1, 0x409); f.save(sys.argv[2])\" '" +
                               fonttests::kIpaGothic + "ipag.ttf' '" + renamed.string() + "'";
    ASSERT_EQ(std::system(rename.c_str()), 0) << rename;
    setenv("FONTCONFIG_FILE", fonttest::WriteConfig(dir_->Path(), {fonts}).c_str(), 1);
    PDFCoreInitData data{Utf8ToWideChar(fonttests::kCoreResources), L"/tmp", L"/tmp"};
    ASSERT_TRUE(PDFCore::Init(data));
    // SystemName walks this catalogue without a check of its own, so a start that leaves it unset
    // has to stop here.
    ASSERT_TRUE(Repository::m_SysFonts);
  }
  void TearDown() override {
    // The document model goes first, while the font files that its catalogue names still exist;
    // the directory follows.
    PDFCore::DeInit();
    dir_.reset();
  }

 private:
  std::unique_ptr<fonttest::TempDir> dir_;
};
// Registered during static initialisation, before the tests run. gtest takes ownership of the
// environment and deletes it, so nothing here may do so.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new NewFontEnvironment);

// Tests name a font by its PostScript name, while MakeSystemFont is asked by system name; this
// translates. A font that is not installed records a failure and gives an empty string, so the
// caller goes on and its own checks fail as well.
std::string SystemName(const std::wstring& postScriptName) {
  for (const SystemFontInfo& e : *Repository::m_SysFonts)
    if (e.postScriptName == postScriptName) return WideCharToUtf8(e.systemName);
  ADD_FAILURE() << "not installed: " << WideCharToUtf8(postScriptName);
  return {};
}

// Gives an empty string when there is no dictionary, no BaseFont, or a BaseFont that is not a
// name, so a comparison fails with a readable message instead of a crash.
std::string BaseFontOf(const FontResource& font) {
  const auto* dict = static_cast<const PDFObjectDict*>(font.GetFontDictionary().get());
  const PDFObject* name = dict ? dict->Find("BaseFont") : nullptr;
  return name && name->GetType() == PDF_Obj_Name ? static_cast<const PDFObjectName*>(name)->GetName() : "";
}

// Comparing whole key sets catches an extra entry as well as an absent one, whatever the order in
// the dictionary.
std::set<std::string> KeysOf(const PDFObjectDict& dict) {
  std::set<std::string> keys;
  for (const auto& [key, value] : dict.Entries()) keys.insert(key);
  return keys;
}

using orlo_test::RunResult;
using orlo_test::RunTool;

// Joins the codes without separators. The composite fonts used here have codes of two bytes, which
// lets Save cut the string into pairs again.
std::string Codes(const Type0FontResource& font, const std::wstring& text) {
  std::string codes;
  for (wchar_t c : text) codes += font.ToCharCode(c);
  return codes;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char b[3];
  // The bytes are read as unsigned: a negative char would be widened and print as FFFFFFE9 instead
  // of E9, and would not fit the three-byte buffer.
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}

// Reads the block sizes back out of the CMap text, with the counts chosen around the limit: 100
// entries fill one block, 101 open a second with a single entry, and 0 write no block at all.
TEST(NewFontCMaps, BlocksOfAtMostAHundredEntries) {
  struct Row {
    int entries;
    std::vector<int> blocks;
  };
  for (const Row& r : {Row{0, {}}, Row{100, {100}}, Row{101, {100, 1}}, Row{200, {100, 100}}, Row{250, {100, 100, 50}}}) {
    SCOPED_TRACE(r.entries);
    std::map<std::uint16_t, wchar_t> map;
    for (int i = 0; i < r.entries; ++i) map[static_cast<std::uint16_t>(i + 1)] = static_cast<wchar_t>(0x41 + i);
    const std::string text = FontRepository::MakeUnicodeCMap(map);
    std::vector<int> blocks;
    std::size_t at = 0;
    while ((at = text.find(" beginbfchar\n", at)) != std::string::npos) {
      // From the match back to the line break before it stands the block's count: in a line "100
      // beginbfchar" the text from its start up to the match is "100".
      const std::size_t line = text.rfind('\n', at) + 1;
      blocks.push_back(std::stoi(text.substr(line, at - line)));
      // Steps into the match just read, so that the next search finds the following block and not
      // this one again.
      ++at;
    }
    EXPECT_EQ(blocks, r.blocks);
    // rfind with position 0 can match only at the very start, so this checks a prefix.
    EXPECT_EQ(text.rfind("/CIDInit /ProcSet findresource begin\n12 dict begin\n", 0), 0u);
    const std::string last = "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
  }
  // Codes and characters are written as four lower-case hex digits, padded with zeros: 0x1A2
  // becomes 01a2.
  EXPECT_NE(FontRepository::MakeUnicodeCMap({{0x1A2, L'\u00e9'}}).find("\n<01a2> <00e9>\n"), std::string::npos);
  // UTF-16BE: past the basic plane a surrogate pair, the first and last of
  // the planes' characters included.
  struct Wide {
    std::uint32_t code;
    const char* line;
  } wide[] = {{0xFFFF, "<0007> <ffff>"}, {0x10000, "<0007> <d800dc00>"}, {0x1D400, "<0007> <d835dc00>"},
              {0x1F600, "<0007> <d83dde00>"}, {0x10FFFF, "<0007> <dbffdfff>"}};
  // For U+1D400 the offset past the basic plane is 0xD400: its upper ten bits, 0x35, give D835 and
  // its lower ten, 0, give DC00. U+FFFF is the last character that stays a single unit.
  for (const Wide& w : wide)
    EXPECT_NE(FontRepository::MakeUnicodeCMap({{7, static_cast<wchar_t>(w.code)}}).find(w.line), std::string::npos)
        << w.line;
  // This map runs the other way, from character to CID, and the CID is written in decimal: A,
  // 0041, goes to 36.
  const std::string encoding = FontRepository::MakeEncodingCMap({{L'A', 36}});
  EXPECT_NE(encoding.find("1 begincidchar\n<0041> 36\nendcidchar\n"), std::string::npos);
}

// The array has the form of a PDF W entry: the first CID of a run, then an array of that run's
// widths. Glyphs 3, 4 and 5 follow each other and share a run; 9 starts a new one, giving [3 [500
// 600 700] 9 [250]].
TEST(NewFontWidths, RunsOfConsecutiveGlyphs) {
  std::unique_ptr<PDFObjectArray> w(FontRepository::CreateWidthsArray({{3, 500.9f}, {4, 600}, {5, 700}, {9, 250}}));
  ASSERT_EQ(w->Count(), 4u);
  // The cast is unchecked, so this may be used only on elements that are integers.
  auto integer = [](const PDFObject* o) { return static_cast<const PDFObjectInt*>(o)->GetInt(); };
  EXPECT_EQ(integer(w->Get(0)), 3);
  const auto* run = static_cast<const PDFObjectArray*>(w->Get(1));
  ASSERT_EQ(run->Count(), 3u);
  EXPECT_EQ(integer(run->Get(0)), 500);  // truncated
  EXPECT_EQ(integer(run->Get(2)), 700);
  EXPECT_EQ(integer(w->Get(2)), 9);
  EXPECT_EQ(integer(static_cast<const PDFObjectArray*>(w->Get(3))->Get(0)), 250);
}

// Each test gets a document and repository of its own, so object numbers and cached fonts do not
// carry over. The installed fonts and their catalogue are shared.
class NewFonts : public ::testing::Test {
 protected:
  Repository& Repo() { return pdf_.Repo(); }
  PDFFile& File() { return pdf_.File(); }
  const PDFObjectDict* Dict(const PDFObject* o) { return o->GetDirect<PDFObjectDict>(File()); }
  Core::testing::ResourceFile pdf_;
};

// Follows the new font from its Type0 dictionary to the descendant, its descriptor and the
// embedded program, and then asks for it again. The objects are read from the file by number, so
// what is checked is what the document holds and not a copy kept by the font object.
TEST_F(NewFonts, AnInstalledTrueTypeFontBecomesAType0FontOverCIDFontType2) {
  const std::string name = SystemName(L"LiberationSans");
  std::shared_ptr<FontResource> font = Repo().GetFontRepository().MakeSystemFont(name);
  ASSERT_TRUE(font);
  auto type0 = std::dynamic_pointer_cast<Type0FontResource>(font);
  ASSERT_TRUE(type0);
  ASSERT_TRUE(font->GetReference());
  const PDFObjectDict* dict = Dict(File().GetObjByID(font->GetReference()->GetNumber()));
  EXPECT_EQ(KeysOf(*dict),
            (std::set<std::string>{"Type", "Subtype", "BaseFont", "DescendantFonts", "Encoding", "ToUnicode"}));
  EXPECT_EQ(BaseFontOf(*font), "LiberationSans");
  const PDFObjectDict* descendant =
      Dict(dict->FindDirectP<PDFObjectArray>(File(), "DescendantFonts")->Elements().front());
  EXPECT_EQ(KeysOf(*descendant),
            (std::set<std::string>{"Type", "Subtype", "BaseFont", "CIDSystemInfo", "FontDescriptor", "W"}));
  EXPECT_EQ(descendant->FindDirectP<PDFObjectName>(File(), "Subtype")->GetName(), "CIDFontType2");
  const PDFObjectDict* descriptor = descendant->FindDirectP<PDFObjectDict>(File(), "FontDescriptor");
  // 1854 × 1000 / 2048 = 905.27 and -434 × 1000 / 2048 = -211.9, truncated.
  EXPECT_EQ(descriptor->FindDirectP<PDFObjectInt>(File(), "Ascent")->GetInt(), 905);
  EXPECT_EQ(descriptor->FindDirectP<PDFObjectInt>(File(), "Descent")->GetInt(), -211);
  // The same value as Ascent: a new font's cap height is expected to equal its scaled ascender.
  EXPECT_EQ(descriptor->FindDirectP<PDFObjectInt>(File(), "CapHeight")->GetInt(), 905);
  EXPECT_EQ(descriptor->FindDirectP<PDFObjectInt>(File(), "Flags")->GetInt(), 4);  // sans serif, not all caps
  const auto* program = descriptor->FindDirectP<PDFObjectStream>(File(), "FontFile2");
  ASSERT_TRUE(program);
  const std::string whole = fonttests::ReadText(FixtureFiles()[0]);
  // Length1 equals the size of the installed file: at this point the whole program is embedded.
  EXPECT_EQ(program->GetDict()->FindDirectP<PDFObjectInt>(File(), "Length1")->GetInt(),
            static_cast<long long>(whole.size()));
  // The font draws and maps back what its own codes stand for.
  EXPECT_TRUE(font->IsHaveGlyph(L'A'));
  // A round trip: the character becomes the font's own code, and that code maps back to the
  // character through the font.
  EXPECT_EQ(font->ToUnicode(font->ToCharCode(L'A')), L'A');
  EXPECT_EQ(font->GetSubstitution(), FontResource::kOwnProgram);
  // Widths come back as fractions of the font size, so 943 thousandths read as 0.943.
  EXPECT_GT(font->GetGlyphWidth(font->ToCharCode(L'W')), 0.9f);  // 943 thousandths

  // Asked again: the same font, no second set of objects.
  const uint32_t objects = File().GetIndirects().GetNextID();
  EXPECT_EQ(Repo().GetFontRepository().MakeSystemFont(name), font);
  // The next free object number moves on when an object is added, so an unchanged number shows
  // that the second request created none.
  EXPECT_EQ(File().GetIndirects().GetNextID(), objects);
  // An unknown name gives nothing.
  EXPECT_FALSE(Repo().GetFontRepository().MakeSystemFont("No Such Font"));
}

TEST_F(NewFonts, FamiliesAreChosenWithTheStyleFallbackOrder) {
  // Liberation Sans stands in for Arial, with regular and italic faces only:
  // bold tries 1, 3, 0, 2 and takes the regular face.
  std::shared_ptr<FontResource> bold = Repo().GetFont({L"Arial", FontFamilyHandle::kTrueType}, FontFamily::kBold, true);
  ASSERT_TRUE(bold);
  EXPECT_EQ(BaseFontOf(*bold), "LiberationSans");
  // The last argument of the request asked for the subsetting mark; the italic request below
  // passes false and gets a font without it.
  EXPECT_TRUE(bold->IsNeedsSubsetting());
  std::shared_ptr<FontResource> italic =
      Repo().GetSystemFont({L"Liberation Sans", FontFamilyHandle::kTrueType}, FontFamily::kBoldItalic, false);
  EXPECT_EQ(BaseFontOf(*italic), "LiberationSans-Italic");
  EXPECT_FALSE(italic->IsNeedsSubsetting());
  // Asked again, the same object, its mark unchanged.
  EXPECT_EQ(Repo().GetSystemFont({L"Liberation Sans", FontFamilyHandle::kTrueType}, FontFamily::kItalic, true), italic);
  EXPECT_FALSE(italic->IsNeedsSubsetting());

  // Times comes from Times New Roman's stand-in, and is what an unknown
  // family gives.
  std::shared_ptr<FontResource> times = Repo().GetTimesFont();
  EXPECT_EQ(BaseFontOf(*times), "LiberationSerif");
  // The fallback gives the very Times object made before, not a second one with the same name.
  EXPECT_EQ(Repo().GetSystemFont({L"No Such Family", FontFamilyHandle::kTrueType}, FontFamily::kRegular, true), times);
  EXPECT_EQ(Repo().GetTimesSystemFont(), times);
  // Given a list of names, this look-up returns nothing when none matches; the fallback to Times
  // belongs to GetSystemFont.
  EXPECT_FALSE(Repo().GetSubsituteSystemFont({L"No Such Family", L"Nor This"}, FontFamilyHandle::kTrueType,
                                             FontFamily::kRegular));

  // The page repository names the chosen font.
  auto page = std::make_shared<PageRepository>(Repo());
  FontAttributes attributes;
  attributes.family = {L"Arial", FontFamilyHandle::kTrueType};
  attributes.style = FontFamily::kBold;
  const CCore_Font chosen = page->GetFont(attributes);
  // The page asks by family and style and has to arrive at the same object as the repository did
  // for bold Arial.
  EXPECT_EQ(chosen.GetFontResource(), bold);
  // Names are given per page: the first font entered in an empty page's resources is F0.
  EXPECT_EQ(chosen.GetResourceName(), "F0");
}

TEST_F(NewFonts, TypedCharactersFindAFontThatShowsThem) {
  std::shared_ptr<FontResource> helvetica = Repo().GetHelveticaFont();
  ASSERT_TRUE(helvetica);
  struct Row {
    wchar_t character;
    const char* baseFont;  // empty: Helvetica itself
    FontFauxType faux;
  };
  const Row rows[] = {
      {L'A', "", kFauxOwnFont},
      {L'\n', "", kFauxOwnFont},  // as a space
      // Helvetica is a Type 1 font: its stand-in is the installed PostScript
      // family, whose full name stands for its PostScript name.
      {L'\u03b1', "Nimbus Sans", kFauxSubstitute},
      {L'\u3042', "IPAGothic", kFauxDefaultForChar},
      {L'\uac00', "Baekmuk-Gulim", kFauxDefaultForChar},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.character));
    FontFauxType faux = static_cast<FontFauxType>(0);
    std::shared_ptr<FontResource> found = Repo().SelectFontToRepresentChar(helvetica, r.character, faux);
    ASSERT_TRUE(found);
    // An empty name asks for the identical object, which is stricter than comparing names: a
    // second Helvetica would not pass.
    if (*r.baseFont == 0) {
      EXPECT_EQ(found, helvetica);
    } else {
      EXPECT_EQ(BaseFontOf(*found), r.baseFont);
      // A font brought in for a typed character is marked, so that saving writes the glyphs used
      // instead of the whole program.
      EXPECT_TRUE(found->IsNeedsSubsetting());
    }
    EXPECT_EQ(faux, r.faux);
  }
  // No fixture font has this one: nothing, and the faux type stays.
  FontFauxType faux = kFauxSubstitute;
  // The faux type was set to a known value beforehand, so it can be seen that a search without a
  // result leaves it alone.
  EXPECT_FALSE(Repo().SelectFontToRepresentChar(helvetica, L'\u0f00', faux));
  EXPECT_EQ(faux, kFauxSubstitute);
}

// Producers write a non-embedded font's widths for the characters their
// document used, 0 for the rest of the range: readers draw a character
// typed with such a code over the next one, so it goes to a stand-in.
TEST_F(NewFonts, TypedCharactersWithoutAnAdvanceInTheFontsWidthsGoToAStandIn) {
  // The three widths belong to codes 65 to 67, the letters A, B and C: 722, 0 and 722. D is code
  // 68 and falls outside the array.
  const PDFObjectReference ref = pdf_.Add(
      "<< /Type /Font /Subtype /TrueType /BaseFont /Arial-BoldMT /Encoding /WinAnsiEncoding /FirstChar 65 "
      "/LastChar 67 /Widths [722 0 722] /FontDescriptor << /Type /FontDescriptor /FontName /Arial-BoldMT "
      "/Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 "
      ">> >>");
  std::shared_ptr<FontResource> font = Repo().LoadFontResource(&ref, nullptr);
  ASSERT_TRUE(font);
  ASSERT_FALSE(font->IsEmbeddedSubset());
  struct Row {
    wchar_t character;
    bool own;
  };
  // A and C have widths; B's is 0; D is past /LastChar, whose missing width is 0.
  const Row rows[] = {{L'A', true}, {L'C', true}, {L'B', false}, {L'D', false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.character));
    // All four characters count as present in the font, so it is the width and not a lack of the
    // glyph that sends B and D elsewhere.
    ASSERT_TRUE(font->IsHaveGlyph(r.character));
    FontFauxType faux = static_cast<FontFauxType>(0);
    std::shared_ptr<FontResource> found = Repo().SelectFontToRepresentChar(font, r.character, faux);
    ASSERT_TRUE(found);
    EXPECT_EQ(found == font, r.own);
    EXPECT_EQ(faux == kFauxOwnFont, r.own);
    if (!r.own) {
      EXPECT_GT(found->GetGlyphWidth(found->ToCharCode(r.character)), 0);
    }
  }
}

TEST_F(NewFonts, OnlyTheJapanesePlatformFontsMapTheirAlternateLetters) {
  // U+0250 to U+02AF: IPA letters, which IPAGothic maps to glyphs of their own.
  auto ipaEntries = [&](const std::wstring& postScriptName) {
    std::shared_ptr<FontResource> font = Repo().GetFontRepository().MakeSystemFont(SystemName(postScriptName));
    EXPECT_TRUE(font);
    // -1 keeps a font without a ToUnicode map apart from one whose map leaves the letters out,
    // which counts 0.
    if (!font || !font->GetToUnicodeCMap()) return -1;
    int count = 0;
    for (wchar_t c = 0x250; c <= 0x2AF; ++c) count += font->IsHaveCharCode(c);
    return count;
  };
  // Both fonts hold the same outlines, as the second is a renamed copy, so the different counts
  // come from the name alone. Of the 96 code points in the range, 55 are mapped.
  EXPECT_EQ(ipaEntries(L"IPAGothic"), 0);
  EXPECT_EQ(ipaEntries(L"MS-Gothic"), 55);
}

// The table gives glyphs 1 to 200 the characters from U+4E01 on, and the test marks glyphs as used
// in steps. Only the entries that are both in the table and in use may be written, so the block
// counts follow the marks and not the size of the table.
TEST_F(NewFonts, TheSubsetToUnicodeMapHoldsTheUsedCodesOnly) {
  auto font = std::dynamic_pointer_cast<Type0FontResource>(
      Repo().GetFontRepository().MakeSystemFont(SystemName(L"LiberationSans")));
  ASSERT_TRUE(font);
  std::map<std::uint16_t, wchar_t> table;
  for (std::uint16_t g = 1; g <= 200; ++g) table[g] = static_cast<wchar_t>(0x4E00 + g);
  auto blocks = [&] {
    const std::string text = font->SaveUnicodeCMap(table);
    std::vector<int> counts;
    for (std::size_t at = 0; (at = text.find(" beginbfchar\n", at)) != std::string::npos; ++at) {
      const std::size_t line = text.rfind('\n', at) + 1;
      counts.push_back(std::stoi(text.substr(line, at - line)));
    }
    EXPECT_EQ(text.rfind("/CIDInit /ProcSet findresource begin\n", 0), 0u);
    return counts;
  };
  auto use = [&](std::uint16_t from, std::uint16_t to) {
    for (std::uint32_t g = from; g <= to; ++g) {
      // A code is two bytes, high byte first: glyph 300 is 0x012C and becomes 01 2C.
      const FontResource::Codes code{static_cast<char>(g >> 8), static_cast<char>(g & 0xFF)};
      font->AddCharsToSubset(&code, 1);
    }
  };
  EXPECT_EQ(blocks(), std::vector<int>{});  // no entry, no block
  use(1, 100);
  use(300, 310);  // no Unicode value: no entry
  EXPECT_EQ(blocks(), std::vector<int>{100});
  use(101, 150);
  // Marks add up over the calls: 100 glyphs and then 50 more make 150 entries, split into blocks
  // of 100 and 50.
  EXPECT_EQ(blocks(), (std::vector<int>{100, 50}));
  const std::string text = font->SaveUnicodeCMap(table);
  // 0x96 is 150, the last glyph marked, and it is the last entry before the block ends; 0x97,
  // glyph 151, is in the table but not in use.
  EXPECT_NE(text.find("\n<0096> <4e96>\nendbfchar\n"), std::string::npos);
  EXPECT_EQ(text.find("<0097>"), std::string::npos);

  // The encoding text: the used codes among the characters.
  const std::string encoding = font->SaveEncodingCMap({{static_cast<wchar_t>(5), 36}, {static_cast<wchar_t>(400), 7}});
  // The character decides, not the CID: 5 is among the used codes and stays, while 400, 0x0190, is
  // left out although its CID 7 is a used code.
  EXPECT_NE(encoding.find("\nendcodespacerange\n1 begincidchar\n<0005> 36\nendcidchar\nendcmap"), std::string::npos)
      << encoding;
  EXPECT_EQ(encoding.find("<0190>"), std::string::npos);
}

// Builds the font from the inside out, as each object names the number of the one before: program,
// descriptor, descendant, Type0 font. It then saves with five CIDs in use and reads the rewritten
// objects back by number.
TEST_F(NewFonts, ASubsetWritesTheWidthsOfItsCids) {
  // A composite font of the document over an embedded TrueType program, with
  // its own widths; marked for subsetting by hand.
  const std::string whole = fonttests::ReadText(FixtureFiles()[0]);
  // Length1 is taken from the file's real size, so that the dictionary agrees with the program in
  // the stream.
  const PDFObjectReference program = pdf_.AddStream("<< /Length1 " + std::to_string(whole.size()) + " >>", whole);
  const PDFObjectReference descriptor =
      pdf_.Add("<< /Type /FontDescriptor /FontName /LiberationSans /Flags 4 /FontBBox [0 -200 1000 900] /Ascent 905 "
               "/Descent -212 /FontFile2 " + std::to_string(program.GetNumber()) + " 0 R >>");
  const PDFObjectReference descendant = pdf_.Add(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /W [3 [500 600 700] 9 [250]] /FontDescriptor " +
      std::to_string(descriptor.GetNumber()) + " 0 R >>");
  const PDFObjectReference ref =
      pdf_.Add("<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-H /DescendantFonts [" +
               std::to_string(descendant.GetNumber()) + " 0 R] >>");
  auto font = std::dynamic_pointer_cast<Type0FontResource>(Repo().LoadFontResource(&ref, nullptr));
  ASSERT_TRUE(font);
  // The font was loaded from the document rather than made from an installed one, so the mark has
  // to be set here before Save.
  font->SetNeedsSubsetting(true);
  for (unsigned cid : {3u, 4u, 5u, 9u, 12u}) {
    const FontResource::Codes code{static_cast<char>(cid >> 8), static_cast<char>(cid & 0xFF)};
    font->AddCharsToSubset(&code, 1);
  }
  std::unique_ptr<PDFObject> saved(font->Save(Repo(), nullptr));
  ASSERT_TRUE(ReferenceOf(saved.get()));
  EXPECT_EQ(ReferenceOf(saved.get())->GetNumber(), ref.GetNumber());  // replaced in place
  const PDFObjectDict* dict = Dict(File().GetObjByID(ref.GetNumber()));
  const PDFObject* first = dict->FindDirectP<PDFObjectArray>(File(), "DescendantFonts")->Elements().front();
  // The descendant keeps its number as well, so nothing else in the document that refers to either
  // object has to change.
  EXPECT_EQ(ReferenceOf(first)->GetNumber(), descendant.GetNumber());
  const PDFObjectDict* written = Dict(first);
  EXPECT_EQ(written->FindDirectP<PDFObjectInt>(File(), "DW")->GetInt(), 1000);
  const PDFObjectArray* w = written->FindDirectP<PDFObjectArray>(File(), "W");
  ASSERT_TRUE(w);
  // CID 12 has no width, and the space the subset always holds is CID 32.
  std::vector<long long> flat;
  for (const PDFObject* e : w->Elements()) {
    if (e->GetType() == PDF_Obj_Int) {
      // CIDs are stored negated, so that in one flat list they cannot be taken for widths: 3 [500
      // 600 700] becomes -3, 500, 600, 700.
      flat.push_back(-static_cast<const PDFObjectInt*>(e)->GetInt());
    } else {
      for (const PDFObject* v : static_cast<const PDFObjectArray*>(e)->Elements())
        flat.push_back(static_cast<const PDFObjectInt*>(v)->GetInt());
    }
  }
  // With no entry in W, CIDs 12 and 32 take the default width DW, 1000.
  EXPECT_EQ(flat, (std::vector<long long>{-3, 500, 600, 700, -9, 250}));
  const std::string base = written->FindDirectP<PDFObjectName>(File(), "BaseFont")->GetName();
  // The first six characters are the subset tag, which depends on the subset; only the plus sign
  // and the name after it are fixed.
  EXPECT_EQ(base.substr(6), "+LiberationSans");
  // Both dictionaries have to carry the same tag, so the tag is made once for the font and not
  // once per object.
  EXPECT_EQ(dict->FindDirectP<PDFObjectName>(File(), "BaseFont")->GetName(), base);
  const PDFObjectDict* newDescriptor = written->FindDirectP<PDFObjectDict>(File(), "FontDescriptor");
  EXPECT_EQ(newDescriptor->FindDirectP<PDFObjectInt>(File(), "Flags")->GetInt(), 6);
  // -212 is the value of the document's own descriptor. A font made from the installed file gets
  // -211, so the number shows that the descriptor's metrics were kept and not worked out again.
  EXPECT_EQ(newDescriptor->FindDirectP<PDFObjectInt>(File(), "Descent")->GetInt(), -212);
}

// Checks that a page and the repository share one object per font, whichever of them is asked, and
// that the repository goes by object number.
TEST_F(NewFonts, PagesLoadAndTheRepositoryEntersFontsThroughTheGenericOperations) {
  const PDFObjectReference font = pdf_.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  auto page = std::make_shared<PageRepository>(Repo());
  std::unique_ptr<PDFObject> resources =
      pdf_.Parse("<< /Font << /F1 " + std::to_string(font.GetNumber()) + " 0 R >> >>");
  // The parsed text is a dictionary, which the unchecked cast relies on.
  page->Load(*static_cast<PDFObjectDict*>(resources.get()));
  std::shared_ptr<Resource> loaded = page->GetResource("F1", Resource::kFont);
  ASSERT_TRUE(std::dynamic_pointer_cast<FontResource>(loaded));
  EXPECT_EQ(Repo().LoadResource(Resource::kFont, &font, nullptr), loaded);
  // A font entered under another number is what loads from it.
  const PDFObjectReference other = pdf_.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  EXPECT_TRUE(Repo().InsertResource(loaded, other.GetNumber()));
  // Object number two describes Courier, yet the Helvetica entered under its number comes back: an
  // entry in the repository goes before the object in the file.
  EXPECT_EQ(Repo().LoadFontResource(&other, nullptr), loaded);
}

// Loading a font enters it in the slot for its family and style, and a request by family and style
// then prefers that slot to an installed font.
TEST_F(NewFonts, TheDocumentsOwnFontOfAStyleComesFirst) {
  const PDFObjectReference one = pdf_.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>");
  const PDFObjectReference two = pdf_.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-BoldOblique >>");
  const PDFObjectReference three = pdf_.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Arial,Bold >>");
  std::shared_ptr<FontResource> bold = Repo().LoadFontResource(&one, nullptr);
  ASSERT_TRUE(bold);
  const FontFamilyHandle family = bold->GetFamilyHandle();
  EXPECT_EQ(Repo().GetFont(family, FontFamily::kBold, true), bold);
  EXPECT_EQ(Repo().GetFont(family, FontFamily::kBoldItalic, true), Repo().LoadFontResource(&two, nullptr));
  // A second font of one family and style takes the slot over.
  std::shared_ptr<FontResource> arialBold = Repo().LoadFontResource(&three, nullptr);
  ASSERT_TRUE(arialBold);
  FontFamily found;
  ASSERT_TRUE(Repo().FindFontFamily(arialBold->GetFamilyHandle(), found));
  // The slot holds one document font, so the one loaded last is what later requests for the style
  // receive.
  EXPECT_EQ(found.GetHandle(arialBold->GetFontStyle())->documentFont, arialBold);
  EXPECT_EQ(Repo().GetFont(arialBold->GetFamilyHandle(), arialBold->GetFontStyle(), true), arialBold);
}

// A page of text in new fonts, saved twice, the second time with more text.
class SavedSubsets : public ::testing::Test {
 protected:
  // The repository keeps working on this document for the whole test, so fonts hold on to their
  // object numbers and used codes from one save to the next.
  SavedSubsets() : document_(std::string(ORLO_FONT_FIXTURES) + "/blank-page.pdf"), repository_(&document_) {}

  PDFFile& File() { return document_.GetPDFFile(); }

  // Writes the text runs (font, text) as the page's content and saves.
  std::string Save(const std::vector<std::pair<std::shared_ptr<Type0FontResource>, std::wstring>>& runs,
                   const std::string& suffix) {
    // The page's resources start afresh at each save, while the fonts come from the lasting
    // repository.
    auto page = std::make_shared<PageRepository>(repository_);
    std::string content = "BT\n";
    float y = 150;
    for (const auto& [font, text] : runs) {
      const std::string codes = Codes(*font, text);
      for (std::size_t i = 0; i < codes.size(); i += 2) {
        const std::string code = codes.substr(i, 2);
        // The font learns of each code before the save; a glyph that is drawn but not reported
        // here would not be known to its subset.
        font->AddCharsToSubset(&code, 1);
      }
      // InsertResource gives the name under which the page knows the font, and that name goes
      // straight into the Tf operator, as in "/F0 20 Tf".
      content += "/" + page->InsertResource(font) + " 20 Tf 1 0 0 1 20 " + std::to_string(static_cast<int>(y)) +
                 " Tm <" + Hex(codes) + "> Tj\n";
      // Each run sits 40 units below the one before, starting at 150, so pdftotext sees separate
      // lines.
      y -= 40;
    }
    content += "ET\n";
    PDFObjectDict* pageDict = File().GetObjByID(3)->GetDirect<PDFObjectDict>(File());
    // The resources are saved only after the loop, when all runs have reported their codes.
    std::unique_ptr<PDFObjectDict> resources(page->Save(nullptr));
    pageDict->Put("Resources", *resources);
    File().ChangeIndirectObject(4, NewDecodedStream(content.data(), content.size()));
    // The page dictionary was altered in place, so the file has to be told that object 3 changed;
    // object 4, the content, was replaced through the file itself.
    File().SetObjectChanged(3);
    // The process number and the suffix keep parallel runs, and the saves within one run, from
    // writing over each other.
    const std::string out =
        (fs::temp_directory_path() / ("orlo-subset-" + std::to_string(getpid()) + suffix + ".pdf")).string();
    CCore_File destination;
    EXPECT_TRUE(destination.Create(Utf8ToWideChar(out)));
    PDFFileWriter writer(File());
    writer.Save(destination, nullptr);
    // Closed before the path is returned, since the callers hand the file to other programs at
    // once.
    destination.Close();
    saved_.push_back(out);
    return out;
  }
  // The files go in the destructor, so they are removed even when an assertion ends the test
  // early.
  ~SavedSubsets() override {
    for (const auto& p : saved_) fs::remove(p);
  }

  // Asks for the font with its subsetting mark set. A failed look-up is recorded and null is
  // returned, so callers check the pointer before using it.
  std::shared_ptr<Type0FontResource> Installed(const FontFamilyHandle& handle) {
    auto font = std::dynamic_pointer_cast<Type0FontResource>(repository_.GetSystemFont(handle, FontFamily::kRegular, true));
    EXPECT_TRUE(font);
    return font;
  }

  // The order of declaration matters: the repository is built from the document's address and is
  // destroyed before it.
  Core::testing::BareDocument document_;
  Repository repository_;
  std::vector<std::string> saved_;
};

// pdffonts rows: name, type, encoding, emb, sub, uni, cut at the columns
// that its line of dashes marks (names and types hold spaces).
std::vector<std::vector<std::string>> PdfFonts(const std::string& path) {
  const RunResult r = RunTool("pdffonts '" + path + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(r.output);
  std::string header, dashes, line;
  std::getline(in, header);
  std::getline(in, dashes);
  std::vector<std::pair<std::size_t, std::size_t>> columns;
  // Each run of dashes gives one column as start and width: dashes from 0 to 3 and a space at 4
  // give (0, 4). The last run has no space after it, so its end is cut to the length of the line.
  for (std::size_t at = 0; (at = dashes.find('-', at)) != std::string::npos;) {
    const std::size_t end = std::min(dashes.find(' ', at), dashes.size());
    columns.emplace_back(at, end - at);
    at = end;
  }
  while (std::getline(in, line)) {
    std::vector<std::string> row;
    for (std::size_t i = 0; i < 6 && i < columns.size(); ++i) {
      // A line can end before its last columns begin; such a cell is empty instead of an
      // out-of-range substr, which would throw.
      std::string cell = columns[i].first < line.size() ? line.substr(columns[i].first, columns[i].second) : "";
      // For a cell of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
      // whole cell is erased.
      cell.erase(cell.find_last_not_of(' ') + 1);
      row.push_back(cell);
    }
    if (row.size() == 6) rows.push_back(row);
  }
  return rows;
}

// Saves twice with the same fonts. The first save is checked by qpdf, pdffonts, pdftotext and
// fontTools; the second checks that the objects keep their numbers while the tag follows the set
// of glyphs.
TEST_F(SavedSubsets, UsedGlyphsAreWrittenAsTaggedSubsetsAtTheirIndices) {
  auto latin = Installed({L"Liberation Sans", FontFamilyHandle::kTrueType});
  auto japanese = Installed({L"MS Gothic", FontFamilyHandle::kTrueType});
  ASSERT_TRUE(latin && japanese);
  const std::string first = Save({{latin, L"Hello"}, {japanese, L"\u3042\u3044"}}, "a");
  const RunResult check = RunTool("qpdf --check '" + first + "'");
  EXPECT_EQ(check.status, 0) << check.output;
  std::map<std::string, std::string> tags;
  for (const auto& row : PdfFonts(first)) {
    SCOPED_TRACE(row[0]);
    // A subset name is six capitals, a plus sign and the font name, so the sign stands at index 6.
    // A name too short to hold a tag is read as a space and fails without an index past its end.
    ASSERT_EQ(row[0].size() > 7 ? row[0][6] : ' ', '+');
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(row[0][i] >= 'A' && row[0][i] <= 'Z');
    EXPECT_EQ(row[1], "CID TrueType");
    EXPECT_EQ(row[2], "Identity-H");
    EXPECT_EQ((std::vector<std::string>{row[3], row[4], row[5]}), (std::vector<std::string>{"yes", "yes", "yes"}));
    tags[row[0].substr(7)] = row[0].substr(0, 6);
  }
  EXPECT_EQ(tags.size(), 2u);
  EXPECT_TRUE(tags.count("LiberationSans") && tags.count("IPAGothic"));
  RunResult text = RunTool("pdftotext -enc UTF-8 '" + first + "' -");
  EXPECT_NE(text.output.find("Hello"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("\u3042\u3044"), std::string::npos) << text.output;

  // fontTools finds each used glyph of the subset where the whole font has it.
  std::string glyphs;
  // The distinct letters of "Hello", and the space, which the subset holds although it was not
  // typed.
  for (wchar_t c : std::wstring(L"Helo ")) {
    const std::string code = latin->ToCharCode(c);
    // The two bytes make the glyph index, high byte first: 01 02 gives 258. The comma left at the
    // end is stripped by the script.
    glyphs += std::to_string((static_cast<unsigned char>(code[0]) << 8) | static_cast<unsigned char>(code[1])) + ",";
  }
  // Opens the written file as a new document, so the checks do not see objects still held in
  // memory by the first one.
  Core::testing::BareDocument back(first);
  PDFFile& backFile = back.GetPDFFile();
  const uint32_t fontNumber = latin->GetReference()->GetNumber();
  const PDFObjectDict* font = backFile.GetObjByID(fontNumber)->GetDirect<PDFObjectDict>(backFile);
  ASSERT_TRUE(font);
  const PDFObjectDict* descendant =
      font->FindDirectP<PDFObjectArray>(backFile, "DescendantFonts")->Elements().front()->GetDirect<PDFObjectDict>(backFile);
  auto* program = descendant->FindDirectP<PDFObjectDict>(backFile, "FontDescriptor")
                      ->FindDirectP<PDFObjectStream>(backFile, "FontFile2");
  ASSERT_TRUE(program);
  const ByteString subset = program->GetData(backFile);
  // Less than a quarter of the whole program shows that glyph data was really dropped and not
  // merely renamed.
  EXPECT_LT(subset.size(), fonttests::ReadText(FixtureFiles()[0]).size() / 4);
  const std::string subsetPath = first + ".ttf";
  fonttest::WriteFile(subsetPath, std::vector<std::uint8_t>(subset.begin(), subset.end()));
  saved_.push_back(subsetPath);
  // The script compares outline coordinates index by index, after expanding the glyphs. A glyph
  // must have contours, or two empty ones would count as equal; index 3, the space, is excused.
  const RunResult same = RunTool(std::string(ORLO_SYSTEM_PYTHON) +
                                 " -c \"import sys; from fontTools.ttLib import TTFont\n"
                                 "a = TTFont(sys.argv[1]); b = TTFont(sys.argv[2])\n"
                                 "ga, gb = a['glyf'], b['glyf']\n"
                                 "for i in map(int, sys.argv[3].strip(',').split(',')):\n"
                                 "  x = ga[a.getGlyphName(i)]; y = gb[b.getGlyphName(i)]\n"
                                 "  x.expand(ga); y.expand(gb)\n"
                                 "  assert x.numberOfContours > 0 or i == 3, i\n"
                                 "  assert list(x.getCoordinates(ga)[0]) == list(y.getCoordinates(gb)[0]), i\n"
                                 "print('same')\" '" +
                                 FixtureFiles()[0] + "' '" + subsetPath + "' '" + glyphs + "'");
  // The word is printed after the loop, so it appears only if no assertion stopped the script.
  EXPECT_EQ(same.output, "same\n") << same.output;

  // More text: the same two objects, under a new tag.
  const uint32_t descendantNumber =
      ReferenceOf(font->FindDirectP<PDFObjectArray>(backFile, "DescendantFonts")->Elements().front())->GetNumber();
  // The new letters join those of the first save, so the Latin subset grows, while the Japanese
  // text repeats itself and adds nothing.
  const std::string second = Save({{latin, L"Hello, world"}, {japanese, L"\u3042\u3044"}}, "b");
  EXPECT_EQ(latin->GetReference()->GetNumber(), fontNumber);
  std::map<std::string, std::string> secondTags;
  for (const auto& row : PdfFonts(second)) secondTags[row[0].substr(7)] = row[0].substr(0, 6);
  EXPECT_NE(secondTags["LiberationSans"], tags["LiberationSans"]);
  // The same glyphs give the same tag: it depends on the content and is not drawn anew at each
  // save.
  EXPECT_EQ(secondTags["IPAGothic"], tags["IPAGothic"]);
  Core::testing::BareDocument again(second);
  PDFFile& againFile = again.GetPDFFile();
  const PDFObjectDict* secondFont = againFile.GetObjByID(fontNumber)->GetDirect<PDFObjectDict>(againFile);
  ASSERT_TRUE(secondFont);
  EXPECT_EQ(ReferenceOf(secondFont->FindDirectP<PDFObjectArray>(againFile, "DescendantFonts")->Elements().front())
                ->GetNumber(),
            descendantNumber);
  text = RunTool("pdftotext -enc UTF-8 '" + second + "' -");
  EXPECT_NE(text.output.find("Hello, world"), std::string::npos) << text.output;
}

// An empty result is how a subsetter reports that it failed.
ByteString FailingSubsetter(const std::string&, const ByteString&, const std::vector<std::uint32_t>&) { return {}; }

TEST_F(SavedSubsets, AFailedSubsetWritesTheWholeProgram) {
  auto latin = Installed({L"Liberation Sans", FontFamilyHandle::kTrueType});
  ASSERT_TRUE(latin);
  // The replacement holds until it is reset, so it is taken back right after the save and before
  // the first assertion that could leave the test.
  SetFontSubsetter(FailingSubsetter);
  const std::string out = Save({{latin, L"Whole"}}, "c");
  SetFontSubsetter(nullptr);
  EXPECT_EQ(RunTool("qpdf --check '" + out + "'").status, 0);
  const auto rows = PdfFonts(out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][4], "yes");  // named as a subset; the program holds all glyphs
  EXPECT_EQ(RunTool("pdftotext '" + out + "' -").output.substr(0, 5), "Whole");
  Core::testing::BareDocument back(out);
  PDFFile& backFile = back.GetPDFFile();
  const PDFObjectDict* descendant = backFile.GetObjByID(latin->GetReference()->GetNumber())
                                        ->GetDirect<PDFObjectDict>(backFile)
                                        ->FindDirectP<PDFObjectArray>(backFile, "DescendantFonts")
                                        ->Elements()
                                        .front()
                                        ->GetDirect<PDFObjectDict>(backFile);
  auto* program = descendant->FindDirectP<PDFObjectDict>(backFile, "FontDescriptor")
                      ->FindDirectP<PDFObjectStream>(backFile, "FontFile2");
  // The size equals that of the installed file, so the document still shows its text when no
  // subset could be made.
  EXPECT_EQ(program->GetData(backFile).size(), fonttests::ReadText(FixtureFiles()[0]).size());
}

// Although the font is marked for subsetting, its program is not cut down: pdffonts reports it as
// embedded but not as a subset, and its name has no tag.
TEST_F(SavedSubsets, AnOpenTypeFontEmbedsWhole) {
  const std::string name = SystemName(L"NimbusSans-Regular");
  auto font = std::dynamic_pointer_cast<Type0FontResource>(repository_.GetFontRepository().MakeSystemFont(name));
  ASSERT_TRUE(font);
  font->SetNeedsSubsetting(true);
  // The type tells the outlines apart: a font with CFF outlines counts as Type 1 even though it
  // comes in an OpenType file.
  EXPECT_EQ(font->GetDescendant()->GetFontFamilyHandleType(), FontFamilyHandle::kType1);
  const std::string out = Save({{font, L"Nimbus"}}, "d");
  EXPECT_EQ(RunTool("qpdf --check '" + out + "'").status, 0);
  const auto rows = PdfFonts(out);
  ASSERT_EQ(rows.size(), 1u);
  // The full name of the font, with its space, and not the PostScript name NimbusSans-Regular.
  EXPECT_EQ(rows[0][0], "Nimbus Sans");
  EXPECT_EQ(rows[0][1], "CID Type 0C (OT)");
  EXPECT_EQ((std::vector<std::string>{rows[0][3], rows[0][4]}), (std::vector<std::string>{"yes", "no"}));
  EXPECT_EQ(RunTool("pdftotext '" + out + "' -").output.substr(0, 6), "Nimbus");
  // pdftoppm draws it: the page is not blank.
  const std::string prefix = out + "-page";
  // With -singlefile the output is exactly the prefix plus .pgm, without a page number, so the
  // path below can be known in advance.
  ASSERT_EQ(RunTool("pdftoppm -r 36 -gray -singlefile '" + out + "' '" + prefix + "'").status, 0);
  saved_.push_back(prefix + ".pgm");
  const std::string pgm = fonttests::ReadText(prefix + ".pgm");
  ASSERT_GT(pgm.size(), 20u);
  std::size_t dark = 0;
  // The header is three lines (P5, size, depth); the samples follow.
  std::size_t body = 0;
  // Each step moves past one line break, so after three the position is that of the first sample.
  for (int lines = 0; lines < 3; ++lines) body = pgm.find('\n', body) + 1;
  // The samples are one byte each, 0 for black and 255 for white, so values under 128 count as
  // ink.
  for (std::size_t i = body; i < pgm.size(); ++i) dark += static_cast<unsigned char>(pgm[i]) < 128;
  EXPECT_GT(dark, 20u);
}

}  // namespace
