// Font resources loaded from font dictionaries of a small in-memory file:
// the font base, glyph-bearing and simple fonts, Type 1 and TrueType fonts,
// and the document repository's font operations.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "../../resources/tests/ResourceTestSupport.h"
#include "FontTestHelpers.h"
#include "FontTestSupport.h"
#include "OutlineSegments.h"
#include "core/PDFCore.h"
#include "file/PDFObjectStream.h"
#include "file/tests/TestPdf.h"
#include "fonts/faces/CharacterEncodings.h"
#include "fonts/faces/FontCatalogue.h"
#include "fonts/cmaps/FontCMap.h"
#include "fonts/resources/CodeGrowth.h"
#include "fonts/resources/FontRepository.h"
#include "fonts/resources/SubsetGrowth.h"
#include "fonts/faces/FreeTypeFace.h"
#include "fonts/faces/StandardFontStore.h"
#include "fonts/resources/TrueTypeFontResource.h"
#include "fonts/resources/Type1FontResource.h"
#include "fonts/resources/Type1Growth.h"
#include "fonts/resources/Type3FontResource.h"
#include "objects/PDFObject.h"
#include "resources/PageRepository.h"
#include "util/TextConversion.h"

namespace {

using namespace Core;
using Core::testing::ResourceFile;
using fonttests::Direct;
using fonttests::Segments;
namespace fs = std::filesystem;

const std::string kLiberationSans = fonttests::kLiberation + "LiberationSans-Regular.ttf";
const std::string kNimbusSans = fonttests::kUrwType1 + "NimbusSans-Regular.t1";

// The document model started over the staged resources, with an empty
// installed-font catalogue unless a test installs its own, so that fonts
// without a program fall back the same way on every machine.
class FontEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A private configuration: the machine's own may change what is found.
    dir_ = std::make_unique<fonttest::TempDir>();
    setenv("FONTCONFIG_FILE", fonttest::WriteConfig(dir_->Path(), {fonttests::kLiberation}).c_str(), 1);
    PDFCoreInitData data{Utf8ToWideChar(fonttests::kCoreResources), L"/tmp", L"/tmp"};
    ASSERT_TRUE(PDFCore::Init(data));
    Repository::m_SysFonts = std::make_shared<FontSource>([] { return static_cast<const IFontSourceInfo*>(nullptr); });
  }
  void TearDown() override {
    PDFCore::DeInit();
    dir_.reset();
  }

 private:
  std::unique_ptr<fonttest::TempDir> dir_;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FontEnvironment);

std::string ReadFile(const std::string& path) { return fonttests::ReadText(path); }

class Fonts : public ::testing::Test {
 protected:
  std::shared_ptr<FontResource> Load(const std::string& dict) {
    const PDFObjectReference ref = pdf_.Add(dict);
    return pdf_.Repo().LoadFontResource(&ref, nullptr);
  }
  template <class T>
  std::shared_ptr<T> LoadAs(const std::string& dict) {
    std::shared_ptr<FontResource> font = Load(dict);
    EXPECT_NE(font, nullptr) << dict;
    auto typed = std::dynamic_pointer_cast<T>(font);
    EXPECT_NE(typed, nullptr) << dict;
    return typed;
  }
  // "<< /FontFile2 N 0 R >>"-style text for a program stream.
  std::string Program(const char* key, const std::string& bytes, const std::string& dict = "<< >>") {
    const PDFObjectReference ref = pdf_.AddStream(dict, bytes);
    return std::string("/") + key + " " + std::to_string(ref.GetNumber()) + " 0 R";
  }
  std::string Ref(const PDFObjectReference& ref) { return std::to_string(ref.GetNumber()) + " 0 R"; }
  // Liberation Sans embedded whole as a simple TrueType font over WinAnsi,
  // its map reading the letters H to o (and the digits when asked), with
  // widths for H to o when asked.
  PDFObjectReference AddWholeSans(const std::string& program, bool withWidths, bool withDigits = false) {
    const PDFObjectReference cmap = pdf_.AddStream(
        "<< >>", std::string("begincmap 1 begincodespacerange <00> <FF> endcodespacerange ") +
                     (withDigits ? "2 beginbfrange <48> <6F> <0048> <30> <39> <0030> "
                                 : "1 beginbfrange <48> <6F> <0048> ") +
                     "endbfrange endcmap");
    std::string widths;
    if (withWidths) {
      widths = "/FirstChar 72 /LastChar 111 /Widths [";
      for (int c = 'H'; c <= 'o'; ++c) widths += "556 ";
      widths += "] ";
    }
    return pdf_.Add("<< /Type /Font /Subtype /TrueType /BaseFont /Sans /Encoding /WinAnsiEncoding " + widths +
                    "/ToUnicode " + Ref(cmap) + " /FontDescriptor << /FontName /Sans /Flags 32 /FontBBox "
                    "[-203 -303 1050 910] " + Program("FontFile2", program) + " >> >>");
  }

  ResourceFile pdf_;
};

FontResource::Codes Code(unsigned byte) { return FontResource::Codes(1, char(byte)); }

// ---------------------------------------------------------------- the base

// The PostScript name FreeType reads from the program (the face's own name
// of a Type 1 program is its full name).
std::string PsName(const std::shared_ptr<FreeTypeFace>& face) {
  if (!face) return "<no face>";
  std::lock_guard<std::recursive_mutex> lock(face->GetLock());
  const char* name = FT_Get_Postscript_Name(face->GetFace());
  return name ? name : "";
}

TEST_F(Fonts, SubtypesSelectTheClass) {
  struct Row {
    const char* dict;
    const char* kind;  // "Type1", "TrueType", "Type3" or "none"
  };
  const Row rows[] = {
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "Type1"},
      {"<< /Type /Font /Subtype /MMType1 /BaseFont /Helvetica >>", "Type1"},
      {"<< /Type /Font /Subtype /Type1C /BaseFont /Helvetica >>", "Type1"},
      {"<< /Type /Font /Subtype /TrueType /BaseFont /Helvetica >>", "TrueType"},
      {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> "
       "/Encoding /WinAnsiEncoding >>",
       "Type3"},
      {"[ /Type1 ]", "none"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dict);
    std::shared_ptr<FontResource> font = Load(r.dict);
    const std::string kind = dynamic_cast<TrueTypeFontResource*>(font.get())  ? "TrueType"
                             : dynamic_cast<Type1FontResource*>(font.get()) ? "Type1"
                             : dynamic_cast<Type3FontResource*>(font.get()) ? "Type3"
                                                                              : "none";
    EXPECT_EQ(kind, r.kind);
    if (font) {
      EXPECT_TRUE(font->IsLoaded());
    }
  }
  try {
    Load("<< /Type /Font /BaseFont /Helvetica >>");
    ADD_FAILURE() << "a font without /Subtype loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Dictionary have not entry: Subtype");
  }
}

TEST_F(Fonts, CharactersAndCodesFollowToUnicodeThenTheEncoding) {
  // The ToUnicode map gives B for code 0x41 and nothing for 0x42.
  const PDFObjectReference cmap = pdf_.AddStream(
      "<< >>", "begincmap 1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <41> <0042> endbfchar endcmap");
  auto font = Load("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " + Ref(cmap) + " >>");
  ASSERT_NE(font, nullptr);
  ASSERT_NE(font->GetToUnicodeCMap(), nullptr);
  EXPECT_EQ(font->ToUnicode(Code(0x41)), L'B');
  EXPECT_EQ(font->ToUnicode(Code(0x42)), 0);  // the encoding's B is not consulted
  EXPECT_EQ(font->ToCharCode(L'B'), Code(0x41));
  EXPECT_EQ(font->ToCharCode(L'Z'), Code(0));
  EXPECT_FALSE(font->IsHaveCharCode(L'Z'));

  auto plain = Load("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  EXPECT_EQ(plain->ToUnicode(Code(0x42)), L'B');
  EXPECT_EQ(plain->ToCharCode(L'B'), Code(0x42));
  EXPECT_EQ(plain->ToCharCode(0x4E00), Code(0));
  EXPECT_FALSE(plain->IsHaveCharCode(0x4E00));
  EXPECT_NEAR(plain->GetSpaceWidth(), 0.278f, 1e-6);
}

// A simple font keeps the character of each byte once found: every byte
// must give what the map and the encoding give, whichever of the two
// questions comes first and however often it is asked.
TEST_F(Fonts, KeptCharactersOfBytesAreTheMappedOnes) {
  const PDFObjectReference cmap = pdf_.AddStream(
      "<< >>", "begincmap 2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange"
               " 3 beginbfchar <41> <0042> <42> <D83DDE00> <8041> <0043> endbfchar endcmap");
  const std::string differences =
      " /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 65 /g23 66 /A 200 /Euro ] >>";
  const auto glyphList = ResourceBundle::GetEncodingMap();
  ASSERT_NE(glyphList, nullptr);
  const auto& names = glyphList->GetAdobeSingleGlyphList();
  // What the encoding alone gives a byte: the glyph list's value of its
  // glyph name, else the byte.
  const auto encoded = [&](const SimpleFontResource& font, unsigned byte) {
    const auto entry = font.GetEncoding().find(std::uint8_t(byte));
    if (entry == font.GetEncoding().end()) return wchar_t(byte);
    const std::optional<std::uint16_t> value = names.Find(entry->second);
    return value ? wchar_t(*value) : wchar_t(byte);
  };
  const struct Row {
    const char* name;
    std::string dict;
  } rows[] = {
      {"standard", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {"differences", "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /FontName /Foo /Flags 32 >>" +
                          differences + " >>"},
      {"no encoding", "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /FontName /Foo /Flags 32 >> >>"},
      {"ToUnicode", "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /FontName /Foo /Flags 32 >>" +
                        differences + " /ToUnicode " + Ref(cmap) + " >>"},
  };
  for (const Row& r : rows) {
    for (const bool encodingFirst : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (encodingFirst ? ", encoding first" : ", ToUnicode first"));
      auto font = LoadAs<SimpleFontResource>(r.dict);
      ASSERT_NE(font, nullptr);
      const std::shared_ptr<FontCMap>& map = font->GetToUnicodeCMap();
      for (int round = 0; round < 2; ++round)
        for (unsigned byte = 0; byte < 256; ++byte) {
          const wchar_t mapped = map ? FirstCharacter(map->CidToUnicode(Code(byte))) : encoded(*font, byte);
          if (encodingFirst) {
            EXPECT_EQ(font->ToUnicodeFromEncoding(Code(byte)), encoded(*font, byte)) << byte;
          }
          EXPECT_EQ(font->ToUnicode(Code(byte)), mapped) << byte;
          EXPECT_EQ(font->ToUnicodeFromEncoding(Code(byte)), encoded(*font, byte)) << byte;
        }
      if (map) {
        // A longer code goes to the map, past the bytes kept.
        EXPECT_EQ(font->ToUnicode(std::string("\x80\x41", 2)), L'C');
        EXPECT_EQ(font->ToUnicode(Code(0x42)), 0x1F600);
      }
    }
  }
}

// Without the glyph list (the document model not started) a byte stands for
// itself; that answer is not kept once the list is there.
TEST_F(Fonts, BytesReadWithoutTheGlyphListAreAskedAgainLater) {
  auto font = LoadAs<SimpleFontResource>(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /FontName /Foo /Flags 32 >>"
      " /Encoding /WinAnsiEncoding >>");
  ASSERT_NE(font, nullptr);
  ResourceBundle::DoneResourceBundle();
  const wchar_t withoutToUnicode = font->ToUnicode(Code(0x80));
  const wchar_t withoutEncoding = font->ToUnicodeFromEncoding(Code(0x80));
  ResourceBundle::InitResourceBundle(Utf8ToWideChar(fonttests::kCoreResources));
  EXPECT_EQ(withoutToUnicode, 0x80);
  EXPECT_EQ(withoutEncoding, 0x80);
  EXPECT_EQ(font->ToUnicode(Code(0x80)), 0x20AC);
  EXPECT_EQ(font->ToUnicodeFromEncoding(Code(0x80)), 0x20AC);
}

TEST_F(Fonts, AllCapFontsEncodeLowerCaseAsCapitals) {
  // The ToUnicode map knows A and é only.
  const PDFObjectReference cmap = pdf_.AddStream(
      "<< >>", "begincmap 1 begincodespacerange <00> <FF> endcodespacerange 2 beginbfchar <41> <0041> <E9> <00E9>"
               " endbfchar endcmap");
  auto font = Load("<< /Type /Font /Subtype /Type1 /BaseFont /Caps /ToUnicode " + Ref(cmap) +
                   " /FontDescriptor << /FontName /Caps /Flags 65568 >> >>");
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->IsAllCap());
  EXPECT_EQ(font->ToCharCode(L'a'), Code(0x41));
  EXPECT_TRUE(font->IsHaveCharCode(L'A'));
  EXPECT_FALSE(font->IsHaveCharCode(L'a'));  // looked up as itself
  // Only the ASCII letters are upper-cased.
  EXPECT_EQ(font->ToCharCode(0xE9), Code(0xE9));
  EXPECT_EQ(font->ToCharCode(0xC9), Code(0));
}

TEST_F(Fonts, SavingAndTheType3OnlyOperation) {
  const PDFObjectReference ref = pdf_.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  auto font = pdf_.Repo().LoadFontResource(&ref, nullptr);
  ASSERT_NE(font, nullptr);
  std::unique_ptr<PDFObject> saved(font->Save(pdf_.Repo(), nullptr));
  ASSERT_NE(ReferenceOf(saved.get()), nullptr);
  EXPECT_EQ(ReferenceOf(saved.get())->GetNumber(), ref.GetNumber());
  EXPECT_THROW(font->LoadGlyphs(nullptr), std::logic_error);

  std::unique_ptr<PDFObject> inlineDict = pdf_.Parse("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  auto direct = pdf_.Repo().LoadFontResource(inlineDict.get(), nullptr);
  ASSERT_NE(direct, nullptr);
  std::unique_ptr<PDFObject> copy(direct->Save(pdf_.Repo(), nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsEqual(inlineDict.get()));
}

TEST_F(Fonts, ABadToUnicodeMapIsDroppedAndEveryGlyphStillDraws) {
  // "4G" is no hexadecimal number.
  const PDFObjectReference bad = pdf_.AddStream(
      "<< >>", "begincmap 1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <4G> <0042> endbfchar endcmap");
  auto font = Load("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " + Ref(bad) + " >>");
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->IsLoaded());
  EXPECT_EQ(font->GetToUnicodeCMap(), nullptr);
  EXPECT_EQ(font->ToUnicode(Code(0x41)), L'A');
  for (unsigned code : {0x41u, 0x61u, 0x7Au})
    EXPECT_NE(font->GetGlyphIndex(Code(code)), 0u) << code;
}

// ------------------------------------------------------ descriptor values

TEST_F(Fonts, AscentAndDescentFromTheDescriptor) {
  struct Row {
    const char* descriptor;
    float ascent, descent;
  };
  const Row rows[] = {
      {"/Ascent 0 /Descent 0 /FontBBox [0 -200 1000 800]", 0.8f, -0.2f},
      {"/Ascent 700 /Descent 200 /FontBBox [0 -300 1000 800]", 0.7f, -0.2f},
      {"/Ascent 0 /Descent 0 /FontBBox [0 -200 1000 0]", 0.0f, 0.2f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.descriptor);
    auto font = LoadAs<Type1FontResource>(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Foo"
                                                      " /FontDescriptor << /FontName /Foo /Flags 32 ") +
                                          r.descriptor + " >> >>");
    ASSERT_NE(font, nullptr);
    EXPECT_NEAR(font->GlyphableFontResource::GetAscent(), r.ascent, 1e-6);
    EXPECT_NEAR(font->GlyphableFontResource::GetDescent(), r.descent, 1e-6);
  }
}

TEST_F(Fonts, FontFileKinds) {
  const std::string program = ReadFile(kNimbusSans);
  struct Row {
    std::string entries;
    int kind;
  };
  const std::vector<Row> rows = {
      {Program("FontFile", program) + " " + Program("FontFile2", program), FontFileInfo::kFontFile},
      {Program("FontFile2", program), FontFileInfo::kFontFile2},
      {Program("FontFile3", program, "<< /Subtype /Type1C >>"), FontFileInfo::kFontFile3Type1C},
      {Program("FontFile3", program, "<< /Subtype /CIDFontType0C >>"), FontFileInfo::kFontFile3CIDFontType0C},
      {Program("FontFile3", program, "<< /Subtype /OpenType >>"), FontFileInfo::kFontFile3OpenType},
      {Program("FontFile3", program, "<< /Subtype /Foo >>"), FontFileInfo::kNone},
      {Program("FontFile3", program), FontFileInfo::kNone},  // no /Subtype: read as no program
      {Program("FontFile", "x", "<< /Filter /FlateDecode >>"), FontFileInfo::kNone},  // does not decode
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entries);
    std::unique_ptr<PDFObject> dict = pdf_.Parse("<< /FontName /Foo /Flags 32 " + r.entries + " >>");
    const FontFileInfo info =
        GlyphableFontResource::LoadFontFile(*static_cast<PDFObjectDict*>(dict.get()), pdf_.File());
    EXPECT_EQ(info.kind, r.kind);
    EXPECT_EQ(info.embedded, r.kind != FontFileInfo::kNone);
    EXPECT_EQ(info.program.size(), r.kind != FontFileInfo::kNone ? program.size() : 0u);
  }
}

TEST_F(Fonts, SubsetNamesAndFamilyHandles) {
  const std::pair<const char*, bool> names[] = {
      {"ABCDEF+Times", true}, {"abc12#+Times", true}, {"ABC+Times", false}, {"ABCDEFG+Times", false}, {"ABCDEF+", true}};
  for (const auto& [name, subset] : names) {
    auto font = LoadAs<Type1FontResource>(std::string("<< /Type /Font /Subtype /Type1 /BaseFont (") + name +
                                          ") /FontDescriptor << /FontName /X /Flags 32 >> >>");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->IsEmbeddedSubset(), subset) << name;
  }
  auto family = Load("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Foo"
                     " /FontDescriptor << /FontName /ABCDEF+Foo /FontFamily (Foo Sans) /Flags 32 >> >>");
  EXPECT_EQ(family->GetFamilyHandle(), (FontFamilyHandle{L"Foo Sans", FontFamilyHandle::kTrueType}));
  auto named = Load("<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Foo"
                    " /FontDescriptor << /FontName /ABCDEF+Foo /Flags 32 >> >>");
  EXPECT_EQ(named->GetFamilyHandle(), (FontFamilyHandle{L"ABCDEF+Foo", FontFamilyHandle::kType1}));
}

TEST_F(Fonts, LenientDescriptorsLoad) {
  // /Flags missing or mistyped reads as 0.
  for (const char* flags : {"", "/Flags 2.5", "/Flags /Serif"}) {
    auto font = Load(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Foo"
                                 " /FontDescriptor << /FontName /Foo ") +
                     flags + " >> >>");
    ASSERT_NE(font, nullptr) << flags;
    EXPECT_EQ(font->GetFontDescriptor()->flags, 0u) << flags;
    EXPECT_FALSE(font->IsSerif());
  }
  // A non-standard font without descriptor: its name, its /Widths, a substitute.
  auto font = LoadAs<Type1FontResource>(
      "<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchFont-Bold /FirstChar 65 /LastChar 66 /Widths [600 700] >>");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetFontDescriptor()->fontName, "NoSuchFont-Bold");
  EXPECT_EQ(font->GetSubstitution(), FontResource::kLastResort);
  EXPECT_NEAR(font->GetGlyphWidth(Code(0x42)), 0.7f, 1e-6);
  EXPECT_EQ(font->GetFontStyle(), FontFamily::kBold);
  ASSERT_NE(font->GetFace(), nullptr);
  EXPECT_EQ(PsName(font->GetFace()), "NimbusSans-Bold");
}

// -------------------------------------------------------------- encodings

TEST_F(Fonts, EncodingEntries) {
  auto type1 = LoadAs<Type1FontResource>("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  auto trueType = LoadAs<TrueTypeFontResource>("<< /Type /Font /Subtype /TrueType /BaseFont /Helvetica >>");
  ASSERT_NE(type1, nullptr);
  ASSERT_NE(trueType, nullptr);
  const std::shared_ptr<const FontDescription> description = type1->GetFontDescriptor();
  auto read = [&](const SimpleFontResource& font, const std::string& text) {
    std::unique_ptr<PDFObject> o = pdf_.Parse(text);
    return font.LoadEncodingFromPDFObject(description, o.get(), pdf_.File());
  };
  const GlyphNameMap& standard = StandardEncodings::StandardMap();
  EXPECT_EQ(read(*trueType, "/WinAnsiEncoding"), StandardEncodings::WinAnsiMap());
  EXPECT_EQ(read(*trueType, "/MacExpertEncoding"), standard);
  EXPECT_EQ(read(*type1, "/MacExpertEncoding"), StandardEncodings::MacExpertMap());
  EXPECT_EQ(read(*type1, "/StandardEncoding"), standard);
  EXPECT_EQ(read(*type1, "/Foo"), standard);

  // A named MacRoman base of a TrueType font is filled from StandardEncoding.
  const GlyphNameMap filled = read(*trueType, "<< /BaseEncoding /MacRomanEncoding >>");
  EXPECT_EQ(filled.at(0xAD), "guilsinglright");
  EXPECT_EQ(filled.at(0xB7), "bullet");
  EXPECT_EQ(read(*trueType, "/MacRomanEncoding").count(0xAD), 0u);
  EXPECT_EQ(read(*type1, "<< /BaseEncoding /MacRomanEncoding >>").count(0xAD), 0u);

  struct Row {
    const char* differences;
    std::map<int, std::string> expected;  // "" for no entry
  };
  const Row rows[] = {
      {"[ 254 /a /b /c ]", {{254, "a"}, {255, "b"}, {0, "c"}}},
      {"[ 65 /A 32.0 /space ]", {{65, "A"}, {32, "space"}}},
      {"[ 65 /A 66 ]", {{65, "A"}, {66, "B"}}},
      {"[ 321 /X ]", {{65, "X"}}},
      {"[ /first 1 /one ]", {{0, "first"}, {1, "one"}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.differences);
    const GlyphNameMap map = read(*type1, std::string("<< /Type /Encoding /Differences ") + r.differences + " >>");
    for (const auto& [code, name] : r.expected) {
      ASSERT_EQ(map.count(std::uint8_t(code)), 1u) << code;
      EXPECT_EQ(map.at(std::uint8_t(code)), name) << code;
    }
  }
  // A wrong /Type is ignored; a /Differences element of another kind fails.
  EXPECT_EQ(read(*type1, "<< /Type /Font /Differences [ 65 /X ] >>").at(65), "X");
  EXPECT_THROW(read(*type1, "<< /Differences [ 65 (A) ] >>"), std::runtime_error);
  EXPECT_THROW(read(*type1, "42"), std::runtime_error);
  // An /Encoding of another type reads as absent: the font loads.
  auto font = Load("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding 42 >>");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->ToUnicode(Code(0x41)), L'A');
}

TEST_F(Fonts, CodesAndCharactersThroughGlyphNames) {
  auto font = LoadAs<Type1FontResource>(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /FontName /Foo /Flags 32 >>"
      " /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 65 /g23 66 /A 200 /A ] >> >>");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->ToUnicodeFromEncoding(Code(0x41)), L'A');  // g23 is not in the glyph list: the byte
  EXPECT_EQ(font->ToUnicodeFromEncoding(Code(0x42)), L'A');
  EXPECT_EQ(font->ToUnicodeFromEncoding(Code(0x80)), 0x20AC);
  EXPECT_EQ(font->ToUnicodeFromEncoding(Code(0x7F)), 0x2022);
  EXPECT_EQ(font->ToCharCodeFromEncoding(L'A'), Code(0x42));  // the lower of 66 and 200
  EXPECT_EQ(font->ToCharCodeFromEncoding(0x4E00), "");
  EXPECT_EQ(font->ToCharCodeFromEncoding(0x1F600), "");
  EXPECT_EQ(font->GetFirstCharCode(), Code(0x20));

  // Without an entry: the byte itself.
  auto sparse = LoadAs<Type1FontResource>(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /FontName /Foo /Flags 32 >> >>");
  EXPECT_EQ(sparse->ToUnicodeFromEncoding(Code(0x7F)), 0x7F);
}

TEST_F(Fonts, WidthsCoverage) {
  struct Row {
    const char* entries;
    std::vector<std::pair<int, float>> widths;
  };
  const Row rows[] = {
      {"/FirstChar 32 /LastChar 34 /Widths [250 300]", {{31, 0.1f}, {32, 0.25f}, {33, 0.3f}, {34, 0.1f}}},
      {"/FirstChar 32.0 /LastChar 33 /Widths [250 300]", {{32, 0.25f}, {33, 0.3f}}},
      {"/FirstChar 32 /Widths [250 300]", {{32, 0.25f}, {33, 0.3f}}},
      {"/Widths [250 300]", {{0, 0.25f}, {1, 0.3f}, {32, 0.1f}}},
      {"/FirstChar 32 /LastChar 34 /Widths [250 /x 300]", {{32, 0.25f}, {33, 0.0f}, {34, 0.3f}}},
      {"/FirstChar -5 /LastChar 34 /Widths [250]", {{0, 0.25f}}},
      {"/FirstChar 300 /LastChar 400 /Widths [250]", {{44, 0.1f}}},
      {"", {{32, 0.1f}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entries);
    auto font = LoadAs<TrueTypeFontResource>(std::string("<< /Type /Font /Subtype /TrueType /BaseFont /Foo ") +
                                             r.entries + " /FontDescriptor << /FontName /Foo /Flags 32 /MissingWidth 100 >> >>");
    ASSERT_NE(font, nullptr);
    for (const auto& [code, width] : r.widths)
      EXPECT_NEAR(font->SimpleFontResource::GetGlyphWidth(Code(code)), width, 1e-6) << code;
  }
  // Helvetica with a descriptor but without /LastChar: the standard widths.
  auto helvetica = LoadAs<Type1FontResource>(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /Widths [900]"
      " /FontDescriptor << /FontName /Helvetica /Flags 32 >> >>");
  EXPECT_NEAR(helvetica->GetGlyphWidth(Code(0x41)), 0.667f, 1e-6);
  // Without descriptor a standard font ignores /Widths altogether.
  auto plain = Load("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 65 /Widths [900] >>");
  EXPECT_NEAR(plain->GetGlyphWidth(Code(0x41)), 0.667f, 1e-6);
  const GlyphVerticalMetric vertical = plain->GetGlyphVerticalMetric(Code(0x41));
  EXPECT_EQ(vertical.w1y, -1000);
  EXPECT_NEAR(vertical.vx, 0.3335f, 1e-6);
}

TEST_F(Fonts, StylesFromNames) {
  const std::pair<const char*, FontFamily::Styles> rows[] = {
      {"Helvetica-BoldOblique", FontFamily::kBoldItalic}, {"Arial,Bold", FontFamily::kBold},
      {"Times-Italic", FontFamily::kItalic},              {"Garamond-BoldIt", FontFamily::kItalic},
      {"Times-Roman", FontFamily::kRegular},              {"Foo-Regular", FontFamily::kRegular},
  };
  for (const auto& [name, style] : rows) {
    auto font = LoadAs<Type1FontResource>(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /X"
                                                      " /FontDescriptor << /FontName /") +
                                          name + " /Flags 32 >> >>");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetStyleByFullName(), style) << name;
  }
}

// ------------------------------------------------------------------ Type 1

TEST_F(Fonts, StandardType1FontsWithoutDescriptor) {
  auto font = LoadAs<Type1FontResource>(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 33 /Widths [999 999] >>");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetSubstitution(), FontResource::kOwnProgram);
  ASSERT_NE(font->GetFace(), nullptr);
  EXPECT_EQ(PsName(font->GetFace()), "NimbusSans-Regular");
  // Opened on the copy made for drawing, not on the program a document embeds.
  const FreeTypeFace::Program& opened = font->GetFace()->GetProgram();
  const ByteString& drawing = StandardFontStore::m_StandardFonts[4].drawingProgram;
  ASSERT_NE(opened.data, nullptr);
  EXPECT_EQ(ByteString(static_cast<const unsigned char*>(opened.data), opened.length), drawing);
  EXPECT_NE(drawing, StandardFontStore::m_StandardFonts[4].description.fontFile.program);
  EXPECT_EQ(font->GetEncoding(), StandardEncodings::StandardMap());  // the program's built-in encoding
  EXPECT_NEAR(font->GetGlyphWidth(Code(0x20)), 0.278f, 1e-6);
  EXPECT_EQ(font->GlyphNameOf(Code(0x41)), "A");
  EXPECT_EQ(font->GetGlyphIndex(FontResource::Codes("\0A", 2)), font->GetGlyphIndex(Code(0x41)));
  EXPECT_NE(font->GetGlyphIndex(Code(0x41)), 0u);
  EXPECT_EQ(font->GlyphNameOf(Code(0x7F)), ".notdef");
  EXPECT_EQ(font->GetGlyphIndex(Code(0x7F)), font->GetFace()->GetGlyphIndex(".notdef"));
  EXPECT_TRUE(font->IsHaveGlyph(L'A'));
  EXPECT_FALSE(font->IsHaveGlyph(0x4E00));
  EXPECT_THROW(font->GetCharProc(1), std::runtime_error);

  auto alias = LoadAs<Type1FontResource>("<< /Type /Font /Subtype /Type1 /BaseFont /Arial,Bold >>");
  ASSERT_NE(alias, nullptr);
  const int bold = StandardFontStore::FindStandardIndex("Helvetica-Bold");
  EXPECT_EQ(alias->GetFontDescriptor()->fontName, StandardFontStore::m_StandardFonts[bold].description.fontName);
  EXPECT_EQ(PsName(alias->GetFace()), "NimbusSans-Bold");

  // A descriptor without a program opens the same copy.
  auto described = LoadAs<Type1FontResource>(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor << /FontName /Helvetica /Flags 32 >> >>");
  ASSERT_NE(described, nullptr);
  ASSERT_NE(described->GetFace(), nullptr);
  const FreeTypeFace::Program& shared = described->GetFace()->GetProgram();
  EXPECT_EQ(ByteString(static_cast<const unsigned char*>(shared.data), shared.length), drawing);
}

TEST_F(Fonts, Type1LastResortByFlagAndName) {
  struct Row {
    const char* name;
    int flags;
    const char* program;
  };
  const Row rows[] = {
      {"NotInstalled-Bold", 2, "NimbusRoman-Bold"},
      {"NotInstalled-Italic", 32, "NimbusSans-Italic"},
      {"NotInstalled", 34, "NimbusRoman-Regular"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto font = LoadAs<Type1FontResource>(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + r.name +
                                          " /FontDescriptor << /FontName /" + r.name +
                                          " /Flags " + std::to_string(r.flags) + " >> >>");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetSubstitution(), FontResource::kLastResort);
    ASSERT_NE(font->GetFace(), nullptr);
    EXPECT_EQ(PsName(font->GetFace()), r.program);
  }
  // A program that does not open, and a TrueType program in a Type 1 font.
  const std::string trueType = ReadFile(kLiberationSans);
  for (const std::string& program : {Program("FontFile", "garbage"), Program("FontFile2", trueType)}) {
    auto font = LoadAs<Type1FontResource>("<< /Type /Font /Subtype /Type1 /BaseFont /Foo"
                                          " /FontDescriptor << /FontName /Foo /Flags 32 " +
                                          program + " >> >>");
    ASSERT_NE(font, nullptr) << program;
    EXPECT_EQ(font->GetSubstitution(), FontResource::kLastResort);
    EXPECT_EQ(PsName(font->GetFace()), "NimbusSans-Regular");
  }
}

TEST_F(Fonts, Type1AscentIsBoundedByTheFace) {
  auto probe = LoadAs<Type1FontResource>("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const float top = probe->GetFace()->GetBBox().Top() / 1000;
  const float bottom = probe->GetFace()->GetBBox().Bottom() / 1000;
  ASSERT_GT(top, 0.5f);
  ASSERT_LT(bottom, -0.1f);
  struct Row {
    float ascent, descent, wantAscent, wantDescent;
  };
  const Row rows[] = {
      {top * 1000 + 100, bottom * 1000 - 100, top, bottom},
      {0, 0, top, bottom},
      {top * 1000 - 100, bottom * 1000 + 50, top - 0.1f, bottom + 0.05f},
  };
  for (const Row& r : rows) {
    auto font = LoadAs<Type1FontResource>(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor << /FontName /Helvetica /Flags 32"
        " /Ascent " + std::to_string(r.ascent) + " /Descent " + std::to_string(r.descent) + " >> >>");
    ASSERT_NE(font, nullptr);
    EXPECT_NEAR(font->GetAscent(), r.wantAscent, 1e-4) << r.ascent;
    EXPECT_NEAR(font->GetDescent(), r.wantDescent, 1e-4) << r.descent;
  }
}

TEST_F(Fonts, SymbolicDifferencesLieOverTheBuiltInEncoding) {
  auto font = LoadAs<Type1FontResource>(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /FontDescriptor << /FontName /Symbol /Flags 4 >>"
      " /Encoding << /Differences [ 65 /Gamma ] >> >>");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GlyphNameOf(Code(0x41)), "Gamma");
  EXPECT_EQ(font->GlyphNameOf(Code(0x42)), "Beta");  // Symbol's own, not StandardEncoding's B
  EXPECT_NE(font->GetGlyphIndex(Code(0x42)), 0u);
  EXPECT_EQ(font->ToUnicode(Code(0x42)), 0x0392);
}

TEST_F(Fonts, EveryCodeTakesTheGlyphItsNameNames) {
  // Differences over the standard encoding: a name the face has, one it
  // lacks and a name given twice.
  auto font = LoadAs<Type1FontResource>(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica"
      " /Encoding << /Differences [ 65 /adieresis /Gamma 200 /B /B ] >> >>");
  ASSERT_NE(font, nullptr);
  ASSERT_NE(font->GetFace(), nullptr);
  for (unsigned code = 0; code < 256; ++code)
    EXPECT_EQ(font->GetGlyphIndex(Code(code)), font->GetFace()->GetGlyphIndex(font->GlyphNameOf(Code(code)))) << code;
  EXPECT_NE(font->GetGlyphIndex(Code(65)), font->GetGlyphIndex(Code(0x61)));
  EXPECT_EQ(font->GetGlyphIndex(Code(200)), font->GetGlyphIndex(Code(201)));
  EXPECT_NE(font->GetGlyphIndex(Code(200)), 0u);
}

TEST_F(Fonts, AGlyphNameTheProgramGivesTwiceDrawsItsFirstGlyph) {
  // Nimbus Sans with its B renamed A: two glyphs named A, the real one first.
  const std::string original = ReadFile(kNimbusSans);
  std::size_t at = original.find("eexec");
  ASSERT_NE(at, std::string::npos);
  at += 5;
  while (at < original.size() && (original[at] == '\r' || original[at] == '\n')) ++at;
  const ByteString tail(original.begin() + static_cast<std::ptrdiff_t>(at), original.end());
  const ByteString decrypted = Type1Decrypt(tail, kEexecKey);
  std::string plain(decrypted.begin(), decrypted.end());
  const std::size_t charStrings = plain.find("/CharStrings");
  const std::size_t b = plain.find("\n/B ", charStrings);
  ASSERT_NE(b, std::string::npos);
  ASSERT_LT(plain.find("\n/A ", charStrings), b);
  plain[b + 2] = 'A';
  const ByteString encrypted = Type1Encrypt(ByteString(plain.begin(), plain.end()), kEexecKey);
  const std::string program = original.substr(0, at) + std::string(encrypted.begin(), encrypted.end());

  auto font = LoadAs<Type1FontResource>(
      "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Sans /Encoding << /Differences [ 65 /A /B ] >>"
      " /FontDescriptor << /FontName /ABCDEF+Sans /Flags 32 " + Program("FontFile", program) + " >> >>");
  ASSERT_NE(font, nullptr);
  ASSERT_NE(font->GetFace(), nullptr);
  const auto names = font->GetFace()->GetGlyphNameList();
  std::vector<unsigned> named;
  for (unsigned g = 0; g < names->size(); ++g)
    if ((*names)[g] == "A") named.push_back(g);
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(font->GetGlyphIndex(Code(65)), named[0]);
  EXPECT_EQ(font->GetGlyphIndex(Code(65)), font->GetFace()->GetGlyphIndex("A"));
  // The name the program no longer has: glyph 0, as the face looks it up.
  EXPECT_EQ(font->GetGlyphIndex(Code(66)), font->GetFace()->GetGlyphIndex("B"));
  EXPECT_EQ(font->GetGlyphIndex(Code(66)), 0u);
}

TEST_F(Fonts, Type1FontsOverOneProgramShareOneFace) {
  // Two fonts over one descriptor, as a font used in two encodings is
  // written, a third whose own stream holds the same bytes, and a fourth
  // over another program.
  const std::string program = ReadFile(kNimbusSans);
  const PDFObjectReference descriptor =
      pdf_.Add("<< /Type /FontDescriptor /FontName /ABCDEF+Sans /Flags 32 " + Program("FontFile", program) + " >>");
  const std::string over = "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Sans /FontDescriptor " + Ref(descriptor);
  auto swapped = LoadAs<Type1FontResource>(over + " /Encoding << /Differences [ 65 /B 66 /A ] >> >>");
  auto plain = LoadAs<Type1FontResource>(over + " >>");
  auto copy = LoadAs<Type1FontResource>(
      "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Sans /FontDescriptor << /FontName /ABCDEF+Sans /Flags 32 " +
      Program("FontFile", program) + " >> >>");
  auto other = LoadAs<Type1FontResource>(
      "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Bold /FontDescriptor << /FontName /ABCDEF+Bold /Flags 32 " +
      Program("FontFile", ReadFile(fonttests::kUrwType1 + "NimbusSans-Bold.t1")) + " >> >>");
  ASSERT_TRUE(swapped && plain && copy && other);
  ASSERT_NE(plain->GetFace(), nullptr);
  EXPECT_EQ(swapped->GetFace(), plain->GetFace());
  EXPECT_EQ(copy->GetFace(), plain->GetFace());
  ASSERT_NE(other->GetFace(), nullptr);
  EXPECT_NE(other->GetFace(), plain->GetFace());
  EXPECT_EQ(PsName(other->GetFace()), "NimbusSans-Bold");

  // Each font keeps its own encoding over the shared glyphs.
  std::shared_ptr<FreeTypeFace> face = plain->GetFace();
  EXPECT_EQ(plain->GetGlyphIndex(Code(0x41)), face->GetGlyphIndex("A"));
  EXPECT_EQ(swapped->GetGlyphIndex(Code(0x41)), face->GetGlyphIndex("B"));
  EXPECT_EQ(swapped->GetGlyphIndex(Code(0x42)), face->GetGlyphIndex("A"));

  // The font that opened the face goes first: the others still draw from
  // it, and it goes with the last of them.
  const std::weak_ptr<FreeTypeFace> shared = face;
  const unsigned glyph = face->GetGlyphIndex("A");
  const Segments before = Direct(*face, glyph, 0);
  face.reset();
  swapped->Unload();
  plain->Unload();
  ASSERT_NE(copy->GetFace(), nullptr);
  Segments drawn;
  copy->GetOutline(glyph, 0, drawn);
  EXPECT_EQ(drawn, before);
  EXPECT_FALSE(shared.expired());
  copy->Unload();
  EXPECT_TRUE(shared.expired());
}

TEST_F(Fonts, SharedFacesHoldTheirBytesAndAreListedOnlyWhileHeld) {
  FontRepository& fonts = pdf_.Repo().GetFontRepository();
  const std::string text = ReadFile(kNimbusSans);
  auto bytes = std::make_shared<ByteString>(text.begin(), text.end());
  const std::weak_ptr<ByteString> held = bytes;
  std::shared_ptr<FreeTypeFace> face = fonts.ShareType1Face(*bytes, bytes, *GetFreeType());
  ASSERT_NE(face, nullptr);
  bytes.reset();
  EXPECT_FALSE(held.expired());
  const ByteString same(text.begin(), text.end());
  EXPECT_EQ(fonts.ShareType1Face(same, nullptr, *GetFreeType()), face);
  // As long, as alike at its start, middle and end, one letter of its
  // copyright apart: another program.
  ByteString edited = same;
  const std::size_t letter = text.find("Design", text.find("/Copyright ("));
  ASSERT_NE(letter, std::string::npos);
  ASSERT_GT(letter, std::size_t(256));  // past the start the look-up samples
  edited[letter] = 'd';
  const std::shared_ptr<FreeTypeFace> other = fonts.ShareType1Face(edited, nullptr, *GetFreeType());
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, face);
  face.reset();
  EXPECT_TRUE(held.expired());

  // Programs opened and dropped one after another leave no list behind.
  constexpr int kPrograms = 300;
  for (int i = 0; i < kPrograms; ++i) {
    const std::string variant = text + std::string(static_cast<std::size_t>(i) + 1, '\n');
    auto owned = std::make_shared<ByteString>(variant.begin(), variant.end());
    ASSERT_NE(fonts.ShareType1Face(*owned, owned, *GetFreeType()), nullptr) << i;
  }
  EXPECT_LT(fonts.GetSharedFaceEntries(), std::size_t(kPrograms / 2));
}

TEST_F(Fonts, ProgramsAreCopiedOnlyFromTheSameUnchangedFileStreamWhileHeld) {
  FontRepository& fonts = pdf_.Repo().GetFontRepository();
  constexpr std::int64_t kOffset = 1234;
  const auto fileStream = [this](const std::string& dict, std::int64_t offset, unsigned number) {
    auto stream = std::make_unique<PDFObjectStream>(std::unique_ptr<PDFObjectDict>(
        static_cast<PDFObjectDict*>(pdf_.Parse(dict).release())));
    stream->SetDataOffset(offset);
    stream->SetObjectID(number, 0);
    return stream;
  };
  const auto read = fileStream("<< /Length 10 /Filter /FlateDecode >>", kOffset, 7);
  auto description = std::make_shared<FontDescription>();
  description->fontFile.program = ToByteString(std::string("program bytes"));
  fonts.NoteProgram(*read, description);

  ByteString out;
  EXPECT_TRUE(fonts.CopyProgram(*fileStream("<< /Length 10 /Filter /FlateDecode >>", kOffset, 7), out));
  EXPECT_EQ(out, description->fontFile.program);
  struct Row {
    const char* why;
    std::unique_ptr<PDFObjectStream> stream;
  };
  Row rows[] = {
      {"another dictionary", fileStream("<< /Length 10 >>", kOffset, 7)},
      {"another place", fileStream("<< /Length 10 /Filter /FlateDecode >>", kOffset + 1, 7)},
      {"another object", fileStream("<< /Length 10 /Filter /FlateDecode >>", kOffset, 8)},
      {"data in memory", std::make_unique<PDFObjectStream>(ToByteString(std::string("program bytes")))},
  };
  for (const Row& r : rows) EXPECT_FALSE(fonts.CopyProgram(*r.stream, out)) << r.why;

  // Nothing is kept for the fonts that went, and their entries go too.
  description.reset();
  EXPECT_FALSE(fonts.CopyProgram(*read, out));
  constexpr unsigned kStreams = 300;
  for (unsigned n = 0; n < kStreams; ++n) {
    auto held = std::make_shared<FontDescription>();
    held->fontFile.program = ToByteString(std::string("p"));
    fonts.NoteProgram(*fileStream("<< /Length 1 >>", kOffset, 100 + n), held);
  }
  EXPECT_LT(fonts.GetProgramEntries(), std::size_t(kStreams / 2));
}

TEST_F(Fonts, FontsOverOneDescriptorInAFileReadItsProgramOnce) {
  const std::string program = ReadFile(kNimbusSans);
  Core::testing::TestPdf pdf;
  pdf.Obj(1, "<< /Length " + std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream");
  pdf.Obj(2, "<< /Type /FontDescriptor /FontName /ABCDEF+Sans /Flags 32 /FontFile 1 0 R >>");
  pdf.ClassicXref("");
  std::unique_ptr<PDFFile> file = pdf.Load();
  const auto* descriptor = dynamic_cast<const PDFObjectDict*>(file->GetObjByID(2));
  ASSERT_NE(descriptor, nullptr);
  FontRepository& fonts = pdf_.Repo().GetFontRepository();
  const auto first = GlyphableFontResource::LoadFontDescriptor(*descriptor, *file, &fonts);
  ASSERT_EQ(first->fontFile.program.size(), program.size());
  EXPECT_EQ(fonts.GetProgramEntries(), 1u);
  const auto second = GlyphableFontResource::LoadFontDescriptor(*descriptor, *file, &fonts);
  EXPECT_EQ(second->fontFile.program, first->fontFile.program);
  EXPECT_EQ(second->fontFile.kind, FontFileInfo::kFontFile);
  EXPECT_TRUE(second->fontFile.embedded);
  EXPECT_EQ(fonts.GetProgramEntries(), 1u);  // copied, not read again
}

TEST_F(Fonts, FontsWhoseToUnicodeStreamsAreAlikeShareOneMap) {
  const auto map = [](const char* unicode) {
    return std::string("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /M def\n"
                       "1 begincodespacerange <00> <FF> endcodespacerange\n1 beginbfchar <41> <") +
           unicode + "> endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
  };
  const auto stream = [](const std::string& entries, const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + entries + " >>\nstream\n" + data + "\nendstream";
  };
  Core::testing::TestPdf pdf;
  pdf.Obj(1, stream("", map("0042")));
  pdf.Obj(2, stream("", map("0042")));  // the same bytes in another stream
  pdf.Obj(3, stream("", map("0043")));
  pdf.Obj(4, stream(" /Extra 1", map("0042")));  // the same bytes under another dictionary
  for (int n = 5; n <= 8; ++n)
    pdf.Obj(n, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " + std::to_string(n - 4) + " 0 R >>");
  // The same bytes again, their length an object of its own.
  const std::string again = map("0042");
  pdf.Obj(9, "<< /Length 10 0 R >>\nstream\n" + again + "\nendstream");
  pdf.Obj(10, std::to_string(again.size()));
  pdf.Obj(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 9 0 R >>");
  pdf.ClassicXref("");
  Core::testing::BareDocument document(pdf.Write("maps.pdf"));
  std::unique_ptr<Repository> repository = document.MakeRepository();
  std::vector<std::shared_ptr<FontResource>> fonts;
  for (unsigned n : {5u, 6u, 7u, 8u, 11u}) {
    const PDFObjectReference ref(n, 0);
    fonts.push_back(repository->LoadFontResource(&ref, nullptr));
    ASSERT_NE(fonts.back(), nullptr) << n;
    ASSERT_NE(fonts.back()->GetToUnicodeCMap(), nullptr) << n;
  }
  EXPECT_EQ(fonts[1]->GetToUnicodeCMap(), fonts[0]->GetToUnicodeCMap());
  EXPECT_NE(fonts[2]->GetToUnicodeCMap(), fonts[0]->GetToUnicodeCMap());
  EXPECT_NE(fonts[3]->GetToUnicodeCMap(), fonts[0]->GetToUnicodeCMap());
  EXPECT_EQ(fonts[4]->GetToUnicodeCMap(), fonts[0]->GetToUnicodeCMap());
  const wchar_t expected[] = {L'B', L'B', L'C', L'B', L'B'};
  for (std::size_t i = 0; i < fonts.size(); ++i) EXPECT_EQ(fonts[i]->ToUnicode(Code(0x41)), expected[i]) << i;
}

// ---------------------------------------------------------------- TrueType

class TrueTypeFonts : public Fonts {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("orlo-truetype-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Fixture(const std::string& mode) {
    const fs::path out = dir_ / (mode + ".ttf");
    if (!fonttests::MakeFixture(mode, kLiberationSans, out)) return {};
    return fonttests::ReadText(out);
  }
  std::shared_ptr<TrueTypeFontResource> Embedded(const std::string& program, int flags, const std::string& extra) {
    return LoadAs<TrueTypeFontResource>("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Sans " + extra +
                                        " /FontDescriptor << /FontName /ABCDEF+Sans /Flags " + std::to_string(flags) +
                                        " " + Program("FontFile2", program) + " >> >>");
  }
  // The glyph FreeType gives for a character code in a charmap.
  static unsigned GlyphOf(const TrueTypeFontResource& font, FT_Encoding encoding, FT_ULong code) {
    std::lock_guard<std::recursive_mutex> lock(font.GetFace()->GetLock());
    FT_Select_Charmap(font.GetFace()->GetFace(), encoding);
    return FT_Get_Char_Index(font.GetFace()->GetFace(), code);
  }
  fs::path dir_;
};

TEST_F(TrueTypeFonts, ProgramsWithoutAUnicodeCharmapAreNotShared) {
  // What a font reads in the current charmap would hang on what another
  // font over the face selected last.
  const std::string symbol = Fixture("symbol");
  ASSERT_FALSE(symbol.empty());
  const ByteString bytes(symbol.begin(), symbol.end());
  FontRepository& fonts = pdf_.Repo().GetFontRepository();
  const std::shared_ptr<FreeTypeFace> first = fonts.ShareType1Face(bytes, nullptr, *GetFreeType());
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->HasUnicodeCharmap());
  EXPECT_NE(fonts.ShareType1Face(bytes, nullptr, *GetFreeType()), first);
  const std::string unicode = ReadFile(kLiberationSans);
  const ByteString sans(unicode.begin(), unicode.end());
  const std::shared_ptr<FreeTypeFace> shared = fonts.ShareType1Face(sans, nullptr, *GetFreeType());
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(fonts.ShareType1Face(sans, nullptr, *GetFreeType()), shared);
}

TEST_F(TrueTypeFonts, UnicodeCmapThroughGlyphNames) {
  auto font = Embedded(ReadFile(kLiberationSans), 32, "/Encoding /WinAnsiEncoding");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetSubstitution(), FontResource::kOwnProgram);
  EXPECT_EQ(font->GetGlyphIndex(Code(0x80)), GlyphOf(*font, FT_ENCODING_UNICODE, 0x20AC));
  EXPECT_NE(font->GetGlyphIndex(Code(0x80)), 0u);
  EXPECT_EQ(font->GetGlyphIndex(Code(0x41)), GlyphOf(*font, FT_ENCODING_UNICODE, 'A'));
  EXPECT_TRUE(font->IsHaveGlyph(0x20AC));
  // Names outside the glyph list go through the mapping rule.
  auto named = Embedded(ReadFile(kLiberationSans), 32,
                        "/Encoding << /Differences [ 65 /uni20AC /uni20ac /uniD835 /a.sc /g99 ] >>");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->GetGlyphIndex(Code(0x41)), GlyphOf(*named, FT_ENCODING_UNICODE, 0x20AC));
  EXPECT_EQ(named->GetGlyphIndex(Code(0x42)), 0u);
  EXPECT_EQ(named->GetEncoding().count(0x42), 0u);  // skipped: no glyph lookup
  EXPECT_EQ(named->GetEncoding().count(0x43), 0u);
  EXPECT_EQ(named->GetGlyphIndex(Code(0x44)), GlyphOf(*named, FT_ENCODING_UNICODE, 'a'));
  EXPECT_EQ(named->GetGlyphIndex(Code(0x45)), 0u);  // g99: "g" and 0x99? no: 0 for the unknown component
  // A width of 0 in /Widths does not advance; a code the array leaves out
  // (with no missing width) takes the face's advance.
  auto zero = Embedded(ReadFile(kLiberationSans), 32, "/FirstChar 65 /LastChar 65 /Widths [0]");
  EXPECT_EQ(zero->GetGlyphWidth(Code(0x41)), 0.0f);
  EXPECT_NEAR(zero->GetGlyphWidth(Code(0x42)), 0.667f, 1e-3);
}

TEST_F(TrueTypeFonts, SymbolicCmaps) {
  const std::string symbol = Fixture("symbol");
  ASSERT_FALSE(symbol.empty()) << "python3-fonttools could not make the fixture";
  auto font = Embedded(symbol, 4, "");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetGlyphIndex(Code(0x41)), GlyphOf(*font, FT_ENCODING_MS_SYMBOL, 0xF041));
  EXPECT_NE(font->GetGlyphIndex(Code(0x41)), 0u);
  EXPECT_EQ(font->GetEncoding(), StandardEncodings::StandardMap());
  EXPECT_EQ(font->ToUnicode(Code(0x41)), L'A');
  // With an encoding: its names for Unicode, the symbol cmap for glyphs.
  auto encoded = Embedded(symbol, 4, "/Encoding << /Differences [ 65 /Z ] >>");
  EXPECT_EQ(encoded->GetGlyphIndex(Code(0x41)), GlyphOf(*encoded, FT_ENCODING_MS_SYMBOL, 0xF041));
  EXPECT_EQ(encoded->ToUnicode(Code(0x41)), L'Z');

  // Each code looks in the symbol charmap at 0xF000 + code, then at the
  // code itself, then in the Macintosh Roman charmap; a code outside the
  // 0xF0xx range does not stand in for its low byte.
  const std::string mixed = Fixture("symbol-mixed");
  ASSERT_FALSE(mixed.empty());
  auto both = Embedded(mixed, 4, "");
  ASSERT_NE(both, nullptr);
  struct Row {
    unsigned code;
    FT_Encoding charmap;
    FT_ULong at;
  } rows[] = {{0x21, FT_ENCODING_MS_SYMBOL, 0xF021}, {0x41, FT_ENCODING_MS_SYMBOL, 0xF041},
              {0x55, FT_ENCODING_MS_SYMBOL, 0x55},   {0x61, FT_ENCODING_APPLE_ROMAN, 0x61},
              {0x7A, FT_ENCODING_APPLE_ROMAN, 0x7A}};
  for (const Row& r : rows) {
    EXPECT_EQ(both->GetGlyphIndex(Code(r.code)), GlyphOf(*both, r.charmap, r.at)) << r.code;
    EXPECT_NE(both->GetGlyphIndex(Code(r.code)), 0u) << r.code;
  }

  const std::string macRoman = Fixture("macroman-only");
  ASSERT_FALSE(macRoman.empty());
  auto mac = Embedded(macRoman, 32, "/Encoding << /Differences [ 65 /notequal /Euro /NoSuchName ] >>");
  ASSERT_NE(mac, nullptr);
  EXPECT_EQ(mac->GetGlyphIndex(Code(0x41)), GlyphOf(*mac, FT_ENCODING_APPLE_ROMAN, 0xAD));
  EXPECT_NE(mac->GetGlyphIndex(Code(0x41)), 0u);
  EXPECT_EQ(mac->GetGlyphIndex(Code(0x42)), GlyphOf(*mac, FT_ENCODING_APPLE_ROMAN, 0xDB));
  EXPECT_EQ(mac->GetEncoding().count(0x43), 0u);

  const std::string bare = Fixture("no-cmap");
  ASSERT_FALSE(bare.empty());
  auto identity = Embedded(bare, 32, "/Encoding /WinAnsiEncoding");
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(identity->GetEncoding(), StandardEncodings::StandardMap());
  for (unsigned code : {0u, 0x41u, 0xFFu}) EXPECT_EQ(identity->GetGlyphIndex(Code(code)), code);
}

// What a code takes from the face when every width of it is read at once:
// the whole width map over the charmap it walks, then the code's glyph in
// that charmap (0 for a glyph the map lacks).
std::vector<float> WholeMapWidths(const FreeTypeFace& face) {
  std::vector<float> widths(256, -1);
  std::lock_guard<std::recursive_mutex> lock(face.GetLock());
  const std::map<std::uint16_t, float> map = face.GetGlyphWidths();
  for (unsigned code = 0; code < widths.size(); ++code) {
    const FT_UInt glyph = FT_Get_Char_Index(face.GetFace(), code);
    const auto it = glyph <= 0xFFFF ? map.find(static_cast<std::uint16_t>(glyph)) : map.end();
    widths[code] = it == map.end() ? 0 : it->second / 1000;
  }
  return widths;
}

TEST_F(TrueTypeFonts, UnlistedCodesTakeWhatTheWholeWidthMapGives) {
  // Codes without /Widths, asked for by several threads at once in different
  // orders: each code's width is loaded on its own, and must come out as the
  // whole map gives it, 0 for codes whose glyph the walk does not reach, the
  // .notdef advance for every code of a program without a charmap.
  struct Row {
    const char* name;
    std::string program;
    const char* subtype;
  };
  const std::vector<Row> rows = {
      {"TrueType with a Unicode cmap", ReadFile(kLiberationSans), "TrueType"},
      {"symbol cmap only", Fixture("symbol"), "TrueType"},
      {"Macintosh Roman cmap only", Fixture("macroman-only"), "TrueType"},
      {"no cmap", Fixture("no-cmap"), "TrueType"},
      {"Type 1", ReadFile(kNimbusSans), "Type1"},
  };
  constexpr int kThreads = 4;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_FALSE(r.program.empty()) << "python3-fonttools could not make the fixture";
    const std::string key = std::string(r.subtype) == "Type1" ? "FontFile" : "FontFile2";
    auto font = LoadAs<SymbolFontResource>(std::string("<< /Type /Font /Subtype /") + r.subtype +
                                           " /BaseFont /ABCDEF+Sans /FontDescriptor << /FontName /ABCDEF+Sans"
                                           " /Flags 32 " + Program(key.c_str(), r.program) + " >> >>");
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->GetFace(), nullptr);
    std::vector<std::vector<float>> seen(kThreads, std::vector<float>(256, -1));
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        for (unsigned n = 0; n < 256; ++n) {
          const unsigned code = t % 2 == 0 ? n : 255 - n;
          seen[t][code] = font->GetGlyphWidth(Code(code));
        }
      });
    for (auto& t : threads) t.join();
    // On the font's own face, whose current charmap (the one the font's
    // loading left) is the one its widths were read in.
    const std::vector<float> expected = WholeMapWidths(*font->GetFace());
    for (int t = 0; t < kThreads; ++t)
      for (unsigned code = 0; code < 256; ++code) ASSERT_EQ(seen[t][code], expected[code]) << "code " << code;
    // Not a degenerate case: some codes advance.
    EXPECT_GT(*std::max_element(expected.begin(), expected.end()), 0.0f);
  }
}

TEST_F(TrueTypeFonts, ProgramsOfTheWrongKindAndDamagedOnes) {
  const std::string type1 = ReadFile(kNimbusSans);
  for (const std::string& program : {Program("FontFile", type1), Program("FontFile2", "not a font")}) {
    auto font = LoadAs<TrueTypeFontResource>(
        "<< /Type /Font /Subtype /TrueType /BaseFont /Foo /FontDescriptor << /FontName /Foo /Flags 34 " + program +
        " >> >>");
    ASSERT_NE(font, nullptr) << program;
    EXPECT_EQ(font->GetSubstitution(), FontResource::kLastResort);
    EXPECT_EQ(PsName(font->GetFace()), "NimbusRoman-Regular");
    EXPECT_NE(font->GetGlyphIndex(Code(0x41)), 0u);  // drawn through the substitute's glyph names
  }
}

TEST(TrueTypeTables, GlyphNameMappingRule) {
  const std::pair<const char*, std::string> rows[] = {
      {"uni20AC", std::string("\x20\xAC", 2)},
      {"uni20ac", ""},
      {"uniD835", ""},
      {"u1F600", std::string("\xF6\x00", 2)},
      {"a.sc", std::string("\x00\x61", 2)},
      {"f_f_i", std::string("\x00\x66\x00\x66\x00\x69", 6)},
      {"_A__B_", std::string("\x00\x41\x00\x42", 4)},
      {"g99", std::string("\x00\x00", 2)},
  };
  for (const auto& [name, bytes] : rows) EXPECT_EQ(TrueTypeFontResource::MapGlyphNameToCharString(name), bytes) << name;

  std::uint32_t value = 7;
  EXPECT_TRUE(HexStringToCharCode("", &value));
  EXPECT_EQ(value, 0u);
  EXPECT_TRUE(HexStringToCharCode("0F0A", &value));
  EXPECT_EQ(value, 0x0F0Au);
  EXPECT_FALSE(HexStringToCharCode("0f0a", &value));
  EXPECT_FALSE(HexStringToCharCode("12G", &value));
  EXPECT_FALSE(HexStringToCharCode("12", nullptr));
}

TEST(TrueTypeTables, MacOSGlyphList) {
  const auto& list = TrueTypeFontResource::MacOSGlyphList();
  EXPECT_EQ(list.size(), 222u);
  std::map<int, int> names;
  for (const auto& [name, code] : list) ++names[code];
  for (int code = 0x20; code <= 0xFF; ++code) {
    const int expected = code == 0x7F || code == 0xCA ? 0 : 1;
    EXPECT_EQ(names[code], expected) << std::hex << code;
  }
  EXPECT_EQ(list.at("space"), 0x20);
  EXPECT_EQ(list.at("Euro"), 0xDB);
  EXPECT_EQ(list.at("notequal"), 0xAD);
  EXPECT_EQ(list.at("apple"), 0xF0);
  for (const char* absent : {".notdef", "currency", "Lslash", "minus", "dcroat", "onehalf", "nonbreakingspace"})
    EXPECT_EQ(list.count(absent), 0u) << absent;
}

// ------------------------------------------------------- symbol-font layer

class RecordingOutline : public IOutlineConverter {
 public:
  void MoveTo(const Math::Point& p) override { Add(p); }
  void LineTo(const Math::Point& p) override { Add(p); }
  void ConicTo(const Math::Point& c, const Math::Point& e) override { Add(c), Add(e); }
  void CubicTo(const Math::Point& c1, const Math::Point& c2, const Math::Point& e) override { Add(c1), Add(c2), Add(e); }
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;

 private:
  void Add(const Math::Point& p) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
};

TEST_F(Fonts, OutlinesOfSubstitutesAreStretchedToTheWidth) {
  auto own = LoadAs<Type1FontResource>("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  auto substitute = LoadAs<Type1FontResource>(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /FontName /Foo /Flags 32 >> >>");
  ASSERT_EQ(substitute->GetSubstitution(), FontResource::kLastResort);
  const unsigned glyph = own->GetGlyphIndex(Code(0x48));  // H, 722 wide
  ASSERT_EQ(glyph, substitute->GetGlyphIndex(Code(0x48)));
  RecordingOutline natural, asked, stretched;
  own->GetOutline(glyph, 0, natural);
  own->GetOutline(glyph, 1444, asked);
  substitute->GetOutline(glyph, 1444, stretched);
  EXPECT_FLOAT_EQ(asked.maxX, natural.maxX);
  EXPECT_NEAR(stretched.maxX - stretched.minX, 2 * (natural.maxX - natural.minX), 1.0f);
  EXPECT_FLOAT_EQ(stretched.maxY, natural.maxY);
  EXPECT_FLOAT_EQ(stretched.minY, natural.minY);

  // Drawn again, from what the faces keep: the same segments as FreeType's
  // own, the substitute's stretched and the font's own program at its own
  // width whatever is asked.
  for (int again = 0; again < 2; ++again) {
    Segments ownAsked, substituteStretched;
    own->GetOutline(glyph, 1444, ownAsked);
    substitute->GetOutline(glyph, 1444, substituteStretched);
    ASSERT_FALSE(ownAsked.kinds.empty());
    EXPECT_TRUE(ownAsked == Direct(*own->GetFace(), glyph, 0));
    EXPECT_TRUE(substituteStretched == Direct(*substitute->GetFace(), glyph, 1444));
    EXPECT_FALSE(substituteStretched == Direct(*substitute->GetFace(), glyph, 0));
  }
}

TEST_F(Fonts, StyleComesFromTheFaceFirstAndIsKept) {
  auto boldItalic = Load("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-BoldOblique >>");
  EXPECT_EQ(boldItalic->GetFontStyle(), FontFamily::kBoldItalic);
  // The face says regular, so the name decides.
  auto named = Load("<< /Type /Font /Subtype /Type1 /BaseFont /Foo-Italic"
                    " /FontDescriptor << /FontName /Foo-Italic /Flags 32 " +
                    Program("FontFile", ReadFile(kNimbusSans)) + " >> >>");
  EXPECT_EQ(named->GetFontStyle(), FontFamily::kItalic);
  EXPECT_EQ(named->GetFontStyle(), FontFamily::kItalic);
}

// ----------------------------------------------------- document repository

TEST_F(Fonts, RepositoryCachesFontsAndListsTheirFamilies) {
  const PDFObjectReference ref = pdf_.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>");
  auto first = pdf_.Repo().LoadFontResource(&ref, nullptr);
  auto second = pdf_.Repo().LoadFontResource(&ref, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(pdf_.Repo().LoadFontResource(nullptr, nullptr), nullptr);

  const FontFamilyHandle handle = first->GetFamilyHandle();
  FontFamily family;
  ASSERT_TRUE(pdf_.Repo().FindFontFamily(handle, family));
  ASSERT_TRUE(family.IsSupportStyle(FontFamily::kBold));
  EXPECT_FALSE(family.IsSupportStyle(FontFamily::kRegular));
  EXPECT_EQ(family.GetHandle(FontFamily::kBold)->documentFont, first);
  EXPECT_TRUE(family.GetHandle(FontFamily::kBold)->name.empty());
  EXPECT_EQ(pdf_.Repo().GetDocFontList().count(handle), 1u);

  // A second font of the same family and style takes the slot.
  auto other = Load("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  ASSERT_NE(other, first);
  ASSERT_TRUE(pdf_.Repo().FindFontFamily(handle, family));
  EXPECT_EQ(family.GetHandle(FontFamily::kBold)->documentFont, other);
  // The first loaded again (a later page that shows it) takes it back.
  EXPECT_EQ(pdf_.Repo().LoadFontResource(&ref, nullptr), first);
  ASSERT_TRUE(pdf_.Repo().FindFontFamily(handle, family));
  EXPECT_EQ(family.GetHandle(FontFamily::kBold)->documentFont, first);

  FontFamily untouched;
  EXPECT_FALSE(pdf_.Repo().FindFontFamily(FontFamilyHandle{L"No Such Family", 1}, untouched));
  EXPECT_FALSE(untouched.IsSupportStyle(FontFamily::kRegular));
  EXPECT_THROW(untouched.IsSupportStyle(4), std::logic_error);
  EXPECT_THROW(untouched.IsSupportStyle(-1), std::logic_error);

  pdf_.Repo().InsertIntoFontSourceMap("", first);
  pdf_.Repo().InsertIntoFontSourceMap("Sans", nullptr);
  EXPECT_EQ(pdf_.Repo().FindInFontSourceMap(""), nullptr);
  EXPECT_EQ(pdf_.Repo().FindInFontSourceMap("Sans"), nullptr);
  pdf_.Repo().InsertIntoFontSourceMap("Sans", first);
  pdf_.Repo().InsertIntoFontSourceMap("Sans", other);
  EXPECT_EQ(pdf_.Repo().FindInFontSourceMap("Sans"), first);
}

// Two families, two fonts each, loaded in turns as pages that mix them
// would: after every load each family names the last of its own fonts
// loaded, whatever the other family's loads did in between.
TEST_F(Fonts, EachFamilyNamesItsLastLoadedFontWhileAnotherFamilyLoadsToo) {
  Repository& repository = pdf_.Repo();
  const PDFObjectReference refs[] = {
      pdf_.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"),
      pdf_.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"),
      pdf_.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>"),
      pdf_.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>")};
  std::shared_ptr<FontResource> fonts[4];
  for (int k = 0; k < 4; ++k) ASSERT_NE(fonts[k] = repository.LoadFontResource(&refs[k], nullptr), nullptr);
  const FontFamilyHandle families[] = {fonts[0]->GetFamilyHandle(), fonts[2]->GetFamilyHandle()};
  ASSERT_TRUE(families[0] == fonts[1]->GetFamilyHandle());
  ASSERT_TRUE(families[1] == fonts[3]->GetFamilyHandle());
  ASSERT_FALSE(families[0] == families[1]);
  int last[] = {1, 3};
  for (int k : {0, 2, 1, 0, 3, 3, 0, 2, 1, 1, 2, 0}) {
    EXPECT_EQ(repository.LoadFontResource(&refs[k], nullptr), fonts[k]);
    last[k / 2] = k;
    const FontFamilyList listed = repository.GetDocFontList();
    for (int f = 0; f < 2; ++f) {
      const auto it = listed.find(families[f]);
      ASSERT_NE(it, listed.end());
      EXPECT_EQ(it->second.GetHandle(FontFamily::kBold)->documentFont, fonts[last[f]])
          << "family " << f << " after font " << k;
    }
  }
}

TEST_F(Fonts, DefaultFontsAreMadeOnceWhileTheFileKnowsThem) {
  Repository& repository = pdf_.Repo();
  auto helvetica = repository.GetHelveticaFont();
  ASSERT_NE(helvetica, nullptr);
  EXPECT_EQ(helvetica, repository.GetHelveticaFont());
  EXPECT_EQ(std::dynamic_pointer_cast<GlyphableFontResource>(helvetica)->GetBaseFontName(), "Helvetica");
  ASSERT_TRUE(helvetica->IsIndirect());
  const PDFObjectDict* dict =
      pdf_.File().GetObjByID(helvetica->GetReference()->GetNumber())->GetDirect<PDFObjectDict>(pdf_.File());
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(dict->Count(), 3u);
  for (const auto& [getter, base] : {std::pair{&Repository::GetTimesFont, "Times-Roman"},
                                     std::pair{&Repository::GetZapfDingbatsFont, "ZapfDingbats"}}) {
    auto font = (repository.*getter)();
    ASSERT_NE(font, nullptr) << base;
    EXPECT_EQ(std::dynamic_pointer_cast<GlyphableFontResource>(font)->GetBaseFontName(), base);
    EXPECT_EQ(font->GetSubstitution(), FontResource::kOwnProgram) << base;
  }
}

TEST(FontFamilies, HandlesOrderAndFallbackRows) {
  const FontFamilyHandle arial0{L"Arial", 0}, arial1{L"Arial", 1}, black0{L"Arial Black", 0};
  EXPECT_TRUE(arial0 < arial1);
  EXPECT_TRUE(arial1 < black0);
  EXPECT_FALSE(arial1 < arial0);
  EXPECT_FALSE(arial0 == arial1);
  EXPECT_TRUE(arial0 == (FontFamilyHandle{L"Arial", 0}));
  const int rows[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {2, 3, 0, 1}, {3, 1, 2, 0}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(fallbackStyles[i][j], rows[i][j]) << i << " " << j;
}

TEST(FontFamilies, InstalledFamiliesComeFromTheCatalogue) {
  fonttests::FakeList list;
  list.Add(1, "Sans-Regular", "Sans Regular", "Sans", 0);
  list.Add(1, "Sans-Bold", "Sans Bold", "Sans", 1);
  list.Add(1, "Sans-Bold2", "Sans Bold Two", "Sans", 1);  // same slot: the later name
  list.Add(0, "Sans-PS", "Sans PS", "Sans", 0);
  list.Add(1, "Odd", "Odd", "Odd", 4);  // no such style
  const std::shared_ptr<FontSource> saved = Repository::m_SysFonts;
  Repository::m_SysFonts = std::make_shared<FontSource>([&list] { return static_cast<const IFontSourceInfo*>(&list); });
  {
    ResourceFile pdf;
    const FontFamilyList& installed = pdf.Repo().GetSysFontList();
    ASSERT_EQ(installed.size(), 2u);
    const FontFamily& sans = installed.at(FontFamilyHandle{L"Sans", 1});
    EXPECT_EQ(sans.GetHandle(0)->name, "Sans Regular");
    EXPECT_EQ(sans.GetHandle(1)->name, "Sans Bold Two");
    EXPECT_FALSE(sans.IsSupportStyle(2));
    EXPECT_EQ(installed.at(FontFamilyHandle{L"Sans", 0}).GetHandle(0)->name, "Sans PS");
    // The all-families list shares the handles.
    FontFamily copy;
    ASSERT_TRUE(pdf.Repo().FindFontFamily(FontFamilyHandle{L"Sans", 1}, copy));
    EXPECT_EQ(copy.GetHandle(1), sans.GetHandle(1));
    EXPECT_TRUE(pdf.Repo().GetDocFontList().empty());
  }
  Repository::m_SysFonts = saved;
}

// Neither a new document nor its embedded fonts ask for the installed fonts;
// the first use of the families does, and the document's fonts loaded before
// join the installed family they belong to, sharing its handle.
TEST(FontFamilies, InstalledFamiliesAreTakenOnFirstUse) {
  // Filled in once the font has told its family: nothing may have read it
  // before.
  fonttests::FakeList list;
  std::atomic<int> asked{0};
  const std::shared_ptr<FontSource> saved = Repository::m_SysFonts;
  Repository::m_SysFonts = std::make_shared<FontSource>([&] {
    ++asked;
    return static_cast<const IFontSourceInfo*>(&list);
  });
  {
    ResourceFile pdf;
    const PDFObjectReference program = pdf.AddStream("<< >>", ReadFile(kNimbusSans));
    const PDFObjectReference ref = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Nimbus-Italic"
                                           " /FontDescriptor << /FontName /Nimbus-Italic /Flags 32 /FontFile " +
                                           std::to_string(program.GetNumber()) + " 0 R >> >>");
    const std::shared_ptr<FontResource> font = pdf.Repo().LoadFontResource(&ref, nullptr);
    ASSERT_NE(font, nullptr);
    const FontFamilyHandle handle = font->GetFamilyHandle();
    ASSERT_EQ(font->GetFontStyle(), FontFamily::kItalic);
    EXPECT_EQ(asked.load(), 0);
    const std::string familyName = WideCharToUtf8(handle.familyName);
    list.Add(handle.fontType, "Nimbus-Regular", "Nimbus Regular", familyName, FontFamily::kRegular);
    list.Add(handle.fontType, "Nimbus-Italic", "Nimbus Italic", familyName, FontFamily::kItalic);
    EXPECT_EQ(pdf.Repo().GetDocFontList().count(handle), 1u);
    EXPECT_EQ(asked.load(), 0);

    FontFamily family;
    ASSERT_TRUE(pdf.Repo().FindFontFamily(handle, family));
    EXPECT_EQ(asked.load(), 1);
    ASSERT_NE(family.GetHandle(FontFamily::kItalic), nullptr);
    EXPECT_EQ(family.GetHandle(FontFamily::kItalic)->name, "Nimbus Italic");
    EXPECT_EQ(family.GetHandle(FontFamily::kItalic)->documentFont, font);
    ASSERT_NE(family.GetHandle(FontFamily::kRegular), nullptr);
    EXPECT_EQ(family.GetHandle(FontFamily::kRegular)->documentFont, nullptr);
    const FontFamilyList& installed = pdf.Repo().GetSysFontList();
    ASSERT_EQ(installed.count(handle), 1u);
    EXPECT_EQ(installed.at(handle).GetHandle(FontFamily::kItalic), family.GetHandle(FontFamily::kItalic));
    // A font loaded afterwards goes straight into the joint list.
    FontFamily before;
    ASSERT_TRUE(pdf.Repo().FindFontFamily(handle, before));
    const PDFObjectReference again = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Nimbus-Italic"
                                             " /FontDescriptor << /FontName /Nimbus-Italic /Flags 32 /FontFile " +
                                             std::to_string(program.GetNumber()) + " 0 R >> >>");
    const std::shared_ptr<FontResource> second = pdf.Repo().LoadFontResource(&again, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, font);
    ASSERT_TRUE(pdf.Repo().FindFontFamily(handle, family));
    EXPECT_EQ(family.GetHandle(FontFamily::kItalic)->documentFont, second);
    EXPECT_EQ(asked.load(), 1);
  }
  Repository::m_SysFonts = saved;
}

// One font of each kind, each its own object: a standard Type 1 font, an
// embedded TrueType program, a Type 3 font with resources of its own (its
// load reads colour spaces for them) and a composite font over an embedded
// descendant.
class FontThreads : public Fonts {
 protected:
  std::vector<PDFObjectReference> AddEveryKind() {
    const std::string program = ReadFile(kLiberationSans);
    EXPECT_FALSE(program.empty()) << kLiberationSans;
    const std::string descriptor = "/FontDescriptor << /FontName /ABCDEF+Sans /Flags 32 /FontBBox [0 -200 1000 800] " +
                                   Program("FontFile2", program) + " >>";
    const PDFObjectReference descendant = pdf_.Add(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Sans "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> " +
        descriptor + " >>");
    return {
        pdf_.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"),
        pdf_.Add("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Sans " + descriptor + " >>"),
        pdf_.Add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> "
                 "/Encoding /WinAnsiEncoding /Resources << /ColorSpace << /CS0 [/Indexed /DeviceRGB 0 <FF0000>] >> >> >>"),
        pdf_.Add("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Sans /Encoding /Identity-H /DescendantFonts [" +
                 Ref(descendant) + "] >>"),
    };
  }
};

// A thread that holds the repository's lock for long (parsing Type 3 glyphs,
// loading a form) does not hold up font loads on other threads, and can wait
// for one of them itself.
TEST_F(FontThreads, FontsLoadWhileAnotherThreadHoldsTheRepositoryLock) {
  Repository& repository = pdf_.Repo();
  for (const PDFObjectReference& ref : AddEveryKind()) {
    SCOPED_TRACE(ref.GetNumber());
    std::unique_lock<OwnedRecursiveMutex> held(repository.GetLock());
    std::future<std::shared_ptr<FontResource>> loading =
        std::async(std::launch::async, [&] { return repository.LoadFontResource(&ref, nullptr); });
    // A bound on a wait that must not happen, far above any font's load.
    const bool finished = loading.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(finished) << "the load waited for the repository's lock";
    const std::shared_ptr<FontResource> here = finished ? repository.LoadFontResource(&ref, nullptr) : nullptr;
    held.unlock();
    const std::shared_ptr<FontResource> there = loading.get();
    ASSERT_NE(there, nullptr);
    EXPECT_TRUE(there->IsLoaded());
    if (finished) {
      EXPECT_EQ(here, there);
    }
  }
}

// Eight threads loading two fonts of one family and style over and over,
// as the pages that show them are drawn: once they are done, the family
// names the font loaded last, whichever it is. (A family found shares its
// handles with the repository's lists, so it is read only after the loads.)
TEST_F(FontThreads, TheFamilyOfFontsLoadedByEightThreadsNamesTheLastLoaded) {
  Repository& repository = pdf_.Repo();
  const PDFObjectReference refs[] = {
      pdf_.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"),
      pdf_.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")};
  const std::shared_ptr<FontResource> fonts[] = {repository.LoadFontResource(&refs[0], nullptr),
                                                 repository.LoadFontResource(&refs[1], nullptr)};
  ASSERT_NE(fonts[0], nullptr);
  ASSERT_NE(fonts[1], nullptr);
  const FontFamilyHandle handle = fonts[0]->GetFamilyHandle();
  ASSERT_TRUE(handle == fonts[1]->GetFamilyHandle());
  auto named = [&] {
    FontFamily family;
    return repository.FindFontFamily(handle, family) ? family.GetHandle(FontFamily::kBold)->documentFont : nullptr;
  };
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  std::atomic<int> missing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r)
        if (repository.LoadFontResource(&refs[(r + t) % 2], nullptr) != fonts[(r + t) % 2]) ++missing;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(missing, 0);
  const std::shared_ptr<FontResource> afterThreads = named();
  EXPECT_TRUE(afterThreads == fonts[0] || afterThreads == fonts[1]);
  for (int last : {0, 1, 1, 0}) {
    repository.LoadFontResource(&refs[last], nullptr);
    EXPECT_EQ(named(), fonts[last]) << last;
    FontFamily inDocument = repository.GetDocFontList()[handle];
    EXPECT_EQ(inDocument.GetHandle(FontFamily::kBold)->documentFont, fonts[last]) << last;
  }
}

// Eight threads find the characters of one font's bytes at once, each from
// another byte on: every answer is the one a thread alone finds in a font
// of the same dictionary.
TEST_F(FontThreads, ThreadsFindingCharactersOfOneFontAgree) {
  const std::string dict =
      "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /FontName /Foo /Flags 32 >>"
      " /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 65 /g23 66 /A 200 /Euro ] >> >>";
  const PDFObjectReference sharedRef = pdf_.Add(dict), aloneRef = pdf_.Add(dict);
  const std::shared_ptr<FontResource> shared = pdf_.Repo().LoadFontResource(&sharedRef, nullptr);
  const std::shared_ptr<FontResource> alone = pdf_.Repo().LoadFontResource(&aloneRef, nullptr);
  ASSERT_NE(shared, nullptr);
  ASSERT_NE(alone, nullptr);
  ASSERT_NE(shared, alone);
  constexpr unsigned kBytes = 256;
  std::vector<wchar_t> mapped(kBytes), encoded(kBytes);
  for (unsigned byte = 0; byte < kBytes; ++byte) {
    mapped[byte] = alone->ToUnicode(Code(byte));
    encoded[byte] = alone->ToUnicodeFromEncoding(Code(byte));
  }
  EXPECT_EQ(mapped[0x80], 0x20AC);
  EXPECT_EQ(mapped[200], 0x20AC);
  constexpr int kThreads = 8;
  std::atomic<int> waiting{kThreads}, wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      for (unsigned k = 0; k < kBytes; ++k) {
        const unsigned byte = (k + unsigned(t) * 32) % kBytes;
        if (t % 2 && shared->ToUnicodeFromEncoding(Code(byte)) != encoded[byte]) ++wrong;
        if (shared->ToUnicode(Code(byte)) != mapped[byte]) ++wrong;
        if (shared->ToUnicodeFromEncoding(Code(byte)) != encoded[byte]) ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
}

// Eight threads let go at once, each asking for every font in its own order:
// each font is one object for all of them, the one the repository keeps.
TEST_F(FontThreads, ThreadsAskingForOneFontAtOnceGetOneInstance) {
  Repository& repository = pdf_.Repo();
  constexpr int kThreads = 8;
  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; ++round) {
    // New objects each round: the font families keep the fonts of the last.
    const std::vector<PDFObjectReference> refs = AddEveryKind();
    std::vector<std::vector<std::shared_ptr<FontResource>>> got(kThreads,
                                                                std::vector<std::shared_ptr<FontResource>>(refs.size()));
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        for (size_t k = 0; k < refs.size(); ++k) {
          const size_t i = (k + size_t(t)) % refs.size();
          got[size_t(t)][i] = repository.LoadFontResource(&refs[i], nullptr);
        }
      });
    for (auto& th : threads) th.join();
    for (size_t i = 0; i < refs.size(); ++i) {
      std::set<const FontResource*> seen;
      for (int t = 0; t < kThreads; ++t) seen.insert(got[size_t(t)][i].get());
      ASSERT_EQ(seen.size(), 1u) << "round " << round << ", object " << refs[i].GetNumber();
      EXPECT_NE(*seen.begin(), nullptr);
      EXPECT_EQ(repository.LoadFontResource(&refs[i], nullptr).get(), *seen.begin());
    }
  }
}

// Eight pages of one resources dictionary, one a thread, let go at once,
// each asking for the fonts in its own order as its content names them: a
// thread that finds a font being loaded by another loads the page's other
// fonts meanwhile. Each font is still one object for every thread, and each
// page holds under each name the font of that name's object.
TEST_F(FontThreads, PagesAskingForTheirFontsAtOnceHoldOneFontUnderEachName) {
  Repository& repository = pdf_.Repo();
  constexpr int kThreads = 8;
  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; ++round) {
    const std::vector<PDFObjectReference> refs = AddEveryKind();
    std::string fonts = "<< /Font <<";
    for (size_t i = 0; i < refs.size(); ++i) fonts += " /F" + std::to_string(i) + " " + Ref(refs[i]);
    const PDFObjectReference resourcesRef = pdf_.Add(fonts + " >> >>");
    const auto* resources = pdf_.File().GetObjByID(resourcesRef.GetNumber())->GetDirect<PDFObjectDict>(pdf_.File());
    ASSERT_NE(resources, nullptr);
    using Fonts = std::vector<std::shared_ptr<Resource>>;
    std::vector<Fonts> asked(kThreads, Fonts(refs.size())), held(kThreads, Fonts(refs.size()));
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        auto page = std::make_shared<PageRepository>(repository);
        page->Load(*resources);
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        for (size_t k = 0; k < refs.size(); ++k) {
          const size_t i = (k + size_t(t)) % refs.size();
          const std::string name = "F" + std::to_string(i);
          // As the content builder asks: what the page holds, or a load.
          std::shared_ptr<Resource> font = page->Held(name, Resource::kFont);
          if (!font) {
            font = repository.LoadFontResource(&refs[i], page);
            page->SetResource(name, font);
          }
          asked[size_t(t)][i] = font;
        }
        for (size_t i = 0; i < refs.size(); ++i)
          held[size_t(t)][i] = page->Held("F" + std::to_string(i), Resource::kFont);
      });
    for (auto& th : threads) th.join();
    for (size_t i = 0; i < refs.size(); ++i) {
      const std::shared_ptr<FontResource> kept = repository.LoadFontResource(&refs[i], nullptr);
      ASSERT_NE(kept, nullptr) << "round " << round << ", F" << i;
      for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(asked[size_t(t)][i], kept) << "round " << round << ", thread " << t << ", F" << i;
        EXPECT_EQ(held[size_t(t)][i], kept) << "round " << round << ", thread " << t << ", F" << i;
      }
    }
  }
}

// A simple font whose widths list every code its encoding draws, given a
// code for a character outside WinAnsi: the list grows to reach a free code
// below it, and the codes it grows over keep the width readers gave them
// (the descriptor's missing width). A width typed into the font loaded anew
// and used there is written by the save of the font the page was read
// with, which is the one the page holds and saves.
TEST_F(Fonts, AFontLoadedAnewForATypedCodeKeepsTheOldWidthsAndSavesWithTheOldFont) {
  const std::string program = ReadFile(kLiberationSans);
  ASSERT_FALSE(program.empty()) << kLiberationSans;
  constexpr unsigned kFirst = 32, kLast = 126;
  constexpr float kMissing = 250, kListed = 500;
  std::string widths;
  for (unsigned c = kFirst; c <= kLast; ++c) widths += std::to_string(int(kListed)) + " ";
  const PDFObjectReference ref = pdf_.Add(
      "<< /Type /Font /Subtype /TrueType /BaseFont /Sans /Encoding /WinAnsiEncoding /FirstChar " +
      std::to_string(kFirst) + " /LastChar " + std::to_string(kLast) + " /Widths [" + widths +
      "] /FontDescriptor << /FontName /Sans /Flags 32 /FontBBox [-203 -303 1050 910] /MissingWidth " +
      std::to_string(int(kMissing)) + " " + Program("FontFile2", program) + " >> >>");
  const std::shared_ptr<FontResource> read = pdf_.Repo().LoadFontResource(&ref, nullptr);
  ASSERT_NE(read, nullptr);
  std::vector<float> before;
  for (unsigned k = 0; k < 256; ++k) before.push_back(read->GetGlyphWidth(Code(k)));

  const std::shared_ptr<FontResource> grown = GiveCodeToCharacter(pdf_.Repo(), read, L'\u0142');
  ASSERT_NE(grown, nullptr);
  const FontResource::Codes given = grown->ToCharCode(L'\u0142');
  ASSERT_EQ(given.size(), 1u);
  const unsigned code = static_cast<std::uint8_t>(given[0]);
  EXPECT_LT(code, kFirst);
  for (unsigned k = 0; k < 256; ++k) {
    if (k == code) continue;
    EXPECT_EQ(grown->GetGlyphWidth(Code(k)), before[k]) << "code " << k;
  }
  const auto* simple = dynamic_cast<const SimpleFontResource*>(grown.get());
  ASSERT_NE(simple, nullptr);
  for (unsigned k = code + 1; k < kFirst; ++k)
    EXPECT_EQ(simple->GetWidths().at(k - simple->GetFirstChar()) * 1000, kMissing) << "code " << k;

  // Euro's WinAnsi code lies past the list: typed into the new font, it
  // takes its glyph's advance, which the old font's save writes.
  const FontResource::Codes euro = grown->ToCharCode(L'\u20ac');
  ASSERT_EQ(euro, Code(0x80));
  grown->KeepTypedWidth(euro);
  grown->AddCharsToSubset(&euro, 1);
  const float typed = grown->GetGlyphWidth(euro);
  ASSERT_GT(typed, 0.0f);
  std::unique_ptr<PDFObject> saved(read->Save(pdf_.Repo(), nullptr));
  ASSERT_NE(saved, nullptr);
  const auto* dict = pdf_.File().GetObjByID(ref.GetNumber())->GetDirect<PDFObjectDict>(pdf_.File());
  ASSERT_NE(dict, nullptr);
  const PDFObjectNumber* first = dict->FindDirectP<PDFObjectNumber>(pdf_.File(), "FirstChar");
  const PDFObjectArray* list = dict->FindDirectP<PDFObjectArray>(pdf_.File(), "Widths");
  ASSERT_TRUE(first && list);
  const long long at = 0x80 - first->GetInt();
  ASSERT_TRUE(at >= 0 && at < static_cast<long long>(list->Count())) << "the saved widths stop before the euro";
  const PDFObjectNumber* width = list->Get(static_cast<std::size_t>(at))->GetDirect<PDFObjectNumber>(pdf_.File());
  ASSERT_NE(width, nullptr);
  EXPECT_NEAR(width->GetReal(), typed * 1000, 0.5);
}

// What a drawing thread reads of a simple font for every byte code.
struct SimpleFontReading {
  std::vector<unsigned> glyphs;
  std::vector<float> widths;
  std::vector<wchar_t> characters;
  std::vector<float> listedWidths;
  std::uint32_t firstChar = 0;
  const FontCMap* map = nullptr;
  bool operator==(const SimpleFontReading&) const = default;
};

SimpleFontReading Read(const SimpleFontResource& font) {
  SimpleFontReading r;
  for (unsigned k = 0; k < 256; ++k) {
    r.glyphs.push_back(font.GetGlyphIndex(Code(k)));
    r.widths.push_back(font.GetGlyphWidth(Code(k)));
    r.characters.push_back(font.ToUnicode(Code(k)));
  }
  r.listedWidths = font.GetWidths();
  r.firstChar = font.GetFirstChar();
  r.map = font.GetToUnicodeCMap().get();
  return r;
}

// A font embedded whole given codes for characters its program draws while
// another thread draws with it: the font being drawn reads the same glyphs,
// widths, characters and map throughout (nothing resizes or replaces its
// tables under the reader), and the font loaded from the grown dictionary,
// which the repository now gives for the object, draws and reads back each
// character, every one under a code of its own.
TEST_F(FontThreads, AFontGivenCodesWhileItIsDrawnIsLoadedAnewAndTheDrawnOneStaysWhole) {
  const std::string program = ReadFile(kLiberationSans);
  ASSERT_FALSE(program.empty()) << kLiberationSans;
  // The map reads the letters the page shows, H to o, and not u-dieresis.
  const PDFObjectReference ref = AddWholeSans(program, true, true);
  const std::shared_ptr<FontResource> drawn = pdf_.Repo().LoadFontResource(&ref, nullptr);
  const auto* simple = dynamic_cast<const SimpleFontResource*>(drawn.get());
  ASSERT_NE(simple, nullptr);
  const SimpleFontReading before = Read(*simple);

  std::atomic<bool> stop{false}, started{false};
  std::atomic<int> changed{0}, passes{0};
  std::thread reader([&] {
    do {
      if (!(Read(*simple) == before)) changed.fetch_add(1);
      passes.fetch_add(1);
      started.store(true);
    } while (!stop.load());
  });
  while (!started.load()) std::this_thread::yield();
  // l-slash and L-slash lie outside WinAnsi and take free codes in the
  // Differences and the widths; u-dieresis has its WinAnsi code, which the
  // map gains.
  const std::wstring typed = L"\u0142\u0141\u00fc";
  std::shared_ptr<FontResource> latest = drawn;
  for (wchar_t c : typed) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    std::shared_ptr<FontResource> grown = GiveCodeToCharacter(pdf_.Repo(), drawn, c);
    ASSERT_NE(grown, nullptr);
    EXPECT_NE(grown, latest);
    latest = grown;
  }
  const int seen = passes.load();
  while (passes.load() < seen + 2) std::this_thread::yield();
  stop.store(true);
  reader.join();
  EXPECT_EQ(changed.load(), 0);
  EXPECT_TRUE(Read(*simple) == before);

  EXPECT_EQ(pdf_.Repo().GetFontRepository().FindCached(ref.GetNumber()), latest);
  std::set<FontResource::Codes> codes;
  for (wchar_t c : typed) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    const FontResource::Codes code = latest->ToCharCode(c);
    ASSERT_EQ(code.size(), 1u);
    codes.insert(code);
    EXPECT_NE(latest->GetGlyphIndex(code), 0u);
    EXPECT_GT(latest->GetGlyphWidth(code), 0.0f);
    EXPECT_EQ(latest->ToUnicode(code), c);
  }
  EXPECT_EQ(codes.size(), typed.size());
  // The page's own letters read as before in the new font.
  for (unsigned k = 'H'; k <= 'o'; ++k) EXPECT_EQ(latest->ToUnicode(Code(k)), wchar_t(k));
}

// Characters given codes together, as a pasted word is: the font's
// dictionary is written and the font loaded anew once (the file gains one
// ToUnicode map, not one a character), and the font loaded reads each back
// under a code of its own. A character repeated takes one code; one the
// program lacks is left out.
TEST_F(Fonts, CharactersGivenCodesTogetherGrowTheFontOnce) {
  const std::string program = ReadFile(kLiberationSans);
  ASSERT_FALSE(program.empty()) << kLiberationSans;
  const PDFObjectReference ref = AddWholeSans(program, false);
  const std::shared_ptr<FontResource> read = pdf_.Repo().LoadFontResource(&ref, nullptr);
  ASSERT_NE(read, nullptr);
  // Object numbers taken just before and just after the growth.
  const std::uint32_t before = pdf_.Add("1").GetNumber();
  // l-slash and L-slash take free codes; u-dieresis has its WinAnsi code,
  // which the map gains; the Cherokee letter is not in the program.
  const std::wstring typed = L"\u0142\u0141\u0142\u00fc\u13a0";
  const std::shared_ptr<FontResource> grown = GiveCodesToCharacters(pdf_.Repo(), read, typed);
  const std::uint32_t after = pdf_.Add("1").GetNumber();
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(after - before - 1, 1u) << "objects the growth added";
  EXPECT_EQ(pdf_.Repo().GetFontRepository().FindCached(ref.GetNumber()), grown);
  std::set<FontResource::Codes> codes;
  for (const wchar_t c : std::wstring(L"\u0142\u0141\u00fc")) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    const FontResource::Codes code = grown->ToCharCode(c);
    ASSERT_EQ(code.size(), 1u);
    codes.insert(code);
    EXPECT_NE(grown->GetGlyphIndex(code), 0u);
    EXPECT_EQ(grown->ToUnicode(code), c);
  }
  EXPECT_EQ(codes.size(), 3u);
  EXPECT_FALSE(grown->IsHaveGlyph(L'\u13a0'));
  for (unsigned k = 'H'; k <= 'o'; ++k) EXPECT_EQ(grown->ToUnicode(Code(k)), wchar_t(k));
}

// A growth taken back and made again, as the edit that typed the
// characters is undone and redone: taken back, the file's object is the
// dictionary read (its encoding, widths and map), and the repository's
// cache and the family's document font the font read; made again, the
// grown dictionary and font, the same font object, drawing the characters.
// Neither font changes meanwhile.
TEST_F(Fonts, AGrowthTakenBackPutsTheReadDictionaryAndFontBackAndMadeAgainTheGrownOnes) {
  const std::string program = ReadFile(kLiberationSans);
  ASSERT_FALSE(program.empty()) << kLiberationSans;
  const PDFObjectReference ref = AddWholeSans(program, true);
  const std::shared_ptr<FontResource> read = pdf_.Repo().LoadFontResource(&ref, nullptr);
  ASSERT_NE(read, nullptr);
  pdf_.Repo().InsertFontIntoDocFontList(read);
  const auto dictionary = [&] {
    return std::unique_ptr<PDFObject>(pdf_.File().GetObjByID(ref.GetNumber())->Clone());
  };
  const auto documentFont = [&] {
    FontFamily family;
    EXPECT_TRUE(pdf_.Repo().FindFontFamily(read->GetFamilyHandle(), family));
    const auto handle = family.GetHandle(read->GetFontStyle());
    return handle ? handle->documentFont : nullptr;
  };
  // Objects of other kinds compare by throwing.
  const auto same = [](const std::unique_ptr<PDFObject>& a, const std::unique_ptr<PDFObject>& b) {
    try {
      return a->IsEqual(b.get());
    } catch (const std::exception&) {
      return false;
    }
  };
  const std::unique_ptr<PDFObject> asRead = dictionary();
  ASSERT_EQ(documentFont(), read);

  // l-slash takes a free code; u-dieresis its WinAnsi code, which the map
  // gains.
  const std::wstring typed = L"\u0142\u00fc";
  std::unique_ptr<FontGrowth> growth;
  const std::shared_ptr<FontResource> grown = GiveCodesToCharacters(pdf_.Repo(), read, typed, &growth);
  ASSERT_NE(grown, nullptr);
  ASSERT_NE(growth, nullptr);
  EXPECT_EQ(growth->Earlier(), read);
  EXPECT_EQ(growth->Grown(), grown);
  const std::unique_ptr<PDFObject> asGrown = dictionary();
  ASSERT_FALSE(same(asGrown, asRead));
  const auto readsTyped = [&](const FontResource& font) {
    for (const wchar_t c : typed) {
      const FontResource::Codes code = font.ToCharCode(c);
      if (code.size() != 1 || font.GetGlyphIndex(code) == 0 || font.ToUnicode(code) != c) return false;
    }
    return true;
  };
  ASSERT_TRUE(readsTyped(*grown));
  ASSERT_FALSE(readsTyped(*read));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    growth->Undo(pdf_.Repo());
    EXPECT_TRUE(same(dictionary(), asRead));
    EXPECT_EQ(pdf_.Repo().GetFontRepository().FindCached(ref.GetNumber()), read);
    EXPECT_EQ(pdf_.Repo().LoadFontResource(&ref, nullptr), read);
    EXPECT_EQ(documentFont(), read);
    EXPECT_FALSE(readsTyped(*read));
    // Grown again from the font read, a character takes the code the
    // first growth gave it: nothing of the growth taken back stays.
    growth->Redo(pdf_.Repo());
    EXPECT_TRUE(same(dictionary(), asGrown));
    EXPECT_EQ(pdf_.Repo().GetFontRepository().FindCached(ref.GetNumber()), grown);
    EXPECT_EQ(documentFont(), grown);
    EXPECT_TRUE(readsTyped(*grown));
  }
  // A growth of the font read after the first was taken back starts from
  // the dictionary read: the same codes again.
  growth->Undo(pdf_.Repo());
  std::unique_ptr<FontGrowth> again;
  const std::shared_ptr<FontResource> regrown = GiveCodesToCharacters(pdf_.Repo(), read, typed, &again);
  ASSERT_NE(regrown, nullptr);
  EXPECT_NE(regrown, grown);
  for (const wchar_t c : typed) EXPECT_EQ(regrown->ToCharCode(c), grown->ToCharCode(c)) << unsigned(c);
  again->Undo(pdf_.Repo());
  EXPECT_TRUE(same(dictionary(), asRead));
}

// ------------------------------------------------------- subset growth

// A composite subset of Liberation Sans holding "He": letters added to it
// load a fresh font each time while a thread reads the font it drew with,
// whose map, widths and glyphs stay as they were; putting the old side
// back gives the repository the old font again.
TEST_F(Fonts, ASubsetGrownWhileItIsReadLeavesTheReadFontWhole) {
  const std::string program = ReadFile(kLiberationSans);
  ASSERT_FALSE(program.empty()) << kLiberationSans;
  unsigned glyphH = 0, glyphE = 0;
  {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program.data()),
                                 static_cast<FT_Long>(program.size()), 0, &face), 0);
    glyphH = FT_Get_Char_Index(face, 'H');
    glyphE = FT_Get_Char_Index(face, 'e');
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  char map[512];
  std::snprintf(map, sizeof map,
                "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def "
                "1 begincodespacerange <0000> <FFFF> endcodespacerange 2 beginbfchar <%04X> <0048> <%04X> <0065> "
                "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end",
                glyphH, glyphE);
  const PDFObjectReference toUnicode = pdf_.AddStream("<< >>", map);
  const PDFObjectReference descendant = pdf_.Add(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+LiberationSans "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /W [" +
      std::to_string(glyphH) + " [722] " + std::to_string(glyphE) + " [556]] /FontDescriptor << /FontName "
      "/ABCDEF+LiberationSans /Flags 32 /FontBBox [-203 -303 1050 910] " + Program("FontFile2", program) + " >> >>");
  const PDFObjectReference ref =
      pdf_.Add("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+LiberationSans /Encoding /Identity-H "
               "/DescendantFonts [" + Ref(descendant) + "] /ToUnicode " + Ref(toUnicode) + " >>");
  Repository& repository = pdf_.Repo();
  const std::shared_ptr<FontResource> drawn = repository.LoadFontResource(&ref, nullptr);
  ASSERT_NE(drawn, nullptr);
  ASSERT_TRUE(drawn->IsEmbeddedSubset());
  const std::size_t entries = drawn->GetToUnicodeCMap()->GetUnicodeEntries();
  const FontResource::Codes h = drawn->ToCharCode(L'H');
  const float width = drawn->GetGlyphWidth(h);
  const unsigned glyph = drawn->GetGlyphIndex(h);

  std::atomic<bool> done{false};
  std::atomic<int> changed{0}, reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      if (drawn->GetToUnicodeCMap()->GetUnicodeEntries() != entries || drawn->GetGlyphWidth(h) != width ||
          drawn->GetGlyphIndex(h) != glyph || drawn->IsHaveGlyph(L'Z') || drawn->ToCharCode(L'Q') != drawn->ToCharCode(0))
        ++changed;
      ++reads;
    }
  });
  std::vector<SubsetGrowth> growths;
  std::shared_ptr<FontResource> latest = drawn;
  for (const wchar_t c : std::wstring(L"ZQx\u00e9")) {
    SubsetGrowth growth;
    const std::shared_ptr<FontResource> grown = ExtendSubsetForCharacter(repository, latest, c, growth);
    ASSERT_NE(grown, nullptr) << char(c);
    EXPECT_NE(grown, latest);
    EXPECT_TRUE(grown->IsHaveGlyph(c));
    EXPECT_EQ(grown->ToUnicode(grown->ToCharCode(c)), c);
    // The letters the subset had keep their codes and glyphs.
    EXPECT_EQ(grown->ToCharCode(L'H'), h);
    EXPECT_EQ(grown->GetGlyphIndex(h), glyph);
    EXPECT_EQ(repository.LoadFontResource(&ref, nullptr), grown);
    latest = grown;
    growths.push_back(growth);
  }
  // A letter the subset holds keeps its font: nothing grows.
  SubsetGrowth none;
  EXPECT_EQ(ExtendSubsetForCharacter(repository, latest, L'e', none), latest);
  EXPECT_EQ(none.grown, nullptr);
  while (reads.load() < 1) std::this_thread::yield();
  done = true;
  reader.join();
  EXPECT_EQ(changed.load(), 0);
  EXPECT_FALSE(drawn->IsHaveGlyph(L'Z'));
  // Undone last first: the first growth's old side is the font drawn.
  for (auto it = growths.rbegin(); it != growths.rend(); ++it) PutSubsetGrowthSide(repository, *it, false);
  EXPECT_EQ(repository.LoadFontResource(&ref, nullptr), drawn);
}

}  // namespace
