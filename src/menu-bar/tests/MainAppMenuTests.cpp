// The main menu as built, item by item against its tables; its atoms; the
// rebinding between two window managers; re-titling on a language change.
#include <gtest/gtest.h>

#include <sstream>

#include "MenuBarTestSupport.h"
#include "menu-bar/MainAppMenu.h"
#include "pk/Responder.h"
#include "support-proxy/atoms.h"

namespace {

using cst::Atom;

// Narrows each UTF-16 unit to one char, which is right for ASCII only. Dump needs it for the plain
// title "Edit" and for keys such as "," or "[".
std::string Utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// dynamic_cast also succeeds for a base class, so the narrower kinds are asked first. Command
// items carry a localized key too, and would be reported as "Localized" if that test came earlier.
// An item that matches nothing, such as the bar's Edit, gives "Plain".
std::string ClassOf(const pk::MenuItem* item) {
  if (dynamic_cast<const UI::MenuItemShowHideWithCommandOnOff*>(item)) return "ShowHide";
  if (dynamic_cast<const UI::MenuItemShowHidePanel*>(item)) return "ShowHidePanel";
  if (dynamic_cast<const UI::MenuItemWithCommandOnOff*>(item)) return "OnOff";
  if (dynamic_cast<const UI::MenuItemWithCommand*>(item)) return "Command";
  if (dynamic_cast<const UI::MenuItemWithLocalizedTitle*>(item)) return "Localized";
  return "Plain";
}

// The order matters here as well: an updating menu is also a menu with a localized title (the View
// menu prints both "Updating" and its key), so it has to be recognised first.
std::string MenuClassOf(const pk::Menu* menu) {
  if (dynamic_cast<const UI::MenuWithUpdatingItems*>(menu)) return "Updating";
  if (dynamic_cast<const UI::MenuWithLocalizedTitle*>(menu)) return "LocalizedMenu";
  return "PlainMenu";
}

// Appends the names in a fixed order whatever the caller's order of flags, so Command with Control
// is "CCtl" and Command with Option is "CO". Other bits are ignored, and no flag gives an empty
// string.
std::string Mask(pk::ModifierFlags mask) {
  std::string out;
  if (mask & UI::kMenuMaskCommand) out += "C";
  if (mask & UI::kMenuMaskShift) out += "S";
  if (mask & UI::kMenuMaskControl) out += "Ctl";
  if (mask & UI::kMenuMaskOption) out += "O";
  return out;
}

// One line per item: depth, class, title key (or title), key and mask,
// command class or action; submenus follow their item.
void Dump(const pk::Menu* menu, int depth, std::vector<std::string>& out) {
  // Walks the tree depth first and appends to one shared list, so a line's place in the dump gives
  // its place in the menu, separators included.
  for (const auto& item : menu->Items()) {
    std::ostringstream line;
    line << depth << " ";
    if (item->IsSeparatorItem()) {
      // A separator has neither key nor command, so its line ends after the depth, as in "1 -".
      out.push_back(line.str() + "-");
      continue;
    }
    line << ClassOf(item.get()) << " ";
    // The key is printed instead of the title, which keeps the dump the same in each language.
    // Only an item without a localized class shows its title, in quotes.
    if (auto* l = dynamic_cast<const UI::MenuItemWithLocalizedTitle*>(item.get())) line << l->localizedKey();
    else line << "'" << Utf8(item->Title()) << "'";
    // The key is printed as stored: "[S C]" is a capital S with Command alone in the mask, while
    // "[Z CS]" has Shift in the mask as well.
    if (!item->KeyEquivalent().empty()) line << " [" << Utf8(item->KeyEquivalent()) << " " << Mask(item->KeyEquivalentModifierMask()) << "]";
    for (const auto& alias : item->AlternateKeyEquivalents()) line << " +" << pk::KeyEquivalentLabel(alias.key, alias.mask);
    // A command item is described by its command class and not by its action. The name starts as
    // null, so an atom that cannot be turned into a string prints as "?". Items without a command
    // fall through to their selector, if they have one.
    if (auto* c = dynamic_cast<const UI::MenuItemWithCommand*>(item.get())) {
      const char* name = nullptr;
      SLGetStringFromAtom(c->commandClassName(), &name);
      line << " " << (name ? name : "?");
    } else if (!item->Action().IsNull()) {
      line << " " << item->Action().Name();
    }
    // The submenu's own key follows its class only when it is not empty. "1 Localized
    // MenuCommentsCaption > Updating" therefore describes an item with a key over a menu without
    // one.
    if (pk::Menu* sub = item->Submenu()) {
      line << " > " << MenuClassOf(sub);
      if (auto* l = dynamic_cast<const UI::MenuWithLocalizedTitle*>(sub); l && !l->localizedKey().empty())
        line << " " << l->localizedKey();
      out.push_back(line.str());
      Dump(sub, depth + 1, out);
      continue;
    }
    out.push_back(line.str());
  }
}

// Compared line by line, so an item moved, added or dropped has to be changed here too. Other
// tests reach items by index within their menu, separators counted: in File, index 6 is Save and 7
// is Save As; in View, index 12 is the full screen item. Such a change may shift those numbers as
// well.
const std::vector<std::string> kExpected = {
    "0 Localized MenuOrloPDFCaption > LocalizedMenu MenuOrloPDFCaption",
    "1 Command MenuOrloPDFAboutCaption CommandDisplayAboutBox",
    "1 -",
    "1 Command MenuOrloPDFPreferencesCaption [, C] CommandShowPreferencesWindow",
    "1 -",
    "1 Localized MenuOrloPDFServicesCaption > PlainMenu",
    "1 -",
    "1 Localized MenuOrloPDFHideCaption [h C] hide:",
    "1 Localized MenuOrloPDFHideOthersCaption [h CO] hideOtherApplications:",
    "1 Localized MenuOrloPDFShowAllCaption unhideAllApplications:",
    "1 -",
    "1 Localized MenuOrloPDFQuitCaption [q C] terminate:",
    "0 Localized MenuFileCaption > LocalizedMenu MenuFileCaption",
    "1 Localized MenuFileOpenDocumentCaption [o C] appOpenDocument:",
    "1 Localized MenuFileOpenRecentCaption > PlainMenu",
    "1 -",
    "1 Command MenuFileCloseDocumentCaption CommandPrepareAndTryToCloseDocument",
    "1 Command MenuFileCloseWindowCaption [w C] CommandCloseWindow",
    "1 -",
    "1 Command MenuFileSaveCaption [s C] CommandSaveDocument",
    "1 Command MenuFileSaveAsCaption [S C] CommandSaveAsDocument",
    "1 Command MenuFileSaveReducedSizeCaption CommandSaveReducedSize",
    "1 -",
    "1 Localized MenuFilePageSetupCaption [P C] runPageLayout:",
    "0 Plain 'Edit' > LocalizedMenu MenuEditCaption",
    "1 Command MenuUndoCaption [z C] CommandUndo",
    "1 Command MenuRedoCaption [Z CS] +Ctrl+Y CommandRedo",
    "1 -",
    "1 Command ButtonCopyCaption [c C] CommandBlInputCopy",
    "1 Command ButtonCutCaption [x C] CommandBlInputCut",
    "1 Command ButtonPasteCaption [v C] CommandBlInputPaste",
    "1 -",
    "1 Localized MenuCommentsCaption > Updating",
    "2 Command ButtonReplyCaption CommandAddReplyStickerNote2FocusAnnot",
    "2 Command ButtonDeleteCaption CommandDeleteFocusAnnot",
    "1 -",
    "1 OnOff MenuEditObjectsCaption [e C] CommandSetEditObjects",
    "1 Command MenuEditAddTextCaption [t C] CommandAddText",
    "1 Command MenuEditBoldCaption [b C] CommandBoldText",
    "1 Command MenuEditItalicCaption [i C] CommandItalicText",
    "1 Command MenuEditBiggerCaption [] C] CommandBiggerText",
    "1 Command MenuEditSmallerCaption [[ C] CommandSmallerText",
    "1 -",
    "1 Command MenuEditPagesCaption [p CO] CommandShowPagesSheet",
    "0 Localized MenuViewCaption > Updating MenuViewCaption",
    "1 ShowHide MenuShowRulerCaption [r C] CommandShowHideRuler",
    "1 -",
    "1 -",
    "1 Localized PanelDocumentViewCaption > Updating",
    "2 OnOff ButtonSingleViewCaption CommandSetSingleDocumentView",
    "2 OnOff ButtonContinuousViewCaption CommandSetContinuousDocumentView",
    "2 OnOff ButtonFacingViewCaption CommandSetFacingDocumentView",
    "2 OnOff ButtonFacingContinuousViewCaption CommandSetFacingContinuousDocumentView",
    "1 Localized MenuWindowZoomCaption > Updating",
    "2 Command ButtonZoomInCaption [> CS] +Ctrl++ +Ctrl+Shift++ +Ctrl+= CommandZoomInDocument",
    "2 Command ButtonZoomOutCaption [< CS] +Ctrl+- CommandZoomOutDocument",
    "2 -",
    "2 OnOff ButtonActualSizeViewCaption [0 CCtl] +Ctrl+0 CommandSetActualSizePageView",
    "2 -",
    "2 OnOff ButtonFitPageViewCaption CommandSetFitPageView",
    "2 OnOff ButtonFitWidthViewCaption CommandSetFitWidthPageView",
    "1 -",
    "1 Command ButtonViewLeftRotateCaption CommandRotateViewLeft",
    "1 Command ButtonViewRightRotateCaption CommandRotateViewRight",
    "1 -",
    "1 Localized MenuCommentsCaption > Updating",
    "2 ShowHide MenuShowCommentsListCaption [7 CCtl] CommandShowHideCommentsListPanel",
    "1 ShowHide MenuShowAttachmentsCaption [a CCtl] CommandShowHideAttachmentsSeparatePanel",
    "1 -",
    "1 ShowHide MenuEnterFullScreenCaption [f CCtl] +F11 CommandSetFullScreenDocumentView",
    "1 -",
    "1 ShowHide MenuShowToolbarCaption [t CO] CommandShowHideToolbar",
    "1 Command MenuCustomizeToolbarCaption CommandCustomizeToolbar",
    "1 -",
    "1 ShowHidePanel MenuShowRotatePagesCaption CommandShowHideRotatePanel",
    "0 Localized MenuInsertCaption > LocalizedMenu MenuInsertCaption",
    "1 Command ButtonTextHighlihtCaption [H C] CommandAddTextMarkupHighlight",
    "1 Command ButtonTextUnderlineCaption [U C] CommandAddTextMarkupUnderline",
    "1 Command ButtonTextStrikeOutCaption CommandAddTextMarkupStrikeOut",
    "1 -",
    "1 Command MenuInsertNoteCaption CommandAddNoteAnnot",
    "1 Command MenuInsertPencilCaption CommandAddPencilAnnot",
    "1 Localized MenuInsertStampCaption > LocalizedMenu",
    "1 Localized MenuInsertShapeCaption > Updating",
    "2 Command MenuInsertShapeSquareCaption CommandAddShapeSquare",
    "2 Command MenuInsertShapeCircleCaption CommandAddShapeCircle",
    "2 Command MenuInsertShapeIsoscelesTriangleCaption CommandAddShapeIsoscelesTriangle",
    "2 Command MenuInsertShapeBlockArrowCaption CommandAddShapeBlockArrow",
    "2 Command MenuInsertShapeBraceCaption CommandAddShapeBrace",
    "2 Command MenuInsertShapeMultiplyCaption CommandAddShapeMultiply",
    "2 Command MenuInsertShapeExplosionCaption CommandAddShapeExplosion",
    "2 Command MenuInsertShapeStarCaption CommandAddShapeStar",
    "1 Localized MenuInsertLineCaption > Updating",
    "2 Command MenuInsertLineLineCaption CommandAddShapeLine",
    "2 Command MenuInsertLineArrowCaption CommandAddShapeArrow",
    "2 Command MenuInsertLineDoubleArrowCaption CommandAddShapeDoubleArrow",
    "1 Localized MenuInsertFormFieldCaption > Updating",
    "2 Command MenuInsertFormFieldTextFieldCaption CommandAddFormFieldTextField",
    "2 Command MenuInsertFormFieldCheckBoxCaption CommandAddFormFieldCheckBox",
    "2 Command MenuInsertFormFieldRadioButtonCaption CommandAddFormFieldRadioButton",
    "2 Command MenuInsertFormFieldComboBoxCaption CommandAddFormFieldComboBox",
    "2 Command MenuInsertFormFieldListBoxCaption CommandAddFormFieldListBox",
    "2 Command MenuInsertFormFieldPushButtonCaption CommandAddFormFieldPushButton",
    "2 Command MenuInsertFormFieldPrintButtonCaption CommandAddFormFieldPrintButton",
    "2 Command MenuInsertFormFieldEmailButtonCaption CommandAddFormFieldEmailButton",
    "2 Command MenuInsertFormFieldSubmitButtonCaption CommandAddFormFieldSubmitButton",
    "1 Command MenuInsertLinkCaption CommandAddLinkAnnot",
    "0 Localized MenuToolsCaption > LocalizedMenu MenuToolsCaption",
    "1 Command MenuToolsSignDocumentCaption CommandSignDocument",
    "0 Localized MenuWindowCaption > LocalizedMenu MenuWindowCaption",
    "1 Command MenuWindowMinimizeCaption [m C] CommandPerformMiniaturizeMainWindow",
    "1 Command MenuWindowZoomCaption CommandPerformZoomMainWindow",
    "1 -",
    "1 Localized MenuWindowBringAllToFrontCaption arrangeInFront:",
    "0 Localized MenuHelpCaption > LocalizedMenu MenuHelpCaption",
    "1 Command ButtonSupportCaption CommandSupport",
    "1 Command ButtonUserGuideCaption +F1 CommandDisplayUserGuide",
    "1 Command ButtonFeedbackCaption CommandFeedback",
};

// Deinitializes the menu before the reference to it is dropped, also when an assertion ends the
// test early. A test may already have called deinitialize itself, so a second call has to be
// harmless.
struct Bar {
  Bar() : menu(UI::MainAppMenu::Create()) {}
  ~Bar() { menu->deinitialize(); }
  ui::Ref<UI::MainAppMenu> menu;
};

// The localizer is declared before the bar, so it is installed when the menu is built and removed
// only after the menu has been deinitialized. Swapping the two members would build the bar without
// these texts.
class MainMenu : public testing::Test {
 protected:
  mbt::TestLocalizer localizer;
  Bar bar;
};

TEST_F(MainMenu, TheBuiltModelEqualsItsTables) {
  bar.menu->initializeOnlyOnce();
  // The repeated call must add nothing. If it built the bar again, the dump would be twice as long
  // and the count below would be 16.
  bar.menu->initializeOnlyOnce();
  std::vector<std::string> dump;
  Dump(bar.menu.get(), 0, dump);
  // This check has to stop the test on a mismatch, because the loop below indexes both lists by
  // the size of the first.
  ASSERT_EQ(dump.size(), kExpected.size());
  for (size_t i = 0; i < dump.size(); ++i) EXPECT_EQ(dump[i], kExpected[i]) << "item " << i;
  EXPECT_EQ(bar.menu->NumberOfItems(), 8) << "built once";

  // Pairs each atom with its position in the bar. The atom must lead to the very submenu of that
  // item, not to an equal copy.
  const std::pair<const char*, int> atoms[] = {{"ApplicationMenu_Main", 0},   {"ApplicationMenu_File", 1},
                                               {"ApplicationMenu_Edit", 2},   {"ApplicationMenu_View", 3},
                                               {"ApplicationMenu_Insert", 4}, {"ApplicationMenu_Tools", 5},
                                               {"ApplicationMenu_Window", 6}, {"ApplicationMenu_Help", 7}};
  for (const auto& [name, index] : atoms)
    EXPECT_EQ(bar.menu->getMenuByAtom(Atom(name)), bar.menu->ItemAtIndex(index)->Submenu()) << name;
  // An unknown name and the atom that stands for no command both give null, so callers can ask for
  // a menu without knowing that it exists.
  EXPECT_EQ(bar.menu->getMenuByAtom(Atom("ApplicationMenu_Other")), nullptr);
  EXPECT_EQ(bar.menu->getMenuByAtom(UI::kNoCommandAtom), nullptr);
  // The test sets no windows menu itself, so this one was handed to the application while the bar
  // was made or initialised.
  EXPECT_EQ(pk::Application::Shared()->WindowsMenu(), bar.menu->getMenuByAtom(Atom("ApplicationMenu_Window")));

  // What another module gets from the creator.
  EXPECT_EQ(bar.menu->getMenuItemCreator()->classMenuItem(), "MenuItemWithLocalizedTitle");
  // The creator keeps the mask it was last given. The build uses others on the way, such as
  // Command with Option for Hide Others, so plain Command has to be back in place for the next
  // user.
  EXPECT_EQ(bar.menu->getMenuItemCreator()->keyEquivalentModifierMask(), UI::kMenuMaskCommand);
  EXPECT_NE(bar.menu->getMenuCreator(), nullptr);

  // Keys as the desktop shows them (Command is Ctrl, Control Super).
  pk::Menu* file = bar.menu->getMenuByAtom(Atom("ApplicationMenu_File"));
  // The mask of this item holds Command only. The Shift in the label comes from the capital letter
  // of its key.
  EXPECT_EQ(file->ItemAtIndex(7)->KeyEquivalentLabel(), "Ctrl+Shift+S");
  pk::Menu* view = bar.menu->getMenuByAtom(Atom("ApplicationMenu_View"));
  EXPECT_EQ(view->ItemAtIndex(12)->KeyEquivalentLabel(), "Super+Ctrl+F");
}

TEST_F(MainMenu, ItemsFollowTheManagerOfTheMainWindow) {
  // The class has to be registered before an item can name it, and the registration outlives the
  // test, which is why the last line takes it back.
  mbt::Register("FixtureBarGlobal", UI::kGlobalCommandManager);
  UI::GetGlobalCommandManager()->InitializeWithContext(nullptr);
  // These managers are locals and go before the fixture's bar does. The menu must therefore let go
  // of their commands before the body ends, which the unsubscribe and deinitialize calls at the
  // end see to.
  mbt::Manager first, second;
  bar.menu->initializeOnlyOnce();
  pk::Menu* file = bar.menu->getMenuByAtom(Atom("ApplicationMenu_File"));
  auto* save = dynamic_cast<UI::MenuItemWithCommand*>(file->ItemAtIndex(6));
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->itemCommand(), nullptr) << "unbound before any subscription";

  // An item another module adds for a global command.
  auto* creator = bar.menu->getMenuItemCreator();
  // The creator was left at the plain localized class, whose items carry no command. The class
  // stays as set until the next change.
  creator->setClassMenuItem("MenuItemWithCommand");
  auto added = creator->createMenuItemWith("FixtureBarCaption", Atom("FixtureBarGlobal"));
  // The local reference is kept beside the menu's own, so the item can still be asked for its
  // command after the menu has been deinitialized.
  file->AddItem(added.get());
  auto* global = dynamic_cast<UI::MenuItemWithCommand*>(added.get());

  bar.menu->unsubscribe();
  EXPECT_FALSE(bar.menu->isSubscribed()) << "unsubscribe when not subscribed does nothing";
  bar.menu->subscribeWithCommandManager(first.manager);
  EXPECT_TRUE(bar.menu->isSubscribed());
  // Each manager has its own instance of a command class, so comparing pointers tells which window
  // an item is bound to.
  UI::CommandMac* firstSave = first->CommandByClassName(Atom("CommandSaveDocument"));
  UI::CommandMac* globalCommand = UI::GetGlobalCommandManager()->CommandByClassName(Atom("FixtureBarGlobal"));
  EXPECT_EQ(save->itemCommand(), firstSave);
  EXPECT_EQ(global->itemCommand(), globalCommand);

  // A second subscription without unsubscribe changes no item.
  bar.menu->subscribeWithCommandManager(second.manager);
  // A caller that changes windows has to unsubscribe first. Otherwise the items go on following
  // the earlier manager.
  EXPECT_EQ(save->itemCommand(), firstSave);

  // An item made now is bound at once, to the creator's manager.
  creator->setClassMenuItem("MenuItemWithCommand");
  auto late = creator->createMenuItemWith("FixtureBarCaption", Atom("CommandSaveAsDocument"));
  file->AddItem(late.get());
  // Only the fact of being bound is checked here. Which command it is gets pinned down after the
  // next full subscription.
  EXPECT_NE(dynamic_cast<UI::MenuItemWithCommand*>(late.get())->itemCommand(), nullptr);

  bar.menu->unsubscribe();
  // The second call finds nothing subscribed and must leave the items as the first one left them.
  bar.menu->unsubscribe();
  EXPECT_EQ(save->itemCommand(), nullptr);
  EXPECT_EQ(global->itemCommand(), globalCommand) << "global commands stay bound";
  bar.menu->subscribeWithCommandManager(second.manager);
  EXPECT_EQ(save->itemCommand(), second->CommandByClassName(Atom("CommandSaveDocument")));
  EXPECT_EQ(dynamic_cast<UI::MenuItemWithCommand*>(late.get())->itemCommand(),
            second->CommandByClassName(Atom("CommandSaveAsDocument")))
      << "bound again by the next pass";

  // The first window's notices no longer reach the menu.
  UI::CommandMac* secondSave = second->CommandByClassName(Atom("CommandSaveDocument"));
  // The order makes the next check meaningful: the second window's command is switched off first,
  // then the first one's on. If the item still listened to the first window, that last notice
  // would enable it.
  mbt::SetEnabled(secondSave, false);
  mbt::SetEnabled(firstSave, true);
  EXPECT_FALSE(file->ItemAtIndex(6)->IsEnabled());
  mbt::SetEnabled(secondSave, true);
  EXPECT_TRUE(file->ItemAtIndex(6)->IsEnabled());

  // A null manager binds the global commands only.
  bar.menu->unsubscribe();
  bar.menu->subscribeWithCommandManager(nullptr);
  EXPECT_EQ(save->itemCommand(), nullptr);
  EXPECT_EQ(global->itemCommand(), globalCommand);
  bar.menu->unsubscribe();
  // Called while the test still holds its item, so the global binding can be seen to end here and
  // not by the item's destruction. The fixture calls deinitialize once more afterwards.
  bar.menu->deinitialize();
  EXPECT_EQ(global->itemCommand(), nullptr) << "nothing stays bound once the menu goes";
  // Comes last, when no item of the menu is bound to a command of this class any more.
  UI::UnregisterCommandClass(Atom("FixtureBarGlobal"));
}

TEST_F(MainMenu, ALanguageSwitchRetitlesEveryKeyedItemButTheBarsEdit) {
  bar.menu->initializeOnlyOnce();
  // The View menu is used because it has both built-in items and, from here on, one added after
  // the build.
  pk::Menu* view = bar.menu->getMenuByAtom(Atom("ApplicationMenu_View"));
  auto* creator = bar.menu->getMenuItemCreator();
  auto added = creator->createMenuItemWithLocalizedTitle("AddedByAModuleCaption");
  view->AddItem(added.get());
  EXPECT_EQ(bar.menu->ItemAtIndex(1)->Title(), mbt::Text("en", "MenuFileCaption"));
  // This changes only what the localizer answers. Titles already set stay English until localize
  // asks for them again.
  localizer.language = "de";
  bar.menu->localize();
  EXPECT_EQ(bar.menu->ItemAtIndex(1)->Title(), mbt::Text("de", "MenuFileCaption"));
  EXPECT_EQ(view->Title(), mbt::Text("de", "MenuViewCaption"));
  // The item was added after the build and is in no table, so localize has to walk the live menu
  // to reach it.
  EXPECT_EQ(added->Title(), mbt::Text("de", "AddedByAModuleCaption"));
  EXPECT_EQ(view->ItemAtIndex(0)->Title(), mbt::Text("de", "MenuShowRulerCaption"));
  // The bar's Edit item has a fixed title and no key, so there is nothing to look up for it.
  EXPECT_EQ(bar.menu->ItemAtIndex(2)->Title(), u"Edit");
  // Every keyed item and menu of the tree.
  std::function<void(pk::Menu*)> check = [&](pk::Menu* menu) {
    for (const auto& item : menu->Items()) {
      auto* l = dynamic_cast<UI::MenuItemWithLocalizedTitle*>(item.get());
      // An item without a key has no text to compare with and is passed over, but its submenu is
      // still visited below.
      if (l && !l->localizedKey().empty()) {
        EXPECT_EQ(item->Title(), mbt::Text("de", l->localizedKey()));
      }
      if (pk::Menu* sub = item->Submenu()) {
        auto* m = dynamic_cast<UI::MenuWithLocalizedTitle*>(sub);
        // The Edit submenu does have a key, yet its title is left out of the comparison. Its items
        // are still checked.
        if (m && !m->localizedKey().empty() && m->localizedKey() != "MenuEditCaption") {
          EXPECT_EQ(sub->Title(), mbt::Text("de", m->localizedKey()));
        }
        check(sub);
      }
    }
  };
  check(bar.menu.get());
}

}  // namespace

namespace {

// Scale check: many items that share one command must all be bound, retitled and released in
// single passes over the menu.
TEST_F(MainMenu, AThousandItemsOfAModuleAreBoundRetitledAndLetGo) {
  constexpr int kItems = 1000;
  mbt::Manager window;
  bar.menu->initializeOnlyOnce();
  // The Insert menu takes the items, while the built-in item for the same command sits in the View
  // menu, so the passes have to cover more than one menu.
  pk::Menu* insert = bar.menu->getMenuByAtom(Atom("ApplicationMenu_Insert"));
  auto* creator = bar.menu->getMenuItemCreator();
  creator->setClassMenuItem("MenuItemWithCommand");
  // The test keeps no reference of its own, so the items live on only through the menu that holds
  // them.
  for (int i = 0; i < kItems; ++i)
    insert->AddItem(creator->createMenuItemWith("ModuleItemCaption", Atom("CommandZoomInDocument")).get());
  bar.menu->subscribeWithCommandManager(window.manager);
  UI::CommandMac* zoom = window->CommandByClassName(Atom("CommandZoomInDocument"));
  // Each bound item is one observer of the command: 1000 added here and the built-in zoom item
  // make 1001. Items that share a command are not merged into one observer.
  EXPECT_EQ(zoom->GetNotificationCenter()->Observers()->Count(), size_t(kItems) + 1) << "and the View menu's item";
  localizer.language = "de";
  bar.menu->localize();
  // Items are appended, so the last index is the last one added; it shows that the pass ran to the
  // end.
  EXPECT_EQ(insert->ItemAtIndex(insert->NumberOfItems() - 1)->Title(), mbt::Text("de", "ModuleItemCaption"));
  bar.menu->unsubscribe();
  // The count includes the built-in item, so zero means that nothing points at the menu when the
  // window's manager goes at the end of the body.
  EXPECT_EQ(zoom->GetNotificationCenter()->Observers()->Count(), 0u);
}

}  // namespace
