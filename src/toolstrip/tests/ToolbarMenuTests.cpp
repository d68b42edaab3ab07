// The main windows' toolbar: its identifier lists, size mode, context menu,
// customisation sheet and saved arrangement, on windows of the offscreen
// platform; and the module's exports through the window kit's keepers.
#include <gtest/gtest.h>

#include "ToolstripTestSupport.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"
#include "toolstrip/ToolbarItems.h"
#include "toolstrip/ToolbarMenu.h"
#include "toolstrip/ToolbarRegistry.h"

namespace {

constexpr const char* kFlex = pk::kToolbarFlexibleSpaceItemIdentifier;
constexpr const char* kSpace = pk::kToolbarSpaceItemIdentifier;

// Lists the identifiers in strip order, so that an arrangement can be compared as a whole with an
// expected list.
std::vector<std::string> Ids(pk::Toolbar* toolbar) {
  std::vector<std::string> ids;
  for (const auto& item : toolbar->Items()) ids.push_back(item->ItemIdentifier());
  return ids;
}

// Forwards the sheet's placement to the toolbar, as the main window does.
struct SheetPlacer : pk::WindowDelegate {
  // Not owned. While it is null, every sheet keeps the place the window proposed.
  UI::ToolbarMenu* menu = nullptr;
  pk::Rect WindowWillPositionSheet(pk::Window*, pk::Window* sheet, pk::Rect rect) override {
    // Only the toolbar's own customization sheet is passed on. The sheet's small-size box gets
    // hidden by way of this call, so without a delegate that forwards it the box would stay
    // visible.
    if (menu && sheet == menu->PlatformToolbar()->CustomizationSheet()) return menu->PositionCustomizationSheet(rect);
    return rect;
  }
};

class Toolbar : public testing::Test {
 protected:
  static void SetUpTestSuite() { tst::RegisterCommands(tst::BuiltInCommandNames()); }
  // Each menu is deinitialized and taken off its window before the windows close, and pending work
  // runs while both lists still hold their references. Both lists end up empty, so a test may call
  // this halfway and show new toolbars; the later call by gtest then covers only those. A menu
  // that a test has already deinitialized gets a second Deinitialize here, which has to be
  // harmless.
  void TearDown() override {
    for (auto& m : menus) {
      m->Deinitialize();
      // A test may have detached the toolbar already, in which case there is no window to clear.
      if (pk::Window* w = m->PlatformToolbar()->GetWindow()) w->SetToolbar(nullptr);
    }
    for (auto& w : windows) w->Close();
    pk::test::RunUntilIdle();
    menus.clear();
    windows.clear();
  }
  // A toolbar over the test's registry, shown on a window of its own.
  UI::ToolbarMenu* Shown(UI::ToolbarReg* reg = nullptr) {
    ui::Ref<UI::ToolbarMenu> menu = UI::ToolbarMenu::CreateWithRegistry(reg ? reg : registry.get());
    // The manager is handed over before the toolbar goes onto a window, so that the items built
    // for the strip can find their commands.
    menu->InitializeWithCommandManager(window.manager);
    ui::Ref<pk::Window> w = pk::Window::Create({{100, 100}, {1200, 300}});
    w->MakeKeyAndOrderFront();
    w->SetToolbar(menu->PlatformToolbar());
    menu->DisabledToolbarMenuItems();
    pk::test::RunUntilIdle();
    // The two lists grow together, so windows.back() is the window of the toolbar shown last.
    windows.push_back(w);
    menus.push_back(menu);
    // The pointer is borrowed from the list above and is good only until TearDown clears it.
    return menu.get();
  }
  // Declared first, so it exists before the other members are built and is destroyed after them.
  tst::Defaults defaults;
  tst::Localizer localizer;
  tst::Manager window;
  ui::Ref<UI::ToolbarReg> registry = UI::ToolbarReg::Make(true);
  std::vector<ui::Ref<UI::ToolbarMenu>> menus;
  std::vector<ui::Ref<pk::Window>> windows;
};

TEST_F(Toolbar, ListsFromTheBuiltInEntries) {
  // No window and no command manager are involved here: the lists can be asked for as soon as the
  // menu has its registry.
  auto menu = UI::ToolbarMenu::CreateWithRegistry(registry.get());
  pk::Toolbar* strip = menu->PlatformToolbar();
  EXPECT_EQ(strip->Identifier(), "_Orlo_PDF_Toolbar_");
  // The order is the toolbar's own, not the registry's, where the zoom-in entry stands at 12. Ten
  // of the 16 entries are in the default set, and two flexible spaces bring the list to 12.
  EXPECT_EQ(menu->ToolbarDefaultItemIdentifiers(strip),
            (std::vector<std::string>{"CommandZoomInDocument", "CommandZoomOutDocument", "WindowZoom",
                                      "CommandPreviousPage", "CommandNextPage", "ButtonGoToPageCaption",
                                      "PanelDocumentViewCaption", "PanelPageViewCaption", kFlex, kFlex,
                                      "CommandShowHideAttachmentsSeparatePanel", "PanelHelpCaption"}));
  // All 16 entries appear, followed by the two kinds of space, which are not registry entries.
  EXPECT_EQ(menu->ToolbarAllowedItemIdentifiers(strip),
            (std::vector<std::string>{"CommandOpenDocument", "CommandSaveDocument", "PanelDocumentViewCaption",
                                      "PanelPageViewCaption", "CommandZoomInDocument", "CommandZoomOutDocument",
                                      "WindowZoom", "CommandPreviousPage", "CommandNextPage", "ButtonGoToPageCaption",
                                      "CommandShowHideCommentsListPanel", "CommandShowHideAttachmentsSeparatePanel",
                                      "CommandShowHideRuler", "CommandRotateViewLeft", "CommandRotateViewRight",
                                      "PanelHelpCaption", kSpace, kFlex}));
  // The answer can be set but empty, or not set at all. This toolbar gives an empty list, while a
  // foreign one gets no answer, so the value has to be checked before it is dereferenced.
  ASSERT_TRUE(menu->ToolbarSelectableItemIdentifiers(strip));
  EXPECT_TRUE(menu->ToolbarSelectableItemIdentifiers(strip)->empty());

  // Another toolbar is not answered.
  ui::Ref<pk::Toolbar> other = pk::Toolbar::Create("SomeOtherToolbar");
  EXPECT_TRUE(menu->ToolbarAllowedItemIdentifiers(other.get()).empty());
  EXPECT_TRUE(menu->ToolbarDefaultItemIdentifiers(other.get()).empty());
  EXPECT_FALSE(menu->ToolbarSelectableItemIdentifiers(other.get()));

  // An empty registry still allows the spaces; a registered side-panel
  // entry joins both lists at its place.
  ui::Ref<UI::ToolbarReg> empty = UI::ToolbarReg::Make(false);
  auto bare = UI::ToolbarMenu::CreateWithRegistry(empty.get());
  EXPECT_EQ(bare->ToolbarAllowedItemIdentifiers(bare->PlatformToolbar()), (std::vector<std::string>{kSpace, kFlex}));
  EXPECT_EQ(bare->ToolbarDefaultItemIdentifiers(bare->PlatformToolbar()), (std::vector<std::string>{kFlex, kFlex}));
  UI::ToolbarItemCreateCtx ctx;
  ctx.identifier = "CommandShowHidePagePreviewPanel";
  // The menu was made before this insertion and still sees the entry, so the lists are worked out
  // from the registry at each call.
  registry->insertItem(UI::ToolbarRegItem::initWithCtx(&ctx, UI::ImageItem).get(), registry->itemCount());
  EXPECT_EQ(menu->ToolbarDefaultItemIdentifiers(strip).front(), "CommandShowHidePagePreviewPanel");
  // The entry went to the end of the registry, yet it comes first in the default list and at 10
  // here, just ahead of the comments list entry. Its place depends on its identifier.
  EXPECT_EQ(menu->ToolbarAllowedItemIdentifiers(strip)[10], "CommandShowHidePagePreviewPanel");
}

TEST_F(Toolbar, AShownToolbarBuildsFreshItemsAndStaysSmall) {
  UI::ToolbarMenu* menu = Shown();
  pk::Toolbar* strip = menu->PlatformToolbar();
  EXPECT_EQ(Ids(strip), menu->ToolbarDefaultItemIdentifiers(strip));
  EXPECT_EQ(strip->SizeMode(), pk::ToolbarSizeMode::Small);
  strip->SetSizeMode(pk::ToolbarSizeMode::Regular);
  // The request for the regular size is ignored: the toolbar holds on to the small size.
  EXPECT_EQ(strip->SizeMode(), pk::ToolbarSizeMode::Small);
  auto a = menu->ToolbarItemForIdentifier(strip, "CommandNextPage", true);
  auto b = menu->ToolbarItemForIdentifier(strip, "CommandNextPage", true);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_FALSE(menu->ToolbarItemForIdentifier(strip, "NoSuchIdentifier", true));
  // The two extra items were asked for by the test and are not in the strip. They are let go here,
  // ahead of the check below that the command has no observers left.
  static_cast<UI::ToolbarItemBase*>(a.get())->deinitialize();
  static_cast<UI::ToolbarItemBase*>(b.get())->deinitialize();

  // The context menu offers neither the small size nor text only.
  pk::Menu* context = strip->ContextMenu();
  ASSERT_NE(context, nullptr);
  for (const auto& entry : context->Items()) {
    // An entry is recognised by its action. Changing the display mode is an action shared by
    // several entries, so for text only the tag has to match too.
    EXPECT_NE(entry->Action().Name(), pk::kToggleSmallToolbarIconsAction);
    EXPECT_FALSE(entry->Action().Name() == pk::kChangeToolbarDisplayModeAction &&
                 entry->Tag() == pk::kToolbarLabelOnlyTag);
  }
  EXPECT_NE(context->IndexOfItemWithTag(pk::kToolbarIconOnlyTag), -1) << "the other entries stay";

  // Deinitialize lets every item go of its command, after the window let
  // go of the toolbar as the main window does.
  tst::Command* next = window.Get("CommandNextPage");
  // There must be observers at this point, or the zero at the end would prove nothing.
  ASSERT_GT(next->GetNotificationCenter()->Observers()->Count(), 0u);
  windows.back()->SetToolbar(nullptr);
  menu->Deinitialize();
  EXPECT_EQ(next->GetNotificationCenter()->Observers()->Count(), 0u);
}

TEST_F(Toolbar, PruningTakesTheSmallSizeAndTheTextOnlyEntry) {
  auto menu = pk::Menu::Create();
  menu->AddItemWithTitle(u"A", ui::Selector(pk::kChangeToolbarDisplayModeAction), u"")->SetTag(pk::kToolbarLabelOnlyTag);
  menu->AddItemWithTitle(u"B", {}, u"");
  menu->AddItemWithTitle(u"C", {}, u"");
  menu->AddItemWithTitle(u"Small", ui::Selector(pk::kToggleSmallToolbarIconsAction), u"");
  menu->AddItemWithTitle(u"D", {}, u"");
  // "Small" is at 3 and the tagged entry at 0, exactly three places before it, so both go and B, C
  // and D are left. The text-only entry is found by that distance, so the order in which this menu
  // is filled matters.
  UI::ToolbarMenu::PruneContextMenu(menu.get());
  ASSERT_EQ(menu->NumberOfItems(), 3);
  EXPECT_EQ(menu->ItemAtIndex(0)->Title(), u"B");
  // Without the tag three places before, only the small-size entry goes.
  auto other = pk::Menu::Create();
  other->AddItemWithTitle(u"Small", ui::Selector(pk::kToggleSmallToolbarIconsAction), u"");
  other->AddItemWithTitle(u"E", {}, u"");
  // Here "Small" is at 0 and has nothing three places before it. The entry is removed all the same
  // and E stays.
  UI::ToolbarMenu::PruneContextMenu(other.get());
  ASSERT_EQ(other->NumberOfItems(), 1);
  // A null menu is accepted and nothing happens.
  UI::ToolbarMenu::PruneContextMenu(nullptr);
}

TEST_F(Toolbar, TheSheetLosesSmallSizeAndTextOnlyAndShowsItemsEnabled) {
  UI::ToolbarMenu* menu = Shown();
  SheetPlacer placer;
  placer.menu = menu;
  // Has to be in place before the palette is run, because the window asks its delegate for the
  // sheet's position.
  windows.back()->SetDelegate(&placer);
  pk::Toolbar* strip = menu->PlatformToolbar();
  strip->RunCustomizationPalette(nullptr);
  // The flag must be off again when the call returns, even though the sheet is still open.
  EXPECT_FALSE(menu->isWillRunCustomizationPalette());
  pk::Window* sheet = strip->CustomizationSheet();
  ASSERT_NE(sheet, nullptr);
  pk::test::RunUntilIdle();
  auto* small = dynamic_cast<pk::Button*>(sheet->ContentView()->ViewWithIdentifier("useSmallSize"));
  ASSERT_NE(small, nullptr);
  EXPECT_TRUE(small->IsHidden()) << "the window asked the toolbar where the sheet goes";
  auto* mode = dynamic_cast<pk::PopUpButton*>(sheet->ContentView()->ViewWithIdentifier("displayMode"));
  ASSERT_NE(mode, nullptr);
  // The tag is gone from the pop-up, while the icon-only choice next checked must remain.
  EXPECT_EQ(mode->IndexOfItemWithTag(pk::kToolbarLabelOnlyTag), -1);
  EXPECT_NE(mode->IndexOfItemWithTag(pk::kToolbarIconOnlyTag), -1);
  // The palette's next-page button is enabled although its command is not.
  pk::View* palette = sheet->ContentView()->ViewWithIdentifier("NSToolbarPalette");
  ASSERT_NE(palette, nullptr);
  // The palette holds cells and the cells hold the item views, hence two loops. One enabled
  // ToolbarButton in any cell is enough.
  bool sawEnabledButton = false;
  for (const auto& cell : palette->Subviews())
    for (const auto& v : cell->Subviews())
      if (auto* b = dynamic_cast<UI::ToolbarButton*>(v.get())) sawEnabledButton |= b->IsEnabled();
  EXPECT_TRUE(sawEnabledButton);
  // The palette shows its buttons enabled without touching the command itself, which is still
  // disabled.
  EXPECT_FALSE(window.Get("CommandNextPage")->IsEnabled());
  sheet->SheetParent()->EndSheet(sheet);
  pk::test::RunUntilIdle();
  // The placer is a local of this test and is gone before TearDown closes the window, so the
  // window must not keep pointing at it.
  windows.back()->SetDelegate(nullptr);
}

TEST_F(Toolbar, SavedArrangementsAreSharedAndPruned) {
  UI::ToolbarMenu* first = Shown();
  pk::Toolbar* strip = first->PlatformToolbar();
  // The default strip has 12 items, so this removes index 11, the help group. Together with the
  // insertion at 0 it gives an arrangement that cannot be mistaken for the default one.
  strip->RemoveItemAtIndex(int(strip->Items().size()) - 1);
  strip->InsertItemWithItemIdentifier("CommandRotateViewLeft", 0);
  UI::ToolbarMenu* second = Shown();
  EXPECT_EQ(Ids(second->PlatformToolbar()), Ids(strip)) << "every window shows the same arrangement";
  EXPECT_EQ(Ids(strip).front(), "CommandRotateViewLeft");
  // Both toolbars must be gone before the saved value is replaced, so that the next one starts
  // from the new value. From here on first, second and strip no longer point at anything valid.
  TearDown();

  // A saved identifier nobody registers any more is dropped at the next
  // start; a saved value that is not a list gives the default set.
  const std::string key = pk::Toolbar::ItemsDefaultsKey(UI::kToolbarMenuIdentifier);
  // Three identifiers are saved and the middle one has no entry; the other two keep their order.
  defaults.defaults->SetStringArray(key, {"CommandRotateViewLeft", "GonePluginItem", "CommandNextPage"});
  UI::ToolbarMenu* later = Shown();
  EXPECT_EQ(Ids(later->PlatformToolbar()), (std::vector<std::string>{"CommandRotateViewLeft", "CommandNextPage"}));
  TearDown();
  defaults.defaults->SetString(key, "not a list");
  UI::ToolbarMenu* fallback = Shown();
  EXPECT_EQ(Ids(fallback->PlatformToolbar()), fallback->ToolbarDefaultItemIdentifiers(fallback->PlatformToolbar()));
}

TEST_F(Toolbar, AManagerReleasedBeforeItsToolbar) {
  // Made on the heap so that it can be deleted while the toolbar is still on its window. The
  // fixture's own manager would live until after the test.
  auto* own = new tst::Manager();
  ui::Ref<UI::ToolbarMenu> menu = UI::ToolbarMenu::CreateWithRegistry(registry.get());
  menu->InitializeWithCommandManager(own->manager);
  ui::Ref<pk::Window> w = pk::Window::Create({{100, 100}, {1200, 300}});
  w->SetToolbar(menu->PlatformToolbar());
  pk::test::RunUntilIdle();
  // Without items in the strip, deleting the manager would not put the case to the test.
  ASSERT_FALSE(menu->PlatformToolbar()->Items().empty());
  // The items outlive the manager here. Detaching the toolbar and deinitializing it afterwards
  // must both work without it, and the menu must no longer hold its pointer.
  delete own;
  w->SetToolbar(nullptr);
  menu->Deinitialize();
  EXPECT_EQ(menu->commandManager(), nullptr);
  // This menu and window are not in the fixture's lists, so TearDown does not see them and the
  // test drops the menu and closes the window itself.
  menu = nullptr;
  w->Close();
  pk::test::RunUntilIdle();
}

TEST_F(Toolbar, ModuleExportsThroughTheKeepers) {
  UI::Toolstrip* none = nullptr;
  // Takes the address of the caller's pointer. A null pointer is accepted and stays null.
  UI::ReleaseToolstrip(&none);
  EXPECT_EQ(none, nullptr);
  UI::Toolstrip* strip = UI::CreateToolstrip();
  ASSERT_NE(strip, nullptr) << "toolstrip.so staged in Frameworks";
  EXPECT_EQ(strip->PlatformToolbar()->Identifier(), UI::kToolbarMenuIdentifier);
  strip->Deinitialize();
  // Release also sets the caller's pointer to null, so it cannot be used again by mistake.
  UI::ReleaseToolstrip(&strip);
  EXPECT_EQ(strip, nullptr);

  auto* reg = dynamic_cast<UI::ToolbarRegProtocol*>(UI::GetToolbarRegistrationProtocol());
  ASSERT_NE(reg, nullptr);
  // The insertion below relies on this count: with 16 entries, the new one is found at index 16.
  EXPECT_EQ(reg->itemCount(), 16u);
  UI::ToolbarItemCreateExtendedCtx ctx;
  ctx.identifier = "FromAPlugin";
  ui::Object* made = UI::CreateToolbarRegistrationItemProtocolWith(UI::ImageItem, &ctx);
  // The same object seen through another interface. The cast adds no reference, so only made is
  // released.
  auto* entry = dynamic_cast<UI::ToolbarRegItemProtocol*>(made);
  ASSERT_NE(entry, nullptr);
  reg->insertItem(entry, reg->itemCount());
  // Gives up the creator's reference once the registry has taken its own; the entry is then read
  // back through the registry.
  made->Release();
  EXPECT_EQ(std::string(reg->getItemByIndex(16)->getContext()->identifier), "FromAPlugin");
  // A null description still yields an entry, and the caller owns it and has to release it.
  ui::Object* nullCtx = UI::CreateToolbarRegistrationItemProtocol(UI::Separator, nullptr);
  ASSERT_NE(nullCtx, nullptr);
  nullCtx->Release();
}

}  // namespace
