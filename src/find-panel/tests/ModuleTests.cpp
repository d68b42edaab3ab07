// The module's start-up with a bridge record of the test's own: what it adds
// to the Edit menu and the toolbar, the states it reports, the exports'
// panels, and the show/hide command keeping its panel in step with the
// document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FindPanel.h"
#include "FakeUiBridge.h"
#include "PanelModuleFakes.h"
#include "SearchBarView.h"
#include "menu-bar/MenuItems.h"
#include "pk/ClassRegistry.h"
#include "pk/Menu.h"
#include "support-proxy/atoms.h"
#include "ui/ToolbarRegistration.h"

namespace {

using orlo_test::FakeUiBridge;
uint32_t AtomOf(const char* name) { return FakeUiBridge::AtomOf(name); }

// An Edit menu of `editItems` plain items.
struct Fake : FakeUiBridge {
  pk::Menu* edit = menu.get();

  explicit Fake(int editItems) : FakeUiBridge("ApplicationMenu_Edit", u"Edit") {
    for (int i = 0; i < editItems; ++i) edit->AddItemWithTitle(u"item " + std::u16string(1, char16_t(u'0' + i)), {}, u"");
  }
};

TEST(FindPanelModule, AFourItemEditMenuTakesTheSeparatorAndFindAndTheButtonFollowsTheZoom) {
  Fake fake(4);
  fake.AddToolbarItem(UI::ImageItem, "Open");
  fake.AddToolbarItem(UI::Zoom, "WindowZoom");
  fake.AddToolbarItem(UI::ImageItem, "Print");
  EXPECT_EQ(UI::InitializeFindPanelModule(&fake.bridge), UI::kFindRegistered);
  EXPECT_EQ(fake.registered, std::vector<uint32_t>{AtomOf("CommandShowHideSearchPanel")});
  ASSERT_EQ(fake.edit->NumberOfItems(), 6);
  EXPECT_TRUE(fake.edit->ItemAtIndex(2)->IsSeparatorItem());
  pk::MenuItem* find = fake.edit->ItemAtIndex(3);
  EXPECT_EQ(find->Title(), u"Find");
  ASSERT_NE(find->Submenu(), nullptr);
  ASSERT_EQ(find->Submenu()->NumberOfItems(), 1);
  pk::MenuItem* toggle = find->Submenu()->ItemAtIndex(0);
  EXPECT_EQ(toggle->Title(), u"Show Search");
  EXPECT_EQ(toggle->KeyEquivalent(), u"f");
  EXPECT_EQ(toggle->KeyEquivalentModifierMask(), pk::kCommandKeyMask);
  ASSERT_EQ(fake.registry->entries.size(), 4u);
  const auto& button = fake.registry->entries[2];
  EXPECT_EQ(button->type, UI::ImageItem);
  EXPECT_STREQ(button->context.identifier, "CommandShowHideSearchPanel");
  EXPECT_EQ(button->context.commandClassName, AtomOf("CommandShowHideSearchPanel"));
  EXPECT_STREQ(button->context.localizedTitleKey, "ButtonFindCaption");
  EXPECT_STREQ(button->context.localizedTooltipKey, "ButtonFindCaption");
  EXPECT_STREQ(button->context.imageName, "tb-find");
  EXPECT_EQ(button->context.parameter, nullptr);
  EXPECT_TRUE(button->context.flag);
}

TEST(FindPanelModule, ShortMenusMissingZoomAndMissingBridgePartsReportTheirStates) {
  {
    Fake fake(3);
    fake.AddToolbarItem(UI::Zoom, "WindowZoom");
    EXPECT_EQ(UI::InitializeFindPanelModule(&fake.bridge), UI::kFindNoPlace);
    EXPECT_EQ(fake.edit->NumberOfItems(), 3);
    EXPECT_EQ(fake.registry->entries.size(), 1u);
    EXPECT_FALSE(UI::FindPanelMenuReady());
  }
  {
    // A zoom item of another command, or none: no button.
    Fake fake(4);
    fake.AddToolbarItem(UI::Zoom, "OtherZoom");
    fake.AddToolbarItem(UI::ImageItem, "WindowZoom");
    EXPECT_EQ(UI::InitializeFindPanelModule(&fake.bridge), UI::kFindNoPlace);
    EXPECT_EQ(fake.registry->entries.size(), 2u);
    // The menu is in place: the panel is still offered.
    EXPECT_TRUE(UI::FindPanelMenuReady());
  }
  {
    Fake fake(4);
    EXPECT_EQ(UI::InitializeFindPanelModule(&fake.bridge), UI::kFindNoPlace);
  }
  {
    Fake fake(4);
    fake.withRegistry = false;
    EXPECT_EQ(UI::InitializeFindPanelModule(&fake.bridge), UI::kFindNoBridge);
  }
  {
    Fake fake(4);
    fake.bridge.menuCreator = nullptr;
    EXPECT_EQ(UI::InitializeFindPanelModule(&fake.bridge), UI::kFindNoBridge);
    EXPECT_EQ(fake.edit->NumberOfItems(), 4);
  }
  {
    Fake fake(4);
    fake.bridge.registerCommandClass = nullptr;
    EXPECT_EQ(UI::InitializeFindPanelModule(&fake.bridge), UI::kFindNoBridge);
    EXPECT_TRUE(fake.registered.empty());
  }
  EXPECT_EQ(UI::InitializeFindPanelModule(nullptr), UI::kFindNoBridge);
  EXPECT_FALSE(UI::FindPanelMenuReady());
}

TEST(FindPanelModule, TheExportsMakeIndependentPanelsOnlyOnceRegistered) {
  UI::SetFindPanelRegistrationState(UI::kFindNoBridge);
  UI::InitializeFindPanelModule(nullptr);
  EXPECT_EQ(UI::CreateFindPanelView(), nullptr);
  EXPECT_EQ(UI::FindPanelCaptionId(), nullptr);
  UI::SetFindPanelRegistrationState(UI::kFindRegistered);
  EXPECT_STREQ(UI::FindPanelCaptionId(), "PanelSearchCaption");
  pk::View* first = UI::CreateFindPanelView();
  pk::View* second = UI::CreateFindPanelView();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(UI::LiveFindPanels(), 2u);
  UI::ReleaseFindPanelView(first);
  EXPECT_EQ(UI::LiveFindPanels(), 1u);
  UI::ReleaseFindPanelView(nullptr);
  UI::ReleaseFindPanelView(first);
  EXPECT_EQ(UI::LiveFindPanels(), 1u);
  UI::ReleaseFindPanelView(second);
  EXPECT_EQ(UI::LiveFindPanels(), 0u);
  UI::SetFindPanelRegistrationState(UI::kFindNoBridge);
}

using Bar = wkt::PanelSideBar;

TEST(FindPanelModule, ClosingTheDocumentDisablesAndEmptiesThePanelAndItsField) {
  ui::Ref<UI::SearchBarView> panel = UI::SearchBarView::Create({{0, 0}, {300, 600}});
  panel->initialize();
  auto bar = ui::Ref<Bar>::Adopt(new Bar());
  bar->AddSideBar(panel.get(), "PanelSearchCaption");
  ui::Ref<ui::Object> made = pk::ClassRegistry::Shared().Create("CommandShowHideSearchPanel");
  auto* command = dynamic_cast<UI::CommandShowHideSearchPanel*>(made.get());
  ASSERT_NE(command, nullptr);
  command->setBaseSideTabBarPanel(bar.get());
  panel->setEnabledComponents(true);
  panel->searchField()->SetStringValue(u"apple");
  panel->ControlTextDidChange(panel->searchField());
  EXPECT_TRUE(panel->searchButton()->IsEnabled());
  command->onDocumentClosed();
  EXPECT_EQ(panel->searchField()->StringValue(), u"");
  EXPECT_FALSE(panel->searchField()->IsEnabled());
  EXPECT_FALSE(panel->searchButton()->IsEnabled());
  EXPECT_FALSE(panel->caseSensitiveCheckBox()->IsEnabled());
  // View mode 0 does the same and keeps the stored mode.
  panel->setEnabledComponents(true);
  panel->searchField()->SetStringValue(u"pear");
  const int32_t mode = command->GetViewStateMode();
  command->SetViewStateMode(0);
  EXPECT_EQ(command->GetViewStateMode(), mode);
  EXPECT_EQ(panel->searchField()->StringValue(), u"");
  EXPECT_FALSE(panel->searchField()->IsEnabled());
  panel->deinitialize();
}

}  // namespace
