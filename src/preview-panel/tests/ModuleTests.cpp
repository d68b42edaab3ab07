// The module's start-up with a bridge record of the test's own: the View
// menu item after the bookmarks item, the toolbar button before the last
// item, the states and the exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentPreview.h"
#include "FakeUiBridge.h"
#include "menu-bar/MenuItems.h"
#include "pk/Menu.h"
#include "support-proxy/atoms.h"
#include "ui/ToolbarRegistration.h"

namespace {

using orlo_test::FakeUiBridge;
// Gives the test bodies, which stand outside the fake, the same name-to-atom lookup the fake
// itself uses, so an expected atom compares equal to the one the module registered.
uint32_t AtomOf(const char* name) { return FakeUiBridge::AtomOf(name); }

// A View menu of the menu library's items, the bookmarks item among them
// when asked, standing at `at`.
struct Fake : FakeUiBridge {
  // Borrowed from the base, which owns the menu. The base is constructed before this member, so
  // `menu` is already filled when it is read here.
  pk::Menu* view = menu.get();

  // `at` counts only together with `withBookmarks`, and only 0 to 2 are reached by the loop. With
  // at = 1 the menu reads toolbar, bookmarks, ruler, grid, separator: five entries, against four
  // without bookmarks.
  explicit Fake(bool withBookmarks, int at = 1) : FakeUiBridge("ApplicationMenu_View", u"View") {
    items->setClassMenuItemByAtom(AtomOf("MenuItemShowHideWithCommandOnOff"));
    const char* keys[] = {"MenuShowToolbarCaption", "MenuShowRulerCaption", "MenuShowGridCaption"};
    for (int i = 0; i < 3; ++i) {
      // The bookmarks item goes in ahead of ordinary item i, so its final index equals `at`.
      if (withBookmarks && i == at)
        view->AddItem(
            items->createMenuItemWith(u"1", "MenuShowBookmarksCaption", AtomOf("CommandShowHideBookmarksPanel")).get());
      view->AddItem(items->createMenuItemWith(u"", keys[i], AtomOf("CommandShowHideRuler")).get());
    }
    view->AddItem(pk::MenuItem::SeparatorItem().get());
  }
  // This overload hides the base's two-argument one, so the call has to be qualified to reach it.
  void AddToolbarItem(const char* identifier) { FakeUiBridge::AddToolbarItem(UI::ImageItem, identifier); }
  // Answers the first match, or -1 when no item has the key; the tests use -1 as proof that
  // nothing was inserted.
  int IndexOfKey(const std::string& key) const {
    for (int i = 0; i < view->NumberOfItems(); ++i)
      if (items->localizedKeyOfItem(view->ItemAtIndex(i)) == key) return i;
    return -1;
  }
};

TEST(PreviewPanelModule, TheItemFollowsTheBookmarksItemWhereverItStands) {
  for (int at : {0, 1, 2}) {
    // A new fake for each position, because the start-up changes the menu and the registry, and a
    // second run would count the first one's additions.
    Fake fake(true, at);
    fake.AddToolbarItem("Open");
    fake.AddToolbarItem("WindowZoom");
    fake.AddToolbarItem("CommandShowHideSearchPanel");
    EXPECT_EQ(UI::InitializePreviewPanelModule(&fake.bridge), UI::kPreviewRegistered) << at;
    EXPECT_EQ(fake.registered, std::vector<uint32_t>{AtomOf("CommandShowHidePagePreviewPanel")});
    const int item = fake.IndexOfKey("MenuShowPagePreviewCaption");
    // With at = 2 the bookmarks item is at 2 and the new one must be at 3. If neither were found,
    // -1 would be compared with 0 and still fail. It has to be an ASSERT because the index is used
    // on the next line.
    ASSERT_EQ(item, fake.IndexOfKey("MenuShowBookmarksCaption") + 1) << at;
    pk::MenuItem* toggle = fake.view->ItemAtIndex(item);
    EXPECT_EQ(toggle->KeyEquivalent(), u"2");
    EXPECT_EQ(toggle->KeyEquivalentModifierMask(), UI::kMenuMaskControl | UI::kMenuMaskCommand);
    // This mask belongs to the shared item creator, not to the toggle: it must read Command alone
    // after the start-up, although the toggle carries Control as well.
    EXPECT_EQ(fake.items->keyEquivalentModifierMask(), UI::kMenuMaskCommand);
    // The caption and key would also match a plain item, so the dynamic type is checked too.
    EXPECT_NE(dynamic_cast<UI::MenuItemShowHidePanel*>(toggle), nullptr);
    // With three items the button becomes the third, before the last.
    ASSERT_EQ(fake.registry->entries.size(), 4u);
    const auto& button = fake.registry->entries[2];
    EXPECT_EQ(button->type, UI::ImageItem);
    // The same atom as the registered command: this is what ties the button to it. The identifier
    // below is the plain text of that name.
    EXPECT_EQ(button->context.commandClassName, AtomOf("CommandShowHidePagePreviewPanel"));
    EXPECT_STREQ(button->context.identifier, "CommandShowHidePagePreviewPanel");
    EXPECT_STREQ(button->context.localizedTitleKey, "ButtonPagePreviewCaption");
    EXPECT_STREQ(button->context.localizedTooltipKey, "ButtonPagePreviewCaption");
    EXPECT_STREQ(button->context.imageName, "tb-preview");
    EXPECT_TRUE(button->context.flag);
    // The former last item has moved from index 2 to 3 and is still the last.
    EXPECT_STREQ(fake.registry->entries[3]->context.identifier, "CommandShowHideSearchPanel");
  }
}

TEST(PreviewPanelModule, AnEmptyToolbarTakesTheButtonFirst) {
  // The bookmarks item is needed even here, since without it the start-up ends with
  // kPreviewNoAnchor. With no last item to stand before, the button must land at index 0.
  Fake fake(true);
  EXPECT_EQ(UI::InitializePreviewPanelModule(&fake.bridge), UI::kPreviewRegistered);
  ASSERT_EQ(fake.registry->entries.size(), 1u);
  EXPECT_STREQ(fake.registry->entries[0]->context.identifier, "CommandShowHidePagePreviewPanel");
}

TEST(PreviewPanelModule, MissingPartsOfTheBridgeLeaveThePanelOut) {
  {
    Fake fake(false);
    fake.AddToolbarItem("Open");
    EXPECT_EQ(UI::InitializePreviewPanelModule(&fake.bridge), UI::kPreviewNoAnchor);
    // The command is registered all the same; nothing else is added.
    EXPECT_EQ(fake.registered.size(), 1u);
    // Three captions and the separator, as the constructor built them.
    EXPECT_EQ(fake.view->NumberOfItems(), 4);
    EXPECT_EQ(fake.registry->entries.size(), 1u);
  }
  {
    Fake fake(true);
    fake.bridge.menuItemCreator = nullptr;
    EXPECT_EQ(UI::InitializePreviewPanelModule(&fake.bridge), UI::kPreviewNoBridge);
  }
  {
    Fake fake(true);
    fake.bridge.createToolbarRegistrationItemProtocol = nullptr;
    EXPECT_EQ(UI::InitializePreviewPanelModule(&fake.bridge), UI::kPreviewNoBridge);
    // The menu item went in before the toolbar was looked at.
    EXPECT_GE(fake.IndexOfKey("MenuShowPagePreviewCaption"), 0);
  }
  {
    Fake fake(true);
    fake.bridge.registerCommandClass = nullptr;
    // The command is registered before the menu is touched, so a failure here leaves no item
    // behind. Together with the blocks above this fixes the order: command, menu item, toolbar
    // button.
    EXPECT_EQ(UI::InitializePreviewPanelModule(&fake.bridge), UI::kPreviewNoBridge);
    EXPECT_EQ(fake.IndexOfKey("MenuShowPagePreviewCaption"), -1);
  }
  EXPECT_EQ(UI::InitializePreviewPanelModule(nullptr), UI::kPreviewNoBridge);
}

TEST(PreviewPanelModule, TheExportsAreInertUntilTheStartUpSucceeded) {
  for (int32_t state : {UI::kPreviewNoBridge, UI::kPreviewNoAnchor}) {
    // The state is shared by the whole module and read by the exports, so the test can set it
    // directly without running the start-up.
    UI::SetPreviewPanelRegistrationState(state);
    // The null answer comes from the state and not from the null argument: the same call below
    // yields a controller once the state is kPreviewRegistered.
    EXPECT_EQ(UI::CreatePreviewController(nullptr), nullptr);
    EXPECT_EQ(UI::PreviewPanelCaptionId(), nullptr);
    UI::DocumentPreviewController* none = nullptr;
    // Both a pointer to a null controller and a null pointer itself must be accepted.
    UI::ReleasePreviewController(&none);
    UI::ReleasePreviewController(nullptr);
  }
  UI::SetPreviewPanelRegistrationState(UI::kPreviewRegistered);
  EXPECT_STREQ(UI::PreviewPanelCaptionId(), "ButtonPagePreviewCaption");
  UI::DocumentPreviewController* made = UI::CreatePreviewController(nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<DocumentPreview*>(made->GetDocumentPreviewSource()), nullptr);
  UI::DocumentPreviewController* none = nullptr;
  UI::ReleasePreviewController(&none);
  // Release takes the address of the caller's pointer so that it can clear it, which the next line
  // checks.
  UI::ReleasePreviewController(&made);
  EXPECT_EQ(made, nullptr);
  // Put back so that tests running later in the same process do not start with live exports.
  UI::SetPreviewPanelRegistrationState(UI::kPreviewNoBridge);
}

TEST(PreviewFolderName, TitlesBecomeOneSafeNameWithinAFileNamesLength) {
  const std::string unique = "0123456789abcdef";
  struct Case {
    std::wstring title;
    std::string expected;
  } cases[] = {
      {L"", "PageThumbnailFor_0123456789abcdef"},
      {L"Report", "PageThumbnailFor_Report_0123456789abcdef"},
      {L"a/b/../c", "PageThumbnailFor_a_b_.._c_0123456789abcdef"},
      {L"..", "PageThumbnailFor_.._0123456789abcdef"},
      {std::wstring(L"tab\tand\nline\x7F", 13), "PageThumbnailFor_tab_and_line__0123456789abcdef"},
  };
  // Slashes and control characters each become one underscore, while dots stay: "a/b/../c" gives
  // a_b_.._c. The title ending in \x7F shows two underscores, its own and the one before the
  // unique part. An empty title drops its separator as well.
  for (const Case& c : cases) EXPECT_EQ(UI::PreviewFolderName(c.title, unique), c.expected);

  // A long title of two-byte letters is cut on a whole letter.
  const std::string name = UI::PreviewFolderName(std::wstring(1000, L'\u00E9'), unique);
  // The prefix takes 17 bytes, the unique part 16 and its underscore 1, which leaves 221 of 255
  // for the title: at most 110 whole two-byte letters, a name of 254.
  EXPECT_LE(name.size(), 255u);
  // The lower bound shows that the title was shortened and not dropped.
  EXPECT_GT(name.size(), 240u);
  // Cuts off the prefix, the unique part and the underscore before it, leaving only the title's
  // bytes.
  const std::string middle = name.substr(17, name.size() - 17 - unique.size() - 1);
  EXPECT_EQ(middle.size() % 2, 0u);
  for (size_t i = 0; i < middle.size(); i += 2) EXPECT_EQ(middle.substr(i, 2), "\xC3\xA9") << i;
  EXPECT_EQ(name.find('/'), std::string::npos);
}

}  // namespace
