// Composite fonts loaded from font dictionaries of a small in-memory file:
// descendant choice, Encoding and collection CMaps, widths and vertical
// metrics (with the lenient reading of damaged groups), CID-to-glyph maps,
// Unicode both ways, subset marks and tags, and the notice for a missing
// CMap file. Runs in the font-resource test
// binary, whose environment starts the document model with an empty
// installed-font catalogue.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "../../resources/tests/ResourceTestSupport.h"
#include "FontTestHelpers.h"
#include "FontTestSupport.h"
#include "OutlineSegments.h"
#include "fonts/cmaps/FontCMap.h"
#include "fonts/faces/FreeTypeFace.h"
#include "fonts/resources/Type0FontResource.h"
#include "objects/PDFObject.h"
#include "util/TextConversion.h"

namespace {

using namespace Core;
using Core::testing::ResourceFile;
namespace fs = std::filesystem;

class Type0Fonts : public ::testing::Test {
 protected:
  std::shared_ptr<Type0FontResource> Load(const std::string& dict) {
    const PDFObjectReference ref = pdf_.Add(dict);
    std::shared_ptr<FontResource> font = pdf_.Repo().LoadFontResource(&ref, nullptr);
    auto type0 = std::dynamic_pointer_cast<Type0FontResource>(font);
    EXPECT_NE(type0, nullptr) << dict;
    return type0;
  }
  // A Type 0 font over one descendant built from the given entries.
  std::shared_ptr<Type0FontResource> Composite(const std::string& descendantEntries,
                                               const std::string& encoding = "/Identity-H",
                                               const std::string& type0Entries = "") {
    const PDFObjectReference descriptor =
        pdf_.Add("<< /Type /FontDescriptor /FontName /Sample /Flags 4 /FontBBox [0 -200 1000 800] /Ascent 905 >>");
    const PDFObjectReference descendant =
        pdf_.Add("<< /Type /Font /BaseFont /Sample /FontDescriptor " + Ref(descriptor) + " " + descendantEntries +
                 " >>");
    return Load("<< /Type /Font /Subtype /Type0 /BaseFont /Sample /Encoding " + encoding +
                " /DescendantFonts [" + Ref(descendant) + "] " + type0Entries + " >>");
  }
  static std::string Ref(const PDFObjectReference& ref) { return std::to_string(ref.GetNumber()) + " 0 R"; }

  ResourceFile pdf_;
};

const std::string kIdentity = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";
const std::string kJapan1 = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>";

FontResource::Codes Cid(unsigned cid) { return FontResource::Codes{char(cid >> 8), char(cid & 0xFF)}; }

TEST_F(Type0Fonts, DescendantSubtypeChoosesTheClass) {
  struct Row {
    const char* entries;
    bool type2;
  };
  const Row rows[] = {
      {"/Subtype /CIDFontType2", true},
      {"/Subtype /CIDFontType0", false},
      {"/Subtype /CIDFontType0 /CIDToGIDMap null", false},
      {"/Subtype /CIDFontType0 /CIDToGIDMap /Identity", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entries);
    auto font = Composite(std::string(r.entries) + " " + kIdentity);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsLoaded());
    EXPECT_EQ(dynamic_cast<Type2CIDFontResource*>(font->GetDescendant().get()) != nullptr, r.type2);
    EXPECT_EQ(font->GetDescendant()->GetCIDSystemInfo().ordering, "Identity");
    // The descriptor is the descendant's, read with a count or without.
    const FontDescription* descriptor = font->PeekFontDescriptor();
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor, font->GetDescendant()->GetFontDescriptor().get());
    EXPECT_EQ(descriptor, font->GetFontDescriptor().get());
    EXPECT_EQ(descriptor->fontName, "Sample");
  }
}

TEST_F(Type0Fonts, DamagedDictionariesFailWithTheirErrors) {
  const PDFObjectReference good = pdf_.Add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X " + kIdentity + " >>");
  const PDFObjectReference noInfo = pdf_.Add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X >>");
  const PDFObjectReference badInfo = pdf_.Add(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry /Adobe /Ordering (I) >> >>");
  const PDFObjectReference badMap =
      pdf_.Add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDToGIDMap /Other " + kIdentity + " >>");
  const PDFObjectReference numberMap =
      pdf_.Add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDToGIDMap 3 " + kIdentity + " >>");
  struct Row {
    std::string dict;
    const char* error;
  };
  const std::string head = "<< /Type /Font /Subtype /Type0 /BaseFont /X ";
  const Row rows[] = {
      {head + "/Encoding /Identity-H >>", "Dictionary have not entry: DescendantFonts"},
      {head + "/Encoding /Identity-H /DescendantFonts 5 >>", "Bad object type."},
      {head + "/Encoding /Identity-H /DescendantFonts [] >>", "Bad object type."},
      {head + "/Encoding /Identity-H /DescendantFonts [7] >>", "Bad object type."},
      {head + "/DescendantFonts [" + Ref(good) + "] >>", "Dictionary have not entry: Encoding"},
      {head + "/Encoding 3 /DescendantFonts [" + Ref(good) + "] >>", "Bad font encoding"},
      {head + "/Encoding /NoSuchCMap-H /DescendantFonts [" + Ref(good) + "] >>", "Bad font encoding"},
      {head + "/Encoding /Identity-H /DescendantFonts [" + Ref(badMap) + "] >>", "Bad CIDToGIDMap name."},
      {head + "/Encoding /Identity-H /DescendantFonts [" + Ref(numberMap) + "] >>", "Bad CIDToGIDMap object."},
  };
  // A missing or damaged collection is read as none: the font loads.
  for (const PDFObjectReference& descendant : {noInfo, badInfo}) {
    auto font = Load(head + "/Encoding /Identity-H /DescendantFonts [" + Ref(descendant) + "] >>");
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->GetDescendant()->GetCIDSystemInfo().registry.empty());
    EXPECT_EQ(font->GetCollectionCMap(), nullptr);
    EXPECT_EQ(font->ToUnicodeFromEncoding(std::string("\0\x41", 2)), L'A');
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dict);
    const PDFObjectReference ref = pdf_.Add(r.dict);
    try {
      pdf_.Repo().LoadFontResource(&ref, nullptr);
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), r.error);
    }
  }
}

TEST_F(Type0Fonts, WidthsReadLenientlyAndScale) {
  struct Row {
    const char* entries;
    std::vector<std::pair<unsigned, float>> widths;  // CID, expected width
  };
  const Row rows[] = {
      {"", {{1, 1.0f}}},
      {"/DW 800", {{1, 0.8f}}},
      {"/W [1 [500 600] 10 20 700]", {{1, 0.5f}, {2, 0.6f}, {3, 1.0f}, {9, 1.0f}, {10, 0.7f}, {20, 0.7f}, {21, 1.0f}}},
      {"/W [3 [300 400 500] 9 [900]]", {{3, 0.3f}, {4, 0.4f}, {5, 0.5f}, {6, 1.0f}, {9, 0.9f}}},
      {"/W [1 1 100 1 [200]]", {{1, 0.2f}}},  // a later group replaces
      // Groups out of CID order, overlapping: still the last width given a CID.
      {"/W [10 [100 200] 1 12 300 11 [400]]",
       {{1, 0.3f}, {9, 0.3f}, {10, 0.3f}, {11, 0.4f}, {12, 0.3f}, {13, 1.0f}}},
      {"/W [5 [500] 1 [100 200 300 400 600] 0 [50]]", {{0, 0.05f}, {1, 0.1f}, {4, 0.4f}, {5, 0.6f}, {6, 1.0f}}},
      // Damaged groups end the array; the groups before them stay.
      {"/W [20 10 500]", {{10, 1.0f}, {20, 1.0f}}},
      {"/W [5 (x)]", {{5, 1.0f}}},
      {"/W [1 [500] 20 10 300 30 [700]]", {{1, 0.5f}, {20, 1.0f}, {30, 1.0f}}},
      {"/W [1 [500] 7 8]", {{1, 0.5f}, {7, 1.0f}}},
      {"/W [1 [500] 7]", {{1, 0.5f}, {7, 1.0f}}},
      {"/W [1 [500 (x)] 3 [300]]", {{1, 1.0f}, {3, 1.0f}}},
      {"/W [/A [500]]", {{0, 1.0f}}},
      // Ranges past the highest CID are clamped there.
      {"/W [0 4294967295 500]", {{0, 0.5f}, {65535, 0.5f}, {65536, 1.0f}}},
      {"/W [70000 70001 500 2 [200]]", {{2, 0.2f}, {70000, 1.0f}}},
      {"/W [65534 [100 200 300]]", {{65534, 0.1f}, {65535, 0.2f}, {65536, 1.0f}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entries);
    auto font = Composite(std::string("/Subtype /CIDFontType2 ") + kIdentity + " " + r.entries);
    ASSERT_NE(font, nullptr);
    EXPECT_LE(font->GetDescendant()->GetWidths().size(), 65536u);
    for (const auto& [cid, width] : r.widths) {
      // CIDs past 16 bits have no Identity-H code: ask the descendant.
      const auto& widths = font->GetDescendant()->GetWidths();
      const float got = cid > 0xFFFF ? (widths.count(cid) ? widths.at(cid) : font->GetDescendant()->GetDefaultWidth())
                                     : font->GetGlyphWidth(Cid(cid));
      EXPECT_FLOAT_EQ(got, width) << "CID " << cid;
    }
  }
  auto font = Composite("/Subtype /CIDFontType2 /DW 500 " + kIdentity);
  EXPECT_FLOAT_EQ(font->GetGlyphWidth(""), 0.5f);
}

TEST_F(Type0Fonts, VerticalMetricsReadLeniently) {
  struct Row {
    const char* entries;
    unsigned cid;
    GlyphVerticalMetric expected;
  };
  const Row rows[] = {
      {"", 1, {-1000, 500, 880}},
      {"/DW2 [900 -1100]", 1, {-1100, 500, 900}},
      {"/W2 [10 [-1000 250 772]]", 10, {-1000, 250, 772}},
      {"/W2 [10 [-1000 250 772 -900 200 700]]", 11, {-900, 200, 700}},
      {"/W2 [1 3 -500 200 800]", 3, {-500, 200, 800}},
      {"/W2 [1 3 -500 200 800]", 4, {-1000, 500, 880}},
      {"/W2 [3 1 -500 200 800]", 2, {-1000, 500, 880}},
      {"/W2 [1 [-500 200 800] 5 [-1 2]]", 1, {-500, 200, 800}},
      {"/W2 [1 [-500 200 800] 5 6 -1 2]", 1, {-500, 200, 800}},
      {"/W2 [0 4294967295 -500 200 800]", 65535, {-500, 200, 800}},
      // Without a W2 entry vx is half the glyph's own width.
      {"/W [1 [600]] /DW2 [900 -1100]", 1, {-1100, 300, 900}},
      {"/DW 400", 7, {-1000, 200, 880}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entries);
    auto font = Composite(std::string("/Subtype /CIDFontType2 ") + kIdentity + " " + r.entries, "/Identity-V");
    ASSERT_NE(font, nullptr);
    const GlyphVerticalMetric m = font->GetGlyphVerticalMetric(Cid(r.cid));
    EXPECT_FLOAT_EQ(m.w1y, r.expected.w1y);
    EXPECT_FLOAT_EQ(m.vx, r.expected.vx);
    EXPECT_FLOAT_EQ(m.vy, r.expected.vy);
  }
}

TEST_F(Type0Fonts, CidToGidMapsAndGlyphIndices) {
  const PDFObjectReference map = pdf_.AddStream("<< >>", std::string("\0\0\0\5\0\7", 6));
  const PDFObjectReference odd = pdf_.AddStream("<< >>", std::string("\0\0\0\5\0", 5));
  struct Row {
    std::string entries;
    std::vector<std::pair<unsigned, unsigned>> glyphs;
  };
  const Row rows[] = {
      {"/Subtype /CIDFontType2 /CIDToGIDMap " + Ref(map), {{0, 0}, {1, 5}, {2, 7}, {3, 0}}},
      {"/Subtype /CIDFontType2 /CIDToGIDMap " + Ref(odd), {{1, 5}, {2, 0}}},
      {"/Subtype /CIDFontType2 /CIDToGIDMap /Identity", {{3, 3}, {300, 300}}},
      {"/Subtype /CIDFontType2", {{3, 3}}},
      {"/Subtype /CIDFontType0", {{3, 3}, {700, 700}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entries);
    auto font = Composite(r.entries + " " + kIdentity);
    ASSERT_NE(font, nullptr);
    for (const auto& [cid, glyph] : r.glyphs) EXPECT_EQ(font->GetGlyphIndex(Cid(cid)), glyph) << "CID " << cid;
    EXPECT_EQ(font->GetGlyphIndex(""), 0u);
  }
}

// Glyphs, widths and text of every code of one and two bytes, read through
// the Encoding's code table, are those of the CIDs a walk of the Encoding's
// ranges finds: a CMap of one- and two-byte codes and one of up to four.
TEST_F(Type0Fonts, CodeTableGivesTheCidsOfTheRangeWalk) {
  const std::string widths = "/DW 800 /W [1 [500 600] 100 200 700 843 [910]]";
  for (const std::string encoding : {"90ms-RKSJ-H", "UniJIS-UTF8-H"}) {
    SCOPED_TRACE(encoding);
    auto font = Composite("/Subtype /CIDFontType0 " + kJapan1 + " " + widths, "/" + encoding);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->GetCollectionCMap(), nullptr);
    FontCMap walked;
    PDFObjectName name(encoding);
    ASSERT_TRUE(walked.Load(&name, pdf_.File(), false));
    const CIDFontResource& descendant = *font->GetDescendant();
    // The same font addressed by CID, for the glyph each CID draws.
    auto byCid = Composite("/Subtype /CIDFontType0 " + kJapan1 + " " + widths);
    ASSERT_NE(byCid, nullptr);
    int differing = 0, resolved = 0;
    for (unsigned code = 0; code < 0x10000; ++code) {
      const std::string two{char(code >> 8), char(code & 0xFF)};
      for (const std::string& bytes : {two.substr(0, 1), two}) {
        const std::vector<FontCMap::CodeCid> codes = walked.CidToGid(bytes);
        const std::uint32_t cid = codes.empty() ? 0 : codes.front().second;
        const auto width = descendant.GetWidths().find(cid);
        const float expectedWidth = width == descendant.GetWidths().end() ? descendant.GetDefaultWidth() : width->second;
        if (cid != 0) ++resolved;
        if (font->GetGlyphIndex(bytes) != byCid->GetGlyphIndex(Cid(cid)) || font->GetGlyphWidth(bytes) != expectedWidth ||
            font->ToUnicodeFromEncoding(bytes) != font->GetCollectionCMap()->UIntCidToUnicode(cid))
          ++differing;
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(resolved, 7000);
  }
}

TEST_F(Type0Fonts, UnicodeThroughTheCollection) {
  // Identity over Adobe-Identity: no collection map, CIDs stand for Unicode.
  auto identity = Composite("/Subtype /CIDFontType2 " + kIdentity);
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(identity->GetCollectionCMap(), nullptr);
  EXPECT_EQ(identity->ToUnicodeFromEncoding(std::string("\0\x24", 2)), 0x24);
  EXPECT_EQ(identity->ToUnicodeFromEncoding(""), 0);
  EXPECT_TRUE(identity->ToCharCodeFromEncoding(L'A').empty());
  EXPECT_FALSE(identity->IsHaveCharCode(L'A'));

  // UniJIS-UCS2-H over Adobe-Japan1: U+3042 is CID 843 and back.
  auto japanese = Composite("/Subtype /CIDFontType0 " + kJapan1, "/UniJIS-UCS2-H");
  ASSERT_NE(japanese, nullptr);
  ASSERT_NE(japanese->GetCollectionCMap(), nullptr);
  EXPECT_EQ(japanese->GetCollectionCMap()->GetName(), "Adobe-Japan1-UCS2");
  const std::string a("\x30\x42", 2);
  EXPECT_EQ(japanese->GetEncodingCMap().CidToGid(a).front().second, 843u);
  EXPECT_EQ(japanese->ToUnicodeFromEncoding(a), L'\u3042');
  EXPECT_EQ(japanese->ToCharCodeFromEncoding(L'\u3042'), a);
  EXPECT_EQ(japanese->ToUnicode(a), L'\u3042');
  // Without a program the built-in last resort draws, by character: it has
  // no glyph for U+3042, and CID 843 is none of its glyph numbers.
  ASSERT_EQ(japanese->GetSubstitution(), FontResource::kLastResort);
  EXPECT_EQ(japanese->GetGlyphIndex(a), 0u);
  EXPECT_FALSE(japanese->IsVerticalMode());

  // Another font of the collection, vertical and in another file, reads the
  // same map, which is read once.
  ResourceFile other;
  const PDFObjectReference descendant = other.Add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Other " + kJapan1 + " >>");
  const PDFObjectReference type0 = other.Add("<< /Type /Font /Subtype /Type0 /BaseFont /Other /Encoding /UniJIS-UCS2-V "
                                             "/DescendantFonts [" + Ref(descendant) + "] >>");
  auto vertical = std::dynamic_pointer_cast<Type0FontResource>(other.Repo().LoadFontResource(&type0, nullptr));
  ASSERT_NE(vertical, nullptr);
  EXPECT_EQ(vertical->GetCollectionCMap(), japanese->GetCollectionCMap());
  EXPECT_EQ(vertical->ToUnicode(a), L'\u3042');
}

// A collection font drawn by the built-in last resort: its CIDs reach the
// face's glyphs through their characters (a CID read as a glyph number would
// draw another letter), a glyph keeps its own shape whatever width the file
// gives (the text places it), and a typed CID that /W leaves out takes the
// glyph's advance while a listed one keeps its width.
TEST_F(Type0Fonts, TheLastResortDrawsACollectionsLettersByCharacter) {
  auto font = Composite("/Subtype /CIDFontType0 /DW 1000 /W [41 [722]] " + kJapan1);
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(font->GetSubstitution(), FontResource::kLastResort);
  const auto& face = font->GetDescendant()->GetFace();
  ASSERT_NE(face, nullptr);
  // CIDs 41 and 91 are the proportional H and z, 858 the hiragana ke.
  const FontResource::Codes h = Cid(41), z = Cid(91), ke = Cid(858);
  unsigned faceZ = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(face->GetLock());
    faceZ = FT_Get_Char_Index(face->GetFace(), 'z');
  }
  ASSERT_NE(faceZ, 0u);
  EXPECT_EQ(font->GetGlyphIndex(z), faceZ);
  EXPECT_EQ(font->GetGlyphIndex(ke), 0u);
  EXPECT_TRUE(font->IsHaveGlyph(L'z'));
  EXPECT_FALSE(font->IsHaveGlyph(L'\u3051'));

  fonttests::Segments own, asked;
  font->GetOutline(faceZ, 0, own);
  font->GetOutline(faceZ, 1000, asked);
  ASSERT_FALSE(own.kinds.empty());
  EXPECT_TRUE(asked == own);

  EXPECT_FLOAT_EQ(font->GetGlyphWidth(z), 1.0f);
  font->KeepTypedWidth(z);
  font->KeepTypedWidth(h);
  EXPECT_FLOAT_EQ(font->GetGlyphWidth(z), std::round(face->GetGlyphWidth(faceZ)) / 1000);
  EXPECT_LT(font->GetGlyphWidth(z), 1.0f);
  EXPECT_FLOAT_EQ(font->GetGlyphWidth(h), 0.722f);
  EXPECT_FLOAT_EQ(font->GetGlyphWidth(ke), 1.0f);
}

// The glyphs of a collection font's letters are found while another thread
// holds the face (as drawing an outline does), and are the ones the face
// gives their characters.
TEST_F(Type0Fonts, ACollectionsGlyphsAreFoundWhileItsFaceIsBusy) {
  auto font = Composite("/Subtype /CIDFontType0 " + kJapan1);
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(font->GetSubstitution(), FontResource::kLastResort);
  const auto& face = font->GetDescendant()->GetFace();
  ASSERT_NE(face, nullptr);
  // CIDs 41 and 91 are the proportional H and z, 858 the hiragana ke.
  unsigned faceH = 0, faceZ = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(face->GetLock());
    faceH = FT_Get_Char_Index(face->GetFace(), 'H');
    faceZ = FT_Get_Char_Index(face->GetFace(), 'z');
  }
  ASSERT_NE(faceH, 0u);
  ASSERT_NE(faceZ, faceH);
  fonttests::LockHeldElsewhere busy(face->GetLock());
  auto found = std::async(std::launch::async, [&] {
    return std::vector<unsigned>{font->GetGlyphIndex(Cid(41)), font->GetGlyphIndex(Cid(91)),
                                 font->GetGlyphIndex(Cid(858))};
  });
  const bool done = found.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  busy.Release();
  ASSERT_TRUE(done) << "the glyphs waited for the busy face";
  EXPECT_EQ(found.get(), (std::vector<unsigned>{faceH, faceZ, 0u}));
}

TEST_F(Type0Fonts, MissingCMapFilesRaiseTheNotice) {
  // The CMaps come from a resources folder of the test's own, holding links
  // to the staged files but the one taken away.
  struct Row {
    const char* removed;
    bool loads;
    bool collection;
    int notices;
  } rows[] = {
      {"", true, true, 0},
      // The font keeps drawing; its CIDs stand in for Unicode values.
      {"Adobe-Japan1-UCS2", true, false, 1},
      // Without its encoding the font has no codes at all.
      {"UniJIS-UCS2-H", false, false, 1},
  };
  struct Restore {
    ~Restore() { FontCMap::SetResourcesDirectory(Utf8ToWideChar(fonttests::kCoreResources)); }
  } restore;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.removed);
    fonttest::TempDir resources;
    fs::create_directories(resources.Path() / "CMap");
    for (const char* name : {"Adobe-Japan1-UCS2", "UniJIS-UCS2-H"}) {
      if (std::string(name) == r.removed) continue;
      fs::create_symlink(fs::path(fonttests::kCoreResources) / "CMap" / name, resources.Path() / "CMap" / name);
    }
    FontCMap::SetResourcesDirectory(resources.Path().wstring());
    ResourceFile pdf;
    int notices = 0;
    pdf.File().m_ExtendedCMapMissing.connect([&notices] { ++notices; });
    const PDFObjectReference descendant =
        pdf.Add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Sample " + kJapan1 + " >>");
    const PDFObjectReference ref = pdf.Add("<< /Type /Font /Subtype /Type0 /BaseFont /Sample /Encoding /UniJIS-UCS2-H"
                                           " /DescendantFonts [" + Ref(descendant) + "] >>");
    std::shared_ptr<Type0FontResource> font;
    try {
      font = std::dynamic_pointer_cast<Type0FontResource>(pdf.Repo().LoadFontResource(&ref, nullptr));
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Bad font encoding");
    }
    EXPECT_EQ(notices, r.notices);
    EXPECT_EQ(font != nullptr && font->IsLoaded(), r.loads);
    if (!font || !r.loads) continue;
    EXPECT_EQ(font->GetCollectionCMap() != nullptr, r.collection);
    const std::string a("\x30\x42", 2);
    // The last resort draws by character where the collection gives one (it
    // has no U+3042); without the collection the CID is all there is.
    EXPECT_EQ(font->GetGlyphIndex(a), r.collection ? 0u : 843u);
    EXPECT_EQ(font->ToUnicode(a), r.collection ? L'\u3042' : wchar_t(843));
  }
}

TEST_F(Type0Fonts, WritingMode) {
  const PDFObjectReference vertical = pdf_.AddStream(
      "<< /Type /CMap /CMapName /V /WMode 1 >>",
      "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange 1 begincidrange <0000> <FFFF> 0 endcidrange "
      "endcmap");
  struct Row {
    std::string encoding;
    bool vertical;
  };
  const Row rows[] = {{"/Identity-H", false}, {"/Identity-V", true}, {Ref(vertical), true}, {"/UniJIS-UCS2-V", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.encoding);
    auto font = Composite("/Subtype /CIDFontType0 " + kJapan1, r.encoding);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->IsVerticalMode(), r.vertical);
  }
}

TEST_F(Type0Fonts, SubsetMarksAndTags) {
  const PDFObjectReference toUnicode = pdf_.AddStream(
      "<< >>",
      "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfchar <0003> <0020> endbfchar endcmap");
  auto font = Composite("/Subtype /CIDFontType2 " + kIdentity, "/Identity-H", "/ToUnicode " + Ref(toUnicode));
  ASSERT_NE(font, nullptr);
  const auto& descendant = font->GetDescendant();
  EXPECT_EQ(descendant->GetNameSubsetTag(), "ZYHAAA");
  // Even turning subsetting off marks the space.
  font->SetNeedsSubsetting(false);
  EXPECT_FALSE(font->IsNeedsSubsetting());
  EXPECT_EQ(font->GetUsedCodes(), std::set<std::string>{Cid(3)});
  EXPECT_EQ(descendant->GetSubsetCids(), std::set<std::uint32_t>{3});
  const FontResource::Codes codes[] = {Cid(17), Cid(36), ""};
  font->AddCharsToSubset(codes, 3);
  EXPECT_EQ(descendant->GetSubsetCids(), (std::set<std::uint32_t>{3, 17, 36}));
  EXPECT_EQ(font->GetUsedCodes().size(), 4u);  // the empty code is kept, it adds no CID
  EXPECT_EQ(descendant->GetNameSubsetTag(), "LJOEHQ");
  font->SetNeedsSubsetting(true);
  EXPECT_TRUE(font->IsNeedsSubsetting());
  EXPECT_TRUE(descendant->IsNeedsSubsetting());
}

TEST_F(Type0Fonts, ProgramsAndFallbacks) {
  const std::string trueType = fonttests::ReadText(fonttests::kLiberation + "LiberationSans-Regular.ttf");
  const PDFObjectReference program = pdf_.AddStream("<< >>", trueType);
  struct Row {
    const char* subtype;
    std::uint32_t flags;
    std::uint32_t substitution;
    const char* psName;  // expected start of the face's PostScript name
  };
  const Row rows[] = {
      {"CIDFontType2", 4, FontResource::kOwnProgram, "LiberationSans"},
      // The wrong kind of program is read as none: the last resort draws.
      {"CIDFontType0", 4, FontResource::kLastResort, "NimbusSans"},
      {"CIDFontType0", 6, FontResource::kLastResort, "NimbusRoman"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.subtype) + " flags " + std::to_string(r.flags));
    const PDFObjectReference descriptor =
        pdf_.Add("<< /Type /FontDescriptor /FontName /Sample /Flags " + std::to_string(r.flags) + " /FontFile2 " +
                 Ref(program) + " >>");
    const PDFObjectReference descendant = pdf_.Add(std::string("<< /Type /Font /Subtype /") + r.subtype +
                                                   " /BaseFont /Sample /FontDescriptor " + Ref(descriptor) + " " +
                                                   kIdentity + " >>");
    auto font = Load("<< /Type /Font /Subtype /Type0 /BaseFont /Sample /Encoding /Identity-H /DescendantFonts [" +
                     Ref(descendant) + "] >>");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetSubstitution(), r.substitution);
    const auto& face = font->GetDescendant()->GetFace();
    ASSERT_NE(face, nullptr);
    std::string psName;
    {
      std::lock_guard<std::recursive_mutex> lock(face->GetLock());
      const char* name = FT_Get_Postscript_Name(face->GetFace());
      psName = name ? name : "";
    }
    EXPECT_EQ(psName.rfind(r.psName, 0), 0u) << psName;
    EXPECT_EQ(font->GetFontStyle(), FontFamily::kRegular);
  }
}

// A collection font drawn by its own program reads its collection's map
// only for text: the characters its glyphs keep are stand-ins until then,
// which give what the map gives, asked from many threads at once; once the
// map is read they are the characters themselves.
TEST_F(Type0Fonts, AnEmbeddedCollectionFontReadsItsMapForTextAlone) {
  const PDFObjectReference program =
      pdf_.AddStream("<< >>", fonttests::ReadText(fonttests::kLiberation + "LiberationSans-Regular.ttf"));
  const PDFObjectReference descriptor =
      pdf_.Add("<< /Type /FontDescriptor /FontName /Sample /Flags 4 /FontFile2 " + Ref(program) + " >>");
  const PDFObjectReference descendant = pdf_.Add(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sample /FontDescriptor " + Ref(descriptor) + " " + kJapan1 +
      " >>");
  auto font = Load("<< /Type /Font /Subtype /Type0 /BaseFont /Sample /Encoding /Identity-H /DescendantFonts [" +
                   Ref(descendant) + "] >>");
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(font->GetSubstitution(), FontResource::kOwnProgram);
  constexpr std::uint32_t kCids = 23060;  // Adobe-Japan1-7
  std::vector<wchar_t> kept(kCids);
  for (std::uint32_t cid = 0; cid < kCids; ++cid) {
    // Drawing asks for the glyph and the width, neither of which reads it.
    font->GetGlyphIndex(Cid(cid));
    font->GetGlyphWidth(Cid(cid));
    kept[cid] = font->UnicodeForGlyph(Cid(cid));
    ASSERT_TRUE(FontCMap::IsLaterText(kept[cid])) << "CID " << cid;
  }
  constexpr int kThreads = 8;
  std::vector<std::future<int>> readers;
  for (int t = 0; t < kThreads; ++t)
    readers.push_back(std::async(std::launch::async, [&, t] {
      int differing = 0;
      for (std::uint32_t i = 0; i < kCids; ++i) {
        const std::uint32_t cid = (i + std::uint32_t(t) * (kCids / kThreads)) % kCids;
        if (FontCMap::ReadLaterText(kept[cid]) != font->ToUnicode(Cid(cid))) ++differing;
      }
      return differing;
    }));
  for (auto& reader : readers) EXPECT_EQ(reader.get(), 0);
  ASSERT_NE(font->GetCollectionCMap(), nullptr);
  EXPECT_EQ(font->GetCollectionCMap()->GetName(), "Adobe-Japan1-UCS2");
  EXPECT_EQ(font->ToUnicode(Cid(843)), L'\u3042');
  EXPECT_EQ(font->UnicodeForGlyph(Cid(843)), L'\u3042');
  // The lowest CID of the character's several forms.
  EXPECT_EQ(font->ToCharCodeFromEncoding(L'\u3042'), Cid(526));
}

TEST_F(Type0Fonts, StyleFromTheNameWithoutFaceFlags) {
  struct Row {
    const char* name;
    FontFamily::Styles style;
  };
  const Row rows[] = {
      {"ABCDEF+Sample-Bold", FontFamily::kBold},         {"Sample-BoldItalic", FontFamily::kBoldItalic},
      {"Sample-BoldOblique", FontFamily::kBoldItalic}, {"Sample-Italic", FontFamily::kItalic},
      {"Sample-Regular", FontFamily::kRegular},        {"Sample", FontFamily::kRegular},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const PDFObjectReference descriptor =
        pdf_.Add(std::string("<< /Type /FontDescriptor /FontName /") + r.name + " /Flags 4 >>");
    const PDFObjectReference descendant = pdf_.Add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /S "
                                                   "/FontDescriptor " + Ref(descriptor) + " " + kIdentity + " >>");
    auto font = Load("<< /Type /Font /Subtype /Type0 /BaseFont /S /Encoding /Identity-H /DescendantFonts [" +
                     Ref(descendant) + "] >>");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetDescendant()->GetStyleByFullName(), r.style);
  }
}

}  // namespace
