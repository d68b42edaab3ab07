// The panel manager with real panels in offscreen windows: showing centres
// and lists a panel in the Window menu once, the close button clears the
// shown flag, the content view keeps one subview, releasing forgets every
// key, and a second language retitles the panels and their menu entries.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "PanelsManager.h"
#include "WindowKitTestSupport.h"
#include "pk/Menu.h"
#include "pk/Responder.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"
#include "ui/LocalizedControls.h"

namespace {

constexpr const char* kKey = "ButtonAttachmentsCaption";
constexpr pk::Rect kFrame{{0, 0}, {400, 300}};

class PanelManager : public testing::Test {
 protected:
  void SetUp() override {
    menu_ = pk::Menu::Create(u"Window");
    pk::Application::Shared()->SetWindowsMenu(menu_.get());
    manager_ = UI::PanelsManager::createSharedPanelsManager();
    ASSERT_EQ(UI::PanelsManager::createSharedPanelsManager(), manager_);
    ASSERT_EQ(UI::PanelsManager::sharedPanelsManager(), manager_);
  }
  void TearDown() override {
    UI::PanelsManager::releaseSharedPanelsManager();
    EXPECT_EQ(UI::PanelsManager::sharedPanelsManager(), nullptr);
    pk::Application::Shared()->SetWindowsMenu(nullptr);
    pk::test::RunUntilIdle();
  }
  // How many Window-menu items carry the title.
  int Listed(const std::u16string& title) {
    pk::Application::Shared()->UpdateWindowsMenu();
    int n = 0;
    for (int i = 0; i < menu_->NumberOfItems(); ++i) n += menu_->ItemAtIndex(i)->Title() == title;
    return n;
  }
  UI::PanelSeparateWindowBase* Add(const std::string& key) {
    ui::Ref<UI::PanelSeparateWindowBase> panel = manager_->createPanel(key, kFrame);
    EXPECT_FALSE(manager_->isHasPanel(panel.get()));
    EXPECT_TRUE(manager_->addPanel(panel.get(), key));
    return panel.get();
  }

  ui::Ref<pk::Menu> menu_;
  UI::PanelsManager* manager_ = nullptr;
};

TEST_F(PanelManager, ShowingTwiceCentresAndListsThePanelOnce) {
  UI::PanelSeparateWindowBase* panel = Add(kKey);
  EXPECT_EQ(panel->Title(), "Attachments");
  EXPECT_TRUE(manager_->isHasPanel(panel));
  EXPECT_TRUE(manager_->isHasPanelForKey(kKey));
  EXPECT_EQ(manager_->getPanel(kKey), panel);
  // A key already taken keeps its first panel.
  ui::Ref<UI::PanelSeparateWindowBase> other = manager_->createPanel(kKey, kFrame);
  EXPECT_FALSE(manager_->addPanel(other.get(), kKey));
  EXPECT_EQ(manager_->getPanel(kKey), panel);

  manager_->showPanel(kKey);
  pk::test::RunUntilIdle();
  EXPECT_TRUE(panel->isShown());
  EXPECT_TRUE(panel->IsVisible());
  EXPECT_EQ(Listed(u"Attachments"), 1);
  const pk::Rect centred = panel->Frame();
  const pk::Rect screen = panel->VisibleFrame();
  // Within the window frame's few points of border.
  EXPECT_NEAR(centred.origin.x + centred.size.width / 2, screen.origin.x + screen.size.width / 2, 4.0);
  // Moved by the user, then shown again: it stays where it is, listed once.
  panel->SetFrameOrigin({centred.origin.x + 40, centred.origin.y});
  manager_->showPanel(kKey);
  EXPECT_EQ(panel->Frame().origin.x, centred.origin.x + 40);
  EXPECT_EQ(Listed(u"Attachments"), 1);

  // The close button clears the flag: the next show centres it again.
  EXPECT_TRUE(manager_->WindowShouldClose(panel));
  EXPECT_FALSE(panel->isShown());
  panel->OrderOut();
  manager_->showPanel(kKey);
  EXPECT_TRUE(panel->isShown());
  EXPECT_NEAR(panel->Frame().origin.x, centred.origin.x, 4.0);

  manager_->hidePanel(kKey);
  EXPECT_FALSE(panel->isShown());
  EXPECT_FALSE(panel->IsVisible());
  // Unknown keys, and hiding a hidden panel, do nothing.
  manager_->showPanel("NoSuchPanel");
  manager_->hidePanel(kKey);
  manager_->hidePanel("");
}

TEST_F(PanelManager, TheContentKeepsOneSubviewAndReleasingForgetsEveryKey) {
  UI::PanelSeparateWindowBase* panel = Add(kKey);
  auto first = ui::Ref<pk::View>::Adopt(new pk::View({{0, 0}, {10, 10}}));
  auto second = ui::Ref<pk::View>::Adopt(new pk::View({{0, 0}, {10, 10}}));
  manager_->updatePanelWithSubView(kKey, first.get());
  manager_->updatePanelWithSubView(kKey, second.get());
  ASSERT_EQ(panel->ContentView()->Subviews().size(), 1u);
  EXPECT_EQ(panel->ContentView()->Subviews()[0].get(), second.get());
  EXPECT_EQ(second->Frame(), panel->ContentView()->Frame());
  // An unknown key changes nothing.
  manager_->updatePanelWithSubView("NoSuchPanel", first.get());
  EXPECT_EQ(first->Superview(), nullptr);

  // removePanelForKey forgets the key without closing the panel.
  ui::Ref<UI::PanelSeparateWindowBase> kept(Add("Second"));
  manager_->removePanelForKey("Second");
  EXPECT_FALSE(manager_->isHasPanelForKey("Second"));

  manager_->showPanel(kKey);
  manager_->releaseAllPanels();
  EXPECT_FALSE(manager_->isHasPanelForKey(kKey));
  EXPECT_EQ(manager_->getPanel(kKey), nullptr);
  manager_->showPanel(kKey);
  // The action the application sends when the last window closes.
  Add("Third");
  EXPECT_TRUE(manager_->RespondsToAction(ui::Selector("releaseAllPanels")));
  EXPECT_TRUE(manager_->TryToPerform(ui::Selector("releaseAllPanels"), nullptr));
  EXPECT_FALSE(manager_->isHasPanelForKey("Third"));
}

class German : public UI::UiLocalizer {
 public:
  std::optional<std::u16string> localizingNameForKey(const std::string& key) override {
    if (key == kKey) return u"Anhänge";
    if (key == "ButtonCommentsListCaption") return u"Kommentare";
    return std::nullopt;
  }
};

TEST_F(PanelManager, ALanguageChangeRetitlesShownPanelsAndTheirEntriesAndHiddenOnesOnlyTheirTitle) {
  UI::PanelSeparateWindowBase* shown = Add(kKey);
  UI::PanelSeparateWindowBase* hidden = Add("ButtonCommentsListCaption");
  manager_->showPanel(kKey);
  const int english = Listed(u"Attachments");
  EXPECT_GE(english, 1);
  German german;
  UI::SetUiLocalizer(&german);
  manager_->localize();
  UI::SetUiLocalizer(nullptr);
  EXPECT_EQ(shown->Title(), "Anhänge");
  EXPECT_EQ(hidden->Title(), "Kommentare");
  EXPECT_EQ(Listed(u"Anhänge"), 1);
  EXPECT_EQ(Listed(u"Kommentare"), 0);
  // The shown panel's entry was retitled, not a second one added.
  EXPECT_EQ(Listed(u"Attachments"), english - 1);
}

TEST_F(PanelManager, ManyPanelsAndOddKeys) {
  constexpr int kMany = 1000;
  for (int i = 0; i < kMany; ++i) Add("panel-" + std::to_string(i));
  EXPECT_TRUE(manager_->isHasPanelForKey("panel-999"));
  ui::Ref<UI::PanelSeparateWindowBase> empty = manager_->createPanel("", kFrame);
  EXPECT_TRUE(manager_->addPanel(empty.get(), ""));
  EXPECT_FALSE(manager_->addPanel(empty.get(), ""));
  EXPECT_FALSE(manager_->addPanel(nullptr, "null"));
  manager_->showPanel("");
  EXPECT_TRUE(empty->isShown());
  manager_->releaseAllPanels();
  EXPECT_FALSE(manager_->isHasPanelForKey("panel-0"));
  EXPECT_FALSE(manager_->isHasPanel(empty.get()));
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}
