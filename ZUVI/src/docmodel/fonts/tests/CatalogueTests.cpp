#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "FontTestHelpers.h"
#include "fonts/faces/FontCatalogue.h"
#include "fonts/faces/FontHelper.h"
#include "fonts/faces/FreeTypeFace.h"
#include "util/TextConversion.h"

// The substitution rules are those of fontconfig's default configuration,
// which, as the installed-font catalogue's, keeps its parsed patterns until
// the program ends; everything else must be freed.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

using Core::FontHelper;
using fonttests::FakeList;

FontSource Over(const FakeList& list) {
  return FontSource([&list] { return static_cast<const IFontSourceInfo*>(&list); });
}

std::wstring PsOf(const FontSource& c, const SystemFontInfo* e) { return e == c.end() ? L"<end>" : e->postScriptName; }

TEST(Catalogue, FilledInListOrderWithoutBadEntries) {
  FakeList list;
  list.Add(1, "Arial", "Arial", "Arial", 0);
  list.Add(0, "Odd", "Odd", "Odd", 4);  // style 4
  list.Add(2, "Bitmap", "Bitmap", "Bitmap", 0);  // no such font type
  list.Add(1, "Broken", "Broken", "Broken", 0);
  list.items.back().throws = true;
  list.Add(0, "Na\xC3\xAFve-\xFF", "Na\xC3\xAFve", "Na\xC3\xAFve", 3);  // not all UTF-8
  list.Add(1, "Arial-Bold", "Arial Bold", "Arial", 1);
  list.extraCount = 2;  // the list raises std::out_of_range for these
  FontSource catalogue = Over(list);
  std::vector<std::wstring> names;
  for (const SystemFontInfo* e = catalogue.begin(); e != catalogue.end(); ++e) names.push_back(e->systemName);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Arial", L"Na\u00efve", L"Arial Bold"}));
  EXPECT_EQ(catalogue.begin()[1].style, 3);
  EXPECT_EQ(catalogue.begin()[1].fontType, 0);
  EXPECT_EQ(catalogue.begin()[2].familyName, L"Arial");
}

TEST(Catalogue, NoListOrAThrowingOneIsEmpty) {
  FontSource none([] { return static_cast<const IFontSourceInfo*>(nullptr); });
  EXPECT_EQ(none.begin(), none.end());
  EXPECT_EQ(none.Find(1, L"Arial"), none.end());
  FontSource throwing([]() -> const IFontSourceInfo* { throw std::runtime_error("no list"); });
  EXPECT_EQ(throwing.begin(), throwing.end());
  EXPECT_EQ(throwing.FindSimilar(1, L""), throwing.end());
}

TEST(Catalogue, ExactAndSimilarLookups) {
  FakeList list;
  list.Add(0, "Arial", "Arial", "Arial", 0);
  list.Add(1, "Helvetica", "Helvetica", "Helvetica", 0);
  list.Add(1, "Courier", "Courier New", "Courier", 0);
  FontSource c = Over(list);
  EXPECT_EQ(PsOf(c, c.FindByPostScriptName(1, L"Arial")), L"<end>");  // type 0 only
  EXPECT_EQ(PsOf(c, c.FindByPostScriptName(0, L"Arial")), L"Arial");
  EXPECT_EQ(PsOf(c, c.FindByPostScriptName(0, L"arial")), L"<end>");  // case counts
  EXPECT_EQ(PsOf(c, c.Find(1, L"Arial")), L"Arial");                 // similarity ignores the type
  EXPECT_EQ(PsOf(c, c.FindBySystemName(1, L"Courier New")), L"Courier");
  EXPECT_EQ(PsOf(c, c.FindSimilar(1, L"Helvetca")), L"Helvetica");   // 8 / 1 >= 3
  EXPECT_EQ(PsOf(c, c.FindSimilar(1, L"Cou")), L"Courier");          // contained
  EXPECT_EQ(PsOf(c, c.FindSimilar(1, L"Ari")), L"Arial");
  EXPECT_EQ(PsOf(c, c.FindSimilar(1, L"Xyz")), L"<end>");            // 3 / 2 < 3, contained nowhere
  EXPECT_EQ(PsOf(c, c.FindSimilar(1, L"")), L"Arial");               // every name contains ""
  EXPECT_EQ(PsOf(c, c.Find(1, L"Helveticaa")), L"Helvetica");
  EXPECT_EQ(Common::LevenshteinDistance(std::wstring(L"kitten"), std::wstring(L"sitting")), 3);
  EXPECT_EQ(Common::LevenshteinDistance(std::wstring(), std::wstring(L"abcd")), 4);
  EXPECT_EQ(Common::LevenshteinDistance(std::wstring(L"abcd"), std::wstring()), 4);

  FakeList withEmpty;
  withEmpty.Add(1, "Arial", "Arial", "Arial", 0);
  withEmpty.Add(1, "", "NoPs", "NoPs", 0);
  FontSource e = Over(withEmpty);
  EXPECT_EQ(e.FindSimilar(1, L"")->systemName, L"NoPs");  // distance 0 wins at once
}

TEST(Catalogue, PlatformNamesGoThroughTheStandIns) {
  FakeList list;
  list.Add(1, "LiberationSerif", "Liberation Serif", "Liberation Serif", 0);
  list.Add(1, "IPAGothic", "IPAGothic", "IPAGothic", 0);
  FontSource c = Over(list);
  EXPECT_EQ(PsOf(c, c.FindBySystemName(1, L"Times New Roman")), L"LiberationSerif");
  EXPECT_EQ(PsOf(c, c.FindByPostScriptName(1, L"MS Gothic")), L"IPAGothic");
  EXPECT_EQ(Core::FontStandIn(L"Mangul Gothic"), L"Baekmuk Gulim");
  EXPECT_EQ(Core::FontStandIn(L"Meiryo UI"), L"IPAGothic");
  EXPECT_EQ(Core::FontStandIn(L"Unlisted"), L"Unlisted");
}

// The list is asked for by the first use only, once, however many threads
// come at the same time; every one of them sees it whole.
TEST(Catalogue, FilledOnceByTheFirstUseFromManyThreads) {
  FakeList list;
  for (int i = 0; i < 200; ++i) list.Add(1, "Font" + std::to_string(i), "Font " + std::to_string(i), "F", 0);
  std::atomic<int> asked{0};
  FontSource c([&] {
    ++asked;
    return static_cast<const IFontSourceInfo*>(&list);
  });
  EXPECT_EQ(asked.load(), 0);
  std::vector<std::thread> threads;
  std::vector<const SystemFontInfo*> found(8, nullptr);
  std::vector<const SystemFontInfo*> ends(8, nullptr);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Half of them start with end(): it must not come before the list.
      if (t % 2 != 0) ends[t] = c.end();
      found[t] = c.Find(1, L"Font 199");
      if (t % 2 == 0) ends[t] = c.end();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(asked.load(), 1);
  for (auto* f : found) EXPECT_EQ(f, c.begin() + 199);
  for (auto* e : ends) EXPECT_EQ(e, c.begin() + 200);
  EXPECT_EQ(asked.load(), 1);
}

// ---------------------------------------------------------------- substitution

std::shared_ptr<const Core::FontDescription> Description(const std::string& name, const std::wstring& family,
                                                         float weight, std::uint32_t flags) {
  auto d = std::make_shared<Core::FontDescription>();
  d->fontName = name;
  d->familyName = family;
  d->weight = weight;
  d->flags = flags;
  return d;
}

TEST(Substitution, SubsetTagsAndCandidateNames) {
  std::set<std::wstring> out;
  FontHelper::RemovePrefix({L"ABCDEF+Helvetica", L"Helvetica", L"abcdef+Arial", L"ABCDE+Arial", L"ABCDEF+"}, out);
  EXPECT_EQ(out, (std::set<std::wstring>{L"Helvetica", L"abcdef+Arial", L"ABCDE+Arial", L"ABCDEF+"}));
  Core::FontFamilyHandle handle{L"QWERTY+Times", 0};
  EXPECT_EQ(FontHelper::GetSubstituteFonts(handle), (std::set<std::wstring>{L"Times"}));
  EXPECT_TRUE(FontHelper::GetSubstituteFonts(Core::FontFamilyHandle{}).empty());

  Core::CFree_Type ft;
  auto face = ft.LoadFaceFromFile(fonttests::kLiberation + "LiberationSans-Bold.ttf");
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(FontHelper::GetSubstituteFonts(face, handle),
            (std::set<std::wstring>{L"Liberation Sans", L"Liberation Sans Bold"}));
}

TEST(Substitution, BestInstalledFontForAPdfFont) {
  FakeList list;
  list.Add(1, "ArialMT", "Arial", "Arial", 0);
  list.Add(1, "Arial-BoldMT", "Arial Bold", "Arial", 1);
  list.Add(1, "Arial-Black", "Arial Black", "Arial Black", 0);
  list.Add(0, "Helvetica", "Helvetica", "Helvetica", 0);
  list.Add(0, "Helvetica-BoldOblique", "Helvetica Bold Oblique", "Helvetica", 3);
  list.Add(1, "LiberationSerif", "Liberation Serif", "Liberation Serif", 0);
  list.Add(1, "IPAMincho", "IPAMincho", "IPAMincho", 0);
  FontSource c = Over(list);
  struct Row {
    const char* name;
    std::shared_ptr<const Core::FontDescription> d;
    const Core::CIDSystemInfo* cid;
    const wchar_t* expected;  // null: none
  };
  const Core::CIDSystemInfo japan{"Adobe", "Japan1", 6};
  const Row rows[] = {
      {"Arial,Bold", nullptr, nullptr, L"Arial-BoldMT"},  // exact: the comma became a space
      {"Helvetica-Narrow", Description("Helvetica-Narrow", L"", 0, 0), nullptr, L"Helvetica"},
      {"Helvetica-Narrow", Description("Helvetica-Narrow", L"", 700, 64), nullptr, L"Helvetica-BoldOblique"},
      {"Foo", Description("Foo", L"Helvetica", 700, 64), nullptr, L"Helvetica-BoldOblique"},
      {"Foo", Description("Foo", L"Arial Black", 700, 0), nullptr, nullptr},  // bold scores 1000
      {"Foo", Description("Foo", L"Arial Bl", 0, 0), nullptr, nullptr},        // related family only
      {"Foo", Description("Foo", L"Arial Bl", 0, 2), &japan, L"IPAMincho"},   // "MS Mincho" by stand-in
      {"", nullptr, nullptr, nullptr},
      {"\xFF\xFE", nullptr, nullptr, nullptr},  // not UTF-8
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SystemFontInfo out;
    out.postScriptName = L"untouched";
    const bool found = FontHelper::GetSubsituteFontEx(r.name, r.d, r.cid, c, out);
    EXPECT_EQ(found, r.expected != nullptr);
    EXPECT_EQ(out.postScriptName, r.expected != nullptr ? r.expected : L"untouched");
  }
  EXPECT_EQ(Core::_GetSystemFontNameForCIDInfo(japan, true), L"MS Mincho");
  EXPECT_EQ(Core::_GetSystemFontNameForCIDInfo(Core::CIDSystemInfo{"Adobe", "Korea1", 0}, false), L"GulimChe");
  EXPECT_EQ(Core::_GetSystemFontNameForCIDInfo(Core::CIDSystemInfo{"Adobe", "Identity", 0}, false), L"Arial");
}

// Names this system lacks go to the families the font configuration puts in
// their place before the flags decide; names it does not know find nothing,
// a PostScript name with its vendor ending among them (the built-in standard
// program then draws it).
TEST(Substitution, KnownFamiliesByTheirAliases) {
  struct KeyRow {
    const wchar_t* name;
    const wchar_t* key;
  } keys[] = {{L"TimesNewRomanPS-BoldItalicMT", L"TimesNewRomanPS"},
              {L"ABCDEF+Georgia,Bold", L"Georgia"},
              {L"CourierNewPSMT", L"CourierNewPSMT"},
              {L"ArialMT", L"ArialMT"},
              {L"Arial-BoldMT", L"Arial"},
              {L"Arial,Italic", L"Arial"},
              {L"MT", L"MT"},
              {L"", L""}};
  for (const KeyRow& k : keys) EXPECT_EQ(FontHelper::FamilyKey(k.name), k.key) << k.name;

  FakeList list;
  list.Add(1, "LiberationSerif", "Liberation Serif", "Liberation Serif", 0);
  list.Add(1, "LiberationSerif-Bold", "Liberation Serif Bold", "Liberation Serif", 1);
  list.Add(1, "LiberationSans", "Liberation Sans", "Liberation Sans", 0);
  list.Add(1, "LiberationSans-Bold", "Liberation Sans Bold", "Liberation Sans", 1);
  list.Add(1, "LiberationSans-Italic", "Liberation Sans Italic", "Liberation Sans", 2);
  list.Add(1, "LiberationSans-BoldItalic", "Liberation Sans Bold Italic", "Liberation Sans", 3);
  list.Add(1, "LiberationMono", "Liberation Mono", "Liberation Mono", 0);
  list.Add(1, "DejaVuSerif-Bold", "DejaVu Serif Bold", "DejaVu Serif", 1);  // its only face
  FontSource c = Over(list);
  struct Saved {
    FontHelper::FamilyAliases aliases = FontHelper::m_FamilyAliases;
    ~Saved() { FontHelper::m_FamilyAliases = aliases; }
  } saved;
  // As this system's configuration answers: family names, with or without
  // their spaces, never a PostScript name with its ending, nor one cut short
  // of it (TheSystemConfigurationKnowsTheCommonFamilies holds the real one to
  // that). A key that kept taking the ending off would find Liberation faces
  // for the MT and PSMT names below.
  FontHelper::m_FamilyAliases = [](const std::wstring& family) -> std::vector<std::wstring> {
    if (family == L"TimesNewRoman" || family == L"Times New Roman") return {L"Tinos", L"Liberation Serif"};
    if (family == L"Arial") return {L"Arimo", L"Liberation Sans"};
    if (family == L"CourierNew") return {L"Cousine", L"Liberation Mono"};
    if (family == L"Georgia") return {L"Gelasio", L"DejaVu Serif", L"Times New Roman"};
    return {};
  };
  struct Row {
    const char* name;
    std::shared_ptr<const Core::FontDescription> d;
    const wchar_t* expected;  // null: none
  } rows[] = {
      {"ArialMT", nullptr, nullptr},
      {"ArialMT", Description("ArialMT", L"", 400, 32), nullptr},
      {"TimesNewRomanPSMT", nullptr, nullptr},
      {"TimesNewRomanPS-BoldMT", Description("TimesNewRomanPS-BoldMT", L"", 700, 32), nullptr},
      {"CourierNewPSMT", Description("CourierNewPSMT", L"", 0, 33), nullptr},
      {"Arial-BoldMT", Description("Arial-BoldMT", L"", 700, 32), L"LiberationSans-Bold"},
      {"Arial,Bold", Description("Arial,Bold", L"", 700, 32), L"LiberationSans-Bold"},
      // The style part of the name says italic where the flags do not.
      {"Arial-BoldItalicMT", Description("Arial-BoldItalicMT", L"", 700, 32), L"LiberationSans-BoldItalic"},
      {"Arial,Italic", Description("Arial,Italic", L"", 400, 32), L"LiberationSans-Italic"},
      {"Arial-ObliqueMT", Description("Arial-ObliqueMT", L"", 400, 32), L"LiberationSans-Italic"},
      {"Arial-Bold", Description("Arial-Bold", L"", 700, 32), L"LiberationSans-Bold"},
      {"ABCDEF+Foo", Description("ABCDEF+Foo", L"Times New Roman", 0, 32), L"LiberationSerif"},
      {"CourierNew", Description("CourierNew", L"", 0, 33), L"LiberationMono"},
      {"Georgia,Bold", Description("Georgia,Bold", L"", 700, 32), L"DejaVuSerif-Bold"},
      // No regular face in the first family there is: the next one that
      // has it, Times New Roman by its stand-in.
      {"Georgia", Description("Georgia", L"", 400, 32), L"LiberationSerif"},
      // No family with an italic: the closest style.
      {"Georgia,Italic", Description("Georgia,Italic", L"", 400, 96), L"LiberationSerif"},
      {"NoSuchFamily", Description("NoSuchFamily", L"", 0, 34), nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SystemFontInfo out;
    out.postScriptName = L"untouched";
    EXPECT_EQ(FontHelper::GetSubsituteFontEx(r.name, r.d, nullptr, c, out), r.expected != nullptr);
    EXPECT_EQ(out.postScriptName, r.expected != nullptr ? r.expected : L"untouched");
  }
}

// The configuration of this system: its metric-compatible aliases and the
// classes it files known names under.
TEST(Substitution, TheSystemConfigurationKnowsTheCommonFamilies) {
  auto has = [](const std::vector<std::wstring>& list, const wchar_t* family) {
    return std::find(list.begin(), list.end(), family) != list.end();
  };
  EXPECT_TRUE(has(FontHelper::ConfiguredFamilies(L"Times New Roman"), L"Liberation Serif"));
  EXPECT_TRUE(has(FontHelper::ConfiguredFamilies(L"TimesNewRoman"), L"Liberation Serif"));
  EXPECT_TRUE(has(FontHelper::ConfiguredFamilies(L"Courier New"), L"Liberation Mono"));
  EXPECT_TRUE(has(FontHelper::ConfiguredFamilies(L"Arial"), L"Liberation Sans"));
  EXPECT_TRUE(has(FontHelper::ConfiguredFamilies(L"Georgia"), L"DejaVu Serif"));
  EXPECT_TRUE(FontHelper::ConfiguredFamilies(L"Qzxv Unheard Of").empty());
  // PostScript names with their vendor endings, whole or cut short of them,
  // are not family names to it.
  for (const wchar_t* name : {L"ArialMT", L"TimesNewRomanPSMT", L"TimesNewRomanPS", L"CourierNewPSMT"})
    EXPECT_TRUE(FontHelper::ConfiguredFamilies(name).empty()) << name;
}

// The lists come from the configuration the catalogue lists fonts through;
// they must be those the configuration's rules alone give (read here on
// their own, as a separate configuration), a name the rules do not know
// giving none.
TEST(Substitution, TheListsAreThoseOfTheRulesAlone) {
  FcConfig* rules = FcInitLoadConfig();
  ASSERT_NE(rules, nullptr);
  auto byRules = [rules](const char* family) {
    std::vector<std::wstring> out;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    if (FcConfigSubstitute(rules, pattern, FcMatchPattern)) {
      FcChar8* name = nullptr;
      for (int i = 1; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        out.push_back(Utf8ToWideChar(reinterpret_cast<const char*>(name)));
    }
    FcPatternDestroy(pattern);
    return out;
  };
  const std::vector<std::wstring> unknown = byRules("Orlo Unknown Family");
  for (const char* family : {"Helvetica", "Times", "Calibri", "Cambria", "Verdana", "monospace", "Symbol",
                             "Palatino Linotype", "Book Antiqua", "Qzxv Never Heard Of"}) {
    SCOPED_TRACE(family);
    std::vector<std::wstring> expected = byRules(family);
    if (expected == unknown) expected.clear();
    EXPECT_EQ(FontHelper::ConfiguredFamilies(Utf8ToWideChar(family)), expected);
  }
  EXPECT_FALSE(byRules("Helvetica").empty());
  FcConfigDestroy(rules);
}

TEST(Substitution, DefaultFontPerUnicodeBlock) {
  struct Row {
    wchar_t c;
    bool serif;
    const wchar_t* name;
  } rows[] = {
      {0x0905, false, L"Mangal"},   {0x3042, false, L"MS Gothic"}, {0x3042, true, L"MS Mincho"},
      {0x00E9, true, L"Times New Roman"}, {0x00E9, false, L"Arial"}, {0xAC00, false, L"Mangul Gothic"},
      {0x0531, true, L"Sylfaen"},   {0x0B85, false, L"Latha"},     {0x0E01, true, L"Tahoma"},
      {0x4E00, false, L"MS Gothic"}, {0x2F08, true, L"MS Mincho"},
  };
  for (const Row& r : rows) EXPECT_EQ(Core::_GetSystemFontNameForChar(r.c, r.serif), r.name) << int(r.c);
  FakeList list;
  list.Add(1, "IPAGothic", "IPAGothic", "IPAGothic", 0);
  FontSource c = Over(list);
  SystemFontInfo out;
  EXPECT_TRUE(FontHelper::GetDefaultFontForChar(0x3042, false, c, out));
  EXPECT_EQ(out.postScriptName, L"IPAGothic");
  FontSource empty([] { return static_cast<const IFontSourceInfo*>(nullptr); });
  EXPECT_FALSE(FontHelper::GetDefaultFontForChar(0x3042, false, empty, out));
}

// A character the block's default lacks goes to the installed fonts that
// have it, in the order the configuration ranks them, as the catalogue lists
// them; names the catalogue does not list are passed over.
TEST(Substitution, ACharacterTheDefaultLacksGoesToTheInstalledFontsThatHaveIt) {
  constexpr wchar_t kBoldCapitalA = 0x1D400;
  EXPECT_EQ(Core::_GetSystemFontNameForChar(kBoldCapitalA, false), L"Arial");
  struct Saved {
    FontHelper::FontsWithChar fonts = FontHelper::m_FontsWithChar;
    ~Saved() { FontHelper::m_FontsWithChar = fonts; }
  } saved;
  // Answers for the bold capital A only, with the class and style asked for
  // in the ranking.
  FontHelper::m_FontsWithChar = [](wchar_t c, bool serif, int style) -> std::vector<std::wstring> {
    if (c != 0x1D400) return {};
    if (style == 1) return {L"DejaVuSerif-Bold"};
    if (serif) return {L"NotListed", L"FreeSerif", L"DejaVuSerif-Bold"};
    return {L"NotListed", L"STIXTwoMath", L"FreeSerif"};
  };
  FakeList list;
  list.Add(1, "LiberationSans", "Liberation Sans", "Liberation Sans", 0);
  list.Add(1, "FreeSerif", "FreeSerif", "FreeSerif", 0);
  list.Add(1, "DejaVuSerif-Bold", "DejaVu Serif Bold", "DejaVu Serif", 1);
  list.Add(0, "STIXTwoMath", "STIX Two Math", "STIX Two Math", 0);
  FontSource c = Over(list);
  struct Row {
    wchar_t c;
    bool serif;
    int style;
    std::vector<std::wstring> expected;  // PostScript names
  } rows[] = {
      {kBoldCapitalA, true, 0, {L"FreeSerif", L"DejaVuSerif-Bold"}},
      {kBoldCapitalA, false, 0, {L"STIXTwoMath", L"FreeSerif"}},
      {kBoldCapitalA, false, 1, {L"DejaVuSerif-Bold"}},
      {0x10FFFD, false, 0, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << int(r.c) << " serif " << r.serif << " style " << r.style);
    std::vector<std::wstring> names;
    for (const SystemFontInfo& e : FontHelper::GetInstalledFontsWithChar(r.c, r.serif, r.style, c))
      names.push_back(e.postScriptName);
    EXPECT_EQ(names, r.expected);
  }
  // The entry comes whole: a font with PostScript outlines keeps its type.
  const auto math = FontHelper::GetInstalledFontsWithChar(kBoldCapitalA, false, 0, c);
  ASSERT_FALSE(math.empty());
  EXPECT_EQ(math[0].fontType, SystemFontInfo::kPostScriptOutlines);
  EXPECT_EQ(math[0].familyName, L"STIX Two Math");
  FontSource empty([] { return static_cast<const IFontSourceInfo*>(nullptr); });
  EXPECT_TRUE(FontHelper::GetInstalledFontsWithChar(kBoldCapitalA, true, 0, empty).empty());
}

}  // namespace
