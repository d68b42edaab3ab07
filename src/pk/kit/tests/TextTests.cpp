#include <gtest/gtest.h>

#include <cstdlib>

#include "KitTestSupport.h"
#include "pk/Text.h"
#include "pk/TextEditing.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>

#include <cmath>
#include <vector>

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

TEST(KitText, AWordWiderThanTheLineBreaksWhereItMust) {
  test::UseOffscreenPlatform();
  auto font = Font::WithName("Helvetica", 12);
  ASSERT_TRUE(font);
  TextAttributes a;
  a.font = font.get();
  const std::u16string path = u"/a/path/" + std::u16string(120, u'x') + u"/file.pdf";
  const Size one = MeasureText(path, a);
  const Size wrapped = MeasureText(u"The file " + path + u" is missing", a, 150);
  EXPECT_GT(one.width, 150);
  EXPECT_LE(wrapped.width, 150);
  // All of it at most 150 wide: at least as many lines as widths it takes.
  EXPECT_GE(wrapped.height, one.height * std::floor(one.width / 150));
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

// A wrapping label shows each of its lines, a long word broken where it
// must, inside its frame: ink in every line's band, none right of it.
TEST_F(WindowFixture, AWrappingLabelShowsEveryLineOfALongWord) {
  auto label = ui::Ref<TextField>::Adopt(new TextField({{10, 10}, {160, 1}}));
  label->SetEditable(false);
  label->SetBezeled(false);
  label->SetDrawsBackground(false);
  label->SetLineBreakMode(LineBreakMode::WordWrapping);
  auto font = Font::WithName("Helvetica", 12);
  ASSERT_TRUE(font);
  label->SetFont(font.get());
  label->SetStringValue(u"/" + std::u16string(90, u'w') + u".pdf");
  const Size fits = label->FittingSize(160);
  label->SetFrameSize(fits);
  TextAttributes a;
  a.font = font.get();
  const double line = MeasureText(u"Xg", a).height;
  ASSERT_GE(fits.height, 3 * line);
  view->AddSubview(label.get());
  int w = 0, h = 0;
  const auto px = window->GrabPixels(&w, &h);
  const double ratio = double(w) / window->ContentRect().size.width;
  const Rect frame = label->Frame();
  const int lines = int(std::floor((fits.height - 4) / line));
  std::vector<bool> inked(size_t(lines), false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = px[size_t(y) * size_t(w) + size_t(x)];
      // Black ink, its antialiased edges included.
      if (((c >> 16) & 0xFF) > 0x80 || ((c >> 8) & 0xFF) > 0x80 || (c & 0xFF) > 0x80) continue;
      // The view is not flipped: the frame's top is at its origin plus height.
      const double top = h / ratio - (frame.origin.y + frame.size.height);
      const int band = int((y / ratio - top - 2) / line);
      EXPECT_LT(x / ratio, frame.origin.x + frame.size.width) << x << "," << y;
      if (band >= 0 && band < lines) inked[size_t(band)] = true;
    }
  for (int i = 0; i < lines; ++i) EXPECT_TRUE(inked[size_t(i)]) << "line " << i << " of " << lines;
  label->RemoveFromSuperview();
}

}  // namespace

namespace {
// The desktop window's accessible children, by role.
std::vector<QAccessibleInterface*> ChildrenOfRole(QAccessibleInterface* parent, QAccessible::Role role) {
  std::vector<QAccessibleInterface*> out;
  for (int i = 0; parent && i < parent->childCount(); ++i)
    if (QAccessibleInterface* c = parent->child(i); c && c->role() == role) out.push_back(c);
  return out;
}
}  // namespace

// What a screen reader finds of a note shown as an overlay inside its
// window: the overlay among the window's children, its text view's text
// through the text interface; a secure view hands out no text, and a
// hidden overlay is not listed.
TEST_F(WindowFixture, AnOverlaysTextViewIsReadThroughTheTextInterfaceUnlessSecure) {
  auto note = Window::Create({{120, 120}, {150, 100}}, kBorderlessWindowMask);
  auto content = ui::Ref<View>::Adopt(new View({{0, 0}, {150, 100}}));
  note->SetContentView(content.get());
  auto text = ui::Ref<pk::TextView>::Adopt(new pk::TextView({{0, 0}, {150, 50}}));
  auto secret = ui::Ref<pk::TextView>::Adopt(new pk::TextView({{0, 50}, {150, 50}}));
  text->SetString(u"Note 1 \u00e9t\u00e9");
  text->SetEditable(false);
  secret->SetString(u"hidden");
  secret->SetSecure(true);
  content->AddSubview(text.get());
  content->AddSubview(secret.get());
  window->AddChildWindow(note.get());
  note->OrderFront();
  pk::test::RunUntilIdle();

  // The window's desktop window is the one shown that lists an overlay.
  QAccessibleInterface* top = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    QAccessibleInterface* i = w->isVisible() ? QAccessible::queryAccessibleInterface(w) : nullptr;
    if (i && !ChildrenOfRole(i, QAccessible::Window).empty()) top = i;
  }
  ASSERT_NE(top, nullptr) << "no window lists the overlay";
  const auto overlays = ChildrenOfRole(top, QAccessible::Window);
  ASSERT_EQ(overlays.size(), 1u);
  EXPECT_EQ(top->indexOfChild(overlays[0]), top->childCount() - 1);
  const auto texts = ChildrenOfRole(overlays[0], QAccessible::EditableText);
  ASSERT_EQ(texts.size(), 2u);
  QAccessibleTextInterface* read = texts[0]->textInterface();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->text(0, -1), QString::fromStdU16String(u"Note 1 \u00e9t\u00e9"));
  EXPECT_EQ(read->characterCount(), 10);
  EXPECT_EQ(read->text(7, 100), QString::fromStdU16String(u"\u00e9t\u00e9"));
  EXPECT_TRUE(texts[0]->state().readOnly);
  EXPECT_EQ(texts[1]->textInterface(), nullptr);
  EXPECT_TRUE(texts[1]->text(QAccessible::Name).isEmpty());

  note->OrderOut();
  pk::test::RunUntilIdle();
  EXPECT_TRUE(ChildrenOfRole(top, QAccessible::Window).empty());
  window->RemoveChildWindow(note.get());
  note->Close();
}
