// The bookmarks panel: the module's start-up with a bridge record of the
// test's own (View-menu item, toolbar button, states, exports), the
// outline's keys and expansion over a real document, and the panel's layout.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "BookmarkPanel.h"
#include "FakeUiBridge.h"
#include "WindowKitTestSupport.h"
#include "menu-bar/MenuItems.h"
#include "pk/Event.h"
#include "pk/Menu.h"
#include "support-proxy/atoms.h"
#include "ui/ToolbarRegistration.h"

namespace {

// OUTLINE_PANEL_DATA has to be a string literal defined by the build, naming the directory that
// holds the test document.
const std::string kOutline = std::string(OUTLINE_PANEL_DATA) + "/outline.pdf";

using orlo_test::FakeUiBridge;
uint32_t AtomOf(const char* name) { return FakeUiBridge::AtomOf(name); }

// A View menu of the menu library's items (the ruler's among them when
// asked), a toolbar registry and the bridge record over them.
struct Fake : FakeUiBridge {
  // The base class is built before this member, so its menu already exists when the pointer is
  // taken.
  pk::Menu* view = menu.get();

  // Fills the View menu in a fixed order that the tests index into: toolbar 0, separator 1, then
  // ruler 2 and grid 3, or grid 2 without the ruler.
  explicit Fake(bool withRuler) : FakeUiBridge("ApplicationMenu_View", u"View") {
    items->setClassMenuItemByAtom(AtomOf("MenuItemShowHideWithCommandOnOff"));
    view->AddItem(items->createMenuItemWith(u"", "MenuShowToolbarCaption", AtomOf("CommandShowHideToolbar")).get());
    view->AddItem(pk::MenuItem::SeparatorItem().get());
    if (withRuler)
      view->AddItem(items->createMenuItemWith(u"r", "MenuShowRulerCaption", AtomOf("CommandShowHideRuler")).get());
    view->AddItem(items->createMenuItemWith(u"", "MenuShowGridCaption", AtomOf("CommandShowHideGrid")).get());
  }
};

// Start-up must find two anchors, the ruler's menu item and the search button, and place its own
// entries relative to them. The class name is compared in its mangled form, so renaming the class
// or moving it to another namespace breaks the match.
TEST(OutlinePanelModule, TheItemFollowsTheRulerAndTheButtonStandsBeforeSearch) {
  // The name the module looks items up by is the menu library's class.
  EXPECT_STREQ(typeid(UI::MenuItemWithLocalizedTitle).name(), "N2UI26MenuItemWithLocalizedTitleE");
  Fake fake(true);
  fake.AddToolbarItem(UI::ImageItem, "Open");
  fake.AddToolbarItem(UI::Zoom, "WindowZoom");
  fake.AddToolbarItem(UI::ImageItem, "CommandShowHideSearchPanel");
  EXPECT_EQ(UI::InitializeOutlinePanelModule(&fake.bridge), UI::kOutlineRegistered);
  EXPECT_EQ(fake.registered, std::vector<uint32_t>{AtomOf("CommandShowHideBookmarksPanel")});
  // Four items plus the new one: the ruler stays at 2, the bookmarks item takes 3 and the grid
  // moves to 4.
  ASSERT_EQ(fake.view->NumberOfItems(), 5);
  pk::MenuItem* item = fake.view->ItemAtIndex(3);
  EXPECT_EQ(UI::MenuItemLocalizedKey(item), "MenuShowBookmarksCaption");
  EXPECT_EQ(item->KeyEquivalent(), u"1");
  EXPECT_EQ(item->KeyEquivalentModifierMask(), UI::kMenuMaskControl | UI::kMenuMaskCommand);
  // A separator has no caption key, and asking for it yields an empty string rather than a
  // failure.
  EXPECT_EQ(UI::MenuItemLocalizedKey(fake.view->ItemAtIndex(1)), "");
  // Three buttons were added, with search at index 2. The new button takes that index and pushes
  // search to 3.
  ASSERT_EQ(fake.registry->entries.size(), 4u);
  const auto& button = fake.registry->entries[2];
  EXPECT_EQ(button->type, UI::ImageItem);
  EXPECT_STREQ(button->context.identifier, "CommandShowHideBookmarksPanel");
  EXPECT_EQ(button->context.commandClassName, AtomOf("CommandShowHideBookmarksPanel"));
  EXPECT_STREQ(button->context.localizedTitleKey, "ButtonBookmarksCaption");
  EXPECT_STREQ(button->context.localizedTooltipKey, "ButtonBookmarksCaption");
  EXPECT_STREQ(button->context.imageName, "tb-bookmarks");
  EXPECT_TRUE(button->context.flag);
  EXPECT_STREQ(fake.registry->entries[3]->context.identifier, "CommandShowHideSearchPanel");
}

// Covers each way start-up can fail, then what the recorded state allows. Panels and the caption
// exist only in the registered state.
TEST(OutlinePanelModule, WithoutTheRulerOrTheSearchButtonThereIsNoPanel) {
  {
    Fake fake(false);
    fake.AddToolbarItem(UI::ImageItem, "CommandShowHideSearchPanel");
    EXPECT_EQ(UI::InitializeOutlinePanelModule(&fake.bridge), UI::kOutlineNoPlace);
    // The command is registered all the same.
    EXPECT_EQ(fake.registered.size(), 1u);
    // Both counts are as the set-up left them: a missing menu anchor also keeps the button out of
    // the toolbar, although the search button is there.
    EXPECT_EQ(fake.view->NumberOfItems(), 3);
    EXPECT_EQ(fake.registry->entries.size(), 1u);
  }
  {
    // A search item of another type is not the button.
    Fake fake(true);
    fake.AddToolbarItem(UI::Zoom, "CommandShowHideSearchPanel");
    EXPECT_EQ(UI::InitializeOutlinePanelModule(&fake.bridge), UI::kOutlineNoPlace);
  }
  {
    // The ruler is present this time, but the toolbar is empty.
    Fake fake(true);
    EXPECT_EQ(UI::InitializeOutlinePanelModule(&fake.bridge), UI::kOutlineNoPlace);
  }
  {
    Fake fake(true);
    // The toolbar is empty here too, yet the answer is no bridge rather than no place, so the
    // bridge's functions are checked before the anchors are looked for.
    fake.bridge.menuItemCreator = nullptr;
    EXPECT_EQ(UI::InitializeOutlinePanelModule(&fake.bridge), UI::kOutlineNoBridge);
  }
  {
    Fake fake(true);
    fake.bridge.getToolbarRegistrationProtocol = nullptr;
    EXPECT_EQ(UI::InitializeOutlinePanelModule(&fake.bridge), UI::kOutlineNoBridge);
  }
  EXPECT_EQ(UI::InitializeOutlinePanelModule(nullptr), UI::kOutlineNoBridge);

  // Sets the state directly, in place of a start-up that would have ended in it.
  for (int32_t state : {UI::kOutlineNoBridge, UI::kOutlineNoPlace}) {
    UI::SetOutlinePanelRegistrationState(state);
    EXPECT_EQ(UI::CreateOutlinePanelView(), nullptr);
    EXPECT_EQ(UI::OutlinePanelCaptionId(), nullptr);
  }
  UI::SetOutlinePanelRegistrationState(UI::kOutlineRegistered);
  EXPECT_STREQ(UI::OutlinePanelCaptionId(), "ButtonBookmarksCaption");
  // Every call makes a view of its own, and the module counts it as live until it is released.
  pk::View* first = UI::CreateOutlinePanelView();
  pk::View* second = UI::CreateOutlinePanelView();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(UI::LiveOutlinePanels(), 2u);
  UI::ReleaseOutlinePanelView(first);
  // Releasing the same view again, or null, must leave the count alone: it goes from 2 to 1 and
  // stays there while the second view lives.
  UI::ReleaseOutlinePanelView(first);
  UI::ReleaseOutlinePanelView(nullptr);
  EXPECT_EQ(UI::LiveOutlinePanels(), 1u);
  UI::ReleaseOutlinePanelView(second);
  EXPECT_EQ(UI::LiveOutlinePanels(), 0u);
  // The state outlives the test within the process, so it is put back to unregistered here.
  UI::SetOutlinePanelRegistrationState(UI::kOutlineNoBridge);
}

// Opens the outline document in a real host and shows it in a panel inside a window. Each test
// gets a fresh host, window and panel.
class BookmarkPanelView : public testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<wkt::Host>();
    ASSERT_EQ(host_->render->OpenDocumentSync(kOutline), 0);
    ASSERT_TRUE(host_->Settle());
    window_ = pk::Window::Create({{700, 100}, {300, 600}});
    panel_ = UI::BookmarkPanel::Create({{0, 0}, {300, 600}});
    window_->SetContentView(panel_.get());
    panel_->updateContentFor(host_->controller.get());
    // A borrowed pointer into the panel's view tree, usable only while the panel lives.
    outline_ = panel_->bookmarkScrollView()->outlineView();
  }
  void TearDown() override {
    // The panel and window go before the host, because the panel was filled from the host's
    // controller.
    panel_ = {};
    if (window_) window_->Close();
    window_ = {};
    host_.reset();
  }
  // Gives an empty string when the row has no item or the item is not a BaseNode. The title is
  // copied element by element without conversion, which suits the plain ASCII titles of the test
  // document.
  std::string TitleAt(int row) {
    auto* node = dynamic_cast<UI::BaseNode*>(outline_->ItemAtRow(row));
    if (!node) return {};
    return std::string(node->title().begin(), node->title().end());
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int i = 0; i < outline_->NumberOfRows(); ++i) rows.push_back(TitleAt(i));
    return rows;
  }
  pk::Event Key(uint16_t code, const std::u16string& chars) {
    return pk::Event::KeyEvent(pk::EventType::KeyDown, {}, 0, 0, window_.get(), chars, chars, false, code);
  }
  std::unique_ptr<wkt::Host> host_;
  ui::Ref<pk::Window> window_;
  ui::Ref<UI::BookmarkPanel> panel_;
  UI::BookmarksOutlineView* outline_ = nullptr;
};

TEST_F(BookmarkPanelView, OpenTopLevelItemsAreExpandedAndNestedOnesNot) {
  // Chapter One and Section 1.2 are stored open; only Chapter One shows
  // its children.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Chapter One", "Section 1.1", "Section 1.2", "Chapter Two",
                                              "Both Targets", "Action Only", "No Target"}));
  // Row 2 is Section 1.2: stored open, but below the top level, so it starts collapsed.
  EXPECT_FALSE(outline_->IsItemExpanded(outline_->ItemAtRow(2)));
  // The stored colour draws the row.
  pk::Cell* cell = outline_->PreparedCellAtColumnRow(0, 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_DOUBLE_EQ(cell->TextColor().red, 1.0);
  EXPECT_DOUBLE_EQ(cell->TextColor().green, 0.0);
  // Clearing drops the model as well as the rows.
  panel_->clearContent();
  EXPECT_EQ(outline_->NumberOfRows(), 0);
  EXPECT_FALSE(outline_->bookmarkWraper()->model());
}

TEST_F(BookmarkPanelView, ReturnFollowsTheSelectedBookmarkAndOtherKeysMoveTheSelection) {
  outline_->SelectRow(2);
  // The arrow moves from Section 1.2 at row 2 to Chapter Two at row 3, and the document stays on
  // page 0: selecting alone does not navigate.
  outline_->KeyDown(Key(pk::keys::kDownArrow, u"\uF701"));
  EXPECT_EQ(outline_->SelectedRow(), 3);
  EXPECT_EQ(host_->render->GetFocusPage(), 0u);
  outline_->SelectRow(2);
  // Return on row 2 does navigate. Page numbers count from zero, so 2 is the third page.
  outline_->KeyDown(Key(UI::BookmarksOutlineView::kReturnKeyCode, u"\r"));
  ASSERT_TRUE(host_->Settle());
  EXPECT_EQ(host_->render->GetFocusPage(), 2u);
  // A click is the view's action.
  outline_->SelectRow(5);
  // Row 5 is the Action Only bookmark. The action is sent by its selector name, and true means the
  // outline handled it.
  EXPECT_TRUE(outline_->TryToPerform(ui::Selector("_bookmarkAction:"), nullptr));
  ASSERT_TRUE(host_->Settle());
  EXPECT_EQ(host_->render->GetFocusPage(), 2u);
}

TEST_F(BookmarkPanelView, TheScrollViewIsInsetByTheBorderAndAZeroWidthKeepsTheLayout) {
  auto* scroll = panel_->bookmarkScrollView();
  auto expect = [&](pk::Rect r, double x, double y, double w, double h) {
    EXPECT_DOUBLE_EQ(r.origin.x, x);
    EXPECT_DOUBLE_EQ(r.origin.y, y);
    EXPECT_DOUBLE_EQ(r.size.width, w);
    EXPECT_DOUBLE_EQ(r.size.height, h);
  };
  // The border is 20 on every side, so 300 by 600 leaves 260 by 560.
  expect(scroll->Frame(), 20, 20, 260, 560);
  panel_->SetFrame({{0, 0}, {240, 400}});
  expect(scroll->Frame(), 20, 20, 200, 360);
  // A width of 0 less two borders would be -40. The panel skips the layout instead, and the scroll
  // view keeps the frame it got from 240 by 400.
  panel_->SetFrame({{0, 0}, {0, 400}});
  expect(scroll->Frame(), 20, 20, 200, 360);
  EXPECT_EQ(panel_->LayerBackgroundColor(), UI::BookmarkPanel::kBackground.ToARGB());
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The test environment has to be in place before the first fixture creates a host or a window.
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}
