// Font selections written as Tf, and the merging of font attributes.
#include <cmath>
#include <limits>

#include "../../resources/tests/ResourceTestSupport.h"
#include "fonts/resources/FontResource.h"
#include "fonts/resources/TextFont.h"
#include "io/OutputBuffer.h"
#include "resources/PageRepository.h"

namespace {

using namespace Core;
using Core::testing::ResourceFile;

TEST(TextFont, SaveNamesTheFontInTheCurrentResources) {
  ResourceFile pdf;
  const PDFObjectReference ref = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::shared_ptr<FontResource> font = pdf.Repo().LoadFontResource(&ref, nullptr);
  ASSERT_NE(font, nullptr);
  CCore_Font selection(font, "F3");  // its name on another page
  selection.SetSize(12);
  EXPECT_TRUE(selection.Is_Valid());
  // The widths and ascent of a selection are the font's values for size 1 multiplied by the
  // selection's size.
  EXPECT_FLOAT_EQ(selection.GetMaxSymbolWidth(), 12);
  EXPECT_FLOAT_EQ(selection.GetAscent(), font->GetAscent() * 12);
  auto pages = std::make_shared<PageRepository>(pdf.Repo());
  CMemory_Output_Buffer out;
  selection.Save(out, pages);
  // The name given at construction, F3, is not written: Save takes the name the font has in the
  // resources of the pages passed in, and the selection keeps that name afterwards.
  EXPECT_EQ(out.String(true), "/F0 12 Tf\n");
  EXPECT_EQ(selection.GetResourceName(), "F0");
  selection.SetSize(9.5f);
  selection.Save(out, pages);
  // Saving again finds the font under F0 and does not add it under a second name. The text holds
  // this selection alone, so String(true) also empties the buffer.
  EXPECT_EQ(out.String(true), "/F0 9.5 Tf\n");

  // Equality: the same resource object and size; names do not count.
  CCore_Font other(font, "F9");
  other.SetSize(9.5f);
  EXPECT_TRUE(selection == other);
  other.SetSize(10);
  EXPECT_TRUE(selection != other);
  CCore_Font nan(font, "F0");
  nan.SetSize(std::numeric_limits<float>::quiet_NaN());
  // NaN equals nothing, itself included, so a selection with such a size differs even from itself.
  EXPECT_FALSE(nan == nan);
  EXPECT_FALSE(CCore_Font().Is_Valid());
  EXPECT_FALSE(CCore_Font(font, "").Is_Valid());
}

TEST(TextFont, TextParamsStartAtThePdfDefaults) {
  const TextParams p;
  EXPECT_EQ(p.charSpacing, 0);
  // Horizontal scaling is a percentage, so 100 leaves the glyphs at their normal width.
  EXPECT_EQ(p.horizScaling, 100);
  EXPECT_EQ(p.renderMode, 0);
  EXPECT_TRUE(p.knockout);
  EXPECT_FALSE(p.font.Is_Valid());
}

TEST(TextFont, ColoursConvert) {
  FontAttributes a;
  EXPECT_FALSE(a.HasColor());
  // In the BGR form red is the lowest byte, so 255 is pure red; in the ARGB form red sits just
  // below alpha.
  a.SetColorBgr(255);  // opaque red
  EXPECT_EQ(a.GetColorArgb(), 0xFFFF0000u);
  EXPECT_EQ(a.GetColorBgr(), 255u);
  a.SetColorBgr(0xAA123456u);  // the top byte is ignored
  // 0x123456 read as BGR is blue 12, green 34, red 56, which turns round to 563412 with full alpha
  // put in front.
  EXPECT_EQ(a.GetColorArgb(), 0xFF563412u);
  a.SetColorArgb(0x00FF0000u);  // alpha 0 unsets
  EXPECT_FALSE(a.HasColor());
}

TEST(TextFont, AttributesGeneralizeAndUpdate) {
  const FontFamilyHandle sans{L"Sans", FontFamilyHandle::kTrueType};
  // The same family name with another type, to show that generalizing counts the type as part of
  // the family.
  const FontFamilyHandle sansType1{L"Sans", FontFamilyHandle::kType1};
  // A style or size of -1 and a colour with alpha 0 mean that the attribute is not set.
  auto make = [](FontFamilyHandle family, int style, float size, std::uint32_t argb) {
    FontAttributes a;
    a.family = family;
    a.style = style;
    a.size = size;
    a.SetColorArgb(argb);
    return a;
  };
  // a and b are the inputs; the other fields are what a should hold after the call.
  struct Row {
    FontAttributes a, b;
    std::wstring family;
    int style;
    float size;
    std::uint32_t argb;
  };
  // Generalizing keeps what both sides share and unsets the rest. An unset colour loses only its
  // alpha: 0xFFFF0000 becomes 0x00FF0000. In the last row an attribute unset in a stays unset
  // although b has a value.
  const Row generalize[] = {
      // 12-point bold red against 12-point bold blue: only the colour goes.
      {make(sans, 1, 12, 0xFFFF0000u), make(sans, 1, 12, 0xFF0000FFu), L"Sans", 1, 12, 0x00FF0000u},
      {make(sans, 1, 12, 0xFFFF0000u), make(sansType1, 2, 10, 0xFFFF0000u), L"", -1, -1, 0xFFFF0000u},
      {make(sans, -1, -1, 0), make(sans, 1, 12, 0xFF000000u), L"Sans", -1, -1, 0},
  };
  for (const Row& r : generalize) {
    FontAttributes a = r.a;
    a.GeneralizeAttributes(r.b);
    EXPECT_EQ(a.family.familyName, r.family);
    EXPECT_EQ(a.family.fontType, r.a.family.fontType);  // the type stays
    EXPECT_EQ(a.style, r.style);
    EXPECT_FLOAT_EQ(a.size, r.size);
    EXPECT_EQ(a.GetColorArgb(), r.argb);
  }
  FontAttributes nanSize = make(sans, 1, std::numeric_limits<float>::quiet_NaN(), 0);
  nanSize.size = 12;
  // The other side's size is NaN, so 12 meets a value it cannot equal; the size has to become
  // unset, neither staying 12 nor turning into NaN.
  FontAttributes other = make(sans, 1, std::numeric_limits<float>::quiet_NaN(), 0);
  nanSize.GeneralizeAttributes(other);
  EXPECT_FLOAT_EQ(nanSize.size, -1);

  // Updating goes the other way: what is set in b replaces a's value, and what is unset leaves it
  // alone. A half-transparent colour is copied with its alpha, while in the last row size 0 and
  // the alpha-0 blue both count as unset.
  const Row update[] = {
      // Only the family is set in b: only the family changes.
      {make(sans, 1, 12, 0xFFFF0000u), make(FontFamilyHandle{L"Serif", FontFamilyHandle::kType1}, -1, -1, 0),
       L"Serif", 1, 12, 0xFFFF0000u},
      {make(sans, 1, 12, 0xFFFF0000u), make(FontFamilyHandle{}, 3, 20, 0x800000FFu), L"Sans", 3, 20, 0x800000FFu},
      {make(sans, 1, 12, 0xFFFF0000u), make(FontFamilyHandle{}, -1, 0, 0x000000FFu), L"Sans", 1, 12, 0xFFFF0000u},
  };
  for (const Row& r : update) {
    FontAttributes a = r.a;
    a.UpdateAttributes(r.b);
    EXPECT_EQ(a.family.familyName, r.family);
    EXPECT_EQ(a.style, r.style);
    EXPECT_FLOAT_EQ(a.size, r.size);
    EXPECT_EQ(a.GetColorArgb(), r.argb);
  }
  FontAttributes a = make(sans, 1, 12, 0);
  a.UpdateAttributes(make(FontFamilyHandle{L"Serif", FontFamilyHandle::kType1}, -1, -1, 0));
  // Unlike generalizing, which leaves a's font type as it was, an update takes the type along with
  // the family name.
  EXPECT_EQ(a.family.fontType, FontFamilyHandle::kType1);
}

}  // namespace
