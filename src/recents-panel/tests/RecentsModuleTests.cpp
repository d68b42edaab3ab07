// The module's start-up with a bridge record of the test's own: the View
// menu's item below the page thumbnails, the toolbar button before the last
// item, the states and the exports' panels.
#include <gtest/gtest.h>

#include "RecentsModule.h"
#include "RecentsTestSupport.h"
#include "RecentsView.h"
#include "WindowKitTestSupport.h"

namespace {

using UI::UIRecentDocumentsManager;

// Puts an entry straight into the registry, as if another part of the application had registered
// it earlier. Adopt takes over the reference that new gave.
void AddToolbarItem(rpt::Bridge& bridge, const char* identifier) {
  UI::ToolbarItemCreateCtx c;
  c.identifier = identifier;
  bridge.registry->entries.push_back(ui::Ref<rpt::ToolbarEntry>::Adopt(new rpt::ToolbarEntry(UI::ImageItem, c)));
}

TEST(RecentsModule, TheItemFollowsThePageThumbnailsAndTheButtonGoesBeforeTheLastItem) {
  rpt::Bridge bridge;
  bridge.BuildMenus(true);
  AddToolbarItem(bridge, "Open");
  AddToolbarItem(bridge, "Help");
  // Read before the start-up, which needs another mask for its own item, to show below that the
  // shared creator gets its mask back.
  const uint32_t mask = bridge.items->keyEquivalentModifierMask();
  ASSERT_EQ(UI::InitializeRecentsPanelModule(&bridge.record), UI::kRecentsRegistered);
  EXPECT_EQ(bridge.registered, std::vector<uint32_t>{rpt::AtomOf("CommandShowHideRecentDocumentsPanel")});
  // The menu was Ruler, thumbnails, Zoom. The new item goes to index 2, right after the
  // thumbnails, and moves Zoom to 3.
  ASSERT_EQ(bridge.view->NumberOfItems(), 4);
  pk::MenuItem* item = bridge.view->ItemAtIndex(2);
  EXPECT_EQ(item->Title(), u"Show Recent Documents");
  EXPECT_EQ(item->KeyEquivalent(), u"3");
  // Control and Command like the other side panels' items, whatever mask
  // the shared creator was left with; the creator's own comes back.
  EXPECT_EQ(item->KeyEquivalentModifierMask(), UI::kMenuMaskControl | UI::kMenuMaskCommand);
  EXPECT_EQ(bridge.items->keyEquivalentModifierMask(), mask);
  EXPECT_EQ(bridge.view->ItemAtIndex(3)->Title(), u"Zoom");
  // Open and Help were at 0 and 1; the button takes 1 and Help moves to 2.
  ASSERT_EQ(bridge.registry->entries.size(), 3u);
  const auto& button = bridge.registry->entries[1];
  EXPECT_EQ(button->type, UI::ImageItem);
  EXPECT_EQ(button->context.commandClassName, rpt::AtomOf("CommandShowHideRecentDocumentsPanel"));
  EXPECT_STREQ(button->context.identifier, "CommandShowHideRecentDocumentsPanel");
  EXPECT_STREQ(button->context.localizedTitleKey, "TabBarRecentDocumentsCaption");
  EXPECT_EQ(button->context.localizedTooltipKey, nullptr);
  EXPECT_STREQ(button->context.imageName, "view-recent");
  EXPECT_TRUE(button->context.flag);
  EXPECT_STREQ(bridge.registry->entries[2]->context.identifier, "Help");

  // An empty registry takes the button at 0.
  rpt::Bridge empty;
  empty.BuildMenus(true);
  // Constructing the second bridge made it the current one, so the record's callbacks now reach
  // its menus and its registry, which has no last item to go before.
  ASSERT_EQ(UI::InitializeRecentsPanelModule(&empty.record), UI::kRecentsRegistered);
  ASSERT_EQ(empty.registry->entries.size(), 1u);
}

TEST(RecentsModule, AViewMenuWithoutThePageThumbnailsItemRegistersOnlyTheCommand) {
  rpt::Bridge bridge;
  bridge.BuildMenus(false);
  AddToolbarItem(bridge, "Open");
  // Start, unlike a bare call of Initialize, is checked through the stored state, which the
  // exports below go by: without a registration they give null and no manager is made.
  UI::StartRecentsPanelModule(&bridge.record);
  EXPECT_EQ(UI::RecentsPanelRegistrationState(), UI::kRecentsNoAnchor);
  EXPECT_EQ(bridge.registered.size(), 1u);
  EXPECT_EQ(bridge.view->NumberOfItems(), 2);
  EXPECT_EQ(bridge.registry->entries.size(), 1u);
  EXPECT_FALSE(UIRecentDocumentsManager::hasSharedInstance());
  EXPECT_EQ(UI::CreateRecentsPanelView(), nullptr);
  EXPECT_EQ(UI::RecentsPanelCaptionId(), nullptr);
  // Releasing null has to be harmless, since a caller may pass back the null that creation gave
  // it.
  UI::ReleaseRecentsPanelView(nullptr);
  UI::FinishRecentsPanelModule();
}

TEST(RecentsModule, WithoutARecordOrItsPartsTheStateIs2) {
  EXPECT_EQ(UI::InitializeRecentsPanelModule(nullptr), UI::kRecentsNoBridge);
  rpt::Bridge bridge;
  bridge.BuildMenus(true);
  // The menus are complete, so the missing callback alone causes the state.
  bridge.record.getToolbarRegistrationProtocol = nullptr;
  EXPECT_EQ(UI::InitializeRecentsPanelModule(&bridge.record), UI::kRecentsNoBridge);
  EXPECT_EQ(bridge.registered.size(), 1u) << "the command is registered before the toolbar is looked at";
  // Now the start-up fails at the menu item creator, whatever the toolbar callback is.
  bridge.record.menuItemCreator = nullptr;
  EXPECT_EQ(UI::InitializeRecentsPanelModule(&bridge.record), UI::kRecentsNoBridge);
}

TEST(RecentsModule, TheExportsMakeAndReleasePanelsOnceRegistered) {
  rpt::Bridge bridge;
  bridge.BuildMenus(true);
  ASSERT_EQ(UI::InitializeRecentsPanelModule(&bridge.record), UI::kRecentsRegistered);
  // The exports answer by the stored state, so it is set explicitly before they are used.
  UI::SetRecentsPanelRegistrationState(UI::kRecentsRegistered);
  EXPECT_STREQ(UI::RecentsPanelCaptionId(), "TabBarRecentDocumentsCaption");
  pk::View* panel = UI::CreateRecentsPanelView();
  ASSERT_NE(panel, nullptr);
  EXPECT_NE(dynamic_cast<UI::RecentDocumentsScrollView*>(panel), nullptr);
  EXPECT_EQ(panel->AutoresizingMask(), pk::kViewWidthSizable | pk::kViewHeightSizable);
  // The count shows that the module keeps track of the panel it handed out and that the release
  // really ends it.
  EXPECT_EQ(UI::LiveRecentsPanels(), 1u);
  UI::ReleaseRecentsPanelView(panel);
  EXPECT_EQ(UI::LiveRecentsPanels(), 0u);
  // The state is global to the process; set back, it can't make the exports work in a later test.
  UI::SetRecentsPanelRegistrationState(UI::kRecentsNoBridge);
}

}  // namespace

// A main of its own, because the window kit's test environment has to be in place before the first
// test runs.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}
