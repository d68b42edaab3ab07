// The side tab bar: its edge cases and geometry as a table, what its header
// draws, and a second interface language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "SideTabs.h"
#include "WindowKitTestSupport.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"
#include "ui/LocalizedControls.h"

namespace {

constexpr pk::Color kHeaderFill{227 / 255.0, 231 / 255.0, 237 / 255.0, 1};
constexpr pk::Color kLine{197 / 255.0, 202 / 255.0, 209 / 255.0, 1};
constexpr pk::Color kTitle{100 / 255.0, 105 / 255.0, 112 / 255.0, 1};
constexpr uint32_t kHeaderRgb = 0xE3E7ED, kLineRgb = 0xC5CAD1, kTitleRgb = 0x646970, kDarkGreyRgb = 0x555555;

ui::Ref<UI::BaseSideTabBarPanel> MakeBar(pk::Rect frame) {
  auto bar = ui::Ref<UI::BaseSideTabBarPanel>::Adopt(new UI::BaseSideTabBarPanel(frame));
  bar->Initialize();
  return bar;
}

ui::Ref<pk::View> Panel(const char* id) {
  auto v = ui::Ref<pk::View>::Adopt(new pk::View({{0, 0}, {100, 100}}));
  v->SetIdentifier(id);
  return v;
}

// A panel that counts what the bar asks of it.
class Counting : public pk::View, public UI::InitializeProtocol, public UI::LocalizeDelegate {
 public:
  Counting() : pk::View({{0, 0}, {10, 10}}) {}
  void initialize() override { ++initialized; }
  void deinitialize() override {}
  void localize() override { ++localized; }
  int initialized = 0, localized = 0;
};

TEST(SideTabBar, EdgeCasesAndGeometry) {
  auto bar = MakeBar({{0, 0}, {250, 400}});
  EXPECT_EQ(bar->minWidth(), 300.0f);
  EXPECT_EQ(bar->maxWidth(), 300.0f);
  EXPECT_EQ(bar->HeaderHeight(), 28u);
  EXPECT_EQ(bar->GetSelectedSideBarId(), "");
  auto a = Panel("a"), b = Panel("b"), c = Panel("c");
  bar->AddSideBar(a.get(), "A");
  bar->AddSideBar(c.get(), "");
  bar->AddSideBar(nullptr, "N");
  EXPECT_EQ(bar->GetSideBarForId("A"), a.get());
  EXPECT_EQ(bar->GetSideBarForId(""), nullptr);
  EXPECT_EQ(bar->GetSideBarForId("N"), nullptr);
  // Adding does not show; the same key replaces.
  EXPECT_EQ(a->Superview(), nullptr);
  bar->AddSideBar(b.get(), "A");
  EXPECT_EQ(bar->GetSideBarForId("A"), b.get());

  struct Case {
    pk::Size bar;
    pk::Rect header, content;
  };
  const Case cases[] = {
      {{250, 400}, {{0, 372}, {250, 28}}, {{0, 0}, {250, 372}}},
      {{120, 100}, {{0, 72}, {120, 28}}, {{0, 0}, {120, 72}}},
      // A bar 0 wide lays its panel out at the minimum width.
      {{0, 400}, {{0, 372}, {0, 28}}, {{0, 0}, {300, 372}}},
  };
  for (const Case& k : cases) {
    bar->SetFrameSize(k.bar);
    EXPECT_EQ(bar->HeaderFrame(), k.header) << k.bar.width;
    EXPECT_EQ(bar->ContentFrame(), k.content) << k.bar.width;
  }
  bar->SetFrameSize({0, 400});
  bar->SelectSideBar("A");
  EXPECT_EQ(b->Superview(), bar.get());
  EXPECT_EQ(b->Frame(), (pk::Rect{{0, 0}, {300, 372}}));
  // The title sits in the header, 5 points lower.
  bar->SetFrameSize({250, 400});
  EXPECT_EQ(bar->TitleLabel()->Frame(), (pk::Rect{{0, 367}, {250, 28}}));
  EXPECT_EQ(b->Frame().size, (pk::Size{250, 372}));

  // The same key again changes nothing and asks for no redraw.
  const size_t subviews = bar->Subviews().size();
  bar->SetNeedsDisplay(false);
  bar->SelectSideBar("A");
  EXPECT_FALSE(bar->NeedsDisplay());
  EXPECT_EQ(bar->Subviews().size(), subviews);
  // An unknown key becomes the selection and empties the content area.
  bar->SelectSideBar("Z");
  EXPECT_EQ(bar->GetSelectedSideBarId(), "Z");
  EXPECT_EQ(b->Superview(), nullptr);
  bar->SetMinWidth(120);
  bar->SetMaxWidth(480);
  EXPECT_EQ(bar->minWidth(), 120.0f);
  EXPECT_EQ(bar->maxWidth(), 480.0f);

  // Panels that answer are initialised and localised.
  auto counting = ui::Ref<Counting>::Adopt(new Counting());
  bar->AddSideBar(counting.get(), "C");
  bar->InitializeToolbars();
  bar->Localize();
  EXPECT_EQ(counting->initialized, 1);
  EXPECT_EQ(counting->localized, 1);

  // After deinitialize, and before initialize, adds and selections do
  // nothing.
  bar->Deinitialize();
  bar->AddSideBar(a.get(), "A2");
  EXPECT_EQ(bar->GetSideBarForId("A2"), nullptr);
  auto fresh = ui::Ref<UI::BaseSideTabBarPanel>::Adopt(new UI::BaseSideTabBarPanel({{0, 0}, {10, 10}}));
  fresh->AddSideBar(a.get(), "A");
  fresh->SelectSideBar("A");
  EXPECT_EQ(fresh->GetSideBarForId("A"), nullptr);
  EXPECT_EQ(a->Superview(), nullptr);
}

class SideTabBarWindow : public testing::Test {
 protected:
  void SetUp() override {
    window_ = pk::Window::Create({{100, 100}, {300, 400}});
    bar_ = MakeBar({{0, 0}, {300, 400}});
    window_->SetContentView(bar_.get());
    window_->MakeKeyAndOrderFront();
    pk::test::RunUntilIdle();
  }
  void TearDown() override {
    window_->Close();
    pk::test::RunUntilIdle();
  }
  std::vector<uint32_t> Grab() {
    window_->Display();
    auto px = window_->GrabPixels(&w_, &h_);
    for (uint32_t& p : px) p &= 0xFFFFFF;
    return px;
  }
  uint32_t At(const std::vector<uint32_t>& px, int x, int y) const { return px[size_t(y) * size_t(w_) + size_t(x)]; }
  ui::Ref<pk::Window> window_;
  ui::Ref<UI::BaseSideTabBarPanel> bar_;
  int w_ = 0, h_ = 0;
};

TEST_F(SideTabBarWindow, TheHeaderIsFilledWithItsLineAndTitleAndTheBarHasItsBorder) {
  // Without colours the header is not filled and has no line.
  auto plain = Grab();
  const double scale = window_->BackingScaleFactor();
  const int mid = int(150 * scale), headerRow = int(10 * scale);
  EXPECT_NE(At(plain, mid, headerRow), kHeaderRgb);

  bar_->SetBackgroundColor(kHeaderFill);
  bar_->SetBorderColor(kLine);
  bar_->SetTextColor(kTitle);
  auto panel = Panel("panel");
  bar_->AddSideBar(panel.get(), "PanelSearchCaption");
  bar_->SelectSideBar("PanelSearchCaption");
  EXPECT_EQ(bar_->TitleLabel()->StringValue(), u"Search");
  bar_->SetNeedsDisplay(true);
  auto px = Grab();
  EXPECT_EQ(At(px, int(5 * scale), headerRow), kHeaderRgb);
  // The line is the header's bottom half point (at least a device pixel),
  // right above the content: the header ends 28 points from the top.
  EXPECT_EQ(At(px, int(5 * scale), int(28 * scale) - 1), kLineRgb);
  EXPECT_EQ(At(px, int(5 * scale), int(28 * scale) - 2), kHeaderRgb);
  // The title's glyphs reach its colour, 5 points below the header's top.
  bool title = false;
  int firstTitleRow = -1;
  for (int y = 0; y < int(28 * scale) && !title; ++y)
    for (int x = 0; x < w_; ++x)
      if (At(px, x, y) == kTitleRgb) {
        title = true;
        firstTitleRow = y;
        break;
      }
  EXPECT_TRUE(title);
  EXPECT_GE(firstTitleRow, int(5 * scale));
  // The layer border: half a point of dark grey on the bar's edge, blended
  // with the white beside it on a screen of one pixel per point.
  const uint32_t edge = At(px, 0, int(100 * scale));
  EXPECT_EQ(edge, scale >= 2 ? kDarkGreyRgb : 0xAAAAAAu);
  EXPECT_EQ(At(px, int(2 * scale), int(100 * scale)), 0xFFFFFFu);
}

// A second interface language.
class German : public UI::UiLocalizer {
 public:
  std::optional<std::u16string> localizingNameForKey(const std::string& key) override {
    if (key == "PanelSearchCaption") return u"Suche";
    return std::nullopt;
  }
};

TEST_F(SideTabBarWindow, ALanguageChangeRetitlesTheHeader) {
  auto panel = Panel("panel");
  bar_->AddSideBar(panel.get(), "PanelSearchCaption");
  bar_->SelectSideBar("PanelSearchCaption");
  German german;
  UI::SetUiLocalizer(&german);
  bar_->Localize();
  UI::SetUiLocalizer(nullptr);
  EXPECT_EQ(bar_->TitleLabel()->StringValue(), u"Suche");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}
