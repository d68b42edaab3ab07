#include <gtest/gtest.h>

#include <cstdlib>

#include "KitTestSupport.h"
#include "pk/Text.h"

// Qt's font database keeps fontconfig's patterns until the program ends;
// everything else must be freed.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

using namespace pk;
using kit_test::WindowFixture;

namespace {

TEST(KitFonts, NamesStandInsSystemFontAndTraits) {
  test::UseOffscreenPlatform();
  auto helvetica = Font::WithName("Helvetica", 12);
  ASSERT_TRUE(helvetica);
  EXPECT_EQ(helvetica->FamilyName(), "Liberation Sans");
  EXPECT_EQ(helvetica->PointSize(), 12);
  EXPECT_FALSE(Font::WithName("No Such Family Anywhere", 12));
  auto sys = Font::SystemFont(0);  // 0: the default size
  EXPECT_EQ(sys->PointSize(), kSystemFontSize);
  EXPECT_EQ(Font::SystemFont(kSmallSystemFontSize)->PointSize(), kSmallSystemFontSize);
  auto bold = helvetica->WithTraits(kBoldFontMask);
  EXPECT_EQ(bold->Traits(), kBoldFontMask);
  EXPECT_EQ(bold->WithTraits(kItalicFontMask)->Traits(), kBoldFontMask | kItalicFontMask);
  EXPECT_EQ(Font::BoldSystemFont(10)->Traits(), kBoldFontMask);
}

TEST(KitText, MeasuringWrapsWithinTheWidth) {
  test::UseOffscreenPlatform();
  auto font = Font::WithName("Helvetica", 12);
  ASSERT_TRUE(font);
  TextAttributes a;
  a.font = font.get();
  const std::u16string text = u"several words that need more than one line";
  const Size one = MeasureText(text, a);
  const Size wrapped = MeasureText(text, a, 80);
  EXPECT_GT(one.width, 80);
  EXPECT_LE(wrapped.width, 80);
  EXPECT_GT(wrapped.height, one.height * 2);
  a.wrap = false;
  EXPECT_EQ(MeasureText(text, a, 80).height, one.height);
  EXPECT_EQ(MeasureText(u"", a).width, 0);
}

// Red ink, antialiased edges included; not white, not grey.
bool IsReddish(uint32_t argb) {
  const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF;
  return r > 0x80 && g < 0x80;
}

struct TextView : View {
  using View::View;
  void DrawRect(const Rect&) override { DrawText(u"MMMM", attributes, {{10, 10}, {150, 40}}); }
  TextAttributes attributes;
};

TEST_F(WindowFixture, TextIsDrawnUprightFromTheTopInBothKindsOfView) {
  for (const bool flipped : {false, true}) {
    SCOPED_TRACE(flipped);
    auto v = ui::Ref<TextView>::Adopt(new TextView({{0, 0}, {200, 150}}));
    v->SetFlipped(flipped);
    v->attributes.color = Color::FromARGB(0xFFFF0000u);
    auto font = Font::WithName("Helvetica", 20);
    ASSERT_TRUE(font);
    v->attributes.font = font.get();
    view->AddSubview(v.get());
    int w = 0, h = 0;
    const auto px = window->GrabPixels(&w, &h);
    // Rows with red in them, from the top of the window.
    int first = -1, last = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (IsReddish(px[size_t(y) * size_t(w) + size_t(x)])) {
          if (first < 0) first = y;
          last = y;
        }
    ASSERT_GE(first, 0);
    // The rectangle's top is at row 10 (flipped) or 150 - 50 = 100 (not).
    const int top = flipped ? 10 : 100;
    EXPECT_GE(first, top);
    EXPECT_LT(last, top + 40);
    v->RemoveFromSuperview();
  }
}

}  // namespace
