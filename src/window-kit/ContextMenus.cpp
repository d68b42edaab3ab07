// "ContextMenuRegistration": one factory per menu atom, held until it is
// removed or replaced. The view's own factory comes with the commands its
// items run.
#include "ui/ContextMenus.h"

#include <utility>

#include "menu-bar/MenuItems.h"
#include "pk/Foundation.h"
#include "pk/Graphics.h"
#include "pk/View.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/factory_table.h"
#include "service-common/module_entry.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"
#include "ui/ModuleKeepers.h"
#include "ui/UiBridgeClient.h"

namespace UI {

namespace {

template <class T>
using Ptr = SODetails::BasicServiceObjectPtr<T>;

using SL::AtomOf;

// Taken once, on first use: the atom table is not there yet while the kit
// is being loaded.
struct DocViewAtoms {
  // Separators carry this atom in place of a command, but it is their kind that marks them:
  // FillMenu and the bit loop below both test the kind.
  uint32_t null = AtomOf("NSNull");
  uint32_t copy = AtomOf("CommandBlInputCopy");
  uint32_t highlight = AtomOf("CommandAddTextMarkupHighlight");
  uint32_t underline = AtomOf("CommandAddTextMarkupUnderline");
  uint32_t strikeOut = AtomOf("CommandAddTextMarkupStrikeOut");
  uint32_t reply = AtomOf("CommandAddReplyStickerNote2FocusAnnot");
  uint32_t deleteAnnot = AtomOf("CommandDeleteFocusAnnot");
  uint32_t paste = AtomOf("CommandBlInputPaste");
  uint32_t cut = AtomOf("CommandBlInputCut");
  uint32_t deleteObject = AtomOf("CommandBlInputDelete");
  uint32_t toBack = AtomOf("CommandSendObjectToBack");
  uint32_t toFront = AtomOf("CommandBringObjectToFront");
  uint32_t cropImage = AtomOf("CommandToggleImageCropMode");
  uint32_t clipMode = AtomOf("CommandToggleClipEditMode");
  uint32_t deleteClip = AtomOf("CommandDeleteClippingPath");
};

// The function-local static is built by the first call and shared by later ones, so nothing at
// namespace scope may call this while the kit is still loading.
const DocViewAtoms& TheDocViewAtoms() {
  static const DocViewAtoms atoms;
  return atoms;
}

// The key is a lookup key for the title, not the text shown. FillMenu later hands it to the
// creator along with the atom. Extra, image name and children keep the structure's own defaults,
// so a caller that needs an operation bit sets it afterwards.
ContextMenuStructureItem MenuCommand(uint32_t atom, const char* key) {
  ContextMenuStructureItem item;
  item.commandAtom = atom;
  item.titleKey = key;
  item.kind = ContextMenuStructureItem::kCommand;
  return item;
}

ContextMenuStructureItem MenuSeparator() {
  ContextMenuStructureItem item;
  item.commandAtom = TheDocViewAtoms().null;
  item.kind = ContextMenuStructureItem::kSeparator;
  return item;
}

// The document view's menu: copy, the three text markups, reply and delete.
class DocViewCtxMenuFactoryImpl : public CtxMenuFactoryImplBase<DocViewCtxMenuFactoryImpl> {
 public:
  static void _Ctor(_ContextMenuStructure& structure) {
    const DocViewAtoms& atoms = TheDocViewAtoms();
    const ContextMenuStructureItem separator = MenuSeparator();
    structure.items = {MenuCommand(atoms.copy, "ButtonCopyCaption"),
                       separator,
                       MenuCommand(atoms.highlight, "ButtonTextHighlihtCaption"),
                       MenuCommand(atoms.underline, "ButtonTextUnderlineCaption"),
                       MenuCommand(atoms.strikeOut, "ButtonTextStrikeOutCaption"),
                       separator,
                       MenuCommand(atoms.reply, "ButtonReplyCaption"),
                       MenuCommand(atoms.deleteAnnot, "ContextMenuDeleteAnnotationCaption")};
  }
};

// The operations the edit tool allows for the element under the pointer,
// one bit each of the word it passes with its menu.
constexpr int32_t kOperationCopy = 1, kOperationPaste = 2, kOperationCut = 4, kOperationDelete = 8,
                  kOperationClipPath = 16, kOperationToBack = 32, kOperationToFront = 64;

// The menu of a page object under the edit tool ("Transform", and "Image"
// for images): the clipboard, Delete and the stacking order.
class PageObjectCtxMenuFactoryImpl : public CtxMenuFactoryImplBase<PageObjectCtxMenuFactoryImpl> {
 public:
  // Static and working only on the structure passed in, so the Transform and Image factories can
  // call it directly to get the common part of their menus.
  static void _Ctor(_ContextMenuStructure& structure) {
    const DocViewAtoms& atoms = TheDocViewAtoms();
    const ContextMenuStructureItem separator = MenuSeparator();
    structure.items = {MenuCommand(atoms.copy, "ButtonCopyCaption"),
                       MenuCommand(atoms.paste, "ButtonPasteCaption"),
                       MenuCommand(atoms.cut, "ButtonCutCaption"),
                       MenuCommand(atoms.deleteObject, "ButtonDeleteCaption"),
                       separator,
                       MenuCommand(atoms.toBack, "ContextMenuSendToBackCaption"),
                       MenuCommand(atoms.toFront, "ContextMenuBringToFrontCaption")};
    // Pairs each command with its operation bit, so Cut gets 4 and Bring to Front gets 64. The
    // clipping-path bit is absent because that entry is appended later, by the factories that have
    // it.
    const std::pair<uint32_t, int32_t> bits[] = {{atoms.copy, kOperationCopy},
                                                 {atoms.paste, kOperationPaste},
                                                 {atoms.cut, kOperationCut},
                                                 {atoms.deleteObject, kOperationDelete},
                                                 {atoms.toBack, kOperationToBack},
                                                 {atoms.toFront, kOperationToFront}};
    // Stores the bit in the item's extra field. From there FillMenu copies it to the menu item's
    // tag, and allowOperations tests it against the allowed operations.
    for (ContextMenuStructureItem& item : structure.items)
      for (const auto& [atom, bit] : bits)
        if (item.kind != ContextMenuStructureItem::kSeparator && item.commandAtom == atom) item.extra = bit;
  }
};

// "Transform" adds the entry into clipping-path editing to the page
// object's menu; "Image" adds the crop before it.
class TransformCtxMenuFactoryImpl : public CtxMenuFactoryImplBase<TransformCtxMenuFactoryImpl> {
 public:
  static void _Ctor(_ContextMenuStructure& structure) {
    // Has to come first: it assigns the whole item list, so entries pushed before it would be
    // lost.
    PageObjectCtxMenuFactoryImpl::_Ctor(structure);
    structure.items.push_back(MenuSeparator());
    structure.items.push_back(MenuCommand(TheDocViewAtoms().clipMode, "ContextMenuEditClippingPathCaption"));
    // back() is the entry pushed on the line above. It is the one command here that the page
    // object's bit table does not cover.
    structure.items.back().extra = kOperationClipPath;
  }
};

class ImageCtxMenuFactoryImpl : public CtxMenuFactoryImplBase<ImageCtxMenuFactoryImpl> {
 public:
  // Same base menu as Transform, with a separator, the crop and the clipping-path entry after it.
  static void _Ctor(_ContextMenuStructure& structure) {
    PageObjectCtxMenuFactoryImpl::_Ctor(structure);
    structure.items.push_back(MenuSeparator());
    structure.items.push_back(MenuCommand(TheDocViewAtoms().cropImage, "ContextMenuCropImageCaption"));
    structure.items.push_back(MenuCommand(TheDocViewAtoms().clipMode, "ContextMenuEditClippingPathCaption"));
    // Reaches only the last entry, the clipping path; the crop entry is given no operation bit.
    // Another push between these two lines would move the bit to the wrong item.
    structure.items.back().extra = kOperationClipPath;
  }
};

// The menu of a clipping path under the clip edit tool.
class ClipEditCtxMenuFactoryImpl : public CtxMenuFactoryImplBase<ClipEditCtxMenuFactoryImpl> {
 public:
  // Done sends the same toggle command that the Transform and Image menus use to enter clip
  // editing, here under another title. Neither entry is given an operation bit.
  static void _Ctor(_ContextMenuStructure& structure) {
    structure.items = {MenuCommand(TheDocViewAtoms().deleteClip, "ContextMenuDeleteClippingPathCaption"),
                       MenuCommand(TheDocViewAtoms().clipMode, "ContextMenuDoneCaption")};
  }
};

// F must create an object that really is a ContextMenuFactory, since the static_cast is not
// checked at run time. The local pointer keeps the object alive until the result has been built.
template <class F>
Ptr<ContextMenuFactory> MakeMenuFactory() {
  Ptr<ServiceObject> made = F::CreateInstance();
  return Ptr<ContextMenuFactory>(static_cast<ContextMenuFactory*>(made.get()));
}

Ptr<ContextMenuFactory> _CreateDocViewCtxMenuFactory() {
  Ptr<ServiceObject> made = DocViewCtxMenuFactoryImpl::CreateInstance();
  return Ptr<ContextMenuFactory>(static_cast<ContextMenuFactory*>(made.get()));
}

// Maps a menu atom to its factory. The table holds the factories, while callers of GetFactory
// receive only a weak reference, so a lookup does not prolong a factory's life.
class ContextMenuRegistrationImpl : public SOImpl::CppContextMenuRegistrationBase<ContextMenuRegistrationImpl> {
 public:
  // The document view's menus, one factory each.
  ContextMenuRegistrationImpl() {
    // The temporary pointer lives until the end of the full statement, so the raw pointer stays
    // valid throughout Register. Root and Text show the same menu but get separate instances, so
    // either can be replaced or removed alone.
    factories_.Register(AtomOf("Root"), _CreateDocViewCtxMenuFactory().get());
    factories_.Register(AtomOf("Text"), _CreateDocViewCtxMenuFactory().get());
    factories_.Register(AtomOf("Transform"), MakeMenuFactory<TransformCtxMenuFactoryImpl>().get());
    factories_.Register(AtomOf("Image"), MakeMenuFactory<ImageCtxMenuFactoryImpl>().get());
    factories_.Register(AtomOf("ClipEdit"), MakeMenuFactory<ClipEditCtxMenuFactoryImpl>().get());
  }
  // An unknown atom is not an error: the result is kOk with a null *out, so callers must test the
  // pointer as well as the code. A factory without a so_GetWeakReference entry gives the same
  // answer.
  int32_t GetFactory(uint32_t atom, WeakServiceObject** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = nullptr;
    // Holds the factory while its weak reference is being made.
    const Ptr<ContextMenuFactory> found = factories_.Find(atom);
    if (!found) return SOResult::kOk;
    ServiceObject* factory = found.get();
    if (factory->so_GetWeakReference) factory->so_GetWeakReference(factory, out);
    return SOResult::kOk;
  }
  // The table is set to kReplace, so registering an atom that is already taken, such as one of the
  // constructor's, puts the new factory in the old one's place.
  int32_t AddFactory(uint32_t atom, ContextMenuFactory* factory) {
    return factories_.Register(atom, factory);
  }
  int32_t RemoveFactory(uint32_t atom) {
    // An atom without a factory is gone already.
    factories_.Unregister(atom);
    return SOResult::kOk;
  }

 private:
  SODetails::FactoryTable<ContextMenuFactory> factories_{SODetails::FactoryTable<ContextMenuFactory>::Again::kReplace};
};

// The name must match the one the three functions below pass to GetServiceAs, or they will not
// find this class.
SO_REGISTER_CLASS(ContextMenuRegistrationImpl, "ContextMenuRegistration");

}  // namespace

// Turns the registration's weak reference into a strong one, so the caller can use the factory
// even if its atom is removed or replaced meanwhile. The result is empty when the service is
// missing, the call throws or the atom has no factory, so test it before use.
Ptr<ContextMenuFactory> GetCtxtMenuFactory(uint32_t atom) {
  auto registration = SP::GetServiceAs<ContextMenuRegistration>("ContextMenuRegistration");
  if (!registration) return {};
  WeakServiceObject* raw = nullptr;
  try {
    registration->GetFactory(atom, &raw);
  } catch (const ServiceObjectException&) {
    return {};
  }
  const auto weak = SODetails::ServiceObjectWeakReference::Attach(raw);
  Ptr<ServiceObject> factory = weak.Lock();
  return Ptr<ContextMenuFactory>(static_cast<ContextMenuFactory*>(factory.get()));
}

// Refuses a null factory before looking up the service. True means that the service was found and
// the call raised no ServiceObjectException.
bool RegCtxMenuFactory(uint32_t atom, ContextMenuFactory* factory) {
  if (!factory) return false;
  auto registration = SP::GetServiceAs<ContextMenuRegistration>("ContextMenuRegistration");
  if (!registration) return false;
  try {
    registration->AddFactory(atom, factory);
  } catch (const ServiceObjectException&) {
    return false;
  }
  return true;
}

// Also returns true for an atom that had no factory, because RemoveFactory treats that as done.
bool UnregtxMenuFactory(uint32_t atom) {
  auto registration = SP::GetServiceAs<ContextMenuRegistration>("ContextMenuRegistration");
  if (!registration) return false;
  try {
    registration->RemoveFactory(atom);
  } catch (const ServiceObjectException&) {
    return false;
  }
  return true;
}

namespace {

// The main menu's creators, through the bridge record: their code lives in
// the menu library, reached through their virtual tables only.
struct Creators {
  MenuItemCreator* items = nullptr;
  MenuCreator* menus = nullptr;
};

// Gives both creators or neither, which is why callers test only items. A missing bridge, a
// missing entry in its record, a null creator or a ServiceObjectException all lead to the empty
// pair.
Creators BridgeCreators() {
  Creators creators;
  IUiBridge* bridge = nullptr;
  try {
    bridge = GetIUiBridge();
  } catch (const ServiceObjectException&) {
    return creators;
  }
  if (!bridge || !bridge->menuItemCreator || !bridge->menuCreator) return creators;
  creators.items = static_cast<MenuItemCreator*>(bridge->menuItemCreator());
  creators.menus = static_cast<MenuCreator*>(bridge->menuCreator());
  // If just one creator came back, drop it too, to keep the both-or-neither rule.
  if (!creators.items || !creators.menus) return {};
  return creators;
}

// A menu is a tree, so the depth only guards against a damaged one.
constexpr int kDeepestMenu = 64;

// Appends the entries to the menu in order and calls itself for children. The top level is depth
// 0, so levels 0 to 64 are filled; a call at 65 returns at once and leaves that submenu empty.
void FillMenu(pk::Menu* menu, const std::vector<ContextMenuStructureItem>& items, const Creators& creators,
              int depth) {
  if (depth > kDeepestMenu) return;
  for (const ContextMenuStructureItem& entry : items) {
    ui::Ref<pk::MenuItem> item;
    if (entry.kind == ContextMenuStructureItem::kSeparator) {
      item = pk::MenuItem::SeparatorItem();
    } else if (entry.kind == ContextMenuStructureItem::kCommand ||
               entry.kind == ContextMenuStructureItem::kCommandWithImage) {
      // The item class is state held by the creator, so it is set before each item is made.
      // _BuildCtxMenu saves the previous class and puts it back.
      creators.items->setClassMenuItem("MenuItemWithCommand");
      item = creators.items->createMenuItemWith(entry.titleKey, entry.commandAtom);
      if (item && entry.kind == ContextMenuStructureItem::kCommandWithImage && !entry.imageName.empty())
        item->SetImage(pk::Image::ImageNamed(entry.imageName).get());
    } else {
      // An entry of any other kind is left out together with its children.
      continue;
    }
    if (!item) continue;
    // The tag carries the operation bit to allowOperations, for example 4 for Cut.
    item->SetTag(entry.extra);
    creators.items->removeSelfFromItemCommandObserversOf(item.get());
    if (!entry.children.empty()) {
      // If no submenu can be made, the item is still added, without one.
      ui::Ref<pk::Menu> sub = creators.menus->createMenu(MenuCreator::kUpdatingMenu, u"");
      if (sub) {
        FillMenu(sub.get(), entry.children, creators, depth + 1);
        item->SetSubmenu(sub.get());
      }
    }
    menu->AddItem(item.get());
  }
}

// Updates a menu's own title, then its items, going down into each submenu before the next item.
// The null test covers an item whose Submenu() gives nothing; the depth limit is the same as in
// FillMenu.
void LocalizeItems(pk::Menu* menu, const Creators& creators, int depth) {
  if (!menu || depth > kDeepestMenu) return;
  creators.items->updateLocalizedTitleOfMenu(menu);
  for (const auto& item : menu->Items()) {
    creators.items->updateLocalizedTitleOfItem(item.get());
    if (item->HasSubmenu()) LocalizeItems(item->Submenu(), creators, depth + 1);
  }
}

}  // namespace

// Builds the native menu and passes one reference to the caller through wrapper->menu, which is
// written only on success. The view must really be a pk::View, as it arrives untyped. Both failure
// checks come before the shared creator is touched, so an early return has nothing to restore.
// Localizing and limiting operations are separate calls on the finished menu.
int32_t _BuildCtxMenu(const _ContextMenuStructure& structure, void* view, ContextMenuInstanceWrapper* wrapper) {
  if (!view || !wrapper || !wrapper->menu) return SOResult::kInvalidArgument;
  CommandManagerMac* manager = GetCommandManagerForView(static_cast<pk::View*>(view));
  if (!manager) return SOResult::kFailed;
  const Creators creators = BridgeCreators();
  if (!creators.items) return SOResult::kFailed;
  ui::Ref<_CtxMenuImpl> menu = _CtxMenuImpl::Create();
  // The creator is the main menu's too, bound to the current window's
  // manager: it gets that and its item class back.
  CommandManagerMac* const mainMenuManager = creators.items->getCommandManager();
  // A copy of its own, since FillMenu changes the creator's class before this value is needed
  // again.
  const std::string mainMenuClass = creators.items->classMenuItem();
  // Must precede FillMenu, so that the items are made while the creator is bound to this view's
  // manager and not the main menu's.
  creators.items->setCommandManager(manager);
  FillMenu(menu.get(), structure.items, creators, 0);
  creators.items->setCommandManager(mainMenuManager);
  if (!mainMenuClass.empty()) creators.items->setClassMenuItem(mainMenuClass);
  *wrapper->menu = ui::Ref<pk::Menu>(menu.get()).Detach();
  return SOResult::kOk;
}

ui::Ref<_CtxMenuImpl> _CtxMenuImpl::Create() { return ui::Ref<_CtxMenuImpl>::Adopt(new _CtxMenuImpl()); }
_CtxMenuImpl::~_CtxMenuImpl() = default;

// Without the bridge's creators the titles stay as they are.
void _CtxMenuImpl::localize() {
  const Creators creators = BridgeCreators();
  if (creators.items) LocalizeItems(this, creators, 0);
}

// Operations is a sum of the kOperation bits. With 5, Copy (1) and Cut (4) may be enabled, while
// Paste (2) and Delete (8) are turned off. Only this menu's own items are visited, not those in
// submenus.
void _CtxMenuImpl::allowOperations(uint32_t operations) {
  // Left to itself the menu would enable every item its command allows
  // when it opens, whatever the element under the pointer permits.
  SetAutoenablesItems(false);
  for (const auto& item : Items()) {
    if (item->IsSeparatorItem()) continue;
    const auto bit = static_cast<uint32_t>(item->Tag());
    // The command's own validation must pass in every case; the bit can only restrict further. A
    // tag of 0 means no operation is tied to the item, so validation alone decides.
    item->SetEnabled(pk::ValidateMenuItemAction(item.get()) && (bit == 0 || (operations & bit) != 0));
  }
}

}  // namespace UI
