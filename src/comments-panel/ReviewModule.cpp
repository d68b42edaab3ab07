// What the module's start-up adds through the bridge record: the command
// classes, the View menu's review-sidebar and show-comments items, and the
// toolbar's two buttons; and the input-handler registrations.
#include "ReviewPanel.h"
#include "bl/AutoReg.h"
#include "menu-bar/MenuItems.h"
#include "support-proxy/atom_of.h"
#include "ui/ToolbarRegistration.h"
#include "ui-command-base/ToolbarItems.h"

namespace UI {

namespace {

constexpr const char* kRecentsItemKey = "MenuViewShowRecentDocumentsPanelCaption";
constexpr const char* kCommentsItemKey = "MenuCommentsCaption";
constexpr const char* kShowReviewKey = "MenuShowReviewSidebarCaption";
constexpr const char* kHideReviewKey = "MenuHideReviewSidebarCaption";
constexpr const char* kShowCommentsKey = "MenuShowCommentsCaption";
constexpr const char* kHideCommentsKey = "MenuHideCommentsCaption";
constexpr const char* kShowHideReviewName = "CommandShowHideReviewPanel";
constexpr const char* kShowHideAnnotationsName = "CommandShowHideAnnotations";
constexpr uint32_t kCommandControlMask = kMenuMaskCommand | kMenuMaskControl;

// Pairs a class getter with the name it is registered under. The menu and toolbar items below
// refer to commands by the atom of that same name, so the two must agree.
struct Registration {
  const ui::Class* (*cls)();
  const char* name;
};

}  // namespace

// The steps run in order and a failure returns at once without undoing earlier ones: the command
// classes stay registered even if the menu or toolbar step fails.
int32_t InitializeCommentsPanelModule(IUiBridge* bridge) {
  if (!bridge || !bridge->registerCommandClass) return kReviewNoBridge;
  // Comes after the bridge check, so a process without a bridge record registers no names, and
  // before the loop that hands the classes to the bridge.
  RegisterReviewCommandTypes();
  const Registration classes[] = {{&CommandAddTextMarkupAnnotationClass, "CommandAddTextMarkupAnnotation"},
                                  {&CommandShowHideReviewPanelClass, kShowHideReviewName},
                                  {&CommandShowHideAnnotationsClass, kShowHideAnnotationsName},
                                  {&CommandAddTextMarkupHighlightClass, "CommandAddTextMarkupHighlight"},
                                  {&CommandAddTextMarkupUnderlineClass, "CommandAddTextMarkupUnderline"},
                                  {&CommandAddTextMarkupStrikeOutClass, "CommandAddTextMarkupStrikeOut"},
                                  {&CommandPopupAnnotationChangeClass, "CommandPopupAnnotationChange"}};
  for (const Registration& r : classes) bridge->registerCommandClass(r.cls(), SL::AtomOf(r.name), kWindowCommandManager);

  if (!bridge->menuByAtom || !bridge->menuItemCreator) return kReviewNoBridge;
  pk::Menu* view = bridge->menuByAtom(SL::AtomOf("ApplicationMenu_View"));
  // The creator lives in menu-bar.so: its calls go through the virtual
  // table.
  auto* items = static_cast<MenuItemCreator*>(bridge->menuItemCreator());
  if (!view || !items) return kReviewNoBridge;
  // Records that an anchor item was seen, not that a new item was added.
  bool found = false;
  // The count is read anew on each pass because the loop inserts into the menu it walks. With the
  // anchor at 3, the toggle goes to 4, is visited next, and the old item 4 is met at 5.
  for (int i = 0; i < view->NumberOfItems(); ++i) {
    pk::MenuItem* item = view->ItemAtIndex(i);
    if (!item) continue;
    // Items are matched by localization key, not by title, so the search does not depend on the
    // interface language.
    const std::string key = items->localizedKeyOfItem(item);
    if (key == kRecentsItemKey) {
      found = true;
      // The creator keeps the item class and modifier mask as settings for the next item it makes.
      // Both must be set before createMenuItemWith, and the class set here is what the static_cast
      // below relies on.
      items->setClassMenuItemByAtom(SL::AtomOf("MenuItemShowHidePanel"));
      items->setKeyEquivalentModifierMask(kCommandControlMask);
      ui::Ref<pk::MenuItem> toggle = items->createMenuItemWith(u"4", kShowReviewKey, SL::AtomOf(kShowHideReviewName));
      if (toggle) {
        auto* showHide = static_cast<MenuItemShowHidePanel*>(toggle.get());
        showHide->setShowPanelLocalizedKey(kShowReviewKey, kHideReviewKey);
        showHide->updateTitle();
        view->InsertItem(toggle.get(), i + 1);
      }
    }
    if (key == kCommentsItemKey) {
      found = true;
      items->setClassMenuItemByAtom(SL::AtomOf("MenuItemShowHideWithCommandOnOff"));
      items->setKeyEquivalentModifierMask(kMenuMaskCommand);
      ui::Ref<pk::MenuItem> toggle =
          items->createMenuItemWith(u"", kShowCommentsKey, SL::AtomOf(kShowHideAnnotationsName));
      // The comments toggle goes at the end of the anchor's submenu, so an anchor without one gets
      // nothing.
      if (toggle && item->Submenu()) {
        auto* showHide = static_cast<MenuItemShowHideWithCommandOnOff*>(toggle.get());
        showHide->setShowlLocalizedKey(kShowCommentsKey, kHideCommentsKey);
        showHide->updateTitle();
        item->Submenu()->AddItem(toggle.get());
      }
    }
  }
  // One of the two anchors is enough to go on to the toolbar.
  if (!found) return kReviewNoAnchor;

  if (!bridge->getToolbarRegistrationProtocol || !bridge->createToolbarRegistrationItemProtocol) return kReviewNoBridge;
  auto* registry = dynamic_cast<ToolbarRegProtocol*>(bridge->getToolbarRegistrationProtocol());
  if (!registry) return kReviewNoBridge;
  const unsigned long count = registry->itemCount();
  // Places the buttons before the last toolbar item. With 5 items, review goes to 4, comments to
  // 5, and the former last item ends at 6. The zero test keeps the unsigned subtraction from
  // wrapping round on an empty toolbar.
  const unsigned long position = count == 0 ? 0 : count - 1;
  const ToolbarItemCreateCtx review = CommandToolbarContext(
      SL::AtomOf(kShowHideReviewName), kReviewPanelCaptionId, kReviewPanelCaptionId, kReviewPanelCaptionId,
      "tb-review-main");
  const ToolbarItemCreateCtx comments =
      CommandToolbarContext(SL::AtomOf(kShowHideAnnotationsName), kShowHideAnnotationsName,
                            "ButtonShowHideCommentsCaption", nullptr, "view-show-comments");
  if (!InsertToolbarItem(*bridge, *registry, ImageItem, review, position)) return kReviewNoBridge;
  // Uses position + 1 because the review button has just taken `position`; the order of the two
  // inserts matters.
  if (!InsertToolbarItem(*bridge, *registry, ImageItemWithCmdOnOff, comments, position + 1)) return kReviewNoBridge;
  return kReviewRegistered;
}

void InitCommentsPanelInputHandlers() {
  // The flag pairs this with DoneCommentsPanelInputHandlers: a second call without a Done in
  // between registers nothing twice.
  if (CommentsPanelInputHandlersRegistered()) return;
  _AutoReg::Runtime<_AutoReg_BLInputHandler::Registrator>::_Do(
      &_AutoReg::FactoryItem<_AutoReg_BLInputHandler::Registrator>::Register, false, true);
  SetCommentsPanelInputHandlersRegistered(true);
}

void DoneCommentsPanelInputHandlers() {
  // Without an earlier registration there is nothing to take back. Clearing the flag at the end
  // lets the handlers be registered again later.
  if (!CommentsPanelInputHandlersRegistered()) return;
  _AutoReg::Runtime<_AutoReg_BLInputHandler::Registrator>::_Do(
      &_AutoReg::FactoryItem<_AutoReg_BLInputHandler::Registrator>::Unregister, true, false);
  SetCommentsPanelInputHandlersRegistered(false);
}

}  // namespace UI
