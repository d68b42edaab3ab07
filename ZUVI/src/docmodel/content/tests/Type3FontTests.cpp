// Type 3 fonts: the glyph description and its errors, metrics and widths
// through the font matrix, name-ordered glyph indices, procedures parsed once
// with the right resources, and pages showing such fonts, which must keep
// their content whenever the procedures are not carried whole. Runs in the
// builder's test binary, whose environment starts the document model.
#include <gtest/gtest.h>

#include <string>

#include "ContentTestSupport.h"
#include "content/VectorImage.h"
#include "core/PDFCore.h"
#include "fonts/resources/Type3FontResource.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"

namespace Core::testing {
namespace {

std::string Ref(const PDFObjectReference& r) { return std::to_string(r.GetNumber()) + " 0 R"; }

// A page whose fonts are the given /Font body, with a state /G of
// non-stroking alpha pageAlpha.
struct Type3Page : ContentFixture {
  void Use(const std::string& fonts, const std::string& more = "", float pageAlpha = 0.5f) {
    resources = f.Parse("<< /Font << " + fonts + " >> /ExtGState << /G << /ca " + std::to_string(pageAlpha) +
                        " >> >> " + more + " >>");
    page->Load(*static_cast<PDFObjectDict*>(resources.get()));
  }
  std::shared_ptr<Type3FontResource> Font(const PDFObjectReference& font) {
    return std::dynamic_pointer_cast<Type3FontResource>(f.Repo().LoadFontResource(&font, page));
  }
  std::shared_ptr<PageElementSequence> Load(const std::string& content) {
    const PDFObjectReference ref = f.AddStream("<< >>", content);
    return PageElementSequence::Load(&ref, page);
  }
  // The message with which a font of that dictionary fails to load; empty
  // when it loads.
  std::string LoadError(const std::string& dict) {
    const PDFObjectReference ref = f.Add(dict);
    auto font = std::make_shared<Type3FontResource>(*GetFreeType());
    try {
      font->Load(&ref, f.Repo(), page);
    } catch (const std::exception& e) {
      return e.what();
    }
    return font->IsLoaded() ? "" : "not loaded";
  }
  std::unique_ptr<PDFObject> resources;
};

// Procedures a, b and c that fill squares; b and c are uncoloured.
struct Procedures {
  explicit Procedures(ResourceFile& f)
      : a(f.AddStream("<< >>", "600 0 d0 1 0 0 rg 0 0 500 700 re f")),
        b(f.AddStream("<< >>", "750 0 0 0 700 700 d1 0 0 700 700 re f")),
        c(f.AddStream("<< >>", "500 0 50 0 450 500 d1 50 0 400 500 re f")) {}
  std::string CharProcs() const { return "/CharProcs << /b " + Ref(b) + " /a " + Ref(a) + " /c " + Ref(c) + " >> "; }
  PDFObjectReference a, b, c;
};

const std::string kType3 = "/Type /Font /Subtype /Type3 ";
const std::string kMilli = "/FontMatrix [0.001 0 0 0.001 0 0] ";
const std::string kEncoding = "/Encoding << /Differences [65 /a /b /c /zz] >> ";

TEST(Type3Font, ReadsItsDescriptionOrFailsWithTheMissingEntry) {
  struct Case {
    std::string entries;
    const char* error;  // empty: the font loads
  };
  Type3Page p;
  Procedures procs(p.f);
  const std::string box = "/FontBBox [0 0 1000 1000] ";
  const std::string good = box + kMilli + procs.CharProcs();
  const Case cases[] = {
      {good + kEncoding, ""},
      {good + "/Encoding /WinAnsiEncoding", ""},
      {good + "/Encoding /MacRomanEncoding", ""},
      {good, "Type3 font hasn't standard encoding."},
      {kMilli + procs.CharProcs() + kEncoding, "Dictionary have not entry: FontBBox"},
      {box + procs.CharProcs() + kEncoding, "Dictionary have not entry: FontMatrix"},
      {box + kMilli + kEncoding, "Dictionary have not entry: CharProcs"},
      {box + "/FontMatrix [0.001 0 0 0.001 0] " + procs.CharProcs() + kEncoding, "Array not matrix"},
      {box + "/FontMatrix [100000000000000000000000000000000000000000000.0 0 0 1 0 0] " + procs.CharProcs() + kEncoding, "Array not matrix"},
      {box + "/FontMatrix 5 " + procs.CharProcs() + kEncoding, "Bad object type."},
      {box + kMilli + "/CharProcs << /a 5 >> " + kEncoding, "Bad object type."},
      {box + kMilli + "/CharProcs [1 2] " + kEncoding, "Bad object type."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    EXPECT_EQ(p.LoadError("<< " + kType3 + c.entries + " >>"), c.error);
  }
}

TEST(Type3Font, MetricsAndWidthsGoThroughTheFontMatrix) {
  struct Case {
    std::string entries;
    float ascent, descent, widthOfA, widthOfZ;
  };
  Type3Page p;
  Procedures procs(p.f);
  const PDFObjectReference descriptor =
      p.f.Add("<< /Type /FontDescriptor /FontName /T3 /Flags 4 /Ascent 700 /Descent -300 /MissingWidth 250 >>");
  const Case cases[] = {
      {"/FontBBox [0 0 0 0] " + kMilli, 100, -50, 0, 0},
      {"/FontBBox [0 -200 1000 800] " + kMilli + "/FirstChar 65 /LastChar 65 /Widths [600]", 0.8f, -0.2f, 0.6f, 0},
      // Glyph space of 100 units per em, mirrored vertically: advances keep
      // their size.
      {"/FontBBox [0 -80 100 20] /FontMatrix [0.01 0 0 -0.01 0 0] /FirstChar 65 /LastChar 65 /Widths [60]", -0.2f,
       0.8f, 0.6f, 0},
      {"/FontBBox [0 0 10 10] " + kMilli + "/FontDescriptor " + Ref(descriptor) +
           " /FirstChar 65 /LastChar 66 /Widths [500 500]",
       0.7f, -0.3f, 0.5f, 0.25f},
      // Singular: nothing advances, and nothing fails.
      {"/FontBBox [0 0 10 10] /FontMatrix [0 0 0 0 0 0] /FirstChar 65 /LastChar 65 /Widths [600]", 0, 0, 0, 0},
      // A first code out of all range, and no widths at all.
      {"/FontBBox [0 0 10 10] " + kMilli + "/FirstChar 4000000000 /LastChar 4000000001 /Widths [600 600]", 0, 0, 0,
       0},
      {"/FontBBox [0 0 10 10] " + kMilli, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    auto font = p.Font(p.f.Add("<< " + kType3 + c.entries + " " + procs.CharProcs() + kEncoding + " >>"));
    ASSERT_TRUE(font);
    if (c.ascent != 0 || c.descent != 0) {
      EXPECT_NEAR(font->GetAscent(), c.ascent, 1e-6);
      EXPECT_NEAR(font->GetDescent(), c.descent, 1e-6);
    }
    EXPECT_NEAR(font->GetGlyphWidth("A"), c.widthOfA, 1e-6);
    EXPECT_NEAR(font->GetGlyphWidth("Z"), c.widthOfZ, 1e-6);
  }
}

TEST(Type3Font, GlyphsFollowNameOrderOnceParsed) {
  Type3Page p;
  Procedures procs(p.f);
  const PDFObjectReference ref = p.f.Add("<< " + kType3 + "/FontBBox [0 0 1000 1000] " + kMilli +
                                         procs.CharProcs() + kEncoding + "/FirstChar 65 /LastChar 67 /Widths [600 750 500] >>");
  p.Use("/T " + Ref(ref));
  auto font = p.Font(ref);
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->IsType3Font());
  EXPECT_EQ(font->GetFontMatrix(), Math::Matrix(0.001f, 0, 0, 0.001f, 0, 0));
  EXPECT_EQ(font->GetFontBox(), Math::Rectangle(0, 1000, 1000, 0));
  EXPECT_EQ(font->GetGlyphsDescription().charProcs.size(), 3u);
  // Before any content shows it: index 0 and no glyph for every code.
  EXPECT_EQ(font->GetGlyphIndex("B"), 0u);
  EXPECT_FALSE(font->GetCharProc(0));
  EXPECT_FALSE(font->IsHaveGlyph(L'a'));

  EXPECT_FALSE(p.Load("BT /T 10 Tf (ABC) Tj ET")->IsIncomplete());
  ASSERT_EQ(font->GetGlyphsCount(), 3u);
  const struct {
    const char* code;
    unsigned index;
  } indices[] = {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}, {"E", 3}};
  for (const auto& i : indices) EXPECT_EQ(font->GetGlyphIndex(i.code), i.index) << i.code;
  EXPECT_FALSE(font->GetCharProc(3));
  EXPECT_TRUE(font->IsHaveGlyph(L'b'));
  EXPECT_FALSE(font->IsHaveGlyph(L'x'));

  // The glyphs keep their d0 and d1 operands and write them first.
  auto a = font->GetCharProc(0);
  auto b = font->GetCharProc(1);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->IsCharProc());
  EXPECT_FALSE(a->IsGlyphUncoloured());
  EXPECT_EQ(a->GetGlyphWidth().width, 600);
  EXPECT_TRUE(b->IsGlyphUncoloured());
  EXPECT_EQ(b->GetGlyphBox(), Math::Rectangle(0, 700, 700, 0));
  EXPECT_EQ(p.WriteOne(*b).substr(0, 21), "750 0 0 0 700 700 d1\n");

  // A code without a name (the differences lie over the standard encoding,
  // which leaves code 1 out) draws .notdef when the font has one.
  const PDFObjectReference notdef = p.f.AddStream("<< >>", "300 0 d0");
  auto withNotdef = p.Font(p.f.Add("<< " + kType3 + "/FontBBox [0 0 1 1] " + kMilli + "/CharProcs << /a " +
                                   Ref(procs.a) + " /.notdef " + Ref(notdef) + " >> " + kEncoding + " >>"));
  ASSERT_TRUE(withNotdef);
  withNotdef->LoadGlyphs(p.page);
  EXPECT_EQ(withNotdef->GetGlyphIndex(std::string(1, '\x01')), 0u);
  EXPECT_EQ(withNotdef->GetGlyphIndex("A"), 1u);
}

TEST(Type3Font, FamilyNamesCountFromTheFontNumber) {
  Type3Page p;
  Procedures procs(p.f);
  const std::string dict = "<< " + kType3 + "/FontBBox [0 0 1 1] " + kMilli + procs.CharProcs() + kEncoding + " >>";
  auto first = p.Font(p.f.Add(dict));
  auto second = p.Font(p.f.Add(dict));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->GetFontNumber(), first->GetFontNumber() + 1);
  EXPECT_EQ(first->GetFamilyHandle().familyName, L"Type3_" + std::to_wstring(first->GetFontNumber()));
  EXPECT_EQ(second->GetFamilyHandle().familyName, L"Type3_" + std::to_wstring(first->GetFontNumber() + 1));
  EXPECT_EQ(first->GetFamilyHandle().fontType, FontFamilyHandle::kType3);
  const PDFObjectReference descriptor = p.f.Add("<< /FontName /Bitmap10 /Flags 4 >>");
  auto described = p.Font(p.f.Add("<< " + kType3 + "/FontBBox [0 0 1 1] " + kMilli + procs.CharProcs() + kEncoding +
                                  "/FontDescriptor " + Ref(descriptor) + " >>"));
  ASSERT_TRUE(described);
  EXPECT_EQ(described->GetFamilyHandle().familyName, L"Bitmap10");
}

// A procedure using state /G: with the font's own resources, or the page's.
TEST(Type3Font, ProceduresParseOnceWithTheirResources) {
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "own resources" : "the page's resources");
    Type3Page p;
    const PDFObjectReference glyph = p.f.AddStream("<< >>", "500 0 d0 /G gs 0 0 1 1 re f");
    const PDFObjectReference ref =
        p.f.Add("<< " + kType3 + "/FontBBox [0 0 1 1] " + kMilli + "/CharProcs << /a " + Ref(glyph) + " >> " +
                kEncoding + (own ? "/Resources << /ExtGState << /G << /ca 0.75 >> >> >>" : "") + " >>");
    p.Use("/T " + Ref(ref));
    auto sequence = p.Load("BT /T 10 Tf (A) Tj ET");
    auto font = p.Font(ref);
    ASSERT_TRUE(font && font->GetCharProc(0));
    const auto& drawn = font->GetCharProc(0)->m_Elements;
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(static_cast<VectorImage&>(*drawn[0]).m_Params.alphaConstantNonStroking, own ? 0.75f : 0.5f);
    // A page written anew names only its own resources: with the page's,
    // the procedures' /G would be lost, so the page keeps its content.
    EXPECT_EQ(sequence->IsIncomplete(), !own);

    // A second page with another /G: the procedures stay as first parsed.
    auto second = std::make_shared<PageRepository>(p.f.Repo());
    auto other = p.f.Parse("<< /ExtGState << /G << /ca 0.25 >> >> >>");
    second->Load(*static_cast<PDFObjectDict*>(other.get()));
    auto before = font->GetCharProc(0);
    font->LoadGlyphs(second);
    EXPECT_EQ(font->GetCharProc(0), before);
  }
}

TEST(Type3Font, ProceduresWithoutResourceNamesNeedNone) {
  // Paths, colours and an inline image mask, as bitmap fonts draw: the page
  // is carried whole.
  Type3Page p;
  const PDFObjectReference glyph = p.f.AddStream(
      "<< >>", "500 0 0 0 8 8 d1 8 0 0 8 0 0 cm BI /IM true /W 8 /H 8 /BPC 1 /D [1 0] ID \x55\xAA\x55\xAA\x55\xAA\x55\xAA EI");
  const PDFObjectReference indexed = p.f.AddStream(
      "<< >>", "500 0 d0 BI /W 1 /H 1 /BPC 8 /CS [/I /CS0 0 <00>] ID \x7F EI");
  const std::string font = "<< " + kType3 + "/FontBBox [0 0 8 8] " + kMilli + "/CharProcs << /a " + Ref(glyph) +
                           " >> " + kEncoding + " /FirstChar 65 /LastChar 65 /Widths [500] >>";
  p.Use("/T " + Ref(p.f.Add(font)));
  EXPECT_FALSE(p.Load("BT /T 10 Tf (A) Tj ET")->IsIncomplete());

  // An inline image whose space is a resource of the page's.
  Type3Page q;
  const std::string named = "<< " + kType3 + "/FontBBox [0 0 8 8] " + kMilli + "/CharProcs << /a " + Ref(indexed) +
                            " >> " + kEncoding + " >>";
  const PDFObjectReference ref = q.f.Add(named);
  q.Use("/T " + Ref(ref), "/ColorSpace << /CS0 /DeviceRGB >>");
  EXPECT_TRUE(q.Load("BT /T 10 Tf (A) Tj ET")->IsIncomplete());
}

TEST(Type3Font, FontsDrawingThemselvesEnd) {
  struct Case {
    const char* name;
    // The procedure of /a, and the font's extra entries; F is the font's
    // own object, X a form, H a second Type 3 font.
    std::string glyph, entries;
  };
  const Case cases[] = {
      {"Tf of itself", "500 0 d0 BT /F 1 Tf (A) Tj ET", "/Resources << /Font << /F FONT >> >>"},
      {"through the page's resources", "500 0 d0 BT /T 1 Tf (A) Tj ET", ""},
      {"through a form", "500 0 d0 /X Do", "/Resources << /XObject << /X FORM >> >>"},
      {"through another Type 3 font", "500 0 d0 BT /H 1 Tf (A) Tj ET", "/Resources << /Font << /H OTHER >> >>"},
      {"through a graphics state", "500 0 d0 /S gs BT (A) Tj ET",
       "/Resources << /ExtGState << /S << /Font [FONT 1] >> >> >>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Type3Page p;
    const PDFObjectReference font = p.f.Add("null");
    const PDFObjectReference form = p.f.AddStream(
        "<< /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /F " + Ref(font) + " >> >> >>",
        "BT /F 1 Tf (A) Tj ET");
    const PDFObjectReference otherGlyph = p.f.AddStream("<< >>", "500 0 d0 BT /F 1 Tf (A) Tj ET");
    const PDFObjectReference other = p.f.Add("<< " + kType3 + "/FontBBox [0 0 1 1] " + kMilli +
                                             "/CharProcs << /a " + Ref(otherGlyph) + " >> " + kEncoding +
                                             "/Resources << /Font << /F " + Ref(font) + " >> >> >>");
    const PDFObjectReference glyph = p.f.AddStream("<< >>", c.glyph);
    auto replace = [&](std::string s) {
      for (const auto& [key, value] : {std::pair<std::string, std::string>{"FONT", Ref(font)},
                                       {"FORM", Ref(form)}, {"OTHER", Ref(other)}})
        for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
      return s;
    };
    p.f.File().ChangeIndirectObject(
        font.GetNumber(), p.f.Parse("<< " + kType3 + "/FontBBox [0 0 1 1] " + kMilli + "/CharProcs << /a " +
                                    Ref(glyph) + " >> " + kEncoding + replace(c.entries) + " >>")
                              .release());
    p.Use("/T " + Ref(font));
    // The page keeps its content; the font loads, draws nothing and is
    // written as read.
    EXPECT_TRUE(p.Load("BT /T 10 Tf (AA) Tj ET")->IsIncomplete());
    auto loaded = p.Font(font);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->IsSelfDrawing());
    EXPECT_EQ(loaded->GetGlyphsCount(), 0u);
    std::unique_ptr<PDFObject> saved(loaded->Save(p.f.Repo(), nullptr));
    ASSERT_TRUE(saved && saved->GetType() == PDF_Obj_Reference);
    EXPECT_EQ(static_cast<PDFObjectReference*>(saved.get())->GetNumber(), font.GetNumber());
  }
}

TEST(Type3Font, DamagedProceduresKeepTheGlyphsBefore) {
  Type3Page p;
  Procedures procs(p.f);
  const PDFObjectReference number = p.f.Add("7");
  const PDFObjectReference broken = p.f.AddStream("<< >>", "500 0 d0 0 0 1 1 re f (unclosed");
  const PDFObjectReference ref =
      p.f.Add("<< " + kType3 + "/FontBBox [0 0 1 1] " + kMilli + "/CharProcs << /a " + Ref(procs.a) + " /b " +
              Ref(broken) + " /c " + Ref(number) + " /d 999 0 R >> " + kEncoding + "/FirstChar 65 /Widths [1 2] >>");
  p.Use("/T " + Ref(ref));
  // The font is written back as read, so the page is carried whole.
  EXPECT_FALSE(p.Load("BT /T 10 Tf (ABC) Tj ET")->IsIncomplete());
  auto font = p.Font(ref);
  ASSERT_TRUE(font);
  ASSERT_EQ(font->GetGlyphsCount(), 4u);
  EXPECT_FALSE(font->GetCharProc(0)->m_Elements.empty());
  EXPECT_TRUE(font->GetCharProc(1)->IsIncomplete());
  EXPECT_TRUE(font->GetCharProc(2)->m_Elements.empty());
  EXPECT_TRUE(font->GetCharProc(3)->m_Elements.empty());
}

TEST(Type3Font, APageShowingTheFontIsWrittenWithItsReference) {
  Type3Page p;
  Procedures procs(p.f);
  const PDFObjectReference ref = p.f.Add("<< " + kType3 + "/FontBBox [0 0 1000 1000] " + kMilli + procs.CharProcs() +
                                         kEncoding + "/FirstChar 65 /LastChar 67 /Widths [600 750 500] >>");
  p.Use("/T " + Ref(ref));
  auto sequence = p.Load("BT /T 10 Tf 5 5 Td (AB) Tj ET");
  ASSERT_FALSE(sequence->IsIncomplete());
  auto written = std::make_shared<PageRepository>(p.f.Repo());
  CMemory_Output_Buffer out;
  sequence->Save(out, written, p.stack, p.f.File());
  EXPECT_NE(out.String().find("(AB) Tj"), std::string::npos) << out.String();
  std::unique_ptr<PDFObjectDict> dict(written->Save(nullptr));
  ASSERT_TRUE(dict);
  const auto* fonts = dict->FindDirectP<PDFObjectDict>(p.f.File(), "Font");
  ASSERT_TRUE(fonts && fonts->Entries().size() == 1u);
  const PDFObject* entry = fonts->Entries()[0].second;
  ASSERT_TRUE(entry && entry->GetType() == PDF_Obj_Reference);
  EXPECT_EQ(static_cast<const PDFObjectReference*>(entry)->GetNumber(), ref.GetNumber());
}

}  // namespace
}  // namespace Core::testing
