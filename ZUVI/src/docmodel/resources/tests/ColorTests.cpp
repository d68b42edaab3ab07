// Colour values: creation and clamping, loading from arrays, comparison,
// pattern colours, and the bytes of the colour operators.
#include <gtest/gtest.h>

#include <cmath>

#include "io/OutputBuffer.h"
#include "resources/Color.h"
#include "resources/PageRepository.h"
#include "resources/Pattern.h"
#include "resources/tests/ResourceTestSupport.h"

namespace Core {
namespace {

using testing::ResourceFile;

// Checks colours from the value itself out to the written page operators. Components are clamped
// or filled when a colour is made, then read, compared and converted, and at the end saved as an
// array or as operator text. Pattern colours need a pattern object, so a stub reports fixed type
// and paint numbers and has nothing to load or save. The operator checks share one page
// repository, which hands out resource names as colours are written, so their order matters.
class TestPattern : public Pattern {
 public:
  TestPattern(int type, int paint) : type_(type), paint_(paint) {}
  int GetPatternType() const override { return type_; }
  int GetPaintType() const override { return paint_; }

 protected:
  void DoLoad(const PDFObject*, Repository&, std::shared_ptr<PageRepository>) override {}
  PDFObject* DoSave(Repository&, ISaveContext*) const override { return nullptr; }
  void DoUnload() override {}

 private:
  int type_, paint_;
};

TEST(Color, CreationClampsAndLoads) {
  // Each byte is divided by 255: 0x33 is 51, giving 0.2, and 0x66 and 0x99 give 0.4 and 0.6. The
  // leading FF does not become a component.
  EXPECT_EQ(Color::CreateRgb(0xFF336699u)->GetComponents(), (std::vector<float>{0.2f, 0.4f, 0.6f}));
  EXPECT_EQ(Color::CreateCmyk(0.2f, 1.5f, -1.0f, 0.5f)->GetComponents(), (std::vector<float>{0.2f, 1, 0, 0.5f}));
  // A short list is padded with 0, so the missing black becomes 0. With no list at all, as in the
  // next check, the space's initial colour applies and black is 1.
  EXPECT_EQ(Color(ColorSpaceRepository::defaultCmyk, std::vector<float>{0.1f, 0.2f, 0.3f}).GetComponents(),
            (std::vector<float>{0.1f, 0.2f, 0.3f, 0}));
  EXPECT_EQ(Color(ColorSpaceRepository::defaultCmyk).GetComponents(), (std::vector<float>{0, 0, 0, 1}));
  // NaN fails every ordered comparison, so a clamp built on comparisons alone could let it
  // through.
  EXPECT_EQ(Color::CreateGray(NAN)->GetComponent(0), 0.0f);

  ResourceFile f;
  // The number of entries picks the family: one gives 0, three give 1, four give 2. Two entries, a
  // non-number, an empty array or a bare name yield no colour.
  struct Case {
    const char* array;
    int family;  // -1: no colour
    std::vector<float> components;
  } cases[] = {
      {"[0.5]", 0, {0.5f}}, {"[2 0 0]", 1, {1, 0, 0}}, {"[0 0 0 1]", 2, {0, 0, 0, 1}},
      {"[1 0]", -1, {}},    {"[0 /X 1]", -1, {}},      {"[]", -1, {}},
      {"/DeviceRGB", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.array);
    auto o = f.Parse(c.array);
    auto color = Color::Load(o.get(), f.Repo());
    if (c.family < 0) {
      EXPECT_FALSE(color);
      continue;
    }
    ASSERT_TRUE(color);
    EXPECT_EQ(color->GetColorSpace()->GetFamily(), c.family);
    EXPECT_EQ(color->GetComponents(), c.components);
  }
}

TEST(Color, IndexesComparisonAndConversion) {
  auto rgb = Color::CreateRgb(0.5f, 0.5f, 0.5f);
  EXPECT_EQ(rgb->GetComponent(-1), 0.0f);
  EXPECT_EQ(rgb->GetComponent(3), 0.0f);
  EXPECT_EQ(rgb->GetComponentMax(3), 1.0f);
  EXPECT_FALSE(rgb->HasComponent(3));
  rgb->SetComponent(7, 1.0f);  // ignored
  // Also proves that the write to index 7 changed nothing.
  EXPECT_TRUE(rgb->IsEqual(Color::CreateRgb(0.5f, 0.5f, 0.5f)));
  // The nearest float to 0.5000001 lies two steps above 0.5, so equality has no tolerance.
  EXPECT_FALSE(rgb->IsEqual(Color::CreateRgb(0.5f, 0.5f, 0.5000001f)));
  EXPECT_FALSE(rgb->IsEqual(nullptr));

  ResourceFile f;
  auto a = f.Space("[/CalRGB << /WhitePoint [0.95 1 1.09] >>]");
  auto b = f.Space("[/CalRGB << /WhitePoint [0.95 1 1.09] >>]");
  auto ca = std::make_shared<Color>(a, std::vector<float>{0.1f, 0.2f, 0.3f});
  // The spaces have identical text but were parsed separately, and that is enough to make the
  // colours unequal.
  EXPECT_FALSE(ca->IsEqual(std::make_shared<Color>(b, std::vector<float>{0.1f, 0.2f, 0.3f})));

  // Half of 255 is 127.5 and comes out as 7F, so the fraction is dropped, not rounded up.
  EXPECT_EQ(Color::CreateRgb(1, 0.5f, 0)->ToRgb(RenderingIntent_Perceptual), 0xFFFF7F00u);
  Color back(ColorSpaceRepository::defaultRgb);
  back.FromRgb(0xFF00FF00u, RenderingIntent_Perceptual);
  EXPECT_EQ(back.GetComponents(), (std::vector<float>{0, 1, 0}));

  // The caller owns the array that Save returns.
  std::unique_ptr<PDFObjectArray> saved(Color::CreateRgb(1, 0, 0)->Save());
  EXPECT_EQ(saved->Count(), 3u);
  EXPECT_EQ(saved->Get(0)->GetType(), PDF_Obj_Real);
}

TEST(Color, PatternColours) {
  ResourceFile f;
  auto underlying = f.Space("[/Pattern /DeviceRGB]");
  auto uncoloured = std::make_shared<TestPattern>(1, 2);
  Color c(underlying, uncoloured, {1, 2, -1});
  EXPECT_TRUE(c.IsPattern());
  ASSERT_TRUE(c.HasPatternUnderlyingColorSpace());
  EXPECT_EQ(c.GetComponentsCount(), 3);
  EXPECT_EQ(c.GetComponents(), (std::vector<float>{1, 1, 0}));
  // The pattern colour itself converts to 0, alpha included; the tint must be read from the
  // underlying colour.
  EXPECT_EQ(c.ToRgb(RenderingIntent_Perceptual), 0u);
  ASSERT_TRUE(c.GetPatternUnderlyingColor());
  EXPECT_EQ(c.GetPatternUnderlyingColor()->ToRgb(RenderingIntent_Perceptual), 0xFFFFFF00u);

  // A coloured pattern, or a shading pattern, has no components.
  for (auto p : {std::make_shared<TestPattern>(1, 1), std::make_shared<TestPattern>(2, 1)}) {
    // The three components passed here are dropped, although the space has an underlying one.
    Color plain(underlying, p, {1, 1, 1});
    EXPECT_FALSE(plain.HasPatternUnderlyingColorSpace());
    EXPECT_EQ(plain.GetComponentsCount(), 0);
  }
  std::unique_ptr<PDFObjectArray> none(Color(ColorSpaceRepository::defaultPattern).Save());
  EXPECT_EQ(none->Count(), 0u);
}

std::string Operators(const Color& c, bool fill, const std::shared_ptr<PageRepository>& pages) {
  CMemory_Output_Buffer out;
  c.Save(out, fill, pages);
  return out.String();
}

TEST(Color, OperatorBytes) {
  ResourceFile f;
  auto pages = std::make_shared<PageRepository>(f.Repo());
  auto calrgb = f.Space("[/CalRGB << /WhitePoint [0.95 1 1.09] >>]");
  auto icc = f.Space("[/ICCBased << /N 1 /Alternate /DeviceGray >>]");
  auto patternSpace = f.Space("[/Pattern /DeviceRGB]");
  auto pattern = std::make_shared<TestPattern>(1, 2);
  struct Case {
    std::shared_ptr<Color> color;
    bool fill;
    const char* bytes;
  } cases[] = {
      {Color::CreateGray(0.5f), true, ".5 g\n"},
      {Color::CreateGray(0), true, "0 g\n"},
      {Color::CreateRgb(1, 0, 0), false, "1 0 0 RG\n"},
      {Color::CreateCmyk(0, 0, 0, 1), false, "0 0 0 1 K\n"},
      {std::make_shared<Color>(calrgb, std::vector<float>{0.1f, 0.2f, 0.3f}), true, "/Cs0 cs\n.1 .2 .3 sc\n"},
      {std::make_shared<Color>(icc, std::vector<float>{0.25f}), false, "/Cs1 CS\n.25 SCN\n"},
      {std::make_shared<Color>(patternSpace, pattern, std::vector<float>{1, 0, 0}), true, "/Cs2 cs\n1 0 0 /P0 scn\n"},
      {std::make_shared<Color>(ColorSpaceRepository::defaultPattern, pattern, std::vector<float>{}), true,
       "/Pattern cs/P0 scn\n"},
  };
  // Names are numbered in order of first use, so moving a case changes the expected Cs numbers.
  // Both pattern cases use the same pattern object and so share P0.
  for (const Case& c : cases) EXPECT_EQ(Operators(*c.color, c.fill, pages), c.bytes);

  // A space keeps the name the page's dictionary gives it, escaped where the
  // name holds bytes a name token cannot.
  const PDFObjectReference spot = f.Add("[/Separation /PANTONE#20285#20CV /DeviceCMYK /DeviceCMYK]");
  // The entry refers to the separation space by object number, so the space written below is the
  // one the dictionary names.
  auto dict = f.Parse("<< /ColorSpace << /PANTONE#20285#20CV " + std::to_string(spot.GetNumber()) + " 0 R >> >>");
  // A fresh repository keeps the names generated above out of this check.
  auto named = std::make_shared<PageRepository>(f.Repo());
  named->Load(*static_cast<PDFObjectDict*>(dict.get()));
  EXPECT_EQ(Operators(Color(f.Space(spot), std::vector<float>{1}), true, named), "/PANTONE#20285#20CV cs\n1 scn\n");
}

}  // namespace
}  // namespace Core
