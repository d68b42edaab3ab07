// The main menu's tables and its walks over the bar, with the library's
// exports.
#include "menu-bar/MainAppMenu.h"

#include "StampMenu.h"

#include <functional>

#include "pk/Responder.h"
#include "ui-locale-proxy/UiLocalizeListenerProxy.h"

namespace UI {

namespace {

constexpr uint32_t kCommandShift = kMenuMaskCommand | kMenuMaskShift;
constexpr uint32_t kCommandControl = kMenuMaskCommand | kMenuMaskControl;
constexpr uint32_t kCommandOption = kMenuMaskCommand | kMenuMaskOption;

// The creator looks up item classes by these names. The name chosen decides which C++ type comes
// back, and so which casts on the new item are valid.
constexpr const char* kLocalizedItem = "MenuItemWithLocalizedTitle";
constexpr const char* kCommandItem = "MenuItemWithCommand";
constexpr const char* kOnOffItem = "MenuItemWithCommandOnOff";

// The eight atoms, interned when the library loads.
[[maybe_unused]] const bool kMenuAtomsInterned = [] {
  // A namespace-scope constant with a lambda runs this during static initialization, before a menu
  // object is made through the exports.
  for (const char* name : kApplicationMenuNames) MenuAtom(name);
  return true;
}();

// Goes depth first: an item is handled before its submenu, and the submenu itself is reported
// before its items. The submenu is read after perItem has run, so one that the callback attached
// or removed is taken into account. The starting menu is not passed to perSubmenu, and a null menu
// is ignored.
void Walk(pk::Menu* menu, const std::function<void(pk::MenuItem*)>& perItem,
          const std::function<void(pk::Menu*)>& perSubmenu = {}) {
  if (!menu) return;
  // A copy: an item's call may change the menu.
  std::vector<ui::Ref<pk::MenuItem>> items = menu->Items();
  for (const auto& item : items) {
    perItem(item.get());
    if (pk::Menu* sub = item->Submenu()) {
      if (perSubmenu) perSubmenu(sub);
      Walk(sub, perItem, perSubmenu);
    }
  }
}

}  // namespace

// Adopt takes over the reference that `new` starts with; no second one is added.
ui::Ref<MainAppMenu> MainAppMenu::Create() { return ui::Ref<MainAppMenu>::Adopt(new MainAppMenu()); }

MainAppMenu::MainAppMenu() = default;

// ReleaseMenuBar has usually called deinitialize already, so that method has to bear a second run.
MainAppMenu::~MainAppMenu() { deinitialize(); }

// Answers null for an atom that names no stored menu, and for every atom once deinitialize has
// emptied the store.
pk::Menu* MainAppMenu::getMenuByAtom(uint32_t atom) const {
  auto it = menuStore_.find(atom);
  return it == menuStore_.end() ? nullptr : it->second;
}

void MainAppMenu::initializeOnlyOnce() {
  // One existing helper is enough to show that the menus were built; without this check a second
  // call would add every top-level menu again.
  if (itemCreator_ || menuCreator_ || listenerProxy_) return;
  itemCreator_ = ui::Ref<MenuItemCreator>::Adopt(new MenuItemCreator());
  menuCreator_ = ui::Ref<MenuCreator>::Adopt(new MenuCreator());
  listenerProxy_ = UiLocalizeListenerProxy::Create();
  // The class has to be set before the creator is asked for an item, here and in each helper
  // below.
  itemCreator_->setClassMenuItem(kLocalizedItem);
  applicationItem_ = itemCreator_->createMenuItemWithLocalizedTitle("MenuOrloPDFCaption");
  subscribed_ = false;
  initialize();
}

// Needs the creator and the listener proxy made by initializeOnlyOnce. The application item enters
// the bar first, with a placeholder menu that BuildApplicationMenu replaces.
void MainAppMenu::initialize() {
  if (applicationItem_) {
    applicationItem_->SetSubmenu(MenuWithLocalizedTitle::menuWithLocalizedTitleKey("MenuOrloPDFCaption").get());
    AddItem(applicationItem_.get());
  }
  if (listenerProxy_ && listenerProxy_->localizeListener())
    listenerProxy_->localizeListener()->setLocalizationDelegate(this);
  // Each builder appends to the bar, so the order of these calls is the order in which the user
  // sees the menus.
  BuildApplicationMenu();
  BuildFile();
  BuildEdit();
  BuildView();
  BuildInsert();
  BuildTools();
  BuildWindow();
  BuildHelp();
}

// Hangs the menu under a new item in the bar and files it under its atom for getMenuByAtom. The
// builders call this while the menu is still empty and fill it afterwards, which works because the
// item refers to the same menu object. If no item can be made, the menu is neither shown nor
// stored.
void MainAppMenu::AddTopLevel(MenuWithLocalizedTitle* menu, const char* atomName) {
  itemCreator_->setClassMenuItem(kLocalizedItem);
  auto item = itemCreator_->createMenuItemWithLocalizedTitle(menu->localizedKey());
  if (!item) return;
  item->SetSubmenu(menu);
  AddItem(item.get());
  menuStore_[MenuAtom(atomName)] = menu;
}

// The key titles the new parent item, not the submenu. If no item can be made, the submenu is left
// out and the rest of the parent menu is unaffected.
void MainAppMenu::AddSubmenu(pk::Menu* parent, const std::string& key, pk::Menu* submenu) {
  itemCreator_->setClassMenuItem(kLocalizedItem);
  auto item = itemCreator_->createMenuItemWithLocalizedTitle(key);
  if (!item) return;
  item->SetSubmenu(submenu);
  parent->AddItem(item.get());
}

pk::MenuItem* MainAppMenu::AddCommand(pk::Menu* menu, const char* itemClass, const std::string& key,
                                      const char* command, const std::u16string& keyEquivalent, uint32_t mask) {
  // The creator keeps its class and modifier mask between calls, so both are set anew for every
  // item; otherwise an item would inherit those of the one built before it.
  itemCreator_->setClassMenuItem(itemClass);
  itemCreator_->setKeyEquivalentModifierMask(mask);
  auto item = itemCreator_->createMenuItemWith(keyEquivalent, key, MenuAtom(command));
  if (!item) return nullptr;
  menu->AddItem(item.get());
  // The pointer is borrowed: the menu holds the item after AddItem. Callers use it to add further
  // keys, and get null when no item was made.
  return item.get();
}

pk::MenuItem* MainAppMenu::AddShowHide(pk::Menu* menu, const std::string& showKey, const std::string& hideKey,
                                       const char* command, const std::u16string& keyEquivalent, uint32_t mask) {
  itemCreator_->setClassMenuItem("MenuItemShowHideWithCommandOnOff");
  itemCreator_->setKeyEquivalentModifierMask(mask);
  auto item = itemCreator_->createMenuItemWith(keyEquivalent, showKey, MenuAtom(command));
  if (!item) return nullptr;
  // The cast is unchecked and relies on the class name set at the top of this method; change the
  // two together. The item is created with the show title and learns here of the hide title it
  // alternates with.
  static_cast<MenuItemShowHideWithCommandOnOff*>(item.get())->setShowlLocalizedKey(showKey, hideKey);
  menu->AddItem(item.get());
  return item.get();
}

namespace {
// The key a Linux desktop user reaches for beside the item's own, which the
// menu does not show.
void AddAlias(pk::MenuItem* item, const std::u16string& key, pk::ModifierFlags mask) {
  // Accepts null so that it can be wrapped directly around AddCommand or AddShowHide, which answer
  // null when no item could be made.
  if (item) item->AddAlternateKeyEquivalent(key, mask);
}
constexpr pk::ModifierFlags kNoModifiers = 0;
}  // namespace

void MainAppMenu::AddAction(pk::Menu* menu, const std::string& key, const char* action,
                            const std::u16string& keyEquivalent, uint32_t mask) {
  // These items carry a selector in place of a command atom, so they are made with the plain
  // localized class and need no command manager.
  itemCreator_->setClassMenuItem(kLocalizedItem);
  itemCreator_->setKeyEquivalentModifierMask(mask);
  if (auto item = itemCreator_->createMenuItemWithSEl(ui::Selector(action), keyEquivalent, key))
    menu->AddItem(item.get());
}

// Does not use AddTopLevel, because the application item is already in the bar; the menu is
// attached to it and stored under its atom by hand at the end.
void MainAppMenu::BuildApplicationMenu() {
  auto menu = MenuWithLocalizedTitle::menuWithLocalizedTitleKey("MenuOrloPDFCaption");
  AddCommand(menu.get(), kCommandItem, "MenuOrloPDFAboutCaption", "CommandDisplayAboutBox");
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  AddCommand(menu.get(), kCommandItem, "MenuOrloPDFPreferencesCaption", "CommandShowPreferencesWindow", u",");
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  auto services = pk::Menu::Create(u"");
  AddSubmenu(menu.get(), "MenuOrloPDFServicesCaption", services.get());
  // The application object receives this submenu, which is created empty.
  pk::Application::Shared()->SetServicesMenu(services.get());
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  AddAction(menu.get(), "MenuOrloPDFHideCaption", "hide:", u"h");
  AddAction(menu.get(), "MenuOrloPDFHideOthersCaption", "hideOtherApplications:", u"h");
  // AddAction returns nothing, so the item just added is fetched as the last one in the menu; no
  // other item may be added in between. Hide and Hide Others share the letter h, and the extra
  // Option modifier tells them apart.
  if (pk::MenuItem* hideOthers = menu->ItemAtIndex(menu->NumberOfItems() - 1))
    hideOthers->SetKeyEquivalentModifierMask(kCommandOption);
  itemCreator_->setKeyEquivalentModifierMask(kMenuMaskCommand);
  AddAction(menu.get(), "MenuOrloPDFShowAllCaption", "unhideAllApplications:");
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  AddAction(menu.get(), "MenuOrloPDFQuitCaption", "terminate:", u"q");
  // The application item made first carries this menu from now on.
  if (applicationItem_) {
    applicationItem_->SetSubmenu(nullptr);
    // Replaces the placeholder from initialize, so the item keeps its place at the front of the
    // bar.
    applicationItem_->SetSubmenu(menu.get());
  }
  menuStore_[MenuAtom("ApplicationMenu_Main")] = menu.get();
}

void MainAppMenu::BuildFile() {
  auto menu = MenuWithLocalizedTitle::menuWithLocalizedTitleKey("MenuFileCaption");
  AddTopLevel(menu.get(), "ApplicationMenu_File");
  AddAction(menu.get(), "MenuFileOpenDocumentCaption", "appOpenDocument:", u"o");
  // The submenu starts out empty. The temporary reference ends with this statement, and the new
  // item keeps the menu from then on.
  AddSubmenu(menu.get(), "MenuFileOpenRecentCaption", pk::Menu::Create(u"").get());
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  AddCommand(menu.get(), kCommandItem, "MenuFileCloseDocumentCaption", "CommandPrepareAndTryToCloseDocument");
  AddCommand(menu.get(), kCommandItem, "MenuFileCloseWindowCaption", "CommandCloseWindow", u"w");
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  AddCommand(menu.get(), kCommandItem, "MenuFileSaveCaption", "CommandSaveDocument", u"s");
  // The capital letter sets this key apart from plain Save on the line above.
  AddCommand(menu.get(), kCommandItem, "MenuFileSaveAsCaption", "CommandSaveAsDocument", u"S");
  AddCommand(menu.get(), kCommandItem, "MenuFileSaveReducedSizeCaption", "CommandSaveReducedSize");
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  // Page Setup stays last: the print plug-in puts Print… after it.
  AddAction(menu.get(), "MenuFilePageSetupCaption", "runPageLayout:", u"P");
}

void MainAppMenu::BuildEdit() {
  auto menu = MenuWithLocalizedTitle::menuWithLocalizedTitleKey("MenuEditCaption");
  menu->SetTitle(u"Edit");
  // A plain item: its title stays "Edit" whatever the language.
  auto item = pk::MenuItem::Create(u"Edit", {}, u"");
  // The item is not a localized one, so AddTopLevel cannot make it; attaching, adding to the bar
  // and storing under the atom are done here instead.
  item->SetSubmenu(menu.get());
  AddItem(item.get());
  menuStore_[MenuAtom("ApplicationMenu_Edit")] = menu.get();
  AddCommand(menu.get(), kCommandItem, "MenuUndoCaption", "CommandUndo", u"z");
  // Redo shows the shifted Z from its own key equivalent; Y with the command key works as well
  // without being shown.
  AddAlias(AddCommand(menu.get(), kCommandItem, "MenuRedoCaption", "CommandRedo", u"Z", kCommandShift), u"y",
           pk::kCommandKeyMask);
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  AddCommand(menu.get(), kCommandItem, "ButtonCopyCaption", "CommandBlInputCopy", u"c", kMenuMaskCommand);
  AddCommand(menu.get(), kCommandItem, "ButtonCutCaption", "CommandBlInputCut", u"x");
  AddCommand(menu.get(), kCommandItem, "ButtonPasteCaption", "CommandBlInputPaste", u"v");
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  auto comments = MenuWithUpdatingItems::menuWithLocalizedTitleKey("");
  AddCommand(comments.get(), kCommandItem, "ButtonReplyCaption", "CommandAddReplyStickerNote2FocusAnnot");
  AddCommand(comments.get(), kCommandItem, "ButtonDeleteCaption", "CommandDeleteFocusAnnot");
  // The comments submenu gets its visible title from the item made here; the View menu uses the
  // same key for a submenu of its own.
  AddSubmenu(menu.get(), "MenuCommentsCaption", comments.get());
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  AddCommand(menu.get(), kOnOffItem, "MenuEditObjectsCaption", "CommandSetEditObjects", u"e");
  AddCommand(menu.get(), kCommandItem, "MenuEditAddTextCaption", "CommandAddText", u"t");
  AddCommand(menu.get(), kCommandItem, "MenuEditBoldCaption", "CommandBoldText", u"b");
  AddCommand(menu.get(), kCommandItem, "MenuEditItalicCaption", "CommandItalicText", u"i");
  AddCommand(menu.get(), kCommandItem, "MenuEditBiggerCaption", "CommandBiggerText", u"]");
  AddCommand(menu.get(), kCommandItem, "MenuEditSmallerCaption", "CommandSmallerText", u"[");
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  // The Option modifier is part of this item's key, so it differs from a plain command-key P.
  AddCommand(menu.get(), kCommandItem, "MenuEditPagesCaption", "CommandShowPagesSheet", u"p", kCommandOption);
}

void MainAppMenu::BuildView() {
  auto menu = MenuWithUpdatingItems::menuWithLocalizedTitleKey("MenuViewCaption");
  // The flip-view plug-in asks its host for the View menu by this same atom name, so a change here
  // has to be made there too.
  AddTopLevel(menu.get(), "ApplicationMenu_View");
  AddShowHide(menu.get(), "MenuShowRulerCaption", "MenuHideRulerCaption", "CommandShowHideRuler", u"r",
              kMenuMaskCommand);
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  auto layouts = MenuWithUpdatingItems::menuWithLocalizedTitleKey("");
  // The four layouts use the on/off class, so the active one can be marked. Their order matters to
  // the user only, but facing continuous is expected to end the list, with a plug-in's item added
  // behind it.
  AddCommand(layouts.get(), kOnOffItem, "ButtonSingleViewCaption", "CommandSetSingleDocumentView");
  AddCommand(layouts.get(), kOnOffItem, "ButtonContinuousViewCaption", "CommandSetContinuousDocumentView");
  AddCommand(layouts.get(), kOnOffItem, "ButtonFacingViewCaption", "CommandSetFacingDocumentView");
  AddCommand(layouts.get(), kOnOffItem, "ButtonFacingContinuousViewCaption", "CommandSetFacingContinuousDocumentView");
  // The flip-view plug-in searches the View menu for an item with exactly this key and appends its
  // own item to the submenu. With another key it would find nothing and add no item, without
  // reporting an error.
  AddSubmenu(menu.get(), "PanelDocumentViewCaption", layouts.get());
  auto zoom = MenuWithUpdatingItems::menuWithLocalizedTitleKey("");
  // Ctrl+plus is Shift and the equals key on many layouts, a key of its
  // own on others and on the keypad: each of them zooms, in whichever
  // window of the program has the keys (a pop-up note's as well).
  pk::MenuItem* zoomIn =
      AddCommand(zoom.get(), kCommandItem, "ButtonZoomInCaption", "CommandZoomInDocument", u">", kCommandShift);
  // The item itself shows the shifted ">" key; the three aliases cover plus without Shift, plus
  // with Shift, and the unshifted equals key.
  AddAlias(zoomIn, u"+", pk::kCommandKeyMask);
  AddAlias(zoomIn, u"+", pk::kCommandKeyMask | pk::kShiftKeyMask);
  AddAlias(zoomIn, u"=", pk::kCommandKeyMask);
  // One alias is enough here, as the minus sign is expected without Shift.
  AddAlias(AddCommand(zoom.get(), kCommandItem, "ButtonZoomOutCaption", "CommandZoomOutDocument", u"<", kCommandShift),
           u"-", pk::kCommandKeyMask);
  zoom->AddItem(pk::MenuItem::SeparatorItem().get());
  // The shown key needs Control as well; the alias accepts 0 with the command key alone.
  AddAlias(AddCommand(zoom.get(), kOnOffItem, "ButtonActualSizeViewCaption", "CommandSetActualSizePageView", u"0",
                      kCommandControl),
           u"0", pk::kCommandKeyMask);
  zoom->AddItem(pk::MenuItem::SeparatorItem().get());
  AddCommand(zoom.get(), kOnOffItem, "ButtonFitPageViewCaption", "CommandSetFitPageView");
  AddCommand(zoom.get(), kOnOffItem, "ButtonFitWidthViewCaption", "CommandSetFitWidthPageView");
  AddSubmenu(menu.get(), "MenuWindowZoomCaption", zoom.get());
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  AddCommand(menu.get(), kCommandItem, "ButtonViewLeftRotateCaption", "CommandRotateViewLeft");
  AddCommand(menu.get(), kCommandItem, "ButtonViewRightRotateCaption", "CommandRotateViewRight");
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  auto comments = MenuWithUpdatingItems::menuWithLocalizedTitleKey("");
  AddShowHide(comments.get(), "MenuShowCommentsListCaption", "MenuHideCommentsListCaption",
              "CommandShowHideCommentsListPanel", u"7", kCommandControl);
  AddSubmenu(menu.get(), "MenuCommentsCaption", comments.get());
  AddShowHide(menu.get(), "MenuShowAttachmentsCaption", "MenuHideAttachmentsCaption",
              "CommandShowHideAttachmentsSeparatePanel", u"a", kCommandControl);
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  // F11 is registered without modifiers, so the bare key switches full screen beside the shown key
  // combination.
  AddAlias(AddShowHide(menu.get(), "MenuEnterFullScreenCaption", "MenuExitFullScreenCaption",
                       "CommandSetFullScreenDocumentView", u"f", kCommandControl),
           pk::KeyCodeCharacters(pk::keys::kF11), kNoModifiers);
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  AddShowHide(menu.get(), "MenuShowToolbarCaption", "MenuHideToolbarCaption", "CommandShowHideToolbar", u"t",
              kCommandOption);
  AddCommand(menu.get(), kCommandItem, "MenuCustomizeToolbarCaption", "CommandCustomizeToolbar", u"", kCommandOption);
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  // Built by hand because AddShowHide always uses its own item class, while this item needs the
  // panel class and its setter. As there, the class name and the unchecked cast below have to
  // agree.
  itemCreator_->setClassMenuItem("MenuItemShowHidePanel");
  itemCreator_->setKeyEquivalentModifierMask(kMenuMaskCommand);
  if (auto item = itemCreator_->createMenuItemWith(u"", "MenuShowRotatePagesCaption",
                                                   MenuAtom("CommandShowHideRotatePanel"))) {
    static_cast<MenuItemShowHidePanel*>(item.get())
        ->setShowPanelLocalizedKey("MenuShowRotatePagesCaption", "MenuHideRotatePagesCaption");
    menu->AddItem(item.get());
  }
}

void MainAppMenu::BuildInsert() {
  auto menu = MenuWithLocalizedTitle::menuWithLocalizedTitleKey("MenuInsertCaption");
  AddTopLevel(menu.get(), "ApplicationMenu_Insert");
  AddCommand(menu.get(), kCommandItem, "ButtonTextHighlihtCaption", "CommandAddTextMarkupHighlight", u"H");
  AddCommand(menu.get(), kCommandItem, "ButtonTextUnderlineCaption", "CommandAddTextMarkupUnderline", u"U");
  AddCommand(menu.get(), kCommandItem, "ButtonTextStrikeOutCaption", "CommandAddTextMarkupStrikeOut");
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  AddCommand(menu.get(), kCommandItem, "MenuInsertNoteCaption", "CommandAddNoteAnnot");
  AddCommand(menu.get(), kCommandItem, "MenuInsertPencilCaption", "CommandAddPencilAnnot");
  // Kept in a member, unlike the other submenus, because subscribing and unsubscribing must hand
  // the command manager to the stamp menu itself and not only to the items it has at that moment.
  stamps_ = MenuWithStamps::Create();
  AddSubmenu(menu.get(), "MenuInsertStampCaption", stamps_.get());
  // Title keys written out whole, so that a search for a key finds its item.
  struct ShapeItem {
    const char* titleKey;
    const char* command;
  };
  auto shapes = MenuWithUpdatingItems::menuWithLocalizedTitleKey("");
  // The loops here and below add items in table order, so moving a row moves the item in the menu.
  // Each row pairs a title key with the command that the item sends, and both have to be changed
  // with care for the pairing.
  for (const ShapeItem& item : {ShapeItem{"MenuInsertShapeSquareCaption", "CommandAddShapeSquare"},
                                ShapeItem{"MenuInsertShapeCircleCaption", "CommandAddShapeCircle"},
                                ShapeItem{"MenuInsertShapeIsoscelesTriangleCaption", "CommandAddShapeIsoscelesTriangle"},
                                ShapeItem{"MenuInsertShapeBlockArrowCaption", "CommandAddShapeBlockArrow"},
                                ShapeItem{"MenuInsertShapeBraceCaption", "CommandAddShapeBrace"},
                                ShapeItem{"MenuInsertShapeMultiplyCaption", "CommandAddShapeMultiply"},
                                ShapeItem{"MenuInsertShapeExplosionCaption", "CommandAddShapeExplosion"},
                                ShapeItem{"MenuInsertShapeStarCaption", "CommandAddShapeStar"}})
    AddCommand(shapes.get(), kCommandItem, item.titleKey, item.command);
  AddSubmenu(menu.get(), "MenuInsertShapeCaption", shapes.get());
  auto lines = MenuWithUpdatingItems::menuWithLocalizedTitleKey("");
  for (const ShapeItem& item : {ShapeItem{"MenuInsertLineLineCaption", "CommandAddShapeLine"},
                                ShapeItem{"MenuInsertLineArrowCaption", "CommandAddShapeArrow"},
                                ShapeItem{"MenuInsertLineDoubleArrowCaption", "CommandAddShapeDoubleArrow"}})
    AddCommand(lines.get(), kCommandItem, item.titleKey, item.command);
  AddSubmenu(menu.get(), "MenuInsertLineCaption", lines.get());
  auto fields = MenuWithUpdatingItems::menuWithLocalizedTitleKey("");
  for (const ShapeItem& item : {ShapeItem{"MenuInsertFormFieldTextFieldCaption", "CommandAddFormFieldTextField"},
                                ShapeItem{"MenuInsertFormFieldCheckBoxCaption", "CommandAddFormFieldCheckBox"},
                                ShapeItem{"MenuInsertFormFieldRadioButtonCaption", "CommandAddFormFieldRadioButton"},
                                ShapeItem{"MenuInsertFormFieldComboBoxCaption", "CommandAddFormFieldComboBox"},
                                ShapeItem{"MenuInsertFormFieldListBoxCaption", "CommandAddFormFieldListBox"},
                                ShapeItem{"MenuInsertFormFieldPushButtonCaption", "CommandAddFormFieldPushButton"},
                                ShapeItem{"MenuInsertFormFieldPrintButtonCaption", "CommandAddFormFieldPrintButton"},
                                ShapeItem{"MenuInsertFormFieldEmailButtonCaption", "CommandAddFormFieldEmailButton"},
                                ShapeItem{"MenuInsertFormFieldSubmitButtonCaption", "CommandAddFormFieldSubmitButton"}})
    AddCommand(fields.get(), kCommandItem, item.titleKey, item.command);
  AddSubmenu(menu.get(), "MenuInsertFormFieldCaption", fields.get());
  AddCommand(menu.get(), kCommandItem, "MenuInsertLinkCaption", "CommandAddLinkAnnot");
}

void MainAppMenu::BuildTools() {
  auto menu = MenuWithLocalizedTitle::menuWithLocalizedTitleKey("MenuToolsCaption");
  AddTopLevel(menu.get(), "ApplicationMenu_Tools");
  AddCommand(menu.get(), kCommandItem, "MenuToolsSignDocumentCaption", "CommandSignDocument");
}

void MainAppMenu::BuildWindow() {
  auto menu = MenuWithLocalizedTitle::menuWithLocalizedTitleKey("MenuWindowCaption");
  AddTopLevel(menu.get(), "ApplicationMenu_Window");
  AddCommand(menu.get(), kCommandItem, "MenuWindowMinimizeCaption", "CommandPerformMiniaturizeMainWindow", u"m");
  AddCommand(menu.get(), kCommandItem, "MenuWindowZoomCaption", "CommandPerformZoomMainWindow");
  menu->AddItem(pk::MenuItem::SeparatorItem().get());
  AddAction(menu.get(), "MenuWindowBringAllToFrontCaption", "arrangeInFront:");
  // The application object is given this menu after its fixed items are in place, so anything it
  // adds comes to a menu that is already filled.
  pk::Application::Shared()->SetWindowsMenu(menu.get());
}

void MainAppMenu::BuildHelp() {
  auto menu = MenuWithLocalizedTitle::menuWithLocalizedTitleKey("MenuHelpCaption");
  AddTopLevel(menu.get(), "ApplicationMenu_Help");
  AddCommand(menu.get(), kCommandItem, "ButtonSupportCaption", "CommandSupport");
  // F1 alone opens the user guide; the item has no key equivalent of its own in this call.
  AddAlias(AddCommand(menu.get(), kCommandItem, "ButtonUserGuideCaption", "CommandDisplayUserGuide"),
           pk::KeyCodeCharacters(pk::keys::kF1), kNoModifiers);
  AddCommand(menu.get(), kCommandItem, "ButtonFeedbackCaption", "CommandFeedback");
  // Help is built last. Resetting the creator here leaves it with the plain localized class and
  // the command-key mask, not with the settings of the last item built.
  itemCreator_->setClassMenuItem(kLocalizedItem);
  itemCreator_->setKeyEquivalentModifierMask(kMenuMaskCommand);
}

void MainAppMenu::updateLocalizedTitleOf(pk::Menu* menu) { UpdateLocalizedTitleOf(menu); }

void MainAppMenu::updateLocalizedTitle() {
  // An item and the submenu under it hold separate titles, so the walk updates both. The bar
  // itself is not included, since Walk reports only the menus below its starting point.
  Walk(this, [](pk::MenuItem* item) { UpdateLocalizedTitleOf(item); },
       [](pk::Menu* sub) { UpdateLocalizedTitleOf(sub); });
}

// Reached through the listener, for which initialize made this object the localization delegate.
void MainAppMenu::localize() { updateLocalizedTitle(); }

void MainAppMenu::subscribeWithCommandManager(CommandManagerMac* manager) {
  // The creator gets the manager as well as the existing items, so that an item created later,
  // such as one from a plug-in, can be bound to it.
  if (itemCreator_) itemCreator_->setCommandManager(manager);
  Walk(this, [manager](pk::MenuItem* item) {
    // Separators, submenu parents and selector items are not command items; the cast gives null
    // for them and they are passed over.
    if (auto* command = dynamic_cast<MenuItemWithCommand*>(item)) command->subscribeWithCommandManager(manager);
  });
  // The stamp items come and go: those made later bind to this manager too.
  if (stamps_) stamps_->setCommandManager(manager);
  subscribed_ = true;
}

void MainAppMenu::unsubscribe() {
  // Without an earlier subscription there is nothing to undo, so repeated calls end here.
  if (!subscribed_) return;
  Walk(this, [](pk::MenuItem* item) {
    // The check is made per item because the menu may have changed since subscribing, and some
    // items may not be bound.
    if (auto* command = dynamic_cast<MenuItemWithCommand*>(item); command && command->isSubscribed())
      command->unsubscribe();
  });
  // The creator and the stamp menu forget the manager too; otherwise items made after this point
  // would still be tied to it.
  if (itemCreator_) itemCreator_->setCommandManager(nullptr);
  if (stamps_) stamps_->setCommandManager(nullptr);
  subscribed_ = false;
}

void MainAppMenu::deinitialize() {
  // Lookups by atom answer null from here on, while the items themselves stay in the bar.
  menuStore_.clear();
  // The listener holds a pointer to this object, so it has to be cleared before the proxy is
  // dropped; a language change after that could otherwise call into a destroyed menu.
  if (listenerProxy_ && listenerProxy_->localizeListener()) listenerProxy_->localizeListener()->setLocalizationDelegate(nullptr);
  listenerProxy_.reset();
  // Empty references make later calls skip the creator: subscribeWithCommandManager and
  // unsubscribe both test it before use.
  itemCreator_ = {};
  menuCreator_ = {};
  // Only items still initialized are touched, which lets the destructor repeat this walk after an
  // explicit call.
  Walk(this, [](pk::MenuItem* item) {
    if (auto* command = dynamic_cast<MenuItemWithCommand*>(item); command && command->isInitialized())
      command->deinitialize();
  });
}

}  // namespace UI
