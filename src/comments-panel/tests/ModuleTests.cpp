// The module's start-up over a fake bridge record: the command classes,
// the View menu's two items by their anchors, the toolbar's two buttons,
// and the exports with the input-handler registrations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeToolbarRegistry.h"
#include "ReviewPanel.h"
#include "menu-bar/MenuItems.h"
#include "support-proxy/atom_of.h"

namespace {

// Starts the comments module against a Bridge whose record is filled with callbacks that note each
// call and hand out fakes. Those callbacks capture nothing, so they find their state through the
// static Bridge::current, which the constructor points at the newest bridge. A test builds the
// View menu and toolbar first, then passes &bridge.record to InitializeCommentsPanelModule, and
// finally compares the return code with what the bridge holds. The panel and input-handler test
// needs no bridge: it works on state the module keeps for itself, which
// SetCommentsPanelRegistrationState sets by hand. That state outlives a single test, so what one
// test leaves behind is seen by the next.
uint32_t Atom(const char* name) { return SL::AtomOf(name); }

// One bridge is in force at a time. A test that makes several must finish with one record before
// constructing the next, or the older record's callbacks would fill the newer bridge.
struct Bridge {
  static Bridge* current;
  Bridge() {
    current = this;
    record.registerCommandClass = [](const ui::Class*, unsigned atom, UI::CommandManagerIdType type) {
      // The atom and its type are pushed together, so registered and types stay parallel and in
      // call order.
      current->registered.push_back(atom);
      current->types.push_back(type);
    };
    record.menuByAtom = [](uint32_t atom) -> pk::Menu* {
      // Null for another atom, and also for the View menu while BuildMenu has not run, which is
      // how a test plays a window without that menu.
      return atom == Atom("ApplicationMenu_View") ? current->view.get() : nullptr;
    };
    record.menuItemCreator = []() -> ui::Object* { return current->items.get(); };
    record.getToolbarRegistrationProtocol = []() -> ui::Object* { return current->registry.get(); };
    record.createToolbarRegistrationItemProtocol = [](UI::ToolbarItemTypes type,
                                                      const UI::ToolbarItemCreateCtx* ctx) -> ui::Object* {
      return orlo_test::FakeToolbarItem::Create(type, ctx);
    };
  }
  // Clears the pointer instead of restoring an earlier bridge, so with two alive neither record is
  // usable once the newer one is gone.
  ~Bridge() { current = nullptr; }
  // The View menu: a ruler item, the recents item when asked, the comments
  // submenu when asked, a zoom item.
  void BuildMenu(bool recents, bool comments) {
    // With both flags the order is Ruler 0, recents 1, comments 2, Zoom 3; the tests' indices
    // after start-up build on this.
    view = pk::Menu::Create(u"View");
    view->AddItemWithTitle(u"Ruler", {}, u"");
    if (recents) {
      items->setClassMenuItem("MenuItemShowHidePanel");
      view->AddItem(items->createMenuItemWith(u"3", "MenuViewShowRecentDocumentsPanelCaption", Atom("CommandNone")).get());
    }
    if (comments) {
      items->setClassMenuItem("MenuItemWithLocalizedTitle");
      auto submenu = items->createMenuItemWithLocalizedTitle("MenuCommentsCaption");
      // The submenu starts empty, so the single item a test later finds in it was put there by the
      // module.
      submenu->SetSubmenu(pk::Menu::Create(u"").get());
      view->AddItem(submenu.get());
    }
    view->AddItemWithTitle(u"Zoom", {}, u"");
  }
  void AddToolbarItem(const char* identifier) {
    // The callers pass string literals, which live as long as the program, so the name stays valid
    // however the context holds it.
    UI::ToolbarItemCreateCtx c;
    c.identifier = identifier;
    registry->entries.push_back(ui::Ref<orlo_test::FakeToolbarItem>::Adopt(new orlo_test::FakeToolbarItem(UI::ImageItem, c)));
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    // Items added by plain title have no localized key and come out as empty strings, which is why
    // the ruler and zoom items still hold a place in the list.
    for (int i = 0; i < view->NumberOfItems(); ++i) keys.push_back(items->localizedKeyOfItem(view->ItemAtIndex(i)));
    return keys;
  }

  std::vector<uint32_t> registered;
  std::vector<UI::CommandManagerIdType> types;
  ui::Ref<pk::Menu> view;
  ui::Ref<UI::MenuItemCreator> items = ui::Ref<UI::MenuItemCreator>::Adopt(new UI::MenuItemCreator());
  ui::Ref<orlo_test::FakeToolbarRegistry> registry =
      ui::Ref<orlo_test::FakeToolbarRegistry>::Adopt(new orlo_test::FakeToolbarRegistry());
  // Tests set single callbacks to null after construction to play a host that lacks that part.
  IUiBridge record;
};
Bridge* Bridge::current = nullptr;

// The review item lands right behind the recents item and pushes the comments submenu from 2 to 3.
// On the toolbar, Open and Help become Open, review, show/hide, Help: the two buttons go in at 1
// and 2.
TEST(CommentsModule, BothAnchorsGetTheirItemsAndTheButtonsGoBeforeTheLastItem) {
  Bridge bridge;
  bridge.BuildMenu(true, true);
  bridge.AddToolbarItem("Open");
  bridge.AddToolbarItem("Help");
  ASSERT_EQ(UI::InitializeCommentsPanelModule(&bridge.record), UI::kReviewRegistered);
  const std::vector<uint32_t> classes = {
      Atom("CommandAddTextMarkupAnnotation"), Atom("CommandShowHideReviewPanel"),  Atom("CommandShowHideAnnotations"),
      Atom("CommandAddTextMarkupHighlight"),  Atom("CommandAddTextMarkupUnderline"), Atom("CommandAddTextMarkupStrikeOut"),
      Atom("CommandPopupAnnotationChange")};
  // Compared as whole vectors, so a changed registration order fails as well as a missing class.
  EXPECT_EQ(bridge.registered, classes);
  // This loop would pass on an empty list; the comparison above has already shown that seven
  // registrations came in.
  for (auto type : bridge.types) EXPECT_EQ(type, UI::kWindowCommandManager);
  const std::vector<std::string> keys = {"", "MenuViewShowRecentDocumentsPanelCaption", "MenuShowReviewSidebarCaption",
                                         "MenuCommentsCaption", ""};
  EXPECT_EQ(bridge.Keys(), keys);
  pk::MenuItem* review = bridge.view->ItemAtIndex(2);
  EXPECT_EQ(review->KeyEquivalent(), u"4");
  EXPECT_EQ(review->KeyEquivalentModifierMask(), UI::kMenuMaskCommand | UI::kMenuMaskControl);
  pk::Menu* comments = bridge.view->ItemAtIndex(3)->Submenu();
  ASSERT_EQ(comments->NumberOfItems(), 1);
  EXPECT_EQ(bridge.items->localizedKeyOfItem(comments->ItemAtIndex(0)), "MenuShowCommentsCaption");
  EXPECT_EQ(comments->ItemAtIndex(0)->KeyEquivalent(), u"");

  // Stops the test here if the count is off, since the reads of entries 1 to 3 below would run
  // past the end.
  ASSERT_EQ(bridge.registry->entries.size(), 4u);
  const auto& panel = bridge.registry->entries[1];
  EXPECT_EQ(panel->type, UI::ImageItem);
  EXPECT_STREQ(panel->context.identifier, "TabReviewCaption");
  EXPECT_STREQ(panel->context.localizedTooltipKey, "TabReviewCaption");
  EXPECT_STREQ(panel->context.imageName, "tb-review-main");
  EXPECT_EQ(panel->context.commandClassName, Atom("CommandShowHideReviewPanel"));
  const auto& showHide = bridge.registry->entries[2];
  EXPECT_EQ(showHide->type, UI::ImageItemWithCmdOnOff);
  EXPECT_STREQ(showHide->context.localizedTitleKey, "ButtonShowHideCommentsCaption");
  EXPECT_EQ(showHide->context.localizedTooltipKey, nullptr);
  EXPECT_EQ(showHide->context.commandClassName, Atom("CommandShowHideAnnotations"));
  EXPECT_STREQ(bridge.registry->entries[3]->context.identifier, "Help");
}

TEST(CommentsModule, TheCommentsItemAloneSufficesNeitherGivesEightAndAnEmptyToolbarZeroAndOne) {
  Bridge comments;
  comments.BuildMenu(false, true);
  EXPECT_EQ(UI::InitializeCommentsPanelModule(&comments.record), UI::kReviewRegistered);
  ASSERT_EQ(comments.registry->entries.size(), 2u) << "an empty toolbar takes them at 0 and 1";
  EXPECT_STREQ(comments.registry->entries[0]->context.identifier, "TabReviewCaption");
  EXPECT_STREQ(comments.registry->entries[1]->context.identifier, "CommandShowHideAnnotations");

  // From here on current is this bridge, so the first record must not be called again.
  Bridge neither;
  neither.BuildMenu(false, false);
  neither.AddToolbarItem("Open");
  EXPECT_EQ(UI::InitializeCommentsPanelModule(&neither.record), UI::kReviewNoAnchor);
  EXPECT_EQ(neither.registered.size(), 7u) << "the classes stay registered";
  // Without an anchor the toolbar is left alone: the one entry is Open, added by the test.
  EXPECT_EQ(neither.registry->entries.size(), 1u);
  // With a state other than registered, no view is created and no caption is given.
  UI::SetCommentsPanelRegistrationState(UI::kReviewNoAnchor);
  EXPECT_EQ(UI::CreateCommentsPanelView(), nullptr);
  EXPECT_EQ(UI::CommentsPanelCaptionId(), nullptr);
}

// Each case removes a single thing and leaves the rest usable, so the code returned can be laid to
// that one part.
TEST(CommentsModule, AMissingRecordPartOrViewMenuGivesTwo) {
  EXPECT_EQ(UI::InitializeCommentsPanelModule(nullptr), UI::kReviewNoBridge);
  Bridge noMenu;
  EXPECT_EQ(UI::InitializeCommentsPanelModule(&noMenu.record), UI::kReviewNoBridge) << "no View menu";
  Bridge noToolbar;
  noToolbar.BuildMenu(true, false);
  // The menu has its recents anchor here, so the result cannot come from a missing menu or anchor.
  noToolbar.record.getToolbarRegistrationProtocol = nullptr;
  EXPECT_EQ(UI::InitializeCommentsPanelModule(&noToolbar.record), UI::kReviewNoBridge);
  Bridge noCreator;
  noCreator.BuildMenu(true, false);
  noCreator.record.menuItemCreator = nullptr;
  EXPECT_EQ(UI::InitializeCommentsPanelModule(&noCreator.record), UI::kReviewNoBridge);
}

TEST(CommentsModule, TheLastReleaseFreesTheTableAndInputHandlersRegisterOnce) {
  // No start-up runs in this test, so the state that lets views be created is set by hand.
  UI::SetCommentsPanelRegistrationState(UI::kReviewRegistered);
  EXPECT_STREQ(UI::CommentsPanelCaptionId(), "TabReviewCaption");
  pk::View* first = UI::CreateCommentsPanelView();
  pk::View* second = UI::CreateCommentsPanelView();
  ASSERT_TRUE(first && second);
  EXPECT_NE(dynamic_cast<UI::ReviewPanel*>(first), nullptr) << "the window kit's review calls";
  EXPECT_EQ(UI::LiveCommentsPanels(), 2u);
  UI::ReleaseCommentsPanelView(first);
  // Releasing null is ignored: the count stays at 1 for the second view.
  UI::ReleaseCommentsPanelView(nullptr);
  EXPECT_EQ(UI::LiveCommentsPanels(), 1u);
  UI::ReleaseCommentsPanelView(second);
  EXPECT_EQ(UI::LiveCommentsPanels(), 0u);
  // After the count fell to 0 a new view can still be made, so the freed table is built again on
  // demand.
  pk::View* again = UI::CreateCommentsPanelView();
  EXPECT_EQ(UI::LiveCommentsPanels(), 1u);
  UI::ReleaseCommentsPanelView(again);
  // Puts the state back to unregistered, so later tests do not find a module that looks started.
  UI::SetCommentsPanelRegistrationState(UI::kReviewNoBridge);

  UI::DoneCommentsPanelInputHandlers();
  EXPECT_FALSE(UI::CommentsPanelInputHandlersRegistered()) << "done without init does nothing";
  UI::InitCommentsPanelInputHandlers();
  // A second init adds nothing to undo: the single done below is enough to unregister.
  UI::InitCommentsPanelInputHandlers();
  EXPECT_TRUE(UI::CommentsPanelInputHandlersRegistered());
  UI::DoneCommentsPanelInputHandlers();
  EXPECT_FALSE(UI::CommentsPanelInputHandlersRegistered());
}

TEST(CommentsModule, MarkupKindsMapToSegments) {
  EXPECT_EQ(UI::CommentsReviewPanel::_segmentFromMarkupType(Atom("Highlight")), 0);
  EXPECT_EQ(UI::CommentsReviewPanel::_segmentFromMarkupType(Atom("Underline")), 1);
  EXPECT_EQ(UI::CommentsReviewPanel::_segmentFromMarkupType(Atom("StrikeOut")), 2);
  // A kind without a segment gives -1, which a caller must check before using the result as an
  // index.
  EXPECT_EQ(UI::CommentsReviewPanel::_segmentFromMarkupType(Atom("Squiggly")), -1);
}

}  // namespace
